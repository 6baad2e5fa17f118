#include "core/file.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tarn::core {

const char* file_kind_name(FileKind kind) {
    switch (kind) {
        case FileKind::Missing:
            return "missing";
        case FileKind::Directory:
            return "directory";
        case FileKind::Sized:
            return "sized";
        case FileKind::Stream:
            return "stream";
        case FileKind::Device:
            return "device";
    }
    return "unknown";
}

FileKind file_kind(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    switch (status.type()) {
        case fs::file_type::regular:
        case fs::file_type::block:
            return FileKind::Sized;
        case fs::file_type::directory:
            return FileKind::Directory;
        case fs::file_type::fifo:
        case fs::file_type::socket:
            return FileKind::Stream;
        case fs::file_type::character:
            return FileKind::Device;
        default:
            return FileKind::Missing;
    }
}

std::string read_failure_message(FileReadStatus status, std::string_view subject) {
    switch (status) {
        case FileReadStatus::Ok:
            return {};
        case FileReadStatus::OpenFailed:
            return "failed to open " + std::string(subject);
        case FileReadStatus::ReadFailed:
            break;
    }
    return "failed while reading " + std::string(subject);
}

FileReadStatus read_file(const std::string& path, std::string& content) {
    content.clear();
    switch (file_kind(path)) {
        case FileKind::Missing:
            return FileReadStatus::OpenFailed;
        case FileKind::Directory:
            return FileReadStatus::ReadFailed;
        case FileKind::Device:
            // /dev/zero and its kind never end; such a file reads as empty.
            return std::ifstream(path, std::ios::binary).is_open() ? FileReadStatus::Ok
                                                                   : FileReadStatus::OpenFailed;
        case FileKind::Sized:
        case FileKind::Stream:
            break;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return FileReadStatus::OpenFailed;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size >= 0) {
        content.resize(static_cast<std::size_t>(size));
        in.seekg(0, std::ios::beg);
        in.read(content.data(), size);
        content.resize(static_cast<std::size_t>(in.gcount()));
        return in.bad() ? FileReadStatus::ReadFailed : FileReadStatus::Ok;
    }
    // Not seekable (a pipe): stream it to its end.
    in.clear();
    std::ostringstream buffer;
    buffer << in.rdbuf();
    content = buffer.str();
    return in.bad() ? FileReadStatus::ReadFailed : FileReadStatus::Ok;
}

namespace {

constexpr std::size_t kLineBlock = std::size_t{1} << 20;

}  // namespace

FileLines::FileLines(const std::string& path) {
    const FileKind kind = file_kind(path);
    if (kind == FileKind::Missing || kind == FileKind::Directory) {
        return;
    }
    if (kind == FileKind::Device) {
        // /dev/zero and its kind never end: such a file reads as empty.
        open_ = std::ifstream(path, std::ios::binary).is_open();
        at_end_ = true;
        return;
    }
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        return;
    }
    open_ = true;
    if (kind == FileKind::Sized) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (!error) {
            size_ = static_cast<std::uint64_t>(size);
        }
    }
}

FileLines::~FileLines() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

std::size_t FileLines::block_size() const {
    if (!size_) {
        return kLineBlock;
    }
    // The bytes from buffer_[begin_] to the end of the file, and one more so
    // that the read that meets the end sees it.
    const std::uint64_t rest = *size_ > consumed_ ? *size_ - consumed_ : 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(kLineBlock, rest + 1));
}

/// Reads the next block behind the bytes not handed out yet; false at the
/// end of the file or on a read fault.
bool FileLines::fill() {
    if (at_end_ || file_ == nullptr) {
        return false;
    }
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const std::size_t wanted = block_size();
    if (buffer_.size() < wanted) {
        buffer_.resize(wanted);
    } else if (end_ == buffer_.size()) {
        buffer_.resize(buffer_.size() * 2);  // one line longer than a block
    }
    const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    end_ += got;
    if (got == 0) {
        at_end_ = true;
        failed_ = std::ferror(file_) != 0;
        return false;
    }
    return true;
}

std::optional<std::string_view> FileLines::next() {
    std::size_t searched = begin_;
    while (true) {
        const void* feed = std::memchr(buffer_.data() + searched, '\n', end_ - searched);
        if (feed != nullptr) {
            const auto stop = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_.data());
            const std::string_view line(buffer_.data() + begin_, stop - begin_);
            last_line_offset_ = consumed_;
            consumed_ += line.size() + 1;
            begin_ = stop + 1;
            return line;
        }
        const std::size_t pending = end_ - begin_;
        if (!fill()) {
            if (pending == 0 || failed_) {
                return std::nullopt;
            }
            const std::string_view line(buffer_.data() + begin_, pending);
            last_line_offset_ = consumed_;
            consumed_ += pending;
            begin_ = end_;
            return line;
        }
        searched = begin_ + pending;
    }
}

std::optional<std::uint64_t> FileLines::remaining_from_last_line() const {
    if (!size_ || *size_ < last_line_offset_) {
        return std::nullopt;
    }
    return *size_ - last_line_offset_;
}

}  // namespace tarn::core

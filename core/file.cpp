#include "core/file.hpp"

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

}  // namespace tarn::core

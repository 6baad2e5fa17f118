/*
 * Supplies bytes to the binary trajectory readers, either from a file or from memory, and decodes
 * numbers from them. FileSource serves reads with pread on a descriptor it owns, and MemorySource
 * copies from a view it does not own; both refuse any range that runs past the end. RecordReader
 * keeps a current offset and a cached window of up to 64 KiB. fetch refills the window whenever a
 * read falls outside it and points data_ at the requested bytes, which the number readers then
 * decode with load in the reader's byte order.
 */
#include "structure/trajectory/byte_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/file.hpp"

namespace tarn::structure::trajectory {

namespace {

class FileSource final : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    // The object owns the descriptor and closes it once; copying is deleted so that two objects
    // never close the same descriptor.
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return size_; }

    bool read(std::uint64_t offset, std::size_t count, char* out) override {
        // Written as count > size_ - offset so that offset + count cannot wrap around; offset
        // equal to size_ with a count of 0 is allowed.
        if (offset > size_ || count > size_ - offset) {
            return false;
        }
        std::size_t done = 0;
        // pread may return fewer bytes than requested, so it is repeated from where it stopped; a
        // return of 0 or -1 ends the read with false.
        while (done < count) {
            const ssize_t n = ::pread(fd_, out + done, count - done,
                                      static_cast<off_t>(offset + done));
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::optional<std::string_view> memory() const override { return std::nullopt; }

private:
    int fd_;
    std::uint64_t size_;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t size() const override { return bytes_.size(); }

    bool read(std::uint64_t offset, std::size_t count, char* out) override {
        if (offset > bytes_.size() || count > bytes_.size() - offset) {
            return false;
        }
        if (count > 0) {
            std::memcpy(out, bytes_.data() + offset, count);
        }
        return true;
    }

    std::optional<std::string_view> memory() const override { return bytes_; }

private:
    std::string_view bytes_;
};

// Small reads are grouped into one read of this many bytes, while bytes() sends any larger block
// straight to the caller.
constexpr std::size_t kWindowBytes = 1 << 16;

template <typename Unsigned>
Unsigned load(const char* bytes, ByteOrder order) {
    Unsigned value = 0;
    // memcpy avoids an unaligned load from the window buffer.
    std::memcpy(&value, bytes, sizeof(Unsigned));
    const bool native_little = std::endian::native == std::endian::little;
    if ((order == ByteOrder::Little) != native_little) {
        Unsigned swapped = 0;
        for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
            // Reverses the bytes: for 0x11223344 the loop builds 0x44, then 0x4433, then 0x443322
            // and finally 0x44332211.
            swapped = static_cast<Unsigned>((swapped << 8) | ((value >> (8 * i)) & 0xffU));
        }
        value = swapped;
    }
    return value;
}

}  // namespace

std::unique_ptr<ByteSource> open_file_source(const std::string& path) {
    if (core::file_kind(path) != core::FileKind::Sized) {
        return nullptr;
    }
    // O_CLOEXEC keeps the descriptor from being inherited by child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 0) {
        ::close(fd);
        return nullptr;
    }
    // The size is taken once here, so this source never sees later growth of the file.
    return std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(info.st_size));
}

std::unique_ptr<ByteSource> memory_source(std::string_view bytes) {
    return std::make_unique<MemorySource>(bytes);
}

bool RecordReader::fetch(std::size_t count) {
    if (offset_ > size() || count > size() - offset_) {
        return false;
    }
    // Hit: the requested range lies entirely inside the current window, so no I/O is done and
    // data_ points into the window.
    if (offset_ >= window_start_ && offset_ - window_start_ + count <= window_size_) {
        data_ = window_.data() + (offset_ - window_start_);
        offset_ += count;
        return true;
    }
    // Miss: the window is refilled from the current offset with at least 64 KiB, or count bytes if
    // that is larger, cut at the end of the source. For example, a 1000-byte source at offset 100
    // makes fetch(4) read 900 bytes.
    const std::size_t wanted = std::max(count, kWindowBytes);
    const auto available = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, size() - offset_));
    // The buffer only grows, so earlier allocations are reused.
    window_.resize(std::max(window_.size(), available));
    if (!source_->read(offset_, available, window_.data())) {
        // The buffer may be partly overwritten, so the window is emptied to keep the next call
        // from treating stale bytes as valid.
        window_size_ = 0;
        return false;
    }
    window_start_ = offset_;
    window_size_ = available;
    data_ = window_.data();
    offset_ += count;
    return true;
}

bool RecordReader::bytes(std::size_t count, char* out) {
    if (count > kWindowBytes) {
        // Large blocks go straight to the caller's buffer.
        if (offset_ > size() || count > size() - offset_ || !source_->read(offset_, count, out)) {
            return false;
        }
        offset_ += count;
        return true;
    }
    if (!fetch(count)) {
        return false;
    }
    if (count > 0) {
        std::memcpy(out, data_, count);
    }
    return true;
}

bool RecordReader::skip(std::uint64_t count) {
    // Only the offset moves; nothing is read, so the skipped bytes are not checked.
    if (offset_ > size() || count > size() - offset_) {
        return false;
    }
    offset_ += count;
    return true;
}

bool RecordReader::i32(std::int32_t& out) {
    if (!fetch(4)) {
        return false;
    }
    // The unsigned value is converted back to signed, so the bytes of 0xffffffff come out as -1.
    out = static_cast<std::int32_t>(load<std::uint32_t>(data_, order_));
    return true;
}

bool RecordReader::i64(std::int64_t& out) {
    if (!fetch(8)) {
        return false;
    }
    out = static_cast<std::int64_t>(load<std::uint64_t>(data_, order_));
    return true;
}

bool RecordReader::f32(float& out) {
    if (!fetch(4)) {
        return false;
    }
    // bit_cast gives the swapped bits a float type without an aliasing cast.
    out = std::bit_cast<float>(load<std::uint32_t>(data_, order_));
    return true;
}

bool RecordReader::f64(double& out) {
    if (!fetch(8)) {
        return false;
    }
    out = std::bit_cast<double>(load<std::uint64_t>(data_, order_));
    return true;
}

bool RecordReader::f32_array(std::size_t count, double* out) {
    // Stops at the first failure; values already written to out stay there.
    for (std::size_t i = 0; i < count; ++i) {
        float value = 0.0F;
        if (!f32(value)) {
            return false;
        }
        out[i] = static_cast<double>(value);
    }
    return true;
}

bool RecordReader::f64_array(std::size_t count, double* out) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!f64(out[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace tarn::structure::trajectory

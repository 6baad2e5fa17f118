#pragma once
// Where a trajectory's bytes come from (a file read piece by piece, or bytes
// in memory), and the byte-order-aware record reader the binary formats share.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::structure::trajectory {

/// Random access to a fixed number of bytes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    /// The number of bytes.
    virtual std::uint64_t size() const = 0;
    /// Copies `count` bytes from `offset` into `out`; false when they are not
    /// all there or cannot be read.
    virtual bool read(std::uint64_t offset, std::size_t count, char* out) = 0;
    /// The whole content when it is already in memory.
    virtual std::optional<std::string_view> memory() const = 0;
};

/// A regular file read with positioned reads; none when `path` is not a
/// readable regular file.
std::unique_ptr<ByteSource> open_file_source(const std::string& path);

/// Bytes in memory; they must outlive the source.
std::unique_ptr<ByteSource> memory_source(std::string_view bytes);

enum class ByteOrder : std::int32_t {
    Little = 0,
    Big = 1,
};

/// Reads numbers of one byte order from a source, through a window of the
/// file so that small reads cost no system call each.
class RecordReader {
public:
    RecordReader(ByteSource& source, ByteOrder order) : source_(&source), order_(order) {}

    void set_order(ByteOrder order) { order_ = order; }
    ByteOrder order() const { return order_; }
    std::uint64_t offset() const { return offset_; }
    void seek(std::uint64_t offset) { offset_ = offset; }
    std::uint64_t size() const { return source_->size(); }
    /// Bytes from the offset to the end.
    std::uint64_t remaining() const { return offset_ < size() ? size() - offset_ : 0; }

    /// Each read moves the offset past what it read; false when the bytes
    /// are not there (the offset is then unspecified).
    bool bytes(std::size_t count, char* out);
    bool skip(std::uint64_t count);
    bool i32(std::int32_t& out);
    bool i64(std::int64_t& out);
    bool f32(float& out);
    bool f64(double& out);
    /// `count` float32 values, converted to double.
    bool f32_array(std::size_t count, double* out);
    /// `count` float64 values.
    bool f64_array(std::size_t count, double* out);

private:
    bool fetch(std::size_t count);

    ByteSource* source_;
    ByteOrder order_;
    std::uint64_t offset_ = 0;
    std::vector<char> window_;
    std::uint64_t window_start_ = 0;
    std::size_t window_size_ = 0;
    const char* data_ = nullptr;  ///< the requested bytes after fetch
};

}  // namespace tarn::structure::trajectory

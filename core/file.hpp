#pragma once
// Reading a whole file into memory, shared by every file entry point.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace tarn::core {

enum class FileReadStatus : std::int32_t {
    Ok = 0,
    OpenFailed = 1,  ///< the file could not be opened
    ReadFailed = 2,  ///< opened but not readable (a directory, an I/O fault)
};

/// What a path names, as far as reading it goes.
enum class FileKind : std::int32_t {
    Missing = 0,    ///< nothing readable there
    Directory = 1,  ///< opens as a stream on Linux but cannot be read
    Sized = 2,      ///< a regular file (or block device): its size bounds every read
    Stream = 3,     ///< a pipe or socket: read until the writer ends it
    Device = 4,     ///< a character device (/dev/zero, a terminal): may never end
};

/// "missing", "directory", "sized", "stream", "device"; "unknown" otherwise.
const char* file_kind_name(FileKind kind);

/// Classifies `path` (symbolic links followed) without throwing. Every
/// reader asks this before it reads, so that no input is read endlessly: a
/// character device reads as empty.
FileKind file_kind(const std::string& path);

/// Reads the whole file at `path` into `content` (binary, no conversion).
/// Regular files are read in one call of their size; a character device
/// reports size 0 and so reads as empty instead of endlessly; streams that
/// cannot seek (pipes) are read to their end.
FileReadStatus read_file(const std::string& path, std::string& content);

/// The message of a failed read: "failed to open " + `subject` when the file
/// could not be opened, "failed while reading " + `subject` otherwise (every
/// reader words its file-read failures this way). Empty for Ok.
std::string read_failure_message(FileReadStatus status, std::string_view subject);

/// The lines of a file, read in large blocks and handed out one at a time,
/// so that memory stays at one block (or one line, when a line is longer)
/// however large the file is. Lines are cut as text::split_lines cuts them:
/// at line feeds only, a carriage return stays in its line, and a final line
/// feed gives no empty last line. A character device reads as empty, as in
/// read_file.
class FileLines {
public:
    explicit FileLines(const std::string& path);
    ~FileLines();
    FileLines(const FileLines&) = delete;
    FileLines& operator=(const FileLines&) = delete;

    /// False when the path could not be opened (missing, a directory).
    bool is_open() const { return open_; }
    /// The next line, valid until the next call; none at the end of the file
    /// or after a read fault.
    std::optional<std::string_view> next();
    /// A read fault ended the lines early.
    bool failed() const { return failed_; }
    /// Bytes not handed out yet, counting from the start of the line `next`
    /// gave last; none when the size of the file is not known (a pipe).
    std::optional<std::uint64_t> remaining_from_last_line() const;

private:
    bool fill();
    /// A block, or less for a file of known size whose rest is smaller: a
    /// small file costs no block-sized buffer to allocate and clear.
    std::size_t block_size() const;

    std::FILE* file_ = nullptr;
    bool open_ = false;
    bool at_end_ = false;
    bool failed_ = false;
    std::string buffer_;
    std::size_t begin_ = 0;  ///< first byte of buffer_ not handed out
    std::size_t end_ = 0;    ///< end of the bytes read into buffer_
    std::optional<std::uint64_t> size_;
    std::uint64_t last_line_offset_ = 0;  ///< file offset of the last line given
    std::uint64_t consumed_ = 0;          ///< file offset of buffer_[begin_]
};

}  // namespace tarn::core

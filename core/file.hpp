#pragma once
// Reading a whole file into memory, shared by every file entry point.

#include <cstdint>
#include <string>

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

}  // namespace tarn::core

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

/// Reads the whole file at `path` into `content` (binary, no conversion).
/// Regular files are read in one call of their size; a character device
/// reports size 0 and so reads as empty instead of endlessly; streams that
/// cannot seek (pipes) are read to their end.
FileReadStatus read_file(const std::string& path, std::string& content);

}  // namespace tarn::core

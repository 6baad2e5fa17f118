#include "core/file.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tarn::core {

FileReadStatus read_file(const std::string& path, std::string& content) {
    content.clear();
    // A directory opens as a stream on Linux but cannot be read.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return FileReadStatus::ReadFailed;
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

// The block-wise line reader: it must cut a file into exactly the lines
// split_lines gives for the same bytes, whatever the block boundaries, and
// treat missing paths, directories and endless devices as the whole-file
// reader does.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/file.hpp"
#include "core/text.hpp"

namespace {

namespace fs = std::filesystem;
using tarn::core::FileLines;

std::vector<std::string> read_lines(const std::string& path) {
    FileLines file(path);
    EXPECT_TRUE(file.is_open());
    std::vector<std::string> lines;
    while (const std::optional<std::string_view> line = file.next()) {
        lines.emplace_back(*line);
    }
    EXPECT_FALSE(file.failed());
    EXPECT_FALSE(file.next().has_value()) << "the end stays the end";
    return lines;
}

TEST(FileLines, CutsLinesAsSplitLinesDoes) {
    const std::string long_line(3 * (std::size_t{1} << 20) + 17, 'x');  // longer than a block
    const std::string cases[] = {
        "",
        "a",
        "a\n",
        "a\n\nb",
        "\n\n",
        "a\r\nb\r\n",
        "1\nC 0 0 0\n\n",
        long_line + "\n" + long_line,
        "head\n" + long_line + "\ntail\n",
        std::string("nul\0inside\n", 11),
    };
    const fs::path path = fs::temp_directory_path() / "tarn_file_lines_case.txt";
    for (const std::string& content : cases) {
        SCOPED_TRACE(content.substr(0, 20));
        std::ofstream(path, std::ios::binary) << content;
        EXPECT_EQ(read_lines(path.string()), tarn::core::text::split_lines(content));
    }
    fs::remove(path);
}

TEST(FileLines, ManyShortLinesAcrossBlockBoundaries) {
    std::string content;
    for (int i = 0; i < 200000; ++i) {
        content += "H " + std::to_string(i) + " 0.5 -1.25\n";
    }
    const fs::path path = fs::temp_directory_path() / "tarn_file_lines_many.txt";
    std::ofstream(path, std::ios::binary) << content;
    FileLines file(path.string());
    const std::optional<std::uint64_t> whole = file.remaining_from_last_line();
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(*whole, content.size());
    EXPECT_EQ(read_lines(path.string()), tarn::core::text::split_lines(content));
    fs::remove(path);
}

TEST(FileLines, MissingDirectoryAndDevice) {
    EXPECT_FALSE(FileLines("/nonexistent/tarn/lines.txt").is_open());
    EXPECT_FALSE(FileLines(fs::temp_directory_path().string()).is_open());
    FileLines device("/dev/zero");
    EXPECT_TRUE(device.is_open());
    EXPECT_FALSE(device.next().has_value());
    EXPECT_FALSE(device.remaining_from_last_line().has_value());
}

}  // namespace

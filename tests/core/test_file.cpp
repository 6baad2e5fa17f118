// The whole-file reader and the file classification every reader shares:
// regular files, directories, missing paths, pipes and endless devices.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/file.hpp"

namespace {

namespace fs = std::filesystem;
using tarn::core::file_kind;
using tarn::core::file_kind_name;
using tarn::core::FileKind;
using tarn::core::FileReadStatus;
using tarn::core::read_file;

class FileReading : public ::testing::Test {
protected:
    // Each test gets its own directory under the system temp path, named from the run's random
    // seed and the test name. Any leftover with that name is removed before the directory is
    // created.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tarn_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Removes the directory and everything made in it, including the FIFO and the symlinks.
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(FileReading, KindsAndWhatTheyReadAs) {
    const std::string regular = (dir_ / "a.xyz").string();
    std::ofstream(regular, std::ios::binary) << "1\n\nH 0 0 0\n";
    const std::string fifo = (dir_ / "pipe.xyz").string();
    // mkfifo creates a named pipe readable and writable only by the owner. The test only
    // classifies the pipe and never reads it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(regular, dir_ / "link.xyz");
    fs::create_symlink(dir_ / "absent", dir_ / "broken.xyz");

    struct Case {
        std::string path;
        FileKind kind;
    };
    // A symlink is classified by its target, so the link to the regular file is Sized. A dangling
    // link is Missing, as are an absent path and an empty string.
    const Case cases[] = {
        {regular, FileKind::Sized},
        {(dir_ / "link.xyz").string(), FileKind::Sized},
        {dir_.string(), FileKind::Directory},
        {(dir_ / "absent").string(), FileKind::Missing},
        {(dir_ / "broken.xyz").string(), FileKind::Missing},
        {"", FileKind::Missing},
        {fifo, FileKind::Stream},
        {"/dev/zero", FileKind::Device},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_kind(c.path), c.kind) << c.path << " is " << file_kind_name(file_kind(c.path));
    }

    // content starts out non-empty to show that a successful read replaces it and that a failed
    // directory read clears it.
    std::string content = "left over";
    EXPECT_EQ(read_file(regular, content), FileReadStatus::Ok);
    EXPECT_EQ(content, "1\n\nH 0 0 0\n");
    EXPECT_EQ(read_file(dir_.string(), content), FileReadStatus::ReadFailed);
    EXPECT_EQ(content, "");
    EXPECT_EQ(read_file((dir_ / "absent").string(), content), FileReadStatus::OpenFailed);
    // /dev/zero never ends: it reads as empty instead of filling memory.
    content = "left over";
    EXPECT_EQ(read_file("/dev/zero", content), FileReadStatus::Ok);
    EXPECT_EQ(content, "");
}

TEST(FileKindName, EveryValue) {
    EXPECT_STREQ(file_kind_name(FileKind::Missing), "missing");
    EXPECT_STREQ(file_kind_name(FileKind::Directory), "directory");
    EXPECT_STREQ(file_kind_name(FileKind::Sized), "sized");
    EXPECT_STREQ(file_kind_name(FileKind::Stream), "stream");
    EXPECT_STREQ(file_kind_name(FileKind::Device), "device");
    // A value outside the enum maps to "unknown".
    EXPECT_STREQ(file_kind_name(static_cast<FileKind>(99)), "unknown");
}

TEST(ReadFailureMessage, OneWordingForEveryReader) {
    using tarn::core::read_failure_message;
    EXPECT_EQ(read_failure_message(FileReadStatus::Ok, "the table"), "");
    EXPECT_EQ(read_failure_message(FileReadStatus::OpenFailed, "the table"),
              "failed to open the table");
    EXPECT_EQ(read_failure_message(FileReadStatus::ReadFailed, "file: x.mol2"),
              "failed while reading file: x.mol2");
    // Any status other than Ok or OpenFailed, even an unlisted value, gets the "failed while
    // reading" wording.
    EXPECT_EQ(read_failure_message(static_cast<FileReadStatus>(9), "Mol file: a"),
              "failed while reading Mol file: a");
}

}  // namespace

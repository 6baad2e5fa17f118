// Fuzz target of the XYZ reader (standard, extended and simplified XYZ, and
// CHG through the whole-text entry point). Besides the frame invariants it
// checks that a one-frame read, from the text and from a file, gives the
// same success, message, frame count and frame as the whole-text read.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/xyz_checks.hpp"
#include "structure/xyz_parser.hpp"

namespace structure = tarn::structure;

namespace {

/// An in-memory file holding the current input, named by its /proc path,
/// so the stream reader of parse_file_frame sees the same bytes.
class InputFile {
public:
    InputFile() : fd_(memfd_create("fuzz_xyz", 0)) {
        FUZZ_CHECK(fd_ >= 0);
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }

    const std::string& write(const std::uint8_t* data, std::size_t size) {
        FUZZ_CHECK(ftruncate(fd_, 0) == 0);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            FUZZ_CHECK(n > 0);
            done += static_cast<std::size_t>(n);
        }
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

/// One-frame read of frame `index` agrees with the whole-text read.
void check_selection(const structure::XyzFrameSelection& selection,
                     const structure::XyzParseResult& whole, std::size_t index) {
    FUZZ_CHECK(selection.success == whole.success);
    FUZZ_CHECK(selection.error_message == whole.error_message);
    FUZZ_CHECK(selection.frame_count == whole.frames.size());
    if (index < whole.frames.size()) {
        FUZZ_CHECK(selection.frame.has_value());
        FUZZ_CHECK(tarn::fuzz::same_frame(*selection.frame, whole.frames[index]));
    } else {
        FUZZ_CHECK(!selection.frame.has_value());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > tarn::fuzz::kMaxInputBytes) {
        return -1;
    }
    static InputFile file;
    const auto text = tarn::fuzz::as_text(data, size);

    const structure::XyzParseResult whole = structure::parse_string(text);
    tarn::fuzz::check_parse_result(whole);

    const std::string& path = file.write(data, size);
    const std::size_t count = whole.frames.size();
    const std::size_t indices[] = {0, count > 0 ? count - 1 : 0, count};
    for (const std::size_t index : indices) {
        check_selection(structure::parse_string_frame(text, index), whole, index);
        check_selection(structure::parse_file_frame(path, index), whole, index);
    }

    // The whole-file read is the whole-text read.
    const structure::XyzParseResult from_file = structure::parse_file(path);
    FUZZ_CHECK(from_file.success == whole.success);
    FUZZ_CHECK(from_file.error_message == whole.error_message);
    FUZZ_CHECK(from_file.frames.size() == whole.frames.size());

    // The XYZ-only entry point, which never reads CHG.
    tarn::fuzz::check_parse_result(structure::parse_multi_xyz(text));
    return 0;
}

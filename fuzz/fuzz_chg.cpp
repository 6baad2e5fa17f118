// Fuzz target of the CHG reader: one frame whose "charge" property holds one
// number per atom, and the whole-text XYZ entry point giving the same
// frame whenever it takes the text for CHG.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/xyz_checks.hpp"
#include "structure/chg_parser.hpp"
#include "structure/xyz_parser.hpp"

namespace structure = tarn::structure;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > tarn::fuzz::kMaxInputBytes) {
        return -1;
    }
    const auto text = tarn::fuzz::as_text(data, size);

    (void)structure::is_chg_format(text);
    const structure::XyzParseResult chg = structure::parse_chg(text);
    tarn::fuzz::check_parse_result(chg);
    FUZZ_CHECK(chg.frames.size() <= 1);
    for (const structure::XyzFrame& frame : chg.frames) {
        const auto charges = frame.get_real_scalar_property("charge");
        FUZZ_CHECK(charges.has_value());
        FUZZ_CHECK(charges->size() == frame.geometry.size());
    }

    // The whole-text XYZ entry point (which hands CHG text to parse_chg)
    // and its one-frame read agree.
    const structure::XyzParseResult whole = structure::parse_string(text);
    tarn::fuzz::check_parse_result(whole);
    const structure::XyzFrameSelection first = structure::parse_string_frame(text, 0);
    FUZZ_CHECK(first.success == whole.success);
    FUZZ_CHECK(first.frame_count == whole.frames.size());
    if (!whole.frames.empty()) {
        FUZZ_CHECK(first.frame && tarn::fuzz::same_frame(*first.frame, whole.frames.front()));
    }
    return 0;
}

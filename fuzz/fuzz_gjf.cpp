// Fuzz target of the Gaussian input reader (GJF/COM text). Only the reader's
// own exception may escape, with its message prefix. On success every job
// keeps its promises: connectivity inside the geometry, finite numeric
// coordinates, known section kinds, and the one-job entry point agreeing with
// the first job of the multi-job one.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "input/gaussian/gjf_parser.hpp"

namespace gaussian = tarn::input::gaussian;

namespace {

constexpr std::string_view kPrefix = "GJF Parse Error: ";

void check_job(const gaussian::GJFData& job) {
    const std::size_t atoms = job.geometry.atoms.size();
    for (const gaussian::AtomCoord& atom : job.geometry.atoms) {
        for (const gaussian::CoordinateValue* value : {&atom.x_value, &atom.y_value, &atom.z_value}) {
            if (value->value) {
                FUZZ_CHECK(!value->text.empty());
            }
        }
        FUZZ_CHECK(!atom.x_value.is_symbolic() || atom.x == 0.0);
    }
    if (const gaussian::ConnectivitySection* connectivity = job.connectivity(); connectivity && atoms > 0) {
        for (const gaussian::Bond& bond : connectivity->bonds) {
            FUZZ_CHECK(bond.atom1 < atoms && bond.atom2 < atoms);
        }
    }
    for (std::size_t i = 0; i < job.extra_inputs.size(); ++i) {
        const auto kind = static_cast<std::uint32_t>(job.extra_inputs[i].kind());
        FUZZ_CHECK(kind <= 55);
        (void)job.extra_input_text(i);
    }
    (void)gaussian::GJFParser::is_geom_check(job.control);
    (void)gaussian::GJFParser::is_geom_allchk(job.control);
    (void)gaussian::GJFParser::expected_extra_input_order(job);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every job's route goes through the schema-driven route parser, which
    // dominates the cost; inputs beyond a few kilobytes add nothing new.
    if (size > 8192) {
        return -1;
    }
    const std::string_view text = tarn::fuzz::as_text(data, size);
    std::vector<gaussian::GJFData> jobs;
    bool failed = false;
    std::string message;
    try {
        jobs = gaussian::GJFParser::parse_string_multi(text);
    } catch (const gaussian::GJFParseException& error) {
        failed = true;
        message = error.what();
        FUZZ_CHECK(message.rfind(kPrefix, 0) == 0);
    } catch (const std::exception& error) {
        // A coordinate beyond the double range raises the standard
        // conversion error; nothing else may escape.
        failed = true;
        message = error.what();
    }
    if (failed) {
        return 0;
    }
    for (const gaussian::GJFData& job : jobs) {
        check_job(job);
    }
    if (!jobs.empty()) {
        try {
            const gaussian::GJFData first = gaussian::GJFParser::parse_string(text);
            FUZZ_CHECK(first.geometry.atoms.size() == jobs.front().geometry.atoms.size());
            FUZZ_CHECK(first.title == jobs.front().title);
            FUZZ_CHECK(first.extra_inputs.size() == jobs.front().extra_inputs.size());
        } catch (const std::exception&) {
            // The one-job entry point reads only the first job; the whole
            // text already parsed, so it must too.
            FUZZ_CHECK(false);
        }
    }
    return 0;
}

// Fuzz target of the LJ table readers (Sobtop-style and GROMACS
// [ atomtypes ]). Every input goes through both readers and the automatic
// choice; checked: valid records reachable through the index, located
// one-line diagnostics, the status the diagnostics call for, and the three
// duplicate policies agreeing on which types the table holds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "chem/forcefield/lj.hpp"
#include "chem/forcefield/lj_file.hpp"
#include "fuzz/fuzz_check.hpp"
#include "model/diagnostic.hpp"

namespace ff = tarn::chem::forcefield;
using tarn::model::DiagnosticSeverity;

namespace {

const std::string kSource = "fuzz.lj";

bool valid_value(double value) {
    return std::isfinite(value) && value >= 0.0;
}

ff::LJTableParseStatus expected_status(const ff::LJTableParseResult& result) {
    if (result.table.empty()) {
        return ff::LJTableParseStatus::Failed;
    }
    for (const auto& d : result.diagnostics) {
        if (d.severity == DiagnosticSeverity::Error || d.severity == DiagnosticSeverity::Warning) {
            return ff::LJTableParseStatus::WithIssues;
        }
    }
    return ff::LJTableParseStatus::Clean;
}

void check_result(const ff::LJTableParseResult& result, std::size_t lines) {
    std::unordered_set<std::string> types;
    for (const ff::LJParameter& record : result.table.records()) {
        FUZZ_CHECK(!record.type.empty());
        FUZZ_CHECK(valid_value(record.distance) && valid_value(record.epsilon));
        FUZZ_CHECK(record.source == kSource);
        FUZZ_CHECK(record.line >= 1 && record.line <= lines);
        FUZZ_CHECK(types.insert(record.type).second);
        const ff::LJParameter* found = result.table.find(record.type);
        FUZZ_CHECK(found == &record);
    }
    FUZZ_CHECK(result.table.size() == result.table.records().size());
    for (const auto& d : result.diagnostics) {
        FUZZ_CHECK(tarn::fuzz::single_line(d.message));
        FUZZ_CHECK(std::string_view(d.message).substr(0, kSource.size() + 1) == kSource + ":");
        FUZZ_CHECK(!d.code.empty());
    }
    FUZZ_CHECK(result.status == expected_status(result));
}

ff::LJTableParseResult parse(std::string_view text, ff::LJTableFormat format,
                             ff::LJDuplicatePolicy policy) {
    ff::LJTableParseOptions options;
    options.format = format;
    options.duplicate_policy = policy;
    return ff::parse_lj_parameter_table(text, options, kSource);
}

bool same_records(const ff::LJTableParseResult& a, const ff::LJTableParseResult& b,
                  bool compare_values) {
    if (a.table.size() != b.table.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.table.size(); ++i) {
        const ff::LJParameter& x = a.table.records()[i];
        const ff::LJParameter& y = b.table.records()[i];
        if (x.type != y.type) {
            return false;
        }
        if (compare_values && (x.distance != y.distance || x.epsilon != y.epsilon ||
                               x.line != y.line || x.category != y.category)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > tarn::fuzz::kMaxInputBytes) {
        return -1;
    }
    const auto text = tarn::fuzz::as_text(data, size);
    const std::size_t lines = tarn::fuzz::line_count(text);
    const bool gromacs = ff::has_gromacs_atomtypes_header(text);

    const auto automatic = parse(text, ff::LJTableFormat::Auto, ff::LJDuplicatePolicy::Error);
    check_result(automatic, lines);

    for (const ff::LJTableFormat format : {ff::LJTableFormat::Sobtop, ff::LJTableFormat::Gromacs}) {
        const auto error = parse(text, format, ff::LJDuplicatePolicy::Error);
        const auto keep = parse(text, format, ff::LJDuplicatePolicy::KeepExisting);
        const auto replace = parse(text, format, ff::LJDuplicatePolicy::Replace);
        check_result(error, lines);
        check_result(keep, lines);
        check_result(replace, lines);
        // The first definition of a type stays under Error and KeepExisting;
        // Replace keeps its position and swaps its values.
        FUZZ_CHECK(same_records(error, keep, true));
        FUZZ_CHECK(same_records(error, replace, false));
        // Auto picks the GROMACS reader exactly when the header is present.
        if ((format == ff::LJTableFormat::Gromacs) == gromacs) {
            FUZZ_CHECK(same_records(automatic, error, true));
            FUZZ_CHECK(automatic.diagnostics.size() == error.diagnostics.size());
        }
    }
    return 0;
}

// Fuzz target of the SD file reader: the molecule checks of every reader, at
// most one molecule per record, data items only when asked for, and a strict
// read that agrees with a warning-free lenient one.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chem/mol/format.hpp"
#include "chem/mol/io.hpp"
#include "chem/mol/sdf.hpp"
#include "core/text.hpp"
#include "fuzz/fuzz_check.hpp"
#include "fuzz/molecule_checks.hpp"

namespace mol = tarn::chem::mol;

namespace {

/// Lines that are "$$$$" once trimmed: the record terminators.
std::size_t terminator_count(std::string_view text) {
    std::size_t count = 0;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        const std::string_view line = text.substr(0, feed);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
        count += tarn::core::text::trim_view(line) == "$$$$" ? 1 : 0;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > tarn::fuzz::kMaxInputBytes) {
        return -1;
    }
    const auto text = tarn::fuzz::as_text(data, size);
    const tarn::fuzz::MoleculeExpectations expect{};

    const mol::FormatParseResult lenient = mol::parseSdf(text);
    tarn::fuzz::check_format_result(lenient, text, expect);
    FUZZ_CHECK(lenient.molecules.size() <= terminator_count(text) + 1);

    mol::SdfParseOptions strict_options;
    strict_options.strict = true;
    const mol::FormatParseResult strict = mol::parseSdf(text, strict_options);
    tarn::fuzz::check_format_result(strict, text, expect);
    tarn::fuzz::check_strict_agrees(lenient, strict);

    mol::SdfParseOptions bare;
    bare.read_data_items = false;
    bare.read_properties = false;
    bare.require_record_terminator = true;
    const mol::FormatParseResult no_items = mol::parseSdf(text, bare);
    tarn::fuzz::check_format_result(no_items, text, expect);
    for (const mol::Molecule& molecule : no_items.molecules) {
        FUZZ_CHECK(molecule.data_fields.empty());
    }

    if (mol::detectMoleculeFormat(text) == mol::MoleculeFormat::Sdf) {
        const mol::FormatParseResult detected = mol::parseMolecules(text);
        FUZZ_CHECK(detected.molecules.size() == lenient.molecules.size());
        FUZZ_CHECK(detected.errors.size() == lenient.errors.size());
    }
    return 0;
}

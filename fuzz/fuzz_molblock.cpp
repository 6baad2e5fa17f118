// Fuzz target of the single-MolBlock reader: the molecule checks of every
// reader, diagnostics inside the text, and the SD file reader giving the
// same molecule for a text that is one unterminated record.

#include <cstddef>
#include <cstdint>

#include "chem/mol/molblock.hpp"
#include "chem/mol/sdf.hpp"
#include "fuzz/fuzz_check.hpp"
#include "fuzz/molecule_checks.hpp"

namespace mol = tarn::chem::mol;

namespace {

void check_mol_diagnostics(const std::vector<mol::MolDiagnostic>& list, std::size_t lines) {
    for (const mol::MolDiagnostic& d : list) {
        FUZZ_CHECK(d.line <= lines);
        FUZZ_CHECK(!d.message.empty());
        FUZZ_CHECK(tarn::fuzz::single_line(d.message));
    }
}

void check_mol_result(const mol::MolParseResult& result, std::string_view text) {
    const std::size_t lines = tarn::fuzz::line_count(text);
    check_mol_diagnostics(result.errors, lines);
    check_mol_diagnostics(result.warnings, lines);
    tarn::fuzz::check_molecule(result.molecule, {});
    FUZZ_CHECK(result.success() == result.errors.empty());
    FUZZ_CHECK(tarn::fuzz::single_line(result.errorSummary()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > tarn::fuzz::kMaxInputBytes) {
        return -1;
    }
    const auto text = tarn::fuzz::as_text(data, size);

    const mol::MolParseResult lenient = mol::parseMolBlock(text);
    check_mol_result(lenient, text);

    mol::MolParseOptions strict_options;
    strict_options.strict = true;
    const mol::MolParseResult strict = mol::parseMolBlock(text, strict_options);
    check_mol_result(strict, text);
    if (lenient.warnings.empty()) {
        FUZZ_CHECK(strict.errors.size() == lenient.errors.size());
        FUZZ_CHECK(tarn::fuzz::same_shape(strict.molecule, lenient.molecule));
    }

    mol::MolParseOptions other;
    other.allow_v3000 = true;
    other.normalize_elements = false;
    other.read_properties = false;
    check_mol_result(mol::parseMolBlock(text, other), text);

    // A successful MolBlock ending at its "M  END" line is also a one-record
    // SD file with the same atoms and bonds.
    if (lenient.success() && text.find("$$$$") == std::string_view::npos) {
        const mol::FormatParseResult sdf = mol::parseSdf(text);
        if (!sdf.molecules.empty()) {
            FUZZ_CHECK(sdf.molecules.size() == 1);
            FUZZ_CHECK(sdf.molecules.front().atoms.size() == lenient.molecule.atoms.size());
            FUZZ_CHECK(sdf.molecules.front().bonds.size() == lenient.molecule.bonds.size());
        }
    }
    return 0;
}

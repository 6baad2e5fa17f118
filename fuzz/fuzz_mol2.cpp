// Fuzz target of the Tripos MOL2 reader: bonds and substructure roots inside
// each molecule, no self or repeated bond, finite numbers, one-line
// diagnostics, and a strict read that agrees with a warning-free lenient one.

#include <cstddef>
#include <cstdint>

#include "chem/mol/format.hpp"
#include "chem/mol/io.hpp"
#include "chem/mol/mol2.hpp"
#include "fuzz/fuzz_check.hpp"
#include "fuzz/molecule_checks.hpp"

namespace mol = tarn::chem::mol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > tarn::fuzz::kMaxInputBytes) {
        return -1;
    }
    const auto text = tarn::fuzz::as_text(data, size);
    const tarn::fuzz::MoleculeExpectations expect{.unique_bond_pairs = true};

    const mol::FormatParseResult lenient = mol::parseMol2(text);
    tarn::fuzz::check_format_result(lenient, text, expect);

    mol::Mol2ParseOptions strict_options;
    strict_options.strict = true;
    const mol::FormatParseResult strict = mol::parseMol2(text, strict_options);
    tarn::fuzz::check_format_result(strict, text, expect);
    tarn::fuzz::check_strict_agrees(lenient, strict);

    mol::Mol2ParseOptions bare;
    bare.normalize_elements = false;
    bare.read_substructures = false;
    tarn::fuzz::check_format_result(mol::parseMol2(text, bare), text, expect);

    // The content-detecting front door reads MOL2 text as MOL2.
    if (mol::detectMoleculeFormat(text) == mol::MoleculeFormat::Mol2) {
        const mol::FormatParseResult detected = mol::parseMolecules(text);
        FUZZ_CHECK(detected.molecules.size() == lenient.molecules.size());
        FUZZ_CHECK(detected.errors.size() == lenient.errors.size());
    }
    return 0;
}

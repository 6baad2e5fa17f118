// Fuzz target of the PDB reader: CONECT bonds and residue roots inside each
// model, no self or repeated bond, finite coordinates, occupancies and
// temperature factors, one-line diagnostics, and a strict read that agrees
// with a warning-free lenient one.

#include <cstddef>
#include <cstdint>

#include "chem/mol/format.hpp"
#include "chem/mol/io.hpp"
#include "chem/mol/pdb.hpp"
#include "fuzz/fuzz_check.hpp"
#include "fuzz/molecule_checks.hpp"

namespace mol = tarn::chem::mol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > tarn::fuzz::kMaxInputBytes) {
        return -1;
    }
    const auto text = tarn::fuzz::as_text(data, size);
    const tarn::fuzz::MoleculeExpectations expect{.unique_bond_pairs = true};

    const mol::FormatParseResult lenient = mol::parsePdb(text);
    tarn::fuzz::check_format_result(lenient, text, expect);

    mol::PdbParseOptions strict_options;
    strict_options.strict = true;
    const mol::FormatParseResult strict = mol::parsePdb(text, strict_options);
    tarn::fuzz::check_format_result(strict, text, expect);
    tarn::fuzz::check_strict_agrees(lenient, strict);

    mol::PdbParseOptions bare;
    bare.normalize_elements = false;
    bare.read_conect = false;
    bare.keep_records = false;
    const mol::FormatParseResult unbonded = mol::parsePdb(text, bare);
    tarn::fuzz::check_format_result(unbonded, text, expect);
    for (const mol::Molecule& molecule : unbonded.molecules) {
        FUZZ_CHECK(molecule.bonds.empty());
        FUZZ_CHECK(molecule.header_records.empty() && molecule.extra_records.empty());
    }

    if (mol::detectMoleculeFormat(text) == mol::MoleculeFormat::Pdb) {
        const mol::FormatParseResult detected = mol::parseMolecules(text);
        FUZZ_CHECK(detected.molecules.size() == lenient.molecules.size());
        FUZZ_CHECK(detected.errors.size() == lenient.errors.size());
    }
    return 0;
}

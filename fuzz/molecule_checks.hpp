#pragma once
// Invariants every molecule reader promises, checked on each fuzz result.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "chem/mol/molecule.hpp"
#include "fuzz/fuzz_check.hpp"

namespace tarn::fuzz {

struct MoleculeExpectations {
    /// One bond at most per unordered atom pair.
    bool unique_bond_pairs = false;
};

inline bool finite_if_set(const std::optional<double>& value) {
    return !value || std::isfinite(*value);
}

/// Bonds and substructure roots point at atoms of the molecule, no bond
/// joins an atom to itself, and every number read is finite.
inline void check_molecule(const chem::mol::Molecule& molecule,
                           const MoleculeExpectations& expect) {
    const std::size_t atoms = molecule.atoms.size();
    for (const chem::mol::Atom& atom : molecule.atoms) {
        FUZZ_CHECK(!atom.element.empty());
        FUZZ_CHECK(std::isfinite(atom.x) && std::isfinite(atom.y) && std::isfinite(atom.z));
        FUZZ_CHECK(finite_if_set(atom.partial_charge));
        FUZZ_CHECK(finite_if_set(atom.occupancy));
        FUZZ_CHECK(finite_if_set(atom.temperature_factor));
    }
    std::set<std::pair<std::size_t, std::size_t>> pairs;
    for (const chem::mol::Bond& bond : molecule.bonds) {
        FUZZ_CHECK(bond.begin < atoms);
        FUZZ_CHECK(bond.end < atoms);
        FUZZ_CHECK(bond.begin != bond.end);
        const auto pair = std::minmax(bond.begin, bond.end);
        FUZZ_CHECK(pairs.insert(pair).second || !expect.unique_bond_pairs);
    }
    for (const chem::mol::Substructure& sub : molecule.substructures) {
        FUZZ_CHECK(!sub.root_atom || *sub.root_atom < atoms);
    }
}

inline void check_diagnostics(const std::vector<chem::mol::FormatDiagnostic>& list,
                              std::size_t lines) {
    for (const chem::mol::FormatDiagnostic& d : list) {
        FUZZ_CHECK(d.line <= lines);
        FUZZ_CHECK(!d.message.empty());
        FUZZ_CHECK(single_line(d.message));
    }
}

/// The invariants of a multi-record reader's result for `text`.
inline void check_format_result(const chem::mol::FormatParseResult& result, std::string_view text,
                                const MoleculeExpectations& expect) {
    const std::size_t lines = line_count(text);
    check_diagnostics(result.errors, lines);
    check_diagnostics(result.warnings, lines);
    for (const chem::mol::Molecule& molecule : result.molecules) {
        check_molecule(molecule, expect);
    }
    FUZZ_CHECK(result.success() == result.errors.empty());
    FUZZ_CHECK((result.firstMolecule() == nullptr) == result.molecules.empty());
    FUZZ_CHECK(single_line(result.errorSummary()));
}

inline bool same_shape(const chem::mol::Molecule& a, const chem::mol::Molecule& b) {
    return a.atoms.size() == b.atoms.size() && a.bonds.size() == b.bonds.size() &&
           a.substructures.size() == b.substructures.size() &&
           a.data_fields.size() == b.data_fields.size();
}

/// A lenient read without warnings has nothing a strict read could turn
/// into an error: both reads give the same errors and molecules.
inline void check_strict_agrees(const chem::mol::FormatParseResult& lenient,
                                const chem::mol::FormatParseResult& strict) {
    if (!lenient.warnings.empty()) {
        return;
    }
    FUZZ_CHECK(strict.errors.size() == lenient.errors.size());
    FUZZ_CHECK(strict.molecules.size() == lenient.molecules.size());
    for (std::size_t i = 0; i < lenient.molecules.size(); ++i) {
        FUZZ_CHECK(same_shape(lenient.molecules[i], strict.molecules[i]));
    }
}

}  // namespace tarn::fuzz

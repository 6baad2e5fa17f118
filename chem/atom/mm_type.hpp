#pragma once
// Rule-based molecular-mechanics atom typing (UFF, GAFF, AMBER) on top of
// the perceived molecular graph and atom environments.

#include <cstdint>
#include <string>
#include <vector>

#include "chem/atom/mm_force_field.hpp"
#include "chem/atom/perception.hpp"
#include "chem/mol/molecule.hpp"

namespace tarn::chem::atom {

enum class MMTypeStatus : std::int32_t {
    Empty = 0,
    Complete = 1,
    Partial = 2,
    InvalidInput = 3,
};

/// "empty", "complete", "partial", "invalid input", else "unknown".
std::string mmTypeStatusName(MMTypeStatus status);

struct MMTypeOptions {
    AtomPerceptionOptions perception{};
    /// An atom whose trimmed atom_type is not empty keeps that text as stored.
    bool use_input_atom_types = false;
};

struct MMTypeResult {
    MMForceField force_field = MMForceField::UFF;
    MMTypeStatus status = MMTypeStatus::Empty;
    std::vector<std::string> types;  ///< one per atom; empty when no rule matched
    std::vector<mol::Bond> bonds;
    std::vector<AtomEnvironment> environments;
    std::vector<RingInfo> rings;
    bool bonds_from_geometry = false;
    bool cycle_limit_reached = false;
    std::vector<std::string> warnings;  ///< perception warnings, then typing warnings

    bool success() const { return status != MMTypeStatus::InvalidInput; }
    bool complete() const {
        return status == MMTypeStatus::Empty || status == MMTypeStatus::Complete;
    }
    std::string statusString() const { return mmTypeStatusName(status); }
};

MMTypeResult assignMMTypes(const mol::Molecule& molecule, MMForceField force_field,
                           const MMTypeOptions& options = {});
MMTypeResult assignMMTypes(const std::vector<mol::Atom>& atoms,
                           const std::vector<mol::Bond>& bonds, MMForceField force_field,
                           const MMTypeOptions& options = {});

/// Writes the result into the molecule: mm_force_field and mm_type of every
/// atom, and atom_type too when `also_atom_type` is set. Throws
/// std::invalid_argument for an invalid result or an atom-count mismatch.
void applyMMTypes(mol::Molecule& molecule, const MMTypeResult& result, bool also_atom_type);

}  // namespace tarn::chem::atom

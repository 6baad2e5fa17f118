#pragma once
// EEM parameter sets and the typing that gives every atom of a bonded
// molecule its electronegativity and hardness.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chem/forcefield/eem.hpp"
#include "chem/mol/molecule.hpp"
#include "model/diagnostic.hpp"

namespace tarn::chem::forcefield {

/// One EEM type: an element with the highest order of its bonds.
struct EEMTypedAtomParameter {
    std::string element;  ///< normalised symbol
    std::int32_t bond_order = 0;
    double electronegativity = 0.0;  ///< A
    double hardness = 0.0;           ///< B
};

struct EEMParameterSet {
    std::string id;
    std::string display_name;
    std::string reference;  ///< citation of the publication of the values
    double interaction_scale = 0.0;  ///< kappa
    std::vector<EEMTypedAtomParameter> parameters;

    /// The first record with exactly this (case-sensitive) element and bond
    /// order.
    std::optional<EEMTypedAtomParameter> find(std::string_view element,
                                              std::int32_t bond_order) const;
};

/// The built-in B3LYP/6-31G* Merz-Kollman EEM set (2009), built once on
/// first use and never modified.
const EEMParameterSet& jcc2009_b3lyp_631gstar_mk_eem_parameter_set();

struct EEMParameterAssignmentResult {
    std::vector<EEMAtomParameter> parameters;  ///< one per atom
    std::vector<std::string> atom_types;       ///< e.g. "C2", "O1"; empty when untyped
    std::vector<model::Diagnostic> diagnostics;

    bool success() const { return !model::has_errors(diagnostics); }
};

/// Types every atom from its element and the highest EEM order of its
/// connected bonds (aromatic counts as 2, amide as 1) and looks the type up
/// in `set`. Reports every untypable atom at once.
EEMParameterAssignmentResult assign_eem_parameters(const mol::Molecule& molecule,
                                                   const EEMParameterSet& set);

}  // namespace tarn::chem::forcefield

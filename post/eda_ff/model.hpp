#pragma once
// Records of the force-field energy decomposition (EDA-FF).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chem/forcefield/lj.hpp"
#include "model/diagnostic.hpp"

namespace tarn::post::eda_ff {

enum class ElectrostaticModel : std::int32_t {
    Coulomb = 0,        ///< "1/r"
    InverseSquare = 1,  ///< "1/r^2"
};

enum class LJMixingRule : std::int32_t {
    Auto = 0,
    UffGeometric = 1,
    RminHalfAdditive = 2,
};

enum class EDAFFStatus : std::int32_t {
    Empty = 0,
    Complete = 1,
    InvalidInput = 2,
};

std::string electrostatic_model_name(ElectrostaticModel model);
std::string lj_mixing_rule_name(LJMixingRule rule);
std::string eda_ff_status_name(EDAFFStatus status);

/// One atom as the calculation sees it.
struct EDAFFAtom {
    std::string element;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double charge = 0.0;
    std::string atom_type;
    chem::forcefield::LJParameter lj;
};

struct EDAFFOptions {
    ElectrostaticModel electrostatic_model = ElectrostaticModel::Coulomb;
    LJMixingRule mixing_rule = LJMixingRule::Auto;
    bool keep_atom_pairs = false;
};

/// Energies in kJ/mol.
struct EnergyComponents {
    double electrostatic = 0.0;
    double repulsion = 0.0;
    double dispersion = 0.0;

    EnergyComponents& operator+=(const EnergyComponents& other) {
        electrostatic += other.electrostatic;
        repulsion += other.repulsion;
        dispersion += other.dispersion;
        return *this;
    }
};

/// One evaluated cross-fragment atom pair (atom_i < atom_j).
struct AtomPairContribution {
    std::size_t atom_i = 0;
    std::size_t atom_j = 0;
    std::size_t fragment_i = 0;
    std::size_t fragment_j = 0;
    double distance_angstrom = 0.0;
    EnergyComponents energy;
};

struct EDAFFResult {
    EDAFFStatus status = EDAFFStatus::Empty;
    std::size_t fragment_count = 0;
    std::vector<EnergyComponents> fragment_pairs;  ///< n x n, row-major
    std::vector<EnergyComponents> atom_contributions;
    EnergyComponents total;
    std::vector<AtomPairContribution> atom_pairs;
    std::vector<model::Diagnostic> diagnostics;

    /// Entry (a, b); throws std::out_of_range when max(a, b) >= fragment_count.
    const EnergyComponents& fragment_pair(std::size_t a, std::size_t b) const;
};

}  // namespace tarn::post::eda_ff

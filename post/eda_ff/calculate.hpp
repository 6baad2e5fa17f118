#pragma once
// The force-field energy decomposition between the fragments of a system,
// its pair formulas and their unit constants.

#include <cmath>
#include <cstddef>
#include <vector>

#include "chem/forcefield/lj.hpp"
#include "chem/fragment/partition.hpp"
#include "post/eda_ff/model.hpp"

namespace tarn::post::eda_ff {

/// Angstrom per bohr: the electrostatic term works in atomic units.
inline constexpr double kAngstromPerBohr = 0.529177210903;
/// kJ/mol per hartree.
inline constexpr double kKJPerMolPerHartree = 2625.5;
/// kJ per kcal: LJ well depths are kept in kcal/mol, energies are in kJ/mol.
inline constexpr double kKJPerKcal = chem::forcefield::kKilojoulesPerKilocalorie;

// The pair formulas. Every evaluation of a pair's energy, the fast loop and
// the checked one alike, goes through them, so both compute each term with
// the same operations in the same order.

/// Electrostatic energy (kJ/mol) of two charges whose product is `qq`
/// (e^2) at `r` angstrom: qq / d hartree with d in bohr, or qq / d^2 with
/// the 1/r^2 model.
inline double pair_electrostatic(double qq, double r, bool inverse_square) {
    const double d = r / kAngstromPerBohr;
    return inverse_square ? qq / (d * d) * kKJPerMolPerHartree : qq / d * kKJPerMolPerHartree;
}

/// The pair distance R (angstrom) of two UFF x parameters: their geometric
/// mean, here squared, R^2 = x_i x_j.
inline double uff_mixed_distance_squared(double x_i, double x_j) {
    return x_i * x_j;
}

/// The pair distance R (angstrom) of two UFF x parameters: sqrt(x_i x_j).
inline double uff_mixed_distance(double x_i, double x_j) {
    return std::sqrt(uff_mixed_distance_squared(x_i, x_j));
}

/// The pair distance R (angstrom) of two Rmin/2 parameters: their sum.
inline double rmin_half_mixed_distance(double r_i, double r_j) {
    return r_i + r_j;
}

/// The pair's well depth (kJ/mol) from two well depths in kcal/mol: their
/// geometric mean.
inline double pair_well_depth(double epsilon_i, double epsilon_j) {
    return std::sqrt(epsilon_i * epsilon_j) * kKJPerKcal;
}

/// Lennard-Jones repulsion eps t^2 (kJ/mol) for the well depth `well`
/// (kJ/mol) and t = (R / r)^6.
inline double pair_repulsion(double well, double t) { return well * t * t; }

/// Lennard-Jones dispersion -2 eps t (kJ/mol) for the well depth `well`
/// (kJ/mol) and t = (R / r)^6.
inline double pair_dispersion(double well, double t) {
    return -2.0 * well * t;
}

/// Electrostatic, repulsion and dispersion energies (kJ/mol) between every
/// pair of fragments, summed over the atom pairs that cross fragments.
/// Never throws for bad input: problems become error diagnostics and the
/// status InvalidInput.
EDAFFResult calculate(const std::vector<EDAFFAtom>& atoms,
                      const chem::fragment::FragmentPartition& partition,
                      const EDAFFOptions& options);

/// The same calculation on at most `thread_count` threads (0 counts as 1).
/// The result is the same, bit for bit, whatever the count; the overload
/// above uses one thread per hardware thread.
EDAFFResult calculate(const std::vector<EDAFFAtom>& atoms,
                      const chem::fragment::FragmentPartition& partition,
                      const EDAFFOptions& options, std::size_t thread_count);

}  // namespace tarn::post::eda_ff

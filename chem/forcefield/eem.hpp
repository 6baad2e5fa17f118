#pragma once
// Electronegativity-equalization (EEM) partial charges: one dense linear
// system per molecule, solved by a full-pivoting LU decomposition, with
// figures telling how far the solution can be trusted. Large systems that
// are clearly well posed take a faster partial-pivoting solve that ends in
// the same status (see eem.cpp).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chem/mol/molecule.hpp"
#include "model/diagnostic.hpp"

namespace tarn::chem::forcefield {

/// The EEM parameters of one atom (the A and B of the model).
struct EEMAtomParameter {
    double electronegativity = 0.0;
    double hardness = 0.0;
};

/// How to solve and what to accept. The defaults are the values the
/// fragment-charge step uses (except the total, which it always sets).
struct EEMChargeOptions {
    /// Requested total charge; absent means the sum of the formal charges.
    std::optional<double> total_charge;
    /// Scale (kappa) of the 1/r interaction term.
    double interaction_scale = 0.302;
    /// Smallest allowed interatomic distance, angstrom.
    double minimum_distance = 1e-8;
    /// Below this reciprocal condition estimate the result is
    /// ill-conditioned; 0 switches the test off.
    double minimum_reciprocal_condition = 1e-12;
    /// Largest accepted relative residual (infinity norms).
    double residual_tolerance = 1e-10;
    /// Largest accepted deviation of the charge sum from the total.
    double charge_tolerance = 1e-10;
    /// Relative pivot threshold of the rank test; absent means
    /// (n + 1) times the double machine epsilon.
    std::optional<double> rank_threshold;
};

enum class EEMChargeStatus : std::int32_t {
    Empty = 0,
    Complete = 1,
    IllConditioned = 2,
    InvalidInput = 3,
    SingularSystem = 4,
    NumericalFailure = 5,
};

/// "empty", "complete", "ill-conditioned", "invalid-input",
/// "singular-system", "numerical-failure"; "unknown" for any other value.
std::string eem_charge_status_name(EEMChargeStatus status);

struct EEMChargeResult {
    /// Complete and IllConditioned carry usable charges; Empty carries none
    /// and is not an error.
    EEMChargeStatus status = EEMChargeStatus::InvalidInput;
    std::vector<double> charges;  ///< one per atom, e
    double equalized_electronegativity = 0.0;
    double total_charge = 0.0;  ///< the resolved total
    double reciprocal_condition = 0.0;
    double relative_residual = 0.0;
    double charge_error = 0.0;
    std::vector<model::Diagnostic> diagnostics;
};

/// Solves the EEM system for the molecule's atoms (positions and formal
/// charges) with one parameter record per atom. Never throws for bad input;
/// only a failed allocation of the dense matrix raises std::bad_alloc.
EEMChargeResult calculate_eem_charges(const mol::Molecule& molecule,
                                      const std::vector<EEMAtomParameter>& parameters,
                                      const EEMChargeOptions& options);

namespace detail {

/// Which decomposition produced a result.
enum class EEMSolver : std::int32_t {
    None = 0,             ///< no solve was reached (bad input, empty molecule)
    FullPivoting = 1,     ///< full-pivoting LU, the reference path
    PartialPivoting = 2,  ///< blocked partial-pivoting LU, the fast path
    /// Cholesky factor of the positive definite hardness block with the
    /// border of ones eliminated by hand, the fastest path
    BorderedCholesky = 3,
};

/// "none", "full-pivoting", "partial-pivoting", "bordered-cholesky";
/// "unknown" for any other value.
std::string eem_solver_name(EEMSolver solver);

/// When the fast path is tried. The defaults are what calculate_eem_charges
/// uses.
struct EEMSolverSettings {
    /// false forces the full-pivoting path.
    bool allow_partial_pivoting = true;
    /// false skips the Cholesky attempt, so the fast path is the
    /// partial-pivoting LU alone.
    bool allow_cholesky = true;
    /// Smallest augmented-matrix order (atoms + 1) for which the fast path
    /// is tried; smaller systems are cheap to solve with full pivoting.
    std::int64_t partial_pivoting_minimum_order = 128;
};

struct EEMTracedChargeResult {
    EEMChargeResult result;
    EEMSolver solver = EEMSolver::None;
};

/// calculate_eem_charges with the solver choice exposed, for tests and
/// benchmarks that compare the two paths.
EEMTracedChargeResult calculate_eem_charges_traced(const mol::Molecule& molecule,
                                                   const std::vector<EEMAtomParameter>& parameters,
                                                   const EEMChargeOptions& options,
                                                   const EEMSolverSettings& settings);

}  // namespace detail

}  // namespace tarn::chem::forcefield

#include "chem/forcefield/eem.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include <Eigen/Dense>

namespace tarn::chem::forcefield {

namespace {

using model::Diagnostic;
using model::DiagnosticSeverity;
using detail::EEMSolver;
using detail::EEMSolverSettings;

using model::add_diagnostic;
using model::add_error;

std::string atom_number(std::size_t index) { return std::to_string(index + 1); }

/// Every option is checked, so one call reports all bad settings.
void check_options(const EEMChargeOptions& options, std::vector<Diagnostic>& diagnostics) {
    if (options.total_charge && !std::isfinite(*options.total_charge)) {
        add_error(diagnostics, "forcefield.eem.total-charge",
                  "the requested total charge must be finite");
    }
    if (!std::isfinite(options.interaction_scale) || options.interaction_scale < 0.0) {
        add_error(diagnostics, "forcefield.eem.interaction-scale",
                  "the EEM interaction scale must be finite and non-negative");
    }
    if (!std::isfinite(options.minimum_distance) || options.minimum_distance <= 0.0) {
        add_error(diagnostics, "forcefield.eem.minimum-distance",
                  "the minimum EEM atom distance must be finite and positive");
    }
    if (!std::isfinite(options.minimum_reciprocal_condition) ||
        options.minimum_reciprocal_condition < 0.0 ||
        options.minimum_reciprocal_condition > 1.0) {
        add_error(diagnostics, "forcefield.eem.condition-threshold",
                  "the minimum reciprocal condition must be finite and between zero and one");
    }
    if (!std::isfinite(options.residual_tolerance) || options.residual_tolerance <= 0.0) {
        add_error(diagnostics, "forcefield.eem.residual-tolerance",
                  "the EEM relative residual tolerance must be finite and positive");
    }
    if (!std::isfinite(options.charge_tolerance) || options.charge_tolerance <= 0.0) {
        add_error(diagnostics, "forcefield.eem.charge-tolerance",
                  "the EEM charge tolerance must be finite and positive");
    }
    if (options.rank_threshold &&
        (!std::isfinite(*options.rank_threshold) || *options.rank_threshold < 0.0)) {
        add_error(diagnostics, "forcefield.eem.rank-threshold",
                  "the EEM rank threshold must be finite and non-negative");
    }
}

double resolve_total_charge(const mol::Molecule& molecule, const EEMChargeOptions& options) {
    if (options.total_charge) {
        return *options.total_charge;
    }
    double total = 0.0;
    for (const auto& atom : molecule.atoms) {
        total += static_cast<double>(atom.formal_charge);
    }
    return total;
}

/// Non-finite coordinates and unusable parameters never reach the matrix.
void check_atoms(const mol::Molecule& molecule, const std::vector<EEMAtomParameter>& parameters,
                 std::vector<Diagnostic>& diagnostics) {
    for (std::size_t i = 0; i < molecule.atoms.size(); ++i) {
        const auto& atom = molecule.atoms[i];
        const auto& parameter = parameters[i];
        if (!std::isfinite(atom.x) || !std::isfinite(atom.y) || !std::isfinite(atom.z)) {
            add_error(diagnostics, "forcefield.eem.coordinate",
                      "atom " + atom_number(i) + " has a non-finite coordinate");
        }
        if (!std::isfinite(parameter.electronegativity)) {
            add_error(diagnostics, "forcefield.eem.electronegativity",
                      "atom " + atom_number(i) +
                          " has a non-finite EEM electronegativity parameter");
        }
        if (!std::isfinite(parameter.hardness) || parameter.hardness <= 0.0) {
            add_error(diagnostics, "forcefield.eem.hardness",
                      "atom " + atom_number(i) +
                          " must have a finite positive EEM hardness parameter");
        }
    }
}

double pair_distance(const mol::Atom& a, const mol::Atom& b) {
    return std::hypot(std::hypot(a.x - b.x, a.y - b.y), a.z - b.z);
}

bool usable_distance(double r, const EEMChargeOptions& options) {
    return std::isfinite(r) && r >= options.minimum_distance;
}

/// Reports the first unusable pair in (i, j) order, i < j.
void report_first_unusable_distance(const mol::Molecule& molecule,
                                    const EEMChargeOptions& options,
                                    std::vector<Diagnostic>& diagnostics) {
    const auto& atoms = molecule.atoms;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        for (std::size_t j = i + 1; j < atoms.size(); ++j) {
            const double r = pair_distance(atoms[i], atoms[j]);
            if (usable_distance(r, options)) {
                continue;
            }
            const std::string pair = atom_number(i) + " and " + atom_number(j);
            if (!std::isfinite(r)) {
                add_error(diagnostics, "forcefield.eem.distance",
                          "the distance between atoms " + pair + " is not finite");
            } else {
                add_error(diagnostics, "forcefield.eem.overlapping-atoms",
                          "atoms " + pair + " are too close for the EEM interaction term");
            }
            return;
        }
    }
}

/// Copies the strict upper triangle into the lower one, tile by tile so
/// both sides stay in cache.
void mirror_upper_triangle(Eigen::MatrixXd& matrix) {
    constexpr Eigen::Index tile = 64;
    const Eigen::Index size = matrix.rows();
    for (Eigen::Index column_start = 0; column_start < size; column_start += tile) {
        const Eigen::Index column_end = std::min(column_start + tile, size);
        for (Eigen::Index row_start = 0; row_start < column_end; row_start += tile) {
            for (Eigen::Index j = column_start; j < column_end; ++j) {
                const Eigen::Index row_end = std::min(row_start + tile, j);
                for (Eigen::Index i = row_start; i < row_end; ++i) {
                    matrix(j, i) = matrix(i, j);
                }
            }
        }
    }
}

/// Fills the augmented matrix: hardness on the diagonal, kappa / r between
/// atoms, a border of ones for the charge constraint. The upper triangle is
/// filled column by column (contiguous in Eigen's column-major storage) and
/// then mirrored; the entries are the same numbers as a row-by-row fill.
/// Returns false (with a diagnostic for the first unusable pair in (i, j)
/// order) when a distance is unusable.
bool fill_augmented_matrix(const mol::Molecule& molecule,
                           const std::vector<EEMAtomParameter>& parameters,
                           const EEMChargeOptions& options, Eigen::MatrixXd& matrix,
                           std::vector<Diagnostic>& diagnostics) {
    const auto& atoms = molecule.atoms;
    const auto n = static_cast<Eigen::Index>(atoms.size());
    for (Eigen::Index j = 0; j < n; ++j) {
        const auto& b = atoms[static_cast<std::size_t>(j)];
        for (Eigen::Index i = 0; i < j; ++i) {
            const double r = pair_distance(atoms[static_cast<std::size_t>(i)], b);
            if (!usable_distance(r, options)) {
                report_first_unusable_distance(molecule, options, diagnostics);
                return false;
            }
            matrix(i, j) = options.interaction_scale / r;
        }
        matrix(j, j) = parameters[static_cast<std::size_t>(j)].hardness;
        matrix(j, n) = 1.0;
        matrix(n, j) = 1.0;
    }
    matrix(n, n) = 0.0;
    mirror_upper_triangle(matrix);
    return true;
}

/// ||M x - b|| / (||M|| ||x|| + ||b||) in infinity norms; the plain residual
/// norm when the denominator is not positive.
double relative_residual(const Eigen::MatrixXd& matrix, const Eigen::VectorXd& solution,
                         const Eigen::VectorXd& rhs) {
    const double residual = (matrix * solution - rhs).lpNorm<Eigen::Infinity>();
    const double matrix_norm = matrix.cwiseAbs().rowwise().sum().maxCoeff();
    const double denominator =
        matrix_norm * solution.lpNorm<Eigen::Infinity>() + rhs.lpNorm<Eigen::Infinity>();
    if (!(denominator > 0.0)) {
        return residual;
    }
    return residual / denominator;
}

/// Residual, charge-conservation and condition tests on a finite solution.
void accept_solution(const EEMChargeOptions& options, EEMChargeResult& result) {
    const bool residual_failed = !std::isfinite(result.relative_residual) ||
                                 result.relative_residual > options.residual_tolerance;
    if (residual_failed) {
        add_error(result.diagnostics, "forcefield.eem.residual",
                  "the EEM solution does not satisfy the configured residual tolerance");
    }
    if (!std::isfinite(result.charge_error) || result.charge_error > options.charge_tolerance) {
        add_error(result.diagnostics, "forcefield.eem.charge-conservation",
                  "the EEM solution does not satisfy the total charge constraint within "
                  "tolerance");
        result.status = EEMChargeStatus::NumericalFailure;
        return;
    }
    if (residual_failed) {
        result.status = EEMChargeStatus::NumericalFailure;
        return;
    }
    if (options.minimum_reciprocal_condition <= 0.0 ||
        (std::isfinite(result.reciprocal_condition) &&
         result.reciprocal_condition >= options.minimum_reciprocal_condition)) {
        result.status = EEMChargeStatus::Complete;
        return;
    }
    add_diagnostic(result.diagnostics, DiagnosticSeverity::Warning,
                   "forcefield.eem.ill-conditioned",
                   "the EEM augmented matrix is invertible but ill-conditioned; charges may be "
                   "sensitive to small input changes");
    result.status = EEMChargeStatus::IllConditioned;
}

/// Relative pivot threshold of the rank test.
double rank_threshold(const EEMChargeOptions& options, Eigen::Index size) {
    return options.rank_threshold
               ? *options.rank_threshold
               : static_cast<double>(size) * std::numeric_limits<double>::epsilon();
}

double charge_error(const std::vector<double>& charges, double total) {
    double charge_sum = 0.0;
    for (const double charge : charges) {
        charge_sum += charge;
    }
    return std::abs(charge_sum - total);
}

/// Charges, equalized electronegativity, residual and charge error of a
/// finite solution.
void store_solution(const Eigen::MatrixXd& matrix, const Eigen::VectorXd& rhs,
                    const Eigen::VectorXd& solution, double total, EEMChargeResult& result) {
    const Eigen::Index n = solution.size() - 1;
    result.charges.assign(solution.data(), solution.data() + n);
    result.equalized_electronegativity = -solution(n);
    result.relative_residual = relative_residual(matrix, solution, rhs);
    result.charge_error = charge_error(result.charges, total);
}

/// The reference path: full-pivoting LU, rank test, condition estimate,
/// solve. Returns the solution, or nothing (with the status and diagnostic
/// set) for a singular system or a non-finite solution.
std::optional<Eigen::VectorXd> solve_full_pivoting(const Eigen::MatrixXd& matrix,
                                                   const Eigen::VectorXd& rhs,
                                                   const EEMChargeOptions& options,
                                                   EEMChargeResult& result) {
    const Eigen::Index size = matrix.rows();
    Eigen::FullPivLU<Eigen::MatrixXd> lu(matrix);
    // The same threshold decides the rank and which pivots the solve uses.
    lu.setThreshold(rank_threshold(options, size));
    if (lu.rank() < size) {
        add_error(result.diagnostics, "forcefield.eem.singular-system",
                  "the EEM augmented matrix is singular for the supplied geometry and "
                  "parameters");
        result.status = EEMChargeStatus::SingularSystem;
        return std::nullopt;
    }
    result.reciprocal_condition = lu.rcond();

    Eigen::VectorXd solution = lu.solve(rhs);
    if (!solution.allFinite()) {
        add_error(result.diagnostics, "forcefield.eem.non-finite-solution",
                  "the EEM linear solve produced a non-finite result");
        result.status = EEMChargeStatus::NumericalFailure;
        return std::nullopt;
    }
    return solution;
}

/// Lower estimate of ||M^-1||_1 from a few solves with a symmetric M
/// (Hager's method with Higham's alternating-sign vector, as the condition
/// estimates of the decompositions do). Every candidate is ||M^-1 v||_1 /
/// ||v||_1 for some v, so the estimate never exceeds the true norm. M is
/// symmetric, so the solves with its transpose are plain solves.
template <typename Solve>
double estimate_inverse_norm1(Eigen::Index size, const Solve& solve) {
    Eigen::VectorXd v = solve(Eigen::VectorXd::Constant(size, 1.0 / static_cast<double>(size)));
    double estimate = v.lpNorm<1>();
    Eigen::VectorXd signs(size);
    Eigen::VectorXd previous_signs;
    Eigen::Index previous_index = -1;
    for (int step = 0; step < 4; ++step) {
        signs = (v.array() < 0.0).select(-Eigen::VectorXd::Ones(size), 1.0);
        if (step > 0 && signs == previous_signs) {
            break;
        }
        Eigen::Index index = 0;
        v = solve(signs);
        v.cwiseAbs().maxCoeff(&index);
        if (index == previous_index) {
            break;
        }
        v = solve(Eigen::VectorXd::Unit(size, index));
        // Like the decompositions' own estimate, a step that does not grow
        // the bound ends the search with the new value.
        const double previous = estimate;
        estimate = v.lpNorm<1>();
        if (!(estimate > previous)) {
            break;
        }
        previous_signs = signs;
        previous_index = index;
    }
    Eigen::VectorXd alternating(size);
    for (Eigen::Index i = 0; i < size; ++i) {
        const double magnitude =
            1.0 + static_cast<double>(i) / static_cast<double>(size - 1);
        alternating(i) = i % 2 == 0 ? magnitude : -magnitude;
    }
    v = solve(alternating);
    const double alternate = 2.0 * v.lpNorm<1>() / (3.0 * static_cast<double>(size));
    return std::max(estimate, alternate);
}

double max_column_sum(const Eigen::MatrixXd& matrix) {
    return matrix.cwiseAbs().colwise().sum().maxCoeff();
}

// When the fast path may stand in for the full-pivoting one.
//
// The full-pivoting path ends in Complete when (1) the rank test counts
// every pivot, (2) the solution is finite, (3) the relative residual and
// (4) the charge error are within their tolerances and (5) its condition
// estimate is at least the minimum. The fast path factors M with a blocked
// partial-pivoting LU, estimates rho = 1 / (||M||_1 est||M^-1||_1) with the
// same estimator, and keeps its own result only when it can tell that all
// five hold; anything else (a singular, nearly singular or ill-conditioned
// system, a failed residual or charge test) goes to the full-pivoting path,
// which then produces its usual status and diagnostics. So a kept fast
// result is always Complete without diagnostics, which is what the
// full-pivoting path gives for that system.
//
// (1) With full pivoting (N = n + 1), pivot k is the largest entry of a
// Schur complement S of size m <= N whose inverse is a submatrix of the
// permuted M^-1, so ||S^-1||_1 <= ||M^-1||_1 and 1 <= ||S||_1 ||S^-1||_1
// <= m max|S| ||M^-1||_1: every pivot is at least 1 / (N ||M^-1||_1). The
// largest pivot is at most g max|m_ij|, g the growth factor of complete
// pivoting; we allow g = N (no matrix with complete-pivoting growth much
// above its order is known). Every pivot therefore counts when
//     1 / ||M^-1||_1 > tau N^2 max|m_ij|,
// that is when the true reciprocal condition exceeds
//     tau N^2 max|m_ij| / ||M||_1.
// (5) The full path reports its own estimate of the same quantity; both
// estimates bound ||M^-1||_1 from below, so the full one is at least the
// true reciprocal condition, and it passes when the true value reaches the
// minimum.
// Both need the true reciprocal condition, which the estimate rho bounds
// from above; the estimator is reliably within a small factor, and we
// demand a factor kEstimateMargin on top of the larger of the two floors.
// The border of ones makes ||M||_1 >= n, so for the fragments this code
// sees rho lies orders of magnitude above both floors (about 1e-4 against
// 4e-9 for 4000 atoms).
// (2)-(4) The fast solution must be finite and pass the residual and charge
// tests with the same margin. Both factorizations are backward stable with
// rounding errors of the same size, so residual and charge error of the
// full-pivoting solution agree with the fast ones to rounding level, well
// inside the tolerances; with rho bounded as above the two solutions differ
// by about machine epsilon / rho relative to their size.
constexpr double kEstimateMargin = 100.0;
constexpr double kToleranceMargin = 100.0;

struct FastSolution {
    Eigen::VectorXd solution;
    double reciprocal_condition = 0.0;
};

/// The figures every fast solve is judged by, from the matrix alone.
struct FastPathLimits {
    double matrix_norm = 0.0;      ///< ||M||_1
    double condition_floor = 1.0;  ///< smallest reciprocal-condition estimate kept
};

std::optional<FastPathLimits> fast_path_limits(const Eigen::MatrixXd& matrix,
                                               const EEMChargeOptions& options) {
    const Eigen::Index size = matrix.rows();
    FastPathLimits limits;
    limits.matrix_norm = max_column_sum(matrix);
    const double largest_entry = matrix.cwiseAbs().maxCoeff();
    const auto order = static_cast<double>(size);
    const double rank_floor =
        rank_threshold(options, size) * order * order * largest_entry / limits.matrix_norm;
    limits.condition_floor =
        kEstimateMargin * std::max(rank_floor, options.minimum_reciprocal_condition);
    // Not finite or not below one: no estimate can clear it.
    if (!(limits.condition_floor < 1.0)) {
        return std::nullopt;
    }
    return limits;
}

/// Keeps a fast solution only when its condition estimate clears the floor
/// and it passes the residual and charge tests with room to spare.
template <typename Solve>
std::optional<FastSolution> accept_fast_solution(const Eigen::MatrixXd& matrix,
                                                 const Eigen::VectorXd& rhs,
                                                 const EEMChargeOptions& options, double total,
                                                 const FastPathLimits& limits,
                                                 const Solve& solve) {
    const Eigen::Index size = matrix.rows();
    FastSolution fast;
    fast.solution = solve(rhs);
    if (!fast.solution.allFinite()) {
        return std::nullopt;
    }
    const double inverse_norm = estimate_inverse_norm1(size, solve);
    fast.reciprocal_condition = 1.0 / inverse_norm / limits.matrix_norm;
    if (!(fast.reciprocal_condition >= limits.condition_floor)) {
        return std::nullopt;
    }

    const double residual = relative_residual(matrix, fast.solution, rhs);
    std::vector<double> charges(fast.solution.data(), fast.solution.data() + size - 1);
    const double error = charge_error(charges, total);
    if (!(residual <= options.residual_tolerance / kToleranceMargin) ||
        !(error <= options.charge_tolerance / kToleranceMargin)) {
        return std::nullopt;
    }
    return fast;
}

std::optional<FastSolution> solve_partial_pivoting_if_safe(const Eigen::MatrixXd& matrix,
                                                           const Eigen::VectorXd& rhs,
                                                           const EEMChargeOptions& options,
                                                           double total,
                                                           const FastPathLimits& limits) {
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(matrix);
    const auto solve = [&lu](const Eigen::VectorXd& v) -> Eigen::VectorXd { return lu.solve(v); };
    return accept_fast_solution(matrix, rhs, options, total, limits, solve);
}

/// Solves M x = b for the augmented matrix M = [H 1; 1^T 0] from a Cholesky
/// factor of the hardness block H, which is positive definite for most
/// molecules (hardness on the diagonal outweighs the screened Coulomb terms):
/// with y = H^-1 b_q and h = H^-1 1, x_q = y - mu h and mu = (1^T y - b_n) /
/// (1^T h) make H x_q + mu 1 = b_q and 1^T x_q = b_n. The factor costs a
/// third of the matrix's cube in multiply-adds, half of what an LU costs.
class BorderedCholesky {
public:
    explicit BorderedCholesky(const Eigen::MatrixXd& matrix)
        : atoms_(matrix.rows() - 1), factor_(matrix.topLeftCorner(atoms_, atoms_)) {
        if (factor_.info() == Eigen::Success) {
            ones_image_ = factor_.solve(Eigen::VectorXd::Ones(atoms_));
            ones_weight_ = ones_image_.sum();
        }
    }

    /// false when H is not (numerically) positive definite.
    bool usable() const {
        return factor_.info() == Eigen::Success && std::isfinite(ones_weight_) &&
               ones_weight_ > 0.0;
    }

    Eigen::VectorXd solve(const Eigen::VectorXd& rhs) const {
        const Eigen::VectorXd y = factor_.solve(rhs.head(atoms_));
        const double mu = (y.sum() - rhs(atoms_)) / ones_weight_;
        Eigen::VectorXd x(atoms_ + 1);
        x.head(atoms_) = y - mu * ones_image_;
        x(atoms_) = mu;
        return x;
    }

private:
    Eigen::Index atoms_;
    Eigen::LLT<Eigen::MatrixXd> factor_;
    Eigen::VectorXd ones_image_;
    double ones_weight_ = 0.0;
};

/// The Cholesky path first when H is positive definite; the
/// partial-pivoting LU when it is not. A Cholesky solution that fails a
/// test is not retried with the LU: the system is then near a status
/// boundary, and only the full-pivoting path decides those.
std::optional<FastSolution> solve_fast_if_safe(const Eigen::MatrixXd& matrix,
                                               const Eigen::VectorXd& rhs,
                                               const EEMChargeOptions& options, double total,
                                               const EEMSolverSettings& settings,
                                               EEMSolver& solver) {
    const std::optional<FastPathLimits> limits = fast_path_limits(matrix, options);
    if (!limits) {
        return std::nullopt;
    }
    if (settings.allow_cholesky && matrix.rows() >= 2) {
        const BorderedCholesky cholesky(matrix);
        if (cholesky.usable()) {
            solver = EEMSolver::BorderedCholesky;
            const auto solve = [&cholesky](const Eigen::VectorXd& v) -> Eigen::VectorXd {
                return cholesky.solve(v);
            };
            return accept_fast_solution(matrix, rhs, options, total, *limits, solve);
        }
    }
    solver = EEMSolver::PartialPivoting;
    return solve_partial_pivoting_if_safe(matrix, rhs, options, total, *limits);
}

}  // namespace

std::string eem_charge_status_name(EEMChargeStatus status) {
    switch (status) {
        case EEMChargeStatus::Empty:
            return "empty";
        case EEMChargeStatus::Complete:
            return "complete";
        case EEMChargeStatus::IllConditioned:
            return "ill-conditioned";
        case EEMChargeStatus::InvalidInput:
            return "invalid-input";
        case EEMChargeStatus::SingularSystem:
            return "singular-system";
        case EEMChargeStatus::NumericalFailure:
            return "numerical-failure";
    }
    return "unknown";
}

namespace detail {

std::string eem_solver_name(EEMSolver solver) {
    switch (solver) {
        case EEMSolver::None:
            return "none";
        case EEMSolver::FullPivoting:
            return "full-pivoting";
        case EEMSolver::PartialPivoting:
            return "partial-pivoting";
        case EEMSolver::BorderedCholesky:
            return "bordered-cholesky";
    }
    return "unknown";
}

EEMTracedChargeResult calculate_eem_charges_traced(const mol::Molecule& molecule,
                                                   const std::vector<EEMAtomParameter>& parameters,
                                                   const EEMChargeOptions& options,
                                                   const EEMSolverSettings& settings) {
    EEMTracedChargeResult traced;
    EEMChargeResult& result = traced.result;
    result.status = EEMChargeStatus::InvalidInput;

    check_options(options, result.diagnostics);
    if (model::has_errors(result.diagnostics)) {
        return traced;
    }

    const std::size_t atom_count = molecule.atoms.size();
    if (parameters.size() != atom_count) {
        add_error(result.diagnostics, "forcefield.eem.parameter-count",
                  "the EEM parameter count must match the molecule atom count");
        return traced;
    }

    const double total = resolve_total_charge(molecule, options);
    result.total_charge = total;
    if (!std::isfinite(total)) {
        add_error(result.diagnostics, "forcefield.eem.total-charge",
                  "the resolved total charge is not finite");
        return traced;
    }

    if (atom_count == 0) {
        if (std::abs(total) <= options.charge_tolerance) {
            result.status = EEMChargeStatus::Empty;
        } else {
            add_error(result.diagnostics, "forcefield.eem.empty-charge",
                      "an empty molecule cannot carry a non-zero EEM total charge");
        }
        return traced;
    }

    constexpr auto max_index = static_cast<std::size_t>(std::numeric_limits<Eigen::Index>::max());
    if (atom_count >= max_index) {
        add_error(result.diagnostics, "forcefield.eem.dimension",
                  "the molecule is too large for the Eigen matrix index type");
        return traced;
    }

    check_atoms(molecule, parameters, result.diagnostics);
    if (model::has_errors(result.diagnostics)) {
        return traced;
    }

    const auto n = static_cast<Eigen::Index>(atom_count);
    const Eigen::Index size = n + 1;
    // Every entry is written by the fill.
    Eigen::MatrixXd matrix(size, size);
    if (!fill_augmented_matrix(molecule, parameters, options, matrix, result.diagnostics)) {
        return traced;
    }
    Eigen::VectorXd rhs(size);
    for (Eigen::Index i = 0; i < n; ++i) {
        rhs(i) = -parameters[static_cast<std::size_t>(i)].electronegativity;
    }
    rhs(n) = total;

    if (settings.allow_partial_pivoting && size >= settings.partial_pivoting_minimum_order) {
        EEMSolver fast_solver = EEMSolver::None;
        if (auto fast = solve_fast_if_safe(matrix, rhs, options, total, settings, fast_solver)) {
            traced.solver = fast_solver;
            result.reciprocal_condition = fast->reciprocal_condition;
            store_solution(matrix, rhs, fast->solution, total, result);
            accept_solution(options, result);
            return traced;
        }
    }

    traced.solver = EEMSolver::FullPivoting;
    const auto solution = solve_full_pivoting(matrix, rhs, options, result);
    if (!solution) {
        return traced;
    }
    store_solution(matrix, rhs, *solution, total, result);
    accept_solution(options, result);
    return traced;
}

}  // namespace detail

EEMChargeResult calculate_eem_charges(const mol::Molecule& molecule,
                                      const std::vector<EEMAtomParameter>& parameters,
                                      const EEMChargeOptions& options) {
    return detail::calculate_eem_charges_traced(molecule, parameters, options,
                                                detail::EEMSolverSettings{})
        .result;
}

}  // namespace tarn::chem::forcefield

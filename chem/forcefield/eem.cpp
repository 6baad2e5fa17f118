#include "chem/forcefield/eem.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include <Eigen/Dense>

namespace tarn::chem::forcefield {

namespace {

using model::Diagnostic;
using model::DiagnosticSeverity;

void add_diagnostic(std::vector<Diagnostic>& diagnostics, DiagnosticSeverity severity,
                    std::string code, std::string message) {
    Diagnostic diagnostic{};
    diagnostic.severity = severity;
    diagnostic.code = std::move(code);
    diagnostic.message = std::move(message);
    diagnostics.push_back(std::move(diagnostic));
}

void add_error(std::vector<Diagnostic>& diagnostics, std::string code, std::string message) {
    add_diagnostic(diagnostics, DiagnosticSeverity::Error, std::move(code), std::move(message));
}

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

/// Fills the augmented matrix: hardness on the diagonal, kappa / r between
/// atoms, a border of ones for the charge constraint. Returns false (with a
/// diagnostic) at the first unusable distance.
bool fill_augmented_matrix(const mol::Molecule& molecule,
                           const std::vector<EEMAtomParameter>& parameters,
                           const EEMChargeOptions& options, Eigen::MatrixXd& matrix,
                           std::vector<Diagnostic>& diagnostics) {
    const auto& atoms = molecule.atoms;
    const auto n = static_cast<Eigen::Index>(atoms.size());
    for (Eigen::Index i = 0; i < n; ++i) {
        const auto& a = atoms[static_cast<std::size_t>(i)];
        matrix(i, i) = parameters[static_cast<std::size_t>(i)].hardness;
        for (Eigen::Index j = i + 1; j < n; ++j) {
            const auto& b = atoms[static_cast<std::size_t>(j)];
            const double r = std::hypot(std::hypot(a.x - b.x, a.y - b.y), a.z - b.z);
            if (!std::isfinite(r) || r < options.minimum_distance) {
                const std::string pair = atom_number(static_cast<std::size_t>(i)) + " and " +
                                         atom_number(static_cast<std::size_t>(j));
                if (!std::isfinite(r)) {
                    add_error(diagnostics, "forcefield.eem.distance",
                              "the distance between atoms " + pair + " is not finite");
                } else {
                    add_error(diagnostics, "forcefield.eem.overlapping-atoms",
                              "atoms " + pair + " are too close for the EEM interaction term");
                }
                return false;
            }
            const double coupling = options.interaction_scale / r;
            matrix(i, j) = coupling;
            matrix(j, i) = coupling;
        }
        matrix(i, n) = 1.0;
        matrix(n, i) = 1.0;
    }
    matrix(n, n) = 0.0;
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

EEMChargeResult calculate_eem_charges(const mol::Molecule& molecule,
                                      const std::vector<EEMAtomParameter>& parameters,
                                      const EEMChargeOptions& options) {
    EEMChargeResult result;
    result.status = EEMChargeStatus::InvalidInput;

    check_options(options, result.diagnostics);
    if (model::has_errors(result.diagnostics)) {
        return result;
    }

    const std::size_t atom_count = molecule.atoms.size();
    if (parameters.size() != atom_count) {
        add_error(result.diagnostics, "forcefield.eem.parameter-count",
                  "the EEM parameter count must match the molecule atom count");
        return result;
    }

    const double total = resolve_total_charge(molecule, options);
    result.total_charge = total;
    if (!std::isfinite(total)) {
        add_error(result.diagnostics, "forcefield.eem.total-charge",
                  "the resolved total charge is not finite");
        return result;
    }

    if (atom_count == 0) {
        if (std::abs(total) <= options.charge_tolerance) {
            result.status = EEMChargeStatus::Empty;
        } else {
            add_error(result.diagnostics, "forcefield.eem.empty-charge",
                      "an empty molecule cannot carry a non-zero EEM total charge");
        }
        return result;
    }

    constexpr auto max_index = static_cast<std::size_t>(std::numeric_limits<Eigen::Index>::max());
    if (atom_count >= max_index) {
        add_error(result.diagnostics, "forcefield.eem.dimension",
                  "the molecule is too large for the Eigen matrix index type");
        return result;
    }

    check_atoms(molecule, parameters, result.diagnostics);
    if (model::has_errors(result.diagnostics)) {
        return result;
    }

    const auto n = static_cast<Eigen::Index>(atom_count);
    const Eigen::Index size = n + 1;
    Eigen::MatrixXd matrix = Eigen::MatrixXd::Zero(size, size);
    if (!fill_augmented_matrix(molecule, parameters, options, matrix, result.diagnostics)) {
        return result;
    }
    Eigen::VectorXd rhs(size);
    for (Eigen::Index i = 0; i < n; ++i) {
        rhs(i) = -parameters[static_cast<std::size_t>(i)].electronegativity;
    }
    rhs(n) = total;

    Eigen::FullPivLU<Eigen::MatrixXd> lu(matrix);
    // The same threshold decides the rank and which pivots the solve uses.
    lu.setThreshold(options.rank_threshold
                        ? *options.rank_threshold
                        : static_cast<double>(size) * std::numeric_limits<double>::epsilon());
    if (lu.rank() < size) {
        add_error(result.diagnostics, "forcefield.eem.singular-system",
                  "the EEM augmented matrix is singular for the supplied geometry and "
                  "parameters");
        result.status = EEMChargeStatus::SingularSystem;
        return result;
    }
    result.reciprocal_condition = lu.rcond();

    const Eigen::VectorXd solution = lu.solve(rhs);
    if (!solution.allFinite()) {
        add_error(result.diagnostics, "forcefield.eem.non-finite-solution",
                  "the EEM linear solve produced a non-finite result");
        result.status = EEMChargeStatus::NumericalFailure;
        return result;
    }

    result.charges.assign(solution.data(), solution.data() + n);
    result.equalized_electronegativity = -solution(n);
    result.relative_residual = relative_residual(matrix, solution, rhs);
    double charge_sum = 0.0;
    for (const double charge : result.charges) {
        charge_sum += charge;
    }
    result.charge_error = std::abs(charge_sum - total);

    accept_solution(options, result);
    return result;
}

}  // namespace tarn::chem::forcefield

// EEM charge solver: the fast paths (Cholesky of the hardness block with
// the border eliminated, partial-pivoting LU) against the full-pivoting
// reference path.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "chem/forcefield/eem.hpp"
#include "chem/forcefield/eem_parameters.hpp"

namespace {

using tarn::chem::forcefield::calculate_eem_charges;
using tarn::chem::forcefield::EEMAtomParameter;
using tarn::chem::forcefield::EEMChargeOptions;
using tarn::chem::forcefield::EEMChargeResult;
using tarn::chem::forcefield::EEMChargeStatus;
using tarn::chem::forcefield::eem_charge_status_name;
using tarn::chem::forcefield::jcc2009_b3lyp_631gstar_mk_eem_parameter_set;
using tarn::chem::forcefield::detail::calculate_eem_charges_traced;
using tarn::chem::forcefield::detail::eem_solver_name;
using tarn::chem::forcefield::detail::EEMSolver;
using tarn::chem::forcefield::detail::EEMSolverSettings;
using tarn::chem::forcefield::detail::EEMTracedChargeResult;
using tarn::chem::mol::Atom;
using tarn::chem::mol::Molecule;

struct System {
    Molecule molecule;
    std::vector<EEMAtomParameter> parameters;
};

/// `count` atoms at random positions no closer than 0.9 A (about a bond),
/// at the density of an organic molecule, each with the A and B of a random
/// record of the 2009 set.
System random_system(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    // The box is a cube of volume count × 12 cubic angstroms, so its side grows as the cube root
    // of count: 60 atoms give cbrt(720) ≈ 8.96 and 500 atoms give cbrt(6000) ≈ 18.2.
    const double side = std::cbrt(static_cast<double>(count) * 12.0);
    std::uniform_real_distribution<double> coordinate(0.0, side);
    const auto& records = jcc2009_b3lyp_631gstar_mk_eem_parameter_set().parameters;
    std::uniform_int_distribution<std::size_t> record(0, records.size() - 1);
    System system;
    // Rejection sampling: a rejected candidate uses three coordinate draws and no record draw, so
    // a given seed always yields the same system.
    while (system.molecule.atoms.size() < count) {
        Atom atom;
        atom.element = "X";
        atom.x = coordinate(generator);
        atom.y = coordinate(generator);
        atom.z = coordinate(generator);
        bool clear = true;
        for (const auto& other : system.molecule.atoms) {
            const double dx = atom.x - other.x;
            const double dy = atom.y - other.y;
            const double dz = atom.z - other.z;
            // Squared distances are compared against 0.81, which is 0.9 squared, so no square root
            // is needed. A distance of exactly 0.9 is accepted.
            clear = clear && dx * dx + dy * dy + dz * dz >= 0.81;
        }
        if (!clear) {
            continue;
        }
        // The record is drawn only after the atom is accepted. The atom and its parameter are
        // appended together, so index i of parameters always belongs to atom i.
        const auto& chosen = records[record(generator)];
        system.molecule.atoms.push_back(atom);
        // The brace order is electronegativity then hardness. It matches the {A, B} pairs written
        // literally in the tests below.
        system.parameters.push_back({chosen.electronegativity, chosen.hardness});
    }
    return system;
}

EEMSolverSettings fast_path_at_every_size() {
    EEMSolverSettings settings;
    // An order minimum of zero removes the size cutoff, so even the two-atom cases are offered to
    // the fast paths.
    settings.partial_pivoting_minimum_order = 0;
    return settings;
}

EEMSolverSettings partial_pivoting_at_every_size() {
    EEMSolverSettings settings = fast_path_at_every_size();
    // With Cholesky off, partial-pivoting LU is the only fast path left, and the tests expect
    // PartialPivoting to be reported.
    settings.allow_cholesky = false;
    return settings;
}

EEMSolverSettings full_pivoting_only() {
    EEMSolverSettings settings;
    // With partial pivoting off, every call is expected to report FullPivoting, which makes these
    // settings the reference.
    settings.allow_partial_pivoting = false;
    return settings;
}

// Each diagnostic is flattened into one "code | message" string so whole lists, order included,
// can be compared with EXPECT_EQ and printed on failure.
std::vector<std::string> codes(const EEMChargeResult& result) {
    std::vector<std::string> lines;
    for (const auto& diagnostic : result.diagnostics) {
        lines.push_back(diagnostic.code + " | " + diagnostic.message);
    }
    return lines;
}

TEST(EEMFastPath, ChargesAgreeWithFullPivotingOnRandomMolecules) {
    struct Case {
        std::size_t atoms;
        double total;
        unsigned seed;
    };
    // Sizes run from 2 to 500 atoms, with totals of 0, ±1 and ±2, and each case has its own seed.
    const std::vector<Case> cases = {{2, 0.0, 1},    {3, 1.0, 2},    {12, -1.0, 3},
                                     {60, 2.0, 4},   {150, -2.0, 5}, {300, 1.0, 6},
                                     {500, 0.0, 7}};
    struct FastPath {
        EEMSolverSettings settings;
        EEMSolver solver;
    };
    const FastPath paths[] = {{fast_path_at_every_size(), EEMSolver::BorderedCholesky},
                              {partial_pivoting_at_every_size(), EEMSolver::PartialPivoting}};
    // The lambda builds the cross product of cases and both fast paths (7 × 2 = 14 runs) so a
    // single loop can bind each pair.
    for (const auto& [c, path] : [&] {
             std::vector<std::pair<Case, FastPath>> runs;
             for (const auto& c : cases) {
                 for (const auto& path : paths) {
                     runs.emplace_back(c, path);
                 }
             }
             return runs;
         }()) {
        SCOPED_TRACE(std::to_string(c.atoms) + " atoms, " + eem_solver_name(path.solver));
        const System system = random_system(c.atoms, c.seed);
        EEMChargeOptions options;
        options.total_charge = c.total;
        // Both runs share the same options and differ only in solver settings, so any difference
        // in the result comes from the factorization.
        const auto fast = calculate_eem_charges_traced(system.molecule, system.parameters,
                                                       options, path.settings);
        const auto full = calculate_eem_charges_traced(system.molecule, system.parameters,
                                                       options, full_pivoting_only());
        ASSERT_EQ(fast.solver, path.solver);
        ASSERT_EQ(full.solver, EEMSolver::FullPivoting);
        ASSERT_EQ(fast.result.status, EEMChargeStatus::Complete);
        ASSERT_EQ(full.result.status, EEMChargeStatus::Complete);
        EXPECT_TRUE(fast.result.diagnostics.empty());
        EXPECT_TRUE(full.result.diagnostics.empty());

        ASSERT_EQ(fast.result.charges.size(), c.atoms);
        ASSERT_EQ(full.result.charges.size(), c.atoms);
        for (std::size_t i = 0; i < c.atoms; ++i) {
            EXPECT_NEAR(fast.result.charges[i], full.result.charges[i], 1e-10) << "atom " << i;
        }
        EXPECT_NEAR(fast.result.equalized_electronegativity,
                    full.result.equalized_electronegativity, 1e-10);
        // The total is compared exactly rather than within a tolerance.
        EXPECT_EQ(fast.result.total_charge, c.total);
        EXPECT_LE(fast.result.charge_error, 1e-12);
        EXPECT_LE(fast.result.relative_residual, 1e-12);
        // The same estimator on two factorizations of one matrix.
        EXPECT_NEAR(fast.result.reciprocal_condition, full.result.reciprocal_condition,
                    1e-6 * full.result.reciprocal_condition);
    }
}

TEST(EEMFastPath, OnlyLargeSystemsTakeTheFastPathByDefault) {
    // Small fragments keep the full-pivoting path and with it every figure
    // they always had; the public call is the traced one with defaults.
    struct Case {
        std::size_t atoms;
        EEMSolver solver;
    };
    // The default cutoff sits between 126 atoms (full pivoting) and 127 atoms (Cholesky). Moving
    // it breaks these two middle cases.
    for (const auto& c : {Case{20, EEMSolver::FullPivoting}, Case{126, EEMSolver::FullPivoting},
                          Case{127, EEMSolver::BorderedCholesky},
                          Case{200, EEMSolver::BorderedCholesky}}) {
        SCOPED_TRACE(std::to_string(c.atoms) + " atoms");
        const System system = random_system(c.atoms, 11);
        EEMChargeOptions options;
        options.total_charge = -1.0;
        const auto traced = calculate_eem_charges_traced(system.molecule, system.parameters,
                                                         options, EEMSolverSettings{});
        EXPECT_EQ(traced.solver, c.solver);
        const EEMChargeResult plain =
            calculate_eem_charges(system.molecule, system.parameters, options);
        EXPECT_EQ(plain.status, traced.result.status);
        // The plain call must match the traced call with default settings bit for bit, so exact
        // equality is used instead of a tolerance.
        EXPECT_EQ(plain.charges, traced.result.charges);
        EXPECT_EQ(plain.reciprocal_condition, traced.result.reciprocal_condition);
        EXPECT_EQ(plain.relative_residual, traced.result.relative_residual);
    }
}

// Systems near or past a status boundary: the fast path must decline them,
// so the result is the full-pivoting one, diagnostics, figures and all.
Molecule make_molecule(const std::vector<std::vector<double>>& positions) {
    // Each position must hold at least three values. Every atom gets the placeholder element "X",
    // and parameters are supplied separately.
    Molecule molecule;
    for (const auto& p : positions) {
        Atom atom;
        atom.element = "X";
        atom.x = p[0];
        atom.y = p[1];
        atom.z = p[2];
        molecule.atoms.push_back(atom);
    }
    return molecule;
}

TEST(EEMFastPath, SystemsNearAStatusBoundaryTakeTheFullPivotingPath) {
    const Molecule pair = make_molecule({{0, 0, 0}, {1, 0, 0}});
    const Molecule triple = make_molecule({{0, 0, 0}, {1.1, 0, 0}, {0, 1.7, 0.3}});
    // Enough atoms that the residual is not exactly zero.
    const System busy = random_system(40, 9);
    struct Case {
        const char* name;
        Molecule molecule;
        std::vector<EEMAtomParameter> parameters;
        // Captureless lambdas convert to this plain function pointer. Each one adjusts the options
        // after the common zero total charge has been set.
        void (*change)(EEMChargeOptions&);
        EEMChargeStatus status;
    };
    const std::vector<Case> cases = {
        // [B c 1; c B 1; 1 1 0] with c = kappa / r is singular at c = B.
        {"singular", pair, {{2.5, 1.0}, {2.7, 1.0}},
         [](EEMChargeOptions& o) { o.interaction_scale = 1.0; }, EEMChargeStatus::SingularSystem},
        {"pivot below a given rank threshold", pair, {{2.5, 1.0}, {2.5, 1.0}},
         [](EEMChargeOptions& o) {
             // The scale sits just below the singular point, with the two atoms one unit apart.
             // The large rank threshold is still expected to reject the pivot.
             o.interaction_scale = 1.0 - 1e-6;
             o.rank_threshold = 1e-4;
         },
         EEMChargeStatus::SingularSystem},
        {"ill-conditioned", pair, {{2.5, 1.0}, {2.5, 1.0}},
         [](EEMChargeOptions& o) {
             // With B = 1 and r = 1, c = 1 + 1e-13 lies just past the singular point, close enough
             // for the condition estimate to fail while the system stays nonsingular.
             o.interaction_scale = 1.0 + 1e-13;
             o.total_charge = 1.0;
         },
         EEMChargeStatus::IllConditioned},
        {"condition threshold of one", pair, {{2.5, 0.7}, {2.9, 0.8}},
         [](EEMChargeOptions& o) { o.minimum_reciprocal_condition = 1.0; },
         EEMChargeStatus::IllConditioned},
        {"lost charge conservation", triple, {{0.1, 1.0}, {1e9, 1.3}, {-0.37e9, 0.7}},
         [](EEMChargeOptions& o) { o.total_charge = 0.3; }, EEMChargeStatus::NumericalFailure},
        {"residual tolerance out of reach", busy.molecule, busy.parameters,
         [](EEMChargeOptions& o) {
             // denorm_min is the smallest positive double, so any nonzero residual misses it. The
             // 40-atom system makes an exactly zero residual unlikely.
             o.residual_tolerance = std::numeric_limits<double>::denorm_min();
         },
         EEMChargeStatus::NumericalFailure},
        {"non-finite solution", pair, {{-1e300, 1e-300}, {1e300, 1e-300}},
         [](EEMChargeOptions& o) {
             // With no interaction, only the 1e-300 hardness and the border remain.
             // Electronegativities of ±1e300 over that hardness give magnitudes of order 1e600,
             // beyond the range of double.
             o.interaction_scale = 0.0;
             o.rank_threshold = 0.0;
         },
         EEMChargeStatus::NumericalFailure},
        {"overflowing interaction", make_molecule({{0, 0, 0}, {1e-8, 0, 0}}),
         {{2.5, 0.7}, {2.5, 0.7}}, [](EEMChargeOptions& o) { o.interaction_scale = 1e300; },
         EEMChargeStatus::SingularSystem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EEMChargeOptions options;
        options.total_charge = 0.0;
        c.change(options);
        // The fast path is allowed at every size here, yet each case must still report
        // FullPivoting, so the fast path has to decline them itself.
        const auto automatic = calculate_eem_charges_traced(c.molecule, c.parameters, options,
                                                            fast_path_at_every_size());
        const auto full =
            calculate_eem_charges_traced(c.molecule, c.parameters, options, full_pivoting_only());
        EXPECT_EQ(automatic.solver, EEMSolver::FullPivoting);
        // Statuses are compared through their names so a failure prints readable text rather than
        // an enum value.
        EXPECT_EQ(eem_charge_status_name(automatic.result.status), eem_charge_status_name(c.status));
        EXPECT_EQ(eem_charge_status_name(full.result.status), eem_charge_status_name(c.status));
        // Diagnostics must match in code, message and order, not just in count.
        EXPECT_EQ(codes(automatic.result), codes(full.result));
        EXPECT_FALSE(automatic.result.diagnostics.empty());
        EXPECT_EQ(automatic.result.charges, full.result.charges);
        EXPECT_EQ(automatic.result.reciprocal_condition, full.result.reciprocal_condition);
    }
}

TEST(EEMFastPath, ConditionThresholdCloseToTheEstimateGoesToTheFullPath) {
    // A 200-atom system whose condition estimate sits near the requested
    // minimum: the fast path keeps only results far above it.
    const System system = random_system(200, 21);
    EEMChargeOptions options;
    options.total_charge = 1.0;
    // The full-pivoting run supplies the condition estimate that the thresholds below are scaled
    // from.
    const auto reference = calculate_eem_charges_traced(system.molecule, system.parameters,
                                                        options, full_pivoting_only());
    ASSERT_EQ(reference.result.status, EEMChargeStatus::Complete);
    const double rcond = reference.result.reciprocal_condition;
    struct Case {
        double minimum;
        EEMSolver solver;
        EEMChargeStatus status;
    };
    // A minimum 2× or 20× below the estimate still goes to the full path, while 1000× below takes
    // Cholesky. The fast path's margin therefore lies between 20 and 1000.
    for (const auto& c : {Case{rcond * 10.0, EEMSolver::FullPivoting, EEMChargeStatus::IllConditioned},
                          Case{rcond * 0.5, EEMSolver::FullPivoting, EEMChargeStatus::Complete},
                          Case{rcond * 0.05, EEMSolver::FullPivoting, EEMChargeStatus::Complete},
                          Case{rcond * 1e-3, EEMSolver::BorderedCholesky, EEMChargeStatus::Complete}}) {
        SCOPED_TRACE(c.minimum);
        // The options object is changed in place and carries over to the later check, where both
        // thresholds are set again.
        options.minimum_reciprocal_condition = c.minimum;
        const auto traced = calculate_eem_charges_traced(system.molecule, system.parameters,
                                                         options, EEMSolverSettings{});
        EXPECT_EQ(traced.solver, c.solver);
        EXPECT_EQ(traced.result.status, c.status);
        if (c.solver == EEMSolver::FullPivoting) {
            // Only full-path results are compared exactly with the reference. That includes the
            // IllConditioned case, whose charges are still expected to equal the reference
            // charges.
            EXPECT_EQ(traced.result.charges, reference.result.charges);
        }
    }

    // A rank threshold that leaves too little room between the smallest
    // possible pivot and the largest sends the system to the full path,
    // which still finds every pivot above it.
    options.minimum_reciprocal_condition = 1e-12;
    // A rank threshold of 1e-3 is expected to push this system to the full path while the status
    // stays the reference's Complete.
    options.rank_threshold = 1e-3;
    const auto strict = calculate_eem_charges_traced(system.molecule, system.parameters, options,
                                                     EEMSolverSettings{});
    EXPECT_EQ(strict.solver, EEMSolver::FullPivoting);
    EXPECT_EQ(strict.result.status, reference.result.status);
}

TEST(EEMFastPath, IndefiniteHardnessBlockTakesThePartialPivotingPath) {
    // Close atoms with soft hardness: H = [1 2; 2 1] has a negative
    // eigenvalue, so no Cholesky factor exists, yet the bordered system is
    // well posed (determinant 2) and the LU solves it.
    const Molecule pair = make_molecule({{0, 0, 0}, {1, 0, 0}});
    // With B = 1, r = 1 and a scale of 2, the off-diagonal term is 2. The eigenvalues are then 3
    // and -1, and the bordered determinant works out to 2.
    const std::vector<EEMAtomParameter> parameters = {{2.5, 1.0}, {2.9, 1.0}};
    EEMChargeOptions options;
    options.interaction_scale = 2.0;
    options.total_charge = 1.0;
    const auto fast =
        calculate_eem_charges_traced(pair, parameters, options, fast_path_at_every_size());
    const auto full = calculate_eem_charges_traced(pair, parameters, options, full_pivoting_only());
    // Cholesky is allowed here, so PartialPivoting shows the solver fell back from Cholesky rather
    // than going straight to full pivoting.
    EXPECT_EQ(fast.solver, EEMSolver::PartialPivoting);
    ASSERT_EQ(fast.result.status, EEMChargeStatus::Complete);
    ASSERT_EQ(full.result.status, EEMChargeStatus::Complete);
    ASSERT_EQ(fast.result.charges.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(fast.result.charges[i], full.result.charges[i], 1e-12);
    }
}

TEST(EEMFastPath, SolverNames) {
    EXPECT_EQ(eem_solver_name(EEMSolver::None), "none");
    EXPECT_EQ(eem_solver_name(EEMSolver::FullPivoting), "full-pivoting");
    EXPECT_EQ(eem_solver_name(EEMSolver::PartialPivoting), "partial-pivoting");
    EXPECT_EQ(eem_solver_name(EEMSolver::BorderedCholesky), "bordered-cholesky");
    // A value outside the four named solvers is expected to map to "unknown" rather than fail.
    EXPECT_EQ(eem_solver_name(static_cast<EEMSolver>(7)), "unknown");
    // Bad input never reaches a solver.
    EEMChargeOptions options;
    // A negative minimum distance is rejected as InvalidInput before any solver runs, so the trace
    // reports None.
    options.minimum_distance = -1.0;
    const EEMTracedChargeResult traced = calculate_eem_charges_traced(
        make_molecule({{0, 0, 0}, {1, 0, 0}}), {{2.5, 0.7}, {2.5, 0.7}}, options,
        EEMSolverSettings{});
    EXPECT_EQ(traced.solver, EEMSolver::None);
    EXPECT_EQ(traced.result.status, EEMChargeStatus::InvalidInput);
}

}  // namespace

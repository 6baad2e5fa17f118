// Cost of EEM charges: the dense solve (expected cubic; the Cholesky path
// for these well-posed fragments, with the partial-pivoting and the
// full-pivoting paths for comparison), the atom typing that feeds
// it (expected linear in atoms plus bonds) and the driver's fragment charge
// step over many small charged fragments.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "apps/tarneda/charge.hpp"
#include "chem/forcefield/eem.hpp"
#include "chem/forcefield/eem_parameters.hpp"

namespace {

using tarn::chem::forcefield::assign_eem_parameters;
using tarn::chem::forcefield::detail::calculate_eem_charges_traced;
using tarn::chem::forcefield::detail::EEMSolver;
using tarn::chem::forcefield::detail::EEMSolverSettings;
using tarn::chem::forcefield::EEMChargeOptions;
using tarn::chem::forcefield::EEMChargeStatus;
using tarn::chem::forcefield::jcc2009_b3lyp_631gstar_mk_eem_parameter_set;
using tarn::chem::mol::Atom;
using tarn::chem::mol::Bond;
using tarn::chem::mol::Molecule;

/// `atom_count` / 5 methane molecules (C-H 1.09 A, tetrahedral) on a cubic
/// lattice with 4 A spacing, with their C-H bonds. A multiple of 5 atoms.
Molecule make_methane_lattice(std::size_t atom_count) {
    const std::size_t molecules = atom_count / 5;
    std::size_t side = 1;
    while (side * side * side < molecules) {
        ++side;
    }
    constexpr double spacing = 4.0;
    constexpr double d = 0.6293;  // 1.09 / sqrt(3)
    const double offsets[4][3] = {{d, d, d}, {-d, -d, d}, {-d, d, -d}, {d, -d, -d}};

    Molecule molecule;
    molecule.atoms.reserve(molecules * 5);
    molecule.bonds.reserve(molecules * 4);
    for (std::size_t m = 0; m < molecules; ++m) {
        const double cx = spacing * static_cast<double>(m % side);
        const double cy = spacing * static_cast<double>((m / side) % side);
        const double cz = spacing * static_cast<double>(m / (side * side));
        const std::size_t carbon = molecule.atoms.size();
        Atom c;
        c.element = "C";
        c.x = cx;
        c.y = cy;
        c.z = cz;
        molecule.atoms.push_back(c);
        for (const auto& offset : offsets) {
            Atom h;
            h.element = "H";
            h.x = cx + offset[0];
            h.y = cy + offset[1];
            h.z = cz + offset[2];
            Bond bond;
            bond.begin = carbon;
            bond.end = molecule.atoms.size();
            bond.order = 1;
            molecule.atoms.push_back(h);
            molecule.bonds.push_back(bond);
        }
    }
    return molecule;
}

/// One solve of a methane lattice with net charge +1 (a charged fragment);
/// `settings` picks the path, and a run that takes another path is an error.
void run_eem_solve(benchmark::State& state, const EEMSolverSettings& settings,
                   EEMSolver expected) {
    const Molecule molecule = make_methane_lattice(static_cast<std::size_t>(state.range(0)));
    const auto typed =
        assign_eem_parameters(molecule, jcc2009_b3lyp_631gstar_mk_eem_parameter_set());
    EEMChargeOptions options;
    options.total_charge = 1.0;
    for (auto _ : state) {
        auto traced = calculate_eem_charges_traced(molecule, typed.parameters, options, settings);
        if (traced.result.status != EEMChargeStatus::Complete || traced.solver != expected) {
            state.SkipWithError("EEM solve did not complete on the expected path");
            break;
        }
        benchmark::DoNotOptimize(traced.result.charges.data());
    }
    state.SetComplexityN(state.range(0));
    state.counters["atoms"] = static_cast<double>(molecule.atoms.size());
}

/// What calculate_eem_charges does.
void BM_EEMSolve(benchmark::State& state) {
    run_eem_solve(state, EEMSolverSettings{}, EEMSolver::BorderedCholesky);
}
BENCHMARK(BM_EEMSolve)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNCubed);

/// The partial-pivoting LU, the fast path when the hardness block is not
/// positive definite.
void BM_EEMSolvePartialPivoting(benchmark::State& state) {
    EEMSolverSettings settings;
    settings.allow_cholesky = false;
    run_eem_solve(state, settings, EEMSolver::PartialPivoting);
}
BENCHMARK(BM_EEMSolvePartialPivoting)->Arg(1000)->Arg(2000)->Arg(4000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNCubed);

/// The full-pivoting reference path alone (about 45 s at 4000 atoms, so
/// only the smaller sizes).
void BM_EEMSolveFullPivoting(benchmark::State& state) {
    EEMSolverSettings settings;
    settings.allow_partial_pivoting = false;
    run_eem_solve(state, settings, EEMSolver::FullPivoting);
}
BENCHMARK(BM_EEMSolveFullPivoting)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNCubed);

void BM_EEMTyping(benchmark::State& state) {
    const Molecule molecule = make_methane_lattice(static_cast<std::size_t>(state.range(0)));
    const auto& set = jcc2009_b3lyp_631gstar_mk_eem_parameter_set();
    for (auto _ : state) {
        auto result = assign_eem_parameters(molecule, set);
        if (!result.success()) {
            state.SkipWithError("EEM typing failed");
            break;
        }
        benchmark::DoNotOptimize(result.parameters.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EEMTyping)->Arg(100)->Arg(2000)->Arg(20000)->Arg(200000)
    ->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

/// Every methane its own fragment with net charge 0: one small EEM solve
/// and one sub-molecule per fragment, each sub-molecule built by a scan of
/// the whole molecule (so the step grows with fragments times atoms).
void BM_FragmentCharges(benchmark::State& state) {
    const Molecule molecule = make_methane_lattice(static_cast<std::size_t>(state.range(0)));
    tarn::chem::fragment::FragmentPartition partition;
    for (std::size_t first = 0; first < molecule.atoms.size(); first += 5) {
        tarn::chem::fragment::FragmentGroup group;
        group.id = static_cast<std::int32_t>(first / 5 + 1);
        group.atoms = {first, first + 1, first + 2, first + 3, first + 4};
        partition.groups.push_back(group);
        for (std::size_t k = 0; k < 5; ++k) {
            partition.fragment_index_by_atom.push_back(partition.groups.size() - 1);
        }
    }
    const std::vector<std::optional<std::int32_t>> targets(partition.groups.size(), 0);
    for (auto _ : state) {
        Molecule working = molecule;
        auto result = tarneda::assign_fragment_charges(working, partition, targets,
                                                       tarneda::TopologySource::InputBondTable);
        if (!result.success()) {
            state.SkipWithError("fragment charge assignment failed");
            break;
        }
        benchmark::DoNotOptimize(working.atoms.data());
    }
    state.SetComplexityN(state.range(0));
    state.counters["fragments"] = static_cast<double>(partition.groups.size());
}
BENCHMARK(BM_FragmentCharges)->Arg(500)->Arg(2000)->Arg(10000)
    ->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

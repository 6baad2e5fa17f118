// Throughput of the EDA-FF pair loop on synthetic systems: two large
// fragments (pairs per second, and per core at 1 and 2 threads) and many
// three-atom fragments.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <random>
#include <vector>

#include "post/eda_ff/calculate.hpp"

namespace {

using tarn::chem::forcefield::LJDistanceConvention;
using tarn::chem::fragment::FragmentPartition;
using namespace tarn::post::eda_ff;

struct SyntheticSystem {
    std::vector<EDAFFAtom> atoms;
    FragmentPartition partition;
    std::size_t cross_pairs = 0;
};

/// `atom_count` atoms at random positions in a box, at least 1 angstrom
/// apart: one per cell of a 2 angstrom cubic lattice, each moved by up to
/// 0.5 angstrom along every axis. The lattice is filled plane by plane along
/// x, and the first half of the atoms (the low-x slab) is fragment 0, the
/// rest fragment 1, as two molecules read from two files would be.
SyntheticSystem make_system(std::size_t atom_count, std::size_t atoms_per_fragment = 0) {
    std::mt19937_64 random(20240611u + atom_count);
    std::uniform_real_distribution<double> jitter(-0.5, 0.5);
    std::uniform_real_distribution<double> charge(-0.8, 0.8);
    std::size_t side = 1;
    while (side * side * side < atom_count) {
        ++side;
    }
    constexpr double spacing = 2.0;

    SyntheticSystem system;
    system.atoms.reserve(atom_count);
    const std::size_t fragment_count =
        atoms_per_fragment == 0 ? 2 : (atom_count + atoms_per_fragment - 1) / atoms_per_fragment;
    system.partition.groups.resize(fragment_count);
    for (std::size_t g = 0; g < fragment_count; ++g) {
        system.partition.groups[g].id = static_cast<int>(g + 1);
    }
    for (std::size_t k = 0; k < atom_count; ++k) {
        EDAFFAtom atom;
        atom.element = "C";
        atom.x = spacing * static_cast<double>(k / (side * side)) + jitter(random);
        atom.y = spacing * static_cast<double>((k / side) % side) + jitter(random);
        atom.z = spacing * static_cast<double>(k % side) + jitter(random);
        atom.charge = charge(random);
        atom.atom_type = "CT";
        atom.lj.type = "CT";
        atom.lj.distance = 1.9080;
        atom.lj.epsilon = 0.1094;
        atom.lj.convention = LJDistanceConvention::RminHalf;
        system.atoms.push_back(atom);
        const std::size_t fragment = atoms_per_fragment == 0 ? (k < atom_count / 2 ? 0 : 1)
                                                             : k / atoms_per_fragment;
        system.partition.groups[fragment].atoms.push_back(k);
        system.partition.fragment_index_by_atom.push_back(fragment);
    }
    std::size_t atoms_before = 0;
    for (const auto& group : system.partition.groups) {
        system.cross_pairs += group.atoms.size() * atoms_before;
        atoms_before += group.atoms.size();
    }
    return system;
}

/// Runs the calculation on `threads` threads (0: the default count). The
/// rates are cross pairs per second of the benchmark's time; the threaded
/// benchmarks measure the whole process's CPU time, so there the rate is per
/// busy core, and pairs_per_wall_second gives the elapsed-time rate (on a
/// machine shared with other work the two differ).
void run_calculate(benchmark::State& state, const SyntheticSystem& system, bool keep_atom_pairs,
                   std::size_t threads) {
    EDAFFOptions options;
    options.electrostatic_model = ElectrostaticModel::Coulomb;
    options.mixing_rule = LJMixingRule::Auto;
    options.keep_atom_pairs = keep_atom_pairs;
    double wall_seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        EDAFFResult result = threads == 0
                                 ? calculate(system.atoms, system.partition, options)
                                 : calculate(system.atoms, system.partition, options, threads);
        if (result.status != EDAFFStatus::Complete) {
            state.SkipWithError("calculation did not complete");
            break;
        }
        benchmark::DoNotOptimize(result.total);
        wall_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
    }
    const double pairs = static_cast<double>(system.cross_pairs) *
                         static_cast<double>(state.iterations());
    state.counters["cross_pairs"] = static_cast<double>(system.cross_pairs);
    state.counters["pairs_per_second"] = benchmark::Counter(pairs, benchmark::Counter::kIsRate);
    state.counters["pairs_per_wall_second"] = wall_seconds > 0.0 ? pairs / wall_seconds : 0.0;
}

void BM_EdaFfCalculate(benchmark::State& state) {
    run_calculate(state, make_system(static_cast<std::size_t>(state.range(0))), false, 0);
}
void BM_EdaFfCalculateKeepPairs(benchmark::State& state) {
    run_calculate(state, make_system(static_cast<std::size_t>(state.range(0))), true, 0);
}
/// Two fragments on a fixed number of threads.
void BM_EdaFfThreads(benchmark::State& state) {
    run_calculate(state, make_system(static_cast<std::size_t>(state.range(0))), false,
                  static_cast<std::size_t>(state.range(1)));
}
/// Three-atom fragments (a box of small molecules): short runs, and an
/// n x n matrix that grows with the square of the atom count.
void BM_EdaFfManyFragments(benchmark::State& state) {
    run_calculate(state, make_system(static_cast<std::size_t>(state.range(0)), 3), false,
                  static_cast<std::size_t>(state.range(1)));
}

}  // namespace

BENCHMARK(BM_EdaFfCalculate)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Keeping every pair costs memory per cross pair (64 bytes each), so the
// largest system is left out here.
BENCHMARK(BM_EdaFfCalculateKeepPairs)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_EdaFfThreads)
    ->ArgsProduct({{10000, 30000}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_EdaFfManyFragments)
    ->ArgsProduct({{3000, 12000}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

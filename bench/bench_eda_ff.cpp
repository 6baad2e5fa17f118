// Throughput of the EDA-FF pair loop on synthetic two-fragment systems.

#include <benchmark/benchmark.h>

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
SyntheticSystem make_system(std::size_t atom_count) {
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
    system.partition.groups.resize(2);
    system.partition.groups[0].id = 1;
    system.partition.groups[1].id = 2;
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
        const std::size_t fragment = k < atom_count / 2 ? 0 : 1;
        system.partition.groups[fragment].atoms.push_back(k);
        system.partition.fragment_index_by_atom.push_back(fragment);
    }
    system.cross_pairs = system.partition.groups[0].atoms.size() *
                         system.partition.groups[1].atoms.size();
    return system;
}

void run_calculate(benchmark::State& state, bool keep_atom_pairs) {
    const SyntheticSystem system = make_system(static_cast<std::size_t>(state.range(0)));
    EDAFFOptions options;
    options.electrostatic_model = ElectrostaticModel::Coulomb;
    options.mixing_rule = LJMixingRule::Auto;
    options.keep_atom_pairs = keep_atom_pairs;
    for (auto _ : state) {
        EDAFFResult result = calculate(system.atoms, system.partition, options);
        if (result.status != EDAFFStatus::Complete) {
            state.SkipWithError("calculation did not complete");
            break;
        }
        benchmark::DoNotOptimize(result.total);
    }
    state.counters["cross_pairs"] = static_cast<double>(system.cross_pairs);
    state.counters["pairs_per_second"] = benchmark::Counter(
        static_cast<double>(system.cross_pairs) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

void BM_EdaFfCalculate(benchmark::State& state) { run_calculate(state, false); }
void BM_EdaFfCalculateKeepPairs(benchmark::State& state) { run_calculate(state, true); }

}  // namespace

BENCHMARK(BM_EdaFfCalculate)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
// Keeping every pair costs memory per cross pair (64 bytes each), so the
// largest system is left out here.
BENCHMARK(BM_EdaFfCalculateKeepPairs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

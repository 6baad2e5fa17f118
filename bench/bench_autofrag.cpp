// Automatic fragmentation of large systems: a water box at liquid density
// (dense cell grid) and a dilute gas of small clusters (hashed cells), from
// 10,000 to 1,000,000 atoms, and a stack of coincident atoms. The time
// should grow linearly with the atom count.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "chem/fragment/autofrag.hpp"

namespace {

using tarn::chem::fragment::auto_fragment;
using tarn::chem::fragment::AutoFragmentOptions;
using tarn::chem::mol::Atom;

Atom make_atom(const char* element, double x, double y, double z) {
    Atom atom;
    atom.element = element;
    atom.x = x;
    atom.y = y;
    atom.z = z;
    return atom;
}

// Randomly oriented waters on a jittered cubic lattice of 3.1 angstrom
// (about 30 cubic angstrom per molecule, as in liquid water).
std::vector<Atom> water_box(std::size_t atom_count) {
    const std::size_t waters = atom_count / 3;
    const auto edge = static_cast<std::size_t>(std::ceil(std::cbrt(static_cast<double>(waters))));
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double angle = 104.52 * std::numbers::pi / 180.0;
    std::vector<Atom> atoms;
    atoms.reserve(3 * waters);
    for (std::size_t w = 0; w < waters; ++w) {
        const double ox = 3.1 * static_cast<double>(w % edge) + 0.3 * unit(rng);
        const double oy = 3.1 * static_cast<double>((w / edge) % edge) + 0.3 * unit(rng);
        const double oz = 3.1 * static_cast<double>(w / (edge * edge)) + 0.3 * unit(rng);
        const double phi = std::numbers::pi * unit(rng);
        const double tilt = 0.5 * std::numbers::pi * unit(rng);
        const double ax = std::cos(phi), ay = std::sin(phi);
        const double bx = std::cos(phi + angle) * std::cos(tilt);
        const double by = std::sin(phi + angle) * std::cos(tilt);
        const double bz = std::sin(tilt);
        atoms.push_back(make_atom("O", ox, oy, oz));
        atoms.push_back(make_atom("H", ox + 0.9572 * ax, oy + 0.9572 * ay, oz));
        atoms.push_back(make_atom("H", ox + 0.9572 * bx, oy + 0.9572 * by, oz + 0.9572 * bz));
    }
    return atoms;
}

// Methane-like clusters scattered through a box with about 1,000 cubic
// angstrom per atom: most cells of a dense grid would be empty.
std::vector<Atom> dilute_gas(std::size_t atom_count) {
    std::mt19937 rng(7);
    const double box = std::cbrt(1000.0 * static_cast<double>(atom_count));
    std::uniform_real_distribution<double> in_box(0.0, box);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Atom> atoms;
    atoms.reserve(atom_count);
    while (atoms.size() + 5 <= atom_count) {
        const double cx = in_box(rng), cy = in_box(rng), cz = in_box(rng);
        atoms.push_back(make_atom("C", cx, cy, cz));
        for (int k = 0; k < 4; ++k) {
            atoms.push_back(
                make_atom("H", cx + 0.63 * unit(rng), cy + 0.63 * unit(rng), cz + 0.63 * unit(rng)));
        }
    }
    return atoms;
}

void run(benchmark::State& state, const std::vector<Atom>& atoms,
         const AutoFragmentOptions& options = AutoFragmentOptions{}) {
    std::size_t fragments = 0;
    std::size_t bonds = 0;
    for (auto _ : state) {
        const auto result = auto_fragment(atoms, options);
        fragments = result.partition.groups.size();
        bonds = result.bonds.size();
        benchmark::DoNotOptimize(result.partition.fragment_index_by_atom.data());
    }
    state.SetComplexityN(static_cast<std::int64_t>(atoms.size()));
    state.counters["atoms"] = static_cast<double>(atoms.size());
    state.counters["fragments"] = static_cast<double>(fragments);
    state.counters["bonds"] = static_cast<double>(bonds);
    state.counters["ns_per_atom"] = benchmark::Counter(
        static_cast<double>(atoms.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AutoFragmentWaterBox(benchmark::State& state) {
    run(state, water_box(static_cast<std::size_t>(state.range(0))));
}

void BM_AutoFragmentDiluteGas(benchmark::State& state) {
    run(state, dilute_gas(static_cast<std::size_t>(state.range(0))));
}

// Every atom at one point, fragments only (as the driver asks): all atoms
// are mutually bonded, so a pair-by-pair scan would be quadratic.
void BM_AutoFragmentCoincidentStack(benchmark::State& state) {
    AutoFragmentOptions options;
    options.record_bonds = false;
    run(state, std::vector<Atom>(static_cast<std::size_t>(state.range(0)),
                                 make_atom("H", 0.0, 0.0, 0.0)),
        options);
}

}  // namespace

BENCHMARK(BM_AutoFragmentWaterBox)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Arg(100'000)
    ->Arg(300'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK(BM_AutoFragmentCoincidentStack)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK(BM_AutoFragmentDiluteGas)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

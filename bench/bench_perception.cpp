// Bond perception and atom perception from geometry: fullerene cages and
// water boxes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "chem/atom/perception.hpp"
#include "chem/bond/perception.hpp"
#include "tests/chem/atom/cage_geometry.hpp"

namespace {

using tarn::chem::bond::Atom3D;

/// C60 with 1.4 A edges, shifted along x.
std::vector<Atom3D> fullerene(double shift) {
    std::vector<Atom3D> atoms;
    for (const auto& p : tarn::test::truncatedIcosahedron(1.4)) {
        atoms.push_back({"C", p[0] + shift, p[1], p[2]});
    }
    return atoms;
}

/// Water molecules on a 3.1 A cubic grid.
std::vector<Atom3D> waterBox(std::size_t molecules) {
    std::vector<Atom3D> atoms;
    const auto side = static_cast<std::size_t>(std::ceil(std::cbrt(static_cast<double>(molecules))));
    for (std::size_t k = 0; k < molecules; ++k) {
        const double x = 3.1 * static_cast<double>(k % side);
        const double y = 3.1 * static_cast<double>((k / side) % side);
        const double z = 3.1 * static_cast<double>(k / (side * side));
        atoms.push_back({"O", x, y, z});
        atoms.push_back({"H", x + 0.757, y + 0.586, z});
        atoms.push_back({"H", x - 0.757, y + 0.586, z});
    }
    return atoms;
}

std::vector<tarn::chem::mol::Atom> asMoleculeAtoms(const std::vector<Atom3D>& points) {
    std::vector<tarn::chem::mol::Atom> atoms;
    for (const Atom3D& p : points) {
        tarn::chem::mol::Atom atom;
        atom.element = p.element;
        atom.x = p.x;
        atom.y = p.y;
        atom.z = p.z;
        atoms.push_back(atom);
    }
    return atoms;
}

/// Bond orders from geometry, timed.
void runBondPerception(benchmark::State& state, const std::vector<Atom3D>& atoms) {
    tarn::chem::bond::BondPerceptionOptions options;
    options.assign_bond_orders = true;
    for (auto _ : state) {
        auto result = tarn::chem::bond::perceiveBonds(atoms, options);
        benchmark::DoNotOptimize(result.bonds.data());
    }
    state.counters["atoms"] = static_cast<double>(atoms.size());
}

void BM_BondOrdersFullerenes(benchmark::State& state) {
    std::vector<Atom3D> atoms;
    for (std::int64_t k = 0; k < state.range(0); ++k) {
        const auto cage = fullerene(12.0 * static_cast<double>(k));
        atoms.insert(atoms.end(), cage.begin(), cage.end());
    }
    runBondPerception(state, atoms);
}
BENCHMARK(BM_BondOrdersFullerenes)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_AtomPerceptionFullerene(benchmark::State& state) {
    const auto atoms = asMoleculeAtoms(fullerene(0.0));
    for (auto _ : state) {
        auto result = tarn::chem::atom::perceiveAtomEnvironments(atoms, {});
        benchmark::DoNotOptimize(result.rings.data());
    }
}
BENCHMARK(BM_AtomPerceptionFullerene)->Unit(benchmark::kMillisecond);

void BM_BondMatricesWater(benchmark::State& state) {
    runBondPerception(state, waterBox(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_BondMatricesWater)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_AtomPerceptionWater(benchmark::State& state) {
    const auto atoms = asMoleculeAtoms(waterBox(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        auto result = tarn::chem::atom::perceiveAtomEnvironments(atoms, {});
        benchmark::DoNotOptimize(result.environments.data());
    }
    state.counters["atoms"] = static_cast<double>(atoms.size());
}
BENCHMARK(BM_AtomPerceptionWater)->Arg(1000)->Arg(6667)->Unit(benchmark::kMillisecond);

}  // namespace

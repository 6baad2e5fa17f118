// Bond perception and atom perception from geometry: fullerene cages and
// water boxes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "chem/atom/perception.hpp"
#include "chem/bond/perception.hpp"

namespace {

using tarn::chem::bond::Atom3D;

/// C60 as a truncated icosahedron with 1.4 A edges, shifted along x.
std::vector<Atom3D> fullerene(double shift) {
    const double p = (1.0 + std::sqrt(5.0)) / 2.0;
    const double base[3][3] = {{0, 1, 3 * p}, {1, 2 + p, 2 * p}, {p, 2, p * p * p}};
    std::vector<Atom3D> atoms;
    for (const auto& b : base) {
        for (int signs = 0; signs < 8; ++signs) {
            double v[3];
            for (int k = 0; k < 3; ++k) {
                v[k] = ((signs >> k) & 1) ? -b[k] : b[k];
            }
            for (int s = 0; s < 3; ++s) {
                const Atom3D atom{"C", v[s % 3] * 0.7 + shift, v[(s + 1) % 3] * 0.7,
                                  v[(s + 2) % 3] * 0.7};
                bool seen = false;
                for (const Atom3D& other : atoms) {
                    seen = seen || std::hypot(other.x - atom.x, other.y - atom.y,
                                              other.z - atom.z) < 1e-6;
                }
                if (!seen) {
                    atoms.push_back(atom);
                }
            }
        }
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

void BM_BondOrdersFullerenes(benchmark::State& state) {
    std::vector<Atom3D> atoms;
    for (std::int64_t k = 0; k < state.range(0); ++k) {
        const auto cage = fullerene(12.0 * static_cast<double>(k));
        atoms.insert(atoms.end(), cage.begin(), cage.end());
    }
    tarn::chem::bond::BondPerceptionOptions options;
    options.assign_bond_orders = true;
    for (auto _ : state) {
        auto result = tarn::chem::bond::perceiveBonds(atoms, options);
        benchmark::DoNotOptimize(result.bonds.data());
    }
    state.counters["atoms"] = static_cast<double>(atoms.size());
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
    const auto atoms = waterBox(static_cast<std::size_t>(state.range(0)));
    tarn::chem::bond::BondPerceptionOptions options;
    options.assign_bond_orders = true;
    for (auto _ : state) {
        auto result = tarn::chem::bond::perceiveBonds(atoms, options);
        benchmark::DoNotOptimize(result.bonds.data());
    }
    state.counters["atoms"] = static_cast<double>(atoms.size());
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

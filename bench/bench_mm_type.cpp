// MM typing cost on a protein-like polypeptide given as a bond table.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "chem/atom/mm_type.hpp"
#include "chem/mol/molecule.hpp"

namespace {

using tarn::chem::mol::Atom;
using tarn::chem::mol::Bond;
using tarn::chem::mol::Molecule;

class ChainBuilder {
public:
    std::size_t atom(const char* element) {
        Atom a;
        a.element = element;
        a.x = 1.5 * static_cast<double>(molecule.atoms.size());
        molecule.atoms.push_back(a);
        return molecule.atoms.size() - 1;
    }
    void bond(std::size_t a, std::size_t b, int order = 1) {
        Bond bond;
        bond.begin = a;
        bond.end = b;
        bond.order = order;
        molecule.bonds.push_back(bond);
    }
    void hydrogens(std::size_t on, int count) {
        for (int k = 0; k < count; ++k) {
            bond(on, atom("H"));
        }
    }
    Molecule molecule;
};

/// Alternating alanine and phenylalanine residues (10 and 20 atoms) joined by
/// peptide bonds, hydrogens explicit, the phenyl rings in Kekule form.
Molecule polypeptide(std::size_t target_atoms) {
    ChainBuilder b;
    std::size_t previous_carbonyl = static_cast<std::size_t>(-1);
    for (std::size_t residue = 0; b.molecule.atoms.size() < target_atoms; ++residue) {
        const std::size_t n = b.atom("N");
        b.hydrogens(n, 1);
        if (previous_carbonyl != static_cast<std::size_t>(-1)) {
            b.bond(previous_carbonyl, n);
        }
        const std::size_t ca = b.atom("C");
        b.bond(n, ca);
        b.hydrogens(ca, 1);
        const std::size_t c = b.atom("C");
        b.bond(ca, c);
        b.bond(c, b.atom("O"), 2);
        const std::size_t cb = b.atom("C");
        b.bond(ca, cb);
        if (residue % 2 == 0) {
            b.hydrogens(cb, 3);
        } else {
            b.hydrogens(cb, 2);
            std::size_t ring[6];
            for (auto& r : ring) {
                r = b.atom("C");
            }
            b.bond(cb, ring[0]);
            for (int k = 0; k < 6; ++k) {
                b.bond(ring[k], ring[(k + 1) % 6], k % 2 == 0 ? 2 : 1);
            }
            for (int k = 1; k < 6; ++k) {
                b.hydrogens(ring[k], 1);
            }
        }
        previous_carbonyl = c;
    }
    return b.molecule;
}

void typePolypeptide(benchmark::State& state, tarn::chem::atom::MMForceField force_field) {
    const Molecule molecule = polypeptide(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto result = tarn::chem::atom::assignMMTypes(molecule, force_field);
        benchmark::DoNotOptimize(result.types.data());
    }
    state.counters["atoms"] = static_cast<double>(molecule.atoms.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(molecule.atoms.size()));
}

void BM_GaffPolypeptide(benchmark::State& state) {
    typePolypeptide(state, tarn::chem::atom::MMForceField::GAFF);
}
void BM_AmberPolypeptide(benchmark::State& state) {
    typePolypeptide(state, tarn::chem::atom::MMForceField::AMBER);
}
void BM_UffPolypeptide(benchmark::State& state) {
    typePolypeptide(state, tarn::chem::atom::MMForceField::UFF);
}

BENCHMARK(BM_GaffPolypeptide)->Arg(2000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AmberPolypeptide)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UffPolypeptide)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

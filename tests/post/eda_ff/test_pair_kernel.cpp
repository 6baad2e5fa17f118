// The fast pair loop: the same bits on any number of threads, the LJ powers
// taken as s^3 agree with the power-function form, and failures deep inside
// a large system still name the first failing pair.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "post/eda_ff/calculate.hpp"

namespace {

using tarn::chem::forcefield::LJDistanceConvention;
using tarn::chem::fragment::FragmentPartition;
using namespace tarn::post::eda_ff;

struct System {
    std::string name;
    std::vector<EDAFFAtom> atoms;
    FragmentPartition partition;
};

FragmentPartition make_partition(const std::vector<std::size_t>& index_by_atom,
                                 std::size_t group_count) {
    FragmentPartition partition;
    partition.groups.resize(group_count);
    for (std::size_t g = 0; g < group_count; ++g) {
        partition.groups[g].id = static_cast<int>(g + 1);
    }
    for (std::size_t atom = 0; atom < index_by_atom.size(); ++atom) {
        partition.groups[index_by_atom[atom]].atoms.push_back(atom);
    }
    partition.fragment_index_by_atom = index_by_atom;
    return partition;
}

/// Atoms on a jittered 2 angstrom lattice (at least 1 angstrom apart) with
/// random charges and LJ parameters of one convention.
std::vector<EDAFFAtom> random_atoms(std::size_t count, LJDistanceConvention convention,
                                    unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> jitter(-0.5, 0.5);
    std::uniform_real_distribution<double> charge(-1.0, 1.0);
    std::uniform_real_distribution<double> distance(0.5, 4.0);
    std::uniform_real_distribution<double> epsilon(0.0, 0.5);
    std::size_t side = 1;
    while (side * side * side < count) {
        ++side;
    }
    std::vector<EDAFFAtom> atoms(count);
    for (std::size_t k = 0; k < count; ++k) {
        EDAFFAtom& atom = atoms[k];
        atom.element = "C";
        atom.x = 2.0 * static_cast<double>(k / (side * side)) + jitter(random);
        atom.y = 2.0 * static_cast<double>((k / side) % side) + jitter(random);
        atom.z = 2.0 * static_cast<double>(k % side) + jitter(random);
        atom.charge = charge(random);
        atom.atom_type = "X";
        atom.lj.type = "X";
        atom.lj.distance = distance(random);
        atom.lj.epsilon = epsilon(random);
        atom.lj.convention = convention;
    }
    return atoms;
}

/// Large enough for five or more blocks of rows, so five threads share the
/// work.
std::vector<System> threaded_systems() {
    std::vector<System> systems;
    {
        // Two blocks of atoms, as two input files give.
        const std::size_t m = 900;
        std::vector<std::size_t> fragments(m);
        for (std::size_t k = 0; k < m; ++k) {
            fragments[k] = k < m / 3 ? 0 : 1;
        }
        systems.push_back({"two fragments, Rmin/2",
                           random_atoms(m, LJDistanceConvention::RminHalf, 11),
                           make_partition(fragments, 2)});
    }
    {
        // Seven fragments in random order: runs of every length.
        const std::size_t m = 650;
        std::mt19937_64 random(5);
        std::uniform_int_distribution<std::size_t> pick(0, 6);
        std::vector<std::size_t> fragments(m);
        for (std::size_t k = 0; k < m; ++k) {
            fragments[k] = pick(random);
        }
        systems.push_back({"seven interleaved fragments, UFF x",
                           random_atoms(m, LJDistanceConvention::UffX, 12),
                           make_partition(fragments, 7)});
    }
    {
        // Three-atom molecules: many fragments, short runs.
        const std::size_t m = 600;
        std::vector<std::size_t> fragments(m);
        for (std::size_t k = 0; k < m; ++k) {
            fragments[k] = k / 3;
        }
        systems.push_back({"three-atom fragments",
                           random_atoms(m, LJDistanceConvention::RminHalf, 13),
                           make_partition(fragments, m / 3)});
    }
    return systems;
}

bool same_bits(const EnergyComponents& a, const EnergyComponents& b) {
    return a.electrostatic == b.electrostatic && a.repulsion == b.repulsion &&
           a.dispersion == b.dispersion;
}

void expect_same_result(const EDAFFResult& actual, const EDAFFResult& expected) {
    ASSERT_EQ(actual.status, expected.status);
    ASSERT_EQ(actual.fragment_pairs.size(), expected.fragment_pairs.size());
    for (std::size_t k = 0; k < expected.fragment_pairs.size(); ++k) {
        ASSERT_TRUE(same_bits(actual.fragment_pairs[k], expected.fragment_pairs[k]))
            << "matrix entry " << k;
    }
    ASSERT_EQ(actual.atom_contributions.size(), expected.atom_contributions.size());
    for (std::size_t k = 0; k < expected.atom_contributions.size(); ++k) {
        ASSERT_TRUE(same_bits(actual.atom_contributions[k], expected.atom_contributions[k]))
            << "atom " << k;
    }
    EXPECT_TRUE(same_bits(actual.total, expected.total));
    ASSERT_EQ(actual.atom_pairs.size(), expected.atom_pairs.size());
    for (std::size_t k = 0; k < expected.atom_pairs.size(); ++k) {
        const AtomPairContribution& a = actual.atom_pairs[k];
        const AtomPairContribution& e = expected.atom_pairs[k];
        ASSERT_TRUE(a.atom_i == e.atom_i && a.atom_j == e.atom_j &&
                    a.fragment_i == e.fragment_i && a.fragment_j == e.fragment_j &&
                    a.distance_angstrom == e.distance_angstrom && same_bits(a.energy, e.energy))
            << "pair " << k;
    }
}

TEST(EdaFfPairKernel, SameBitsOnOneTwoAndFiveThreads) {
    for (const System& system : threaded_systems()) {
        for (const ElectrostaticModel model :
             {ElectrostaticModel::Coulomb, ElectrostaticModel::InverseSquare}) {
            for (const bool keep : {false, true}) {
                SCOPED_TRACE(system.name + ", " + electrostatic_model_name(model) +
                             (keep ? ", pairs kept" : ""));
                EDAFFOptions options;
                options.electrostatic_model = model;
                options.keep_atom_pairs = keep;
                const EDAFFResult one = calculate(system.atoms, system.partition, options, 1);
                ASSERT_EQ(one.status, EDAFFStatus::Complete);
                for (const std::size_t threads : {2u, 5u}) {
                    SCOPED_TRACE(std::to_string(threads) + " threads");
                    expect_same_result(calculate(system.atoms, system.partition, options, threads),
                                       one);
                }
                expect_same_result(calculate(system.atoms, system.partition, options), one);
            }
        }
    }
}

/// The documented pair energy with (R/r)^6 from the power function.
EnergyComponents power_form(const EDAFFAtom& a, const EDAFFAtom& b, bool inverse_square) {
    const double r = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                               (a.z - b.z) * (a.z - b.z));
    const double d = r / 0.529177210903;
    const double qq = a.charge * b.charge;
    const double elec = inverse_square ? qq / (d * d) * 2625.5 : qq / d * 2625.5;
    const double rmin = a.lj.convention == LJDistanceConvention::UffX
                            ? std::sqrt(a.lj.distance * b.lj.distance)
                            : a.lj.distance + b.lj.distance;
    const double eps = std::sqrt(a.lj.epsilon * b.lj.epsilon) * 4.184;
    const double t = std::pow(rmin / r, 6.0);
    return {elec, eps * t * t, -2.0 * eps * t};
}

void expect_relative(double actual, double expected, double relative) {
    EXPECT_LE(std::fabs(actual - expected), relative * std::fabs(expected))
        << actual << " vs " << expected;
}

TEST(EdaFfPairKernel, PowersFromCubesAgreeWithThePowerFunction) {
    // Random pairs from close contact (strong repulsion) to far apart.
    for (const LJDistanceConvention convention :
         {LJDistanceConvention::RminHalf, LJDistanceConvention::UffX}) {
        for (const ElectrostaticModel model :
             {ElectrostaticModel::Coulomb, ElectrostaticModel::InverseSquare}) {
            std::vector<EDAFFAtom> atoms = random_atoms(700, convention, 21);
            std::vector<std::size_t> fragments(atoms.size());
            for (std::size_t k = 0; k < atoms.size(); ++k) {
                fragments[k] = k % 3;
            }
            EDAFFOptions options;
            options.electrostatic_model = model;
            options.keep_atom_pairs = true;
            const EDAFFResult result = calculate(atoms, make_partition(fragments, 3), options);
            ASSERT_EQ(result.status, EDAFFStatus::Complete);
            ASSERT_FALSE(result.atom_pairs.empty());
            const bool inverse_square = model == ElectrostaticModel::InverseSquare;
            double worst = 0.0;
            for (const AtomPairContribution& p : result.atom_pairs) {
                const EnergyComponents e =
                    power_form(atoms[p.atom_i], atoms[p.atom_j], inverse_square);
                expect_relative(p.energy.electrostatic, e.electrostatic, 1e-12);
                expect_relative(p.energy.repulsion, e.repulsion, 1e-12);
                expect_relative(p.energy.dispersion, e.dispersion, 1e-12);
                if (e.repulsion != 0.0) {
                    worst = std::max(worst, std::fabs(p.energy.repulsion / e.repulsion - 1.0));
                }
            }
            EXPECT_LE(worst, 1e-12);
        }
    }
}

struct LateFailure {
    std::string name;
    std::size_t first_i;  ///< 0-based atoms of the first failing pair
    std::size_t first_j;
    double charge;  ///< given to the failing pair's atoms
    bool same_place;
    std::string code;
    std::string message;
};

TEST(EdaFfPairKernel, FailureDeepInALargeSystemNamesTheFirstFailingPair) {
    // Two fragments of 600 atoms, several blocks of rows. A second failing
    // pair further on must not be the one reported, whichever block a
    // thread finishes first.
    const std::vector<LateFailure> cases = {
        {"zero separation", 550, 1150, 0.1, true, "eda_ff.zero-distance",
         "cross-fragment atoms 551 and 1151 have zero or invalid separation"},
        {"non-finite energy", 450, 750, 1e200, false, "eda_ff.nonfinite-energy",
         "atoms 451 and 751 produced a non-finite interaction energy"},
    };
    for (const LateFailure& c : cases) {
        for (const std::size_t threads : {1u, 2u, 5u}) {
            SCOPED_TRACE(c.name + ", " + std::to_string(threads) + " threads");
            const std::size_t m = 1200;
            std::vector<EDAFFAtom> atoms = random_atoms(m, LJDistanceConvention::RminHalf, 31);
            std::vector<std::size_t> fragments(m);
            for (std::size_t k = 0; k < m; ++k) {
                fragments[k] = k < m / 2 ? 0 : 1;
            }
            // A second, later failure: atom 575 on top of atom 1175.
            atoms[575].x = atoms[1175].x;
            atoms[575].y = atoms[1175].y;
            atoms[575].z = atoms[1175].z;
            if (c.same_place) {
                atoms[c.first_i].x = atoms[c.first_j].x;
                atoms[c.first_i].y = atoms[c.first_j].y;
                atoms[c.first_i].z = atoms[c.first_j].z;
            } else {
                atoms[c.first_i].charge = c.charge;
                atoms[c.first_j].charge = c.charge;
            }
            EDAFFOptions options;
            options.keep_atom_pairs = true;
            const EDAFFResult result =
                calculate(atoms, make_partition(fragments, 2), options, threads);
            EXPECT_EQ(result.status, EDAFFStatus::InvalidInput);
            ASSERT_EQ(result.diagnostics.size(), 1u);
            EXPECT_EQ(result.diagnostics[0].code, c.code);
            EXPECT_EQ(result.diagnostics[0].message, c.message);
            // Everything before the failing pair was accumulated, in order.
            const std::size_t before = c.first_i * (m / 2) + (c.first_j - m / 2);
            ASSERT_EQ(result.atom_pairs.size(), before);
            EXPECT_EQ(result.atom_pairs.back().atom_i, c.first_i);
            EXPECT_EQ(result.atom_pairs.back().atom_j, c.first_j - 1);
        }
    }
}

TEST(EdaFfPairKernel, ConventionFailureAfterManyGoodPairs) {
    // Every atom is Rmin/2 except the last, so the first pair that fails is
    // (1, m) and the run stops there whatever the thread count.
    const std::size_t m = 1600;
    std::vector<EDAFFAtom> atoms = random_atoms(m, LJDistanceConvention::RminHalf, 41);
    atoms.back().lj.convention = LJDistanceConvention::UffX;
    std::vector<std::size_t> fragments(m);
    for (std::size_t k = 0; k < m; ++k) {
        fragments[k] = k < m / 2 ? 0 : 1;
    }
    for (const std::size_t threads : {1u, 2u, 5u}) {
        const EDAFFResult result =
            calculate(atoms, make_partition(fragments, 2), EDAFFOptions{}, threads);
        EXPECT_EQ(result.status, EDAFFStatus::InvalidInput);
        ASSERT_EQ(result.diagnostics.size(), 1u);
        EXPECT_EQ(result.diagnostics[0].message,
                  "atoms 1 and 1600: cannot auto-mix UFF x and Rmin/2 distance conventions");
    }
}

TEST(EdaFfPairKernel, ManyOneAtomFragmentsFillTheWholeMatrix) {
    // One fragment per atom: every off-diagonal entry is one pair's energy.
    const std::size_t m = 300;
    const std::vector<EDAFFAtom> atoms = random_atoms(m, LJDistanceConvention::UffX, 51);
    std::vector<std::size_t> fragments(m);
    for (std::size_t k = 0; k < m; ++k) {
        fragments[k] = k;
    }
    for (const std::size_t threads : {1u, 2u}) {
        const EDAFFResult result =
            calculate(atoms, make_partition(fragments, m), EDAFFOptions{}, threads);
        ASSERT_EQ(result.status, EDAFFStatus::Complete);
        // The matrix is mirrored tile by tile (300 is no multiple of the
        // tile): every entry below the diagonal equals its partner above.
        for (std::size_t a = 0; a < m; ++a) {
            for (std::size_t b = 0; b < m; ++b) {
                ASSERT_TRUE(same_bits(result.fragment_pair(a, b), result.fragment_pair(b, a)))
                    << a << ", " << b;
            }
        }
        for (const std::size_t a : {0u, 7u, 150u, 299u}) {
            for (const std::size_t b : {1u, 7u, 298u}) {
                if (a == b) {
                    EXPECT_TRUE(same_bits(result.fragment_pair(a, b), EnergyComponents{}));
                    continue;
                }
                const EnergyComponents e = power_form(atoms[a], atoms[b], false);
                expect_relative(result.fragment_pair(a, b).electrostatic, e.electrostatic, 1e-12);
                expect_relative(result.fragment_pair(b, a).repulsion, e.repulsion, 1e-12);
                expect_relative(result.fragment_pair(a, b).dispersion, e.dispersion, 1e-12);
            }
        }
    }
}

}  // namespace

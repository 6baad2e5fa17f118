/*
 * Checks perceiveAtomEnvironments, which turns a Molecule, or its atoms and bonds, plus
 * AtomPerceptionOptions into an AtomPerceptionResult. That result holds a status, warnings,
 * cleaned bonds, enumerated rings and one AtomEnvironment per atom. Test molecules come from
 * makeMolecule bond triples (begin, end, order) with optional formal charges, or from bare
 * coordinates so that bonds must be perceived from geometry. Options are validated before anything
 * else. Flawed bonds, unknown elements and reached cycle limits lower the status to Partial with a
 * warning each, while bad options or coordinates give InvalidInput. One test reaches the internal
 * graph through detail::perceiveAtomEnvironmentsImpl to inspect per-edge orders and aromatic
 * flags.
 */
#include "chem/atom/perception.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cage_geometry.hpp"
#include "molecule_builder.hpp"

namespace {

using tarn::chem::atom::AtomEnvironment;
using tarn::chem::atom::AtomPerceptionOptions;
using tarn::chem::atom::AtomPerceptionResult;
using tarn::chem::atom::AtomPerceptionStatus;
using tarn::chem::atom::atomPerceptionStatusName;
using tarn::chem::atom::BondSource;
using tarn::chem::atom::Hybridization;
using tarn::chem::atom::hybridizationName;
using tarn::chem::atom::perceiveAtomEnvironments;
using tarn::chem::mol::Molecule;
using tarn::test::addHydrogens;
using tarn::test::makeBond;
using tarn::test::makeMolecule;

// Each triple is (begin, end, order), so bond 0 is the 0-1 double bond that
// KekuleBenzeneBecomesAromatic expects back unchanged as result.bonds[0].
Molecule benzeneKekule() {
    return makeMolecule({"C", "C", "C", "C", "C", "C"},
                        {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2}, {5, 0, 1}});
}

/// Five-membered ring X-C=C-C=C-X with the given hetero atom first.
Molecule fiveRing(const std::string& hetero) {
    // The hetero atom is atom 0, bonded singly to atoms 1 and 4, so tests read its environment at
    // index 0. The ring has C1=C2 and C3=C4.
    return makeMolecule({hetero, "C", "C", "C", "C"},
                        {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 0, 1}});
}

// Atom order of the SMILES c1ccc2ccccc2c1: atoms 3 and 8 are shared.
Molecule naphthaleneKekule() {
    // Eleven bonds over ten atoms: the 8-3 bond closes the second ring. Atoms 3 and 8 each carry
    // three ring bonds, and the system holds three simple cycles: two hexagons and the ten-atom
    // perimeter.
    return makeMolecule(std::vector<std::string>(10, "C"),
                        {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2}, {5, 6, 1},
                         {6, 7, 2}, {7, 8, 1}, {8, 3, 1}, {8, 9, 2}, {9, 0, 1}});
}

// Raw integers are cast to the enums so that values outside the named range, such as 7 and -1 for
// Hybridization or 4 for the status, are seen to fall back to "unknown".
TEST(AtomPerceptionNamesTest, StatusAndHybridizationNames) {
    const std::pair<int, const char*> statuses[] = {
        {0, "empty"}, {1, "complete"}, {2, "partial"}, {3, "invalid input"}, {4, "unknown"}};
    for (const auto& [value, name] : statuses) {
        EXPECT_EQ(atomPerceptionStatusName(static_cast<AtomPerceptionStatus>(value)), name);
    }
    const std::pair<int, const char*> hybridizations[] = {
        {0, "unknown"}, {1, "sp"},  {2, "sp2"}, {3, "sp3"}, {4, "square planar"},
        {5, "trigonal bipyramidal"}, {6, "octahedral"}, {7, "unknown"}, {-1, "unknown"}};
    for (const auto& [value, name] : hybridizations) {
        EXPECT_EQ(hybridizationName(static_cast<Hybridization>(value)), name);
    }
    // success() and complete() depend on status alone. Partial still counts as success but not as
    // complete, and Empty counts as both, so callers that test complete() accept an empty
    // molecule.
    const struct {
        AtomPerceptionStatus status;
        bool success;
        bool complete;
    } accessors[] = {
        {AtomPerceptionStatus::Empty, true, true},
        {AtomPerceptionStatus::Complete, true, true},
        {AtomPerceptionStatus::Partial, true, false},
        {AtomPerceptionStatus::InvalidInput, false, false},
    };
    for (const auto& c : accessors) {
        // A default-constructed result with only status set is enough, showing the accessors read
        // nothing else.
        AtomPerceptionResult result;
        result.status = c.status;
        EXPECT_EQ(result.success(), c.success);
        EXPECT_EQ(result.complete(), c.complete);
        EXPECT_EQ(result.statusString(), atomPerceptionStatusName(c.status));
    }
}

// These defaults are the baseline that other tests change one field at a time. The positional
// initialisers in InvalidOptions depend on the member order bond_source, bond_perception,
// perceive_aromaticity, maximum_cycle_size, maximum_cycle_count.
TEST(AtomPerceptionTest, DefaultOptions) {
    const AtomPerceptionOptions options;
    EXPECT_EQ(options.bond_source, BondSource::Auto);
    EXPECT_EQ(options.bond_perception.scale_factor, 1.0);
    EXPECT_FALSE(options.bond_perception.assign_bond_orders);
    EXPECT_TRUE(options.bond_perception.limit_bonds_per_atom);
    EXPECT_TRUE(options.perceive_aromaticity);
    EXPECT_EQ(options.maximum_cycle_size, 14u);
    EXPECT_EQ(options.maximum_cycle_count, 4096u);
}

TEST(AtomPerceptionTest, InvalidOptions) {
    // Each case breaks exactly one option and keeps the others at their defaults, so exactly one
    // warning is expected. A cycle size of 2 fails against the lower bound of 3, and a count of 0
    // fails because it must be positive.
    const struct {
        const char* label;
        AtomPerceptionOptions options;
        const char* warning;
    } cases[] = {
        {"bond source", {static_cast<BondSource>(3), {}, true, 14, 4096},
         "Unknown AtomPerceptionOptions::bond_source value"},
        {"cycle size", {BondSource::Auto, {}, true, 2, 4096},
         "AtomPerceptionOptions::maximum_cycle_size must be at least 3"},
        {"cycle count", {BondSource::Auto, {}, true, 14, 0},
         "AtomPerceptionOptions::maximum_cycle_count must be positive"},
    };
    for (const auto& c : cases) {
        // A valid molecule is used so the failure can only come from the options; on InvalidInput
        // neither environments nor bonds are filled.
        const AtomPerceptionResult result = perceiveAtomEnvironments(benzeneKekule(), c.options);
        EXPECT_EQ(result.status, AtomPerceptionStatus::InvalidInput) << c.label;
        EXPECT_EQ(result.warnings, std::vector<std::string>{c.warning}) << c.label;
        EXPECT_TRUE(result.environments.empty()) << c.label;
        EXPECT_TRUE(result.bonds.empty()) << c.label;
    }
    // The options are checked before the atoms: also with no atoms.
    AtomPerceptionOptions options;
    // With no atoms the result would otherwise be Empty, so getting InvalidInput shows the option
    // check runs first.
    options.maximum_cycle_count = 0;
    EXPECT_EQ(perceiveAtomEnvironments(Molecule{}, options).status,
              AtomPerceptionStatus::InvalidInput);
}

TEST(AtomPerceptionTest, NoAtoms) {
    // The one-argument overload uses default options. No atoms gives Empty, which complete()
    // reports as true, with nothing to warn about.
    const AtomPerceptionResult result = perceiveAtomEnvironments(Molecule{});
    EXPECT_EQ(result.status, AtomPerceptionStatus::Empty);
    EXPECT_TRUE(result.complete());
    EXPECT_TRUE(result.warnings.empty());
}

TEST(AtomPerceptionTest, KekuleBenzeneBecomesAromatic) {
    // Runs once with implicit hydrogens and once with one explicit H on each carbon. The ring
    // atoms keep indices 0 to 5 either way, so only the per-atom counts and the bond total change.
    for (bool explicit_hydrogens : {false, true}) {
        Molecule molecule = benzeneKekule();
        if (explicit_hydrogens) {
            for (std::size_t c = 0; c < 6; ++c) {
                addHydrogens(molecule, c, 1);
            }
        }
        const AtomPerceptionResult result = perceiveAtomEnvironments(molecule);
        EXPECT_EQ(result.status, AtomPerceptionStatus::Complete);
        EXPECT_FALSE(result.bonds_from_geometry);
        ASSERT_EQ(result.rings.size(), 1u);
        EXPECT_TRUE(result.rings[0].aromatic);
        EXPECT_EQ(result.rings[0].atoms, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
        for (std::size_t c = 0; c < 6; ++c) {
            const AtomEnvironment& env = result.environments[c];
            EXPECT_EQ(env.element, "C");
            EXPECT_EQ(env.atomic_number, 6);
            EXPECT_TRUE(env.aromatic);
            EXPECT_TRUE(env.conjugated);
            EXPECT_TRUE(env.in_ring);
            EXPECT_EQ(env.hybridization, Hybridization::SP2);
            EXPECT_EQ(env.smallest_ring_size, 6);
            // Aromatic bonds are counted on their own. double_bonds is 0 although every carbon had
            // one input double bond, and single_bonds counts only the explicit C-H bond.
            EXPECT_EQ(env.aromatic_bonds, 2);
            EXPECT_EQ(env.ring_bonds, 2);
            EXPECT_EQ(env.single_bonds, explicit_hydrogens ? 1 : 0);
            EXPECT_EQ(env.double_bonds, 0);
            // total_degree is 3 either way: two ring bonds plus one hydrogen, implicit or
            // explicit. bond_order_sum is 3.0 from the ring bonds, plus 1.0 for an explicit C-H,
            // giving 4.0.
            EXPECT_EQ(env.implicit_hydrogens, explicit_hydrogens ? 0 : 1);
            EXPECT_EQ(env.hydrogen_neighbors, explicit_hydrogens ? 1 : 0);
            EXPECT_EQ(env.total_degree, 3);
            EXPECT_DOUBLE_EQ(env.bond_order_sum, explicit_hydrogens ? 4.0 : 3.0);
        }
        // Bonds keep their input orders; aromaticity lives on the edges.
        ASSERT_EQ(result.bonds.size(), explicit_hydrogens ? 12u : 6u);
        // result.bonds holds begin < end and keeps the input order 2 even though the bond is
        // aromatic.
        EXPECT_EQ(result.bonds[0].begin, 0u);
        EXPECT_EQ(result.bonds[0].end, 1u);
        EXPECT_EQ(result.bonds[0].order, 2);
    }
}

// The numbers in each label are per-atom pi-electron contributions. The aromatic cases all sum to
// 6: pyridine N 1 + five C 1, and cyclopentadienide C- 2 + four C 1. Cyclobutadiene reaches only 4
// and fails, and cyclopentadiene fails because its CH2 contributes nothing.
TEST(AtomPerceptionTest, AromaticityOfSmallRings) {
    // Each case: molecule, whether its ring (the first recorded one) is
    // aromatic, and the pi-electron count that decides it.
    Molecule pyridine = makeMolecule({"N", "C", "C", "C", "C", "C"},
                                     {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2},
                                      {5, 0, 1}});
    // The explicit N-H must give the same aromatic result as the implicit one.
    Molecule pyrrole_nh = fiveRing("N");
    addHydrogens(pyrrole_nh, 0, 1);
    Molecule cyclobutadiene =
        makeMolecule({"C", "C", "C", "C"}, {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 0, 1}});
    // The third makeMolecule argument lists formal charges from atom 0 onwards, so {1} puts +1 on
    // atom 0, the carbon that contributes 0 electrons.
    Molecule tropylium = makeMolecule(
        std::vector<std::string>(7, "C"),
        {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}, {5, 6, 2}, {6, 0, 1}}, {1});
    Molecule cyclopentadienide =
        makeMolecule({"C", "C", "C", "C", "C"},
                     {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 0, 1}}, {-1});
    Molecule cyclopentadiene =
        makeMolecule({"C", "C", "C", "C", "C"},
                     {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 0, 1}});
    // The exocyclic C=O carbon (atom 1) contributes 0 and the ring nitrogen 2, so the ring still
    // reaches 6 and atom 0 is aromatic although its ring bonds are single.
    Molecule pyridone = makeMolecule({"N", "C", "C", "C", "C", "C", "O"},
                                     {{0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2},
                                      {5, 0, 1}, {1, 6, 2}});
    Molecule cyclohexane = makeMolecule(std::vector<std::string>(6, "C"),
                                        {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1},
                                         {5, 0, 1}});
    const struct {
        const char* label;
        Molecule molecule;
        bool aromatic;
    } cases[] = {
        {"pyridine (N 1, five C 1)", pyridine, true},
        {"pyrrole, implicit NH (N 2, four C 1)", fiveRing("N"), true},
        {"pyrrole, explicit NH", pyrrole_nh, true},
        {"furan (O 2)", fiveRing("O"), true},
        {"thiophene (S 2)", fiveRing("S"), true},
        {"selenophene (Se 2)", fiveRing("Se"), true},
        {"cyclobutadiene (4)", cyclobutadiene, false},
        {"tropylium (C+ 0, six C 1)", tropylium, true},
        {"cyclopentadienide (C- 2)", cyclopentadienide, true},
        {"cyclopentadiene (CH2 has no range)", cyclopentadiene, false},
        {"2-pyridone (C=O carbon 0)", pyridone, true},
        {"cyclohexane", cyclohexane, false},
    };
    for (const auto& c : cases) {
        // Only the first ring and atom 0 are checked; each molecule here has a single ring, and
        // atom 0 lies on it.
        const AtomPerceptionResult result = perceiveAtomEnvironments(c.molecule);
        ASSERT_FALSE(result.rings.empty()) << c.label;
        EXPECT_EQ(result.rings[0].aromatic, c.aromatic) << c.label;
        EXPECT_EQ(result.environments[0].aromatic, c.aromatic) << c.label;
        EXPECT_EQ(result.status, AtomPerceptionStatus::Complete) << c.label;
    }
}

TEST(AtomPerceptionTest, PyrroleNitrogenKeepsItsHydrogen) {
    // The implicit NH stays on the aromatic pyrrole nitrogen: two ring bonds plus one hydrogen
    // give total_degree 3. The furan oxygen's two ring bonds leave it no hydrogen.
    const AtomPerceptionResult result = perceiveAtomEnvironments(fiveRing("N"));
    const AtomEnvironment& n = result.environments[0];
    EXPECT_TRUE(n.aromatic);
    EXPECT_EQ(n.implicit_hydrogens, 1);
    EXPECT_EQ(n.total_degree, 3);
    EXPECT_EQ(n.hybridization, Hybridization::SP2);
    for (std::size_t c = 1; c < 5; ++c) {
        EXPECT_EQ(result.environments[c].implicit_hydrogens, 1) << c;
        EXPECT_EQ(result.environments[c].smallest_ring_size, 5) << c;
    }
    // The furan oxygen gets none.
    EXPECT_EQ(perceiveAtomEnvironments(fiveRing("O")).environments[0].implicit_hydrogens, 0);
}

TEST(AtomPerceptionTest, ThreeMemberedRingsAreNeverAromatic) {
    // Even when every bond is marked aromatic by the input.
    const Molecule ring = makeMolecule({"C", "C", "C"}, {{0, 1, 4}, {1, 2, 4}, {2, 0, 4}}, {1});
    const AtomPerceptionResult result = perceiveAtomEnvironments(ring);
    ASSERT_EQ(result.rings.size(), 1u);
    EXPECT_FALSE(result.rings[0].aromatic);
    EXPECT_EQ(result.environments[0].smallest_ring_size, 3);
}

TEST(AtomPerceptionTest, InputAromaticRings) {
    // A ring of bonds typed "ar" (order 1) or with order 4 is aromatic by
    // input, also when aromaticity perception is off; Kekule benzene then
    // stays non-aromatic.
    Molecule typed = makeMolecule(std::vector<std::string>(6, "C"),
                                  {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 4}, {4, 5, 4},
                                   {5, 0, 1}});
    // Bonds 0, 1, 2 and 5 keep order 1 but carry type text " Ar ", so the type is matched after
    // trimming and ignoring case. Bonds 3 and 4 are marked by order 4 instead.
    for (std::size_t b : {0u, 1u, 2u, 5u}) {
        typed.bonds[b].type = " Ar ";
    }
    AtomPerceptionOptions off;
    off.perceive_aromaticity = false;
    // The default options and aromaticity perception switched off must give the same aromatic
    // ring, because input markings count either way. Atom 0 still gets one implicit H and sp2.
    for (const AtomPerceptionOptions& options : {AtomPerceptionOptions{}, off}) {
        const AtomPerceptionResult result = perceiveAtomEnvironments(typed, options);
        ASSERT_EQ(result.rings.size(), 1u);
        EXPECT_TRUE(result.rings[0].aromatic);
        EXPECT_EQ(result.environments[0].implicit_hydrogens, 1);
        EXPECT_EQ(result.environments[0].hybridization, Hybridization::SP2);
    }
    // With perception off, alternating 2/1 orders are not turned aromatic, yet hybridization and
    // implicit hydrogens still come out as sp2 and 1.
    const AtomPerceptionResult kekule = perceiveAtomEnvironments(benzeneKekule(), off);
    EXPECT_FALSE(kekule.rings[0].aromatic);
    EXPECT_FALSE(kekule.environments[0].aromatic);
    EXPECT_EQ(kekule.environments[0].hybridization, Hybridization::SP2);
    EXPECT_EQ(kekule.environments[0].implicit_hydrogens, 1);
}

TEST(AtomPerceptionTest, NaphthaleneCyclesAndLimit) {
    // The default limits (size 14, count 4096) fit all three cycles, each with as many edges as
    // atoms. Every atom's smallest ring is 6, including fusion atoms 3 and 8.
    const AtomPerceptionResult all = perceiveAtomEnvironments(naphthaleneKekule());
    EXPECT_EQ(all.status, AtomPerceptionStatus::Complete);
    EXPECT_FALSE(all.cycle_limit_reached);
    ASSERT_EQ(all.rings.size(), 3u);  // two six-membered rings and the perimeter
    std::map<std::size_t, int> sizes;
    for (const auto& ring : all.rings) {
        sizes[ring.atoms.size()] += 1;
        EXPECT_TRUE(ring.aromatic);
        EXPECT_EQ(ring.edges.size(), ring.atoms.size());
    }
    EXPECT_EQ(sizes[6], 2);
    EXPECT_EQ(sizes[10], 1);
    for (const auto& env : all.environments) {
        EXPECT_EQ(env.smallest_ring_size, 6);
    }
    // Fusion atom 3 has three ring bonds and no implicit H, while edge atom 0 has two ring bonds
    // and one H.
    EXPECT_EQ(all.environments[3].ring_bonds, 3);
    EXPECT_EQ(all.environments[3].implicit_hydrogens, 0);
    EXPECT_EQ(all.environments[0].implicit_hydrogens, 1);

    AtomPerceptionOptions one;
    // A count limit of 1 keeps only one ring, sets cycle_limit_reached and Partial, and adds a
    // single warning.
    one.maximum_cycle_count = 1;
    const AtomPerceptionResult limited = perceiveAtomEnvironments(naphthaleneKekule(), one);
    EXPECT_EQ(limited.status, AtomPerceptionStatus::Partial);
    EXPECT_TRUE(limited.cycle_limit_reached);
    EXPECT_EQ(limited.rings.size(), 1u);
    EXPECT_EQ(limited.warnings,
              std::vector<std::string>{"Simple-cycle enumeration reached maximum_cycle_count"});

    AtomPerceptionOptions three;
    // The limit counts as reached only when more cycles exist than allowed: three cycles under a
    // limit of three is not a hit.
    three.maximum_cycle_count = 3;
    EXPECT_FALSE(perceiveAtomEnvironments(naphthaleneKekule(), three).cycle_limit_reached);

    AtomPerceptionOptions six_atoms;
    // A size limit of 6 just drops the ten-membered perimeter. Unlike the count limit it is not
    // reported, so the status stays Complete.
    six_atoms.maximum_cycle_size = 6;
    const AtomPerceptionResult small = perceiveAtomEnvironments(naphthaleneKekule(), six_atoms);
    EXPECT_EQ(small.rings.size(), 2u);
    EXPECT_EQ(small.status, AtomPerceptionStatus::Complete);
}

TEST(AtomPerceptionTest, RingEdgesAndSmallestRings) {
    // Biphenyl-like: two Kekule rings joined by a bridge (0-6); a
    // bicyclo[4.3.0] skeleton (indane-like) for the fused sizes.
    Molecule biphenyl = benzeneKekule();
    const Molecule second = benzeneKekule();
    for (const auto& atom : second.atoms) {
        biphenyl.atoms.push_back(atom);
    }
    // The second ring's indices are shifted by 6 so its atoms become 6 to 11; the single bridge
    // 0-6 then joins the rings.
    for (auto bond : second.bonds) {
        bond.begin += 6;
        bond.end += 6;
        biphenyl.bonds.push_back(bond);
    }
    biphenyl.bonds.push_back(makeBond(0, 6, 1));
    // The bridge lies on no cycle, so only two rings appear and atom 0 has 2 ring bonds out of
    // degree 3. It carries no implicit H and is still conjugated.
    const AtomPerceptionResult result = perceiveAtomEnvironments(biphenyl);
    EXPECT_EQ(result.rings.size(), 2u);
    EXPECT_EQ(result.environments[0].ring_bonds, 2);
    EXPECT_EQ(result.environments[0].degree, 3);
    EXPECT_EQ(result.environments[0].implicit_hydrogens, 0);
    EXPECT_TRUE(result.environments[0].conjugated);

    const Molecule indane = makeMolecule(
        std::vector<std::string>(9, "C"),
        {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}, {5, 0, 1},
         {5, 6, 1}, {6, 7, 1}, {7, 8, 1}, {8, 4, 1}});
    // Atoms 0-5 form the six-ring and atoms 4, 5, 6, 7, 8 the five-ring. Shared atoms 4 and 5
    // report 5, and the third cycle is the nine-atom perimeter 0-1-2-3-4-8-7-6-5.
    const AtomPerceptionResult fused = perceiveAtomEnvironments(indane);
    const int expected[] = {6, 6, 6, 6, 5, 5, 5, 5, 5};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(fused.environments[i].smallest_ring_size, expected[i]) << i;
    }
    EXPECT_EQ(fused.rings.size(), 3u);

    // Cages and dense graphs: the smallest ring through every atom.
    std::vector<tarn::test::BondSpec> complete;
    // Every pair among six atoms is bonded, 15 bonds, so every atom lies on a triangle.
    for (std::size_t i = 0; i < 6; ++i) {
        for (std::size_t j = i + 1; j < 6; ++j) {
            complete.push_back({i, j, 1});
        }
    }
    // In bicyclo[2.2.2]octane, bridgeheads 0 and 1 are joined by three two-atom bridges, so any
    // ring uses two bridges and has 6 atoms. In bicyclo[6.1.0]nonane, atoms 0, 1 and 2 form a
    // triangle, while atoms 3 to 8 lie only on 1-3-4-5-6-7-8-2, size 8.
    const struct {
        const char* label;
        std::size_t atoms;
        std::vector<tarn::test::BondSpec> bonds;
        std::vector<int> sizes;
    } cages[] = {
        {"complete graph of six atoms", 6, complete, {3, 3, 3, 3, 3, 3}},
        {"cubane skeleton", 8,
         {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 0, 1}, {4, 5, 1}, {5, 6, 1}, {6, 7, 1}, {7, 4, 1},
          {0, 4, 1}, {1, 5, 1}, {2, 6, 1}, {3, 7, 1}},
         {4, 4, 4, 4, 4, 4, 4, 4}},
        {"bicyclo[2.2.2]octane", 8,
         {{0, 2, 1}, {2, 3, 1}, {3, 1, 1}, {0, 4, 1}, {4, 5, 1}, {5, 1, 1}, {0, 6, 1}, {6, 7, 1},
          {7, 1, 1}},
         {6, 6, 6, 6, 6, 6, 6, 6}},
        {"bicyclo[6.1.0]nonane", 9,
         {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {1, 3, 1}, {3, 4, 1}, {4, 5, 1}, {5, 6, 1}, {6, 7, 1},
          {7, 8, 1}, {8, 2, 1}},
         {3, 3, 3, 8, 8, 8, 8, 8, 8}},
    };
    for (const auto& c : cages) {
        const AtomPerceptionResult cage =
            perceiveAtomEnvironments(makeMolecule(std::vector<std::string>(c.atoms, "C"), c.bonds));
        for (std::size_t i = 0; i < c.atoms; ++i) {
            EXPECT_EQ(cage.environments[i].smallest_ring_size, c.sizes[i]) << c.label << " " << i;
        }
    }

    // Spiro[4.5]decane: the shared atom lies on both rings.
    const Molecule spiro = makeMolecule(
        std::vector<std::string>(10, "C"),
        {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 0, 1},
         {0, 5, 1}, {5, 6, 1}, {6, 7, 1}, {7, 8, 1}, {8, 9, 1}, {9, 0, 1}});
    // Atom 0 sits on both rings, reports the smaller size 5, and has four ring bonds.
    const AtomPerceptionResult spiro_result = perceiveAtomEnvironments(spiro);
    const int spiro_sizes[] = {5, 5, 5, 5, 5, 6, 6, 6, 6, 6};
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(spiro_result.environments[i].smallest_ring_size, spiro_sizes[i]) << i;
    }
    EXPECT_EQ(spiro_result.environments[0].ring_bonds, 4);

    // A 5000-membered macrocycle with a methyl branch: every ring atom has
    // ring size 5000, the branch none; the cycle is too long to be listed.
    std::vector<tarn::test::BondSpec> macro_bonds;
    // The ring exceeds maximum_cycle_size 14, so rings is empty and the status stays Complete.
    // Every ring atom still reports 5000, so smallest_ring_size does not depend on the cycle
    // listing. Atom 5000 is the branch on ring atom 17.
    const std::size_t ring_atoms = 5000;
    for (std::size_t i = 0; i < ring_atoms; ++i) {
        // The modulo closes the ring: atom 4999 bonds back to atom 0.
        macro_bonds.push_back({i, (i + 1) % ring_atoms, 1});
    }
    macro_bonds.push_back({17, ring_atoms, 1});
    const AtomPerceptionResult macro = perceiveAtomEnvironments(
        makeMolecule(std::vector<std::string>(ring_atoms + 1, "C"), macro_bonds));
    EXPECT_EQ(macro.status, AtomPerceptionStatus::Complete);
    EXPECT_TRUE(macro.rings.empty());
    for (std::size_t i = 0; i < ring_atoms; ++i) {
        ASSERT_EQ(macro.environments[i].smallest_ring_size, 5000) << i;
    }
    EXPECT_EQ(macro.environments[ring_atoms].smallest_ring_size, 0);
    EXPECT_FALSE(macro.environments[ring_atoms].in_ring);

    // A chain has no ring edges at all.
    const AtomPerceptionResult chain =
        perceiveAtomEnvironments(makeMolecule({"C", "C", "C"}, {{0, 1, 1}, {1, 2, 1}}));
    EXPECT_TRUE(chain.rings.empty());
    EXPECT_EQ(chain.environments[1].ring_bonds, 0);
    EXPECT_FALSE(chain.environments[1].in_ring);
}

TEST(AtomPerceptionTest, BadInputBonds) {
    // Each case gives five carbons and one flawed bond list, and the warning quotes the input bond
    // index. Out-of-range and self bonds are dropped, orders 5 and 0 are kept as single, and the
    // reversed duplicate 3-2 merges into 2-3, so one edge remains each time.
    const struct {
        const char* label;
        std::vector<tarn::test::BondSpec> bonds;
        std::vector<std::string> warnings;
        std::size_t edges;
    } cases[] = {
        {"outside", {{0, 1, 1}, {0, 5, 1}},
         {"Bond 1 references an atom outside the molecule"}, 1},
        {"self", {{2, 2, 1}, {0, 1, 1}}, {"Bond 0 is a self bond"}, 1},
        {"order 5", {{0, 1, 5}}, {"Bond 0 has unsupported order 5; treating it as a single bond"}, 1},
        {"order 0", {{1, 0, 0}}, {"Bond 0 has unsupported order 0; treating it as a single bond"}, 1},
        {"duplicate", {{2, 3, 1}, {3, 2, 2}},
         {"Duplicate bond between atoms 2 and 3; keeping the strongest representation"}, 1},
    };
    for (const auto& c : cases) {
        const Molecule molecule = makeMolecule({"C", "C", "C", "C", "C"}, c.bonds);
        const AtomPerceptionResult result = perceiveAtomEnvironments(molecule);
        // Any flawed bond makes the status Partial, yet every atom keeps an environment.
        EXPECT_EQ(result.status, AtomPerceptionStatus::Partial) << c.label;
        EXPECT_EQ(result.warnings, c.warnings) << c.label;
        EXPECT_EQ(result.bonds.size(), c.edges) << c.label;
        EXPECT_EQ(result.environments.size(), 5u) << c.label;
        // Kept bonds are stored with begin < end and, in these cases, a plain order from 1 to 3.
        for (const auto& bond : result.bonds) {
            EXPECT_LT(bond.begin, bond.end) << c.label;
            EXPECT_GE(bond.order, 1) << c.label;
            EXPECT_LE(bond.order, 3) << c.label;
        }
    }
}

TEST(AtomPerceptionTest, DuplicateBondsKeepTheStrongest) {
    const struct {
        std::vector<tarn::test::BondSpec> bonds;
        int kept_order;
    } cases[] = {
        {{{2, 3, 1}, {2, 3, 2}}, 2},
        {{{2, 3, 2}, {2, 3, 1}}, 2},
        {{{2, 3, 3}, {3, 2, 4}}, 4},  // aromatic replaces anything
        {{{2, 3, 4}, {2, 3, 3}}, 4},  // and is never replaced by a plain order
        {{{2, 3, 1}, {2, 3, 2}, {3, 2, 3}}, 3},
    };
    // The higher plain order wins whichever comes first, order 4 beats any plain order in either
    // position, and direction is ignored. Each extra copy adds one warning, so three copies of 2-3
    // leave order 3 and two warnings.
    for (const auto& c : cases) {
        const Molecule molecule = makeMolecule({"C", "C", "C", "C"}, c.bonds);
        const AtomPerceptionResult result = perceiveAtomEnvironments(molecule);
        ASSERT_EQ(result.bonds.size(), 1u);
        EXPECT_EQ(result.bonds[0].order, c.kept_order);
        EXPECT_EQ(result.warnings.size(), c.bonds.size() - 1);
    }
}

TEST(AtomPerceptionTest, EdgesSortedAndUnconnectedBondsSkipped) {
    // The input bonds come unsorted and reversed. Bond 2 (2-0) is marked unconnected and is
    // skipped with no warning, leaving edges (0,1) then (2,3).
    Molecule molecule = makeMolecule({"C", "O", "C", "N"}, {{3, 2, 1}, {1, 0, 1}, {2, 0, 2}});
    molecule.bonds[2].connected = false;
    const AtomPerceptionResult result = perceiveAtomEnvironments(molecule);
    EXPECT_EQ(result.status, AtomPerceptionStatus::Complete);
    EXPECT_TRUE(result.warnings.empty());
    ASSERT_EQ(result.bonds.size(), 2u);
    EXPECT_EQ(std::make_pair(result.bonds[0].begin, result.bonds[0].end),
              std::make_pair(std::size_t{0}, std::size_t{1}));
    EXPECT_EQ(std::make_pair(result.bonds[1].begin, result.bonds[1].end),
              std::make_pair(std::size_t{2}, std::size_t{3}));
}

TEST(AtomPerceptionTest, UnknownElements) {
    // The element text is quoted as stored: untrimmed, case kept.
    Molecule molecule =
        makeMolecule({"C", "O", "Xx", "", "*", " \t", " xX "}, {{0, 1, 1}, {0, 2, 1}});
    // Atoms 2 to 6 are all unknown. Blank or whitespace-only text gives the message without a
    // colon, while the stored environment element is trimmed and case-normalised, so " xX "
    // becomes "Xx".
    const AtomPerceptionResult result = perceiveAtomEnvironments(molecule);
    EXPECT_EQ(result.status, AtomPerceptionStatus::Partial);
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{"Unknown element for atom 2: Xx",
                                        "Unknown element for atom 3",
                                        "Unknown element for atom 4: *",
                                        "Unknown element for atom 5",
                                        "Unknown element for atom 6:  xX "}));
    EXPECT_EQ(result.environments[6].element, "Xx");
    // An unknown atom gets atomic number 0, Unknown hybridization and no implicit hydrogens. It
    // still counts as a hetero and heavy neighbour of carbon 0, which with two bonds keeps 4 - 2 =
    // 2 implicit H.
    EXPECT_EQ(result.environments[2].hybridization, Hybridization::Unknown);
    EXPECT_EQ(result.environments[2].atomic_number, 0);
    EXPECT_EQ(result.environments[2].implicit_hydrogens, 0);
    EXPECT_EQ(result.environments[0].hetero_neighbors, 2);  // O and Xx
    EXPECT_EQ(result.environments[0].heavy_neighbors, 2);
    EXPECT_EQ(result.environments[0].implicit_hydrogens, 2);
}

TEST(AtomPerceptionTest, ElementTextIsNormalised) {
    // " cl " resolves to Cl with atomic number 17, and lowercase "c" is plain carbon. Its two
    // halogen neighbours count as hetero and leave 4 - 2 = 2 implicit H.
    const Molecule molecule = makeMolecule({" cl ", "c", "BR"}, {{0, 1, 1}, {1, 2, 1}});
    const AtomPerceptionResult result = perceiveAtomEnvironments(molecule);
    EXPECT_EQ(result.status, AtomPerceptionStatus::Complete);
    EXPECT_EQ(result.environments[0].element, "Cl");
    EXPECT_EQ(result.environments[0].atomic_number, 17);
    EXPECT_EQ(result.environments[1].element, "C");
    EXPECT_EQ(result.environments[1].hetero_neighbors, 2);
    EXPECT_EQ(result.environments[1].implicit_hydrogens, 2);
    EXPECT_EQ(result.environments[2].element, "Br");
}

// Each lone atom has no bonds, so implicit_hydrogens equals total_degree. Charge shifts the count
// by element: C goes from 4 to 3 for either sign, N from 3 to 4 as N+ and 2 as N-, O from 2 to 3
// and 1, and B from 3 to 4 as B-. A valence field of 2 on C gives 2.
TEST(AtomPerceptionTest, ImplicitHydrogens) {
    const struct {
        const char* element;
        int charge;
        int valence_field;
        int expected;
    } lone_atoms[] = {
        {"C", 0, 0, 4},  {"C", 1, 0, 3},  {"C", -1, 0, 3}, {"N", 0, 0, 3},  {"N", 1, 0, 4},
        {"N", -1, 0, 2}, {"O", 0, 0, 2},  {"O", 1, 0, 3},  {"O", -1, 0, 1}, {"B", 0, 0, 3},
        {"B", -1, 0, 4}, {"F", 0, 0, 1},  {"I", 0, 0, 1},  {"At", 0, 0, 1}, {"Si", 0, 0, 4},
        {"Pb", 0, 0, 4}, {"P", 0, 0, 3},  {"S", 0, 0, 2},  {"Te", 0, 0, 2}, {"Fe", 0, 0, 0},
        {"H", 0, 0, 0},  {"He", 0, 0, 0}, {"C", 0, 2, 2},  {"Fe", 0, 6, 4}, {"H", 0, 3, 0},
    };
    for (const auto& c : lone_atoms) {
        Molecule molecule = makeMolecule({c.element}, {}, {c.charge});
        molecule.atoms[0].valence = c.valence_field;
        // The atoms-and-bonds overload is given BondSource::InputBonds. Under Auto, a molecule
        // without connected bonds goes through geometry bond perception instead.
        const AtomPerceptionResult result =
            perceiveAtomEnvironments(molecule.atoms, molecule.bonds, {BondSource::InputBonds});
        EXPECT_EQ(result.environments[0].implicit_hydrogens, c.expected)
            << c.element << " " << c.charge << " " << c.valence_field;
        EXPECT_EQ(result.environments[0].total_degree, c.expected) << c.element;
    }
    // The labels name the valence picked for each bonded atom, in these cases the first one at or
    // above its bond-order sum. P with four single bonds sums 4, takes 5, and gets 1; sulfone S
    // sums 5, takes 6, and gets 1. Five-bonded carbon gets 0, not a negative count.
    const struct {
        const char* label;
        Molecule molecule;
        std::size_t atom;
        int expected;
    } bonded[] = {
        {"PCl4: degree 4 uses 5", makeMolecule({"P", "Cl", "Cl", "Cl", "Cl"},
                                              {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}}),
         0, 1},
        {"P=O with two C: sum 4 uses 5", makeMolecule({"P", "O", "C", "C"},
                                                      {{0, 1, 2}, {0, 2, 1}, {0, 3, 1}}),
         0, 1},
        {"S with three single bonds uses 4", makeMolecule({"S", "C", "C", "C"},
                                                          {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}),
         0, 1},
        {"sulfone S uses 6", makeMolecule({"S", "O", "O", "C"},
                                          {{0, 1, 2}, {0, 2, 2}, {0, 3, 1}}),
         0, 1},
        {"thiol S uses 2", makeMolecule({"S", "C"}, {{0, 1, 1}}), 0, 1},
        {"five-bonded C gets none", makeMolecule({"C", "F", "F", "F", "F", "F"},
                                                 {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1},
                                                  {0, 5, 1}}),
         0, 0},
        {"nitrile C", makeMolecule({"C", "N"}, {{0, 1, 3}}), 0, 1},
        {"nitrile N", makeMolecule({"C", "N"}, {{0, 1, 3}}), 1, 0},
        {"pyridine N", makeMolecule({"N", "C", "C", "C", "C", "C"},
                                    {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2},
                                     {5, 0, 1}}),
         0, 0},
        {"pyrrolide N-", makeMolecule({"N", "C", "C", "C", "C"},
                                      {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 0, 1}},
                                      {-1}),
         0, 0},
    };
    for (const auto& c : bonded) {
        const AtomPerceptionResult result = perceiveAtomEnvironments(c.molecule);
        EXPECT_EQ(result.environments[c.atom].implicit_hydrogens, c.expected) << c.label;
    }
}

// Results are compared through hybridizationName so failures print readable names. In these cases
// a triple bond or two doubles give sp, and N or O next to a double bond becomes sp2.
// Five-coordinate P is trigonal bipyramidal and six-coordinate S octahedral. Four-coordinate Ni is
// square planar, while Fe with the same neighbours is sp3.
TEST(AtomPerceptionTest, Hybridization) {
    using H = Hybridization;
    const struct {
        const char* label;
        Molecule molecule;
        std::size_t atom;
        Hybridization expected;
    } cases[] = {
        {"ethyne C", makeMolecule({"C", "C"}, {{0, 1, 3}}), 0, H::SP},
        {"CO2 C", makeMolecule({"O", "C", "O"}, {{0, 1, 2}, {1, 2, 2}}), 1, H::SP},
        {"CO2 O", makeMolecule({"O", "C", "O"}, {{0, 1, 2}, {1, 2, 2}}), 0, H::SP2},
        {"ethene C", makeMolecule({"C", "C"}, {{0, 1, 2}}), 0, H::SP2},
        {"ethane C", makeMolecule({"C", "C"}, {{0, 1, 1}}), 0, H::SP3},
        {"C with three neighbours and two doubles",
         makeMolecule({"C", "C", "C", "C"}, {{0, 1, 2}, {0, 2, 2}, {0, 3, 1}}), 0, H::SP2},
        {"formaldehyde O", makeMolecule({"C", "O"}, {{0, 1, 2}}), 1, H::SP2},
        {"methanol O", makeMolecule({"C", "O"}, {{0, 1, 1}}), 1, H::SP3},
        {"amide N", makeMolecule({"N", "C", "O"}, {{0, 1, 1}, {1, 2, 2}}), 0, H::SP2},
        {"enol ether O", makeMolecule({"C", "O", "C", "C"}, {{0, 1, 1}, {1, 2, 1}, {2, 3, 2}}),
         1, H::SP2},
        {"amine N", makeMolecule({"N", "C"}, {{0, 1, 1}}), 0, H::SP3},
        {"nitrile N", makeMolecule({"C", "N"}, {{0, 1, 3}}), 1, H::SP},
        {"azo N", makeMolecule({"N", "N"}, {{0, 1, 2}}), 0, H::SP2},
        {"lone P", makeMolecule({"P"}, {}), 0, H::SP3},
        {"phosphate P", makeMolecule({"P", "O", "O", "O", "O"},
                                     {{0, 1, 2}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}}),
         0, H::TrigonalBipyramidal},
        {"P=O, one neighbour", makeMolecule({"P", "O"}, {{0, 1, 2}}), 0, H::SP2},
        {"trimethylphosphine P", makeMolecule({"P", "C", "C", "C"},
                                              {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}),
         0, H::SP3},
        {"PF5", makeMolecule({"P", "F", "F", "F", "F", "F"},
                             {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {0, 5, 1}}),
         0, H::TrigonalBipyramidal},
        {"thioformaldehyde S", makeMolecule({"C", "S"}, {{0, 1, 2}}), 1, H::SP2},
        {"sulfoxide S", makeMolecule({"S", "O", "C", "C"}, {{0, 1, 2}, {0, 2, 1}, {0, 3, 1}}),
         0, H::SP3},
        {"SF6", makeMolecule({"S", "F", "F", "F", "F", "F", "F"},
                             {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {0, 5, 1}, {0, 6, 1}}),
         0, H::Octahedral},
        {"NiCl4", makeMolecule({"Ni", "Cl", "Cl", "Cl", "Cl"},
                               {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}}),
         0, H::SquarePlanar},
        {"FeCl4", makeMolecule({"Fe", "Cl", "Cl", "Cl", "Cl"},
                               {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}}),
         0, H::SP3},
        {"FeCl3", makeMolecule({"Fe", "Cl", "Cl", "Cl"}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}), 0,
         H::SP2},
        {"FeCl2", makeMolecule({"Fe", "Cl", "Cl"}, {{0, 1, 1}, {0, 2, 1}}), 0, H::SP},
        {"lone Fe", makeMolecule({"Fe"}, {}), 0, H::Unknown},
        {"HCl Cl", makeMolecule({"Cl", "H"}, {{0, 1, 1}}), 0, H::SP},
        {"HCl H", makeMolecule({"Cl", "H"}, {{0, 1, 1}}), 1, H::Unknown},
        {"BF3", makeMolecule({"B", "F", "F", "F"}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}), 0, H::SP2},
        {"BF4-", makeMolecule({"B", "F", "F", "F", "F"},
                              {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}}, {-1}),
         0, H::SP3},
        {"BeCl2", makeMolecule({"Be", "Cl", "Cl"}, {{0, 1, 1}, {0, 2, 1}}), 0, H::SP},
        {"lone Mg", makeMolecule({"Mg"}, {}), 0, H::SP},
    };
    for (const auto& c : cases) {
        const AtomPerceptionResult result = perceiveAtomEnvironments(c.molecule);
        EXPECT_EQ(hybridizationName(result.environments[c.atom].hybridization),
                  hybridizationName(c.expected))
            << c.label;
    }
}

// Each vector gives the expected flag per atom. In 1-butene only the C=C atoms are conjugated, an
// amide N joins through the adjacent C=O, and a Cl next to C=C stays unconjugated.
TEST(AtomPerceptionTest, Conjugation) {
    const struct {
        const char* label;
        Molecule molecule;
        std::vector<bool> conjugated;
    } cases[] = {
        {"butadiene", makeMolecule({"C", "C", "C", "C"}, {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}}),
         {true, true, true, true}},
        {"1-butene", makeMolecule({"C", "C", "C", "C"}, {{0, 1, 2}, {1, 2, 1}, {2, 3, 1}}),
         {true, true, false, false}},
        {"acrolein-like C=C-C=O",
         makeMolecule({"C", "C", "C", "O"}, {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}}),
         {true, true, true, true}},
        {"amide N-C=O", makeMolecule({"N", "C", "O"}, {{0, 1, 1}, {1, 2, 2}}),
         {true, true, true}},
        {"vinyl chloride: Cl is not a conjugating element",
         makeMolecule({"C", "C", "Cl"}, {{0, 1, 2}, {1, 2, 1}}), {true, true, false}},
        {"ethanol", makeMolecule({"C", "C", "O"}, {{0, 1, 1}, {1, 2, 1}}),
         {false, false, false}},
    };
    for (const auto& c : cases) {
        const AtomPerceptionResult result = perceiveAtomEnvironments(c.molecule);
        for (std::size_t i = 0; i < c.conjugated.size(); ++i) {
            EXPECT_EQ(result.environments[i].conjugated, c.conjugated[i]) << c.label << " " << i;
        }
    }
}

// Ethylene geometry, C=C 1.34 A.
Molecule ethyleneGeometry() {
    // Planar ethylene with explicit hydrogens and no bonds, so Auto must perceive bonds from the
    // coordinates.
    Molecule molecule = makeMolecule({"C", "C", "H", "H", "H", "H"}, {});
    const double coords[6][3] = {{0, 0, 0},          {1.34, 0, 0},      {-0.569, 0.929, 0},
                                 {-0.569, -0.929, 0}, {1.909, 0.929, 0}, {1.909, -0.929, 0}};
    for (std::size_t i = 0; i < 6; ++i) {
        molecule.atoms[i].x = coords[i][0];
        molecule.atoms[i].y = coords[i][1];
        molecule.atoms[i].z = coords[i][2];
    }
    return molecule;
}

// Auto falls back to geometry when no input bond is connected, and finds the C=C with order 2 plus
// four C-H bonds. A connected input bond makes Auto use it as given, at order 1. InputBonds with
// no bonds yields zero bonds and still Complete, and Geometry ignores input bonds.
TEST(AtomPerceptionTest, BondSourceSelection) {
    Molecule unconnected = ethyleneGeometry();
    unconnected.bonds.push_back(makeBond(0, 1, 1));
    unconnected.bonds.back().connected = false;

    Molecule with_bonds = ethyleneGeometry();
    with_bonds.bonds.push_back(makeBond(0, 1, 1));

    const struct {
        const char* label;
        Molecule molecule;
        BondSource source;
        bool from_geometry;
        std::size_t bonds;
        int first_order;
    } cases[] = {
        {"auto, no bonds", ethyleneGeometry(), BondSource::Auto, true, 5, 2},
        {"auto, only unconnected bonds", unconnected, BondSource::Auto, true, 5, 2},
        {"auto, a connected bond", with_bonds, BondSource::Auto, false, 1, 1},
        {"input bonds, none", ethyleneGeometry(), BondSource::InputBonds, false, 0, 0},
        {"geometry despite bonds", with_bonds, BondSource::Geometry, true, 5, 2},
    };
    for (const auto& c : cases) {
        AtomPerceptionOptions options;
        options.bond_source = c.source;
        const AtomPerceptionResult result = perceiveAtomEnvironments(c.molecule, options);
        EXPECT_EQ(result.status, AtomPerceptionStatus::Complete) << c.label;
        EXPECT_EQ(result.bonds_from_geometry, c.from_geometry) << c.label;
        ASSERT_EQ(result.bonds.size(), c.bonds) << c.label;
        if (c.bonds > 0) {
            EXPECT_EQ(result.bonds[0].order, c.first_order) << c.label;
        }
    }
}

TEST(AtomPerceptionTest, GeometryFailures) {
    Molecule bad = ethyleneGeometry();
    // NaN and infinite coordinates give InvalidInput with one warning per atom, in atom order.
    // bonds_from_geometry is still set, recording that Auto chose geometry.
    bad.atoms[1].y = std::numeric_limits<double>::quiet_NaN();
    bad.atoms[3].z = std::numeric_limits<double>::infinity();
    AtomPerceptionResult result = perceiveAtomEnvironments(bad);
    EXPECT_EQ(result.status, AtomPerceptionStatus::InvalidInput);
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{"Atom 1 has non-finite Cartesian coordinates",
                                        "Atom 3 has non-finite Cartesian coordinates"}));
    EXPECT_TRUE(result.bonds_from_geometry);

    AtomPerceptionOptions zero_scale;
    // A scale_factor of 0 is rejected by bond perception and gives InvalidInput, although the
    // AtomPerceptionOptions fields themselves are valid.
    zero_scale.bond_perception.scale_factor = 0.0;
    result = perceiveAtomEnvironments(ethyleneGeometry(), zero_scale);
    EXPECT_EQ(result.status, AtomPerceptionStatus::InvalidInput);
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{
                  "BondPerceptionOptions::scale_factor must be a finite positive value"});

    // Input bonds are not checked against the coordinates.
    bad.bonds.push_back(makeBond(0, 1, 2));
    EXPECT_EQ(perceiveAtomEnvironments(bad).status, AtomPerceptionStatus::Complete);
}

TEST(AtomPerceptionTest, GeometryWithUnknownElement) {
    Molecule molecule = ethyleneGeometry();
    molecule.atoms[5].element = "Q";
    // The unknown element yields three warnings: two from bond perception and one from the
    // environment step, worded "at atom" and "for atom" respectively.
    const AtomPerceptionResult result = perceiveAtomEnvironments(molecule);
    EXPECT_EQ(result.status, AtomPerceptionStatus::Partial);
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{"Unknown element at atom 5: 'Q'",
                                        "Bond perception completed with status: unknown element",
                                        "Unknown element for atom 5: Q"}));
    // Bond orders are not assigned: the C-C bond stays single.
    ASSERT_EQ(result.bonds.size(), 4u);
    EXPECT_EQ(result.bonds[0].order, 1);

    // An empty element text is only reported here; bond perception treats it
    // as an atom that never bonds and still assigns the C=C bond.
    Molecule blank = ethyleneGeometry();
    // The extra atom copies carbon 0, gets an empty element, and sits 0.5 along z. Bond perception
    // still finds five bonds and the double C=C; only the environment step warns.
    blank.atoms.push_back(blank.atoms[0]);
    blank.atoms.back().element = "";
    blank.atoms.back().z = 0.5;
    const AtomPerceptionResult blank_result = perceiveAtomEnvironments(blank);
    EXPECT_EQ(blank_result.status, AtomPerceptionStatus::Partial);
    EXPECT_EQ(blank_result.warnings, std::vector<std::string>{"Unknown element for atom 6"});
    ASSERT_EQ(blank_result.bonds.size(), 5u);
    EXPECT_EQ(blank_result.bonds[0].order, 2);
}

TEST(AtomPerceptionTest, GeometryUnresolvedValenceIsAWarning) {
    // A lone carbon with one hydrogen cannot reach its valence.
    Molecule molecule = makeMolecule({"C", "H"}, {});
    molecule.atoms[1].x = 1.09;
    // The unresolved valence lowers the status to Partial with one warning; it does not make the
    // input invalid.
    const AtomPerceptionResult result = perceiveAtomEnvironments(molecule);
    EXPECT_EQ(result.status, AtomPerceptionStatus::Partial);
    EXPECT_EQ(result.warnings, std::vector<std::string>{
                                   "Bond perception completed with status: valence unresolved"});
}

// ---------------------------------------------------------------------------
// Real molecules from geometry alone. Coordinates from RDKit (ETKDG + MMFF94);
// the reference bonds are RDKit's Kekule form with its aromatic flags.

struct ReferenceBond {
    // Order from the reference Kekule structure. It is compared only for bonds not flagged
    // aromatic, since an aromatic ring may take either Kekule form.
    int order;
    // Reference aromatic flag, compared with the aromatic flag of the perceived graph edge.
    bool aromatic;
};

// Expected results for one fixture; bonds and coordinates come from files named after it.
struct RealMolecule {
    const char* name;
    /// Bonds RDKit does not call aromatic but the pi-electron count does.
    std::vector<std::pair<std::size_t, std::size_t>> extra_aromatic;
    /// Atoms whose implicit hydrogen count is not 0 (all hydrogens are explicit).
    std::vector<std::pair<std::size_t, int>> implicit_hydrogens;
    // Number of entries in result.rings flagged aromatic, which includes fused perimeters as well
    // as the smallest rings.
    std::size_t aromatic_rings;
};

// Each case reads an .xyz geometry and a .bonds table of rows (i, j, order, aromatic flag). Rows
// must be oriented like the graph edges, begin before end, or the key lookups fail.
TEST(AtomPerceptionRealMoleculesTest, BondOrdersAndAromaticityFromGeometry) {
    const RealMolecule cases[] = {
        {"benzene", {}, {}, 1},
        {"pyridine", {}, {}, 1},
        {"naphthalene", {}, {}, 3},
        {"indole", {}, {}, 3},
        // The pyrimidinedione ring: N 2 + N 2 + two C=O carbons 0 + C=C 1 + 1
        // gives 6 pi electrons, so the ring counts as aromatic here.
        {"caffeine", {{4, 12}, {5, 6}, {6, 8}, {8, 10}, {10, 12}}, {}, 3},
        {"acetic_acid", {}, {}, 0},
        {"acetonitrile", {}, {}, 0},
        // Without formal charges the single-bonded nitro oxygen looks like a
        // hydroxyl oxygen.
        {"nitrobenzene", {}, {{2, 1}}, 1},
        {"glycylalanine", {}, {}, 0},
        // Open valences left by the nearest-neighbour passes are re-paired
        // along the ring system; no carbon may end with two double bonds.
        // Three hexagons, two ten-membered and one fourteen-membered cycle.
        {"phenanthrene", {}, {}, 6},
        // Four hexagons, three ten- and two fourteen-membered cycles (the
        // eighteen-membered perimeter is beyond the cycle size limit).
        {"chrysene", {}, {}, 9},
    };
    for (const auto& c : cases) {
        const std::string name = c.name;
        const Molecule molecule = tarn::test::readXyzFixture("perception/" + name + ".xyz");
        ASSERT_FALSE(molecule.atoms.empty()) << name;
        std::map<std::pair<std::size_t, std::size_t>, ReferenceBond> reference;
        std::vector<int> reference_valence(molecule.atoms.size(), 0);
        for (const auto& row : tarn::test::readIntTable("perception/" + name + ".bonds")) {
            const auto i = static_cast<std::size_t>(row.at(0));
            const auto j = static_cast<std::size_t>(row.at(1));
            reference[{i, j}] = {row.at(2), row.at(3) != 0};
            // Sums every reference order per atom, Kekule orders of aromatic bonds included, for
            // the total check after the edge loop.
            reference_valence[i] += row.at(2);
            reference_valence[j] += row.at(2);
        }
        // at() throws if a listed pair is missing from the reference table, so a stale
        // extra_aromatic entry fails loudly.
        for (const auto& bond : c.extra_aromatic) {
            reference.at(bond).aromatic = true;
        }

        // The detail entry point returns the internal graph with the result, exposing each edge's
        // aromatic flag and assigned order. Empty braces mean default options.
        const auto data = tarn::chem::atom::detail::perceiveAtomEnvironmentsImpl(
            molecule.atoms, molecule.bonds, {});
        const AtomPerceptionResult& result = data.result;
        EXPECT_EQ(result.status, AtomPerceptionStatus::Complete) << name;
        EXPECT_TRUE(result.bonds_from_geometry) << name;
        EXPECT_TRUE(result.warnings.empty()) << name;
        // Equal edge counts, together with every key being found below, mean no bond is missing or
        // extra.
        ASSERT_EQ(data.graph.edges.size(), reference.size()) << name;

        std::vector<int> valence(molecule.atoms.size(), 0);
        for (const auto& edge : data.graph.edges) {
            const auto key = std::make_pair(edge.bond.begin, edge.bond.end);
            const std::string label = name + " bond " + std::to_string(key.first) + "-" +
                                      std::to_string(key.second);
            ASSERT_TRUE(reference.count(key)) << label;
            const ReferenceBond& expected = reference.at(key);
            EXPECT_EQ(edge.aromatic, expected.aromatic) << label;
            if (!expected.aromatic) {
                EXPECT_EQ(edge.order, expected.order) << label;
            }
            valence[key.first] += edge.order;
            valence[key.second] += edge.order;
        }
        // Aromatic rings may take the other Kekule structure, but every
        // atom's bond-order sum must match.
        EXPECT_EQ(valence, reference_valence) << name;

        std::size_t aromatic_rings = 0;
        for (const auto& ring : result.rings) {
            aromatic_rings += ring.aromatic ? 1 : 0;
        }
        EXPECT_EQ(aromatic_rings, c.aromatic_rings) << name;

        // Only listed atoms may carry implicit hydrogens; all others expect 0 because the fixtures
        // hold every hydrogen explicitly.
        std::map<std::size_t, int> implicit(c.implicit_hydrogens.begin(),
                                            c.implicit_hydrogens.end());
        for (std::size_t i = 0; i < molecule.atoms.size(); ++i) {
            const int expected = implicit.count(i) ? implicit.at(i) : 0;
            EXPECT_EQ(result.environments[i].implicit_hydrogens, expected) << name << " atom " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Bounded cost on cages and large fused ring systems.

// C60 with 1.4 A edges, no bonds.
Molecule fullerene() {
    // Atoms only, with no bonds, so Auto perceives the cage bonds from the 1.4 A edge length.
    Molecule molecule;
    for (const auto& p : tarn::test::truncatedIcosahedron(1.4)) {
        tarn::chem::mol::Atom atom;
        atom.element = "C";
        atom.x = p[0];
        atom.y = p[1];
        atom.z = p[2];
        molecule.atoms.push_back(atom);
    }
    return molecule;
}

// With default limits the cage's cycles of up to 14 atoms stay within 4096 and include 12
// pentagons and 20 hexagons. Every atom has degree 3 and lies on a pentagon. A limit of 100 stops
// at exactly 100 rings and marks the result Partial.
TEST(AtomPerceptionBoundsTest, FullereneFromGeometry) {
    const Molecule cage = fullerene();
    ASSERT_EQ(cage.atoms.size(), 60u);
    const AtomPerceptionResult result = perceiveAtomEnvironments(cage);
    EXPECT_TRUE(result.bonds_from_geometry);
    EXPECT_EQ(result.bonds.size(), 90u);
    EXPECT_FALSE(result.cycle_limit_reached);
    EXPECT_LE(result.rings.size(), 4096u);
    std::size_t pentagons = 0;
    std::size_t hexagons = 0;
    for (const auto& ring : result.rings) {
        EXPECT_LE(ring.atoms.size(), 14u);
        pentagons += ring.atoms.size() == 5 ? 1 : 0;
        hexagons += ring.atoms.size() == 6 ? 1 : 0;
    }
    EXPECT_EQ(pentagons, 12u);
    EXPECT_EQ(hexagons, 20u);
    for (const auto& env : result.environments) {
        EXPECT_EQ(env.smallest_ring_size, 5);
        EXPECT_EQ(env.degree, 3);
    }

    AtomPerceptionOptions few;
    few.maximum_cycle_count = 100;
    const AtomPerceptionResult limited = perceiveAtomEnvironments(cage, few);
    EXPECT_TRUE(limited.cycle_limit_reached);
    EXPECT_EQ(limited.rings.size(), 100u);
    EXPECT_EQ(limited.status, AtomPerceptionStatus::Partial);
}

TEST(AtomPerceptionBoundsTest, LargeFusedRingSystemHitsTheCycleLimit) {
    // A 40 x 40 sheet of fused six-membered rings given as a bond table
    // (a polyacene-like honeycomb of all-single bonds).
    const std::size_t width = 41;
    const std::size_t height = 41;
    // Each of the 41 x 41 cells holds two atoms, 3362 in all. id maps cell (x, y) and slot k to (y
    // * 41 + x) * 2 + k; for example id(5, 5, 0) = 420.
    std::vector<std::string> elements(width * height * 2, "C");
    std::vector<tarn::test::BondSpec> bonds;
    auto id = [&](std::size_t x, std::size_t y, std::size_t k) { return (y * width + x) * 2 + k; };
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // Each cell bonds its own two atoms, then its slot 1 to the slot 0 of the right and of
            // the upper neighbour. Edge cells skip a missing neighbour.
            bonds.push_back({id(x, y, 0), id(x, y, 1), 1});
            if (x + 1 < width) {
                bonds.push_back({id(x, y, 1), id(x + 1, y, 0), 1});
            }
            if (y + 1 < height) {
                bonds.push_back({id(x, y, 1), id(x, y + 1, 0), 1});
            }
        }
    }
    const Molecule sheet = makeMolecule(elements, bonds);
    // The sheet holds more than 4096 cycles within size 14, so listing stops at exactly 4096 and
    // the result is Partial. An interior atom still reports smallest ring size 6.
    const AtomPerceptionResult result = perceiveAtomEnvironments(sheet);
    EXPECT_TRUE(result.cycle_limit_reached);
    EXPECT_EQ(result.rings.size(), 4096u);
    EXPECT_EQ(result.status, AtomPerceptionStatus::Partial);
    EXPECT_EQ(result.environments[id(5, 5, 0)].smallest_ring_size, 6);
}

}  // namespace

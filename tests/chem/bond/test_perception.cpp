/*
 * Tests for bond perception from 3D coordinates. Small molecules are built by hand (ethylene,
 * nitromethane, a C60 cage and two-atom pairs at set distances), passed to perceiveBonds, and the
 * returned status, warnings, connectivity and order matrices, bond list, remaining valences and
 * electron counts are checked. The helpers above the tests enable bond-order assignment, shift or
 * join atom lists and read single orders from a result. The tests cover distance cutoffs and the
 * scale factor, invalid and empty input, unknown elements, per-atom bond limits and their
 * tie-breaking, and non-finite coordinates. They also cover the charge, carbene and
 * conjugated-system outcomes of order assignment, and the matrix helpers
 * perceiveConnectivityMatrix and matrixToBondList.
 */
#include "chem/bond/perception.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/chem/atom/cage_geometry.hpp"

namespace {

using tarn::chem::bond::Atom3D;
using tarn::chem::bond::BondMatrix;
using tarn::chem::bond::BondPerceptionOptions;
using tarn::chem::bond::BondPerceptionResult;
using tarn::chem::bond::BondPerceptionStatus;
using tarn::chem::bond::bondPerceptionStatusName;
using tarn::chem::bond::matrixToBondList;
using tarn::chem::bond::perceiveBonds;
using tarn::chem::bond::perceiveConnectivityMatrix;

// Default options leave assign_bond_orders false (see DefaultOptions). Any test that inspects
// orders, electrons or the repair statuses goes through this helper.
BondPerceptionOptions withOrders() {
    BondPerceptionOptions options;
    options.assign_bond_orders = true;
    return options;
}

// at() throws std::out_of_range instead of reading past the end. A result with an empty or too
// small order_matrix therefore fails the test rather than reading out of bounds.
int orderOf(const BondPerceptionResult& result, std::size_t i, std::size_t j) {
    return result.order_matrix.at(i).at(j);
}

// Takes the vector by value, so the caller's list is untouched. Shifting copies 10 A apart along x
// keeps them far outside every cutoff tested here, so each copy stays a separate molecule.
std::vector<Atom3D> shifted(std::vector<Atom3D> atoms, double dx) {
    for (Atom3D& atom : atoms) {
        atom.x += dx;
    }
    return atoms;
}

// Atoms from `more` get indices starting at the old size of `to`, which is why later tests offset
// expected indices, for example 7 * k for the k-th nitromethane.
void append(std::vector<Atom3D>& to, const std::vector<Atom3D>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Planar ethylene, C=C 1.34 A, C-H 1.09 A, H-C-H 117 degrees.
std::vector<Atom3D> ethylene() {
    // The x axis halves the 117 degree H-C-H angle, giving 58.5 degrees on each side: hx = 1.09 *
    // cos 58.5 ≈ 0.57 A back along the axis and hy = 1.09 * sin 58.5 ≈ 0.93 A off it. The
    // right-hand carbon mirrors this with +hx.
    const double hx = 1.09 * std::cos(58.5 * M_PI / 180.0);
    const double hy = 1.09 * std::sin(58.5 * M_PI / 180.0);
    return {{"C", 0.0, 0.0, 0.0},        {"C", 1.34, 0.0, 0.0},
            {"H", -hx, hy, 0.0},         {"H", -hx, -hy, 0.0},
            {"H", 1.34 + hx, hy, 0.0},   {"H", 1.34 + hx, -hy, 0.0}};
}

// CH3-NO2 with N-O 1.22 A, O-N-O 125 degrees, C-N 1.49 A.
std::vector<Atom3D> nitromethane() {
    // Each oxygen sits 62.5 degrees off the +x axis, so O-N-O is 125 degrees: ox ≈ 0.56 A, oy ≈
    // 1.08 A. The methyl hydrogens are each about 1.09 A from the carbon, for example sqrt(0.36² +
    // 1.03²) ≈ 1.09.
    const double ox = 1.22 * std::cos(62.5 * M_PI / 180.0);
    const double oy = 1.22 * std::sin(62.5 * M_PI / 180.0);
    return {{"C", -1.49, 0.0, 0.0},       {"N", 0.0, 0.0, 0.0},
            {"O", ox, oy, 0.0},           {"O", ox, -oy, 0.0},
            {"H", -1.85, 1.03, 0.0},      {"H", -1.85, -0.51, 0.89},
            {"H", -1.85, -0.51, -0.89}};
}

// Status values 0 to 7 map to names in this order, and any value outside that range, here 8 and
// -1, is named "unknown". Only 0 to 4 count as success. The free function and
// result.statusString() must agree for every value.
TEST(BondPerceptionStatusTest, NamesAndSuccess) {
    const struct {
        int value;
        const char* name;
        bool success;
    } cases[] = {
        {0, "empty", true},           {1, "ok", true},
        {2, "with electron", true},   {3, "carbene", true},
        {4, "conjugated system", true}, {5, "unknown element", false},
        {6, "valence unresolved", false}, {7, "invalid input", false},
        {8, "unknown", false},        {-1, "unknown", false},
    };
    for (const auto& c : cases) {
        BondPerceptionResult result;
        result.status = static_cast<BondPerceptionStatus>(c.value);
        EXPECT_EQ(bondPerceptionStatusName(result.status), c.name) << c.value;
        EXPECT_EQ(result.statusString(), c.name) << c.value;
        EXPECT_EQ(result.success(), c.success) << c.value;
    }
}

// Tests that pass no options rely on these defaults: unit scale, no bond orders, and the per-atom
// bond limit switched on.
TEST(BondPerceptionTest, DefaultOptions) {
    const BondPerceptionOptions options;
    EXPECT_EQ(options.scale_factor, 1.0);
    EXPECT_FALSE(options.assign_bond_orders);
    EXPECT_TRUE(options.limit_bonds_per_atom);
}

TEST(BondPerceptionTest, PairCutoffs) {
    // Expected bonding follows the pair tables by hand: pairs with rules use
    // their largest cutoff only, other pairs (r1 + r2) * 1.2.
    const struct {
        const char* a;
        const char* b;
        double distance;
        double scale;
        bool bonded;
    } cases[] = {
        {"H", "H", 0.74, 1.0, true},   {"H", "H", 0.90, 1.0, false},
        {"C", "C", 1.60, 1.0, true},   {"C", "C", 1.70, 1.0, false},   // no radius fallback
        {"C", "S", 2.04, 1.0, true},   {"C", "S", 2.05, 1.0, false},   // (0.7 + 1.0) * 1.2
        {"C", "H", 1.20, 1.0, true},   {"C", "H", 1.21, 1.0, false},
        {"O", "O", 1.58, 1.0, true},   {"O", "O", 1.59, 1.0, false},
        {"Cu", "Cu", 2.80, 1.0, true}, {"Cu", "Cu", 2.81, 1.0, false},
        // Si-P shares the key of C-Cu and so uses its 2.3 A cutoff, not the
        // radius rule's (1.1 + 1.0) * 1.2 = 2.52 A.
        {"Si", "P", 2.29, 1.0, true},  {"Si", "P", 2.40, 1.0, false},
        {"C", "C", 3.00, 2.0, true},   {"C", "C", 3.30, 2.0, false},   // 1.64 * 2
        {"Fe", "Fe", 3.35, 1.0, true}, {"Fe", "Fe", 3.37, 1.0, false}, // 2.8 * 1.2
        {"U", "U", 3.59, 1.0, true},   {"U", "U", 3.61, 1.0, false},   // Z > 85: 1.5 A
        {"cl", "CL", 2.40, 1.0, true},                                 // case folded
    };
    // Cases come in pairs just inside and just outside each cutoff, so a changed table value or
    // comparison shows up as one failing label. Each case is a two-atom system with only the scale
    // changed from the defaults.
    for (const auto& c : cases) {
        BondPerceptionOptions options;
        options.scale_factor = c.scale;
        // The second atom lies on the x axis, so the pair's separation is exactly the case
        // distance.
        const std::vector<Atom3D> atoms = {{c.a, 0, 0, 0}, {c.b, c.distance, 0, 0}};
        const BondPerceptionResult result = perceiveBonds(atoms, options);
        const std::string label = std::string(c.a) + "-" + c.b + " " + std::to_string(c.distance);
        EXPECT_EQ(result.status, BondPerceptionStatus::Ok) << label;
        // Both triangles of the connectivity matrix and the bond list are checked, so a bond
        // recorded in only one place is caught.
        EXPECT_EQ(result.connectivity[0][1], c.bonded ? 1 : 0) << label;
        EXPECT_EQ(result.connectivity[1][0], c.bonded ? 1 : 0) << label;
        EXPECT_EQ(result.bonds.size(), c.bonded ? 1u : 0u) << label;
    }
}

TEST(BondPerceptionTest, BadScaleFactor) {
    // Zero, negative, NaN and infinite scales are all rejected the same way. Perception stops with
    // InvalidInput and a single fixed warning, and it leaves connectivity, electrons and remaining
    // valences empty.
    const double bad[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (double scale : bad) {
        BondPerceptionOptions options = withOrders();
        options.scale_factor = scale;
        const BondPerceptionResult result = perceiveBonds(ethylene(), options);
        EXPECT_EQ(result.status, BondPerceptionStatus::InvalidInput) << scale;
        // ASSERT, not EXPECT, so warnings[0] is never read from an empty vector.
        ASSERT_EQ(result.warnings.size(), 1u);
        EXPECT_EQ(result.warnings[0],
                  "BondPerceptionOptions::scale_factor must be a finite positive value");
        EXPECT_TRUE(result.connectivity.empty());
        EXPECT_TRUE(result.electrons.empty());
        EXPECT_TRUE(result.remaining_valences.empty());
        EXPECT_FALSE(result.success());
    }
}

TEST(BondPerceptionTest, NoAtoms) {
    // Empty input is not an error. The Empty status counts as success and every output stays
    // empty, with no warning.
    const BondPerceptionResult result = perceiveBonds({}, withOrders());
    EXPECT_EQ(result.status, BondPerceptionStatus::Empty);
    EXPECT_TRUE(result.success());
    EXPECT_TRUE(result.connectivity.empty());
    EXPECT_TRUE(result.electrons.empty());
    EXPECT_TRUE(result.warnings.empty());
}

TEST(BondPerceptionTest, UnknownElementKeepsSingleBonds) {
    // The unknown atom is 20 A away, so it bonds to nothing, and the ethylene atoms follow at
    // indices 1 to 6.
    std::vector<Atom3D> atoms = {{"Q", 20.0, 0.0, 0.0}};
    append(atoms, ethylene());
    const BondPerceptionResult result = perceiveBonds(atoms, withOrders());
    EXPECT_EQ(result.status, BondPerceptionStatus::UnknownElement);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0], "Unknown element at atom 0: 'Q'");
    // One unknown element stops order assignment for the whole input. All five ethylene bonds stay
    // single, including the C=C between atoms 1 and 2, and electrons stay all zero.
    ASSERT_EQ(result.bonds.size(), 5u);
    for (const auto& bond : result.bonds) {
        EXPECT_EQ(bond.order, 1);
    }
    EXPECT_EQ(orderOf(result, 1, 2), 1);
    // Remaining valences of the single-bond connectivity: each C 4 - 3.
    EXPECT_EQ(result.remaining_valences, (std::vector<std::int32_t>{9, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(result.electrons, (std::vector<std::int32_t>(7, 0)));
}

TEST(BondPerceptionTest, UnknownElementTextIsQuotedAsGiven) {
    // No trimming: a padded symbol is no element.
    const std::vector<Atom3D> atoms = {{"C", 0, 0, 0}, {" N", 1.4, 0, 0}, {"Xx", 5, 0, 0}};
    // With default options, each unknown symbol gives its own warning in index order. The carbon
    // 1.4 A from ' N' gets no bond because that atom is not resolved.
    const BondPerceptionResult result = perceiveBonds(atoms);
    EXPECT_EQ(result.status, BondPerceptionStatus::UnknownElement);
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{"Unknown element at atom 1: ' N'",
                                        "Unknown element at atom 2: 'Xx'"}));
    EXPECT_TRUE(result.bonds.empty());
}

TEST(BondPerceptionTest, EmptyElementTextIsTableEntryZero) {
    // The element table's entry 0 is the empty text: such an atom is found,
    // with atomic number 0, so it never bonds but raises no warning and does
    // not stop bond orders elsewhere.
    std::vector<Atom3D> atoms = {{"", 0.0, 0.0, 0.0}};
    // The 0.5 A shift puts the first carbon 0.5 A from the empty-symbol atom, well inside any
    // ordinary cutoff. This shows that atomic number 0 keeps the atom unbonded, not the distance.
    append(atoms, shifted(ethylene(), 0.5));
    const BondPerceptionResult result = perceiveBonds(atoms, withOrders());
    EXPECT_EQ(result.status, BondPerceptionStatus::Ok);
    EXPECT_TRUE(result.warnings.empty());
    ASSERT_EQ(result.bonds.size(), 5u);
    // Ethylene still gets its double bond, so order assignment ran in spite of the atom with
    // atomic number 0.
    EXPECT_EQ(orderOf(result, 1, 2), 2);
    EXPECT_EQ(result.remaining_valences[0], 9);
}

TEST(BondPerceptionTest, EthyleneDoubleBond) {
    const BondPerceptionResult result = perceiveBonds(ethylene(), withOrders());
    EXPECT_EQ(result.status, BondPerceptionStatus::Ok);
    EXPECT_TRUE(result.warnings.empty());
    ASSERT_EQ(result.bonds.size(), 5u);
    // The C=C bond comes first in the list, with begin below end. Distances are computed from the
    // coordinates; the C-H check allows 1e-9 because hx and hy come from trigonometry.
    EXPECT_EQ(result.bonds[0].begin, 0u);
    EXPECT_EQ(result.bonds[0].end, 1u);
    EXPECT_EQ(result.bonds[0].order, 2);
    EXPECT_NEAR(result.bonds[0].distance, 1.34, 1e-12);
    for (std::size_t k = 1; k < result.bonds.size(); ++k) {
        EXPECT_EQ(result.bonds[k].order, 1);
        EXPECT_NEAR(result.bonds[k].distance, 1.09, 1e-9);
    }
    EXPECT_EQ(result.remaining_valences, (std::vector<std::int32_t>(6, 0)));
    EXPECT_EQ(result.electrons, (std::vector<std::int32_t>(6, 0)));
    // Without bond orders only connectivity is reported.
    const BondPerceptionResult plain = perceiveBonds(ethylene());
    EXPECT_EQ(plain.status, BondPerceptionStatus::Ok);
    EXPECT_EQ(plain.order_matrix, plain.connectivity);
    EXPECT_EQ(plain.remaining_valences, (std::vector<std::int32_t>{1, 1, 0, 0, 0, 0}));
}

TEST(BondPerceptionTest, MatricesAreSymmetric) {
    // For nitromethane, both matrices must be symmetric with a zero diagonal, and connectivity
    // must be 1 exactly where the order is positive.
    const BondPerceptionResult result = perceiveBonds(nitromethane(), withOrders());
    const std::size_t n = nitromethane().size();
    ASSERT_EQ(result.connectivity.size(), n);
    ASSERT_EQ(result.order_matrix.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(result.connectivity[i][i], 0);
        for (std::size_t j = 0; j < n; ++j) {
            EXPECT_EQ(result.connectivity[i][j], result.connectivity[j][i]);
            EXPECT_EQ(result.order_matrix[i][j], result.order_matrix[j][i]);
            EXPECT_EQ(result.connectivity[i][j], result.order_matrix[i][j] > 0 ? 1 : 0);
        }
    }
}

TEST(BondPerceptionTest, BondLimitKeepsNearestNeighbours) {
    // A carbon with five carbons in range, far enough apart not to bond to
    // each other.
    const std::vector<Atom3D> atoms = {
        {"C", 0, 0, 0},    {"C", 1.58, 0, 0},  {"C", 0, 1.50, 0},
        {"C", -1.54, 0, 0}, {"C", 0, -1.52, 0}, {"C", 0, 0, 1.56},
    };
    BondPerceptionOptions limited;
    // Default options apply the limit. The central carbon keeps its four nearest neighbours (1.50,
    // 1.52, 1.54 and 1.56 A) and drops the 1.58 A one. The outer carbons are at least sqrt(1.50² +
    // 1.52²) ≈ 2.14 A apart.
    const BondPerceptionResult result = perceiveBonds(atoms, limited);
    EXPECT_EQ(result.bonds.size(), 4u);
    EXPECT_EQ(result.connectivity[0][1], 0);  // the farthest, 1.58 A
    EXPECT_EQ(result.connectivity[1][0], 0);
    for (std::size_t j = 2; j < atoms.size(); ++j) {
        EXPECT_EQ(result.connectivity[0][j], 1) << j;
    }
    BondPerceptionOptions unlimited;
    unlimited.limit_bonds_per_atom = false;
    // With the limit off, all five bonds survive, so the dropped bond above is due to the limit,
    // not the cutoff.
    EXPECT_EQ(perceiveBonds(atoms, unlimited).bonds.size(), 5u);
}

TEST(BondPerceptionTest, BondLimitTiesGoToLowerIndex) {
    // Hydrogen keeps one bond; two oxygens at the same distance.
    const std::vector<Atom3D> atoms = {{"O", -1.0, 0, 0}, {"H", 0, 0, 0}, {"O", 1.0, 0, 0}};
    // Both O-H distances are 1.0 A. Hydrogen keeps only one bond, and the tie goes to oxygen 0.
    const BondPerceptionResult result = perceiveBonds(atoms);
    ASSERT_EQ(result.bonds.size(), 1u);
    EXPECT_EQ(result.bonds[0].begin, 0u);
    EXPECT_EQ(result.bonds[0].end, 1u);
}

TEST(BondPerceptionTest, CoincidentAtomsKeepTheirBondLimits) {
    // Every pair is in range. In index order each carbon keeps its four
    // nearest bonds (all at distance 0, so the lowest indices): the atoms
    // fall into separate cliques of five.
    const std::size_t n = 1000;
    // With all 1000 carbons at one point, every distance is 0. Four bonds per atom give 1000 * 4 /
    // 2 = 2000 bonds. Atoms 0 to 4, 5 to 9 and so on form complete groups of five, and since 1000
    // is divisible by 5, every group is full.
    const std::vector<Atom3D> atoms(n, Atom3D{"C", 1.0, 2.0, 3.0});
    const BondPerceptionResult result = perceiveBonds(atoms, withOrders());
    EXPECT_EQ(result.bonds.size(), 2 * n);
    std::vector<int> degree(n, 0);
    for (const auto& bond : result.bonds) {
        EXPECT_EQ(bond.begin / 5, bond.end / 5) << bond.begin << "-" << bond.end;
        degree[bond.begin] += 1;
        degree[bond.end] += 1;
    }
    EXPECT_EQ(degree, std::vector<int>(n, 4));
}

TEST(BondPerceptionTest, NonFiniteAndFarAwayCoordinates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* label;
        std::vector<Atom3D> atoms;
        std::size_t bonds;
    } cases[] = {
        {"NaN atom never bonds", {{"C", 0, 0, 0}, {"C", nan, 0, 0}, {"C", 1.5, 0, 0}}, 1},
        {"infinite atoms never bond", {{"C", inf, 0, 0}, {"C", inf, 0, 0}, {"C", 0, -inf, 0}}, 0},
        {"coincident far away", {{"C", 1e300, 0, 0}, {"C", 1e300, 0, 0}}, 1},
        {"1.5 A apart at 1e20", {{"C", 1e20, 0, 0}, {"C", 1e20, 1.5, 0}}, 1},
        {"mixed scales", {{"C", -1e200, 0, 0}, {"C", 0, 0, 0}, {"C", 0, 0, 1.5}, {"H", 1e200, 0, 0}},
         1},
    };
    for (const auto& c : cases) {
        // Coincident atoms at 1e300 must still bond, even though squaring 1e300 as a double
        // overflows to infinity. In the mixed case only the two carbons near the origin bond.
        // Every case must still size remaining_valences to the atom count.
        const BondPerceptionResult result = perceiveBonds(c.atoms, withOrders());
        EXPECT_EQ(result.bonds.size(), c.bonds) << c.label;
        EXPECT_EQ(result.remaining_valences.size(), c.atoms.size()) << c.label;
    }
}

TEST(BondPerceptionTest, CarbonMonoxideTakesAnElectronPair) {
    const std::vector<Atom3D> atoms = {{"C", 0, 0, 0}, {"O", 1.128, 0, 0}};
    // At 1.128 A, C-O gets a triple bond. The result reports electron values of -1 on carbon and
    // +1 on oxygen, both atoms end with zero remaining valence, and the status is WithElectron.
    const BondPerceptionResult result = perceiveBonds(atoms, withOrders());
    EXPECT_EQ(result.status, BondPerceptionStatus::WithElectron);
    EXPECT_EQ(orderOf(result, 0, 1), 3);
    EXPECT_EQ(result.electrons, (std::vector<std::int32_t>{-1, 1}));
    EXPECT_EQ(result.remaining_valences, (std::vector<std::int32_t>{0, 0}));
}

TEST(BondPerceptionTest, MethyleneIsACarbene) {
    // Both hydrogens are sqrt(0.86² + 0.67²) ≈ 1.09 A from the carbon. The carbon has only two
    // single bonds, yet the status is Carbene and every remaining valence is reported as 0.
    const std::vector<Atom3D> atoms = {
        {"C", 0, 0, 0}, {"H", 0.86, 0.67, 0}, {"H", -0.86, 0.67, 0}};
    const BondPerceptionResult result = perceiveBonds(atoms, withOrders());
    EXPECT_EQ(result.status, BondPerceptionStatus::Carbene);
    EXPECT_EQ(result.remaining_valences, (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_EQ(orderOf(result, 0, 1), 1);
}

TEST(BondPerceptionTest, NitroGroupIsRepairedAlongTheConjugatedSystem) {
    const BondPerceptionResult result = perceiveBonds(nitromethane(), withOrders());
    EXPECT_EQ(result.status, BondPerceptionStatus::ConjugatedSystem);
    EXPECT_TRUE(result.warnings.empty());
    // The repaired double bond goes to atom 2, the lower-indexed oxygen, and the C-N bond stays
    // single.
    EXPECT_EQ(orderOf(result, 1, 2), 2);  // the path starts at the first oxygen
    EXPECT_EQ(orderOf(result, 1, 3), 1);
    EXPECT_EQ(orderOf(result, 0, 1), 1);
    // N ends one over its valence, the second O one short: they cancel.
    EXPECT_EQ(result.remaining_valences[1], -1);
    EXPECT_EQ(result.remaining_valences[2], 0);
    EXPECT_EQ(result.remaining_valences[3], 1);
}

TEST(BondPerceptionTest, OpenValenceLimit) {
    // Each separate nitromethane leaves two open-valence oxygens.
    for (int copies : {1, 5, 6}) {
        std::vector<Atom3D> atoms;
        for (int k = 0; k < copies; ++k) {
            append(atoms, shifted(nitromethane(), 10.0 * k));
        }
        const BondPerceptionResult result = perceiveBonds(atoms, withOrders());
        if (copies <= 5) {
            EXPECT_EQ(result.status, BondPerceptionStatus::ConjugatedSystem) << copies;
            EXPECT_TRUE(result.warnings.empty()) << copies;
            for (int k = 0; k < copies; ++k) {
                // Atom 7 * k + 1 is the nitrogen of copy k, and 7 * k + 2 and 7 * k + 3 are its
                // oxygens.
                EXPECT_EQ(orderOf(result, 7 * k + 1, 7 * k + 2), 2) << copies;
                EXPECT_EQ(orderOf(result, 7 * k + 1, 7 * k + 3), 1) << copies;
            }
        } else {
            EXPECT_EQ(result.status, BondPerceptionStatus::ValenceUnresolved);
            EXPECT_EQ(result.warnings, (std::vector<std::string>{
                                           "Skipped conjugated-system repair for more than 10 "
                                           "open-valence atoms"}));
            EXPECT_EQ(orderOf(result, 1, 2), 1);
        }
    }
}

TEST(BondPerceptionTest, PairingsAreTriedInOrder) {
    // Two nitro groups with interleaved oxygen indices: the first pairing
    // (2, 3) + (4, 5) joins oxygens of different molecules and fails; the
    // second, (2, 4) + (3, 5), succeeds.
    const std::vector<Atom3D> a = nitromethane();
    const std::vector<Atom3D> b = shifted(nitromethane(), 10.0);
    // Layout: 0 and 1 are a's C and N, 6 and 7 are b's C and N. The oxygens are 2 (a), 3 (b), 4
    // (a) and 5 (b), and the hydrogens are 8 to 13.
    const std::vector<Atom3D> atoms = {a[0], a[1], a[2], b[2], a[3], b[3], b[0], b[1],
                                       a[4], a[5], a[6], b[4], b[5], b[6]};
    const BondPerceptionResult result = perceiveBonds(atoms, withOrders());
    EXPECT_EQ(result.status, BondPerceptionStatus::ConjugatedSystem);
    // Each nitrogen's double bond goes to its lower-indexed oxygen: 1-2 and 7-3.
    EXPECT_EQ(orderOf(result, 1, 2), 2);
    EXPECT_EQ(orderOf(result, 1, 4), 1);
    EXPECT_EQ(orderOf(result, 7, 3), 2);
    EXPECT_EQ(orderOf(result, 7, 5), 1);
}

TEST(BondPerceptionTest, OddOpenValenceCountIsUnresolved) {
    // A lone O-H fragment adds a third open-valence oxygen to the two of the
    // nitro group: an odd count is not repaired.
    // With five nitro groups the count is eleven: odd counts are passed over
    // before the limit of ten is looked at, so there is no warning either.
    for (int copies : {1, 5}) {
        std::vector<Atom3D> atoms;
        for (int k = 0; k < copies; ++k) {
            append(atoms, shifted(nitromethane(), 10.0 * k));
        }
        // The O-H fragment is 0.96 A long and about 18 A from the nearest nitromethane atom, so it
        // only adds one open-valence oxygen.
        atoms.push_back({"O", -20.0, 0, 0});
        atoms.push_back({"H", -20.96, 0, 0});
        const BondPerceptionResult result = perceiveBonds(atoms, withOrders());
        // The odd count leaves the status ValenceUnresolved with no warning, and the nitro N-O
        // bond stays single.
        EXPECT_EQ(result.status, BondPerceptionStatus::ValenceUnresolved) << copies;
        EXPECT_TRUE(result.warnings.empty()) << copies;
        EXPECT_EQ(orderOf(result, 1, 2), 1) << copies;
    }
}

/// C60 from the truncated-icosahedron vertices.
std::vector<Atom3D> buckminsterfullerene(double edge) {
    std::vector<Atom3D> atoms;
    // tarn::test::truncatedIcosahedron gives the vertices for the given edge length; each is taken
    // as a carbon.
    for (const auto& p : tarn::test::truncatedIcosahedron(edge)) {
        atoms.push_back({"C", p[0], p[1], p[2]});
    }
    return atoms;
}

TEST(BondPerceptionTest, FullereneCageStaysWithinValences) {
    // With all edges at 1.40 A, exactly the 90 cage edges are expected to bond.
    const std::vector<Atom3D> atoms = buckminsterfullerene(1.40);
    ASSERT_EQ(atoms.size(), 60u);
    const BondPerceptionResult result = perceiveBonds(atoms, withOrders());
    ASSERT_EQ(result.bonds.size(), 90u);
    // With all bonds equal the nearest-neighbour passes cannot find a perfect
    // Kekule structure; whatever the repair achieves, no carbon may end with
    // two double bonds.
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        // No carbon may end over its valence, whichever of the two statuses the repair ends in.
        EXPECT_GE(result.remaining_valences[i], 0) << i;
        int doubles = 0;
        for (std::size_t j = 0; j < atoms.size(); ++j) {
            doubles += result.order_matrix[i][j] == 2 ? 1 : 0;
        }
        EXPECT_LE(doubles, 1) << i;
    }
    EXPECT_TRUE(result.status == BondPerceptionStatus::ConjugatedSystem ||
                result.status == BondPerceptionStatus::ValenceUnresolved)
        << result.statusString();
}

TEST(BondPerceptionTest, ConnectivityMatrixIgnoresBondOrders) {
    // Even with orders requested, the matrix holds 0 or 1: the C=C shows as 1. The two hydrogens
    // on one carbon, 2 * hy ≈ 1.86 A apart, are not bonded. Empty input gives an empty matrix.
    const BondMatrix matrix = perceiveConnectivityMatrix(ethylene(), withOrders());
    ASSERT_EQ(matrix.size(), 6u);
    EXPECT_EQ(matrix[0][1], 1);
    EXPECT_EQ(matrix[0][2], 1);
    EXPECT_EQ(matrix[2][3], 0);
    EXPECT_TRUE(perceiveConnectivityMatrix({}).empty());
}

TEST(BondPerceptionTest, MatrixToBondList) {
    const std::vector<Atom3D> atoms = {
        {"C", 0, 0, 0}, {"C", 3, 4, 0}, {"C", 0, 0, 1}, {"C", 9, 9, 9}};
    // A 3 x 3 matrix: the fourth atom is outside it; values are copied as
    // orders, row-major, only above the diagonal.
    const BondMatrix matrix = {{0, 2, 0}, {2, 0, 5}, {0, -1, 0}};
    // Atoms 0 and 1 are 5 A apart (a 3-4-5 triangle), and atoms 1 and 2 differ by (3, 4, -1),
    // giving sqrt(26). The -1 below the diagonal is never read, and the value 5 is copied as the
    // order.
    const auto bonds = matrixToBondList(atoms, matrix);
    ASSERT_EQ(bonds.size(), 2u);
    EXPECT_EQ(bonds[0].begin, 0u);
    EXPECT_EQ(bonds[0].end, 1u);
    EXPECT_EQ(bonds[0].order, 2);
    EXPECT_DOUBLE_EQ(bonds[0].distance, 5.0);
    EXPECT_EQ(bonds[1].begin, 1u);
    EXPECT_EQ(bonds[1].end, 2u);
    EXPECT_EQ(bonds[1].order, 5);
    EXPECT_DOUBLE_EQ(bonds[1].distance, std::sqrt(9.0 + 16.0 + 1.0));
    // More matrix than atoms: only the atoms' block is read.
    EXPECT_EQ(matrixToBondList({atoms[0]}, matrix).size(), 0u);
}

}  // namespace

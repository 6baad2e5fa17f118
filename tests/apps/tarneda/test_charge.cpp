// Fragment charge assignment and fragment sub-molecules.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "apps/tarneda/charge.hpp"
#include "chem/mol/mol2.hpp"

namespace {

using tarn::chem::fragment::FragmentGroup;
using tarn::chem::fragment::FragmentPartition;
using tarn::chem::mol::Atom;
using tarn::chem::mol::Bond;
using tarn::chem::mol::Molecule;
using tarn::model::Diagnostic;
using tarn::model::DiagnosticSeverity;
using tarneda::assign_fragment_charges;
using tarneda::ChargeAssignmentResult;
using tarneda::fragment_charge_source_name;
using tarneda::fragment_label;
using tarneda::FragmentChargeSource;
using tarneda::make_fragment_molecule;
using tarneda::TopologySource;

using Targets = std::vector<std::optional<std::int32_t>>;

// Leaving charge unset gives an atom with no input charge, which the charge assignment treats as
// missing.
struct AtomSpec {
    const char* element;
    double x;
    double y;
    double z;
    std::optional<double> charge = std::nullopt;
};

// begin and end are 0-based atom indices; connected false marks a bond the charge code ignores.
struct BondSpec {
    std::size_t begin;
    std::size_t end;
    std::int32_t order = 1;
    bool connected = true;
};

// Bond indices are copied without checks, so tests can build bonds that point past the atom list.
Molecule make_molecule(const std::vector<AtomSpec>& atoms, const std::vector<BondSpec>& bonds) {
    Molecule molecule;
    for (const auto& sample : atoms) {
        Atom atom;
        atom.element = sample.element;
        atom.x = sample.x;
        atom.y = sample.y;
        atom.z = sample.z;
        atom.partial_charge = sample.charge;
        molecule.atoms.push_back(atom);
    }
    for (const auto& sample : bonds) {
        Bond bond;
        bond.begin = sample.begin;
        bond.end = sample.end;
        bond.order = sample.order;
        bond.connected = sample.connected;
        molecule.bonds.push_back(bond);
    }
    return molecule;
}

/// Groups as (id, name, atoms); fragment_index_by_atom filled to match.
FragmentPartition make_partition(std::size_t atom_count,
                                 std::vector<std::tuple<std::int32_t, std::string,
                                                        std::vector<std::size_t>>> groups) {
    // The groups are copied in the given order, and that order is the group index used by
    // make_fragment_molecule.
    FragmentPartition partition;
    for (auto& [id, name, atoms] : groups) {
        FragmentGroup group;
        group.id = id;
        group.name = name;
        group.atoms = atoms;
        partition.groups.push_back(group);
    }
    // groups.size() marks an atom that belongs to no group; for example, with two groups, an atom
    // left out maps to 2.
    partition.fragment_index_by_atom.assign(atom_count, partition.groups.size());
    for (std::size_t g = 0; g < partition.groups.size(); ++g) {
        for (const std::size_t atom : partition.groups[g].atoms) {
            // Indices outside the molecule stay in the group's atom list but are kept out of the
            // map, so a test can build groups a checked partition would reject. An atom listed in
            // two groups maps to the later one.
            if (atom < atom_count) {
                partition.fragment_index_by_atom[atom] = g;
            }
        }
    }
    return partition;
}

// Each diagnostic becomes "<severity> <code> | <message>". Any severity other than Error or
// Warning prints "?", as the Note in the cut-bond test does.
std::vector<std::string> lines_of(const std::vector<Diagnostic>& diagnostics) {
    std::vector<std::string> lines;
    for (const auto& diagnostic : diagnostics) {
        const char* severity = diagnostic.severity == DiagnosticSeverity::Error     ? "E"
                               : diagnostic.severity == DiagnosticSeverity::Warning ? "W"
                                                                                    : "?";
        lines.push_back(std::string(severity) + " " + diagnostic.code + " | " +
                        diagnostic.message);
    }
    return lines;
}

/// Every atom's charge as text ("none" when absent), so that NaN compares.
std::vector<std::string> charges_of(const Molecule& molecule) {
    // %.17g prints enough digits to tell any two distinct doubles apart. Comparing the text also
    // lets two NaN charges compare equal, which == on doubles does not.
    std::vector<std::string> charges;
    for (const auto& atom : molecule.atoms) {
        if (!atom.partial_charge) {
            charges.emplace_back("none");
            continue;
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", *atom.partial_charge);
        charges.emplace_back(text);
    }
    return charges;
}

// Water in a common orientation (O-H 0.9572 A, H-O-H 104.5 degrees).
const std::vector<AtomSpec> kWater = {
    {"O", 0, 0, 0.1173}, {"H", 0, 0.7572, -0.4692}, {"H", 0, -0.7572, -0.4692}};
// EEM charges of this water with the 2009 set and total 0, from
// numpy.linalg.solve on the augmented system (tests/data/eem/eem_reference.py).
constexpr double kWaterOxygen = -0.645557363010627;
// Twice this value matches the oxygen charge in magnitude, so the three charges sum to the
// fragment's target of 0.
constexpr double kWaterHydrogen = 0.322778681505313;

/// Water (atoms 1-3, bonded) followed by the given atoms, shifted along x.
Molecule water_plus(const std::vector<AtomSpec>& extra, double shift = 6.0) {
    // The 6 ångström shift keeps the extra atoms far from the water. Only the two O-H bonds are
    // added, so each extra atom has no bonds.
    std::vector<AtomSpec> atoms = kWater;
    for (auto sample : extra) {
        sample.x += shift;
        atoms.push_back(sample);
    }
    return make_molecule(atoms, {{0, 1}, {0, 2}});
}

// Targets(2) holds two empty requests, so both fragments keep their input charges. The totals are
// -0.8 + 0.4 + 0.4 = 0 and 0.9 - 0.7 = 0.2, and the unnamed second group is labelled by its id.
TEST(FragmentCharges, FragmentsWithoutTargetsKeepTheirInputCharges) {
    const Molecule input = make_molecule({{"O", 0, 0, 0, -0.8},
                                          {"H", 0.96, 0, 0, 0.4},
                                          {"H", -0.24, 0.93, 0, 0.4},
                                          {"Na", 5, 0, 0, 0.9},
                                          {"Cl", 8, 0, 0, -0.7}},
                                         {{0, 1}, {0, 2}});
    Molecule molecule = input;
    const auto partition =
        make_partition(5, {{1, "water", {0, 1, 2}}, {2, "", {3, 4}}});
    const ChargeAssignmentResult result =
        assign_fragment_charges(molecule, partition, Targets(2), TopologySource::None);
    EXPECT_TRUE(result.success());
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_FALSE(result.used_eem());
    ASSERT_EQ(result.summaries.size(), 2u);
    EXPECT_EQ(result.summaries[0].fragment_id, 1);
    EXPECT_EQ(result.summaries[0].label, "water");
    EXPECT_EQ(result.summaries[0].source, FragmentChargeSource::InputCharges);
    EXPECT_FALSE(result.summaries[0].target_charge.has_value());
    EXPECT_NEAR(result.summaries[0].total_charge, 0.0, 1e-15);
    EXPECT_EQ(result.summaries[0].topology, "");
    EXPECT_EQ(result.summaries[0].parameter_set, "");
    EXPECT_EQ(result.summaries[1].label, "Fragment 2");
    EXPECT_NEAR(result.summaries[1].total_charge, 0.2, 1e-15);
    EXPECT_EQ(charges_of(molecule), charges_of(input));
}

// Each case spoils the second atom of fragment 2: its charge is missing, NaN or infinite.
TEST(FragmentCharges, IncompleteInputChargesFailWithoutWritingAnything) {
    struct Case {
        const char* name;
        std::optional<double> second_charge;
    };
    // In every case the sum stops at -0.8, the one good charge seen before the bad one. Fragment
    // 1's requested charge is not written either, because a failed run leaves every charge as it
    // was.
    for (const auto& c : {Case{"missing", std::nullopt},
                          Case{"NaN", std::numeric_limits<double>::quiet_NaN()},
                          Case{"infinite", std::numeric_limits<double>::infinity()}}) {
        SCOPED_TRACE(c.name);
        // Fragment 1 is a bare ion with a requested charge: it would get one
        // if the run succeeded.
        Molecule molecule = make_molecule({{"Na", 0, 0, 0},
                                           {"O", 5, 0, 0, -0.8},
                                           {"H", 6, 0, 0, c.second_charge},
                                           {"H", 5, 1, 0, 0.4}},
                                          {{1, 2}, {1, 3}});
        const Molecule before = molecule;
        const auto partition = make_partition(4, {{1, "", {0}}, {2, "", {1, 2, 3}}});
        const auto result = assign_fragment_charges(molecule, partition, Targets{1, std::nullopt},
                                                    TopologySource::InputBondTable);
        EXPECT_FALSE(result.success());
        EXPECT_EQ(lines_of(result.diagnostics),
                  std::vector<std::string>{
                      "E tarneda.charge.missing-input-charge | fragment 'Fragment 2' has no "
                      "specified net charge and does not contain a complete set of finite "
                      "input atomic charges"});
        ASSERT_EQ(result.summaries.size(), 2u);
        EXPECT_EQ(result.summaries[1].source, FragmentChargeSource::InputCharges);
        EXPECT_NEAR(result.summaries[1].total_charge, -0.8, 1e-15);  // gathered so far
        EXPECT_EQ(charges_of(molecule), charges_of(before));
    }
}

// Fragment 'ion' holds one Cl atom whose target is written exactly as its charge. The override
// warning appears only when an input charge exists, and its sign is written as "+2", "-1" or "0".
// The He fragment has no target and keeps 0.0.
TEST(FragmentCharges, OneAtomFragmentTakesItsTarget) {
    struct Case {
        std::optional<double> input;
        std::int32_t target;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, -1, {}},
        {-0.83, -1,
         {"W tarneda.charge.input-overridden | fragment 'ion' specifies net charge -1; its "
          "input atomic charges are ignored and replaced by EEM charges"}},
        {0.5, 2,
         {"W tarneda.charge.input-overridden | fragment 'ion' specifies net charge +2; its "
          "input atomic charges are ignored and replaced by EEM charges"}},
        {0.1, 0,
         {"W tarneda.charge.input-overridden | fragment 'ion' specifies net charge 0; its "
          "input atomic charges are ignored and replaced by EEM charges"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Molecule molecule = make_molecule(
            {{"He", 0, 0, 0, 0.0}, {"Cl", 4, 0, 0, c.input}}, {});
        const auto partition = make_partition(2, {{1, "", {0}}, {2, "ion", {1}}});
        const auto result = assign_fragment_charges(molecule, partition, Targets{std::nullopt, c.target},
                                                    TopologySource::None);
        EXPECT_TRUE(result.success());
        EXPECT_EQ(lines_of(result.diagnostics), c.expected);
        EXPECT_TRUE(result.used_eem());
        ASSERT_EQ(result.summaries.size(), 2u);
        const auto& summary = result.summaries[1];
        EXPECT_EQ(summary.source, FragmentChargeSource::SpecifiedSingleAtom);
        EXPECT_EQ(summary.target_charge, c.target);
        EXPECT_EQ(summary.total_charge, static_cast<double>(c.target));
        EXPECT_EQ(summary.topology, "");
        EXPECT_EQ(summary.parameter_set, "");
        EXPECT_EQ(molecule.atoms[1].partial_charge, static_cast<double>(c.target));
        EXPECT_EQ(molecule.atoms[0].partial_charge, 0.0);
    }
}

// The same water must come out with the standalone reference charges under both topology sources.
// The second bond is given end-first, {3, 1}, so reversed bond order is also exercised.
TEST(FragmentCharges, ChargedWaterGetsEEMChargesOnItsOwnSubMolecule) {
    struct Case {
        TopologySource topology;
        const char* topology_name;
    };
    for (const auto& c : {Case{TopologySource::InputBondTable, "input bond table"},
                          Case{TopologySource::DistanceInferredSingleBonds,
                               "distance-inferred single bonds"}}) {
        SCOPED_TRACE(c.topology_name);
        // The water sits after a charged ion, so its atoms are renumbered
        // in the sub-molecule; the ion's field must not reach the water.
        std::vector<AtomSpec> atoms = {{"Na", -4, 0, 0, 1.0}};
        for (const auto& sample : kWater) {
            atoms.push_back(sample);
        }
        Molecule molecule = make_molecule(atoms, {{1, 2}, {3, 1}});
        const auto partition = make_partition(4, {{1, "", {0}}, {2, "", {1, 2, 3}}});
        const auto result = assign_fragment_charges(molecule, partition, Targets{std::nullopt, 0},
                                                    c.topology);
        ASSERT_TRUE(result.success()) << ::testing::PrintToString(lines_of(result.diagnostics));
        EXPECT_TRUE(result.diagnostics.empty());
        EXPECT_TRUE(result.used_eem());
        ASSERT_EQ(result.summaries.size(), 2u);
        const auto& summary = result.summaries[1];
        EXPECT_EQ(summary.source, FragmentChargeSource::Eem);
        EXPECT_EQ(summary.target_charge, 0);
        EXPECT_EQ(summary.topology, c.topology_name);
        EXPECT_EQ(summary.parameter_set, "B3LYP/6-31G* MK EEM (2009)");
        EXPECT_NEAR(summary.total_charge, 0.0, 1e-10);
        // The reciprocal condition must lie in (1e-3, 1], which marks a well-conditioned solve for
        // this geometry.
        EXPECT_GT(summary.reciprocal_condition, 1e-3);
        EXPECT_LE(summary.reciprocal_condition, 1.0);
        EXPECT_LE(summary.relative_residual, 1e-10);

        // The ion has no target, so it keeps its input charge of 1.0 untouched.
        EXPECT_EQ(molecule.atoms[0].partial_charge, 1.0);
        ASSERT_TRUE(molecule.atoms[1].partial_charge.has_value());
        EXPECT_NEAR(*molecule.atoms[1].partial_charge, kWaterOxygen, 1e-10);
        EXPECT_NEAR(*molecule.atoms[2].partial_charge, kWaterHydrogen, 1e-10);
        EXPECT_NEAR(*molecule.atoms[3].partial_charge, kWaterHydrogen, 1e-10);
    }
}

// Both waters request a charge, so each replaces its file charges with EEM charges and gets its
// own warning, in fragment order.
TEST(FragmentCharges, ChargedWatersReadFromAMol2BondTable) {
    // Two waters with MOL2 partial charges and an explicit bond table (the
    // shape Open Babel writes); both fragments ask for a net charge, so the
    // file's charges give way to EEM charges on each water separately.
    const auto read =
        tarn::chem::mol::readMol2File(std::string(TARN_TEST_DATA_DIR) + "/bond/water_dimer.mol2");
    ASSERT_TRUE(read.success());
    ASSERT_EQ(read.molecules.size(), 1u);
    Molecule molecule = read.molecules.front();
    ASSERT_EQ(molecule.atoms.size(), 6u);
    const auto partition = make_partition(6, {{1, "", {0, 1, 2}}, {2, "", {3, 4, 5}}});
    const auto result = assign_fragment_charges(molecule, partition, Targets{0, -1},
                                                TopologySource::InputBondTable);
    ASSERT_TRUE(result.success()) << ::testing::PrintToString(lines_of(result.diagnostics));
    EXPECT_EQ(lines_of(result.diagnostics),
              (std::vector<std::string>{
                  "W tarneda.charge.input-overridden | fragment 'Fragment 1' specifies net "
                  "charge 0; its input atomic charges are ignored and replaced by EEM charges",
                  "W tarneda.charge.input-overridden | fragment 'Fragment 2' specifies net "
                  "charge -1; its input atomic charges are ignored and replaced by EEM "
                  "charges"}));
    ASSERT_EQ(result.summaries.size(), 2u);
    for (const auto& summary : result.summaries) {
        EXPECT_EQ(summary.source, FragmentChargeSource::Eem);
        EXPECT_EQ(summary.topology, "input bond table");
        EXPECT_EQ(summary.parameter_set, "B3LYP/6-31G* MK EEM (2009)");
    }
    EXPECT_NEAR(result.summaries[0].total_charge, 0.0, 1e-10);
    EXPECT_NEAR(result.summaries[1].total_charge, -1.0, 1e-10);

    // Gaussian elimination in 50-digit decimal arithmetic on the same
    // augmented systems (O1 and H1 of the 2009 set, kappa 0.302;
    // tests/data/eem/eem_decimal_reference.py).
    const std::vector<double> expected = {-0.645892373736416,  0.322941606164004,
                                          0.322950767572411,   -0.870098366774863,
                                          -0.0649569873979938, -0.064944645827143};
    // The reference values sum to about 0 for atoms 0-2 and about -1 for atoms 3-5, matching the
    // two targets to within 1e-10.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(molecule.atoms[i].partial_charge.has_value()) << i;
        EXPECT_NEAR(*molecule.atoms[i].partial_charge, expected[i], 1e-10) << i;
    }
}

// The water's input charges sum to 0.75, but its target of 0 wins. The EEM result equals the
// standalone reference because the neon is unbonded and sits 6 ångström away.
TEST(FragmentCharges, ChargedFragmentWithInputChargesWarnsAndUsesEEM) {
    Molecule molecule = water_plus({{"Ne", 0, 0, 0, 0.0}});
    for (std::size_t i = 0; i < 3; ++i) {
        molecule.atoms[i].partial_charge = 0.25;
    }
    const auto partition = make_partition(4, {{1, "", {0, 1, 2}}, {2, "", {3}}});
    const auto result = assign_fragment_charges(molecule, partition, Targets{0, std::nullopt},
                                                TopologySource::InputBondTable);
    ASSERT_TRUE(result.success());
    EXPECT_EQ(lines_of(result.diagnostics),
              std::vector<std::string>{
                  "W tarneda.charge.input-overridden | fragment 'Fragment 1' specifies net "
                  "charge 0; its input atomic charges are ignored and replaced by EEM charges"});
    EXPECT_NEAR(*molecule.atoms[0].partial_charge, kWaterOxygen, 1e-10);
}

// Only the sum of the two hydrogen charges is checked. With a reciprocal condition below 1e-12,
// the single charges depend strongly on tiny changes, while the sum is held by the total-charge
// row.
TEST(FragmentCharges, IllConditionedEEMResultIsAcceptedWithItsWarning) {
    // Two hydrogens 0.409769335142 A apart: kappa / r is within about 1e-12
    // of the H1 hardness 0.737, which makes the EEM matrix nearly singular.
    Molecule molecule = make_molecule(
        {{"H", 0, 0, 0}, {"H", 0.409769335142, 0, 0}, {"Ar", 5, 0, 0, 0.0}}, {{0, 1}});
    const auto partition = make_partition(3, {{1, "H2+", {0, 1}}, {2, "", {2}}});
    const auto result = assign_fragment_charges(molecule, partition, Targets{1, std::nullopt},
                                                TopologySource::InputBondTable);
    EXPECT_TRUE(result.success());
    EXPECT_EQ(lines_of(result.diagnostics),
              std::vector<std::string>{
                  "W forcefield.eem.ill-conditioned | fragment 'H2+': the EEM augmented matrix "
                  "is invertible but ill-conditioned; charges may be sensitive to small input "
                  "changes"});
    ASSERT_EQ(result.summaries.size(), 2u);
    EXPECT_EQ(result.summaries[0].source, FragmentChargeSource::Eem);
    EXPECT_LT(result.summaries[0].reciprocal_condition, 1e-12);
    EXPECT_NEAR(result.summaries[0].total_charge, 1.0, 1e-10);
    ASSERT_TRUE(molecule.atoms[0].partial_charge.has_value());
    EXPECT_NEAR(*molecule.atoms[0].partial_charge + *molecule.atoms[1].partial_charge, 1.0,
                1e-10);
}

// summaries is how many fragment summaries the failed run still reports; 0 when the request is
// rejected before any fragment is read.
TEST(FragmentCharges, ErrorsAreReportedForEveryFragmentAndNothingIsWritten) {
    struct Case {
        const char* name;
        Molecule molecule;
        FragmentPartition partition;
        Targets targets;
        std::vector<std::string> expected;
        std::size_t summaries;
    };
    // A single target for two groups fails the count check before any fragment is handled, so no
    // summaries are made.
    const std::vector<Case> cases = {
        {"count mismatch",
         water_plus({{"Ne", 0, 0, 0, 0.0}}),
         make_partition(4, {{1, "", {0, 1, 2}}, {2, "", {3}}}),
         Targets{0},
         {"E tarneda.charge.fragment-count | the fragment charge request count does not match "
          "the fragment partition"},
         0},
        {"fragment cuts a bond",
         make_molecule({{"C", 0, 0, 0},
                        {"H", 1.09, 0, 0},
                        {"H", -0.36, 1.03, 0},
                        {"O", -0.5, -1.3, 0, -0.6},
                        {"H", 0.2, -1.9, 0, 0.4}},
                       {{0, 1}, {0, 2}, {2, 3}, {3, 4}}),
         make_partition(5, {{1, "", {0, 1, 2}}, {2, "", {3, 4}}}),
         Targets{0, std::nullopt},
         {"E tarneda.charge.fragment-cuts-bond | fragment 'Fragment 1' cuts the bond between "
          "atoms 3 and 4; EEM fragments must follow molecular connectivity"},
         2},
        {"unbonded zinc in a charged fragment",
         [] {
             // A zinc ion next to a second, bonded water, in one fragment.
             Molecule m = water_plus(
                 {{"Zn", 0, 0, 0}, {"O", 2, 0, 0}, {"H", 2.9, 0.3, 0}, {"H", 1.7, 0.9, 0}});
             // The Bond fields are given in aggregate order; the fragment-molecule test below
             // shows where order, stereo, id, type, status_bits and connected sit. The zinc is the
             // first atom of its group, hence "atom 1" in the message, and it is left without a
             // bond.
             m.bonds.push_back(Bond{4, 5, 1, 0, 0, 0, 0, "", "", true});
             m.bonds.push_back(Bond{4, 6, 1, 0, 0, 0, 0, "", "", true});
             return m;
         }(),
         make_partition(7, {{1, "", {0, 1, 2}}, {2, "", {3, 4, 5, 6}}}),
         Targets{0, 2},
         {"E forcefield.eem-parameters.unbonded-atom | fragment 'Fragment 2': atom 1 (Zn) is "
          "not bonded to another atom and cannot be assigned an EEM type"},
         2},
        {"one failing fragment does not stop the next",
         make_molecule({{"C", 0, 0, 0},
                        {"C", 1.2, 0, 0},
                        {"H", -1.06, 0, 0},
                        {"H", 2.26, 0, 0},
                        {"Ne", 6, 0, 0}},
                       {{0, 1, 3}, {0, 2}, {1, 3}}),
         make_partition(5, {{1, "ethyne", {0, 1, 2, 3}}, {2, "", {4}}}),
         Targets{0, std::nullopt},
         {"E forcefield.eem-parameters.unsupported-type | fragment 'ethyne': atom 1 (C) "
          "requires EEM type C3, which is not available in parameter set "
          "jcc2009-b3lyp-631gstar-mk",
          "E forcefield.eem-parameters.unsupported-type | fragment 'ethyne': atom 2 (C) "
          "requires EEM type C3, which is not available in parameter set "
          "jcc2009-b3lyp-631gstar-mk",
          "E tarneda.charge.missing-input-charge | fragment 'Fragment 2' has no specified net "
          "charge and does not contain a complete set of finite input atomic charges"},
         2},
        {"solver failure is prefixed",
         make_molecule({{"O", 0, 0, 0}, {"H", 0, 0, 1e-9}, {"H", 0.9, 0, 0}, {"Ne", 5, 0, 0}},
                       {{0, 1}, {0, 2}}),
         make_partition(4, {{1, "W", {0, 1, 2}}, {2, "", {3}}}),
         Targets{-1, 0},
         {"E forcefield.eem.overlapping-atoms | fragment 'W': atoms 1 and 2 are too close for "
          "the EEM interaction term"},
         2},
        {"non-finite coordinate never reaches the solver",
         make_molecule({{"O", 0, 0, 0},
                        {"H", 0.96, std::numeric_limits<double>::quiet_NaN(), 0},
                        {"H", -0.24, 0.93, std::numeric_limits<double>::infinity()},
                        {"Ne", 5, 0, 0}},
                       {{0, 1}, {0, 2}}),
         make_partition(4, {{1, "W", {0, 1, 2}}, {2, "", {3}}}),
         Targets{0, 0},
         {"E forcefield.eem.coordinate | fragment 'W': atom 2 has a non-finite coordinate",
          "E forcefield.eem.coordinate | fragment 'W': atom 3 has a non-finite coordinate"},
         2},
        {"singular EEM system",
         // kappa / r equals the H1 hardness: the two rows of the atoms match.
         make_molecule({{"H", 0, 0, 0}, {"H", 0.302 / 0.737, 0, 0}, {"Ne", 5, 0, 0, 0.0}},
                       {{0, 1}}),
         make_partition(3, {{1, "", {0, 1}}, {2, "", {2}}}),
         Targets{1, std::nullopt},
         {"E forcefield.eem.singular-system | fragment 'Fragment 1': the EEM augmented matrix "
          "is singular for the supplied geometry and parameters"},
         2},
        {"one-atom fragment outside the molecule",
         water_plus({}),
         make_partition(3, {{1, "", {0, 1, 2}}, {2, "", {3}}}),
         Targets{0, 1},
         {"E tarneda.charge.fragment-range | fragment 'Fragment 2' contains an atom outside "
          "the molecule"},
         2},
        {"charged fragment with an atom outside the molecule",
         water_plus({{"Ne", 0, 0, 0, 0.0}}),
         make_partition(4, {{1, "", {0, 1, 2, 9}}, {2, "", {3}}}),
         Targets{0, std::nullopt},
         {"E tarneda.charge.fragment-range | fragment 'Fragment 1' contains an atom outside "
          "the molecule"},
         2},
        {"input charges of an atom outside the molecule",
         water_plus({{"Ne", 0, 0, 0, 0.0}}),
         make_partition(4, {{1, "", {0, 1, 2}}, {2, "", {3, 4}}}),
         Targets{0, std::nullopt},
         {"E tarneda.charge.missing-input-charge | fragment 'Fragment 2' has no specified net "
          "charge and does not contain a complete set of finite input atomic charges"},
         2},
        {"atom in no fragment",
         water_plus({{"Ne", 0, 0, 0, 0.0}, {"Ar", 4, 0, 0, 0.0}}),
         make_partition(5, {{1, "", {0, 1, 2}}, {2, "", {4}}}),
         Targets{0, std::nullopt},
         {"E tarneda.charge.unassigned-atom | atom 4 did not receive an atomic charge"},
         2},
    };
    // The molecule is copied so that c.molecule stays as the before-state that the last check
    // compares against.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Molecule molecule = c.molecule;
        const auto result = assign_fragment_charges(molecule, c.partition, c.targets,
                                                    TopologySource::InputBondTable);
        EXPECT_FALSE(result.success());
        EXPECT_EQ(lines_of(result.diagnostics), c.expected);
        EXPECT_EQ(result.summaries.size(), c.summaries);
        EXPECT_EQ(charges_of(molecule), charges_of(c.molecule));
    }
}

// Only one bond-range error is expected here, although the bond to atom 11 starts at the neon,
// which is not an EEM fragment.
TEST(FragmentCharges, BondRangeAndNotConnectedBonds) {
    // A bond to a missing atom breaks every EEM fragment's graph.
    Molecule broken = water_plus({{"Ne", 0, 0, 0, 0.0}});
    broken.bonds.push_back(Bond{3, 11, 1, 0, 0, 0, 0, "", "", true});
    const auto partition = make_partition(4, {{1, "", {0, 1, 2}}, {2, "", {3}}});
    const auto failed = assign_fragment_charges(broken, partition, Targets{0, std::nullopt},
                                                TopologySource::InputBondTable);
    EXPECT_EQ(lines_of(failed.diagnostics),
              std::vector<std::string>{"E tarneda.charge.bond-range | the molecular graph "
                                       "contains an out-of-range bond"});

    // A not-connected bond is ignored: it neither cuts the fragment nor is
    // out of range.
    Molecule ignored = water_plus({{"Ne", 0, 0, 0, 0.0}});
    // Both not-connected bonds would otherwise break a rule: the first crosses from the water to
    // the neon, and the second points to atom 40. Neither is reported.
    ignored.bonds.push_back(Bond{0, 3, 0, 0, 0, 0, 0, "nc", "", false});
    ignored.bonds.push_back(Bond{2, 40, 0, 0, 0, 0, 0, "nc", "", false});
    const auto result = assign_fragment_charges(ignored, partition, Targets{0, std::nullopt},
                                                TopologySource::InputBondTable);
    EXPECT_TRUE(result.success()) << ::testing::PrintToString(lines_of(result.diagnostics));
    EXPECT_NEAR(*ignored.atoms[0].partial_charge, kWaterOxygen, 1e-10);
}

// Group 7 lists atoms {4, 2, 3}, which become 0, 1 and 2 in the sub-molecule. Bond {3, 2}
// therefore becomes {2, 1}, keeping its end-first order, and {4, 3} becomes {0, 2}.
TEST(FragmentMolecule, CopiesAtomsInGroupOrderAndRenumbersInternalBonds) {
    Molecule molecule = make_molecule(
        {{"C", 0, 0, 0}, {"O", 1, 0, 0}, {"N", 2, 0, 0}, {"H", 3, 0, 0}, {"S", 4, 0, 0}}, {});
    molecule.atoms[3].name = "H7";
    molecule.atoms[3].partial_charge = 0.125;
    molecule.bonds = {
        Bond{0, 1, 2, 0, 0, 0, 11, "2", "", true},      // outside the group
        Bond{3, 2, 1, 5, 0, 0, 12, "am", "BACKBONE", true},  // inside, end-first
        Bond{4, 3, 4, 0, 0, 0, 13, "ar", "", true},     // inside
        Bond{1, 2, 0, 0, 0, 0, 14, "nc", "", false},    // cut, but not connected
    };
    // Group order is kept even when it is not sorted.
    const auto partition = make_partition(5, {{1, "", {0, 1}}, {7, "", {4, 2, 3}}});
    std::vector<Diagnostic> diagnostics;
    // The 1 is the group's position in the partition, not its id 7.
    const auto fragment = make_fragment_molecule(molecule, partition, 1, diagnostics);
    EXPECT_TRUE(diagnostics.empty());
    ASSERT_TRUE(fragment.has_value());
    ASSERT_EQ(fragment->atoms.size(), 3u);
    EXPECT_EQ(fragment->atoms[0].element, "S");
    EXPECT_EQ(fragment->atoms[1].element, "N");
    EXPECT_EQ(fragment->atoms[2].element, "H");
    EXPECT_EQ(fragment->atoms[2].name, "H7");
    EXPECT_EQ(fragment->atoms[2].partial_charge, 0.125);
    // Only the two connected bonds inside the group are kept. The first bond lies outside the
    // group, and the crossing bond {1, 2} is skipped because it is not connected.
    ASSERT_EQ(fragment->bonds.size(), 2u);
    EXPECT_EQ(fragment->bonds[0].begin, 2u);
    EXPECT_EQ(fragment->bonds[0].end, 1u);
    EXPECT_EQ(fragment->bonds[0].order, 1);
    EXPECT_EQ(fragment->bonds[0].stereo, 5);
    EXPECT_EQ(fragment->bonds[0].id, 12);
    EXPECT_EQ(fragment->bonds[0].type, "am");
    EXPECT_EQ(fragment->bonds[0].status_bits, "BACKBONE");
    EXPECT_EQ(fragment->bonds[1].begin, 0u);
    EXPECT_EQ(fragment->bonds[1].end, 2u);
    EXPECT_EQ(fragment->bonds[1].type, "ar");
}

// A four-carbon ring. Group 0 holds atoms 1 and 2, so bonds {0, 1} and {2, 3} both leave it; they
// are reported 1-based as atoms 1 and 2 and atoms 3 and 4.
TEST(FragmentMolecule, ReportsEveryCutBondAndReturnsNothing) {
    const Molecule molecule = make_molecule(
        {{"C", 0, 0, 0}, {"C", 1, 0, 0}, {"C", 2, 0, 0}, {"C", 3, 0, 0}},
        {{0, 1}, {2, 1}, {2, 3}, {3, 0}});
    const auto partition = make_partition(4, {{3, "middle", {1, 2}}, {4, "", {0, 3}}});
    // The earlier Note must survive: make_fragment_molecule appends to the vector it is given.
    std::vector<Diagnostic> diagnostics = {Diagnostic{DiagnosticSeverity::Note, "earlier", "kept"}};
    EXPECT_FALSE(make_fragment_molecule(molecule, partition, 0, diagnostics).has_value());
    EXPECT_EQ(lines_of(diagnostics),
              (std::vector<std::string>{
                  "? earlier | kept",
                  "E tarneda.charge.fragment-cuts-bond | fragment 'middle' cuts the bond between "
                  "atoms 1 and 2; EEM fragments must follow molecular connectivity",
                  "E tarneda.charge.fragment-cuts-bond | fragment 'middle' cuts the bond between "
                  "atoms 3 and 4; EEM fragments must follow molecular connectivity"}));
}

// Atoms 7 and 9 each give a range error. Bonds {0, 5} and {2, 8} each give a bond-range error,
// including the one whose in-range end lies in the other group. The not-connected bond to atom 9
// adds none.
TEST(FragmentMolecule, ReportsEveryAtomAndBondOutsideTheMolecule) {
    const Molecule molecule = make_molecule(
        {{"C", 0, 0, 0}, {"C", 1.5, 0, 0}, {"C", 3, 0, 0}},
        {{0, 5}, {1, 2}, {2, 8}, {0, 9, 0, false}});
    // A hand-built group: the partition constructor would refuse it.
    const auto partition = make_partition(3, {{4, "", {0, 7, 9}}, {5, "", {1, 2}}});
    std::vector<Diagnostic> diagnostics;
    EXPECT_FALSE(make_fragment_molecule(molecule, partition, 0, diagnostics).has_value());
    EXPECT_EQ(lines_of(diagnostics),
              (std::vector<std::string>{
                  "E tarneda.charge.fragment-range | fragment 'Fragment 4' contains an atom "
                  "outside the molecule",
                  "E tarneda.charge.fragment-range | fragment 'Fragment 4' contains an atom "
                  "outside the molecule",
                  "E tarneda.charge.bond-range | the molecular graph contains an out-of-range "
                  "bond",
                  "E tarneda.charge.bond-range | the molecular graph contains an out-of-range "
                  "bond"}));
}

// A group index past the partition throws std::out_of_range instead of adding a diagnostic.
TEST(FragmentMolecule, GroupIndexOutsideThePartitionThrowsOutOfRange) {
    const Molecule molecule = make_molecule({{"He", 0, 0, 0}}, {});
    const auto partition = make_partition(1, {{1, "", {0}}});
    std::vector<Diagnostic> diagnostics;
    EXPECT_THROW((void)make_fragment_molecule(molecule, partition, 1, diagnostics),
                 std::out_of_range);
}

// A value outside the three named sources is cast in to check the "unknown" fallback. A group
// without a name is labelled with its id.
TEST(FragmentCharges, NamesAndLabels) {
    const std::vector<std::pair<FragmentChargeSource, std::string>> sources = {
        {FragmentChargeSource::InputCharges, "input charges"},
        {FragmentChargeSource::Eem, "EEM"},
        {FragmentChargeSource::SpecifiedSingleAtom, "specified single-atom charge"},
        {static_cast<FragmentChargeSource>(3), "unknown"},
    };
    for (const auto& [source, name] : sources) {
        EXPECT_EQ(fragment_charge_source_name(source), name);
    }
    FragmentGroup group;
    group.id = 12;
    EXPECT_EQ(fragment_label(group), "Fragment 12");
    group.name = "ligand";
    EXPECT_EQ(fragment_label(group), "ligand");
}

}  // namespace

/*
 * Tests molecular-mechanics atom typing for the UFF, GAFF and AMBER families. Molecules are built
 * inline or loaded from fixture files and passed to assignMMTypes. The returned per-atom types are
 * joined into one string and compared with an expected string. Other tests check the status,
 * warnings and perception data on the result, and how applyMMTypes writes a result back onto a
 * molecule. The last group runs each fixture twice: once with its bond table, and once with the
 * bonds cleared so that bonds come from geometry. Expected differences between the two runs are
 * listed explicitly.
 */
#include "chem/atom/mm_type.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "molecule_builder.hpp"

namespace {

using tarn::chem::atom::applyMMTypes;
using tarn::chem::atom::assignMMTypes;
using tarn::chem::atom::BondSource;
using tarn::chem::atom::MMForceField;
using tarn::chem::atom::mmForceFieldName;
using tarn::chem::atom::MMTypeOptions;
using tarn::chem::atom::MMTypeResult;
using tarn::chem::atom::MMTypeStatus;
using tarn::chem::atom::mmTypeStatusName;
using tarn::chem::mol::Molecule;
using tarn::test::addHydrogens;
using tarn::test::makeBond;
using tarn::test::makeMolecule;

constexpr MMForceField kUFF = MMForceField::UFF;
constexpr MMForceField kGAFF = MMForceField::GAFF;
constexpr MMForceField kAMBER = MMForceField::AMBER;

// An untyped atom (empty string) is written as "-" so that a gap shows up in the expected strings.
// For example, {"c3", "", "hc"} becomes "c3 - hc".
std::string joined(const std::vector<std::string>& types) {
    std::string out;
    for (const auto& type : types) {
        out += (out.empty() ? "" : " ") + (type.empty() ? std::string("-") : type);
    }
    return out;
}

// Uses the default options and keeps only the types. Status and warnings are dropped, so tests
// that care about them call assignMMTypes directly.
std::string typesOf(const Molecule& molecule, MMForceField force_field) {
    return joined(assignMMTypes(molecule, force_field).types);
}

/// A molecule whose listed heavy atoms carry the given numbers of explicit
/// hydrogens (appended after the heavy atoms, in that order).
Molecule withHydrogens(Molecule molecule, const std::vector<int>& hydrogens) {
    // A vector position is the heavy-atom index. A vector shorter than the atom list leaves the
    // remaining atoms without added hydrogens. For example, {3} on acetate puts three hydrogens on
    // atom 0 only.
    for (std::size_t atom = 0; atom < hydrogens.size(); ++atom) {
        addHydrogens(molecule, atom, hydrogens[atom]);
    }
    return molecule;
}

// The cases show which statuses succeed. Only InvalidInput (3) fails. Empty counts as both
// successful and complete, Partial succeeds without being complete, and out-of-range values (4,
// -2) are named "unknown" while still reporting success and not complete.
TEST(MMTypeNamesTest, StatusNamesAndAccessors) {
    const struct {
        int value;
        const char* name;
        bool success;
        bool complete;
    } cases[] = {
        {0, "empty", true, true},          {1, "complete", true, true},
        {2, "partial", true, false},       {3, "invalid input", false, false},
        {4, "unknown", true, false},       {-2, "unknown", true, false},
    };
    for (const auto& c : cases) {
        // Only the status is set, so any differences in name, success and completeness come from
        // the status alone.
        MMTypeResult result;
        result.status = static_cast<MMTypeStatus>(c.value);
        EXPECT_EQ(mmTypeStatusName(result.status), c.name);
        EXPECT_EQ(result.statusString(), c.name);
        EXPECT_EQ(result.success(), c.success) << c.value;
        EXPECT_EQ(result.complete(), c.complete) << c.value;
    }
}

TEST(MMTypeTest, SmallMoleculesInAllThreeForceFields) {
    // Acetate has a -1 charge on O3 and three hydrogens on the methyl carbon. Its carboxylate
    // oxygens are typed alike (O_2, o, O2) even though one bond is double.
    Molecule acetate = withHydrogens(
        makeMolecule({"C", "C", "O", "O"}, {{0, 1, 1}, {1, 2, 2}, {1, 3, 1}}, {0, 0, 0, -1}),
        {3});
    // Formamide gives N two hydrogens and C one. The hydrogen on the carbonyl carbon is typed
    // differently (h5/H5) from the two on N (hn/H).
    Molecule formamide =
        withHydrogens(makeMolecule({"N", "C", "O"}, {{0, 1, 1}, {1, 2, 2}}), {2, 1});
    const struct {
        const char* label;
        Molecule molecule;
        const char* uff;
        const char* gaff;
        const char* amber;
    } cases[] = {
        {"methane", withHydrogens(makeMolecule({"C"}, {}), {4}), "C_3 H_ H_ H_ H_",
         "c3 hc hc hc hc", "CT HC HC HC HC"},
        {"water", withHydrogens(makeMolecule({"O"}, {}), {2}), "O_3 H_ H_", "ow ho ho",
         "OW HW HW"},
        {"benzene",
         withHydrogens(makeMolecule(std::vector<std::string>(6, "C"),
                                    {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2},
                                     {5, 0, 1}}),
                       {1, 1, 1, 1, 1, 1}),
         "C_R C_R C_R C_R C_R C_R H_ H_ H_ H_ H_ H_", "ca ca ca ca ca ca ha ha ha ha ha ha",
         "CA CA CA CA CA CA HA HA HA HA HA HA"},
        {"acetate", acetate, "C_3 C_2 O_2 O_2 H_ H_ H_", "c3 c o o hc hc hc",
         "CT C O2 O2 HC HC HC"},
        {"formamide", formamide, "N_2 C_2 O_2 H_ H_ H_", "n c o hn hn h5", "N C O H H H5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typesOf(c.molecule, kUFF), c.uff) << c.label;
        EXPECT_EQ(typesOf(c.molecule, kGAFF), c.gaff) << c.label;
        EXPECT_EQ(typesOf(c.molecule, kAMBER), c.amber) << c.label;
        // The GAFF run also checks that the result is Complete with no warnings, echoes the
        // requested family, and holds one environment per atom and one bond record per input bond.
        const MMTypeResult result = assignMMTypes(c.molecule, kGAFF);
        EXPECT_EQ(result.status, MMTypeStatus::Complete) << c.label;
        EXPECT_TRUE(result.warnings.empty()) << c.label;
        EXPECT_EQ(result.force_field, kGAFF);
        EXPECT_EQ(result.environments.size(), c.molecule.atoms.size());
        EXPECT_EQ(result.bonds.size(), c.molecule.bonds.size());
    }
}

// In the expected GAFF strings, inner conjugated atoms joined by a single bond share a type: C1
// and C2 of hexatriene are both ce. Across the inner double bond the type switches: C2 is ce and
// C3 is cf. Terminal atoms keep their plain sp2 or sp type.
TEST(MMTypeTest, ConjugatedChainsAlternate) {
    const Molecule butadiene =
        makeMolecule({"C", "C", "C", "C"}, {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}});
    const Molecule hexatriene = makeMolecule(
        std::vector<std::string>(6, "C"), {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2}});
    const Molecule hexatriyne = makeMolecule(
        std::vector<std::string>(6, "C"), {{0, 1, 3}, {1, 2, 1}, {2, 3, 3}, {3, 4, 1}, {4, 5, 3}});
    // The same bonds listed from the other end with begin and end swapped.
    const Molecule reversed = makeMolecule(
        std::vector<std::string>(6, "C"), {{5, 4, 2}, {4, 3, 1}, {3, 2, 2}, {2, 1, 1}, {1, 0, 2}});
    const Molecule diimine =
        makeMolecule({"N", "C", "C", "N"}, {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}});
    const Molecule azadiene =
        makeMolecule({"C", "C", "N", "C", "C", "N", "C"},
                     {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 1}, {5, 6, 2}});
    // The reversed chain lists the same bonds from the other end with begin and end swapped. It
    // must give the same string as hexatriene, so the alternation does not depend on numbering or
    // bond direction.
    const struct {
        const char* label;
        Molecule molecule;
        const char* gaff;
    } cases[] = {
        {"butadiene", butadiene, "c2 ce ce c2"},
        {"hexatriene", hexatriene, "c2 ce ce cf cf c2"},
        {"hexatriyne", hexatriyne, "c1 cg cg ch ch c1"},
        {"hexatriene numbered backwards", reversed, "c2 ce ce cf cf c2"},
        // Terminal imine N has no single bond to an unsaturated atom.
        {"1,4-diazabutadiene", diimine, "n2 ce ce n2"},
        // N2 is a chain candidate; C3's only single bond leads to the sp3
        // C4, so C3 and N5 are not.
        {"azadiene chain", azadiene, "c2 ce ne c2 c3 n2 c2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typesOf(c.molecule, kGAFF), c.gaff) << c.label;
    }
}

TEST(MMTypeTest, AlternatingPassFollowsInputAromaticBonds) {
    // Pyrrole with every ring bond typed aromatic by the input: across such
    // bonds equal types keep their side and different types switch, so the
    // result does not depend on a Kekule structure.
    Molecule pyrrole = makeMolecule({"C", "C", "C", "N", "C"},
                                    {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 4, 4}, {4, 0, 4}});
    // The single hydrogen sits on N (index 3), so the ring N is na and its hydrogen hn.
    addHydrogens(pyrrole, 3, 1);
    EXPECT_EQ(typesOf(pyrrole, kGAFF), "cd cd cc na cc hn");
    // The same ring with "ar" bond types and order 1.
    for (auto& bond : pyrrole.bonds) {
        if (bond.order == 4) {
            bond.order = 1;
            bond.type = "ar";
        }
    }
    EXPECT_EQ(typesOf(pyrrole, kGAFF), "cd cd cc na cc hn");
}

TEST(MMTypeTest, GaffRuleBranches) {
    // Hydrogens are explicit where their types are part of the check.
    const struct {
        const char* label;
        Molecule molecule;
        const char* gaff;
    } cases[] = {
        {"phosphine", withHydrogens(makeMolecule({"P"}, {}), {3}), "p3 hp hp hp"},
        {"dichloromethane",
         withHydrogens(makeMolecule({"C", "Cl", "Cl"}, {{0, 1, 1}, {0, 2, 1}}), {2}),
         "c3 cl cl h2 h2"},
        {"bromo and iodo", makeMolecule({"C", "Br", "I", "F"}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}),
         "c3 br i f"},
        {"thioacetone", makeMolecule({"C", "C", "C", "S"}, {{0, 1, 1}, {1, 2, 1}, {1, 3, 2}}),
         "c3 c c3 s"},
        {"dimethyl sulfide", makeMolecule({"C", "S", "C"}, {{0, 1, 1}, {1, 2, 1}}), "c3 ss c3"},
        {"vinyl methyl sulfoxide",
         makeMolecule({"C", "C", "S", "O", "C"}, {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {2, 4, 1}}),
         "c2 ce sx o c3"},
        {"vinyl methyl sulfone",
         makeMolecule({"C", "C", "S", "O", "O", "C"},
                      {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {2, 4, 2}, {2, 5, 1}}),
         "c2 ce sy o o c3"},
        {"dimethyl sulfone",
         makeMolecule({"C", "S", "O", "O", "C"}, {{0, 1, 1}, {1, 2, 2}, {1, 3, 2}, {1, 4, 1}}),
         "c3 s6 o o c3"},
        {"S with two double bonds", makeMolecule({"C", "S", "C"}, {{0, 1, 2}, {1, 2, 2}}),
         "c s2 c"},
        {"vinylphosphonic acid",
         makeMolecule({"C", "C", "P", "O", "O", "O"},
                      {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {2, 4, 1}, {2, 5, 1}}),
         "c2 ce py o oh oh"},
        {"trimethylphosphine oxide",
         makeMolecule({"P", "O", "C", "C", "C"}, {{0, 1, 2}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}}),
         "p5 o c3 c3 c3"},
        {"methyl vinyl phosphine oxide",
         makeMolecule({"C", "C", "P", "O", "C"}, {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {2, 4, 1}}),
         "c2 ce px o c3"},
        {"dimethylphosphine oxide",
         makeMolecule({"P", "O", "C", "C"}, {{0, 1, 2}, {0, 2, 1}, {0, 3, 1}}), "p4 o c3 c3"},
        {"phosphaalkene", makeMolecule({"C", "P", "C"}, {{0, 1, 1}, {1, 2, 2}}), "c3 pe c2"},
        {"methylphosphinidene", makeMolecule({"C", "P"}, {{0, 1, 1}}), "c3 p2"},
        {"methoxide", makeMolecule({"C", "O"}, {{0, 1, 1}}, {0, -1}), "c3 o"},
        {"acetone", makeMolecule({"C", "C", "O", "C"}, {{0, 1, 1}, {1, 2, 2}, {1, 3, 1}}),
         "c3 c o c3"},
        // A carbon with three neighbours and two double bonds to oxygen.
        {"C(=O)(=O)C", makeMolecule({"C", "O", "O", "C"}, {{0, 1, 2}, {0, 2, 2}, {0, 3, 1}}),
         "ce o o c3"},
        {"tetramethylammonium",
         makeMolecule({"N", "C", "C", "C", "C"}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}},
                      {1}),
         "n4 c3 c3 c3 c3"},
        {"methylimine", makeMolecule({"C", "N", "C"}, {{0, 1, 1}, {1, 2, 2}}), "c3 n2 c2"},
        {"methylamine", makeMolecule({"C", "N"}, {{0, 1, 1}}), "c3 n3"},
        {"uncharged nitro group",
         makeMolecule({"C", "N", "O", "O"}, {{0, 1, 1}, {1, 2, 2}, {1, 3, 1}}), "c3 no o oh"},
        {"silane hydrogens", withHydrogens(makeMolecule({"Si"}, {}), {4}), "- h h h h"},
        {"borane hydrogen", withHydrogens(makeMolecule({"B"}, {}), {3}), "- h h h"},
        // Phosphinine: the ring is aromatic (P contributes one electron).
        {"phosphinine",
         makeMolecule({"P", "C", "C", "C", "C", "C"},
                      {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2}, {5, 0, 1}}),
         "pb ca ca ca ca ca"},
        // Thiophene sulfur, aromatic.
        {"thiophene",
         makeMolecule({"S", "C", "C", "C", "C"},
                      {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 0, 1}}),
         "ss cc cd cd cc"},
        // 2-pyranone: C next to the ring O is cc, C next to the carbonyl cd.
        {"2-pyranone",
         makeMolecule({"O", "C", "C", "C", "C", "C", "O"},
                      {{0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2}, {5, 0, 1},
                       {1, 6, 2}}),
         "os c cd ca ca cc o"},
        // Cyclic conjugated N in a non-aromatic ring.
        {"2H-pyrrole-like ring N",
         makeMolecule({"N", "C", "C", "C", "C"},
                      {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 0, 1}}),
         "nc cc cc cd c3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typesOf(c.molecule, kGAFF), c.gaff) << c.label;
    }
}

// Elements without an AMBER rule (Si, Xe, Na) stay untyped, but a hydrogen on Si is still typed H.
// The two vinyl-hydrogen cases differ only in whether the fluorines sit on the hydrogen's own
// carbon (H4) or on the other alkene carbon (HA). The thiol case has no explicit hydrogen on S and
// still gives SH.
TEST(MMTypeTest, AmberRuleBranches) {
    const struct {
        const char* label;
        Molecule molecule;
        const char* amber;
    } cases[] = {
        {"phosphine", withHydrogens(makeMolecule({"P"}, {}), {3}), "P HP HP HP"},
        {"silane: Si has no rule", withHydrogens(makeMolecule({"Si"}, {}), {1}), "- H"},
        {"dichloromethane",
         withHydrogens(makeMolecule({"C", "Cl", "Cl"}, {{0, 1, 1}, {0, 2, 1}}), {2}),
         "CT Cl Cl H2 H2"},
        {"halogens", makeMolecule({"C", "F", "Br", "I"}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}),
         "CT F Br I"},
        {"vinyl H beside a CF2 group",
         withHydrogens(makeMolecule({"C", "C", "F", "F"}, {{0, 1, 2}, {0, 2, 1}, {0, 3, 1}}),
                       {0, 1}),
         "CM CM F F HA"},
        {"vinyl H on CF", withHydrogens(makeMolecule({"C", "C", "F"}, {{0, 1, 2}, {1, 2, 1}}),
                                        {0, 1}),
         "CM CM F H4"},
        {"ethyne", withHydrogens(makeMolecule({"C", "C"}, {{0, 1, 3}}), {1, 1}), "CY CY HA HA"},
        {"methoxide O2", makeMolecule({"C", "O"}, {{0, 1, 1}}, {0, -1}), "CT O2"},
        {"methylamine N3", makeMolecule({"C", "N"}, {{0, 1, 1}}), "CT N3"},
        {"imine N2", makeMolecule({"C", "N", "C"}, {{0, 1, 1}, {1, 2, 2}}), "CT N2 CM"},
        {"thiol H count", makeMolecule({"C", "S"}, {{0, 1, 1}}), "CT SH"},
        {"xenon (Z > 53)", makeMolecule({"Xe"}, {}), "-"},
        {"sodium", makeMolecule({"Na"}, {}), "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typesOf(c.molecule, kAMBER), c.amber) << c.label;
    }
}

TEST(MMTypeTest, HighlyConnectedAtoms) {
    // One carbon bonded to thousands of hydrogens and to one neighbour that
    // decides every hydrogen's type; typing must stay proportional to the
    // bond count.
    const std::size_t hydrogens = 20000;
    const struct {
        const char* label;
        const char* neighbor;
        int charge;
        const char* gaff;
        const char* amber;
    } cases[] = {
        {"ammonium neighbour", "N", 1, "hx", "H1"},
        {"fluorine neighbour", "F", 0, "h1", "H1"},
        {"carbon neighbour", "C", 0, "hc", "HC"},
    };
    for (const auto& c : cases) {
        // The charge applies only to the neighbour at index 1. With N and +1 this makes an
        // ammonium group, which changes every hydrogen's GAFF type to hx.
        Molecule molecule = makeMolecule({"C", c.neighbor}, {{0, 1, 1}}, {0, c.charge});
        addHydrogens(molecule, 0, static_cast<int>(hydrogens));
        const MMTypeResult gaff = assignMMTypes(molecule, kGAFF);
        const MMTypeResult amber = assignMMTypes(molecule, kAMBER);
        ASSERT_EQ(gaff.types.size(), hydrogens + 2) << c.label;
        EXPECT_EQ(gaff.types[0], "c3") << c.label;
        EXPECT_EQ(amber.types[0], "CT") << c.label;
        // ASSERT stops at the first mismatch, so a wrong rule does not produce 20000 failure
        // messages.
        for (std::size_t h = 2; h < hydrogens + 2; ++h) {
            ASSERT_EQ(gaff.types[h], c.gaff) << c.label << " " << h;
            ASSERT_EQ(amber.types[h], c.amber) << c.label << " " << h;
        }
    }
}

TEST(MMTypeTest, UffRuleBranches) {
    Molecule siloxane = makeMolecule({"Si", "O", "Si"}, {{0, 1, 1}, {1, 2, 1}});
    Molecule cyclopentadiene = withHydrogens(
        makeMolecule({"C", "C", "C", "C", "C"},
                     {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 0, 1}}),
        {2, 1, 1, 1, 1});
    // Each of the two hydrogens is bonded to both borons, which makes them bridging (H_b). Each
    // boron then has two neighbours and is typed trigonal B_2.
    Molecule diborane = makeMolecule({"B", "B", "H", "H"},
                                     {{0, 2, 1}, {1, 2, 1}, {0, 3, 1}, {1, 3, 1}});
    const struct {
        const char* label;
        Molecule molecule;
        const char* uff;
    } cases[] = {
        {"lone H", makeMolecule({"H"}, {}), "H_"},
        {"bridging H and trigonal B", diborane, "B_2 B_2 H_b H_b"},
        {"BF4-", makeMolecule({"B", "F", "F", "F", "F"},
                              {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}}, {-1}),
         "B_3 F_ F_ F_ F_"},
        {"cyclopentadiene CH carbons", cyclopentadiene,
         "C_3 C_R C_R C_R C_R H_ H_ H_ H_ H_ H_"},
        {"ethyne", makeMolecule({"C", "C"}, {{0, 1, 3}}), "C_1 C_1"},
        {"carbon monoxide", makeMolecule({"C", "O"}, {{0, 1, 3}}), "C_1 O_1"},
        {"nitrile", makeMolecule({"C", "C", "N"}, {{0, 1, 1}, {1, 2, 3}}), "C_3 C_1 N_1"},
        {"pyridine N",
         makeMolecule({"N", "C", "C", "C", "C", "C"},
                      {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2}, {5, 0, 1}}),
         "N_R C_R C_R C_R C_R C_R"},
        {"furan O",
         makeMolecule({"O", "C", "C", "C", "C"},
                      {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 0, 1}}),
         "O_R C_R C_R C_R C_R"},
        {"siloxane O", siloxane, "Si3 O_3_z Si3"},
        {"phosphine", makeMolecule({"P"}, {}), "P_3+3"},
        {"PF5", makeMolecule({"P", "F", "F", "F", "F", "F"},
                             {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {0, 5, 1}}),
         "P_3+5 F_ F_ F_ F_ F_"},
        {"P on a metal", makeMolecule({"P", "Fe"}, {{0, 1, 1}}), "P_3+q Fe6+2"},
        {"thiophene S",
         makeMolecule({"S", "C", "C", "C", "C"},
                      {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 0, 1}}),
         "S_R C_R C_R C_R C_R"},
        {"S with charge 6", makeMolecule({"S"}, {}, {6}), "S_3+6"},
        {"S with charge 4", makeMolecule({"S"}, {}, {4}), "S_3+4"},
        {"S with charge 5", makeMolecule({"S"}, {}, {5}), "S_3+4"},
        {"thione S", makeMolecule({"C", "S"}, {{0, 1, 2}}), "C_2 S_2"},
        {"sulfide S, two neighbours", makeMolecule({"C", "S", "C"}, {{0, 1, 1}, {1, 2, 1}}),
         "C_3 S_3+2 C_3"},
        {"Ti3", makeMolecule({"Ti", "Cl", "Cl", "Cl"}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}),
         "Ti3+4 Cl Cl Cl"},
        {"Ti lone", makeMolecule({"Ti"}, {}), "Ti6+4"},
        {"Fe3", makeMolecule({"Fe", "Cl", "Cl", "Cl"}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}),
         "Fe3+2 Cl Cl Cl"},
        {"Mo3", makeMolecule({"Mo", "O", "O", "O"}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}),
         "Mo3+6 O_3 O_3 O_3"},
        {"W3 charge 4", makeMolecule({"W", "F", "F", "F"}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}, {4}),
         "W_3+4 F_ F_ F_"},
        {"W3 charge 6", makeMolecule({"W", "F", "F", "F"}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}, {6}),
         "W_3+6 F_ F_ F_"},
        {"W3 neutral", makeMolecule({"W", "F", "F", "F"}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}),
         "W_6+6 F_ F_ F_"},
        {"Re3", makeMolecule({"Re", "F", "F", "F"}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}),
         "Re3+7 F_ F_ F_"},
        {"Re lone", makeMolecule({"Re"}, {}), "Re6+5"},
        {"lawrencium", makeMolecule({"Lr"}, {}), "Lw6+3"},
        {"rutherfordium (Z > 103)", makeMolecule({"Rf"}, {}), "Lw6+3"},
        {"oganesson (Z > 103)", makeMolecule({"Og"}, {}), "Lw6+3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typesOf(c.molecule, kUFF), c.uff) << c.label;
    }
}

TEST(MMTypeTest, UffDefaultTable) {
    // Every element 1-103 on its own: the default table, apart from the
    // elements whose lone-atom rules give something else.
    const char* expected[] = {
        "",
        "H_",    "He4+4", "Li",    "Be3+2", "B_2",   "C_3",   "N_3",   "O_3",   "F_",    "Ne4+4",
        "Na",    "Mg3+2", "Al3",   "Si3",   "P_3+3", "S_3+2", "Cl",    "Ar4+4", "K_",    "Ca6+2",
        "Sc3+3", "Ti6+4", "V_3+5", "Cr6+3", "Mn6+2", "Fe6+2", "Co6+3", "Ni4+2", "Cu3+1", "Zn3+2",
        "Ga3+3", "Ge3",   "As3+3", "Se3+2", "Br",    "Kr4+4", "Rb",    "Sr6+2", "Y_3+3", "Zr3+4",
        "Nb3+5", "Mo6+6", "Tc6+5", "Ru6+2", "Rh6+3", "Pd4+2", "Ag1+1", "Cd3+2", "In3+3", "Sn3",
        "Sb3+3", "Te3+2", "I_",    "Xe4+4", "Cs",    "Ba6+2", "La3+3", "Ce6+3", "Pr6+3", "Nd6+3",
        "Pm6+3", "Sm6+3", "Eu6+3", "Gd6+3", "Tb6+3", "Dy6+3", "Ho6+3", "Er6+3", "Tm6+3", "Yb6+3",
        "Lu6+3", "Hf3+4", "Ta3+5", "W_6+6", "Re6+5", "Os6+6", "Ir6+3", "Pt4+2", "Au4+3", "Hg1+2",
        "Tl3+3", "Pb3",   "Bi3+3", "Po3+2", "At",    "Rn4+4", "Fr",    "Ra6+2", "Ac6+3", "Th6+4",
        "Pa6+4", "U_6+4", "Np6+4", "Pu6+4", "Am6+4", "Cm6+3", "Bk6+3", "Cf6+3", "Es6+3", "Fm6+3",
        "Md6+3", "No6+3", "Lw6+3",
    };
    const char* symbols[] = {
        "",   "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si",
        "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu",
        "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru",
        "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr",
        "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",
        "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
        "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr",
    };
    for (int z = 1; z <= 103; ++z) {
        const Molecule lone = makeMolecule({symbols[z]}, {});
        EXPECT_EQ(typesOf(lone, kUFF), expected[z]) << symbols[z];
    }
}

TEST(MMTypeTest, UnknownElements) {
    // "Xx" is an unrecognised symbol and "" an empty one. Only atoms 0 and 1 are bonded.
    const Molecule molecule = makeMolecule({"C", "Xx", ""}, {{0, 1, 1}});
    // For every family the carbon is still typed, while both unknown atoms stay untyped and the
    // status is Partial. The empty symbol produces warnings without a symbol in parentheses.
    for (MMForceField force_field : {kUFF, kGAFF, kAMBER}) {
        const MMTypeResult result = assignMMTypes(molecule, force_field);
        const std::string name = mmForceFieldName(force_field);
        EXPECT_EQ(result.status, MMTypeStatus::Partial) << name;
        ASSERT_EQ(result.types.size(), 3u);
        EXPECT_FALSE(result.types[0].empty()) << name;
        EXPECT_TRUE(result.types[1].empty()) << name;
        EXPECT_TRUE(result.types[2].empty()) << name;
        // Perception warnings first, then the typing warnings in atom order.
        EXPECT_EQ(result.warnings,
                  (std::vector<std::string>{"Unknown element for atom 1: Xx",
                                            "Unknown element for atom 2",
                                            "No " + name + " type rule matched atom 1 (Xx)",
                                            "No " + name + " type rule matched atom 2"}))
            << name;
    }
}

TEST(MMTypeTest, UnknownForceField) {
    const Molecule molecule = makeMolecule({"C"}, {});
    // A family value of 7 is out of range. The result is InvalidInput, keeps the raw value in
    // force_field, carries one warning, and has no types or environments.
    const MMTypeResult result = assignMMTypes(molecule, static_cast<MMForceField>(7));
    EXPECT_EQ(result.status, MMTypeStatus::InvalidInput);
    EXPECT_EQ(static_cast<int>(result.force_field), 7);
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{"Unknown molecular-mechanics force-field family"});
    EXPECT_TRUE(result.types.empty());
    EXPECT_TRUE(result.environments.empty());
    EXPECT_EQ(mmForceFieldName(result.force_field), "unknown");
}

TEST(MMTypeTest, PerceptionOutcomesDecideTheStatus) {
    // No atoms: empty.
    const MMTypeResult empty = assignMMTypes(Molecule{}, kGAFF);
    EXPECT_EQ(empty.status, MMTypeStatus::Empty);
    EXPECT_TRUE(empty.types.empty());
    EXPECT_TRUE(empty.warnings.empty());

    // Bad perception options: invalid input with the perception warning.
    MMTypeOptions bad;
    // A maximum cycle size of 2 is rejected because it must be at least 3. The perception warning
    // becomes the result's only warning, and no types are produced.
    bad.perception.maximum_cycle_size = 2;
    const MMTypeResult invalid = assignMMTypes(makeMolecule({"C"}, {}), kAMBER, bad);
    EXPECT_EQ(invalid.status, MMTypeStatus::InvalidInput);
    EXPECT_EQ(invalid.warnings, std::vector<std::string>{
                                    "AtomPerceptionOptions::maximum_cycle_size must be at least 3"});
    EXPECT_TRUE(invalid.types.empty());

    // A partial perception (a bad bond) with every atom typed: partial.
    const Molecule bad_bond = makeMolecule({"C", "C"}, {{0, 1, 1}, {0, 7, 1}});
    const MMTypeResult partial = assignMMTypes(bad_bond, kUFF);
    EXPECT_EQ(partial.status, MMTypeStatus::Partial);
    EXPECT_EQ(joined(partial.types), "C_3 C_3");
    EXPECT_EQ(partial.warnings,
              std::vector<std::string>{"Bond 1 references an atom outside the molecule"});

    // The cycle limit is passed through.
    MMTypeOptions one_cycle;
    // Naphthalene has more rings than the limit of 1. Only one ring is kept, cycle_limit_reached
    // is set, and the status drops to Partial. Because the bonds came from the input,
    // bonds_from_geometry stays false.
    one_cycle.perception.maximum_cycle_count = 1;
    const Molecule naphthalene = makeMolecule(
        std::vector<std::string>(10, "C"),
        {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2}, {5, 6, 1}, {6, 7, 2}, {7, 8, 1},
         {8, 3, 1}, {8, 9, 2}, {9, 0, 1}});
    const MMTypeResult limited = assignMMTypes(naphthalene, kGAFF, one_cycle);
    EXPECT_TRUE(limited.cycle_limit_reached);
    EXPECT_EQ(limited.rings.size(), 1u);
    EXPECT_EQ(limited.status, MMTypeStatus::Partial);
    EXPECT_FALSE(limited.bonds_from_geometry);
}

TEST(MMTypeTest, InputAtomTypes) {
    Molecule molecule = withHydrogens(makeMolecule({"C", "O"}, {{0, 1, 1}}), {3, 1});
    // With use_input_atom_types set, a non-blank input type is kept exactly, including its
    // surrounding spaces (hence the double space after " CX "). The blank type on O is replaced by
    // the computed oh. The hydrogen's "hc" replaces the computed h1.
    molecule.atoms[0].atom_type = " CX ";
    molecule.atoms[1].atom_type = "   ";
    molecule.atoms[2].atom_type = "hc";
    MMTypeOptions keep;
    keep.use_input_atom_types = true;
    EXPECT_EQ(joined(assignMMTypes(molecule, kGAFF, keep).types), " CX  oh hc h1 h1 ho");
    // Without the option every input type is ignored, and the first hydrogen gets its computed h1.
    EXPECT_EQ(joined(assignMMTypes(molecule, kGAFF).types), "c3 oh h1 h1 h1 ho");
}

TEST(MMTypeTest, BothEntryPointsAgree) {
    Molecule molecule = withHydrogens(
        makeMolecule({"N", "C", "C", "O"}, {{0, 1, 1}, {1, 2, 1}, {2, 3, 2}}), {2, 2, 1});
    for (MMForceField force_field : {kUFF, kGAFF, kAMBER}) {
        const MMTypeResult a = assignMMTypes(molecule, force_field);
        // The overload taking separate atom and bond lists must give the same types, status and
        // warnings as the one taking a Molecule.
        const MMTypeResult b = assignMMTypes(molecule.atoms, molecule.bonds, force_field);
        EXPECT_EQ(a.types, b.types);
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(a.warnings, b.warnings);
    }
}

TEST(MMTypeTest, ApplyMMTypes) {
    Molecule molecule = withHydrogens(makeMolecule({"O"}, {}), {2});
    molecule.atoms[0].atom_type = "O.3";
    const MMTypeResult result = assignMMTypes(molecule, kAMBER);

    Molecule applied = molecule;
    // With the flag false, mm_force_field and mm_type are set on each atom, and the existing
    // atom_type "O.3" is left as it is.
    applyMMTypes(applied, result, false);
    EXPECT_EQ(applied.atoms[0].mm_force_field, "AMBER");
    EXPECT_EQ(applied.atoms[0].mm_type, "OW");
    EXPECT_EQ(applied.atoms[1].mm_type, "HW");
    EXPECT_EQ(applied.atoms[0].atom_type, "O.3");

    // With the flag true, atom_type is also overwritten with the computed type.
    applyMMTypes(applied, result, true);
    EXPECT_EQ(applied.atoms[0].atom_type, "OW");
    EXPECT_EQ(applied.atoms[2].atom_type, "HW");

    // A copy of the valid result with only its status changed to InvalidInput shows that the
    // status alone causes the rejection.
    MMTypeResult invalid = result;
    invalid.status = MMTypeStatus::InvalidInput;
    try {
        applyMMTypes(applied, invalid, false);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Cannot apply an invalid MM atom-type result");
    }
    // This one-atom molecule is smaller than the three-atom result, so applying the result throws
    // a size mismatch.
    Molecule smaller = makeMolecule({"O"}, {});
    try {
        applyMMTypes(smaller, result, false);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "MM atom-type result size does not match molecule atom count");
    }
    // The size check throws before anything is written, so the atom's mm_type stays empty.
    EXPECT_TRUE(smaller.atoms[0].mm_type.empty());
}

// ---------------------------------------------------------------------------
// Real molecules: RDKit coordinates and Kekule bond tables with formal
// charges. Every type below was checked by hand against the rules.

struct RealCase {
    // name is also the fixture file stem. Each string lists that family's types in the fixture's
    // atom order, heavy atoms first and then hydrogens.
    const char* name;
    const char* gaff;
    const char* amber;
    const char* uff;
};

const RealCase kRealCases[] = {
    {"acetate", "c3 c o o hc hc hc", "CT C O2 O2 HC HC HC", "C_3 C_2 O_2 O_2 H_ H_ H_"},
    {"acetic_acid", "c3 c o oh hc hc hc ho", "CT C O OH HC HC HC HO",
     "C_3 C_2 O_2 O_2 H_ H_ H_ H_"},
    {"acrolein", "c2 ce c o ha ha ha h4", "CM CM C O HA HA HA H4",
     "C_2 C_2 C_2 O_2 H_ H_ H_ H_"},
    {"acrylonitrile", "c2 ce cg n1 ha ha ha", "CM CM CY N2 HA HA HA",
     "C_2 C_2 C_1 N_1 H_ H_ H_"},
    {"aniline", "nh ca ca ca ca ca ca hn hn ha ha ha ha ha",
     "N2 CA CA CA CA CA CA H H HA HA HA HA HA",
     "N_2 C_R C_R C_R C_R C_R C_R H_ H_ H_ H_ H_ H_ H_"},
    {"benzenesulfonamide", "n3 s6 o o ca ca ca ca ca ca hn hn ha ha ha ha ha",
     "N2 S O O CA CA CA CA CA CA H H HA HA HA HA HA",
     "N_3 S_3+2 O_2 O_2 C_R C_R C_R C_R C_R C_R H_ H_ H_ H_ H_ H_ H_"},
    {"biphenyl", "ca ca ca cp ca ca cp ca ca ca ca ca ha ha ha ha ha ha ha ha ha ha",
     "CA CA CA CA CA CA CA CA CA CA CA CA HA HA HA HA HA HA HA HA HA HA",
     "C_R C_R C_R C_R C_R C_R C_R C_R C_R C_R C_R C_R H_ H_ H_ H_ H_ H_ H_ H_ H_ H_"},
    {"butadiene", "c2 ce ce c2 ha ha ha ha ha ha", "CM CM CM CM HA HA HA HA HA HA",
     "C_2 C_2 C_2 C_2 H_ H_ H_ H_ H_ H_"},
    {"caffeine", "c3 na cc nb cc cd c o n c3 c o n c3 h1 h1 h1 h5 h1 h1 h1 h1 h1 h1",
     "CT NB CA NB CA CA C O N CT C O N CT H1 H1 H1 H5 H1 H1 H1 H1 H1 H1",
     "C_3 N_R C_R N_R C_R C_R C_R O_2 N_R C_3 C_R O_2 N_R C_3 H_ H_ H_ H_ H_ H_ H_ H_ H_ H_"},
    {"chloroform", "cl c3 cl cl h3", "Cl CT Cl Cl H3", "Cl C_3 Cl Cl H_"},
    {"cyclobutane", "cy cy cy cy hc hc hc hc hc hc hc hc", "CT CT CT CT HC HC HC HC HC HC HC HC",
     "C_3 C_3 C_3 C_3 H_ H_ H_ H_ H_ H_ H_ H_"},
    {"cyclobutene", "cv cv cy cy ha ha hc hc hc hc", "CM CM CT CT HA HA HC HC HC HC",
     "C_2 C_2 C_3 C_3 H_ H_ H_ H_ H_ H_"},
    {"cyclohexadiene", "cc cd c3 c3 cd cc ha ha hc hc hc hc ha ha",
     "CM CM CT CT CM CM HA HA HC HC HC HC HA HA",
     "C_2 C_2 C_3 C_3 C_2 C_2 H_ H_ H_ H_ H_ H_ H_ H_"},
    {"cyclopropane", "cx cx cx hc hc hc hc hc hc", "CT CT CT HC HC HC HC HC HC",
     "C_3 C_3 C_3 H_ H_ H_ H_ H_ H_"},
    {"cyclopropene", "cu cu cx ha ha hc hc", "CM CM CT HA HA HC HC", "C_2 C_2 C_3 H_ H_ H_ H_"},
    {"cytosine", "nh ca ca cc n c o n hn hn ha h4 hn", "N2 CA CA CA N C O N H H HA H4 H",
     "N_2 C_R C_R C_R N_R C_R O_2 N_R H_ H_ H_ H_ H_"},
    {"dimethyl_ether", "c3 os c3 h1 h1 h1 h1 h1 h1", "CT OS CT H1 H1 H1 H1 H1 H1",
     "C_3 O_3 C_3 H_ H_ H_ H_ H_ H_"},
    {"dimethyl_phosphate", "c3 os p5 o oh os c3 h1 h1 h1 ho h1 h1 h1",
     "CT OS P O OH OS CT H1 H1 H1 HO H1 H1 H1",
     "C_3 O_3 P_3+3 O_2 O_3 O_3 C_3 H_ H_ H_ H_ H_ H_ H_"},
    {"dimethyl_sulfoxide", "c3 s4 c3 o h1 h1 h1 h1 h1 h1", "CT S CT O H1 H1 H1 H1 H1 H1",
     "C_3 S_3+2 C_3 O_2 H_ H_ H_ H_ H_ H_"},
    {"ethanethiol", "c3 c3 sh hc hc hc h1 h1 hs", "CT CT SH HC HC HC H1 H1 HS",
     "C_3 C_3 S_3+2 H_ H_ H_ H_ H_ H_"},
    {"furan", "cd cd cc os cc ha ha h4 h4", "CA CA CA OS CA HA HA H4 H4",
     "C_R C_R C_R O_R C_R H_ H_ H_ H_"},
    {"glycylalanine", "n3 c3 c o n c3 c3 c o oh hn hn h1 h1 hn h1 hc hc hc ho",
     "N3 CT C O N CT CT C O OH H H H1 H1 H H1 HC HC HC HO",
     "N_3 C_3 C_2 O_2 N_2 C_3 C_3 C_2 O_2 O_2 H_ H_ H_ H_ H_ H_ H_ H_ H_ H_"},
    // The charged =NH2+ is n4 before the guanidine test is reached.
    {"guanidinium", "n3 cz n3 n4 hn hn hn hn hn hn", "N2 CM N2 N3 H H H H H H",
     "N_2 C_2 N_2 N_2 H_ H_ H_ H_ H_ H_"},
    {"hexatriene", "c2 ce ce cf cf c2 ha ha ha ha ha ha ha ha",
     "CM CM CM CM CM CM HA HA HA HA HA HA HA HA",
     "C_2 C_2 C_2 C_2 C_2 C_2 H_ H_ H_ H_ H_ H_ H_ H_"},
    {"imidazole", "cc cd nb cc na h4 h4 h5 hn", "CA CA NB CA NA H4 H4 H5 H",
     "C_R C_R N_R C_R N_R H_ H_ H_ H_"},
    {"indole", "ca ca ca ca na cc cd ca ca ha ha ha hn h4 ha ha",
     "CA CA CA CA NA CA CA CA CA HA HA HA H H4 HA HA",
     "C_R C_R C_R C_R N_R C_R C_R C_R C_R H_ H_ H_ H_ H_ H_ H_"},
    {"methane", "c3 hc hc hc hc", "CT HC HC HC HC", "C_3 H_ H_ H_ H_"},
    {"methylammonium", "c3 n4 hx hx hx hn hn hn", "CT N3 H1 H1 H1 H H H",
     "C_3 N_3 H_ H_ H_ H_ H_ H_"},
    {"n_methylacetamide", "c3 c o n c3 hc hc hc hn h1 h1 h1", "CT C O N CT HC HC HC H H1 H1 H1",
     "C_3 C_2 O_2 N_2 C_3 H_ H_ H_ H_ H_ H_ H_"},
    {"nitromethane", "c3 no o o hx hx hx", "CT N3 O O2 H1 H1 H1", "C_3 N_2 O_2 O_2 H_ H_ H_"},
    {"phenol", "oh ca ca ca ca ca ca ho ha ha ha ha ha", "OH CA CA CA CA CA CA HO HA HA HA HA HA",
     "O_2 C_R C_R C_R C_R C_R C_R H_ H_ H_ H_ H_ H_"},
    {"purine", "ca nb ca cd na cc nb cd nb h5 h4 hn h5", "CA NB CA CA NA CA NB CA NB H5 H4 H H5",
     "C_R N_R C_R C_R N_R C_R N_R C_R N_R H_ H_ H_ H_"},
    {"pyrazole", "cd cd nd na cc ha h4 hn h4", "CA CA NB NA CA HA H4 H H4",
     "C_R C_R N_R N_R C_R H_ H_ H_ H_"},
    {"pyridine", "ca ca ca nb ca ca ha ha h4 h4 ha", "CA CA CA NB CA CA HA HA H4 H4 HA",
     "C_R C_R C_R N_R C_R C_R H_ H_ H_ H_ H_"},
    {"pyridone", "o c cd ca ca cc n ha ha ha h4 hn", "O C CA CA CA CA N HA HA HA H4 H",
     "O_2 C_R C_R C_R C_R C_R N_R H_ H_ H_ H_ H_"},
    {"pyrrole", "cd cd cc na cc ha ha h4 hn h4", "CA CA CA NA CA HA HA H4 H H4",
     "C_R C_R C_R N_R C_R H_ H_ H_ H_ H_"},
    {"thiazole", "cd cc ss cd nb h4 h4 h5", "CA CA S CA NB H4 H4 H5",
     "C_R C_R S_R C_R N_R H_ H_ H_"},
    {"trimethylphosphine", "c3 p3 c3 c3 h1 h1 h1 h1 h1 h1 h1 h1 h1",
     "CT P CT CT H1 H1 H1 H1 H1 H1 H1 H1 H1", "C_3 P_3+3 C_3 C_3 H_ H_ H_ H_ H_ H_ H_ H_ H_"},
    {"water", "ow ho ho", "OW HW HW", "O_3 H_ H_"},
};

Molecule realMolecule(const std::string& name) {
    // Fixtures are read from mm_type/<name>.txt by the test helper.
    return tarn::test::readTypingFixture("mm_type/" + name + ".txt");
}

TEST(MMTypeRealMoleculesTest, FromBondTables) {
    for (const RealCase& c : kRealCases) {
        const Molecule molecule = realMolecule(c.name);
        // These guards make sure the fixture loaded, and that a molecule with more than one atom
        // has a bond table, so this test never drops silently into the geometry path.
        ASSERT_FALSE(molecule.atoms.empty()) << c.name;
        ASSERT_FALSE(molecule.bonds.empty() && molecule.atoms.size() > 1) << c.name;
        const struct {
            MMForceField force_field;
            const char* expected;
        } runs[] = {{kGAFF, c.gaff}, {kAMBER, c.amber}, {kUFF, c.uff}};
        for (const auto& run : runs) {
            const MMTypeResult result = assignMMTypes(molecule, run.force_field);
            EXPECT_EQ(joined(result.types), run.expected)
                << c.name << " " << mmForceFieldName(run.force_field);
            // Each real molecule must type fully in all three families, using the bonds from its
            // table.
            EXPECT_EQ(result.status, MMTypeStatus::Complete) << c.name;
            EXPECT_FALSE(result.bonds_from_geometry) << c.name;
        }
    }
}

TEST(MMTypeRealMoleculesTest, FromGeometry) {
    // Geometry alone gives the same types except where the bond orders that
    // geometry yields differ from the bond table's.
    const struct {
        const char* name;
        const char* gaff;
        const char* amber;
        const char* uff;
    } differences[] = {
        // Sulfur has no target valence, so the multiple-bond passes give it
        // a double bond to the ring carbon and the ring loses its Kekule
        // structure.
        {"benzenesulfonamide", "n2 s6 o o c cc cd cd cc c3 hn hn ha ha ha ha hc",
         "N2 S O O C CM CM CM CM CT H H HA HA HA HA HC",
         "N_2 S_3+2 O_2 O_2 C_2 C_2 C_2 C_2 C_2 C_3 H_ H_ H_ H_ H_ H_ H_"},
        {"thiazole", "c3 c sh cc nc h1 h4 h5", "CT C SH CM N2 H1 H4 H5",
         "C_3 C_R S_3+2 C_R N_2 H_ H_ H_"},
        // Phosphorus targets valence 3: P=O never forms and the oxygen keeps
        // an implicit hydrogen.
        {"dimethyl_phosphate", "c3 os p5 oh oh os c3 h1 h1 h1 ho h1 h1 h1",
         "CT OS P OH OH OS CT H1 H1 H1 HO H1 H1 H1",
         "C_3 O_3 P_3+3 O_3 O_3 O_3 C_3 H_ H_ H_ H_ H_ H_ H_"},
        // The guanidinium carbon cannot reach four bonds: its valence stays
        // unresolved and it is sp3.
        {"guanidinium", "n3 c3 n3 n4 hn hn hn hn hn hn", "N3 CT N3 N3 H H H H H H",
         "N_3 C_3 N_3 N_3 H_ H_ H_ H_ H_ H_"},
        // Nitrogen keeps at most three bonds: the C-N bond, the longest,
        // is dropped.
        {"methylammonium", "c3 n4 hc hc hc hn hn hn", "CT N3 HC HC HC H H H",
         "C_3 N_3 H_ H_ H_ H_ H_ H_"},
        // The other Kekule structure of the fused ring puts C7 on the other
        // side of the alternating pass.
        {"purine", "ca nb ca cd na cc nb cc nb h5 h4 hn h5", nullptr, nullptr},
    };
    // Clearing the bonds makes assignMMTypes perceive them from coordinates. Expectations start
    // from the bond-table strings and are replaced by the matching entry in differences. A null
    // AMBER or UFF entry keeps the table value, as for purine, where only GAFF differs.
    for (const RealCase& c : kRealCases) {
        Molecule molecule = realMolecule(c.name);
        molecule.bonds.clear();
        std::string gaff = c.gaff;
        std::string amber = c.amber;
        std::string uff = c.uff;
        for (const auto& d : differences) {
            if (std::string(d.name) == c.name) {
                gaff = d.gaff;
                amber = d.amber ? d.amber : amber;
                uff = d.uff ? d.uff : uff;
            }
        }
        const MMTypeResult result = assignMMTypes(molecule, kGAFF);
        // Only the GAFF result's flag is checked. It confirms that this run really used the
        // geometry path.
        EXPECT_TRUE(result.bonds_from_geometry) << c.name;
        EXPECT_EQ(joined(result.types), gaff) << c.name;
        EXPECT_EQ(typesOf(molecule, kAMBER), amber) << c.name;
        EXPECT_EQ(typesOf(molecule, kUFF), uff) << c.name;
    }
}

}  // namespace

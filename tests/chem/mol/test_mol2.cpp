/*
 * Tests parseMol2 and readMol2File, which read TRIPOS MOL2 text into molecules with atoms, bonds
 * and substructures. Problems are reported with a record number and a one-based line number
 * counted from the start of the input. Records count from 1, and record 0 marks problems outside
 * any record, such as empty input or text before the first MOLECULE header. Atom ids become
 * zero-based positions in bond ends and substructure roots. A faulty molecule header abandons the
 * record, while faults in atom, bond or substructure lines affect that line and keep the molecule.
 */
#include "chem/mol/mol2.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader_test_support.hpp"

namespace {

using namespace tarn::chem::mol;

using test_support::expectDiagnostics;
using Expected = test_support::ExpectedDiagnostic;

// Ends in "/mol/", so fixture names are appended directly.
const std::string kDataDir = test_support::molDataPath("");

// Shape written by Open Babel: blank status-bits line, Gasteiger charges.
const char* kWater =
    "@<TRIPOS>MOLECULE\n"
    "water\n"
    " 3 2 1 0 0\n"
    "SMALL\n"
    "GASTEIGER\n"
    "\n"
    "@<TRIPOS>ATOM\n"
    "      1 O           0.0000    0.0000    0.1173 O.3     1  HOH1       -0.4105\n"
    "      2 H1          0.0000    0.7572   -0.4692 H       1  HOH1        0.2052\n"
    "      3 H2          0.0000   -0.7572   -0.4692 H       1  HOH1        0.2052\n"
    "@<TRIPOS>BOND\n"
    "     1     1     2    1\n"
    "     2     1     3    1\n"
    "@<TRIPOS>SUBSTRUCTURE\n"
    "     1 HOH1        1 GROUP             0       ****  ****    0\n";

// Walks one record through every field. Bond 2 joins atom ids 1 and 3, which become begin 0 and
// end 2. Substructure root atom 1 becomes position 0. The blank line after the charge type leaves
// status_bits and comment empty. Text fields such as dictionary type "0" and chain "****" are kept
// as strings.
TEST(ParseMol2, ReadsOpenBabelStyleRecord) {
    const FormatParseResult result = parseMol2(kWater);
    ASSERT_TRUE(result.success()) << result.errorSummary();
    EXPECT_TRUE(result.warnings.empty());
    ASSERT_EQ(result.molecules.size(), 1u);
    const Molecule& m = result.molecules[0];
    EXPECT_EQ(m.name, "water");
    EXPECT_EQ(m.molecule_type, "SMALL");
    EXPECT_EQ(m.charge_type, "GASTEIGER");
    EXPECT_EQ(m.status_bits, "");
    EXPECT_EQ(m.comment, "");
    ASSERT_EQ(m.atoms.size(), 3u);
    EXPECT_EQ(m.atoms[0].element, "O");
    EXPECT_EQ(m.atoms[0].atom_type, "O.3");
    EXPECT_EQ(m.atoms[0].name, "O");
    EXPECT_EQ(m.atoms[0].serial, 1);
    EXPECT_DOUBLE_EQ(m.atoms[0].z, 0.1173);
    EXPECT_EQ(m.atoms[0].substructure_id, 1);
    EXPECT_EQ(m.atoms[0].substructure_name, "HOH1");
    ASSERT_TRUE(m.atoms[0].partial_charge.has_value());
    EXPECT_DOUBLE_EQ(*m.atoms[0].partial_charge, -0.4105);
    EXPECT_EQ(m.atoms[2].element, "H");
    EXPECT_DOUBLE_EQ(m.atoms[2].y, -0.7572);
    ASSERT_EQ(m.bonds.size(), 2u);
    EXPECT_EQ(m.bonds[1].begin, 0u);
    EXPECT_EQ(m.bonds[1].end, 2u);
    EXPECT_EQ(m.bonds[1].order, 1);
    EXPECT_EQ(m.bonds[1].id, 2);
    EXPECT_EQ(m.bonds[1].type, "1");
    EXPECT_TRUE(m.bonds[1].connected);
    ASSERT_EQ(m.substructures.size(), 1u);
    const Substructure& sub = m.substructures[0];
    EXPECT_EQ(sub.id, 1);
    EXPECT_EQ(sub.name, "HOH1");
    EXPECT_EQ(sub.root_atom, 0u);
    EXPECT_EQ(sub.type, "GROUP");
    EXPECT_EQ(sub.dictionary_type, "0");
    EXPECT_EQ(sub.chain, "****");
    EXPECT_EQ(sub.subtype, "****");
    EXPECT_EQ(sub.inter_bonds, 0);
}

// CRLF line ends and a last line without its newline must give the same record. The unterminated
// copy drops only the final '\n' after the substructure line.
TEST(ParseMol2, SameResultForCrLfAndMissingFinalNewline) {
    const std::string lf = kWater;
    const std::string crlf = test_support::withCrLf(lf);
    const std::string unterminated = lf.substr(0, lf.size() - 1);
    for (const std::string& variant : {crlf, unterminated}) {
        const FormatParseResult result = parseMol2(variant);
        ASSERT_TRUE(result.success()) << result.errorSummary();
        EXPECT_TRUE(result.warnings.empty());
        ASSERT_EQ(result.molecules.size(), 1u);
        const Molecule& m = result.molecules[0];
        EXPECT_EQ(m.name, "water");
        EXPECT_EQ(m.charge_type, "GASTEIGER");
        EXPECT_EQ(m.atoms.size(), 3u);
        EXPECT_EQ(m.bonds.size(), 2u);
        EXPECT_EQ(m.substructures.size(), 1u);
        EXPECT_EQ(m.substructures[0].inter_bonds, 0);
    }
}

// One atom line given by name and type, the normalisation option, then the expected element,
// isotope (0 when none) and whether the element warning appears.
struct ElementCase {
    std::string name;
    std::string type;
    bool normalize;
    std::string element;
    int isotope;
    bool warns;
};

TEST(ParseMol2, ElementFromTypeOrName) {
    const ElementCase cases[] = {
        {"C1", "C.ar", true, "C", 0, false},
        {"C12", "Du", true, "C", 0, false},      // dummy type: element from the name
        {"X", "Du", true, "*", 0, true},
        {"H5", "D", true, "H", 2, false},
        {"H6", "t", true, "H", 3, false},
        {"CL1", "Cl", true, "Cl", 0, false},
        {"CL1", "CL", true, "Cl", 0, false},
        {"CL1", "CL", false, "CL", 0, false},    // known, but left as written
        {"CA", "Du", true, "Ca", 0, false},      // two letters naming an element
        {"HB2", "Du", true, "H", 0, false},      // "Hb" is not an element: first letter
        {"1ZN", "Du", true, "Zn", 0, false},     // leading digits are skipped
        {"lp1", "LP", true, "*", 0, true},       // lone pair: neither Lp nor L
        {"123", "Any", true, "*", 0, true},
        {"Fe1", "Fe", true, "Fe", 0, false},
        {"O1", "O.co2", true, "O", 0, false},
        {"N1", "N.pl3", true, "N", 0, false},
    };
    for (const auto& c : cases) {
        const std::string text = "@<TRIPOS>MOLECULE\nm\n1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 " +
                                 c.name + " 0.0 0.0 0.0 " + c.type + "\n";
        Mol2ParseOptions options;
        options.normalize_elements = c.normalize;
        const FormatParseResult result = parseMol2(text, options);
        const std::string label = c.name + "/" + c.type;
        ASSERT_TRUE(result.success()) << label << ": " << result.errorSummary();
        ASSERT_EQ(result.molecules.size(), 1u) << label;
        const Atom& atom = result.molecules[0].atoms.at(0);
        EXPECT_EQ(atom.element, c.element) << label;
        EXPECT_EQ(atom.isotope, c.isotope) << label;
        if (c.warns) {
            expectDiagnostics(result.warnings,
                              {{1, 7, "MOL2 atom type does not identify a periodic-table element"}},
                              label);
        } else {
            EXPECT_TRUE(result.warnings.empty()) << label;
        }
        // NO_CHARGES and no charge column, so no atom may get a partial charge.
        EXPECT_FALSE(atom.partial_charge.has_value()) << label;
    }
}

// One bond type string with its expected order, connected flag and diagnostic.
struct BondTypeCase {
    std::string type;
    int order;
    bool connected;
    bool warns;
};

TEST(ParseMol2, BondOrderFromType) {
    const BondTypeCase cases[] = {
        {"1", 1, true, false},  {"2", 2, true, false},  {"3", 3, true, false},
        {"ar", 4, true, false}, {"AR", 4, true, false}, {"am", 1, true, false},
        {"du", 1, true, false}, {"un", 1, true, false}, {"nc", 0, false, false},
        {"0", 0, true, false},  {"7", 7, true, false},  {"xyz", 1, true, true},
        {"-1", 1, true, true},
    };
    for (const auto& c : cases) {
        const std::string text =
            "@<TRIPOS>MOLECULE\nm\n2 1\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n"
            "1 C1 0 0 0 C.3\n2 C2 1.5 0 0 C.3\n@<TRIPOS>BOND\n1 1 2 " +
            c.type + "\n";
        // Strict mode moves the fallback diagnostic from warnings to errors but still keeps the
        // molecule and its bond.
        for (const bool strict : {false, true}) {
            Mol2ParseOptions options;
            options.strict = strict;
            const FormatParseResult result = parseMol2(text, options);
            ASSERT_EQ(result.molecules.size(), 1u) << c.type;
            const Molecule& m = result.molecules[0];
            ASSERT_EQ(m.bonds.size(), 1u) << c.type;
            EXPECT_EQ(m.bonds[0].order, c.order) << c.type;
            EXPECT_EQ(m.bonds[0].connected, c.connected) << c.type;
            EXPECT_EQ(m.bonds[0].type, c.type);
            const auto& list = strict ? result.errors : result.warnings;
            if (c.warns) {
                expectDiagnostics(list,
                                  {{1, 10, "unsupported MOL2 bond type; single-bond semantics were used"}},
                                  c.type);
            } else {
                EXPECT_TRUE(result.errors.empty() && result.warnings.empty()) << c.type;
            }
        }
    }
}

// One input with its exact errors and warnings, each given as record, line and message, and the
// number of molecules that survive.
struct DiagnosticCase {
    const char* label;
    std::string text;
    std::vector<Expected> errors;
    std::vector<Expected> warnings;
    std::size_t molecules;
};

const std::string kHead = "@<TRIPOS>MOLECULE\nm\n";  // lines 1-2

TEST(ParseMol2, DiagnosticsWithRecordAndLine) {
    const DiagnosticCase cases[] = {
        {"empty", "", {{0, 0, "MOL2 input is empty"}}, {}, 0},
        {"no molecule", "@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n",
         {{0, 0, "MOL2 input does not contain @<TRIPOS>MOLECULE"}}, {}, 0},
        {"short molecule section", kHead + "1 0\nSMALL\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n",
         {{1, 1, "MOL2 molecule section requires name, counts, type and charge type"}}, {}, 0},
        {"bad counts", kHead + "x 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n",
         {{1, 3, "invalid MOL2 counts line"}}, {}, 0},
        {"one count", kHead + "1\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n",
         {{1, 3, "invalid MOL2 counts line"}}, {}, 0},
        {"negative count", kHead + "1 -1\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n",
         {{1, 3, "invalid MOL2 counts line"}}, {}, 0},
        {"negative substructure count", kHead + "1 0 -2\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n",
         {{1, 3, "invalid MOL2 counts line"}}, {}, 0},
        {"no atom section", kHead + "1 0\nSMALL\nNO_CHARGES\n",
         {{1, 1, "MOL2 record does not contain an ATOM section"}}, {}, 0},
        {"atom count mismatch",
         kHead + "3 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n2 C 1 0 0 C.3\n",
         {{1, 3, "MOL2 atom count does not match the ATOM section"}}, {}, 1},
        {"short atom line", kHead + "1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0\n",
         {{1, 7, "MOL2 atom line requires at least 6 fields"},
          {1, 3, "MOL2 atom count does not match the ATOM section"}},
         {}, 1},
        {"bad atom id", kHead + "1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n0 C 0 0 0 C.3\n",
         {{1, 7, "invalid MOL2 atom id or coordinate"},
          {1, 3, "MOL2 atom count does not match the ATOM section"}},
         {}, 1},
        {"bad coordinate", kHead + "1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 abc 0 C.3\n",
         {{1, 7, "invalid MOL2 atom id or coordinate"},
          {1, 3, "MOL2 atom count does not match the ATOM section"}},
         {}, 1},
        {"nan coordinate", kHead + "1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C nan 0 0 C.3\n",
         {{1, 7, "invalid MOL2 atom id or coordinate"},
          {1, 3, "MOL2 atom count does not match the ATOM section"}},
         {}, 1},
        {"infinite coordinate", kHead + "1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 -inf C.3\n",
         {{1, 7, "invalid MOL2 atom id or coordinate"},
          {1, 3, "MOL2 atom count does not match the ATOM section"}},
         {}, 1},
        {"duplicate atom id",
         kHead + "1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n1 O 1 0 0 O.3\n",
         {{1, 8, "duplicate MOL2 atom id"}}, {}, 1},
        {"bad substructure id and charge",
         kHead + "1 0\nSMALL\nUSER_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3 x RES q\n",
         {},
         {{1, 7, "invalid MOL2 atom substructure id"}, {1, 7, "invalid MOL2 atom partial charge"}}, 1},
        {"bonds declared, no bond section",
         kHead + "1 1\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n",
         {{1, 1, "MOL2 counts declare bonds but no BOND section is present"},
          {1, 3, "MOL2 bond count does not match the BOND section"}},
         {}, 1},
        {"bond errors",
         kHead + "2 1\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n2 C 1 0 0 C.3\n"
                 "@<TRIPOS>BOND\n1 1 2\n0 1 2 1\n1 1 x 1\n1 1 2 1\n1 1 2 1\n2 1 9 1\n3 2 2 1\n",
         {{1, 10, "MOL2 bond line requires at least 4 fields"},
          {1, 11, "invalid MOL2 bond id or atom id"},
          {1, 12, "invalid MOL2 bond id or atom id"},
          {1, 14, "duplicate MOL2 bond id"},
          {1, 15, "MOL2 bond references an unknown atom id"},
          {1, 16, "MOL2 self-bond is not valid"}},
         {}, 1},
        {"duplicate pair in either order",
         kHead + "2 1\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n2 C 1 0 0 C.3\n"
                 "@<TRIPOS>BOND\n1 1 2 1\n2 2 1 2\n",
         {}, {{1, 11, "duplicate MOL2 bond atom pair"}}, 1},
        {"text before the first molecule",
         "# comment\n\nstray text\nmore stray\n" + kHead +
             "1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n",
         {}, {{0, 3, "text before the first MOL2 molecule was ignored"}}, 1},
        {"comment lines before the first molecule",
         "# written by a docking program\n#score -7.2\n\n" + kHead +
             "1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n",
         {}, {}, 1},
        {"duplicate and unsupported sections",
         kHead + "1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n@<TRIPOS>CRYSIN\n1 1 1 90 90 90 1 1\n"
                 "@<TRIPOS>ATOM\n2 O 0 0 0 O.3\n",
         {{1, 10, "duplicate MOL2 @<TRIPOS>ATOM section"}},
         {{1, 8, "unsupported MOL2 section @<TRIPOS>CRYSIN"}}, 1},
        {"substructures declared, none present",
         kHead + "1 0 2\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n",
         {},
         {{1, 1, "MOL2 counts declare substructures but no SUBSTRUCTURE section is present"},
          {1, 3, "MOL2 substructure count does not match the SUBSTRUCTURE section"}},
         1},
        {"substructure warnings",
         kHead + "1 0 2\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n@<TRIPOS>SUBSTRUCTURE\n"
                 "1 RES\nx RES 1\n1 RES1 1\n1 RES2 1\n2 RES2 7\n",
         {},
         {{1, 9, "MOL2 substructure line requires at least 3 fields"},
          {1, 10, "invalid MOL2 substructure id"},
          {1, 12, "duplicate MOL2 substructure id"},
          {1, 13, "MOL2 substructure root references an unknown atom id"}},
         1},
    };
    for (const auto& c : cases) {
        const FormatParseResult result = parseMol2(c.text);
        expectDiagnostics(result.errors, c.errors, std::string(c.label) + " errors");
        expectDiagnostics(result.warnings, c.warnings, std::string(c.label) + " warnings");
        EXPECT_EQ(result.molecules.size(), c.molecules) << c.label;
    }
}

// Non-finite, overflowing and malformed charges each give a warning on the atom line and leave
// partial_charge empty. The record still succeeds.
TEST(ParseMol2, UnreadableChargeLeavesTheAtomWithoutCharge) {
    for (const std::string charge : {"nan", "-inf", "1e999", "0.1.2"}) {
        const FormatParseResult result =
            parseMol2(kHead + "1 0\nSMALL\nUSER_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3 1 RES " + charge + "\n");
        ASSERT_TRUE(result.success()) << charge;
        expectDiagnostics(result.warnings, {{1, 7, "invalid MOL2 atom partial charge"}}, charge);
        EXPECT_FALSE(result.molecules.at(0).atoms.at(0).partial_charge.has_value()) << charge;
    }
}

// The count mismatch fails the result but keeps the molecule with both atoms read. errorSummary
// points at the counts line.
TEST(ParseMol2, AtomCountMismatchKeepsTheAtomsRead) {
    const FormatParseResult result =
        parseMol2(kHead + "3 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n2 C 1 0 0 C.3\n");
    EXPECT_FALSE(result.success());
    ASSERT_EQ(result.molecules.size(), 1u);
    EXPECT_EQ(result.molecules[0].atoms.size(), 2u);
    EXPECT_EQ(result.errorSummary(), "record 1, line 3: MOL2 atom count does not match the ATOM section");
}

TEST(ParseMol2, StrictTurnsWarningsIntoErrors) {
    Mol2ParseOptions options;
    options.strict = true;
    const FormatParseResult result = parseMol2(
        "stray\n" + kHead + "1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 X 0 0 0 Du\n@<TRIPOS>FF_PBC\n", options);
    EXPECT_TRUE(result.warnings.empty());
    expectDiagnostics(result.errors,
                      {{0, 1, "text before the first MOL2 molecule was ignored"},
                       {1, 8, "MOL2 atom type does not identify a periodic-table element"},
                       {1, 9, "unsupported MOL2 section @<TRIPOS>FF_PBC"}},
                      "strict");
    EXPECT_EQ(result.molecules.size(), 1u);
}

// With substructure reading off, the section is skipped without parsing its short line, and the
// declared count of 5 is not compared.
TEST(ParseMol2, SubstructuresAreSkippedWhenNotRead) {
    Mol2ParseOptions options;
    options.read_substructures = false;
    const FormatParseResult result = parseMol2(
        kHead + "1 0 5\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n@<TRIPOS>SUBSTRUCTURE\n1 R\n", options);
    EXPECT_TRUE(result.success());
    EXPECT_TRUE(result.warnings.empty());
    ASSERT_EQ(result.molecules.size(), 1u);
    EXPECT_TRUE(result.molecules[0].substructures.empty());
}

// Blanks and tabs around a section header, and any letter case, are accepted.
TEST(ParseMol2, SectionHeadersIgnoreCaseAndBlanks) {
    const FormatParseResult result = parseMol2(
        "  @<tripos>molecule  \nm\n1 0\nSMALL\nNO_CHARGES\n\t@<Tripos>Atom\n1 C 0 0 0 C.3\n");
    ASSERT_TRUE(result.success()) << result.errorSummary();
    ASSERT_EQ(result.molecules.size(), 1u);
    EXPECT_EQ(result.molecules[0].atoms.size(), 1u);
}

TEST(ParseMol2, CommentLinesInsideSectionsAreNotData) {
    // Shape written by DOCK 6: score comments before every MOLECULE header,
    // so those of the second pose end the first pose's BOND section.
    const auto pose = [](const std::string& substructures) {
        return "@<TRIPOS>MOLECULE\nlig\n2 1 " + substructures + "\nSMALL\nUSER_CHARGES\n\n"
               "@<TRIPOS>ATOM\n"
               "      1 C1          0.0000    0.0000    0.0000 C.3       1 LIG1        0.1000\n"
               "# an atom comment\n"
               "      2 O1          1.4300    0.0000    0.0000 O.3       1 LIG1       -0.1000\n"
               "@<TRIPOS>BOND\n     1    1    2 1\n";
    };
    // Score block of '#' comment lines and a blank line, placed before each pose and after the
    // last.
    const std::string scores =
        "##########                Name:         ZINC000001\n"
        "##########          Grid_Score:           -25.104\n"
        "\n";
    // A comment line sits between the SUBSTRUCTURE header and its data line.
    const std::string substructure = "@<TRIPOS>SUBSTRUCTURE\n# root first\n     1 LIG1        1 RESIDUE\n";
    // Only the second pose declares a substructure, and its section follows its BOND section. Both
    // poses must still match their counts despite the comments around them.
    const FormatParseResult result = parseMol2(scores + pose("0") + scores + pose("1") + substructure + scores);
    ASSERT_TRUE(result.success()) << result.errorSummary();
    EXPECT_TRUE(result.warnings.empty());
    ASSERT_EQ(result.molecules.size(), 2u);
    for (const Molecule& m : result.molecules) {
        EXPECT_EQ(m.atoms.size(), 2u);
        EXPECT_EQ(m.bonds.size(), 1u);
    }
    EXPECT_EQ(result.molecules[1].substructures.size(), 1u);
}

TEST(ParseMol2, SecondRecordIsReadAfterAnAbandonedOne) {
    const FormatParseResult result =
        parseMol2(kHead + "bad\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n" + kHead +
                  "1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 N 0 0 0 N.3\n");
    expectDiagnostics(result.errors, {{1, 3, "invalid MOL2 counts line"}}, "abandoned");
    ASSERT_EQ(result.molecules.size(), 1u);
    EXPECT_EQ(result.molecules[0].atoms.at(0).element, "N");
}

// The fixture has a non-blank status-bits line and a two-line molecule comment, kept with its
// final newline. Atom, bond and substructure status bits are kept as text. gly is the second
// substructure, rooted at atom position 5.
TEST(ParseMol2, SubstructureFieldsStatusBitsAndComment) {
    const FormatParseResult result = readMol2File(kDataDir + "sybyl_substructure.mol2");
    ASSERT_TRUE(result.success()) << result.errorSummary();
    EXPECT_TRUE(result.warnings.empty());
    ASSERT_EQ(result.molecules.size(), 1u);
    const Molecule& m = result.molecules[0];
    EXPECT_EQ(m.name, "ALA-GLY fragment");
    EXPECT_EQ(m.molecule_type, "PROTEIN");
    EXPECT_EQ(m.charge_type, "USER_CHARGES");
    EXPECT_EQ(m.status_bits, "****");
    EXPECT_EQ(m.comment, "backbone only\nsecond comment line\n");
    ASSERT_EQ(m.atoms.size(), 9u);  // Open Babel: 9 atoms, 8 bonds
    ASSERT_EQ(m.bonds.size(), 8u);
    EXPECT_EQ(m.atoms[0].status_bits, "BACKBONE|DICT");
    EXPECT_EQ(m.atoms[4].status_bits, "DICT");
    EXPECT_EQ(m.atoms[5].substructure_id, 2);
    EXPECT_EQ(m.atoms[5].substructure_name, "GLY2");
    EXPECT_DOUBLE_EQ(*m.atoms[6].partial_charge, -0.0252);
    EXPECT_EQ(m.bonds[4].type, "am");
    EXPECT_EQ(m.bonds[4].order, 1);
    EXPECT_EQ(m.bonds[4].status_bits, "BACKBONE|DICT|INTERRES");
    EXPECT_EQ(m.bonds[2].order, 2);
    ASSERT_EQ(m.substructures.size(), 2u);
    const Substructure& gly = m.substructures[1];
    EXPECT_EQ(gly.id, 2);
    EXPECT_EQ(gly.name, "GLY2");
    EXPECT_EQ(gly.root_atom, 5u);
    EXPECT_EQ(gly.type, "RESIDUE");
    EXPECT_EQ(gly.dictionary_type, "4");
    EXPECT_EQ(gly.chain, "A");
    EXPECT_EQ(gly.subtype, "GLY");
    EXPECT_EQ(gly.inter_bonds, 1);
    EXPECT_EQ(gly.status_bits, "ROOT");
    EXPECT_EQ(gly.comment, "");
}

// Fields after the status bits are joined into the comment. A non-integer inter-bond count such as
// "none" leaves inter_bonds empty without a warning.
TEST(ParseMol2, SubstructureCommentAndNonIntegerInterBonds) {
    const FormatParseResult result =
        parseMol2(kHead + "1 0 1\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n@<TRIPOS>SUBSTRUCTURE\n"
                          "1 LIG 0 GROUP 1 B LIG none ROOT a comment here\n");
    ASSERT_TRUE(result.success()) << result.errorSummary();
    EXPECT_TRUE(result.warnings.empty());
    const Substructure& sub = result.molecules.at(0).substructures.at(0);
    EXPECT_FALSE(sub.root_atom.has_value());  // root 0 is not an atom id; no warning
    EXPECT_FALSE(sub.inter_bonds.has_value());
    EXPECT_EQ(sub.status_bits, "ROOT");
    EXPECT_EQ(sub.comment, "a comment here");
}

// Per-molecule atom and bond counts for one fixture, in file order, with its exact warnings.
struct FileCase {
    const char* file;
    std::vector<std::size_t> atoms;
    std::vector<std::size_t> bonds;
    std::vector<Expected> warnings;
};

// Atom and bond counts as Open Babel reports them for the same files.
TEST(ReadMol2File, RealFilesMatchOpenBabelCounts) {
    const FileCase cases[] = {
        // Open Babel stores formal charges in a UNITY_ATOM_ATTR section.
        {"obabel_multi.mol2", {9, 12, 5}, {8, 10, 4},
         {{2, 45, "unsupported MOL2 section @<TRIPOS>UNITY_ATOM_ATTR"}}},
        {"obabel_5dpv.mol2", {35}, {28}, {}},
        {"dioxin.mol2", {22}, {24}, {}},
    };
    for (const auto& c : cases) {
        const FormatParseResult result = readMol2File(kDataDir + c.file);
        ASSERT_TRUE(result.success()) << c.file << ": " << result.errorSummary();
        expectDiagnostics(result.warnings, c.warnings, c.file);
        ASSERT_EQ(result.molecules.size(), c.atoms.size()) << c.file;
        for (std::size_t i = 0; i < c.atoms.size(); ++i) {
            EXPECT_EQ(result.molecules[i].atoms.size(), c.atoms[i]) << c.file << " #" << i;
            EXPECT_EQ(result.molecules[i].bonds.size(), c.bonds[i]) << c.file << " #" << i;
        }
    }
}

// acetate is the second molecule. value() throws if any atom lacks a charge, so the loop also
// requires every charge to be present.
TEST(ReadMol2File, OpenBabelChargesTypesAndStatusLine) {
    const FormatParseResult multi = readMol2File(kDataDir + "obabel_multi.mol2");
    ASSERT_EQ(multi.molecules.size(), 3u);
    const Molecule& acetate = multi.molecules[1];
    EXPECT_EQ(acetate.name, "ammonium acetate");
    EXPECT_EQ(acetate.atoms[2].atom_type, "O.co2");
    EXPECT_EQ(acetate.atoms[2].element, "O");
    EXPECT_DOUBLE_EQ(*acetate.atoms[2].partial_charge, -0.5501);
    EXPECT_EQ(acetate.atoms[4].atom_type, "N.4");
    EXPECT_EQ(acetate.atoms[4].substructure_name, "UNL2");
    double total = 0.0;
    for (const Atom& atom : acetate.atoms) {
        total += atom.partial_charge.value();
    }
    EXPECT_NEAR(total, 0.0, 1e-3);  // Gasteiger charges of a neutral pair
    // Open Babel writes the carboxylate bonds as aromatic.
    EXPECT_EQ(acetate.bonds[1].type, "ar");
    EXPECT_EQ(acetate.bonds[1].order, 4);
    EXPECT_EQ(multi.molecules[2].atoms[4].element, "Cl");
    EXPECT_EQ(multi.molecules[2].atoms[0].element, "H");

    // dioxin's status-bits line holds free text, kept verbatim, and the substructure name "<1>" is
    // kept as written.
    const FormatParseResult dioxin = readMol2File(kDataDir + "dioxin.mol2");
    ASSERT_EQ(dioxin.molecules.size(), 1u);
    EXPECT_EQ(dioxin.molecules[0].status_bits, "Energy = 0");
    EXPECT_EQ(dioxin.molecules[0].comment, "");
    EXPECT_EQ(dioxin.molecules[0].atoms[14].element, "Cl");
    EXPECT_EQ(dioxin.molecules[0].atoms[0].substructure_name, "<1>");
}

TEST(ReadMol2File, MissingFileIsAnError) {
    const std::string path = kDataDir + "no_such_file.mol2";
    const FormatParseResult result = readMol2File(path);
    EXPECT_TRUE(result.molecules.empty());
    expectDiagnostics(result.errors, {{0, 0, "failed to open file: " + path}}, "missing");
}

// 512 bytes from an arithmetic sequence cover values across the whole char range. Parsing them
// must fail without a molecule.
TEST(ParseMol2, NonTextBytesEndWithErrorsNotACrash) {
    std::string garbage;
    for (int i = 0; i < 512; ++i) {
        garbage += static_cast<char>((i * 37 + 11) % 256);
    }
    const FormatParseResult plain = parseMol2(garbage);
    EXPECT_FALSE(plain.success());
    EXPECT_TRUE(plain.molecules.empty());

    std::string embedded = kHead + "1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n";
    // Puts a NUL and a 0xff byte before the first coordinate so that field no longer parses. The
    // explicit length 2 keeps the NUL in the string.
    embedded.insert(embedded.find("0 0 0"), std::string("\0\xff", 2));
    const FormatParseResult bad = parseMol2(embedded);
    expectDiagnostics(bad.errors,
                      {{1, 7, "invalid MOL2 atom id or coordinate"},
                       {1, 3, "MOL2 atom count does not match the ATOM section"}},
                      "embedded bytes");
}

// Declared counts of two billion must not drive allocation. The one atom read is kept, and the
// count mismatch still fails the result.
TEST(ParseMol2, HugeDeclaredCountsDoNotAllocate) {
    const FormatParseResult result =
        parseMol2(kHead + "2000000000 2000000000 2000000000\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n");
    ASSERT_EQ(result.molecules.size(), 1u);
    EXPECT_EQ(result.molecules[0].atoms.size(), 1u);
    EXPECT_FALSE(result.success());
}

}  // namespace

#include "chem/mol/molblock.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reader_test_support.hpp"

namespace {

using namespace tarn::chem::mol;

// Empty file name, so this is the data directory prefix. File names are appended to it, and
// ReadMolFile also passes it on its own to get a read failure on a directory.
const std::string kDataDir = test_support::molDataPath("");

// One expected diagnostic. The expectations treat line as 1-based, with 0 used for messages not
// tied to a single line, such as a missing M  END or early end of input.
struct Expected {
    std::size_t line;
    std::string message;
};

// Compares diagnostics position by position, so order matters as well as content. The size is
// asserted first so the indexing below stays in range. A failed ASSERT here only returns from this
// helper, and the calling test then goes on with its later checks.
void expectDiagnostics(const std::vector<MolDiagnostic>& actual, const std::vector<Expected>& expected,
                       const std::string& label) {
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].line, expected[i].line) << label << " #" << i;
        EXPECT_EQ(actual[i].message, expected[i].message) << label << " #" << i;
    }
}

// Acetate with a charge code on O (5 = -1) and a CHG line; shape written by RDKit.
const char* kAcetate =
    "acetate\n"
    "     RDKit          3D\n"
    "comment line\n"
    "  4  3  0  0  0  0  0  0  0  0999 V2000\n"
    "   -0.6496   -0.0534   -0.1016 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    0.8151    0.0237    0.1110 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.4786   -0.9932    0.4241 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.5125    1.2128   -0.0252 O   0  5  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0\n"
    "  2  3  2  0\n"
    "  2  4  1  0\n"
    "M  CHG  1   4  -1\n"
    "M  END\n";

// Checks header, coordinates, charge and bond fields of the acetate block. The bond line "  2  3
// 2  0" is expected as begin 1 and end 2, so the stored atom indices are zero-based. Atom 4
// carries charge code 5 and a CHG entry, which agree on -1, and no warning is raised.
TEST(ParseMolBlock, ReadsHeaderAtomsBondsAndCharges) {
    const MolParseResult result = parseMolBlock(kAcetate);
    ASSERT_TRUE(result.success()) << result.errorSummary();
    EXPECT_TRUE(result.warnings.empty());
    const Molecule& m = result.molecule;
    EXPECT_EQ(m.name, "acetate");
    EXPECT_EQ(m.program_line, "     RDKit          3D");
    EXPECT_EQ(m.comment, "comment line");
    ASSERT_EQ(m.atoms.size(), 4u);
    EXPECT_EQ(m.atoms[0].element, "C");
    EXPECT_DOUBLE_EQ(m.atoms[0].x, -0.6496);
    EXPECT_DOUBLE_EQ(m.atoms[3].z, -0.0252);
    EXPECT_EQ(m.atoms[3].formal_charge, -1);
    EXPECT_FALSE(m.atoms[3].partial_charge.has_value());
    ASSERT_EQ(m.bonds.size(), 3u);
    EXPECT_EQ(m.bonds[1].begin, 1u);
    EXPECT_EQ(m.bonds[1].end, 2u);
    EXPECT_EQ(m.bonds[1].order, 2);
    EXPECT_EQ(m.bonds[1].id, 0);
    EXPECT_TRUE(m.bonds[1].connected);
}

// The second variant drops the final newline, so the last line "M  END" is unterminated. Both
// variants must parse exactly like the plain LF text.
TEST(ParseMolBlock, CrLfAndUnterminatedVariantsGiveTheSameMolecule) {
    const std::string lf = kAcetate;
    for (const std::string& variant : {test_support::withCrLf(lf), lf.substr(0, lf.size() - 1)}) {
        const MolParseResult result = parseMolBlock(variant);
        ASSERT_TRUE(result.success()) << result.errorSummary();
        EXPECT_TRUE(result.warnings.empty());
        EXPECT_EQ(result.molecule.name, "acetate");
        EXPECT_EQ(result.molecule.atoms.size(), 4u);
        EXPECT_EQ(result.molecule.bonds.size(), 3u);
        EXPECT_EQ(result.molecule.atoms[3].formal_charge, -1);
    }
}

std::string block(const std::string& counts, const std::vector<std::string>& body) {
    std::string text = "name\nprog\ncomment\n" + counts + "\n";
    for (const auto& line : body) {
        text += line + "\n";
    }
    return text;
}

// Neutral atoms with every field zero. The carbon sits at the origin and the oxygen 1.2 along x.
const std::string kAtomC = "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0";
const std::string kAtomO = "    1.2000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0";

// Covers both ways of reading the counts line: fixed 3-character columns and blank-separated
// tokens.
TEST(ParseMolBlock, CountsFromFixedColumnsOrTokens) {
    // Fixed columns: first two 3-character fields hold 3 and 2.
    const MolParseResult fixed = parseMolBlock(block(
        "  3  2  0  0  0  0  0  0  0  0999 V2000",
        {kAtomC, kAtomO, kAtomC, "  1  2  1  0", "  1  3  1  0", "M  END"}));
    ASSERT_TRUE(fixed.success()) << fixed.errorSummary();
    EXPECT_EQ(fixed.molecule.atoms.size(), 3u);
    EXPECT_EQ(fixed.molecule.bonds.size(), 2u);
    // A short counts line is split at blanks.
    const MolParseResult tokens = parseMolBlock(block("2 1", {kAtomC, kAtomO, "1 2 1", "M  END"}));
    ASSERT_TRUE(tokens.success()) << tokens.errorSummary();
    EXPECT_EQ(tokens.molecule.atoms.size(), 2u);
    EXPECT_EQ(tokens.molecule.bonds.size(), 1u);
    // Counts from the fixed columns declare 100 atoms; none follow.
    const MolParseResult wide = parseMolBlock(block("100  0  0  0  0  0  0  0  0  0999 V2000", {}));
    ASSERT_FALSE(wide.success());
    expectDiagnostics(wide.errors, {{0, "MolBlock ended before all atom/bond lines were present"}}, "wide");
}

// code is written into the charge column; formal_charge and radical are the values the atom must
// hold afterwards.
struct ChargeCase {
    int code;
    int formal_charge;
    int radical;
    bool warns;
};

TEST(ParseMolBlock, ChargeCodeColumn) {
    const ChargeCase cases[] = {
        {0, 0, 0, false},  {1, 3, 0, false},  {2, 2, 0, false}, {3, 1, 0, false},
        {4, 0, 2, false},  {5, -1, 0, false}, {6, -2, 0, false}, {7, -3, 0, false},
        {8, 0, 0, true},   {-1, 0, 0, true},
    };
    for (const auto& c : cases) {
        // The formatted line is about 69 characters, so 80 bytes leaves room for the terminator.
        char line[80];
        // The literal "0" closes the mass-difference field, and %3d fills the 3-character charge
        // field, giving " -1" for code -1.
        std::snprintf(line, sizeof line, "    0.0000    0.0000    0.0000 N   0%3d  0  0  0  0  0  0  0  0  0  0",
                      c.code);
        const MolParseResult result = parseMolBlock(block("  1  0", {line, "M  END"}));
        ASSERT_TRUE(result.success()) << c.code;
        const Atom& atom = result.molecule.atoms.at(0);
        EXPECT_EQ(atom.formal_charge, c.formal_charge) << c.code;
        EXPECT_EQ(atom.radical, c.radical) << c.code;
        if (c.warns) {
            expectDiagnostics(result.warnings, {{5, "unsupported V2000 atom charge code"}},
                              std::to_string(c.code));
        } else {
            EXPECT_TRUE(result.warnings.empty()) << c.code;
        }
    }
}

// stored is the element string expected after parsing with the given normalize flag.
struct ElementCase {
    std::string symbol;
    bool normalize;
    std::string stored;
    bool warns;
};

TEST(ParseMolBlock, ElementSymbols) {
    const ElementCase cases[] = {
        {"cl", true, "Cl", false}, {"cl", false, "cl", false}, {"CL", true, "Cl", false},
        {"R#", true, "R#", true},  {"Q", true, "Q", false},    {"A", true, "A", false},
        {"*", true, "*", false},   {"LP", true, "LP", true},   {"D", true, "D", true},
        {"Og", true, "Og", false},
    };
    for (const auto& c : cases) {
        MolParseOptions options;
        options.normalize_elements = c.normalize;
        const std::string line = "    0.0000    0.0000    0.0000 " + c.symbol + "   0  0  0  0  0  0  0  0  0  0  0  0";
        const MolParseResult result = parseMolBlock(block("  1  0", {line, "M  END"}), options);
        ASSERT_TRUE(result.success()) << c.symbol;
        EXPECT_EQ(result.molecule.atoms.at(0).element, c.stored) << c.symbol;
        if (c.warns) {
            expectDiagnostics(result.warnings, {{5, "atom element is not a periodic-table symbol"}}, c.symbol);
        } else {
            EXPECT_TRUE(result.warnings.empty()) << c.symbol;
        }
    }
}

// The first line is read by tokens: mass difference -1, charge code 3 (+1), parity 2, valence 4
// and mapping 7. The second line's coordinates fill their 10-character fields with no blank
// between them. There it carries mass difference 1, charge code 5 (-1), parity 1, valence 2 and
// mapping 9.
TEST(ParseMolBlock, AtomFieldsFromTokensAndFixedColumns) {
    // Token form: mass difference, charge, stereo parity, valence, mapping.
    const std::string tokens = "    0.0000    0.0000    0.0000 C  -1  3  2  0  0  4  0  0  0  7  0  0";
    // Fixed columns: coordinates wider than 10 characters run together.
    const std::string fixed = "-1000.0000-2000.0000-3000.0000 Cl  1  5  1  0  0  2  0  0  0  9  0  0";
    const MolParseResult result = parseMolBlock(block("  2  0", {tokens, fixed, "M  END"}));
    ASSERT_TRUE(result.success()) << result.errorSummary();
    const Atom& a = result.molecule.atoms.at(0);
    EXPECT_EQ(a.mass_difference, -1);
    EXPECT_EQ(a.formal_charge, 1);
    EXPECT_EQ(a.stereo_parity, 2);
    EXPECT_EQ(a.valence, 4);
    EXPECT_EQ(a.atom_mapping, 7);
    const Atom& b = result.molecule.atoms.at(1);
    EXPECT_DOUBLE_EQ(b.x, -1000.0);
    EXPECT_DOUBLE_EQ(b.y, -2000.0);
    EXPECT_DOUBLE_EQ(b.z, -3000.0);
    EXPECT_EQ(b.element, "Cl");
    EXPECT_EQ(b.mass_difference, 1);
    EXPECT_EQ(b.formal_charge, -1);
    EXPECT_EQ(b.stereo_parity, 1);
    EXPECT_EQ(b.valence, 2);
    EXPECT_EQ(b.atom_mapping, 9);
}

// The first bond line has type 0, stereo 1, topology 2 and reacting center 1. The second reverses
// its atoms and must keep that order. The third has type 3, stereo 6 and topology 1.
TEST(ParseMolBlock, BondFields) {
    const MolParseResult result = parseMolBlock(block(
        "  3  3", {kAtomC, kAtomO, kAtomC, "  1  2  0  1  0  2  1", "  3  2  2  0", "  1  3  3  6  0  1  0", "M  END"}));
    ASSERT_TRUE(result.success()) << result.errorSummary();
    const auto& bonds = result.molecule.bonds;
    ASSERT_EQ(bonds.size(), 3u);
    EXPECT_EQ(bonds[0].order, 1);  // type 0 is stored as a single bond
    EXPECT_EQ(bonds[0].stereo, 1);
    EXPECT_EQ(bonds[0].topology, 2);
    EXPECT_EQ(bonds[0].reacting_center, 1);
    EXPECT_EQ(bonds[1].begin, 2u);  // file order, not sorted
    EXPECT_EQ(bonds[1].end, 1u);
    EXPECT_EQ(bonds[1].order, 2);
    EXPECT_EQ(bonds[2].order, 3);
    EXPECT_EQ(bonds[2].stereo, 6);
    EXPECT_EQ(bonds[2].topology, 1);
}

// Atom numbers fill whole 3-character fields with no separating blank. " 30100" splits into 30 and
// 100, giving zero-based 29 and 99. "100101" splits into 100 and 101, giving 99 and 100.
TEST(ParseMolBlock, AtomNumbersOverNinetyNineRunTogether) {
    // RDKit writes "%3d%3d": atoms 30 and 100 give " 30100  1  0".
    const MolParseResult result = [] {
        // 101 identical atoms, so atom number 101 is the last one inside the block.
        std::vector<std::string> body(101, kAtomC);
        body.push_back(" 30100  1  0");
        body.push_back("100101  2  0");
        body.push_back("M  END");
        return parseMolBlock(block("101  2  0  0  0  0  0  0  0  0999 V2000", body));
    }();
    ASSERT_TRUE(result.success()) << result.errorSummary();
    const auto& bonds = result.molecule.bonds;
    ASSERT_EQ(bonds.size(), 2u);
    EXPECT_EQ(bonds[0].begin, 29u);
    EXPECT_EQ(bonds[0].end, 99u);
    EXPECT_EQ(bonds[0].order, 1);
    EXPECT_EQ(bonds[1].begin, 99u);
    EXPECT_EQ(bonds[1].end, 100u);
    EXPECT_EQ(bonds[1].order, 2);
}

// formal_charges holds the charge each of the three atoms must end with, whether or not the
// property line parsed cleanly.
struct PropertyCase {
    const char* label;
    std::vector<std::string> properties;
    std::vector<int> formal_charges;  // for atoms 1-3
    std::vector<Expected> errors;
    std::vector<Expected> warnings;
};

// Property errors do not stop the atoms from being kept: every case still yields three atoms.
// Entries parsed before a bad pair stay applied. For example, "M  CHG  2   1   2   x   1" sets
// atom 1 to +2 and then reports an invalid pair. An index of 4 or 0 is out of range and is
// rejected after atom 2 has already been set.
TEST(ParseMolBlock, PropertyLines) {
    // Atom lines 5-7, no bonds, properties from line 8.
    const PropertyCase cases[] = {
        {"two pairs", {"M  CHG  2   1   1   3  -1"}, {1, 0, -1}, {}, {}},
        {"too few pairs", {"M  CHG  2   1   1"}, {0, 0, 0}, {{8, "M  CHG line has too few atom/value pairs"}}, {}},
        {"bad count", {"M  CHG  x   1   1"}, {0, 0, 0}, {{8, "M  CHG line has invalid entry count"}}, {}},
        {"negative count", {"M  CHG -1"}, {0, 0, 0}, {{8, "M  CHG line has invalid entry count"}}, {}},
        {"missing count", {"M  CHG"}, {0, 0, 0}, {{8, "M  CHG line has invalid entry count"}}, {}},
        {"bad pair keeps earlier entries", {"M  CHG  2   1   2   x   1"}, {2, 0, 0},
         {{8, "M  CHG line contains an invalid atom/value pair"}}, {}},
        {"atom outside block", {"M  CHG  2   2   1   4   1"}, {0, 1, 0},
         {{8, "M  CHG atom index is outside atom block"}}, {}},
        {"atom zero", {"M  CHG  1   0   1"}, {0, 0, 0}, {{8, "M  CHG atom index is outside atom block"}}, {}},
        {"zero entries", {"M  CHG  0"}, {0, 0, 0}, {}, {}},
        {"other property", {"M  STY  1   1 SUP"}, {0, 0, 0}, {}, {{8, "unsupported property line: M  STY"}}},
        {"non-MDL line", {"A    1", "alias"}, {0, 0, 0}, {},
         {{8, "unsupported non-MDL property line"}, {9, "unsupported non-MDL property line"}}},
        {"lower-case key", {"M  chg  1   1   1"}, {0, 0, 0}, {}, {{8, "unsupported property line: M  chg"}}},
        {"blank lines are skipped", {"", "M  CHG  1   2  -2", "   "}, {0, -2, 0}, {}, {}},
        {"ISO error message names the key", {"M  ISO  1   9  13"}, {0, 0, 0},
         {{8, "M  ISO atom index is outside atom block"}}, {}},
    };
    // Success is not checked here. Each case is judged only by its exact error and warning lists
    // and by the resulting charges.
    for (const auto& c : cases) {
        std::vector<std::string> body = {kAtomC, kAtomO, kAtomC};
        body.insert(body.end(), c.properties.begin(), c.properties.end());
        body.push_back("M  END");
        const MolParseResult result = parseMolBlock(block("  3  0", body));
        expectDiagnostics(result.errors, c.errors, std::string(c.label) + " errors");
        expectDiagnostics(result.warnings, c.warnings, std::string(c.label) + " warnings");
        ASSERT_EQ(result.molecule.atoms.size(), 3u) << c.label;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(result.molecule.atoms[i].formal_charge, c.formal_charges[i]) << c.label << " atom " << i;
        }
    }
}

// ISO stores 13 as the isotope itself, and RAD stores 3 as given. With read_properties off, both
// lines are skipped without any warning, and the fields stay 0.
TEST(ParseMolBlock, IsotopeAndRadicalPropertiesAndTheSwitch) {
    const std::string text =
        block("  2  0", {kAtomC, kAtomO, "M  ISO  1   1  13", "M  RAD  1   2   3", "M  END"});
    const MolParseResult read = parseMolBlock(text);
    ASSERT_TRUE(read.success()) << read.errorSummary();
    EXPECT_EQ(read.molecule.atoms[0].isotope, 13);
    EXPECT_EQ(read.molecule.atoms[1].radical, 3);

    MolParseOptions options;
    options.read_properties = false;
    const MolParseResult ignored = parseMolBlock(text + "", options);
    ASSERT_TRUE(ignored.success());
    EXPECT_TRUE(ignored.warnings.empty());
    EXPECT_EQ(ignored.molecule.atoms[0].isotope, 0);
    EXPECT_EQ(ignored.molecule.atoms[1].radical, 0);
}

// Whole input text paired with the complete, ordered error and warning lists it must produce.
struct FailureCase {
    const char* label;
    std::string text;
    std::vector<Expected> errors;
    std::vector<Expected> warnings;
};

// Fewer than four lines is a line-0 error. The V3000 tag is matched regardless of case on the
// counts line. Counts of 2147483647 must be reported as early end of input, not as a counts error.
// Bad, NaN and infinite coordinates are all rejected as invalid atom lines. Both out-of-range
// bonds are reported, so bond checking goes on past the first error. A missing M  END is only a
// warning.
TEST(ParseMolBlock, Failures) {
    const FailureCase cases[] = {
        {"empty", "", {{0, "MolBlock must contain at least 4 header/count lines"}}, {}},
        {"three lines", "a\nb\nc\n", {{0, "MolBlock must contain at least 4 header/count lines"}}, {}},
        {"V3000", block("  0  0  0     0  0            999 V3000", {"M  END"}),
         {{4, "V3000 MolBlock is not enabled by MolParseOptions"}}, {}},
        {"v3000 lower case", block("  0  0  0     0  0            999 v3000", {"M  END"}),
         {{4, "V3000 MolBlock is not enabled by MolParseOptions"}}, {}},
        {"bad counts", block("abc", {"M  END"}), {{4, "invalid MolBlock counts line"}}, {}},
        {"negative counts", block(" -1  0  0  0  0  0  0  0  0  0999 V2000", {"M  END"}),
         {{4, "invalid MolBlock counts line"}}, {}},
        {"huge declared counts", block("2147483647 2147483647", {kAtomC, "M  END"}),
         {{0, "MolBlock ended before all atom/bond lines were present"}}, {}},
        {"truncated", block("  3  2", {kAtomC, kAtomO}),
         {{0, "MolBlock ended before all atom/bond lines were present"}}, {}},
        {"bad atom line", block("  2  0", {kAtomC, "garbage", "M  END"}), {{6, "invalid V2000 atom line"}}, {}},
        {"bad fixed coordinates",
         block("  1  0", {"    0.0000    x.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0", "M  END"}),
         {{5, "invalid V2000 atom line"}}, {}},
        {"nan coordinate token",
         block("  1  0", {"       nan    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0", "M  END"}),
         {{5, "invalid V2000 atom line"}}, {}},
        {"infinite fixed coordinate",
         block("  1  0", {"      -inf-2000.0000-3000.0000 C   0  0  0  0  0  0  0  0  0  0  0  0", "M  END"}),
         {{5, "invalid V2000 atom line"}}, {}},
        {"empty element", block("  1  0", {"-1000.0000-2000.0000-3000.0000     0  0  0  0", "M  END"}),
         {{5, "empty atom element symbol"}}, {}},
        {"bad bond line", block("  2  1", {kAtomC, kAtomO, "1 2", "M  END"}), {{7, "invalid V2000 bond line"}}, {}},
        {"bond outside", block("  2  2", {kAtomC, kAtomO, "  1  3  1  0", "  0  1  1  0", "M  END"}),
         {{7, "bond atom index is outside atom block"}, {8, "bond atom index is outside atom block"}}, {}},
        {"self bond", block("  2  1", {kAtomC, kAtomO, "  2  2  1  0", "M  END"}),
         {{7, "self-bond is not valid in MolBlock bond block"}}, {}},
        {"no M  END", block("  1  0", {kAtomC}), {}, {{0, "MolBlock does not contain M  END"}}},
    };
    for (const auto& c : cases) {
        const MolParseResult result = parseMolBlock(c.text);
        expectDiagnostics(result.errors, c.errors, std::string(c.label) + " errors");
        expectDiagnostics(result.warnings, c.warnings, std::string(c.label) + " warnings");
    }
}

// Enabling allow_v3000 only changes which error is reported. No atoms are read.
TEST(ParseMolBlock, V3000MessageDependsOnOption) {
    MolParseOptions options;
    options.allow_v3000 = true;
    const MolParseResult result =
        parseMolBlock(block("  0  0  0     0  0            999 V3000", {"M  V30 BEGIN CTAB", "M  END"}), options);
    expectDiagnostics(result.errors, {{4, "V3000 MolBlock parsing is not implemented in tarnlib chem/mol yet"}}, "v3000");
    EXPECT_TRUE(result.molecule.atoms.empty());
}

// The first atom line is rejected, so only the oxygen remains. Any bond that is kept must still
// refer to existing atoms, since bond line "1 2" would otherwise point past the one atom left.
TEST(ParseMolBlock, RejectedAtomLeavesNoDanglingBond) {
    const MolParseResult result =
        parseMolBlock(block("  2  1", {"garbage", kAtomO, "  1  2  1  0", "M  END"}));
    EXPECT_FALSE(result.success());
    EXPECT_EQ(result.molecule.atoms.size(), 1u);
    for (const Bond& bond : result.molecule.bonds) {
        EXPECT_LT(bond.begin, result.molecule.atoms.size());
        EXPECT_LT(bond.end, result.molecule.atoms.size());
    }
}

TEST(ParseMolBlock, StrictMakesWarningsErrors) {
    MolParseOptions options;
    options.strict = true;
    const MolParseResult result = parseMolBlock(
        block("  1  0", {"    0.0000    0.0000    0.0000 Xx  0  8  0  0  0  0  0  0  0  0  0  0", "M  STY  0"}),
        options);
    EXPECT_TRUE(result.warnings.empty());
    expectDiagnostics(result.errors,
                      {{5, "unsupported V2000 atom charge code"},
                       {5, "atom element is not a periodic-table symbol"},
                       {6, "unsupported property line: M  STY"},
                       {0, "MolBlock does not contain M  END"}},
                      "strict");
}

// An unopenable path and a directory give different messages, each ending with the path given. For
// the SD file, only its first record (ethanol, 9 atoms, 8 bonds) is parsed, and the data after
// that record's M  END does not cause a failure.
TEST(ReadMolFile, OpenFailureAndSuccess) {
    const std::string missing = kDataDir + "missing.mol";
    const MolParseResult failed = readMolFile(missing);
    expectDiagnostics(failed.errors, {{0, "failed to open Mol file: " + missing}}, "missing");

    const MolParseResult directory = readMolFile(kDataDir);
    expectDiagnostics(directory.errors, {{0, "failed while reading Mol file: " + kDataDir}}, "directory");

    // The first record of an RDKit SD file is a MolBlock followed by data.
    const MolParseResult first = readMolFile(kDataDir + "rdkit_multi.sdf");
    ASSERT_TRUE(first.success()) << first.errorSummary();
    EXPECT_EQ(first.molecule.name, "ethanol");
    EXPECT_EQ(first.molecule.atoms.size(), 9u);
    EXPECT_EQ(first.molecule.bonds.size(), 8u);
}

}  // namespace

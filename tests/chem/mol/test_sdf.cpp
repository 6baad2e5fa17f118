#include "chem/mol/sdf.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader_test_support.hpp"

namespace {

using namespace tarn::chem::mol;

using test_support::expectDiagnostics;
using Expected = test_support::ExpectedDiagnostic;

// Directory prefix that data file names are appended to below, as in kDataDir + "rdkit_multi.sdf".
const std::string kDataDir = test_support::molDataPath("");

// An 8-line MolBlock: one water oxygen and two hydrogens, no bonds listed.
std::string molBlock(const std::string& name) {
    return name +
           "\n     RDKit          3D\n\n"
           "  2  1  0  0  0  0  0  0  0  0999 V2000\n"
           "    0.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
           "    0.9572    0.0000    0.0000 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
           "  1  2  1  0\n"
           "M  END\n";
}

TEST(ParseSdf, TwoRecordsWithoutFinalTerminator) {
    const std::string text = molBlock("first") + "$$$$\n" + molBlock("second");
    const FormatParseResult result = parseSdf(text);
    EXPECT_TRUE(result.success()) << result.errorSummary();
    ASSERT_EQ(result.molecules.size(), 2u);
    EXPECT_EQ(result.molecules[0].name, "first");
    EXPECT_EQ(result.molecules[1].name, "second");
    expectDiagnostics(result.warnings, {{2, 0, "final SDF record is not terminated by $$$$"}}, "warning");

    // Requiring the terminator moves the same message from warnings to errors, yet both molecules
    // are still returned.
    SdfParseOptions options;
    options.require_record_terminator = true;
    const FormatParseResult required = parseSdf(text, options);
    EXPECT_EQ(required.molecules.size(), 2u);
    EXPECT_TRUE(required.warnings.empty());
    expectDiagnostics(required.errors, {{2, 0, "final SDF record is not terminated by $$$$"}}, "error");
}

TEST(ParseSdf, DataItems) {
    // A header may carry extra blanks and a trailing "(1)" after the name, or text before the
    // bracketed name as in "> 25 <EMPTY>". A value runs up to the blank line and keeps its inner
    // line breaks and each line's own blanks, so NOTE becomes "line one\n  line two  ". An item
    // whose header is followed directly by the blank line gets an empty value.
    const std::string text = molBlock("m") +
                             "> <MW>\n180.16\n\n"
                             ">  <NOTE>  (1)\nline one\n  line two  \n\n"
                             "> 25 <EMPTY>\n\n"
                             "$$$$\n";
    const FormatParseResult result = parseSdf(text);
    ASSERT_TRUE(result.success()) << result.errorSummary();
    EXPECT_TRUE(result.warnings.empty());
    ASSERT_EQ(result.molecules.size(), 1u);
    const auto& fields = result.molecules[0].data_fields;
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].name, "MW");
    EXPECT_EQ(fields[0].value, "180.16");
    EXPECT_EQ(fields[1].name, "NOTE");
    EXPECT_EQ(fields[1].value, "line one\n  line two  ");
    EXPECT_EQ(fields[2].name, "EMPTY");
    EXPECT_EQ(fields[2].value, "");
}

TEST(ParseSdf, DataItemsAreSkippedWhenNotRead) {
    SdfParseOptions options;
    options.read_data_items = false;
    // With read_data_items off, nothing after M  END becomes a field and these lines raise no
    // warning.
    const FormatParseResult result = parseSdf(molBlock("m") + "> <MW>\n180.16\nstray\n$$$$\n", options);
    ASSERT_TRUE(result.success());
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_TRUE(result.molecules.at(0).data_fields.empty());
}

// One data-item scenario. data is appended after molBlock and followed by $$$$. fields gives the
// expected (name, value) pairs in order, and warnings gives the default-mode diagnostics.
struct DataCase {
    const char* label;
    std::string data;  // lines after M  END (line 8 onward)
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<Expected> warnings;
};

TEST(ParseSdf, DataItemProblems) {
    const DataCase cases[] = {
        {"text outside an item", "stray\n> <A>\n1\n\n", {{"A", "1"}},
         {{1, 9, "unexpected text outside an SDF data item"}}},
        {"header without a name", "> <>\nvalue\n\n> <B>\n2\n", {{"B", "2"}},
         {{1, 9, "invalid SDF data-item header"}, {1, 10, "unexpected text outside an SDF data item"}}},
        {"header without brackets", "> 12\n", {}, {{1, 9, "invalid SDF data-item header"}}},
        {"missing closing bracket", "> <NAME\nx\n", {},
         {{1, 9, "invalid SDF data-item header"}, {1, 10, "unexpected text outside an SDF data item"}}},
        {"items not separated", "> <A>\n1\n> <B>\n2\n", {{"A", "1"}, {"B", "2"}},
         {{1, 11, "SDF data items should be separated by a blank line"}}},
        {"header as last line", "> <LAST>\n", {{"LAST", ""}}, {}},
        {"unnamed header inside a value stays in the value", "> <A>\n1\n>\n\n", {{"A", "1\n>"}}, {}},
    };
    for (const auto& c : cases) {
        const FormatParseResult result = parseSdf(molBlock("m") + c.data + "$$$$\n");
        // Data-item problems are warnings only, so the default parse must succeed and keep the
        // molecule.
        ASSERT_TRUE(result.success()) << c.label;
        expectDiagnostics(result.warnings, c.warnings, c.label);
        ASSERT_EQ(result.molecules.size(), 1u) << c.label;
        const auto& fields = result.molecules[0].data_fields;
        ASSERT_EQ(fields.size(), c.fields.size()) << c.label;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].name, c.fields[i].first) << c.label;
            EXPECT_EQ(fields[i].value, c.fields[i].second) << c.label;
        }

        // Strict mode must report each warned problem as an error instead: the same count, and no
        // warnings left.
        SdfParseOptions strict;
        strict.strict = true;
        const FormatParseResult strict_result = parseSdf(molBlock("m") + c.data + "$$$$\n", strict);
        EXPECT_TRUE(strict_result.warnings.empty()) << c.label;
        EXPECT_EQ(strict_result.errors.size(), c.warnings.size()) << c.label;
    }
}

// A whole-text scenario: the expected molecule names in order, plus the exact errors and warnings.
struct StructureCase {
    const char* label;
    std::string text;
    std::vector<std::string> names;
    std::vector<Expected> errors;
    std::vector<Expected> warnings;
};

TEST(ParseSdf, RecordStructure) {
    const StructureCase cases[] = {
        {"empty text", "", {}, {{0, 0, "SDF input is empty"}}, {}},
        {"blank lines only", "\n  \n", {}, {{0, 0, "SDF input does not contain a record"}}, {}},
        {"terminators only", "$$$$\n\n$$$$\n", {}, {},
         {{1, 1, "empty SDF record"}, {1, 3, "empty SDF record"}}},
        {"empty record keeps the number for the next",
         molBlock("a") + "$$$$\n\n$$$$\n" + molBlock("b") + "$$$$\n", {"a", "b"}, {},
         {{2, 11, "empty SDF record"}}},
        {"record without M  END",
         "name\n\n\n  1  0\n    0.0000    0.0000    0.0000 C   0  0\n$$$$\n" + molBlock("ok") + "$$$$\n",
         {"ok"}, {{1, 1, "SDF record does not contain M  END"}}, {}},
        {"MolBlock error is mapped to the whole text",
         molBlock("a") + "$$$$\n" + "b\n\n\n  2  0\n    0.0000    0.0000    0.0000 C   0  0\ngarbage\nM  END\n$$$$\n",
         {"a"}, {{2, 15, "invalid V2000 atom line"}}, {}},
        {"MolBlock warning keeps the molecule",
         "w\n\n\n  1  0\n    0.0000    0.0000    0.0000 Xx  0  0\nM  END\n$$$$\n", {"w"}, {},
         {{1, 5, "atom element is not a periodic-table symbol"}}},
        {"truncated MolBlock", "t\n\n\n  5  0\nM  END\n$$$$\n", {},
         {{1, 0, "MolBlock ended before all atom/bond lines were present"}}, {}},
        {"terminator with blanks and CRLF", molBlock("c") + "  $$$$  \r\n", {"c"}, {}, {}},
        {"M END with one blank", "n\n\n\n  1  0\n    0.0000    0.0000    0.0000 C   0  0\nM END\n$$$$\n",
         {"n"}, {}, {}},
    };
    // In these cases an error drops its record while a warning keeps it, so names lists only the
    // records expected to survive.
    for (const auto& c : cases) {
        const FormatParseResult result = parseSdf(c.text);
        expectDiagnostics(result.errors, c.errors, std::string(c.label) + " errors");
        expectDiagnostics(result.warnings, c.warnings, std::string(c.label) + " warnings");
        ASSERT_EQ(result.molecules.size(), c.names.size()) << c.label;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(result.molecules[i].name, c.names[i]) << c.label;
        }
    }
}

TEST(ParseSdf, OptionsReachTheMolBlockReader) {
    // By default the lowercase "cl" is normalised to "Cl", and the M  CHG line sets atom 1's
    // formal charge to -1. With normalize_elements and read_properties off, the symbol stays as
    // written and the charge stays 0.
    const std::string text =
        "m\n\n\n  1  0\n    0.0000    0.0000    0.0000 cl  0  0\nM  CHG  1   1  -1\nM  END\n$$$$\n";
    const FormatParseResult normalised = parseSdf(text);
    ASSERT_TRUE(normalised.success());
    EXPECT_EQ(normalised.molecules[0].atoms[0].element, "Cl");
    EXPECT_EQ(normalised.molecules[0].atoms[0].formal_charge, -1);

    SdfParseOptions options;
    options.normalize_elements = false;
    options.read_properties = false;
    const FormatParseResult raw = parseSdf(text, options);
    ASSERT_TRUE(raw.success());
    EXPECT_EQ(raw.molecules[0].atoms[0].element, "cl");
    EXPECT_EQ(raw.molecules[0].atoms[0].formal_charge, 0);

    options.allow_v3000 = true;
    const FormatParseResult v3000 = parseSdf("m\n\n\n  0  0  0     0  0            999 V3000\nM  END\n$$$$\n", options);
    expectDiagnostics(v3000.errors, {{1, 4, "V3000 MolBlock parsing is not implemented in tarnlib chem/mol yet"}},
                      "v3000");
}

// Expected per-file results; atoms and bonds are indexed like names.
struct FileCase {
    const char* file;
    std::vector<std::string> names;
    std::vector<std::size_t> atoms;
    std::vector<std::size_t> bonds;
};

// Names, atom and bond counts as RDKit reports them for the same files.
TEST(ReadSdfFile, RealFilesMatchRdkit) {
    const FileCase cases[] = {
        {"rdkit_multi.sdf", {"ethanol", "ammonium acetate", "chloromethane-d3"}, {9, 12, 5}, {8, 10, 4}},
        {"rdkit_large.sdf", {"tetracontane"}, {122}, {121}},
        {"pubchem_trim.sdf", {"6603170", "6602966"}, {22, 28}, {22, 29}},
    };
    for (const auto& c : cases) {
        const FormatParseResult result = readSdfFile(kDataDir + c.file);
        ASSERT_TRUE(result.success()) << c.file << ": " << result.errorSummary();
        EXPECT_TRUE(result.warnings.empty()) << c.file;
        ASSERT_EQ(result.molecules.size(), c.names.size()) << c.file;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const Molecule& m = result.molecules[i];
            EXPECT_EQ(m.name, c.names[i]) << c.file;
            EXPECT_EQ(m.atoms.size(), c.atoms[i]) << c.file << " " << c.names[i];
            EXPECT_EQ(m.bonds.size(), c.bonds[i]) << c.file << " " << c.names[i];
            // Bond ends are zero-based atom indices, so each must be below the atom count.
            for (const Bond& bond : m.bonds) {
                EXPECT_LT(bond.begin, m.atoms.size());
                EXPECT_LT(bond.end, m.atoms.size());
            }
        }
    }
}

TEST(ReadSdfFile, RdkitChargesIsotopesAndDataItems) {
    const FormatParseResult result = readSdfFile(kDataDir + "rdkit_multi.sdf");
    ASSERT_EQ(result.molecules.size(), 3u);
    const Molecule& ethanol = result.molecules[0];
    ASSERT_EQ(ethanol.data_fields.size(), 3u);
    EXPECT_EQ(ethanol.data_fields[0].name, "SMILES");
    EXPECT_EQ(ethanol.data_fields[0].value, "CCO");
    EXPECT_EQ(ethanol.data_fields[1].name, "MW");
    EXPECT_EQ(ethanol.data_fields[1].value, "46.07");
    EXPECT_EQ(ethanol.data_fields[2].value, "first line\nsecond line");
    // The second line of the record is kept verbatim, leading blanks included.
    EXPECT_EQ(ethanol.program_line, "     RDKit          3D");

    // RDKit: formal charges -1 on atom 4 (index 3) and +1 on atom 5 (index 4).
    const Molecule& acetate = result.molecules[1];
    for (std::size_t i = 0; i < acetate.atoms.size(); ++i) {
        const int expected = i == 3 ? -1 : (i == 4 ? 1 : 0);
        EXPECT_EQ(acetate.atoms[i].formal_charge, expected) << i;
    }
    EXPECT_EQ(acetate.bonds[1].order, 2);

    // RDKit: isotope 2 on atoms 0, 2 and 3.
    const Molecule& d3 = result.molecules[2];
    for (std::size_t i = 0; i < d3.atoms.size(); ++i) {
        EXPECT_EQ(d3.atoms[i].isotope, (i == 0 || i == 2 || i == 3) ? 2 : 0) << i;
    }
    // Atom 5 (index 4) must come back in normalised spelling.
    EXPECT_EQ(d3.atoms[4].element, "Cl");

    // Bond lines with atom numbers over 99 run together (" 30100  1  0").
    const FormatParseResult large = readSdfFile(kDataDir + "rdkit_large.sdf");
    ASSERT_EQ(large.molecules.size(), 1u);
    // The columns " 30" and "100" are 1-based atom numbers, so the bond must appear with
    // zero-based indices 29 and 99.
    bool found = false;
    for (const Bond& bond : large.molecules[0].bonds) {
        found = found || (bond.begin == 29 && bond.end == 99);
    }
    EXPECT_TRUE(found);
}

TEST(ReadSdfFile, MissingFile) {
    const std::string path = kDataDir + "missing.sdf";
    const FormatParseResult result = readSdfFile(path);
    expectDiagnostics(result.errors, {{0, 0, "failed to open file: " + path}}, "missing");
}

TEST(ParseSdf, NonTextBytesEndWithErrorsNotACrash) {
    std::string garbage;
    // Because 131 is odd, (i * 131 + 7) % 256 hits every byte value once in each run of 256 values
    // of i, so the 2048 bytes cover all 256 byte values eight times.
    for (int i = 0; i < 2048; ++i) {
        garbage += static_cast<char>((i * 131 + 7) % 256);
    }
    // The third input is built with an explicit length of 8, so its three NUL bytes are kept
    // instead of ending the string at the first one.
    for (const std::string& text : {garbage, garbage + "\n$$$$\n", std::string("\0\0\0\n$$$$", 8)}) {
        const FormatParseResult result = parseSdf(text);
        // Each input must yield no molecules and at least one diagnostic of either kind.
        EXPECT_TRUE(result.molecules.empty());
        EXPECT_FALSE(result.errors.empty() && result.warnings.empty());
    }
}

}  // namespace

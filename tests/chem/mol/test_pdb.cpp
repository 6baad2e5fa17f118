#include "chem/mol/pdb.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "reader_test_support.hpp"

namespace {

using namespace tarn::chem::mol;

using test_support::expectDiagnostics;
using Expected = test_support::ExpectedDiagnostic;

const std::string kDataDir = test_support::molDataPath("");

/// One fixed-column ATOM/HETATM line; every field is given as text so tests
/// can put malformed values in their columns.
struct AtomLine {
    std::string record = "ATOM";
    std::string serial = "1";
    std::string name = " CA ";  // columns 13-16, as written
    std::string alt_loc = " ";
    std::string residue = "ALA";
    std::string chain = "A";
    std::string residue_number = "1";
    std::string insertion = " ";
    std::string x = "1.000";
    std::string y = "2.000";
    std::string z = "3.000";
    std::string occupancy = "1.00";
    std::string temperature = "0.00";
    std::string segment = "";
    std::string element = " C";
    std::string charge = "  ";

    std::string text() const {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "%-6s%5s %-4s%1s%3s %1s%4s%1s   %8s%8s%8s%6s%6s      %-4s%2s%2s",
                      record.c_str(), serial.c_str(), name.c_str(), alt_loc.c_str(), residue.c_str(),
                      chain.c_str(), residue_number.c_str(), insertion.c_str(), x.c_str(), y.c_str(), z.c_str(),
                      occupancy.c_str(), temperature.c_str(), segment.c_str(), element.c_str(), charge.c_str());
        return buffer;
    }
};

std::string atom(const std::string& serial, const std::string& name = " CA ", const std::string& element = " C") {
    AtomLine line;
    line.serial = serial;
    line.name = name;
    line.element = element;
    return line.text() + "\n";
}

TEST(PdbField, ColumnsAreOneBasedAndClipped) {
    EXPECT_EQ(detail::field("ATOM      1", 1, 6), "ATOM  ");
    EXPECT_EQ(detail::field("ATOM      1", 7, 5), "    1");
    EXPECT_EQ(detail::field("ATOM      1", 10, 5), " 1");
    EXPECT_EQ(detail::field("ATOM      1", 12, 5), "");
    EXPECT_EQ(detail::field("ATOM", 40, 2), "");
}

TEST(ParsePdb, AtomFieldsFromColumns) {
    AtomLine line;
    line.record = "HETATM";
    line.serial = "42";
    line.name = " OG1";
    line.alt_loc = "B";
    line.residue = "THR";
    line.chain = "C";
    line.residue_number = "-12";
    line.insertion = "A";
    line.x = "-11.847";
    line.y = "123.456";
    line.z = "0.5";
    line.occupancy = "0.50";
    line.temperature = "89.80";
    line.segment = "SEG1";
    line.element = " O";
    line.charge = "1-";
    const FormatParseResult result = parsePdb(line.text());
    ASSERT_TRUE(result.success()) << result.errorSummary();
    EXPECT_TRUE(result.warnings.empty());
    ASSERT_EQ(result.molecules.size(), 1u);
    const Molecule& m = result.molecules[0];
    EXPECT_EQ(m.model_number, 0);
    ASSERT_EQ(m.atoms.size(), 1u);
    const Atom& a = m.atoms[0];
    EXPECT_EQ(a.record_name, "HETATM");
    EXPECT_EQ(a.serial, 42);
    EXPECT_EQ(a.name, "OG1");
    EXPECT_EQ(a.alt_loc, "B");
    EXPECT_EQ(a.residue_name, "THR");
    EXPECT_EQ(a.chain_id, "C");
    EXPECT_EQ(a.residue_number, -12);
    EXPECT_EQ(a.insertion_code, "A");
    EXPECT_DOUBLE_EQ(a.x, -11.847);
    EXPECT_DOUBLE_EQ(a.y, 123.456);
    EXPECT_DOUBLE_EQ(a.z, 0.5);
    EXPECT_EQ(a.occupancy, 0.5);
    EXPECT_EQ(a.temperature_factor, 89.8);
    EXPECT_EQ(a.segment_id, "SEG1");
    EXPECT_EQ(a.element, "O");
    EXPECT_EQ(a.formal_charge, -1);
    ASSERT_EQ(m.substructures.size(), 1u);
    EXPECT_EQ(m.substructures[0].name, "THR");
    EXPECT_EQ(m.substructures[0].chain, "C");
    EXPECT_EQ(m.substructures[0].type, "RESIDUE");
    EXPECT_EQ(m.substructures[0].root_atom, 0u);
    EXPECT_EQ(a.substructure_id, 1);
    EXPECT_EQ(a.substructure_name, "THR");
}

TEST(ParsePdb, ShortLinesLeaveOptionalFieldsEmpty) {
    // Coordinates only: the line ends after column 54.
    const FormatParseResult result = parsePdb("ATOM      1  N   GLY A   1      11.104   6.134  -6.504\n");
    ASSERT_TRUE(result.success()) << result.errorSummary();
    EXPECT_TRUE(result.warnings.empty());
    const Atom& a = result.molecules.at(0).atoms.at(0);
    EXPECT_EQ(a.element, "N");
    EXPECT_FALSE(a.occupancy.has_value());
    EXPECT_FALSE(a.temperature_factor.has_value());
    EXPECT_EQ(a.segment_id, "");
    EXPECT_EQ(a.formal_charge, 0);
}

struct ElementCase {
    std::string name;     // columns 13-16
    std::string element;  // columns 77-78
    bool normalize;
    std::string expected;
    bool warns;
};

TEST(ParsePdb, ElementFromElementColumnsOrName) {
    const ElementCase cases[] = {
        {" CA ", "  ", true, "C", false},    // name starting in column 14
        {"CA  ", "  ", true, "Ca", false},   // name starting in column 13
        {"FE  ", "  ", true, "Fe", false},
        {"HB1 ", "  ", true, "H", false},    // "Hb" is no element: first letter
        {"1HB ", "  ", true, "H", false},    // digit first: column 14
        {" 1H ", "  ", true, "*", true},     // column 14 is a digit
        {" X1 ", "  ", true, "*", true},
        {"    ", "  ", true, "*", true},
        {" CA ", "CA", true, "Ca", false},   // element columns win
        {" CA ", "ca", false, "ca", false},  // kept as written, still known
        {" CA ", " C", false, "C", false},
        {" XX ", "Xx", true, "Xx", true},
        {"CL1 ", "  ", true, "Cl", false},
        {"CL1 ", "  ", false, "CL", false},
        {"O5' ", "  ", true, "O", false},
    };
    for (const auto& c : cases) {
        AtomLine line;
        line.name = c.name;
        line.element = c.element;
        PdbParseOptions options;
        options.normalize_elements = c.normalize;
        const FormatParseResult result = parsePdb(line.text(), options);
        const std::string label = "'" + c.name + "'/'" + c.element + "'";
        ASSERT_TRUE(result.success()) << label;
        EXPECT_EQ(result.molecules.at(0).atoms.at(0).element, c.expected) << label;
        if (c.warns) {
            expectDiagnostics(result.warnings, {{1, 1, "PDB atom does not identify a periodic-table element"}}, label);
        } else {
            EXPECT_TRUE(result.warnings.empty()) << label;
        }
    }
}

TEST(ParsePdb, OneCharacterNameField) {
    // The line ends inside the name field: a one-character field.
    const FormatParseResult result = parsePdb("ATOM      1 N\n");
    // No coordinates: the atom itself is rejected.
    expectDiagnostics(result.errors, {{1, 1, "invalid PDB atom coordinate"}}, "short");
}

struct ChargeCase {
    std::string field;
    int charge;
    bool warns;
};

TEST(ParsePdb, FormalChargeColumns) {
    const ChargeCase cases[] = {
        {"  ", 0, false}, {"1-", -1, false}, {"2+", 2, false}, {"+2", 2, false}, {"-1", -1, false},
        {" +", 1, false}, {"- ", -1, false}, {" 2", 0, true},  {"++", 0, true},  {"1x", 0, true},
        {"0+", 0, false},
    };
    for (const auto& c : cases) {
        AtomLine line;
        line.charge = c.field;
        const FormatParseResult result = parsePdb(line.text());
        ASSERT_TRUE(result.success()) << c.field;
        EXPECT_EQ(result.molecules.at(0).atoms.at(0).formal_charge, c.charge) << "'" << c.field << "'";
        if (c.warns) {
            expectDiagnostics(result.warnings, {{1, 1, "invalid PDB formal-charge field"}}, c.field);
        } else {
            EXPECT_TRUE(result.warnings.empty()) << "'" << c.field << "'";
        }
    }
}

TEST(ParsePdb, ModelsAndRecordNumbers) {
    const std::string text = "MODEL        1\n" + atom("1") + "ENDMDL\n" + "MODEL        2\n" + atom("1") + atom("2") +
                             "ENDMDL\n" + "MODEL        3\nENDMDL\nEND\n";
    const FormatParseResult result = parsePdb(text);
    ASSERT_TRUE(result.success()) << result.errorSummary();
    ASSERT_EQ(result.molecules.size(), 2u);
    EXPECT_EQ(result.molecules[0].model_number, 1);
    EXPECT_EQ(result.molecules[1].model_number, 2);
    EXPECT_EQ(result.molecules[0].atoms.size(), 1u);
    EXPECT_EQ(result.molecules[1].atoms.size(), 2u);
    // The empty third model has record number 3.
    expectDiagnostics(result.warnings, {{3, 0, "PDB model contains no atoms"}}, "empty model");
}

TEST(ParsePdb, ModelNumberFallbacks) {
    const std::string text = "MODEL 7\n" + atom("1") + "ENDMDL\nMODEL      abc\n" + atom("1") + "ENDMDL\n";
    const FormatParseResult result = parsePdb(text);
    ASSERT_EQ(result.molecules.size(), 2u);
    EXPECT_EQ(result.molecules[0].model_number, 7);  // second token
    EXPECT_EQ(result.molecules[1].model_number, 2);  // the record number
    expectDiagnostics(result.warnings, {{2, 4, "invalid PDB MODEL number"}}, "model number");
}

TEST(ParsePdb, ModelNumbersWiderThanTheirColumns) {
    const std::pair<std::string, int> cases[] = {
        {"MODEL        1", 1},
        {"MODEL     9999", 9999},
        {"MODEL    10000", 10000},  // right-aligned in columns 7-14
        {"MODEL   123456", 123456},
        {"MODEL 12345", 12345},
        {"MODEL  1234", 1234},
        {"MODEL     12345", 12345},
        {"MODEL        3    ", 3},
    };
    for (const auto& [line, number] : cases) {
        const FormatParseResult result = parsePdb(line + "\n" + atom("1") + "ENDMDL\n");
        ASSERT_TRUE(result.success()) << line;
        EXPECT_TRUE(result.warnings.empty()) << line;
        ASSERT_EQ(result.molecules.size(), 1u) << line;
        EXPECT_EQ(result.molecules[0].model_number, number) << line;
    }
}

TEST(ParsePdb, AtomsAfterEndmdlStartANewModel) {
    const std::string text = "MODEL        1\n" + atom("1") + "ENDMDL\n" + atom("1") + "END\n" + atom("5");
    const FormatParseResult result = parsePdb(text);
    ASSERT_TRUE(result.success()) << result.errorSummary();
    ASSERT_EQ(result.molecules.size(), 3u);
    EXPECT_EQ(result.molecules[0].model_number, 1);
    EXPECT_EQ(result.molecules[1].model_number, 0);
    EXPECT_EQ(result.molecules[2].model_number, 0);
    EXPECT_EQ(result.molecules[2].atoms[0].serial, 5);
}

TEST(ParsePdb, OverflowedAndInvalidSerials) {
    const std::string text = atom("1") + atom("*****") + atom("3") + atom("0") + atom("A0000");
    const FormatParseResult result = parsePdb(text);
    ASSERT_TRUE(result.success()) << result.errorSummary();
    const auto& atoms = result.molecules.at(0).atoms;
    ASSERT_EQ(atoms.size(), 5u);
    EXPECT_EQ(atoms[1].serial, 2);  // smallest unused from count + 1 = 2
    EXPECT_EQ(atoms[3].serial, 4);  // 4 is free
    EXPECT_EQ(atoms[4].serial, 5);
    const std::string message = "invalid PDB atom serial; a sequential serial was assigned";
    expectDiagnostics(result.warnings, {{1, 2, message}, {1, 4, message}, {1, 5, message}}, "serials");
}

TEST(ParsePdb, SequentialSerialSkipsUsedNumbers) {
    const std::string text = atom("2") + atom("3") + atom("*****") + atom("*****");
    const FormatParseResult result = parsePdb(text);
    const auto& atoms = result.molecules.at(0).atoms;
    ASSERT_EQ(atoms.size(), 4u);
    EXPECT_EQ(atoms[2].serial, 4);  // 3 is taken
    EXPECT_EQ(atoms[3].serial, 5);
}

struct ConectCase {
    const char* label;
    std::string conect;
    std::vector<std::tuple<std::size_t, std::size_t, int>> bonds;
    std::vector<Expected> warnings;
};

TEST(ParsePdb, ConectRecords) {
    // Atoms with serials 1, 2, 3 on lines 1-3; CONECT lines from line 4.
    const ConectCase cases[] = {
        {"single", "CONECT    1    2\n", {{0, 1, 1}}, {}},
        {"both directions", "CONECT    1    2\nCONECT    2    1\n", {{0, 1, 1}}, {}},
        {"listed twice", "CONECT    1    2    2\n", {{0, 1, 2}}, {}},
        {"twice each way", "CONECT    1    2    2\nCONECT    2    1    1\n", {{0, 1, 2}}, {}},
        {"three times", "CONECT    2    1\nCONECT    2    1\nCONECT    2    1\n", {{0, 1, 3}}, {}},
        {"five times", "CONECT    1    2    2    2    2\nCONECT    1    2\n", {{0, 1, 3}},
         {{1, 4, "PDB CONECT repetition exceeds a triple bond; order was limited to 3"}}},
        {"bond runs from the smaller serial", "CONECT    3    1\n", {{0, 2, 1}}, {}},
        {"several targets", "CONECT    2    1    3\n", {{0, 1, 1}, {1, 2, 1}}, {}},
        {"unknown serial", "CONECT    1    9\n", {}, {{1, 4, "PDB CONECT record references an unknown atom serial"}}},
        {"self reference", "CONECT    1    1    2\n", {{0, 1, 1}},
         {{1, 4, "PDB CONECT record contains a self-reference"}}},
        {"no target", "CONECT    1\n", {}, {{1, 4, "PDB CONECT record has no bonded target"}}},
        {"free format", "CONECT 1 2 3\n", {{0, 1, 1}, {0, 2, 1}}, {}},
        {"invalid serial", "CONECT 1 x\n", {}, {{1, 4, "invalid atom serial in PDB CONECT record"}}},
        {"fixed fields stop at a bad field", "CONECT    1    2  xyz    3\n", {{0, 1, 1}}, {}},
    };
    for (const auto& c : cases) {
        const std::string text = atom("1") + atom("2") + atom("3") + c.conect;
        const FormatParseResult result = parsePdb(text);
        ASSERT_TRUE(result.success()) << c.label;
        expectDiagnostics(result.warnings, c.warnings, c.label);
        const auto& bonds = result.molecules.at(0).bonds;
        ASSERT_EQ(bonds.size(), c.bonds.size()) << c.label;
        for (std::size_t i = 0; i < bonds.size(); ++i) {
            EXPECT_EQ(bonds[i].begin, std::get<0>(c.bonds[i])) << c.label;
            EXPECT_EQ(bonds[i].end, std::get<1>(c.bonds[i])) << c.label;
            EXPECT_EQ(bonds[i].order, std::get<2>(c.bonds[i])) << c.label;
            EXPECT_TRUE(bonds[i].connected);
        }
    }
}

TEST(ParsePdb, ConectOutsideAModelAndSwitchedOff) {
    const FormatParseResult outside = parsePdb("CONECT    1    2\n" + atom("1") + atom("2"));
    expectDiagnostics(outside.warnings, {{0, 1, "PDB CONECT record appears outside a model"}}, "outside");
    EXPECT_TRUE(outside.molecules.at(0).bonds.empty());

    PdbParseOptions options;
    options.read_conect = false;
    const FormatParseResult off = parsePdb(atom("1") + atom("2") + "CONECT    1    2\nCONECT    1    9\n", options);
    EXPECT_TRUE(off.warnings.empty());
    EXPECT_TRUE(off.molecules.at(0).bonds.empty());
}

TEST(ParsePdb, TerRecords) {
    const FormatParseResult result = parsePdb("TER\n" + atom("1") + atom("2") + "TER       3      ALA A   1\n");
    ASSERT_EQ(result.molecules.size(), 1u);
    const auto& atoms = result.molecules[0].atoms;
    EXPECT_FALSE(atoms[0].ter_after);
    EXPECT_TRUE(atoms[1].ter_after);
    expectDiagnostics(result.warnings, {{0, 1, "PDB TER record does not follow an atom"}}, "ter");

    const FormatParseResult in_model = parsePdb("MODEL        1\nTER\n" + atom("1"));
    expectDiagnostics(in_model.warnings, {{1, 2, "PDB TER record does not follow an atom"}}, "ter in model");
}

struct FailureCase {
    const char* label;
    std::string text;
    std::vector<Expected> errors;
    std::vector<Expected> warnings;
    std::size_t atoms;  // in the first molecule, when there is one
};

TEST(ParsePdb, ProblemsAndTheirDiagnostics) {
    AtomLine bad_coordinate;
    bad_coordinate.serial = "2";
    bad_coordinate.y = "abc";
    AtomLine bad_numbers;
    bad_numbers.residue_number = "1A2";
    bad_numbers.occupancy = "x";
    bad_numbers.temperature = "1.0.0";
    // strtod reads nan and inf; neither is a position or a crystallographic value.
    const auto second_atom_with = [](std::string AtomLine::*column, const char* value) {
        AtomLine line;
        line.serial = "2";
        line.*column = value;
        return line.text() + "\n";
    };
    AtomLine non_finite_numbers;
    non_finite_numbers.occupancy = "nan";
    non_finite_numbers.temperature = "inf";
    const FailureCase cases[] = {
        {"empty", "", {{0, 0, "PDB input is empty"}}, {}, 0},
        {"remarks only", "REMARK   1 NOTHING\nREMARK   2 HERE\n",
         {{0, 0, "PDB input does not contain ATOM or HETATM records"}}, {}, 0},
        {"duplicate serial", atom("1") + atom("1"), {{1, 2, "duplicate PDB atom serial"}}, {}, 1},
        {"bad coordinate", atom("1") + bad_coordinate.text() + "\n", {{1, 2, "invalid PDB atom coordinate"}}, {}, 1},
        {"bad residue number, occupancy, temperature", bad_numbers.text(), {},
         {{1, 1, "invalid PDB residue number"}, {1, 1, "invalid PDB occupancy"},
          {1, 1, "invalid PDB temperature factor"}},
         1},
        {"nan coordinate", atom("1") + second_atom_with(&AtomLine::x, "nan"),
         {{1, 2, "invalid PDB atom coordinate"}}, {}, 1},
        {"infinite coordinate", atom("1") + second_atom_with(&AtomLine::z, "-inf"),
         {{1, 2, "invalid PDB atom coordinate"}}, {}, 1},
        {"non-finite occupancy and temperature", non_finite_numbers.text(), {},
         {{1, 1, "invalid PDB occupancy"}, {1, 1, "invalid PDB temperature factor"}}, 1},
        {"anisou", atom("1") + "ANISOU    1  CA  ALA A   1     1000   2000   3000      0      0      0       C\n", {},
         {{1, 2, "PDB ANISOU records are not represented by the molecule model"}}, 1},
        {"endmdl without model", "ENDMDL\n" + atom("1"), {}, {{0, 1, "PDB ENDMDL record appears without a model"}}, 1},
        {"empty model only", "MODEL        1\nENDMDL\n", {{0, 0, "PDB input does not contain ATOM or HETATM records"}},
         {{1, 0, "PDB model contains no atoms"}}, 0},
    };
    for (const auto& c : cases) {
        const FormatParseResult result = parsePdb(c.text);
        expectDiagnostics(result.errors, c.errors, std::string(c.label) + " errors");
        expectDiagnostics(result.warnings, c.warnings, std::string(c.label) + " warnings");
        if (c.atoms > 0) {
            ASSERT_FALSE(result.molecules.empty()) << c.label;
            EXPECT_EQ(result.molecules[0].atoms.size(), c.atoms) << c.label;
        } else {
            EXPECT_TRUE(result.molecules.empty()) << c.label;
        }
    }
}

TEST(ParsePdb, StrictMakesWarningsErrors) {
    PdbParseOptions options;
    options.strict = true;
    const FormatParseResult result = parsePdb("TER\n" + atom("*****") + "CONECT    1\n", options);
    EXPECT_TRUE(result.warnings.empty());
    expectDiagnostics(result.errors,
                      {{0, 1, "PDB TER record does not follow an atom"},
                       {1, 2, "invalid PDB atom serial; a sequential serial was assigned"},
                       {1, 3, "PDB CONECT record has no bonded target"}},
                      "strict");
    EXPECT_EQ(result.molecules.size(), 1u);
}

TEST(ParsePdb, NameKeptRecordsAndResidues) {
    std::string header = "HEADER    HYDROLASE";
    header.resize(50, ' ');
    header += "01-JAN-00";
    header.resize(62, ' ');
    header += "1ABC";
    const std::string text = header + "\n" +
                             "TITLE     FIRST PART\n"
                             "TITLE    2 SECOND PART\n"
                             "REMARK   2 RESOLUTION.\n"
                             "\n" +
                             atom("1") + "REMARK 999 INSIDE\n" + atom("2") + "ENDMDL\nREMARK 999 AFTER ENDMDL\nEND\n" +
                             "REMARK 999 BETWEEN\nMODEL        2\n" + atom("1") + "MASTER\n";
    const FormatParseResult result = parsePdb(text);
    ASSERT_TRUE(result.success()) << result.errorSummary();
    ASSERT_EQ(result.molecules.size(), 2u);
    const Molecule& first = result.molecules[0];
    EXPECT_EQ(first.name, "FIRST PART SECOND PART");
    ASSERT_EQ(first.header_records.size(), 4u);
    EXPECT_EQ(first.header_records[0], header);
    EXPECT_EQ(first.header_records[3], "REMARK   2 RESOLUTION.");
    // A model stays open after ENDMDL until the next MODEL, atom or END.
    const std::vector<std::string> first_extra = {"REMARK 999 INSIDE", "REMARK 999 AFTER ENDMDL"};
    EXPECT_EQ(first.extra_records, first_extra);
    const Molecule& second = result.molecules[1];
    EXPECT_EQ(second.header_records.size(), 4u);  // each model gets the header
    const std::vector<std::string> second_extra = {"MASTER"};  // the line between models is dropped
    EXPECT_EQ(second.extra_records, second_extra);

    PdbParseOptions options;
    options.keep_records = false;
    const FormatParseResult dropped = parsePdb(text, options);
    EXPECT_TRUE(dropped.molecules.at(0).header_records.empty());
    EXPECT_TRUE(dropped.molecules.at(0).extra_records.empty());
    EXPECT_EQ(dropped.molecules.at(0).name, "FIRST PART SECOND PART");

    const FormatParseResult id_only = parsePdb(text.substr(0, text.find("TITLE")) + atom("1"));
    EXPECT_EQ(id_only.molecules.at(0).name, "1ABC");
}

TEST(ParsePdb, HeaderCopiesStayProportionalToTheInput) {
    // An NMR-style file: a few hundred header lines, a few dozen models.
    std::string header;
    for (int i = 0; i < 400; ++i) {
        header += "REMARK 465   MODELS 1-30   RES C SSSEQI\n";
    }
    std::string models;
    for (int i = 1; i <= 30; ++i) {
        models += "MODEL     " + std::to_string(i) + "\n" + atom("1") + atom("2") + "ENDMDL\n";
    }
    const FormatParseResult nmr = parsePdb(header + models + "END\n");
    ASSERT_TRUE(nmr.success()) << nmr.errorSummary();
    EXPECT_TRUE(nmr.warnings.empty());
    ASSERT_EQ(nmr.molecules.size(), 30u);
    for (const Molecule& m : nmr.molecules) {
        EXPECT_EQ(m.header_records.size(), 400u);
    }

    // A long header followed by thousands of one-atom models would need a
    // copy of the header per model (here about 15 GB from a 2 MB text): the
    // copies stop at a bound, with a warning.
    std::string long_header;
    for (int i = 0; i < 20000; ++i) {
        long_header += "REMARK 999 " + std::to_string(i) + "\n";
    }
    std::string many;
    for (int i = 1; i <= 20000; ++i) {
        many += "MODEL     " + std::to_string(i) + "\n" + atom("1");
    }
    const std::string text = long_header + many;
    const FormatParseResult result = parsePdb(text);
    ASSERT_TRUE(result.success()) << result.errorSummary();
    ASSERT_EQ(result.molecules.size(), 20000u);
    ASSERT_EQ(result.warnings.size(), 1u);
    const FormatDiagnostic& warning = result.warnings[0];
    const std::size_t kept = warning.record - 1;
    ASSERT_GE(kept, 1u);
    ASSERT_LT(kept, 20000u);
    EXPECT_EQ(warning.line, 0u);
    EXPECT_EQ(warning.message, "PDB header records were kept only for the first " + std::to_string(kept) + " models");
    std::size_t copies = 0;
    for (std::size_t i = 0; i < result.molecules.size(); ++i) {
        const auto& records = result.molecules[i].header_records;
        ASSERT_EQ(records.size(), i < kept ? 20000u : 0u) << "model " << i + 1;
        copies += records.empty() ? 0 : 1;
    }
    EXPECT_EQ(copies, kept);
    EXPECT_EQ(result.molecules.back().model_number, 20000);
}

TEST(ParsePdb, ResidueKeysIncludeInsertionCodeAndChain) {
    auto residueAtom = [](const std::string& serial, const std::string& residue, const std::string& number,
                          const std::string& insertion, const std::string& chain) {
        AtomLine line;
        line.serial = serial;
        line.residue = residue;
        line.residue_number = number;
        line.insertion = insertion;
        line.chain = chain;
        return line.text() + "\n";
    };
    AtomLine bare;
    bare.serial = "7";
    bare.residue = "";
    bare.chain = "";
    bare.residue_number = "";
    const std::string text = residueAtom("1", "SER", "52", " ", "H") + residueAtom("2", "SER", "52", " ", "H") +
                             residueAtom("3", "GLY", "52", "A", "H") + residueAtom("4", "SER", "52", " ", "L") +
                             residueAtom("5", "SER", "52", " ", "H") + residueAtom("6", "", "53", " ", "H") +
                             bare.text() + "\n";
    const FormatParseResult result = parsePdb(text);
    ASSERT_TRUE(result.success()) << result.errorSummary();
    const Molecule& m = result.molecules.at(0);
    ASSERT_EQ(m.substructures.size(), 4u);
    EXPECT_EQ(m.substructures[1].name, "GLY");
    EXPECT_EQ(m.substructures[1].root_atom, 2u);
    EXPECT_EQ(m.substructures[2].chain, "L");
    EXPECT_EQ(m.substructures[3].name, "RES");
    const std::vector<int> ids = {1, 1, 2, 3, 1, 4, 0};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(m.atoms[i].substructure_id, ids[i]) << i;
    }
    EXPECT_EQ(m.atoms[2].insertion_code, "A");
    EXPECT_EQ(m.atoms[6].substructure_name, "");
}

TEST(ReadPdbFile, AlternateLocationsHetatmAndConect) {
    // RDKit (CONECT bonds only) reports 23 bonds for this file; it keeps only
    // the first alternate location, 29 atoms, where we keep all 35.
    const FormatParseResult result = readPdbFile(kDataDir + "5dpv_trim.pdb");
    ASSERT_TRUE(result.success()) << result.errorSummary();
    EXPECT_TRUE(result.warnings.empty());
    ASSERT_EQ(result.molecules.size(), 1u);
    const Molecule& m = result.molecules[0];
    EXPECT_EQ(m.name, "AURORA A KINASE IN COMPLEX WITH AA35 AND JNJ-7706621 IN SPACE GROUP P6122");
    EXPECT_EQ(m.model_number, 0);
    ASSERT_EQ(m.atoms.size(), 35u);
    EXPECT_EQ(m.bonds.size(), 23u);
    EXPECT_EQ(m.atoms[0].alt_loc, "A");
    EXPECT_EQ(m.atoms[1].alt_loc, "B");
    EXPECT_EQ(m.atoms[1].occupancy, 0.5);
    EXPECT_TRUE(m.atoms[11].ter_after);
    EXPECT_EQ(m.atoms[12].record_name, "HETATM");
    EXPECT_EQ(m.atoms[12].residue_name, "5DN");
    EXPECT_EQ(m.atoms[12].temperature_factor, 105.54);
    EXPECT_EQ(m.header_records.size(), 4u);
    ASSERT_EQ(m.substructures.size(), 4u);  // ARG 179, 5DN 401 and two waters
    EXPECT_EQ(m.substructures[1].name, "5DN");
    int bromine = 0;
    int fluorine = 0;
    for (const Atom& a : m.atoms) {
        bromine += a.element == "Br";
        fluorine += a.element == "F";
    }
    EXPECT_EQ(bromine, 1);
    EXPECT_EQ(fluorine, 1);
    for (const Bond& bond : m.bonds) {
        EXPECT_EQ(m.atoms[bond.begin].residue_name, "5DN");
        EXPECT_EQ(m.atoms[bond.end].residue_name, "5DN");
        EXPECT_EQ(bond.order, 1);
        EXPECT_LT(m.atoms[bond.begin].serial, m.atoms[bond.end].serial);
    }
}

TEST(ReadPdbFile, ChargeColumnsAndElementsFromNames) {
    // RDKit: formal charge -1 on atoms 6 and 15; the ACP atoms have no
    // element columns, their elements come from the names (PG, O1G, C3B...).
    const FormatParseResult result = readPdbFile(kDataDir + "6c83_trim.pdb");
    ASSERT_TRUE(result.success()) << result.errorSummary();
    EXPECT_TRUE(result.warnings.empty());
    const Molecule& m = result.molecules.at(0);
    ASSERT_EQ(m.atoms.size(), 24u);
    for (std::size_t i = 0; i < m.atoms.size(); ++i) {
        EXPECT_EQ(m.atoms[i].formal_charge, (i == 6 || i == 15) ? -1 : 0) << i;
    }
    const std::vector<std::string> acp = {"P", "O", "O", "O", "P", "O", "O", "C"};
    for (std::size_t i = 0; i < acp.size(); ++i) {
        EXPECT_EQ(m.atoms[16 + i].element, acp[i]) << m.atoms[16 + i].name;
    }
    EXPECT_EQ(m.substructures.size(), 3u);
}

TEST(ReadPdbFile, RdkitModels) {
    // RDKit: one molecule with two conformers, 12 atoms, 11 bonds, N +1.
    const FormatParseResult result = readPdbFile(kDataDir + "rdkit_models.pdb");
    ASSERT_TRUE(result.success()) << result.errorSummary();
    EXPECT_TRUE(result.warnings.empty());
    ASSERT_EQ(result.molecules.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const Molecule& m = result.molecules[static_cast<std::size_t>(i)];
        EXPECT_EQ(m.model_number, i + 1);
        EXPECT_EQ(m.atoms.size(), 12u);
        EXPECT_EQ(m.bonds.size(), 11u);
        EXPECT_EQ(m.atoms[3].element, "N");
        EXPECT_EQ(m.atoms[3].formal_charge, 1);
    }
    EXPECT_NE(result.molecules[0].atoms[0].x, result.molecules[1].atoms[0].x);
}

TEST(ReadPdbFile, MissingFile) {
    const std::string path = kDataDir + "missing.pdb";
    const FormatParseResult result = readPdbFile(path);
    expectDiagnostics(result.errors, {{0, 0, "failed to open file: " + path}}, "missing");
}

TEST(ParsePdb, CrLfAndNonTextBytes) {
    const std::string crlf = test_support::withCrLf(atom("1") + atom("2") + "CONECT    1    2\nEND\n");
    const FormatParseResult result = parsePdb(crlf);
    ASSERT_TRUE(result.success()) << result.errorSummary();
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(result.molecules.at(0).bonds.size(), 1u);

    std::string garbage = "ATOM  ";
    for (int i = 0; i < 1000; ++i) {
        garbage += static_cast<char>((i * 73 + 5) % 256);
    }
    const FormatParseResult bad = parsePdb(garbage);
    EXPECT_FALSE(bad.success());
}

}  // namespace

#include "structure/xyz_parser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace {

using tarn::structure::ExtxyzValueType;
using tarn::structure::parse_charge_multiplicity;
using tarn::structure::parse_comment_metadata;
using tarn::structure::parse_file;
using tarn::structure::parse_file_frame;
using tarn::structure::parse_multi_xyz;
using tarn::structure::parse_optimization_info;
using tarn::structure::parse_scientific_number;
using tarn::structure::parse_string;
using tarn::structure::parse_string_frame;
using tarn::structure::parse_xyz_frame;
using tarn::structure::ParserConfig;
using tarn::structure::XyzFrame;
using tarn::structure::XyzFrameSelection;
using tarn::structure::XyzParseResult;

std::string fixture(const std::string& name) {
    return std::string(TARN_TEST_DATA_DIR) + "/xyz/" + name;
}

void expect_atom(const XyzFrame& frame, std::size_t index, const std::string& element, double x,
                 double y, double z) {
    ASSERT_LT(index, frame.geometry.size());
    const auto& atom = frame.geometry[index];
    EXPECT_EQ(atom.element, element) << "atom " << index;
    EXPECT_DOUBLE_EQ(atom.x, x) << "atom " << index;
    EXPECT_DOUBLE_EQ(atom.y, y) << "atom " << index;
    EXPECT_DOUBLE_EQ(atom.z, z) << "atom " << index;
}

// ---------------------------------------------------------------------------
// Standard multi-frame XYZ

TEST(XyzStandard, TwoFramesWithBlankLineBetween) {
    const XyzParseResult result = parse_string(
        "2\nfirst frame\nC 0.0 0.0 0.0\nH 0.0 0.0 1.09\n\n"
        "1\n  second  \nO 1 2 3\n");
    ASSERT_TRUE(result.success) << result.error_message;
    EXPECT_EQ(result.error_message, "");
    ASSERT_EQ(result.frames.size(), 2u);
    EXPECT_EQ(result.frames[0].comment, "first frame");
    expect_atom(result.frames[0], 0, "C", 0.0, 0.0, 0.0);
    expect_atom(result.frames[0], 1, "H", 0.0, 0.0, 1.09);
    EXPECT_EQ(result.frames[0].atom_lines,
              (std::vector<std::string>{"C 0.0 0.0 0.0", "H 0.0 0.0 1.09"}));
    EXPECT_EQ(result.frames[1].comment, "second");
    expect_atom(result.frames[1], 0, "O", 1.0, 2.0, 3.0);
}

// The same two-atom frame in the shapes real writers produce.
TEST(XyzStandard, LineEndingAndColumnVariants) {
    const std::vector<std::pair<std::string, std::string>> variants = {
        {"plain", "2\nwater piece\nO 0 0 0\nH 0 0 0.96\n"},
        {"crlf", "2\r\nwater piece\r\nO 0 0 0\r\nH 0 0 0.96\r\n"},
        {"no final newline", "2\nwater piece\nO 0 0 0\nH 0 0 0.96"},
        {"extra columns", "2\nwater piece\nO 0 0 0 -0.8 x\nH 0 0 0.96 0.4 y\n"},
        {"tabs and leading blanks", "  2\nwater piece\n\tO\t0 0 0\n   H 0\t0 0.96\n"},
        {"lower-case elements", "2\nwater piece\no 0 0 0\nh 0 0 0.96\n"},
        {"atomic numbers", "2\nwater piece\n8 0 0 0\n1 0 0 0.96\n"},
        {"Fortran exponents", "2\nwater piece\nO 0D0 0 0\nH 0 0 9.6d-1\n"},
        {"leading blank lines", "\n\n  \n2\nwater piece\nO 0 0 0\nH 0 0 0.96\n"},
        // Windows editors may start the text with a UTF-8 byte order mark.
        {"byte order mark", "\xEF\xBB\xBF" "2\r\nwater piece\r\nO 0 0 0\r\nH 0 0 0.96\r\n"},
    };
    for (const auto& [name, text] : variants) {
        SCOPED_TRACE(name);
        const XyzParseResult result = parse_string(text);
        ASSERT_TRUE(result.success) << result.error_message;
        ASSERT_EQ(result.frames.size(), 1u);
        EXPECT_EQ(result.frames[0].comment, "water piece");
        expect_atom(result.frames[0], 0, "O", 0.0, 0.0, 0.0);
        expect_atom(result.frames[0], 1, "H", 0.0, 0.0, 0.96);
    }
}

TEST(XyzStandard, EmptyCommentAndMissingCommentLine) {
    XyzParseResult result = parse_string("1\n\nNe 0 0 0\n");
    ASSERT_TRUE(result.success) << result.error_message;
    EXPECT_EQ(result.frames[0].comment, "");
    // A frame that ends right after its count line fails on the first atom.
    result = parse_string("1");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error_message, "Unexpected end of XYZ frame: expected atom 1 of 1 at line 3");
}

TEST(XyzStandard, DefaultsOfAPlainFrame) {
    const XyzParseResult result = parse_string("1\nplain\nHe 0 0 0\n");
    ASSERT_TRUE(result.success);
    const XyzFrame& frame = result.frames[0];
    EXPECT_EQ(frame.max_force, -1.0);
    EXPECT_EQ(frame.rms_force, -1.0);
    EXPECT_EQ(frame.max_displacement, -1.0);
    EXPECT_EQ(frame.rms_displacement, -1.0);
    EXPECT_EQ(frame.energy, 0.0);
    EXPECT_FALSE(frame.has_optimization_info);
    EXPECT_FALSE(frame.has_energy);
    EXPECT_TRUE(frame.metadata.empty());
    EXPECT_EQ(frame.charge, 0);
    EXPECT_EQ(frame.multiplicity, 1);
    EXPECT_FALSE(frame.has_charge);
    EXPECT_FALSE(frame.has_multiplicity);
    EXPECT_FALSE(frame.has_charge_and_multiplicity);
    EXPECT_EQ(frame.properties_declaration, "");
    EXPECT_TRUE(frame.properties.empty());
    EXPECT_FALSE(frame.cell.has_value());
}

struct FailureCase {
    const char* name;
    std::string text;
    std::string message;
};

// Every failure returns no frames and exactly one message with its line.
TEST(XyzStandard, FailuresCarryTheirLine) {
    const std::vector<FailureCase> cases = {
        {"zero count", "0\ncomment\n", "XYZ atom count must be positive at line 1: '0'"},
        {"negative count", "-3\ncomment\nC 0 0 0\n",
         "XYZ atom count must be positive at line 1: '-3'"},
        {"second frame one atom short", "1\na\nC 0 0 0\n2\nb\nC 0 0 0\n",
         "Unexpected end of XYZ frame: expected atom 2 of 2 at line 7"},
        {"empty atom line", "2\nc\nC 0 0 0\n   \nH 0 0 1\n", "Empty XYZ coordinate line at line 4"},
        {"too few columns", "1\nc\nC 0 0\n",
         "XYZ coordinate line 3 has 3 column(s); expected at least 4: 'C 0 0'"},
        {"atomic number out of range", "1\nc\n200 0 0 0\n",
         "Invalid element token at line 3: '200'"},
        {"atomic number zero", "1\nc\n0 0 0 0\n", "Invalid element token at line 3: '0'"},
        {"bad x", "1\nc\nC a 0 0\n", "Invalid x coordinate at line 3: 'a'"},
        {"bad y", "1\nc\nC 0 1.2.3 0\n", "Invalid y coordinate at line 3: '1.2.3'"},
        {"bad z", "1\nc\nC 0 0 1,5\n", "Invalid z coordinate at line 3: '1,5'"},
        {"x out of range", "1\nc\nC 1e999 0 0\n", "Invalid x coordinate at line 3: '1e999'"},
        {"x not a number", "1\nc\nC nan 0 0\n", "Invalid x coordinate at line 3: 'nan'"},
        {"z infinite", "1\nc\nC 0 0 -inf\n", "Invalid z coordinate at line 3: '-inf'"},
        {"second count not a number", "1\na\nC 0 0 0\nabc\nb\n",
         "Invalid XYZ atom count at line 4: 'abc'"},
        {"second count huge", "1\na\nC 0 0 0\n999999999999\nb\n",
         "Invalid XYZ atom count at line 4: '999999999999'"},
        {"second count negative", "1\na\nC 0 0 0\n\n-1\nb\n",
         "XYZ atom count must be positive at line 5: '-1'"},
        {"trailing text after last frame", "1\na\nC 0 0 0\nthe end\n",
         "Invalid XYZ atom count at line 4: 'the end'"},
        {"count larger than the text", "2000000000\ncomment\nC 0 0 0\n",
         "Unexpected end of XYZ frame: expected atom 2 of 2000000000 at line 4"},
        {"empty", "", "Empty content"},
        {"blank only", " \n\t\n\r\n", "Empty content"},
        {"first count huge", "999999999999\ncomment\n", "Failed to parse any valid frames"},
        {"nul inside a coordinate", std::string("1\nc\nC 0 0 1\0" "5\n", 14),
         std::string("Invalid z coordinate at line 3: '1\0" "5'", 37)},
        {"carriage returns only", "2\rc\rO 0 0 0\rH 0 0 1\r", "Failed to parse any valid frames"},
        {"binary garbage", std::string("\x7f\x45\x4c\x46\x02\x01\x01\0\0\0\n\xff\xfe\x00\x01", 15),
         "Failed to parse any valid frames"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const XyzParseResult result = parse_string(c.text);
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.frames.empty());
        EXPECT_EQ(result.error_message, c.message);
    }
}

TEST(XyzStandard, PublicFrameReader) {
    const std::vector<std::string> lines = {"2", "c", "C 0 0 0", "H 0 0 1", "1", "c2", "O 0 0 0"};
    const std::optional<XyzFrame> second = parse_xyz_frame(lines, 4);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->comment, "c2");
    expect_atom(*second, 0, "O", 0, 0, 0);
    EXPECT_FALSE(parse_xyz_frame(lines, 7).has_value());  // beyond the end
    EXPECT_FALSE(parse_xyz_frame(lines, 2).has_value());  // not a count line
    // Lines after the last atom line are not looked at.
    EXPECT_TRUE(parse_xyz_frame({"1", "c", "He 0 0 0", "not a count line"}, 0).has_value());
}

TEST(XyzStandard, CustomColumns) {
    ParserConfig config;
    config.element_column = 2;
    config.x_column = 3;
    config.y_column = 4;
    config.z_column = 5;
    const XyzParseResult result = parse_string("1\nc\n7 N 1 2 3\n", config);
    ASSERT_TRUE(result.success) << result.error_message;
    EXPECT_EQ(result.config.element_column, 2);
    expect_atom(result.frames[0], 0, "N", 1, 2, 3);
    EXPECT_EQ(parse_string("1\nc\nN 1 2 3\n", config).error_message,
              "XYZ coordinate line 3 has 4 column(s); expected at least 5: 'N 1 2 3'");
}

// ---------------------------------------------------------------------------
// Comment lines

TEST(XyzComment, ChargeAndMultiplicity) {
    struct Case {
        std::string comment;
        int charge;
        int multiplicity;
        bool has_charge;
        bool has_multiplicity;
    };
    const std::vector<Case> cases = {
        {"0 1", 0, 1, true, true},
        {"-1 2 anion", -1, 2, true, true},
        {"2 0", 2, 1, true, true},
        {"charge=-1 mult=0", -1, 1, true, true},
        {"CHARGE=1", 1, 1, true, false},
        {"q=-2 spin=3", -2, 3, true, true},
        {"Multiplicity=\"2\"", 0, 2, false, true},
        {"0 1 charge=3", 3, 1, true, true},
        {"charge=1 charge=2", 2, 1, true, false},
        {"charge=abc mult=1.5", 0, 1, false, false},
        {"1", 0, 1, false, false},
        {"1 x", 0, 1, false, false},
        {"", 0, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        const auto cm = parse_charge_multiplicity(c.comment);
        EXPECT_EQ(cm.charge, c.charge);
        EXPECT_EQ(cm.multiplicity, c.multiplicity);
        EXPECT_EQ(cm.has_charge, c.has_charge);
        EXPECT_EQ(cm.has_multiplicity, c.has_multiplicity);
        EXPECT_EQ(cm.has_charge_and_multiplicity(), c.has_charge && c.has_multiplicity);
    }
}

TEST(XyzComment, FrameCarriesChargeAndMultiplicity) {
    const XyzParseResult result = parse_string("1\ncharge=-1 mult=0\nCl 0 0 0\n");
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.frames[0].charge, -1);
    EXPECT_EQ(result.frames[0].multiplicity, 1);
    EXPECT_TRUE(result.frames[0].has_charge_and_multiplicity);
}

TEST(XyzComment, Metadata) {
    const auto metadata = parse_comment_metadata(
        "step=3 name=\"water dimer\" Lattice=\"1 0 0 0 1 0 0 0 1\" pbc=\"T T T\" "
        "Properties=species:S:1:pos:R:3 charge=0 Q=1 spin=1 MULT=1 multiplicity=1 origin=\"0 0 0\" "
        "note='single quoted' plain =lead x=1 x=2 Step=4 empty=");
    const std::map<std::string, std::string> expected = {
        {"step", "3"},   {"name", "water dimer"}, {"note", "single quoted"},
        {"x", "2"},      {"Step", "4"},           {"empty", ""},
    };
    EXPECT_EQ(metadata, expected);
}

TEST(XyzComment, QuotesKeepBlanksAndMayStayOpen) {
    const auto metadata = parse_comment_metadata("a=\"x y\"z b=\"never closed c=1");
    ASSERT_EQ(metadata.count("a"), 1u);
    // The closing quote is not at the end, so the value keeps its quotes.
    EXPECT_EQ(metadata.at("a"), "\"x y\"z");
    ASSERT_EQ(metadata.count("b"), 1u);
    EXPECT_EQ(metadata.at("b"), "\"never closed c=1");
    EXPECT_EQ(metadata.count("c"), 0u);
}

TEST(XyzComment, OptimizationValues) {
    struct Case {
        std::string comment;
        double max_force;
        double rms_force;
        double max_displacement;
        double rms_displacement;
        bool has_energy;
        double energy;
        bool has_info;
    };
    const std::vector<Case> cases = {
        {"MaxF= 1.5D-03 E= -76.4", 0.0015, -1, -1, -1, true, -76.4, true},
        {"Step 3 MaxF=0.002 RMSF=0.001 MaxD=0.01 RMSD=0.005", 0.002, 0.001, 0.01, 0.005, false, 0,
         true},
        {"E=-1.5", -1, -1, -1, -1, true, -1.5, true},
        {"xE=-1.5", -1, -1, -1, -1, false, 0, false},
        {"TOTAL E = 2e2", -1, -1, -1, -1, true, 200, true},
        {"Coordinates from ORCA-job water E -76.326745340577", -1, -1, -1, -1, true,
         -76.326745340577, true},
        {"Coordinates from ORCA-job water_E E -5.5", -1, -1, -1, -1, true, -5.5, true},
        // The header and its energy must share one line of text.
        {"Coordinates from ORCA-job x\rE -5.5", -1, -1, -1, -1, false, 0, false},
        {"Coordinates from ORCA-job x\tE -5.5", -1, -1, -1, -1, true, -5.5, true},
        {"SCF ENERGY = -40.5 A.U.", -1, -1, -1, -1, true, -40.5, true},
        {"Energy = -40.5 eV", -1, -1, -1, -1, false, 0, false},
        {"energy: -12.25", -1, -1, -1, -1, true, -12.25, true},
        {"E=1 Energy = 2 a.u.", -1, -1, -1, -1, true, 1, true},
        {"E=1e999 energy: 7", -1, -1, -1, -1, true, 7, true},
        {"maxf=1 rmsf=2", -1, -1, -1, -1, false, 0, false},
        {"MaxF: 3 MaxF=4", 4, -1, -1, -1, false, 0, true},
        {"energy=-76.4", -1, -1, -1, -1, false, 0, false},
        {"\xff SCF Energy = -40.5 A.U. \xe9", -1, -1, -1, -1, true, -40.5, true},
        {"", -1, -1, -1, -1, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        const auto info = parse_optimization_info(c.comment);
        EXPECT_DOUBLE_EQ(info.max_force, c.max_force);
        EXPECT_DOUBLE_EQ(info.rms_force, c.rms_force);
        EXPECT_DOUBLE_EQ(info.max_displacement, c.max_displacement);
        EXPECT_DOUBLE_EQ(info.rms_displacement, c.rms_displacement);
        EXPECT_EQ(info.has_energy, c.has_energy);
        EXPECT_DOUBLE_EQ(info.energy, c.energy);
        EXPECT_EQ(info.has_optimization_info, c.has_info);
    }
}

// The comment search only looks at a bounded stretch of text from each
// candidate start; on short comments it must agree with a plain search of
// the whole comment for each pattern.
TEST(XyzComment, OptimizationValuesAgreeWithWholeCommentSearch) {
    const std::string number = R"(([-+]?[0-9]*\.?[0-9]+(?:[eEdD][-+]?[0-9]+)?))";
    const auto icase = std::regex::ECMAScript | std::regex::icase;
    const std::regex convergence[] = {std::regex("MaxF\\s*=\\s*" + number),
                                      std::regex("RMSF\\s*=\\s*" + number),
                                      std::regex("MaxD\\s*=\\s*" + number),
                                      std::regex("RMSD\\s*=\\s*" + number)};
    const std::regex energy[] = {
        std::regex(R"((?:^|\s)E\s*=\s*)" + number),
        std::regex(R"(Coordinates\s+from\s+ORCA-job\b.*?\bE\s+)" + number),
        std::regex(R"(Energy\s*=\s*)" + number + R"(\s*a\.u\.)", icase),
        std::regex(R"(energy:\s*)" + number, icase)};
    const auto first_number = [](const std::string& text, const std::regex& pattern) {
        std::smatch match;
        return std::regex_search(text, match, pattern) ? parse_scientific_number(match[1].str())
                                                       : std::nullopt;
    };
    const std::vector<std::string> pieces = {
        "MaxF", "RMSF", "MaxD", "RMSD", "E", "e", "=", " ", "\t", "\r", "\v", "-", "+", ".",
        "1", "23", "4.5", "e7", "D-3", "d", "Coordinates", "from", "ORCA-job", "x", "_",
        "Energy", "ENERGY", "energy:", "a.u.", "A.U.", "a", ":", " E=", "\xff", "1e999"};
    std::mt19937 generator(20240611);
    for (int i = 0; i < 20'000; ++i) {
        std::string comment;
        const unsigned length = 1 + generator() % 14;
        for (unsigned k = 0; k < length; ++k) {
            comment += pieces[generator() % pieces.size()];
        }
        SCOPED_TRACE(comment);
        const auto info = parse_optimization_info(comment);
        const double found[] = {info.max_force, info.rms_force, info.max_displacement,
                                info.rms_displacement};
        bool any = false;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::optional<double> expected = first_number(comment, convergence[k]);
            any = any || expected.has_value();
            ASSERT_EQ(found[k], expected.value_or(-1.0)) << "convergence value " << k;
        }
        std::optional<double> expected_energy;
        for (const std::regex& pattern : energy) {
            if (!expected_energy) {
                expected_energy = first_number(comment, pattern);
            }
        }
        ASSERT_EQ(info.has_energy, expected_energy.has_value());
        ASSERT_EQ(info.energy, expected_energy.value_or(0.0));
        ASSERT_EQ(info.has_optimization_info, any || expected_energy.has_value());
    }
}

TEST(XyzComment, FrameCarriesOptimizationValues) {
    const XyzParseResult result = parse_string("1\nMaxF= 1.5D-03 E= -76.4\nO 0 0 0\n");
    ASSERT_TRUE(result.success);
    EXPECT_DOUBLE_EQ(result.frames[0].max_force, 0.0015);
    EXPECT_DOUBLE_EQ(result.frames[0].energy, -76.4);
    EXPECT_TRUE(result.frames[0].has_energy);
    EXPECT_TRUE(result.frames[0].has_optimization_info);
}

// Very long comment lines must neither crash the regex engine nor take
// quadratic time.
TEST(XyzComment, MegabyteCommentLines) {
    const std::vector<std::pair<std::string, std::string>> comments = {
        {"digits after MaxF", "MaxF=" + std::string(2'000'000, '7')},
        {"blanks after E", " E=" + std::string(2'000'000, ' ') + "5"},
        {"repeated E", std::string(1'000'000, 'E')},
        {"repeated blank E", [] {
             std::string s;
             for (int i = 0; i < 30'000; ++i) s += " E=";
             return s;
         }()},
        {"repeated ORCA headers", [] {
             std::string s;
             for (int i = 0; i < 4'000; ++i) s += "Coordinates from ORCA-job x ";
             return s;
         }()},
        {"long ORCA body", "Coordinates from ORCA-job " + std::string(2'000'000, 'x') + " E 5"},
        {"repeated energy", [] {
             std::string s;
             for (int i = 0; i < 20'000; ++i) s += "energy ";
             return s;
         }()},
    };
    for (const auto& [name, comment] : comments) {
        SCOPED_TRACE(name);
        const auto info = parse_optimization_info(comment);
        EXPECT_EQ(info.max_force, -1.0);
        const XyzParseResult result = parse_string("1\n" + comment + "\nC 0 0 0\n");
        EXPECT_TRUE(result.success) << result.error_message.substr(0, 200);
    }
    // A far-away ORCA energy on a long line is still found.
    const auto info =
        parse_optimization_info("Coordinates from ORCA-job " + std::string(100'000, 'x') + " E 5");
    EXPECT_TRUE(info.has_energy);
    EXPECT_EQ(info.energy, 5.0);
}

// ---------------------------------------------------------------------------
// Periodic cell

TEST(XyzCell, LatticePbcOrigin) {
    const XyzParseResult result = parse_string(
        "1\nLattice=\"10 0 0 0 11 0 0.5 0 12\" pbc=\"T T F\" Origin=\"1 2 3\"\nAr 0 0 0\n");
    ASSERT_TRUE(result.success) << result.error_message;
    const auto& cell = result.frames[0].cell;
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->vectors[0], (std::array<double, 3>{10, 0, 0}));
    EXPECT_EQ(cell->vectors[1], (std::array<double, 3>{0, 11, 0}));
    EXPECT_EQ(cell->vectors[2], (std::array<double, 3>{0.5, 0, 12}));
    EXPECT_EQ(cell->pbc, (std::array<bool, 3>{true, true, false}));
    EXPECT_TRUE(cell->has_origin);
    EXPECT_EQ(cell->origin, (std::array<double, 3>{1, 2, 3}));
}

TEST(XyzCell, PbcSpellingsAndDefaults) {
    const std::vector<std::pair<std::string, std::array<bool, 3>>> cases = {
        {"", {true, true, true}},
        {" pbc=\"T T F\"", {true, true, false}},
        {" PBC='true false 1'", {true, false, true}},
        {" pbc=\"f F 0\"", {false, false, false}},
        {" pbc=\"False TRUE t\"", {false, true, true}},
    };
    for (const auto& [pbc, flags] : cases) {
        SCOPED_TRACE(pbc);
        const XyzParseResult result =
            parse_string("1\nlattice=\"3 0 0 0 3 0 0 0 3\"" + pbc + "\nAr 0 0 0\n");
        ASSERT_TRUE(result.success) << result.error_message;
        ASSERT_TRUE(result.frames[0].cell.has_value());
        EXPECT_EQ(result.frames[0].cell->pbc, flags);
        EXPECT_FALSE(result.frames[0].cell->has_origin);
    }
}

TEST(XyzCell, InvalidDeclarationsFailTheFrame) {
    const std::vector<std::string> comments = {
        "Lattice=\"1 0 0 0 1 0 0 0\"",
        "Lattice=\"1 0 0 0 1 0 0 0 1 0\"",
        "Lattice=\"1 0 0 2 0 0 0 0 1\"",
        "Lattice=\"0 0 0 0 0 0 0 0 0\"",
        "Lattice=\"1 0 0 0 1 0 0 0 x\"",
        "Lattice=\"1 0 0 0 1 0 0 0 inf\"",
        "Lattice=\"1 0 0 0 1 0 0 0 1\" pbc=\"T T\"",
        "Lattice=\"1 0 0 0 1 0 0 0 1\" pbc=\"T T yes\"",
        "Lattice=\"1 0 0 0 1 0 0 0 1\" Origin=\"0 0\"",
        "Lattice=\"1 0 0 0 1 0 0 0 1\" Origin=\"0 0 nan\"",
        "Lattice=",
    };
    for (const std::string& comment : comments) {
        SCOPED_TRACE(comment);
        const XyzParseResult result = parse_string("1\n" + comment + "\nAr 0 0 0\n");
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.frames.empty());
        EXPECT_EQ(result.error_message,
                  "Invalid extxyz Lattice, pbc, or Origin declaration at line 2: '" + comment + "'");
    }
    // Without a lattice, pbc and origin are only metadata-free keys.
    EXPECT_TRUE(parse_string("1\npbc=\"F F F\" Origin=\"x\"\nAr 0 0 0\n").success);
}

TEST(XyzCell, ValidityRules) {
    tarn::chem::PeriodicCell cell;
    EXPECT_FALSE(cell.valid());  // all-zero vectors
    cell.vectors = {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}};
    EXPECT_TRUE(cell.valid());
    cell.origin = {0, NAN, 0};
    EXPECT_TRUE(cell.valid());  // the origin only counts when it is set
    cell.has_origin = true;
    EXPECT_FALSE(cell.valid());
    cell.has_origin = false;
    cell.vectors = {{{1e-5, 0, 0}, {0, 1e-5, 0}, {0, 0, 1e-5}}};  // |det| = 1e-15
    EXPECT_FALSE(cell.valid());
}

// ---------------------------------------------------------------------------
// Extended XYZ atom lines

TEST(Extxyz, ChargeColumnGivesOneValuePerAtom) {
    const XyzParseResult result = parse_string(
        "3\nProperties=species:S:1:pos:R:3:charge:R:1 Time=1.5\n"
        "O 0.0 0.0 0.117 -0.834\n"
        "H 0.0 0.757 -0.469 0.417\n"
        "H 0.0 -0.757 -0.469 0.417\n");
    ASSERT_TRUE(result.success) << result.error_message;
    const XyzFrame& frame = result.frames[0];
    EXPECT_EQ(frame.properties_declaration, "species:S:1:pos:R:3:charge:R:1");
    ASSERT_EQ(frame.properties.size(), 3u);
    EXPECT_EQ(frame.properties[0].name, "species");
    EXPECT_EQ(frame.properties[0].type, ExtxyzValueType::String);
    EXPECT_EQ(frame.properties[1].count, 3);
    EXPECT_EQ(frame.properties[1].values.size(), 9u);
    EXPECT_EQ(frame.properties[2].values, (std::vector<std::string>{"-0.834", "0.417", "0.417"}));
    expect_atom(frame, 1, "H", 0.0, 0.757, -0.469);
    const auto charges = frame.get_real_scalar_property("CHARGE");
    ASSERT_TRUE(charges.has_value());
    EXPECT_EQ(*charges, (std::vector<double>{-0.834, 0.417, 0.417}));
    EXPECT_EQ(frame.metadata.at("Time"), "1.5");
    EXPECT_EQ(frame.find_atom_property("Pos"), &frame.properties[1]);
    EXPECT_EQ(frame.find_atom_property("velocity"), nullptr);
}

TEST(Extxyz, RealScalarPropertyOnlyForOneRealColumnOfNumbers) {
    const XyzParseResult result = parse_string(
        "2\nProperties=species:S:1:pos:R:3:q:R:1:n:I:1:v:R:2:label:S:1:bad:R:1\n"
        "C 0 0 0 0.5 1 0 0 x 1\n"
        "C 0 0 1 -0.5 2 0 0 y oops\n");
    ASSERT_TRUE(result.success) << result.error_message;
    const XyzFrame& frame = result.frames[0];
    ASSERT_TRUE(frame.get_real_scalar_property("q").has_value());
    EXPECT_FALSE(frame.get_real_scalar_property("n").has_value());      // integer
    EXPECT_FALSE(frame.get_real_scalar_property("v").has_value());      // two columns
    EXPECT_FALSE(frame.get_real_scalar_property("label").has_value());  // string
    EXPECT_FALSE(frame.get_real_scalar_property("bad").has_value());    // not all numbers
    EXPECT_FALSE(frame.get_real_scalar_property("missing").has_value());
    EXPECT_EQ(frame.find_atom_property("n")->type, ExtxyzValueType::Integer);
}

TEST(Extxyz, TypeLettersAndLayoutRules) {
    const XyzParseResult result = parse_string(
        "1\nproperties=Z:I:1:pos:real:3:flag:L:1:s:string:1:w:x:1\n6 0 0 0 T a b\n");
    ASSERT_TRUE(result.success) << result.error_message;
    const auto& properties = result.frames[0].properties;
    ASSERT_EQ(properties.size(), 5u);
    EXPECT_EQ(properties[0].type, ExtxyzValueType::Integer);
    EXPECT_EQ(properties[1].type, ExtxyzValueType::Real);
    EXPECT_EQ(properties[2].type, ExtxyzValueType::Other);
    EXPECT_EQ(properties[3].type, ExtxyzValueType::String);
    EXPECT_EQ(properties[4].type, ExtxyzValueType::Other);
    expect_atom(result.frames[0], 0, "C", 0, 0, 0);
}

TEST(Extxyz, InvalidPropertiesDeclarations) {
    const std::vector<std::string> declarations = {
        "species:S:1:pos:R:3:charge:R:0",
        "species:S:1:pos:R",
        "species::1:pos:R:3",
        "species:S:one:pos:R:3",
        "species:S:-1:pos:R:3",
        "",
        "species:S:1:pos:R:3:",
    };
    for (const std::string& declaration : declarations) {
        SCOPED_TRACE(declaration);
        const XyzParseResult result =
            parse_string("1\nProperties=" + declaration + "\nC 0 0 0\n");
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.error_message,
                  "Invalid extxyz Properties declaration at line 2: '" + declaration + "'");
    }
}

TEST(Extxyz, AtomLineFailures) {
    const std::string header = "1\nProperties=species:S:1:pos:R:3:name:S:1\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C 0 0 0 \"abc", "Unterminated quoted extxyz value at line 3: 'C 0 0 0 \"abc'"},
        {"C 0 0 0 'abc\\'", "Unterminated quoted extxyz value at line 3: 'C 0 0 0 'abc\\''"},
        {"C 0 0 0 \"ab\\", "Unterminated quoted extxyz value at line 3: 'C 0 0 0 \"ab\\'"},
        {"C 0 0", "Invalid extxyz atom data at line 3: 'C 0 0'"},
        {"C 0 0 0", "Invalid extxyz atom data at line 3: 'C 0 0 0'"},
        {"C 0 x 0 n", "Invalid extxyz atom data at line 3: 'C 0 x 0 n'"},
        {"C 0 0 inf n", "Invalid extxyz atom data at line 3: 'C 0 0 inf n'"},
        {"0 0 0 0 n", "Invalid extxyz atom data at line 3: '0 0 0 0 n'"},
        {"\"\" 0 0 0 n", "Invalid extxyz atom data at line 3: '\"\" 0 0 0 n'"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        const XyzParseResult result = parse_string(header + line + "\n");
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.frames.empty());
        EXPECT_EQ(result.error_message, message);
    }
    // Without an element or a position column no line can be valid.
    EXPECT_EQ(parse_string("1\nProperties=pos:R:3\n0 0 0\n").error_message,
              "Invalid extxyz atom data at line 3: '0 0 0'");
    EXPECT_EQ(parse_string("1\nProperties=species:S:1:pos:R:2\nC 0 0\n").error_message,
              "Invalid extxyz atom data at line 3: 'C 0 0'");
}

TEST(Extxyz, QuotedFieldsAndEscapes) {
    const XyzParseResult result = parse_string(
        "2\nProperties=species:S:1:pos:R:3:label:S:1:tag:S:1\n"
        "\"C\" 0 '0' 0 \"two words\" \"say \\\"hi\\\" \\\\ \\n\"\n"
        "H 0 0 1 \"\" \"'inner'\" leftover fields\n");
    ASSERT_TRUE(result.success) << result.error_message;
    const XyzFrame& frame = result.frames[0];
    expect_atom(frame, 0, "C", 0, 0, 0);
    EXPECT_EQ(frame.properties[2].values, (std::vector<std::string>{"two words", ""}));
    EXPECT_EQ(frame.properties[3].values,
              (std::vector<std::string>{"say \"hi\" \\ \\n", "inner"}));
    EXPECT_EQ(frame.properties[0].values, (std::vector<std::string>{"C", "H"}));
}

TEST(Extxyz, SpeciesAsAtomicNumber) {
    const XyzParseResult result =
        parse_string("2\nProperties=species:S:1:pos:R:3\n6 0 0 0\n  cl 1 1 1\n");
    ASSERT_TRUE(result.success) << result.error_message;
    expect_atom(result.frames[0], 0, "C", 0, 0, 0);
    expect_atom(result.frames[0], 1, "Cl", 1, 1, 1);
    EXPECT_EQ(result.frames[0].atom_lines[1], "cl 1 1 1");
}

TEST(Extxyz, PropertiesMayChangeBetweenFrames) {
    const XyzParseResult result = parse_string(
        "1\nProperties=species:S:1:pos:R:3:charge:R:1\nNa 0 0 0 1.0\n"
        "1\nplain frame\nCl 0 0 3\n");
    ASSERT_TRUE(result.success) << result.error_message;
    ASSERT_EQ(result.frames.size(), 2u);
    EXPECT_TRUE(result.frames[0].get_real_scalar_property("charge").has_value());
    EXPECT_TRUE(result.frames[1].properties.empty());
}

// A megabyte-long atom line is read (or rejected) like any other.
TEST(Extxyz, MegabyteAtomLine) {
    const std::string long_label(3'000'000, 'a');
    XyzParseResult result = parse_string("1\nProperties=species:S:1:pos:R:3:label:S:1\nC 0 0 0 " +
                                         long_label + "\n");
    ASSERT_TRUE(result.success) << result.error_message.substr(0, 100);
    EXPECT_EQ(result.frames[0].properties[2].values[0].size(), long_label.size());
    result = parse_string("1\nc\nC 0 0 " + long_label + "\n");
    EXPECT_EQ(result.error_message, "Invalid z coordinate at line 3: '" + long_label + "'");
    result = parse_string("1\nProperties=species:S:1:pos:R:3\nC 0 0 \"" + long_label + "\n");
    EXPECT_EQ(result.error_message,
              "Unterminated quoted extxyz value at line 3: 'C 0 0 \"" + long_label + "'");
}

// A plain atom line is cut into no more tokens than the columns read need,
// so a line with millions of columns is read like a short one.
TEST(XyzStandard, ManyExtraColumns) {
    std::string extra;
    for (int i = 0; i < 200'000; ++i) {
        extra += " 7";
    }
    XyzParseResult result = parse_string("1\nc\nC 0 0 1" + extra + "\n");
    ASSERT_TRUE(result.success) << result.error_message;
    expect_atom(result.frames[0], 0, "C", 0, 0, 1);
    ParserConfig late;
    late.z_column = 200'004;
    result = parse_string("1\nc\nC 0 0 1" + extra + "\n", late);
    ASSERT_TRUE(result.success) << result.error_message;
    expect_atom(result.frames[0], 0, "C", 0, 0, 7);
    late.z_column = 200'005;
    result = parse_string("1\nc\nC 0 0 1" + extra + "\n", late);
    EXPECT_EQ(result.error_message.substr(0, 60),
              "XYZ coordinate line 3 has 200004 column(s); expected at leas");
}

// An extended-XYZ line keeps only the fields its layout consumes; a quote
// left open after thousands of ignored fields still fails the line.
TEST(Extxyz, ManyIgnoredFields) {
    std::string extra;
    for (int i = 0; i < 200'000; ++i) {
        extra += " 'x y'";
    }
    const std::string header = "1\nProperties=species:S:1:pos:R:3:tag:S:1\n";
    XyzParseResult result = parse_string(header + "C 0 0 1 t" + extra + "\n");
    ASSERT_TRUE(result.success) << result.error_message;
    expect_atom(result.frames[0], 0, "C", 0, 0, 1);
    EXPECT_EQ(result.frames[0].properties[2].values, (std::vector<std::string>{"t"}));
    result = parse_string(header + "C 0 0 1 t" + extra + " \"open\n");
    EXPECT_EQ(result.error_message.substr(0, 45),
              "Unterminated quoted extxyz value at line 3: '");
}

// A line of many columns is neither a CHG atom line nor expensive: early it
// makes the text simplified XYZ, after the examined lines it is skipped.
TEST(XyzChg, VeryLongLines) {
    std::string wide = "X";
    for (int i = 0; i < 200'000; ++i) {
        wide += " 1";
    }
    XyzParseResult result = parse_string("C 0 0 0 -0.1\nO 0 0 1.13 0.1\n" + wide + "\n");
    ASSERT_TRUE(result.success) << result.error_message;
    EXPECT_EQ(result.frames[0].comment, "Simplified XYZ format");
    ASSERT_EQ(result.frames[0].geometry.size(), 3u);
    expect_atom(result.frames[0], 2, "X", 1, 1, 1);

    std::string chg;
    for (int i = 0; i < 10; ++i) {
        chg += "H 0 0 " + std::to_string(i) + " 0.5\n";
    }
    result = parse_string(chg + wide + "\nHe 1 1 1 0\n");
    ASSERT_TRUE(result.success) << result.error_message;
    EXPECT_EQ(result.frames[0].comment, "CHG Format (Element X Y Z Charge)");
    ASSERT_EQ(result.frames[0].geometry.size(), 11u);
    expect_atom(result.frames[0], 10, "He", 1, 1, 1);
    EXPECT_EQ(result.frames[0].get_real_scalar_property("charge")->back(), 0.0);
}

TEST(XyzText, SplitBlankTokens) {
    using tarn::structure::detail::split_blank_tokens;
    const std::vector<std::tuple<std::string, std::size_t, std::vector<std::string>>> cases = {
        {"  C\t0  0\v 0 \r", 4, {"C", "0", "0", "0"}},
        {"C 0 0 0 extra more", 4, {"C", "0", "0", "0"}},
        {"C 0", 4, {"C", "0"}},
        {"C 0 0 0", 0, {}},
        {" \t ", 3, {}},
        {"", 3, {}},
    };
    for (const auto& [text, limit, tokens] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(split_blank_tokens(text, limit), tokens);
    }
}

// ---------------------------------------------------------------------------
// One frame out of many

void expect_same_frame(const XyzFrame& kept, const XyzFrame& full) {
    ASSERT_EQ(kept.geometry.size(), full.geometry.size());
    for (std::size_t i = 0; i < full.geometry.size(); ++i) {
        expect_atom(kept, i, full.geometry[i].element, full.geometry[i].x, full.geometry[i].y,
                    full.geometry[i].z);
    }
    EXPECT_EQ(kept.comment, full.comment);
    EXPECT_EQ(kept.max_force, full.max_force);
    EXPECT_EQ(kept.rms_force, full.rms_force);
    EXPECT_EQ(kept.max_displacement, full.max_displacement);
    EXPECT_EQ(kept.rms_displacement, full.rms_displacement);
    EXPECT_EQ(kept.energy, full.energy);
    EXPECT_EQ(kept.has_optimization_info, full.has_optimization_info);
    EXPECT_EQ(kept.has_energy, full.has_energy);
    EXPECT_EQ(kept.metadata, full.metadata);
    EXPECT_EQ(kept.charge, full.charge);
    EXPECT_EQ(kept.multiplicity, full.multiplicity);
    EXPECT_EQ(kept.has_charge, full.has_charge);
    EXPECT_EQ(kept.has_multiplicity, full.has_multiplicity);
    EXPECT_EQ(kept.has_charge_and_multiplicity, full.has_charge_and_multiplicity);
    EXPECT_EQ(kept.properties_declaration, full.properties_declaration);
    ASSERT_EQ(kept.properties.size(), full.properties.size());
    for (std::size_t i = 0; i < full.properties.size(); ++i) {
        EXPECT_EQ(kept.properties[i].name, full.properties[i].name);
        EXPECT_EQ(kept.properties[i].type, full.properties[i].type);
        EXPECT_EQ(kept.properties[i].count, full.properties[i].count);
        EXPECT_EQ(kept.properties[i].values, full.properties[i].values);
    }
    EXPECT_EQ(kept.atom_lines, full.atom_lines);
    ASSERT_EQ(kept.cell.has_value(), full.cell.has_value());
    if (full.cell) {
        EXPECT_EQ(kept.cell->vectors, full.cell->vectors);
        EXPECT_EQ(kept.cell->pbc, full.cell->pbc);
        EXPECT_EQ(kept.cell->origin, full.cell->origin);
        EXPECT_EQ(kept.cell->has_origin, full.cell->has_origin);
    }
}

void expect_same_selection(const XyzFrameSelection& kept, const XyzParseResult& full,
                           std::size_t index) {
    EXPECT_EQ(kept.success, full.success);
    EXPECT_EQ(kept.error_message, full.error_message);
    EXPECT_EQ(kept.frame_count, full.frames.size());
    ASSERT_EQ(kept.frame.has_value(), index < full.frames.size());
    if (kept.frame) {
        expect_same_frame(*kept.frame, full.frames[index]);
    }
}

/// The one-frame readers, of a text and of a file holding it, at every index
/// (and past the end) against the whole-text reader: same success, message,
/// frame count and frame.
void expect_selection_matches_full_parse(const std::string& text, const ParserConfig& config) {
    const std::string path = ::testing::TempDir() + "tarn_xyz_selection.xyz";
    std::ofstream(path, std::ios::binary) << text;
    const XyzParseResult full = parse_string(text, config);
    for (std::size_t index = 0; index <= full.frames.size() + 1; ++index) {
        SCOPED_TRACE("index " + std::to_string(index));
        expect_same_selection(parse_string_frame(text, index, config), full, index);
        SCOPED_TRACE("from a file");
        expect_same_selection(parse_file_frame(path, index, config), full, index);
    }
    std::remove(path.c_str());
}

TEST(XyzFrameSelection, SameFramesCountsAndErrorsAsTheWholeText) {
    const std::string extended_frame =
        "2\nProperties=species:S:1:pos:R:3:charge:R:1:tag:S:1 Lattice=\"9 0 0 0 9 0 0 0 9\" "
        "pbc=\"T T F\" step=%\nO 0 0 0.1 -0.8 'a b'\nH 0 0.7 0.5 0.4 c extra\n";
    std::string trajectory;
    for (int i = 0; i < 4; ++i) {
        std::string frame = extended_frame;
        frame.replace(frame.find('%'), 1, std::to_string(i));
        trajectory += frame;
    }
    struct Text {
        std::string name;
        std::string text;
        std::size_t frames;
        std::string error;
    };
    const std::string open_quote = "1\nProperties=species:S:1:pos:R:3\nC 0 0 0 \"x\n";
    const std::vector<Text> texts = {
        {"plain frames with blank lines and CRLF",
         "\n2\r\nfirst 0 1\r\nC 0 0 0\r\nO 0 0 1.13\r\n\r\n\n"
         "1\r\nE= -76.4 MaxF= 1.5D-03\r\nHe 1 2 3\r\n\n",
         2, ""},
        {"byte order mark, no final line feed", "\xEF\xBB\xBF" "1\nA\nH 0 0 0\n1\nB\nH 0 0 1", 2,
         ""},
        {"extended trajectory", trajectory, 4, ""},
        {"layout changes between frames",
         "1\nProperties=species:S:1:pos:R:3:charge:R:1\nNa 0 0 0 1.0\n"
         "1\ncharge=-1 mult=2\nCl 0 0 3\n1\nProperties=Z:I:1:pos:R:3\n17 1 1 1\n",
         3, ""},
        {"bad later frame: unexpected end", "1\na\nH 0 0 0\n2\nb\nH 0 0 0\n", 0,
         "Unexpected end of XYZ frame: expected atom 2 of 2 at line 7"},
        {"bad later frame: coordinate", "1\na\nH 0 0 0\n1\nb\nH 0 0 0\n1\nc\nH 0 y 0\n", 0,
         "Invalid y coordinate at line 9: 'y'"},
        {"bad later frame: count", "1\na\nH 0 0 0\n\n0\nb\nH 0 0 0\n", 0,
         "XYZ atom count must be positive at line 5: '0'"},
        {"bad later frame: extended atom line",
         trajectory + "1\nProperties=species:S:1:pos:R:3\nC 0 0\n", 0,
         "Invalid extxyz atom data at line 19: 'C 0 0'"},
        {"bad later frame: open quote", trajectory + open_quote, 0,
         "Unterminated quoted extxyz value at line 19: 'C 0 0 0 \"x'"},
        {"bad later frame: lattice", trajectory + "1\nLattice=\"1 0 0 0 1 0 0 0 0\"\nC 0 0 0\n", 0,
         "Invalid extxyz Lattice, pbc, or Origin declaration at line 18: "
         "'Lattice=\"1 0 0 0 1 0 0 0 0\"'"},
        {"bad later frame: layout", trajectory + "1\nProperties=species:S:0:pos:R:3\nC 0 0 0\n", 0,
         "Invalid extxyz Properties declaration at line 18: 'species:S:0:pos:R:3'"},
        {"bad first frame", "2\nc\nC 0 0 0\n1\nc\nH 0 0 0\n", 0,
         "XYZ coordinate line 4 has 1 column(s); expected at least 4: '1'"},
        {"not a count line", "1\nc\nC 0 0 0\nx\n", 0, "Invalid XYZ atom count at line 4: 'x'"},
        {"simplified", "junk\nC 0 0 0\nH 0 0 1.09\n", 1, ""},
        {"simplified without atoms", "nothing here\n", 0, "Failed to parse any valid frames"},
        {"chg", "C 0 0 0 -0.1\nO 0 0 1.13 0.1\n", 1, ""},
        {"empty", " \n\t\n", 0, "Empty content"},
    };
    for (const Text& text : texts) {
        SCOPED_TRACE(text.name);
        const XyzFrameSelection last = parse_string_frame(text.text, text.frames - 1);
        EXPECT_EQ(last.frame_count, text.frames);
        EXPECT_EQ(last.error_message, text.error);
        expect_selection_matches_full_parse(text.text, {});
    }
    ParserConfig swapped;
    swapped.element_column = 4;
    swapped.z_column = 1;
    SCOPED_TRACE("custom columns");
    expect_selection_matches_full_parse("1\na\n0 0 0 C\n1\nb\n1 0 0 O\n", swapped);
}

TEST(XyzFrameSelection, FilesAndMissingFile) {
    for (const std::string name : {"ase_ions_cell_traj.extxyz", "ase_water_traj.xyz",
                                   "ase_water_dimer.extxyz"}) {
        SCOPED_TRACE(name);
        const XyzParseResult full = parse_file(fixture(name));
        ASSERT_TRUE(full.success) << full.error_message;
        for (std::size_t index = 0; index < full.frames.size(); ++index) {
            const XyzFrameSelection kept = parse_file_frame(fixture(name), index);
            ASSERT_TRUE(kept.success) << kept.error_message;
            EXPECT_EQ(kept.frame_count, full.frames.size());
            ASSERT_TRUE(kept.frame.has_value());
            expect_same_frame(*kept.frame, full.frames[index]);
        }
    }
    const std::string missing = fixture("does_not_exist.xyz");
    const XyzFrameSelection kept = parse_file_frame(missing, 0);
    EXPECT_FALSE(kept.success);
    EXPECT_FALSE(kept.frame.has_value());
    EXPECT_EQ(kept.frame_count, 0u);
    EXPECT_EQ(kept.error_message, "Failed to open file: " + missing);
    const std::string directory = std::string(TARN_TEST_DATA_DIR) + "/xyz";
    EXPECT_EQ(parse_file_frame(directory, 0).error_message, "Failed to open file: " + directory);
    // An endless character device reads as the empty text, as it does for
    // the whole-file readers, instead of one line without end.
    const XyzFrameSelection device = parse_file_frame("/dev/zero", 0);
    EXPECT_FALSE(device.success);
    EXPECT_EQ(device.error_message, "Empty content");
    EXPECT_EQ(parse_file("/dev/zero").error_message, "Empty content");
}

// ---------------------------------------------------------------------------
// Simplified XYZ

TEST(XyzSimplified, BareAtomLines) {
    const XyzParseResult result = parse_string("C 0 0 0\nH 0 0 1.09\n");
    ASSERT_TRUE(result.success) << result.error_message;
    ASSERT_EQ(result.frames.size(), 1u);
    const XyzFrame& frame = result.frames[0];
    EXPECT_EQ(frame.comment, "Simplified XYZ format");
    expect_atom(frame, 0, "C", 0, 0, 0);
    expect_atom(frame, 1, "H", 0, 0, 1.09);
    EXPECT_TRUE(frame.atom_lines.empty());
    EXPECT_TRUE(frame.properties.empty());
    EXPECT_EQ(frame.multiplicity, 1);
}

TEST(XyzSimplified, OtherLinesAreSkipped) {
    const XyzParseResult result = parse_multi_xyz(
        "Geometry of methane\n"
        "C 0 0 0\n"
        "H 0.63 0.63\n"
        "H 0.63 0.63 0.63 extra\n"
        "0 1 2 3\n"
        "X1 a b c\n"
        "N nan 0 0\n"
        "\n"
        "h -0.63 -0.63 0.63\n");
    ASSERT_TRUE(result.success) << result.error_message;
    ASSERT_EQ(result.frames[0].geometry.size(), 3u);
    expect_atom(result.frames[0], 2, "H", -0.63, -0.63, 0.63);
}

// A first line that is no 32-bit count makes the whole text simplified XYZ.
TEST(XyzSimplified, FirstLineBeyondIntRange) {
    const XyzParseResult result = parse_string("999999999999\ncomment\nC 0 0 0\n");
    ASSERT_TRUE(result.success) << result.error_message;
    EXPECT_EQ(result.frames[0].comment, "Simplified XYZ format");
    ASSERT_EQ(result.frames[0].geometry.size(), 1u);
}

TEST(XyzSimplified, NoAtomLineFails) {
    const XyzParseResult result = parse_multi_xyz("just some words\nand more\n");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error_message, "Failed to parse any valid frames");
}

// ---------------------------------------------------------------------------
// Numbers

TEST(XyzNumbers, ScientificNumber) {
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"1.5", 1.5},         {"-2", -2.0},        {"1.5D-03", 0.0015}, {"2.5d1", 25.0},
        {"1e3", 1000.0},      {"+.5", 0.5},        {" 1.0", 1.0},       {"1.0 ", std::nullopt},
        {"", std::nullopt},   {"abc", std::nullopt}, {"1e999", std::nullopt},
        {"1.2.3", std::nullopt}, {std::string("1\0" "2", 3), std::nullopt},
        {"\t1.0", 1.0},        {"1.0\t", std::nullopt}, {"1.0\r", std::nullopt},
        {"-inf", -HUGE_VAL},   {"0x10", 16.0},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_scientific_number(text), expected);
    }
}

// ---------------------------------------------------------------------------
// Files

TEST(XyzFile, MissingFileAndDirectory) {
    const std::string missing = fixture("does_not_exist.xyz");
    XyzParseResult result = parse_file(missing);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.frames.empty());
    EXPECT_EQ(result.error_message, "Failed to open file: " + missing);
    result = parse_file(std::string(TARN_TEST_DATA_DIR) + "/xyz");
    EXPECT_EQ(result.error_message, "Failed to open file: " + std::string(TARN_TEST_DATA_DIR) + "/xyz");
}

TEST(XyzFile, AseWaterDimerWithChargesAndCell) {
    const XyzParseResult result = parse_file(fixture("ase_water_dimer.extxyz"));
    ASSERT_TRUE(result.success) << result.error_message;
    ASSERT_EQ(result.frames.size(), 1u);
    const XyzFrame& frame = result.frames[0];
    ASSERT_EQ(frame.geometry.size(), 6u);
    expect_atom(frame, 0, "O", 0.0, 0.0, 0.117);
    expect_atom(frame, 5, "H", 0.0, -0.757, 2.531);
    const auto charges = frame.get_real_scalar_property("initial_charges");
    ASSERT_TRUE(charges.has_value());
    EXPECT_EQ(*charges, (std::vector<double>{-0.834, 0.417, 0.417, -0.834, 0.417, 0.417}));
    ASSERT_TRUE(frame.cell.has_value());
    EXPECT_EQ(frame.cell->vectors[1], (std::array<double, 3>{0, 11, 0}));
    EXPECT_EQ(frame.cell->pbc, (std::array<bool, 3>{true, true, false}));
    EXPECT_TRUE(frame.metadata.empty());
}

TEST(XyzFile, AseTrajectories) {
    for (const std::string name : {"ase_water_traj.extxyz", "ase_water_traj.xyz"}) {
        SCOPED_TRACE(name);
        const XyzParseResult result = parse_file(fixture(name));
        ASSERT_TRUE(result.success) << result.error_message;
        ASSERT_EQ(result.frames.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            expect_atom(result.frames[i], 0, "O", 0.0, 0.0, 0.117 + 0.01 * static_cast<double>(i));
            expect_atom(result.frames[i], 2, "H", 0.0, -0.757, -0.469);
        }
    }
    const XyzParseResult ext = parse_file(fixture("ase_water_traj.extxyz"));
    EXPECT_EQ(ext.frames[2].metadata.at("step"), "2");
    EXPECT_FALSE(ext.frames[2].cell.has_value());  // pbc without a lattice
}

// Several frames with charges, a skewed cell with mixed pbc, boolean and
// integer columns and info keys of every kind ASE writes.
TEST(XyzFile, AseIonsWithCellOverSeveralFrames) {
    const XyzParseResult result = parse_file(fixture("ase_ions_cell_traj.extxyz"));
    ASSERT_TRUE(result.success) << result.error_message;
    ASSERT_EQ(result.frames.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const XyzFrame& frame = result.frames[i];
        const double shift = 0.01 * static_cast<double>(i);
        ASSERT_EQ(frame.geometry.size(), 5u);
        expect_atom(frame, 0, "O", 0.0, 0.0, 0.117 + shift);
        expect_atom(frame, 3, "Na", 3.0, 0.0, 0.0);
        expect_atom(frame, 4, "Cl", 5.5, 0.0, 10 * shift);
        EXPECT_EQ(frame.get_real_scalar_property("initial_charges"),
                  (std::vector<double>{-0.834, 0.417, 0.417, 1.0, -1.0}));
        ASSERT_TRUE(frame.cell.has_value());
        EXPECT_EQ(frame.cell->vectors[1], (std::array<double, 3>{0.5, 13, 0}));
        EXPECT_EQ(frame.cell->pbc, (std::array<bool, 3>{true, false, true}));
        ASSERT_EQ(frame.properties.size(), 5u);
        EXPECT_EQ(frame.properties[3].type, ExtxyzValueType::Other);  // L
        EXPECT_EQ(frame.properties[3].values,
                  (std::vector<std::string>{"T", "F", "T", "F", "T"}));
        EXPECT_EQ(frame.properties[4].type, ExtxyzValueType::Integer);
        EXPECT_FALSE(frame.get_real_scalar_property("kind").has_value());
        EXPECT_EQ(frame.metadata.at("comment_text"), "frame " + std::to_string(i) + " with blanks");
        EXPECT_EQ(frame.metadata.at("step"), std::to_string(i));
        EXPECT_EQ(frame.metadata.at("converged"), i % 2 == 0 ? "T" : "F");
        EXPECT_EQ(frame.metadata.at("stress"), "0.0 0.1 0.2 0.30000000000000004 0.4 0.5");
        EXPECT_EQ(frame.metadata.size(), 4u);
        EXPECT_FALSE(frame.has_charge);
        EXPECT_FALSE(frame.has_energy);
    }
}

TEST(XyzFile, AseEnergyAndForces) {
    const XyzParseResult result = parse_file(fixture("ase_water_energy_forces.extxyz"));
    ASSERT_TRUE(result.success) << result.error_message;
    const XyzFrame& frame = result.frames[0];
    // ASE's lower-case energy= key is metadata, not one of the energy patterns.
    EXPECT_FALSE(frame.has_energy);
    EXPECT_EQ(frame.metadata.at("energy"), "-76.4");
    const auto* forces = frame.find_atom_property("forces");
    ASSERT_NE(forces, nullptr);
    EXPECT_EQ(forces->count, 3);
    EXPECT_EQ(forces->values[4], "0.02000000");
}

}  // namespace

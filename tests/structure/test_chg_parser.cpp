#include "structure/chg_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tarn::structure::ExtxyzValueType;
using tarn::structure::is_chg_format;
using tarn::structure::parse_chg;
using tarn::structure::parse_string;
using tarn::structure::XyzParseResult;

// Shape of the atom tables written by charge-fitting tools: element,
// coordinates in ångström and the charge, one atom per line.
const std::string kMethanolChg =
    "C   -0.046   0.662   0.000  0.117\n"
    "O   -0.046  -0.755   0.000 -0.599\n"
    "H   -1.086   0.975   0.000  0.028\n"
    "H    0.444   1.062   0.892  0.028\n"
    "H    0.444   1.062  -0.892  0.028\n"
    "H    0.873  -1.060   0.000  0.398\n";

TEST(ChgDetect, Cases) {
    std::string eleven_then_bad;
    for (int i = 0; i < 10; ++i) {
        eleven_then_bad += "C 0 0 " + std::to_string(i) + " 0.0\n";
    }
    eleven_then_bad += "this line is not an atom\n";
    std::string ten_then_bad_at_tenth;
    for (int i = 0; i < 9; ++i) {
        ten_then_bad_at_tenth += "C 0 0 " + std::to_string(i) + " 0.0\n";
    }
    ten_then_bad_at_tenth += "C 0 0 9\n";

    const std::vector<std::pair<std::string, bool>> cases = {
        {"C 0.0 0.0 0.0 -0.1\nH 0 0 1.09 0.1\n", true},
        {kMethanolChg, true},
        {"# charges\n\n  # more\nC 0 0 0 -0.1\n", true},
        {"6 0 0 0 -0.1\n", true},
        {"C 0 0 0 1.5D-01\n", true},
        {"Xx 0 0 0 0\n", true},
        {eleven_then_bad, true},
        {ten_then_bad_at_tenth, false},
        {"C 0.0 0.0 0.0\nH 0 0 1.09\n", false},
        {"C 0 0 0 0.1 extra\n", false},
        {"0 0 0 0 0.1\n", false},
        {"119 0 0 0 0.1\n", false},
        {"1X 0 0 0 0.1\n", false},
        {"_C 0 0 0 0.1\n", false},
        {"C 0 0 0 q\n", false},
        {"# only\n#comments\n", false},
        {"", false},
        {"\n \n", false},
        {"C 0 0 0 -0.1\r\nH 0 0 1 0.1\r\n", true},
        {"\xEF\xBB\xBF" "C 0 0 0 -0.1\r\nH 0 0 1 0.1\r\n", true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(is_chg_format(cases[i].first), cases[i].second);
    }
}

TEST(ChgRead, TwoAtomsWithCharges) {
    const XyzParseResult result = parse_chg("C 0.0 0.0 0.0 -0.1\nH 0 0 1.09 0.1\n");
    ASSERT_TRUE(result.success) << result.error_message;
    EXPECT_EQ(result.error_message, "");
    ASSERT_EQ(result.frames.size(), 1u);
    const auto& frame = result.frames[0];
    ASSERT_EQ(frame.geometry.size(), 2u);
    EXPECT_EQ(frame.geometry[1].element, "H");
    EXPECT_DOUBLE_EQ(frame.geometry[1].z, 1.09);
    EXPECT_EQ(frame.comment, "CHG Format (Element X Y Z Charge)");
    EXPECT_EQ(frame.properties_declaration, "species:S:1:pos:R:3:charge:R:1");
    ASSERT_EQ(frame.properties.size(), 3u);
    EXPECT_EQ(frame.properties[0].type, ExtxyzValueType::String);
    EXPECT_EQ(frame.properties[1].type, ExtxyzValueType::Real);
    EXPECT_EQ(frame.properties[1].count, 3);
    EXPECT_EQ(frame.properties[1].values,
              (std::vector<std::string>{"0.0", "0.0", "0.0", "0", "0", "1.09"}));
    const auto charges = frame.get_real_scalar_property("charge");
    ASSERT_TRUE(charges.has_value());
    EXPECT_EQ(*charges, (std::vector<double>{-0.1, 0.1}));
    EXPECT_EQ(frame.charge, 0);
    EXPECT_EQ(frame.multiplicity, 1);
    EXPECT_FALSE(frame.cell.has_value());
    EXPECT_TRUE(frame.atom_lines.empty());
    EXPECT_EQ(result.config.element_column, 1);
}

TEST(ChgRead, ElementTokensAndSkippedLines) {
    std::string text;
    for (int i = 0; i < 10; ++i) {
        text += "6 0 0 " + std::to_string(i) + " 0.01\n";
    }
    text +=
        "bad line after the tenth\n"
        "# comment\n"
        "Cl 0 0 0\n"             // four tokens
        "Na 0 0 0 1 extra\n"     // six tokens
        "O 0 0 x 0.1\n"          // bad coordinate
        "O 0 0 0 1e999\n"        // charge out of range
        "O nan 0 0 0.1\n"        // coordinate not a number
        "0 0 0 0 0.1\n"          // atomic number 0
        "cl 1 2 3 -1.0\n";
    ASSERT_TRUE(is_chg_format(text));
    const XyzParseResult result = parse_chg(text);
    ASSERT_TRUE(result.success) << result.error_message;
    const auto& frame = result.frames[0];
    ASSERT_EQ(frame.geometry.size(), 11u);
    EXPECT_EQ(frame.geometry[0].element, "C");
    EXPECT_EQ(frame.geometry[10].element, "Cl");
    // The species values keep the token as written.
    EXPECT_EQ(frame.properties[0].values[0], "6");
    EXPECT_EQ(frame.properties[0].values[10], "cl");
    EXPECT_EQ(frame.get_real_scalar_property("charge")->back(), -1.0);
}

TEST(ChgRead, Failures) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Empty content"},
        {"# only\n# comments\n", "No valid atoms found in CHG format"},
        {"\n", "No valid atoms found in CHG format"},
        {"C 0 0 0\n", "No valid atoms found in CHG format"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        const XyzParseResult result = parse_chg(text);
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.frames.empty());
        EXPECT_EQ(result.error_message, message);
    }
}

// The whole-text entry point hands CHG text to the CHG reader and four-column
// text to the simplified XYZ reader.
TEST(ChgDispatch, ParseStringChoosesByContent) {
    XyzParseResult result = parse_string("\n# methanol\n" + kMethanolChg);
    ASSERT_TRUE(result.success) << result.error_message;
    EXPECT_EQ(result.frames[0].comment, "CHG Format (Element X Y Z Charge)");
    EXPECT_EQ(result.frames[0].geometry.size(), 6u);

    // A byte order mark in front of the first element changes nothing.
    result = parse_string("\xEF\xBB\xBF" "C 0 0 0 -0.1\nH 0 0 1.09 0.1\n");
    ASSERT_TRUE(result.success) << result.error_message;
    EXPECT_EQ(result.frames[0].geometry[0].element, "C");
    EXPECT_EQ(result.frames[0].properties[0].values[0], "C");
    EXPECT_EQ(result.frames[0].get_real_scalar_property("charge"),
              (std::vector<double>{-0.1, 0.1}));

    result = parse_string("C 0 0 0\nH 0 0 1.09\n");
    ASSERT_TRUE(result.success) << result.error_message;
    EXPECT_EQ(result.frames[0].comment, "Simplified XYZ format");

    // A count line wins even when the atom lines have five columns.
    result = parse_string("1\nc\nC 0 0 0 -0.1\n");
    ASSERT_TRUE(result.success) << result.error_message;
    EXPECT_EQ(result.frames[0].comment, "c");
    EXPECT_TRUE(result.frames[0].properties.empty());
}

}  // namespace

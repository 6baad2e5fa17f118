// Number texts at the reader level: a coordinate must be a finite number and
// a trailing blank is never part of one, on top of the shared number rules;
// and a host program's locale does not change what the readers read.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "structure/xyz_parser.hpp"
#include "tests/support/comma_locale.hpp"

namespace {

using tarn::structure::parse_scientific_number;
using tarn::structure::detail::parse_coordinate;

struct ReaderNumberCase {
    std::string input;
    std::optional<double> number;      ///< parse_scientific_number
    std::optional<double> coordinate;  ///< detail::parse_coordinate
};

TEST(XyzNumberForms, ScientificNumbersAndCoordinates) {
    const ReaderNumberCase cases[] = {
        {"1.5", 1.5, 1.5},
        {"-0.469000", -0.469, -0.469},
        {"+.5", 0.5, 0.5},
        {"5.", 5.0, 5.0},
        {"1D-3", 1e-3, 1e-3},
        {"1E+05", 1e5, 1e5},
        {"0x1p3", 8.0, 8.0},
        {" 1.5", 1.5, 1.5},
        {"\v1.5", 1.5, 1.5},
        {"1.5 ", std::nullopt, std::nullopt},
        {"1.5\n", std::nullopt, std::nullopt},
        {"1.5\v", std::nullopt, std::nullopt},
        {"inf", HUGE_VAL, std::nullopt},
        {"-Infinity", -HUGE_VAL, std::nullopt},
        {"1e999", std::nullopt, std::nullopt},
        {"1e-320", std::nullopt, std::nullopt},
        {"1,5", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const ReaderNumberCase& c : cases) {
        SCOPED_TRACE("'" + c.input + "'");
        EXPECT_EQ(parse_scientific_number(c.input), c.number);
        EXPECT_EQ(parse_coordinate(c.input), c.coordinate);
    }
    const std::optional<double> nan = parse_scientific_number("nan");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    EXPECT_FALSE(parse_coordinate("nan").has_value());
}

TEST(XyzNumberForms, ReadersIgnoreACommaDecimalLocale) {
    std::optional<tarn::testing::ScopedCommaLocale> locale;
    locale.emplace();
    ASSERT_EQ(locale->failure(), "");
    const std::string text =
        "2\n"
        "Lattice=\"10.5 0 0 0 10.5 0 0 0 10.5\" Properties=species:S:1:pos:R:3:charge:R:1\n"
        "O 1.5 -0.25 1D-1 -0.834\n"
        "H 0.5 0.757 -0.469 0.417\n";
    const tarn::structure::XyzParseResult xyz = tarn::structure::parse_string(text);
    const tarn::structure::XyzParseResult chg =
        tarn::structure::parse_string("C 1.5 0.0 0.0 -0.1\nH 0.0 0.0 1.09 0.1\n");
    locale.reset();
    ASSERT_TRUE(xyz.success) << xyz.error_message;
    const tarn::structure::XyzFrame& frame = xyz.frames[0];
    EXPECT_EQ(frame.geometry[0].x, 1.5);
    EXPECT_EQ(frame.geometry[0].y, -0.25);
    EXPECT_EQ(frame.geometry[0].z, 0.1);
    ASSERT_TRUE(frame.cell.has_value());
    EXPECT_EQ(frame.cell->vectors[0][0], 10.5);
    EXPECT_EQ(frame.get_real_scalar_property("charge"), (std::vector<double>{-0.834, 0.417}));
    ASSERT_TRUE(chg.success) << chg.error_message;
    EXPECT_EQ(chg.frames[0].geometry[0].x, 1.5);
    EXPECT_EQ(chg.frames[0].get_real_scalar_property("charge"), (std::vector<double>{-0.1, 0.1}));
}

}  // namespace

// Number texts at the reader level: a coordinate must be a finite number and
// a trailing blank is never part of one, on top of the shared number rules.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "structure/xyz_parser.hpp"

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

}  // namespace

// The number forms of the Gaussian reader, one table per field: coordinate
// values, connectivity bond orders and atom indices, and the partial charge
// of an atom label. The values are those a C-locale strtod/strtol gives.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "input/gaussian/extra_input.hpp"
#include "input/gaussian/gjf_parser.hpp"

namespace {

namespace gaussian = tarn::input::gaussian;
using gaussian::GJFParseException;
using gaussian::GJFParser;

constexpr double kInf = std::numeric_limits<double>::infinity();

/// The message of the exception `body` raises, or "" when it raises none.
template <typename Body>
std::string error_of(Body body) {
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

bool same_value(std::optional<double> a, std::optional<double> b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    if (!a) {
        return true;
    }
    return (std::isnan(*a) && std::isnan(*b)) || *a == *b;
}

TEST(GjfNumbers, CoordinateValues) {
    const struct {
        const char* token;
        std::optional<double> value;  ///< none: a symbol, kept as text
        bool fails;
    } cases[] = {
        {"1.5", 1.5, false},
        {" -0.25 ", -0.25, false},
        {"+2", 2.0, false},
        {".5e1", 5.0, false},
        {"1.0D+00", std::nullopt, false},  // no Fortran exponent: read as a symbol
        {"1e999", std::nullopt, true},    // out of range
        {"1e-400", std::nullopt, true},
        {"r1", std::nullopt, false},
        {"-x", std::nullopt, false},
        {"1,5", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        gaussian::CoordinateValue value;
        const std::string error =
            error_of([&] { value = GJFParser::parse_coordinate_value_token(c.token); });
        EXPECT_EQ(!error.empty(), c.fails) << error;
        if (!c.fails) {
            EXPECT_TRUE(same_value(value.value, c.value));
        }
    }
}

TEST(GjfNumbers, ConnectivityBondOrdersAndIndices) {
    const struct {
        const char* line;
        std::optional<double> order;  ///< none: the line is refused
    } cases[] = {
        {"1 2 1.5", 1.5},
        {"1 2 2", 2.0},
        {"1 2 +1", 1.0},
        {"1 2 0x2", 2.0},
        {"1 2 1e999", kInf},
        {"1 2 1e-999", 0.0},
        {"1 2 nan", std::numeric_limits<double>::quiet_NaN()},
        {"1 2 1.5D0", std::nullopt},
        {"1 2 1,5", std::nullopt},
        {"+1 +2 1.0", 1.0},
        {"1 2.0 1.0", std::nullopt},
        {"1 0x2 1.0", std::nullopt},
        {"2147483648 1 1.0", std::nullopt},
        {"0 1 1.0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        gaussian::ConnectivitySection table;
        const std::string error = error_of([&] { table.parse_from_lines({c.line}); });
        EXPECT_EQ(error.empty(), c.order.has_value()) << error;
        if (c.order) {
            ASSERT_EQ(table.bonds.size(), 1u);
            EXPECT_TRUE(same_value(table.bonds[0].order, c.order)) << table.bonds[0].order;
        }
    }
}

TEST(GjfNumbers, PartialChargeOfAnAtomLabel) {
    const struct {
        const char* label;
        std::optional<double> charge;
        const char* type;
    } cases[] = {
        {"C-CT-0.25", 0.25, "CT"},
        {"C-CT--1e-1", -0.1, "CT"},
        {"C-CT-0x1p1", 2.0, "CT"},
        {"C-CT-1e-999", 999.0, "CT-1e"},  // out of range: the next dash is tried
        {"C-CT-1.5D0", std::nullopt, "CT-1.5D0"},
        {"C-CT-1.5 ", 1.5, "CT"},
        {"C-inf", kInf, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const gaussian::AtomInfo info = GJFParser::parse_atom_info(c.label);
        EXPECT_TRUE(same_value(info.partial_charge, c.charge));
        EXPECT_EQ(info.mm_type.value_or(""), c.type);
    }
}

}  // namespace

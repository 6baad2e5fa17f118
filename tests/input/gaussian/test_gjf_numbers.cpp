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
#include "tests/support/comma_locale.hpp"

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

// A GaussView-style input with typed, charged atoms, fractional bond orders
// and a freeze code; every number has a decimal point.
const char kCommaTrap[] =
    "%nprocshared=4\n"
    "# b3lyp/6-31g(d) scf=(conver=7) iop(3/76=1000010000) geom=connectivity\n"
    "\n"
    "numbers that a comma locale would cut short\n"
    "\n"
    "0 1\n"
    " C-CA-0.115000   0   1.39500000   0.00000000   0.00000000\n"
    " C-CA--0.115000  -1  0.69750000   1.20810000   0.00000000\n"
    " H-HA-0.5e-1         2.48500000   0.00000000   0.00000000\n"
    "\n"
    " 1 2 1.5 3 1.0\n"
    " 2\n"
    " 3\n"
    "\n";

TEST(GjfNumbers, ACommaDecimalLocaleChangesNothing) {
    const std::vector<gaussian::GJFData> expected = GJFParser::parse_string_multi(kCommaTrap);
    std::vector<gaussian::GJFData> read;
    std::string error;
    {
        const tarn::testing::ScopedCommaLocale locale;
        ASSERT_EQ(locale.failure(), "");
        error = error_of([&] { read = GJFParser::parse_string_multi(kCommaTrap); });
    }
    ASSERT_EQ(error, "");
    ASSERT_EQ(read.size(), 1u);
    const auto& atoms = read[0].geometry.atoms;
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_EQ(atoms[0].x, 1.395);
    EXPECT_EQ(atoms[1].y, 1.2081);
    EXPECT_EQ(atoms[1].freeze_code, -1);
    EXPECT_EQ(atoms[0].info.partial_charge, 0.115);
    EXPECT_EQ(atoms[1].info.partial_charge, -0.115);
    EXPECT_EQ(atoms[2].info.partial_charge, 0.05);
    ASSERT_NE(read[0].connectivity(), nullptr);
    EXPECT_EQ(read[0].connectivity()->get_bond_order(0, 1), 1.5);
    EXPECT_EQ(read[0].control.nproc, 4);
    const auto& want = expected[0].geometry.atoms;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        EXPECT_EQ(atoms[i].x, want[i].x);
        EXPECT_EQ(atoms[i].y, want[i].y);
        EXPECT_EQ(atoms[i].z, want[i].z);
        EXPECT_EQ(atoms[i].info.partial_charge, want[i].info.partial_charge);
    }
}

}  // namespace

// The exact set of number texts the shared parsers accept, with the values
// they give: every reader depends on it, so any change of the conversion
// underneath must keep this table as it is. Also checks that the parsers do
// not follow the process locale.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/text.hpp"
#include "tests/support/comma_locale.hpp"

namespace {

namespace text = tarn::core::text;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct DoubleCase {
    std::string input;
    bool accepted;
    double value;  ///< also what `out` holds after a rejected text
};

/// Bit-exact equality (so -0 differs from 0), with every NaN equal to NaN.
bool same_double(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    }
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const DoubleCase kDoubleCases[] = {
    // Plain decimal forms, signs and blanks.
    {"1.5", true, 1.5},
    {"  1.5\t", true, 1.5},
    {"\r\n-2.25\r\n", true, -2.25},
    {"+1.5", true, 1.5},
    {".5", true, 0.5},
    {"-.5", true, -0.5},
    {"+.5e-1", true, 0.05},
    {"5.", true, 5.0},
    {"7", true, 7.0},
    {"0001.5", true, 1.5},
    {"0", true, 0.0},
    {"0.000000", true, 0.0},
    {"-0", true, -0.0},
    {"-0.0", true, -0.0},
    {"-0e5", true, -0.0},
    {"0e-999", true, 0.0},
    {"3.14159265358979323846264338327950288", true, 3.14159265358979323846},
    {"123456789012345678901234567890", true, 123456789012345678901234567890.0},
    {"-12.345678", true, -12.345678},
    {"0.1", true, 0.1},
    // Exponents, including Fortran D and d.
    {"1e5", true, 1e5},
    {"1E+05", true, 1e5},
    {"1e0005", true, 1e5},
    {"-3e2", true, -300.0},
    {"1e-5", true, 1e-5},
    {"1d5", true, 1e5},
    {"1D-3", true, 1e-3},
    {"2.5d1", true, 25.0},
    {"1.0D+02", true, 100.0},
    {"1.5D-03", true, 0.0015},
    {"1e", false, 1.0},
    {"1e+", false, 1.0},
    {"1d", false, 1.0},
    {"e5", false, 0.0},
    {"D", false, 0.0},
    {"1.5e3.2", false, 1500.0},
    // Range: overflow and underflow are rejected; the smallest normal is not.
    {"1e999", false, kInf},
    {"-1e999", false, -kInf},
    {"1e-999", false, 0.0},
    {"2.2250738585072014e-308", true, 2.2250738585072014e-308},
    {"1.7976931348623157e308", true, 1.7976931348623157e308},
    {"1.8e308", false, kInf},
    {"1e-310", false, 1e-310},
    {"4.9e-324", false, 4.9e-324},
    {"-1e-320", false, -1e-320},
    // Infinity and NaN spellings.
    {"inf", true, kInf},
    {"INF", true, kInf},
    {"-inf", true, -kInf},
    {"+Infinity", true, kInf},
    {"infinity", true, kInf},
    {"infin", false, kInf},
    {"infinityx", false, kInf},
    {"nan", true, kNaN},
    {"NAN", true, kNaN},
    {"-nan", true, -kNaN},
    {"nan(123)", true, kNaN},
    {"nanx", false, kNaN},
    // Hexadecimal floating point; d and D become e and E first, so 0xd is 14.
    {"0x1p3", true, 8.0},
    {"0X1P3", true, 8.0},
    {"0x10", true, 16.0},
    {"-0x1.8p1", true, -3.0},
    {"0xd", true, 14.0},
    {"0x1p", false, 1.0},
    {"0x", false, 0.0},
    // Leading vertical tab and form feed are skipped by the conversion,
    // trailing ones are not trimmed.
    {"\v1.5", true, 1.5},
    {"\f1", true, 1.0},
    {"1.5\v", false, 1.5},
    // Malformed texts.
    {"", false, 0.0},
    {"   ", false, 0.0},
    {".", false, 0.0},
    {"-", false, 0.0},
    {"+", false, 0.0},
    {"1,5", false, 1.0},
    {"1.2.3", false, 1.2},
    {"abc", false, 0.0},
    {"- 1", false, 0.0},
    {"+-1", false, 0.0},
    {"--1", false, 0.0},
    {"1 2", false, 1.0},
    {"1.5x", false, 1.5},
    {"1.5f", false, 1.5},
    {"1_000", false, 1.0},
    {std::string("1\0", 2), false, 1.0},
    {std::string("1\0" "5", 3), false, 1.0},
};

TEST(NumberForms, DoubleTableAcceptsAndRejectsExactlyTheseTexts) {
    for (const DoubleCase& c : kDoubleCases) {
        double out = 42.0;
        const bool accepted = text::try_parse_double(c.input, out);
        EXPECT_EQ(accepted, c.accepted) << "'" << c.input << "'";
        if (c.input.find_first_not_of(" \t\r\n") == std::string::npos) {
            EXPECT_EQ(out, 42.0) << "a blank text converts nothing";
        } else {
            EXPECT_TRUE(same_double(out, c.value))
                << "'" << c.input << "' gave " << out << ", expected " << c.value;
        }
        const std::optional<double> opt = text::parse_double_opt(c.input);
        EXPECT_EQ(opt.has_value(), c.accepted) << "'" << c.input << "'";
    }
}

struct IntCase {
    std::string input;
    bool accepted;
    int value;
};

const IntCase kIntCases[] = {
    {"42", true, 42},
    {"  -7 ", true, -7},
    {"+3", true, 3},
    {"0", true, 0},
    {"-0", true, 0},
    {"007", true, 7},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, -2147483647 - 1},
    {"\v5", true, 5},
    {"\f-5", true, -5},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"99999999999999999999", false, 0},
    {"-99999999999999999999", false, 0},
    {"4.0", false, 0},
    {"1e3", false, 0},
    {"12abc", false, 0},
    {"0x10", false, 0},
    {"", false, 0},
    {"   ", false, 0},
    {"+", false, 0},
    {"-", false, 0},
    {"+-3", false, 0},
    {"-+3", false, 0},
    {"- 3", false, 0},
    {"1 2", false, 0},
    {"5\v", false, 0},
    {"١", false, 0},
    {std::string("5\0", 2), false, 0},
};

TEST(NumberForms, IntTableAcceptsAndRejectsExactlyTheseTexts) {
    for (const IntCase& c : kIntCases) {
        int out = 99;
        const bool accepted = text::try_parse_int(c.input, out);
        EXPECT_EQ(accepted, c.accepted) << "'" << c.input << "'";
        EXPECT_EQ(out, c.accepted ? c.value : 99) << "'" << c.input << "'";
        EXPECT_EQ(text::parse_int_opt(c.input).has_value(), c.accepted) << "'" << c.input << "'";
    }
}

TEST(CommaLocale, NumbersParseAsInTheCLocale) {
    const tarn::testing::ScopedCommaLocale locale;
    ASSERT_EQ(locale.failure(), "");
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    double value = 0.0;
    EXPECT_TRUE(text::try_parse_double("1.5", value));
    EXPECT_EQ(value, 1.5);
    EXPECT_FALSE(text::try_parse_double("1,5", value));
    EXPECT_TRUE(text::try_parse_double("-2.5D-1", value));
    EXPECT_EQ(value, -0.25);
    EXPECT_TRUE(text::try_parse_double("0x1.8p1", value));
    EXPECT_EQ(value, 3.0);
    int number = 0;
    EXPECT_TRUE(text::try_parse_int(" 12 ", number));
    EXPECT_EQ(number, 12);
}

}  // namespace

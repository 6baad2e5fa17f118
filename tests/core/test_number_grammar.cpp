// The C-library number grammars the readers and the driver use, one table
// per variant: the texts each accepts and rejects and the values it gives.
// Each table is also run against the conversion the call sites made before
// they moved here (the C library in the process locale, which is "C" in
// this test), and random texts compare the two, so the shared conversions
// accept exactly what the readers accepted.

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "core/text.hpp"
#include "tests/support/comma_locale.hpp"

namespace {

namespace text = tarn::core::text;
using text::NumberStatus;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Bit-exact equality (so -0 differs from 0), with every NaN equal to NaN.
bool same_double(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---------------------------------------------------------------------------
// The conversions as the call sites wrote them.

/// strtod over a NUL-terminated copy, the whole text consumed.
text::RealNumber reference_real(const std::string& input) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(input.c_str(), &end);
    if (end == input.c_str() || end != input.c_str() + input.size()) {
        return {};
    }
    return {errno == ERANGE ? NumberStatus::OutOfRange : NumberStatus::Ok, value};
}

text::IntegerNumber reference_integer(const std::string& input) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(input.c_str(), &end, 10);
    if (end == input.c_str() || end != input.c_str() + input.size()) {
        return {};
    }
    if (errno == ERANGE) {
        return {NumberStatus::OutOfRange, 0};
    }
    return {NumberStatus::Ok, value};
}

/// The Gaussian reader's integer test and value (strtol, 32-bit range).
std::optional<std::int32_t> reference_int32(const std::string& input) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(input.c_str(), &end, 10);
    if (end == input.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return std::nullopt;
    }
    if (end != input.c_str() + input.size()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

/// The Gaussian reader's "%nproc=" value: leading digits, the rest ignored.
std::optional<std::int32_t> reference_leading_int32(const std::string& input) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(input.c_str(), &end, 10);
    if (end == input.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

text::UnsignedNumber reference_unsigned(const std::string& input) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(input.c_str(), &end, 10);
    if (end == input.c_str() || end != input.c_str() + input.size()) {
        return {};
    }
    if (errno == ERANGE) {
        return {NumberStatus::OutOfRange, 0};
    }
    return {NumberStatus::Ok, value};
}

std::string shown(const std::string& input) {
    std::string out = "'";
    for (const char c : input) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "'";
}

// ---------------------------------------------------------------------------
// C real: driver option values, Gaussian coordinates, bond orders, partial
// charges and route option values.

struct RealCase {
    std::string input;
    NumberStatus status;
    double value;
};

const RealCase kRealCases[] = {
    {"1.5", NumberStatus::Ok, 1.5},
    {"-2.25", NumberStatus::Ok, -2.25},
    {"+1.5", NumberStatus::Ok, 1.5},
    {".5", NumberStatus::Ok, 0.5},
    {"5.", NumberStatus::Ok, 5.0},
    {"7", NumberStatus::Ok, 7.0},
    {"-0", NumberStatus::Ok, -0.0},
    {"1e5", NumberStatus::Ok, 1e5},
    {"1E-3", NumberStatus::Ok, 1e-3},
    {"0x1p3", NumberStatus::Ok, 8.0},
    {"inf", NumberStatus::Ok, kInf},
    {"-Infinity", NumberStatus::Ok, -kInf},
    {"nan", NumberStatus::Ok, kNaN},
    {"NAN(123)", NumberStatus::Ok, kNaN},
    // Leading split blanks are skipped; nothing may follow the number.
    {" 1.5", NumberStatus::Ok, 1.5},
    {"\t\v\f\r\n2", NumberStatus::Ok, 2.0},
    {"1.5 ", NumberStatus::Invalid, 0.0},
    {"1.5\r", NumberStatus::Invalid, 0.0},
    {"1.5x", NumberStatus::Invalid, 0.0},
    // No Fortran D exponent here.
    {"1d5", NumberStatus::Invalid, 0.0},
    {"1.0D+02", NumberStatus::Invalid, 0.0},
    // Range errors: the value is kept for callers that want it.
    {"1e999", NumberStatus::OutOfRange, kInf},
    {"-1e999", NumberStatus::OutOfRange, -kInf},
    {"1e-999", NumberStatus::OutOfRange, 0.0},
    {"4.9e-324", NumberStatus::OutOfRange, 4.9e-324},
    {"2.2250738585072014e-308", NumberStatus::Ok, 2.2250738585072014e-308},
    {"0e-999", NumberStatus::Ok, 0.0},
    // Malformed.
    {"", NumberStatus::Invalid, 0.0},
    {" ", NumberStatus::Invalid, 0.0},
    {"-", NumberStatus::Invalid, 0.0},
    {".", NumberStatus::Invalid, 0.0},
    {"1,5", NumberStatus::Invalid, 0.0},
    {"1e", NumberStatus::Invalid, 0.0},
    {"- 1", NumberStatus::Invalid, 0.0},
    {"abc", NumberStatus::Invalid, 0.0},
    {std::string("1\0", 2), NumberStatus::Invalid, 0.0},
    {"1\xa0", NumberStatus::Invalid, 0.0},
    {"\xa0" "1", NumberStatus::Invalid, 0.0},
};

TEST(NumberGrammar, CRealTable) {
    for (const RealCase& c : kRealCases) {
        for (const text::RealNumber got : {text::parse_c_real(c.input), reference_real(c.input)}) {
            EXPECT_EQ(got.status, c.status) << shown(c.input);
            if (got.status != NumberStatus::Invalid) {
                EXPECT_TRUE(same_double(got.value, c.value))
                    << shown(c.input) << " gave " << got.value;
            }
        }
        EXPECT_EQ(text::is_c_real(c.input), c.status != NumberStatus::Invalid) << shown(c.input);
    }
}

TEST(NumberGrammar, CRealPrefixTable) {
    const struct {
        std::string text;
        std::size_t offset;
        NumberStatus status;
        double value;
        std::size_t length;
    } cases[] = {
        {"C-CT-0.25", 5, NumberStatus::Ok, 0.25, 4},
        {"C-CT--0.5 ", 5, NumberStatus::Ok, -0.5, 4},
        {"H- 1e3x", 2, NumberStatus::Ok, 1000.0, 4},
        {"O-OH", 2, NumberStatus::Invalid, 0.0, 0},
        {"N-1e-999", 2, NumberStatus::OutOfRange, 0.0, 6},
        {"X-1.5D0", 2, NumberStatus::Ok, 1.5, 3},
        {"X-inf", 2, NumberStatus::Ok, kInf, 3},
        {std::string("X-1\0" "5", 5), 2, NumberStatus::Ok, 1.0, 1},
        {"X-", 2, NumberStatus::Invalid, 0.0, 0},
        {"X-", 9, NumberStatus::Invalid, 0.0, 0},
    };
    for (const auto& c : cases) {
        const text::RealPrefix got = text::parse_c_real_prefix(c.text, c.offset);
        EXPECT_EQ(got.status, c.status) << shown(c.text);
        EXPECT_EQ(got.length, c.length) << shown(c.text);
        if (got.status != NumberStatus::Invalid) {
            EXPECT_TRUE(same_double(got.value, c.value)) << shown(c.text);
        }
        if (c.offset < c.text.size()) {
            char* end = nullptr;
            const char* start = c.text.c_str() + c.offset;
            std::strtod(start, &end);
            EXPECT_EQ(static_cast<std::size_t>(end - start), c.length) << shown(c.text);
        }
    }
}

// ---------------------------------------------------------------------------
// C integer (driver fragment charges), its 32-bit form (Gaussian integer
// fields) and the leading form (Gaussian "%nproc=").

struct IntegerCase {
    std::string input;
    NumberStatus status;
    std::int64_t value;
    bool fits_int32;
    std::optional<std::int32_t> leading;
};

const IntegerCase kIntegerCases[] = {
    {"42", NumberStatus::Ok, 42, true, 42},
    {"-7", NumberStatus::Ok, -7, true, -7},
    {"+3", NumberStatus::Ok, 3, true, 3},
    {"007", NumberStatus::Ok, 7, true, 7},
    {"-0", NumberStatus::Ok, 0, true, 0},
    {" \t\v\f12", NumberStatus::Ok, 12, true, 12},
    {"2147483647", NumberStatus::Ok, 2147483647, true, 2147483647},
    {"-2147483648", NumberStatus::Ok, -2147483648LL, true, INT32_MIN},
    {"2147483648", NumberStatus::Ok, 2147483648LL, false, std::nullopt},
    {"-2147483649", NumberStatus::Ok, -2147483649LL, false, std::nullopt},
    {"9223372036854775807", NumberStatus::Ok, INT64_MAX, false, std::nullopt},
    {"9223372036854775808", NumberStatus::OutOfRange, 0, false, std::nullopt},
    {"-99999999999999999999", NumberStatus::OutOfRange, 0, false, std::nullopt},
    // Trailing text: rejected whole, ignored by the leading form.
    {"4 ", NumberStatus::Invalid, 0, false, 4},
    {"4GB", NumberStatus::Invalid, 0, false, 4},
    {"1.5", NumberStatus::Invalid, 0, false, 1},
    {"1e3", NumberStatus::Invalid, 0, false, 1},
    {"12\r", NumberStatus::Invalid, 0, false, 12},
    {std::string("5\0" "7", 3), NumberStatus::Invalid, 0, false, 5},
    // No digits.
    {"", NumberStatus::Invalid, 0, false, std::nullopt},
    {" ", NumberStatus::Invalid, 0, false, std::nullopt},
    {"-", NumberStatus::Invalid, 0, false, std::nullopt},
    {"+-1", NumberStatus::Invalid, 0, false, std::nullopt},
    {"0x10", NumberStatus::Invalid, 0, false, 0},
    {"x", NumberStatus::Invalid, 0, false, std::nullopt},
    {"\xa0" "1", NumberStatus::Invalid, 0, false, std::nullopt},
};

TEST(NumberGrammar, CIntegerTable) {
    for (const IntegerCase& c : kIntegerCases) {
        for (const text::IntegerNumber got :
             {text::parse_c_integer(c.input), reference_integer(c.input)}) {
            EXPECT_EQ(got.status, c.status) << shown(c.input);
            if (got.status == NumberStatus::Ok) {
                EXPECT_EQ(got.value, c.value) << shown(c.input);
            }
        }
        const std::optional<std::int32_t> expected32 =
            c.fits_int32 ? std::optional<std::int32_t>(static_cast<std::int32_t>(c.value))
                         : std::nullopt;
        EXPECT_EQ(text::parse_c_int32(c.input), expected32) << shown(c.input);
        EXPECT_EQ(reference_int32(c.input), expected32) << shown(c.input);
        EXPECT_EQ(text::parse_leading_int32(c.input), c.leading) << shown(c.input);
        EXPECT_EQ(reference_leading_int32(c.input), c.leading) << shown(c.input);
    }
}

// ---------------------------------------------------------------------------
// C unsigned: the driver's counts (threads, limits).

struct UnsignedCase {
    std::string input;
    NumberStatus status;
    std::uint64_t value;
};

const UnsignedCase kUnsignedCases[] = {
    {"1", NumberStatus::Ok, 1},
    {"0", NumberStatus::Ok, 0},
    {"+8", NumberStatus::Ok, 8},
    {" 16", NumberStatus::Ok, 16},
    {"18446744073709551615", NumberStatus::Ok, UINT64_MAX},
    {"18446744073709551616", NumberStatus::OutOfRange, 0},
    // strtoull negates modulo 2^64.
    {"-1", NumberStatus::Ok, UINT64_MAX},
    {"-0", NumberStatus::Ok, 0},
    {"-18446744073709551616", NumberStatus::OutOfRange, 0},
    {"", NumberStatus::Invalid, 0},
    {"1 ", NumberStatus::Invalid, 0},
    {"1.0", NumberStatus::Invalid, 0},
    {"2k", NumberStatus::Invalid, 0},
    {"-", NumberStatus::Invalid, 0},
};

TEST(NumberGrammar, CUnsignedTable) {
    for (const UnsignedCase& c : kUnsignedCases) {
        for (const text::UnsignedNumber got :
             {text::parse_c_unsigned(c.input), reference_unsigned(c.input)}) {
            EXPECT_EQ(got.status, c.status) << shown(c.input);
            if (got.status == NumberStatus::Ok) {
                EXPECT_EQ(got.value, c.value) << shown(c.input);
            }
        }
    }
}

TEST(NumberGrammar, StatusNames) {
    EXPECT_EQ(text::number_status_name(NumberStatus::Ok), "ok");
    EXPECT_EQ(text::number_status_name(NumberStatus::Invalid), "invalid");
    EXPECT_EQ(text::number_status_name(NumberStatus::OutOfRange), "out of range");
}

// ---------------------------------------------------------------------------
// Random texts over the characters numbers are made of: the shared
// conversions agree with the C library on every one.

std::string random_number_text(std::mt19937& random) {
    static const std::string kAlphabet = "0123456789+-.eEdDxXpPinfatyINFATY \t\v\f\r\n";
    std::uniform_int_distribution<std::size_t> length(0, 12);
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::uniform_int_distribution<int> digits_only(0, 3);
    std::string out;
    const std::size_t n = length(random);
    const bool numeric = digits_only(random) == 0;
    for (std::size_t i = 0; i < n; ++i) {
        out += numeric ? static_cast<char>('0' + pick(random) % 10) : kAlphabet[pick(random)];
    }
    if (numeric && n > 0 && digits_only(random) == 0) {
        out.insert(out.begin(), '-');
    }
    return out;
}

TEST(NumberGrammar, RandomTextsAgreeWithTheCLibrary) {
    std::mt19937 random(20261213);
    for (int i = 0; i < 20000; ++i) {
        const std::string input = random_number_text(random);
        const text::RealNumber real = text::parse_c_real(input);
        const text::RealNumber real_reference = reference_real(input);
        ASSERT_EQ(real.status, real_reference.status) << shown(input);
        if (real.status != NumberStatus::Invalid) {
            ASSERT_TRUE(same_double(real.value, real_reference.value)) << shown(input);
        }
        const text::IntegerNumber integer = text::parse_c_integer(input);
        const text::IntegerNumber integer_reference = reference_integer(input);
        ASSERT_EQ(integer.status, integer_reference.status) << shown(input);
        ASSERT_EQ(integer.value, integer_reference.value) << shown(input);
        ASSERT_EQ(text::parse_c_int32(input), reference_int32(input)) << shown(input);
        ASSERT_EQ(text::parse_leading_int32(input), reference_leading_int32(input)) << shown(input);
        const text::UnsignedNumber size = text::parse_c_unsigned(input);
        const text::UnsignedNumber size_reference = reference_unsigned(input);
        ASSERT_EQ(size.status, size_reference.status) << shown(input);
        ASSERT_EQ(size.value, size_reference.value) << shown(input);
    }
}

TEST(NumberGrammar, TablesHoldUnderACommaDecimalLocale) {
    const tarn::testing::ScopedCommaLocale locale;
    ASSERT_EQ(locale.failure(), "");
    ASSERT_EQ(reference_real("1,5").status, NumberStatus::Ok) << "the locale is not in effect";
    for (const RealCase& c : kRealCases) {
        const text::RealNumber got = text::parse_c_real(c.input);
        EXPECT_EQ(got.status, c.status) << shown(c.input);
        if (got.status != NumberStatus::Invalid) {
            EXPECT_TRUE(same_double(got.value, c.value)) << shown(c.input);
        }
    }
    for (const IntegerCase& c : kIntegerCases) {
        EXPECT_EQ(text::parse_c_integer(c.input).status, c.status) << shown(c.input);
        EXPECT_EQ(text::parse_leading_int32(c.input), c.leading) << shown(c.input);
    }
    for (const UnsignedCase& c : kUnsignedCases) {
        EXPECT_EQ(text::parse_c_unsigned(c.input).status, c.status) << shown(c.input);
    }
}

// ---------------------------------------------------------------------------
// The blank line.

TEST(BlankLine, ALineWithNoSplitBlankWordIsBlank) {
    const struct {
        std::string line;
        bool blank;
    } cases[] = {
        {"", true},
        {" ", true},
        {"\t \r", true},
        {"\f", true},
        {"\v\f\v", true},
        {" \f\t\v\r\n", true},
        {"x", false},
        {" \f x", false},
        {std::string(1, '\0'), false},
        {"\xa0", false},
        {"\x85", false},
        {"\xc2\xa0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::is_blank_line(c.line), c.blank) << shown(c.line);
        EXPECT_EQ(text::is_blank_line(c.line), text::split_whitespace(c.line).empty())
            << shown(c.line);
    }
}

}  // namespace

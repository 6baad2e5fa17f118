// The number formatting of fixed-layout reports must give exactly the characters an
// iostream writes with std::fixed / std::scientific, std::setprecision and
// std::setw, the form the report had when it was written through iostreams.

#include "core/number_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string stream_fixed(double value, int decimals, int width) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << std::setw(width) << value;
    return out.str();
}

std::string stream_scientific(double value, int decimals) {
    std::ostringstream out;
    out << std::scientific << std::setprecision(decimals) << value;
    return out.str();
}

std::string fixed(double value, int decimals, int width) {
    std::string text = "<";  // appending keeps what is already there
    tarn::core::format::append_fixed(text, value, decimals, width);
    return text.substr(1);
}

std::string scientific(double value, int decimals) {
    std::string text;
    tarn::core::format::append_scientific(text, value, decimals);
    return text;
}

/// Values where fixed notation is easy to get wrong: signed zeros, negative
/// values that round to zero, exact and near ties at the sixth and third
/// decimal, carries into a new digit, powers of ten, subnormals, the ends of
/// the double range, infinities and NaN.
std::vector<double> edge_values() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values = {
        0.0, -0.0, 1e-7, -1e-7, 4.9e-7, -4.9e-7, 5e-7, -5e-7, 5.000001e-7, -5.000001e-7,
        1.5e-6, 2.5e-6, 0.0078125, -0.0078125, 0.0005, 0.0015, 0.0025, -0.0025,
        0.5, 1.5, 2.5, -2.5, 0.9999995, 0.99999949999, 9.9999995, 99999.9999995,
        -999999.9999995, 0.1, 0.2, 0.3, 1.0 / 3.0, -2.0 / 3.0, 123.456789012, -2625.5,
        -8.368, 4.184, 1e6, 1e9, 1e15, -1e15, 1e16, 4503599627370495.5, 9007199254740993.0,
        1e22, 1e300, -1e300, std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(), std::numeric_limits<double>::min(),
        -std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::epsilon(),
        inf, -inf, nan, -nan};
    return values;
}

/// Doubles of every magnitude from random bit patterns, decimals with few
/// digits (as energies and charges often are) and values next to ties.
std::vector<double> random_values() {
    std::mt19937_64 random(20261212);
    std::vector<double> values;
    for (int k = 0; k < 40000; ++k) {
        values.push_back(std::bit_cast<double>(random()));
    }
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 16);
    for (int k = 0; k < 80000; ++k) {
        values.push_back(unit(random) * std::pow(10.0, exponent(random)));
    }
    std::uniform_int_distribution<std::int64_t> units(-2000000000, 2000000000);
    for (int k = 0; k < 40000; ++k) {
        const double tie = (static_cast<double>(units(random)) + 0.5) / 1e6;
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 0.0));
        values.push_back(std::nextafter(tie, 1e300));
        values.push_back(static_cast<double>(units(random)) / 1e3);
    }
    return values;
}

TEST(NumberFormat, FixedNotationMatchesTheStreamForEdgeValues) {
    for (const double value : edge_values()) {
        for (const int decimals : {0, 1, 3, 6, 9, 12}) {
            for (const int width : {0, 11, 15, 19}) {
                EXPECT_EQ(fixed(value, decimals, width), stream_fixed(value, decimals, width))
                    << std::hexfloat << value << " decimals " << decimals << " width " << width;
            }
        }
    }
}

TEST(NumberFormat, FixedNotationMatchesTheStreamForRandomValues) {
    int mismatches = 0;
    for (const double value : random_values()) {
        for (const int decimals : {3, 6}) {
            const int width = decimals == 6 ? 15 : 0;
            if (fixed(value, decimals, width) != stream_fixed(value, decimals, width) &&
                ++mismatches <= 10) {
                ADD_FAILURE() << std::hexfloat << value << " decimals " << decimals << ": "
                              << fixed(value, decimals, width) << " vs "
                              << stream_fixed(value, decimals, width);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(NumberFormat, ScientificNotationMatchesTheStream) {
    std::vector<double> values = edge_values();
    const std::vector<double> more = random_values();
    values.insert(values.end(), more.begin(), more.begin() + 20000);
    for (const double value : values) {
        ASSERT_EQ(scientific(value, 6), stream_scientific(value, 6))
            << std::hexfloat << value;
    }
    EXPECT_EQ(scientific(1.2345678e-5, 6), "1.234568e-05");
}

TEST(NumberFormat, WidthPadsOnTheLeftAndNeverCuts) {
    EXPECT_EQ(fixed(-0.0000004, 6, 12), "   -0.000000");
    EXPECT_EQ(fixed(12345.5, 6, 4), "12345.500000");
    EXPECT_EQ(fixed(0.0078125, 6, 0), "0.007812");  // an exact tie goes to the even digit
}

}  // namespace

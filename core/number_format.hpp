#pragma once
// Locale-free number formatting for fixed-layout text reports: the
// characters an iostream writes with std::fixed or std::scientific,
// std::setprecision and std::setw, appended to a string without a stream.

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

namespace tarn::core::format {

/// Appends `value` right-aligned (or left-aligned) in at least `width`
/// characters; a longer value is never cut.
void append_padded(std::string& text, std::string_view value, int width, bool left = false);

/// Appends an integer in decimal, right-aligned in at least `width`
/// characters.
template <typename Integer>
void append_integer(std::string& text, Integer value, int width = 0) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    append_padded(text, std::string_view(digits, static_cast<std::size_t>(end - digits)), width);
}

/// Appends `value` in fixed notation with `decimals` digits after the point,
/// right-aligned in at least `width` characters: the same characters an
/// iostream set to std::fixed, std::setprecision(decimals) and
/// std::setw(width) writes, including "-0.000000" for negative values that
/// round to zero, and "inf", "-inf", "nan", "-nan".
void append_fixed(std::string& text, double value, int decimals, int width = 0);

/// Appends `value` as an iostream set to std::scientific and
/// std::setprecision(decimals) writes it (1.234568e-05).
void append_scientific(std::string& text, double value, int decimals);

}  // namespace tarn::core::format

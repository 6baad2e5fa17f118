#include "core/number_format.hpp"

#include <cmath>
#include <cstdint>
#include <system_error>

namespace tarn::core::format {

namespace {

constexpr std::uint64_t kPowersOfTen[] = {1,         10,         100,        1000,
                                          10000,     100000,     1000000,    10000000,
                                          100000000, 1000000000};
constexpr int kFastDecimalsMax = 9;

/// Scaled values below this are rounded in double arithmetic, where the
/// rounding error of the product stays far below half a unit.
constexpr double kFastScaledLimit = 0x1p50;

/// "00" to "99", for writing two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int count_digits(std::uint64_t value) {
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

/// Writes the `count` lowest decimal digits of `value` (with leading zeros)
/// so that they end just before `end`; returns where they start.
char* write_digits_backward(char* end, std::uint64_t value, int count) {
    while (count >= 2) {
        const auto pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        *--end = kDigitPairs[pair + 1];
        *--end = kDigitPairs[pair];
        count -= 2;
    }
    if (count == 1) {
        *--end = static_cast<char>('0' + value % 10);
    }
    return end;
}

/// Fixed notation without the general conversion: value * 10^decimals is
/// rounded to the nearest integer, which is exact whenever the exact product
/// lies clearly away from a half. Returns false (and appends nothing) for
/// the values it cannot decide: ties and near-ties, large magnitudes,
/// infinities and NaN.
bool append_fixed_fast(std::string& text, double value, int decimals, int width) {
    if (decimals < 0 || decimals > kFastDecimalsMax) {
        return false;
    }
    const double scale = static_cast<double>(kPowersOfTen[decimals]);
    const double scaled = value * scale;
    if (!(std::fabs(scaled) < kFastScaledLimit)) {
        return false;
    }
    // The product is off the exact value * scale by at most half a unit in
    // its last place, below |scaled| * 2^-53. Adding and removing 1.5 * 2^52
    // rounds to the nearest integer, ties to even; the difference to it is
    // exact. Only when the exact product may lie on the other side of a half
    // is the general conversion needed.
    constexpr double kRoundingShift = 0x1.8p52;
    const double nearest = (scaled + kRoundingShift) - kRoundingShift;
    const double offset = scaled - nearest;
    if (std::fabs(offset) + std::fabs(scaled) * 0x1p-52 >= 0.4999) {
        return false;
    }
    const auto units = static_cast<std::uint64_t>(std::fabs(nearest));
    const std::uint64_t divisor = kPowersOfTen[decimals];
    char digits[48];
    char* const end = digits + sizeof digits;
    char* first = write_digits_backward(end, units % divisor, decimals);
    if (decimals > 0) {
        *--first = '.';
    }
    const std::uint64_t whole = units / divisor;
    first = write_digits_backward(first, whole, whole == 0 ? 1 : count_digits(whole));
    if (std::signbit(value)) {
        *--first = '-';
    }
    append_padded(text, std::string_view(first, static_cast<std::size_t>(end - first)), width);
    return true;
}

void append_general(std::string& text, double value, std::chars_format format, int decimals,
                    int width) {
    // Room for the largest double in fixed notation with many decimals.
    char digits[400];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, format, decimals);
    if (error != std::errc{}) {
        append_padded(text, "?", width);
        return;
    }
    append_padded(text, std::string_view(digits, static_cast<std::size_t>(end - digits)), width);
}

}  // namespace

void append_padded(std::string& text, std::string_view value, int width, bool left) {
    const std::size_t pad =
        width > 0 && static_cast<std::size_t>(width) > value.size()
            ? static_cast<std::size_t>(width) - value.size()
            : 0;
    const std::size_t at = text.size();
    text.resize(at + pad + value.size(), ' ');
    value.copy(text.data() + at + (left ? 0 : pad), value.size());
}

void append_fixed(std::string& text, double value, int decimals, int width) {
    if (!append_fixed_fast(text, value, decimals, width)) {
        append_general(text, value, std::chars_format::fixed, decimals, width);
    }
}

void append_scientific(std::string& text, double value, int decimals) {
    append_general(text, value, std::chars_format::scientific, decimals, 0);
}

}  // namespace tarn::core::format

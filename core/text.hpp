#pragma once
// Shared text helpers: one trim, one line splitter, one token splitter and
// strict, locale-independent number parsing for every reader.
//
// Two notions of blank are used on purpose:
//  - trim blank: space, horizontal tab, line feed, carriage return;
//  - split blank: the C isspace set (adds vertical tab and form feed).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::core::text {

/// The text without leading and trailing trim blanks.
std::string_view trim_view(std::string_view text);
std::string trim(std::string_view text);

/// Split-blank separated tokens joined by single spaces.
std::string collapse_whitespace(std::string_view text);

std::string to_lower_copy(std::string_view text);
std::string to_upper_copy(std::string_view text);

bool starts_with(std::string_view text, std::string_view prefix);
bool starts_with_trimmed(std::string_view text, std::string_view prefix);

/// Compares with only A-Z folded to a-z.
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b);
bool starts_with_ascii_case_insensitive(std::string_view text, std::string_view prefix);
std::size_t find_ascii_case_insensitive(std::string_view text, std::string_view needle,
                                        std::size_t start = 0);
bool contains_ascii_case_insensitive(std::string_view text, std::string_view needle);

/// Whole trimmed text as a base-10 32-bit integer; `out` is written only on success.
bool try_parse_int(std::string_view text, int& out);
/// Whole trimmed text as a double (Fortran D exponents accepted); `out`
/// receives the converted value even when the parse then fails.
bool try_parse_double(std::string_view text, double& out);
std::optional<int> parse_int_opt(std::string_view text);
std::optional<double> parse_double_opt(std::string_view text);

/// How a conversion in the C library's grammar ended.
enum class NumberStatus {
    Ok,          ///< the whole text is one number in range
    Invalid,     ///< no number, or text after it
    OutOfRange,  ///< a number whose value the type cannot hold
};
std::string_view number_status_name(NumberStatus status);

/// A real number read in strtod's grammar. On OutOfRange `value` is what the
/// C library gives: plus or minus HUGE_VAL on overflow, zero or a subnormal
/// on underflow; 0 when Invalid.
struct RealNumber {
    NumberStatus status = NumberStatus::Invalid;
    double value = 0.0;
};

/// An integer read in strtoll's grammar; 0 unless Ok.
struct IntegerNumber {
    NumberStatus status = NumberStatus::Invalid;
    std::int64_t value = 0;
};

/// An unsigned integer read in strtoull's grammar; 0 unless Ok.
struct UnsignedNumber {
    NumberStatus status = NumberStatus::Invalid;
    std::uint64_t value = 0;
};

/// C real: the whole text as strtod reads it in the "C" locale, whatever
/// locale the process has: leading split blanks, an optional sign, decimal
/// or hexadecimal digits with an optional exponent, inf, infinity, nan; no
/// Fortran D exponent and nothing after the number.
RealNumber parse_c_real(std::string_view text);
/// True when parse_c_real finds a number, in range or not: the number test
/// of the Gaussian reader (coordinates, bond orders, route option values).
bool is_c_real(std::string_view text);

/// A C real at the start of a text, and how many characters it takes.
struct RealPrefix {
    NumberStatus status = NumberStatus::Invalid;  ///< Invalid: no number there
    double value = 0.0;
    std::size_t length = 0;
};

/// The C real that begins at `offset` of `text` (leading split blanks
/// included); whatever follows it is left to the caller. The string's own
/// terminating NUL ends the reading, so nothing is copied and trying every
/// offset of a long text costs linear time. How the Gaussian reader finds
/// the partial charge after a dash of an atom label.
RealPrefix parse_c_real_prefix(const std::string& text, std::size_t offset);

/// C integer: the whole text as base-10 strtoll reads it: leading split
/// blanks, an optional sign, decimal digits; 64-bit range.
IntegerNumber parse_c_integer(std::string_view text);
/// A C integer that fits in 32 bits: the integer test of the Gaussian reader
/// (freeze codes, connectivity atom indices, charge and multiplicity).
std::optional<std::int32_t> parse_c_int32(std::string_view text);
/// The C integer at the start of the text with whatever follows ignored, when
/// it fits in 32 bits: how the Gaussian reader reads "%nproc=4".
std::optional<std::int32_t> parse_leading_int32(std::string_view text);

/// C unsigned: the whole text as base-10 strtoull reads it: leading split
/// blanks, an optional sign (a '-' negates modulo 2^64), decimal digits.
UnsignedNumber parse_c_unsigned(std::string_view text);

/// The split blank: space, tab, line feed, vertical tab, form feed, carriage
/// return, whatever the process locale says. Inline: every reader asks it
/// for every character.
inline bool is_split_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// True when the line holds no split-blank word: the one test every reader
/// uses for "a blank line". A line of form feeds or vertical tabs is blank.
bool is_blank_line(std::string_view line);

/// True when the trimmed text is non-empty and made only of characters of `set`.
bool is_separator_line(std::string_view text, std::string_view set);

/// Maximal runs of non-split-blank characters.
std::vector<std::string> split_whitespace(std::string_view text);

/// Lines separated by line feed only; a carriage return stays in its line;
/// no empty last line after a final line feed.
std::vector<std::string> split_lines(std::string_view text);
/// The lines split_lines gives, as views into `text`.
std::vector<std::string_view> split_line_views(std::string_view text);

}  // namespace tarn::core::text

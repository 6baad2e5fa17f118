#pragma once
// Shared text helpers: one trim, one line splitter, one token splitter and
// strict, locale-independent number parsing for every reader.
//
// Two notions of blank are used on purpose:
//  - trim blank: space, horizontal tab, line feed, carriage return;
//  - split blank: the C isspace set (adds vertical tab and form feed).

#include <cstddef>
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

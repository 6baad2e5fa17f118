#include "core/text.hpp"

#include <charconv>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <stdlib.h>

namespace tarn::core::text {
namespace {

bool is_trim_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

/// The "C" locale, made once, for the conversions that go through the C
/// library: strtod follows the process locale, and a host program that sets
/// one with a comma decimal separator would otherwise change what "1.5" is.
locale_t c_locale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

/// A copy of a number text, NUL-terminated for the C library, optionally
/// with Fortran D exponents turned into E; short texts (every number a reader
/// meets) stay on the stack. A NUL inside the text ends the C library's
/// reading there, so such a text never converts whole.
class NumberText {
public:
    enum class Exponents { AsWritten, FortranD };

    NumberText(std::string_view text, Exponents exponents) : size_(text.size()) {
        if (size_ < sizeof small_) {
            std::memcpy(small_, text.data(), size_);
            small_[size_] = '\0';
            data_ = small_;
        } else {
            large_.assign(text);
            data_ = large_.data();
        }
        if (exponents == Exponents::FortranD) {
            replace_fortran_exponents();
        }
    }
    NumberText(const NumberText&) = delete;
    NumberText& operator=(const NumberText&) = delete;

    const char* begin() const { return data_; }
    const char* end() const { return data_ + size_; }
    /// True when the C library's reading stopped at the end of the text.
    bool read_whole(const char* stop) const { return stop != data_ && stop == end(); }

private:
    void replace_fortran_exponents() {
        for (std::size_t i = 0; i < size_; ++i) {
            if (data_[i] == 'D') {
                data_[i] = 'E';
            } else if (data_[i] == 'd') {
                data_[i] = 'e';
            }
        }
    }

    char small_[64];
    std::string large_;
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

/// strtod in the C locale, with the process locale as the fallback when the
/// C locale object could not be made.
double c_strtod(const char* text, char** end) {
    const locale_t locale = c_locale();
    return locale != static_cast<locale_t>(nullptr) ? strtod_l(text, end, locale)
                                                    : std::strtod(text, end);
}

long long c_strtoll(const char* text, char** end) {
    const locale_t locale = c_locale();
    return locale != static_cast<locale_t>(nullptr) ? strtoll_l(text, end, 10, locale)
                                                    : std::strtoll(text, end, 10);
}

unsigned long long c_strtoull(const char* text, char** end) {
    const locale_t locale = c_locale();
    return locale != static_cast<locale_t>(nullptr) ? strtoull_l(text, end, 10, locale)
                                                    : std::strtoull(text, end, 10);
}

bool fits_int32(long long value) {
    return value >= INT32_MIN && value <= INT32_MAX;
}

/// True when every mantissa digit (before any exponent) is 0.
bool has_zero_mantissa(const char* first, const char* last) {
    for (const char* p = first; p != last && *p != 'e' && *p != 'E'; ++p) {
        if (is_digit(*p) && *p != '0') {
            return false;
        }
    }
    return true;
}

/// The common decimal forms ([-]digits[.digits][e[sign]digits]) through
/// std::from_chars. Succeeds only where the full conversion would give the
/// same value without a range error: a normal finite result, or an exact
/// zero. Everything else (a leading '+' or blank, hexadecimal, inf, nan,
/// overflow, underflow, malformed text) is left to the full conversion.
bool convert_common_decimal(const char* first, const char* last, double& out) {
    const char* p = first;
    if (p != last && *p == '-') {
        ++p;
    }
    if (p == last || !(is_digit(*p) || *p == '.')) {
        return false;
    }
    double value = 0.0;
    const std::from_chars_result result =
        std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec != std::errc{} || result.ptr != last || !std::isfinite(value)) {
        return false;
    }
    if (std::fabs(value) < DBL_MIN && !(value == 0.0 && has_zero_mantissa(p, last))) {
        return false;
    }
    out = value;
    return true;
}

/// strtod semantics in the C locale: inf, nan and hexadecimal forms, leading
/// blanks skipped, and a range error for overflow and underflow.
bool convert_full(const NumberText& text, double& out) {
    errno = 0;
    char* end = nullptr;
    out = c_strtod(text.begin(), &end);
    return errno == 0 && end == text.end();
}

}  // namespace

std::string_view trim_view(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_trim_blank(text[begin])) {
        ++begin;
    }
    while (end > begin && is_trim_blank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string trim(std::string_view text) {
    return std::string(trim_view(text));
}

std::string collapse_whitespace(std::string_view text) {
    std::string out;
    for (const std::string& token : split_whitespace(text)) {
        if (!out.empty()) {
            out += ' ';
        }
        out += token;
    }
    return out;
}

std::string to_lower_copy(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = ascii_lower(c);
    }
    return out;
}

std::string to_upper_copy(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = ascii_upper(c);
    }
    return out;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool starts_with_trimmed(std::string_view text, std::string_view prefix) {
    return starts_with(trim_view(text), prefix);
}

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool starts_with_ascii_case_insensitive(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) {
        return false;
    }
    return equals_ascii_case_insensitive(text.substr(0, prefix.size()), prefix);
}

std::size_t find_ascii_case_insensitive(std::string_view text, std::string_view needle,
                                        std::size_t start) {
    if (start > text.size()) {
        return std::string_view::npos;
    }
    if (needle.empty()) {
        return start;
    }
    if (needle.size() > text.size() - start) {
        return std::string_view::npos;
    }
    const std::size_t last = text.size() - needle.size();
    const char first = ascii_lower(needle[0]);
    for (std::size_t p = start; p <= last; ++p) {
        if (ascii_lower(text[p]) == first &&
            equals_ascii_case_insensitive(text.substr(p, needle.size()), needle)) {
            return p;
        }
    }
    return std::string_view::npos;
}

bool contains_ascii_case_insensitive(std::string_view text, std::string_view needle) {
    return find_ascii_case_insensitive(text, needle, 0) != std::string_view::npos;
}

bool try_parse_int(std::string_view text, int& out) {
    // strtol rules in the C locale: leading blanks (only vertical tab and form
    // feed survive the trim), an optional sign, then decimal digits only.
    const std::string_view trimmed = trim_view(text);
    std::size_t i = 0;
    while (i < trimmed.size() && is_split_blank(trimmed[i])) {
        ++i;
    }
    bool negative = false;
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) {
        negative = trimmed[i] == '-';
        ++i;
    }
    if (i == trimmed.size() || !is_digit(trimmed[i])) {
        return false;
    }
    const char* last = trimmed.data() + trimmed.size();
    std::uint64_t magnitude = 0;
    const std::from_chars_result result = std::from_chars(trimmed.data() + i, last, magnitude);
    if (result.ec != std::errc{} || result.ptr != last) {
        return false;
    }
    const std::uint64_t limit = negative ? std::uint64_t{2147483648u} : std::uint64_t{2147483647u};
    if (magnitude > limit) {
        return false;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    out = static_cast<int>(negative ? -value : value);
    return true;
}

bool try_parse_double(std::string_view text, double& out) {
    const std::string_view trimmed = trim_view(text);
    if (trimmed.empty()) {
        return false;
    }
    const NumberText number(trimmed, NumberText::Exponents::FortranD);
    return convert_common_decimal(number.begin(), number.end(), out) || convert_full(number, out);
}

std::optional<int> parse_int_opt(std::string_view text) {
    int value = 0;
    if (try_parse_int(text, value)) {
        return value;
    }
    return std::nullopt;
}

std::optional<double> parse_double_opt(std::string_view text) {
    double value = 0.0;
    if (try_parse_double(text, value)) {
        return value;
    }
    return std::nullopt;
}

std::string_view number_status_name(NumberStatus status) {
    switch (status) {
    case NumberStatus::Ok:
        return "ok";
    case NumberStatus::Invalid:
        return "invalid";
    case NumberStatus::OutOfRange:
        return "out of range";
    }
    return "unknown";
}

RealNumber parse_c_real(std::string_view text) {
    const NumberText number(text, NumberText::Exponents::AsWritten);
    errno = 0;
    char* end = nullptr;
    const double value = c_strtod(number.begin(), &end);
    if (!number.read_whole(end)) {
        return {};
    }
    return {errno == ERANGE ? NumberStatus::OutOfRange : NumberStatus::Ok, value};
}

RealPrefix parse_c_real_prefix(const std::string& text, std::size_t offset) {
    if (offset >= text.size()) {
        return {};
    }
    const char* start = text.c_str() + offset;
    errno = 0;
    char* end = nullptr;
    const double value = c_strtod(start, &end);
    if (end == start) {
        return {};
    }
    return {errno == ERANGE ? NumberStatus::OutOfRange : NumberStatus::Ok, value,
            static_cast<std::size_t>(end - start)};
}

bool is_c_real(std::string_view text) {
    return parse_c_real(text).status != NumberStatus::Invalid;
}

IntegerNumber parse_c_integer(std::string_view text) {
    const NumberText number(text, NumberText::Exponents::AsWritten);
    errno = 0;
    char* end = nullptr;
    const long long value = c_strtoll(number.begin(), &end);
    if (!number.read_whole(end)) {
        return {};
    }
    if (errno == ERANGE) {
        return {NumberStatus::OutOfRange, 0};
    }
    return {NumberStatus::Ok, static_cast<std::int64_t>(value)};
}

std::optional<std::int32_t> parse_c_int32(std::string_view text) {
    const IntegerNumber number = parse_c_integer(text);
    if (number.status != NumberStatus::Ok || !fits_int32(number.value)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(number.value);
}

std::optional<std::int32_t> parse_leading_int32(std::string_view text) {
    const NumberText number(text, NumberText::Exponents::AsWritten);
    errno = 0;
    char* end = nullptr;
    const long long value = c_strtoll(number.begin(), &end);
    if (end == number.begin() || errno == ERANGE || !fits_int32(value)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

UnsignedNumber parse_c_unsigned(std::string_view text) {
    const NumberText number(text, NumberText::Exponents::AsWritten);
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = c_strtoull(number.begin(), &end);
    if (!number.read_whole(end)) {
        return {};
    }
    if (errno == ERANGE) {
        return {NumberStatus::OutOfRange, 0};
    }
    return {NumberStatus::Ok, static_cast<std::uint64_t>(value)};
}

bool is_blank_line(std::string_view line) {
    for (char c : line) {
        if (!is_split_blank(c)) {
            return false;
        }
    }
    return true;
}

bool is_separator_line(std::string_view text, std::string_view set) {
    if (set.empty()) {
        return false;
    }
    const std::string_view trimmed = trim_view(text);
    if (trimmed.empty()) {
        return false;
    }
    for (char c : trimmed) {
        if (set.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> split_whitespace(std::string_view text) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_split_blank(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !is_split_blank(text[i])) {
            ++i;
        }
        if (i > start) {
            tokens.emplace_back(text.substr(start, i - start));
        }
    }
    return tokens;
}

std::vector<std::string_view> split_line_views(std::string_view text) {
    std::vector<std::string_view> lines;
    if (text.empty()) {
        return lines;
    }
    std::size_t feeds = 0;
    for (char c : text) {
        if (c == '\n') {
            ++feeds;
        }
    }
    lines.reserve(feeds + 1);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    return lines;
}

std::vector<std::string> split_lines(std::string_view text) {
    const std::vector<std::string_view> views = split_line_views(text);
    return std::vector<std::string>(views.begin(), views.end());
}

}  // namespace tarn::core::text

#include "core/text.hpp"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tarn::core::text {
namespace {

bool is_trim_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_split_blank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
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
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string to_upper_copy(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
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
    for (std::size_t p = start; p <= last; ++p) {
        if (equals_ascii_case_insensitive(text.substr(p, needle.size()), needle)) {
            return p;
        }
    }
    return std::string_view::npos;
}

bool contains_ascii_case_insensitive(std::string_view text, std::string_view needle) {
    return find_ascii_case_insensitive(text, needle, 0) != std::string_view::npos;
}

bool try_parse_int(std::string_view text, int& out) {
    const std::string trimmed = trim(text);
    if (trimmed.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(trimmed.c_str(), &end, 10);
    if (errno != 0 || end != trimmed.c_str() + trimmed.size()) {
        return false;
    }
    if (value < INT_MIN || value > INT_MAX) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

bool try_parse_double(std::string_view text, double& out) {
    std::string trimmed = trim(text);
    if (trimmed.empty()) {
        return false;
    }
    for (char& c : trimmed) {
        if (c == 'D') {
            c = 'E';
        } else if (c == 'd') {
            c = 'e';
        }
    }
    errno = 0;
    char* end = nullptr;
    out = std::strtod(trimmed.c_str(), &end);
    return errno == 0 && end == trimmed.c_str() + trimmed.size();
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

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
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
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    return lines;
}

}  // namespace tarn::core::text

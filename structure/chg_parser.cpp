/*
 * Recognises and reads CHG text, where each atom line holds an element followed by x, y, z and a
 * charge. is_chg_format looks only at the leading data lines. parse_chg walks every line, keeps
 * the five-token lines whose element, coordinates and charge all parse, and builds one XyzFrame
 * that holds both the atoms and extended-XYZ style species, pos and charge properties. Both
 * functions strip a byte order mark first and use is_data_line to pass over blank lines and lines
 * starting with "#".
 */
#include "structure/chg_parser.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/text.hpp"

namespace tarn::structure {

namespace text = core::text;

namespace {

// is_chg_format answers true once this many data lines in a row have passed, so its cost does not
// grow with the size of the input.
constexpr std::size_t kExaminedDataLines = 10;

/// Not blank and not a "#" comment.
bool is_data_line(std::string_view trimmed) {
    // front() is reached only when is_blank_line has said the line is not blank.
    return !text::is_blank_line(trimmed) && trimmed.front() != '#';
}

/// An atomic number 1-118, or a text that starts with a letter.
bool looks_like_chg_element(std::string_view token) {
    const std::string_view trimmed = text::trim_view(token);
    if (trimmed.empty()) {
        return false;
    }
    int number = 0;
    if (text::try_parse_int(trimmed, number)) {
        // A whole number is judged by range alone: "6" passes, while "0" and "119" fail and are
        // not tried as text.
        return number >= 1 && number <= 118;
    }
    const char first = trimmed.front();
    // Only the first character is tested, so "Cl" and "Xx1" both pass; parse_chg still runs the
    // token through parse_element_token before accepting the atom.
    return (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
}

/// At most six tokens: enough to tell a five-column line from any other
/// without cutting up a very long one.
std::vector<std::string> leading_tokens(std::string_view line) {
    return detail::split_blank_tokens(line, 6);
}

bool is_chg_atom_line(std::string_view trimmed) {
    const std::vector<std::string> tokens = leading_tokens(trimmed);
    // Because at most six tokens are split, a line with extra columns gets size 6 and fails here,
    // just like a short line.
    if (tokens.size() != 5 || !looks_like_chg_element(tokens[0])) {
        return false;
    }
    double ignored = 0.0;
    for (std::size_t i = 1; i < 5; ++i) {
        if (!text::try_parse_double(tokens[i], ignored)) {
            return false;
        }
    }
    return true;
}

// Starts with no values; parse_chg appends one string per atom, or three per atom for pos.
ExtxyzProperty empty_property(std::string name, ExtxyzValueType type, std::int32_t count) {
    ExtxyzProperty property;
    property.name = std::move(name);
    property.type = type;
    property.count = count;
    return property;
}

}  // namespace

bool is_chg_format(std::string_view content) {
    // Walks the lines lazily: only the first data lines matter, and the text
    // may be a large file that is not CHG at all.
    content = detail::without_byte_order_mark(content);
    std::size_t examined = 0;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) {
            end = content.size();
        }
        const std::string_view line = text::trim_view(content.substr(start, end - start));
        start = end + 1;
        if (!is_data_line(line)) {
            continue;
        }
        // This check comes before the atom test, so the eleventh data line is never examined: ten
        // good lines followed by anything else still count as CHG.
        if (examined == kExaminedDataLines) {
            return true;
        }
        // A non-atom data line among the first ten rejects the whole text, for example an
        // atom-count line.
        if (!is_chg_atom_line(line)) {
            return false;
        }
        ++examined;
    }
    // With fewer than ten data lines, the result is true only when every one of them passed and
    // there was at least one; empty or comment-only text gives false.
    return examined > 0;
}

XyzParseResult parse_chg(std::string_view content) {
    XyzParseResult result;
    content = detail::without_byte_order_mark(content);
    if (content.empty()) {
        result.error_message = "Empty content";
        return result;
    }
    XyzFrame frame;
    frame.comment = "CHG Format (Element X Y Z Charge)";
    frame.properties_declaration = "species:S:1:pos:R:3:charge:R:1";
    frame.properties.push_back(empty_property("species", ExtxyzValueType::String, 1));
    frame.properties.push_back(empty_property("pos", ExtxyzValueType::Real, 3));
    frame.properties.push_back(empty_property("charge", ExtxyzValueType::Real, 1));
    // The references are taken after all three push_backs, because a later push_back could
    // reallocate properties; they stay valid because properties does not grow again.
    std::vector<std::string>& species = frame.properties[0].values;
    std::vector<std::string>& positions = frame.properties[1].values;
    std::vector<std::string>& charges = frame.properties[2].values;

    for (std::size_t start = 0; start < content.size();) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) {
            end = content.size();
        }
        const std::string_view line = text::trim_view(content.substr(start, end - start));
        start = end + 1;
        if (!is_data_line(line)) {
            continue;
        }
        std::vector<std::string> tokens = leading_tokens(line);
        // Lines with the wrong number of columns are skipped without failing the parse.
        if (tokens.size() != 5) {
            continue;
        }
        std::optional<std::string> element = detail::parse_element_token(tokens[0]);
        std::optional<double> numbers[4];
        bool valid = element.has_value();
        // Tokens 1-3 go through parse_coordinate and token 4 through parse_scientific_number; the
        // loop stops at the first one that fails.
        for (std::size_t i = 0; i < 4 && valid; ++i) {
            numbers[i] = i < 3 ? detail::parse_coordinate(tokens[i + 1])
                               : parse_scientific_number(tokens[i + 1]);
            valid = numbers[i].has_value();
        }
        if (!valid) {
            continue;
        }
        // An atom is added only after all five tokens have parsed, so geometry and the property
        // columns stay in step: N atoms give N species, 3N pos and N charge strings.
        frame.geometry.push_back(core::Atom{std::move(*element), *numbers[0], *numbers[1],
                                            *numbers[2]});
        // The properties keep each token's original text, not the parsed number; tokens are moved
        // only here, after validation.
        species.push_back(std::move(tokens[0]));
        for (std::size_t i = 1; i <= 3; ++i) {
            positions.push_back(std::move(tokens[i]));
        }
        charges.push_back(std::move(tokens[4]));
    }
    // When no line was accepted, success stays false, a message is set and no frame is returned.
    if (frame.geometry.empty()) {
        result.error_message = "No valid atoms found in CHG format";
        return result;
    }
    result.frames.push_back(std::move(frame));
    result.success = true;
    return result;
}

}  // namespace tarn::structure

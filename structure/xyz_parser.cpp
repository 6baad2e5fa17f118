#include "structure/xyz_parser.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <utility>

#include "chem/elements.hpp"
#include "core/text.hpp"
#include "structure/chg_parser.hpp"

namespace tarn::chem {

bool PeriodicCell::valid() const {
    for (const auto& row : vectors) {
        for (const double v : row) {
            if (!std::isfinite(v)) {
                return false;
            }
        }
    }
    if (has_origin) {
        for (const double v : origin) {
            if (!std::isfinite(v)) {
                return false;
            }
        }
    }
    const auto& a = vectors[0];
    const auto& b = vectors[1];
    const auto& c = vectors[2];
    const double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                       a[2] * (b[0] * c[1] - b[1] * c[0]);
    return std::abs(det) > 1e-12;
}

}  // namespace tarn::chem

namespace tarn::structure {

namespace text = core::text;

namespace {

bool is_split_blank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool is_quote(char c) {
    return c == '"' || c == '\'';
}

/// Removes one pair of enclosing matching quotes.
std::string_view strip_enclosing_quotes(std::string_view value) {
    if (value.size() >= 2 && is_quote(value.front()) && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// ---------------------------------------------------------------------------
// Comment line tokens

struct CommentToken {
    std::string text;
    std::string key;
    std::string value;
    bool has_key = false;
};

CommentToken make_comment_token(std::string_view raw) {
    CommentToken token;
    token.text = std::string(raw);
    const std::size_t eq = raw.find('=');
    if (eq != std::string_view::npos && eq > 0) {
        token.key = std::string(raw.substr(0, eq));
        token.value = std::string(strip_enclosing_quotes(raw.substr(eq + 1)));
        token.has_key = true;
    }
    return token;
}

/// Blank-separated tokens where a quote keeps blanks inside the token up to
/// the next same quote (or the end of the line when it never closes).
std::vector<CommentToken> tokenize_comment(std::string_view comment) {
    std::vector<CommentToken> tokens;
    std::size_t i = 0;
    const std::size_t n = comment.size();
    while (true) {
        while (i < n && is_split_blank(comment[i])) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        const std::size_t start = i;
        while (i < n && !is_split_blank(comment[i])) {
            if (is_quote(comment[i])) {
                const std::size_t close = comment.find(comment[i], i + 1);
                i = close == std::string_view::npos ? n : close + 1;
            } else {
                ++i;
            }
        }
        tokens.push_back(make_comment_token(comment.substr(start, i - start)));
    }
    return tokens;
}

const CommentToken* find_key(const std::vector<CommentToken>& tokens, std::string_view key) {
    for (const CommentToken& token : tokens) {
        if (token.has_key && text::equals_ascii_case_insensitive(token.key, key)) {
            return &token;
        }
    }
    return nullptr;
}

bool is_any_key(std::string_view key, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
        return text::equals_ascii_case_insensitive(key, name);
    });
}

// ---------------------------------------------------------------------------
// Periodic cell

std::optional<std::vector<double>> parse_numbers(std::string_view value, std::size_t expected) {
    const std::vector<std::string> tokens = text::split_whitespace(value);
    if (tokens.size() != expected) {
        return std::nullopt;
    }
    std::vector<double> numbers;
    numbers.reserve(expected);
    for (const std::string& token : tokens) {
        const std::optional<double> number = parse_scientific_number(token);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    return numbers;
}

std::optional<bool> parse_pbc_flag(std::string_view token) {
    const std::string lower = text::to_lower_copy(token);
    if (lower == "t" || lower == "true" || lower == "1") {
        return true;
    }
    if (lower == "f" || lower == "false" || lower == "0") {
        return false;
    }
    return std::nullopt;
}

/// The cell declared by lattice/pbc/origin tokens; none when any is malformed
/// or the cell is degenerate.
std::optional<chem::PeriodicCell> parse_cell(const std::vector<CommentToken>& tokens) {
    const CommentToken* lattice = find_key(tokens, "lattice");
    if (lattice == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::vector<double>> numbers = parse_numbers(lattice->value, 9);
    if (!numbers) {
        return std::nullopt;
    }
    chem::PeriodicCell cell;
    for (std::size_t i = 0; i < 9; ++i) {
        cell.vectors[i / 3][i % 3] = (*numbers)[i];
    }
    if (const CommentToken* pbc = find_key(tokens, "pbc")) {
        const std::vector<std::string> flags = text::split_whitespace(pbc->value);
        if (flags.size() != 3) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < 3; ++i) {
            const std::optional<bool> flag = parse_pbc_flag(flags[i]);
            if (!flag) {
                return std::nullopt;
            }
            cell.pbc[i] = *flag;
        }
    }
    if (const CommentToken* origin = find_key(tokens, "origin")) {
        const std::optional<std::vector<double>> values = parse_numbers(origin->value, 3);
        if (!values) {
            return std::nullopt;
        }
        std::copy(values->begin(), values->end(), cell.origin.begin());
        cell.has_origin = true;
    }
    if (!cell.valid()) {
        return std::nullopt;
    }
    return cell;
}

// ---------------------------------------------------------------------------
// Properties declaration and extended-XYZ atom lines

ExtxyzValueType value_type_from_letter(char letter) {
    switch (std::toupper(static_cast<unsigned char>(letter))) {
        case 'S':
            return ExtxyzValueType::String;
        case 'I':
            return ExtxyzValueType::Integer;
        case 'R':
            return ExtxyzValueType::Real;
        default:
            return ExtxyzValueType::Other;
    }
}

/// name:type:count triples; none when the layout is empty or malformed.
std::optional<std::vector<ExtxyzProperty>> parse_properties_layout(std::string_view value) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = value.find(':', start);
        if (colon == std::string_view::npos) {
            pieces.push_back(value.substr(start));
            break;
        }
        pieces.push_back(value.substr(start, colon - start));
        start = colon + 1;
    }
    if (pieces.empty() || pieces.size() % 3 != 0) {
        return std::nullopt;
    }
    std::vector<ExtxyzProperty> layout;
    layout.reserve(pieces.size() / 3);
    for (std::size_t i = 0; i < pieces.size(); i += 3) {
        int count = 0;
        if (pieces[i + 1].empty() || !text::try_parse_int(pieces[i + 2], count) || count < 1) {
            return std::nullopt;
        }
        ExtxyzProperty property;
        property.name = std::string(pieces[i]);
        property.type = value_type_from_letter(pieces[i + 1].front());
        property.count = count;
        layout.push_back(std::move(property));
    }
    return layout;
}

/// Fields of an extended-XYZ atom line. Quotes group blanks into one field
/// and are dropped; inside quotes a backslash escapes the quote or itself.
/// Returns false when a quote or an escape is left open at the end.
bool split_quoted_fields(std::string_view line, std::vector<std::string>& fields) {
    fields.clear();
    std::string current;
    bool started = false;
    char quote = 0;
    bool escaped = false;
    for (const char c : line) {
        if (quote != 0) {
            if (escaped) {
                if (c != quote && c != '\\') {
                    current += '\\';
                }
                current += c;
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == quote) {
                quote = 0;
            } else {
                current += c;
            }
        } else if (is_quote(c)) {
            quote = c;
            started = true;
        } else if (is_split_blank(c)) {
            if (started) {
                fields.push_back(std::move(current));
                current.clear();
                started = false;
            }
        } else {
            current += c;
            started = true;
        }
    }
    if (quote != 0 || escaped) {
        return false;
    }
    if (started) {
        fields.push_back(std::move(current));
    }
    return true;
}

bool is_element_property(const ExtxyzProperty& property) {
    return property.count == 1 && (text::equals_ascii_case_insensitive(property.name, "species") ||
                                   text::equals_ascii_case_insensitive(property.name, "z"));
}

bool is_position_property(const ExtxyzProperty& property) {
    return property.count == 3 && text::equals_ascii_case_insensitive(property.name, "pos");
}

/// Distributes the fields of one atom line over the declared properties and
/// picks out the element and the position. False when the line is invalid.
bool read_extxyz_atom(const std::vector<std::string>& fields,
                      std::vector<ExtxyzProperty>& properties, core::Atom& atom) {
    std::size_t next = 0;
    bool has_element = false;
    bool has_position = false;
    for (ExtxyzProperty& property : properties) {
        const auto count = static_cast<std::size_t>(property.count);
        if (fields.size() - next < count) {
            return false;
        }
        const std::size_t first = next;
        for (std::size_t j = 0; j < count; ++j) {
            property.values.emplace_back(strip_enclosing_quotes(fields[next++]));
        }
        if (is_element_property(property)) {
            std::optional<std::string> element =
                detail::parse_element_token(property.values.back());
            if (!element) {
                return false;
            }
            atom.element = std::move(*element);
            has_element = true;
        }
        if (is_position_property(property)) {
            double xyz[3] = {0.0, 0.0, 0.0};
            for (std::size_t j = 0; j < 3; ++j) {
                const std::optional<double> value =
                    detail::parse_coordinate(strip_enclosing_quotes(fields[first + j]));
                if (!value) {
                    return false;
                }
                xyz[j] = *value;
            }
            atom.x = xyz[0];
            atom.y = xyz[1];
            atom.z = xyz[2];
            has_position = true;
        }
    }
    return has_element && has_position;
}

// ---------------------------------------------------------------------------
// Plain atom lines

struct Columns {
    std::int32_t element;
    std::int32_t x;
    std::int32_t y;
    std::int32_t z;
    std::int32_t largest;
};

Columns columns_of(const ParserConfig& config) {
    const std::int32_t largest =
        std::max({config.element_column, config.x_column, config.y_column, config.z_column});
    return {config.element_column, config.x_column, config.y_column, config.z_column, largest};
}

/// The token at a 1-based column; empty when the column does not exist.
std::string_view column_token(const std::vector<std::string>& tokens, std::int32_t column) {
    if (column < 1 || static_cast<std::size_t>(column) > tokens.size()) {
        return {};
    }
    return tokens[static_cast<std::size_t>(column) - 1];
}

bool has_enough_columns(const std::vector<std::string>& tokens, const Columns& columns) {
    return columns.largest < 1 || tokens.size() >= static_cast<std::size_t>(columns.largest);
}

/// Reads element and coordinates of a plain line into `atom`; returns the
/// message of the first failing field, or an empty string on success.
std::string read_plain_atom(const std::vector<std::string>& tokens, const Columns& columns,
                            std::size_t line_number, core::Atom& atom) {
    const std::string where = " at line " + std::to_string(line_number) + ": '";
    const std::string_view element_token = column_token(tokens, columns.element);
    std::optional<std::string> element = detail::parse_element_token(element_token);
    if (!element) {
        return "Invalid element token" + where + std::string(element_token) + "'";
    }
    const std::pair<std::int32_t, const char*> axes[3] = {
        {columns.x, "x"}, {columns.y, "y"}, {columns.z, "z"}};
    double xyz[3] = {0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string_view token = column_token(tokens, axes[i].first);
        const std::optional<double> value = detail::parse_coordinate(token);
        if (!value) {
            return std::string("Invalid ") + axes[i].second + " coordinate" + where +
                   std::string(token) + "'";
        }
        xyz[i] = *value;
    }
    atom.element = std::move(*element);
    atom.x = xyz[0];
    atom.y = xyz[1];
    atom.z = xyz[2];
    return {};
}

// ---------------------------------------------------------------------------
// Optimisation values in comment lines

// Regexes look at no more than this many characters from a candidate start,
// which bounds the recursion of the regex engine on very long comment lines.
constexpr std::size_t kRegexWindow = 1024;

constexpr const char* kNumber = R"(([-+]?[0-9]*\.?[0-9]+(?:[eEdD][-+]?[0-9]+)?))";

const std::regex& max_force_pattern() {
    static const std::regex pattern(std::string(R"(MaxF\s*=\s*)") + kNumber);
    return pattern;
}
const std::regex& rms_force_pattern() {
    static const std::regex pattern(std::string(R"(RMSF\s*=\s*)") + kNumber);
    return pattern;
}
const std::regex& max_displacement_pattern() {
    static const std::regex pattern(std::string(R"(MaxD\s*=\s*)") + kNumber);
    return pattern;
}
const std::regex& rms_displacement_pattern() {
    static const std::regex pattern(std::string(R"(RMSD\s*=\s*)") + kNumber);
    return pattern;
}
const std::regex& energy_assignment_pattern() {
    static const std::regex pattern(std::string(R"((?:^|\s)E\s*=\s*)") + kNumber);
    return pattern;
}
const std::regex& orca_header_pattern() {
    static const std::regex pattern(R"(Coordinates\s+from\s+ORCA-job\b)");
    return pattern;
}
const std::regex& orca_energy_pattern() {
    static const std::regex pattern(std::string(R"(\bE\s+)") + kNumber);
    return pattern;
}
const std::regex& energy_au_pattern() {
    static const std::regex pattern(std::string(R"(Energy\s*=\s*)") + kNumber + R"(\s*a\.u\.)",
                                    std::regex::ECMAScript | std::regex::icase);
    return pattern;
}
const std::regex& energy_colon_pattern() {
    static const std::regex pattern(std::string(R"(energy:\s*)") + kNumber,
                                    std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

bool is_number_char(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '+' ||
           c == '-' || c == 'e' || c == 'E' || c == 'd' || c == 'D';
}

/// Matches `pattern` beginning exactly at `start`. When the window cut the
/// text and the match may have continued past the cut, there is no match.
std::optional<std::cmatch> match_at(std::string_view text, std::size_t start,
                                    const std::regex& pattern) {
    const char* first = text.data() + start;
    const std::size_t length = std::min(kRegexWindow, text.size() - start);
    const char* last = first + length;
    const bool cut = start + length < text.size();
    auto flags = std::regex_constants::match_continuous;
    if (start > 0) {
        flags |= std::regex_constants::match_prev_avail;
    }
    std::cmatch match;
    if (!std::regex_search(first, last, match, pattern, flags)) {
        return std::nullopt;
    }
    if (cut && std::all_of(match[0].second, last, is_number_char)) {
        return std::nullopt;
    }
    return match;
}

/// First match of `pattern` among the candidate starts that `next` yields
/// (in increasing order); its first group as a number, or none when there is
/// no match or the number is not valid.
template <typename NextCandidate>
std::optional<double> search_number(std::string_view text, const std::regex& pattern,
                                    NextCandidate next) {
    for (std::size_t p = next(text, 0); p != std::string_view::npos; p = next(text, p + 1)) {
        if (const std::optional<std::cmatch> match = match_at(text, p, pattern)) {
            return parse_scientific_number(std::string_view((*match)[1].first,
                                                            static_cast<std::size_t>((*match)[1].length())));
        }
    }
    return std::nullopt;
}

auto literal_candidates(std::string_view literal) {
    return [literal](std::string_view text, std::size_t from) { return text.find(literal, from); };
}

auto case_insensitive_candidates(std::string_view literal) {
    return [literal](std::string_view text, std::size_t from) {
        return text::find_ascii_case_insensitive(text, literal, from);
    };
}

/// Starts of "(?:^|\s)E": position 0 when the text begins with E, otherwise
/// a blank followed by E.
std::size_t energy_assignment_candidate(std::string_view text, std::size_t from) {
    for (std::size_t q = from; q < text.size(); ++q) {
        if (q == 0 && text[0] == 'E') {
            return 0;
        }
        if (is_split_blank(text[q]) && q + 1 < text.size() && text[q + 1] == 'E') {
            return q;
        }
    }
    return std::string_view::npos;
}

/// "Coordinates from ORCA-job <name> E <number>": the energy is the first
/// "E <number>" after a header, on the same line of text.
std::optional<double> search_orca_energy(std::string_view text) {
    std::size_t scanned = 0;  // E candidates before this offset already failed
    std::size_t stop = 0;     // end of the current line of text
    for (std::size_t p = text.find("Coordinates"); p != std::string_view::npos;
         p = text.find("Coordinates", p + 1)) {
        const std::optional<std::cmatch> header = match_at(text, p, orca_header_pattern());
        if (!header) {
            continue;
        }
        // The body ".*?" cannot cross a line terminator.
        const std::size_t body = p + static_cast<std::size_t>(header->length(0));
        if (stop < body) {
            stop = std::min(text.find_first_of("\r\n", body), text.size());
        }
        for (std::size_t e = std::max(body, scanned); e < stop; ++e) {
            if (text[e] != 'E') {
                continue;
            }
            if (const std::optional<std::cmatch> match = match_at(text, e, orca_energy_pattern())) {
                return parse_scientific_number(std::string_view(
                    (*match)[1].first, static_cast<std::size_t>((*match)[1].length())));
            }
        }
        scanned = std::max(scanned, stop);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// One standard frame

struct FrameRead {
    std::optional<XyzFrame> frame;
    std::string error;
};

FrameRead frame_error(std::string message) {
    return {std::nullopt, std::move(message)};
}

std::string in_quotes(std::string_view text) {
    return "'" + std::string(text) + "'";
}

/// Fills the comment-derived fields of `frame`; returns an error message when
/// the cell or the properties declaration is malformed.
std::string read_comment(std::string_view comment, std::size_t line_number, XyzFrame& frame) {
    frame.comment = std::string(comment);
    const OptimizationInfo info = parse_optimization_info(comment);
    frame.max_force = info.max_force;
    frame.rms_force = info.rms_force;
    frame.max_displacement = info.max_displacement;
    frame.rms_displacement = info.rms_displacement;
    frame.energy = info.energy;
    frame.has_optimization_info = info.has_optimization_info;
    frame.has_energy = info.has_energy;
    frame.metadata = parse_comment_metadata(comment);
    const ChargeMultiplicity cm = parse_charge_multiplicity(comment);
    frame.charge = cm.charge;
    frame.multiplicity = cm.multiplicity;
    frame.has_charge = cm.has_charge;
    frame.has_multiplicity = cm.has_multiplicity;
    frame.has_charge_and_multiplicity = cm.has_charge_and_multiplicity();

    const std::vector<CommentToken> tokens = tokenize_comment(comment);
    const std::string where = " at line " + std::to_string(line_number) + ": ";
    if (find_key(tokens, "lattice") != nullptr) {
        frame.cell = parse_cell(tokens);
        if (!frame.cell) {
            return "Invalid extxyz Lattice, pbc, or Origin declaration" + where + in_quotes(comment);
        }
    }
    if (const CommentToken* properties = find_key(tokens, "properties")) {
        frame.properties_declaration = properties->value;
        std::optional<std::vector<ExtxyzProperty>> layout =
            parse_properties_layout(properties->value);
        if (!layout || layout->empty()) {
            return "Invalid extxyz Properties declaration" + where + in_quotes(properties->value);
        }
        frame.properties = std::move(*layout);
    }
    return {};
}

FrameRead read_frame_unguarded(const std::vector<std::string>& lines, std::size_t start,
                               const ParserConfig& config) {
    if (start >= lines.size()) {
        return frame_error("XYZ frame start is beyond the end of the input");
    }
    const std::size_t count_line = start + 1;
    const std::string_view count_text = text::trim_view(lines[start]);
    int count = 0;
    if (!text::try_parse_int(count_text, count)) {
        return frame_error("Invalid XYZ atom count at line " + std::to_string(count_line) + ": " +
                           in_quotes(count_text));
    }
    if (count <= 0) {
        return frame_error("XYZ atom count must be positive at line " +
                           std::to_string(count_line) + ": " + in_quotes(count_text));
    }

    XyzFrame frame;
    const std::string_view comment =
        start + 1 < lines.size() ? text::trim_view(lines[start + 1]) : std::string_view{};
    std::string error = read_comment(comment, count_line + 1, frame);
    if (!error.empty()) {
        return frame_error(std::move(error));
    }

    // Never reserve more than the remaining lines can hold: the declared
    // count may be far larger than the text.
    const std::size_t first_atom = start + 2;
    const std::size_t available = lines.size() > first_atom ? lines.size() - first_atom : 0;
    const std::size_t expected = static_cast<std::size_t>(count);
    frame.geometry.reserve(std::min(expected, available));
    frame.atom_lines.reserve(std::min(expected, available));

    const Columns columns = columns_of(config);
    const bool extended = !frame.properties.empty();
    std::vector<std::string> fields;
    for (std::size_t k = 1; k <= expected; ++k) {
        const std::size_t index = first_atom + k - 1;
        const std::size_t line_number = index + 1;
        if (index >= lines.size()) {
            return frame_error("Unexpected end of XYZ frame: expected atom " + std::to_string(k) +
                               " of " + std::to_string(count) + " at line " +
                               std::to_string(line_number));
        }
        const std::string_view line = text::trim_view(lines[index]);
        if (line.empty()) {
            return frame_error("Empty XYZ coordinate line at line " + std::to_string(line_number));
        }
        frame.atom_lines.emplace_back(line);
        core::Atom atom;
        if (extended) {
            if (!split_quoted_fields(line, fields)) {
                return frame_error("Unterminated quoted extxyz value at line " +
                                   std::to_string(line_number) + ": " + in_quotes(line));
            }
            if (!read_extxyz_atom(fields, frame.properties, atom)) {
                return frame_error("Invalid extxyz atom data at line " +
                                   std::to_string(line_number) + ": " + in_quotes(line));
            }
        } else {
            const std::vector<std::string> tokens = text::split_whitespace(line);
            if (!has_enough_columns(tokens, columns)) {
                return frame_error("XYZ coordinate line " + std::to_string(line_number) + " has " +
                                   std::to_string(tokens.size()) +
                                   " column(s); expected at least " +
                                   std::to_string(columns.largest) + ": " + in_quotes(line));
            }
            error = read_plain_atom(tokens, columns, line_number, atom);
            if (!error.empty()) {
                return frame_error(std::move(error));
            }
        }
        frame.geometry.push_back(std::move(atom));
    }
    if (frame.geometry.size() != expected) {
        return frame_error("XYZ frame atom count mismatch: expected " + std::to_string(count) +
                           ", parsed " + std::to_string(frame.geometry.size()));
    }
    return {std::move(frame), {}};
}

FrameRead read_frame(const std::vector<std::string>& lines, std::size_t start,
                     const ParserConfig& config) {
    const std::string where = "Failed to parse XYZ frame starting at line " +
                              std::to_string(start + 1);
    try {
        return read_frame_unguarded(lines, start, config);
    } catch (const std::exception& e) {
        return frame_error(where + ": " + e.what());
    } catch (...) {
        return frame_error(where);
    }
}

// ---------------------------------------------------------------------------
// Whole texts

std::optional<std::size_t> first_non_blank(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!text::trim_view(lines[i]).empty()) {
            return i;
        }
    }
    return std::nullopt;
}

XyzParseResult failure(const ParserConfig& config, std::string message) {
    XyzParseResult result;
    result.config = config;
    result.error_message = std::move(message);
    return result;
}

std::vector<XyzFrame> read_standard_frames(const std::vector<std::string>& lines,
                                           std::size_t first, const ParserConfig& config,
                                           std::string& error) {
    std::vector<XyzFrame> frames;
    std::size_t pos = first;
    while (true) {
        while (pos < lines.size() && text::trim_view(lines[pos]).empty()) {
            ++pos;
        }
        if (pos >= lines.size()) {
            break;
        }
        FrameRead read = read_frame(lines, pos, config);
        if (!read.frame) {
            error = read.error.empty() ? "Invalid standard XYZ frame at line " +
                                             std::to_string(pos + 1)
                                       : std::move(read.error);
            return {};
        }
        pos += read.frame->geometry.size() + 2;
        frames.push_back(std::move(*read.frame));
    }
    return frames;
}

/// Lines that hold an element and three coordinates; everything else is
/// skipped.
std::vector<XyzFrame> read_simplified_frame(const std::vector<std::string>& lines,
                                            const ParserConfig& config) {
    const Columns columns = columns_of(config);
    XyzFrame frame;
    frame.comment = "Simplified XYZ format";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> tokens = text::split_whitespace(lines[i]);
        if (!has_enough_columns(tokens, columns)) {
            continue;
        }
        core::Atom atom;
        if (read_plain_atom(tokens, columns, i + 1, atom).empty()) {
            frame.geometry.push_back(std::move(atom));
        }
    }
    if (frame.geometry.empty()) {
        return {};
    }
    std::vector<XyzFrame> frames;
    frames.push_back(std::move(frame));
    return frames;
}

XyzParseResult parse_lines(const std::vector<std::string>& lines, const ParserConfig& config) {
    const std::optional<std::size_t> first = first_non_blank(lines);
    if (!first) {
        return failure(config, "Empty content");
    }
    XyzParseResult result;
    result.config = config;
    int ignored = 0;
    if (text::try_parse_int(lines[*first], ignored)) {
        result.frames = read_standard_frames(lines, *first, config, result.error_message);
    } else {
        result.frames = read_simplified_frame(lines, config);
    }
    result.success = !result.frames.empty() && !result.frames.front().geometry.empty();
    if (!result.success) {
        result.frames.clear();
        if (result.error_message.empty()) {
            result.error_message = "Failed to parse any valid frames";
        }
    }
    return result;
}

bool read_whole_file(const std::string& path, std::string& content) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size >= 0) {
        content.resize(static_cast<std::size_t>(size));
        in.seekg(0, std::ios::beg);
        in.read(content.data(), size);
        content.resize(static_cast<std::size_t>(in.gcount()));
        return !in.bad();
    }
    // Not seekable (a pipe): stream it.
    in.clear();
    std::ostringstream buffer;
    buffer << in.rdbuf();
    content = buffer.str();
    return !in.bad();
}

}  // namespace

std::string extxyz_value_type_name(ExtxyzValueType type) {
    switch (type) {
        case ExtxyzValueType::Other:
            return "other";
        case ExtxyzValueType::String:
            return "string";
        case ExtxyzValueType::Integer:
            return "integer";
        case ExtxyzValueType::Real:
            return "real";
    }
    return "unknown";
}

const ExtxyzProperty* XyzFrame::find_atom_property(std::string_view name) const {
    for (const ExtxyzProperty& property : properties) {
        if (text::equals_ascii_case_insensitive(property.name, name)) {
            return &property;
        }
    }
    return nullptr;
}

std::optional<std::vector<double>> XyzFrame::get_real_scalar_property(std::string_view name) const {
    const ExtxyzProperty* property = find_atom_property(name);
    if (property == nullptr || property->type != ExtxyzValueType::Real || property->count != 1) {
        return std::nullopt;
    }
    std::vector<double> values;
    values.reserve(property->values.size());
    for (const std::string& text_value : property->values) {
        const std::optional<double> value = parse_scientific_number(text_value);
        if (!value) {
            return std::nullopt;
        }
        values.push_back(*value);
    }
    return values;
}

XyzParseResult parse_file(const std::string& path, const ParserConfig& config) {
    std::string content;
    if (!read_whole_file(path, content)) {
        return failure(config, "Failed to open file: " + path);
    }
    return parse_string(content, config);
}

XyzParseResult parse_string(std::string_view content, const ParserConfig& config) {
    content = detail::without_byte_order_mark(content);
    const std::vector<std::string> lines = text::split_lines(content);
    const std::optional<std::size_t> first = first_non_blank(lines);
    if (!first) {
        return failure(config, "Empty content");
    }
    int ignored = 0;
    if (!text::try_parse_int(lines[*first], ignored) && is_chg_format(content)) {
        return parse_chg(content);
    }
    return parse_lines(lines, config);
}

XyzParseResult parse_multi_xyz(std::string_view content, const ParserConfig& config) {
    return parse_lines(text::split_lines(detail::without_byte_order_mark(content)), config);
}

std::optional<XyzFrame> parse_xyz_frame(const std::vector<std::string>& lines, std::size_t start,
                                        const ParserConfig& config) {
    return read_frame(lines, start, config).frame;
}

std::optional<double> parse_scientific_number(std::string_view number) {
    // The shared parser trims first; strtod skips leading blanks anyway, so
    // only a trailing blank separates the two rules: here it is not consumed.
    const char last = number.empty() ? ' ' : number.back();
    if (last == ' ' || last == '\t' || last == '\n' || last == '\r') {
        return std::nullopt;
    }
    return text::parse_double_opt(number);
}

ChargeMultiplicity parse_charge_multiplicity(std::string_view comment) {
    ChargeMultiplicity result;
    const std::vector<std::string> words = text::split_whitespace(text::trim_view(comment));
    int first = 0;
    int second = 0;
    if (words.size() >= 2 && text::try_parse_int(words[0], first) &&
        text::try_parse_int(words[1], second)) {
        result.charge = first;
        result.multiplicity = std::max(second, 1);
        result.has_charge = true;
        result.has_multiplicity = true;
    }
    for (const CommentToken& token : tokenize_comment(comment)) {
        if (!token.has_key) {
            continue;
        }
        int value = 0;
        if (is_any_key(token.key, {"charge", "q"}) && text::try_parse_int(token.value, value)) {
            result.charge = value;
            result.has_charge = true;
        } else if (is_any_key(token.key, {"spin", "mult", "multiplicity"}) &&
                   text::try_parse_int(token.value, value)) {
            result.multiplicity = std::max(value, 1);
            result.has_multiplicity = true;
        }
    }
    return result;
}

std::map<std::string, std::string> parse_comment_metadata(std::string_view comment) {
    std::map<std::string, std::string> metadata;
    for (CommentToken& token : tokenize_comment(comment)) {
        if (!token.has_key || is_any_key(token.key, {"charge", "q", "spin", "mult", "multiplicity",
                                                     "properties", "lattice", "pbc", "origin"})) {
            continue;
        }
        metadata[token.key] = std::move(token.value);
    }
    return metadata;
}

OptimizationInfo parse_optimization_info(std::string_view comment) {
    OptimizationInfo info;
    const std::pair<double*, const std::regex*> convergence[] = {
        {&info.max_force, &max_force_pattern()},
        {&info.rms_force, &rms_force_pattern()},
        {&info.max_displacement, &max_displacement_pattern()},
        {&info.rms_displacement, &rms_displacement_pattern()},
    };
    const std::string_view literals[] = {"MaxF", "RMSF", "MaxD", "RMSD"};
    for (std::size_t i = 0; i < 4; ++i) {
        if (const std::optional<double> value =
                search_number(comment, *convergence[i].second, literal_candidates(literals[i]))) {
            *convergence[i].first = *value;
            info.has_optimization_info = true;
        }
    }
    std::optional<double> energy =
        search_number(comment, energy_assignment_pattern(), energy_assignment_candidate);
    if (!energy) {
        energy = search_orca_energy(comment);
    }
    if (!energy) {
        energy = search_number(comment, energy_au_pattern(), case_insensitive_candidates("energy"));
    }
    if (!energy) {
        energy =
            search_number(comment, energy_colon_pattern(), case_insensitive_candidates("energy"));
    }
    if (energy) {
        info.energy = *energy;
        info.has_energy = true;
        info.has_optimization_info = true;
    }
    return info;
}

namespace detail {

std::optional<std::string> parse_element_token(std::string_view token) {
    const std::string_view trimmed = text::trim_view(token);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    int number = 0;
    if (text::try_parse_int(trimmed, number)) {
        return chem::elements::symbol_from_atomic_number(number);
    }
    return chem::elements::normalize_symbol(trimmed);
}

std::optional<double> parse_coordinate(std::string_view token) {
    const std::optional<double> value = parse_scientific_number(token);
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

std::string_view without_byte_order_mark(std::string_view text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (text.substr(0, kMark.size()) == kMark) {
        text.remove_prefix(kMark.size());
    }
    return text;
}

}  // namespace detail

}  // namespace tarn::structure

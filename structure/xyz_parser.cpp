#include "structure/xyz_parser.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <regex>
#include <utility>

#include "chem/elements.hpp"
#include "core/file.hpp"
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

using text::is_split_blank;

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
    switch (letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter) {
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
/// Only the first `limit` fields are stored: later ones are only scanned, so
/// that a quote or an escape left open anywhere on the line is still found.
/// Returns false when a quote or an escape is left open at the end.
bool split_quoted_fields(std::string_view line, std::size_t limit,
                         std::vector<std::string>& fields) {
    fields.clear();
    std::string current;
    bool started = false;
    char quote = 0;
    bool escaped = false;
    const auto append = [&](char c) {
        if (fields.size() < limit) {
            current += c;
        }
    };
    for (const char c : line) {
        if (quote != 0) {
            if (escaped) {
                if (c != quote && c != '\\') {
                    append('\\');
                }
                append(c);
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == quote) {
                quote = 0;
            } else {
                append(c);
            }
        } else if (is_quote(c)) {
            quote = c;
            started = true;
        } else if (is_split_blank(c)) {
            if (started) {
                if (fields.size() < limit) {
                    fields.push_back(std::move(current));
                }
                current.clear();
                started = false;
            }
        } else {
            append(c);
            started = true;
        }
    }
    if (quote != 0 || escaped) {
        return false;
    }
    if (started && fields.size() < limit) {
        fields.push_back(std::move(current));
    }
    return true;
}

/// The fields of one extended-XYZ atom line as views: into the line itself
/// when it holds no quote (the usual case, where a field is a run of
/// non-blank characters), otherwise into the unquoted copies that
/// split_quoted_fields makes.
class AtomLineFields {
public:
    /// False when a quote or an escape is left open at the end of the line.
    bool split(std::string_view line, std::size_t limit) {
        views_.clear();
        if (std::none_of(line.begin(), line.end(), is_quote)) {
            split_unquoted(line, limit);
            return true;
        }
        if (!split_quoted_fields(line, limit, unquoted_)) {
            return false;
        }
        views_.assign(unquoted_.begin(), unquoted_.end());
        return true;
    }

    const std::vector<std::string_view>& views() const { return views_; }

private:
    void split_unquoted(std::string_view line, std::size_t limit) {
        std::size_t i = 0;
        while (views_.size() < limit) {
            while (i < line.size() && is_split_blank(line[i])) {
                ++i;
            }
            if (i >= line.size()) {
                break;
            }
            const std::size_t start = i;
            while (i < line.size() && !is_split_blank(line[i])) {
                ++i;
            }
            views_.push_back(line.substr(start, i - start));
        }
    }

    std::vector<std::string_view> views_;
    std::vector<std::string> unquoted_;
};

/// The number of fields the declared properties consume from one line.
std::size_t fields_needed(const std::vector<ExtxyzProperty>& properties) {
    std::size_t needed = 0;
    for (const ExtxyzProperty& property : properties) {
        needed += static_cast<std::size_t>(property.count);
    }
    return needed;
}

bool is_element_property(const ExtxyzProperty& property) {
    return property.count == 1 && (text::equals_ascii_case_insensitive(property.name, "species") ||
                                   text::equals_ascii_case_insensitive(property.name, "z"));
}

bool is_position_property(const ExtxyzProperty& property) {
    return property.count == 3 && text::equals_ascii_case_insensitive(property.name, "pos");
}

/// What the reader does with each declared property of a frame, decided once
/// per frame instead of once per atom line.
struct PropertyRole {
    bool element = false;
    bool position = false;
    bool keep_values = false;
};

/// Whether the per-atom values of `property` are stored under `content`.
bool keeps_values(const XyzFrameContent& content, const ExtxyzProperty& property) {
    if (!content.property_values) {
        return true;
    }
    return std::any_of(content.property_values->begin(), content.property_values->end(),
                       [&](const std::string& name) {
                           return text::equals_ascii_case_insensitive(property.name, name);
                       });
}

/// Roles of the properties; `content` is null when no values are stored.
std::vector<PropertyRole> property_roles(const std::vector<ExtxyzProperty>& properties,
                                         const XyzFrameContent* content) {
    std::vector<PropertyRole> roles;
    roles.reserve(properties.size());
    for (const ExtxyzProperty& property : properties) {
        roles.push_back({is_element_property(property), is_position_property(property),
                         content != nullptr && keeps_values(*content, property)});
    }
    return roles;
}

/// Distributes the fields of one atom line over the declared properties and
/// picks out the element and the position; the values of a property are
/// appended to it only when its role keeps them. False when the line is
/// invalid.
bool read_extxyz_atom(const std::vector<std::string_view>& fields,
                      std::vector<ExtxyzProperty>& properties,
                      const std::vector<PropertyRole>& roles, core::Atom& atom) {
    std::size_t next = 0;
    bool has_element = false;
    bool has_position = false;
    for (std::size_t p = 0; p < properties.size(); ++p) {
        ExtxyzProperty& property = properties[p];
        const PropertyRole& role = roles[p];
        const auto count = static_cast<std::size_t>(property.count);
        if (fields.size() - next < count) {
            return false;
        }
        const std::size_t first = next;
        next += count;
        if (role.keep_values) {
            for (std::size_t j = first; j < next; ++j) {
                property.values.emplace_back(strip_enclosing_quotes(fields[j]));
            }
        }
        if (role.element) {
            std::optional<std::string> element =
                detail::parse_element_token(strip_enclosing_quotes(fields[first]));
            if (!element) {
                return false;
            }
            atom.element = std::move(*element);
            has_element = true;
        }
        if (role.position) {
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

/// Room for the values of `atoms` atoms in every property that keeps them.
void reserve_values(std::vector<ExtxyzProperty>& properties,
                    const std::vector<PropertyRole>& roles, std::size_t atoms) {
    constexpr std::int32_t kLargestReservedCount = 16;  // wider ones grow as lines come
    for (std::size_t p = 0; p < properties.size(); ++p) {
        if (roles[p].keep_values && properties[p].count <= kLargestReservedCount) {
            properties[p].values.reserve(atoms * static_cast<std::size_t>(properties[p].count));
        }
    }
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
    return (c >= '0' && c <= '9') || c == '.' || c == '+' ||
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

/// The lines of a text by 0-based index, exactly as split_lines cuts them,
/// without copying them: a cursor that remembers where the last requested
/// line starts. Readers ask for lines in increasing order, so walking a
/// whole text costs one pass over it.
class TextLines {
public:
    explicit TextLines(std::string_view text) : text_(text) {}

    /// Line `index`, or none past the last line.
    std::optional<std::string_view> at(std::size_t index) {
        if (index < index_) {
            index_ = 0;
            begin_ = 0;
        }
        while (index_ < index && begin_ < text_.size()) {
            const std::size_t feed = text_.find('\n', begin_);
            begin_ = feed == std::string_view::npos ? text_.size() : feed + 1;
            ++index_;
        }
        if (index_ != index || begin_ >= text_.size()) {
            return std::nullopt;
        }
        const std::size_t feed = text_.find('\n', begin_);
        const std::size_t end = feed == std::string_view::npos ? text_.size() : feed;
        return text_.substr(begin_, end - begin_);
    }

    /// How many lines exist from `first` on, counting no further than `limit`.
    std::size_t count_from(std::size_t first, std::size_t limit) {
        if (!at(first)) {
            return 0;
        }
        std::size_t counted = 1;
        std::size_t pos = begin_;
        while (counted < limit) {
            const std::size_t feed = text_.find('\n', pos);
            if (feed == std::string_view::npos || feed + 1 >= text_.size()) {
                break;
            }
            pos = feed + 1;
            ++counted;
        }
        return counted;
    }

private:
    std::string_view text_;
    std::size_t index_ = 0;  // index of the line that starts at begin_
    std::size_t begin_ = 0;
};

/// Already split lines behind the same interface as TextLines.
class StoredLines {
public:
    explicit StoredLines(const std::vector<std::string>& lines) : lines_(lines) {}

    std::optional<std::string_view> at(std::size_t index) const {
        if (index >= lines_.size()) {
            return std::nullopt;
        }
        return std::string_view(lines_[index]);
    }

    std::size_t count_from(std::size_t first, std::size_t limit) const {
        return first < lines_.size() ? std::min(limit, lines_.size() - first) : 0;
    }

private:
    const std::vector<std::string>& lines_;
};

/// The lines of a file, read in blocks (core::FileLines): only one block is
/// held, so a file of any size costs one block of memory. Lines can only be
/// asked for in increasing order (asking for the current line again is fine).
class FileLineCursor {
public:
    explicit FileLineCursor(core::FileLines& file) : file_(file) {}

    std::optional<std::string_view> at(std::size_t index) {
        if (line_ && index + 1 == next_) {
            return line_;
        }
        while (next_ <= index) {
            line_ = file_.next();
            if (!line_) {
                return std::nullopt;
            }
            if (next_ == 0) {
                line_ = detail::without_byte_order_mark(*line_);
            }
            ++next_;
        }
        if (!line_ || index + 1 != next_) {
            return std::nullopt;  // an earlier line; never asked for
        }
        return line_;
    }

    /// The lines ahead are not known yet: when the file's size is, the guess
    /// is the lines of the length of line `first` that the rest of the file
    /// could hold, with some slack; otherwise a modest fixed guess. Either
    /// way a huge declared count never turns into a huge reservation.
    std::size_t count_from(std::size_t first, std::size_t limit) {
        const std::optional<std::string_view> line = at(first);
        if (!line) {
            return 0;
        }
        const std::optional<std::uint64_t> remaining = file_.remaining_from_last_line();
        if (!remaining) {
            return std::min(limit, kReserveGuess);
        }
        const std::uint64_t lines = *remaining / (line->size() + 1);
        return static_cast<std::size_t>(
            std::min<std::uint64_t>(limit, lines + lines / 8 + kReserveGuess));
    }

private:
    static constexpr std::size_t kReserveGuess = 4096;

    core::FileLines& file_;
    std::optional<std::string_view> line_;
    std::size_t next_ = 0;  // index of the next line the file gives
};

/// One frame read from a text. `atom_count` is the number of atom lines
/// read, also when the frame's atoms were not kept.
struct FrameRead {
    std::optional<XyzFrame> frame;
    std::size_t atom_count = 0;
    std::string error;
};

FrameRead frame_error(std::string message) {
    return {std::nullopt, 0, std::move(message)};
}

std::string in_quotes(std::string_view text) {
    return "'" + std::string(text) + "'";
}

/// Fills the comment-derived fields of `frame`; returns an error message when
/// the cell or the properties declaration is malformed.
/// Charge and multiplicity of a comment whose tokens are `tokens`: the
/// first two words when both are integers, then any charge/q and
/// spin/mult/multiplicity keys.
ChargeMultiplicity charge_multiplicity_of(std::string_view comment,
                                          const std::vector<CommentToken>& tokens) {
    ChargeMultiplicity result;
    const std::vector<std::string> words = detail::split_blank_tokens(comment, 2);
    int first = 0;
    int second = 0;
    if (words.size() >= 2 && text::try_parse_int(words[0], first) &&
        text::try_parse_int(words[1], second)) {
        result.charge = first;
        result.multiplicity = std::max(second, 1);
        result.has_charge = true;
        result.has_multiplicity = true;
    }
    for (const CommentToken& token : tokens) {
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

/// The key=value tokens other than the charge, multiplicity and
/// extended-XYZ layout/cell keys.
std::map<std::string, std::string> metadata_of(const std::vector<CommentToken>& tokens) {
    std::map<std::string, std::string> metadata;
    for (const CommentToken& token : tokens) {
        if (!token.has_key || is_any_key(token.key, {"charge", "q", "spin", "mult", "multiplicity",
                                                     "properties", "lattice", "pbc", "origin"})) {
            continue;
        }
        metadata[token.key] = token.value;
    }
    return metadata;
}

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
    // One tokenization serves the metadata, the charge and the layout.
    const std::vector<CommentToken> tokens = tokenize_comment(comment);
    frame.metadata = metadata_of(tokens);
    const ChargeMultiplicity cm = charge_multiplicity_of(comment, tokens);
    frame.charge = cm.charge;
    frame.multiplicity = cm.multiplicity;
    frame.has_charge = cm.has_charge;
    frame.has_multiplicity = cm.has_multiplicity;
    frame.has_charge_and_multiplicity = cm.has_charge_and_multiplicity();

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

/// Reads and checks the frame whose count line is `start`. Without
/// `content` every line is checked just the same, but the atoms, the atom
/// lines and the property values are not stored; with it the atoms are, and
/// the atom lines and property values that `content` asks for.
template <typename Lines>
FrameRead read_frame_unguarded(Lines& lines, std::size_t start, const ParserConfig& config,
                               const XyzFrameContent* content) {
    const bool keep_atoms = content != nullptr;
    const bool keep_lines = keep_atoms && content->atom_lines;
    const std::optional<std::string_view> count_raw = lines.at(start);
    if (!count_raw) {
        return frame_error("XYZ frame start is beyond the end of the input");
    }
    const std::size_t count_line = start + 1;
    const std::string_view count_text = text::trim_view(*count_raw);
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
    const std::optional<std::string_view> comment_raw = lines.at(start + 1);
    const std::string_view comment = comment_raw ? text::trim_view(*comment_raw) : std::string_view{};
    std::string error = read_comment(comment, count_line + 1, frame);
    if (!error.empty()) {
        return frame_error(std::move(error));
    }

    const std::size_t first_atom = start + 2;
    const std::size_t expected = static_cast<std::size_t>(count);
    const std::vector<PropertyRole> roles = property_roles(frame.properties, content);
    if (keep_atoms) {
        // Never reserve more than the remaining lines can hold: the declared
        // count may be far larger than the text.
        const std::size_t available = lines.count_from(first_atom, expected);
        frame.geometry.reserve(available);
        if (keep_lines) {
            frame.atom_lines.reserve(available);
        }
        reserve_values(frame.properties, roles, available);
    }

    const Columns columns = columns_of(config);
    const bool extended = !frame.properties.empty();
    const std::size_t extended_fields = fields_needed(frame.properties);
    const auto plain_tokens = static_cast<std::size_t>(std::max(columns.largest, 0));
    AtomLineFields fields;
    std::size_t atoms_read = 0;
    for (std::size_t k = 1; k <= expected; ++k) {
        const std::size_t index = first_atom + k - 1;
        const std::size_t line_number = index + 1;
        const std::optional<std::string_view> raw = lines.at(index);
        if (!raw) {
            return frame_error("Unexpected end of XYZ frame: expected atom " + std::to_string(k) +
                               " of " + std::to_string(count) + " at line " +
                               std::to_string(line_number));
        }
        const std::string_view line = text::trim_view(*raw);
        if (text::is_blank_line(line)) {
            return frame_error("Empty XYZ coordinate line at line " + std::to_string(line_number));
        }
        if (keep_lines) {
            frame.atom_lines.emplace_back(line);
        }
        core::Atom atom;
        if (extended) {
            if (!fields.split(line, extended_fields)) {
                return frame_error("Unterminated quoted extxyz value at line " +
                                   std::to_string(line_number) + ": " + in_quotes(line));
            }
            if (!read_extxyz_atom(fields.views(), frame.properties, roles, atom)) {
                return frame_error("Invalid extxyz atom data at line " +
                                   std::to_string(line_number) + ": " + in_quotes(line));
            }
        } else {
            const std::vector<std::string> tokens = detail::split_blank_tokens(line, plain_tokens);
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
        ++atoms_read;
        if (keep_atoms) {
            frame.geometry.push_back(std::move(atom));
        }
    }
    if (atoms_read != expected) {
        return frame_error("XYZ frame atom count mismatch: expected " + std::to_string(count) +
                           ", parsed " + std::to_string(atoms_read));
    }
    return {std::move(frame), atoms_read, {}};
}

template <typename Lines>
FrameRead read_frame(Lines& lines, std::size_t start, const ParserConfig& config,
                     const XyzFrameContent* content) {
    const std::string where = "Failed to parse XYZ frame starting at line " +
                              std::to_string(start + 1);
    try {
        return read_frame_unguarded(lines, start, config, content);
    } catch (const std::exception& e) {
        return frame_error(where + ": " + e.what());
    } catch (...) {
        return frame_error(where);
    }
}

// ---------------------------------------------------------------------------
// Whole texts

/// Which frames keep their atoms (every frame, or only the one at `only`)
/// and what else a kept frame stores.
struct FrameChoice {
    std::optional<std::size_t> only;
    XyzFrameContent content;

    bool keeps(std::size_t index) const { return !only || *only == index; }
    /// What frame `index` stores; null when it stores nothing.
    const XyzFrameContent* content_of(std::size_t index) const {
        return keeps(index) ? &content : nullptr;
    }
};

/// The frames of a whole text: the kept ones, how many there are in all and
/// how many atoms the first one has. On failure `error` is set and nothing
/// is kept.
struct FrameScan {
    std::vector<XyzFrame> kept;
    std::size_t frame_count = 0;
    std::size_t first_frame_atoms = 0;
    std::string error;

    void add(XyzFrame frame, std::size_t atoms, const FrameChoice& choice) {
        if (frame_count == 0) {
            first_frame_atoms = atoms;
        }
        if (choice.keeps(frame_count)) {
            kept.push_back(std::move(frame));
        }
        ++frame_count;
    }

    bool success() const { return frame_count > 0 && first_frame_atoms > 0; }
};

bool is_blank_line(const std::optional<std::string_view>& line) {
    return line && text::is_blank_line(*line);
}

template <typename Lines>
std::optional<std::size_t> first_non_blank(Lines& lines) {
    std::size_t i = 0;
    while (is_blank_line(lines.at(i))) {
        ++i;
    }
    return lines.at(i) ? std::optional<std::size_t>(i) : std::nullopt;
}

bool is_count_line(std::string_view line) {
    int ignored = 0;
    return text::try_parse_int(line, ignored);
}

template <typename Lines>
void read_standard_frames(Lines& lines, std::size_t first, const ParserConfig& config,
                          const FrameChoice& choice, FrameScan& scan) {
    std::size_t pos = first;
    while (true) {
        while (is_blank_line(lines.at(pos))) {
            ++pos;
        }
        if (!lines.at(pos)) {
            return;
        }
        FrameRead read = read_frame(lines, pos, config, choice.content_of(scan.frame_count));
        if (!read.frame) {
            scan = {};
            scan.error = read.error.empty() ? "Invalid standard XYZ frame at line " +
                                                  std::to_string(pos + 1)
                                            : std::move(read.error);
            return;
        }
        pos += read.atom_count + 2;
        scan.add(std::move(*read.frame), read.atom_count, choice);
    }
}

/// Lines that hold an element and three coordinates; everything else is
/// skipped. At most one frame results.
void read_simplified_frame(TextLines& lines, const ParserConfig& config,
                           const FrameChoice& choice, FrameScan& scan) {
    const Columns columns = columns_of(config);
    const auto plain_tokens = static_cast<std::size_t>(std::max(columns.largest, 0));
    XyzFrame frame;
    frame.comment = "Simplified XYZ format";
    std::size_t atoms = 0;
    const bool keep = choice.keeps(0);
    for (std::size_t i = 0;; ++i) {
        const std::optional<std::string_view> line = lines.at(i);
        if (!line) {
            break;
        }
        const std::vector<std::string> tokens = detail::split_blank_tokens(*line, plain_tokens);
        if (!has_enough_columns(tokens, columns)) {
            continue;
        }
        core::Atom atom;
        if (read_plain_atom(tokens, columns, i + 1, atom).empty()) {
            ++atoms;
            if (keep) {
                frame.geometry.push_back(std::move(atom));
            }
        }
    }
    if (atoms > 0) {
        scan.add(std::move(frame), atoms, choice);
    }
}

/// A failed or empty scan keeps nothing and always has a message.
FrameScan settled(FrameScan scan) {
    if (!scan.success()) {
        std::string error = std::move(scan.error);
        scan = {};
        scan.error = error.empty() ? "Failed to parse any valid frames" : std::move(error);
    }
    return scan;
}

/// Standard frames when the first non-blank line is an integer, otherwise
/// one simplified frame. The text has no byte order mark.
FrameScan scan_xyz_text(std::string_view content, const ParserConfig& config,
                        const FrameChoice& choice) {
    TextLines lines(content);
    FrameScan scan;
    const std::optional<std::size_t> first = first_non_blank(lines);
    if (!first) {
        scan.error = "Empty content";
        return scan;
    }
    if (is_count_line(*lines.at(*first))) {
        read_standard_frames(lines, *first, config, choice, scan);
    } else {
        read_simplified_frame(lines, config, choice, scan);
    }
    return settled(std::move(scan));
}

XyzParseResult failure(const ParserConfig& config, std::string message) {
    XyzParseResult result;
    result.config = config;
    result.error_message = std::move(message);
    return result;
}

XyzParseResult to_parse_result(FrameScan scan, const ParserConfig& config) {
    XyzParseResult result;
    result.config = config;
    result.success = scan.success();
    result.error_message = std::move(scan.error);
    result.frames = std::move(scan.kept);
    return result;
}

XyzFrameSelection selection_of(FrameScan scan, const ParserConfig& config) {
    XyzFrameSelection selection;
    selection.config = config;
    selection.success = scan.success();
    selection.error_message = std::move(scan.error);
    selection.frame_count = scan.frame_count;
    if (!scan.kept.empty()) {
        selection.frame = std::move(scan.kept.front());
    }
    return selection;
}

/// Empties the per-atom values that `content` does not ask for.
void drop_unwanted_values(XyzFrame& frame, const XyzFrameContent& content) {
    for (ExtxyzProperty& property : frame.properties) {
        if (!keeps_values(content, property)) {
            property.values = {};
        }
    }
    if (!content.atom_lines) {
        frame.atom_lines = {};
    }
}

/// Whether the whole text is CHG rather than XYZ; the text has no byte order
/// mark.
bool reads_as_chg(std::string_view content) {
    TextLines lines(content);
    const std::optional<std::size_t> first = first_non_blank(lines);
    return first && !is_count_line(*lines.at(*first)) && is_chg_format(content);
}

bool read_whole_file(const std::string& path, std::string& content) {
    return core::read_file(path, content) == core::FileReadStatus::Ok;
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
    if (reads_as_chg(content)) {
        return parse_chg(content);
    }
    return to_parse_result(scan_xyz_text(content, config, FrameChoice{}), config);
}

XyzParseResult parse_multi_xyz(std::string_view content, const ParserConfig& config) {
    return to_parse_result(
        scan_xyz_text(detail::without_byte_order_mark(content), config, FrameChoice{}), config);
}

std::optional<XyzFrame> parse_xyz_frame(const std::vector<std::string>& lines, std::size_t start,
                                        const ParserConfig& config) {
    StoredLines stored(lines);
    const XyzFrameContent everything;
    return read_frame(stored, start, config, &everything).frame;
}

XyzFrameSelection parse_file_frame(const std::string& path, std::size_t index,
                                   const ParserConfig& config, const XyzFrameContent& content) {
    XyzFrameSelection selection;
    selection.config = config;
    selection.error_message = "Failed to open file: " + path;
    switch (core::file_kind(path)) {
        case core::FileKind::Missing:
        case core::FileKind::Directory:
            return selection;
        case core::FileKind::Device: {
            // A character device may never end: the shared whole-file reader
            // takes it as empty, as it does for every other reader.
            std::string text;
            if (!read_whole_file(path, text)) {
                return selection;
            }
            return parse_string_frame(text, index, config, content);
        }
        case core::FileKind::Sized:
        case core::FileKind::Stream:
            break;
    }
    core::FileLines file(path);
    if (!file.is_open()) {
        return selection;
    }
    // Standard XYZ, the one multi-frame form, is read line by line; CHG and
    // simplified XYZ are single frames and read whole.
    FileLineCursor lines(file);
    const std::optional<std::size_t> first = first_non_blank(lines);
    if (file.failed()) {
        return selection;
    }
    if (!first || !is_count_line(*lines.at(*first))) {
        std::string text;
        if (!read_whole_file(path, text)) {
            return selection;
        }
        return parse_string_frame(text, index, config, content);
    }
    FrameScan scan;
    read_standard_frames(lines, *first, config, FrameChoice{index, content}, scan);
    if (file.failed()) {
        return selection;
    }
    return selection_of(settled(std::move(scan)), config);
}

XyzFrameSelection parse_string_frame(std::string_view content, std::size_t index,
                                     const ParserConfig& config,
                                     const XyzFrameContent& frame_content) {
    content = detail::without_byte_order_mark(content);
    if (reads_as_chg(content)) {
        XyzParseResult chg = parse_chg(content);
        XyzFrameSelection selection;
        selection.config = config;
        selection.success = chg.success;
        selection.error_message = std::move(chg.error_message);
        selection.frame_count = chg.frames.size();
        if (index < chg.frames.size()) {
            selection.frame = std::move(chg.frames[index]);
            drop_unwanted_values(*selection.frame, frame_content);
        }
        return selection;
    }
    return selection_of(scan_xyz_text(content, config, FrameChoice{index, frame_content}), config);
}

std::optional<double> parse_scientific_number(std::string_view number) {
    // The shared parser trims both ends; XYZ numbers have always allowed
    // leading blanks only, so a trailing blank is refused here.
    const char last = number.empty() ? ' ' : number.back();
    if (last == ' ' || last == '\t' || last == '\n' || last == '\r') {
        return std::nullopt;
    }
    return text::parse_double_opt(number);
}

ChargeMultiplicity parse_charge_multiplicity(std::string_view comment) {
    return charge_multiplicity_of(comment, tokenize_comment(comment));
}

std::map<std::string, std::string> parse_comment_metadata(std::string_view comment) {
    return metadata_of(tokenize_comment(comment));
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

std::vector<std::string> split_blank_tokens(std::string_view text, std::size_t limit) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (tokens.size() < limit) {
        while (i < text.size() && is_split_blank(text[i])) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        const std::size_t start = i;
        while (i < text.size() && !is_split_blank(text[i])) {
            ++i;
        }
        tokens.emplace_back(text.substr(start, i - start));
    }
    return tokens;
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

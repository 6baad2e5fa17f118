// Route keyword parser. A route line is split into tokens at top-level
// blanks and commas; each token (a segment) is tried against the segment
// forms in a fixed order: ONIOM, method/basis and keyword/option with
// slashes, basis assignment, standalone basis, standalone method, and the
// keyword forms head(list), key=value and the bare word.
//
// Cost: every form scans its segment a fixed number of times with the
// shared quote and bracket tracker, and a segment with slashes is split once
// and its parts are parsed one level deep (a part has no top-level slash),
// so a line costs time linear in its length and no stack proportional to
// its nesting. Schema queries are bounded by `kMaxSchemaWordLength`.

#include "input/gaussian/keyword_parser.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/text.hpp"
#include "input/gaussian/route_schema_paths.hpp"
#include "input/gaussian/tokenizer.hpp"

namespace tarn::input::gaussian {

namespace {

using core::text::to_lower_copy;
using core::text::trim_view;

constexpr std::size_t npos = std::string_view::npos;

/// Longest word sent to the schema. Route words are short (the longest
/// composite basis names are a few dozen characters); the basis completion
/// search explores the state graph for every word it is given, so an
/// arbitrarily long word (a pasted iop list, a run of brackets) is treated
/// as unknown in every category instead of being searched for.
constexpr std::size_t kMaxSchemaWordLength = 256;

/// Most candidates listed in one warning.
constexpr std::size_t kMaxListedCandidates = 6;

// ---------------------------------------------------------------------------
// Top-level scanning: positions outside quotes and brackets, with the same
// tracker the tokenizer uses.

/// First position of `c` at top level, or npos.
std::size_t find_top_level(std::string_view text, char c) {
    // The check runs before `feed`, so an opening `(` or quote is still seen at the depth it opens
    // from; searching for `(` therefore finds the bracket that starts a group, not the first
    // character inside it.
    NestingTracker nesting;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == c && nesting.top_level()) {
            return i;
        }
        nesting.feed(text[i]);
    }
    return npos;
}

/// First position of either character at top level, or npos.
std::size_t find_top_level_either(std::string_view text, char a, char b) {
    NestingTracker nesting;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((text[i] == a || text[i] == b) && nesting.top_level()) {
            return i;
        }
        nesting.feed(text[i]);
    }
    return npos;
}

/// Pieces between top-level occurrences of `c`, untrimmed; empty pieces kept.
std::vector<std::string_view> split_top_level(std::string_view text, char c) {
    // Splitting "a//b" on '/' gives "a", "" and "b", and "x/" gives "x" and ""; a caller that
    // wants no empty pieces must drop them itself, as parse_method_basis does.
    std::vector<std::string_view> parts;
    NestingTracker nesting;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == c && nesting.top_level()) {
            parts.push_back(text.substr(begin, i - begin));
            begin = i + 1;
            continue;
        }
        nesting.feed(text[i]);
    }
    parts.push_back(text.substr(begin));
    return parts;
}

/// Position of the `)` closing the top-level `(` at `open`: the first point
/// after it where the scan is back at top level. npos when it never closes.
std::size_t find_matching_paren(std::string_view text, std::size_t open) {
    // The scan feeds the character at `open` first, so it starts inside the group. It stops at the
    // first point where the tracker is back at top level, and only a `)` there counts as the
    // match.
    NestingTracker nesting;
    for (std::size_t i = open; i < text.size(); ++i) {
        nesting.feed(text[i]);
        if (nesting.top_level()) {
            return text[i] == ')' ? i : npos;
        }
    }
    return npos;
}

/// Position of the top-level `(` whose matching `)` is the last character
/// of `text`, or npos.
std::size_t find_trailing_group(std::string_view text) {
    // Example: "opt(tight)" ends in `)`, its last top-level `(` is at 3 and that group closes at
    // 9, the last index, so 3 is returned. "a(b)x" fails this test at once, and "a(b)c" fails the
    // final check because the group closes at 3.
    if (text.empty() || text.back() != ')') {
        return npos;
    }
    NestingTracker nesting;
    std::size_t open = npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(' && nesting.top_level()) {
            open = i;
        }
        nesting.feed(text[i]);
    }
    // A scan that ends inside quotes or brackets means the text is unbalanced, so no trailing
    // group is reported even when some `(` was recorded.
    if (open == npos || !nesting.top_level()) {
        return npos;
    }
    return find_matching_paren(text, open) == text.size() - 1 ? open : npos;
}

/// Last top-level `-` that is neither the first nor the last character.
std::size_t find_inner_top_level_dash(std::string_view text) {
    NestingTracker nesting;
    std::size_t found = npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The later dash wins, so for "a-b-c" the split is at 4. A leading or trailing dash never
        // splits, which keeps "-x" and "x-" whole.
        if (text[i] == '-' && nesting.top_level() && i > 0 && i + 1 < text.size()) {
            found = i;
        }
        nesting.feed(text[i]);
    }
    return found;
}

/// The text before the first top-level `(` or `=`, trimmed.
std::string_view head_word(std::string_view text) {
    // Example: "opt=(tight)" cuts at 3 and gives "opt"; a word with neither character comes back
    // whole, trimmed.
    const std::size_t cut = find_top_level_either(text, '(', '=');
    return trim_view(cut == npos ? text : text.substr(0, cut));
}

std::string lower_trimmed(std::string_view text) { return to_lower_copy(trim_view(text)); }


bool is_method_option_keyword(std::string_view lowered) {
    // These are compared against an already lowercased option. They are accepted after a method
    // dash even when the schema does not list them as options of that method.
    static constexpr std::string_view kWords[] = {
        "full",   "fc",       "frozencore", "frozen",   "nofrozencore",
        "nofrozen", "incore", "direct",     "fulltran", "fulldirect"};
    for (std::string_view word : kWords) {
        if (lowered == word) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Schema queries with the word-length bound applied.

class BoundedSchema {
public:
    explicit BoundedSchema(const SimpleYAMLParser& schema) : schema_(schema) {}

    static bool fits(std::string_view word) {
        // The length is measured after trimming, so padding blanks never push a word over the
        // bound.
        return trim_view(word).size() <= kMaxSchemaWordLength;
    }

    bool keyword_exact(std::string_view w) const { return fits(w) && schema_.knows_keyword_exact(w); }
    bool method_exact(std::string_view w) const { return fits(w) && schema_.knows_method_exact(w); }
    bool basis_exact(std::string_view w) const { return fits(w) && schema_.knows_basis_exact(w); }
    bool keyword(std::string_view w) const { return fits(w) && schema_.knows_keyword(w); }
    bool method(std::string_view w) const { return fits(w) && schema_.knows_method(w); }
    bool basis(std::string_view w) const { return fits(w) && schema_.knows_basis(w); }

    bool option(std::string_view k, std::string_view o) const {
        return fits(k) && fits(o) && schema_.knows_option(k, o);
    }
    bool option_exact(std::string_view k, std::string_view o) const {
        return fits(k) && fits(o) && schema_.knows_option_exact(k, o);
    }

    std::vector<std::string> keyword_completions(std::string_view w) const {
        return fits(w) ? schema_.keyword_completions(w) : std::vector<std::string>{};
    }
    std::vector<std::string> method_completions(std::string_view w) const {
        return fits(w) ? schema_.method_completions(w) : std::vector<std::string>{};
    }
    std::vector<std::string> basis_completions(std::string_view w) const {
        return fits(w) ? schema_.basis_completions(w) : std::vector<std::string>{};
    }
    std::vector<std::string> option_completions(std::string_view k, std::string_view o) const {
        return fits(k) && fits(o) ? schema_.option_completions(k, o) : std::vector<std::string>{};
    }

    std::string normalize_keyword(std::string_view w) const {
        // An overlong word skips keyword lookup and only gets the schema's plain token
        // normalization.
        return fits(w) ? schema_.normalize_keyword(w) : schema_.normalize_token(w);
    }
    std::string normalize_option(std::string_view k, std::string_view o) const {
        return fits(k) && fits(o) ? schema_.normalize_option(k, o) : schema_.normalize_token(o);
    }
    std::string classify(std::string_view w) const {
        // "other" is the category every overlong word gets, with no schema lookup.
        return fits(w) ? schema_.classify(w) : std::string("other");
    }

private:
    const SimpleYAMLParser& schema_;
};

std::string warning_key(const ParseWarning& warning) {
    // NUL separators keep the fields apart, so code "a" with message "bc" never collides with code
    // "ab" with message "c". A warning without a span ends after the second NUL, which keeps it
    // distinct from any spanned one.
    std::string key = warning.code;
    key.push_back('\0');
    key += warning.message;
    key.push_back('\0');
    if (warning.span) {
        key += std::to_string(warning.span->line) + ':' + std::to_string(warning.span->column) +
               ':' + std::to_string(warning.span->length);
    }
    return key;
}

}  // namespace

std::string format_candidate_list(const std::vector<std::string>& candidates) {
    std::string out;
    // Example: eight candidates print the first six joined by ", " and then ", ..."; an empty list
    // gives an empty string.
    const std::size_t shown = std::min(candidates.size(), kMaxListedCandidates);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += candidates[i];
    }
    if (candidates.size() > kMaxListedCandidates) {
        out += ", ...";
    }
    return out;
}

// ---------------------------------------------------------------------------
// ParsedKeywords queries (answered by the default schema)

std::vector<KeywordInfo> ParsedKeywords::get_keywords_by_name(std::string_view name) const {
    // These queries always use the default schema, not one loaded into a parser, so equivalence
    // can differ from what that parser used while parsing.
    const SimpleYAMLParser& schema = default_keyword_schema();
    std::vector<KeywordInfo> out;
    for (const KeywordInfo& keyword : keywords) {
        if (schema.keywords_equivalent(keyword.name, name)) {
            out.push_back(keyword);
        }
    }
    return out;
}

bool ParsedKeywords::has_keyword(std::string_view name) const {
    const SimpleYAMLParser& schema = default_keyword_schema();
    for (const KeywordInfo& keyword : keywords) {
        if (schema.keywords_equivalent(keyword.name, name)) {
            return true;
        }
    }
    return false;
}

bool ParsedKeywords::has_method(std::string_view name) const {
    const SimpleYAMLParser& schema = default_keyword_schema();
    if (!method.empty() && schema.keywords_equivalent(method, name)) {
        return true;
    }
    // An empty method slot is skipped rather than compared, so an empty `name` cannot match an
    // unset method.
    return !method2.empty() && schema.keywords_equivalent(method2, name);
}

std::optional<std::string> ParsedKeywords::get_keyword_variable(std::string_view keyword,
                                                                std::string_view option) const {
    const SimpleYAMLParser& schema = default_keyword_schema();
    for (const KeywordInfo& info : keywords) {
        if (!schema.keywords_equivalent(info.name, keyword)) {
            continue;
        }
        // The first keyword with an equivalent name and an equivalent option decides, in
        // `keywords` order and then in the options map's iteration order.
        for (const auto& [key, value] : info.options) {
            if (schema.options_equivalent(info.name, key, option)) {
                return value;
            }
        }
    }
    return std::nullopt;
}

std::vector<KeywordInfo> ParsedKeywords::get_keywords_by_category(
    std::string_view category) const {
    std::vector<KeywordInfo> out;
    for (const KeywordInfo& keyword : keywords) {
        // Categories are compared as exact strings with no schema equivalence; they hold only what
        // classify_keywords stored.
        if (keyword.category == category) {
            out.push_back(keyword);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Configuration

bool G16KeywordParser::load_config(const std::string& path) {
    // An empty path always succeeds and selects the default schema.
    if (path.empty()) {
        schema_ = default_keyword_schema();
        schema_loaded_ = true;
        // Cached word facts come from the previous schema and would give stale answers, so every
        // schema change clears them.
        word_facts_.clear();
        return true;
    }
    CachedSchemaLoad load = cached_schema_load(path);
    // On a failed load the parser holds an empty schema and reports false; the previous schema is
    // not kept.
    schema_ = load.ok ? load.parser : SimpleYAMLParser();
    schema_loaded_ = load.ok;
    word_facts_.clear();
    return schema_loaded_;
}

bool G16KeywordParser::keywords_equivalent(std::string_view a, std::string_view b) const {
    return schema_.keywords_equivalent(a, b);
}

void G16KeywordParser::reset() {
    // Clearing the warning keys lets a warning that was dropped as a duplicate before be reported
    // again. The word facts survive because they depend only on the schema.
    result_ = ParsedKeywords{};
    warning_keys_.clear();
}

// ---------------------------------------------------------------------------
// Line and segments

void G16KeywordParser::parse(std::string_view line) {
    std::string_view route = trim_view(line);
    // "#n#p" must be tested before the single-letter forms, or "#N#P" would stop at print level
    // "n" and leave "#P" in the route. Example: "#P B3LYP/6-31G*" gives print level "p" and parses
    // " B3LYP/6-31G*"; a bare "#" clears the level and strips only itself.
    if (!route.empty() && route.front() == '#') {
        if (route.size() >= 4 && to_lower_copy(route.substr(0, 4)) == "#n#p") {
            result_.print_level = "n#p";
            route.remove_prefix(4);
        } else if (route.size() >= 2 && (route[1] == 'n' || route[1] == 'N' || route[1] == 'p' ||
                                         route[1] == 'P' || route[1] == 't' || route[1] == 'T')) {
            result_.print_level = to_lower_copy(route.substr(1, 1));
            route.remove_prefix(2);
        } else {
            result_.print_level.clear();
            route.remove_prefix(1);
        }
    }

    // `result_` is not reset here, so keywords from earlier calls stay. Their count marks where
    // this line's keywords start, and only those are classified at the end.
    word_facts_.clear();
    const std::size_t first_new_keyword = result_.keywords.size();
    for (const ContextToken& token : tokenize_with_context(route, TokenizationContext::Route, 0)) {
        // Each segment's span is attached to every warning raised while it is parsed. The span is
        // cleared afterwards, so warnings raised outside this loop have none.
        current_span_ = SourceSpan{token.line, token.column, token.length};
        parse_segment(token.text);
    }
    current_span_.reset();
    classify_keywords(first_new_keyword);
}

void G16KeywordParser::parse_segment(std::string_view segment) {
    const std::string_view text = trim_view(segment);
    // ONIOM is tried before any slash split because its layer list holds slashes and colons that
    // would otherwise be cut apart.
    if (text.empty() || parse_oniom(text)) {
        return;
    }

    const std::vector<std::string_view> parts = split_top_level(text, '/');
    if (parts.size() == 1) {
        parse_slash_free_segment(text);
        return;
    }
    // Example: "B3LYP/6-31G(d)" splits into two parts and is taken as method and basis. When
    // neither slash form accepts the parts, each part is read on its own as a slash-free segment.
    if (parse_method_basis(parts) || parse_keyword_option_slash(parts)) {
        return;
    }
    // Each part is free of top-level slashes, so this goes one level deep.
    for (std::string_view part : parts) {
        const std::string_view piece = trim_view(part);
        if (piece.empty() || parse_oniom(piece)) {
            continue;
        }
        parse_slash_free_segment(piece);
    }
}

void G16KeywordParser::parse_slash_free_segment(std::string_view text) {
    // The order matters. A word accepted as a basis or a method never reaches the keyword forms,
    // and parse_standalone_method declines words that are also keywords so they fall through.
    if (parse_basis_assignment(text)) {
        return;
    }
    if (parse_standalone_basis(text)) {
        return;
    }
    if (parse_standalone_method(text)) {
        return;
    }

    // The trailing group is checked before '=' so that "opt=(tight,maxcyc=50)" is read as a head
    // with a list, not split at its first '='. When a pattern declines (empty head), the text is
    // kept as a simple keyword.
    const std::size_t group = find_trailing_group(text);
    if (group != npos) {
        if (parse_parentheses_pattern(text, group)) {
            return;
        }
    } else if (find_top_level(text, '=') != npos) {
        if (parse_equal_pattern(text)) {
            return;
        }
    }
    parse_simple_keyword(text);
}

// ---------------------------------------------------------------------------
// Segment forms

bool G16KeywordParser::parse_oniom(std::string_view text) {
    // A segment without a top-level group, such as a bare "oniom", is not taken here and is parsed
    // as an ordinary word.
    const std::size_t open = find_top_level(text, '(');
    if (open == npos) {
        return false;
    }
    const std::size_t close = find_matching_paren(text, open);
    if (close == npos) {
        return false;
    }
    const std::string_view head = trim_view(text.substr(0, open));
    const std::string name =
        has_schema() ? normalized_word(head) : to_lower_copy(head);
    if (name != "oniom") {
        return false;
    }

    result_.oniom_spec = std::string(text);
    const std::string_view inside = text.substr(open + 1, close - open - 1);
    // Example: "ONIOM(B3LYP/6-31G(d):UFF)=EmbedCharge" sets method and basis from the first layer.
    // The second layer has no slash and is skipped, layers beyond the second are ignored, and the
    // text after "=" becomes option "embedcharge" = "TRUE".
    const std::vector<std::string_view> layers = split_top_level(inside, ':');
    const Level levels[2] = {{&result_.method, &result_.method_spec, &result_.basis},
                             {&result_.method2, &result_.method2_spec, &result_.basis2}};
    for (std::size_t i = 0; i < layers.size() && i < 2; ++i) {
        const std::vector<std::string_view> parts = split_top_level(layers[i], '/');
        if (parts.size() != 2) {
            continue;
        }
        // Method expressions inside ONIOM never warn on their own. A failed layer instead raises a
        // warning for its basis word, even when the method was the part that failed.
        const std::optional<MethodExpression> method = parse_method_expression(parts[0], false);
        if (method && knows_word_as(parts[1], WordKind::Basis)) {
            set_level(levels[i], *method, parts[1]);
        } else {
            warn_ambiguous_simple_segment(trim_view(parts[1]));
        }
    }

    KeywordInfo keyword;
    keyword.name = "oniom";
    keyword.raw = result_.oniom_spec;
    keyword.options["layers"] = std::string(inside);
    const std::string_view rest = text.substr(close + 1);
    // Text after the closing `)` that does not start with '=' is dropped without a warning.
    if (!rest.empty() && rest.front() == '=') {
        const std::string_view option = trim_view(rest.substr(1));
        if (!option.empty()) {
            keyword.options[to_lower_copy(option)] = "TRUE";
        }
    }
    result_.keywords.push_back(std::move(keyword));
    return true;
}

bool G16KeywordParser::parse_method_basis(const std::vector<std::string_view>& slash_parts) {
    std::vector<std::string_view> parts;
    for (std::string_view part : slash_parts) {
        const std::string_view piece = trim_view(part);
        if (!piece.empty()) {
            parts.push_back(piece);
        }
    }
    // Empty pieces are dropped first, so "B3LYP//6-31G" counts as two parts. Two parts are
    // method/basis, three add an auxiliary basis, and four give a second method/basis pair.
    if (parts.size() < 2 || parts.size() > 4) {
        return false;
    }

    const std::optional<MethodExpression> first = parse_method_expression(parts[0], true);
    if (!first) {
        return false;
    }
    if (!knows_word_as(parts[1], WordKind::Basis)) {
        warn_ambiguous_simple_segment(parts[1]);
        return false;
    }
    set_level({&result_.method, &result_.method_spec, &result_.basis}, *first, parts[1]);

    if (parts.size() == 3) {
        if (!knows_word_as(parts[2], WordKind::Basis)) {
            warn_ambiguous_simple_segment(parts[2]);
            return false;
        }
        result_.auxiliary_basis = basis_output(parts[2]);
    } else if (parts.size() == 4) {
        // Both halves of the second pair are checked before the result is decided, so a bad method
        // and an unknown basis each get their own warning.
        const std::optional<MethodExpression> second = parse_method_expression(parts[2], true);
        const bool basis_known = knows_word_as(parts[3], WordKind::Basis);
        if (!basis_known) {
            warn_ambiguous_simple_segment(parts[3]);
        }
        if (!second || !basis_known) {
            return false;
        }
        set_level({&result_.method2, &result_.method2_spec, &result_.basis2}, *second, parts[3]);
    }
    return true;
}

bool G16KeywordParser::parse_keyword_option_slash(const std::vector<std::string_view>& parts) {
    // Only "keyword/option" with exactly two slash pieces is tried, and only with a schema. The
    // keyword must resolve as a keyword and the option must be one the schema knows for it.
    if (!has_schema() || parts.size() != 2) {
        return false;
    }
    const BoundedSchema schema(schema_);
    const std::string_view keyword_word = trim_view(parts[0]);
    const std::string_view option = trim_view(parts[1]);
    if (!knows_word_as(keyword_word, WordKind::Keyword)) {
        return false;
    }
    const std::string name = normalized_word(keyword_word);
    if (!schema.option(keyword_word, option)) {
        warn_ambiguous_option(name, option);
        return false;
    }
    KeywordInfo keyword;
    keyword.name = name;
    // The option key is stored in lowercase as written, not in the schema's normalized form.
    keyword.options[to_lower_copy(option)] = "TRUE";
    result_.keywords.push_back(std::move(keyword));
    return true;
}

bool G16KeywordParser::parse_basis_assignment(std::string_view text) {
    if (!has_schema()) {
        return false;
    }
    const std::size_t eq = find_top_level(text, '=');
    if (eq == npos) {
        return false;
    }
    const std::string_view key = trim_view(text.substr(0, eq));
    const std::string_view value = trim_view(text.substr(eq + 1));
    // A known keyword on the left always wins, so "scf=tight" never lands here. Only a non-keyword
    // key with a basis value sets the basis, and it replaces any basis set earlier.
    if (knows_word_as(key, WordKind::Keyword) || !knows_word_as(value, WordKind::Basis)) {
        return false;
    }
    result_.basis = basis_output(value);
    return true;
}

bool G16KeywordParser::parse_standalone_basis(std::string_view text) {
    // A basis is taken standalone only while none is set; a second basis word falls through to the
    // keyword forms.
    if (!result_.basis.empty() || !can_accept_simple_segment_as(text, WordKind::Basis)) {
        return false;
    }
    result_.basis = basis_output(text);
    return true;
}

bool G16KeywordParser::parse_standalone_method(std::string_view text) {
    if (!result_.method.empty() || !has_schema()) {
        return false;
    }
    const std::string_view head = head_word(text);
    // A word that is both a keyword and a method (a job type that also
    // names a method) is read as the keyword.
    if (can_accept_simple_segment_as(head, WordKind::Keyword) &&
        can_accept_simple_segment_as(head, WordKind::Method)) {
        return false;
    }
    const std::optional<MethodExpression> method = parse_method_expression(text, false);
    if (!method) {
        return false;
    }
    result_.method = method->method;
    result_.method_spec = method->spec;
    return true;
}

bool G16KeywordParser::parse_parentheses_pattern(std::string_view text, std::size_t open) {
    // Example: "opt=(tight,maxcyc=50)" has its group at 4, so the word is "opt=" and the head
    // option is empty. Tight becomes "TRUE" and maxcyc becomes "50". For "a=b(c)" the head "b" is
    // added as option "b" = "TRUE".
    std::string_view word = trim_view(text.substr(0, open));
    std::string_view head_option;
    if (const std::size_t eq = find_top_level(word, '='); eq != npos) {
        head_option = trim_view(word.substr(eq + 1));
        word = trim_view(word.substr(0, eq));
    }
    if (word.empty()) {
        return false;
    }

    KeywordInfo keyword;
    keyword.name = resolve_keyword_name(word, true);
    if (!head_option.empty()) {
        add_option(keyword, head_option, "TRUE");
    }
    // The list runs from after `open` to before the final `)`; find_trailing_group guarantees that
    // `)` is the last character.
    const std::string_view list = text.substr(open + 1, text.size() - open - 2);
    for (std::string_view item : split_top_level(list, ',')) {
        item = trim_view(item);
        if (!item.empty()) {
            add_option_item(keyword, item);
        }
    }
    result_.keywords.push_back(std::move(keyword));
    return true;
}

bool G16KeywordParser::parse_equal_pattern(std::string_view text) {
    // The caller has already found a top-level '=', so `eq` is never npos here. Only the first '='
    // splits: "opt=maxcyc=50" gives key "opt" and item "maxcyc=50", stored as maxcyc = "50".
    const std::size_t eq = find_top_level(text, '=');
    const std::string_view key = trim_view(text.substr(0, eq));
    const std::string_view value = trim_view(text.substr(eq + 1));
    if (key.empty()) {
        return false;
    }

    KeywordInfo keyword;
    // "basis=..." names a basis the schema does not know; it is kept as a
    // keyword without a warning about the word "basis".
    keyword.name = resolve_keyword_name(key, to_lower_copy(key) != "basis");
    if (!value.empty()) {
        add_option_item(keyword, value);
    }
    result_.keywords.push_back(std::move(keyword));
    return true;
}

void G16KeywordParser::parse_simple_keyword(std::string_view text) {
    KeywordInfo keyword;
    if (!has_schema()) {
        // Without a schema the text is kept as written, case included, unlike
        // resolve_keyword_name, which lowercases.
        keyword.name = std::string(text);
        result_.keywords.push_back(std::move(keyword));
        return;
    }
    if (can_accept_simple_segment_as(text, WordKind::Keyword)) {
        keyword.name = normalized_word(text);
        result_.keywords.push_back(std::move(keyword));
        return;
    }
    // Method and basis are filled only while empty, so a second unknown-category word cannot
    // overwrite them and goes on to the warning.
    if (result_.method.empty() && can_accept_simple_segment_as(text, WordKind::Method)) {
        result_.method = method_output(text);
        return;
    }
    if (result_.basis.empty() && can_accept_simple_segment_as(text, WordKind::Basis)) {
        result_.basis = basis_output(text);
        return;
    }
    // Method and basis are checked for the warning only while their slots are open, since a filled
    // slot could not have taken the word anyway.
    warn_ambiguous_simple_segment(text, true, result_.method.empty(), result_.basis.empty());
    keyword.name = to_lower_copy(text);
    result_.keywords.push_back(std::move(keyword));
}

// ---------------------------------------------------------------------------
// Method expressions and levels of theory

std::optional<MethodExpression> G16KeywordParser::parse_method_expression(std::string_view text,
                                                                          bool warn) {
    const std::string_view t = trim_view(text);
    if (!has_schema() || t.empty()) {
        return std::nullopt;
    }

    // The forms are tried in order: whole method, "name=value", "name-option", then "name(...)".
    // Example: "CCSD(T)" not accepted whole gives method CCSD with the spec holding the normalized
    // name followed by "(T)" as written.
    if (can_accept_simple_segment_as(t, WordKind::Method)) {
        const std::string method = method_output(t);
        return MethodExpression{method, method};
    }
    if (const std::size_t eq = find_top_level(t, '='); eq != npos) {
        const std::string_view name = trim_view(t.substr(0, eq));
        if (can_accept_simple_segment_as(name, WordKind::Method)) {
            const std::string method = method_output(name);
            return MethodExpression{method, method + "=" + std::string(trim_view(t.substr(eq + 1)))};
        }
    }
    bool dash_name_accepted = false;
    if (std::optional<MethodExpression> dashed =
            parse_method_dash_form(t, warn, dash_name_accepted)) {
        return dashed;
    }
    if (const std::size_t open = find_trailing_group(t); open != npos) {
        const std::string_view name = trim_view(t.substr(0, open));
        if (can_accept_simple_segment_as(name, WordKind::Method)) {
            const std::string method = method_output(name);
            return MethodExpression{method, method + std::string(t.substr(open))};
        }
    }
    // The dash form has already warned about its option when it accepted the name, so the generic
    // warning is raised only when no name part was recognized.
    if (warn && !dash_name_accepted) {
        const std::string_view name = head_word(t);
        warn_ambiguous_simple_segment(name.empty() ? t : name);
    }
    return std::nullopt;
}

std::optional<MethodExpression> G16KeywordParser::parse_method_dash_form(std::string_view text,
                                                                         bool warn,
                                                                         bool& name_accepted) {
    const std::size_t dash = find_inner_top_level_dash(text);
    if (dash == npos) {
        return std::nullopt;
    }
    const std::string_view name = trim_view(text.substr(0, dash));
    const std::string_view option = trim_view(text.substr(dash + 1));
    // `name_accepted` is set only once the part before the dash is a method. The caller uses it to
    // avoid a second warning about the same segment.
    if (!can_accept_simple_segment_as(name, WordKind::Method)) {
        return std::nullopt;
    }
    name_accepted = true;

    const BoundedSchema schema(schema_);
    std::string kept;
    // Example: "MP2-Full" splits into MP2 and Full. A schema-known option is stored normalized;
    // otherwise "full" matches the built-in list and the spec is the method followed by "-full".
    // Any other option fails after a warning.
    if (schema.option(name, option)) {
        kept = schema.normalize_option(name, option);
    } else if (const std::string lowered = to_lower_copy(option); is_method_option_keyword(lowered)) {
        kept = lowered;
    } else {
        if (warn) {
            warn_ambiguous_option(name, option);
        }
        return std::nullopt;
    }
    const std::string method = method_output(name);
    return MethodExpression{method, method + "-" + kept};
}

void G16KeywordParser::set_level(Level level, const MethodExpression& method,
                                 std::string_view basis_word) {
    *level.method = method.method;
    *level.spec = method.spec;
    *level.basis = basis_output(basis_word);
}

// ---------------------------------------------------------------------------
// Keywords and options

std::string G16KeywordParser::resolve_keyword_name(std::string_view word, bool warn) {
    // An accepted word gets the schema's normalized name. Anything else, including every word when
    // no schema is loaded, is kept trimmed and lowercased.
    if (has_schema()) {
        if (can_accept_simple_segment_as(word, WordKind::Keyword)) {
            return normalized_word(word);
        }
        if (warn) {
            warn_ambiguous_simple_segment(word);
        }
    }
    return lower_trimmed(word);
}

void G16KeywordParser::add_option(KeywordInfo& keyword, std::string_view key, std::string value) {
    const std::string_view k = trim_view(key);
    // Warning comes before storing, and an empty key is dropped. A repeated key overwrites its
    // earlier value; the value keeps its case.
    warn_ambiguous_option(keyword.name, k);
    if (!k.empty()) {
        keyword.options[to_lower_copy(k)] = std::move(value);
    }
}

void G16KeywordParser::add_option_item(KeywordInfo& keyword, std::string_view item) {
    // Example: item "tight" stores tight = "TRUE", and "maxcyc=50" stores maxcyc = "50", splitting
    // at the first top-level '='.
    const std::size_t eq = find_top_level(item, '=');
    if (eq == npos) {
        add_option(keyword, item, "TRUE");
    } else {
        add_option(keyword, item.substr(0, eq), std::string(trim_view(item.substr(eq + 1))));
    }
}

// ---------------------------------------------------------------------------
// Acceptability and output forms

G16KeywordParser::WordFacts& G16KeywordParser::word_facts(std::string_view word) const {
    // Facts are cached per trimmed word, case-sensitively, so "B3LYP" and "b3lyp" get separate
    // entries. The three exact flags are computed at once; completions, resolution, normalization
    // and category fill in lazily.
    const std::string_view w = trim_view(word);
    const auto found = word_facts_.find(std::string(w));
    if (found != word_facts_.end()) {
        return found->second;
    }
    const BoundedSchema schema(schema_);
    WordFacts facts;
    // Every per-kind array is built in keyword, method, basis order and indexed by the WordKind
    // value, so these positions must match the enum.
    facts.exact = {schema.keyword_exact(w), schema.method_exact(w), schema.basis_exact(w)};
    return word_facts_.emplace(std::string(w), std::move(facts)).first->second;
}

const std::array<std::vector<std::string>, 3>& G16KeywordParser::word_completions(
    std::string_view word) const {
    WordFacts& facts = word_facts(word);
    if (!facts.completions) {
        const std::string_view w = trim_view(word);
        const BoundedSchema schema(schema_);
        facts.completions = std::array<std::vector<std::string>, 3>{
            schema.keyword_completions(w), schema.method_completions(w),
            schema.basis_completions(w)};
    }
    return *facts.completions;
}

bool G16KeywordParser::knows_word_as(std::string_view word, WordKind kind) const {
    WordFacts& facts = word_facts(word);
    std::optional<bool>& known = facts.resolves[static_cast<std::size_t>(kind)];
    if (!known) {
        const std::string_view w = trim_view(word);
        const BoundedSchema schema(schema_);
        switch (kind) {
            case WordKind::Keyword: known = schema.keyword(w); break;
            case WordKind::Method: known = schema.method(w); break;
            case WordKind::Basis: known = schema.basis(w); break;
        }
    }
    // Each kind is looked up at most once per word until the cache is cleared.
    return known.value_or(false);
}

std::string G16KeywordParser::normalized_word(std::string_view word) const {
    WordFacts& facts = word_facts(word);
    if (!facts.normalized) {
        facts.normalized = BoundedSchema(schema_).normalize_keyword(word);
    }
    return *facts.normalized;
}

std::string G16KeywordParser::classified_word(std::string_view word) const {
    WordFacts& facts = word_facts(word);
    if (!facts.category) {
        facts.category = BoundedSchema(schema_).classify(word);
    }
    return *facts.category;
}

bool G16KeywordParser::can_accept_simple_segment_as(std::string_view word, WordKind kind) const {
    const std::string_view w = trim_view(word);
    // Example: an exact match in its own category accepts at once, and an exact match elsewhere
    // rejects. Otherwise the word must be a prefix of exactly one name in its own category and of
    // none in the other two. A word completing to one keyword and one basis is therefore rejected
    // as both.
    if (!has_schema() || w.empty() || !BoundedSchema::fits(w)) {
        return false;
    }
    const std::array<bool, 3> exact = word_facts(w).exact;
    const auto own = static_cast<std::size_t>(kind);
    if (exact[own]) {
        return true;
    }
    for (std::size_t k = 0; k < 3; ++k) {
        if (k != own && exact[k]) {
            return false;
        }
    }
    const std::array<std::vector<std::string>, 3>& completions = word_completions(w);
    for (std::size_t k = 0; k < 3; ++k) {
        if (completions[k].size() != (k == own ? 1u : 0u)) {
            return false;
        }
    }
    return true;
}

std::string G16KeywordParser::method_output(std::string_view word) const {
    const std::string_view w = trim_view(word);
    return has_schema() ? normalized_word(w) : std::string(w);
}

std::string G16KeywordParser::basis_output(std::string_view word) const {
    const std::string_view w = trim_view(word);
    if (!has_schema()) {
        return std::string(w);
    }
    // An exact basis keeps its own spelling, lowercased. Other accepted bases, such as
    // abbreviations, take the schema's normalized form.
    return word_facts(w).exact[2] ? to_lower_copy(w) : normalized_word(w);
}

// ---------------------------------------------------------------------------
// Warnings

void G16KeywordParser::warn_ambiguous_simple_segment(std::string_view word, bool keyword,
                                                     bool method, bool basis) {
    const std::string_view w = trim_view(word);
    if (!has_schema() || w.empty()) {
        return;
    }
    const std::array<bool, 3> exact = word_facts(w).exact;
    // An exact match in any checked category silences every warning for the word.
    if ((keyword && exact[0]) || (method && exact[1]) || (basis && exact[2])) {
        return;
    }

    struct Category {
        bool checked;
        const char* code;
        const char* what;
    };
    const Category categories[3] = {
        {keyword, "GJF-W001", "route keyword"},
        {method, "GJF-W002", "method"},
        {basis, "GJF-W003", "basis"},
    };
    const std::array<std::vector<std::string>, 3>& completions = word_completions(w);
    bool any_completion = false;
    for (std::size_t k = 0; k < 3; ++k) {
        if (!categories[k].checked) {
            continue;
        }
        // One warning per checked category with two or more candidates. A single candidate in any
        // checked category still ends the check without the unknown-token warning.
        any_completion = any_completion || !completions[k].empty();
        if (completions[k].size() > 1) {
            add_warning(categories[k].code, std::string("ambiguous ") + categories[k].what +
                                                " abbreviation '" + std::string(w) +
                                                "'; candidates: " +
                                                format_candidate_list(completions[k]));
        }
    }
    if (any_completion) {
        return;
    }
    // W005 is raised only when no checked category has a completion and none resolves the word
    // through the schema's wider lookup.
    const bool known_somewhere = (keyword && knows_word_as(w, WordKind::Keyword)) ||
                                 (method && knows_word_as(w, WordKind::Method)) ||
                                 (basis && knows_word_as(w, WordKind::Basis));
    if (!known_somewhere) {
        add_warning("GJF-W005", "unknown route keyword/method/basis token '" + std::string(w) +
                                    "'; preserved as raw");
    }
}

void G16KeywordParser::warn_ambiguous_option(std::string_view keyword, std::string_view option) {
    if (!has_schema()) {
        return;
    }
    const BoundedSchema schema(schema_);
    // Options are checked only for words the schema resolves as a keyword or a method; other words
    // were already warned about as segments.
    if (!knows_word_as(keyword, WordKind::Keyword) && !knows_word_as(keyword, WordKind::Method)) {
        return;
    }
    const std::string_view o = trim_view(option);
    // Numeric values such as "50" in maxcyc=50 are never treated as option names.
    if (o.empty() || core::text::is_c_real(o) || schema.option_exact(keyword, o)) {
        return;
    }
    const std::vector<std::string> completions = schema.option_completions(keyword, o);
    // An option with no candidates at all is kept without a warning; only an abbreviation matching
    // several options is reported.
    if (completions.size() > 1) {
        add_warning("GJF-W004", "ambiguous option '" + std::string(o) + "' for keyword '" +
                                    std::string(keyword) +
                                    "'; candidates: " + format_candidate_list(completions));
    }
}

void G16KeywordParser::add_warning(std::string code, std::string message) {
    ParseWarning warning{std::move(code), std::move(message), current_span_};
    // The same code, message and span is reported once until reset(); the same message at another
    // span is a separate warning.
    if (!warning_keys_.insert(warning_key(warning)).second) {
        return;
    }
    result_.warnings.push_back(std::move(warning));
}

void G16KeywordParser::classify_keywords(std::size_t first) {
    if (!has_schema()) {
        return;
    }
    // Only keywords added by the current parse call are classified; without a schema their
    // categories stay as they were.
    for (std::size_t i = first; i < result_.keywords.size(); ++i) {
        result_.keywords[i].category = classified_word(result_.keywords[i].name);
    }
}

}  // namespace tarn::input::gaussian

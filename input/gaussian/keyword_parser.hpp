#pragma once
// Route keyword parser: turns one Gaussian route line into the print level,
// the method and basis of up to two levels of theory, the ONIOM layers, the
// keywords with their options, and warnings about words that do not
// resolve. What a word means is asked of the route schema; without a schema
// the line is still split and every word is kept as a raw keyword.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "input/gaussian/route_schema.hpp"

namespace tarn::input::gaussian {

/// Where in the route line a warning comes from: the route token that
/// raised it. Columns count from the character after the "#" prefix.
struct SourceSpan {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::uint64_t length = 0;

    friend bool operator==(const SourceSpan&, const SourceSpan&) = default;
};

/// A route problem: code "GJF-W001" to "GJF-W005" and a one-line message.
struct ParseWarning {
    std::string code;
    std::string message;
    std::optional<SourceSpan> span;

    friend bool operator==(const ParseWarning&, const ParseWarning&) = default;
};

/// One route keyword. Option keys are the option words trimmed and
/// lower-cased; an option given without value has the value "TRUE".
struct KeywordInfo {
    std::string name;
    std::map<std::string, std::string> options;
    std::string category = "other";
    std::string raw;  ///< the whole ONIOM token, for the ONIOM keyword only

    friend bool operator==(const KeywordInfo&, const KeywordInfo&) = default;
};

/// A method word with its options as written ("mp2(full)", "b3lyp-d3").
struct MethodExpression {
    std::string method;
    std::string spec;
};

/// What a route line says.
struct ParsedKeywords {
    std::string print_level;  ///< "n", "p", "t", "n#p" or empty
    std::string method;
    std::string basis;
    std::string method2;
    std::string basis2;
    std::string method_spec;
    std::string method2_spec;
    std::string auxiliary_basis;
    std::string oniom_spec;
    std::vector<KeywordInfo> keywords;
    std::vector<ParseWarning> warnings;

    /// Keywords the default schema considers equivalent to `name`, in route order.
    std::vector<KeywordInfo> get_keywords_by_name(std::string_view name) const;
    bool has_keyword(std::string_view name) const;
    /// The method, or else the second-level method, is equivalent to `name`.
    bool has_method(std::string_view name) const;
    /// Value of the first option, of a keyword equivalent to `keyword`,
    /// whose key is an equivalent option; none when there is no such option.
    std::optional<std::string> get_keyword_variable(std::string_view keyword,
                                                    std::string_view option) const;
    /// Keywords whose category is exactly `category`.
    std::vector<KeywordInfo> get_keywords_by_category(std::string_view category) const;
};

/// Parses route lines against a route schema. Results accumulate over
/// `parse` calls until `reset`.
class G16KeywordParser {
public:
    /// An empty path selects the process-wide default schema; otherwise the
    /// YAML schema file at `path` is loaded once per process. Returns
    /// whether a schema is in use.
    bool load_config(const std::string& path);
    /// Parses one route line ("#p ...", "# ..." or the bare route).
    void parse(std::string_view line);
    ParsedKeywords get_parsed_keywords() const { return result_; }
    /// Forgets everything parsed so far; the schema stays.
    void reset();
    bool keywords_equivalent(std::string_view a, std::string_view b) const;
    bool schema_loaded() const { return schema_loaded_; }

private:
    enum class WordKind : std::uint32_t { Keyword, Method, Basis };
    /// What the schema says of one word, by kind (keyword, method, basis):
    /// exact knowledge, completions and whether it resolves at all; and its
    /// normalised name and category. All but the first are asked for only
    /// when needed.
    struct WordFacts {
        std::array<bool, 3> exact{};
        std::optional<std::array<std::vector<std::string>, 3>> completions;
        std::array<std::optional<bool>, 3> resolves;
        std::optional<std::string> normalized;
        std::optional<std::string> category;
    };
    struct Level {
        std::string* method;
        std::string* spec;
        std::string* basis;
    };

    void parse_segment(std::string_view segment);
    void parse_slash_free_segment(std::string_view text);
    bool parse_oniom(std::string_view text);
    bool parse_method_basis(const std::vector<std::string_view>& slash_parts);
    bool parse_keyword_option_slash(const std::vector<std::string_view>& parts);
    bool parse_basis_assignment(std::string_view text);
    bool parse_standalone_basis(std::string_view text);
    bool parse_standalone_method(std::string_view text);
    bool parse_parentheses_pattern(std::string_view text, std::size_t open);
    bool parse_equal_pattern(std::string_view text);
    void parse_simple_keyword(std::string_view text);

    std::optional<MethodExpression> parse_method_expression(std::string_view text, bool warn);
    std::optional<MethodExpression> parse_method_dash_form(std::string_view text, bool warn,
                                                           bool& name_accepted);
    void set_level(Level level, const MethodExpression& method, std::string_view basis_word);
    std::string resolve_keyword_name(std::string_view word, bool warn);
    void add_option(KeywordInfo& keyword, std::string_view key, std::string value);
    void add_option_item(KeywordInfo& keyword, std::string_view item);

    WordFacts& word_facts(std::string_view word) const;
    const std::array<std::vector<std::string>, 3>& word_completions(std::string_view word) const;
    bool knows_word_as(std::string_view word, WordKind kind) const;
    std::string normalized_word(std::string_view word) const;
    std::string classified_word(std::string_view word) const;
    bool can_accept_simple_segment_as(std::string_view word, WordKind kind) const;
    bool has_schema() const { return schema_loaded_; }
    std::string method_output(std::string_view word) const;
    std::string basis_output(std::string_view word) const;

    void warn_ambiguous_simple_segment(std::string_view word, bool keyword = true,
                                       bool method = true, bool basis = true);
    void warn_ambiguous_option(std::string_view keyword, std::string_view option);
    void add_warning(std::string code, std::string message);
    void classify_keywords(std::size_t first);

    ParsedKeywords result_;
    SimpleYAMLParser schema_;
    bool schema_loaded_ = false;
    std::optional<SourceSpan> current_span_;
    std::unordered_set<std::string> warning_keys_;  ///< code, message and span of each warning
    /// Schema facts of the words of the line being parsed; the same word is
    /// asked about by several forms.
    mutable std::unordered_map<std::string, WordFacts> word_facts_;
};

/// Completions joined with ", ": the first six, then ", ..." when there are
/// more.
std::string format_candidate_list(const std::vector<std::string>& candidates);

}  // namespace tarn::input::gaussian

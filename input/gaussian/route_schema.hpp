#pragma once
// The Gaussian route vocabulary as a queryable model: keyword, method and
// basis-set groups, the options of each keyword, categories, and a state
// graph that recognises composite basis-set names.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::input::gaussian {

/// One transition of the route-word state graph. An epsilon edge is taken
/// without consuming text; the state "exi" accepts and has no edges.
struct GraphEdge {
    std::string token;
    std::string next;
    bool epsilon = false;
};

/// A set of accepted spellings of one word and the name reported for it.
/// A form ending in "(" stands for a word written with a parenthesised
/// argument.
struct CandidateGroup {
    std::vector<std::string> forms;
    std::string state;
    std::string canonical;

    friend bool operator==(const CandidateGroup&, const CandidateGroup&) = default;
};

/// Result of matching a word against groups. It resolves when `group` is set
/// or `canonical` is not empty. `group` points into the model that produced
/// the match and is valid as long as that model lives.
struct GroupMatch {
    const CandidateGroup* group = nullptr;
    bool exact = false;
    std::string canonical;

    bool resolves() const { return group != nullptr || !canonical.empty(); }
};

/// Handle to a shared, read-only route schema model. Copies share the model;
/// loading gives this handle a fresh model and leaves other handles alone.
class SimpleYAMLParser {
public:
    /// The schema model. Filled once by a loader, read-only afterwards.
    struct Impl {
        bool loaded = false;
        bool case_sensitive = false;
        std::string entry_state = "GCL";
        std::string procedure_state = "Proc";
        std::string basis_state = "Basis";
        std::map<std::string, std::vector<std::string>> includes;
        std::map<std::string, std::vector<GraphEdge>> states;
        std::vector<CandidateGroup> keyword_groups;
        std::vector<CandidateGroup> method_groups;
        std::vector<CandidateGroup> basis_groups;
        std::map<std::string, std::vector<CandidateGroup>> option_groups;
        std::map<std::string, std::string> categories;
        std::map<std::string, std::string> canonical_forms;
    };

    SimpleYAMLParser();

    /// Reads a YAML schema document; false when it cannot be read or has the
    /// wrong shape (nothing is reported).
    bool load_from_file(const std::string& path);
    /// Reads a YAML schema document held in memory; the same outcome as
    /// load_from_file on a file holding `text`.
    bool load_from_text(std::string_view text);
    /// Decodes the compiled-in schema image.
    bool load_embedded_default();

    bool knows_keyword_exact(std::string_view word) const;
    bool knows_method_exact(std::string_view word) const;
    bool knows_keyword(std::string_view word) const;
    bool knows_method(std::string_view word) const;
    bool knows_basis(std::string_view word) const;
    bool knows_basis_exact(std::string_view word) const;
    bool knows_option(std::string_view keyword, std::string_view option) const;
    bool knows_option_exact(std::string_view keyword, std::string_view option) const;

    GroupMatch match_keyword(std::string_view word) const;
    GroupMatch match_method(std::string_view word) const;
    GroupMatch match_basis(std::string_view word) const;
    GroupMatch match_option(std::string_view keyword, std::string_view option) const;

    std::string normalize_keyword(std::string_view word) const;
    std::string normalize_option(std::string_view keyword, std::string_view option) const;
    bool keywords_equivalent(std::string_view a, std::string_view b) const;
    bool options_equivalent(std::string_view keyword, std::string_view a,
                            std::string_view b) const;
    std::string classify(std::string_view word) const;

    std::vector<std::string> keyword_completions(std::string_view word) const;
    std::vector<std::string> method_completions(std::string_view word) const;
    std::vector<std::string> basis_completions(std::string_view word) const;
    std::vector<std::string> option_completions(std::string_view keyword,
                                                std::string_view word) const;

    /// Trims and, unless the schema is case-sensitive, lower-cases a word.
    std::string normalize_token(std::string_view word) const;
    /// Whole-word recognition by the state graph starting at `state`.
    bool graph_exact_match(const std::string& state, const std::string& text) const;
    /// Sorted graph completions of `text` from `state`.
    std::vector<std::string> graph_prefix_completions(const std::string& state,
                                                      const std::string& text,
                                                      std::size_t max_results,
                                                      std::size_t max_length) const;

    bool loaded() const { return impl_->loaded; }
    const Impl& model() const { return *impl_; }
    /// Gives this handle a fresh model and returns it for a loader to fill.
    /// The model must be complete before the first query: the lookup tables
    /// of its groups are built then, once, and shared by every copy.
    Impl& reset_model();

private:
    /// Sorted lookup tables of the model's groups; defined with the queries.
    struct Lookup;
    struct LookupCache;

    const Lookup& lookup() const;
    /// Drops the lookup tables, so that the next query builds them again
    /// from the model as it is then.
    void discard_lookup();

    std::shared_ptr<Impl> impl_;
    std::shared_ptr<LookupCache> lookup_;
};

/// Exact, then unique-prefix match of a word (already normalised by the
/// caller) against groups.
GroupMatch match_group(std::string_view normalized, const std::vector<CandidateGroup>& groups);

/// Canonical names of all groups with a form equal to or beginning with the
/// normalised word; sorted, without duplicates.
std::vector<std::string> collect_group_completions(std::string_view normalized,
                                                   const std::vector<CandidateGroup>& groups);

/// The name reported for a group with these forms.
std::string choose_preferred_form(const std::vector<std::string>& forms,
                                  bool prefer_abbreviations,
                                  const std::map<std::string, std::string>& canonical_forms);

/// Trims (space, tab, CR, LF) and lower-cases unless `case_sensitive`.
std::string normalize_token(std::string_view word, bool case_sensitive);
/// Like normalize_token, except that the one-character name " " is kept.
std::string normalize_state_name(std::string_view name, bool case_sensitive);

}  // namespace tarn::input::gaussian

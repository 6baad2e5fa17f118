// Queries on the route schema model: word normalisation, group
// matching, the state-graph recognition and completion of composite basis
// names, completions, equivalence tests and classification.
//
// Both graph searches run on an explicit stack (no recursion, so long chains
// of states cannot overflow the call stack) with a visited set, so cycles of
// epsilon edges or states that include themselves end. The completion search
// additionally stops after a fixed number of expanded search nodes: in a
// hostile graph the number of distinct candidates below the length bound can
// grow exponentially, and a query must stay cheap.

#include "input/gaussian/route_schema.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tarn::input::gaussian {

namespace {

/// Budget of expanded search nodes of one graph completion query.
constexpr std::size_t kMaxCompletionSteps = 200000;
/// Bounds of the graph completions used by the basis queries.
constexpr std::size_t kBasisCompletionResults = 8;
constexpr std::size_t kBasisCompletionLength = 96;

bool is_trim_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::vector<std::string> sorted_unique(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

/// The model's state graph with states numbered: a search step looks its
/// state up by number instead of by name in two maps. Holds views into the
/// model.
struct StateGraph {
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

    struct Edge {
        std::string_view token;
        std::uint32_t next = kNone;  ///< kNone for the empty name, which leads nowhere
        bool epsilon = false;
    };
    struct Node {
        std::string_view name;
        std::vector<std::uint32_t> includes;
        std::vector<Edge> edges;
        /// Edges that consume nothing (epsilon or empty token), by position.
        std::vector<std::uint32_t> silent;
        /// The other edges by the first character of their token, then by
        /// position.
        std::vector<std::pair<char, std::uint32_t>> keyed;

        /// Calls `visit` on every edge that can match a text beginning with
        /// `first`, in edge order: the others cannot be a prefix of the
        /// text, nor the text a prefix of them.
        template <typename Visit>
        void for_each_edge_from(char first, Visit visit) const {
            const auto range = std::equal_range(
                keyed.begin(), keyed.end(), std::pair<char, std::uint32_t>{first, 0},
                [](const auto& a, const auto& b) { return a.first < b.first; });
            auto k = range.first;
            auto q = silent.begin();
            while (k != range.second || q != silent.end()) {
                if (q == silent.end() || (k != range.second && k->second < *q)) {
                    visit(edges[(k++)->second]);
                } else {
                    visit(edges[*q++]);
                }
            }
        }
    };

    std::vector<Node> nodes;
    std::unordered_map<std::string_view, std::uint32_t> ids;
    std::string accepting_name;
    std::uint32_t accepting = kNone;

    explicit StateGraph(const SimpleYAMLParser::Impl& model)
        : accepting_name(normalize_state_name("Exi", model.case_sensitive)) {
        for (const auto& [name, targets] : model.includes) {
            const std::uint32_t from = id_of(name);
            for (const std::string& target : targets) {
                const std::uint32_t to = id_of(target);
                nodes[from].includes.push_back(to);
            }
        }
        for (const auto& [name, edges] : model.states) {
            const std::uint32_t from = id_of(name);
            for (const GraphEdge& edge : edges) {
                const std::uint32_t to = id_of(edge.next);
                nodes[from].edges.push_back(Edge{edge.token, to, edge.epsilon});
            }
        }
        for (Node& node : nodes) {
            for (std::uint32_t i = 0; i < node.edges.size(); ++i) {
                const Edge& edge = node.edges[i];
                if (edge.epsilon || edge.token.empty()) {
                    node.silent.push_back(i);
                } else {
                    node.keyed.emplace_back(edge.token.front(), i);
                }
            }
            std::sort(node.keyed.begin(), node.keyed.end());
        }
        accepting = find(accepting_name);
    }

    std::uint32_t find(std::string_view name) const {
        const auto it = ids.find(name);
        return it == ids.end() ? kNone : it->second;
    }

private:
    std::uint32_t id_of(std::string_view name) {
        if (name.empty()) {
            return kNone;
        }
        const auto [it, added] = ids.emplace(name, static_cast<std::uint32_t>(nodes.size()));
        if (added) {
            Node node;
            node.name = name;
            nodes.push_back(std::move(node));
        }
        return it->second;
    }
};

/// Pairs of a state and a text position seen by a search: a bit table when
/// it is small, a hash set otherwise.
class VisitedStates {
public:
    VisitedStates(std::size_t states, std::size_t positions) : positions_(positions) {
        if (states != 0 && positions <= kMaxTableBits / states) {
            table_.assign(states * positions, false);
        }
    }

    /// True when the pair was not seen before.
    bool insert(std::uint32_t state, std::size_t pos) {
        if (!table_.empty()) {
            const std::size_t bit = static_cast<std::size_t>(state) * positions_ + pos;
            if (table_[bit]) {
                return false;
            }
            table_[bit] = true;
            return true;
        }
        return set_.insert((static_cast<std::uint64_t>(pos) << 32) | state).second;
    }

private:
    static constexpr std::size_t kMaxTableBits = std::size_t{1} << 22;
    std::size_t positions_;
    std::vector<bool> table_;
    std::unordered_set<std::uint64_t> set_;
};

struct CompletionNode {
    std::uint32_t state = StateGraph::kNone;
    std::size_t pos = 0;
    std::string candidate;
};

/// Identity of a completion search node. The position follows from the
/// candidate and the text, so the state and the candidate suffice.
std::string visit_key(std::uint32_t state, std::string_view candidate) {
    std::string key(reinterpret_cast<const char*>(&state), sizeof state);
    key.append(candidate);
    return key;
}


/// The words of one list of groups, sorted, so that a word is looked up by
/// binary search instead of a scan of every form. Answers exactly as
/// match_group and collect_group_completions do on the list; holds views
/// into the list, which must outlive it unchanged.
class GroupIndex {
public:
    GroupIndex() = default;

    explicit GroupIndex(const std::vector<CandidateGroup>& groups) : groups_(&groups) {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const std::vector<std::string>& forms = groups[g].forms;
            for (std::size_t f = 0; f < forms.size(); ++f) {
                const std::string_view form = forms[f];
                forms_.push_back({form, g});
                exact_.push_back({form, g, f, false});
                if (form.size() > 1 && form.back() == '(') {
                    exact_.push_back({form.substr(0, form.size() - 1), g, f, true});
                }
            }
        }
        std::sort(forms_.begin(), forms_.end());
        // The first hit in list order (group, then form) wins, as in the scan.
        std::sort(exact_.begin(), exact_.end(), [](const ExactKey& a, const ExactKey& b) {
            return std::tie(a.word, a.group, a.form) < std::tie(b.word, b.group, b.form);
        });
        exact_.erase(std::unique(exact_.begin(), exact_.end(),
                                 [](const ExactKey& a, const ExactKey& b) {
                                     return a.word == b.word;
                                 }),
                     exact_.end());
    }

    GroupMatch match(std::string_view normalized) const {
        if (normalized.empty() || groups_ == nullptr) {
            return {};
        }
        const auto exact = std::lower_bound(
            exact_.begin(), exact_.end(), normalized,
            [](const ExactKey& key, std::string_view word) { return key.word < word; });
        if (exact != exact_.end() && exact->word == normalized) {
            const CandidateGroup& group = (*groups_)[exact->group];
            return GroupMatch{&group, true,
                              exact->stripped ? std::string(exact->word) : group.canonical};
        }
        const CandidateGroup* found = nullptr;
        for (auto it = first_with_prefix(normalized);
             it != forms_.end() && it->first.starts_with(normalized); ++it) {
            const CandidateGroup* group = &(*groups_)[it->second];
            if (found != nullptr && found != group) {
                return {};  // ambiguous
            }
            found = group;
        }
        if (found == nullptr) {
            return {};
        }
        return GroupMatch{found, false, found->canonical};
    }

    /// Canonical names of the groups with a form beginning with the word.
    std::vector<std::string> completions(std::string_view normalized) const {
        std::vector<std::string> out;
        visit_prefixed(normalized, [&](std::string_view, const CandidateGroup& group) {
            out.push_back(group.canonical);
        });
        return sorted_unique(std::move(out));
    }

    /// The forms beginning with the word.
    std::vector<std::string> prefixed_forms(std::string_view normalized) const {
        std::vector<std::string> out;
        visit_prefixed(normalized, [&](std::string_view form, const CandidateGroup&) {
            out.emplace_back(form);
        });
        return sorted_unique(std::move(out));
    }

private:
    struct ExactKey {
        std::string_view word;
        std::size_t group = 0;
        std::size_t form = 0;
        bool stripped = false;  ///< the word is a "name(" form without its parenthesis
    };
    using FormEntry = std::pair<std::string_view, std::size_t>;

    std::vector<FormEntry>::const_iterator first_with_prefix(std::string_view prefix) const {
        return std::lower_bound(
            forms_.begin(), forms_.end(), prefix,
            [](const FormEntry& entry, std::string_view word) { return entry.first < word; });
    }

    template <typename Visit>
    void visit_prefixed(std::string_view normalized, Visit visit) const {
        if (normalized.empty() || groups_ == nullptr) {
            return;
        }
        for (auto it = first_with_prefix(normalized);
             it != forms_.end() && it->first.starts_with(normalized); ++it) {
            visit(it->first, (*groups_)[it->second]);
        }
    }

    const std::vector<CandidateGroup>* groups_ = nullptr;
    std::vector<FormEntry> forms_;
    std::vector<ExactKey> exact_;
};
}  // namespace

// ---------------------------------------------------------------------------
// Free helpers

std::string normalize_token(std::string_view word, bool case_sensitive) {
    std::size_t begin = 0;
    std::size_t end = word.size();
    while (begin < end && is_trim_blank(word[begin])) {
        ++begin;
    }
    while (end > begin && is_trim_blank(word[end - 1])) {
        --end;
    }
    std::string out(word.substr(begin, end - begin));
    if (!case_sensitive) {
        for (char& c : out) {
            c = ascii_lower(c);
        }
    }
    return out;
}

std::string normalize_state_name(std::string_view name, bool case_sensitive) {
    if (name == " ") {
        return std::string(name);
    }
    return normalize_token(name, case_sensitive);
}

GroupMatch match_group(std::string_view normalized, const std::vector<CandidateGroup>& groups) {
    GroupMatch result;
    if (normalized.empty()) {
        return result;
    }

    // Exact pass: groups and forms in list order, first hit wins.
    for (const CandidateGroup& group : groups) {
        for (const std::string& form : group.forms) {
            if (form == normalized) {
                return GroupMatch{&group, true, group.canonical};
            }
            if (form.size() > 1 && form.back() == '(' &&
                std::string_view(form).substr(0, form.size() - 1) == normalized) {
                return GroupMatch{&group, true, form.substr(0, form.size() - 1)};
            }
        }
    }

    // Prefix pass: exactly one group with a form beginning with the word.
    const CandidateGroup* found = nullptr;
    for (const CandidateGroup& group : groups) {
        const bool hit = std::any_of(group.forms.begin(), group.forms.end(),
                                     [&](const std::string& form) {
                                         return std::string_view(form).starts_with(normalized);
                                     });
        if (!hit) {
            continue;
        }
        if (found != nullptr) {
            return result;  // ambiguous
        }
        found = &group;
    }
    if (found != nullptr) {
        result.group = found;
        result.exact = false;
        result.canonical = found->canonical;
    }
    return result;
}

std::vector<std::string> collect_group_completions(std::string_view normalized,
                                                   const std::vector<CandidateGroup>& groups) {
    std::vector<std::string> out;
    if (normalized.empty()) {
        return out;
    }
    for (const CandidateGroup& group : groups) {
        for (const std::string& form : group.forms) {
            if (std::string_view(form).starts_with(normalized)) {
                out.push_back(group.canonical);
                break;
            }
        }
    }
    return sorted_unique(std::move(out));
}

std::string choose_preferred_form(const std::vector<std::string>& forms,
                                  bool prefer_abbreviations,
                                  const std::map<std::string, std::string>& canonical_forms) {
    if (forms.empty()) {
        return {};
    }
    for (const std::string& form : forms) {
        const auto it = canonical_forms.find(form);
        if (it != canonical_forms.end()) {
            return it->second;
        }
    }
    const auto has = [&](std::string_view wanted) {
        return std::find(forms.begin(), forms.end(), wanted) != forms.end();
    };
    if (prefer_abbreviations) {
        if (has("frequency")) {
            return "freq";
        }
        if (has("population")) {
            return "pop";
        }
    }
    if (has("casscf")) {
        return "casscf";
    }
    const std::string* best = &forms.front();
    for (const std::string& form : forms) {
        if (form.size() < best->size() || (form.size() == best->size() && form < *best)) {
            best = &form;
        }
    }
    return *best;
}

// ---------------------------------------------------------------------------
// Handle

struct SimpleYAMLParser::Lookup {
    GroupIndex keywords;
    GroupIndex methods;
    GroupIndex basis;
    /// The option list of each key of `option_groups`.
    std::map<std::string, GroupIndex, std::less<>> options;
    StateGraph graph;

    explicit Lookup(const Impl& model)
        : keywords(model.keyword_groups),
          methods(model.method_groups),
          basis(model.basis_groups),
          graph(model) {
        for (const auto& [owner, groups] : model.option_groups) {
            options.emplace(owner, GroupIndex(groups));
        }
    }
};

/// The lookup tables of one model, built by the first query on any copy of
/// the handle (every word of a route is looked up many times).
struct SimpleYAMLParser::LookupCache {
    std::once_flag once;
    std::unique_ptr<const Lookup> tables;
};

SimpleYAMLParser::SimpleYAMLParser()
    : impl_(std::make_shared<Impl>()), lookup_(std::make_shared<LookupCache>()) {}

SimpleYAMLParser::Impl& SimpleYAMLParser::reset_model() {
    impl_ = std::make_shared<Impl>();
    lookup_ = std::make_shared<LookupCache>();
    return *impl_;
}

void SimpleYAMLParser::discard_lookup() {
    lookup_ = std::make_shared<LookupCache>();
}

const SimpleYAMLParser::Lookup& SimpleYAMLParser::lookup() const {
    LookupCache& cache = *lookup_;
    std::call_once(cache.once, [&] { cache.tables = std::make_unique<const Lookup>(*impl_); });
    return *cache.tables;
}

std::string SimpleYAMLParser::normalize_token(std::string_view word) const {
    return gaussian::normalize_token(word, impl_->case_sensitive);
}

// ---------------------------------------------------------------------------
// State graph

bool SimpleYAMLParser::graph_exact_match(const std::string& state, const std::string& text) const {
    const StateGraph& graph = lookup().graph;
    const std::uint32_t start = graph.find(state);
    if (start == StateGraph::kNone) {
        // A state the graph does not name has no edges: it matches only the
        // empty text, and only when it is the accepting state itself.
        return !state.empty() && text.empty() && state == graph.accepting_name;
    }

    // The search follows includes and epsilon edges at every position,
    // the end of the text included, so "at the end of the text, a state
    // from which the accepting state is reachable through includes and
    // epsilon edges" is found exactly when the search itself reaches the
    // accepting state at the end of the text.
    VisitedStates visited(graph.nodes.size(), text.size() + 1);
    std::vector<std::pair<std::uint32_t, std::size_t>> stack{{start, 0}};
    std::vector<std::pair<std::uint32_t, std::size_t>> children;
    const std::string_view t = text;
    while (!stack.empty()) {
        // Plain variables, not a structured binding: the edge visitor
        // captures them on every compiler.
        const std::uint32_t s = stack.back().first;
        const std::size_t pos = stack.back().second;
        stack.pop_back();
        if (!visited.insert(s, pos)) {
            continue;
        }
        if (pos == t.size() && s == graph.accepting) {
            return true;
        }

        const StateGraph::Node& node = graph.nodes[s];
        children.clear();
        for (const std::uint32_t next : node.includes) {
            children.emplace_back(next, pos);
        }
        const std::string_view rest = t.substr(pos);
        const auto follow = [&](const StateGraph::Edge& edge) {
            if (edge.epsilon) {
                children.emplace_back(edge.next, pos);
            } else if (rest.starts_with(edge.token)) {
                children.emplace_back(edge.next, pos + edge.token.size());
            }
        };
        if (rest.empty()) {
            std::for_each(node.edges.begin(), node.edges.end(), follow);
        } else {
            node.for_each_edge_from(rest.front(), follow);
        }
        // Reverse push keeps the depth-first order of a recursive search;
        // the empty state name leads nowhere.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (it->first != StateGraph::kNone) {
                stack.push_back(*it);
            }
        }
    }
    return false;
}

std::vector<std::string> SimpleYAMLParser::graph_prefix_completions(const std::string& state,
                                                                    const std::string& text,
                                                                    std::size_t max_results,
                                                                    std::size_t max_length) const {
    if (max_results == 0) {
        return {};
    }
    const StateGraph& graph = lookup().graph;
    const std::uint32_t start = graph.find(state);
    if (start == StateGraph::kNone) {
        if (!state.empty() && text.empty() && state == graph.accepting_name) {
            return {std::string()};
        }
        return {};
    }
    std::set<std::string> results;
    const std::string_view t = text;

    std::unordered_set<std::string> visited;
    std::vector<CompletionNode> stack;
    stack.push_back(CompletionNode{start, 0, std::string()});
    std::vector<CompletionNode> children;
    std::size_t steps = 0;
    while (!stack.empty() && results.size() < max_results && steps < kMaxCompletionSteps) {
        CompletionNode node = std::move(stack.back());
        stack.pop_back();
        if (!visited.insert(visit_key(node.state, node.candidate)).second) {
            continue;
        }
        ++steps;

        if (node.state == graph.accepting) {
            if (node.pos == t.size()) {
                results.insert(node.candidate);
            }
            continue;
        }

        const StateGraph::Node& current = graph.nodes[node.state];
        children.clear();
        for (const std::uint32_t next : current.includes) {
            children.push_back(CompletionNode{next, node.pos, node.candidate});
        }
        const auto follow = [&](const StateGraph::Edge& edge) {
            if (edge.epsilon) {
                children.push_back(CompletionNode{edge.next, node.pos, node.candidate});
                return;
            }
            if (node.candidate.size() + edge.token.size() > max_length) {
                return;
            }
            std::size_t next_pos = node.pos;
            if (node.pos < t.size()) {
                const std::string_view rest = t.substr(node.pos);
                if (rest.starts_with(edge.token)) {
                    next_pos = node.pos + edge.token.size();
                } else if (edge.token.starts_with(rest)) {
                    next_pos = t.size();
                } else {
                    return;
                }
            }
            std::string candidate = node.candidate;
            candidate.append(edge.token);
            children.push_back(CompletionNode{edge.next, next_pos, std::move(candidate)});
        };
        if (node.pos < t.size()) {
            current.for_each_edge_from(t[node.pos], follow);
        } else {
            std::for_each(current.edges.begin(), current.edges.end(), follow);
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (it->state != StateGraph::kNone) {
                stack.push_back(std::move(*it));
            }
        }
    }
    return {results.begin(), results.end()};
}

// ---------------------------------------------------------------------------
// Matching

GroupMatch SimpleYAMLParser::match_keyword(std::string_view word) const {
    return lookup().keywords.match(normalize_token(word));
}

GroupMatch SimpleYAMLParser::match_method(std::string_view word) const {
    return lookup().methods.match(normalize_token(word));
}

GroupMatch SimpleYAMLParser::match_basis(std::string_view word) const {
    const Impl& m = *impl_;
    const std::string t = normalize_token(word);
    const GroupIndex& groups = lookup().basis;
    GroupMatch result = groups.match(t);
    if (result.resolves() || t.empty()) {
        return result;
    }

    if (graph_exact_match(m.basis_state, t)) {
        return GroupMatch{nullptr, true, t};
    }

    const std::vector<std::string> completions =
        graph_prefix_completions(m.basis_state, t, kBasisCompletionResults, kBasisCompletionLength);
    if (completions.size() == 1) {
        return GroupMatch{nullptr, completions.front() == t, completions.front()};
    }

    const std::size_t paren = t.find('(');
    if (paren != std::string::npos && paren > 0) {
        GroupMatch head = groups.match(std::string_view(t).substr(0, paren));
        if (head.resolves()) {
            head.exact = false;
            return head;
        }
    }
    return GroupMatch{};
}

namespace {

/// The key of `option_groups` holding the options of a keyword or method:
/// its resolved canonical name, else its group's first form; null when it
/// has none.
const std::string* option_list_owner(const SimpleYAMLParser& parser, std::string_view keyword) {
    const auto& m = parser.model();
    GroupMatch resolved = parser.match_keyword(keyword);
    if (!resolved.resolves()) {
        resolved = parser.match_method(keyword);
    }
    if (!resolved.resolves()) {
        return nullptr;
    }
    if (const auto it = m.option_groups.find(resolved.canonical); it != m.option_groups.end()) {
        return &it->first;
    }
    if (resolved.group != nullptr && !resolved.group->forms.empty()) {
        if (const auto it = m.option_groups.find(resolved.group->forms.front());
            it != m.option_groups.end()) {
            return &it->first;
        }
    }
    return nullptr;
}

}  // namespace

GroupMatch SimpleYAMLParser::match_option(std::string_view keyword,
                                          std::string_view option) const {
    const std::string* owner = option_list_owner(*this, keyword);
    if (owner == nullptr) {
        return GroupMatch{};
    }
    const auto& options = lookup().options;
    const auto list = options.find(*owner);
    return list != options.end() ? list->second.match(normalize_token(option)) : GroupMatch{};
}

// ---------------------------------------------------------------------------
// knows_*

bool SimpleYAMLParser::knows_keyword_exact(std::string_view word) const {
    return match_keyword(word).exact;
}

bool SimpleYAMLParser::knows_method_exact(std::string_view word) const {
    return match_method(word).exact;
}

bool SimpleYAMLParser::knows_keyword(std::string_view word) const {
    const GroupMatch match = match_keyword(word);
    if (!match.resolves()) {
        return false;
    }
    if (match.exact) {
        return true;
    }
    return !knows_method_exact(word) && !knows_basis_exact(word);
}

bool SimpleYAMLParser::knows_method(std::string_view word) const {
    return match_method(word).resolves();
}

bool SimpleYAMLParser::knows_basis(std::string_view word) const {
    return match_basis(word).resolves();
}

bool SimpleYAMLParser::knows_basis_exact(std::string_view word) const {
    const std::string t = normalize_token(word);
    if (lookup().basis.match(t).exact) {
        return true;
    }
    return !t.empty() && graph_exact_match(impl_->basis_state, t);
}

bool SimpleYAMLParser::knows_option(std::string_view keyword, std::string_view option) const {
    return match_option(keyword, option).resolves();
}

bool SimpleYAMLParser::knows_option_exact(std::string_view keyword,
                                          std::string_view option) const {
    return match_option(keyword, option).exact;
}

// ---------------------------------------------------------------------------
// Normalisation, equivalence, classification

std::string SimpleYAMLParser::normalize_keyword(std::string_view word) const {
    // An exact keyword or method ends the search before the basis graph is
    // searched: most route words are one or the other.
    const GroupMatch keyword = match_keyword(word);
    if (keyword.resolves() && keyword.exact) {
        return keyword.canonical;
    }
    const GroupMatch method = match_method(word);
    if (method.resolves() && method.exact) {
        return method.canonical;
    }
    const GroupMatch basis = match_basis(word);
    if (basis.resolves() && basis.exact) {
        return basis.canonical;
    }
    if (keyword.resolves()) {
        return keyword.canonical;
    }
    if (method.resolves()) {
        return method.canonical;
    }
    if (basis.resolves()) {
        return basis.canonical;
    }
    return normalize_token(word);
}

std::string SimpleYAMLParser::normalize_option(std::string_view keyword,
                                               std::string_view option) const {
    const GroupMatch match = match_option(keyword, option);
    if (match.group != nullptr) {
        return match.group->canonical;
    }
    return normalize_token(option);
}

bool SimpleYAMLParser::keywords_equivalent(std::string_view a, std::string_view b) const {
    const GroupMatch ka = match_keyword(a);
    const GroupMatch kb = match_keyword(b);
    if (ka.group != nullptr && kb.group != nullptr) {
        return ka.group == kb.group;
    }
    const GroupMatch ma = match_method(a);
    const GroupMatch mb = match_method(b);
    if (ma.group != nullptr && mb.group != nullptr) {
        return ma.group == mb.group;
    }
    if (!ma.canonical.empty() && !mb.canonical.empty()) {
        return ma.canonical == mb.canonical;
    }
    return normalize_token(a) == normalize_token(b);
}

bool SimpleYAMLParser::options_equivalent(std::string_view keyword, std::string_view a,
                                          std::string_view b) const {
    if (normalize_token(a) == normalize_token(b)) {
        return true;
    }
    const GroupMatch ma = match_option(keyword, a);
    const GroupMatch mb = match_option(keyword, b);
    return ma.group != nullptr && mb.group != nullptr && ma.group == mb.group;
}

std::string SimpleYAMLParser::classify(std::string_view word) const {
    const Impl& m = *impl_;
    if (normalize_token(word).empty() || !m.loaded) {
        return "other";
    }
    if (const auto it = m.categories.find(normalize_keyword(word)); it != m.categories.end()) {
        return it->second;
    }
    if (knows_keyword_exact(word)) {
        return "other";
    }
    if (knows_method_exact(word)) {
        return "method";
    }
    if (knows_basis_exact(word)) {
        return "basis";
    }
    return "other";
}

// ---------------------------------------------------------------------------
// Completions

std::vector<std::string> SimpleYAMLParser::keyword_completions(std::string_view word) const {
    return lookup().keywords.completions(normalize_token(word));
}

std::vector<std::string> SimpleYAMLParser::method_completions(std::string_view word) const {
    return lookup().methods.completions(normalize_token(word));
}

std::vector<std::string> SimpleYAMLParser::basis_completions(std::string_view word) const {
    const std::string t = normalize_token(word);
    if (t.empty()) {
        return {};
    }
    std::vector<std::string> out = lookup().basis.completions(t);
    std::vector<std::string> graph = graph_prefix_completions(
        impl_->basis_state, t, kBasisCompletionResults, kBasisCompletionLength);
    out.insert(out.end(), graph.begin(), graph.end());
    return sorted_unique(std::move(out));
}

std::vector<std::string> SimpleYAMLParser::option_completions(std::string_view keyword,
                                                              std::string_view word) const {
    const std::string t = normalize_token(word);
    if (t.empty()) {
        return {};
    }
    const std::string* owner = option_list_owner(*this, keyword);
    if (owner == nullptr) {
        return {};
    }
    const auto& options = lookup().options;
    const auto list = options.find(*owner);
    return list != options.end() ? list->second.prefixed_forms(t) : std::vector<std::string>{};
}

}  // namespace tarn::input::gaussian

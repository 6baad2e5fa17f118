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
#include <set>
#include <string>
#include <string_view>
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

struct CompletionNode {
    std::string_view state;
    std::size_t pos = 0;
    std::string candidate;
};

std::string visit_key(std::size_t pos, std::string_view state, std::string_view candidate) {
    std::string key = std::to_string(pos);
    key.push_back('\0');
    key.append(state);
    key.push_back('\0');
    key.append(candidate);
    return key;
}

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

SimpleYAMLParser::SimpleYAMLParser() : impl_(std::make_shared<Impl>()) {}

SimpleYAMLParser::Impl& SimpleYAMLParser::reset_model() {
    impl_ = std::make_shared<Impl>();
    return *impl_;
}

std::string SimpleYAMLParser::normalize_token(std::string_view word) const {
    return gaussian::normalize_token(word, impl_->case_sensitive);
}

// ---------------------------------------------------------------------------
// State graph

bool SimpleYAMLParser::graph_exact_match(const std::string& state, const std::string& text) const {
    const Impl& m = *impl_;
    const std::string accepting = normalize_state_name("Exi", m.case_sensitive);

    // The search follows includes and epsilon edges at every position,
    // the end of the text included, so "at the end of the text, a state
    // from which the accepting state is reachable through includes and
    // epsilon edges" is found exactly when the search itself reaches the
    // accepting state at the end of the text.
    std::set<std::pair<std::string_view, std::size_t>> visited;
    std::vector<std::pair<std::string_view, std::size_t>> stack{{state, 0}};
    std::vector<std::pair<std::string_view, std::size_t>> children;
    const std::string_view t = text;
    while (!stack.empty()) {
        const auto [s, pos] = stack.back();
        stack.pop_back();
        if (s.empty()) {
            continue;
        }
        if (!visited.insert({s, pos}).second) {
            continue;
        }
        if (pos == t.size() && s == accepting) {
            return true;
        }

        children.clear();
        if (const auto inc = m.includes.find(std::string(s)); inc != m.includes.end()) {
            for (const std::string& next : inc->second) {
                children.emplace_back(next, pos);
            }
        }
        if (const auto st = m.states.find(std::string(s)); st != m.states.end()) {
            const std::string_view rest = t.substr(pos);
            for (const GraphEdge& edge : st->second) {
                if (edge.epsilon) {
                    children.emplace_back(edge.next, pos);
                } else if (rest.starts_with(edge.token)) {
                    children.emplace_back(edge.next, pos + edge.token.size());
                }
            }
        }
        // Reverse push keeps the depth-first order of a recursive search.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(*it);
        }
    }
    return false;
}

std::vector<std::string> SimpleYAMLParser::graph_prefix_completions(const std::string& state,
                                                                    const std::string& text,
                                                                    std::size_t max_results,
                                                                    std::size_t max_length) const {
    const Impl& m = *impl_;
    std::set<std::string> results;
    if (max_results == 0) {
        return {};
    }
    const std::string accepting = normalize_state_name("Exi", m.case_sensitive);
    const std::string_view t = text;

    std::unordered_set<std::string> visited;
    std::vector<CompletionNode> stack;
    stack.push_back(CompletionNode{state, 0, std::string()});
    std::vector<CompletionNode> children;
    std::size_t steps = 0;
    while (!stack.empty() && results.size() < max_results && steps < kMaxCompletionSteps) {
        CompletionNode node = std::move(stack.back());
        stack.pop_back();
        if (node.state.empty()) {
            continue;
        }
        if (!visited.insert(visit_key(node.pos, node.state, node.candidate)).second) {
            continue;
        }
        ++steps;

        if (node.state == accepting) {
            if (node.pos == t.size()) {
                results.insert(node.candidate);
            }
            continue;
        }

        children.clear();
        if (const auto inc = m.includes.find(std::string(node.state)); inc != m.includes.end()) {
            for (const std::string& next : inc->second) {
                children.push_back(CompletionNode{next, node.pos, node.candidate});
            }
        }
        if (const auto st = m.states.find(std::string(node.state)); st != m.states.end()) {
            for (const GraphEdge& edge : st->second) {
                if (edge.epsilon) {
                    children.push_back(CompletionNode{edge.next, node.pos, node.candidate});
                    continue;
                }
                if (node.candidate.size() + edge.token.size() > max_length) {
                    continue;
                }
                std::size_t next_pos = node.pos;
                if (node.pos < t.size()) {
                    const std::string_view rest = t.substr(node.pos);
                    if (rest.starts_with(edge.token)) {
                        next_pos = node.pos + edge.token.size();
                    } else if (std::string_view(edge.token).starts_with(rest)) {
                        next_pos = t.size();
                    } else {
                        continue;
                    }
                }
                children.push_back(CompletionNode{edge.next, next_pos, node.candidate + edge.token});
            }
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(std::move(*it));
        }
    }
    return {results.begin(), results.end()};
}

// ---------------------------------------------------------------------------
// Matching

GroupMatch SimpleYAMLParser::match_keyword(std::string_view word) const {
    return match_group(normalize_token(word), impl_->keyword_groups);
}

GroupMatch SimpleYAMLParser::match_method(std::string_view word) const {
    return match_group(normalize_token(word), impl_->method_groups);
}

GroupMatch SimpleYAMLParser::match_basis(std::string_view word) const {
    const Impl& m = *impl_;
    const std::string t = normalize_token(word);
    GroupMatch result = match_group(t, m.basis_groups);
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
        GroupMatch head = match_group(std::string_view(t).substr(0, paren), m.basis_groups);
        if (head.resolves()) {
            head.exact = false;
            return head;
        }
    }
    return GroupMatch{};
}

namespace {

const std::vector<CandidateGroup>* find_option_list(const SimpleYAMLParser& parser,
                                                    std::string_view keyword) {
    const auto& m = parser.model();
    GroupMatch resolved = parser.match_keyword(keyword);
    if (!resolved.resolves()) {
        resolved = parser.match_method(keyword);
    }
    if (!resolved.resolves()) {
        return nullptr;
    }
    if (const auto it = m.option_groups.find(resolved.canonical); it != m.option_groups.end()) {
        return &it->second;
    }
    if (resolved.group != nullptr && !resolved.group->forms.empty()) {
        if (const auto it = m.option_groups.find(resolved.group->forms.front());
            it != m.option_groups.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

}  // namespace

GroupMatch SimpleYAMLParser::match_option(std::string_view keyword,
                                          std::string_view option) const {
    const std::vector<CandidateGroup>* list = find_option_list(*this, keyword);
    if (list == nullptr) {
        return GroupMatch{};
    }
    return match_group(normalize_token(option), *list);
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
    if (match_group(t, impl_->basis_groups).exact) {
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
    const GroupMatch keyword = match_keyword(word);
    const GroupMatch method = match_method(word);
    const GroupMatch basis = match_basis(word);
    if (keyword.resolves() && keyword.exact) {
        return keyword.canonical;
    }
    if (method.resolves() && method.exact) {
        return method.canonical;
    }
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
    return collect_group_completions(normalize_token(word), impl_->keyword_groups);
}

std::vector<std::string> SimpleYAMLParser::method_completions(std::string_view word) const {
    return collect_group_completions(normalize_token(word), impl_->method_groups);
}

std::vector<std::string> SimpleYAMLParser::basis_completions(std::string_view word) const {
    const std::string t = normalize_token(word);
    if (t.empty()) {
        return {};
    }
    std::vector<std::string> out = collect_group_completions(t, impl_->basis_groups);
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
    const std::vector<CandidateGroup>* list = find_option_list(*this, keyword);
    if (list == nullptr) {
        return {};
    }
    std::vector<std::string> out;
    for (const CandidateGroup& group : *list) {
        for (const std::string& form : group.forms) {
            if (std::string_view(form).starts_with(t)) {
                out.push_back(form);
            }
        }
    }
    return sorted_unique(std::move(out));
}

}  // namespace tarn::input::gaussian

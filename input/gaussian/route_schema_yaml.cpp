// YAML route schema: reads a schema document with yaml-cpp and
// compiles it into the route schema model (state graph, keyword, method and
// basis groups, option groups, categories).
//
// The working data of the compilation (per-state working groups, syntax
// successors, option states, pure-DFT lists) lives in a local `Work` record
// and is dropped when the model is complete.
//
// How the compilation reads the document where it could be read more than
// one way:
//  - Option groups are collected with the stop states {entry state, "Exi",
//    "Ret"} (after normalisation): an option state that includes or leads to
//    the top-level state would otherwise pull in the whole keyword
//    vocabulary. Syntax successors skip the same three states anyway.
//  - Each option state of a group is collected separately and the lists are
//    appended (skipping identical groups). When two keyword or method groups
//    share a canonical name, their option lists are merged the same way: the
//    later list is appended to the earlier one. A group with no options adds
//    no entry to `option_groups`.
//  - A syntax transition makes its target a syntax successor when it has at
//    least one non-empty spelling and all its non-empty normalised spellings
//    consist of the characters "=(),/#:- " only.
//  - Composite keyword spellings do not walk edges whose token contains a
//    blank (space or tab): such a token cannot be part of one route word.
//  - Empty words in the pure-DFT lists are ignored.
//  - Every walk (group collection, includes closure, composite spellings)
//    runs on an explicit stack with a visited set, so self-including states,
//    cycles and very long chains of states neither hang nor overflow the
//    call stack. The composite-spelling walks also stop once they have
//    expanded a fixed number of nodes between them: one budget for the whole
//    compilation, so a schema of many keyword groups that lead into cycles
//    costs no more than one such group (the shipped vocabulary expands a few
//    dozen nodes in all).

#include "input/gaussian/route_schema.hpp"

#include "core/file.hpp"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tarn::input::gaussian {

namespace {

constexpr std::size_t kMaxCompositeTexts = 64;
constexpr std::size_t kMaxCompositeLength = 64;
constexpr std::size_t kMaxCompositeSteps = 10000;  ///< over all walks of one compilation
constexpr std::int64_t kKeywordActionThreshold = 99999999;

struct WorkGroup {
    CandidateGroup group;
    std::string origin;
    std::string action_result;
    std::int64_t action_value = 0;
    bool has_action = false;
    bool consume = false;
};

/// Working data that exists only while a document is compiled.
struct Work {
    std::map<std::string, std::vector<WorkGroup>> state_groups;
    std::map<std::string, std::vector<std::string>> syntax_successors;
    /// Keyword as written (normalised word) -> option state names; resolved
    /// with normalize_keyword once the groups exist.
    std::vector<std::pair<std::string, std::vector<std::string>>> option_states;
    std::vector<std::string> exchange_components;
    std::vector<std::string> correlation_components;
    std::vector<std::string> prefixes;
    /// Generated functional name -> its other spelling (first entry wins).
    std::map<std::string, std::string> aliases;
    /// Category name -> keywords as written (normalised words).
    std::vector<std::pair<std::string, std::vector<std::string>>> categories;

    // Normalised special state names.
    std::string exi;
    std::string ret;
    std::string extern_state;
};

/// One step of a composite-spelling walk: to state `next`, appending
/// `token` (null for an include or an epsilon edge, which append nothing).
struct SpellingStep {
    std::size_t next = 0;
    const std::string* token = nullptr;
};

/// States by number, for the composite-spelling walks: the graph does not
/// change while the keyword groups are spelled, so the name lookups are
/// done once rather than at every node of every walk.
struct SpellingGraph {
    std::unordered_map<std::string, std::size_t> ids;
    std::vector<std::vector<SpellingStep>> steps;
    std::unordered_set<std::string> end_names;
    std::vector<char> ends;   ///< the state ends a word
    std::vector<char> named;  ///< the state name is not empty
};

class Compiler {
public:
    Compiler(const SimpleYAMLParser& parser, SimpleYAMLParser::Impl& model)
        : parser_(parser), model_(model) {}

    void compile(const YAML::Node& root);

private:
    std::string word(std::string_view text) const {
        return normalize_token(text, model_.case_sensitive);
    }
    std::string state_name(std::string_view text) const {
        return normalize_state_name(text, model_.case_sensitive);
    }

    // Reads a string value; an absent key gives `fallback`, a value that is
    // not a string throws (the load fails).
    static std::string read_string(const YAML::Node& map, const char* key,
                                   const std::string& fallback) {
        const YAML::Node node = map[key];
        if (!node) {
            return fallback;
        }
        return node.as<std::string>();
    }

    // Normalised scalar items of a sequence (other items ignored).
    std::vector<std::string> read_words(const YAML::Node& seq, bool states, bool drop_empty) const {
        std::vector<std::string> out;
        if (!seq || !seq.IsSequence()) {
            return out;
        }
        for (const YAML::Node& item : seq) {
            if (!item.IsScalar()) {
                continue;
            }
            std::string value = states ? state_name(item.Scalar()) : word(item.Scalar());
            if (drop_empty && value.empty()) {
                continue;
            }
            out.push_back(std::move(value));
        }
        return out;
    }

    void read_top_level(const YAML::Node& root);
    void read_metadata(const YAML::Node& metadata);
    void read_state(const std::string& name, const YAML::Node& description);

    std::vector<WorkGroup> collect(const std::string& start, const std::set<std::string>& stop,
                                   bool recanonicalise, bool follow_successors) const;
    std::set<std::string> closure(const std::string& start) const;
    std::unordered_set<std::string> end_states() const;
    void build_spelling_graph(std::unordered_set<std::string> ends);
    std::size_t spelling_node(const std::string& state);
    std::vector<std::string> composite_texts(const std::string& start);

    void build_keyword_groups();
    void build_procedure_groups();
    void build_basis_groups();
    void build_pure_dft_groups();
    void build_option_groups();
    void build_categories();

    const std::vector<CandidateGroup>& option_collection(const std::string& source,
                                                         const std::set<std::string>& stop);

    const SimpleYAMLParser& parser_;
    SimpleYAMLParser::Impl& model_;
    Work work_;
    std::size_t composite_steps_left_ = kMaxCompositeSteps;
    /// The state graph as the composite-spelling walks see it, built once
    /// per compilation: states numbered, each with its steps in walk order.
    SpellingGraph spelling_;
    /// Option groups collected from each source state (the same states
    /// serve many keywords and methods).
    std::map<std::string, std::vector<CandidateGroup>> option_cache_;
};

/// A text that identifies a group by all its fields (length-prefixed, so
/// no two different groups share one).
std::string group_identity(const CandidateGroup& group) {
    std::string key;
    const auto add = [&key](const std::string& field) {
        key += std::to_string(field.size());
        key += ':';
        key += field;
    };
    add(group.canonical);
    add(group.state);
    for (const std::string& form : group.forms) {
        add(form);
    }
    return key;
}

/// Appends the groups of `source` to `target`, skipping every group
/// identical in all its fields to one already there (linear time).
void append_unique(std::vector<CandidateGroup>& target, const std::vector<CandidateGroup>& source) {
    std::unordered_set<std::string> present;
    present.reserve(target.size() + source.size());
    for (const CandidateGroup& group : target) {
        present.insert(group_identity(group));
    }
    for (const CandidateGroup& group : source) {
        if (present.insert(group_identity(group)).second) {
            target.push_back(group);
        }
    }
}

std::vector<CandidateGroup> groups_of(const std::vector<WorkGroup>& words) {
    std::vector<CandidateGroup> out;
    out.reserve(words.size());
    for (const WorkGroup& wg : words) {
        out.push_back(wg.group);
    }
    return out;
}

void Compiler::compile(const YAML::Node& root) {
    model_.loaded = true;
    if (const YAML::Node cs = root["case_sensitive"]) {
        model_.case_sensitive = cs.as<bool>();
    }
    work_.exi = state_name("Exi");
    work_.ret = state_name("Ret");
    work_.extern_state = state_name("Extern");

    read_top_level(root);
    model_.basis_state = state_name("Basis");

    // Metadata first: the canonical forms are needed while the states'
    // working groups are named.
    if (const YAML::Node metadata = root["metadata"]; metadata && metadata.IsMap()) {
        read_metadata(metadata);
    }

    const YAML::Node states = root["states"];
    for (const auto& entry : states) {
        const std::string name = state_name(entry.first.as<std::string>());
        read_state(name, entry.second);
    }

    build_keyword_groups();
    build_procedure_groups();
    build_basis_groups();
    build_pure_dft_groups();
    build_option_groups();
    build_categories();
}

void Compiler::read_top_level(const YAML::Node& root) {
    std::string entry = "GCL";
    std::string procedure = "Proc";
    if (const YAML::Node top = root["top_level"]; top && top.IsMap()) {
        entry = read_string(top, "entry_state", entry);
        procedure = read_string(top, "procedure_state", procedure);
    }
    model_.entry_state = state_name(entry);
    model_.procedure_state = state_name(procedure);
}

void Compiler::read_metadata(const YAML::Node& metadata) {
    if (const YAML::Node forms = metadata["canonical_forms"]; forms && forms.IsMap()) {
        for (const auto& entry : forms) {
            const std::string canonical = word(entry.first.as<std::string>());
            const std::string form = word(entry.second.as<std::string>());
            model_.canonical_forms[form] = canonical;
        }
    }
    if (const YAML::Node option_states = metadata["option_states"];
        option_states && option_states.IsMap()) {
        for (const auto& entry : option_states) {
            work_.option_states.emplace_back(word(entry.first.as<std::string>()),
                                             read_words(entry.second, true, true));
        }
    }
    if (const YAML::Node dft = metadata["pure_dft"]; dft && dft.IsMap()) {
        work_.exchange_components = read_words(dft["exchange_components"], false, true);
        work_.correlation_components = read_words(dft["correlation_components"], false, true);
        work_.prefixes = read_words(dft["prefixes"], false, true);
        if (const YAML::Node aliases = dft["aliases"]; aliases && aliases.IsMap()) {
            for (const auto& entry : aliases) {
                const std::string spelling = word(entry.first.as<std::string>());
                const std::string generated = word(entry.second.as<std::string>());
                work_.aliases.emplace(generated, spelling);  // first entry wins
            }
        }
    }
    if (const YAML::Node categories = metadata["categories"]; categories && categories.IsMap()) {
        for (const auto& entry : categories) {
            work_.categories.emplace_back(word(entry.first.as<std::string>()),
                                          read_words(entry.second, false, true));
        }
    }
}

void Compiler::read_state(const std::string& name, const YAML::Node& description) {
    std::vector<GraphEdge>& edges = model_.states[name];
    if (!description.IsMap()) {
        return;
    }

    if (const YAML::Node includes = description["includes"]) {
        const std::vector<std::string> names = read_words(includes, true, false);
        if (!names.empty()) {
            auto& list = model_.includes[name];
            list.insert(list.end(), names.begin(), names.end());
        }
    }

    // Word entries.
    if (const YAML::Node entries = description["entries"]; entries && entries.IsSequence()) {
        for (const YAML::Node& entry : entries) {
            if (!entry.IsMap()) {
                continue;
            }
            const YAML::Node forms = entry["forms"];
            if (!forms || !forms.IsSequence()) {
                continue;
            }
            WorkGroup wg;
            wg.group.forms = read_words(forms, false, true);
            wg.group.state = state_name(read_string(entry, "next", ""));
            wg.origin = name;
            if (const YAML::Node consume = entry["consume"]) {
                wg.consume = consume.as<bool>();
            }
            if (const YAML::Node action = entry["action"]; action && action.IsMap()) {
                wg.has_action = true;
                wg.action_result = word(read_string(action, "result", ""));
                if (const YAML::Node value = action["value"]) {
                    wg.action_value = value.as<std::int64_t>(0);
                }
            }
            wg.group.canonical =
                choose_preferred_form(wg.group.forms, false, model_.canonical_forms);
            for (const std::string& form : wg.group.forms) {
                edges.push_back(GraphEdge{form, wg.group.state, false});
            }
            if (!wg.group.forms.empty()) {
                work_.state_groups[name].push_back(std::move(wg));
            }
        }
    }

    // Syntax transitions.
    if (const YAML::Node syntax = description["syntax"]; syntax && syntax.IsMap()) {
        const YAML::Node transitions = syntax["transitions"];
        if (transitions && transitions.IsSequence()) {
            for (const YAML::Node& transition : transitions) {
                if (!transition.IsMap()) {
                    continue;
                }
                const std::string next = state_name(read_string(transition, "next", ""));
                const std::vector<std::string> spellings =
                    read_words(transition["forms"], false, true);
                bool punctuation_only = !spellings.empty();
                for (const std::string& spelling : spellings) {
                    edges.push_back(GraphEdge{spelling, next, false});
                    if (spelling.find_first_not_of("=(),/#:- ") != std::string::npos) {
                        punctuation_only = false;
                    }
                }
                if (punctuation_only) {
                    work_.syntax_successors[name].push_back(next);
                }
            }
        }
    }

    // Specs: "nul" is an epsilon edge.
    if (const YAML::Node specs = description["specs"]; specs && specs.IsSequence()) {
        for (const YAML::Node& spec : specs) {
            if (!spec.IsMap()) {
                continue;
            }
            const std::string text = word(read_string(spec, "spec", ""));
            const std::string next = state_name(read_string(spec, "next", ""));
            if (text == "nul") {
                edges.push_back(GraphEdge{std::string(), next, true});
            }
        }
    }
}

std::vector<WorkGroup> Compiler::collect(const std::string& start, const std::set<std::string>& stop,
                                         bool recanonicalise, bool follow_successors) const {
    std::vector<WorkGroup> out;
    std::unordered_set<std::string> keys;
    std::unordered_set<std::string> visited;
    std::vector<std::string> stack{start};
    std::vector<std::string> children;
    while (!stack.empty()) {
        const std::string state = std::move(stack.back());
        stack.pop_back();
        if (stop.count(state) != 0 || !visited.insert(state).second) {
            continue;
        }

        if (const auto it = work_.state_groups.find(state); it != work_.state_groups.end()) {
            for (const WorkGroup& source : it->second) {
                WorkGroup wg = source;
                if (recanonicalise) {
                    wg.group.canonical =
                        choose_preferred_form(wg.group.forms, true, model_.canonical_forms);
                }
                std::string key = wg.group.canonical;
                for (const std::string& form : wg.group.forms) {
                    key += '|';
                    key += form;
                }
                if (keys.insert(std::move(key)).second) {
                    out.push_back(std::move(wg));
                }
            }
        }

        children.clear();
        if (const auto it = model_.includes.find(state); it != model_.includes.end()) {
            children.insert(children.end(), it->second.begin(), it->second.end());
        }
        if (follow_successors) {
            if (const auto it = work_.syntax_successors.find(state);
                it != work_.syntax_successors.end()) {
                for (const std::string& next : it->second) {
                    if (next == model_.entry_state || next == work_.exi || next == work_.ret) {
                        continue;
                    }
                    children.push_back(next);
                }
            }
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(*it);
        }
    }
    return out;
}

std::set<std::string> Compiler::closure(const std::string& start) const {
    std::set<std::string> out;
    std::vector<std::string> stack{start};
    while (!stack.empty()) {
        std::string state = std::move(stack.back());
        stack.pop_back();
        if (!out.insert(state).second) {
            continue;
        }
        if (const auto it = model_.includes.find(state); it != model_.includes.end()) {
            stack.insert(stack.end(), it->second.begin(), it->second.end());
        }
    }
    return out;
}

// The states that are the entry state, "Exi" or "Ret", or reach one of them
// through includes and epsilon edges: one backward search over the reversed
// include and epsilon edges, so long chains cost linear time.
std::unordered_set<std::string> Compiler::end_states() const {
    std::unordered_map<std::string, std::vector<std::string>> reverse;
    for (const auto& [state, targets] : model_.includes) {
        for (const std::string& target : targets) {
            reverse[target].push_back(state);
        }
    }
    for (const auto& [state, edges] : model_.states) {
        for (const GraphEdge& edge : edges) {
            if (edge.epsilon) {
                reverse[edge.next].push_back(state);
            }
        }
    }
    std::unordered_set<std::string> out;
    std::vector<std::string> stack{model_.entry_state, work_.exi, work_.ret};
    while (!stack.empty()) {
        std::string state = std::move(stack.back());
        stack.pop_back();
        if (!out.insert(state).second) {
            continue;
        }
        if (const auto it = reverse.find(state); it != reverse.end()) {
            stack.insert(stack.end(), it->second.begin(), it->second.end());
        }
    }
    return out;
}

std::size_t Compiler::spelling_node(const std::string& state) {
    const auto [it, inserted] = spelling_.ids.emplace(state, spelling_.steps.size());
    if (inserted) {
        spelling_.steps.emplace_back();
        spelling_.ends.push_back(spelling_.end_names.count(state) != 0 ? 1 : 0);
        spelling_.named.push_back(state.empty() ? 0 : 1);
    }
    return it->second;
}

// Numbers every state named by the graph and lists, per state, the steps a
// walk takes from it: includes first, then the edges in order, leaving out
// the edges whose token holds a blank.
void Compiler::build_spelling_graph(std::unordered_set<std::string> ends) {
    spelling_.end_names = std::move(ends);
    const auto add_steps = [this](std::size_t from, const std::string& state) {
        if (const auto it = model_.includes.find(state); it != model_.includes.end()) {
            for (const std::string& next : it->second) {
                const std::size_t to = spelling_node(next);
                spelling_.steps[from].push_back(SpellingStep{to, nullptr});
            }
        }
        if (const auto it = model_.states.find(state); it != model_.states.end()) {
            for (const GraphEdge& edge : it->second) {
                if (edge.epsilon) {
                    const std::size_t to = spelling_node(edge.next);
                    spelling_.steps[from].push_back(SpellingStep{to, nullptr});
                    continue;
                }
                if (edge.token.find_first_of(" \t") != std::string::npos) {
                    continue;
                }
                const std::size_t to = spelling_node(edge.next);
                spelling_.steps[from].push_back(SpellingStep{to, &edge.token});
            }
        }
    };
    // Every state with steps of its own is named by the includes or the
    // state table; the others (targets only) have none.
    for (const auto& [state, targets] : model_.includes) {
        (void)targets;
        (void)spelling_node(state);
    }
    for (const auto& [state, edges] : model_.states) {
        (void)edges;
        (void)spelling_node(state);
    }
    const std::size_t sources = spelling_.steps.size();
    std::vector<const std::string*> names(sources);
    for (const auto& [state, id] : spelling_.ids) {
        if (id < sources) {
            names[id] = &state;
        }
    }
    for (std::size_t id = 0; id < sources; ++id) {
        add_steps(id, *names[id]);
    }
}

// Texts spelled from `start` until a state that ends the word.
std::vector<std::string> Compiler::composite_texts(const std::string& start) {
    // A node of the walk: a state and the text spelled so far, held inline
    // (texts are short and bounded) so that nodes are copied, not allocated.
    struct Node {
        std::size_t state = 0;
        std::size_t length = 0;
        std::array<char, kMaxCompositeLength> text{};

        std::string_view spelled() const { return {text.data(), length}; }
        bool operator==(const Node& other) const {
            return state == other.state && spelled() == other.spelled();
        }
    };
    struct NodeHash {
        std::size_t operator()(const Node& node) const {
            return std::hash<std::string_view>{}(node.spelled()) ^
                   (node.state * 0x9e3779b97f4a7c15ULL);
        }
    };

    std::set<std::string> texts;
    std::unordered_set<Node, NodeHash> visited;
    std::vector<Node> stack(1);
    stack.back().state = spelling_node(start);
    while (!stack.empty() && texts.size() < kMaxCompositeTexts && composite_steps_left_ > 0) {
        const Node node = stack.back();
        stack.pop_back();
        if (spelling_.named[node.state] == 0 || !visited.insert(node).second) {
            continue;
        }
        --composite_steps_left_;
        if (spelling_.ends[node.state] != 0) {
            if (node.length != 0) {
                texts.emplace(node.spelled());
            }
            continue;
        }
        // Pushed last step first, so the first step is walked first.
        const std::vector<SpellingStep>& steps = spelling_.steps[node.state];
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
            if (it->token != nullptr && node.length + it->token->size() > kMaxCompositeLength) {
                continue;
            }
            Node& child = stack.emplace_back(node);
            child.state = it->next;
            if (it->token != nullptr) {
                std::copy(it->token->begin(), it->token->end(),
                          child.text.begin() + static_cast<std::ptrdiff_t>(node.length));
                child.length += it->token->size();
            }
        }
    }
    return {texts.begin(), texts.end()};
}

void Compiler::build_keyword_groups() {
    std::set<std::string> stop = closure(model_.procedure_state);
    const std::set<std::string> basis = closure(model_.basis_state);
    stop.insert(basis.begin(), basis.end());

    const std::vector<WorkGroup> words = collect(model_.entry_state, stop, true, false);
    append_unique(model_.keyword_groups, groups_of(words));

    std::vector<CandidateGroup> composites;
    bool graph_built = false;
    for (const WorkGroup& wg : words) {
        if (!wg.consume || wg.group.state.empty() || wg.group.state == model_.entry_state) {
            continue;
        }
        if (!graph_built) {
            build_spelling_graph(end_states());
            graph_built = true;
        }
        for (const std::string& text : composite_texts(wg.group.state)) {
            CandidateGroup copy = wg.group;
            for (std::string& form : copy.forms) {
                form += text;
            }
            copy.canonical = choose_preferred_form(copy.forms, true, model_.canonical_forms);
            composites.push_back(std::move(copy));
        }
    }
    append_unique(model_.keyword_groups, composites);
}

void Compiler::build_procedure_groups() {
    const std::vector<WorkGroup> words = collect(model_.procedure_state, {}, false, false);
    std::vector<CandidateGroup> methods;
    std::vector<CandidateGroup> keywords;
    for (const WorkGroup& wg : words) {
        const bool xprc = wg.has_action && wg.action_result == "xprc";
        const bool to_extern = !wg.has_action && wg.group.state == work_.extern_state;
        if (xprc || (!wg.has_action && !to_extern)) {
            methods.push_back(wg.group);
        }
        if ((wg.has_action && !xprc) || to_extern ||
            (xprc && wg.action_value > kKeywordActionThreshold)) {
            keywords.push_back(wg.group);
        }
    }
    append_unique(model_.method_groups, methods);
    append_unique(model_.keyword_groups, keywords);
}

void Compiler::build_basis_groups() {
    append_unique(model_.basis_groups, groups_of(collect(model_.basis_state, {}, false, false)));
}

void Compiler::build_pure_dft_groups() {
    std::vector<std::string> prefixes{std::string()};
    prefixes.insert(prefixes.end(), work_.prefixes.begin(), work_.prefixes.end());
    std::vector<CandidateGroup> functionals;
    for (const std::string& x : work_.exchange_components) {
        for (const std::string& c : work_.correlation_components) {
            const std::string name = x + c;
            const auto alias = work_.aliases.find(name);
            for (const std::string& p : prefixes) {
                CandidateGroup group;
                group.forms.push_back(p + name);
                if (alias != work_.aliases.end()) {
                    group.forms.push_back(p + alias->second);
                }
                std::sort(group.forms.begin(), group.forms.end());
                group.forms.erase(std::unique(group.forms.begin(), group.forms.end()),
                                  group.forms.end());
                group.canonical = choose_preferred_form(group.forms, false, model_.canonical_forms);
                functionals.push_back(std::move(group));
            }
        }
    }
    append_unique(model_.method_groups, functionals);
}

void Compiler::build_option_groups() {
    // Option states by resolved keyword name (lists of one name are merged).
    std::map<std::string, std::vector<std::string>> option_states;
    for (const auto& [keyword, states] : work_.option_states) {
        auto& list = option_states[parser_.normalize_keyword(keyword)];
        list.insert(list.end(), states.begin(), states.end());
    }
    const std::set<std::string> stop{model_.entry_state, work_.exi, work_.ret};

    const auto add_options = [&](const CandidateGroup& owner) {
        if (owner.state.empty()) {
            return;
        }
        std::vector<std::string> sources;
        if (const auto it = option_states.find(owner.canonical);
            it != option_states.end() && !it->second.empty()) {
            sources = it->second;
        } else {
            sources.push_back(owner.state);
        }
        std::vector<CandidateGroup> options;
        for (const std::string& source : sources) {
            const std::vector<CandidateGroup>& collected = option_collection(source, stop);
            if (options.empty()) {
                options = collected;
            } else {
                append_unique(options, collected);
            }
        }
        if (options.empty()) {
            return;
        }
        auto& target = model_.option_groups[owner.canonical];
        if (target.empty()) {
            target = std::move(options);
        } else {
            append_unique(target, options);
        }
    };
    // Copies: option_groups does not alias the group lists, but keep the
    // iteration independent of any later change anyway.
    const std::vector<CandidateGroup> keywords = model_.keyword_groups;
    const std::vector<CandidateGroup> methods = model_.method_groups;
    for (const CandidateGroup& group : keywords) {
        add_options(group);
    }
    for (const CandidateGroup& group : methods) {
        add_options(group);
    }
}

const std::vector<CandidateGroup>& Compiler::option_collection(const std::string& source,
                                                               const std::set<std::string>& stop) {
    const auto it = option_cache_.find(source);
    if (it != option_cache_.end()) {
        return it->second;
    }
    return option_cache_.emplace(source, groups_of(collect(source, stop, false, true)))
        .first->second;
}

void Compiler::build_categories() {
    for (const auto& [category, keywords] : work_.categories) {
        for (const std::string& keyword : keywords) {
            model_.categories[parser_.normalize_keyword(keyword)] = category;
        }
    }
}

}  // namespace

bool SimpleYAMLParser::load_from_file(const std::string& path) {
    // The file is read through the one whole-file reader of core (a
    // directory fails, a character device reads as empty) and the text
    // handed to yaml-cpp: yaml-cpp's own file loader leaks its buffer when
    // the stream fails inside its constructor (a directory).
    std::string text;
    try {
        if (core::read_file(path, text) != core::FileReadStatus::Ok) {
            reset_model();
            return false;
        }
    } catch (const std::exception&) {
        reset_model();
        return false;
    }
    return load_from_text(text);
}

bool SimpleYAMLParser::load_from_text(std::string_view text) {
    Impl& model = reset_model();
    try {
        const YAML::Node root = YAML::Load(std::string(text));
        if (!root.IsMap()) {
            reset_model();
            return false;
        }
        const YAML::Node states = root["states"];
        if (!states || !states.IsMap()) {
            reset_model();
            return false;
        }
        Compiler(*this, model).compile(root);
        // The compiler's own queries built lookup tables while the option
        // lists were still being filled in.
        discard_lookup();
        return true;
    } catch (const std::exception&) {
        // A document that cannot be read, or a value of the wrong type: the
        // load fails without a word and the handle keeps an empty model.
        reset_model();
        return false;
    }
}

}  // namespace tarn::input::gaussian

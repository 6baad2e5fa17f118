// Route schema queries on small hand-built models: normalisation,
// group matching, basis matching through the state graph, options,
// completions, equivalence, classification, preferred forms, and graph
// searches on hostile graphs (epsilon cycles, self-including states, very
// long chains, exponential candidate sets).

#include "input/gaussian/route_schema.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

namespace g = tarn::input::gaussian;
using g::CandidateGroup;
using g::GraphEdge;
using g::GroupMatch;
using g::SimpleYAMLParser;
using Strings = std::vector<std::string>;

CandidateGroup group(Strings forms, std::string canonical, std::string state = "gcl") {
    return CandidateGroup{std::move(forms), std::move(state), std::move(canonical)};
}

GraphEdge edge(std::string token, std::string next) {
    return GraphEdge{std::move(token), std::move(next), false};
}

GraphEdge eps(std::string next) { return GraphEdge{std::string(), std::move(next), true}; }

/// A model with keywords, methods, basis groups, a basis graph, options and
/// categories, as a loader would leave it.
SimpleYAMLParser make_parser(bool loaded = true) {
    SimpleYAMLParser parser;
    auto& m = parser.reset_model();
    m.loaded = loaded;
    m.entry_state = "gcl";
    m.procedure_state = "proc";
    m.basis_state = "basis";
    m.keyword_groups = {
        group({"opt", "optimize"}, "opt", "opteq"),
        group({"optcyc"}, "optcyc"),
        group({"freq", "frequency"}, "freq", "freqeq"),
        group({"geom", "geometry"}, "geom", "geomeq"),
        group({"iop("}, "iop("),
        group({"scrf"}, "scrf"),
        group({"scf"}, "scf"),
        group({"stable"}, "stable"),
        group({"guess"}, "guess"),
        group({"population", "pop"}, "pop"),
    };
    m.method_groups = {
        group({"becke3lyp", "b3lyp"}, "b3lyp", "methopts"),
        group({"b3pw91"}, "b3pw91", "methopts"),
        group({"hf"}, "hf", "methopts"),
        group({"stab"}, "stab"),
        group({"mp2"}, "mp2", "methopts"),
        group({"gues"}, "gues"),
    };
    m.basis_groups = {
        group({"sto-3g"}, "sto-3g", "exi"),
        group({"6-311g", "6-311"}, "6-311", "exi"),
        group({"6-31g", "6-31"}, "6-31", "exi"),
        group({"aug-"}, "aug-", "augcc"),
        group({"stu"}, "stu", "exi"),
    };
    // Basis graph: cc-pv(d|t|q)z, aug-cc-pv(d|t)z, 6-31+g and 6-31+g* / (d).
    m.includes["basis"] = {"cc"};
    m.states["basis"] = {edge("6-31", "b631"), edge("aug-", "cc")};
    m.states["cc"] = {edge("cc-pv", "zeta")};
    m.states["zeta"] = {edge("dz", "exi"), edge("tz", "exi"), edge("qz", "exi")};
    m.states["b631"] = {edge("+g", "pol"), edge("++g", "pol")};
    m.states["pol"] = {eps("exi"), edge("*", "exi"), edge("(d)", "exi")};
    m.option_groups["opt"] = {
        group({"tight"}, "tight"),
        group({"calcfc"}, "calcfc"),
        group({"calcall"}, "calcall"),
        group({"maxcycles", "maxcyc"}, "maxcyc"),
        group({"readfc", "fcread"}, "readfc"),
    };
    m.option_groups["geom"] = {
        group({"allchk", "allcheckpoint"}, "allchk"),
        group({"chk", "checkpoint"}, "chk"),
        group({"connectivity"}, "connectivity"),
    };
    // Stored under the first form rather than the canonical name.
    m.option_groups["becke3lyp"] = {group({"full"}, "full"), group({"fc", "frozencore"}, "fc")};
    m.categories = {{"opt", "job"}, {"freq", "job"}, {"geom", "geom"}, {"scrf", "solvent"}};
    return parser;
}

// --- Handle and normalisation ------------------------------------------------

TEST(RouteSchemaHandle, DefaultIsAnEmptyNotLoadedModel) {
    const SimpleYAMLParser parser;
    EXPECT_FALSE(parser.loaded());
    EXPECT_EQ(parser.model().entry_state, "GCL");
    EXPECT_EQ(parser.model().procedure_state, "Proc");
    EXPECT_EQ(parser.model().basis_state, "Basis");
    EXPECT_FALSE(parser.knows_keyword("opt"));
    EXPECT_FALSE(parser.knows_basis("sto-3g"));
    EXPECT_EQ(parser.classify("opt"), "other");
    EXPECT_EQ(parser.normalize_keyword("  OPT "), "opt");
    EXPECT_TRUE(parser.keyword_completions("o").empty());
    EXPECT_TRUE(parser.basis_completions("6").empty());
    EXPECT_TRUE(parser.keywords_equivalent("Opt", "opt"));
    EXPECT_FALSE(parser.keywords_equivalent("opt", "freq"));
}

TEST(RouteSchemaHandle, CopiesShareAndResetReplaces) {
    SimpleYAMLParser a = make_parser();
    SimpleYAMLParser b = a;
    EXPECT_EQ(&a.model(), &b.model());
    b.reset_model();
    EXPECT_NE(&a.model(), &b.model());
    EXPECT_TRUE(a.knows_keyword_exact("opt"));
    EXPECT_FALSE(b.knows_keyword_exact("opt"));
    EXPECT_FALSE(b.loaded());
}

TEST(RouteSchemaNormalisation, TrimAndLowerCase) {
    EXPECT_EQ(g::normalize_token(" \t OpT\r\n", false), "opt");
    EXPECT_EQ(g::normalize_token(" \t OpT\r\n", true), "OpT");
    EXPECT_EQ(g::normalize_token("\vX\f", false), "\vx\f");  // only four trim blanks
    EXPECT_EQ(g::normalize_token("   ", false), "");
    EXPECT_EQ(g::normalize_token("A B", false), "a b");
    EXPECT_EQ(g::normalize_state_name(" ", false), " ");
    EXPECT_EQ(g::normalize_state_name("  ", false), "");
    EXPECT_EQ(g::normalize_state_name(" GCL ", false), "gcl");
    EXPECT_EQ(g::normalize_state_name("GCL", true), "GCL");

    SimpleYAMLParser parser;
    EXPECT_EQ(parser.normalize_token(" ABC "), "abc");
    parser.reset_model().case_sensitive = true;
    EXPECT_EQ(parser.normalize_token(" ABC "), "ABC");
}

// --- match_group ---------------------------------------------------------------

TEST(RouteSchemaMatchGroup, EmptyWordMatchesNothing) {
    const std::vector<CandidateGroup> groups{group({"opt"}, "opt")};
    const GroupMatch m = g::match_group("", groups);
    EXPECT_FALSE(m.resolves());
    EXPECT_EQ(m.group, nullptr);
}

TEST(RouteSchemaMatchGroup, ExactBeatsPrefixOfOtherGroups) {
    const std::vector<CandidateGroup> groups{group({"optcyc"}, "optcyc"),
                                             group({"opt", "optimize"}, "opt")};
    const GroupMatch m = g::match_group("opt", groups);
    ASSERT_TRUE(m.resolves());
    EXPECT_TRUE(m.exact);
    EXPECT_EQ(m.group, &groups[1]);
    EXPECT_EQ(m.canonical, "opt");
}

TEST(RouteSchemaMatchGroup, FirstExactHitWins) {
    const std::vector<CandidateGroup> groups{group({"x", "dup"}, "first"),
                                             group({"dup"}, "second")};
    const GroupMatch m = g::match_group("dup", groups);
    EXPECT_EQ(m.group, &groups[0]);
    EXPECT_EQ(m.canonical, "first");
}

TEST(RouteSchemaMatchGroup, ParenthesisForm) {
    const std::vector<CandidateGroup> groups{group({"iop("}, "iopcanon"), group({"("}, "paren")};
    const GroupMatch bare = g::match_group("iop", groups);
    ASSERT_TRUE(bare.resolves());
    EXPECT_TRUE(bare.exact);
    EXPECT_EQ(bare.canonical, "iop");  // the form without "("
    const GroupMatch full = g::match_group("iop(", groups);
    EXPECT_TRUE(full.exact);
    EXPECT_EQ(full.canonical, "iopcanon");
    // A one-character form "(" does not stand for the empty word; the empty
    // word matches nothing anyway, and "(" matches exactly.
    EXPECT_TRUE(g::match_group("(", groups).exact);
    EXPECT_EQ(g::match_group("(", groups).canonical, "paren");
}

TEST(RouteSchemaMatchGroup, UniquePrefixResolvesAmbiguousDoesNot) {
    const std::vector<CandidateGroup> groups{group({"frequency", "freq"}, "freq"),
                                             group({"fmm"}, "fmm"),
                                             group({"fermi"}, "fermi")};
    const GroupMatch unique = g::match_group("freq", groups);
    EXPECT_TRUE(unique.exact);
    const GroupMatch prefix = g::match_group("fre", groups);
    ASSERT_TRUE(prefix.resolves());
    EXPECT_FALSE(prefix.exact);
    EXPECT_EQ(prefix.canonical, "freq");
    EXPECT_EQ(prefix.group, &groups[0]);
    const GroupMatch ambiguous = g::match_group("f", groups);
    EXPECT_FALSE(ambiguous.resolves());
    EXPECT_FALSE(g::match_group("zzz", groups).resolves());
    // Two forms of one group count once.
    EXPECT_TRUE(g::match_group("fr", groups).resolves());
}

TEST(RouteSchemaMatchGroup, IdenticalGroupsTwiceAreAmbiguousAsPrefix) {
    const std::vector<CandidateGroup> groups{group({"appprojection"}, "appprojection"),
                                             group({"appprojection"}, "appprojection")};
    EXPECT_TRUE(g::match_group("appprojection", groups).exact);
    EXPECT_FALSE(g::match_group("appp", groups).resolves());
    EXPECT_EQ(g::collect_group_completions("appp", groups), (Strings{"appprojection"}));
}

// --- knows_* -----------------------------------------------------------------

TEST(RouteSchemaKnows, CaseInsensitiveWords) {
    const SimpleYAMLParser parser = make_parser();
    EXPECT_TRUE(parser.knows_keyword_exact("OPT"));
    EXPECT_TRUE(parser.knows_keyword_exact(" opt "));
    EXPECT_TRUE(parser.keywords_equivalent("OPT", "opt"));
    EXPECT_TRUE(parser.knows_method_exact("B3LYP"));
    EXPECT_TRUE(parser.knows_basis_exact("STO-3G"));
}

TEST(RouteSchemaKnows, CaseSensitiveModel) {
    SimpleYAMLParser parser;
    auto& m = parser.reset_model();
    m.loaded = true;
    m.case_sensitive = true;
    m.keyword_groups = {group({"Opt"}, "Opt")};
    EXPECT_TRUE(parser.knows_keyword_exact("Opt"));
    EXPECT_FALSE(parser.knows_keyword("OPT"));
    EXPECT_FALSE(parser.knows_keyword("opt"));
    EXPECT_TRUE(parser.knows_keyword("Op"));
}

TEST(RouteSchemaKnows, AmbiguousPrefixIsNotAKeyword) {
    const SimpleYAMLParser parser = make_parser();
    EXPECT_FALSE(parser.knows_keyword("sc"));  // scrf, scf
    EXPECT_EQ(parser.keyword_completions("sc"), (Strings{"scf", "scrf"}));
    EXPECT_TRUE(parser.knows_keyword("scr"));
    EXPECT_FALSE(parser.knows_keyword_exact("scr"));
}

TEST(RouteSchemaKnows, PrefixKeywordYieldsToExactMethodOrBasis) {
    const SimpleYAMLParser parser = make_parser();
    // stab: a prefix of the keyword stable, but an exact method.
    EXPECT_TRUE(parser.match_keyword("stab").resolves());
    EXPECT_FALSE(parser.knows_keyword("stab"));
    // gues: a prefix of guess, and an exact method.
    EXPECT_FALSE(parser.knows_keyword("gues"));
    // An exact keyword stays a keyword whatever else it is.
    EXPECT_TRUE(parser.knows_keyword("stable"));
    // stu: exact basis; a prefix of no keyword.
    EXPECT_FALSE(parser.knows_keyword("stu"));
}

TEST(RouteSchemaKnows, MethodsAndOptions) {
    const SimpleYAMLParser parser = make_parser();
    EXPECT_TRUE(parser.knows_method("becke"));
    EXPECT_FALSE(parser.knows_method_exact("becke"));
    EXPECT_FALSE(parser.knows_method("b3"));  // b3lyp, b3pw91
    EXPECT_EQ(parser.method_completions("b3"), (Strings{"b3lyp", "b3pw91"}));
    EXPECT_EQ(parser.method_completions("B3L"), (Strings{"b3lyp"}));
    EXPECT_TRUE(parser.knows_option("opt", "TIGHT"));
    EXPECT_TRUE(parser.knows_option_exact("optimize", "tight"));
    EXPECT_TRUE(parser.knows_option("optim", "calcf"));  // prefix keyword, prefix option
    EXPECT_FALSE(parser.knows_option("op", "tight"));     // opt or optcyc
    EXPECT_FALSE(parser.knows_option_exact("opt", "calcf"));
    EXPECT_FALSE(parser.knows_option("opt", "calc"));  // calcfc, calcall
    EXPECT_FALSE(parser.knows_option("freq", "tight"));  // no options stored
    EXPECT_FALSE(parser.knows_option("nonsense", "tight"));
    EXPECT_FALSE(parser.knows_option("opt", ""));
}

TEST(RouteSchemaKnows, MethodOptionsUnderTheFirstForm) {
    const SimpleYAMLParser parser = make_parser();
    // b3lyp resolves to the method group whose canonical name has no option
    // list; the list is found under its first form, becke3lyp.
    EXPECT_TRUE(parser.knows_option_exact("b3lyp", "frozencore"));
    EXPECT_EQ(parser.normalize_option("b3lyp", "frozen"), "fc");
    EXPECT_FALSE(parser.knows_option("hf", "full"));
}

// --- match_basis -----------------------------------------------------------------

TEST(RouteSchemaBasis, GroupsFirst) {
    const SimpleYAMLParser parser = make_parser();
    const GroupMatch m = parser.match_basis("6-311G");
    ASSERT_NE(m.group, nullptr);
    EXPECT_TRUE(m.exact);
    EXPECT_EQ(m.canonical, "6-311");
    EXPECT_TRUE(parser.knows_basis("sto"));  // sto-3g and stu: "sto" is a prefix of sto-3g only
    EXPECT_FALSE(parser.knows_basis_exact("sto"));
}

TEST(RouteSchemaBasis, ComposedByTheGraph) {
    const SimpleYAMLParser parser = make_parser();
    EXPECT_TRUE(parser.knows_basis_exact("6-31+G*"));
    EXPECT_TRUE(parser.knows_basis_exact("6-31++g(d)"));
    EXPECT_TRUE(parser.knows_basis_exact("6-31+g"));  // pol has an epsilon edge to exi
    EXPECT_TRUE(parser.knows_basis_exact("cc-pvtz"));  // through the include of cc
    EXPECT_TRUE(parser.knows_basis_exact("aug-cc-pvdz"));
    const GroupMatch m = parser.match_basis("aug-cc-pvqz");
    EXPECT_EQ(m.group, nullptr);
    EXPECT_TRUE(m.exact);
    EXPECT_EQ(m.canonical, "aug-cc-pvqz");
    EXPECT_FALSE(parser.knows_basis_exact("cc-pv"));
    EXPECT_FALSE(parser.knows_basis_exact("6-31+g**"));
}

TEST(RouteSchemaBasis, SingleGraphCompletion) {
    const SimpleYAMLParser parser = make_parser();
    const GroupMatch m = parser.match_basis("6-31+g(");
    ASSERT_TRUE(m.resolves());
    EXPECT_EQ(m.group, nullptr);
    EXPECT_FALSE(m.exact);
    EXPECT_EQ(m.canonical, "6-31+g(d)");
    EXPECT_EQ(parser.normalize_keyword("6-31+g("), "6-31+g(d)");
    // Several completions: no match.
    EXPECT_FALSE(parser.match_basis("cc-pv").resolves());
    EXPECT_EQ(parser.basis_completions("cc-pv"), (Strings{"cc-pvdz", "cc-pvqz", "cc-pvtz"}));
}

TEST(RouteSchemaBasis, ParenthesisFallback) {
    const SimpleYAMLParser parser = make_parser();
    const GroupMatch m = parser.match_basis("6-311g(2df,p)");
    ASSERT_TRUE(m.resolves());
    EXPECT_FALSE(m.exact);
    EXPECT_EQ(m.canonical, "6-311");
    EXPECT_TRUE(parser.knows_basis("sto-3g(d)"));
    // A "(" in the first position does not split.
    EXPECT_FALSE(parser.knows_basis("(d)"));
    EXPECT_FALSE(parser.knows_basis("nothing(d)"));
    EXPECT_FALSE(parser.knows_basis(""));
}

TEST(RouteSchemaBasis, Completions) {
    const SimpleYAMLParser parser = make_parser();
    // Group completions and graph completions together, sorted, unique.
    EXPECT_EQ(parser.basis_completions("6-31"),
              (Strings{"6-31", "6-31++g", "6-31++g(d)", "6-31++g*", "6-31+g", "6-31+g(d)",
                       "6-31+g*", "6-311"}));
    EXPECT_EQ(parser.basis_completions("st"), (Strings{"sto-3g", "stu"}));
    EXPECT_TRUE(parser.basis_completions("").empty());
    EXPECT_TRUE(parser.basis_completions("xyz").empty());
}

// --- Graph searches ----------------------------------------------------------

TEST(RouteSchemaGraph, ExactMatchRules) {
    SimpleYAMLParser parser;
    auto& m = parser.reset_model();
    m.states["s"] = {edge("ab", "t"), edge("a", "u")};
    m.states["t"] = {edge("", "exi")};  // a token edge with an empty token
    m.states["u"] = {edge("b", "v")};
    m.states["v"] = {edge("c", "exi")};
    m.includes["w"] = {"s"};
    m.states["x"] = {eps("")};
    EXPECT_TRUE(parser.graph_exact_match("s", "ab"));
    EXPECT_TRUE(parser.graph_exact_match("s", "abc"));  // through a, b, c
    EXPECT_FALSE(parser.graph_exact_match("s", "a"));
    EXPECT_FALSE(parser.graph_exact_match("s", "abcd"));
    EXPECT_TRUE(parser.graph_exact_match("w", "abc"));  // via the include
    EXPECT_TRUE(parser.graph_exact_match("exi", ""));
    EXPECT_FALSE(parser.graph_exact_match("", ""));     // empty state fails
    EXPECT_FALSE(parser.graph_exact_match("x", ""));    // epsilon to the empty name
    EXPECT_FALSE(parser.graph_exact_match("missing", "ab"));
}

TEST(RouteSchemaGraph, AcceptingThroughIncludesAndEpsilonAtTheEnd) {
    SimpleYAMLParser parser;
    auto& m = parser.reset_model();
    m.states["s"] = {edge("a", "t")};
    m.includes["t"] = {"u"};
    m.states["u"] = {eps("v")};
    m.includes["v"] = {"exi"};
    EXPECT_TRUE(parser.graph_exact_match("s", "a"));
    EXPECT_EQ(parser.graph_prefix_completions("s", "", 8, 96), (Strings{"a"}));
}

TEST(RouteSchemaGraph, EpsilonCyclesAndSelfIncludesEnd) {
    SimpleYAMLParser parser;
    auto& m = parser.reset_model();
    m.includes["a"] = {"a", "b"};
    m.includes["b"] = {"a"};
    m.states["a"] = {eps("b"), eps("a"), edge("x", "a")};
    m.states["b"] = {eps("a"), edge("y", "c")};
    m.states["c"] = {eps("c"), edge("z", "exi")};
    EXPECT_TRUE(parser.graph_exact_match("a", "xxyz"));
    EXPECT_FALSE(parser.graph_exact_match("a", "xxy"));
    EXPECT_FALSE(parser.graph_exact_match("a", "q"));
    EXPECT_EQ(parser.graph_prefix_completions("a", "xy", 8, 96), (Strings{"xyz"}));
    const Strings some = parser.graph_prefix_completions("a", "", 3, 96);
    EXPECT_EQ(some.size(), 3u);
    for (const auto& s : some) EXPECT_EQ(s.back(), 'z');
}

TEST(RouteSchemaGraph, CompletionBoundsAndOrder) {
    SimpleYAMLParser parser;
    auto& m = parser.reset_model();
    m.states["s"] = {edge("pre", "t")};
    m.states["t"] = {edge("b", "exi"), edge("a", "exi"), edge("ccc", "exi"), edge("dd", "t")};
    EXPECT_EQ(parser.graph_prefix_completions("s", "p", 2, 96), (Strings{"prea", "preb"}));
    EXPECT_EQ(parser.graph_prefix_completions("s", "prec", 8, 96), (Strings{"preccc"}));
    EXPECT_EQ(parser.graph_prefix_completions("s", "prec", 8, 5), Strings{});
    EXPECT_EQ(parser.graph_prefix_completions("s", "p", 0, 96), Strings{});
    EXPECT_EQ(parser.graph_prefix_completions("s", "x", 8, 96), Strings{});
    // Token longer than the rest of t: position jumps to the end.
    EXPECT_EQ(parser.graph_prefix_completions("s", "preddb", 8, 96), (Strings{"preddb"}));
    // The length bound keeps the dd loop finite.
    const Strings looped = parser.graph_prefix_completions("s", "pred", 100, 9);
    EXPECT_EQ(looped, (Strings{"predda", "preddb", "preddccc", "predddda", "preddddb"}));
    for (const auto& c : looped) {
        EXPECT_LE(c.size(), 9u);
        EXPECT_EQ(c.rfind("pred", 0), 0u);
    }
    EXPECT_TRUE(std::is_sorted(looped.begin(), looped.end()));
    EXPECT_NE(std::find(looped.begin(), looped.end(), "preddddb"), looped.end());
    EXPECT_NE(std::find(looped.begin(), looped.end(), "predda"), looped.end());
}

TEST(RouteSchemaGraph, AcceptingStateRecordsOnlyWhenConsumed) {
    SimpleYAMLParser parser;
    auto& m = parser.reset_model();
    m.states["s"] = {edge("ab", "exi")};
    EXPECT_EQ(parser.graph_prefix_completions("s", "abc", 8, 96), Strings{});
    EXPECT_EQ(parser.graph_prefix_completions("s", "ab", 8, 96), (Strings{"ab"}));
    EXPECT_EQ(parser.graph_prefix_completions("exi", "", 8, 96), (Strings{""}));
}

TEST(RouteSchemaGraph, ExponentialCandidateSetsStayBounded) {
    // Two loops with no way out: every candidate up to the length bound is
    // distinct, far too many to enumerate; the search must still end soon.
    SimpleYAMLParser parser;
    auto& m = parser.reset_model();
    m.states["s"] = {edge("a", "s"), edge("b", "s"), eps("t")};
    m.states["t"] = {edge("c", "s"), eps("s")};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(parser.graph_prefix_completions("s", "ab", 8, 96).empty());
    EXPECT_FALSE(parser.graph_exact_match("s", std::string(5000, 'a') + "x"));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(20));
}

TEST(RouteSchemaGraph, VeryLongChainsDoNotOverflowTheStack) {
    constexpr int kDepth = 200000;
    SimpleYAMLParser parser;
    auto& m = parser.reset_model();
    m.basis_state = "c0";
    for (int i = 0; i < kDepth; ++i) {
        const std::string name = "c" + std::to_string(i);
        const std::string next = "c" + std::to_string(i + 1);
        if (i % 2 == 0) {
            m.states[name] = {eps(next)};
        } else {
            m.includes[name] = {next};
        }
    }
    m.states["c" + std::to_string(kDepth)] = {edge("end", "exi")};
    EXPECT_TRUE(parser.graph_exact_match("c0", "end"));
    EXPECT_FALSE(parser.graph_exact_match("c0", "en"));
    EXPECT_TRUE(parser.knows_basis_exact("END"));
    // A long token chain: one character per state.
    SimpleYAMLParser letters;
    auto& l = letters.reset_model();
    const std::string word(3000, 'q');
    for (std::size_t i = 0; i < word.size(); ++i) {
        l.states["q" + std::to_string(i)] = {edge("q", "q" + std::to_string(i + 1))};
    }
    l.states["q" + std::to_string(word.size())] = {eps("exi")};
    EXPECT_TRUE(letters.graph_exact_match("q0", word));
    EXPECT_EQ(letters.graph_prefix_completions("q0", word, 8, 100000), (Strings{word}));
}

// --- Completions -------------------------------------------------------------

TEST(RouteSchemaCompletions, GroupCompletions) {
    const SimpleYAMLParser parser = make_parser();
    EXPECT_EQ(parser.keyword_completions("OP"), (Strings{"opt", "optcyc"}));
    EXPECT_EQ(parser.keyword_completions("opt"), (Strings{"opt", "optcyc"}));
    EXPECT_EQ(parser.keyword_completions("popul"), (Strings{"pop"}));  // canonical names
    EXPECT_TRUE(parser.keyword_completions("").empty());
    EXPECT_TRUE(parser.keyword_completions("   ").empty());
    EXPECT_TRUE(parser.keyword_completions("zz").empty());
    EXPECT_EQ(parser.keyword_completions("io"), (Strings{"iop("}));
}

TEST(RouteSchemaCompletions, OptionCompletionsAreForms) {
    const SimpleYAMLParser parser = make_parser();
    EXPECT_EQ(parser.option_completions("opt", "calc"), (Strings{"calcall", "calcfc"}));
    EXPECT_EQ(parser.option_completions("opt", "maxc"), (Strings{"maxcyc", "maxcycles"}));
    EXPECT_EQ(parser.option_completions("geom", "CH"), (Strings{"checkpoint", "chk"}));
    EXPECT_TRUE(parser.option_completions("freq", "a").empty());
    EXPECT_TRUE(parser.option_completions("nonsense", "a").empty());
    EXPECT_TRUE(parser.option_completions("opt", "").empty());
}

// --- Normalisation of names and equivalence ---------------------------------

TEST(RouteSchemaNormalize, KeywordPreferenceOrder) {
    const SimpleYAMLParser parser = make_parser();
    EXPECT_EQ(parser.normalize_keyword("Optimize"), "opt");         // exact keyword
    EXPECT_EQ(parser.normalize_keyword("stab"), "stab");            // exact method over prefix keyword
    EXPECT_EQ(parser.normalize_keyword("stu"), "stu");              // exact basis
    EXPECT_EQ(parser.normalize_keyword("6-31+g*"), "6-31+g*");      // exact graph basis
    EXPECT_EQ(parser.normalize_keyword("freq"), "freq");
    EXPECT_EQ(parser.normalize_keyword("frequ"), "freq");           // prefix keyword
    EXPECT_EQ(parser.normalize_keyword("beck"), "b3lyp");           // prefix method
    EXPECT_EQ(parser.normalize_keyword("aug-cc-pvd"), "aug-cc-pvdz");  // single completion
    EXPECT_EQ(parser.normalize_keyword("iop"), "iop");              // parenthesis form
    EXPECT_EQ(parser.normalize_keyword(" UNKNOWN "), "unknown");
    EXPECT_EQ(parser.normalize_keyword("sc"), "sc");                // ambiguous stays raw
}

TEST(RouteSchemaNormalize, Options) {
    const SimpleYAMLParser parser = make_parser();
    EXPECT_EQ(parser.normalize_option("opt", "MaxCycles"), "maxcyc");
    EXPECT_EQ(parser.normalize_option("opt", "fcr"), "readfc");
    EXPECT_EQ(parser.normalize_option("geom", "check"), "chk");
    EXPECT_EQ(parser.normalize_option("geom", "allcheckpoint"), "allchk");
    EXPECT_EQ(parser.normalize_option("opt", " Calc "), "calc");  // ambiguous: normalised word
    EXPECT_EQ(parser.normalize_option("zzz", "Tight"), "tight");
}

TEST(RouteSchemaEquivalence, Keywords) {
    const SimpleYAMLParser parser = make_parser();
    EXPECT_TRUE(parser.keywords_equivalent("opt", "OPTIMIZE"));
    EXPECT_TRUE(parser.keywords_equivalent("optim", "opt"));
    EXPECT_FALSE(parser.keywords_equivalent("opt", "optcyc"));
    EXPECT_TRUE(parser.keywords_equivalent("becke3lyp", "B3LYP"));
    EXPECT_FALSE(parser.keywords_equivalent("b3lyp", "hf"));
    EXPECT_TRUE(parser.keywords_equivalent("Foo", "foo"));
    EXPECT_FALSE(parser.keywords_equivalent("foo", "bar"));
    // One a keyword, the other a method: raw comparison.
    EXPECT_FALSE(parser.keywords_equivalent("opt", "hf"));
}

TEST(RouteSchemaEquivalence, Options) {
    const SimpleYAMLParser parser = make_parser();
    EXPECT_TRUE(parser.options_equivalent("opt", "maxcyc", "MAXCYCLES"));
    EXPECT_TRUE(parser.options_equivalent("opt", "maxcy", "maxcycl"));  // two abbreviations
    EXPECT_TRUE(parser.options_equivalent("opt", "readf", "fcre"));
    EXPECT_FALSE(parser.options_equivalent("opt", "calc", "calcfc"));  // calc is ambiguous
    EXPECT_FALSE(parser.options_equivalent("opt", "tight", "calcfc"));
    EXPECT_TRUE(parser.options_equivalent("opt", " Calc", "calc"));  // equal words
    EXPECT_TRUE(parser.options_equivalent("nokeyword", "X", "x"));
    EXPECT_FALSE(parser.options_equivalent("nokeyword", "x", "y"));
}

// --- classify ------------------------------------------------------------------

TEST(RouteSchemaClassify, Categories) {
    const SimpleYAMLParser parser = make_parser();
    EXPECT_EQ(parser.classify("OPT"), "job");
    EXPECT_EQ(parser.classify("optimi"), "job");
    EXPECT_EQ(parser.classify("geometry"), "geom");
    EXPECT_EQ(parser.classify("scrf"), "solvent");
    EXPECT_EQ(parser.classify("stable"), "other");  // exact keyword without category
    EXPECT_EQ(parser.classify("hf"), "method");
    EXPECT_EQ(parser.classify("sto-3g"), "basis");
    EXPECT_EQ(parser.classify("aug-cc-pvtz"), "basis");
    EXPECT_EQ(parser.classify("beck"), "other");  // inexact method
    EXPECT_EQ(parser.classify("unknownword"), "other");
    EXPECT_EQ(parser.classify(""), "other");
    EXPECT_EQ(parser.classify("  "), "other");
    // Not loaded: always other, whatever the groups say.
    const SimpleYAMLParser unloaded = make_parser(false);
    EXPECT_TRUE(unloaded.knows_method_exact("hf"));
    EXPECT_EQ(unloaded.classify("opt"), "other");
    EXPECT_EQ(unloaded.classify("hf"), "other");
}

// --- choose_preferred_form ---------------------------------------------------

TEST(RouteSchemaPreferredForm, Rules) {
    const std::map<std::string, std::string> none;
    const std::map<std::string, std::string> canon{{"optimize", "opt"}, {"population", "popx"}};
    EXPECT_EQ(g::choose_preferred_form({}, true, canon), "");
    EXPECT_EQ(g::choose_preferred_form({"optimize", "o"}, false, canon), "opt");
    EXPECT_EQ(g::choose_preferred_form({"x", "optimize"}, false, canon), "opt");
    EXPECT_EQ(g::choose_preferred_form({"population"}, true, canon), "popx");
    EXPECT_EQ(g::choose_preferred_form({"frequency"}, true, none), "freq");
    EXPECT_EQ(g::choose_preferred_form({"frequency"}, false, none), "frequency");
    EXPECT_EQ(g::choose_preferred_form({"population", "pp"}, true, none), "pop");
    EXPECT_EQ(g::choose_preferred_form({"population", "pp"}, false, none), "pp");
    EXPECT_EQ(g::choose_preferred_form({"cas", "casscf"}, false, none), "casscf");
    EXPECT_EQ(g::choose_preferred_form({"zeta", "beta", "alpha"}, false, none), "beta");
    EXPECT_EQ(g::choose_preferred_form({"abcd", "abc", "xyz"}, true, none), "abc");
}

}  // namespace

// YAML route schema loading: document keys, the state graph,
// syntax successors, specs, the five group families, categories, and hostile
// documents (wrong shapes, wrong types, self-including states, cycles, deep
// chains).

#include "input/gaussian/route_schema.hpp"
#include "input/gaussian/route_schema_image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using tarn::input::gaussian::CandidateGroup;
using tarn::input::gaussian::GraphEdge;
using tarn::input::gaussian::SimpleYAMLParser;
using Strings = std::vector<std::string>;

namespace fs = std::filesystem;

/// A schema document in a temporary file, removed at the end of the test.
class TempYaml {
public:
    explicit TempYaml(const std::string& text) {
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("tarn_route_schema_" + std::to_string(::getpid()) + "_" +
                 std::to_string(counter++) + ".yaml");
        std::ofstream out(path_, std::ios::binary);
        out << text;
    }
    ~TempYaml() {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    TempYaml(const TempYaml&) = delete;
    TempYaml& operator=(const TempYaml&) = delete;
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

bool load(SimpleYAMLParser& parser, const std::string& text) {
    const TempYaml file(text);
    return parser.load_from_file(file.path());
}

Strings forms_of(const CandidateGroup& group) { return group.forms; }

const CandidateGroup* find_group(const std::vector<CandidateGroup>& groups,
                                 const std::string& canonical) {
    for (const CandidateGroup& group : groups) {
        if (group.canonical == canonical) return &group;
    }
    return nullptr;
}

Strings canonicals(const std::vector<CandidateGroup>& groups) {
    Strings out;
    for (const CandidateGroup& group : groups) out.push_back(group.canonical);
    return out;
}

bool has_edge(const SimpleYAMLParser& parser, const std::string& state, const std::string& token,
              const std::string& next, bool epsilon) {
    const auto& states = parser.model().states;
    const auto it = states.find(state);
    if (it == states.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const GraphEdge& edge) {
        return edge.token == token && edge.next == next && edge.epsilon == epsilon;
    });
}

// A small schema touching every part of the document format.
const char* const kSchema = R"yaml(
case_sensitive: false
top_level:
  entry_state: GCL
  procedure_state: Proc
states:
  GCL:
    includes: [Basis, Kw, Proc]
    entries:
      - forms: [opt, optimize]
        next: OptEq
      - forms: [frequency]
        next: FreqEq
      - forms: [population, pop]
        next: PopEq
      - forms: [geom, geometry]
        next: GeomEq
      - forms: [cbs]
        next: CbsSuffix
        consume: true
      - forms: [scf]
        next: GCL
        consume: true
      - forms: [noforms]
      - next: GCL
  Kw:
    entries:
      - forms: [nosymm, nosymmetry]
        next: GCL
      - forms: [nosymm, nosymmetry]
        next: GCL
  CbsSuffix:
    entries:
      - forms: [-4m]
        next: GCL
      - forms: [-qb3]
        next: Exi
  OptEq:
    syntax:
      transitions:
        - forms: ["=", "("]
          next: OptOpts
        - forms: ["=x"]
          next: OptOther
    specs:
      - spec: NUL
        next: Exi
      - spec: other
        next: OptOther
  OptOpts:
    entries:
      - forms: [tight]
        next: OptOpts
      - forms: [calcfc]
        next: OptOpts
      - forms: [calcall]
        next: OptOpts
      - forms: [maxcycles, maxcyc]
        next: OptOpts
    syntax:
      transitions:
        - forms: [","]
          next: OptOpts
        - forms: [")"]
          next: GCL
  OptOther:
    entries:
      - forms: [bogus]
        next: Exi
  FreqEq:
    syntax:
      transitions:
        - forms: ["="]
          next: FreqOpts
  FreqOpts:
    entries:
      - forms: [raman]
        next: Exi
      - forms: [noraman]
        next: Exi
  GeomEq:
    syntax:
      transitions:
        - forms: ["="]
          next: GeomDefault
  GeomDefault:
    entries:
      - forms: [wrong]
        next: Exi
  GeomOpts:
    entries:
      - forms: [checkpoint, chk]
        next: Exi
      - forms: [allcheckpoint, allchk]
        next: Exi
      - forms: [connectivity]
        next: Exi
  PopEq:
    specs:
      - spec: nul
        next: Exi
  Proc:
    includes: [DFT]
    entries:
      - forms: [hf]
        next: MethOpts
      - forms: [casscf, cas]
        next: MethOpts
        action: {result: xprc, value: 5}
      - forms: [oniom]
        next: MethOpts
        action: {result: XPRC, value: 100000000}
      - forms: [mp2x]
        next: MethOpts
        action: {result: xprc, value: 99999999}
      - forms: [external]
        next: Extern
      - forms: [zindo]
        next: MethOpts
        action: {result: link, value: abc}
  DFT:
    entries:
      - forms: [becke3lyp, b3lyp]
        next: MethOpts
  MethOpts:
    syntax:
      transitions:
        - forms: ["("]
          next: MethList
  MethList:
    entries:
      - forms: [full]
        next: MethList
      - forms: [fc, frozencore]
        next: MethList
  Extern:
  Basis:
    entries:
      - forms: [sto-3g]
        next: Exi
      - forms: [6-31g, 6-31]
        next: Exi
    syntax:
      transitions:
        - forms: ["6-311"]
          next: B6311
        - forms: [cc-pv]
          next: CcZeta
  B6311:
    syntax:
      transitions:
        - forms: ["g", "+g"]
          next: Pol
  Pol:
    specs:
      - spec: nul
        next: Exi
    syntax:
      transitions:
        - forms: ["*", "(d)"]
          next: Exi
  CcZeta:
    syntax:
      transitions:
        - forms: [dz]
          next: Exi
  Exi:
metadata:
  canonical_forms:
    opt: optimize
  option_states:
    geometry: [GeomOpts]
  pure_dft:
    exchange_components: [b, s]
    correlation_components: [lyp, vwn]
    prefixes: [r, ro, u]
    aliases:
      lsda: svwn
      other: svwn
  categories:
    job: [opt, freq]
    geom: [geometry]
    scf: [scf]
)yaml";

class LoadedSchema : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(load(parser, kSchema)); }
    SimpleYAMLParser parser;
};

TEST_F(LoadedSchema, DocumentKeysAndStateNames) {
    const auto& m = parser.model();
    EXPECT_TRUE(m.loaded);
    EXPECT_FALSE(m.case_sensitive);
    EXPECT_EQ(m.entry_state, "gcl");
    EXPECT_EQ(m.procedure_state, "proc");
    EXPECT_EQ(m.basis_state, "basis");
    ASSERT_TRUE(m.includes.count("gcl"));
    EXPECT_EQ(m.includes.at("gcl"), (Strings{"basis", "kw", "proc"}));
    EXPECT_EQ(m.includes.at("proc"), (Strings{"dft"}));
    EXPECT_EQ(m.canonical_forms.at("optimize"), "opt");
}

TEST_F(LoadedSchema, EntriesBecomeEdgesInOrder) {
    const auto& edges = parser.model().states.at("gcl");
    ASSERT_GE(edges.size(), 3u);
    EXPECT_EQ(edges[0].token, "opt");
    EXPECT_EQ(edges[0].next, "opteq");
    EXPECT_FALSE(edges[0].epsilon);
    EXPECT_EQ(edges[1].token, "optimize");
    EXPECT_EQ(edges[2].token, "frequency");
    // An entry without next leads to the empty state name; an entry
    // without a forms sequence is skipped entirely.
    EXPECT_TRUE(has_edge(parser, "gcl", "noforms", "", false));
    EXPECT_EQ(edges.size(), 10u);

}

TEST_F(LoadedSchema, SyntaxTransitionsAndSuccessors) {
    EXPECT_TRUE(has_edge(parser, "opteq", "=", "optopts", false));
    EXPECT_TRUE(has_edge(parser, "opteq", "(", "optopts", false));
    EXPECT_TRUE(has_edge(parser, "opteq", "=x", "optother", false));
    // "=" and "(" make optopts a syntax successor: its words are options of
    // opt. "=x" only adds an edge: bogus is not an option.
    EXPECT_TRUE(parser.knows_option_exact("opt", "tight"));
    EXPECT_TRUE(parser.knows_option_exact("opt", "maxcyc"));
    EXPECT_FALSE(parser.knows_option("opt", "bogus"));
}

TEST_F(LoadedSchema, SpecNulIsAnEpsilonEdgeOtherSpecsNothing) {
    EXPECT_TRUE(has_edge(parser, "opteq", "", "exi", true));
    EXPECT_FALSE(has_edge(parser, "opteq", "", "optother", true));
    const auto& edges = parser.model().states.at("opteq");
    // Two syntax edges, then one for "=x", then the one epsilon edge.
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_TRUE(edges[3].epsilon);
}

TEST_F(LoadedSchema, KeywordGroupsAreRecanonicalised) {
    const auto& kw = parser.model().keyword_groups;
    const CandidateGroup* freq = find_group(kw, "freq");
    ASSERT_NE(freq, nullptr);
    EXPECT_EQ(forms_of(*freq), (Strings{"frequency"}));
    EXPECT_NE(find_group(kw, "pop"), nullptr);
    EXPECT_NE(find_group(kw, "opt"), nullptr);  // canonical_forms
    EXPECT_EQ(parser.normalize_keyword("optimize"), "opt");
    EXPECT_EQ(parser.normalize_keyword("FREQUENCY"), "freq");
    EXPECT_EQ(parser.normalize_keyword("freq"), "freq");  // prefix of frequency
    // Basis and procedure words are not keywords.
    EXPECT_FALSE(parser.knows_keyword_exact("sto-3g"));
    EXPECT_FALSE(parser.knows_keyword_exact("b3lyp"));
    EXPECT_TRUE(parser.knows_keyword_exact("noforms"));
    EXPECT_TRUE(parser.model().keyword_groups[6].state.empty());
}

TEST_F(LoadedSchema, DuplicateEntriesGiveOneGroup) {
    const auto names = canonicals(parser.model().keyword_groups);
    EXPECT_EQ(std::count(names.begin(), names.end(), "nosymm"), 1);
}

TEST_F(LoadedSchema, CompositeSpellingsOfConsumingKeywords) {
    const auto& kw = parser.model().keyword_groups;
    EXPECT_NE(find_group(kw, "cbs-4m"), nullptr);
    EXPECT_NE(find_group(kw, "cbs-qb3"), nullptr);
    EXPECT_TRUE(parser.knows_keyword_exact("CBS-QB3"));
    // Composites come after the collected groups, in sorted text order.
    const auto names = canonicals(kw);
    const auto base = std::find(names.begin(), names.end(), "cbs");
    const auto c1 = std::find(names.begin(), names.end(), "cbs-4m");
    const auto c2 = std::find(names.begin(), names.end(), "cbs-qb3");
    EXPECT_LT(base, c1);
    EXPECT_LT(c1, c2);
    // scf consumes but leads back to the entry state: no composites.
    EXPECT_EQ(parser.keyword_completions("scf"), (Strings{"scf"}));
}

TEST_F(LoadedSchema, ProcedureWordsByAction) {
    // No action, ordinary next: method only.
    EXPECT_TRUE(parser.knows_method_exact("hf"));
    EXPECT_FALSE(parser.knows_keyword_exact("hf"));
    // xprc with a small value: method only.
    EXPECT_TRUE(parser.knows_method_exact("casscf"));
    EXPECT_FALSE(parser.knows_keyword_exact("casscf"));
    EXPECT_EQ(parser.normalize_keyword("cas"), "casscf");
    // xprc with 100000000: both (the result is normalised, so XPRC counts).
    EXPECT_TRUE(parser.knows_method_exact("oniom"));
    EXPECT_TRUE(parser.knows_keyword_exact("oniom"));
    // xprc with 99999999: method only.
    EXPECT_TRUE(parser.knows_method_exact("mp2x"));
    EXPECT_FALSE(parser.knows_keyword_exact("mp2x"));
    // No action, next Extern: keyword, not method.
    EXPECT_TRUE(parser.knows_keyword_exact("external"));
    EXPECT_FALSE(parser.knows_method_exact("external"));
    // Another action result (a value that is not an integer counts as 0):
    // keyword only.
    EXPECT_TRUE(parser.knows_keyword_exact("zindo"));
    EXPECT_FALSE(parser.knows_method_exact("zindo"));
    // Included procedure state: b3lyp is a method; the procedure collection
    // does not recanonicalise, the shortest form wins.
    EXPECT_EQ(parser.normalize_keyword("becke3lyp"), "b3lyp");
}

TEST_F(LoadedSchema, BasisGroupsAndGraph) {
    EXPECT_TRUE(parser.knows_basis_exact("sto-3g"));
    EXPECT_EQ(parser.normalize_keyword("6-31g"), "6-31");
    // Composed by the graph, not a group.
    EXPECT_EQ(find_group(parser.model().basis_groups, "6-311+g*"), nullptr);
    EXPECT_TRUE(parser.knows_basis_exact("6-311+G*"));
    EXPECT_TRUE(parser.knows_basis_exact("6-311g"));
    EXPECT_TRUE(parser.knows_basis_exact("6-311g(d)"));
    EXPECT_FALSE(parser.knows_basis_exact("6-311"));
    // A prefix with one graph completion resolves to it.
    const auto cc = parser.match_basis("cc-p");
    EXPECT_TRUE(cc.resolves());
    EXPECT_FALSE(cc.exact);
    EXPECT_EQ(cc.canonical, "cc-pvdz");
    EXPECT_EQ(parser.basis_completions("6-311+"),
              (Strings{"6-311+g", "6-311+g(d)", "6-311+g*"}));
}

TEST_F(LoadedSchema, PureDftFunctionals) {
    const auto& methods = parser.model().method_groups;
    const auto names = canonicals(methods);
    const auto blyp = std::find(names.begin(), names.end(), "blyp");
    ASSERT_NE(blyp, names.end());
    ASSERT_LE(blyp + 4, names.end());
    EXPECT_EQ(Strings(blyp, blyp + 4), (Strings{"blyp", "rblyp", "roblyp", "ublyp"}));
    const CandidateGroup* lsda = find_group(methods, "lsda");
    ASSERT_NE(lsda, nullptr);
    EXPECT_EQ(lsda->forms, (Strings{"lsda", "svwn"}));
    EXPECT_TRUE(lsda->state.empty());
    const CandidateGroup* rlsda = find_group(methods, "rlsda");
    ASSERT_NE(rlsda, nullptr);
    EXPECT_EQ(rlsda->forms, (Strings{"rlsda", "rsvwn"}));
    EXPECT_TRUE(parser.keywords_equivalent("svwn", "LSDA"));
    // The first alias entry for a name wins: "other" is no spelling.
    EXPECT_FALSE(parser.knows_method_exact("other"));
    // 4 pairs times 4 spellings.
    std::size_t generated = 0;
    for (const auto& g : methods) generated += g.state.empty() ? 1 : 0;
    EXPECT_EQ(generated, 16u);
}

TEST_F(LoadedSchema, OptionGroups) {
    const auto& options = parser.model().option_groups;
    ASSERT_TRUE(options.count("opt"));
    EXPECT_EQ(canonicals(options.at("opt")), (Strings{"tight", "calcfc", "calcall", "maxcyc"}));
    ASSERT_TRUE(options.count("freq"));
    EXPECT_TRUE(parser.knows_option_exact("frequency", "raman"));
    // option_states: geometry resolves to geom; its options come from
    // GeomOpts, not from its next state.
    EXPECT_TRUE(parser.knows_option_exact("geom", "allchk"));
    EXPECT_FALSE(parser.knows_option("geom", "wrong"));
    EXPECT_EQ(parser.normalize_option("geom", "check"), "chk");
    EXPECT_EQ(parser.normalize_option("geom", "allcheckpoint"), "allchk");
    // Methods have options too.
    EXPECT_TRUE(parser.knows_option_exact("hf", "frozencore"));
    EXPECT_TRUE(parser.knows_option_exact("b3lyp", "full"));
    // Words without options get no entry.
    EXPECT_FALSE(options.count("nosymm"));
    EXPECT_FALSE(options.count("blyp"));
}

TEST_F(LoadedSchema, Categories) {
    const auto& categories = parser.model().categories;
    EXPECT_EQ(categories.at("opt"), "job");
    EXPECT_EQ(categories.at("freq"), "job");
    EXPECT_EQ(categories.at("geom"), "geom");
    EXPECT_EQ(parser.classify("Optimize"), "job");
    EXPECT_EQ(parser.classify("b3lyp"), "method");
    EXPECT_EQ(parser.classify("6-311+g*"), "basis");
    EXPECT_EQ(parser.classify("nosymm"), "other");
    EXPECT_EQ(parser.classify("xyzzy"), "other");
}

TEST(RouteSchemaYaml, MinimalDocumentKeepsDefaults) {
    SimpleYAMLParser parser;
    ASSERT_TRUE(load(parser, "states: {}\n"));
    EXPECT_TRUE(parser.loaded());
    EXPECT_EQ(parser.model().entry_state, "gcl");
    EXPECT_EQ(parser.model().procedure_state, "proc");
    EXPECT_EQ(parser.model().basis_state, "basis");
    EXPECT_TRUE(parser.model().keyword_groups.empty());
}

TEST(RouteSchemaYaml, TopLevelStateNames) {
    SimpleYAMLParser parser;
    ASSERT_TRUE(load(parser, R"(
top_level: {entry_state: Start, procedure_state: Methods}
states:
  Start:
    entries:
      - forms: [opt]
        next: Start
  Methods:
    entries:
      - forms: [hf]
        next: Start
)"));
    EXPECT_EQ(parser.model().entry_state, "start");
    EXPECT_EQ(parser.model().procedure_state, "methods");
    EXPECT_TRUE(parser.knows_keyword_exact("opt"));
    EXPECT_TRUE(parser.knows_method_exact("hf"));
}

TEST(RouteSchemaYaml, CaseSensitiveKeepsLetterCase) {
    SimpleYAMLParser parser;
    ASSERT_TRUE(load(parser, R"(
case_sensitive: true
states:
  GCL:
    entries:
      - forms: [Opt]
        next: Exi
)"));
    EXPECT_TRUE(parser.model().case_sensitive);
    EXPECT_EQ(parser.model().entry_state, "GCL");
    EXPECT_TRUE(parser.knows_keyword_exact("Opt"));
    EXPECT_FALSE(parser.knows_keyword("OPT"));
}

TEST(RouteSchemaYaml, LoadingGivesTheHandleAFreshModel) {
    SimpleYAMLParser first;
    ASSERT_TRUE(load(first, kSchema));
    SimpleYAMLParser second = first;  // shares the model
    EXPECT_EQ(&first.model(), &second.model());
    ASSERT_TRUE(load(second, "states: {}\n"));
    EXPECT_NE(&first.model(), &second.model());
    EXPECT_TRUE(first.knows_keyword_exact("opt"));
    EXPECT_FALSE(second.knows_keyword_exact("opt"));
}

TEST(RouteSchemaYaml, OptionListsOfOneCanonicalNameAreMerged) {
    // Two keyword groups named pop (pop, and population recanonicalised),
    // each with its own options; and option_states listing two states.
    SimpleYAMLParser parser;
    ASSERT_TRUE(load(parser, R"(
states:
  GCL:
    entries:
      - {forms: [pop], next: PopA}
      - {forms: [population], next: PopB}
      - {forms: [scrf], next: ScrfEq}
  PopA:
    entries:
      - {forms: [full], next: Exi}
  PopB:
    entries:
      - {forms: [minimal], next: Exi}
      - {forms: [full], next: Exi}
  ScrfEq:
    entries:
      - {forms: [ignored], next: Exi}
  SolventA:
    entries:
      - {forms: [pcm], next: Exi}
      - {forms: [smd], next: Exi}
  SolventB:
    entries:
      - {forms: [smd], next: Exi}
      - {forms: [cpcm], next: Exi}
metadata:
  option_states:
    scrf: [SolventA, SolventB]
)"));
    const auto& options = parser.model().option_groups;
    ASSERT_TRUE(options.count("pop"));
    EXPECT_EQ(canonicals(options.at("pop")), (Strings{"full", "minimal"}));
    ASSERT_TRUE(options.count("scrf"));
    EXPECT_EQ(canonicals(options.at("scrf")), (Strings{"pcm", "smd", "cpcm"}));
    EXPECT_TRUE(parser.knows_option_exact("population", "minimal"));
}

TEST(RouteSchemaYaml, OptionCollectionStopsAtTheEntryState) {
    // An option state that includes the entry state does not make every
    // keyword an option.
    SimpleYAMLParser parser;
    ASSERT_TRUE(load(parser, R"(
states:
  GCL:
    entries:
      - {forms: [opt], next: OptEq}
      - {forms: [freq], next: GCL}
  OptEq:
    includes: [GCL, Ret, Exi]
    entries:
      - {forms: [tight], next: OptEq}
    syntax:
      transitions:
        - {forms: ["="], next: GCL}
        - {forms: ["("], next: Ret}
  Ret:
    entries:
      - {forms: [retword], next: Exi}
  Exi:
    entries:
      - {forms: [exiword], next: Exi}
)"));
    const auto& options = parser.model().option_groups;
    ASSERT_TRUE(options.count("opt"));
    EXPECT_EQ(canonicals(options.at("opt")), (Strings{"tight"}));
}

// --- Failures --------------------------------------------------------------

TEST(RouteSchemaYamlFailure, MissingFileOrStates) {
    SimpleYAMLParser parser;
    EXPECT_FALSE(parser.load_from_file("/nonexistent/dir/schema.yaml"));
    EXPECT_FALSE(parser.load_from_file(""));
    EXPECT_FALSE(parser.load_from_file(fs::temp_directory_path().string()));
    EXPECT_FALSE(parser.load_from_file("/dev/null"));
    EXPECT_FALSE(parser.load_from_file("/dev/zero"));  // a device reads as empty, not endlessly
    EXPECT_FALSE(load(parser, ""));
    EXPECT_FALSE(load(parser, "case_sensitive: false\n"));
    EXPECT_FALSE(load(parser, "states: [GCL, Proc]\n"));
    EXPECT_FALSE(load(parser, "states: GCL\n"));
    EXPECT_FALSE(load(parser, "- states\n- GCL\n"));
    EXPECT_FALSE(load(parser, "just a scalar\n"));
    EXPECT_FALSE(parser.loaded());
}

TEST(RouteSchemaYamlFailure, SyntaxErrors) {
    SimpleYAMLParser parser;
    EXPECT_FALSE(load(parser, "states: {GCL: [\n"));
    EXPECT_FALSE(load(parser, "states:\n  GCL:\n    entries: [forms: [a\n"));
    EXPECT_FALSE(load(parser, "states: {a: 1}\n\t- bad: indentation\n  x"));
}

TEST(RouteSchemaYamlFailure, WrongValueTypes) {
    SimpleYAMLParser parser;
    // consume is not a boolean
    EXPECT_FALSE(load(parser, R"(
states:
  GCL:
    entries:
      - forms: [opt]
        next: Exi
        consume: maybe
)"));
    EXPECT_FALSE(parser.loaded());
    EXPECT_TRUE(parser.model().keyword_groups.empty());
    EXPECT_FALSE(load(parser, "case_sensitive: perhaps\nstates: {}\n"));
    EXPECT_FALSE(load(parser, "case_sensitive: [true]\nstates: {}\n"));
    // next is a sequence where a string is read
    EXPECT_FALSE(load(parser, R"(
states:
  GCL:
    entries:
      - forms: [opt]
        next: [a, b]
)"));
    EXPECT_FALSE(load(parser, "top_level: {entry_state: {a: b}}\nstates: {}\n"));
    EXPECT_FALSE(load(parser, "states:\n  [a, b]: {}\n"));
    EXPECT_FALSE(load(parser, R"(
states:
  GCL:
    specs:
      - spec: [nul]
        next: Exi
)"));
}

TEST(RouteSchemaYamlFailure, WrongShapesAreSkipped) {
    SimpleYAMLParser parser;
    // Structures of the wrong kind are ignored; non-scalar sequence items
    // are ignored where words are expected.
    ASSERT_TRUE(load(parser, R"(
top_level: [x]
metadata: 7
states:
  GCL:
    includes: Basis
    entries:
      - 42
      - forms: opt
        next: Exi
      - forms: [[nested], {a: b}, "", "  ", ok]
        next: Exi
    syntax: [1, 2]
    specs: {spec: nul}
  Other: [1, 2, 3]
  Empty:
)"));
    EXPECT_EQ(parser.model().entry_state, "gcl");
    EXPECT_FALSE(parser.knows_keyword("opt"));
    EXPECT_TRUE(parser.knows_keyword_exact("ok"));
    ASSERT_EQ(parser.model().keyword_groups.size(), 1u);
    EXPECT_EQ(parser.model().keyword_groups[0].forms, (Strings{"ok"}));
    EXPECT_TRUE(parser.model().includes.empty());
}

TEST(RouteSchemaYaml, NonIntegerActionValueCountsAsZero) {
    SimpleYAMLParser parser;
    ASSERT_TRUE(load(parser, R"(
states:
  Proc:
    entries:
      - forms: [big]
        next: Exi
        action: {result: xprc, value: lots}
      - forms: [bigger]
        next: Exi
        action: {result: xprc, value: 100000000}
)"));
    EXPECT_TRUE(parser.knows_method_exact("big"));
    EXPECT_FALSE(parser.knows_keyword_exact("big"));
    EXPECT_TRUE(parser.knows_keyword_exact("bigger"));
}

TEST(RouteSchemaYaml, FailedLoadLeavesAnEmptyModel) {
    SimpleYAMLParser parser;
    ASSERT_TRUE(load(parser, kSchema));
    EXPECT_FALSE(load(parser, "states: []\n"));
    EXPECT_FALSE(parser.loaded());
    EXPECT_FALSE(parser.knows_keyword("opt"));
    EXPECT_EQ(parser.classify("opt"), "other");
}

// --- Hostile graphs --------------------------------------------------------

TEST(RouteSchemaYamlHostile, SelfIncludingStatesAndEpsilonCycles) {
    SimpleYAMLParser parser;
    ASSERT_TRUE(load(parser, R"(
states:
  GCL:
    includes: [GCL, Loop]
    entries:
      - forms: [opt]
        next: OptEq
      - forms: [cyc]
        next: A
        consume: true
  Loop:
    includes: [Loop, GCL]
    entries:
      - forms: [loopy]
        next: GCL
  OptEq:
    includes: [OptEq]
    syntax:
      transitions:
        - forms: ["="]
          next: OptEq
        - forms: ["("]
          next: Opts
  Opts:
    includes: [Opts]
    entries:
      - forms: [tight]
        next: Opts
    syntax:
      transitions:
        - forms: [","]
          next: OptEq
  A:
    includes: [A]
    specs:
      - {spec: nul, next: B}
    entries:
      - forms: [x]
        next: A
  B:
    specs:
      - {spec: nul, next: A}
    entries:
      - forms: [y]
        next: B
  Basis:
    includes: [Basis, BB]
    specs:
      - {spec: nul, next: BB}
  BB:
    includes: [Basis]
    specs:
      - {spec: nul, next: Basis}
    entries:
      - forms: [z]
        next: Basis
)"));
    EXPECT_TRUE(parser.knows_keyword_exact("opt"));
    EXPECT_TRUE(parser.knows_keyword_exact("loopy"));
    EXPECT_TRUE(parser.knows_option_exact("opt", "tight"));
    // cyc never reaches an end state: no composites.
    EXPECT_EQ(parser.keyword_completions("cyc"), (Strings{"cyc"}));
    // The basis graph loops without an accepting state.
    EXPECT_FALSE(parser.knows_basis_exact("zzz"));
    EXPECT_EQ(parser.basis_completions("z"), (Strings{"z"}));  // the group of BB
    EXPECT_FALSE(parser.knows_basis("q"));
}

TEST(RouteSchemaYamlHostile, CompositeSpellingsAreBounded) {
    // Two token loops before the end: the number of texts is capped at 64
    // and no text is longer than 64 characters.
    SimpleYAMLParser parser;
    ASSERT_TRUE(load(parser, R"(
states:
  GCL:
    entries:
      - forms: [k]
        next: S
        consume: true
  S:
    entries:
      - forms: [a]
        next: S
      - forms: [b]
        next: S
      - forms: [";"]
        next: Exi
      - forms: ["with blank"]
        next: Exi
)"));
    const auto& kw = parser.model().keyword_groups;
    EXPECT_LE(kw.size(), 1u + 64u);
    EXPECT_GT(kw.size(), 1u);
    for (const auto& g : kw) {
        EXPECT_LE(g.canonical.size(), 1u + 64u);
        EXPECT_EQ(g.canonical.find(' '), std::string::npos);
    }
}

TEST(RouteSchemaYamlHostile, CompositeWalksShareOneBudget) {
    // Every "loopN" keyword leads into a two-token loop that never reaches an
    // end state, so its walk could expand nodes without end. The walks share
    // one budget: the first keyword still gets its composite spelling, the
    // loops use up the rest, and a keyword walked after them gets none, so
    // many such keywords cost no more than one.
    std::string doc = "states:\n  GCL:\n    entries:\n"
                      "      - {forms: [first], next: T, consume: true}\n";
    for (int i = 0; i < 40; ++i) {
        doc += "      - {forms: [loop" + std::to_string(i) + "], next: S, consume: true}\n";
    }
    doc += "      - {forms: [last], next: T, consume: true}\n"
           "  S:\n    entries:\n      - {forms: [a], next: S}\n      - {forms: [b], next: S}\n"
           "  T:\n    entries:\n      - {forms: [';'], next: Exi}\n";
    SimpleYAMLParser parser;
    ASSERT_TRUE(load(parser, doc));
    EXPECT_TRUE(parser.knows_keyword_exact("first;"));
    EXPECT_TRUE(parser.knows_keyword_exact("loop39"));
    EXPECT_TRUE(parser.knows_keyword_exact("last"));
    EXPECT_FALSE(parser.knows_keyword_exact("last;"));
}

TEST(RouteSchemaYamlHostile, LongChainsDoNotOverflowTheStack) {
    // 5000 states chained by includes, by epsilon edges and by syntax
    // successors.
    constexpr int kDepth = 5000;
    std::string doc = "states:\n  GCL:\n    includes: [I0]\n    entries:\n"
                      "      - {forms: [deep], next: E0, consume: true}\n"
                      "      - {forms: [opt], next: O0}\n";
    for (int i = 0; i < kDepth; ++i) {
        const std::string n = std::to_string(i);
        const std::string next = std::to_string(i + 1);
        doc += "  I" + n + ":\n    includes: [I" + next + "]\n";
        doc += "  E" + n + ":\n    specs: [{spec: nul, next: E" + next + "}]\n";
        doc += "  O" + n + ":\n    syntax: {transitions: [{forms: ['='], next: O" + next + "}]}\n";
    }
    doc += "  I" + std::to_string(kDepth) + ":\n    entries: [{forms: [bottom], next: GCL}]\n";
    doc += "  E" + std::to_string(kDepth) + ":\n    entries: [{forms: [tail], next: Exi}]\n";
    doc += "  O" + std::to_string(kDepth) + ":\n    entries: [{forms: [last], next: Exi}]\n";
    doc += "  Basis:\n    specs: [{spec: nul, next: E0}]\n";
    SimpleYAMLParser parser;
    ASSERT_TRUE(load(parser, doc));
    EXPECT_TRUE(parser.knows_keyword_exact("bottom"));
    EXPECT_TRUE(parser.knows_keyword_exact("deeptail"));
    EXPECT_TRUE(parser.knows_option_exact("opt", "last"));
    EXPECT_TRUE(parser.knows_basis_exact("tail"));
    EXPECT_EQ(parser.basis_completions("ta"), (Strings{"tail"}));
}

TEST(RouteSchemaYamlHostile, DeeplyNestedDocumentFailsCleanly) {
    SimpleYAMLParser parser;
    std::string doc = "states:\n  GCL:\n    entries: ";
    doc += std::string(100000, '[');
    doc += std::string(100000, ']');
    doc += "\n";
    EXPECT_FALSE(load(parser, doc));
}

TEST(RouteSchemaYamlHostile, BinaryGarbage) {
    SimpleYAMLParser parser;
    std::string doc;
    for (int i = 0; i < 4096; ++i) doc.push_back(static_cast<char>((i * 131 + 7) % 256));
    EXPECT_FALSE(load(parser, doc));
}

TEST(RouteSchemaYaml, TextEntryPointMatchesTheFileEntryPoint) {
    std::string garbage;
    for (int i = 0; i < 512; ++i) garbage.push_back(static_cast<char>((i * 131 + 7) % 256));
    const struct {
        const char* name;
        std::string text;
        bool loads;
    } cases[] = {
        {"full schema", kSchema, true},
        {"minimal", "states:\n  GCL: {}\n", true},
        // A reader that stopped at the nul byte would load "states: {G: }".
        {"nul byte", std::string("states:\n  G\0CL: {}\n", 19), false},
        {"no states", "top_level: {entry_state: GCL}\n", false},
        {"syntax error", "states: {GCL: [\n", false},
        {"wrong value type", "case_sensitive: maybe\nstates: {GCL: {}}\n", false},
        {"binary garbage", garbage, false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleYAMLParser from_file;
        SimpleYAMLParser from_text;
        // A previous model must not survive either load.
        ASSERT_TRUE(load(from_text, kSchema));
        EXPECT_EQ(load(from_file, c.text), c.loads);
        EXPECT_EQ(from_text.load_from_text(c.text), c.loads);
        EXPECT_EQ(from_text.loaded(), from_file.loaded());
        EXPECT_EQ(tarn::input::gaussian::write_schema_image(from_text.model()),
                  tarn::input::gaussian::write_schema_image(from_file.model()));
        EXPECT_EQ(from_text.normalize_keyword("geometry"), from_file.normalize_keyword("geometry"));
    }
}

}  // namespace

// The route vocabulary document: resources/schemas/input/gaussian_route.yaml.
//
// Checks the shape the rest of the program relies on (keyword and basis
// groups in their fixed order, the categories, the geom options the input
// reader asks about), and that route words as they stand in public Gaussian
// inputs resolve to what a chemist reads in them.

#include "input/gaussian/route_schema.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tarn::input::gaussian::CandidateGroup;
using tarn::input::gaussian::SimpleYAMLParser;
using Strings = std::vector<std::string>;

// Checks the route vocabulary model that the parser builds from the YAML schema. All tests share
// one parser, which is loaded once for the whole suite and reached through `schema()` for lookups
// and `model()` for the raw groups, categories and states. The first tests pin the exact order and
// contents of the keyword and basis groups, the categories, the geom options and the state graph.
// Two large tables then push real and documented route words through `expect_resolves`. A last
// group of tests checks that the indexed lookups answer exactly as plain linear scans of the same
// groups do.
const std::string kSchemaPath =
    std::string(TARN_SOURCE_DIR) + "/resources/schemas/input/gaussian_route.yaml";

class RouteVocabulary : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The parser is always allocated, even when
    // loading fails, so `schema_` is never null inside a test; `loaded_` carries the outcome to
    // `SetUp`.
    static void SetUpTestSuite() {
        schema_ = new SimpleYAMLParser();
        loaded_ = schema_->load_from_file(kSchemaPath);
    }
    // Runs once after the last test. Resetting the pointer to null keeps a later stray use from
    // reaching freed memory.
    static void TearDownTestSuite() {
        delete schema_;
        schema_ = nullptr;
    }
    // A failed load stops every test at this point with the schema path in the message, instead of
    // letting each test compare against an empty or partial model.
    void SetUp() override { ASSERT_TRUE(loaded_) << "cannot load " << kSchemaPath; }

    // Both accessors dereference the suite-wide parser, so they are valid only between
    // `SetUpTestSuite` and `TearDownTestSuite`.
    static const SimpleYAMLParser& schema() { return *schema_; }
    static const SimpleYAMLParser::Impl& model() { return schema_->model(); }

    // Keeps the groups' order and any repeated canonical names, because the ordered tests compare
    // whole vectors element by element.
    static Strings canonical_names(const std::vector<CandidateGroup>& groups) {
        Strings names;
        for (const CandidateGroup& group : groups) names.push_back(group.canonical);
        return names;
    }

    // The group whose forms are exactly `forms` (in any order), or null.
    static const CandidateGroup* find_group(const std::vector<CandidateGroup>& groups,
                                            const Strings& forms) {
        // Comparing sets ignores both the order and any duplicates in the forms, so {"b3lyp",
        // "becke3lyp"} matches a group listing them the other way round. Each candidate group is
        // copied into a fresh set, so the cost grows with the total number of forms.
        const std::set<std::string> wanted(forms.begin(), forms.end());
        for (const CandidateGroup& group : groups) {
            // The first group with an equal form set wins. The returned pointer points into the
            // model's vector and stays valid only while the suite's parser lives.
            if (std::set<std::string>(group.forms.begin(), group.forms.end()) == wanted) {
                return &group;
            }
        }
        return nullptr;
    }

    // Returns a copy of the state's include list. An unknown state gives an empty list, so a
    // missing state shows up as failed membership checks rather than a crash.
    static Strings includes_of(const std::string& state) {
        const auto it = model().includes.find(state);
        return it == model().includes.end() ? Strings{} : it->second;
    }

private:
    // Shared by every test in the suite and owned here. It is created in `SetUpTestSuite` and
    // deleted in `TearDownTestSuite`.
    static SimpleYAMLParser* schema_;
    static bool loaded_;
};

// The static members need these out-of-class definitions. The values they start with hold only
// until `SetUpTestSuite` runs.
SimpleYAMLParser* RouteVocabulary::schema_ = nullptr;
bool RouteVocabulary::loaded_ = false;

// Pins the keyword groups' canonical names in schema order. A reordered, added or dropped group
// fails this test, and so does a duplicate such as the repeated "appprojection".
TEST_F(RouteVocabulary, KeywordGroupsHaveTheirCanonicalNamesInOrder) {
    const Strings expected = {
    "10f", "5d", "6d", "7f", "admp", "aim",
    "alter", "appprojection", "ck", "cbs", "cdiis", "charge",
    "chkbasis", "chkmth", "complex", "complexcb", "constants", "counterpoise",
    "cphf", "cube", "denfit", "density", "dhf", "diis",
    "direct", "eet", "rttdscf", "extrabasis", "extradbfs", "extralinks",
    "extraoverlays", "fchk", "fermi", "field", "fmm", "fopt",
    "force", "freq", "fullpop", "g09defaults", "g1", "g2",
    "g2mp2", "g3", "g3b3", "g3mp2", "g3mp2b3", "g4",
    "g4mp2", "gdbf", "gdvdefaults", "genchk", "geom", "gfinput",
    "gfoldprint", "gfprint", "ghf", "ghfcb", "ghfspinor", "guess",
    "integral", "iop(", "iop1", "mdv", "iop33(", "iop4",
    "irc", "lst", "massage", "maxdisk", "minpop", "n",
    "name", "nboversion", "neda", "nfragment", "nmr", "noarchive",
    "nock", "nodenfit", "nodiis", "noextrap", "nofmm", "nogfprint",
    "nonstd", "nopop", "noprintregion", "noraff", "nosleazy", "nosparse",
    "nosymmetry", "notest", "notestmo", "notightconvergence", "novshift", "nzcore",
    "oldconstants", "oldrpac", "oniom", "opt", "lstcyc", "output",
    "pattern", "pbc", "cubedensity", "polarizability", "pop", "popt",
    "printregion", "prop", "pseudo", "punch", "raff", "rcbs",
    "rxcoordinate", "rearchive", "rocbs", "save", "scan", "scf",
    "scfconvergence", "scfcyc", "scfdm", "qcscf", "scrf", "scrfdefaults",
    "skip", "sleazy", "sp", "sparse", "stable", "symmetry",
    "test", "testmo", "tightconvergence", "bomd", "trakio", "transformation",
    "ucbs", "units", "use", "volume", "vshift", "vxpol",
    "w1bd", "w1ro", "w1u", "w2bd", "w2ro", "w2u",
    "window", "xpol", "pressure", "scale", "temperature", "cbs-4",
    "cbs-4m", "cbs-4o", "cbs-apno", "cbs-lq", "cbs-q", "cbs-qb3",
    "cbs-qb3o", "cbsextrapolate", "rcbs-4", "rcbs-4m", "rcbs-4o", "rcbs-apno",
    "rcbs-lq", "rcbs-q", "rcbs-qb3", "rcbs-qb3o", "rcbsextrapolate", "rocbs-4",
    "rocbs-4m", "rocbs-4o", "rocbs-apno", "rocbs-lq", "rocbs-q", "rocbs-qb3",
    "rocbs-qb3o", "rocbsextrapolate", "ucbs-4", "ucbs-4m", "ucbs-4o", "ucbs-apno",
    "ucbs-lq", "ucbs-q", "ucbs-qb3", "ucbs-qb3o", "ucbsextrapolate", "appprojection",
    "cis", "crcis", "crexternal", "crhuckel", "crlc-", "crnddo",
    "crtd", "crzindo", "cucis", "cuexternal", "cuhar-", "cuhardj-",
    "cuharidj-", "cuhuckel", "uhar-", "culc-", "cunddo", "cutd",
    "cuzindo", "empiricaldispersion", "external", "fakefc", "ffcbd", "gcis",
    "gexternal", "ghar-", "ghardj-", "gharidj-", "ghuckel", "crhar-",
    "glc-", "gnddo", "gtd", "gzindo", "har-", "hardj-",
    "haridj-", "jhar-", "lc-", "noempiricaldispersion", "oldfcbd", "rcis",
    "rexternal", "rhuckel", "rlc-", "rnddo", "roexternal", "rohar-",
    "rohardj-", "roharidj-", "rojhar-", "rolc-", "ronddo", "td",
    "rtd", "rzindo", "ucis", "uexternal", "uhuckel", "ulc-",
    "unddo", "utd", "uzindo", "zindo",
    };
    // Guards the literal list itself, so a lost or extra entry in the expected list fails here.
    // The vector comparison is then not reached.
    ASSERT_EQ(expected.size(), 256u);
    EXPECT_EQ(canonical_names(model().keyword_groups), expected);
}

// The basis list contains repeated canonical names such as "6-311", "6-31", "cep-121" and "d95".
// Each of these is a separate group with different forms, and each must appear once in its own
// position.
TEST_F(RouteVocabulary, BasisGroupsHaveTheirCanonicalNamesInOrder) {
    const Strings expected = {
    "3-21+g", "3-21+g*", "3-21g", "3-21g*", "4-21g", "4-31g",
    "5-31g", "6-21g", "6-31", "6-311", "6-311", "6-311g(2d,d,p)",
    "6-31d", "6-31", "auto", "cbsb1", "cbsb2", "cbsb3",
    "cbsb4", "cbsb5", "cbsb5a", "cbsb6", "cbsb7", "cbsb7+",
    "cbsb7++", "cep-121", "cep-121", "cep-31", "cep-31", "cep-4g",
    "coreless", "d95", "d95", "d95v", "d95v", "qzv",
    "qzvp", "qzvpp", "def2sv", "def2svp", "def2svpp", "def2tzv",
    "def2tzvp", "def2tzvpp", "dga1", "dga1sp", "dga2", "dgdzvp",
    "dgdzvp2", "dgp1", "dgtzvp", "ehtbasis", "epr-ii", "epr-iii",
    "fit", "gen", "genecp", "gfhfb1", "gfhfb2", "gfhfb3",
    "gfhfb4", "gtbas1", "gtbas2", "gtbas3", "gtlarge", "gtlargexp",
    "gtmp2large", "gtmp2largexp", "lanl1dz", "lanl1mb", "lanl2dz", "lanl2mb",
    "lp-31g", "lp-41g", "midix", "mtsmall", "nofit", "oldcoreless",
    "pauto", "rdbasis", "sdd", "sddall", "sddold", "sec",
    "sto-2g", "sto-3g", "sto-4g", "sto-5g", "sto-6g", "sv",
    "svp", "svpfit", "tzv", "tzvp", "tzvpfit", "ugbs",
    "w06", "zdo", "apr-", "aug-", "augh-", "daug-",
    "jul-", "jun-", "maug-", "may-", "qaug-", "spaug-",
    "tapr-", "taug-", "tjul-", "tjun-", "tmay-",
    };
    ASSERT_EQ(expected.size(), 113u);
    EXPECT_EQ(canonical_names(model().basis_groups), expected);
}

// Map equality requires exactly these seventeen keyword-to-category pairs, so any extra
// categorised keyword in the schema also fails. Several keywords share the "job" category, while
// "scrf" maps to "solvent".
TEST_F(RouteVocabulary, CategoriesAreExactlyTheSeventeen) {
    const std::map<std::string, std::string> expected = {
        {"scf", "scf"},         {"geom", "geom"},   {"scrf", "solvent"}, {"guess", "guess"},
        {"pop", "pop"},         {"integral", "integral"},
        {"admp", "job"},        {"bomd", "job"},    {"eet", "job"},      {"force", "job"},
        {"freq", "job"},        {"irc", "job"},     {"nmr", "job"},      {"opt", "job"},
        {"polarizability", "job"}, {"stable", "job"}, {"td", "job"},
    };
    EXPECT_EQ(model().categories, expected);
    // Spellings of categorised keywords classify like the keyword itself.
    EXPECT_EQ(schema().classify("Polar"), "job");
    // `classify` goes through keyword normalisation, so a spelling of a categorised keyword
    // ("Frequency", "Int") gets that keyword's category. Words outside the categories fall back to
    // "method", "basis" or "other".
    EXPECT_EQ(schema().classify("Frequency"), "job");
    EXPECT_EQ(schema().classify("Int"), "integral");
    EXPECT_EQ(schema().classify("B3LYP"), "method");
    EXPECT_EQ(schema().classify("6-31G(d)"), "basis");
    EXPECT_EQ(schema().classify("nosuchrouteword"), "other");
}

// Each expected group must match one geom option group exactly in its set of forms and must carry
// the stated canonical name.
TEST_F(RouteVocabulary, GeomOptionsTheInputReaderAsksAbout) {
    // The option groups are keyed by the owning keyword's canonical name, so the lookup here uses
    // "geom" and not a spelling of it.
    const auto it = model().option_groups.find("geom");
    ASSERT_NE(it, model().option_groups.end());
    const std::vector<CandidateGroup>& options = it->second;

    struct Case {
        Strings forms;
        std::string canonical;
    };
    const std::vector<Case> groups = {
        {{"allchk", "allcheckpoint"}, "allchk"},
        {{"chk", "checkpoint"}, "chk"},
        {{"connectivity"}, "connectivity"},
        {{"addredundant", "modredundant"}, "addredundant"},
    };
    // ASSERT stops only the current test on the first missing group, so the canonical check never
    // dereferences a null pointer.
    for (const Case& c : groups) {
        const CandidateGroup* group = find_group(options, c.forms);
        ASSERT_NE(group, nullptr) << c.canonical;
        EXPECT_EQ(group->canonical, c.canonical);
    }

    // check abbreviates checkpoint only; allcheck abbreviates allcheckpoint only.
    EXPECT_EQ(schema().normalize_option("geom", "check"), "chk");
    // The owner keyword is case-insensitive ("Geom"), and so is the option. "AllCheck" begins only
    // "allcheckpoint" among the forms, so it resolves to that group's canonical "allchk".
    EXPECT_EQ(schema().normalize_option("Geom", "AllCheck"), "allchk");
    EXPECT_EQ(schema().normalize_option("geom", "allcheckpoint"), "allchk");
    EXPECT_TRUE(schema().options_equivalent("geom", "check", "checkpoint"));
    // "geometry" is accepted as a spelling of the owner, and "allcheck" and "allchk" reach the
    // same group.
    EXPECT_TRUE(schema().options_equivalent("geometry", "allcheck", "allchk"));
    // "check" resolves to the "chk" group and "allchk" to the separate "allchk" group, so they are
    // not equivalent.
    EXPECT_FALSE(schema().options_equivalent("geom", "check", "allchk"));
    // The extra-input facts: connect, frozen, harmonic.
    EXPECT_TRUE(schema().options_equivalent("geom", "connect", "connectivity"));
    // Both words share the group of the spelled-out form, and the same holds for "rdoptimize" and
    // "readopt" on the next line.
    EXPECT_TRUE(schema().options_equivalent("geom", "modconnect", "modconnectivity"));
    EXPECT_TRUE(schema().options_equivalent("geom", "rdoptimize", "readopt"));
    // Exact lookup: "readharmonic" must be a stored form as written, not merely the start of one.
    EXPECT_TRUE(schema().knows_option_exact("geom", "readharmonic"));
}

TEST_F(RouteVocabulary, TellingGroupsAndStateStructure) {
    // The functional's group must hold exactly these two spellings, with the short one as
    // canonical.
    const CandidateGroup* b3lyp = find_group(model().method_groups, {"becke3lyp", "b3lyp"});
    ASSERT_NE(b3lyp, nullptr);
    EXPECT_EQ(b3lyp->canonical, "b3lyp");

    // The Pople triple-zeta group has "6-311" as its canonical name, which explains why "6-311"
    // occurs more than once among the basis canonicals.
    const CandidateGroup* pople =
        find_group(model().basis_groups, {"6-311g", "mc-311g", "6-311", "mc-311"});
    ASSERT_NE(pople, nullptr);
    EXPECT_EQ(pople->canonical, "6-311");

    // The three named states must be exactly these, and the include lists below check edges of the
    // state graph rather than its full contents.
    EXPECT_EQ(model().entry_state, "gcl");
    EXPECT_EQ(model().procedure_state, "proc");
    EXPECT_EQ(model().basis_state, "basis");
    const Strings gcl = includes_of("gcl");
    // Membership only: extra states included from "gcl" do not fail this test.
    for (const char* state : {"basis", "ftskw", "model"}) {
        EXPECT_NE(std::find(gcl.begin(), gcl.end(), state), gcl.end()) << state;
    }
    const Strings proc = includes_of("proc");
    EXPECT_NE(std::find(proc.begin(), proc.end(), "dft"), proc.end());
}

// These groups are expected to exist as generated combinations of parts. A one-form case also
// requires that no second spelling was added to that group.
TEST_F(RouteVocabulary, PureFunctionalsAreGeneratedFromTheirComponents) {
    struct Case {
        Strings forms;
        std::string canonical;
    };
    const std::vector<Case> cases = {
        {{"blyp"}, "blyp"},          {{"ublyp"}, "ublyp"},       {{"pbepbe"}, "pbepbe"},
        {{"rpbepbe"}, "rpbepbe"},    {{"bp86"}, "bp86"},         {{"lc-blyp"}, "lc-blyp"},
        {{"lsda", "svwn"}, "lsda"},  {{"ulsda", "usvwn"}, "ulsda"},
    };
    for (const Case& c : cases) {
        // `method_groups` is searched with the same exact-set rule as in `find_group`, so
        // `{"lsda", "svwn"}` needs a group with just those two forms.
        const CandidateGroup* group = find_group(model().method_groups, c.forms);
        ASSERT_NE(group, nullptr) << c.canonical;
        EXPECT_EQ(group->canonical, c.canonical);
    }
    // Keyword equivalence compares resolved groups. LSDA and SVWN share one group, while BLYP and
    // B3LYP are distinct groups even though one name is nearly a prefix of the other.
    EXPECT_TRUE(schema().keywords_equivalent("LSDA", "SVWN"));
    EXPECT_FALSE(schema().keywords_equivalent("BLYP", "B3LYP"));
}

// Composite basis names (polarisation and diffuse suffixes, correlation-consistent prefixes) must
// be accepted whole by the exact lookup.
TEST_F(RouteVocabulary, CompositeBasisNamesAreSpelledByTheGraph) {
    const Strings names = {
        "6-31g",          "6-31g*",         "6-31g**",          "6-31+g(d)",
        "6-31++g(d,p)",   "6-311g(d,p)",    "6-311++g(2df,2pd)", "6-311+g(3df,2p)",
        "6-311g(2d,d,p)", "6-311+g(3df,2df,p)", "3-21g*",        "sto-3g*",
        "d95v+(d)",       "cc-pvdz",        "cc-pv5z",          "cc-pv(t+d)z",
        "aug-cc-pvtz",    "jun-cc-pvtz",    "may-cc-pvqz",      "cc-pcvtz",
        "aug-cc-pwcvqz",  "ugbs2p+",        "def2svp",          "def2qzvpp",
    };
    for (const std::string& name : names) {
        EXPECT_TRUE(schema().knows_basis_exact(name)) << name;
    }
    // The rejected names cover an unknown polarisation letter, a zeta level outside the graph, a
    // truncated name, one star too many and a prefix that belongs to another family.
    for (const char* name : {"6-31g(x)", "cc-pv7z", "aug-cc-pv", "6-31g***", "aug-6-31g"}) {
        EXPECT_FALSE(schema().knows_basis_exact(name)) << name;
    }
}

// Chooses which lookup `expect_resolves` runs and which category the word must not fall into.
enum class Kind { Keyword, Method, Basis, Option };

// One row of a route-word table. `resolves_to` is the lower-case canonical name the lookup must
// return.
struct RouteWord {
    Kind kind;
    std::string keyword;  // owner of an option; empty otherwise
    std::string word;     // as written in the input
    std::string resolves_to;
};

// Checks that a route word is known in its category and names what it should.
void expect_resolves(const SimpleYAMLParser& schema, const RouteWord& w) {
    // Tags every failure with the word, or with "owner=word" for options, so that a failing row in
    // a long table can be found.
    SCOPED_TRACE(w.keyword.empty() ? w.word : w.keyword + "=" + w.word);
    switch (w.kind) {
    case Kind::Keyword:
        EXPECT_TRUE(schema.knows_keyword(w.word));
        EXPECT_EQ(schema.normalize_keyword(w.word), w.resolves_to);
        break;
    case Kind::Method:
        // A method word must also not be known as a basis, so that a word that is both would be
        // caught in the category that claims it.
        EXPECT_TRUE(schema.knows_method(w.word));
        EXPECT_FALSE(schema.knows_basis(w.word));
        EXPECT_EQ(schema.normalize_keyword(w.word), w.resolves_to);
        break;
    // The mirror check: a basis word must not also be known as a method.
    case Kind::Basis:
        EXPECT_TRUE(schema.knows_basis(w.word));
        EXPECT_FALSE(schema.knows_method(w.word));
        EXPECT_EQ(schema.normalize_keyword(w.word), w.resolves_to);
        break;
    case Kind::Option:
        // Options are looked up under their owner keyword, which may itself be abbreviated or
        // differently cased ("int", "Guess", "EmpiricalDispersion"), so the owner must resolve as
        // well.
        EXPECT_TRUE(schema.knows_option(w.keyword, w.word));
        EXPECT_EQ(schema.normalize_option(w.keyword, w.word), w.resolves_to);
        break;
    }
}

// Route words copied from public Gaussian input files; each comment names the
// repository and file the words were taken from.
TEST_F(RouteVocabulary, RouteWordsOfPublicInputsResolve) {
    // The same option word can resolve differently under different owners: "CheckPoint" gives
    // "read" under Guess but "chk" under Geom. A prefix picks the full form ("triplet" gives
    // "triplets", "curr" gives "current"), and some words map to another group's canonical name
    // ("COSMO" gives "cpcm", "nosym" gives "nosymmetry").
    const std::vector<RouteWord> words = {
        // talipovm-nmsu/mine.pl example/o-quinone/Q-AR.com
        {Kind::Method, "", "M062X", "m062x"},
        {Kind::Basis, "", "6-31+G(d)", "6-31+g(d)"},
        {Kind::Option, "opt", "tight", "tight"},
        {Kind::Option, "int", "grid", "grid"},
        {Kind::Option, "scf", "xqc", "xqc"},
        {Kind::Option, "scf", "fermi", "fermi"},
        {Kind::Option, "scf", "maxcyc", "maxcyc"},
        {Kind::Option, "scrf", "smd", "smd"},
        {Kind::Option, "scrf", "solvent", "solvent"},
        {Kind::Option, "scrf", "water", "water"},
        {Kind::Option, "stable", "opt", "opt"},
        {Kind::Option, "pop", "nbo", "nbo"},
        {Kind::Option, "scrf", "check", "checkpoint"},
        {Kind::Option, "guess", "read", "read"},
        {Kind::Option, "geom", "allcheck", "allchk"},
        {Kind::Option, "td", "nstates", "nstates"},
        {Kind::Keyword, "", "freq", "freq"},
        // polyluxus/tools-for-g09.bash examples/water/h2o.df-bp86-d3.def2tzvpp.nbo6.com
        {Kind::Method, "", "BP86", "bp86"},
        {Kind::Basis, "", "def2TZVPP", "def2tzvpp"},
        {Kind::Basis, "", "W06", "w06"},
        {Kind::Keyword, "", "DenFit", "denfit"},
        {Kind::Option, "empiricaldispersion", "GD3", "gd3"},
        {Kind::Option, "opt", "MaxCycle", "maxcycle"},
        {Kind::Option, "opt", "VeryTight", "verytight"},
        {Kind::Option, "scf", "MaxConventionalCycle", "maxconventionalcycles"},
        {Kind::Option, "int", "ultrafinegrid", "ultrafine"},
        {Kind::Option, "scrf", "pcm", "pcm"},
        {Kind::Option, "scrf", "toluene", "toluene"},
        {Kind::Keyword, "", "gfinput", "gfinput"},
        {Kind::Keyword, "", "gfoldprint", "gfoldprint"},
        {Kind::Keyword, "", "iop", "iop"},
        {Kind::Option, "symmetry", "loose", "loose"},
        {Kind::Option, "pop", "full", "full"},
        {Kind::Option, "pop", "nbo6read", "nbo6read"},
        {Kind::Option, "pop", "Allorbitals", "allorbitals"},
        {Kind::Option, "pop", "ThreshOrbitals", "threshorbitals"},
        // valerie-vallet/data-uranyl-bent-phen
        //   uo2cl2phen2/uo2cl2phen2/bent/geom-pbe0-d3-gp/gs-uo2cl2phen2.pbe0-d3.freq.com
        {Kind::Method, "", "PBE1PBE", "pbe1pbe"},
        {Kind::Basis, "", "GEN", "gen"},
        {Kind::Keyword, "", "GFPrint", "gfprint"},
        {Kind::Keyword, "", "5D", "5d"},
        {Kind::Keyword, "", "7F", "7f"},
        {Kind::Option, "pseudo", "Read", "read"},
        {Kind::Option, "EmpiricalDispersion", "GD3BJ", "gd3bj"},
        {Kind::Option, "Guess", "CheckPoint", "read"},
        {Kind::Option, "Geom", "CheckPoint", "chk"},
        {Kind::Option, "Scf", "NoVarAcc", "novaracc"},
        {Kind::Option, "Scf", "conver", "conver"},
        {Kind::Option, "Symmetry", "Follow", "follow"},
        {Kind::Option, "Symmetry", "SaveOrientation", "saveorientation"},
        {Kind::Option, "Symmetry", "PrintOrientation", "printorientation"},
        {Kind::Option, "Freq", "Raman", "raman"},
        // valerie-vallet/data-U-terpyridine-chemistry
        //   compound2/optg-pbe0-d3bj-cosmo/compound2.pbe0-d3bj-cosmo.freq.com
        {Kind::Option, "Integral", "UltraFine", "ultrafine"},
        {Kind::Keyword, "", "Symm", "symmetry"},
        {Kind::Option, "Freq", "InternalModes", "intmodes"},
        {Kind::Option, "SCRF", "COSMO", "cpcm"},
        {Kind::Option, "SCRF", "Read", "read"},
        // Kloppel/auto_heme 1bbh16.com
        {Kind::Basis, "", "def2TZVP", "def2tzvp"},
        {Kind::Option, "geom", "check", "chk"},
        {Kind::Option, "scrf", "Chloroform", "chloroform"},
        // yingjin-ma/chembiomed-QCdriver examples_g16/test1008.com
        {Kind::Method, "", "hseh1pbe", "hseh1pbe"},
        {Kind::Basis, "", "3-21g", "3-21g"},
        {Kind::Basis, "", "6-31g*", "6-31g*"},
        {Kind::Keyword, "", "nosymm", "nosymmetry"},
        {Kind::Option, "freq", "roa", "roa"},
        {Kind::Keyword, "", "nofmm", "nofmm"},
        {Kind::Keyword, "", "test", "test"},
        {Kind::Option, "int", "acc2e", "acc2e"},
        {Kind::Option, "cphf", "simult", "simult"},
        {Kind::Option, "polar", "roa", "roa"},
        {Kind::Option, "guess", "check", "read"},
        // yingjin-ma/chembiomed-QCdriver examples_g16/test0887.com
        {Kind::Method, "", "m06", "m06"},
        {Kind::Method, "", "m06hf", "m06hf"},
        {Kind::Method, "", "m06l", "m06l"},
        {Kind::Basis, "", "6-311G(d,p)", "6-311g(d,p)"},
        {Kind::Option, "geom", "modela", "modela"},
        {Kind::Option, "td", "root", "root"},
        // yingjin-ma/chembiomed-QCdriver examples_g09/ALL/test0399.com
        {Kind::Method, "", "b3lyp", "b3lyp"},
        {Kind::Method, "", "ub3lyp", "ub3lyp"},
        {Kind::Basis, "", "6-31+g*", "6-31+g*"},
        {Kind::Option, "td", "triplet", "triplets"},
        {Kind::Option, "td", "50-50", "50-50"},
        // yingjin-ma/chembiomed-QCdriver examples_g09/ALL/test0159.com
        {Kind::Method, "", "ump2", "ump2"},
        {Kind::Option, "ump2", "direct", "direct"},
        {Kind::Option, "ump2", "semidirect", "semidirect"},
        {Kind::Option, "ump2", "fulldirect", "fulldirect"},
        {Kind::Basis, "", "d95(df,p)", "d95(df,p)"},
        {Kind::Keyword, "", "force", "force"},
        {Kind::Option, "density", "curr", "current"},
        {Kind::Keyword, "", "extrabasis", "extrabasis"},
        {Kind::Option, "int", "nobasistrans", "nobasistransform"},
        {Kind::Keyword, "", "mdv", "mdv"},
        {Kind::Option, "scf", "noincore", "noincore"},
        // ApprehensiveKnee/MMfP Project9/NH3/ts/ts.com
        {Kind::Basis, "", "6-31g(d,p)", "6-31g(d,p)"},
        {Kind::Option, "opt", "Z-Matrix", "zmatrix"},
        {Kind::Option, "opt", "ts", "ts"},
        {Kind::Option, "opt", "calcfc", "calcfc"},
        {Kind::Keyword, "", "nosym", "nosymmetry"},
        {Kind::Keyword, "", "temperature", "temperature"},
        // aaboutaka/gausskit gausskit/FC.com
        {Kind::Keyword, "", "ChkBasis", "chkbasis"},
        {Kind::Option, "Freq", "ReadFC", "readfc"},
        {Kind::Option, "Freq", "FC", "fc"},
        {Kind::Option, "Freq", "ReadFCHT", "readfcht"},
        // yingjin-ma/chembiomed-QCdriver examples_g16/test0224.com
        {Kind::Method, "", "rhf", "rhf"},
        {Kind::Basis, "", "sto-3g", "sto-3g"},
        {Kind::Option, "opt", "cartes", "cartesian"},
        {Kind::Option, "opt", "calcall", "calcall"},
        {Kind::Option, "opt", "restart", "restart"},
        // cervthecoder/salesman-game atoms.com
        {Kind::Basis, "", "sdd", "sdd"},
        // tommason14/autochem settings_files/gauss_tddft.py (route settings of an input writer)
        {Kind::Method, "", "wB97XD", "wb97xd"},
        {Kind::Basis, "", "aug-cc-pVDZ", "aug-cc-pvdz"},
    };
    // A lower bound, so that an accidentally emptied or truncated table cannot pass with no checks
    // run.
    ASSERT_GE(words.size(), 40u);
    for (const RouteWord& w : words) expect_resolves(schema(), w);
}

// Words the route documentation defines and the issue names explicitly.
TEST_F(RouteVocabulary, DocumentedRouteWordsResolve) {
    // Several rows resolve to a canonical name that differs from the word: "CAS" gives "casscf",
    // "SVWN" gives "lsda", "Def2QZVP" gives "qzvp", "modredun" gives "addredundant" and
    // "pseudo=cards" gives "read".
    const std::vector<RouteWord> words = {
        {Kind::Method, "", "B3LYP", "b3lyp"},
        {Kind::Method, "", "Becke3LYP", "b3lyp"},
        {Kind::Method, "", "CAM-B3LYP", "cam-b3lyp"},
        {Kind::Method, "", "MP2", "mp2"},
        {Kind::Method, "", "CCSD(T)", "ccsd(t)"},
        {Kind::Method, "", "CASSCF", "casscf"},
        {Kind::Method, "", "CAS", "casscf"},
        {Kind::Method, "", "ROHF", "rohf"},
        {Kind::Method, "", "PM6", "pm6"},
        {Kind::Method, "", "B2PLYPD3", "b2plypd3"},
        {Kind::Method, "", "LC-wPBE", "lc-wpbe"},
        {Kind::Method, "", "SVWN", "lsda"},
        {Kind::Basis, "", "6-31+G(d,p)", "6-31+g(d,p)"},
        {Kind::Basis, "", "6-311++G(2df,2pd)", "6-311++g(2df,2pd)"},
        {Kind::Basis, "", "6-311+G(3df,2p)", "6-311+g(3df,2p)"},
        {Kind::Basis, "", "6-31G**", "6-31g**"},
        {Kind::Basis, "", "aug-cc-pVTZ", "aug-cc-pvtz"},
        {Kind::Basis, "", "cc-pVQZ", "cc-pvqz"},
        {Kind::Basis, "", "LANL2DZ", "lanl2dz"},
        {Kind::Basis, "", "genecp", "genecp"},
        {Kind::Basis, "", "Def2QZVP", "qzvp"},
        {Kind::Basis, "", "MidiX", "midix"},
        {Kind::Keyword, "", "CBS-QB3", "cbs-qb3"},
        {Kind::Keyword, "", "CBSExtrapolate", "cbsextrapolate"},
        {Kind::Keyword, "", "ROCBS-QB3", "rocbs-qb3"},
        {Kind::Keyword, "", "G4", "g4"},
        {Kind::Keyword, "", "TD", "td"},
        {Kind::Keyword, "", "Polar", "polarizability"},
        {Kind::Keyword, "", "Population", "pop"},
        {Kind::Keyword, "", "Int", "integral"},
        {Kind::Keyword, "", "Geom", "geom"},
        {Kind::Keyword, "", "External", "external"},
        {Kind::Keyword, "", "IOp", "iop"},
        {Kind::Keyword, "", "NoSymmetry", "nosymmetry"},
        {Kind::Option, "opt", "noeigentest", "noeigentest"},
        {Kind::Option, "opt", "modredundant", "addredundant"},
        {Kind::Option, "opt", "modredun", "addredundant"},
        {Kind::Option, "opt", "addgic", "addgic"},
        {Kind::Option, "opt", "qst2", "qst2"},
        {Kind::Option, "opt", "readopt", "readopt"},
        {Kind::Option, "freq", "noraman", "noraman"},
        {Kind::Option, "freq", "readisotopes", "readisotopes"},
        {Kind::Option, "freq", "selectanharmonicmodes", "selectanharmonicmodes"},
        {Kind::Option, "scrf", "iefpcm", "iefpcm"},
        {Kind::Option, "scrf", "externaliteration", "externaliteration"},
        {Kind::Option, "scrf", "DMSO", "dmso"},
        {Kind::Option, "pop", "MK", "mk"},
        {Kind::Option, "pop", "readradii", "readradii"},
        {Kind::Option, "guess", "mix", "mix"},
        {Kind::Option, "guess", "alter", "alter"},
        {Kind::Option, "integral", "ultrafine", "ultrafine"},
        {Kind::Option, "irc", "report", "report"},
        {Kind::Option, "nmr", "giao", "giao"},
        {Kind::Option, "nmr", "cgst", "cgst"},
        {Kind::Option, "nmr", "readatoms", "readatoms"},
        {Kind::Option, "oniom", "embedcharge", "embedcharge"},
        {Kind::Option, "output", "wfx", "wfx"},
        {Kind::Option, "output", "pickett", "pickett"},
        {Kind::Option, "extralinks", "l608", "l608"},
        {Kind::Option, "external", "readinput", "readinput"},
        {Kind::Option, "cphf", "rdfreq", "rdfreq"},
        {Kind::Option, "prop", "opt", "opt"},
        {Kind::Option, "field", "read", "read"},
        {Kind::Option, "pseudo", "cards", "read"},
        {Kind::Option, "casscf", "stateaverage", "stateaverage"},
        {Kind::Option, "amber", "softonly", "softonly"},
        {Kind::Option, "admp", "readvelocity", "readvelocity"},
        {Kind::Option, "empiricaldispersion", "pfd", "pfd"},
    };
    // Every row runs through the same checks. There is no size floor here, since the table is
    // written inline.
    for (const RouteWord& w : words) expect_resolves(schema(), w);
}

// Checks the two exact membership tests separately for words that belong to the procedure
// vocabulary.
TEST_F(RouteVocabulary, ProcedureWordsAreMethodsKeywordsOrBoth) {
    // Excited-state methods are methods and route keywords at once.
    for (const char* word : {"td", "cis", "zindo", "utd", "rcis"}) {
        // Exact lookups only, so a word passes only if it is stored verbatim in that list, not
        // merely a prefix of a stored form.
        EXPECT_TRUE(schema().knows_method_exact(word)) << word;
        EXPECT_TRUE(schema().knows_keyword_exact(word)) << word;
    }
    // External programs, dispersion switches and functional modifiers are
    // keywords only.
    for (const char* word : {"external", "empiricaldispersion", "lc-"}) {
        EXPECT_TRUE(schema().knows_keyword_exact(word)) << word;
        EXPECT_FALSE(schema().knows_method_exact(word)) << word;
    }
    // Functionals are methods only.
    for (const char* word : {"b3lyp", "wb97xd", "pbepbe"}) {
        EXPECT_TRUE(schema().knows_method_exact(word)) << word;
        EXPECT_FALSE(schema().knows_keyword_exact(word)) << word;
    }
}

/// Words to look up in a list of groups: every form, the form without its
/// last character, every prefix of one and two characters, and words that
/// begin no form.
Strings lookup_words(const std::vector<CandidateGroup>& groups) {
    // Sorted and unique through the set. The seed words cover empty input, whitespace only, a word
    // that begins no form, lone punctuation and a long unknown word.
    std::set<std::string> words = {"", " ", "zzzz", "(", "-", "nosuchrouteword"};
    for (const CandidateGroup& group : groups) {
        for (const std::string& form : group.forms) {
            words.insert(form);
            // Drops the last character, so for a one-character form this yields the empty string,
            // which is already in the set.
            words.insert(form.substr(0, form.size() - 1));
            words.insert(form.substr(0, 1));
            words.insert(form.substr(0, 2));
            // Surrounds the form with blanks, so the indexed lookups and the scan must agree after
            // any trimming done in normalisation.
            words.insert(" " + form + "\t");
        }
    }
    return {words.begin(), words.end()};
}

/// The forms beginning with the word, by a scan of every form.
Strings scanned_option_forms(const std::vector<CandidateGroup>& groups, const std::string& word) {
    // The set sorts the result and removes duplicates, so the indexed `option_completions` must
    // also return a sorted list with no repeats to compare equal.
    std::set<std::string> out;
    for (const CandidateGroup& group : groups) {
        for (const std::string& form : group.forms) {
            // An empty word begins no form here, so it yields no completions rather than every
            // form.
            if (!word.empty() && form.starts_with(word)) {
                out.insert(form);
            }
        }
    }
    return {out.begin(), out.end()};
}

::testing::AssertionResult same_match(const tarn::input::gaussian::GroupMatch& indexed,
                                      const tarn::input::gaussian::GroupMatch& scanned) {
    // All three fields must agree, so a lookup that finds the right group but reports a different
    // exact flag or canonical name still fails.
    if (indexed.group == scanned.group && indexed.exact == scanned.exact &&
        indexed.canonical == scanned.canonical) {
        return ::testing::AssertionSuccess();
    }
    // Both results are printed side by side so the mismatching field shows in the failure.
    return ::testing::AssertionFailure()
           << "indexed {" << indexed.group << ", " << indexed.exact << ", " << indexed.canonical
           << "} scanned {" << scanned.group << ", " << scanned.exact << ", "
           << scanned.canonical << "}";
}

// Compares each indexed lookup against a reference built by scanning the same groups, word by
// word, over the probes from `lookup_words`.
TEST_F(RouteVocabulary, SortedLookupsAnswerAsTheListScans) {
    namespace g = tarn::input::gaussian;
    // Normalises a word the same way before each reference scan, so the two sides see the same
    // input.
    const auto normalized = [](const std::string& word) { return g::normalize_token(word, false); };
    struct WordList {
        const char* name;
        const std::vector<CandidateGroup>& groups;
        // Member-function pointers let one loop drive the matching and completion calls of both
        // the keyword list and the method list.
        g::GroupMatch (SimpleYAMLParser::*match)(std::string_view) const;
        Strings (SimpleYAMLParser::*completions)(std::string_view) const;
    };
    const WordList lists[] = {
        {"keyword", model().keyword_groups, &SimpleYAMLParser::match_keyword,
         &SimpleYAMLParser::keyword_completions},
        {"method", model().method_groups, &SimpleYAMLParser::match_method,
         &SimpleYAMLParser::method_completions},
    };
    for (const WordList& list : lists) {
        for (const std::string& word : lookup_words(list.groups)) {
            // The indexed lookup receives the raw word, while the scan receives the normalised
            // one, so this also checks that the indexed side normalises its input.
            EXPECT_TRUE(same_match((schema().*list.match)(word),
                                   g::match_group(normalized(word), list.groups)))
                << list.name << " '" << word << "'";
            EXPECT_EQ((schema().*list.completions)(word),
                      g::collect_group_completions(normalized(word), list.groups))
                << list.name << " '" << word << "'";
        }
    }
    // Basis results are compared only where the scan resolves, so probe words the scan leaves
    // unresolved are not checked against `match_basis`.
    for (const std::string& word : lookup_words(model().basis_groups)) {
        const g::GroupMatch scanned = g::match_group(normalized(word), model().basis_groups);
        if (scanned.resolves()) {
            EXPECT_TRUE(same_match(schema().match_basis(word), scanned)) << "basis '" << word << "'";
        }
    }
    // Option lists stored under a name the keyword resolves to.
    std::size_t option_lists = 0;
    // The option lists are keyed by owner name. Lists whose key does not resolve to itself as a
    // keyword are skipped, because `match_option` would look them up under another name.
    for (const auto& [owner, groups] : model().option_groups) {
        if (schema().match_keyword(owner).canonical != owner) {
            continue;
        }
        // Counts the lists actually compared, so the check at the end can tell that the filter did
        // not skip everything.
        ++option_lists;
        for (const std::string& word : lookup_words(groups)) {
            EXPECT_TRUE(same_match(schema().match_option(owner, word),
                                   g::match_group(normalized(word), groups)))
                << owner << " option '" << word << "'";
            // Completions are checked against the plain prefix scan of forms, which returns form
            // strings rather than canonical names.
            EXPECT_EQ(schema().option_completions(owner, word),
                      scanned_option_forms(groups, normalized(word)))
                << owner << " option '" << word << "'";
        }
    }
    // Requires more than ten option lists to be compared, so that a change to the resolution
    // filter cannot quietly skip almost all of them.
    EXPECT_GT(option_lists, 10u);
}

// An unknown word must not resolve in any of the three lists.
TEST_F(RouteVocabulary, UnknownAndAmbiguousWordsDoNotResolve) {
    EXPECT_FALSE(schema().knows_keyword("nosuchrouteword"));
    EXPECT_FALSE(schema().knows_method("nosuchrouteword"));
    EXPECT_FALSE(schema().knows_basis("nosuchrouteword"));
    // "no" begins many switches (nosymmetry, notest, nopop, ...).
    EXPECT_FALSE(schema().knows_keyword("no"));
    // The ambiguous prefix still yields completions, which shows that `knows_keyword` rejects it
    // for ambiguity and not because no form begins with it.
    EXPECT_GT(schema().keyword_completions("no").size(), 5u);
    // "t" begins both ts and tight among the Opt options.
    EXPECT_FALSE(schema().knows_option("opt", "t"));
}

}  // namespace

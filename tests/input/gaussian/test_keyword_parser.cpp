// Route keyword parser: print levels, every segment form in its order of
// precedence, acceptability by exact knowledge and unique completion, the
// five warnings with their texts, spans, candidate lists and de-duplication,
// the no-schema mode, the ParsedKeywords queries, real route lines against
// the compiled-in schema, and hostile lines.
//
// Exact words come from a small schema document written for these tests;
// real Gaussian words are checked against the default schema.

#include "input/gaussian/keyword_parser.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace g = tarn::input::gaussian;
namespace fs = std::filesystem;
using g::G16KeywordParser;
using g::KeywordInfo;
using g::ParsedKeywords;
using g::ParseWarning;
using g::SourceSpan;
using Options = std::map<std::string, std::string>;
using Strings = std::vector<std::string>;

// A vocabulary small enough to know every completion:
//  - keywords opt (optimize) and optcyc (opt is exact and a prefix of
//    optcyc), freq (frequency), polar and pop (both begin with "po"), oniom,
//    scrf, iop, sp, ka1..ka8 (eight completions of "ka"), kb1..kb6 (six);
//  - methods hf, b3lyp and b3pw91 (both begin with "b3"), mp2, uff, and cis,
//    which is a method and a keyword at once (action value above 99999999);
//  - basis sets sto-3g, gen, def2svp and def2tzvp, and the graph spelling
//    6-31g, 6-31g(d) and 6-31g*;
//  - options of opt include the look-alikes 1a, 1b, 1.5x and 1.5y, so a
//    numeric option would have several completions if it were checked.
constexpr const char* kMiniSchema = R"yaml(case_sensitive: false
top_level:
  entry_state: gcl
  procedure_state: proc
metadata:
  categories:
    job: [opt, freq]
    pop: [pop]
states:
  gcl:
    includes: [basis]
    entries:
      - {forms: [opt, optimize], next: o_opt}
      - {forms: [optcyc], next: gcl}
      - {forms: [freq, frequency], next: o_freq}
      - {forms: [polar], next: gcl}
      - {forms: [pop, population], next: o_pop}
      - {forms: [oniom], next: o_oniom}
      - {forms: [scrf], next: o_scrf}
      - {forms: [iop], next: gcl}
      - {forms: [sp], next: gcl}
      - {forms: [ka1], next: gcl}
      - {forms: [ka2], next: gcl}
      - {forms: [ka3], next: gcl}
      - {forms: [ka4], next: gcl}
      - {forms: [ka5], next: gcl}
      - {forms: [ka6], next: gcl}
      - {forms: [ka7], next: gcl}
      - {forms: [ka8], next: gcl}
      - {forms: [kb1], next: gcl}
      - {forms: [kb2], next: gcl}
      - {forms: [kb3], next: gcl}
      - {forms: [kb4], next: gcl}
      - {forms: [kb5], next: gcl}
      - {forms: [kb6], next: gcl}
  o_opt:
    entries:
      - {forms: [calcfc]}
      - {forms: [calcall]}
      - {forms: [tight]}
      - {forms: [maxcycles, maxcycle], next: value}
      - {forms: [ts]}
      - {forms: ["1a"]}
      - {forms: ["1b"]}
      - {forms: ["1.5x"]}
      - {forms: ["1.5y"]}
  o_freq:
    entries:
      - {forms: [raman]}
      - {forms: [noraman]}
  o_pop:
    entries:
      - {forms: [nbo]}
      - {forms: [full]}
  o_scrf:
    entries:
      - {forms: [pcm]}
      - {forms: [solvent], next: value}
  o_oniom:
    entries:
      - {forms: [embedcharge]}
  value:
    entries: []
  proc:
    entries:
      - {forms: [hf], next: o_hf, action: {result: xprc, value: 1}}
      - {forms: [b3lyp], next: o_dft, action: {result: xprc, value: 1}}
      - {forms: [b3pw91], next: o_dft, action: {result: xprc, value: 1}}
      - {forms: [mp2], next: o_mp2, action: {result: xprc, value: 1}}
      - {forms: [cis], next: o_mp2, action: {result: xprc, value: 100000000}}
      - {forms: [uff], next: gcl, action: {result: xprc, value: 1}}
  o_dft:
    entries:
      - {forms: [d3]}
      - {forms: [d3bj]}
      - {forms: [d2]}
  o_hf:
    entries:
      - {forms: [stable]}
  o_mp2:
    entries:
      - {forms: [semidirect]}
  basis:
    entries:
      - {forms: [sto-3g], next: exi}
      - {forms: [gen], next: exi}
      - {forms: [def2svp], next: exi}
      - {forms: [def2tzvp], next: exi}
    syntax:
      transitions:
        - {forms: ["6-31"], next: pople}
  pople:
    syntax:
      transitions:
        - {forms: [g], next: pol}
  pol:
    specs:
      - {spec: nul, next: exi}
    syntax:
      transitions:
        - {forms: ["(d)", "*"], next: exi}
)yaml";

/// The schema document, written once per test process and removed at exit.
/// Schema files are cached by path for the life of the process, so the file
/// stays until the end; the path and its removal live in one static, so the
/// file is removed while the path still exists.
class MiniSchemaFile {
public:
    MiniSchemaFile()
        : path_((fs::temp_directory_path() /
                 ("tarn_keyword_parser_" + std::to_string(::getpid()) + ".yaml"))
                    .string()) {
        std::ofstream(path_, std::ios::binary) << kMiniSchema;
    }
    ~MiniSchemaFile() {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    MiniSchemaFile(const MiniSchemaFile&) = delete;
    MiniSchemaFile& operator=(const MiniSchemaFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string& mini_schema_path() {
    static const MiniSchemaFile file;
    return file.path();
}

ParsedKeywords parse_with(const std::string& schema_path, const std::string& line) {
    G16KeywordParser parser;
    parser.load_config(schema_path);
    parser.parse(line);
    return parser.get_parsed_keywords();
}

ParsedKeywords parse_mini(const std::string& line) { return parse_with(mini_schema_path(), line); }
ParsedKeywords parse_default(const std::string& line) { return parse_with("", line); }

ParsedKeywords parse_without_schema(const std::string& line) {
    G16KeywordParser parser;
    parser.parse(line);
    return parser.get_parsed_keywords();
}

KeywordInfo kw(std::string name, Options options = {}, std::string category = "other") {
    KeywordInfo info;
    info.name = std::move(name);
    info.options = std::move(options);
    info.category = std::move(category);
    return info;
}

Strings names(const ParsedKeywords& parsed) {
    Strings out;
    for (const KeywordInfo& keyword : parsed.keywords) out.push_back(keyword.name);
    return out;
}

Strings codes(const ParsedKeywords& parsed) {
    Strings out;
    for (const ParseWarning& warning : parsed.warnings) out.push_back(warning.code);
    return out;
}

ParseWarning warning(std::string code, std::string message, std::uint64_t column,
                     std::uint64_t length) {
    return ParseWarning{std::move(code), std::move(message), SourceSpan{1, column, length}};
}

std::string unknown(const std::string& word) {
    return "unknown route keyword/method/basis token '" + word + "'; preserved as raw";
}

// ---------------------------------------------------------------------------
// Print level

TEST(KeywordParserPrintLevel, PrefixForms) {
    const struct {
        const char* line;
        const char* level;
        Strings keywords;
    } cases[] = {
        {"#p opt", "p", {"opt"}},
        {"#P opt", "p", {"opt"}},
        {"#n opt", "n", {"opt"}},
        {"#T opt", "t", {"opt"}},
        {"#N#P opt", "n#p", {"opt"}},
        {"#n#p opt", "n#p", {"opt"}},
        {"# opt", "", {"opt"}},
        {"#", "", {}},
        {"#N#P", "n#p", {}},
        {"opt", "", {"opt"}},  // no prefix: the whole line is the route
        {"  #p  opt  ", "p", {"opt"}},
        {"#popt", "p", {"opt"}},  // the letter after # is the level even without a blank
    };
    for (const auto& c : cases) {
        const ParsedKeywords parsed = parse_mini(c.line);
        EXPECT_EQ(parsed.print_level, c.level) << c.line;
        EXPECT_EQ(names(parsed), c.keywords) << c.line;
    }
}

// ---------------------------------------------------------------------------
// Segment forms against the small schema

struct LevelCase {
    const char* line;
    const char* method;
    const char* method_spec;
    const char* basis;
    const char* method2;
    const char* method2_spec;
    const char* basis2;
    const char* auxiliary;
};

TEST(KeywordParserForms, MethodAndBasisLevels) {
    const LevelCase cases[] = {
        // method/basis with two, three and four parts
        {"# b3lyp/6-31g(d)", "b3lyp", "b3lyp", "6-31g(d)", "", "", "", ""},
        {"# B3LYP/STO-3G", "b3lyp", "b3lyp", "sto-3g", "", "", "", ""},
        {"# b3lyp/def2svp/def2tzvp", "b3lyp", "b3lyp", "def2svp", "", "", "", "def2tzvp"},
        {"# mp2/def2tzvp//b3lyp/def2svp", "mp2", "mp2", "def2tzvp", "b3lyp", "b3lyp", "def2svp", ""},
        {"# b3lyp//sto-3g", "b3lyp", "b3lyp", "sto-3g", "", "", "", ""},  // empty part dropped
        // method expressions inside method/basis
        {"# mp2(full)/sto-3g", "mp2", "mp2(full)", "sto-3g", "", "", "", ""},
        {"# b3lyp-d3/sto-3g", "b3lyp", "b3lyp-d3", "sto-3g", "", "", "", ""},
        {"# b3lyp-D3BJ/sto-3g", "b3lyp", "b3lyp-d3bj", "sto-3g", "", "", "", ""},
        {"# mp2-FC/sto-3g", "mp2", "mp2-fc", "sto-3g", "", "", "", ""},
        {"# mp2-fulldirect/sto-3g", "mp2", "mp2-fulldirect", "sto-3g", "", "", "", ""},
        {"# b3lyp=tight/sto-3g", "b3lyp", "b3lyp=tight", "sto-3g", "", "", "", ""},
        // an abbreviation with one completion is accepted and normalised
        {"# b3l/def2s", "b3lyp", "b3lyp", "def2svp", "", "", "", ""},
        // standalone method and basis, each in its own token
        {"# b3lyp 6-31g*", "b3lyp", "b3lyp", "6-31g*", "", "", "", ""},
        {"# 6-31g b3lyp", "b3lyp", "b3lyp", "6-31g", "", "", "", ""},
        {"# mp2(full)", "mp2", "mp2(full)", "", "", "", "", ""},
        {"# mp2=(full,semidirect)", "mp2", "mp2=(full,semidirect)", "", "", "", "", ""},
        {"# b3lyp-d2", "b3lyp", "b3lyp-d2", "", "", "", "", ""},
        {"# def2s", "", "", "def2svp", "", "", "", ""},
        // basis assignment: the key is not a keyword and the value a basis
        {"# foo=sto-3g", "", "", "sto-3g", "", "", "", ""},
        {"# b3lyp basis=6-31g(d)", "b3lyp", "b3lyp", "6-31g(d)", "", "", "", ""},
        // ONIOM layers
        {"# oniom(b3lyp/sto-3g:hf/gen:uff)", "b3lyp", "b3lyp", "sto-3g", "hf", "hf", "gen", ""},
        {"# oniom(b3lyp/sto-3g:uff)", "b3lyp", "b3lyp", "sto-3g", "", "", "", ""},
    };
    for (const LevelCase& c : cases) {
        const ParsedKeywords p = parse_mini(c.line);
        EXPECT_EQ(p.method, c.method) << c.line;
        EXPECT_EQ(p.method_spec, c.method_spec) << c.line;
        EXPECT_EQ(p.basis, c.basis) << c.line;
        EXPECT_EQ(p.method2, c.method2) << c.line;
        EXPECT_EQ(p.method2_spec, c.method2_spec) << c.line;
        EXPECT_EQ(p.basis2, c.basis2) << c.line;
        EXPECT_EQ(p.auxiliary_basis, c.auxiliary) << c.line;
        EXPECT_TRUE(p.warnings.empty()) << c.line << ": " << p.warnings.front().message;
    }
}

TEST(KeywordParserForms, KeywordsWithOptions) {
    const struct {
        const char* line;
        std::vector<KeywordInfo> keywords;
    } cases[] = {
        // parentheses pattern, with and without "="
        {"# opt=(calcfc,tight)", {kw("opt", {{"calcfc", "TRUE"}, {"tight", "TRUE"}}, "job")}},
        {"# opt(calcfc, tight)", {kw("opt", {{"calcfc", "TRUE"}, {"tight", "TRUE"}}, "job")}},
        {"# opt(maxcycles=50)", {kw("opt", {{"maxcycles", "50"}}, "job")}},
        {"# Opt=(MaxCycles = 50 ,CalcFC)", {kw("opt", {{"calcfc", "TRUE"}, {"maxcycles", "50"}}, "job")}},
        {"# opt=ts(calcfc)", {kw("opt", {{"calcfc", "TRUE"}, {"ts", "TRUE"}}, "job")}},
        {"# scrf=(pcm,solvent=water)", {kw("scrf", {{"pcm", "TRUE"}, {"solvent", "water"}})}},
        {"# iop(3/33=1,3/36=-1)", {kw("iop", {{"3/33", "1"}, {"3/36", "-1"}})}},
        {"# opt()", {kw("opt", {}, "job")}},
        // equal pattern
        {"# freq=raman", {kw("freq", {{"raman", "TRUE"}}, "job")}},
        {"# scrf=solvent=water", {kw("scrf", {{"solvent", "water"}})}},
        {"# opt=", {kw("opt", {}, "job")}},
        // keyword/option slash form
        {"# opt/tight", {kw("opt", {{"tight", "TRUE"}}, "job")}},
        {"# freq/raman", {kw("freq", {{"raman", "TRUE"}}, "job")}},
        // simple keywords: exact, long form, unique abbreviation
        {"# opt freq sp", {kw("opt", {}, "job"), kw("freq", {}, "job"), kw("sp")}},
        {"# optimize frequency population", {kw("opt", {}, "job"), kw("freq", {}, "job"), kw("pop", {}, "pop")}},
        {"# optim freq", {kw("opt", {}, "job"), kw("freq", {}, "job")}},
        // exact wins over being a prefix of another keyword
        {"# optcyc opt", {kw("optcyc"), kw("opt", {}, "job")}},
        // a word that is both a method and a keyword is read as the keyword
        {"# cis", {kw("cis")}},
        // the ONIOM keyword
        {"# oniom(b3lyp/sto-3g:uff)=embedcharge", {[] {
             KeywordInfo k = kw("oniom", {{"embedcharge", "TRUE"}, {"layers", "b3lyp/sto-3g:uff"}});
             k.raw = "oniom(b3lyp/sto-3g:uff)=embedcharge";
             return k;
         }()}},
    };
    for (const auto& c : cases) {
        const ParsedKeywords p = parse_mini(c.line);
        EXPECT_EQ(p.keywords, c.keywords) << c.line;
        EXPECT_TRUE(p.warnings.empty()) << c.line << ": " << p.warnings.front().message;
    }
}

TEST(KeywordParserForms, OniomSpecAndLayers) {
    const ParsedKeywords p = parse_mini("#p ONIOM(B3LYP/STO-3G:HF/GEN:UFF)=EmbedCharge opt");
    EXPECT_EQ(p.oniom_spec, "ONIOM(B3LYP/STO-3G:HF/GEN:UFF)=EmbedCharge");
    ASSERT_EQ(p.keywords.size(), 2u);
    EXPECT_EQ(p.keywords[0].name, "oniom");
    EXPECT_EQ(p.keywords[0].raw, p.oniom_spec);
    EXPECT_EQ(p.keywords[0].options,
              (Options{{"embedcharge", "TRUE"}, {"layers", "B3LYP/STO-3G:HF/GEN:UFF"}}));
    EXPECT_EQ(p.method, "b3lyp");
    EXPECT_EQ(p.basis, "sto-3g");
    EXPECT_EQ(p.method2, "hf");
    EXPECT_EQ(p.basis2, "gen");

    // An abbreviation of the keyword is normalised by the schema first.
    EXPECT_EQ(parse_mini("# oni(hf/gen)").oniom_spec, "oni(hf/gen)");
    // A layer whose basis is unknown leaves its level unset and warns.
    const ParsedKeywords bad = parse_mini("# oniom(b3lyp/xyzzy:uff)");
    EXPECT_EQ(bad.method, "");
    EXPECT_EQ(bad.warnings, (std::vector<ParseWarning>{warning("GJF-W005", unknown("xyzzy"), 2, 22)}));
}

TEST(KeywordParserForms, FailedFormsFallBackToTheParts) {
    // Method with an unknown basis: the method is kept, the word raw.
    const ParsedKeywords a = parse_mini("# b3lyp/xyzzy");
    EXPECT_EQ(a.method, "b3lyp");
    EXPECT_EQ(a.basis, "");
    EXPECT_EQ(names(a), Strings{"xyzzy"});
    EXPECT_EQ(a.warnings, (std::vector<ParseWarning>{warning("GJF-W005", unknown("xyzzy"), 2, 11)}));

    // A keyword with an unknown option after a slash: both parts alone.
    const ParsedKeywords b = parse_mini("# opt/xyz");
    EXPECT_EQ(names(b), (Strings{"opt", "xyz"}));
    EXPECT_EQ(codes(b), Strings{"GJF-W005"});

    // Parentheses that do not close at the end: a simple (raw) keyword.
    const ParsedKeywords c = parse_mini("# opt(calcfc");
    EXPECT_EQ(names(c), Strings{"opt(calcfc"});
    EXPECT_EQ(c.warnings, (std::vector<ParseWarning>{warning("GJF-W005", unknown("opt(calcfc"), 2, 10)}));

    // A dash option the method does not know: the whole word is raw.
    const ParsedKeywords d = parse_mini("# b3lyp-xyz");
    EXPECT_EQ(d.method, "");
    EXPECT_EQ(names(d), Strings{"b3lyp-xyz"});

    // A trailing slash leaves one part to parse.
    EXPECT_EQ(names(parse_mini("# freq/")), Strings{"freq"});
}

TEST(KeywordParserForms, MethodIsSetOnceByStandaloneWords) {
    // The second method word is not a keyword: raw, with a warning that
    // checks the keyword and basis categories only.
    const ParsedKeywords p = parse_mini("# b3lyp hf");
    EXPECT_EQ(p.method, "b3lyp");
    EXPECT_EQ(names(p), Strings{"hf"});
    EXPECT_EQ(p.warnings, (std::vector<ParseWarning>{warning("GJF-W005", unknown("hf"), 8, 2)}));
}

TEST(KeywordParserForms, ResultsAccumulateUntilReset) {
    G16KeywordParser parser;
    ASSERT_TRUE(parser.load_config(mini_schema_path()));
    parser.parse("#p b3lyp/sto-3g opt");
    parser.parse("freq xyzzy");
    ParsedKeywords p = parser.get_parsed_keywords();
    EXPECT_EQ(p.print_level, "p");
    EXPECT_EQ(p.method, "b3lyp");
    EXPECT_EQ(names(p), (Strings{"opt", "freq", "xyzzy"}));
    EXPECT_EQ(p.warnings.size(), 1u);

    parser.reset();
    p = parser.get_parsed_keywords();
    EXPECT_EQ(p.print_level, "");
    EXPECT_EQ(p.method, "");
    EXPECT_EQ(p.basis, "");
    EXPECT_TRUE(p.keywords.empty());
    EXPECT_TRUE(p.warnings.empty());
    // The schema stays loaded and the old warnings do not hide new ones.
    parser.parse("freq xyzzy");
    EXPECT_EQ(parser.get_parsed_keywords().warnings.size(), 1u);
    EXPECT_EQ(parser.get_parsed_keywords().keywords.front().category, "job");
}

// ---------------------------------------------------------------------------
// Warnings

TEST(KeywordParserWarnings, TextsSpansAndCandidateLists) {
    const struct {
        const char* line;
        std::vector<ParseWarning> warnings;
    } cases[] = {
        {"# po", {warning("GJF-W001", "ambiguous route keyword abbreviation 'po'; candidates: polar, pop", 2, 2)}},
        // eight candidates: six listed, then ", ..."
        {"# ka", {warning("GJF-W001", "ambiguous route keyword abbreviation 'ka'; candidates: ka1, ka2, ka3, ka4, ka5, ka6, ...", 2, 2)}},
        // exactly six: no ellipsis
        {"# kb", {warning("GJF-W001", "ambiguous route keyword abbreviation 'kb'; candidates: kb1, kb2, kb3, kb4, kb5, kb6", 2, 2)}},
        {"# B3", {warning("GJF-W002", "ambiguous method abbreviation 'B3'; candidates: b3lyp, b3pw91", 2, 2)}},
        {"# def2", {warning("GJF-W003", "ambiguous basis abbreviation 'def2'; candidates: def2svp, def2tzvp", 2, 4)}},
        {"#p opt=(calc)", {warning("GJF-W004", "ambiguous option 'calc' for keyword 'opt'; candidates: calcall, calcfc", 2, 10)}},
        {"# opt(maxcycles=5, Calc)", {warning("GJF-W004", "ambiguous option 'Calc' for keyword 'opt'; candidates: calcall, calcfc", 2, 22)}},
        {"# opt=calc", {warning("GJF-W004", "ambiguous option 'calc' for keyword 'opt'; candidates: calcall, calcfc", 2, 8)}},
        {"# b3lyp-d/sto-3g",
         {warning("GJF-W004", "ambiguous option 'd' for keyword 'b3lyp'; candidates: d2, d3, d3bj", 2, 14),
          warning("GJF-W005", unknown("b3lyp-d"), 2, 14)}},
        {"#p freq XyZzy", {warning("GJF-W005", unknown("XyZzy"), 7, 5)}},
        {"# foo=bar", {warning("GJF-W005", unknown("foo"), 2, 7)}},
        {"# foo(bar)", {warning("GJF-W005", unknown("foo"), 2, 8)}},
        {"# b3lpy/sto-3g", {warning("GJF-W005", unknown("b3lpy"), 2, 12)}},
        // commas separate tokens, so the spans differ
        {"# po,po", {warning("GJF-W001", "ambiguous route keyword abbreviation 'po'; candidates: polar, pop", 2, 2),
                     warning("GJF-W001", "ambiguous route keyword abbreviation 'po'; candidates: polar, pop", 5, 2)}},
        // "basis" as a key is not reported
        {"# basis=xyz", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_mini(c.line).warnings, c.warnings) << c.line;
    }
}

TEST(KeywordParserWarnings, AmbiguousWordKeptAsRawKeyword) {
    const ParsedKeywords p = parse_mini("# po XYZZY");
    // Raw names are lower-cased; the category comes from the schema.
    EXPECT_EQ(names(p), (Strings{"po", "xyzzy"}));
    EXPECT_EQ(p.keywords[1].category, "other");
    EXPECT_TRUE(p.keywords[0].options.empty());
}

TEST(KeywordParserWarnings, SameWarningAtTheSamePlaceOnce) {
    // "po/po": the method/basis form and then each part check "po" within
    // the same token.
    const ParsedKeywords p = parse_mini("# po/po");
    EXPECT_EQ(p.warnings, (std::vector<ParseWarning>{warning(
                              "GJF-W001", "ambiguous route keyword abbreviation 'po'; candidates: polar, pop", 2, 5)}));
    EXPECT_EQ(names(p), (Strings{"po", "po"}));

    // Across parse calls too, until reset.
    G16KeywordParser parser;
    parser.load_config(mini_schema_path());
    parser.parse("# xyzzy");
    parser.parse("# xyzzy");
    EXPECT_EQ(parser.get_parsed_keywords().warnings.size(), 1u);
    parser.parse("#  xyzzy");
    EXPECT_EQ(parser.get_parsed_keywords().warnings.size(), 2u);
}

TEST(KeywordParserWarnings, NumericOptionsAreNeverAmbiguous) {
    // 1 and 1.5 begin options 1a/1b and 1.5x/1.5y of opt.
    for (const char* line : {"# opt=(1)", "# opt=1.5", "# opt(1, 1.5, -2, 1e3)", "# opt(maxcycles=1)"}) {
        EXPECT_TRUE(parse_mini(line).warnings.empty()) << line;
    }
    // The same check on a non-numeric prefix warns.
    EXPECT_EQ(codes(parse_mini("# opt=(1.5e)")), Strings{});  // no completion at all
    EXPECT_EQ(codes(parse_mini("# opt=(1.)")), Strings{});    // "1." is a number
}

TEST(KeywordParserWarnings, OptionsOfUnknownKeywordsAreNotChecked) {
    const ParsedKeywords p = parse_mini("# xyzzy=(calc)");
    EXPECT_EQ(codes(p), Strings{"GJF-W005"});
    EXPECT_EQ(p.keywords, (std::vector<KeywordInfo>{kw("xyzzy", {{"calc", "TRUE"}})}));
}

TEST(KeywordParserWarnings, CandidateListFormatting) {
    EXPECT_EQ(g::format_candidate_list({}), "");
    EXPECT_EQ(g::format_candidate_list({"a"}), "a");
    EXPECT_EQ(g::format_candidate_list({"a", "b", "c", "d", "e", "f"}), "a, b, c, d, e, f");
    EXPECT_EQ(g::format_candidate_list({"a", "b", "c", "d", "e", "f", "g"}), "a, b, c, d, e, f, ...");
}

// ---------------------------------------------------------------------------
// Without a schema

TEST(KeywordParserNoSchema, EveryWordKeptRawWithoutWarnings) {
    const ParsedKeywords p = parse_without_schema("#p B3LYP/6-31G(d) Opt=(CalcFC,Tight) Freq XyZzy po");
    EXPECT_EQ(p.print_level, "p");
    EXPECT_EQ(p.method, "");
    EXPECT_EQ(p.basis, "");
    EXPECT_TRUE(p.warnings.empty());
    // Simple words keep their case; the parentheses and equal patterns
    // lower-case their names and option keys.
    EXPECT_EQ(p.keywords, (std::vector<KeywordInfo>{
                              kw("B3LYP"), kw("6-31g", {{"d", "TRUE"}}),
                              kw("opt", {{"calcfc", "TRUE"}, {"tight", "TRUE"}}), kw("Freq"),
                              kw("XyZzy"), kw("po")}));

    const ParsedKeywords q = parse_without_schema("# Scrf=Solvent=Water ONIOM(B3LYP/6-31G:UFF)");
    ASSERT_EQ(q.keywords.size(), 2u);
    EXPECT_EQ(q.keywords[0], kw("scrf", {{"solvent", "Water"}}));
    EXPECT_EQ(q.keywords[1].name, "oniom");
    EXPECT_EQ(q.oniom_spec, "ONIOM(B3LYP/6-31G:UFF)");
    EXPECT_EQ(q.method, "");
}

TEST(KeywordParserNoSchema, FailedLoadMeansNoSchema) {
    G16KeywordParser parser;
    EXPECT_FALSE(parser.load_config("/nonexistent/tarn/route_schema.yaml"));
    EXPECT_FALSE(parser.schema_loaded());
    parser.parse("# b3lyp/sto-3g xyzzy");
    const ParsedKeywords p = parser.get_parsed_keywords();
    EXPECT_TRUE(p.warnings.empty());
    EXPECT_EQ(names(p), (Strings{"b3lyp", "sto-3g", "xyzzy"}));
    EXPECT_EQ(p.method, "");
}

TEST(KeywordParserNoSchema, EquivalenceFallsBackToNormalisedText) {
    G16KeywordParser parser;
    EXPECT_TRUE(parser.keywords_equivalent("OPT", " opt "));
    EXPECT_FALSE(parser.keywords_equivalent("opt", "optimize"));
    ASSERT_TRUE(parser.load_config(mini_schema_path()));
    EXPECT_TRUE(parser.keywords_equivalent("opt", "optimize"));
    EXPECT_FALSE(parser.keywords_equivalent("opt", "freq"));
}

// ---------------------------------------------------------------------------
// Real route lines against the compiled-in schema

TEST(KeywordParserDefaultSchema, DocumentedRouteLine) {
    const ParsedKeywords p = parse_default("#p B3LYP/6-31G(d) opt=(calcfc,tight) freq");
    EXPECT_EQ(p.print_level, "p");
    EXPECT_EQ(p.method, "b3lyp");
    EXPECT_EQ(p.basis, "6-31g(d)");
    EXPECT_EQ(p.keywords, (std::vector<KeywordInfo>{
                              kw("opt", {{"calcfc", "TRUE"}, {"tight", "TRUE"}}, "job"),
                              kw("freq", {}, "job")}));
    EXPECT_TRUE(p.warnings.empty());
}

TEST(KeywordParserDefaultSchema, RealLines) {
    const LevelCase cases[] = {
        {"# mp2/6-311+g(2d,p)//b3lyp/6-31g(d)", "mp2", "mp2", "6-311+g(2d,p)", "b3lyp", "b3lyp", "6-31g(d)", ""},
        {"#T CCSD(T)/cc-pVTZ", "ccsd(t)", "ccsd(t)", "cc-pvtz", "", "", "", ""},
        {"# MP2(full)/aug-cc-pVTZ", "mp2", "mp2(full)", "aug-cc-pvtz", "", "", "", ""},
        {"# mp2-fc/6-31g", "mp2", "mp2-fc", "6-31g", "", "", "", ""},
        {"# cam-b3lyp/def2svp", "cam-b3lyp", "cam-b3lyp", "def2svp", "", "", "", ""},
        {"# wb97xd/6-311++g(d,p)", "wb97xd", "wb97xd", "6-311++g(d,p)", "", "", "", ""},
        {"# pbepbe/6-31g", "pbepbe", "pbepbe", "6-31g", "", "", "", ""},
        {"# b3lyp 6-31g(d) sp", "b3lyp", "b3lyp", "6-31g(d)", "", "", "", ""},
        {"# hf/sto-3g", "hf", "hf", "sto-3g", "", "", "", ""},
        {"# b3lyp/gen pseudo=read", "b3lyp", "b3lyp", "gen", "", "", "", ""},
        {"# oniom(b3lyp/6-31g(d):uff)", "b3lyp", "b3lyp", "6-31g(d)", "", "", "", ""},
    };
    for (const LevelCase& c : cases) {
        const ParsedKeywords p = parse_default(c.line);
        EXPECT_EQ(p.method, c.method) << c.line;
        EXPECT_EQ(p.method_spec, c.method_spec) << c.line;
        EXPECT_EQ(p.basis, c.basis) << c.line;
        EXPECT_EQ(p.method2, c.method2) << c.line;
        EXPECT_EQ(p.method2_spec, c.method2_spec) << c.line;
        EXPECT_EQ(p.basis2, c.basis2) << c.line;
        EXPECT_EQ(p.auxiliary_basis, c.auxiliary) << c.line;
        EXPECT_TRUE(p.warnings.empty()) << c.line << ": " << p.warnings.front().message;
    }
}

TEST(KeywordParserDefaultSchema, RealKeywords) {
    const ParsedKeywords p = parse_default(
        "#N#P m062x/6-31+g(d,p) Opt(MaxCycles=50,CalcFC) freq=noraman int(grid=ultrafine) "
        "scrf=(pcm,solvent=water) pop=nbo geom=check guess=read nosymm "
        "empiricaldispersion=gd3bj iop(3/33=1,3/36=-1)");
    EXPECT_EQ(p.print_level, "n#p");
    EXPECT_EQ(p.method, "m062x");
    EXPECT_EQ(p.basis, "6-31+g(d,p)");
    EXPECT_TRUE(p.warnings.empty()) << p.warnings.front().message;
    const std::vector<KeywordInfo> expected = {
        kw("opt", {{"calcfc", "TRUE"}, {"maxcycles", "50"}}, "job"),
        kw("freq", {{"noraman", "TRUE"}}, "job"),
        kw("integral", {{"grid", "ultrafine"}}, "integral"),
        kw("scrf", {{"pcm", "TRUE"}, {"solvent", "water"}}, "solvent"),
        kw("pop", {{"nbo", "TRUE"}}, "pop"),
        kw("geom", {{"check", "TRUE"}}, "geom"),
        kw("guess", {{"read", "TRUE"}}, "guess"),
        kw("nosymmetry"),
        kw("empiricaldispersion", {{"gd3bj", "TRUE"}}),
        kw("iop", {{"3/33", "1"}, {"3/36", "-1"}}),
    };
    EXPECT_EQ(p.keywords, expected);
}

TEST(KeywordParserDefaultSchema, OniomWithRealMethods) {
    const ParsedKeywords p = parse_default("# oniom(b3lyp/6-31g(d):uff)=embedcharge opt");
    EXPECT_EQ(p.oniom_spec, "oniom(b3lyp/6-31g(d):uff)=embedcharge");
    ASSERT_EQ(p.keywords.size(), 2u);
    EXPECT_EQ(p.keywords[0].name, "oniom");
    EXPECT_EQ(p.keywords[0].options,
              (Options{{"embedcharge", "TRUE"}, {"layers", "b3lyp/6-31g(d):uff"}}));
    EXPECT_TRUE(p.warnings.empty());
}

TEST(KeywordParserDefaultSchema, UnknownAndAmbiguousRealWords) {
    const ParsedKeywords p = parse_default("# freqq opt=(m)");
    EXPECT_EQ(names(p), (Strings{"freqq", "opt"}));
    ASSERT_EQ(p.warnings.size(), 2u);
    EXPECT_EQ(p.warnings[0], warning("GJF-W005", unknown("freqq"), 2, 5));
    EXPECT_EQ(p.warnings[1].code, "GJF-W004");
    EXPECT_TRUE(p.warnings[1].message.starts_with("ambiguous option 'm' for keyword 'opt'; candidates: "));
    EXPECT_TRUE(p.warnings[1].message.ends_with(", ...")) << p.warnings[1].message;
}

TEST(KeywordParserDefaultSchema, ParsedKeywordsQueries) {
    const ParsedKeywords p = parse_default(
        "# mp2/6-311g(d)//b3lyp/6-31g(d) optimize=(maxcycles=50,calcfc) frequency=raman scf=xqc");
    EXPECT_TRUE(p.has_keyword("opt"));
    EXPECT_TRUE(p.has_keyword("OPT"));
    EXPECT_TRUE(p.has_keyword("freq"));
    EXPECT_FALSE(p.has_keyword("irc"));
    EXPECT_TRUE(p.has_method("mp2"));
    EXPECT_TRUE(p.has_method("B3LYP"));  // second level
    EXPECT_FALSE(p.has_method("hf"));
    EXPECT_EQ(p.get_keywords_by_name("optimize").size(), 1u);
    EXPECT_EQ(p.get_keyword_variable("opt", "maxcycles"), std::optional<std::string>("50"));
    EXPECT_EQ(p.get_keyword_variable("opt", "maxcycle"), std::optional<std::string>("50"));
    EXPECT_EQ(p.get_keyword_variable("opt", "CalcFC"), std::optional<std::string>("TRUE"));
    EXPECT_EQ(p.get_keyword_variable("opt", "tight"), std::nullopt);
    EXPECT_EQ(p.get_keyword_variable("irc", "maxcycles"), std::nullopt);
    const std::vector<KeywordInfo> jobs = p.get_keywords_by_category("job");
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].name, "opt");
    EXPECT_EQ(jobs[1].name, "freq");
    EXPECT_EQ(p.get_keywords_by_category("scf").size(), 1u);
    EXPECT_TRUE(p.get_keywords_by_category("Job").empty());

    const ParsedKeywords empty;
    EXPECT_FALSE(empty.has_method(""));
    EXPECT_FALSE(empty.has_keyword("opt"));
}

// ---------------------------------------------------------------------------
// Hostile lines: no crash, sensible results (speed is measured by the
// route-parse benchmark)

TEST(KeywordParserHostile, LongAndDeepLines) {
    G16KeywordParser parser;
    ASSERT_TRUE(parser.load_config(""));

    // An iop list of several thousand items.
    std::string iop = "# iop(";
    for (int i = 0; i < 2000; ++i) iop += (i ? "," : "") + std::to_string(i % 9 + 1) + "/" + std::to_string(i) + "=1";
    iop += ") b3lyp/6-31g(d)";
    parser.parse(iop);
    ParsedKeywords p = parser.get_parsed_keywords();
    ASSERT_EQ(p.keywords.size(), 1u);
    EXPECT_EQ(p.keywords[0].options.size(), 2000u);
    EXPECT_EQ(p.method, "b3lyp");

    // 1,000-deep parentheses, closed and unclosed, and nested keywords.
    const std::string deep = std::string(1000, '(') + "x" + std::string(1000, ')');
    std::string nested;
    for (int i = 0; i < 1000; ++i) nested += "opt(";
    nested += "tight" + std::string(1000, ')');
    const std::string lines[] = {
        "# " + deep,
        "# opt" + std::string(1000, '('),
        "# opt=" + deep,
        "# " + nested,
        "# oniom" + deep,
        "# b3lyp" + std::string(3000, '/') + "6-31g",
        "# " + std::string(5000, '/'),
        "# " + std::string(5000, '='),
        "# " + std::string(5000, '-'),
        "# a" + std::string(5000, ':'),
        "# 'unbalanced quote, opt freq",
        "# \"" + std::string(5000, 'x'),
        "# opt=(calcfc ] } ) freq",
        "# [[[{{{ opt",
        "# " + std::string(5000, 'g'),
        "# 6-31" + std::string(3000, '+') + "g",
        std::string("# opt\0freq\0", 11),
        std::string(4000, ' ') + std::string(4000, ',') + std::string(4000, '\t'),
        "#",
        "",
    };
    for (const std::string& line : lines) {
        parser.reset();
        parser.parse(line);
        p = parser.get_parsed_keywords();
        EXPECT_LE(p.keywords.size(), line.size()) << line.substr(0, 40);
        for (const ParseWarning& w : p.warnings) {
            ASSERT_TRUE(w.span.has_value());
            EXPECT_LE(w.span->column + w.span->length, line.size() + 1);
        }
    }

    // Only separators: nothing at all.
    parser.reset();
    parser.parse("#p , ,\t,");
    p = parser.get_parsed_keywords();
    EXPECT_TRUE(p.keywords.empty());
    EXPECT_TRUE(p.warnings.empty());

    // A very long word is kept raw and reported as unknown.
    parser.reset();
    parser.parse("# " + std::string(5000, 'g'));
    p = parser.get_parsed_keywords();
    ASSERT_EQ(p.keywords.size(), 1u);
    EXPECT_EQ(p.keywords[0].name.size(), 5000u);
    EXPECT_EQ(codes(p), Strings{"GJF-W005"});

    // Thousands of slash parts are parsed one by one.
    std::string slashes = "#";
    for (int i = 0; i < 3000; ++i) slashes += "/opt";
    parser.reset();
    parser.parse(slashes);
    EXPECT_EQ(parser.get_parsed_keywords().keywords.size(), 3000u);
}

}  // namespace

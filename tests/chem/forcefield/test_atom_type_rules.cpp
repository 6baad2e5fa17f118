// Reading atom-type rule files: grammar, diagnostics with locations,
// statuses, numeric ranges, element symbols and the file wrapper.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "chem/forcefield/atom_type_rules.hpp"

namespace {

using tarn::chem::forcefield::AtomTypeRule;
using tarn::chem::forcefield::AtomTypeRuleSet;
using tarn::chem::forcefield::LJTableParseStatus;
using tarn::chem::forcefield::NumericRange;
using tarn::chem::forcefield::parse_atom_type_rules;
using tarn::chem::forcefield::parse_atom_type_rules_file;
using tarn::model::Diagnostic;
using tarn::model::DiagnosticSeverity;

constexpr LJTableParseStatus kClean = LJTableParseStatus::Clean;
constexpr LJTableParseStatus kIssues = LJTableParseStatus::WithIssues;
constexpr LJTableParseStatus kFailed = LJTableParseStatus::Failed;

std::string range_text(const NumericRange& range) {
    std::ostringstream out;
    out << range.minimum << ".." << range.maximum;
    return out.str();
}

// One line per rule: "type [q=charge] [nbond=n] [el=X] [bond ...] [dist ...]
// [angc ...] [angt ...] @source:line".
std::string describe(const AtomTypeRule& rule) {
    std::ostringstream out;
    out << rule.type;
    if (rule.charge) {
        out << " q=" << *rule.charge;
    }
    if (rule.nbond) {
        out << " nbond=" << *rule.nbond;
    }
    if (rule.element) {
        out << " el=" << *rule.element;
    }
    for (const auto& r : rule.bond_requirements) {
        out << " bond(" << r.order << " " << r.element << ")";
    }
    for (const auto& r : rule.distance_requirements) {
        out << " dist(" << range_text(r.range) << " " << r.element << ")";
    }
    for (const auto& r : rule.central_angle_requirements) {
        out << " angc(" << range_text(r.range) << " " << r.element1 << " " << r.element2 << ")";
    }
    for (const auto& r : rule.terminal_angle_requirements) {
        out << " angt(" << range_text(r.range) << " " << r.element1 << " " << r.element2 << ")";
    }
    out << " @" << rule.source << ":" << rule.line;
    return out.str();
}

std::vector<std::string> describe_all(const AtomTypeRuleSet& set) {
    std::vector<std::string> lines;
    for (const auto& rule : set.rules) {
        lines.push_back(describe(rule));
    }
    return lines;
}

// "code: message" per diagnostic; every diagnostic here is an error.
std::vector<std::string> errors_of(const AtomTypeRuleSet& set) {
    std::vector<std::string> lines;
    for (const Diagnostic& d : set.diagnostics) {
        EXPECT_EQ(d.severity, DiagnosticSeverity::Error) << d.message;
        lines.push_back(d.code + ": " + d.message);
    }
    return lines;
}

struct ParseCase {
    const char* label;
    std::string text;
    std::vector<std::string> rules;
    std::vector<std::string> errors;
    LJTableParseStatus status;
};

void run_cases(const std::vector<ParseCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const AtomTypeRuleSet set = parse_atom_type_rules(c.text, "r.dat");
        EXPECT_EQ(describe_all(set), c.rules);
        EXPECT_EQ(errors_of(set), c.errors);
        EXPECT_EQ(set.status, c.status);
    }
}

TEST(AtomTypeRuleHeaders, TypeAndCharge) {
    run_cases({
        {"lone header", "$CT\n", {"CT @r.dat:1"}, {}, kClean},
        {"header with charge", "$CT 0.5\n", {"CT q=0.5 @r.dat:1"}, {}, kClean},
        {"charge with exponent", "  $c3   -1.5e-1  ; comment\n", {"c3 q=-0.15 @r.dat:1"}, {},
         kClean},
        {"text charge", "$CT abc\n", {},
         {"forcefield.assign.rule-charge: r.dat:1: the optional rule charge must be a finite "
          "number"},
         kFailed},
        {"infinite charge", "$CT inf\n", {},
         {"forcefield.assign.rule-charge: r.dat:1: the optional rule charge must be a finite "
          "number"},
         kFailed},
        {"fields after the charge", "$CT 0.5 extra\n", {},
         {"forcefield.assign.rule-header-fields: r.dat:1: unexpected fields after the optional "
          "rule charge"},
         kFailed},
        {"fields after a bad charge", "$CT abc extra\n", {},
         {"forcefield.assign.rule-charge: r.dat:1: the optional rule charge must be a finite "
          "number"},
         kFailed},
        {"lone dollar", "$\n", {},
         {"forcefield.assign.rule-type: r.dat:1: the rule atom type is empty"}, kFailed},
        {"dollar then a charge", "$ 0.5\n", {},
         {"forcefield.assign.rule-type: r.dat:1: the rule atom type is empty"}, kFailed},
        {"dollar then text", "$ abc\n", {},
         {"forcefield.assign.rule-type: r.dat:1: the rule atom type is empty",
          "forcefield.assign.rule-charge: r.dat:1: the optional rule charge must be a finite "
          "number"},
         kFailed},
        {"only one dollar is removed", "$$X\n", {"$X @r.dat:1"}, {}, kClean},
        {"several rules in file order", "$A\n\n; note\n$B 1\n$C\n",
         {"A @r.dat:1", "B q=1 @r.dat:4", "C @r.dat:5"}, {}, kClean},
    });
}

TEST(AtomTypeRuleDirectives, NbondAndElement) {
    run_cases({
        {"nbond", "$CT\nnbond 4\n", {"CT nbond=4 @r.dat:1"}, {}, kClean},
        {"keyword case", "$CT\nNBOND 4\nElement c\n", {"CT nbond=4 el=C @r.dat:1"}, {}, kClean},
        {"nbond zero", "$X\nnbond 0\n", {"X nbond=0 @r.dat:1"}, {}, kClean},
        {"nbond without value", "$X\nnbond\n", {},
         {"forcefield.assign.nbond-fields: r.dat:2: nbond requires exactly one non-negative "
          "integer"},
         kFailed},
        {"nbond with two values", "$X\nnbond 1 2\n", {},
         {"forcefield.assign.nbond-fields: r.dat:2: nbond requires exactly one non-negative "
          "integer"},
         kFailed},
        {"negative nbond", "$X\nnbond -1\n", {},
         {"forcefield.assign.nbond-value: r.dat:2: nbond requires a non-negative integer"},
         kFailed},
        {"fractional nbond", "$X\nnbond 1.5\n", {},
         {"forcefield.assign.nbond-value: r.dat:2: nbond requires a non-negative integer"},
         kFailed},
        {"two nbond lines", "$X\nnbond 1\nnbond 2\n", {},
         {"forcefield.assign.nbond-duplicate: r.dat:3: nbond is already defined for this rule"},
         kFailed},
        {"element normalised", "$X\nelement cl\n", {"X el=Cl @r.dat:1"}, {}, kClean},
        {"unknown element", "$X\nelement Xx\n", {},
         {"forcefield.assign.element: r.dat:2: unknown element symbol 'Xx'"}, kFailed},
        {"element as written in the message", "$X\nelement dummy\n", {},
         {"forcefield.assign.element: r.dat:2: unknown element symbol 'dummy'"}, kFailed},
        {"element without symbol", "$X\nelement\n", {},
         {"forcefield.assign.element-fields: r.dat:2: element requires exactly one element "
          "symbol"},
         kFailed},
        {"element with two symbols", "$X\nelement C N\n", {},
         {"forcefield.assign.element-fields: r.dat:2: element requires exactly one element "
          "symbol"},
         kFailed},
        {"two element lines", "$X\nelement C\nelement N\n", {},
         {"forcefield.assign.element-duplicate: r.dat:3: element is already defined for this "
          "rule"},
         kFailed},
    });
}

TEST(AtomTypeRuleDirectives, Bonds) {
    run_cases({
        {"two pairs", "$X\nbond 1 C 2 O\n", {"X bond(1 C) bond(2 O) @r.dat:1"}, {}, kClean},
        {"any and aromatic", "$X\nbond -2 o -1 n 3 C\n",
         {"X bond(-2 O) bond(-1 N) bond(3 C) @r.dat:1"}, {}, kClean},
        {"repeated lines append", "$X\nbond 1 C\nBOND 2 O\n", {"X bond(1 C) bond(2 O) @r.dat:1"},
         {}, kClean},
        {"order zero", "$X\nbond 0 C\n", {},
         {"forcefield.assign.bond-order: r.dat:2: bond order must be -2 (any), -1 (aromatic), "
          "or a positive integer"},
         kFailed},
        {"order below -2", "$X\nbond -3 C\n", {},
         {"forcefield.assign.bond-order: r.dat:2: bond order must be -2 (any), -1 (aromatic), "
          "or a positive integer"},
         kFailed},
        {"text order", "$X\nbond single C\n", {},
         {"forcefield.assign.bond-order: r.dat:2: bond order must be -2 (any), -1 (aromatic), "
          "or a positive integer"},
         kFailed},
        {"order only", "$X\nbond 1\n", {},
         {"forcefield.assign.bond-fields: r.dat:2: bond requires one or more 'order element' "
          "pairs"},
         kFailed},
        {"incomplete pair", "$X\nbond 1 C 2\n", {},
         {"forcefield.assign.bond-fields: r.dat:2: bond requires one or more 'order element' "
          "pairs"},
         kFailed},
        {"unknown element", "$X\nbond 1 C 2 Qq\n", {},
         {"forcefield.assign.element: r.dat:2: unknown element symbol 'Qq'"}, kFailed},
        // the line stops at its first error
        {"first error only", "$X\nbond 0 Xx 1 Yy\n", {},
         {"forcefield.assign.bond-order: r.dat:2: bond order must be -2 (any), -1 (aromatic), "
          "or a positive integer"},
         kFailed},
        {"element error before a later bad order", "$X\nbond 1 Xx 0 C\n", {},
         {"forcefield.assign.element: r.dat:2: unknown element symbol 'Xx'"}, kFailed},
    });
}

TEST(AtomTypeRuleDirectives, DistancesAndAngles) {
    run_cases({
        {"two hydrogens", "$X\ndist 0.9-1.1 H 0.9-1.1 H\n",
         {"X dist(0.9..1.1 H) dist(0.9..1.1 H) @r.dat:1"}, {}, kClean},
        {"single number", "$X\ndist 1.5 C\n", {"X dist(1.5..1.5 C) @r.dat:1"}, {}, kClean},
        {"exponent in range", "$X\ndist 1e-1-2 C\n", {"X dist(0.1..2 C) @r.dat:1"}, {}, kClean},
        {"reversed range", "$X\ndist 2-1 C\n", {},
         {"forcefield.assign.dist-range: r.dat:2: dist ranges must be finite, non-negative, and "
          "ordered"},
         kFailed},
        {"negative minimum", "$X\ndist -1-2 C\n", {},
         {"forcefield.assign.dist-range: r.dat:2: dist ranges must be finite, non-negative, and "
          "ordered"},
         kFailed},
        {"text range", "$X\ndist near C\n", {},
         {"forcefield.assign.dist-range: r.dat:2: dist ranges must be finite, non-negative, and "
          "ordered"},
         kFailed},
        {"dist pair incomplete", "$X\ndist 1-2 C 1-2\n", {},
         {"forcefield.assign.dist-fields: r.dat:2: dist requires one or more 'minimum-maximum "
          "element' pairs"},
         kFailed},
        {"dist without pairs", "$X\ndist\n", {},
         {"forcefield.assign.dist-fields: r.dat:2: dist requires one or more 'minimum-maximum "
          "element' pairs"},
         kFailed},
        {"angles", "$X\nangc 100-120 C C\nangt 90-180 c h 0-30 O N\n",
         {"X angc(100..120 C C) angt(90..180 C H) angt(0..30 O N) @r.dat:1"}, {}, kClean},
        {"angle above 180", "$X\nangc 0-190 C C\n", {},
         {"forcefield.assign.angle-range: r.dat:2: angle ranges must lie between 0 and 180 "
          "degrees"},
         kFailed},
        {"negative angle", "$X\nangt -5-10 C C\n", {},
         {"forcefield.assign.angle-range: r.dat:2: angle ranges must lie between 0 and 180 "
          "degrees"},
         kFailed},
        {"angc missing element", "$X\nangc 100-120 C\n", {},
         {"forcefield.assign.angle-fields: r.dat:2: angc requires one or more "
          "'minimum-maximum element element' triples"},
         kFailed},
        {"angt keyword in capitals", "$X\nANGT 100-120 C C 1\n", {},
         {"forcefield.assign.angle-fields: r.dat:2: angt requires one or more "
          "'minimum-maximum element element' triples"},
         kFailed},
        {"angle second element unknown", "$X\nangc 100-120 C Zz\n", {},
         {"forcefield.assign.element: r.dat:2: unknown element symbol 'Zz'"}, kFailed},
    });
}

TEST(AtomTypeRuleFile, StructureAndStatus) {
    run_cases({
        {"unknown directive", "$X\nCharge 0.5\n", {},
         {"forcefield.assign.directive: r.dat:2: unknown assignment directive 'Charge'"},
         kFailed},
        {"orphan directive", "nbond 4\n$CT\n", {"CT @r.dat:2"},
         {"forcefield.assign.orphan-directive: r.dat:1: assignment directive appears before the "
          "first '$type' header"},
         kIssues},
        {"bad rule dropped, next kept", "$A\nnbond x\nelement C\n$B\nnbond 2\n",
         {"B nbond=2 @r.dat:4"},
         {"forcefield.assign.nbond-value: r.dat:2: nbond requires a non-negative integer"},
         kIssues},
        {"errors after a bad header still reported", "$ \nnbond 1\nnbond 2\n$C\n",
         {"C @r.dat:4"},
         {"forcefield.assign.rule-type: r.dat:1: the rule atom type is empty",
          "forcefield.assign.nbond-duplicate: r.dat:3: nbond is already defined for this rule"},
         kIssues},
        {"comments everywhere", "; header\n$CT ; carbon\n  nbond 4 ; four\n;element N\n",
         {"CT nbond=4 @r.dat:2"}, {}, kClean},
        {"only comments and blanks", "; a\n\n   \n;$CT\n", {},
         {"forcefield.assign.empty: r.dat: no atom-type assignment rules were parsed"}, kFailed},
        {"empty text", "", {},
         {"forcefield.assign.empty: r.dat: no atom-type assignment rules were parsed"}, kFailed},
        {"only rule dropped", "$CT\nnbond 1\nnbond 1\n", {},
         {"forcefield.assign.nbond-duplicate: r.dat:3: nbond is already defined for this rule"},
         kFailed},
        {"CRLF line ends", "$CT 0.1\r\nnbond 4\r\nbond 1 H\r\n",
         {"CT q=0.1 nbond=4 bond(1 H) @r.dat:1"}, {}, kClean},
        {"no final line feed", "$CT\nelement C", {"CT el=C @r.dat:1"}, {}, kClean},
        {"tabs between fields", "$CT\t0.2\nbond\t1\tC\n", {"CT q=0.2 bond(1 C) @r.dat:1"}, {},
         kClean},
        // hostile bytes and layouts: diagnostics, never a crash
        {"carriage returns only: one header line", "$CT\rnbond 4\r", {},
         {"forcefield.assign.rule-charge: r.dat:1: the optional rule charge must be a finite "
          "number"},
         kFailed},
        {"NUL byte after a number", std::string("$X\nnbond 4\0\n", 12), {},
         {"forcefield.assign.nbond-value: r.dat:2: nbond requires a non-negative integer"},
         kFailed},
        // Form feed and vertical tab survive trimming but split as blanks: a
        // line of only those is a blank line, before or inside a rule.
        {"form feed line after a header", "$X\n\f\n", {"X @r.dat:1"}, {}, kClean},
        {"vertical tab line after a header", "$X\n\v\n", {"X @r.dat:1"}, {}, kClean},
        {"form feed and vertical tab around a directive", "\f\n$X\n \v\f \nnbond 2\n\f",
         {"X nbond=2 @r.dat:2"}, {}, kClean},
        {"form feed before a comment", "$X\n\f; note\n", {"X @r.dat:1"}, {}, kClean},
        {"very long directive", "$X\nbond" + std::string(500000, ' ') + "1 C\n",
         {"X bond(1 C) @r.dat:1"}, {}, kClean},
    });
}

TEST(AtomTypeRuleFile, EmptySourceNameLocatesByLine) {
    const AtomTypeRuleSet set = parse_atom_type_rules("$X\nnbond -2\n$Y\n", "");
    ASSERT_EQ(set.diagnostics.size(), 1u);
    EXPECT_EQ(set.diagnostics[0].message, "line 2: nbond requires a non-negative integer");
    ASSERT_EQ(set.rules.size(), 1u);
    EXPECT_EQ(set.rules[0].source, "");
}

TEST(NumericRangeText, Grammar) {
    const struct {
        const char* text;
        bool ok;
        double minimum;
        double maximum;
    } cases[] = {
        {"1.5", true, 1.5, 1.5},
        {" 1-2 ", true, 1.0, 2.0},
        {"0.9-1.1", true, 0.9, 1.1},
        {"1e-1-2", true, 0.1, 2.0},
        {"1E-1-2E-0", true, 0.1, 2.0},
        {"1e-1", true, 0.1, 0.1},
        {"-1-2", true, -1.0, 2.0},
        {"-2--1", true, -2.0, -1.0},
        {"-3", true, -3.0, -3.0},
        {"5-5", true, 5.0, 5.0},
        {"2-1", false, 0, 0},
        {"", false, 0, 0},
        {"   ", false, 0, 0},
        {"-", false, 0, 0},
        {"1-", false, 0, 0},
        {"abc", false, 0, 0},
        {"1-2-3", false, 0, 0},
        {"inf", false, 0, 0},
        {"1-inf", false, 0, 0},
        {"nan", false, 0, 0},
        {"1e999", false, 0, 0},
        // only e and E protect a minus: 1d-1 splits after "1d"
        {"1d-1-2", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        NumericRange range{7.0, 8.0};
        EXPECT_EQ(tarn::chem::forcefield::parse_numeric_range(c.text, range), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(range.minimum, c.minimum);
            EXPECT_DOUBLE_EQ(range.maximum, c.maximum);
        } else {
            EXPECT_EQ(range.minimum, 7.0);
            EXPECT_EQ(range.maximum, 8.0);
        }
    }
}

TEST(NumericRangeText, ContainsBounds) {
    const NumericRange range{1.0, 2.0};
    EXPECT_TRUE(range.contains(1.0));
    EXPECT_TRUE(range.contains(2.0));
    EXPECT_FALSE(range.contains(0.999));
    EXPECT_FALSE(range.contains(2.001));
    EXPECT_FALSE(range.contains(std::numeric_limits<double>::quiet_NaN()));
}

TEST(RuleElementSymbol, NormalisesOrReports) {
    const struct {
        const char* text;
        const char* symbol;  // nullptr: rejected
    } cases[] = {{"cl", "Cl"}, {"CL", "Cl"}, {"Og", "Og"}, {"h", "H"}, {"Xx", nullptr},
                 {"D", nullptr}, {"*", nullptr}, {"", nullptr}, {"C1", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string symbol = "unchanged";
        std::vector<Diagnostic> diagnostics;
        const bool ok =
            tarn::chem::forcefield::parse_element(c.text, symbol, diagnostics, "f.dat", 3);
        EXPECT_EQ(ok, c.symbol != nullptr);
        if (c.symbol != nullptr) {
            EXPECT_EQ(symbol, c.symbol);
            EXPECT_TRUE(diagnostics.empty());
        } else {
            EXPECT_EQ(symbol, "unchanged");
            ASSERT_EQ(diagnostics.size(), 1u);
            EXPECT_EQ(diagnostics[0].code, "forcefield.assign.element");
            EXPECT_EQ(diagnostics[0].message,
                      std::string("f.dat:3: unknown element symbol '") + c.text + "'");
        }
    }
}

class AtomTypeRuleFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tarn_rules_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

TEST_F(AtomTypeRuleFiles, ReadsWithPathAsSource) {
    const std::string path = (dir_ / "assign_AT.dat").string();
    std::ofstream(path, std::ios::binary) << "$c3 -0.1\nelement C\nnbond 4\n$zz\nnbond x\n";
    const AtomTypeRuleSet set = parse_atom_type_rules_file(path);
    EXPECT_EQ(describe_all(set),
              (std::vector<std::string>{"c3 q=-0.1 nbond=4 el=C @" + path + ":1"}));
    EXPECT_EQ(errors_of(set),
              (std::vector<std::string>{"forcefield.assign.nbond-value: " + path +
                                        ":5: nbond requires a non-negative integer"}));
    EXPECT_EQ(set.status, kIssues);
}

TEST_F(AtomTypeRuleFiles, MissingFileAndDirectory) {
    const std::string missing = (dir_ / "absent.dat").string();
    const AtomTypeRuleSet absent = parse_atom_type_rules_file(missing);
    EXPECT_TRUE(absent.rules.empty());
    EXPECT_EQ(absent.status, kFailed);
    EXPECT_EQ(errors_of(absent),
              (std::vector<std::string>{"forcefield.assign.open: " + missing +
                                        ": failed to open the atom-type assignment rule file"}));

    const std::string directory = dir_.string();
    const AtomTypeRuleSet dir = parse_atom_type_rules_file(directory);
    EXPECT_TRUE(dir.rules.empty());
    EXPECT_EQ(dir.status, kFailed);
    EXPECT_EQ(errors_of(dir),
              (std::vector<std::string>{"forcefield.assign.read: " + directory +
                                        ": failed while reading the atom-type assignment rule "
                                        "file"}));
}

}  // namespace

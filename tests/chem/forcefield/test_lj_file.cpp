// Sobtop-style and GROMACS [ atomtypes ] table files: layout choice, records,
// per-line diagnostics with their locations, statuses and the file wrapper.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chem/forcefield/lj.hpp"
#include "chem/forcefield/lj_file.hpp"

namespace {

using tarn::chem::forcefield::has_gromacs_atomtypes_header;
using tarn::chem::forcefield::LJDistanceConvention;
using tarn::chem::forcefield::LJDuplicatePolicy;
using tarn::chem::forcefield::LJParameter;
using tarn::chem::forcefield::LJParameterCategory;
using tarn::chem::forcefield::LJTableFormat;
using tarn::chem::forcefield::LJTableParseOptions;
using tarn::chem::forcefield::LJTableParseResult;
using tarn::chem::forcefield::LJTableParseStatus;
using tarn::chem::forcefield::parse_lj_parameter_table;
using tarn::chem::forcefield::parse_lj_parameter_table_file;
using tarn::model::Diagnostic;
using tarn::model::DiagnosticSeverity;

// One-letter aliases keep the long tables of expected diagnostics below readable. Each severity is
// compared by value against the Diagnostic the reader produces.
const DiagnosticSeverity E = DiagnosticSeverity::Error;
const DiagnosticSeverity W = DiagnosticSeverity::Warning;

// Holds the three fields of a Diagnostic that the tests check: severity, stable code and full
// message text. Any other fields a Diagnostic may carry are not compared.
struct ExpectedDiagnostic {
    DiagnosticSeverity severity;
    std::string code;
    std::string message;
};

// Compares diagnostics in order, so the reader must report them in a fixed sequence. For example,
// line errors come in text order and the "empty" error comes last. ASSERT_EQ on the sizes returns
// from this helper before any out-of-range indexing, but the calling test continues. Streaming i
// names the entry that differs.
void expect_diagnostics(const std::vector<Diagnostic>& got,
                        const std::vector<ExpectedDiagnostic>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].severity, want[i].severity) << i;
        EXPECT_EQ(got[i].code, want[i].code) << i;
        EXPECT_EQ(got[i].message, want[i].message) << i;
    }
}

// Collects the type names in the order records() yields them. Comparing against a vector therefore
// checks both which records survived and their order, including where a replaced duplicate sits.
std::vector<std::string> types_of(const LJTableParseResult& result) {
    std::vector<std::string> types;
    for (const LJParameter& r : result.table.records()) {
        types.push_back(r.type);
    }
    return types;
}

// Builds options from a format plus optional policy and category. The defaults here repeat the
// defaults of LJTableParseOptions, which the Defaults test pins down.
LJTableParseOptions with_format(LJTableFormat format,
                                LJDuplicatePolicy policy = LJDuplicatePolicy::Error,
                                LJParameterCategory category = LJParameterCategory::Unknown) {
    LJTableParseOptions options;
    options.format = format;
    options.duplicate_policy = policy;
    options.category = category;
    return options;
}

// sigma (nm) to Rmin/2 (angstrom), written out independently of the reader.
double rmin_half_from_sigma_nm(double sigma_nm) {
    return sigma_nm * 10.0 * std::pow(2.0, 1.0 / 6.0) / 2.0;
}

// Each name function is also given an out-of-range value, 9 and 3 cast to the enums, and must
// answer "unknown" rather than fail.
TEST(LJTableNames, FormatAndStatus) {
    using tarn::chem::forcefield::lj_table_format_name;
    using tarn::chem::forcefield::lj_table_parse_status_name;
    EXPECT_EQ(lj_table_format_name(LJTableFormat::Auto), "auto");
    EXPECT_EQ(lj_table_format_name(LJTableFormat::Sobtop), "sobtop");
    EXPECT_EQ(lj_table_format_name(LJTableFormat::Gromacs), "gromacs");
    EXPECT_EQ(lj_table_format_name(static_cast<LJTableFormat>(9)), "unknown");
    EXPECT_EQ(lj_table_parse_status_name(LJTableParseStatus::Clean), "clean");
    EXPECT_EQ(lj_table_parse_status_name(LJTableParseStatus::WithIssues), "with issues");
    EXPECT_EQ(lj_table_parse_status_name(LJTableParseStatus::Failed), "failed");
    EXPECT_EQ(lj_table_parse_status_name(static_cast<LJTableParseStatus>(3)), "unknown");
}

TEST(LJTableOptions, Defaults) {
    const LJTableParseOptions options;
    EXPECT_EQ(options.format, LJTableFormat::Auto);
    EXPECT_EQ(options.duplicate_policy, LJDuplicatePolicy::Error);
    EXPECT_EQ(options.category, LJParameterCategory::Unknown);
}

// ---------------------------------------------------------------- Sobtop

TEST(SobtopTable, CategoryCommentsAndDescription) {
    // Empty options {} mean Auto format. With no "[ atomtypes ]" header, the text is read as
    // Sobtop records. Each "atom type" comment switches the category for the records after it: X1
    // follows the custom comment and c3 follows the GAFF one. The text after ';' on a record
    // becomes its description.
    const auto result = parse_lj_parameter_table(
        "; custom atom type\nX1 1.9 0.1\n; GAFF atom type\nc3 1.908 0.1094 ; sp3 carbon\n", {},
        "my.lj");
    EXPECT_EQ(result.status, LJTableParseStatus::Clean);
    EXPECT_TRUE(result.diagnostics.empty());
    ASSERT_EQ(types_of(result), (std::vector<std::string>{"X1", "c3"}));
    const LJParameter& x1 = result.table.records()[0];
    EXPECT_EQ(x1.category, LJParameterCategory::Custom);
    // Sobtop values are stored exactly as written, with no unit conversion, so exact
    // floating-point equality is intended.
    EXPECT_EQ(x1.distance, 1.9);
    EXPECT_EQ(x1.epsilon, 0.1);
    EXPECT_EQ(x1.description, "");
    EXPECT_EQ(x1.source, "my.lj");
    // Record lines are 1-based and count comment lines, so X1 on the second line reports 2.
    EXPECT_EQ(x1.line, 2u);
    EXPECT_EQ(x1.convention, LJDistanceConvention::RminHalf);
    const LJParameter& c3 = result.table.records()[1];
    EXPECT_EQ(c3.category, LJParameterCategory::GAFF);
    EXPECT_EQ(c3.description, "sp3 carbon");
    EXPECT_EQ(c3.line, 4u);
}

// Each case feeds one comment line and then the record CT, with AMBER as the starting category.
// Matching ignores case and accepts ';' or '#' as the comment mark. A comment without a recognised
// phrase, such as "uff atomtype" without the space, leaves the category unchanged.
TEST(SobtopTable, CategoryFromComments) {
    const struct {
        const char* comment;
        LJParameterCategory category;
    } cases[] = {
        {"; Your Own Atom Types", LJParameterCategory::Custom},
        {"# user-defined atom type below", LJParameterCategory::Custom},
        {";CUSTOM ATOM TYPE", LJParameterCategory::Custom},
        {"; UFF atom types", LJParameterCategory::UFF},
        {"#gaff atom type", LJParameterCategory::GAFF},
        {"; Amber Atom Type", LJParameterCategory::AMBER},
        // no category phrase: the starting category stays
        {"; atom types", LJParameterCategory::AMBER},
        {"; uff atomtype", LJParameterCategory::AMBER},
        // a phrase outside a comment line is not a category switch
        {"X0 1 1 ; GAFF atom type", LJParameterCategory::AMBER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        const auto result = parse_lj_parameter_table(
            std::string(c.comment) + "\nCT 1.9 0.1\n",
            with_format(LJTableFormat::Sobtop, LJDuplicatePolicy::Error,
                        LJParameterCategory::AMBER),
            "t.lj");
        // find returns a pointer that is null when the type is absent. ASSERT_NE stops the case
        // before the dereference below.
        const LJParameter* ct = result.table.find("CT");
        ASSERT_NE(ct, nullptr);
        EXPECT_EQ(ct->category, c.category);
    }
}

TEST(SobtopTable, StartingCategoryAppliesBeforeFirstComment) {
    // A is read before any comment, so it takes the category from the options (GAFF). The '#'
    // comment then switches B to UFF. Auto format still reads this headerless text as Sobtop.
    const auto result = parse_lj_parameter_table(
        "A 1 0.1\n# UFF atom types\nB 1 0.1\n",
        with_format(LJTableFormat::Auto, LJDuplicatePolicy::Error, LJParameterCategory::GAFF),
        "t.lj");
    EXPECT_EQ(result.table.find("A")->category, LJParameterCategory::GAFF);
    EXPECT_EQ(result.table.find("B")->category, LJParameterCategory::UFF);
}

// One text per case: the records read, every diagnostic, and the status.
TEST(SobtopTable, LinesAndDiagnostics) {
    // Messages of per-line diagnostics are prefixed with "source:line: ". The "empty" message
    // carries only the source. The status follows from the outcome: Failed when no record was
    // read, WithIssues when records exist but any warning or error was raised, and Clean
    // otherwise.
    const std::string empty_msg = "t.lj: no Lennard-Jones parameters were parsed";
    const std::string fields_msg = "expected 'atom_type Rmin/2 epsilon'";
    const std::string number_msg = "Rmin/2 and epsilon must be numeric values";
    const std::string range_msg = "Rmin/2 and epsilon must be finite, non-negative values";
    const std::string trailing_msg =
        "ignored fields after epsilon; use ';' to begin a description";
    // Each case sets the text, the surviving types in order, every expected diagnostic, and the
    // resulting status.
    const struct {
        const char* label;
        std::string text;
        std::vector<std::string> types;
        std::vector<ExpectedDiagnostic> diagnostics;
        LJTableParseStatus status;
    } cases[] = {
        {"trailing field", "CT 1.908 0.1094 extra\n", {"CT"},
         {{W, "forcefield.lj.sobtop.trailing-fields", "t.lj:1: " + trailing_msg}},
         LJTableParseStatus::WithIssues},
        {"trailing field before a description", "CT 1.908 0.1094 extra ; note\n", {"CT"}, {},
         LJTableParseStatus::Clean},
        {"trailing field before an empty description", "CT 1.908 0.1094 extra ;\n", {"CT"},
         {{W, "forcefield.lj.sobtop.trailing-fields", "t.lj:1: " + trailing_msg}},
         LJTableParseStatus::WithIssues},
        {"two fields", "CT 1.908\n", {},
         {{E, "forcefield.lj.sobtop.fields", "t.lj:1: " + fields_msg},
          {E, "forcefield.lj.empty", empty_msg}},
         LJTableParseStatus::Failed},
        {"fields only after the semicolon", "CT ; 1.908 0.1\n", {},
         {{E, "forcefield.lj.sobtop.fields", "t.lj:1: " + fields_msg},
          {E, "forcefield.lj.empty", empty_msg}},
         LJTableParseStatus::Failed},
        {"text distance", "CT abc 0.1\n", {},
         {{E, "forcefield.lj.sobtop.number", "t.lj:1: " + number_msg},
          {E, "forcefield.lj.empty", empty_msg}},
         LJTableParseStatus::Failed},
        {"text epsilon", "CT 1.9 0.1x\n", {},
         {{E, "forcefield.lj.sobtop.number", "t.lj:1: " + number_msg},
          {E, "forcefield.lj.empty", empty_msg}},
         LJTableParseStatus::Failed},
        {"negative epsilon", "CT 1.9 -0.1\n", {},
         {{E, "forcefield.lj.sobtop.range", "t.lj:1: " + range_msg},
          {E, "forcefield.lj.empty", empty_msg}},
         LJTableParseStatus::Failed},
        {"NaN distance", "CT nan 0.1\n", {},
         {{E, "forcefield.lj.sobtop.range", "t.lj:1: " + range_msg},
          {E, "forcefield.lj.empty", empty_msg}},
         LJTableParseStatus::Failed},
        {"infinite epsilon", "CT 1.9 inf\n", {},
         {{E, "forcefield.lj.sobtop.range", "t.lj:1: " + range_msg},
          {E, "forcefield.lj.empty", empty_msg}},
         LJTableParseStatus::Failed},
        {"overflowing number", "CT 1e999 0.1\n", {},
         {{E, "forcefield.lj.sobtop.number", "t.lj:1: " + number_msg},
          {E, "forcefield.lj.empty", empty_msg}},
         LJTableParseStatus::Failed},
        // line numbers count blank and comment lines; a bad line does not
        // stop the reading
        {"bad line among good ones", "\n; comment\nA 1 0.1\n\nB 1\nC 2 0.2\n", {"A", "C"},
         {{E, "forcefield.lj.sobtop.fields", "t.lj:5: " + fields_msg}},
         LJTableParseStatus::WithIssues},
        {"only comments and blanks", "; a\n# b\n\n   \n", {},
         {{E, "forcefield.lj.empty", empty_msg}}, LJTableParseStatus::Failed},
        {"empty text", "", {}, {{E, "forcefield.lj.empty", empty_msg}},
         LJTableParseStatus::Failed},
        {"Fortran exponents and tabs", "\tCT\t1.908D0\t1.094d-1  \r\n", {"CT"}, {},
         LJTableParseStatus::Clean},
        // hostile bytes and layouts: diagnostics, never a crash
        {"NUL byte inside a number", std::string("CT 1.9\0 0.1\n", 12), {},
         {{E, "forcefield.lj.sobtop.number", "t.lj:1: " + number_msg},
          {E, "forcefield.lj.empty", empty_msg}},
         LJTableParseStatus::Failed},
        {"carriage returns only: one line", "A 1 0.1\rB 1 0.1\r", {"A"},
         {{W, "forcefield.lj.sobtop.trailing-fields", "t.lj:1: " + trailing_msg}},
         LJTableParseStatus::WithIssues},
        {"very long type name", std::string(1000000, 'x') + " 1 0.1", {std::string(1000000, 'x')},
         {}, LJTableParseStatus::Clean},
    };
    // Every case forces the Sobtop format, so detection plays no part, and uses the source name
    // "t.lj" that the message prefixes expect.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result =
            parse_lj_parameter_table(c.text, with_format(LJTableFormat::Sobtop), "t.lj");
        EXPECT_EQ(types_of(result), c.types);
        expect_diagnostics(result.diagnostics, c.diagnostics);
        EXPECT_EQ(result.status, c.status);
    }
}

TEST(SobtopTable, DescriptionKeepsInnerSemicolons) {
    // Only the first ';' starts the description. Later semicolons stay inside it, and only
    // surrounding whitespace is trimmed, so "  a; b  " becomes "a; b".
    const auto result = parse_lj_parameter_table("CT 1.908 0.1094 ;  a; b  \n", {}, "t.lj");
    ASSERT_EQ(result.table.size(), 1u);
    EXPECT_EQ(result.table.records()[0].description, "a; b");
}

TEST(SobtopTable, DuplicateTypePolicies) {
    const std::string text = "CT 1.908 0.1094\n; again\nCT 2.0 0.2\n";
    const std::string base =
        "t.lj:3: duplicate Lennard-Jones atom type 'CT'; the previous definition is from t.lj:1";
    const struct {
        LJDuplicatePolicy policy;
        ExpectedDiagnostic diagnostic;
        double distance;
        std::uint64_t line;
    } cases[] = {
        {LJDuplicatePolicy::Replace,
         {W, "forcefield.lj.duplicate", base + "; replaced the previous definition"}, 2.0, 3},
        {LJDuplicatePolicy::KeepExisting,
         {W, "forcefield.lj.duplicate", base + "; kept the previous definition"}, 1.908, 1},
        {LJDuplicatePolicy::Error, {E, "forcefield.lj.duplicate", base}, 1.908, 1},
    };
    for (const auto& c : cases) {
        // The policy is traced as its integer value so a failing case can be told apart.
        SCOPED_TRACE(static_cast<int>(c.policy));
        const auto result = parse_lj_parameter_table(
            text, with_format(LJTableFormat::Sobtop, c.policy), "t.lj");
        // Error reports with Error severity but still keeps the first record. Every policy
        // therefore leaves one CT, and the status is WithIssues rather than Failed.
        expect_diagnostics(result.diagnostics, {c.diagnostic});
        ASSERT_EQ(result.table.size(), 1u);
        EXPECT_EQ(result.table.find("CT")->distance, c.distance);
        EXPECT_EQ(result.table.find("CT")->line, c.line);
        EXPECT_EQ(result.status, LJTableParseStatus::WithIssues);
    }
}

TEST(SobtopTable, EmptySourceNameLocatesByLine) {
    // With an empty source name, the location prefix becomes "line N: " instead of ":N: ", and
    // records keep the empty string as their source.
    const auto result = parse_lj_parameter_table("A 1\nB 1 1\n", {}, "");
    expect_diagnostics(result.diagnostics,
                       {{E, "forcefield.lj.sobtop.fields",
                         "line 1: expected 'atom_type Rmin/2 epsilon'"}});
    EXPECT_EQ(result.table.find("B")->source, "");
}

// ---------------------------------------------------------------- GROMACS

TEST(GromacsTable, ConvertsSigmaAndEpsilon) {
    // A GROMACS record uses its type and its final two fields, sigma in nm and epsilon in kJ/mol;
    // the fields between are skipped. Sigma 0.35 nm becomes 3.5 Å, times 2^(1/6) gives Rmin
    // 3.92862, and halving gives 1.9643086. Epsilon 0.276144 kJ/mol divided by 4.184 gives 0.066
    // kcal/mol.
    const auto result = parse_lj_parameter_table(
        "[ atomtypes ]\nCX 6 12.011 -0.18 A 3.5e-01 2.76144e-01 ; alkane carbon\n",
        with_format(LJTableFormat::Auto, LJDuplicatePolicy::Error, LJParameterCategory::Custom),
        "ff.itp");
    EXPECT_EQ(result.status, LJTableParseStatus::Clean);
    EXPECT_TRUE(result.diagnostics.empty());
    ASSERT_EQ(result.table.size(), 1u);
    const LJParameter& cx = result.table.records()[0];
    EXPECT_EQ(cx.type, "CX");
    EXPECT_NEAR(cx.distance, 1.9643085845, 1e-9);
    EXPECT_NEAR(cx.distance, rmin_half_from_sigma_nm(0.35), 1e-12);
    EXPECT_NEAR(cx.epsilon, 0.066, 1e-12);
    EXPECT_EQ(cx.convention, LJDistanceConvention::RminHalf);
    // The category comes from the options, because this layout has no category comments.
    EXPECT_EQ(cx.category, LJParameterCategory::Custom);
    EXPECT_EQ(cx.description, "alkane carbon");
    EXPECT_EQ(cx.source, "ff.itp");
    EXPECT_EQ(cx.line, 2u);
}

TEST(GromacsTable, OnlyTheAtomtypesSectionIsRead) {
    // Only the bodies of headers named atomtypes are read, with the name matched without regard to
    // case or inner spacing. Any other header ends that section, as do the "#include" line and the
    // record before the first header, which are skipped without a diagnostic.
    const std::string text =
        "; topology file\n"
        "#include \"other.itp\"\n"
        "A0 0.3 0.4\n"              // before any header: ignored
        "[ defaults ]\n"
        "1 2 yes 0.5 0.8333\n"      // another section: ignored
        "[ AtomTypes ]\n"
        "A1 0.3 0.4\n"
        "[ bondtypes ]\n"
        "C C 1 0.15 2000\n"         // ignored
        "[atomtypes]\n"
        "A2 1 2 3 0.3 0.4\n"
        "[ atomtypes\n"             // no "]": the name is the whole line
        "A3 0.3 0.4\n";
    const auto result = parse_lj_parameter_table(text, {}, "top.itp");
    EXPECT_EQ(types_of(result), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_EQ(result.status, LJTableParseStatus::Clean);
    // A2 sits on the eleventh line. Lines outside the section still count towards record line
    // numbers.
    EXPECT_EQ(result.table.find("A2")->line, 11u);
}

TEST(GromacsTable, LinesAndDiagnostics) {
    // Unlike the Sobtop reader, a GROMACS record needs only a type plus two trailing numbers.
    // Fields between them are not validated. "X 6 -0.3 0.4" therefore fails on its last two
    // fields, -0.3 being the sigma.
    const std::string fields_msg =
        "an [ atomtypes ] record must contain a type and final sigma/epsilon fields";
    const std::string number_msg =
        "the final [ atomtypes ] fields must be sigma in nm and epsilon in kJ/mol";
    const std::string range_msg = "sigma and epsilon must be finite, non-negative values";
    const std::string empty_msg = "g.itp: no Lennard-Jones parameters were parsed";
    const std::string section_msg = "g.itp: no [ atomtypes ] section was found";
    const struct {
        const char* label;
        std::string text;
        std::vector<std::string> types;
        std::vector<ExpectedDiagnostic> diagnostics;
        LJTableParseStatus status;
    } cases[] = {
        {"two fields", "[ atomtypes ]\nX 0.3\nY 0.3 0.4\n", {"Y"},
         {{E, "forcefield.lj.gromacs.fields", "g.itp:2: " + fields_msg}},
         LJTableParseStatus::WithIssues},
        {"text sigma", "[ atomtypes ]\nX 6 12 0 A abc 0.4\nY 0.3 0.4\n", {"Y"},
         {{E, "forcefield.lj.gromacs.number", "g.itp:2: " + number_msg}},
         LJTableParseStatus::WithIssues},
        {"text epsilon", "[ atomtypes ]\nY 0.3 0.4\nX 6 12 0 A 0.3 A\n", {"Y"},
         {{E, "forcefield.lj.gromacs.number", "g.itp:3: " + number_msg}},
         LJTableParseStatus::WithIssues},
        {"negative sigma", "[ atomtypes ]\nX 6 -0.3 0.4\nY 0.3 0.4\n", {"Y"},
         {{E, "forcefield.lj.gromacs.range", "g.itp:2: " + range_msg}},
         LJTableParseStatus::WithIssues},
        {"NaN epsilon", "[ atomtypes ]\nX 0.3 nan\nY 0.3 0.4\n", {"Y"},
         {{E, "forcefield.lj.gromacs.range", "g.itp:2: " + range_msg}},
         LJTableParseStatus::WithIssues},
        {"zero sigma and epsilon", "[ atomtypes ]\nMW 0 0.0 0.0 D 0.0 0.0\n", {"MW"}, {},
         LJTableParseStatus::Clean},
        {"no section", "; nothing\n[ defaults ]\n1 1 no 1.0 1.0\n", {},
         {{E, "forcefield.lj.gromacs.section", section_msg},
          {E, "forcefield.lj.empty", empty_msg}},
         LJTableParseStatus::Failed},
        {"empty section", "[ atomtypes ]\n; name sigma epsilon\n", {},
         {{E, "forcefield.lj.empty", empty_msg}}, LJTableParseStatus::Failed},
        {"only bad records", "[ atomtypes ]\nX 0.3\n", {},
         {{E, "forcefield.lj.gromacs.fields", "g.itp:2: " + fields_msg},
          {E, "forcefield.lj.empty", empty_msg}},
         LJTableParseStatus::Failed},
        {"empty text", "", {},
         {{E, "forcefield.lj.gromacs.section", section_msg},
          {E, "forcefield.lj.empty", empty_msg}},
         LJTableParseStatus::Failed},
    };
    // Every case forces the Gromacs format and uses the source "g.itp", whose name appears in the
    // expected message prefixes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result =
            parse_lj_parameter_table(c.text, with_format(LJTableFormat::Gromacs), "g.itp");
        EXPECT_EQ(types_of(result), c.types);
        expect_diagnostics(result.diagnostics, c.diagnostics);
        EXPECT_EQ(result.status, c.status);
    }
}

TEST(GromacsTable, DuplicateReplaceKeepsLaterValues) {
    const auto result = parse_lj_parameter_table(
        "[ atomtypes ]\nCT 0.3 0.4\nHC 0.25 0.06\nCT 0.35 0.5\n",
        with_format(LJTableFormat::Gromacs, LJDuplicatePolicy::Replace), "g.itp");
    expect_diagnostics(result.diagnostics,
                       {{W, "forcefield.lj.duplicate",
                         "g.itp:4: duplicate Lennard-Jones atom type 'CT'; the previous "
                         "definition is from g.itp:2; replaced the previous definition"}});
    EXPECT_EQ(types_of(result), (std::vector<std::string>{"CT", "HC"}));
    EXPECT_NEAR(result.table.find("CT")->distance, rmin_half_from_sigma_nm(0.35), 1e-12);
    EXPECT_NEAR(result.table.find("CT")->epsilon, 0.5 / 4.184, 1e-15);
    EXPECT_EQ(result.table.find("CT")->line, 4u);
    EXPECT_EQ(result.status, LJTableParseStatus::WithIssues);
}

// ---------------------------------------------------------------- layout choice

TEST(LJTableLayout, AtomtypesHeaderDetection) {
    // Detection accepts a header on any line, with leading blanks, any letter case, padding inside
    // the brackets, a trailing comment, CRLF, or text after the first ']'. It rejects a line with
    // no ']', text before '[', a commented-out header, or a name split into "atom types".
    const struct {
        const char* text;
        bool gromacs;
    } cases[] = {
        {"[ atomtypes ]\n", true},
        {"[atomtypes]", true},
        {"; x\n   [  ATOMTYPES  ] ; with a comment\r\n", true},
        {"[ atomtypes ] extra ]\n", true},
        {"[ defaults ]\n", false},
        {"[ atomtypes\n", false},
        {"x [ atomtypes ]\n", false},
        {"; [ atomtypes ]\n", false},
        {"[ atom types ]\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(has_gromacs_atomtypes_header(c.text), c.gromacs) << c.text;
    }
}

TEST(LJTableLayout, AutoReadsDefaultsOnlyFileAsSobtop) {
    const auto result = parse_lj_parameter_table(
        "[ defaults ]\n; nbfunc comb-rule gen-pairs fudgeLJ fudgeQQ\n1 2 yes 0.5 0.8333\n", {},
        "d.itp");
    // "[ defaults ]" splits into three fields, "defaults" is no number;
    // "1 2 yes ..." fails on "yes".
    expect_diagnostics(
        result.diagnostics,
        {{E, "forcefield.lj.sobtop.number", "d.itp:1: Rmin/2 and epsilon must be numeric values"},
         {E, "forcefield.lj.sobtop.number", "d.itp:3: Rmin/2 and epsilon must be numeric values"},
         {E, "forcefield.lj.empty", "d.itp: no Lennard-Jones parameters were parsed"}});
    EXPECT_EQ(result.status, LJTableParseStatus::Failed);
}

TEST(LJTableLayout, ExplicitFormatOverridesDetection) {
    // Each raw integer is cast to LJTableFormat. The expectations say 0 and 2 read the text as a
    // GROMACS section, while 1, 3 and -1 read it as Sobtop records. In the Sobtop case, the header
    // line itself yields a diagnostic that this test does not check.
    const std::string gromacs_text = "[ atomtypes ]\nCT 0.3 0.4\n";
    const struct {
        int format;
        bool read_as_gromacs;
    } cases[] = {{0, true}, {1, false}, {2, true}, {3, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const auto result = parse_lj_parameter_table(
            gromacs_text, with_format(static_cast<LJTableFormat>(c.format)), "x");
        if (c.read_as_gromacs) {
            ASSERT_NE(result.table.find("CT"), nullptr);
            EXPECT_NEAR(result.table.find("CT")->distance, rmin_half_from_sigma_nm(0.3), 1e-12);
        } else {
            // Sobtop reads the record line with Rmin/2 0.3 and epsilon 0.4.
            ASSERT_NE(result.table.find("CT"), nullptr);
            EXPECT_EQ(result.table.find("CT")->distance, 0.3);
            EXPECT_EQ(result.table.find("CT")->epsilon, 0.4);
        }
    }
}

// The same table with LF, CRLF and no final line feed.
TEST(LJTableLayout, LineEndingVariants) {
    // CRLF and a missing final line feed must not change the records or their line numbers. Sigma
    // 0.339967 nm becomes 3.39967 Å, times 2^(1/6) gives about 3.81604, and halving gives about
    // 1.90802, within 1e-5 of 1.908.
    const char* const gromacs[] = {
        "[ atomtypes ]\nCT 6 12.01 0 A 0.339967 0.45773\nHC 0.264953 0.0656888\n",
        "[ atomtypes ]\r\nCT 6 12.01 0 A 0.339967 0.45773\r\nHC 0.264953 0.0656888\r\n",
        "[ atomtypes ]\nCT 6 12.01 0 A 0.339967 0.45773\nHC 0.264953 0.0656888",
    };
    for (const char* text : gromacs) {
        const auto result = parse_lj_parameter_table(text, {}, "x");
        EXPECT_EQ(result.status, LJTableParseStatus::Clean);
        ASSERT_EQ(types_of(result), (std::vector<std::string>{"CT", "HC"}));
        EXPECT_EQ(result.table.find("HC")->line, 3u);
        EXPECT_NEAR(result.table.find("CT")->distance, 1.908, 1e-5);
    }
    const char* const sobtop[] = {
        "CT 1.908 0.1094 ; sp3\nHC 1.487 0.0157\n",
        "CT 1.908 0.1094 ; sp3\r\nHC 1.487 0.0157\r\n",
        "CT 1.908 0.1094 ; sp3\nHC 1.487 0.0157",
    };
    for (const char* text : sobtop) {
        const auto result = parse_lj_parameter_table(text, {}, "x");
        EXPECT_EQ(result.status, LJTableParseStatus::Clean);
        ASSERT_EQ(types_of(result), (std::vector<std::string>{"CT", "HC"}));
        // The description must come back as "sp3" with no trailing carriage return from the CRLF
        // variant.
        EXPECT_EQ(result.table.find("CT")->description, "sp3");
    }
}

// ---------------------------------------------------------------- files

class LJTableFile : public ::testing::Test {
protected:
    // Each test gets its own directory, named from the run's random seed and the test name, so
    // concurrent runs and tests do not share files.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tarn_lj_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    // Removes the directory and every file a test wrote into it.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes content in binary mode so line endings reach the reader unchanged. The temporary
    // stream is flushed and closed at the end of the statement, so the file is complete before its
    // path is returned.
    std::string write(const std::string& name, const std::string& content) {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    std::filesystem::path dir_;
};

TEST_F(LJTableFile, ReadsTextWithPathAsSource) {
    // The third line holds only two fields, so one record survives and the status is WithIssues.
    const std::string path = write("custom.lj", "; custom atom type\nX1 1.9 0.1\nX2 1.9\n");
    const auto result = parse_lj_parameter_table_file(path, {});
    EXPECT_EQ(result.status, LJTableParseStatus::WithIssues);
    ASSERT_EQ(result.table.size(), 1u);
    // The file path is used as the source for records and as the location prefix in diagnostics.
    EXPECT_EQ(result.table.records()[0].source, path);
    EXPECT_EQ(result.table.records()[0].category, LJParameterCategory::Custom);
    expect_diagnostics(result.diagnostics,
                       {{E, "forcefield.lj.sobtop.fields",
                         path + ":3: expected 'atom_type Rmin/2 epsilon'"}});
}

// A missing path and a directory fail at different steps. The test expects the directory to pass
// the open step and fail while reading. Each case yields exactly one diagnostic, with no extra
// "empty" error added after the I/O failure.
TEST_F(LJTableFile, MissingFileAndDirectory) {
    const std::string missing = (dir_ / "absent.lj").string();
    const auto absent = parse_lj_parameter_table_file(missing, {});
    EXPECT_EQ(absent.status, LJTableParseStatus::Failed);
    EXPECT_TRUE(absent.table.empty());
    expect_diagnostics(absent.diagnostics,
                       {{E, "forcefield.lj.open",
                         missing + ": failed to open the Lennard-Jones parameter table"}});

    const std::string directory = dir_.string();
    const auto dir = parse_lj_parameter_table_file(directory, {});
    EXPECT_EQ(dir.status, LJTableParseStatus::Failed);
    EXPECT_TRUE(dir.table.empty());
    expect_diagnostics(dir.diagnostics,
                       {{E, "forcefield.lj.read",
                         directory + ": failed while reading the Lennard-Jones parameter table"}});
}

TEST_F(LJTableFile, EmptyFile) {
    // An empty file opens and reads without error, so the only diagnostic is the empty-table one,
    // located by path.
    const std::string path = write("empty.lj", "");
    const auto result = parse_lj_parameter_table_file(path, {});
    EXPECT_EQ(result.status, LJTableParseStatus::Failed);
    expect_diagnostics(result.diagnostics, {{E, "forcefield.lj.empty",
                                             path + ": no Lennard-Jones parameters were parsed"}});
}

// About 5000 lines of roughly forty bytes make a file larger than twice 65536 bytes, which the
// ASSERT_GT confirms. The test then expects all 5000 records and a last line number of 5000, so no
// line may be lost or split while the file is read.
TEST_F(LJTableFile, LargerThanOneReadBuffer) {
    std::string content;
    for (int i = 0; i < 5000; ++i) {
        content += "T" + std::to_string(i) + " 1.908 0.1094 ; record number " +
                   std::to_string(i) + "\n";
    }
    ASSERT_GT(content.size(), 65536u * 2);
    const auto result = parse_lj_parameter_table_file(write("big.lj", content), {});
    EXPECT_EQ(result.status, LJTableParseStatus::Clean);
    EXPECT_EQ(result.table.size(), 5000u);
    EXPECT_EQ(result.table.records().back().line, 5000u);
}

// ---------------------------------------------------------------- real GROMACS files

std::string fixture(const char* name) {
    // TARN_TEST_DATA_DIR must be defined at compile time; this build fails without it.
    return std::string(TARN_TEST_DATA_DIR) + "/forcefield/" + name;
}

// The driver's options for --lj-table files.
LJTableParseOptions driver_options() {
    // Auto detection with Replace lets a later duplicate overwrite an earlier one and report a
    // warning rather than an error.
    return with_format(LJTableFormat::Auto, LJDuplicatePolicy::Replace);
}

TEST(GromacsFiles, Amber99sbAgreesWithBuiltinParm99) {
    // The file must read cleanly into 65 records. Each record is then checked against the built-in
    // parm99 table wherever that table has the type.
    const auto result = parse_lj_parameter_table_file(fixture("amber99sb_ffnonbonded.itp"),
                                                      driver_options());
    EXPECT_EQ(result.status, LJTableParseStatus::Clean);
    EXPECT_TRUE(result.diagnostics.empty());
    ASSERT_EQ(result.table.size(), 65u);

    const auto parm99 = tarn::chem::forcefield::make_amber99_lj_table();
    // The GROMACS port names the chloride ion Cl (parm99's IM) and carries
    // the TIP3P water oxygen, whose epsilon 0.1521 parm99 rounds to 0.152.
    const struct {
        const char* gromacs;
        const char* parm99;
        double distance_tolerance;
        double epsilon_relative_tolerance;
    } exceptions[] = {{"Cl", "IM", 2.9e-6, 5e-6}, {"OW", "OW", 1e-4, 1e-3}};
    // sigma and epsilon carry six significant digits: half a unit in the
    // last sigma digit is 2.81e-6 angstrom of Rmin/2.
    std::size_t compared = 0;
    // Each record starts with its own type and the default tolerances. A matching exception entry
    // swaps in the parm99 name and looser limits. Epsilon is compared within a fraction of the
    // expected value, so small and large epsilons are held to the same relative accuracy.
    for (const LJParameter& record : result.table.records()) {
        std::string parm99_type = record.type;
        double distance_tolerance = 2.9e-6;
        double epsilon_relative_tolerance = 5e-6;
        for (const auto& e : exceptions) {
            if (record.type == e.gromacs) {
                parm99_type = e.parm99;
                distance_tolerance = e.distance_tolerance;
                epsilon_relative_tolerance = e.epsilon_relative_tolerance;
            }
        }
        const LJParameter* expected = parm99.find(parm99_type);
        if (expected == nullptr) {
            continue;  // CU, water-model and dummy types are not parm99 types
        }
        SCOPED_TRACE(record.type);
        ++compared;
        EXPECT_NEAR(record.distance, expected->distance, distance_tolerance);
        EXPECT_NEAR(record.epsilon, expected->epsilon,
                    expected->epsilon * epsilon_relative_tolerance);
        EXPECT_EQ(record.convention, LJDistanceConvention::RminHalf);
    }
    // 53 of the 65 records have parm99 counterparts, so 12 are skipped by the null check above. A
    // change in either table shows up in this count.
    EXPECT_EQ(compared, 53u);
    // The description is the comment text after ';' on the Br line, and that record is on the
    // file's fourth line.
    EXPECT_EQ(result.table.find("Br")->description, "Converted from parm99.dat");
    EXPECT_EQ(result.table.find("Br")->line, 4u);
}

TEST(GromacsFiles, OplsaaTrimmed) {
    const std::string path = fixture("oplsaa_ffnonbonded_trimmed.itp");
    // No errors are allowed, only the duplicate warnings that Replace raises for the seven types
    // read a second time.
    const auto result = parse_lj_parameter_table_file(path, driver_options());
    EXPECT_FALSE(tarn::model::has_errors(result.diagnostics));
    // both branches of the #ifdef HEAVY_H block are read: opls_111 to
    // opls_117 come twice, with the same sigma and epsilon
    ASSERT_EQ(result.diagnostics.size(), 7u);
    EXPECT_EQ(result.diagnostics[0].message,
              path + ":27: duplicate Lennard-Jones atom type 'opls_111'; the previous "
                     "definition is from " + path + ":19; replaced the previous definition");
    EXPECT_EQ(result.status, LJTableParseStatus::WithIssues);
    EXPECT_EQ(result.table.size(), 33u);
    const LJParameter* opls_001 = result.table.find("opls_001");
    ASSERT_NE(opls_001, nullptr);
    // Sigma 0.375 nm gives Rmin/2 of 3.75 × 1.122462 / 2, about 2.104617 Å. Epsilon 0.43932 kJ/mol
    // gives 0.105 kcal/mol.
    EXPECT_NEAR(opls_001->distance, rmin_half_from_sigma_nm(0.375), 1e-12);
    EXPECT_NEAR(opls_001->epsilon, 0.43932 / 4.184, 1e-15);
    EXPECT_EQ(opls_001->description, "SIG");
    EXPECT_NEAR(result.table.find("opls_111")->epsilon, 0.636386 / 4.184, 1e-15);
    // A zero sigma converts to exactly zero, so exact equality holds.
    EXPECT_EQ(result.table.find("MW")->distance, 0.0);
    // The last type in records() is OW_tip4pew, so replaced duplicates keep their earlier
    // positions rather than moving to the end.
    EXPECT_EQ(result.table.records().back().type, "OW_tip4pew");
}

// The complete files of an installed gromacs-data package, when present.
TEST(GromacsFiles, InstalledForceFields) {
    // Each case sets the expected record count and the number of duplicate warnings. With no
    // errors allowed, the diagnostic count must equal the duplicate count.
    const struct {
        const char* path;
        std::size_t records;
        std::size_t duplicates;
    } cases[] = {
        {"/usr/share/gromacs/top/amber99sb.ff/ffnonbonded.itp", 65, 0},
        {"/usr/share/gromacs/top/oplsaa.ff/ffnonbonded.itp", 813, 7},
    };
    // A path that is absent is skipped silently. The test is marked skipped only when neither file
    // exists, so one installed file is enough for it to run.
    bool any = false;
    for (const auto& c : cases) {
        if (!std::filesystem::exists(c.path)) {
            continue;
        }
        any = true;
        SCOPED_TRACE(c.path);
        const auto result = parse_lj_parameter_table_file(c.path, driver_options());
        EXPECT_FALSE(tarn::model::has_errors(result.diagnostics));
        EXPECT_EQ(result.diagnostics.size(), c.duplicates);
        EXPECT_EQ(result.table.size(), c.records);
    }
    if (!any) {
        GTEST_SKIP() << "gromacs-data is not installed";
    }
}

}  // namespace

// Insertion, duplicate, merge and lookup rules of the LJ parameter table.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "chem/forcefield/lj.hpp"

namespace {

using tarn::chem::forcefield::LJDistanceConvention;
using tarn::chem::forcefield::LJDuplicatePolicy;
using tarn::chem::forcefield::LJParameter;
using tarn::chem::forcefield::LJParameterCategory;
using tarn::chem::forcefield::LJParameterTable;
using tarn::model::Diagnostic;
using tarn::model::DiagnosticSeverity;

LJParameter record(std::string type, double distance, double epsilon, std::string source = {},
                   std::uint64_t line = 0) {
    LJParameter p;
    p.type = std::move(type);
    p.distance = distance;
    p.epsilon = epsilon;
    p.source = std::move(source);
    p.line = line;
    return p;
}

// Lists types in the order records() holds them. This lets tests check insertion order and that a
// duplicate leaves its record in its old position.
std::vector<std::string> types_in_order(const LJParameterTable& table) {
    std::vector<std::string> types;
    for (const auto& r : table.records()) {
        types.push_back(r.type);
    }
    return types;
}

TEST(LJNames, ConventionNames) {
    EXPECT_EQ(lj_distance_convention_name(LJDistanceConvention::RminHalf), "Rmin/2");
    EXPECT_EQ(lj_distance_convention_name(LJDistanceConvention::UffX), "UFF x");
    // Values outside the two enumerators, here 2 and -1 cast in, fall back to "unknown" rather
    // than failing.
    EXPECT_EQ(lj_distance_convention_name(static_cast<LJDistanceConvention>(2)), "unknown");
    EXPECT_EQ(lj_distance_convention_name(static_cast<LJDistanceConvention>(-1)), "unknown");
}

// Only 1 to 4 have their own names; 0 and the out-of-range 5 and -3 all print "unknown".
TEST(LJNames, CategoryNames) {
    const struct {
        int value;
        const char* name;
    } cases[] = {{0, "unknown"}, {1, "custom"}, {2, "UFF"}, {3, "GAFF"},
                 {4, "AMBER"},   {5, "unknown"}, {-3, "unknown"}};
    for (const auto& c : cases) {
        EXPECT_EQ(lj_parameter_category_name(static_cast<LJParameterCategory>(c.value)), c.name)
            << c.value;
    }
}

TEST(LJLocationPrefix, AllFourShapes) {
    using tarn::chem::forcefield::lj_location_prefix;
    // The prefix has four shapes. With source and line it is "file:line: ". A line of 0 gives
    // "file: " and an empty source gives "line N: ". With neither it is empty, so 0 stands for no
    // line. add_located_diagnostic puts that same prefix before the text.
    EXPECT_EQ(lj_location_prefix("a.lj", 12), "a.lj:12: ");
    EXPECT_EQ(lj_location_prefix("a.lj", 0), "a.lj: ");
    EXPECT_EQ(lj_location_prefix("", 7), "line 7: ");
    EXPECT_EQ(lj_location_prefix("", 0), "");

    std::vector<Diagnostic> diagnostics;
    tarn::chem::forcefield::add_located_diagnostic(diagnostics, DiagnosticSeverity::Warning,
                                                   "forcefield.lj.x", "a.lj", 3, "text");
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].severity, DiagnosticSeverity::Warning);
    EXPECT_EQ(diagnostics[0].code, "forcefield.lj.x");
    EXPECT_EQ(diagnostics[0].message, "a.lj:3: text");
}

// Each rejected record: the table is unchanged, the call returns false and
// exactly one error with the code and located message is added.
TEST(LJTableInsert, RejectedRecords) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string empty_type_message = "the Lennard-Jones atom type is empty";
    const std::string invalid_message =
        "Lennard-Jones distance and epsilon must be finite, non-negative values";
    const struct {
        const char* label;
        LJParameter parameter;
        const char* code;
        std::string message;
    } cases[] = {
        // the type check comes before the value check
        {"empty type with bad values", record("", nan, -1.0, "f.lj", 3),
         "forcefield.lj.empty-type", "f.lj:3: " + empty_type_message},
        {"empty type", record("", 1.0, 0.1), "forcefield.lj.empty-type", empty_type_message},
        {"epsilon NaN", record("X", 1.0, nan, "f.lj"), "forcefield.lj.invalid-value",
         "f.lj: " + invalid_message},
        {"epsilon +inf", record("X", 1.0, inf, "", 9), "forcefield.lj.invalid-value",
         "line 9: " + invalid_message},
        {"epsilon -inf", record("X", 1.0, -inf), "forcefield.lj.invalid-value", invalid_message},
        {"epsilon negative", record("X", 1.0, -0.1), "forcefield.lj.invalid-value",
         invalid_message},
        {"distance negative", record("X", -0.5, 0.1), "forcefield.lj.invalid-value",
         invalid_message},
        {"distance NaN", record("X", nan, 0.1), "forcefield.lj.invalid-value", invalid_message},
        {"distance inf", record("X", inf, 0.1), "forcefield.lj.invalid-value", invalid_message},
    };
    // Each bad record is tried under all three policies because validation comes before any
    // duplicate check, so the policy must not change the outcome. The table is seeded with "Y" so
    // that a size still at 1 proves nothing was added.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto policy : {LJDuplicatePolicy::Error, LJDuplicatePolicy::KeepExisting,
                                  LJDuplicatePolicy::Replace}) {
            LJParameterTable table;
            // Called without a diagnostics list, so insert gives that parameter a default.
            ASSERT_TRUE(table.insert(record("Y", 1.0, 0.1), policy));
            std::vector<Diagnostic> diagnostics;
            EXPECT_FALSE(table.insert(c.parameter, policy, &diagnostics));
            ASSERT_EQ(diagnostics.size(), 1u);
            EXPECT_EQ(diagnostics[0].severity, DiagnosticSeverity::Error);
            EXPECT_EQ(diagnostics[0].code, c.code);
            EXPECT_EQ(diagnostics[0].message, c.message);
            EXPECT_EQ(table.size(), 1u);
            // The rejected type cannot be found either, so the record list and the type lookup
            // stay in step.
            EXPECT_EQ(table.find("X"), nullptr);
            // the same outcome without a diagnostics list
            EXPECT_FALSE(table.insert(c.parameter, policy, nullptr));
            EXPECT_EQ(table.size(), 1u);
        }
    }
}

TEST(LJTableInsert, ZeroValuesAreValid) {
    LJParameterTable table;
    std::vector<Diagnostic> diagnostics;
    EXPECT_TRUE(table.insert(record("HW", 0.0, 0.0), LJDuplicatePolicy::Error, &diagnostics));
    // -0.0 passes the non-negative check because it compares equal to 0.0 under IEEE rules. Zero
    // itself is a valid distance and epsilon.
    EXPECT_TRUE(table.insert(record("HZ", -0.0, 0.0), LJDuplicatePolicy::Error, &diagnostics));
    EXPECT_TRUE(diagnostics.empty());
    ASSERT_NE(table.find("HW"), nullptr);
    EXPECT_EQ(table.find("HW")->distance, 0.0);
    EXPECT_EQ(table.find("HW")->epsilon, 0.0);
}

TEST(LJTableInsert, KeepsInsertionOrderAndEveryField) {
    LJParameterTable table;
    LJParameter full = record("CT", 1.908, 0.1094, "x.lj", 4);
    full.convention = LJDistanceConvention::UffX;
    full.category = LJParameterCategory::AMBER;
    full.description = "sp3 carbon";
    // The types arrive out of alphabetical order. The expected b, CT, a shows that the table keeps
    // arrival order rather than sorting.
    EXPECT_TRUE(table.insert(record("b", 1.0, 0.1), LJDuplicatePolicy::Error));
    EXPECT_TRUE(table.insert(full, LJDuplicatePolicy::Error));
    EXPECT_TRUE(table.insert(record("a", 1.0, 0.1), LJDuplicatePolicy::Error));
    EXPECT_EQ(types_in_order(table), (std::vector<std::string>{"b", "CT", "a"}));
    const LJParameter* found = table.find("CT");
    ASSERT_NE(found, nullptr);
    // find returns the address of the stored record itself, the same element records() exposes at
    // index 1, not a copy.
    EXPECT_EQ(found, &table.records()[1]);
    EXPECT_EQ(found->distance, 1.908);
    EXPECT_EQ(found->epsilon, 0.1094);
    EXPECT_EQ(found->convention, LJDistanceConvention::UffX);
    EXPECT_EQ(found->category, LJParameterCategory::AMBER);
    EXPECT_EQ(found->description, "sp3 carbon");
    EXPECT_EQ(found->source, "x.lj");
    EXPECT_EQ(found->line, 4u);
    EXPECT_FALSE(table.empty());
}

TEST(LJTableFind, IsExact) {
    LJParameterTable table;
    ASSERT_TRUE(table.insert(record("CT", 1.908, 0.1094), LJDuplicatePolicy::Error));
    EXPECT_NE(table.find("CT"), nullptr);
    // Matching is exact: no case folding, no trimming and no prefix or partial match, and the
    // empty string finds nothing.
    for (const char* miss : {"ct", " CT", "CT ", "C", "CTT", ""}) {
        EXPECT_EQ(table.find(miss), nullptr) << "'" << miss << "'";
    }
    // a type stored with blanks is found only with the same blanks
    ASSERT_TRUE(table.insert(record(" X ", 1.0, 0.1), LJDuplicatePolicy::Error));
    EXPECT_NE(table.find(" X "), nullptr);
    EXPECT_EQ(table.find("X"), nullptr);
}

// CT first read at a.lj line 12, then again at b.lj line 30.
TEST(LJTableDuplicate, PoliciesAndMessages) {
    const std::string base =
        "b.lj:30: duplicate Lennard-Jones atom type 'CT'; the previous definition is from a.lj:12";
    const struct {
        LJDuplicatePolicy policy;
        bool stored;
        DiagnosticSeverity severity;
        std::string message;
        double expected_epsilon;
        const char* expected_source;
    } cases[] = {
        {LJDuplicatePolicy::Error, false, DiagnosticSeverity::Error, base, 0.1094, "a.lj"},
        {LJDuplicatePolicy::KeepExisting, true, DiagnosticSeverity::Warning,
         base + "; kept the previous definition", 0.1094, "a.lj"},
        {LJDuplicatePolicy::Replace, true, DiagnosticSeverity::Warning,
         base + "; replaced the previous definition", 0.2, "b.lj"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.policy));
        LJParameterTable table;
        ASSERT_TRUE(table.insert(record("H", 0.6, 0.0157), c.policy));
        ASSERT_TRUE(table.insert(record("CT", 1.908, 0.1094, "a.lj", 12), c.policy));
        ASSERT_TRUE(table.insert(record("O", 1.6612, 0.21), c.policy));
        std::vector<Diagnostic> diagnostics;
        LJParameter again = record("CT", 2.0, 0.2, "b.lj", 30);
        again.description = "later";
        // insert returns false only under Error. KeepExisting returns true even though the stored
        // record stays the one from a.lj with epsilon 0.1094, while Replace takes 0.2 and b.lj.
        EXPECT_EQ(table.insert(again, c.policy, &diagnostics), c.stored);
        ASSERT_EQ(diagnostics.size(), 1u);
        // The same duplicate is an Error under the Error policy and only a Warning under the other
        // two.
        EXPECT_EQ(diagnostics[0].severity, c.severity);
        EXPECT_EQ(diagnostics[0].code, "forcefield.lj.duplicate");
        EXPECT_EQ(diagnostics[0].message, c.message);
        // the record keeps its position whatever the policy
        EXPECT_EQ(types_in_order(table), (std::vector<std::string>{"H", "CT", "O"}));
        const LJParameter* found = table.find("CT");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, &table.records()[1]);
        EXPECT_EQ(found->epsilon, c.expected_epsilon);
        EXPECT_EQ(found->source, c.expected_source);
    }
}

TEST(LJTableDuplicate, ReplaceMovesEveryField) {
    LJParameterTable table;
    ASSERT_TRUE(table.insert(record("CT", 1.908, 0.1094, "a.lj", 12), LJDuplicatePolicy::Error));
    LJParameter again = record("CT", 2.5, 0.3, "b.lj", 30);
    again.convention = LJDistanceConvention::UffX;
    again.category = LJParameterCategory::Custom;
    again.description = "newer";
    // Replace overwrites the whole record, including convention, category, description and
    // location, not just the two numbers, and the count stays at one.
    ASSERT_TRUE(table.insert(again, LJDuplicatePolicy::Replace));
    const LJParameter* found = table.find("CT");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->type, "CT");
    EXPECT_EQ(found->distance, 2.5);
    EXPECT_EQ(found->epsilon, 0.3);
    EXPECT_EQ(found->convention, LJDistanceConvention::UffX);
    EXPECT_EQ(found->category, LJParameterCategory::Custom);
    EXPECT_EQ(found->description, "newer");
    EXPECT_EQ(found->source, "b.lj");
    EXPECT_EQ(found->line, 30u);
    EXPECT_EQ(table.size(), 1u);
}

// The "previous definition" part depends only on the stored record's
// location; the prefix only on the new record's.
TEST(LJTableDuplicate, PreviousDefinitionText) {
    const struct {
        const char* stored_source;
        std::uint64_t stored_line;
        const char* new_source;
        std::uint64_t new_line;
        const char* message;
    } cases[] = {
        {"", 0, "", 0, "duplicate Lennard-Jones atom type 'T'"},
        {"", 5, "", 0, "duplicate Lennard-Jones atom type 'T'"},
        {"a.lj", 0, "", 0,
         "duplicate Lennard-Jones atom type 'T'; the previous definition is from a.lj"},
        {"a.lj", 5, "", 8,
         "line 8: duplicate Lennard-Jones atom type 'T'; the previous definition is from a.lj:5"},
        {"", 0, "b.lj", 0, "b.lj: duplicate Lennard-Jones atom type 'T'"},
    };
    for (const auto& c : cases) {
        LJParameterTable table;
        ASSERT_TRUE(table.insert(record("T", 1.0, 0.1, c.stored_source, c.stored_line),
                                 LJDuplicatePolicy::Error));
        std::vector<Diagnostic> diagnostics;
        EXPECT_FALSE(table.insert(record("T", 1.0, 0.1, c.new_source, c.new_line),
                                  LJDuplicatePolicy::Error, &diagnostics));
        ASSERT_EQ(diagnostics.size(), 1u);
        EXPECT_EQ(diagnostics[0].message, c.message);
    }
}

TEST(LJTableDuplicate, NullDiagnosticsSameOutcome) {
    LJParameterTable table;
    ASSERT_TRUE(table.insert(record("CT", 1.0, 0.1), LJDuplicatePolicy::Error));
    // Without a list the return values and table effects match the diagnosed calls. Error and
    // KeepExisting leave distance 1.0, while Replace moves it to 2.0.
    EXPECT_FALSE(table.insert(record("CT", 2.0, 0.2), LJDuplicatePolicy::Error, nullptr));
    EXPECT_EQ(table.find("CT")->distance, 1.0);
    EXPECT_TRUE(table.insert(record("CT", 2.0, 0.2), LJDuplicatePolicy::KeepExisting, nullptr));
    EXPECT_EQ(table.find("CT")->distance, 1.0);
    EXPECT_TRUE(table.insert(record("CT", 2.0, 0.2), LJDuplicatePolicy::Replace, nullptr));
    EXPECT_EQ(table.find("CT")->distance, 2.0);
    EXPECT_EQ(table.size(), 1u);
}

TEST(LJTableMerge, ContinuesPastRejectedRecord) {
    LJParameterTable target;
    ASSERT_TRUE(target.insert(record("B", 1.0, 0.1, "t.lj", 1), LJDuplicatePolicy::Error));
    LJParameterTable other;
    ASSERT_TRUE(other.insert(record("A", 2.0, 0.2), LJDuplicatePolicy::Error));
    ASSERT_TRUE(other.insert(record("B", 3.0, 0.3, "o.lj", 2), LJDuplicatePolicy::Error));
    ASSERT_TRUE(other.insert(record("C", 4.0, 0.4), LJDuplicatePolicy::Error));

    std::vector<Diagnostic> diagnostics;
    // merge reports false when any record is rejected, yet it keeps going. A and C are still
    // appended after the existing B in the other table's order, and B keeps the target's distance
    // 1.0.
    EXPECT_FALSE(target.merge(other, LJDuplicatePolicy::Error, &diagnostics));
    EXPECT_EQ(types_in_order(target), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(target.find("B")->distance, 1.0);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].message,
              "o.lj:2: duplicate Lennard-Jones atom type 'B'; the previous definition is from t.lj:1");
    // the source table is untouched
    EXPECT_EQ(types_in_order(other), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(LJTableMerge, PoliciesSettleDuplicates) {
    LJParameterTable other;
    ASSERT_TRUE(other.insert(record("B", 3.0, 0.3), LJDuplicatePolicy::Error));
    const struct {
        LJDuplicatePolicy policy;
        double expected;
    } cases[] = {{LJDuplicatePolicy::KeepExisting, 1.0}, {LJDuplicatePolicy::Replace, 3.0}};
    for (const auto& c : cases) {
        LJParameterTable target;
        ASSERT_TRUE(target.insert(record("B", 1.0, 0.1), LJDuplicatePolicy::Error));
        std::vector<Diagnostic> diagnostics;
        // Under KeepExisting or Replace the duplicate B is settled with one warning and merge
        // returns true. The expected distance is the target's 1.0 or the other table's 3.0.
        EXPECT_TRUE(target.merge(other, c.policy, &diagnostics));
        EXPECT_EQ(target.find("B")->distance, c.expected);
        ASSERT_EQ(diagnostics.size(), 1u);
        EXPECT_EQ(diagnostics[0].severity, DiagnosticSeverity::Warning);
    }
}

TEST(LJTableMerge, EmptyTablesAndSelf) {
    LJParameterTable target;
    LJParameterTable empty;
    // Merging with an empty table in either direction returns true and adds nothing to an empty
    // source.
    EXPECT_TRUE(target.merge(empty, LJDuplicatePolicy::Error));
    EXPECT_TRUE(empty.merge(target, LJDuplicatePolicy::Error));
    ASSERT_TRUE(target.insert(record("A", 1.0, 0.1), LJDuplicatePolicy::Error));
    ASSERT_TRUE(target.insert(record("B", 2.0, 0.2), LJDuplicatePolicy::Error));
    EXPECT_TRUE(target.merge(empty, LJDuplicatePolicy::Error));
    EXPECT_EQ(target.size(), 2u);
    EXPECT_TRUE(empty.merge(target, LJDuplicatePolicy::Error));
    EXPECT_EQ(types_in_order(empty), (std::vector<std::string>{"A", "B"}));
    // a table merged into itself duplicates every record
    std::vector<Diagnostic> diagnostics;
    // Replace reports one warning per record, two here, and the order of A and B stays the same.
    EXPECT_TRUE(target.merge(target, LJDuplicatePolicy::Replace, &diagnostics));
    EXPECT_EQ(diagnostics.size(), 2u);
    EXPECT_EQ(types_in_order(target), (std::vector<std::string>{"A", "B"}));
    // Under Error each record is rejected against itself, so merge returns false and the size
    // stays 2.
    EXPECT_FALSE(target.merge(target, LJDuplicatePolicy::Error));
    EXPECT_EQ(target.size(), 2u);
}

TEST(LJTableClear, RemovesRecordsAndIndex) {
    LJParameterTable table;
    ASSERT_TRUE(table.insert(record("A", 1.0, 0.1), LJDuplicatePolicy::Error));
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.size(), 0u);
    // clear empties the type lookup as well as the records, so find no longer reaches the old A.
    EXPECT_EQ(table.find("A"), nullptr);
    // a cleared type can be inserted again without a duplicate
    std::vector<Diagnostic> diagnostics;
    EXPECT_TRUE(table.insert(record("A", 2.0, 0.2), LJDuplicatePolicy::Error, &diagnostics));
    EXPECT_TRUE(diagnostics.empty());
    EXPECT_EQ(table.find("A")->distance, 2.0);
}

TEST(LJTableValue, CopiesAreIndependent) {
    LJParameterTable original;
    ASSERT_TRUE(original.insert(record("A", 1.0, 0.1), LJDuplicatePolicy::Error));
    LJParameterTable copy = original;
    ASSERT_TRUE(copy.insert(record("A", 5.0, 0.5), LJDuplicatePolicy::Replace));
    ASSERT_TRUE(copy.insert(record("B", 2.0, 0.2), LJDuplicatePolicy::Error));
    // Changes to the copy do not reach the original, which keeps distance 1.0 and never gets B.
    EXPECT_EQ(original.find("A")->distance, 1.0);
    EXPECT_EQ(original.find("B"), nullptr);
    // find on the copy returns an address inside the copy's own records, so the copy's lookup does
    // not point into the original.
    EXPECT_EQ(copy.find("A"), &copy.records()[0]);
    LJParameterTable moved = std::move(copy);
    ASSERT_NE(moved.find("B"), nullptr);
    // After a move, find on the destination still returns elements of the destination's own
    // records.
    EXPECT_EQ(moved.find("B"), &moved.records()[1]);
}

TEST(UffElementAtomType, NormalisesAndLimitsToLawrencium) {
    using tarn::chem::forcefield::uff_element_atom_type;
    // Symbols are trimmed and case-folded to a capital first letter, so cl, CL and " Fe\t" give
    // UF_Cl and UF_Fe. Elements up to Lr map to "UF_" plus the symbol. Rf and Og beyond it,
    // unknown symbols, blanks, D, C1 and * give an empty string.
    const struct {
        const char* symbol;
        const char* type;
    } cases[] = {
        {"cl", "UF_Cl"}, {"CL", "UF_Cl"}, {" Fe\t", "UF_Fe"}, {"h", "UF_H"},  {"C", "UF_C"},
        {"Lr", "UF_Lr"}, {"No", "UF_No"}, {"Rf", ""},          {"og", ""},    {"Xx", ""},
        {"", ""},        {"  ", ""},      {"D", ""},           {"C1", ""},    {"*", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uff_element_atom_type(c.symbol), c.type) << "'" << c.symbol << "'";
    }
}

}  // namespace

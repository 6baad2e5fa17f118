#include "model/diagnostic.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using tarn::model::Diagnostic;
using tarn::model::DiagnosticSeverity;

struct SeverityNameCase {
    int value;
    const char* name;
};

TEST(DiagnosticSeverityName, GivesFixedTextForEveryValue) {
    const SeverityNameCase cases[] = {
        {0, "note"}, {1, "warning"}, {2, "error"}, {3, "diagnostic"}, {7, "diagnostic"}, {-1, "diagnostic"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarn::model::diagnostic_severity_name(static_cast<DiagnosticSeverity>(c.value)),
                  c.name)
            << "value " << c.value;
    }
}

TEST(Diagnostic, DefaultRecordIsNoteWithEmptyTexts) {
    const Diagnostic d{};
    EXPECT_EQ(d.severity, DiagnosticSeverity::Note);
    EXPECT_TRUE(d.code.empty());
    EXPECT_TRUE(d.message.empty());
}

struct FormatCase {
    Diagnostic diagnostic;
    const char* expected;
};

TEST(FormatDiagnostic, BuildsSeverityCodeAndMessage) {
    const FormatCase cases[] = {
        {{DiagnosticSeverity::Warning, "forcefield.lj.duplicate", "type 'CA' replaced"},
         "[warning] forcefield.lj.duplicate: type 'CA' replaced"},
        {{DiagnosticSeverity::Error, "", "something failed"}, "[error] something failed"},
        {{DiagnosticSeverity::Note, "eda_ff.zero-distance", ""}, "[note] eda_ff.zero-distance: "},
        {{static_cast<DiagnosticSeverity>(7), "x.y", "odd"}, "[diagnostic] x.y: odd"},
        {{static_cast<DiagnosticSeverity>(7), "", "odd"}, "[diagnostic] odd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarn::model::format_diagnostic(c.diagnostic), c.expected);
    }
}

TEST(PrintDiagnostics, WritesOneLinePerRecordInOrderToStandardError) {
    const std::vector<Diagnostic> list = {
        {DiagnosticSeverity::Warning, "forcefield.lj.duplicate", "first"},
        {DiagnosticSeverity::Error, "", "second"},
        {static_cast<DiagnosticSeverity>(7), "a.b", "third"},
    };
    testing::internal::CaptureStderr();
    tarn::model::print_diagnostics(list);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[warning] forcefield.lj.duplicate: first\n"
              "[error] second\n"
              "[diagnostic] a.b: third\n");
}

TEST(PrintDiagnostics, EmptyListWritesNothing) {
    testing::internal::CaptureStderr();
    tarn::model::print_diagnostics({});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

struct HasErrorsCase {
    const char* label;
    std::vector<Diagnostic> list;
    bool expected;
};

TEST(HasErrors, CountsOnlyErrorSeverity) {
    const HasErrorsCase cases[] = {
        {"empty", {}, false},
        {"warnings only",
         {{DiagnosticSeverity::Warning, "a", "x"}, {DiagnosticSeverity::Warning, "b", "y"}},
         false},
        {"notes and warnings",
         {{DiagnosticSeverity::Note, "a", "x"}, {DiagnosticSeverity::Warning, "b", "y"}},
         false},
        {"unknown severity", {{static_cast<DiagnosticSeverity>(7), "a", "x"}}, false},
        {"one error last",
         {{DiagnosticSeverity::Warning, "a", "x"}, {DiagnosticSeverity::Error, "b", "y"}},
         true},
        {"only error", {{DiagnosticSeverity::Error, "", ""}}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarn::model::has_errors(c.list), c.expected) << c.label;
    }
}

TEST(AppendPrefixedDiagnostics, PrefixesMessagesAfterExistingRecords) {
    std::vector<Diagnostic> target = {{DiagnosticSeverity::Note, "keep.me", "already here"}};
    const std::vector<Diagnostic> source = {
        {DiagnosticSeverity::Warning, "tarneda.charge.fragment-range", "first"},
        {DiagnosticSeverity::Error, "", "second"},
    };
    tarn::model::append_prefixed_diagnostics(target, source, "Fragment 2: ");
    ASSERT_EQ(target.size(), 3u);
    EXPECT_EQ(target[0].message, "already here");
    EXPECT_EQ(target[0].code, "keep.me");
    EXPECT_EQ(target[1].severity, DiagnosticSeverity::Warning);
    EXPECT_EQ(target[1].code, "tarneda.charge.fragment-range");
    EXPECT_EQ(target[1].message, "Fragment 2: first");
    EXPECT_EQ(target[2].severity, DiagnosticSeverity::Error);
    EXPECT_EQ(target[2].code, "");
    EXPECT_EQ(target[2].message, "Fragment 2: second");
    // The source is left as it was.
    EXPECT_EQ(source[0].message, "first");
}

TEST(AppendPrefixedDiagnostics, EmptyPrefixAndEmptySource) {
    std::vector<Diagnostic> target;
    tarn::model::append_prefixed_diagnostics(target, {}, "Fragment 1: ");
    EXPECT_TRUE(target.empty());
    tarn::model::append_prefixed_diagnostics(target, {{DiagnosticSeverity::Note, "c", "m"}}, "");
    ASSERT_EQ(target.size(), 1u);
    EXPECT_EQ(target[0].message, "m");
}

TEST(AppendPrefixedDiagnostics, AppendingAListToItselfDoublesItOnce) {
    std::vector<Diagnostic> list = {{DiagnosticSeverity::Warning, "a", "x"},
                                    {DiagnosticSeverity::Error, "b", "y"}};
    tarn::model::append_prefixed_diagnostics(list, list, "P: ");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].message, "P: x");
    EXPECT_EQ(list[3].message, "P: y");
    EXPECT_EQ(list[3].code, "b");
}

TEST(AddDiagnostic, AppendsFilledRecordsInOrder) {
    std::vector<Diagnostic> list = {{DiagnosticSeverity::Note, "first", "kept"}};
    tarn::model::add_diagnostic(list, DiagnosticSeverity::Warning, "mod.check", "second");
    tarn::model::add_error(list, "mod.other", "third");
    tarn::model::add_diagnostic(list, static_cast<DiagnosticSeverity>(7), "", "fourth");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].message, "kept");
    EXPECT_EQ(list[1].severity, DiagnosticSeverity::Warning);
    EXPECT_EQ(list[1].code, "mod.check");
    EXPECT_EQ(list[1].message, "second");
    EXPECT_EQ(list[2].severity, DiagnosticSeverity::Error);
    EXPECT_EQ(list[2].code, "mod.other");
    EXPECT_EQ(list[2].message, "third");
    EXPECT_EQ(tarn::model::format_diagnostic(list[3]), "[diagnostic] fourth");
    EXPECT_TRUE(tarn::model::has_errors(list));
}

TEST(LocationPrefix, SourceAndLineInEveryCombination) {
    struct Case {
        const char* source;
        std::uint64_t line;
        const char* prefix;
    };
    for (const Case& c : {Case{"a.lj", 12, "a.lj:12: "}, Case{"a.lj", 0, "a.lj: "},
                          Case{"", 7, "line 7: "}, Case{"", 0, ""},
                          Case{"dir/b c.dat", 18446744073709551615ull,
                               "dir/b c.dat:18446744073709551615: "}}) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(tarn::model::location_prefix(c.source, c.line), c.prefix);
        std::vector<Diagnostic> list;
        tarn::model::add_located_diagnostic(list, DiagnosticSeverity::Warning, "x.y", c.source,
                                            c.line, "bad value");
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].message, std::string(c.prefix) + "bad value");
        EXPECT_EQ(list[0].code, "x.y");
        EXPECT_EQ(list[0].severity, DiagnosticSeverity::Warning);
    }
}

}  // namespace

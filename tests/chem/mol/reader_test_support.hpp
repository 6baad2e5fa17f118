#pragma once
// Helpers shared by the molecule-reader tests: fixture paths, line-ending
// variants and exact diagnostic checks.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "chem/mol/molecule.hpp"

namespace tarn::chem::mol::test_support {

/// Path of a file under tests/data/mol/.
inline std::string molDataPath(const std::string& name) {
    return std::string(TARN_TEST_DATA_DIR) + "/mol/" + name;
}

/// The text with every line feed preceded by a carriage return.
inline std::string withCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

/// One expected diagnostic of a multi-record reader.
struct ExpectedDiagnostic {
    std::size_t record;
    std::size_t line;
    std::string message;
};

/// Asserts the list holds exactly these diagnostics, in order.
inline void expectDiagnostics(const std::vector<FormatDiagnostic>& actual,
                              const std::vector<ExpectedDiagnostic>& expected, const std::string& label) {
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].record, expected[i].record) << label << " #" << i;
        EXPECT_EQ(actual[i].line, expected[i].line) << label << " #" << i;
        EXPECT_EQ(actual[i].message, expected[i].message) << label << " #" << i;
    }
}

}  // namespace tarn::chem::mol::test_support

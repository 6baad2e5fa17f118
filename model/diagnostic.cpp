#include "model/diagnostic.hpp"

#include <algorithm>
#include <iostream>

namespace tarn::model {

std::string diagnostic_severity_name(DiagnosticSeverity severity) {
    switch (severity) {
        case DiagnosticSeverity::Note:
            return "note";
        case DiagnosticSeverity::Warning:
            return "warning";
        case DiagnosticSeverity::Error:
            return "error";
    }
    return "diagnostic";
}

bool has_errors(const std::vector<Diagnostic>& diagnostics) {
    for (const auto& diagnostic : diagnostics) {
        if (diagnostic.severity == DiagnosticSeverity::Error) {
            return true;
        }
    }
    return false;
}

std::string format_diagnostic(const Diagnostic& diagnostic) {
    std::string line;
    line.reserve(diagnostic.code.size() + diagnostic.message.size() + 16);
    line += '[';
    line += diagnostic_severity_name(diagnostic.severity);
    line += "] ";
    if (!diagnostic.code.empty()) {
        line += diagnostic.code;
        line += ": ";
    }
    line += diagnostic.message;
    return line;
}

void print_diagnostics(const std::vector<Diagnostic>& diagnostics) {
    for (const auto& diagnostic : diagnostics) {
        std::cerr << format_diagnostic(diagnostic) << '\n';
    }
    std::cerr.flush();
}

void append_prefixed_diagnostics(std::vector<Diagnostic>& target,
                                 const std::vector<Diagnostic>& source,
                                 std::string_view prefix) {
    if (&target == &source) {
        const std::vector<Diagnostic> copy = source;
        append_prefixed_diagnostics(target, copy, prefix);
        return;
    }
    // Grow geometrically: callers append fragment by fragment, and an exact
    // reservation on every call would make repeated appends quadratic.
    const std::size_t needed = target.size() + source.size();
    if (target.capacity() < needed) {
        target.reserve(std::max(needed, 2 * target.capacity()));
    }
    for (const auto& diagnostic : source) {
        Diagnostic copy{};
        copy.severity = diagnostic.severity;
        copy.code = diagnostic.code;
        copy.message = std::string(prefix) + diagnostic.message;
        target.push_back(std::move(copy));
    }
}

}  // namespace tarn::model

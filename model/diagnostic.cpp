#include "model/diagnostic.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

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

void add_diagnostic(std::vector<Diagnostic>& diagnostics, DiagnosticSeverity severity,
                    std::string code, std::string message) {
    Diagnostic diagnostic{};
    diagnostic.severity = severity;
    diagnostic.code = std::move(code);
    diagnostic.message = std::move(message);
    diagnostics.push_back(std::move(diagnostic));
}

void add_error(std::vector<Diagnostic>& diagnostics, std::string code, std::string message) {
    add_diagnostic(diagnostics, DiagnosticSeverity::Error, std::move(code), std::move(message));
}

std::string location_prefix(std::string_view source, std::uint64_t line) {
    if (!source.empty() && line != 0) {
        return std::string(source) + ":" + std::to_string(line) + ": ";
    }
    if (!source.empty()) {
        return std::string(source) + ": ";
    }
    if (line != 0) {
        return "line " + std::to_string(line) + ": ";
    }
    return {};
}

void add_located_diagnostic(std::vector<Diagnostic>& diagnostics, DiagnosticSeverity severity,
                            std::string code, std::string_view source, std::uint64_t line,
                            std::string_view message) {
    std::string text = location_prefix(source, line);
    text += message;
    add_diagnostic(diagnostics, severity, std::move(code), std::move(text));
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

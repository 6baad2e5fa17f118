#pragma once
// The diagnostic record every library result carries.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::model {

/// How serious a diagnostic is.
enum class DiagnosticSeverity : std::int32_t {
    Note = 0,
    Warning = 1,
    Error = 2,
};

/// "note", "warning", "error"; "diagnostic" for any other value.
std::string diagnostic_severity_name(DiagnosticSeverity severity);

/// One problem found by a library operation. `message` is a single line.
struct Diagnostic {
    DiagnosticSeverity severity{};
    std::string code;
    std::string message;
};

/// True when at least one record has severity Error.
bool has_errors(const std::vector<Diagnostic>& diagnostics);

/// One line per record: "[severity] code: message" (no "code: " when the
/// code is empty).
std::string format_diagnostic(const Diagnostic& diagnostic);

/// Writes every record, in order, to standard error.
void print_diagnostics(const std::vector<Diagnostic>& diagnostics);

/// Appends one record (a value-initialised Diagnostic, then filled) to the
/// end of the list, so lists keep the order in which problems were found.
/// The modules' own add_diagnostic / add_error routines forward here.
void add_diagnostic(std::vector<Diagnostic>& diagnostics, DiagnosticSeverity severity,
                    std::string code, std::string message);

/// add_diagnostic with severity Error.
void add_error(std::vector<Diagnostic>& diagnostics, std::string code, std::string message);

/// Where a problem in a named text was found, as a message prefix:
/// "source:line: ", "source: " (line 0), "line N: " (no source) or "".
std::string location_prefix(std::string_view source, std::uint64_t line);

/// add_diagnostic whose message is `message` behind location_prefix(source, line).
void add_located_diagnostic(std::vector<Diagnostic>& diagnostics, DiagnosticSeverity severity,
                            std::string code, std::string_view source, std::uint64_t line,
                            std::string_view message);

/// Appends copies of `source` to `target`, each message prefixed with
/// `prefix` (the caller supplies the separator).
void append_prefixed_diagnostics(std::vector<Diagnostic>& target,
                                 const std::vector<Diagnostic>& source,
                                 std::string_view prefix);

}  // namespace tarn::model

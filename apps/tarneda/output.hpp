#pragma once
// Where the driver's diagnostics and a run's text go. The program writes
// diagnostics to standard error as they are found; a caller that embeds the
// driver (the Python module) collects them as records instead, or runs the
// whole command line with its report and error text kept in strings.

#include <string>
#include <vector>

#include "model/diagnostic.hpp"

namespace tarneda {

/// Hands diagnostics to the current thread's capture when one is active,
/// else writes them to standard error, one line each.
void report_diagnostics(const std::vector<tarn::model::Diagnostic>& diagnostics);

/// While it lives, report_diagnostics on this thread appends to `sink`
/// instead of printing. Captures nest; the innermost one receives.
class DiagnosticCapture {
public:
    explicit DiagnosticCapture(std::vector<tarn::model::Diagnostic>& sink);
    /// With a null sink, diagnostics are printed again until it ends.
    explicit DiagnosticCapture(std::vector<tarn::model::Diagnostic>* sink);
    ~DiagnosticCapture();
    DiagnosticCapture(const DiagnosticCapture&) = delete;
    DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;

private:
    std::vector<tarn::model::Diagnostic>* previous_;
};

/// A whole command line run in-process: exit status, standard output and
/// standard error, exactly as the program writes them (no progress line).
struct CapturedRun {
    int status = 0;
    std::string report;
    std::string error;
};

/// Runs the program with `arguments` (without the program name; `program`
/// stands in argv[0], as the help text shows it). The process-wide standard
/// streams are redirected for the run, so captured runs are serialised.
CapturedRun run_captured(const std::vector<std::string>& arguments,
                         const std::string& program = "tarneda");

}  // namespace tarneda

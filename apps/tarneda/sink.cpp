/*
 * Implements the sinks. The base RunSink ignores every event, and DiagnosticCollector only appends
 * diagnostics. StreamSink hands stage and advance events to its Progress and clears the progress
 * line before it prints diagnostics. RecordingSink appends diagnostics and forwards every event to
 * the next sink.
 */
#include "apps/tarneda/sink.hpp"

#include <ostream>

namespace tarneda {

void RunSink::diagnostics(const std::vector<tarn::model::Diagnostic>&) {}

void RunSink::stage(std::string_view, bool) {}

void RunSink::advance(std::uint64_t, std::uint64_t) {}

void RunSink::finish() {}

void DiagnosticCollector::diagnostics(const std::vector<tarn::model::Diagnostic>& list) {
    // Appends to the caller's vector, held by reference, so repeated calls accumulate in the order
    // they were reported.
    list_.insert(list_.end(), list.begin(), list.end());
}

StreamSink::StreamSink(std::ostream& out, bool progress_enabled, std::chrono::milliseconds delay)
    : out_(out), progress_(progress_enabled, out, delay) {}

void StreamSink::diagnostics(const std::vector<tarn::model::Diagnostic>& list) {
    // An empty list returns before clearing, so a drawn progress line stays on screen.
    if (list.empty()) {
        return;
    }
    // The progress line shares the stream, so it is erased first to keep diagnostic lines from
    // running into it.
    progress_.clear();
    write_diagnostics(out_, list);
}

void StreamSink::stage(std::string_view name, bool long_expected) {
    progress_.stage(name, long_expected);
}

void StreamSink::advance(std::uint64_t done, std::uint64_t total) {
    progress_.advance(done, total);
}

void StreamSink::finish() { progress_.clear(); }

void RecordingSink::diagnostics(const std::vector<tarn::model::Diagnostic>& list) {
    // The list is filled before the next sink is called, so it keeps every diagnostic even when
    // that sink ignores them.
    list_.insert(list_.end(), list.begin(), list.end());
    next_.diagnostics(list);
}

void RecordingSink::stage(std::string_view name, bool long_expected) {
    next_.stage(name, long_expected);
}

void RecordingSink::advance(std::uint64_t done, std::uint64_t total) {
    next_.advance(done, total);
}

void RecordingSink::finish() { next_.finish(); }

void write_diagnostics(std::ostream& out, const std::vector<tarn::model::Diagnostic>& list) {
    for (const tarn::model::Diagnostic& diagnostic : list) {
        out << tarn::model::format_diagnostic(diagnostic) << '\n';
    }
    // A flush after each batch makes the lines appear at once, even on a buffered stream.
    out.flush();
}

}  // namespace tarneda

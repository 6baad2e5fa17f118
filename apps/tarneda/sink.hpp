#pragma once
// Where a run's diagnostics and progress go. Stages never print: they hand
// what they find to the sink their caller passes in. The program's sink
// writes diagnostics to standard error and draws the progress line there;
// an embedding caller collects them or writes them into its own stream.

#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "apps/tarneda/progress.hpp"
#include "model/diagnostic.hpp"

namespace tarneda {

/// Receives a run's diagnostics and progress. Every event is ignored unless
/// a derived sink takes it, so this class itself is the silent sink.
class RunSink {
public:
    RunSink() = default;
    virtual ~RunSink() = default;
    RunSink(const RunSink&) = delete;
    RunSink& operator=(const RunSink&) = delete;

    /// Diagnostics in the order they were found.
    virtual void diagnostics(const std::vector<tarn::model::Diagnostic>& list);
    /// A stage starts ("reading", "fragmenting", "charges", "parameters",
    /// "calculating", "writing report"); `long_expected` when its work is
    /// known to be large.
    virtual void stage(std::string_view name, bool long_expected);
    /// `done` of `total` units of the current stage are finished.
    virtual void advance(std::uint64_t done, std::uint64_t total);
    /// The run has ended; anything drawn for progress is taken away before
    /// the caller writes its closing text.
    virtual void finish();
};

/// Appends every diagnostic to a list; progress is ignored.
class DiagnosticCollector : public RunSink {
public:
    explicit DiagnosticCollector(std::vector<tarn::model::Diagnostic>& list) : list_(list) {}
    void diagnostics(const std::vector<tarn::model::Diagnostic>& list) override;

private:
    std::vector<tarn::model::Diagnostic>& list_;
};

/// Writes diagnostics to a stream, one line each, and, when enabled, the
/// progress line on the same stream, erased before any diagnostic.
class StreamSink : public RunSink {
public:
    /// `progress_enabled` false never draws a progress line; with true it
    /// appears after `delay`, or at once for a stage announced as long.
    StreamSink(std::ostream& out, bool progress_enabled,
               std::chrono::milliseconds delay = std::chrono::milliseconds(1000));
    void diagnostics(const std::vector<tarn::model::Diagnostic>& list) override;
    void stage(std::string_view name, bool long_expected) override;
    void advance(std::uint64_t done, std::uint64_t total) override;
    void finish() override;

private:
    std::ostream& out_;
    Progress progress_;
};

/// Appends every diagnostic to a list and passes it on to another sink,
/// with the progress events.
class RecordingSink : public RunSink {
public:
    RecordingSink(std::vector<tarn::model::Diagnostic>& list, RunSink& next)
        : list_(list), next_(next) {}
    void diagnostics(const std::vector<tarn::model::Diagnostic>& list) override;
    void stage(std::string_view name, bool long_expected) override;
    void advance(std::uint64_t done, std::uint64_t total) override;
    void finish() override;

private:
    std::vector<tarn::model::Diagnostic>& list_;
    RunSink& next_;
};

/// Writes each diagnostic as its printed line ("[warning] code: message").
void write_diagnostics(std::ostream& out, const std::vector<tarn::model::Diagnostic>& list);

}  // namespace tarneda

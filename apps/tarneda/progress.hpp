#pragma once
// Stage and progress of a long run on a terminal. A run that takes more than
// about a second shows which stage it is in ("reading", "fragmenting",
// "charges", "parameters", "calculating", "writing report") and, where the
// stage can count its work, a percentage, on one line of standard error that
// is rewritten in place. When standard error is not a terminal nothing is
// ever written, so scripts and logs see no change.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace tarneda {

class Progress {
public:
    using Clock = std::chrono::steady_clock;

    /// Shows nothing when `enabled` is false. Lines appear on `out` only once
    /// `delay` has passed since construction, or at once for a stage that is
    /// announced as long.
    Progress(bool enabled, std::ostream& out,
             std::chrono::milliseconds delay = std::chrono::milliseconds(1000));
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    Progress(Progress&&) = delete;

    bool enabled() const { return enabled_; }

    /// Starts a stage. `long_expected` shows it even before the delay has
    /// passed (a stage whose work is known to be large).
    void stage(std::string_view name, bool long_expected = false);

    /// `done` of `total` units of the current stage are finished.
    void advance(std::uint64_t done, std::uint64_t total);

    /// Erases the progress line, so that other text starts on a clean line.
    void clear();

private:
    bool due() const;
    void draw(std::string text);

    bool enabled_;
    std::ostream* out_;
    Clock::time_point start_;
    std::chrono::milliseconds delay_;
    std::string stage_;
    int percent_ = -1;
    bool stage_forced_ = false;
    std::size_t shown_width_ = 0;
};

/// The line drawn for a stage: "tarneda: " + stage, and " " + percent + "%"
/// when a percentage is known (`percent` of 0 to 100; negative means none).
std::string progress_line(std::string_view stage, int percent);

}  // namespace tarneda

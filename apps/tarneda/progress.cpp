/*
 * Keeps one self-overwriting status line on a stream. stage resets the percentage and either draws
 * the stage or erases the old line; advance redraws only when the percentage changes and the line
 * is due; draw pads over longer earlier text and ends on a carriage return; clear blanks the line.
 * shown_width_ holds the width on screen, which both padding and erasing depend on, and the
 * destructor clears so no line is left behind.
 */
#include "apps/tarneda/progress.hpp"

#include <ostream>
#include <utility>

namespace tarneda {

Progress::Progress(bool enabled, std::ostream& out, std::chrono::milliseconds delay)
    : enabled_(enabled), out_(&out), start_(Clock::now()), delay_(delay) {}

Progress::~Progress() { clear(); }

std::string progress_line(std::string_view stage, int percent) {
    std::string text = "tarneda: ";
    text += stage;
    if (percent >= 0) {
        text += ' ';
        text += std::to_string(percent);
        text += '%';
    }
    return text;
}

bool Progress::due() const { return Clock::now() - start_ >= delay_; }

void Progress::stage(std::string_view name, bool long_expected) {
    if (!enabled_) {
        return;
    }
    stage_ = name;
    percent_ = -1;
    stage_forced_ = long_expected;
    // A stage that is not yet due erases the previous stage's line instead of leaving it showing a
    // stale name.
    if (long_expected || due()) {
        draw(progress_line(stage_, -1));
    } else {
        clear();
    }
}

void Progress::advance(std::uint64_t done, std::uint64_t total) {
    if (!enabled_ || total == 0) {
        return;
    }
    // Example: 3 of 7 gives 300 / 7 = 42; done at or past total is clamped to 100. An unchanged
    // percentage draws nothing.
    const int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
    if (percent == percent_ || !(stage_forced_ || due())) {
        return;
    }
    percent_ = percent;
    draw(progress_line(stage_, percent));
}

// The cursor is left at the start of the line, so text written by other
// parts of the run overwrites the progress line instead of following it.
void Progress::draw(std::string text) {
    const std::size_t width = text.size();
    if (width < shown_width_) {
        // Example: after the 20-character "tarneda: charges 42%", a 16-character line gets 4
        // spaces so no old characters remain; shown_width_ keeps the unpadded width.
        text.append(shown_width_ - width, ' ');
    }
    text += '\r';
    out_->write(text.data(), static_cast<std::streamsize>(text.size()));
    out_->flush();
    shown_width_ = width;
}

void Progress::clear() {
    if (!enabled_ || shown_width_ == 0) {
        return;
    }
    std::string blank(shown_width_, ' ');
    blank += '\r';
    out_->write(blank.data(), static_cast<std::streamsize>(blank.size()));
    out_->flush();
    shown_width_ = 0;
}

}  // namespace tarneda

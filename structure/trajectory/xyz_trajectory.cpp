/*
 * Indexes a multi-frame XYZ file once and then reads frames on demand by offset.
 * open_xyz_trajectory walks the file with a LineScanner, skips blank lines, reads each count line
 * and skips the comment line and atom lines after it, recording where each frame starts. A last
 * frame that is cut off is dropped with a truncation warning. XyzReader seeks to a recorded start,
 * rebuilds that frame's lines as one text and hands it to parse_string_frame. fill then copies
 * positions, cell and the optional charge column into the trajectory frame.
 */
#include "structure/trajectory/xyz_trajectory.hpp"

#include <utility>
#include <vector>

#include "core/text.hpp"
#include "structure/trajectory/reader_support.hpp"
#include "structure/xyz_parser.hpp"

namespace tarn::structure::trajectory {

namespace {

namespace text = core::text;

bool is_blank(std::string_view line) {
    return text::trim_view(line).empty();
}

class XyzReader final : public CountedFrameReader {
public:
    XyzReader(std::unique_ptr<ByteSource> source, std::string name, TrajectoryOptions options,
              std::vector<std::uint64_t> starts)
        : CountedFrameReader(std::move(name), std::move(options), starts.size()),
          source_(std::move(source)),
          starts_(std::move(starts)),
          scanner_(*source_) {
        // Atom lines are not stored, and of the per-atom values only the charge property's are
        // kept; every other property is dropped while parsing.
        content_.atom_lines = false;
        content_.property_values = std::vector<std::string>{this->options().charge_property};
    }

    TrajectoryStatus read_frame(std::size_t number, TrajectoryFrame& frame,
                                std::vector<model::Diagnostic>& diagnostics) override {
        // Frame numbers are 1-based, so frame 1 reads starts_[0].
        if (!load_frame_text(starts_[number - 1])) {
            return corrupt_frame(diagnostics, name(), number, "the frame cannot be read");
        }
        // text_ holds exactly one frame, so index 0 selects it; the braces give a default parser
        // config.
        const XyzFrameSelection parsed = parse_string_frame(text_, 0, {}, content_);
        if (!parsed.success || !parsed.frame) {
            return corrupt_frame(diagnostics, name(), number, parsed.error_message);
        }
        return fill(*parsed.frame, number, frame, diagnostics);
    }

private:
    /// The count line, the comment line and the atom lines of the frame
    /// starting at `start`, as one text.
    bool load_frame_text(std::uint64_t start) {
        scanner_.seek(start);
        text_.clear();
        const std::optional<std::string_view> count_line = scanner_.next();
        int count = 0;
        // A negative count fails the frame; a count of 3 makes the loop below read 4 more lines
        // (comment plus 3 atoms).
        if (!count_line || !text::try_parse_int(*count_line, count) || count < 0) {
            return false;
        }
        text_.append(*count_line).push_back('\n');
        for (int i = 0; i < count + 1; ++i) {
            const std::optional<std::string_view> line = scanner_.next();
            if (!line) {
                return false;
            }
            text_.append(*line).push_back('\n');
        }
        return true;
    }

    TrajectoryStatus fill(const XyzFrame& parsed, std::size_t number, TrajectoryFrame& frame,
                          std::vector<model::Diagnostic>& diagnostics) const {
        const std::size_t atoms = parsed.geometry.size();
        // Any result other than Ok from the shared atom count check becomes Invalid.
        if (check_atom_count(options(), atoms, name(), number, diagnostics) !=
            TrajectoryStatus::Ok) {
            return TrajectoryStatus::Invalid;
        }
        // Flat layout: atom i occupies positions 3i, 3i+1 and 3i+2.
        frame.positions.resize(3 * atoms);
        for (std::size_t i = 0; i < atoms; ++i) {
            frame.positions[3 * i] = parsed.geometry[i].x;
            frame.positions[3 * i + 1] = parsed.geometry[i].y;
            frame.positions[3 * i + 2] = parsed.geometry[i].z;
        }
        frame.has_box = parsed.cell.has_value();
        if (parsed.cell) {
            frame.box = parsed.cell->vectors;
        }
        // XYZ frames carry no time stamp.
        frame.has_time = false;
        frame.has_charges = false;
        // Charges are read only when the property is declared; if it is declared but is not one
        // real value per atom, the frame is corrupt.
        if (parsed.find_atom_property(options().charge_property) != nullptr) {
            const std::optional<std::vector<double>> charges =
                parsed.get_real_scalar_property(options().charge_property);
            if (!charges || charges->size() != atoms) {
                return corrupt_frame(diagnostics, name(), number,
                                     "the '" + options().charge_property +
                                         "' property is not one real number per atom");
            }
            frame.charges.assign(charges->begin(), charges->end());
            frame.has_charges = true;
        }
        return TrajectoryStatus::Ok;
    }

    std::unique_ptr<ByteSource> source_;
    std::vector<std::uint64_t> starts_;
    LineScanner scanner_;
    XyzFrameContent content_;
    std::string text_;
};

/// Skips `count` lines; false when the text ends first.
bool skip_lines(LineScanner& scanner, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        if (!scanner.next()) {
            return false;
        }
    }
    return true;
}

/// Whether the frame at `start`, which runs to the end of a file that ends
/// without a line feed, was cut inside its last line: then it does not parse.
bool last_line_cut(ByteSource& source, std::uint64_t start) {
    // If the file is empty or ends with a line feed, no line can have been cut.
    char last = '\n';
    if (source.size() == 0 || !source.read(source.size() - 1, 1, &last) || last == '\n') {
        return false;
    }
    // The text runs from the frame start to the end of the file, so it holds the whole last frame.
    std::string text(static_cast<std::size_t>(source.size() - start), '\0');
    if (!source.read(start, text.size(), text.data())) {
        return false;
    }
    XyzFrameContent content;
    content.atom_lines = false;
    // An empty value list keeps no per-atom values; only whether the frame parses matters here.
    content.property_values = std::vector<std::string>{};
    // A last frame that parses fully is kept even without a final line feed.
    return !parse_string_frame(text, 0, {}, content).success;
}

}  // namespace

TrajectoryOpenResult open_xyz_trajectory(std::unique_ptr<ByteSource> source, std::string name,
                                         const TrajectoryOptions& options) {
    TrajectoryOpenResult result;
    std::vector<std::uint64_t> starts;
    LineScanner scanner(*source);
    scanner.seek(0);
    while (true) {
        std::optional<std::string_view> line = scanner.next();
        // Blank lines between frames are skipped before the next count line.
        while (line && is_blank(*line)) {
            line = scanner.next();
        }
        if (!line) {
            break;
        }
        const std::uint64_t start = scanner.line_offset();
        int count = 0;
        if (!text::try_parse_int(*line, count) || count < 0) {
            // If the very first count line is bad, the file is not a multi-frame XYZ file; after
            // that, a bad count line is reported as a corrupt frame.
            if (starts.empty()) {
                return open_failure(name, kCodeFormat,
                                    "not a multi-frame XYZ file: the first line is not an atom count");
            }
            corrupt_frame(result.diagnostics, name, starts.size() + 1,
                          "its first line is not an atom count");
            return result;
        }
        // count + 1 is computed in 64 bits, so even the largest int count cannot overflow. A frame
        // that runs out of lines gets a truncation warning and is not recorded.
        if (!skip_lines(scanner, static_cast<std::int64_t>(count) + 1)) {
            warn_truncated(result.diagnostics, name, starts.size() + 1);
            break;
        }
        starts.push_back(start);
    }
    // A read failure is told apart from a normal end of text.
    if (scanner.failed()) {
        return open_failure(name, kCodeOpen, "the file cannot be read");
    }
    // This check runs only when no truncation was already reported.
    if (result.diagnostics.empty() && !starts.empty() && last_line_cut(*source, starts.back())) {
        // The warning uses starts.size() before the pop, which is the number of the frame being
        // dropped.
        warn_truncated(result.diagnostics, name, starts.size());
        starts.pop_back();
    }
    result.status = TrajectoryStatus::Ok;
    result.reader = std::make_unique<XyzReader>(std::move(source), std::move(name), options,
                                                std::move(starts));
    return result;
}

}  // namespace tarn::structure::trajectory

/*
 * Holds the helpers that trajectory readers share: diagnostics prefixed with the quoted file name
 * and 1-based frame number, the atom-count check, the conversion of cell lengths and angles to box
 * vectors, the frame counter of CountedFrameReader and the windowed line reader LineScanner.
 * CountedFrameReader::read_next advances its position, calls the format's read_frame, and then
 * rejects frames whose coordinates or box hold NaN or infinity, so read_frame itself need not
 * check. LineScanner keeps one window of the ByteSource and refills it whenever the current offset
 * leaves it. A reader can therefore seek to a stored line offset and read forward without loading
 * the whole file.
 */
#include "structure/trajectory/reader_support.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tarn::structure::trajectory {

namespace {

// Bytes that LineScanner reads per refill; a longer line is joined across several windows.
constexpr std::size_t kScanWindow = 1 << 16;

std::string quoted(std::string_view name) {
    return "'" + std::string(name) + "'";
}

}  // namespace

void add_file_error(std::vector<model::Diagnostic>& diagnostics, std::string code,
                    std::string_view name, std::string_view message) {
    model::add_error(diagnostics, std::move(code), quoted(name) + ": " + std::string(message));
}

void add_frame_diagnostic(std::vector<model::Diagnostic>& diagnostics,
                          model::DiagnosticSeverity severity, std::string code,
                          std::string_view name, std::size_t frame_number,
                          std::string_view message) {
    model::add_diagnostic(diagnostics, severity, std::move(code),
                          quoted(name) + " frame " + std::to_string(frame_number) + ": " +
                              std::string(message));
}

TrajectoryStatus corrupt_frame(std::vector<model::Diagnostic>& diagnostics, std::string_view name,
                               std::size_t frame_number, std::string_view what) {
    add_frame_diagnostic(diagnostics, model::DiagnosticSeverity::Error, kCodeCorrupt, name,
                         frame_number, "corrupt frame: " + std::string(what));
    return TrajectoryStatus::Invalid;
}

void warn_truncated(std::vector<model::Diagnostic>& diagnostics, std::string_view name,
                    std::size_t frame_number) {
    add_frame_diagnostic(diagnostics, model::DiagnosticSeverity::Warning, kCodeTruncated, name,
                         frame_number,
                         "the file ends inside this frame; it is left out and the " +
                             std::to_string(frame_number - 1) + " complete frames are read");
}

TrajectoryStatus check_atom_count(const TrajectoryOptions& options, std::size_t atoms,
                                  std::string_view name, std::size_t frame_number,
                                  std::vector<model::Diagnostic>& diagnostics) {
    // With no expected count, every frame passes.
    if (!options.expected_atoms || *options.expected_atoms == atoms) {
        return TrajectoryStatus::Ok;
    }
    add_frame_diagnostic(diagnostics, model::DiagnosticSeverity::Error, kCodeAtomCount, name,
                         frame_number,
                         "the frame has " + std::to_string(atoms) + " atoms, the structure has " +
                             std::to_string(*options.expected_atoms));
    return TrajectoryStatus::Invalid;
}

TrajectoryOpenResult open_failure(std::string_view name, std::string code,
                                  std::string_view message) {
    TrajectoryOpenResult result;
    add_file_error(result.diagnostics, std::move(code), name, message);
    return result;
}

std::optional<std::array<std::array<double, 3>, 3>> box_from_lengths_angles(
    const std::array<double, 3>& lengths, const std::array<double, 3>& angles) {
    // Angles must lie strictly between 0 and 180 degrees, which also keeps sin(gamma) positive for
    // the division below.
    for (std::size_t i = 0; i < 3; ++i) {
        if (!std::isfinite(lengths[i]) || !std::isfinite(angles[i]) || lengths[i] <= 0.0 ||
            angles[i] <= 0.0 || angles[i] >= 180.0) {
            return std::nullopt;
        }
    }
    constexpr double kRadian = std::numbers::pi / 180.0;
    // A right angle gives an exact zero rather than cos(pi/2) ~ 6e-17.
    const auto cosine = [&](double degrees) {
        return degrees == 90.0 ? 0.0 : std::cos(degrees * kRadian);
    };
    const auto sine = [&](double degrees) {
        return degrees == 90.0 ? 1.0 : std::sin(degrees * kRadian);
    };
    const double cos_alpha = cosine(angles[0]);
    const double cos_beta = cosine(angles[1]);
    const double cos_gamma = cosine(angles[2]);
    const double sin_gamma = sine(angles[2]);
    std::array<std::array<double, 3>, 3> box{};
    // Vector a lies along x and b in the xy plane. The direction of c is the unit vector (cx, cy,
    // cz), whose dot products with a and b give cos(beta) and cos(alpha).
    box[0] = {lengths[0], 0.0, 0.0};
    box[1] = {lengths[1] * cos_gamma, lengths[1] * sin_gamma, 0.0};
    const double cx = cos_beta;
    const double cy = (cos_alpha - cos_beta * cos_gamma) / sin_gamma;
    const double cz_squared = 1.0 - cx * cx - cy * cy;
    // A cz squared at or below zero means the angles cannot close a cell, and the negated test
    // also rejects NaN. Example: all angles at 90 give cx = cy = 0 and cz = 1, a diagonal box.
    if (!(cz_squared > 0.0)) {
        return std::nullopt;
    }
    box[2] = {lengths[2] * cx, lengths[2] * cy, lengths[2] * std::sqrt(cz_squared)};
    return box;
}

bool CountedFrameReader::seek(std::size_t index) {
    // index may equal the frame count, which places the reader at the end so that the next
    // read_next returns End.
    if (index > frames_) {
        return false;
    }
    next_ = index;
    return true;
}

TrajectoryStatus CountedFrameReader::read_next(TrajectoryFrame& frame,
                                               std::vector<model::Diagnostic>& diagnostics) {
    if (next_ >= frames_) {
        return TrajectoryStatus::End;
    }
    // next_ is advanced before the read, so read_frame gets the 1-based number and a failed frame
    // is still passed over on the next call. Example: from next_ 0, the first call reads frame 1.
    ++next_;
    const TrajectoryStatus status = read_frame(next_, frame, diagnostics);
    if (status != TrajectoryStatus::Ok) {
        return status;
    }
    // Damaged binary frames can hold NaN or infinite floats, which no
    // caller should have to guard against.
    const auto finite = [](double value) { return std::isfinite(value); };
    if (!std::all_of(frame.positions.begin(), frame.positions.end(), finite)) {
        return corrupt_frame(diagnostics, name_, next_, "a coordinate is not a finite number");
    }
    if (frame.has_box && !std::all_of(frame.box.begin(), frame.box.end(), [&](const auto& row) {
            return std::all_of(row.begin(), row.end(), finite);
        })) {
        return corrupt_frame(diagnostics, name_, next_, "the box is not finite");
    }
    return TrajectoryStatus::Ok;
}

void LineScanner::seek(std::uint64_t offset) {
    // The buffered window is kept, so seeking within it reads no bytes again; an earlier read
    // failure is forgotten.
    offset_ = offset;
    failed_ = false;
}

std::optional<std::string_view> LineScanner::next() {
    const std::uint64_t size = source_->size();
    if (failed_ || offset_ >= size) {
        return std::nullopt;
    }
    line_offset_ = offset_;
    long_line_.clear();
    bool spilled = false;
    while (true) {
        // Refill only when offset_ has left the window, so consecutive lines reuse the same bytes.
        if (offset_ < buffer_start_ || offset_ >= buffer_start_ + buffer_size_) {
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(kScanWindow, size - offset_));
            buffer_.resize(kScanWindow);
            if (!source_->read(offset_, count, buffer_.data())) {
                failed_ = true;
                // A zero-size window forces a fresh read once a later seek clears the failure.
                buffer_size_ = 0;
                return std::nullopt;
            }
            buffer_start_ = offset_;
            buffer_size_ = count;
        }
        const char* begin = buffer_.data() + (offset_ - buffer_start_);
        const std::size_t available = buffer_size_ - static_cast<std::size_t>(offset_ - buffer_start_);
        const void* found = std::memchr(begin, '\n', available);
        const std::size_t length =
            found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - begin)
                             : available;
        // A line also ends when the window reaches the end of the file, which returns a final line
        // that has no line feed.
        const bool ends = found != nullptr || offset_ + available >= size;
        // Skips the line feed so the next call starts on the following line. For a file that ends
        // in a line feed, offset_ then reaches the size and no empty last line is returned.
        offset_ += length + (found != nullptr ? 1 : 0);
        if (ends && !spilled) {
            // The view points into buffer_, so it lasts only until a later refill.
            std::string_view line(begin, length);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            return line;
        }
        // A line that runs past the window is gathered in a string.
        long_line_.append(begin, length);
        spilled = true;
        if (ends) {
            // After spilling, the whole line lies in long_line_, including a carriage return that
            // fell at a window edge, so the trailing one is removed here.
            std::string_view line(long_line_);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            return line;
        }
    }
}

}  // namespace tarn::structure::trajectory

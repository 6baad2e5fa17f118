#pragma once
// What every trajectory reader shares: the wording of its diagnostics, the
// atom-count check, cells from lengths and angles, and lines of a text
// trajectory found by offset.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/diagnostic.hpp"
#include "structure/trajectory/byte_source.hpp"
#include "structure/trajectory/trajectory.hpp"

namespace tarn::structure::trajectory {

/// Diagnostic codes of the trajectory readers.
inline constexpr const char* kCodeOpen = "trajectory.open";
inline constexpr const char* kCodeFormat = "trajectory.format";
inline constexpr const char* kCodeTruncated = "trajectory.truncated";
inline constexpr const char* kCodeCorrupt = "trajectory.corrupt";
inline constexpr const char* kCodeAtomCount = "trajectory.atom-count";
inline constexpr const char* kCodeUnsupported = "trajectory.unsupported";
inline constexpr const char* kCodeSkipped = "trajectory.skipped-frame";

/// "'name': message" as an error.
void add_file_error(std::vector<model::Diagnostic>& diagnostics, std::string code,
                    std::string_view name, std::string_view message);

/// "'name' frame N: message" (N 1-based) with the given severity.
void add_frame_diagnostic(std::vector<model::Diagnostic>& diagnostics,
                          model::DiagnosticSeverity severity, std::string code,
                          std::string_view name, std::size_t frame_number,
                          std::string_view message);

/// The corrupt-frame error; returns Invalid for the caller to pass on.
TrajectoryStatus corrupt_frame(std::vector<model::Diagnostic>& diagnostics, std::string_view name,
                               std::size_t frame_number, std::string_view what);

/// The warning for a last frame that the file ends inside of.
void warn_truncated(std::vector<model::Diagnostic>& diagnostics, std::string_view name,
                    std::size_t frame_number);

/// Ok, or Invalid with an error naming both counts when `expected` is set
/// and differs from `atoms`.
TrajectoryStatus check_atom_count(const TrajectoryOptions& options, std::size_t atoms,
                                  std::string_view name, std::size_t frame_number,
                                  std::vector<model::Diagnostic>& diagnostics);

/// A result whose status is Invalid and whose only diagnostic is `message`
/// about the file.
TrajectoryOpenResult open_failure(std::string_view name, std::string code,
                                  std::string_view message);

/// The lower-triangular cell of lengths a, b, c and angles alpha, beta,
/// gamma (degrees); none when they describe no cell (a non-positive or
/// non-finite length or angle, or a flat cell).
std::optional<std::array<std::array<double, 3>, 3>> box_from_lengths_angles(
    const std::array<double, 3>& lengths, const std::array<double, 3>& angles);

/// A reader over a number of frames counted when the file was opened:
/// seeking, the end and the 1-based frame numbers of messages are handled
/// here, and each format reads one frame.
class CountedFrameReader : public FrameReader {
public:
    CountedFrameReader(std::string name, TrajectoryOptions options, std::size_t frames)
        : name_(std::move(name)), options_(std::move(options)), frames_(frames) {}

    std::size_t frame_count() const override { return frames_; }
    bool seek(std::size_t index) override;
    TrajectoryStatus read_next(TrajectoryFrame& frame,
                               std::vector<model::Diagnostic>& diagnostics) override;

protected:
    /// Reads frame `number` (1-based, at most frame_count()) into `frame`.
    virtual TrajectoryStatus read_frame(std::size_t number, TrajectoryFrame& frame,
                                        std::vector<model::Diagnostic>& diagnostics) = 0;

    const std::string& name() const { return name_; }
    const TrajectoryOptions& options() const { return options_; }

private:
    std::string name_;
    TrajectoryOptions options_;
    std::size_t frames_;
    std::size_t next_ = 0;
};

/// A reader of a binary format whose frame starts were indexed when the
/// file was opened.
class OffsetIndexedReader : public CountedFrameReader {
public:
    OffsetIndexedReader(std::unique_ptr<ByteSource> source, std::string name,
                        TrajectoryOptions options, std::vector<std::uint64_t> starts,
                        ByteOrder order)
        : CountedFrameReader(std::move(name), std::move(options), starts.size()),
          source_(std::move(source)),
          starts_(std::move(starts)),
          records_(*source_, order) {}

protected:
    /// The record reader, placed at the start of frame `number` (1-based).
    RecordReader& at_frame(std::size_t number) {
        records_.seek(starts_[number - 1]);
        return records_;
    }
    RecordReader& records() { return records_; }

private:
    std::unique_ptr<ByteSource> source_;
    std::vector<std::uint64_t> starts_;
    RecordReader records_;
};

/// Cuts a byte range of a text trajectory into lines (line feeds removed, a
/// carriage return before one too), scanning a window at a time.
class LineScanner {
public:
    explicit LineScanner(ByteSource& source) : source_(&source) {}

    /// Starts at `offset`.
    void seek(std::uint64_t offset);
    /// The next line, valid until the next call; none at the end or after a
    /// read failure.
    std::optional<std::string_view> next();
    /// The offset of the line `next` gave last.
    std::uint64_t line_offset() const { return line_offset_; }
    /// The offset just past the line `next` gave last.
    std::uint64_t offset() const { return offset_; }
    /// A read failure ended the lines early.
    bool failed() const { return failed_; }

private:
    ByteSource* source_;
    std::vector<char> buffer_;
    std::uint64_t buffer_start_ = 0;
    std::size_t buffer_size_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t line_offset_ = 0;
    std::string long_line_;
    bool failed_ = false;
};

}  // namespace tarn::structure::trajectory

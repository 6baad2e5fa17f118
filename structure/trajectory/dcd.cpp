/*
 * Opens DCD trajectories and reads their frames by position. open_dcd_trajectory finds the byte
 * order and marker width from the first record, then reads the control record, the title record
 * and the atom count into a DcdLayout. From that layout it works out the size of one frame and how
 * many whole frames the file holds. DcdReader seeks straight to frame n, reads the optional
 * unit-cell record and three coordinate records, interleaves them into x, y, z per atom, and
 * derives the frame time from the header. Each record is framed by a leading and a trailing
 * byte-count marker, and every read checks both.
 */
#include "structure/trajectory/dcd.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "structure/trajectory/reader_support.hpp"

namespace tarn::structure::trajectory {

namespace {

/// What the header says about every frame.
struct DcdLayout {
    ByteOrder order = ByteOrder::Little;
    // Width of each record marker, 4 or 8 bytes, as set by detect_markers.
    std::uint64_t marker_bytes = 4;
    std::int32_t atoms = 0;
    bool has_cell = false;
    // When set, each frame has a fourth coordinate record; it is counted in the frame size but
    // never read.
    bool has_fourth_dimension = false;
    std::int32_t start = 0;     ///< ISTART
    std::int32_t interval = 0;  ///< NSAVC
    double delta = 0.0;         ///< DELTA, AKMA units
    // Offset of frame 1, just after the header records; frame n starts at first_frame + (n - 1) *
    // frame_bytes.
    std::uint64_t first_frame = 0;
    std::uint64_t frame_bytes = 0;
};

/// One record marker (the byte count of the record around it).
bool read_marker(RecordReader& reader, const DcdLayout& layout, std::int64_t& out) {
    if (layout.marker_bytes == 8) {
        return reader.i64(out);
    }
    std::int32_t value = 0;
    if (!reader.i32(value)) {
        return false;
    }
    // The 32-bit marker is widened so that both widths are compared the same way.
    out = value;
    return true;
}

/// Opens a record of `expected` bytes (any size when negative) and gives its size.
bool open_record(RecordReader& reader, const DcdLayout& layout, std::int64_t expected,
                 std::int64_t& size) {
    // A negative size is refused; a fixed-size record, such as the 84-byte header, must match
    // exactly.
    return read_marker(reader, layout, size) && size >= 0 && (expected < 0 || size == expected);
}

bool close_record(RecordReader& reader, const DcdLayout& layout, std::int64_t size) {
    std::int64_t end = 0;
    // The trailing marker must repeat the leading one, which catches a record whose stated size is
    // wrong.
    return read_marker(reader, layout, end) && end == size;
}

/// The byte order and marker width from the first marker, which holds 84.
bool detect_markers(ByteSource& source, DcdLayout& layout) {
    // Twelve bytes cover both cases: "CORD" at bytes 4-7 after a 4-byte marker, or at bytes 8-11
    // after an 8-byte one.
    char head[12] = {};
    if (!source.read(0, sizeof head, head)) {
        return false;
    }
    RecordReader probe(source, ByteOrder::Little);
    // Little-endian is tried before big-endian, and within each order the 4-byte marker before the
    // 8-byte one; the first combination that reads 84 with CORD after it is used.
    for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        probe.set_order(order);
        std::int32_t marker32 = 0;
        probe.seek(0);
        if (probe.i32(marker32) && marker32 == 84 && std::memcmp(head + 4, "CORD", 4) == 0) {
            layout.order = order;
            layout.marker_bytes = 4;
            return true;
        }
        std::int64_t marker64 = 0;
        probe.seek(0);
        if (probe.i64(marker64) && marker64 == 84 && std::memcmp(head + 8, "CORD", 4) == 0) {
            layout.order = order;
            layout.marker_bytes = 8;
            return true;
        }
    }
    return false;
}

/// The control words of the first record; empty text when they are fine.
std::string read_control(RecordReader& reader, DcdLayout& layout, std::int32_t& fixed_atoms) {
    std::int64_t size = 0;
    char magic[4] = {};
    // The record holds the 4-byte magic followed by 20 four-byte control words, 84 bytes in all.
    if (!open_record(reader, layout, 84, size) || !reader.bytes(4, magic)) {
        return "the header record is incomplete";
    }
    std::int32_t control[20] = {};
    for (std::int32_t& word : control) {
        if (!reader.i32(word)) {
            return "the header record is incomplete";
        }
    }
    if (!close_record(reader, layout, size)) {
        return "the header record's end marker does not match";
    }
    layout.start = control[1];
    layout.interval = control[2];
    fixed_atoms = control[8];
    // A non-zero last control word marks a CHARMM-style header: DELTA is a float, and words 10 and
    // 11 flag the cell record and the fourth dimension. Otherwise both flags stay false.
    const bool charmm = control[19] != 0;
    if (charmm) {
        float delta = 0.0F;
        // The word was already byte-swapped as an integer, so copying its bits gives the float in
        // native order.
        std::memcpy(&delta, &control[9], sizeof delta);
        layout.delta = static_cast<double>(delta);
        layout.has_cell = control[10] != 0;
        layout.has_fourth_dimension = control[11] != 0;
    } else {
        // X-PLOR files keep DELTA as a double across two words.
        double delta = 0.0;
        // The double takes its bits from words 9 and 10 together.
        std::memcpy(&delta, &control[9], sizeof delta);
        layout.delta = delta;
    }
    return {};
}

/// The title record, skipped, and the atom-count record.
std::string read_titles_and_atoms(RecordReader& reader, DcdLayout& layout) {
    std::int64_t size = 0;
    // The titles are not used, so the record is skipped by its own stated size and only its
    // closing marker is checked.
    if (!open_record(reader, layout, -1, size) || !reader.skip(static_cast<std::uint64_t>(size)) ||
        !close_record(reader, layout, size)) {
        return "the title record is incomplete";
    }
    std::int32_t atoms = 0;
    if (!open_record(reader, layout, 4, size) || !reader.i32(atoms) ||
        !close_record(reader, layout, size)) {
        return "the atom-count record is incomplete";
    }
    // Refusing zero and negative counts also keeps frame_bytes above zero for the division in
    // open_dcd_trajectory.
    if (atoms <= 0) {
        return "the atom count " + std::to_string(atoms) + " is not positive";
    }
    layout.atoms = atoms;
    return {};
}

// Example: with 100 atoms and 4-byte markers, a coordinate record is 8 + 400 = 408 bytes and the
// cell record is 8 + 48 = 56, so a frame with a cell and three dimensions is 56 + 3 * 408 = 1280
// bytes.
std::uint64_t frame_bytes(const DcdLayout& layout) {
    const std::uint64_t coordinate_record =
        2 * layout.marker_bytes + 4 * static_cast<std::uint64_t>(layout.atoms);
    const std::uint64_t cell_record = layout.has_cell ? 2 * layout.marker_bytes + 48 : 0;
    const std::uint64_t dimensions = layout.has_fourth_dimension ? 4 : 3;
    return cell_record + dimensions * coordinate_record;
}

double degrees_of(double cosine) {
    return std::acos(cosine) * 180.0 / std::numbers::pi;
}

/// Lengths and angles of the six cell words [A, gamma, B, beta, alpha, C].
void cell_from_words(const double words[6], std::array<double, 3>& lengths,
                     std::array<double, 3>& angles) {
    // Words 4, 3 and 1 hold alpha, beta and gamma; when all three lie in [-1, 1] they are read as
    // cosines and converted to degrees.
    const std::array<double, 3> fields{words[4], words[3], words[1]};
    const auto in_unit_range = [](double v) { return v >= -1.0 && v <= 1.0; };
    if (std::all_of(fields.begin(), fields.end(), in_unit_range)) {
        lengths = {words[0], words[2], words[5]};
        angles = {degrees_of(fields[0]), degrees_of(fields[1]), degrees_of(fields[2])};
        return;
    }
    // Otherwise, when no word is negative and no angle exceeds 180, the angles are taken as
    // degrees already, so 90 means 90 degrees while 0.0 is the cosine of 90 degrees.
    const bool any_negative = std::any_of(words, words + 6, [](double v) { return v < 0.0; });
    const bool over_180 =
        std::any_of(fields.begin(), fields.end(), [](double v) { return v > 180.0; });
    if (!any_negative && !over_180) {
        lengths = {words[0], words[2], words[5]};
        angles = fields;
        return;
    }
    // The symmetric shape matrix [XX, XY, YY, XZ, YZ, ZZ] of older CHARMM.
    const std::array<std::array<double, 3>, 3> rows{{{words[0], words[1], words[3]},
                                                     {words[1], words[2], words[4]},
                                                     {words[3], words[4], words[5]}}};
    for (std::size_t i = 0; i < 3; ++i) {
        // Each row's length is a cell-vector length, and each angle comes from the dot product of
        // two rows.
        lengths[i] = std::sqrt(rows[i][0] * rows[i][0] + rows[i][1] * rows[i][1] +
                               rows[i][2] * rows[i][2]);
    }
    const auto angle = [&](std::size_t i, std::size_t j) {
        const double dot =
            rows[i][0] * rows[j][0] + rows[i][1] * rows[j][1] + rows[i][2] * rows[j][2];
        // The cosine is clamped to [-1, 1] so that rounding just past 1 cannot make acos return
        // NaN.
        return degrees_of(std::clamp(dot / (lengths[i] * lengths[j]), -1.0, 1.0));
    };
    // The order is alpha from rows b and c, beta from a and c, and gamma from a and b.
    angles = {angle(1, 2), angle(0, 2), angle(0, 1)};
}

class DcdReader final : public CountedFrameReader {
public:
    DcdReader(std::unique_ptr<ByteSource> source, std::string name, TrajectoryOptions options,
              DcdLayout layout, std::size_t frames)
        : CountedFrameReader(std::move(name), std::move(options), frames),
          source_(std::move(source)),
          layout_(layout),
          reader_(*source_, layout.order) {}

    TrajectoryStatus read_frame(std::size_t number, TrajectoryFrame& frame,
                                std::vector<model::Diagnostic>& diagnostics) override {
        // Any status other than Ok from check_atom_count makes this frame Invalid.
        const auto atoms = static_cast<std::size_t>(layout_.atoms);
        if (check_atom_count(options(), atoms, name(), number, diagnostics) != TrajectoryStatus::Ok) {
            return TrajectoryStatus::Invalid;
        }
        // Frames are numbered from 1, and the reader seeks directly, so frames can be read in any
        // order.
        reader_.seek(layout_.first_frame + (number - 1) * layout_.frame_bytes);
        if (!read_cell(number, frame, diagnostics)) {
            return TrajectoryStatus::Invalid;
        }
        frame.positions.resize(3 * atoms);
        // coordinate_ is a scratch buffer reused for each axis; its size sets how many values
        // read_axis reads.
        coordinate_.resize(atoms);
        for (std::size_t axis = 0; axis < 3; ++axis) {
            if (!read_axis()) {
                return corrupt_frame(diagnostics, name(), number,
                                     "a coordinate record's markers do not match its size");
            }
            for (std::size_t i = 0; i < atoms; ++i) {
                // Each record holds one axis for every atom, and it is spread out so that
                // positions reads x0 y0 z0 x1 y1 z1 and so on.
                frame.positions[3 * i + axis] = coordinate_[i];
            }
        }
        set_time(number, frame);
        frame.has_charges = false;
        return TrajectoryStatus::Ok;
    }

private:
    bool read_cell(std::size_t number, TrajectoryFrame& frame,
                   std::vector<model::Diagnostic>& diagnostics) {
        // Cleared first, so a frame with no cell, an all-zero cell or a failed read never keeps
        // the box of an earlier frame.
        frame.has_box = false;
        if (!layout_.has_cell) {
            return true;
        }
        std::int64_t size = 0;
        double words[6] = {};
        // The cell record is 48 bytes, six doubles, which cell_from_words turns into lengths and
        // angles.
        if (!open_record(reader_, layout_, 48, size) || !reader_.f64_array(6, words) ||
            !close_record(reader_, layout_, size)) {
            corrupt_frame(diagnostics, name(), number, "the unit-cell record is malformed");
            return false;
        }
        std::array<double, 3> lengths{};
        std::array<double, 3> angles{};
        cell_from_words(words, lengths, angles);
        // An all-zero cell is how writers say the system has none.
        if (lengths == std::array<double, 3>{}) {
            return true;
        }
        const auto box = box_from_lengths_angles(lengths, angles);
        if (!box) {
            corrupt_frame(diagnostics, name(), number, "the unit cell is not a valid cell");
            return false;
        }
        frame.box = *box;
        frame.has_box = true;
        return true;
    }

    bool read_axis() {
        std::int64_t size = 0;
        return open_record(reader_, layout_, 4 * static_cast<std::int64_t>(layout_.atoms), size) &&
               reader_.f32_array(coordinate_.size(), coordinate_.data()) &&
               close_record(reader_, layout_, size);
    }

    void set_time(std::size_t number, TrajectoryFrame& frame) const {
        // A zero interval or a zero delta means the header gives no timing, and the frame then has
        // no time.
        const double step = static_cast<double>(layout_.interval) * layout_.delta;
        frame.has_time = step != 0.0;
        if (frame.has_time) {
            // Example: ISTART 0, NSAVC 10 and DELTA 1.0 give frame 3 the time (0 + 2 * 10) * 1.0 *
            // 0.04888821 = 0.9777642 ps.
            frame.time_ps = (static_cast<double>(layout_.start) +
                             static_cast<double>(number - 1) * static_cast<double>(layout_.interval)) *
                            layout_.delta * kAkmaPicoseconds;
        }
    }

    // source_ is declared before reader_, so it is constructed first and outlives the reader that
    // refers to it.
    std::unique_ptr<ByteSource> source_;
    DcdLayout layout_;
    RecordReader reader_;
    std::vector<double> coordinate_;
};

}  // namespace

TrajectoryOpenResult open_dcd_trajectory(std::unique_ptr<ByteSource> source, std::string name,
                                         const TrajectoryOptions& options) {
    DcdLayout layout;
    if (!detect_markers(*source, layout)) {
        return open_failure(name, kCodeFormat, "not a DCD file: no CORD header record");
    }
    RecordReader reader(*source, layout.order);
    std::int32_t fixed_atoms = 0;
    std::string problem = read_control(reader, layout, fixed_atoms);
    // The fixed-atom test runs only when the control record itself read correctly, so a broken
    // header reports the format problem instead.
    if (problem.empty() && fixed_atoms != 0) {
        return open_failure(name, kCodeUnsupported,
                            "DCD files with fixed atoms (NAMNF " + std::to_string(fixed_atoms) +
                                ") are not supported");
    }
    if (problem.empty()) {
        problem = read_titles_and_atoms(reader, layout);
    }
    if (!problem.empty()) {
        return open_failure(name, kCodeFormat, "invalid DCD header: " + problem);
    }
    // The reader now stands just past the atom-count record, which is where the first frame
    // begins.
    layout.first_frame = reader.offset();
    layout.frame_bytes = frame_bytes(layout);
    // first_frame cannot exceed the size, because every header read up to that point succeeded.
    const std::uint64_t body = source->size() - layout.first_frame;
    const auto frames = static_cast<std::size_t>(body / layout.frame_bytes);
    TrajectoryOpenResult result;
    // A partial last frame is not counted: a 3000-byte body with 1280-byte frames gives 2 frames,
    // and the warning names frame 3.
    if (body % layout.frame_bytes != 0) {
        warn_truncated(result.diagnostics, name, frames + 1);
    }
    result.status = TrajectoryStatus::Ok;
    result.reader = std::make_unique<DcdReader>(std::move(source), std::move(name), options,
                                                layout, frames);
    return result;
}

}  // namespace tarn::structure::trajectory

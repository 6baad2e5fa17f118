/*
 * Loads the fixtures and MDAnalysis's readings of them, and runs the checks the reader tests
 * share. expect_matches_reference opens a fixture, collects its frames with read_all and compares
 * them with what load_reference parsed. It uses float_ulps for coordinates and lengths_angles to
 * turn box rows into cell parameters. run_damage_cases damages a fresh copy of a fixture's bytes
 * for each case and checks the opening status, the frames read and the single diagnostic.
 * expect_seek_matches_sequential reads every frame first and then seeks back and forth, because
 * read_all starts from the reader's current position.
 */
#pragma once
// Shared pieces of the trajectory reader tests: the fixture folder, what
// MDAnalysis read from each fixture (<file>.ref.txt, written by
// tests/data/trajectory/make_fixtures.py), and reading every frame.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "structure/trajectory/trajectory.hpp"

namespace tarn::test::trajectory {

namespace traj = tarn::structure::trajectory;

// TARN_TEST_DATA_DIR must be defined at build time; fixture names are joined under its trajectory
// folder.
inline std::string fixture(const std::string& name) {
    return std::string(TARN_TEST_DATA_DIR) + "/trajectory/" + name;
}

inline std::string read_bytes(const std::string& path) {
    // Binary mode keeps CRLF line ends and XDR bytes unchanged.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/// One frame as MDAnalysis read it.
struct ReferenceFrame {
    std::size_t number = 0;  ///< 1-based
    double time = 0.0;
    // Empty when the reference's frame line carries no cell values.
    std::optional<std::array<double, 6>> cell;  ///< a, b, c, alpha, beta, gamma
    // Stored as float because MDAnalysis reads coordinates as float32, and comparisons count float
    // steps.
    std::vector<float> positions;
};

// Tokens that do not parse as numbers, such as the word "frame", are dropped, so only the numbers
// remain, in their order.
inline std::vector<double> numbers_of(const std::string& line) {
    std::vector<double> numbers;
    for (const std::string& token : core::text::split_whitespace(line)) {
        double value = 0.0;
        if (core::text::try_parse_double(token, value)) {
            numbers.push_back(value);
        }
    }
    return numbers;
}

/// The frames of a reference (the first few of a long file) and the number
/// of frames MDAnalysis counted.
struct Reference {
    std::size_t frame_count = 0;
    std::vector<ReferenceFrame> frames;
};

// The first line's second number is the frame count. Each later line starting "frame " begins a
// frame with its number and time, plus six cell values when the line holds exactly eight numbers.
// Every other line adds positions to the latest frame, so a frame line must come before any
// position line.
inline Reference load_reference(const std::string& file) {
    std::ifstream in(fixture(file) + ".ref.txt");
    Reference reference;
    std::vector<ReferenceFrame>& frames = reference.frames;
    std::string line;
    std::getline(in, line);
    // If the reference file is missing, line stays empty and at(1) throws std::out_of_range
    // instead of giving a wrong count.
    reference.frame_count = static_cast<std::size_t>(numbers_of(line).at(1));
    while (std::getline(in, line)) {
        if (core::text::starts_with(line, "frame ")) {
            const std::vector<double> values = numbers_of(line);
            ReferenceFrame frame;
            frame.number = static_cast<std::size_t>(values.at(0));
            frame.time = values.at(1);
            if (values.size() == 8) {
                frame.cell = std::array<double, 6>{values[2], values[3], values[4],
                                                   values[5], values[6], values[7]};
            }
            frames.push_back(frame);
        } else {
            for (const double value : numbers_of(line)) {
                frames.back().positions.push_back(static_cast<float>(value));
            }
        }
    }
    return reference;
}

/// Steps between two floats on the float32 number line.
inline std::int64_t float_ulps(float a, float b) {
    // Maps float bits to an integer that orders like the float. Positive floats keep their bits,
    // and negatives become minus the bits of their magnitude, e.g. -1.0f gives -0x3f800000, while
    // +0 and -0 both give 0.
    const auto ordered = [](float value) {
        std::int32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits < 0 ? std::int64_t{INT32_MIN} - bits : std::int64_t{bits};
    };
    // Neighbouring floats differ by 1. The 64-bit type keeps the difference of two extreme values
    // from overflowing.
    return std::llabs(ordered(a) - ordered(b));
}

/// Lengths and angles (degrees) of a cell given by its row vectors.
inline std::array<double, 6> lengths_angles(const std::array<std::array<double, 3>, 3>& box) {
    const auto dot = [&](std::size_t i, std::size_t j) {
        return box[i][0] * box[j][0] + box[i][1] * box[j][1] + box[i][2] * box[j][2];
    };
    const double a = std::sqrt(dot(0, 0));
    const double b = std::sqrt(dot(1, 1));
    const double c = std::sqrt(dot(2, 2));
    const double degrees = 180.0 / 3.14159265358979323846;
    // alpha is the angle between the second and third rows, beta between the first and third, and
    // gamma between the first and second. Rows (3,0,0), (0,3,0), (0,0,3) give 3, 3, 3, 90, 90, 90.
    return {a, b, c, std::acos(dot(1, 2) / (b * c)) * degrees,
            std::acos(dot(0, 2) / (a * c)) * degrees, std::acos(dot(0, 1) / (a * b)) * degrees};
}

/// Every frame from the reader's current position.
inline std::vector<traj::TrajectoryFrame> read_all(traj::FrameReader& reader,
                                                   std::vector<model::Diagnostic>& diagnostics) {
    std::vector<traj::TrajectoryFrame> frames;
    traj::TrajectoryFrame frame;
    // Stops at the first status other than Ok, whether End or Invalid, so frames after an invalid
    // one are never reached. The one frame object is reused and copied into the vector each time.
    while (reader.read_next(frame, diagnostics) == traj::TrajectoryStatus::Ok) {
        frames.push_back(frame);
    }
    return frames;
}

/// Every frame of `bytes` read as `format`; opening and reading must give
/// no diagnostic.
inline std::vector<traj::TrajectoryFrame> frames_of(std::string_view bytes, std::string_view name,
                                                    traj::TrajectoryFormat format) {
    traj::TrajectoryOpenResult opened = traj::open_trajectory_bytes(bytes, name, format);
    // EXPECT rather than ASSERT, so the caller still gets a result; with no reader that result is
    // an empty vector.
    EXPECT_EQ(opened.status, traj::TrajectoryStatus::Ok);
    EXPECT_TRUE(opened.diagnostics.empty());
    if (!opened.reader) {
        return {};
    }
    std::vector<model::Diagnostic> diagnostics;
    std::vector<traj::TrajectoryFrame> frames = read_all(*opened.reader, diagnostics);
    EXPECT_TRUE(diagnostics.empty());
    return frames;
}

/// The frames agree with MDAnalysis's within `ulps` float32 steps, the
/// cells (when `check_cell`) within float32 rounding and the times (when
/// `check_time`) within 1e-6 ps.
inline void expect_matches_reference(const std::string& file, std::int64_t ulps,
                                     bool check_time = true, bool check_cell = true) {
    SCOPED_TRACE(file);
    traj::TrajectoryOpenResult opened = traj::open_trajectory(fixture(file));
    ASSERT_EQ(opened.status, traj::TrajectoryStatus::Ok);
    EXPECT_TRUE(opened.diagnostics.empty());
    std::vector<model::Diagnostic> diagnostics;
    const std::vector<traj::TrajectoryFrame> frames = read_all(*opened.reader, diagnostics);
    EXPECT_TRUE(diagnostics.empty());
    const Reference loaded = load_reference(file);
    // The reference may list only the first frames, but its count must equal every frame read.
    ASSERT_EQ(frames.size(), loaded.frame_count);
    // Checked after all frames are read, so it tests the count the reader reports once the file is
    // fully read.
    EXPECT_EQ(opened.reader->frame_count(), loaded.frame_count);
    for (const ReferenceFrame& wanted : loaded.frames) {
        // Reference frame numbers are 1-based.
        const std::size_t f = wanted.number - 1;
        ASSERT_LT(f, frames.size());
        SCOPED_TRACE("frame " + std::to_string(wanted.number));
        ASSERT_EQ(frames[f].positions.size(), wanted.positions.size());
        for (std::size_t i = 0; i < frames[f].positions.size(); ++i) {
            // Our double is narrowed to float before the steps are counted.
            ASSERT_LE(float_ulps(static_cast<float>(frames[f].positions[i]),
                                 wanted.positions[i]),
                      ulps)
                << "coordinate " << i << ": " << frames[f].positions[i] << " vs "
                << wanted.positions[i];
        }
        if (check_cell) {
            ASSERT_EQ(frames[f].has_box, wanted.cell.has_value());
        }
        if (check_cell && frames[f].has_box) {
            const std::array<double, 6> ours = lengths_angles(frames[f].box);
            for (std::size_t k = 0; k < 6; ++k) {
                // The tolerance is relative: a 30 Å length allows 6e-5 Å and a 90° angle allows
                // 1.8e-4°.
                EXPECT_NEAR(ours[k], (*wanted.cell)[k], 2e-6 * (*wanted.cell)[k])
                    << "cell parameter " << k;
            }
        }
        // Times are compared only for frames to which the reader gives a time.
        if (check_time && frames[f].has_time) {
            EXPECT_NEAR(frames[f].time_ps, wanted.time, 1e-6);
        }
    }
}

}  // namespace tarn::test::trajectory

namespace tarn::test::trajectory {

/// A damaged copy of a fixture and what reading it must give.
struct DamageCase {
    std::string label;
    /// Changes the bytes of the fixture.
    void (*damage)(std::string& bytes);
    // Passed on as options.expected_atoms. Cases use a count that differs from the fixture's to
    // provoke the atom-count error.
    std::optional<std::size_t> expected_atoms;
    // When this is not Ok, the reader must be null and frames_read and stop_status are not
    // checked.
    traj::TrajectoryStatus open_status;
    /// Frames read with status Ok before the reading stops.
    std::size_t frames_read;
    /// The status that stops the reading.
    traj::TrajectoryStatus stop_status;
    /// The one diagnostic of opening and reading together.
    model::DiagnosticSeverity severity;
    // The diagnostic code, such as "trajectory.truncated".
    std::string code;
    std::string message;
};

/// Offset of the `n`-th (1-based) occurrence of `needle`.
inline std::size_t nth_occurrence(const std::string& bytes, const std::string& needle,
                                  std::size_t n) {
    std::size_t at = std::string::npos;
    // Each search starts one byte past the previous match, so overlapping matches count. An n of 0
    // returns npos.
    for (std::size_t i = 0, from = 0; i < n; ++i, from = at + 1) {
        at = bytes.find(needle, from);
        if (at == std::string::npos) {
            ADD_FAILURE() << "fewer than " << n << " occurrences";
            // Returns 0 rather than npos while the test is marked failed.
            return 0;
        }
    }
    return at;
}

inline void run_damage_cases(const std::string& file, traj::TrajectoryFormat format,
                             const std::vector<DamageCase>& cases) {
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh copy for each case, so one case's damage never reaches the next.
        std::string bytes = read_bytes(fixture(file));
        c.damage(bytes);
        traj::TrajectoryOptions options;
        options.expected_atoms = c.expected_atoms;
        // The fixture's own name is passed, so messages begin with it, e.g. 'water.trr'.
        traj::TrajectoryOpenResult opened = traj::open_trajectory_bytes(bytes, file, format, options);
        ASSERT_EQ(opened.status, c.open_status);
        // Opening and reading diagnostics share one vector, which must end with exactly one entry.
        std::vector<model::Diagnostic> diagnostics = opened.diagnostics;
        if (opened.status == traj::TrajectoryStatus::Ok) {
            traj::TrajectoryFrame frame;
            std::size_t read = 0;
            traj::TrajectoryStatus status = traj::TrajectoryStatus::Ok;
            while ((status = opened.reader->read_next(frame, diagnostics)) ==
                   traj::TrajectoryStatus::Ok) {
                ++read;
            }
            EXPECT_EQ(read, c.frames_read);
            EXPECT_EQ(status, c.stop_status);
        } else {
            EXPECT_EQ(opened.reader, nullptr);
        }
        ASSERT_EQ(diagnostics.size(), 1U);
        EXPECT_EQ(diagnostics[0].severity, c.severity);
        EXPECT_EQ(diagnostics[0].code, c.code);
        EXPECT_EQ(diagnostics[0].message, c.message);
    }
}

/// Reading frame `index` after a seek gives what reading all frames gave.
inline void expect_seek_matches_sequential(const std::string& file) {
    SCOPED_TRACE(file);
    traj::TrajectoryOpenResult opened = traj::open_trajectory(fixture(file));
    ASSERT_EQ(opened.status, traj::TrajectoryStatus::Ok);
    std::vector<model::Diagnostic> diagnostics;
    const std::vector<traj::TrajectoryFrame> all = read_all(*opened.reader, diagnostics);
    ASSERT_GE(all.size(), 3U);
    traj::TrajectoryFrame frame;
    // Jumps to the last frame, back to the second and the first, then forward to the next-to-last;
    // with three frames that is 2, 1, 0, 1.
    for (const std::size_t index : {all.size() - 1, std::size_t{1}, std::size_t{0}, all.size() - 2}) {
        ASSERT_TRUE(opened.reader->seek(index));
        ASSERT_EQ(opened.reader->read_next(frame, diagnostics), traj::TrajectoryStatus::Ok);
        EXPECT_EQ(frame.positions, all[index].positions) << index;
        EXPECT_EQ(frame.has_box, all[index].has_box);
        EXPECT_EQ(frame.box, all[index].box);
        EXPECT_EQ(frame.time_ps, all[index].time_ps);
    }
    // Seeking to the frame count itself is allowed and reads End; seeking one further fails.
    EXPECT_TRUE(opened.reader->seek(all.size()));
    EXPECT_EQ(opened.reader->read_next(frame, diagnostics), traj::TrajectoryStatus::End);
    EXPECT_FALSE(opened.reader->seek(all.size() + 1));
    // No seek or read along the way may add a diagnostic.
    EXPECT_TRUE(diagnostics.empty());
}

}  // namespace tarn::test::trajectory

// The TRR reader: frames written by MDAnalysis and mdtraj, single and double
// precision, frames without coordinates, seeking, and damaged files.

#include <bit>
#include <cstdint>

#include "structure/trajectory/trr.hpp"
#include "tests/structure/trajectory/trajectory_test_support.hpp"

namespace tarn::test::trajectory {
namespace {

// Reads the whole fixture and requires every coordinate to be within one float32 step of
// MDAnalysis's value. The frame count, cells and times must match as well.
TEST(TrrReader, RealFileAgreesWithMDAnalysis) {
    expect_matches_reference("real/surface.trr", 1);
}

// One fixture comes from MDAnalysis and one from mdtraj, so the header layouts of both writers
// meet the same one-step tolerance.
TEST(TrrReader, AgreesWithMDAnalysis) {
    for (const char* file : {"water.trr", "water_mdtraj.trr"}) {
        expect_matches_reference(file, 1);
    }
}

// Frames reached by seek must equal the same frames read in order, in positions, box and time.
TEST(TrrReader, SeeksWithoutReadingEarlierFrames) {
    expect_seek_matches_sequential("water.trr");
}

/// XDR (big-endian) words of a hand-made TRR frame.
class TrrWriter {
public:
    // Writes the most significant byte first, so 0x01020304 becomes the bytes 01 02 03 04.
    void word(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<char>((value >> shift) & 0xffU));
        }
    }
    // Double precision writes the 64 bits of the double as two words, high half first. Single
    // precision first rounds to float, so 0.1 is stored as the nearest float rather than as 0.1.
    void real(double value, bool wide) {
        if (wide) {
            const auto bits = std::bit_cast<std::uint64_t>(value);
            word(static_cast<std::uint32_t>(bits >> 32U));
            word(static_cast<std::uint32_t>(bits));
        } else {
            word(std::bit_cast<std::uint32_t>(static_cast<float>(value)));
        }
    }
    /// One frame of `atoms` atoms whose coordinates are 0.1, 0.2, ... nm.
    void frame(std::uint32_t atoms, bool wide, bool box, bool x, bool v, double time) {
        // Bytes in one coordinate or velocity block: 2 atoms give 3 * 2 * 4 = 24 bytes in single
        // precision and 48 in double.
        const std::uint32_t real_bytes = wide ? 8 : 4;
        const std::uint32_t per_atom = 3 * atoms * real_bytes;
        word(1993);
        word(13);
        // The 12 equals the length of the "GMX_trn_file" text written next.
        word(12);
        bytes += "GMX_trn_file";
        // Thirteen size and count words follow. The third is the box size, the eighth and ninth
        // are the x and v block sizes, and the eleventh is the atom count. A block that is left
        // out gets size 0.
        for (const std::uint32_t size :
             {0U, 0U, box ? 9 * real_bytes : 0U, 0U, 0U, 0U, 0U, x ? per_atom : 0U,
              v ? per_atom : 0U, 0U, atoms, 7U, 0U}) {
            word(size);
        }
        // The time and a second real, always 0 here, follow the size words in the chosen
        // precision.
        real(time, wide);
        real(0.0, wide);
        if (box) {
            // Box rows in nm. The test below expects them back times 10, e.g. 0.5 as 5.0 and -0.25
            // as -2.5, and these values are exact in float.
            for (const double value : {3.0, 0.0, 0.0, 0.5, 3.5, 0.0, -0.25, 0.75, 4.0}) {
                real(value, wide);
            }
        }
        // The x block comes before the v block, and each block that is written holds 0.1, 0.2, ...
        // up to 0.1 * 3 * atoms.
        for (const bool present : {x, v}) {
            for (std::uint32_t i = 0; present && i < 3 * atoms; ++i) {
                real(0.1 * (i + 1), wide);
            }
        }
    }
    // The frames written so far, back to back; the tests read or damage these bytes directly.
    std::string bytes;
};

// In each precision, writes a frame with box, coordinates and velocities, then a frame with
// coordinates only, and checks that both come back in order.
TEST(TrrReader, SingleAndDoublePrecision) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "double" : "single");
        TrrWriter writer;
        writer.frame(2, wide, true, true, true, 1.5);
        writer.frame(2, wide, false, true, false, 2.5);
        const std::vector<traj::TrajectoryFrame> frames =
            frames_of(writer.bytes, "made.trr", traj::TrajectoryFormat::Trr);
        ASSERT_EQ(frames.size(), 2U);
        // Six values: three coordinates for each of the first frame's two atoms.
        for (std::size_t i = 0; i < 6; ++i) {
            // The stored number (float or double), in double, times 10.
            const double stored = wide ? 0.1 * static_cast<double>(i + 1)
                                       : static_cast<double>(static_cast<float>(0.1 * (i + 1)));
            // Exact equality needs the reader to widen the stored float to double before
            // multiplying by 10. Scaling in float could round differently in single precision.
            EXPECT_EQ(frames[0].positions[i], stored * 10.0);
        }
        ASSERT_TRUE(frames[0].has_box);
        EXPECT_EQ(frames[0].box[1][0], 5.0);
        EXPECT_EQ(frames[0].box[2][0], -2.5);
        EXPECT_EQ(frames[0].box[2][2], 40.0);
        EXPECT_EQ(frames[0].time_ps, 1.5);
        // The second frame was written without a box, so has_box must be false there and not
        // carried over from the first frame.
        EXPECT_FALSE(frames[1].has_box);
        EXPECT_EQ(frames[1].time_ps, 2.5);
    }
}

// Frames 2 and 3 carry velocities only. The reader drops both and reports them in one warning that
// names the first and counts the rest.
TEST(TrrReader, FramesWithoutCoordinatesAreSkippedWithOneWarning) {
    TrrWriter writer;
    writer.frame(2, false, true, true, false, 0.0);
    writer.frame(2, false, true, false, true, 1.0);
    writer.frame(2, false, true, false, true, 2.0);
    writer.frame(2, false, true, true, true, 3.0);
    traj::TrajectoryOpenResult opened =
        traj::open_trajectory_bytes(writer.bytes, "made.trr", traj::TrajectoryFormat::Trr);
    // The warning arrives with opening, before any read_next, so opening already walks every frame
    // header.
    ASSERT_EQ(opened.status, traj::TrajectoryStatus::Ok);
    ASSERT_EQ(opened.diagnostics.size(), 1U);
    EXPECT_EQ(opened.diagnostics[0].severity, model::DiagnosticSeverity::Warning);
    EXPECT_EQ(opened.diagnostics[0].message,
              "'made.trr' frame 2: the frame has no coordinates and is skipped, as are 1 more "
              "such frames");
    std::vector<model::Diagnostic> diagnostics;
    const std::vector<traj::TrajectoryFrame> frames = read_all(*opened.reader, diagnostics);
    // Frames 1 and 4 remain, and the second frame read is the one with time 3.0.
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[1].time_ps, 3.0);
}

TEST(TrrReader, NonFiniteNumbersAreCorruption) {
    // A NaN coordinate, then an infinite box (bytes as damage leaves them).
    for (const std::size_t word : {std::size_t{0}, std::size_t{1}}) {
        TrrWriter writer;
        writer.frame(2, false, true, true, false, 0.0);
        // The frame ends with 9 box reals and 6 coordinates of 4 bytes each, so header is the
        // offset of the first box value and header + 36 is the first coordinate.
        const std::size_t header = writer.bytes.size() - 4 * (9 + 6);
        const std::size_t at = word == 0 ? header + 4 * 9 : header;
        writer.bytes.replace(at, 4, word == 0 ? std::string("\x7f\xc0\0\0", 4)
                                              : std::string("\x7f\x80\0\0", 4));
        traj::TrajectoryOpenResult opened =
            traj::open_trajectory_bytes(writer.bytes, "made.trr", traj::TrajectoryFormat::Trr);
        // Opening succeeds because the bad value sits inside a frame body; read_next finds it
        // while decoding and returns Invalid with exactly one diagnostic.
        ASSERT_EQ(opened.status, traj::TrajectoryStatus::Ok);
        traj::TrajectoryFrame frame;
        std::vector<model::Diagnostic> diagnostics;
        EXPECT_EQ(opened.reader->read_next(frame, diagnostics), traj::TrajectoryStatus::Invalid);
        ASSERT_EQ(diagnostics.size(), 1U);
        EXPECT_EQ(diagnostics[0].message,
                  word == 0 ? "'made.trr' frame 1: corrupt frame: a coordinate is not a finite number"
                            : "'made.trr' frame 1: corrupt frame: the box is not finite");
    }
}

// Three 4-byte words precede the text, so subtracting 12 gives the offset where frame n begins.
std::size_t frame_start(const std::string& bytes, std::size_t n) {
    return nth_occurrence(bytes, "GMX_trn_file", n) - 12;
}

TEST(TrrReader, DamagedFiles) {
    using model::DiagnosticSeverity;
    using traj::TrajectoryStatus;
    // The fixture has five frames of 24 atoms. Cutting 5 bytes leaves four whole frames and a
    // warning. A wrong expected atom count opens normally and fails on the first read. Either
    // header defect in frame 3 fails at opening, so no frame is read. In the x-size case, 24 skips
    // three words and the 12-byte text, 7 * 4 skips seven size words, and +3 reaches the low byte
    // of the eighth.
    const std::vector<DamageCase> cases = {
        {"the last frame cut short", [](std::string& b) { b.resize(b.size() - 5); },
         std::nullopt, TrajectoryStatus::Ok, 4, TrajectoryStatus::End,
         DiagnosticSeverity::Warning, "trajectory.truncated",
         "'water.trr' frame 5: the file ends inside this frame; it is left out and the 4 "
         "complete frames are read"},
        {"a frame of another atom count than the structure's", [](std::string&) {}, 25,
         TrajectoryStatus::Ok, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.atom-count",
         "'water.trr' frame 1: the frame has 24 atoms, the structure has 25"},
        {"a middle frame whose version text is damaged",
         [](std::string& b) { b[frame_start(b, 3) + 12] = 'X'; }, std::nullopt,
         TrajectoryStatus::Invalid, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.corrupt", "'water.trr' frame 3: corrupt frame: invalid TRR frame header"},
        {"a middle frame whose coordinate block has the wrong size",
         // The x size is the eighth block size, after magic, two lengths and the text.
         [](std::string& b) { b[frame_start(b, 3) + 24 + 7 * 4 + 3] = 1; }, std::nullopt,
         TrajectoryStatus::Invalid, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.corrupt", "'water.trr' frame 3: corrupt frame: invalid TRR frame header"},
        {"not a TRR file", [](std::string& b) { b = "GMX? no."; }, std::nullopt,
         TrajectoryStatus::Invalid, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.format", "'water.trr': not a TRR file: no TRR frame header at the start"},
    };
    run_damage_cases("water.trr", traj::TrajectoryFormat::Trr, cases);
}

}  // namespace
}  // namespace tarn::test::trajectory

// The XTC reader: frames written by MDAnalysis and mdtraj, the integer grid
// of the packed coordinates, seeking, and damaged files.

#include <cmath>

#include "structure/trajectory/xtc.hpp"
#include "tests/structure/trajectory/trajectory_test_support.hpp"

namespace tarn::test::trajectory {
namespace {

// Each coordinate may be two float32 steps from MDAnalysis's value, one more than for TRR. Frame
// counts, cells and times must still match.
TEST(XtcReader, RealFilesAgreeWithMDAnalysis) {
    // GROMACS frames in a triclinic box, and the smallest packed frames.
    for (const char* file : {"real/frame0.xtc", "real/xtc_test_only_10_frame_10_atoms.xtc"}) {
        expect_matches_reference(file, 2);
    }
}

// The same two-step tolerance covers the packed 24-atom frames and the plain 3-atom ones.
TEST(XtcReader, AgreesWithMDAnalysis) {
    // Packed frames (24 atoms) from both writers; 3 atoms are stored plain.
    for (const char* file : {"water.xtc", "water_mdtraj.xtc", "tiny.xtc"}) {
        expect_matches_reference(file, 2);
    }
}

// Positions come back in Å. Dividing by 10 and multiplying by 1000 gives the integer grid value,
// e.g. 12.34 gives 1234, and rebuilding 1234 / 1000 * 10 must return exactly the value read.
TEST(XtcReader, CoordinatesAreTheGridOverThePrecision) {
    traj::TrajectoryOpenResult opened = traj::open_trajectory(fixture("water.xtc"));
    ASSERT_EQ(opened.status, traj::TrajectoryStatus::Ok);
    std::vector<model::Diagnostic> diagnostics;
    for (const traj::TrajectoryFrame& frame : read_all(*opened.reader, diagnostics)) {
        for (const double value : frame.positions) {
            // MDAnalysis writes with precision 1000.
            const double grid = std::round(value / 10.0 * 1000.0);
            // Exact equality holds only while the reader rounds the same way as grid / 1000.0 *
            // 10.0, so reordering the reader's arithmetic can break this check.
            ASSERT_EQ(value, grid / 1000.0 * 10.0) << value;
        }
    }
}

TEST(XtcReader, SeeksWithoutReadingEarlierFrames) {
    // Covers both the packed fixture and the plain 3-atom one.
    expect_seek_matches_sequential("water.xtc");
    expect_seek_matches_sequential("tiny.xtc");
}

/// Frame `n` (1-based) of the 24-atom fixture: its magic and atom count.
std::size_t frame_start(const std::string& bytes, std::size_t n) {
    // When fewer than n frame starts match, nth_occurrence marks the test failed and returns 0.
    return nth_occurrence(bytes, std::string("\0\0\x07\xcb\0\0\0\x18", 8), n);
}

TEST(XtcReader, DamagedFiles) {
    using model::DiagnosticSeverity;
    using traj::TrajectoryStatus;
    // Cutting 7 bytes, or cutting 20 bytes into frame 5's header, both leave four frames and one
    // truncation warning. A broken magic in frame 3 fails at opening. A bad small-difference index
    // or an empty range in frame 3 lets two frames be read first, so those two are caught only
    // when a frame is decoded. 56 + 4 + 12 skips the header, the precision and three minimum grid
    // values; writing 0x80 into the first maximum's top byte sets its sign bit and makes it
    // negative.
    const std::vector<DamageCase> cases = {
        {"the last frame cut short, as a running simulation leaves it",
         [](std::string& b) { b.resize(b.size() - 7); }, std::nullopt, TrajectoryStatus::Ok, 4,
         TrajectoryStatus::End, DiagnosticSeverity::Warning, "trajectory.truncated",
         "'water.xtc' frame 5: the file ends inside this frame; it is left out and the 4 "
         "complete frames are read"},
        {"the file ends inside the last frame's header",
         [](std::string& b) { b.resize(frame_start(b, 5) + 20); }, std::nullopt,
         TrajectoryStatus::Ok, 4, TrajectoryStatus::End, DiagnosticSeverity::Warning,
         "trajectory.truncated",
         "'water.xtc' frame 5: the file ends inside this frame; it is left out and the 4 "
         "complete frames are read"},
        {"a frame of another atom count than the structure's",
         [](std::string&) {}, 23, TrajectoryStatus::Ok, 0, TrajectoryStatus::Invalid,
         DiagnosticSeverity::Error, "trajectory.atom-count",
         "'water.xtc' frame 1: the frame has 24 atoms, the structure has 23"},
        {"a middle frame whose magic number is overwritten",
         [](std::string& b) { b[frame_start(b, 3) + 3] = 'x'; }, std::nullopt,
         TrajectoryStatus::Invalid, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.corrupt", "'water.xtc' frame 3: corrupt frame: invalid XTC frame header"},
        {"a middle frame whose small-difference index is out of range",
         // header (56), precision, min and max grid values: the index follows.
         [](std::string& b) { b[frame_start(b, 3) + 56 + 28 + 3] = 90; }, std::nullopt,
         TrajectoryStatus::Ok, 2, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.corrupt",
         "'water.xtc' frame 3: corrupt frame: the small-difference index is out of range"},
        {"a middle frame whose coordinate range is empty",
         [](std::string& b) { b[frame_start(b, 3) + 56 + 4 + 12] = '\x80'; }, std::nullopt,
         TrajectoryStatus::Ok, 2, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.corrupt", "'water.xtc' frame 3: corrupt frame: the coordinate range is empty"},
        {"not an XTC file", [](std::string& b) { b = "not a trajectory at all"; }, std::nullopt,
         TrajectoryStatus::Invalid, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.format", "'water.xtc': not an XTC file: no XTC frame header at the start"},
    };
    run_damage_cases("water.xtc", traj::TrajectoryFormat::Xtc, cases);
}

TEST(XtcReader, EmptyFileHasNoFrames) {
    // Empty input opens with status Ok and no frames, unlike input that is not XTC, which fails at
    // opening.
    traj::TrajectoryOpenResult opened =
        traj::open_trajectory_bytes("", "empty.xtc", traj::TrajectoryFormat::Xtc);
    ASSERT_EQ(opened.status, traj::TrajectoryStatus::Ok);
    EXPECT_EQ(opened.reader->frame_count(), 0U);
}

TEST(XtcReader, MissingFileIsAnError) {
    // Opening fails with Invalid and exactly one diagnostic that quotes the path.
    const traj::TrajectoryOpenResult opened = traj::open_trajectory("/nonexistent/a.xtc");
    ASSERT_EQ(opened.status, traj::TrajectoryStatus::Invalid);
    ASSERT_EQ(opened.diagnostics.size(), 1U);
    EXPECT_EQ(opened.diagnostics[0].message,
              "'/nonexistent/a.xtc': failed to open the trajectory file");
}

}  // namespace
}  // namespace tarn::test::trajectory

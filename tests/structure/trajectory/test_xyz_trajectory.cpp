// The multi-frame XYZ reader: frames written by MDAnalysis, extended-XYZ
// frames with a charge column and a Lattice, seeking, and damaged files.

#include "structure/trajectory/xyz_trajectory.hpp"
#include "tests/structure/trajectory/trajectory_test_support.hpp"

namespace tarn::test::trajectory {
namespace {

// Zero steps: every coordinate, narrowed to float, must equal MDAnalysis's float32 value exactly.
TEST(XyzTrajectory, AgreesWithMDAnalysis) {
    // MDAnalysis writes five decimals; it reads them as float32.
    expect_matches_reference("water.xyz", 0);
}

// Seek results must equal the same frames read in order.
TEST(XyzTrajectory, SeeksWithoutReadingEarlierFrames) {
    expect_seek_matches_sequential("water.xyz");
}

// Extended XYZ as ASE writes it: a Lattice, a properties declaration with a
// charge column, blank lines between frames and CRLF endings in one frame.
constexpr const char* kExtendedXyz =
    "2\n"
    "Lattice=\"10.0 0.0 0.0 1.0 11.0 0.0 0.5 0.25 12.0\" Properties=species:S:1:pos:R:3:charge:R:1 pbc=\"T T T\"\n"
    "O 0.125 0.25 0.5 -0.8\n"
    "H 1.0 2.0 3.0 0.8\n"
    "\n"
    "2\r\n"
    "Properties=species:S:1:pos:R:3:charge:R:1\r\n"
    "O 1.125 1.25 1.5 -0.7\r\n"
    "H 2.0 3.0 4.0 0.7\r\n"
    "2\n"
    "plain frame\n"
    "O 0 0 0\n"
    "H 0 0 1e-1\n";

// The nine Lattice numbers fill the box rows in order, so the fourth (1.0) becomes box[1][0] and
// the eighth (0.25) becomes box[2][1]. Positions are kept as written, with no scaling. The third
// frame's 1e-1 must parse to exactly 0.1.
TEST(XyzTrajectory, ExtendedXyzChargesAndLattice) {
    const std::vector<traj::TrajectoryFrame> frames = frames_of(kExtendedXyz, "a.extxyz", traj::TrajectoryFormat::Xyz);
    ASSERT_EQ(frames.size(), 3U);
    EXPECT_EQ(frames[0].positions, (std::vector<double>{0.125, 0.25, 0.5, 1.0, 2.0, 3.0}));
    ASSERT_TRUE(frames[0].has_box);
    EXPECT_EQ(frames[0].box[1][0], 1.0);
    EXPECT_EQ(frames[0].box[2][1], 0.25);
    ASSERT_TRUE(frames[0].has_charges);
    EXPECT_EQ(frames[0].charges, (std::vector<double>{-0.8, 0.8}));
    // The second frame has a charge column but no Lattice, so it has no box while charges are
    // still read across its CRLF line ends.
    EXPECT_FALSE(frames[1].has_box);
    EXPECT_EQ(frames[1].charges, (std::vector<double>{-0.7, 0.7}));
    EXPECT_EQ(frames[1].positions[3], 2.0);
    // Without a Properties declaration, the third frame has no charge column.
    EXPECT_FALSE(frames[2].has_charges);
    EXPECT_EQ(frames[2].positions[5], 0.1);
}

TEST(XyzTrajectory, DamagedFiles) {
    using model::DiagnosticSeverity;
    using traj::TrajectoryStatus;
    // Cutting 20 or 100 bytes both end inside frame 5 and leave four frames. The bad coordinate is
    // found only on reading, after two frames, while the bad count line already fails opening. The
    // third "\n24\n" is frame 4's count line, because the first frame's count begins the file with
    // no newline before it.
    const std::vector<DamageCase> cases = {
        {"the last frame cut short inside its last line",
         [](std::string& b) { b.resize(b.size() - 20); }, std::nullopt, TrajectoryStatus::Ok, 4,
         TrajectoryStatus::End, DiagnosticSeverity::Warning, "trajectory.truncated",
         "'water.xyz' frame 5: the file ends inside this frame; it is left out and the 4 "
         "complete frames are read"},
        {"the last frame cut short", [](std::string& b) { b.resize(b.size() - 100); },
         std::nullopt, TrajectoryStatus::Ok, 4, TrajectoryStatus::End,
         DiagnosticSeverity::Warning, "trajectory.truncated",
         "'water.xyz' frame 5: the file ends inside this frame; it is left out and the 4 "
         "complete frames are read"},
        {"a frame of another atom count than the structure's", [](std::string&) {}, 25,
         TrajectoryStatus::Ok, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.atom-count",
         "'water.xyz' frame 1: the frame has 24 atoms, the structure has 25"},
        {"a middle frame with a coordinate that is not a number",
         [](std::string& b) {
             // The line after the "frame 2 |" comment is the first atom line of the frame the
             // reader reports as frame 3.
             const std::size_t at = nth_occurrence(b, "frame 2 |", 1);
             const std::size_t line = b.find('\n', at) + 1;
             // Replaces the character just before the first decimal point on that line, which
             // gives the '1x.43489' in the expected message.
             b.replace(b.find('.', line) - 1, 1, "x");
         },
         std::nullopt, TrajectoryStatus::Ok, 2, TrajectoryStatus::Invalid,
         DiagnosticSeverity::Error, "trajectory.corrupt",
         "'water.xyz' frame 3: corrupt frame: Invalid x coordinate at line 3: '1x.43489'"},
        {"a middle frame whose count line is not a number",
         [](std::string& b) { b[nth_occurrence(b, "\n24\n", 3) + 1] = 'x'; }, std::nullopt,
         TrajectoryStatus::Invalid, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.corrupt",
         "'water.xyz' frame 4: corrupt frame: its first line is not an atom count"},
        {"not an XYZ file", [](std::string& b) { b = "hello\nworld\n"; }, std::nullopt,
         TrajectoryStatus::Invalid, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.format",
         "'water.xyz': not a multi-frame XYZ file: the first line is not an atom count"},
    };
    run_damage_cases("water.xyz", traj::TrajectoryFormat::Xyz, cases);
}

}  // namespace
}  // namespace tarn::test::trajectory

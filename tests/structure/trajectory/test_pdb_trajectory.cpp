// The multi-model PDB reader: models written by MDAnalysis, CRYST1 cells,
// a file without MODEL records, seeking, and damaged files.

#include <cmath>

#include "structure/trajectory/pdb_trajectory.hpp"
#include "tests/structure/trajectory/trajectory_test_support.hpp"

namespace tarn::test::trajectory {
namespace {

// The two false arguments turn off comparison of time and of the cell, for the reasons given
// above.
TEST(PdbTrajectory, AgreesWithMDAnalysis) {
    // PDB has no time, and MDAnalysis gives models no cell from a CRYST1
    // record written before the first MODEL.
    expect_matches_reference("water_models.pdb", 0, false, false);
}

TEST(PdbTrajectory, CellBeforeTheFirstModelServesEveryModel) {
    // The fixture's only CRYST1 comes before the first MODEL. Every one of the five frames must
    // still carry that cell, to within 1e-9.
    traj::TrajectoryOpenResult opened = traj::open_trajectory(fixture("water_models.pdb"));
    ASSERT_EQ(opened.status, traj::TrajectoryStatus::Ok);
    std::vector<model::Diagnostic> diagnostics;
    const std::vector<traj::TrajectoryFrame> frames = read_all(*opened.reader, diagnostics);
    ASSERT_EQ(frames.size(), 5U);
    for (const traj::TrajectoryFrame& frame : frames) {
        ASSERT_TRUE(frame.has_box);
        const std::array<double, 6> cell = lengths_angles(frame.box);
        const std::array<double, 6> written{24.0, 26.0, 28.0, 80.0, 95.0, 100.0};
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_NEAR(cell[k], written[k], 1e-9);
        }
    }
}

TEST(PdbTrajectory, SeeksWithoutReadingEarlierFrames) {
    expect_seek_matches_sequential("water_models.pdb");
}

// Models with their own CRYST1 records, as VMD writes them, and an END.
constexpr const char* kModels =
    "CRYST1   10.000   10.000   10.000  90.00  90.00  90.00 P 1           1\n"
    "MODEL        1\n"
    "ATOM      1  O   HOH A   1       1.000   2.000   3.000  1.00  0.00           O\n"
    "HETATM    2  H1  HOH A   1       1.500  -2.000 -13.125  1.00  0.00           H\n"
    "ENDMDL\n"
    "MODEL        2\n"
    "CRYST1   12.000   13.000   14.000  90.00  90.00 120.00 P 1           1\n"
    "ATOM      1  O   HOH A   1       1.100   2.100   3.100  1.00  0.00           O\n"
    "ATOM      2  H1  HOH A   1       1.600  -2.100 -13.100  1.00  0.00           H\n"
    "ENDMDL\n"
    "END\n";

TEST(PdbTrajectory, ModelsAndTheirCells) {
    // The first model takes its cell from the CRYST1 before MODEL 1, and the second from the
    // CRYST1 inside MODEL 2. The HETATM record counts as an atom just as ATOM does, and END after
    // the last ENDMDL adds no frame.
    const std::vector<traj::TrajectoryFrame> frames = frames_of(kModels, "m.pdb", traj::TrajectoryFormat::Pdb);
    ASSERT_EQ(frames.size(), 2U);
    // Positions are flat x, y, z per atom, so two atoms give six values in file order.
    EXPECT_EQ(frames[0].positions, (std::vector<double>{1.0, 2.0, 3.0, 1.5, -2.0, -13.125}));
    EXPECT_EQ(frames[0].box[0][0], 10.0);
    EXPECT_EQ(frames[0].box[1][1], 10.0);
    EXPECT_EQ(frames[0].box[2][2], 10.0);
    // The text "-13.100" must parse to exactly the double nearest −13.1, since EXPECT_EQ allows no
    // tolerance.
    EXPECT_EQ(frames[1].positions[5], -13.1);
    EXPECT_EQ(frames[1].box[0][0], 12.0);
    // With b = 13 and gamma = 120°, the b vector is (13 cos 120°, 13 sin 120°, 0) = (−6.5,
    // 11.258…, 0).
    EXPECT_NEAR(frames[1].box[1][0], -6.5, 1e-12);
    EXPECT_NEAR(frames[1].box[1][1], 13.0 * std::sqrt(3.0) / 2.0, 1e-12);
}

TEST(PdbTrajectory, FileWithoutModelsIsOneFrame) {
    const std::string single =
        "ATOM      1  O   HOH A   1       1.000   2.000   3.000  1.00  0.00           O\n"
        "ATOM      2  H1  HOH A   1       4.000   5.000   6.000  1.00  0.00           H\n";
    traj::TrajectoryOpenResult opened =
        traj::open_trajectory_bytes(single, "one.pdb", traj::TrajectoryFormat::Pdb);
    ASSERT_EQ(opened.status, traj::TrajectoryStatus::Ok);
    // The frame count is known before any frame is read. With no MODEL records the whole file is
    // one frame, and with no CRYST1 that frame has no box.
    ASSERT_EQ(opened.reader->frame_count(), 1U);
    std::vector<model::Diagnostic> diagnostics;
    const std::vector<traj::TrajectoryFrame> frames = read_all(*opened.reader, diagnostics);
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].positions.size(), 6U);
    EXPECT_FALSE(frames[0].has_box);
}

TEST(PdbTrajectory, DamagedFiles) {
    using model::DiagnosticSeverity;
    using traj::TrajectoryStatus;
    // Resizing to the start of the fifth ENDMDL drops that record and everything after it, leaving
    // model 5 open at end of file. The replacement text holds no ATOM or HETATM record at all.
    const std::vector<DamageCase> cases = {
        {"the last model without its ENDMDL",
         [](std::string& b) { b.resize(nth_occurrence(b, "ENDMDL", 5)); }, std::nullopt,
         TrajectoryStatus::Ok, 4, TrajectoryStatus::End, DiagnosticSeverity::Warning,
         "trajectory.truncated",
         "'water_models.pdb' frame 5: the file ends inside this frame; it is left out and the 4 "
         "complete frames are read"},
        {"a frame of another atom count than the structure's", [](std::string&) {}, 23,
         TrajectoryStatus::Ok, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.atom-count",
         "'water_models.pdb' frame 1: the frame has 24 atoms, the structure has 23"},
        {"a middle model with a coordinate that is not a number",
         [](std::string& b) {
             // The search text has the MODEL serial padded as written, so it matches only model
             // 3's own record.
             const std::size_t model = nth_occurrence(b, "MODEL        3", 1);
             // Offset 33 from the start of the record lies inside the x-coordinate field (columns
             // 31–38). A '?' there makes the third frame fail after two good ones.
             b[b.find("ATOM", model) + 33] = '?';
         },
         std::nullopt, TrajectoryStatus::Ok, 2, TrajectoryStatus::Invalid,
         DiagnosticSeverity::Error, "trajectory.corrupt",
         "'water_models.pdb' frame 3: corrupt frame: invalid PDB atom coordinate"},
        {"no atoms at all", [](std::string& b) { b = "REMARK nothing\n"; }, std::nullopt,
         TrajectoryStatus::Invalid, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.format",
         "'water_models.pdb': PDB input does not contain ATOM or HETATM records"},
    };
    run_damage_cases("water_models.pdb", traj::TrajectoryFormat::Pdb, cases);
}

}  // namespace
}  // namespace tarn::test::trajectory

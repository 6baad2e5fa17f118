// The AMBER NetCDF reader: files written by MDAnalysis and mdtraj, seeking,
// the magic-number check before the library opens a file, and damaged files.

#include "structure/trajectory/netcdf.hpp"
#include "tests/structure/trajectory/trajectory_test_support.hpp"

namespace tarn::test::trajectory {
namespace {

TEST(NetCdfReader, RealFileAgreesWithMDAnalysis) {
    expect_matches_reference("real/ace_mbondi3.nc", 0);
}

// Exact equality holds only because the reader widens the stored floats to double unchanged.
TEST(NetCdfReader, AgreesWithMDAnalysisExactly) {
    // The coordinates are float32 angstrom: the doubles are those floats.
    for (const char* file : {"water.ncdf", "water_mdtraj.nc"}) {
        expect_matches_reference(file, 0);
    }
}

TEST(NetCdfReader, SeeksWithoutReadingEarlierFrames) {
    expect_seek_matches_sequential("water.ncdf");
}

// Both readers append to one diagnostics vector. Positions, box and time must match exactly, frame
// by frame.
TEST(NetCdfReader, ReadsFromMemoryAsFromTheFile) {
    const std::string bytes = read_bytes(fixture("water.ncdf"));
    // The in-memory open is given the format explicitly. The file open at the next line gets only
    // the path.
    traj::TrajectoryOpenResult from_memory =
        traj::open_trajectory_bytes(bytes, "water.ncdf", traj::TrajectoryFormat::NetCdf);
    traj::TrajectoryOpenResult from_file = traj::open_trajectory(fixture("water.ncdf"));
    ASSERT_EQ(from_memory.status, traj::TrajectoryStatus::Ok);
    ASSERT_EQ(from_file.status, traj::TrajectoryStatus::Ok);
    std::vector<model::Diagnostic> diagnostics;
    const auto a = read_all(*from_memory.reader, diagnostics);
    const auto b = read_all(*from_file.reader, diagnostics);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t f = 0; f < a.size(); ++f) {
        EXPECT_EQ(a[f].positions, b[f].positions);
        EXPECT_EQ(a[f].box, b[f].box);
        EXPECT_EQ(a[f].time_ps, b[f].time_ps);
    }
}

TEST(NetCdfReader, DamagedFiles) {
    using model::DiagnosticSeverity;
    using traj::TrajectoryStatus;
    // Cutting 10 bytes falls inside frame 5's record. Offset 16 of a classic header follows the
    // magic, the record count, the dimension tag and the dimension count, so it is the first
    // dimension name's length, here set to 0x7ffffff0. The HDF5 signature overwrites the first 8
    // bytes. "CDF?" replaces the whole file, and its fourth byte is neither 1 nor 2, the classic
    // and 64-bit-offset version bytes.
    const std::vector<DamageCase> cases = {
        {"the last record cut short", [](std::string& b) { b.resize(b.size() - 10); },
         std::nullopt, TrajectoryStatus::Ok, 4, TrajectoryStatus::End,
         DiagnosticSeverity::Warning, "trajectory.truncated",
         "'water.ncdf' frame 5: the file ends inside this frame; it is left out and the 4 "
         "complete frames are read"},
        {"a frame of another atom count than the structure's", [](std::string&) {}, 30,
         TrajectoryStatus::Ok, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.atom-count",
         "'water.ncdf' frame 1: the frame has 24 atoms, the structure has 30"},
        {"a header whose first dimension name is 2 GB long",
         [](std::string& b) { b.replace(16, 4, "\x7f\xff\xff\xf0"); }, std::nullopt,
         TrajectoryStatus::Invalid, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.format", "'water.ncdf': the NetCDF header is damaged or cut short"},
        {"an HDF5-based (NetCDF-4) file",
         [](std::string& b) { b.replace(0, 8, "\x89HDF\r\n\x1a\n"); }, std::nullopt,
         TrajectoryStatus::Invalid, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.unsupported",
         "'water.ncdf': HDF5-based (NetCDF-4) files are not supported; only classic and "
         "64-bit-offset NetCDF files are read"},
        {"not a NetCDF file", [](std::string& b) { b = "CDF?"; }, std::nullopt,
         TrajectoryStatus::Invalid, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.format", "'water.ncdf': not a NetCDF file: no CDF magic number"},
        {"a NetCDF file without coordinates",
         // The variable's name, after its length word (the text also appears in
         // the writer's program attribute).
         [](std::string& b) {
             // The 11-byte replacement keeps the length word valid and every later header offset
             // in place, so only the name lookup fails.
             b.replace(b.find(std::string("\0\0\0\x0b" "coordinates", 15)) + 4, 11, "coordinatez");
         },
         std::nullopt, TrajectoryStatus::Invalid, 0, TrajectoryStatus::Invalid,
         DiagnosticSeverity::Error, "trajectory.format",
         "'water.ncdf': not an AMBER NetCDF trajectory: no coordinates(frame, atom, spatial) "
         "variable"},
    };
    run_damage_cases("water.ncdf", traj::TrajectoryFormat::NetCdf, cases);
}

}  // namespace
}  // namespace tarn::test::trajectory

// The DCD reader: frames written by MDAnalysis and mdtraj, both byte orders,
// the unit-cell record's three encodings, time, seeking, and damaged files.

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdint>
#include <cstring>

#include "structure/trajectory/dcd.hpp"
#include "tests/structure/trajectory/trajectory_test_support.hpp"

namespace tarn::test::trajectory {
namespace {

// The first file stores unit-cell angles in degrees; the second has CHARMM 36 triclinic cells.
TEST(DcdReader, RealFilesAgreeWithMDAnalysis) {
    // CHARMM files: cells in degrees, and CHARMM 36 triclinic cells.
    for (const char* file : {"real/watdyn.dcd", "real/tip125_tric_C36.dcd"}) {
        expect_matches_reference(file, 0);
    }
}

TEST(DcdReader, AgreesWithMDAnalysisExactly) {
    // DCD stores float32 angstrom: the doubles are those floats.
    for (const char* file : {"water.dcd", "water_mdtraj.dcd"}) {
        expect_matches_reference(file, 0);
    }
}

// Frames reached by seeking must equal the same frames reached by reading from the start.
TEST(DcdReader, SeeksWithoutReadingEarlierFrames) {
    expect_seek_matches_sequential("water.dcd");
}

/// Where the frames of the 24-atom fixture start: 5 frames of a cell record
/// (56 bytes) and three coordinate records (8 + 96 bytes each).
constexpr std::size_t kFrameBytes = 56 + 3 * (8 + 96);
// The fixture ends with exactly five frames of kFrameBytes each (5 × 368 = 1840 bytes). Counting
// back from the end therefore lands on the first frame's cell-record marker without parsing the
// header. Trailing bytes or a different frame count would shift every offset built on this.
std::size_t first_frame(const std::string& bytes) {
    return bytes.size() - 5 * kFrameBytes;
}

// Reversing the bytes in place turns one little-endian field of width bytes into big-endian. The
// range at to at + width must lie inside the string.
void swap_bytes(std::string& bytes, std::size_t at, std::size_t width) {
    std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + width));
}

/// The little-endian fixture rewritten in big-endian byte order.
std::string big_endian_copy(std::string bytes) {
    // The cursor walks the file record by record in file order. Each fixed-width field is swapped
    // where it lies, so offsets never change.
    std::size_t at = 0;
    // Each call swaps the 4-byte field at the cursor and steps past it, so one call stands for one
    // 32-bit field.
    const auto word = [&] { swap_bytes(bytes, at, 4); at += 4; };
    word();
    at += 4;  // CORD
    // These are the 20 integers of the 84-byte header record plus its closing marker, 21 words in
    // all.
    for (int i = 0; i < 21; ++i) {
        word();
    }
    // This is the opening marker of the title record.
    word();
    std::int32_t title_bytes = 0;
    // That marker was already swapped to big-endian, so its bytes are swapped back to read the
    // title record's length on this host.
    std::memcpy(&title_bytes, bytes.data() + at - 4, 4);
    title_bytes = static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(title_bytes)));
    word();
    // The length includes the NTITLE word just swapped, hence the minus 4. The title text itself
    // is left unswapped, since it has no byte order.
    at += static_cast<std::size_t>(title_bytes) - 4;
    word();
    // This is the atom-count record: a marker, NATOM and a marker.
    for (int i = 0; i < 3; ++i) {
        word();
    }
    // Every frame is taken to carry a cell record, as the fixture's do. That record is a marker,
    // six doubles swapped 8 bytes at a time, and a marker. It is followed by the X, Y and Z
    // records of 26 words each: two markers around 24 float32 coordinates.
    while (at < bytes.size()) {
        word();
        for (int i = 0; i < 6; ++i) {
            swap_bytes(bytes, at, 8);
            at += 8;
        }
        word();
        for (int axis = 0; axis < 3; ++axis) {
            for (int i = 0; i < 26; ++i) {
                word();
            }
        }
    }
    return bytes;
}

// The bytes are decoded as DCD under the fixture's name, so diagnostics and references use
// 'water.dcd'.
std::vector<traj::TrajectoryFrame> dcd_frames(const std::string& bytes) {
    return frames_of(bytes, "water.dcd", traj::TrajectoryFormat::Dcd);
}

TEST(DcdReader, BothByteOrdersGiveTheSameFrames) {
    const std::string little = read_bytes(fixture("water.dcd"));
    const std::vector<traj::TrajectoryFrame> expected = dcd_frames(little);
    const std::vector<traj::TrajectoryFrame> swapped = dcd_frames(big_endian_copy(little));
    ASSERT_EQ(swapped.size(), expected.size());
    for (std::size_t f = 0; f < expected.size(); ++f) {
        EXPECT_EQ(swapped[f].positions, expected[f].positions);
        EXPECT_EQ(swapped[f].box, expected[f].box);
        EXPECT_EQ(swapped[f].time_ps, expected[f].time_ps);
    }
}

/// The fixture with 64-bit record markers, as some old writers made them.
std::string wide_marker_copy(const std::string& bytes) {
    // Each 4-byte marker is read as its record's size and written out again as an 8-byte integer
    // before and after the unchanged payload. The cursor then skips 8 + size input bytes. For
    // example, the 84-byte header record grows from 92 to 100 bytes.
    std::string out;
    std::size_t at = 0;
    while (at + 4 <= bytes.size()) {
        std::int32_t size = 0;
        std::memcpy(&size, bytes.data() + at, 4);
        const std::int64_t wide = size;
        // The 64-bit marker is copied in host byte order.
        const std::string marker(reinterpret_cast<const char*>(&wide), 8);
        out += marker + bytes.substr(at + 4, static_cast<std::size_t>(size)) + marker;
        at += 8 + static_cast<std::size_t>(size);
    }
    return out;
}

TEST(DcdReader, WideRecordMarkersGiveTheSameFrames) {
    const std::string narrow = read_bytes(fixture("water.dcd"));
    const std::vector<traj::TrajectoryFrame> expected = dcd_frames(narrow);
    const std::vector<traj::TrajectoryFrame> wide = dcd_frames(wide_marker_copy(narrow));
    ASSERT_EQ(wide.size(), expected.size());
    for (std::size_t f = 0; f < expected.size(); ++f) {
        EXPECT_EQ(wide[f].positions, expected[f].positions);
        EXPECT_EQ(wide[f].box, expected[f].box);
    }
}

/// The fixture with the six cell words of every frame replaced.
std::string with_cell_words(std::string bytes, const std::array<double, 6>& words) {
    // The offset +4 skips the cell record's opening marker, and the 48 bytes written are the six
    // doubles. The markers are untouched, so the record still reads as 48 bytes long. All five
    // frames receive the same words.
    for (std::size_t f = 0; f < 5; ++f) {
        std::memcpy(bytes.data() + first_frame(bytes) + f * kFrameBytes + 4, words.data(), 48);
    }
    return bytes;
}

TEST(DcdReader, CellRecordEncodings) {
    const double cos_80 = std::cos(80.0 * 3.14159265358979323846 / 180.0);
    struct CellCase {
        const char* label;
        std::array<double, 6> words;  // A, gamma, B, beta, alpha, C
        std::array<double, 6> expected;
    };
    // In "degrees" the angle words are the angles; in "cosines" they are cosines, so 0 gives 90°
    // and cos 80° gives 80°. Expected values are ordered a, b, c, alpha, beta, gamma, which
    // reverses the words' gamma, beta, alpha order. For the matrix, b = (0, 21, −2) and c = (0,
    // −2, 22), giving b·c = −42 − 44 = −86 and hence alpha. Since a is orthogonal to both, beta
    // and gamma are 90°.
    const CellCase cases[] = {
        {"degrees", {20.0, 100.0, 21.0, 95.0, 80.0, 22.0}, {20.0, 21.0, 22.0, 80.0, 95.0, 100.0}},
        {"cosines", {20.0, 0.0, 21.0, 0.0, cos_80, 22.0}, {20.0, 21.0, 22.0, 80.0, 90.0, 90.0}},
        // The symmetric shape matrix: rows (20, 0, 0), (0, 21, -2), (0, -2, 22).
        {"box matrix", {20.0, 0.0, 21.0, 0.0, -2.0, 22.0},
         {20.0, std::sqrt(445.0), std::sqrt(488.0),
          std::acos(-86.0 / std::sqrt(445.0 * 488.0)) * 180.0 / 3.14159265358979323846, 90.0,
          90.0}},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<traj::TrajectoryFrame> frames =
            dcd_frames(with_cell_words(read_bytes(fixture("water.dcd")), c.words));
        ASSERT_EQ(frames.size(), 5U);
        ASSERT_TRUE(frames[2].has_box);
        // The box is expected lower-triangular, with a along x and b in the xy plane, so these
        // three entries must be exactly zero.
        EXPECT_EQ(frames[2].box[0][1], 0.0);
        EXPECT_EQ(frames[2].box[0][2], 0.0);
        EXPECT_EQ(frames[2].box[1][2], 0.0);
        const std::array<double, 6> ours = lengths_angles(frames[2].box);
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_NEAR(ours[k], c.expected[k], 1e-4) << k;
        }
    }
    const std::vector<traj::TrajectoryFrame> frames =
        dcd_frames(with_cell_words(read_bytes(fixture("water.dcd")), {}));
    ASSERT_EQ(frames.size(), 5U);
    EXPECT_FALSE(frames[0].has_box) << "an all-zero cell is no cell";
}

TEST(DcdReader, TimeFromTheHeader) {
    // ISTART 10, NSAVC 5, DELTA 2.0 AKMA units.
    std::string bytes = read_bytes(fixture("water.dcd"));
    // The offset 8 skips the first marker and CORD, so header word k sits at 8 + 4k. ISTART is
    // word 1, NSAVC word 2 and DELTA word 9.
    const std::int32_t start = 10;
    const std::int32_t interval = 5;
    const float delta = 2.0F;
    std::memcpy(bytes.data() + 8 + 4, &start, 4);
    std::memcpy(bytes.data() + 8 + 8, &interval, 4);
    std::memcpy(bytes.data() + 8 + 36, &delta, 4);
    const std::vector<traj::TrajectoryFrame> frames = dcd_frames(bytes);
    ASSERT_EQ(frames.size(), 5U);
    ASSERT_TRUE(frames[3].has_time);
    // Frame 3 is step 10 + 3 × 5 = 25. That gives 25 × 2.0 = 50 AKMA time units, and 50 ×
    // 0.04888821 ≈ 2.444 ps.
    EXPECT_DOUBLE_EQ(frames[3].time_ps, (10.0 + 3 * 5.0) * 2.0 * 0.04888821);
    // A zero interval leaves the time unknown.
    const std::int32_t zero = 0;
    std::memcpy(bytes.data() + 8 + 8, &zero, 4);
    EXPECT_FALSE(dcd_frames(bytes)[0].has_time);
}

// In each case a lambda damages the fixture bytes. Judging by the messages, the fields that follow
// are the structure's atom count (nullopt for none), the status on opening, the number of frames
// read before the reader stops, the status at that stop, and the diagnostic's severity, code and
// text.
TEST(DcdReader, DamagedFiles) {
    using model::DiagnosticSeverity;
    using traj::TrajectoryStatus;
    // Cutting 30 bytes lands in frame 5's last coordinate record. first_frame + 2 × kFrameBytes is
    // frame 3's cell-record marker, and +56 after it is frame 3's X-record marker. Byte 8 + 32 is
    // header word 8, NAMNF. A length of 120 ends inside the title record, which starts at byte 92.
    const std::vector<DamageCase> cases = {
        {"the last frame cut short", [](std::string& b) { b.resize(b.size() - 30); },
         std::nullopt, TrajectoryStatus::Ok, 4, TrajectoryStatus::End,
         DiagnosticSeverity::Warning, "trajectory.truncated",
         "'water.dcd' frame 5: the file ends inside this frame; it is left out and the 4 "
         "complete frames are read"},
        {"a frame of another atom count than the structure's", [](std::string&) {}, 12,
         TrajectoryStatus::Ok, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.atom-count",
         "'water.dcd' frame 1: the frame has 24 atoms, the structure has 12"},
        {"a middle frame whose coordinate marker is overwritten",
         [](std::string& b) { b[first_frame(b) + 2 * kFrameBytes + 56] = 7; }, std::nullopt,
         TrajectoryStatus::Ok, 2, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.corrupt",
         "'water.dcd' frame 3: corrupt frame: a coordinate record's markers do not match its "
         "size"},
        {"a middle frame whose cell record marker is overwritten",
         [](std::string& b) { b[first_frame(b) + 2 * kFrameBytes] = 7; }, std::nullopt,
         TrajectoryStatus::Ok, 2, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.corrupt", "'water.dcd' frame 3: corrupt frame: the unit-cell record is malformed"},
        {"fixed atoms",
         [](std::string& b) { b[8 + 32] = 3; }, std::nullopt, TrajectoryStatus::Invalid, 0,
         TrajectoryStatus::Invalid, DiagnosticSeverity::Error, "trajectory.unsupported",
         "'water.dcd': DCD files with fixed atoms (NAMNF 3) are not supported"},
        {"not a DCD file", [](std::string& b) { b = std::string(200, '\0'); }, std::nullopt,
         TrajectoryStatus::Invalid, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.format", "'water.dcd': not a DCD file: no CORD header record"},
        {"the header cut short", [](std::string& b) { b.resize(120); }, std::nullopt,
         TrajectoryStatus::Invalid, 0, TrajectoryStatus::Invalid, DiagnosticSeverity::Error,
         "trajectory.format", "'water.dcd': invalid DCD header: the title record is incomplete"},
    };
    run_damage_cases("water.dcd", traj::TrajectoryFormat::Dcd, cases);
}

}  // namespace
}  // namespace tarn::test::trajectory

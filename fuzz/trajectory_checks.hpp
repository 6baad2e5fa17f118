#pragma once
// The invariants every trajectory reader keeps on any input: a reader only
// on success, an error on failure, one-line messages that name the file,
// frames whose sizes fit the input, finite cells, and a seek that reads the
// same frame again.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "structure/trajectory/trajectory.hpp"

namespace tarn::fuzz {

namespace traj = structure::trajectory;

inline void check_diagnostics(const std::vector<model::Diagnostic>& diagnostics,
                              const std::string& name) {
    for (const model::Diagnostic& diagnostic : diagnostics) {
        FUZZ_CHECK(single_line(diagnostic.message));
        FUZZ_CHECK(diagnostic.message.rfind("'" + name + "'", 0) == 0);
        FUZZ_CHECK(diagnostic.code.rfind("trajectory.", 0) == 0);
    }
}

inline bool same_frame(const traj::TrajectoryFrame& a, const traj::TrajectoryFrame& b) {
    if (a.positions.size() != b.positions.size() || a.has_box != b.has_box ||
        a.has_time != b.has_time || a.has_charges != b.has_charges) {
        return false;
    }
    for (std::size_t i = 0; i < a.positions.size(); ++i) {
        if (!same_double(a.positions[i], b.positions[i])) {
            return false;
        }
    }
    return !a.has_time || same_double(a.time_ps, b.time_ps);
}

/// Opens `data` as `format`, reads every frame, then seeks back to the
/// first and the last frame and reads them again.
inline void check_trajectory(const std::uint8_t* data, std::size_t size,
                             traj::TrajectoryFormat format, const std::string& name) {
    traj::TrajectoryOpenResult opened =
        traj::open_trajectory_bytes(as_text(data, size), name, format);
    check_diagnostics(opened.diagnostics, name);
    if (opened.status != traj::TrajectoryStatus::Ok) {
        FUZZ_CHECK(opened.status == traj::TrajectoryStatus::Invalid);
        FUZZ_CHECK(opened.reader == nullptr);
        FUZZ_CHECK(model::has_errors(opened.diagnostics));
        return;
    }
    FUZZ_CHECK(opened.reader != nullptr);
    FUZZ_CHECK(!model::has_errors(opened.diagnostics));
    traj::FrameReader& reader = *opened.reader;
    const std::size_t count = reader.frame_count();
    FUZZ_CHECK(count <= size);
    std::vector<model::Diagnostic> diagnostics;
    traj::TrajectoryFrame frame;
    traj::TrajectoryFrame first;
    traj::TrajectoryFrame last;
    std::size_t read = 0;
    traj::TrajectoryStatus status = traj::TrajectoryStatus::Ok;
    while ((status = reader.read_next(frame, diagnostics)) == traj::TrajectoryStatus::Ok) {
        FUZZ_CHECK(frame.positions.size() % 3 == 0);
        FUZZ_CHECK(frame.positions.size() / 3 <= size);
        FUZZ_CHECK(!frame.has_charges || frame.charges.size() * 3 == frame.positions.size());
        for (const auto& row : frame.box) {
            for (const double value : row) {
                FUZZ_CHECK(!frame.has_box || std::isfinite(value));
            }
        }
        (read == 0 ? first : last) = frame;
        ++read;
    }
    FUZZ_CHECK(read <= count);
    FUZZ_CHECK((status == traj::TrajectoryStatus::End) == (read == count));
    FUZZ_CHECK(status != traj::TrajectoryStatus::Invalid || model::has_errors(diagnostics));
    check_diagnostics(diagnostics, name);
    if (read == count && count > 0) {
        FUZZ_CHECK(reader.seek(0));
        FUZZ_CHECK(reader.read_next(frame, diagnostics) == traj::TrajectoryStatus::Ok);
        FUZZ_CHECK(same_frame(frame, first));
        if (count > 1) {
            FUZZ_CHECK(reader.seek(count - 1));
            FUZZ_CHECK(reader.read_next(frame, diagnostics) == traj::TrajectoryStatus::Ok);
            FUZZ_CHECK(same_frame(frame, last));
        }
    }
    FUZZ_CHECK(!reader.seek(count + 1));
}

}  // namespace tarn::fuzz

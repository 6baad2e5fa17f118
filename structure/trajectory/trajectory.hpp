#pragma once
// Trajectories: the frames of a molecular-dynamics run, read one at a time
// into buffers the caller owns. Every format sits behind one small interface
// (frame count, seek, read the next frame); the reader is chosen from the
// file name's extension.
//
// Nothing here throws or prints for bad input: opening and reading return
// a status and diagnostics whose messages name the file and the 1-based
// frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/diagnostic.hpp"

namespace tarn::structure::trajectory {

class ByteSource;

/// The trajectory formats, chosen by extension.
enum class TrajectoryFormat : std::int32_t {
    Xyz = 0,     ///< multi-frame XYZ and extended XYZ (.xyz, .extxyz)
    Pdb = 1,     ///< multi-model PDB (.pdb)
    Dcd = 2,     ///< CHARMM/NAMD DCD (.dcd)
    Xtc = 3,     ///< GROMACS compressed coordinates (.xtc)
    Trr = 4,     ///< GROMACS full-precision trajectory (.trr)
    NetCdf = 5,  ///< AMBER NetCDF trajectory (.nc, .ncdf)
};

/// "xyz", "pdb", "dcd", "xtc", "trr", "netcdf"; "unknown" for any other value.
std::string trajectory_format_name(TrajectoryFormat format);

/// The format named by the extension of `path` (ASCII case ignored); none
/// when the extension is not a trajectory one.
std::optional<TrajectoryFormat> trajectory_format_from_path(std::string_view path);

/// The outcome of opening a trajectory or reading a frame.
enum class TrajectoryStatus : std::int32_t {
    Ok = 0,       ///< opened, or a frame was read
    End = 1,      ///< no frame left to read
    Invalid = 2,  ///< the file cannot be read as this format (see diagnostics)
};

/// "ok", "end", "invalid"; "unknown" for any other value.
std::string trajectory_status_name(TrajectoryStatus status);

/// One frame, in buffers the caller owns and passes to every read, so that
/// reading frame after frame reuses their storage.
struct TrajectoryFrame {
    /// x, y, z of every atom in file order (ångström).
    std::vector<double> positions;
    /// Rows are the cell vectors a, b, c (ångström); meaningful when
    /// `has_box`. Cells stored as lengths and angles come in the usual
    /// lower-triangular form (a along x, b in the xy plane); cells stored as
    /// vectors (GROMACS, extended-XYZ Lattice) are kept as stored.
    std::array<std::array<double, 3>, 3> box{};
    bool has_box = false;
    /// Simulation time (ps); meaningful when `has_time`.
    double time_ps = 0.0;
    bool has_time = false;
    /// Per-atom charges (e) when the frame carries them (an extended-XYZ
    /// charge column); meaningful when `has_charges`.
    std::vector<double> charges;
    bool has_charges = false;
};

/// What a reader checks and takes besides the coordinates.
struct TrajectoryOptions {
    /// Every frame must have this many atoms when set.
    std::optional<std::size_t> expected_atoms;
    /// Extended-XYZ property holding per-atom charges (ASCII case ignored).
    std::string charge_property = "charge";
};

/// Reads the frames of one trajectory. The frame index is built once when
/// the file is opened; a truncated last frame is not counted.
class FrameReader {
public:
    virtual ~FrameReader() = default;

    /// The number of complete frames.
    virtual std::size_t frame_count() const = 0;
    /// Makes the 0-based frame `index` the next one read, without decoding
    /// the frames before it. False (and nothing changes) when `index` is
    /// beyond the last frame; `index == frame_count()` makes the next read End.
    virtual bool seek(std::size_t index) = 0;
    /// Reads the next frame into `frame` and moves on. Diagnostics of the
    /// frame are appended to `diagnostics`.
    virtual TrajectoryStatus read_next(TrajectoryFrame& frame,
                                       std::vector<model::Diagnostic>& diagnostics) = 0;
};

/// An opened trajectory: the reader on success, and what opening found (a
/// truncated last frame is a warning here).
struct TrajectoryOpenResult {
    TrajectoryStatus status = TrajectoryStatus::Invalid;
    std::unique_ptr<FrameReader> reader;
    std::vector<model::Diagnostic> diagnostics;
};

/// Opens `path` with the reader its extension names.
TrajectoryOpenResult open_trajectory(const std::string& path, const TrajectoryOptions& options = {});

/// Opens `path` as `format`, whatever its extension.
TrajectoryOpenResult open_trajectory(const std::string& path, TrajectoryFormat format,
                                     const TrajectoryOptions& options = {});

/// Reads `bytes` (which must outlive the reader) as `format`; `name` stands
/// for the file in messages.
TrajectoryOpenResult open_trajectory_bytes(std::string_view bytes, std::string_view name,
                                           TrajectoryFormat format,
                                           const TrajectoryOptions& options = {});

}  // namespace tarn::structure::trajectory

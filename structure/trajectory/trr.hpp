#pragma once
// GROMACS TRR trajectories: XDR (big-endian) frames in single or double
// precision, each with optional box, coordinates, velocities and forces.
// Frames differ in size, so they are indexed once from their headers.
// Frames without coordinates are left out of the index (one warning names
// the first); frame numbers in messages of opening count every frame of the
// file, those of reading count the frames with coordinates.

#include <memory>
#include <string>

#include "structure/trajectory/byte_source.hpp"
#include "structure/trajectory/trajectory.hpp"

namespace tarn::structure::trajectory {

/// Indexes the frames of `source`; `name` stands for the file in messages.
TrajectoryOpenResult open_trr_trajectory(std::unique_ptr<ByteSource> source, std::string name,
                                         const TrajectoryOptions& options);

}  // namespace tarn::structure::trajectory

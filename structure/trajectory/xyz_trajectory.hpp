#pragma once
// Multi-frame XYZ and extended XYZ as a trajectory: frame starts are found
// once by counting lines, and each frame is parsed by the XYZ reader's own
// frame parser when it is read.

#include <memory>
#include <string>

#include "structure/trajectory/byte_source.hpp"
#include "structure/trajectory/trajectory.hpp"

namespace tarn::structure::trajectory {

/// Indexes the frames of `source`; `name` stands for the file in messages.
TrajectoryOpenResult open_xyz_trajectory(std::unique_ptr<ByteSource> source, std::string name,
                                         const TrajectoryOptions& options);

}  // namespace tarn::structure::trajectory

#pragma once
// CHARMM/NAMD/OpenMM DCD trajectories: either byte order (taken from the
// first record marker), 32- or 64-bit record markers, with or without the
// unit-cell record. Frames have one size, so seeking is arithmetic.

#include <memory>
#include <string>

#include "structure/trajectory/byte_source.hpp"
#include "structure/trajectory/trajectory.hpp"

namespace tarn::structure::trajectory {

/// DELTA of a DCD header (AKMA time units) in picoseconds per unit.
inline constexpr double kAkmaPicoseconds = 0.04888821;

/// Reads the header of `source`; `name` stands for the file in messages.
TrajectoryOpenResult open_dcd_trajectory(std::unique_ptr<ByteSource> source, std::string name,
                                         const TrajectoryOptions& options);

}  // namespace tarn::structure::trajectory

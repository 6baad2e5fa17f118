#pragma once
// Multi-model PDB as a trajectory: each MODEL ... ENDMDL block is a frame
// (a file without MODEL records is one frame). Only the ATOM/HETATM
// coordinates and the CRYST1 cell are read.

#include <memory>
#include <string>

#include "structure/trajectory/byte_source.hpp"
#include "structure/trajectory/trajectory.hpp"

namespace tarn::structure::trajectory {

/// Indexes the models of `source`; `name` stands for the file in messages.
TrajectoryOpenResult open_pdb_trajectory(std::unique_ptr<ByteSource> source, std::string name,
                                         const TrajectoryOptions& options);

}  // namespace tarn::structure::trajectory

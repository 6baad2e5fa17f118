#pragma once
// AMBER NetCDF trajectories (classic or 64-bit-offset NetCDF files): the
// coordinates(frame, atom, spatial) variable in ångström, with the optional
// cell_lengths, cell_angles and time variables. Frames are read by random
// access.

#include <memory>
#include <string>

#include "structure/trajectory/byte_source.hpp"
#include "structure/trajectory/trajectory.hpp"

namespace tarn::structure::trajectory {

/// Opens the NetCDF file `name` (its bytes come from `source`; when they are
/// in memory they are read from there).
TrajectoryOpenResult open_netcdf_trajectory(std::unique_ptr<ByteSource> source, std::string name,
                                            const TrajectoryOptions& options);

}  // namespace tarn::structure::trajectory

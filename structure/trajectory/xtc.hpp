#pragma once
// GROMACS XTC trajectories: XDR (big-endian) frames of coordinates packed
// on an integer grid. Frame starts are found once from the frame headers.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "structure/trajectory/byte_source.hpp"
#include "structure/trajectory/trajectory.hpp"

namespace tarn::structure::trajectory {

/// The integer grid of one packed XTC frame.
struct XtcPacking {
    std::int32_t min_int[3] = {0, 0, 0};
    std::int32_t max_int[3] = {0, 0, 0};
    std::int32_t small_index = 0;
};

/// Unpacks the grid coordinates of `atoms` atoms (3 per atom) from `bytes`
/// into `out`; an empty text on success, else what is wrong.
std::string unpack_xtc_coordinates(std::string_view bytes, const XtcPacking& packing,
                                   std::size_t atoms, std::span<std::int32_t> out);

/// Indexes the frames of `source`; `name` stands for the file in messages.
TrajectoryOpenResult open_xtc_trajectory(std::unique_ptr<ByteSource> source, std::string name,
                                         const TrajectoryOptions& options);

}  // namespace tarn::structure::trajectory

// Fuzz target of the AMBER NetCDF trajectory reader: the invariants of
// fuzz/trajectory_checks.hpp on any input.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/trajectory_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > tarn::fuzz::kMaxInputBytes) {
        return -1;
    }
    tarn::fuzz::check_trajectory(data, size, tarn::structure::trajectory::TrajectoryFormat::NetCdf,
                                 "fuzz.nc");
    return 0;
}

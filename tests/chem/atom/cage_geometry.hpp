#pragma once
// Coordinates of a C60 cage for the perception tests and benchmarks.

#include <array>
#include <cmath>
#include <vector>

namespace tarn::test {

/// The 60 vertices of a truncated icosahedron with the given edge length,
/// centred at the origin: the cyclic permutations of (0, +-1, +-3p),
/// (+-1, +-(2+p), +-2p) and (+-p, +-2, +-p^3), p the golden ratio, whose
/// edges are 2 long.
inline std::vector<std::array<double, 3>> truncatedIcosahedron(double edge) {
    const double p = (1.0 + std::sqrt(5.0)) / 2.0;
    const double base[3][3] = {{0, 1, 3 * p}, {1, 2 + p, 2 * p}, {p, 2, p * p * p}};
    const double scale = edge / 2.0;
    std::vector<std::array<double, 3>> points;
    for (const auto& b : base) {
        for (int signs = 0; signs < 8; ++signs) {
            double v[3];
            for (int k = 0; k < 3; ++k) {
                v[k] = ((signs >> k) & 1) ? -b[k] : b[k];
            }
            for (int shift = 0; shift < 3; ++shift) {
                const std::array<double, 3> point = {v[shift % 3] * scale,
                                                     v[(shift + 1) % 3] * scale,
                                                     v[(shift + 2) % 3] * scale};
                bool seen = false;
                for (const auto& other : points) {
                    seen = seen || std::hypot(other[0] - point[0], other[1] - point[1],
                                              other[2] - point[2]) < 1e-6;
                }
                if (!seen) {
                    points.push_back(point);
                }
            }
        }
    }
    return points;
}

}  // namespace tarn::test

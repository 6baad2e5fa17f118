#pragma once
// Euclidean distance between two points of anything with x, y and z
// members (atoms, grid points, plain coordinates).

#include <cmath>
#include <concepts>

namespace tarn::chem::bond {

/// Cartesian coordinates, in angstrom.
struct Point3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

/// A type whose x, y and z members read as double.
template <typename P>
concept Cartesian = requires(const P& p) {
    { p.x } -> std::convertible_to<double>;
    { p.y } -> std::convertible_to<double>;
    { p.z } -> std::convertible_to<double>;
};

/// dx*dx + dy*dy + dz*dz with d = a - b, summed in that order, so every
/// caller gets the same bits for the same two points.
template <Cartesian A, Cartesian B>
constexpr double squared_distance(const A& a, const B& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

/// The square root of squared_distance(a, b).
template <Cartesian A, Cartesian B>
double distance(const A& a, const B& b) {
    return std::sqrt(squared_distance(a, b));
}

}  // namespace tarn::chem::bond

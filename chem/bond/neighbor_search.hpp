#pragma once
// Points within a fixed radius of each other, found on a grid of cubic
// cells at least as wide as the radius: a point's neighbours lie in its own
// cell or in one of the 26 around it. Only occupied cells are stored, so
// memory stays linear in the point count however far apart the points are,
// and the work is linear in the point count for bounded density.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <ranges>
#include <span>
#include <utility>
#include <vector>

#include "chem/bond/distance.hpp"

namespace tarn::chem::bond {

/// Integer coordinates of a grid cell.
struct CellKey {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t z = 0;
    bool operator==(const CellKey&) const = default;
};

/// Order of cells: by z, then y, then x. Adding the same offset to two keys
/// keeps their order.
constexpr bool cell_precedes(const CellKey& a, const CellKey& b) {
    if (a.z != b.z) {
        return a.z < b.z;
    }
    if (a.y != b.y) {
        return a.y < b.y;
    }
    return a.x < b.x;
}

/// The cell grid over a set of points for one search radius.
///
/// Two points whose computed distance is within the radius are at most one
/// cell apart along every axis. The cell edge is radius * (1 + 1e-5) while
/// every coordinate lies within 2^31 such edges of the origin, where the
/// rounding of coordinate / edge stays far inside that margin; otherwise it
/// is the smallest power of two not below radius * (1 + 1e-9), by which
/// scaling is exact. Cell keys beyond 2^60 are clamped, which keeps
/// neighbouring cells neighbours. A radius beyond 2^1000 puts every point in
/// one cell.
///
/// Two points are within the radius when squared_distance(a, b) <= radius^2,
/// the same test an all-pairs loop makes. Where a squared distance overflows
/// the distance itself decides (computed without overflow), so very large
/// radii and coordinates give no false neighbours.
///
/// Points with a non-finite coordinate are in no cell and never reported.
/// A radius that is negative or NaN indexes nothing.
///
/// Cells are numbered in (z, y, x) order of their keys; the members of a
/// cell are its point indices, ascending. Every visit order below follows
/// from that, so results are deterministic.
class NeighborSearch {
public:
    /// The cell of a point that is in no cell.
    static constexpr std::size_t kNoCell = std::numeric_limits<std::size_t>::max();

    NeighborSearch() = default;
    /// Indexes `points` (a random-access range of anything with x, y and z
    /// members); point i of the search is points[i]. Only the cells are
    /// kept: the queries that measure distances take the same points again.
    template <std::ranges::random_access_range Points>
        requires Cartesian<std::ranges::range_value_t<Points>>
    NeighborSearch(const Points& points, double radius);

    double radius() const { return radius_; }
    /// The cell edge; 0 when one cell holds every point.
    double cell_edge() const;
    std::size_t point_count() const { return cell_of_point_.size(); }
    /// Points that are in a cell (those with finite coordinates).
    std::size_t indexed_count() const { return members_.size(); }

    std::size_t cell_count() const { return keys_.size(); }
    /// Keys of the occupied cells, in (z, y, x) order.
    const std::vector<CellKey>& keys() const { return keys_; }
    /// The cell of a point, or kNoCell.
    std::size_t cell_of(std::size_t point) const { return cell_of_point_[point]; }
    /// Members of every cell, cell after cell.
    const std::vector<std::size_t>& members() const { return members_; }
    /// Where the members of a cell start in members(); offset(cell_count())
    /// is indexed_count().
    std::size_t offset(std::size_t cell) const { return start_[cell]; }
    std::span<const std::size_t> members(std::size_t cell) const {
        return {members_.data() + start_[cell], start_[cell + 1] - start_[cell]};
    }

    /// Calls visit(cell, other) for every occupied cell with itself and then
    /// with each occupied neighbour after it in (z, y, x) order: every pair of
    /// neighbouring cells once.
    template <typename Visit>
    void for_each_cell_pair(Visit&& visit) const;

    /// Calls visit(i, j) with i < j for every pair of points in one cell or in
    /// neighbouring cells, each unordered pair once, cell pair by cell pair.
    /// Every pair within the radius is among them; the caller tests its own
    /// bound.
    template <typename Visit>
    void for_each_candidate_pair(Visit&& visit) const;

    /// Calls visit(i, j, squared) with i < j for every pair of points within
    /// the radius, each unordered pair once, cell pair by cell pair.
    /// `points` are the points the search was built from; a range of another
    /// size visits nothing.
    template <std::ranges::random_access_range Points, typename Visit>
    void for_each_pair_within(const Points& points, Visit&& visit) const;

    /// Calls visit(j, squared) for every other point j within the radius of
    /// `point` (squared = squared_distance(points[point], points[j]));
    /// nothing when the point is in no cell. `points` as above.
    template <std::ranges::random_access_range Points, typename Visit>
    void for_each_neighbor(const Points& points, std::size_t point, Visit&& visit) const {
        visit_neighbors(points, point, 0, visit);
    }

    /// As for_each_neighbor, but only the points j > `point`.
    template <std::ranges::random_access_range Points, typename Visit>
    void for_each_later_neighbor(const Points& points, std::size_t point, Visit&& visit) const {
        visit_neighbors(points, point, point + 1, visit);
    }

private:
    /// Members of neighbouring cells in one grid row form one contiguous
    /// range of positions in members(); a cell has at most 9 such rows.
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    /// The position ranges of the cells around `cell` (itself included).
    std::size_t neighbor_ranges(std::size_t cell, Range (&ranges)[9]) const;

    template <typename Points, typename Visit>
    void visit_neighbors(const Points& points, std::size_t point, std::size_t first,
                         Visit& visit) const;

    /// Point i of a range of points.
    template <typename Points>
    static const auto& at(const Points& points, std::size_t i) {
        return points[static_cast<std::ranges::range_difference_t<Points>>(i)];
    }

    template <typename Points>
    bool same_size(const Points& points) const {
        return static_cast<std::size_t>(std::ranges::size(points)) == cell_of_point_.size();
    }

    template <typename A, typename B>
    bool within(double squared, const A& a, const B& b) const {
        return squared <= squared_radius_ &&
               (squared < std::numeric_limits<double>::infinity() ||
                std::hypot(a.x - b.x, a.y - b.y, a.z - b.z) <= radius_);
    }

    /// Prepares the cell edge; false when the radius indexes nothing.
    /// `largest_coordinate`: the largest magnitude of any finite coordinate.
    bool prepare_grid(double radius, double largest_coordinate);
    /// Key of the cell holding a point with finite coordinates.
    CellKey key_of(double x, double y, double z) const {
        return {cell_coordinate(x), cell_coordinate(y), cell_coordinate(z)};
    }
    /// floor(coordinate / edge), clamped to +-2^60: clamping keeps
    /// neighbouring cells neighbours and leaves room for the +-1 of the
    /// neighbour offsets.
    std::int64_t cell_coordinate(double coordinate) const {
        constexpr double kCellKeyLimit = 1152921504606846976.0;  // 2^60
        double cell = std::floor(coordinate * inverse_edge_);
        if (!(cell < kCellKeyLimit)) {
            cell = kCellKeyLimit;
        } else if (cell < -kCellKeyLimit) {
            cell = -kCellKeyLimit;
        }
        return static_cast<std::int64_t>(cell);
    }
    /// Numbers the occupied cells and lists their members, given the keys
    /// of the points whose cell_of_point_ is not kNoCell.
    void number_cells(const std::vector<CellKey>& key_of_point);
    bool number_by_slots(const std::vector<CellKey>& key_of_point);
    void number_by_sorting(const std::vector<CellKey>& key_of_point);

    double radius_ = 0.0;
    double squared_radius_ = 0.0;
    double inverse_edge_ = 0.0;
    std::vector<CellKey> keys_;
    std::vector<std::size_t> start_{0};
    std::vector<std::size_t> members_;
    std::vector<std::size_t> cell_of_point_;
};

template <std::ranges::random_access_range Points>
    requires Cartesian<std::ranges::range_value_t<Points>>
NeighborSearch::NeighborSearch(const Points& points, double radius)
    : cell_of_point_(static_cast<std::size_t>(std::ranges::size(points)), kNoCell) {
    double largest_coordinate = 0.0;
    for (std::size_t i = 0; i < cell_of_point_.size(); ++i) {
        const auto& point = points[static_cast<std::ranges::range_difference_t<Points>>(i)];
        if (std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z)) {
            largest_coordinate = std::max({largest_coordinate, std::abs(point.x),
                                           std::abs(point.y), std::abs(point.z)});
            cell_of_point_[i] = 0;
        }
    }
    if (!prepare_grid(radius, largest_coordinate)) {
        cell_of_point_.assign(cell_of_point_.size(), kNoCell);
        return;
    }
    std::vector<CellKey> key_of_point(cell_of_point_.size());
    for (std::size_t i = 0; i < cell_of_point_.size(); ++i) {
        if (cell_of_point_[i] != kNoCell) {
            const auto& point = points[static_cast<std::ranges::range_difference_t<Points>>(i)];
            key_of_point[i] = key_of(point.x, point.y, point.z);
        }
    }
    number_cells(key_of_point);
}

template <typename Visit>
void NeighborSearch::for_each_cell_pair(Visit&& visit) const {
    // Cells come in (z, y, x) order, so for each forward offset the keys of
    // the neighbours come in order too: one cursor per offset walks the key
    // list once.
    static constexpr std::int64_t kForward[13][3] = {
        {1, 0, 0},  {-1, 1, 0}, {0, 1, 0},  {1, 1, 0},  {-1, -1, 1}, {0, -1, 1}, {1, -1, 1},
        {-1, 0, 1}, {0, 0, 1},  {1, 0, 1},  {-1, 1, 1}, {0, 1, 1},   {1, 1, 1},
    };
    std::size_t cursor[13] = {};
    for (std::size_t cell = 0; cell < keys_.size(); ++cell) {
        visit(cell, cell);
        for (std::size_t k = 0; k < 13; ++k) {
            const CellKey target{keys_[cell].x + kForward[k][0], keys_[cell].y + kForward[k][1],
                                 keys_[cell].z + kForward[k][2]};
            std::size_t& other = cursor[k];
            while (other < keys_.size() && cell_precedes(keys_[other], target)) {
                ++other;
            }
            if (other < keys_.size() && keys_[other] == target) {
                visit(cell, other);
            }
        }
    }
}

template <typename Visit>
void NeighborSearch::for_each_candidate_pair(Visit&& visit) const {
    for_each_cell_pair([&](std::size_t cell, std::size_t other) {
        const std::size_t last = start_[cell + 1];
        const std::size_t other_last = start_[other + 1];
        for (std::size_t a = start_[cell]; a < last; ++a) {
            for (std::size_t b = cell == other ? a + 1 : start_[other]; b < other_last; ++b) {
                const std::size_t i = members_[a];
                const std::size_t j = members_[b];
                i < j ? visit(i, j) : visit(j, i);
            }
        }
    });
}

template <std::ranges::random_access_range Points, typename Visit>
void NeighborSearch::for_each_pair_within(const Points& points, Visit&& visit) const {
    if (!same_size(points)) {
        return;
    }
    for_each_cell_pair([&](std::size_t cell, std::size_t other) {
        const std::size_t last = start_[cell + 1];
        const std::size_t other_last = start_[other + 1];
        for (std::size_t a = start_[cell]; a < last; ++a) {
            const std::size_t i = members_[a];
            const auto& first = at(points, i);
            for (std::size_t b = cell == other ? a + 1 : start_[other]; b < other_last; ++b) {
                const std::size_t j = members_[b];
                const auto& second = at(points, j);
                const double squared = squared_distance(first, second);
                if (within(squared, first, second)) {
                    i < j ? visit(i, j, squared) : visit(j, i, squared);
                }
            }
        }
    });
}

template <typename Points, typename Visit>
void NeighborSearch::visit_neighbors(const Points& points, std::size_t point, std::size_t first,
                                     Visit& visit) const {
    if (!same_size(points) || point >= cell_of_point_.size() ||
        cell_of_point_[point] == kNoCell) {
        return;
    }
    const auto& self = at(points, point);
    Range ranges[9];
    const std::size_t count = neighbor_ranges(cell_of_point_[point], ranges);
    for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t p = ranges[r].begin; p < ranges[r].end; ++p) {
            const std::size_t j = members_[p];
            if (j < first || j == point) {
                continue;
            }
            const auto& other = at(points, j);
            const double squared = squared_distance(self, other);
            if (within(squared, self, other)) {
                visit(j, squared);
            }
        }
    }
}

}  // namespace tarn::chem::bond

#pragma once
// Points within a fixed radius of each other, found on a grid of cubic
// cells at least as wide as the radius: a point's neighbours lie in its own
// cell or in one of the 26 around it. Only occupied cells are stored, so
// memory stays linear in the point count however far apart the points are,
// and the work is linear in the point count for bounded density.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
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
/// The cell edge is the smallest power of two not below radius * (1 + 1e-9),
/// so scaling a coordinate to cell units is exact and two points whose
/// computed distance is within the radius are at most one cell apart along
/// every axis. Cell keys beyond 2^60 are clamped, which keeps neighbouring
/// cells neighbours. A radius beyond 2^1000 puts every point in one cell.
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
    NeighborSearch(const std::vector<Point3>& points, double radius);

    double radius() const { return radius_; }
    /// The cell edge; 0 when one cell holds every point.
    double cell_edge() const;
    std::size_t point_count() const { return position_of_point_.size(); }
    /// Points that are in a cell (those with finite coordinates).
    std::size_t indexed_count() const { return members_.size(); }

    std::size_t cell_count() const { return keys_.size(); }
    /// Keys of the occupied cells, in (z, y, x) order.
    const std::vector<CellKey>& keys() const { return keys_; }
    /// The cell of a point, or kNoCell.
    std::size_t cell_of(std::size_t point) const;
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

    /// Calls visit(i, j, squared) with i < j for every pair of points whose
    /// squared distance is at most radius^2, each unordered pair once.
    template <typename Visit>
    void for_each_pair_within(Visit&& visit) const;

    /// Calls visit(j, squared) for every other point j within the radius of
    /// `point` (squared = squared_distance(point, j)); nothing when the
    /// point is in no cell.
    template <typename Visit>
    void for_each_neighbor(std::size_t point, Visit&& visit) const {
        visit_neighbors(point, 0, visit);
    }

    /// As for_each_neighbor, but only the points j > `point`.
    template <typename Visit>
    void for_each_later_neighbor(std::size_t point, Visit&& visit) const {
        visit_neighbors(point, point + 1, visit);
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

    template <typename Visit>
    void visit_neighbors(std::size_t point, std::size_t first, Visit& visit) const;

    bool within(double squared, const Point3& a, const Point3& b) const {
        return squared <= squared_radius_ &&
               (squared < std::numeric_limits<double>::infinity() ||
                std::hypot(a.x - b.x, a.y - b.y, a.z - b.z) <= radius_);
    }

    bool number_by_slots(const std::vector<CellKey>& key_of_indexed,
                         std::vector<std::size_t>& cell_of_indexed);
    void number_by_sorting(const std::vector<CellKey>& key_of_indexed,
                           std::vector<std::size_t>& cell_of_indexed);

    double radius_ = 0.0;
    double squared_radius_ = 0.0;
    double inverse_edge_ = 0.0;
    std::vector<CellKey> keys_;
    std::vector<std::size_t> start_{0};
    std::vector<std::size_t> members_;
    std::vector<Point3> packed_;  ///< coordinates in members() order
    std::vector<std::size_t> position_of_point_;  ///< in members(), or kNoCell
};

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

template <typename Visit>
void NeighborSearch::for_each_pair_within(Visit&& visit) const {
    for_each_cell_pair([&](std::size_t cell, std::size_t other) {
        const std::size_t last = start_[cell + 1];
        const std::size_t other_last = start_[other + 1];
        for (std::size_t a = start_[cell]; a < last; ++a) {
            for (std::size_t b = cell == other ? a + 1 : start_[other]; b < other_last; ++b) {
                const double squared = squared_distance(packed_[a], packed_[b]);
                if (within(squared, packed_[a], packed_[b])) {
                    const std::size_t i = members_[a];
                    const std::size_t j = members_[b];
                    i < j ? visit(i, j, squared) : visit(j, i, squared);
                }
            }
        }
    });
}

template <typename Visit>
void NeighborSearch::visit_neighbors(std::size_t point, std::size_t first, Visit& visit) const {
    const std::size_t position = position_of_point_[point];
    if (position == kNoCell) {
        return;
    }
    const Point3& self = packed_[position];
    Range ranges[9];
    const std::size_t count = neighbor_ranges(cell_of(point), ranges);
    for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t p = ranges[r].begin; p < ranges[r].end; ++p) {
            const std::size_t j = members_[p];
            if (j < first || j == point) {
                continue;
            }
            const double squared = squared_distance(self, packed_[p]);
            if (within(squared, self, packed_[p])) {
                visit(j, squared);
            }
        }
    }
}

}  // namespace tarn::chem::bond

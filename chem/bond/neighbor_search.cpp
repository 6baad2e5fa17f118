#include "chem/bond/neighbor_search.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tarn::chem::bond {

namespace {

/// Keys beyond this are clamped; clamping keeps neighbouring cells
/// neighbours and leaves room for the +-1 of the neighbour offsets.
constexpr double kCellKeyLimit = 1152921504606846976.0;  // 2^60
/// Cells are numbered by counting over the bounding box of their keys when
/// the box has at most this many slots per point (plus kSlackSlots).
constexpr double kSlotsPerPoint = 4.0;
constexpr double kSlackSlots = 64.0;
constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();

std::int64_t cell_coordinate(double coordinate, double inverse_edge) {
    double cell = std::floor(coordinate * inverse_edge);
    if (!(cell < kCellKeyLimit)) {
        cell = kCellKeyLimit;
    } else if (cell < -kCellKeyLimit) {
        cell = -kCellKeyLimit;
    }
    return static_cast<std::int64_t>(cell);
}

/// 1 / cell edge, the edge being the smallest power of two not below
/// radius * (1 + 1e-9); 0 (one cell for everything) when the radius is
/// beyond any grid.
double inverse_cell_edge(double radius) {
    const double target = std::max(radius * (1.0 + 1e-9), std::ldexp(1.0, -500));
    if (!(target <= std::ldexp(1.0, 1000))) {
        return 0.0;
    }
    int exponent = 0;
    const double mantissa = std::frexp(target, &exponent);
    if (mantissa == 0.5) {
        --exponent;
    }
    return std::ldexp(1.0, -exponent);
}

bool is_finite(const Point3& point) {
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

}  // namespace

NeighborSearch::NeighborSearch(const std::vector<Point3>& points, double radius)
    : radius_(radius), squared_radius_(radius * radius),
      position_of_point_(points.size(), kNoCell) {
    if (!(radius >= 0.0)) {
        return;
    }
    inverse_edge_ = inverse_cell_edge(radius);
    std::vector<std::size_t> indexed;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (is_finite(points[i])) {
            indexed.push_back(i);
        }
    }
    std::vector<CellKey> key_of_indexed(indexed.size());
    for (std::size_t k = 0; k < indexed.size(); ++k) {
        const Point3& point = points[indexed[k]];
        key_of_indexed[k] = {cell_coordinate(point.x, inverse_edge_),
                             cell_coordinate(point.y, inverse_edge_),
                             cell_coordinate(point.z, inverse_edge_)};
    }
    std::vector<std::size_t> cell_of_indexed(indexed.size());
    if (!number_by_slots(key_of_indexed, cell_of_indexed)) {
        number_by_sorting(key_of_indexed, cell_of_indexed);
    }
    key_of_indexed = {};

    start_.assign(keys_.size() + 1, 0);
    for (const std::size_t cell : cell_of_indexed) {
        ++start_[cell + 1];
    }
    for (std::size_t c = 0; c < keys_.size(); ++c) {
        start_[c + 1] += start_[c];
    }
    members_.resize(indexed.size());
    packed_.resize(indexed.size());
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t k = 0; k < indexed.size(); ++k) {
        const std::size_t position = fill[cell_of_indexed[k]]++;
        members_[position] = indexed[k];
        packed_[position] = points[indexed[k]];
        position_of_point_[indexed[k]] = position;
    }
}

double NeighborSearch::cell_edge() const {
    return inverse_edge_ > 0.0 ? 1.0 / inverse_edge_ : 0.0;
}

std::size_t NeighborSearch::cell_of(std::size_t point) const {
    const std::size_t position = position_of_point_[point];
    if (position == kNoCell) {
        return kNoCell;
    }
    // Cells are never empty, so the starts rise strictly.
    const auto after = std::upper_bound(start_.begin(), start_.end(), position);
    return static_cast<std::size_t>(after - start_.begin()) - 1;
}

std::size_t NeighborSearch::neighbor_ranges(std::size_t cell, Range (&ranges)[9]) const {
    const CellKey& home = keys_[cell];
    std::size_t count = 0;
    for (std::int64_t dz = -1; dz <= 1; ++dz) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            const CellKey low{home.x - 1, home.y + dy, home.z + dz};
            const CellKey high{home.x + 1, home.y + dy, home.z + dz};
            auto first = std::lower_bound(keys_.begin(), keys_.end(), low, cell_precedes);
            auto last = first;
            while (last != keys_.end() && !cell_precedes(high, *last)) {
                ++last;
            }
            if (first != last) {
                ranges[count++] = {start_[static_cast<std::size_t>(first - keys_.begin())],
                                   start_[static_cast<std::size_t>(last - keys_.begin())]};
            }
        }
    }
    return count;
}

bool NeighborSearch::number_by_slots(const std::vector<CellKey>& key_of_indexed,
                                     std::vector<std::size_t>& cell_of_indexed) {
    if (key_of_indexed.empty()) {
        return true;
    }
    CellKey low = key_of_indexed.front();
    CellKey high = low;
    for (const CellKey& key : key_of_indexed) {
        low = {std::min(low.x, key.x), std::min(low.y, key.y), std::min(low.z, key.z)};
        high = {std::max(high.x, key.x), std::max(high.y, key.y), std::max(high.z, key.z)};
    }
    // Sizes as doubles: a clamped key range does not fit in 64 bits.
    const double size_x = static_cast<double>(high.x) - static_cast<double>(low.x) + 1.0;
    const double size_y = static_cast<double>(high.y) - static_cast<double>(low.y) + 1.0;
    const double size_z = static_cast<double>(high.z) - static_cast<double>(low.z) + 1.0;
    const double slots = size_x * size_y * size_z;
    if (slots > kSlotsPerPoint * static_cast<double>(key_of_indexed.size()) + kSlackSlots) {
        return false;
    }
    const auto nx = static_cast<std::size_t>(size_x);
    const auto ny = static_cast<std::size_t>(size_y);
    const auto slot = [&](const CellKey& key) {
        return static_cast<std::size_t>(key.x - low.x) +
               nx * (static_cast<std::size_t>(key.y - low.y) +
                     ny * static_cast<std::size_t>(key.z - low.z));
    };
    // Slot order is (z, y, x) order.
    std::vector<std::size_t> slot_cell(static_cast<std::size_t>(slots), kUnset);
    for (const CellKey& key : key_of_indexed) {
        slot_cell[slot(key)] = 0;
    }
    for (std::size_t s = 0; s < slot_cell.size(); ++s) {
        if (slot_cell[s] == kUnset) {
            continue;
        }
        slot_cell[s] = keys_.size();
        const std::size_t row = s / nx;
        keys_.push_back({low.x + static_cast<std::int64_t>(s % nx),
                         low.y + static_cast<std::int64_t>(row % ny),
                         low.z + static_cast<std::int64_t>(row / ny)});
    }
    for (std::size_t k = 0; k < key_of_indexed.size(); ++k) {
        cell_of_indexed[k] = slot_cell[slot(key_of_indexed[k])];
    }
    return true;
}

void NeighborSearch::number_by_sorting(const std::vector<CellKey>& key_of_indexed,
                                       std::vector<std::size_t>& cell_of_indexed) {
    std::vector<std::size_t> order(key_of_indexed.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return cell_precedes(key_of_indexed[a], key_of_indexed[b]);
    });
    for (const std::size_t k : order) {
        if (keys_.empty() || !(keys_.back() == key_of_indexed[k])) {
            keys_.push_back(key_of_indexed[k]);
        }
        cell_of_indexed[k] = keys_.size() - 1;
    }
}

}  // namespace tarn::chem::bond

#include "chem/bond/neighbor_search.hpp"

#include <algorithm>
#include <cmath>

namespace tarn::chem::bond {

namespace {

/// Cells are numbered by counting over the bounding box of their keys when
/// the box has at most this many slots per point (plus kSlackSlots).
constexpr double kSlotsPerPoint = 4.0;
constexpr double kSlackSlots = 64.0;
constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();

/// Margin of the tight cell edge over the radius.
constexpr double kTightMargin = 1e-5;
/// Largest coordinate, in tight cell edges, for which the rounding of
/// coordinate / edge (a few ulps of 2^31, below 1e-6 of a cell) stays far
/// inside the margin.
constexpr double kTightCellLimit = 2147483648.0;  // 2^31

/// 1 / cell edge, the edge being the smallest power of two not below
/// radius * (1 + 1e-9): scaling by it is exact however large the
/// coordinates; 0 (one cell for everything) when the radius is beyond any
/// grid.
double inverse_power_of_two_edge(double radius) {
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

}  // namespace

bool NeighborSearch::prepare_grid(double radius, double largest_coordinate) {
    radius_ = radius;
    squared_radius_ = radius * radius;
    if (!(radius >= 0.0)) {
        return false;
    }
    // A cell barely wider than the radius keeps the 27 searched cells small;
    // far from the origin the division rounds too coarsely for that margin
    // and the power-of-two edge takes over.
    const double tight = radius * (1.0 + kTightMargin);
    if (tight >= std::ldexp(1.0, -500) && tight <= std::ldexp(1.0, 1000) &&
        largest_coordinate < kTightCellLimit * tight) {
        inverse_edge_ = 1.0 / tight;
    } else {
        inverse_edge_ = inverse_power_of_two_edge(radius);
    }
    return true;
}

void NeighborSearch::number_cells(const std::vector<CellKey>& key_of_point) {
    if (!number_by_slots(key_of_point)) {
        number_by_sorting(key_of_point);
    }
    start_.assign(keys_.size() + 1, 0);
    std::size_t indexed = 0;
    for (const std::size_t cell : cell_of_point_) {
        if (cell != kNoCell) {
            ++start_[cell + 1];
            ++indexed;
        }
    }
    for (std::size_t c = 0; c < keys_.size(); ++c) {
        start_[c + 1] += start_[c];
    }
    members_.resize(indexed);
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < cell_of_point_.size(); ++i) {
        if (cell_of_point_[i] != kNoCell) {
            members_[fill[cell_of_point_[i]]++] = i;
        }
    }
}

double NeighborSearch::cell_edge() const {
    return inverse_edge_ > 0.0 ? 1.0 / inverse_edge_ : 0.0;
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

bool NeighborSearch::number_by_slots(const std::vector<CellKey>& key_of_point) {
    std::size_t indexed = 0;
    CellKey low;
    CellKey high;
    for (std::size_t i = 0; i < key_of_point.size(); ++i) {
        if (cell_of_point_[i] == kNoCell) {
            continue;
        }
        const CellKey& key = key_of_point[i];
        if (indexed++ == 0) {
            low = high = key;
        }
        low = {std::min(low.x, key.x), std::min(low.y, key.y), std::min(low.z, key.z)};
        high = {std::max(high.x, key.x), std::max(high.y, key.y), std::max(high.z, key.z)};
    }
    if (indexed == 0) {
        return true;
    }
    // Sizes as doubles: a clamped key range does not fit in 64 bits.
    const double size_x = static_cast<double>(high.x) - static_cast<double>(low.x) + 1.0;
    const double size_y = static_cast<double>(high.y) - static_cast<double>(low.y) + 1.0;
    const double size_z = static_cast<double>(high.z) - static_cast<double>(low.z) + 1.0;
    const double slots = size_x * size_y * size_z;
    if (slots > kSlotsPerPoint * static_cast<double>(indexed) + kSlackSlots) {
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
    for (std::size_t i = 0; i < key_of_point.size(); ++i) {
        if (cell_of_point_[i] != kNoCell) {
            slot_cell[slot(key_of_point[i])] = 0;
        }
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
    for (std::size_t i = 0; i < key_of_point.size(); ++i) {
        if (cell_of_point_[i] != kNoCell) {
            cell_of_point_[i] = slot_cell[slot(key_of_point[i])];
        }
    }
    return true;
}

void NeighborSearch::number_by_sorting(const std::vector<CellKey>& key_of_point) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < key_of_point.size(); ++i) {
        if (cell_of_point_[i] != kNoCell) {
            order.push_back(i);
        }
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return cell_precedes(key_of_point[a], key_of_point[b]);
    });
    for (const std::size_t i : order) {
        if (keys_.empty() || !(keys_.back() == key_of_point[i])) {
            keys_.push_back(key_of_point[i]);
        }
        cell_of_point_[i] = keys_.size() - 1;
    }
}

}  // namespace tarn::chem::bond

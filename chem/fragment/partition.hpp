#pragma once
// Fragment partitions: checked groups of atoms with a per-atom lookup.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/diagnostic.hpp"

namespace tarn::chem::fragment {

struct FragmentGroup {
    std::int32_t id = 0;  ///< positive and unique
    std::string name;     ///< empty means "Fragment <id>" where a label is needed
    std::vector<std::size_t> atoms;  ///< 0-based, sorted by make_fragment_partition
    std::optional<std::int32_t> charge;
};

struct FragmentPartition {
    std::vector<FragmentGroup> groups;
    /// Per atom: index into `groups`, or groups.size() when unassigned.
    std::vector<std::size_t> fragment_index_by_atom;
};

enum class FragmentPartitionStatus : std::int32_t {
    Empty = 0,
    Complete = 1,
    Partial = 2,
    InvalidInput = 3,
};

std::string fragment_partition_status_name(FragmentPartitionStatus status);

struct FragmentPartitionResult {
    FragmentPartitionStatus status = FragmentPartitionStatus::Empty;
    FragmentPartition partition;
    std::vector<model::Diagnostic> diagnostics;

    bool success() const { return status != FragmentPartitionStatus::InvalidInput; }
    bool complete() const {
        return status == FragmentPartitionStatus::Empty ||
               status == FragmentPartitionStatus::Complete;
    }
};

/// Checks the proposed groups (every problem is reported) and builds the
/// per-atom fragment index.
FragmentPartitionResult make_fragment_partition(std::size_t atom_count,
                                                std::vector<FragmentGroup> groups,
                                                bool require_complete);

}  // namespace tarn::chem::fragment

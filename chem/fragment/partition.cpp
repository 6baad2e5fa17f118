#include "chem/fragment/partition.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <utility>

namespace tarn::chem::fragment {

namespace {

using model::add_error;

/// The 1-based number of a 0-based atom index, in decimal. The largest
/// index has no successor in size_t, so its number is spelled out rather
/// than wrapping to 0.
std::string atom_number(std::size_t index) {
    if (index == std::numeric_limits<std::size_t>::max()) {
        std::string text = std::to_string(index);
        std::size_t k = text.size();
        while (k > 0 && text[k - 1] == '9') {
            text[--k] = '0';
        }
        if (k == 0) {
            text.insert(text.begin(), '1');
        } else {
            ++text[k - 1];
        }
        return text;
    }
    return std::to_string(index + 1);
}

/// Checks the id of one group against the ids seen so far.
void check_group_id(const FragmentGroup& group, std::set<std::int32_t>& seen_ids,
                    std::vector<model::Diagnostic>& diagnostics) {
    if (group.id < 1) {
        add_error(diagnostics, "fragment.partition.id",
                  "fragment identifiers must be positive integers");
        return;
    }
    if (!seen_ids.insert(group.id).second) {
        add_error(diagnostics, "fragment.partition.duplicate-id",
                  "fragment identifier " + std::to_string(group.id) +
                      " is used more than once");
    }
}

/// Reports the first atom listed twice in a sorted group, once.
void check_duplicate_atoms(const FragmentGroup& group,
                           std::vector<model::Diagnostic>& diagnostics) {
    const auto repeated =
        std::adjacent_find(group.atoms.begin(), group.atoms.end());
    if (repeated != group.atoms.end()) {
        add_error(diagnostics, "fragment.partition.duplicate-atom",
                  "atom " + atom_number(*repeated) +
                      " appears more than once in fragment " +
                      std::to_string(group.id));
    }
}

/// Records group `g` as the fragment of each of its atoms. An atom already
/// claimed by an earlier group is reported and moves to the later group.
void assign_group_atoms(FragmentPartition& partition, std::size_t g,
                        std::vector<model::Diagnostic>& diagnostics) {
    const FragmentGroup& group = partition.groups[g];
    const std::size_t unassigned = partition.groups.size();
    auto& index_by_atom = partition.fragment_index_by_atom;
    for (const std::size_t atom : group.atoms) {
        if (atom >= index_by_atom.size()) {
            add_error(diagnostics, "fragment.partition.atom-range",
                      "fragment " + std::to_string(group.id) +
                          " contains out-of-range atom " + atom_number(atom));
            continue;
        }
        const std::size_t previous = index_by_atom[atom];
        if (previous != unassigned && previous != g) {
            add_error(diagnostics, "fragment.partition.overlap",
                      "atom " + atom_number(atom) +
                          " belongs to both fragment " +
                          std::to_string(partition.groups[previous].id) +
                          " and fragment " + std::to_string(group.id));
        }
        index_by_atom[atom] = g;
    }
}

}  // namespace

std::string fragment_partition_status_name(FragmentPartitionStatus status) {
    switch (status) {
        case FragmentPartitionStatus::Empty:
            return "empty";
        case FragmentPartitionStatus::Complete:
            return "complete";
        case FragmentPartitionStatus::Partial:
            return "partial";
        case FragmentPartitionStatus::InvalidInput:
            return "invalid input";
    }
    return "unknown";
}

FragmentPartitionResult make_fragment_partition(std::size_t atom_count,
                                                std::vector<FragmentGroup> groups,
                                                bool require_complete) {
    FragmentPartitionResult result;
    if (atom_count == 0) {
        if (!groups.empty()) {
            add_error(result.diagnostics, "fragment.partition.nonempty-for-zero-atoms",
                      "a zero-atom partition must not contain fragments");
            result.status = FragmentPartitionStatus::InvalidInput;
        }
        return result;
    }
    if (groups.empty()) {
        add_error(result.diagnostics, "fragment.partition.empty",
                  "at least one fragment is required for a non-empty structure");
        result.status = FragmentPartitionStatus::InvalidInput;
        return result;
    }

    FragmentPartition& partition = result.partition;
    partition.groups = std::move(groups);
    const std::size_t unassigned = partition.groups.size();
    partition.fragment_index_by_atom.assign(atom_count, unassigned);

    std::set<std::int32_t> seen_ids;
    for (std::size_t g = 0; g < partition.groups.size(); ++g) {
        FragmentGroup& group = partition.groups[g];
        check_group_id(group, seen_ids, result.diagnostics);
        if (group.atoms.empty()) {
            add_error(result.diagnostics, "fragment.partition.empty-fragment",
                      "fragment " + std::to_string(group.id) + " contains no atoms");
            continue;
        }
        std::sort(group.atoms.begin(), group.atoms.end());
        check_duplicate_atoms(group, result.diagnostics);
        assign_group_atoms(partition, g, result.diagnostics);
    }

    const auto unassigned_count = static_cast<std::size_t>(
        std::count(partition.fragment_index_by_atom.begin(),
                   partition.fragment_index_by_atom.end(), unassigned));
    if (unassigned_count != 0 && require_complete) {
        add_error(result.diagnostics, "fragment.partition.incomplete",
                  std::to_string(unassigned_count) +
                      " atom(s) are not assigned to a fragment");
    }

    if (model::has_errors(result.diagnostics)) {
        result.status = FragmentPartitionStatus::InvalidInput;
    } else if (unassigned_count == 0) {
        result.status = FragmentPartitionStatus::Complete;
    } else {
        result.status = FragmentPartitionStatus::Partial;
    }
    return result;
}

}  // namespace tarn::chem::fragment

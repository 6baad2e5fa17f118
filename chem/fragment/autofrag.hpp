#pragma once
// Automatic fragmentation: the fragments are the connected components of
// the bonds a covalent-radius detector finds between unpinned atoms; pinned
// atoms keep fragments fixed in advance.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chem/bond/bond_detector.hpp"
#include "chem/fragment/partition.hpp"
#include "chem/mol/molecule.hpp"
#include "model/diagnostic.hpp"

namespace tarn::chem::fragment {

/// Atoms fixed to one fragment before bond detection (0-based indices).
struct PinnedFragment {
    std::int32_t id = 0;
    std::string name;
    std::vector<std::size_t> atoms;
};

/// Detector settings, scan range and numbering of automatic fragmentation.
struct AutoFragmentOptions {
    double single_scale = 1.1;      ///< finite and positive
    double resonance_scale = -1.0;  ///< finite; not positive switches the test off
    double double_scale = -1.0;     ///< same
    double triple_scale = -1.0;     ///< same
    double tolerance_angstrom = 0.05;
    double cutoff_angstrom = 5.0;  ///< pairs farther apart are not examined
    std::int32_t first_fragment_id = 1;
    std::vector<PinnedFragment> pinned;
    /// False: only the fragments are wanted; `bonds` stays empty and pairs
    /// already in one fragment are not tested (the fragments are the same).
    bool record_bonds = true;
};

/// The checked partition, its diagnostics and every detected bond in scan
/// order (begin ascending, then end).
struct AutoFragmentResult {
    FragmentPartitionStatus status = FragmentPartitionStatus::Empty;
    FragmentPartition partition;
    std::vector<model::Diagnostic> diagnostics;
    std::vector<mol::Bond> bonds;

    bool success() const { return status != FragmentPartitionStatus::InvalidInput; }
    bool complete() const {
        return status == FragmentPartitionStatus::Empty ||
               status == FragmentPartitionStatus::Complete;
    }
};

/// Fragments `atoms` with `detector`: its five numeric fields are replaced
/// by the options, its radius table is kept. Never throws for bad input.
AutoFragmentResult auto_fragment(const std::vector<mol::Atom>& atoms,
                                 bond::BondDetector& detector,
                                 const AutoFragmentOptions& options);

/// The same with a detector holding the built-in radii.
AutoFragmentResult auto_fragment(const std::vector<mol::Atom>& atoms,
                                 const AutoFragmentOptions& options);

/// Disjoint sets over 0-based indices, union by rank with path compression.
class DisjointSets {
public:
    explicit DisjointSets(std::size_t count);
    std::size_t find(std::size_t element);
    void unite(std::size_t a, std::size_t b);

private:
    std::vector<std::size_t> parent_;
    std::vector<std::uint8_t> rank_;
};

/// Builds the fragment groups of an automatic partition: the pinned groups
/// plus one group per component of the unpinned atoms. Components are
/// numbered in order of their lowest atom, each with the smallest id not
/// below the previous one (starting at `first_id`) that no pinned group
/// uses. The groups come back ordered by id with sorted atoms; no value when
/// an id would exceed 2147483647.
std::optional<std::vector<FragmentGroup>> number_components(
    std::vector<FragmentGroup> pinned_groups, const std::vector<bool>& pinned,
    DisjointSets& components, std::int32_t first_id);

}  // namespace tarn::chem::fragment

#pragma once
// Fragment charge assignment: input charges, a specified single-atom
// charge, or EEM charges for a fragment with a requested net charge.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/tarneda/input.hpp"
#include "chem/fragment/partition.hpp"
#include "chem/mol/molecule.hpp"
#include "model/diagnostic.hpp"

namespace tarneda {

enum class FragmentChargeSource : std::int32_t {
    InputCharges = 0,
    Eem = 1,
    SpecifiedSingleAtom = 2,
};

/// "input charges", "EEM", "specified single-atom charge"; "unknown" for any
/// other value.
std::string fragment_charge_source_name(FragmentChargeSource source);

/// What one fragment's charges came from, for the report.
struct FragmentChargeSummary {
    std::int32_t fragment_id = 0;
    std::string label;
    FragmentChargeSource source = FragmentChargeSource::InputCharges;
    std::optional<std::int32_t> target_charge;
    double total_charge = 0.0;  ///< sum of the charges given to the fragment's atoms
    std::string topology;       ///< EEM only: topology source name
    std::string parameter_set;  ///< EEM only: parameter set display name
    double reciprocal_condition = 0.0;  ///< EEM only
    double relative_residual = 0.0;     ///< EEM only
};

struct ChargeAssignmentResult {
    std::vector<FragmentChargeSummary> summaries;  ///< one per processed group
    std::vector<tarn::model::Diagnostic> diagnostics;

    bool success() const { return !tarn::model::has_errors(diagnostics); }
    /// True when any fragment's charges were not taken from the input.
    bool used_eem() const {
        for (const auto& summary : summaries) {
            if (summary.source == FragmentChargeSource::Eem ||
                summary.source == FragmentChargeSource::SpecifiedSingleAtom) {
                return true;
            }
        }
        return false;
    }
};

/// The group's name, or "Fragment " + id when the name is empty.
std::string fragment_label(const tarn::chem::fragment::FragmentGroup& group);

/// Gives every atom of every group its charge and writes the charges into
/// `molecule` only when every atom received one and no error occurred.
/// `targets` holds one requested net charge (or none) per group.
ChargeAssignmentResult assign_fragment_charges(
    tarn::chem::mol::Molecule& molecule, const tarn::chem::fragment::FragmentPartition& partition,
    const std::vector<std::optional<std::int32_t>>& targets, TopologySource topology_source);

/// The sub-molecule of group `group_index`: copies of its atoms in group
/// order and the connected bonds between them, renumbered. Nothing (with
/// errors in `diagnostics`) when an atom is out of range, a bond is out of
/// range or the group cuts a bond. Throws std::out_of_range for a group
/// index outside the partition.
std::optional<tarn::chem::mol::Molecule> make_fragment_molecule(
    const tarn::chem::mol::Molecule& molecule,
    const tarn::chem::fragment::FragmentPartition& partition, std::size_t group_index,
    std::vector<tarn::model::Diagnostic>& diagnostics);

}  // namespace tarneda

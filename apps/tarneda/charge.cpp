#include "apps/tarneda/charge.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "chem/forcefield/eem.hpp"
#include "chem/forcefield/eem_parameters.hpp"

namespace tarneda {

namespace {

using tarn::chem::forcefield::EEMChargeOptions;
using tarn::chem::forcefield::EEMChargeStatus;
using tarn::chem::forcefield::EEMParameterSet;
using tarn::chem::fragment::FragmentGroup;
using tarn::chem::fragment::FragmentPartition;
using tarn::chem::mol::Molecule;
using tarn::model::Diagnostic;
using tarn::model::DiagnosticSeverity;

constexpr std::size_t kNoPosition = std::numeric_limits<std::size_t>::max();

using tarn::model::add_diagnostic;
using tarn::model::add_error;

std::string quoted_fragment(const std::string& label) { return "fragment '" + label + "'"; }

void add_fragment_range_error(std::vector<Diagnostic>& diagnostics, const std::string& label) {
    add_error(diagnostics, "tarneda.charge.fragment-range",
              quoted_fragment(label) + " contains an atom outside the molecule");
}

std::string signed_charge_text(std::int32_t charge) {
    return (charge > 0 ? "+" : "") + std::to_string(charge);
}

/// Per-atom charges being gathered; written to the molecule only at the end.
struct WorkingCharges {
    std::vector<double> charge;
    std::vector<bool> assigned;

    void set(std::size_t atom, double value) {
        charge[atom] = value;
        assigned[atom] = true;
    }
};

/// A fragment without a target keeps its complete, finite input charges.
void gather_input_charges(const Molecule& molecule, const FragmentGroup& group,
                          FragmentChargeSummary& summary, WorkingCharges& working,
                          std::vector<Diagnostic>& diagnostics) {
    summary.source = FragmentChargeSource::InputCharges;
    for (const std::size_t atom : group.atoms) {
        const bool usable = atom < molecule.atoms.size() &&
                            molecule.atoms[atom].partial_charge.has_value() &&
                            std::isfinite(*molecule.atoms[atom].partial_charge);
        if (!usable) {
            add_error(diagnostics, "tarneda.charge.missing-input-charge",
                      quoted_fragment(summary.label) +
                          " has no specified net charge and does not contain a complete set of "
                          "finite input atomic charges");
            return;
        }
        const double value = *molecule.atoms[atom].partial_charge;
        working.set(atom, value);
        summary.total_charge += value;
    }
}

bool any_input_charge(const Molecule& molecule, const FragmentGroup& group) {
    for (const std::size_t atom : group.atoms) {
        if (atom < molecule.atoms.size() && molecule.atoms[atom].partial_charge.has_value()) {
            return true;
        }
    }
    return false;
}

/// EEM charges for the group's own sub-molecule with the requested total.
void assign_eem_charges(const Molecule& molecule, const FragmentPartition& partition,
                        std::size_t group_index, std::int32_t target,
                        TopologySource topology_source, const EEMParameterSet& set,
                        FragmentChargeSummary& summary, WorkingCharges& working,
                        std::vector<Diagnostic>& diagnostics) {
    summary.source = FragmentChargeSource::Eem;
    summary.topology = topology_source_name(topology_source);
    summary.parameter_set = set.display_name;

    const auto fragment = make_fragment_molecule(molecule, partition, group_index, diagnostics);
    if (!fragment) {
        return;
    }
    const std::string prefix = quoted_fragment(summary.label) + ": ";

    const auto typed = tarn::chem::forcefield::assign_eem_parameters(*fragment, set);
    tarn::model::append_prefixed_diagnostics(diagnostics, typed.diagnostics, prefix);
    if (!typed.success()) {
        return;
    }

    EEMChargeOptions options;
    options.total_charge = static_cast<double>(target);
    options.interaction_scale = set.interaction_scale;
    options.minimum_distance = 1e-8;
    options.minimum_reciprocal_condition = 1e-12;
    options.residual_tolerance = 1e-10;
    options.charge_tolerance = 1e-10;
    options.rank_threshold = std::nullopt;
    const auto solved =
        tarn::chem::forcefield::calculate_eem_charges(*fragment, typed.parameters, options);
    tarn::model::append_prefixed_diagnostics(diagnostics, solved.diagnostics, prefix);
    if (solved.status != EEMChargeStatus::Empty && solved.status != EEMChargeStatus::Complete &&
        solved.status != EEMChargeStatus::IllConditioned) {
        return;
    }

    summary.reciprocal_condition = solved.reciprocal_condition;
    summary.relative_residual = solved.relative_residual;
    const auto& group = partition.groups[group_index];
    for (std::size_t k = 0; k < solved.charges.size() && k < group.atoms.size(); ++k) {
        working.set(group.atoms[k], solved.charges[k]);
        summary.total_charge += solved.charges[k];
    }
}

/// A requested net charge: the atom itself for a one-atom group, EEM
/// charges otherwise.
void assign_target_charges(const Molecule& molecule, const FragmentPartition& partition,
                           std::size_t group_index, std::int32_t target,
                           TopologySource topology_source, FragmentChargeSummary& summary,
                           WorkingCharges& working, std::vector<Diagnostic>& diagnostics) {
    const auto& group = partition.groups[group_index];
    if (any_input_charge(molecule, group)) {
        add_diagnostic(diagnostics, DiagnosticSeverity::Warning, "tarneda.charge.input-overridden",
                       quoted_fragment(summary.label) + " specifies net charge " +
                           signed_charge_text(target) +
                           "; its input atomic charges are ignored and replaced by EEM charges");
    }
    if (group.atoms.size() == 1) {
        const std::size_t atom = group.atoms.front();
        if (atom >= molecule.atoms.size()) {
            add_fragment_range_error(diagnostics, summary.label);
            return;
        }
        summary.source = FragmentChargeSource::SpecifiedSingleAtom;
        working.set(atom, static_cast<double>(target));
        summary.total_charge = static_cast<double>(target);
        return;
    }
    assign_eem_charges(molecule, partition, group_index, target, topology_source,
                       tarn::chem::forcefield::jcc2009_b3lyp_631gstar_mk_eem_parameter_set(),
                       summary, working, diagnostics);
}

}  // namespace

std::string fragment_charge_source_name(FragmentChargeSource source) {
    switch (source) {
        case FragmentChargeSource::InputCharges:
            return "input charges";
        case FragmentChargeSource::Eem:
            return "EEM";
        case FragmentChargeSource::SpecifiedSingleAtom:
            return "specified single-atom charge";
    }
    return "unknown";
}

std::string fragment_label(const FragmentGroup& group) {
    if (!group.name.empty()) {
        return group.name;
    }
    return "Fragment " + std::to_string(group.id);
}

std::optional<Molecule> make_fragment_molecule(const Molecule& molecule,
                                               const FragmentPartition& partition,
                                               std::size_t group_index,
                                               std::vector<Diagnostic>& diagnostics) {
    const FragmentGroup& group = partition.groups.at(group_index);
    const std::string label = fragment_label(group);
    const std::size_t atom_count = molecule.atoms.size();
    bool failed = false;

    // One lookup table, so the bond scan is linear in atoms plus bonds.
    std::vector<std::size_t> position(atom_count, kNoPosition);
    Molecule fragment;
    fragment.atoms.reserve(group.atoms.size());
    // Every offending atom and bond is reported, like every cut bond.
    for (std::size_t k = 0; k < group.atoms.size(); ++k) {
        const std::size_t atom = group.atoms[k];
        if (atom >= atom_count) {
            add_fragment_range_error(diagnostics, label);
            failed = true;
            continue;
        }
        position[atom] = k;
        fragment.atoms.push_back(molecule.atoms[atom]);
    }

    for (const auto& bond : molecule.bonds) {
        if (!bond.connected) {
            continue;
        }
        if (bond.begin >= atom_count || bond.end >= atom_count) {
            add_error(diagnostics, "tarneda.charge.bond-range",
                      "the molecular graph contains an out-of-range bond");
            failed = true;
            continue;
        }
        const bool begin_inside = position[bond.begin] != kNoPosition;
        const bool end_inside = position[bond.end] != kNoPosition;
        if (begin_inside != end_inside) {
            add_error(diagnostics, "tarneda.charge.fragment-cuts-bond",
                      quoted_fragment(label) + " cuts the bond between atoms " +
                          std::to_string(bond.begin + 1) + " and " +
                          std::to_string(bond.end + 1) +
                          "; EEM fragments must follow molecular connectivity");
            failed = true;
            continue;
        }
        if (begin_inside) {
            auto copy = bond;
            copy.begin = position[bond.begin];
            copy.end = position[bond.end];
            fragment.bonds.push_back(std::move(copy));
        }
    }
    if (failed) {
        return std::nullopt;
    }
    return fragment;
}

ChargeAssignmentResult assign_fragment_charges(
    Molecule& molecule, const FragmentPartition& partition,
    const std::vector<std::optional<std::int32_t>>& targets, TopologySource topology_source) {
    ChargeAssignmentResult result;
    if (targets.size() != partition.groups.size()) {
        add_error(result.diagnostics, "tarneda.charge.fragment-count",
                  "the fragment charge request count does not match the fragment partition");
        return result;
    }

    const std::size_t atom_count = molecule.atoms.size();
    WorkingCharges working{std::vector<double>(atom_count, 0.0),
                           std::vector<bool>(atom_count, false)};
    result.summaries.reserve(partition.groups.size());
    for (std::size_t g = 0; g < partition.groups.size(); ++g) {
        const FragmentGroup& group = partition.groups[g];
        FragmentChargeSummary summary;
        summary.fragment_id = group.id;
        summary.label = fragment_label(group);
        summary.target_charge = targets[g];
        if (targets[g]) {
            assign_target_charges(molecule, partition, g, *targets[g], topology_source, summary,
                                  working, result.diagnostics);
        } else {
            gather_input_charges(molecule, group, summary, working, result.diagnostics);
        }
        result.summaries.push_back(std::move(summary));
    }
    if (!result.success()) {
        return result;
    }

    // All or nothing: the molecule is changed only when every atom has a
    // charge, so a failed assignment never leaves a half-charged molecule.
    for (std::size_t i = 0; i < atom_count; ++i) {
        if (!working.assigned[i]) {
            add_error(result.diagnostics, "tarneda.charge.unassigned-atom",
                      "atom " + std::to_string(i + 1) + " did not receive an atomic charge");
        }
    }
    if (!result.success()) {
        return result;
    }
    for (std::size_t i = 0; i < atom_count; ++i) {
        molecule.atoms[i].partial_charge = working.charge[i];
    }
    return result;
}

}  // namespace tarneda

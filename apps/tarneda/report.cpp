#include "apps/tarneda/report.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>

namespace tarneda {
namespace {

using tarn::chem::forcefield::AtomLJAssignment;
using tarn::chem::forcefield::LJAssignmentResult;
using tarn::chem::forcefield::LJAssignmentSource;
using tarn::chem::fragment::FragmentGroup;
using tarn::chem::fragment::FragmentPartition;
using tarn::post::eda_ff::EDAFFAtom;
using tarn::post::eda_ff::EDAFFResult;
using tarn::post::eda_ff::EnergyComponents;

/// A charge total that differs from the calculated one by more than this is
/// reported as changed by the rule-charge policy.
constexpr double kChargeTotalTolerance = 1e-10;

double total_energy(const EnergyComponents& energy) {
    return energy.electrostatic + energy.repulsion + energy.dispersion;
}

void print_inputs(std::ostream& out, const Options& options,
                  const std::vector<InputSummary>& summaries) {
    if (summaries.size() == 1) {
        const InputSummary& summary = summaries.front();
        out << "Input: " << summary.path << '\n';
        out << "Format: " << input_format_name(summary.format) << '\n';
        out << "Frame: " << options.frame << '/' << summary.frame_count << '\n';
        out << "Topology: " << topology_source_name(summary.topology_source) << '\n';
        return;
    }
    out << "Inputs: " << summaries.size() << '\n';
    for (std::size_t k = 0; k < summaries.size(); ++k) {
        const InputSummary& summary = summaries[k];
        out << "  [" << (k + 1) << "] " << summary.path << "  "
            << input_format_name(summary.format) << "  frame " << options.frame << '/'
            << summary.frame_count << "  atoms " << summary.atom_count << "  topology "
            << topology_source_name(summary.topology_source) << '\n';
    }
}

void print_fragment_definitions(std::ostream& out, const FragmentPartition& partition) {
    out << "Fragment definitions:\n";
    for (const FragmentGroup& group : partition.groups) {
        out << "  " << group.id << "  " << fragment_label(group) << "  (" << group.atoms.size()
            << " atoms): " << format_atom_runs(group.atoms) << '\n';
    }
}

const FragmentGroup* find_group(const FragmentPartition& partition, std::int32_t id) {
    for (const FragmentGroup& group : partition.groups) {
        if (group.id == id) {
            return &group;
        }
    }
    return nullptr;
}

/// Sum of the LJ result's final charges over the group's atoms.
double final_group_charge(const FragmentGroup& group, const LJAssignmentResult& lj_result) {
    double sum = 0.0;
    for (std::size_t atom : group.atoms) {
        if (atom < lj_result.charges.size()) {
            sum += lj_result.charges[atom];
        }
    }
    return sum;
}

std::string signed_charge_text(std::int32_t charge) {
    return charge >= 1 ? "+" + std::to_string(charge) : std::to_string(charge);
}

void print_charge_summary(std::ostream& out, const FragmentChargeSummary& summary,
                          const FragmentPartition& partition,
                          const LJAssignmentResult& lj_result) {
    out << "  Fragment " << summary.fragment_id << ' ' << summary.label << ":\n";
    out << "    source: " << fragment_charge_source_name(summary.source) << '\n';
    if (summary.target_charge) {
        out << "    target charge: " << signed_charge_text(*summary.target_charge) << '\n';
    }
    if (!summary.parameter_set.empty()) {
        out << "    parameter set: " << summary.parameter_set << '\n';
    }
    if (!summary.topology.empty()) {
        out << "    topology: " << summary.topology << '\n';
    }
    out << "    calculated total: " << summary.total_charge << " e\n";
    if (const FragmentGroup* group = find_group(partition, summary.fragment_id)) {
        const double final_total = final_group_charge(*group, lj_result);
        if (std::abs(final_total - summary.total_charge) > kChargeTotalTolerance) {
            out << "    final total after rule-charge policy: " << final_total << " e\n";
        }
    }
    if (summary.source == FragmentChargeSource::Eem) {
        out << std::scientific;
        out << "    reciprocal condition estimate: " << summary.reciprocal_condition << '\n';
        out << "    relative residual: " << summary.relative_residual << '\n';
        out << std::fixed;
    }
}

void print_charge_assignment(std::ostream& out, const ChargeAssignmentResult& charge_result,
                             const FragmentPartition& partition,
                             const LJAssignmentResult& lj_result) {
    out << std::setprecision(6);
    out << "\nCharge assignment:\n";
    for (const FragmentChargeSummary& summary : charge_result.summaries) {
        print_charge_summary(out, summary, partition, lj_result);
    }
}

void print_type_sources(std::ostream& out, const LJAssignmentResult& lj_result) {
    // std::map orders the names by their bytes.
    std::map<std::string, std::size_t> counts;
    for (const AtomLJAssignment& assignment : lj_result.atoms) {
        ++counts[tarn::chem::forcefield::lj_assignment_source_name(assignment.source)];
    }
    out << "\nType sources:";
    for (const auto& [name, count] : counts) {
        out << ' ' << name << '=' << count;
    }
    out << '\n';
}

void print_resolved_types(std::ostream& out, const std::vector<EDAFFAtom>& atoms,
                          const LJAssignmentResult& lj_result) {
    out << "\nResolved Lennard-Jones types:\n";
    out << " Atom  El       Charge  Type          Source             Distance(A)  "
           "Epsilon(kcal/mol)  Rule\n";
    const AtomLJAssignment unresolved;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const AtomLJAssignment& assignment =
            i < lj_result.atoms.size() ? lj_result.atoms[i] : unresolved;
        const double charge = i < lj_result.charges.size() ? lj_result.charges[i] : 0.0;
        out << std::setw(5) << (i + 1) << "  " << std::setw(2) << atoms[i].element << "  "
            << std::setw(11) << charge << "  " << std::left << std::setw(12) << assignment.type
            << "  " << std::setw(18)
            << tarn::chem::forcefield::lj_assignment_source_name(assignment.source)
            << std::right << std::setw(12) << assignment.distance << "  " << std::setw(17)
            << assignment.epsilon << "  ";
        if (assignment.source == LJAssignmentSource::Rule && assignment.rule_line) {
            out << *assignment.rule_line;
        } else {
            out << '-';
        }
        out << '\n';
    }
}

void print_fragment_pairs(std::ostream& out, const FragmentPartition& partition,
                          const EDAFFResult& eda_result) {
    out << "\nFragment-pair energies:\n";
    out << " Frag A  Frag B        Electrostatic      Repulsion     Dispersion            vdW"
           "          Total\n";
    const std::size_t count = partition.groups.size();
    for (std::size_t a = 0; a < count; ++a) {
        for (std::size_t b = a + 1; b < count; ++b) {
            const EnergyComponents& energy = eda_result.fragment_pair(a, b);
            out << std::setw(7) << partition.groups[a].id << std::setw(8)
                << partition.groups[b].id << std::setw(19) << energy.electrostatic
                << std::setw(15) << energy.repulsion << std::setw(15) << energy.dispersion
                << std::setw(15) << (energy.repulsion + energy.dispersion) << std::setw(15)
                << total_energy(energy) << '\n';
        }
    }
    const EnergyComponents& total = eda_result.total;
    out << "Total over unique fragment pairs:" << "  Elec=" << total.electrostatic
        << "  Rep=" << total.repulsion << "  Disp=" << total.dispersion
        << "  vdW=" << (total.repulsion + total.dispersion) << "  Total=" << total_energy(total)
        << '\n';
}

/// The id of the group at `index`, or "-" for an atom outside every group.
std::string group_id_text(const FragmentPartition& partition, std::size_t index) {
    return index < partition.groups.size() ? std::to_string(partition.groups[index].id) : "-";
}

void print_atom_contributions(std::ostream& out, const std::vector<EDAFFAtom>& atoms,
                              const FragmentPartition& partition,
                              const EDAFFResult& eda_result) {
    out << "\nPer-atom contributions:\n";
    out << " Atom  El  Frag      Electrostatic      Repulsion     Dispersion          Total\n";
    const EnergyComponents none;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const std::size_t group = i < partition.fragment_index_by_atom.size()
                                      ? partition.fragment_index_by_atom[i]
                                      : partition.groups.size();
        const EnergyComponents& energy =
            i < eda_result.atom_contributions.size() ? eda_result.atom_contributions[i] : none;
        out << std::setw(5) << (i + 1) << "  " << std::setw(2) << atoms[i].element
            << std::setw(6) << group_id_text(partition, group) << std::setw(19)
            << energy.electrostatic << std::setw(15) << energy.repulsion << std::setw(15)
            << energy.dispersion << std::setw(15) << total_energy(energy) << '\n';
    }
}

void print_atom_pairs(std::ostream& out, const FragmentPartition& partition,
                      const EDAFFResult& eda_result) {
    out << "\nCross-fragment atom-pair contributions:\n";
    out << " Atom i  Atom j  Frag i  Frag j  Distance(A)   Electrostatic      Repulsion"
           "     Dispersion          Total\n";
    for (const auto& pair : eda_result.atom_pairs) {
        out << std::setw(7) << (pair.atom_i + 1) << std::setw(8) << (pair.atom_j + 1)
            << std::setw(8) << group_id_text(partition, pair.fragment_i) << std::setw(8)
            << group_id_text(partition, pair.fragment_j) << std::setw(13)
            << pair.distance_angstrom << std::setw(18) << pair.energy.electrostatic
            << std::setw(15) << pair.energy.repulsion << std::setw(15) << pair.energy.dispersion
            << std::setw(15) << total_energy(pair.energy) << '\n';
    }
}

}  // namespace

std::string format_atom_runs(const std::vector<std::size_t>& atoms) {
    std::vector<std::size_t> sorted = atoms;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::string text;
    std::size_t start = 0;
    while (start < sorted.size()) {
        std::size_t end = start;
        while (end + 1 < sorted.size() && sorted[end + 1] == sorted[end] + 1) {
            ++end;
        }
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(sorted[start] + 1);
        if (end > start) {
            text += '-' + std::to_string(sorted[end] + 1);
        }
        start = end + 1;
    }
    return text;
}

void print_result(std::ostream& out, const Options& options,
                  const std::vector<InputSummary>& summaries,
                  const std::vector<EDAFFAtom>& atoms, const FragmentPartition& partition,
                  const ChargeAssignmentResult& charge_result,
                  const LJAssignmentResult& lj_result, const EDAFFResult& eda_result,
                  bool typed_mode) {
    const std::ios_base::fmtflags saved_flags = out.flags();
    const std::streamsize saved_precision = out.precision();
    out << std::fixed << std::setprecision(3);

    out << "EDA-FF energy decomposition (kJ/mol)\n";
    print_inputs(out, options, summaries);
    out << "Atoms: " << atoms.size() << '\n';
    out << "Fragments: " << partition.groups.size() << '\n';
    out << "Electrostatic model: "
        << tarn::post::eda_ff::electrostatic_model_name(options.electrostatic) << '\n';
    out << "LJ model: " << (typed_mode ? "typed Rmin/2 additive" : "element UFF geometric")
        << "\n\n";
    print_fragment_definitions(out, partition);
    print_charge_assignment(out, charge_result, partition, lj_result);
    print_type_sources(out, lj_result);
    if (options.show_types) {
        print_resolved_types(out, atoms, lj_result);
    }
    print_fragment_pairs(out, partition, eda_result);
    if (options.print_atoms) {
        print_atom_contributions(out, atoms, partition, eda_result);
    }
    if (options.print_pairs) {
        print_atom_pairs(out, partition, eda_result);
    }

    out.flags(saved_flags);
    out.precision(saved_precision);
}

void print_result(const Options& options, const std::vector<InputSummary>& summaries,
                  const std::vector<EDAFFAtom>& atoms, const FragmentPartition& partition,
                  const ChargeAssignmentResult& charge_result,
                  const LJAssignmentResult& lj_result, const EDAFFResult& eda_result,
                  bool typed_mode) {
    print_result(std::cout, options, summaries, atoms, partition, charge_result, lj_result,
                 eda_result, typed_mode);
}

}  // namespace tarneda

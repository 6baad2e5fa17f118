/*
 * Carries out each step of a run as a free function over the options and the loaded system; every
 * step hands its diagnostics to the sink before it decides whether to throw CliError. The
 * parameters link the steps: one partition feeds the targets, the EEM check and the charge
 * assignment; the LJ table and the rule set feed the typing, whose result feeds make_eda_atoms.
 * typed_mode picks both the table's distance convention and the calculation's mixing rule, so
 * those two always agree.
 */
#include "apps/tarneda/pipeline.hpp"

#include <string>
#include <utility>

#include "apps/tarneda/fragmentation.hpp"
#include "apps/tarneda/selection.hpp"
#include "chem/forcefield/lj_file.hpp"
#include "model/diagnostic.hpp"
#include "post/eda_ff/calculate.hpp"

namespace tarneda {

namespace {

using tarn::chem::atom::MMForceField;
using tarn::chem::forcefield::AtomTypeRuleSet;
using tarn::chem::forcefield::LJAssignmentResult;
using tarn::chem::forcefield::LJDistanceConvention;
using tarn::chem::forcefield::LJDuplicatePolicy;
using tarn::chem::forcefield::LJParameterTable;
using tarn::chem::forcefield::LJTableParseStatus;
using tarn::chem::fragment::FragmentPartition;
using tarn::post::eda_ff::EDAFFAtom;
using tarn::post::eda_ff::EDAFFResult;
using tarn::post::eda_ff::LJMixingRule;

/// The guessed-connectivity warning as a record: its printed line is
/// kGuessedConnectivityWarning.
tarn::model::Diagnostic guessed_connectivity_warning() {
    // The severity field marks the record as a warning, so its text is the constant minus its
    // leading "[warning] " (10 bytes); this only works while the constant starts with exactly that
    // prefix.
    constexpr std::string_view prefix = "[warning] ";
    const std::string_view text = kGuessedConnectivityWarning;
    return {tarn::model::DiagnosticSeverity::Warning, "", std::string(text.substr(prefix.size()))};
}

// Only the four fields the loader reads are copied; the fragment, bond and typing options never
// reach it.
InputLoadOptions make_load_options(const Options& options) {
    InputLoadOptions load;
    load.inputs = options.inputs;
    load.frame = options.frame;
    load.charge_property = options.charge_property;
    load.type_property = options.type_property;
    return load;
}

}  // namespace

LoadedSystem load_system(const Options& options) {
    try {
        // The loader's message is kept word for word, and the failure becomes an expected one of
        // the driver, shown with the help hint.
        return load_inputs(make_load_options(options));
    } catch (const InputError& error) {
        throw CliError(error.what());
    }
}

void check_input_topology(const Options& options, const LoadedSystem& system) {
    // Only an input bond table restricts anything here; a system without bonds, or with inferred
    // ones, passes both checks.
    if (system.topology_source != TopologySource::InputBondTable) {
        return;
    }
    // This check comes first, so when both options are given, this message is the one reported.
    if (options.guess_eem_connectivity) {
        throw CliError(
            "--guess-eem-connectivity cannot be used because the input already provides an "
            "explicit bond table");
    }
    if (options.bond_options_given) {
        throw CliError("distance bond-detection options cannot modify an explicit input bond table");
    }
}

void apply_inferred_bonds(LoadedSystem& system, const std::vector<tarn::chem::mol::Bond>& bonds,
                          RunSink& sink) {
    std::vector<tarn::chem::mol::Bond> single_bonds;
    single_bonds.reserve(bonds.size());
    // Each bond is a copy whose order is set to 1 and whose type text is emptied, whatever the
    // detector filled in; this matches the warning that all inferred bonds are single.
    for (tarn::chem::mol::Bond bond : bonds) {
        bond.order = 1;
        bond.type.clear();
        single_bonds.push_back(std::move(bond));
    }
    system.molecule.bonds = std::move(single_bonds);
    system.topology_source = TopologySource::DistanceInferredSingleBonds;
    // The summaries are updated too, so the report's "Topology:" lines show the inferred bonds
    // instead of the source the file was loaded with.
    for (InputSummary& summary : system.summaries) {
        summary.topology_source = TopologySource::DistanceInferredSingleBonds;
    }
    sink.diagnostics({guessed_connectivity_warning()});
}

FragmentPartition choose_fragment_partition(const Options& options, const LoadedSystem& system,
                                            RunSink& sink) {
    const std::size_t atom_count = system.molecule.atoms.size();
    FragmentPartition partition;
    // The first matching case wins: several input files give one fragment per file even when
    // --frag is given, then --frag, then the input bond graph. Inferred bonds do not count as a
    // bond table here, so a system whose bonds were guessed is still fragmented by distances.
    if (options.inputs.size() > 1) {
        partition = make_input_file_partition(options, system.summaries, atom_count, sink);
    } else if (!options.fragments.empty()) {
        partition = make_explicit_fragment_partition(options, atom_count, sink);
    } else if (system.topology_source == TopologySource::InputBondTable) {
        partition = make_graph_auto_partition(options, system.molecule, sink);
    } else {
        // Only the partition is kept, so the detected bonds are not collected.
        partition =
            run_distance_fragmentation(options, system.molecule.atoms, sink, true, false).partition;
    }
    // The check covers every branch; for example, a single connected molecule gives one group and
    // fails here.
    if (partition.groups.size() < 2) {
        throw CliError("fragmentation produced fewer than two fragments");
    }
    return partition;
}

std::vector<std::optional<std::int32_t>> make_fragment_targets(const Options& options,
                                                               const FragmentPartition& partition) {
    // Without --frag, every group gets an absent target.
    std::vector<std::optional<std::int32_t>> targets(partition.groups.size());
    if (options.fragments.empty()) {
        return targets;
    }
    // Targets are paired by position: the k-th --frag charge goes to the k-th group, so the
    // explicit partition must keep the groups in --frag order.
    if (options.fragments.size() != partition.groups.size()) {
        throw CliError("internal fragment charge mapping mismatch");
    }
    for (std::size_t k = 0; k < targets.size(); ++k) {
        targets[k] = options.fragments[k].charge;
    }
    return targets;
}

void check_eem_connectivity(const FragmentPartition& partition,
                            const std::vector<std::optional<std::int32_t>>& targets,
                            TopologySource topology_source) {
    // The loop stops at the shorter list. Groups with no target, or of a single atom, are skipped.
    // The first group that does need EEM decides the outcome, since the topology source is the
    // same for all groups. Example: targets {absent, -1} with a 3-atom second group throw when the
    // source is None and return at once when bonds were inferred.
    for (std::size_t k = 0; k < partition.groups.size() && k < targets.size(); ++k) {
        if (!targets[k].has_value() || partition.groups[k].atoms.size() <= 1) {
            continue;
        }
        if (topology_source == TopologySource::None) {
            throw CliError(
                "EEM calculation requires bond connectivity, but the input does not provide it. "
                "Supply MOL/SDF, MOL2, or GJF connectivity, provide external atomic charges, or "
                "use --guess-eem-connectivity");
        }
        return;
    }
}

ChargeAssignmentResult assign_charges(LoadedSystem& system, const FragmentPartition& partition,
                                      const std::vector<std::optional<std::int32_t>>& targets,
                                      RunSink& sink) {
    // The diagnostics are handed over before the success test, so the messages explaining a
    // failure still reach the sink.
    ChargeAssignmentResult result =
        assign_fragment_charges(system.molecule, partition, targets, system.topology_source);
    sink.diagnostics(result.diagnostics);
    if (!result.success()) {
        throw CliError("atomic charge assignment failed");
    }
    return result;
}

bool typed_mode(const Options& options) {
    // Any one of the four options is enough; --type-property alone switches to typed mode even
    // when no LJ file is given.
    return !options.lj_tables.empty() || options.assign_rules.has_value() ||
           options.base_types.has_value() || options.type_property.has_value();
}

LJParameterTable build_lj_table(const Options& options, RunSink& sink) {
    // The element records follow the mode: UFF x distances in element mode, Rmin/2 in typed mode,
    // matching the mixing rule picked in run_calculation.
    LJParameterTable table = tarn::chem::forcefield::make_uff_element_lj_table(
        typed_mode(options) ? LJDistanceConvention::RminHalf : LJDistanceConvention::UffX);
    // Comparing the optional with an enumerator is false when --base-types is absent, so the
    // built-in records are merged only for gaff or amber, replacing element records with the same
    // type.
    if (options.base_types == MMForceField::GAFF || options.base_types == MMForceField::AMBER) {
        table.merge(tarn::chem::forcefield::make_amber99_gaff_lj_table(), LJDuplicatePolicy::Replace);
    }
    // Files merge in command-line order with Replace, so a type defined in two files takes the
    // record of the later file.
    for (const std::string& path : options.lj_tables) {
        tarn::chem::forcefield::LJTableParseOptions parse_options;
        parse_options.format = tarn::chem::forcefield::LJTableFormat::Auto;
        parse_options.duplicate_policy = LJDuplicatePolicy::Replace;
        parse_options.category = tarn::chem::forcefield::LJParameterCategory::Unknown;
        const auto file = tarn::chem::forcefield::parse_lj_parameter_table_file(path, parse_options);
        sink.diagnostics(file.diagnostics);
        // A file is refused when parsing failed or when it gave any error-level diagnostic, even
        // though a table was produced.
        if (file.status == LJTableParseStatus::Failed || tarn::model::has_errors(file.diagnostics)) {
            throw CliError("failed to load Lennard-Jones table: " + path);
        }
        table.merge(file.table, LJDuplicatePolicy::Replace);
    }
    return table;
}

AtomTypeRuleSet load_assignment_rules(const Options& options, RunSink& sink) {
    if (!options.assign_rules.has_value()) {
        return AtomTypeRuleSet{};
    }
    const std::string& path = *options.assign_rules;
    AtomTypeRuleSet rules = tarn::chem::forcefield::parse_atom_type_rules_file(path);
    sink.diagnostics(rules.diagnostics);
    // The rule file reports through the same parse-status type as the LJ tables, and the same two
    // failure tests apply.
    if (rules.status == LJTableParseStatus::Failed || tarn::model::has_errors(rules.diagnostics)) {
        throw CliError("failed to load assignment rules: " + path);
    }
    return rules;
}

LJAssignmentResult assign_lj_types(const Options& options, const LoadedSystem& system,
                                   const LJParameterTable& table, const AtomTypeRuleSet& rules,
                                   RunSink& sink) {
    tarn::chem::forcefield::LJAssignmentOptions assignment;
    assignment.explicit_atom_types = system.explicit_atom_types;
    assignment.use_atom_mm_types = false;
    assignment.use_base_types = options.base_types.has_value();
    assignment.base_force_field = options.base_types.value_or(MMForceField::UFF);
    assignment.uff_fallback = options.uff_fallback;
    // The prefix matches the UF_ element records that build_lj_table always starts from.
    assignment.uff_fallback_prefix = "UF_";
    assignment.rule_charge_policy = options.rule_charge;
    LJAssignmentResult result =
        tarn::chem::forcefield::assign_lj_parameters(system.molecule, table, rules, assignment);
    sink.diagnostics(result.diagnostics);
    // Only InvalidInput aborts here; any other status passes on to the per-atom checks below,
    // which catch atoms left unresolved.
    if (result.status == tarn::chem::forcefield::LJAssignmentStatus::InvalidInput) {
        throw CliError("Lennard-Jones atom-type assignment failed");
    }
    // The per-atom lists are read only where they exist, so a short list
    // reports the atom instead of reading past its end.
    for (std::size_t i = 0; i < system.molecule.atoms.size(); ++i) {
        // Atom numbers in the messages are 1-based.
        const std::string number = std::to_string(i + 1);
        if (i >= result.atoms.size() ||
            result.atoms[i].source == tarn::chem::forcefield::LJAssignmentSource::Unresolved ||
            result.atoms[i].type.empty()) {
            throw CliError("atom " + number + " has no resolved Lennard-Jones parameter");
        }
        // A charge counts only when the presence flag exists and is set and the charge list is
        // long enough to hold it.
        if (i >= result.charge_present.size() || i >= result.charges.size() ||
            !result.charge_present[i]) {
            throw CliError("atom " + number + " has no effective charge");
        }
    }
    return result;
}

std::vector<EDAFFAtom> make_eda_atoms(const tarn::chem::mol::Molecule& molecule,
                                      const LJAssignmentResult& lj_result) {
    std::vector<EDAFFAtom> atoms;
    atoms.reserve(molecule.atoms.size());
    for (std::size_t i = 0; i < molecule.atoms.size(); ++i) {
        const tarn::chem::mol::Atom& source = molecule.atoms[i];
        // at() throws std::out_of_range on a short list; a result that passed assign_lj_types has
        // an entry for every atom.
        const tarn::chem::forcefield::AtomLJAssignment& assigned = lj_result.atoms.at(i);
        EDAFFAtom atom;
        atom.element = source.element;
        atom.x = source.x;
        atom.y = source.y;
        atom.z = source.z;
        // The charge comes from the LJ result and not from the molecule, so any change made under
        // the rule-charge policy is used in the calculation.
        atom.charge = lj_result.charges.at(i);
        atom.atom_type = assigned.type;
        atom.lj.type = assigned.parameter_type;
        atom.lj.distance = assigned.distance;
        atom.lj.epsilon = assigned.epsilon;
        atom.lj.convention = assigned.convention;
        atom.lj.category = assigned.category;
        atom.lj.description = assigned.description;
        atom.lj.source = assigned.parameter_source;
        atom.lj.line = assigned.parameter_line;
        atoms.push_back(std::move(atom));
    }
    return atoms;
}

EDAFFResult run_calculation(const Options& options, const std::vector<EDAFFAtom>& atoms,
                            const FragmentPartition& partition, RunSink& sink) {
    tarn::post::eda_ff::EDAFFOptions calculation;
    calculation.electrostatic_model = options.electrostatic;
    // The same typed_mode test chose the table's distance convention, so the records and the
    // mixing rule match.
    calculation.mixing_rule = typed_mode(options) ? LJMixingRule::RminHalfAdditive
                                                  : LJMixingRule::UffGeometric;
    // Atom pairs are kept only for --print-pairs, so without it the result's pair list is not
    // filled for the report.
    calculation.keep_atom_pairs = options.print_pairs;
    EDAFFResult result = tarn::post::eda_ff::calculate(atoms, partition, calculation);
    sink.diagnostics(result.diagnostics);
    // The statuses are compared by their numeric values: any status ordered after Complete is a
    // failure, and Complete and any before it pass, so this depends on the enumerator order.
    if (static_cast<std::int32_t>(result.status) >
        static_cast<std::int32_t>(tarn::post::eda_ff::EDAFFStatus::Complete)) {
        throw CliError("EDA-FF calculation failed");
    }
    return result;
}

}  // namespace tarneda

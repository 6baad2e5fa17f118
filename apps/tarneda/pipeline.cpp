#include "apps/tarneda/pipeline.hpp"

#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "apps/tarneda/fragmentation.hpp"
#include "apps/tarneda/output.hpp"
#include "apps/tarneda/progress.hpp"
#include "apps/tarneda/report.hpp"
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

/// Stages with at least this many atoms in the pair loop, or this many
/// report rows, take about a second or more, so their progress line is shown
/// from their start.
constexpr std::size_t kLongCalculationAtoms = 20000;
constexpr std::size_t kLongReportRows = 5000000;

/// The progress line of the run under way on this thread, if any; it is
/// erased before the pipeline writes diagnostics to standard error. Stages
/// called from other threads (the Python module) never see it.
thread_local Progress* active_progress = nullptr;

/// Makes `progress` the run's progress line for the lifetime of the object.
class ActiveProgress {
public:
    explicit ActiveProgress(Progress& progress) { active_progress = &progress; }
    ~ActiveProgress() { active_progress = nullptr; }
    ActiveProgress(const ActiveProgress&) = delete;
    ActiveProgress& operator=(const ActiveProgress&) = delete;
};

void clear_progress() {
    if (active_progress != nullptr) {
        active_progress->clear();
    }
}

void start_stage(const char* name, bool long_expected = false) {
    if (active_progress != nullptr) {
        active_progress->stage(name, long_expected);
    }
}

void print_step_diagnostics(const std::vector<tarn::model::Diagnostic>& diagnostics) {
    if (!diagnostics.empty()) {
        clear_progress();
    }
    report_diagnostics(diagnostics);
}

/// The guessed-connectivity warning as a record: its printed line is
/// kGuessedConnectivityWarning.
tarn::model::Diagnostic guessed_connectivity_warning() {
    constexpr std::string_view prefix = "[warning] ";
    const std::string_view text = kGuessedConnectivityWarning;
    return {tarn::model::DiagnosticSeverity::Warning, "", std::string(text.substr(prefix.size()))};
}

bool long_report_expected(const Options& options, const FragmentPartition& partition,
                          const EDAFFResult& energies) {
    const std::size_t groups = partition.groups.size();
    const std::size_t rows = groups * (groups - 1) / 2 + energies.atom_pairs.size();
    return rows >= kLongReportRows || (options.print_pairs && rows >= kLongReportRows / 2);
}

InputLoadOptions make_load_options(const Options& options) {
    InputLoadOptions load;
    load.inputs = options.inputs;
    load.frame = options.frame;
    load.charge_property = options.charge_property;
    load.type_property = options.type_property;
    return load;
}

/// Bonds guessed from distances for EEM; pinned fragments play no part.
std::vector<tarn::chem::mol::Bond> distance_bonds(const Options& options,
                                                  const LoadedSystem& system) {
    return run_distance_fragmentation(options, system.molecule.atoms, false).bonds;
}

std::string program_name(int argc, char** argv) {
    if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
        return argv[0];
    }
    return "tarneda";
}

/// A report that could not be written (a full disk, a closed pipe) must not
/// end the run as a success.
void require_written_output() {
    std::cout.flush();
    if (!std::cout) {
        throw std::runtime_error("failed to write to standard output");
    }
}

// The progress line is erased when the run ends, also when a stage throws,
// before the error line is written.
int run_steps(int argc, char** argv, bool show_progress) {
    const Options options = parse_options(argc, argv);
    if (options.help) {
        std::cout << help_text(program_name(argc, argv));
        require_written_output();
        return 0;
    }
    Progress progress =
        show_progress ? Progress::for_standard_error() : Progress(false, std::cerr);
    const ActiveProgress active(progress);
    start_stage("reading");
    LoadedSystem system = load_system(options);
    start_stage("fragmenting");
    check_input_topology(options, system);
    if (system.topology_source != TopologySource::InputBondTable &&
        options.guess_eem_connectivity) {
        apply_inferred_bonds(system, distance_bonds(options, system));
    }
    const FragmentPartition partition = choose_fragment_partition(options, system);
    const auto targets = make_fragment_targets(options, partition);
    check_eem_connectivity(partition, targets, system.topology_source);
    start_stage("charges");
    const ChargeAssignmentResult charges = assign_charges(system, partition, targets);
    start_stage("parameters");
    const LJParameterTable table = build_lj_table(options);
    const AtomTypeRuleSet rules = load_assignment_rules(options);
    const LJAssignmentResult lj = assign_lj_types(options, system, table, rules);
    const std::vector<EDAFFAtom> atoms = make_eda_atoms(system.molecule, lj);
    start_stage("calculating", atoms.size() >= kLongCalculationAtoms);
    // The result, with its fragment-pair matrix, is built once and only read
    // from here on: the report walks the matrix in place.
    const EDAFFResult energies = run_calculation(options, atoms, partition);
    start_stage("writing report", long_report_expected(options, partition, energies));
    print_result(options, system.summaries, atoms, partition, charges, lj, energies,
                 typed_mode(options), &progress);
    progress.clear();
    require_written_output();
    return 0;
}

}  // namespace

int run(int argc, char** argv, bool show_progress) {
    return run_with_handler([&] { return run_steps(argc, argv, show_progress); });
}

int run_with_handler(const std::function<int()>& steps) {
    try {
        return steps();
    } catch (const CliError& error) {
        std::cerr << "tarneda: " << error.what() << '\n'
                  << "Use --help for command syntax.\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "tarneda: " << error.what() << '\n';
        return 1;
    }
}

LoadedSystem load_system(const Options& options) {
    try {
        return load_inputs(make_load_options(options));
    } catch (const InputError& error) {
        throw CliError(error.what());
    }
}

void check_input_topology(const Options& options, const LoadedSystem& system) {
    if (system.topology_source != TopologySource::InputBondTable) {
        return;
    }
    if (options.guess_eem_connectivity) {
        throw CliError(
            "--guess-eem-connectivity cannot be used because the input already provides an "
            "explicit bond table");
    }
    if (options.bond_options_given) {
        throw CliError("distance bond-detection options cannot modify an explicit input bond table");
    }
}

void apply_inferred_bonds(LoadedSystem& system, const std::vector<tarn::chem::mol::Bond>& bonds) {
    std::vector<tarn::chem::mol::Bond> single_bonds;
    single_bonds.reserve(bonds.size());
    for (tarn::chem::mol::Bond bond : bonds) {
        bond.order = 1;
        bond.type.clear();
        single_bonds.push_back(std::move(bond));
    }
    system.molecule.bonds = std::move(single_bonds);
    system.topology_source = TopologySource::DistanceInferredSingleBonds;
    for (InputSummary& summary : system.summaries) {
        summary.topology_source = TopologySource::DistanceInferredSingleBonds;
    }
    print_step_diagnostics({guessed_connectivity_warning()});
}

FragmentPartition choose_fragment_partition(const Options& options, const LoadedSystem& system) {
    const std::size_t atom_count = system.molecule.atoms.size();
    FragmentPartition partition;
    if (options.inputs.size() > 1) {
        partition = make_input_file_partition(options, system.summaries, atom_count);
    } else if (!options.fragments.empty()) {
        partition = make_explicit_fragment_partition(options, atom_count);
    } else if (system.topology_source == TopologySource::InputBondTable) {
        partition = make_graph_auto_partition(options, system.molecule);
    } else {
        // Only the partition is kept, so the detected bonds are not collected.
        partition =
            run_distance_fragmentation(options, system.molecule.atoms, true, false).partition;
    }
    if (partition.groups.size() < 2) {
        throw CliError("fragmentation produced fewer than two fragments");
    }
    return partition;
}

std::vector<std::optional<std::int32_t>> make_fragment_targets(const Options& options,
                                                               const FragmentPartition& partition) {
    std::vector<std::optional<std::int32_t>> targets(partition.groups.size());
    if (options.fragments.empty()) {
        return targets;
    }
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
                                      const std::vector<std::optional<std::int32_t>>& targets) {
    ChargeAssignmentResult result =
        assign_fragment_charges(system.molecule, partition, targets, system.topology_source);
    print_step_diagnostics(result.diagnostics);
    if (!result.success()) {
        throw CliError("atomic charge assignment failed");
    }
    return result;
}

bool typed_mode(const Options& options) {
    return !options.lj_tables.empty() || options.assign_rules.has_value() ||
           options.base_types.has_value() || options.type_property.has_value();
}

LJParameterTable build_lj_table(const Options& options) {
    LJParameterTable table = tarn::chem::forcefield::make_uff_element_lj_table(
        typed_mode(options) ? LJDistanceConvention::RminHalf : LJDistanceConvention::UffX);
    if (options.base_types == MMForceField::GAFF || options.base_types == MMForceField::AMBER) {
        table.merge(tarn::chem::forcefield::make_amber99_gaff_lj_table(), LJDuplicatePolicy::Replace);
    }
    for (const std::string& path : options.lj_tables) {
        tarn::chem::forcefield::LJTableParseOptions parse_options;
        parse_options.format = tarn::chem::forcefield::LJTableFormat::Auto;
        parse_options.duplicate_policy = LJDuplicatePolicy::Replace;
        parse_options.category = tarn::chem::forcefield::LJParameterCategory::Unknown;
        const auto file = tarn::chem::forcefield::parse_lj_parameter_table_file(path, parse_options);
        print_step_diagnostics(file.diagnostics);
        if (file.status == LJTableParseStatus::Failed || tarn::model::has_errors(file.diagnostics)) {
            throw CliError("failed to load Lennard-Jones table: " + path);
        }
        table.merge(file.table, LJDuplicatePolicy::Replace);
    }
    return table;
}

AtomTypeRuleSet load_assignment_rules(const Options& options) {
    if (!options.assign_rules.has_value()) {
        return AtomTypeRuleSet{};
    }
    const std::string& path = *options.assign_rules;
    AtomTypeRuleSet rules = tarn::chem::forcefield::parse_atom_type_rules_file(path);
    print_step_diagnostics(rules.diagnostics);
    if (rules.status == LJTableParseStatus::Failed || tarn::model::has_errors(rules.diagnostics)) {
        throw CliError("failed to load assignment rules: " + path);
    }
    return rules;
}

LJAssignmentResult assign_lj_types(const Options& options, const LoadedSystem& system,
                                   const LJParameterTable& table, const AtomTypeRuleSet& rules) {
    tarn::chem::forcefield::LJAssignmentOptions assignment;
    assignment.explicit_atom_types = system.explicit_atom_types;
    assignment.use_atom_mm_types = false;
    assignment.use_base_types = options.base_types.has_value();
    assignment.base_force_field = options.base_types.value_or(MMForceField::UFF);
    assignment.uff_fallback = options.uff_fallback;
    assignment.uff_fallback_prefix = "UF_";
    assignment.rule_charge_policy = options.rule_charge;
    LJAssignmentResult result =
        tarn::chem::forcefield::assign_lj_parameters(system.molecule, table, rules, assignment);
    print_step_diagnostics(result.diagnostics);
    if (result.status == tarn::chem::forcefield::LJAssignmentStatus::InvalidInput) {
        throw CliError("Lennard-Jones atom-type assignment failed");
    }
    // The per-atom lists are read only where they exist, so a short list
    // reports the atom instead of reading past its end.
    for (std::size_t i = 0; i < system.molecule.atoms.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        if (i >= result.atoms.size() ||
            result.atoms[i].source == tarn::chem::forcefield::LJAssignmentSource::Unresolved ||
            result.atoms[i].type.empty()) {
            throw CliError("atom " + number + " has no resolved Lennard-Jones parameter");
        }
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
        const tarn::chem::forcefield::AtomLJAssignment& assigned = lj_result.atoms.at(i);
        EDAFFAtom atom;
        atom.element = source.element;
        atom.x = source.x;
        atom.y = source.y;
        atom.z = source.z;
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
                            const FragmentPartition& partition) {
    tarn::post::eda_ff::EDAFFOptions calculation;
    calculation.electrostatic_model = options.electrostatic;
    calculation.mixing_rule = typed_mode(options) ? LJMixingRule::RminHalfAdditive
                                                  : LJMixingRule::UffGeometric;
    calculation.keep_atom_pairs = options.print_pairs;
    EDAFFResult result = tarn::post::eda_ff::calculate(atoms, partition, calculation);
    print_step_diagnostics(result.diagnostics);
    if (static_cast<std::int32_t>(result.status) >
        static_cast<std::int32_t>(tarn::post::eda_ff::EDAFFStatus::Complete)) {
        throw CliError("EDA-FF calculation failed");
    }
    return result;
}

}  // namespace tarneda

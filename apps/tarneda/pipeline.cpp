#include "apps/tarneda/pipeline.hpp"

#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>

#include "apps/tarneda/fragmentation.hpp"
#include "apps/tarneda/selection.hpp"
#include "chem/forcefield/lj_file.hpp"
#include "model/diagnostic.hpp"

namespace tarneda {

namespace {

using tarn::chem::atom::MMForceField;
using tarn::chem::forcefield::AtomTypeRuleSet;
using tarn::chem::forcefield::LJDistanceConvention;
using tarn::chem::forcefield::LJDuplicatePolicy;
using tarn::chem::forcefield::LJParameterTable;
using tarn::chem::forcefield::LJTableParseStatus;
using tarn::chem::fragment::FragmentPartition;

// Stages whose modules are not part of the build yet. Each fails the run
// with a command-line error naming the stage, so the parts that do exist
// can already be exercised end to end; they are replaced by the real calls
// as the modules arrive.
[[noreturn]] void stage_not_available(std::string_view stage) {
    throw CliError(std::string(stage) + " is not available yet");
}

InputLoadOptions make_load_options(const Options& options) {
    InputLoadOptions load;
    load.inputs = options.inputs;
    load.frame = options.frame;
    load.charge_property = options.charge_property;
    load.type_property = options.type_property;
    return load;
}

LoadedSystem load_stage(const Options& options) {
    const InputLoadOptions load = make_load_options(options);
    (void)load;
    stage_not_available("input loading");
}

/// Bonds guessed from distances for EEM; pinned fragments play no part.
std::vector<tarn::chem::mol::Bond> distance_bonds(const Options& options,
                                                  const LoadedSystem& system) {
    return run_distance_fragmentation(options, system.molecule.atoms, false).bonds;
}

void charge_stage(LoadedSystem& /*system*/, const FragmentPartition& /*partition*/,
                  const std::vector<std::optional<std::int32_t>>& /*targets*/) {
    stage_not_available("atomic charge assignment");
}

void assignment_and_energy_stages(const Options& /*options*/, LoadedSystem& /*system*/,
                                  const FragmentPartition& /*partition*/,
                                  const LJParameterTable& /*table*/,
                                  const AtomTypeRuleSet& /*rules*/) {
    stage_not_available("Lennard-Jones atom-type assignment");
}

std::string program_name(int argc, char** argv) {
    if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
        return argv[0];
    }
    return "tarneda";
}

int run_steps(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    if (options.help) {
        std::cout << help_text(program_name(argc, argv));
        std::cout.flush();
        return 0;
    }
    LoadedSystem system = load_stage(options);
    check_input_topology(options, system);
    if (system.topology_source != TopologySource::InputBondTable &&
        options.guess_eem_connectivity) {
        apply_inferred_bonds(system, distance_bonds(options, system));
    }
    const FragmentPartition partition = choose_fragment_partition(options, system);
    const auto targets = make_fragment_targets(options, partition);
    check_eem_connectivity(partition, targets, system.topology_source);
    charge_stage(system, partition, targets);
    const LJParameterTable table = build_lj_table(options);
    const AtomTypeRuleSet rules = load_assignment_rules(options);
    assignment_and_energy_stages(options, system, partition, table, rules);
    return 0;
}

}  // namespace

int run(int argc, char** argv) {
    return run_with_handler([&] { return run_steps(argc, argv); });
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
    std::cerr << kGuessedConnectivityWarning << '\n';
    std::cerr.flush();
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
        // Only the partition is kept; the detected bonds are not.
        partition = run_distance_fragmentation(options, system.molecule.atoms, true).partition;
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
        tarn::model::print_diagnostics(file.diagnostics);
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
    tarn::model::print_diagnostics(rules.diagnostics);
    if (rules.status == LJTableParseStatus::Failed || tarn::model::has_errors(rules.diagnostics)) {
        throw CliError("failed to load assignment rules: " + path);
    }
    return rules;
}

}  // namespace tarneda

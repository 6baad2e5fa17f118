#pragma once
// The steps of a run: load, settle the topology, fragment, then charges,
// Lennard-Jones typing and the calculation. Each step hands its diagnostics
// to the sink it is given and throws CliError when the run cannot go on;
// stages.hpp runs them in order.

#include <cstdint>
#include <optional>
#include <vector>

#include "apps/tarneda/charge.hpp"
#include "apps/tarneda/input.hpp"
#include "apps/tarneda/options.hpp"
#include "apps/tarneda/sink.hpp"
#include "chem/forcefield/assignment.hpp"
#include "chem/forcefield/atom_type_rules.hpp"
#include "chem/forcefield/lj.hpp"
#include "chem/fragment/partition.hpp"
#include "chem/mol/molecule.hpp"
#include "post/eda_ff/model.hpp"

namespace tarneda {

/// The warning printed when bonds were guessed from distances for EEM.
inline constexpr const char* kGuessedConnectivityWarning =
    "[warning] EEM connectivity was inferred from interatomic distances. All inferred bonds "
    "are treated as single bonds; bond-order-dependent EEM atom types and charges may "
    "therefore be inaccurate.";

/// Loads the inputs named in the options; the loader's InputError becomes a
/// CliError with the same message.
LoadedSystem load_system(const Options& options);

/// Refuses bond options and guessed connectivity when the input already has
/// a bond table; throws CliError.
void check_input_topology(const Options& options, const LoadedSystem& system);

/// Replaces the molecule's bonds by the given distance-detected bonds as
/// single bonds with empty type text, marks the system and every summary as
/// "distance-inferred single bonds" and hands the warning to `sink`.
void apply_inferred_bonds(LoadedSystem& system, const std::vector<tarn::chem::mol::Bond>& bonds,
                          RunSink& sink);

/// The fragment partition of the run (per file, explicit `--frag`, input
/// bond graph or distance-based); at least two fragments; throws CliError.
tarn::chem::fragment::FragmentPartition choose_fragment_partition(const Options& options,
                                                                  const LoadedSystem& system,
                                                                  RunSink& sink);

/// One target charge per group: absent, or the k-th `--frag` charge when
/// `--frag` options were given; throws CliError on a count mismatch.
std::vector<std::optional<std::int32_t>> make_fragment_targets(
    const Options& options, const tarn::chem::fragment::FragmentPartition& partition);

/// Fails when a charged fragment of more than one atom needs EEM charges
/// but the input has no bonds at all; throws CliError.
void check_eem_connectivity(const tarn::chem::fragment::FragmentPartition& partition,
                            const std::vector<std::optional<std::int32_t>>& targets,
                            TopologySource topology_source);

/// Writes the fragment charges into the molecule and hands the charge
/// diagnostics to `sink`; throws CliError when the assignment fails.
ChargeAssignmentResult assign_charges(LoadedSystem& system,
                                      const tarn::chem::fragment::FragmentPartition& partition,
                                      const std::vector<std::optional<std::int32_t>>& targets,
                                      RunSink& sink);

/// True when any of `--lj-table`, `--assign`, `--base-types` or
/// `--type-property` was given; false means element mode.
bool typed_mode(const Options& options);

/// The working LJ table: UF_ element records (UFF x in element mode, Rmin/2
/// in typed mode), the built-in AMBER/GAFF records for `--base-types` gaff
/// or amber, then every `--lj-table` file in order, later records replacing
/// earlier ones. Each file's diagnostics go to `sink`; throws CliError when
/// a file fails.
tarn::chem::forcefield::LJParameterTable build_lj_table(const Options& options, RunSink& sink);

/// The `--assign` rules (an empty set without the option); the file's
/// diagnostics go to `sink`; throws CliError when it fails.
tarn::chem::forcefield::AtomTypeRuleSet load_assignment_rules(const Options& options,
                                                              RunSink& sink);

/// Types every atom and picks its LJ record and effective charge; the
/// assignment diagnostics go to `sink`. Throws CliError when the assignment fails or
/// an atom is left without a record or a charge.
tarn::chem::forcefield::LJAssignmentResult assign_lj_types(
    const Options& options, const LoadedSystem& system,
    const tarn::chem::forcefield::LJParameterTable& table,
    const tarn::chem::forcefield::AtomTypeRuleSet& rules, RunSink& sink);

/// One calculation atom per molecule atom: position and element from the
/// molecule, charge, type and LJ record from the assignment.
std::vector<tarn::post::eda_ff::EDAFFAtom> make_eda_atoms(
    const tarn::chem::mol::Molecule& molecule,
    const tarn::chem::forcefield::LJAssignmentResult& lj_result);

/// Runs the calculation with the options' electrostatic model and the
/// mixing rule of the mode; its diagnostics go to `sink`; throws CliError
/// when it fails.
tarn::post::eda_ff::EDAFFResult run_calculation(
    const Options& options, const std::vector<tarn::post::eda_ff::EDAFFAtom>& atoms,
    const tarn::chem::fragment::FragmentPartition& partition, RunSink& sink);

}  // namespace tarneda

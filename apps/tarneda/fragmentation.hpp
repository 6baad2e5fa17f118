#pragma once
// Automatic fragmentation as the driver runs it: components of the input
// bond table, or of bonds guessed from interatomic distances, with the
// `--prefrag` pinned fragments.

#include <vector>

#include "apps/tarneda/options.hpp"
#include "apps/tarneda/sink.hpp"
#include "chem/fragment/autofrag.hpp"
#include "chem/fragment/partition.hpp"
#include "chem/mol/molecule.hpp"

namespace tarneda {

/// Fragments are the connected components of the molecule's bond table
/// (bonds marked not connected are ignored); `--prefrag` atoms are pinned
/// and joined by no bond. Diagnostics of the partition go to `sink`.
/// Throws CliError.
tarn::chem::fragment::FragmentPartition make_graph_auto_partition(
    const Options& options, const tarn::chem::mol::Molecule& molecule, RunSink& sink);

/// Distance-based automatic fragmentation with the bond-detection options,
/// the `--radii` table and, when `use_pinned` is set, the `--prefrag`
/// fragments. The result's diagnostics go to `sink` whatever the status.
/// Throws CliError when the radius table cannot be read or the result is
/// invalid. With `keep_bonds` false the detected bonds are not
/// collected (the fragments are the same), which keeps memory linear in
/// the atom count when only the partition is wanted.
tarn::chem::fragment::AutoFragmentResult run_distance_fragmentation(
    const Options& options, const std::vector<tarn::chem::mol::Atom>& atoms, RunSink& sink,
    bool use_pinned, bool keep_bonds = true);

}  // namespace tarneda

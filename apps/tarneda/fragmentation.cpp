#include "apps/tarneda/fragmentation.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "apps/tarneda/selection.hpp"
#include "chem/bond/bond_detector.hpp"
#include "model/diagnostic.hpp"

namespace tarneda {

namespace {

using tarn::chem::fragment::FragmentGroup;

std::string prefrag_label(std::int32_t id) { return "--prefrag " + std::to_string(id); }

std::string fragment_label(std::int32_t id) { return "Fragment " + std::to_string(id); }

tarn::chem::fragment::AutoFragmentOptions distance_options(const Options& options,
                                                           std::size_t atom_count,
                                                           bool use_pinned) {
    tarn::chem::fragment::AutoFragmentOptions out;
    out.single_scale = options.bond_scale;
    out.resonance_scale = options.aromatic_scale;
    out.double_scale = options.double_scale;
    out.triple_scale = options.triple_scale;
    out.tolerance_angstrom = options.bond_tolerance;
    out.cutoff_angstrom = options.bond_cutoff;
    out.first_fragment_id = options.fragment_base;
    if (use_pinned) {
        for (const PrefragmentSelection& prefrag : options.prefragments) {
            tarn::chem::fragment::PinnedFragment pinned;
            pinned.id = prefrag.id;
            pinned.name = fragment_label(prefrag.id);
            pinned.atoms =
                parse_atom_selection(prefrag.selection, atom_count, prefrag_label(prefrag.id));
            out.pinned.push_back(std::move(pinned));
        }
    }
    return out;
}

/// The `--prefrag` groups of graph mode, in order of first appearance;
/// an atom claimed by two ids ends the run.
std::vector<FragmentGroup> pin_prefragments(const Options& options, std::size_t atom_count,
                                            std::vector<bool>& pinned) {
    std::vector<FragmentGroup> groups;
    std::map<std::int32_t, std::size_t> group_of_id;
    std::vector<std::int32_t> id_of_atom(atom_count, 0);
    for (const PrefragmentSelection& prefrag : options.prefragments) {
        const std::vector<std::size_t> atoms =
            parse_atom_selection(prefrag.selection, atom_count, prefrag_label(prefrag.id));
        const auto [it, created] = group_of_id.emplace(prefrag.id, groups.size());
        if (created) {
            FragmentGroup group;
            group.id = prefrag.id;
            group.name = fragment_label(prefrag.id);
            groups.push_back(std::move(group));
        }
        FragmentGroup& group = groups[it->second];
        for (const std::size_t atom : atoms) {
            if (id_of_atom[atom] == 0) {
                id_of_atom[atom] = prefrag.id;
                pinned[atom] = true;
                group.atoms.push_back(atom);
            } else if (id_of_atom[atom] != prefrag.id) {
                throw CliError("atom " + std::to_string(atom + 1) +
                               " is pinned to more than one fragment");
            }
        }
    }
    return groups;
}

/// Joins the ends of every connected input bond unless one end is pinned.
void join_bonded_atoms(const std::vector<tarn::chem::mol::Bond>& bonds, std::size_t atom_count,
                       const std::vector<bool>& pinned,
                       tarn::chem::fragment::DisjointSets& components) {
    for (std::size_t k = 0; k < bonds.size(); ++k) {
        const tarn::chem::mol::Bond& bond = bonds[k];
        if (!bond.connected) {
            continue;
        }
        if (bond.begin >= atom_count || bond.end >= atom_count) {
            throw CliError("input bond " + std::to_string(k + 1) +
                           " references an atom outside the molecule");
        }
        if (bond.begin == bond.end) {
            throw CliError("input bond " + std::to_string(k + 1) + " is a self bond");
        }
        if (!pinned[bond.begin] && !pinned[bond.end]) {
            components.unite(bond.begin, bond.end);
        }
    }
}

}  // namespace

tarn::chem::fragment::FragmentPartition make_graph_auto_partition(
    const Options& options, const tarn::chem::mol::Molecule& molecule, RunSink& sink) {
    const std::size_t atom_count = molecule.atoms.size();
    std::vector<bool> pinned(atom_count, false);
    std::vector<FragmentGroup> pinned_groups = pin_prefragments(options, atom_count, pinned);
    tarn::chem::fragment::DisjointSets components(atom_count);
    join_bonded_atoms(molecule.bonds, atom_count, pinned, components);

    std::optional<std::vector<FragmentGroup>> groups = tarn::chem::fragment::number_components(
        std::move(pinned_groups), pinned, components, options.fragment_base);
    if (!groups) {
        throw CliError("automatic fragment id exceeds integer range");
    }
    tarn::chem::fragment::FragmentPartitionResult result =
        tarn::chem::fragment::make_fragment_partition(atom_count, std::move(*groups), true);
    sink.diagnostics(result.diagnostics);
    if (result.status == tarn::chem::fragment::FragmentPartitionStatus::InvalidInput) {
        throw CliError("automatic fragment detection from input connectivity failed");
    }
    return std::move(result.partition);
}

tarn::chem::fragment::AutoFragmentResult run_distance_fragmentation(
    const Options& options, const std::vector<tarn::chem::mol::Atom>& atoms, RunSink& sink,
    bool use_pinned, bool keep_bonds) {
    tarn::chem::fragment::AutoFragmentOptions fragment_options =
        distance_options(options, atoms.size(), use_pinned);
    fragment_options.record_bonds = keep_bonds;
    tarn::chem::fragment::AutoFragmentResult result;
    if (options.radii_file) {
        tarn::chem::bond::BondDetector detector;
        if (!detector.loadRadiiFile(*options.radii_file)) {
            throw CliError("failed to load covalent-radius table: " + *options.radii_file);
        }
        result = tarn::chem::fragment::auto_fragment(atoms, detector, fragment_options);
    } else {
        result = tarn::chem::fragment::auto_fragment(atoms, fragment_options);
    }
    sink.diagnostics(result.diagnostics);
    if (result.status == tarn::chem::fragment::FragmentPartitionStatus::InvalidInput) {
        throw CliError("automatic fragment detection failed");
    }
    return result;
}

}  // namespace tarneda

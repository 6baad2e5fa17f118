// The molecule-file branch of the input loader: MOL, SDF and MOL2.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "apps/tarneda/input_branches.hpp"
#include "chem/mol/io.hpp"
#include "core/text.hpp"

namespace tarneda {

namespace {

using tarn::chem::mol::Molecule;
using tarn::chem::mol::MoleculeFormat;

/// The reader format of a molecule-file input; none for the other families.
std::optional<MoleculeFormat> reader_format_of(InputFormat format) {
    switch (format) {
        case InputFormat::Mol:
            return MoleculeFormat::Mol;
        case InputFormat::Sdf:
            return MoleculeFormat::Sdf;
        case InputFormat::Mol2:
            return MoleculeFormat::Mol2;
        case InputFormat::Chg:
        case InputFormat::Xyz:
        case InputFormat::Extxyz:
        case InputFormat::GjfCom:
            return std::nullopt;
    }
    return std::nullopt;
}

/// Every reader lenient, so that files with small quirks still load; V3000
/// stays refused and a last SD record without "$$$$" is accepted.
tarn::chem::mol::MoleculeReadOptions loader_read_options() {
    tarn::chem::mol::MoleculeReadOptions read;
    read.mol.strict = false;
    read.mol.allow_v3000 = false;
    read.mol.normalize_elements = true;
    read.mol.read_properties = true;
    read.sdf.strict = false;
    read.sdf.allow_v3000 = false;
    read.sdf.normalize_elements = true;
    read.sdf.read_properties = true;
    read.sdf.read_data_items = true;
    read.sdf.require_record_terminator = false;
    read.pdb.strict = false;
    read.pdb.normalize_elements = true;
    read.pdb.read_conect = true;
    read.pdb.keep_records = true;
    read.mol2.strict = false;
    read.mol2.normalize_elements = true;
    read.mol2.read_substructures = true;
    return read;
}

/// A MOL2 record that declares NO_CHARGES carries placeholder numbers in its
/// charge column (writers put 0.0000 there), so they are not charges.
void drop_placeholder_charges(Molecule& molecule) {
    if (tarn::core::text::to_lower_copy(molecule.charge_type) != "no_charges") {
        return;
    }
    for (auto& atom : molecule.atoms) {
        atom.partial_charge.reset();
    }
}

}  // namespace

TopologySource molecule_topology_source(const Molecule& molecule) {
    const bool has_connected_bond =
        std::any_of(molecule.bonds.begin(), molecule.bonds.end(),
                    [](const tarn::chem::mol::Bond& bond) { return bond.connected; });
    // A lone atom is completely described by an empty bond table.
    if (has_connected_bond || molecule.atoms.size() == 1) {
        return TopologySource::InputBondTable;
    }
    return TopologySource::None;
}

void load_molecule_file(const InputLoadOptions& options, const std::string& path,
                        InputFormat format, LoadedSystem& system) {
    const std::optional<MoleculeFormat> reader_format = reader_format_of(format);
    if (!reader_format) {
        throw InputError("unsupported input format for '" + path + "'");
    }
    tarn::chem::mol::FormatParseResult parsed =
        tarn::chem::mol::readMolecules(path, *reader_format, loader_read_options());
    if (!parsed.success()) {
        throw InputError("failed to parse input '" + path + "': " + parsed.errorSummary());
    }
    const std::uint64_t record_count = parsed.molecules.size();
    if (options.frame > record_count) {
        throw InputError("--frame exceeds available record count " +
                         std::to_string(record_count) + " in input '" + path + "'");
    }
    Molecule molecule = std::move(parsed.molecules[options.frame - 1]);
    parsed = {};  // release the other records before the molecule is appended

    if (molecule.atoms.empty()) {
        throw InputError("input '" + path + "' contains no atoms in the selected record");
    }
    if (format == InputFormat::Mol2) {
        drop_placeholder_charges(molecule);
    }

    InputSummary summary;
    summary.path = path;
    summary.format = format;
    summary.topology_source = molecule_topology_source(molecule);
    summary.frame_count = record_count;
    append_molecule(system, std::move(molecule), std::move(summary), {});
}

}  // namespace tarneda

#include "apps/tarneda/input.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

#include "apps/tarneda/input_branches.hpp"

namespace tarneda {

namespace {

bool is_xyz_family(InputFormat format) {
    return format == InputFormat::Chg || format == InputFormat::Xyz ||
           format == InputFormat::Extxyz;
}

/// The text from the last period on, when that period follows every slash
/// and backslash; lower-cased.
std::string lower_case_extension(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    const std::size_t separator = path.find_last_of("/\\");
    if (separator != std::string_view::npos && separator > dot) {
        return {};
    }
    std::string extension(path.substr(dot));
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

/// Reads one input through the branch of its format family.
///
/// This is the one place that ties formats to branches.
void load_one_input(const InputLoadOptions& options, const std::string& path,
                    InputFormat format, LoadedSystem& system) {
    switch (format) {
        case InputFormat::Chg:
        case InputFormat::Xyz:
        case InputFormat::Extxyz:
            load_xyz_like(options, path, format, system);
            return;
        case InputFormat::Mol:
        case InputFormat::Sdf:
        case InputFormat::Mol2:
            load_molecule_file(options, path, format, system);
            return;
        case InputFormat::GjfCom:
            load_gaussian_input(options, path, system);
            return;
    }
    throw InputError("unsupported input format for '" + path + "'");
}

std::string join_paths(const std::vector<std::string>& paths) {
    std::string joined;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) {
            joined += " + ";
        }
        joined += paths[i];
    }
    return joined;
}

}  // namespace

std::string input_format_name(InputFormat format) {
    switch (format) {
        case InputFormat::Chg:
            return "CHG";
        case InputFormat::Xyz:
            return "XYZ";
        case InputFormat::Extxyz:
            return "extxyz";
        case InputFormat::Mol:
            return "MOL";
        case InputFormat::Sdf:
            return "SDF";
        case InputFormat::Mol2:
            return "MOL2";
        case InputFormat::GjfCom:
            return "GJF/COM";
    }
    return "unknown";
}

std::string topology_source_name(TopologySource source) {
    switch (source) {
        case TopologySource::None:
            return "none";
        case TopologySource::InputBondTable:
            return "input bond table";
        case TopologySource::DistanceInferredSingleBonds:
            return "distance-inferred single bonds";
    }
    return "unknown";
}

std::optional<InputFormat> input_format_for_path(std::string_view path) {
    const std::string extension = lower_case_extension(path);
    if (extension == ".chg") {
        return InputFormat::Chg;
    }
    if (extension == ".xyz") {
        return InputFormat::Xyz;
    }
    if (extension == ".extxyz") {
        return InputFormat::Extxyz;
    }
    if (extension == ".mol") {
        return InputFormat::Mol;
    }
    if (extension == ".sdf" || extension == ".sd") {
        return InputFormat::Sdf;
    }
    if (extension == ".mol2") {
        return InputFormat::Mol2;
    }
    if (extension == ".gjf" || extension == ".com") {
        return InputFormat::GjfCom;
    }
    return std::nullopt;
}

TopologySource system_topology_source(const std::vector<InputSummary>& summaries) {
    if (summaries.empty()) {
        return TopologySource::None;
    }
    if (summaries.size() == 1) {
        return summaries.front().topology_source;
    }
    const bool all_bonded = std::all_of(summaries.begin(), summaries.end(), [](const auto& s) {
        return s.topology_source == TopologySource::InputBondTable;
    });
    return all_bonded ? TopologySource::InputBondTable : TopologySource::None;
}

void append_molecule(LoadedSystem& system, tarn::chem::mol::Molecule molecule,
                     InputSummary summary, std::vector<std::string> explicit_types) {
    auto& atoms = system.molecule.atoms;
    const std::size_t offset = atoms.size();
    summary.atom_offset = offset;
    summary.atom_count = molecule.atoms.size();
    summary.charged_atom_count = static_cast<std::uint64_t>(
        std::count_if(molecule.atoms.begin(), molecule.atoms.end(),
                      [](const auto& atom) { return atom.partial_charge.has_value(); }));

    if (atoms.empty()) {
        atoms = std::move(molecule.atoms);
    } else {
        atoms.insert(atoms.end(), std::make_move_iterator(molecule.atoms.begin()),
                     std::make_move_iterator(molecule.atoms.end()));
    }
    auto& bonds = system.molecule.bonds;
    bonds.reserve(bonds.size() + molecule.bonds.size());
    for (auto& bond : molecule.bonds) {
        bond.begin += offset;
        bond.end += offset;
        bonds.push_back(std::move(bond));
    }
    auto& types = system.explicit_atom_types;
    types.insert(types.end(), std::make_move_iterator(explicit_types.begin()),
                 std::make_move_iterator(explicit_types.end()));
    system.summaries.push_back(std::move(summary));
}

LoadedSystem load_inputs(const InputLoadOptions& options) {
    if (options.frame == 0) {
        // Frames, records and jobs are numbered from 1; the driver rejects 0
        // before loading, this keeps the branches from indexing below 0.
        throw InputError("--frame must be at least 1");
    }
    LoadedSystem system;
    for (const std::string& path : options.inputs) {
        const std::optional<InputFormat> format = input_format_for_path(path);
        if (!format) {
            throw InputError("unsupported input extension for '" + path +
                             "'; expected CHG, XYZ/extxyz, MOL/SDF, MOL2, GJF, or COM");
        }
        if (options.type_property && !is_xyz_family(*format)) {
            throw InputError("--type-property is only available for XYZ/extxyz input");
        }
        load_one_input(options, path, *format, system);
    }
    system.molecule.name = join_paths(options.inputs);
    system.topology_source = system_topology_source(system.summaries);
    return system;
}

}  // namespace tarneda

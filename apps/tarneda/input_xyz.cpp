// The XYZ-family branch of the input loader: CHG, XYZ and extended XYZ.

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "apps/tarneda/input_branches.hpp"
#include "structure/xyz_parser.hpp"

namespace tarneda {

namespace {

using tarn::structure::XyzFrame;

/// The requested per-atom type names, one scalar per atom.
std::vector<std::string> explicit_types_of(const XyzFrame& frame, const std::string& name,
                                           const std::string& path) {
    const tarn::structure::ExtxyzProperty* property = frame.find_atom_property(name);
    if (property == nullptr) {
        throw InputError("extxyz atom property '" + name + "' was not found");
    }
    if (property->count != 1 || property->values.size() != frame.geometry.size()) {
        throw InputError("extxyz atom property '" + name +
                         "' must contain one scalar value per atom");
    }
    try {
        return property->values;
    } catch (const std::exception& e) {
        throw InputError("input '" + path + "': " + e.what());
    }
}

/// The molecule of the frame's atoms; the frame's element texts are moved
/// into it.
tarn::chem::mol::Molecule molecule_of(XyzFrame& frame, const std::string& path,
                                      const std::optional<std::vector<double>>& charges) {
    tarn::chem::mol::Molecule molecule;
    molecule.name = path;
    molecule.atoms.reserve(frame.geometry.size());
    for (std::size_t i = 0; i < frame.geometry.size(); ++i) {
        auto& source = frame.geometry[i];
        tarn::chem::mol::Atom& atom = molecule.atoms.emplace_back();
        atom.element = std::move(source.element);
        atom.x = source.x;
        atom.y = source.y;
        atom.z = source.z;
        if (charges) {
            atom.partial_charge = (*charges)[i];
        }
    }
    return molecule;
}

/// Only what the loader reads: the atoms and the values of the charge and
/// type properties; no atom lines and no values of other columns.
tarn::structure::XyzFrameContent content_for(const std::string& charge_name,
                                             const std::optional<std::string>& type_name) {
    tarn::structure::XyzFrameContent content;
    content.atom_lines = false;
    content.property_values = std::vector<std::string>{charge_name};
    if (type_name) {
        content.property_values->push_back(*type_name);
    }
    return content;
}

}  // namespace

void load_xyz_like(const InputLoadOptions& options, const std::string& path, InputFormat format,
                   LoadedSystem& system) {
    const std::string charge_name =
        format == InputFormat::Chg ? std::string("charge") : options.charge_property;
    // Only the requested frame keeps its atoms; the others are read and
    // checked, and counted for the summary.
    tarn::structure::XyzFrameSelection parsed = tarn::structure::parse_file_frame(
        path, static_cast<std::size_t>(options.frame - 1), {},
        content_for(charge_name, options.type_property));
    if (!parsed.success) {
        throw InputError("failed to parse input '" + path + "': " + parsed.error_message);
    }
    const std::uint64_t frame_count = parsed.frame_count;
    if (options.frame > frame_count || !parsed.frame) {
        throw InputError("--frame exceeds available frame count " + std::to_string(frame_count) +
                         " in input '" + path + "'");
    }
    XyzFrame frame = std::move(*parsed.frame);
    parsed = {};

    if (frame.geometry.empty()) {
        throw InputError("input '" + path + "' contains no atoms in the selected frame");
    }
    const std::optional<std::vector<double>> charges =
        frame.get_real_scalar_property(charge_name);
    if (charges && charges->size() != frame.geometry.size()) {
        throw InputError("input '" + path + "' has an invalid scalar '" + charge_name +
                         "' atom property");
    }
    std::vector<std::string> types;
    if (options.type_property) {
        types = explicit_types_of(frame, *options.type_property, path);
    }
    frame.properties = {};
    frame.atom_lines = {};

    InputSummary summary;
    summary.path = path;
    summary.format = format;
    summary.topology_source = TopologySource::None;
    summary.frame_count = frame_count;
    append_molecule(system, molecule_of(frame, path, charges), std::move(summary),
                    std::move(types));
}

}  // namespace tarneda

// The Gaussian-input branch of the input loader: GJF and COM files. The
// selected Link1 job must carry its own numeric Cartesian geometry; its
// connectivity section, when present, becomes the bond table.

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "apps/tarneda/input_branches.hpp"
#include "chem/elements.hpp"
#include "core/text.hpp"
#include "input/gaussian/gjf_parser.hpp"

namespace tarneda {

namespace {

namespace gaussian = tarn::input::gaussian;
using tarn::chem::mol::Atom;
using tarn::chem::mol::Bond;
using tarn::chem::mol::Molecule;

std::vector<gaussian::GJFData> parse_jobs(const std::string& path) {
    try {
        return gaussian::GJFParser::parse_file_multi(path);
    } catch (const std::exception& error) {
        throw InputError("failed to parse input '" + path + "': " + error.what());
    }
}

/// Refuses a job that has no standalone numeric Cartesian structure.
void check_job_geometry(const gaussian::GJFData& job, const std::string& path) {
    if (gaussian::GJFParser::is_geom_check(job.control) ||
        gaussian::GJFParser::is_geom_allchk(job.control)) {
        throw InputError("input '" + path +
                         "' obtains geometry from a checkpoint and has no standalone Cartesian "
                         "structure for tarneda");
    }
    if (job.geometry.coordinate_type == gaussian::CoordinateType::ZMatrix) {
        throw InputError("input '" + path +
                         "' uses a Z-matrix; tarneda requires numeric Cartesian coordinates");
    }
    if (job.geometry.atoms.empty()) {
        throw InputError("input '" + path + "' contains no Cartesian atoms in the selected job");
    }
}

/// The element of a Gaussian atom label. Many programs write the atomic
/// number instead of the symbol ("6", "8", "28"); such a label names that
/// element, as an XYZ element token does. Other labels stay as written.
std::string element_of_label(const std::string& symbol) {
    int atomic_number = 0;
    if (tarn::core::text::try_parse_int(symbol, atomic_number)) {
        if (const auto element = tarn::chem::elements::symbol_from_atomic_number(atomic_number)) {
            return *element;
        }
    }
    return symbol;
}

Atom atom_of(const gaussian::AtomCoord& coord, std::size_t number, const std::string& path) {
    if (coord.x_value.is_symbolic() || coord.y_value.is_symbolic() ||
        coord.z_value.is_symbolic()) {
        throw InputError("input '" + path + "' atom " + std::to_string(number) +
                         " has symbolic Cartesian coordinates");
    }
    Atom atom;
    atom.element = element_of_label(coord.info.symbol);
    atom.x = coord.x;
    atom.y = coord.y;
    atom.z = coord.z;
    if (coord.info.mm_type) {
        atom.atom_type = *coord.info.mm_type;
    }
    atom.partial_charge = coord.info.partial_charge;
    return atom;
}

/// The molecule-graph order of a Gaussian connectivity order: 1, 1.5
/// (aromatic, 4), 2 and 3; nothing for any other order.
std::optional<std::int32_t> graph_bond_order(double order) {
    constexpr double kTolerance = 1e-8;
    const std::pair<double, std::int32_t> known[] = {{1.0, 1}, {1.5, 4}, {2.0, 2}, {3.0, 3}};
    for (const auto& [value, graph_order] : known) {
        if (std::abs(order - value) <= kTolerance) {
            return graph_order;
        }
    }
    return std::nullopt;
}

void append_connectivity_bonds(const gaussian::ConnectivitySection& connectivity,
                               Molecule& molecule, const std::string& path) {
    molecule.bonds.reserve(connectivity.bonds.size());
    for (const gaussian::Bond& link : connectivity.bonds) {
        if (link.atom1 >= molecule.atoms.size() || link.atom2 >= molecule.atoms.size()) {
            throw InputError("input '" + path +
                             "' connectivity references an atom outside the geometry");
        }
        const std::optional<std::int32_t> order = graph_bond_order(link.order);
        if (!order) {
            throw InputError("input '" + path +
                             "' contains a Gaussian connectivity bond order that cannot be "
                             "represented by the molecular graph");
        }
        Bond bond;
        bond.begin = static_cast<std::size_t>(link.atom1);
        bond.end = static_cast<std::size_t>(link.atom2);
        bond.order = *order;
        molecule.bonds.push_back(std::move(bond));
    }
}

}  // namespace

void load_gaussian_input(const InputLoadOptions& options, const std::string& path,
                         LoadedSystem& system) {
    std::vector<gaussian::GJFData> jobs = parse_jobs(path);
    if (jobs.empty()) {
        throw InputError("input '" + path + "' contains no Gaussian jobs");
    }
    const std::uint64_t job_count = jobs.size();
    if (options.frame > job_count) {
        throw InputError("--frame exceeds available Link1 job count " +
                         std::to_string(job_count) + " in input '" + path + "'");
    }
    const gaussian::GJFData job = std::move(jobs[options.frame - 1]);
    jobs = {};
    check_job_geometry(job, path);

    Molecule molecule;
    molecule.name = job.title.empty() ? path : job.title;
    molecule.atoms.reserve(job.geometry.atoms.size());
    for (std::size_t k = 0; k < job.geometry.atoms.size(); ++k) {
        molecule.atoms.push_back(atom_of(job.geometry.atoms[k], k + 1, path));
    }

    TopologySource topology = TopologySource::None;
    if (const gaussian::ConnectivitySection* connectivity = job.connectivity()) {
        append_connectivity_bonds(*connectivity, molecule, path);
        if (!molecule.bonds.empty() || molecule.atoms.size() == 1) {
            topology = TopologySource::InputBondTable;
        }
    }

    InputSummary summary;
    summary.path = path;
    summary.format = InputFormat::GjfCom;
    summary.topology_source = topology;
    summary.frame_count = job_count;
    append_molecule(system, std::move(molecule), std::move(summary), {});
}

}  // namespace tarneda

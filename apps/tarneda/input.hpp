#pragma once
// The driver's input loader: every input file becomes one contiguous block
// of atoms of one merged molecule.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "chem/mol/molecule.hpp"

namespace tarneda {

/// Thrown by the loader; the message names the offending input.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class InputFormat : std::int32_t {
    Chg = 0,
    Xyz = 1,
    Extxyz = 2,
    Mol = 3,
    Sdf = 4,
    Mol2 = 5,
    GjfCom = 6,
};

enum class TopologySource : std::int32_t {
    None = 0,
    InputBondTable = 1,
    DistanceInferredSingleBonds = 2,
};

/// "CHG", "XYZ", "extxyz", "MOL", "SDF", "MOL2", "GJF/COM"; "unknown" otherwise.
std::string input_format_name(InputFormat format);
/// "none", "input bond table", "distance-inferred single bonds"; "unknown" otherwise.
std::string topology_source_name(TopologySource source);

struct InputLoadOptions {
    std::vector<std::string> inputs;
    std::uint64_t frame = 1;  ///< 1-based frame, record or Link1 job of every input
    std::string charge_property = "charge";
    std::optional<std::string> type_property;
};

struct InputSummary {
    std::string path;
    InputFormat format = InputFormat::Xyz;
    TopologySource topology_source = TopologySource::None;
    std::uint64_t frame_count = 0;
    std::uint64_t atom_offset = 0;
    std::uint64_t atom_count = 0;
    std::uint64_t charged_atom_count = 0;
};

struct LoadedSystem {
    tarn::chem::mol::Molecule molecule;
    std::vector<std::string> explicit_atom_types;
    std::vector<InputSummary> summaries;
    TopologySource topology_source = TopologySource::None;
};

/// Reads every input in order; throws InputError.
LoadedSystem load_inputs(const InputLoadOptions& options);

/// The format chosen by the file-name extension (compared lower-cased), or
/// none when the extension is not one the loader reads.
std::optional<InputFormat> input_format_for_path(std::string_view path);

/// The whole system's topology source: the only input's source, or, with
/// several inputs, InputBondTable only when every input has one.
TopologySource system_topology_source(const std::vector<InputSummary>& summaries);

/// Appends one input's molecule (and explicit types) to the system: fills the
/// summary's offset and counts, shifts the bonds by the offset and keeps only
/// atoms and bonds of `molecule`.
void append_molecule(LoadedSystem& system, tarn::chem::mol::Molecule molecule,
                     InputSummary summary, std::vector<std::string> explicit_types);

}  // namespace tarneda

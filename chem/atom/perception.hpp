#pragma once
// Atom environments from a molecule's bonds (or, without usable bonds, its
// coordinates): molecular graph with bond orders, ring bonds, simple cycles,
// aromatic rings, implicit hydrogens, hybridization and conjugation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chem/bond/perception.hpp"
#include "chem/mol/molecule.hpp"

namespace tarn::chem::atom {

enum class BondSource : std::int32_t {
    Auto = 0,        ///< input bonds when one of them is connected, else geometry
    InputBonds = 1,
    Geometry = 2,
};

struct AtomPerceptionOptions {
    BondSource bond_source = BondSource::Auto;
    /// Options of bond perception from geometry; bond orders are always assigned.
    bond::BondPerceptionOptions bond_perception{};
    bool perceive_aromaticity = true;
    std::uint64_t maximum_cycle_size = 14;    ///< longest simple cycle, in atoms
    std::uint64_t maximum_cycle_count = 4096; ///< most simple cycles recorded
};

enum class AtomPerceptionStatus : std::int32_t {
    Empty = 0,
    Complete = 1,
    Partial = 2,
    InvalidInput = 3,
};

/// "empty", "complete", "partial", "invalid input", else "unknown".
std::string atomPerceptionStatusName(AtomPerceptionStatus status);

enum class Hybridization : std::int32_t {
    Unknown = 0,
    SP = 1,
    SP2 = 2,
    SP3 = 3,
    SquarePlanar = 4,
    TrigonalBipyramidal = 5,
    Octahedral = 6,
};

/// "unknown", "sp", "sp2", "sp3", "square planar", "trigonal bipyramidal",
/// "octahedral"; other values "unknown".
std::string hybridizationName(Hybridization hybridization);

/// One ring: atoms in ring order, edge indices in the same order (the last
/// edge closes the ring).
struct RingInfo {
    std::vector<std::size_t> atoms;
    std::vector<std::size_t> edges;
    bool aromatic = false;
};

struct AtomEnvironment {
    std::string element;  ///< normalised element text
    std::int32_t atomic_number = 0;
    std::int32_t formal_charge = 0;
    std::int32_t degree = 0;
    std::int32_t heavy_neighbors = 0;
    std::int32_t hetero_neighbors = 0;
    std::int32_t hydrogen_neighbors = 0;
    std::int32_t implicit_hydrogens = 0;
    std::int32_t total_degree = 0;
    std::int32_t single_bonds = 0;
    std::int32_t double_bonds = 0;
    std::int32_t triple_bonds = 0;
    std::int32_t aromatic_bonds = 0;
    std::int32_t ring_bonds = 0;
    double bond_order_sum = 0.0;  ///< aromatic edges count 1.5
    std::int32_t smallest_ring_size = 0;
    Hybridization hybridization = Hybridization::Unknown;
    bool in_ring = false;
    bool aromatic = false;
    bool conjugated = false;
};

struct AtomPerceptionResult {
    AtomPerceptionStatus status = AtomPerceptionStatus::Empty;
    std::vector<AtomEnvironment> environments;
    std::vector<mol::Bond> bonds;  ///< one per graph edge, begin < end
    std::vector<RingInfo> rings;
    bool bonds_from_geometry = false;
    bool cycle_limit_reached = false;
    std::vector<std::string> warnings;

    bool success() const { return status != AtomPerceptionStatus::InvalidInput; }
    bool complete() const {
        return status == AtomPerceptionStatus::Empty || status == AtomPerceptionStatus::Complete;
    }
    std::string statusString() const { return atomPerceptionStatusName(status); }
};

AtomPerceptionResult perceiveAtomEnvironments(const mol::Molecule& molecule,
                                              const AtomPerceptionOptions& options = {});
AtomPerceptionResult perceiveAtomEnvironments(const std::vector<mol::Atom>& atoms,
                                              const std::vector<mol::Bond>& bonds,
                                              const AtomPerceptionOptions& options = {});

namespace detail {

struct Edge {
    mol::Bond bond;  ///< copy of the source bond, begin < end
    std::int32_t order = 1;
    bool aromatic = false;
    bool ring = false;
};

struct Graph {
    std::vector<Edge> edges;
    std::vector<std::vector<std::size_t>> incident_edges;  ///< per atom, in edge order
};

/// The atom at the other end of `edge` from `atom`.
std::size_t otherEnd(const Edge& edge, std::size_t atom);

struct PerceptionData {
    AtomPerceptionResult result;
    Graph graph;
};

PerceptionData perceiveAtomEnvironmentsImpl(const std::vector<mol::Atom>& atoms,
                                            const std::vector<mol::Bond>& bonds,
                                            const AtomPerceptionOptions& options);

}  // namespace detail

}  // namespace tarn::chem::atom

#pragma once
// Bonds and integer bond orders from Cartesian coordinates: element-pair
// distance cutoffs, per-atom bond limits, multiple-bond passes, electron
// bookkeeping and a bounded repair along conjugated systems.

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::chem::bond {

/// One atom as bond perception sees it.
struct Atom3D {
    std::string element;  ///< element text as read
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct BondPerceptionOptions {
    double scale_factor = 1.0;        ///< multiplies every cutoff; finite, > 0
    bool assign_bond_orders = false;  ///< false: connectivity only
    bool limit_bonds_per_atom = true; ///< keep at most the element's bond maximum
};

struct PerceivedBond {
    std::uint64_t begin = 0;  ///< begin < end
    std::uint64_t end = 0;
    std::int32_t order = 0;
    double distance = 0.0;
};

enum class BondPerceptionStatus : std::int32_t {
    Empty = 0,
    Ok = 1,
    WithElectron = 2,
    Carbene = 3,
    ConjugatedSystem = 4,
    UnknownElement = 5,
    ValenceUnresolved = 6,
    InvalidInput = 7,
};

/// "empty", "ok", "with electron", "carbene", "conjugated system",
/// "unknown element", "valence unresolved", "invalid input", else "unknown".
std::string bondPerceptionStatusName(BondPerceptionStatus status);

/// Square symmetric matrix of 32-bit ints, row by row.
using BondMatrix = std::vector<std::vector<std::int32_t>>;

struct BondPerceptionResult {
    BondPerceptionStatus status = BondPerceptionStatus::Empty;
    BondMatrix connectivity;  ///< 1 bonded, 0 not
    BondMatrix order_matrix;  ///< 0 not bonded, else the bond order
    std::vector<std::int32_t> electrons;           ///< donated-electron count per atom
    std::vector<std::int32_t> remaining_valences;  ///< per atom
    std::vector<PerceivedBond> bonds;              ///< matrixToBondList(order_matrix)
    std::vector<std::string> warnings;

    std::string statusString() const { return bondPerceptionStatusName(status); }
    /// Statuses 0 to 4.
    bool success() const;
};

/// Bonds (and, when asked, bond orders) from the atoms' coordinates.
BondPerceptionResult perceiveBonds(const std::vector<Atom3D>& atoms,
                                   const BondPerceptionOptions& options = {});

/// The connectivity matrix of perceiveBonds with bond orders switched off.
BondMatrix perceiveConnectivityMatrix(const std::vector<Atom3D>& atoms,
                                      const BondPerceptionOptions& options = {});

/// Every pair i < j with a positive matrix value, row-major, with its distance.
std::vector<PerceivedBond> matrixToBondList(const std::vector<Atom3D>& atoms,
                                            const BondMatrix& matrix);

namespace detail {

/// What perceiveBonds computes before it lays the bonds out as matrices.
/// Large inputs use this form so that memory stays linear in the bond count.
struct SparseBondPerception {
    BondPerceptionStatus status = BondPerceptionStatus::Empty;
    std::vector<PerceivedBond> bonds;  ///< sorted by (begin, end)
    std::vector<std::int32_t> electrons;
    std::vector<std::int32_t> remaining_valences;
    std::vector<std::string> warnings;
};

SparseBondPerception perceiveBondsSparse(const std::vector<Atom3D>& atoms,
                                         const BondPerceptionOptions& options);

}  // namespace detail

}  // namespace tarn::chem::bond

#pragma once
// Covalent-radius bond detection: two atoms are bonded when their distance
// does not exceed a scaled sum of their covalent radii plus a tolerance.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chem/bond/distance.hpp"

namespace tarn::chem::bond {

/// Bond order found by the detector; the values are spaced so that the
/// order times 0.01 is the conventional bond order.
enum class BondOrder : std::int32_t {
    None = 0,
    Single = 100,
    Resonance = 150,
    Double = 200,
    Triple = 300,
};

/// Element symbol to covalent radius in angstrom, ordered by symbol.
using RadiusMap = std::map<std::string, double, std::less<>>;

namespace utils {

/// "None", "Single", "Resonance", "Double", "Triple"; "Unknown" otherwise.
std::string bondOrderToString(BondOrder order);

/// 1.0, 1.5, 2.0, 3.0 for the four bond orders; 0 otherwise.
double bondOrderToValue(BondOrder order);

/// First character upper-cased, the rest lower-cased (C locale); no trimming.
std::string normalizeElement(std::string_view text);

/// Euclidean distance between two points.
inline double calculateDistance(double x1, double y1, double z1, double x2, double y2,
                                double z2) {
    return distance(Point3{x1, y1, z1}, Point3{x2, y2, z2});
}

}  // namespace utils

/// Outcome of one bond test.
struct BondInfo {
    BondOrder order = BondOrder::None;
    double threshold = 0.0;  ///< distance limit that matched (angstrom); 0 when none did
    double distance = 0.0;   ///< the distance that was tested

    std::string bondTypeStr() const { return utils::bondOrderToString(order); }
    double bondOrderValue() const { return utils::bondOrderToValue(order); }
};

/// Decides bonding from two element symbols and a distance. The numeric
/// fields are public and set by the user; a scale that is not positive
/// switches its test off.
class BondDetector {
public:
    /// Covalent radii of elements 1 to 96 (angstrom).
    static const RadiusMap BUILTIN_RADII;

    RadiusMap radii;  ///< starts as a copy of BUILTIN_RADII
    double single_scale = 1.1;
    double resonance_scale = -1.0;
    double double_scale = -1.0;
    double triple_scale = -1.0;
    double tolerance = 0.05;  ///< added to every threshold (angstrom)

    BondDetector();

    /// Radius of the normalised symbol; 0 when the table has none.
    double getRadius(std::string_view element) const;

    /// Tests triple, double, resonance and single bonds in that order and
    /// reports the first that matches.
    BondInfo detectBond(std::string_view element_a, std::string_view element_b,
                        double distance) const;

    /// One detectBond per position; an empty list when the lengths differ.
    std::vector<BondInfo> detectBonds(
        const std::vector<std::pair<std::string, std::string>>& element_pairs,
        const std::vector<double>& distances) const;

    /// The table's symbols in ascending order.
    std::vector<std::string> getAvailableElements() const;

    /// Merges a radius table given as text: per line, text from the first
    /// "#" is dropped; the first two tokens are a symbol and a radius; lines
    /// that do not read are skipped.
    void loadRadiiText(std::string_view text);

    /// Reads the file and merges it with loadRadiiText; false only when the
    /// file cannot be opened.
    bool loadRadiiFile(const std::string& path);
};

}  // namespace tarn::chem::bond

/*
 * Holds the bond-order name and value helpers, element-symbol normalisation and BondDetector's
 * covalent-radius test. A detector starts with a copy of the built-in radius table, and
 * loadRadiiText or loadRadiiFile can overwrite or add entries one symbol at a time. getRadius
 * looks up the normalised symbol. detectBond compares one distance against scaled radius sums,
 * trying triple first and single last, and detectBonds runs it over paired lists.
 */
#include "chem/bond/bond_detector.hpp"

#include <cctype>
#include <cmath>

#include "core/file.hpp"
#include "core/text.hpp"

namespace tarn::chem::bond {

namespace utils {

std::string bondOrderToString(BondOrder order) {
    switch (order) {
        case BondOrder::None:
            return "None";
        case BondOrder::Single:
            return "Single";
        case BondOrder::Resonance:
            return "Resonance";
        case BondOrder::Double:
            return "Double";
        case BondOrder::Triple:
            return "Triple";
    }
    // Reached only for a value that is not one of the five enumerators, such as an integer cast to
    // BondOrder.
    return "Unknown";
}

double bondOrderToValue(BondOrder order) {
    switch (order) {
        case BondOrder::Single:
            return 1.0;
        case BondOrder::Resonance:
            return 1.5;
        case BondOrder::Double:
            return 2.0;
        case BondOrder::Triple:
            return 3.0;
        case BondOrder::None:
            return 0.0;
    }
    // As with the name, a value outside the enumerators yields 0.
    return 0.0;
}

std::string normalizeElement(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        // Examples: "cL" and "CL" both become "Cl". Surrounding blanks are kept, so " C" becomes "
        // c", which no table key matches.
        out[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return out;
}

}  // namespace utils

const RadiusMap BondDetector::BUILTIN_RADII = {
    {"H", 0.31},  {"He", 0.28}, {"Li", 1.28}, {"Be", 0.96}, {"B", 0.84},  {"C", 0.76},
    {"N", 0.71},  {"O", 0.66},  {"F", 0.57},  {"Ne", 0.58}, {"Na", 1.66}, {"Mg", 1.41},
    {"Al", 1.21}, {"Si", 1.11}, {"P", 1.07},  {"S", 1.05},  {"Cl", 1.02}, {"Ar", 1.06},
    {"K", 2.03},  {"Ca", 1.76}, {"Sc", 1.7},  {"Ti", 1.6},  {"V", 1.53},  {"Cr", 1.39},
    {"Mn", 1.39}, {"Fe", 1.32}, {"Co", 1.26}, {"Ni", 1.24}, {"Cu", 1.32}, {"Zn", 1.22},
    {"Ga", 1.22}, {"Ge", 1.2},  {"As", 1.19}, {"Se", 1.2},  {"Br", 1.2},  {"Kr", 1.16},
    {"Rb", 2.2},  {"Sr", 1.95}, {"Y", 1.9},   {"Zr", 1.75}, {"Nb", 1.64}, {"Mo", 1.54},
    {"Tc", 1.47}, {"Ru", 1.46}, {"Rh", 1.42}, {"Pd", 1.39}, {"Ag", 1.45}, {"Cd", 1.44},
    {"In", 1.42}, {"Sn", 1.39}, {"Sb", 1.39}, {"Te", 1.38}, {"I", 1.39},  {"Xe", 1.4},
    {"Cs", 2.44}, {"Ba", 2.15}, {"La", 2.07}, {"Ce", 2.04}, {"Pr", 2.03}, {"Nd", 2.01},
    {"Pm", 1.99}, {"Sm", 1.98}, {"Eu", 1.98}, {"Gd", 1.96}, {"Tb", 1.94}, {"Dy", 1.92},
    {"Ho", 1.92}, {"Er", 1.89}, {"Tm", 1.9},  {"Yb", 1.87}, {"Lu", 1.87}, {"Hf", 1.75},
    {"Ta", 1.7},  {"W", 1.62},  {"Re", 1.51}, {"Os", 1.44}, {"Ir", 1.41}, {"Pt", 1.36},
    {"Au", 1.36}, {"Hg", 1.32}, {"Tl", 1.45}, {"Pb", 1.46}, {"Bi", 1.48}, {"Po", 1.4},
    {"At", 1.5},  {"Rn", 1.5},  {"Fr", 2.6},  {"Ra", 2.21}, {"Ac", 2.15}, {"Th", 2.06},
    {"Pa", 2.0},  {"U", 1.96},  {"Np", 1.9},  {"Pu", 1.87}, {"Am", 1.8},  {"Cm", 1.69},
};

BondDetector::BondDetector() : radii(BUILTIN_RADII) {}

double BondDetector::getRadius(std::string_view element) const {
    const auto it = radii.find(utils::normalizeElement(element));
    // An unknown symbol yields 0, and detectBond then reports no bond.
    return it == radii.end() ? 0.0 : it->second;
}

BondInfo BondDetector::detectBond(std::string_view element_a, std::string_view element_b,
                                  double distance) const {
    BondInfo info;
    info.distance = distance;
    const double radius_a = getRadius(element_a);
    const double radius_b = getRadius(element_b);
    // A missing radius, or a loaded zero or negative one, gives order None with threshold 0 and
    // only the distance filled in.
    if (radius_a <= 0.0 || radius_b <= 0.0) {
        return info;
    }
    const double radius_sum = radius_a + radius_b;
    // The scales need not be ordered, so the first enabled test whose threshold covers the
    // distance wins. With the defaults only the single test runs: for C–C the threshold is 1.1 ×
    // 1.52 + 0.05 = 1.722, so 1.54 gives Single with threshold 1.722.
    const std::pair<double, BondOrder> tests[] = {
        {triple_scale, BondOrder::Triple},
        {double_scale, BondOrder::Double},
        {resonance_scale, BondOrder::Resonance},
        {single_scale, BondOrder::Single},
    };
    for (const auto& [scale, order] : tests) {
        // Written as a negated comparison so that a NaN scale is skipped as well as zero or
        // negative ones.
        if (!(scale > 0.0)) {
            continue;
        }
        const double threshold = scale * radius_sum + tolerance;
        if (distance <= threshold) {
            info.order = order;
            info.threshold = threshold;
            return info;
        }
    }
    return info;
}

std::vector<BondInfo> BondDetector::detectBonds(
    const std::vector<std::pair<std::string, std::string>>& element_pairs,
    const std::vector<double>& distances) const {
    std::vector<BondInfo> out;
    // Mismatched lengths give the same empty result as two empty inputs.
    if (element_pairs.size() != distances.size()) {
        return out;
    }
    out.reserve(distances.size());
    for (std::size_t i = 0; i < distances.size(); ++i) {
        out.push_back(detectBond(element_pairs[i].first, element_pairs[i].second, distances[i]));
    }
    return out;
}

std::vector<std::string> BondDetector::getAvailableElements() const {
    std::vector<std::string> out;
    out.reserve(radii.size());
    for (const auto& entry : radii) {
        // The map keeps its keys sorted, so the symbols come out ascending and include any loaded
        // ones.
        out.push_back(entry.first);
    }
    return out;
}

namespace {

/// The next white-space separated token of `rest` (empty at the end);
/// `rest` keeps what follows it.
std::string_view next_token(std::string_view& rest) {
    std::size_t begin = 0;
    while (begin < rest.size() && core::text::is_split_blank(rest[begin])) {
        ++begin;
    }
    std::size_t end = begin;
    while (end < rest.size() && !core::text::is_split_blank(rest[end])) {
        ++end;
    }
    const std::string_view token = rest.substr(begin, end - begin);
    // The remainder starts at the blank after the token, so the next call skips it first.
    rest.remove_prefix(end);
    return token;
}

}  // namespace

void BondDetector::loadRadiiText(std::string_view text) {
    // Lines are walked in place and only the first two tokens of each are
    // looked at, so a huge file or a line with very many fields costs no
    // memory beyond the text itself.
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        // A last line without a newline takes the rest of the text, which ends the loop.
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
        // With no "#" the find yields npos and the whole line is kept.
        line = line.substr(0, line.find('#'));
        const std::string_view element = next_token(line);
        const std::string_view value = next_token(line);
        // Blank lines, comment-only lines and lines with a single token are skipped; tokens after
        // the second are ignored.
        if (value.empty()) {
            continue;
        }
        double radius = 0.0;
        // A radius of inf or nan would make every pair within the scan
        // cutoff bond (or none); such a line is treated as unreadable.
        if (!core::text::try_parse_double(value, radius) || !std::isfinite(radius)) {
            continue;
        }
        // Later lines replace earlier ones and built-in entries, and the key is normalised, so "cl
        // 1.0" replaces "Cl".
        radii[utils::normalizeElement(element)] = radius;
    }
}

bool BondDetector::loadRadiiFile(const std::string& path) {
    std::string text;
    if (core::read_file(path, text) != core::FileReadStatus::Ok) {
        // On a read failure the table is left as it was.
        return false;
    }
    // Returns true even when no line of the file could be read as a radius.
    loadRadiiText(text);
    return true;
}

}  // namespace tarn::chem::bond

/*
 * Checks the bond detector's built-in covalent radii, its default scales and the case-insensitive
 * radius lookup. It then checks how detectBond tries the bond orders in turn against scale * (r_a
 * + r_b) + tolerance, and how detectBonds pairs inputs by position. Further tests cover the
 * order-name helpers and loading radii from files or text. Each loader test builds its own
 * detector, so a merged radius never leaks into another test.
 */
#include "chem/bond/bond_detector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "chem/elements.hpp"

namespace {

using tarn::chem::bond::BondDetector;
using tarn::chem::bond::BondInfo;
using tarn::chem::bond::BondOrder;
namespace utils = tarn::chem::bond::utils;

// Root of the radii sample files; TARN_TEST_DATA_DIR must be defined at build time or this file
// does not compile.
const std::string kDataDir = std::string(TARN_TEST_DATA_DIR) + "/bond";

// Covalent radii for Z = 1..96, typed in atomic-number order from the
// published table (independent of the map literal in the library).
constexpr const char* kRadiiByAtomicNumber =
    "0.31 0.28 1.28 0.96 0.84 0.76 0.71 0.66 0.57 0.58 1.66 1.41 1.21 1.11 1.07 1.05 "
    "1.02 1.06 2.03 1.76 1.7 1.6 1.53 1.39 1.39 1.32 1.26 1.24 1.32 1.22 1.22 1.2 "
    "1.19 1.2 1.2 1.16 2.2 1.95 1.9 1.75 1.64 1.54 1.47 1.46 1.42 1.39 1.45 1.44 "
    "1.42 1.39 1.39 1.38 1.39 1.4 2.44 2.15 2.07 2.04 2.03 2.01 1.99 1.98 1.98 1.96 "
    "1.94 1.92 1.92 1.89 1.9 1.87 1.87 1.75 1.7 1.62 1.51 1.44 1.41 1.36 1.36 1.32 "
    "1.45 1.46 1.48 1.4 1.5 1.5 2.6 2.21 2.15 2.06 2.0 1.96 1.9 1.87 1.8 1.69";

// The string stream yields one expected radius per atomic number in order, so the z-th value read
// is compared with the map entry for symbols[z]; a short table fails the ASSERT on the read.
TEST(BuiltinRadii, CoverElementsOneToNinetySixWithTheTabulatedValues) {
    std::istringstream values(kRadiiByAtomicNumber);
    const auto& symbols = tarn::chem::elements::periodic_table_symbols();
    // Exactly 96 entries, so the absent "Bk" below confirms nothing past the table slipped in.
    ASSERT_EQ(BondDetector::BUILTIN_RADII.size(), 96u);
    for (std::size_t z = 1; z <= 96; ++z) {
        double expected = 0.0;
        ASSERT_TRUE(values >> expected) << z;
        const auto it = BondDetector::BUILTIN_RADII.find(symbols[z]);
        ASSERT_NE(it, BondDetector::BUILTIN_RADII.end()) << symbols[z];
        EXPECT_DOUBLE_EQ(it->second, expected) << symbols[z];
    }
    EXPECT_EQ(BondDetector::BUILTIN_RADII.count("Bk"), 0u);
}

// The three higher orders default to -1, which the detection cases below treat as switched off,
// leaving only the single-bond test active.
TEST(BondDetectorDefaults, AreSingleBondsOnlyWithTheUsualTolerance) {
    const BondDetector detector;
    EXPECT_EQ(detector.radii, BondDetector::BUILTIN_RADII);
    EXPECT_DOUBLE_EQ(detector.single_scale, 1.1);
    EXPECT_DOUBLE_EQ(detector.resonance_scale, -1.0);
    EXPECT_DOUBLE_EQ(detector.double_scale, -1.0);
    EXPECT_DOUBLE_EQ(detector.triple_scale, -1.0);
    EXPECT_DOUBLE_EQ(detector.tolerance, 0.05);
}

// Lookup normalises case but not whitespace, so " C" misses; unknown, empty and non-element
// symbols all give 0.0 instead of failing.
TEST(BondDetectorRadius, LooksUpTheNormalisedSymbol) {
    const BondDetector detector;
    struct Case {
        const char* element;
        double radius;
    };
    const Case cases[] = {
        {"C", 0.76}, {"cl", 1.02}, {"CL", 1.02}, {"Cl", 1.02}, {"fE", 1.32},
        {"Xx", 0.0}, {"", 0.0},    {" C", 0.0},  {"Bk", 0.0},  {"*", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(detector.getRadius(c.element), c.radius) << "'" << c.element << "'";
    }
}

// For an expected order of None the expected threshold is 0.0, because detectBond reports no
// threshold when nothing matched.
struct DetectCase {
    const char* label;
    double single_scale;
    double resonance_scale;
    double double_scale;
    double triple_scale;
    double tolerance;
    const char* a;
    const char* b;
    double distance;
    BondOrder order;
    double threshold;
};

// The cases show the order tried: triple, double, resonance, then single. At 1.46 the double limit
// 0.9 * 1.52 + 0.05 = 1.418 misses, but the resonance limit 0.95 * 1.52 + 0.05 = 1.494 hits. The
// reported threshold is the one for the order that matched.
TEST(BondDetectorDetectBond, TestsTheFourOrdersInTurn) {
    // Thresholds by hand: scale * (r_a + r_b) + tolerance.
    const DetectCase cases[] = {
        {"C-C at the single limit", 1.1, -1, -1, -1, 0.05, "C", "C", 1.72, BondOrder::Single,
         1.1 * 1.52 + 0.05},
        {"C-C just beyond", 1.1, -1, -1, -1, 0.05, "C", "C", 1.73, BondOrder::None, 0.0},
        {"unknown element", 1.1, -1, -1, -1, 0.05, "Xx", "C", 0.5, BondOrder::None, 0.0},
        {"lower-case chlorine", 1.1, -1, -1, -1, 0.05, "cl", "H", 1.3, BondOrder::Single,
         1.1 * 1.33 + 0.05},
        {"upper-case chlorine", 1.1, -1, -1, -1, 0.05, "CL", "H", 1.3, BondOrder::Single,
         1.1 * 1.33 + 0.05},
        {"double before single", 1.1, -1, 0.9, -1, 0.05, "C", "C", 1.40, BondOrder::Double,
         0.9 * 1.52 + 0.05},
        {"double misses, single hits", 1.1, -1, 0.9, -1, 0.05, "C", "C", 1.45, BondOrder::Single,
         1.1 * 1.52 + 0.05},
        {"triple first", 1.1, 0.95, 0.9, 0.8, 0.05, "C", "C", 1.2, BondOrder::Triple,
         0.8 * 1.52 + 0.05},
        {"resonance between double and single", 1.1, 0.95, 0.9, 0.8, 0.05, "C", "C", 1.46,
         BondOrder::Resonance, 0.95 * 1.52 + 0.05},
        {"single switched off", 0.0, -1, -1, -1, 0.05, "C", "C", 1.0, BondOrder::None, 0.0},
        {"zero tolerance", 1.0, -1, -1, -1, 0.0, "O", "H", 0.97, BondOrder::Single, 0.97},
        {"negative distance still compares", 1.1, -1, -1, -1, 0.05, "H", "H", -1.0,
         BondOrder::Single, 1.1 * 0.62 + 0.05},
    };
    // A fresh detector per case keeps one case's scales from carrying into the next.
    for (const DetectCase& c : cases) {
        BondDetector detector;
        detector.single_scale = c.single_scale;
        detector.resonance_scale = c.resonance_scale;
        detector.double_scale = c.double_scale;
        detector.triple_scale = c.triple_scale;
        detector.tolerance = c.tolerance;
        const BondInfo info = detector.detectBond(c.a, c.b, c.distance);
        EXPECT_EQ(info.order, c.order) << c.label;
        // Compared with a margin because products such as 1.1 * 1.52 are not exact in binary
        // floating point.
        EXPECT_NEAR(info.threshold, c.threshold, 1e-12) << c.label;
        EXPECT_DOUBLE_EQ(info.distance, c.distance) << c.label;
    }
}

// Default single limit for carbon: 1.1 * (0.76 + 0.76) + 0.05 = 1.722, so 1.72 bonds and 1.73 does
// not. The miss still echoes the distance.
TEST(BondDetectorDetectBond, CarbonPairLimits) {
    const BondDetector detector;
    const BondInfo bonded = detector.detectBond("C", "C", 1.72);
    EXPECT_EQ(bonded.order, BondOrder::Single);
    EXPECT_NEAR(bonded.threshold, 1.722, 1e-12);
    const BondInfo apart = detector.detectBond("C", "C", 1.73);
    EXPECT_EQ(apart.order, BondOrder::None);
    EXPECT_EQ(apart.threshold, 0.0);
    EXPECT_EQ(apart.distance, 1.73);
}

// A negative, zero or NaN radius on either side yields None, even at a distance of 0.1 that would
// pass any positive limit.
TEST(BondDetectorDetectBond, NonPositiveOrNanRadiusNeverBonds) {
    BondDetector detector;
    detector.radii["C"] = -0.5;
    detector.radii["N"] = 0.0;
    detector.radii["O"] = std::numeric_limits<double>::quiet_NaN();
    for (const char* element : {"C", "N", "O"}) {
        EXPECT_EQ(detector.detectBond(element, "H", 0.1).order, BondOrder::None) << element;
        EXPECT_EQ(detector.detectBond("H", element, 0.1).order, BondOrder::None) << element;
    }
}

TEST(BondDetectorDetectBonds, OnePerPositionOrNothingOnLengthMismatch) {
    const BondDetector detector;
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"C", "C"}, {"O", "H"}, {"Xx", "H"}};
    const auto mismatched = detector.detectBonds(pairs, {1.5, 1.0});
    EXPECT_TRUE(mismatched.empty());

    const auto infos = detector.detectBonds(pairs, {1.5, 2.0, 0.5});
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[0].order, BondOrder::Single);
    EXPECT_EQ(infos[1].order, BondOrder::None);
    EXPECT_EQ(infos[1].distance, 2.0);
    EXPECT_EQ(infos[2].order, BondOrder::None);
    EXPECT_TRUE(detector.detectBonds({}, {}).empty());
}

// The enum's underlying values are the bond orders times 100 (Resonance 150, Triple 300). Values
// outside the named set map to "Unknown" and 0.0, and the BondInfo helpers must agree with the
// free functions.
TEST(BondUtils, OrderNamesAndValues) {
    struct Case {
        BondOrder order;
        const char* name;
        double value;
    };
    const Case cases[] = {
        {BondOrder::None, "None", 0.0},
        {BondOrder::Single, "Single", 1.0},
        {BondOrder::Resonance, "Resonance", 1.5},
        {BondOrder::Double, "Double", 2.0},
        {BondOrder::Triple, "Triple", 3.0},
        {static_cast<BondOrder>(1), "Unknown", 0.0},
        {static_cast<BondOrder>(-100), "Unknown", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utils::bondOrderToString(c.order), c.name);
        EXPECT_EQ(utils::bondOrderToValue(c.order), c.value) << c.name;
        BondInfo info;
        info.order = c.order;
        EXPECT_EQ(info.bondTypeStr(), c.name);
        EXPECT_EQ(info.bondOrderValue(), c.value) << c.name;
    }
    EXPECT_EQ(static_cast<std::int32_t>(BondOrder::Resonance), 150);
    EXPECT_EQ(static_cast<std::int32_t>(BondOrder::Triple), 300);
}

// Normalisation upper-cases the first character and lower-cases the rest without trimming, so a
// leading space stays put and " c" is unchanged.
TEST(BondUtils, NormalizeElementAndDistance) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"c", "C"}, {"CL", "Cl"}, {"fE", "Fe"}, {" c", " c"}, {"xX1", "Xx1"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(utils::normalizeElement(in), out) << "'" << in << "'";
    }
    EXPECT_DOUBLE_EQ(utils::calculateDistance(0, 0, 0, 3, 4, 0), 5.0);
    EXPECT_DOUBLE_EQ(utils::calculateDistance(1, 2, 3, 1, 2, 3), 0.0);
    EXPECT_DOUBLE_EQ(utils::calculateDistance(-1, -1, -1, 1, 1, 1), std::sqrt(12.0));
}

// 96 built-in symbols plus the added "Xx" give 97. The sort is plain string order, which puts "Ac"
// first and "Zr" last.
TEST(BondDetectorElements, ListedInAscendingSymbolOrder) {
    BondDetector detector;
    detector.radii["Xx"] = 1.0;
    const std::vector<std::string> elements = detector.getAvailableElements();
    ASSERT_EQ(elements.size(), 97u);
    EXPECT_TRUE(std::is_sorted(elements.begin(), elements.end()));
    EXPECT_EQ(elements.front(), "Ac");
    EXPECT_EQ(elements.back(), "Zr");
    EXPECT_NE(std::find(elements.begin(), elements.end(), "Xx"), elements.end());
}

// The sample file overrides C, Fe and N but adds no key, since the size stays 96; lines keyed
// "Bad" or "#" are not merged.
TEST(BondDetectorRadiiFile, MergesReadableLinesOnly) {
    BondDetector detector;
    ASSERT_TRUE(detector.loadRadiiFile(kDataDir + "/radii_sample.txt"));
    EXPECT_DOUBLE_EQ(detector.getRadius("C"), 0.70);
    EXPECT_DOUBLE_EQ(detector.getRadius("Fe"), 1.20);
    EXPECT_DOUBLE_EQ(detector.getRadius("N"), 0.71);
    EXPECT_EQ(detector.radii.size(), 96u);
    EXPECT_EQ(detector.radii.count("Bad"), 0u);
    EXPECT_EQ(detector.radii.count("#"), 0u);
}

// Builds the very long inputs used to stress the text parser.
std::string repeated(const std::string& piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// The cases set the line rules: the first two whitespace-separated fields are element and radius,
// and '#' starts a comment even when glued to the value. A Fortran D exponent is read, while nan,
// inf and partly numeric values are rejected, leaving O at its built-in 0.66. A negative radius is
// stored, and a later line overrides an earlier one.
TEST(BondDetectorRadiiFile, TextVariants) {
    struct Case {
        const char* label;
        std::string text;
        const char* element;
        double radius;
        std::size_t size;
    };
    const Case cases[] = {
        {"CRLF endings", "C 0.70\r\nO 0.60\r\n", "O", 0.60, 96},
        {"no final line feed", "O 0.60", "O", 0.60, 96},
        {"comment after the value", "O 0.60 # from a table", "O", 0.60, 96},
        {"comment glued to the value", "O 0.60#x", "O", 0.60, 96},
        {"comment before the value", "O # 0.60", "O", 0.66, 96},
        {"new element", "xX 1.5", "Xx", 1.5, 97},
        {"later line wins", "O 0.60\nO 0.61", "O", 0.61, 96},
        {"tabs and extra columns", "\tO\t0.60\t1\t2", "O", 0.60, 96},
        {"Fortran exponent", "O 6.0D-01", "O", 0.60, 96},
        {"unparsable number", "O 0.6x", "O", 0.66, 96},
        {"nan is not a radius", "O nan", "O", 0.66, 96},
        {"inf is not a radius", "O inf", "O", 0.66, 96},
        {"negative radius is kept", "O -1", "O", -1.0, 96},
        {"single token", "O", "O", 0.66, 96},
        {"empty text", "", "O", 0.66, 96},
        {"a million more fields", "O 0.60" + repeated(" 1", 1000000), "O", 0.60, 96},
        {"a million blanks first", std::string(1000000, ' ') + "O 0.60", "O", 0.60, 96},
        {"vertical tab and form feed separate", "O\v0.60\f1", "O", 0.60, 96},
    };
    for (const Case& c : cases) {
        BondDetector detector;
        detector.loadRadiiText(c.text);
        EXPECT_DOUBLE_EQ(detector.getRadius(c.element), c.radius) << c.label;
        // The size column shows whether a line added a new element (97) or only replaced an
        // existing one (96).
        EXPECT_EQ(detector.radii.size(), c.size) << c.label;
    }
}

// An unopenable path, a directory or an empty path returns false and leaves the radii exactly as
// built in.
TEST(BondDetectorRadiiFile, UnopenablePathsReportFalse) {
    BondDetector detector;
    EXPECT_FALSE(detector.loadRadiiFile(kDataDir + "/no_such_radii.txt"));
    EXPECT_FALSE(detector.loadRadiiFile(kDataDir));
    EXPECT_FALSE(detector.loadRadiiFile(""));
    EXPECT_EQ(detector.radii, BondDetector::BUILTIN_RADII);
}

// The file sets C to 0.70, so the single limit becomes 1.1 * 1.40 + 0.05 = 1.59: 1.59 bonds and
// 1.60 does not.
TEST(BondDetectorRadiiFile, FileRadiusChangesDetection) {
    BondDetector detector;
    ASSERT_TRUE(detector.loadRadiiFile(kDataDir + "/radii_sample.txt"));
    // With C at 0.70: 1.1 * 1.40 + 0.05 = 1.59.
    EXPECT_EQ(detector.detectBond("C", "C", 1.60).order, BondOrder::None);
    const BondInfo info = detector.detectBond("C", "C", 1.59);
    EXPECT_EQ(info.order, BondOrder::Single);
    EXPECT_NEAR(info.threshold, 1.59, 1e-12);
}

}  // namespace

/*
 * Tests auto_fragment, which turns a list of atoms into detected bonds and fragment groups. It
 * checks the options, then the coordinates, then the pinned fragments. It then detects bonds
 * between unpinned atoms within a cutoff and numbers each connected component. An error at one
 * stage ends the call with InvalidInput before later stages report anything, and an empty atom
 * list returns Empty before any check. Pinned fragments keep their ids, automatic ids count up
 * from first_fragment_id and skip pinned ids, and groups come back sorted by id. Warnings such as
 * a missing radius lower the status to Partial instead of failing.
 */
#include "chem/fragment/autofrag.hpp"

#include "tests/chem/fragment/fragment_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using tarn_test::GroupView;
using tarn_test::make_atom;

using tarn::chem::bond::BondDetector;
using tarn::chem::fragment::auto_fragment;
using tarn::chem::fragment::AutoFragmentOptions;
using tarn::chem::fragment::AutoFragmentResult;
using tarn::chem::fragment::DisjointSets;
using tarn::chem::fragment::FragmentGroup;
using tarn::chem::fragment::FragmentPartitionStatus;
using tarn::chem::fragment::number_components;
using tarn::chem::fragment::PinnedFragment;
using tarn::chem::mol::Atom;
using tarn::chem::mol::Bond;
using tarn::model::DiagnosticSeverity;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Unwraps the result so that the shared support helper can view its partition.
std::vector<GroupView> groups_of(const AutoFragmentResult& result) {
    return tarn_test::groups_of(result.partition);
}

// TIP3P-like water geometry (O-H 0.9572, angle 104.52) shifted by (dx, dy, dz).
void add_water(std::vector<Atom>& atoms, double dx, double dy = 0.0, double dz = 0.0) {
    atoms.push_back(make_atom("O", dx, dy, dz));
    // The second hydrogen is also 0.9572 from the oxygen: (-0.24, 0.9266) gives sqrt(0.0576 +
    // 0.8586) = sqrt(0.9162) = 0.9572.
    atoms.push_back(make_atom("H", dx + 0.9572, dy, dz));
    atoms.push_back(make_atom("H", dx - 0.2400, dy + 0.9266, dz));
}

// Places the waters along x every spacing angstroms, so water k holds atoms 3k to 3k+2 with its
// oxygen first. The tests expect no bonds between neighbours 3.0 apart.
std::vector<Atom> waters(int count, double spacing = 3.0) {
    std::vector<Atom> atoms;
    for (int k = 0; k < count; ++k) {
        add_water(atoms, spacing * k);
    }
    return atoms;
}

// Returns the bond ends as (begin, end) index pairs in the order the result lists them.
std::vector<std::pair<std::size_t, std::size_t>> bond_ends(const AutoFragmentResult& result) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const Bond& bond : result.bonds) {
        out.emplace_back(bond.begin, bond.end);
    }
    return out;
}

// Joins code and message so that one comparison checks both, together with their order.
std::vector<std::string> messages(const AutoFragmentResult& result) {
    std::vector<std::string> out;
    for (const auto& diagnostic : result.diagnostics) {
        out.push_back(diagnostic.code + ": " + diagnostic.message);
    }
    return out;
}

TEST(AutoFragment, TwoWatersGiveTwoFragmentsAndFourBonds) {
    // Default options give ids 1 and 2 and one bond per O-H pair. Each bond has order 1, and its
    // remaining fields stay empty or zero.
    const AutoFragmentResult result = auto_fragment(waters(2), AutoFragmentOptions{});
    EXPECT_EQ(result.status, FragmentPartitionStatus::Complete);
    EXPECT_TRUE(result.diagnostics.empty());
    const std::vector<GroupView> expected = {{1, "", {0, 1, 2}}, {2, "", {3, 4, 5}}};
    EXPECT_EQ(groups_of(result), expected);
    const std::vector<std::pair<std::size_t, std::size_t>> ends = {{0, 1}, {0, 2}, {3, 4}, {3, 5}};
    EXPECT_EQ(bond_ends(result), ends);
    for (const Bond& bond : result.bonds) {
        EXPECT_EQ(bond.order, 1);
        EXPECT_EQ(bond.type, "");
        EXPECT_TRUE(bond.connected);
        EXPECT_EQ(bond.stereo, 0);
        EXPECT_EQ(bond.id, 0);
        EXPECT_EQ(bond.status_bits, "");
    }
    // fragment_index_by_atom holds positions in groups, starting at 0, not fragment ids, which
    // start at 1.
    EXPECT_EQ(result.partition.fragment_index_by_atom,
              (std::vector<std::size_t>{0, 0, 0, 1, 1, 1}));
}

TEST(AutoFragment, ComponentsAreNumberedByTheirLowestAtom) {
    // Two waters with interleaved atom order: A B B A A B.
    const std::vector<Atom> atoms = {
        make_atom("O", 0, 0, 0),      make_atom("O", 5, 0, 0),      make_atom("H", 5.9572, 0, 0),
        make_atom("H", 0.9572, 0, 0), make_atom("H", -0.24, 0.9266, 0), make_atom("H", 4.76, 0.9266, 0),
    };
    // Ids follow the lowest atom index of each component. Atom 0 lies in water A, so A gets id 1.
    // Atoms within a group and bond ends are listed in ascending index order.
    const AutoFragmentResult result = auto_fragment(atoms, AutoFragmentOptions{});
    const std::vector<GroupView> expected = {{1, "", {0, 3, 4}}, {2, "", {1, 2, 5}}};
    EXPECT_EQ(groups_of(result), expected);
    const std::vector<std::pair<std::size_t, std::size_t>> ends = {{0, 3}, {0, 4}, {1, 2}, {1, 5}};
    EXPECT_EQ(bond_ends(result), ends);
}

struct PinCase {
    const char* label;
    std::int32_t first_id;
    std::vector<PinnedFragment> pinned;
    std::vector<GroupView> groups;
};

TEST(AutoFragment, PinnedFragmentsAndComponentNumbering) {
    // Automatic ids count up from first_id and skip any id already pinned. In the second case
    // water 1 takes 5, 6 is pinned, so water 3 takes 7. In the last case the two id-3 entries
    // merge into one group listing atoms 0, 1 and 2 once. It takes the name "late" without a
    // warning because the earlier entry had no name.
    const PinCase cases[] = {
        {"pinned id 1 pushes components to 2",
         1,
         {{1, "solute", {0, 1, 2}}},
         {{1, "solute", {0, 1, 2}}, {2, "", {3, 4, 5}}, {3, "", {6, 7, 8}}, {4, "", {9, 10, 11}}}},
        {"first id 5 and pinned 6",
         5,
         {{6, "", {3, 4, 5}}},
         {{5, "", {0, 1, 2}}, {6, "", {3, 4, 5}}, {7, "", {6, 7, 8}}, {8, "", {9, 10, 11}}}},
        {"pinned ids far above are skipped only when reached",
         1,
         {{2, "b", {9, 10, 11}}, {1, "a", {6, 7, 8}}},
         {{1, "a", {6, 7, 8}}, {2, "b", {9, 10, 11}}, {3, "", {0, 1, 2}}, {4, "", {3, 4, 5}}}},
        {"one entry split over two lists and repeated atoms",
         1,
         {{3, "", {2, 0}}, {3, "late", {1, 0}}},
         {{1, "", {3, 4, 5}}, {2, "", {6, 7, 8}}, {3, "late", {0, 1, 2}}, {4, "", {9, 10, 11}}}},
    };
    for (const PinCase& c : cases) {
        AutoFragmentOptions options;
        options.first_fragment_id = c.first_id;
        options.pinned = c.pinned;
        const AutoFragmentResult result = auto_fragment(waters(4), options);
        EXPECT_EQ(result.status, FragmentPartitionStatus::Complete) << c.label;
        EXPECT_TRUE(result.diagnostics.empty()) << c.label;
        // Groups come back in id order, whatever order the pinned entries were given in.
        EXPECT_EQ(groups_of(result), c.groups) << c.label;
    }
}

TEST(AutoFragment, PinnedAtomsAreNeverBonded) {
    AutoFragmentOptions options;
    // The whole first water pinned: none of its O-H bonds is detected.
    options.pinned = {{4, "", {0, 1, 2}}};
    AutoFragmentResult result = auto_fragment(waters(2), options);
    // Water 2 is the only component left, so it takes id 1, below the pinned id 4.
    EXPECT_EQ(bond_ends(result), (std::vector<std::pair<std::size_t, std::size_t>>{{3, 4}, {3, 5}}));
    EXPECT_EQ(groups_of(result),
              (std::vector<GroupView>{{1, "", {3, 4, 5}}, {4, "", {0, 1, 2}}}));

    // Only the oxygen pinned: its hydrogens become one-atom fragments.
    options.pinned = {{1, "", {0}}};
    result = auto_fragment(waters(2), options);
    EXPECT_EQ(bond_ends(result), (std::vector<std::pair<std::size_t, std::size_t>>{{3, 4}, {3, 5}}));
    // Hydrogens 1 and 2 lose their only bond partner. They become separate components numbered 2
    // and 3 after the pinned 1, and water 2 follows with 4.
    EXPECT_EQ(groups_of(result), (std::vector<GroupView>{
                                     {1, "", {0}}, {2, "", {1}}, {3, "", {2}}, {4, "", {3, 4, 5}}}));
    EXPECT_EQ(result.status, FragmentPartitionStatus::Complete);
}

TEST(AutoFragment, MissingRadiiWarnOncePerSymbolInOrder) {
    std::vector<Atom> atoms = waters(1);
    atoms.push_back(make_atom("Xx", 10, 0, 0));
    atoms.push_back(make_atom("xx", 10.5, 0, 0));
    atoms.push_back(make_atom("*", 20, 0, 0));
    atoms.push_back(make_atom("Bk", 30, 0, 0));
    atoms.push_back(make_atom(" Bk ", 30.2, 0, 0));
    const AutoFragmentResult result = auto_fragment(atoms, AutoFragmentOptions{});
    EXPECT_EQ(result.status, FragmentPartitionStatus::Partial);
    // Xx and xx, and Bk and " Bk ", are the same symbols after trimming and case folding, so three
    // warnings cover five atoms. The warnings are sorted by symbol ('*', 'Bk', 'Xx') rather than
    // listed by first appearance.
    const std::vector<std::string> expected = {
        "fragment.autofrag.missing-radius: no covalent radius is available for element '*'; "
        "its atoms cannot form detected bonds",
        "fragment.autofrag.missing-radius: no covalent radius is available for element 'Bk'; "
        "its atoms cannot form detected bonds",
        "fragment.autofrag.missing-radius: no covalent radius is available for element 'Xx'; "
        "its atoms cannot form detected bonds",
    };
    EXPECT_EQ(messages(result), expected);
    for (const auto& diagnostic : result.diagnostics) {
        EXPECT_EQ(diagnostic.severity, DiagnosticSeverity::Warning);
    }
    // The water is group 0 and each atom without a radius forms its own group: group g holds atom
    // g + 2, from atom 3 to atom 7.
    ASSERT_EQ(result.partition.groups.size(), 6u);
    for (std::size_t g = 1; g < 6; ++g) {
        EXPECT_EQ(result.partition.groups[g].atoms, std::vector<std::size_t>{g + 2});
    }
}

TEST(AutoFragment, OnlyMissingRadiusAtomsGiveOneAtomFragments) {
    const std::vector<Atom> atoms = {make_atom("Xx", 0, 0, 0), make_atom("Xx", 0.1, 0, 0),
                                     make_atom("Xx", 0.2, 0, 0)};
    const AutoFragmentResult result = auto_fragment(atoms, AutoFragmentOptions{});
    EXPECT_EQ(result.status, FragmentPartitionStatus::Partial);
    // One symbol gives one warning however many atoms use it. The atoms form no bonds even 0.1
    // apart, so they end up as three one-atom groups.
    EXPECT_EQ(result.diagnostics.size(), 1u);
    EXPECT_TRUE(result.bonds.empty());
    EXPECT_EQ(groups_of(result),
              (std::vector<GroupView>{{1, "", {0}}, {2, "", {1}}, {3, "", {2}}}));
}

struct OptionCase {
    const char* label;
    AutoFragmentOptions options;
    std::vector<std::string> codes;
};

// Applies one change to default options. The case lambdas capture nothing, so they convert to this
// function pointer.
AutoFragmentOptions with(void (*change)(AutoFragmentOptions&)) {
    AutoFragmentOptions options;
    change(options);
    return options;
}

TEST(AutoFragment, OptionChecksReportEveryFailureAndSkipCoordinates) {
    const OptionCase cases[] = {
        {"cutoff 0", with([](AutoFragmentOptions& o) { o.cutoff_angstrom = 0.0; }),
         {"fragment.autofrag.cutoff"}},
        {"cutoff nan", with([](AutoFragmentOptions& o) { o.cutoff_angstrom = kNan; }),
         {"fragment.autofrag.cutoff"}},
        {"cutoff inf", with([](AutoFragmentOptions& o) { o.cutoff_angstrom = kInf; }),
         {"fragment.autofrag.cutoff"}},
        {"negative tolerance", with([](AutoFragmentOptions& o) { o.tolerance_angstrom = -0.01; }),
         {"fragment.autofrag.tolerance"}},
        {"nan tolerance", with([](AutoFragmentOptions& o) { o.tolerance_angstrom = kNan; }),
         {"fragment.autofrag.tolerance"}},
        {"single scale 0", with([](AutoFragmentOptions& o) { o.single_scale = 0.0; }),
         {"fragment.autofrag.single-scale"}},
        {"single scale inf", with([](AutoFragmentOptions& o) { o.single_scale = kInf; }),
         {"fragment.autofrag.single-scale"}},
        {"double scale nan", with([](AutoFragmentOptions& o) { o.double_scale = kNan; }),
         {"fragment.autofrag.optional-scale"}},
        {"two optional scales bad, one error",
         with([](AutoFragmentOptions& o) {
             // Triple, double and resonance scales share one optional-scale check, so two bad
             // values still give a single error.
             o.triple_scale = -kInf;
             o.resonance_scale = kNan;
         }),
         {"fragment.autofrag.optional-scale"}},
        {"first id 0", with([](AutoFragmentOptions& o) { o.first_fragment_id = 0; }),
         {"fragment.autofrag.first-id"}},
        {"all five, in order",
         with([](AutoFragmentOptions& o) {
             o.cutoff_angstrom = -1;
             o.tolerance_angstrom = -1;
             o.single_scale = -1;
             o.resonance_scale = kInf;
             o.first_fragment_id = -5;
             o.pinned = {{0, "", {99}}};
         }),
         {"fragment.autofrag.cutoff", "fragment.autofrag.tolerance",
          "fragment.autofrag.single-scale", "fragment.autofrag.optional-scale",
          "fragment.autofrag.first-id"}},
    };
    std::vector<Atom> atoms = waters(2);
    atoms[1].x = kNan;  // would be a coordinate error if the options passed
    // Option errors end the call. The NaN coordinate, and in the last case the bad pinned entry,
    // are never reported, and no bonds or groups are built.
    for (const OptionCase& c : cases) {
        const AutoFragmentResult result = auto_fragment(atoms, c.options);
        EXPECT_EQ(result.status, FragmentPartitionStatus::InvalidInput) << c.label;
        std::vector<std::string> codes;
        for (const auto& diagnostic : result.diagnostics) {
            codes.push_back(diagnostic.code);
            EXPECT_EQ(diagnostic.severity, DiagnosticSeverity::Error) << c.label;
        }
        EXPECT_EQ(codes, c.codes) << c.label;
        EXPECT_TRUE(result.partition.groups.empty()) << c.label;
        EXPECT_TRUE(result.bonds.empty()) << c.label;
    }
}

TEST(AutoFragment, OptionMessagesAreExact) {
    AutoFragmentOptions options;
    options.cutoff_angstrom = 0;
    options.tolerance_angstrom = -1;
    options.single_scale = 0;
    options.double_scale = kNan;
    options.first_fragment_id = 0;
    // Each failing check adds exactly one message, in the same order as the codes in the previous
    // test.
    const AutoFragmentResult result = auto_fragment(waters(1), options);
    const std::vector<std::string> expected = {
        "fragment.autofrag.cutoff: cutoff_angstrom must be a finite positive value",
        "fragment.autofrag.tolerance: tolerance_angstrom must be a finite non-negative value",
        "fragment.autofrag.single-scale: the single-bond scale factor must be finite and positive",
        "fragment.autofrag.optional-scale: optional bond scale factors must be finite",
        "fragment.autofrag.first-id: first_fragment_id must be positive",
    };
    EXPECT_EQ(messages(result), expected);
}

TEST(AutoFragment, NonFiniteCoordinatesAreReportedPerAtom) {
    std::vector<Atom> atoms = waters(2);
    atoms[1].x = kNan;
    atoms[3].z = -kInf;
    atoms[5].y = kInf;
    AutoFragmentOptions options;
    options.pinned = {{0, "", {}}};  // not reached: coordinates end the call first
    // Atoms are reported by 1-based number, so indices 1, 3 and 5 become atoms 2, 4 and 6. Each
    // bad atom gets its own error rather than the first one stopping the scan.
    const AutoFragmentResult result = auto_fragment(atoms, options);
    EXPECT_EQ(result.status, FragmentPartitionStatus::InvalidInput);
    const std::vector<std::string> expected = {
        "fragment.autofrag.coordinate: atom 2 has non-finite Cartesian coordinates",
        "fragment.autofrag.coordinate: atom 4 has non-finite Cartesian coordinates",
        "fragment.autofrag.coordinate: atom 6 has non-finite Cartesian coordinates",
    };
    EXPECT_EQ(messages(result), expected);
}

struct PinErrorCase {
    const char* label;
    std::vector<PinnedFragment> pinned;
    std::vector<std::string> messages;
    FragmentPartitionStatus status;
};

TEST(AutoFragment, PinningProblems) {
    // Atom numbers in messages are 1-based: index 1 is atom 2. Indices 6 and 7, past the six
    // atoms, are reported as 7 and 8, while the valid 0 is not reported. For the largest size_t
    // the printed number is one past it, 18446744073709551616, not wrapped round to 0.
    const PinErrorCase cases[] = {
        {"same atom pinned to 1 and 2",
         {{1, "", {0, 1}}, {2, "", {4, 1}}},
         {"fragment.autofrag.pinned-overlap: atom 2 is pinned to both fragment 1 and fragment 2"},
         FragmentPartitionStatus::InvalidInput},
        {"id 0 and id -3 are skipped with an error each",
         {{0, "", {0}}, {-3, "", {1}}, {2, "", {2}}},
         {"fragment.autofrag.pinned-id: pinned fragment identifiers must be positive",
          "fragment.autofrag.pinned-id: pinned fragment identifiers must be positive"},
         FragmentPartitionStatus::InvalidInput},
        {"out-of-range atoms, every one reported",
         {{2, "", {6, 0, 7}}},
         {"fragment.autofrag.pinned-range: pinned fragment 2 contains out-of-range atom 7",
          "fragment.autofrag.pinned-range: pinned fragment 2 contains out-of-range atom 8"},
         FragmentPartitionStatus::InvalidInput},
        {"largest index printed without wrapping",
         {{2, "", {std::numeric_limits<std::size_t>::max()}}},
         {"fragment.autofrag.pinned-range: pinned fragment 2 contains out-of-range atom "
          "18446744073709551616"},
         FragmentPartitionStatus::InvalidInput},
        {"two names keep the first, a warning only",
         {{2, "first", {0}}, {2, "first", {1}}, {2, "second", {1, 2}}},
         {"fragment.autofrag.pinned-name: pinned fragment 2 has multiple names; kept 'first'"},
         FragmentPartitionStatus::Partial},
        {"an unnamed entry after a named one also differs",
         {{2, "", {0}}, {2, "first", {1}}, {2, "", {2}}},
         {"fragment.autofrag.pinned-name: pinned fragment 2 has multiple names; kept 'first'"},
         FragmentPartitionStatus::Partial},
        {"a pinned entry without atoms makes an empty group",
         {{4, "", {}}},
         {"fragment.partition.empty-fragment: fragment 4 contains no atoms"},
         FragmentPartitionStatus::InvalidInput},
    };
    // Names conflict only between two named entries, or when an unnamed entry follows a named one;
    // an unnamed entry before a named one is fine. The first name is kept and the conflict is only
    // a warning, giving Partial. An entry with no atoms is reported with the partition's own
    // empty-fragment code.
    for (const PinErrorCase& c : cases) {
        AutoFragmentOptions options;
        options.pinned = c.pinned;
        const AutoFragmentResult result = auto_fragment(waters(2), options);
        EXPECT_EQ(result.status, c.status) << c.label;
        EXPECT_EQ(messages(result), c.messages) << c.label;
    }
}

TEST(AutoFragment, OverlapErrorEndsBeforeScanning) {
    AutoFragmentOptions options;
    options.pinned = {{1, "", {4}}, {2, "", {4}}};
    std::vector<Atom> atoms = waters(2);
    atoms.push_back(make_atom("Xx", 50, 0, 0));
    // The Xx atom would otherwise draw a missing-radius warning. Only the overlap error appears,
    // so the overlap check comes before any bond scan.
    const AutoFragmentResult result = auto_fragment(atoms, options);
    EXPECT_EQ(result.status, FragmentPartitionStatus::InvalidInput);
    EXPECT_EQ(messages(result),
              (std::vector<std::string>{"fragment.autofrag.pinned-overlap: atom 5 is pinned to "
                                        "both fragment 1 and fragment 2"}));
    EXPECT_TRUE(result.bonds.empty());
    EXPECT_TRUE(result.partition.groups.empty());
}

struct OrderCase {
    const char* label;
    double resonance_scale;
    double double_scale;
    double triple_scale;
    double distance;
    std::int32_t order;
    const char* type;
};

TEST(AutoFragment, DetectedOrdersMapToBondRecords) {
    // Carbon pair thresholds: scale * 1.52 + 0.05.
    const OrderCase cases[] = {
        {"aromatic pair", 0.95, -1, -1, 1.40, 4, "ar"},
        {"double before resonance", 0.95, 0.9, -1, 1.40, 2, ""},
        {"triple first", 0.95, 0.9, 0.8, 1.20, 3, ""},
        {"single when the others miss", 0.95, 0.9, 0.8, 1.60, 1, ""},
    };
    // Triple is tried before double, and double before resonance. At 1.40, resonance
    // 0.95*1.52+0.05 = 1.494 and double 0.9*1.52+0.05 = 1.418 both reach the distance, and double
    // wins. Triple 0.8*1.52+0.05 = 1.266 reaches 1.20. At 1.60 those three miss, while single
    // 1.1*1.52+0.05 = 1.722 still holds. A scale of -1 leaves that order out.
    for (const OrderCase& c : cases) {
        AutoFragmentOptions options;
        options.resonance_scale = c.resonance_scale;
        options.double_scale = c.double_scale;
        options.triple_scale = c.triple_scale;
        const std::vector<Atom> atoms = {make_atom("C", 0, 0, 0), make_atom("C", c.distance, 0, 0)};
        const AutoFragmentResult result = auto_fragment(atoms, options);
        ASSERT_EQ(result.bonds.size(), 1u) << c.label;
        EXPECT_EQ(result.bonds[0].order, c.order) << c.label;
        EXPECT_EQ(result.bonds[0].type, c.type) << c.label;
        EXPECT_EQ(result.partition.groups.size(), 1u) << c.label;
    }
}

TEST(AutoFragment, CutoffSkipsPairsTheDetectorWouldBond) {
    const std::vector<Atom> atoms = {make_atom("C", 0, 0, 0), make_atom("C", 1.5, 0, 0)};
    AutoFragmentOptions options;
    // 1.49 is below the 1.5 separation, so the pair is never examined, even though its bond
    // threshold would allow it.
    options.cutoff_angstrom = 1.49;
    EXPECT_TRUE(auto_fragment(atoms, options).bonds.empty());
    options.cutoff_angstrom = 1.5;  // a pair exactly at the cutoff is examined
    EXPECT_EQ(auto_fragment(atoms, options).bonds.size(), 1u);
}

TEST(AutoFragment, GivenDetectorKeepsItsRadiiAndTakesTheOptionNumbers) {
    BondDetector detector;
    detector.radii["Xx"] = 1.0;
    detector.radii["C"] = 0.5;
    detector.single_scale = 3.0;
    detector.tolerance = 2.0;
    detector.double_scale = 0.5;
    // The lowercase xx still finds the Xx radius, so the radius lookup uses the normalised symbol.
    const std::vector<Atom> atoms = {make_atom("Xx", 0, 0, 0), make_atom("xx", 2.0, 0, 0),
                                     make_atom("C", 10, 0, 0), make_atom("C", 11.2, 0, 0)};
    AutoFragmentOptions options;
    options.tolerance_angstrom = 0.0;
    // The given detector is changed in place. Its scale and tolerance fields take the option
    // values (single 1.1, tolerance 0, double -1), while its radii, including the added Xx, stay.
    // With a radius for Xx there is no warning, so the status is Complete.
    const AutoFragmentResult result = auto_fragment(atoms, detector, options);
    // Xx-Xx: 1.1 * 2.0 = 2.2 >= 2.0; C-C: 1.1 * 1.0 = 1.1 < 1.2.
    EXPECT_EQ(bond_ends(result), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}}));
    EXPECT_EQ(result.status, FragmentPartitionStatus::Complete);
    EXPECT_DOUBLE_EQ(detector.single_scale, 1.1);
    EXPECT_DOUBLE_EQ(detector.tolerance, 0.0);
    EXPECT_DOUBLE_EQ(detector.double_scale, -1.0);
    EXPECT_DOUBLE_EQ(detector.radii.at("C"), 0.5);
}

TEST(AutoFragment, NoAtomsIsEmptyWhateverTheOptions) {
    AutoFragmentOptions options;
    options.cutoff_angstrom = -1.0;
    options.pinned = {{0, "", {3}}};
    // With no atoms the call returns Empty before checking anything, so the bad cutoff and pinned
    // id raise no diagnostics.
    const AutoFragmentResult result = auto_fragment({}, options);
    EXPECT_EQ(result.status, FragmentPartitionStatus::Empty);
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_TRUE(result.partition.groups.empty());
    EXPECT_TRUE(result.partition.fragment_index_by_atom.empty());
}

TEST(AutoFragment, IdsNearTheIntegerLimit) {
    AutoFragmentOptions options;
    options.first_fragment_id = std::numeric_limits<std::int32_t>::max();
    AutoFragmentResult result = auto_fragment(waters(1), options);
    EXPECT_EQ(result.status, FragmentPartitionStatus::Complete);
    ASSERT_EQ(result.partition.groups.size(), 1u);
    EXPECT_EQ(result.partition.groups[0].id, std::numeric_limits<std::int32_t>::max());

    // One water fits at the largest int32 id. A second component would need an id past it, which
    // gives an id-range error and no groups.
    result = auto_fragment(waters(2), options);
    EXPECT_EQ(result.status, FragmentPartitionStatus::InvalidInput);
    EXPECT_EQ(messages(result),
              (std::vector<std::string>{
                  "fragment.autofrag.id-range: automatic fragment id exceeds integer range"}));
    EXPECT_TRUE(result.partition.groups.empty());

    // The last id is pinned: the second component has nowhere to go.
    options.first_fragment_id = std::numeric_limits<std::int32_t>::max() - 1;
    options.pinned = {{std::numeric_limits<std::int32_t>::max(), "", {0, 1, 2}}};
    // Water 1 is pinned at the maximum and water 2 takes max - 1. Water 3 would then need max + 1
    // after skipping the pinned maximum.
    result = auto_fragment(waters(3), options);
    EXPECT_EQ(result.status, FragmentPartitionStatus::InvalidInput);
}

TEST(NumberComponents, SkipsPinnedIdsAndOrdersGroups) {
    DisjointSets sets(7);
    sets.unite(0, 4);
    sets.unite(5, 6);
    sets.unite(6, 0);
    std::vector<FragmentGroup> pinned(2);
    pinned[0].id = 4;
    pinned[0].atoms = {3, 1};
    pinned[1].id = 2;
    pinned[1].atoms = {2};
    const std::vector<bool> is_pinned = {false, true, true, true, false, false, false};
    // Atoms 0, 4, 5 and 6 form one set, and atoms 1 to 3 are pinned. Counting from 2, id 2 is
    // pinned, so the component takes 3. Groups come back sorted by id, and the pinned atoms {3, 1}
    // are listed in ascending order.
    const auto groups = number_components(pinned, is_pinned, sets, 2);
    ASSERT_TRUE(groups.has_value());
    ASSERT_EQ(groups->size(), 3u);
    EXPECT_EQ((*groups)[0].id, 2);
    EXPECT_EQ((*groups)[1].id, 3);
    EXPECT_EQ((*groups)[1].atoms, (std::vector<std::size_t>{0, 4, 5, 6}));
    EXPECT_EQ((*groups)[2].id, 4);
    EXPECT_EQ((*groups)[2].atoms, (std::vector<std::size_t>{1, 3}));
}

}  // namespace

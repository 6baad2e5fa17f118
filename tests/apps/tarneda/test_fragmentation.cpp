#include "apps/tarneda/fragmentation.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "chem/mol/mol2.hpp"
#include "tests/chem/fragment/fragment_test_support.hpp"

namespace {

using tarn_test::GroupView;
using tarn_test::groups_of;
using tarn_test::make_atom;
using tarn::chem::fragment::AutoFragmentResult;
using tarn::chem::fragment::FragmentPartition;
using tarn::chem::fragment::FragmentPartitionStatus;
using tarn::chem::mol::Atom;
using tarn::chem::mol::Bond;
using tarn::chem::mol::Molecule;
using tarneda::CliError;
using tarneda::Options;
using tarneda::PrefragmentSelection;

const std::string kDataDir = std::string(TARN_TEST_DATA_DIR) + "/bond";

Bond make_bond(std::size_t begin, std::size_t end, bool connected = true) {
    Bond bond;
    bond.begin = begin;
    bond.end = end;
    bond.order = 1;
    bond.connected = connected;
    return bond;
}

std::vector<Atom> water_dimer() {
    return {make_atom("O", 0, 0, 0),      make_atom("H", 0.9572, 0, 0),
            make_atom("H", -0.24, 0.9266, 0), make_atom("O", 3, 0, 0),
            make_atom("H", 3.9572, 0, 0), make_atom("H", 2.76, 0.9266, 0)};
}

// Six carbons in a line, 1.5 angstrom apart, bonded 1-2, 2-3, ..., 5-6.
Molecule carbon_chain() {
    Molecule molecule;
    for (int k = 0; k < 6; ++k) {
        molecule.atoms.push_back(make_atom("C", 1.5 * k, 0, 0));
    }
    for (std::size_t k = 0; k + 1 < 6; ++k) {
        molecule.bonds.push_back(make_bond(k, k + 1));
    }
    return molecule;
}

/// Runs `action`, returning the CliError message ("<no error>" if none)
/// and what was written to standard error.
std::pair<std::string, std::string> run_capturing(const std::function<void()>& action) {
    testing::internal::CaptureStderr();
    std::string error = "<no error>";
    try {
        action();
    } catch (const CliError& e) {
        error = e.what();
    }
    return {error, testing::internal::GetCapturedStderr()};
}

// ---------------------------------------------------------------------------
// Graph mode.
// ---------------------------------------------------------------------------

TEST(GraphAutoPartition, Mol2DimerGivesTwoFragmentsNumberedFromTheBase) {
    tarneda::StreamSink sink(std::cerr, false);
    // water_dimer.mol2: written by Open Babel (obabel -omol2) from a
    // hand-made water dimer; one MOL2 record with two molecules.
    const auto parsed = tarn::chem::mol::readMol2File(kDataDir + "/water_dimer.mol2");
    ASSERT_TRUE(parsed.success()) << parsed.errorSummary();
    ASSERT_EQ(parsed.molecules.size(), 1u);
    const Molecule& molecule = parsed.molecules[0];
    ASSERT_EQ(molecule.bonds.size(), 4u);

    Options options;
    EXPECT_EQ(groups_of(tarneda::make_graph_auto_partition(options, molecule, sink)),
              (std::vector<GroupView>{{1, "", {0, 1, 2}}, {2, "", {3, 4, 5}}}));
    options.fragment_base = 3;
    EXPECT_EQ(groups_of(tarneda::make_graph_auto_partition(options, molecule, sink)),
              (std::vector<GroupView>{{3, "", {0, 1, 2}}, {4, "", {3, 4, 5}}}));
}

TEST(GraphAutoPartition, PinnedAtomsAreJoinedByNoBond) {
    tarneda::StreamSink sink(std::cerr, false);
    Options options;
    options.prefragments = {{2, "1-3"}};
    const FragmentPartition partition =
        tarneda::make_graph_auto_partition(options, carbon_chain(), sink);
    EXPECT_EQ(groups_of(partition),
              (std::vector<GroupView>{{1, "", {3, 4, 5}}, {2, "Fragment 2", {0, 1, 2}}}));
    EXPECT_EQ(partition.fragment_index_by_atom, (std::vector<std::size_t>{1, 1, 1, 0, 0, 0}));

    // Pinning the middle atoms splits the chain into two components.
    options.prefragments = {{1, "3"}, {1, "4,3"}};
    EXPECT_EQ(groups_of(tarneda::make_graph_auto_partition(options, carbon_chain(), sink)),
              (std::vector<GroupView>{{1, "Fragment 1", {2, 3}}, {2, "", {0, 1}}, {3, "", {4, 5}}}));
}

TEST(GraphAutoPartition, BondsNotConnectedAreIgnoredAndAtomsWithoutBondsStandAlone) {
    tarneda::StreamSink sink(std::cerr, false);
    Molecule molecule = carbon_chain();
    molecule.bonds[2].connected = false;  // 3-4 is a MOL2 "nc" bond
    molecule.bonds.push_back(make_bond(0, 99, false));
    molecule.atoms.push_back(make_atom("Na", 20, 0, 0));
    Options options;
    options.fragment_base = 7;
    EXPECT_EQ(groups_of(tarneda::make_graph_auto_partition(options, molecule, sink)),
              (std::vector<GroupView>{{7, "", {0, 1, 2}}, {8, "", {3, 4, 5}}, {9, "", {6}}}));
}

struct GraphErrorCase {
    const char* label;
    std::vector<PrefragmentSelection> prefragments;
    std::vector<Bond> extra_bonds;
    std::int32_t fragment_base;
    std::string message;
    bool split_chain = false;  ///< drop the 3-4 bond: two components
};

TEST(GraphAutoPartition, Failures) {
    tarneda::StreamSink sink(std::cerr, false);
    const std::int32_t max_id = std::numeric_limits<std::int32_t>::max();
    const GraphErrorCase cases[] = {
        {"atom 5 claimed twice", {{1, "5"}, {3, "4-6"}}, {}, 1,
         "atom 5 is pinned to more than one fragment"},
        {"same id twice is fine, then a clash", {{1, "1-2"}, {1, "2"}, {2, "6,1"}}, {}, 1,
         "atom 1 is pinned to more than one fragment"},
        {"bond past the atoms", {}, {make_bond(2, 6)}, 1,
         "input bond 6 references an atom outside the molecule"},
        {"bond from past the atoms", {}, {make_bond(1, 0), make_bond(60, 1)}, 1,
         "input bond 7 references an atom outside the molecule"},
        {"self bond", {}, {make_bond(3, 3)}, 1, "input bond 6 is a self bond"},
        {"self bond even between pinned atoms", {{1, "4"}}, {make_bond(3, 3)}, 1,
         "input bond 6 is a self bond"},
        {"selection out of range", {{2, "5-7"}}, {}, 1,
         "--prefrag 2 has invalid or out-of-range interval: 5-7"},
        {"second id past the integer range", {}, {make_bond(0, 5, false)}, max_id,
         "automatic fragment id exceeds integer range", true},
        {"last id pinned", {{max_id, "3"}}, {}, max_id - 1,
         "automatic fragment id exceeds integer range"},
    };
    for (const GraphErrorCase& c : cases) {
        Molecule molecule = carbon_chain();
        molecule.bonds.insert(molecule.bonds.end(), c.extra_bonds.begin(), c.extra_bonds.end());
        if (c.split_chain) {
            molecule.bonds[2].connected = false;
        }
        Options options;
        options.prefragments = c.prefragments;
        options.fragment_base = c.fragment_base;
        const auto [error, stderr_text] =
            run_capturing([&] { tarneda::make_graph_auto_partition(options, molecule, sink); });
        EXPECT_EQ(error, c.message) << c.label;
        EXPECT_EQ(stderr_text, "") << c.label;
    }
}

TEST(GraphAutoPartition, InvalidPartitionPrintsItsDiagnostics) {
    tarneda::StreamSink sink(std::cerr, false);
    // The base id itself is fine for the group, but pinned id 0 is not a
    // valid fragment: the partition check reports it.
    Options options;
    options.prefragments = {{0, "1"}};
    const auto [error, stderr_text] =
        run_capturing([&] { tarneda::make_graph_auto_partition(options, carbon_chain(), sink); });
    EXPECT_EQ(error, "automatic fragment detection from input connectivity failed");
    EXPECT_EQ(stderr_text,
              "[error] fragment.partition.id: fragment identifiers must be positive integers\n");
}

// ---------------------------------------------------------------------------
// Distance mode.
// ---------------------------------------------------------------------------

TEST(DistanceFragmentation, DefaultsGiveTheMoleculesAndTheirBonds) {
    tarneda::StreamSink sink(std::cerr, false);
    AutoFragmentResult result;
    const auto [error, stderr_text] = run_capturing(
        [&] {
            result = tarneda::run_distance_fragmentation(Options{}, water_dimer(), sink, true);
        });
    EXPECT_EQ(error, "<no error>");
    EXPECT_EQ(stderr_text, "");
    EXPECT_EQ(result.status, FragmentPartitionStatus::Complete);
    EXPECT_EQ(groups_of(result.partition),
              (std::vector<GroupView>{{1, "", {0, 1, 2}}, {2, "", {3, 4, 5}}}));
    ASSERT_EQ(result.bonds.size(), 4u);
    EXPECT_EQ(result.bonds[3].begin, 3u);
    EXPECT_EQ(result.bonds[3].end, 5u);
}

TEST(DistanceFragmentation, OptionsReachTheDetector) {
    tarneda::StreamSink sink(std::cerr, false);
    struct Case {
        const char* label;
        std::function<void(Options&)> change;
        std::vector<GroupView> groups;
    };
    const std::vector<Case> cases = {
        {"fragment base", [](Options& o) { o.fragment_base = 10; },
         {{10, "", {0, 1, 2}}, {11, "", {3, 4, 5}}}},
        {"scale too small for O-H", [](Options& o) { o.bond_scale = 0.5; },
         {{1, "", {0}}, {2, "", {1}}, {3, "", {2}}, {4, "", {3}}, {5, "", {4}}, {6, "", {5}}}},
        {"tolerance joins the waters", [](Options& o) { o.bond_tolerance = 1.0; },
         {{1, "", {0, 1, 2, 3, 4, 5}}}},
        {"cutoff below O-H", [](Options& o) { o.bond_cutoff = 0.9; },
         {{1, "", {0}}, {2, "", {1}}, {3, "", {2}}, {4, "", {3}}, {5, "", {4}}, {6, "", {5}}}},
        {"pinned waters", [](Options& o) { o.prefragments = {{1, "4-6"}}; },
         {{1, "Fragment 1", {3, 4, 5}}, {2, "", {0, 1, 2}}}},
        {"radius file shrinks oxygen",
         [](Options& o) { o.radii_file = kDataDir + "/radii_small_oxygen.txt"; },
         {{1, "", {0}}, {2, "", {1}}, {3, "", {2}}, {4, "", {3}}, {5, "", {4}}, {6, "", {5}}}},
    };
    for (const Case& c : cases) {
        Options options;
        c.change(options);
        const AutoFragmentResult result =
            tarneda::run_distance_fragmentation(options, water_dimer(), sink, true);
        EXPECT_EQ(groups_of(result.partition), c.groups) << c.label;
        // Leaving the bonds out changes nothing else.
        const AutoFragmentResult without_bonds =
            tarneda::run_distance_fragmentation(options, water_dimer(), sink, true, false);
        EXPECT_EQ(groups_of(without_bonds.partition), c.groups) << c.label;
        EXPECT_TRUE(without_bonds.bonds.empty()) << c.label;
        EXPECT_EQ(without_bonds.status, result.status) << c.label;
    }
}

TEST(DistanceFragmentation, PinnedFragmentsOnlyWhenAsked) {
    tarneda::StreamSink sink(std::cerr, false);
    Options options;
    options.prefragments = {{4, "1"}, {4, "2-3"}, {9, "9"}};
    // Without pinning the selections are not even read (9 is out of range).
    const AutoFragmentResult result =
        tarneda::run_distance_fragmentation(options, water_dimer(), sink, false);
    EXPECT_EQ(groups_of(result.partition),
              (std::vector<GroupView>{{1, "", {0, 1, 2}}, {2, "", {3, 4, 5}}}));
    EXPECT_EQ(result.bonds.size(), 4u);

    const auto [error, stderr_text] = run_capturing(
        [&] { tarneda::run_distance_fragmentation(options, water_dimer(), sink, true); });
    EXPECT_EQ(error, "--prefrag 9 atom 9 exceeds atom count 6");
}

TEST(DistanceFragmentation, Failures) {
    tarneda::StreamSink sink(std::cerr, false);
    struct Case {
        const char* label;
        std::function<void(Options&)> change;
        std::string message;
        std::string stderr_text;
    };
    const std::vector<Case> cases = {
        {"missing radius file",
         [](Options& o) { o.radii_file = kDataDir + "/no_such_radii.txt"; },
         "failed to load covalent-radius table: " + kDataDir + "/no_such_radii.txt", ""},
        {"a directory is no radius file", [](Options& o) { o.radii_file = kDataDir; },
         "failed to load covalent-radius table: " + kDataDir, ""},
        {"negative scale", [](Options& o) { o.bond_scale = -1.0; },
         "automatic fragment detection failed",
         "[error] fragment.autofrag.single-scale: the single-bond scale factor must be finite "
         "and positive\n"},
        {"zero cutoff and negative tolerance",
         [](Options& o) {
             o.bond_cutoff = 0.0;
             o.bond_tolerance = -0.5;
         },
         "automatic fragment detection failed",
         "[error] fragment.autofrag.cutoff: cutoff_angstrom must be a finite positive value\n"
         "[error] fragment.autofrag.tolerance: tolerance_angstrom must be a finite non-negative "
         "value\n"},
        {"pinned twice", [](Options& o) { o.prefragments = {{1, "1-2"}, {2, "2"}}; },
         "automatic fragment detection failed",
         "[error] fragment.autofrag.pinned-overlap: atom 2 is pinned to both fragment 1 and "
         "fragment 2\n"},
    };
    for (const Case& c : cases) {
        Options options;
        c.change(options);
        const auto [error, stderr_text] = run_capturing(
            [&] { tarneda::run_distance_fragmentation(options, water_dimer(), sink, true); });
        EXPECT_EQ(error, c.message) << c.label;
        EXPECT_EQ(stderr_text, c.stderr_text) << c.label;
    }
}

TEST(DistanceFragmentation, ElementWithoutRadiusWarnsAndStandsAlone) {
    tarneda::StreamSink sink(std::cerr, false);
    const std::vector<Atom> atoms = {make_atom("Xx", 0, 0, 0), make_atom("Xx", 0.5, 0, 0),
                                     make_atom("Xx", 1.0, 0, 0)};
    AutoFragmentResult result;
    const auto [error, stderr_text] = run_capturing(
        [&] { result = tarneda::run_distance_fragmentation(Options{}, atoms, sink, true); });
    EXPECT_EQ(error, "<no error>");
    EXPECT_EQ(stderr_text,
              "[warning] fragment.autofrag.missing-radius: no covalent radius is available for "
              "element 'Xx'; its atoms cannot form detected bonds\n");
    EXPECT_EQ(result.status, FragmentPartitionStatus::Partial);
    EXPECT_EQ(groups_of(result.partition),
              (std::vector<GroupView>{{1, "", {0}}, {2, "", {1}}, {3, "", {2}}}));
    EXPECT_TRUE(result.bonds.empty());
}

}  // namespace

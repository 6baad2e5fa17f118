// The bond scan of automatic fragmentation against a plain all-pairs loop
// written here: same bonds in the same order, same fragments and ids, same
// diagnostics, over random and realistic systems and many option settings.

#include "chem/fragment/autofrag.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chem/elements.hpp"
#include "tests/chem/fragment/fragment_test_support.hpp"

namespace {

using tarn_test::make_atom;
using tarn::chem::bond::BondDetector;
using tarn::chem::bond::BondInfo;
using tarn::chem::bond::BondOrder;
using tarn::chem::fragment::auto_fragment;
using tarn::chem::fragment::AutoFragmentOptions;
using tarn::chem::fragment::AutoFragmentResult;
using tarn::chem::fragment::FragmentPartitionStatus;
using tarn::chem::fragment::PinnedFragment;
using tarn::chem::mol::Atom;

// ---------------------------------------------------------------------------
// Reference: the all-pairs loop, taken literally.
// ---------------------------------------------------------------------------

struct Outcome {
    std::vector<std::string> bonds;        // "begin-end:order:type"
    std::vector<std::string> groups;       // "id 'name': atoms"
    std::vector<std::string> diagnostics;  // "severity code: message"
    FragmentPartitionStatus status = FragmentPartitionStatus::Empty;
};

std::string group_text(std::int32_t id, const std::string& name,
                       const std::vector<std::size_t>& atoms) {
    std::ostringstream out;
    out << id << " '" << name << "':";
    for (const std::size_t atom : atoms) {
        out << " " << atom;
    }
    return out.str();
}

std::string bond_text(std::size_t begin, std::size_t end, int order, const std::string& type) {
    return std::to_string(begin) + "-" + std::to_string(end) + ":" + std::to_string(order) + ":" +
           type;
}

std::size_t naive_root(std::vector<std::size_t>& parent, std::size_t a) {
    while (parent[a] != a) {
        a = parent[a];
    }
    return a;
}

// Valid options and well-formed pinned entries are assumed (the scan is
// what is compared here).
Outcome reference_fragment(const std::vector<Atom>& atoms, const BondDetector& radii_source,
                           const AutoFragmentOptions& options) {
    BondDetector detector;
    detector.radii = radii_source.radii;
    detector.single_scale = options.single_scale;
    detector.resonance_scale = options.resonance_scale;
    detector.double_scale = options.double_scale;
    detector.triple_scale = options.triple_scale;
    detector.tolerance = options.tolerance_angstrom;

    const std::size_t n = atoms.size();
    Outcome outcome;
    std::vector<std::int32_t> pin(n, 0);
    std::map<std::int32_t, std::pair<std::string, std::vector<std::size_t>>> groups;
    for (const PinnedFragment& entry : options.pinned) {
        auto& group = groups[entry.id];
        if (group.first.empty()) {
            group.first = entry.name;
        }
        for (const std::size_t atom : entry.atoms) {
            if (pin[atom] == 0) {
                pin[atom] = entry.id;
                group.second.push_back(atom);
            }
        }
    }

    std::set<std::string> missing;
    for (const Atom& atom : atoms) {
        const std::string symbol = tarn::chem::elements::normalize_symbol(atom.element);
        if (!(detector.getRadius(symbol) > 0.0)) {
            missing.insert(symbol);
        }
    }
    for (const std::string& symbol : missing) {
        outcome.diagnostics.push_back("1 fragment.autofrag.missing-radius: no covalent radius is "
                                      "available for element '" +
                                      symbol + "'; its atoms cannot form detected bonds");
    }

    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    for (std::size_t i = 0; i < n; ++i) {
        if (pin[i] != 0) {
            continue;
        }
        for (std::size_t j = i + 1; j < n; ++j) {
            if (pin[j] != 0) {
                continue;
            }
            const double d = tarn::chem::bond::utils::calculateDistance(
                atoms[i].x, atoms[i].y, atoms[i].z, atoms[j].x, atoms[j].y, atoms[j].z);
            if (d <= options.cutoff_angstrom) {
                const BondInfo info = detector.detectBond(atoms[i].element, atoms[j].element, d);
                int order = 0;
                std::string type;
                switch (info.order) {
                    case BondOrder::None:
                        continue;
                    case BondOrder::Single:
                        order = 1;
                        break;
                    case BondOrder::Double:
                        order = 2;
                        break;
                    case BondOrder::Triple:
                        order = 3;
                        break;
                    case BondOrder::Resonance:
                        order = 4;
                        type = "ar";
                        break;
                }
                outcome.bonds.push_back(bond_text(i, j, order, type));
                parent[naive_root(parent, i)] = naive_root(parent, j);
            }
        }
    }

    std::map<std::size_t, std::int32_t> id_of_root;
    std::int32_t next_id = options.first_fragment_id;
    for (std::size_t i = 0; i < n; ++i) {
        if (pin[i] != 0) {
            continue;
        }
        const std::size_t root = naive_root(parent, i);
        if (id_of_root.count(root) == 0) {
            while (groups.count(next_id) != 0) {
                ++next_id;
            }
            id_of_root[root] = next_id++;
        }
        groups[id_of_root[root]].second.push_back(i);
    }
    for (auto& [id, group] : groups) {
        std::sort(group.second.begin(), group.second.end());
        outcome.groups.push_back(group_text(id, group.first, group.second));
    }
    outcome.status = outcome.diagnostics.empty() ? FragmentPartitionStatus::Complete
                                                 : FragmentPartitionStatus::Partial;
    return outcome;
}

Outcome outcome_of(const AutoFragmentResult& result) {
    Outcome outcome;
    for (const auto& bond : result.bonds) {
        outcome.bonds.push_back(bond_text(bond.begin, bond.end, bond.order, bond.type));
    }
    for (const auto& group : result.partition.groups) {
        outcome.groups.push_back(group_text(group.id, group.name, group.atoms));
    }
    for (const auto& diagnostic : result.diagnostics) {
        outcome.diagnostics.push_back(std::to_string(static_cast<int>(diagnostic.severity)) + " " +
                                      diagnostic.code + ": " + diagnostic.message);
    }
    outcome.status = result.status;
    return outcome;
}

// ---------------------------------------------------------------------------
// Systems.
// ---------------------------------------------------------------------------

std::vector<Atom> random_clusters(unsigned seed, int clusters, int per_cluster, double box,
                                  double spread) {
    static const char* const kElements[] = {"H", "H", "H", "C", "C", "N", "O", "S",
                                            "Cl", "Fe", "Na", "xx", "cl", "Si"};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> in_box(-box / 2, box / 2);
    std::normal_distribution<double> around(0.0, spread);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(kElements)) - 1);
    std::vector<Atom> atoms;
    for (int c = 0; c < clusters; ++c) {
        const double cx = in_box(rng), cy = in_box(rng), cz = in_box(rng);
        for (int k = 0; k < per_cluster; ++k) {
            atoms.push_back(make_atom(kElements[pick(rng)], cx + around(rng), cy + around(rng),
                                      cz + around(rng)));
        }
    }
    std::shuffle(atoms.begin(), atoms.end(), rng);
    return atoms;
}

// Randomly oriented waters on a jittered cubic lattice of 3.1 angstrom.
std::vector<Atom> water_box(unsigned seed, int per_edge) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Atom> atoms;
    for (int i = 0; i < per_edge; ++i) {
        for (int j = 0; j < per_edge; ++j) {
            for (int k = 0; k < per_edge; ++k) {
                const double ox = 3.1 * i + 0.3 * unit(rng);
                const double oy = 3.1 * j + 0.3 * unit(rng);
                const double oz = 3.1 * k + 0.3 * unit(rng);
                // Two unit vectors 104.52 degrees apart in a random plane.
                double ax = unit(rng), ay = unit(rng), az = unit(rng);
                double norm = std::sqrt(ax * ax + ay * ay + az * az) + 1e-12;
                ax /= norm, ay /= norm, az /= norm;
                double bx = unit(rng), by = unit(rng), bz = unit(rng);
                const double dot = ax * bx + ay * by + az * bz;
                bx -= dot * ax, by -= dot * ay, bz -= dot * az;
                norm = std::sqrt(bx * bx + by * by + bz * bz) + 1e-12;
                bx /= norm, by /= norm, bz /= norm;
                const double angle = 104.52 * std::numbers::pi / 180.0;
                const double c = std::cos(angle), s = std::sin(angle);
                atoms.push_back(make_atom("O", ox, oy, oz));
                atoms.push_back(make_atom("H", ox + 0.9572 * ax, oy + 0.9572 * ay, oz + 0.9572 * az));
                atoms.push_back(make_atom("H", ox + 0.9572 * (c * ax + s * bx),
                                          oy + 0.9572 * (c * ay + s * by),
                                          oz + 0.9572 * (c * az + s * bz)));
            }
        }
    }
    return atoms;
}

std::vector<std::vector<Atom>> read_organic_set() {
    std::ifstream in(std::string(TARN_TEST_DATA_DIR) + "/bond/organic_set.xyz");
    std::vector<std::vector<Atom>> molecules;
    std::string line;
    while (std::getline(in, line)) {
        const int count = std::stoi(line);
        std::getline(in, line);  // comment
        std::vector<Atom> molecule;
        for (int k = 0; k < count; ++k) {
            std::getline(in, line);
            std::istringstream fields(line);
            Atom atom;
            fields >> atom.element >> atom.x >> atom.y >> atom.z;
            molecule.push_back(atom);
        }
        molecules.push_back(molecule);
    }
    return molecules;
}

// Copies of the organic molecules at random offsets in a box; dense enough
// that some copies touch and bond across molecules.
std::vector<Atom> organic_mixture(unsigned seed, int copies, double box) {
    static const std::vector<std::vector<Atom>> molecules = read_organic_set();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> in_box(0.0, box);
    std::uniform_int_distribution<std::size_t> pick(0, molecules.size() - 1);
    std::vector<Atom> atoms;
    for (int c = 0; c < copies; ++c) {
        const double dx = in_box(rng), dy = in_box(rng), dz = in_box(rng);
        for (Atom atom : molecules[pick(rng)]) {
            atom.x += dx;
            atom.y += dy;
            atom.z += dz;
            atoms.push_back(atom);
        }
    }
    return atoms;
}

// Molecules far from the origin and from each other, and atoms whose
// differences overflow: the cell keys are large, clamped or all alike.
std::vector<Atom> far_flung(unsigned seed) {
    std::vector<Atom> atoms;
    const double offsets[] = {0.0, 1e12, -3e15, 7.5e17, 2e19, -4e100, 1e300};
    for (const double offset : offsets) {
        for (Atom atom : random_clusters(seed++, 2, 6, 4.0, 0.9)) {
            atom.x += offset;
            atom.y -= offset / 3;
            atoms.push_back(atom);
        }
    }
    atoms.push_back(make_atom("C", 1.7e308, 0, 0));
    atoms.push_back(make_atom("C", -1.7e308, 0, 0));
    atoms.push_back(make_atom("C", 1.7e308, 0, 0));
    atoms.push_back(make_atom("H", 1.7e308, -1.7e308, 1.7e308));
    atoms.push_back(make_atom("O", 1.7e308, -1.7e308, 1.7e308));
    atoms.push_back(make_atom("C", 4.9e-324, 0, 0));
    atoms.push_back(make_atom("C", -4.9e-324, 1.5, 0));
    return atoms;
}

// Carbons on a lattice whose spacing and offsets sit exactly on the cell
// edges and on the cutoff.
std::vector<Atom> exact_lattice(double spacing, int per_edge, double origin) {
    std::vector<Atom> atoms;
    for (int i = 0; i < per_edge; ++i) {
        for (int j = 0; j < per_edge; ++j) {
            for (int k = 0; k < 2; ++k) {
                atoms.push_back(make_atom("C", origin + spacing * i, origin + spacing * j,
                                          origin + spacing * k));
            }
        }
    }
    return atoms;
}

// ---------------------------------------------------------------------------
// Settings.
// ---------------------------------------------------------------------------

struct Setting {
    const char* label;
    double single_scale;
    double resonance_scale;
    double double_scale;
    double triple_scale;
    double tolerance;
    double cutoff;
};

// Cutoffs below, between and above the usual bond thresholds (C-C 1.722,
// O-H 1.117, H-H 0.732 with the defaults), and scale/tolerance variations.
const Setting kSettings[] = {
    {"defaults", 1.1, -1, -1, -1, 0.05, 5.0},
    {"cutoff below O-H", 1.1, -1, -1, -1, 0.05, 0.9},
    {"cutoff between O-H and C-C", 1.1, -1, -1, -1, 0.05, 1.3},
    {"cutoff a power of two", 1.1, -1, -1, -1, 0.05, 1.0},
    {"long bonds, wide tolerance", 1.3, -1, -1, -1, 0.4, 2.0},
    {"every order on", 1.1, 0.95, 0.9, 0.8, 0.0, 5.0},
    {"short bonds", 0.5, -1, -1, -1, 0.0, 5.0},
    {"huge cutoff", 1.2, -1, -1, -1, 0.05, 1e6},
    {"tiny cutoff", 1.1, -1, -1, -1, 0.05, 1e-3},
    {"scale larger than needed", 2.5, 1.0, -1, -1, 0.3, 3.0},
    {"astronomic cutoff", 1.1, -1, -1, -1, 0.05, 1e302},
};

void expect_same(const std::vector<Atom>& atoms, const BondDetector& radii_source,
                 const AutoFragmentOptions& options, const std::string& label) {
    BondDetector detector;
    detector.radii = radii_source.radii;
    const Outcome expected = reference_fragment(atoms, radii_source, options);
    const Outcome actual = outcome_of(auto_fragment(atoms, detector, options));
    EXPECT_EQ(actual.bonds, expected.bonds) << label;
    EXPECT_EQ(actual.groups, expected.groups) << label;
    EXPECT_EQ(actual.diagnostics, expected.diagnostics) << label;
    EXPECT_EQ(actual.status, expected.status) << label;

    // Without bond records the fragments, diagnostics and status are the same.
    AutoFragmentOptions components_only = options;
    components_only.record_bonds = false;
    BondDetector second;
    second.radii = radii_source.radii;
    const Outcome joined = outcome_of(auto_fragment(atoms, second, components_only));
    EXPECT_TRUE(joined.bonds.empty()) << label;
    EXPECT_EQ(joined.groups, expected.groups) << label << " (components only)";
    EXPECT_EQ(joined.diagnostics, expected.diagnostics) << label << " (components only)";
    EXPECT_EQ(joined.status, expected.status) << label << " (components only)";
}

AutoFragmentOptions options_for(const Setting& setting) {
    AutoFragmentOptions options;
    options.single_scale = setting.single_scale;
    options.resonance_scale = setting.resonance_scale;
    options.double_scale = setting.double_scale;
    options.triple_scale = setting.triple_scale;
    options.tolerance_angstrom = setting.tolerance;
    options.cutoff_angstrom = setting.cutoff;
    return options;
}

void expect_same_for_every_setting(const std::vector<Atom>& atoms, const std::string& system,
                                   const BondDetector& radii_source = BondDetector{}) {
    for (const Setting& setting : kSettings) {
        expect_same(atoms, radii_source, options_for(setting), system + " / " + setting.label);
    }
}

TEST(AutoFragmentScan, RandomClustersMatchAllPairs) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const std::vector<Atom> atoms = random_clusters(seed, 12, 25, 30.0, 1.2);
        expect_same_for_every_setting(atoms, "clusters seed " + std::to_string(seed));
    }
}

TEST(AutoFragmentScan, SparseGasMatchesAllPairs) {
    // Far more empty cells than atoms: the hashed cell lookup is used.
    const std::vector<Atom> atoms = random_clusters(11, 300, 2, 2000.0, 0.8);
    expect_same_for_every_setting(atoms, "sparse gas");
}

TEST(AutoFragmentScan, WaterBoxMatchesAllPairs) {
    const std::vector<Atom> atoms = water_box(5, 7);
    ASSERT_EQ(atoms.size(), 3u * 343u);
    expect_same_for_every_setting(atoms, "water box");
    // With the default settings every water is its own fragment.
    const AutoFragmentResult result = auto_fragment(atoms, AutoFragmentOptions{});
    EXPECT_EQ(result.partition.groups.size(), 343u);
    EXPECT_EQ(result.bonds.size(), 2u * 343u);
}

TEST(AutoFragmentScan, OrganicMixturesMatchAllPairs) {
    const auto molecules = read_organic_set();
    ASSERT_EQ(molecules.size(), 10u);
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const std::vector<Atom> atoms = organic_mixture(seed, 40, 25.0);
        expect_same_for_every_setting(atoms, "organic seed " + std::to_string(seed));
    }
    // Each molecule on its own is one fragment with the default settings.
    for (const auto& molecule : molecules) {
        const AutoFragmentResult result = auto_fragment(molecule, AutoFragmentOptions{});
        EXPECT_EQ(result.partition.groups.size(), 1u);
        EXPECT_EQ(result.status, FragmentPartitionStatus::Complete);
    }
}

TEST(AutoFragmentScan, FarFlungAndOverflowingCoordinatesMatchAllPairs) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        expect_same_for_every_setting(far_flung(seed * 100), "far flung " + std::to_string(seed));
    }
    // Atoms at the same huge coordinates are at distance 0 and bond; those
    // whose difference overflows are infinitely far apart.
    const std::vector<Atom> atoms = far_flung(7);
    const std::size_t n = atoms.size();
    const AutoFragmentResult result = auto_fragment(atoms, AutoFragmentOptions{});
    bool found_zero_distance_bond = false;
    for (const auto& bond : result.bonds) {
        if (bond.begin == n - 7 && bond.end == n - 5) {
            found_zero_distance_bond = true;
        }
        EXPECT_FALSE(bond.begin == n - 7 && bond.end == n - 6);
    }
    EXPECT_TRUE(found_zero_distance_bond);
}

TEST(AutoFragmentScan, PairsExactlyAtTheCutoffAndCellEdges) {
    struct LatticeCase {
        double spacing;
        double origin;
        double cutoff;
        double scale;
    };
    const LatticeCase cases[] = {
        {1.0, 0.0, 1.0, 1.1},   {2.0, -4.0, 2.0, 1.5},  {1.0, 0.5, 1.0, 1.1},
        {0.5, 0.25, 0.5, 1.1},  {1.5, -3.0, 1.5, 1.1},  {1.722, 0.0, 5.0, 1.1},
        {1.75, 1024.0, 2.0, 1.1}, {4.0, 0.0, 4.0, 2.6},
    };
    for (const LatticeCase& c : cases) {
        AutoFragmentOptions options;
        options.cutoff_angstrom = c.cutoff;
        options.single_scale = c.scale;
        const std::vector<Atom> atoms = exact_lattice(c.spacing, 6, c.origin);
        expect_same(atoms, BondDetector{}, options,
                    "lattice spacing " + std::to_string(c.spacing) + " origin " +
                        std::to_string(c.origin));
    }
}

TEST(AutoFragmentScan, UnusualRadiusTablesMatchAllPairs) {
    const std::vector<Atom> atoms = random_clusters(21, 10, 20, 25.0, 1.5);
    struct RadiiCase {
        const char* label;
        const char* element;
        double radius;
    };
    const RadiiCase cases[] = {
        {"no radius for carbon", "C", 0.0},
        {"negative hydrogen", "H", -0.3},
        {"xx gets a radius", "Xx", 0.9},
        {"very large iron", "Fe", 4.0},
        {"infinite sulfur bonds everything in reach", "S", std::numeric_limits<double>::infinity()},
        {"astronomic silicon: one cell for all", "Si", 1e305},
        {"nan oxygen", "O", std::numeric_limits<double>::quiet_NaN()},
    };
    for (const RadiiCase& c : cases) {
        BondDetector radii;
        radii.radii[c.element] = c.radius;
        expect_same_for_every_setting(atoms, c.label, radii);
    }
    BondDetector nothing_bonds;
    nothing_bonds.radii.clear();
    expect_same_for_every_setting(atoms, "empty radius table", nothing_bonds);
}

TEST(AutoFragmentScan, PinnedSubsetsMatchAllPairs) {
    std::mt19937 rng(99);
    const std::vector<Atom> atoms = organic_mixture(8, 30, 20.0);
    std::uniform_int_distribution<std::size_t> pick(0, atoms.size() - 1);
    for (int round = 0; round < 4; ++round) {
        AutoFragmentOptions options = options_for(kSettings[round]);
        options.first_fragment_id = 1 + 3 * round;
        std::set<std::size_t> used;
        for (std::int32_t id : {2, 5, 9 + round}) {
            PinnedFragment entry;
            entry.id = id;
            entry.name = "pinned " + std::to_string(id);
            for (int k = 0; k < 15; ++k) {
                const std::size_t atom = pick(rng);
                if (used.insert(atom).second) {
                    entry.atoms.push_back(atom);
                }
            }
            options.pinned.push_back(entry);
        }
        expect_same(atoms, BondDetector{}, options, "pinned round " + std::to_string(round));
    }
}

// Crowded clouds, far denser than matter: many atoms within one bond length
// of each other (mutually bonded sub-cells), exact stacks of mixed elements,
// and dense clusters just too far apart to bond, side by side.
std::vector<Atom> crowded_clouds(unsigned seed) {
    static const char* const kElements[] = {"H", "H", "C", "O", "Cl", "Fe", "xx"};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(kElements)) - 1);
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    std::vector<Atom> atoms;
    // a jittered cloud of 80 atoms
    for (int k = 0; k < 80; ++k) {
        atoms.push_back(make_atom(kElements[pick(rng)], jitter(rng), jitter(rng), jitter(rng)));
    }
    // an exact stack of mixed elements
    for (int k = 0; k < 60; ++k) {
        atoms.push_back(make_atom(kElements[pick(rng)], 7.0, 0.25, -0.5));
    }
    // two hydrogen stacks 0.8 apart (H-H bonds up to 0.732 with the defaults)
    // and a third one 0.7 from the second
    for (int k = 0; k < 40; ++k) {
        atoms.push_back(make_atom("H", -6.0, 0.0, 0.0));
        atoms.push_back(make_atom("H", -5.2, 0.0, 0.0));
        atoms.push_back(make_atom("H", -4.5, 0.0, 0.0));
    }
    // a line of hydrogens 0.7 apart (a chain only through its neighbours)
    for (int k = 0; k < 30; ++k) {
        atoms.push_back(make_atom("H", 0.0, 9.0 + 0.7 * k, 0.0));
    }
    std::shuffle(atoms.begin(), atoms.end(), rng);
    return atoms;
}

TEST(AutoFragmentScan, CrowdedCloudsMatchAllPairs) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        expect_same_for_every_setting(crowded_clouds(seed), "crowded seed " + std::to_string(seed));
    }
}

// A million atoms at one point: the components are joined in time linear in
// the atom count (visiting every pair would take about an hour).
TEST(AutoFragmentScan, MillionCoincidentAtomsWithoutBondRecords) {
    std::vector<Atom> atoms(1'000'000, make_atom("H", 0.0, 0.0, 0.0));
    atoms.push_back(make_atom("O", 3.0, 0.0, 0.0));
    AutoFragmentOptions options;
    options.record_bonds = false;
    const AutoFragmentResult result = auto_fragment(atoms, options);
    EXPECT_EQ(result.status, FragmentPartitionStatus::Complete);
    ASSERT_EQ(result.partition.groups.size(), 2u);
    EXPECT_EQ(result.partition.groups[0].atoms.size(), 1'000'000u);
    EXPECT_EQ(result.partition.groups[1].atoms, std::vector<std::size_t>{1'000'000});
}

// Two stacks of coincident hydrogens, 10 A apart, with a lone helium between.
TEST(AutoFragmentScan, CoincidentStacksWithoutBondRecords) {
    const std::size_t stack = 4000;  // 8 million bonded pairs per stack if recorded
    std::vector<Atom> atoms;
    for (std::size_t i = 0; i < stack; ++i) {
        atoms.push_back(make_atom("H", 0.0, 0.0, 0.0));
        atoms.push_back(make_atom("H", 10.0, 0.0, 0.0));
    }
    atoms.push_back(make_atom("He", 5.0, 0.0, 0.0));
    AutoFragmentOptions options;
    options.record_bonds = false;
    const AutoFragmentResult result = auto_fragment(atoms, options);
    EXPECT_EQ(result.status, FragmentPartitionStatus::Complete);
    EXPECT_TRUE(result.bonds.empty());
    ASSERT_EQ(result.partition.groups.size(), 3u);
    const auto& groups = result.partition.groups;
    EXPECT_EQ(groups[0].id, 1);
    EXPECT_EQ(groups[0].atoms.size(), stack);
    EXPECT_EQ(groups[0].atoms.front(), 0u);
    EXPECT_EQ(groups[0].atoms.back(), 2 * stack - 2);
    EXPECT_EQ(groups[1].id, 2);
    EXPECT_EQ(groups[1].atoms.size(), stack);
    EXPECT_EQ(groups[1].atoms.front(), 1u);
    EXPECT_EQ(groups[2].id, 3);
    EXPECT_EQ(groups[2].atoms, std::vector<std::size_t>{2 * stack});
}

}  // namespace

// Testing atom-type rules against atoms: element, neighbour count, bonds,
// distances and angles, each with distinct neighbours, pairs or triples.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "chem/forcefield/atom_type_rules.hpp"
#include "chem/mol/molecule.hpp"

namespace {

using tarn::chem::forcefield::angle_degrees;
using tarn::chem::forcefield::AtomTypeRule;
using tarn::chem::forcefield::build_rule_adjacency;
using tarn::chem::forcefield::match_distinct_candidates;
using tarn::chem::forcefield::parse_atom_type_rules;
using tarn::chem::forcefield::rule_matches;
using tarn::chem::forcefield::RuleAdjacency;
using tarn::chem::mol::Atom;
using tarn::chem::mol::Bond;
using tarn::chem::mol::Molecule;

Atom atom(const char* element, double x, double y, double z) {
    Atom a;
    a.element = element;
    a.x = x;
    a.y = y;
    a.z = z;
    return a;
}

Bond bond(std::size_t begin, std::size_t end, int order, const char* type = "") {
    Bond b;
    b.begin = begin;
    b.end = end;
    b.order = order;
    b.type = type;
    return b;
}

// The one rule of a rule text; the text must be valid.
AtomTypeRule rule_from(const std::string& text) {
    const auto set = parse_atom_type_rules(text, "test");
    EXPECT_EQ(set.rules.size(), 1u) << text;
    EXPECT_TRUE(set.diagnostics.empty()) << text;
    return set.rules.empty() ? AtomTypeRule{} : set.rules.front();
}

bool matches(const std::string& rule_text, const Molecule& molecule, std::size_t atom_index) {
    const RuleAdjacency adjacency = build_rule_adjacency(molecule.atoms.size(), molecule.bonds);
    return rule_matches(rule_from(rule_text), atom_index, molecule, adjacency);
}

// Tetrahedral directions: any two make acos(-1/3) = 109.47 degrees.
const double kT = 1.0 / std::sqrt(3.0);

// Methanol-like: C0 with O1, H2, H3, H4 at 1.09 angstrom except H4 at 1.5;
// O1 carries H5.
Molecule methanol_like() {
    Molecule m;
    m.atoms = {atom("C", 0, 0, 0),
               atom("O", 1.43 * kT, 1.43 * kT, 1.43 * kT),
               atom("H", 1.09 * kT, -1.09 * kT, -1.09 * kT),
               atom("H", -1.09 * kT, 1.09 * kT, -1.09 * kT),
               atom("H", -1.5 * kT, -1.5 * kT, 1.5 * kT),
               atom("H", 1.43 * kT + 0.96, 1.43 * kT, 1.43 * kT)};
    m.bonds = {bond(0, 1, 1), bond(0, 2, 1), bond(0, 3, 1), bond(0, 4, 1), bond(1, 5, 1)};
    return m;
}

TEST(RuleMatching, RuleWithoutConditionsMatchesEveryAtom) {
    Molecule m = methanol_like();
    m.atoms.push_back(atom("Fe", 9, 9, 9));  // no bonds at all
    for (std::size_t i = 0; i < m.atoms.size(); ++i) {
        EXPECT_TRUE(matches("$CT\n", m, i)) << i;
    }
}

TEST(RuleMatching, ElementAndNeighbourCount) {
    Molecule m = methanol_like();
    m.atoms[2].element = " h ";  // stored unnormalised
    const struct {
        const char* rule;
        std::size_t atom;
        bool match;
    } cases[] = {
        {"$X\nelement C\n", 0, true},  {"$X\nelement O\n", 0, false},
        {"$X\nelement H\n", 2, true},  {"$X\nnbond 4\n", 0, true},
        {"$X\nnbond 3\n", 0, false},   {"$X\nnbond 2\n", 1, true},
        {"$X\nnbond 1\n", 2, true},    {"$X\nnbond 0\n", 2, false},
        {"$X\nelement C\nnbond 2\n", 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches(c.rule, m, c.atom), c.match) << c.rule << " atom " << c.atom;
    }
}

// C0 bonded to C1 (single) and to O2 by a bond whose order and type vary.
Molecule carbonyl(int co_order, const char* co_type) {
    Molecule m;
    m.atoms = {atom("C", 0, 0, 0), atom("C", -1.5, 0, 0), atom("O", 0.7, 1.0, 0)};
    m.bonds = {bond(0, 1, 1), bond(0, 2, co_order, co_type)};
    return m;
}

TEST(RuleMatching, BondOrders) {
    const struct {
        const char* label;
        int order;
        const char* type;
        bool single_c_double_o;
        bool aromatic_o;
        bool any_o;
    } cases[] = {
        {"double bond", 2, "", true, false, true},
        {"aromatic order 4", 4, "", false, true, true},
        {"order 2 typed ar", 2, "ar", false, true, true},
        {"order 2 typed AR", 2, " AR ", false, true, true},
        {"single bond", 1, "1", false, false, true},
        {"no order", 0, "nc", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Molecule m = carbonyl(c.order, c.type);
        EXPECT_EQ(matches("$X\nbond 1 C 2 O\n", m, 0), c.single_c_double_o);
        EXPECT_EQ(matches("$X\nbond -1 O\n", m, 0), c.aromatic_o);
        EXPECT_EQ(matches("$X\nbond -2 O\n", m, 0), c.any_o);
    }
}

TEST(RuleMatching, BondRequirementsNeedDistinctNeighbours) {
    const Molecule m = carbonyl(2, "");
    EXPECT_TRUE(matches("$X\nbond 1 C\n", m, 0));
    EXPECT_FALSE(matches("$X\nbond 1 C 1 C\n", m, 0));     // only one carbon
    EXPECT_FALSE(matches("$X\nbond -2 O\nbond 2 O\n", m, 0));  // only one oxygen
    EXPECT_FALSE(matches("$X\nbond 1 N\n", m, 0));
}

// The first requirement would take the double-bonded O first; only moving
// it to the other O leaves a slot for the second requirement.
TEST(RuleMatching, BondRequirementsUseAugmentingPaths) {
    Molecule m;
    m.atoms = {atom("S", 0, 0, 0), atom("O", 1.4, 0, 0), atom("O", -1.6, 0, 0)};
    m.bonds = {bond(0, 1, 2), bond(0, 2, 1)};
    EXPECT_TRUE(matches("$X\nbond -2 O 2 O\n", m, 0));
    EXPECT_TRUE(matches("$X\nbond -2 O\nbond 1 O\n", m, 0));
    EXPECT_FALSE(matches("$X\nbond -2 O 2 O -2 O\n", m, 0));
}

TEST(RuleMatching, Distances) {
    const Molecule m = methanol_like();  // H2, H3 at 1.09; H4 at 1.5
    const struct {
        const char* rule;
        bool match;
    } cases[] = {
        {"$X\ndist 0.9-1.1 H 0.9-1.1 H\n", true},
        {"$X\ndist 0.9-1.1 H 0.9-1.1 H 0.9-1.1 H\n", false},
        {"$X\ndist 0.9-1.6 H 0.9-1.6 H 0.9-1.6 H\n", true},
        {"$X\ndist 1.4-1.6 H 1.4-1.6 H\n", false},
        {"$X\ndist 1.42-1.44 O\n", true},
        {"$X\ndist 1.0-1.2 O\n", false},
        // a neighbour used by a bond requirement may serve a distance too
        {"$X\nbond 1 O\ndist 1.4-1.5 O\n", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches(c.rule, m, 0), c.match) << c.rule;
    }
    // only bonded atoms count, however close
    Molecule loose = m;
    loose.atoms.push_back(atom("H", 0.0, 0.0, 1.0));
    EXPECT_FALSE(matches("$X\ndist 0.9-1.1 H 0.9-1.1 H 0.9-1.1 H\n", loose, 0));
}

TEST(RuleMatching, OneHydrogenIsNotTwo) {
    Molecule m;
    m.atoms = {atom("O", 0, 0, 0), atom("H", 0.96, 0, 0), atom("C", -1.43, 0, 0)};
    m.bonds = {bond(0, 1, 1), bond(0, 2, 1)};
    EXPECT_TRUE(matches("$X\ndist 0.9-1.1 H\n", m, 0));
    EXPECT_FALSE(matches("$X\ndist 0.9-1.1 H 0.9-1.1 H\n", m, 0));
}

TEST(RuleMatching, CentralAngles) {
    // C0 with two carbon neighbours at the tetrahedral angle and one H.
    Molecule m;
    m.atoms = {atom("C", 0, 0, 0), atom("C", 1.5 * kT, 1.5 * kT, 1.5 * kT),
               atom("C", 1.5 * kT, -1.5 * kT, -1.5 * kT), atom("H", -1.0, 0, 0)};
    m.bonds = {bond(0, 1, 1), bond(0, 2, 1), bond(0, 3, 1)};
    const struct {
        const char* rule;
        bool match;
    } cases[] = {
        {"$X\nangc 100-120 C C\n", true},
        {"$X\nangc 110-120 C C\n", false},
        {"$X\nangc 109.4-109.5 C C\n", true},
        {"$X\nangc 0-180 C H\n", true},
        {"$X\nangc 0-180 H C\n", true},  // elements in either order
        {"$X\nangc 0-180 C H 0-180 H C\n", true},
        {"$X\nangc 0-180 C H 0-180 H C 0-180 C H\n", false},  // only two C-H pairs
        {"$X\nangc 0-180 C C 0-180 C C\n", false},            // only one C-C pair
        {"$X\nangc 0-180 H H\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches(c.rule, m, 0), c.match) << c.rule;
    }
    // with one carbon neighbour there is no C-C pair
    Molecule one = m;
    one.bonds = {bond(0, 1, 1), bond(0, 3, 1)};
    EXPECT_FALSE(matches("$X\nangc 100-120 C C\n", one, 0));
}

TEST(RuleMatching, TerminalAngles) {
    // O0 - C1 - H2 with the angle at C1 of 90 degrees; C1 - H3 at 180 from O0.
    Molecule m;
    m.atoms = {atom("O", 0, 0, 0), atom("C", 1.4, 0, 0), atom("H", 1.4, 1.0, 0),
               atom("H", 2.5, 0, 0)};
    m.bonds = {bond(0, 1, 1), bond(1, 2, 1), bond(1, 3, 1)};
    const struct {
        const char* rule;
        std::size_t atom;
        bool match;
    } cases[] = {
        {"$X\nangt 85-95 C H\n", 0, true},
        {"$X\nangt 175-180 C H\n", 0, true},
        {"$X\nangt 85-95 C H 175-180 C H\n", 0, true},
        {"$X\nangt 85-95 C H 85-95 C H\n", 0, false},  // one triple per requirement
        {"$X\nangt 85-95 H C\n", 0, false},            // element1 is the neighbour
        {"$X\nangt 0-180 C O\n", 0, false},            // the atom itself is not beyond
        {"$X\nangt 85-95 O C\n", 2, false},            // H2's neighbour is C, not O
        {"$X\nangt 85-95 C O\n", 2, true},
        {"$X\nangt 0-180 C H\n", 2, true},              // H3 beyond C1, seen from H2
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches(c.rule, m, c.atom), c.match) << c.rule << " atom " << c.atom;
    }
}

TEST(RuleMatching, CoincidentAtomsGiveNoAngle) {
    Molecule m;
    m.atoms = {atom("C", 0, 0, 0), atom("H", 0, 0, 0), atom("H", 1, 0, 0)};
    m.bonds = {bond(0, 1, 1), bond(0, 2, 1)};
    EXPECT_FALSE(matches("$X\nangc 0-180 H H\n", m, 0));
    EXPECT_TRUE(matches("$X\nbond 1 H 1 H\n", m, 0));
}

TEST(RuleMatching, ConditionsCombine) {
    // O1-H5 lies along +x; C0 sits along -(1,1,1) from O1: the angle at O1
    // is acos(-1/sqrt(3)) = 125.26 degrees.
    const Molecule m = methanol_like();
    const std::string common =
        "$CT\nelement C\nnbond 4\nbond 1 O\ndist 1.0-1.2 H 1.0-1.2 H\nangc 100-120 H H\n";
    const struct {
        const char* last_line;
        bool match;
    } cases[] = {
        {"angt 120-130 O H\n", true},
        {"angt 100-120 O H\n", false},
        {"angt 120-130 O C\n", false},
        // a third dist line adds a third requirement: H4 at 1.5 can serve it,
        // a third hydrogen at 1.0-1.2 does not exist
        {"dist 1.4-1.6 H\n", true},
        {"dist 1.0-1.2 H\n", false},
        {"dist 1.0-1.2 O\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches(common + c.last_line, m, 0), c.match) << c.last_line;
    }
    EXPECT_NEAR(angle_degrees(m.atoms[0], m.atoms[1], m.atoms[5]),
                std::acos(-1.0 / std::sqrt(3.0)) * 180.0 / std::acos(-1.0), 1e-9);
}

TEST(RuleMatching, BadIndicesNeverMatch) {
    const Molecule m = methanol_like();
    const RuleAdjacency adjacency = build_rule_adjacency(m.atoms.size(), m.bonds);
    const AtomTypeRule any = rule_from("$X\n");
    EXPECT_FALSE(rule_matches(any, m.atoms.size(), m, adjacency));
    EXPECT_FALSE(rule_matches(any, 0, m, RuleAdjacency{}));
    // an adjacency entry pointing past the atoms is skipped
    RuleAdjacency stray = adjacency;
    stray[0].push_back({99, &m.bonds[0]});
    EXPECT_TRUE(rule_matches(rule_from("$X\nbond -2 O\n"), 0, m, stray));
    EXPECT_TRUE(rule_matches(rule_from("$X\nangt 0-180 O H\n"), 0, m, stray));
}

TEST(RuleAdjacencyLists, SkipsUnusableBonds) {
    std::vector<Bond> bonds = {bond(0, 1, 1), bond(1, 2, 2), bond(2, 2, 1), bond(0, 5, 1),
                               bond(2, 0, 4)};
    Bond nc = bond(0, 2, 0, "nc");
    nc.connected = false;
    bonds.push_back(nc);
    const RuleAdjacency adjacency = build_rule_adjacency(3, bonds);
    ASSERT_EQ(adjacency.size(), 3u);
    ASSERT_EQ(adjacency[0].size(), 2u);
    EXPECT_EQ(adjacency[0][0].neighbor, 1u);
    EXPECT_EQ(adjacency[0][0].bond, &bonds[0]);
    EXPECT_EQ(adjacency[0][1].neighbor, 2u);
    EXPECT_EQ(adjacency[0][1].bond, &bonds[4]);
    ASSERT_EQ(adjacency[1].size(), 2u);
    EXPECT_EQ(adjacency[1][0].neighbor, 0u);
    EXPECT_EQ(adjacency[1][1].neighbor, 2u);
    ASSERT_EQ(adjacency[2].size(), 2u);
    EXPECT_EQ(adjacency[2][0].neighbor, 1u);
    EXPECT_EQ(adjacency[2][1].neighbor, 0u);
}

TEST(DistinctCandidates, Matching) {
    using Lists = std::vector<std::vector<std::size_t>>;
    const struct {
        const char* label;
        Lists candidates;
        std::size_t slots;
        bool ok;
    } cases[] = {
        {"no requirement", {}, 0, true},
        {"no requirement, some slots", {}, 3, true},
        {"one fits", {{0}}, 1, true},
        {"slot beyond the count", {{0}}, 0, false},
        {"only a slot beyond the count", {{5}}, 3, false},
        {"requirement without candidates", {{}}, 2, false},
        {"two want one slot", {{0}, {0}}, 1, false},
        {"augmenting path", {{0, 1}, {0}}, 2, true},
        {"longer augmenting path", {{0, 1}, {1, 2}, {0}}, 3, true},
        {"three want two slots", {{1}, {0, 1}, {0}}, 3, false},
        {"duplicate candidates", {{0, 0}, {0}}, 1, false},
        {"Hall violation", {{0, 1}, {0, 1}, {0, 1}, {2, 3}}, 4, false},
        {"perfect matching", {{0, 1}, {0, 1}, {2, 3}, {2, 3}}, 4, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(match_distinct_candidates(c.candidates, c.slots), c.ok) << c.label;
    }
}

// Requirement r < n holds slot r and may move to r + 1; the last one wants
// slot 0, so placing it shifts every earlier requirement by one.
TEST(DistinctCandidates, LongAugmentingPath) {
    const std::size_t n = 100000;
    std::vector<std::vector<std::size_t>> candidates(n + 1);
    for (std::size_t r = 0; r < n; ++r) {
        candidates[r] = {r, r + 1};
    }
    candidates[n] = {0};
    EXPECT_TRUE(match_distinct_candidates(candidates, n + 1));
    // without slot n the chain has no free end
    candidates[n - 1] = {n - 1};
    EXPECT_FALSE(match_distinct_candidates(candidates, n + 1));
}

// Small random instances against an exhaustive search over assignments.
TEST(DistinctCandidates, AgreesWithExhaustiveSearch) {
    std::mt19937 random(20261212);
    int successes = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const std::size_t slots = random() % 6;
        const std::size_t requirements = random() % 6;
        std::vector<std::vector<std::size_t>> candidates(requirements);
        for (auto& list : candidates) {
            const std::size_t count = random() % 4;
            for (std::size_t i = 0; i < count; ++i) {
                list.push_back(random() % 7);  // some beyond the slot count
            }
        }
        std::vector<bool> used(8, false);
        const std::function<bool(std::size_t)> assign = [&](std::size_t r) {
            if (r == candidates.size()) {
                return true;
            }
            for (const std::size_t slot : candidates[r]) {
                if (slot < slots && !used[slot]) {
                    used[slot] = true;
                    const bool rest = assign(r + 1);
                    used[slot] = false;
                    if (rest) {
                        return true;
                    }
                }
            }
            return false;
        };
        const bool expected = assign(0);
        successes += expected ? 1 : 0;
        ASSERT_EQ(match_distinct_candidates(candidates, slots), expected) << "trial " << trial;
    }
    // both outcomes are well represented
    EXPECT_GT(successes, 200);
    EXPECT_LT(successes, 1800);
}

// ------------------------------------------------------------ reference matcher

// Every condition of the rule by the plain reading: all candidate
// neighbours, pairs or triples listed, then an exhaustive search for
// distinct ones. Used to check rule_matches on random neighbourhoods.
bool distinct_by_search(const std::vector<std::vector<std::size_t>>& candidates) {
    std::vector<std::size_t> used;
    const std::function<bool(std::size_t)> place = [&](std::size_t r) {
        if (r == candidates.size()) {
            return true;
        }
        for (const std::size_t slot : candidates[r]) {
            if (std::find(used.begin(), used.end(), slot) == used.end()) {
                used.push_back(slot);
                const bool rest = place(r + 1);
                used.pop_back();
                if (rest) {
                    return true;
                }
            }
        }
        return false;
    };
    return place(0);
}

bool reference_matches(const AtomTypeRule& rule, std::size_t i, const Molecule& m) {
    const RuleAdjacency adjacency = build_rule_adjacency(m.atoms.size(), m.bonds);
    const auto& list = adjacency[i];
    const auto element_of = [&](std::size_t atom_index) { return m.atoms[atom_index].element; };
    const auto distance = [&](std::size_t a, std::size_t b) {
        const double dx = m.atoms[a].x - m.atoms[b].x;
        const double dy = m.atoms[a].y - m.atoms[b].y;
        const double dz = m.atoms[a].z - m.atoms[b].z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    std::vector<std::vector<std::size_t>> candidates;
    for (const auto& req : rule.bond_requirements) {
        candidates.emplace_back();
        for (std::size_t k = 0; k < list.size(); ++k) {
            const Bond& b = *list[k].bond;
            const bool aromatic = b.order == 4;
            const bool order_fits = req.order == -2 || (req.order == -1 && aromatic) ||
                                    (req.order > 0 && !aromatic && b.order == req.order);
            if (element_of(list[k].neighbor) == req.element && order_fits) {
                candidates.back().push_back(k);
            }
        }
    }
    if (!distinct_by_search(candidates)) {
        return false;
    }
    candidates.clear();
    for (const auto& req : rule.distance_requirements) {
        candidates.emplace_back();
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (element_of(list[k].neighbor) == req.element &&
                req.range.contains(distance(i, list[k].neighbor))) {
                candidates.back().push_back(k);
            }
        }
    }
    if (!distinct_by_search(candidates)) {
        return false;
    }
    struct Slot {
        std::size_t a;
        std::size_t b;
        double angle;
    };
    std::vector<Slot> pairs;
    for (std::size_t p = 0; p < list.size(); ++p) {
        for (std::size_t q = p + 1; q < list.size(); ++q) {
            const double angle =
                angle_degrees(m.atoms[list[p].neighbor], m.atoms[i], m.atoms[list[q].neighbor]);
            if (std::isfinite(angle)) {
                pairs.push_back({list[p].neighbor, list[q].neighbor, angle});
            }
        }
    }
    candidates.clear();
    for (const auto& req : rule.central_angle_requirements) {
        candidates.emplace_back();
        for (std::size_t s = 0; s < pairs.size(); ++s) {
            const std::string ea = element_of(pairs[s].a);
            const std::string eb = element_of(pairs[s].b);
            const bool fit = (ea == req.element1 && eb == req.element2) ||
                             (ea == req.element2 && eb == req.element1);
            if (fit && req.range.contains(pairs[s].angle)) {
                candidates.back().push_back(s);
            }
        }
    }
    if (!distinct_by_search(candidates)) {
        return false;
    }
    std::vector<Slot> triples;
    for (const auto& entry : list) {
        for (const auto& beyond : adjacency[entry.neighbor]) {
            if (beyond.neighbor == i) {
                continue;
            }
            const double angle =
                angle_degrees(m.atoms[i], m.atoms[entry.neighbor], m.atoms[beyond.neighbor]);
            if (std::isfinite(angle)) {
                triples.push_back({entry.neighbor, beyond.neighbor, angle});
            }
        }
    }
    candidates.clear();
    for (const auto& req : rule.terminal_angle_requirements) {
        candidates.emplace_back();
        for (std::size_t s = 0; s < triples.size(); ++s) {
            if (element_of(triples[s].a) == req.element1 &&
                element_of(triples[s].b) == req.element2 &&
                req.range.contains(triples[s].angle)) {
                candidates.back().push_back(s);
            }
        }
    }
    return distinct_by_search(candidates);
}

// Random small neighbourhoods: atom 0 with up to seven neighbours, each with
// up to two atoms beyond it; rules of one to three requirements of one kind.
TEST(RuleMatching, AgreesWithTheReferenceOnRandomNeighbourhoods) {
    std::mt19937 random(4242);
    const char* const elements[] = {"H", "C", "O"};
    const auto pick_element = [&] { return std::string(elements[random() % 3]); };
    const auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    int matched = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        Molecule m;
        m.atoms.push_back(atom("C", 0, 0, 0));
        const std::size_t neighbours = random() % 8;
        for (std::size_t k = 0; k < neighbours; ++k) {
            const std::size_t n = m.atoms.size();
            m.atoms.push_back(atom("H", uniform(-1.6, 1.6), uniform(-1.6, 1.6), uniform(-1.6, 1.6)));
            m.atoms.back().element = pick_element();
            const int orders[] = {1, 2, 4};
            m.bonds.push_back(bond(0, n, orders[random() % 3]));
            const std::size_t beyond = random() % 3;
            for (std::size_t b = 0; b < beyond; ++b) {
                m.atoms.push_back(atom("H", uniform(-3, 3), uniform(-3, 3), uniform(-3, 3)));
                m.atoms.back().element = pick_element();
                m.bonds.push_back(bond(n, m.atoms.size() - 1, 1));
            }
        }
        AtomTypeRule rule;
        rule.type = "X";
        const std::size_t count = 1 + random() % 3;
        const int kind = static_cast<int>(trial % 4);
        for (std::size_t r = 0; r < count; ++r) {
            const double low = uniform(0, 120);
            const tarn::chem::forcefield::NumericRange angles{low, low + uniform(0, 150)};
            const double near = uniform(0, 2.0);
            const tarn::chem::forcefield::NumericRange distances{near, near + uniform(0, 2.0)};
            const int bond_orders[] = {-2, -1, 1, 2};
            switch (kind) {
                case 0:
                    rule.bond_requirements.push_back({bond_orders[random() % 4], pick_element()});
                    break;
                case 1:
                    rule.distance_requirements.push_back({distances, pick_element()});
                    break;
                case 2:
                    rule.central_angle_requirements.push_back(
                        {angles, pick_element(), pick_element()});
                    break;
                default:
                    rule.terminal_angle_requirements.push_back(
                        {angles, pick_element(), pick_element()});
                    break;
            }
        }
        const RuleAdjacency adjacency = build_rule_adjacency(m.atoms.size(), m.bonds);
        const bool expected = reference_matches(rule, 0, m);
        matched += expected ? 1 : 0;
        ASSERT_EQ(rule_matches(rule, 0, m, adjacency), expected) << "trial " << trial;
    }
    // both outcomes are well represented
    EXPECT_GT(matched, 400);
    EXPECT_LT(matched, 3600);
}

// An atom bonded to very many others: requirements that several of its
// neighbour pairs or triples could serve.
TEST(RuleMatching, AtomWithManyNeighbours) {
    // C0 at the origin with 600 hydrogens on a circle in the xy plane, each
    // hydrogen carrying one oxygen straight above it (90 degrees at H).
    const std::size_t count = 600;
    Molecule m;
    m.atoms.push_back(atom("C", 0, 0, 0));
    for (std::size_t k = 0; k < count; ++k) {
        const double phi = 2.0 * std::acos(-1.0) * static_cast<double>(k) / count;
        m.atoms.push_back(atom("H", std::cos(phi), std::sin(phi), 0));
        m.atoms.push_back(atom("O", std::cos(phi), std::sin(phi), 1.0));
        m.bonds.push_back(bond(0, m.atoms.size() - 2, 1));
        m.bonds.push_back(bond(m.atoms.size() - 2, m.atoms.size() - 1, 1));
    }
    // neighbouring hydrogens are 0.6 degrees apart; opposite ones 180
    const struct {
        const char* rule;
        bool match;
    } cases[] = {
        {"$X\nangc 0-180 H H 0-180 H H 0-180 H H\n", true},
        {"$X\nangc 179.9-180 H H\n", true},
        {"$X\nangc 0.5-0.7 H H 179.9-180 H H 0.5-0.7 H H\n", true},
        {"$X\nangc 0.0-0.5 H H\n", false},
        {"$X\nangc 0-180 H O\n", false},
        {"$X\nangt 89-91 H O 89-91 H O 89-91 H O\n", true},
        {"$X\nangt 0-80 H O\n", false},
        {"$X\nangt 0-180 O H\n", false},
        {"$X\nbond 1 H 1 H 1 H 1 H\n", true},
        {"$X\ndist 0.99-1.01 H 0.99-1.01 H\n", true},
        {"$X\ndist 1.4-1.5 O\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches(c.rule, m, 0), c.match) << c.rule;
    }
}

TEST(AngleDegrees, KnownAngles) {
    const Atom o = atom("C", 0, 0, 0);
    EXPECT_NEAR(angle_degrees(atom("H", 1, 0, 0), o, atom("H", 0, 2, 0)), 90.0, 1e-12);
    EXPECT_NEAR(angle_degrees(atom("H", 1, 0, 0), o, atom("H", -3, 0, 0)), 180.0, 1e-12);
    EXPECT_NEAR(angle_degrees(atom("H", 1, 0, 0), o, atom("H", 5, 0, 0)), 0.0, 1e-6);
    EXPECT_NEAR(angle_degrees(atom("H", 1, 1, 1), o, atom("H", 1, -1, -1)),
                std::acos(-1.0 / 3.0) * 180.0 / std::acos(-1.0), 1e-12);
    // the angle is measured at the middle atom
    EXPECT_NEAR(angle_degrees(o, atom("C", 1, 0, 0), atom("H", 1, 1, 0)), 90.0, 1e-12);
    // nearly parallel vectors whose cosine rounds past 1 are clamped
    EXPECT_FALSE(std::isnan(
        angle_degrees(atom("H", 0.1, 0.1, 0.1), o, atom("H", 0.30000000000000004, 0.3, 0.3))));
    EXPECT_TRUE(std::isnan(angle_degrees(o, o, atom("H", 1, 0, 0))));
    EXPECT_TRUE(std::isnan(angle_degrees(atom("H", 1, 0, 0), o, atom("H", 1e-17, 0, 0))));
    EXPECT_FALSE(std::isnan(angle_degrees(atom("H", 1, 0, 0), o, atom("H", 0, 1e-15, 0))));
}

}  // namespace

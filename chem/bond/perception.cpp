/*
 * Perceives covalent bonds, and optionally bond orders, from 3D atom positions and element
 * symbols. Symbols become atomic numbers and target valences. bondedPairs prefilters pairs with a
 * grid neighbour search bounded by the largest scaled cutoff, keeps those within their
 * element-pair cutoff, and can cap each atom's bond count. BondOrderState then owns the atoms and
 * edges: repeated multiple-bond passes raise bonds between atoms with open valence, and
 * modifyElectron handles what is left by moving an electron, marking a carbene or re-alternating
 * bonds along paths between paired open atoms. perceiveBonds expands the sparse result into dense
 * n-by-n matrices.
 */
#include "chem/bond/perception.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "chem/bond/bond_detector.hpp"
#include "chem/bond/distance.hpp"
#include "chem/bond/neighbor_search.hpp"
#include "chem/elements.hpp"

namespace tarn::chem::bond {

namespace {

/// Remaining valences of elements without a target valence count against this.
constexpr int kNoTargetValence = 9;
/// Most simple paths recorded per path search.
constexpr std::size_t kMaxRecordedPaths = 10000;
/// Most open-valence atoms the conjugated-system repair accepts.
constexpr std::size_t kMaxOpenValenceAtoms = 10;
/// Steps one path search may take (neighbour tests plus checks of found
/// paths); keeps the search finite on dense graphs where few paths reach the
/// target atom.
constexpr std::size_t kPathSearchWorkLimit = 4'000'000;

// ---------------------------------------------------------------- tables

double covalentRadius(int z) {
    // Indexed by atomic number; entry 0 is never read, since the lookup below accepts only 1 to
    // 85.
    static constexpr std::array<double, 86> kRadii = {
        0.0,                                                              //
        0.25, 1.2,  1.45, 1.05, 0.85, 0.7,  0.65, 0.6,  0.5,  1.6,        // 1-10
        1.8,  1.5,  1.25, 1.1,  1.0,  1.0,  1.0,  1.7,  2.2,  1.8,        // 11-20
        1.6,  1.4,  1.35, 1.4,  1.4,  1.4,  1.35, 1.35, 1.35, 1.35,       // 21-30
        1.3,  1.25, 1.15, 1.15, 1.15, 1.8,  2.35, 2.0,  1.8,  1.55,       // 31-40
        1.45, 1.45, 1.35, 1.3,  1.35, 1.4,  1.6,  1.55, 1.55, 1.45,       // 41-50
        1.45, 1.4,  1.4,  1.9,  2.6,  2.15, 1.95, 1.85, 1.85, 1.85,       // 51-60
        1.85, 1.85, 1.85, 1.8,  1.75, 1.75, 1.75, 1.75, 1.75, 1.75,       // 61-70
        1.75, 1.55, 1.45, 1.35, 1.35, 1.3,  1.35, 1.35, 1.35, 1.5,        // 71-80
        1.9,  1.8,  1.6,  1.9,  2.0,                                      // 81-85
    };
    if (z >= 1 && z <= 85) {
        return kRadii[static_cast<std::size_t>(z)];
    }
    // Atomic numbers outside 1 to 85 get this radius; atoms with number 0 are filtered out by
    // ProximityIndex and bondedPairs before any cutoff test.
    return 1.5;
}

// withinCutoff only asks whether `value` is positive, so a matching rule decides bonded or not and
// never sets an order.
struct CutoffRule {
    double cutoff = 0.0;
    int value = 0;
};

// Only the first rule_count rules are read; in every entry they are listed by ascending cutoff, so
// the first rule whose scaled cutoff reaches the distance is the tightest that matches.
struct CutoffEntry {
    long key = 0;
    int rule_count = 0;
    std::array<CutoffRule, 3> rules{};
};

/// Element-pair cutoffs keyed by Z1*Z2*(Z1+Z2).
constexpr std::array<CutoffEntry, 15> kCutoffTable = {{
    {2, 1, {{{0.85, 1}}}},                                 // H-H
    {42, 1, {{{1.2, 1}}}},                                 // C-H
    {56, 1, {{{1.15, 1}}}},                                // N-H
    {72, 1, {{{1.1, 1}}}},                                 // O-H
    {870, 1, {{{1.8, 4}}}},                                // H-Cu
    {432, 3, {{{1.25, 3}, {1.43, 2}, {1.64, 1}}}},         // C-C
    {546, 3, {{{1.26, 3}, {1.4, 2}, {1.6, 1}}}},           // C-N
    {672, 3, {{{1.15, 3}, {1.3, 2}, {1.55, 1}}}},          // C-O
    {6090, 1, {{{2.3, 4}}}},                               // C-Cu
    {686, 3, {{{1.2, 3}, {1.35, 2}, {1.55, 1}}}},          // N-N
    {840, 3, {{{1.15, 3}, {1.3, 2}, {1.56, 1}}}},          // N-O
    {7308, 1, {{{2.35, 4}}}},                              // N-Cu
    {1024, 2, {{{1.3, 2}, {1.58, 1}}}},                    // O-O
    {8584, 1, {{{2.4, 4}}}},                               // O-Cu
    {48778, 1, {{{2.8, 5}}}},                              // Cu-Cu
}};

// Linear scan over the table; nullptr sends the pair to the covalent-radius rule.
const CutoffEntry* findCutoffEntry(int z1, int z2) {
    // The key is symmetric in the two numbers, so argument order does not matter: C and H give
    // 6*1*7 = 42, and C with C gives 6*6*12 = 432.
    const long key = static_cast<long>(z1) * z2 * (z1 + z2);
    for (const CutoffEntry& entry : kCutoffTable) {
        if (entry.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

/// Largest distance at which any pair can be bonded, before scaling.
double largestCutoff() {
    // 2.0 * 2.6 * 1.2 = 6.24, the covalent-radius cutoff for two atoms with the table's largest
    // radius; no tabulated cutoff exceeds it, so the loop leaves it unchanged with this table.
    double largest = 2.0 * 2.6 * 1.2;  // the largest tabulated radius, twice
    for (const CutoffEntry& entry : kCutoffTable) {
        for (int r = 0; r < entry.rule_count; ++r) {
            largest = std::max(largest, entry.rules[static_cast<std::size_t>(r)].cutoff);
        }
    }
    return largest;
}

// Bond cap per atom, read only when limit_bonds_per_atom is set; other elements allow 9.
int maxBondNumber(int z) {
    switch (z) {
        case 1: return 1;   // H
        case 4: return 6;   // Be
        case 5: return 5;   // B
        case 6: return 4;   // C
        case 7: return 3;   // N
        case 8: return 2;   // O
        case 9: return 1;   // F
        case 12: return 6;  // Mg
        case 13: return 6;  // Al
        case 14: return 6;  // Si
        case 15: return 6;  // P
        case 16: return 4;  // S
        case 17: return 1;  // Cl
        case 35: return 1;  // Br
        case 46: return 2;  // Pd
        default: return 9;
    }
}

// Target valence used by bond-order assignment; atoms without one are left out of
// targetRemainingSum and of the paths' allowedBond test.
std::optional<int> correctValence(int z) {
    switch (z) {
        case 1: return 1;   // H
        case 6: return 4;   // C
        case 7: return 3;   // N
        case 8: return 2;   // O
        case 15: return 3;  // P
        case 17: return 1;  // Cl
        case 35: return 1;  // Br
        case 46: return 2;  // Pd
        default: return std::nullopt;
    }
}

/// Position of an exact symbol in the element table (index = atomic
/// number); no value when the text is not in the table. The table's entry 0
/// is the empty text, so an empty element is found with atomic number 0: it
/// never bonds, and atom perception reports it as an unknown element.
std::optional<int> tablePositionOfSymbol(const std::string& symbol) {
    // Returned before the table lookup so an empty symbol maps to atomic number 0 rather than to
    // no value.
    if (symbol.empty()) {
        return 0;
    }
    const auto z = elements::atomic_number_from_symbol(symbol);
    // The number is accepted only when the table's symbol at that position equals the text
    // exactly; anything else is reported as unknown.
    if (!z || elements::periodic_table_symbols()[static_cast<std::size_t>(*z)] != symbol) {
        return std::nullopt;
    }
    return *z;
}

// Example at scale 1: C-C at 1.5 fails 1.25 and 1.43, passes 1.64, and is bonded; at 1.7 no rule
// matches and the pair is not bonded.
bool withinCutoff(int z1, int z2, double distance, double scale) {
    if (const CutoffEntry* entry = findCutoffEntry(z1, z2)) {
        for (int r = 0; r < entry->rule_count; ++r) {
            const CutoffRule& rule = entry->rules[static_cast<std::size_t>(r)];
            if (distance <= rule.cutoff * scale) {
                return rule.value > 0;
            }
        }
        return false;
    }
    // Untabulated pairs bond up to 1.2 times the summed radii: two atoms of radius 1.0 bond up to
    // 2.4 at scale 1.
    return distance <= (covalentRadius(z1) + covalentRadius(z2)) * 1.2 * scale;
}

// ---------------------------------------------------------------- work state

struct WorkAtom {
    int atomic_number = 0;
    // Empty for elements correctValence does not list; updateRemaining then counts against
    // kNoTargetValence.
    std::optional<int> target;
    // Net electron shift set by completeTwoShortAtom: -1 on the atom that gives, +1 on the N or O
    // that receives.
    int electrons = 0;
    int bond_order_sum = 0;
    int neighbor_count = 0;
    // target + electrons - bond_order_sum, less 2 for a carbene; a carbon with three single bonds
    // has 4 + 0 - 3 = 1.
    int remaining = 0;
    // Set by completeTwoShortAtom when no neighbour can take an electron; it absorbs two of the
    // remaining valence.
    bool carbene = false;
};

// bondedPairs always stores begin < end; order starts at 1 and only raise and the conjugated
// repair change it.
struct WorkEdge {
    std::size_t begin = 0;
    std::size_t end = 0;
    int order = 1;
    double distance = 0.0;
};

// `edge` indexes edges_ inside BondOrderState; bondedPairs leaves it 0 and uses only atom and
// distance.
struct Neighbor {
    std::size_t atom = 0;
    std::size_t edge = 0;
    double distance = 0.0;
};

/// Orders neighbours nearest first, ties by lower index.
bool closer(const Neighbor& a, const Neighbor& b) {
    // Ties in distance fall to the lower index, making this a strict total order over distinct
    // atoms, so sorts and upper_bound give one result.
    return a.distance != b.distance ? a.distance < b.distance : a.atom < b.atom;
}

class BondOrderState {
public:
    // Each edge enters both ends' lists, giving two views of the same adjacency: nearest first for
    // the multiple-bond passes and ascending index for the path search and edge lookup.
    BondOrderState(std::vector<WorkAtom> atoms, std::vector<WorkEdge> edges)
        : atoms_(std::move(atoms)), edges_(std::move(edges)) {
        by_distance_.resize(atoms_.size());
        for (std::size_t e = 0; e < edges_.size(); ++e) {
            const WorkEdge& edge = edges_[e];
            by_distance_[edge.begin].push_back({edge.end, e, edge.distance});
            by_distance_[edge.end].push_back({edge.begin, e, edge.distance});
        }
        // Copied before the distance sort; the copy is then sorted by index on its own.
        by_index_ = by_distance_;
        for (auto& list : by_distance_) {
            std::sort(list.begin(), list.end(), closer);
        }
        for (auto& list : by_index_) {
            std::sort(list.begin(), list.end(),
                      [](const Neighbor& a, const Neighbor& b) { return a.atom < b.atom; });
        }
        recompute();
    }

    const std::vector<WorkAtom>& atoms() const { return atoms_; }
    const std::vector<WorkEdge>& edges() const { return edges_; }

    // Rebuilds the sums and neighbour counts from the edges, then every remaining valence; used
    // after changes that raise alone does not cover.
    void recompute() {
        for (WorkAtom& atom : atoms_) {
            atom.bond_order_sum = 0;
            atom.neighbor_count = 0;
        }
        for (const WorkEdge& edge : edges_) {
            for (std::size_t end : {edge.begin, edge.end}) {
                atoms_[end].bond_order_sum += edge.order;
                atoms_[end].neighbor_count += 1;
            }
        }
        for (WorkAtom& atom : atoms_) {
            updateRemaining(atom);
        }
    }

    /// Sum of the remaining valences of the atoms that have a target valence.
    long targetRemainingSum() const {
        // Can be negative when atoms exceed their target; the caller only reports a positive sum
        // as unresolved.
        long sum = 0;
        for (const WorkAtom& atom : atoms_) {
            if (atom.target) {
                sum += atom.remaining;
            }
        }
        return sum;
    }

    /// One multiple-bond pass over the atoms accepted by `qualifies`.
    template <typename Qualifies>
    void multipleBondPass(Qualifies qualifies) {
        // Each qualifying atom raises at most one bond per pass, which is why the caller runs
        // every pass twice.
        for (std::size_t i = 0; i < atoms_.size(); ++i) {
            if (!qualifies(atoms_[i]) || atoms_[i].remaining <= 0) {
                continue;
            }
            // The neighbour need not pass `qualifies`; it only needs open valence, and raising
            // lowers both atoms' remaining by one.
            for (const Neighbor& neighbor : by_distance_[i]) {
                if (atoms_[neighbor.atom].remaining > 0) {
                    raise(neighbor.edge);
                    break;
                }
            }
        }
    }

    /// Electron bookkeeping; returns the status it leads to (Ok when it did
    /// nothing) and adds its warnings.
    BondPerceptionStatus modifyElectron(std::vector<std::string>& warnings) {
        // Only the first atom with remaining exactly 2 is handled, and the method returns straight
        // after it.
        for (std::size_t i = 0; i < atoms_.size(); ++i) {
            if (atoms_[i].remaining == 2) {
                return completeTwoShortAtom(i);
            }
        }
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < atoms_.size(); ++i) {
            const WorkAtom& atom = atoms_[i];
            // Example: carbon with three single bonds has 4 - 3 = 1 free neighbour slot and
            // remaining 1, so it is open.
            if (atom.target && atom.remaining == 1 && *atom.target - atom.neighbor_count <= 1) {
                open.push_back(i);
            }
        }
        // Open atoms are paired off, so an odd count cannot be completed and the method gives up
        // with Ok.
        if (open.empty() || open.size() % 2 != 0) {
            return BondPerceptionStatus::Ok;
        }
        // Pairings number (n - 1)!!: 945 for 10 atoms, and each pair may cost a full path search.
        if (open.size() > kMaxOpenValenceAtoms) {
            warnings.emplace_back(
                "Skipped conjugated-system repair for more than 10 open-valence atoms");
            return BondPerceptionStatus::Ok;
        }
        return repairConjugatedSystem(open);
    }

private:
    // Recomputed from the atom's own fields, so any change to electrons, bond_order_sum or carbene
    // must be followed by this call.
    void updateRemaining(WorkAtom& atom) const {
        const int target = atom.target.value_or(kNoTargetValence);
        atom.remaining = target + atom.electrons - atom.bond_order_sum - (atom.carbene ? 2 : 0);
    }

    // Updates both ends in place; neighbour counts stay as they are because no edge is added.
    void raise(std::size_t edge_index) {
        WorkEdge& edge = edges_[edge_index];
        edge.order += 1;
        for (std::size_t end : {edge.begin, edge.end}) {
            atoms_[end].bond_order_sum += 1;
            updateRemaining(atoms_[end]);
        }
    }

    // Single-bonded neighbours are tried first, then double-bonded ones, each group in ascending
    // index.
    BondPerceptionStatus completeTwoShortAtom(std::size_t atom) {
        std::vector<const Neighbor*> candidates;
        for (int order : {1, 2}) {
            for (const Neighbor& neighbor : by_index_[atom]) {
                if (edges_[neighbor.edge].order == order) {
                    candidates.push_back(&neighbor);
                }
            }
        }
        for (const Neighbor* neighbor : candidates) {
            const WorkAtom& other = atoms_[neighbor->atom];
            // Trace: the atom's electrons -1 and bond sum +1 take its remaining from 2 to 0; the N
            // or O gets electrons +1 and bond sum +1, so its remaining stays 0.
            if ((other.atomic_number == 7 || other.atomic_number == 8) && other.remaining == 0) {
                atoms_[atom].electrons -= 1;
                atoms_[neighbor->atom].electrons += 1;
                raise(neighbor->edge);
                recompute();
                return BondPerceptionStatus::WithElectron;
            }
        }
        // No donor found: the carbene flag subtracts 2, bringing remaining from 2 to 0.
        atoms_[atom].carbene = true;
        updateRemaining(atoms_[atom]);
        return BondPerceptionStatus::Carbene;
    }

    // A bond can become double only when both atoms have a target valence and fewer neighbours
    // than that target.
    bool allowedBond(std::size_t a, std::size_t b) const {
        const WorkAtom& u = atoms_[a];
        const WorkAtom& v = atoms_[b];
        return u.target && v.target && u.neighbor_count < *u.target &&
               v.neighbor_count < *v.target;
    }

    // Checks that re-alternating the path keeps every interior atom within its valence.
    bool acceptablePath(const std::vector<std::size_t>& path) const {
        if (path.size() < 3) {
            return false;
        }
        // Only interior atoms are tested; the path ends are the open atoms being paired.
        const std::size_t last_interior = path.size() - 2;
        for (std::size_t k = 1; k <= last_interior; ++k) {
            const WorkAtom& atom = atoms_[path[k]];
            const bool donor =
                (atom.atomic_number == 7 || atom.atomic_number == 8) && atom.remaining == 0;
            // before and after only count interior neighbours, so in a three-atom path [a, x, b]
            // the middle atom x must be an N or O donor.
            const bool before = k - 1 >= 1 && allowedBond(path[k], path[k - 1]);
            const bool after = k + 1 <= last_interior && allowedBond(path[k], path[k + 1]);
            if (!donor && !before && !after) {
                return false;
            }
            // Re-alternating the path gives every interior atom one double and
            // one single path bond; an atom that is not an N or O donor must
            // already have that pair, or it would end over its valence (a
            // carbon between two double bonds, for example).
            if (!donor && pathBondOrder(path, k - 1) + pathBondOrder(path, k) != 3) {
                return false;
            }
        }
        return true;
    }

    // 0 when no edge links the two atoms, which fails the sum-of-three test for non-donors.
    int pathBondOrder(const std::vector<std::size_t>& path, std::size_t j) const {
        const std::size_t e = edgeBetween(path[j], path[j + 1]);
        return e < edges_.size() ? edges_[e].order : 0;
    }

    // Shorter first, then lexicographic by atom index: [1, 2, 5] precedes [1, 3, 4].
    static bool shorterPath(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }

    // Breadth-first test run before the depth-first search, so an unreachable pair costs linear
    // time instead of exhausting the search limits.
    bool connected(std::size_t from, std::size_t to) const {
        std::vector<char> seen(atoms_.size(), 0);
        std::vector<std::size_t> queue{from};
        seen[from] = 1;
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::size_t u = queue[head];
            if (u == to) {
                return true;
            }
            for (const Neighbor& neighbor : by_index_[u]) {
                if (!seen[neighbor.atom]) {
                    seen[neighbor.atom] = 1;
                    queue.push_back(neighbor.atom);
                }
            }
        }
        return false;
    }

    /// The simple paths from a to b, found depth first with neighbours in
    /// ascending index, at most kMaxRecordedPaths of them; returns the first
    /// acceptable one in (length, atom indices) order. Only the best path is
    /// kept, so memory stays linear in the atom count.
    std::optional<std::vector<std::size_t>> findPath(std::size_t a, std::size_t b) const {
        // Also covers a == b: a is on the path from the start, so the search never records a path.
        if (!connected(a, b)) {
            return std::nullopt;
        }
        std::optional<std::vector<std::size_t>> best;
        std::vector<char> on_path(atoms_.size(), 0);
        std::vector<std::size_t> path{a};
        // One cursor per path level: the position in by_index_ of the next neighbour to try from
        // that atom.
        std::vector<std::size_t> next_neighbor{0};
        on_path[a] = 1;
        std::size_t recorded = 0;
        std::size_t work = 0;
        while (!path.empty() && recorded < kMaxRecordedPaths && work < kPathSearchWorkLimit) {
            const std::size_t u = path.back();
            std::size_t& cursor = next_neighbor.back();
            // All neighbours tried: the atom leaves the path so other branches may pass through
            // it.
            if (cursor == by_index_[u].size()) {
                on_path[u] = 0;
                path.pop_back();
                next_neighbor.pop_back();
                continue;
            }
            const std::size_t v = by_index_[u][cursor++].atom;
            ++work;
            if (on_path[v]) {
                continue;
            }
            // b is recorded but never extended, so every recorded path ends at b and b never
            // appears as an interior atom.
            if (v == b) {
                ++recorded;
                path.push_back(b);
                // Counts the cost of checking the found path as well as the neighbour test, so
                // many long paths also exhaust the limit.
                work += path.size();
                // shorterPath is tested first so acceptablePath runs only on paths that would
                // replace the current best.
                if ((!best || shorterPath(path, *best)) && acceptablePath(path)) {
                    best = path;
                }
                path.pop_back();
                continue;
            }
            path.push_back(v);
            next_neighbor.push_back(0);
            on_path[v] = 1;
        }
        return best;
    }

    // Appends every way to split `atoms` into pairs, each pairing starting with atoms[0]'s partner
    // in ascending order: [a, b, c, d] gives (a,b)(c,d), (a,c)(b,d), (a,d)(b,c).
    static void generatePairings(const std::vector<std::size_t>& atoms,
                                 std::vector<std::vector<std::pair<std::size_t, std::size_t>>>& out) {
        if (atoms.size() < 2 || atoms.size() % 2 != 0) {
            return;
        }
        // Two atoms form the single pairing; fewer or an odd count add nothing.
        if (atoms.size() == 2) {
            out.push_back({{atoms[0], atoms[1]}});
            return;
        }
        // atoms[0] is paired with each later atom in turn, and the rest are paired recursively.
        for (std::size_t i = 1; i < atoms.size(); ++i) {
            std::vector<std::size_t> rest;
            for (std::size_t k = 1; k < atoms.size(); ++k) {
                if (k != i) {
                    rest.push_back(atoms[k]);
                }
            }
            std::vector<std::vector<std::pair<std::size_t, std::size_t>>> sub;
            generatePairings(rest, sub);
            for (auto& pairing : sub) {
                pairing.insert(pairing.begin(), {atoms[0], atoms[i]});
                out.push_back(std::move(pairing));
            }
        }
    }

    // Linear scan of a's neighbours; edges_.size() means no edge.
    std::size_t edgeBetween(std::size_t a, std::size_t b) const {
        for (const Neighbor& neighbor : by_index_[a]) {
            if (neighbor.atom == b) {
                return neighbor.edge;
            }
        }
        return edges_.size();
    }

    // Tries the pairings in generated order and applies the first whose every pair has an
    // acceptable path.
    BondPerceptionStatus repairConjugatedSystem(const std::vector<std::size_t>& open) {
        std::vector<std::vector<std::pair<std::size_t, std::size_t>>> pairings;
        generatePairings(open, pairings);
        // The bonded graph and the valences do not change while pairings are
        // tried, so each pair's path is searched once.
        std::vector<std::pair<std::pair<std::size_t, std::size_t>,
                              std::optional<std::vector<std::size_t>>>>
            cache;
        // Keyed by the ordered pair; pairs keep the ascending order of `open`, so the same two
        // atoms always give the same key. Ten open atoms have at most 45 distinct pairs.
        auto pathFor = [&](std::size_t a, std::size_t b) -> const std::optional<std::vector<std::size_t>>& {
            for (const auto& entry : cache) {
                if (entry.first == std::make_pair(a, b)) {
                    return entry.second;
                }
            }
            cache.emplace_back(std::make_pair(a, b), findPath(a, b));
            return cache.back().second;
        };
        // Returning inside the loop means at most one pairing is applied.
        for (const auto& pairing : pairings) {
            std::vector<std::vector<std::size_t>> paths;
            for (const auto& [a, b] : pairing) {
                const auto& path = pathFor(a, b);
                // A pair with no acceptable path rules out the whole pairing; the size check below
                // skips it.
                if (!path) {
                    break;
                }
                paths.push_back(*path);
            }
            if (paths.size() != pairing.size()) {
                continue;
            }
            // Bonds along each path alternate 2, 1, 2 from the first atom: [a, x, y, b] gets a-x =
            // 2, x-y = 1, y-b = 2.
            for (const auto& path : paths) {
                for (std::size_t j = 0; j + 1 < path.size(); ++j) {
                    const std::size_t e = edgeBetween(path[j], path[j + 1]);
                    if (e < edges_.size()) {
                        // Orders are set, not raised, so a bond's earlier order is overwritten.
                        edges_[e].order = j % 2 == 0 ? 2 : 1;
                    }
                }
                recompute();
            }
            // Reported whether or not the valences now balance; the caller checks
            // targetRemainingSum afterwards.
            return BondPerceptionStatus::ConjugatedSystem;
        }
        return BondPerceptionStatus::Ok;
    }

    std::vector<WorkAtom> atoms_;
    std::vector<WorkEdge> edges_;
    std::vector<std::vector<Neighbor>> by_distance_;  ///< nearest first, ties by index
    std::vector<std::vector<Neighbor>> by_index_;     ///< ascending atom index
};

/// Finds, for one atom, the later atoms of known element within a fixed
/// distance. Atoms of unknown element and atoms with non-finite coordinates
/// are left out: they never bond.
class ProximityIndex {
public:
    // Atoms with non-finite coordinates still become points here; NeighborSearch puts them in no
    // cell, so they are never found.
    ProximityIndex(const std::vector<Atom3D>& atoms, const std::vector<WorkAtom>& work,
                   double bound)
        : point_of_atom_(atoms.size(), kNone) {
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            if (work[i].atomic_number == 0) {
                continue;
            }
            // Points are appended in atom order, so the point numbering keeps the atoms' relative
            // order.
            point_of_atom_[i] = points_.size();
            atom_of_point_.push_back(i);
            points_.push_back({atoms[i].x, atoms[i].y, atoms[i].z});
        }
        // One grid for the whole search; bondedPairs passes a bound at least as large as any
        // scaled cutoff.
        search_ = NeighborSearch(points_, bound);
    }

    /// Calls visit(j, distance) for every indexed atom j > i within the bound.
    template <typename Visit>
    void forEachLaterNear(std::size_t i, Visit visit) const {
        // kNone marks an atom of unknown element, which has no point.
        const std::size_t point = point_of_atom_[i];
        if (point == kNone) {
            return;
        }
        // Points keep the atoms' order, so later points are later atoms.
        search_.for_each_later_neighbor(points_, point, [&](std::size_t other, double squared) {
            // Distances reach the caller unsquared, as the cutoff tests compare plain distances.
            visit(atom_of_point_[other], std::sqrt(squared));
        });
    }

private:
    // Reuses kNoCell as the not-indexed mark, since no point index can reach the largest size_t.
    static constexpr std::size_t kNone = NeighborSearch::kNoCell;

    std::vector<std::size_t> point_of_atom_;
    std::vector<std::size_t> atom_of_point_;
    std::vector<Point3> points_;
    NeighborSearch search_;
};

/// The bonded pairs within their cutoffs as edges sorted by (begin, end).
/// With `limit`, atoms in index order keep at most their element's number of
/// nearest bonds and the others are removed from both ends: a pair stays
/// bonded when the earlier atom kept it at its turn and the later atom at
/// its own. Only the kept bonds are stored, so memory stays linear in the
/// atom count however densely the atoms are packed.
std::vector<WorkEdge> bondedPairs(const std::vector<Atom3D>& atoms,
                                  const std::vector<WorkAtom>& work, double scale, bool limit) {
    // The prefilter bound is widened slightly so that rounding in the squared
    // distance never hides a pair right at its cutoff.
    const ProximityIndex index(atoms, work, largestCutoff() * scale * 1.001);
    // Edges are stored only once the later atom has accepted them in limit mode, or directly when
    // there is no limit.
    std::vector<WorkEdge> edges;
    // kept_by_earlier[j] holds the bonds that earlier atoms kept towards j and that j has not yet
    // judged.
    std::vector<std::vector<Neighbor>> kept_by_earlier(limit ? atoms.size() : 0);
    std::vector<Neighbor> nearest;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const int zi = work[i].atomic_number;
        // Unknown or non-finite atoms get no edges and, never being found as neighbours, are never
        // sent a kept bond.
        if (zi == 0 || !std::isfinite(atoms[i].x) || !std::isfinite(atoms[i].y) ||
            !std::isfinite(atoms[i].z)) {
            continue;
        }
        // Without a limit each pair is seen once, from its earlier atom, and kept whenever it is
        // within its cutoff.
        if (!limit) {
            index.forEachLaterNear(i, [&](std::size_t j, double distance) {
                if (withinCutoff(zi, work[j].atomic_number, distance, scale)) {
                    edges.push_back({i, j, 1, distance});
                }
            });
            continue;
        }
        // For example 1 for H and 4 for C.
        const auto keep = static_cast<std::size_t>(maxBondNumber(zi));
        // The moved-from list is then assigned empty, so its entry holds nothing once judged.
        nearest = std::move(kept_by_earlier[i]);
        kept_by_earlier[i] = {};
        std::sort(nearest.begin(), nearest.end(), closer);
        // Earlier atoms' bonds beyond the cap are dropped here and never stored, which removes
        // them from both ends.
        if (nearest.size() > keep) {
            nearest.resize(keep);
        }
        index.forEachLaterNear(i, [&](std::size_t j, double distance) {
            if (!withinCutoff(zi, work[j].atomic_number, distance, scale)) {
                return;
            }
            const Neighbor candidate{j, 0, distance};
            // A full list rejects a candidate not closer than its farthest member without
            // inserting it.
            if (nearest.size() == keep && !closer(candidate, nearest.back())) {
                return;
            }
            // Example with keep 1: nearest is [C at 1.1] and later O is at 0.95; O is inserted
            // ahead of C and C is popped, so the C bond is removed from both atoms.
            nearest.insert(std::upper_bound(nearest.begin(), nearest.end(), candidate, closer),
                           candidate);
            if (nearest.size() > keep) {
                nearest.pop_back();
            }
        });
        // Earlier neighbours are accepted by both atoms now; later ones wait for that atom's own
        // turn.
        for (const Neighbor& neighbor : nearest) {
            if (neighbor.atom < i) {
                edges.push_back({neighbor.atom, i, 1, neighbor.distance});
            } else {
                kept_by_earlier[neighbor.atom].push_back({i, 0, neighbor.distance});
            }
        }
    }
    // Limit mode emits edges by their later atom, so this sort restores (begin, end) order.
    std::sort(edges.begin(), edges.end(), [](const WorkEdge& a, const WorkEdge& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    return edges;
}

}  // namespace

// Values outside the listed enumerators fall through to "unknown".
std::string bondPerceptionStatusName(BondPerceptionStatus status) {
    switch (status) {
        case BondPerceptionStatus::Empty:
            return "empty";
        case BondPerceptionStatus::Ok:
            return "ok";
        case BondPerceptionStatus::WithElectron:
            return "with electron";
        case BondPerceptionStatus::Carbene:
            return "carbene";
        case BondPerceptionStatus::ConjugatedSystem:
            return "conjugated system";
        case BondPerceptionStatus::UnknownElement:
            return "unknown element";
        case BondPerceptionStatus::ValenceUnresolved:
            return "valence unresolved";
        case BondPerceptionStatus::InvalidInput:
            return "invalid input";
    }
    return "unknown";
}

// Compares the underlying integer, so which statuses count as success follows the enum's declared
// values.
bool BondPerceptionResult::success() const {
    const auto value = static_cast<std::int32_t>(status);
    return value >= 0 && value <= 4;
}

namespace detail {

SparseBondPerception perceiveBondsSparse(const std::vector<Atom3D>& atoms,
                                         const BondPerceptionOptions& options) {
    SparseBondPerception result;
    // Empty input returns no bonds, electrons or valences.
    if (atoms.empty()) {
        result.status = BondPerceptionStatus::Empty;
        return result;
    }
    // Rejected before any work: a zero, negative or non-finite scale would make every cutoff
    // meaningless.
    if (!std::isfinite(options.scale_factor) || options.scale_factor <= 0.0) {
        result.status = BondPerceptionStatus::InvalidInput;
        result.warnings.emplace_back(
            "BondPerceptionOptions::scale_factor must be a finite positive value");
        return result;
    }

    bool unknown_element = false;
    std::vector<WorkAtom> work(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        // The symbol is normalized before lookup; an unknown one becomes atomic number 0, so the
        // atom never bonds.
        const auto position = tablePositionOfSymbol(utils::normalizeElement(atoms[i].element));
        work[i].atomic_number = position.value_or(0);
        if (!position) {
            unknown_element = true;
            result.warnings.push_back("Unknown element at atom " + std::to_string(i) + ": '" +
                                      atoms[i].element + "'");
        }
        // Atomic number 0 has no target valence.
        work[i].target = correctValence(work[i].atomic_number);
    }

    std::vector<WorkEdge> edges =
        bondedPairs(atoms, work, options.scale_factor, options.limit_bonds_per_atom);

    // The constructor already computes each atom's remaining valence from single bonds.
    BondOrderState state(std::move(work), std::move(edges));
    // With an unknown element bonds are still found among the known atoms, but no orders are
    // assigned.
    if (unknown_element) {
        result.status = BondPerceptionStatus::UnknownElement;
    } else if (!options.assign_bond_orders) {
        result.status = BondPerceptionStatus::Ok;
    } else {
        auto heavier_than_carbon = [](const WorkAtom& atom) { return atom.atomic_number > 6; };
        auto carbon = [](const WorkAtom& atom) { return atom.atomic_number == 6; };
        auto any_atom = [](const WorkAtom&) { return true; };
        // Atoms heavier than carbon get their multiple bonds first, then carbon; each pass runs
        // twice because one pass raises at most one bond per atom.
        state.multipleBondPass(heavier_than_carbon);
        state.multipleBondPass(heavier_than_carbon);
        state.multipleBondPass(carbon);
        state.multipleBondPass(carbon);
        // Exactly zero ends here; a negative sum also skips the repair steps.
        if (state.targetRemainingSum() == 0) {
            result.status = BondPerceptionStatus::Ok;
        } else {
            // Atoms without a target, such as hydrogen-less metals, may also raise bonds here.
            state.multipleBondPass(any_atom);
            state.multipleBondPass(any_atom);
            result.status = state.modifyElectron(result.warnings);
            // Overrides whatever modifyElectron returned when open valence remains.
            if (state.targetRemainingSum() > 0) {
                result.status = BondPerceptionStatus::ValenceUnresolved;
            }
        }
    }

    for (const WorkEdge& edge : state.edges()) {
        result.bonds.push_back({edge.begin, edge.end, edge.order, edge.distance});
    }
    for (const WorkAtom& atom : state.atoms()) {
        result.electrons.push_back(atom.electrons);
        result.remaining_valences.push_back(atom.remaining);
    }
    return result;
}

}  // namespace detail

BondPerceptionResult perceiveBonds(const std::vector<Atom3D>& atoms,
                                   const BondPerceptionOptions& options) {
    detail::SparseBondPerception sparse = detail::perceiveBondsSparse(atoms, options);
    BondPerceptionResult result;
    result.status = sparse.status;
    result.warnings = std::move(sparse.warnings);
    if (sparse.status == BondPerceptionStatus::Empty ||
        sparse.status == BondPerceptionStatus::InvalidInput) {
        return result;
    }
    // Both matrices are n by n, so memory is quadratic in the atom count even when the bond list
    // is short.
    const std::size_t n = atoms.size();
    // Unknown-element results still get matrices, filled from whichever bonds were found.
    result.connectivity.assign(n, std::vector<std::int32_t>(n, 0));
    result.order_matrix.assign(n, std::vector<std::int32_t>(n, 0));
    for (const PerceivedBond& bond : sparse.bonds) {
        const auto i = static_cast<std::size_t>(bond.begin);
        const auto j = static_cast<std::size_t>(bond.end);
        result.connectivity[i][j] = result.connectivity[j][i] = 1;
        result.order_matrix[i][j] = result.order_matrix[j][i] = bond.order;
    }
    result.bonds = std::move(sparse.bonds);
    result.electrons = std::move(sparse.electrons);
    result.remaining_valences = std::move(sparse.remaining_valences);
    return result;
}

BondMatrix perceiveConnectivityMatrix(const std::vector<Atom3D>& atoms,
                                      const BondPerceptionOptions& options) {
    // Orders are never assigned, so every bond stays single and only the connectivity is returned.
    BondPerceptionOptions connectivity_only = options;
    connectivity_only.assign_bond_orders = false;
    return perceiveBonds(atoms, connectivity_only).connectivity;
}

std::vector<PerceivedBond> matrixToBondList(const std::vector<Atom3D>& atoms,
                                            const BondMatrix& matrix) {
    std::vector<PerceivedBond> bonds;
    // A matrix and atom list of different sizes are read only over their common part; short rows
    // are cut likewise.
    const std::size_t n = std::min(matrix.size(), atoms.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t row_size = std::min(matrix[i].size(), n);
        for (std::size_t j = i + 1; j < row_size; ++j) {
            if (matrix[i][j] > 0) {
                // Only the upper triangle is read, so a nonsymmetric matrix uses its [i][j]
                // entries with i < j; the order is the matrix value and the distance is
                // recomputed.
                bonds.push_back({i, j, matrix[i][j], distance(atoms[i], atoms[j])});
            }
        }
    }
    return bonds;
}

}  // namespace tarn::chem::bond

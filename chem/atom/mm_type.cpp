/*
 * Assigns a molecular-mechanics atom type from the UFF, GAFF or AMBER scheme to each atom of a
 * molecule. assignImpl first runs atom-environment perception to get bonds, per-atom environments,
 * rings and a bond graph. It then builds a Typer over them, which works out per-atom neighbour
 * facts and ring memberships once and picks each atom's type through a chain of rules for its
 * element. For GAFF, a second pass reletters paired conjugated types so that single and double
 * bonds alternate letters. Atoms left with an empty type add a warning and make the status
 * Partial, and applyMMTypes writes a result back onto a molecule's atoms.
 */
#include "chem/atom/mm_type.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/text.hpp"

namespace tarn::chem::atom {

namespace {

using detail::Edge;
using detail::Graph;
using detail::otherEnd;

// Atomic numbers of the elements the rules test by name.
constexpr int kH = 1;
constexpr int kB = 5;
constexpr int kC = 6;
constexpr int kN = 7;
constexpr int kO = 8;
constexpr int kF = 9;
constexpr int kP = 15;
constexpr int kS = 16;
constexpr int kCl = 17;
constexpr int kBr = 35;
constexpr int kI = 53;

// Linear scan of a short literal list, used to test an atomic number against a set of elements.
bool isOneOf(int z, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), z) != values.end();
}

/// UFF types by atomic number, 1 to 103; index 0 is empty.
const std::array<const char*, 104>& uffDefaults() {
    // Function-local static, so the table is built once on first use; the index equals the atomic
    // number, so entry 6 holds the carbon default.
    static const std::array<const char*, 104> kTable = {
        "",                                                                            //
        "H_",     "He4+4",  "Li",     "Be3+2",  "B_2",    "C_3",    "N_3",    "O_3",     // 1-8
        "F_",     "Ne4+4",  "Na",     "Mg3+2",  "Al3",    "Si3",    "P_3+3",  "S_3+2",   // 9-16
        "Cl",     "Ar4+4",  "K_",     "Ca6+2",  "Sc3+3",  "Ti6+4",  "V_3+5",  "Cr6+3",   // 17-24
        "Mn6+2",  "Fe6+2",  "Co6+3",  "Ni4+2",  "Cu3+1",  "Zn3+2",  "Ga3+3",  "Ge3",     // 25-32
        "As3+3",  "Se3+2",  "Br",     "Kr4+4",  "Rb",     "Sr6+2",  "Y_3+3",  "Zr3+4",   // 33-40
        "Nb3+5",  "Mo6+6",  "Tc6+5",  "Ru6+2",  "Rh6+3",  "Pd4+2",  "Ag1+1",  "Cd3+2",   // 41-48
        "In3+3",  "Sn3",    "Sb3+3",  "Te3+2",  "I_",     "Xe4+4",  "Cs",     "Ba6+2",   // 49-56
        "La3+3",  "Ce6+3",  "Pr6+3",  "Nd6+3",  "Pm6+3",  "Sm6+3",  "Eu6+3",  "Gd6+3",   // 57-64
        "Tb6+3",  "Dy6+3",  "Ho6+3",  "Er6+3",  "Tm6+3",  "Yb6+3",  "Lu6+3",  "Hf3+4",   // 65-72
        "Ta3+5",  "W_6+6",  "Re6+5",  "Os6+6",  "Ir6+3",  "Pt4+2",  "Au4+3",  "Hg1+2",   // 73-80
        "Tl3+3",  "Pb3",    "Bi3+3",  "Po3+2",  "At",     "Rn4+4",  "Fr",     "Ra6+2",   // 81-88
        "Ac6+3",  "Th6+4",  "Pa6+4",  "U_6+4",  "Np6+4",  "Pu6+4",  "Am6+4",  "Cm6+3",   // 89-96
        "Bk6+3",  "Cf6+3",  "Es6+3",  "Fm6+3",  "Md6+3",  "No6+3",  "Lw6+3",             // 97-103
    };
    return kTable;
}

// Out-of-range numbers, including 0 and negatives, give an empty string, which assignImpl later
// reports as an untyped atom.
std::string uffDefault(int z) {
    if (z < 1 || z > 103) {
        return {};
    }
    return uffDefaults()[static_cast<std::size_t>(z)];
}

/// The local tests of the three rule sets over one perceived molecule.
class Typer {
public:
    // Holds references only, so the graph, environments and rings must outlive the Typer;
    // assignImpl keeps them in `data` and `result`. Both per-atom ring lists are sized by envs, so
    // every ring atom index must be below envs.size().
    Typer(const Graph& graph, const std::vector<AtomEnvironment>& envs,
          const std::vector<RingInfo>& rings)
        : graph_(graph),
          envs_(envs),
          rings_(rings),
          rings_of_atom_(envs.size()),
          open_rings_of_atom_(envs.size()) {
        for (std::size_t r = 0; r < rings_.size(); ++r) {
            const RingInfo& ring = rings_[r];
            // Only aromatic five- and six-membered rings are indexed, because the GAFF aromatic
            // carbon and nitrogen rules look only at those two sizes.
            if (ring.aromatic && (ring.atoms.size() == 5 || ring.atoms.size() == 6)) {
                for (std::size_t atom : ring.atoms) {
                    rings_of_atom_[atom].push_back(r);
                }
            }
            // A ring is kept only when it is a closed cycle with at least four atoms and as many
            // edges as atoms, because conjugatedRingCandidate walks its edges cyclically modulo
            // the atom count.
            if (!ring.aromatic && ring.atoms.size() >= 4 && ring.edges.size() == ring.atoms.size()) {
                for (std::size_t atom : ring.atoms) {
                    open_rings_of_atom_[atom].push_back(r);
                }
            }
        }
        // Runs last in the constructor because the tests it calls read graph_ and envs_. Most rule
        // methods read facts_, so no rule may be called before this fills it.
        tabulateNeighborFacts();
    }

    std::string uff(std::size_t a) const;
    std::string amber(std::size_t a) const;
    std::string gaffBase(std::size_t a) const;

private:
    // ------------------------------------------------------------ basics

    int z(std::size_t a) const { return envs_[a].atomic_number; }
    const AtomEnvironment& env(std::size_t a) const { return envs_[a]; }
    // Explicit hydrogen neighbours plus implicit hydrogens, so both representations give the same
    // counts in the rules.
    int hydrogenCount(std::size_t a) const {
        return envs_[a].hydrogen_neighbors + envs_[a].implicit_hydrogens;
    }
    const std::vector<std::size_t>& incident(std::size_t a) const {
        return graph_.incident_edges[a];
    }
    bool isSP(std::size_t a) const { return envs_[a].hybridization == Hybridization::SP; }
    bool isSP2(std::size_t a) const { return envs_[a].hybridization == Hybridization::SP2; }
    static bool isDoubleBond(const Edge& edge) { return !edge.aromatic && edge.order == 2; }

    // Looks only at the first incident edge; for a hydrogen that is its bonded partner. An atom
    // with no edges gives nullopt, and the hydrogen rules then return an empty type.
    std::optional<std::size_t> firstNeighbor(std::size_t a) const {
        if (incident(a).empty()) {
            return std::nullopt;
        }
        return otherEnd(graph_.edges[incident(a).front()], a);
    }

    // Applies `test` to the far end of each incident edge, so the cost is linear in degree; two
    // edges to the same neighbour count it twice.
    int countNeighborsWith(std::size_t a, auto&& test) const {
        int count = 0;
        for (std::size_t e : incident(a)) {
            count += test(otherEnd(graph_.edges[e], a)) ? 1 : 0;
        }
        return count;
    }

    // Compares element symbol strings from the environment, not atomic numbers.
    int countNeighborElement(std::size_t a, const std::string& element) const {
        return countNeighborsWith(a, [&](std::size_t n) { return envs_[n].element == element; });
    }

    // Cached by tabulateNeighborFacts, so asking it about every neighbour stays linear in bonds.
    bool hasEdgeAbove1(std::size_t a) const { return facts_[a].edge_above_1; }

    // Counts only non-aromatic order-2 edges whose far end is one of `elements`; a carbon with one
    // C=O and one C=S gives 2 for {kO, kS}.
    int doubleBondsTo(std::size_t a, std::initializer_list<int> elements) const {
        int count = 0;
        for (std::size_t e : incident(a)) {
            const Edge& edge = graph_.edges[e];
            count += isDoubleBond(edge) && isOneOf(z(otherEnd(edge, a)), elements) ? 1 : 0;
        }
        return count;
    }

    // ------------------------------------------------------------ shared tests

    static bool electronWithdrawing(int atomic_number) {
        // Nitrogen, oxygen, fluorine, phosphorus, sulfur, chlorine, bromine and iodine count as
        // electron-withdrawing here.
        return isOneOf(atomic_number, {kN, kO, kF, kP, kS, kCl, kBr, kI});
    }

    // Withdrawing neighbours of `a`, not counting `ignored`. When `ignored` is not withdrawing the
    // cached total is already right; otherwise it recounts while skipping it. For a hydrogen on
    // carbon the hydrogen is never withdrawing, so the cache is used.
    int electronWithdrawingNeighborCount(std::size_t a, std::size_t ignored) const {
        if (!electronWithdrawing(z(ignored))) {
            return facts_[a].electron_withdrawing_neighbors;
        }
        return countNeighborsWith(
            a, [&](std::size_t n) { return n != ignored && electronWithdrawing(z(n)); });
    }

    bool isCarbonylCarbon(std::size_t a) const { return facts_[a].carbonyl_carbon; }

    // True for a non-SP carbon with at least one plain double bond to O or S. An SP2 carbon with
    // more than two neighbours is rejected once it has two or more such bonds. For example, an SP2
    // carbon of degree 3 with one C=O passes, and one with two C=O does not.
    bool carbonylCarbonTest(std::size_t a) const {
        if (z(a) != kC || isSP(a)) {
            return false;
        }
        const int doubles = doubleBondsTo(a, {kO, kS});
        if (doubles < 1) {
            return false;
        }
        return !(isSP2(a) && env(a).degree > 2) || doubles <= 1;
    }

    // A nitrogen joined by a single or aromatic edge to a carbonyl carbon; the carbonyl flag comes
    // from the cache, so this stays linear in degree.
    bool isAmideNitrogen(std::size_t a) const {
        if (z(a) != kN) {
            return false;
        }
        for (std::size_t e : incident(a)) {
            const Edge& edge = graph_.edges[e];
            if ((edge.aromatic || edge.order == 1) && isCarbonylCarbon(otherEnd(edge, a))) {
                return true;
            }
        }
        return false;
    }

    bool isGuanidineCarbon(std::size_t a) const { return facts_[a].guanidine_carbon; }

    // An acyclic, non-aromatic carbon with exactly three nitrogen neighbours that has either some
    // order-2 edge, of any aromaticity, or a positive formal charge.
    bool guanidineCarbonTest(std::size_t a) const {
        if (z(a) != kC || env(a).in_ring || env(a).aromatic) {
            return false;
        }
        if (countNeighborsWith(a, [&](std::size_t n) { return z(n) == kN; }) != 3) {
            return false;
        }
        const bool has_double = std::any_of(incident(a).begin(), incident(a).end(),
                                            [&](std::size_t e) { return graph_.edges[e].order == 2; });
        return has_double || env(a).formal_charge > 0;
    }

    bool isCarboxylateCarbon(std::size_t c) const { return facts_[c].carboxylate_carbon; }

    /// A carbon of degree above 2 with at least two oxygens, none carrying a
    /// hydrogen and at least one negatively charged.
    bool carboxylateCarbonTest(std::size_t c) const {
        if (z(c) != kC || env(c).degree <= 2) {
            return false;
        }
        // Oxygens are counted whatever their bond order; one protonated oxygen is enough to reject
        // the carbon.
        int oxygens = 0;
        bool protonated = false;
        bool charged = false;
        for (std::size_t e : incident(c)) {
            const std::size_t o = otherEnd(graph_.edges[e], c);
            if (z(o) != kO) {
                continue;
            }
            ++oxygens;
            protonated = protonated || hydrogenCount(o) > 0;
            charged = charged || env(o).formal_charge < 0;
        }
        return oxygens >= 2 && !protonated && charged;
    }

    // Any oxygen bonded to a carboxylate carbon qualifies, charged or not, so both oxygens of the
    // group pass.
    bool isCarboxylateOxygen(std::size_t a) const {
        return z(a) == kO &&
               countNeighborsWith(a, [&](std::size_t n) { return isCarboxylateCarbon(n); }) > 0;
    }

    // True when some non-aromatic single edge leads to a neighbour whose atomic number is in the
    // listed set and that is aromatic, SP, SP2 or has any edge of order above 1.
    bool singleBondToUnsaturated(std::size_t a) const {
        for (std::size_t e : incident(a)) {
            const Edge& edge = graph_.edges[e];
            if (edge.aromatic || edge.order != 1) {
                continue;
            }
            const std::size_t n = otherEnd(edge, a);
            if (isOneOf(z(n), {kB, kC, kN, kO, kP, kS, 33, 34, 52}) &&
                (env(n).aromatic || isSP(n) || isSP2(n) || hasEdgeAbove1(n))) {
                return true;
            }
        }
        return false;
    }

    // An acyclic conjugated atom that has its own multiple edge and a single edge to an
    // unsaturated neighbour; GAFF gives these the provisional chain letters.
    bool conjugatedChainCandidate(std::size_t a) const {
        return !env(a).in_ring && env(a).conjugated && hasEdgeAbove1(a) &&
               singleBondToUnsaturated(a);
    }

    // In each closed non-aromatic ring through `a`, it looks for three consecutive edges of order
    // above 1, exactly 1 and above 1. It then returns true if `a` sits at ring positions k to k+3
    // of such a run. Aromatic, non-conjugated and acyclic atoms are rejected first.
    bool conjugatedRingCandidate(std::size_t a) const {
        if (!env(a).in_ring || env(a).aromatic || !env(a).conjugated) {
            return false;
        }
        for (std::size_t r : open_rings_of_atom_[a]) {
            const RingInfo& ring = rings_[r];
            const std::size_t n = ring.atoms.size();
            for (std::size_t k = 0; k < n; ++k) {
                const int first = graph_.edges[ring.edges[k]].order;
                const int second = graph_.edges[ring.edges[(k + 1) % n]].order;
                const int third = graph_.edges[ring.edges[(k + 2) % n]].order;
                if (first <= 1 || second != 1 || third <= 1) {
                    continue;
                }
                for (std::size_t j = 0; j < 4; ++j) {
                    if (ring.atoms[(k + j) % n] == a) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // True when `a` has a non-aromatic multiple edge and also a single edge to a neighbour that
    // itself has a non-aromatic multiple edge. The GAFF P and S rules use it to choose the
    // conjugated variants.
    bool hasConjugatedMultipleBondPath(std::size_t a) const {
        bool multiple = false;
        bool single_to_multiple = false;
        for (std::size_t e : incident(a)) {
            const Edge& edge = graph_.edges[e];
            if (edge.aromatic) {
                continue;
            }
            if (edge.order > 1) {
                multiple = true;
            } else if (edge.order == 1) {
                // This edge is single, so any multiple edge of the neighbour
                // is another one.
                single_to_multiple =
                    single_to_multiple || facts_[otherEnd(edge, a)].plain_multiple_edge;
            }
        }
        return multiple && single_to_multiple;
    }

    // Atomic-number ranges treated as metals; only the UFF phosphorus rule uses them.
    static bool isMetal(int atomic_number) {
        return (atomic_number >= 21 && atomic_number <= 31) ||
               (atomic_number >= 39 && atomic_number <= 50) ||
               (atomic_number >= 57 && atomic_number <= 83) || atomic_number > 88;
    }

    /// Names of a hydrogen on carbon by the carbon's count of electron-
    /// withdrawing neighbours: on an unsaturated carbon 0, 1, 2 or more; on
    /// a saturated one 0, 1, 2, 3 or more.
    struct HydrogenOnCarbonNames {
        std::array<const char*, 3> unsaturated;
        std::array<const char*, 4> saturated;
    };

    // The hydrogen itself is left out of the count, and the index is capped at the last slot. For
    // example, a saturated carbon with five withdrawing neighbours gives k=5, min(5,3)=3, and so
    // saturated[3]; an aromatic, SP or SP2 carbon uses the unsaturated names.
    std::string hydrogenOnCarbon(std::size_t h, std::size_t c,
                                 const HydrogenOnCarbonNames& names) const {
        const auto k = static_cast<std::size_t>(electronWithdrawingNeighborCount(c, h));
        if (env(c).aromatic || isSP(c) || isSP2(c)) {
            return names.unsaturated[std::min<std::size_t>(k, 2)];
        }
        return names.saturated[std::min<std::size_t>(k, 3)];
    }

    std::optional<std::string> gaffAromaticCarbonType(std::size_t a) const;
    std::optional<std::string> fiveRingCarbonType(std::size_t a, const RingInfo& ring) const;
    std::optional<std::string> sixRingCarbonType(std::size_t a, const RingInfo& ring) const;
    bool inAromaticFiveRingNextToNitrogen(std::size_t a) const;
    /// The aromatic atoms reachable from an atom over aromatic edges, as the
    /// fused-ring rule needs them: how many are neither H nor C, and whether
    /// one is a carbonyl carbon.
    struct AromaticSystem {
        std::vector<std::size_t> members;
        std::size_t hetero_atoms = 0;
        bool carbonyl_carbon = false;
    };
    // A const method that fills the mutable component caches on first call.
    const AromaticSystem& aromaticSystem(std::size_t a) const;

    const Graph& graph_;
    const std::vector<AtomEnvironment>& envs_;
    const std::vector<RingInfo>& rings_;
    /// What the rules ask about an atom when they look at it as a neighbour,
    /// worked out once per atom so that an atom with very many neighbours
    /// costs time in proportion to its bonds, not to their square.
    struct NeighborFacts {
        // Summed once per edge, so two edges to the same neighbour count it twice.
        int electron_withdrawing_neighbors = 0;
        int positive_neighbors = 0;
        bool edge_above_1 = false;         ///< any edge of order above 1
        bool plain_multiple_edge = false;  ///< a non-aromatic edge of order above 1
        bool carbonyl_carbon = false;
        bool guanidine_carbon = false;
        bool carboxylate_carbon = false;
    };

    // Works in two passes. The first credits each edge's facts to both of its ends. The second
    // runs the three carbon tests, which read only graph_ and envs_, so the tests may run in any
    // order.
    void tabulateNeighborFacts() {
        facts_.assign(envs_.size(), {});
        for (const Edge& edge : graph_.edges) {
            // Each edge is visited once; k picks the end being credited and 1-k its neighbour.
            const std::size_t ends[2] = {edge.bond.begin, edge.bond.end};
            for (std::size_t k = 0; k < 2; ++k) {
                NeighborFacts& facts = facts_[ends[k]];
                const AtomEnvironment& other = envs_[ends[1 - k]];
                facts.electron_withdrawing_neighbors +=
                    electronWithdrawing(other.atomic_number) ? 1 : 0;
                facts.positive_neighbors += other.formal_charge > 0 ? 1 : 0;
                facts.edge_above_1 = facts.edge_above_1 || edge.order > 1;
                facts.plain_multiple_edge =
                    facts.plain_multiple_edge || (!edge.aromatic && edge.order > 1);
            }
        }
        for (std::size_t a = 0; a < facts_.size(); ++a) {
            facts_[a].carbonyl_carbon = carbonylCarbonTest(a);
            facts_[a].guanidine_carbon = guanidineCarbonTest(a);
            facts_[a].carboxylate_carbon = carboxylateCarbonTest(a);
        }
    }

    /// Aromatic five- and six-membered rings through each atom.
    std::vector<std::vector<std::size_t>> rings_of_atom_;
    /// Non-aromatic rings of at least four atoms through each atom.
    std::vector<std::vector<std::size_t>> open_rings_of_atom_;
    std::vector<NeighborFacts> facts_;
    /// Aromatic-edge components, found on first use.
    mutable std::vector<std::size_t> component_of_;
    mutable std::vector<AromaticSystem> components_;
};

// ---------------------------------------------------------------- UFF

std::string Typer::uff(std::size_t a) const {
    // Picks the UFF type by element, then by aromaticity and hybridization; elements without a
    // case fall back to the table.
    const AtomEnvironment& e = env(a);
    const int zz = e.atomic_number;
    switch (zz) {
        case kH:
            // A hydrogen with two or more neighbours gets the bridging type.
            return e.degree >= 2 ? "H_b" : "H_";
        case kB:
            return e.degree < 4 ? "B_2" : "B_3";
        case kC:
            if (e.aromatic) return "C_R";
            if (isSP(a)) return "C_1";
            // An SP2 carbon whose smallest ring has five members, with total degree 3 and one
            // hydrogen, is typed as resonant even when not flagged aromatic.
            if (isSP2(a) && e.smallest_ring_size == 5 && e.total_degree == 3 &&
                hydrogenCount(a) == 1) {
                return "C_R";
            }
            if (isSP2(a)) return "C_2";
            return "C_3";
        case kN:
            if (e.aromatic) return "N_R";
            if (isSP(a)) return "N_1";
            if (isSP2(a)) return "N_2";
            return "N_3";
        case kO:
            if (e.aromatic) return "O_R";
            if (isSP(a)) return "O_1";
            if (isSP2(a)) return "O_2";
            // An oxygen that is neither aromatic, SP nor SP2 and is bonded to Si gets the "_z"
            // variant.
            if (countNeighborElement(a, "Si") >= 1) return "O_3_z";
            return "O_3";
        case kP:
            // Any metal neighbour overrides the degree rule.
            if (countNeighborsWith(a, [&](std::size_t n) { return isMetal(z(n)); }) > 0) {
                return "P_3+q";
            }
            return e.degree < 5 ? "P_3+3" : "P_3+5";
        case kS:
            if (e.aromatic) return "S_R";
            // Formal charge chooses the variant: above 5 gives "S_3+6", 4 or 5 gives "S_3+4", and
            // otherwise hybridization decides.
            if (e.formal_charge > 5) return "S_3+6";
            if (e.formal_charge == 4 || e.formal_charge == 5) return "S_3+4";
            if (isSP2(a)) return "S_2";
            return "S_3+2";
        case 22:  // Ti
            // Degree 3 selects the listed variant; other degrees use the table default.
            return e.degree == 3 ? "Ti3+4" : uffDefault(zz);
        case 26:  // Fe
            return e.degree == 3 ? "Fe3+2" : uffDefault(zz);
        case 42:  // Mo
            return e.degree == 3 ? "Mo3+6" : uffDefault(zz);
        case 74:  // W
            if (e.degree == 3 && e.formal_charge == 4) return "W_3+4";
            if (e.degree == 3 && e.formal_charge == 6) return "W_3+6";
            return uffDefault(zz);
        case 75:  // Re
            return e.degree == 3 ? "Re3+7" : uffDefault(zz);
        default:
            // Atomic numbers above 103 reuse the last table type; 0 or negative ones give an empty
            // type and are reported as untyped.
            return zz > 103 ? "Lw6+3" : uffDefault(zz);
    }
}

// ---------------------------------------------------------------- AMBER

std::string Typer::amber(std::size_t a) const {
    // AMBER rules cover elements only up to iodine; heavier atoms get an empty type.
    const AtomEnvironment& e = env(a);
    if (e.atomic_number > kI) {
        return {};
    }
    switch (e.atomic_number) {
        case kH: {
            const auto n = firstNeighbor(a);
            if (!n) return {};
            // A hydrogen is named by the element of its first neighbour.
            switch (z(*n)) {
                case kC: {
                    static constexpr HydrogenOnCarbonNames kNames = {
                        {"HA", "H4", "H5"}, {"HC", "H1", "H2", "H3"}};
                    // For example, H on an aromatic carbon with one withdrawing neighbour gives
                    // "H4", and H on a saturated carbon with two nitrogen neighbours gives "H2".
                    return hydrogenOnCarbon(a, *n, kNames);
                }
                case kO:
                    // The oxygen of a water molecule has no heavy neighbours and two hydrogens.
                    return env(*n).heavy_neighbors == 0 && hydrogenCount(*n) == 2 ? "HW" : "HO";
                case kP:
                    return "HP";
                case kS:
                    return "HS";
                default:
                    return "H";
            }
        }
        case kC:
            // Carboxylate and carbonyl come before aromaticity, so a carbonyl carbon in an
            // aromatic ring still gets "C".
            if (isCarboxylateCarbon(a) || isCarbonylCarbon(a)) return "C";
            if (e.aromatic) return "CA";
            if (isSP(a)) return "CY";
            if (isSP2(a)) return "CM";
            return "CT";
        case kN:
            // The amide test comes before aromaticity, so an aromatic nitrogen next to a carbonyl
            // carbon gets "N".
            if (isAmideNitrogen(a)) return "N";
            if (e.aromatic) return hydrogenCount(a) == 0 ? "NB" : "NA";
            // A neutral or anionic nitrogen with at most three neighbours is "N2" when it is SP or
            // SP2 or touches an unsaturated atom, and "N3" otherwise. A cationic or
            // four-coordinate nitrogen is always "N3".
            if (e.formal_charge <= 0 && e.degree <= 3) {
                if (isSP(a) || isSP2(a)) return "N2";
                const bool unsaturated_neighbor = countNeighborsWith(a, [&](std::size_t n) {
                    return env(n).aromatic || isSP(n) || isSP2(n) || hasEdgeAbove1(n);
                }) > 0;
                return unsaturated_neighbor ? "N2" : "N3";
            }
            return "N3";
        case kO:
            // Water is tested first, then carboxylate or anionic oxygen, then a double bond, then
            // whether hydrogen is present.
            if (e.heavy_neighbors == 0 && hydrogenCount(a) == 2) return "OW";
            if (isCarboxylateOxygen(a) || e.formal_charge < 0) return "O2";
            if (e.double_bonds >= 1) return "O";
            if (hydrogenCount(a) == 0) return "OS";
            return "OH";
        case kF: return "F";
        case kP: return "P";
        case kCl: return "Cl";
        case kBr: return "Br";
        case kI: return "I";
        case kS: return hydrogenCount(a) == 0 ? "S" : "SH";
        default: return {};
    }
}

// ---------------------------------------------------------------- GAFF

std::string Typer::gaffBase(std::size_t a) const {
    // The same element cut-off as the AMBER rules.
    const AtomEnvironment& e = env(a);
    if (e.atomic_number > kI) {
        return {};
    }
    switch (e.atomic_number) {
        case kH: {
            const auto n = firstNeighbor(a);
            if (!n) return {};
            switch (z(*n)) {
                case kC: {
                    // The carbon's positive-neighbour count includes this hydrogen when the
                    // hydrogen itself is positive, so that one is subtracted. For example, a
                    // carbon with one cationic neighbour and a neutral H gives 1 - 0 = 1, and so
                    // "hx".
                    const int cations = facts_[*n].positive_neighbors;
                    const bool cationic_neighbor = cations - (e.formal_charge > 0 ? 1 : 0) > 0;
                    if (cationic_neighbor) return "hx";
                    static constexpr HydrogenOnCarbonNames kNames = {
                        {"ha", "h4", "h5"}, {"hc", "h1", "h2", "h3"}};
                    return hydrogenOnCarbon(a, *n, kNames);
                }
                case kN: return "hn";
                case kO: return "ho";
                case kP: return "hp";
                case kS: return "hs";
                default: return "h";
            }
        }
        case kC:
            // Order matters here: guanidine, then two double bonds to O or S ("ce"), then
            // carbonyl, then aromatic rules, then small rings and hybridization.
            if (isGuanidineCarbon(a)) return "cz";
            if (isSP2(a) && e.degree > 2 && doubleBondsTo(a, {kO, kS}) >= 2) return "ce";
            if (isCarbonylCarbon(a)) return "c";
            if (e.aromatic) {
                for (std::size_t edge_index : incident(a)) {
                    const Edge& edge = graph_.edges[edge_index];
                    const std::size_t n = otherEnd(edge, a);
                    // An aromatic carbon with a non-ring single edge to another aromatic ring
                    // carbon joins two aromatic systems and gets "cp".
                    if (!edge.ring && edge.order == 1 && z(n) == kC && env(n).aromatic &&
                        env(n).in_ring) {
                        return "cp";
                    }
                }
                // Falls back to "ca" when neither the five- nor the six-ring rule gives a type.
                return gaffAromaticCarbonType(a).value_or("ca");
            }
            // Three- and four-membered rings are decided by smallest ring size before any
            // conjugation rule.
            if (e.smallest_ring_size == 3) return isSP2(a) ? "cu" : "cx";
            if (e.smallest_ring_size == 4) return isSP2(a) ? "cv" : "cy";
            // An SP carbon single-bonded to an unsaturated neighbour gets the conjugated type
            // "cg", otherwise "c1".
            if (isSP(a)) return singleBondToUnsaturated(a) ? "cg" : "c1";
            if (!isSP2(a)) return "c3";
            // "cc" and "ce" here are provisional letters; assignAlternatingPair later turns some
            // of them into "cd" or "cf".
            if (conjugatedRingCandidate(a)) return "cc";
            if (conjugatedChainCandidate(a)) return "ce";
            return "c2";
        case kN:
            if (isAmideNitrogen(a)) return "n";
            if (e.aromatic) {
                // An aromatic nitrogen with no hydrogen and at most two neighbours that sits
                // beside a nitrogen in an aromatic five-ring gets "nd".
                if (hydrogenCount(a) == 0 && e.degree <= 2 && inAromaticFiveRingNextToNitrogen(a)) {
                    return "nd";
                }
                return hydrogenCount(a) > 0 || e.degree > 2 ? "na" : "nb";
            }
            // At least two oxygen neighbours together with either a positive charge or an order-2
            // edge to an oxygen gives "no".
            if (countNeighborsWith(a, [&](std::size_t n) { return z(n) == kO; }) >= 2 &&
                (e.formal_charge > 0 ||
                 std::any_of(incident(a).begin(), incident(a).end(), [&](std::size_t edge) {
                     return graph_.edges[edge].order == 2 &&
                            z(otherEnd(graph_.edges[edge], a)) == kO;
                 }))) {
                return "no";
            }
            // A cationic nitrogen or one with more than three neighbours gets "n4" before the
            // guanidine and conjugation tests.
            if (e.formal_charge > 0 || e.degree > 3) return "n4";
            for (std::size_t edge_index : incident(a)) {
                const Edge& edge = graph_.edges[edge_index];
                // The first edge to a guanidine carbon decides: order 2 gives "n2", anything else
                // "n3".
                if (isGuanidineCarbon(otherEnd(edge, a))) {
                    return edge.order == 2 ? "n2" : "n3";
                }
            }
            if (isSP(a) || e.triple_bonds > 0) return "n1";
            if (countNeighborsWith(a, [&](std::size_t n) { return env(n).aromatic; }) > 0) {
                return "nh";
            }
            if (conjugatedRingCandidate(a)) return "nc";
            if (conjugatedChainCandidate(a)) return "ne";
            if (isSP2(a) || e.double_bonds > 0) return "n2";
            return "n3";
        case kO:
            if (e.heavy_neighbors == 0 && hydrogenCount(a) == 2) return "ow";
            // A terminal oxygen that is carboxylate, anionic or multiply bonded gets "o"; all
            // other oxygens are split by whether they carry hydrogen.
            if (e.degree < 2 &&
                (isCarboxylateOxygen(a) || e.formal_charge < 0 || hasEdgeAbove1(a))) {
                return "o";
            }
            return hydrogenCount(a) == 0 ? "os" : "oh";
        case kF: return "f";
        case kCl: return "cl";
        case kBr: return "br";
        case kI: return "i";
        case kP: {
            // Phosphorus is typed by degree. At degree 3 the bond orders are summed: three single
            // edges give 3, so "p3"; a double plus two singles give 4, so "p4", unless the
            // conjugated-path test already chose "px".
            if (e.aromatic) return "pb";
            if (e.degree <= 2) {
                if (e.conjugated) return e.in_ring ? "pc" : "pe";
                return "p2";
            }
            if (e.degree == 3) {
                if (hasConjugatedMultipleBondPath(a)) return "px";
                int order_sum = 0;
                for (std::size_t edge : incident(a)) {
                    order_sum += graph_.edges[edge].order;
                }
                return order_sum > 3 ? "p4" : "p3";
            }
            return hasConjugatedMultipleBondPath(a) ? "py" : "p5";
        }
        case kS:
            // Sulfur is typed by aromaticity, hydrogen and then degree; the degree-3 and higher
            // cases check the conjugated-path test.
            if (e.aromatic) return "ss";
            if (hydrogenCount(a) > 0) return "sh";
            if (e.degree < 2) return "s";
            if (e.degree == 2) return hasEdgeAbove1(a) ? "s2" : "ss";
            if (e.degree == 3) return hasConjugatedMultipleBondPath(a) ? "sx" : "s4";
            return hasConjugatedMultipleBondPath(a) ? "sy" : "s6";
        default:
            return {};
    }
}

// Position f+4 modulo 5 is the ring neighbour before `a` and f+1 the one after. `a` is always
// found because rings_of_atom_ lists only rings that contain it.
bool Typer::inAromaticFiveRingNextToNitrogen(std::size_t a) const {
    for (std::size_t r : rings_of_atom_[a]) {
        const RingInfo& ring = rings_[r];
        if (ring.atoms.size() != 5) {
            continue;
        }
        const auto f = static_cast<std::size_t>(
            std::find(ring.atoms.begin(), ring.atoms.end(), a) - ring.atoms.begin());
        if (z(ring.atoms[(f + 4) % 5]) == kN || z(ring.atoms[(f + 1) % 5]) == kN) {
            return true;
        }
    }
    return false;
}

// Breadth-first search over aromatic edges to aromatic atoms, cached so each atom's component is
// built only once. A later call that adds a component can move components_, so callers hold the
// returned reference only until their next call.
const Typer::AromaticSystem& Typer::aromaticSystem(std::size_t a) const {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    if (component_of_.empty()) {
        component_of_.assign(envs_.size(), kNone);
    }
    if (component_of_[a] == kNone) {
        const std::size_t id = components_.size();
        components_.push_back({{a}, 0, false});
        component_of_[a] = id;
        // Taken after push_back; the search then grows only this entry's members vector, so
        // components_ does not move during the loop.
        AromaticSystem& system = components_.back();
        std::vector<std::size_t>& members = system.members;
        // `head` walks members as a queue while new atoms are appended to it.
        for (std::size_t head = 0; head < members.size(); ++head) {
            const std::size_t u = members[head];
            for (std::size_t e : incident(u)) {
                const Edge& edge = graph_.edges[e];
                const std::size_t v = otherEnd(edge, u);
                if (edge.aromatic && envs_[v].aromatic && component_of_[v] == kNone) {
                    component_of_[v] = id;
                    members.push_back(v);
                }
            }
        }
        // Any member that is neither H nor C counts as a hetero atom.
        for (std::size_t member : members) {
            system.hetero_atoms += z(member) != kH && z(member) != kC ? 1 : 0;
            system.carbonyl_carbon = system.carbonyl_carbon || isCarbonylCarbon(member);
        }
    }
    return components_[component_of_[a]];
}

// Returns nullopt for rings without N, O or S. A carbon with fewer than three ring bonds, or one
// in a ring without nitrogen, is decided from its ring neighbours p (before) and q (after). A
// fused ring carbon in a nitrogen-containing ring is decided from its whole aromatic system.
std::optional<std::string> Typer::fiveRingCarbonType(std::size_t a, const RingInfo& ring) const {
    int nitrogens = 0;
    bool hetero = false;
    for (std::size_t atom : ring.atoms) {
        nitrogens += z(atom) == kN ? 1 : 0;
        hetero = hetero || isOneOf(z(atom), {kN, kO, kS});
    }
    if (!hetero) {
        return std::nullopt;
    }
    const auto f = static_cast<std::size_t>(
        std::find(ring.atoms.begin(), ring.atoms.end(), a) - ring.atoms.begin());
    const std::size_t p = ring.atoms[(f + 4) % 5];
    const std::size_t q = ring.atoms[(f + 1) % 5];
    // For example, with q a nitrogen without hydrogen and of degree at most 2, and p a carbon, the
    // carbon gets "cd".
    if (env(a).ring_bonds < 3 || nitrogens == 0) {
        const bool p_pyrrole_like = z(p) == kN && (hydrogenCount(p) > 0 || env(p).degree > 2);
        const bool p_pyridine_like = z(p) == kN && hydrogenCount(p) == 0 && env(p).degree <= 2;
        if (z(q) == kN) {
            return hydrogenCount(q) == 0 && env(q).degree <= 2 && !p_pyrrole_like ? "cd" : "cc";
        }
        if (z(q) == kO || z(q) == kS) {
            return p_pyridine_like ? "cd" : "cc";
        }
        return !p_pyrrole_like && z(p) != kO && z(p) != kS ? "cd" : "cc";
    }
    // The fused case needs at least three hetero atoms in the aromatic system; otherwise nullopt
    // leaves the choice to the six-ring rule or "ca".
    const AromaticSystem& system = aromaticSystem(a);
    if (system.hetero_atoms < 3) {
        return std::nullopt;
    }
    if (!system.carbonyl_carbon) {
        return "cd";
    }
    // Counts aromatic edges to neighbours that are neither H nor C; fewer than two gives "cd".
    int hetero_neighbors = 0;
    for (std::size_t e : incident(a)) {
        const Edge& edge = graph_.edges[e];
        const std::size_t n = otherEnd(edge, a);
        hetero_neighbors += edge.aromatic && z(n) != kH && z(n) != kC ? 1 : 0;
    }
    return hetero_neighbors < 2 ? "cd" : "cc";
}

// Applies only to six-rings that contain a carbonyl carbon. The neighbour before `a` is checked
// first, then the one after, and the first match decides.
std::optional<std::string> Typer::sixRingCarbonType(std::size_t a, const RingInfo& ring) const {
    if (std::none_of(ring.atoms.begin(), ring.atoms.end(),
                     [&](std::size_t n) { return isCarbonylCarbon(n); })) {
        return std::nullopt;
    }
    const auto f = static_cast<std::size_t>(
        std::find(ring.atoms.begin(), ring.atoms.end(), a) - ring.atoms.begin());
    for (std::size_t n : {ring.atoms[(f + 5) % 6], ring.atoms[(f + 1) % 6]}) {
        if (isCarbonylCarbon(n)) return "cd";
        if (z(n) == kO || z(n) == kS) return "cc";
        // The amide case gives "cc" only when `a` itself carries hydrogen.
        if (isAmideNitrogen(n) && hydrogenCount(a) > 0) return "cc";
    }
    return std::nullopt;
}

// Every five-ring through `a` is tried before any six-ring, and the first type found wins.
std::optional<std::string> Typer::gaffAromaticCarbonType(std::size_t a) const {
    for (std::size_t r : rings_of_atom_[a]) {
        if (rings_[r].atoms.size() == 5) {
            if (auto type = fiveRingCarbonType(a, rings_[r])) {
                return type;
            }
        }
    }
    for (std::size_t r : rings_of_atom_[a]) {
        if (rings_[r].atoms.size() == 6) {
            if (auto type = sixRingCarbonType(a, rings_[r])) {
                return type;
            }
        }
    }
    return std::nullopt;
}

/// Along conjugated chains and rings, atoms of types A and B are relettered
/// so that single bonds join equal letters and double bonds different ones,
/// starting from each component's lowest-index atom.
void assignAlternatingPair(const Graph& graph, std::vector<std::string>& types,
                           const std::string& a_type, const std::string& b_type) {
    // side is -1 while unassigned, 0 for a_type and 1 for b_type. Each connected group of atoms
    // holding either letter is walked breadth-first.
    const std::size_t n = types.size();
    std::vector<int> side(n, -1);
    auto member = [&](std::size_t atom) {
        return types[atom] == a_type || types[atom] == b_type;
    };
    for (std::size_t start = 0; start < n; ++start) {
        if (!member(start) || side[start] >= 0) {
            continue;
        }
        // The start keeps its current letter, so a component entered at a b_type atom still begins
        // as b_type.
        side[start] = types[start] == b_type ? 1 : 0;
        std::vector<std::size_t> queue{start};
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::size_t u = queue[head];
            for (std::size_t e : graph.incident_edges[u]) {
                const Edge& edge = graph.edges[e];
                const std::size_t v = otherEnd(edge, u);
                if (!member(v) || side[v] >= 0) {
                    continue;
                }
                bool same_side = false;
                // On aromatic bonds the provisional letters decide; on other edges order 1 or less
                // keeps the side and higher orders flip it. For example, with atoms 0=1-2 all
                // "cc": 0 is side 0, the double edge puts 1 on side 1, and the single edge keeps 2
                // on side 1, giving cc, cd, cd.
                if (edge.aromatic && mol::isAromaticBond(edge.bond)) {
                    same_side = types[u] == types[v];
                } else {
                    same_side = edge.order <= 1;
                }
                side[v] = same_side ? side[u] : 1 - side[u];
                queue.push_back(v);
            }
        }
    }
    for (std::size_t atom = 0; atom < n; ++atom) {
        if (side[atom] >= 0) {
            types[atom] = side[atom] == 0 ? a_type : b_type;
        }
    }
}

// Returns false for any integer value cast to the enum outside its three enumerators.
bool knownForceField(MMForceField force_field) {
    switch (force_field) {
        case MMForceField::UFF:
        case MMForceField::GAFF:
        case MMForceField::AMBER:
            return true;
    }
    return false;
}

MMTypeResult assignImpl(const std::vector<mol::Atom>& atoms, const std::vector<mol::Bond>& bonds,
                        MMForceField force_field, const MMTypeOptions& options) {
    MMTypeResult result;
    result.force_field = force_field;
    // Placeholder status; every later path sets the final one.
    result.status = MMTypeStatus::Empty;
    if (!knownForceField(force_field)) {
        result.status = MMTypeStatus::InvalidInput;
        result.warnings.emplace_back("Unknown molecular-mechanics force-field family");
        return result;
    }

    // The perception vectors are moved into `result` before the Typer is built over them, and
    // data.graph stays in `data`, so neither may move while the Typer is in use.
    detail::PerceptionData data = detail::perceiveAtomEnvironmentsImpl(atoms, bonds, options.perception);
    AtomPerceptionResult& perceived = data.result;
    result.bonds = std::move(perceived.bonds);
    result.environments = std::move(perceived.environments);
    result.rings = std::move(perceived.rings);
    result.bonds_from_geometry = perceived.bonds_from_geometry;
    result.cycle_limit_reached = perceived.cycle_limit_reached;
    result.warnings = std::move(perceived.warnings);
    if (perceived.status == AtomPerceptionStatus::Empty) {
        result.status = MMTypeStatus::Empty;
        return result;
    }
    if (perceived.status == AtomPerceptionStatus::InvalidInput) {
        result.status = MMTypeStatus::InvalidInput;
        return result;
    }

    const Typer typer(data.graph, result.environments, result.rings);
    result.types.reserve(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        // A non-blank input type is kept verbatim, with surrounding spaces left in; rule output is
        // trimmed below.
        if (options.use_input_atom_types && !core::text::trim_view(atoms[i].atom_type).empty()) {
            result.types.push_back(atoms[i].atom_type);
            continue;
        }
        std::string type;
        switch (force_field) {
            case MMForceField::UFF:
                type = typer.uff(i);
                break;
            case MMForceField::GAFF:
                type = typer.gaffBase(i);
                break;
            case MMForceField::AMBER:
                type = typer.amber(i);
                break;
        }
        result.types.push_back(core::text::trim(type));
    }

    // The pairs are relettered in table order, and each pass changes only atoms holding its own
    // two letters.
    if (force_field == MMForceField::GAFF) {
        static const std::pair<const char*, const char*> kPairs[] = {
            {"cc", "cd"}, {"ce", "cf"}, {"cg", "ch"}, {"nc", "nd"},
            {"ne", "nf"}, {"pc", "pd"}, {"pe", "pf"},
        };
        for (const auto& [a_type, b_type] : kPairs) {
            assignAlternatingPair(data.graph, result.types, a_type, b_type);
        }
    }

    // Every empty type adds a warning with the atom index and, when known, its element symbol.
    bool untyped = false;
    const std::string name = mmForceFieldName(force_field);
    for (std::size_t i = 0; i < result.types.size(); ++i) {
        if (!result.types[i].empty()) {
            continue;
        }
        untyped = true;
        std::string warning = "No " + name + " type rule matched atom " + std::to_string(i);
        if (!result.environments[i].element.empty()) {
            warning += " (" + result.environments[i].element + ")";
        }
        result.warnings.push_back(std::move(warning));
    }
    // The status is Partial when any atom is untyped or when perception itself was not Complete,
    // even if every atom got a type.
    if (untyped || perceived.status != AtomPerceptionStatus::Complete) {
        result.status = MMTypeStatus::Partial;
    } else {
        result.status = MMTypeStatus::Complete;
    }
    return result;
}

}  // namespace

// Returns "unknown" for values outside the four enumerators.
std::string mmTypeStatusName(MMTypeStatus status) {
    switch (status) {
        case MMTypeStatus::Empty:
            return "empty";
        case MMTypeStatus::Complete:
            return "complete";
        case MMTypeStatus::Partial:
            return "partial";
        case MMTypeStatus::InvalidInput:
            return "invalid input";
    }
    return "unknown";
}

// Both overloads forward to assignImpl with the same options.
MMTypeResult assignMMTypes(const mol::Molecule& molecule, MMForceField force_field,
                           const MMTypeOptions& options) {
    return assignImpl(molecule.atoms, molecule.bonds, force_field, options);
}

MMTypeResult assignMMTypes(const std::vector<mol::Atom>& atoms,
                           const std::vector<mol::Bond>& bonds, MMForceField force_field,
                           const MMTypeOptions& options) {
    return assignImpl(atoms, bonds, force_field, options);
}

// Both checks run before any write, so a thrown error leaves the molecule unchanged.
void applyMMTypes(mol::Molecule& molecule, const MMTypeResult& result, bool also_atom_type) {
    if (result.status == MMTypeStatus::InvalidInput) {
        throw std::invalid_argument("Cannot apply an invalid MM atom-type result");
    }
    if (result.types.size() != molecule.atoms.size()) {
        throw std::invalid_argument("MM atom-type result size does not match molecule atom count");
    }
    const std::string name = mmForceFieldName(result.force_field);
    for (std::size_t i = 0; i < molecule.atoms.size(); ++i) {
        mol::Atom& atom = molecule.atoms[i];
        // Every atom gets the force-field name, including untyped atoms whose mm_type is empty.
        atom.mm_force_field = name;
        atom.mm_type = result.types[i];
        if (also_atom_type) {
            atom.atom_type = result.types[i];
        }
    }
}

}  // namespace tarn::chem::atom

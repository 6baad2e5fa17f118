#pragma once
// Atom-type rule files in the assign_AT.dat style: each rule names a type
// (and optionally a charge) and lists conditions on an atom's element, its
// number of bonded neighbours, and the elements, bond orders, distances and
// angles around it. This header holds the rule records, the rule-file reader
// and the test of one rule against one atom.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chem/forcefield/lj_file.hpp"
#include "model/diagnostic.hpp"

namespace tarn::chem::mol {
struct Atom;
struct Bond;
struct Molecule;
}  // namespace tarn::chem::mol

namespace tarn::chem::forcefield {

/// Closed interval [minimum, maximum].
struct NumericRange {
    double minimum = 0.0;
    double maximum = 0.0;

    bool contains(double value) const { return minimum <= value && value <= maximum; }
};

/// Bond order codes of a `bond` requirement.
inline constexpr std::int32_t kAnyBondOrder = -2;
inline constexpr std::int32_t kAromaticBondOrder = -1;

/// A bonded neighbour of `element` joined by a bond of `order`: -2 any bond,
/// -1 an aromatic bond, n > 0 a non-aromatic bond of order n.
struct BondRequirement {
    std::int32_t order = kAnyBondOrder;
    std::string element;
};

/// A bonded neighbour of `element` at a distance within `range` (angstrom).
struct DistanceRequirement {
    NumericRange range;
    std::string element;
};

/// Two bonded neighbours (elements in either order) whose angle at the atom
/// lies within `range` (degrees).
struct CentralAngleRequirement {
    NumericRange range;
    std::string element1;
    std::string element2;
};

/// A bonded neighbour of `element1` and an atom of `element2` bonded to it
/// (not the atom itself); the angle at the neighbour lies within `range`.
struct TerminalAngleRequirement {
    NumericRange range;
    std::string element1;
    std::string element2;
};

struct AtomTypeRule {
    std::string type;
    std::optional<double> charge;
    std::optional<std::int32_t> nbond;
    std::optional<std::string> element;
    std::vector<BondRequirement> bond_requirements;
    std::vector<DistanceRequirement> distance_requirements;
    std::vector<CentralAngleRequirement> central_angle_requirements;
    std::vector<TerminalAngleRequirement> terminal_angle_requirements;
    std::string source;      ///< name of the rule file
    std::uint64_t line = 0;  ///< 1-based line of the rule's header
};

/// The rules of one file, in file order. `status` uses the three values of
/// the LJ table reader: Clean, WithIssues, Failed (no usable rule).
struct AtomTypeRuleSet {
    std::vector<AtomTypeRule> rules;
    LJTableParseStatus status = LJTableParseStatus::Clean;
    std::vector<model::Diagnostic> diagnostics;
};

/// One entry of an atom's neighbour list: the other atom and the bond.
struct AdjacentBond {
    std::size_t neighbor = 0;
    const mol::Bond* bond = nullptr;  ///< never null in a built adjacency
};

/// Per-atom neighbour lists, in bond order.
using RuleAdjacency = std::vector<std::vector<AdjacentBond>>;

/// Reads rule text; `source_name` is stored in every rule and locates every
/// diagnostic ("source:line: ").
AtomTypeRuleSet parse_atom_type_rules(std::string_view text, const std::string& source_name);

/// Reads the whole file and parses it with `path` as the source name.
AtomTypeRuleSet parse_atom_type_rules_file(const std::string& path);

/// Neighbour lists of `atom_count` atoms from the bonds whose `connected`
/// flag is set and whose two ends are distinct atoms below `atom_count`. The
/// entries point into `bonds`, which must outlive the result.
RuleAdjacency build_rule_adjacency(std::size_t atom_count, const std::vector<mol::Bond>& bonds);

/// True when every condition of `rule` holds for atom `atom_index`. An index
/// outside the molecule or the adjacency never matches.
bool rule_matches(const AtomTypeRule& rule, std::size_t atom_index,
                  const mol::Molecule& molecule, const RuleAdjacency& adjacency);

/// True when each requirement (one list of candidate slots each) can be given
/// its own slot below `slot_count` (bipartite matching by augmenting paths).
bool match_distinct_candidates(const std::vector<std::vector<std::size_t>>& candidates,
                               std::size_t slot_count);

/// The angle at `b` between b->a and b->c in degrees; NaN when either vector
/// has (next to) zero length.
double angle_degrees(const mol::Atom& a, const mol::Atom& b, const mol::Atom& c);

/// "minimum-maximum" or a single number; a leading minus and exponent signs
/// do not split. False, with `range` unchanged, for a malformed, non-finite
/// or reversed range.
bool parse_numeric_range(std::string_view text, NumericRange& range);

/// The normalised symbol of a known element into `symbol`; otherwise an
/// error "forcefield.assign.element" located at `source`:`line`.
bool parse_element(std::string_view text, std::string& symbol,
                   std::vector<model::Diagnostic>& diagnostics, const std::string& source,
                   std::uint64_t line);

}  // namespace tarn::chem::forcefield

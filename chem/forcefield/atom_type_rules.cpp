/*
 * Parses atom-type assignment rule files and decides whether a rule matches an atom of a molecule.
 * RuleReader takes one line at a time. A '$type [charge]' header opens a rule, and the directives
 * nbond, element, bond, dist, angc and angt that follow add constraints to it. A rule with any bad
 * line is dropped, and its diagnostics stay in the set. settle_status then grades the whole set.
 * For matching, build_rule_adjacency lists each atom's usable bonds, and rule_matches checks the
 * element and neighbour count first. Each requirement kind must then be met by distinct
 * neighbours, neighbour pairs or neighbour-and-beyond triples: CandidateCollector gathers
 * candidate slots per requirement, and match_distinct_candidates assigns them by augmenting paths.
 */
#include "chem/forcefield/atom_type_rules.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

#include "chem/bond/distance.hpp"
#include "chem/elements.hpp"
#include "chem/forcefield/lj.hpp"
#include "chem/mol/molecule.hpp"
#include "core/file.hpp"
#include "core/text.hpp"

namespace tarn::chem::forcefield {
namespace {

namespace text = core::text;
using model::Diagnostic;
using model::DiagnosticSeverity;

// Converts the radian result of acos to degrees in angle_degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;
// An angle arm no longer than this counts as zero length, so angle_degrees returns NaN instead of
// dividing by it.
constexpr double kShortestVector = 2.220446049250313e-16;
// Marks a slot with no owning requirement and, in visited_in, a slot no placement has visited yet.
constexpr std::size_t kNoOwner = std::numeric_limits<std::size_t>::max();

void add_error(std::vector<Diagnostic>& diagnostics, std::string code, const std::string& source,
               std::uint64_t line, std::string_view message) {
    add_located_diagnostic(diagnostics, DiagnosticSeverity::Error, std::move(code), source, line,
                           message);
}

// ------------------------------------------------------------------ reading

/// One rule being read, with whether any of its lines was bad.
struct OpenRule {
    AtomTypeRule rule;
    bool valid = true;
};

/// Reads the directive lines of one rule file into `rules`.
class RuleReader {
public:
    RuleReader(const std::string& source, AtomTypeRuleSet& set) : source_(source), set_(set) {}

    void read_line(std::string_view raw, std::uint64_t line_number) {
        line_ = line_number;
        // Everything from the first ';' on is a comment; with no ';', find gives npos and the
        // whole line is kept.
        const std::string_view line = text::trim_view(raw.substr(0, raw.find(';')));
        if (text::is_blank_line(line)) {
            return;
        }
        const std::vector<std::string> fields = text::split_whitespace(line);
        // A '$' header closes the rule being read before opening the next one, so a rule's
        // directives run up to the next header or the end of input.
        if (line.front() == '$') {
            close_rule();
            open_rule(fields);
            return;
        }
        // Directives before any header are reported but mark nothing invalid, since there is no
        // rule to mark.
        if (!open_) {
            error("forcefield.assign.orphan-directive",
                  "assignment directive appears before the first '$type' header");
            return;
        }
        if (!read_directive(fields)) {
            // One bad directive invalidates the whole rule; close_rule then drops it while its
            // diagnostics remain in the set.
            open_->valid = false;
        }
    }

    /// Keeps a valid, typed rule; drops an invalid one (its errors remain).
    void close_rule() {
        // A rule with an empty type was already marked invalid in open_rule, so the type test only
        // guards rules built some other way.
        if (open_ && open_->valid && !open_->rule.type.empty()) {
            set_.rules.push_back(std::move(open_->rule));
        }
        open_.reset();
    }

private:
    void error(std::string code, std::string_view message) {
        add_error(set_.diagnostics, std::move(code), source_, line_, message);
    }

    void open_rule(const std::vector<std::string>& fields) {
        OpenRule opened;
        // The type is the header's first field without its '$'; a bare "$" leaves it empty.
        opened.rule.type = fields.front().substr(1);
        opened.rule.source = source_;
        opened.rule.line = line_;
        if (opened.rule.type.empty()) {
            error("forcefield.assign.rule-type", "the rule atom type is empty");
            opened.valid = false;
        }
        // The optional second field is the rule charge; extra fields are only reported when that
        // charge parsed, so "$X abc def" gets a single charge error.
        if (fields.size() >= 2) {
            double charge = 0.0;
            if (text::try_parse_double(fields[1], charge) && std::isfinite(charge)) {
                opened.rule.charge = charge;
                if (fields.size() > 2) {
                    error("forcefield.assign.rule-header-fields",
                          "unexpected fields after the optional rule charge");
                    opened.valid = false;
                }
            } else {
                error("forcefield.assign.rule-charge",
                      "the optional rule charge must be a finite number");
                opened.valid = false;
            }
        }
        open_ = std::move(opened);
    }

    /// Reads one directive; false at its first error (nothing is appended).
    bool read_directive(const std::vector<std::string>& fields) {
        // Keywords are case-insensitive, so "NBOND" and "nbond" are the same directive.
        const std::string keyword = text::to_lower_copy(fields.front());
        AtomTypeRule& rule = open_->rule;
        if (keyword == "nbond") {
            return read_nbond(fields, rule);
        }
        if (keyword == "element") {
            return read_element(fields, rule);
        }
        if (keyword == "bond") {
            return read_bond(fields, rule);
        }
        if (keyword == "dist") {
            return read_dist(fields, rule);
        }
        if (keyword == "angc") {
            return read_angles(fields, keyword, rule.central_angle_requirements);
        }
        if (keyword == "angt") {
            return read_angles(fields, keyword, rule.terminal_angle_requirements);
        }
        error("forcefield.assign.directive", "unknown assignment directive '" + fields.front() + "'");
        return false;
    }

    bool read_nbond(const std::vector<std::string>& fields, AtomTypeRule& rule) {
        if (fields.size() != 2) {
            error("forcefield.assign.nbond-fields", "nbond requires exactly one non-negative integer");
            return false;
        }
        int count = 0;
        if (!text::try_parse_int(fields[1], count) || count < 0) {
            error("forcefield.assign.nbond-value", "nbond requires a non-negative integer");
            return false;
        }
        // The value is checked before the duplicate, so a second nbond with a bad value reports
        // the value error.
        if (rule.nbond) {
            error("forcefield.assign.nbond-duplicate", "nbond is already defined for this rule");
            return false;
        }
        rule.nbond = count;
        return true;
    }

    bool read_element(const std::vector<std::string>& fields, AtomTypeRule& rule) {
        if (fields.size() != 2) {
            error("forcefield.assign.element-fields", "element requires exactly one element symbol");
            return false;
        }
        if (rule.element) {
            error("forcefield.assign.element-duplicate", "element is already defined for this rule");
            return false;
        }
        std::string symbol;
        if (!element(fields[1], symbol)) {
            return false;
        }
        rule.element = std::move(symbol);
        return true;
    }

    bool read_bond(const std::vector<std::string>& fields, AtomTypeRule& rule) {
        // The keyword plus whole pairs gives an odd field count of at least three; "bond 1 C 2 O"
        // has five fields and yields a single-bond-to-C and a double-bond-to-O requirement.
        if (fields.size() < 3 || fields.size() % 2 == 0) {
            error("forcefield.assign.bond-fields", "bond requires one or more 'order element' pairs");
            return false;
        }
        // Requirements gather in a local list and are appended only after every pair parsed, so a
        // failing directive adds nothing to the rule.
        std::vector<BondRequirement> read;
        for (std::size_t i = 1; i + 1 < fields.size(); i += 2) {
            BondRequirement requirement;
            int order = 0;
            if (!text::try_parse_int(fields[i], order) ||
                !(order == kAnyBondOrder || order == kAromaticBondOrder || order > 0)) {
                error("forcefield.assign.bond-order",
                      "bond order must be -2 (any), -1 (aromatic), or a positive integer");
                return false;
            }
            requirement.order = order;
            if (!element(fields[i + 1], requirement.element)) {
                return false;
            }
            read.push_back(std::move(requirement));
        }
        append(rule.bond_requirements, std::move(read));
        return true;
    }

    bool read_dist(const std::vector<std::string>& fields, AtomTypeRule& rule) {
        if (fields.size() < 3 || fields.size() % 2 == 0) {
            error("forcefield.assign.dist-fields",
                  "dist requires one or more 'minimum-maximum element' pairs");
            return false;
        }
        std::vector<DistanceRequirement> read;
        for (std::size_t i = 1; i + 1 < fields.size(); i += 2) {
            DistanceRequirement requirement;
            // A field is either "min-max" or one value meaning min equals max, for example
            // "0.9-1.2 H". parse_numeric_range already rejects non-finite and reversed ranges, so
            // only a negative minimum is left to check here.
            if (!parse_numeric_range(fields[i], requirement.range) ||
                requirement.range.minimum < 0.0) {
                error("forcefield.assign.dist-range",
                      "dist ranges must be finite, non-negative, and ordered");
                return false;
            }
            if (!element(fields[i + 1], requirement.element)) {
                return false;
            }
            read.push_back(std::move(requirement));
        }
        append(rule.distance_requirements, std::move(read));
        return true;
    }

    /// `angc` and `angt` share their grammar: triples "range element element".
    template <typename Requirement>
    bool read_angles(const std::vector<std::string>& fields, const std::string& keyword,
                     std::vector<Requirement>& target) {
        // The keyword plus whole triples gives 4, 7, 10, ... fields; "angc 100-120 C H" yields one
        // requirement.
        if (fields.size() < 4 || (fields.size() - 1) % 3 != 0) {
            error("forcefield.assign.angle-fields",
                  keyword + " requires one or more 'minimum-maximum element element' triples");
            return false;
        }
        std::vector<Requirement> read;
        for (std::size_t i = 1; i + 2 < fields.size(); i += 3) {
            Requirement requirement;
            if (!parse_numeric_range(fields[i], requirement.range) ||
                requirement.range.minimum < 0.0 || requirement.range.maximum > 180.0) {
                error("forcefield.assign.angle-range",
                      "angle ranges must lie between 0 and 180 degrees");
                return false;
            }
            if (!element(fields[i + 1], requirement.element1) ||
                !element(fields[i + 2], requirement.element2)) {
                return false;
            }
            read.push_back(std::move(requirement));
        }
        append(target, std::move(read));
        return true;
    }

    bool element(std::string_view field, std::string& symbol) {
        // Reports an unknown symbol against this file and the current line, and yields the
        // normalised symbol that matching compares against.
        return parse_element(field, symbol, set_.diagnostics, source_, line_);
    }

    template <typename T>
    static void append(std::vector<T>& target, std::vector<T>&& items) {
        // Moves the parsed requirements onto the end of the rule's list, so repeated directives of
        // one kind accumulate.
        std::move(items.begin(), items.end(), std::back_inserter(target));
    }

    // Held by reference: the reader must not outlive the source name string it was built with.
    const std::string& source_;
    AtomTypeRuleSet& set_;
    std::optional<OpenRule> open_;
    std::uint64_t line_ = 0;
};

void settle_status(AtomTypeRuleSet& set, const std::string& source_name) {
    // Errors here come only from dropped rules or bad lines, since valid rules add none.
    const bool any_error = model::has_errors(set.diagnostics);
    if (set.rules.empty()) {
        set.status = LJTableParseStatus::Failed;
        // The generic "empty" error is added only when no other error already explains why no rule
        // survived.
        if (!any_error) {
            add_error(set.diagnostics, "forcefield.assign.empty", source_name, 0,
                      "no atom-type assignment rules were parsed");
        }
        return;
    }
    const bool any_warning =
        std::any_of(set.diagnostics.begin(), set.diagnostics.end(), [](const Diagnostic& d) {
            return d.severity == DiagnosticSeverity::Warning;
        });
    // Any diagnostic at all downgrades a non-empty set to WithIssues, even when every bad rule was
    // simply dropped.
    set.status = (any_error || any_warning) ? LJTableParseStatus::WithIssues
                                            : LJTableParseStatus::Clean;
}

AtomTypeRuleSet failed_file(std::string code, const std::string& path, std::string_view message) {
    AtomTypeRuleSet set;
    add_error(set.diagnostics, std::move(code), path, 0, message);
    set.status = LJTableParseStatus::Failed;
    return set;
}

// ------------------------------------------------------------------ matching

std::string normalized_element(const mol::Atom& atom) {
    return elements::normalize_symbol(atom.element);
}

bool bond_fits_order(const mol::Bond& bond, std::int32_t order) {
    if (order == kAnyBondOrder) {
        return true;
    }
    // An aromatic bond fits only the any-order or aromatic marker; a numeric order needs a
    // non-aromatic bond of exactly that order.
    const bool aromatic = mol::isAromaticBond(bond);
    if (order == kAromaticBondOrder) {
        return aromatic;
    }
    return !aromatic && bond.order == order;
}

/// What rule matching needs to know about atom i's surroundings: its usable
/// neighbour entries and their normalised elements.
struct Neighborhood {
    // Borrowed references; a Neighborhood lives only for one rule_matches call.
    const mol::Molecule& molecule;
    const RuleAdjacency& adjacency;
    std::size_t atom;
    std::vector<AdjacentBond> entries;  ///< entries whose neighbour is an atom
    std::vector<std::string> elements;  ///< normalised, one per entry

    const mol::Atom& neighbor_atom(std::size_t k) const {
        return molecule.atoms[entries[k].neighbor];
    }
};

/// Candidate slots, one list per requirement, gathered by offering slots in
/// order. A list stops growing once it holds as many slots as there are
/// requirements: a requirement with that many candidates can always be given
/// one the others leave free, so further candidates cannot change whether
/// the requirements can be given distinct slots. Only offered slots that
/// some list took are numbered (in offer order). Together this keeps the
/// work tables small when an atom has very many neighbours, where listing
/// every pair or triple of neighbours would grow with the square of them.
class CandidateCollector {
public:
    // One list per requirement, each capped at the requirement count.
    explicit CandidateCollector(std::size_t requirement_count) : lists_(requirement_count) {}

    /// True when every list is full, so offering more slots is pointless.
    bool full() const { return full_lists_ == lists_.size(); }

    /// Offers the next slot; `fits(r)` tells whether requirement r accepts it.
    template <typename Fits>
    void offer(Fits fits) {
        // Example: two requirements both needing a C, and neighbours offered as C, H, C. The first
        // C becomes slot 0 in both lists. The H fits neither list, so it gets no number. The
        // second C becomes slot 1, leaving both lists as [0, 1] and full.
        const std::size_t cap = lists_.size();
        bool numbered = false;
        for (std::size_t r = 0; r < lists_.size(); ++r) {
            // A full list never grows again, so full_lists_ counts each list at most once.
            if (lists_[r].size() == cap || !fits(r)) {
                continue;
            }
            if (!numbered) {
                ++slot_count_;
                numbered = true;
            }
            // Every list that takes this offer records the same slot number, since numbered is set
            // on the first taker.
            lists_[r].push_back(slot_count_ - 1);
            if (lists_[r].size() == cap) {
                ++full_lists_;
            }
        }
    }

    /// Whether every requirement can be given its own slot.
    bool distinct_slots_exist() const { return match_distinct_candidates(lists_, slot_count_); }

private:
    std::vector<std::vector<std::size_t>> lists_;
    std::size_t slot_count_ = 0;
    std::size_t full_lists_ = 0;
};

/// The requirements hold when each gets its own neighbour entry.
template <typename Requirement, typename Fits>
bool distinct_neighbors_exist(const std::vector<Requirement>& requirements, const Neighborhood& n,
                              Fits fits) {
    // Example: three bond requirements on an atom with two usable neighbours fail here without
    // building any lists.
    if (requirements.size() > n.entries.size()) {
        return false;  // more requirements than neighbours can never be distinct
    }
    CandidateCollector collector(requirements.size());
    // Each neighbour entry is one slot, and a requirement may use it only if fits accepts it.
    for (std::size_t k = 0; k < n.entries.size() && !collector.full(); ++k) {
        collector.offer([&](std::size_t r) { return fits(requirements[r], k); });
    }
    return collector.distinct_slots_exist();
}

bool bond_requirements_hold(const AtomTypeRule& rule, const Neighborhood& n) {
    if (rule.bond_requirements.empty()) {
        return true;
    }
    return distinct_neighbors_exist(
        rule.bond_requirements, n, [&](const BondRequirement& req, std::size_t k) {
            // Entries without a bond pointer never satisfy a bond requirement.
            return n.elements[k] == req.element && n.entries[k].bond != nullptr &&
                   bond_fits_order(*n.entries[k].bond, req.order);
        });
}

bool distance_requirements_hold(const AtomTypeRule& rule, const Neighborhood& n) {
    if (rule.distance_requirements.empty()) {
        return true;
    }
    // Distances are measured only to bonded neighbours in the adjacency, not to every atom of the
    // molecule.
    const mol::Atom& center = n.molecule.atoms[n.atom];
    return distinct_neighbors_exist(
        rule.distance_requirements, n, [&](const DistanceRequirement& req, std::size_t k) {
            return n.elements[k] == req.element &&
                   req.range.contains(bond::distance(center, n.neighbor_atom(k)));
        });
}

/// An angle computed only when some requirement's elements fit, since most
/// offered pairs and triples are turned down on their elements alone. An
/// undefined angle (NaN) lies in no range, so it is never a candidate.
class LazyAngle {
public:
    LazyAngle(const mol::Atom& a, const mol::Atom& b, const mol::Atom& c) : a_(a), b_(b), c_(c) {}

    bool within(const NumericRange& range) {
        if (!computed_) {
            // Computed at most once, then reused for every requirement that asks about the same
            // pair or triple.
            angle_ = angle_degrees(a_, b_, c_);
            computed_ = true;
        }
        return range.contains(angle_);
    }

private:
    const mol::Atom& a_;
    const mol::Atom& b_;
    const mol::Atom& c_;
    double angle_ = 0.0;
    bool computed_ = false;
};

bool central_angle_requirements_hold(const AtomTypeRule& rule, const Neighborhood& n) {
    const auto& requirements = rule.central_angle_requirements;
    if (requirements.empty()) {
        return true;
    }
    const std::size_t neighbor_count = n.entries.size();
    // n neighbours give n(n-1)/2 unordered pairs; with three neighbours there are three pairs, so
    // four requirements fail at once.
    if (neighbor_count < 2 || requirements.size() > neighbor_count * (neighbor_count - 1) / 2) {
        return false;  // more requirements than neighbour pairs
    }
    const mol::Atom& center = n.molecule.atoms[n.atom];
    // Neighbours whose element no requirement names take part in no pair.
    std::vector<bool> named(n.entries.size(), false);
    for (std::size_t k = 0; k < n.entries.size(); ++k) {
        // A neighbour whose element appears in no requirement can be skipped without changing the
        // result.
        named[k] = std::any_of(requirements.begin(), requirements.end(),
                               [&](const CentralAngleRequirement& req) {
                                   return n.elements[k] == req.element1 ||
                                          n.elements[k] == req.element2;
                               });
    }
    CandidateCollector collector(requirements.size());
    // Pairs (p, q), p before q in adjacency order.
    for (std::size_t p = 0; p < n.entries.size() && !collector.full(); ++p) {
        if (!named[p]) {
            continue;
        }
        for (std::size_t q = p + 1; q < n.entries.size() && !collector.full(); ++q) {
            if (!named[q]) {
                continue;
            }
            const std::string& ep = n.elements[p];
            const std::string& eq = n.elements[q];
            // The angle is measured at the centre, between neighbours p and q.
            LazyAngle angle(n.neighbor_atom(p), center, n.neighbor_atom(q));
            collector.offer([&](std::size_t r) {
                const CentralAngleRequirement& req = requirements[r];
                // Element order is free: a C-H requirement accepts a pair whose elements are H
                // then C as well.
                const bool elements_fit = (ep == req.element1 && eq == req.element2) ||
                                          (ep == req.element2 && eq == req.element1);
                return elements_fit && angle.within(req.range);
            });
        }
    }
    return collector.distinct_slots_exist();
}

bool terminal_angle_requirements_hold(const AtomTypeRule& rule, const Neighborhood& n) {
    const auto& requirements = rule.terminal_angle_requirements;
    if (requirements.empty()) {
        return true;
    }
    std::size_t triple_bound = 0;
    for (const AdjacentBond& entry : n.entries) {
        // Summing the neighbours' degrees counts the path back to the centre too, so this is only
        // an upper bound on the triples.
        if (entry.neighbor < n.adjacency.size()) {
            triple_bound += n.adjacency[entry.neighbor].size();
        }
    }
    if (requirements.size() > triple_bound) {
        return false;  // more requirements than atoms two bonds away
    }
    const mol::Atom& center = n.molecule.atoms[n.atom];
    const std::size_t atom_count = n.molecule.atoms.size();
    CandidateCollector collector(requirements.size());
    // Triples (neighbour, atom beyond it other than the centre), in
    // adjacency order; the angle is measured at the neighbour.
    for (std::size_t k = 0; k < n.entries.size() && !collector.full(); ++k) {
        const std::size_t neighbor = n.entries[k].neighbor;
        const bool named = std::any_of(
            requirements.begin(), requirements.end(),
            [&](const TerminalAngleRequirement& req) { return n.elements[k] == req.element1; });
        if (!named || neighbor >= n.adjacency.size()) {
            continue;
        }
        for (const AdjacentBond& beyond : n.adjacency[neighbor]) {
            if (collector.full()) {
                break;
            }
            // The path back to the centre, and entries naming no atom of the molecule, are not
            // triples.
            if (beyond.neighbor == n.atom || beyond.neighbor >= atom_count) {
                continue;
            }
            const mol::Atom& far = n.molecule.atoms[beyond.neighbor];
            // Normalised so it compares with the normalised element stored in the requirement.
            const std::string far_element = normalized_element(far);
            // The argument order makes the neighbour the vertex, so the angle is
            // centre–neighbour–far.
            LazyAngle angle(center, n.neighbor_atom(k), far);
            collector.offer([&](std::size_t r) {
                const TerminalAngleRequirement& req = requirements[r];
                // Only element1 refers to the direct neighbour and element2 to the far atom, so
                // unlike central angles the order matters.
                return n.elements[k] == req.element1 && far_element == req.element2 &&
                       angle.within(req.range);
            });
        }
    }
    return collector.distinct_slots_exist();
}

/// Places requirement `first` by an augmenting path, moving earlier owners
/// to other candidate slots. The depth-first search keeps its own stack so a
/// long path cannot exhaust the call stack; slots are tried in list order.
/// `visited_in` marks, per slot, the placement that last visited it, so the
/// marks reset for each requirement without clearing the whole table.
bool place_requirement(std::size_t first, const std::vector<std::vector<std::size_t>>& candidates,
                       std::vector<std::size_t>& owner, std::vector<std::size_t>& visited_in) {
    struct Frame {
        std::size_t requirement;
        std::size_t next = 0;  ///< position of the next candidate to try
    };
    // Each frame is a requirement being placed or moved; its next field already points past the
    // slot it is tentatively taking.
    std::vector<Frame> path{{first}};
    while (!path.empty()) {
        Frame& frame = path.back();
        const std::vector<std::size_t>& slots = candidates[frame.requirement];
        if (frame.next == slots.size()) {
            path.pop_back();
            continue;
        }
        const std::size_t slot = slots[frame.next++];
        // A slot this placement has already visited leads to no new free slot, so skipping it
        // keeps the search finite.
        if (slot >= owner.size() || visited_in[slot] == first) {
            continue;
        }
        visited_in[slot] = first;
        if (owner[slot] != kNoOwner) {
            // An owned slot is reachable only if its owner can move, so the owner is searched next
            // with its own candidates.
            path.push_back({owner[slot]});
            continue;
        }
        // A free slot: every requirement on the path takes the slot it last tried.
        for (const Frame& step : path) {
            owner[candidates[step.requirement][step.next - 1]] = step.requirement;
        }
        return true;
    }
    return false;
}

}  // namespace

// Rule lines are numbered from one, so diagnostics point at file lines.
AtomTypeRuleSet parse_atom_type_rules(std::string_view content, const std::string& source_name) {
    AtomTypeRuleSet set;
    RuleReader reader(source_name, set);
    const std::vector<std::string> lines = text::split_lines(content);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        reader.read_line(lines[index], index + 1);
    }
    // Closes the last rule, since no following header does it.
    reader.close_rule();
    settle_status(set, source_name);
    return set;
}

AtomTypeRuleSet parse_atom_type_rules_file(const std::string& path) {
    std::string content;
    const core::FileReadStatus status = core::read_file(path, content);
    if (status == core::FileReadStatus::Ok) {
        return parse_atom_type_rules(content, path);
    }
    // An open failure and any other read failure get different codes; either way the set is Failed
    // with no rules.
    return failed_file(status == core::FileReadStatus::OpenFailed ? "forcefield.assign.open"
                                                                  : "forcefield.assign.read",
                       path,
                       core::read_failure_message(status, "the atom-type assignment rule file"));
}

RuleAdjacency build_rule_adjacency(std::size_t atom_count, const std::vector<mol::Bond>& bonds) {
    RuleAdjacency adjacency(atom_count);
    for (const mol::Bond& bond : bonds) {
        // Disconnected bonds, bonds from an atom to itself and bonds naming atoms outside the
        // molecule are left out of the adjacency.
        if (!bond.connected || bond.begin == bond.end || bond.begin >= atom_count ||
            bond.end >= atom_count) {
            continue;
        }
        // Each bond is listed under both ends. The stored pointer points into `bonds`, so the
        // adjacency is valid only while that vector stays alive and unmodified.
        adjacency[bond.begin].push_back({bond.end, &bond});
        adjacency[bond.end].push_back({bond.begin, &bond});
    }
    return adjacency;
}

bool rule_matches(const AtomTypeRule& rule, std::size_t atom_index,
                  const mol::Molecule& molecule, const RuleAdjacency& adjacency) {
    // An index outside either the molecule or the adjacency matches nothing.
    if (atom_index >= molecule.atoms.size() || atom_index >= adjacency.size()) {
        return false;
    }
    // Cheap checks run first: the element, then nbond. nbond compares against the whole adjacency
    // list, which can include entries dropped below.
    if (rule.element && normalized_element(molecule.atoms[atom_index]) != *rule.element) {
        return false;
    }
    const std::vector<AdjacentBond>& list = adjacency[atom_index];
    if (rule.nbond && static_cast<std::size_t>(*rule.nbond) != list.size()) {
        return false;
    }
    Neighborhood n{molecule, adjacency, atom_index, {}, {}};
    // Entries naming no atom of the molecule cannot satisfy any requirement.
    for (const AdjacentBond& entry : list) {
        if (entry.neighbor < molecule.atoms.size()) {
            n.entries.push_back(entry);
            n.elements.push_back(normalized_element(molecule.atoms[entry.neighbor]));
        }
    }
    // The requirement kinds are independent and checked in turn, stopping at the first that fails.
    // A neighbour may serve one bond requirement and a different distance requirement at the same
    // time.
    return bond_requirements_hold(rule, n) && distance_requirements_hold(rule, n) &&
           central_angle_requirements_hold(rule, n) && terminal_angle_requirements_hold(rule, n);
}

bool match_distinct_candidates(const std::vector<std::vector<std::size_t>>& candidates,
                               std::size_t slot_count) {
    // Candidate slot numbers must be below slot_count; placement skips any that are not.
    if (candidates.size() > slot_count) {
        return false;  // more requirements than slots can never be distinct
    }
    std::vector<std::size_t> owner(slot_count, kNoOwner);
    std::vector<std::size_t> visited_in(slot_count, kNoOwner);
    // Requirements are placed one at a time. If one cannot be placed by an augmenting path, no
    // assignment gives all of them distinct slots. Because visited marks are keyed by requirement
    // index, the shared table needs no clearing between placements.
    for (std::size_t r = 0; r < candidates.size(); ++r) {
        if (!place_requirement(r, candidates, owner, visited_in)) {
            return false;
        }
    }
    return true;
}

// Returns the angle at b between a and c; for example a at (1,0,0), b at the origin and c at
// (0,1,0) give cosine 0 and 90 degrees.
double angle_degrees(const mol::Atom& a, const mol::Atom& b, const mol::Atom& c) {
    const double ux = a.x - b.x;
    const double uy = a.y - b.y;
    const double uz = a.z - b.z;
    const double vx = c.x - b.x;
    const double vy = c.y - b.y;
    const double vz = c.z - b.z;
    const double lu = std::sqrt(ux * ux + uy * uy + uz * uz);
    const double lv = std::sqrt(vx * vx + vy * vy + vz * vz);
    if (!(lu > kShortestVector) || !(lv > kShortestVector)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Clamping keeps rounding from pushing the cosine just past ±1, where acos would return NaN.
    const double cosine = std::clamp((ux * vx + uy * vy + uz * vz) / (lu * lv), -1.0, 1.0);
    return std::acos(cosine) * kDegreesPerRadian;
}

bool parse_numeric_range(std::string_view raw, NumericRange& range) {
    const std::string_view text_view = text::trim_view(raw);
    if (text_view.empty()) {
        return false;
    }
    // The separating "-" is the first one after the first character that
    // does not follow an exponent letter.
    std::size_t dash = std::string_view::npos;
    // Starting at index one leaves a leading minus as the minimum's sign. "-5-10" splits at the
    // second dash into -5 and 10, and "1e-3-2" skips the exponent's dash and reads 0.001 to 2.
    for (std::size_t i = 1; i < text_view.size(); ++i) {
        if (text_view[i] == '-' && text_view[i - 1] != 'e' && text_view[i - 1] != 'E') {
            dash = i;
            break;
        }
    }
    NumericRange parsed;
    if (dash == std::string_view::npos) {
        if (!text::try_parse_double(text_view, parsed.minimum)) {
            return false;
        }
        // A single number is a range of width zero, so "1.2" means exactly 1.2.
        parsed.maximum = parsed.minimum;
    } else if (!text::try_parse_double(text_view.substr(0, dash), parsed.minimum) ||
               !text::try_parse_double(text_view.substr(dash + 1), parsed.maximum)) {
        return false;
    }
    // A reversed range such as "5-1" is rejected, as is "1--2", which splits into 1 and -2.
    if (!std::isfinite(parsed.minimum) || !std::isfinite(parsed.maximum) ||
        parsed.minimum > parsed.maximum) {
        return false;
    }
    // `range` is written only on success, so a failed parse leaves the caller's value unchanged.
    range = parsed;
    return true;
}

bool parse_element(std::string_view field, std::string& symbol,
                   std::vector<Diagnostic>& diagnostics, const std::string& source,
                   std::uint64_t line) {
    std::string normalized = elements::normalize_symbol(field);
    // A symbol must normalise to a known element; the stored symbol is the normalised form, so
    // rule text case does not matter.
    if (normalized.empty() || !elements::atomic_number_from_symbol(normalized)) {
        add_error(diagnostics, "forcefield.assign.element", source, line,
                  "unknown element symbol '" + std::string(field) + "'");
        return false;
    }
    symbol = std::move(normalized);
    return true;
}

}  // namespace tarn::chem::forcefield

/*
 * Gives every atom of a molecule a Lennard-Jones parameter record. assign_lj_parameters first
 * checks the inputs, then runs a graph stage (the built-in MM typing or atom perception) that
 * fills the result's bonds and environments. It builds rule adjacency from those bonds, and for
 * each atom it picks a candidate type by priority and resolves it against the parameter table,
 * falling back to an element type when allowed. Charges start from the atom's partial charge, and
 * matching rules may fill or override them. Diagnostics accumulate in the result and decide
 * between a Complete and a Partial status.
 */
#include "chem/forcefield/assignment.hpp"

#include <cstddef>
#include <string_view>
#include <utility>

#include "chem/atom/mm_type.hpp"
#include "chem/atom/perception.hpp"
#include "chem/elements.hpp"
#include "core/text.hpp"

namespace tarn::chem::forcefield {
namespace {

using model::Diagnostic;
using model::DiagnosticSeverity;

// When the options use exactly this prefix, fallback_type hands the symbol to
// uff_element_atom_type instead of joining prefix and symbol.
constexpr std::string_view kDefaultFallbackPrefix = "UF_";

void add_diagnostic(LJAssignmentResult& result, DiagnosticSeverity severity, std::string code,
                    std::string message) {
    model::add_diagnostic(result.diagnostics, severity, std::move(code), std::move(message));
}

void add_error(LJAssignmentResult& result, std::string code, std::string message) {
    add_diagnostic(result, DiagnosticSeverity::Error, std::move(code), std::move(message));
}

/// What the typing or perception run left for the assignment.
struct GraphOutcome {
    // Set when the graph result had its invalid status; the caller then stops with InvalidInput.
    bool invalid = false;
    // Set when the graph result had its partial status; it later forces a Partial assignment
    // status.
    bool partial = false;
    std::vector<std::string> base_types;  ///< empty when no base typing ran
};

/// Copies a typing or perception result (both carry the same fields) into
/// the assignment result: its warnings become "forcefield.assign.graph"
/// warnings; unless it is invalid, its bonds, environments and flags follow.
template <typename GraphResult, typename Status>
GraphOutcome take_graph_result(GraphResult&& graph, Status invalid_status,
                               Status partial_status, LJAssignmentResult& result) {
    // Warnings are copied before the status check, so they reach the result even when the graph
    // run is invalid.
    for (std::string& warning : graph.warnings) {
        add_diagnostic(result, DiagnosticSeverity::Warning, "forcefield.assign.graph",
                       std::move(warning));
    }
    GraphOutcome outcome;
    // An invalid run returns before anything is copied, so the result's bonds and environments
    // stay empty.
    if (graph.status == invalid_status) {
        outcome.invalid = true;
        return outcome;
    }
    result.bonds = std::move(graph.bonds);
    result.environments = std::move(graph.environments);
    result.bonds_from_geometry = graph.bonds_from_geometry;
    result.cycle_limit_reached = graph.cycle_limit_reached;
    outcome.partial = graph.status == partial_status;
    return outcome;
}

/// The built-in typing gives the base types as well as the graph.
GraphOutcome run_base_typing(const mol::Molecule& molecule, const LJAssignmentOptions& options,
                             LJAssignmentResult& result) {
    atom::MMTypeResult typing =
        atom::assignMMTypes(molecule, options.base_force_field, options.mm_type_options);
    // The types are taken out before the rest of typing is handed over, and they are kept only
    // when the run is not invalid.
    std::vector<std::string> types = std::move(typing.types);
    GraphOutcome outcome = take_graph_result(std::move(typing), atom::MMTypeStatus::InvalidInput,
                                             atom::MMTypeStatus::Partial, result);
    if (!outcome.invalid) {
        outcome.base_types = std::move(types);
    }
    return outcome;
}

/// The built-in typing when base types are asked for, else
/// perception alone when rules need the bonds; nothing otherwise.
GraphOutcome run_graph_stage(const mol::Molecule& molecule, const AtomTypeRuleSet& rules,
                             const LJAssignmentOptions& options, LJAssignmentResult& result) {
    // Base typing wins when asked for, since it also yields the graph. With neither base types nor
    // rules, no graph runs, the bonds stay empty and base_types is empty.
    if (options.use_base_types) {
        return run_base_typing(molecule, options, result);
    }
    if (rules.rules.empty()) {
        return {};
    }
    return take_graph_result(atom::perceiveAtomEnvironments(molecule, options.mm_type_options.perception),
                             atom::AtomPerceptionStatus::InvalidInput,
                             atom::AtomPerceptionStatus::Partial, result);
}

/// A type name to look up and where it came from. Strict sources never fall
/// back to the element type when the table lacks them.
struct Candidate {
    std::string type;
    LJAssignmentSource source = LJAssignmentSource::Unresolved;
    bool strict = false;
};

/// Applies a matching rule's charge to atom i under the policy.
void apply_rule_charge(double charge, RuleChargePolicy policy, std::size_t i,
                       LJAssignmentResult& result) {
    // Override always writes the charge. Fill writes it only when the atom has no charge yet,
    // which includes a partial charge from the input molecule. Any other policy never writes.
    const bool apply = policy == RuleChargePolicy::Override ||
                       (policy == RuleChargePolicy::Fill && !result.charge_present[i]);
    if (apply) {
        result.charges[i] = charge;
        result.charge_present[i] = true;
    }
}

/// The first matching rule with a type gives atom i its candidate; its
/// position, line and charge are recorded and the charge applied.
Candidate rule_candidate(const mol::Molecule& molecule, const AtomTypeRuleSet& rules,
                         const RuleAdjacency& adjacency, RuleChargePolicy policy, std::size_t i,
                         LJAssignmentResult& result) {
    // Rules are tried in order and the first one that matches with a non-blank type wins. A rule
    // whose type is blank is skipped before matching, so its charge is never applied.
    for (std::size_t k = 0; k < rules.rules.size(); ++k) {
        const AtomTypeRule& rule = rules.rules[k];
        const std::string_view type = core::text::trim_view(rule.type);
        if (type.empty() || !rule_matches(rule, i, molecule, adjacency)) {
            continue;
        }
        AtomLJAssignment& assignment = result.atoms[i];
        assignment.rule_index = k;
        assignment.rule_line = rule.line;
        assignment.rule_charge = rule.charge;
        if (rule.charge) {
            apply_rule_charge(*rule.charge, policy, i, result);
        }
        return {std::string(type), LJAssignmentSource::Rule, true};
    }
    return {};
}

/// The type of one atom, from the first source that gives one: explicit
/// type, atom mm_type, first matching rule, base type.
Candidate choose_candidate(const mol::Molecule& molecule, const AtomTypeRuleSet& rules,
                           const RuleAdjacency& adjacency, const LJAssignmentOptions& options,
                           const std::vector<std::string>& base_types, std::size_t i,
                           LJAssignmentResult& result) {
    // The size was checked against the atom count before the loop, so indexing by i is in range. A
    // blank entry falls through to the next source.
    if (!options.explicit_atom_types.empty()) {
        std::string type = core::text::trim(options.explicit_atom_types[i]);
        if (!type.empty()) {
            return {std::move(type), LJAssignmentSource::Explicit, true};
        }
    }
    if (options.use_atom_mm_types) {
        std::string type = core::text::trim(molecule.atoms[i].mm_type);
        if (!type.empty()) {
            // A type on the atom itself is strict and is reported with the same Explicit source as
            // an option-given type.
            return {std::move(type), LJAssignmentSource::Explicit, true};
        }
    }
    Candidate from_rule =
        rule_candidate(molecule, rules, adjacency, options.rule_charge_policy, i, result);
    if (!from_rule.type.empty()) {
        return from_rule;
    }
    // This bound check covers runs where no base typing ran and base_types is empty. Base types
    // are the only non-strict source.
    if (i < base_types.size()) {
        std::string type = core::text::trim(base_types[i]);
        if (!type.empty()) {
            return {std::move(type), LJAssignmentSource::BaseForceField, false};
        }
    }
    // An empty candidate sends resolve_atom straight to the element fallback, if that is enabled.
    return {};
}

void copy_record(const LJParameter& record, std::string type, LJAssignmentSource source,
                 AtomLJAssignment& assignment) {
    assignment.type = std::move(type);
    assignment.parameter_type = record.type;
    assignment.distance = record.distance;
    assignment.epsilon = record.epsilon;
    assignment.convention = record.convention;
    assignment.category = record.category;
    assignment.description = record.description;
    assignment.parameter_source = record.source;
    assignment.parameter_line = record.line;
    assignment.source = source;
}

/// The element type name, or "" when the element has none.
std::string fallback_type(const mol::Atom& atom, const LJAssignmentOptions& options) {
    // The element is trimmed and normalised, so " cl" with a custom prefix "FF_" gives "FF_Cl". A
    // symbol that names no element gives "", which skips the fallback lookup.
    const std::string symbol = elements::normalize_symbol(core::text::trim(atom.element));
    if (options.uff_fallback_prefix == kDefaultFallbackPrefix) {
        return uff_element_atom_type(symbol);
    }
    if (!elements::atomic_number_from_symbol(symbol)) {
        return {};
    }
    return options.uff_fallback_prefix + symbol;
}

/// Resolves the parameter record of atom i (its type, else the element
/// fallback); false when the atom stays unresolved.
bool resolve_atom(const mol::Molecule& molecule, const LJParameterTable& table,
                  const LJAssignmentOptions& options, Candidate candidate, std::size_t i,
                  LJAssignmentResult& result) {
    // Atom numbers in messages are 1-based.
    const std::string number = std::to_string(i + 1);
    AtomLJAssignment& assignment = result.atoms[i];
    if (!candidate.type.empty()) {
        if (const LJParameter* record = table.find(candidate.type)) {
            copy_record(*record, std::move(candidate.type), candidate.source, assignment);
            return true;
        }
        // A strict miss keeps its type name, so the fallback at the next step is skipped and the
        // atom stays unresolved under that name.
        if (candidate.strict) {
            add_error(result, "forcefield.assign.missing-strict-parameter",
                      "atom " + number + " uses type '" + candidate.type +
                          "', which is absent from the Lennard-Jones parameter table");
        } else if (!options.uff_fallback) {
            // With the fallback disabled, a base-type miss is an error and the type is kept, just
            // as for strict sources.
            add_error(result, "forcefield.assign.missing-base-parameter",
                      "atom " + number + " uses base type '" + candidate.type +
                          "', which is absent from the Lennard-Jones parameter table");
        } else {
            // The built-in UFF typing names types the UF_ table does not
            // hold, so its misses are expected and not worth a warning.
            if (options.base_force_field != atom::MMForceField::UFF) {
                add_diagnostic(result, DiagnosticSeverity::Warning,
                               "forcefield.assign.base-fallback",
                               "atom " + number + " has no parameter for base type '" +
                                   candidate.type + "'; using its UFF element fallback");
            }
            // Clearing the type is what lets the element fallback below run for this atom.
            candidate.type.clear();
        }
    }
    if (candidate.type.empty() && options.uff_fallback) {
        std::string name = core::text::trim(fallback_type(molecule.atoms[i], options));
        if (!name.empty()) {
            if (const LJParameter* record = table.find(name)) {
                copy_record(*record, std::move(name), LJAssignmentSource::UffFallback,
                            assignment);
                return true;
            }
        }
    }
    // The unresolved path keeps any type that missed, so callers can still see which name failed.
    assignment.type = candidate.type;
    assignment.source = LJAssignmentSource::Unresolved;
    // The unresolved error is added only when no type name is left. Atoms whose type missed the
    // table already carry a missing-parameter error.
    if (candidate.type.empty()) {
        add_error(result, "forcefield.assign.unresolved",
                  "no Lennard-Jones type could be resolved for atom " + number + " (" +
                      molecule.atoms[i].element + ")");
    }
    return false;
}

}  // namespace

std::string lj_assignment_source_name(LJAssignmentSource source) {
    switch (source) {
        case LJAssignmentSource::Unresolved:
            return "unresolved";
        case LJAssignmentSource::Explicit:
            return "explicit";
        case LJAssignmentSource::Rule:
            return "rule";
        case LJAssignmentSource::BaseForceField:
            return "base force field";
        case LJAssignmentSource::UffFallback:
            return "UFF fallback";
    }
    // Reached only for values outside the enumerators.
    return "unresolved";
}

std::string lj_assignment_status_name(LJAssignmentStatus status) {
    switch (status) {
        case LJAssignmentStatus::Empty:
            return "empty";
        case LJAssignmentStatus::Complete:
            return "complete";
        case LJAssignmentStatus::Partial:
            return "partial";
        case LJAssignmentStatus::InvalidInput:
            return "invalid input";
    }
    return "unknown";
}

LJAssignmentResult assign_lj_parameters(const mol::Molecule& molecule,
                                        const LJParameterTable& table,
                                        const AtomTypeRuleSet& rules,
                                        const LJAssignmentOptions& options) {
    LJAssignmentResult result;
    const std::size_t atom_count = molecule.atoms.size();
    // An empty molecule returns Empty with no diagnostics and no per-atom vectors.
    if (atom_count == 0) {
        result.status = LJAssignmentStatus::Empty;
        return result;
    }
    if (!options.explicit_atom_types.empty() &&
        options.explicit_atom_types.size() != atom_count) {
        result.status = LJAssignmentStatus::InvalidInput;
        add_error(result, "forcefield.assign.explicit-size",
                  "explicit_atom_types must be empty or contain exactly one entry per atom");
        return result;
    }
    if (table.empty()) {
        result.status = LJAssignmentStatus::InvalidInput;
        add_error(result, "forcefield.assign.parameter-table-empty",
                  "the Lennard-Jones parameter table is empty");
        return result;
    }

    // The graph stage runs after the cheap checks, since it may do full typing or perception.
    const GraphOutcome graph = run_graph_stage(molecule, rules, options, result);
    if (graph.invalid) {
        result.status = LJAssignmentStatus::InvalidInput;
        // Returns before the per-atom vectors are sized, so an invalid result holds only
        // diagnostics.
        return result;
    }
    // Adjacency comes from the bonds the graph stage left, which are empty when no stage ran. This
    // is harmless then, because in that case there are no rules to match.
    const RuleAdjacency adjacency = build_rule_adjacency(atom_count, result.bonds);

    // These are sized before the loop because rule_candidate writes into atoms[i], charges[i] and
    // charge_present[i].
    result.atoms.resize(atom_count);
    result.charges.resize(atom_count, 0.0);
    result.charge_present.resize(atom_count, false);
    std::size_t unresolved = 0;
    for (std::size_t i = 0; i < atom_count; ++i) {
        const mol::Atom& atom = molecule.atoms[i];
        // Input charges are set before the candidate is chosen, so the Fill policy sees which
        // atoms already carry one.
        result.charges[i] = atom.partial_charge.value_or(0.0);
        result.charge_present[i] = atom.partial_charge.has_value();
        Candidate candidate =
            choose_candidate(molecule, rules, adjacency, options, graph.base_types, i, result);
        if (!resolve_atom(molecule, table, options, std::move(candidate), i, result)) {
            ++unresolved;
        }
    }

    // Any one of these makes the status Partial: an unresolved atom, a partial graph run, or an
    // error diagnostic.
    if (unresolved > 0 || graph.partial || model::has_errors(result.diagnostics)) {
        result.status = LJAssignmentStatus::Partial;
    } else {
        result.status = LJAssignmentStatus::Complete;
    }
    return result;
}

}  // namespace tarn::chem::forcefield

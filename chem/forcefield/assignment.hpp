#pragma once
// Lennard-Jones parameter assignment: every atom of a molecule gets an atom
// type (explicit, from an atom-type rule, from the built-in MM typing, or the
// UFF element fallback) and that type's record from an LJ parameter table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chem/atom/mm_force_field.hpp"
#include "chem/atom/mm_type.hpp"
#include "chem/atom/perception.hpp"
#include "chem/forcefield/atom_type_rules.hpp"
#include "chem/forcefield/lj.hpp"
#include "chem/forcefield/rule_charge_policy.hpp"
#include "chem/mol/molecule.hpp"
#include "model/diagnostic.hpp"

namespace tarn::chem::forcefield {

/// What the assignment may use; a default-constructed value takes explicit
/// types from the atoms' `mm_type`, no base typing, and the UF_ fallback.
struct LJAssignmentOptions {
    /// One type name per atom, or empty.
    std::vector<std::string> explicit_atom_types;
    /// Take each atom's `mm_type` as an explicit type.
    bool use_atom_mm_types = true;
    /// Force field of the built-in base typing.
    atom::MMForceField base_force_field = atom::MMForceField::UFF;
    /// Run the built-in MM typing and use its types as base types.
    bool use_base_types = false;
    /// Options of the built-in typing; its perception part is also used
    /// alone when only the rules need bonds and environments.
    atom::MMTypeOptions mm_type_options{};
    /// Allow the element fallback.
    bool uff_fallback = true;
    /// Prefix of fallback type names.
    std::string uff_fallback_prefix = "UF_";
    /// What a matching rule's charge does.
    RuleChargePolicy rule_charge_policy = RuleChargePolicy::Ignore;
};

/// Where an atom's type came from.
enum class LJAssignmentSource : std::int32_t {
    Unresolved = 0,
    Explicit = 1,
    Rule = 2,
    BaseForceField = 3,
    UffFallback = 4,
};

enum class LJAssignmentStatus : std::int32_t {
    Empty = 0,
    Complete = 1,
    Partial = 2,
    InvalidInput = 3,
};

/// "unresolved", "explicit", "rule", "base force field", "UFF fallback";
/// any other value "unresolved".
std::string lj_assignment_source_name(LJAssignmentSource source);
/// "empty", "complete", "partial", "invalid input", else "unknown".
std::string lj_assignment_status_name(LJAssignmentStatus status);

/// One atom's type and the table record it uses. The record fields stay at
/// their defaults for an unresolved atom; `type` then keeps the candidate
/// that was not found, if there was one.
struct AtomLJAssignment {
    std::string type;
    std::string parameter_type;
    double distance = 0.0;  ///< angstrom
    double epsilon = 0.0;   ///< kcal/mol
    LJDistanceConvention convention = LJDistanceConvention::RminHalf;
    LJParameterCategory category = LJParameterCategory::Unknown;
    std::string description;
    std::string parameter_source;
    std::uint64_t parameter_line = 0;
    LJAssignmentSource source = LJAssignmentSource::Unresolved;
    std::optional<std::uint64_t> rule_index;  ///< position in the rule set
    std::optional<std::uint64_t> rule_line;   ///< line in the rule file
    std::optional<double> rule_charge;        ///< charge carried by the rule
};

struct LJAssignmentResult {
    LJAssignmentStatus status = LJAssignmentStatus::Empty;
    std::vector<AtomLJAssignment> atoms;  ///< one per atom, in atom order
    std::vector<mol::Bond> bonds;         ///< bonds used by typing and rules
    std::vector<atom::AtomEnvironment> environments;
    bool bonds_from_geometry = false;
    bool cycle_limit_reached = false;
    std::vector<double> charges;       ///< per atom, after the rule-charge policy
    std::vector<bool> charge_present;  ///< per atom: `charges` holds a known charge
    std::vector<model::Diagnostic> diagnostics;

    bool success() const { return status != LJAssignmentStatus::InvalidInput; }
    bool complete() const {
        return status == LJAssignmentStatus::Empty || status == LJAssignmentStatus::Complete;
    }
};

/// Types every atom from, in order: explicit types, the first matching rule,
/// the built-in base typing, the element fallback; copies each type's record
/// from `table` and applies matching rules' charges under the policy. Never
/// throws for bad input: problems are diagnostics and the status.
LJAssignmentResult assign_lj_parameters(const mol::Molecule& molecule,
                                        const LJParameterTable& table,
                                        const AtomTypeRuleSet& rules,
                                        const LJAssignmentOptions& options);

}  // namespace tarn::chem::forcefield

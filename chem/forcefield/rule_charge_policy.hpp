#pragma once
// What the charge carried by a matching atom-type rule does to an atom.

#include <cstdint>
#include <string>

namespace tarn::chem::forcefield {

enum class RuleChargePolicy : std::int32_t {
    Ignore = 0,    ///< recorded, not applied
    Fill = 1,      ///< applied only to an atom without a charge
    Override = 2,  ///< replaces the atom's charge
};

/// "ignore", "fill", "override", else "unknown".
std::string rule_charge_policy_name(RuleChargePolicy policy);

}  // namespace tarn::chem::forcefield

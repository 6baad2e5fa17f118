/*
 * Gives each RuleChargePolicy a lower-case name, and "unknown" for any value outside its three
 * enumerators.
 */
#include "chem/forcefield/rule_charge_policy.hpp"

namespace tarn::chem::forcefield {

std::string rule_charge_policy_name(RuleChargePolicy policy) {
    switch (policy) {
        case RuleChargePolicy::Ignore:
            return "ignore";
        case RuleChargePolicy::Fill:
            return "fill";
        case RuleChargePolicy::Override:
            return "override";
    }
    return "unknown";
}

}  // namespace tarn::chem::forcefield

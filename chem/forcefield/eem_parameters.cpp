/*
 * Gives each atom of a molecule an EEM electronegativity and hardness. It types the atom as its
 * element plus the highest usable order among its connected bonds, then looks that type up in a
 * parameter set. One pass over the bonds (highest_bond_orders, which uses eem_bond_order) fills a
 * per-atom order array and records every bad bond. assign_eem_parameters stops before typing when
 * any bond error was recorded; otherwise it types the atoms one by one and reports each failure
 * without stopping. The built-in set is built once in a function-local static and handed out by
 * const reference.
 */
#include "chem/forcefield/eem_parameters.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "chem/elements.hpp"

namespace tarn::chem::forcefield {

namespace {

using model::Diagnostic;
using model::DiagnosticSeverity;

using model::add_error;

// Every record in this set has bond order 1 or 2, so an atom whose highest bond is triple gets a
// type ending in 3 and is reported as unsupported.
EEMParameterSet make_jcc2009_b3lyp_631gstar_mk_set() {
    EEMParameterSet set;
    set.id = "jcc2009-b3lyp-631gstar-mk";
    set.display_name = "B3LYP/6-31G* MK EEM (2009)";
    set.reference =
        "Z. Jirouskova, R. Svobodova Varekova, J. Vanek, J. Koca, \"Electronegativity "
        "equalization method: parameterization and validation for organic molecules using "
        "the Merz-Kollman-Singh charge distribution scheme\", J. Comput. Chem. 30 (2009) "
        "1174-1178";
    // The same kappa as the default interaction_scale of EEMChargeOptions.
    set.interaction_scale = 0.302;
    set.parameters = {
        {"Br", 1, 2.659, 1.802}, {"C", 1, 2.482, 0.464}, {"C", 2, 2.464, 0.392},
        {"Cl", 1, 2.519, 1.45},  {"F", 1, 3.577, 3.419}, {"H", 1, 2.385, 0.737},
        {"N", 1, 2.595, 0.468},  {"N", 2, 2.556, 0.377}, {"O", 1, 2.825, 0.844},
        {"O", 2, 2.789, 0.834},  {"S", 1, 2.452, 0.362}, {"Zn", 1, 2.298, 0.42},
    };
    return set;
}

/// The EEM order of one bond; nothing when the order is not usable.
std::optional<std::int32_t> eem_bond_order(const mol::Bond& bond) {
    // The bond type is tested before the numeric order, so an aromatic bond maps to 2 and an amide
    // bond to 1 whatever its order field holds; a bond typed "am" with order 2 still yields 1.
    if (bond.type == "ar" || bond.order == 4) {
        return 2;
    }
    if (bond.type == "am") {
        return 1;
    }
    // Orders 1 to 3 pass through unchanged; 0, negative values and values above 4 have no EEM
    // order.
    if (bond.order >= 1 && bond.order <= 3) {
        return bond.order;
    }
    return std::nullopt;
}

/// One pass over the bonds: the highest EEM order of each atom (0 when the
/// atom takes part in no connected bond). Problems go to `diagnostics`.
std::vector<std::int32_t> highest_bond_orders(const mol::Molecule& molecule,
                                              std::vector<Diagnostic>& diagnostics) {
    const std::size_t atom_count = molecule.atoms.size();
    std::vector<std::int32_t> orders(atom_count, 0);
    for (std::size_t k = 0; k < molecule.bonds.size(); ++k) {
        const auto& bond = molecule.bonds[k];
        // Unconnected bonds add nothing, so an atom whose bonds are all unconnected keeps order 0
        // and is later reported as unbonded.
        if (!bond.connected) {
            continue;
        }
        const std::string number = std::to_string(k + 1);
        // The range is checked before either index is used, which keeps the writes below inside
        // `orders`; each faulty bond is skipped, so all of them are reported in the same pass.
        if (bond.begin >= atom_count || bond.end >= atom_count) {
            add_error(diagnostics, "forcefield.eem-parameters.bond-range",
                      "bond " + number + " references an atom outside the molecule");
            continue;
        }
        if (bond.begin == bond.end) {
            add_error(diagnostics, "forcefield.eem-parameters.self-bond",
                      "bond " + number + " is a self bond");
            continue;
        }
        const auto order = eem_bond_order(bond);
        if (!order) {
            add_error(diagnostics, "forcefield.eem-parameters.bond-order",
                      "bond " + number + " has an unsupported bond order for EEM atom typing");
            continue;
        }
        // Keeps the maximum at both ends: an atom with one single and one aromatic bond ends with
        // 2.
        orders[bond.begin] = std::max(orders[bond.begin], *order);
        orders[bond.end] = std::max(orders[bond.end], *order);
    }
    return orders;
}

}  // namespace

std::optional<EEMTypedAtomParameter> EEMParameterSet::find(std::string_view element,
                                                           std::int32_t bond_order) const {
    for (const auto& record : parameters) {
        if (record.element == element && record.bond_order == bond_order) {
            return record;
        }
    }
    return std::nullopt;
}

const EEMParameterSet& jcc2009_b3lyp_631gstar_mk_eem_parameter_set() {
    // A function-local static is built on the first call, its initialisation is safe under
    // concurrent first calls, and the same object is shared after that.
    static const EEMParameterSet set = make_jcc2009_b3lyp_631gstar_mk_set();
    return set;
}

EEMParameterAssignmentResult assign_eem_parameters(const mol::Molecule& molecule,
                                                   const EEMParameterSet& set) {
    EEMParameterAssignmentResult result;
    const std::size_t atom_count = molecule.atoms.size();
    // The vectors are sized before any check, so even a failed result holds one zero parameter and
    // one empty type per atom.
    result.parameters.assign(atom_count, EEMAtomParameter{});
    result.atom_types.assign(atom_count, std::string());

    // This is checked before the empty-molecule test, so a NaN, infinite or negative scale fails
    // even for a molecule without atoms.
    if (!std::isfinite(set.interaction_scale) || set.interaction_scale < 0.0) {
        add_error(result.diagnostics, "forcefield.eem-parameters.interaction-scale",
                  "the EEM parameter set has an invalid interaction scale");
        return result;
    }
    if (atom_count == 0) {
        return result;
    }

    const std::vector<std::int32_t> orders = highest_bond_orders(molecule, result.diagnostics);
    // Any bond error stops the call before typing, because the rejected bonds did not contribute
    // to the orders.
    if (!result.success()) {
        return result;
    }

    for (std::size_t i = 0; i < atom_count; ++i) {
        const std::string number = std::to_string(i + 1);
        const std::string symbol = elements::normalize_symbol(molecule.atoms[i].element);
        if (symbol.empty()) {
            add_error(result.diagnostics, "forcefield.eem-parameters.element",
                      "atom " + number + " has an unrecognized element symbol");
            continue;
        }
        if (orders[i] == 0) {
            add_error(result.diagnostics, "forcefield.eem-parameters.unbonded-atom",
                      "atom " + number + " (" + symbol +
                          ") is not bonded to another atom and cannot be assigned an EEM type");
            continue;
        }
        // Example: a carbon whose highest order is 2 gives "C2", which the built-in set maps to
        // electronegativity 2.464 and hardness 0.392.
        const std::string type_name = symbol + std::to_string(orders[i]);
        const auto record = set.find(symbol, orders[i]);
        if (!record) {
            add_error(result.diagnostics, "forcefield.eem-parameters.unsupported-type",
                      "atom " + number + " (" + symbol + ") requires EEM type " + type_name +
                          ", which is not available in parameter set " + set.id);
            // Going on after each untypable atom lets one call report all of them; that atom keeps
            // its zero parameter and empty type.
            continue;
        }
        result.parameters[i] = EEMAtomParameter{record->electronegativity, record->hardness};
        result.atom_types[i] = type_name;
    }
    return result;
}

}  // namespace tarn::chem::forcefield

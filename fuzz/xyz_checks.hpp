#pragma once
// Invariants of XYZ and CHG frames, and frame equality for comparing two
// reads of the same text.

#include <cmath>
#include <cstddef>

#include "fuzz/fuzz_check.hpp"
#include "structure/xyz_parser.hpp"

namespace tarn::fuzz {

/// Finite coordinates, a symbol per atom, `count` values per atom in every
/// property, and a cell only when it is a valid one.
inline void check_frame(const structure::XyzFrame& frame) {
    const std::size_t atoms = frame.geometry.size();
    for (const core::Atom& atom : frame.geometry) {
        FUZZ_CHECK(!atom.element.empty());
        FUZZ_CHECK(std::isfinite(atom.x) && std::isfinite(atom.y) && std::isfinite(atom.z));
    }
    for (const structure::ExtxyzProperty& property : frame.properties) {
        FUZZ_CHECK(property.count >= 1);
        FUZZ_CHECK(property.values.size() == static_cast<std::size_t>(property.count) * atoms);
    }
    FUZZ_CHECK(frame.atom_lines.empty() || frame.atom_lines.size() == atoms);
    FUZZ_CHECK(!frame.cell || frame.cell->valid());
    FUZZ_CHECK(frame.multiplicity >= 1);
    FUZZ_CHECK(frame.has_charge_and_multiplicity ==
               (frame.has_charge && frame.has_multiplicity));
}

inline bool same_atom(const core::Atom& a, const core::Atom& b) {
    return a.element == b.element && a.x == b.x && a.y == b.y && a.z == b.z;
}

inline bool same_property(const structure::ExtxyzProperty& a,
                          const structure::ExtxyzProperty& b) {
    return a.name == b.name && a.type == b.type && a.count == b.count && a.values == b.values;
}

inline bool same_cell(const std::optional<chem::PeriodicCell>& a,
                      const std::optional<chem::PeriodicCell>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || (a->vectors == b->vectors && a->pbc == b->pbc && a->origin == b->origin &&
                  a->has_origin == b->has_origin);
}

/// Every field of two frames, value for value.
inline bool same_frame(const structure::XyzFrame& a, const structure::XyzFrame& b) {
    if (a.geometry.size() != b.geometry.size() || a.properties.size() != b.properties.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.geometry.size(); ++i) {
        if (!same_atom(a.geometry[i], b.geometry[i])) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.properties.size(); ++i) {
        if (!same_property(a.properties[i], b.properties[i])) {
            return false;
        }
    }
    return a.comment == b.comment && same_double(a.max_force, b.max_force) &&
           same_double(a.rms_force, b.rms_force) &&
           same_double(a.max_displacement, b.max_displacement) &&
           same_double(a.rms_displacement, b.rms_displacement) &&
           same_double(a.energy, b.energy) &&
           a.has_optimization_info == b.has_optimization_info && a.has_energy == b.has_energy &&
           a.metadata == b.metadata && a.charge == b.charge && a.multiplicity == b.multiplicity &&
           a.has_charge == b.has_charge && a.has_multiplicity == b.has_multiplicity &&
           a.has_charge_and_multiplicity == b.has_charge_and_multiplicity &&
           a.properties_declaration == b.properties_declaration &&
           a.atom_lines == b.atom_lines && same_cell(a.cell, b.cell);
}

/// A result's invariants: frames only on success, a one-line error message
/// only on failure, every frame checked.
inline void check_parse_result(const structure::XyzParseResult& result) {
    FUZZ_CHECK(result.success || result.frames.empty());
    FUZZ_CHECK(result.success || !result.error_message.empty());
    FUZZ_CHECK(single_line(result.error_message));
    for (const structure::XyzFrame& frame : result.frames) {
        check_frame(frame);
    }
}

}  // namespace tarn::fuzz

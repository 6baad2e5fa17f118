/*
 * Helpers shared by the fragmentation tests. make_atom builds an atom from an element and
 * coordinates. GroupView and groups_of turn a partition's groups into plain values that gtest can
 * compare and print.
 */
#pragma once
// Small builders and printable views shared by the fragmentation tests.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "chem/fragment/partition.hpp"
#include "chem/mol/molecule.hpp"

namespace tarn_test {

inline tarn::chem::mol::Atom make_atom(const std::string& element, double x, double y,
                                       double z) {
    tarn::chem::mol::Atom atom;
    atom.element = element;
    atom.x = x;
    atom.y = y;
    atom.z = z;
    return atom;
}

/// A fragment group reduced to what the tests compare.
struct GroupView {
    std::int32_t id;
    std::string name;
    std::vector<std::size_t> atoms;
    // The defaulted comparison checks id, name and atom list member by member, so the order of
    // atoms matters.
    bool operator==(const GroupView&) const = default;
};

// Gives gtest a readable form for failed expectations, for example {2 'solute' [ 0 1 2 ]}.
inline std::ostream& operator<<(std::ostream& out, const GroupView& group) {
    out << "{" << group.id << " '" << group.name << "' [";
    for (const std::size_t atom : group.atoms) {
        out << " " << atom;
    }
    return out << " ]}";
}

inline std::vector<GroupView> groups_of(const tarn::chem::fragment::FragmentPartition& partition) {
    std::vector<GroupView> out;
    for (const auto& group : partition.groups) {
        out.push_back({group.id, group.name, group.atoms});
    }
    return out;
}

}  // namespace tarn_test

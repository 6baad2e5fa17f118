#pragma once
// Small helpers for the atom tests: molecules from an element list and a bond
// table, and XYZ fixtures read into molecules.

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chem/mol/molecule.hpp"

namespace tarn::test {

struct BondSpec {
    std::size_t begin;
    std::size_t end;
    int order;
};

inline chem::mol::Bond makeBond(std::size_t begin, std::size_t end, int order) {
    chem::mol::Bond bond;
    bond.begin = begin;
    bond.end = end;
    bond.order = order;
    return bond;
}

/// Atoms at zero coordinates with the given elements and formal charges
/// (charges default to 0), bonded as listed.
inline chem::mol::Molecule makeMolecule(const std::vector<std::string>& elements,
                                        const std::vector<BondSpec>& bonds,
                                        const std::vector<int>& charges = {}) {
    chem::mol::Molecule molecule;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        chem::mol::Atom atom;
        atom.element = elements[i];
        atom.formal_charge = i < charges.size() ? charges[i] : 0;
        molecule.atoms.push_back(atom);
    }
    for (const BondSpec& spec : bonds) {
        molecule.bonds.push_back(makeBond(spec.begin, spec.end, spec.order));
    }
    return molecule;
}

/// Adds `count` hydrogens bonded to `atom`.
inline void addHydrogens(chem::mol::Molecule& molecule, std::size_t atom, int count) {
    for (int k = 0; k < count; ++k) {
        chem::mol::Atom hydrogen;
        hydrogen.element = "H";
        molecule.atoms.push_back(hydrogen);
        molecule.bonds.push_back(makeBond(atom, molecule.atoms.size() - 1, 1));
    }
}

/// A plain XYZ file (count line, comment line, "El x y z" lines) from the
/// test data folder; no bonds.
inline chem::mol::Molecule readXyzFixture(const std::string& relative_path) {
    chem::mol::Molecule molecule;
    std::ifstream in(std::string(TARN_TEST_DATA_DIR) + "/" + relative_path);
    std::string line;
    if (!std::getline(in, line)) {
        return molecule;
    }
    const std::size_t count = std::stoul(line);
    std::getline(in, molecule.name);
    for (std::size_t i = 0; i < count && std::getline(in, line); ++i) {
        std::istringstream fields(line);
        chem::mol::Atom atom;
        fields >> atom.element >> atom.x >> atom.y >> atom.z;
        molecule.atoms.push_back(atom);
    }
    return molecule;
}

/// A typing fixture: '#' comment lines, "atoms N" then N lines
/// "El x y z formal_charge", "bonds M" then M lines "begin end order".
inline chem::mol::Molecule readTypingFixture(const std::string& relative_path) {
    chem::mol::Molecule molecule;
    std::ifstream in(std::string(TARN_TEST_DATA_DIR) + "/" + relative_path);
    std::string line;
    std::string section;
    std::size_t remaining = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        if (remaining == 0) {
            fields >> section >> remaining;
            continue;
        }
        --remaining;
        if (section == "atoms") {
            chem::mol::Atom atom;
            fields >> atom.element >> atom.x >> atom.y >> atom.z >> atom.formal_charge;
            molecule.atoms.push_back(atom);
        } else {
            std::size_t begin = 0;
            std::size_t end = 0;
            int order = 0;
            fields >> begin >> end >> order;
            molecule.bonds.push_back(makeBond(begin, end, order));
        }
    }
    return molecule;
}

/// "begin end order [extra...]" lines of a fixture; '#' lines are comments.
inline std::vector<std::vector<int>> readIntTable(const std::string& relative_path) {
    std::vector<std::vector<int>> rows;
    std::ifstream in(std::string(TARN_TEST_DATA_DIR) + "/" + relative_path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::vector<int> row;
        int value = 0;
        while (fields >> value) {
            row.push_back(value);
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace tarn::test

#pragma once
// Tripos MOL2 reader.

#include <string>
#include <string_view>

#include "chem/mol/molecule.hpp"

namespace tarn::chem::mol {

/// Options of the MOL2 reader.
struct Mol2ParseOptions {
    bool strict = false;              ///< warnings are recorded as errors
    bool normalize_elements = true;   ///< case-normalise symbols that are real elements
    bool read_substructures = true;   ///< read SUBSTRUCTURE lines and check their count
};

/// Reads every @<TRIPOS>MOLECULE record of `text`. Diagnostics carry the
/// record number and the 1-based line number in the whole text.
FormatParseResult parseMol2(std::string_view text, const Mol2ParseOptions& options = {});

/// Reads a MOL2 file and parses it with parseMol2.
FormatParseResult readMol2File(const std::string& path, const Mol2ParseOptions& options = {});

}  // namespace tarn::chem::mol

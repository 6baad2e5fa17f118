#pragma once
// MDL V2000 MolBlock reader (V3000 connection tables are recognised and
// rejected).

#include <string>
#include <string_view>

#include "chem/mol/molecule.hpp"

namespace tarn::chem::mol {

/// Options of the single-MolBlock reader.
struct MolParseOptions {
    bool strict = false;              ///< warnings are recorded as errors
    bool allow_v3000 = false;         ///< only selects which V3000 message is given
    bool normalize_elements = true;   ///< case-normalise symbols that are real elements
    bool read_properties = true;      ///< read CHG, ISO and RAD property lines
};

/// Reads one MolBlock. Diagnostics carry 1-based line numbers within `text`.
MolParseResult parseMolBlock(std::string_view text, const MolParseOptions& options = {});

/// Reads a MOL file and parses it with parseMolBlock.
MolParseResult readMolFile(const std::string& path, const MolParseOptions& options = {});

namespace detail {

/// True when the trimmed line is "M  END" or "M END" (the end of a MolBlock).
bool isMolBlockEndLine(std::string_view line);

}  // namespace detail

}  // namespace tarn::chem::mol

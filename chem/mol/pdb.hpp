#pragma once
// PDB reader: one molecule per model, bonds from CONECT records, residues
// as substructures.

#include <string>
#include <string_view>

#include "chem/mol/molecule.hpp"

namespace tarn::chem::mol {

/// Options of the PDB reader.
struct PdbParseOptions {
    bool strict = false;              ///< warnings are recorded as errors
    bool normalize_elements = true;   ///< case-normalise symbols that are real elements
    bool read_conect = true;          ///< CONECT records become bonds
    bool keep_records = true;         ///< keep other records in header_records / extra_records
};

/// Reads every model of `text`. Diagnostics carry the model's record number
/// (0 outside a model) and the 1-based line number.
FormatParseResult parsePdb(std::string_view text, const PdbParseOptions& options = {});

/// Reads a PDB file and parses it with parsePdb. Its fixed columns are cut
/// with detail::field (chem/mol/molecule.hpp).
FormatParseResult readPdbFile(const std::string& path, const PdbParseOptions& options = {});

}  // namespace tarn::chem::mol

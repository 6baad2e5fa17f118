#pragma once
// MDL SD file reader: MolBlocks separated by "$$$$" lines, each optionally
// followed by data items.

#include <string>
#include <string_view>

#include "chem/mol/molecule.hpp"

namespace tarn::chem::mol {

/// Options of the SD file reader; the first four go to the MolBlock reader.
struct SdfParseOptions {
    bool strict = false;
    bool allow_v3000 = false;
    bool normalize_elements = true;
    bool read_properties = true;
    bool read_data_items = true;              ///< store data items in `data_fields`
    bool require_record_terminator = false;   ///< a final record without "$$$$" is an error
};

/// Reads every record of an SD file. Diagnostics carry the record number and
/// the 1-based line number in the whole text.
FormatParseResult parseSdf(std::string_view text, const SdfParseOptions& options = {});

/// Reads an SD file and parses it with parseSdf.
FormatParseResult readSdfFile(const std::string& path, const SdfParseOptions& options = {});

}  // namespace tarn::chem::mol

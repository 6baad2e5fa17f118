#pragma once
// Choosing a molecule file format from a file name or from the content.

#include <string_view>

#include "chem/mol/molecule.hpp"

namespace tarn::chem::mol {

/// The format named by the file-name extension (case-insensitive); Unknown
/// when the name has no extension or an unrecognised one.
MoleculeFormat moleculeFormatFromExtension(std::string_view path);

/// The format recognised from the text itself; Unknown when nothing matches.
MoleculeFormat detectMoleculeFormat(std::string_view text);

}  // namespace tarn::chem::mol

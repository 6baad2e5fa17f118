#pragma once
// Front door of the molecule readers: read a file, pick the format and call
// its reader.

#include <string>
#include <string_view>

#include "chem/mol/mol2.hpp"
#include "chem/mol/molblock.hpp"
#include "chem/mol/molecule.hpp"
#include "chem/mol/pdb.hpp"
#include "chem/mol/sdf.hpp"

namespace tarn::chem::mol {

/// The options of every reader.
struct MoleculeReadOptions {
    MolParseOptions mol;
    SdfParseOptions sdf;
    PdbParseOptions pdb;
    Mol2ParseOptions mol2;
};

/// Reads `path` and parses it. With format Unknown the format comes from the
/// extension, else from the content.
FormatParseResult readMolecules(const std::string& path,
                                MoleculeFormat format = MoleculeFormat::Unknown,
                                const MoleculeReadOptions& options = {});

/// Parses `text` in `format`; Unknown detects the format from the content.
FormatParseResult parseMolecules(std::string_view text,
                                 MoleculeFormat format = MoleculeFormat::Unknown,
                                 const MoleculeReadOptions& options = {});

namespace detail {

/// Reads the whole file, reporting a failure as the reader error "failed to open
/// file: " / "failed while reading file: " + path. True when the content
/// was read.
bool readFileForParse(const std::string& path, std::string& content, FormatParseResult& result);

}  // namespace detail

}  // namespace tarn::chem::mol

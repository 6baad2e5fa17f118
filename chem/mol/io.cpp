/*
 * Reads molecule text from a file or a string and hands it to the reader for one format, returning
 * a FormatParseResult. The format is taken first from the caller, then from the file extension
 * (readMolecules only), and finally from the content. A file read failure ends readMolecules
 * before any format is chosen. The single-molecule MolBlock result is converted so that every
 * format returns the same multi-record result type.
 */
#include "chem/mol/io.hpp"


#include "chem/mol/format.hpp"
#include "core/file.hpp"

namespace tarn::chem::mol {
namespace {

// Wraps the MolBlock reader's result as record 1 of a multi-record result, keeping each
// diagnostic's line. The molecule is added only when success() holds for the converted
// diagnostics, so a block with errors yields an empty molecule list.
FormatParseResult fromMolBlockResult(MolParseResult block) {
    FormatParseResult result;
    for (auto& error : block.errors) {
        result.errors.push_back(FormatDiagnostic{1, error.line, std::move(error.message)});
    }
    for (auto& warning : block.warnings) {
        result.warnings.push_back(FormatDiagnostic{1, warning.line, std::move(warning.message)});
    }
    if (result.success()) {
        result.molecules.push_back(std::move(block.molecule));
    }
    return result;
}

}  // namespace

namespace detail {

bool readFileForParse(const std::string& path, std::string& content, FormatParseResult& result) {
    const core::FileReadStatus status = core::read_file(path, content);
    if (status == core::FileReadStatus::Ok) {
        return true;
    }
    addError(result, 0, 0, core::read_failure_message(status, "file: " + path));
    return false;
}

}  // namespace detail

FormatParseResult readMolecules(const std::string& path, MoleculeFormat format,
                                const MoleculeReadOptions& options) {
    FormatParseResult result;
    std::string content;
    if (!detail::readFileForParse(path, content, result)) {
        return result;
    }
    // A file read through this path may therefore reach parseMolecules still as Unknown when the
    // extension is missing or unrecognised; content detection then decides.
    if (format == MoleculeFormat::Unknown) {
        format = moleculeFormatFromExtension(path);
    }
    return parseMolecules(content, format, options);
}

FormatParseResult parseMolecules(std::string_view text, MoleculeFormat format,
                                 const MoleculeReadOptions& options) {
    if (format == MoleculeFormat::Unknown) {
        format = detectMoleculeFormat(text);
    }
    switch (format) {
        case MoleculeFormat::Pdb:
            return parsePdb(text, options.pdb);
        case MoleculeFormat::Sdf:
            return parseSdf(text, options.sdf);
        case MoleculeFormat::Mol2:
            return parseMol2(text, options.mol2);
        case MoleculeFormat::Mol:
            return fromMolBlockResult(parseMolBlock(text, options.mol));
        // Unknown can only remain here when content detection also failed; it falls through to the
        // error below.
        case MoleculeFormat::Unknown:
            break;
    }
    FormatParseResult result;
    detail::addError(result, 0, 0, "unable to detect molecule input format");
    return result;
}

}  // namespace tarn::chem::mol

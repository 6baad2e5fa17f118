#include "chem/mol/format.hpp"

#include <string>

#include "chem/mol/molblock.hpp"
#include "core/text.hpp"

namespace tarn::chem::mol {
namespace {

namespace text = core::text;

bool isPdbRecordLine(std::string_view line) {
    const std::string name = text::to_upper_copy(text::trim_view(line.substr(0, 6)));
    return name == "HEADER" || name == "HETATM" || name == "CRYST1" || name == "ATOM" ||
           name == "TITLE" || name == "MODEL";
}

}  // namespace

MoleculeFormat moleculeFormatFromExtension(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == path.size()) {
        return MoleculeFormat::Unknown;
    }
    const std::size_t separator = path.find_last_of("/\\");
    if (separator != std::string_view::npos && dot < separator) {
        return MoleculeFormat::Unknown;
    }
    const std::string extension = text::to_lower_copy(path.substr(dot + 1));
    if (extension == "mol" || extension == "mdl") {
        return MoleculeFormat::Mol;
    }
    if (extension == "sdf" || extension == "sd") {
        return MoleculeFormat::Sdf;
    }
    if (extension == "pdb" || extension == "ent") {
        return MoleculeFormat::Pdb;
    }
    if (extension == "mol2" || extension == "ml2" || extension == "sy2") {
        return MoleculeFormat::Mol2;
    }
    return MoleculeFormat::Unknown;
}

MoleculeFormat detectMoleculeFormat(std::string_view input) {
    if (text::contains_ascii_case_insensitive(input, "@<TRIPOS>MOLECULE")) {
        return MoleculeFormat::Mol2;
    }
    if (input.find("$$$$") != std::string_view::npos) {
        return MoleculeFormat::Sdf;
    }
    const std::vector<std::string_view> lines = detail::splitReaderLines(input);
    bool after_m_end = false;
    for (const std::string_view line : lines) {
        if (after_m_end) {
            const std::string_view trimmed = text::trim_view(line);
            if (text::starts_with(trimmed, ">") && trimmed.find('<') != std::string_view::npos) {
                return MoleculeFormat::Sdf;
            }
        }
        if (detail::isMolBlockEndLine(line)) {
            after_m_end = true;
        }
    }
    if (lines.size() >= 4) {
        const std::string counts = text::to_upper_copy(lines[3]);
        if (counts.find("V2000") != std::string::npos || counts.find("V3000") != std::string::npos) {
            return MoleculeFormat::Mol;
        }
    }
    for (const std::string_view line : lines) {
        if (isPdbRecordLine(line)) {
            return MoleculeFormat::Pdb;
        }
    }
    return MoleculeFormat::Unknown;
}

}  // namespace tarn::chem::mol

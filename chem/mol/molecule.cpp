#include "chem/mol/molecule.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "chem/elements.hpp"
#include "core/text.hpp"

namespace tarn::chem::mol {

bool isAromaticBond(const Bond& bond) {
    return bond.order == 4 || core::text::to_lower_copy(core::text::trim_view(bond.type)) == "ar";
}

std::string moleculeFormatName(MoleculeFormat format) {
    switch (format) {
        case MoleculeFormat::Unknown:
            return "unknown";
        case MoleculeFormat::Mol:
            return "mol";
        case MoleculeFormat::Sdf:
            return "sdf";
        case MoleculeFormat::Pdb:
            return "pdb";
        case MoleculeFormat::Mol2:
            return "mol2";
    }
    return "unknown";
}

const Molecule* FormatParseResult::firstMolecule() const {
    return molecules.empty() ? nullptr : &molecules.front();
}

Molecule* FormatParseResult::firstMolecule() {
    return molecules.empty() ? nullptr : &molecules.front();
}

const Molecule* FormatParseResult::lastMolecule() const {
    return molecules.empty() ? nullptr : &molecules.back();
}

Molecule* FormatParseResult::lastMolecule() {
    return molecules.empty() ? nullptr : &molecules.back();
}

namespace {

/// The location prefix of one summary piece.
std::string location_prefix(std::size_t record, std::size_t line) {
    std::string prefix;
    if (record != 0) {
        prefix += "record " + std::to_string(record);
        prefix += line != 0 ? ", " : ": ";
    }
    if (line != 0) {
        prefix += "line " + std::to_string(line) + ": ";
    }
    return prefix;
}

/// Joins the first kSummaryErrorLimit pieces by "; " and counts the rest.
template <typename Diagnostics, typename Piece>
std::string join_error_pieces(const Diagnostics& errors, Piece piece) {
    std::string summary;
    const std::size_t shown = std::min(errors.size(), kSummaryErrorLimit);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            summary += "; ";
        }
        summary += piece(errors[i]);
    }
    if (errors.size() > shown) {
        const std::size_t rest = errors.size() - shown;
        summary += "; and " + std::to_string(rest) + (rest == 1 ? " more error" : " more errors");
    }
    return summary;
}

}  // namespace

std::string FormatParseResult::errorSummary() const {
    return join_error_pieces(errors, [](const FormatDiagnostic& error) {
        return location_prefix(error.record, error.line) + error.message;
    });
}

std::string MolParseResult::errorSummary() const {
    return join_error_pieces(errors, [](const MolDiagnostic& error) {
        return location_prefix(0, error.line) + error.message;
    });
}

namespace detail {

void addError(FormatParseResult& result, std::size_t record, std::size_t line,
              std::string message) {
    result.errors.push_back(FormatDiagnostic{record, line, std::move(message)});
}

void addWarningOrError(FormatParseResult& result, bool strict, std::size_t record,
                       std::size_t line, std::string message) {
    auto& list = strict ? result.errors : result.warnings;
    list.push_back(FormatDiagnostic{record, line, std::move(message)});
}

std::string normalizeElement(std::string_view text, bool normalize) {
    std::string trimmed = core::text::trim(text);
    if (!normalize || trimmed.empty()) {
        return trimmed;
    }
    std::string symbol = elements::normalize_symbol(trimmed);
    if (elements::atomic_number_from_symbol(symbol)) {
        return symbol;
    }
    return trimmed;
}

std::vector<std::string_view> splitReaderLines(std::string_view text) {
    std::vector<std::string_view> lines = core::text::split_line_views(text);
    for (std::string_view& line : lines) {
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
    }
    return lines;
}

std::string leadingLetters(std::string_view text) {
    std::string letters;
    for (const char c : text) {
        const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
        if (letter) {
            letters += c;
            if (letters.size() == 2) {
                break;
            }
        } else if (!letters.empty()) {
            break;
        }
    }
    return letters;
}

bool isKnownElement(std::string_view symbol) {
    return elements::atomic_number_from_symbol(symbol).has_value();
}

bool tryParseFiniteDouble(std::string_view text, double& out) {
    double value = 0.0;
    if (!core::text::try_parse_double(text, value) || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

std::optional<double> parseFiniteDouble(std::string_view text) {
    double value = 0.0;
    if (!tryParseFiniteDouble(text, value)) {
        return std::nullopt;
    }
    return value;
}

std::string_view field(std::string_view line, std::size_t start, std::size_t length) {
    if (start == 0 || start - 1 >= line.size()) {
        return {};
    }
    return line.substr(start - 1, length);
}

}  // namespace detail

}  // namespace tarn::chem::mol

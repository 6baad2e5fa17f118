#include "chem/mol/sdf.hpp"

#include <vector>

#include "chem/mol/io.hpp"
#include "chem/mol/molblock.hpp"
#include "core/text.hpp"

namespace tarn::chem::mol {
namespace {

namespace text = core::text;

using Lines = std::vector<std::string_view>;

bool isBlank(std::string_view line) {
    return text::is_blank_line(line);
}

bool isTerminatorLine(std::string_view line) {
    return text::trim_view(line) == "$$$$";
}

bool isDataHeader(std::string_view line) {
    return text::starts_with(text::trim_view(line), ">");
}

/// The name between the first "<" and the next ">" of a data header; empty
/// when either is missing or nothing lies between them.
std::string dataHeaderName(std::string_view line) {
    const std::string_view trimmed = text::trim_view(line);
    const std::size_t open = trimmed.find('<');
    if (open == std::string_view::npos) {
        return {};
    }
    const std::size_t close = trimmed.find('>', open + 1);
    if (close == std::string_view::npos) {
        return {};
    }
    return text::trim(trimmed.substr(open + 1, close - open - 1));
}

/// One record: lines [begin, end) of the whole text, record number `record`.
struct RecordSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t record = 0;
};

MolParseOptions molBlockOptions(const SdfParseOptions& options) {
    MolParseOptions mol;
    mol.strict = options.strict;
    mol.allow_v3000 = options.allow_v3000;
    mol.normalize_elements = options.normalize_elements;
    mol.read_properties = options.read_properties;
    return mol;
}

std::size_t wholeTextLine(std::size_t block_line, std::size_t first_line) {
    return block_line == 0 ? 0 : block_line + first_line - 1;
}

/// Reads the data items in lines [begin, end) into `molecule`.
void readDataItems(FormatParseResult& result, const SdfParseOptions& options, const Lines& lines,
                   std::size_t begin, std::size_t end, std::size_t record, Molecule& molecule) {
    auto warn = [&](std::size_t index, const char* message) {
        detail::addWarningOrError(result, options.strict, record, index + 1, message);
    };
    std::size_t index = begin;
    while (index < end) {
        const std::string_view line = lines[index];
        if (isBlank(line)) {
            ++index;
            continue;
        }
        if (!isDataHeader(line)) {
            warn(index, "unexpected text outside an SDF data item");
            ++index;
            continue;
        }
        DataField field;
        field.name = dataHeaderName(line);
        if (field.name.empty()) {
            warn(index, "invalid SDF data-item header");
            ++index;
            continue;
        }
        ++index;
        bool first_value_line = true;
        while (index < end && !isBlank(lines[index])) {
            if (isDataHeader(lines[index]) && !dataHeaderName(lines[index]).empty()) {
                warn(index, "SDF data items should be separated by a blank line");
                break;
            }
            if (!first_value_line) {
                field.value += '\n';
            }
            field.value += lines[index];
            first_value_line = false;
            ++index;
        }
        molecule.data_fields.push_back(std::move(field));
    }
}

void readRecord(FormatParseResult& result, const SdfParseOptions& options, const Lines& lines,
                const RecordSpan& span) {
    const std::size_t first_line = span.begin + 1;
    std::size_t m_end = span.begin;
    while (m_end < span.end && !detail::isMolBlockEndLine(lines[m_end])) {
        ++m_end;
    }
    if (m_end == span.end) {
        detail::addError(result, span.record, first_line, "SDF record does not contain M  END");
        return;
    }
    std::string block;
    for (std::size_t i = span.begin; i <= m_end; ++i) {
        block += lines[i];
        block += '\n';
    }
    MolParseResult parsed = parseMolBlock(block, molBlockOptions(options));
    for (auto& error : parsed.errors) {
        detail::addError(result, span.record, wholeTextLine(error.line, first_line),
                         std::move(error.message));
    }
    for (auto& warning : parsed.warnings) {
        result.warnings.push_back(FormatDiagnostic{
            span.record, wholeTextLine(warning.line, first_line), std::move(warning.message)});
    }
    if (!parsed.success()) {
        return;
    }
    if (options.read_data_items) {
        readDataItems(result, options, lines, m_end + 1, span.end, span.record, parsed.molecule);
    }
    result.molecules.push_back(std::move(parsed.molecule));
}

bool allBlank(const Lines& lines, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        if (!isBlank(lines[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

FormatParseResult parseSdf(std::string_view input, const SdfParseOptions& options) {
    FormatParseResult result;
    const Lines lines = detail::splitReaderLines(input);
    if (lines.empty()) {
        detail::addError(result, 0, 0, "SDF input is empty");
        return result;
    }
    std::size_t counter = 0;
    std::size_t begin = 0;
    bool saw_terminator = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!isTerminatorLine(lines[i])) {
            continue;
        }
        saw_terminator = true;
        if (allBlank(lines, begin, i)) {
            detail::addWarningOrError(result, options.strict, counter + 1, i + 1, "empty SDF record");
        } else {
            ++counter;
            readRecord(result, options, lines, RecordSpan{begin, i, counter});
        }
        begin = i + 1;
    }
    if (!allBlank(lines, begin, lines.size())) {
        ++counter;
        readRecord(result, options, lines, RecordSpan{begin, lines.size(), counter});
        const char* message = "final SDF record is not terminated by $$$$";
        if (options.require_record_terminator) {
            detail::addError(result, counter, 0, message);
        } else {
            result.warnings.push_back(FormatDiagnostic{counter, 0, message});
        }
    } else if (!saw_terminator) {
        detail::addError(result, 0, 0, "SDF input does not contain a record");
    }
    return result;
}

FormatParseResult readSdfFile(const std::string& path, const SdfParseOptions& options) {
    FormatParseResult result;
    std::string content;
    if (!detail::readFileForParse(path, content, result)) {
        return result;
    }
    return parseSdf(content, options);
}

}  // namespace tarn::chem::mol

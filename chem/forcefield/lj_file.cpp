/*
 * Turns the text of a Lennard-Jones parameter table into an LJParameterTable plus located
 * diagnostics. parse_lj_parameter_table picks a reader from the requested format, or, for Auto,
 * from whether some trimmed line heads an atomtypes section. parse_lj_parameter_table_file reads
 * the file first and reports open or read failures itself. Each reader walks the lines once, skips
 * blanks and comments, splits a record at its first ';', checks the numbers, and inserts records
 * with the caller's duplicate policy and the diagnostics list. Both readers then flag an empty
 * table and derive the status from the collected diagnostics, in that order.
 */
#include "chem/forcefield/lj_file.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "core/file.hpp"
#include "core/text.hpp"

namespace tarn::chem::forcefield {
namespace {

namespace text = core::text;
using model::Diagnostic;
using model::DiagnosticSeverity;

// 2^(1/6): sigma to Rmin.
constexpr double kTwoToTheSixth = 1.122462048309373;

void add_error(LJTableParseResult& result, std::string code, const std::string& source_name,
               std::uint64_t line, std::string_view message) {
    add_located_diagnostic(result.diagnostics, DiagnosticSeverity::Error, std::move(code),
                           source_name, line, message);
}

/// Failed for an empty table, else WithIssues when any error or warning was
/// reported, else Clean.
void settle_status(LJTableParseResult& result) {
    // Emptiness is checked first, so a table with errors but no records is Failed rather than
    // WithIssues.
    if (result.table.empty()) {
        result.status = LJTableParseStatus::Failed;
        return;
    }
    // Any Error or Warning in the list downgrades the status, whoever added it; diagnostics of
    // other severities leave it Clean.
    for (const Diagnostic& diagnostic : result.diagnostics) {
        if (diagnostic.severity == DiagnosticSeverity::Error ||
            diagnostic.severity == DiagnosticSeverity::Warning) {
            result.status = LJTableParseStatus::WithIssues;
            return;
        }
    }
    result.status = LJTableParseStatus::Clean;
}

// Both readers call this before settle_status, so an empty table always has this file-level error
// logged.
void report_empty_table(LJTableParseResult& result, const std::string& source_name) {
    if (result.table.empty()) {
        add_error(result, "forcefield.lj.empty", source_name, 0,
                  "no Lennard-Jones parameters were parsed");
    }
}

/// A data line cut at its first ';': the fields before it and the trimmed
/// text after it.
struct SplitRecordLine {
    std::vector<std::string> fields;
    std::string description;
};

// Whitespace splitting happens only before the first ';', so the description may contain spaces or
// further ';'. Example: 'CT 1.908 0.1094 ; sp3 carbon' gives fields CT, 1.908, 0.1094 and
// description 'sp3 carbon'. Without ';' the description stays empty.
SplitRecordLine split_record_line(std::string_view line) {
    SplitRecordLine split;
    const std::size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos) {
        split.fields = text::split_whitespace(line);
        return split;
    }
    split.fields = text::split_whitespace(text::trim_view(line.substr(0, semicolon)));
    split.description = text::trim(line.substr(semicolon + 1));
    return split;
}

// Zero passes for both values; NaN, infinities and negatives fail.
bool is_valid_value(double value) {
    return std::isfinite(value) && value >= 0.0;
}

/// The category a Sobtop comment line switches to, if it names one.
std::optional<LJParameterCategory> category_from_comment(std::string_view comment) {
    struct Marker {
        std::string_view phrase;
        LJParameterCategory category;
    };
    // Phrases are matched anywhere in the comment, ignoring ASCII case, in this order, and the
    // first match wins. A comment naming both 'uff atom type' and 'gaff atom type' therefore
    // yields UFF.
    static constexpr std::array<Marker, 6> kMarkers = {{
        {"your own atom type", LJParameterCategory::Custom},
        {"custom atom type", LJParameterCategory::Custom},
        {"user-defined atom type", LJParameterCategory::Custom},
        {"uff atom type", LJParameterCategory::UFF},
        {"gaff atom type", LJParameterCategory::GAFF},
        {"amber atom type", LJParameterCategory::AMBER},
    }};
    for (const Marker& marker : kMarkers) {
        if (text::contains_ascii_case_insensitive(comment, marker.phrase)) {
            return marker.category;
        }
    }
    // No match leaves the caller's current category unchanged, so ordinary comments do not reset
    // it.
    return std::nullopt;
}

/// The name between "[" and the first "]", trimmed; the whole line when
/// there is no "]". `line` is trimmed and begins with "[".
std::string_view section_name(std::string_view line) {
    const std::size_t close = line.find(']');
    // The whole line starts with '[', so it can never equal 'atomtypes'. An unclosed header
    // therefore switches the section off in parse_gromacs.
    if (close == std::string_view::npos) {
        return line;
    }
    // substr(1, close - 1) drops the leading '['. Example: '[ AtomTypes ] ; x' gives 'AtomTypes'.
    return text::trim_view(line.substr(1, close - 1));
}

bool is_atomtypes_name(std::string_view name) {
    return text::equals_ascii_case_insensitive(name, "atomtypes");
}

// Both readers pass Rmin/2 and epsilon already in the table's units, so the convention is always
// RminHalf. source and line let later messages point back to the record.
LJParameter make_record(std::string type, double rmin_half, double epsilon,
                        LJParameterCategory category, std::string description,
                        const std::string& source_name, std::uint64_t line) {
    LJParameter parameter;
    parameter.type = std::move(type);
    parameter.distance = rmin_half;
    parameter.epsilon = epsilon;
    parameter.convention = LJDistanceConvention::RminHalf;
    parameter.category = category;
    parameter.description = std::move(description);
    parameter.source = source_name;
    parameter.line = line;
    return parameter;
}

}  // namespace

std::string lj_table_format_name(LJTableFormat format) {
    // The trailing return is reached only for a value outside the enumerators, such as a cast
    // integer.
    switch (format) {
        case LJTableFormat::Auto:
            return "auto";
        case LJTableFormat::Sobtop:
            return "sobtop";
        case LJTableFormat::Gromacs:
            return "gromacs";
    }
    return "unknown";
}

std::string lj_table_parse_status_name(LJTableParseStatus status) {
    switch (status) {
        case LJTableParseStatus::Clean:
            return "clean";
        case LJTableParseStatus::WithIssues:
            return "with issues";
        case LJTableParseStatus::Failed:
            return "failed";
    }
    return "unknown";
}

bool has_gromacs_atomtypes_header(std::string_view content) {
    // Every line is scanned, not just the first, so a header after other text still selects the
    // atomtypes reader. Lines starting with '[' but lacking ']' are skipped.
    for (const std::string& raw : text::split_lines(content)) {
        const std::string_view line = text::trim_view(raw);
        if (text::is_blank_line(line) || line.front() != '[' ||
            line.find(']') == std::string_view::npos) {
            continue;
        }
        if (is_atomtypes_name(section_name(line))) {
            return true;
        }
    }
    return false;
}

namespace detail {

LJTableParseResult parse_sobtop(std::string_view content, LJTableParseOptions options,
                                const std::string& source_name) {
    LJTableParseResult result;
    // The category is running state: it starts at the option's value, and each recognised comment
    // line changes it for every record that follows.
    LJParameterCategory category = options.category;
    const std::vector<std::string> lines = text::split_lines(content);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        // Line numbers are 1-based and count blank and comment lines too, so they match positions
        // in the split text.
        const std::uint64_t line_number = index + 1;
        const std::string_view line = text::trim_view(lines[index]);
        if (text::is_blank_line(line)) {
            continue;
        }
        // Both ';' and '#' start a comment here. Only comment lines can switch the category; a
        // data line's own ';' description never does.
        if (line.front() == ';' || line.front() == '#') {
            if (const auto named = category_from_comment(line)) {
                category = *named;
            }
            continue;
        }
        SplitRecordLine split = split_record_line(line);
        // A short line is reported and skipped, and parsing continues with the next line.
        if (split.fields.size() < 3) {
            add_error(result, "forcefield.lj.sobtop.fields", source_name, line_number,
                      "expected 'atom_type Rmin/2 epsilon'");
            continue;
        }
        double rmin_half = 0.0;
        double epsilon = 0.0;
        // Values are kept as read, with no unit conversion.
        if (!text::try_parse_double(split.fields[1], rmin_half) ||
            !text::try_parse_double(split.fields[2], epsilon)) {
            add_error(result, "forcefield.lj.sobtop.number", source_name, line_number,
                      "Rmin/2 and epsilon must be numeric values");
            continue;
        }
        if (!is_valid_value(rmin_half) || !is_valid_value(epsilon)) {
            add_error(result, "forcefield.lj.sobtop.range", source_name, line_number,
                      "Rmin/2 and epsilon must be finite, non-negative values");
            continue;
        }
        // Extra fields draw a warning only when no ';' description follows. Example: 'CT 1.9 0.1
        // x' warns, while 'CT 1.9 0.1 x ; y' drops x silently.
        if (split.fields.size() > 3 && split.description.empty()) {
            add_located_diagnostic(result.diagnostics, DiagnosticSeverity::Warning,
                                   "forcefield.lj.sobtop.trailing-fields", source_name,
                                   line_number,
                                   "ignored fields after epsilon; use ';' to begin a description");
        }
        // The type and description are moved out because split is not used afterwards.
        result.table.insert(make_record(std::move(split.fields[0]), rmin_half, epsilon, category,
                                        std::move(split.description), source_name, line_number),
                            options.duplicate_policy, &result.diagnostics);
    }
    // The empty-table error must be added before settle_status reads the diagnostics.
    report_empty_table(result, source_name);
    settle_status(result);
    return result;
}

LJTableParseResult parse_gromacs(std::string_view content, LJTableParseOptions options,
                                 const std::string& source_name) {
    LJTableParseResult result;
    // in_section tells whether the current section is atomtypes. seen_section remembers that one
    // ever appeared, which separates 'no section' from 'section without valid records'.
    bool in_section = false;
    bool seen_section = false;
    const std::vector<std::string> lines = text::split_lines(content);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::uint64_t line_number = index + 1;
        const std::string_view line = text::trim_view(lines[index]);
        if (text::is_blank_line(line) || line.front() == '#' || line.front() == ';') {
            continue;
        }
        // Every header resets in_section, so records of other sections are skipped. Several
        // atomtypes sections in one file are all read.
        if (line.front() == '[') {
            in_section = is_atomtypes_name(section_name(line));
            seen_section = seen_section || in_section;
            continue;
        }
        if (!in_section) {
            continue;
        }
        SplitRecordLine split = split_record_line(line);
        const std::size_t count = split.fields.size();
        // Only the first field and the last two are used; whatever columns lie between are
        // ignored.
        if (count < 3) {
            add_error(result, "forcefield.lj.gromacs.fields", source_name, line_number,
                      "an [ atomtypes ] record must contain a type and final sigma/epsilon "
                      "fields");
            continue;
        }
        double sigma = 0.0;
        double epsilon = 0.0;
        if (!text::try_parse_double(split.fields[count - 2], sigma) ||
            !text::try_parse_double(split.fields[count - 1], epsilon)) {
            add_error(result, "forcefield.lj.gromacs.number", source_name, line_number,
                      "the final [ atomtypes ] fields must be sigma in nm and epsilon in kJ/mol");
            continue;
        }
        if (!is_valid_value(sigma) || !is_valid_value(epsilon)) {
            add_error(result, "forcefield.lj.gromacs.range", source_name, line_number,
                      "sigma and epsilon must be finite, non-negative values");
            continue;
        }
        // sigma (nm) -> Rmin/2 (angstrom); kJ/mol -> kcal/mol.
        const double rmin_half = 10.0 * sigma * kTwoToTheSixth * 0.5;
        // Worked example of the line above: sigma 0.34 nm gives 10 × 0.34 × 1.1224620 × 0.5 ≈
        // 1.9082 angstrom. Epsilon is divided by kKilojoulesPerKilocalorie, turning kJ/mol into
        // kcal/mol.
        const double epsilon_kcal = epsilon / kKilojoulesPerKilocalorie;
        // These records take options.category directly; this reader does not look at category
        // comments.
        result.table.insert(make_record(std::move(split.fields[0]), rmin_half, epsilon_kcal,
                                        options.category, std::move(split.description),
                                        source_name, line_number),
                            options.duplicate_policy, &result.diagnostics);
    }
    // A file with no atomtypes header gets this error and, since its table is then empty, the
    // empty-table error as well.
    if (!seen_section) {
        add_error(result, "forcefield.lj.gromacs.section", source_name, 0,
                  "no [ atomtypes ] section was found");
    }
    report_empty_table(result, source_name);
    settle_status(result);
    return result;
}

}  // namespace detail

LJTableParseResult parse_lj_parameter_table(std::string_view content,
                                            LJTableParseOptions options,
                                            const std::string& source_name) {
    // Gromacs and Sobtop are explicit. Auto looks for an atomtypes header, so the text is scanned
    // once for detection and again while parsing. Any other value leaves the switch and reaches
    // the Sobtop reader below.
    switch (options.format) {
        case LJTableFormat::Gromacs:
            return detail::parse_gromacs(content, options, source_name);
        case LJTableFormat::Auto:
            return has_gromacs_atomtypes_header(content)
                       ? detail::parse_gromacs(content, options, source_name)
                       : detail::parse_sobtop(content, options, source_name);
        case LJTableFormat::Sobtop:
            break;
    }
    return detail::parse_sobtop(content, options, source_name);
}

LJTableParseResult parse_lj_parameter_table_file(const std::string& path,
                                                 LJTableParseOptions options) {
    std::string content;
    const core::FileReadStatus status = core::read_file(path, content);
    if (status == core::FileReadStatus::Ok) {
        // The path becomes the source name, so every record and diagnostic points at the file.
        return parse_lj_parameter_table(content, options, path);
    }
    LJTableParseResult result;
    // OpenFailed has its own code; every other non-Ok status is reported as a read error.
    add_error(result,
              status == core::FileReadStatus::OpenFailed ? "forcefield.lj.open"
                                                         : "forcefield.lj.read",
              path, 0, core::read_failure_message(status, "the Lennard-Jones parameter table"));
    // Set directly instead of calling settle_status; with an empty table that call would give
    // Failed as well.
    result.status = LJTableParseStatus::Failed;
    return result;
}

}  // namespace tarn::chem::forcefield

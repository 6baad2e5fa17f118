#pragma once
// Readers of Lennard-Jones table files: the Sobtop-style table (type, Rmin/2
// in angstrom, epsilon in kcal/mol) and the GROMACS [ atomtypes ] section
// (sigma in nm, epsilon in kJ/mol). Both fill an LJParameterTable in its own
// units, with per-line diagnostics.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chem/forcefield/lj.hpp"
#include "model/diagnostic.hpp"

namespace tarn::chem::forcefield {

/// Layout of a table file. Any value other than Auto and Gromacs reads the
/// Sobtop layout.
enum class LJTableFormat : std::int32_t {
    Auto = 0,
    Sobtop = 1,
    Gromacs = 2,
};

/// "auto", "sobtop", "gromacs", else "unknown".
std::string lj_table_format_name(LJTableFormat format);

/// Outcome of reading a table (also used by the atom-type rule files).
enum class LJTableParseStatus : std::int32_t {
    Clean = 0,       ///< records read, no error or warning
    WithIssues = 1,  ///< records read, some errors or warnings
    Failed = 2,      ///< nothing usable: no record, or the file could not be read
};

/// "clean", "with issues", "failed", else "unknown".
std::string lj_table_parse_status_name(LJTableParseStatus status);

struct LJTableParseOptions {
    LJTableFormat format = LJTableFormat::Auto;
    /// Policy for a type defined twice in one file.
    LJDuplicatePolicy duplicate_policy = LJDuplicatePolicy::Error;
    /// Category of GROMACS records, and of Sobtop records before the first
    /// category comment.
    LJParameterCategory category = LJParameterCategory::Unknown;
};

struct LJTableParseResult {
    LJParameterTable table;
    LJTableParseStatus status = LJTableParseStatus::Clean;
    std::vector<model::Diagnostic> diagnostics;
};

/// Reads a table already in memory; `source_name` becomes every record's
/// `source` and the location of every diagnostic ("source:line: ").
LJTableParseResult parse_lj_parameter_table(std::string_view text, LJTableParseOptions options,
                                            const std::string& source_name);

/// Reads the whole file and parses it with `path` as the source name. An
/// unopenable or unreadable file gives status Failed and an empty table.
LJTableParseResult parse_lj_parameter_table_file(const std::string& path,
                                                 LJTableParseOptions options);

/// True when a trimmed line of the text is the header "[ atomtypes ]"
/// (any case, any blanks inside the brackets).
bool has_gromacs_atomtypes_header(std::string_view text);

namespace detail {

/// The Sobtop-style reader: "type Rmin/2 epsilon [; description]" lines and
/// category comments.
LJTableParseResult parse_sobtop(std::string_view text, LJTableParseOptions options,
                                const std::string& source_name);

/// The GROMACS reader: records of the [ atomtypes ] section, sigma and
/// epsilon taken from the last two fields.
LJTableParseResult parse_gromacs(std::string_view text, LJTableParseOptions options,
                                 const std::string& source_name);

}  // namespace detail

}  // namespace tarn::chem::forcefield

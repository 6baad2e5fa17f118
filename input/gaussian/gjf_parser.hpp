#pragma once
// Gaussian input (.gjf/.com) reader: a text of one or more jobs separated
// by --link1-- lines becomes a list of `GJFData` records (control section,
// title, molecule specification, extra input sections).
//
// Bad input raises `GJFParseException` ("GJF Parse Error: " + message);
// nothing is repaired and no partial result is returned.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/gaussian/extra_input.hpp"
#include "input/gaussian/gjf_model.hpp"
#include "input/gaussian/keyword_parser.hpp"

namespace tarn::input::gaussian {

/// One Gaussian job.
struct GJFData {
    ControlSection control;
    /// The block after the control block when the route has `extraoverlays`.
    std::optional<std::string> extra_overlays;
    std::string title;  ///< title lines joined with "\n"; empty for geom=allchk
    GeomSection geometry;
    std::vector<ExtraInputSection> extra_inputs;  ///< in input order

    /// Index of the first section of `kind`.
    std::optional<std::size_t> find_extra_input_index(ExtraInputSectionKind kind) const;
    /// Indices of all sections of `kind`, ascending.
    std::vector<std::size_t> find_extra_input_indices(ExtraInputSectionKind kind) const;
    /// The table of the first connectivity section, when it holds one.
    const ConnectivitySection* connectivity() const;
    /// Text of section `i`; none for a section holding a connectivity
    /// table. Raises std::out_of_range for an index past the end.
    std::optional<std::string> extra_input_text(std::size_t i) const;
};

/// Consumes the molecule block and, after a Z-matrix or a block with
/// symbolic Cartesian coordinates, the variable blocks that follow it; an
/// accepted variable block is appended after one empty line. Empty when the
/// input is exhausted. Raises "Invalid charge/spin line: " for a block of
/// two or more lines whose first line is not one.
std::vector<std::string> consume_molecule_specification_lines(LineCursor& cursor);

/// Every job of one input text.
struct GJFMultiData {
    std::vector<GJFData> jobs;
};

/// Entry points and building blocks of the Gaussian input reader. All
/// operations are stateless apart from the shared route schema.
class GJFParser {
public:
    /// Every job of the file. Raises "Cannot open file: " + path.
    static std::vector<GJFData> parse_file_multi(const std::string& path);
    /// Every job of the text; a failing job k raises "Job k: " + its message.
    static std::vector<GJFData> parse_string_multi(std::string_view text);
    /// One job; of a multi-job text, the first.
    static GJFData parse_string(std::string_view text);
    static GJFData parse_file(const std::string& path);

    /// Chunks of the text between --link1-- lines (the first may be empty).
    static std::vector<std::string> split_by_link1(std::string_view text);
    static ControlSection parse_control_section(const std::vector<std::string>& lines);
    /// Joins the tokens with single spaces and parses the route line.
    static ParsedKeywords parse_keywords(const std::vector<std::string>& tokens,
                                         const std::string& schema_path);
    /// Parses one route line; an empty `schema_path` selects the default schema.
    static ParsedKeywords parse_keywords_from_line(std::string_view line,
                                                   const std::string& schema_path);
    static std::vector<ChargeSpinPair> parse_charge_spin_line(std::string_view line);
    static GeomSection parse_geometry_section(const std::vector<std::string>& lines);
    static AtomInfo parse_atom_info(std::string_view label);

    static bool is_valid_control_line(std::string_view line);
    static bool is_valid_geometry_first_line(std::string_view line);
    /// A C real, in range or not (core::text::is_c_real).
    static bool is_number(std::string_view s);
    /// A C integer that fits in 32 bits (core::text::parse_c_int32).
    static bool is_integer(std::string_view s);
    static std::string trim(std::string_view s);
    /// Pieces between delimiters, untrimmed, without a trailing empty piece.
    static std::vector<std::string> split_string(std::string_view s, char delimiter);

    /// Some geom keyword of the route has an option key or value that the
    /// schema considers equivalent to `option` (geom=check, geom(allcheck)).
    static bool has_geom_option(const ControlSection& control, std::string_view option);
    static bool is_geom_check(const ControlSection& control);
    static bool is_geom_allchk(const ControlSection& control);

    static std::vector<ExtraInputSectionKind> expected_extra_input_order(
        const ControlSection& control);
    static std::vector<ExtraInputSectionKind> expected_extra_input_order(const GJFData& data);

    // Line tests used while classifying the molecule specification.
    static bool looks_like_zmatrix_atom_tokens(const std::vector<std::string>& tokens);
    static bool looks_like_zmatrix_variable_name(std::string_view s);
    static bool looks_like_coordinate_variable_name(std::string_view s);
    static bool looks_like_cartesian_variable_line(std::string_view line);
    static bool looks_like_coordinate_expression(std::string_view s);
    static bool looks_like_coordinate_symbol_token(std::string_view s);
    static CoordinateValue parse_coordinate_value_token(std::string_view token);
    static ZMatrixVariable parse_name_value_definition_line(std::string_view line);
};

}  // namespace tarn::input::gaussian

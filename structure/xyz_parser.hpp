#pragma once
// XYZ text: standard multi-frame XYZ, extended XYZ (per-atom property
// columns, periodic cell, charge and multiplicity, free key=value metadata)
// and simplified XYZ (bare element/coordinate lines). Whole-text entry points
// also recognise CHG text (structure/chg_parser.hpp).
//
// Nothing here throws for bad input: every entry point returns a result with
// a success flag and one message that carries the 1-based line number.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::core {

/// One atom of a bare geometry.
struct Atom {
    std::string element;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

/// The atoms of one structure, in file order.
using Geometry = std::vector<Atom>;

}  // namespace tarn::core

namespace tarn::chem {

/// A periodic cell: rows of `vectors` are the lattice vectors (ångström).
struct PeriodicCell {
    std::array<std::array<double, 3>, 3> vectors{};
    std::array<bool, 3> pbc{true, true, true};
    std::array<double, 3> origin{};
    bool has_origin = false;

    /// Finite vectors (and origin when set) and |det| > 1e-12.
    bool valid() const;
};

}  // namespace tarn::chem

namespace tarn::structure {

/// 1-based column numbers of plain atom lines.
struct ParserConfig {
    std::int32_t element_column = 1;
    std::int32_t x_column = 2;
    std::int32_t y_column = 3;
    std::int32_t z_column = 4;
};

enum class ExtxyzValueType : std::int32_t {
    Other = 0,
    String = 1,
    Integer = 2,
    Real = 3,
};

/// "other", "string", "integer", "real"; "unknown" for any other value.
std::string extxyz_value_type_name(ExtxyzValueType type);

/// One entry of an extended-XYZ "properties" declaration with its values:
/// `count` strings per atom, appended in atom order, quotes removed.
struct ExtxyzProperty {
    std::string name;
    ExtxyzValueType type = ExtxyzValueType::Other;
    std::int32_t count = 1;
    std::vector<std::string> values;
};

/// One frame of an XYZ text.
struct XyzFrame {
    core::Geometry geometry;
    std::string comment;
    double max_force = -1.0;
    double rms_force = -1.0;
    double max_displacement = -1.0;
    double rms_displacement = -1.0;
    double energy = 0.0;
    bool has_optimization_info = false;
    bool has_energy = false;
    std::map<std::string, std::string> metadata;
    std::int32_t charge = 0;
    std::int32_t multiplicity = 1;
    bool has_charge = false;
    bool has_multiplicity = false;
    bool has_charge_and_multiplicity = false;
    std::string properties_declaration;
    std::vector<ExtxyzProperty> properties;
    std::vector<std::string> atom_lines;
    std::optional<chem::PeriodicCell> cell;

    /// First property whose name equals `name` ignoring ASCII case.
    const ExtxyzProperty* find_atom_property(std::string_view name) const;
    /// One double per atom, when the property is Real with one column and
    /// every value is a number.
    std::optional<std::vector<double>> get_real_scalar_property(std::string_view name) const;
};

struct XyzParseResult {
    std::vector<XyzFrame> frames;
    bool success = false;
    std::string error_message;
    ParserConfig config;
};

/// One chosen frame of a text and the number of frames the text holds.
/// Every frame is read and checked exactly as parse_string does, so
/// `success` and `error_message` are the ones parse_string gives; only the
/// chosen frame keeps its atoms, atom lines and property values, which keeps
/// memory to that frame however many frames the text holds.
struct XyzFrameSelection {
    /// The chosen frame; none on failure or when the text holds fewer frames.
    std::optional<XyzFrame> frame;
    /// Number of frames in the text; 0 on failure.
    std::size_t frame_count = 0;
    bool success = false;
    std::string error_message;
    ParserConfig config;
};

/// What a frame selection stores of the chosen frame besides its atoms. The
/// default stores everything parse_string gives. A caller that reads only a
/// few properties names them: the other properties keep their layout (name,
/// type, count) with no per-atom values, which on a large frame saves a
/// string per value.
struct XyzFrameContent {
    /// Store the trimmed atom lines in `atom_lines`.
    bool atom_lines = true;
    /// Names (ASCII case ignored) of the properties whose per-atom values are
    /// stored; every property's when absent.
    std::optional<std::vector<std::string>> property_values;
};

/// Charge and multiplicity found in a comment line.
struct ChargeMultiplicity {
    std::int32_t charge = 0;
    std::int32_t multiplicity = 1;
    bool has_charge = false;
    bool has_multiplicity = false;
    bool has_charge_and_multiplicity() const { return has_charge && has_multiplicity; }
};

/// Energy and convergence values found in a comment line.
struct OptimizationInfo {
    double max_force = -1.0;
    double rms_force = -1.0;
    double max_displacement = -1.0;
    double rms_displacement = -1.0;
    double energy = 0.0;
    bool has_optimization_info = false;
    bool has_energy = false;
};

/// Reads the whole file and parses it with parse_string.
XyzParseResult parse_file(const std::string& path, const ParserConfig& config = {});

/// Standard/extended/simplified XYZ, or CHG when the first non-blank line is
/// not an atom count and the text looks like CHG.
XyzParseResult parse_string(std::string_view text, const ParserConfig& config = {});

/// parse_file, keeping only the frame at 0-based `index`, with what
/// `content` asks for.
XyzFrameSelection parse_file_frame(const std::string& path, std::size_t index,
                                   const ParserConfig& config = {},
                                   const XyzFrameContent& content = {});

/// parse_string, keeping only the frame at 0-based `index`, with what
/// `content` asks for.
XyzFrameSelection parse_string_frame(std::string_view text, std::size_t index,
                                     const ParserConfig& config = {},
                                     const XyzFrameContent& content = {});

/// Standard multi-frame XYZ when the first non-blank line is an integer,
/// simplified XYZ otherwise.
XyzParseResult parse_multi_xyz(std::string_view text, const ParserConfig& config = {});

/// One standard frame whose count line is `lines[start]`; empty on failure.
std::optional<XyzFrame> parse_xyz_frame(const std::vector<std::string>& lines, std::size_t start,
                                        const ParserConfig& config = {});

/// A real with D exponents (core::text::try_parse_double) that may start
/// with blanks but not end with them; no range errors.
std::optional<double> parse_scientific_number(std::string_view text);

ChargeMultiplicity parse_charge_multiplicity(std::string_view comment);
/// key=value pairs of a comment, except the charge, multiplicity and
/// extended-XYZ layout/cell keys.
std::map<std::string, std::string> parse_comment_metadata(std::string_view comment);
OptimizationInfo parse_optimization_info(std::string_view comment);

namespace detail {

/// The element-token rule shared by the XYZ and CHG readers: an integer is an
/// atomic number (1-118), anything else is case-normalised; empty is invalid.
std::optional<std::string> parse_element_token(std::string_view token);

/// A coordinate: a number by parse_scientific_number that is also finite, so
/// that "nan" or "inf" never becomes an atom position.
std::optional<double> parse_coordinate(std::string_view token);

/// The first `limit` maximal runs of non-split-blank characters: what
/// split_whitespace gives, cut short so that a line with millions of columns
/// costs no more than the columns a reader looks at.
std::vector<std::string> split_blank_tokens(std::string_view text, std::size_t limit);

/// The text without a leading UTF-8 byte order mark. Some Windows editors
/// write one; left in place it would hide the count line of the first frame.
std::string_view without_byte_order_mark(std::string_view text);

}  // namespace detail

}  // namespace tarn::structure

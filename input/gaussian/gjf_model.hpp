#pragma once
// Records of one Gaussian input job below the job level: the control
// section (Link 0 values and route), charge/multiplicity pairs, atom labels,
// Cartesian and Z-matrix geometry, the parser's exception and the line
// cursor that cuts a job's text into blank-line-separated blocks.
//
// The job record itself (`GJFData`) and the parser live in gjf_parser.hpp;
// the sections after the molecule specification in extra_input.hpp.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "input/gaussian/keyword_parser.hpp"

namespace tarn::input::gaussian {

/// The one exception of the Gaussian input parser. Its message is
/// "GJF Parse Error: " followed by the text given to it.
class GJFParseException : public std::runtime_error {
public:
    explicit GJFParseException(const std::string& message);
};

/// Link 0 values and the route of one job.
struct ControlSection {
    std::optional<std::string> chk;
    std::optional<std::string> oldchk;
    std::optional<std::string> rwf;
    std::optional<std::string> mem;
    std::optional<std::int32_t> nproc;  ///< %nproc or %nprocshared
    std::optional<std::string> cpu;
    std::vector<std::string> other_link0;     ///< other Link 0 lines, trimmed
    std::vector<std::string> route_keywords;  ///< route tokens as written
    std::vector<std::string> raw_lines;       ///< non-empty control lines, untrimmed
    std::optional<ParsedKeywords> parsed_route;  ///< present when there are route tokens
};

/// The route of a control section as parsed keywords: `parsed_route` when
/// present, else a parse of `route_keywords` with the default schema (an
/// empty route gives no keywords). `storage` holds a fresh parse.
const ParsedKeywords& effective_parsed_route(const ControlSection& control,
                                             ParsedKeywords& storage);

/// One charge and spin multiplicity.
struct ChargeSpinPair {
    std::int32_t charge = 0;
    std::int32_t multiplicity = 0;

    friend bool operator==(const ChargeSpinPair&, const ChargeSpinPair&) = default;
};

/// A parsed atom label: element, optional MM type, optional partial charge
/// and a parenthesised property list ("C-CT-0.12", "O(Fragment=2)").
struct AtomInfo {
    std::string symbol;  ///< element label as written, trimmed
    std::optional<std::string> mm_type;
    std::optional<double> partial_charge;
    std::map<std::string, std::string> properties;  ///< keys as written
};

/// One Cartesian coordinate as written. Symbolic when `text` is not empty
/// and `value` is absent (the coordinate names a variable or expression).
struct CoordinateValue {
    std::string text;
    std::optional<double> value;

    bool is_symbolic() const { return !text.empty() && !value.has_value(); }
};

/// One Cartesian atom line.
struct AtomCoord {
    AtomInfo info;
    std::optional<std::int32_t> freeze_code;
    double x = 0.0;  ///< 0 when the coordinate is symbolic
    double y = 0.0;
    double z = 0.0;
    CoordinateValue x_value;
    CoordinateValue y_value;
    CoordinateValue z_value;
    std::optional<std::string> layer;  ///< ONIOM layer or the first word after the coordinates
};

enum class CoordinateType : std::uint32_t {
    Cartesian = 0,
    ZMatrix = 1,
};

/// "Cartesian", "ZMatrix"; "unknown" otherwise.
const char* coordinate_type_name(CoordinateType type);

/// One Z-matrix atom. Atom references are 1-based as written (0 when
/// absent); values stay text because they may name variables.
struct ZMatrixEntry {
    AtomInfo info;
    std::int32_t bond_atom = 0;
    std::optional<std::string> bond_length;
    std::int32_t angle_atom = 0;
    std::optional<std::string> angle;
    std::int32_t dihedral_atom = 0;
    std::optional<std::string> dihedral;
};

/// A variable or constant definition (name and value text).
struct ZMatrixVariable {
    std::string name;
    std::string value;

    friend bool operator==(const ZMatrixVariable&, const ZMatrixVariable&) = default;
};

/// The molecule specification of one job.
struct GeomSection {
    std::int32_t charge = 0;        ///< first pair (0 if none)
    std::int32_t multiplicity = 0;  ///< first pair (0 if none)
    std::vector<ChargeSpinPair> additional_pairs;  ///< pairs after the first
    std::vector<AtomCoord> atoms;                  ///< Cartesian atoms
    CoordinateType coordinate_type = CoordinateType::Cartesian;
    std::vector<std::string> lines;  ///< raw lines after the charge/multiplicity line
    std::vector<ZMatrixEntry> zmatrix;
    std::vector<ZMatrixVariable> variables;
    std::vector<ZMatrixVariable> constants;
    std::vector<ZMatrixVariable> cartesian_variables;

    /// Empty when `multiplicity` is below 1 and there are no additional
    /// pairs; otherwise the first pair followed by the additional ones.
    std::vector<ChargeSpinPair> charge_spin_pairs() const;
    /// The first pair goes to `charge`/`multiplicity`, the rest to
    /// `additional_pairs`; an empty list zeroes both numbers.
    void set_charge_spin_pairs(const std::vector<ChargeSpinPair>& pairs);
};

/// Walks the lines of one job. A line is blank when it is empty after
/// trimming. Copies of a cursor look ahead without moving the original.
struct LineCursor {
    const std::vector<std::string>& lines;
    std::size_t index = 0;

    bool at_end() const { return index >= lines.size(); }
    /// Advances past blank lines.
    void skip_blank_lines();
    /// Skips blank lines, collects the following non-blank lines unchanged
    /// up to the next blank line or the end, then skips the blank lines
    /// after them. Empty when the input is exhausted.
    std::vector<std::string> consume_blank_terminated_block_lines();
};

/// Lines joined with "\n", without a trailing newline.
std::string join_lines(const std::vector<std::string>& lines);

/// A job's text split at LF, one trailing CR removed from each line.
std::vector<std::string> split_job_lines(std::string_view text);

/// A line with no split-blank word: the blank line of every reader.
using core::text::is_blank_line;

}  // namespace tarn::input::gaussian

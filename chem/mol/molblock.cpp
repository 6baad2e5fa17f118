/*
 * Parses one V2000 MolBlock: three header lines, a counts line, the atom and bond blocks, then
 * property lines up to "M  END". Atom and bond lines are read as blank-separated tokens first and
 * as fixed V2000 columns when that fails or is ambiguous. Bonds are checked against both the
 * declared atom count and the atoms actually accepted. "M  CHG", "M  ISO" and "M  RAD" lines then
 * change atoms already read. Diagnostics carry the 1-based line number, or 0 for the input as a
 * whole, and strict mode turns every warning into an error.
 */
#include "chem/mol/molblock.hpp"

#include <optional>
#include <vector>

#include "chem/mol/io.hpp"
#include "core/file.hpp"
#include "core/text.hpp"

namespace tarn::chem::mol {
namespace {

namespace text = core::text;

void add_error(MolParseResult& result, std::size_t line, std::string message) {
    result.errors.push_back(MolDiagnostic{line, std::move(message)});
}

void add_warning_or_error(MolParseResult& result, const MolParseOptions& options, std::size_t line,
                          std::string message) {
    auto& list = options.strict ? result.errors : result.warnings;
    list.push_back(MolDiagnostic{line, std::move(message)});
}

/// The integer in `field`, or 0 when it holds none.
int intOrZero(std::string_view field) {
    int value = 0;
    return text::try_parse_int(field, value) ? value : 0;
}

/// Token `index` (1-based) as an integer, or 0 when absent or not an integer.
int tokenIntOrZero(const std::vector<std::string>& tokens, std::size_t index) {
    // Index 1 is the first token; a missing or non-integer token gives 0.
    return index <= tokens.size() ? intOrZero(tokens[index - 1]) : 0;
}

struct AtomFields {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::string element;
    int mass_difference = 0;
    int charge_code = 0;
    int stereo_parity = 0;
    int valence = 0;
    int atom_mapping = 0;
};

/// Blank-separated form first (tolerates shifted columns), then the fixed
/// V2000 columns (needed when wide coordinates run together).
std::optional<AtomFields> splitAtomLine(std::string_view line) {
    AtomFields fields;
    const std::vector<std::string> tokens = text::split_whitespace(line);
    // Token order follows the V2000 atom block: x, y, z and symbol, then mass difference as token
    // 5, charge code as token 6, stereo parity as token 7, valence as token 10 and atom mapping as
    // token 14.
    if (tokens.size() >= 4 && detail::tryParseFiniteDouble(tokens[0], fields.x) &&
        detail::tryParseFiniteDouble(tokens[1], fields.y) &&
        detail::tryParseFiniteDouble(tokens[2], fields.z)) {
        fields.element = tokens[3];
        fields.mass_difference = tokenIntOrZero(tokens, 5);
        fields.charge_code = tokenIntOrZero(tokens, 6);
        fields.stereo_parity = tokenIntOrZero(tokens, 7);
        fields.valence = tokenIntOrZero(tokens, 10);
        fields.atom_mapping = tokenIntOrZero(tokens, 14);
        return fields;
    }
    // Columns are 1-based with a width: x in 1-10, y in 11-20, z in 21-30, symbol in 32-34, mass
    // difference in 35-36, charge in 37-39, stereo in 40-42, valence in 49-51 and mapping in
    // 61-63. Coordinates such as "-1234.5678-2345.6789" fail the token form but split correctly
    // here.
    if (line.size() > 33 && detail::tryParseFiniteDouble(detail::field(line, 1, 10), fields.x) &&
        detail::tryParseFiniteDouble(detail::field(line, 11, 10), fields.y) &&
        detail::tryParseFiniteDouble(detail::field(line, 21, 10), fields.z)) {
        fields.element = std::string(detail::field(line, 32, 3));
        fields.mass_difference = intOrZero(detail::field(line, 35, 2));
        fields.charge_code = intOrZero(detail::field(line, 37, 3));
        fields.stereo_parity = intOrZero(detail::field(line, 40, 3));
        fields.valence = intOrZero(detail::field(line, 49, 3));
        fields.atom_mapping = intOrZero(detail::field(line, 61, 3));
        return fields;
    }
    return std::nullopt;
}

bool isQueryAtomSymbol(std::string_view element) {
    return element == "*" || element == "A" || element == "Q";
}

void readAtomLine(MolParseResult& result, const MolParseOptions& options, std::string_view line,
                  std::size_t line_number) {
    const auto fields = splitAtomLine(line);
    if (!fields) {
        add_error(result, line_number, "invalid V2000 atom line");
        return;
    }
    Atom atom;
    atom.element = detail::normalizeElement(fields->element, options.normalize_elements);
    // An atom with an empty symbol is dropped, so the atom block then holds fewer atoms than the
    // counts line declares.
    if (atom.element.empty()) {
        add_error(result, line_number, "empty atom element symbol");
        return;
    }
    atom.x = fields->x;
    atom.y = fields->y;
    atom.z = fields->z;
    const int code = fields->charge_code;
    // Codes 1 to 7 map to charges +3 to -3 through 4 - code, so 3 gives +1 and 5 gives -1. Code 4
    // gives charge 0 with radical value 2.
    if (code >= 1 && code <= 7) {
        atom.formal_charge = 4 - code;
        if (code == 4) {
            atom.radical = 2;
        }
    } else if (code != 0) {
        add_warning_or_error(result, options, line_number, "unsupported V2000 atom charge code");
    }
    // Unknown symbols are kept on the atom. The query symbols *, A and Q are accepted without a
    // diagnostic.
    if (!detail::isKnownElement(atom.element) && !isQueryAtomSymbol(atom.element)) {
        add_warning_or_error(result, options, line_number,
                             "atom element is not a periodic-table symbol");
    }
    atom.mass_difference = fields->mass_difference;
    atom.stereo_parity = fields->stereo_parity;
    atom.valence = fields->valence;
    atom.atom_mapping = fields->atom_mapping;
    result.molecule.atoms.push_back(std::move(atom));
}

struct BondFields {
    int first = 0;
    int second = 0;
    int type = 0;
    int stereo = 0;
    int topology = 0;
    int reacting_center = 0;
};

// Columns are first atom 1-3, second atom 4-6, type 7-9, stereo 10-12, topology 16-18 and reacting
// centre 19-21. The three required fields must all be integers.
std::optional<BondFields> fixedBondColumns(std::string_view line) {
    BondFields fields;
    if (line.size() > 8 && text::try_parse_int(detail::field(line, 1, 3), fields.first) &&
        text::try_parse_int(detail::field(line, 4, 3), fields.second) &&
        text::try_parse_int(detail::field(line, 7, 3), fields.type)) {
        fields.stereo = intOrZero(detail::field(line, 10, 3));
        fields.topology = intOrZero(detail::field(line, 16, 3));
        fields.reacting_center = intOrZero(detail::field(line, 19, 3));
        return fields;
    }
    return std::nullopt;
}

std::optional<BondFields> splitBondLine(std::string_view line) {
    const std::vector<std::string> tokens = text::split_whitespace(line);
    BondFields fields;
    if (tokens.size() >= 3 && text::try_parse_int(tokens[0], fields.first) &&
        text::try_parse_int(tokens[1], fields.second) && text::try_parse_int(tokens[2], fields.type)) {
        // Atom numbers of 100 and more fill their 3-character columns, so two
        // of them run together ("100101  1  0"); a first token wider than its
        // column means the fixed columns hold the real numbers.
        if (tokens[0].size() > 3) {
            // For "100101  1  0" the tokens give first 100101, second 1 and type 0. The columns
            // give first 100, second 101 and type 1.
            if (auto fixed = fixedBondColumns(line)) {
                return fixed;
            }
        }
        // The optional token fields follow the V2000 bond order, with stereo as token 4, topology
        // as token 6 and reacting centre as token 7.
        fields.stereo = tokenIntOrZero(tokens, 4);
        fields.topology = tokenIntOrZero(tokens, 6);
        fields.reacting_center = tokenIntOrZero(tokens, 7);
        return fields;
    }
    return fixedBondColumns(line);
}

void readBondLine(MolParseResult& result, std::string_view line, std::size_t line_number,
                  int atom_count) {
    const auto fields = splitBondLine(line);
    if (!fields) {
        add_error(result, line_number, "invalid V2000 bond line");
        return;
    }
    // Atom numbers are 1-based and are first checked against the count declared on the counts
    // line.
    if (fields->first < 1 || fields->first > atom_count || fields->second < 1 ||
        fields->second > atom_count) {
        add_error(result, line_number, "bond atom index is outside atom block");
        return;
    }
    if (fields->first == fields->second) {
        add_error(result, line_number, "self-bond is not valid in MolBlock bond block");
        return;
    }
    Bond bond;
    bond.begin = static_cast<std::size_t>(fields->first - 1);
    bond.end = static_cast<std::size_t>(fields->second - 1);
    // A rejected atom line (already an error) leaves fewer atoms than the
    // counts line declares; never keep a bond that points past them.
    const std::size_t atoms_read = result.molecule.atoms.size();
    if (bond.begin >= atoms_read || bond.end >= atoms_read) {
        return;
    }
    // Bond type 0 is stored as a single bond; every other type is stored as written.
    bond.order = fields->type == 0 ? 1 : fields->type;
    bond.stereo = fields->stereo;
    bond.topology = fields->topology;
    bond.reacting_center = fields->reacting_center;
    result.molecule.bonds.push_back(std::move(bond));
}

// Only called with CHG, ISO or RAD, so any other key here is RAD. These values replace what the
// atom block set, such as a charge from the charge code.
void applyAtomProperty(Atom& atom, std::string_view key, int value) {
    if (key == "CHG") {
        atom.formal_charge = value;
    } else if (key == "ISO") {
        atom.isotope = value;
    } else {
        atom.radical = value;
    }
}

void readPropertyLine(MolParseResult& result, const MolParseOptions& options,
                      std::string_view line, std::size_t line_number) {
    const std::vector<std::string> tokens = text::split_whitespace(line);
    // With properties enabled, every non-blank line before "M  END" comes here, so other text is
    // reported rather than skipped.
    if (tokens.size() < 2 || tokens[0] != "M") {
        add_warning_or_error(result, options, line_number, "unsupported non-MDL property line");
        return;
    }
    const std::string& key = tokens[1];
    if (key != "CHG" && key != "ISO" && key != "RAD") {
        add_warning_or_error(result, options, line_number, "unsupported property line: M  " + key);
        return;
    }
    const std::string prefix = "M  " + key;
    int count = 0;
    if (tokens.size() < 3 || !text::try_parse_int(tokens[2], count) || count < 0) {
        add_error(result, line_number, prefix + " line has invalid entry count");
        return;
    }
    const auto pairs = static_cast<std::size_t>(count);
    // The layout is "M", key, count, then count atom/value pairs. "M  CHG  2   1  -1   3   1"
    // needs 7 tokens and sets atom 1 to -1 and atom 3 to +1.
    if (tokens.size() < 2 * pairs + 3) {
        add_error(result, line_number, prefix + " line has too few atom/value pairs");
        return;
    }
    auto& atoms = result.molecule.atoms;
    for (std::size_t i = 0; i < pairs; ++i) {
        int atom_number = 0;
        int value = 0;
        if (!text::try_parse_int(tokens[3 + 2 * i], atom_number) ||
            !text::try_parse_int(tokens[4 + 2 * i], value)) {
            // Pairs applied before a bad pair stay applied; the rest of the line is skipped.
            add_error(result, line_number, prefix + " line contains an invalid atom/value pair");
            return;
        }
        // Atom numbers refer to the atoms actually accepted, which can be fewer than the counts
        // line declares.
        if (atom_number < 1 || static_cast<std::size_t>(atom_number) > atoms.size()) {
            add_error(result, line_number, prefix + " atom index is outside atom block");
            return;
        }
        applyAtomProperty(atoms[static_cast<std::size_t>(atom_number - 1)], key, value);
    }
}

/// Atom and bond counts from the counts line: fixed columns 1-3 and 4-6 when
/// they hold integers, else the first two blank-separated tokens.
std::optional<std::pair<int, int>> readCounts(std::string_view line) {
    int atoms = 0;
    int bonds = 0;
    bool read = false;
    // The width check ensures both 3-character fields exist, so "  5  4" reads 5 atoms and 4
    // bonds. Short or irregular lines fall back to tokens.
    if (line.size() > 5 && text::try_parse_int(detail::field(line, 1, 3), atoms) &&
        text::try_parse_int(detail::field(line, 4, 3), bonds)) {
        read = true;
    } else {
        const std::vector<std::string> tokens = text::split_whitespace(line);
        read = tokens.size() >= 2 && text::try_parse_int(tokens[0], atoms) &&
               text::try_parse_int(tokens[1], bonds);
    }
    if (!read || atoms < 0 || bonds < 0) {
        return std::nullopt;
    }
    return std::make_pair(atoms, bonds);
}

}  // namespace

namespace detail {

bool isMolBlockEndLine(std::string_view line) {
    const std::string_view trimmed = core::text::trim_view(line);
    // Both the standard two-space form and a one-space form end the block.
    return trimmed == "M  END" || trimmed == "M END";
}

}  // namespace detail

MolParseResult parseMolBlock(std::string_view input, const MolParseOptions& options) {
    MolParseResult result;
    const std::vector<std::string_view> lines = detail::splitReaderLines(input);
    if (lines.size() < 4) {
        add_error(result, 0, "MolBlock must contain at least 4 header/count lines");
        return result;
    }
    // The first three lines are copied as they are, including any blanks.
    result.molecule.name = lines[0];
    result.molecule.program_line = lines[1];
    result.molecule.comment = lines[2];
    const std::string_view counts_line = lines[3];
    // Either spelling of V3000 on the counts line stops parsing, with or without allow_v3000; only
    // the message differs.
    if (counts_line.find("V3000") != std::string::npos ||
        counts_line.find("v3000") != std::string::npos) {
        add_error(result, 4,
                  options.allow_v3000 ? "V3000 MolBlock parsing is not implemented in tarnlib chem/mol yet"
                                      : "V3000 MolBlock is not enabled by MolParseOptions");
        return result;
    }
    const auto counts = readCounts(counts_line);
    if (!counts) {
        add_error(result, 4, "invalid MolBlock counts line");
        return result;
    }
    const auto atom_count = static_cast<std::size_t>(counts->first);
    const auto bond_count = static_cast<std::size_t>(counts->second);
    // A block too short for its declared atoms and bonds is rejected as a whole, before any atom
    // or bond line is read.
    if (lines.size() < 4 + atom_count + bond_count) {
        add_error(result, 0, "MolBlock ended before all atom/bond lines were present");
        return result;
    }
    result.molecule.atoms.reserve(atom_count);
    result.molecule.bonds.reserve(bond_count);
    std::size_t index = 4;
    for (std::size_t i = 0; i < atom_count; ++i, ++index) {
        readAtomLine(result, options, lines[index], index + 1);
    }
    for (std::size_t i = 0; i < bond_count; ++i, ++index) {
        readBondLine(result, lines[index], index + 1, counts->first);
    }
    bool found_end = false;
    // Lines after "M  END" are never examined. With read_properties off, the lines before it are
    // only scanned for the end line.
    for (; index < lines.size(); ++index) {
        if (detail::isMolBlockEndLine(lines[index])) {
            found_end = true;
            break;
        }
        if (options.read_properties && !text::is_blank_line(lines[index])) {
            readPropertyLine(result, options, lines[index], index + 1);
        }
    }
    // A missing end line is only a warning outside strict mode, so the atoms and bonds already
    // read are still returned.
    if (!found_end) {
        add_warning_or_error(result, options, 0, "MolBlock does not contain M  END");
    }
    return result;
}

MolParseResult readMolFile(const std::string& path, const MolParseOptions& options) {
    std::string content;
    const core::FileReadStatus status = core::read_file(path, content);
    if (status == core::FileReadStatus::Ok) {
        return parseMolBlock(content, options);
    }
    MolParseResult result;
    add_error(result, 0, core::read_failure_message(status, "Mol file: " + path));
    return result;
}

}  // namespace tarn::chem::mol

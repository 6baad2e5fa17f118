// Molecule specification of a Gaussian job: the charge/multiplicity line,
// Cartesian atoms (numeric or symbolic, with freeze codes and layers),
// Z-matrices with variables and constants, atom labels with MM types,
// partial charges and property lists, and the line tests that tell these
// layouts apart.

#include <cctype>
#include <exception>

#include "core/text.hpp"
#include "input/gaussian/gjf_parser.hpp"
#include "input/gaussian/tokenizer.hpp"

namespace tarn::input::gaussian {

namespace {

using core::text::trim_view;

// The cast to unsigned char keeps std::isalpha defined for bytes above 127 when char is signed.
bool is_letter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool is_digit(char c) {
    // This checks only the ASCII range '0' to '9', with no locale involved.
    return c >= '0' && c <= '9';
}

bool is_name_char(char c) {
    return is_letter(c) || is_digit(c) || c == '_';
}

// Joins tokens from index first onward with single spaces. For example, {"R1", "1.0", "A"} with
// first 1 gives "1.0 A". A first at or past the end gives an empty string.
std::string join_tokens(const std::vector<std::string>& tokens, std::size_t first) {
    std::string out;
    for (std::size_t i = first; i < tokens.size(); ++i) {
        if (i > first) {
            out += ' ';
        }
        out += tokens[i];
    }
    return out;
}

/// The value of a token that passed `is_integer`; 0 for any other text.
std::int32_t to_int(std::string_view text) {
    return core::text::parse_c_int32(text).value_or(0);
}

// The caller passes already-trimmed text. Both the bare word and the colon form match, in any
// letter case.
bool is_variables_header(std::string_view trimmed) {
    return core::text::equals_ascii_case_insensitive(trimmed, "variables") ||
           core::text::equals_ascii_case_insensitive(trimmed, "variables:");
}

bool is_constants_header(std::string_view trimmed) {
    return core::text::equals_ascii_case_insensitive(trimmed, "constants") ||
           core::text::equals_ascii_case_insensitive(trimmed, "constants:");
}

// ---------------------------------------------------------------------------
// Molecule specification

/// Index of the first coordinate token of an atom line: 2 when there are at
/// least `min_with_code` tokens and token 1 is an integer (a freeze code),
/// else 1.
std::size_t first_coordinate_index(const std::vector<std::string>& tokens,
                                   std::size_t min_with_code) {
    // With min_with_code 5, "C 0 1.0 2.0 3.0" gives 2 because "0" is a freeze code. "C 1 2 3" has
    // only four tokens, so it gives 1 and "1" is read as x. The size test runs first, so tokens[1]
    // is only read when the size reaches min_with_code.
    return tokens.size() >= min_with_code && GJFParser::is_integer(tokens[1]) ? 2 : 1;
}

bool is_zmatrix_block(const std::vector<std::string>& block) {
    for (std::size_t i = 1; i < block.size(); ++i) {
        if (!GJFParser::looks_like_zmatrix_atom_tokens(tokenize_molecule_spec_line(block[i], i))) {
            return false;
        }
    }
    return true;
}

// True as soon as any line of four or more tokens has a non-numeric expression among its three
// coordinate slots, such as "C x1 0.0 0.0". Shorter lines are skipped rather than rejecting the
// block.
bool is_symbolic_cartesian_block(const std::vector<std::string>& block) {
    for (std::size_t i = 1; i < block.size(); ++i) {
        const std::vector<std::string> tokens = tokenize_molecule_spec_line(block[i], i);
        if (tokens.size() < 4) {
            continue;
        }
        const std::size_t first = first_coordinate_index(tokens, 5);
        for (std::size_t k = first; k < first + 3; ++k) {
            if (GJFParser::looks_like_coordinate_symbol_token(tokens[k])) {
                return true;
            }
        }
    }
    return false;
}

enum class MoleculeBlockKind { Other, ZMatrix, SymbolicCartesian };

// A block needs a charge/spin line plus at least one atom line to be classified. Z-matrix is
// tested before symbolic Cartesian. An even token count like "C x y z" fails the Z-matrix test, so
// it falls through to the Cartesian check.
MoleculeBlockKind classify_molecule_block(const std::vector<std::string>& block) {
    if (block.size() < 2) {
        return MoleculeBlockKind::Other;
    }
    // The result is discarded. The call only makes a malformed first line throw here, before any
    // variable blocks are pulled in.
    GJFParser::parse_charge_spin_line(block.front());
    if (is_zmatrix_block(block)) {
        return MoleculeBlockKind::ZMatrix;
    }
    if (is_symbolic_cartesian_block(block)) {
        return MoleculeBlockKind::SymbolicCartesian;
    }
    return MoleculeBlockKind::Other;
}

// A line is accepted if it is a variables/constants header, a "name = value" line, or a whitespace
// pair like "R1 1.09". In every case the name must pass the Z-matrix name test.
bool is_zmatrix_variable_block_line(std::string_view line, std::size_t index) {
    const std::string_view trimmed = trim_view(line);
    if (is_variables_header(trimmed) || is_constants_header(trimmed)) {
        return true;
    }
    const std::size_t eq = trimmed.find('=');
    if (eq != std::string_view::npos) {
        return GJFParser::looks_like_zmatrix_variable_name(trim_view(trimmed.substr(0, eq)));
    }
    const std::vector<std::string> tokens = tokenize_molecule_spec_line(trimmed, index);
    return tokens.size() >= 2 && GJFParser::looks_like_zmatrix_variable_name(tokens[0]);
}

// An Other block never takes variable blocks. For the two other kinds, every non-blank line must
// match that kind's variable syntax, or the whole block is refused.
bool accepts_variable_block(MoleculeBlockKind kind, const std::vector<std::string>& block) {
    if (kind == MoleculeBlockKind::Other || block.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (is_blank_line(block[i])) {
            continue;
        }
        const bool ok = kind == MoleculeBlockKind::ZMatrix
                            ? is_zmatrix_variable_block_line(block[i], i)
                            : GJFParser::looks_like_cartesian_variable_line(block[i]);
        if (!ok) {
            return false;
        }
    }
    return true;
}

/// Appends the variable blocks that follow a Z-matrix or symbolic Cartesian
/// block to the molecule lines, each after one empty line.
void append_variable_blocks(LineCursor& cursor, MoleculeBlockKind kind,
                            std::vector<std::string>& molecule) {
    while (true) {
        // The work is done on a copy, so the real cursor only moves past a block once it is
        // accepted. A refused block stays for whatever section reads next.
        LineCursor probe = cursor;
        probe.skip_blank_lines();
        if (probe.at_end()) {
            return;
        }
        const std::vector<std::string> block = probe.consume_blank_terminated_block_lines();
        if (!accepts_variable_block(kind, block)) {
            return;
        }
        cursor.index = probe.index;
        // An empty line is kept between blocks. The geometry parsers use a blank line to leave the
        // atom part and start reading variables.
        molecule.emplace_back();
        molecule.insert(molecule.end(), block.begin(), block.end());
    }
}

// Both the shape test and the parse must succeed, and the name and value must be non-empty.
// Otherwise the whole line is reported in the exception.
ZMatrixVariable cartesian_variable_or_throw(std::string_view line) {
    if (!GJFParser::looks_like_cartesian_variable_line(line)) {
        throw GJFParseException("Invalid Cartesian coordinate variable line: " + std::string(line));
    }
    ZMatrixVariable variable = GJFParser::parse_name_value_definition_line(line);
    if (variable.name.empty() || variable.value.empty()) {
        throw GJFParseException("Invalid Cartesian coordinate variable line: " + std::string(line));
    }
    return variable;
}

// Needs at least four tokens. "C -1 0.0 1.5 x1 H" gives freeze code -1, coordinates 0.0, 1.5 and
// x1, and layer "H".
AtomCoord parse_cartesian_atom(const std::vector<std::string>& tokens, std::string_view line) {
    AtomCoord atom;
    atom.info = GJFParser::parse_atom_info(tokens[0]);
    const std::size_t first = first_coordinate_index(tokens, 5);
    if (first == 2) {
        atom.freeze_code = to_int(tokens[1]);
    }
    try {
        atom.x_value = GJFParser::parse_coordinate_value_token(tokens[first]);
        atom.y_value = GJFParser::parse_coordinate_value_token(tokens[first + 1]);
        atom.z_value = GJFParser::parse_coordinate_value_token(tokens[first + 2]);
    } catch (const std::exception&) {
        throw GJFParseException("Invalid coordinate values: " + std::string(line));
    }
    // A symbolic coordinate has no numeric value, so the plain field gets 0.0. Its text is kept in
    // the matching *_value field.
    atom.x = atom.x_value.value.value_or(0.0);
    atom.y = atom.y_value.value.value_or(0.0);
    atom.z = atom.z_value.value.value_or(0.0);
    if (tokens.size() > first + 3) {
        atom.layer = tokens[first + 3];
    }
    return atom;
}

void parse_cartesian_lines(const std::vector<std::string>& lines, GeomSection& geometry) {
    bool in_atoms = true;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (is_blank_line(line)) {
            if (!geometry.atoms.empty()) {
                in_atoms = false;
            }
            continue;
        }
        if (!in_atoms) {
            geometry.cartesian_variables.push_back(cartesian_variable_or_throw(line));
            continue;
        }
        const std::vector<std::string> tokens = tokenize_molecule_spec_line(line, i);
        if (tokens.size() >= 4) {
            geometry.atoms.push_back(parse_cartesian_atom(tokens, line));
        } else if (GJFParser::looks_like_cartesian_variable_line(line)) {
            geometry.cartesian_variables.push_back(cartesian_variable_or_throw(line));
        } else {
            throw GJFParseException("Invalid coordinate line: " + line);
        }
    }
}

// Token counts 3, 5 and 7 fill the bond, angle and dihedral pairs in turn. For example, "H 1 R1 2
// A1 3 D1" sets atoms 1, 2, 3 with values "R1", "A1", "D1". The values stay as text because they
// may name variables.
ZMatrixEntry parse_zmatrix_entry(const std::vector<std::string>& tokens) {
    ZMatrixEntry entry;
    entry.info = GJFParser::parse_atom_info(tokens[0]);
    if (tokens.size() >= 3) {
        entry.bond_atom = to_int(tokens[1]);
        entry.bond_length = tokens[2];
    }
    if (tokens.size() >= 5) {
        entry.angle_atom = to_int(tokens[3]);
        entry.angle = tokens[4];
    }
    if (tokens.size() >= 7) {
        entry.dihedral_atom = to_int(tokens[5]);
        entry.dihedral = tokens[6];
    }
    return entry;
}

// Two forms are read: "R1=1.09" splits at the first '='. "R1 1.09" takes the first token as the
// name and joins the rest. "R1=" yields an empty value without error, while a missing name throws.
ZMatrixVariable parse_zmatrix_variable(const std::string& line, std::size_t index) {
    const std::string_view trimmed = trim_view(line);
    ZMatrixVariable variable;
    const std::size_t eq = trimmed.find('=');
    if (eq != std::string_view::npos) {
        variable.name = std::string(trim_view(trimmed.substr(0, eq)));
        variable.value = std::string(trim_view(trimmed.substr(eq + 1)));
    } else {
        const std::vector<std::string> tokens = tokenize_molecule_spec_line(line, index);
        if (tokens.size() < 2) {
            throw GJFParseException("Invalid Z-matrix variable line: " + line);
        }
        variable.name = tokens[0];
        variable.value = join_tokens(tokens, 1);
    }
    if (variable.name.empty()) {
        throw GJFParseException("Invalid Z-matrix variable line: " + line);
    }
    return variable;
}

// A blank line or a header ends the atom part for good. The first line that does not look like an
// atom also ends it and is parsed as a variable. A "constants" header routes later lines to
// constants, and a "variables" header routes them back.
void parse_zmatrix_lines(const std::vector<std::string>& lines, GeomSection& geometry) {
    bool in_atoms = true;
    bool in_constants = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string_view trimmed = trim_view(line);
        if (trimmed.empty()) {
            in_atoms = false;
            continue;
        }
        if (is_variables_header(trimmed) || is_constants_header(trimmed)) {
            in_atoms = false;
            in_constants = is_constants_header(trimmed);
            continue;
        }
        if (in_atoms) {
            const std::vector<std::string> tokens = tokenize_molecule_spec_line(line, i);
            if (GJFParser::looks_like_zmatrix_atom_tokens(tokens)) {
                geometry.zmatrix.push_back(parse_zmatrix_entry(tokens));
                continue;
            }
        }
        in_atoms = false;
        ZMatrixVariable variable = parse_zmatrix_variable(line, i);
        (in_constants ? geometry.constants : geometry.variables).push_back(std::move(variable));
    }
    if (geometry.zmatrix.empty()) {
        // A section with only variables and no atom lines is rejected.
        throw GJFParseException("Invalid Z-matrix geometry section");
    }
}

}  // namespace

std::vector<std::string> consume_molecule_specification_lines(LineCursor& cursor) {
    // An empty first block means there is no molecule specification, and the cursor is left where
    // the block reader stopped.
    std::vector<std::string> molecule = cursor.consume_blank_terminated_block_lines();
    if (molecule.empty()) {
        return molecule;
    }
    const MoleculeBlockKind kind = classify_molecule_block(molecule);
    append_variable_blocks(cursor, kind, molecule);
    return molecule;
}

// Tokens must come in integer pairs. "0 1 0 1" gives two pairs, while "0 1 2" or "0 x" throws.
std::vector<ChargeSpinPair> GJFParser::parse_charge_spin_line(std::string_view line) {
    const std::vector<std::string> tokens = tokenize_molecule_spec_line(trim_view(line), 0);
    if (tokens.size() < 2 || tokens.size() % 2 != 0) {
        throw GJFParseException("Invalid charge/spin line: " + std::string(line));
    }
    std::vector<ChargeSpinPair> pairs;
    for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
        if (!is_integer(tokens[i]) || !is_integer(tokens[i + 1])) {
            throw GJFParseException("Invalid charge/spin line: " + std::string(line));
        }
        pairs.push_back({to_int(tokens[i]), to_int(tokens[i + 1])});
    }
    return pairs;
}

// The coordinate layout is decided by the first non-blank line after the charge/spin line. Only
// when that line passes the Z-matrix test is the type set to ZMatrix; otherwise coordinate_type
// keeps its default and Cartesian parsing runs. geometry.lines keeps every line after the
// charge/spin line, blanks included.
GeomSection GJFParser::parse_geometry_section(const std::vector<std::string>& lines) {
    if (lines.size() < 2) {
        throw GJFParseException("Geometry section must have at least 2 lines");
    }
    GeomSection geometry;
    geometry.set_charge_spin_pairs(parse_charge_spin_line(lines.front()));
    geometry.lines.assign(lines.begin() + 1, lines.end());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (is_blank_line(lines[i])) {
            continue;
        }
        if (looks_like_zmatrix_atom_tokens(tokenize_molecule_spec_line(lines[i], i))) {
            geometry.coordinate_type = CoordinateType::ZMatrix;
        }
        break;
    }
    if (geometry.coordinate_type == CoordinateType::ZMatrix) {
        parse_zmatrix_lines(lines, geometry);
    } else {
        parse_cartesian_lines(lines, geometry);
    }
    return geometry;
}

AtomInfo GJFParser::parse_atom_info(std::string_view label) {
    AtomInfo info;
    // Text inside the first "(...)" pair is read as comma-separated key=value properties. Pieces
    // without '=' are skipped, and a repeated key keeps its last value. Anything from '(' onward,
    // including text after ')', is dropped from the label. A '(' with no ')' leaves the label
    // untouched.
    const std::size_t open = label.find('(');
    const std::size_t close =
        open == std::string_view::npos ? std::string_view::npos : label.find(')', open + 1);
    if (close != std::string_view::npos) {
        for (const std::string& piece : split_string(label.substr(open + 1, close - open - 1), ',')) {
            const std::size_t eq = piece.find('=');
            if (eq == std::string::npos) {
                continue;
            }
            info.properties[std::string(trim_view(std::string_view(piece).substr(0, eq)))] =
                std::string(trim_view(std::string_view(piece).substr(eq + 1)));
        }
        label = label.substr(0, open);
    }

    // One copy, read in place after each '-', so a label of many dashes
    // costs linear time.
    std::string text(trim_view(label));
    // This looks for a dash followed by a number that runs to the end of the label. For
    // "C-CT--0.25", the dash at 1 is followed by "CT--0.25", which is not a number, so the loop
    // goes on. The dash at 4 is followed by "-0.25", which parses fully, so the charge is -0.25
    // and the text is cut to "C-CT".
    for (std::size_t p = text.find('-'); p != std::string::npos; p = text.find('-', p + 1)) {
        // Nothing but blanks after this dash means no later dash can hold a charge, so the scan
        // stops.
        if (trim_view(std::string_view(text).substr(p + 1)).empty()) {
            break;
        }
        const core::text::RealPrefix number = core::text::parse_c_real_prefix(text, p + 1);
        if (number.status != core::text::NumberStatus::Ok) {
            continue;
        }
        if (!trim_view(std::string_view(text).substr(p + 1 + number.length)).empty()) {
            continue;
        }
        info.partial_charge = number.value;
        text.resize(p);
        break;
    }

    // After any charge is removed, the first remaining dash splits symbol from MM type. "C-CT"
    // gives symbol "C" and type "CT". A trailing dash alone leaves mm_type unset.
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        info.symbol = std::string(trim_view(text));
        return info;
    }
    info.symbol = std::string(trim_view(std::string_view(text).substr(0, dash)));
    const std::string_view type = trim_view(std::string_view(text).substr(dash + 1));
    if (!type.empty()) {
        info.mm_type = std::string(type);
    }
    return info;
}

// ---------------------------------------------------------------------------
// Line tests

bool GJFParser::is_number(std::string_view s) {
    return core::text::is_c_real(s);
}

bool GJFParser::is_integer(std::string_view s) {
    return core::text::parse_c_int32(s).has_value();
}

std::string GJFParser::trim(std::string_view s) {
    return std::string(trim_view(s));
}

// Pieces are split on every delimiter, keeping empty inner pieces. "a,,b" gives {"a", "", "b"},
// while "a,b," gives {"a", "b"} with no trailing empty piece, and an empty input gives none.
std::vector<std::string> GJFParser::split_string(std::string_view s, char delimiter) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t end = s.find(delimiter, begin);
        if (end == std::string_view::npos) {
            end = s.size();
        }
        pieces.emplace_back(s.substr(begin, end - begin));
        begin = end + 1;
    }
    return pieces;
}

// Three numeric coordinate tokens mark a Cartesian line and reject it at once. Otherwise the line
// needs an odd count of 1 to 7 tokens, with an integer at every odd position. "O 1 R1" passes; "C
// 0.0 0.0 0.0" does not.
bool GJFParser::looks_like_zmatrix_atom_tokens(const std::vector<std::string>& tokens) {
    if (tokens.empty()) {
        return false;
    }
    if (tokens.size() >= 4) {
        const std::size_t first = first_coordinate_index(tokens, 5);
        if (is_number(tokens[first]) && is_number(tokens[first + 1]) &&
            is_number(tokens[first + 2])) {
            return false;
        }
    }
    if (tokens.size() % 2 == 0 || tokens.size() > 7) {
        return false;
    }
    for (std::size_t i = 1; i < tokens.size(); i += 2) {
        if (!is_integer(tokens[i])) {
            return false;
        }
    }
    return true;
}

// The name must have at least two characters and start with a letter or underscore. It also needs
// a digit or underscore after the first character, so "R1" and "A_b" pass while "R" and "CH" fail.
bool GJFParser::looks_like_zmatrix_variable_name(std::string_view s) {
    if (s.size() < 2 || !(is_letter(s[0]) || s[0] == '_')) {
        return false;
    }
    bool has_digit_or_underscore = false;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (!is_name_char(s[i])) {
            return false;
        }
        if (is_digit(s[i]) || s[i] == '_') {
            has_digit_or_underscore = true;
        }
    }
    return has_digit_or_underscore;
}

// Unlike the Z-matrix name test, a single letter such as "x" is enough. Surrounding blanks are
// trimmed first.
bool GJFParser::looks_like_coordinate_variable_name(std::string_view s) {
    const std::string_view trimmed = trim_view(s);
    if (trimmed.empty() || !(is_letter(trimmed[0]) || trimmed[0] == '_')) {
        return false;
    }
    for (char c : trimmed) {
        if (!is_name_char(c)) {
            return false;
        }
    }
    return true;
}

// Needs '=' with a valid coordinate name before it and a non-empty value after it. "x1 = 0.5"
// passes; "x1 =" does not.
bool GJFParser::looks_like_cartesian_variable_line(std::string_view line) {
    const std::string_view trimmed = trim_view(line);
    const std::size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    return looks_like_coordinate_variable_name(trim_view(trimmed.substr(0, eq))) &&
           !trim_view(trimmed.substr(eq + 1)).empty();
}

// Three shapes are accepted: a number, a name with an optional leading sign such as "-x1", or a
// mix of digits, names and the characters ()*+-./[] with at least one letter or underscore, such
// as "2*a+0.5". "1+2" and "a b" fail.
bool GJFParser::looks_like_coordinate_expression(std::string_view s) {
    const std::string_view trimmed = trim_view(s);
    if (trimmed.empty()) {
        return false;
    }
    if (is_number(trimmed)) {
        return true;
    }
    std::string_view unsigned_text = trimmed;
    if (unsigned_text.front() == '+' || unsigned_text.front() == '-') {
        unsigned_text.remove_prefix(1);
    }
    if (looks_like_coordinate_variable_name(unsigned_text)) {
        return true;
    }
    bool has_name_start = false;
    for (char c : trimmed) {
        if (is_letter(c) || c == '_') {
            has_name_start = true;
        } else if (!is_digit(c) && std::string_view("()*+-./[]").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return has_name_start;
}

// Accepts an expression only when it is not a plain number. This is what marks a Cartesian block
// as symbolic.
bool GJFParser::looks_like_coordinate_symbol_token(std::string_view s) {
    const std::string_view trimmed = trim_view(s);
    return !trimmed.empty() && !is_number(trimmed) && looks_like_coordinate_expression(trimmed);
}

// The trimmed text is always kept. A numeric value is set only when parse_c_real reports Ok, so a
// symbolic token leaves it empty. An out-of-range number throws instead of being dropped.
CoordinateValue GJFParser::parse_coordinate_value_token(std::string_view token) {
    const std::string_view trimmed = trim_view(token);
    if (!looks_like_coordinate_expression(trimmed)) {
        throw GJFParseException("Invalid coordinate value: " + std::string(token));
    }
    CoordinateValue value;
    value.text = std::string(trimmed);
    const core::text::RealNumber number = core::text::parse_c_real(trimmed);
    if (number.status == core::text::NumberStatus::OutOfRange) {
        throw GJFParseException("Invalid coordinate value: " + std::string(token));
    }
    if (number.status == core::text::NumberStatus::Ok) {
        value.value = number.value;
    }
    return value;
}

// Reads "name = value" split at the first '=', or otherwise the first token as name and the rest
// joined as value. A line with no tokens gives an empty name and value, which callers reject.
ZMatrixVariable GJFParser::parse_name_value_definition_line(std::string_view line) {
    const std::string_view trimmed = trim_view(line);
    const std::size_t eq = trimmed.find('=');
    if (eq != std::string_view::npos) {
        return {std::string(trim_view(trimmed.substr(0, eq))),
                std::string(trim_view(trimmed.substr(eq + 1)))};
    }
    const std::vector<std::string> tokens = tokenize_molecule_spec_line(trimmed, 0);
    if (tokens.empty()) {
        return {};
    }
    return {tokens[0], join_tokens(tokens, 1)};
}

}  // namespace tarn::input::gaussian

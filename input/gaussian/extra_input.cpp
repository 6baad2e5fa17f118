// Extra input sections: the kind catalogue, cutting each kind's text from
// the job's lines, and the connectivity table.
//
// The sequence of kinds a route asks for is built in extra_input_order.cpp.

#include "input/gaussian/extra_input.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/text.hpp"

namespace tarn::input::gaussian {

namespace {

using core::text::trim_view;
using Mode = ExtraInputReadingMode;

struct KindInfo {
    const char* name;
    Mode mode;
};

constexpr std::array<KindInfo, 56> kKinds{{
    {"Unknown", Mode::Block},
    {"Connectivity specifications", Mode::Block},
    {"Alterations to frozen atoms", Mode::Block},
    {"Modifications to coordinates", Mode::Block},
    {"2nd title and molecule specification", Mode::TitleAndMolecule},
    {"Connectivity specs. for 2nd set of coordinates", Mode::Block},
    {"2nd alterations to frozen atoms", Mode::Block},
    {"Modifications to 2nd set of coordinates", Mode::Block},
    {"3rd title and initial TS structure", Mode::TitleAndMolecule},
    {"Connectivity specs. for 3rd set of coordinates", Mode::Block},
    {"3rd alterations to frozen atoms", Mode::Block},
    {"Modifications to 3rd set of coordinates", Mode::Block},
    {"PDB secondary structure information", Mode::Block},
    {"Atomic masses", Mode::Block},
    {"External", Mode::Block},
    {"Link-specific input", Mode::Block},
    {"Molecular Mechanics parameters", Mode::Block},
    {"Frequency of interest", Mode::Block},
    {"Background charge distribution", Mode::Block},
    {"BOMD/ADMP input", Mode::Block},
    {"PCM input", Mode::Block},
    {"Coordinates for IRC table", Mode::Block},
    {"Harmonic constraints", Mode::Block},
    {"Semi-empirical parameters (Gaussian format)", Mode::Block},
    {"Semi-empirical parameters (MOPAC format)", Mode::Block},
    {"Basis set specification", Mode::Block},
    {"Basis set alterations", Mode::Block},
    {"Finite field coefficients", Mode::Block},
    {"ECP specification", Mode::Block},
    {"Density fitting basis set specification", Mode::Block},
    {"PCM solvation model input", Mode::Block},
    {"DFTB parameters", Mode::Block},
    {"Source for initial guess", Mode::Block},
    {"Symmetry types to combine", Mode::SingleLine},
    {"Orbital specifications (separate \u03b1 & \u03b2)", Mode::Block},
    {"Orbital alterations (separate \u03b1 & \u03b2)", Mode::Block},
    {"Orbital reordering (separate \u03b1 & \u03b2)", Mode::Block},
    {"# Orbitals/GVB pair", Mode::SingleLine},
    {"Weights for CAS state averaging", Mode::Block},
    {"States of interest for spin orbit coupling", Mode::SingleLine},
    {"Orbital freezing information", Mode::Block},
    {"EPT orbitals to refine", Mode::Block},
    {"Atoms list for spin-spin coupling constants", Mode::Block},
    {"Alternate atomic radii", Mode::Block},
    {"Antechamber output file", Mode::Block},
    {"Data for electrostatic properties", Mode::Block},
    {"NBO input", Mode::EndBlock},
    {"Harmonic Normal Mode selection", Mode::Block},
    {"Hindered Rotor input", Mode::Block},
    {"Anharmonic Normal Mode selection", Mode::Block},
    {"Input for Anharmonic", Mode::Block},
    {"Input for FCHT", Mode::Block},
    {"Atom list for Pickett file generation", Mode::NumberList},
    {"ACID output filename", Mode::Block},
    {"PROAIMS output filename", Mode::SingleLine},
    {"Matrix element filename", Mode::Block},
}};

const KindInfo* kind_info(ExtraInputSectionKind kind) {
    const auto value = static_cast<std::uint32_t>(kind);
    return value < kKinds.size() ? &kKinds[value] : nullptr;
}

// ---------------------------------------------------------------------------
// Connectivity lines

std::string incomplete_pair_message(std::string_view trimmed) {
    return "Incomplete connectivity pair in line: " + std::string(trimmed);
}

/// Checks one connectivity line against the atom count: atom and partner
/// indices, and that every partner has an order. Orders are read later.
void check_connectivity_line(std::string_view line, std::size_t atom_count,
                             ExtraInputSectionKind kind) {
    const std::string_view trimmed = trim_view(line);
    const std::vector<std::string> words = core::text::split_whitespace(trimmed);
    if (words.empty()) {
        return;
    }
    const std::string outside = std::string(extra_input_section_kind_name(kind)) +
                                " references atom index outside the geometry atom count";
    if (parse_connectivity_atom_index(words[0], trimmed) >= atom_count) {
        throw GJFParseException(outside);
    }
    if (words.size() == 2) {
        throw GJFParseException(incomplete_pair_message(trimmed));
    }
    for (std::size_t k = 1; k < words.size(); k += 2) {
        if (parse_connectivity_atom_index(words[k], trimmed) >= atom_count) {
            throw GJFParseException(outside);
        }
        if (k + 1 >= words.size()) {
            throw GJFParseException(incomplete_pair_message(trimmed));
        }
    }
}

bool holds_connectivity_lines(ExtraInputSectionKind kind) {
    return kind == ExtraInputSectionKind::Connectivity ||
           kind == ExtraInputSectionKind::SecondConnectivity ||
           kind == ExtraInputSectionKind::ThirdConnectivity;
}

void check_connectivity_text(const std::string& text, std::size_t atom_count,
                             ExtraInputSectionKind kind) {
    for (const std::string& line : split_job_lines(text)) {
        if (!is_blank_line(line)) {
            check_connectivity_line(line, atom_count, kind);
        }
    }
}

// ---------------------------------------------------------------------------
// Reading modes

std::string read_block(LineCursor& cursor) {
    return join_lines(cursor.consume_blank_terminated_block_lines());
}

std::string read_title_and_molecule(LineCursor& cursor, ExtraInputSectionKind kind) {
    const std::vector<std::string> title = cursor.consume_blank_terminated_block_lines();
    if (title.empty()) {
        return {};
    }
    const std::vector<std::string> molecule = cursor.consume_blank_terminated_block_lines();
    if (molecule.empty()) {
        const char* name = kind == ExtraInputSectionKind::SecondTitleAndMolecule
                               ? "QST2/QST3 second title and molecule section"
                               : "QST3 third title and molecule section";
        throw GJFParseException(std::string("Incomplete ") + name +
                                ": missing molecule specification block");
    }
    return join_lines(title) + "\n\n" + join_lines(molecule);
}

std::string read_single_line(LineCursor& cursor) {
    cursor.skip_blank_lines();
    if (cursor.at_end()) {
        return {};
    }
    return cursor.lines[cursor.index++];
}

/// Words made only of digits, commas and dashes ("1-5,8 12").
bool is_number_list_line(std::string_view line) {
    const std::vector<std::string> words = core::text::split_whitespace(trim_view(line));
    if (words.empty()) {
        return false;
    }
    for (const std::string& word : words) {
        for (char c : word) {
            if (!((c >= '0' && c <= '9') || c == ',' || c == '-')) {
                return false;
            }
        }
    }
    return true;
}

std::string read_number_list(LineCursor& cursor) {
    cursor.skip_blank_lines();
    if (cursor.at_end()) {
        return {};
    }
    if (!is_number_list_line(cursor.lines[cursor.index])) {
        return cursor.lines[cursor.index++];
    }
    std::vector<std::string> collected;
    while (!cursor.at_end() && is_number_list_line(cursor.lines[cursor.index])) {
        collected.push_back(cursor.lines[cursor.index++]);
    }
    return join_lines(collected);
}

bool ends_nbo_input(std::string_view line) {
    return core::text::contains_ascii_case_insensitive(trim_view(line), "$end");
}

std::string read_end_block(LineCursor& cursor) {
    cursor.skip_blank_lines();
    std::vector<std::string> collected;
    while (!cursor.at_end()) {
        const std::string& line = cursor.lines[cursor.index];
        if (is_blank_line(line)) {
            cursor.skip_blank_lines();
            break;
        }
        collected.push_back(line);
        ++cursor.index;
        if (ends_nbo_input(line)) {
            break;
        }
    }
    return join_lines(collected);
}

std::string read_section_text(LineCursor& cursor, ExtraInputSectionKind kind) {
    switch (extra_input_section_reading_mode(kind)) {
        case Mode::Block: return read_block(cursor);
        case Mode::TitleAndMolecule: return read_title_and_molecule(cursor, kind);
        case Mode::SingleLine: return read_single_line(cursor);
        case Mode::NumberList: return read_number_list(cursor);
        case Mode::EndBlock: return read_end_block(cursor);
    }
    return read_block(cursor);
}

// ---------------------------------------------------------------------------
// Renumbering

std::pair<std::uint64_t, std::uint64_t> ordered(std::uint64_t i, std::uint64_t j) {
    return i <= j ? std::pair{i, j} : std::pair{j, i};
}

bool joins(const Bond& bond, std::uint64_t a, std::uint64_t b) {
    return bond.atom1 == a && bond.atom2 == b;
}

/// Position of atom `index` after atom `from` is moved to `to`.
std::uint64_t moved_index(std::uint64_t index, std::uint64_t from, std::uint64_t to) {
    if (index == from) {
        return to;
    }
    if (from < to && index > from && index <= to) {
        return index - 1;
    }
    if (from > to && index >= to && index < from) {
        return index + 1;
    }
    return index;
}

}  // namespace

// ---------------------------------------------------------------------------
// Kinds

const char* extra_input_section_kind_name(ExtraInputSectionKind kind) {
    const KindInfo* info = kind_info(kind);
    return info != nullptr ? info->name : "Unknown";
}

const char* extra_input_reading_mode_name(ExtraInputReadingMode mode) {
    switch (mode) {
        case Mode::Block: return "block";
        case Mode::TitleAndMolecule: return "title and molecule";
        case Mode::SingleLine: return "single line";
        case Mode::NumberList: return "number list";
        case Mode::EndBlock: return "$end block";
    }
    return "unknown";
}

ExtraInputReadingMode extra_input_section_reading_mode(ExtraInputSectionKind kind) {
    const KindInfo* info = kind_info(kind);
    return info != nullptr ? info->mode : Mode::Block;
}

bool extra_input_section_requires_blank_line(ExtraInputSectionKind kind) {
    const Mode mode = extra_input_section_reading_mode(kind);
    return mode == Mode::Block || mode == Mode::TitleAndMolecule;
}

// ---------------------------------------------------------------------------
// Sections

ExtraInputSection::ExtraInputSection(ExtraInputSectionKind kind, std::string text)
    : kind_(kind) {
    if (kind != ExtraInputSectionKind::Connectivity) {
        content_ = std::move(text);
        return;
    }
    ConnectivitySection table;
    table.parse_from_lines(split_job_lines(text));
    content_ = std::move(table);
}

ExtraInputSection::ExtraInputSection(ConnectivitySection connectivity)
    : kind_(ExtraInputSectionKind::Connectivity), content_(std::move(connectivity)) {}

const ConnectivitySection* ExtraInputSection::connectivity() const {
    return std::get_if<ConnectivitySection>(&content_);
}

ConnectivitySection* ExtraInputSection::connectivity() {
    return std::get_if<ConnectivitySection>(&content_);
}

const std::string* ExtraInputSection::text() const {
    return std::get_if<std::string>(&content_);
}

std::vector<ExtraInputSection> read_extra_input_sections(
    LineCursor& cursor, const std::vector<ExtraInputSectionKind>& expected,
    const GeomSection* geometry) {
    const std::size_t atom_count = geometry != nullptr ? geometry->atoms.size() : 0;
    std::vector<ExtraInputSection> sections;
    for (const ExtraInputSectionKind kind : expected) {
        LineCursor probe = cursor;
        probe.skip_blank_lines();
        if (probe.at_end()) {
            break;
        }
        std::string text = read_section_text(cursor, kind);
        if (text.empty()) {
            break;
        }
        if (holds_connectivity_lines(kind) && atom_count > 0) {
            check_connectivity_text(text, atom_count, kind);
        }
        sections.emplace_back(kind, std::move(text));
    }
    while (true) {
        std::string text = read_block(cursor);
        if (text.empty()) {
            break;
        }
        sections.emplace_back(ExtraInputSectionKind::Unknown, std::move(text));
    }
    return sections;
}

// ---------------------------------------------------------------------------
// Connectivity

std::uint64_t parse_connectivity_atom_index(std::string_view token, std::string_view line) {
    const std::optional<std::int32_t> value = core::text::parse_c_int32(token);
    if (!value) {
        throw GJFParseException("Invalid connectivity atom index '" + std::string(token) +
                                "' in line: " + std::string(line));
    }
    if (*value < 1) {
        throw GJFParseException(
            "Connectivity atom indices must be positive 1-based integers in line: " +
            std::string(line));
    }
    return static_cast<std::uint64_t>(*value - 1);
}

void ConnectivitySection::parse_from_lines(const std::vector<std::string>& lines) {
    std::vector<Bond> parsed;
    for (const std::string& line : lines) {
        // A line of form feeds or vertical tabs is blank too: it has no words.
        if (is_blank_line(line)) {
            continue;
        }
        const std::string_view trimmed = trim_view(line);
        const std::vector<std::string> words = core::text::split_whitespace(trimmed);
        const std::uint64_t atom = parse_connectivity_atom_index(words[0], trimmed);
        if (words.size() == 2) {
            throw GJFParseException(incomplete_pair_message(trimmed));
        }
        for (std::size_t k = 1; k < words.size(); k += 2) {
            const std::uint64_t partner = parse_connectivity_atom_index(words[k], trimmed);
            if (k + 1 >= words.size()) {
                throw GJFParseException(incomplete_pair_message(trimmed));
            }
            const std::string& order = words[k + 1];
            // An order out of range keeps the C library's value (inf or 0).
            const core::text::RealNumber number = core::text::parse_c_real(order);
            if (number.status == core::text::NumberStatus::Invalid) {
                throw GJFParseException("Invalid connectivity bond order '" + order +
                                        "' in line: " + std::string(trimmed));
            }
            const auto [a, b] = ordered(atom, partner);
            parsed.push_back({a, b, number.value});
        }
    }
    bonds = std::move(parsed);
}

double ConnectivitySection::get_bond_order(std::uint64_t i, std::uint64_t j) const {
    const auto [a, b] = ordered(i, j);
    for (const Bond& bond : bonds) {
        if (joins(bond, a, b)) {
            return bond.order;
        }
    }
    return 0.0;
}

void ConnectivitySection::set_bond_order(std::uint64_t i, std::uint64_t j, double order) {
    // Plain variables, not a structured binding: lambdas capture them on
    // every compiler.
    const auto ends = ordered(i, j);
    const std::uint64_t a = ends.first;
    const std::uint64_t b = ends.second;
    const auto first = std::find_if(bonds.begin(), bonds.end(),
                                    [&](const Bond& bond) { return joins(bond, a, b); });
    if (first == bonds.end()) {
        if (order > 0.0) {
            bonds.push_back({a, b, order});
        }
        return;
    }
    if (order <= 0.0) {
        std::erase_if(bonds, [&](const Bond& bond) { return joins(bond, a, b); });
        return;
    }
    first->order = order;
}

void ConnectivitySection::remove_bond(std::uint64_t i, std::uint64_t j) {
    set_bond_order(i, j, 0.0);
}

std::vector<std::uint64_t> ConnectivitySection::get_connected_atoms(std::uint64_t i) const {
    std::vector<std::uint64_t> out;
    for (const Bond& bond : bonds) {
        if (bond.atom1 == i) {
            out.push_back(bond.atom2);
        } else if (bond.atom2 == i) {
            out.push_back(bond.atom1);
        }
    }
    return out;
}

void ConnectivitySection::insert_atom(std::uint64_t i) {
    for (Bond& bond : bonds) {
        if (bond.atom1 >= i) {
            ++bond.atom1;
        }
        if (bond.atom2 >= i) {
            ++bond.atom2;
        }
    }
}

void ConnectivitySection::remove_atom(std::uint64_t i) {
    std::erase_if(bonds, [&](const Bond& bond) { return bond.atom1 == i || bond.atom2 == i; });
    for (Bond& bond : bonds) {
        if (bond.atom1 > i) {
            --bond.atom1;
        }
        if (bond.atom2 > i) {
            --bond.atom2;
        }
    }
}

void ConnectivitySection::move_atom(std::uint64_t from, std::uint64_t to) {
    if (from == to) {
        return;
    }
    for (Bond& bond : bonds) {
        bond.atom1 = moved_index(bond.atom1, from, to);
        bond.atom2 = moved_index(bond.atom2, from, to);
        if (bond.atom1 > bond.atom2) {
            std::swap(bond.atom1, bond.atom2);
        }
    }
}

}  // namespace tarn::input::gaussian

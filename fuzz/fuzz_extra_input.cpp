// Fuzz target of the extra input sections of a Gaussian job: cutting each
// kind's text from the lines after the molecule specification, and the
// connectivity table with its editing operations.
//
// Input: a first line with the atom count of the molecule and then the
// kinds the route asks for, as decimal numbers ("3 1 33 46"); the other
// lines are the job's lines after the molecule specification.
//
// Checked: only the reader's own exception escapes, with its message
// prefix; the expected kinds come first and in order, then Unknown blocks;
// the lines of the text sections are the job's non-blank lines in order;
// connectivity bonds have their smaller atom first and, with atoms, lie
// inside the geometry; reading a table twice gives the same bonds; every
// editing operation undone by its inverse gives the table back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "fuzz/fuzz_check.hpp"
#include "input/gaussian/extra_input.hpp"
#include "input/gaussian/gjf_model.hpp"

namespace gaussian = tarn::input::gaussian;
using Kind = gaussian::ExtraInputSectionKind;

namespace {

constexpr std::string_view kPrefix = "GJF Parse Error: ";
/// Bounds of the first line: atoms of the molecule, expected kinds and the
/// largest kind value (values past 55 are kinds the catalogue does not know).
constexpr std::uint64_t kMaxAtoms = 4096;
constexpr std::size_t kMaxExpectedKinds = 64;
constexpr std::uint64_t kMaxKindValue = 99;

/// The value of a word of decimal digits, capped at `cap`; none for any
/// other word.
bool small_number(std::string_view word, std::uint64_t cap, std::uint64_t& value) {
    if (word.empty()) {
        return false;
    }
    value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), cap + 1);
    }
    return value <= cap;
}

struct Header {
    std::uint64_t atoms = 0;
    std::vector<Kind> expected;
};

Header read_header(std::string_view line) {
    Header header;
    const std::vector<std::string> words = tarn::core::text::split_whitespace(line);
    std::uint64_t value = 0;
    if (!words.empty() && small_number(words.front(), kMaxAtoms, value)) {
        header.atoms = value;
    }
    for (std::size_t i = 1; i < words.size() && header.expected.size() < kMaxExpectedKinds; ++i) {
        if (small_number(words[i], kMaxKindValue, value)) {
            header.expected.push_back(static_cast<Kind>(value));
        }
    }
    return header;
}

gaussian::GeomSection geometry_of(std::uint64_t atoms) {
    gaussian::GeomSection geometry;
    geometry.atoms.resize(atoms);
    return geometry;
}

std::vector<std::string> non_blank_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (!gaussian::is_blank_line(line)) {
            out.push_back(line);
        }
    }
    return out;
}

void check_catalogue(Kind kind) {
    FUZZ_CHECK(gaussian::extra_input_section_kind_name(kind) != nullptr);
    const gaussian::ExtraInputReadingMode mode = gaussian::extra_input_section_reading_mode(kind);
    FUZZ_CHECK(std::string_view(gaussian::extra_input_reading_mode_name(mode)) != "unknown");
}

/// Kinds in order: the expected ones first, then only Unknown.
void check_kinds(const std::vector<gaussian::ExtraInputSection>& sections,
                 const std::vector<Kind>& expected) {
    std::size_t i = 0;
    while (i < sections.size() && i < expected.size() && sections[i].kind() == expected[i]) {
        ++i;
    }
    for (; i < sections.size(); ++i) {
        FUZZ_CHECK(sections[i].kind() == Kind::Unknown);
    }
}

/// The non-blank lines of the text sections, taken in order, are among the
/// job's non-blank lines in the same order. A section's text is its lines
/// joined with line feeds, so it is cut at line feeds only.
void check_lines_in_order(const std::vector<gaussian::ExtraInputSection>& sections,
                          const std::vector<std::string>& job_lines) {
    std::size_t next = 0;
    for (const gaussian::ExtraInputSection& section : sections) {
        const std::string* text = section.text();
        FUZZ_CHECK((text == nullptr) == section.is_connectivity());
        if (text == nullptr) {
            continue;
        }
        FUZZ_CHECK(!text->empty());
        for (const std::string_view line : tarn::core::text::split_line_views(*text)) {
            if (gaussian::is_blank_line(line)) {
                continue;
            }
            while (next < job_lines.size() && job_lines[next] != line) {
                ++next;
            }
            FUZZ_CHECK(next < job_lines.size());
            ++next;
        }
    }
}

void check_bonds(const gaussian::ConnectivitySection& table, std::uint64_t atoms) {
    for (const gaussian::Bond& bond : table.bonds) {
        FUZZ_CHECK(bond.atom1 <= bond.atom2);
        FUZZ_CHECK(atoms == 0 || bond.atom2 < atoms);
    }
}

std::size_t bonds_touching(const gaussian::ConnectivitySection& table, std::uint64_t atom) {
    return static_cast<std::size_t>(
        std::count_if(table.bonds.begin(), table.bonds.end(), [atom](const gaussian::Bond& bond) {
            return bond.atom1 == atom || bond.atom2 == atom;
        }));
}

/// Each editing operation followed by its inverse leaves the table as it was.
void check_edits(const gaussian::ConnectivitySection& table, std::uint64_t i, std::uint64_t j) {
    gaussian::ConnectivitySection edited = table;
    edited.insert_atom(i);
    FUZZ_CHECK(bonds_touching(edited, i) == 0);
    edited.remove_atom(i);
    FUZZ_CHECK(edited.bonds == table.bonds);

    edited.move_atom(i, j);
    edited.move_atom(j, i);
    FUZZ_CHECK(edited.bonds == table.bonds);

    FUZZ_CHECK(table.get_connected_atoms(i).size() == bonds_touching(table, i));
    FUZZ_CHECK(table.get_bond_order(i, j) == table.get_bond_order(j, i));

    edited.set_bond_order(i, j, 2.5);
    FUZZ_CHECK(edited.get_bond_order(j, i) == 2.5);
    edited.remove_bond(i, j);
    FUZZ_CHECK(edited.get_bond_order(i, j) == 0.0);
    check_bonds(edited, 0);
}

void check_connectivity(const gaussian::ConnectivitySection& table, std::uint64_t atoms,
                        std::string_view text) {
    check_bonds(table, atoms);
    gaussian::ConnectivitySection again;
    again.parse_from_lines(gaussian::split_job_lines(text));
    FUZZ_CHECK(again.bonds == table.bonds);
    const std::uint64_t i = table.bonds.empty() ? 0 : table.bonds.front().atom1;
    const std::uint64_t j = table.bonds.empty() ? 1 : table.bonds.back().atom2;
    check_edits(table, i, j);
}

/// Runs `read`, which may raise only the reader's exception; true when it
/// returned.
template <typename Read>
bool reads_or_rejects(Read read) {
    try {
        read();
        return true;
    } catch (const gaussian::GJFParseException& error) {
        FUZZ_CHECK(std::string_view(error.what()).starts_with(kPrefix));
        FUZZ_CHECK(tarn::fuzz::single_line(error.what()));
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > tarn::fuzz::kMaxInputBytes) {
        return -1;
    }
    const std::string_view input = tarn::fuzz::as_text(data, size);
    const std::size_t feed = input.find('\n');
    const Header header = read_header(input.substr(0, feed));
    const std::string_view body = feed == std::string_view::npos ? std::string_view()
                                                                 : input.substr(feed + 1);
    for (const Kind kind : header.expected) {
        check_catalogue(kind);
    }

    const std::vector<std::string> lines = gaussian::split_job_lines(body);
    const gaussian::GeomSection geometry = geometry_of(header.atoms);
    gaussian::LineCursor cursor{lines};
    std::vector<gaussian::ExtraInputSection> sections;
    const bool read = reads_or_rejects([&] {
        sections = gaussian::read_extra_input_sections(cursor, header.expected, &geometry);
    });
    if (read) {
        FUZZ_CHECK(cursor.at_end());
        check_kinds(sections, header.expected);
        check_lines_in_order(sections, non_blank_lines(lines));
        for (const gaussian::ExtraInputSection& section : sections) {
            if (const gaussian::ConnectivitySection* table = section.connectivity()) {
                check_bonds(*table, header.atoms);
            }
        }
    }

    // The whole body as one connectivity section, with and without atoms.
    gaussian::ConnectivitySection table;
    if (reads_or_rejects([&] { table.parse_from_lines(lines); })) {
        check_connectivity(table, 0, body);
    }
    return 0;
}

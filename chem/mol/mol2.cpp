/*
 * Parses Tripos MOL2 text, which may hold several @<TRIPOS>MOLECULE records, into Molecule values
 * in a FormatParseResult. parseMol2 splits the lines at each MOLECULE header and runs one
 * RecordReader per record. The reader cuts its record into sections, reads the MOLECULE section
 * first for the counts, then ATOM, BOND and optional SUBSTRUCTURE lines, and finally compares the
 * counts with what was accepted. Atom lines fill a map from file atom id to position in the
 * molecule, and bonds and substructure roots are resolved through that map, so atoms must be read
 * before either. Diagnostics carry the 1-based record number and the 1-based line number in the
 * whole text.
 */
#include "chem/mol/mol2.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "chem/elements.hpp"
#include "chem/mol/io.hpp"
#include "core/text.hpp"

namespace tarn::chem::mol {
namespace {

namespace text = core::text;

using Lines = std::vector<std::string_view>;

constexpr std::string_view kSectionPrefix = "@<TRIPOS>";

/// The section name of a header line ("ATOM" for "@<TRIPOS>atom"), or no
/// value when the line is not a section header.
std::optional<std::string> sectionName(std::string_view line) {
    // Leading and trailing blanks are ignored, and the prefix match ignores case, so "
    // @<tripos>atom " also names ATOM.
    const std::string_view trimmed = text::trim_view(line);
    if (!text::starts_with_ascii_case_insensitive(trimmed, kSectionPrefix)) {
        return std::nullopt;
    }
    return text::to_upper_copy(trimmed.substr(kSectionPrefix.size()));
}

/// A section: its header line index and its content lines [begin, end).
struct Section {
    // Upper-cased section name, compared against "MOLECULE", "ATOM", "BOND" and "SUBSTRUCTURE".
    std::string name;
    std::size_t header = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Values declared on the MOLECULE counts line; they are checked against the accepted lines only
// after all sections are read.
struct Counts {
    int atoms = 0;
    int bonds = 0;
    int substructures = 0;
};

/// Reads one MOLECULE record (lines [begin, end), record number `record`).
class RecordReader {
public:
    RecordReader(FormatParseResult& result, const Mol2ParseOptions& options, const Lines& lines,
                 std::size_t record)
        : result_(result), options_(options), lines_(lines), record_(record) {}

    void read(std::size_t begin, std::size_t end);

private:
    // The line index is 0-based over the whole text, so adding 1 gives the line number shown to
    // the user.
    void error(std::size_t index, std::string message) {
        detail::addError(result_, record_, index + 1, std::move(message));
    }
    void warn(std::size_t index, std::string message) {
        // In strict mode this records an error instead of a warning.
        detail::addWarningOrError(result_, options_.strict, record_, index + 1, std::move(message));
    }

    std::vector<Section> splitSections(std::size_t begin, std::size_t end) const;
    bool readMoleculeSection(const Section& section);
    void readAtoms(const Section& section);
    void readAtomLine(std::size_t index);
    std::string elementFor(const std::string& atom_type, const std::string& atom_name,
                           Atom& atom) const;
    void readBonds(const Section& section);
    void readBondLine(std::size_t index);
    void readSubstructures(const Section& section);
    void readSubstructureLine(std::size_t index);
    void checkCounts(std::size_t counts_line);

    FormatParseResult& result_;
    const Mol2ParseOptions& options_;
    const Lines& lines_;
    std::size_t record_;
    Molecule molecule_;
    Counts counts_;
    // Maps a file atom id to its position in molecule_.atoms; only atoms whose lines were accepted
    // appear here.
    std::unordered_map<int, std::size_t> atom_index_;
    std::unordered_set<int> bond_ids_;
    // Atom positions stored smaller first, so a bond 3-5 and a later bond 5-3 count as the same
    // pair.
    std::set<std::pair<std::size_t, std::size_t>> bonded_pairs_;
    std::unordered_set<int> substructure_ids_;
};

std::vector<Section> RecordReader::splitSections(std::size_t begin, std::size_t end) const {
    std::vector<Section> sections;
    for (std::size_t i = begin; i < end; ++i) {
        if (auto name = sectionName(lines_[i])) {
            if (!sections.empty()) {
                sections.back().end = i;
            }
            sections.push_back(Section{std::move(*name), i, i + 1, end});
        }
    }
    return sections;
}

bool RecordReader::readMoleculeSection(const Section& section) {
    // Name, counts, molecule type and charge type are the four lines that must be present; a
    // status-bits line and comment lines are optional.
    if (section.end - section.begin < 4) {
        error(section.header, "MOL2 molecule section requires name, counts, type and charge type");
        return false;
    }
    const std::size_t counts_index = section.begin + 1;
    const std::vector<std::string> tokens = text::split_whitespace(lines_[counts_index]);
    // The atom and bond counts are required; a third substructure count is optional and reads as 0
    // when absent or not an integer.
    bool valid = tokens.size() >= 2 && text::try_parse_int(tokens[0], counts_.atoms) &&
                 text::try_parse_int(tokens[1], counts_.bonds);
    if (valid && tokens.size() >= 3 && !text::try_parse_int(tokens[2], counts_.substructures)) {
        counts_.substructures = 0;
    }
    if (!valid || counts_.atoms < 0 || counts_.bonds < 0 || counts_.substructures < 0) {
        error(counts_index, "invalid MOL2 counts line");
        return false;
    }
    molecule_.name = text::trim(lines_[section.begin]);
    molecule_.molecule_type = text::trim(lines_[section.begin + 2]);
    molecule_.charge_type = text::trim(lines_[section.begin + 3]);
    if (section.end - section.begin >= 5) {
        molecule_.status_bits = text::trim(lines_[section.begin + 4]);
    }
    // Lines from the sixth onwards form the comment, joined with newlines.
    for (std::size_t i = section.begin + 5; i < section.end; ++i) {
        if (i > section.begin + 5) {
            molecule_.comment += '\n';
        }
        molecule_.comment += lines_[i];
    }
    return true;
}

void RecordReader::read(std::size_t begin, std::size_t end) {
    const std::vector<Section> sections = splitSections(begin, end);
    // The record always begins at a MOLECULE header, so the first section is never empty and is
    // that header's section.
    const Section& molecule_section = sections.front();
    const Section* atoms = nullptr;
    const Section* bonds = nullptr;
    const Section* substructures = nullptr;
    std::vector<const Section*> unsupported;
    for (std::size_t i = 1; i < sections.size(); ++i) {
        const Section& section = sections[i];
        const Section** slot = nullptr;
        if (section.name == "ATOM") {
            slot = &atoms;
        } else if (section.name == "BOND") {
            slot = &bonds;
        } else if (section.name == "SUBSTRUCTURE") {
            slot = &substructures;
        } else {
            unsupported.push_back(&section);
            continue;
        }
        // The first section of each kind is kept; a repeated one is reported and ignored.
        if (*slot != nullptr) {
            error(section.header, "duplicate MOL2 @<TRIPOS>" + section.name + " section");
        } else {
            *slot = &section;
        }
    }
    // No molecule is added for this record when the MOLECULE section or the ATOM section is
    // unusable; after that point the molecule is added even when line errors were recorded.
    if (!readMoleculeSection(molecule_section)) {
        return;
    }
    if (atoms == nullptr) {
        error(molecule_section.header, "MOL2 record does not contain an ATOM section");
        return;
    }
    readAtoms(*atoms);
    if (bonds != nullptr) {
        readBonds(*bonds);
    } else if (counts_.bonds != 0) {
        error(molecule_section.header, "MOL2 counts declare bonds but no BOND section is present");
    }
    if (options_.read_substructures) {
        if (substructures != nullptr) {
            readSubstructures(*substructures);
        } else if (counts_.substructures != 0) {
            warn(molecule_section.header,
                 "MOL2 counts declare substructures but no SUBSTRUCTURE section is present");
        }
    }
    for (const Section* section : unsupported) {
        warn(section->header, "unsupported MOL2 section @<TRIPOS>" + section->name);
    }
    // The counts line is the second line after the MOLECULE header.
    checkCounts(molecule_section.begin + 1);
    result_.molecules.push_back(std::move(molecule_));
}

/// True for a line that holds no data: blank, or a "#" comment. Docking
/// programs write score comments before each MOLECULE header, so in a
/// multi-molecule file they sit at the end of the previous record's last
/// section; MOL2 data lines never begin with "#".
bool isSkippedDataLine(std::string_view line) {
    // The line is known not to be blank here, so the trimmed view has at least one character.
    return text::is_blank_line(line) || text::trim_view(line).front() == '#';
}

void RecordReader::readAtoms(const Section& section) {
    for (std::size_t i = section.begin; i < section.end; ++i) {
        if (!isSkippedDataLine(lines_[i])) {
            readAtomLine(i);
        }
    }
}

// Uses the part of the SYBYL type before the dot, so "C.ar" gives "C" and "N.pl3" gives "N". D and
// T in either case become hydrogen with isotope 2 or 3.
std::string RecordReader::elementFor(const std::string& atom_type, const std::string& atom_name,
                                     Atom& atom) const {
    const std::string_view type = text::trim_view(atom_type);
    const std::string_view stem = type.substr(0, type.find('.'));
    if (stem == "D" || stem == "d" || stem == "T" || stem == "t") {
        atom.isotope = (stem == "D" || stem == "d") ? 2 : 3;
        return "H";
    }
    const bool normalize = options_.normalize_elements;
    std::string element = detail::normalizeElement(stem, normalize);
    if (detail::isKnownElement(element)) {
        return element;
    }
    // Dummy and unusual types (Du, LP, Any): fall back to the atom name.
    const std::string letters = detail::leadingLetters(atom_name);
    // When the atom name has no leading letters, no element can be guessed.
    if (letters.empty()) {
        return "*";
    }
    // A two-letter prefix is tried as a symbol first; otherwise only its first letter is tried.
    // "*" means that neither is a known element.
    if (letters.size() == 2) {
        element = detail::normalizeElement(letters, normalize);
        if (detail::isKnownElement(element)) {
            return element;
        }
    }
    element = letters.substr(0, 1);
    if (normalize) {
        element = elements::normalize_symbol(element);
    }
    return detail::isKnownElement(element) ? element : "*";
}

void RecordReader::readAtomLine(std::size_t index) {
    // Fields are id, name, x, y, z and type, then optional substructure id, substructure name,
    // partial charge and status bits.
    const std::vector<std::string> tokens = text::split_whitespace(lines_[index]);
    if (tokens.size() < 6) {
        error(index, "MOL2 atom line requires at least 6 fields");
        return;
    }
    Atom atom;
    int id = 0;
    // Ids must be positive integers and coordinates finite; the name is taken as written.
    if (!text::try_parse_int(tokens[0], id) || id <= 0 ||
        !detail::tryParseFiniteDouble(tokens[2], atom.x) ||
        !detail::tryParseFiniteDouble(tokens[3], atom.y) ||
        !detail::tryParseFiniteDouble(tokens[4], atom.z)) {
        error(index, "invalid MOL2 atom id or coordinate");
        return;
    }
    if (atom_index_.count(id) != 0) {
        error(index, "duplicate MOL2 atom id");
        return;
    }
    atom.serial = id;
    atom.name = tokens[1];
    atom.atom_type = tokens[5];
    atom.element = elementFor(atom.atom_type, atom.name, atom);
    // The atom is kept; only its element is unknown.
    if (atom.element == "*") {
        warn(index, "MOL2 atom type does not identify a periodic-table element");
    }
    if (tokens.size() >= 7 && !text::try_parse_int(tokens[6], atom.substructure_id)) {
        // A bad substructure id is replaced by 0 and the atom is still kept.
        atom.substructure_id = 0;
        warn(index, "invalid MOL2 atom substructure id");
    }
    if (tokens.size() >= 8) {
        atom.substructure_name = tokens[7];
    }
    if (tokens.size() >= 9) {
        double charge = 0.0;
        if (detail::tryParseFiniteDouble(tokens[8], charge)) {
            atom.partial_charge = charge;
        } else {
            warn(index, "invalid MOL2 atom partial charge");
        }
    }
    // Every token after the charge is joined with single spaces into the status bits.
    for (std::size_t i = 9; i < tokens.size(); ++i) {
        if (i > 9) {
            atom.status_bits += ' ';
        }
        atom.status_bits += tokens[i];
    }
    // The position is recorded before the push, so it equals the new atom's index.
    atom_index_.emplace(id, molecule_.atoms.size());
    molecule_.atoms.push_back(std::move(atom));
}

void RecordReader::readBonds(const Section& section) {
    for (std::size_t i = section.begin; i < section.end; ++i) {
        if (!isSkippedDataLine(lines_[i])) {
            readBondLine(i);
        }
    }
}

/// Bond order from a SYBYL bond type; `known` is false for types this reader
/// does not recognise.
int bondOrderFromType(const std::string& type, bool& connected, bool& known) {
    // A numeric type of zero or more is returned as written. "ar" gives 4, "am", "du" and "un"
    // give 1, and "nc" gives order 0 with no connection. Any other type gives 1 with known false.
    // Case is ignored, so "AR" also gives 4.
    const std::string lowered = text::to_lower_copy(text::trim_view(type));
    connected = true;
    known = true;
    int order = 0;
    if (text::try_parse_int(lowered, order) && order >= 0) {
        return order;
    }
    if (lowered == "ar") {
        return 4;
    }
    if (lowered == "am" || lowered == "du" || lowered == "un") {
        return 1;
    }
    if (lowered == "nc") {
        connected = false;
        return 0;
    }
    known = false;
    return 1;
}

void RecordReader::readBondLine(std::size_t index) {
    const std::vector<std::string> tokens = text::split_whitespace(lines_[index]);
    if (tokens.size() < 4) {
        error(index, "MOL2 bond line requires at least 4 fields");
        return;
    }
    int id = 0;
    int origin = 0;
    int target = 0;
    if (!text::try_parse_int(tokens[0], id) || id <= 0 || !text::try_parse_int(tokens[1], origin) ||
        !text::try_parse_int(tokens[2], target)) {
        error(index, "invalid MOL2 bond id or atom id");
        return;
    }
    // The id is recorded before the atom checks, so the id of a bond rejected below still counts
    // as used.
    if (!bond_ids_.insert(id).second) {
        error(index, "duplicate MOL2 bond id");
        return;
    }
    const auto origin_it = atom_index_.find(origin);
    const auto target_it = atom_index_.find(target);
    if (origin_it == atom_index_.end() || target_it == atom_index_.end()) {
        error(index, "MOL2 bond references an unknown atom id");
        return;
    }
    if (origin_it->second == target_it->second) {
        error(index, "MOL2 self-bond is not valid");
        return;
    }
    const std::pair<std::size_t, std::size_t> pair{std::min(origin_it->second, target_it->second),
                                                   std::max(origin_it->second, target_it->second)};
    // A repeated atom pair is only a warning, but the later bond is still dropped.
    if (!bonded_pairs_.insert(pair).second) {
        warn(index, "duplicate MOL2 bond atom pair");
        return;
    }
    Bond bond;
    // Begin and end keep the file's direction; only the duplicate check uses the ordered pair.
    bond.begin = origin_it->second;
    bond.end = target_it->second;
    bond.id = id;
    bond.type = tokens[3];
    for (std::size_t i = 4; i < tokens.size(); ++i) {
        if (i > 4) {
            bond.status_bits += ' ';
        }
        bond.status_bits += tokens[i];
    }
    bool known = true;
    bond.order = bondOrderFromType(bond.type, bond.connected, known);
    if (!known) {
        warn(index, "unsupported MOL2 bond type; single-bond semantics were used");
    }
    molecule_.bonds.push_back(std::move(bond));
}

void RecordReader::readSubstructures(const Section& section) {
    for (std::size_t i = section.begin; i < section.end; ++i) {
        if (!isSkippedDataLine(lines_[i])) {
            readSubstructureLine(i);
        }
    }
}

void RecordReader::readSubstructureLine(std::size_t index) {
    const std::vector<std::string> tokens = text::split_whitespace(lines_[index]);
    // Every problem on a substructure line is a warning, so substructures never make a record fail
    // outside strict mode.
    if (tokens.size() < 3) {
        warn(index, "MOL2 substructure line requires at least 3 fields");
        return;
    }
    Substructure sub;
    if (!text::try_parse_int(tokens[0], sub.id) || sub.id <= 0) {
        warn(index, "invalid MOL2 substructure id");
        return;
    }
    if (!substructure_ids_.insert(sub.id).second) {
        warn(index, "duplicate MOL2 substructure id");
        return;
    }
    sub.name = tokens[1];
    int root = 0;
    // A root that is not a positive integer is left unset without a warning; only a positive id
    // missing from the atom map is reported.
    if (text::try_parse_int(tokens[2], root) && root > 0) {
        const auto found = atom_index_.find(root);
        if (found != atom_index_.end()) {
            sub.root_atom = found->second;
        } else {
            warn(index, "MOL2 substructure root references an unknown atom id");
        }
    }
    // Tokens 3 to 6, when present, fill these fields in order; missing trailing fields stay empty.
    std::string* const text_fields[] = {&sub.type, &sub.dictionary_type, &sub.chain, &sub.subtype};
    for (std::size_t i = 0; i < 4 && 3 + i < tokens.size(); ++i) {
        *text_fields[i] = tokens[3 + i];
    }
    if (tokens.size() >= 8) {
        sub.inter_bonds = text::parse_int_opt(tokens[7]);
    }
    if (tokens.size() >= 9) {
        sub.status_bits = tokens[8];
    }
    for (std::size_t i = 9; i < tokens.size(); ++i) {
        if (i > 9) {
            sub.comment += ' ';
        }
        sub.comment += tokens[i];
    }
    molecule_.substructures.push_back(std::move(sub));
}

void RecordReader::checkCounts(std::size_t counts_line) {
    // Rejected atom or bond lines are not counted, so each of them also produces a count mismatch
    // error here.
    if (static_cast<std::size_t>(counts_.atoms) != molecule_.atoms.size()) {
        error(counts_line, "MOL2 atom count does not match the ATOM section");
    }
    if (static_cast<std::size_t>(counts_.bonds) != molecule_.bonds.size()) {
        error(counts_line, "MOL2 bond count does not match the BOND section");
    }
    // The substructure count is checked only when substructures are read, and a mismatch is only a
    // warning.
    if (options_.read_substructures &&
        static_cast<std::size_t>(counts_.substructures) != molecule_.substructures.size()) {
        warn(counts_line, "MOL2 substructure count does not match the SUBSTRUCTURE section");
    }
}

}  // namespace

FormatParseResult parseMol2(std::string_view input, const Mol2ParseOptions& options) {
    FormatParseResult result;
    const Lines lines = detail::splitReaderLines(input);
    if (lines.empty()) {
        detail::addError(result, 0, 0, "MOL2 input is empty");
        return result;
    }
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (name && *name == "MOLECULE") {
            starts.push_back(i);
        }
    }
    if (starts.empty()) {
        detail::addError(result, 0, 0, "MOL2 input does not contain @<TRIPOS>MOLECULE");
        return result;
    }
    // Only the first text line before the first record is reported; later ones are ignored
    // silently.
    for (std::size_t i = 0; i < starts.front(); ++i) {
        if (!isSkippedDataLine(lines[i])) {
            detail::addWarningOrError(result, options.strict, 0, i + 1,
                                      "text before the first MOL2 molecule was ignored");
            break;
        }
    }
    for (std::size_t r = 0; r < starts.size(); ++r) {
        const std::size_t end = r + 1 < starts.size() ? starts[r + 1] : lines.size();
        // Records are numbered from 1; diagnostics about the whole input use record 0.
        RecordReader(result, options, lines, r + 1).read(starts[r], end);
    }
    return result;
}

FormatParseResult readMol2File(const std::string& path, const Mol2ParseOptions& options) {
    FormatParseResult result;
    std::string content;
    if (!detail::readFileForParse(path, content, result)) {
        return result;
    }
    return parseMol2(content, options);
}

}  // namespace tarn::chem::mol

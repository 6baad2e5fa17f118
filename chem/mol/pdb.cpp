#include "chem/mol/pdb.hpp"

#include <cctype>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chem/mol/io.hpp"
#include "core/text.hpp"

namespace tarn::chem::mol {

namespace {

namespace text = core::text;
using detail::field;

using Lines = std::vector<std::string_view>;

std::string recordName(std::string_view line) {
    return text::to_upper_copy(text::trim_view(line.substr(0, 6)));
}

std::string trimmedField(std::string_view line, std::size_t start, std::size_t length) {
    return text::trim(field(line, start, length));
}

/// A one-character field: the first character of its trimmed text, or empty.
std::string charField(std::string_view line, std::size_t column) {
    return std::string(text::trim_view(field(line, column, 1)).substr(0, 1));
}

bool isLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// Title (TITLE lines joined) or else the HEADER identifier.
std::string moleculeName(const Lines& lines) {
    std::string title;
    bool have_title = false;
    std::string identifier;
    bool have_header = false;
    for (const std::string_view line : lines) {
        const std::string name = recordName(line);
        if (name == "TITLE") {
            if (have_title) {
                title += ' ';
            }
            title += text::trim(line.size() > 10 ? std::string_view(line).substr(10) : std::string_view());
            have_title = true;
        } else if (name == "HEADER" && !have_header) {
            identifier = trimmedField(line, 63, 4);
            have_header = true;
        }
    }
    return title.empty() ? identifier : title;
}

/// Formal charge from columns 79-80 ("2+", "-1", "+", ...); no value when
/// the field is not one of those forms.
std::optional<int> formalCharge(std::string_view charge) {
    if (charge.empty()) {
        return 0;
    }
    if (charge == "+") {
        return 1;
    }
    if (charge == "-") {
        return -1;
    }
    if (charge.size() != 2) {
        return std::nullopt;
    }
    auto sign = [](char c) { return c == '+' ? 1 : (c == '-' ? -1 : 0); };
    if (isDigit(charge[0]) && sign(charge[1]) != 0) {
        return sign(charge[1]) * (charge[0] - '0');
    }
    if (sign(charge[0]) != 0 && isDigit(charge[1])) {
        return sign(charge[0]) * (charge[1] - '0');
    }
    return std::nullopt;
}

/// The element from the atom-name field (columns 13-16) when the element
/// columns are blank. Names that start in column 13 with a letter may hold a
/// two-letter element ("CA  " is calcium); names that start with a blank or
/// digit (" CA ", "1HB ") carry a one-letter element in column 14.
std::string elementFromName(std::string_view name_field, bool normalize) {
    if (name_field.empty()) {
        return "*";
    }
    std::string candidate;
    if (name_field.size() == 1 || !(name_field[0] == ' ' || isDigit(name_field[0]))) {
        const std::string letters = detail::leadingLetters(name_field);
        if (letters.size() == 2) {
            std::string element = detail::normalizeElement(letters, normalize);
            if (detail::isKnownElement(element)) {
                return element;
            }
        }
        candidate = letters.substr(0, 1);
    } else if (isLetter(name_field[1])) {
        candidate = std::string(1, name_field[1]);
    }
    std::string element = detail::normalizeElement(candidate, normalize);
    return detail::isKnownElement(element) ? element : "*";
}

/// One model being built.
struct Model {
    Molecule molecule;
    std::size_t record = 0;
    bool ended = false;
    std::unordered_map<int, std::size_t> serial_index;
    int next_serial = 1;  ///< lower bound for the next assigned serial
    /// CONECT counts per ordered serial pair, with the line of the first
    /// occurrence (0-based index).
    std::map<std::pair<int, int>, std::pair<int, std::size_t>> conect;
};

class PdbReader {
public:
    PdbReader(const Lines& lines, const PdbParseOptions& options, std::size_t input_size)
        : lines_(lines),
          options_(options),
          name_(moleculeName(lines)),
          header_budget_(kHeaderCopyFactor * input_size + kHeaderCopyAllowance) {}

    FormatParseResult read();

private:
    std::size_t currentRecord() const { return model_ ? model_->record : 0; }
    void error(std::size_t index, std::string message) {
        detail::addError(result_, currentRecord(), index + 1, std::move(message));
    }
    void warn(std::size_t index, std::string message) {
        warnAt(currentRecord(), index + 1, std::move(message));
    }
    void warnAt(std::size_t record, std::size_t line, std::string message) {
        detail::addWarningOrError(result_, options_.strict, record, line, std::move(message));
    }

    void startModel(int model_number);
    void finishModel();
    void addConectBonds();
    void addResidueSubstructures();
    void readModelRecord(std::size_t index);
    void readAtom(std::size_t index, const std::string& record_name);
    void readConect(std::size_t index);
    void keepRecord(std::size_t index);

    const Lines& lines_;
    const PdbParseOptions& options_;
    std::string name_;
    FormatParseResult result_;
    std::optional<Model> model_;
    std::size_t models_started_ = 0;
    std::vector<std::string> pending_records_;
    std::size_t pending_bytes_ = 0;
    /// Bytes (string objects and their text) of header records that may
    /// still be copied into models: a fixed allowance, ample for NMR
    /// ensembles, plus a multiple of the input size. Every model gets its own
    /// copy of the header, so a long header followed by many models would
    /// otherwise need memory quadratic in the input size.
    std::size_t header_budget_;
    static constexpr std::size_t kHeaderCopyFactor = 16;
    static constexpr std::size_t kHeaderCopyAllowance = std::size_t{64} << 20;
    bool header_copies_stopped_ = false;
};

void PdbReader::startModel(int model_number) {
    model_.emplace();
    model_->record = ++models_started_;
    model_->molecule.model_number = model_number;
    model_->molecule.name = name_;
    if (!options_.keep_records) {
        return;
    }
    if (pending_bytes_ <= header_budget_) {
        header_budget_ -= pending_bytes_;
        model_->molecule.header_records = pending_records_;
    } else if (!header_copies_stopped_) {
        // The header never changes after the first model, so once one copy
        // does not fit, none of the later ones does either.
        header_copies_stopped_ = true;
        warnAt(model_->record, 0,
               "PDB header records were kept only for the first " +
                   std::to_string(model_->record - 1) + " models");
    }
}

void PdbReader::finishModel() {
    if (!model_) {
        return;
    }
    if (model_->molecule.atoms.empty()) {
        warnAt(model_->record, 0, "PDB model contains no atoms");
    } else {
        if (options_.read_conect) {
            addConectBonds();
        }
        addResidueSubstructures();
        result_.molecules.push_back(std::move(model_->molecule));
    }
    model_.reset();
}

void PdbReader::addConectBonds() {
    auto& molecule = model_->molecule;
    const auto& counts = model_->conect;
    for (const auto& [pair, entry] : counts) {
        const auto [source, target] = pair;
        const auto reverse = counts.find({target, source});
        if (reverse != counts.end() && reverse->first < pair) {
            continue;  // this unordered pair was taken in its other direction
        }
        const std::size_t line = entry.second + 1;
        const auto first = model_->serial_index.find(source);
        const auto second = model_->serial_index.find(target);
        if (first == model_->serial_index.end() || second == model_->serial_index.end()) {
            warnAt(model_->record, line, "PDB CONECT record references an unknown atom serial");
            continue;
        }
        int count = entry.first;
        if (reverse != counts.end()) {
            count = std::max(count, reverse->second.first);
        }
        Bond bond;
        if (count >= 4) {
            warnAt(model_->record, line,
                   "PDB CONECT repetition exceeds a triple bond; order was limited to 3");
            bond.order = 3;
        } else {
            bond.order = count <= 1 ? 1 : count;
        }
        bond.begin = source < target ? first->second : second->second;
        bond.end = source < target ? second->second : first->second;
        molecule.bonds.push_back(bond);
    }
}

void PdbReader::addResidueSubstructures() {
    using Key = std::tuple<std::string, bool, int, std::string, std::string>;
    auto& molecule = model_->molecule;
    std::map<Key, std::size_t> residues;
    for (std::size_t i = 0; i < molecule.atoms.size(); ++i) {
        Atom& atom = molecule.atoms[i];
        if (atom.residue_name.empty() && atom.chain_id.empty() && !atom.residue_number) {
            continue;
        }
        Key key{atom.residue_name, atom.residue_number.has_value(), atom.residue_number.value_or(0),
                atom.insertion_code, atom.chain_id};
        auto [it, inserted] = residues.emplace(std::move(key), molecule.substructures.size());
        if (inserted) {
            Substructure sub;
            sub.id = static_cast<std::int32_t>(molecule.substructures.size() + 1);
            sub.name = atom.residue_name.empty() ? "RES" : atom.residue_name;
            sub.root_atom = i;
            sub.type = "RESIDUE";
            sub.chain = atom.chain_id;
            molecule.substructures.push_back(std::move(sub));
        }
        const Substructure& sub = molecule.substructures[it->second];
        atom.substructure_id = sub.id;
        atom.substructure_name = sub.name;
    }
}

void PdbReader::readModelRecord(std::size_t index) {
    finishModel();
    const std::string_view line = lines_[index];
    int number = 0;
    // A number of five or more digits overflows columns 11-14 (trajectory
    // writers that right-align it in columns 7-14 put 10000 in columns
    // 10-14), and free-format lines ("MODEL 12345") place it anywhere. When
    // a digit touches the columns from either side they hold only part of
    // the number, and the blank-separated token is the whole of it.
    const auto digitAt = [&line](std::size_t column) {
        const std::string_view c = field(line, column, 1);
        return !c.empty() && isDigit(c.front());
    };
    const bool cut_number = digitAt(10) || digitAt(15);
    if (cut_number || !text::try_parse_int(field(line, 11, 4), number)) {
        const std::vector<std::string> tokens = text::split_whitespace(line);
        if (tokens.size() < 2 || !text::try_parse_int(tokens[1], number)) {
            number = static_cast<int>(models_started_ + 1);
            warnAt(models_started_ + 1, index + 1, "invalid PDB MODEL number");
        }
    }
    startModel(number);
}

void PdbReader::readAtom(std::size_t index, const std::string& record_name) {
    const std::string_view line = lines_[index];
    Model& model = *model_;
    Atom atom;
    atom.record_name = record_name;
    int serial = 0;
    if (!text::try_parse_int(field(line, 7, 5), serial) || serial <= 0) {
        warn(index, "invalid PDB atom serial; a sequential serial was assigned");
        // The bound only grows and the used set only grows, so the smallest
        // free serial never goes down: continuing from the last one keeps
        // this linear.
        int candidate = std::max(model.next_serial, static_cast<int>(model.molecule.atoms.size()) + 1);
        while (model.serial_index.count(candidate) != 0) {
            ++candidate;
        }
        model.next_serial = candidate;
        serial = candidate;
    } else if (model.serial_index.count(serial) != 0) {
        error(index, "duplicate PDB atom serial");
        return;
    }
    atom.serial = serial;
    atom.name = trimmedField(line, 13, 4);
    atom.alt_loc = charField(line, 17);
    atom.residue_name = trimmedField(line, 18, 3);
    atom.chain_id = charField(line, 22);
    atom.insertion_code = charField(line, 27);
    atom.segment_id = trimmedField(line, 73, 4);
    if (!detail::tryParseFiniteDouble(field(line, 31, 8), atom.x) ||
        !detail::tryParseFiniteDouble(field(line, 39, 8), atom.y) ||
        !detail::tryParseFiniteDouble(field(line, 47, 8), atom.z)) {
        error(index, "invalid PDB atom coordinate");
        return;
    }
    const std::string residue_number = trimmedField(line, 23, 4);
    if (!residue_number.empty()) {
        atom.residue_number = text::parse_int_opt(residue_number);
        if (!atom.residue_number) {
            warn(index, "invalid PDB residue number");
        }
    }
    const std::string occupancy = trimmedField(line, 55, 6);
    if (!occupancy.empty()) {
        atom.occupancy = detail::parseFiniteDouble(occupancy);
        if (!atom.occupancy) {
            warn(index, "invalid PDB occupancy");
        }
    }
    const std::string temperature = trimmedField(line, 61, 6);
    if (!temperature.empty()) {
        atom.temperature_factor = detail::parseFiniteDouble(temperature);
        if (!atom.temperature_factor) {
            warn(index, "invalid PDB temperature factor");
        }
    }
    const std::string element = trimmedField(line, 77, 2);
    atom.element = element.empty() ? elementFromName(field(line, 13, 4), options_.normalize_elements)
                                   : detail::normalizeElement(element, options_.normalize_elements);
    if (!detail::isKnownElement(atom.element)) {
        warn(index, "PDB atom does not identify a periodic-table element");
    }
    const auto charge = formalCharge(text::trim_view(field(line, 79, 2)));
    if (charge) {
        atom.formal_charge = *charge;
    } else {
        warn(index, "invalid PDB formal-charge field");
    }
    model.serial_index.emplace(serial, model.molecule.atoms.size());
    model.molecule.atoms.push_back(std::move(atom));
}

void PdbReader::readConect(std::size_t index) {
    const std::string_view line = lines_[index];
    std::vector<int> serials;
    for (std::size_t column = 7; column <= line.size(); column += 5) {
        const std::string_view value = text::trim_view(field(line, column, 5));
        if (value.empty()) {
            continue;
        }
        int serial = 0;
        if (!text::try_parse_int(value, serial)) {
            break;
        }
        serials.push_back(serial);
    }
    if (serials.size() < 2) {
        serials.clear();
        const std::vector<std::string> tokens = text::split_whitespace(line);
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            int serial = 0;
            if (!text::try_parse_int(tokens[i], serial)) {
                warn(index, "invalid atom serial in PDB CONECT record");
                return;
            }
            serials.push_back(serial);
        }
    }
    if (serials.size() < 2) {
        warn(index, "PDB CONECT record has no bonded target");
        return;
    }
    const int source = serials.front();
    for (std::size_t i = 1; i < serials.size(); ++i) {
        if (serials[i] == source) {
            warn(index, "PDB CONECT record contains a self-reference");
            continue;
        }
        auto [it, inserted] = model_->conect.try_emplace({source, serials[i]}, 0, index);
        ++it->second.first;
    }
}

void PdbReader::keepRecord(std::size_t index) {
    if (!options_.keep_records || text::is_blank_line(lines_[index])) {
        return;
    }
    if (model_) {
        model_->molecule.extra_records.emplace_back(lines_[index]);
    } else if (models_started_ == 0) {
        pending_records_.emplace_back(lines_[index]);
        pending_bytes_ += sizeof(std::string) + lines_[index].size();
    }
}

FormatParseResult PdbReader::read() {
    if (lines_.empty()) {
        detail::addError(result_, 0, 0, "PDB input is empty");
        return std::move(result_);
    }
    for (std::size_t index = 0; index < lines_.size(); ++index) {
        const std::string name = recordName(lines_[index]);
        if (name == "MODEL") {
            readModelRecord(index);
        } else if (name == "ATOM" || name == "HETATM") {
            if (model_ && model_->ended) {
                finishModel();
            }
            if (!model_) {
                startModel(0);
            }
            readAtom(index, name);
        } else if (name == "TER") {
            if (model_ && !model_->molecule.atoms.empty()) {
                model_->molecule.atoms.back().ter_after = true;
            } else {
                warn(index, "PDB TER record does not follow an atom");
            }
        } else if (name == "CONECT") {
            if (!model_) {
                warnAt(0, index + 1, "PDB CONECT record appears outside a model");
            } else if (options_.read_conect) {
                readConect(index);
            }
        } else if (name == "ENDMDL") {
            if (model_) {
                model_->ended = true;
            } else {
                warnAt(0, index + 1, "PDB ENDMDL record appears without a model");
            }
        } else if (name == "END") {
            finishModel();
        } else if (name == "ANISOU") {
            warn(index, "PDB ANISOU records are not represented by the molecule model");
        } else {
            keepRecord(index);
        }
    }
    finishModel();
    if (result_.molecules.empty() && result_.errors.empty()) {
        detail::addError(result_, 0, 0, "PDB input does not contain ATOM or HETATM records");
    }
    return std::move(result_);
}

}  // namespace

FormatParseResult parsePdb(std::string_view input, const PdbParseOptions& options) {
    const Lines lines = detail::splitReaderLines(input);
    return PdbReader(lines, options, input.size()).read();
}

FormatParseResult readPdbFile(const std::string& path, const PdbParseOptions& options) {
    FormatParseResult result;
    std::string content;
    if (!detail::readFileForParse(path, content, result)) {
        return result;
    }
    return parsePdb(content, options);
}

}  // namespace tarn::chem::mol

#pragma once
// The in-memory molecule every reader fills and every consumer reads, and
// the result records of the molecule readers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::chem::mol {

/// One atom. Readers fill the fields their format carries and leave the
/// others at their defaults.
struct Atom {
    std::string element;  ///< normalised symbol; "*" when unidentified
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::int32_t formal_charge = 0;
    std::int32_t isotope = 0;  ///< mass number; 0 = natural
    std::int32_t radical = 0;  ///< MDL radical code
    std::int32_t atom_mapping = 0;
    std::int32_t valence = 0;
    std::int32_t stereo_parity = 0;
    std::int32_t mass_difference = 0;
    std::string name;
    std::string atom_type;  ///< type text as the source gives it (MOL2 SYBYL type)
    std::string mm_force_field;
    std::string mm_type;
    std::optional<double> partial_charge;
    std::int32_t serial = 0;
    std::string record_name;
    std::string alt_loc;
    std::string residue_name;
    std::string chain_id;
    std::optional<std::int32_t> residue_number;
    std::string insertion_code;
    std::optional<double> occupancy;
    std::optional<double> temperature_factor;
    std::string segment_id;
    std::int32_t substructure_id = 0;
    std::string substructure_name;
    std::string status_bits;
    bool ter_after = false;
};

/// One bond between two 0-based atom indices, stored in file order.
struct Bond {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::int32_t order = 0;  ///< 1, 2, 3, 4 aromatic; 0 none
    std::int32_t stereo = 0;
    std::int32_t topology = 0;
    std::int32_t reacting_center = 0;
    std::int32_t id = 0;
    std::string type;  ///< bond type text exactly as written
    std::string status_bits;
    bool connected = true;  ///< false only for a MOL2 "nc" bond
};

/// One MOL2 SUBSTRUCTURE line.
struct Substructure {
    std::int32_t id = 0;
    std::string name;
    std::optional<std::size_t> root_atom;
    std::string type;
    std::string dictionary_type;
    std::string chain;
    std::string subtype;
    std::optional<std::int32_t> inter_bonds;
    std::string status_bits;
    std::string comment;
};

/// One SDF data item.
struct DataField {
    std::string name;
    std::string value;
};

struct Molecule {
    std::string name;
    std::string program_line;
    std::string comment;
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;
    std::vector<DataField> data_fields;
    std::vector<Substructure> substructures;
    std::string molecule_type;
    std::string charge_type;
    std::string status_bits;
    std::vector<std::string> header_records;
    std::vector<std::string> extra_records;
    std::int32_t model_number = 0;
};

/// True when the bond counts as aromatic for perception: order 4 or type "ar".
bool isAromaticBond(const Bond& bond);

enum class MoleculeFormat : std::int32_t {
    Unknown = 0,
    Mol = 1,
    Sdf = 2,
    Pdb = 3,
    Mol2 = 4,
};

/// "unknown", "mol", "sdf", "pdb", "mol2".
std::string moleculeFormatName(MoleculeFormat format);

struct FormatDiagnostic {
    std::size_t record = 0;  ///< 1-based; 0 = none
    std::size_t line = 0;    ///< 1-based; 0 = none
    std::string message;
};

/// What the multi-record readers return.
struct FormatParseResult {
    std::vector<Molecule> molecules;
    std::vector<FormatDiagnostic> errors;
    std::vector<FormatDiagnostic> warnings;

    bool success() const { return errors.empty(); }
    const Molecule* firstMolecule() const;
    Molecule* firstMolecule();
    const Molecule* lastMolecule() const;
    Molecule* lastMolecule();
    /// "record R, line L: message" pieces joined by "; ". At most
    /// kSummaryErrorLimit pieces; more errors end it with "; and N more
    /// errors" (or "; and 1 more error"), so a file with a huge number of bad lines still gives a
    /// message of bounded length.
    std::string errorSummary() const;
};

/// Largest number of errors an error summary spells out.
inline constexpr std::size_t kSummaryErrorLimit = 10;

struct MolDiagnostic {
    std::size_t line = 0;
    std::string message;
};

/// What the single-MolBlock parser returns.
struct MolParseResult {
    Molecule molecule;
    std::vector<MolDiagnostic> errors;
    std::vector<MolDiagnostic> warnings;

    bool success() const { return errors.empty(); }
    /// "line L: message" pieces joined by "; ", capped like
    /// FormatParseResult::errorSummary.
    std::string errorSummary() const;
};

namespace detail {

void addError(FormatParseResult& result, std::size_t record, std::size_t line,
              std::string message);
void addWarningOrError(FormatParseResult& result, bool strict, std::size_t record,
                       std::size_t line, std::string message);

/// Trims; with `normalize`, returns the case-normalised symbol when it is a
/// periodic-table symbol, else the trimmed text.
std::string normalizeElement(std::string_view text, bool normalize);

/// Lines of `text` (split at line feeds) with one trailing carriage return
/// removed from each, as every molecule reader sees them: views into `text`,
/// so the text is never held twice.
std::vector<std::string_view> splitReaderLines(std::string_view text);

/// Up to two ASCII letters from the start of `text`: non-letters before the
/// first letter are skipped, a non-letter after a letter ends the run.
std::string leadingLetters(std::string_view text);

/// True when the element table knows `symbol` (letter case ignored).
bool isKnownElement(std::string_view symbol);

/// core::text::try_parse_double that also refuses nan and infinities: the
/// readers take coordinates, charges, occupancies and temperature factors
/// through it, because a non-finite value would silently poison every later
/// distance and energy.
bool tryParseFiniteDouble(std::string_view text, double& out);

/// tryParseFiniteDouble as an optional.
std::optional<double> parseFiniteDouble(std::string_view text);

/// The part of `line` inside the 1-based, inclusive columns
/// [start, start + length - 1]; shorter or empty when the line ends earlier.
std::string_view field(std::string_view line, std::size_t start, std::size_t length);

}  // namespace detail

}  // namespace tarn::chem::mol

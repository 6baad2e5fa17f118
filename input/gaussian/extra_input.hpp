#pragma once
// Input sections that follow the molecule specification of a Gaussian job:
// the catalogue of section kinds, the sequence of kinds a route asks for,
// how each kind's text is cut from the job's lines, and the connectivity
// table with its editing operations.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "input/gaussian/gjf_model.hpp"

namespace tarn::input::gaussian {

/// Kinds of extra input sections, in the order Gaussian reads them.
enum class ExtraInputSectionKind : std::uint32_t {
    Unknown = 0,
    Connectivity = 1,
    FrozenAtomAlterations = 2,
    CoordinateModifications = 3,
    SecondTitleAndMolecule = 4,
    SecondConnectivity = 5,
    SecondFrozenAtomAlterations = 6,
    SecondCoordinateModifications = 7,
    ThirdTitleAndTSStructure = 8,
    ThirdConnectivity = 9,
    ThirdFrozenAtomAlterations = 10,
    ThirdCoordinateModifications = 11,
    PDBSecondaryStructure = 12,
    AtomicMasses = 13,
    External = 14,
    LinkSpecificInput = 15,
    MolecularMechanicsParameters = 16,
    FrequencyOfInterest = 17,
    BackgroundCharges = 18,
    BOMDADMPInput = 19,
    PCMInput = 20,
    IRCCoordinates = 21,
    HarmonicConstraints = 22,
    SemiEmpiricalGaussianFormat = 23,
    SemiEmpiricalMOPACFormat = 24,
    BasisSet = 25,
    BasisSetAlterations = 26,
    FiniteFieldCoefficients = 27,
    ECPSpecification = 28,
    DensityFittingBasis = 29,
    PCMSolvationModel = 30,
    DFTBParameters = 31,
    InitialGuessSource = 32,
    SymmetryTypesToCombine = 33,
    OrbitalSpecifications = 34,
    OrbitalAlterations = 35,
    OrbitalReordering = 36,
    GVBPairOrbitals = 37,
    CASStateWeights = 38,
    SpinOrbitStates = 39,
    OrbitalFreezing = 40,
    EPTOrbitals = 41,
    SpinSpinAtomList = 42,
    AlternateAtomicRadii = 43,
    AntechamberOutputFile = 44,
    ElectrostaticPropertiesData = 45,
    NBOInput = 46,
    HarmonicNormalModes = 47,
    HinderedRotorInput = 48,
    AnharmonicNormalModes = 49,
    AnharmonicInput = 50,
    FCHTInput = 51,
    PickettAtomList = 52,
    ACIDOutputFilename = 53,
    PROAIMSOutputFilename = 54,
    MatrixElementFilename = 55,
};

/// Display text of a kind ("Connectivity specifications", ...); "Unknown"
/// for values outside 1 to 55.
const char* extra_input_section_kind_name(ExtraInputSectionKind kind);

/// How the text of a section is cut from the job's lines.
enum class ExtraInputReadingMode : std::uint32_t {
    Block = 0,             ///< one blank-line-terminated block
    TitleAndMolecule = 1,  ///< a title block and a molecule block
    SingleLine = 2,        ///< the next non-blank line
    NumberList = 3,        ///< lines of integers, ranges and commas
    EndBlock = 4,          ///< lines up to one containing "$end"
};

/// "block", "title and molecule", "single line", "number list", "$end
/// block"; "unknown" otherwise.
const char* extra_input_reading_mode_name(ExtraInputReadingMode mode);

/// Reading mode of a kind (values outside 0 to 55 read as a block).
ExtraInputReadingMode extra_input_section_reading_mode(ExtraInputSectionKind kind);

/// True for kinds read as a block or as title and molecule, and for every
/// value outside 4 to 54.
bool extra_input_section_requires_blank_line(ExtraInputSectionKind kind);

/// One bond of a connectivity section: 0-based atoms, smaller index first.
/// Distinct from the molecule model's bond.
struct Bond {
    std::uint64_t atom1 = 0;
    std::uint64_t atom2 = 0;
    double order = 0.0;

    friend bool operator==(const Bond&, const Bond&) = default;
};

/// A connectivity table: bonds in input order, duplicates kept. All
/// operations take 0-based atom indices; a pair is looked up in either order.
struct ConnectivitySection {
    std::vector<Bond> bonds;

    /// Replaces `bonds` with the bonds of Gaussian connectivity lines
    /// ("atom partner order partner order ..."). Raises GJFParseException.
    void parse_from_lines(const std::vector<std::string>& lines);

    /// Order of the first bond between i and j; 0 when there is none.
    double get_bond_order(std::uint64_t i, std::uint64_t j) const;
    /// Replaces the order of the first bond between i and j, or appends the
    /// bond; an order of 0 or less removes every bond between them.
    void set_bond_order(std::uint64_t i, std::uint64_t j, double order);
    void remove_bond(std::uint64_t i, std::uint64_t j);
    /// The other atom of each bond touching i, in bond order.
    std::vector<std::uint64_t> get_connected_atoms(std::uint64_t i) const;
    /// Renumbers for a new atom inserted before position i.
    void insert_atom(std::uint64_t i);
    /// Drops the bonds of atom i and closes the gap in the numbering.
    void remove_atom(std::uint64_t i);
    /// Renumbers as if atom `from` were taken out and put back at `to`.
    void move_atom(std::uint64_t from, std::uint64_t to);
};

/// One section after the molecule specification. A connectivity section
/// (kind 1) holds the parsed table, every other kind its text.
class ExtraInputSection {
public:
    /// Stores the text; for kind 1 the text is parsed into a connectivity
    /// table instead (raises GJFParseException on bad lines).
    ExtraInputSection(ExtraInputSectionKind kind, std::string text);
    explicit ExtraInputSection(ConnectivitySection connectivity);

    ExtraInputSectionKind kind() const { return kind_; }
    bool is_connectivity() const { return kind_ == ExtraInputSectionKind::Connectivity; }
    /// The table when the section holds one.
    const ConnectivitySection* connectivity() const;
    ConnectivitySection* connectivity();
    /// The text when the section holds text.
    const std::string* text() const;

private:
    ExtraInputSectionKind kind_;
    std::variant<std::string, ConnectivitySection> content_;
};

/// The kinds of extra input the route of `control` asks for, in reading
/// order, possibly with repeats. `geometry` (may be null) adds the facts
/// that depend on the molecule: open shell and PDB residue properties.
std::vector<ExtraInputSectionKind> build_expected_extra_input_order(
    const ControlSection& control, const GeomSection* geometry);

/// 0-based atom of a 1-based connectivity token. `line` goes into the
/// messages. Raises GJFParseException.
std::uint64_t parse_connectivity_atom_index(std::string_view token, std::string_view line);

/// Reads the sections after the molecule specification: each expected
/// kind by its reading mode while lines remain, then every remaining block
/// as an Unknown section. Connectivity lines of kinds 1, 5 and 9 are
/// checked against the atom count when `geometry` has atoms.
std::vector<ExtraInputSection> read_extra_input_sections(
    LineCursor& cursor, const std::vector<ExtraInputSectionKind>& expected,
    const GeomSection* geometry);

}  // namespace tarn::input::gaussian

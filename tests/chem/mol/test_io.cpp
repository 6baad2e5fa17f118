#include "chem/mol/io.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "reader_test_support.hpp"

namespace {

using namespace tarn::chem::mol;

// molDataPath("") ends in "/mol/", so fixture names are appended directly.
const std::string kDataDir = test_support::molDataPath("");

// One-atom V2000 MolBlock with a name line, two blank header lines and an M  END terminator. Tests
// cut it at "M  END" to get an unterminated block.
const char* kMolBlock =
    "methane\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n";

// A fixture, the format passed in (Unknown means detect), the expected molecule count and the atom
// count of the first molecule.
struct FileCase {
    const char* file;
    MoleculeFormat format;
    std::size_t molecules;
    std::size_t first_atoms;
};

// Mol forced on a multi-record SDF reads only the first MolBlock. Unknown detects SDF, MOL2 and
// PDB by extension or content. README.md yields no molecule, so success and atom counts are
// checked only when molecules are expected.
TEST(ReadMolecules, FormatFromArgumentExtensionOrContent) {
    const FileCase cases[] = {
        {"rdkit_multi.sdf", MoleculeFormat::Unknown, 3, 9},
        {"rdkit_multi.sdf", MoleculeFormat::Sdf, 3, 9},
        {"rdkit_multi.sdf", MoleculeFormat::Mol, 1, 9},  // first MolBlock only
        {"obabel_multi.mol2", MoleculeFormat::Unknown, 3, 9},
        {"5dpv_trim.pdb", MoleculeFormat::Unknown, 1, 35},
        {"rdkit_models.pdb", MoleculeFormat::Pdb, 2, 12},
        {"README.md", MoleculeFormat::Unknown, 0, 0},
    };
    for (const auto& c : cases) {
        const FormatParseResult result = readMolecules(kDataDir + c.file, c.format);
        ASSERT_EQ(result.molecules.size(), c.molecules) << c.file;
        if (c.molecules > 0) {
            EXPECT_TRUE(result.success()) << c.file << ": " << result.errorSummary();
            EXPECT_EQ(result.molecules[0].atoms.size(), c.first_atoms) << c.file;
        }
    }
}

TEST(ReadMolecules, UnknownExtensionFallsBackToContent) {
    // README.md names no format and its text matches none.
    const FormatParseResult result = readMolecules(kDataDir + "README.md");
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].record, 0u);
    EXPECT_EQ(result.errors[0].line, 0u);
    EXPECT_EQ(result.errors[0].message, "unable to detect molecule input format");
}

// A missing path gives the open-failure message. The data directory path gives the read-failure
// message instead, each with the path appended.
TEST(ReadMolecules, OpenAndReadFailures) {
    const std::string missing = kDataDir + "missing.sdf";
    const FormatParseResult not_found = readMolecules(missing);
    ASSERT_EQ(not_found.errors.size(), 1u);
    EXPECT_EQ(not_found.errors[0].message, "failed to open file: " + missing);
    EXPECT_TRUE(not_found.molecules.empty());

    const FormatParseResult directory = readMolecules(kDataDir, MoleculeFormat::Sdf);
    ASSERT_EQ(directory.errors.size(), 1u);
    EXPECT_EQ(directory.errors[0].message, "failed while reading file: " + kDataDir);
}

TEST(ParseMolecules, MolBlockDiagnosticsBecomeRecordOne) {
    const FormatParseResult ok = parseMolecules(kMolBlock, MoleculeFormat::Mol);
    ASSERT_TRUE(ok.success());
    ASSERT_EQ(ok.molecules.size(), 1u);
    EXPECT_EQ(ok.molecules[0].name, "methane");

    // One error: no molecule, the error carries record 1.
    const FormatParseResult bad = parseMolecules("a\nb\nc\nxyz\n", MoleculeFormat::Mol);
    EXPECT_TRUE(bad.molecules.empty());
    ASSERT_EQ(bad.errors.size(), 1u);
    EXPECT_EQ(bad.errors[0].record, 1u);
    EXPECT_EQ(bad.errors[0].line, 4u);
    EXPECT_EQ(bad.errors[0].message, "invalid MolBlock counts line");
    EXPECT_EQ(bad.errorSummary(), "record 1, line 4: invalid MolBlock counts line");

    // Warnings keep the molecule and also carry record 1.
    const std::string unterminated = std::string(kMolBlock).substr(0, std::string(kMolBlock).find("M  END"));
    const FormatParseResult warned = parseMolecules(unterminated, MoleculeFormat::Mol);
    ASSERT_EQ(warned.molecules.size(), 1u);
    ASSERT_EQ(warned.warnings.size(), 1u);
    EXPECT_EQ(warned.warnings[0].record, 1u);
    // The missing M  END concerns the whole block, so its line is 0 and the molecule is still
    // returned.
    EXPECT_EQ(warned.warnings[0].line, 0u);
    EXPECT_EQ(warned.warnings[0].message, "MolBlock does not contain M  END");
}

// Each options member reaches only its own reader. Strict Mol turns the missing M  END warning
// into an error and drops the molecule. require_record_terminator makes a lone MolBlock without
// $$$$ an SDF error. read_conect false leaves PDB molecules without bonds. normalize_elements
// false keeps the MOL2 type CL as written, even after content detection with Unknown.
TEST(ParseMolecules, OptionsReachEachReader) {
    MoleculeReadOptions options;
    options.mol.strict = true;
    const FormatParseResult strict_mol =
        parseMolecules(std::string(kMolBlock).substr(0, std::string(kMolBlock).find("M  END")), MoleculeFormat::Mol,
                       options);
    EXPECT_TRUE(strict_mol.molecules.empty());
    ASSERT_EQ(strict_mol.errors.size(), 1u);

    // Reset between cases so only one option differs from the defaults.
    options = {};
    options.sdf.require_record_terminator = true;
    const FormatParseResult sdf = parseMolecules(kMolBlock, MoleculeFormat::Sdf, options);
    ASSERT_EQ(sdf.errors.size(), 1u);
    EXPECT_EQ(sdf.errors[0].message, "final SDF record is not terminated by $$$$");

    options = {};
    options.pdb.read_conect = false;
    const FormatParseResult pdb = readMolecules(kDataDir + "rdkit_models.pdb", MoleculeFormat::Unknown, options);
    ASSERT_EQ(pdb.molecules.size(), 2u);
    EXPECT_TRUE(pdb.molecules[0].bonds.empty());

    options = {};
    options.mol2.normalize_elements = false;
    const FormatParseResult mol2 = parseMolecules(
        "@<TRIPOS>MOLECULE\nm\n1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 CL1 0 0 0 CL\n", MoleculeFormat::Unknown,
        options);
    ASSERT_EQ(mol2.molecules.size(), 1u);
    EXPECT_EQ(mol2.molecules[0].atoms[0].element, "CL");
}

// The one-argument call detects from content. An enum value outside the known formats gives the
// same error as undetectable text.
TEST(ParseMolecules, DetectsFromContentAndRejectsUnknown) {
    EXPECT_EQ(parseMolecules(kMolBlock).molecules.size(), 1u);
    const FormatParseResult unknown = parseMolecules("just some text\n");
    ASSERT_EQ(unknown.errors.size(), 1u);
    EXPECT_EQ(unknown.errors[0].message, "unable to detect molecule input format");
    const FormatParseResult out_of_range = parseMolecules(kMolBlock, static_cast<MoleculeFormat>(42));
    ASSERT_EQ(out_of_range.errors.size(), 1u);
    EXPECT_EQ(out_of_range.errors[0].message, "unable to detect molecule input format");
}

// Binary mode lets carriage returns reach the readers unchanged. A missing fixture yields an empty
// string, which the caller rejects with ASSERT_FALSE.
std::string readFixture(const std::string& name) {
    std::ifstream stream(kDataDir + name, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

/// Every bond and substructure root of every molecule points at an atom.
void expectIndicesInRange(const FormatParseResult& result, const std::string& label) {
    // ASSERT_LT returns only from this helper, so the caller still checks the no-molecule rule for
    // the same result.
    for (const Molecule& m : result.molecules) {
        for (const Bond& bond : m.bonds) {
            ASSERT_LT(bond.begin, m.atoms.size()) << label;
            ASSERT_LT(bond.end, m.atoms.size()) << label;
        }
        for (const Substructure& sub : m.substructures) {
            if (sub.root_atom) {
                ASSERT_LT(*sub.root_atom, m.atoms.size()) << label;
            }
        }
    }
}

// Truncated and corrupted copies of the real fixtures, read in every format:
// each read ends with a result (never a crash) whose indices are valid.
TEST(ParseMolecules, TruncatedAndCorruptedFilesStayWellFormed) {
    // Every fixture goes to every reader, mismatched ones included, so each reader also sees
    // foreign text.
    const char* files[] = {"rdkit_multi.sdf", "pubchem_trim.sdf", "obabel_multi.mol2", "sybyl_substructure.mol2",
                           "5dpv_trim.pdb", "rdkit_models.pdb"};
    const MoleculeFormat formats[] = {MoleculeFormat::Unknown, MoleculeFormat::Mol, MoleculeFormat::Sdf,
                                      MoleculeFormat::Pdb, MoleculeFormat::Mol2};
    for (const char* file : files) {
        const std::string text = readFixture(file);
        ASSERT_FALSE(text.empty()) << file;
        // Stepping by 97 spreads cut points through each file without trying every byte. Cut 0
        // gives empty text, cut 97 gives an overwritten full copy, and cut 194 gives the first 194
        // bytes.
        for (std::size_t cut = 0; cut < text.size(); cut += 97) {
            std::string corrupted = text.substr(0, cut);
            // Odd cuts with 40 bytes to spare keep the whole text and replace the bytes from cut
            // onward. The formula varies the values with both cut and position, so they range
            // across all 256 byte values. Even cuts, and odd cuts too near the end, truncate
            // instead.
            if (cut % 2 == 1 && cut + 40 < text.size()) {
                // Keep the tail but overwrite a stretch with bytes of every kind.
                corrupted = text;
                for (std::size_t i = 0; i < 40; ++i) {
                    corrupted[cut + i] = static_cast<char>((cut * 31 + i * 57) % 256);
                }
            }
            for (const MoleculeFormat format : formats) {
                const FormatParseResult result = parseMolecules(corrupted, format);
                expectIndicesInRange(result, std::string(file) + " at " + std::to_string(cut));
                // A reader that returns no molecule must explain why with at least one error or
                // warning.
                if (result.molecules.empty()) {
                    EXPECT_FALSE(result.errors.empty() && result.warnings.empty())
                        << file << " at " << std::to_string(cut);
                }
            }
        }
    }
}

}  // namespace

/*
 * Tests two ways of choosing a molecule format. moleculeFormatFromExtension looks only at the text
 * after the last dot of the final path component and ignores case. detectMoleculeFormat inspects
 * content and applies its rules in a fixed priority, so the first rule that matches decides the
 * result.
 */
#include "chem/mol/format.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tarn::chem::mol;

// One path and the format it must map to.
struct ExtensionCase {
    std::string path;
    MoleculeFormat format;
};

// "a.tar.mol2" shows that only the last extension counts. "dir.mol/file" and "dir.pdb\\file" show
// that a dot before either separator is no extension. "ends.with." has an empty extension. A name
// made of a dot and an extension, such as ".sdf", still maps to its format.
TEST(MoleculeFormatFromExtension, MapsKnownExtensionsIgnoringCase) {
    const ExtensionCase cases[] = {
        {"a.mol", MoleculeFormat::Mol},       {"dir/a.MDL", MoleculeFormat::Mol},
        {"a.sdf", MoleculeFormat::Sdf},       {"a.SD", MoleculeFormat::Sdf},
        {"a.pdb", MoleculeFormat::Pdb},       {"x/y/1abc.ent", MoleculeFormat::Pdb},
        {"a.MOL2", MoleculeFormat::Mol2},     {"a.Ml2", MoleculeFormat::Mol2},
        {"a.sy2", MoleculeFormat::Mol2},      {"a.tar.mol2", MoleculeFormat::Mol2},
        {"a.xyz", MoleculeFormat::Unknown},   {"a.mol3", MoleculeFormat::Unknown},
        {"noext", MoleculeFormat::Unknown},   {"dir.mol/file", MoleculeFormat::Unknown},
        {"dir.pdb\\file", MoleculeFormat::Unknown}, {"ends.with.", MoleculeFormat::Unknown},
        {"", MoleculeFormat::Unknown},        {".sdf", MoleculeFormat::Sdf},
        {"dir/.pdb", MoleculeFormat::Pdb},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(moleculeFormatFromExtension(c.path), c.format) << c.path;
    }
}

// One content sample, a label for failure output and the expected format.
struct DetectCase {
    const char* label;
    std::string text;
    MoleculeFormat format;
};

// Rule order fixed by the cases. A TRIPOS MOLECULE header in any case wins, even after "$$$$".
// Next, "$$$$" anywhere means SDF. Next, a "> <" data header counts only on a line after "M  END"
// or "M END", and leading blanks and inner spaces are allowed. Next, V2000 or V3000 on the fourth
// line, in any case and with CRLF, means Mol. Last, a PDB record name at column one, matched as a
// whole word, means PDB.
TEST(DetectMoleculeFormat, FirstMatchingRuleWins) {
    // Minimal V2000 MolBlock whose counts line is the fourth line. It is reused alone and with an
    // SDF data header appended.
    const std::string molblock =
        "name\nprog\ncomment\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
        "    0.0000    0.0000    0.0000 C   0  0\nM  END\n";
    const DetectCase cases[] = {
        {"mol2 header", "# comment\n@<TRIPOS>MOLECULE\nm\n", MoleculeFormat::Mol2},
        {"mol2 header in lower case", "@<tripos>molecule\n", MoleculeFormat::Mol2},
        {"mol2 beats $$$$", "$$$$\n@<TRIPOS>MOLECULE\n", MoleculeFormat::Mol2},
        {"$$$$ anywhere", "some comment mentioning $$$$ in passing\n", MoleculeFormat::Sdf},
        {"data header after M  END", molblock + "> <MW>\n12\n", MoleculeFormat::Sdf},
        {"data header after M END", "a\nb\nc\nd\nM END\n  >  <X>\n", MoleculeFormat::Sdf},
        {"data header before M  END only", "> <MW>\nM  END\n", MoleculeFormat::Unknown},
        {"V2000", molblock, MoleculeFormat::Mol},
        {"lower-case v2000", "n\np\nc\n  0  0  0  0  0  0  0  0  0  0999 v2000\n", MoleculeFormat::Mol},
        {"V3000", "n\np\nc\n  0  0  0     0  0            999 V3000\r\n", MoleculeFormat::Mol},
        {"V2000 on the wrong line", "n\np\n  0  0 V2000\n", MoleculeFormat::Unknown},
        {"PDB after a REMARK", "REMARK   1\nATOM      1  CA  ALA A   1\n", MoleculeFormat::Pdb},
        {"PDB HETATM", "HETATM    1 ZN    ZN A   1\n", MoleculeFormat::Pdb},
        {"PDB lower-case record", "model 1\n", MoleculeFormat::Pdb},
        {"record name past column 6", "  model 1\n", MoleculeFormat::Unknown},
        {"PDB CRYST1", "CRYST1   10.000\n", MoleculeFormat::Pdb},
        {"PDB TITLE", "TITLE     X\n", MoleculeFormat::Pdb},
        {"PDB HEADER", "HEADER    X\n", MoleculeFormat::Pdb},
        {"ATOMS is not ATOM", "ATOMS 12\n", MoleculeFormat::Unknown},
        {"XYZ text", "3\nwater\nO 0 0 0\nH 1 0 0\nH 0 1 0\n", MoleculeFormat::Unknown},
        {"empty", "", MoleculeFormat::Unknown},
        {"binary", std::string("\0\x01\xff\xfe", 4), MoleculeFormat::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detectMoleculeFormat(c.text), c.format) << c.label;
    }
}

}  // namespace

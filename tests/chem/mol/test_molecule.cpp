#include "chem/mol/molecule.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tarn::chem::mol;

TEST(MoleculeModel, DefaultsAreEmptyExceptBondConnected) {
    const Atom atom{};
    EXPECT_TRUE(atom.element.empty());
    EXPECT_EQ(atom.x, 0.0);
    EXPECT_EQ(atom.formal_charge, 0);
    EXPECT_EQ(atom.isotope, 0);
    EXPECT_EQ(atom.serial, 0);
    EXPECT_FALSE(atom.partial_charge.has_value());
    EXPECT_FALSE(atom.residue_number.has_value());
    EXPECT_FALSE(atom.occupancy.has_value());
    EXPECT_FALSE(atom.temperature_factor.has_value());
    EXPECT_FALSE(atom.ter_after);

    const Bond bond{};
    EXPECT_EQ(bond.begin, 0u);
    EXPECT_EQ(bond.end, 0u);
    EXPECT_EQ(bond.order, 0);
    EXPECT_EQ(bond.id, 0);
    EXPECT_TRUE(bond.type.empty());
    EXPECT_TRUE(bond.connected);

    const Substructure sub{};
    EXPECT_FALSE(sub.root_atom.has_value());
    EXPECT_FALSE(sub.inter_bonds.has_value());

    const Molecule molecule{};
    EXPECT_TRUE(molecule.atoms.empty());
    EXPECT_TRUE(molecule.bonds.empty());
    EXPECT_TRUE(molecule.data_fields.empty());
    EXPECT_EQ(molecule.model_number, 0);
}

TEST(MoleculeModel, CopyKeepsOptionalFieldsAndConnectedFlags) {
    Molecule source;
    source.name = "pair";
    Atom charged;
    charged.element = "O";
    charged.partial_charge = -0.8;
    charged.residue_number = 12;
    charged.occupancy = 0.5;
    Atom plain;
    plain.element = "H";
    source.atoms = {charged, plain};
    Bond nc;
    nc.begin = 0;
    nc.end = 1;
    nc.type = "nc";
    nc.connected = false;
    Bond single;
    single.begin = 1;
    single.end = 0;
    single.order = 1;
    source.bonds = {nc, single};
    Substructure sub;
    sub.id = 1;
    sub.root_atom = 0;
    source.substructures = {sub};
    source.data_fields = {{"MW", "18.0"}};

    const Molecule copy = source;
    ASSERT_EQ(copy.atoms.size(), 2u);
    ASSERT_TRUE(copy.atoms[0].partial_charge.has_value());
    EXPECT_EQ(*copy.atoms[0].partial_charge, -0.8);
    EXPECT_EQ(copy.atoms[0].residue_number, 12);
    EXPECT_EQ(copy.atoms[0].occupancy, 0.5);
    EXPECT_FALSE(copy.atoms[1].partial_charge.has_value());
    EXPECT_FALSE(copy.atoms[1].residue_number.has_value());
    ASSERT_EQ(copy.bonds.size(), 2u);
    EXPECT_FALSE(copy.bonds[0].connected);
    EXPECT_TRUE(copy.bonds[1].connected);
    EXPECT_EQ(copy.bonds[1].begin, 1u);  // file order is kept, not sorted
    ASSERT_EQ(copy.substructures.size(), 1u);
    EXPECT_EQ(copy.substructures[0].root_atom, 0u);
    ASSERT_EQ(copy.data_fields.size(), 1u);
    EXPECT_EQ(copy.data_fields[0].value, "18.0");

    // A moved-from source does not affect the copy.
    Molecule moved = std::move(source);
    EXPECT_EQ(moved.atoms.size(), 2u);
    EXPECT_EQ(copy.name, "pair");
}

struct AromaticCase {
    int order;
    std::string type;
    bool expected;
};

TEST(IsAromaticBond, OrderFourOrTypeAr) {
    const AromaticCase cases[] = {
        {4, "", true},   {1, "ar", true}, {1, " AR\r", true}, {1, "Ar", true},
        {1, "am", false}, {2, "", false}, {0, "nc", false},   {1, "aro", false},
    };
    for (const auto& c : cases) {
        Bond bond;
        bond.order = c.order;
        bond.type = c.type;
        EXPECT_EQ(isAromaticBond(bond), c.expected) << c.order << " '" << c.type << "'";
    }
}

TEST(MoleculeFormat, ValuesAreFixed) {
    EXPECT_EQ(static_cast<int>(MoleculeFormat::Unknown), 0);
    EXPECT_EQ(static_cast<int>(MoleculeFormat::Mol), 1);
    EXPECT_EQ(static_cast<int>(MoleculeFormat::Sdf), 2);
    EXPECT_EQ(static_cast<int>(MoleculeFormat::Pdb), 3);
    EXPECT_EQ(static_cast<int>(MoleculeFormat::Mol2), 4);
    EXPECT_EQ(moleculeFormatName(MoleculeFormat::Mol2), "mol2");
    EXPECT_EQ(moleculeFormatName(static_cast<MoleculeFormat>(9)), "unknown");
}

TEST(FormatParseResult, FirstAndLastMolecule) {
    FormatParseResult empty;
    EXPECT_EQ(empty.firstMolecule(), nullptr);
    EXPECT_EQ(empty.lastMolecule(), nullptr);
    const FormatParseResult& const_empty = empty;
    EXPECT_EQ(const_empty.firstMolecule(), nullptr);
    EXPECT_EQ(const_empty.lastMolecule(), nullptr);

    FormatParseResult one;
    one.molecules.resize(1);
    EXPECT_EQ(one.firstMolecule(), &one.molecules[0]);
    EXPECT_EQ(one.lastMolecule(), one.firstMolecule());

    FormatParseResult two;
    two.molecules.resize(2);
    two.molecules[0].name = "a";
    two.molecules[1].name = "b";
    const FormatParseResult& const_two = two;
    EXPECT_EQ(const_two.firstMolecule()->name, "a");
    EXPECT_EQ(const_two.lastMolecule()->name, "b");
    two.lastMolecule()->name = "changed";
    EXPECT_EQ(two.molecules[1].name, "changed");
}

struct SummaryCase {
    std::vector<FormatDiagnostic> errors;
    std::string expected;
};

TEST(FormatParseResult, ErrorSummaryPieces) {
    const SummaryCase cases[] = {
        {{}, ""},
        {{{2, 0, "A"}}, "record 2: A"},
        {{{0, 5, "A"}}, "line 5: A"},
        {{{0, 0, "A"}}, "A"},
        {{{1, 7, "A"}, {0, 0, "B"}}, "record 1, line 7: A; B"},
        {{{3, 4, "x"}, {3, 0, "y"}, {0, 9, "z"}}, "record 3, line 4: x; record 3: y; line 9: z"},
    };
    for (const auto& c : cases) {
        FormatParseResult result;
        result.errors = c.errors;
        EXPECT_EQ(result.errorSummary(), c.expected);
    }
}

// Many errors: the first ten are spelled out, the first one as it stands,
// and the rest only counted, so the summary stays short.
TEST(ErrorSummary, CapsTheNumberOfErrors) {
    FormatParseResult many;
    MolParseResult many_mol;
    for (std::size_t i = 1; i <= 200000; ++i) {
        many.errors.push_back({1, i, "MOL2 atom line requires at least 6 fields"});
        many_mol.errors.push_back({i, "invalid V2000 atom line"});
    }
    const std::string summary = many.errorSummary();
    EXPECT_EQ(summary.rfind("record 1, line 1: MOL2 atom line requires at least 6 fields; "
                            "record 1, line 2: ",
                            0),
              0u);
    EXPECT_NE(summary.find("record 1, line 10: MOL2 atom line requires at least 6 fields; and "
                           "199990 more errors"),
              std::string::npos);
    EXPECT_LT(summary.size(), 1000u);
    EXPECT_EQ(summary.substr(summary.size() - 24), "; and 199990 more errors");
    const std::string mol_summary = many_mol.errorSummary();
    EXPECT_EQ(mol_summary.rfind("line 1: invalid V2000 atom line; line 2: ", 0), 0u);
    EXPECT_EQ(mol_summary.substr(mol_summary.size() - 24), "; and 199990 more errors");

    // Exactly ten errors: all shown, nothing counted; eleven: one counted.
    FormatParseResult ten;
    for (std::size_t i = 1; i <= 10; ++i) {
        ten.errors.push_back({0, i, "E"});
    }
    EXPECT_EQ(ten.errorSummary(),
              "line 1: E; line 2: E; line 3: E; line 4: E; line 5: E; line 6: E; line 7: E; "
              "line 8: E; line 9: E; line 10: E");
    ten.errors.push_back({0, 11, "E"});
    EXPECT_EQ(ten.errorSummary(),
              "line 1: E; line 2: E; line 3: E; line 4: E; line 5: E; line 6: E; line 7: E; "
              "line 8: E; line 9: E; line 10: E; and 1 more error");
}

TEST(FormatParseResult, WarningsDoNotAffectSuccess) {
    FormatParseResult result;
    EXPECT_TRUE(result.success());
    result.warnings.push_back({1, 2, "just a warning"});
    EXPECT_TRUE(result.success());
    EXPECT_EQ(result.errorSummary(), "");
    result.errors.push_back({0, 0, "bad"});
    EXPECT_FALSE(result.success());
}

TEST(MolParseResult, SuccessAndErrorSummary) {
    MolParseResult result;
    EXPECT_TRUE(result.success());
    result.warnings.push_back({3, "w"});
    EXPECT_TRUE(result.success());
    result.errors.push_back({4, "invalid V2000 atom line"});
    result.errors.push_back({0, "MolBlock does not contain M  END"});
    EXPECT_FALSE(result.success());
    EXPECT_EQ(result.errorSummary(),
              "line 4: invalid V2000 atom line; MolBlock does not contain M  END");
}

TEST(DiagnosticHelpers, AddErrorAndAddWarningOrError) {
    FormatParseResult result;
    detail::addError(result, 1, 7, "A");
    detail::addWarningOrError(result, false, 2, 3, "W");
    detail::addWarningOrError(result, true, 0, 0, "S");
    ASSERT_EQ(result.errors.size(), 2u);
    EXPECT_EQ(result.errors[0].record, 1u);
    EXPECT_EQ(result.errors[0].line, 7u);
    EXPECT_EQ(result.errors[0].message, "A");
    EXPECT_EQ(result.errors[1].message, "S");
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0].record, 2u);
    EXPECT_EQ(result.warnings[0].line, 3u);
    EXPECT_EQ(result.warnings[0].message, "W");
}

struct NormalizeElementCase {
    std::string text;
    bool normalize;
    std::string expected;
};

TEST(NormalizeElement, NormalisesOnlyRealSymbols) {
    const NormalizeElementCase cases[] = {
        {" fe ", true, "Fe"},  {" fe ", false, "fe"}, {" cl ", true, "Cl"}, {"CL", true, "Cl"},
        {"Xx", true, "Xx"},    {"lp", true, "lp"},    {"XX", true, "XX"},   {"", true, ""},
        {"  ", true, ""},      {"\tC\r", false, "C"}, {"du", true, "du"},   {"og", true, "Og"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::normalizeElement(c.text, c.normalize), c.expected)
            << "'" << c.text << "' " << c.normalize;
    }
}

}  // namespace

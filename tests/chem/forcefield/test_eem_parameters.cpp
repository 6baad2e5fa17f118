// EEM parameter set and atom typing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "chem/forcefield/eem_parameters.hpp"

namespace {

using tarn::chem::forcefield::assign_eem_parameters;
using tarn::chem::forcefield::EEMParameterSet;
using tarn::chem::forcefield::jcc2009_b3lyp_631gstar_mk_eem_parameter_set;
using tarn::chem::mol::Atom;
using tarn::chem::mol::Bond;
using tarn::chem::mol::Molecule;
using tarn::model::DiagnosticSeverity;

// Mirrors the Bond fields so each case can write a bond as a brace list. Type defaults to empty
// and connected to true, so {0, 1, 2} is a connected double bond with no type text. The fifth
// field only appears when a case needs a not-connected bond.
struct BondSpec {
    std::size_t begin;
    std::size_t end;
    std::int32_t order;
    std::string type = {};
    bool connected = true;
};

// Builds atoms in the order of the element list and copies each bond field for field. Indices are
// not checked, so cases can hand out-of-range or self bonds to assign_eem_parameters and observe
// its diagnostics.
Molecule make_molecule(const std::vector<std::string>& elements,
                       const std::vector<BondSpec>& bonds) {
    Molecule molecule;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        Atom atom;
        atom.element = elements[i];
        atom.x = static_cast<double>(i);  // typing never reads positions
        molecule.atoms.push_back(atom);
    }
    for (const auto& sample : bonds) {
        Bond bond;
        bond.begin = sample.begin;
        bond.end = sample.end;
        bond.order = sample.order;
        bond.type = sample.type;
        bond.connected = sample.connected;
        molecule.bonds.push_back(bond);
    }
    return molecule;
}

// Flattens diagnostics into "code | message" strings so that a whole list can be compared in order
// with one EXPECT_EQ. It also expects every diagnostic to be an Error, so a report of any other
// severity fails the calling test even when its text matches.
std::vector<std::string> messages_of(const std::vector<tarn::model::Diagnostic>& diagnostics) {
    std::vector<std::string> messages;
    for (const auto& diagnostic : diagnostics) {
        EXPECT_EQ(diagnostic.severity, DiagnosticSeverity::Error);
        messages.push_back(diagnostic.code + " | " + diagnostic.message);
    }
    return messages;
}

// The built-in records are listed by element and then by bond order. The two numbers of each row
// map to electronegativity and hardness. They are compared with exact EXPECT_EQ, so the stored
// literals must equal these double literals bit for bit. The final check compares the addresses
// from two calls, which proves that the function returns a reference to one instance.
TEST(EEMParameterSet, BuiltInSetHasTheTwelvePublishedRecordsInOrder) {
    const EEMParameterSet& set = jcc2009_b3lyp_631gstar_mk_eem_parameter_set();
    EXPECT_EQ(set.id, "jcc2009-b3lyp-631gstar-mk");
    EXPECT_EQ(set.display_name, "B3LYP/6-31G* MK EEM (2009)");
    EXPECT_NE(set.reference.find("2009"), std::string::npos);
    EXPECT_NE(set.reference.find("J. Comput. Chem."), std::string::npos);
    EXPECT_DOUBLE_EQ(set.interaction_scale, 0.302);

    struct Row {
        const char* element;
        std::int32_t order;
        double a;
        double b;
    };
    const std::vector<Row> expected = {
        {"Br", 1, 2.659, 1.802}, {"C", 1, 2.482, 0.464}, {"C", 2, 2.464, 0.392},
        {"Cl", 1, 2.519, 1.45},  {"F", 1, 3.577, 3.419}, {"H", 1, 2.385, 0.737},
        {"N", 1, 2.595, 0.468},  {"N", 2, 2.556, 0.377}, {"O", 1, 2.825, 0.844},
        {"O", 2, 2.789, 0.834},  {"S", 1, 2.452, 0.362}, {"Zn", 1, 2.298, 0.42},
    };
    // ASSERT rather than EXPECT, so that a size mismatch stops the test before the loop indexes
    // past the shorter list.
    ASSERT_EQ(set.parameters.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(set.parameters[i].element, expected[i].element);
        EXPECT_EQ(set.parameters[i].bond_order, expected[i].order);
        EXPECT_EQ(set.parameters[i].electronegativity, expected[i].a);
        EXPECT_EQ(set.parameters[i].hardness, expected[i].b);
    }
    // One shared instance.
    EXPECT_EQ(&set, &jcc2009_b3lyp_631gstar_mk_eem_parameter_set());
}

// The set holds two C/1 records with different values. The expected 1.0 for C/1 therefore shows
// that find returns the first match in list order. The other rows show that element text is
// compared exactly, with no case folding or trimming.
TEST(EEMParameterSet, FindMatchesElementExactlyAndBondOrder) {
    EEMParameterSet set;
    set.parameters = {{"C", 1, 1.0, 2.0}, {"C", 2, 3.0, 4.0}, {"C", 1, 5.0, 6.0}};
    struct Case {
        const char* element;
        std::int32_t order;
        bool found;
        double a;
    };
    const std::vector<Case> cases = {
        {"C", 1, true, 1.0},   // first of two matching records
        {"C", 2, true, 3.0},   //
        {"C", 3, false, 0.0},  // no such order
        {"c", 1, false, 0.0},  // case-sensitive
        {"C ", 1, false, 0.0}, // no trimming
        {"", 0, false, 0.0},
    };
    for (const auto& c : cases) {
        // Labels each case with element and order joined, for example "C1", "C 1" or "0" for the
        // empty element.
        SCOPED_TRACE(std::string(c.element) + std::to_string(c.order));
        const auto record = set.find(c.element, c.order);
        // A found flag that disagrees would make the dereference below invalid, so this is an
        // ASSERT.
        ASSERT_EQ(record.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(record->electronegativity, c.a);
        }
    }
}

// Each atom's highest bond order is 1, so carbon types as C1 and every hydrogen as H1. The
// expected numbers are exactly the built-in C/1 and H/1 rows.
TEST(EEMParameterAssignment, MethaneGetsC1AndH1WithTheirParameters) {
    const Molecule methane =
        make_molecule({"C", "H", "H", "H", "H"}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}});
    const auto result =
        assign_eem_parameters(methane, jcc2009_b3lyp_631gstar_mk_eem_parameter_set());
    ASSERT_TRUE(result.success());
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_EQ(result.atom_types, (std::vector<std::string>{"C1", "H1", "H1", "H1", "H1"}));
    ASSERT_EQ(result.parameters.size(), 5u);
    EXPECT_EQ(result.parameters[0].electronegativity, 2.482);
    EXPECT_EQ(result.parameters[0].hardness, 0.464);
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(result.parameters[i].electronegativity, 2.385);
        EXPECT_EQ(result.parameters[i].hardness, 0.737);
    }
}

// A type is the normalised element symbol plus the atom's highest EEM bond order. Normalisation
// trims blanks and capitalises, so "cl" becomes Cl and " zn " becomes Zn. Order 4 or type text
// "ar" counts as 2, and "am" counts as 1 whatever the stored order. Other type text, including
// "AR", leaves the numeric order in charge. For the carbonyl, carbon's bonds have orders 2, 1 and
// 1, so its highest is 2 and it types as C2.
TEST(EEMParameterAssignment, TypeFollowsTheHighestEEMBondOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> elements;
        std::vector<BondSpec> bonds;
        std::vector<std::string> types;
    };
    // The last case's order-9 bond is not connected. It is skipped entirely, so it neither raises
    // O2 nor triggers the bond-order report that order 9 would otherwise cause.
    const std::vector<Case> cases = {
        {"carbonyl", {"C", "O", "H", "H"}, {{0, 1, 2}, {0, 2, 1}, {0, 3, 1}},
         {"C2", "O2", "H1", "H1"}},
        {"aromatic order 4", {"C", "C", "H"}, {{0, 1, 4}, {1, 2, 1}}, {"C2", "C2", "H1"}},
        {"aromatic type text", {"C", "C", "H"}, {{0, 1, 1, "ar"}, {1, 2, 1}},
         {"C2", "C2", "H1"}},
        // An amide bond counts as single whatever order the file stored.
        {"amide type text", {"C", "N"}, {{0, 1, 2, "am"}}, {"C1", "N1"}},
        {"type text other than ar/am uses the order", {"C", "O"}, {{0, 1, 2, "2"}},
         {"C2", "O2"}},
        {"type text is case-sensitive", {"C", "O"}, {{0, 1, 1, "AR"}}, {"C1", "O1"}},
        {"lower-case chlorine", {"C", "cl"}, {{0, 1, 1}}, {"C1", "Cl1"}},
        {"blank-padded zinc", {" zn ", "O"}, {{1, 0, 1}}, {"Zn1", "O1"}},
        {"bond listed end-first", {"H", "F"}, {{1, 0, 1}}, {"H1", "F1"}},
        {"not-connected bond does not lower the order", {"C", "O", "O"},
         {{0, 1, 2}, {0, 2, 1}, {1, 2, 9, "nc", false}}, {"C2", "O2", "O1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = assign_eem_parameters(make_molecule(c.elements, c.bonds),
                                                  jcc2009_b3lyp_631gstar_mk_eem_parameter_set());
        // Prints the collected diagnostics on failure so that an unexpected report is visible in
        // the test log.
        EXPECT_TRUE(result.success()) << ::testing::PrintToString(messages_of(result.diagnostics));
        EXPECT_EQ(result.atom_types, c.types);
    }
}

// Atoms and bonds are numbered from 1 in messages, and reports keep input order. Problems with a
// bond itself, such as bad order, bad range or self bond, leave every atom untyped. Atom-level
// problems leave only that atom untyped. An element of only blanks is reported without a symbol.
// "Xx" passes symbol parsing but has no Xx1 record. Aromatic nitrogen types as N2, while sulfur
// with a double bond needs S2, which the built-in set lacks.
TEST(EEMParameterAssignment, ReportsEveryProblemWithItsCodeAndMessage) {
    struct Case {
        const char* name;
        std::vector<std::string> elements;
        std::vector<BondSpec> bonds;
        std::vector<std::string> expected;  // "code | message"
        std::vector<std::string> types;     // what was still typed
    };
    const std::vector<Case> cases = {
        {"triple bond needs C3",
         {"C", "C", "H", "H"},
         {{0, 1, 3}, {0, 2, 1}, {1, 3, 1}},
         {"forcefield.eem-parameters.unsupported-type | atom 1 (C) requires EEM type C3, "
          "which is not available in parameter set jcc2009-b3lyp-631gstar-mk",
          "forcefield.eem-parameters.unsupported-type | atom 2 (C) requires EEM type C3, "
          "which is not available in parameter set jcc2009-b3lyp-631gstar-mk"},
         {"", "", "H1", "H1"}},
        {"isolated ion",
         {"C", "H", "H", "H", "Na"},
         {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}},
         {"forcefield.eem-parameters.unbonded-atom | atom 5 (Na) is not bonded to another "
          "atom and cannot be assigned an EEM type"},
         {"C1", "H1", "H1", "H1", ""}},
        {"only a not-connected bond",
         {"O", "H"},
         {{0, 1, 1, "nc", false}},
         {"forcefield.eem-parameters.unbonded-atom | atom 1 (O) is not bonded to another atom "
          "and cannot be assigned an EEM type",
          "forcefield.eem-parameters.unbonded-atom | atom 2 (H) is not bonded to another atom "
          "and cannot be assigned an EEM type"},
         {"", ""}},
        {"bond order 5 stops typing",
         {"C", "H", "O", "H"},
         {{0, 1, 1}, {0, 2, 5}, {2, 3, 1}},
         {"forcefield.eem-parameters.bond-order | bond 2 has an unsupported bond order for EEM "
          "atom typing"},
         {"", "", "", ""}},
        {"bond order 0 (no order) stops typing",
         {"C", "O"},
         {{0, 1, 0}},
         {"forcefield.eem-parameters.bond-order | bond 1 has an unsupported bond order for EEM "
          "atom typing"},
         {"", ""}},
        {"bond range and self bond both reported",
         {"O", "H", "H"},
         {{0, 1, 1}, {0, 3, 1}, {2, 2, 1}, {7, 0, 1}},
         {"forcefield.eem-parameters.bond-range | bond 2 references an atom outside the "
          "molecule",
          "forcefield.eem-parameters.self-bond | bond 3 is a self bond",
          "forcefield.eem-parameters.bond-range | bond 4 references an atom outside the "
          "molecule"},
         {"", "", ""}},
        {"empty and unknown element texts",
         {"C", " ", "H", "Xx"},
         {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}},
         {"forcefield.eem-parameters.element | atom 2 has an unrecognized element symbol",
          "forcefield.eem-parameters.unsupported-type | atom 4 (Xx) requires EEM type Xx1, "
          "which is not available in parameter set jcc2009-b3lyp-631gstar-mk"},
         {"C1", "", "H1", ""}},
        {"aromatic nitrogen and double-bonded sulfur",
         {"N", "C", "S"},
         {{0, 1, 4}, {1, 2, 2}},
         {"forcefield.eem-parameters.unsupported-type | atom 3 (S) requires EEM type S2, "
          "which is not available in parameter set jcc2009-b3lyp-631gstar-mk"},
         {"N2", "C2", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = assign_eem_parameters(make_molecule(c.elements, c.bonds),
                                                  jcc2009_b3lyp_631gstar_mk_eem_parameter_set());
        // Any diagnostic makes success() false, even when most atoms were typed.
        EXPECT_FALSE(result.success());
        EXPECT_EQ(messages_of(result.diagnostics), c.expected);
        EXPECT_EQ(result.atom_types, c.types);
        // The parameter list stays one entry per atom even on failure, so callers can index it by
        // atom.
        ASSERT_EQ(result.parameters.size(), c.elements.size());
        // Only untyped atoms are checked here: each must carry zero electronegativity and zero
        // hardness.
        for (std::size_t i = 0; i < c.types.size(); ++i) {
            if (c.types[i].empty()) {
                EXPECT_EQ(result.parameters[i].electronegativity, 0.0) << i;
                EXPECT_EQ(result.parameters[i].hardness, 0.0) << i;
            }
        }
    }
}

// NaN, both infinities and a negative scale are each reported as the only diagnostic. The lone
// unbonded Na would otherwise produce an unbonded-atom report, so its absence shows that the scale
// check ends the run before any typing.
TEST(EEMParameterAssignment, InvalidInteractionScaleIsTheOnlyReport) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Molecule lonely = make_molecule({"Na"}, {});
    for (const double scale : {nan, inf, -inf, -0.5}) {
        SCOPED_TRACE(scale);
        // Takes a copy, so changing the scale never touches the shared built-in instance.
        EEMParameterSet set = jcc2009_b3lyp_631gstar_mk_eem_parameter_set();
        set.interaction_scale = scale;
        const auto result = assign_eem_parameters(lonely, set);
        EXPECT_EQ(messages_of(result.diagnostics),
                  (std::vector<std::string>{"forcefield.eem-parameters.interaction-scale | the "
                                            "EEM parameter set has an invalid interaction scale"}));
        // Even with no typing done, the result has one empty type per atom.
        EXPECT_EQ(result.atom_types, std::vector<std::string>{""});
        EXPECT_EQ(result.parameters.size(), 1u);
    }
    // Zero counts as a valid scale: an H2 molecule types without any report.
    EEMParameterSet zero_scale = jcc2009_b3lyp_631gstar_mk_eem_parameter_set();
    zero_scale.interaction_scale = 0.0;
    EXPECT_TRUE(assign_eem_parameters(make_molecule({"H", "H"}, {{0, 1, 1}}), zero_scale).success());
}

// With no atoms and no bonds there is nothing to report, and the result is a success with all
// lists empty.
TEST(EEMParameterAssignment, EmptyMoleculeSucceedsWithEmptyLists) {
    const auto result =
        assign_eem_parameters(Molecule{}, jcc2009_b3lyp_631gstar_mk_eem_parameter_set());
    EXPECT_TRUE(result.success());
    EXPECT_TRUE(result.parameters.empty());
    EXPECT_TRUE(result.atom_types.empty());
    EXPECT_TRUE(result.diagnostics.empty());
}

// Lookups go only to the set passed in, and its id appears in the unsupported-type message.
// Hydrogen gets the custom 7.0 and 8.0, and carbon fails because the custom set has no C1 record.
TEST(EEMParameterAssignment, UsesTheGivenSetNotTheBuiltIn) {
    EEMParameterSet custom;
    custom.id = "custom";
    custom.interaction_scale = 1.0;
    custom.parameters = {{"H", 1, 7.0, 8.0}};
    const auto result = assign_eem_parameters(make_molecule({"H", "H"}, {{0, 1, 1}}), custom);
    ASSERT_TRUE(result.success());
    EXPECT_EQ(result.parameters[1].electronegativity, 7.0);
    EXPECT_EQ(result.parameters[1].hardness, 8.0);

    const auto missing = assign_eem_parameters(make_molecule({"C", "H"}, {{0, 1, 1}}), custom);
    EXPECT_EQ(messages_of(missing.diagnostics),
              (std::vector<std::string>{"forcefield.eem-parameters.unsupported-type | atom 1 (C) "
                                        "requires EEM type C1, which is not available in "
                                        "parameter set custom"}));
}

}  // namespace

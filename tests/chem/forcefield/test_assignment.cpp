/*
 * Checks assign_lj_parameters end to end. Small molecules are built from element and coordinate
 * specs and paired with Lennard-Jones tables, which are the UF_ element table plus test records.
 * Optional atom-type rules are added, and each result is checked for per-atom types, sources,
 * copied record fields, charges, diagnostics and overall status. The tests follow the order in
 * which an atom's type is chosen: explicit entry, the atom's mm_type, the first matching rule, the
 * base force-field type, then the element fallback. They also cover what happens when the chosen
 * type has no record. Many tests are table-driven, with a local Case struct and SCOPED_TRACE
 * naming the failing row.
 */
#include "chem/forcefield/assignment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using tarn::chem::atom::MMForceField;
using tarn::chem::forcefield::AtomLJAssignment;
using tarn::chem::forcefield::AtomTypeRuleSet;
using tarn::chem::forcefield::LJAssignmentOptions;
using tarn::chem::forcefield::LJAssignmentResult;
using tarn::chem::forcefield::LJAssignmentSource;
using tarn::chem::forcefield::LJAssignmentStatus;
using tarn::chem::forcefield::LJDistanceConvention;
using tarn::chem::forcefield::LJDuplicatePolicy;
using tarn::chem::forcefield::LJParameter;
using tarn::chem::forcefield::LJParameterCategory;
using tarn::chem::forcefield::LJParameterTable;
using tarn::chem::forcefield::RuleChargePolicy;
using tarn::chem::mol::Atom;
using tarn::chem::mol::Bond;
using tarn::chem::mol::Molecule;
using tarn::model::Diagnostic;
using tarn::model::DiagnosticSeverity;

// ---------------------------------------------------------------- builders

struct AtomSpec {
    // Only the element is required; coordinates default to the origin, so a braced {"C"} inside
    // molecule_of's argument list converts to an atom at (0, 0, 0).
    AtomSpec(std::string element_text, double x_ = 0.0, double y_ = 0.0, double z_ = 0.0)
        : element(std::move(element_text)), x(x_), y(y_), z(z_) {}
    // Kept exactly as written; tests pass text such as " c " or "" to check trimming, normalising
    // and reporting further down.
    std::string element;
    double x;
    double y;
    double z;
};

// Atoms are appended in spec order, so an atom's index in the molecule equals its spec's index.
// Each index pair becomes a single bond between those atoms. Indices are not checked here, which
// lets a test hand an out-of-range bond to the code under test. With the default empty bond list
// the molecule carries no bonds at all, as in water().
Molecule molecule_of(const std::vector<AtomSpec>& specs,
                     const std::vector<std::pair<std::size_t, std::size_t>>& bonds = {}) {
    Molecule molecule;
    for (const AtomSpec& spec : specs) {
        Atom atom;
        atom.element = spec.element;
        atom.x = spec.x;
        atom.y = spec.y;
        atom.z = spec.z;
        molecule.atoms.push_back(atom);
    }
    for (const auto& [begin, end] : bonds) {
        Bond bond;
        bond.begin = begin;
        bond.end = end;
        // Every fixture bond is single; none of the rules or typings tested here need a higher
        // order.
        bond.order = 1;
        molecule.bonds.push_back(bond);
    }
    return molecule;
}

// Methane with explicit single bonds (C-H 1.09 A, tetrahedral).
Molecule methane() {
    // The divisor is sqrt(3). Each hydrogen sits at (±d, ±d, ±d), so its distance from the carbon
    // at the origin is sqrt(3·d²) = d·sqrt(3) = 1.09 Å. The four sign patterns each have an even
    // number of minus signs, which places the hydrogens on alternate corners of a cube, a
    // tetrahedron.
    const double d = 1.09 / 1.7320508075688772;
    return molecule_of({{"C"}, {"H", d, d, d}, {"H", -d, -d, d}, {"H", -d, d, -d}, {"H", d, -d, -d}},
                       {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
}

// Water without bonds: O-H 0.96 A, H-O-H 104.5 degrees.
Molecule water() {
    // Oxygen is at the origin and each hydrogen at (±0.7569, 0.5859, 0), so O-H = sqrt(0.7569² +
    // 0.5859²) ≈ 0.957 Å. Atom 0 is O and atoms 1 and 2 are H, which later tests index directly.
    // With no bond list, any perception that runs must take its bonds from geometry.
    return molecule_of({{"O", 0.0, 0.0, 0.0}, {"H", 0.7569, 0.5859, 0.0}, {"H", -0.7569, 0.5859, 0.0}});
}

// Builds a Custom-category record in the Rmin/2 convention with distance and epsilon exactly as
// given. The line defaults to 0, the same value an unresolved atom reports, so tests that check
// parameter_line pass a non-zero line.
LJParameter record(std::string type, double distance, double epsilon, std::uint64_t line = 0) {
    LJParameter parameter;
    parameter.type = std::move(type);
    parameter.distance = distance;
    parameter.epsilon = epsilon;
    parameter.convention = LJDistanceConvention::RminHalf;
    parameter.category = LJParameterCategory::Custom;
    parameter.description = "test record";
    parameter.source = "test.lj";
    parameter.line = line;
    return parameter;
}

// Uses LJDuplicatePolicy::Error, unlike uff_table_with's Replace, so callers pass records with
// distinct types. The result of insert is not checked.
LJParameterTable table_of(const std::vector<LJParameter>& records) {
    LJParameterTable table;
    for (const LJParameter& parameter : records) {
        table.insert(parameter, LJDuplicatePolicy::Error);
    }
    return table;
}

// The UF_ element table (Rmin/2) with extra records added.
LJParameterTable uff_table_with(const std::vector<LJParameter>& extra = {}) {
    // Starts from the built-in element table in the Rmin/2 convention. Its records are the ones
    // the default "UF_" fallback prefix names.
    LJParameterTable table =
        tarn::chem::forcefield::make_uff_element_lj_table(LJDistanceConvention::RminHalf);
    for (const LJParameter& parameter : extra) {
        // Replace lets an extra record override a built-in one of the same type rather than clash
        // with it.
        table.insert(parameter, LJDuplicatePolicy::Replace);
    }
    return table;
}

AtomTypeRuleSet rules_of(const std::string& text) {
    // The source name only labels diagnostics. EXPECT rather than ASSERT keeps the test running,
    // but a fixture typo still fails it instead of quietly yielding fewer rules.
    AtomTypeRuleSet rules = tarn::chem::forcefield::parse_atom_type_rules(text, "rules.dat");
    EXPECT_TRUE(rules.diagnostics.empty()) << "fixture rules must parse cleanly";
    return rules;
}

// An empty rule set shared by tests that want no atom typed by a rule.
const AtomTypeRuleSet kNoRules{};

// Projects the result into plain vectors in diagnostic or atom order, so a whole sequence is
// compared with one EXPECT_EQ and a mismatch prints every entry.
std::vector<std::string> codes_of(const LJAssignmentResult& result) {
    std::vector<std::string> codes;
    for (const Diagnostic& diagnostic : result.diagnostics) {
        codes.push_back(diagnostic.code);
    }
    return codes;
}

std::vector<std::string> types_of(const LJAssignmentResult& result) {
    std::vector<std::string> types;
    for (const AtomLJAssignment& atom : result.atoms) {
        types.push_back(atom.type);
    }
    return types;
}

std::vector<LJAssignmentSource> sources_of(const LJAssignmentResult& result) {
    std::vector<LJAssignmentSource> sources;
    for (const AtomLJAssignment& atom : result.atoms) {
        sources.push_back(atom.source);
    }
    return sources;
}

// ---------------------------------------------------------------- names and defaults

TEST(LJAssignmentNames, SourceAndStatusNames) {
    using tarn::chem::forcefield::lj_assignment_source_name;
    using tarn::chem::forcefield::lj_assignment_status_name;
    // Each enumerator is paired with its expected name. The last two rows use values outside the
    // named enumerators and expect the same "unresolved" name as the first.
    const std::pair<LJAssignmentSource, const char*> sources[] = {
        {LJAssignmentSource::Unresolved, "unresolved"},
        {LJAssignmentSource::Explicit, "explicit"},
        {LJAssignmentSource::Rule, "rule"},
        {LJAssignmentSource::BaseForceField, "base force field"},
        {LJAssignmentSource::UffFallback, "UFF fallback"},
        {static_cast<LJAssignmentSource>(5), "unresolved"},
        {static_cast<LJAssignmentSource>(-1), "unresolved"},
    };
    for (const auto& [source, name] : sources) {
        EXPECT_EQ(lj_assignment_source_name(source), name);
    }
    // Unlike sources, an out-of-range status is expected to print "unknown" rather than reuse a
    // named status.
    const std::pair<LJAssignmentStatus, const char*> statuses[] = {
        {LJAssignmentStatus::Empty, "empty"},
        {LJAssignmentStatus::Complete, "complete"},
        {LJAssignmentStatus::Partial, "partial"},
        {LJAssignmentStatus::InvalidInput, "invalid input"},
        {static_cast<LJAssignmentStatus>(4), "unknown"},
    };
    for (const auto& [status, name] : statuses) {
        EXPECT_EQ(lj_assignment_status_name(status), name);
    }
}

// Pins the defaults the other tests rely on. There are no explicit types and an atom's mm_type is
// honoured. Base typing is off, so the UFF base family only matters once enabled. The element
// fallback is on with the "UF_" prefix, and rule charges are ignored.
TEST(LJAssignmentOptionsTest, Defaults) {
    const LJAssignmentOptions options;
    EXPECT_TRUE(options.explicit_atom_types.empty());
    EXPECT_TRUE(options.use_atom_mm_types);
    EXPECT_EQ(options.base_force_field, MMForceField::UFF);
    EXPECT_FALSE(options.use_base_types);
    EXPECT_FALSE(options.mm_type_options.use_input_atom_types);
    EXPECT_EQ(options.mm_type_options.perception.maximum_cycle_size, 14u);
    EXPECT_TRUE(options.uff_fallback);
    EXPECT_EQ(options.uff_fallback_prefix, "UF_");
    EXPECT_EQ(options.rule_charge_policy, RuleChargePolicy::Ignore);
}

// ---------------------------------------------------------------- checks before any work

TEST(LJAssignmentChecks, EarlyReturns) {
    // Each row gives the molecule, explicit list and table choice, plus the expected status and
    // the ordered diagnostic codes and messages.
    struct Case {
        const char* name;
        Molecule molecule;
        std::vector<std::string> explicit_types;
        bool empty_table;
        LJAssignmentStatus status;
        std::vector<std::string> codes;
        std::vector<std::string> messages;
    };
    // Row 1 gives zero atoms, a one-entry explicit list and an empty table, and expects only Empty
    // with no diagnostics, so the atom count is checked first. Row 3 has both a wrong explicit
    // size and an empty table yet expects only the size code, so the size check precedes the table
    // check.
    const std::vector<Case> cases = {
        {"no atoms, even with explicit types and an empty table", Molecule{}, {"CT"}, true,
         LJAssignmentStatus::Empty, {}, {}},
        {"three atoms, two explicit types", water(), {"OW", "HW"}, false,
         LJAssignmentStatus::InvalidInput, {"forcefield.assign.explicit-size"},
         {"explicit_atom_types must be empty or contain exactly one entry per atom"}},
        {"wrong explicit size is checked before the table", water(), {"OW"}, true,
         LJAssignmentStatus::InvalidInput, {"forcefield.assign.explicit-size"},
         {"explicit_atom_types must be empty or contain exactly one entry per atom"}},
        {"empty table", water(), {}, true, LJAssignmentStatus::InvalidInput,
         {"forcefield.assign.parameter-table-empty"},
         {"the Lennard-Jones parameter table is empty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LJAssignmentOptions options;
        options.explicit_atom_types = c.explicit_types;
        // Base typing would run perception and fill bonds and environments. Those fields are
        // expected empty below, which shows each check returns before any typing starts.
        options.use_base_types = true;  // the early checks come before any typing
        // A default-constructed table holds no records.
        const LJParameterTable table = c.empty_table ? LJParameterTable{} : uff_table_with();
        const LJAssignmentResult result =
            assign_lj_parameters(c.molecule, table, rules_of("$X\n"), options);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(codes_of(result), c.codes);
        // Bounded by both sizes, so a missing diagnostic fails the codes comparison above instead
        // of indexing past the end.
        for (std::size_t k = 0; k < c.messages.size() && k < result.diagnostics.size(); ++k) {
            EXPECT_EQ(result.diagnostics[k].message, c.messages[k]);
            EXPECT_EQ(result.diagnostics[k].severity, DiagnosticSeverity::Error);
        }
        // An early return is expected to leave every per-atom and graph output empty.
        EXPECT_TRUE(result.atoms.empty());
        EXPECT_TRUE(result.charges.empty());
        EXPECT_TRUE(result.charge_present.empty());
        EXPECT_TRUE(result.bonds.empty());
        EXPECT_TRUE(result.environments.empty());
    }
}

// ---------------------------------------------------------------- candidate order

TEST(LJAssignmentCandidates, SourcesAreTriedInOrder) {
    // One hydrogen of methane (atom 2) is the atom under test; the others are
    // typed explicitly so only atom 2's path varies.
    const LJParameterTable table = uff_table_with(
        {record("XT", 1.0, 0.1, 3), record("MT", 1.1, 0.2, 4), record("RT", 1.2, 0.3, 5),
         record("hc", 1.487, 0.0157, 6), record("c3", 1.908, 0.1094, 7)});
    // Each row sets only atom 2's explicit entry, its mm_type, whether mm_types are used, the rule
    // text and whether base typing is on. It then states the type and source expected to win.
    struct Case {
        const char* name;
        std::string explicit_type;  // for atom 2; others get "c3"/"hc"
        std::string mm_type;
        bool use_atom_mm_types;
        std::string rules;
        bool use_base_types;
        std::string type;
        LJAssignmentSource source;
    };
    // Traced rows. " XT " trims to XT and beats MT and RT. A whitespace-only explicit entry counts
    // as none, so MT wins, still reported as Explicit. With use_atom_mm_types off, RT wins as
    // Rule. A rule requiring O misses the hydrogen, so GAFF's base type hc wins. With base typing
    // also off, only UF_H remains.
    const Case cases[] = {
        {"explicit wins", " XT ", "MT", true, "$RT\nelement H\n", true, "XT",
         LJAssignmentSource::Explicit},
        {"blank explicit goes on to mm_type", " \t ", "MT", true, "$RT\nelement H\n", true, "MT",
         LJAssignmentSource::Explicit},
        {"mm_type is trimmed", "", "  MT ", true, "", false, "MT", LJAssignmentSource::Explicit},
        {"mm_type ignored when not used", " ", "MT", false, "$RT\nelement H\n", true, "RT",
         LJAssignmentSource::Rule},
        {"blank explicit and mm_type go on to the rules", " ", " ", true,
         "$RT\nelement H\n", true, "RT", LJAssignmentSource::Rule},
        {"no matching rule goes on to the base type", " ", "", true, "$RT\nelement O\n", true,
         "hc", LJAssignmentSource::BaseForceField},
        {"no base typing goes on to the fallback", " ", "", true, "$RT\nelement O\n", false,
         "UF_H", LJAssignmentSource::UffFallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Molecule molecule = methane();
        molecule.atoms[2].mm_type = c.mm_type;
        LJAssignmentOptions options;
        // The other four atoms get types present in the table, so only atom 2 can cause a
        // diagnostic, and every row expects none.
        options.explicit_atom_types = {"c3", "hc", c.explicit_type, "hc", "hc"};
        options.use_atom_mm_types = c.use_atom_mm_types;
        options.use_base_types = c.use_base_types;
        // With GAFF, a methane hydrogen's base type is hc, which the table above holds.
        options.base_force_field = MMForceField::GAFF;
        // No rule text means an empty set rather than parsing an empty string.
        const AtomTypeRuleSet rules = c.rules.empty() ? AtomTypeRuleSet{} : rules_of(c.rules);
        const LJAssignmentResult result = assign_lj_parameters(molecule, table, rules, options);
        ASSERT_EQ(result.atoms.size(), 5u);
        EXPECT_EQ(result.atoms[2].type, c.type);
        // Each winning type has its own record, so the looked-up parameter type equals the chosen
        // type in every row.
        EXPECT_EQ(result.atoms[2].parameter_type, c.type);
        EXPECT_EQ(result.atoms[2].source, c.source);
        EXPECT_EQ(result.status, LJAssignmentStatus::Complete);
        EXPECT_TRUE(result.diagnostics.empty());
    }
}

TEST(LJAssignmentCandidates, RecordFieldsAreCopied) {
    // Every field is set to a non-default value so that a field not copied into the assignment
    // would show up.
    LJParameter custom = record("XT", 1.75, 0.125, 42);
    // UffX is expected to come back unchanged along with distance 1.75, so the assignment copies
    // the record's convention rather than converting it.
    custom.convention = LJDistanceConvention::UffX;
    custom.category = LJParameterCategory::GAFF;
    custom.description = "custom XT";
    custom.source = "extra.itp";
    LJAssignmentOptions options;
    // The empty second entry sends the Rf atom past the explicit step. With no rules and no base
    // typing, only the fallback is left, and UF_Rf is not in this one-record table.
    options.explicit_atom_types = {"XT", ""};
    options.uff_fallback = true;
    const Molecule molecule = molecule_of({{"O"}, {"Rf"}});
    const LJAssignmentResult result =
        assign_lj_parameters(molecule, table_of({custom}), kNoRules, options);
    ASSERT_EQ(result.atoms.size(), 2u);
    const AtomLJAssignment& typed = result.atoms[0];
    EXPECT_EQ(typed.type, "XT");
    EXPECT_EQ(typed.parameter_type, "XT");
    EXPECT_EQ(typed.distance, 1.75);
    EXPECT_EQ(typed.epsilon, 0.125);
    EXPECT_EQ(typed.convention, LJDistanceConvention::UffX);
    EXPECT_EQ(typed.category, LJParameterCategory::GAFF);
    EXPECT_EQ(typed.description, "custom XT");
    EXPECT_EQ(typed.parameter_source, "extra.itp");
    EXPECT_EQ(typed.parameter_line, 42u);
    EXPECT_EQ(typed.source, LJAssignmentSource::Explicit);
    // The atom was typed explicitly, so no rule index is recorded.
    EXPECT_FALSE(typed.rule_index.has_value());
    // An unresolved atom keeps every record field at its default.
    const AtomLJAssignment& unresolved = result.atoms[1];
    EXPECT_EQ(unresolved.type, "");
    EXPECT_EQ(unresolved.parameter_type, "");
    EXPECT_EQ(unresolved.distance, 0.0);
    EXPECT_EQ(unresolved.epsilon, 0.0);
    EXPECT_EQ(unresolved.convention, LJDistanceConvention::RminHalf);
    EXPECT_EQ(unresolved.category, LJParameterCategory::Unknown);
    EXPECT_EQ(unresolved.description, "");
    EXPECT_EQ(unresolved.parameter_source, "");
    EXPECT_EQ(unresolved.parameter_line, 0u);
    EXPECT_EQ(unresolved.source, LJAssignmentSource::Unresolved);
}

// ---------------------------------------------------------------- misses

TEST(LJAssignmentMisses, StrictTypesNeverFallBack) {
    // An explicit, mm_type or rule type that names no record leaves the atom unresolved even with
    // uff_fallback on. The trimmed type is kept for reporting and no parameter type is set.
    // Messages number atoms from 1, so index 1 appears as "atom 2".
    struct Case {
        const char* name;
        std::vector<std::string> explicit_types;
        std::string mm_type;  // for atom 1
        std::string rules;
        std::string kept_type;
    };
    // Row 1 types all three atoms explicitly, with UF_O and UF_H present, so only " ZZ " misses.
    // Row 2 relies on atom 1's mm_type. Row 3's rule matches both hydrogens, giving two misses.
    const Case cases[] = {
        {"explicit type", {"UF_O", " ZZ ", "UF_H"}, "", "", "ZZ"},
        {"atom mm_type", {}, " QQ", "", "QQ"},
        {"rule type", {}, "", "$RR\nelement H\n", "RR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Molecule molecule = water();
        // Blank for the explicit and rule rows, so the mm_type path offers nothing there.
        molecule.atoms[1].mm_type = c.mm_type;
        LJAssignmentOptions options;
        options.explicit_atom_types = c.explicit_types;
        options.uff_fallback = true;
        const AtomTypeRuleSet rules = c.rules.empty() ? AtomTypeRuleSet{} : rules_of(c.rules);
        const LJAssignmentResult result =
            assign_lj_parameters(molecule, uff_table_with(), rules, options);
        ASSERT_EQ(result.atoms.size(), 3u);
        EXPECT_EQ(result.atoms[1].type, c.kept_type);
        EXPECT_EQ(result.atoms[1].source, LJAssignmentSource::Unresolved);
        EXPECT_EQ(result.atoms[1].parameter_type, "");
        EXPECT_EQ(result.status, LJAssignmentStatus::Partial);
        // With the rule, atom 3 is the same kind of miss.
        const std::size_t misses = c.rules.empty() ? 1 : 2;
        ASSERT_EQ(result.diagnostics.size(), misses);
        EXPECT_EQ(result.diagnostics[0].severity, DiagnosticSeverity::Error);
        EXPECT_EQ(result.diagnostics[0].code, "forcefield.assign.missing-strict-parameter");
        EXPECT_EQ(result.diagnostics[0].message,
                  "atom 2 uses type '" + c.kept_type +
                      "', which is absent from the Lennard-Jones parameter table");
    }
}

// Unlike strict types, a base type without a record may fall back to the element record. Row 1
// expects a base-fallback diagnostic per atom and status Complete. Row 2 falls back the same way
// under UFF typing but expects no diagnostic. Rows 3 and 4, with the fallback off, keep the base
// type, leave each atom Unresolved with a missing-base-parameter diagnostic, and end Partial.
TEST(LJAssignmentMisses, BaseTypesFallBackToTheElementType) {
    // GAFF types methane as c3 and hc; UFF as C_3 and H_. The UF_ table holds
    // neither, so every atom falls back to its element record.
    struct Case {
        const char* name;
        MMForceField force_field;
        bool uff_fallback;
        std::vector<std::string> types;
        std::vector<LJAssignmentSource> sources;
        std::vector<std::string> codes;
        std::string first_message;
        LJAssignmentStatus status;
    };
    // Short aliases keep the five-entry source and code rows readable.
    const auto fallback = LJAssignmentSource::UffFallback;
    const auto unresolved = LJAssignmentSource::Unresolved;
    const std::string warn = "forcefield.assign.base-fallback";
    const std::string miss = "forcefield.assign.missing-base-parameter";
    const Case cases[] = {
        {"GAFF, fallback on", MMForceField::GAFF, true,
         {"UF_C", "UF_H", "UF_H", "UF_H", "UF_H"},
         {fallback, fallback, fallback, fallback, fallback},
         {warn, warn, warn, warn, warn},
         "atom 1 has no parameter for base type 'c3'; using its UFF element fallback",
         LJAssignmentStatus::Complete},
        {"UFF typing gives no warning", MMForceField::UFF, true,
         {"UF_C", "UF_H", "UF_H", "UF_H", "UF_H"},
         {fallback, fallback, fallback, fallback, fallback},
         {},
         "",
         LJAssignmentStatus::Complete},
        {"GAFF, fallback off", MMForceField::GAFF, false,
         {"c3", "hc", "hc", "hc", "hc"},
         {unresolved, unresolved, unresolved, unresolved, unresolved},
         {miss, miss, miss, miss, miss},
         "atom 1 uses base type 'c3', which is absent from the Lennard-Jones parameter table",
         LJAssignmentStatus::Partial},
        {"AMBER, fallback off", MMForceField::AMBER, false,
         {"CT", "HC", "HC", "HC", "HC"},
         {unresolved, unresolved, unresolved, unresolved, unresolved},
         {miss, miss, miss, miss, miss},
         "atom 1 uses base type 'CT', which is absent from the Lennard-Jones parameter table",
         LJAssignmentStatus::Partial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LJAssignmentOptions options;
        options.use_base_types = true;
        options.base_force_field = c.force_field;
        options.uff_fallback = c.uff_fallback;
        const LJAssignmentResult result =
            assign_lj_parameters(methane(), uff_table_with(), kNoRules, options);
        EXPECT_EQ(types_of(result), c.types);
        EXPECT_EQ(sources_of(result), c.sources);
        EXPECT_EQ(codes_of(result), c.codes);
        if (!c.first_message.empty()) {
            ASSERT_FALSE(result.diagnostics.empty());
            EXPECT_EQ(result.diagnostics[0].message, c.first_message);
        }
        EXPECT_EQ(result.status, c.status);
    }
}

// With the AMBER/GAFF records merged in, each base type is found directly. Both families give
// carbon the same 0.1094 epsilon and every atom the BaseForceField source.
TEST(LJAssignmentMisses, BaseTypesFoundInTheTable) {
    LJParameterTable table = uff_table_with();
    // Merged with Error: the UF_-prefixed element types and the force-field types are expected not
    // to overlap.
    table.merge(tarn::chem::forcefield::make_amber99_gaff_lj_table(), LJDuplicatePolicy::Error);
    struct Case {
        MMForceField force_field;
        std::vector<std::string> types;
        double carbon_epsilon;
    };
    const Case cases[] = {
        {MMForceField::GAFF, {"c3", "hc", "hc", "hc", "hc"}, 0.1094},
        {MMForceField::AMBER, {"CT", "HC", "HC", "HC", "HC"}, 0.1094},
    };
    for (const Case& c : cases) {
        LJAssignmentOptions options;
        options.use_base_types = true;
        options.base_force_field = c.force_field;
        const LJAssignmentResult result = assign_lj_parameters(methane(), table, kNoRules, options);
        EXPECT_EQ(result.status, LJAssignmentStatus::Complete);
        EXPECT_TRUE(result.diagnostics.empty());
        EXPECT_EQ(types_of(result), c.types);
        for (const AtomLJAssignment& atom : result.atoms) {
            EXPECT_EQ(atom.source, LJAssignmentSource::BaseForceField);
        }
        // Exact comparison, so the table's value is expected to pass through without arithmetic.
        EXPECT_EQ(result.atoms[0].distance, 1.908);
        EXPECT_EQ(result.atoms[0].epsilon, c.carbon_epsilon);
        EXPECT_EQ(result.atoms[1].distance, 1.487);
        // The typing's graph comes with the result.
        EXPECT_EQ(result.bonds.size(), 4u);
        EXPECT_EQ(result.environments.size(), 5u);
        EXPECT_FALSE(result.bonds_from_geometry);
        EXPECT_FALSE(result.cycle_limit_reached);
    }
}

// ---------------------------------------------------------------- element fallback

TEST(LJAssignmentFallback, PrefixAndElementRules) {
    // Each row runs one atom through the fallback alone. It sets the element text, the prefix,
    // whether the fallback is on and any extra records, and expects either the resulting type or
    // the unresolved message.
    struct Case {
        const char* name;
        std::string element;
        std::string prefix;
        bool uff_fallback;
        std::vector<LJParameter> extra;
        std::string type;  // "" = unresolved
        std::string message;
    };
    // Traced rows. " c " trims and normalises to UF_C. Rf with the default prefix is unresolved
    // even though UF_Rf was added, yet LJ_Rf resolves under "LJ_". Xx is unresolved even with an
    // LJ_Xx record. The message quotes the element as stored, " c ", not as normalised.
    const Case cases[] = {
        {"LJ_ prefix", "Fe", "LJ_", true, {record("LJ_Fe", 1.5, 0.01)}, "LJ_Fe", ""},
        {"element trimmed and normalised", " c ", "UF_", true, {}, "UF_C", ""},
        {"default prefix stops at Lr", "Rf", "UF_", true, {record("UF_Rf", 1.0, 0.1)}, "",
         "no Lennard-Jones type could be resolved for atom 1 (Rf)"},
        {"other prefixes take every known element", "Rf", "LJ_", true,
         {record("LJ_Rf", 1.0, 0.1)}, "LJ_Rf", ""},
        {"unknown element", "Xx", "LJ_", true, {record("LJ_Xx", 1.0, 0.1)}, "",
         "no Lennard-Jones type could be resolved for atom 1 (Xx)"},
        {"fallback name absent from the table", "Fe", "LJ_", true, {}, "",
         "no Lennard-Jones type could be resolved for atom 1 (Fe)"},
        {"message shows the element as stored", " c ", "LJ_", true, {}, "",
         "no Lennard-Jones type could be resolved for atom 1 ( c )"},
        {"fallback off", "C", "UF_", false, {}, "",
         "no Lennard-Jones type could be resolved for atom 1 (C)"},
        {"empty element", "", "UF_", true, {}, "",
         "no Lennard-Jones type could be resolved for atom 1 ()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LJAssignmentOptions options;
        options.uff_fallback_prefix = c.prefix;
        options.uff_fallback = c.uff_fallback;
        // A single atom at the origin with no rules and base typing off, so the element fallback
        // is its only possible source.
        const LJAssignmentResult result = assign_lj_parameters(
            molecule_of({{c.element}}), uff_table_with(c.extra), kNoRules, options);
        ASSERT_EQ(result.atoms.size(), 1u);
        EXPECT_EQ(result.atoms[0].type, c.type);
        if (c.type.empty()) {
            EXPECT_EQ(result.atoms[0].source, LJAssignmentSource::Unresolved);
            EXPECT_EQ(result.status, LJAssignmentStatus::Partial);
            ASSERT_EQ(result.diagnostics.size(), 1u);
            EXPECT_EQ(result.diagnostics[0].code, "forcefield.assign.unresolved");
            EXPECT_EQ(result.diagnostics[0].severity, DiagnosticSeverity::Error);
            EXPECT_EQ(result.diagnostics[0].message, c.message);
        } else {
            EXPECT_EQ(result.atoms[0].source, LJAssignmentSource::UffFallback);
            EXPECT_EQ(result.atoms[0].parameter_type, c.type);
            EXPECT_EQ(result.status, LJAssignmentStatus::Complete);
            EXPECT_TRUE(result.diagnostics.empty());
        }
    }
}

TEST(LJAssignmentFallback, UffRecordValues) {
    // Default options; lowercase "c" is expected to normalise to carbon and take the UF_C record.
    const LJAssignmentResult result =
        assign_lj_parameters(molecule_of({{"c"}}), uff_table_with(), kNoRules, {});
    ASSERT_EQ(result.atoms.size(), 1u);
    // UF_C in the Rmin/2 convention: x / 2 = 3.851 / 2.
    EXPECT_DOUBLE_EQ(result.atoms[0].distance, 1.9255);
    EXPECT_DOUBLE_EQ(result.atoms[0].epsilon, 0.105);
    // The category and source string come from the built-in table, not from test records.
    EXPECT_EQ(result.atoms[0].category, LJParameterCategory::UFF);
    EXPECT_EQ(result.atoms[0].parameter_source, "UFF element parameter table");
}

// Misses are reported in atom order and never stop the loop.
TEST(LJAssignmentFallback, EveryAtomIsTriedAndReported) {
    // Traced atom by atom. NOPE is a strict miss and keeps its name. Xx has no fallback and keeps
    // an empty type. The blank entry for N reaches UF_N. UF_H is found as an explicit type. The
    // two misses are expected in atom order with no diagnostic for the resolved atoms.
    LJAssignmentOptions options;
    options.explicit_atom_types = {"NOPE", "", "", "UF_H"};
    const Molecule molecule = molecule_of({{"O"}, {"Xx"}, {"N"}, {"H"}});
    const LJAssignmentResult result =
        assign_lj_parameters(molecule, uff_table_with(), kNoRules, options);
    EXPECT_EQ(types_of(result), (std::vector<std::string>{"NOPE", "", "UF_N", "UF_H"}));
    EXPECT_EQ(codes_of(result), (std::vector<std::string>{
                                    "forcefield.assign.missing-strict-parameter",
                                    "forcefield.assign.unresolved"}));
    // Index 1 is reported as atom 2.
    EXPECT_EQ(result.diagnostics[1].message,
              "no Lennard-Jones type could be resolved for atom 2 (Xx)");
    EXPECT_EQ(result.status, LJAssignmentStatus::Partial);
}

// ---------------------------------------------------------------- rules and their charges

TEST(LJAssignmentRules, FirstMatchingRuleCountsAndIsRecorded) {
    // Line numbers: $hx on line 2, $ho on line 4, $any on line 6.
    const AtomTypeRuleSet rules = rules_of(
        "; water rules\n$hx 0.5\nelement Cl\n$ho 0.41\nelement H\n$any -0.2\n");
    // The "ho" record has zero distance and epsilon yet still counts as found. No atom is
    // chlorine, so hx needs no record.
    const LJParameterTable table =
        uff_table_with({record("ho", 0.0, 0.0), record("any", 1.7, 0.2)});
    LJAssignmentOptions options;
    options.rule_charge_policy = RuleChargePolicy::Override;
    const LJAssignmentResult result = assign_lj_parameters(water(), table, rules, options);
    // Traced: the oxygen fails $hx (Cl) and $ho (H) and matches the unconditioned $any. Each
    // hydrogen stops at $ho.
    EXPECT_EQ(types_of(result), (std::vector<std::string>{"any", "ho", "ho"}));
    // rule_index counts rules from 0 in set order ($any is the third rule), while rule_line is the
    // text line where the rule starts.
    EXPECT_EQ(result.atoms[0].rule_index, std::optional<std::uint64_t>(2));
    EXPECT_EQ(result.atoms[0].rule_line, std::optional<std::uint64_t>(6));
    EXPECT_EQ(result.atoms[1].rule_index, std::optional<std::uint64_t>(1));
    EXPECT_EQ(result.atoms[1].rule_line, std::optional<std::uint64_t>(4));
    EXPECT_EQ(result.atoms[1].rule_charge, std::optional<double>(0.41));
    // Only the first match counts: $any also matches the hydrogens, but its
    // charge is not applied to them.
    EXPECT_EQ(result.charges, (std::vector<double>{-0.2, 0.41, 0.41}));
    for (const AtomLJAssignment& atom : result.atoms) {
        EXPECT_EQ(atom.source, LJAssignmentSource::Rule);
    }
    EXPECT_EQ(result.status, LJAssignmentStatus::Complete);
}

// A rule without a type (possible only in a hand-built set) cannot type an
// atom; the next matching rule does, and only its charge counts.
TEST(LJAssignmentRules, RulesWithoutATypeArePassedOver) {
    // Resizing default-constructs both rules, so only type, charge and line are set here. The
    // first rule's type is whitespace only; if its 9.0 charge leaked, the charges check below
    // would catch it.
    AtomTypeRuleSet rules;
    rules.rules.resize(2);
    rules.rules[0].type = "  ";
    rules.rules[0].charge = 9.0;
    rules.rules[0].line = 1;
    rules.rules[1].type = "RT";
    rules.rules[1].charge = 0.5;
    rules.rules[1].line = 3;
    LJAssignmentOptions options;
    options.rule_charge_policy = RuleChargePolicy::Override;
    const LJAssignmentResult result = assign_lj_parameters(
        molecule_of({{"He"}}), table_of({record("RT", 1.0, 0.1)}), rules, options);
    ASSERT_EQ(result.atoms.size(), 1u);
    EXPECT_EQ(result.atoms[0].type, "RT");
    EXPECT_EQ(result.atoms[0].rule_index, std::optional<std::uint64_t>(1));
    EXPECT_EQ(result.atoms[0].rule_line, std::optional<std::uint64_t>(3));
    EXPECT_EQ(result.charges, std::vector<double>{0.5});
}

// Water with charges on O and one H; rules give O -0.834 and H 0.417; the
// sodium has no rule and no charge. Expected vectors by hand per policy.
TEST(LJAssignmentRules, RuleChargesFollowThePolicy) {
    // Atoms 0 and 2 get input charges and atom 1 has none. The sodium is built with molecule_of to
    // reuse the spec defaults, placed 5 Å along x, and appended as atom 3.
    Molecule molecule = water();
    molecule.atoms[0].partial_charge = -0.8;
    molecule.atoms[2].partial_charge = 0.4;
    molecule.atoms.push_back(molecule_of({{"Na", 5.0, 0.0, 0.0}}).atoms[0]);
    const AtomTypeRuleSet rules = rules_of("$ow -0.834\nelement O\n$hw 0.417\nelement H\n");
    const LJParameterTable table =
        uff_table_with({record("ow", 1.7683, 0.152), record("hw", 0.0, 0.0)});
    struct Case {
        RuleChargePolicy policy;
        std::vector<double> charges;
        std::vector<bool> present;
    };
    // Traced per policy. Ignore keeps input charges and leaves uncharged atoms at 0.0 with
    // charge_present false. Fill sets only atom 1, which had no charge, to 0.417. Override
    // replaces every rule-typed atom's charge. The sodium has no rule in any row, so it stays 0.0
    // and absent.
    const Case cases[] = {
        {RuleChargePolicy::Ignore, {-0.8, 0.0, 0.4, 0.0}, {true, false, true, false}},
        {RuleChargePolicy::Fill, {-0.8, 0.417, 0.4, 0.0}, {true, true, true, false}},
        {RuleChargePolicy::Override, {-0.834, 0.417, 0.417, 0.0}, {true, true, true, false}},
    };
    for (const Case& c : cases) {
        // The policy's own name labels each row's failures.
        SCOPED_TRACE(tarn::chem::forcefield::rule_charge_policy_name(c.policy));
        LJAssignmentOptions options;
        options.rule_charge_policy = c.policy;
        const LJAssignmentResult result = assign_lj_parameters(molecule, table, rules, options);
        EXPECT_EQ(result.charges, c.charges);
        EXPECT_EQ(result.charge_present, c.present);
        // The rule's charge is recorded whatever the policy.
        EXPECT_EQ(result.atoms[0].rule_charge, std::optional<double>(-0.834));
        EXPECT_EQ(result.atoms[2].rule_charge, std::optional<double>(0.417));
        // No rule matches sodium, so it carries no rule charge and is typed by UF_Na.
        EXPECT_FALSE(result.atoms[3].rule_charge.has_value());
        EXPECT_EQ(types_of(result), (std::vector<std::string>{"ow", "hw", "hw", "UF_Na"}));
        EXPECT_EQ(result.status, LJAssignmentStatus::Complete);
        // The molecule itself is never changed.
        EXPECT_EQ(molecule.atoms[1].partial_charge, std::nullopt);
    }
}

// The rule zz has no record, so both hydrogens are strict misses, yet the policy is still expected
// to apply the rule's charge to them. The oxygen has no charge and no rule, so it stays 0.0 and
// absent in every row.
TEST(LJAssignmentRules, ChargeAppliesEvenWhenTheRuleTypeIsMissing) {
    Molecule molecule = water();
    molecule.atoms[1].partial_charge = 0.3;
    const AtomTypeRuleSet rules = rules_of("$zz 0.25\nelement H\n");
    struct Case {
        RuleChargePolicy policy;
        std::vector<double> charges;
        std::vector<bool> present;
    };
    // Atom 1 has input charge 0.3: Override replaces it with 0.25, Fill keeps it. Atom 2 has none:
    // Override and Fill set 0.25, Ignore leaves 0.0 and marks it absent.
    const Case cases[] = {
        {RuleChargePolicy::Override, {0.0, 0.25, 0.25}, {false, true, true}},
        {RuleChargePolicy::Fill, {0.0, 0.3, 0.25}, {false, true, true}},
        {RuleChargePolicy::Ignore, {0.0, 0.3, 0.0}, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tarn::chem::forcefield::rule_charge_policy_name(c.policy));
        LJAssignmentOptions options;
        options.rule_charge_policy = c.policy;
        const LJAssignmentResult result =
            assign_lj_parameters(molecule, uff_table_with(), rules, options);
        EXPECT_EQ(result.charges, c.charges);
        EXPECT_EQ(result.charge_present, c.present);
        EXPECT_EQ(types_of(result), (std::vector<std::string>{"UF_O", "zz", "zz"}));
        EXPECT_EQ(codes_of(result),
                  (std::vector<std::string>{"forcefield.assign.missing-strict-parameter",
                                            "forcefield.assign.missing-strict-parameter"}));
        EXPECT_EQ(result.status, LJAssignmentStatus::Partial);
    }
}

TEST(LJAssignmentRules, RulesSeeTheBondsOfTheInputOrOfGeometry) {
    // hc: a hydrogen bonded to a carbon; ct: a carbon with four neighbours.
    const AtomTypeRuleSet rules = rules_of("$ct\nnbond 4\nelement C\n$hc\nbond 1 C\n");
    const LJParameterTable table =
        uff_table_with({record("ct", 1.908, 0.1094), record("hc", 1.487, 0.0157)});
    struct Case {
        const char* name;
        bool input_bonds;
        bool use_base_types;  // the rules then use the typing's graph
        bool from_geometry;
    };
    // Row 1 uses methane's input bonds. Rows 2 and 3 clear them, so bonds are expected to come
    // from the 1.09 Å geometry, with or without GAFF base typing supplying the graph.
    const Case cases[] = {{"input bonds", true, false, false},
                          {"bonds from geometry", false, false, true},
                          {"typing graph from geometry", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Molecule molecule = methane();
        if (!c.input_bonds) {
            // Without input bonds, the $hc bond condition can only match if bonds are perceived
            // from coordinates.
            molecule.bonds.clear();
        }
        LJAssignmentOptions options;
        options.use_base_types = c.use_base_types;
        options.base_force_field = MMForceField::GAFF;
        const LJAssignmentResult result = assign_lj_parameters(molecule, table, rules, options);
        EXPECT_EQ(types_of(result), (std::vector<std::string>{"ct", "hc", "hc", "hc", "hc"}));
        // Every row expects the same four C-H bonds and five environments whichever way the graph
        // was obtained.
        EXPECT_EQ(result.bonds.size(), 4u);
        EXPECT_EQ(result.environments.size(), 5u);
        EXPECT_EQ(result.bonds_from_geometry, c.from_geometry);
        EXPECT_EQ(result.status, LJAssignmentStatus::Complete);
    }
}

TEST(LJAssignmentRules, WithoutRulesOrBaseTypesNoPerceptionRuns) {
    // No rules and base typing off: no graph is built even though methane has input bonds, and
    // every atom is typed by its element fallback.
    const LJAssignmentResult result =
        assign_lj_parameters(methane(), uff_table_with(), kNoRules, {});
    EXPECT_TRUE(result.bonds.empty());
    EXPECT_TRUE(result.environments.empty());
    EXPECT_FALSE(result.bonds_from_geometry);
    EXPECT_EQ(types_of(result), (std::vector<std::string>{"UF_C", "UF_H", "UF_H", "UF_H", "UF_H"}));
}

// ---------------------------------------------------------------- graph warnings and status

TEST(LJAssignmentStatusTest, GraphWarningsAndFinalStatus) {
    struct Case {
        const char* name;
        Molecule molecule;
        LJAssignmentOptions options;
        bool with_rules;
        LJAssignmentStatus status;
        std::vector<std::string> codes;
        std::vector<std::string> messages;
    };
    // Bond 0 points at index 5 in a three-atom molecule. Perception is expected to warn and carry
    // on, so the atoms still resolve, but the status becomes Partial.
    Molecule bad_bond = water();
    Bond outside;
    outside.begin = 0;
    outside.end = 5;
    outside.order = 1;
    bad_bond.bonds.push_back(outside);

    // A force-field value outside the named families makes base typing reject its options.
    LJAssignmentOptions unknown_field;
    unknown_field.use_base_types = true;
    unknown_field.base_force_field = static_cast<MMForceField>(7);

    // Only the perception options are invalid here; the case turns rules on so that perception
    // actually runs.
    LJAssignmentOptions bad_cycle_size;
    bad_cycle_size.mm_type_options.perception.maximum_cycle_size = 2;

    LJAssignmentOptions gaff;
    gaff.use_base_types = true;
    gaff.base_force_field = MMForceField::GAFF;

    // The element is replaced with "Qq", which has no fallback record, so atom 0 ends unresolved.
    Molecule xenon_water = water();
    xenon_water.atoms[0].element = "Qq";

    std::vector<Case> cases;
    // Row 2 expects InvalidInput from the typing options alone, with no rules given. Row 4 expects
    // three base-fallback warnings: water's GAFF types, such as ow, are missing from the UF_
    // table, yet the status stays Complete.
    cases.push_back({"partial perception with every atom resolved", bad_bond, {}, true,
                     LJAssignmentStatus::Partial,
                     {"forcefield.assign.graph"},
                     {"Bond 0 references an atom outside the molecule"}});
    cases.push_back({"invalid typing options", water(), unknown_field, false,
                     LJAssignmentStatus::InvalidInput,
                     {"forcefield.assign.graph"},
                     {"Unknown molecular-mechanics force-field family"}});
    cases.push_back({"invalid perception options", water(), bad_cycle_size, true,
                     LJAssignmentStatus::InvalidInput,
                     {"forcefield.assign.graph"},
                     {"AtomPerceptionOptions::maximum_cycle_size must be at least 3"}});
    cases.push_back({"warnings only, all resolved", water(), gaff, false,
                     LJAssignmentStatus::Complete,
                     {"forcefield.assign.base-fallback", "forcefield.assign.base-fallback",
                      "forcefield.assign.base-fallback"},
                     {"atom 1 has no parameter for base type 'ow'; using its UFF element "
                      "fallback"}});
    cases.push_back({"one unresolved atom", xenon_water, {}, false, LJAssignmentStatus::Partial,
                     {"forcefield.assign.unresolved"},
                     {"no Lennard-Jones type could be resolved for atom 1 (Qq)"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule requires xenon, which none of these molecules contain, so it types nothing and
        // only makes perception run.
        const AtomTypeRuleSet rules = c.with_rules ? rules_of("$ZZ\nelement Xe\n") : kNoRules;
        const LJAssignmentResult result =
            assign_lj_parameters(c.molecule, uff_table_with(), rules, c.options);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(codes_of(result), c.codes);
        for (std::size_t k = 0; k < c.messages.size() && k < result.diagnostics.size(); ++k) {
            EXPECT_EQ(result.diagnostics[k].message, c.messages[k]);
        }
        // Diagnostics passed on from the typing or perception layer are expected as warnings, not
        // errors.
        if (!c.codes.empty() && c.codes[0] == "forcefield.assign.graph") {
            EXPECT_EQ(result.diagnostics[0].severity, DiagnosticSeverity::Warning);
        }
        // Invalid options leave no per-atom output; otherwise every atom gets an assignment even
        // when the status is Partial.
        if (c.status == LJAssignmentStatus::InvalidInput) {
            EXPECT_TRUE(result.atoms.empty());
            EXPECT_TRUE(result.charges.empty());
        } else {
            EXPECT_EQ(result.atoms.size(), c.molecule.atoms.size());
        }
    }
}

TEST(LJAssignmentStatusTest, PartialTypingKeepsItsWarningsAndMarksThePartialStatus) {
    // An unknown element has no GAFF type: the typing is partial and warns;
    // the atom then falls back on nothing and stays unresolved.
    Molecule molecule = water();
    // Appended as atom 3, 5 Å along x from the oxygen.
    molecule.atoms.push_back(molecule_of({{"Qq", 5.0, 0.0, 0.0}}).atoms[0]);
    LJAssignmentOptions options;
    options.use_base_types = true;
    options.base_force_field = MMForceField::GAFF;
    LJParameterTable table = uff_table_with();
    // The GAFF records supply ow and ho, so only the fourth atom can miss.
    table.merge(tarn::chem::forcefield::make_gaff_lj_table(), LJDuplicatePolicy::Error);
    const LJAssignmentResult result = assign_lj_parameters(molecule, table, kNoRules, options);
    EXPECT_EQ(result.status, LJAssignmentStatus::Partial);
    EXPECT_EQ(types_of(result), (std::vector<std::string>{"ow", "ho", "ho", ""}));
    std::vector<std::string> graph_messages;
    for (const Diagnostic& diagnostic : result.diagnostics) {
        if (diagnostic.code == "forcefield.assign.graph") {
            EXPECT_EQ(diagnostic.severity, DiagnosticSeverity::Warning);
            graph_messages.push_back(diagnostic.message);
        }
    }
    // Other graph warnings may also appear, so the test requires only that this one is present.
    // The typing layer names the atom 3, its index, while the assignment's own message below names
    // it atom 4.
    EXPECT_NE(std::find(graph_messages.begin(), graph_messages.end(),
                        "No GAFF type rule matched atom 3 (Qq)"),
              graph_messages.end());
    // The unresolved error comes after the graph warnings, as the last diagnostic.
    EXPECT_EQ(result.diagnostics.back().code, "forcefield.assign.unresolved");
    EXPECT_EQ(result.diagnostics.back().message,
              "no Lennard-Jones type could be resolved for atom 4 (Qq)");
}

}  // namespace

/*
 * Checks the text that tarneda::print_result writes for an EDA-FF run against complete expected
 * reports. Hand-built ReportInput records for a two-fragment and a three-fragment system go
 * through render, which captures the report in a string stream. expected_text builds the matching
 * text from an ExpectedReport: it inserts the resolved-types section before the fragment-pair
 * table and appends the per-atom and atom-pair sections according to the three Options flags.
 * Further tests pin single lines: atom-list runs, signed target charges, the rule-charge final
 * total, scientific EEM figures, type-source counts and the caller's stream precision.
 */
#include "apps/tarneda/report.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tarn::chem::forcefield::AtomLJAssignment;
using tarn::chem::forcefield::LJAssignmentResult;
using tarn::chem::forcefield::LJAssignmentSource;
using tarn::chem::fragment::FragmentGroup;
using tarn::chem::fragment::FragmentPartition;
using tarn::post::eda_ff::AtomPairContribution;
using tarn::post::eda_ff::EDAFFAtom;
using tarn::post::eda_ff::EDAFFResult;
using tarn::post::eda_ff::ElectrostaticModel;
using tarn::post::eda_ff::EnergyComponents;
using tarneda::ChargeAssignmentResult;
using tarneda::FragmentChargeSource;
using tarneda::FragmentChargeSummary;
using tarneda::InputFormat;
using tarneda::InputSummary;
using tarneda::Options;
using tarneda::TopologySource;

// Everything print_result reads, built by hand. The expected texts below were
// rendered from the same records by a separate script that follows the
// report layout (labels, widths, formats) independently of this code.
struct ReportInput {
    Options options;
    std::vector<InputSummary> summaries;
    std::vector<EDAFFAtom> atoms;
    FragmentPartition partition;
    ChargeAssignmentResult charges;
    LJAssignmentResult lj;
    EDAFFResult eda;
    // Selects the typed LJ model; the expected headers print "typed Rmin/2 additive" when true and
    // "element UFF geometric" when false.
    bool typed_mode = false;
};

// Uses a fresh stream with default formatting each time, so the returned string is the whole
// report from its first character and can be compared exactly.
std::string render(const ReportInput& input) {
    std::ostringstream out;
    tarneda::print_result(out, input.options, input.summaries, input.atoms, input.partition,
                          input.charges, input.lj, input.eda, input.typed_mode);
    return out.str();
}

// Sets only the fields the report header reads (path, format, topology, frame and atom counts);
// other InputSummary fields keep their defaults.
InputSummary summary(std::string path, InputFormat format, TopologySource topology,
                     std::uint64_t frames, std::uint64_t atoms) {
    InputSummary s;
    s.path = std::move(path);
    s.format = format;
    s.topology_source = topology;
    s.frame_count = frames;
    s.atom_count = atoms;
    return s;
}

// Builds fragment_index_by_atom from the groups' atom lists. Atoms in no group keep groups.size()
// as an out-of-range marker, and if two groups list the same atom the later group wins. Every
// listed atom index must be below atom_count, since the writes use operator[] without a bounds
// check.
FragmentPartition partition_of(std::vector<FragmentGroup> groups, std::size_t atom_count) {
    FragmentPartition partition;
    partition.fragment_index_by_atom.assign(atom_count, groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t atom : groups[g].atoms) {
            partition.fragment_index_by_atom[atom] = g;
        }
    }
    // Moved only after the loop, because the loop still reads groups.
    partition.groups = std::move(groups);
    return partition;
}

FragmentChargeSummary charge_summary(std::int32_t id, std::string label,
                                     FragmentChargeSource source,
                                     std::optional<std::int32_t> target, double total) {
    FragmentChargeSummary s;
    s.fragment_id = id;
    s.label = std::move(label);
    s.source = source;
    s.target_charge = target;
    s.total_charge = total;
    return s;
}

// Gives type and parameter_type the same name, so the report's Type column shows that name
// whichever of the two it reads.
AtomLJAssignment typed(std::string type, LJAssignmentSource source, double distance,
                       double epsilon) {
    AtomLJAssignment a;
    a.type = type;
    // Must come after the copy into type; in the other order the move would leave type empty.
    a.parameter_type = std::move(type);
    a.source = source;
    a.distance = distance;
    a.epsilon = epsilon;
    return a;
}

// Only the element is set; it fills the El column of the types and per-atom tables.
std::vector<EDAFFAtom> atoms_of(const std::vector<std::string>& elements) {
    std::vector<EDAFFAtom> atoms;
    for (const std::string& element : elements) {
        EDAFFAtom atom;
        atom.element = element;
        atoms.push_back(atom);
    }
    return atoms;
}

EnergyComponents energy(double electrostatic, double repulsion, double dispersion) {
    EnergyComponents e;
    e.electrostatic = electrostatic;
    e.repulsion = repulsion;
    e.dispersion = dispersion;
    return e;
}

// Symmetric n x n fragment matrix from the entries above the diagonal.
void set_pair(EDAFFResult& result, std::size_t a, std::size_t b, EnergyComponents e) {
    // Row-major index a * n + b, so fragment_pairs must already hold fragment_count squared
    // entries, e.g. 4 for two fragments, where (0, 1) is entry 1 and (1, 0) entry 2.
    result.fragment_pairs[a * result.fragment_count + b] = e;
    result.fragment_pairs[b * result.fragment_count + a] = e;
}

// Indices are 0-based here and printed 1-based, so atom_pair(0, 3, 0, 1, ...) appears as atoms 1
// and 4 in fragments 1 and 2.
AtomPairContribution atom_pair(std::size_t i, std::size_t j, std::size_t fi, std::size_t fj,
                               double distance, EnergyComponents e) {
    AtomPairContribution pair;
    pair.atom_i = i;
    pair.atom_j = j;
    pair.fragment_i = fi;
    pair.fragment_j = fj;
    pair.distance_angstrom = distance;
    pair.energy = e;
    return pair;
}

// A water molecule and a sodium ion from one extended-XYZ input, element mode.
ReportInput two_fragment_case() {
    ReportInput input;
    // Frame 2 of the summary's 3 frames prints as "Frame: 2/3".
    input.options.frame = 2;
    input.summaries = {summary("dimer.xyz", InputFormat::Extxyz, TopologySource::None, 3, 4)};
    input.atoms = atoms_of({"O", "H", "H", "Na"});
    // The second group has an empty name, so its definition line falls back to "Fragment 2" from
    // its id.
    input.partition = partition_of({{1, "water", {0, 1, 2}, std::nullopt},
                                    {2, "", {3}, std::nullopt}},
                                   4);
    input.charges.summaries = {
        charge_summary(1, "water", FragmentChargeSource::InputCharges, std::nullopt, 0.0),
        charge_summary(2, "Fragment 2", FragmentChargeSource::SpecifiedSingleAtom, 1, 1.0)};
    input.lj.atoms = {typed("UF_O", LJAssignmentSource::UffFallback, 3.5, 0.06),
                      typed("UF_H", LJAssignmentSource::UffFallback, 2.886, 0.044),
                      typed("UF_H", LJAssignmentSource::UffFallback, 2.886, 0.044),
                      typed("UF_Na", LJAssignmentSource::UffFallback, 2.983, 0.03)};
    // Fragment 2's only charge is 1.0, equal to its calculated total, so no final-total line is
    // printed for it.
    input.lj.charges = {-0.8, 0.4, 0.4, 1.0};
    input.lj.charge_present = {true, true, true, true};
    input.eda.fragment_count = 2;
    input.eda.fragment_pairs.resize(4);
    // The report derives vdW as repulsion plus dispersion: 3.25 - 1.5 = 1.75, and Total -12.5 +
    // 1.75 = -10.75.
    set_pair(input.eda, 0, 1, energy(-12.5, 3.25, -1.5));
    // With one unique pair, the total row repeats that pair's figures.
    input.eda.total = energy(-12.5, 3.25, -1.5);
    // Each per-atom Total is the component sum, e.g. atom 1: -6.25 + 1.5 - 0.75 = -5.5.
    input.eda.atom_contributions = {energy(-6.25, 1.5, -0.75), energy(-3.125, 0.5, -0.25),
                                    energy(-3.125, 0.125, -0.125), energy(0.0, 1.125, -0.375)};
    input.eda.atom_pairs = {atom_pair(0, 3, 0, 1, 2.5, energy(-1.5, 0.25, -0.125)),
                            atom_pair(1, 3, 0, 1, 3.0, energy(0.75, 0.0625, -0.03125))};
    return input;
}

// Chloromethane-like, hydroxide and a magnesium ion from one MOL2 input with
// --frag groups, typed mode: every type source, an EEM fragment, and a rule
// charge under the override policy that changes fragment 1's total.
ReportInput three_fragment_case() {
    ReportInput input;
    // InverseSquare prints as "Electrostatic model: 1/r^2"; the two-fragment case keeps the
    // default, printed as "1/r".
    input.options.electrostatic = ElectrostaticModel::InverseSquare;
    input.typed_mode = true;
    input.summaries = {
        summary("trimer.mol2", InputFormat::Mol2, TopologySource::InputBondTable, 1, 7)};
    input.atoms = atoms_of({"C", "H", "H", "Cl", "O", "H", "Mg"});
    // Groups 1 and 3 are unnamed, so their definition lines read "Fragment 1" and "Fragment 3".
    input.partition = partition_of({{1, "", {0, 1, 2, 3}, std::nullopt},
                                    {2, "hydroxide", {4, 5}, -1},
                                    {3, "", {6}, 2}},
                                   7);
    FragmentChargeSummary eem =
        charge_summary(2, "hydroxide", FragmentChargeSource::Eem, -1, -1.0);
    eem.parameter_set = "B3LYP/6-31G* MK EEM (2009)";
    eem.topology = "input bond table";
    // Printed in scientific notation with six digits, so 1.2345678e-05 rounds to 1.234568e-05.
    eem.reciprocal_condition = 1.2345678e-05;
    eem.relative_residual = 3.5e-17;
    input.charges.summaries = {
        charge_summary(1, "Fragment 1", FragmentChargeSource::InputCharges, std::nullopt, 0.1),
        eem,
        charge_summary(3, "Fragment 3", FragmentChargeSource::SpecifiedSingleAtom, 2, 2.0)};
    // rule_line 7 fills the Rule column of atom 4; every other source prints "-" there.
    AtomLJAssignment rule = typed("cl_rule", LJAssignmentSource::Rule, 1.948, 0.265);
    rule.rule_index = 0;
    rule.rule_line = 7;
    rule.rule_charge = -0.25;
    // Fragment 1's charges sum to -0.2 + 0.1 + 0.1 - 0.25 = -0.25, unlike its calculated total
    // 0.1, which adds the "final total after rule-charge policy: -0.250000 e" line. The sources
    // count as base force field=3, explicit=2, rule=1 and UFF fallback=1.
    input.lj.atoms = {typed("CT", LJAssignmentSource::BaseForceField, 1.908, 0.1094),
                      typed("HC", LJAssignmentSource::BaseForceField, 1.487, 0.0157),
                      typed("HC", LJAssignmentSource::BaseForceField, 1.487, 0.0157),
                      rule,
                      typed("OH", LJAssignmentSource::Explicit, 1.721, 0.2104),
                      typed("HO", LJAssignmentSource::Explicit, 0.0, 0.0),
                      typed("UF_Mg", LJAssignmentSource::UffFallback, 1.5105, 0.111)};
    // EEM charges of fragment 2 sum to -1 only within rounding.
    input.lj.charges = {-0.2, 0.1, 0.1, -0.25, -1.1, 0.1, 2.0};
    input.lj.charge_present.assign(7, true);
    input.eda.fragment_count = 3;
    input.eda.fragment_pairs.resize(9);
    set_pair(input.eda, 0, 1, energy(-20.0, 4.5, -2.25));
    set_pair(input.eda, 0, 2, energy(15.5, 0.75, -0.5));
    set_pair(input.eda, 1, 2, energy(-180.25, 12.0, -3.0));
    // The sum of the three unique pairs, e.g. electrostatic -20.0 + 15.5 - 180.25 = -184.75; the
    // report then shows vdW 17.25 - 5.75 = 11.5 and Total -184.75 + 11.5 = -173.25.
    input.eda.total = energy(-184.75, 17.25, -5.75);
    input.eda.atom_contributions = {energy(-1.0, 0.5, -0.25),  energy(-0.5, 0.25, -0.125),
                                    energy(0.5, 0.0, -0.0625), energy(-2.0, 1.0, -0.5),
                                    energy(-90.0, 6.0, -1.5),  energy(-4.0, 0.5, -0.25),
                                    energy(-82.75, 6.5, -1.5)};
    input.eda.atom_pairs = {atom_pair(0, 4, 0, 1, 3.25, energy(-1.0, 0.5, -0.25)),
                            atom_pair(3, 6, 0, 2, 4.125, energy(2.5, 0.125, -0.0625)),
                            atom_pair(4, 6, 1, 2, 2.0, energy(-60.0, 5.0, -1.0))};
    return input;
}

// The two-fragment system read from two files, one fragment per file.
ReportInput two_input_case() {
    ReportInput input = two_fragment_case();
    // Frame 1 appears in each file's line as "frame 1/1" and "frame 1/4", since each file has its
    // own frame count.
    input.options.frame = 1;
    input.summaries = {
        summary("water.mol2", InputFormat::Mol2, TopologySource::InputBondTable, 1, 3),
        summary("ion.xyz", InputFormat::Xyz, TopologySource::None, 4, 1)};
    return input;
}

// Each case is written as its report without optional tables plus the three
// optional sections; the resolved-types section goes before the fragment-pair
// energies, the per-atom and atom-pair sections at the end.
struct ExpectedReport {
    // plain is the full report with no optional tables. types, atoms and pairs each start with a
    // newline, which becomes the blank line before their heading.
    const char* plain;
    const char* types;
    const char* atoms;
    const char* pairs;
};

// Each raw string starts right after its opening delimiter, so the header line has no leading
// newline while the three optional sections do.
const ExpectedReport kTwoFragment = {
    R"(EDA-FF energy decomposition (kJ/mol)
Input: dimer.xyz
Format: extxyz
Frame: 2/3
Topology: none
Atoms: 4
Fragments: 2
Electrostatic model: 1/r
LJ model: element UFF geometric

Fragment definitions:
  1  water  (3 atoms): 1-3
  2  Fragment 2  (1 atoms): 4

Charge assignment:
  Fragment 1 water:
    source: input charges
    calculated total: 0.000000 e
  Fragment 2 Fragment 2:
    source: specified single-atom charge
    target charge: +1
    calculated total: 1.000000 e

Type sources: UFF fallback=4

Fragment-pair energies:
 Frag A  Frag B        Electrostatic      Repulsion     Dispersion            vdW          Total
      1       2         -12.500000       3.250000      -1.500000       1.750000     -10.750000
Total over unique fragment pairs:  Elec=-12.500000  Rep=3.250000  Disp=-1.500000  vdW=1.750000  Total=-10.750000
)",
    R"(
Resolved Lennard-Jones types:
 Atom  El       Charge  Type          Source             Distance(A)  Epsilon(kcal/mol)  Rule
    1   O    -0.800000  UF_O          UFF fallback          3.500000           0.060000  -
    2   H     0.400000  UF_H          UFF fallback          2.886000           0.044000  -
    3   H     0.400000  UF_H          UFF fallback          2.886000           0.044000  -
    4  Na     1.000000  UF_Na         UFF fallback          2.983000           0.030000  -
)",
    R"(
Per-atom contributions:
 Atom  El  Frag      Electrostatic      Repulsion     Dispersion          Total
    1   O     1          -6.250000       1.500000      -0.750000      -5.500000
    2   H     1          -3.125000       0.500000      -0.250000      -2.875000
    3   H     1          -3.125000       0.125000      -0.125000      -3.125000
    4  Na     2           0.000000       1.125000      -0.375000       0.750000
)",
    R"(
Cross-fragment atom-pair contributions:
 Atom i  Atom j  Frag i  Frag j  Distance(A)   Electrostatic      Repulsion     Dispersion          Total
      1       4       1       2     2.500000         -1.500000       0.250000      -0.125000      -1.375000
      2       4       1       2     3.000000          0.750000       0.062500      -0.031250       0.781250
)"};

// Covers the final-total line, all four EEM lines, a non-default Rule column and three unique
// fragment pairs.
const ExpectedReport kThreeFragment = {
    R"(EDA-FF energy decomposition (kJ/mol)
Input: trimer.mol2
Format: MOL2
Frame: 1/1
Topology: input bond table
Atoms: 7
Fragments: 3
Electrostatic model: 1/r^2
LJ model: typed Rmin/2 additive

Fragment definitions:
  1  Fragment 1  (4 atoms): 1-4
  2  hydroxide  (2 atoms): 5-6
  3  Fragment 3  (1 atoms): 7

Charge assignment:
  Fragment 1 Fragment 1:
    source: input charges
    calculated total: 0.100000 e
    final total after rule-charge policy: -0.250000 e
  Fragment 2 hydroxide:
    source: EEM
    target charge: -1
    parameter set: B3LYP/6-31G* MK EEM (2009)
    topology: input bond table
    calculated total: -1.000000 e
    reciprocal condition estimate: 1.234568e-05
    relative residual: 3.500000e-17
  Fragment 3 Fragment 3:
    source: specified single-atom charge
    target charge: +2
    calculated total: 2.000000 e

Type sources: UFF fallback=1 base force field=3 explicit=2 rule=1

Fragment-pair energies:
 Frag A  Frag B        Electrostatic      Repulsion     Dispersion            vdW          Total
      1       2         -20.000000       4.500000      -2.250000       2.250000     -17.750000
      1       3          15.500000       0.750000      -0.500000       0.250000      15.750000
      2       3        -180.250000      12.000000      -3.000000       9.000000    -171.250000
Total over unique fragment pairs:  Elec=-184.750000  Rep=17.250000  Disp=-5.750000  vdW=11.500000  Total=-173.250000
)",
    R"(
Resolved Lennard-Jones types:
 Atom  El       Charge  Type          Source             Distance(A)  Epsilon(kcal/mol)  Rule
    1   C    -0.200000  CT            base force field      1.908000           0.109400  -
    2   H     0.100000  HC            base force field      1.487000           0.015700  -
    3   H     0.100000  HC            base force field      1.487000           0.015700  -
    4  Cl    -0.250000  cl_rule       rule                  1.948000           0.265000  7
    5   O    -1.100000  OH            explicit              1.721000           0.210400  -
    6   H     0.100000  HO            explicit              0.000000           0.000000  -
    7  Mg     2.000000  UF_Mg         UFF fallback          1.510500           0.111000  -
)",
    R"(
Per-atom contributions:
 Atom  El  Frag      Electrostatic      Repulsion     Dispersion          Total
    1   C     1          -1.000000       0.500000      -0.250000      -0.750000
    2   H     1          -0.500000       0.250000      -0.125000      -0.375000
    3   H     1           0.500000       0.000000      -0.062500       0.437500
    4  Cl     1          -2.000000       1.000000      -0.500000      -1.500000
    5   O     2         -90.000000       6.000000      -1.500000     -85.500000
    6   H     2          -4.000000       0.500000      -0.250000      -3.750000
    7  Mg     3         -82.750000       6.500000      -1.500000     -77.750000
)",
    R"(
Cross-fragment atom-pair contributions:
 Atom i  Atom j  Frag i  Frag j  Distance(A)   Electrostatic      Repulsion     Dispersion          Total
      1       5       1       2     3.250000         -1.000000       0.500000      -0.250000      -0.750000
      4       7       1       3     4.125000          2.500000       0.125000      -0.062500       2.562500
      5       7       2       3     2.000000        -60.000000       5.000000      -1.000000     -56.000000
)"};

// The two-fragment report as read from two files: only the input lines differ.
const char* const kTwoInputHead = R"(EDA-FF energy decomposition (kJ/mol)
Inputs: 2
  [1] water.mol2  MOL2  frame 1/1  atoms 3  topology input bond table
  [2] ion.xyz  XYZ  frame 1/4  atoms 1  topology none
)";

// Reproduces the section order print_result uses: types inside the report before the pair table,
// then per-atom, then atom-pair sections at the end.
std::string expected_text(const ExpectedReport& expected, const Options& options) {
    std::string text = expected.plain;
    if (options.show_types) {
        // The anchor starts with the blank line's newline. The inserted section, itself starting
        // with a newline, therefore ends up with one blank line before it and one after it.
        const std::string anchor = "\nFragment-pair energies:\n";
        const std::size_t at = text.find(anchor);
        EXPECT_NE(at, std::string::npos);
        text.insert(at, expected.types);
    }
    // Appended before the pairs section, so enabling both keeps per-atom first.
    if (options.print_atoms) {
        text += expected.atoms;
    }
    if (options.print_pairs) {
        text += expected.pairs;
    }
    return text;
}

TEST(ReportTest, WholeTextMatchesForEveryTableChoice) {
    struct Case {
        const char* name;
        ReportInput (*make)();
        const ExpectedReport* expected;
    };
    const Case cases[] = {{"two fragments", two_fragment_case, &kTwoFragment},
                          {"three fragments", three_fragment_case, &kThreeFragment}};
    for (const Case& c : cases) {
        // Bit 0 selects show_types, bit 1 print_atoms and bit 2 print_pairs; e.g. tables 5 turns
        // on types and pairs but not atoms.
        for (int tables = 0; tables < 8; ++tables) {
            // Rebuilt for each combination, so no flag from an earlier pass carries over.
            ReportInput input = c.make();
            input.options.show_types = (tables & 1) != 0;
            input.options.print_atoms = (tables & 2) != 0;
            input.options.print_pairs = (tables & 4) != 0;
            SCOPED_TRACE(std::string(c.name) + ", tables " + std::to_string(tables));
            EXPECT_EQ(render(input), expected_text(*c.expected, input.options));
        }
    }
}

TEST(ReportTest, TwoInputsListEveryFileOnItsOwnLine) {
    const std::string plain = kTwoFragment.plain;
    // Everything up to the "Atoms: 4" line is replaced by the multi-input header. The rest of the
    // single-file report, from the atom count on, is expected unchanged.
    const std::string expected = kTwoInputHead + plain.substr(plain.find("Atoms: 4\n"));
    EXPECT_EQ(render(two_input_case()), expected);
}

// std::getline drops each newline, so a text ending in '\n' yields no trailing empty element and
// back() is the last printed line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(ReportTest, WithoutOptionalTablesTheReportEndsWithTheTotalLine) {
    const std::vector<std::string> lines = lines_of(render(three_fragment_case()));
    ASSERT_FALSE(lines.empty());
    // rfind from position 0 tests only the prefix; it returns 0 exactly when the line starts with
    // the text.
    EXPECT_EQ(lines.back().rfind("Total over unique fragment pairs:  Elec=", 0), 0u);
}

// Rows come in partition order of unique pairs (0,1), (0,2), (1,2), printed 1-based.
TEST(ReportTest, FragmentPairRowsFollowPartitionPositions) {
    const std::vector<std::string> lines = lines_of(render(three_fragment_case()));
    std::vector<std::string> rows;
    bool in_table = false;
    for (const std::string& line : lines) {
        // The header line opens the table and the total line closes it, so only the data rows
        // between them are collected.
        if (line.rfind(" Frag A  Frag B", 0) == 0) {
            in_table = true;
        } else if (line.rfind("Total over unique", 0) == 0) {
            in_table = false;
        } else if (in_table) {
            // The first 15 characters cover the two fragment-number columns.
            rows.push_back(line.substr(0, 15));
        }
    }
    const std::vector<std::string> expected = {"      1       2", "      1       3",
                                               "      2       3"};
    EXPECT_EQ(rows, expected);
}

// format_atom_runs prints 1-based, comma-separated runs. Consecutive indices collapse to
// first-last, so {4, 5, 6, 9} becomes "5-7,10". A two-atom run still uses a dash, and an empty
// list gives an empty string.
TEST(ReportTest, AtomListsAreWrittenAsRuns) {
    struct Case {
        std::vector<std::size_t> atoms;  // 0-based
        const char* expected;
    };
    const Case cases[] = {
        {{4, 5, 6, 9}, "5-7,10"},
        {{0, 1, 2, 4}, "1-3,5"},
        {{6}, "7"},
        {{}, ""},
        {{9, 0, 1, 3}, "1-2,4,10"},  // unsorted input is sorted first
        {{0, 2, 4}, "1,3,5"},
        {{0, 1}, "1-2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tarneda::format_atom_runs(c.atoms), c.expected);
    }
}

// The new group has no atoms and no charge summary. Its definition line still keeps the space
// after the colon, and its label comes from the id.
TEST(ReportTest, FragmentDefinitionLineForAnEmptyGroupEndsAfterTheColon) {
    ReportInput input = two_fragment_case();
    input.partition.groups.push_back({5, "", {}, std::nullopt});
    input.eda.fragment_count = 3;
    // The pair table has to match three fragments, so 3 x 3 = 9 zeroed entries replace the old
    // four.
    input.eda.fragment_pairs.assign(9, EnergyComponents{});
    EXPECT_NE(render(input).find("\n  5  Fragment 5  (0 atoms): \n"), std::string::npos);
}

// Positive targets print with a plus sign; zero and negative targets print as plain integers.
TEST(ReportTest, TargetChargeCarriesAPlusOnlyFromOne) {
    struct Case {
        std::int32_t target;
        const char* line;
    };
    const Case cases[] = {{2, "    target charge: +2\n"},
                          {1, "    target charge: +1\n"},
                          {0, "    target charge: 0\n"},
                          {-1, "    target charge: -1\n"},
                          {-12, "    target charge: -12\n"}};
    for (const Case& c : cases) {
        ReportInput input = two_fragment_case();
        // summaries[1] is the sodium fragment, the one that carries a target charge.
        input.charges.summaries[1].target_charge = c.target;
        const std::string text = render(input);
        EXPECT_NE(text.find(c.line), std::string::npos) << c.target;
    }
    // Without a target there is no such line.
    ReportInput input = two_fragment_case();
    // With the optional empty, the whole target line is left out, not printed blank.
    input.charges.summaries[1].target_charge.reset();
    EXPECT_EQ(render(input).find("target charge"), std::string::npos);
}

// The line appears when the fragment's summed lj.charges differ from its calculated total by more
// than about 1e-10. An offset of 5e-11 stays hidden, while 1e-9 shows.
TEST(ReportTest, FinalTotalLineAppearsOnlyWhenTheRuleChargesChangeTheSum) {
    struct Case {
        const char* name;
        double fragment_two_charge;  // the sodium's final charge; its calculated total is 1
        bool line_expected;
    };
    const Case cases[] = {{"unchanged", 1.0, false},
                          {"within 1e-10", 1.0 + 5e-11, false},
                          {"beyond 1e-10", 1.0 + 1e-9, true},
                          {"overridden", 0.75, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportInput input = two_fragment_case();
        // Atom 3 is fragment 2's only atom, so its charge is that fragment's final sum.
        input.lj.charges[3] = c.fragment_two_charge;
        const std::string text = render(input);
        EXPECT_EQ(text.find("final total after rule-charge policy") != std::string::npos,
                  c.line_expected);
    }
    ReportInput input = two_fragment_case();
    input.lj.charges[3] = 0.75;
    // The final total follows the calculated total directly, both in fixed notation with six
    // decimals.
    EXPECT_NE(render(input).find("    calculated total: 1.000000 e\n"
                                 "    final total after rule-charge policy: 0.750000 e\n"),
              std::string::npos);
}

// After the scientific EEM lines, the next fragment's total must print as 2.000000 again, not in
// scientific notation.
TEST(ReportTest, EemLinesAreScientificAndFixedNotationReturnsAfterThem) {
    ReportInput input = three_fragment_case();
    input.charges.summaries[1].reciprocal_condition = 0.5;
    input.charges.summaries[1].relative_residual = 123456.0;
    const std::string text = render(input);
    EXPECT_NE(text.find("    reciprocal condition estimate: 5.000000e-01\n"
                        "    relative residual: 1.234560e+05\n"
                        "  Fragment 3 Fragment 3:\n"
                        "    source: specified single-atom charge\n"
                        "    target charge: +2\n"
                        "    calculated total: 2.000000 e\n"),
              std::string::npos);
}

// Source names are sorted by their bytes, so "explicit" comes before "rule" and "rule" before
// "unresolved". Value 9 shares its name with Unresolved, which gives that name a count of 2.
TEST(ReportTest, TypeSourceNamesAreListedInByteOrderWithCounts) {
    ReportInput input = two_fragment_case();
    input.lj.atoms[0].source = LJAssignmentSource::Rule;
    input.lj.atoms[1].source = LJAssignmentSource::Unresolved;
    input.lj.atoms[2].source = LJAssignmentSource::Explicit;
    input.lj.atoms[3].source = static_cast<LJAssignmentSource>(9);  // named "unresolved"
    EXPECT_NE(render(input).find("\nType sources: explicit=1 rule=1 unresolved=2\n"),
              std::string::npos);
}

// print_result must leave the stream's formatting as it found it. A precision of 2 set before the
// call still prints 1/3 as 0.33 afterwards.
TEST(ReportTest, TheCallersStreamFormatIsRestored) {
    std::ostringstream out;
    out.precision(2);
    const ReportInput input = two_fragment_case();
    tarneda::print_result(out, input.options, input.summaries, input.atoms, input.partition,
                          input.charges, input.lj, input.eda, input.typed_mode);
    out << 1.0 / 3.0;
    // The last four characters are the number written after the report.
    EXPECT_EQ(out.str().substr(out.str().size() - 4), "0.33");
}

}  // namespace

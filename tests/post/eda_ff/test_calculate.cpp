#include "post/eda_ff/calculate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using tarn::chem::forcefield::LJDistanceConvention;
using tarn::chem::fragment::FragmentGroup;
using tarn::chem::fragment::FragmentPartition;
using tarn::model::DiagnosticSeverity;
using namespace tarn::post::eda_ff;

constexpr LJDistanceConvention kRminHalf = LJDistanceConvention::RminHalf;
constexpr LJDistanceConvention kUffX = LJDistanceConvention::UffX;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

EDAFFAtom make_atom(double x, double y, double z, double charge = 0.0, double distance = 0.0,
                    double epsilon = 0.0, LJDistanceConvention convention = kRminHalf) {
    EDAFFAtom atom;
    atom.element = "C";
    atom.x = x;
    atom.y = y;
    atom.z = z;
    atom.charge = charge;
    atom.atom_type = "CT";
    atom.lj.type = "CT";
    atom.lj.distance = distance;
    atom.lj.epsilon = epsilon;
    atom.lj.convention = convention;
    return atom;
}

/// Groups with ids 1..group_count built from the per-atom fragment indices;
/// an index of group_count or more leaves the atom out of every group.
FragmentPartition make_partition(std::vector<std::size_t> index_by_atom,
                                 std::size_t group_count) {
    FragmentPartition partition;
    partition.groups.resize(group_count);
    for (std::size_t g = 0; g < group_count; ++g) {
        partition.groups[g].id = static_cast<int>(g + 1);
    }
    for (std::size_t atom = 0; atom < index_by_atom.size(); ++atom) {
        if (index_by_atom[atom] < group_count) {
            partition.groups[index_by_atom[atom]].atoms.push_back(atom);
        }
    }
    partition.fragment_index_by_atom = std::move(index_by_atom);
    return partition;
}

EDAFFOptions make_options(ElectrostaticModel model = ElectrostaticModel::Coulomb,
                          LJMixingRule rule = LJMixingRule::Auto, bool keep_pairs = false) {
    EDAFFOptions options;
    options.electrostatic_model = model;
    options.mixing_rule = rule;
    options.keep_atom_pairs = keep_pairs;
    return options;
}

struct ExpectedDiagnostic {
    std::string code;
    std::string message;
};

void expect_diagnostics(const EDAFFResult& result, const std::vector<ExpectedDiagnostic>& expected) {
    ASSERT_EQ(result.diagnostics.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(result.diagnostics[k].severity, DiagnosticSeverity::Error);
        EXPECT_EQ(result.diagnostics[k].code, expected[k].code);
        EXPECT_EQ(result.diagnostics[k].message, expected[k].message);
    }
}

void expect_components_near(const EnergyComponents& actual, const EnergyComponents& expected,
                            double relative = 1e-12) {
    const auto tolerance = [relative](double value) {
        return relative * std::max(1.0, std::fabs(value));
    };
    EXPECT_NEAR(actual.electrostatic, expected.electrostatic, tolerance(expected.electrostatic));
    EXPECT_NEAR(actual.repulsion, expected.repulsion, tolerance(expected.repulsion));
    EXPECT_NEAR(actual.dispersion, expected.dispersion, tolerance(expected.dispersion));
}

bool is_zero(const EnergyComponents& e) {
    return e.electrostatic == 0.0 && e.repulsion == 0.0 && e.dispersion == 0.0;
}

// ---------------------------------------------------------------- empty input

TEST(EdaFfCalculate, EmptyAtomListIsEmptyWhateverThePartition) {
    const std::vector<FragmentPartition> partitions = {
        FragmentPartition{}, make_partition({}, 1), make_partition({0, 1}, 2)};
    for (const auto& partition : partitions) {
        const EDAFFResult result = calculate({}, partition, make_options());
        EXPECT_EQ(result.status, EDAFFStatus::Empty);
        EXPECT_TRUE(result.diagnostics.empty());
        EXPECT_EQ(result.fragment_count, 0u);
        EXPECT_TRUE(result.fragment_pairs.empty());
        EXPECT_TRUE(result.atom_contributions.empty());
        EXPECT_TRUE(result.atom_pairs.empty());
    }
}

// ---------------------------------------------------------------- validation

struct ValidationCase {
    std::string name;
    std::vector<EDAFFAtom> atoms;
    FragmentPartition partition;
    EDAFFOptions options;
    std::vector<ExpectedDiagnostic> diagnostics;
};

EDAFFAtom untyped(EDAFFAtom atom) {
    atom.atom_type.clear();
    atom.lj.type.clear();
    return atom;
}

EDAFFAtom with_epsilon(EDAFFAtom atom, double epsilon) {
    atom.lj.epsilon = epsilon;
    return atom;
}

EDAFFAtom with_distance(EDAFFAtom atom, double distance) {
    atom.lj.distance = distance;
    return atom;
}

std::vector<ValidationCase> validation_cases() {
    const EDAFFAtom a = make_atom(0, 0, 0, 0.1, 1.9, 0.1);
    const EDAFFAtom b = make_atom(3, 0, 0, -0.1, 1.9, 0.1);
    const ExpectedDiagnostic model{"eda_ff.electrostatic-model", "unknown electrostatic model"};
    const ExpectedDiagnostic rule{"eda_ff.lj-mixing-rule", "unknown Lennard-Jones mixing rule"};
    const ExpectedDiagnostic count{"eda_ff.fragment-count",
                                   "EDA-FF requires at least two fragments"};
    const ExpectedDiagnostic size{"eda_ff.partition-size",
                                  "fragment_index_by_atom must contain one entry per atom"};
    return {
        {"unknown electrostatic model",
         {a, b},
         make_partition({0, 1}, 2),
         make_options(static_cast<ElectrostaticModel>(2)),
         {model}},
        {"negative electrostatic model",
         {a, b},
         make_partition({0, 1}, 2),
         make_options(static_cast<ElectrostaticModel>(-1)),
         {model}},
        {"unknown mixing rule",
         {a, b},
         make_partition({0, 1}, 2),
         make_options(ElectrostaticModel::Coulomb, static_cast<LJMixingRule>(3)),
         {rule}},
        {"one fragment", {a, b}, make_partition({0, 0}, 1), make_options(), {count}},
        {"partition shorter than the atom list",
         {a, b, b},
         make_partition({0, 1}, 2),
         make_options(),
         {size}},
        {"every option and partition check, in order",
         {a, b},
         make_partition({0}, 1),
         make_options(static_cast<ElectrostaticModel>(5), static_cast<LJMixingRule>(9)),
         {model, rule, count, size}},
        {"negative epsilon and NaN coordinate give one atom-data error",
         {a, with_epsilon(make_atom(kNaN, 0, 0, 0, 1.0, 0.1), -0.5)},
         make_partition({0, 1}, 2),
         make_options(),
         {{"eda_ff.atom-data", "atom 2 has invalid coordinates, charge, or LJ parameters"}}},
        {"negative distance, infinite charge, infinite epsilon",
         {with_distance(a, -1.0), make_atom(1, 2, 3, kInf, 1.0, 0.1),
          with_epsilon(b, kInf)},
         make_partition({0, 1, 1}, 2),
         make_options(),
         {{"eda_ff.atom-data", "atom 1 has invalid coordinates, charge, or LJ parameters"},
          {"eda_ff.atom-data", "atom 2 has invalid coordinates, charge, or LJ parameters"},
          {"eda_ff.atom-data", "atom 3 has invalid coordinates, charge, or LJ parameters"}}},
        {"atom with all three atom errors",
         {a, untyped(with_epsilon(make_atom(0, kNaN, 0, 0, 1.0, 0.1), -1.0))},
         make_partition({0, 2}, 2),
         make_options(),
         {{"eda_ff.atom-data", "atom 2 has invalid coordinates, charge, or LJ parameters"},
          {"eda_ff.atom-type", "atom 2 has no resolved Lennard-Jones atom type"},
          {"eda_ff.unassigned-atom", "atom 2 is not assigned to a valid fragment"}}},
        {"unassigned atom beyond the group count",
         {a, b, b},
         make_partition({0, 1, 7}, 2),
         make_options(),
         {{"eda_ff.unassigned-atom", "atom 3 is not assigned to a valid fragment"}}},
        {"atoms past the end of the partition are not checked for a fragment",
         {untyped(a), b, b},
         make_partition({2, 1}, 2),
         make_options(),
         {size,
          {"eda_ff.atom-type", "atom 1 has no resolved Lennard-Jones atom type"},
          {"eda_ff.unassigned-atom", "atom 1 is not assigned to a valid fragment"}}},
        {"option errors come before atom errors",
         {untyped(a), b},
         make_partition({0, 1}, 2),
         make_options(ElectrostaticModel::InverseSquare, static_cast<LJMixingRule>(3)),
         {rule, {"eda_ff.atom-type", "atom 1 has no resolved Lennard-Jones atom type"}}},
    };
}

TEST(EdaFfCalculate, InvalidInputCollectsEveryProblemAndComputesNothing) {
    for (const auto& c : validation_cases()) {
        SCOPED_TRACE(c.name);
        const EDAFFResult result = calculate(c.atoms, c.partition, c.options);
        EXPECT_EQ(result.status, EDAFFStatus::InvalidInput);
        expect_diagnostics(result, c.diagnostics);
        EXPECT_EQ(result.fragment_count, 0u);
        EXPECT_TRUE(result.fragment_pairs.empty());
        EXPECT_TRUE(result.atom_contributions.empty());
        EXPECT_TRUE(result.atom_pairs.empty());
        EXPECT_TRUE(is_zero(result.total));
    }
}

TEST(EdaFfCalculate, EitherTypeNameResolvesTheAtom) {
    EDAFFAtom only_atom_type = make_atom(0, 0, 0, 0.2, 1.0, 0.1);
    only_atom_type.lj.type.clear();
    EDAFFAtom only_lj_type = make_atom(4, 0, 0, -0.2, 1.0, 0.1);
    only_lj_type.atom_type.clear();
    const EDAFFResult result =
        calculate({only_atom_type, only_lj_type}, make_partition({0, 1}, 2), make_options());
    EXPECT_EQ(result.status, EDAFFStatus::Complete);
    EXPECT_TRUE(result.diagnostics.empty());
}

// ---------------------------------------------------------------- known values

struct TwoAtomCase {
    std::string name;
    EDAFFAtom first;
    EDAFFAtom second;
    EDAFFOptions options;
    EnergyComponents expected;
};

std::vector<TwoAtomCase> two_atom_cases() {
    // One bohr apart, +1 and -1: exactly one hartree of attraction.
    const double bohr = 0.529177210903;
    const double rmin_far = 4.184 / 64.0;  // eps 4.184 kJ/mol at r = 2 Rmin: t = 1/64
    return {
        {"+1/-1 one bohr apart, 1/r",
         make_atom(0, 0, 0, 1.0),
         make_atom(bohr, 0, 0, -1.0),
         make_options(ElectrostaticModel::Coulomb),
         {-2625.5, 0.0, 0.0}},
        {"+1/-1 one bohr apart, 1/r^2",
         make_atom(0, 0, 0, 1.0),
         make_atom(0, bohr, 0, -1.0),
         make_options(ElectrostaticModel::InverseSquare),
         {-2625.5, 0.0, 0.0}},
        {"1/r at two bohr halves the energy",
         make_atom(0, 0, 0, 1.0),
         make_atom(0, 0, 2 * bohr, 1.0),
         make_options(ElectrostaticModel::Coulomb),
         {2625.5 / 2, 0.0, 0.0}},
        {"1/r^2 at two bohr quarters the energy",
         make_atom(0, 0, 0, 0.5),
         make_atom(0, 0, 2 * bohr, -0.5),
         make_options(ElectrostaticModel::InverseSquare),
         {-2625.5 / 16, 0.0, 0.0}},
        {"UFF x 4 and 9 at r = 6, auto",
         make_atom(0, 0, 0, 0, 4.0, 1.0, kUffX),
         make_atom(6, 0, 0, 0, 9.0, 1.0, kUffX),
         make_options(ElectrostaticModel::Coulomb, LJMixingRule::Auto),
         {0.0, 4.184, -8.368}},
        {"UFF x 4 and 9 at r = 6, UFF geometric",
         make_atom(0, 0, 0, 0, 4.0, 1.0, kUffX),
         make_atom(0, 6, 0, 0, 9.0, 1.0, kUffX),
         make_options(ElectrostaticModel::Coulomb, LJMixingRule::UffGeometric),
         {0.0, 4.184, -8.368}},
        {"Rmin/2 1.5 and 2.0 mix to 3.5, auto",
         make_atom(0, 0, 0, 0, 1.5, 1.0),
         make_atom(0, 0, 3.5, 0, 2.0, 1.0),
         make_options(ElectrostaticModel::Coulomb, LJMixingRule::Auto),
         {0.0, 4.184, -8.368}},
        {"Rmin/2 1.5 and 2.0 at twice 3.5, additive",
         make_atom(0, 0, 0, 0, 1.5, 1.0),
         make_atom(7, 0, 0, 0, 2.0, 1.0),
         make_options(ElectrostaticModel::Coulomb, LJMixingRule::RminHalfAdditive),
         {0.0, rmin_far / 64.0, -2.0 * rmin_far}},
        {"well depth is the geometric mean of the epsilons",
         make_atom(0, 0, 0, 0, 2.0, 0.25),
         make_atom(4, 0, 0, 0, 2.0, 4.0),
         make_options(),
         {0.0, 4.184, -8.368}},
    };
}

TEST(EdaFfCalculate, TwoAtomEnergiesMatchHandValues) {
    for (const auto& c : two_atom_cases()) {
        SCOPED_TRACE(c.name);
        EDAFFOptions options = c.options;
        options.keep_atom_pairs = true;
        const EDAFFResult result =
            calculate({c.first, c.second}, make_partition({0, 1}, 2), options);
        ASSERT_EQ(result.status, EDAFFStatus::Complete);
        EXPECT_TRUE(result.diagnostics.empty());
        ASSERT_EQ(result.fragment_count, 2u);
        expect_components_near(result.fragment_pair(0, 1), c.expected);
        expect_components_near(result.fragment_pair(1, 0), c.expected);
        expect_components_near(result.total, c.expected);
        EXPECT_TRUE(is_zero(result.fragment_pair(0, 0)));
        EXPECT_TRUE(is_zero(result.fragment_pair(1, 1)));
        const EnergyComponents half{c.expected.electrostatic / 2, c.expected.repulsion / 2,
                                    c.expected.dispersion / 2};
        ASSERT_EQ(result.atom_contributions.size(), 2u);
        expect_components_near(result.atom_contributions[0], half);
        expect_components_near(result.atom_contributions[1], half);
        ASSERT_EQ(result.atom_pairs.size(), 1u);
        EXPECT_EQ(result.atom_pairs[0].atom_i, 0u);
        EXPECT_EQ(result.atom_pairs[0].atom_j, 1u);
        expect_components_near(result.atom_pairs[0].energy, c.expected);
    }
}

TEST(EdaFfCalculate, ExactHandValuesAreReproducedExactly) {
    // These inputs are exact in binary, so the results are too.
    const EDAFFResult coulomb =
        calculate({make_atom(0, 0, 0, 1.0), make_atom(0.529177210903, 0, 0, -1.0)},
                  make_partition({0, 1}, 2), make_options(ElectrostaticModel::Coulomb));
    EXPECT_EQ(coulomb.total.electrostatic, -2625.5);
    const EDAFFResult square =
        calculate({make_atom(0, 0, 0, 1.0), make_atom(0.529177210903, 0, 0, -1.0)},
                  make_partition({0, 1}, 2), make_options(ElectrostaticModel::InverseSquare));
    EXPECT_EQ(square.total.electrostatic, -2625.5);
    const EDAFFResult uff = calculate(
        {make_atom(0, 0, 0, 0, 4.0, 1.0, kUffX), make_atom(6, 0, 0, 0, 9.0, 1.0, kUffX)},
        make_partition({0, 1}, 2), make_options());
    EXPECT_EQ(uff.total.repulsion, 4.184);
    EXPECT_EQ(uff.total.dispersion, -8.368);
    EXPECT_EQ(uff.total.repulsion + uff.total.dispersion, -4.184);
}

// ---------------------------------------------------------------- pair failures

struct PairFailureCase {
    std::string name;
    std::vector<EDAFFAtom> atoms;
    std::vector<std::size_t> fragments;
    LJMixingRule rule;
    ExpectedDiagnostic diagnostic;
};

std::vector<PairFailureCase> pair_failure_cases() {
    const EDAFFAtom uff = make_atom(0, 0, 0, 0, 3.5, 0.1, kUffX);
    const EDAFFAtom rmin = make_atom(4, 0, 0, 0, 1.9, 0.1, kRminHalf);
    const EDAFFAtom uff_far = make_atom(0, 4, 0, 0, 3.5, 0.1, kUffX);
    const EDAFFAtom rmin_far = make_atom(0, 0, 4, 0, 1.9, 0.1, kRminHalf);
    const std::string auto_text = "cannot auto-mix UFF x and Rmin/2 distance conventions";
    const std::string uff_text = "UFF geometric mixing requires UFF atomic x parameters";
    const std::string rmin_text = "Rmin/2 additive mixing requires Rmin/2 parameters";
    return {
        {"auto with UFF x then Rmin/2",
         {uff, rmin},
         {0, 1},
         LJMixingRule::Auto,
         {"eda_ff.lj-convention", "atoms 1 and 2: " + auto_text}},
        {"auto with Rmin/2 then UFF x",
         {rmin, uff},
         {0, 1},
         LJMixingRule::Auto,
         {"eda_ff.lj-convention", "atoms 1 and 2: " + auto_text}},
        {"UFF geometric with atom i Rmin/2",
         {rmin, uff},
         {0, 1},
         LJMixingRule::UffGeometric,
         {"eda_ff.lj-convention", "atoms 1 and 2: " + uff_text}},
        {"UFF geometric with atom j Rmin/2",
         {uff, rmin},
         {0, 1},
         LJMixingRule::UffGeometric,
         {"eda_ff.lj-convention", "atoms 1 and 2: " + uff_text}},
        {"UFF geometric with unknown conventions",
         {make_atom(0, 0, 0, 0, 1, 1, static_cast<LJDistanceConvention>(4)), uff_far},
         {0, 1},
         LJMixingRule::UffGeometric,
         {"eda_ff.lj-convention", "atoms 1 and 2: " + uff_text}},
        {"Rmin/2 additive with UFF x",
         {uff, uff_far},
         {0, 1},
         LJMixingRule::RminHalfAdditive,
         {"eda_ff.lj-convention", "atoms 1 and 2: " + rmin_text}},
        {"auto with two unknown conventions falls to Rmin/2 additive",
         {make_atom(0, 0, 0, 0, 1, 1, static_cast<LJDistanceConvention>(4)),
          make_atom(5, 0, 0, 0, 1, 1, static_cast<LJDistanceConvention>(4))},
         {0, 1},
         LJMixingRule::Auto,
         {"eda_ff.lj-convention", "atoms 1 and 2: " + rmin_text}},
        {"first failing pair in i < j order is reported",
         {uff, uff_far, rmin_far, rmin},
         {0, 0, 1, 1},
         LJMixingRule::Auto,
         {"eda_ff.lj-convention", "atoms 1 and 3: " + auto_text}},
        {"cross-fragment atoms at one position",
         {make_atom(1, 2, 3, 0, 1, 1), make_atom(1, 2, 3, 0, 1, 1)},
         {0, 1},
         LJMixingRule::Auto,
         {"eda_ff.zero-distance", "cross-fragment atoms 1 and 2 have zero or invalid separation"}},
        {"separation of one machine epsilon is zero",
         {make_atom(0, 0, 0), make_atom(2.220446049250313e-16, 0, 0)},
         {0, 1},
         LJMixingRule::Auto,
         {"eda_ff.zero-distance", "cross-fragment atoms 1 and 2 have zero or invalid separation"}},
        {"separation that overflows",
         {make_atom(-1e300, 0, 0), make_atom(1e300, 0, 0), make_atom(0, 0, 0)},
         {0, 0, 1},
         LJMixingRule::Auto,
         {"eda_ff.zero-distance", "cross-fragment atoms 1 and 3 have zero or invalid separation"}},
        {"zero distance checked before the conventions",
         {uff, make_atom(0, 0, 0, 0, 1.9, 0.1, kRminHalf)},
         {0, 1},
         LJMixingRule::Auto,
         {"eda_ff.zero-distance", "cross-fragment atoms 1 and 2 have zero or invalid separation"}},
        {"electrostatic overflow",
         {make_atom(0, 0, 0, 1e200), make_atom(1, 0, 0, 1e200)},
         {0, 1},
         LJMixingRule::Auto,
         {"eda_ff.nonfinite-energy", "atoms 1 and 2 produced a non-finite interaction energy"}},
        {"repulsion overflow",
         {make_atom(0, 0, 0, 0, 1e100, 1.0), make_atom(1, 0, 0, 0, 1.0, 1.0)},
         {0, 1},
         LJMixingRule::Auto,
         {"eda_ff.nonfinite-energy", "atoms 1 and 2 produced a non-finite interaction energy"}},
        {"zero well depth times an infinite ratio",
         {make_atom(0, 0, 0, 0, 1e100, 0.0), make_atom(0, 0, 1, 0, 1e100, 0.0)},
         {0, 1},
         LJMixingRule::Auto,
         {"eda_ff.nonfinite-energy", "atoms 1 and 2 produced a non-finite interaction energy"}},
    };
}

TEST(EdaFfCalculate, FirstFailingPairStopsTheLoop) {
    for (const auto& c : pair_failure_cases()) {
        SCOPED_TRACE(c.name);
        std::size_t groups = 0;
        for (const std::size_t f : c.fragments) {
            groups = std::max(groups, f + 1);
        }
        const EDAFFResult result =
            calculate(c.atoms, make_partition(c.fragments, groups),
                      make_options(ElectrostaticModel::Coulomb, c.rule));
        EXPECT_EQ(result.status, EDAFFStatus::InvalidInput);
        expect_diagnostics(result, {c.diagnostic});
    }
}

TEST(EdaFfCalculate, FailedPairKeepsWhatWasAccumulatedBefore) {
    // Pair (1,2) is fine; pair (1,3) has atoms on top of each other.
    const std::vector<EDAFFAtom> atoms = {make_atom(0, 0, 0, 1.0), make_atom(0.529177210903, 0, 0, -1.0),
                                          make_atom(0, 0, 0, 1.0)};
    const EDAFFResult result = calculate(atoms, make_partition({0, 1, 2}, 3),
                                         make_options(ElectrostaticModel::Coulomb,
                                                      LJMixingRule::Auto, true));
    EXPECT_EQ(result.status, EDAFFStatus::InvalidInput);
    expect_diagnostics(result, {{"eda_ff.zero-distance",
                                 "cross-fragment atoms 1 and 3 have zero or invalid separation"}});
    EXPECT_EQ(result.fragment_count, 3u);
    EXPECT_EQ(result.total.electrostatic, -2625.5);
    EXPECT_EQ(result.fragment_pair(0, 1).electrostatic, -2625.5);
    ASSERT_EQ(result.atom_pairs.size(), 1u);
    EXPECT_EQ(result.atom_pairs[0].atom_j, 1u);
}

TEST(EdaFfCalculate, SameFragmentPairsAreNeverEvaluated) {
    // Atoms 1 and 2 would fail every check if they were paired: same place,
    // mixed conventions. Fragment 2 has no atoms, so nothing crosses.
    const std::vector<EDAFFAtom> atoms = {make_atom(0, 0, 0, 1.0, 3.5, 0.1, kUffX),
                                          make_atom(0, 0, 0, -1.0, 1.9, 0.1, kRminHalf)};
    const EDAFFResult result = calculate(atoms, make_partition({0, 0}, 2), make_options());
    EXPECT_EQ(result.status, EDAFFStatus::Complete);
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_TRUE(is_zero(result.total));
    EXPECT_EQ(result.fragment_pairs.size(), 4u);
    EXPECT_EQ(result.atom_contributions.size(), 2u);

    // With a third atom in the other fragment only its two pairs count.
    const std::vector<EDAFFAtom> three = {make_atom(0, 0, 0, 1.0, 1.5, 1.0),
                                          make_atom(0, 0, 0, 1.0, 1.5, 1.0),
                                          make_atom(0.529177210903, 0, 0, -1.0, 2.0, 0.0)};
    const EDAFFResult kept =
        calculate(three, make_partition({0, 0, 1}, 2),
                  make_options(ElectrostaticModel::Coulomb, LJMixingRule::Auto, true));
    ASSERT_EQ(kept.status, EDAFFStatus::Complete);
    ASSERT_EQ(kept.atom_pairs.size(), 2u);
    EXPECT_EQ(kept.total.electrostatic, -2 * 2625.5);
}

// ---------------------------------------------------------------- reference system

// A straightforward second evaluation of one atom pair, written from the
// energy formulas without sharing code with the library: Rmin form of the
// 12-6 potential, eps (R/r)^12 - 2 eps (R/r)^6.
EnergyComponents reference_pair(const EDAFFAtom& a, const EDAFFAtom& b, bool inverse_square) {
    const double r = std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
    const double r_bohr = r / 0.529177210903;
    const double kernel = inverse_square ? 1.0 / (r_bohr * r_bohr) : 1.0 / r_bohr;
    const double rmin = a.lj.convention == kUffX ? std::sqrt(a.lj.distance * b.lj.distance)
                                                 : a.lj.distance + b.lj.distance;
    const double well = 4.184 * std::sqrt(a.lj.epsilon) * std::sqrt(b.lj.epsilon);
    const double s = rmin / r;
    const double s6 = s * s * s * s * s * s;
    return {2625.5 * a.charge * b.charge * kernel, well * s6 * s6, -2.0 * well * s6};
}

struct ReferenceSystem {
    std::string name;
    std::vector<EDAFFAtom> atoms;
    std::vector<std::size_t> fragments;
    std::size_t fragment_count;
};

std::vector<ReferenceSystem> reference_systems() {
    // Seven atoms, three fragments; water-like charges and AMBER-like Rmin/2
    // parameters, placed by hand a few angstrom apart.
    const std::vector<EDAFFAtom> rmin_atoms = {
        make_atom(0.000, 0.000, 0.000, -0.834, 1.7683, 0.1520),
        make_atom(0.957, 0.000, 0.000, 0.417, 0.0000, 0.0000),
        make_atom(-0.240, 0.927, 0.000, 0.417, 0.0000, 0.0000),
        make_atom(2.900, 0.300, 0.100, -0.510, 1.9080, 0.1094),
        make_atom(3.100, 1.500, -0.700, 0.250, 1.4870, 0.0157),
        make_atom(-1.800, -2.100, 1.200, 0.330, 1.8240, 0.1700),
        make_atom(-2.600, -1.500, 2.100, -0.080, 1.3870, 0.0157),
    };
    std::vector<EDAFFAtom> uff_atoms = rmin_atoms;
    const double uff_x[] = {3.500, 2.886, 2.886, 3.851, 3.660, 3.851, 2.886};
    const double uff_eps[] = {0.060, 0.044, 0.044, 0.105, 0.069, 0.105, 0.044};
    for (std::size_t k = 0; k < uff_atoms.size(); ++k) {
        uff_atoms[k].lj.distance = uff_x[k];
        uff_atoms[k].lj.epsilon = uff_eps[k];
        uff_atoms[k].lj.convention = kUffX;
    }
    return {
        {"blocks of Rmin/2 atoms", rmin_atoms, {0, 0, 0, 1, 1, 2, 2}, 3},
        {"interleaved Rmin/2 atoms", rmin_atoms, {2, 0, 1, 0, 2, 1, 0}, 3},
        {"interleaved UFF atoms", uff_atoms, {1, 2, 2, 0, 1, 0, 2}, 3},
        {"blocks with an empty middle fragment", uff_atoms, {0, 0, 0, 0, 2, 2, 2}, 3},
    };
}

TEST(EdaFfCalculate, ThreeFragmentSystemsMatchTheReference) {
    for (const auto& system : reference_systems()) {
        for (const ElectrostaticModel model :
             {ElectrostaticModel::Coulomb, ElectrostaticModel::InverseSquare}) {
            SCOPED_TRACE(system.name + ", " + electrostatic_model_name(model));
            const std::size_t n = system.fragment_count;
            const std::size_t m = system.atoms.size();
            const bool inverse_square = model == ElectrostaticModel::InverseSquare;

            // Reference: loop over fragment pairs a < b and their atoms.
            std::vector<EnergyComponents> matrix(n * n);
            std::vector<EnergyComponents> per_atom(m);
            std::size_t cross_pairs = 0;
            for (std::size_t fa = 0; fa < n; ++fa) {
                for (std::size_t fb = fa + 1; fb < n; ++fb) {
                    for (std::size_t i = 0; i < m; ++i) {
                        for (std::size_t j = 0; j < m; ++j) {
                            if (system.fragments[i] != fa || system.fragments[j] != fb) {
                                continue;
                            }
                            const EnergyComponents e =
                                reference_pair(system.atoms[i], system.atoms[j], inverse_square);
                            matrix[fa * n + fb] += e;
                            matrix[fb * n + fa] += e;
                            per_atom[i] += {e.electrostatic / 2, e.repulsion / 2, e.dispersion / 2};
                            per_atom[j] += {e.electrostatic / 2, e.repulsion / 2, e.dispersion / 2};
                            ++cross_pairs;
                        }
                    }
                }
            }

            const EDAFFResult result =
                calculate(system.atoms, make_partition(system.fragments, n),
                          make_options(model, LJMixingRule::Auto, true));
            ASSERT_EQ(result.status, EDAFFStatus::Complete);
            ASSERT_EQ(result.fragment_count, n);
            ASSERT_EQ(result.fragment_pairs.size(), n * n);
            for (std::size_t a = 0; a < n; ++a) {
                for (std::size_t b = 0; b < n; ++b) {
                    SCOPED_TRACE("fragments " + std::to_string(a) + "," + std::to_string(b));
                    expect_components_near(result.fragment_pair(a, b), matrix[a * n + b]);
                }
            }
            for (std::size_t i = 0; i < m; ++i) {
                SCOPED_TRACE("atom " + std::to_string(i));
                expect_components_near(result.atom_contributions[i], per_atom[i]);
            }

            // Invariants: symmetric, zero diagonal, atom sums and pair sums
            // both give the total.
            EnergyComponents atom_sum;
            for (const auto& e : result.atom_contributions) {
                atom_sum += e;
            }
            EnergyComponents upper_sum;
            for (std::size_t a = 0; a < n; ++a) {
                EXPECT_TRUE(is_zero(result.fragment_pair(a, a)));
                for (std::size_t b = a + 1; b < n; ++b) {
                    const auto& ab = result.fragment_pair(a, b);
                    const auto& ba = result.fragment_pair(b, a);
                    EXPECT_EQ(ab.electrostatic, ba.electrostatic);
                    EXPECT_EQ(ab.repulsion, ba.repulsion);
                    EXPECT_EQ(ab.dispersion, ba.dispersion);
                    upper_sum += ab;
                }
            }
            expect_components_near(atom_sum, result.total);
            expect_components_near(upper_sum, result.total);

            // Pair list: cross-fragment pairs only, ordered by atom_i then atom_j.
            ASSERT_EQ(result.atom_pairs.size(), cross_pairs);
            EnergyComponents pair_sum;
            for (std::size_t k = 0; k < result.atom_pairs.size(); ++k) {
                const AtomPairContribution& p = result.atom_pairs[k];
                EXPECT_LT(p.atom_i, p.atom_j);
                EXPECT_EQ(p.fragment_i, system.fragments[p.atom_i]);
                EXPECT_EQ(p.fragment_j, system.fragments[p.atom_j]);
                EXPECT_NE(p.fragment_i, p.fragment_j);
                const EDAFFAtom& a = system.atoms[p.atom_i];
                const EDAFFAtom& b = system.atoms[p.atom_j];
                EXPECT_NEAR(p.distance_angstrom, std::hypot(a.x - b.x, a.y - b.y, a.z - b.z),
                            1e-14);
                expect_components_near(p.energy, reference_pair(a, b, inverse_square));
                if (k > 0) {
                    const AtomPairContribution& prev = result.atom_pairs[k - 1];
                    EXPECT_TRUE(prev.atom_i < p.atom_i ||
                                (prev.atom_i == p.atom_i && prev.atom_j < p.atom_j));
                }
                pair_sum += p.energy;
            }
            expect_components_near(pair_sum, result.total);
        }
    }
}

TEST(EdaFfCalculate, PairListIsEmptyUnlessRequested) {
    const auto system = reference_systems().front();
    const EDAFFResult result =
        calculate(system.atoms, make_partition(system.fragments, system.fragment_count),
                  make_options());
    ASSERT_EQ(result.status, EDAFFStatus::Complete);
    EXPECT_TRUE(result.atom_pairs.empty());
    EXPECT_EQ(result.atom_pairs.capacity(), 0u);
}

TEST(EdaFfCalculate, PairListOfALargeHostAndSmallGuestHoldsOnlyCrossPairs) {
    // 20,000 host atoms on a cubic grid and a three-atom guest outside it.
    // Room for every atom pair would be two hundred million records; only
    // the 60,000 cross pairs are wanted.
    constexpr std::size_t host = 20000;
    constexpr std::size_t guest = 3;
    std::vector<EDAFFAtom> atoms;
    std::vector<std::size_t> fragments;
    atoms.reserve(host + guest);
    for (std::size_t k = 0; k < host; ++k) {
        atoms.push_back(make_atom(1.5 * static_cast<double>(k % 30),
                                  1.5 * static_cast<double>((k / 30) % 30),
                                  1.5 * static_cast<double>(k / 900), 0.01, 1.9, 0.1));
        fragments.push_back(0);
    }
    for (std::size_t k = 0; k < guest; ++k) {
        atoms.push_back(make_atom(-5.0 - 1.5 * static_cast<double>(k), 0, 0, -0.1, 1.7, 0.1));
        fragments.push_back(1);
    }
    const EDAFFResult result =
        calculate(atoms, make_partition(fragments, 2),
                  make_options(ElectrostaticModel::Coulomb, LJMixingRule::Auto, true));
    ASSERT_EQ(result.status, EDAFFStatus::Complete);
    ASSERT_EQ(result.atom_pairs.size(), host * guest);
    EXPECT_LE(result.atom_pairs.capacity(), host * guest + host * guest / 10);
    EXPECT_EQ(result.atom_pairs.front().atom_i, 0u);
    EXPECT_EQ(result.atom_pairs.front().atom_j, host);
    EXPECT_EQ(result.atom_pairs[2].atom_j, host + 2);
    EXPECT_EQ(result.atom_pairs.back().atom_i, host - 1);
    EXPECT_EQ(result.atom_pairs.back().atom_j, host + guest - 1);
    EXPECT_EQ(result.atom_pairs.back().fragment_i, 0u);
    EXPECT_EQ(result.atom_pairs.back().fragment_j, 1u);
}

TEST(EdaFfCalculate, ManyFragmentsReserveTheirCrossPairsExactly) {
    // Sizes 1, 2, 3 in fragments 0, 1, 2: 1*2 + 1*3 + 2*3 = 11 cross pairs.
    std::vector<EDAFFAtom> atoms;
    const std::vector<std::size_t> fragments = {2, 1, 2, 0, 1, 2};
    for (std::size_t k = 0; k < fragments.size(); ++k) {
        atoms.push_back(make_atom(3.0 * static_cast<double>(k), 0, 0, 0.1, 1.0, 0.1));
    }
    const EDAFFResult result =
        calculate(atoms, make_partition(fragments, 3),
                  make_options(ElectrostaticModel::Coulomb, LJMixingRule::Auto, true));
    ASSERT_EQ(result.status, EDAFFStatus::Complete);
    EXPECT_EQ(result.atom_pairs.size(), 11u);
    EXPECT_LE(result.atom_pairs.capacity(), 12u);
}

TEST(EdaFfCalculate, FragmentPairOfACalculatedResult) {
    const auto system = reference_systems()[1];
    const EDAFFResult result =
        calculate(system.atoms, make_partition(system.fragments, system.fragment_count),
                  make_options());
    ASSERT_EQ(result.status, EDAFFStatus::Complete);
    for (std::size_t a = 0; a < 3; ++a) {
        EXPECT_TRUE(is_zero(result.fragment_pair(a, a)));
        for (std::size_t b = 0; b < 3; ++b) {
            EXPECT_EQ(&result.fragment_pair(a, b), &result.fragment_pairs[a * 3 + b]);
            EXPECT_EQ(result.fragment_pair(a, b).electrostatic,
                      result.fragment_pair(b, a).electrostatic);
        }
    }
    EXPECT_FALSE(is_zero(result.fragment_pair(0, 1)));
    EXPECT_THROW((void)result.fragment_pair(3, 0), std::out_of_range);
    EXPECT_THROW((void)result.fragment_pair(0, 3), std::out_of_range);
}

}  // namespace

// EEM charge solver.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chem/forcefield/eem.hpp"
#include "chem/forcefield/eem_parameters.hpp"
#include "chem/mol/mol2.hpp"

namespace {

using tarn::chem::forcefield::assign_eem_parameters;
using tarn::chem::forcefield::calculate_eem_charges;
using tarn::chem::forcefield::eem_charge_status_name;
using tarn::chem::forcefield::EEMAtomParameter;
using tarn::chem::forcefield::EEMChargeOptions;
using tarn::chem::forcefield::EEMChargeResult;
using tarn::chem::forcefield::EEMChargeStatus;
using tarn::chem::forcefield::jcc2009_b3lyp_631gstar_mk_eem_parameter_set;
using tarn::chem::mol::Atom;
using tarn::chem::mol::Bond;
using tarn::chem::mol::Molecule;
using tarn::model::Diagnostic;
using tarn::model::DiagnosticSeverity;

// Quiet NaN and infinity feed the option and coordinate validation cases; kInf is negated where a
// negative infinity is needed.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Plain coordinate triple shared by the test molecules and the reference solver, so both see
// identical geometry.
struct Position {
    double x;
    double y;
    double z;
};

// Builds a bond-free molecule whose atoms are all element "X"; only coordinates and optional
// formal charges are set, which is all calculate_eem_charges reads in the tests that pass explicit
// parameters.
Molecule make_molecule(const std::vector<Position>& positions,
                       const std::vector<std::int32_t>& formal_charges = {}) {
    Molecule molecule;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        Atom atom;
        atom.element = "X";
        atom.x = positions[i].x;
        atom.y = positions[i].y;
        atom.z = positions[i].z;
        // A formal_charges vector shorter than positions is allowed: later atoms keep whatever
        // formal charge Atom is constructed with.
        if (i < formal_charges.size()) {
            atom.formal_charge = formal_charges[i];
        }
        molecule.atoms.push_back(atom);
    }
    return molecule;
}

// Flattens diagnostics into "E code | message" strings so a test can compare the whole ordered
// list, severity included, with one EXPECT_EQ.
std::vector<std::string> codes_and_messages(const std::vector<Diagnostic>& diagnostics) {
    std::vector<std::string> lines;
    for (const auto& diagnostic : diagnostics) {
        // Any severity other than Error or Warning prints as "?", which would make an expected
        // list fail to match rather than pass silently.
        std::string severity = diagnostic.severity == DiagnosticSeverity::Error     ? "E"
                               : diagnostic.severity == DiagnosticSeverity::Warning ? "W"
                                                                                    : "?";
        lines.push_back(severity + " " + diagnostic.code + " | " + diagnostic.message);
    }
    return lines;
}

// Sets only total_charge; every other option keeps its default, so tests that need a non-default
// tolerance or scale change it afterwards.
EEMChargeOptions options_with_total(std::optional<double> total) {
    EEMChargeOptions options;
    options.total_charge = total;
    return options;
}

// ---------------------------------------------------------------------------
// Independent reference: the EEM conditions written out directly and solved
// by Gaussian elimination with partial pivoting. Unknowns are the charges and
// then the equalized electronegativity chi:
//   A_i + B_i q_i + kappa * sum_{j != i} q_j / r_ij - chi = 0,   sum_i q_i = Q.

struct ReferenceAtom {
    // Electronegativity A of the atom, the constant term of its row.
    double a;
    // Hardness B of the atom, placed on the matrix diagonal.
    double b;
    Position p;
};

// Solves m x = rhs in place on copies: forward elimination picks the largest remaining entry in
// each column as pivot, then back substitution from the last row upward.
std::vector<double> solve_by_elimination(std::vector<std::vector<double>> m,
                                         std::vector<double> rhs) {
    const std::size_t size = rhs.size();
    for (std::size_t col = 0; col < size; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < size; ++row) {
            // Pivoting matters here because the last row of the augmented EEM matrix has a zero
            // diagonal; without a row swap the first elimination step that reaches it would divide
            // by zero.
            if (std::fabs(m[row][col]) > std::fabs(m[pivot][col])) {
                pivot = row;
            }
        }
        // Rows of m and entries of rhs are swapped together so each equation keeps its own
        // right-hand side.
        std::swap(m[col], m[pivot]);
        std::swap(rhs[col], rhs[pivot]);
        for (std::size_t row = col + 1; row < size; ++row) {
            const double factor = m[row][col] / m[col][col];
            // Starting k at col is enough because entries left of col in these rows are already
            // zero.
            for (std::size_t k = col; k < size; ++k) {
                m[row][k] -= factor * m[col][k];
            }
            rhs[row] -= factor * rhs[col];
        }
    }
    std::vector<double> x(size, 0.0);
    // Counts i down from size-1 to 0; the post-decrement in the test avoids wrapping the unsigned
    // index below zero.
    for (std::size_t i = size; i-- > 0;) {
        double sum = rhs[i];
        for (std::size_t k = i + 1; k < size; ++k) {
            sum -= m[i][k] * x[k];
        }
        x[i] = sum / m[i][i];
    }
    return x;
}

double distance(const Position& p, const Position& q) {
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    const double dz = p.z - q.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

/// Charges followed by the equalized electronegativity.
std::vector<double> reference_eem(const std::vector<ReferenceAtom>& atoms, double kappa,
                                  double total) {
    // Builds the (n+1)x(n+1) system: rows 0..n-1 are the equalization equations, row n is the
    // charge sum, and column n holds chi with coefficient -1.
    const std::size_t n = atoms.size();
    std::vector<std::vector<double>> m(n + 1, std::vector<double>(n + 1, 0.0));
    std::vector<double> rhs(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            // Diagonal gets the hardness B_i; off-diagonal entries are kappa / r_ij, so the matrix
            // is symmetric in its first n rows and columns.
            m[i][j] = i == j ? atoms[i].b : kappa / distance(atoms[i].p, atoms[j].p);
        }
        m[i][n] = -1.0;
        // A_i moves to the right-hand side with its sign flipped, since the equation is A_i + ...
        // - chi = 0.
        rhs[i] = -atoms[i].a;
        m[n][i] = 1.0;
    }
    // m[n][n] stays zero: chi does not appear in the sum constraint.
    rhs[n] = total;
    return solve_by_elimination(std::move(m), std::move(rhs));
}

// ---------------------------------------------------------------------------
// Small molecules with bond tables. Geometries are approximate equilibrium
// structures written by hand; types are the ones the 2009 set assigns.

struct SmallMolecule {
    // Label shown by SCOPED_TRACE when an assertion inside the loop fails.
    const char* name;
    // Requested total charge, passed both to the solver and to the reference.
    double total;
    std::vector<std::string> elements;
    std::vector<Position> positions;
    // Atom index pairs, zero-based, turned into order-1 bonds.
    std::vector<std::pair<std::size_t, std::size_t>> single_bonds;
    std::vector<std::pair<std::size_t, std::size_t>> double_bonds;
    // These must equal what assign_eem_parameters produces for the molecule, because the reference
    // solve uses them while the solver under test uses the typed parameters.
    std::vector<std::pair<double, double>> typed_ab;  // A and B per atom, from the table
    std::vector<double> numpy_charges;                // see the comment below
    double numpy_chi;
    // Used only as a lower bound check on the solver's estimated reciprocal condition.
    double numpy_rcond;  // exact 1-norm reciprocal condition number
};

// Each constant is an (A, B) pair; the test relies on them matching the table entries
// assign_eem_parameters picks for the listed elements and bond environments.
constexpr std::pair<double, double> kO1{2.825, 0.844};
constexpr std::pair<double, double> kO2{2.789, 0.834};
constexpr std::pair<double, double> kH1{2.385, 0.737};
constexpr std::pair<double, double> kN1{2.595, 0.468};
constexpr std::pair<double, double> kC1{2.482, 0.464};
constexpr std::pair<double, double> kC2{2.464, 0.392};

// numpy_* values: numpy.linalg.solve on the same system (numpy 1.24), built
// from the formulas with kappa 0.302, printed with 15 significant digits;
// numpy_rcond is 1 / numpy.linalg.cond(M, 1) of the augmented matrix.
const std::vector<SmallMolecule>& small_molecules() {
    // Function-local static, so the table is built once and every test that indexes into it sees
    // the same objects; front() is water and index 2 is acetate.
    static const std::vector<SmallMolecule> molecules = {
        {"water",
         0.0,
         {"O", "H", "H"},
         {{0, 0, 0.1173}, {0, 0.7572, -0.4692}, {0, -0.7572, -0.4692}},
         {{0, 1}, {0, 2}},
         {},
         {kO1, kH1, kH1},
         {-0.645557363010627, 0.322778681505313, 0.322778681505313},
         2.48370282365005,
         0.105529},
        {"ammonium",
         1.0,
         {"N", "H", "H", "H", "H"},
         {{0, 0, 0},
          {0.5947, 0.5947, 0.5947},
          {-0.5947, -0.5947, 0.5947},
          {-0.5947, 0.5947, -0.5947},
          {0.5947, -0.5947, -0.5947}},
         {{0, 1}, {0, 2}, {0, 3}, {0, 4}},
         {},
         {kN1, kH1, kH1, kH1, kH1},
         {-0.918996895120769, 0.479749223780193, 0.479749223780192, 0.479749223780192,
          0.479749223780192},
         2.72753914694518,
         0.0197981},
        {"acetate",
         -1.0,
         {"C", "C", "O", "O", "H", "H", "H"},
         {{0, 0, 0},
          {1.52, 0, 0},
          {2.12, 1.1, 0},
          {2.12, -1.1, 0},
          {-0.39, 1.02, 0},
          {-0.39, -0.51, 0.885},
          {-0.39, -0.51, -0.885}},
         {{0, 1}, {1, 3}, {0, 4}, {0, 5}, {0, 6}},
         {{1, 2}},
         {kC1, kC2, kO2, kO1, kH1, kH1, kH1},
         {-0.408162563985849, 0.413128495085449, -0.590686385945339, -0.63303972789577,
          0.0750949418734518, 0.0718326204340285, 0.0718326204340285},
         2.28041058559857,
         0.0160348},
        {"methanol",
         0.0,
         {"C", "O", "H", "H", "H", "H"},
         {{0, 0, 0},
          {1.43, 0, 0},
          {1.76, 0.89, 0},
          {-0.36, 1.03, 0},
          {-0.36, -0.51, 0.89},
          {-0.36, -0.51, -0.89}},
         {{0, 1}, {1, 2}, {0, 3}, {0, 4}, {0, 5}},
         {},
         {kC1, kO1, kH1, kH1, kH1, kH1},
         {-0.166481044546899, -0.594775218410827, 0.307685444400621, 0.140030443713251,
          0.156770187421925, 0.156770187421929},
         2.45211791846898,
         0.0197267},
    };
    // Returned by reference; callers keep references to elements, which stay valid because the
    // vector is static and never modified.
    return molecules;
}

// Overwrites the "X" elements from make_molecule, then appends single bonds before double bonds,
// so bond order in the molecule follows the two lists.
Molecule build_small_molecule(const SmallMolecule& sample) {
    Molecule molecule = make_molecule(sample.positions);
    for (std::size_t i = 0; i < sample.elements.size(); ++i) {
        molecule.atoms[i].element = sample.elements[i];
    }
    for (const auto& [begin, end] : sample.single_bonds) {
        // Single and double bonds differ only in the third field, 1 here and 2 below; the rest
        // stay zero or empty with the last flag true.
        molecule.bonds.push_back(Bond{begin, end, 1, 0, 0, 0, 0, "", "", true});
    }
    for (const auto& [begin, end] : sample.double_bonds) {
        molecule.bonds.push_back(Bond{begin, end, 2, 0, 0, 0, 0, "", "", true});
    }
    return molecule;
}

TEST(EEMCharges, SmallMoleculesAgreeWithAnIndependentSolve) {
    // The interaction scale is taken from the parameter set and passed explicitly, so this test
    // does not depend on the options default.
    const double kappa = jcc2009_b3lyp_631gstar_mk_eem_parameter_set().interaction_scale;
    for (const auto& sample : small_molecules()) {
        SCOPED_TRACE(sample.name);
        const Molecule molecule = build_small_molecule(sample);
        const auto typed =
            assign_eem_parameters(molecule, jcc2009_b3lyp_631gstar_mk_eem_parameter_set());
        // Typing must succeed before charges are meaningful; ASSERT stops this sample rather than
        // reading empty parameters.
        ASSERT_TRUE(typed.success());

        EEMChargeOptions options = options_with_total(sample.total);
        options.interaction_scale = kappa;
        const EEMChargeResult result = calculate_eem_charges(molecule, typed.parameters, options);
        // On failure the diagnostics are printed to show why the status differs.
        ASSERT_EQ(result.status, EEMChargeStatus::Complete)
            << ::testing::PrintToString(codes_and_messages(result.diagnostics));
        EXPECT_TRUE(result.diagnostics.empty());
        // A supplied total is echoed exactly, so EXPECT_EQ rather than EXPECT_NEAR.
        EXPECT_EQ(result.total_charge, sample.total);

        std::vector<ReferenceAtom> reference_atoms;
        for (std::size_t i = 0; i < sample.positions.size(); ++i) {
            reference_atoms.push_back(
                {sample.typed_ab[i].first, sample.typed_ab[i].second, sample.positions[i]});
        }
        // The reference returns n charges followed by chi at index n.
        const std::vector<double> reference = reference_eem(reference_atoms, kappa, sample.total);

        const std::size_t n = sample.positions.size();
        ASSERT_EQ(result.charges.size(), n);
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            // Each charge is checked against two independent solves, the elimination above and the
            // stored numpy values, both at 1e-10.
            EXPECT_NEAR(result.charges[i], reference[i], 1e-10) << "atom " << i;
            EXPECT_NEAR(result.charges[i], sample.numpy_charges[i], 1e-10) << "atom " << i;
            sum += result.charges[i];
        }
        EXPECT_NEAR(result.equalized_electronegativity, reference[n], 1e-10);
        EXPECT_NEAR(result.equalized_electronegativity, sample.numpy_chi, 1e-10);
        // The sum constraint is held to 1e-12, tighter than the per-atom checks, because it is an
        // equation of the system itself.
        EXPECT_NEAR(sum, sample.total, 1e-12);

        // Every atom reaches the equalized electronegativity.
        for (std::size_t i = 0; i < n; ++i) {
            // Rebuilds each row of the EEM condition from the returned charges; every atom's
            // effective electronegativity must equal the returned chi within 1e-10.
            double chi = reference_atoms[i].a + reference_atoms[i].b * result.charges[i];
            for (std::size_t j = 0; j < n; ++j) {
                if (j != i) {
                    chi += kappa * result.charges[j] /
                           distance(reference_atoms[i].p, reference_atoms[j].p);
                }
            }
            EXPECT_NEAR(chi, result.equalized_electronegativity, 1e-10) << "atom " << i;
        }

        // The estimate bounds the norm of the inverse from below, so it never
        // falls below the exact reciprocal condition number.
        EXPECT_GE(result.reciprocal_condition, sample.numpy_rcond * 0.999);
        EXPECT_LE(result.reciprocal_condition, 1.0);
        EXPECT_GE(result.relative_residual, 0.0);
        // For these well-conditioned samples the residual relative to the system must be at
        // rounding level.
        EXPECT_LE(result.relative_residual, 1e-14);
        EXPECT_LE(result.charge_error, 1e-12);
    }
}

TEST(EEMCharges, MoleculeReadFromAMol2FileAgreesWithADecimalSolve) {
    // 2,3,7,8-tetrachlorodibenzo-p-dioxin as Open Babel writes it: Kekule
    // bond orders, so every ring carbon has a double bond (C2) and the ether
    // oxygens only single ones (O1). Expected values: Gaussian elimination
    // in 50-digit decimal arithmetic on the augmented system built from the
    // file's coordinates and the 2009 parameters
    // (tests/data/eem/eem_decimal_reference.py).
    const auto read = tarn::chem::mol::readMol2File(std::string(TARN_TEST_DATA_DIR) +
                                                    "/mol/dioxin.mol2");
    // The test data directory comes from the TARN_TEST_DATA_DIR macro supplied at build time.
    ASSERT_TRUE(read.success());
    ASSERT_EQ(read.molecules.size(), 1u);
    const Molecule& dioxin = read.molecules.front();
    const auto typed =
        assign_eem_parameters(dioxin, jcc2009_b3lyp_631gstar_mk_eem_parameter_set());
    ASSERT_TRUE(typed.success());
    // Expected types for all 22 atoms in file order; a change in typing rules for aromatic
    // carbons, ethers or halogens shows up here before the charge checks.
    const std::vector<std::string> types = {
        "C2", "C2", "C2",  "C2",  "C2",  "C2",  "O1",  "C2", "C2", "O1", "C2",
        "C2", "C2", "C2",  "Cl1", "Cl1", "Cl1", "Cl1", "H1", "H1", "H1", "H1"};
    EXPECT_EQ(typed.atom_types, types);

    // Total 0.0 is given explicitly rather than derived from formal charges in the file.
    const auto result = calculate_eem_charges(dioxin, typed.parameters, options_with_total(0.0));
    ASSERT_EQ(result.status, EEMChargeStatus::Complete)
        << ::testing::PrintToString(codes_and_messages(result.diagnostics));
    const std::vector<double> expected = {
        0.0345274581247464,  0.0345303748506304,  -0.117360392331908,  0.217850189950093,
        0.217831191694672,   -0.11733351384114,   -0.546886450454425,  0.21784293530894,
        0.217822944471845,   -0.546882736990163,  -0.117332048586562,  0.0345260067341541,
        0.0345311571987938,  -0.117332780445908,  -0.038355010845719,  -0.0383550587901515,
        -0.0383550062763318, -0.0383554181306659, 0.176781322856807,   0.176765778149795,
        0.176773758429764,   0.176765298922734};
    ASSERT_EQ(result.charges.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Atom numbers in the message are printed one-based to match the file.
        EXPECT_NEAR(result.charges[i], expected[i], 1e-10) << "atom " << i + 1;
    }
    // Equalized electronegativity from the same high-precision reference.
    EXPECT_NEAR(result.equalized_electronegativity, 2.47255108938124, 1e-10);
    // Looser than the 1e-12 used for small molecules, allowing for 22 atoms of rounding.
    EXPECT_LE(result.charge_error, 1e-10);
}

TEST(EEMCharges, TwoEqualAtomsShareTheTotal) {
    // Two atoms 1.2 apart with identical parameters: by symmetry each atom must carry half of the
    // total.
    const Molecule pair = make_molecule({{0, 0, 0}, {0, 0, 1.2}});
    const std::vector<EEMAtomParameter> parameters = {{2.5, 0.7}, {2.5, 0.7}};
    struct Case {
        double total;
        double each;
    };
    // Totals 0, 1 and -2 give 0, 0.5 and -1 each.
    for (const Case c : {Case{0.0, 0.0}, Case{1.0, 0.5}, Case{-2.0, -1.0}}) {
        SCOPED_TRACE(c.total);
        const auto result = calculate_eem_charges(pair, parameters, options_with_total(c.total));
        ASSERT_EQ(result.status, EEMChargeStatus::Complete);
        ASSERT_EQ(result.charges.size(), 2u);
        EXPECT_NEAR(result.charges[0], c.each, 1e-14);
        EXPECT_NEAR(result.charges[1], c.each, 1e-14);
        // chi = A + B q + kappa q / r with q the shared charge.
        EXPECT_NEAR(result.equalized_electronegativity, 2.5 + 0.7 * c.each + 0.302 * c.each / 1.2,
                    1e-14);
        EXPECT_EQ(result.total_charge, c.total);
    }
}

// No total is requested here, so the solver must add the formal charges: {1, -1} gives 0, {1, 1}
// gives 2, {0, -1} gives -1.
TEST(EEMCharges, TotalDefaultsToTheSumOfFormalCharges) {
    const std::vector<EEMAtomParameter> parameters = {{2.5, 0.7}, {2.8, 0.9}};
    struct Case {
        std::vector<std::int32_t> formal;
        double total;
    };
    for (const auto& c : {Case{{1, -1}, 0.0}, Case{{1, 1}, 2.0}, Case{{0, -1}, -1.0}}) {
        SCOPED_TRACE(c.total);
        const Molecule molecule = make_molecule({{0, 0, 0}, {1.5, 0, 0}}, c.formal);
        // EEMChargeOptions{} is used instead of options_with_total so total_charge keeps its
        // default and the formal-charge path is taken.
        const auto result = calculate_eem_charges(molecule, parameters, EEMChargeOptions{});
        ASSERT_EQ(result.status, EEMChargeStatus::Complete);
        EXPECT_EQ(result.total_charge, c.total);
        // The charges follow the derived total, not only the reported value.
        EXPECT_NEAR(result.charges[0] + result.charges[1], c.total, 1e-12);
    }
    // A requested total wins over the formal charges.
    const auto requested =
        calculate_eem_charges(make_molecule({{0, 0, 0}, {1.5, 0, 0}}, {1, 1}), parameters,
                              options_with_total(-1.0));
    // With formal charges summing to 2 and a requested -1, both the reported total and the charge
    // sum must be -1.
    EXPECT_EQ(requested.total_charge, -1.0);
    EXPECT_NEAR(requested.charges[0] + requested.charges[1], -1.0, 1e-12);
}

// Each case damages one option from its default; the last damages all seven and expects all seven
// errors in one fixed order, showing validation collects every problem instead of stopping at the
// first.
TEST(EEMCharges, EveryBadOptionIsReportedInOrder) {
    const Molecule pair = make_molecule({{0, 0, 0}, {0, 0, 1}});
    const std::vector<EEMAtomParameter> parameters = {{2.5, 0.7}, {2.5, 0.7}};
    const std::string total =
        "E forcefield.eem.total-charge | "
        "the requested total charge must be finite";
    const std::string scale =
        "E forcefield.eem.interaction-scale | "
        "the EEM interaction scale must be finite and non-negative";
    const std::string distance_text =
        "E forcefield.eem.minimum-distance | "
        "the minimum EEM atom distance must be finite and positive";
    const std::string condition =
        "E forcefield.eem.condition-threshold | "
        "the minimum reciprocal condition must be finite and between zero and one";
    const std::string residual =
        "E forcefield.eem.residual-tolerance | "
        "the EEM relative residual tolerance must be finite and positive";
    const std::string charge =
        "E forcefield.eem.charge-tolerance | "
        "the EEM charge tolerance must be finite and positive";
    const std::string rank =
        "E forcefield.eem.rank-threshold | "
        "the EEM rank threshold must be finite and non-negative";

    // A captureless lambda converts to this function pointer, which lets the table hold lambdas of
    // different types.
    struct Case {
        const char* name;
        void (*change)(EEMChargeOptions&);
        std::vector<std::string> expected;
    };
    // Each single-field case must produce exactly one diagnostic, proving the other defaults are
    // themselves valid.
    const std::vector<Case> cases = {
        {"NaN total", [](EEMChargeOptions& o) { o.total_charge = kNaN; }, {total}},
        {"infinite total", [](EEMChargeOptions& o) { o.total_charge = -kInf; }, {total}},
        {"negative scale", [](EEMChargeOptions& o) { o.interaction_scale = -0.1; }, {scale}},
        {"infinite scale", [](EEMChargeOptions& o) { o.interaction_scale = kInf; }, {scale}},
        {"zero distance", [](EEMChargeOptions& o) { o.minimum_distance = 0.0; }, {distance_text}},
        {"NaN distance", [](EEMChargeOptions& o) { o.minimum_distance = kNaN; }, {distance_text}},
        {"negative condition", [](EEMChargeOptions& o) { o.minimum_reciprocal_condition = -1e-9; }, {condition}},
        {"condition above one", [](EEMChargeOptions& o) { o.minimum_reciprocal_condition = 1.5; }, {condition}},
        {"NaN condition", [](EEMChargeOptions& o) { o.minimum_reciprocal_condition = kNaN; }, {condition}},
        {"zero residual tolerance", [](EEMChargeOptions& o) { o.residual_tolerance = 0.0; }, {residual}},
        {"infinite residual tolerance", [](EEMChargeOptions& o) { o.residual_tolerance = kInf; }, {residual}},
        {"negative charge tolerance", [](EEMChargeOptions& o) { o.charge_tolerance = -1.0; }, {charge}},
        {"NaN charge tolerance", [](EEMChargeOptions& o) { o.charge_tolerance = kNaN; }, {charge}},
        {"negative rank threshold", [](EEMChargeOptions& o) { o.rank_threshold = -1e-12; }, {rank}},
        {"infinite rank threshold", [](EEMChargeOptions& o) { o.rank_threshold = kInf; }, {rank}},
        {"everything at once",
         [](EEMChargeOptions& o) {
             // Every value here is one the single cases already reject, so the expected list is
             // just their seven messages concatenated.
             o.total_charge = kNaN;
             o.interaction_scale = kNaN;
             o.minimum_distance = -1.0;
             o.minimum_reciprocal_condition = 2.0;
             o.residual_tolerance = -1.0;
             o.charge_tolerance = 0.0;
             o.rank_threshold = kNaN;
         },
         {total, scale, distance_text, condition, residual, charge, rank}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EEMChargeOptions options;
        c.change(options);
        const auto result = calculate_eem_charges(pair, parameters, options);
        EXPECT_EQ(result.status, EEMChargeStatus::InvalidInput);
        EXPECT_EQ(codes_and_messages(result.diagnostics), c.expected);
        // Invalid input never yields charges.
        EXPECT_TRUE(result.charges.empty());
    }
}

// Each value sits on the inclusive end of its accepted range; all must still solve cleanly with no
// warning.
TEST(EEMCharges, BoundaryOptionValuesAreAccepted) {
    const Molecule pair = make_molecule({{0, 0, 0}, {0, 0, 1}});
    // Equal hardness and A of 2.5 versus 2.9 on a unit-distance pair. With kappa 0.302 the pair
    // splits as q1 = 0.2 / (0.7 - 0.302), about 0.5025; with no interaction it is 0.4 / 1.4, about
    // 0.2857.
    const std::vector<EEMAtomParameter> parameters = {{2.5, 0.7}, {2.9, 0.7}};
    struct Case {
        const char* name;
        void (*change)(EEMChargeOptions&);
    };
    const std::vector<Case> cases = {
        {"no interaction", [](EEMChargeOptions& o) { o.interaction_scale = 0.0; }},
        {"condition test off", [](EEMChargeOptions& o) { o.minimum_reciprocal_condition = 0.0; }},
        {"rank threshold zero", [](EEMChargeOptions& o) { o.rank_threshold = 0.0; }},
        {"rank threshold given", [](EEMChargeOptions& o) { o.rank_threshold = 1e-6; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EEMChargeOptions options;
        c.change(options);
        const auto result = calculate_eem_charges(pair, parameters, options);
        EXPECT_EQ(result.status, EEMChargeStatus::Complete);
        EXPECT_TRUE(result.diagnostics.empty());
        ASSERT_EQ(result.charges.size(), 2u);
        // The more electronegative atom takes the negative charge.
        EXPECT_LT(result.charges[1], 0.0);
        // Charges are opposite, meaning the default total for this molecule is zero.
        EXPECT_NEAR(result.charges[0], -result.charges[1], 1e-14);
    }
}

TEST(EEMCharges, ParameterCountMustMatchTheAtoms) {
    const Molecule pair = make_molecule({{0, 0, 0}, {0, 0, 1}});
    const std::string expected =
        "E forcefield.eem.parameter-count | the EEM parameter count must match the molecule "
        "atom count";
    // Fewer, one too few and more parameters than the two atoms are all rejected with one
    // identical message.
    for (const std::size_t count : {0u, 1u, 3u}) {
        SCOPED_TRACE(count);
        const auto result = calculate_eem_charges(
            pair, std::vector<EEMAtomParameter>(count, {2.5, 0.7}), options_with_total(0.0));
        EXPECT_EQ(result.status, EEMChargeStatus::InvalidInput);
        EXPECT_EQ(codes_and_messages(result.diagnostics), std::vector<std::string>{expected});
    }
    // An empty molecule with one parameter reports the count mismatch, not the empty-molecule
    // error, so the count check comes first or alone here.
    const auto empty = calculate_eem_charges(Molecule{}, {{2.5, 0.7}}, options_with_total(0.0));
    EXPECT_EQ(codes_and_messages(empty.diagnostics), std::vector<std::string>{expected});
}

// With no atoms the only acceptable totals are ones within the charge tolerance of zero; the
// result then has Empty status and no diagnostics.
TEST(EEMCharges, EmptyMoleculeIsEmptyOnlyWithoutCharge) {
    struct Case {
        double total;
        EEMChargeStatus status;
        std::vector<std::string> expected;
    };
    const std::string error =
        "E forcefield.eem.empty-charge | an empty molecule cannot carry a non-zero EEM total "
        "charge";
    const std::vector<Case> cases = {
        {0.0, EEMChargeStatus::Empty, {}},
        {5e-11, EEMChargeStatus::Empty, {}},  // within the charge tolerance
        {1.0, EEMChargeStatus::InvalidInput, {error}},
        {-1e-9, EEMChargeStatus::InvalidInput, {error}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        const auto result = calculate_eem_charges(Molecule{}, {}, options_with_total(c.total));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(codes_and_messages(result.diagnostics), c.expected);
        EXPECT_TRUE(result.charges.empty());
        // The requested total is reported back even when it is rejected.
        EXPECT_EQ(result.total_charge, c.total);
    }
}

// Per-atom checks run on every atom and report each problem with a one-based atom number; for one
// atom the order is coordinate, then electronegativity, then hardness.
TEST(EEMCharges, BadCoordinatesAndParametersAreAllReportedBeforeSolving) {
    struct Case {
        const char* name;
        std::vector<Position> positions;
        std::vector<EEMAtomParameter> parameters;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"hardness zero on atom 3",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
         {{2.5, 0.7}, {2.5, 0.7}, {2.5, 0.0}},
         {"E forcefield.eem.hardness | atom 3 must have a finite positive EEM hardness "
          "parameter"}},
        {"negative and infinite hardness",
         {{0, 0, 0}, {1, 0, 0}},
         {{2.5, -0.7}, {2.5, kInf}},
         {"E forcefield.eem.hardness | atom 1 must have a finite positive EEM hardness "
          "parameter",
          "E forcefield.eem.hardness | atom 2 must have a finite positive EEM hardness "
          "parameter"}},
        {"NaN and infinite coordinates",
         {{kNaN, 0, 0}, {1, 0, 0}, {2, kInf, 0}, {3, 0, -kInf}},
         {{2.5, 0.7}, {2.5, 0.7}, {2.5, 0.7}, {2.5, 0.7}},
         {"E forcefield.eem.coordinate | atom 1 has a non-finite coordinate",
          "E forcefield.eem.coordinate | atom 3 has a non-finite coordinate",
          "E forcefield.eem.coordinate | atom 4 has a non-finite coordinate"}},
        {"several problems on one atom, in check order",
         {{0, 0, 0}, {1, kNaN, 0}},
         {{2.5, 0.7}, {kInf, kNaN}},
         {"E forcefield.eem.coordinate | atom 2 has a non-finite coordinate",
          "E forcefield.eem.electronegativity | atom 2 has a non-finite EEM electronegativity "
          "parameter",
          "E forcefield.eem.hardness | atom 2 must have a finite positive EEM hardness "
          "parameter"}},
        // The checks come before any distance: overlapping atoms 1 and 2
        // are not reported while atom 3 is unusable.
        {"parameter problems hide later distance problems",
         {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
         {{2.5, 0.7}, {2.5, 0.7}, {kNaN, 0.7}},
         {"E forcefield.eem.electronegativity | atom 3 has a non-finite EEM electronegativity "
          "parameter"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = calculate_eem_charges(make_molecule(c.positions), c.parameters,
                                                  options_with_total(0.0));
        EXPECT_EQ(result.status, EEMChargeStatus::InvalidInput);
        EXPECT_EQ(codes_and_messages(result.diagnostics), c.expected);
        EXPECT_TRUE(result.charges.empty());
        // Validation failures leave the condition estimate at zero, since no matrix was factored.
        EXPECT_EQ(result.reciprocal_condition, 0.0);
    }
}

// Distance checks report only the first offending pair, scanning pairs in index order, and use a
// separate code when the distance itself is not finite.
TEST(EEMCharges, UnusableDistancesStopAtTheFirstPair) {
    struct Case {
        const char* name;
        std::vector<Position> positions;
        double minimum_distance;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"two atoms 1e-9 apart",
         {{0, 0, 0}, {1e-9, 0, 0}},
         1e-8,
         {"E forcefield.eem.overlapping-atoms | atoms 1 and 2 are too close for the EEM "
          "interaction term"}},
        {"first of two overlapping pairs",
         {{0, 0, 0}, {5, 0, 0}, {5, 0, 0}, {0, 0, 0}},
         1e-8,
         {"E forcefield.eem.overlapping-atoms | atoms 1 and 4 are too close for the EEM "
          "interaction term"}},
        {"configured minimum distance",
         {{0, 0, 0}, {2, 0, 0}, {2, 0.4, 0}},
         0.5,
         {"E forcefield.eem.overlapping-atoms | atoms 2 and 3 are too close for the EEM "
          "interaction term"}},
        {"difference overflows",
         {{0, 0, 0}, {1e308, 0, 0}, {-1e308, 0, 0}},
         1e-8,
         {"E forcefield.eem.distance | the distance between atoms 2 and 3 is not finite"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EEMChargeOptions options = options_with_total(0.0);
        // The minimum distance is set per case; cases other than the third use 1e-8.
        options.minimum_distance = c.minimum_distance;
        const auto result = calculate_eem_charges(
            make_molecule(c.positions),
            std::vector<EEMAtomParameter>(c.positions.size(), {2.5, 0.7}), options);
        EXPECT_EQ(result.status, EEMChargeStatus::InvalidInput);
        EXPECT_EQ(codes_and_messages(result.diagnostics), c.expected);
        EXPECT_TRUE(result.charges.empty());
    }
    // Exactly at the minimum distance is allowed.
    EEMChargeOptions options = options_with_total(0.0);
    options.minimum_distance = 0.5;
    const auto at_limit = calculate_eem_charges(make_molecule({{0, 0, 0}, {0.5, 0, 0}}),
                                                {{2.5, 0.7}, {2.5, 0.7}}, options);
    // The comparison is strict: a pair exactly 0.5 apart with minimum 0.5 still solves.
    EXPECT_EQ(at_limit.status, EEMChargeStatus::Complete);
}

// Two atoms with hardness B at distance r: the augmented matrix
//   [B c 1; c B 1; 1 1 0] with c = kappa / r has determinant 2 (c - B),
// so kappa = B r makes it exactly singular and kappa close to B r nearly so.
Molecule unit_pair() { return make_molecule({{0, 0, 0}, {1, 0, 0}}); }

// B = 1, r = 1 and kappa = 1 give c = B, so the determinant 2 (c - B) is exactly zero; the solver
// must return SingularSystem with no charges and no condition estimate.
TEST(EEMCharges, SingularSystemIsReportedNeverSolved) {
    EEMChargeOptions options = options_with_total(0.0);
    options.interaction_scale = 1.0;
    const auto result = calculate_eem_charges(unit_pair(), {{2.5, 1.0}, {2.7, 1.0}}, options);
    EXPECT_EQ(result.status, EEMChargeStatus::SingularSystem);
    EXPECT_EQ(codes_and_messages(result.diagnostics),
              std::vector<std::string>{"E forcefield.eem.singular-system | the EEM augmented "
                                       "matrix is singular for the supplied geometry and "
                                       "parameters"});
    EXPECT_TRUE(result.charges.empty());
    EXPECT_EQ(result.reciprocal_condition, 0.0);

    // kappa / r overflows to infinity: the infinite pivot makes every other
    // pivot negligible, so the system is refused rather than solved.
    EEMChargeOptions huge = options_with_total(0.0);
    huge.interaction_scale = 1e300;
    const auto overflow = calculate_eem_charges(make_molecule({{0, 0, 0}, {1e-8, 0, 0}}),
                                                {{2.5, 0.7}, {2.5, 0.7}}, huge);
    EXPECT_EQ(overflow.status, EEMChargeStatus::SingularSystem);
    // The overflow case produces the same single singular-system message as the exact case.
    EXPECT_EQ(codes_and_messages(overflow.diagnostics), codes_and_messages(result.diagnostics));
    EXPECT_TRUE(overflow.charges.empty());
}

// kappa = 1 - 1e-6 with B = 1 and r = 1 makes the smallest pivot about 1e-6 relative to the
// largest; thresholds below that accept the system, thresholds above reject it.
TEST(EEMCharges, RankThresholdDecidesWhichPivotsCount) {
    // Determinant 2 (c - B) = 2e-6 relative to entries of order one: the
    // smallest pivot is about 1e-6 of the largest.
    EEMChargeOptions options = options_with_total(0.0);
    options.interaction_scale = 1.0 - 1e-6;
    const std::vector<EEMAtomParameter> parameters = {{2.5, 1.0}, {2.5, 1.0}};
    struct Case {
        std::optional<double> threshold;
        EEMChargeStatus status;
    };
    // The default threshold (nullopt) behaves like 1e-8 here, accepting a relative pivot of about
    // 1e-6.
    for (const auto& c : {Case{std::nullopt, EEMChargeStatus::Complete},
                          Case{1e-8, EEMChargeStatus::Complete},
                          Case{1e-4, EEMChargeStatus::SingularSystem},
                          Case{0.9, EEMChargeStatus::SingularSystem}}) {
        // -1.0 in the trace stands for the unset threshold.
        SCOPED_TRACE(c.threshold ? *c.threshold : -1.0);
        // options is reused across iterations; only rank_threshold changes.
        options.rank_threshold = c.threshold;
        const auto result = calculate_eem_charges(unit_pair(), parameters, options);
        EXPECT_EQ(result.status, c.status);
        // Charges are present exactly when the system is not refused as singular.
        EXPECT_EQ(result.charges.empty(), c.status == EEMChargeStatus::SingularSystem);
    }
}

TEST(EEMCharges, NearlySingularSystemIsIllConditionedWithAWarning) {
    // Equal electronegativities keep the solution (q = Q / 2) well scaled
    // while the matrix is close to singular.
    EEMChargeOptions options = options_with_total(1.0);
    // kappa = 1 + 1e-13 gives a determinant of 2e-13: not singular under the default rank
    // threshold, yet the condition estimate falls below 1e-12 and triggers the warning.
    options.interaction_scale = 1.0 + 1e-13;
    const auto result = calculate_eem_charges(unit_pair(), {{2.5, 1.0}, {2.5, 1.0}}, options);
    ASSERT_EQ(result.status, EEMChargeStatus::IllConditioned)
        << ::testing::PrintToString(codes_and_messages(result.diagnostics));
    // IllConditioned still returns charges; the only diagnostic is a warning, not an error.
    EXPECT_EQ(codes_and_messages(result.diagnostics),
              std::vector<std::string>{"W forcefield.eem.ill-conditioned | the EEM augmented "
                                       "matrix is invertible but ill-conditioned; charges may "
                                       "be sensitive to small input changes"});
    EXPECT_LT(result.reciprocal_condition, 1e-12);
    EXPECT_GT(result.reciprocal_condition, 0.0);
    ASSERT_EQ(result.charges.size(), 2u);
    // The exact answer is 0.5 each by symmetry; rounding is amplified by
    // the condition number, which is the point of the warning.
    EXPECT_NEAR(result.charges[0], 0.5, 0.05);
    // The sum holds to 1e-10 even though single charges may drift by up to 0.05, because the sum
    // is one row of the system.
    EXPECT_NEAR(result.charges[0] + result.charges[1], 1.0, 1e-10);

    // With the condition test switched off the same system is complete.
    options.minimum_reciprocal_condition = 0.0;
    const auto unchecked = calculate_eem_charges(unit_pair(), {{2.5, 1.0}, {2.5, 1.0}}, options);
    EXPECT_EQ(unchecked.status, EEMChargeStatus::Complete);
    EXPECT_TRUE(unchecked.diagnostics.empty());
}

// Water's reciprocal condition is near 0.1055, and any value below a threshold of 1.0 raises the
// warning, showing the comparison is strictly below the threshold.
TEST(EEMCharges, ConditionThresholdOfOneFlagsAWellPosedSystem) {
    const SmallMolecule& water = small_molecules().front();
    const Molecule molecule = build_small_molecule(water);
    const auto typed =
        assign_eem_parameters(molecule, jcc2009_b3lyp_631gstar_mk_eem_parameter_set());
    EEMChargeOptions options = options_with_total(0.0);
    options.minimum_reciprocal_condition = 1.0;
    const auto result = calculate_eem_charges(molecule, typed.parameters, options);
    ASSERT_LT(result.reciprocal_condition, 1.0);
    EXPECT_EQ(result.status, EEMChargeStatus::IllConditioned);
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].severity, DiagnosticSeverity::Warning);
    EXPECT_EQ(result.diagnostics[0].code, "forcefield.eem.ill-conditioned");
    ASSERT_EQ(result.charges.size(), 3u);
    // The flagged result keeps the same charges as the unflagged solve.
    EXPECT_NEAR(result.charges[0], water.numpy_charges[0], 1e-10);
}

TEST(EEMCharges, LostChargeConservationIsANumericalFailureWithChargesKept) {
    // Electronegativities of order 1e9 give charges of order 1e8 to 1e9.
    // Doubles that large are multiples of about 3e-8, so their sum cannot
    // come within 1e-10 of 0.3, while the relative residual stays tiny.
    const Molecule molecule = make_molecule({{0, 0, 0}, {1.1, 0, 0}, {0, 1.7, 0.3}});
    const auto result = calculate_eem_charges(
        molecule, {{0.1, 1.0}, {1e9, 1.3}, {-0.37e9, 0.7}}, options_with_total(0.3));
    // The residual test passes and the system is well conditioned, so the failure comes only from
    // the charge-sum check.
    EXPECT_EQ(result.status, EEMChargeStatus::NumericalFailure);
    EXPECT_EQ(codes_and_messages(result.diagnostics),
              std::vector<std::string>{"E forcefield.eem.charge-conservation | the EEM solution "
                                       "does not satisfy the total charge constraint within "
                                       "tolerance"});
    EXPECT_LE(result.relative_residual, 1e-10);
    EXPECT_GT(result.charge_error, 1e-10);
    EXPECT_GT(result.reciprocal_condition, 1e-3);
    // Charge-conservation failure keeps the computed charges for inspection.
    ASSERT_EQ(result.charges.size(), 3u);
    EXPECT_GT(std::fabs(result.charges[1]), 1e8);
}

TEST(EEMCharges, ResidualAboveToleranceIsANumericalFailureWithChargesKept) {
    const SmallMolecule& acetate = small_molecules()[2];
    const Molecule molecule = build_small_molecule(acetate);
    const auto typed =
        assign_eem_parameters(molecule, jcc2009_b3lyp_631gstar_mk_eem_parameter_set());
    EEMChargeOptions options = options_with_total(acetate.total);
    // denorm_min is the smallest positive double: it passes validation, which only needs a
    // positive tolerance, yet any non-zero residual exceeds it.
    options.residual_tolerance = std::numeric_limits<double>::denorm_min();
    const auto result = calculate_eem_charges(molecule, typed.parameters, options);
    // Guards the premise; if the solve ever hit a zero residual the status check below would not
    // test anything.
    ASSERT_GT(result.relative_residual, options.residual_tolerance);
    EXPECT_EQ(result.status, EEMChargeStatus::NumericalFailure);
    EXPECT_EQ(codes_and_messages(result.diagnostics),
              std::vector<std::string>{"E forcefield.eem.residual | the EEM solution does not "
                                       "satisfy the configured residual tolerance"});
    ASSERT_EQ(result.charges.size(), acetate.positions.size());
    // The charges are still the correct ones; only the status and diagnostic report the failure.
    EXPECT_NEAR(result.charges[0], acetate.numpy_charges[0], 1e-10);
}

TEST(EEMCharges, NonFiniteSolutionIsANumericalFailureWithoutCharges) {
    // Tiny hardness without interaction and an enormous electronegativity
    // gap: the charges overflow. A zero rank threshold lets every non-zero
    // pivot count so the solve is attempted.
    EEMChargeOptions options = options_with_total(0.0);
    options.interaction_scale = 0.0;
    // Each pivot is about 1e-300, so a zero threshold is needed to keep them from counting as
    // zero.
    options.rank_threshold = 0.0;
    const auto result =
        calculate_eem_charges(unit_pair(), {{-1e300, 1e-300}, {1e300, 1e-300}}, options);
    EXPECT_EQ(result.status, EEMChargeStatus::NumericalFailure);
    EXPECT_EQ(codes_and_messages(result.diagnostics),
              std::vector<std::string>{"E forcefield.eem.non-finite-solution | the EEM linear "
                                       "solve produced a non-finite result"});
    // Unlike the other numerical failures, a non-finite solution returns no charges.
    EXPECT_TRUE(result.charges.empty());
}

// Each status has a fixed lowercase name; out-of-range values such as 6 and -1 map to "unknown"
// instead of failing.
TEST(EEMCharges, StatusNames) {
    const std::vector<std::pair<EEMChargeStatus, std::string>> cases = {
        {EEMChargeStatus::Empty, "empty"},
        {EEMChargeStatus::Complete, "complete"},
        {EEMChargeStatus::IllConditioned, "ill-conditioned"},
        {EEMChargeStatus::InvalidInput, "invalid-input"},
        {EEMChargeStatus::SingularSystem, "singular-system"},
        {EEMChargeStatus::NumericalFailure, "numerical-failure"},
        {static_cast<EEMChargeStatus>(6), "unknown"},
        {static_cast<EEMChargeStatus>(-1), "unknown"},
    };
    for (const auto& [status, name] : cases) {
        EXPECT_EQ(eem_charge_status_name(status), name);
    }
}

// A default-constructed result reports InvalidInput, so a result that was never filled in is not
// mistaken for a success.
TEST(EEMCharges, DefaultResultStartsInvalid) {
    const EEMChargeResult result;
    EXPECT_EQ(result.status, EEMChargeStatus::InvalidInput);
    EXPECT_TRUE(result.charges.empty());
    EXPECT_EQ(result.total_charge, 0.0);
}

}  // namespace

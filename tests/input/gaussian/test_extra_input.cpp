#include "input/gaussian/extra_input.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input/gaussian/gjf_parser.hpp"

namespace {

namespace gaussian = tarn::input::gaussian;
using gaussian::Bond;
using gaussian::ConnectivitySection;
using gaussian::ExtraInputReadingMode;
using gaussian::ExtraInputSectionKind;
using gaussian::GJFParseException;
using gaussian::GJFParser;
using Kind = ExtraInputSectionKind;

Kind kind_of(std::uint32_t value) {
    return static_cast<Kind>(value);
}

std::vector<int> values_of(const std::vector<Kind>& kinds) {
    std::vector<int> out;
    for (Kind kind : kinds) out.push_back(static_cast<int>(kind));
    return out;
}

/// Runs `body` and returns the message of the GJFParseException it raises
/// ("" when it raises nothing).
template <typename Body>
std::string parse_error(Body body) {
    try {
        body();
    } catch (const GJFParseException& e) {
        return e.what();
    }
    return "";
}

// ---------------------------------------------------------------------------
// Kind catalogue

TEST(ExtraInputKinds, DisplayTextAndReadingModeOfEveryKind) {
    struct Row {
        std::uint32_t value;
        const char* name;
        ExtraInputReadingMode mode;
    };
    using M = ExtraInputReadingMode;
    const std::vector<Row> rows = {
        {0, "Unknown", M::Block},
        {1, "Connectivity specifications", M::Block},
        {2, "Alterations to frozen atoms", M::Block},
        {3, "Modifications to coordinates", M::Block},
        {4, "2nd title and molecule specification", M::TitleAndMolecule},
        {5, "Connectivity specs. for 2nd set of coordinates", M::Block},
        {6, "2nd alterations to frozen atoms", M::Block},
        {7, "Modifications to 2nd set of coordinates", M::Block},
        {8, "3rd title and initial TS structure", M::TitleAndMolecule},
        {9, "Connectivity specs. for 3rd set of coordinates", M::Block},
        {10, "3rd alterations to frozen atoms", M::Block},
        {11, "Modifications to 3rd set of coordinates", M::Block},
        {12, "PDB secondary structure information", M::Block},
        {13, "Atomic masses", M::Block},
        {14, "External", M::Block},
        {15, "Link-specific input", M::Block},
        {16, "Molecular Mechanics parameters", M::Block},
        {17, "Frequency of interest", M::Block},
        {18, "Background charge distribution", M::Block},
        {19, "BOMD/ADMP input", M::Block},
        {20, "PCM input", M::Block},
        {21, "Coordinates for IRC table", M::Block},
        {22, "Harmonic constraints", M::Block},
        {23, "Semi-empirical parameters (Gaussian format)", M::Block},
        {24, "Semi-empirical parameters (MOPAC format)", M::Block},
        {25, "Basis set specification", M::Block},
        {26, "Basis set alterations", M::Block},
        {27, "Finite field coefficients", M::Block},
        {28, "ECP specification", M::Block},
        {29, "Density fitting basis set specification", M::Block},
        {30, "PCM solvation model input", M::Block},
        {31, "DFTB parameters", M::Block},
        {32, "Source for initial guess", M::Block},
        {33, "Symmetry types to combine", M::SingleLine},
        {34, "Orbital specifications (separate \xce\xb1 & \xce\xb2)", M::Block},
        {35, "Orbital alterations (separate \xce\xb1 & \xce\xb2)", M::Block},
        {36, "Orbital reordering (separate \xce\xb1 & \xce\xb2)", M::Block},
        {37, "# Orbitals/GVB pair", M::SingleLine},
        {38, "Weights for CAS state averaging", M::Block},
        {39, "States of interest for spin orbit coupling", M::SingleLine},
        {40, "Orbital freezing information", M::Block},
        {41, "EPT orbitals to refine", M::Block},
        {42, "Atoms list for spin-spin coupling constants", M::Block},
        {43, "Alternate atomic radii", M::Block},
        {44, "Antechamber output file", M::Block},
        {45, "Data for electrostatic properties", M::Block},
        {46, "NBO input", M::EndBlock},
        {47, "Harmonic Normal Mode selection", M::Block},
        {48, "Hindered Rotor input", M::Block},
        {49, "Anharmonic Normal Mode selection", M::Block},
        {50, "Input for Anharmonic", M::Block},
        {51, "Input for FCHT", M::Block},
        {52, "Atom list for Pickett file generation", M::NumberList},
        {53, "ACID output filename", M::Block},
        {54, "PROAIMS output filename", M::SingleLine},
        {55, "Matrix element filename", M::Block},
    };
    ASSERT_EQ(rows.size(), 56u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(row.value, rows[row.value].value);
        EXPECT_STREQ(gaussian::extra_input_section_kind_name(kind_of(row.value)), row.name);
        EXPECT_EQ(gaussian::extra_input_section_reading_mode(kind_of(row.value)), row.mode);
        const bool blank = row.mode == M::Block || row.mode == M::TitleAndMolecule;
        EXPECT_EQ(gaussian::extra_input_section_requires_blank_line(kind_of(row.value)), blank);
    }
}

TEST(ExtraInputKinds, ValuesOutsideTheCatalogueAreUnknownBlocks) {
    for (std::uint32_t value : {56u, 100u, 0xFFFFFFFFu}) {
        EXPECT_STREQ(gaussian::extra_input_section_kind_name(kind_of(value)), "Unknown");
        EXPECT_TRUE(gaussian::extra_input_section_requires_blank_line(kind_of(value)));
    }
    EXPECT_STREQ(gaussian::extra_input_reading_mode_name(ExtraInputReadingMode::EndBlock),
                 "$end block");
    EXPECT_STREQ(gaussian::extra_input_reading_mode_name(static_cast<ExtraInputReadingMode>(9)),
                 "unknown");
}

// ---------------------------------------------------------------------------
// Expected order

std::vector<int> expected_for_route(const std::string& route) {
    return values_of(
        GJFParser::expected_extra_input_order(GJFParser::parse_control_section({route})));
}

TEST(ExpectedExtraInputOrder, EachRouteFactAddsItsKinds) {
    struct Case {
        const char* route;
        std::vector<int> kinds;
    };
    const std::vector<Case> cases = {
        {"#p b3lyp/6-31g(d) opt freq", {}},
        {"# geom=connectivity", {1}},
        {"# geom=connect", {1}},
        {"# geom=modconnect", {1}},
        {"# modconnect", {1}},
        {"# geom=readopt", {2}},
        {"# opt=rdoptimize", {2}},
        {"# opt=modredundant", {3}},
        {"# opt=modr", {3}},
        {"# opt=addgic", {3}},
        {"# geom=connectivity opt=qst2", {1, 4, 5}},
        {"# opt=(qst3,addgic) geom=(connectivity,readopt)", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"# opt=qst3", {4, 8}},
        {"# readisotopes", {13}},
        {"# freq=readisotopes", {13}},
        {"# external=readinput", {14}},
        {"# extralinks=l608", {15}},
        {"# extralinks=608", {15}},
        {"# ExtraLinks=L608", {15}},
        {"# extralinks=l601", {}},
        {"# oniom(b3lyp/6-31g(d):amber=softfirst)", {16}},
        {"# amber=hardfirst", {16}},
        {"# cphf=rdfreq", {17}},
        {"# freq=roa", {17}},
        {"# charge", {18}},
        {"# bomd readvelocity", {19, 19}},
        {"# admp readmwvelocity readvelocity", {19, 19, 19}},
        {"# scrf=read", {30}},
        {"# scrf=(read,externaliteration)", {20}},
        {"# scrf=(read,oniompcm)", {20}},
        {"# scrf=externaliteration", {}},
        {"# irc=(report=read)", {21}},
        {"# irc=read", {21}},
        {"# irc=report opt=read", {21}},
        {"# geom=readharmonic", {22}},
        {"# input", {23}},
        {"# mopacexternal", {24}},
        {"# both", {23, 24}},
        {"# b3lyp/gen", {25}},
        {"# b3lyp/genecp", {25, 28}},
        {"# extrabasis massage", {25, 26}},
        {"# field=read", {27}},
        {"# pseudo=cards", {28}},
        {"# extradensitybasis", {29}},
        {"# dftb", {31}},
        {"# guess=input", {32}},
        {"# guess=lowsymm", {33}},
        {"# hf/sto-3g guess=cards", {34}},
        {"# ub3lyp/6-31g guess=cards", {34, 34}},
        {"# uhf/sto-3g guess=alter", {35, 35}},
        {"# hf/sto-3g guess=permute", {36}},
        {"# hf/6-31g gvb", {37}},
        {"# casscf(4,4,stateaverage)/6-31g", {38}},
        {"# cas(4,4,spinorbit)/6-31g", {39}},
        {"# readwindow", {40}},
        {"# hf/6-31g ept=readorbitals", {41}},
        {"# nmr=readatoms", {42}},
        {"# pop=readradii", {43}},
        {"# readatradii", {43}},
        {"# pop=mk iop(6/50=1)", {44}},
        {"# pop=mk iop(6/50=2)", {}},
        {"# iop(6/50=1)", {}},
        {"# prop=(read,opt)", {45, 45}},
        {"# pop=nboread", {46}},
        {"# pop=nbo6read", {46}},
        {"# freq=(readfcht,selectnormalmodes,readanharmonic,readhindered,selectanharmonicmodes)",
         {47, 48, 49, 50, 51}},
        {"# output=pickett", {52}},
        {"# nmr=cgst iop(10/93=1)", {53}},
        {"# output=wfn", {54}},
        {"# output=psi", {54}},
        {"# output=matrixelement", {55}},
        {"# output=raw", {55}},
        {"# pop=(nbo,nboread) output=wfn guess=lowsymm geom=connectivity", {1, 33, 46, 54}},
        {"# geom(check) guess=read", {}},
        // Abbreviations and aliases count through the route schema.
        {"# GEOM=Connect", {1}},
        {"# opt=(modred)", {3}},
        {"# population=nboread", {46}},
        {"# scrf=(read,externalit)", {20}},
        {"# guess=(alt)", {35}},
        {"# output=matrix", {55}},
        {"# prop=(rea,op)", {45, 45}},
        {"# casscf=(spinorbit)", {39}},
        {"# CASSCF(4,4,StateAverage)/6-31g", {38}},
        {"# freq=readfc", {}},  // abbreviates two options: no fact
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        EXPECT_EQ(expected_for_route(c.route), c.kinds);
    }
}

TEST(ExpectedExtraInputOrder, EmptyRouteExpectsNothing) {
    EXPECT_TRUE(GJFParser::expected_extra_input_order(gaussian::ControlSection{}).empty());
}

TEST(ExpectedExtraInputOrder, GeometryFactsNeedTheGeometry) {
    gaussian::ControlSection control = GJFParser::parse_control_section({"# hf guess=permute"});
    gaussian::GeomSection doublet;
    doublet.set_charge_spin_pairs({{0, 2}});
    // A restricted method with a doublet still reorders alpha and beta apart.
    EXPECT_EQ(values_of(gaussian::build_expected_extra_input_order(control, &doublet)),
              (std::vector<int>{36, 36}));
    EXPECT_EQ(values_of(gaussian::build_expected_extra_input_order(control, nullptr)),
              (std::vector<int>{36}));

    gaussian::GeomSection singlet_then_triplet;
    singlet_then_triplet.set_charge_spin_pairs({{0, 1}, {0, 3}});
    EXPECT_EQ(values_of(gaussian::build_expected_extra_input_order(control, &singlet_then_triplet)),
              (std::vector<int>{36, 36}));

    gaussian::GeomSection pdb;
    pdb.set_charge_spin_pairs({{0, 1}});
    pdb.atoms.emplace_back();
    pdb.atoms.back().info.properties["ResName"] = "ALA";
    const gaussian::ControlSection plain = GJFParser::parse_control_section({"# hf/sto-3g"});
    EXPECT_EQ(values_of(gaussian::build_expected_extra_input_order(plain, &pdb)),
              (std::vector<int>{12}));
    EXPECT_TRUE(gaussian::build_expected_extra_input_order(plain, nullptr).empty());
}

// ---------------------------------------------------------------------------
// Reading the sections of a job

std::string job(const std::string& route, const std::string& after_molecule) {
    return "%chk=x.chk\n" + route + "\n\ntitle\n\n0 1\nO 0.0 0.0 0.0\nH 0.0 0.0 0.96\n" +
           "H 0.0 0.93 -0.24\n\n" + after_molecule;
}

std::vector<int> section_kinds(const gaussian::GJFData& data) {
    std::vector<int> out;
    for (const auto& section : data.extra_inputs) out.push_back(static_cast<int>(section.kind()));
    return out;
}

TEST(ExtraInputReading, NboInputEndsAtEndLineWithoutBlankLine) {
    const auto data = GJFParser::parse_string(
        job("# hf/sto-3g pop=nboread", "$nbo bndidx\n archive\n $END\n1 2 1.0\n\n"));
    ASSERT_EQ(section_kinds(data), (std::vector<int>{46, 0}));
    EXPECT_EQ(data.extra_input_text(0), "$nbo bndidx\n archive\n $END");
    EXPECT_EQ(data.extra_input_text(1), "1 2 1.0");
}

TEST(ExtraInputReading, NboInputWithoutEndStopsAtBlankLine) {
    const auto data = GJFParser::parse_string(
        job("# hf/sto-3g pop=nboread", "$nbo bndidx\n\n\nleftover\n"));
    ASSERT_EQ(section_kinds(data), (std::vector<int>{46, 0}));
    EXPECT_EQ(data.extra_input_text(0), "$nbo bndidx");
    EXPECT_EQ(data.extra_input_text(1), "leftover");
}

TEST(ExtraInputReading, SingleLineKindsTakeOneLine) {
    // guess=lowsymm reads one line of symmetry types; the next line starts
    // the next section even without a blank line between them.
    const auto data = GJFParser::parse_string(
        job("# hf/sto-3g guess=(lowsymm) output=wfn", "  A1 B2\nwater.wfn\n"));
    ASSERT_EQ(section_kinds(data), (std::vector<int>{33, 54}));
    EXPECT_EQ(data.extra_input_text(0), "  A1 B2");
    EXPECT_EQ(data.extra_input_text(1), "water.wfn");
}

TEST(ExtraInputReading, NumberListCollectsListLinesOnly) {
    const auto listed = GJFParser::parse_string(
        job("# hf/sto-3g output=pickett", "1-2,3\n 5 7\nnotes\n"));
    ASSERT_EQ(section_kinds(listed), (std::vector<int>{52, 0}));
    EXPECT_EQ(listed.extra_input_text(0), "1-2,3\n 5 7");
    EXPECT_EQ(listed.extra_input_text(1), "notes");

    const auto other = GJFParser::parse_string(job("# hf/sto-3g output=pickett", "all atoms\nx\n"));
    ASSERT_EQ(section_kinds(other), (std::vector<int>{52, 0}));
    EXPECT_EQ(other.extra_input_text(0), "all atoms");
    EXPECT_EQ(other.extra_input_text(1), "x");
}

TEST(ExtraInputReading, SecondTitleAndMoleculeOfQst2) {
    const auto data = GJFParser::parse_string(job(
        "# hf/sto-3g opt=qst2 geom=connectivity",
        "1 2 1.0 3 1.0\n2\n3\n\nproduct\n\n0 1\nO 0 0 0\nH 0 0 1\nH 0 1 0\n\n1 2 1.0\n\n"));
    ASSERT_EQ(section_kinds(data), (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(data.extra_input_text(1), "product\n\n0 1\nO 0 0 0\nH 0 0 1\nH 0 1 0");
    EXPECT_EQ(data.extra_input_text(2), "1 2 1.0");
    ASSERT_NE(data.connectivity(), nullptr);
    EXPECT_EQ(data.connectivity()->bonds.size(), 2u);
}

TEST(ExtraInputReading, MissingMoleculeBlockOfQstTitleIsAnError) {
    EXPECT_EQ(parse_error([] {
                  GJFParser::parse_string(job("# hf/sto-3g opt=qst2", "product only\n\n"));
              }),
              "GJF Parse Error: Incomplete QST2/QST3 second title and molecule section: missing "
              "molecule specification block");
    EXPECT_EQ(parse_error([] {
                  GJFParser::parse_string(
                      job("# hf/sto-3g opt=qst3", "product\n\n0 1\nO 0 0 0\n\nguess\n"));
              }),
              "GJF Parse Error: Incomplete QST3 third title and molecule section: missing "
              "molecule specification block");
}

TEST(ExtraInputReading, MissingExpectedSectionsAndSurplusBlocks) {
    // The input ends before the basis set: fewer sections, no error.
    const auto short_job =
        GJFParser::parse_string(job("# b3lyp/genecp geom=connectivity", "1 2 1.0 3 1.0\n"));
    EXPECT_EQ(section_kinds(short_job), (std::vector<int>{1}));

    // Blocks beyond what the route asks for are kept as Unknown sections.
    const auto surplus = GJFParser::parse_string(
        job("# b3lyp/gen", "O H 0\n6-31G(d)\n****\n\n\nfirst extra\n\nsecond\nextra\n\n"));
    ASSERT_EQ(section_kinds(surplus), (std::vector<int>{25, 0, 0}));
    EXPECT_EQ(surplus.extra_input_text(0), "O H 0\n6-31G(d)\n****");
    EXPECT_EQ(surplus.extra_input_text(2), "second\nextra");
    EXPECT_EQ(surplus.find_extra_input_indices(Kind::Unknown), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(surplus.find_extra_input_index(Kind::BasisSet), 0u);
    EXPECT_FALSE(surplus.find_extra_input_index(Kind::Connectivity).has_value());
    EXPECT_EQ(surplus.connectivity(), nullptr);
    EXPECT_THROW(static_cast<void>(surplus.extra_input_text(3)), std::out_of_range);

    // Without a route asking for sections every block is Unknown.
    const auto unknown = GJFParser::parse_string(job("# hf/sto-3g", "1 2 1.0\n"));
    EXPECT_EQ(section_kinds(unknown), (std::vector<int>{0}));
    EXPECT_EQ(unknown.connectivity(), nullptr);
}

TEST(ExtraInputReading, ConnectivityChecksAgainstTheAtomCount) {
    struct Case {
        const char* route;
        const char* sections;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"# geom=connectivity", "1 2 1.0\n5 1 1.0\n",
         "GJF Parse Error: Connectivity specifications references atom index outside the "
         "geometry atom count"},
        {"# geom=connectivity", "1 4 1.0\n",
         "GJF Parse Error: Connectivity specifications references atom index outside the "
         "geometry atom count"},
        {"# geom=connectivity", "1 2000000000 1.0\n",
         "GJF Parse Error: Connectivity specifications references atom index outside the "
         "geometry atom count"},
        {"# geom=connectivity opt=qst2", "1 2 1.0\n\np\n\n0 1\nO 0 0 0\n\n1 3 1.0 4 1.0\n",
         "GJF Parse Error: Connectivity specs. for 2nd set of coordinates references atom index "
         "outside the geometry atom count"},
        {"# geom=connectivity", "1 9\n", "GJF Parse Error: Incomplete connectivity pair in line: 1 9"},
        {"# geom=connectivity", "1 2 1.0 3\n",
         "GJF Parse Error: Incomplete connectivity pair in line: 1 2 1.0 3"},
        {"# geom=connectivity", "  1 2 x\n",
         "GJF Parse Error: Invalid connectivity bond order 'x' in line: 1 2 x"},
        {"# geom=connectivity", "0 2 1.0\n",
         "GJF Parse Error: Connectivity atom indices must be positive 1-based integers in line: "
         "0 2 1.0"},
        {"# geom=connectivity", "1 b 1.0\n",
         "GJF Parse Error: Invalid connectivity atom index 'b' in line: 1 b 1.0"},
        {"# geom=connectivity", "1 99999999999 1.0\n",
         "GJF Parse Error: Invalid connectivity atom index '99999999999' in line: 1 99999999999 1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sections);
        EXPECT_EQ(parse_error([&] { GJFParser::parse_string(job(c.route, c.sections)); }),
                  c.message);
    }
}

TEST(ExtraInputReading, ConnectivityOfAZMatrixIsNotCheckedAgainstAtoms) {
    // A Z-matrix stores no Cartesian atoms, so indices are only parsed.
    const auto data = GJFParser::parse_string(
        "# hf/sto-3g geom=connectivity\n\nz\n\n0 1\nO\nH 1 0.96\n\n1 2 1.0 7 1.0\n");
    ASSERT_NE(data.connectivity(), nullptr);
    EXPECT_EQ(data.connectivity()->bonds,
              (std::vector<Bond>{{0, 1, 1.0}, {0, 6, 1.0}}));
}

// ---------------------------------------------------------------------------
// Connectivity lines

TEST(ConnectivityParsing, BondsInInputOrderSmallerIndexFirst) {
    ConnectivitySection table;
    table.parse_from_lines({" 3 1 1.5", "1 2 1.0 4 2", "", "  2  ", "4 2 1.0", "2 2 1"});
    EXPECT_EQ(table.bonds, (std::vector<Bond>{{0, 2, 1.5},
                                              {0, 1, 1.0},
                                              {0, 3, 2.0},
                                              {1, 3, 1.0},
                                              {1, 1, 1.0}}));
    // Parsing again replaces the table.
    table.parse_from_lines({"1 2 3.0"});
    EXPECT_EQ(table.bonds, (std::vector<Bond>{{0, 1, 3.0}}));
    table.parse_from_lines({});
    EXPECT_TRUE(table.bonds.empty());
}

TEST(ConnectivityParsing, ErrorsLeaveTheTableAndNameTheLine) {
    struct Case {
        const char* line;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"1 2 1.0 3", "GJF Parse Error: Incomplete connectivity pair in line: 1 2 1.0 3"},
        {" 1 2 ", "GJF Parse Error: Incomplete connectivity pair in line: 1 2"},
        {"0 2 1.0",
         "GJF Parse Error: Connectivity atom indices must be positive 1-based integers in line: "
         "0 2 1.0"},
        {"1 -2 1.0",
         "GJF Parse Error: Connectivity atom indices must be positive 1-based integers in line: "
         "1 -2 1.0"},
        {"1 2 x", "GJF Parse Error: Invalid connectivity bond order 'x' in line: 1 2 x"},
        {"1 2 1.0x", "GJF Parse Error: Invalid connectivity bond order '1.0x' in line: 1 2 1.0x"},
        {"1.5 2 1.0", "GJF Parse Error: Invalid connectivity atom index '1.5' in line: 1.5 2 1.0"},
        {"C 2 1.0", "GJF Parse Error: Invalid connectivity atom index 'C' in line: C 2 1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ConnectivitySection table;
        table.bonds = {{0, 1, 1.0}};
        EXPECT_EQ(parse_error([&] { table.parse_from_lines({"5 6 1.0", c.line}); }), c.message);
        EXPECT_EQ(table.bonds, (std::vector<Bond>{{0, 1, 1.0}}));
    }
}

TEST(ConnectivityParsing, AtomIndexToken) {
    EXPECT_EQ(gaussian::parse_connectivity_atom_index("1", "l"), 0u);
    EXPECT_EQ(gaussian::parse_connectivity_atom_index("+12", "l"), 11u);
    EXPECT_EQ(gaussian::parse_connectivity_atom_index("2147483647", "l"), 2147483646u);
    EXPECT_EQ(parse_error([] { gaussian::parse_connectivity_atom_index("2147483648", "the line"); }),
              "GJF Parse Error: Invalid connectivity atom index '2147483648' in line: the line");
    EXPECT_EQ(parse_error([] { gaussian::parse_connectivity_atom_index("", "the line"); }),
              "GJF Parse Error: Invalid connectivity atom index '' in line: the line");
}

TEST(ConnectivitySectionKind, OnlyKindOneParsesItsText) {
    const gaussian::ExtraInputSection table(Kind::Connectivity, "1 2 1.0\r\n2\r\n");
    EXPECT_TRUE(table.is_connectivity());
    ASSERT_NE(table.connectivity(), nullptr);
    EXPECT_EQ(table.text(), nullptr);
    EXPECT_EQ(table.connectivity()->bonds, (std::vector<Bond>{{0, 1, 1.0}}));

    const gaussian::ExtraInputSection second(Kind::SecondConnectivity, "1 2 1.0");
    EXPECT_FALSE(second.is_connectivity());
    EXPECT_EQ(second.connectivity(), nullptr);
    ASSERT_NE(second.text(), nullptr);
    EXPECT_EQ(*second.text(), "1 2 1.0");

    EXPECT_EQ(parse_error([] { gaussian::ExtraInputSection(Kind::Connectivity, "1 2"); }),
              "GJF Parse Error: Incomplete connectivity pair in line: 1 2");
}

// ---------------------------------------------------------------------------
// Editing

ConnectivitySection table_of(std::vector<Bond> bonds) {
    ConnectivitySection table;
    table.bonds = std::move(bonds);
    return table;
}

TEST(ConnectivityEditing, OrdersOfPairsInEitherOrder) {
    ConnectivitySection table = table_of({{0, 1, 1.0}, {1, 2, 2.0}, {0, 1, 3.0}});
    EXPECT_EQ(table.get_bond_order(1, 0), 1.0);  // the first of the duplicates
    EXPECT_EQ(table.get_bond_order(2, 1), 2.0);
    EXPECT_EQ(table.get_bond_order(0, 2), 0.0);

    table.set_bond_order(1, 0, 1.5);  // replaces the first duplicate only
    EXPECT_EQ(table.bonds, (std::vector<Bond>{{0, 1, 1.5}, {1, 2, 2.0}, {0, 1, 3.0}}));

    table.set_bond_order(3, 0, 1.0);  // appended, smaller index first
    EXPECT_EQ(table.bonds.back(), (Bond{0, 3, 1.0}));

    table.set_bond_order(4, 5, 0.0);  // nothing to remove, nothing added
    table.set_bond_order(4, 5, -1.0);
    EXPECT_EQ(table.bonds.size(), 4u);

    table.set_bond_order(1, 0, 0.0);  // removes every duplicate
    EXPECT_EQ(table.bonds, (std::vector<Bond>{{1, 2, 2.0}, {0, 3, 1.0}}));

    table.remove_bond(2, 1);
    EXPECT_EQ(table.bonds, (std::vector<Bond>{{0, 3, 1.0}}));
}

TEST(ConnectivityEditing, ConnectedAtomsInBondOrder) {
    const ConnectivitySection table = table_of({{2, 5, 1.0}, {0, 2, 1.0}, {2, 2, 1.0}, {1, 3, 1.0}});
    EXPECT_EQ(table.get_connected_atoms(2), (std::vector<std::uint64_t>{5, 0, 2}));
    EXPECT_EQ(table.get_connected_atoms(3), (std::vector<std::uint64_t>{1}));
    EXPECT_TRUE(table.get_connected_atoms(9).empty());
}

TEST(ConnectivityEditing, InsertAndRemoveAtoms) {
    ConnectivitySection table = table_of({{0, 1, 1.0}, {1, 2, 2.0}, {2, 3, 1.0}});
    table.insert_atom(2);
    EXPECT_EQ(table.bonds, (std::vector<Bond>{{0, 1, 1.0}, {1, 3, 2.0}, {3, 4, 1.0}}));
    table.insert_atom(0);
    EXPECT_EQ(table.bonds, (std::vector<Bond>{{1, 2, 1.0}, {2, 4, 2.0}, {4, 5, 1.0}}));

    table.remove_atom(2);
    EXPECT_EQ(table.bonds, (std::vector<Bond>{{3, 4, 1.0}}));
    table.remove_atom(0);
    EXPECT_EQ(table.bonds, (std::vector<Bond>{{2, 3, 1.0}}));
    table.remove_atom(7);  // beyond every bond: nothing changes
    EXPECT_EQ(table.bonds, (std::vector<Bond>{{2, 3, 1.0}}));
}

TEST(ConnectivityEditing, MoveAtomRenumbersLikeTheAtomList) {
    // Atoms a b c d e at 0..4; bonds a-b, b-c, c-d, d-e, a-e.
    const ConnectivitySection start =
        table_of({{0, 1, 1.0}, {1, 2, 1.0}, {2, 3, 1.0}, {3, 4, 1.0}, {0, 4, 1.0}});

    // Move a to 3: b c d a e -> b=0 c=1 d=2 a=3 e=4.
    ConnectivitySection forward = start;
    forward.move_atom(0, 3);
    EXPECT_EQ(forward.bonds, (std::vector<Bond>{{0, 3, 1.0},
                                                {0, 1, 1.0},
                                                {1, 2, 1.0},
                                                {2, 4, 1.0},
                                                {3, 4, 1.0}}));

    // Move e to 1: a e b c d -> a=0 e=1 b=2 c=3 d=4.
    ConnectivitySection backward = start;
    backward.move_atom(4, 1);
    EXPECT_EQ(backward.bonds, (std::vector<Bond>{{0, 2, 1.0},
                                                 {2, 3, 1.0},
                                                 {3, 4, 1.0},
                                                 {1, 4, 1.0},
                                                 {0, 1, 1.0}}));

    ConnectivitySection same = start;
    same.move_atom(2, 2);
    EXPECT_EQ(same.bonds, start.bonds);

    // Moving there and back restores the table.
    forward.move_atom(3, 0);
    EXPECT_EQ(forward.bonds, start.bonds);
}

// A page break kept by a tool that copied a GaussView file: a connectivity
// line of form feeds and vertical tabs is a blank line, not a crash.
TEST(ConnectivitySectionParse, LinesOfFormFeedsAndVerticalTabsAreBlank) {
    for (const char* blank : {"\f", "\v", "\f\v\f", " \f\t\v "}) {
        SCOPED_TRACE(testing::PrintToString(std::string(blank)));
        gaussian::ConnectivitySection table;
        table.parse_from_lines({"1 2 1.0", blank, "2"});
        EXPECT_EQ(table.bonds, (std::vector<gaussian::Bond>{{0, 1, 1.0}}));
    }
}

}  // namespace

#include "apps/tarneda/input.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tarneda::InputError;
using tarneda::InputFormat;
using tarneda::InputLoadOptions;
using tarneda::InputSummary;
using tarneda::LoadedSystem;
using tarneda::load_inputs;
using tarneda::TopologySource;

std::string fixture(const std::string& name) {
    return std::string(TARN_TEST_DATA_DIR) + "/xyz/" + name;
}

std::string input_fixture(const std::string& name) {
    return std::string(TARN_TEST_DATA_DIR) + "/input/" + name;
}

/// A scratch directory per test, removed afterwards.
class InputLoader : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               (std::string("tarneda_input_") + info->test_suite_name() + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& content) const {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

InputLoadOptions options_for(std::vector<std::string> inputs) {
    InputLoadOptions options;
    options.inputs = std::move(inputs);
    return options;
}

std::string load_error(const InputLoadOptions& options) {
    try {
        (void)load_inputs(options);
    } catch (const InputError& e) {
        return e.what();
    }
    return "no error";
}

std::vector<std::optional<double>> charges_of(const LoadedSystem& system) {
    std::vector<std::optional<double>> charges;
    for (const auto& atom : system.molecule.atoms) {
        charges.push_back(atom.partial_charge);
    }
    return charges;
}

const std::string kWaterExtxyz =
    "3\nProperties=species:S:1:pos:R:3:charge:R:1:type:S:1:pair:S:2\n"
    "O 0.0 0.0 0.117 -0.834 OW a b\n"
    "H 0.0 0.757 -0.469 0.417 HW a b\n"
    "H 0.0 -0.757 -0.469 0.417 \"H W\" a b\n";

const std::string kTwoFrames =
    "2\nfirst\nC 0 0 0\nO 0 0 1.13\n\n"
    "3\nsecond\nO 0 0 0\nH 0 0.757 0.586\nH 0 -0.757 0.586\n";

// ---------------------------------------------------------------------------
// Names and extensions

TEST(InputNames, FormatAndTopologyNames) {
    const std::vector<std::pair<InputFormat, std::string>> formats = {
        {InputFormat::Chg, "CHG"},     {InputFormat::Xyz, "XYZ"},
        {InputFormat::Extxyz, "extxyz"}, {InputFormat::Mol, "MOL"},
        {InputFormat::Sdf, "SDF"},     {InputFormat::Mol2, "MOL2"},
        {InputFormat::GjfCom, "GJF/COM"}, {static_cast<InputFormat>(7), "unknown"},
    };
    for (const auto& [format, name] : formats) {
        EXPECT_EQ(tarneda::input_format_name(format), name);
    }
    EXPECT_EQ(tarneda::topology_source_name(TopologySource::None), "none");
    EXPECT_EQ(tarneda::topology_source_name(TopologySource::InputBondTable), "input bond table");
    EXPECT_EQ(tarneda::topology_source_name(TopologySource::DistanceInferredSingleBonds),
              "distance-inferred single bonds");
    EXPECT_EQ(tarneda::topology_source_name(static_cast<TopologySource>(-1)), "unknown");
}

TEST(InputNames, FormatFromExtension) {
    const std::vector<std::pair<std::string, std::optional<InputFormat>>> cases = {
        {"a.chg", InputFormat::Chg},       {"a.xyz", InputFormat::Xyz},
        {"dir/A.XYZ", InputFormat::Xyz},   {"a.extxyz", InputFormat::Extxyz},
        {"a.ExtXYZ", InputFormat::Extxyz}, {"a.mol", InputFormat::Mol},
        {"a.sdf", InputFormat::Sdf},       {"a.SD", InputFormat::Sdf},
        {"x.Mol2", InputFormat::Mol2},     {"a.gjf", InputFormat::GjfCom},
        {"C:\\jobs\\a.COM", InputFormat::GjfCom}, {"a.b.xyz", InputFormat::Xyz},
        {"a.pdb", std::nullopt},           {"a.txt", std::nullopt},
        {"dir.xyz/file", std::nullopt},    {"dir.xyz\\file", std::nullopt},
        {"noextension", std::nullopt},     {"a.", std::nullopt},
        {".xyz", InputFormat::Xyz},        {"", std::nullopt},
        {"a.xyz2", std::nullopt},
    };
    for (const auto& [path, format] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(tarneda::input_format_for_path(path), format);
    }
}

TEST_F(InputLoader, UnsupportedExtensions) {
    const std::string message_tail = "'; expected CHG, XYZ/extxyz, MOL/SDF, MOL2, GJF, or COM";
    for (const std::string name : {"protein.pdb", "notes.txt", "dir.xyz/file"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(load_error(options_for({path(name)})),
                  "unsupported input extension for '" + path(name) + message_tail);
    }
    // The first bad input stops the load even after a good one.
    const std::string good = write("good.xyz", "1\nc\nHe 0 0 0\n");
    EXPECT_EQ(load_error(options_for({good, "x.pdb"})),
              "unsupported input extension for 'x.pdb" + message_tail);
}

TEST_F(InputLoader, ExtensionsAreCaseInsensitive) {
    const std::string upper = write("upper.XYZ", "1\nc\nNe 0 0 0\n");
    const LoadedSystem system = load_inputs(options_for({upper}));
    ASSERT_EQ(system.summaries.size(), 1u);
    EXPECT_EQ(system.summaries[0].format, InputFormat::Xyz);
    EXPECT_EQ(system.molecule.atoms[0].element, "Ne");
}

// Gaussian input goes to its own branch; a missing file keeps the reader's
// own message after the loader's prefix.
TEST_F(InputLoader, GaussianInputMissingFile) {
    for (const std::string name : {"d.gjf", "e.COM"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(load_error(options_for({path(name)})),
                  "failed to parse input '" + path(name) +
                      "': GJF Parse Error: Cannot open file: " + path(name));
    }
}

TEST_F(InputLoader, TypePropertyOnlyForXyzFamily) {
    for (const std::string name : {"missing.mol", "missing.sdf", "missing.mol2", "missing.gjf"}) {
        SCOPED_TRACE(name);
        InputLoadOptions options = options_for({path(name)});
        options.type_property = "type";
        // The file does not exist: the check comes before any reading.
        EXPECT_EQ(load_error(options), "--type-property is only available for XYZ/extxyz input");
    }
}

// ---------------------------------------------------------------------------
// Merging

TEST(InputAppend, OffsetsBondsChargesAndTypes) {
    using tarn::chem::mol::Atom;
    using tarn::chem::mol::Bond;
    using tarn::chem::mol::Molecule;
    LoadedSystem system;

    Molecule first;
    first.name = "first";
    first.comment = "dropped";
    first.atoms.resize(3);
    first.atoms[1].partial_charge = 0.25;
    first.bonds.push_back(Bond{0, 1, 1, 0, 0, 0, 7, "1", "", true});
    InputSummary summary;
    summary.path = "a.xyz";
    summary.frame_count = 2;
    tarneda::append_molecule(system, first, summary, {"c", "h", "h"});

    Molecule second;
    second.atoms.resize(5);
    second.atoms[4].element = "Cl";
    for (auto& atom : second.atoms) {
        atom.partial_charge = -0.1;
    }
    second.atoms[0].partial_charge.reset();
    second.bonds.push_back(Bond{1, 4, 2, 0, 0, 0, 0, "", "", false});
    second.bonds.push_back(Bond{3, 0, 4, 0, 0, 0, 0, "ar", "", true});
    summary.path = "b.mol";
    summary.format = InputFormat::Mol;
    summary.topology_source = TopologySource::InputBondTable;
    tarneda::append_molecule(system, second, summary, {"x", "x", "x", "x", "cl"});

    ASSERT_EQ(system.molecule.atoms.size(), 8u);
    EXPECT_EQ(system.molecule.atoms[7].element, "Cl");
    EXPECT_EQ(system.molecule.comment, "");
    ASSERT_EQ(system.summaries.size(), 2u);
    EXPECT_EQ(system.summaries[0].atom_offset, 0u);
    EXPECT_EQ(system.summaries[0].atom_count, 3u);
    EXPECT_EQ(system.summaries[0].charged_atom_count, 1u);
    EXPECT_EQ(system.summaries[0].frame_count, 2u);
    EXPECT_EQ(system.summaries[1].path, "b.mol");
    EXPECT_EQ(system.summaries[1].atom_offset, 3u);
    EXPECT_EQ(system.summaries[1].atom_count, 5u);
    EXPECT_EQ(system.summaries[1].charged_atom_count, 4u);
    EXPECT_EQ(system.summaries[1].topology_source, TopologySource::InputBondTable);
    ASSERT_EQ(system.molecule.bonds.size(), 3u);
    EXPECT_EQ(system.molecule.bonds[0].begin, 0u);
    EXPECT_EQ(system.molecule.bonds[0].end, 1u);
    EXPECT_EQ(system.molecule.bonds[0].id, 7);
    EXPECT_EQ(system.molecule.bonds[1].begin, 4u);
    EXPECT_EQ(system.molecule.bonds[1].end, 7u);
    EXPECT_FALSE(system.molecule.bonds[1].connected);
    EXPECT_EQ(system.molecule.bonds[2].begin, 6u);
    EXPECT_EQ(system.molecule.bonds[2].end, 3u);
    EXPECT_EQ(system.molecule.bonds[2].type, "ar");
    EXPECT_EQ(system.explicit_atom_types,
              (std::vector<std::string>{"c", "h", "h", "x", "x", "x", "x", "cl"}));
}

TEST(InputAppend, SystemTopologySource) {
    const auto summaries = [](std::vector<TopologySource> sources) {
        std::vector<InputSummary> list;
        for (const TopologySource source : sources) {
            InputSummary summary;
            summary.topology_source = source;
            list.push_back(summary);
        }
        return list;
    };
    using T = TopologySource;
    const std::vector<std::pair<std::vector<T>, T>> cases = {
        {{}, T::None},
        {{T::None}, T::None},
        {{T::InputBondTable}, T::InputBondTable},
        {{T::DistanceInferredSingleBonds}, T::DistanceInferredSingleBonds},
        {{T::InputBondTable, T::InputBondTable}, T::InputBondTable},
        {{T::InputBondTable, T::None}, T::None},
        {{T::None, T::InputBondTable, T::InputBondTable}, T::None},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(tarneda::system_topology_source(summaries(cases[i].first)), cases[i].second);
    }
}

TEST_F(InputLoader, TwoInputsMerge) {
    const std::string a = write("a.xyz", "3\nwater\nO 0 0 0\nH 0 0.757 0.586\nH 0 -0.757 0.586\n");
    const std::string b = write(
        "b.extxyz",
        "5\nProperties=species:S:1:pos:R:3:charge:R:1\n"
        "C 0 0 5 -0.4\nH 0.63 0.63 5.63 0.1\nH -0.63 -0.63 5.63 0.1\n"
        "H -0.63 0.63 4.37 0.1\nH 0.63 -0.63 4.37 0.1\n");
    const LoadedSystem system = load_inputs(options_for({a, b}));
    EXPECT_EQ(system.molecule.name, a + " + " + b);
    ASSERT_EQ(system.molecule.atoms.size(), 8u);
    EXPECT_TRUE(system.molecule.bonds.empty());
    EXPECT_EQ(system.molecule.atoms[3].element, "C");
    EXPECT_DOUBLE_EQ(system.molecule.atoms[3].z, 5.0);
    ASSERT_EQ(system.summaries.size(), 2u);
    EXPECT_EQ(system.summaries[0].path, a);
    EXPECT_EQ(system.summaries[0].format, InputFormat::Xyz);
    EXPECT_EQ(system.summaries[0].atom_offset, 0u);
    EXPECT_EQ(system.summaries[0].atom_count, 3u);
    EXPECT_EQ(system.summaries[0].charged_atom_count, 0u);
    EXPECT_EQ(system.summaries[1].format, InputFormat::Extxyz);
    EXPECT_EQ(system.summaries[1].atom_offset, 3u);
    EXPECT_EQ(system.summaries[1].atom_count, 5u);
    EXPECT_EQ(system.summaries[1].charged_atom_count, 5u);
    EXPECT_EQ(system.summaries[1].frame_count, 1u);
    EXPECT_EQ(system.topology_source, TopologySource::None);
    EXPECT_TRUE(system.explicit_atom_types.empty());
}

// ---------------------------------------------------------------------------
// XYZ family

TEST_F(InputLoader, FrameSelection) {
    const std::string file = write("two.xyz", kTwoFrames);
    InputLoadOptions options = options_for({file});
    options.frame = 2;
    const LoadedSystem system = load_inputs(options);
    ASSERT_EQ(system.molecule.atoms.size(), 3u);
    EXPECT_EQ(system.molecule.atoms[0].element, "O");
    EXPECT_DOUBLE_EQ(system.molecule.atoms[2].y, -0.757);
    EXPECT_EQ(system.summaries[0].frame_count, 2u);
    EXPECT_EQ(system.summaries[0].atom_count, 3u);
    EXPECT_EQ(system.summaries[0].topology_source, TopologySource::None);
    EXPECT_EQ(system.molecule.name, file);

    options.frame = 3;
    EXPECT_EQ(load_error(options),
              "--frame exceeds available frame count 2 in input '" + file + "'");
    options.frame = 0;
    EXPECT_EQ(load_error(options), "--frame must be at least 1");
}

// Every frame of a trajectory is read and checked whichever one is loaded:
// the count covers them all and a bad frame anywhere fails the input.
TEST_F(InputLoader, EveryFrameIsCheckedWhicheverIsLoaded) {
    const std::string trajectory =
        "2\nProperties=species:S:1:pos:R:3:charge:R:1:type:S:1\nNa 0 0 0 1.0 NA\nCl 0 0 3 -1.0 CL\n"
        "\n1\nplain\nAr 1 2 3\n"
        "2\nProperties=species:S:1:pos:R:3:charge:R:1:type:S:1\nK 0 0 0 0.5 K x\nBr 0 0 4 -0.5 BR\n";
    struct Case {
        std::string text;
        std::uint64_t frame;
        std::vector<std::string> elements;
        std::vector<std::optional<double>> charges;
        std::string error;
    };
    const std::vector<Case> cases = {
        {trajectory, 1, {"Na", "Cl"}, {1.0, -1.0}, ""},
        {trajectory, 2, {"Ar"}, {std::nullopt}, ""},
        {trajectory, 3, {"K", "Br"}, {0.5, -0.5}, ""},
        {trajectory, 4, {}, {}, "--frame exceeds available frame count 3 in input '%'"},
        {trajectory + "1\nc\nXe 0 0 q\n", 1, {}, {},
         "failed to parse input '%': Invalid z coordinate at line 15: 'q'"},
        {trajectory + "2\nc\nXe 0 0 0\n", 3, {}, {},
         "failed to parse input '%': Unexpected end of XYZ frame: expected atom 2 of 2 at line 16"},
        {trajectory + "1\nProperties=species:S:1:pos:R:3\nXe 0 0 0 \"open\n", 2, {}, {},
         "failed to parse input '%': Unterminated quoted extxyz value at line 15: "
         "'Xe 0 0 0 \"open'"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + " frame " + std::to_string(c.frame));
        const std::string file = write("traj" + std::to_string(i) + ".extxyz", c.text);
        InputLoadOptions options = options_for({file});
        options.frame = c.frame;
        if (!c.error.empty()) {
            std::string message = c.error;
            message.replace(message.find('%'), 1, file);
            EXPECT_EQ(load_error(options), message);
            continue;
        }
        options.type_property = "type";
        if (c.frame == 2) {
            EXPECT_EQ(load_error(options), "extxyz atom property 'type' was not found");
            options.type_property.reset();
        }
        const LoadedSystem system = load_inputs(options);
        std::vector<std::string> elements;
        for (const auto& atom : system.molecule.atoms) {
            elements.push_back(atom.element);
        }
        EXPECT_EQ(elements, c.elements);
        EXPECT_EQ(charges_of(system), c.charges);
        EXPECT_EQ(system.summaries[0].frame_count, 3u);
        EXPECT_EQ(system.summaries[0].atom_count, c.elements.size());
        if (c.frame != 2) {
            EXPECT_EQ(system.explicit_atom_types.size(), c.elements.size());
            EXPECT_EQ(system.explicit_atom_types.front(), c.frame == 1 ? "NA" : "K");
        }
    }
}

TEST_F(InputLoader, ChargesFromTheChargeProperty) {
    const std::string file = write("water.extxyz", kWaterExtxyz);
    InputLoadOptions options = options_for({file});
    LoadedSystem system = load_inputs(options);
    EXPECT_EQ(charges_of(system),
              (std::vector<std::optional<double>>{-0.834, 0.417, 0.417}));
    EXPECT_EQ(system.summaries[0].charged_atom_count, 3u);

    // A name that matches no real scalar column leaves the atoms uncharged.
    for (const std::string name : {"partial", "type", "pair"}) {
        SCOPED_TRACE(name);
        options.charge_property = name;
        system = load_inputs(options);
        EXPECT_EQ(charges_of(system),
                  (std::vector<std::optional<double>>{std::nullopt, std::nullopt, std::nullopt}));
        EXPECT_EQ(system.summaries[0].charged_atom_count, 0u);
    }
    options.charge_property = "CHARGE";
    EXPECT_EQ(load_inputs(options).summaries[0].charged_atom_count, 3u);
}

TEST_F(InputLoader, ChgTextAlwaysGivesCharges) {
    const std::string chg_text = "C 0 0 0 -0.1\nO 0 0 1.13 0.1\n";
    const std::string chg = write("co.chg", chg_text);
    InputLoadOptions options = options_for({chg});
    options.charge_property = "something else";
    LoadedSystem system = load_inputs(options);
    EXPECT_EQ(system.summaries[0].format, InputFormat::Chg);
    EXPECT_EQ(charges_of(system), (std::vector<std::optional<double>>{-0.1, 0.1}));

    // Content decides the reader; the extension only picks the property name.
    const std::string xyz = write("co.xyz", chg_text);
    options.inputs = {xyz};
    EXPECT_EQ(load_inputs(options).summaries[0].charged_atom_count, 0u);
    options.charge_property = "charge";
    system = load_inputs(options);
    EXPECT_EQ(system.summaries[0].format, InputFormat::Xyz);
    EXPECT_EQ(charges_of(system), (std::vector<std::optional<double>>{-0.1, 0.1}));

    const std::string chg_holding_xyz = write("water.chg", kWaterExtxyz);
    options.inputs = {chg_holding_xyz};
    options.charge_property = "ignored";
    system = load_inputs(options);
    EXPECT_EQ(system.summaries[0].format, InputFormat::Chg);
    EXPECT_EQ(system.summaries[0].charged_atom_count, 3u);
}

TEST_F(InputLoader, ExplicitTypes) {
    const std::string file = write("water.extxyz", kWaterExtxyz);
    const std::string plain = write("plain.xyz", kTwoFrames);
    InputLoadOptions options = options_for({file});
    options.type_property = "Type";
    LoadedSystem system = load_inputs(options);
    EXPECT_EQ(system.explicit_atom_types, (std::vector<std::string>{"OW", "HW", "H W"}));

    options.inputs = {file, file};
    system = load_inputs(options);
    EXPECT_EQ(system.explicit_atom_types.size(), 6u);

    const std::vector<std::tuple<std::string, std::string, std::string>> failures = {
        {file, "pair", "extxyz atom property 'pair' must contain one scalar value per atom"},
        {file, "missing", "extxyz atom property 'missing' was not found"},
        {plain, "type", "extxyz atom property 'type' was not found"},
    };
    for (const auto& [input, name, message] : failures) {
        SCOPED_TRACE(name);
        options.inputs = {input};
        options.type_property = name;
        EXPECT_EQ(load_error(options), message);
    }
}

TEST_F(InputLoader, ReaderFailuresNameTheInput) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2\nc\nC 0 0 0\n", "Unexpected end of XYZ frame: expected atom 2 of 2 at line 4"},
        {"", "Empty content"},
        {"0\n", "XYZ atom count must be positive at line 1: '0'"},
        {"1\nc\nC 0 0 x\n", "Invalid z coordinate at line 3: 'x'"},
        {"not an xyz file\n", "Failed to parse any valid frames"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        const std::string file = write("bad" + std::to_string(i) + ".xyz", cases[i].first);
        EXPECT_EQ(load_error(options_for({file})),
                  "failed to parse input '" + file + "': " + cases[i].second);
    }
    const std::string missing = path("missing.extxyz");
    EXPECT_EQ(load_error(options_for({missing})),
              "failed to parse input '" + missing + "': Failed to open file: " + missing);
}

// ---------------------------------------------------------------------------
// Files written by ASE

TEST(InputAseFiles, WaterDimerWithInitialCharges) {
    InputLoadOptions options = options_for({fixture("ase_water_dimer.extxyz")});
    LoadedSystem system = load_inputs(options);
    EXPECT_EQ(system.summaries[0].format, InputFormat::Extxyz);
    EXPECT_EQ(system.summaries[0].charged_atom_count, 0u);  // ASE names the column initial_charges
    options.charge_property = "initial_charges";
    system = load_inputs(options);
    ASSERT_EQ(system.molecule.atoms.size(), 6u);
    EXPECT_EQ(charges_of(system), (std::vector<std::optional<double>>{
                                      -0.834, 0.417, 0.417, -0.834, 0.417, 0.417}));
    EXPECT_EQ(system.molecule.atoms[3].element, "O");
    EXPECT_DOUBLE_EQ(system.molecule.atoms[3].z, 3.117);
}

TEST(InputAseFiles, Trajectories) {
    for (const std::string name : {"ase_water_traj.extxyz", "ase_water_traj.xyz"}) {
        SCOPED_TRACE(name);
        InputLoadOptions options = options_for({fixture(name)});
        options.frame = 3;
        const LoadedSystem system = load_inputs(options);
        EXPECT_EQ(system.summaries[0].frame_count, 3u);
        ASSERT_EQ(system.molecule.atoms.size(), 3u);
        EXPECT_DOUBLE_EQ(system.molecule.atoms[0].z, 0.137);
    }
}

// ---------------------------------------------------------------------------
// Molecule files

struct MolAtom {
    std::string element;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct MolBond {
    int first = 0;
    int second = 0;
    int order = 1;
};

/// A V2000 MolBlock in the fixed-column layout MDL writers use.
std::string molblock(const std::string& name, const std::vector<MolAtom>& atoms,
                     const std::vector<MolBond>& bonds) {
    char line[128];
    std::string text = name + "\n  hand-written\n\n";
    std::snprintf(line, sizeof line, "%3zu%3zu  0  0  0  0  0  0  0  0999 V2000\n", atoms.size(),
                  bonds.size());
    text += line;
    for (const MolAtom& atom : atoms) {
        std::snprintf(line, sizeof line,
                      "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n", atom.x,
                      atom.y, atom.z, atom.element.c_str());
        text += line;
    }
    for (const MolBond& bond : bonds) {
        std::snprintf(line, sizeof line, "%3d%3d%3d  0  0  0  0\n", bond.first, bond.second,
                      bond.order);
        text += line;
    }
    return text + "M  END\n";
}

const std::vector<MolAtom> kWaterAtoms = {
    {"O", 0.0, 0.0, 0.117}, {"H", 0.0, 0.757, -0.469}, {"H", 0.0, -0.757, -0.469}};
const std::vector<MolBond> kWaterBonds = {{1, 2, 1}, {1, 3, 1}};
const std::vector<MolAtom> kIonPairAtoms = {{"Na", 0.0, 0.0, 0.0}, {"Cl", 2.8, 0.0, 0.0}};

/// A MOL2 water record in the layout of hand-written SYBYL files; the bond
/// types and the charge type are filled in.
std::string mol2_water(const std::string& charge_type, const std::string& bond1,
                       const std::string& bond2) {
    return "@<TRIPOS>MOLECULE\nwater\n3 2\nSMALL\n" + charge_type +
           "\n\n"
           "@<TRIPOS>ATOM\n"
           "1 O 0 0 0.117 O.3 1 WAT -0.834\n"
           "2 H1 0 0.757 -0.469 H 1 WAT 0.417\n"
           "3 H2 0 -0.757 -0.469 H 1 WAT 0.417\n"
           "@<TRIPOS>BOND\n"
           "1 1 2 " + bond1 + "\n2 1 3 " + bond2 + "\n";
}

const std::string kMol2Neon =
    "@<TRIPOS>MOLECULE\nneon\n1 0\nSMALL\nUSER_CHARGES\n\n@<TRIPOS>ATOM\n"
    "1 Ne 0 0 0 Ne 1 NE 0.0\n";

TEST_F(InputLoader, MoleculeFileTopology) {
    struct Case {
        std::string name;
        std::string content;
        TopologySource topology;
        std::size_t atoms;
        std::size_t bonds;
    };
    using T = TopologySource;
    const std::vector<Case> cases = {
        // A lone atom needs no bond to be fully described.
        {"neon.mol", molblock("neon", {{"Ne"}}, {}), T::InputBondTable, 1, 0},
        {"ion_pair.mol", molblock("NaCl", kIonPairAtoms, {}), T::None, 2, 0},
        {"water.mol", molblock("water", kWaterAtoms, kWaterBonds), T::InputBondTable, 3, 2},
        {"water.sdf", molblock("water", kWaterAtoms, kWaterBonds) + "$$$$\n", T::InputBondTable,
         3, 2},
        {"ion_pair.sdf", molblock("NaCl", kIonPairAtoms, {}) + "$$$$\n", T::None, 2, 0},
        {"water.mol2", mol2_water("USER_CHARGES", "1", "1"), T::InputBondTable, 3, 2},
        // "nc" bonds are kept but join nothing.
        {"nc_only.mol2", mol2_water("USER_CHARGES", "nc", "nc"), T::None, 3, 2},
        {"one_nc.mol2", mol2_water("USER_CHARGES", "nc", "1"), T::InputBondTable, 3, 2},
        {"neon.mol2", kMol2Neon, T::InputBondTable, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write(c.name, c.content);
        const LoadedSystem system = load_inputs(options_for({file}));
        EXPECT_EQ(system.topology_source, c.topology);
        ASSERT_EQ(system.summaries.size(), 1u);
        EXPECT_EQ(system.summaries[0].topology_source, c.topology);
        EXPECT_EQ(system.summaries[0].frame_count, 1u);
        EXPECT_EQ(system.molecule.atoms.size(), c.atoms);
        EXPECT_EQ(system.molecule.bonds.size(), c.bonds);
        EXPECT_EQ(system.molecule.name, file);
    }
}

TEST_F(InputLoader, MoleculeFileFormats) {
    const std::vector<std::pair<std::string, InputFormat>> cases = {
        {"a.mol", InputFormat::Mol}, {"b.SDF", InputFormat::Sdf}, {"c.sd", InputFormat::Sdf},
        {"d.Mol2", InputFormat::Mol2},
    };
    const std::string mol = molblock("water", kWaterAtoms, kWaterBonds);
    for (const auto& [name, format] : cases) {
        SCOPED_TRACE(name);
        const std::string content =
            format == InputFormat::Mol2 ? mol2_water("USER_CHARGES", "1", "1") : mol;
        const LoadedSystem system = load_inputs(options_for({write(name, content)}));
        EXPECT_EQ(system.summaries[0].format, format);
        EXPECT_EQ(system.molecule.atoms[0].element, "O");
    }
}

TEST_F(InputLoader, RecordSelection) {
    const std::string two_records = write(
        "two.sdf", molblock("water", kWaterAtoms, kWaterBonds) + "$$$$\n" +
                       molblock("NaCl", kIonPairAtoms, {}) + "$$$$\n");
    InputLoadOptions options = options_for({two_records});
    options.frame = 2;
    LoadedSystem system = load_inputs(options);
    ASSERT_EQ(system.molecule.atoms.size(), 2u);
    EXPECT_EQ(system.molecule.atoms[1].element, "Cl");
    EXPECT_DOUBLE_EQ(system.molecule.atoms[1].x, 2.8);
    EXPECT_TRUE(system.molecule.bonds.empty());
    EXPECT_EQ(system.summaries[0].frame_count, 2u);
    // The topology is that of the selected record.
    EXPECT_EQ(system.topology_source, TopologySource::None);
    options.frame = 1;
    EXPECT_EQ(load_inputs(options).topology_source, TopologySource::InputBondTable);

    const std::vector<std::tuple<std::string, std::uint64_t, std::string>> beyond = {
        {two_records, 3, "2"},
        {write("one.sdf", molblock("water", kWaterAtoms, kWaterBonds) + "$$$$\n"), 2, "1"},
        {write("one.mol", molblock("water", kWaterAtoms, kWaterBonds)), 2, "1"},
        {write("one.mol2", mol2_water("USER_CHARGES", "1", "1")), 2, "1"},
        {two_records, std::numeric_limits<std::uint64_t>::max(), "2"},
        // Only empty records: the reader gives no molecule and no error.
        {write("blank.sdf", "$$$$\n\n$$$$\n"), 1, "0"},
    };
    for (const auto& [file, frame, count] : beyond) {
        SCOPED_TRACE(file + " frame " + std::to_string(frame));
        options.inputs = {file};
        options.frame = frame;
        EXPECT_EQ(load_error(options), "--frame exceeds available record count " + count +
                                           " in input '" + file + "'");
    }

    // Frame 0 is refused before any file is read.
    options.inputs = {path("missing.sdf")};
    options.frame = 0;
    EXPECT_EQ(load_error(options), "--frame must be at least 1");
}

TEST_F(InputLoader, Mol2NoChargesRule) {
    // Writers put 0.0000 or other filler in the charge column of NO_CHARGES files.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"NO_CHARGES", 0}, {"no_charges", 0}, {"No_Charges", 0},
        {"USER_CHARGES", 3}, {"GASTEIGER", 3}, {"NO_CHARGES_AT_ALL", 3}, {"NOCHARGES", 3},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [charge_type, charged] = cases[i];
        SCOPED_TRACE(charge_type);
        const std::string file =
            write("w" + std::to_string(i) + ".mol2", mol2_water(charge_type, "1", "1"));
        const LoadedSystem system = load_inputs(options_for({file}));
        EXPECT_EQ(system.summaries[0].charged_atom_count, charged);
        if (charged == 0) {
            EXPECT_EQ(charges_of(system), (std::vector<std::optional<double>>(3)));
        } else {
            EXPECT_EQ(charges_of(system),
                      (std::vector<std::optional<double>>{-0.834, 0.417, 0.417}));
        }
    }
}

TEST_F(InputLoader, MoleculeReaderFailuresNameTheInput) {
    const std::string water = molblock("water", kWaterAtoms, kWaterBonds);
    std::string v3000 = water;
    v3000.replace(v3000.find("V2000"), 5, "V3000");
    const std::string mol2_counts =
        "@<TRIPOS>MOLECULE\nw\n4 3\nSMALL\nUSER_CHARGES\n\n@<TRIPOS>ATOM\n"
        "1 O 0 0 0 O.3\n@<TRIPOS>BOND\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"v3000.mol", "record 1, line 4: V3000 MolBlock is not enabled by MolParseOptions"},
        {"short.mol", "record 1: MolBlock must contain at least 4 header/count lines"},
        {"no_record.mol2", "MOL2 input does not contain @<TRIPOS>MOLECULE"},
        {"empty.sdf", "SDF input is empty"},
        // Record 2 starts on line 12 (after ten MolBlock lines and "$$$$"); its bond is line 18.
        {"bad_bond.sdf", "record 2, line 18: bond atom index is outside atom block"},
        // Every reader error is listed.
        {"counts.mol2",
         "record 1, line 3: MOL2 atom count does not match the ATOM section; "
         "record 1, line 3: MOL2 bond count does not match the BOND section"},
    };
    const std::vector<std::string> contents = {
        v3000,
        "only\ntwo lines\n",
        "@<TRIPOS>ATOM\n1 O 0 0 0 O.3\n",
        "",
        water + "$$$$\n" + molblock("NaCl", kIonPairAtoms, {{1, 3, 1}}) + "$$$$\n",
        mol2_counts,
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        const std::string file = write(cases[i].first, contents[i]);
        EXPECT_EQ(load_error(options_for({file})),
                  "failed to parse input '" + file + "': " + cases[i].second);
    }
    for (const std::string name : {"missing.mol", "missing.sdf", "missing.mol2"}) {
        SCOPED_TRACE(name);
        const std::string missing = path(name);
        EXPECT_EQ(load_error(options_for({missing})),
                  "failed to parse input '" + missing + "': failed to open file: " + missing);
    }
}

// Quirks that the readers report as warnings do not stop the load.
TEST_F(InputLoader, MoleculeReaderWarningsAreTolerated) {
    const std::string water = molblock("water", kWaterAtoms, kWaterBonds);
    std::string no_end = water;
    no_end.erase(no_end.find("M  END"));
    std::string lower_case = molblock("HCl", {{"h"}, {"cl", 1.27}}, {{1, 2, 1}});
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"unterminated.sdf", water, "O"},
        {"no_end.mol", no_end, "O"},
        {"lower_case.mol", lower_case, "H"},
        {"odd_bond.mol2", mol2_water("USER_CHARGES", "xyz", "1"), "O"},
        {"leading_text.mol2", "written by hand\n" + mol2_water("USER_CHARGES", "1", "1"), "O"},
        {"unknown_section.mol2",
         mol2_water("USER_CHARGES", "1", "1") + "@<TRIPOS>CRYSIN\n10 10 10 90 90 90 1 1\n", "O"},
    };
    for (const auto& [name, content, first_element] : cases) {
        SCOPED_TRACE(name);
        const LoadedSystem system = load_inputs(options_for({write(name, content)}));
        EXPECT_EQ(system.molecule.atoms.front().element, first_element);
        EXPECT_EQ(system.summaries[0].topology_source, TopologySource::InputBondTable);
    }
    const LoadedSystem hcl = load_inputs(options_for({path("lower_case.mol")}));
    EXPECT_EQ(hcl.molecule.atoms[1].element, "Cl");
    const LoadedSystem odd = load_inputs(options_for({path("odd_bond.mol2")}));
    EXPECT_EQ(odd.molecule.bonds[0].order, 1);
    EXPECT_EQ(odd.molecule.bonds[0].type, "xyz");
}

TEST_F(InputLoader, EmptySelectedRecord) {
    const std::string empty_mol = molblock("nothing", {}, {});
    const std::string empty_mol2 =
        "@<TRIPOS>MOLECULE\nnothing\n0 0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n";
    const std::vector<std::tuple<std::string, std::string, std::uint64_t>> cases = {
        {"empty.mol", empty_mol, 1},
        {"second_empty.sdf",
         molblock("water", kWaterAtoms, kWaterBonds) + "$$$$\n" + empty_mol + "$$$$\n", 2},
        {"empty.mol2", empty_mol2, 1},
    };
    for (const auto& [name, content, frame] : cases) {
        SCOPED_TRACE(name);
        InputLoadOptions options = options_for({write(name, content)});
        options.frame = frame;
        EXPECT_EQ(load_error(options),
                  "input '" + options.inputs[0] + "' contains no atoms in the selected record");
    }
}

TEST_F(InputLoader, MoleculeFilesMergeWithOtherInputs) {
    const std::string a = write("a.xyz", "3\nwater\nO 0 0 0\nH 0 0.757 0.586\nH 0 -0.757 0.586\n");
    // Methane with its bonds listed partly in reverse order.
    const std::string b = write(
        "b.mol", molblock("methane",
                          {{"C", 0, 0, 5}, {"H", 0.63, 0.63, 5.63}, {"H", -0.63, -0.63, 5.63},
                           {"H", -0.63, 0.63, 4.37}, {"H", 0.63, -0.63, 4.37}},
                          {{1, 2, 1}, {3, 1, 1}, {1, 4, 1}, {5, 1, 1}}));
    LoadedSystem system = load_inputs(options_for({a, b}));
    EXPECT_EQ(system.molecule.name, a + " + " + b);
    ASSERT_EQ(system.molecule.atoms.size(), 8u);
    EXPECT_EQ(system.molecule.atoms[3].element, "C");
    ASSERT_EQ(system.summaries.size(), 2u);
    EXPECT_EQ(system.summaries[1].format, InputFormat::Mol);
    EXPECT_EQ(system.summaries[1].atom_offset, 3u);
    EXPECT_EQ(system.summaries[1].atom_count, 5u);
    EXPECT_EQ(system.summaries[1].charged_atom_count, 0u);
    EXPECT_EQ(system.summaries[0].topology_source, TopologySource::None);
    EXPECT_EQ(system.summaries[1].topology_source, TopologySource::InputBondTable);
    EXPECT_EQ(system.topology_source, TopologySource::None);
    std::vector<std::pair<std::size_t, std::size_t>> ends;
    for (const auto& bond : system.molecule.bonds) {
        ends.emplace_back(bond.begin, bond.end);
    }
    EXPECT_EQ(ends, (std::vector<std::pair<std::size_t, std::size_t>>{
                        {3, 4}, {5, 3}, {3, 6}, {7, 3}}));

    system = load_inputs(options_for({b, b}));
    EXPECT_EQ(system.topology_source, TopologySource::InputBondTable);
    EXPECT_EQ(system.molecule.bonds[7].begin, 9u);
    EXPECT_EQ(system.molecule.bonds[7].end, 5u);

    // Every input with a bond table (a lone atom counts) keeps the system's bonds.
    const std::string c = write("c.mol2", mol2_water("USER_CHARGES", "1", "1"));
    const std::string neon = write("neon.mol", molblock("neon", {{"Ne"}}, {}));
    system = load_inputs(options_for({b, c, neon}));
    EXPECT_EQ(system.topology_source, TopologySource::InputBondTable);
    EXPECT_EQ(system.molecule.bonds.size(), 6u);
    EXPECT_EQ(system.molecule.bonds[4].begin, 5u);
    EXPECT_EQ(system.molecule.bonds[5].end, 7u);
    EXPECT_EQ(system.summaries[2].atom_offset, 8u);
    EXPECT_EQ(system.summaries[1].charged_atom_count, 3u);

    // A failing later input abandons the whole load.
    const std::string bad = write("bad.mol2", "no molecule here\n");
    EXPECT_EQ(load_error(options_for({b, bad})),
              "failed to parse input '" + bad +
                  "': MOL2 input does not contain @<TRIPOS>MOLECULE");
}

// ---------------------------------------------------------------------------
// Files written by Open Babel

TEST(InputOpenBabelFiles, Mol2ComplexWithGasteigerCharges) {
    const std::string file = input_fixture("methanol_water.mol2");
    const LoadedSystem system = load_inputs(options_for({file}));
    ASSERT_EQ(system.molecule.atoms.size(), 9u);
    ASSERT_EQ(system.molecule.bonds.size(), 7u);
    EXPECT_EQ(system.summaries[0].format, InputFormat::Mol2);
    EXPECT_EQ(system.summaries[0].frame_count, 1u);
    EXPECT_EQ(system.summaries[0].charged_atom_count, 9u);
    EXPECT_EQ(system.topology_source, TopologySource::InputBondTable);
    EXPECT_EQ(system.molecule.charge_type, "");  // molecule-level fields are not merged
    const auto& atoms = system.molecule.atoms;
    EXPECT_EQ(atoms[0].element, "C");
    EXPECT_EQ(atoms[6].element, "O");
    EXPECT_EQ(atoms[6].atom_type, "O.3");
    EXPECT_DOUBLE_EQ(atoms[6].x, 2.664);
    EXPECT_EQ(atoms[1].partial_charge, -0.3982);
    EXPECT_EQ(atoms[8].partial_charge, 0.2052);
    // Open Babel lists some bonds hydrogen first; the file order is kept.
    EXPECT_EQ(system.molecule.bonds[0].begin, 4u);
    EXPECT_EQ(system.molecule.bonds[0].end, 0u);
    EXPECT_EQ(system.molecule.bonds[1].begin, 8u);
    EXPECT_EQ(system.molecule.bonds[1].end, 6u);
}

TEST(InputOpenBabelFiles, RecordsOfMol2AndSdfFiles) {
    InputLoadOptions options = options_for({input_fixture("methanol_then_water.mol2")});
    options.frame = 2;
    LoadedSystem system = load_inputs(options);
    ASSERT_EQ(system.molecule.atoms.size(), 3u);
    EXPECT_EQ(system.summaries[0].frame_count, 2u);
    EXPECT_EQ(charges_of(system), (std::vector<std::optional<double>>{-0.4105, 0.2052, 0.2052}));
    EXPECT_EQ(system.molecule.bonds.size(), 2u);

    options.inputs = {input_fixture("methane_then_formaldehyde_water.sdf")};
    system = load_inputs(options);
    ASSERT_EQ(system.molecule.atoms.size(), 7u);
    EXPECT_EQ(system.summaries[0].format, InputFormat::Sdf);
    EXPECT_EQ(system.summaries[0].frame_count, 2u);
    EXPECT_EQ(system.summaries[0].charged_atom_count, 0u);
    ASSERT_EQ(system.molecule.bonds.size(), 5u);
    EXPECT_EQ(system.molecule.bonds[0].order, 2);
    EXPECT_DOUBLE_EQ(system.molecule.atoms[4].z, 3.3);

    options.inputs = {input_fixture("methanol.mol")};
    options.frame = 1;
    system = load_inputs(options);
    EXPECT_EQ(system.molecule.atoms.size(), 6u);
    EXPECT_EQ(system.molecule.bonds.size(), 5u);
    EXPECT_EQ(system.summaries[0].charged_atom_count, 0u);
    EXPECT_EQ(system.topology_source, TopologySource::InputBondTable);
}

}  // namespace

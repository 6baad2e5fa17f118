#include "apps/tarneda/input.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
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

// Molecule files and Gaussian input are recognised but their branches are not
// wired in yet.
TEST_F(InputLoader, LaterFormatsFailClearly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.mol", "MOL"}, {"b.sdf", "SDF"}, {"c.Mol2", "MOL2"}, {"d.gjf", "GJF/COM"},
        {"e.com", "GJF/COM"},
    };
    for (const auto& [name, format] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(load_error(options_for({path(name)})),
                  path(name) + ": " + format + " input is not supported yet");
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

}  // namespace

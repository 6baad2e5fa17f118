// The Gaussian-input branch of the loader: job selection, the refusals,
// atoms with MM types and charges from their labels, atomic-number labels,
// connectivity bonds and the topology source.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "apps/tarneda/input.hpp"

namespace {

namespace fs = std::filesystem;
using tarneda::InputError;
using tarneda::InputFormat;
using tarneda::InputLoadOptions;
using tarneda::LoadedSystem;
using tarneda::load_inputs;
using tarneda::TopologySource;

class GaussianInput : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               (std::string("tarneda_gjf_") + info->test_suite_name() + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& content) const {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    static LoadedSystem load(const std::string& path, std::uint64_t frame = 1) {
        InputLoadOptions options;
        options.inputs = {path};
        options.frame = frame;
        return load_inputs(options);
    }

    static std::string load_error(const std::string& path, std::uint64_t frame = 1) {
        try {
            (void)load(path, frame);
        } catch (const InputError& e) {
            return e.what();
        }
        return "no error";
    }

    fs::path dir_;
};

// A job as a molecule editor writes it: Link 0 lines, route, title,
// charge/multiplicity, Cartesian atoms and a connectivity block.
const char* const kWaterDimerWithConnectivity =
    "%chk=dimer.chk\n"
    "# hf/3-21g geom=connectivity\n"
    "\n"
    "water dimer\n"
    "\n"
    "0 1\n"
    " O   -1.551007   -0.114520    0.000000\n"
    " H   -1.934259    0.762503    0.000000\n"
    " H   -0.599677    0.040712    0.000000\n"
    " O    1.350625    0.111469    0.000000\n"
    " H    1.680398   -0.373741   -0.758561\n"
    " H    1.680398   -0.373741    0.758561\n"
    "\n"
    " 1 2 1.0 3 1.0\n"
    " 2\n"
    " 3\n"
    " 4 5 1.0 6 1.0\n"
    " 5\n"
    " 6\n"
    "\n";

TEST_F(GaussianInput, CartesianJobWithConnectivity) {
    const std::string path = write("dimer.gjf", kWaterDimerWithConnectivity);
    const LoadedSystem system = load(path);
    ASSERT_EQ(system.molecule.atoms.size(), 6u);
    EXPECT_EQ(system.molecule.atoms[0].element, "O");
    EXPECT_DOUBLE_EQ(system.molecule.atoms[0].x, -1.551007);
    EXPECT_DOUBLE_EQ(system.molecule.atoms[4].z, -0.758561);
    ASSERT_EQ(system.molecule.bonds.size(), 4u);
    EXPECT_EQ(system.molecule.bonds[2].begin, 3u);
    EXPECT_EQ(system.molecule.bonds[2].end, 4u);
    EXPECT_EQ(system.molecule.bonds[2].order, 1);
    ASSERT_EQ(system.summaries.size(), 1u);
    EXPECT_EQ(system.summaries[0].format, InputFormat::GjfCom);
    EXPECT_EQ(system.summaries[0].topology_source, TopologySource::InputBondTable);
    EXPECT_EQ(system.summaries[0].frame_count, 1u);
}

TEST_F(GaussianInput, BondOrders) {
    const std::string head = "# hf/3-21g geom=connectivity\n\nt\n\n0 1\nC 0 0 0\nC 1.4 0 0\n\n";
    struct Case {
        const char* order;
        int expected;  // 0: refused
    };
    const Case cases[] = {{"1.0", 1}, {"1.5", 4}, {"2.0", 2}, {"3.0", 3}, {"2.5", 0}, {"0.5", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const std::string path = write("bo.gjf", head + " 1 2 " + c.order + "\n 2\n\n");
        if (c.expected == 0) {
            EXPECT_EQ(load_error(path),
                      "input '" + path +
                          "' contains a Gaussian connectivity bond order that cannot be "
                          "represented by the molecular graph");
            continue;
        }
        const LoadedSystem system = load(path);
        ASSERT_EQ(system.molecule.bonds.size(), 1u);
        EXPECT_EQ(system.molecule.bonds[0].order, c.expected);
        EXPECT_EQ(system.molecule.bonds[0].type, "");
    }
}

TEST_F(GaussianInput, Link1JobSelection) {
    std::string text;
    for (int k = 1; k <= 3; ++k) {
        text += std::string(k > 1 ? "--Link1--\n" : "") + "# hf/3-21g\n\njob " +
                std::to_string(k) + "\n\n0 1\nHe 0 0 0\nNe " + std::to_string(k) + " 0 0\n\n";
    }
    const std::string path = write("three.com", text);
    const LoadedSystem second = load(path, 2);
    ASSERT_EQ(second.molecule.atoms.size(), 2u);
    EXPECT_DOUBLE_EQ(second.molecule.atoms[1].x, 2.0);
    EXPECT_EQ(second.summaries[0].frame_count, 3u);
    EXPECT_EQ(second.summaries[0].topology_source, TopologySource::None);
    EXPECT_EQ(load_error(path, 4),
              "--frame exceeds available Link1 job count 3 in input '" + path + "'");
}

TEST_F(GaussianInput, Refusals) {
    struct Case {
        const char* label;
        std::string text;
        std::string tail;  // after "input '<path>'"
    };
    const Case cases[] = {
        {"geometry from the checkpoint, atoms listed anyway",
         "# hf/3-21g geom=check\n\nt\n\n0 1\nHe 0 0 0\n\n",
         "' obtains geometry from a checkpoint and has no standalone Cartesian structure for "
         "tarneda"},
        {"all from the checkpoint", "# hf/3-21g geom=allcheck guess=read\n\n",
         "' obtains geometry from a checkpoint and has no standalone Cartesian structure for "
         "tarneda"},
        {"Z-matrix", "# hf/3-21g\n\nt\n\n0 1\nO\nH 1 0.96\nH 1 0.96 2 104.5\n\n",
         "' uses a Z-matrix; tarneda requires numeric Cartesian coordinates"},
        {"symbolic coordinate", "# hf/3-21g\n\nt\n\n0 1\nHe 0 0 0\nNe 0 0 zz\n\nzz=3.0\n\n",
         "' atom 2 has symbolic Cartesian coordinates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = write("bad.gjf", c.text);
        const std::string error = load_error(path);
        EXPECT_EQ(error, "input '" + path + c.tail) << error;
    }
    // The reader checks connectivity against the geometry itself; its
    // message follows the loader's prefix.
    const std::string past = write(
        "past.gjf", "# hf/3-21g geom=connectivity\n\nt\n\n0 1\nHe 0 0 0\nNe 3 0 0\n\n 1 3 1.0\n 2\n\n");
    EXPECT_EQ(load_error(past), "failed to parse input '" + past +
                                    "': GJF Parse Error: Job 1: GJF Parse Error: Connectivity "
                                    "specifications references atom index outside the geometry "
                                    "atom count");
    const std::string empty = write("empty.gjf", "");
    EXPECT_EQ(load_error(empty).rfind("failed to parse input '" + empty + "': GJF Parse Error: ", 0),
              0u)
        << load_error(empty);
}

TEST_F(GaussianInput, TopologySourceOfEmptyConnectivity) {
    const std::string one = write(
        "one.gjf", "# hf/3-21g geom=connectivity\n\nt\n\n0 1\nHe 0 0 0\n\n 1\n\n");
    EXPECT_EQ(load(one).summaries[0].topology_source, TopologySource::InputBondTable);
    const std::string two = write(
        "two.gjf", "# hf/3-21g geom=connectivity\n\nt\n\n0 1\nHe 0 0 0\nNe 3 0 0\n\n 1\n 2\n\n");
    const LoadedSystem system = load(two);
    EXPECT_TRUE(system.molecule.bonds.empty());
    EXPECT_EQ(system.summaries[0].topology_source, TopologySource::None);
}

// Labels carry MM types and charges ("C-CT-0.12"); many programs write the
// atomic number instead of the symbol, which names that element.
TEST_F(GaussianInput, AtomLabels) {
    const std::string path = write("labels.gjf",
                                   "# hf/3-21g\n\nlabels\n\n0 1\n"
                                   "C-CT-0.12 0 0 0\n"
                                   "H-HC 1.09 0 0\n"
                                   "6 3 0 0\n"
                                   "8 4.2 0 0\n"
                                   "28 8 0 0\n"
                                   "Cl(Fragment=2) 11 0 0\n"
                                   "\n");
    const LoadedSystem system = load(path);
    const auto& atoms = system.molecule.atoms;
    ASSERT_EQ(atoms.size(), 6u);
    const std::vector<std::string> elements = {"C", "H", "C", "O", "Ni", "Cl"};
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        EXPECT_EQ(atoms[i].element, elements[i]) << i;
    }
    EXPECT_EQ(atoms[0].atom_type, "CT");
    ASSERT_TRUE(atoms[0].partial_charge.has_value());
    EXPECT_DOUBLE_EQ(*atoms[0].partial_charge, 0.12);
    EXPECT_EQ(atoms[1].atom_type, "HC");
    EXPECT_FALSE(atoms[1].partial_charge.has_value());
    EXPECT_EQ(atoms[2].atom_type, "");
}

}  // namespace

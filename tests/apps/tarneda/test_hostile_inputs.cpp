// Hostile inputs run through the program: each ends with a clear error line
// and exit status 2 (or a report), never a signal, a hang or a flood.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

namespace fs = std::filesystem;
using tarneda::testing_support::ProgramRun;
using tarneda::testing_support::run_tarneda;

class HostileInputs : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tarn_hostile_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    ProgramRun run(const std::vector<std::string>& args) {
        return run_tarneda(dir_, dir_ / "stdout.txt", dir_ / "stderr.txt", args);
    }

    void write(const std::string& name, const std::string& content) {
        std::ofstream(dir_ / name, std::ios::binary) << content;
    }

    static std::string source(const std::string& relative) {
        return std::string(TARN_SOURCE_DIR) + "/" + relative;
    }

    fs::path dir_;
};

// A rule file whose line after a "$X" header holds only a form feed (six
// bytes: "$X", LF, FF, LF) once crashed the rule reader. The line is blank,
// the rule X matches every atom, and X has no LJ record.
TEST_F(HostileInputs, RuleLineOfOnlyAFormFeed) {
    const ProgramRun result =
        run({source("examples/methanol_water.chg"), "--assign",
             source("tests/data/forcefield/rules_formfeed_after_header.dat"), "--lj-table",
             source("examples/methanol_water_lj.txt")});
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("[error] forcefield.assign.missing-strict-parameter: atom 1 uses "
                              "type 'X', which is absent from the Lennard-Jones parameter table\n"),
              std::string::npos);
    EXPECT_NE(result.err.find("tarneda: atom 1 has no resolved Lennard-Jones parameter\n"
                              "Use --help for command syntax.\n"),
              std::string::npos);
}

// An endless character device under a structure name reads as empty
// through every reader, instead of being read until memory runs out.
TEST_F(HostileInputs, EndlessCharacterDeviceReadsAsEmpty) {
    if (!fs::exists("/dev/zero")) {
        GTEST_SKIP() << "no /dev/zero on this system";
    }
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"zero.xyz", "Empty content"},
        {"zero.extxyz", "Empty content"},
        {"zero.chg", "Empty content"},
        {"zero.mol2", "MOL2 input is empty"},
        {"zero.sdf", "SDF input is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_symlink("/dev/zero", dir_ / c.name);
        const ProgramRun result = run({c.name});
        ASSERT_EQ(result.failure, "");
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string("tarneda: failed to parse input '") + c.name +
                                  "': " + c.message + "\nUse --help for command syntax.\n");
    }
    // The same device as an LJ table or a rule file is an empty file too.
    fs::create_symlink("/dev/zero", dir_ / "zero_lj.txt");
    const ProgramRun table =
        run({source("examples/methanol_water.chg"), "--lj-table", "zero_lj.txt"});
    ASSERT_EQ(table.failure, "");
    EXPECT_EQ(table.status, 2);
}

// 200,000 atoms at one point: automatic fragmentation joins them without
// visiting every pair (which took minutes) and the run ends at once with
// its one fragment.
TEST_F(HostileInputs, CoincidentAtomsFragmentInLinearTime) {
    std::string content = "200000\nall at the origin\n";
    for (int i = 0; i < 200000; ++i) {
        content += "H 0 0 0\n";
    }
    write("stack.xyz", content);
    const ProgramRun result = run({"stack.xyz"});
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "tarneda: fragmentation produced fewer than two fragments\n"
              "Use --help for command syntax.\n");
}

// A MOL2 file of 200,000 repeated atom-section lines: one error per line,
// but the final message names the first ten and counts the rest.
TEST_F(HostileInputs, RepeatedSectionErrorsGiveAShortMessage) {
    std::string content = "@<TRIPOS>MOLECULE\nm\n1 0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n";
    for (int i = 0; i < 200000; ++i) {
        content += "@<TRIPOS>ATOM\n";
    }
    write("many.mol2", content);
    const ProgramRun result = run({"many.mol2"});
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_LT(result.err.size(), 2000u) << result.err.substr(0, 2000);
    EXPECT_EQ(result.err.rfind("tarneda: failed to parse input 'many.mol2': ", 0), 0u)
        << result.err.substr(0, 300);
    EXPECT_NE(result.err.find(" more errors\nUse --help for command syntax.\n"), std::string::npos)
        << result.err.substr(0, 2000);
}

}  // namespace

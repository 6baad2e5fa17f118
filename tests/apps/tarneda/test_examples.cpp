// Runs every shipped example listed in examples/commands.txt from the
// repository root and compares its report with examples/<name>.out byte for
// byte; checks the reports' energies against numbers computed apart from the
// program.

#include <gtest/gtest.h>

#include "program_runner.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir(TARN_SOURCE_DIR);
const fs::path kExamplesDir = kSourceDir / "examples";

struct Example {
    std::string name;               // the expected report is examples/<name>.out
    std::vector<std::string> args;  // arguments after the program name
    std::string command;            // "tarneda " + the arguments, as written in the README
    std::string error;              // a malformed row fails with this text
};

void PrintTo(const Example& example, std::ostream* os) {
    *os << example.command;
}

using tarneda::testing_support::read_whole_file;

std::string read_file(const fs::path& path) {
    return read_whole_file(path);
}

// One row per line, "name: arg arg ..."; '#' lines and blank lines are skipped.
// Arguments hold no blanks, so splitting on white space is enough.
std::vector<Example> load_examples() {
    std::vector<Example> examples;
    std::istringstream in(read_file(kExamplesDir / "commands.txt"));
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string::npos || line[0] == '#') {
            continue;
        }
        Example example;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) {
            example.name = "malformed_row_" + std::to_string(number);
            example.error = "commands.txt:" + std::to_string(number) + ": expected 'name: args'";
            examples.push_back(example);
            continue;
        }
        example.name = line.substr(0, colon);
        std::istringstream words(line.substr(colon + 1));
        std::string word;
        example.command = "tarneda";
        while (words >> word) {
            example.args.push_back(word);
            example.command += " " + word;
        }
        examples.push_back(example);
    }
    return examples;
}

using tarneda::testing_support::ProgramRun;

// Runs the program from the repository root (the examples name their files
// relative to it), with its output sent to files in a fresh temporary directory.
ProgramRun run_from_source_dir(const std::vector<std::string>& args) {
    std::string pattern = (fs::temp_directory_path() / "tarneda-example-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ProgramRun run;
        run.failure = "mkdtemp failed";
        return run;
    }
    const fs::path dir(pattern);
    ProgramRun run = tarneda::testing_support::run_tarneda(kSourceDir, dir / "stdout",
                                                           dir / "stderr", args);
    fs::remove_all(dir);
    return run;
}

class ExampleTest : public testing::TestWithParam<Example> {};

TEST_P(ExampleTest, ReportMatchesExpectedOutput) {
    const Example& example = GetParam();
    ASSERT_TRUE(example.error.empty()) << example.error;
    const fs::path expected_path = kExamplesDir / (example.name + ".out");
    ASSERT_TRUE(fs::exists(expected_path)) << "missing " << expected_path;

    const ProgramRun run = run_from_source_dir(example.args);
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, read_file(expected_path)) << run.err;
}

// Both READMEs show every command as a line of its own.
TEST_P(ExampleTest, CommandIsDocumentedInBothReadmes) {
    const Example& example = GetParam();
    ASSERT_TRUE(example.error.empty()) << example.error;
    for (const char* readme : {"examples/README.md", "README.md"}) {
        EXPECT_NE(read_file(kSourceDir / readme).find("    " + example.command + "\n"),
                  std::string::npos)
            << readme << " lacks the line: " << example.command;
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest, testing::ValuesIn(load_examples()),
                         [](const testing::TestParamInfo<Example>& info) {
                             return info.param.name;
                         });

// Every expected report belongs to a listed command, and names are unique.
TEST(ExampleList, EveryExpectedReportHasOneCommand) {
    std::set<std::string> names;
    for (const Example& example : load_examples()) {
        EXPECT_TRUE(names.insert(example.name).second) << "duplicate name " << example.name;
    }
    EXPECT_GE(names.size(), 6U);
    for (const auto& entry : fs::directory_iterator(kExamplesDir)) {
        if (entry.path().extension() == ".out") {
            EXPECT_EQ(names.count(entry.path().stem().string()), 1U)
                << entry.path() << " has no row in examples/commands.txt";
        }
    }
}

// The fragment-pair energies of two-fragment examples, in kJ/mol, as printed by
// tests/data/examples/independent_energies.py (its own readers, typing, EEM
// solve and pair formulas; UFF, GAFF and EEM values from the built-in tables,
// the others from the examples' table files). The report prints 6 decimals, so agreement is checked
// to 1e-6: half a unit of the last printed digit from rounding, plus slack.
struct IndependentEnergies {
    const char* name;
    double electrostatic;
    double repulsion;
    double dispersion;
};

const IndependentEnergies kIndependent[] = {
    {"water_dimer", -26.8975241168, 80.2553231893, -12.6556970132},
    {"water_dimer_lj_table", -26.8975241168, 6.5924979856, -4.0965221460},
    {"water_hexamer", -220.5172735966, 64.4336058612, -32.8541265571},
    {"methanol_water_chg", -26.1409321814, 109.2918130079, -15.8323037786},
    {"methanol_water_gaff", -26.1409321814, 8.6637943702, -6.1625102858},
    {"methanol_water_gjf", -26.1409321814, 8.6637943702, -6.1625102858},
    {"methanol_water_rules", -26.1409321814, 8.6290563440, -5.8828210284},
    {"acetate_water_eem", -43.7519968435, 203.7039713482, -18.8803714477},
};

// Reads "  Elec=...  Rep=...  Disp=...  vdW=...  Total=..." from a report.
std::map<std::string, double> read_total_line(const std::string& report) {
    std::map<std::string, double> values;
    const std::string label = "Total over unique fragment pairs:";
    const std::size_t start = report.find(label);
    if (start == std::string::npos) {
        return values;
    }
    const std::size_t end = report.find('\n', start);
    std::istringstream fields(report.substr(start + label.size(), end - start - label.size()));
    std::string field;
    while (fields >> field) {
        const std::size_t eq = field.find('=');
        if (eq != std::string::npos) {
            values[field.substr(0, eq)] = std::strtod(field.c_str() + eq + 1, nullptr);
        }
    }
    return values;
}

TEST(ExampleEnergies, ReportsAgreeWithIndependentlyComputedEnergies) {
    constexpr double kTolerance = 1e-6;
    for (const IndependentEnergies& expected : kIndependent) {
        SCOPED_TRACE(expected.name);
        const std::string report =
            read_file(kExamplesDir / (std::string(expected.name) + ".out"));
        const std::map<std::string, double> total = read_total_line(report);
        ASSERT_EQ(total.size(), 5U) << "no total line in the expected report";
        EXPECT_NEAR(total.at("Elec"), expected.electrostatic, kTolerance);
        EXPECT_NEAR(total.at("Rep"), expected.repulsion, kTolerance);
        EXPECT_NEAR(total.at("Disp"), expected.dispersion, kTolerance);
        EXPECT_NEAR(total.at("vdW"), expected.repulsion + expected.dispersion, kTolerance);
        EXPECT_NEAR(total.at("Total"),
                    expected.electrostatic + expected.repulsion + expected.dispersion,
                    kTolerance);
    }
}

}  // namespace

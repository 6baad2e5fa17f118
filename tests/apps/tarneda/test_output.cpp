// A whole command line run in-process with its texts kept, and the option
// values that the Python module reads through the driver.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "apps/tarneda/options.hpp"
#include "apps/tarneda/pipeline.hpp"
#include "apps/tarneda/stages.hpp"

namespace {

namespace fs = std::filesystem;

// Root of the source tree, fixed at build time through TARN_SOURCE_DIR; the example paths passed
// to run_captured are relative to it.
const fs::path kSourceDir(TARN_SOURCE_DIR);

// Reads in binary mode so line endings are compared byte for byte with the report; a missing file
// yields an empty string, which makes the comparison fail.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RunCaptured, KeepsReportErrorAndStatusAndLeavesTheStandardStreamsAlone) {
    // run_captured resolves its example paths against the working directory, so the test switches
    // to the source tree and switches back at the end.
    const fs::path previous = fs::current_path();
    fs::current_path(kSourceDir);
    // Saved so the test can confirm that run_captured puts the cout and cerr buffers back after
    // capturing.
    std::streambuf* const out_buffer = std::cout.rdbuf();
    std::streambuf* const err_buffer = std::cerr.rdbuf();

    const tarneda::CapturedRun ok = tarneda::run_captured({"examples/water_dimer.xyz"});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.report, read_file(kSourceDir / "examples" / "water_dimer.out"));
    EXPECT_EQ(ok.error, "");

    const tarneda::CapturedRun eem = tarneda::run_captured(
        {"examples/acetate_water.xyz", "--guess-eem-connectivity", "--frag", "acetate=1-7", "-1",
         "--frag", "water=8-10", "0"});
    EXPECT_EQ(eem.status, 0);
    // Guessing connectivity still succeeds but writes the warning constant, followed by one
    // newline, to the captured error text.
    EXPECT_EQ(eem.error, std::string(tarneda::kGuessedConnectivityWarning) + "\n");

    const tarneda::CapturedRun bad = tarneda::run_captured({"examples/water_dimer.xyz", "--bogus"});
    // A parse failure gives status 2, no report, and an error text prefixed with "tarneda: " and
    // followed by a hint line.
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.report, "");
    EXPECT_EQ(bad.error, "tarneda: unknown option: --bogus\nUse --help for command syntax.\n");

    // The second argument sets the program name, and the report must equal help_text called with
    // that same name.
    const tarneda::CapturedRun help = tarneda::run_captured({"--help"}, "mytool");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.report, tarneda::help_text("mytool"));

    EXPECT_EQ(std::cout.rdbuf(), out_buffer);
    EXPECT_EQ(std::cerr.rdbuf(), err_buffer);
    fs::current_path(previous);
}

TEST(OptionValues, FragAndPrefragValuesReadAsOnTheCommandLine) {
    // The value holds no charge, because on the command line the charge is a separate argument, so
    // charge stays empty.
    const tarneda::NamedSelection named = tarneda::parse_frag_value(" water = 1-3 ");
    EXPECT_EQ(named.name, "water");
    EXPECT_EQ(named.selection, "1-3");
    EXPECT_FALSE(named.charge.has_value());
    const tarneda::PrefragmentSelection pinned = tarneda::parse_prefrag_value("4: 7-9");
    EXPECT_EQ(pinned.id, 4);
    EXPECT_EQ(pinned.selection, "7-9");

    const struct {
        std::string value;
        bool prefrag;
        std::string message;
    } errors[] = {
        {"=1-3", false, "--frag has an empty name before '='"},
        {"name=  ", false, "--frag has an empty atom selection"},
        {"7-9", true, "--prefrag expects <id>:<atom-selection>"},
        {"4: ", true, "--prefrag has an empty atom selection"},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.value);
        try {
            if (c.prefrag) {
                tarneda::parse_prefrag_value(c.value);
            } else {
                tarneda::parse_frag_value(c.value);
            }
            ADD_FAILURE() << "no error";
        } catch (const tarneda::CliError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

}  // namespace

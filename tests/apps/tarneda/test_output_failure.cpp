// A run whose standard output cannot be written (a full disk) must not report
// success.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

namespace fs = std::filesystem;

// One command line for the child process; name labels its trace so a failure shows which case it
// was.
struct Case {
    const char* name;
    std::vector<std::string> args;
};

// Exit status of tarneda run from the source directory with standard output
// on /dev/full; its standard error goes to `err_file`.
int status_with_full_stdout(const std::vector<std::string>& args, const fs::path& err_file) {
    // storage owns the argument strings and argv points into them; the trailing null pointer is
    // the terminator execv requires.
    std::vector<std::string> storage = {"tarneda"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // In the child, every write to /dev/full fails with ENOSPC, which stands in for a full
        // disk on standard output.
        const int out = open("/dev/full", O_WRONLY);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(TARN_SOURCE_DIR) != 0) {
            // _exit skips the atexit handlers and stdio flushing inherited from the test process;
            // 127 marks a failed setup or exec.
            _exit(127);
        }
        // A hung child is killed by SIGALRM after 120 seconds; a death by signal is not WIFEXITED,
        // so the caller gets -1.
        alarm(120);
        execv(TARNEDA_EXE, argv.data());
        _exit(127);
    }
    int wait_status = 0;
    // -1 covers a failed fork, a failed wait and a child ended by a signal, and none of these
    // equals the expected status 1.
    if (pid < 0 || waitpid(pid, &wait_status, 0) != pid || !WIFEXITED(wait_status)) {
        return -1;
    }
    return WEXITSTATUS(wait_status);
}

TEST(OutputFailure, UnwritableStandardOutputIsAFailure) {
    // Without /dev/full there is no way to force write failures, so the test is skipped rather
    // than failed.
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    const std::vector<Case> cases = {
        {"report", {"examples/water_dimer.xyz"}},
        {"help", {"--help"}},
    };
    // Each run reuses this file; O_TRUNC in the child clears it, so each check sees only that
    // run's error text.
    const fs::path err_file = fs::temp_directory_path() / "tarneda-output-failure-stderr";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the report and the help text go to standard output, so both must turn the write
        // failure into exit status 1.
        EXPECT_EQ(status_with_full_stdout(c.args, err_file), 1);
        EXPECT_EQ(tarneda::testing_support::read_whole_file(err_file),
                  "tarneda: failed to write to standard output\n");
    }
    fs::remove(err_file);
}

}  // namespace

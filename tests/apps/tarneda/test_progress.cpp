// The progress line: shown on a terminal for long runs only, and never when
// standard error is not a terminal.

#include "apps/tarneda/progress.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using tarneda::Progress;

/// Every call a run makes, for a progress object writing to `out`.
void run_stages(Progress& progress) {
    progress.stage("reading");
    progress.stage("calculating");
    progress.stage("writing report");
    for (std::uint64_t done = 0; done <= 1000; done += 250) {
        progress.advance(done, 1000);
    }
    progress.clear();
}

TEST(Progress, WithoutATerminalNothingIsWritten) {
    std::ostringstream out;
    {
        Progress progress(false, out, milliseconds(0));
        run_stages(progress);
        progress.stage("calculating", true);
        progress.advance(1, 2);
    }
    EXPECT_EQ(out.str(), "");
}

TEST(Progress, OnATerminalStagesAndPercentagesRewriteOneLine) {
    std::ostringstream out;
    Progress progress(true, out, milliseconds(0));
    run_stages(progress);
    const std::string expected = "tarneda: reading\r"
                                 "tarneda: calculating\r"
                                 "tarneda: writing report\r"
                                 "tarneda: writing report 0%\r"
                                 "tarneda: writing report 25%\r"
                                 "tarneda: writing report 50%\r"
                                 "tarneda: writing report 75%\r"
                                 "tarneda: writing report 100%\r" +
                                 std::string(28, ' ') + "\r";  // cleared at the end
    EXPECT_EQ(out.str(), expected);
}

TEST(Progress, AShorterLineIsPaddedOverTheLongerOne) {
    std::ostringstream out;
    Progress progress(true, out, milliseconds(0));
    progress.stage("calculating");
    progress.stage("charges");
    EXPECT_EQ(out.str(), "tarneda: calculating\rtarneda: charges    \r");
}

TEST(Progress, AShortRunShowsOnlyStagesAnnouncedAsLong) {
    std::ostringstream out;
    Progress progress(true, out, milliseconds(60000));
    run_stages(progress);
    EXPECT_EQ(out.str(), "");
    progress.stage("calculating", true);
    progress.advance(1, 3);
    progress.clear();
    EXPECT_EQ(out.str(), "tarneda: calculating\rtarneda: calculating 33%\r" +
                             std::string(24, ' ') + "\r");
}

TEST(Progress, SamePercentageIsNotRedrawn) {
    std::ostringstream out;
    Progress progress(true, out, milliseconds(0));
    progress.stage("writing report");
    progress.advance(10, 1000);
    progress.advance(11, 1000);
    progress.advance(0, 0);  // nothing to count
    EXPECT_EQ(out.str(), "tarneda: writing report\rtarneda: writing report 1%\r");
}

/// Runs the program with standard error on a pseudo-terminal and returns
/// what arrived there.
std::string terminal_stderr_of_run(const std::vector<std::string>& args, int& status) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return "openpty failed";
    }
    std::vector<std::string> storage = {"tarneda"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open("/dev/null", O_WRONLY);
        if (out < 0 || dup2(out, 1) < 0 || dup2(slave, 2) < 0 || chdir(TARN_SOURCE_DIR) != 0) {
            _exit(127);
        }
        close(master);
        alarm(120);
        execv(TARNEDA_EXE, argv.data());
        _exit(127);
    }
    close(slave);
    std::string text;
    char buffer[4096];
    pollfd poll_fd{master, POLLIN, 0};
    // Read until the child has closed the terminal (EIO on Linux).
    while (poll(&poll_fd, 1, 120000) > 0) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(master);
    int wait_status = 0;
    status = waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)
                 ? WEXITSTATUS(wait_status)
                 : -1;
    return text;
}

TEST(Progress, AShortRunOnATerminalWritesNothingExtra) {
    int status = -1;
    EXPECT_EQ(terminal_stderr_of_run({"examples/water_dimer.xyz"}, status), "");
    EXPECT_EQ(status, 0);
    // An error still ends with its usual lines, with no progress text before them.
    const std::string err = terminal_stderr_of_run({"no-such-file.xyz"}, status);
    EXPECT_EQ(err.rfind("tarneda: ", 0), 0u) << err;
    EXPECT_EQ(status, 2);
}

}  // namespace

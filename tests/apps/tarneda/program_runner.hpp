#pragma once
// Runs the built tarneda program as a child process for the driver tests.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarneda::testing_support {

struct ProgramRun {
    std::string out;
    std::string err;
    int status = -1;
    std::string failure;  // how the process ended when not by exit()
};

inline std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Runs the program as "tarneda" with `args` inside `work`, standard input
/// from /dev/null and its output captured into `out_file` and `err_file`.
/// A run that hangs is killed after two minutes instead of blocking the suite.
inline ProgramRun run_tarneda(const std::filesystem::path& work,
                              const std::filesystem::path& out_file,
                              const std::filesystem::path& err_file,
                              const std::vector<std::string>& args) {
    std::vector<std::string> argv_storage = {"tarneda"};
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argv_storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string exe = TARNEDA_EXE;

    ProgramRun run;
    const pid_t pid = fork();
    if (pid < 0) {
        run.failure = "fork failed";
        return run;
    }
    if (pid == 0) {
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(work.c_str()) != 0) {
            _exit(127);
        }
        alarm(120);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int wait_status = 0;
    if (waitpid(pid, &wait_status, 0) != pid) {
        run.failure = "waitpid failed";
    } else if (WIFEXITED(wait_status)) {
        run.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        run.failure = "killed by signal " + std::to_string(WTERMSIG(wait_status));
    }
    run.out = read_whole_file(out_file);
    run.err = read_whole_file(err_file);
    return run;
}

}  // namespace tarneda::testing_support

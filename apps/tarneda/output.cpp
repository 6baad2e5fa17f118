/*
 * Routes diagnostics either to the calling thread's innermost capture or to standard error, and
 * runs a whole command line in-process with its output kept in strings. DiagnosticCapture swaps a
 * thread-local pointer and puts the old one back when it ends, so captures must end in the reverse
 * order of their creation. run_captured builds its own argv, redirects both standard streams under
 * a process-wide mutex and installs a null capture, so diagnostics land in the error text.
 */
#include "apps/tarneda/output.hpp"

#include <iostream>
#include <mutex>
#include <sstream>

#include "apps/tarneda/pipeline.hpp"

namespace tarneda {

namespace {

/// The innermost active capture of this thread, if any.
thread_local std::vector<tarn::model::Diagnostic>* captured_diagnostics = nullptr;

/// Points a standard stream at another buffer, with a clean state, and puts
/// the old buffer and state back when it ends.
class StreamRedirect {
public:
    // The initialisers run in member order: the error state is saved before rdbuf swaps the
    // buffer, and the swap returns the old buffer kept in previous_.
    StreamRedirect(std::ostream& stream, std::streambuf* buffer)
        : stream_(stream), state_(stream.rdstate()), previous_(stream.rdbuf(buffer)) {
        stream_.clear();
    }
    ~StreamRedirect() {
        stream_.rdbuf(previous_);
        // Putting the saved flags back keeps failures hit while writing into the temporary buffer
        // off the real stream.
        stream_.clear(state_);
    }
    StreamRedirect(const StreamRedirect&) = delete;
    StreamRedirect& operator=(const StreamRedirect&) = delete;

private:
    std::ostream& stream_;
    std::ios_base::iostate state_;
    std::streambuf* previous_;
};

}  // namespace

void report_diagnostics(const std::vector<tarn::model::Diagnostic>& diagnostics) {
    if (captured_diagnostics != nullptr) {
        captured_diagnostics->insert(captured_diagnostics->end(), diagnostics.begin(),
                                     diagnostics.end());
        return;
    }
    tarn::model::print_diagnostics(diagnostics);
}

DiagnosticCapture::DiagnosticCapture(std::vector<tarn::model::Diagnostic>& sink)
    : DiagnosticCapture(&sink) {}

DiagnosticCapture::DiagnosticCapture(std::vector<tarn::model::Diagnostic>* sink)
    : previous_(captured_diagnostics) {
    captured_diagnostics = sink;
}

DiagnosticCapture::~DiagnosticCapture() { captured_diagnostics = previous_; }

CapturedRun run_captured(const std::vector<std::string>& arguments, const std::string& program) {
    static std::mutex standard_streams;
    // std::cout and std::cerr are shared by every thread, so two runs at once would swap each
    // other's buffers; the static mutex makes them take turns.
    const std::lock_guard<std::mutex> lock(standard_streams);
    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(program);
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (std::string& argument : storage) {
        // argv points into the strings of storage, so storage must outlive the run; the trailing
        // null follows the C argv convention.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    std::ostringstream out;
    std::ostringstream err;
    CapturedRun result;
    {
        const StreamRedirect out_redirect(std::cout, out.rdbuf());
        const StreamRedirect err_redirect(std::cerr, err.rdbuf());
        // Diagnostics of a captured run go to its error text, as in the program.
        const DiagnosticCapture none(nullptr);
        result.status = run(static_cast<int>(storage.size()), argv.data(), false);
    }
    // The redirects ended at the closing brace above, so the streams point at their own buffers
    // again before the text is taken.
    result.report = std::move(out).str();
    result.error = std::move(err).str();
    return result;
}

}  // namespace tarneda

// Replays the command-line transcripts stored under transcripts/: each case
// gives the arguments, the input files, and the exact standard output,
// standard error and exit status of one run of the program.

#include <gtest/gtest.h>

#include "program_runner.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.hpp"

namespace {

namespace fs = std::filesystem;

// A file written under the run directory before the program starts, with its content written byte
// for byte.
struct TranscriptFile {
    std::string path;  // relative to the run directory
    std::string content;
};

// expected_status stays -1 until a "--- status" line is read. A non-empty pending skips the case,
// and a non-empty error fails it.
struct Transcript {
    std::string name;
    std::string source;  // "file:line" of the case header
    std::string pending;
    std::vector<std::string> args;
    std::vector<TranscriptFile> files;
    std::string expected_stdout;
    std::string expected_stderr;
    int expected_status = -1;
    std::string error;  // a malformed case fails with this text
};

// Names the case in test listings instead of a byte dump.
void PrintTo(const Transcript& transcript, std::ostream* os) {
    *os << transcript.source;
}

using tarneda::testing_support::read_whole_file;

std::string read_file(const fs::path& path) {
    return read_whole_file(path);
}

std::vector<std::string> lines_of(const std::string& text) {
    return tarn::core::text::split_lines(text);
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& text, const std::string& suffix) {
    // The text must be strictly longer than the suffix. For example, "x.txt noeol" ends with "
    // noeol", but " noeol" on its own does not.
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Every line feed preceded by a carriage return.
std::string with_crlf(const std::string& text) {
    // Inserts "\r" before every "\n" without checking what is already there: "a\nb" becomes
    // "a\r\nb", and an existing "\r\n" would become "\r\r\n".
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Lines starting with "=== " or "--- " end any content block.
bool is_directive(const std::string& line) {
    return starts_with(line, "=== ") || starts_with(line, "--- ");
}

// A content line starting with a backslash loses it, so content can hold
// lines that look like directives.
std::string unescape(const std::string& line) {
    // Only one backslash is removed: "\\--- x" becomes "--- x", while "\\\\x" keeps one backslash.
    return !line.empty() && line[0] == '\\' ? line.substr(1) : line;
}

// Rejects empty paths, absolute paths and any ".." component. "sub/x.xyz" passes; "../x" and
// "a/../b" fail.
bool safe_relative_path(const std::string& path) {
    const fs::path p(path);
    if (path.empty() || p.is_absolute()) {
        return false;
    }
    return std::none_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

// Parses one transcript file into cases; see transcripts/README.md.
std::vector<Transcript> parse_transcripts(const std::string& text, const std::string& file) {
    std::vector<Transcript> cases;
    const std::vector<std::string> lines = lines_of(text);
    std::size_t i = 0;
    // Only the first error of a case is kept. i + 1 is the 1-based number of the line being read
    // when fail is called.
    const auto fail = [&](Transcript& t, const std::string& what) {
        if (t.error.empty()) {
            t.error = file + ":" + std::to_string(i + 1) + ": " + what;
        }
    };
    // The content lines after a block directive, up to the next directive.
    const auto block = [&](bool keep_last_line_feed) {
        std::string content;
        while (i < lines.size() && !is_directive(lines[i])) {
            content += unescape(lines[i]) + "\n";
            ++i;
        }
        if (!keep_last_line_feed && !content.empty()) {
            content.pop_back();
        }
        return content;
    };
    while (i < lines.size()) {
        const std::string& line = lines[i];
        // Blank lines and '#' lines are skipped only between cases and right after a case header;
        // inside a block they are content.
        if (line.empty() || line[0] == '#') {
            ++i;
            continue;
        }
        if (!starts_with(line, "=== case ")) {
            // A stray line becomes a case of its own, named malformed_N after its position, so the
            // fault shows up as a failing test.
            Transcript stray;
            stray.name = "malformed_" + std::to_string(cases.size());
            fail(stray, "expected '=== case <name>', got '" + line + "'");
            cases.push_back(stray);
            ++i;
            continue;
        }
        Transcript t;
        // Drops the 9 characters of "=== case ".
        t.name = line.substr(9);
        t.source = file + ":" + std::to_string(i + 1);
        ++i;
        while (i < lines.size() && (lines[i].empty() || lines[i][0] == '#')) {
            ++i;
        }
        bool ended = false;
        // A case ends at its status line. A line that is not a "--- " directive before that,
        // including the next "=== case", stops the case with an error.
        while (i < lines.size() && !ended) {
            const std::string directive = lines[i];
            if (!starts_with(directive, "--- ")) {
                fail(t, "expected a '--- ' directive, got '" + directive + "'");
                break;
            }
            // kind is the first word after "--- ", and rest is what follows it with leading
            // whitespace removed.
            std::istringstream words(directive.substr(4));
            std::string kind;
            words >> kind;
            std::string rest;
            std::getline(words >> std::ws, rest);
            // A file's path may be followed by the flags noeol and crlf.
            bool noeol = rest == "noeol";
            bool crlf = false;
            std::string path = rest;
            while (kind == "file") {
                if (ends_with(path, " noeol") && !noeol) {
                    noeol = true;
                } else if (ends_with(path, " crlf") && !crlf) {
                    crlf = true;
                } else {
                    break;
                }
                // Cuts the path at its last space, which is the space before the flag just found.
                path.erase(path.find_last_of(' '));
            }
            ++i;
            if (kind == "args") {
                // The block keeps its final line feed and is then split into lines, so an empty
                // line becomes an empty argument.
                std::string content = block(true);
                for (const std::string& arg : lines_of(content)) {
                    t.args.push_back(arg);
                }
            } else if (kind == "file") {
                // An unsafe path records an error, but its block is still read so parsing can
                // continue at the next directive.
                if (!safe_relative_path(path)) {
                    fail(t, "file path must be relative and stay inside the run directory");
                }
                std::string content = block(!noeol);
                if (crlf) {
                    content = with_crlf(content);
                }
                t.files.push_back({path, content});
            } else if (kind == "stdout") {
                t.expected_stdout = block(!noeol);
            } else if (kind == "stderr") {
                t.expected_stderr = block(!noeol);
            } else if (kind == "pending") {
                // A pending directive with no reason still marks the case as pending.
                t.pending = rest.empty() ? "pending" : rest;
            } else if (kind == "status") {
                char* end = nullptr;
                // Rejects empty text, trailing characters and values outside 0..255. For "two",
                // strtol stops at 't', so end does not point at the terminator.
                const long status = std::strtol(rest.c_str(), &end, 10);
                if (rest.empty() || *end != '\0' || status < 0 || status > 255) {
                    fail(t, "status must be a number from 0 to 255");
                }
                // The value is stored even when invalid, because the error set above already fails
                // the case.
                t.expected_status = static_cast<int>(status);
                ended = true;
            } else {
                fail(t, "unknown directive '" + directive + "'");
                // Consumes the unknown directive's block so parsing resumes at the next directive.
                block(true);
            }
        }
        // A case that reaches the end of the file, or breaks off, before a status line gets this
        // error unless an earlier one was kept.
        if (!ended) {
            fail(t, "case '" + t.name + "' has no '--- status N' line");
        }
        cases.push_back(t);
    }
    return cases;
}

std::vector<Transcript> load_all_transcripts() {
    const fs::path dir = fs::path(TARN_SOURCE_DIR) / "tests" / "apps" / "tarneda" / "transcripts";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // Only regular files ending in ".txt" are read. They are sorted so cases keep the same
        // order on every run.
        if (entry.is_regular_file() && entry.path().extension() == ".txt") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<Transcript> all;
    std::set<std::string> names;
    for (const fs::path& file : files) {
        for (Transcript& t : parse_transcripts(read_file(file), file.filename().string())) {
            // Case names become test names, so they may hold only letters, digits and '_'. An
            // invalid name is replaced by invalid_name_N, and a duplicate gets a "_duplicate_N"
            // suffix and an error, which keeps every test name unique.
            const bool valid_name =
                !t.name.empty() && std::all_of(t.name.begin(), t.name.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
                });
            if (!valid_name) {
                t.error = t.source + ": case names use letters, digits and '_' only";
                t.name = "invalid_name_" + std::to_string(all.size());
            }
            if (!names.insert(t.name).second) {
                t.error = t.source + ": duplicate case name '" + t.name + "'";
                t.name += "_duplicate_" + std::to_string(all.size());
                names.insert(t.name);
            }
            all.push_back(t);
        }
    }
    return all;
}

using tarneda::testing_support::ProgramRun;
using tarneda::testing_support::run_tarneda;

class TranscriptTest : public testing::TestWithParam<Transcript> {};

TEST_P(TranscriptTest, Replays) {
    const Transcript& t = GetParam();
    // A malformed case fails before the pending check, so a pending case must still parse.
    ASSERT_TRUE(t.error.empty()) << t.error;
    if (!t.pending.empty()) {
        GTEST_SKIP() << t.source << ": " << t.pending;
    }
    SCOPED_TRACE(t.source);

    std::string pattern = (fs::temp_directory_path() / "tarneda-transcript-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is
    // passed.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root(pattern);
    // Case files go under root/run, while the stdout and stderr captures sit in root beside it,
    // outside the program's run directory.
    const fs::path work = root / "run";
    fs::create_directories(work);
    for (const TranscriptFile& file : t.files) {
        const fs::path path = work / file.path;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << file.content;
    }

    const ProgramRun result = run_tarneda(work, root / "stdout", root / "stderr", t.args);
    // The temporary tree is removed before any expectation is checked.
    fs::remove_all(root);

    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.out, t.expected_stdout);
    EXPECT_EQ(result.err, t.expected_stderr);
    EXPECT_EQ(result.status, t.expected_status);
}

// Each test takes its case's name, which the loader has already made valid and unique.
INSTANTIATE_TEST_SUITE_P(Cases, TranscriptTest, testing::ValuesIn(load_all_transcripts()),
                         [](const testing::TestParamInfo<Transcript>& info) {
                             return info.param.name;
                         });

// The case-file reader itself, on inline text.
TEST(TranscriptFormat, ReadsBlocksEscapesAndEndOfLineFlags) {
    // Traced: "sub/x.xyz noeol" keeps "--- not a directive\nlast" without its final newline. The
    // crlf flags turn "a\nb" into "a\r\nb" and "d\n" into "d\r\n". The empty stdout block gives
    // "", and the blank line inside stderr gives "tarneda: message\n\n".
    const std::string text =
        "# comment\n"
        "=== case sample\n"
        "# about the case\n"
        "--- args\n"
        "--frag\n"
        "\n"
        "x.xyz\n"
        "--- file sub/x.xyz noeol\n"
        "\\--- not a directive\n"
        "last\n"
        "--- file w.txt crlf noeol\n"
        "a\n"
        "b\n"
        "--- file v.txt noeol crlf\n"
        "c\n"
        "--- file u.txt crlf\n"
        "d\n"
        "--- stdout\n"
        "--- stderr\n"
        "tarneda: message\n"
        "\n"
        "--- status 2\n"
        "\n"
        "=== case second\n"
        "--- pending loader\n"
        "--- status 0\n";
    const std::vector<Transcript> cases = parse_transcripts(text, "t.txt");
    ASSERT_EQ(cases.size(), 2u);
    const Transcript& a = cases[0];
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.name, "sample");
    EXPECT_EQ(a.args, (std::vector<std::string>{"--frag", "", "x.xyz"}));
    ASSERT_EQ(a.files.size(), 4u);
    EXPECT_EQ(a.files[0].path, "sub/x.xyz");
    EXPECT_EQ(a.files[0].content, "--- not a directive\nlast");
    EXPECT_EQ(a.files[1].path, "w.txt");
    EXPECT_EQ(a.files[1].content, "a\r\nb");
    EXPECT_EQ(a.files[2].path, "v.txt");
    EXPECT_EQ(a.files[2].content, "c");
    EXPECT_EQ(a.files[3].path, "u.txt");
    EXPECT_EQ(a.files[3].content, "d\r\n");
    EXPECT_EQ(a.expected_stdout, "");
    EXPECT_EQ(a.expected_stderr, "tarneda: message\n\n");
    EXPECT_EQ(a.expected_status, 2);
    EXPECT_EQ(cases[1].pending, "loader");
    EXPECT_EQ(cases[1].error, "");
}

TEST(TranscriptFormat, MalformedCasesCarryAnError) {
    // Each text must produce at least one case, and the first case must carry an error.
    const std::vector<std::string> bad = {
        "=== case a\n--- args\nx\n",                  // no status
        "=== case a\n--- status two\n",               // bad status
        "=== case a\n--- file ../x\n--- status 0\n",  // escapes the run directory
        "=== case a\n--- output\n--- status 0\n",     // unknown directive
        "stray\n",
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        const std::vector<Transcript> cases = parse_transcripts(text, "t.txt");
        ASSERT_FALSE(cases.empty());
        EXPECT_NE(cases[0].error, "");
    }
}

}  // namespace

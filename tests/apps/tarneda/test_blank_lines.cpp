// Blank-looking lines in every section of every reader: form feed, vertical
// tab, a lone carriage return, NUL, the bytes 0xA0 and 0x85, tabs. Each
// fixture gets one such line inserted before each of its lines and at its
// end, and every read must end in a result or a clear error. The reads run
// in a child process, so a crash fails the test instead of ending it.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "program_runner.hpp"
#include "chem/bond/bond_detector.hpp"
#include "chem/forcefield/atom_type_rules.hpp"
#include "chem/forcefield/lj_file.hpp"
#include "chem/mol/io.hpp"
#include "chem/mol/molblock.hpp"
#include "chem/mol/mol2.hpp"
#include "chem/mol/pdb.hpp"
#include "chem/mol/sdf.hpp"
#include "input/gaussian/gjf_parser.hpp"
#include "structure/xyz_parser.hpp"

namespace {

namespace fs = std::filesystem;
namespace gaussian = tarn::input::gaussian;
namespace mol = tarn::chem::mol;
namespace forcefield = tarn::chem::forcefield;

// Root of the fixture files, taken from the build-time macro TARN_TEST_DATA_DIR; a fixture that
// cannot be opened reads as empty text, which the test rejects before any read.
const fs::path kData = fs::path(TARN_TEST_DATA_DIR);

// Binary mode keeps carriage returns and high bytes exactly as stored. A file that fails to open
// gives an empty string, because the iterator range over its unopened buffer is empty.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// name appears only in failure messages; line is the inserted text without its newline, which
// with_line_inserted adds.
struct BlankLook {
    const char* name;
    std::string line;
};

// The NUL entry is built with std::string(1, '\0') because a string literal would end at its first
// NUL and give an empty line.
const BlankLook kBlankLooks[] = {
    {"form feed", "\f"},
    {"vertical tab", "\v"},
    {"form feed and vertical tab", "\f\v\f"},
    {"blanks around a form feed", " \t\f \r"},
    {"lone carriage return", "\r"},
    {"NUL", std::string(1, '\0')},
    {"byte 0xA0", "\xa0"},
    {"byte 0x85", "\x85"},
    {"UTF-8 no-break space", "\xc2\xa0"},
    {"tabs", "\t\t"},
};

/// Reads one text; true when it ends in a result or a clear error.
using Read = std::function<bool(const std::string&)>;

// read receives the whole altered fixture and returns true for a result or a clear error; an
// exception it lets out counts as unclear in read_all_in_child.
struct Reader {
    const char* name;
    std::string fixture;
    Read read;
};

// A failed result counts as clear when the first entry of its errors has a non-empty message.
template <typename Result>
bool mol_result_is_clear(const Result& result) {
    return result.success() || !result.errors.front().message.empty();
}

bool xyz_result_is_clear(const tarn::structure::XyzParseResult& result) {
    return result.success || !result.error_message.empty();
}

// Any exception other than GJFParseException leaves this function and is caught by
// read_all_in_child as an unclear read. A GJF error counts as clear only when what() is longer
// than the prefix text, so an error carrying nothing after a prefix of that length fails.
bool gjf_read_is_clear(const std::string& text) {
    try {
        gaussian::GJFParser::parse_string_multi(text);
    } catch (const gaussian::GJFParseException& error) {
        return std::string(error.what()).size() > std::string("GJF Parse Error: ").size();
    }
    return true;
}

// Any status other than Failed counts as a result; Failed needs at least one diagnostic to count
// as clear.
bool lj_result_is_clear(const forcefield::LJTableParseResult& result) {
    return result.status != forcefield::LJTableParseStatus::Failed || !result.diagnostics.empty();
}

const char kWaterXyz[] =
    "3\n"
    "water\n"
    "O 0.000 0.000 0.117\n"
    "H 0.000 0.757 -0.467\n"
    "H 0.000 -0.757 -0.467\n";

const char kWaterChg[] =
    "O 0.000 0.000 0.117 -0.834\n"
    "H 0.000 0.757 -0.467 0.417\n"
    "H 0.000 -0.757 -0.467 0.417\n";

const char kWaterMolBlock[] =
    "water\n"
    "  hand-written\n"
    "\n"
    "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.1170 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    0.0000    0.7570   -0.4670 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    0.0000   -0.7570   -0.4670 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0\n"
    "  1  3  1  0\n"
    "M  CHG  1   1   0\n"
    "M  END\n";

const char kSobtopTable[] =
    "; custom atom type\n"
    "X1 1.9 0.1\n"
    "; GAFF atom type\n"
    "c3 1.908 0.1094 ; sp3 carbon\n";

const char kRules[] =
    "; water\n"
    "$OW -0.834\n"
    "element O\n"
    "nbond 2\n"
    "\n"
    "$HW 0.417\n"
    "element H\n";

const char kRadii[] =
    "# element radius\n"
    "O 0.66\n"
    "H 0.31\n";

// Each entry pairs a fixture with a reader; several XYZ entries share parse_string so that
// trajectory, extended and CHG layouts each get every insertion point.
std::vector<Reader> readers() {
    using tarn::structure::parse_string;
    std::vector<Reader> out = {
        {"XYZ", kWaterXyz, [](const std::string& t) { return xyz_result_is_clear(parse_string(t)); }},
        {"XYZ trajectory", read_text(kData / "xyz/ase_water_traj.xyz"),
         [](const std::string& t) { return xyz_result_is_clear(parse_string(t)); }},
        {"extended XYZ", read_text(kData / "xyz/ase_ions_cell_traj.extxyz"),
         [](const std::string& t) { return xyz_result_is_clear(parse_string(t)); }},
        {"extended XYZ with forces", read_text(kData / "xyz/ase_water_energy_forces.extxyz"),
         [](const std::string& t) { return xyz_result_is_clear(parse_string(t)); }},
        {"CHG", kWaterChg,
         [](const std::string& t) { return xyz_result_is_clear(parse_string(t)); }},
        {"MolBlock", kWaterMolBlock,
         [](const std::string& t) { return mol_result_is_clear(mol::parseMolBlock(t)); }},
        {"SDF", read_text(kData / "mol/pubchem_trim.sdf"),
         [](const std::string& t) { return mol_result_is_clear(mol::parseSdf(t)); }},
        {"MOL2", read_text(kData / "mol/sybyl_substructure.mol2"),
         [](const std::string& t) { return mol_result_is_clear(mol::parseMol2(t)); }},
        {"PDB", read_text(kData / "mol/6c83_trim.pdb"),
         [](const std::string& t) { return mol_result_is_clear(mol::parsePdb(t)); }},
        {"LJ table, Sobtop layout", kSobtopTable,
         [](const std::string& t) {
             return lj_result_is_clear(forcefield::parse_lj_parameter_table(t, {}, "t.lj"));
         }},
        {"LJ table, GROMACS layout", read_text(kData / "forcefield/oplsaa_ffnonbonded_trimmed.itp"),
         [](const std::string& t) {
             return lj_result_is_clear(forcefield::parse_lj_parameter_table(t, {}, "t.itp"));
         }},
        {"rule file", kRules,
         [](const std::string& t) {
             // The rule parser's return value is ignored, so this read fails only by throwing,
             // crashing or hanging.
             forcefield::parse_atom_type_rules(t, "r.dat");
             return true;
         }},
        {"radii file", kRadii,
         [](const std::string& t) {
             // As with the rule file, only a throw, crash or hang of loadRadiiText fails this
             // read.
             tarn::chem::bond::BondDetector detector;
             detector.loadRadiiText(t);
             return true;
         }},
    };
    // Gaussian inputs are read from the gjf data folder and checked with gjf_read_is_clear.
    for (const char* name : {"methanol_oniom.gjf", "phenol_obabel_bonds.gjf",
                             "water_dimer_fragments_crlf.gjf", "link1_three_jobs.com"}) {
        out.push_back({name, read_text(kData / "gaussian/gjf" / name), gjf_read_is_clear});
    }
    return out;
}

// Splits after each '\n' and keeps it in the piece, so joining the pieces gives back the text byte
// for byte. For example, "a\nb" gives {"a\n", "b"}, and an empty text gives no lines.
std::vector<std::string> split_keeping_feeds(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        const std::size_t end = feed == std::string::npos ? text.size() : feed + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

/// The fixture with `blank` as a line of its own before line `at` (at the
/// end when `at` is the number of lines).
std::string with_line_inserted(const std::vector<std::string>& lines, std::size_t at,
                               const std::string& blank) {
    // Only the last piece can lack a '\n'. An insertion before any piece therefore follows a
    // complete line and lands on a line of its own.
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == at) {
            out += blank + "\n";
        }
        out += lines[i];
    }
    // For the end position, a missing final newline is added first. For example, {"a\n", "b"} with
    // at = 2 gives "a\nb\n" followed by the blank and "\n".
    if (at == lines.size()) {
        if (!out.empty() && out.back() != '\n') {
            out += '\n';
        }
        out += blank + "\n";
    }
    return out;
}

/// How a child that read every variant of one fixture ended.
struct ChildOutcome {
    bool exited = false;
    int status = -1;
    int signal = 0;
    long position = -1;  ///< the insertion point being read when it ended
};

/// Reads every insertion of `blank` into the fixture in one child process.
/// The child exits 0 when every read ended clearly, 1 at the first that did
/// not; the position being read is kept in shared memory, so a crash names it.
ChildOutcome read_all_in_child(const Reader& reader, const std::string& blank) {
    // An anonymous shared mapping stays shared after fork, so the child's writes to position are
    // visible to the parent even after the child dies.
    void* shared = mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                        -1, 0);
    // Without the mapping the default outcome has exited false, which the test reports as a
    // failure.
    if (shared == MAP_FAILED) {
        return {};
    }
    // Volatile keeps each store in program order before the read it guards, so a crash leaves the
    // position of the read that crashed.
    auto* position = static_cast<volatile long*>(shared);
    *position = -1;
    const std::vector<std::string> lines = split_keeping_feeds(reader.fixture);
    ChildOutcome outcome;
    // If fork fails, pid is negative, waitpid is skipped, and the outcome keeps exited false,
    // which the test reports as a failure.
    const pid_t pid = fork();
    if (pid == 0) {
        // SIGALRM's default action ends the child, so a read that loops forever shows up as a
        // signal instead of stalling the suite.
        alarm(60);
        // The bound is inclusive so that the insertion after the last line is also read.
        for (std::size_t at = 0; at <= lines.size(); ++at) {
            *position = static_cast<long>(at);
            bool clear = false;
            try {
                clear = reader.read(with_line_inserted(lines, at, blank));
            } catch (...) {
                clear = false;
            }
            if (!clear) {
                // _exit skips atexit handlers and destructors, so the child does not flush or
                // rerun the parent's test framework state.
                _exit(1);
            }
        }
        _exit(0);
    }
    int wait_status = 0;
    if (pid > 0 && waitpid(pid, &wait_status, 0) == pid) {
        outcome.exited = WIFEXITED(wait_status);
        outcome.status = outcome.exited ? WEXITSTATUS(wait_status) : -1;
        outcome.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    }
    // The shared value is read only after waitpid, when the child can no longer write it.
    outcome.position = *position;
    munmap(shared, sizeof(long));
    return outcome;
}

TEST(BlankLookingLines, EveryReaderEveryLineEndsInAResultOrAClearError) {
    for (const Reader& reader : readers()) {
        // An empty fixture means its file could not be read; with nothing to insert into, the loop
        // below would test nothing.
        ASSERT_FALSE(reader.fixture.empty()) << reader.name << ": fixture missing";
        for (const BlankLook& blank : kBlankLooks) {
            const ChildOutcome outcome = read_all_in_child(reader, blank.line);
            EXPECT_TRUE(outcome.exited && outcome.status == 0)
                << reader.name << ", " << blank.name << " before line " << outcome.position + 1
                << ": "
                << (outcome.exited ? "no result and no clear error"
                                   : "killed by signal " + std::to_string(outcome.signal));
        }
    }
}

// The program end to end on a Gaussian input with a page break in its
// connectivity section and an XYZ file with one after its atoms.
TEST(BlankLookingLines, TheProgramEndsWithAStatusNotASignal) {
    using tarneda::testing_support::run_tarneda;
    // The process id makes the work directory unique to this run.
    const fs::path work = fs::temp_directory_path() / ("tarn_blank_lines_" + std::to_string(getpid()));
    fs::create_directories(work);
    // The "\f\v" line sits inside the connectivity block that geom=connectivity asks the program
    // to read.
    std::ofstream(work / "dimer.gjf", std::ios::binary)
        << "%chk=dimer.chk\n# hf/sto-3g geom=connectivity\n\nwater dimer\n\n0 1\n"
           "O -1.551007 -0.114520 0.000000\nH -1.934259 0.762503 0.000000\n"
           "H -0.599677 0.040712 0.000000\nO 1.350625 0.111469 0.000000\n"
           "H 1.680398 -0.373741 -0.758561\nH 1.680398 -0.373741 0.758561\n\n"
           "1 2 1.0 3 1.0\n\f\v\n2\n3\n4 5 1.0 6 1.0\n5\n6\n\n";
    // A form-feed line follows the last of the six atom lines of the single frame.
    std::ofstream(work / "dimer.xyz", std::ios::binary)
        << "6\nwater dimer\nO -1.551007 -0.114520 0.000000\nH -1.934259 0.762503 0.000000\n"
           "H -0.599677 0.040712 0.000000\nO 1.350625 0.111469 0.000000\n"
           "H 1.680398 -0.373741 -0.758561\nH 1.680398 -0.373741 0.758561\n\f\n";
    for (const char* input : {"dimer.gjf", "dimer.xyz"}) {
        SCOPED_TRACE(input);
        const auto run = run_tarneda(work, work / "out.txt", work / "err.txt", {input});
        // An empty failure means the child ended through exit(); a signal, including the runner's
        // alarm, would fill it.
        EXPECT_EQ(run.failure, "");
        // A non-zero status passes only when the program wrote something to standard error.
        EXPECT_TRUE(run.status == 0 || !run.err.empty()) << run.status;
    }
    // Removes the work directory and both generated inputs.
    fs::remove_all(work);
}

}  // namespace

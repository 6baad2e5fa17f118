// The run's stages over one record: what each stage leaves in the record,
// the events they hand to the caller's sink (and that nothing is printed),
// failures kept in the record, and whole runs on several threads at once.

#include "apps/tarneda/stages.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/tarneda/pipeline.hpp"

namespace {

namespace fs = std::filesystem;
using tarn::model::Diagnostic;
using tarn::model::DiagnosticSeverity;
using tarneda::RunRecord;
using tarneda::RunStatus;

// Expected reports are read from this folder and compared with the program's output byte for byte.
const fs::path kExamples = fs::path(TARN_SOURCE_DIR) / "examples";

/// Inputs are named as the examples' commands name them, from the source
/// root (the tests' working directory), since the report shows the path.
std::string input(const std::string& name) { return "examples/" + name; }

// Reads in binary mode, so line endings reach the comparison unchanged.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The code is always "w". Formatted, the warning reads "[warning] w: MESSAGE", as the expected
// texts below show.
Diagnostic warning(const std::string& message) {
    return {DiagnosticSeverity::Warning, "w", message};
}

/// Every event, in order, as text: "stage NAME", "advance DONE/TOTAL",
/// "diagnostic LINE", "finish".
class EventLog : public tarneda::RunSink {
public:
    std::vector<std::string> events;

    // Logs one event per diagnostic, using the library's own formatter, so the expected lines
    // match what the stream sink prints.
    void diagnostics(const std::vector<Diagnostic>& list) override {
        for (const Diagnostic& diagnostic : list) {
            events.push_back("diagnostic " + tarn::model::format_diagnostic(diagnostic));
        }
    }
    // The bool argument is ignored; only the stage name is logged.
    void stage(std::string_view name, bool) override {
        events.push_back("stage " + std::string(name));
    }
    void advance(std::uint64_t done, std::uint64_t total) override {
        events.push_back("advance " + std::to_string(done) + "/" + std::to_string(total));
    }
    void finish() override { events.push_back("finish"); }
};

// Each input is named "examples/NAME"; every other option keeps its default.
RunRecord record_for(const std::vector<std::string>& inputs) {
    RunRecord record;
    for (const std::string& name : inputs) {
        record.options.inputs.push_back(input(name));
    }
    return record;
}

/// The acetate example: charges from EEM over guessed bonds, which warns.
RunRecord acetate_record() {
    // Guessed bonds plus two fragments: atoms 1-7 as acetate with charge -1 and atoms 8-10 as
    // water with charge 0. These match the "--frag" arguments passed to run_captured below.
    RunRecord record = record_for({"acetate_water.xyz"});
    record.options.guess_eem_connectivity = true;
    tarneda::NamedSelection acetate;
    acetate.name = "acetate";
    acetate.selection = "1-7";
    acetate.charge = -1;
    tarneda::NamedSelection water;
    water.name = "water";
    water.selection = "8-10";
    water.charge = 0;
    record.options.fragments = {acetate, water};
    return record;
}

TEST(RunSink, StreamSinkErasesTheProgressLineBeforeEachDiagnostic) {
    std::ostringstream out;
    // Progress is on with a zero interval. The traced output shows each stage line ending in "\r".
    // Before diagnostics are printed, the line is blanked with as many spaces as "tarneda:
    // reading" has characters (16), and the empty diagnostics list writes nothing. The 1/4 advance
    // shows "25%", and finish blanks all 24 characters of "tarneda: calculating 25%".
    tarneda::StreamSink sink(out, true, std::chrono::milliseconds(0));
    sink.stage("reading", false);
    sink.diagnostics({warning("first"), warning("second")});
    sink.diagnostics({});
    sink.stage("calculating", false);
    sink.advance(1, 4);
    sink.finish();
    EXPECT_EQ(out.str(),
              "tarneda: reading\r"
              "                \r"
              "[warning] w: first\n[warning] w: second\n"
              "tarneda: calculating\r"
              "tarneda: calculating 25%\r"
              "                        \r");

    std::ostringstream quiet;
    // With progress off, stage and finish write nothing, so only the diagnostic line appears.
    tarneda::StreamSink no_progress(quiet, false, std::chrono::milliseconds(0));
    no_progress.stage("reading", true);
    no_progress.diagnostics({warning("only")});
    no_progress.finish();
    EXPECT_EQ(quiet.str(), "[warning] w: only\n");
}

TEST(RunSink, CollectorsKeepTheOrderAndRecordingPassesEverythingOn) {
    std::vector<Diagnostic> collected;
    // The collector appends diagnostics from every call in arrival order and ignores stage events,
    // giving three entries with "c" last.
    tarneda::DiagnosticCollector collector(collected);
    collector.diagnostics({warning("a")});
    collector.stage("reading", false);
    collector.diagnostics({warning("b"), warning("c")});
    ASSERT_EQ(collected.size(), 3U);
    EXPECT_EQ(collected[2].message, "c");

    std::vector<Diagnostic> recorded;
    EventLog log;
    // Stores the diagnostics and also passes every event on to the log, in the same order.
    tarneda::RecordingSink recording(recorded, log);
    recording.stage("charges", false);
    recording.diagnostics({warning("d")});
    recording.advance(2, 3);
    recording.finish();
    ASSERT_EQ(recorded.size(), 1U);
    EXPECT_EQ(log.events, (std::vector<std::string>{"stage charges", "diagnostic [warning] w: d",
                                                    "advance 2/3", "finish"}));
}

TEST(Stages, LoadAloneFillsOnlyTheSystem) {
    // The water dimer has 6 atoms and gives one summary. Reading leaves the partition and per-atom
    // results empty and reports only the "reading" stage.
    RunRecord record = record_for({"water_dimer.xyz"});
    EventLog log;
    ASSERT_TRUE(tarneda::load_stage(record, log)) << record.outcome.message;
    EXPECT_EQ(record.system->molecule.atoms.size(), 6U);
    EXPECT_EQ(record.system->summaries.size(), 1U);
    EXPECT_TRUE(record.partition.groups.empty());
    EXPECT_TRUE(record.atoms.empty());
    EXPECT_EQ(log.events, std::vector<std::string>{"stage reading"});
}

TEST(Stages, LoadAndFragmentStopBeforeTheCharges) {
    RunRecord record = acetate_record();
    EventLog log;
    ASSERT_TRUE(tarneda::load_stage(record, log));
    // The fragment targets follow the fragment order (-1, then 0). Guessing bonds sets the
    // topology source and emits the warning right after the "fragmenting" stage event.
    ASSERT_TRUE(tarneda::fragment_stage(record, log)) << record.outcome.message;
    ASSERT_EQ(record.partition.groups.size(), 2U);
    EXPECT_EQ(record.targets, (std::vector<std::optional<std::int32_t>>{-1, 0}));
    EXPECT_EQ(record.system->topology_source, tarneda::TopologySource::DistanceInferredSingleBonds);
    EXPECT_TRUE(record.charges.summaries.empty());
    EXPECT_TRUE(record.typing.atoms.empty());
    // The constant is the whole formatted line, "[warning] " prefix included, while the diagnostic
    // kept in the record holds the message without that prefix.
    const std::string warning_line =
        "diagnostic " + std::string(tarneda::kGuessedConnectivityWarning);
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"stage reading", "stage fragmenting", warning_line}));
    ASSERT_EQ(record.diagnostics.size(), 1U);
    EXPECT_EQ("[warning] " + record.diagnostics[0].message,
              tarneda::kGuessedConnectivityWarning);
}

TEST(Stages, TheWholeSequenceGivesTheProgramsReportAndPrintsNothing) {
    RunRecord record = acetate_record();
    EventLog log;
    std::ostringstream report;
    // Both standard streams are captured to show that a run writes only to the sink and the report
    // stream.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool done = tarneda::run_stages(record, log, report);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(done) << record.outcome.message;
    EXPECT_EQ(record.outcome.status, RunStatus::Ok);
    EXPECT_EQ(report.str(), read_file(kExamples / "acetate_water_eem.out"));

    // The same options given as command-line arguments must yield the same report and exit status
    // 0. The warning appears, followed by a newline, on the error text.
    const tarneda::CapturedRun run = tarneda::run_captured(
        {record.options.inputs[0], "--guess-eem-connectivity", "--frag", "acetate=1-7", "-1",
         "--frag", "water=8-10", "0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.report, report.str());
    EXPECT_EQ(run.error, std::string(tarneda::kGuessedConnectivityWarning) + "\n");

    std::vector<std::string> stages;
    for (const std::string& event : log.events) {
        // Keeps only stage events; substr(6) removes the "stage " prefix.
        if (event.rfind("stage ", 0) == 0) {
            stages.push_back(event.substr(6));
        }
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"reading", "fragmenting", "charges", "parameters",
                                                "calculating", "writing report"}));
}

TEST(Stages, CopiesShareTheSystemUntilAStageChangesIt) {
    RunRecord loaded = acetate_record();
    // No guessing and no fragment charges. Under these options, fragment_stage leaves the system
    // pointer equal to the one in the copied record.
    loaded.options.guess_eem_connectivity = false;
    loaded.options.fragments[0].charge.reset();
    loaded.options.fragments[1].charge.reset();
    tarneda::RunSink silent;
    ASSERT_TRUE(tarneda::load_stage(loaded, silent));
    // Zeroes every partial charge in the loaded system before any copies are made.
    for (tarn::chem::mol::Atom& atom : loaded.system->molecule.atoms) {
        atom.partial_charge = 0.0;
    }
    // Copying a record copies the system pointer, so both records start with the same system.
    RunRecord fragmented = loaded;
    ASSERT_TRUE(tarneda::fragment_stage(fragmented, silent)) << fragmented.outcome.message;
    EXPECT_EQ(fragmented.system, loaded.system);

    // Bonds guessed for EEM change the system: the copy gets its own.
    RunRecord guessed = loaded;
    guessed.options.guess_eem_connectivity = true;
    ASSERT_TRUE(tarneda::fragment_stage(guessed, silent)) << guessed.outcome.message;
    EXPECT_NE(guessed.system, loaded.system);
    EXPECT_EQ(loaded.system->topology_source, tarneda::TopologySource::None);
    EXPECT_TRUE(loaded.system->molecule.bonds.empty());

    // The charges are written into a copy; the shared system keeps its own.
    loaded.system->molecule.atoms[0].partial_charge = 0.25;
    RunRecord charged = fragmented;
    ASSERT_TRUE(tarneda::parameter_stage(charged, silent)) << charged.outcome.message;
    EXPECT_NE(charged.system, fragmented.system);
    EXPECT_EQ(loaded.system->molecule.atoms[0].partial_charge, 0.25);
    EXPECT_EQ(charged.typing.charges.size(), loaded.system->molecule.atoms.size());

    // A record alone with its system changes it in place.
    const tarneda::LoadedSystem* const before = charged.system.get();
    ASSERT_TRUE(tarneda::parameter_stage(charged, silent));
    EXPECT_EQ(charged.system.get(), before);
}

TEST(Stages, AFailureStaysInTheRecordAndLaterStagesDoNothing) {
    // A missing input ends reading with a usage error. No report is written, and calculate_stage
    // then returns false without adding any event.
    RunRecord record = record_for({"no_such_file.xyz"});
    EventLog log;
    std::ostringstream report;
    EXPECT_FALSE(tarneda::run_stages(record, log, report));
    EXPECT_EQ(record.outcome.status, RunStatus::UsageError);
    EXPECT_EQ(record.outcome.message.rfind("failed to parse input '", 0), 0U)
        << record.outcome.message;
    EXPECT_EQ(log.events, std::vector<std::string>{"stage reading"});
    EXPECT_EQ(report.str(), "");
    EXPECT_FALSE(tarneda::calculate_stage(record, log));
    EXPECT_EQ(log.events.size(), 1U);

    // A failing step keeps the diagnostics it handed on before failing.
    RunRecord no_table = record_for({"water_dimer.xyz"});
    no_table.options.lj_tables = {input("no_such_table.txt")};
    EXPECT_TRUE(tarneda::load_stage(no_table, log) && tarneda::fragment_stage(no_table, log));
    EXPECT_FALSE(tarneda::parameter_stage(no_table, log));
    EXPECT_EQ(no_table.outcome.status, RunStatus::UsageError);
    EXPECT_EQ(no_table.outcome.message,
              "failed to load Lennard-Jones table: " + input("no_such_table.txt"));
    ASSERT_FALSE(no_table.diagnostics.empty());
    EXPECT_EQ(no_table.diagnostics[0].code, "forcefield.lj.open");
    // A usage error gives exit status 2 and writes the message behind "tarneda: " plus the help
    // hint.
    EXPECT_EQ(tarneda::write_outcome(no_table.outcome, report), 2);
    EXPECT_EQ(report.str(),
              "tarneda: " + no_table.outcome.message + "\nUse --help for command syntax.\n");
}

TEST(Stages, StatusNamesAndExitStatuses) {
    struct StatusCase {
        RunStatus status;
        const char* name;
        int exit;
    };
    // Each status is paired with its name and exit code: ok gives 0, usage error gives 2, failed
    // gives 1.
    for (const StatusCase& c : std::vector<StatusCase>{{RunStatus::Ok, "ok", 0},
                                                      {RunStatus::UsageError, "usage error", 2},
                                                      {RunStatus::Failed, "failed", 1}}) {
        EXPECT_STREQ(tarneda::run_status_name(c.status), c.name);
        EXPECT_EQ(tarneda::exit_status(c.status), c.exit);
    }
}

TEST(Stages, RunsOnTwoThreadsKeepTheirOwnTexts) {
    struct Job {
        std::vector<std::string> arguments;
        std::string expected_report;
        std::string expected_error;
        std::vector<tarneda::CapturedRun> runs;
    };
    // The expected texts come from the example outputs. An empty expected error means the run must
    // write nothing to standard error.
    Job water{{input("water_dimer.xyz")},
              read_file(kExamples / "water_dimer.out"),
              "",
              {}};
    Job acetate{{input("acetate_water.xyz"), "--guess-eem-connectivity", "--frag",
                 "acetate=1-7", "-1", "--frag", "water=8-10", "0"},
                read_file(kExamples / "acetate_water_eem.out"),
                std::string(tarneda::kGuessedConnectivityWarning) + "\n",
                {}};
    // An unknown option fails during argument parsing, so this job has no report and exits with
    // status 2.
    Job failing{{input("water_dimer.xyz"), "--bogus"},
                "",
                "tarneda: unknown option: --bogus\nUse --help for command syntax.\n",
                {}};
    constexpr int kRepeats = 20;
    // Each job keeps its own runs vector, so the threads write to separate objects.
    const auto work = [](Job& job) {
        for (int k = 0; k < kRepeats; ++k) {
            job.runs.push_back(tarneda::run_captured(job.arguments));
        }
    };
    // Two jobs run on their own threads while the third runs on this one. Each job makes 20 runs,
    // and every run must return exactly its own texts, so no output may cross between runs that
    // overlap.
    std::thread first(work, std::ref(water));
    std::thread second(work, std::ref(acetate));
    work(failing);
    first.join();
    second.join();
    for (const Job* job : {&water, &acetate, &failing}) {
        ASSERT_EQ(job->runs.size(), static_cast<std::size_t>(kRepeats));
        for (const tarneda::CapturedRun& run : job->runs) {
            // Only the failing job has an empty expected report, and it expects status 2; the
            // others expect 0.
            EXPECT_EQ(run.status, job->expected_report.empty() ? 2 : 0);
            EXPECT_EQ(run.report, job->expected_report);
            EXPECT_EQ(run.error, job->expected_error);
        }
    }
}

}  // namespace

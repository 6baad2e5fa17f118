#pragma once
// One run as a sequence of stages over one record: load, fragment, charges
// and parameters, calculate, report. Every caller (the program, the Python
// module, benchmarks, fuzz targets) runs these, all of them or the first
// few. A stage reads what earlier stages left in the record, fills in its
// own part, hands diagnostics and progress to the caller's sink and never
// prints; a failing stage leaves its status and message in the record and
// later stages do nothing.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/tarneda/charge.hpp"
#include "apps/tarneda/input.hpp"
#include "apps/tarneda/options.hpp"
#include "apps/tarneda/sink.hpp"
#include "chem/forcefield/assignment.hpp"
#include "chem/forcefield/atom_type_rules.hpp"
#include "chem/forcefield/lj.hpp"
#include "chem/fragment/partition.hpp"
#include "model/diagnostic.hpp"
#include "post/eda_ff/model.hpp"

namespace tarneda {

/// How a run has gone so far. A usage error is what the command line
/// reports with its help hint (exit status 2); any other failure has exit
/// status 1.
enum class RunStatus { Ok, UsageError, Failed };

const char* run_status_name(RunStatus status);

/// The program's exit status for `status`: 0, 2 or 1.
int exit_status(RunStatus status);

/// The status of a run with the message of its failure, if any.
struct RunOutcome {
    RunStatus status = RunStatus::Ok;
    std::string message;
};

/// Everything one run reads and computes, filled stage by stage. Copies of
/// a record share its loaded system until a stage changes it (guessed bonds,
/// charges), so a caller can keep the record of each stage cheaply.
struct RunRecord {
    Options options;
    /// After the charges, the molecule holds the charges used.
    std::shared_ptr<LoadedSystem> system = std::make_shared<LoadedSystem>();
    tarn::chem::fragment::FragmentPartition partition;
    std::vector<std::optional<std::int32_t>> targets;  ///< requested net charge per fragment
    ChargeAssignmentResult charges;
    tarn::chem::forcefield::LJParameterTable lj_table;
    tarn::chem::forcefield::AtomTypeRuleSet rules;
    tarn::chem::forcefield::LJAssignmentResult typing;
    std::vector<tarn::post::eda_ff::EDAFFAtom> atoms;  ///< what the calculation used
    tarn::post::eda_ff::EDAFFResult result;
    std::vector<tarn::model::Diagnostic> diagnostics;  ///< every stage's, in order
    RunOutcome outcome;
};

/// Reads the inputs named in the options.
bool load_stage(RunRecord& record, RunSink& sink);

/// Settles the topology (refusing bond options on a bond table, guessing
/// bonds for EEM when asked), chooses the fragments and their requested
/// charges, and checks that EEM has the bonds it needs.
bool fragment_stage(RunRecord& record, RunSink& sink);

/// Fragment charges, the LJ table and rules, atom typing and the
/// calculation's atoms.
bool parameter_stage(RunRecord& record, RunSink& sink);

/// The energy decomposition.
bool calculate_stage(RunRecord& record, RunSink& sink);

/// Writes the report to `out`; a stream that fails makes the run fail.
bool report_stage(RunRecord& record, RunSink& sink, std::ostream& out);

/// Every stage in order, up to the first failure. Returns true on success.
bool run_stages(RunRecord& record, RunSink& sink, std::ostream& out);

/// Runs `steps`; a CliError becomes a usage error and any other standard
/// exception a failure, with the exception's message.
RunOutcome guard(const std::function<void()>& steps);

/// Writes the failure as the program does ("tarneda: " + message, and the
/// help hint for a usage error) to `err`; returns the exit status.
int write_outcome(const RunOutcome& outcome, std::ostream& err);

/// Runs `steps` inside the error handler: their status on success, else
/// the failure written to `err` and its exit status.
int run_with_handler(const std::function<int()>& steps, std::ostream& err);

/// The whole command line: the report (or the help text) to `out`, the
/// error line to `err`, diagnostics and progress to `sink`. Returns the exit
/// status.
int run_command_line(int argc, char** argv, std::ostream& out, std::ostream& err,
                     RunSink& sink);

/// A whole command line run in-process: exit status, standard output and
/// standard error, exactly as the program writes them (no progress line).
struct CapturedRun {
    int status = 0;
    std::string report;
    std::string error;
};

/// Runs the program with `arguments` (without the program name; `program`
/// stands in argv[0], as the help text shows it) into strings of its own;
/// runs on several threads at once do not meet.
CapturedRun run_captured(const std::vector<std::string>& arguments,
                         const std::string& program = "tarneda");

}  // namespace tarneda

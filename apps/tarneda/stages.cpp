#include "apps/tarneda/stages.hpp"

#include <exception>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "apps/tarneda/fragmentation.hpp"
#include "apps/tarneda/pipeline.hpp"
#include "apps/tarneda/report.hpp"

namespace tarneda {

namespace {

using tarn::chem::fragment::FragmentPartition;
using tarn::post::eda_ff::EDAFFResult;

/// Stages with at least this many atoms in the pair loop, or this many
/// report rows, take about a second or more, so their progress line is shown
/// from their start.
constexpr std::size_t kLongCalculationAtoms = 20000;
constexpr std::size_t kLongReportRows = 5000000;

bool long_report_expected(const Options& options, const FragmentPartition& partition,
                          const EDAFFResult& energies) {
    const std::size_t groups = partition.groups.size();
    const std::size_t rows = groups * (groups - 1) / 2 + energies.atom_pairs.size();
    return rows >= kLongReportRows || (options.print_pairs && rows >= kLongReportRows / 2);
}

/// Runs one stage's steps unless the run has already failed. Diagnostics go
/// into the record as well as to the caller's sink; a thrown error becomes
/// the record's outcome.
template <typename Steps>
bool run_stage(RunRecord& record, RunSink& sink, Steps&& steps) {
    if (record.outcome.status != RunStatus::Ok) {
        return false;
    }
    RecordingSink recording(record.diagnostics, sink);
    record.outcome = guard([&] { steps(recording); });
    return record.outcome.status == RunStatus::Ok;
}

/// The record's system, ready to be changed: a copy of its own first when
/// another record shares it.
LoadedSystem& own_system(RunRecord& record) {
    if (record.system.use_count() != 1) {
        record.system = std::make_shared<LoadedSystem>(*record.system);
    }
    return *record.system;
}

/// A report that could not be written (a full disk, a closed pipe) must not
/// end the run as a success.
void require_written(std::ostream& out) {
    out.flush();
    if (!out) {
        throw std::runtime_error("failed to write to standard output");
    }
}

std::string program_name(int argc, char** argv) {
    if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
        return argv[0];
    }
    return "tarneda";
}

}  // namespace

const char* run_status_name(RunStatus status) {
    switch (status) {
        case RunStatus::Ok:
            return "ok";
        case RunStatus::UsageError:
            return "usage error";
        case RunStatus::Failed:
            return "failed";
    }
    return "unknown";
}

int exit_status(RunStatus status) {
    switch (status) {
        case RunStatus::Ok:
            return 0;
        case RunStatus::UsageError:
            return 2;
        case RunStatus::Failed:
            return 1;
    }
    return 1;
}

bool load_stage(RunRecord& record, RunSink& sink) {
    return run_stage(record, sink, [&](RunSink& out) {
        out.stage("reading", false);
        record.system = std::make_shared<LoadedSystem>(load_system(record.options));
    });
}

bool fragment_stage(RunRecord& record, RunSink& sink) {
    return run_stage(record, sink, [&](RunSink& out) {
        out.stage("fragmenting", false);
        const Options& options = record.options;
        check_input_topology(options, *record.system);
        if (record.system->topology_source != TopologySource::InputBondTable &&
            options.guess_eem_connectivity) {
            // Bonds guessed for EEM; pinned fragments play no part.
            LoadedSystem& system = own_system(record);
            const auto guessed =
                run_distance_fragmentation(options, system.molecule.atoms, out, false);
            apply_inferred_bonds(system, guessed.bonds, out);
        }
        record.partition = choose_fragment_partition(options, *record.system, out);
        record.targets = make_fragment_targets(options, record.partition);
        check_eem_connectivity(record.partition, record.targets, record.system->topology_source);
    });
}

bool parameter_stage(RunRecord& record, RunSink& sink) {
    return run_stage(record, sink, [&](RunSink& out) {
        out.stage("charges", false);
        record.charges = assign_charges(own_system(record), record.partition, record.targets, out);
        out.stage("parameters", false);
        record.lj_table = build_lj_table(record.options, out);
        record.rules = load_assignment_rules(record.options, out);
        record.typing =
            assign_lj_types(record.options, *record.system, record.lj_table, record.rules, out);
        record.atoms = make_eda_atoms(record.system->molecule, record.typing);
    });
}

bool calculate_stage(RunRecord& record, RunSink& sink) {
    return run_stage(record, sink, [&](RunSink& out) {
        out.stage("calculating", record.atoms.size() >= kLongCalculationAtoms);
        // The result, with its fragment-pair matrix, is built once and only
        // read from here on: the report walks the matrix in place.
        record.result = run_calculation(record.options, record.atoms, record.partition, out);
    });
}

bool report_stage(RunRecord& record, RunSink& sink, std::ostream& out) {
    return run_stage(record, sink, [&](RunSink& events) {
        events.stage("writing report",
                     long_report_expected(record.options, record.partition, record.result));
        print_result(out, record.options, record.system->summaries, record.atoms,
                     record.partition, record.charges, record.typing, record.result,
                     typed_mode(record.options), &events);
        require_written(out);
    });
}

bool run_stages(RunRecord& record, RunSink& sink, std::ostream& out) {
    return load_stage(record, sink) && fragment_stage(record, sink) &&
           parameter_stage(record, sink) && calculate_stage(record, sink) &&
           report_stage(record, sink, out);
}

RunOutcome guard(const std::function<void()>& steps) {
    try {
        steps();
    } catch (const CliError& error) {
        return {RunStatus::UsageError, error.what()};
    } catch (const std::exception& error) {
        return {RunStatus::Failed, error.what()};
    }
    return {};
}

int write_outcome(const RunOutcome& outcome, std::ostream& err) {
    if (outcome.status != RunStatus::Ok) {
        err << "tarneda: " << outcome.message << '\n';
    }
    if (outcome.status == RunStatus::UsageError) {
        err << "Use --help for command syntax.\n";
    }
    err.flush();
    return exit_status(outcome.status);
}

int run_with_handler(const std::function<int()>& steps, std::ostream& err) {
    int status = 0;
    const RunOutcome outcome = guard([&] { status = steps(); });
    return outcome.status == RunStatus::Ok ? status : write_outcome(outcome, err);
}

int run_command_line(int argc, char** argv, std::ostream& out, std::ostream& err,
                     RunSink& sink) {
    RunRecord record;
    record.outcome = guard([&] { record.options = parse_options(argc, argv); });
    if (record.outcome.status == RunStatus::Ok && record.options.help) {
        record.outcome = guard([&] {
            out << help_text(program_name(argc, argv));
            require_written(out);
        });
    } else {
        // The progress line is erased when the run ends, also after a
        // failure, before the error line is written.
        run_stages(record, sink, out);
        sink.finish();
    }
    return write_outcome(record.outcome, err);
}

CapturedRun run_captured(const std::vector<std::string>& arguments, const std::string& program) {
    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(program);
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (std::string& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    std::ostringstream out;
    std::ostringstream err;
    // Diagnostics of a captured run go to its error text, as in the program.
    StreamSink sink(err, false);
    CapturedRun result;
    result.status = run_command_line(static_cast<int>(storage.size()), argv.data(), out, err, sink);
    result.report = std::move(out).str();
    result.error = std::move(err).str();
    return result;
}

}  // namespace tarneda

// Fuzz target of the `--frag` / `--prefrag` command-line parsing and the atom
// selection parser. Input: two bytes of atom count (little-endian), then the
// command-line arguments after the input file name, one per line. Every
// selection that parses must be sorted, free of repeats and inside the atom
// count; every failure must be a CliError. Explicit fragments then go
// through the run's fragment stage over that many atoms, which must end in
// a partition of every atom into at least two fragments or a one-line
// failure in the record.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apps/tarneda/options.hpp"
#include "apps/tarneda/selection.hpp"
#include "apps/tarneda/stages.hpp"
#include "fuzz/fuzz_check.hpp"

namespace {

constexpr std::size_t kMaxArguments = 64;

void check_selection(std::string_view text, std::size_t atom_count) {
    std::vector<std::size_t> atoms;
    try {
        atoms = tarneda::parse_atom_selection(text, atom_count, "--frag 1");
    } catch (const tarneda::CliError& error) {
        FUZZ_CHECK(tarn::fuzz::single_line(error.what()));
        return;
    }
    FUZZ_CHECK(!atoms.empty());
    FUZZ_CHECK(atoms.size() <= atom_count);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        FUZZ_CHECK(atoms[i] < atom_count);
        FUZZ_CHECK(i == 0 || atoms[i - 1] < atoms[i]);
    }
}

/// `atom_count` hydrogen atoms 10 angstrom apart on a line, as one XYZ input
/// without bonds.
tarneda::LoadedSystem spaced_atoms(std::size_t atom_count) {
    tarneda::LoadedSystem system;
    system.molecule.atoms.resize(atom_count);
    for (std::size_t i = 0; i < atom_count; ++i) {
        system.molecule.atoms[i].element = "H";
        system.molecule.atoms[i].x = 10.0 * static_cast<double>(i);
    }
    tarneda::InputSummary summary;
    summary.path = "input.xyz";
    summary.atom_count = atom_count;
    system.summaries.push_back(summary);
    return system;
}

void check_fragment_stage(const tarneda::Options& options, std::size_t atom_count) {
    tarneda::RunRecord record;
    record.options = options;
    record.system = std::make_shared<tarneda::LoadedSystem>(spaced_atoms(atom_count));
    tarneda::RunSink silent;
    if (!tarneda::fragment_stage(record, silent)) {
        FUZZ_CHECK(record.outcome.status != tarneda::RunStatus::Ok);
        FUZZ_CHECK(tarn::fuzz::single_line(record.outcome.message));
        return;
    }
    FUZZ_CHECK(record.partition.groups.size() >= 2);
    FUZZ_CHECK(record.targets.size() == record.partition.groups.size());
    std::size_t covered = 0;
    for (const auto& group : record.partition.groups) {
        covered += group.atoms.size();
    }
    FUZZ_CHECK(covered == atom_count);
}

std::vector<std::string> split_arguments(std::string_view text) {
    std::vector<std::string> arguments;
    while (!text.empty() && arguments.size() < kMaxArguments) {
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
        // argv strings end at their first NUL byte, as on a real command line.
        arguments.emplace_back(line.substr(0, line.find('\0')));
    }
    return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > tarn::fuzz::kMaxInputBytes) {
        return -1;
    }
    const std::size_t atom_count = static_cast<std::size_t>(data[0]) |
                                   (static_cast<std::size_t>(data[1]) << 8);
    const auto text = tarn::fuzz::as_text(data + 2, size - 2);

    // The whole text as one selection, separators and all.
    check_selection(text, atom_count);

    std::vector<std::string> arguments = split_arguments(text);
    std::vector<const char*> argv = {"tarneda", "input.xyz"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    tarneda::Options options;
    try {
        options = tarneda::parse_options(static_cast<int>(argv.size()), argv.data());
    } catch (const tarneda::CliError&) {
        return 0;
    }
    for (const tarneda::NamedSelection& fragment : options.fragments) {
        FUZZ_CHECK(!fragment.selection.empty());
        check_selection(fragment.selection, atom_count);
    }
    for (const tarneda::PrefragmentSelection& prefragment : options.prefragments) {
        FUZZ_CHECK(prefragment.id > 0);
        FUZZ_CHECK(!prefragment.selection.empty());
        check_selection(prefragment.selection, atom_count);
    }
    if (!options.fragments.empty()) {
        check_fragment_stage(options, atom_count);
    }
    return 0;
}

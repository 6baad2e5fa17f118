/*
 * Turns selection text into sorted 0-based atom indices without repeats, and builds fragment
 * partitions from it: one group per `--frag` option, or one group per input file. Selection text
 * is split into items, each item is parsed into a 1-based inclusive interval checked against the
 * atom count, and the intervals are then sorted, merged and expanded. Both partition builders pass
 * their groups through `checked_partition`, which sends any diagnostics of a rejected partition to
 * the sink before it throws CliError.
 */
#include "apps/tarneda/selection.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/text.hpp"
#include "model/diagnostic.hpp"

namespace tarneda {

namespace {

using tarn::chem::fragment::FragmentGroup;
using tarn::chem::fragment::FragmentPartition;
using tarn::chem::fragment::FragmentPartitionStatus;

/// Items are separated by commas and/or C white space; empty items vanish.
std::vector<std::string> split_items(std::string_view text) {
    std::string spaced(text);
    // Commas become spaces so that one white-space split handles both separators; "1,,3" and "1,
    // 3" both give the items "1" and "3".
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    return tarn::core::text::split_whitespace(spaced);
}

std::string labelled(std::string_view label, std::string_view rest) {
    std::string message(label);
    message += rest;
    return message;
}

/// One item as an inclusive 1-based interval.
std::pair<std::uint64_t, std::uint64_t> parse_item(std::string_view item,
                                                   std::size_t atom_count,
                                                   std::string_view label) {
    // An item is either a single number or "first-last"; a minus sign can never mean a negative
    // number because a leading dash is rejected below.
    const std::size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
        const std::uint64_t number = parse_positive_size(std::string(item), label);
        if (number > atom_count) {
            throw CliError(labelled(label, " atom " + std::to_string(number) +
                                               " exceeds atom count " +
                                               std::to_string(atom_count)));
        }
        return {number, number};
    }
    // Rejects "-3", "3-" and "1-2-3".
    if (dash == 0 || dash + 1 == item.size() ||
        item.find('-', dash + 1) != std::string_view::npos) {
        throw CliError(labelled(label, " has invalid range: " + std::string(item)));
    }
    const std::uint64_t first = parse_positive_size(std::string(item.substr(0, dash)), label);
    const std::uint64_t last = parse_positive_size(std::string(item.substr(dash + 1)), label);
    // With 8 atoms, "5-3" fails because last < first, and "2-9" fails because last > 8; first
    // cannot exceed the count either, since first <= last <= count.
    if (last < first || last > atom_count) {
        throw CliError(
            labelled(label, " has invalid or out-of-range interval: " + std::string(item)));
    }
    return {first, last};
}

/// The checked partition of complete groups; on failure prints the
/// partition diagnostics and throws `message`.
FragmentPartition checked_partition(std::size_t atom_count, std::vector<FragmentGroup> groups,
                                    const char* message, RunSink& sink) {
    auto result = tarn::chem::fragment::make_fragment_partition(atom_count, std::move(groups), true);
    // Only InvalidInput counts as failure; any other status returns the partition without sending
    // its diagnostics to the sink.
    if (result.status == FragmentPartitionStatus::InvalidInput) {
        sink.diagnostics(result.diagnostics);
        throw CliError(message);
    }
    return std::move(result.partition);
}

/// The text after the last "/" or "\"; the whole path when there is no such
/// character or the path ends with one.
std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos || slash + 1 == path.size()) {
        return path;
    }
    return path.substr(slash + 1);
}

}  // namespace

std::vector<std::size_t> parse_atom_selection(std::string_view text, std::size_t atom_count,
                                              std::string_view label) {
    // Intervals are merged before expansion, so repeated items never make
    // the list longer than the atom count.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> intervals;
    for (const std::string& item : split_items(text)) {
        intervals.push_back(parse_item(item, atom_count, label));
    }
    if (intervals.empty()) {
        throw CliError(labelled(label, " resolves to no atoms"));
    }
    // Pairs sort by first and then by last, so each interval starts no earlier than the ones
    // before it, and one pass with a single high-water mark merges them.
    std::sort(intervals.begin(), intervals.end());
    std::vector<std::size_t> atoms;
    // Highest 1-based number added so far (0: none). The loops stop at
    // `last` instead of stepping past it, so the largest 64-bit number
    // cannot wrap around.
    std::uint64_t covered = 0;
    for (const auto& [first, last] : intervals) {
        // The interval lies wholly inside atoms already added.
        if (last <= covered) {
            continue;
        }
        // Trace with "4-6,1-3,5-8": the sorted intervals are (1,3), (4,6), (5,8); they add 1..3,
        // then 4..6, then start at max(5, 7) = 7 and add 7 and 8, giving indices 0 to 7.
        for (std::uint64_t number = std::max(first, covered + 1);; ++number) {
            atoms.push_back(static_cast<std::size_t>(number - 1));
            if (number == last) {
                break;
            }
        }
        // Only reached when last > covered, so covered only grows.
        covered = last;
    }
    return atoms;
}

FragmentPartition make_explicit_fragment_partition(const Options& options, std::size_t atom_count,
                                                   RunSink& sink) {
    std::vector<FragmentGroup> groups;
    groups.reserve(options.fragments.size());
    for (std::size_t k = 0; k < options.fragments.size(); ++k) {
        const NamedSelection& fragment = options.fragments[k];
        const std::string number = std::to_string(k + 1);
        FragmentGroup group;
        group.id = static_cast<std::int32_t>(k + 1);
        group.name = fragment.name.empty() ? "Fragment " + number : fragment.name;
        // The label "--frag k" names the failing option in any error message.
        group.atoms = parse_atom_selection(fragment.selection, atom_count, "--frag " + number);
        groups.push_back(std::move(group));
    }
    return checked_partition(atom_count, std::move(groups), "invalid explicit fragment partition",
                             sink);
}

FragmentPartition make_input_file_partition(const Options& options,
                                            const std::vector<InputSummary>& summaries,
                                            std::size_t atom_count, RunSink& sink) {
    std::vector<FragmentGroup> groups;
    groups.reserve(summaries.size());
    for (std::size_t k = 0; k < summaries.size(); ++k) {
        // The sum is taken in 64 bits so that it cannot overflow before the range check; with a
        // base of 2147483647 and two files, the second id is 2147483648 and throws.
        const std::int64_t id = static_cast<std::int64_t>(options.fragment_base) +
                                static_cast<std::int64_t>(k);
        if (id > std::numeric_limits<std::int32_t>::max()) {
            throw CliError("automatic fragment id exceeds integer range");
        }
        const InputSummary& summary = summaries[k];
        FragmentGroup group;
        group.id = static_cast<std::int32_t>(id);
        // "data/a.xyz" gives "a.xyz", while "dir/" keeps the whole path.
        group.name = base_name(summary.path);
        group.atoms.reserve(static_cast<std::size_t>(summary.atom_count));
        for (std::uint64_t i = 0; i < summary.atom_count; ++i) {
            // Each file's atoms form one consecutive block that begins at its offset; an offset of
            // 10 with 3 atoms gives 10, 11 and 12.
            group.atoms.push_back(static_cast<std::size_t>(summary.atom_offset + i));
        }
        groups.push_back(std::move(group));
    }
    return checked_partition(atom_count, std::move(groups),
                             "failed to create fragment partition from input files", sink);
}

}  // namespace tarneda

#pragma once
// Atom selections ("1-12,15") and the per-file fragments of multi-input mode.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "apps/tarneda/input.hpp"
#include "apps/tarneda/options.hpp"
#include "apps/tarneda/sink.hpp"
#include "chem/fragment/partition.hpp"

namespace tarneda {

/// The 0-based atom indices of a selection, sorted and without repeats.
/// `label` names the option in messages ("--frag 2", "--prefrag 3");
/// throws CliError.
std::vector<std::size_t> parse_atom_selection(std::string_view text, std::size_t atom_count,
                                              std::string_view label);

/// One fragment per `--frag` (single-input mode): id k and name the given
/// name or "Fragment k" for the k-th option; overlaps and atoms left out
/// go to `sink` as diagnostics and fail with "invalid explicit fragment
/// partition". Throws CliError.
tarn::chem::fragment::FragmentPartition make_explicit_fragment_partition(const Options& options,
                                                                         std::size_t atom_count,
                                                                         RunSink& sink);

/// One fragment per input file (multi-input mode), ids from
/// `options.fragment_base`, named by the file's base name; a partition that
/// cannot be made sends its diagnostics to `sink`. Throws CliError.
tarn::chem::fragment::FragmentPartition make_input_file_partition(
    const Options& options, const std::vector<InputSummary>& summaries, std::size_t atom_count,
    RunSink& sink);

}  // namespace tarneda

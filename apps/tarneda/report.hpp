#pragma once
// The report of a successful run: inputs, fragments, charges, Lennard-Jones
// type sources and the fragment-pair energies, with optional per-type,
// per-atom and per-pair tables. Labels, widths and number formats are fixed
// so that scripts can parse the text.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "apps/tarneda/charge.hpp"
#include "apps/tarneda/input.hpp"
#include "apps/tarneda/options.hpp"
#include "apps/tarneda/sink.hpp"
#include "chem/forcefield/assignment.hpp"
#include "chem/fragment/partition.hpp"
#include "post/eda_ff/model.hpp"

namespace tarneda {

/// Writes the whole report to `out`. `atoms` are the atoms handed to the
/// calculation; `typed_mode` selects the "LJ model" line. The text is built
/// in one large buffer that goes to `out` in big blocks; the caller's stream
/// format is left alone. Writing stops early once `out` has failed. When
/// `progress` is given it is told how many table rows have been written.
void print_result(std::ostream& out, const Options& options,
                  const std::vector<InputSummary>& summaries,
                  const std::vector<tarn::post::eda_ff::EDAFFAtom>& atoms,
                  const tarn::chem::fragment::FragmentPartition& partition,
                  const ChargeAssignmentResult& charge_result,
                  const tarn::chem::forcefield::LJAssignmentResult& lj_result,
                  const tarn::post::eda_ff::EDAFFResult& eda_result, bool typed_mode,
                  RunSink* progress = nullptr);

/// Sorted 1-based atom numbers written as runs: 0, 1, 2, 4 give "1-3,5".
std::string format_atom_runs(const std::vector<std::size_t>& atoms);

}  // namespace tarneda

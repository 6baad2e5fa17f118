#pragma once
// The force-field energy decomposition between the fragments of a system.

#include <cstddef>
#include <vector>

#include "chem/fragment/partition.hpp"
#include "post/eda_ff/model.hpp"

namespace tarn::post::eda_ff {

/// Electrostatic, repulsion and dispersion energies (kJ/mol) between every
/// pair of fragments, summed over the atom pairs that cross fragments.
/// Never throws for bad input: problems become error diagnostics and the
/// status InvalidInput.
EDAFFResult calculate(const std::vector<EDAFFAtom>& atoms,
                      const chem::fragment::FragmentPartition& partition,
                      const EDAFFOptions& options);

/// The same calculation on at most `thread_count` threads (0 counts as 1).
/// The result is the same, bit for bit, whatever the count; the overload
/// above uses one thread per hardware thread.
EDAFFResult calculate(const std::vector<EDAFFAtom>& atoms,
                      const chem::fragment::FragmentPartition& partition,
                      const EDAFFOptions& options, std::size_t thread_count);

}  // namespace tarn::post::eda_ff

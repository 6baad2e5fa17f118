#pragma once
// The fast cross-fragment pair loop of the EDA-FF calculation: atoms as
// arrays, one cross-fragment run of atoms at a time, fixed blocks of rows
// spread over threads and merged in block order, so the numbers do not
// depend on the thread count.

#include <cstddef>
#include <vector>

#include "post/eda_ff/model.hpp"

namespace tarn::post::eda_ff::detail {

/// How the pair's distance parameter is formed once the conventions are
/// known to fit the rule: sqrt(d_i d_j) or d_i + d_j.
enum class PairMixing : int { Geometric = 0, Additive = 1 };

/// The numbers the pair loop reads, one array per quantity.
struct PairAtomArrays {
    std::vector<double> x, y, z, charge, distance, epsilon;
    std::vector<double> root_epsilon;  ///< sqrt(epsilon), kcal/mol^(1/2)
    std::vector<chem::forcefield::LJDistanceConvention> convention;
    std::vector<std::size_t> fragment;
    /// One past the last atom of the run of consecutive atoms that share
    /// atom j's fragment, starting at j.
    std::vector<std::size_t> run_end;
    /// Number of atoms after atom i in another fragment.
    std::vector<std::size_t> cross_after;
    std::size_t cross_pairs = 0;

    std::size_t size() const { return x.size(); }
};

/// Packs the atoms; every fragment index must be below `fragment_count`.
PairAtomArrays pack_pair_atoms(const std::vector<EDAFFAtom>& atoms,
                               const std::vector<std::size_t>& index_by_atom,
                               std::size_t fragment_count);

/// The mixing the fast loop can use for every pair, or false when some atom's
/// convention does not fit the rule (some pair may then fail and only the
/// checked loop can say which), or when a parameter is so large that the
/// fast loop's algebra could overflow where the documented one does not.
bool uniform_mixing(const PairAtomArrays& atoms, LJMixingRule rule, PairMixing& mixing);

/// One thread per hardware thread, at least one and at most 16.
std::size_t default_thread_count();

/// Evaluates every cross-fragment pair into `result`, whose matrix and atom
/// contributions are sized and zero, and whose pair list (when
/// `keep_atom_pairs`) has room for every cross pair. Uses up to
/// `thread_count` threads; the numbers are the same for every count.
/// Returns false when some pair's separation or energy is not usable; the
/// numbers in `result` are then meaningless and the caller evaluates the
/// pairs one by one to name the first failing pair.
bool run_pair_kernel(const PairAtomArrays& atoms, PairMixing mixing,
                     ElectrostaticModel model, bool keep_atom_pairs,
                     std::size_t thread_count, EDAFFResult& result);

}  // namespace tarn::post::eda_ff::detail

#include "post/eda_ff/pair_kernel.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <limits>
#include <mutex>
#include <thread>

#include "post/eda_ff/calculate.hpp"

// The inner loop is built for a few instruction sets and the best one is
// picked at load time. Every clone does the same IEEE operations lane by lane
// (no contraction into fused multiply-adds, see CMakeLists.txt), so all of
// them give the same bits.
// ThreadSanitizer cannot run the load-time selector (it runs before the
// sanitizer's runtime is set up), so its builds use the plain loop.
#if defined(__SANITIZE_THREAD__)
#define TARN_NO_KERNEL_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARN_NO_KERNEL_CLONES
#endif
#endif
#if defined(__x86_64__) && defined(__has_attribute) && !defined(TARN_NO_KERNEL_CLONES)
#if __has_attribute(target_clones)
#define TARN_KERNEL_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif
#endif
#ifndef TARN_KERNEL_CLONES
#define TARN_KERNEL_CLONES
#endif

namespace tarn::post::eda_ff::detail {

namespace {

using chem::forcefield::LJDistanceConvention;

constexpr double kMinSeparation = std::numeric_limits<double>::epsilon();
constexpr double kMaxSeparation = std::numeric_limits<double>::max();
/// Well depths and distance parameters up to this size keep every product
/// of two of them finite.
constexpr double kLargestFastParameter = 1e150;

/// Lanes of the explicit per-lane partial sums. Fixed, so the order of every
/// sum is the same whatever vector width the compiler picks.
constexpr std::size_t kLanes = 8;

/// Rows per block are chosen so a block holds about this many pairs (and
/// there are at most kMaxBlocks such blocks, more only for many fragments);
/// the blocks depend only on the input, never on the thread count.
constexpr std::size_t kPairsPerBlock = std::size_t{1} << 15;
constexpr std::size_t kMaxBlocks = 64;
/// Work charged per row on top of its pairs (run bookkeeping).
constexpr std::size_t kRowCost = 16;
constexpr std::size_t kMaxThreads = 16;
constexpr std::size_t kNoLocal = std::numeric_limits<std::size_t>::max();

struct Sums {
    double elec = 0.0;
    double rep = 0.0;
    double disp = 0.0;

    void add(const Sums& other) {
        elec += other.elec;
        rep += other.rep;
        disp += other.disp;
    }
};

void add_to(EnergyComponents& target, const Sums& s) {
    target.electrostatic += s.elec;
    target.repulsion += s.rep;
    target.dispersion += s.disp;
}

/// Raw views of the atom arrays for the inner loop.
struct AtomView {
    const double* __restrict x;
    const double* __restrict y;
    const double* __restrict z;
    const double* __restrict charge;
    const double* __restrict distance;
    const double* __restrict root_epsilon;
};

/// Atom i's values, constant over its row.
struct RowAtom {
    double x, y, z, charge, distance, well;  // well = sqrt(epsilon_i) * 4.184
};

/// Per-thread column sums: the energies of the pairs (i, j) of one block,
/// summed per atom j.
struct ColumnView {
    double* __restrict elec;
    double* __restrict rep;
    double* __restrict disp;
};

struct PairValues {
    double r, elec, rep, disp;
};

/// One pair's energies: the pair formulas with the LJ power taken as
/// s = R^2 / r^2, t = s^3 instead of a power function, and the well depth
/// as (sqrt(epsilon_i) kJ/kcal) sqrt(epsilon_j), the first factor once per row.
template <PairMixing mixing, bool inverse_square>
[[gnu::always_inline]] inline PairValues pair_values(const AtomView& v, const RowAtom& a,
                                                    std::size_t j) {
    const double dx = a.x - v.x[j];
    const double dy = a.y - v.y[j];
    const double dz = a.z - v.z[j];
    const double r2 = dx * dx + dy * dy + dz * dz;
    const double r = std::sqrt(r2);
    const double elec = pair_electrostatic(a.charge * v.charge[j], r, inverse_square);
    double rmin2 = 0.0;
    if constexpr (mixing == PairMixing::Geometric) {
        rmin2 = uff_mixed_distance_squared(a.distance, v.distance[j]);
    } else {
        const double rmin = rmin_half_mixed_distance(a.distance, v.distance[j]);
        rmin2 = rmin * rmin;
    }
    const double s = rmin2 / r2;
    const double t = s * s * s;
    const double eps = a.well * v.root_epsilon[j];
    return {r, elec, pair_repulsion(eps, t), pair_dispersion(eps, t)};
}

/// Where a run's pairs go in the result's pair list, when it is kept.
struct PairSink {
    AtomPairContribution* out;  ///< the record of the run's first pair
    std::size_t i;
    std::size_t fa;
    std::size_t fb;
};

/// Sums of one run of atoms j in [jb, je) against atom i, plus the
/// separation range for the zero-distance test. Full groups of kLanes
/// atoms go through per-lane partial sums; the rest is added after them.
template <PairMixing mixing, bool inverse_square, bool keep>
[[gnu::always_inline]] inline Sums run_sums(const AtomView& v, const RowAtom& a, std::size_t jb,
                                           std::size_t je, const ColumnView& col,
                                           const PairSink& sink, bool& usable) {
    double lane_elec[kLanes] = {};
    double lane_rep[kLanes] = {};
    double lane_disp[kLanes] = {};
    double lane_lo[kLanes];
    double lane_hi[kLanes] = {};
    for (std::size_t k = 0; k < kLanes; ++k) {
        lane_lo[k] = std::numeric_limits<double>::infinity();
    }

    std::size_t j = jb;
    for (; je - j >= kLanes; j += kLanes) {
#pragma omp simd
        for (std::size_t k = 0; k < kLanes; ++k) {
            const PairValues p = pair_values<mixing, inverse_square>(v, a, j + k);
            lane_elec[k] += p.elec;
            lane_rep[k] += p.rep;
            lane_disp[k] += p.disp;
            col.elec[j + k] += p.elec;
            col.rep[j + k] += p.rep;
            col.disp[j + k] += p.disp;
            lane_lo[k] = p.r < lane_lo[k] ? p.r : lane_lo[k];
            lane_hi[k] = p.r > lane_hi[k] ? p.r : lane_hi[k];
            if constexpr (keep) {
                sink.out[j + k - jb] = {sink.i, j + k, sink.fa, sink.fb, p.r,
                                        {p.elec, p.rep, p.disp}};
            }
        }
    }

    Sums sums;
    double lo = std::numeric_limits<double>::infinity();
    double hi = 0.0;
    if (j != jb) {
        for (std::size_t k = 0; k < kLanes; ++k) {
            sums.add({lane_elec[k], lane_rep[k], lane_disp[k]});
            lo = std::min(lo, lane_lo[k]);
            hi = std::max(hi, lane_hi[k]);
        }
    }
    for (; j < je; ++j) {
        const PairValues p = pair_values<mixing, inverse_square>(v, a, j);
        sums.add({p.elec, p.rep, p.disp});
        col.elec[j] += p.elec;
        col.rep[j] += p.rep;
        col.disp[j] += p.disp;
        lo = std::min(lo, p.r);
        hi = std::max(hi, p.r);
        if constexpr (keep) {
            sink.out[j - jb] = {sink.i, j, sink.fa, sink.fb, p.r, {p.elec, p.rep, p.disp}};
        }
    }
    usable = usable && lo > kMinSeparation && hi <= kMaxSeparation && std::isfinite(sums.elec) &&
             std::isfinite(sums.rep) && std::isfinite(sums.disp);
    return sums;
}

/// A fixed range of rows (atoms i) and the position of its first pair in the
/// pair list.
struct Block {
    std::size_t row_begin = 0;
    std::size_t row_end = 0;
    std::size_t pair_offset = 0;
};

/// One thread's partial sums for the block it is working on. The fragment
/// sums are a dense (row fragments of the block) x n table.
struct BlockScratch {
    std::vector<double> col_elec, col_rep, col_disp;
    std::vector<std::size_t> local_of_fragment;
    std::vector<std::size_t> row_fragments;
    std::vector<Sums> fragment_sums;
    Sums total;
    bool usable = true;

    BlockScratch(std::size_t atom_count, std::size_t fragment_count)
        : col_elec(atom_count, 0.0),
          col_rep(atom_count, 0.0),
          col_disp(atom_count, 0.0),
          local_of_fragment(fragment_count, kNoLocal) {}
};

/// Everything one block reads and writes besides its scratch.
struct KernelContext {
    const PairAtomArrays& atoms;
    std::size_t fragment_count;
    std::vector<Sums>& row_sums;  ///< per atom i: its row's sums (disjoint per block)
    AtomPairContribution* pairs;  ///< the pair list, or null
};

std::size_t local_fragment(BlockScratch& scratch, std::size_t fragment, std::size_t n) {
    std::size_t& local = scratch.local_of_fragment[fragment];
    if (local == kNoLocal) {
        local = scratch.row_fragments.size();
        scratch.row_fragments.push_back(fragment);
        scratch.fragment_sums.resize(scratch.fragment_sums.size() + n);
    }
    return local;
}

template <PairMixing mixing, bool inverse_square, bool keep>
[[gnu::always_inline]] inline void block_rows(const KernelContext& ctx, const Block& block,
                                             BlockScratch& scratch) {
    const PairAtomArrays& atoms = ctx.atoms;
    const std::size_t m = atoms.size();
    const std::size_t n = ctx.fragment_count;
    const AtomView view{atoms.x.data(),        atoms.y.data(),        atoms.z.data(),
                        atoms.charge.data(),   atoms.distance.data(), atoms.root_epsilon.data()};
    const ColumnView col{scratch.col_elec.data(), scratch.col_rep.data(), scratch.col_disp.data()};
    const std::size_t* fragment = atoms.fragment.data();
    const std::size_t* run_end = atoms.run_end.data();
    std::size_t pair_cursor = block.pair_offset;

    for (std::size_t i = block.row_begin; i < block.row_end; ++i) {
        const std::size_t fa = fragment[i];
        if (atoms.cross_after[i] == 0) {
            continue;
        }
        const std::size_t local = local_fragment(scratch, fa, n);
        const RowAtom a{atoms.x[i],      atoms.y[i],        atoms.z[i],
                        atoms.charge[i], atoms.distance[i], atoms.root_epsilon[i] * kKJPerKcal};
        Sums row;
        std::size_t j = i + 1;
        while (j < m) {
            const std::size_t fb = fragment[j];
            const std::size_t je = run_end[j];
            if (fb != fa) {
                const PairSink sink{keep ? ctx.pairs + pair_cursor : nullptr, i, fa, fb};
                const Sums s = run_sums<mixing, inverse_square, keep>(view, a, j, je, col, sink,
                                                                      scratch.usable);
                scratch.fragment_sums[local * n + fb].add(s);
                row.add(s);
                scratch.total.add(s);
                pair_cursor += je - j;
            }
            j = je;
        }
        ctx.row_sums[i] = row;
    }
}

/// Evaluates one block with the kernel chosen once for the whole block.
TARN_KERNEL_CLONES
void evaluate_block(const KernelContext& ctx, const Block& block, int kernel,
                    BlockScratch& scratch) {
    switch (kernel) {
        case 0: block_rows<PairMixing::Geometric, false, false>(ctx, block, scratch); break;
        case 1: block_rows<PairMixing::Geometric, true, false>(ctx, block, scratch); break;
        case 2: block_rows<PairMixing::Additive, false, false>(ctx, block, scratch); break;
        case 3: block_rows<PairMixing::Additive, true, false>(ctx, block, scratch); break;
        case 4: block_rows<PairMixing::Geometric, false, true>(ctx, block, scratch); break;
        case 5: block_rows<PairMixing::Geometric, true, true>(ctx, block, scratch); break;
        case 6: block_rows<PairMixing::Additive, false, true>(ctx, block, scratch); break;
        default: block_rows<PairMixing::Additive, true, true>(ctx, block, scratch); break;
    }
}

int kernel_index(PairMixing mixing, ElectrostaticModel model, bool keep) {
    return (keep ? 4 : 0) + (mixing == PairMixing::Additive ? 2 : 0) +
           (model == ElectrostaticModel::InverseSquare ? 1 : 0);
}

/// Adds a finished block's partial sums into the result, in block order, and
/// clears the scratch for the next block. Fragment sums go to the upper
/// triangle only (entry (a, b) with a < b); mirror_upper_triangle copies
/// them below at the end.
void merge_block(const Block& block, BlockScratch& scratch, std::size_t n,
                 EDAFFResult& result) {
    std::vector<EnergyComponents>& columns = result.atom_contributions;
    for (std::size_t j = block.row_begin; j < columns.size(); ++j) {
        columns[j].electrostatic += scratch.col_elec[j];
        columns[j].repulsion += scratch.col_rep[j];
        columns[j].dispersion += scratch.col_disp[j];
        scratch.col_elec[j] = 0.0;
        scratch.col_rep[j] = 0.0;
        scratch.col_disp[j] = 0.0;
    }
    for (std::size_t local = 0; local < scratch.row_fragments.size(); ++local) {
        const std::size_t fa = scratch.row_fragments[local];
        for (std::size_t fb = 0; fb < n; ++fb) {
            Sums& s = scratch.fragment_sums[local * n + fb];
            if (fb != fa) {
                add_to(result.fragment_pairs[std::min(fa, fb) * n + std::max(fa, fb)], s);
            }
            s = Sums{};
        }
        scratch.local_of_fragment[fa] = kNoLocal;
    }
    scratch.row_fragments.clear();
    scratch.fragment_sums.clear();
    add_to(result.total, scratch.total);
    scratch.total = Sums{};
}

/// Entries of one block's fragment table (row fragments of the block x n):
/// at most a 512th of the n x n matrix, and never less than this floor.
constexpr std::size_t kTableFloor = 4096;

/// Copies the upper triangle below the diagonal in square tiles, so both the
/// rows read and the columns written stay in cache while a tile is copied
/// (a plain column walk misses the cache on every entry of a large matrix).
void mirror_upper_triangle(std::vector<EnergyComponents>& matrix, std::size_t n) {
    constexpr std::size_t kTile = 32;
    for (std::size_t a0 = 0; a0 < n; a0 += kTile) {
        const std::size_t a1 = std::min(n, a0 + kTile);
        for (std::size_t b0 = a0; b0 < n; b0 += kTile) {
            const std::size_t b1 = std::min(n, b0 + kTile);
            for (std::size_t a = a0; a < a1; ++a) {
                for (std::size_t b = std::max(b0, a + 1); b < b1; ++b) {
                    matrix[b * n + a] = matrix[a * n + b];
                }
            }
        }
    }
}

/// Fixed blocks of rows of about equal work, from the input alone. A block
/// also ends before its fragment table would outgrow its share of the
/// matrix, so many small fragments never cost a second matrix.
std::vector<Block> make_blocks(const PairAtomArrays& atoms, std::size_t fragment_count) {
    const std::size_t m = atoms.size();
    const std::size_t n = fragment_count;
    std::size_t work = 0;
    for (std::size_t i = 0; i < m; ++i) {
        work += atoms.cross_after[i] + kRowCost;
    }
    const std::size_t count = std::clamp<std::size_t>(work / kPairsPerBlock, 1, kMaxBlocks);
    const std::size_t table_limit = std::max(kTableFloor, n * (n / 512));
    std::vector<Block> blocks;
    std::vector<std::size_t> block_of_fragment(n, kNoLocal);  // last block that saw it
    std::size_t row_fragments = 0;
    std::size_t work_cuts = 0;
    Block current;
    std::size_t done = 0;
    std::size_t pairs = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t f = atoms.fragment[i];
        const bool new_fragment = atoms.cross_after[i] != 0 && block_of_fragment[f] != blocks.size();
        if (new_fragment && (row_fragments + 1) * n > table_limit && i > current.row_begin) {
            current.row_end = i;
            blocks.push_back(current);
            current = Block{i, i, pairs};
            row_fragments = 0;
        }
        if (atoms.cross_after[i] != 0 && block_of_fragment[f] != blocks.size()) {
            block_of_fragment[f] = blocks.size();
            ++row_fragments;
        }
        done += atoms.cross_after[i] + kRowCost;
        pairs += atoms.cross_after[i];
        if (done >= work / count * (work_cuts + 1) && i + 1 < m) {
            ++work_cuts;
            current.row_end = i + 1;
            blocks.push_back(current);
            current = Block{i + 1, i + 1, pairs};
            row_fragments = 0;
        }
    }
    current.row_end = m;
    blocks.push_back(current);
    return blocks;
}

/// Hands out blocks in order and merges their results in the same order.
class BlockQueue {
public:
    BlockQueue(const std::vector<Block>& blocks, const KernelContext& ctx, int kernel,
               EDAFFResult& result)
        : blocks_(blocks), ctx_(ctx), kernel_(kernel), result_(result) {}

    void work(BlockScratch& scratch) {
        for (std::size_t k = next_.fetch_add(1); k < blocks_.size(); k = next_.fetch_add(1)) {
            if (!failed_.load(std::memory_order_relaxed)) {
                evaluate_block(ctx_, blocks_[k], kernel_, scratch);
            }
            std::unique_lock<std::mutex> lock(mutex_);
            turn_.wait(lock, [&] { return merged_ == k; });
            if (!scratch.usable) {
                failed_ = true;
            }
            merge_block(blocks_[k], scratch, ctx_.fragment_count, result_);
            ++merged_;
            turn_.notify_all();
        }
    }

    bool failed() const { return failed_.load(); }

private:
    const std::vector<Block>& blocks_;
    const KernelContext& ctx_;
    const int kernel_;
    EDAFFResult& result_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::condition_variable turn_;
    std::size_t merged_ = 0;  // guarded by mutex_
};

void run_blocks(BlockQueue& queue, std::size_t atom_count, std::size_t fragment_count,
                std::size_t thread_count) {
    std::vector<std::thread> helpers;
    helpers.reserve(thread_count - 1);
    for (std::size_t t = 1; t < thread_count; ++t) {
        helpers.emplace_back([&queue, atom_count, fragment_count] {
            BlockScratch scratch(atom_count, fragment_count);
            queue.work(scratch);
        });
    }
    BlockScratch scratch(atom_count, fragment_count);
    queue.work(scratch);
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

}  // namespace

PairAtomArrays pack_pair_atoms(const std::vector<EDAFFAtom>& atoms,
                               const std::vector<std::size_t>& index_by_atom,
                               std::size_t fragment_count) {
    const std::size_t m = atoms.size();
    PairAtomArrays packed;
    for (auto* array : {&packed.x, &packed.y, &packed.z, &packed.charge, &packed.distance,
                        &packed.epsilon, &packed.root_epsilon}) {
        array->resize(m);
    }
    packed.convention.resize(m);
    packed.fragment.assign(index_by_atom.begin(), index_by_atom.begin() + static_cast<std::ptrdiff_t>(m));
    for (std::size_t i = 0; i < m; ++i) {
        const EDAFFAtom& atom = atoms[i];
        packed.x[i] = atom.x;
        packed.y[i] = atom.y;
        packed.z[i] = atom.z;
        packed.charge[i] = atom.charge;
        packed.distance[i] = atom.lj.distance;
        packed.epsilon[i] = atom.lj.epsilon;
        packed.root_epsilon[i] = std::sqrt(atom.lj.epsilon);
        packed.convention[i] = atom.lj.convention;
    }

    packed.run_end.resize(m);
    packed.cross_after.resize(m);
    std::vector<std::size_t> seen_after(fragment_count, 0);
    for (std::size_t j = m; j-- > 0;) {
        const std::size_t f = packed.fragment[j];
        const bool run_continues = j + 1 < m && packed.fragment[j + 1] == f;
        packed.run_end[j] = run_continues ? packed.run_end[j + 1] : j + 1;
        packed.cross_after[j] = (m - 1 - j) - seen_after[f];
        ++seen_after[f];
        packed.cross_pairs += packed.cross_after[j];
    }
    return packed;
}

bool uniform_mixing(const PairAtomArrays& atoms, LJMixingRule rule, PairMixing& mixing) {
    if (atoms.size() == 0) {
        return false;
    }
    if (rule == LJMixingRule::Auto) {
        rule = atoms.convention.front() == LJDistanceConvention::UffX
                   ? LJMixingRule::UffGeometric
                   : LJMixingRule::RminHalfAdditive;
    }
    const LJDistanceConvention wanted = rule == LJMixingRule::UffGeometric
                                            ? LJDistanceConvention::UffX
                                            : LJDistanceConvention::RminHalf;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (atoms.convention[i] != wanted || atoms.distance[i] > kLargestFastParameter ||
            atoms.epsilon[i] > kLargestFastParameter) {
            return false;
        }
    }
    mixing = rule == LJMixingRule::UffGeometric ? PairMixing::Geometric : PairMixing::Additive;
    return true;
}

std::size_t default_thread_count() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxThreads);
}

bool run_pair_kernel(const PairAtomArrays& atoms, PairMixing mixing, ElectrostaticModel model,
                     bool keep_atom_pairs, std::size_t thread_count, EDAFFResult& result) {
    const std::size_t m = atoms.size();
    const std::size_t n = result.fragment_count;
    if (keep_atom_pairs) {
        result.atom_pairs.resize(atoms.cross_pairs);
    }
    std::vector<Sums> row_sums(m);
    const KernelContext ctx{atoms, n, row_sums,
                            keep_atom_pairs ? result.atom_pairs.data() : nullptr};
    const std::vector<Block> blocks = make_blocks(atoms, n);
    BlockQueue queue(blocks, ctx, kernel_index(mixing, model, keep_atom_pairs), result);
    run_blocks(queue, m, n, std::clamp<std::size_t>(thread_count, 1, blocks.size()));
    if (queue.failed()) {
        return false;
    }
    mirror_upper_triangle(result.fragment_pairs, n);

    // Each pair counted half for each of its atoms: the column sums (pairs
    // in which the atom is j) merged above, plus the row sums.
    for (std::size_t i = 0; i < m; ++i) {
        EnergyComponents& c = result.atom_contributions[i];
        c.electrostatic = 0.5 * (c.electrostatic + row_sums[i].elec);
        c.repulsion = 0.5 * (c.repulsion + row_sums[i].rep);
        c.dispersion = 0.5 * (c.dispersion + row_sums[i].disp);
    }
    return true;
}

}  // namespace tarn::post::eda_ff::detail

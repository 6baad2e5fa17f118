// Speed of writing the report's fragment-pair table, the part that grows
// with the square of the fragment count (a box of 10,000 waters fragmented
// automatically has 50 M rows). The text goes to a stream that discards it,
// so the figure is the formatting rate in bytes per second.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include "apps/tarneda/report.hpp"

namespace {

using tarn::chem::fragment::FragmentGroup;
using tarn::post::eda_ff::EnergyComponents;

/// Counts and drops everything written to it.
class CountingBuffer : public std::streambuf {
public:
    std::uint64_t count = 0;

protected:
    int_type overflow(int_type c) override {
        ++count;
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += static_cast<std::uint64_t>(n);
        return n;
    }
};

/// A finished run of `fragments` one-atom fragments with random energies of
/// the sizes water pairs give (mostly small, some near contact).
struct ReportFixture {
    tarneda::Options options;
    std::vector<tarneda::InputSummary> summaries;
    std::vector<tarn::post::eda_ff::EDAFFAtom> atoms;
    tarn::chem::fragment::FragmentPartition partition;
    tarneda::ChargeAssignmentResult charges;
    tarn::chem::forcefield::LJAssignmentResult lj;
    tarn::post::eda_ff::EDAFFResult eda;
};

ReportFixture make_fixture(std::size_t fragments) {
    ReportFixture f;
    f.summaries.resize(1);
    f.summaries[0].path = "box.xyz";
    f.atoms.resize(fragments);
    f.lj.atoms.resize(fragments);
    f.lj.charges.assign(fragments, 0.0);
    for (std::size_t k = 0; k < fragments; ++k) {
        f.atoms[k].element = "O";
        FragmentGroup group;
        group.id = static_cast<std::int32_t>(k + 1);
        group.atoms = {k};
        f.partition.groups.push_back(group);
        f.partition.fragment_index_by_atom.push_back(k);
    }
    std::mt19937_64 random(7);
    std::lognormal_distribution<double> magnitude(-3.0, 2.5);
    std::bernoulli_distribution negative(0.5);
    f.eda.fragment_count = fragments;
    f.eda.fragment_pairs.resize(fragments * fragments);
    for (std::size_t a = 0; a < fragments; ++a) {
        for (std::size_t b = a + 1; b < fragments; ++b) {
            EnergyComponents e;
            e.electrostatic = (negative(random) ? -1.0 : 1.0) * magnitude(random);
            e.repulsion = magnitude(random) * 1e-3;
            e.dispersion = -magnitude(random) * 1e-2;
            f.eda.fragment_pairs[a * fragments + b] = e;
            f.eda.fragment_pairs[b * fragments + a] = e;
        }
    }
    f.eda.status = tarn::post::eda_ff::EDAFFStatus::Complete;
    return f;
}

void BM_FragmentPairReport(benchmark::State& state) {
    const ReportFixture f = make_fixture(static_cast<std::size_t>(state.range(0)));
    CountingBuffer buffer;
    std::ostream out(&buffer);
    for (auto _ : state) {
        tarneda::print_result(out, f.options, f.summaries, f.atoms, f.partition, f.charges,
                              f.lj, f.eda, false);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(buffer.count));
    state.counters["rows"] = benchmark::Counter(
        static_cast<double>(state.range(0) * (state.range(0) - 1) / 2),
        benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FragmentPairReport)->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

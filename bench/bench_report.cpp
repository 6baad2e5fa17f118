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

#include "apps/tarneda/stages.hpp"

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

/// The record of a finished run of `fragments` one-atom fragments with
/// random energies of the sizes water pairs give (mostly small, some near
/// contact).
tarneda::RunRecord make_fixture(std::size_t fragments) {
    tarneda::RunRecord f;
    f.system->summaries.resize(1);
    f.system->summaries[0].path = "box.xyz";
    f.atoms.resize(fragments);
    f.typing.atoms.resize(fragments);
    f.typing.charges.assign(fragments, 0.0);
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
    f.result.fragment_count = fragments;
    f.result.fragment_pairs.resize(fragments * fragments);
    for (std::size_t a = 0; a < fragments; ++a) {
        for (std::size_t b = a + 1; b < fragments; ++b) {
            EnergyComponents e;
            e.electrostatic = (negative(random) ? -1.0 : 1.0) * magnitude(random);
            e.repulsion = magnitude(random) * 1e-3;
            e.dispersion = -magnitude(random) * 1e-2;
            f.result.fragment_pairs[a * fragments + b] = e;
            f.result.fragment_pairs[b * fragments + a] = e;
        }
    }
    f.result.status = tarn::post::eda_ff::EDAFFStatus::Complete;
    return f;
}

void BM_FragmentPairReport(benchmark::State& state) {
    tarneda::RunRecord record = make_fixture(static_cast<std::size_t>(state.range(0)));
    CountingBuffer buffer;
    std::ostream out(&buffer);
    tarneda::RunSink silent;
    for (auto _ : state) {
        if (!tarneda::report_stage(record, silent, out)) {
            state.SkipWithError("report failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(buffer.count));
    state.counters["rows"] = benchmark::Counter(
        static_cast<double>(state.range(0) * (state.range(0) - 1) / 2),
        benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FragmentPairReport)->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

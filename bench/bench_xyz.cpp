// Reading speed of the XYZ-family readers and the input loader on generated
// water boxes of 10k, 100k and 1M atoms. Time per atom should stay flat as
// the size grows; the 1M-atom extended-XYZ file is about 51 MB, and its load
// should run at 100 MB/s or more.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/tarneda/stages.hpp"
#include "structure/xyz_parser.hpp"

namespace {

/// One frame of `atoms` atoms (water molecules on a grid, the last one
/// possibly cut short),
/// plain or with an extended-XYZ charge column.
std::string make_water_box(std::size_t atoms, bool extended) {
    std::string text = std::to_string(atoms) + "\n";
    text += extended ? "Lattice=\"500 0 0 0 500 0 0 0 500\" Properties=species:S:1:pos:R:3:charge:R:1 "
                       "pbc=\"T T T\"\n"
                     : "generated water box\n";
    char line[128];
    for (std::size_t i = 0; i < atoms; ++i) {
        const std::size_t molecule = i / 3;
        const double x = static_cast<double>(molecule % 100) * 3.1;
        const double y = static_cast<double>((molecule / 100) % 100) * 3.1;
        const double z = static_cast<double>(molecule / 10000) * 3.1;
        const std::size_t site = i % 3;
        const char* element = site == 0 ? "O" : "H";
        const double dy = site == 1 ? 0.757 : site == 2 ? -0.757 : 0.0;
        const double dz = site == 0 ? 0.117 : -0.469;
        const double charge = site == 0 ? -0.834 : 0.417;
        const int n = extended ? std::snprintf(line, sizeof line, "%s %12.6f %12.6f %12.6f %9.4f\n",
                                               element, x, y + dy, z + dz, charge)
                               : std::snprintf(line, sizeof line, "%s %12.6f %12.6f %12.6f\n",
                                               element, x, y + dy, z + dz);
        text.append(line, static_cast<std::size_t>(n));
    }
    return text;
}

void parse_box(benchmark::State& state, bool extended) {
    const auto atoms = static_cast<std::size_t>(state.range(0));
    const std::string text = make_water_box(atoms, extended);
    for (auto _ : state) {
        tarn::structure::XyzParseResult result = tarn::structure::parse_string(text);
        if (!result.success || result.frames[0].geometry.size() != atoms) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * atoms));
}

void BM_ParsePlainXyz(benchmark::State& state) {
    parse_box(state, false);
}

void BM_ParseExtxyzWithCharges(benchmark::State& state) {
    parse_box(state, true);
}

/// The whole load of one file: reading, parsing, building and merging the
/// molecule, with charges.
void BM_LoadExtxyzFile(benchmark::State& state) {
    const auto atoms = static_cast<std::size_t>(state.range(0));
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("tarn_bench_xyz_" + std::to_string(atoms) + ".extxyz");
    const std::string text = make_water_box(atoms, true);
    std::ofstream(path, std::ios::binary) << text;
    tarneda::RunSink silent;
    for (auto _ : state) {
        tarneda::RunRecord record;
        record.options.inputs = {path.string()};
        if (!tarneda::load_stage(record, silent) ||
            record.system->summaries[0].charged_atom_count != atoms) {
            state.SkipWithError("charges missing");
            break;
        }
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * atoms));
    std::filesystem::remove(path);
}

/// The reader alone on a file, keeping what the loader keeps: the atoms and
/// the charge column.
void BM_ReadExtxyzFileFrame(benchmark::State& state) {
    const auto atoms = static_cast<std::size_t>(state.range(0));
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("tarn_bench_xyz_frame_" + std::to_string(atoms) + ".extxyz");
    const std::string text = make_water_box(atoms, true);
    std::ofstream(path, std::ios::binary) << text;
    tarn::structure::XyzFrameContent content;
    content.atom_lines = false;
    content.property_values = std::vector<std::string>{"charge"};
    for (auto _ : state) {
        tarn::structure::XyzFrameSelection selection =
            tarn::structure::parse_file_frame(path.string(), 0, {}, content);
        if (!selection.frame || selection.frame->geometry.size() != atoms) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(selection);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * atoms));
    std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_ParsePlainXyz)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseExtxyzWithCharges)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadExtxyzFile)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadExtxyzFileFrame)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Cost of the route schema sources: decoding the compiled-in image into a
// fresh handle (and its two stages), loading the schema YAML document for
// comparison, and the default schema as a fresh process sees it: the time of
// starting a process that builds default_keyword_schema() and exits, next to
// a process that exits at once. The difference of the two is the cold-start
// cost of the default schema.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/resource.hpp"
#include "input/gaussian/route_schema.hpp"
#include "input/gaussian/route_schema_image.hpp"
#include "input/gaussian/route_schema_paths.hpp"

extern char** environ;

namespace {

namespace gaussian = tarn::input::gaussian;

constexpr const char* kChildModeVar = "TARN_BENCH_ROUTE_SCHEMA_CHILD";

// A re-executed copy of this program stops here, before the benchmark
// library starts: "schema" builds the default schema, anything else exits
// at once.
const bool kChildRun = [] {
    const char* mode = std::getenv(kChildModeVar);
    if (mode == nullptr) return false;
    int status = 0;
    if (std::string_view(mode) == "schema") {
        status = gaussian::default_keyword_schema().loaded() ? 0 : 3;
    }
    std::_Exit(status);
}();

void BM_LoadEmbeddedDefault(benchmark::State& state) {
    for (auto _ : state) {
        gaussian::SimpleYAMLParser parser;
        const bool ok = parser.load_embedded_default();
        if (!ok) {
            state.SkipWithError("this build has no compiled-in image");
            break;
        }
        benchmark::DoNotOptimize(parser.model().keyword_groups.data());
    }
}
BENCHMARK(BM_LoadEmbeddedDefault)->Unit(benchmark::kMillisecond);

void BM_DecodeBase64Chunks(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string image = gaussian::decode_base64_chunks(
            gaussian::kEmbeddedG16RouteSchemaBase64Chunks, gaussian::kEmbeddedG16RouteSchemaChunkCount);
        bytes = image.size();
        benchmark::DoNotOptimize(image.data());
    }
    state.counters["image_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DecodeBase64Chunks)->Unit(benchmark::kMillisecond);

void BM_ReadSchemaImage(benchmark::State& state) {
    const std::string image = gaussian::decode_base64_chunks(
        gaussian::kEmbeddedG16RouteSchemaBase64Chunks, gaussian::kEmbeddedG16RouteSchemaChunkCount);
    for (auto _ : state) {
        gaussian::SimpleYAMLParser::Impl model;
        if (!gaussian::read_schema_image(model, image)) {
            state.SkipWithError("this build has no compiled-in image");
            break;
        }
        benchmark::DoNotOptimize(model.states.size());
    }
}
BENCHMARK(BM_ReadSchemaImage)->Unit(benchmark::kMillisecond);

void BM_LoadSchemaYAML(benchmark::State& state) {
    const std::string path =
        tarn::core::resource::locate_file(gaussian::kRouteSchemaResourceName, "", {}, 6);
    for (auto _ : state) {
        gaussian::SimpleYAMLParser parser;
        if (path.empty() || !parser.load_from_file(path)) {
            state.SkipWithError("no route schema document found");
            break;
        }
        benchmark::DoNotOptimize(parser.model().keyword_groups.data());
    }
}
BENCHMARK(BM_LoadSchemaYAML)->Unit(benchmark::kMillisecond);

/// Runs this program again with the child mode set; returns its exit status.
int run_child(const char* mode) {
    const std::string self = tarn::core::resource::current_executable_path();
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).substr(0, std::string_view(kChildModeVar).size() + 1) !=
            std::string(kChildModeVar) + "=") {
            env_strings.emplace_back(*e);
        }
    }
    env_strings.push_back(std::string(kChildModeVar) + "=" + mode);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string arg0 = self;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void cold_process(benchmark::State& state, const char* mode) {
    for (auto _ : state) {
        const int status = run_child(mode);
        if (status != 0) {
            state.SkipWithError(status == 3 ? "the default schema did not load" : "child process failed");
            break;
        }
    }
}

void BM_ColdProcessExitOnly(benchmark::State& state) { cold_process(state, "exit"); }
void BM_ColdProcessDefaultKeywordSchema(benchmark::State& state) { cold_process(state, "schema"); }
BENCHMARK(BM_ColdProcessExitOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColdProcessDefaultKeywordSchema)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

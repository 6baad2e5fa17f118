// Route keyword parsing with the compiled-in schema: routes per second on
// typical route lines (one parser, reset between lines, as a job loop would
// use it), the tokenizer alone, and scaling series on long lines (an iop
// list, many words, deep parentheses, many slash parts, one long word), each
// with a fitted complexity that should come out linear.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input/gaussian/keyword_parser.hpp"
#include "input/gaussian/tokenizer.hpp"

namespace {

namespace gaussian = tarn::input::gaussian;

/// Route lines of the kinds found in public inputs.
const std::vector<std::string>& typical_routes() {
    static const std::vector<std::string> routes = {
        "#p B3LYP/6-31G(d) opt=(calcfc,tight) freq",
        "# opt freq b3lyp/6-31g(d,p) scrf=(pcm,solvent=water)",
        "#N#P m062x/6-311+g(2d,p) opt=(ts,calcfc,noeigentest) freq=noraman int=ultrafine",
        "# mp2/6-311+g(2d,p)//b3lyp/6-31g(d)",
        "#p oniom(b3lyp/6-31g(d):uff)=embedcharge opt nosymm",
        "# wb97xd/def2tzvp empiricaldispersion=gd3bj pop=nbo geom=check guess=read",
        "#T CCSD(T)/cc-pVTZ scf=(maxcycle=200,xqc) iop(3/33=1,3/36=-1)",
        "# td(nstates=10,root=1) cam-b3lyp/aug-cc-pvdz",
    };
    return routes;
}

gaussian::G16KeywordParser default_parser() {
    gaussian::G16KeywordParser parser;
    parser.load_config("");
    return parser;
}

void BM_ParseTypicalRoutes(benchmark::State& state) {
    gaussian::G16KeywordParser parser = default_parser();
    const auto& routes = typical_routes();
    for (auto _ : state) {
        for (const std::string& route : routes) {
            parser.reset();
            parser.parse(route);
            benchmark::DoNotOptimize(parser.get_parsed_keywords().keywords.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(routes.size()));
    state.SetLabel("items = routes");
}
BENCHMARK(BM_ParseTypicalRoutes)->Unit(benchmark::kMicrosecond);

void BM_ParseWithoutSchema(benchmark::State& state) {
    gaussian::G16KeywordParser parser;
    const auto& routes = typical_routes();
    for (auto _ : state) {
        for (const std::string& route : routes) {
            parser.reset();
            parser.parse(route);
            benchmark::DoNotOptimize(parser.get_parsed_keywords().keywords.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(routes.size()));
    state.SetLabel("items = routes");
}
BENCHMARK(BM_ParseWithoutSchema)->Unit(benchmark::kMicrosecond);

void BM_TokenizeTypicalRoutes(benchmark::State& state) {
    const auto& routes = typical_routes();
    for (auto _ : state) {
        for (const std::string& route : routes) {
            benchmark::DoNotOptimize(
                gaussian::tokenize_with_context(route, gaussian::TokenizationContext::Route, 0));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(routes.size()));
}
BENCHMARK(BM_TokenizeTypicalRoutes)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Scaling on long lines: the argument is the number of repeated units.

std::string iop_line(std::int64_t n) {
    std::string line = "# iop(";
    for (std::int64_t i = 0; i < n; ++i) {
        if (i > 0) line += ',';
        line += std::to_string(i % 9 + 1) + "/" + std::to_string(i) + "=1";
    }
    return line + ")";
}

std::string words_line(std::int64_t n) {
    static const char* const kWords[] = {"opt", "freq", "nosymm", "xyzzy", "po", "scf=tight"};
    std::string line = "#";
    for (std::int64_t i = 0; i < n; ++i) {
        line += ' ';
        line += kWords[i % 6];
        if (i % 6 == 3) line += std::to_string(i);  // distinct unknown words
    }
    return line;
}

std::string deep_line(std::int64_t n) {
    std::string line = "# ";
    for (std::int64_t i = 0; i < n; ++i) line += "opt(";
    return line + "tight" + std::string(static_cast<std::size_t>(n), ')');
}

std::string slash_line(std::int64_t n) {
    std::string line = "# b3lyp";
    for (std::int64_t i = 0; i < n; ++i) line += "/6-31g(d)";
    return line;
}

std::string long_word_line(std::int64_t n) {
    return "# 6-31" + std::string(static_cast<std::size_t>(n) * 8, '+') + "g";
}

template <std::string (*MakeLine)(std::int64_t)>
void BM_ParseLongLine(benchmark::State& state) {
    gaussian::G16KeywordParser parser = default_parser();
    const std::string line = MakeLine(state.range(0));
    for (auto _ : state) {
        parser.reset();
        parser.parse(line);
        benchmark::DoNotOptimize(parser.get_parsed_keywords().keywords.size());
    }
    state.SetComplexityN(static_cast<std::int64_t>(line.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}

BENCHMARK_TEMPLATE(BM_ParseLongLine, iop_line)
    ->RangeMultiplier(4)->Range(64, 16384)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ParseLongLine, words_line)
    ->RangeMultiplier(4)->Range(16, 4096)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ParseLongLine, deep_line)
    ->RangeMultiplier(4)->Range(64, 16384)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ParseLongLine, slash_line)
    ->RangeMultiplier(4)->Range(16, 4096)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ParseLongLine, long_word_line)
    ->RangeMultiplier(4)->Range(64, 16384)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace

// Route sections of public Gaussian inputs, parsed with the compiled-in
// route schema and compared as a whole with a reviewed table.
//
// tests/data/gaussian/routes.txt holds the routes with the repository and
// file each was taken from; tests/data/gaussian/routes.expected holds one
// text block per route: print level, methods and basis sets, the ONIOM
// token, every keyword with its category and options, every warning. A
// change of the vocabulary or of the parser that changes how any of these
// routes reads shows up as a changed block.
//
// To rewrite the table after a deliberate change, run this test with
// TARN_UPDATE_ROUTE_CORPUS=1 in the environment, then read the difference
// as a chemist would before committing it.

#include "input/gaussian/keyword_parser.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tarn::input::gaussian::G16KeywordParser;
using tarn::input::gaussian::KeywordInfo;
using tarn::input::gaussian::ParsedKeywords;
using tarn::input::gaussian::ParseWarning;

const std::string kCorpusPath = std::string(TARN_TEST_DATA_DIR) + "/gaussian/routes.txt";
const std::string kExpectedPath = std::string(TARN_TEST_DATA_DIR) + "/gaussian/routes.expected";

constexpr std::string_view kSourceTag = "# source: ";
constexpr std::string_view kRouteTag = "route: ";
constexpr std::string_view kBlockTag = "== ";

struct CorpusRoute {
    std::string source;  ///< "owner/name path/in/repository"
    std::string route;
    int line = 0;  ///< line of the route in routes.txt
};

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reads routes.txt: "# source:" names the file the next routes come from,
// "route:" holds one route, other "#" lines are comments.
std::vector<CorpusRoute> read_corpus(const std::string& path, std::vector<std::string>& errors) {
    std::vector<CorpusRoute> routes;
    std::string source;
    const std::vector<std::string> lines = split_lines(read_text(path));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int number = static_cast<int>(i) + 1;
        if (starts_with(line, kSourceTag)) {
            source = line.substr(kSourceTag.size());
        } else if (starts_with(line, kRouteTag)) {
            if (source.empty()) errors.push_back("line " + std::to_string(number) + ": route without source");
            routes.push_back({source, line.substr(kRouteTag.size()), number});
        } else if (!line.empty() && line[0] != '#') {
            errors.push_back("line " + std::to_string(number) + ": not a source, route or comment");
        }
    }
    return routes;
}

std::string or_dash(const std::string& value) { return value.empty() ? "-" : value; }

void render_keyword(std::ostringstream& out, const KeywordInfo& keyword) {
    out << "keyword: " << keyword.name << " [" << keyword.category << "]\n";
    for (const auto& [key, value] : keyword.options) out << "  " << key << " = " << value << '\n';
    if (!keyword.raw.empty()) out << "  (raw) " << keyword.raw << '\n';
}

void render_warning(std::ostringstream& out, const ParseWarning& warning) {
    out << "warning: " << warning.code;
    if (warning.span) {
        out << " @" << warning.span->line << ':' << warning.span->column << '+'
            << warning.span->length;
    }
    out << ' ' << warning.message << '\n';
}

// One block per route; every field is written, an empty one as "-".
std::string render_block(const CorpusRoute& entry, const ParsedKeywords& parsed) {
    std::ostringstream out;
    out << kBlockTag << entry.source << '\n';
    out << "route: " << entry.route << '\n';
    out << "print_level: " << or_dash(parsed.print_level) << '\n';
    out << "method: " << or_dash(parsed.method) << '\n';
    out << "method_spec: " << or_dash(parsed.method_spec) << '\n';
    out << "basis: " << or_dash(parsed.basis) << '\n';
    out << "auxiliary_basis: " << or_dash(parsed.auxiliary_basis) << '\n';
    out << "method2: " << or_dash(parsed.method2) << '\n';
    out << "method2_spec: " << or_dash(parsed.method2_spec) << '\n';
    out << "basis2: " << or_dash(parsed.basis2) << '\n';
    out << "oniom_spec: " << or_dash(parsed.oniom_spec) << '\n';
    for (const KeywordInfo& keyword : parsed.keywords) render_keyword(out, keyword);
    for (const ParseWarning& warning : parsed.warnings) render_warning(out, warning);
    return out.str();
}

ParsedKeywords parse_with_default_schema(const std::string& route) {
    G16KeywordParser parser;
    parser.load_config("");
    parser.parse(route);
    return parser.get_parsed_keywords();
}

// Cuts a rendering into its blocks (each starts with the block tag).
std::vector<std::string> split_blocks(const std::string& text) {
    std::vector<std::string> blocks;
    for (const std::string& line : split_lines(text)) {
        if (starts_with(line, kBlockTag) || blocks.empty()) blocks.emplace_back();
        blocks.back() += line + '\n';
    }
    return blocks;
}

class RouteCorpus : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> errors;
        routes_ = read_corpus(kCorpusPath, errors);
        for (const std::string& error : errors) ADD_FAILURE() << kCorpusPath << ": " << error;
        ASSERT_FALSE(routes_.empty()) << "no routes in " << kCorpusPath;
    }

    std::vector<CorpusRoute> routes_;
};

// The corpus is what the table claims: many distinct routes from many
// projects, each with its source.
TEST_F(RouteCorpus, HoldsManyDistinctRoutesFromManyProjects) {
    std::set<std::string> texts;
    std::set<std::string> repositories;
    for (const CorpusRoute& entry : routes_) {
        EXPECT_TRUE(texts.insert(entry.route).second)
            << "line " << entry.line << ": route listed twice: " << entry.route;
        repositories.insert(entry.source.substr(0, entry.source.find(' ')));
        EXPECT_NE(entry.source.find(' '), std::string::npos)
            << "line " << entry.line << ": source without a file path";
    }
    EXPECT_GE(routes_.size(), 100u);
    EXPECT_GE(repositories.size(), 40u);
}

TEST_F(RouteCorpus, EveryRouteReadsAsTheReviewedTable) {
    std::string rendering;
    std::vector<std::string> actual;
    for (const CorpusRoute& entry : routes_) {
        actual.push_back(render_block(entry, parse_with_default_schema(entry.route)));
        rendering += actual.back();
    }

    const char* update = std::getenv("TARN_UPDATE_ROUTE_CORPUS");
    if (update != nullptr && std::string_view(update) == "1") {
        std::ofstream(kExpectedPath, std::ios::binary) << rendering;
        GTEST_SKIP() << "wrote " << kExpectedPath;
    }

    const std::string expected_text = read_text(kExpectedPath);
    ASSERT_FALSE(expected_text.empty()) << "missing " << kExpectedPath;
    const std::vector<std::string> expected = split_blocks(expected_text);
    ASSERT_EQ(expected.size(), actual.size()) << "routes.expected has another number of blocks";
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(expected[i], actual[i]) << "route on line " << routes_[i].line << " of routes.txt";
    }
    EXPECT_EQ(expected_text, rendering);
}

}  // namespace

// Build-time generator of the compiled-in route schema image.
//
//   route_schema_image_gen <schema.yaml> <output.cpp>
//   route_schema_image_gen --no-schema <output.cpp>
//
// Compiles the YAML schema document with the library's own loader, writes
// the model as a layout-2 image and emits it as base64 text split into the
// chunk table the library decodes at run time. With --no-schema (a source
// tree without the document) the table is emitted empty, so the library
// falls back to a schema file found at run time.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "input/gaussian/route_schema.hpp"
#include "input/gaussian/route_schema_image.hpp"

namespace {

using tarn::input::gaussian::SimpleYAMLParser;
namespace gaussian = tarn::input::gaussian;

// Compilers must accept string literals at least this long; a chunk stays
// below it so the generated source compiles cleanly with -Wpedantic.
constexpr std::size_t kMaxChunkLength = 65535;

bool same_model(const SimpleYAMLParser::Impl& a, const SimpleYAMLParser::Impl& b) {
    auto same_edges = [](const std::vector<gaussian::GraphEdge>& x,
                         const std::vector<gaussian::GraphEdge>& y) {
        if (x.size() != y.size()) {
            return false;
        }
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (x[i].token != y[i].token || x[i].next != y[i].next || x[i].epsilon != y[i].epsilon) {
                return false;
            }
        }
        return true;
    };
    if (a.states.size() != b.states.size()) {
        return false;
    }
    for (auto ia = a.states.begin(), ib = b.states.begin(); ia != a.states.end(); ++ia, ++ib) {
        if (ia->first != ib->first || !same_edges(ia->second, ib->second)) {
            return false;
        }
    }
    return a.loaded == b.loaded && a.case_sensitive == b.case_sensitive &&
           a.entry_state == b.entry_state && a.procedure_state == b.procedure_state &&
           a.basis_state == b.basis_state && a.includes == b.includes &&
           a.keyword_groups == b.keyword_groups && a.method_groups == b.method_groups &&
           a.basis_groups == b.basis_groups && a.option_groups == b.option_groups &&
           a.categories == b.categories;
}

std::string chunk_literal(const std::string& chunk) {
    if (chunk.empty()) {
        return "\"\"";
    }
    std::string literal;
    std::size_t start = 0;
    while (start < chunk.size()) {
        std::size_t end = chunk.find('\n', start);
        if (end == std::string::npos) {
            end = chunk.size();
        }
        if (!literal.empty()) {
            literal += "\n    ";
        }
        literal += '"';
        literal.append(chunk, start, end - start);
        if (end < chunk.size()) {
            literal += "\\n";
        }
        literal += '"';
        start = end + 1;
    }
    return literal;
}

std::string generated_source(const std::vector<std::string>& chunks, const std::string& origin) {
    std::ostringstream out;
    out << "// Generated at build time by route_schema_image_gen from " << origin << ".\n"
        << "// Do not edit: change the schema document and rebuild.\n\n"
        << "#include \"input/gaussian/route_schema_image.hpp\"\n\n"
        << "namespace tarn::input::gaussian {\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        out << "constexpr char kChunk" << i << "[] =\n    " << chunk_literal(chunks[i]) << ";\n";
    }
    out << "\n}  // namespace\n\n"
        << "const EmbeddedSchemaChunk kEmbeddedG16RouteSchemaBase64Chunks"
           "[kEmbeddedG16RouteSchemaChunkCount] = {\n";
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        out << "    {sizeof(kChunk" << i << ") - 1, kChunk" << i << "},\n";
    }
    out << "};\n\n}  // namespace tarn::input::gaussian\n";
    return out.str();
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

/// Compiles the schema document into base64 chunks; false with a message
/// on standard error when the document does not load or the image does not
/// read back as the same model.
bool compile_schema(const std::string& yaml_path, std::vector<std::string>& chunks) {
    SimpleYAMLParser parser;
    if (!parser.load_from_file(yaml_path) || !parser.loaded()) {
        std::cerr << "route_schema_image_gen: cannot load the route schema '" << yaml_path << "'\n";
        return false;
    }
    const std::string image = gaussian::write_schema_image(parser.model());
    SimpleYAMLParser::Impl check;
    if (!gaussian::read_schema_image(check, image) || !same_model(check, parser.model())) {
        std::cerr << "route_schema_image_gen: the image of '" << yaml_path
                  << "' does not read back as the same model\n";
        return false;
    }
    chunks = gaussian::split_base64_chunks(gaussian::encode_base64(image),
                                           gaussian::kEmbeddedG16RouteSchemaChunkCount);
    for (const auto& chunk : chunks) {
        if (chunk.size() > kMaxChunkLength) {
            std::cerr << "route_schema_image_gen: a chunk of " << chunk.size()
                      << " characters is too long for one string literal\n";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: route_schema_image_gen <schema.yaml>|--no-schema <output.cpp>\n";
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    std::vector<std::string> chunks(gaussian::kEmbeddedG16RouteSchemaChunkCount);
    std::string origin = "no schema document (empty image)";
    if (input != "--no-schema") {
        if (!compile_schema(input, chunks)) {
            return 1;
        }
        const auto slash = input.find_last_of('/');
        origin = slash == std::string::npos ? input : input.substr(slash + 1);
    }
    if (!write_file(output, generated_source(chunks, origin))) {
        std::cerr << "route_schema_image_gen: cannot write '" << output << "'\n";
        std::remove(output.c_str());
        return 1;
    }
    return 0;
}

// Fuzz target of the route schema sources: the binary image reader (both
// layouts), its base64 carrier, and the YAML schema loader. Bad bytes fail
// the load; they never crash, hang or allocate ahead of the data. A model
// that loads is queried, and one read from an image written back from it
// is the same model.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "input/gaussian/route_schema.hpp"
#include "input/gaussian/route_schema_image.hpp"

namespace gaussian = tarn::input::gaussian;

namespace {

bool same_model(const gaussian::SimpleYAMLParser::Impl& a,
                const gaussian::SimpleYAMLParser::Impl& b) {
    if (a.loaded != b.loaded || a.case_sensitive != b.case_sensitive ||
        a.entry_state != b.entry_state || a.procedure_state != b.procedure_state ||
        a.basis_state != b.basis_state || a.includes != b.includes ||
        a.keyword_groups != b.keyword_groups || a.method_groups != b.method_groups ||
        a.basis_groups != b.basis_groups || a.option_groups != b.option_groups ||
        a.categories != b.categories || a.states.size() != b.states.size()) {
        return false;
    }
    for (const auto& [state, edges] : a.states) {
        const auto other = b.states.find(state);
        if (other == b.states.end() || other->second.size() != edges.size()) {
            return false;
        }
        for (std::size_t i = 0; i < edges.size(); ++i) {
            if (edges[i].token != other->second[i].token || edges[i].next != other->second[i].next ||
                edges[i].epsilon != other->second[i].epsilon) {
                return false;
            }
        }
    }
    return true;
}

void query(const gaussian::SimpleYAMLParser& schema) {
    for (const std::string_view word : {"b3lyp", "opt", "6-31g(d)", "geom", "aug-cc-p", "x"}) {
        (void)schema.normalize_keyword(word);
        (void)schema.classify(word);
        (void)schema.basis_completions(word);
        (void)schema.knows_option("opt", word);
    }
}

/// A loaded model written as an image and read back is the same model.
void check_round_trip(const gaussian::SimpleYAMLParser::Impl& model) {
    gaussian::SimpleYAMLParser::Impl again;
    FUZZ_CHECK(gaussian::read_schema_image(again, gaussian::write_schema_image(model)));
    FUZZ_CHECK(same_model(model, again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > tarn::fuzz::kMaxInputBytes) {
        return -1;
    }
    const std::string_view bytes = tarn::fuzz::as_text(data, size);

    // The bytes as an image.
    gaussian::SimpleYAMLParser::Impl model;
    if (gaussian::read_schema_image(model, bytes)) {
        check_round_trip(model);
    }

    // The bytes as base64 text in one chunk.
    const gaussian::EmbeddedSchemaChunk chunk{size, reinterpret_cast<const char*>(data)};
    const std::string decoded = gaussian::decode_base64_chunks(&chunk, 1);
    FUZZ_CHECK(decoded.size() <= size);
    gaussian::SimpleYAMLParser::Impl from_base64;
    (void)gaussian::load_embedded_schema_from_base64(from_base64, &chunk, 1);

    // The bytes as a YAML schema document (load_from_file reads the file
    // and hands its text to this same entry point).
    gaussian::SimpleYAMLParser schema;
    if (schema.load_from_text(bytes)) {
        FUZZ_CHECK(schema.loaded());
        query(schema);
        check_round_trip(schema.model());
    }
    return 0;
}

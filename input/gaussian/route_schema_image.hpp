#pragma once
// The compact binary image of a route schema model and its base64 carrier.
//
// An image starts with the magic "TARNG16" and a NUL byte, then a u32
// layout version (1 or 2). All integers are little-endian unsigned 32-bit
// values, flags are single bytes (non-zero is true). Layout 2 keeps every
// string once in a string table and every group once in a group pool and
// refers to them by u32 indices; layout 1 writes everything inline. The
// library's default schema is a layout-2 image compiled in as base64 text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/gaussian/route_schema.hpp"

namespace tarn::input::gaussian {

/// One piece of base64 text: `length` characters starting at `data`.
struct EmbeddedSchemaChunk {
    std::size_t length = 0;
    const char* data = nullptr;
};

/// Number of chunks the compiled-in image is split into.
inline constexpr std::size_t kEmbeddedG16RouteSchemaChunkCount = 25;

/// The compiled-in schema image as base64 text broken by newlines. Defined
/// by a source generated at build time from the schema YAML document.
extern const EmbeddedSchemaChunk
    kEmbeddedG16RouteSchemaBase64Chunks[kEmbeddedG16RouteSchemaChunkCount];

/// First eight bytes of every image.
inline constexpr std::string_view kSchemaImageMagic{"TARNG16\0", 8};

/// Decodes the concatenated base64 text of `count` chunks. Whitespace is
/// skipped everywhere; the remaining characters must be a non-zero multiple
/// of 4 from the standard alphabet, with '=' padding suppressing the byte it
/// pads. Any violation gives an empty result.
std::string decode_base64_chunks(const EmbeddedSchemaChunk* chunks, std::size_t count);

/// Bounds-checked little-endian reader over an image. A failed read returns
/// an empty or zero value and clears `ok`; once `ok` is false every later
/// read fails as well, so a loader may check `ok` once at the end.
struct EmbeddedSchemaReader {
    std::size_t size = 0;
    const unsigned char* data = nullptr;
    std::size_t pos = 0;
    bool ok = true;

    EmbeddedSchemaReader() = default;
    explicit EmbeddedSchemaReader(std::string_view bytes);

    std::size_t remaining() const { return ok ? size - pos : 0; }
    /// Marks the reader failed; always returns false.
    bool fail();

    std::uint8_t read_u8();
    std::uint32_t read_u32();
    bool read_flag();
    /// A u32 byte length followed by that many bytes.
    std::string read_string();
    /// Reads a u32 element count and checks that at least `count *
    /// min_element_size` bytes remain, so that no count can make a caller
    /// reserve memory for elements that are not there. Fails otherwise.
    std::uint32_t read_count(std::size_t min_element_size);
    /// Reads `n` raw bytes.
    std::string_view read_bytes(std::size_t n);
};

/// Fills `model` from a complete image (header, layout 1 or 2, nothing left
/// over). On failure the model's content is unspecified and must not be used.
bool read_schema_image(SimpleYAMLParser::Impl& model, std::string_view bytes);

/// Reads the body of a layout-1 image (after the header and version).
bool read_schema_layout_1(EmbeddedSchemaReader& reader, SimpleYAMLParser::Impl& model);
/// Reads the body of a layout-2 image (after the header and version).
bool read_schema_layout_2(EmbeddedSchemaReader& reader, SimpleYAMLParser::Impl& model);

/// Decodes base64 chunks and reads the image into `model`.
bool load_embedded_schema_from_base64(SimpleYAMLParser::Impl& model,
                                      const EmbeddedSchemaChunk* chunks, std::size_t count);

/// Image of `model` in layout 2 (string table, group pool, shared option
/// lists), header included.
std::string write_schema_image(const SimpleYAMLParser::Impl& model);
/// Image of `model` in the inline layout 1, header included.
std::string write_schema_image_layout_1(const SimpleYAMLParser::Impl& model);

/// Standard base64 text of `bytes` with '=' padding, without line breaks.
std::string encode_base64(std::string_view bytes);

/// Breaks base64 text into lines of at most `line_width` characters, each
/// ending in a newline, and deals the lines into `count` chunks of nearly
/// equal line counts (trailing chunks may be empty for short texts).
std::vector<std::string> split_base64_chunks(std::string_view text, std::size_t count,
                                             std::size_t line_width = 76);

}  // namespace tarn::input::gaussian

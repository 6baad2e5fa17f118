#include "input/gaussian/route_schema_image.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "input/gaussian/route_schema.hpp"

namespace {

namespace gaussian = tarn::input::gaussian;
using gaussian::CandidateGroup;
using gaussian::EmbeddedSchemaChunk;
using gaussian::GraphEdge;
using gaussian::SimpleYAMLParser;
using Impl = SimpleYAMLParser::Impl;

// ------------------------------------------------------------- helpers

/// Writes image bytes field by field, independently of the library's writer.
struct ImageBuilder {
    std::string bytes;

    ImageBuilder& raw(std::string_view text) {
        bytes.append(text);
        return *this;
    }
    ImageBuilder& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    ImageBuilder& flag(bool v) {
        bytes.push_back(v ? '\1' : '\0');
        return *this;
    }
    ImageBuilder& str(std::string_view s) {
        u32(static_cast<std::uint32_t>(s.size()));
        return raw(s);
    }
    ImageBuilder& header(std::uint32_t version) { return raw(std::string_view("TARNG16\0", 8)).u32(version); }
    ImageBuilder& ids(std::initializer_list<std::uint32_t> list) {
        u32(static_cast<std::uint32_t>(list.size()));
        for (auto id : list) u32(id);
        return *this;
    }
};

/// A layout-2 image of an otherwise empty model whose state names are the
/// strings 0 to 2; `after_names` writes everything after the state names.
template <typename Tail>
std::string minimal_layout_2(Tail after_names, std::uint32_t entry_id = 0) {
    ImageBuilder b;
    b.header(2).u32(3).str("gcl").str("proc").str("basis");
    b.flag(true).flag(false).u32(entry_id).u32(1).u32(2);
    after_names(b);
    return b.bytes;
}

/// Includes, states, group pool, three group lists, option lists, option
/// map and categories, all empty.
void empty_tail(ImageBuilder& b) {
    for (int i = 0; i < 9; ++i) b.u32(0);
}

CandidateGroup group(std::vector<std::string> forms, std::string state, std::string canonical) {
    return CandidateGroup{std::move(forms), std::move(state), std::move(canonical)};
}

/// A small model exercising every field: shared option lists, a group that
/// stands twice, a state with an epsilon edge and an empty token.
Impl sample_model() {
    Impl m;
    m.loaded = true;
    m.case_sensitive = false;
    m.entry_state = "gcl";
    m.procedure_state = "proc";
    m.basis_state = "basis";
    m.includes["gcl"] = {"basis", "ftskw", "model"};
    m.includes["proc"] = {"dft"};
    m.states["basis"] = {{"6-31", "pol", false}, {"sto-3g", "exi", false}};
    m.states["pol"] = {{"g*", "exi", false}, {"", "exi", true}};
    m.states["exi"] = {};
    const auto opt = group({"opt", "optimize"}, "opt", "opt");
    m.keyword_groups = {opt, group({"freq", "frequency"}, "freq", "freq"), opt};
    m.method_groups = {group({"becke3lyp", "b3lyp"}, "", "b3lyp"), group({"hf"}, "proc", "hf")};
    m.basis_groups = {group({"6-311g", "mc-311g", "6-311", "mc-311"}, "", "6-311")};
    const std::vector<CandidateGroup> opt_options = {group({"tight"}, "", "tight"),
                                                     group({"maxcycles", "maxcyc"}, "", "maxcycles")};
    m.option_groups["opt"] = opt_options;
    m.option_groups["optimize"] = opt_options;
    m.option_groups["freq"] = {group({"raman"}, "", "raman"), opt};
    m.option_groups["empty"] = {};
    m.categories = {{"opt", "job"}, {"freq", "job"}, {"scrf", "solvent"}};
    return m;
}

void expect_same_model(const Impl& a, const Impl& b) {
    EXPECT_EQ(a.loaded, b.loaded);
    EXPECT_EQ(a.case_sensitive, b.case_sensitive);
    EXPECT_EQ(a.entry_state, b.entry_state);
    EXPECT_EQ(a.procedure_state, b.procedure_state);
    EXPECT_EQ(a.basis_state, b.basis_state);
    EXPECT_EQ(a.includes, b.includes);
    ASSERT_EQ(a.states.size(), b.states.size());
    for (auto ia = a.states.begin(), ib = b.states.begin(); ia != a.states.end(); ++ia, ++ib) {
        ASSERT_EQ(ia->first, ib->first);
        ASSERT_EQ(ia->second.size(), ib->second.size()) << "state " << ia->first;
        for (std::size_t e = 0; e < ia->second.size(); ++e) {
            EXPECT_EQ(ia->second[e].token, ib->second[e].token) << ia->first << " edge " << e;
            EXPECT_EQ(ia->second[e].next, ib->second[e].next) << ia->first << " edge " << e;
            EXPECT_EQ(ia->second[e].epsilon, ib->second[e].epsilon) << ia->first << " edge " << e;
        }
    }
    EXPECT_EQ(a.keyword_groups, b.keyword_groups);
    EXPECT_EQ(a.method_groups, b.method_groups);
    EXPECT_EQ(a.basis_groups, b.basis_groups);
    EXPECT_EQ(a.option_groups, b.option_groups);
    EXPECT_EQ(a.categories, b.categories);
}

std::string decode(std::initializer_list<std::string_view> pieces) {
    std::vector<EmbeddedSchemaChunk> chunks;
    for (auto piece : pieces) chunks.push_back({piece.size(), piece.data()});
    return gaussian::decode_base64_chunks(chunks.data(), chunks.size());
}

std::vector<EmbeddedSchemaChunk> chunk_records(const std::vector<std::string>& texts) {
    std::vector<EmbeddedSchemaChunk> chunks;
    for (const auto& text : texts) chunks.push_back({text.size(), text.data()});
    return chunks;
}

bool loads(std::string_view image) {
    Impl model;
    return gaussian::read_schema_image(model, image);
}

// ------------------------------------------------------------- base64

TEST(Base64Decode, AlphabetPaddingAndWhitespace) {
    struct Case {
        std::initializer_list<std::string_view> chunks;
        std::string expected;
        const char* why;
    };
    const Case cases[] = {
        {{"TWFu"}, "Man", "one full group"},
        {{"TWE="}, "Ma", "one pad suppresses the last byte"},
        {{"TQ=="}, "M", "two pads suppress two bytes"},
        {{"TWFuTWE="}, "ManMa", "two groups"},
        {{"+/+/"}, "\xfb\xff\xbf", "the two symbols after the digits"},
        {{"AAAA"}, std::string(3, '\0'), "zero bytes are kept"},
        {{" T W\tF u\r\n\v\f"}, "Man", "C-locale whitespace is skipped anywhere"},
        {{"TW", "", "F", "u\n"}, "Man", "a group spans chunk boundaries"},
        {{"TWF"}, "", "three symbols"},
        {{"TWFuT"}, "", "five symbols"},
        {{"TWFu", "T"}, "", "a lone symbol in the last chunk"},
        {{""}, "", "no text"},
        {{" \n\t "}, "", "only whitespace"},
        {{"TW-u"}, "", "'-' is not in the standard alphabet"},
        {{"TW_u"}, "", "'_' is not in the standard alphabet"},
        {{"TWFu", "TW.u"}, "", "a foreign character in a later chunk"},
        {{std::string_view("TW\0u", 4)}, "", "a NUL character"},
        {{"TWFu\x80"}, "", "a byte above 127"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.chunks), c.expected) << c.why;
    }
    EXPECT_EQ(gaussian::decode_base64_chunks(nullptr, 0), "");
}

TEST(Base64Encode, RoundTripsEveryTailLengthThroughChunks) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
    for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 76u, 77u, 299u, 300u}) {
        const std::string text = gaussian::encode_base64(std::string_view(bytes).substr(0, n));
        EXPECT_EQ(text.size() % 4, 0u);
        const auto pieces = gaussian::split_base64_chunks(text, 25, 16);
        ASSERT_EQ(pieces.size(), 25u);
        std::string joined;
        for (const auto& piece : pieces) {
            for (char c : piece) {
                if (c != '\n') joined.push_back(c);
            }
        }
        EXPECT_EQ(joined, text) << n;
        const auto records = chunk_records(pieces);
        EXPECT_EQ(gaussian::decode_base64_chunks(records.data(), records.size()), bytes.substr(0, n)) << n;
    }
    EXPECT_EQ(gaussian::encode_base64("Man"), "TWFu");
    EXPECT_EQ(gaussian::encode_base64("Ma"), "TWE=");
    EXPECT_EQ(gaussian::encode_base64("M"), "TQ==");
}

TEST(Base64Split, DealsLinesEvenlyOverTheChunks) {
    const std::string text(76 * 30 + 5, 'A');  // 31 lines
    const auto chunks = gaussian::split_base64_chunks(text, 25);
    ASSERT_EQ(chunks.size(), 25u);
    std::size_t total_lines = 0;
    for (const auto& chunk : chunks) {
        ASSERT_FALSE(chunk.empty());
        EXPECT_EQ(chunk.back(), '\n');
        std::size_t lines = 0;
        for (char c : chunk) lines += c == '\n' ? 1 : 0;
        EXPECT_TRUE(lines == 1 || lines == 2);
        total_lines += lines;
    }
    EXPECT_EQ(total_lines, 31u);
}

// ------------------------------------------------------------- reader

TEST(EmbeddedSchemaReader, LittleEndianFieldsAndStickyFailure) {
    const std::string bytes = ImageBuilder().u32(0x04030201).flag(true).str("abc").raw("\x07\x08").bytes;
    gaussian::EmbeddedSchemaReader reader(bytes);
    EXPECT_EQ(reader.read_u32(), 0x04030201u);
    EXPECT_TRUE(reader.read_flag());
    EXPECT_EQ(reader.read_string(), "abc");
    EXPECT_TRUE(reader.ok);
    EXPECT_EQ(reader.remaining(), 2u);
    // Two bytes are left: a u32 fails, and so does every read after it.
    EXPECT_EQ(reader.read_u32(), 0u);
    EXPECT_FALSE(reader.ok);
    EXPECT_EQ(reader.read_u8(), 0u);
    EXPECT_EQ(reader.read_string(), "");
    EXPECT_FALSE(reader.ok);
}

TEST(EmbeddedSchemaReader, CountsBeyondTheRemainingBytesFailBeforeAnyAllocation) {
    const std::string bytes = ImageBuilder().u32(3).u32(0).u32(0).u32(0).bytes;
    {
        gaussian::EmbeddedSchemaReader reader(bytes);
        EXPECT_EQ(reader.read_count(4), 3u);  // exactly 12 bytes remain
        EXPECT_TRUE(reader.ok);
    }
    {
        gaussian::EmbeddedSchemaReader reader(bytes);
        EXPECT_EQ(reader.read_count(5), 0u);  // 15 bytes needed
        EXPECT_FALSE(reader.ok);
    }
    const std::string huge = ImageBuilder().u32(0xFFFFFFFF).bytes;
    gaussian::EmbeddedSchemaReader reader(huge);
    EXPECT_EQ(reader.read_string(), "");
    EXPECT_FALSE(reader.ok);
}

// ------------------------------------------------------------- images

TEST(SchemaImage, HandWrittenMinimalImagesOfBothLayoutsLoad) {
    Impl two;
    ASSERT_TRUE(gaussian::read_schema_image(two, minimal_layout_2(empty_tail)));
    EXPECT_TRUE(two.loaded);
    EXPECT_FALSE(two.case_sensitive);
    EXPECT_EQ(two.entry_state, "gcl");
    EXPECT_EQ(two.procedure_state, "proc");
    EXPECT_EQ(two.basis_state, "basis");

    ImageBuilder b;
    b.header(1).flag(true).flag(true).str("gcl").str("proc").str("basis");
    for (int i = 0; i < 7; ++i) b.u32(0);  // includes, states, 3 group lists, option map, categories
    Impl one;
    ASSERT_TRUE(gaussian::read_schema_image(one, b.bytes));
    EXPECT_TRUE(one.case_sensitive);
    EXPECT_EQ(one.basis_state, "basis");
}

TEST(SchemaImage, WriterProducesTheDocumentedLayout2Bytes) {
    Impl m;
    m.loaded = true;
    m.entry_state = "gcl";
    m.procedure_state = "proc";
    m.basis_state = "basis";
    EXPECT_EQ(gaussian::write_schema_image(m), minimal_layout_2(empty_tail));

    // A group is stored once in the pool and referred to by index; an option
    // list shared by two keywords is stored once.
    m.keyword_groups = {group({"opt"}, "gcl", "opt")};
    m.option_groups["opt"] = m.keyword_groups;
    m.option_groups["optimize"] = m.keyword_groups;
    const std::string expected = ImageBuilder()
                                     .header(2)
                                     .u32(5).str("gcl").str("proc").str("basis").str("opt").str("optimize")
                                     .flag(true).flag(false).u32(0).u32(1).u32(2)
                                     .u32(0).u32(0)                  // includes, states
                                     .u32(1).ids({3}).u32(0).u32(3)  // pool: {opt} gcl opt
                                     .ids({0}).ids({}).ids({})       // keyword, method, basis
                                     .u32(1).ids({0})                // one option list
                                     .u32(2).u32(3).u32(0).u32(4).u32(0)
                                     .u32(0)
                                     .bytes;
    EXPECT_EQ(gaussian::write_schema_image(m), expected);
}

TEST(SchemaImage, BothLayoutsRoundTripAHandBuiltModel) {
    const Impl model = sample_model();
    const std::string two = gaussian::write_schema_image(model);
    const std::string one = gaussian::write_schema_image_layout_1(model);
    EXPECT_EQ(std::string_view(two).substr(8, 4), std::string_view("\2\0\0\0", 4));
    EXPECT_EQ(std::string_view(one).substr(8, 4), std::string_view("\1\0\0\0", 4));
    EXPECT_LT(two.size(), one.size());
    for (const std::string* image : {&two, &one}) {
        Impl read;
        ASSERT_TRUE(gaussian::read_schema_image(read, *image));
        expect_same_model(read, model);
    }
}

TEST(SchemaImage, Base64ChunksOfAnImageLoadTheModel) {
    const Impl model = sample_model();
    const auto pieces = gaussian::split_base64_chunks(
        gaussian::encode_base64(gaussian::write_schema_image(model)), 25, 20);
    const auto records = chunk_records(pieces);
    Impl read;
    ASSERT_TRUE(gaussian::load_embedded_schema_from_base64(read, records.data(), records.size()));
    expect_same_model(read, model);

    std::string broken = pieces[3];
    broken[0] = '*';
    auto bad = records;
    bad[3] = {broken.size(), broken.data()};
    Impl unused;
    EXPECT_FALSE(gaussian::load_embedded_schema_from_base64(unused, bad.data(), bad.size()));
    // Dropping one symbol leaves a count that is not a multiple of 4.
    bad[3] = {pieces[3].size() - 2, pieces[3].data()};
    EXPECT_FALSE(gaussian::load_embedded_schema_from_base64(unused, bad.data(), bad.size()));
}

TEST(SchemaImage, StateListedAgainHasItsEdgesReplaced) {
    const std::string image = minimal_layout_2([](ImageBuilder& b) {
        b.u32(0);                                    // includes
        b.u32(2);                                    // two state records, both "basis"
        b.u32(2).u32(1).u32(0).u32(1).flag(false);   // basis: gcl -> proc
        b.u32(2).u32(1).u32(1).u32(0).flag(true);    // basis: proc -> gcl, epsilon
        for (int i = 0; i < 7; ++i) b.u32(0);
    });
    Impl model;
    ASSERT_TRUE(gaussian::read_schema_image(model, image));
    ASSERT_EQ(model.states.size(), 1u);
    ASSERT_EQ(model.states["basis"].size(), 1u);
    EXPECT_EQ(model.states["basis"][0].token, "proc");
    EXPECT_EQ(model.states["basis"][0].next, "gcl");
    EXPECT_TRUE(model.states["basis"][0].epsilon);
}

TEST(SchemaImage, MalformedImagesFailToLoad) {
    auto with_pool = [](std::initializer_list<std::uint32_t> keyword_indices) {
        return minimal_layout_2([keyword_indices](ImageBuilder& b) {
            b.u32(0).u32(0);
            b.u32(1).ids({0}).u32(0).u32(0);  // pool of one group
            b.ids(keyword_indices).ids({}).ids({});
            b.u32(0).u32(0).u32(0);
        });
    };
    const std::string valid = minimal_layout_2(empty_tail);
    ASSERT_TRUE(loads(valid));
    ASSERT_TRUE(loads(with_pool({0, 0})));

    std::string wrong_magic = valid;
    wrong_magic[6] = '7';
    std::string no_nul = valid;
    no_nul[7] = ' ';
    std::string version_3 = valid;
    version_3[8] = 3;

    struct Case {
        std::string image;
        const char* why;
    };
    const Case cases[] = {
        {"", "empty"},
        {"TARNG16", "magic without its NUL byte"},
        {wrong_magic, "wrong magic"},
        {no_nul, "magic not NUL-terminated"},
        {version_3, "unknown version 3"},
        {ImageBuilder().header(0).bytes + valid.substr(12), "unknown version 0"},
        {ImageBuilder().header(0xFFFFFFFF).bytes + valid.substr(12), "unknown version 2^32-1"},
        {ImageBuilder().header(2).bytes, "header only"},
        {valid + '\0', "one extra trailing byte"},
        {minimal_layout_2(empty_tail, 3), "string id just past the table"},
        {minimal_layout_2(empty_tail, 0xFFFFFFFF), "string id far past the table"},
        {with_pool({0, 1}), "group index just past the pool"},
        {minimal_layout_2([](ImageBuilder& b) {
             b.u32(0).u32(0).u32(0).ids({}).ids({}).ids({});
             b.u32(1).ids({});            // one option list
             b.u32(1).u32(0).u32(1);      // map entry naming list 1
             b.u32(0);
         }),
         "option list index past the lists"},
        {minimal_layout_2([](ImageBuilder& b) {
             b.u32(0).u32(0).u32(0).ids({}).ids({}).ids({}).u32(0).u32(0);
             b.u32(1).u32(0).u32(7);      // category naming string 7
         }),
         "category string id past the table"},
        {ImageBuilder().header(2).u32(0xFFFFFFFF).bytes, "huge string count"},
        {ImageBuilder().header(2).u32(1).u32(0xFFFFFFF0).bytes, "huge string length"},
        {minimal_layout_2([](ImageBuilder& b) { b.u32(0x40000000); }), "huge include count"},
        {minimal_layout_2([](ImageBuilder& b) { b.u32(1).u32(0).u32(0xFFFFFFFF); }),
         "huge included-state count"},
        {minimal_layout_2([](ImageBuilder& b) { b.u32(0).u32(1).u32(0).u32(0x7FFFFFFF); }),
         "huge edge count"},
        {minimal_layout_2([](ImageBuilder& b) { b.u32(0).u32(0).u32(0xFFFFFFFF); }), "huge group pool"},
        {minimal_layout_2([](ImageBuilder& b) { b.u32(0).u32(0).u32(1).u32(0xFFFFFFFF).u32(0).u32(0); }),
         "huge form count"},
        {minimal_layout_2([](ImageBuilder& b) { b.u32(0).u32(0).u32(0).u32(0xFFFFFFFF); }),
         "huge group-index list"},
        {ImageBuilder().header(1).flag(true).flag(false).u32(0xFFFFFFFF).bytes,
         "layout 1: huge inline string"},
        {ImageBuilder().header(1).flag(true).flag(false).str("a").str("b").str("c").u32(0).u32(0)
             .u32(0xFFFFFFFF).bytes,
         "layout 1: huge keyword group count"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(loads(c.image)) << c.why;
    }
}

TEST(SchemaImage, EveryTruncationOfBothLayoutsFails) {
    const Impl model = sample_model();
    for (const std::string& image :
         {gaussian::write_schema_image(model), gaussian::write_schema_image_layout_1(model)}) {
        ASSERT_TRUE(loads(image));
        for (std::size_t n = 0; n < image.size(); ++n) {
            EXPECT_FALSE(loads(std::string_view(image).substr(0, n))) << "first " << n << " bytes";
        }
        EXPECT_FALSE(loads(image + "x"));
    }
}

TEST(SchemaImage, CorruptedBytesNeverReadOutOfBounds) {
    // Each byte of both layouts in turn is replaced by values that make
    // counts, lengths and ids huge or off by one; a read may succeed or
    // fail but must stay within the image (checked under the sanitizers).
    const Impl model = sample_model();
    std::size_t failed = 0;
    std::size_t tried = 0;
    for (std::string image :
         {gaussian::write_schema_image(model), gaussian::write_schema_image_layout_1(model)}) {
        for (std::size_t i = 8; i < image.size(); ++i) {
            const char original = image[i];
            for (char replacement : {'\xff', '\x80', static_cast<char>(original + 1)}) {
                image[i] = replacement;
                failed += loads(image) ? 0 : 1;
                ++tried;
            }
            image[i] = original;
        }
    }
    EXPECT_GT(failed, tried / 2);
}

// ------------------------------------------------------------- compiled-in image

TEST(EmbeddedDefault, LoadingGivesTheHandleAFreshModel) {
    SimpleYAMLParser handle;
    const SimpleYAMLParser before = handle;
    const bool loaded = handle.load_embedded_default();
    EXPECT_EQ(handle.loaded(), loaded);
    EXPECT_NE(&handle.model(), &before.model());
    EXPECT_FALSE(before.loaded());
}

TEST(EmbeddedDefault, MatchesTheSchemaDocumentItWasBuiltFrom) {
    const std::string yaml = TARN_ROUTE_SCHEMA_YAML;
    if (!std::filesystem::is_regular_file(yaml)) GTEST_SKIP() << "no schema document in this build";

    SimpleYAMLParser embedded;
    ASSERT_TRUE(embedded.load_embedded_default());
    SimpleYAMLParser from_file;
    ASSERT_TRUE(from_file.load_from_file(yaml));

    const Impl& image = embedded.model();
    EXPECT_TRUE(image.loaded);
    EXPECT_FALSE(image.case_sensitive);
    EXPECT_EQ(image.entry_state, "gcl");
    EXPECT_EQ(image.procedure_state, "proc");
    EXPECT_EQ(image.basis_state, "basis");
    EXPECT_FALSE(image.keyword_groups.empty());
    EXPECT_FALSE(image.method_groups.empty());
    EXPECT_FALSE(image.basis_groups.empty());
    expect_same_model(image, from_file.model());
}

}  // namespace

/*
 * Converts a route schema model to and from a compact binary image, and carries that image as
 * base64 text split into chunks. Layout2Writer stores each distinct string and group once and
 * refers to them by id; the layout-1 writer spells every string inline. encode_base64 and
 * split_base64_chunks then turn the bytes into text lines. Loading runs the other way:
 * decode_base64_chunks joins the chunks, and read_schema_image checks the magic and version before
 * handing an EmbeddedSchemaReader to the matching layout reader. The reader keeps a sticky ok
 * flag, so after the first failed read every later read yields zero or empty and the load reports
 * false.
 */
#include "input/gaussian/route_schema_image.hpp"

#include <array>
#include <map>
#include <tuple>
#include <utility>

namespace tarn::input::gaussian {

namespace {

using Impl = SimpleYAMLParser::Impl;

// ---------------------------------------------------------------- base64

constexpr std::uint8_t kB64Pad = 64;
// Values above 63 mark non-data entries in the lookup table: 64 for '=', 65 for whitespace that is
// skipped, and 66 for any other byte, which aborts decoding.
constexpr std::uint8_t kB64Space = 65;
constexpr std::uint8_t kB64Invalid = 66;
constexpr char kB64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Builds the decode table at compile time. Every entry starts as invalid, so only the alphabet,
// '=' and the listed whitespace bytes are accepted. Each alphabet character maps to its 6-bit
// position.
constexpr std::array<std::uint8_t, 256> make_base64_table() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) {
        entry = kB64Invalid;
    }
    for (std::uint8_t i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kB64Alphabet[i])] = i;
    }
    table[static_cast<unsigned char>('=')] = kB64Pad;
    // The C-locale whitespace set.
    for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        table[static_cast<unsigned char>(c)] = kB64Space;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kBase64Table = make_base64_table();

/// Appends the bytes of one group of four symbols; '=' counts as 0 and
/// suppresses the byte it pads.
void emit_base64_quad(const std::array<std::uint8_t, 4>& quad, std::string& out) {
    // The four 6-bit symbols pack into 24 bits with the first symbol highest. Symbols 1, 2, 3, 4
    // give 0x0420C4, which is emitted as the bytes 0x04, 0x20 and 0xC4.
    std::uint32_t bits = 0;
    for (std::uint8_t symbol : quad) {
        bits = (bits << 6) | (symbol == kB64Pad ? 0u : symbol);
    }
    // With pads in the last two places only the first byte is written. With a pad in the last
    // place only, the first two bytes are written.
    if (quad[0] != kB64Pad && quad[1] != kB64Pad) {
        out.push_back(static_cast<char>(bits >> 16));
    }
    if (quad[2] != kB64Pad) {
        out.push_back(static_cast<char>((bits >> 8) & 0xFF));
    }
    if (quad[3] != kB64Pad) {
        out.push_back(static_cast<char>(bits & 0xFF));
    }
}

// ---------------------------------------------------------------- reading

/// Minimum encoded sizes of the image's elements, used to bound counts.
constexpr std::size_t kU32Size = 4;
// An edge is at least two 4-byte string references and one flag byte. In layout 1 each string
// carries a 4-byte length, so the same minimum holds there.
constexpr std::size_t kEdgeMinSize = 4 + 4 + 1;
// A map entry is at least a 4-byte key plus a 4-byte count or id.
constexpr std::size_t kPairMinSize = 4 + 4;
// A group is at least a form count, a state and a canonical name.
constexpr std::size_t kGroupMinSize = 4 + 4 + 4;

/// A group of the layout-2 pool as ids: its forms are `form_count` string
/// ids of the shared form list starting at `first_form`.
struct PooledGroup {
    std::uint32_t first_form = 0;
    std::uint32_t form_count = 0;
    std::uint32_t state = 0;
    std::uint32_t canonical = 0;
};

/// Layout-2 reading context. Strings are views into the image and groups
/// are ids, so nothing is copied twice: the model's strings and groups are
/// made once, straight from the image bytes.
struct Layout2Tables {
    std::vector<std::string_view> strings;
    std::vector<std::uint32_t> form_ids;
    std::vector<PooledGroup> groups;
    std::vector<std::vector<std::uint32_t>> option_lists;
};

/// Reads a string id and checks it against the table; 0 after a failure.
std::uint32_t read_id(EmbeddedSchemaReader& reader, const Layout2Tables& tables) {
    const std::uint32_t id = reader.read_u32();
    // Checking the id here lets every later use index tables.strings without another bounds check.
    if (!reader.ok || id >= tables.strings.size()) {
        reader.fail();
        return 0;
    }
    return id;
}

std::string_view read_string_id(EmbeddedSchemaReader& reader, const Layout2Tables& tables) {
    const std::uint32_t id = read_id(reader, tables);
    return reader.ok ? tables.strings[id] : std::string_view();
}

std::vector<std::string> read_string_id_list(EmbeddedSchemaReader& reader,
                                             const Layout2Tables& tables) {
    std::vector<std::string> list;
    const std::uint32_t n = reader.read_count(kU32Size);
    list.reserve(n);
    for (std::uint32_t i = 0; i < n && reader.ok; ++i) {
        list.emplace_back(read_string_id(reader, tables));
    }
    return list;
}

// Every index must name an existing pool group, so make_groups can index tables.groups directly.
// The first out-of-range index fails the reader and ends the list.
std::vector<std::uint32_t> read_group_indices(EmbeddedSchemaReader& reader, std::size_t pool_size) {
    std::vector<std::uint32_t> indices;
    const std::uint32_t n = reader.read_count(kU32Size);
    indices.reserve(n);
    for (std::uint32_t i = 0; i < n && reader.ok; ++i) {
        const std::uint32_t index = reader.read_u32();
        if (index >= pool_size) {
            reader.fail();
            break;
        }
        indices.push_back(index);
    }
    return indices;
}

// read_group_pool stored each group's form ids contiguously from first_form, and read_id
// range-checked every id, so these lookups need no bounds check. Each std::string is copied
// straight from the image view.
CandidateGroup make_group(const PooledGroup& pooled, const Layout2Tables& tables) {
    CandidateGroup group;
    group.forms.reserve(pooled.form_count);
    for (std::uint32_t f = 0; f < pooled.form_count; ++f) {
        group.forms.emplace_back(tables.strings[tables.form_ids[pooled.first_form + f]]);
    }
    group.state = tables.strings[pooled.state];
    group.canonical = tables.strings[pooled.canonical];
    return group;
}

std::vector<CandidateGroup> make_groups(const std::vector<std::uint32_t>& indices,
                                        const Layout2Tables& tables) {
    std::vector<CandidateGroup> groups;
    groups.reserve(indices.size());
    for (std::uint32_t index : indices) {
        groups.push_back(make_group(tables.groups[index], tables));
    }
    return groups;
}

// The views stored here point into the bytes given to the reader, so those bytes must outlive the
// tables; the model receives owned copies. The count is bounded by the 4-byte length prefix that
// each string needs.
bool read_string_table(EmbeddedSchemaReader& reader, Layout2Tables& tables) {
    const std::uint32_t n = reader.read_count(kU32Size);
    tables.strings.reserve(n);
    for (std::uint32_t i = 0; i < n && reader.ok; ++i) {
        const std::uint32_t length = reader.read_u32();
        tables.strings.push_back(reader.read_bytes(length));
    }
    return reader.ok;
}

bool read_includes_2(EmbeddedSchemaReader& reader, const Layout2Tables& tables, Impl& model) {
    const std::uint32_t n = reader.read_count(kPairMinSize);
    for (std::uint32_t i = 0; i < n && reader.ok; ++i) {
        const std::string_view state = read_string_id(reader, tables);
        auto included = read_string_id_list(reader, tables);
        if (reader.ok) {
            model.includes.insert_or_assign(std::string(state), std::move(included));
        }
    }
    return reader.ok;
}

bool read_states_2(EmbeddedSchemaReader& reader, const Layout2Tables& tables, Impl& model) {
    const std::uint32_t n = reader.read_count(kPairMinSize);
    for (std::uint32_t i = 0; i < n && reader.ok; ++i) {
        const std::string_view state = read_string_id(reader, tables);
        // The edge count is bounded by the nine-byte minimum per edge, so a damaged count fails
        // instead of reserving a huge vector.
        const std::uint32_t edge_count = reader.read_count(kEdgeMinSize);
        std::vector<GraphEdge> edges;
        edges.reserve(edge_count);
        for (std::uint32_t e = 0; e < edge_count && reader.ok; ++e) {
            GraphEdge edge;
            edge.token = read_string_id(reader, tables);
            edge.next = read_string_id(reader, tables);
            edge.epsilon = reader.read_flag();
            edges.push_back(std::move(edge));
        }
        // A state listed again has its edge list replaced.
        if (reader.ok) {
            model.states.insert_or_assign(std::string(state), std::move(edges));
        }
    }
    return reader.ok;
}

// Must run after the string table, because form, state and canonical ids are checked against it.
// It must also run before any index list, because those are checked against the pool size.
bool read_group_pool(EmbeddedSchemaReader& reader, Layout2Tables& tables) {
    const std::uint32_t n = reader.read_count(kGroupMinSize);
    tables.groups.reserve(n);
    for (std::uint32_t i = 0; i < n && reader.ok; ++i) {
        PooledGroup group;
        // first_form is taken before this group's forms are appended, so its ids occupy form_ids
        // from first_form up to first_form + form_count.
        group.first_form = static_cast<std::uint32_t>(tables.form_ids.size());
        group.form_count = reader.read_count(kU32Size);
        for (std::uint32_t f = 0; f < group.form_count && reader.ok; ++f) {
            tables.form_ids.push_back(read_id(reader, tables));
        }
        group.state = read_id(reader, tables);
        group.canonical = read_id(reader, tables);
        tables.groups.push_back(group);
    }
    return reader.ok;
}

// Lists are stored once and shared: several keywords in the option map that follows may refer to
// the same list id.
bool read_option_lists(EmbeddedSchemaReader& reader, Layout2Tables& tables) {
    const std::uint32_t n = reader.read_count(kU32Size);
    tables.option_lists.reserve(n);
    for (std::uint32_t i = 0; i < n && reader.ok; ++i) {
        tables.option_lists.push_back(read_group_indices(reader, tables.groups.size()));
    }
    return reader.ok;
}

bool read_option_map_2(EmbeddedSchemaReader& reader, const Layout2Tables& tables, Impl& model) {
    const std::uint32_t n = reader.read_count(kPairMinSize);
    for (std::uint32_t i = 0; i < n && reader.ok; ++i) {
        const std::string_view keyword = read_string_id(reader, tables);
        const std::uint32_t list = reader.read_u32();
        if (!reader.ok || list >= tables.option_lists.size()) {
            // reader.fail() marks the reader failed and returns false, so the whole read ends
            // here.
            return reader.fail();
        }
        // A keyword listed twice keeps the groups of its last entry.
        model.option_groups.insert_or_assign(std::string(keyword),
                                             make_groups(tables.option_lists[list], tables));
    }
    return reader.ok;
}

bool read_categories_2(EmbeddedSchemaReader& reader, const Layout2Tables& tables, Impl& model) {
    const std::uint32_t n = reader.read_count(kPairMinSize);
    for (std::uint32_t i = 0; i < n && reader.ok; ++i) {
        const std::string_view keyword = read_string_id(reader, tables);
        const std::string_view category = read_string_id(reader, tables);
        if (reader.ok) {
            model.categories.insert_or_assign(std::string(keyword), std::string(category));
        }
    }
    return reader.ok;
}

// Layout 1: every string inline.

std::vector<std::string> read_string_list_1(EmbeddedSchemaReader& reader) {
    std::vector<std::string> list;
    // The bound uses the 4-byte length prefix of each inline string.
    const std::uint32_t n = reader.read_count(kU32Size);
    list.reserve(n);
    for (std::uint32_t i = 0; i < n && reader.ok; ++i) {
        list.push_back(reader.read_string());
    }
    return list;
}

// Reads each group as its forms, then its state, then its canonical name, the order that
// put_group_list_1 writes.
std::vector<CandidateGroup> read_group_list_1(EmbeddedSchemaReader& reader) {
    std::vector<CandidateGroup> groups;
    const std::uint32_t n = reader.read_count(kGroupMinSize);
    groups.reserve(n);
    for (std::uint32_t i = 0; i < n && reader.ok; ++i) {
        CandidateGroup group;
        group.forms = read_string_list_1(reader);
        group.state = reader.read_string();
        group.canonical = reader.read_string();
        groups.push_back(std::move(group));
    }
    return groups;
}

// The layout-1 readers mirror the layout-2 ones but read every string inline. An entry repeated in
// the image replaces the earlier one through operator[] assignment.
bool read_includes_1(EmbeddedSchemaReader& reader, Impl& model) {
    const std::uint32_t n = reader.read_count(kPairMinSize);
    for (std::uint32_t i = 0; i < n && reader.ok; ++i) {
        std::string state = reader.read_string();
        auto included = read_string_list_1(reader);
        if (reader.ok) {
            model.includes[std::move(state)] = std::move(included);
        }
    }
    return reader.ok;
}

bool read_states_1(EmbeddedSchemaReader& reader, Impl& model) {
    const std::uint32_t n = reader.read_count(kPairMinSize);
    for (std::uint32_t i = 0; i < n && reader.ok; ++i) {
        std::string state = reader.read_string();
        const std::uint32_t edge_count = reader.read_count(kEdgeMinSize);
        std::vector<GraphEdge> edges;
        edges.reserve(edge_count);
        for (std::uint32_t e = 0; e < edge_count && reader.ok; ++e) {
            GraphEdge edge;
            edge.token = reader.read_string();
            edge.next = reader.read_string();
            edge.epsilon = reader.read_flag();
            edges.push_back(std::move(edge));
        }
        if (reader.ok) {
            model.states[std::move(state)] = std::move(edges);
        }
    }
    return reader.ok;
}

// Each keyword carries its own full copy of its option groups, even when other keywords have equal
// ones.
bool read_option_map_1(EmbeddedSchemaReader& reader, Impl& model) {
    const std::uint32_t n = reader.read_count(kPairMinSize);
    for (std::uint32_t i = 0; i < n && reader.ok; ++i) {
        std::string keyword = reader.read_string();
        auto groups = read_group_list_1(reader);
        if (reader.ok) {
            model.option_groups[std::move(keyword)] = std::move(groups);
        }
    }
    return reader.ok;
}

bool read_categories_1(EmbeddedSchemaReader& reader, Impl& model) {
    const std::uint32_t n = reader.read_count(kPairMinSize);
    for (std::uint32_t i = 0; i < n && reader.ok; ++i) {
        std::string keyword = reader.read_string();
        std::string category = reader.read_string();
        if (reader.ok) {
            model.categories[std::move(keyword)] = std::move(category);
        }
    }
    return reader.ok;
}

// ---------------------------------------------------------------- writing

void put_u32(std::string& out, std::uint32_t value) {
    // Writes little-endian, low byte first: 0x01020304 becomes the bytes 04 03 02 01. read_u32
    // reassembles the value by folding from the last byte down.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// Sizes are stored as 32-bit values, which is what read_count reads back.
void put_size(std::string& out, std::size_t value) { put_u32(out, static_cast<std::uint32_t>(value)); }

void put_flag(std::string& out, bool value) { out.push_back(value ? '\1' : '\0'); }

// A string is a 4-byte length followed by its bytes, with no terminator.
void put_string(std::string& out, std::string_view text) {
    put_size(out, text.size());
    out.append(text);
}

// Every image starts with the magic text and a 4-byte layout number, which read_schema_image
// checks before choosing a reader.
void put_header(std::string& out, std::uint32_t version) {
    out.append(kSchemaImageMagic);
    put_u32(out, version);
}

// Gives CandidateGroup the strict ordering that std::map needs: forms compared lexicographically,
// then state, then canonical name.
struct GroupLess {
    bool operator()(const CandidateGroup& a, const CandidateGroup& b) const {
        return std::tie(a.forms, a.state, a.canonical) < std::tie(b.forms, b.state, b.canonical);
    }
};

/// Layout-2 writer: the body is written while strings and groups are
/// interned, then the string table is put in front of it.
class Layout2Writer {
public:
    // The body is written first because string ids are assigned while writing it. Only afterwards
    // is the full string table known, and it is placed ahead of the body in id order, which is the
    // order read_schema_layout_2 reads it.
    std::string write(const Impl& model) {
        put_flag(body_, model.loaded);
        put_flag(body_, model.case_sensitive);
        put_id(model.entry_state);
        put_id(model.procedure_state);
        put_id(model.basis_state);
        put_includes(model);
        put_states(model);
        put_groups_and_lists(model);
        put_categories(model);

        std::string image;
        put_header(image, 2);
        put_size(image, strings_.size());
        for (const std::string* text : strings_) {
            put_string(image, *text);
        }
        image += body_;
        return image;
    }

private:
    std::uint32_t intern(const std::string& text) {
        // The first sighting of a text gets the next id. strings_ keeps a pointer to the map key,
        // which stays valid because std::map nodes do not move on insertion, so strings_[id] is
        // always the text of that id.
        auto [it, inserted] = string_ids_.try_emplace(text, static_cast<std::uint32_t>(strings_.size()));
        if (inserted) {
            strings_.push_back(&it->first);
        }
        return it->second;
    }

    void put_id(const std::string& text) { put_u32(body_, intern(text)); }

    void put_id_list(const std::vector<std::string>& list) {
        put_size(body_, list.size());
        for (const auto& text : list) {
            put_id(text);
        }
    }

    void put_includes(const Impl& model) {
        put_size(body_, model.includes.size());
        for (const auto& [state, included] : model.includes) {
            put_id(state);
            put_id_list(included);
        }
    }

    void put_states(const Impl& model) {
        put_size(body_, model.states.size());
        for (const auto& [state, edges] : model.states) {
            put_id(state);
            put_size(body_, edges.size());
            for (const auto& edge : edges) {
                put_id(edge.token);
                put_id(edge.next);
                put_flag(body_, edge.epsilon);
            }
        }
    }

    std::vector<std::uint32_t> pool_indices(const std::vector<CandidateGroup>& groups) {
        std::vector<std::uint32_t> indices;
        indices.reserve(groups.size());
        for (const auto& group : groups) {
            // Equal groups get one pool slot wherever they appear. A group found in both the
            // keyword list and an option list is stored once and referred to by index from both.
            auto [it, inserted] = group_ids_.try_emplace(group, static_cast<std::uint32_t>(pool_.size()));
            if (inserted) {
                pool_.push_back(&it->first);
            }
            indices.push_back(it->second);
        }
        return indices;
    }

    // The pool must be complete before the lists that index it, so the
    // lists are gathered first and written after the pool.
    void put_groups_and_lists(const Impl& model) {
        const auto keywords = pool_indices(model.keyword_groups);
        const auto methods = pool_indices(model.method_groups);
        const auto bases = pool_indices(model.basis_groups);
        // Identical option lists share one list id: when two keywords have equal option groups,
        // both map to the same entry and the list is written once.
        std::map<std::vector<std::uint32_t>, std::uint32_t> list_ids;
        std::vector<const std::vector<std::uint32_t>*> lists;
        std::vector<std::pair<const std::string*, std::uint32_t>> option_map;
        for (const auto& [keyword, groups] : model.option_groups) {
            auto [it, inserted] =
                list_ids.try_emplace(pool_indices(groups), static_cast<std::uint32_t>(lists.size()));
            if (inserted) {
                // Pointers to the keys of list_ids stay valid for the rest of this function, since
                // nothing is erased from the map.
                lists.push_back(&it->first);
            }
            option_map.emplace_back(&keyword, it->second);
        }

        // Write order is the pool, then the keyword, method and basis index lists, then the
        // distinct option lists, then the keyword-to-list pairs, matching read_schema_layout_2.
        put_size(body_, pool_.size());
        for (const CandidateGroup* group : pool_) {
            put_id_list(group->forms);
            put_id(group->state);
            put_id(group->canonical);
        }
        for (const auto* list : {&keywords, &methods, &bases}) {
            put_index_list(*list);
        }
        put_size(body_, lists.size());
        for (const auto* list : lists) {
            put_index_list(*list);
        }
        put_size(body_, option_map.size());
        for (const auto& [keyword, list] : option_map) {
            put_id(*keyword);
            put_u32(body_, list);
        }
    }

    void put_index_list(const std::vector<std::uint32_t>& indices) {
        put_size(body_, indices.size());
        for (std::uint32_t index : indices) {
            put_u32(body_, index);
        }
    }

    void put_categories(const Impl& model) {
        put_size(body_, model.categories.size());
        for (const auto& [keyword, category] : model.categories) {
            put_id(keyword);
            put_id(category);
        }
    }

    // Holds everything after the string table until write assembles the image.
    std::string body_;
    // Maps text to id; these keys own the text that strings_ points at.
    std::map<std::string, std::uint32_t, std::less<>> string_ids_;
    std::vector<const std::string*> strings_;
    // Maps each group to its pool index, ordered by GroupLess; pool_ points at these keys.
    std::map<CandidateGroup, std::uint32_t, GroupLess> group_ids_;
    std::vector<const CandidateGroup*> pool_;
};

void put_string_list_1(std::string& out, const std::vector<std::string>& list) {
    put_size(out, list.size());
    for (const auto& text : list) {
        put_string(out, text);
    }
}

void put_group_list_1(std::string& out, const std::vector<CandidateGroup>& groups) {
    put_size(out, groups.size());
    for (const auto& group : groups) {
        put_string_list_1(out, group.forms);
        put_string(out, group.state);
        put_string(out, group.canonical);
    }
}

}  // namespace

// ---------------------------------------------------------------- public

std::string decode_base64_chunks(const EmbeddedSchemaChunk* chunks, std::size_t count) {
    // Returns an empty string on every failure: a null chunk array, a byte outside the alphabet,
    // '=' or whitespace, no symbols at all, or a symbol count that is not a multiple of four.
    std::string out;
    if (chunks == nullptr) {
        return out;
    }
    std::size_t total = 0;
    for (std::size_t c = 0; c < count; ++c) {
        total += chunks[c].length;
    }
    // Each four symbols make at most three bytes. Whitespace counted in the total only makes the
    // reservation larger.
    out.reserve(total / 4 * 3 + 3);

    // The partial quad carries across chunk boundaries, so a group of four symbols may be split
    // between chunks.
    std::array<std::uint8_t, 4> quad{};
    std::size_t filled = 0;
    std::size_t symbols = 0;
    for (std::size_t c = 0; c < count; ++c) {
        const char* text = chunks[c].data;
        // A chunk with null data is skipped rather than failing the decode.
        if (text == nullptr) {
            continue;
        }
        for (std::size_t i = 0; i < chunks[c].length; ++i) {
            const std::uint8_t symbol = kBase64Table[static_cast<unsigned char>(text[i])];
            if (symbol == kB64Space) {
                continue;
            }
            if (symbol == kB64Invalid) {
                return {};
            }
            quad[filled++] = symbol;
            ++symbols;
            if (filled == 4) {
                emit_base64_quad(quad, out);
                filled = 0;
            }
        }
    }
    if (symbols == 0 || filled != 0) {
        return {};
    }
    return out;
}

EmbeddedSchemaReader::EmbeddedSchemaReader(std::string_view bytes)
    : size(bytes.size()), data(reinterpret_cast<const unsigned char*>(bytes.data())) {}

bool EmbeddedSchemaReader::fail() {
    ok = false;
    return false;
}

std::string_view EmbeddedSchemaReader::read_bytes(std::size_t n) {
    // Written as n > size - pos rather than pos + n > size, so a huge n cannot wrap around. Once
    // the reader has failed, every later read returns empty.
    if (!ok || n > size - pos) {
        fail();
        return {};
    }
    std::string_view bytes(reinterpret_cast<const char*>(data + pos), n);
    pos += n;
    return bytes;
}

std::uint8_t EmbeddedSchemaReader::read_u8() {
    const std::string_view bytes = read_bytes(1);
    return bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes[0]);
}

std::uint32_t EmbeddedSchemaReader::read_u32() {
    // Returns 0 when fewer than four bytes remain; the reader is then failed.
    const std::string_view bytes = read_bytes(4);
    if (bytes.empty()) {
        return 0;
    }
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

bool EmbeddedSchemaReader::read_flag() { return read_u8() != 0; }

std::string EmbeddedSchemaReader::read_string() {
    // If the length read fails, the reader is already failed, so read_bytes returns empty and the
    // result is an empty string.
    const std::uint32_t length = read_u32();
    return std::string(read_bytes(length));
}

// Rejects a count that cannot fit in what is left. With remaining() at 20 and a minimum of 9 bytes
// per element, at most 2 elements pass. This keeps callers from reserving space for a count the
// image cannot hold.
std::uint32_t EmbeddedSchemaReader::read_count(std::size_t min_element_size) {
    const std::uint32_t count = read_u32();
    if (!ok) {
        return 0;
    }
    if (min_element_size != 0 && count > remaining() / min_element_size) {
        fail();
        return 0;
    }
    return count;
}

// The string table comes first because every later id is checked against it, and the group pool
// precedes the index lists for the same reason. When false is returned, the model may already hold
// the fields read before the failure.
bool read_schema_layout_2(EmbeddedSchemaReader& reader, Impl& model) {
    Layout2Tables tables;
    if (!read_string_table(reader, tables)) {
        return false;
    }
    model.loaded = reader.read_flag();
    model.case_sensitive = reader.read_flag();
    model.entry_state = read_string_id(reader, tables);
    model.procedure_state = read_string_id(reader, tables);
    model.basis_state = read_string_id(reader, tables);
    if (!read_includes_2(reader, tables, model) || !read_states_2(reader, tables, model) ||
        !read_group_pool(reader, tables)) {
        return false;
    }
    const auto keywords = read_group_indices(reader, tables.groups.size());
    const auto methods = read_group_indices(reader, tables.groups.size());
    const auto bases = read_group_indices(reader, tables.groups.size());
    if (!reader.ok) {
        return false;
    }
    model.keyword_groups = make_groups(keywords, tables);
    model.method_groups = make_groups(methods, tables);
    model.basis_groups = make_groups(bases, tables);
    return read_option_lists(reader, tables) && read_option_map_2(reader, tables, model) &&
           read_categories_2(reader, tables, model);
}

// Reads the same fields in the same order as layout 2, but with strings inline and each group list
// written out in full.
bool read_schema_layout_1(EmbeddedSchemaReader& reader, Impl& model) {
    model.loaded = reader.read_flag();
    model.case_sensitive = reader.read_flag();
    model.entry_state = reader.read_string();
    model.procedure_state = reader.read_string();
    model.basis_state = reader.read_string();
    if (!read_includes_1(reader, model) || !read_states_1(reader, model)) {
        return false;
    }
    model.keyword_groups = read_group_list_1(reader);
    model.method_groups = read_group_list_1(reader);
    model.basis_groups = read_group_list_1(reader);
    return reader.ok && read_option_map_1(reader, model) && read_categories_1(reader, model);
}

// Only layouts 1 and 2 are read; any other version number fails. The final check requires the
// image to be consumed exactly, so trailing bytes also fail the load.
bool read_schema_image(Impl& model, std::string_view bytes) {
    EmbeddedSchemaReader reader(bytes);
    if (reader.read_bytes(kSchemaImageMagic.size()) != kSchemaImageMagic) {
        return false;
    }
    const std::uint32_t version = reader.read_u32();
    bool read = false;
    if (version == 1) {
        read = read_schema_layout_1(reader, model);
    } else if (version == 2) {
        read = read_schema_layout_2(reader, model);
    }
    return read && reader.ok && reader.pos == reader.size;
}

// An empty decode covers every base64 failure, and an empty image could not hold the magic anyway.
bool load_embedded_schema_from_base64(Impl& model, const EmbeddedSchemaChunk* chunks,
                                      std::size_t count) {
    const std::string bytes = decode_base64_chunks(chunks, count);
    return !bytes.empty() && read_schema_image(model, bytes);
}

// The default writer produces layout 2.
std::string write_schema_image(const Impl& model) { return Layout2Writer().write(model); }

// Writes the fields in the order read_schema_layout_1 reads them, with every string inline and
// every group list in full.
std::string write_schema_image_layout_1(const Impl& model) {
    std::string out;
    put_header(out, 1);
    put_flag(out, model.loaded);
    put_flag(out, model.case_sensitive);
    put_string(out, model.entry_state);
    put_string(out, model.procedure_state);
    put_string(out, model.basis_state);
    put_size(out, model.includes.size());
    for (const auto& [state, included] : model.includes) {
        put_string(out, state);
        put_string_list_1(out, included);
    }
    put_size(out, model.states.size());
    for (const auto& [state, edges] : model.states) {
        put_string(out, state);
        put_size(out, edges.size());
        for (const auto& edge : edges) {
            put_string(out, edge.token);
            put_string(out, edge.next);
            put_flag(out, edge.epsilon);
        }
    }
    put_group_list_1(out, model.keyword_groups);
    put_group_list_1(out, model.method_groups);
    put_group_list_1(out, model.basis_groups);
    put_size(out, model.option_groups.size());
    for (const auto& [keyword, groups] : model.option_groups) {
        put_string(out, keyword);
        put_group_list_1(out, groups);
    }
    put_size(out, model.categories.size());
    for (const auto& [keyword, category] : model.categories) {
        put_string(out, keyword);
        put_string(out, category);
    }
    return out;
}

// Each three bytes become four symbols. A tail of one byte gives two symbols and "==", and a tail
// of two bytes gives three symbols and "=". Five bytes therefore encode to 8 symbols, the (5 + 2)
// / 3 * 4 reserved.
std::string encode_base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t bits = (static_cast<unsigned char>(bytes[i]) << 16) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                   static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) {
            out.push_back(kB64Alphabet[(bits >> shift) & 63]);
        }
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t bits = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) {
            bits |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out.push_back(kB64Alphabet[(bits >> 18) & 63]);
        out.push_back(kB64Alphabet[(bits >> 12) & 63]);
        out.push_back(rest == 2 ? kB64Alphabet[(bits >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// Breaks the text into lines of line_width characters and deals whole lines out over count chunks,
// with earlier chunks taking one extra line when the lines do not divide evenly. With 10
// characters, width 4 and 2 chunks there are 3 lines: chunk 0 gets two and chunk 1 gets one, which
// holds the last 2 characters. Chunks beyond the number of lines stay empty.
std::vector<std::string> split_base64_chunks(std::string_view text, std::size_t count,
                                             std::size_t line_width) {
    std::vector<std::string> chunks(count);
    if (count == 0) {
        return chunks;
    }
    // A width of 0 puts all the text on a single line.
    if (line_width == 0) {
        line_width = text.size() + 1;
    }
    const std::size_t lines = (text.size() + line_width - 1) / line_width;
    const std::size_t base = lines / count;
    const std::size_t extra = lines % count;
    std::size_t pos = 0;
    for (std::size_t c = 0; c < count; ++c) {
        const std::size_t chunk_lines = base + (c < extra ? 1 : 0);
        for (std::size_t l = 0; l < chunk_lines; ++l) {
            chunks[c].append(text.substr(pos, line_width));
            // decode_base64_chunks skips these newlines as whitespace, so the chunks decode to the
            // same bytes as the unsplit text.
            chunks[c].push_back('\n');
            pos += line_width;
        }
    }
    return chunks;
}

}  // namespace tarn::input::gaussian

// Gaussian input reader: Link1 jobs, blocks, the control section, the title,
// the geom=check/allcheck shortcuts and the hand-off to the molecule
// specification (gjf_geometry.cpp) and the extra input sections.

#include "input/gaussian/gjf_parser.hpp"

#include <algorithm>
#include <exception>

#include "core/file.hpp"
#include "core/text.hpp"
#include "input/gaussian/route_schema_paths.hpp"
#include "input/gaussian/tokenizer.hpp"

namespace tarn::input::gaussian {

namespace {

using core::text::to_lower_copy;
using core::text::trim_view;

constexpr std::string_view kLink1Separator = "--link1--";

// The line is trimmed and compared without regard to case, so " --Link1-- " also separates jobs.
bool is_link1_line(std::string_view line) {
    return core::text::equals_ascii_case_insensitive(trim_view(line), kLink1Separator);
}


// ---------------------------------------------------------------------------
// Control section

/// Stores a Link 0 value whose key names a field; false for other keys.
bool store_link0_value(ControlSection& control, const std::string& key, std::string value) {
    // Callers pass keys that are already lowercased, so exact comparison is enough here.
    if (key == "chk") {
        control.chk = std::move(value);
    } else if (key == "oldchk") {
        control.oldchk = std::move(value);
    } else if (key == "rwf") {
        control.rwf = std::move(value);
    } else if (key == "mem") {
        control.mem = std::move(value);
    } else if (key == "cpu") {
        control.cpu = std::move(value);
    } else if (key == "nproc" || key == "nprocshared") {
        // Leading digits are enough; a value that does not convert is kept out.
        if (const auto n = core::text::parse_leading_int32(value)) {
            control.nproc = *n;
        }
    } else {
        // False lets the caller keep the line among the other Link 0 lines.
        return false;
    }
    return true;
}

/// A "%key=value" line with a key naming a field is stored; true when so.
bool try_store_link0_line(ControlSection& control, std::string_view trimmed) {
    if (trimmed.empty() || trimmed.front() != '%') {
        return false;
    }
    // The key ends at the first '=' and any later '=' stays in the value.
    const std::size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    // The front is '%', so a found '=' is at index 1 or later and eq - 1 cannot wrap;
    // "%NProcShared = 4" gives key "nprocshared" and value "4", and "%=x" gives an empty key, so
    // the line is not stored.
    const std::string key = to_lower_copy(trim_view(trimmed.substr(1, eq - 1)));
    if (key.empty()) {
        return false;
    }
    return store_link0_value(control, key, std::string(trim_view(trimmed.substr(eq + 1))));
}

void append_route_tokens(ControlSection& control, std::string_view line, std::size_t index) {
    // The line index goes to the tokenizer as context; only the token texts are kept.
    for (ContextToken& token : tokenize_with_context(line, TokenizationContext::Route, index)) {
        control.route_keywords.push_back(std::move(token.text));
    }
}


// ---------------------------------------------------------------------------
// One job

void read_extra_overlays(LineCursor& cursor, const ParsedKeywords& route, GJFData& data) {
    bool requested = false;
    // The name must equal "extraoverlays" exactly; the loop checks every keyword.
    for (const KeywordInfo& keyword : route.keywords) {
        if (keyword.name == "extraoverlays") {
            requested = true;
        }
    }
    if (!requested) {
        return;
    }
    // The copy checks that lines remain without moving the real cursor.
    LineCursor probe = cursor;
    probe.skip_blank_lines();
    if (probe.at_end()) {
        return;
    }
    // The block right after the control section is the overlay text, so it must be read before the
    // title.
    std::string text = join_lines(cursor.consume_blank_terminated_block_lines());
    if (!text.empty()) {
        data.extra_overlays = std::move(text);
    }
}

/// The molecule of a geom=check job: only the charge/multiplicity line.
void read_checkpoint_molecule(LineCursor& cursor, GeomSection& geometry) {
    // Only the first line of the block is parsed; any further lines in the block are ignored, and
    // an empty block throws.
    for (const std::string& line : cursor.consume_blank_terminated_block_lines()) {
        if (is_blank_line(line)) {
            continue;
        }
        geometry.set_charge_spin_pairs(GJFParser::parse_charge_spin_line(line));
        return;
    }
    throw GJFParseException("Missing charge/spin line for geom=check");
}

void read_molecule(LineCursor& cursor, GeomSection& geometry) {
    const std::vector<std::string> molecule = consume_molecule_specification_lines(cursor);
    if (molecule.empty()) {
        throw GJFParseException("Missing geometry section");
    }
    // Replaces the whole geometry, including any pairs set earlier.
    geometry = GJFParser::parse_geometry_section(molecule);
}

/// Every connectivity table must stay inside the geometry's atoms.
void validate_connectivity(const GJFData& data) {
    const std::size_t atom_count = data.geometry.atoms.size();
    // With no Cartesian atoms, for example in an allchk job where the geometry is never read, no
    // bounds can be checked.
    if (atom_count == 0) {
        return;
    }
    for (const ExtraInputSection& section : data.extra_inputs) {
        const ConnectivitySection* table = section.connectivity();
        if (table == nullptr) {
            continue;
        }
        for (const Bond& bond : table->bonds) {
            // Indices must be below the atom count: with 3 atoms, 0 to 2 pass and 3 throws, naming
            // the section kind.
            if (bond.atom1 >= atom_count || bond.atom2 >= atom_count) {
                throw GJFParseException(
                    std::string(extra_input_section_kind_name(section.kind())) +
                    " references atom index outside the geometry atom count");
            }
        }
    }
}

// The blocks are read in a fixed order (control, optional overlays, title, molecule, extra
// sections) because each block is found only by its position between blank lines.
GJFData parse_single_job(std::string_view text) {
    const std::vector<std::string> lines = split_job_lines(text);
    LineCursor cursor{lines};
    GJFData data;

    const std::vector<std::string> control = cursor.consume_blank_terminated_block_lines();
    // An empty control block means the whole job text was blank.
    if (control.empty()) {
        throw GJFParseException("Empty file or invalid format");
    }
    data.control = GJFParser::parse_control_section(control);

    // Declared here because the reference returned by effective_parsed_route may point into
    // storage and must stay valid for the call.
    ParsedKeywords storage;
    read_extra_overlays(cursor, effective_parsed_route(data.control, storage), data);

    const bool check = GJFParser::is_geom_check(data.control);
    const bool all_check = GJFParser::is_geom_allchk(data.control);
    // allchk reads neither a title nor a molecule block; check reads the title and then only the
    // charge/spin line.
    if (!all_check) {
        const std::vector<std::string> title = cursor.consume_blank_terminated_block_lines();
        if (title.empty()) {
            throw GJFParseException("Missing title section");
        }
        data.title = join_lines(title);
        if (check) {
            read_checkpoint_molecule(cursor, data.geometry);
        } else {
            read_molecule(cursor, data.geometry);
        }
    }

    // A null geometry tells the order builder and the section reader that no molecule was read.
    const GeomSection* geometry = all_check ? nullptr : &data.geometry;
    const std::vector<ExtraInputSectionKind> expected =
        build_expected_extra_input_order(data.control, geometry);
    data.extra_inputs = read_extra_input_sections(cursor, expected, geometry);
    validate_connectivity(data);
    return data;
}

bool contains_link1_line(std::string_view text) {
    const std::vector<std::string_view> lines = core::text::split_line_views(text);
    return std::any_of(lines.begin(), lines.end(), is_link1_line);
}

std::string read_input_file(const std::string& path) {
    std::string content;
    // Any status other than Ok becomes a parse exception naming the path.
    if (core::read_file(path, content) != core::FileReadStatus::Ok) {
        throw GJFParseException("Cannot open file: " + path);
    }
    return content;
}

}  // namespace

// ---------------------------------------------------------------------------
// Route of a control section

const ParsedKeywords& effective_parsed_route(const ControlSection& control,
                                             ParsedKeywords& storage) {
    if (control.parsed_route) {
        return *control.parsed_route;
    }
    // Reset on every call so a result left from an earlier control section is never returned; the
    // empty schema path selects the default schema.
    storage = ParsedKeywords{};
    if (!control.route_keywords.empty()) {
        storage = GJFParser::parse_keywords(control.route_keywords, "");
    }
    return storage;
}

// ---------------------------------------------------------------------------
// GJFData

std::optional<std::size_t> GJFData::find_extra_input_index(ExtraInputSectionKind kind) const {
    for (std::size_t i = 0; i < extra_inputs.size(); ++i) {
        if (extra_inputs[i].kind() == kind) {
            return i;
        }
    }
    return std::nullopt;
}

std::vector<std::size_t> GJFData::find_extra_input_indices(ExtraInputSectionKind kind) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < extra_inputs.size(); ++i) {
        if (extra_inputs[i].kind() == kind) {
            out.push_back(i);
        }
    }
    return out;
}

const ConnectivitySection* GJFData::connectivity() const {
    const auto index = find_extra_input_index(ExtraInputSectionKind::Connectivity);
    return index ? extra_inputs[*index].connectivity() : nullptr;
}

std::optional<std::string> GJFData::extra_input_text(std::size_t i) const {
    // at() throws std::out_of_range for a bad index; sections without text give nullopt.
    const std::string* text = extra_inputs.at(i).text();
    if (text == nullptr) {
        return std::nullopt;
    }
    return *text;
}

// ---------------------------------------------------------------------------
// Entry points

std::vector<GJFData> GJFParser::parse_file_multi(const std::string& path) {
    return parse_string_multi(read_input_file(path));
}

GJFData GJFParser::parse_file(const std::string& path) {
    return parse_string(read_input_file(path));
}

std::vector<GJFData> GJFParser::parse_string_multi(std::string_view text) {
    std::vector<GJFData> jobs;
    const std::vector<std::string> chunks = split_by_link1(text);
    // k counts every chunk, blank ones included, so "--link1--\nJOB" yields chunks "" and "JOB\n",
    // and an error in the second is reported as "Job 2".
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        if (trim_view(chunks[k]).empty()) {
            continue;
        }
        try {
            jobs.push_back(parse_string(chunks[k]));
        } catch (const GJFParseException& e) {
            throw GJFParseException("Job " + std::to_string(k + 1) + ": " + e.what());
        }
    }
    if (jobs.empty()) {
        throw GJFParseException("No valid jobs found in input");
    }
    return jobs;
}

GJFData GJFParser::parse_string(std::string_view text) {
    // Only the first chunk is parsed and later jobs are ignored; parse_string_multi reads all of
    // them.
    if (contains_link1_line(text)) {
        const std::vector<std::string> chunks = split_by_link1(text);
        // The chunks hold no separator lines, so this does not recurse again.
        if (!chunks.empty()) {
            return parse_single_job(chunks.front());
        }
    }
    return parse_single_job(text);
}

std::vector<std::string> GJFParser::split_by_link1(std::string_view text) {
    std::vector<std::string> chunks;
    std::string current;
    for (const std::string_view line : core::text::split_line_views(text)) {
        if (is_link1_line(line)) {
            // Pushed even when empty, so two adjacent separators give an empty chunk;
            // "A\n--link1--\nB" gives "A\n" and "B\n".
            chunks.push_back(std::move(current));
            current.clear();
        } else {
            current.append(line);
            current += '\n';
        }
    }
    // A trailing empty chunk is dropped, so a text ending in a separator has no empty last job.
    if (!current.empty()) {
        chunks.push_back(std::move(current));
    }
    return chunks;
}

ControlSection GJFParser::parse_control_section(const std::vector<std::string>& lines) {
    ControlSection control;
    bool route_started = false;
    bool route_ended = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Only fully empty lines end the route; a line of spaces is treated as content.
        if (line.empty()) {
            if (route_started) {
                route_ended = true;
            }
            continue;
        }
        // Before the route starts or after it ends, each non-empty line must start with '#' or '%'
        // after trimming; continuation lines inside the route are not checked.
        const bool outside_route = !route_started || route_ended;
        if (outside_route && !is_valid_control_line(line)) {
            throw GJFParseException("Invalid control line: " + line);
        }
        control.raw_lines.push_back(line);
        const std::string_view trimmed = trim_view(line);
        // Known Link 0 lines are stored wherever they appear, even between route lines, and never
        // become route tokens.
        if (try_store_link0_line(control, trimmed)) {
            continue;
        }
        if (!trimmed.empty() && trimmed.front() == '#') {
            // A further '#' line before the route ends extends it; after the end it is kept only
            // in raw_lines.
            if (!route_ended) {
                append_route_tokens(control, line, i);
                route_started = true;
            }
        } else if (outside_route) {
            if (!trimmed.empty() && trimmed.front() == '%') {
                // Percent lines with an unknown key or no '=' are kept here, trimmed.
                control.other_link0.emplace_back(trimmed);
            }
        } else {
            // A continuation line inside the route adds its tokens to the same route.
            append_route_tokens(control, line, i);
        }
    }
    if (!control.route_keywords.empty()) {
        control.parsed_route = parse_keywords(control.route_keywords, "");
    }
    return control;
}

ParsedKeywords GJFParser::parse_keywords(const std::vector<std::string>& tokens,
                                         const std::string& schema_path) {
    std::string line;
    // Tokens are joined with single spaces and parsed again as one line.
    for (const std::string& token : tokens) {
        if (!line.empty()) {
            line += ' ';
        }
        line += token;
    }
    return parse_keywords_from_line(line, schema_path);
}

ParsedKeywords GJFParser::parse_keywords_from_line(std::string_view line,
                                                   const std::string& schema_path) {
    // A fresh parser is used for each call and loads the schema from the given path.
    G16KeywordParser parser;
    parser.load_config(schema_path);
    parser.parse(line);
    return parser.get_parsed_keywords();
}

// ---------------------------------------------------------------------------
// Line tests

bool GJFParser::is_valid_control_line(std::string_view line) {
    const std::string_view trimmed = trim_view(line);
    return !trimmed.empty() && (trimmed.front() == '#' || trimmed.front() == '%');
}

bool GJFParser::is_valid_geometry_first_line(std::string_view line) {
    try {
        // Both an empty result and a thrown exception count as an invalid first line.
        return !parse_charge_spin_line(line).empty();
    } catch (const std::exception&) {
        return false;
    }
}

bool GJFParser::has_geom_option(const ControlSection& control, std::string_view option) {
    if (control.route_keywords.empty()) {
        return false;
    }
    // The option is trimmed and lowercased, and matching goes through schema equivalence, so
    // aliases of "geom" and of the option also match.
    const std::string wanted = to_lower_copy(trim_view(option));
    const SimpleYAMLParser& schema = default_keyword_schema();
    ParsedKeywords storage;
    for (const KeywordInfo& keyword : effective_parsed_route(control, storage).keywords) {
        if (!schema.keywords_equivalent(keyword.name, "geom")) {
            continue;
        }
        for (const auto& [key, value] : keyword.options) {
            // The option may be either the key or the value of a geom option pair, so both places
            // are tested.
            if (schema.options_equivalent(keyword.name, key, wanted) ||
                schema.options_equivalent(keyword.name, value, wanted)) {
                return true;
            }
        }
    }
    return false;
}

bool GJFParser::is_geom_check(const ControlSection& control) {
    return has_geom_option(control, "check");
}

bool GJFParser::is_geom_allchk(const ControlSection& control) {
    return has_geom_option(control, "allchk");
}

std::vector<ExtraInputSectionKind> GJFParser::expected_extra_input_order(
    const ControlSection& control) {
    // Without geometry, the order is built as for an allchk job.
    return build_expected_extra_input_order(control, nullptr);
}

std::vector<ExtraInputSectionKind> GJFParser::expected_extra_input_order(const GJFData& data) {
    return build_expected_extra_input_order(data.control, &data.geometry);
}

}  // namespace tarn::input::gaussian

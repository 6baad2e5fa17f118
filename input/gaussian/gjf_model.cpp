// Records of a Gaussian job below the job level, and the line cursor.

#include "input/gaussian/gjf_model.hpp"

#include "core/text.hpp"

namespace tarn::input::gaussian {

// Returns "unknown" when the value matches neither enumerator, which can happen when a raw
// std::uint32_t is cast to CoordinateType.
GJFParseException::GJFParseException(const std::string& message)
    : std::runtime_error("GJF Parse Error: " + message) {}

const char* coordinate_type_name(CoordinateType type) {
    switch (type) {
        case CoordinateType::Cartesian: return "Cartesian";
        case CoordinateType::ZMatrix: return "ZMatrix";
    }
    return "unknown";
}

std::vector<ChargeSpinPair> GeomSection::charge_spin_pairs() const {
    // A multiplicity of 0 with no extra pairs is the state that set_charge_spin_pairs leaves for
    // an empty list, so that state reads back as empty and the round trip holds; the charge is
    // then dropped too, so charge -1 with multiplicity 0 also gives {}.
    if (multiplicity < 1 && additional_pairs.empty()) {
        return {};
    }
    std::vector<ChargeSpinPair> pairs;
    pairs.reserve(additional_pairs.size() + 1);
    pairs.push_back({charge, multiplicity});
    pairs.insert(pairs.end(), additional_pairs.begin(), additional_pairs.end());
    return pairs;
}

void GeomSection::set_charge_spin_pairs(const std::vector<ChargeSpinPair>& pairs) {
    // Cleared first so pairs from an earlier call never survive, on either branch.
    additional_pairs.clear();
    if (pairs.empty()) {
        charge = 0;
        multiplicity = 0;
        return;
    }
    charge = pairs.front().charge;
    multiplicity = pairs.front().multiplicity;
    // The list is non-empty here, so begin() + 1 is valid; a one-pair list leaves additional_pairs
    // empty.
    additional_pairs.assign(pairs.begin() + 1, pairs.end());
}

void LineCursor::skip_blank_lines() {
    while (index < lines.size() && is_blank_line(lines[index])) {
        ++index;
    }
}

std::vector<std::string> LineCursor::consume_blank_terminated_block_lines() {
    // Leading blanks are skipped so the block starts at its first non-blank line.
    skip_blank_lines();
    std::vector<std::string> block;
    while (index < lines.size() && !is_blank_line(lines[index])) {
        block.push_back(lines[index]);
        ++index;
    }
    // Trailing blanks are skipped so the cursor rests on the next block's first line; after the
    // last block at_end() is true even if blank lines followed it.
    skip_blank_lines();
    return block;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    // {"a", "b"} gives "a\nb"; an empty vector gives "".
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        out += lines[i];
    }
    return out;
}

std::vector<std::string> split_job_lines(std::string_view text) {
    // An empty text is one empty line, as any text without a line feed is.
    if (text.empty()) {
        return {std::string()};
    }
    std::vector<std::string> lines;
    for (std::string_view line : core::text::split_line_views(text)) {
        // Only one CR is removed, so a CRLF text "a\r\nb" gives "a" and "b".
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
    }
    return lines;
}

}  // namespace tarn::input::gaussian

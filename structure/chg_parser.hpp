#pragma once
// CHG text: one atom per line as element, x, y, z, partial charge. Read into
// a single XyzFrame whose "charge" property carries the charges, so callers
// take charges from it exactly as from an extended-XYZ charge column.

#include <string_view>

#include "structure/xyz_parser.hpp"

namespace tarn::structure {

/// True when the first ten data lines (non-empty, not starting with "#") are
/// all five-column CHG atom lines and there is at least one.
bool is_chg_format(std::string_view text);

/// Reads every well-formed data line into one frame; other lines are skipped.
XyzParseResult parse_chg(std::string_view text);

}  // namespace tarn::structure

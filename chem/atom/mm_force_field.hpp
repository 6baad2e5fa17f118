#pragma once
// The built-in molecular-mechanics typing schemes.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarn::chem::atom {

enum class MMForceField : std::int32_t {
    UFF = 0,
    GAFF = 1,
    AMBER = 2,
};

/// "UFF", "GAFF", "AMBER", else "unknown".
std::string mmForceFieldName(MMForceField force_field);

/// Accepts (trimmed, ASCII lower-cased) "uff", "gaff", "gaff1", "amber",
/// "amberff"; leaves `out` unchanged and returns false otherwise.
bool parseMMForceField(std::string_view text, MMForceField& out);

}  // namespace tarn::chem::atom

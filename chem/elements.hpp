#pragma once
// The periodic table: symbols 1-118, symbol normalisation and lookup, and
// two per-element mass tables.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::chem::elements {

/// 119 entries indexed by atomic number; entry 0 is empty.
const std::vector<std::string>& periodic_table_symbols();

/// Trims, then upper-cases the first character and lower-cases the rest.
/// The result need not be a real symbol (XX gives Xx).
std::string normalize_symbol(std::string_view text);

/// Case-insensitive, blank-tolerant symbol lookup.
std::optional<int> atomic_number_from_symbol(std::string_view text);

/// The symbol for 1 <= z <= 118.
std::optional<std::string> symbol_from_atomic_number(int z);

/// Composition-weighted standard atomic mass (amu), or a reference isotope
/// mass for elements without a natural composition.
std::optional<double> standard_atomic_mass_amu(int z);
std::optional<double> standard_atomic_mass_amu(std::string_view symbol);

/// Mass of the most abundant isotope (amu); the standard value for elements
/// without a natural composition.
std::optional<double> most_abundant_isotope_mass_amu(int z);
std::optional<double> most_abundant_isotope_mass_amu(std::string_view symbol);

}  // namespace tarn::chem::elements

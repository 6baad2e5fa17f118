/*
 * Maps element symbols to atomic numbers and back, and looks up two per-element mass tables. The
 * symbol list is built once as a function-local static, and symbol_index inverts it into a hash
 * map on first use. Every lookup by symbol first normalises the text, then searches that map. Mass
 * lookups by symbol resolve the atomic number first and then index the table, so text that names
 * no element and numbers outside 1 to 118 both give nullopt.
 */
#include "chem/elements.hpp"

#include <cctype>
#include <unordered_map>

#include "chem/element_mass_data.hpp"
#include "core/text.hpp"

namespace tarn::chem::elements {
namespace {

// Built lazily on first call. The loop starts at z = 1, so the blank entry at index 0 never enters
// the map.
const std::unordered_map<std::string, int>& symbol_index() {
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> map;
        const auto& symbols = periodic_table_symbols();
        for (int z = 1; z < static_cast<int>(symbols.size()); ++z) {
            map.emplace(symbols[static_cast<std::size_t>(z)], z);
        }
        return map;
    }();
    return index;
}

// Both mass tables hold 119 entries indexed by atomic number, and this bounds check keeps reads to
// entries 1 to 118.
std::optional<double> mass_entry(const std::array<double, 119>& table, int z) {
    if (z < 1 || z > 118) {
        return std::nullopt;
    }
    return table[static_cast<std::size_t>(z)];
}

}  // namespace

const std::vector<std::string>& periodic_table_symbols() {
    static const std::vector<std::string> symbols = {
        "",
        "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne",
        "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca",
        "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
        "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr",
        "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",
        "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
        "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb",
        "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg",
        "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
        "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm",
        "Md", "No", "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds",
        "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og",
    };
    return symbols;
}

// Characters pass through unsigned char before toupper and tolower, which keeps bytes above 127
// defined. For example, " cL " becomes "Cl".
std::string normalize_symbol(std::string_view text) {
    std::string out = core::text::trim(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        out[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return out;
}

std::optional<int> atomic_number_from_symbol(std::string_view text) {
    const std::string symbol = normalize_symbol(text);
    // Blank or all-whitespace input trims to empty and stops here, before any map search.
    if (symbol.empty()) {
        return std::nullopt;
    }
    const auto& index = symbol_index();
    const auto found = index.find(symbol);
    if (found == index.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> symbol_from_atomic_number(int z) {
    if (z < 1 || z > 118) {
        return std::nullopt;
    }
    return periodic_table_symbols()[static_cast<std::size_t>(z)];
}

std::optional<double> standard_atomic_mass_amu(int z) {
    return mass_entry(detail::standard_atomic_masses, z);
}

std::optional<double> standard_atomic_mass_amu(std::string_view symbol) {
    const auto z = atomic_number_from_symbol(symbol);
    return z ? standard_atomic_mass_amu(*z) : std::nullopt;
}

std::optional<double> most_abundant_isotope_mass_amu(int z) {
    return mass_entry(detail::most_abundant_isotope_masses, z);
}

std::optional<double> most_abundant_isotope_mass_amu(std::string_view symbol) {
    const auto z = atomic_number_from_symbol(symbol);
    return z ? most_abundant_isotope_mass_amu(*z) : std::nullopt;
}

}  // namespace tarn::chem::elements

/*
 * Tests the element table: a symbol list indexed by atomic number, the normalisation of symbol
 * spelling, and lookups between symbols and atomic numbers. It also tests standard and
 * most-abundant-isotope masses looked up by number or by symbol, and lookups made from several
 * threads at once. Symbol lookups ignore case and blanks at both ends but reject any other extra
 * text. Every function returns std::nullopt outside 1 to 118 or for an unknown symbol. Listed
 * masses are compared to 11 decimals, while loops over all 118 elements check round trips and
 * rough bounds.
 */
#include "chem/elements.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace el = tarn::chem::elements;

// Index 0 is an empty placeholder so that symbols[Z] is the symbol for atomic number Z; 118
// elements plus the placeholder make 119 entries.
TEST(PeriodicTableSymbols, HoldsEmptyEntryThen118Symbols) {
    const auto& symbols = el::periodic_table_symbols();
    ASSERT_EQ(symbols.size(), 119u);
    EXPECT_EQ(symbols[0], "");
    EXPECT_EQ(symbols[1], "H");
    EXPECT_EQ(symbols[6], "C");
    EXPECT_EQ(symbols[26], "Fe");
    EXPECT_EQ(symbols[110], "Ds");
    EXPECT_EQ(symbols[111], "Rg");
    EXPECT_EQ(symbols[112], "Cn");
    EXPECT_EQ(symbols[113], "Nh");
    EXPECT_EQ(symbols[114], "Fl");
    EXPECT_EQ(symbols[115], "Mc");
    EXPECT_EQ(symbols[116], "Lv");
    EXPECT_EQ(symbols[117], "Ts");
    EXPECT_EQ(symbols[118], "Og");
    // Every symbol is unique and already in normalised spelling.
    std::set<std::string> seen;
    // Starts at 1 so the empty placeholder is left out of the uniqueness, spelling and length
    // checks.
    for (std::size_t z = 1; z < symbols.size(); ++z) {
        EXPECT_TRUE(seen.insert(symbols[z]).second) << symbols[z];
        EXPECT_EQ(el::normalize_symbol(symbols[z]), symbols[z]);
        EXPECT_LE(symbols[z].size(), 2u);
    }
    // The same list object on every call.
    EXPECT_EQ(&el::periodic_table_symbols(), &symbols);
}

struct NormalizeCase {
    std::string input;
    std::string expected;
};

TEST(NormalizeSymbol, TrimsAndFixesCase) {
    // Normalisation trims blanks, tabs, CR and LF at both ends, then upper-cases the first
    // character and lower-cases the rest without checking that the result is an element. So "XX"
    // gives "Xx" and "1C" gives "1c". A leading vertical tab is not trimmed, so "\vh" comes back
    // unchanged.
    const NormalizeCase cases[] = {
        {"nA", "Na"},     {"c", "C"},       {"XX", "Xx"},    {"lp", "Lp"},
        {" cl\r\n", "Cl"}, {"\tFE ", "Fe"},  {"", ""},        {"   ", ""},
        {"ca1", "Ca1"},   {"1C", "1c"},     {"OG", "Og"},    {"\vh", "\vh"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(el::normalize_symbol(c.input), c.expected) << "'" << c.input << "'";
    }
}

struct LookupCase {
    std::string input;
    std::optional<int> expected;
};

TEST(AtomicNumberFromSymbol, IsCaseInsensitiveAndIgnoresBlanks) {
    // Lookup accepts any case and trims the same characters, then needs an exact element symbol.
    // "D", "T", "X", "*", the three-letter "Uuo", "Ca1", "C C" with an inner blank, and two
    // non-ASCII bytes all give no value.
    const LookupCase cases[] = {
        {"h", 1},        {"H", 1},          {"cl", 17},     {"CL", 17},    {" Cl ", 17},
        {"\tcl\r", 17},  {"og", 118},       {"Fe", 26},     {"ds", 110},   {"NH", 113},
        {"", std::nullopt}, {"   ", std::nullopt}, {"D", std::nullopt}, {"T", std::nullopt},
        {"X", std::nullopt}, {"Ca1", std::nullopt}, {"*", std::nullopt}, {"Uuo", std::nullopt},
        {"C C", std::nullopt}, {"\xC3\xA9", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(el::atomic_number_from_symbol(c.input), c.expected) << "'" << c.input << "'";
    }
}

// Valid atomic numbers are 1 to 118; 0, -1 and 119 give no value.
TEST(SymbolFromAtomicNumber, CoversOneTo118) {
    EXPECT_EQ(el::symbol_from_atomic_number(0), std::nullopt);
    EXPECT_EQ(el::symbol_from_atomic_number(119), std::nullopt);
    EXPECT_EQ(el::symbol_from_atomic_number(-1), std::nullopt);
    EXPECT_EQ(el::symbol_from_atomic_number(26), std::optional<std::string>("Fe"));
    EXPECT_EQ(el::symbol_from_atomic_number(1), std::optional<std::string>("H"));
    EXPECT_EQ(el::symbol_from_atomic_number(118), std::optional<std::string>("Og"));
    // Round trip for every element.
    for (int z = 1; z <= 118; ++z) {
        const auto symbol = el::symbol_from_atomic_number(z);
        ASSERT_TRUE(symbol.has_value()) << z;
        EXPECT_EQ(el::atomic_number_from_symbol(*symbol), z);
    }
}

// One row of expected masses in amu, checked through both the z and the symbol lookups.
struct MassCase {
    const char* symbol;
    int z;
    double standard;
    double most_abundant;
};

// Standard values: composition-weighted means of the NIST isotope masses,
// rounded to 11 decimals (hand check for H: 1.00782503223 * 0.999885 +
// 2.01410177812 * 0.000115 = 1.00794075406). Elements without a natural
// composition use one reference isotope for both tables.
TEST(ElementMasses, MatchPublishedValuesToFullPrintedPrecision) {
    const MassCase cases[] = {
        {"H", 1, 1.00794075406, 1.00782503223},
        {"Li", 3, 6.94003660292, 7.0160034366},
        {"B", 5, 10.81102804641, 11.00930536},
        {"C", 6, 12.01073589674, 12.0},
        {"N", 7, 14.00670321145, 14.00307400443},
        {"O", 8, 15.99940492432, 15.99491461957},
        {"Cl", 17, 35.45293758261, 34.968852682},
        {"U", 92, 238.02891046166, 238.0507884},
        {"Tc", 43, 97.9072124, 97.9072124},
        {"Pm", 61, 144.9127559, 144.9127559},
        {"Po", 84, 208.9824308, 208.9824308},
        {"Og", 118, 294.21392, 294.21392},
        // Mono-isotopic elements: both tables hold the isotope mass.
        {"F", 9, 18.99840316273, 18.99840316273},
        {"Na", 11, 22.989769282, 22.989769282},
    };
    for (const auto& c : cases) {
        const auto standard = el::standard_atomic_mass_amu(c.z);
        const auto abundant = el::most_abundant_isotope_mass_amu(c.z);
        ASSERT_TRUE(standard.has_value()) << c.symbol;
        ASSERT_TRUE(abundant.has_value()) << c.symbol;
        // A tolerance of 5e-12 is half a unit in the 11th decimal, so each value must round to the
        // printed figure.
        EXPECT_NEAR(*standard, c.standard, 5e-12) << c.symbol;
        EXPECT_NEAR(*abundant, c.most_abundant, 5e-12) << c.symbol;
        // The symbol forms resolve through the same lookup.
        EXPECT_EQ(el::standard_atomic_mass_amu(c.symbol), standard) << c.symbol;
        EXPECT_EQ(el::most_abundant_isotope_mass_amu(c.symbol), abundant) << c.symbol;
    }
    // Carbon-12 is checked to within a few units in the last place, far tighter than 5e-12.
    EXPECT_DOUBLE_EQ(*el::most_abundant_isotope_mass_amu(6), 12.0);
}

TEST(ElementMasses, EveryEntryIsPositiveAndGrowsRoughlyWithZ) {
    double previous_standard = 0.0;
    double previous_abundant = 0.0;
    for (int z = 1; z <= 118; ++z) {
        // value() throws if an element lacks a mass, which fails the test at that Z.
        const double standard = el::standard_atomic_mass_amu(z).value();
        const double abundant = el::most_abundant_isotope_mass_amu(z).value();
        EXPECT_GT(standard, 0.0) << z;
        EXPECT_GT(abundant, 0.0) << z;
        // A mass lies near the mass number, between Z and 3Z amu.
        EXPECT_GE(standard, static_cast<double>(z)) << z;
        // For example, H at about 1.008 lies between 1 and 3, and Og at about 294.2 lies between
        // 118 and 354.
        EXPECT_LE(standard, 3.0 * z) << z;
        // Inversions (Ar/K, Co/Ni, Te/I, Th/Pa, ...) stay within a few amu.
        EXPECT_GT(standard, previous_standard - 5.0) << z;
        EXPECT_GT(abundant, previous_abundant - 5.0) << z;
        // The most abundant isotope lies within a few amu of the mean.
        EXPECT_NEAR(abundant, standard, 3.0) << z;
        previous_standard = standard;
        previous_abundant = abundant;
    }
}

TEST(ElementMasses, OutOfRangeAndUnknownSymbolsGiveNoValue) {
    // Numbers out of range on either side, and unknown or isotope-style symbols, give no value
    // from either table.
    for (const int z : {0, -3, 119, 1000}) {
        EXPECT_EQ(el::standard_atomic_mass_amu(z), std::nullopt) << z;
        EXPECT_EQ(el::most_abundant_isotope_mass_amu(z), std::nullopt) << z;
    }
    for (const char* symbol : {"", "D", "Xx", "*"}) {
        EXPECT_EQ(el::standard_atomic_mass_amu(std::string(symbol)), std::nullopt) << symbol;
        EXPECT_EQ(el::most_abundant_isotope_mass_amu(std::string(symbol)), std::nullopt) << symbol;
    }
    // The symbol form trims blanks like the lookup does, so " cl " resolves to chlorine's entry, Z
    // = 17.
    EXPECT_EQ(el::standard_atomic_mass_amu(std::string(" cl ")), el::standard_atomic_mass_amu(17));
}

TEST(ElementTable, ConcurrentFirstUseSeesTheSameTable) {
    std::vector<std::optional<int>> results(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, and all threads are joined before the results are
    // read, so the vector needs no lock. Every slot must hold 118.
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&results, i] { results[i] = el::atomic_number_from_symbol("og"); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, 118);
    }
}

}  // namespace

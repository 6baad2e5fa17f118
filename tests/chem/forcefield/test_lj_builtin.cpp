// The built-in UFF element, AMBER parm99, GAFF 1.81 and merged tables,
// checked record by record against reference listings typed here in the
// layout of the published parameter tables (four records per row).

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chem/forcefield/lj.hpp"

namespace {

using tarn::chem::forcefield::LJDistanceConvention;
using tarn::chem::forcefield::LJParameter;
using tarn::chem::forcefield::LJParameterCategory;
using tarn::chem::forcefield::LJParameterTable;
using tarn::chem::forcefield::make_amber99_gaff_lj_table;
using tarn::chem::forcefield::make_amber99_lj_table;
using tarn::chem::forcefield::make_gaff_lj_table;
using tarn::chem::forcefield::make_uff_element_lj_table;
using tarn::chem::forcefield::uff_element_table_source;

// Columns per record: number (position or Z), name (type or element),
// distance (Rmin/2 or UFF x, angstrom), well depth (kcal/mol).
const char* const kUffReference = R"(
| 1 | H | 2.886 | 0.044 | 27 | Co | 2.872 | 0.014 | 53 | I | 4.5 | 0.339 | 79 | Au | 3.293 | 0.039 |
| 2 | He | 2.362 | 0.056 | 28 | Ni | 2.834 | 0.015 | 54 | Xe | 4.404 | 0.332 | 80 | Hg | 2.705 | 0.385 |
| 3 | Li | 2.451 | 0.025 | 29 | Cu | 3.495 | 0.005 | 55 | Cs | 4.517 | 0.045 | 81 | Tl | 4.347 | 0.68 |
| 4 | Be | 2.745 | 0.085 | 30 | Zn | 2.763 | 0.124 | 56 | Ba | 3.703 | 0.364 | 82 | Pb | 4.297 | 0.663 |
| 5 | B | 4.083 | 0.18 | 31 | Ga | 4.383 | 0.415 | 57 | La | 3.522 | 0.017 | 83 | Bi | 4.37 | 0.518 |
| 6 | C | 3.851 | 0.105 | 32 | Ge | 4.28 | 0.379 | 58 | Ce | 3.556 | 0.013 | 84 | Po | 4.709 | 0.325 |
| 7 | N | 3.66 | 0.069 | 33 | As | 4.23 | 0.309 | 59 | Pr | 3.606 | 0.01 | 85 | At | 4.75 | 0.284 |
| 8 | O | 3.5 | 0.06 | 34 | Se | 4.205 | 0.291 | 60 | Nd | 3.575 | 0.01 | 86 | Rn | 4.765 | 0.248 |
| 9 | F | 3.364 | 0.05 | 35 | Br | 4.189 | 0.251 | 61 | Pm | 3.547 | 0.009 | 87 | Fr | 4.9 | 0.05 |
| 10 | Ne | 3.243 | 0.042 | 36 | Kr | 4.141 | 0.22 | 62 | Sm | 3.52 | 0.008 | 88 | Ra | 3.677 | 0.404 |
| 11 | Na | 2.983 | 0.03 | 37 | Rb | 4.114 | 0.04 | 63 | Eu | 3.493 | 0.008 | 89 | Ac | 3.478 | 0.033 |
| 12 | Mg | 3.021 | 0.111 | 38 | Sr | 3.641 | 0.235 | 64 | Gd | 3.368 | 0.009 | 90 | Th | 3.396 | 0.026 |
| 13 | Al | 4.499 | 0.505 | 39 | Y | 3.345 | 0.072 | 65 | Tb | 3.451 | 0.007 | 91 | Pa | 3.424 | 0.022 |
| 14 | Si | 4.295 | 0.402 | 40 | Zr | 3.124 | 0.069 | 66 | Dy | 3.428 | 0.007 | 92 | U | 3.395 | 0.022 |
| 15 | P | 4.147 | 0.305 | 41 | Nb | 3.165 | 0.059 | 67 | Ho | 3.409 | 0.007 | 93 | Np | 3.424 | 0.019 |
| 16 | S | 4.035 | 0.274 | 42 | Mo | 3.052 | 0.056 | 68 | Er | 3.391 | 0.007 | 94 | Pu | 3.424 | 0.016 |
| 17 | Cl | 3.947 | 0.227 | 43 | Tc | 2.998 | 0.048 | 69 | Tm | 3.374 | 0.006 | 95 | Am | 3.381 | 0.014 |
| 18 | Ar | 3.868 | 0.185 | 44 | Ru | 2.963 | 0.056 | 70 | Yb | 3.355 | 0.228 | 96 | Cm | 3.326 | 0.013 |
| 19 | K | 3.812 | 0.035 | 45 | Rh | 2.929 | 0.053 | 71 | Lu | 3.64 | 0.041 | 97 | Bk | 3.339 | 0.013 |
| 20 | Ca | 3.399 | 0.238 | 46 | Pd | 2.899 | 0.048 | 72 | Hf | 3.141 | 0.072 | 98 | Cf | 3.313 | 0.013 |
| 21 | Sc | 3.295 | 0.019 | 47 | Ag | 3.148 | 0.036 | 73 | Ta | 3.17 | 0.081 | 99 | Es | 3.299 | 0.012 |
| 22 | Ti | 3.175 | 0.017 | 48 | Cd | 2.848 | 0.228 | 74 | W | 3.069 | 0.067 | 100 | Fm | 3.286 | 0.012 |
| 23 | V | 3.144 | 0.016 | 49 | In | 4.463 | 0.599 | 75 | Re | 2.954 | 0.066 | 101 | Md | 3.274 | 0.011 |
| 24 | Cr | 3.023 | 0.015 | 50 | Sn | 4.392 | 0.567 | 76 | Os | 3.12 | 0.037 | 102 | No | 3.248 | 0.011 |
| 25 | Mn | 2.961 | 0.013 | 51 | Sb | 4.42 | 0.449 | 77 | Ir | 2.84 | 0.073 | 103 | Lr | 3.236 | 0.011 |
| 26 | Fe | 2.912 | 0.013 | 52 | Te | 4.47 | 0.398 | 78 | Pt | 2.754 | 0.08 |
)";

// The AMBER parm99 listing has 62 records in four columns, and its last two rows hold three
// records. Its numbers are positions in the table rather than atomic numbers. Names are
// case-sensitive, as in Cs for caesium versus C* or CT.
const char* const kAmber99Reference = R"(
| 1 | H | 0.6 | 0.0157 | 17 | OH | 1.721 | 0.2104 | 33 | Cs | 3.395 | 0.0000806 | 49 | CA | 1.908 | 0.086 |
| 2 | HO | 0.0 | 0.0 | 18 | OS | 1.6837 | 0.17 | 34 | MG | 0.7926 | 0.8947 | 50 | CB | 1.908 | 0.086 |
| 3 | HS | 0.6 | 0.0157 | 19 | C* | 1.908 | 0.086 | 35 | C0 | 1.7131 | 0.459789 | 51 | CC | 1.908 | 0.086 |
| 4 | HC | 1.487 | 0.0157 | 20 | CT | 1.908 | 0.1094 | 36 | Zn | 1.1 | 0.0125 | 52 | CD | 1.908 | 0.086 |
| 5 | H1 | 1.387 | 0.0157 | 21 | C | 1.908 | 0.086 | 37 | F | 1.75 | 0.061 | 53 | CK | 1.908 | 0.086 |
| 6 | H2 | 1.287 | 0.0157 | 22 | N | 1.824 | 0.17 | 38 | Cl | 1.948 | 0.265 | 54 | CM | 1.908 | 0.086 |
| 7 | H3 | 1.187 | 0.0157 | 23 | N3 | 1.824 | 0.17 | 39 | Br | 2.22 | 0.32 | 55 | CN | 1.908 | 0.086 |
| 8 | HP | 1.1 | 0.0157 | 24 | S | 2.0 | 0.25 | 40 | I | 2.35 | 0.4 | 56 | CQ | 1.908 | 0.086 |
| 9 | HA | 1.459 | 0.015 | 25 | SH | 2.0 | 0.25 | 41 | IB | 5.0 | 0.1 | 57 | CR | 1.908 | 0.086 |
| 10 | H4 | 1.409 | 0.015 | 26 | P | 2.1 | 0.2 | 42 | NA | 1.824 | 0.17 | 58 | CV | 1.908 | 0.086 |
| 11 | H5 | 1.359 | 0.015 | 27 | IM | 2.47 | 0.1 | 43 | N2 | 1.824 | 0.17 | 59 | CW | 1.908 | 0.086 |
| 12 | HW | 0.0 | 0.0 | 28 | Li | 1.137 | 0.0183 | 44 | N* | 1.824 | 0.17 | 60 | CY | 1.908 | 0.086 |
| 13 | HZ | 1.459 | 0.015 | 29 | IP | 1.868 | 0.00277 | 45 | NC | 1.824 | 0.17 | 61 | CZ | 1.908 | 0.086 |
| 14 | O | 1.6612 | 0.21 | 30 | Na | 1.868 | 0.00277 | 46 | NB | 1.824 | 0.17 | 62 | OM | 1.6612 | 0.21 |
| 15 | O2 | 1.6612 | 0.21 | 31 | K | 2.658 | 0.000328 | 47 | NT | 1.824 | 0.17 |
| 16 | OW | 1.7683 | 0.152 | 32 | Rb | 2.956 | 0.00017 | 48 | NY | 1.824 | 0.17 |
)";

// GAFF 1.81 nonbond records in the order of its parameter file.
const char* const kGaff181Reference = R"(
| 1 | h1 | 1.387 | 0.0157 | 22 | c2 | 1.908 | 0.086 | 43 | n3 | 1.824 | 0.17 | 64 | sy | 2.0 | 0.25 |
| 2 | h2 | 1.287 | 0.0157 | 23 | c3 | 1.908 | 0.1094 | 44 | np | 1.824 | 0.17 | 65 | sh | 2.0 | 0.25 |
| 3 | h3 | 1.187 | 0.0157 | 24 | ca | 1.908 | 0.086 | 45 | nq | 1.824 | 0.17 | 66 | ss | 2.0 | 0.25 |
| 4 | h4 | 1.409 | 0.015 | 25 | cc | 1.908 | 0.086 | 46 | n4 | 1.824 | 0.17 | 67 | sp | 2.0 | 0.25 |
| 5 | h5 | 1.359 | 0.015 | 26 | cd | 1.908 | 0.086 | 47 | nk | 1.824 | 0.17 | 68 | sq | 2.0 | 0.25 |
| 6 | ha | 1.459 | 0.015 | 27 | ce | 1.908 | 0.086 | 48 | nl | 1.824 | 0.17 | 69 | p2 | 2.1 | 0.2 |
| 7 | hc | 1.487 | 0.0157 | 28 | cf | 1.908 | 0.086 | 49 | na | 1.824 | 0.17 | 70 | p3 | 2.1 | 0.2 |
| 8 | hn | 0.6 | 0.0157 | 29 | cg | 1.908 | 0.21 | 50 | nb | 1.824 | 0.17 | 71 | p4 | 2.1 | 0.2 |
| 9 | ho | 0.0 | 0.0 | 30 | ch | 1.908 | 0.21 | 51 | nc | 1.824 | 0.17 | 72 | p5 | 2.1 | 0.2 |
| 10 | hp | 0.6 | 0.0157 | 31 | cp | 1.908 | 0.086 | 52 | nd | 1.824 | 0.17 | 73 | pb | 2.1 | 0.2 |
| 11 | hs | 0.6 | 0.0157 | 32 | cq | 1.908 | 0.086 | 53 | ne | 1.824 | 0.17 | 74 | pc | 2.1 | 0.2 |
| 12 | hw | 0.0 | 0.0 | 33 | cu | 1.908 | 0.086 | 54 | nf | 1.824 | 0.17 | 75 | pd | 2.1 | 0.2 |
| 13 | hx | 1.1 | 0.0157 | 34 | cv | 1.908 | 0.086 | 55 | nh | 1.824 | 0.17 | 76 | pe | 2.1 | 0.2 |
| 14 | o | 1.6612 | 0.21 | 35 | cx | 1.908 | 0.086 | 56 | nm | 1.824 | 0.17 | 77 | pf | 2.1 | 0.2 |
| 15 | oh | 1.721 | 0.2104 | 36 | cy | 1.908 | 0.086 | 57 | nn | 1.824 | 0.17 | 78 | px | 2.1 | 0.2 |
| 16 | os | 1.6837 | 0.17 | 37 | cz | 1.908 | 0.086 | 58 | no | 1.824 | 0.17 | 79 | py | 2.1 | 0.2 |
| 17 | op | 1.6837 | 0.17 | 38 | n | 1.824 | 0.17 | 59 | s | 2.0 | 0.25 | 80 | f | 1.75 | 0.061 |
| 18 | oq | 1.6837 | 0.17 | 39 | ni | 1.824 | 0.17 | 60 | s2 | 2.0 | 0.25 | 81 | cl | 1.948 | 0.265 |
| 19 | ow | 1.7683 | 0.152 | 40 | nj | 1.824 | 0.17 | 61 | s4 | 2.0 | 0.25 | 82 | br | 2.02 | 0.42 |
| 20 | c | 1.908 | 0.086 | 41 | n1 | 1.824 | 0.17 | 62 | s6 | 2.0 | 0.25 | 83 | i | 2.15 | 0.5 |
| 21 | c1 | 1.908 | 0.21 | 42 | n2 | 1.824 | 0.17 | 63 | sx | 2.0 | 0.25 |
)";

// One parsed record from a reference listing. The number later fixes its expected position in the
// table.
struct ReferenceRecord {
    int number = 0;
    std::string name;
    double distance = 0.0;
    double epsilon = 0.0;
};

// Splits each line on '|' and keeps the first word of each non-blank cell. It then reads the cells
// in groups of four. Records go into a map keyed by number, so output comes back sorted by number
// even though the listings run down columns. The UFF first row yields 1, 27, 53 and 79, yet the
// result begins 1, 2, 3. A repeated number overwrites the earlier record, and a non-numeric number
// or value makes stoi or stod throw.
std::vector<ReferenceRecord> parse_reference(const char* text) {
    std::map<int, ReferenceRecord> by_number;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream cell_stream(line);
        std::string cell;
        while (std::getline(cell_stream, cell, '|')) {
            std::istringstream trimmed(cell);
            std::string word;
            if (trimmed >> word) {
                cells.push_back(word);
            }
        }
        // The i + 3 bound drops a trailing group of fewer than four cells instead of reading past
        // the end. The blank first line of each raw string yields no cells at all.
        for (std::size_t i = 0; i + 3 < cells.size(); i += 4) {
            ReferenceRecord r;
            r.number = std::stoi(cells[i]);
            r.name = cells[i + 1];
            r.distance = std::stod(cells[i + 2]);
            r.epsilon = std::stod(cells[i + 3]);
            by_number[r.number] = r;
        }
    }
    std::vector<ReferenceRecord> ordered;
    for (const auto& [number, r] : by_number) {
        ordered.push_back(r);
    }
    return ordered;
}

void expect_rmin_half_table(const LJParameterTable& table,
                            const std::vector<ReferenceRecord>& reference,
                            LJParameterCategory category, const std::string& description,
                            const std::string& source) {
    ASSERT_EQ(table.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const ReferenceRecord& want = reference[i];
        const LJParameter& got = table.records()[i];
        SCOPED_TRACE(want.name);
        ASSERT_EQ(static_cast<std::size_t>(want.number), i + 1);
        EXPECT_EQ(got.type, want.name);
        EXPECT_DOUBLE_EQ(got.distance, want.distance);
        EXPECT_DOUBLE_EQ(got.epsilon, want.epsilon);
        EXPECT_EQ(got.convention, LJDistanceConvention::RminHalf);
        EXPECT_EQ(got.category, category);
        EXPECT_EQ(got.description, description);
        EXPECT_EQ(got.source, source);
        EXPECT_EQ(got.line, 0u);
        EXPECT_EQ(table.find(want.name), &got);
    }
}

// Counts distinct numbers in each listing: 103 UFF elements, 62 AMBER records and 83 GAFF records.
// A mistyped or repeated number in a listing would change these counts.
TEST(BuiltinReference, ListingsAreComplete) {
    EXPECT_EQ(parse_reference(kUffReference).size(), 103u);
    EXPECT_EQ(parse_reference(kAmber99Reference).size(), 62u);
    EXPECT_EQ(parse_reference(kGaff181Reference).size(), 83u);
}

// The UffX table stores the listed x unchanged. The RminHalf table stores x times 0.5, so carbon's
// 3.851 becomes 1.9255. Type names prepend "UF_" to the element symbol, and records stay ordered
// by atomic number.
TEST(UffElementTable, EveryElementInBothConventions) {
    const auto reference = parse_reference(kUffReference);
    const struct {
        LJDistanceConvention convention;
        double scale;
    } cases[] = {{LJDistanceConvention::UffX, 1.0}, {LJDistanceConvention::RminHalf, 0.5}};
    for (const auto& c : cases) {
        // The unqualified call resolves through argument-dependent lookup, because the argument's
        // type lives in the forcefield namespace.
        SCOPED_TRACE(lj_distance_convention_name(c.convention));
        const LJParameterTable table = make_uff_element_lj_table(c.convention);
        ASSERT_EQ(table.size(), 103u);
        for (std::size_t i = 0; i < reference.size(); ++i) {
            const ReferenceRecord& want = reference[i];
            const LJParameter& got = table.records()[i];
            SCOPED_TRACE(want.name);
            ASSERT_EQ(static_cast<std::size_t>(want.number), i + 1);
            EXPECT_EQ(got.type, "UF_" + want.name);
            EXPECT_DOUBLE_EQ(got.distance, want.distance * c.scale);
            EXPECT_DOUBLE_EQ(got.epsilon, want.epsilon);
            EXPECT_EQ(got.convention, c.convention);
            EXPECT_EQ(got.category, LJParameterCategory::UFF);
            EXPECT_EQ(got.description, "UFF element parameter for " + want.name);
            EXPECT_EQ(got.source, "UFF element parameter table");
            EXPECT_EQ(got.line, 0u);
        }
    }
}

// Index 25 holds Fe because records are ordered by atomic number from H at index 0. Lookups fail
// for an element past Lr and for lower-case "UF_cl", since find does not fold case.
TEST(UffElementTable, SpotValues) {
    const LJParameterTable half = make_uff_element_lj_table(LJDistanceConvention::RminHalf);
    const LJParameterTable x = make_uff_element_lj_table(LJDistanceConvention::UffX);
    ASSERT_NE(half.find("UF_C"), nullptr);
    EXPECT_DOUBLE_EQ(half.find("UF_C")->distance, 1.9255);
    EXPECT_DOUBLE_EQ(half.find("UF_C")->epsilon, 0.105);
    EXPECT_DOUBLE_EQ(x.find("UF_C")->distance, 3.851);
    EXPECT_DOUBLE_EQ(x.find("UF_H")->epsilon, 0.044);
    EXPECT_DOUBLE_EQ(x.find("UF_Lr")->distance, 3.236);
    EXPECT_DOUBLE_EQ(x.find("UF_Cl")->distance, 3.947);
    EXPECT_DOUBLE_EQ(x.find("UF_Tl")->epsilon, 0.68);
    EXPECT_EQ(x.records().front().type, "UF_H");
    EXPECT_EQ(x.records()[25].type, "UF_Fe");
    EXPECT_EQ(x.records().back().type, "UF_Lr");
    EXPECT_EQ(x.find("UF_Rf"), nullptr);
    EXPECT_EQ(x.find("UF_cl"), nullptr);
    EXPECT_EQ(uff_element_table_source(), "UFF element parameter table");
}

// AMBER records carry the AMBER category and one shared description and source string.
TEST(Amber99Table, EveryRecordInOrder) {
    expect_rmin_half_table(make_amber99_lj_table(), parse_reference(kAmber99Reference),
                           LJParameterCategory::AMBER, "AMBER99 nonbond parameter",
                           "AMBER parm99 nonbond table");
}

// Each index is the listing number minus one, so CT, number 20, sits at index 19. The tiny Cs
// epsilon and the zero HO distance are read back exactly as listed.
TEST(Amber99Table, SpotValues) {
    const LJParameterTable table = make_amber99_lj_table();
    ASSERT_EQ(table.size(), 62u);
    EXPECT_EQ(table.records()[0].type, "H");
    EXPECT_EQ(table.records()[19].type, "CT");
    EXPECT_EQ(table.records()[32].type, "Cs");
    EXPECT_EQ(table.records()[61].type, "OM");
    EXPECT_DOUBLE_EQ(table.find("Cs")->distance, 3.395);
    EXPECT_DOUBLE_EQ(table.find("Cs")->epsilon, 0.0000806);
    EXPECT_DOUBLE_EQ(table.find("C0")->epsilon, 0.459789);
    EXPECT_DOUBLE_EQ(table.find("MG")->distance, 0.7926);
    EXPECT_DOUBLE_EQ(table.find("HO")->distance, 0.0);
    EXPECT_DOUBLE_EQ(table.find("IB")->distance, 5.0);
    EXPECT_EQ(table.find("CS"), nullptr);  // the caesium ion is spelled Cs
}

// GAFF records carry the GAFF category and the GAFF 1.81 source string.
TEST(Gaff181Table, EveryRecordInOrder) {
    expect_rmin_half_table(make_gaff_lj_table(), parse_reference(kGaff181Reference),
                           LJParameterCategory::GAFF, "GAFF nonbond parameter",
                           "GAFF 1.81 nonbond table");
}

// c1, n2 and sx belong to GAFF 1.81 (the built-in typing produces them) and
// sit at positions 21, 42 and 63 of its nonbond listing.
TEST(Gaff181Table, HoldsC1N2AndSxInPlace) {
    // Positions here are 1-based, so the record itself sits at index position - 1. Its neighbours
    // sit at position - 2 and position.
    const LJParameterTable table = make_gaff_lj_table();
    ASSERT_EQ(table.size(), 83u);
    const struct {
        std::size_t position;
        const char* type;
        double rmin_half;
        double epsilon;
        const char* before;
        const char* after;
    } cases[] = {
        {21, "c1", 1.908, 0.21, "c", "c2"},
        {42, "n2", 1.824, 0.17, "n1", "n3"},
        {63, "sx", 2.0, 0.25, "s6", "sy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const LJParameter& got = table.records()[c.position - 1];
        EXPECT_EQ(got.type, c.type);
        EXPECT_DOUBLE_EQ(got.distance, c.rmin_half);
        EXPECT_DOUBLE_EQ(got.epsilon, c.epsilon);
        EXPECT_EQ(got.category, LJParameterCategory::GAFF);
        EXPECT_EQ(table.find(c.type), &got);
        EXPECT_EQ(table.records()[c.position - 2].type, c.before);
        EXPECT_EQ(table.records()[c.position].type, c.after);
    }
}

// GAFF names are lower case, and find does not fold case, so the AMBER-style "CT" is absent.
TEST(Gaff181Table, SpotValues) {
    const LJParameterTable table = make_gaff_lj_table();
    EXPECT_EQ(table.records().front().type, "h1");
    EXPECT_EQ(table.records().back().type, "i");
    EXPECT_DOUBLE_EQ(table.find("c3")->epsilon, 0.1094);
    EXPECT_DOUBLE_EQ(table.find("cg")->epsilon, 0.21);
    EXPECT_DOUBLE_EQ(table.find("br")->distance, 2.02);
    EXPECT_DOUBLE_EQ(table.find("i")->epsilon, 0.5);
    EXPECT_DOUBLE_EQ(table.find("os")->distance, 1.6837);
    EXPECT_EQ(table.find("CT"), nullptr);
}

// The merged table holds AMBER's 62 records followed by GAFF's 83, for 145 in all. Each record
// keeps its own category and source. Index 62 is GAFF's first record, h1. Index 82 is 62 + 20,
// which is GAFF position 21, c1.
TEST(MergedTable, AmberFirstThenGaff) {
    const LJParameterTable merged = make_amber99_gaff_lj_table();
    const LJParameterTable amber = make_amber99_lj_table();
    const LJParameterTable gaff = make_gaff_lj_table();
    ASSERT_EQ(merged.size(), 145u);
    for (std::size_t i = 0; i < merged.size(); ++i) {
        const LJParameter& want =
            i < amber.size() ? amber.records()[i] : gaff.records()[i - amber.size()];
        const LJParameter& got = merged.records()[i];
        EXPECT_EQ(got.type, want.type);
        EXPECT_EQ(got.distance, want.distance);
        EXPECT_EQ(got.epsilon, want.epsilon);
        EXPECT_EQ(got.category, want.category);
        EXPECT_EQ(got.source, want.source);
    }
    EXPECT_EQ(merged.records()[61].type, "OM");
    EXPECT_EQ(merged.records()[62].type, "h1");
    EXPECT_EQ(merged.records()[82].type, "c1");
}

// Both families sit in one table, and names differing only in case stay distinct keys. For
// example, "br" finds GAFF's 2.02/0.42 and "Br" finds AMBER's 2.22/0.32. c3 and CT share values
// but differ in category.
TEST(MergedTable, CaseKeepsFamiliesApart) {
    const LJParameterTable merged = make_amber99_gaff_lj_table();
    const struct {
        const char* type;
        double rmin_half;
        double epsilon;
        LJParameterCategory category;
    } cases[] = {
        {"c3", 1.908, 0.1094, LJParameterCategory::GAFF},
        {"CT", 1.908, 0.1094, LJParameterCategory::AMBER},
        {"br", 2.02, 0.42, LJParameterCategory::GAFF},
        {"Br", 2.22, 0.32, LJParameterCategory::AMBER},
        {"i", 2.15, 0.5, LJParameterCategory::GAFF},
        {"I", 2.35, 0.4, LJParameterCategory::AMBER},
        {"n2", 1.824, 0.17, LJParameterCategory::GAFF},
        {"N2", 1.824, 0.17, LJParameterCategory::AMBER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const LJParameter* found = merged.find(c.type);
        ASSERT_NE(found, nullptr);
        EXPECT_DOUBLE_EQ(found->distance, c.rmin_half);
        EXPECT_DOUBLE_EQ(found->epsilon, c.epsilon);
        EXPECT_EQ(found->category, c.category);
    }
}

// Clearing one returned table does not affect the next call, which still returns 83 records. So
// each call builds a new table by value.
TEST(BuiltinTables, EachCallBuildsAFreshTable) {
    LJParameterTable first = make_gaff_lj_table();
    first.clear();
    EXPECT_EQ(make_gaff_lj_table().size(), 83u);
}

}  // namespace

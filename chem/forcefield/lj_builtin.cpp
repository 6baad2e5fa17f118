#include <array>
#include <string>
#include <utility>

#include "chem/elements.hpp"
#include "chem/forcefield/lj.hpp"

// The built-in Lennard-Jones tables: UFF nonbond parameters by element,
// AMBER parm99 and GAFF 1.81 nonbond records, in their fixed insertion order.

namespace tarn::chem::forcefield {
namespace {

/// UFF nonbond distance x (angstrom) and well depth D (kcal/mol).
struct UffElementValues {
    // Stored unchanged under UffX and halved under RminHalf; the depth is never scaled.
    double x;
    double d;
};

/// One AMBER or GAFF record: type, Rmin/2 (angstrom), epsilon (kcal/mol).
struct BuiltinRecord {
    // The table matches types case-sensitively, so "Cl" in the first array and "cl" in the second
    // are different keys.
    const char* type;
    double rmin_half;
    double epsilon;
};

// Indexed by atomic number, 1 to 103.
constexpr std::array<UffElementValues, 104> kUffElementValues = {{
    {0.0, 0.0},  // no element 0
    {2.886, 0.044},  // 1 H
    {2.362, 0.056},  // 2 He
    {2.451, 0.025},  // 3 Li
    {2.745, 0.085},  // 4 Be
    {4.083, 0.18},  // 5 B
    {3.851, 0.105},  // 6 C
    {3.66, 0.069},  // 7 N
    {3.5, 0.06},  // 8 O
    {3.364, 0.05},  // 9 F
    {3.243, 0.042},  // 10 Ne
    {2.983, 0.03},  // 11 Na
    {3.021, 0.111},  // 12 Mg
    {4.499, 0.505},  // 13 Al
    {4.295, 0.402},  // 14 Si
    {4.147, 0.305},  // 15 P
    {4.035, 0.274},  // 16 S
    {3.947, 0.227},  // 17 Cl
    {3.868, 0.185},  // 18 Ar
    {3.812, 0.035},  // 19 K
    {3.399, 0.238},  // 20 Ca
    {3.295, 0.019},  // 21 Sc
    {3.175, 0.017},  // 22 Ti
    {3.144, 0.016},  // 23 V
    {3.023, 0.015},  // 24 Cr
    {2.961, 0.013},  // 25 Mn
    {2.912, 0.013},  // 26 Fe
    {2.872, 0.014},  // 27 Co
    {2.834, 0.015},  // 28 Ni
    {3.495, 0.005},  // 29 Cu
    {2.763, 0.124},  // 30 Zn
    {4.383, 0.415},  // 31 Ga
    {4.28, 0.379},  // 32 Ge
    {4.23, 0.309},  // 33 As
    {4.205, 0.291},  // 34 Se
    {4.189, 0.251},  // 35 Br
    {4.141, 0.22},  // 36 Kr
    {4.114, 0.04},  // 37 Rb
    {3.641, 0.235},  // 38 Sr
    {3.345, 0.072},  // 39 Y
    {3.124, 0.069},  // 40 Zr
    {3.165, 0.059},  // 41 Nb
    {3.052, 0.056},  // 42 Mo
    {2.998, 0.048},  // 43 Tc
    {2.963, 0.056},  // 44 Ru
    {2.929, 0.053},  // 45 Rh
    {2.899, 0.048},  // 46 Pd
    {3.148, 0.036},  // 47 Ag
    {2.848, 0.228},  // 48 Cd
    {4.463, 0.599},  // 49 In
    {4.392, 0.567},  // 50 Sn
    {4.42, 0.449},  // 51 Sb
    {4.47, 0.398},  // 52 Te
    {4.5, 0.339},  // 53 I
    {4.404, 0.332},  // 54 Xe
    {4.517, 0.045},  // 55 Cs
    {3.703, 0.364},  // 56 Ba
    {3.522, 0.017},  // 57 La
    {3.556, 0.013},  // 58 Ce
    {3.606, 0.01},  // 59 Pr
    {3.575, 0.01},  // 60 Nd
    {3.547, 0.009},  // 61 Pm
    {3.52, 0.008},  // 62 Sm
    {3.493, 0.008},  // 63 Eu
    {3.368, 0.009},  // 64 Gd
    {3.451, 0.007},  // 65 Tb
    {3.428, 0.007},  // 66 Dy
    {3.409, 0.007},  // 67 Ho
    {3.391, 0.007},  // 68 Er
    {3.374, 0.006},  // 69 Tm
    {3.355, 0.228},  // 70 Yb
    {3.64, 0.041},  // 71 Lu
    {3.141, 0.072},  // 72 Hf
    {3.17, 0.081},  // 73 Ta
    {3.069, 0.067},  // 74 W
    {2.954, 0.066},  // 75 Re
    {3.12, 0.037},  // 76 Os
    {2.84, 0.073},  // 77 Ir
    {2.754, 0.08},  // 78 Pt
    {3.293, 0.039},  // 79 Au
    {2.705, 0.385},  // 80 Hg
    {4.347, 0.68},  // 81 Tl
    {4.297, 0.663},  // 82 Pb
    {4.37, 0.518},  // 83 Bi
    {4.709, 0.325},  // 84 Po
    {4.75, 0.284},  // 85 At
    {4.765, 0.248},  // 86 Rn
    {4.9, 0.05},  // 87 Fr
    {3.677, 0.404},  // 88 Ra
    {3.478, 0.033},  // 89 Ac
    {3.396, 0.026},  // 90 Th
    {3.424, 0.022},  // 91 Pa
    {3.395, 0.022},  // 92 U
    {3.424, 0.019},  // 93 Np
    {3.424, 0.016},  // 94 Pu
    {3.381, 0.014},  // 95 Am
    {3.326, 0.013},  // 96 Cm
    {3.339, 0.013},  // 97 Bk
    {3.313, 0.013},  // 98 Cf
    {3.299, 0.012},  // 99 Es
    {3.286, 0.012},  // 100 Fm
    {3.274, 0.011},  // 101 Md
    {3.248, 0.011},  // 102 No
    {3.236, 0.011},  // 103 Lr
}};

// No type repeats within this array, so each of its 62 inserts under the Error policy stores its
// record.
constexpr std::array<BuiltinRecord, 62> kAmber99Records = {{
    {"H", 0.6, 0.0157},
    {"HO", 0.0, 0.0},
    {"HS", 0.6, 0.0157},
    {"HC", 1.487, 0.0157},
    {"H1", 1.387, 0.0157},
    {"H2", 1.287, 0.0157},
    {"H3", 1.187, 0.0157},
    {"HP", 1.1, 0.0157},
    {"HA", 1.459, 0.015},
    {"H4", 1.409, 0.015},
    {"H5", 1.359, 0.015},
    {"HW", 0.0, 0.0},
    {"HZ", 1.459, 0.015},
    {"O", 1.6612, 0.21},
    {"O2", 1.6612, 0.21},
    {"OW", 1.7683, 0.152},
    {"OH", 1.721, 0.2104},
    {"OS", 1.6837, 0.17},
    {"C*", 1.908, 0.086},
    {"CT", 1.908, 0.1094},
    {"C", 1.908, 0.086},
    {"N", 1.824, 0.17},
    {"N3", 1.824, 0.17},
    {"S", 2.0, 0.25},
    {"SH", 2.0, 0.25},
    {"P", 2.1, 0.2},
    {"IM", 2.47, 0.1},
    {"Li", 1.137, 0.0183},
    {"IP", 1.868, 0.00277},
    {"Na", 1.868, 0.00277},
    {"K", 2.658, 0.000328},
    {"Rb", 2.956, 0.00017},
    {"Cs", 3.395, 0.0000806},
    {"MG", 0.7926, 0.8947},
    {"C0", 1.7131, 0.459789},
    {"Zn", 1.1, 0.0125},
    {"F", 1.75, 0.061},
    {"Cl", 1.948, 0.265},
    {"Br", 2.22, 0.32},
    {"I", 2.35, 0.4},
    {"IB", 5.0, 0.1},
    {"NA", 1.824, 0.17},
    {"N2", 1.824, 0.17},
    {"N*", 1.824, 0.17},
    {"NC", 1.824, 0.17},
    {"NB", 1.824, 0.17},
    {"NT", 1.824, 0.17},
    {"NY", 1.824, 0.17},
    {"CA", 1.908, 0.086},
    {"CB", 1.908, 0.086},
    {"CC", 1.908, 0.086},
    {"CD", 1.908, 0.086},
    {"CK", 1.908, 0.086},
    {"CM", 1.908, 0.086},
    {"CN", 1.908, 0.086},
    {"CQ", 1.908, 0.086},
    {"CR", 1.908, 0.086},
    {"CV", 1.908, 0.086},
    {"CW", 1.908, 0.086},
    {"CY", 1.908, 0.086},
    {"CZ", 1.908, 0.086},
    {"OM", 1.6612, 0.21},
}};

// Every type here is lower case and none repeats, while every type in the first array holds an
// upper-case letter, so merging the two never meets a duplicate.
constexpr std::array<BuiltinRecord, 83> kGaff181Records = {{
    {"h1", 1.387, 0.0157},
    {"h2", 1.287, 0.0157},
    {"h3", 1.187, 0.0157},
    {"h4", 1.409, 0.015},
    {"h5", 1.359, 0.015},
    {"ha", 1.459, 0.015},
    {"hc", 1.487, 0.0157},
    {"hn", 0.6, 0.0157},
    {"ho", 0.0, 0.0},
    {"hp", 0.6, 0.0157},
    {"hs", 0.6, 0.0157},
    {"hw", 0.0, 0.0},
    {"hx", 1.1, 0.0157},
    {"o", 1.6612, 0.21},
    {"oh", 1.721, 0.2104},
    {"os", 1.6837, 0.17},
    {"op", 1.6837, 0.17},
    {"oq", 1.6837, 0.17},
    {"ow", 1.7683, 0.152},
    {"c", 1.908, 0.086},
    {"c1", 1.908, 0.21},
    {"c2", 1.908, 0.086},
    {"c3", 1.908, 0.1094},
    {"ca", 1.908, 0.086},
    {"cc", 1.908, 0.086},
    {"cd", 1.908, 0.086},
    {"ce", 1.908, 0.086},
    {"cf", 1.908, 0.086},
    {"cg", 1.908, 0.21},
    {"ch", 1.908, 0.21},
    {"cp", 1.908, 0.086},
    {"cq", 1.908, 0.086},
    {"cu", 1.908, 0.086},
    {"cv", 1.908, 0.086},
    {"cx", 1.908, 0.086},
    {"cy", 1.908, 0.086},
    {"cz", 1.908, 0.086},
    {"n", 1.824, 0.17},
    {"ni", 1.824, 0.17},
    {"nj", 1.824, 0.17},
    {"n1", 1.824, 0.17},
    {"n2", 1.824, 0.17},
    {"n3", 1.824, 0.17},
    {"np", 1.824, 0.17},
    {"nq", 1.824, 0.17},
    {"n4", 1.824, 0.17},
    {"nk", 1.824, 0.17},
    {"nl", 1.824, 0.17},
    {"na", 1.824, 0.17},
    {"nb", 1.824, 0.17},
    {"nc", 1.824, 0.17},
    {"nd", 1.824, 0.17},
    {"ne", 1.824, 0.17},
    {"nf", 1.824, 0.17},
    {"nh", 1.824, 0.17},
    {"nm", 1.824, 0.17},
    {"nn", 1.824, 0.17},
    {"no", 1.824, 0.17},
    {"s", 2.0, 0.25},
    {"s2", 2.0, 0.25},
    {"s4", 2.0, 0.25},
    {"s6", 2.0, 0.25},
    {"sx", 2.0, 0.25},
    {"sy", 2.0, 0.25},
    {"sh", 2.0, 0.25},
    {"ss", 2.0, 0.25},
    {"sp", 2.0, 0.25},
    {"sq", 2.0, 0.25},
    {"p2", 2.1, 0.2},
    {"p3", 2.1, 0.2},
    {"p4", 2.1, 0.2},
    {"p5", 2.1, 0.2},
    {"pb", 2.1, 0.2},
    {"pc", 2.1, 0.2},
    {"pd", 2.1, 0.2},
    {"pe", 2.1, 0.2},
    {"pf", 2.1, 0.2},
    {"px", 2.1, 0.2},
    {"py", 2.1, 0.2},
    {"f", 1.75, 0.061},
    {"cl", 1.948, 0.265},
    {"br", 2.02, 0.42},
    {"i", 2.15, 0.5},
}};

// These strings become each record's `source`, which duplicate messages cite as where the stored
// definition came from.
constexpr const char* kAmber99Source = "AMBER parm99 nonbond table";
constexpr const char* kGaff181Source = "GAFF 1.81 nonbond table";

// Templated on the array length, so arrays of 62 and 83 records share one builder.
template <std::size_t N>
LJParameterTable make_rmin_half_table(const std::array<BuiltinRecord, N>& records,
                                      LJParameterCategory category, const char* description,
                                      const char* source) {
    LJParameterTable table;
    for (const BuiltinRecord& record : records) {
        LJParameter parameter;
        parameter.type = record.type;
        parameter.distance = record.rmin_half;
        parameter.epsilon = record.epsilon;
        parameter.convention = LJDistanceConvention::RminHalf;
        parameter.category = category;
        parameter.description = description;
        parameter.source = source;
        parameter.line = 0;
        // The return value is ignored and no diagnostics list is passed; with no repeated type in
        // either array, each insert stores its record.
        table.insert(std::move(parameter), LJDuplicatePolicy::Error);
    }
    return table;
}

}  // namespace

// The view refers to a string literal, so it stays valid for the whole program and can be copied
// into records freely.
std::string_view uff_element_table_source() {
    return "UFF element parameter table";
}

LJParameterTable make_uff_element_lj_table(LJDistanceConvention convention) {
    LJParameterTable table;
    // Starting at 1 means slot 0, the zero placeholder, is never read; z up to 103 stays inside
    // the array's 104 entries.
    for (int z = 1; z <= 103; ++z) {
        const auto symbol = elements::symbol_from_atomic_number(z);
        // A number with no symbol from the element lookup is skipped, leaving no record rather
        // than one typed "UF_" alone.
        if (!symbol) {
            continue;
        }
        const UffElementValues& values = kUffElementValues[static_cast<std::size_t>(z)];
        LJParameter parameter;
        parameter.type = "UF_" + *symbol;
        // Example: carbon has x 3.851, stored as 1.9255 under RminHalf and as 3.851 under UffX.
        parameter.distance =
            convention == LJDistanceConvention::RminHalf ? values.x / 2.0 : values.x;
        parameter.epsilon = values.d;
        // The record keeps the convention it was built with, so a reader can tell which of the two
        // distance readings applies.
        parameter.convention = convention;
        parameter.category = LJParameterCategory::UFF;
        parameter.description = "UFF element parameter for " + *symbol;
        parameter.source = std::string(uff_element_table_source());
        parameter.line = 0;
        table.insert(std::move(parameter), LJDuplicatePolicy::Error);
    }
    return table;
}

LJParameterTable make_amber99_lj_table() {
    return make_rmin_half_table(kAmber99Records, LJParameterCategory::AMBER,
                                "AMBER99 nonbond parameter", kAmber99Source);
}

LJParameterTable make_gaff_lj_table() {
    return make_rmin_half_table(kGaff181Records, LJParameterCategory::GAFF,
                                "GAFF nonbond parameter", kGaff181Source);
}

// The first array's records come first, then the second's: 62 plus 83 gives 145, since no type is
// shared.
LJParameterTable make_amber99_gaff_lj_table() {
    LJParameterTable table = make_amber99_lj_table();
    // The merge result is ignored; the source is a separate temporary table, so merge takes its
    // ordinary path and needs no snapshot.
    table.merge(make_gaff_lj_table(), LJDuplicatePolicy::Error);
    return table;
}

}  // namespace tarn::chem::forcefield

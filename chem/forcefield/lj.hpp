#pragma once
// Lennard-Jones parameter records, the keyed table that holds them, and the
// built-in UFF element, AMBER parm99 and GAFF 1.81 tables.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/diagnostic.hpp"

namespace tarn::chem::forcefield {

/// How an LJ record's distance parameter is to be read.
enum class LJDistanceConvention : std::int32_t {
    RminHalf = 0,  ///< half the pair distance at the minimum (AMBER/GAFF)
    UffX = 1,      ///< the UFF nonbond distance x
};

/// Family of a record.
enum class LJParameterCategory : std::int32_t {
    Unknown = 0,
    Custom = 1,
    UFF = 2,
    GAFF = 3,
    AMBER = 4,
};

/// What inserting an already present type does.
enum class LJDuplicatePolicy : std::int32_t {
    Error = 0,         ///< reject the new record with an error
    KeepExisting = 1,  ///< keep the stored record, add a warning
    Replace = 2,       ///< overwrite the stored record in place, add a warning
};

/// "Rmin/2", "UFF x", else "unknown".
std::string lj_distance_convention_name(LJDistanceConvention convention);
/// "custom", "UFF", "GAFF", "AMBER", else "unknown".
std::string lj_parameter_category_name(LJParameterCategory category);

/// kJ per kcal: converts well depths between kJ/mol and the kcal/mol of the
/// records.
inline constexpr double kKilojoulesPerKilocalorie = 4.184;

/// One LJ record; distances in angstrom, well depths in kcal/mol. Valid when
/// `type` is non-empty and both values are finite and not negative.
struct LJParameter {
    std::string type;
    double distance = 0.0;
    double epsilon = 0.0;
    LJDistanceConvention convention = LJDistanceConvention::RminHalf;
    LJParameterCategory category = LJParameterCategory::Unknown;
    std::string description;
    std::string source;
    std::uint64_t line = 0;
};

/// Records in insertion order with an exact-match index by type. A record
/// keeps its position for the life of the table, also when replaced. Pointers
/// from `find` stay valid until the next insert, merge or clear.
class LJParameterTable {
public:
    /// The record whose type equals `type` exactly, or null.
    const LJParameter* find(std::string_view type) const;

    /// Stores the record under the duplicate policy; false when rejected (empty
    /// type, bad value, or a duplicate under `Error`). Diagnostics, when a list
    /// is given, carry the new record's location prefix.
    bool insert(LJParameter parameter, LJDuplicatePolicy policy,
                std::vector<model::Diagnostic>* diagnostics = nullptr);

    /// Inserts a copy of every record of `other` in order; true only when
    /// every insertion succeeded.
    bool merge(const LJParameterTable& other, LJDuplicatePolicy policy,
               std::vector<model::Diagnostic>* diagnostics = nullptr);

    /// Removes every record and index entry.
    void clear();

    const std::vector<LJParameter>& records() const { return records_; }
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }

private:
    std::vector<LJParameter> records_;
    std::unordered_map<std::string, std::size_t> index_;
};

/// The location prefix of LJ diagnostics: "source:line: ", "source: ",
/// "line N: " or "" (the diagnostics' own prefix).
std::string lj_location_prefix(std::string_view source, std::uint64_t line);

/// Appends a diagnostic whose message is `message` behind the location
/// prefix of `source` and `line`.
using model::add_located_diagnostic;

/// "UF_" + normalised symbol for elements 1-103, else "".
std::string uff_element_atom_type(std::string_view symbol);

/// "UFF element parameter table": the `source` of every UF_ record.
std::string_view uff_element_table_source();

/// UF_<symbol> for elements 1-103; distance x (UffX) or x/2 (RminHalf).
LJParameterTable make_uff_element_lj_table(LJDistanceConvention convention);
/// The 62 AMBER parm99 nonbond records.
LJParameterTable make_amber99_lj_table();
/// The 83 GAFF 1.81 nonbond records.
LJParameterTable make_gaff_lj_table();
/// AMBER parm99 followed by GAFF 1.81: 145 records.
LJParameterTable make_amber99_gaff_lj_table();

}  // namespace tarn::chem::forcefield

/*
 * Implements the keyed Lennard-Jones table: records sit in a vector in insertion order, and an
 * unordered_map gives each type's position. insert validates a record, then appends it or settles
 * a clash by the duplicate policy, writing diagnostics only when a list is given. merge feeds
 * another table's records through insert in order. The two containers must change together, which
 * is why replacement writes in place and clear empties both.
 */
#include "chem/forcefield/lj.hpp"

#include <cmath>
#include <utility>

#include "chem/elements.hpp"

namespace tarn::chem::forcefield {
namespace {

// The warning and error outcomes of a duplicate share this code and differ only by severity.
constexpr const char* kDuplicateCode = "forcefield.lj.duplicate";

/// Insertion diagnostics are located at the incoming record.
void add_diagnostic(std::vector<model::Diagnostic>* diagnostics,
                    model::DiagnosticSeverity severity, std::string code,
                    const LJParameter& located_at, std::string_view message) {
    // A null list silences diagnostics; the return value of insert still tells the outcome.
    if (diagnostics != nullptr) {
        add_located_diagnostic(*diagnostics, severity, std::move(code), located_at.source,
                               located_at.line, message);
    }
}

bool is_valid_value(double value) {
    // Zero passes, so records with zero distance and zero well depth are accepted.
    return std::isfinite(value) && value >= 0.0;
}

/// "duplicate ... 'T'" plus where the stored definition came from.
std::string duplicate_text(const LJParameter& incoming, const LJParameter& stored) {
    std::string text = "duplicate Lennard-Jones atom type '" + incoming.type + "'";
    if (!stored.source.empty()) {
        text += "; the previous definition is from " + stored.source;
        if (stored.line != 0) {
            text += ":" + std::to_string(stored.line);
        }
    }
    return text;
}

}  // namespace

std::string lj_distance_convention_name(LJDistanceConvention convention) {
    // There is no default branch, so a value outside the enumeration falls past the switch to
    // "unknown".
    switch (convention) {
        case LJDistanceConvention::RminHalf:
            return "Rmin/2";
        case LJDistanceConvention::UffX:
            return "UFF x";
    }
    return "unknown";
}

std::string lj_parameter_category_name(LJParameterCategory category) {
    switch (category) {
        case LJParameterCategory::Unknown:
            return "unknown";
        case LJParameterCategory::Custom:
            return "custom";
        case LJParameterCategory::UFF:
            return "UFF";
        case LJParameterCategory::GAFF:
            return "GAFF";
        case LJParameterCategory::AMBER:
            return "AMBER";
    }
    return "unknown";
}

std::string lj_location_prefix(std::string_view source, std::uint64_t line) {
    return model::location_prefix(source, line);
}

const LJParameter* LJParameterTable::find(std::string_view type) const {
    // The map's key type is std::string, so the view is copied into a temporary key for the
    // lookup.
    const auto it = index_.find(std::string(type));
    // Returns a pointer into records_, which a later push_back can leave dangling by reallocating
    // the vector.
    return it == index_.end() ? nullptr : &records_[it->second];
}

bool LJParameterTable::insert(LJParameter parameter, LJDuplicatePolicy policy,
                              std::vector<model::Diagnostic>* diagnostics) {
    using model::DiagnosticSeverity;
    if (parameter.type.empty()) {
        add_diagnostic(diagnostics, DiagnosticSeverity::Error, "forcefield.lj.empty-type",
                       parameter, "the Lennard-Jones atom type is empty");
        return false;
    }
    // Validation comes before the duplicate check, so an invalid record is rejected even under
    // KeepExisting or Replace and never touches the stored one.
    if (!is_valid_value(parameter.distance) || !is_valid_value(parameter.epsilon)) {
        add_diagnostic(diagnostics, DiagnosticSeverity::Error, "forcefield.lj.invalid-value",
                       parameter,
                       "Lennard-Jones distance and epsilon must be finite, non-negative values");
        return false;
    }
    const auto found = index_.find(parameter.type);
    if (found == index_.end()) {
        // records_.size() taken before the push_back is the position the new record is about to
        // take.
        index_.emplace(parameter.type, records_.size());
        records_.push_back(std::move(parameter));
        return true;
    }
    LJParameter& stored = records_[found->second];
    // The message is built before `parameter` can be moved from under Replace.
    const std::string text = duplicate_text(parameter, stored);
    switch (policy) {
        case LJDuplicatePolicy::KeepExisting:
            add_diagnostic(diagnostics, DiagnosticSeverity::Warning, kDuplicateCode, parameter,
                           text + "; kept the previous definition");
            // Reports success although the incoming record is dropped.
            return true;
        case LJDuplicatePolicy::Replace:
            add_diagnostic(diagnostics, DiagnosticSeverity::Warning, kDuplicateCode, parameter,
                           text + "; replaced the previous definition");
            // Overwrites at the same position, so the index entry stays correct and the insertion
            // order is kept.
            stored = std::move(parameter);
            return true;
        case LJDuplicatePolicy::Error:
            break;
    }
    // Error, and any value outside the enumeration, rejects the record.
    add_diagnostic(diagnostics, DiagnosticSeverity::Error, kDuplicateCode, parameter, text);
    return false;
}

bool LJParameterTable::merge(const LJParameterTable& other, LJDuplicatePolicy policy,
                             std::vector<model::Diagnostic>* diagnostics) {
    // In a self merge every record meets itself as a duplicate, so the result depends wholly on
    // the policy.
    if (&other == this) {
        // Merging a table into itself: work from a snapshot so the loop does
        // not read records that the insertions are rewriting.
        const LJParameterTable snapshot = other;
        return merge(snapshot, policy, diagnostics);
    }
    // The loop goes on after a rejection, so every record of `other` is tried and diagnosed.
    bool all_stored = true;
    for (const LJParameter& parameter : other.records_) {
        if (!insert(parameter, policy, diagnostics)) {
            all_stored = false;
        }
    }
    return all_stored;
}

void LJParameterTable::clear() {
    records_.clear();
    index_.clear();
}

std::string uff_element_atom_type(std::string_view symbol) {
    const std::string normalized = elements::normalize_symbol(symbol);
    const auto z = elements::atomic_number_from_symbol(normalized);
    // Gives "" for a symbol with no atomic number and for numbers outside 1 to 103, the same range
    // the element table is built over.
    if (!z || *z < 1 || *z > 103) {
        return {};
    }
    return "UF_" + normalized;
}

}  // namespace tarn::chem::forcefield

#pragma once
// The driver's command line: the parsed options record, the command-line
// error type and the small value readers the options share.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "chem/atom/mm_force_field.hpp"
#include "chem/forcefield/rule_charge_policy.hpp"
#include "post/eda_ff/model.hpp"

namespace tarneda {

/// Every expected failure of a run: printed with the help hint, exit status 2.
class CliError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One `--frag`: optional name, atom-selection text, optional net charge.
struct NamedSelection {
    std::string name;  ///< empty when no name was given
    std::string selection;
    std::optional<std::int32_t> charge;
};

/// One `--prefrag ID:SEL`.
struct PrefragmentSelection {
    std::int32_t id = 0;  ///< positive
    std::string selection;
};

/// The parsed command line.
struct Options {
    bool help = false;
    std::vector<std::string> inputs;
    std::uint64_t frame = 1;
    std::vector<NamedSelection> fragments;
    bool autofrag = false;
    std::vector<PrefragmentSelection> prefragments;
    std::string charge_property = "charge";
    std::optional<std::string> type_property;
    std::vector<std::string> lj_tables;
    std::optional<std::string> assign_rules;
    std::optional<tarn::chem::atom::MMForceField> base_types;
    bool uff_fallback = true;
    tarn::chem::forcefield::RuleChargePolicy rule_charge =
        tarn::chem::forcefield::RuleChargePolicy::Ignore;
    tarn::post::eda_ff::ElectrostaticModel electrostatic =
        tarn::post::eda_ff::ElectrostaticModel::Coulomb;
    bool show_types = false;
    bool print_atoms = false;
    bool print_pairs = false;
    double bond_scale = 1.1;
    // Scale factors of the double, triple and aromatic bond tests: no option
    // sets them, and -1.0 (not positive) keeps those tests switched off, so
    // distance detection finds single bonds only.
    double double_scale = -1.0;
    double triple_scale = -1.0;
    double aromatic_scale = -1.0;
    double bond_tolerance = 0.05;
    double bond_cutoff = 5.0;
    std::int32_t fragment_base = 1;
    std::optional<std::string> radii_file;
    bool bond_options_given = false;
    bool guess_eem_connectivity = false;
};

/// Parses argv[1..argc-1] and checks the option combinations; throws CliError.
Options parse_options(int argc, const char* const* argv);

/// The checks between options, in their fixed order (the first failure
/// wins); parse_options runs them. Throws CliError.
void check_option_combinations(const Options& options);

/// The value of one `--frag` ("[name=]SEL", without its charge) and of
/// one `--prefrag` ("ID:SEL"), as the options read them; throws CliError.
NamedSelection parse_frag_value(const std::string& value);
PrefragmentSelection parse_prefrag_value(const std::string& value);

/// The values of `--rule-charge`, `--electrostatic` and `--base-types`, as
/// the options read them (case-insensitive); throws CliError.
tarn::chem::forcefield::RuleChargePolicy parse_rule_charge(const std::string& text);
tarn::post::eda_ff::ElectrostaticModel parse_electrostatic(const std::string& text);
tarn::chem::atom::MMForceField parse_base_types(const std::string& text);

/// Advances `index` to the next argument and returns it verbatim; throws
/// "missing value after <option>" when there is none.
std::string require_value(int& index, int argc, const char* const* argv,
                          std::string_view option);

/// A whole, finite floating-point number in C syntax.
double parse_double(const std::string& text, std::string_view option);

/// A non-zero unsigned decimal number in the C unsigned grammar (a leading
/// '-' wraps, as the C library has it).
std::uint64_t parse_positive_size(const std::string& text, std::string_view option);

/// parse_positive_size limited to 2147483647.
std::int32_t parse_positive_int(const std::string& text, std::string_view option);

/// Without leading and trailing spaces, tabs, line feeds and carriage returns.
std::string trim_copy(std::string_view text);

/// Every byte lower-cased by the C locale rules.
std::string lower_copy(std::string_view text);

/// The help text; `program` is the program name as received in argv[0].
std::string help_text(std::string_view program);

}  // namespace tarneda

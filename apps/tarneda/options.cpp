#include "apps/tarneda/options.hpp"

#include <cmath>
#include <limits>

#include "core/text.hpp"

namespace tarneda {

namespace {

using tarn::chem::forcefield::RuleChargePolicy;
using tarn::post::eda_ff::ElectrostaticModel;

std::string with_option(std::string_view option, std::string_view suffix) {
    std::string message(option);
    message += suffix;
    return message;
}

/// An optional sign followed by one or more decimal digits and nothing else:
/// the only shape that `--frag` takes as its charge argument.
bool looks_like_charge(std::string_view text) {
    std::size_t start = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        start = 1;
    }
    if (start == text.size()) {
        return false;
    }
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

std::int32_t parse_frag_charge(const std::string& text) {
    const tarn::core::text::IntegerNumber number = tarn::core::text::parse_c_integer(text);
    if (number.status == tarn::core::text::NumberStatus::OutOfRange) {
        throw CliError("--frag charge value is out of range");
    }
    if (number.status != tarn::core::text::NumberStatus::Ok ||
        number.value < std::numeric_limits<std::int32_t>::min() ||
        number.value > std::numeric_limits<std::int32_t>::max()) {
        throw CliError("--frag charge requires an integer in range");
    }
    return static_cast<std::int32_t>(number.value);
}

/// `--frag [name=]SEL [charge]`; `index` points at the option.
NamedSelection scan_frag(int& index, int argc, const char* const* argv) {
    NamedSelection fragment = parse_frag_value(require_value(index, argc, argv, "--frag"));
    if (index + 1 < argc && looks_like_charge(argv[index + 1])) {
        ++index;
        fragment.charge = parse_frag_charge(argv[index]);
    }
    return fragment;
}

/// `--prefrag ID:SEL`; `index` points at the option.
PrefragmentSelection scan_prefrag(int& index, int argc, const char* const* argv) {
    return parse_prefrag_value(require_value(index, argc, argv, "--prefrag"));
}

/// Handles one option argument at `index` (advancing past its values);
/// returns false when `argument` is not an option name.
bool scan_option(Options& options, const std::string& argument, int& index, int argc,
                 const char* const* argv) {
    const auto value = [&]() { return require_value(index, argc, argv, argument); };
    if (argument == "-h" || argument == "--help") {
        options.help = true;
    } else if (argument == "--frame") {
        options.frame = parse_positive_size(value(), argument);
    } else if (argument == "--frag") {
        options.fragments.push_back(scan_frag(index, argc, argv));
    } else if (argument == "--autofrag") {
        options.autofrag = true;
    } else if (argument == "--prefrag") {
        options.prefragments.push_back(scan_prefrag(index, argc, argv));
    } else if (argument == "--fragment-base") {
        options.fragment_base = parse_positive_int(value(), argument);
    } else if (argument == "--guess-eem-connectivity") {
        options.guess_eem_connectivity = true;
    } else if (argument == "--charge-property") {
        options.charge_property = value();
    } else if (argument == "--type-property") {
        options.type_property = value();
    } else if (argument == "--lj-table") {
        options.lj_tables.push_back(value());
    } else if (argument == "--assign") {
        options.assign_rules = value();
    } else if (argument == "--base-types") {
        options.base_types = parse_base_types(value());
    } else if (argument == "--no-uff-fallback") {
        options.uff_fallback = false;
    } else if (argument == "--rule-charge") {
        options.rule_charge = parse_rule_charge(value());
    } else if (argument == "--electrostatic") {
        options.electrostatic = parse_electrostatic(value());
    } else if (argument == "--show-types") {
        options.show_types = true;
    } else if (argument == "--atoms") {
        options.print_atoms = true;
    } else if (argument == "--pairs") {
        options.print_pairs = true;
    } else if (argument == "--bond-scale") {
        options.bond_scale = parse_double(value(), argument);
        options.bond_options_given = true;
    } else if (argument == "--bond-tolerance") {
        options.bond_tolerance = parse_double(value(), argument);
        options.bond_options_given = true;
    } else if (argument == "--bond-cutoff") {
        options.bond_cutoff = parse_double(value(), argument);
        options.bond_options_given = true;
    } else if (argument == "--radii") {
        options.radii_file = value();
        options.bond_options_given = true;
    } else {
        return false;
    }
    return true;
}

bool any_charged_fragment(const Options& options) {
    for (const NamedSelection& fragment : options.fragments) {
        if (fragment.charge.has_value()) {
            return true;
        }
    }
    return false;
}

}  // namespace

Options parse_options(int argc, const char* const* argv) {
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (scan_option(options, argument, index, argc, argv)) {
            continue;
        }
        if (!argument.empty() && argument[0] == '-') {
            throw CliError("unknown option: " + argument);
        }
        options.inputs.push_back(argument);
    }
    check_option_combinations(options);
    return options;
}

/// The combination checks, in their fixed order; the first failure wins.
void check_option_combinations(const Options& options) {
    if (options.inputs.empty() && !options.help) {
        throw CliError("at least one supported structure file is required");
    }
    if (options.inputs.size() >= 2) {
        if (!options.fragments.empty()) {
            throw CliError(
                "--frag cannot be used with multiple input files; each file is one fragment");
        }
        if (options.autofrag) {
            throw CliError(
                "--autofrag cannot be used with multiple input files; each file is one fragment");
        }
        if (!options.prefragments.empty()) {
            throw CliError(
                "--prefrag cannot be used with multiple input files; each file is one fragment");
        }
        if (options.bond_options_given) {
            throw CliError("bond-detection options cannot be used with multiple input files");
        }
        if (options.guess_eem_connectivity) {
            throw CliError("--guess-eem-connectivity cannot be used with multiple input files");
        }
    } else if (!options.fragments.empty()) {
        if (options.autofrag) {
            throw CliError("--frag and --autofrag select different fragment modes");
        }
        if (!options.prefragments.empty()) {
            throw CliError("--prefrag is only available with automatic fragmentation");
        }
    }
    const bool charged = any_charged_fragment(options);
    if (options.guess_eem_connectivity && !charged) {
        throw CliError("--guess-eem-connectivity requires at least one charged --frag");
    }
    if (charged && options.rule_charge == RuleChargePolicy::Override) {
        throw CliError("--rule-charge override cannot be combined with EEM fragment charges");
    }
    if (!options.fragments.empty() && options.bond_options_given &&
        !options.guess_eem_connectivity) {
        throw CliError("bond-detection options with --frag require --guess-eem-connectivity");
    }
    if (options.assign_rules.has_value() && options.lj_tables.empty() &&
        !options.base_types.has_value()) {
        throw CliError("--assign requires --lj-table or --base-types");
    }
}
NamedSelection parse_frag_value(const std::string& value) {
    NamedSelection fragment;
    const std::size_t equals = value.find('=');
    if (equals != std::string::npos) {
        fragment.name = trim_copy(std::string_view(value).substr(0, equals));
        if (fragment.name.empty()) {
            throw CliError("--frag has an empty name before '='");
        }
        fragment.selection = trim_copy(std::string_view(value).substr(equals + 1));
    } else {
        fragment.selection = trim_copy(value);
    }
    if (fragment.selection.empty()) {
        throw CliError("--frag has an empty atom selection");
    }
    return fragment;
}

PrefragmentSelection parse_prefrag_value(const std::string& value) {
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) {
        throw CliError("--prefrag expects <id>:<atom-selection>");
    }
    PrefragmentSelection prefragment;
    prefragment.id =
        parse_positive_int(trim_copy(std::string_view(value).substr(0, colon)), "--prefrag");
    prefragment.selection = trim_copy(std::string_view(value).substr(colon + 1));
    if (prefragment.selection.empty()) {
        throw CliError("--prefrag has an empty atom selection");
    }
    return prefragment;
}

RuleChargePolicy parse_rule_charge(const std::string& text) {
    const std::string value = lower_copy(text);
    if (value == "ignore") {
        return RuleChargePolicy::Ignore;
    }
    if (value == "fill" || value == "fill-missing") {
        return RuleChargePolicy::Fill;
    }
    if (value == "override") {
        return RuleChargePolicy::Override;
    }
    throw CliError("--rule-charge expects ignore, fill, or override");
}

ElectrostaticModel parse_electrostatic(const std::string& text) {
    const std::string value = lower_copy(text);
    if (value == "1/r" || value == "coulomb") {
        return ElectrostaticModel::Coulomb;
    }
    if (value == "1/r2" || value == "1/r^2" || value == "inverse-square") {
        return ElectrostaticModel::InverseSquare;
    }
    throw CliError("--electrostatic expects 1/r or 1/r2");
}

tarn::chem::atom::MMForceField parse_base_types(const std::string& text) {
    tarn::chem::atom::MMForceField force_field{};
    if (!tarn::chem::atom::parseMMForceField(text, force_field)) {
        throw CliError("--base-types expects gaff, amber, or uff");
    }
    return force_field;
}

std::string require_value(int& index
, int argc, const char* const* argv,
                          std::string_view option) {
    if (index + 1 >= argc) {
        throw CliError(with_option("missing value after ", option));
    }
    ++index;
    return argv[index];
}

double parse_double(const std::string& text, std::string_view option) {
    const tarn::core::text::RealNumber number = tarn::core::text::parse_c_real(text);
    if (number.status == tarn::core::text::NumberStatus::Invalid) {
        throw CliError(with_option(option, " requires a finite number"));
    }
    // An underflow keeps its tiny value; only an overflow is out of range.
    if (number.status == tarn::core::text::NumberStatus::OutOfRange && std::isinf(number.value)) {
        throw CliError(with_option(option, " value is out of range"));
    }
    if (!std::isfinite(number.value)) {
        throw CliError(with_option(option, " requires a finite number"));
    }
    return number.value;
}

std::uint64_t parse_positive_size(const std::string& text, std::string_view option) {
    const tarn::core::text::UnsignedNumber number = tarn::core::text::parse_c_unsigned(text);
    if (number.status == tarn::core::text::NumberStatus::Invalid) {
        throw CliError(with_option(option, " requires a positive integer"));
    }
    if (number.status == tarn::core::text::NumberStatus::OutOfRange) {
        throw CliError(with_option(option, " value is too large"));
    }
    if (number.value == 0) {
        throw CliError(with_option(option, " requires a positive integer"));
    }
    return number.value;
}

std::int32_t parse_positive_int(const std::string& text, std::string_view option) {
    const std::uint64_t value = parse_positive_size(text, option);
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        throw CliError(with_option(option, " value is too large"));
    }
    return static_cast<std::int32_t>(value);
}

std::string trim_copy(std::string_view text) {
    return tarn::core::text::trim(text);
}

std::string lower_copy(std::string_view text) {
    return tarn::core::text::to_lower_copy(text);
}

std::string help_text(std::string_view program) {
    const std::string prog(program);
    return "Usage:\n"
           "  " + prog + " <fragment1> <fragment2> [...] [options]\n"
           "  " + prog + " <structure> [options]\n" +
           std::string(
               "\n"
               "Inputs:\n"
               "  Formats                 CHG, XYZ/extxyz, MOL/SDF, MOL2, GJF/COM\n"
               "  Multiple files          Treat each input file as one fragment and merge them\n"
               "  --frame N               Select the same 1-based frame, record, or Link1 job\n"
               "\n"
               "Fragments (single-input mode only):\n"
               "  --frag [name=]1-12,15 [charge]\n"
               "                           Define a fragment and optional integer net charge\n"
               "  --autofrag              Detect disconnected components (default)\n"
               "  --prefrag id:selection  Pin selected atoms before automatic fragmentation\n"
               "  --fragment-base N       First automatically assigned fragment id (default: 1)\n"
               "\n"
               "Charges and atom types:\n"
               "  --guess-eem-connectivity\n"
               "                           Infer single bonds for EEM when input has no bond table\n"
               "  EEM model                B3LYP/6-31G* MK, JCC 2009; charged fragments only\n"
               "  Uncharged fragments      Require complete input atomic charges\n"
               "  --charge-property NAME  extxyz scalar charge property (default: charge)\n"
               "  --type-property NAME    extxyz scalar string property with explicit MM types\n"
               "  --lj-table FILE         External LJ table; repeatable, later values override\n"
               "  --assign FILE           Sobtop assign_AT.dat rule file\n"
               "  --base-types gaff|amber|uff  Built-in typing; GAFF/AMBER load embedded LJ\n"
               "  --no-uff-fallback       Disable UF_<Element> fallback in typed-LJ mode\n"
               "  --rule-charge ignore|fill|override  Rule charge policy (default: ignore)\n"
               "\n"
               "Energy and output:\n"
               "  --electrostatic 1/r|1/r2  Electrostatic model (default: 1/r)\n"
               "  --show-types            Print resolved atom types and LJ parameters\n"
               "  --atoms                 Print per-atom energy contributions\n"
               "  --pairs                 Print all cross-fragment atom-pair contributions\n"
               "\n"
               "Distance bond detection:\n"
               "  --bond-scale S          Single-bond radius scale (default: 1.10)\n"
               "  --bond-tolerance A      Added distance tolerance in angstrom (default: 0.05)\n"
               "  --bond-cutoff A         Maximum pair scan distance in angstrom (default: 5.0)\n"
               "  --radii FILE            Custom covalent-radius table\n");
}

}  // namespace tarneda

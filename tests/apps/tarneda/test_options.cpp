/*
 * Checks the tarneda command-line parser through parse_options and the helper readers it exposes.
 * Small helpers build an argv whose entry zero is the program name, turn a thrown CliError into
 * its message, and label each table row with its bracketed arguments. Table-driven tests then list
 * accepted command lines, each with a check on the resulting Options, and rejected ones, each with
 * the exact message expected. Further tests call the single-value readers, the trim and lower
 * helpers and the help text directly, pinning edge cases such as leading blanks, wrapped minus
 * signs, range limits and which characters trimming removes.
 */
#include "apps/tarneda/options.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using tarn::chem::atom::MMForceField;
using tarn::chem::forcefield::RuleChargePolicy;
using tarn::post::eda_ff::ElectrostaticModel;
using tarneda::CliError;
using tarneda::Options;

// Builds a C-style argv for parse_options with "tarneda" in slot zero; the pointers borrow from
// the strings in args, which stay alive for the whole call because they are used only inside it.
Options parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"tarneda"};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    return tarneda::parse_options(static_cast<int>(argv.size()), argv.data());
}

// Returns the CliError message, or the sentinel "<no error>" when parsing succeeds, so a rejected
// case that is wrongly accepted fails its EXPECT_EQ with a readable value instead of ending the
// loop; exceptions of other types are not caught and end the test.
std::string parse_error(const std::vector<std::string>& args) {
    try {
        parse(args);
    } catch (const CliError& error) {
        return error.what();
    }
    return "<no error>";
}

// Runs action and expects a CliError carrying exactly message; a normal return records a non-fatal
// failure, so the remaining table cases still run.
template <typename F>
void expect_cli_error(F&& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const CliError& error) {
        EXPECT_EQ(error.what(), message);
    }
}

// Wraps each argument in brackets so SCOPED_TRACE shows empty and blank-padded arguments: {"",
// "b.xyz"} prints as [][b.xyz] and {" 7 : 1-3 "} as [ 7 : 1-3 ].
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += "[" + arg + "]";
    }
    return text;
}

// Pins every default when only one input is given: frame 1 (frame 0 is refused below), charge
// property "charge", UFF fallback on, Ignore and Coulomb as policies, bond scale 1.1, tolerance
// 0.05, cutoff 5.0, fragment base 1, and -1.0 for the double, triple and aromatic scales.
TEST(Options, DefaultsWithOneInput) {
    const Options options = parse({"dimer.xyz"});
    EXPECT_FALSE(options.help);
    EXPECT_EQ(options.inputs, std::vector<std::string>{"dimer.xyz"});
    EXPECT_EQ(options.frame, 1u);
    EXPECT_TRUE(options.fragments.empty());
    EXPECT_FALSE(options.autofrag);
    EXPECT_TRUE(options.prefragments.empty());
    EXPECT_EQ(options.charge_property, "charge");
    EXPECT_FALSE(options.type_property.has_value());
    EXPECT_TRUE(options.lj_tables.empty());
    EXPECT_FALSE(options.assign_rules.has_value());
    EXPECT_FALSE(options.base_types.has_value());
    EXPECT_TRUE(options.uff_fallback);
    EXPECT_EQ(options.rule_charge, RuleChargePolicy::Ignore);
    EXPECT_EQ(options.electrostatic, ElectrostaticModel::Coulomb);
    EXPECT_FALSE(options.show_types);
    EXPECT_FALSE(options.print_atoms);
    EXPECT_FALSE(options.print_pairs);
    EXPECT_DOUBLE_EQ(options.bond_scale, 1.1);
    EXPECT_DOUBLE_EQ(options.double_scale, -1.0);
    EXPECT_DOUBLE_EQ(options.triple_scale, -1.0);
    EXPECT_DOUBLE_EQ(options.aromatic_scale, -1.0);
    EXPECT_DOUBLE_EQ(options.bond_tolerance, 0.05);
    EXPECT_DOUBLE_EQ(options.bond_cutoff, 5.0);
    EXPECT_EQ(options.fragment_base, 1);
    EXPECT_FALSE(options.radii_file.has_value());
    EXPECT_FALSE(options.bond_options_given);
    EXPECT_FALSE(options.guess_eem_connectivity);
}

// One accepted command line, without the program name, and a callback that checks the parsed
// Options; an ASSERT inside the callback returns only from the lambda, not from the test.
struct AcceptCase {
    std::vector<std::string> args;
    std::function<void(const Options&)> check;
};

TEST(Options, AcceptedCommandLines) {
    const std::vector<AcceptCase> cases = {
        {{"--help"}, [](const Options& o) { EXPECT_TRUE(o.help); EXPECT_TRUE(o.inputs.empty()); }},
        {{"-h"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
        // A charge argument may begin with a dash and is consumed.
        {{"--frag", "1-3", "-2", "x.xyz"},
         [](const Options& o) {
             // "-2" looks like a charge, so it is taken as the fragment charge and not reported as
             // an unknown option; only "x.xyz" is left as an input.
             ASSERT_EQ(o.fragments.size(), 1u);
             EXPECT_EQ(o.fragments[0].selection, "1-3");
             EXPECT_EQ(o.fragments[0].charge, -2);
             EXPECT_EQ(o.inputs, std::vector<std::string>{"x.xyz"});
         }},
        {{"--frag", "1-3", "+1", "--frag", "4-6", "0", "x.xyz"},
         [](const Options& o) {
             ASSERT_EQ(o.fragments.size(), 2u);
             EXPECT_EQ(o.fragments[0].charge, 1);
             EXPECT_EQ(o.fragments[1].charge, 0);
         }},
        {{"--frag", "1-3", "2147483647", "--frag", "4", "-2147483648", "x.xyz"},
         [](const Options& o) {
             // Both ends of the 32-bit int range are accepted; the minimum is written as
             // -2147483647 - 1 because the literal 2147483648 does not fit in int, so negating it
             // would not give an int.
             ASSERT_EQ(o.fragments.size(), 2u);
             EXPECT_EQ(o.fragments[0].charge, 2147483647);
             EXPECT_EQ(o.fragments[1].charge, -2147483647 - 1);
         }},
        // Name and selection are trimmed.
        {{"--frag", "  water = 1-3, 5 \t", "x.xyz"},
         [](const Options& o) {
             EXPECT_EQ(o.fragments[0].name, "water");
             EXPECT_EQ(o.fragments[0].selection, "1-3, 5");
         }},
        // Only the first "=" splits.
        {{"--frag", "a=b=1", "x.xyz"},
         [](const Options& o) {
             EXPECT_EQ(o.fragments[0].name, "a");
             EXPECT_EQ(o.fragments[0].selection, "b=1");
         }},
        {{"--prefrag", " 7 : 1-3 ", "--prefrag", "2:4,5", "x.xyz"},
         [](const Options& o) {
             ASSERT_EQ(o.prefragments.size(), 2u);
             // Blanks around the id and around the selection are trimmed, and prefragments keep
             // their command-line order and given ids rather than being sorted or renumbered.
             EXPECT_EQ(o.prefragments[0].id, 7);
             EXPECT_EQ(o.prefragments[0].selection, "1-3");
             EXPECT_EQ(o.prefragments[1].id, 2);
             EXPECT_EQ(o.prefragments[1].selection, "4,5");
         }},
        {{"--prefrag", "1:2:3", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.prefragments[0].selection, "2:3"); }},
        {{"--frame", "3", "--frame", "12", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.frame, 12u); }},
        // The C reader skips leading blanks and wraps a minus sign.
        {{"--frame", " +4", "x.xyz"}, [](const Options& o) { EXPECT_EQ(o.frame, 4u); }},
        {{"--frame", "-1", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.frame, 18446744073709551615ull); }},
        {{"--fragment-base", "2147483647", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.fragment_base, 2147483647); }},
        {{"--charge-property", "-q", "--type-property", "", "x.xyz"},
         [](const Options& o) {
             EXPECT_EQ(o.charge_property, "-q");
             // An empty --type-property value still engages the optional with an empty string,
             // unlike the disengaged default checked in DefaultsWithOneInput.
             EXPECT_EQ(o.type_property, std::string());
         }},
        {{"--lj-table", "a.itp", "--lj-table", "b.txt", "--assign", "r.dat", "x.xyz"},
         [](const Options& o) {
             // Repeated --lj-table values accumulate in order, whereas scalar options such as
             // --frame and --rule-charge keep the last value given.
             EXPECT_EQ(o.lj_tables, (std::vector<std::string>{"a.itp", "b.txt"}));
             EXPECT_EQ(o.assign_rules, "r.dat");
         }},
        {{"--base-types", " GAFF1 ", "--assign", "r.dat", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.base_types, MMForceField::GAFF); }},
        {{"--base-types", "amberff", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.base_types, MMForceField::AMBER); }},
        {{"--base-types", "uff", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.base_types, MMForceField::UFF); }},
        {{"--no-uff-fallback", "--show-types", "--atoms", "--pairs", "--autofrag", "x.xyz"},
         [](const Options& o) {
             // Each of these flags takes no value, so they can follow one another directly and
             // "x.xyz" is still read as the input.
             EXPECT_FALSE(o.uff_fallback);
             EXPECT_TRUE(o.show_types);
             EXPECT_TRUE(o.print_atoms);
             EXPECT_TRUE(o.print_pairs);
             EXPECT_TRUE(o.autofrag);
         }},
        {{"--rule-charge", "Fill-Missing", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.rule_charge, RuleChargePolicy::Fill); }},
        {{"--rule-charge", "fill", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.rule_charge, RuleChargePolicy::Fill); }},
        {{"--rule-charge", "OVERRIDE", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.rule_charge, RuleChargePolicy::Override); }},
        {{"--rule-charge", "override", "--rule-charge", "ignore", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.rule_charge, RuleChargePolicy::Ignore); }},
        {{"--electrostatic", "COULOMB", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.electrostatic, ElectrostaticModel::Coulomb); }},
        {{"--electrostatic", "1/R^2", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.electrostatic, ElectrostaticModel::InverseSquare); }},
        {{"--electrostatic", "1/r2", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.electrostatic, ElectrostaticModel::InverseSquare); }},
        {{"--electrostatic", "Inverse-Square", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.electrostatic, ElectrostaticModel::InverseSquare); }},
        // -1 is refused later, by automatic fragmentation, not here.
        {{"--bond-scale", "-1", "x.xyz"},
         [](const Options& o) {
             // Each of --bond-scale, --bond-tolerance, --bond-cutoff and --radii sets
             // bond_options_given; the rejected cases use that flag to refuse bond options with
             // several inputs, or with --frag unless --guess-eem-connectivity is present.
             EXPECT_DOUBLE_EQ(o.bond_scale, -1.0);
             EXPECT_TRUE(o.bond_options_given);
         }},
        {{"--bond-tolerance", "0.1", "--bond-cutoff", "6", "x.xyz"},
         [](const Options& o) {
             EXPECT_DOUBLE_EQ(o.bond_tolerance, 0.1);
             EXPECT_DOUBLE_EQ(o.bond_cutoff, 6.0);
             EXPECT_TRUE(o.bond_options_given);
         }},
        {{"--radii", "r.txt", "x.xyz"},
         [](const Options& o) {
             EXPECT_EQ(o.radii_file, "r.txt");
             EXPECT_TRUE(o.bond_options_given);
         }},
        // The empty argument is an input.
        {{"", "b.xyz"},
         [](const Options& o) { EXPECT_EQ(o.inputs, (std::vector<std::string>{"", "b.xyz"})); }},
        {{"--guess-eem-connectivity", "--frag", "1-3", "1", "--frag", "4-6", "x.xyz"},
         [](const Options& o) { EXPECT_TRUE(o.guess_eem_connectivity); }},
        {{"--guess-eem-connectivity", "--bond-scale", "1.2", "--frag", "1", "-1", "x.xyz"},
         [](const Options& o) { EXPECT_TRUE(o.bond_options_given); }},
        {{"--rule-charge", "override", "--frag", "1-3", "x.xyz"},
         [](const Options& o) { EXPECT_EQ(o.rule_charge, RuleChargePolicy::Override); }},
        {{"--prefrag", "1:1", "--autofrag", "--bond-cutoff", "4", "x.xyz"},
         [](const Options& o) { EXPECT_TRUE(o.autofrag); }},
        {{"a.xyz", "b.mol2", "--frame", "2", "--pairs"},
         [](const Options& o) { EXPECT_EQ(o.inputs.size(), 2u); }},
    };
    // Each case starts from a default-constructed Options; ASSERT_NO_THROW ends the whole test at
    // the first unexpected throw, and the trace names the arguments that caused it.
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(joined(c.args));
        Options options;
        // Written as an assignment because ASSERT_NO_THROW wraps a statement, and options must
        // stay in scope for the check that follows.
        ASSERT_NO_THROW(options = parse(c.args));
        c.check(options);
    }
}

// One rejected command line and the exact what() text expected from the CliError it raises.
struct ErrorCase {
    std::vector<std::string> args;
    std::string message;
};

// Where a line breaks several rules, the first message reported is the one pinned. --help does not
// short-circuit validation: with two inputs and --frag it still fails, and --assign without a
// table fails even after --help.
TEST(Options, RejectedCommandLines) {
    const std::vector<ErrorCase> cases = {
        // Scanning.
        {{"-"}, "unknown option: -"},
        {{"--frag", "1-3", "-", "x.xyz"}, "unknown option: -"},
        {{"x.xyz", "--Help"}, "unknown option: --Help"},
        {{"x.xyz", "--FRAME", "2"}, "unknown option: --FRAME"},
        {{"x.xyz", "-frame"}, "unknown option: -frame"},
        {{"x.xyz", "--frame"}, "missing value after --frame"},
        {{"x.xyz", "--frag"}, "missing value after --frag"},
        {{"x.xyz", "--prefrag"}, "missing value after --prefrag"},
        {{"x.xyz", "--lj-table"}, "missing value after --lj-table"},
        {{"x.xyz", "--radii"}, "missing value after --radii"},
        {{"x.xyz", "--frame", "0"}, "--frame requires a positive integer"},
        {{"x.xyz", "--frame", "2x"}, "--frame requires a positive integer"},
        {{"x.xyz", "--frame", ""}, "--frame requires a positive integer"},
        {{"x.xyz", "--frame", "3 "}, "--frame requires a positive integer"},
        {{"x.xyz", "--frame", "99999999999999999999"}, "--frame value is too large"},
        {{"x.xyz", "--fragment-base", "0"}, "--fragment-base requires a positive integer"},
        {{"x.xyz", "--fragment-base", "2147483648"}, "--fragment-base value is too large"},
        {{"x.xyz", "--frag", "1-3", "99999999999"}, "--frag charge requires an integer in range"},
        {{"x.xyz", "--frag", "1-3", "-2147483649"}, "--frag charge requires an integer in range"},
        {{"x.xyz", "--frag", "1-3", "99999999999999999999"}, "--frag charge value is out of range"},
        {{"x.xyz", "--frag", "=1-3"}, "--frag has an empty name before '='"},
        {{"x.xyz", "--frag", "  =1-3"}, "--frag has an empty name before '='"},
        {{"x.xyz", "--frag", "w=  "}, "--frag has an empty atom selection"},
        {{"x.xyz", "--frag", " \t"}, "--frag has an empty atom selection"},
        {{"x.xyz", "--prefrag", ":1-3"}, "--prefrag expects <id>:<atom-selection>"},
        {{"x.xyz", "--prefrag", "1:"}, "--prefrag expects <id>:<atom-selection>"},
        {{"x.xyz", "--prefrag", "1-3"}, "--prefrag expects <id>:<atom-selection>"},
        {{"x.xyz", "--prefrag", "1:  "}, "--prefrag has an empty atom selection"},
        {{"x.xyz", "--prefrag", "0:1-3"}, "--prefrag requires a positive integer"},
        {{"x.xyz", "--prefrag", " :1-3"}, "--prefrag requires a positive integer"},
        {{"x.xyz", "--prefrag", "3000000000:1-3"}, "--prefrag value is too large"},
        {{"x.xyz", "--base-types", "charmm"}, "--base-types expects gaff, amber, or uff"},
        {{"x.xyz", "--rule-charge", "replace"}, "--rule-charge expects ignore, fill, or override"},
        {{"x.xyz", "--electrostatic", "1/r3"}, "--electrostatic expects 1/r or 1/r2"},
        {{"x.xyz", "--bond-scale", "inf"}, "--bond-scale requires a finite number"},
        {{"x.xyz", "--bond-scale", "nan"}, "--bond-scale requires a finite number"},
        {{"x.xyz", "--bond-scale", "abc"}, "--bond-scale requires a finite number"},
        {{"x.xyz", "--bond-scale", "1.2x"}, "--bond-scale requires a finite number"},
        {{"x.xyz", "--bond-scale", ""}, "--bond-scale requires a finite number"},
        {{"x.xyz", "--bond-scale", "1e999"}, "--bond-scale value is out of range"},
        {{"x.xyz", "--bond-tolerance", "-1e999"}, "--bond-tolerance value is out of range"},
        {{"x.xyz", "--bond-cutoff", "five"}, "--bond-cutoff requires a finite number"},
        // Check 1.
        {{}, "at least one supported structure file is required"},
        {{"--electrostatic", "COULOMB"}, "at least one supported structure file is required"},
        // Check 2, in its order.
        {{"--help", "a.xyz", "b.xyz", "--frag", "1"},
         "--frag cannot be used with multiple input files; each file is one fragment"},
        {{"a.xyz", "b.xyz", "--autofrag", "--prefrag", "1:1"},
         "--autofrag cannot be used with multiple input files; each file is one fragment"},
        {{"a.xyz", "b.xyz", "--prefrag", "1:1", "--radii", "r"},
         "--prefrag cannot be used with multiple input files; each file is one fragment"},
        {{"a.xyz", "b.xyz", "--bond-cutoff", "4", "--guess-eem-connectivity"},
         "bond-detection options cannot be used with multiple input files"},
        {{"a.xyz", "b.xyz", "--guess-eem-connectivity"},
         "--guess-eem-connectivity cannot be used with multiple input files"},
        // Arguments that have not the shape of a charge stay inputs,
        // which makes a second input here.
        {{"--frag", "1-3", "2.5", "x.xyz"},
         "--frag cannot be used with multiple input files; each file is one fragment"},
        {{"x.xyz", "--frag", "1-3", "+2e"},
         "--frag cannot be used with multiple input files; each file is one fragment"},
        {{"x.xyz", "--frag", "1-3", "+"},
         "--frag cannot be used with multiple input files; each file is one fragment"},
        {{"x.xyz", "--frag", "1-3", "1 "},
         "--frag cannot be used with multiple input files; each file is one fragment"},
        // Check 3.
        {{"x.xyz", "--frag", "1", "--autofrag", "--prefrag", "1:1"},
         "--frag and --autofrag select different fragment modes"},
        {{"x.xyz", "--frag", "1", "--prefrag", "1:1"},
         "--prefrag is only available with automatic fragmentation"},
        // Check 4.
        {{"x.xyz", "--guess-eem-connectivity", "--frag", "1-3", "--frag", "4-6"},
         "--guess-eem-connectivity requires at least one charged --frag"},
        {{"x.xyz", "--guess-eem-connectivity"},
         "--guess-eem-connectivity requires at least one charged --frag"},
        // Check 5.
        {{"x.xyz", "--frag", "1-3", "1", "--frag", "4-6", "--rule-charge", "override"},
         "--rule-charge override cannot be combined with EEM fragment charges"},
        // Check 6.
        {{"x.xyz", "--frag", "1-3", "--bond-scale", "1.2"},
         "bond-detection options with --frag require --guess-eem-connectivity"},
        {{"x.xyz", "--frag", "1-3", "--radii", "r.txt", "--assign", "a.dat"},
         "bond-detection options with --frag require --guess-eem-connectivity"},
        // Check 7.
        {{"x.xyz", "--assign", "rules.dat"}, "--assign requires --lj-table or --base-types"},
        {{"x.xyz", "--assign", "rules.dat", "--help"},
         "--assign requires --lj-table or --base-types"},
    };
    // EXPECT rather than ASSERT, so every rejected line is reported in one run instead of stopping
    // at the first mismatch.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(joined(c.args));
        EXPECT_EQ(parse_error(c.args), c.message);
    }
}

// CliError derives from std::runtime_error and passes its message up, so a handler that catches
// std::runtime_error sees the same text.
TEST(Options, CliErrorIsARuntimeErrorWithTheMessage) {
    const CliError error("some message");
    const std::runtime_error& base = error;
    EXPECT_STREQ(base.what(), "some message");
}

// require_value takes the index of the option, advances it to the value and returns that value
// verbatim even when it begins with a dash; with index 3 and argc 4 there is nothing after
// --frame, so it throws.
TEST(Options, RequireValueTakesTheNextArgumentVerbatim) {
    const std::vector<const char*> argv{"tarneda", "--charge-property", "-x", "--frame"};
    int index = 1;
    EXPECT_EQ(tarneda::require_value(index, 4, argv.data(), "--charge-property"), "-x");
    EXPECT_EQ(index, 2);
    index = 3;
    try {
        tarneda::require_value(index, 4, argv.data(), "--frame");
        FAIL() << "no error";
    } catch (const CliError& error) {
        EXPECT_STREQ(error.what(), "missing value after --frame");
    }
}

// "1e-400" underflows to 0.0 and is accepted, while "1e999" overflows and is refused in
// ValueReadersReject; "0x10" reads as 16 because hexadecimal input is accepted by the real-number
// reader.
TEST(Options, ValueReadersAccept) {
    const std::vector<std::pair<std::string, double>> doubles = {
        {"1.5", 1.5}, {"-2", -2.0}, {" 3e-2", 0.03}, {"+.5", 0.5}, {"1e-400", 0.0},
        {"0x10", 16.0},
    };
    for (const auto& [text, value] : doubles) {
        SCOPED_TRACE(text);
        EXPECT_DOUBLE_EQ(tarneda::parse_double(text, "--x"), value);
    }
    // The C reader skips leading blanks, takes a sign and wraps a minus sign.
    const std::vector<std::pair<std::string, std::uint64_t>> sizes = {
        {"1", 1},
        {"007", 7},
        {"\t42", 42},
        {"+9", 9},
        {"18446744073709551615", 18446744073709551615ull},
        {"-2", 18446744073709551614ull},
    };
    // "-2" wraps modulo 2^64 to 18446744073709551614, and "18446744073709551615", the largest
    // 64-bit unsigned value, is accepted exactly.
    for (const auto& [text, value] : sizes) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tarneda::parse_positive_size(text, "--n"), value);
    }
    // 2147483647 is the largest value parse_positive_int accepts; one more is rejected in
    // ValueReadersReject.
    EXPECT_EQ(tarneda::parse_positive_int("2147483647", "--n"), 2147483647);
}

// The size reader refuses "0x5" although the real reader accepts "0x10", and refuses "-0" because
// it wraps to zero. The integer reader reports "-1" as too large, not as non-positive, and
// trailing blanks are refused by every reader.
TEST(Options, ValueReadersReject) {
    using Reader = std::function<void(const std::string&)>;
    const Reader real = [](const std::string& text) { tarneda::parse_double(text, "--x"); };
    const Reader size = [](const std::string& text) { tarneda::parse_positive_size(text, "--n"); };
    const Reader integer = [](const std::string& text) { tarneda::parse_positive_int(text, "--n"); };
    // Points at one of the three readers above so the table can share them; the readers are locals
    // that outlive the loop, so the pointers stay valid.
    struct RejectCase {
        const Reader* reader;
        std::string text;
        std::string message;
    };
    const std::vector<RejectCase> cases = {
        {&real, "", "--x requires a finite number"},
        {&real, "-", "--x requires a finite number"},
        {&real, "1.0 ", "--x requires a finite number"},
        {&real, "infinity", "--x requires a finite number"},
        {&real, "-inf", "--x requires a finite number"},
        {&real, "NAN", "--x requires a finite number"},
        {&real, "1,5", "--x requires a finite number"},
        {&real, "1e999", "--x value is out of range"},
        {&real, "-1e400", "--x value is out of range"},
        {&size, "0", "--n requires a positive integer"},
        {&size, "-0", "--n requires a positive integer"},
        {&size, "", "--n requires a positive integer"},
        {&size, " ", "--n requires a positive integer"},
        {&size, "1.0", "--n requires a positive integer"},
        {&size, "0x5", "--n requires a positive integer"},
        {&size, "5 ", "--n requires a positive integer"},
        {&size, "18446744073709551616", "--n value is too large"},
        {&integer, "2147483648", "--n value is too large"},
        {&integer, "-1", "--n value is too large"},
        {&integer, "0", "--n requires a positive integer"},
    };
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.text);
        // [&] captures c by reference; that is enough because the lambda runs inside
        // expect_cli_error before the loop moves on to the next case.
        expect_cli_error([&] { (*c.reader)(c.text); }, c.message);
    }
}

TEST(Options, TrimAndLowerCopies) {
    // Space, tab, carriage return and newline are stripped from both ends only, so the inner space
    // in "a b" survives.
    EXPECT_EQ(tarneda::trim_copy(" \t\r\n a b \n\r\t "), "a b");
    // Vertical tab and form feed are not trimmed.
    EXPECT_EQ(tarneda::trim_copy("\va\f"), "\va\f");
    // Text made only of blanks trims to the empty string.
    EXPECT_EQ(tarneda::trim_copy("   "), "");
    // Only letters change case; digits, '-', '/' and '^' are kept as they are.
    EXPECT_EQ(tarneda::lower_copy("Fill-MISSING 1/R^2"), "fill-missing 1/r^2");
    // The escaped byte sequence comes back byte for byte unchanged.
    EXPECT_EQ(tarneda::lower_copy("\xC3\x89"), "\xC3\x89");
}

TEST(Options, HelpTextUsesTheProgramNameAsGiven) {
    // The name passed in is inserted verbatim, path prefix included, in both usage lines.
    const std::string text = tarneda::help_text("./bin/tool");
    const std::string head =
        "Usage:\n"
        "  ./bin/tool <fragment1> <fragment2> [...] [options]\n"
        "  ./bin/tool <structure> [options]\n\nInputs:\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // Counts newline characters; together with the check that the last character is '\n', this
    // pins the help text at exactly 40 complete lines.
    std::size_t lines = 0;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    EXPECT_EQ(lines, 40u);
    EXPECT_EQ(text.back(), '\n');
    // The whole option line is matched, including its column padding, so a change in the alignment
    // of the help text shows up here.
    EXPECT_NE(text.find("\n  --radii FILE            Custom covalent-radius table\n"),
              std::string::npos);
}

}  // namespace

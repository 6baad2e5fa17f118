#include "apps/tarneda/pipeline.hpp"
#include "apps/tarneda/stages.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tarn::chem::atom::MMForceField;
using tarn::chem::forcefield::LJDistanceConvention;
using tarn::chem::forcefield::LJParameter;
using tarn::chem::forcefield::LJParameterTable;
using tarn::chem::forcefield::RuleChargePolicy;
using tarn::chem::fragment::FragmentGroup;
using tarn::chem::fragment::FragmentPartition;
using tarn::chem::mol::Atom;
using tarn::chem::mol::Bond;
using tarneda::CliError;
using tarneda::InputSummary;
using tarneda::LoadedSystem;
using tarneda::NamedSelection;
using tarneda::Options;
using tarneda::TopologySource;
using Targets = std::vector<std::optional<std::int32_t>>;

// n atoms in one XYZ-like input.
LoadedSystem system_of(std::size_t atom_count, TopologySource topology) {
    LoadedSystem system;
    for (std::size_t i = 0; i < atom_count; ++i) {
        Atom atom;
        atom.element = "H";
        atom.x = static_cast<double>(i);
        system.molecule.atoms.push_back(atom);
    }
    InputSummary summary;
    summary.path = "x.xyz";
    summary.atom_count = atom_count;
    summary.topology_source = topology;
    system.summaries.push_back(summary);
    system.topology_source = topology;
    return system;
}

template <typename F>
std::string cli_error_of(F&& action) {
    try {
        action();
    } catch (const CliError& error) {
        return error.what();
    }
    return "<no error>";
}

NamedSelection frag(const std::string& selection, std::optional<std::int32_t> charge) {
    NamedSelection s;
    s.selection = selection;
    s.charge = charge;
    return s;
}

struct TopologyCase {
    TopologySource topology;
    bool guess;
    bool bond_options;
    std::string message;  // empty: accepted
};

TEST(Pipeline, InputTopologyChecks) {
    const std::string explicit_table =
        "--guess-eem-connectivity cannot be used because the input already provides an "
        "explicit bond table";
    const std::string bond_options =
        "distance bond-detection options cannot modify an explicit input bond table";
    const std::vector<TopologyCase> cases = {
        {TopologySource::InputBondTable, true, true, explicit_table},
        {TopologySource::InputBondTable, true, false, explicit_table},
        {TopologySource::InputBondTable, false, true, bond_options},
        {TopologySource::InputBondTable, false, false, ""},
        {TopologySource::None, true, true, ""},
        {TopologySource::None, false, true, ""},
    };
    for (const TopologyCase& c : cases) {
        SCOPED_TRACE(c.message);
        Options options;
        options.guess_eem_connectivity = c.guess;
        options.bond_options_given = c.bond_options;
        const LoadedSystem system = system_of(3, c.topology);
        const std::string message =
            cli_error_of([&] { tarneda::check_input_topology(options, system); });
        EXPECT_EQ(message, c.message.empty() ? "<no error>" : c.message);
    }
}

TEST(Pipeline, InferredBondsBecomeSingleBondsWithAWarning) {
    tarneda::StreamSink sink(std::cerr, false);
    LoadedSystem system = system_of(3, TopologySource::None);
    InputSummary second;
    second.path = "y.xyz";
    system.summaries.push_back(second);
    Bond old_bond;
    old_bond.begin = 0;
    old_bond.end = 2;
    system.molecule.bonds.push_back(old_bond);
    Bond detected;
    detected.begin = 0;
    detected.end = 1;
    detected.order = 2;
    detected.type = "ar";
    Bond other = detected;
    other.begin = 1;
    other.end = 2;

    testing::internal::CaptureStderr();
    tarneda::apply_inferred_bonds(system, {detected, other}, sink);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[warning] EEM connectivity was inferred from interatomic distances. All inferred "
              "bonds are treated as single bonds; bond-order-dependent EEM atom types and "
              "charges may therefore be inaccurate.\n");
    ASSERT_EQ(system.molecule.bonds.size(), 2u);
    for (const Bond& bond : system.molecule.bonds) {
        EXPECT_EQ(bond.order, 1);
        EXPECT_EQ(bond.type, "");
    }
    EXPECT_EQ(system.molecule.bonds[0].end, 1u);
    EXPECT_EQ(system.molecule.bonds[1].begin, 1u);
    EXPECT_EQ(system.topology_source, TopologySource::DistanceInferredSingleBonds);
    for (const InputSummary& summary : system.summaries) {
        EXPECT_EQ(summary.topology_source, TopologySource::DistanceInferredSingleBonds);
    }
}

TEST(Pipeline, MultiInputPartitionIsOneFragmentPerFile) {
    tarneda::StreamSink sink(std::cerr, false);
    Options options;
    options.inputs = {"a/one.xyz", "two.xyz"};
    options.fragment_base = 3;
    LoadedSystem system = system_of(5, TopologySource::None);
    system.summaries[0].path = "a/one.xyz";
    system.summaries[0].atom_count = 2;
    InputSummary second;
    second.path = "two.xyz";
    second.atom_offset = 2;
    second.atom_count = 3;
    system.summaries.push_back(second);
    const FragmentPartition partition = tarneda::choose_fragment_partition(options, system, sink);
    ASSERT_EQ(partition.groups.size(), 2u);
    EXPECT_EQ(partition.groups[0].id, 3);
    EXPECT_EQ(partition.groups[0].name, "one.xyz");
    EXPECT_EQ(partition.groups[1].id, 4);
    EXPECT_EQ(partition.groups[1].atoms, (std::vector<std::size_t>{2, 3, 4}));
}

TEST(Pipeline, FragOptionsGiveTheExplicitPartition) {
    tarneda::StreamSink sink(std::cerr, false);
    Options options;
    options.inputs = {"x.xyz"};
    options.fragments = {frag("1-3", 1), frag("4-6", std::nullopt)};
    // The explicit partition is used whatever the input topology.
    const LoadedSystem system = system_of(6, TopologySource::InputBondTable);
    const FragmentPartition partition = tarneda::choose_fragment_partition(options, system, sink);
    ASSERT_EQ(partition.groups.size(), 2u);
    EXPECT_EQ(partition.groups[0].name, "Fragment 1");
    EXPECT_EQ(partition.groups[1].atoms, (std::vector<std::size_t>{3, 4, 5}));
}

TEST(Pipeline, FewerThanTwoFragmentsFail) {
    tarneda::StreamSink sink(std::cerr, false);
    Options options;
    options.inputs = {"x.xyz"};
    options.fragments = {frag("1-6", 0)};
    const LoadedSystem system = system_of(6, TopologySource::None);
    EXPECT_EQ(cli_error_of([&] { tarneda::choose_fragment_partition(options, system, sink); }),
              "fragmentation produced fewer than two fragments");
}

// Two water molecules 5 angstrom apart (geometry of an ideal water).
LoadedSystem water_dimer(TopologySource topology) {
    LoadedSystem system;
    const std::vector<std::pair<std::string, std::array<double, 3>>> atoms = {
        {"O", {0.0, 0.0, 0.0}},  {"H", {0.957, 0.0, 0.0}},  {"H", {-0.240, 0.927, 0.0}},
        {"O", {5.0, 0.0, 0.0}},  {"H", {5.957, 0.0, 0.0}},  {"H", {4.760, 0.927, 0.0}},
    };
    for (const auto& [element, xyz] : atoms) {
        Atom atom;
        atom.element = element;
        atom.x = xyz[0];
        atom.y = xyz[1];
        atom.z = xyz[2];
        system.molecule.atoms.push_back(atom);
    }
    InputSummary summary;
    summary.path = "dimer.xyz";
    summary.atom_count = atoms.size();
    summary.topology_source = topology;
    system.summaries.push_back(summary);
    system.topology_source = topology;
    return system;
}

TEST(Pipeline, AutomaticPartitions) {
    tarneda::StreamSink sink(std::cerr, false);
    Options options;
    options.inputs = {"dimer.xyz"};
    options.fragment_base = 5;
    // Without a bond table the fragments come from distances.
    testing::internal::CaptureStderr();
    const FragmentPartition by_distance =
        tarneda::choose_fragment_partition(options, water_dimer(TopologySource::None), sink);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(by_distance.groups.size(), 2u);
    EXPECT_EQ(by_distance.groups[0].id, 5);
    EXPECT_EQ(by_distance.groups[0].atoms, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(by_distance.groups[1].id, 6);
    EXPECT_EQ(by_distance.groups[1].atoms, (std::vector<std::size_t>{3, 4, 5}));

    // With one, its components are the fragments, whatever the distances:
    // here atom 3 is bonded across to the second molecule.
    LoadedSystem bonded = water_dimer(TopologySource::InputBondTable);
    for (const auto& [a, b] : std::vector<std::pair<std::size_t, std::size_t>>{
             {0, 1}, {2, 3}, {3, 4}, {4, 5}}) {
        Bond bond;
        bond.begin = a;
        bond.end = b;
        bond.order = 1;
        bonded.molecule.bonds.push_back(bond);
    }
    testing::internal::CaptureStderr();
    const FragmentPartition by_graph = tarneda::choose_fragment_partition(options, bonded, sink);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(by_graph.groups.size(), 2u);
    EXPECT_EQ(by_graph.groups[0].atoms, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(by_graph.groups[1].atoms, (std::vector<std::size_t>{2, 3, 4, 5}));

    // One molecule only.
    LoadedSystem single = water_dimer(TopologySource::None);
    single.molecule.atoms.resize(3);
    single.summaries[0].atom_count = 3;
    testing::internal::CaptureStderr();
    EXPECT_EQ(cli_error_of([&] { tarneda::choose_fragment_partition(options, single, sink); }),
              "fragmentation produced fewer than two fragments");
    testing::internal::GetCapturedStderr();
}

FragmentPartition partition_of(const std::vector<std::size_t>& sizes) {
    FragmentPartition partition;
    std::size_t next = 0;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        FragmentGroup group;
        group.id = static_cast<std::int32_t>(k + 1);
        for (std::size_t i = 0; i < sizes[k]; ++i) {
            group.atoms.push_back(next++);
        }
        partition.groups.push_back(group);
    }
    return partition;
}

TEST(Pipeline, FragmentTargets) {
    Options automatic;
    EXPECT_EQ(tarneda::make_fragment_targets(automatic, partition_of({2, 3, 1})),
              (Targets{std::nullopt, std::nullopt, std::nullopt}));

    Options explicit_frags;
    explicit_frags.fragments = {frag("1-2", -1), frag("3-5", std::nullopt), frag("6", 2)};
    EXPECT_EQ(tarneda::make_fragment_targets(explicit_frags, partition_of({2, 3, 1})),
              (Targets{-1, std::nullopt, 2}));

    EXPECT_EQ(cli_error_of([&] {
                  tarneda::make_fragment_targets(explicit_frags, partition_of({2, 3}));
              }),
              "internal fragment charge mapping mismatch");
}

struct ConnectivityCase {
    std::vector<std::size_t> sizes;
    Targets targets;
    TopologySource topology;
    bool fails;
};

TEST(Pipeline, EemConnectivityPrecheck) {
    const std::vector<ConnectivityCase> cases = {
        {{3, 3}, {1, std::nullopt}, TopologySource::None, true},
        {{3, 3}, {std::nullopt, 0}, TopologySource::None, true},
        // A charged single atom needs no bonds.
        {{1, 3}, {1, std::nullopt}, TopologySource::None, false},
        {{3, 3}, {std::nullopt, std::nullopt}, TopologySource::None, false},
        {{3, 3}, {1, std::nullopt}, TopologySource::InputBondTable, false},
        {{3, 3}, {1, 0}, TopologySource::DistanceInferredSingleBonds, false},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        const ConnectivityCase& c = cases[k];
        const FragmentPartition partition = partition_of(c.sizes);
        const std::string message = cli_error_of(
            [&] { tarneda::check_eem_connectivity(partition, c.targets, c.topology); });
        if (c.fails) {
            EXPECT_EQ(message,
                      "EEM calculation requires bond connectivity, but the input does not provide "
                      "it. Supply MOL/SDF, MOL2, or GJF connectivity, provide external atomic "
                      "charges, or use --guess-eem-connectivity");
        } else {
            EXPECT_EQ(message, "<no error>");
        }
    }
}

struct RunCase {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

TEST(Pipeline, RunReportsErrorsWithStatus) {
    const std::string hint = "Use --help for command syntax.\n";
    const std::vector<RunCase> cases = {
        {{"prog"}, 2, "", "tarneda: at least one supported structure file is required\n" + hint},
        {{"prog", "x.xyz", "--frame", "0"}, 2, "", "tarneda: --frame requires a positive integer\n" + hint},
        {{"my/prog", "-h"}, 0, tarneda::help_text("my/prog"), ""},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<char*> argv;
        std::vector<std::string> storage = c.args;
        for (std::string& arg : storage) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::ostringstream out;
        std::ostringstream err;
        tarneda::StreamSink sink(err, false);
        const int status = tarneda::run_command_line(static_cast<int>(c.args.size()), argv.data(),
                                                     out, err, sink);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
}

TEST(Pipeline, TypedModeFollowsTheTypingOptions) {
    struct ModeCase {
        std::function<void(Options&)> set;
        bool typed;
    };
    const std::vector<ModeCase> cases = {
        {[](Options&) {}, false},
        {[](Options& o) { o.show_types = true; o.rule_charge = RuleChargePolicy::Fill; }, false},
        {[](Options& o) { o.lj_tables = {"t.itp"}; }, true},
        {[](Options& o) { o.assign_rules = "r.dat"; }, true},
        {[](Options& o) { o.base_types = MMForceField::UFF; }, true},
        {[](Options& o) { o.type_property = "type"; }, true},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        Options options;
        cases[k].set(options);
        EXPECT_EQ(tarneda::typed_mode(options), cases[k].typed);
    }
}

// A scratch directory for table files, removed at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarneda-pipeline-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string write(const std::string& name, const std::string& text) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

TEST(Pipeline, LennardJonesTableInElementAndTypedModes) {
    tarneda::StreamSink sink(std::cerr, false);
    Options element;
    const LJParameterTable element_table = tarneda::build_lj_table(element, sink);
    const LJParameter* carbon = element_table.find("UF_C");
    ASSERT_NE(carbon, nullptr);
    EXPECT_EQ(carbon->convention, LJDistanceConvention::UffX);
    EXPECT_EQ(element_table.find("c3"), nullptr);

    // --base-types uff switches to typed mode without the built-in typed sets.
    Options uff;
    uff.base_types = MMForceField::UFF;
    const LJParameterTable uff_table = tarneda::build_lj_table(uff, sink);
    const LJParameter* half = uff_table.find("UF_C");
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->convention, LJDistanceConvention::RminHalf);
    EXPECT_DOUBLE_EQ(half->distance, carbon->distance / 2.0);
    EXPECT_EQ(uff_table.size(), element_table.size());
    EXPECT_EQ(uff_table.find("c3"), nullptr);

    for (MMForceField base : {MMForceField::GAFF, MMForceField::AMBER}) {
        Options typed;
        typed.base_types = base;
        const LJParameterTable table = tarneda::build_lj_table(typed, sink);
        // AMBER parm99 and GAFF records are both added, after the UF_ records.
        EXPECT_NE(table.find("c3"), nullptr);
        EXPECT_NE(table.find("CT"), nullptr);
        EXPECT_EQ(table.size(), element_table.size() + 145u);
    }
}

TEST(Pipeline, LennardJonesTableFilesOverrideInOrder) {
    tarneda::StreamSink sink(std::cerr, false);
    const ScratchDir dir;
    Options options;
    options.base_types = MMForceField::GAFF;
    options.lj_tables = {dir.write("first.txt", "X9 1.5 0.2\nc3 2.5 0.3\n"),
                         dir.write("second.txt", "X9 1.75 0.25\n")};
    testing::internal::CaptureStderr();
    const LJParameterTable table = tarneda::build_lj_table(options, sink);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const LJParameter* x9 = table.find("X9");
    ASSERT_NE(x9, nullptr);
    EXPECT_DOUBLE_EQ(x9->distance, 1.75);
    EXPECT_DOUBLE_EQ(x9->epsilon, 0.25);
    EXPECT_EQ(x9->source, options.lj_tables[1]);
    const LJParameter* c3 = table.find("c3");
    ASSERT_NE(c3, nullptr);
    EXPECT_DOUBLE_EQ(c3->distance, 2.5);
}

TEST(Pipeline, UnreadableTablesAndRuleFilesFail) {
    tarneda::StreamSink sink(std::cerr, false);
    const ScratchDir dir;
    const std::string missing = dir.path("missing.txt");
    const std::string empty = dir.write("empty.txt", "; nothing here\n");

    Options missing_table;
    missing_table.lj_tables = {missing};
    testing::internal::CaptureStderr();
    std::string message = cli_error_of([&] { tarneda::build_lj_table(missing_table, sink); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "failed to load Lennard-Jones table: " + missing);
    EXPECT_NE(err.find("[error] forcefield.lj.open: "), std::string::npos) << err;

    Options empty_table;
    empty_table.lj_tables = {empty};
    testing::internal::CaptureStderr();
    message = cli_error_of([&] { tarneda::build_lj_table(empty_table, sink); });
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "failed to load Lennard-Jones table: " + empty);
    EXPECT_NE(err.find("[error] "), std::string::npos) << err;

    Options missing_rules;
    missing_rules.assign_rules = missing;
    testing::internal::CaptureStderr();
    message = cli_error_of([&] { tarneda::load_assignment_rules(missing_rules, sink); });
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "failed to load assignment rules: " + missing);
    EXPECT_NE(err.find("[error] forcefield.assign.open: "), std::string::npos) << err;

    // Without --assign the rule set is empty and nothing is printed.
    testing::internal::CaptureStderr();
    const auto rules = tarneda::load_assignment_rules(Options{}, sink);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(rules.rules.empty());
    EXPECT_TRUE(rules.diagnostics.empty());
}

TEST(Pipeline, LoaderErrorsBecomeCommandLineErrors) {
    const ScratchDir dir;
    Options options;
    options.inputs = {dir.path("missing.xyz")};
    try {
        tarneda::load_system(options);
        FAIL() << "no error";
    } catch (const CliError& error) {
        EXPECT_EQ(std::string(error.what()), "failed to parse input '" + options.inputs[0] +
                                                 "': Failed to open file: " +
                                                 options.inputs[0]);
    }

    options.inputs = {dir.write("w.xyz", "3\n\nO 0 0 0\nH 0.957 0 0\nH -0.24 0.927 0\n")};
    options.frame = 1;
    const LoadedSystem system = tarneda::load_system(options);
    EXPECT_EQ(system.molecule.atoms.size(), 3u);
    ASSERT_EQ(system.summaries.size(), 1u);
    EXPECT_EQ(system.summaries[0].path, options.inputs[0]);
}

LoadedSystem charged_dimer() {
    LoadedSystem system = water_dimer(TopologySource::None);
    const std::vector<double> charges = {-0.834, 0.417, 0.417, -0.834, 0.417, 0.417};
    for (std::size_t i = 0; i < charges.size(); ++i) {
        system.molecule.atoms[i].partial_charge = charges[i];
    }
    return system;
}

TEST(Pipeline, ChargeStep) {
    tarneda::StreamSink sink(std::cerr, false);
    LoadedSystem system = charged_dimer();
    const FragmentPartition partition = partition_of({3, 3});
    testing::internal::CaptureStderr();
    const auto result =
        tarneda::assign_charges(system, partition, {std::nullopt, std::nullopt}, sink);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(result.summaries.size(), 2u);
    EXPECT_DOUBLE_EQ(system.molecule.atoms[1].partial_charge.value_or(0.0), 0.417);

    LoadedSystem uncharged = water_dimer(TopologySource::None);
    testing::internal::CaptureStderr();
    const std::string message = cli_error_of([&] {
        tarneda::assign_charges(uncharged, partition, {std::nullopt, std::nullopt}, sink);
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "atomic charge assignment failed");
    EXPECT_EQ(err,
              "[error] tarneda.charge.missing-input-charge: fragment 'Fragment 1' has no "
              "specified net charge and does not contain a complete set of finite input atomic "
              "charges\n"
              "[error] tarneda.charge.missing-input-charge: fragment 'Fragment 2' has no "
              "specified net charge and does not contain a complete set of finite input atomic "
              "charges\n");
}

TEST(Pipeline, LennardJonesAssignmentStep) {
    tarneda::StreamSink sink(std::cerr, false);
    const LoadedSystem system = charged_dimer();
    Options options;
    const LJParameterTable table = tarneda::build_lj_table(options, sink);
    testing::internal::CaptureStderr();
    const auto lj = tarneda::assign_lj_types(options, system, table, {}, sink);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(lj.atoms.size(), 6u);
    EXPECT_EQ(lj.atoms[0].type, "UF_O");
    EXPECT_EQ(lj.atoms[1].type, "UF_H");
    EXPECT_DOUBLE_EQ(lj.charges[3], -0.834);

    // Without the element fallback nothing resolves the first atom.
    Options strict;
    strict.uff_fallback = false;
    testing::internal::CaptureStderr();
    std::string message =
        cli_error_of([&] { tarneda::assign_lj_types(strict, system, table, {}, sink); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "atom 1 has no resolved Lennard-Jones parameter");
    EXPECT_NE(err.find("[error] forcefield.assign.unresolved: "), std::string::npos) << err;

    // An atom without any charge.
    LoadedSystem missing_charge = charged_dimer();
    missing_charge.molecule.atoms[4].partial_charge.reset();
    testing::internal::CaptureStderr();
    message = cli_error_of(
        [&] { tarneda::assign_lj_types(options, missing_charge, table, {}, sink); });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "atom 5 has no effective charge");
}

TEST(Pipeline, CalculationAtomsCarryTheAssignedRecords) {
    LoadedSystem system = charged_dimer();
    tarn::chem::forcefield::LJAssignmentResult lj;
    for (std::size_t i = 0; i < system.molecule.atoms.size(); ++i) {
        tarn::chem::forcefield::AtomLJAssignment a;
        a.type = "t" + std::to_string(i);
        a.parameter_type = "p" + std::to_string(i);
        a.distance = 1.0 + static_cast<double>(i);
        a.epsilon = 0.1 * static_cast<double>(i);
        a.convention = LJDistanceConvention::UffX;
        a.category = tarn::chem::forcefield::LJParameterCategory::Custom;
        a.description = "d";
        a.parameter_source = "table.txt";
        a.parameter_line = 10 + i;
        lj.atoms.push_back(a);
        lj.charges.push_back(-0.5 * static_cast<double>(i));
        lj.charge_present.push_back(true);
    }
    const auto atoms = tarneda::make_eda_atoms(system.molecule, lj);
    ASSERT_EQ(atoms.size(), 6u);
    const auto& atom = atoms[4];
    EXPECT_EQ(atom.element, "H");
    EXPECT_DOUBLE_EQ(atom.x, 5.957);
    EXPECT_DOUBLE_EQ(atom.charge, -2.0);  // the effective charge, not the input one
    EXPECT_EQ(atom.atom_type, "t4");
    EXPECT_EQ(atom.lj.type, "p4");
    EXPECT_DOUBLE_EQ(atom.lj.distance, 5.0);
    EXPECT_DOUBLE_EQ(atom.lj.epsilon, 0.4);
    EXPECT_EQ(atom.lj.convention, LJDistanceConvention::UffX);
    EXPECT_EQ(atom.lj.category, tarn::chem::forcefield::LJParameterCategory::Custom);
    EXPECT_EQ(atom.lj.description, "d");
    EXPECT_EQ(atom.lj.source, "table.txt");
    EXPECT_EQ(atom.lj.line, 14u);
}

// Two atoms `separation` apart with distance parameters 2 and 4 and epsilon
// 0.1 and 0.4.
std::vector<tarn::post::eda_ff::EDAFFAtom> two_atoms(double separation,
                                                     LJDistanceConvention convention) {
    std::vector<tarn::post::eda_ff::EDAFFAtom> atoms(2);
    atoms[0].element = "C";
    atoms[0].charge = 0.5;
    atoms[0].atom_type = "A";
    atoms[0].lj.type = "A";
    atoms[0].lj.distance = 2.0;
    atoms[0].lj.epsilon = 0.1;
    atoms[0].lj.convention = convention;
    atoms[1] = atoms[0];
    atoms[1].x = separation;
    atoms[1].charge = -0.5;
    atoms[1].lj.distance = 4.0;
    atoms[1].lj.epsilon = 0.4;
    return atoms;
}

TEST(Pipeline, CalculationStepUsesTheModeMixingRule) {
    tarneda::StreamSink sink(std::cerr, false);
    const FragmentPartition partition = [] {
        FragmentPartition p = partition_of({1, 1});
        p.fragment_index_by_atom = {0, 1};
        return p;
    }();
    const double r = 3.0;
    const double epsilon = std::sqrt(0.1 * 0.4) * 4.184;  // kJ/mol
    Options element;
    element.print_pairs = true;
    testing::internal::CaptureStderr();
    const auto geometric = tarneda::run_calculation(
        element, two_atoms(r, LJDistanceConvention::UffX), partition, sink);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const double x = std::sqrt(2.0 * 4.0);
    EXPECT_NEAR(geometric.total.repulsion, epsilon * std::pow(x / r, 12), 1e-9);
    EXPECT_EQ(geometric.atom_pairs.size(), 1u);

    Options typed;
    typed.base_types = MMForceField::UFF;
    testing::internal::CaptureStderr();
    const auto additive = tarneda::run_calculation(
        typed, two_atoms(r, LJDistanceConvention::RminHalf), partition, sink);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NEAR(additive.total.repulsion, epsilon * std::pow(6.0 / r, 12), 1e-9);
    EXPECT_NEAR(additive.total.dispersion, -2.0 * epsilon * std::pow(6.0 / r, 6), 1e-9);
    EXPECT_TRUE(additive.atom_pairs.empty());

    testing::internal::CaptureStderr();
    const std::string message =
        cli_error_of([&] {
            tarneda::run_calculation(element, two_atoms(0.0, LJDistanceConvention::UffX),
                                     partition, sink);
        });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "EDA-FF calculation failed");
    EXPECT_NE(err.find("[error] eda_ff.zero-distance: "), std::string::npos) << err;
}

TEST(Pipeline, HandlerClauses) {
    const std::string hint = "Use --help for command syntax.\n";
    struct HandlerCase {
        std::function<int()> steps;
        int status;
        std::string err;
    };
    const std::vector<HandlerCase> cases = {
        {[] { return 0; }, 0, ""},
        {[]() -> int { throw CliError("bad option"); }, 2, "tarneda: bad option\n" + hint},
        // The loader's error is turned into a command-line error before the
        // handler; unconverted it would be an ordinary failure.
        {[]() -> int { throw tarneda::InputError("cannot read"); }, 1, "tarneda: cannot read\n"},
        {[]() -> int { throw std::out_of_range("index 7"); }, 1, "tarneda: index 7\n"},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        std::ostringstream err;
        const int status = tarneda::run_with_handler(cases[k].steps, err);
        EXPECT_EQ(err.str(), cases[k].err);
        EXPECT_EQ(status, cases[k].status);
    }
}

}  // namespace

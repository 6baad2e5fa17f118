/*
 * Tests the tarneda command-line fragment helpers. parse_atom_selection turns 1-based text
 * selections into sorted, unique 0-based indices, or throws CliError with the label before the
 * message. make_input_file_partition makes one fragment per input file from each summary's atom
 * offset and count. make_explicit_fragment_partition builds groups from the --frag options.
 * Partition problems go as "[error]" lines through the sink to standard error before the CliError,
 * so those tests capture stderr around the call.
 */
#include "apps/tarneda/selection.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

using tarneda::CliError;
using tarneda::InputSummary;
using tarneda::NamedSelection;
using tarneda::Options;
using Atoms = std::vector<std::size_t>;

// Returns the CliError text, or "<no error>" so that a selection that parses still fails the
// comparison; other exception types are not caught.
std::string selection_error(const std::string& text, std::size_t atom_count,
                            const std::string& label) {
    try {
        tarneda::parse_atom_selection(text, atom_count, label);
    } catch (const CliError& error) {
        return error.what();
    }
    return "<no error>";
}

struct SelectionCase {
    std::string text;
    std::size_t atom_count;
    Atoms atoms;
};

TEST(AtomSelection, ResolvesItemsToSortedUniqueIndices) {
    // Ranges are inclusive and may overlap or repeat, and the result is sorted and deduplicated,
    // e.g. "2-5,1-3,7" gives 0 through 4 plus 6.
    const std::vector<SelectionCase> cases = {
        {"1-3,5 6", 10, {0, 1, 2, 4, 5}},
        {"3-3", 10, {2}},
        {"3,1-3", 10, {0, 1, 2}},
        {"2-5,1-3,7", 10, {0, 1, 2, 3, 4, 6}},
        {"10", 10, {9}},
        {"1-10", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"5,4,4,5", 10, {3, 4}},
        // Every C space character separates items; empty items are skipped.
        {"\t1\n2\v3\f4\r5 ,, 6", 6, {0, 1, 2, 3, 4, 5}},
        {",,2,,", 3, {1}},
        // The number reader accepts a plus sign and leading zeros.
        {"+2,003", 3, {1, 2}},
        {"+1-+2", 3, {0, 1}},
        // Numbers up to the largest 64-bit value, read and listed without wrapping.
        {"18446744073709551615,18446744073709551614-18446744073709551615",
         std::numeric_limits<std::size_t>::max(),
         {18446744073709551613u, 18446744073709551614u}},
    };
    // The same label is used throughout because it only appears in error messages.
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tarneda::parse_atom_selection(c.text, c.atom_count, "--frag 1"), c.atoms);
    }
}

struct SelectionErrorCase {
    std::string text;
    std::size_t atom_count;
    std::string label;
    std::string message;
};

TEST(AtomSelection, ReportsTheFirstFailingItem) {
    // The label always comes first. A dash item with a missing side gives "invalid range"; a
    // reversed range, or one past the count, gives "invalid or out-of-range interval". Zero, a
    // sign, a decimal point or letters give "requires a positive integer", and a number past 64
    // bits gives "value is too large".
    const std::vector<SelectionErrorCase> cases = {
        {",, ,", 10, "--frag 1", "--frag 1 resolves to no atoms"},
        {"", 10, "--prefrag 4", "--prefrag 4 resolves to no atoms"},
        {"5-3", 10, "--frag 1", "--frag 1 has invalid or out-of-range interval: 5-3"},
        {"-3", 10, "--frag 1", "--frag 1 has invalid range: -3"},
        {"3-", 10, "--frag 1", "--frag 1 has invalid range: 3-"},
        {"1-2-3", 10, "--frag 1", "--frag 1 has invalid range: 1-2-3"},
        {"--", 10, "--frag 1", "--frag 1 has invalid range: --"},
        {"11", 10, "--frag 2", "--frag 2 atom 11 exceeds atom count 10"},
        {"9-11", 10, "--frag 2", "--frag 2 has invalid or out-of-range interval: 9-11"},
        {"11-12", 10, "--frag 2", "--frag 2 has invalid or out-of-range interval: 11-12"},
        {"0", 10, "--frag 1", "--frag 1 requires a positive integer"},
        {"0-3", 10, "--frag 1", "--frag 1 requires a positive integer"},
        {"1-x", 10, "--frag 1", "--frag 1 requires a positive integer"},
        {"a", 10, "--prefrag 2", "--prefrag 2 requires a positive integer"},
        {"1.5", 10, "--frag 1", "--frag 1 requires a positive integer"},
        {"99999999999999999999", 10, "--frag 1", "--frag 1 value is too large"},
        // Blanks around the dash make three items; "-" is the failing one.
        {"1 - 3", 10, "--frag 1", "--frag 1 has invalid range: -"},
        // Items are read left to right.
        {"1,,zz,99", 10, "--frag 3", "--frag 3 requires a positive integer"},
        {"99,zz", 10, "--frag 3", "--frag 3 atom 99 exceeds atom count 10"},
        {"1", 0, "--frag 1", "--frag 1 atom 1 exceeds atom count 0"},
    };
    for (const SelectionErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(selection_error(c.text, c.atom_count, c.label), c.message);
    }
}

// Two hundred copies of the full range still list each atom once. The size equals the atom count,
// and the ends are the first and last index.
TEST(AtomSelection, RepeatedWideRangesStayWithinTheAtomCount) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "1-100000,";
    }
    const Atoms atoms = tarneda::parse_atom_selection(text, 100000, "--frag 1");
    ASSERT_EQ(atoms.size(), 100000u);
    EXPECT_EQ(atoms.front(), 0u);
    EXPECT_EQ(atoms.back(), 99999u);
}

// atom_offset and atom_count define the contiguous block of global atoms that this file
// contributes.
InputSummary summary(const std::string& path, std::uint64_t offset, std::uint64_t count) {
    InputSummary s;
    s.path = path;
    s.atom_offset = offset;
    s.atom_count = count;
    return s;
}

// Group names keep the text after the last '/' or '\\', whichever comes later. A path ending in a
// separator keeps the whole path ("dir/"). Ids start at fragment_base and rise by one per file.
TEST(InputFilePartition, OneGroupPerFileNamedByBaseName) {
    tarneda::StreamSink sink(std::cerr, false);
    Options options;
    options.fragment_base = 10;
    const std::vector<InputSummary> summaries = {
        summary("a/b/water.xyz", 0, 3),
        summary("c:\\x\\ion.xyz", 3, 1),
        summary("plain.mol2", 4, 2),
        summary("dir/", 6, 1),
        summary("mixed\\dir/last.sdf", 7, 1),
    };
    const auto partition = tarneda::make_input_file_partition(options, summaries, 8, sink);
    ASSERT_EQ(partition.groups.size(), 5u);
    const std::vector<std::string> names = {"water.xyz", "ion.xyz", "plain.mol2", "dir/",
                                            "last.sdf"};
    const std::vector<Atoms> atoms = {{0, 1, 2}, {3}, {4, 5}, {6}, {7}};
    for (std::size_t k = 0; k < partition.groups.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(partition.groups[k].id, static_cast<std::int32_t>(10 + k));
        EXPECT_EQ(partition.groups[k].name, names[k]);
        EXPECT_EQ(partition.groups[k].atoms, atoms[k]);
        EXPECT_FALSE(partition.groups[k].charge.has_value());
    }
    // Each atom maps to the position of its file's group, not to the group id.
    EXPECT_EQ(partition.fragment_index_by_atom, (Atoms{0, 0, 0, 1, 2, 2, 3, 4}));
}

// fragment_base is the largest std::int32_t. One file still gets that id, but a second file would
// need one more, which throws instead of wrapping.
TEST(InputFilePartition, IdsBeyondTheIntegerRangeFail) {
    tarneda::StreamSink sink(std::cerr, false);
    Options options;
    options.fragment_base = 2147483647;
    const std::vector<InputSummary> one = {summary("a.xyz", 0, 2)};
    const auto partition = tarneda::make_input_file_partition(options, one, 2, sink);
    ASSERT_EQ(partition.groups.size(), 1u);
    EXPECT_EQ(partition.groups[0].id, 2147483647);

    const std::vector<InputSummary> two = {summary("a.xyz", 0, 1), summary("b.xyz", 1, 1)};
    try {
        tarneda::make_input_file_partition(options, two, 2, sink);
        FAIL() << "no error";
    } catch (const CliError& error) {
        EXPECT_STREQ(error.what(), "automatic fragment id exceeds integer range");
    }
}

// Block a covers indices 0 and 1 and block b covers 1 and 2. Index 1 (atom 2) is in both, and
// index 3 of 4 is in neither; both diagnostics print before the single summary error.
TEST(InputFilePartition, InconsistentBlocksPrintDiagnosticsAndFail) {
    tarneda::StreamSink sink(std::cerr, false);
    Options options;
    const std::vector<InputSummary> summaries = {summary("a.xyz", 0, 2), summary("b.xyz", 1, 2)};
    // Capture must start before the call, since the diagnostics are written while the partition is
    // built.
    testing::internal::CaptureStderr();
    std::string message;
    try {
        tarneda::make_input_file_partition(options, summaries, 4, sink);
    } catch (const CliError& error) {
        message = error.what();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "failed to create fragment partition from input files");
    EXPECT_EQ(err,
              "[error] fragment.partition.overlap: atom 2 belongs to both fragment 1 and "
              "fragment 2\n"
              "[error] fragment.partition.incomplete: 1 atom(s) are not assigned to a fragment\n");
}

NamedSelection frag(const std::string& name, const std::string& selection) {
    NamedSelection s;
    s.name = name;
    s.selection = selection;
    return s;
}

// Ids count from 1 in option order, and an unnamed fragment is called "Fragment <id>". Selections
// become 0-based atom lists in their own order within each group.
TEST(ExplicitFragmentPartition, GroupsFollowTheFragOptions) {
    tarneda::StreamSink sink(std::cerr, false);
    Options options;
    options.inputs = {"x.xyz"};
    options.fragments = {frag("water", "4-6"), frag("", "1-3")};
    // Set after frag() builds the selection, because the helper leaves charge empty.
    options.fragments[1].charge = -1;
    const auto partition = tarneda::make_explicit_fragment_partition(options, 6, sink);
    ASSERT_EQ(partition.groups.size(), 2u);
    EXPECT_EQ(partition.groups[0].id, 1);
    EXPECT_EQ(partition.groups[0].name, "water");
    EXPECT_EQ(partition.groups[0].atoms, (Atoms{3, 4, 5}));
    EXPECT_EQ(partition.groups[1].id, 2);
    EXPECT_EQ(partition.groups[1].name, "Fragment 2");
    EXPECT_EQ(partition.groups[1].atoms, (Atoms{0, 1, 2}));
    // The net charge travels as a target, not as a group charge.
    EXPECT_FALSE(partition.groups[1].charge.has_value());
}

struct ExplicitErrorCase {
    std::vector<std::string> selections;
    std::size_t atom_count;
    std::string diagnostics;
    std::string message;
};

// A bad selection is thrown directly, with its own message and no diagnostics. An overlap or an
// unassigned atom prints one diagnostic, then throws the generic "invalid explicit fragment
// partition" message.
TEST(ExplicitFragmentPartition, Failures) {
    tarneda::StreamSink sink(std::cerr, false);
    const std::vector<ExplicitErrorCase> cases = {
        {{"1-3", "11"}, 10, "", "--frag 2 atom 11 exceeds atom count 10"},
        {{"1-4", "4-6"},
         6,
         "[error] fragment.partition.overlap: atom 4 belongs to both fragment 1 and fragment 2\n",
         "invalid explicit fragment partition"},
        {{"1-2", "4-6"},
         6,
         "[error] fragment.partition.incomplete: 1 atom(s) are not assigned to a fragment\n",
         "invalid explicit fragment partition"},
    };
    for (const ExplicitErrorCase& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh Options per case keeps fragments from earlier cases out of the partition.
        Options options;
        for (const std::string& selection : c.selections) {
            options.fragments.push_back(frag("", selection));
        }
        testing::internal::CaptureStderr();
        std::string message;
        try {
            tarneda::make_explicit_fragment_partition(options, c.atom_count, sink);
        } catch (const CliError& error) {
            message = error.what();
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.diagnostics);
        EXPECT_EQ(message, c.message);
    }
}

}  // namespace

/*
 * Tests make_fragment_partition, which checks fragment groups against an atom count and returns a
 * status, an ordered list of error diagnostics and the stored partition. A table of cases fixes
 * the status and the exact code and message of every diagnostic, in order. The remaining tests
 * look at the stored groups and at fragment_index_by_atom, the per-atom lookup of group positions.
 * Messages number atoms from one, so atom index 3 reads as "atom 4".
 * fragment_partition_status_name is checked for each enumerator and for values outside them.
 */
#include "chem/fragment/partition.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using tarn::chem::fragment::FragmentGroup;
using tarn::chem::fragment::FragmentPartitionStatus;
using tarn::chem::fragment::fragment_partition_status_name;
using tarn::chem::fragment::make_fragment_partition;
using tarn::model::DiagnosticSeverity;

// Largest possible atom index. Reported one-based it becomes this value plus one, which the
// expected message writes out in full, so the number must not wrap back to zero.
constexpr std::size_t kLargestIndex = std::numeric_limits<std::size_t>::max();

// Builds a group with only the id and the atom list set; name, charge and any other fields keep
// their defaults.
FragmentGroup group(std::int32_t id, std::vector<std::size_t> atoms) {
    FragmentGroup g;
    g.id = id;
    g.atoms = std::move(atoms);
    return g;
}

// One expected diagnostic. Severity is not stored here because the test loop requires Error for
// every diagnostic.
struct ExpectedDiagnostic {
    std::string code;
    std::string message;
};

// One table row: the inputs to make_fragment_partition, then the expected status and the full
// diagnostic list, compared in order. An empty list means no diagnostic at all.
struct PartitionCase {
    std::string name;
    std::size_t atom_count;
    std::vector<FragmentGroup> groups;
    bool require_complete;
    FragmentPartitionStatus status;
    std::vector<ExpectedDiagnostic> diagnostics;
};

// With zero atoms, any group gives only nonempty-for-zero-atoms and no range check of atom 0.
// Atoms with no groups are invalid even when completeness is not required. Inside a group the
// checks report in a fixed order: duplicate-id, then duplicate-atom, then overlap, then
// atom-range. The incomplete count comes after all groups. In the last row, atom 0 appears twice
// in the second group and once in the first, yet overlap is reported only once, naming fragment 1
// twice.
std::vector<PartitionCase> partition_cases() {
    // Worked row "empty group does not stop the scan": with 3 atoms, group 3 is empty. Group 4
    // holds indices 0 and 5, so 5 reads as out-of-range atom 6. The second group 4 repeats the id
    // and covers indices 1 and 2. All three atoms end up assigned, so no incomplete diagnostic
    // follows. A repeated atom is reported once however often it repeats, but each out-of-range
    // occurrence is reported separately. Two groups with id -3 give two id diagnostics and no
    // duplicate-id.
    return {
        {"zero atoms and no groups", 0, {}, true, FragmentPartitionStatus::Empty, {}},
        {"zero atoms with a group",
         0,
         {group(1, {0})},
         false,
         FragmentPartitionStatus::InvalidInput,
         {{"fragment.partition.nonempty-for-zero-atoms",
           "a zero-atom partition must not contain fragments"}}},
        {"atoms but no groups",
         3,
         {},
         false,
         FragmentPartitionStatus::InvalidInput,
         {{"fragment.partition.empty",
           "at least one fragment is required for a non-empty structure"}}},
        {"two groups cover every atom",
         4,
         {group(1, {0, 1}), group(2, {3, 2})},
         true,
         FragmentPartitionStatus::Complete,
         {}},
        {"duplicate id reported once",
         4,
         {group(1, {0, 1}), group(1, {2, 3})},
         true,
         FragmentPartitionStatus::InvalidInput,
         {{"fragment.partition.duplicate-id", "fragment identifier 1 is used more than once"}}},
        {"id zero and negative id",
         4,
         {group(0, {0, 1}), group(-3, {2, 3})},
         true,
         FragmentPartitionStatus::InvalidInput,
         {{"fragment.partition.id", "fragment identifiers must be positive integers"},
          {"fragment.partition.id", "fragment identifiers must be positive integers"}}},
        {"negative ids are never counted as duplicates",
         2,
         {group(-3, {0}), group(-3, {1})},
         true,
         FragmentPartitionStatus::InvalidInput,
         {{"fragment.partition.id", "fragment identifiers must be positive integers"},
          {"fragment.partition.id", "fragment identifiers must be positive integers"}}},
        {"atom listed twice in one group",
         5,
         {group(2, {3, 1, 3}), group(4, {0, 2, 4})},
         true,
         FragmentPartitionStatus::InvalidInput,
         {{"fragment.partition.duplicate-atom", "atom 4 appears more than once in fragment 2"}}},
        {"atom listed three times is reported once",
         2,
         {group(1, {1, 1, 1}), group(2, {0})},
         true,
         FragmentPartitionStatus::InvalidInput,
         {{"fragment.partition.duplicate-atom", "atom 2 appears more than once in fragment 1"}}},
        {"out-of-range atom",
         10,
         {group(1, {0, 1, 2, 3, 4}), group(2, {5, 6, 7, 8, 9, 10})},
         true,
         FragmentPartitionStatus::InvalidInput,
         {{"fragment.partition.atom-range", "fragment 2 contains out-of-range atom 11"}}},
        {"largest index is numbered without wrapping to zero",
         3,
         {group(1, {0, kLargestIndex, kLargestIndex})},
         false,
         FragmentPartitionStatus::InvalidInput,
         {{"fragment.partition.duplicate-atom",
           "atom 18446744073709551616 appears more than once in fragment 1"},
          {"fragment.partition.atom-range",
           "fragment 1 contains out-of-range atom 18446744073709551616"},
          {"fragment.partition.atom-range",
           "fragment 1 contains out-of-range atom 18446744073709551616"}}},
        {"atom in two groups",
         3,
         {group(5, {0, 1}), group(7, {0, 2})},
         true,
         FragmentPartitionStatus::InvalidInput,
         {{"fragment.partition.overlap", "atom 1 belongs to both fragment 5 and fragment 7"}}},
        {"two atoms left out and completeness required",
         4,
         {group(1, {0}), group(2, {3})},
         true,
         FragmentPartitionStatus::InvalidInput,
         {{"fragment.partition.incomplete", "2 atom(s) are not assigned to a fragment"}}},
        {"two atoms left out and completeness not required",
         4,
         {group(1, {0}), group(2, {3})},
         false,
         FragmentPartitionStatus::Partial,
         {}},
        {"empty group does not stop the scan",
         3,
         {group(3, {}), group(4, {0, 5}), group(4, {1, 2})},
         true,
         FragmentPartitionStatus::InvalidInput,
         {{"fragment.partition.empty-fragment", "fragment 3 contains no atoms"},
          {"fragment.partition.atom-range", "fragment 4 contains out-of-range atom 6"},
          {"fragment.partition.duplicate-id", "fragment identifier 4 is used more than once"}}},
        {"every check of a group runs, in order",
         3,
         {group(1, {0}), group(1, {9, 0, 0})},
         true,
         FragmentPartitionStatus::InvalidInput,
         {{"fragment.partition.duplicate-id", "fragment identifier 1 is used more than once"},
          {"fragment.partition.duplicate-atom", "atom 1 appears more than once in fragment 1"},
          {"fragment.partition.overlap", "atom 1 belongs to both fragment 1 and fragment 1"},
          {"fragment.partition.atom-range", "fragment 1 contains out-of-range atom 10"},
          {"fragment.partition.incomplete", "2 atom(s) are not assigned to a fragment"}}},
    };
}

// SCOPED_TRACE tags any failure with the row name. On a status mismatch the actual status name is
// printed so the enum value is readable.
TEST(MakeFragmentPartition, StatusAndDiagnosticsFollowTheGroups) {
    for (const auto& c : partition_cases()) {
        SCOPED_TRACE(c.name);
        const auto result = make_fragment_partition(c.atom_count, c.groups, c.require_complete);
        EXPECT_EQ(result.status, c.status) << fragment_partition_status_name(result.status);
        // The element checks below index both lists by k, so they need equal sizes first.
        ASSERT_EQ(result.diagnostics.size(), c.diagnostics.size());
        for (std::size_t k = 0; k < c.diagnostics.size(); ++k) {
            EXPECT_EQ(result.diagnostics[k].severity, DiagnosticSeverity::Error);
            EXPECT_EQ(result.diagnostics[k].code, c.diagnostics[k].code);
            EXPECT_EQ(result.diagnostics[k].message, c.diagnostics[k].message);
        }
        // success() is true for Empty, Complete and Partial alike; only InvalidInput counts as
        // failure.
        EXPECT_EQ(result.success(), c.status != FragmentPartitionStatus::InvalidInput);
    }
}

// Stored groups keep name and charge and hold their atoms in ascending order.
// fragment_index_by_atom maps each atom to the position of its group in groups, not to the group
// id. Atoms 0 and 2 map to position 0 (id 4), and atoms 1, 3 and 4 map to position 1 (id 9).
TEST(MakeFragmentPartition, CompleteResultKeepsGroupsSortedAndIndexesAtoms) {
    FragmentGroup first = group(4, {2, 0});
    first.name = "ligand";
    first.charge = -1;
    const auto result =
        make_fragment_partition(5, {first, group(9, {4, 1, 3})}, true);
    ASSERT_EQ(result.status, FragmentPartitionStatus::Complete);
    EXPECT_TRUE(result.complete());
    ASSERT_EQ(result.partition.groups.size(), 2u);
    EXPECT_EQ(result.partition.groups[0].id, 4);
    EXPECT_EQ(result.partition.groups[0].name, "ligand");
    EXPECT_EQ(result.partition.groups[0].charge, -1);
    EXPECT_EQ(result.partition.groups[0].atoms, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(result.partition.groups[1].id, 9);
    EXPECT_EQ(result.partition.groups[1].atoms, (std::vector<std::size_t>{1, 3, 4}));
    EXPECT_EQ(result.partition.fragment_index_by_atom,
              (std::vector<std::size_t>{0, 1, 0, 1, 1}));
}

// A repeated atom is reported but not removed. {3, 1, 3} is stored sorted as {1, 3, 3}, and atom 3
// still maps to the group even though the result is invalid.
TEST(MakeFragmentPartition, DuplicateAtomsStaySortedInTheStoredGroup) {
    const auto result = make_fragment_partition(5, {group(2, {3, 1, 3})}, false);
    ASSERT_EQ(result.partition.groups.size(), 1u);
    EXPECT_EQ(result.partition.groups[0].atoms, (std::vector<std::size_t>{1, 3, 3}));
    EXPECT_EQ(result.partition.fragment_index_by_atom[3], 0u);
}

// Atoms in no group get groups.size() as a marker, here 2, one past the last valid group position.
// Partial still counts as success but not as complete.
TEST(MakeFragmentPartition, UnassignedAtomsCarryTheGroupCount) {
    const auto result = make_fragment_partition(4, {group(1, {0}), group(2, {3})}, false);
    ASSERT_EQ(result.status, FragmentPartitionStatus::Partial);
    EXPECT_TRUE(result.success());
    EXPECT_FALSE(result.complete());
    EXPECT_EQ(result.partition.fragment_index_by_atom,
              (std::vector<std::size_t>{0, 2, 2, 1}));
}

// When two groups list the same atom, the lookup keeps the later one, so atom 0 ends at position 1
// (id 7). The empty group with id 8 takes position 2, but no atom points at it.
TEST(MakeFragmentPartition, OverlappingAtomEndsInTheLaterGroup) {
    const auto result =
        make_fragment_partition(3, {group(5, {0, 1}), group(7, {0, 2}), group(8, {})}, false);
    ASSERT_EQ(result.status, FragmentPartitionStatus::InvalidInput);
    EXPECT_EQ(result.partition.fragment_index_by_atom, (std::vector<std::size_t>{1, 0, 1}));
    // The out-of-range atom leaves the lookup alone; the in-range ones are kept.
    const auto ranged = make_fragment_partition(2, {group(1, {0, 7}), group(2, {1})}, true);
    // Index 7 is past both atoms, so group 1 sets only atom 0, and atom 1 gets position 1 from
    // group 2.
    EXPECT_EQ(ranged.partition.fragment_index_by_atom, (std::vector<std::size_t>{0, 1}));
}

// Values above or below the four enumerators both map to "unknown" rather than failing.
TEST(FragmentPartitionStatusName, NamesEveryValue) {
    const std::vector<std::pair<FragmentPartitionStatus, std::string>> names = {
        {FragmentPartitionStatus::Empty, "empty"},
        {FragmentPartitionStatus::Complete, "complete"},
        {FragmentPartitionStatus::Partial, "partial"},
        {FragmentPartitionStatus::InvalidInput, "invalid input"},
        {static_cast<FragmentPartitionStatus>(4), "unknown"},
        {static_cast<FragmentPartitionStatus>(-1), "unknown"},
    };
    for (const auto& [status, name] : names) {
        EXPECT_EQ(fragment_partition_status_name(status), name);
    }
}

}  // namespace

/*
 * Unit tests for the EDA-FF model header. They check the three enum name functions, including enum
 * values cast past the named ones, and the zero start and per-field `+=` of `EnergyComponents`.
 * They also check the row-major lookup of `EDAFFResult::fragment_pair` and its `out_of_range`
 * error. The fragment tests build one hand-filled three-fragment result, then copy and edit it per
 * case.
 */
#include "post/eda_ff/model.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tarn::post::eda_ff;

// Any value cast outside the named enumerators, such as 2, 3 or -1, must come back as "unknown".
TEST(EdaFfNames, EveryEnumerationValueHasItsName) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {electrostatic_model_name(ElectrostaticModel::Coulomb), "1/r"},
        {electrostatic_model_name(ElectrostaticModel::InverseSquare), "1/r^2"},
        {electrostatic_model_name(static_cast<ElectrostaticModel>(2)), "unknown"},
        {electrostatic_model_name(static_cast<ElectrostaticModel>(-1)), "unknown"},
        {lj_mixing_rule_name(LJMixingRule::Auto), "auto"},
        {lj_mixing_rule_name(LJMixingRule::UffGeometric), "UFF geometric"},
        {lj_mixing_rule_name(LJMixingRule::RminHalfAdditive), "Rmin/2 additive"},
        {lj_mixing_rule_name(static_cast<LJMixingRule>(3)), "unknown"},
        {eda_ff_status_name(EDAFFStatus::Empty), "empty"},
        {eda_ff_status_name(EDAFFStatus::Complete), "complete"},
        {eda_ff_status_name(EDAFFStatus::InvalidInput), "invalid input"},
        {eda_ff_status_name(static_cast<EDAFFStatus>(3)), "unknown"},
    };
    for (const auto& [actual, expected] : names) {
        EXPECT_EQ(actual, expected);
    }
}

TEST(EnergyComponents, StartsAtZeroAndAddsComponentByComponent) {
    EnergyComponents sum;
    EXPECT_EQ(sum.electrostatic, 0.0);
    EXPECT_EQ(sum.repulsion, 0.0);
    EXPECT_EQ(sum.dispersion, 0.0);
    // Fields fill in order electrostatic, repulsion, dispersion. 1.5 - 0.5 = 1.0, 2.0 + 0.25 =
    // 2.25 and -3.0 - 1.0 = -4.0 are exact in binary, so exact double equality holds.
    sum += EnergyComponents{1.5, 2.0, -3.0};
    sum += EnergyComponents{-0.5, 0.25, -1.0};
    EXPECT_EQ(sum.electrostatic, 1.0);
    EXPECT_EQ(sum.repulsion, 2.25);
    EXPECT_EQ(sum.dispersion, -4.0);
}

// A 3 x 3 matrix filled by hand: entry (a, b) at a * 3 + b.
EDAFFResult three_fragment_result() {
    EDAFFResult result;
    result.fragment_count = 3;
    result.fragment_pairs.resize(9);
    for (std::size_t k = 0; k < 9; ++k) {
        // Each entry's electrostatic value equals its flat index, so the value read back shows
        // which slot a lookup hit.
        result.fragment_pairs[k].electrostatic = static_cast<double>(k);
    }
    return result;
}

TEST(EdaFfResultFragmentPair, ReadsRowMajorEntries) {
    const EDAFFResult result = three_fragment_result();
    EXPECT_EQ(result.fragment_pair(0, 0).electrostatic, 0.0);
    EXPECT_EQ(result.fragment_pair(0, 2).electrostatic, 2.0);
    EXPECT_EQ(result.fragment_pair(2, 0).electrostatic, 6.0);
    // Row 1, column 2 gives flat index 1 * 3 + 2 = 5.
    EXPECT_EQ(result.fragment_pair(1, 2).electrostatic, 5.0);
    // Equal addresses show the lookup returns a reference into the stored vector.
    EXPECT_EQ(&result.fragment_pair(2, 2), &result.fragment_pairs[8]);
}

TEST(EdaFfResultFragmentPair, ThrowsOutOfRangeWithItsMessage) {
    const EDAFFResult filled = three_fragment_result();
    EDAFFResult short_matrix = three_fragment_result();
    short_matrix.fragment_pairs.resize(4);
    // a * fragment_count wraps to 2 with this count; the matrix has 9 entries.
    EDAFFResult wrapping = three_fragment_result();
    // This assumes a 64-bit `size_t`: 2 * (2^63 + 1) = 2^64 + 2 wraps to 2.
    wrapping.fragment_count = (std::size_t{1} << 63) + 1;
    EDAFFResult short_five = three_fragment_result();
    short_five.fragment_pairs.resize(5);
    const EDAFFResult empty;
    // (7,7) is out on both axes and the empty result has no entries. Short (2,2) needs index 8 of
    // 4, and short_five (1,2) needs index 5 of 5.
    const std::vector<std::pair<const EDAFFResult*, std::pair<std::size_t, std::size_t>>> cases = {
        {&filled, {3, 0}},
        {&filled, {0, 3}},
        {&filled, {7, 7}},
        {&empty, {0, 0}},
        {&short_matrix, {2, 2}},
        {&wrapping, {2, 0}},
        {&short_five, {1, 2}},
    };
    for (const auto& [result, index] : cases) {
        SCOPED_TRACE(std::to_string(index.first) + "," + std::to_string(index.second));
        // A call that returns counts as a failure. Any other exception type escapes the catch and
        // also fails the test.
        try {
            (void)result->fragment_pair(index.first, index.second);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& error) {
            // The message is compared character for character.
            EXPECT_STREQ(error.what(), "EDA-FF fragment matrix index is out of range");
        }
    }
    // The last stored entry of a short matrix is still readable.
    EXPECT_EQ(&short_five.fragment_pair(1, 1), &short_five.fragment_pairs[4]);
}

}  // namespace

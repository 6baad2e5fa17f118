/*
 * Checks the force-field enum's fixed integer values, the name lookup including out-of-range
 * values, and text parsing. A table drives the parse test: for each input it records whether
 * parsing succeeds and which family it yields.
 */
#include "chem/atom/mm_force_field.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tarn::chem::atom::MMForceField;
using tarn::chem::atom::mmForceFieldName;
using tarn::chem::atom::parseMMForceField;

TEST(MMForceFieldTest, Names) {
    EXPECT_EQ(static_cast<int>(MMForceField::UFF), 0);
    EXPECT_EQ(static_cast<int>(MMForceField::GAFF), 1);
    EXPECT_EQ(static_cast<int>(MMForceField::AMBER), 2);
    EXPECT_EQ(mmForceFieldName(MMForceField::UFF), "UFF");
    EXPECT_EQ(mmForceFieldName(MMForceField::GAFF), "GAFF");
    EXPECT_EQ(mmForceFieldName(MMForceField::AMBER), "AMBER");
    // Any value outside 0 to 2, whether above or below the range, has the name "unknown".
    EXPECT_EQ(mmForceFieldName(static_cast<MMForceField>(3)), "unknown");
    EXPECT_EQ(mmForceFieldName(static_cast<MMForceField>(-1)), "unknown");
}

TEST(MMForceFieldTest, Parse) {
    // The cases show what parsing accepts: case is ignored and surrounding spaces, tabs and line
    // breaks are trimmed. "GAFF1" and "AmberFF" are aliases. A space inside the word is rejected,
    // as are "gaff2", "uff1" and empty text.
    const struct {
        const char* text;
        bool accepted;
        MMForceField expected;
    } cases[] = {
        {"uff", true, MMForceField::UFF},
        {"UFF", true, MMForceField::UFF},
        {"gaff", true, MMForceField::GAFF},
        {"  GAFF1 \t", true, MMForceField::GAFF},
        {"Amber", true, MMForceField::AMBER},
        {"AmberFF", true, MMForceField::AMBER},
        {"\r\namberff\n", true, MMForceField::AMBER},
        {"gaff2", false, MMForceField::AMBER},
        {"", false, MMForceField::AMBER},
        {"am ber", false, MMForceField::AMBER},
        {"uff1", false, MMForceField::AMBER},
    };
    for (const auto& c : cases) {
        // Start from a value the parse would not give, to see it untouched.
        MMForceField out = c.accepted && c.expected == MMForceField::AMBER ? MMForceField::UFF
                                                                            : MMForceField::AMBER;
        // The text is streamed into the failure message so that a failing row can be identified.
        EXPECT_EQ(parseMMForceField(c.text, out), c.accepted) << '"' << c.text << '"';
        // For a rejected row the expected value is AMBER and out also started as AMBER, so this
        // check shows that a failed parse leaves the output unchanged.
        EXPECT_EQ(out, c.expected) << '"' << c.text << '"';
    }
}

}  // namespace

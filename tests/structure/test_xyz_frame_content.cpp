// A frame selection that asks for only some of a frame's content: the atoms
// and the checks stay those of a full read, the chosen property values are
// kept and nothing else is stored.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "structure/xyz_parser.hpp"

namespace {

using tarn::structure::XyzFrameContent;
using tarn::structure::XyzFrameSelection;

const std::string kTwoFrames =
    "2\n"
    "Properties=species:S:1:pos:R:3:Charge:R:1:type:S:1 energy=-1.5\n"
    "O 0.0 0.0 0.117 -0.834 OW\n"
    "H 0.0 0.757 -0.469 0.417 \"H W\"\n"
    "2\n"
    "Properties=species:S:1:pos:R:3:Charge:R:1:type:S:1\n"
    "O 1.0 0.0 0.117 -0.8 OW\n"
    "H 1.0 0.757 -0.469 0.4 HW\n";

void expect_same_atoms(const XyzFrameSelection& a, const XyzFrameSelection& b) {
    ASSERT_TRUE(a.frame && b.frame);
    ASSERT_EQ(a.frame->geometry.size(), b.frame->geometry.size());
    for (std::size_t i = 0; i < a.frame->geometry.size(); ++i) {
        EXPECT_EQ(a.frame->geometry[i].element, b.frame->geometry[i].element);
        EXPECT_EQ(a.frame->geometry[i].x, b.frame->geometry[i].x);
        EXPECT_EQ(a.frame->geometry[i].y, b.frame->geometry[i].y);
        EXPECT_EQ(a.frame->geometry[i].z, b.frame->geometry[i].z);
    }
    EXPECT_EQ(a.frame_count, b.frame_count);
    EXPECT_EQ(a.frame->comment, b.frame->comment);
    ASSERT_EQ(a.frame->properties.size(), b.frame->properties.size());
}

TEST(XyzFrameContent, KeepsOnlyTheNamedPropertyValues) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "tarn_xyz_frame_content.extxyz";
    std::ofstream(path, std::ios::binary) << kTwoFrames;
    XyzFrameContent charges_only;
    charges_only.atom_lines = false;
    charges_only.property_values = std::vector<std::string>{"charge"};
    for (std::size_t index : {0u, 1u}) {
        SCOPED_TRACE(index);
        const XyzFrameSelection full = tarn::structure::parse_string_frame(kTwoFrames, index);
        const XyzFrameSelection from_text =
            tarn::structure::parse_string_frame(kTwoFrames, index, {}, charges_only);
        const XyzFrameSelection from_file =
            tarn::structure::parse_file_frame(path.string(), index, {}, charges_only);
        for (const XyzFrameSelection* part : {&from_text, &from_file}) {
            ASSERT_TRUE(part->success) << part->error_message;
            expect_same_atoms(full, *part);
            EXPECT_TRUE(part->frame->atom_lines.empty());
            EXPECT_EQ(part->frame->get_real_scalar_property("charge"),
                      full.frame->get_real_scalar_property("charge"));
            EXPECT_TRUE(part->frame->find_atom_property("species")->values.empty());
            EXPECT_TRUE(part->frame->find_atom_property("pos")->values.empty());
            EXPECT_TRUE(part->frame->find_atom_property("type")->values.empty());
            EXPECT_EQ(part->frame->find_atom_property("type")->count, 1);
        }
        EXPECT_EQ(full.frame->atom_lines.size(), 2u);
        EXPECT_EQ(full.frame->find_atom_property("pos")->values.size(), 6u);
    }
    XyzFrameContent types;
    types.property_values = std::vector<std::string>{"TYPE"};
    const XyzFrameSelection typed =
        tarn::structure::parse_file_frame(path.string(), 0, {}, types);
    ASSERT_TRUE(typed.frame);
    EXPECT_EQ(typed.frame->find_atom_property("type")->values,
              (std::vector<std::string>{"OW", "H W"}));
    EXPECT_EQ(typed.frame->atom_lines.size(), 2u);
    std::filesystem::remove(path);
}

TEST(XyzFrameContent, ChgTextAndErrorsFollowTheSameRules) {
    XyzFrameContent charges_only;
    charges_only.atom_lines = false;
    charges_only.property_values = std::vector<std::string>{"charge"};
    const XyzFrameSelection chg = tarn::structure::parse_string_frame(
        "C 0.0 0.0 0.0 -0.1\nH 0 0 1.09 0.1\n", 0, {}, charges_only);
    ASSERT_TRUE(chg.frame);
    EXPECT_EQ(chg.frame->get_real_scalar_property("charge"), (std::vector<double>{-0.1, 0.1}));
    EXPECT_TRUE(chg.frame->find_atom_property("species")->values.empty());
    const XyzFrameSelection bad = tarn::structure::parse_string_frame(
        "2\nProperties=species:S:1:pos:R:3:charge:R:1\nO 0 0 0 -0.8\nH 0 x 0 0.4\n", 0, {},
        charges_only);
    EXPECT_FALSE(bad.success);
    EXPECT_EQ(bad.error_message, "Invalid extxyz atom data at line 4: 'H 0 x 0 0.4'");
}

}  // namespace

// Tests of KFbxColor: the default, and clamping to [0, 1] with NaN read as 0.
#include "foundation/KFbxColor.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Sends out-of-range, infinite and NaN components through the constructor, Set and assignment,
// then through the public fields, which store whatever they are given. Components are compared
// exactly, so a clamped one must be precisely 0 or 1, and a surviving NaN would fail because it
// equals nothing.
void ExpectColor(double red, double green, double blue, double alpha, const KFbxColor& color) {
    EXPECT_EQ(red, color.m_red);
    EXPECT_EQ(green, color.m_green);
    EXPECT_EQ(blue, color.m_blue);
    EXPECT_EQ(alpha, color.m_alpha);
}

TEST(KFbxColor, NewColourIsOpaqueWhite) { ExpectColor(1, 1, 1, 1, KFbxColor()); }

TEST(KFbxColor, ConstructorSetAndAssignmentClamp) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    const KFbxColor color(-0.5, 2, 0.25, nan);
    ExpectColor(0, 1, 0.25, 0, color);
    KFbxColor assigned;
    assigned = color;
    ExpectColor(0, 1, 0.25, 0, assigned);

    KFbxColor set;
    // Infinities clamp by sign: inf gives 1 and -inf gives 0.
    set.Set(inf, -inf, 0, 1);
    ExpectColor(1, 0, 0, 1, set);
    set.Set(nan, nan, nan, 0.5);
    ExpectColor(0, 0, 0, 0.5, set);
    ExpectColor(0.5, 0.5, 0.5, 1, KFbxColor(0.5, 0.5, 0.5));
}

TEST(KFbxColor, AssignmentClampsWhatWasStoredDirectlyButCopyKeepsIt) {
    // Owners may store components unclamped; a copy keeps them, an assignment clamps them.
    KFbxColor raw;
    raw.m_red = 3;
    raw.m_green = -1;
    raw.m_blue = std::numeric_limits<double>::quiet_NaN();
    const KFbxColor copy(raw);
    // Red still being 3 shows that copy construction bypasses the clamp that assignment applies.
    EXPECT_EQ(3.0, copy.m_red);
    KFbxColor assigned;
    assigned = raw;
    ExpectColor(1, 0, 0, 1, assigned);
}

}  // namespace

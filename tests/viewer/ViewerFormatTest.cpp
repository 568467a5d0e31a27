// Tests of the value texts: colours, booleans, vectors with infinities, times and name tables.
#include "viewer/ViewerFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KTime.h"
#include "tests/support/CommaLocale.h"

namespace {

// What an Append form writes into an empty line.
template <typename Append>
std::string Text(Append append) {
    // A new line for each call, so the result holds nothing but what this one append wrote.
    viewer::LineText text;
    append(text);
    return text.ToString();
}

TEST(ViewerFormat, ColoursAndVectorsShowThreeComponentsWithAPointInAnyLocale) {
    // Has to be in place before any number is formatted. The assertion after it makes the test
    // fail where the locale cannot be set, since a point would prove nothing there.
    testsupport::CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << "no de_DE locale on this machine";
    // The fourth component, 0.3, must not appear in the text.
    EXPECT_EQ("R:0.500000 G:0.250000 B:1.000000", Text([](viewer::LineText& t) { viewer::AppendColour(t, KFbxColor(0.5, 0.25, 1.0, 0.3)); }));

    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        KFbxVector4 vector;
        const char* text;
    };
    // The fourth component differs between rows (1, 7, 0) and never shows. Infinities are spelled
    // out with their sign, whether they come from numeric_limits or HUGE_VAL.
    const Case cases[] = {
        {KFbxVector4(1, -2, 0.5, 1), "X:1.000000 Y:-2.000000 Z:0.500000"},
        {KFbxVector4(inf, 3, -inf, 7), "X:INFINITY Y:3.000000 Z:-INFINITY"},
        {KFbxVector4(-HUGE_VAL, HUGE_VAL, 0, 0), "X:-INFINITY Y:INFINITY Z:0.000000"},
        {KFbxVector4(std::nan(""), 0, 1, 0), "X:nan Y:0.000000 Z:1.000000"},  // a NaN keeps its "%f" text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, Text([&c](viewer::LineText& t) { viewer::AppendVector(t, c.vector); }));
    }
    // The largest finite values print whole.
    const std::string large = Text([](viewer::LineText& t) { viewer::AppendVector(t, KFbxVector4(1e300, 0, 0, 0)); });
    // The digits are those of the double nearest to 1e300, so they stop being zeros after the
    // sixteenth place.
    EXPECT_EQ(0u, large.find("X:1000000000000000052504760255204420248704468581108159154915854115"));
    // "X:" takes 2 characters, the whole part 301 digits and ".000000" 7, so Y must start at 310.
    // A number cut short would move it forward.
    EXPECT_EQ(2u + 301 + 7, large.find(" Y:0.000000 Z:0.000000"));
}

TEST(ViewerFormat, BooleansLookAtTheLowByte) {
    EXPECT_STREQ("true", viewer::BoolText(true));
    EXPECT_STREQ("false", viewer::BoolText(false));
    // 2 has a low byte other than zero and reads as true. 0x100 is not zero either, but its low
    // byte is, so it reads as false where a plain conversion to bool would give true.
    EXPECT_STREQ("true", viewer::BoolText(2));
    EXPECT_STREQ("false", viewer::BoolText(0x100));
}

TEST(ViewerFormat, TimesAreFrameNumbers) {
    // The ticks of one second. At 30 frames a second a frame is 1539538600 ticks, so second / 60
    // is half a frame and shows as 0 with a star.
    const int64_t second = 46186158000;
    EXPECT_EQ("30", Text([](viewer::LineText& t) { viewer::AppendTime(t, KTime(second)); }));
    EXPECT_EQ("0", Text([](viewer::LineText& t) { viewer::AppendTime(t, KTime()); }));
    EXPECT_EQ("0*", Text([](viewer::LineText& t) { viewer::AppendTime(t, KTime(second / 60)); }));  // half a frame
    // The two infinities have no frame number and get fixed texts, both five characters wide.
    EXPECT_EQ("  ---", Text([](viewer::LineText& t) { viewer::AppendTime(t, KTime::PlusInfinity()); }));
    EXPECT_EQ("- ---", Text([](viewer::LineText& t) { viewer::AppendTime(t, KTime::MinusInfinity()); }));
}

TEST(ViewerFormat, NamesComeFromTheirTableAndValuesOutsideItSayUnknown) {
    // Three names make 0 to 2 the valid values. The checks take both ends, then 3 and -1 just
    // outside, where the text gives the number itself. No count is passed, so the bound has to
    // come from the array.
    const char* const modes[] = {"Linear", "Exponential", "Squareroot Exponential"};
    EXPECT_EQ("Linear", Text([&modes](viewer::LineText& t) { viewer::AppendNameFromTable(t, modes, 0); }));
    EXPECT_EQ("Squareroot Exponential", Text([&modes](viewer::LineText& t) { viewer::AppendNameFromTable(t, modes, 2); }));
    EXPECT_EQ("Unknown (3)", Text([&modes](viewer::LineText& t) { viewer::AppendNameFromTable(t, modes, 3); }));
    EXPECT_EQ("Unknown (-1)", Text([&modes](viewer::LineText& t) { viewer::AppendNameFromTable(t, modes, -1); }));
}

}  // namespace

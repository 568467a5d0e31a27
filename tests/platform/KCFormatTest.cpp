// Tests of the C-locale formatting layer: points whatever the locale, 64-bit extremes, truncation.
#include "platform/KCFormat.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(KCFormat, FormatsWithPointUnderAnyLocale) {
    testsupport::CommaLocale comma;
    // Under a point locale the checks below would pass even for locale-dependent formatting, so
    // the test stops here.
    ASSERT_TRUE(comma.Active()) << "no de_DE locale on this machine";
    char buffer[64];
    platform::FormatC(buffer, sizeof buffer, "{%.2f,%.2f,%.2f}", 1.0, 0.5, -3.0);
    EXPECT_STREQ("{1.00,0.50,-3.00}", buffer);
    char* end = nullptr;
    // The trailing x shows that parsing ends after 2.25 and leaves end on the first unread
    // character.
    EXPECT_DOUBLE_EQ(2.25, platform::ParseDoubleC("2.25x", &end));
    EXPECT_EQ('x', *end);
}

TEST(KCFormat, Int64Extremes) {
    char buffer[32];
    // The minus sign and 19 digits make 20, terminator excluded; this value has no positive
    // int64_t counterpart.
    EXPECT_EQ(20, platform::FormatInt64(buffer, sizeof buffer, INT64_MIN));
    EXPECT_STREQ("-9223372036854775808", buffer);
    platform::FormatInt64(buffer, sizeof buffer, INT64_MAX);
    EXPECT_STREQ("9223372036854775807", buffer);
}

TEST(KCFormat, TruncatesToBufferAndReportsNeed) {
    char buffer[4];
    // The result is the untruncated length, 6, though four bytes hold only "abc" and its
    // terminator.
    EXPECT_EQ(6, platform::FormatC(buffer, sizeof buffer, "%s", "abcdef"));
    EXPECT_STREQ("abc", buffer);
}

}  // namespace

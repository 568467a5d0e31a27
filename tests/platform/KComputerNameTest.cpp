// Tests of platform::GetComputerName: the host's name, and buffers too small for it.
#include "platform/KComputerName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

TEST(KComputerName, GivesTheHostName) {
    char expected[300] = {};
    ASSERT_EQ(0, gethostname(expected, sizeof expected - 1));
    char buffer[300];
    ASSERT_TRUE(platform::GetComputerName(buffer, sizeof buffer));
    EXPECT_STREQ(expected, buffer);
}

// A buffer one byte short of the name and its terminator is refused and left as it was.
TEST(KComputerName, RefusesABufferThatCannotHoldTheName) {
    char name[300];
    ASSERT_TRUE(platform::GetComputerName(name, sizeof name));
    const size_t length = std::strlen(name);

    std::string buffer(length, '#');
    EXPECT_FALSE(platform::GetComputerName(&buffer[0], length));
    EXPECT_EQ(std::string(length, '#'), buffer);

    std::string exact(length + 1, '#');
    EXPECT_TRUE(platform::GetComputerName(&exact[0], length + 1));
    EXPECT_STREQ(name, exact.c_str());

    EXPECT_FALSE(platform::GetComputerName(nullptr, 10));
    char one = '#';
    EXPECT_FALSE(platform::GetComputerName(&one, 0));
    EXPECT_EQ('#', one);
}

}  // namespace

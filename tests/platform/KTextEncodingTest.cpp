// Tests of the code page 932 conversion: Japanese and ASCII texts, invalid bytes refused.
#include "platform/KTextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KTextEncoding, DecodesCodePage932) {
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"\x83\x74\x83\x40\x83\x43\x83\x8b(&F)", "ファイル(&F)"},
        {"\x8a\x4a\x82\xad(&O)", "開く(&O)"},
        {"plain", "plain"},
        {"\x87\x40", "①"},  // a Windows extension of the code page
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string out = "x";
        EXPECT_TRUE(platform::AppendCp932AsUtf8(c.bytes.data(), c.bytes.size(), out)) << c.utf8;
        EXPECT_EQ("x" + c.utf8, out);
    }
}

TEST(KTextEncoding, RefusesInvalidBytesAndLeavesTheTextAlone) {
    for (const std::string& bytes : {std::string("\x83"), std::string("ab\x81\x20"), std::string("\xff\xfe")}) {
        std::string out = "kept";
        EXPECT_FALSE(platform::AppendCp932AsUtf8(bytes.data(), bytes.size(), out));
        EXPECT_EQ("kept", out);
    }
}

}  // namespace

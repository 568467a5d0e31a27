// Tests of KFbxAsciiTokenizer: token bounds, separators and name colons on one line.
#include "fbx/KFbxAsciiTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TokenCase {
    const char* text;
    int consumed;       // the separator's index
    const char* token;  // the token's text
    char separator;
    bool emptyQuoted;
};

const TokenCase kCases[] = {
    {"Name: 1", 4, "Name", ':', false},
    {"1,2", 1, "1", ',', false},
    {"1\n", 1, "1", ' ', false},
    {"1\r\n", 1, "1", ' ', false},
    {"17", 2, "17", ' ', false},
    {"abc def", 3, "abc", ' ', false},
    // A name may hold blanks; the colon ends it.
    {"Lcl Translation: 1", 15, "Lcl Translation", ':', false},
    // A quote or a comma between the blank and a colon makes the word a value.
    {"abc \"x:y\"", 3, "abc", ' ', false},
    {"abc d,e: 1", 3, "abc", ' ', false},
    // Quoted texts keep blanks, commas, colons and braces; the quotes are no part of them.
    {"\"a, b: {c}\", 2", 11, "a, b: {c}", ',', false},
    {"\"Model::Cube\"\n", 13, "Model::Cube", ' ', false},
    {"\"\",", 2, "", ',', true},
    {"\"\"", 2, "", ' ', true},
    {"\"a\"b,", 4, "a", ',', false},
    // A quote left open ends with the line, not with its line break.
    {"\"open ended\r\n", 13, "open ended", ' ', false},
    // A separator first: nothing consumed.
    {",x", 0, "", ',', false},
    {":x", 0, "", ':', false},
    {"\n", 0, "", ' ', false},
    // '@' is an ordinary character of a word.
    {"12@, 3", 3, "12@", ',', false},
    {"0@", 2, "0@", ' ', false},
    // Leading blanks belong to no token.
    {"  x,", 3, "x", ',', false},
};

TEST(KFbxAsciiTokenizerTest, ScansTokensAndSeparators) {
    for (const TokenCase& c : kCases) {
        SCOPED_TRACE(c.text);
        std::string text(c.text);
        int start = -1;
        int end = -1;
        char separator = 'x';
        bool emptyQuoted = !c.emptyQuoted;
        int consumed = KFbxAsciiTokenizer::ScanAsciiToken(text.data(), static_cast<int>(text.size()), &start, &end,
                                                          &separator, &emptyQuoted);
        EXPECT_EQ(consumed, c.consumed);
        ASSERT_LE(0, start);
        ASSERT_LE(start, end);
        ASSERT_LE(end, static_cast<int>(text.size()));
        EXPECT_EQ(text.substr(start, end - start), c.token);
        EXPECT_EQ(separator, c.separator);
        EXPECT_EQ(emptyQuoted, c.emptyQuoted);
    }
}

TEST(KFbxAsciiTokenizerTest, ReadsOnlyTheGivenLength) {
    // The text after the given length (here a colon and a quote) must not change the result.
    const char text[] = "abc def: \"";
    int start = 0;
    int end = 0;
    char separator = 0;
    bool emptyQuoted = false;
    EXPECT_EQ(3, KFbxAsciiTokenizer::ScanAsciiToken(text, 7, &start, &end, &separator, &emptyQuoted));
    EXPECT_EQ(' ', separator);
    EXPECT_EQ(3, end);

    // Zero bytes are ordinary characters.
    const char withZero[] = {'a', '\0', 'b', ','};
    EXPECT_EQ(3, KFbxAsciiTokenizer::ScanAsciiToken(withZero, 4, &start, &end, &separator, &emptyQuoted));
    EXPECT_EQ(3, end);
    EXPECT_EQ(',', separator);
}

TEST(KFbxAsciiTokenizerTest, EmptyAndNullTextsGiveNothing) {
    int start = 5;
    int end = 5;
    char separator = 0;
    bool emptyQuoted = true;
    EXPECT_EQ(0, KFbxAsciiTokenizer::ScanAsciiToken(nullptr, 4, &start, &end, &separator, &emptyQuoted));
    EXPECT_EQ(0, start);
    EXPECT_EQ(0, end);
    EXPECT_EQ(' ', separator);
    EXPECT_FALSE(emptyQuoted);
    EXPECT_EQ(0, KFbxAsciiTokenizer::ScanAsciiToken("x", 0, nullptr, nullptr, nullptr, nullptr));
}

// Cuts a whole line into its tokens, with or without the colon-search memory.
std::vector<std::string> ScanLine(const std::string& line, bool remember) {
    std::vector<std::string> tokens;
    int position = 0;
    int searchedTo = -1;
    while (position < static_cast<int>(line.size())) {
        int start = 0;
        int end = 0;
        char separator = 0;
        bool emptyQuoted = false;
        int shifted = searchedTo >= position ? searchedTo - position : -1;
        int used = KFbxAsciiTokenizer::ScanAsciiToken(line.data() + position, static_cast<int>(line.size()) - position,
                                                      &start, &end, &separator, &emptyQuoted,
                                                      remember ? &shifted : nullptr);
        searchedTo = shifted >= 0 ? position + shifted : -1;
        tokens.push_back(line.substr(position + start, end - start) + separator);
        position += used + 1;
    }
    return tokens;
}

TEST(KFbxAsciiTokenizerTest, ColonSearchMemoryChangesNoToken) {
    const std::string lines[] = {
        "a b c d: e f, g h \"i: j\" k l: m",
        "Lcl Translation: 1 2 3,Lcl Rotation: 4",
        "x y z",
        "p q @ r s: t",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(ScanLine(line, true), ScanLine(line, false));
    }
    EXPECT_EQ(ScanLine("a b c d: e", true), (std::vector<std::string>{"a b c d:", "e "}));
}

TEST(KFbxAsciiTokenizerTest, FindNameColonStopsAtQuotesCommasAtSignsAndLineEnds) {
    const std::string text = "a b:c";
    EXPECT_EQ(3, KFbxAsciiTokenizer::FindNameColon(text.data(), 5, 1));
    EXPECT_EQ(3, KFbxAsciiTokenizer::FindNameColon(text.data(), 5, 3));
    EXPECT_EQ(-1, KFbxAsciiTokenizer::FindNameColon(text.data(), 3, 1));  // the colon lies beyond the length
    EXPECT_EQ(-1, KFbxAsciiTokenizer::FindNameColon("a \"b:c", 6, 1));
    EXPECT_EQ(-1, KFbxAsciiTokenizer::FindNameColon("a ,b:c", 6, 1));
    EXPECT_EQ(-1, KFbxAsciiTokenizer::FindNameColon("a @b:c", 6, 1));
    EXPECT_EQ(-1, KFbxAsciiTokenizer::FindNameColon("a \nb:c", 6, 1));
    EXPECT_EQ(-1, KFbxAsciiTokenizer::FindNameColon("a ;b:c", 6, 1));  // a comment
    EXPECT_EQ(5, KFbxAsciiTokenizer::FindNameColon("a b;c:", 6, 1));   // ';' inside a word is text
    EXPECT_EQ(-1, KFbxAsciiTokenizer::FindNameColon(text.data(), 5, -1));
    EXPECT_EQ(-1, KFbxAsciiTokenizer::FindNameColon(text.data(), 5, 5));
    EXPECT_EQ(-1, KFbxAsciiTokenizer::FindNameColon(nullptr, 5, 0));

    int stop = -1;
    EXPECT_EQ(-1, KFbxAsciiTokenizer::FindNameColon("a b,c:", 6, 1, &stop));
    EXPECT_EQ(3, stop);
    EXPECT_EQ(-1, KFbxAsciiTokenizer::FindNameColon("a bc", 4, 1, &stop));
    EXPECT_EQ(4, stop);
}

TEST(KFbxAsciiTokenizerTest, ASemicolonBeginsACommentWhereATokenWouldStart) {
    // Each text ends with the ';' asked about.
    struct Case {
        const char* m_text;
        bool m_comment;
    };
    const Case cases[] = {
        {"1,;", true},    {"1, \t;", true}, {"V:;", true},  {"V: 1 ;", true}, {"\"a\" ;", true}, {"1\r;", true},
        {"a;", false},    {"\"a\";", false}, {";", false},   {"  ;", false},   {"x\n ;", false}, {"{ ;", false},
        {"} ;", false},
    };
    for (const Case& c : cases) {
        const std::string text = c.m_text;
        EXPECT_EQ(c.m_comment, KFbxAsciiTokenizer::BeginsComment(text.data(), static_cast<int64_t>(text.size() - 1)))
            << text;
    }
}

}  // namespace

// Tests of KFbxAsciiParser: the scope reader's lines, sub-block positions and the first line.
#include "fbx/KFbxAsciiParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/KStreamWrapper.h"

namespace {

// An ASCII text served by a stream over its own bytes.
class TextStream {
public:
    explicit TextStream(std::string text) : m_text(std::move(text)) {
        EXPECT_TRUE(m_stream.OpenMemory(m_text.data(), static_cast<int64_t>(m_text.size())));
    }
    KStreamWrapper* Get() { return &m_stream; }
    const std::string& Text() const { return m_text; }
    // File offset of the character after the n-th (from 0) '{' of the text.
    int64_t AfterBrace(int n) const {
        size_t at = std::string::npos;
        for (int k = 0; k <= n; ++k) {
            at = m_text.find('{', at == std::string::npos ? 0 : at + 1);
        }
        return static_cast<int64_t>(at) + 1;
    }

private:
    std::string m_text;
    KStreamWrapper m_stream;
};

// The scope's tokens as "N:name", "V:value" and "B:offset".
std::string Block(int64_t offset) {
    return "B:" + std::to_string(offset);
}

// `text` (optional) holds the stream's bytes.
std::vector<std::string> Tokens(KStreamWrapper* stream, int64_t start, const std::string* text = nullptr) {
    KFbxAsciiParser parser(stream, start);
    std::vector<std::string> out;
    KFbxAsciiParser::Token token;
    while (parser.NextToken(&token)) {
        switch (token.m_kind) {
        case KFbxAsciiParser::eName:
            out.push_back("N:" + std::string(token.m_text, token.m_length));
            break;
        case KFbxAsciiParser::eValue:
            out.push_back("V:" + std::string(token.m_text, token.m_length));
            break;
        case KFbxAsciiParser::eSubBlock:
            out.push_back("B:" + std::to_string(token.m_offset));
            break;
        }
    }
    EXPECT_TRUE(parser.IsScopeEnded());
    // Read from the same bytes in place, the scope gives the same tokens.
    if (text != nullptr) {
        KFbxAsciiParser inMemory(stream, start);
        inMemory.SetMemory(text->data(), static_cast<int64_t>(text->size()), nullptr, false);
        std::vector<std::string> fromMemory;
        while (inMemory.NextToken(&token)) {
            std::string text(token.m_text, static_cast<size_t>(token.m_length));
            fromMemory.push_back(token.m_kind == KFbxAsciiParser::eName    ? "N:" + text
                                 : token.m_kind == KFbxAsciiParser::eValue ? "V:" + text
                                                                           : Block(token.m_offset));
        }
        EXPECT_TRUE(inMemory.IsScopeEnded());
        EXPECT_EQ(out, fromMemory);
    }
    return out;
}

std::vector<std::string> Tokens(TextStream& file, int64_t start) {
    return Tokens(file.Get(), start, &file.Text());
}

using Strings = std::vector<std::string>;

TEST(KFbxAsciiParserTest, ScopeKeepsItsOwnLevelAndMarksNestedBlocks) {
    TextStream file(
        "; FBX 6.1.0 project file\n"
        "; a comment { with braces }\n"
        "\n"
        "Objects:  {\n"
        "\tModel: \"Model::Cube\", \"Mesh\" {\n"
        "\t\tVersion: 232\n"
        "\t}\n"
        "\tVertices: 1.5,-2,\n"
        "\t\t3e-05 , 4\n"
        "}\n"
        "Takes: \"Take 001\"\n");
    EXPECT_EQ(Tokens(file, 0), (Strings{"N:Objects", Block(file.AfterBrace(1)), "N:Takes", "V:Take 001"}));
    // The comment's braces count for nothing: brace 0 is in the comment.
    EXPECT_EQ(Tokens(file, file.AfterBrace(1)),
              (Strings{"N:Model", "V:Model::Cube", "V:Mesh", Block(file.AfterBrace(2)), "N:Vertices", "V:1.5", "V:-2",
                       "V:3e-05", "V:4"}));
    EXPECT_EQ(Tokens(file, file.AfterBrace(2)), (Strings{"N:Version", "V:232"}));
}

TEST(KFbxAsciiParserTest, RecordedBlockEndsMatchTheirBraces) {
    // The root's pass notes where every nested block ends, at any depth, on short lines and
    // long ones (read a word at a time); blocks the text leaves open have no end.
    const std::string longLine(150, 'x');
    const std::string text = "Top: {\n A: {\n  B: {" + longLine + "}\n  C: {\n   D: {}, F: {" + longLine +
                             "{}}\n  }\n }\n G: {}\n E: {\n  H: {}\n";
    // Each opening's matching brace, found by a plain walk (the text holds no quote or comment).
    KFbxAsciiParser::BlockEnds expected;
    std::vector<size_t> open;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            open.push_back(expected.size());
            expected.emplace_back(static_cast<int64_t>(i) + 1, -1);
        } else if (text[i] == '}') {
            expected[open.back()].second = static_cast<int64_t>(i);
            open.pop_back();
        }
    }
    TextStream file(text);
    KFbxAsciiParser::BlockEnds ends;
    KFbxAsciiParser parser(file.Get(), 0);
    parser.SetMemory(text.data(), static_cast<int64_t>(text.size()), &ends, true);
    KFbxAsciiParser::Token token;
    while (parser.NextToken(&token)) {
    }
    ASSERT_EQ(expected.size(), ends.size());
    for (size_t k = 0; k < ends.size(); ++k) {
        EXPECT_EQ(expected[k].first, ends[k].first) << "block " << k;
        if (expected[k].second >= 0) {
            EXPECT_EQ(expected[k].second, ends[k].second) << "block " << k;
        } else {
            EXPECT_LT(ends[k].second, 0) << "block " << k << " is left open";
        }
    }
}

TEST(KFbxAsciiParserTest, TextBeforeAClosingBraceOnItsLineIsKept) {
    TextStream file("A: {B: 1} C: 2\nD: {\n\tE: 3 }\nF: {G: {H: 4}}, 5\n");
    EXPECT_EQ(Tokens(file, 0), (Strings{"N:A", Block(file.AfterBrace(0)), "N:C", "V:2", "N:D",
                                              Block(file.AfterBrace(1)), "N:F", Block(file.AfterBrace(2)), "V:5"}));
    EXPECT_EQ(Tokens(file, file.AfterBrace(0)), (Strings{"N:B", "V:1"}));
    EXPECT_EQ(Tokens(file, file.AfterBrace(1)), (Strings{"N:E", "V:3"}));
    EXPECT_EQ(Tokens(file, file.AfterBrace(2)), (Strings{"N:G", Block(file.AfterBrace(3))}));
    EXPECT_EQ(Tokens(file, file.AfterBrace(3)), (Strings{"N:H", "V:4"}));
}

TEST(KFbxAsciiParserTest, FileTextCannotForgeASubBlockPosition) {
    // In a flattened text with positions written into it, "12@" would read as a sub-block at 12.
    TextStream file("Evil: 12@, 34 @\nName: \"x\" 7@\nGood: {\n}\n");
    EXPECT_EQ(Tokens(file, 0), (Strings{"N:Evil", "V:12@", "V:34", "V:@", "N:Name", "V:x", "V:7@", "N:Good",
                                              Block(file.AfterBrace(0))}));
}

TEST(KFbxAsciiParserTest, LinesOfAnyLengthAreReadWhole) {
    // Far longer than any read chunk: no number may be cut in two.
    const int count = 30000;
    std::string line = "Vertices: ";
    for (int i = 0; i < count; ++i) {
        line += (i == 0 ? "" : ",") + std::to_string(100000 + i) + ".25";
    }
    std::string quoted(70000, 'q');
    TextStream file(line + "\nText: \"" + quoted + "\"\nLast: 1");
    KFbxAsciiParser parser(file.Get(), 0);
    KFbxAsciiParser::Token token;
    ASSERT_TRUE(parser.NextToken(&token));
    EXPECT_EQ(KFbxAsciiParser::eName, token.m_kind);
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(parser.NextToken(&token));
        ASSERT_EQ(KFbxAsciiParser::eValue, token.m_kind);
        ASSERT_EQ(std::to_string(100000 + i) + ".25", std::string(token.m_text, token.m_length)) << "value " << i;
    }
    ASSERT_TRUE(parser.NextToken(&token));
    EXPECT_STREQ("Text", token.m_text);
    ASSERT_TRUE(parser.NextToken(&token));
    EXPECT_EQ(quoted, std::string(token.m_text, token.m_length));
    ASSERT_TRUE(parser.NextToken(&token));
    EXPECT_STREQ("Last", token.m_text);
    ASSERT_TRUE(parser.NextToken(&token));
    EXPECT_STREQ("1", token.m_text);  // the last line has no line feed
    EXPECT_FALSE(parser.NextToken(&token));
}

TEST(KFbxAsciiParserTest, QuotedBracesAndLineEndings) {
    // Braces inside quotes open nothing; a quote left open ends with its line, and so do the
    // braces it holds. CR LF line ends and blank lines read like plain ones.
    TextStream file(
        "Text: \"a { b\"\r\n"
        "\r\n"
        "Open: \"x { y\r\n"
        "   ; comment after blanks\r\n"
        "Next: 1,2\r\n");
    EXPECT_EQ(Tokens(file, 0), (Strings{"N:Text", "V:a { b", "N:Open", "V:x { y", "N:Next", "V:1", "V:2"}));
}

TEST(KFbxAsciiParserTest, ScopeEndsAtAStrayBraceOrTheEndOfTheData) {
    TextStream file("A: 1\n}\nB: 2\n");
    EXPECT_EQ(Tokens(file, 0), (Strings{"N:A", "V:1"}));
    TextStream open("A: {\n\tB: 1\n\tC: {\n");
    EXPECT_EQ(Tokens(open, 0), (Strings{"N:A", Block(open.AfterBrace(0))}));
    EXPECT_EQ(Tokens(open, open.AfterBrace(0)), (Strings{"N:B", "V:1", "N:C", Block(open.AfterBrace(1))}));
    EXPECT_EQ(Tokens(open, open.AfterBrace(1)), Strings{});
}

TEST(KFbxAsciiParserTest, ASemicolonAfterABraceStartsNoComment) {
    // The parent counts the closing brace on this line, so the child must see it too.
    TextStream file("A: { ;x }\nB: 2\n");
    EXPECT_EQ(Tokens(file, 0), (Strings{"N:A", Block(file.AfterBrace(0)), "N:B", "V:2"}));
    EXPECT_EQ(Tokens(file, file.AfterBrace(0)), (Strings{"V:;x"}));
}

TEST(KFbxAsciiParserTest, ASemicolonWhereAValueWouldStartBeginsACommentToTheLineEnd) {
    struct Case {
        const char* m_text;
        Strings m_tokens;
    };
    const Case cases[] = {
        // Comments after the separators of a value list that goes on over lines.
        {"V: 1,2, ; c\n  3, ; c\n  4\nW: 5\n", {"N:V", "V:1", "V:2", "V:3", "V:4", "N:W", "V:5"}},
        {"V:;c\nW: 1 ;c\n", {"N:V", "N:W", "V:1"}},
        {"V: \"a\" ; c\n", {"N:V", "V:a"}},
        // A colon in the comment names nothing; a name with a blank still does.
        {"V: 1 ; note: x\nLcl Translation: 2 ;c\n", {"N:V", "V:1", "N:Lcl Translation", "V:2"}},
        // Quotes and braces in a comment count for nothing.
        {"V: 1, ; \"c { x\nW: 2 ; }\nX: 3\n", {"N:V", "V:1", "N:W", "V:2", "N:X", "V:3"}},
        // Inside quotes or inside a word, ';' is text.
        {"V: \"a;b\", \"c ; d\", a;b, 1;2, \"e\";f\n", {"N:V", "V:a;b", "V:c ; d", "V:a;b", "V:1;2", "V:e"}},
        {"V: 1\r ;c\r\n", {"N:V", "V:1"}},
    };
    for (const Case& c : cases) {
        TextStream file(c.m_text);
        EXPECT_EQ(Tokens(file, 0), c.m_tokens) << c.m_text;
    }
    // The comment's brace opens no block, in the parent and in the child alike.
    TextStream file("A: {\n B: 1, ; {\n C: 2 ;\"}\n}\nD: 3\n");
    EXPECT_EQ(Tokens(file, 0), (Strings{"N:A", Block(file.AfterBrace(0)), "N:D", "V:3"}));
    EXPECT_EQ(Tokens(file, file.AfterBrace(0)), (Strings{"N:B", "V:1", "N:C", "V:2"}));
}

TEST(KFbxAsciiParserTest, IndentsOfAnyLengthAndMixReadAsNothing) {
    // Indents shorter than, as long as and longer than a run read at once, of blanks and tabs
    // mixed, before values, comments, names with blanks, line breaks and the end of the data.
    const std::string blanks16(16, ' ');
    const std::string mixed = "\t \t\t   \t \t\t  \t \t\t\t \t  ";
    struct Case {
        std::string m_text;
        Strings m_tokens;
    };
    const Case cases[] = {
        {"V: 1,\n" + blanks16 + "2,\n" + mixed + "3\n\t \tW: 4\n", {"N:V", "V:1", "V:2", "V:3", "N:W", "V:4"}},
        {"V: 1\n" + mixed + "; comment \"{\n" + blanks16 + "Lcl Translation: 2\n", {"N:V", "V:1", "N:Lcl Translation", "V:2"}},
        {"V: 1\n" + mixed + "\r\n" + blanks16 + "\r\n \t W: 2\r\n", {"N:V", "V:1", "N:W", "V:2"}},
        {"V: 1\n" + blanks16 + mixed + "\"a b\"," + mixed + "x\n" + mixed, {"N:V", "V:1", "V:a b", "V:x"}},
    };
    for (const Case& c : cases) {
        TextStream file(c.m_text);
        EXPECT_EQ(Tokens(file, 0), c.m_tokens) << c.m_text;
    }
    TextStream file("A: {\n" + mixed + "B: 1\n" + blanks16 + "}\n" + mixed + "C: 2\n");
    EXPECT_EQ(Tokens(file, 0), (Strings{"N:A", Block(file.AfterBrace(0)), "N:C", "V:2"}));
    EXPECT_EQ(Tokens(file, file.AfterBrace(0)), (Strings{"N:B", "V:1"}));
}

TEST(KFbxAsciiParserTest, UnreachableScopesReadNothing) {
    TextStream file("A: 1\n");
    EXPECT_EQ(Tokens(file, 100), Strings{});
    EXPECT_EQ(Tokens(file, -1), Strings{});
    EXPECT_EQ(Tokens(nullptr, 0), Strings{});
    KStreamWrapper closed;
    EXPECT_EQ(Tokens(&closed, 0), Strings{});
    KFbxAsciiParser parser(file.Get(), 0);
    EXPECT_FALSE(parser.NextToken(nullptr));
}

TEST(KFbxAsciiParserTest, ReadAsciiScopeSkipsLinesWithNothingAtItsLevel) {
    TextStream file("; comment\nA: {\n\tB: 1\n\tC: 2\n}\n\nD: 3\n");
    KFbxAsciiParser parser(file.Get(), 0);
    EXPECT_TRUE(parser.ReadAsciiScope());  // "A: {"
    EXPECT_TRUE(parser.ReadAsciiScope());  // "D: 3": the nested lines are passed over
    EXPECT_FALSE(parser.ReadAsciiScope());
    EXPECT_TRUE(parser.IsScopeEnded());
    EXPECT_FALSE(parser.ReadAsciiScope());
}

struct HeaderCase {
    std::string line;
    bool valid;
    int version;
};

std::string OldProduct() {
    // The product word of the format's oldest files.
    const char bytes[] = {0x46, 0x69, 0x6C, 0x6D, 0x62, 0x6F, 0x78};
    return std::string(bytes, sizeof bytes);
}

TEST(KFbxAsciiParserTest, HeaderLineGivesTheVersion) {
    const HeaderCase cases[] = {
        {"; FBX 6.1.0 project file\n", true, 6100},
        {"; FBX 6.0.0 project file\r\n", true, 6000},
        {"; FBX 5.8.0 Project FILE", true, 5800},
        {"; FBX 7.5.0 project file\n", true, 7500},
        {";FBX 6.1 project file\n", true, 6100},
        {"; FBX 6.13.125 project file\n", true, 6325},  // minor mod 10, revision mod 100
        {"; " + OldProduct() + " 4.5 project file\n", true, 4050},
        {"; " + OldProduct() + " 2.7 project file\n", true, 2001},
        {"; " + OldProduct() + " 1.5 project file\n", true, 1000},
        {"; " + OldProduct() + " 4.6 project file\n", true, 4600},
        {"; " + OldProduct() + " 4.5.0 project file\n", true, 4500},  // fixed versions: two-part form only
        {"; FBX 4.5 project file\n", true, 4500},
        // Numbers too long for 32 bits saturate; the major number is then reduced modulo 4294966.
        {"; FBX 99999999999999999999.1.0 project file\n", true, 647100},
        {"; FBX -99999999999999999999.0.0 project file\n", true, 648000},
        {"; FBX 6.1.0 project files\n", false, 0},
        {"# FBX 6.1.0 project file\n", false, 0},
        {"; FBX 6,1,0 project file\n", false, 0},
        {"; FBX 6.1.0 project\n", false, 0},
        {"; FBX project file\n", false, 0},
        {"FBXHeaderExtension:  {\n", false, 0},
        {"", false, 0},
        // Only the first 63 characters count: the words fall outside them here.
        {"; FBX-with-a-product-word-long-enough-to-push-the-rest-out 6.1.0 project file\n", false, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.line);
        int version = -7;
        EXPECT_EQ(c.valid, KFbxAsciiParser::ParseHeaderLine(c.line.c_str(), &version));
        EXPECT_EQ(c.valid ? c.version : -7, version);
    }
    int version = 0;
    EXPECT_FALSE(KFbxAsciiParser::ParseHeaderLine(nullptr, &version));
    EXPECT_FALSE(KFbxAsciiParser::ParseHeaderLine("; FBX 6.1.0 project file", nullptr));
}

TEST(KFbxAsciiParserTest, ReadHeaderLineLeavesThePositionWhereItWas) {
    TextStream file("; FBX 6.1.0 project file\nA: 1\n");
    int version = 0;
    ASSERT_TRUE(KFbxAsciiParser::ReadHeaderLine(file.Get(), &version));
    EXPECT_EQ(6100, version);
    EXPECT_EQ(0, file.Get()->Tell());

    TextStream missing("FBXHeaderExtension:  {\n}\n");
    ASSERT_TRUE(missing.Get()->SeekTo(3));
    EXPECT_FALSE(KFbxAsciiParser::ReadHeaderLine(missing.Get(), &version));
    EXPECT_EQ(3, missing.Get()->Tell());

    TextStream empty("");
    EXPECT_FALSE(KFbxAsciiParser::ReadHeaderLine(empty.Get(), &version));
    EXPECT_FALSE(KFbxAsciiParser::ReadHeaderLine(nullptr, &version));
}

}  // namespace

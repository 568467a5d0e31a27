// Tests of the line sinks: tree order of the text sink, texts shown whatever their encoding, locale-free numbers.
#include "viewer/ViewerLineSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/CommaLocale.h"

namespace {

TEST(ViewerLineSink, TextSinkWritesTheTreeInOrderWhereverLinesWereAppended) {
    viewer::TextLineSink sink;
    EXPECT_EQ("", sink.Text());
    const viewer::LineId root = sink.AddRoot("Root");
    const viewer::LineId first = sink.AppendLine(root, "first");
    const viewer::LineId second = sink.AppendLine(root, "second");
    sink.AppendLine(second, "second.a");
    // Appended to an earlier line after later ones: it still lists under its parent.
    sink.AppendLine(first, "first.a");
    sink.AppendFormat(first, "first.%c", 'b');
    EXPECT_EQ("Root\n  first\n    first.a\n    first.b\n  second\n    second.a\n", sink.Text());
    EXPECT_EQ(6u, sink.GetLineCount());

    // No parent, no line.
    EXPECT_FALSE(sink.AppendLine(viewer::LineId(), "lost").IsOk());
    EXPECT_FALSE(sink.AppendFormat(viewer::LineId(), "%s", "lost").IsOk());
    EXPECT_FALSE(sink.AppendLine(viewer::LineId{1000}, "lost").IsOk());
    EXPECT_EQ(6u, sink.GetLineCount());
}

TEST(ViewerLineSink, TextSinkListsSeveralRootsAndClimbsBackOverManyLevels) {
    viewer::TextLineSink sink;
    const viewer::LineId first = sink.AddRoot("A");
    viewer::LineId deepest = first;
    for (const char* text : {"b", "c", "d"}) {
        deepest = sink.AppendLine(deepest, text);
    }
    const viewer::LineId second = sink.AddRoot("E");
    sink.AppendLine(first, "f");
    sink.AppendLine(deepest, "");
    sink.AppendLine(second, "g");
    EXPECT_EQ("A\n  b\n    c\n      d\n        \n  f\nE\n  g\n", sink.Text());
    EXPECT_EQ(8u, sink.GetLineCount());
}

TEST(ViewerLineSink, TextSinkKeepsEveryLineWholeAmongManyAndLongOnes) {
    // Many lines, one of 70,000 bytes; then a line under the first of them and one more under the
    // last.
    viewer::TextLineSink sink;
    const viewer::LineId root = sink.AddRoot("Root");
    const std::string longText(70000, 'y');
    std::string expected = "Root\n";
    viewer::LineId first, last;
    for (int i = 0; i < 5000; ++i) {
        const std::string text = i == 4500 ? longText : std::to_string(i) + std::string(20, 'z');
        last = sink.AppendLine(root, text.c_str());
        first = i == 0 ? last : first;
        expected += "  " + text + "\n";
    }
    EXPECT_EQ(5001u, sink.GetLineCount());
    EXPECT_EQ(expected, sink.Text());

    sink.AppendLine(first, "late");
    sink.AppendLine(last, "last");
    expected.insert(expected.find('\n', 5) + 1, "    late\n");
    EXPECT_EQ(expected + "    last\n", sink.Text());
}

TEST(ViewerLineSink, TextSinkKeepsRepeatedTextsApartFromTextsOfTheSameShape) {
    // Texts that repeat, beside texts of the same length and the same first and last bytes that
    // differ in the middle; then a repeated text under an earlier line.
    viewer::TextLineSink sink;
    const viewer::LineId root = sink.AddRoot("Root");
    std::string expected = "Root\n";
    viewer::LineId first;
    for (int i = 0; i < 6000; ++i) {
        const std::string text = "Min Limit " + std::to_string(i % 3) + std::string(i % 50 == 1 ? 3000 : 9, '.') + "Value";
        const viewer::LineId line = sink.AppendLine(root, text.c_str());
        first = i == 0 ? line : first;
        expected += "  " + text + "\n";
    }
    for (const char* text : {"Limit: abc", "Limit: abc", "Limit: aXc", "short", "short", ""}) {
        sink.AppendLine(root, text);
        expected += "  " + std::string(text) + "\n";
    }
    EXPECT_EQ(expected, sink.Text());

    sink.AppendLine(first, "Min Limit 0.........Value");
    expected.insert(expected.find('\n', 5) + 1, "    Min Limit 0.........Value\n");
    EXPECT_EQ(expected, sink.Text());
}

TEST(ViewerLineSink, TextSinkIndentsUpToItsLevelCapThenWritesTheLevelAsANumber) {
    // A chain three levels past the cap, then a line back at level 1.
    const uint32_t cap = viewer::TextLineSink::kIndentLevels;
    viewer::TextLineSink sink;
    const viewer::LineId root = sink.AddRoot("Root");
    viewer::LineId deep = root;
    std::string expected = "Root\n";
    for (uint32_t level = 1; level <= cap + 3; ++level) {
        deep = sink.AppendLine(deep, "n");
        const std::string mark = level > cap ? "[" + std::to_string(level) + "] " : "";
        expected += std::string(2 * std::min(level, cap), ' ') + mark + "n\n";
    }
    sink.AppendLine(root, "back");
    expected += "  back\n";
    const std::string text = sink.Text();
    EXPECT_EQ(expected, text);
    // Around the cap, as a reader sees it.
    const std::string blanks(2 * cap, ' ');
    EXPECT_NE(std::string::npos, text.find("\n" + blanks + "n\n" + blanks + "[" + std::to_string(cap + 1) + "] n\n" +
                                           blanks + "[" + std::to_string(cap + 2) + "] n\n"));
    EXPECT_FALSE(sink.HasLostLines());
}

TEST(ViewerLineSink, TextSinkWritesWhatATreeOfTheSameAppendsWouldList) {
    // Lines under any earlier line (the last, an ancestor of it, or one long closed), roots among
    // them, and few texts, so that lines of the same text stand at many levels.
    struct Line {
        std::string text;
        std::vector<size_t> children;
    };
    std::vector<Line> lines;
    std::vector<size_t> roots;
    std::vector<viewer::LineId> ids;
    viewer::TextLineSink sink;
    uint32_t seed = 7;
    for (size_t i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t pick = seed >> 16;
        const std::string text = "t" + std::to_string(pick % 5);
        lines.push_back(Line{text, {}});
        if (i == 0 || pick % 97 == 0) {
            roots.push_back(i);
            ids.push_back(sink.AddRoot(text.c_str()));
            continue;
        }
        // Mostly the last line or a near line before it, sometimes any line.
        const size_t parent = pick % 4 == 0 ? pick % i : i - 1 - pick % std::min<size_t>(i, 3);
        lines[parent].children.push_back(i);
        ids.push_back(sink.AppendLine(ids[parent], text));
    }
    std::string expected;
    const auto list = [&](const auto& self, size_t line, size_t depth) -> void {
        expected += std::string(2 * std::min<size_t>(depth, viewer::TextLineSink::kIndentLevels), ' ');
        if (depth > viewer::TextLineSink::kIndentLevels) {
            expected += "[" + std::to_string(depth) + "] ";
        }
        expected += lines[line].text + "\n";
        for (const size_t child : lines[line].children) {
            self(self, child, depth + 1);
        }
    };
    for (const size_t root : roots) {
        list(list, root, 0);
    }
    EXPECT_EQ(3000u, sink.GetLineCount());
    EXPECT_EQ(expected, sink.Text());
}

TEST(ViewerLineSink, TextsAreShownAsUtf8Cp932OrLatin1AndNeverLost) {
    struct Case {
        const char* bytes;
        const char* shown;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"日本語 ✓ \xF0\x9F\x98\x80", "日本語 ✓ \xF0\x9F\x98\x80"},   // valid UTF-8 kept
        {"\x83\x65\x83\x58\x83\x67", "テスト"},                     // code page 932
        {"Caf\xE9", "Caf\xC3\xA9"},                                  // neither: Latin-1
        {"Eight by Caf\xE9", "Eight by Caf\xC3\xA9"},              // past eight bytes too
        {"\xC0\xAF\xFF", "\xC3\x80\xC2\xAF\xC3\xBF"},                // overlong UTF-8 is not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},                // nor is a surrogate
        {"", ""},
    };
    for (const Case& c : cases) {
        viewer::TextLineSink sink;
        sink.AppendLine(sink.AddRoot(c.bytes), c.bytes);
        EXPECT_EQ(std::string(c.shown) + "\n  " + c.shown + "\n", sink.Text()) << c.shown;
    }
}

TEST(ViewerLineSink, NumbersKeepTheirPointInAnyLocaleAndLongLinesAreWhole) {
    testsupport::CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << "no de_DE locale on this machine";
    viewer::TextLineSink sink;
    const viewer::LineId root = sink.AddRoot("Root");
    sink.AppendFormat(root, "Roll: %lf %9.4f", 1.5, -2.25);
    const std::string longText(5000, 'x');
    sink.AppendFormat(root, "%s", longText.c_str());
    EXPECT_EQ("Root\n  Roll: 1.500000   -2.2500\n  " + longText + "\n", sink.Text());
}

}  // namespace

// A text sink that finds no memory for the lines whose text starts with '!'.
class RefusingTextSink : public viewer::TextLineSink {
protected:
    viewer::LineId DoAddRoot(std::string_view utf8) override { return TextLineSink::DoAddRoot(Checked(utf8)); }
    viewer::LineId DoAppendLine(viewer::LineId parent, std::string_view utf8) override {
        return TextLineSink::DoAppendLine(parent, Checked(utf8));
    }

private:
    static std::string_view Checked(std::string_view utf8) {
        if (!utf8.empty() && utf8[0] == '!') {
            throw std::bad_alloc();
        }
        return utf8;
    }
};

TEST(ViewerLineSink, LostLinesAreCountedWithThoseUnderThemAndHeadTheText) {
    RefusingTextSink sink;
    const viewer::LineId root = sink.AddRoot("Root");
    sink.AppendLine(root, "kept");
    const viewer::LineId lost = sink.AppendLine(root, "!heading");
    EXPECT_TRUE(lost.IsLost());
    EXPECT_FALSE(lost.IsOk());
    // Every way of appending under a lost line loses one more line.
    EXPECT_TRUE(sink.AppendLine(lost, "detail").IsLost());
    EXPECT_TRUE(sink.AppendFormat(sink.AppendLine(lost, "group"), "%d", 1).IsLost());
    // No parent at all is the caller's doing, not a lost line.
    EXPECT_FALSE(sink.AppendLine(viewer::LineId(), "none").IsLost());
    sink.AppendLine(sink.AppendLine(root, "after"), "!last");
    EXPECT_EQ(5u, sink.GetLostLineCount());
    EXPECT_EQ(3u, sink.GetLineCount());
    // The text sink says it at its head, whatever a branch is told.
    sink.ShowLostLines(root, sink.GetLostLineCount());
    EXPECT_EQ("Error: 5 lines lost for lack of memory\nRoot\n  kept\n  after\n", sink.Text());

    // A display function that stopped short counts as one line.
    RefusingTextSink walk;
    walk.AddRoot("Root");
    walk.MarkLinesLost();
    EXPECT_EQ("Error: 1 line lost for lack of memory\nRoot\n", walk.Text());

    RefusingTextSink rootless;
    EXPECT_TRUE(rootless.AppendLine(rootless.AddRoot("!Root"), "child").IsLost());
    EXPECT_EQ("Error: 2 lines lost for lack of memory\n", rootless.Text());
}

TEST(ViewerLineSink, TheLostLinesLineNamesItsCount) {
    char buffer[64];
    EXPECT_EQ("Error: 1 line lost for lack of memory", viewer::LostLinesLine(1, buffer));
    EXPECT_EQ("Error: 2 lines lost for lack of memory", viewer::LostLinesLine(2, buffer));
    EXPECT_EQ("Error: 18446744073709551615 lines lost for lack of memory", viewer::LostLinesLine(SIZE_MAX, buffer));
}

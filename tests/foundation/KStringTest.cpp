// Tests of KString: storage boundaries, aliasing, the invalid state, search, tokens and numbers.
#include "foundation/KString.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {

// True when the characters live inside the string object itself (the inline buffer).
bool IsInline(const KString& s) {
    // Both addresses are turned into integers because ordering pointers into unrelated objects
    // with < gives no specified result. The range is half open, so a heap block that begins right
    // after the object does not count as inline.
    const auto address = reinterpret_cast<uintptr_t>(s.Buffer());
    const auto begin = reinterpret_cast<uintptr_t>(&s);
    return address >= begin && address < begin + sizeof(KString);
}

// A text of `count` distinct-looking characters, so a misplaced copy shows.
std::string Pattern(int count) {
    std::string text;
    // The letters repeat after 26, so Pattern(28) ends in "zab". A copy shifted by a number of
    // places that is not a multiple of 26 gives a different text.
    for (int i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

TEST(KString, InvalidFromNullReadsAsEmpty) {
    const KString invalid(static_cast<const char*>(nullptr));
    EXPECT_FALSE(invalid.IsOK());
    EXPECT_STREQ("", invalid.Buffer());
    EXPECT_EQ(0, invalid.GetLen());
    // An invalid string equals an empty one under == and Compare, so IsOK() is what tells the two
    // apart. The checks below rely on that and test IsOK() next to the text.
    EXPECT_TRUE(invalid.IsEmpty());
    EXPECT_TRUE(invalid == "");
    EXPECT_TRUE(invalid == KString());
    EXPECT_TRUE(invalid == KString(static_cast<const char*>(nullptr)));
    EXPECT_EQ(0, invalid.Compare(nullptr));
    EXPECT_EQ('\0', invalid[0]);
}

TEST(KString, InvalidSpreadsThroughCopiesAndConcatenation) {
    const KString invalid(static_cast<const char*>(nullptr));
    const KString valid("abc");

    const KString copy(invalid);
    EXPECT_FALSE(copy.IsOK());
    // The old text is longer than 23 characters, so this assignment has to give up a heap block as
    // well as take over the invalid state.
    KString assigned("was valid and long enough to live on the heap, sixty-three chars");
    assigned = invalid;
    EXPECT_FALSE(assigned.IsOK());
    EXPECT_STREQ("", assigned.Buffer());

    EXPECT_FALSE((invalid + valid).IsOK());
    EXPECT_FALSE((valid + invalid).IsOK());
    EXPECT_FALSE((invalid + "x").IsOK());
    EXPECT_FALSE((invalid + 'x').IsOK());
    EXPECT_FALSE((valid + static_cast<const char*>(nullptr)).IsOK());

    // The kinds of += are applied in a row and checked once at the end. Valid pieces do not make a
    // string invalid, so if one step had revived it, the final IsOK() would show that.
    KString appended(invalid);
    appended += "more";
    appended += valid;
    appended += 'c';
    appended += 5;
    appended += 1.5f;
    EXPECT_FALSE(appended.IsOK());
    EXPECT_STREQ("", appended.Buffer());

    // The other direction: a valid left side loses its text when an invalid string or a null
    // pointer is appended, rather than treating the operand as empty.
    KString spoiled("abc");
    spoiled += invalid;
    EXPECT_FALSE(spoiled.IsOK());
    KString spoiledByNull("abc");
    spoiledByNull += static_cast<const char*>(nullptr);
    EXPECT_FALSE(spoiledByNull.IsOK());

    // Zero is a permitted argument even for an empty string (KString().Mid(0) is valid), so the
    // failure here comes from the source's state and not from a range check.
    EXPECT_FALSE(invalid.Mid(0).IsOK());
    EXPECT_FALSE(invalid.Left(0).IsOK());
    EXPECT_FALSE(invalid.Trim().IsOK());
    EXPECT_FALSE(invalid.Upper().IsOK());

    KString unreplaced(invalid);
    EXPECT_FALSE(unreplaced.FindAndReplace("", "x"));
    EXPECT_FALSE(unreplaced.IsOK());
}

TEST(KString, LeavesInvalidStateOnlyByAssignmentOrClear) {
    KString s(static_cast<const char*>(nullptr));
    // Assigning replaces the whole state, so it revives the string, whereas appending the same
    // character would leave it invalid.
    s = 'x';
    EXPECT_TRUE(s.IsOK());
    EXPECT_STREQ("x", s.Buffer());

    KString cleared(static_cast<const char*>(nullptr));
    // After Clear() the string is valid and empty, so the append that follows takes effect instead
    // of being swallowed.
    cleared.Clear();
    EXPECT_TRUE(cleared.IsOK());
    cleared += "after";
    EXPECT_STREQ("after", cleared.Buffer());

    KString emptied(static_cast<const char*>(nullptr));
    emptied = "";
    EXPECT_TRUE(emptied.IsOK());
    EXPECT_TRUE(emptied.IsEmpty());
}

TEST(KString, ConstructionFromCountsAndCharacters) {
    // With an explicit count the zero byte is ordinary data: the length is 3, although C functions
    // that read Buffer() stop after "a".
    const KString withZeros("a\0b", 3);
    EXPECT_EQ(3, withZeros.GetLen());
    EXPECT_EQ('b', withZeros[2]);
    EXPECT_STREQ("a", withZeros.Buffer());

    EXPECT_FALSE(KString(static_cast<const char*>(nullptr), 2).IsOK());
    // A negative count makes the string invalid, while a count of zero is a legitimate way to ask
    // for an empty one. The same split holds for the repeated-character constructor below.
    EXPECT_FALSE(KString("abc", -1).IsOK());
    EXPECT_TRUE(KString("abc", 0).IsOK());
    EXPECT_TRUE(KString("abc", 0).IsEmpty());

    EXPECT_STREQ("zzzz", KString('z', 4).Buffer());
    EXPECT_TRUE(KString('z', 0).IsOK());
    EXPECT_TRUE(KString('z', 0).IsEmpty());
    EXPECT_FALSE(KString('z', -1).IsOK());
}

TEST(KString, ZeroCharacterCountsAsOne) {
    KString s("abc");
    s = '\0';
    // The length is stored and not found by scanning for a terminator, so a lone zero character
    // gives length 1 even though the buffer reads as "".
    EXPECT_EQ(1, s.GetLen());
    EXPECT_STREQ("", s.Buffer());
    EXPECT_EQ(2, (KString("a") + '\0').GetLen());
}

TEST(KString, TwentyThreeCharactersInlineTwentyFourOnHeap) {
    // The lengths sit on both sides of the inline limit: 23 characters still fit in the object, 24
    // need a heap block.
    for (int length : {0, 1, 22, 23, 24, 25, 200}) {
        SCOPED_TRACE(length);
        const std::string text = Pattern(length);
        const KString s(text.c_str());
        EXPECT_EQ(length, s.GetLen());
        EXPECT_EQ(text, s.Buffer());
        EXPECT_EQ(length <= 23, IsInline(s));
        const KString copy(s);
        EXPECT_EQ(text, copy.Buffer());
        // A copy owns its own characters in both storage forms. A shared heap block would give
        // equal pointers here for lengths 24 and up.
        EXPECT_NE(s.Buffer(), copy.Buffer());
    }
}

// A move takes the heap block itself (the text does not move), copies inline characters, keeps
// an invalid source invalid, and leaves the source an empty, valid string.
TEST(KString, MovesTakeTheTextAndLeaveTheSourceEmpty) {
    for (int length : {0, 5, 23, 24, 200}) {
        SCOPED_TRACE(length);
        // Lengths above 2 get a trailing zero byte, so the sizes are 0, 6, 24, 25 and 201. A move
        // that measured the text with strlen would lose that byte, and the length 23 entry ends up
        // on the heap.
        const std::string text = Pattern(length) + std::string(length > 2 ? 1 : 0, '\0');
        KString source(text.data(), static_cast<int>(text.size()));
        // The address has to be saved before the move, since afterwards source.Buffer() refers to
        // the emptied string.
        const char* block = source.Buffer();
        KString moved(std::move(source));
        EXPECT_EQ(static_cast<int>(text.size()), moved.GetLen());
        // One byte more than the text is compared, so the terminator is checked too. A string
        // comparison would stop at the embedded zero.
        EXPECT_EQ(0, std::memcmp(text.data(), moved.Buffer(), text.size() + 1));
        if (IsInline(moved)) {
            EXPECT_NE(block, moved.Buffer());
        } else if (length > 0) {
            EXPECT_EQ(block, moved.Buffer());  // the heap block itself
        }
        EXPECT_TRUE(source.IsOK());
        EXPECT_EQ(0, source.GetLen());
        EXPECT_STREQ("", source.Buffer());

        // The target starts with 40 characters and so owns a heap block that the move assignment
        // must replace.
        KString target(Pattern(40).c_str());
        target = std::move(moved);
        EXPECT_EQ(static_cast<int>(text.size()), target.GetLen());
        EXPECT_EQ(0, std::memcmp(text.data(), target.Buffer(), text.size() + 1));
        EXPECT_EQ(0, moved.GetLen());
        // The reference names the same object without writing a self-move outright, which
        // compilers commonly warn about. Emptying the source must not happen here, because source
        // and destination are one string.
        KString& same = target;
        target = std::move(same);
        EXPECT_EQ(static_cast<int>(text.size()), target.GetLen());
    }
    KString invalid(nullptr);
    KString fromInvalid(std::move(invalid));
    EXPECT_FALSE(fromInvalid.IsOK());
    // The invalid state travels with the move: the new string takes it and the source becomes
    // valid and empty, just as a valid source would.
    EXPECT_TRUE(invalid.IsOK());
    KString assigned("x");
    assigned = KString(nullptr);
    EXPECT_FALSE(assigned.IsOK());
}

TEST(KString, AppendsCrossTheInlineBoundaryBothWays) {
    // From 22 characters the first append fills the inline buffer exactly at 23, and the second
    // needs 24 and moves the text to the heap.
    KString s(Pattern(22).c_str());
    s += 'x';
    EXPECT_TRUE(IsInline(s));
    EXPECT_EQ(Pattern(22) + "x", s.Buffer());
    s += 'y';
    EXPECT_FALSE(IsInline(s));
    EXPECT_EQ(Pattern(22) + "xy", s.Buffer());
    // Left(23) fits inline again, so the assignment has to drop the heap block and return to the
    // object's own buffer.
    s = s.Left(23);
    EXPECT_TRUE(IsInline(s));
    EXPECT_EQ(Pattern(22) + "x", s.Buffer());
    // An empty append to a full inline buffer must neither change the length nor disturb the text.
    s += "";
    EXPECT_EQ(23, s.GetLen());
}

TEST(KString, AppendedToItselfDoubles) {
    // The doubled sizes cross the limit at different points: 11 becomes 22 and stays inline, 12
    // becomes 24 and moves to the heap in the middle of the append, and 23 becomes 46.
    for (int length : {0, 3, 11, 12, 23, 31, 40, 62, 100}) {
        SCOPED_TRACE(length);
        const std::string text = Pattern(length);
        KString byString(text.c_str());
        byString += byString;
        EXPECT_EQ(text + text, byString.Buffer());

        KString byPointer(text.c_str());
        // The argument points into the buffer that may be replaced while growing, so the old
        // characters have to stay readable until they are copied.
        byPointer += byPointer.Buffer();
        EXPECT_EQ(text + text, byPointer.Buffer());

        const KString summed = KString(text.c_str()) + KString(text.c_str());
        EXPECT_EQ(text + text, summed.Buffer());
    }
    KString tail("abcdef");
    // The source starts inside the text and ends at the terminator, which the append overwrites.
    // Its length, 4, must be known before writing, or the copy would run after its own output.
    tail += tail.Buffer() + 2;
    EXPECT_STREQ("abcdefcdef", tail.Buffer());
}

TEST(KString, AssignsFromInsideItsOwnBuffer) {
    // Inline to inline, heap to heap, heap to inline: the source overlaps the destination or is
    // the block being replaced.
    for (int length : {5, 22, 23, 24, 25, 62, 63, 64, 70, 300}) {
        SCOPED_TRACE(length);
        const std::string text = Pattern(length);
        KString s(text.c_str());
        // Two characters fewer takes lengths 24 and 25 from the heap to inline (22 and 23), so the
        // block holding the source is the one being given up.
        s = s.Buffer() + 2;
        EXPECT_EQ(text.substr(2), s.Buffer());

        KString self(text.c_str());
        const KString& alias = self;
        self = alias;
        EXPECT_EQ(text, self.Buffer());

        KString mid(text.c_str());
        // Dropping a single character makes 24 the length that changes storage here. The right
        // side is a separate result object, unlike the raw pointer above.
        mid = mid.Mid(1);
        EXPECT_EQ(text.substr(1), mid.Buffer());
    }
}

TEST(KString, Substrings) {
    const KString abc("abc");
    // The validity flag is kept apart from the text because an invalid result also reads as "".
    // Mid(3) and Mid(4) on "abc" differ in that flag alone.
    struct Case {
        const char* name;
        KString result;
        bool ok;
        const char* text;
    };
    // A start equal to the length is still in range, and counts beyond the end are cut to what is
    // there, while negative arguments give an invalid string. INT_MAX guards against adding the
    // count to a position and overflowing.
    const Case cases[] = {
        {"Mid 0", abc.Mid(0), true, "abc"},
        {"Mid 1", abc.Mid(1), true, "bc"},
        {"Mid 3", abc.Mid(3), true, ""},
        {"Mid 4", abc.Mid(4), false, ""},
        {"Mid -1", abc.Mid(-1), false, ""},
        {"Left 2", abc.Left(2), true, "ab"},
        {"Left 0", abc.Left(0), true, ""},
        {"Left 10", abc.Left(10), true, "abc"},
        {"Left INT_MAX", abc.Left(INT_MAX), true, "abc"},
        {"Left -1", abc.Left(-1), false, ""},
        {"Right 2", abc.Right(2), true, "bc"},
        {"Right 10", abc.Right(10), true, "abc"},
        {"Right -1", abc.Right(-1), false, ""},
        {"Mid of empty", KString().Mid(0), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ok, c.result.IsOK());
        EXPECT_STREQ(c.text, c.result.Buffer());
    }
}

TEST(KString, CaseConversionTouchesOnlyAsciiLetters) {
    // The byte 0xE9 is a letter in some single-byte encodings, so a conversion that followed the
    // locale could change it. The hex escape ends before 'z' because 'z' is not a hex digit.
    const KString mixed("aZ09_\xE9z");
    EXPECT_STREQ("AZ09_\xE9Z", mixed.Upper().Buffer());
    EXPECT_STREQ("az09_\xE9z", mixed.Lower().Buffer());
    EXPECT_STREQ("aZ09_\xE9z", mixed.Buffer());
}

TEST(KString, CompareUsesUnsignedBytes) {
    const KString a("a");
    // 0xE9 is 233 as an unsigned byte and sorts after 'a' (97). Read as a signed char it would be
    // -23 and sort before it.
    EXPECT_EQ(-1, a.Compare("\xE9"));
    EXPECT_EQ(1, KString("\xE9").Compare("a"));
    EXPECT_EQ(0, a.Compare("a"));
    // When one text is a prefix of the other the shorter comes first, and null counts as an empty
    // text. The results are exactly -1, 0 and 1.
    EXPECT_EQ(-1, a.Compare("ab"));
    EXPECT_EQ(1, a.Compare(nullptr));
    EXPECT_EQ(1, KString("abd").Compare("abc"));
    EXPECT_EQ(0, KString("abc").CompareNoCase("ABC"));
    EXPECT_EQ(0, KString("abc").CompareNoCase("aBc"));
    // Upper-casing first puts '_' (95) after 'A' (65) although it comes before 'a' (97).
    EXPECT_EQ(1, KString("_").CompareNoCase("a"));
    EXPECT_EQ(0, KString().CompareNoCase(nullptr));
    EXPECT_TRUE(KString("abc") == KString("abc"));
    EXPECT_TRUE(KString("abc") != "abC");
    EXPECT_FALSE(KString("abc") != "abc");
}

TEST(KString, Searches) {
    const KString abc("abc");
    EXPECT_EQ(0, abc.Find(nullptr));
    EXPECT_EQ(1, abc.Find("b"));
    EXPECT_EQ(-1, abc.Find("b", 2));
    // A start past the end acts as a start at the end, so a non-empty text is not found there but
    // an empty one matches at 3. A negative start behaves the same way and does not mean the
    // beginning.
    EXPECT_EQ(-1, abc.Find("b", 99));
    EXPECT_EQ(3, abc.Find("", 99));
    EXPECT_EQ(3, abc.Find("", -1));
    EXPECT_EQ(-1, abc.Find("abcd"));

    // The result is the first position in the string that holds a character of the set, whatever
    // the order of the set: 'b' at 1 wins although 'c' is listed earlier.
    EXPECT_EQ(1, abc.FindOneOf("xcb"));
    EXPECT_EQ(2, abc.FindOneOf("xcb", 2));
    EXPECT_EQ(-1, abc.FindOneOf("xyz"));
    EXPECT_EQ(-1, abc.FindOneOf(nullptr));
    // The 'a' at position 0 is missed because the negative start searches from the end.
    EXPECT_EQ(-1, abc.FindOneOf("a", -5));

    // The terminator takes part in the backward search, so looking for a zero character gives the
    // length.
    EXPECT_EQ(3, abc.ReverseFind('\0'));
    EXPECT_EQ(4, KString("abcba").ReverseFind('a'));
    EXPECT_EQ(-1, abc.ReverseFind('z'));
}

TEST(KString, OutOfRangeIndexGivesAZeroThatWritesCannotChange) {
    KString abc("abc");
    EXPECT_EQ('\0', abc[5]);
    // This write must land somewhere harmless, and the next read at another bad index checks that
    // it does not show through there.
    abc[5] = 'x';
    EXPECT_EQ('\0', abc[7]);
    EXPECT_EQ('\0', abc[-1]);
    EXPECT_STREQ("abc", abc.Buffer());
    EXPECT_EQ(3, abc.GetLen());
    abc[1] = 'B';
    EXPECT_STREQ("aBc", abc.Buffer());
    const KString& constant = abc;
    // This reads through the const form of the operator, with the length itself as the first index
    // out of range.
    EXPECT_EQ('\0', constant[3]);
}

TEST(KString, FindAndReplace) {
    KString s("abcb");
    // One occurrence is replaced per call, the first at or after the start position. With "b" at 1
    // and 3, the second one remains in "aXYcb".
    EXPECT_TRUE(s.FindAndReplace("b", "XY"));
    EXPECT_STREQ("aXYcb", s.Buffer());
    // Starting at 2 skips the inserted text and finds the remaining "b" at 4.
    EXPECT_TRUE(s.FindAndReplace("b", "XY", 2));
    EXPECT_STREQ("aXYcXY", s.Buffer());
    EXPECT_FALSE(s.FindAndReplace("q", "XY"));
    EXPECT_STREQ("aXYcXY", s.Buffer());
    EXPECT_TRUE(s.FindAndReplace("XY", ""));
    EXPECT_STREQ("acXY", s.Buffer());
    EXPECT_FALSE(s.FindAndReplace(nullptr, "x"));
    // The search text is present here, so the false result comes from the null replacement. An
    // empty replacement, as above, is valid and deletes the match.
    EXPECT_FALSE(s.FindAndReplace("a", nullptr));
    EXPECT_STREQ("acXY", s.Buffer());

    // The replacement may be the string's own characters.
    KString own("abc");
    // The replacement is read from the buffer being edited, so it must be secured before
    // characters move: "a" + "abc" + "c" gives "aabcc".
    EXPECT_TRUE(own.FindAndReplace("b", own.Buffer()));
    EXPECT_STREQ("aabcc", own.Buffer());
}

TEST(KString, FindAndReplaceHasNoLengthLimit) {
    // A match far past 4,096 characters and a result far longer than that.
    std::string text(10000, '.');
    text.replace(6000, 3, "<->");
    KString s(text.c_str());
    const std::string replacement(5000, 'R');
    EXPECT_TRUE(s.FindAndReplace("<->", replacement.c_str()));
    std::string expected = text;
    // The three matched characters give way to 5,000, so the expected length is 10000 - 3 + 5000 =
    // 14997.
    expected.replace(6000, 3, replacement);
    EXPECT_EQ(static_cast<int>(expected.size()), s.GetLen());
    EXPECT_EQ(expected, s.Buffer());
}

TEST(KString, Tokens) {
    const KString s(",,a,, b ,,");
    // The argument is a set of delimiters and runs of them count as one gap, so leading, trailing
    // and doubled delimiters produce no empty tokens.
    EXPECT_EQ(2, s.GetTokenCount(" ,"));
    EXPECT_STREQ("a", s.GetToken(0, " ,").Buffer());
    EXPECT_STREQ("b", s.GetToken(1, " ,").Buffer());
    // An index without a token gives a valid empty string, not an invalid one as a bad position in
    // Mid does.
    for (int index : {2, -1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(index);
        const KString token = s.GetToken(index, " ,");
        EXPECT_TRUE(token.IsOK());
        EXPECT_TRUE(token.IsEmpty());
    }
    // Without delimiters the whole text is a single token, its commas and spaces included.
    EXPECT_EQ(1, s.GetTokenCount(nullptr));
    EXPECT_STREQ(",,a,, b ,,", s.GetToken(0, nullptr).Buffer());
    EXPECT_EQ(0, KString().GetTokenCount(","));
    EXPECT_EQ(0, KString(static_cast<const char*>(nullptr)).GetTokenCount(","));
    EXPECT_EQ(0, KString(",,,").GetTokenCount(","));
    EXPECT_EQ(3, KString("x~yy~zzz").GetTokenCount("~"));
    EXPECT_STREQ("zzz", KString("x~yy~zzz").GetToken(2, "~").Buffer());
}

TEST(KString, Trim) {
    const KString padded("  a  ");
    // Mode 0 strips the end, 1 strips the start and 2 strips both. Other values such as 7, and the
    // default, act like 2.
    EXPECT_STREQ("  a", padded.Trim(0).Buffer());
    EXPECT_STREQ("a  ", padded.Trim(1).Buffer());
    EXPECT_STREQ("a", padded.Trim(2).Buffer());
    EXPECT_STREQ("a", padded.Trim(7).Buffer());
    EXPECT_STREQ("a", KString("\t\n\v\f\r a \r\n").Trim().Buffer());
    // The literal is split because 'a' is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_STREQ("\xA0" "a", KString("\xA0" "a").Trim().Buffer());  // bytes >= 128 are not space

    // With nothing but spaces the two ends meet, and the result must be empty and still valid.
    const KString blank = KString("   ").Trim(2);
    EXPECT_TRUE(blank.IsOK());
    EXPECT_TRUE(blank.IsEmpty());
}

TEST(KString, NumbersFormatWithAPointUnderACommaLocale) {
    testsupport::CommaLocale comma;
    // Without an active comma locale the checks below would pass even for code that follows the
    // locale, so the test fails here instead of proving nothing.
    ASSERT_TRUE(comma.Active()) << "no de_DE locale on this machine";
    EXPECT_STREQ("2.500000", KString(2.5f).Buffer());
    EXPECT_STREQ("-7", KString(-7).Buffer());
    EXPECT_STREQ("-2147483648", KString(INT_MIN).Buffer());
    // This text has 39 digits before the point and 46 characters in all, so a float can need far
    // more room than the inline buffer offers.
    EXPECT_STREQ("340282346638528859811704183484516925440.000000", KString(FLT_MAX).Buffer());

    KString s("v=");
    s += 0.25f;
    // A char is appended as a character and an int as decimal digits, so the argument's type
    // decides what the same += writes.
    s += ',';
    s += 12;
    EXPECT_STREQ("v=0.250000,12", s.Buffer());
    s = 3;
    EXPECT_STREQ("3", s.Buffer());
    s = -0.5f;
    EXPECT_STREQ("-0.500000", s.Buffer());
}

}  // namespace

// Tests of KFbxFieldValues: typed binary values in both byte orders, bounds, ASCII tokens.
#include "fbx/KFbxFieldValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/fbx/BinaryRecordBuilder.h"
#include "tests/support/CommaLocale.h"

namespace {

using testing_fbx::RecordBuilder;

// Gives `values` the tokens `spans` (offset, length) of `base` as views, the way a parsed ASCII
// level gives a record its tokens: spans added to the store of `room`, then handed over.
void ViewTokens(KFbxFieldValues& values, detail::KFbxRecordRoom& room, const char* base,
                std::initializer_list<std::pair<uint32_t, uint32_t>> spans) {
    values.SetRoom(&room);
    const uint32_t first = room.m_tokens.Size();
    for (const auto& [offset, length] : spans) {
        room.m_tokens.Add(detail::KFbxTokenSpan{offset, length});
    }
    values.SetAsciiViews(base, first, static_cast<uint32_t>(spans.size()));
}

// The value list of the single record that `fill` writes, as an owned copy.
struct ValueList {
    std::vector<char> m_bytes;
    int m_count = 0;
};

template <typename Fill>
ValueList ListOf(bool bigEndian, Fill fill) {
    RecordBuilder builder(bigEndian);
    builder.Begin("v");
    fill(builder);
    builder.End();
    const std::vector<unsigned char>& bytes = builder.Bytes();
    auto read32 = [&](size_t at) {
        uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            value |= uint32_t(bytes[at + size_t(k)]) << (8 * (bigEndian ? 3 - k : k));
        }
        return value;
    };
    ValueList list;
    list.m_count = static_cast<int>(read32(4));
    uint32_t length = read32(8);
    list.m_bytes.assign(bytes.begin() + 14, bytes.begin() + 14 + length);
    return list;
}

// Indexes a copy of the list that the instance owns (so ASan sees any read past it).
bool Index(KFbxFieldValues& values, const ValueList& list, bool swap) {
    char* copy = new char[list.m_bytes.size() + 1];
    std::memcpy(copy, list.m_bytes.data(), list.m_bytes.size());
    return values.ParseBinaryValues(list.m_count, static_cast<int>(list.m_bytes.size()), copy, swap, true);
}

class BothOrders : public ::testing::TestWithParam<bool> {};

TEST_P(BothOrders, ReadsEveryValueCode) {
    bool big = GetParam();
    ValueList list = ListOf(big, [](RecordBuilder& b) {
        b.C('Y').I(-123456789).F(1.5f).D(-2.25e300).L(INT64_MIN + 7).S("Lcl Translation").R(std::string("\0\x01\x02", 3));
    });
    KFbxFieldValues values;
    ASSERT_TRUE(Index(values, list, big));
    ASSERT_TRUE(values.IsBinary());
    ASSERT_EQ(7, values.GetCount());
    EXPECT_EQ(std::string("CIFDLSR"), std::string({values.GetType(0), values.GetType(1), values.GetType(2),
                                                   values.GetType(3), values.GetType(4), values.GetType(5),
                                                   values.GetType(6)}));
    EXPECT_EQ('Y', values.GetC(0));
    EXPECT_EQ(-123456789, values.GetI(1, big));
    EXPECT_EQ(1.5, values.GetD(2, big));
    EXPECT_EQ(-2.25e300, values.GetD(3, big));
    EXPECT_EQ(INT64_MIN + 7, values.GetLL(4, big));
    EXPECT_STREQ("Lcl Translation", values.GetS(5, big));
    int length = -1;
    const char* raw = values.GetR(6, big, &length);
    ASSERT_NE(nullptr, raw);
    EXPECT_EQ(std::string("\0\x01\x02", 3), std::string(raw, static_cast<size_t>(length)));
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, BothOrders, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "BigEndian" : "LittleEndian";
                         });

TEST(KFbxFieldValues, BigEndianEightByteValuesAreReversedWhole) {
    // 1.0 is 3F F0 00 00 00 00 00 00 most significant first.
    std::vector<char> bytes = {'D', '\x3F', '\xF0', 0, 0, 0, 0, 0, 0, 'L', 0, 0, 0, 0, 0, 0, 0x01, 0x02};
    char* copy = new char[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    KFbxFieldValues values;
    ASSERT_TRUE(values.ParseBinaryValues(2, static_cast<int>(bytes.size()), copy, true, true));
    EXPECT_EQ(1.0, values.GetD(0, true));
    EXPECT_EQ(0x0102, values.GetLL(1, true));
}

// Values are decoded where they lie, found from the last one read: any order of reads, short
// lists (walked) and long ones (indexed on the first read backwards), reads the same as in order.
TEST_P(BothOrders, ValuesReadInAnyOrderReadAsInOrder) {
    bool big = GetParam();
    for (int count : {7, 40}) {
        ValueList list = ListOf(big, [&](RecordBuilder& b) {
            for (int k = 0; k < count; ++k) {
                switch (k % 5) {
                case 0: b.I(k * 1000 + 1); break;
                case 1: b.S(std::string(static_cast<size_t>(k % 11), static_cast<char>('a' + k % 26))); break;
                case 2: b.D(k * 0.5); break;
                case 3: b.R(std::string(static_cast<size_t>(k % 4), 'r')); break;
                default: b.C(static_cast<char>('A' + k % 26)); break;
                }
            }
        });
        auto read = [&](KFbxFieldValues& values, int i) {
            int length = 0;
            const char* raw = values.GetR(i, big, &length);
            return std::string(1, values.GetType(i)) + "/" + std::to_string(values.GetI(i, big)) + "/" +
                   std::to_string(values.GetD(i, big)) + "/" + values.GetS(i, big) + "/" +
                   std::string(1, values.GetC(i)) + "/" + std::to_string(raw != nullptr ? length : -1);
        };
        KFbxFieldValues inOrder;
        ASSERT_TRUE(Index(inOrder, list, big));
        std::vector<std::string> expected;
        for (int i = 0; i < count; ++i) {
            expected.push_back(read(inOrder, i));
        }
        std::vector<std::vector<int>> orders;
        std::vector<int> backwards;
        std::vector<int> strided;
        std::vector<int> twice;
        for (int i = count - 1; i >= 0; --i) {
            backwards.push_back(i);
        }
        for (int start = 0; start < 3; ++start) {
            for (int i = start; i < count; i += 3) {
                strided.push_back(i);
            }
        }
        for (int i = 0; i < count; ++i) {
            twice.insert(twice.end(), {i, i, i / 2});
        }
        orders = {backwards, strided, twice};
        for (size_t o = 0; o < orders.size(); ++o) {
            KFbxFieldValues values;
            ASSERT_TRUE(Index(values, list, big));
            for (int i : orders[o]) {
                EXPECT_EQ(expected[static_cast<size_t>(i)], read(values, i)) << count << " " << o << " " << i;
            }
        }
    }
}

TEST(KFbxFieldValues, TypedGettersCheckCodeAndRange) {
    ValueList list = ListOf(false, [](RecordBuilder& b) { b.I(7).S("text").D(3.0).C('x'); });
    KFbxFieldValues values;
    ASSERT_TRUE(Index(values, list, false));
    // Each getter refuses the other codes.
    EXPECT_EQ(0, values.GetI(1, false));
    EXPECT_EQ(0, values.GetLL(0, false));
    EXPECT_EQ(0.0, values.GetD(0, false));
    EXPECT_EQ(0, values.GetC(0));
    EXPECT_STREQ("", values.GetS(0, false));
    EXPECT_EQ(nullptr, values.GetR(1, false, nullptr));
    // Outside the list: 'S' and neutral values, for the index just past the end and below 0.
    for (int i : {4, 5, -1, INT_MAX, INT_MIN}) {
        EXPECT_EQ('S', values.GetType(i)) << i;
        EXPECT_EQ(0, values.GetI(i, false)) << i;
        EXPECT_EQ(0, values.GetC(i)) << i;
        EXPECT_STREQ("", values.GetS(i, false)) << i;
        int length = 99;
        EXPECT_EQ(nullptr, values.GetR(i, false, &length)) << i;
        EXPECT_EQ(0, length) << i;
    }
}

TEST(KFbxFieldValues, TextsFollowTheObjectReferenceForm) {
    struct Case {
        std::string m_stored;
        const char* m_read;
    };
    const Case cases[] = {
        {std::string("Cube\0\x01Model", 11), "Model::Cube"},
        {std::string("Cube\0\x02Model", 11), "Cube"},   // no kind mark: the name alone
        {std::string("Cube\0", 5), "Cube"},             // zero at the end
        {std::string("\0\x01Model", 7), "Model::"},      // empty name
        {std::string("Cube\0\x01", 6), "::Cube"},        // empty kind
        {std::string("a\0\x01K\0junk", 9), "K::a"},      // a kind ends at its own zero
        {"", ""},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        ValueList list = ListOf(true, [&](RecordBuilder& b) { b.S(c.m_stored); });
        KFbxFieldValues values;
        ASSERT_TRUE(Index(values, list, true));
        EXPECT_STREQ(c.m_read, values.GetS(0, true)) << c.m_read;
        // In place only where the stored bytes are what is read.
        std::string_view view;
        const bool inPlace = c.m_stored == c.m_read;
        EXPECT_EQ(inPlace, values.GetSInPlace(0, view)) << c.m_read;
        if (inPlace) {
            EXPECT_EQ(c.m_read, view);
        }
    }
}

// Texts are copied a word at a time, reading past a short text while the list goes on: every
// length around the word sizes and the short-text limit, with a zero byte at every place or
// none, at the list's very end and with a value after it; by the general read and by the
// short-text read that takes no allocation (which must serve exactly the texts it can).
TEST(KFbxFieldValues, TextsOfEveryShortLengthCutAtTheirFirstZeroByte) {
    for (int length = 0; length <= 40; ++length) {
        for (int zeroAt = -1; zeroAt < length; ++zeroAt) {
            std::string stored;
            for (int k = 0; k < length; ++k) {
                stored.push_back(k == zeroAt ? '\0' : static_cast<char>('a' + k));
            }
            std::string expected = stored.substr(0, zeroAt < 0 ? stored.size() : static_cast<size_t>(zeroAt));
            for (bool last : {true, false}) {
                ValueList list = ListOf(false, [&](RecordBuilder& b) {
                    b.S(stored);
                    if (!last) {
                        b.C('x');
                    }
                });
                KFbxFieldValues values;
                ASSERT_TRUE(Index(values, list, false));
                // In place, a text of any length without a zero byte; read before GetS, so that a
                // read past the list shows.
                std::string_view view;
                EXPECT_EQ(zeroAt < 0, values.GetSInPlace(0, view)) << length << " " << zeroAt << " " << last;
                if (zeroAt < 0) {
                    EXPECT_EQ(expected, view) << length << " " << last;
                }
                EXPECT_FALSE(values.GetSInPlace(last ? 1 : 2, view));
                if (!last) {
                    EXPECT_FALSE(values.GetSInPlace(1, view)) << "a 'C' value is no text";
                }
                EXPECT_EQ(expected, values.GetS(0, false)) << length << " " << zeroAt << " " << last;

                detail::KFbxRecordRoom shared;
                (void)shared.m_texts.Take(1);  // a chunk in use, as a block's arena has after its first text
                KFbxFieldValues fast;
                fast.SetRoom(&shared);
                ASSERT_TRUE(Index(fast, list, false));
                // A text under eight bytes is read as a word, so eight bytes must follow its start.
                size_t readable = static_cast<size_t>(length) + (last ? 0 : 2);
                bool served = zeroAt < 0 && length < 32 && readable >= 8;
                const char* text = fast.GetShortS(0);
                EXPECT_EQ(served, text != nullptr) << length << " " << zeroAt << " " << last;
                if (text != nullptr) {
                    EXPECT_EQ(expected, text) << length << " " << last;
                }
                EXPECT_EQ(expected, fast.GetS(0, false)) << length << " " << zeroAt << " " << last;
                EXPECT_EQ(nullptr, fast.GetShortS(last ? 1 : 2));
                if (!last) {
                    EXPECT_EQ(nullptr, fast.GetShortS(1)) << "a 'C' value is no text";
                }
            }
        }
    }
}

// A short text at the list's end is copied as a word when the bytes after the list may be read
// (a list in a file's memory has the next record after it), and left to GetS when they may not.
TEST(KFbxFieldValues, ShortTextAtTheListsEndReadsPastItOnlyWhenAllowed) {
    ValueList list = ListOf(false, [](RecordBuilder& b) { b.I(1).S("Mesh"); });
    for (uint32_t after : {0u, 3u, 4u, 100u}) {
        std::vector<char> bytes = list.m_bytes;
        bytes.resize(bytes.size() + after, '\x7f');
        detail::KFbxRecordRoom shared;
        (void)shared.m_texts.Take(1);
        KFbxFieldValues values;
        values.SetRoom(&shared);
        ASSERT_TRUE(values.ParseBinaryValues(list.m_count, static_cast<int>(list.m_bytes.size()), bytes.data(), false,
                                             false, after));
        const char* text = values.GetShortS(1);
        EXPECT_EQ(after >= 4, text != nullptr) << after;  // a word from "Mesh" needs 4 bytes more
        if (text != nullptr) {
            EXPECT_STREQ("Mesh", text);
        }
        EXPECT_STREQ("Mesh", values.GetS(1, false)) << after;
    }
}

TEST(KFbxFieldValues, EmptyRawValueIsNull) {
    ValueList list = ListOf(false, [](RecordBuilder& b) { b.R(""); });
    KFbxFieldValues values;
    ASSERT_TRUE(Index(values, list, false));
    int length = 5;
    EXPECT_EQ(nullptr, values.GetR(0, false, &length));
    EXPECT_EQ(0, length);
}

TEST(KFbxFieldValues, MalformedListsKeepTheValuesBeforeTheFault) {
    struct Case {
        const char* m_what;
        std::string m_tail;   // bytes after two good values
        int m_extraCount;     // values the count claims beyond the good ones
    };
    const Case cases[] = {
        {"unknown code", std::string("X\0\0\0\0", 5), 1},
        {"array code of later versions", std::string("i\0\0\0\0", 5), 1},
        {"cut int", std::string("I\1\2", 3), 1},
        {"cut double", std::string("D\1\2\3\4\5\6\7", 8), 1},
        {"text longer than the list", std::string("S\xff\xff\xff\x7f" "ab", 7), 1},
        {"text length wrapping past 4 GB", std::string("S\xff\xff\xff\xff" "ab", 7), 1},
        {"cut text length", std::string("S\1\0", 3), 1},
        {"count beyond the values", std::string("C\1", 2), 2},
    };
    for (const Case& c : cases) {
        ValueList list = ListOf(false, [&](RecordBuilder& b) { b.I(1).C('z'); });
        list.m_bytes.insert(list.m_bytes.end(), c.m_tail.begin(), c.m_tail.end());
        list.m_count += c.m_extraCount;
        KFbxFieldValues values;
        EXPECT_FALSE(Index(values, list, false)) << c.m_what;
        ASSERT_GE(values.GetCount(), 2) << c.m_what;
        EXPECT_EQ(1, values.GetI(0, false)) << c.m_what;
        EXPECT_EQ('z', values.GetC(1)) << c.m_what;
        for (int i = 2; i < values.GetCount(); ++i) {
            EXPECT_EQ('C', values.GetType(i)) << c.m_what;  // only whole values are counted
        }
    }
}

TEST(KFbxFieldValues, RefusesCountsTheListCannotHold) {
    // Two bytes per value at least: 5 values cannot fit in 9 bytes, whatever they are.
    char* list = new char[9]();
    KFbxFieldValues values;
    EXPECT_FALSE(values.ParseBinaryValues(5, 9, list, false, true));
    EXPECT_EQ(0, values.GetCount());
    EXPECT_TRUE(values.IsBinary());

    KFbxFieldValues huge;
    EXPECT_FALSE(huge.ParseBinaryValues(INT_MAX, 4, new char[4](), false, true));
    EXPECT_EQ(0, huge.GetCount());

    KFbxFieldValues negative;
    EXPECT_FALSE(negative.ParseBinaryValues(-1, 4, new char[4](), false, true));
    EXPECT_EQ(0, negative.GetCount());
}

TEST(KFbxFieldValues, AsciiTokens) {
    KFbxFieldValues values;
    values.AddAsciiValue("Y");
    values.AddAsciiValue("");  // an empty quoted value still counts
    values.AddAsciiValue("-2.5");
    values.AddAsciiValue(nullptr);
    values.AddAsciiValue("abc\0def", 7);
    EXPECT_FALSE(values.IsBinary());
    ASSERT_EQ(5, values.GetCount());
    EXPECT_EQ('S', values.GetType(2));
    EXPECT_EQ('Y', values.GetC(0));
    EXPECT_EQ(0, values.GetC(1));
    EXPECT_STREQ("", values.GetS(1, false));
    EXPECT_STREQ("-2.5", values.GetS(2, false));
    EXPECT_EQ(-2.5, values.GetD(2, false));
    EXPECT_EQ(-2, values.GetI(2, false));
    EXPECT_STREQ("", values.GetS(3, false));
    EXPECT_STREQ("abc", values.GetS(4, false));
    EXPECT_STREQ("", values.GetS(5, false));
    EXPECT_EQ(nullptr, values.GetR(0, false, nullptr));
    // A binary list indexed into an instance makes it binary; tokens are then ignored.
    KFbxFieldValues binary;
    (void)binary.ParseBinaryValues(0, 0, nullptr, false, false);
    binary.AddAsciiValue("1");
    EXPECT_EQ(0, binary.GetCount());
}

struct EscapeCase {
    std::string m_token;  // as the file holds it
    std::string m_text;   // as GetS gives it
    char m_first;         // as GetC gives it
};

const EscapeCase kEscapeCases[] = {
    {"a&quot;b", "a\"b", 'a'},
    {"&lf;", "\n", '\n'},
    {"line&cr;&lf;next&cr;&lf;", "line\r\nnext\r\n", 'l'},
    {"&quot;'&&quot;", "\"'&\"", '"'},
    // '&' has no escape of its own: one that begins none of the three is itself.
    {"&", "&", '&'},
    {"no escape", "no escape", 'n'},
    {"a & b&", "a & b&", 'a'},
    {"&amp;", "&amp;", '&'},
    {"&amp;quot;", "&amp;quot;", '&'},
    {"&&lf;", "&\n", '&'},
    {"&QUOT;&LF;&Cr;", "&QUOT;&LF;&Cr;", '&'},
    {"&&q&qu&quo&quot&quot;&quot;", "&&q&qu&quo&quot\"\"", '&'},
    // Escapes cut by the end of the text stay as they stand.
    {"x&quot", "x&quot", 'x'},
    {"&quo", "&quo", '&'},
    {"&lf", "&lf", '&'},
    {"&c", "&c", '&'},
    {"&quot;&cr", "\"&cr", '"'},
};

TEST(KFbxFieldValues, AsciiTextsDecodeTheirEscapes) {
    for (const EscapeCase& c : kEscapeCases) {
        SCOPED_TRACE(c.m_token);
        // A view of room exactly as long as the token, so that any read past it is caught,
        // and a copy.
        std::unique_ptr<char[]> room(new char[c.m_token.size()]);
        std::memcpy(room.get(), c.m_token.data(), c.m_token.size());
        detail::KFbxRecordRoom shared;
        KFbxFieldValues viewed;
        ViewTokens(viewed, shared, room.get(), {{0, static_cast<uint32_t>(c.m_token.size())}});
        KFbxFieldValues copied;
        copied.AddAsciiValue(c.m_token.data(), static_cast<int>(c.m_token.size()));
        for (KFbxFieldValues* values : {&viewed, &copied}) {
            // In place only when the token holds no escape to decode.
            std::string_view view;
            const bool inPlace = c.m_token.find('&') == std::string::npos;
            EXPECT_EQ(inPlace, values->GetSInPlace(0, view));
            if (inPlace) {
                EXPECT_EQ(c.m_text, view);
            }
            EXPECT_EQ(c.m_text, values->GetS(0, false));
            EXPECT_EQ(c.m_text, values->GetS(0, false));  // read again: decoded from the token again
            EXPECT_EQ(c.m_first, values->GetC(0));
        }
    }
}

TEST(KFbxFieldValues, AsciiTextsInPlaceStopAtTheFirstZeroByteOrAmpersand) {
    // Tokens of every length around the eight-byte words the search reads, with a zero byte, an
    // '&' or both at every place: in place up to the first zero byte unless an '&' comes first,
    // never reading past the token's room.
    for (size_t length = 1; length <= 20; ++length) {
        for (size_t zeroAt = 0; zeroAt <= length; ++zeroAt) {
            for (size_t ampersandAt = 0; ampersandAt <= length; ++ampersandAt) {
                std::string token(length, 'x');
                if (ampersandAt < length) {
                    token[ampersandAt] = '&';
                }
                if (zeroAt < length) {
                    token[zeroAt] = '\0';
                }
                std::unique_ptr<char[]> room(new char[length]);
                std::memcpy(room.get(), token.data(), length);
                detail::KFbxRecordRoom shared;
                KFbxFieldValues values;
                ViewTokens(values, shared, room.get(), {{0, static_cast<uint32_t>(length)}});
                const size_t textEnd = std::min(zeroAt, length);
                const bool inPlace = ampersandAt >= textEnd || ampersandAt == zeroAt;
                std::string_view view = "unset";
                EXPECT_EQ(inPlace, values.GetSInPlace(0, view)) << length << " " << zeroAt << " " << ampersandAt;
                EXPECT_EQ(inPlace ? token.substr(0, textEnd) : "unset", view) << length << " " << zeroAt << " " << ampersandAt;
            }
        }
    }
}

TEST(KFbxFieldValues, AsciiEscapesEndWithTheirToken) {
    // The bytes after a token would complete its cut escape: they are no part of it.
    const char text[] = "&quot;,&lf;,a&zero\0&lf;";
    detail::KFbxRecordRoom room;
    KFbxFieldValues values;
    // "&quot", "&lf", a zero byte that ends the text before its escape, then one-byte tokens.
    ViewTokens(values, room, text, {{0, 5}, {7, 3}, {12, 11}, {18, 1}, {7, 1}});
    EXPECT_STREQ("&quot", values.GetS(0, false));
    EXPECT_STREQ("&lf", values.GetS(1, false));
    EXPECT_EQ('&', values.GetC(1));
    EXPECT_STREQ("a&zero", values.GetS(2, false));
    // In place up to a zero byte, so an '&' after it is no escape to decode.
    std::string_view view;
    EXPECT_FALSE(values.GetSInPlace(2, view));
    KFbxFieldValues cut;
    ViewTokens(cut, room, text, {{14, 9}});  // "zero", a zero byte, "&lf;"
    ASSERT_TRUE(cut.GetSInPlace(0, view));
    EXPECT_EQ("zero", view);
    EXPECT_STREQ("zero", cut.GetS(0, false));
    // A one-byte token is its character, a zero byte none.
    EXPECT_EQ(0, values.GetC(3));
    EXPECT_EQ('&', values.GetC(4));
    // Numbers are read from the token as it stands.
    KFbxFieldValues numbers;
    numbers.AddAsciiValue("&quot;1");
    EXPECT_EQ(0, numbers.GetI(0, false));
    EXPECT_EQ(0.0, numbers.GetD(0, false));
}

TEST(KFbxFieldValues, AsciiNumbers) {
    struct Case {
        const char* m_token;
        int m_int;
        int64_t m_long;
        double m_double;
    };
    const Case cases[] = {
        {"0", 0, 0, 0.0},
        {"42", 42, 42, 42.0},
        {"-7,", -7, -7, -7.0},
        {"1e-310", 1, 1, 0.0},  // below the normal range reads as 0
        {"2.5e-308", 2, 2, 0.0},  // exponent -1022
        {"4.5e-308", 4, 4, 4.5e-308},  // exponent -1021 is kept
        {"abc", 0, 0, 0.0},
        {"", 0, 0, 0.0},
        {"99999999999", INT_MAX, 99999999999LL, 99999999999.0},
        {"-99999999999", INT_MIN, -99999999999LL, -99999999999.0},
        {"99999999999999999999999", INT_MAX, INT64_MAX, 1e23},
        {"-99999999999999999999999", INT_MIN, INT64_MIN, -1e23},
        // Around the limits, where the digits read without a check end.
        {"999999999999999999", INT_MAX, 999999999999999999LL, 1e18},
        {"9223372036854775807", INT_MAX, INT64_MAX, 9223372036854775807.0},
        {"9223372036854775808", INT_MAX, INT64_MAX, 9223372036854775808.0},
        {"-9223372036854775808", INT_MIN, INT64_MIN, -9223372036854775808.0},
        {"-9223372036854775809", INT_MIN, INT64_MIN, -9223372036854775809.0},
        {"00000000000000000000042", 42, 42, 42.0},
        {"46186158000", INT_MAX, 46186158000LL, 46186158000.0},
        // Forms the C library reads beyond plain decimals, and words that are no number.
        {"+1.5", 1, 1, 1.5},
        {" 2", 2, 2, 2.0},
        {".5", 0, 0, 0.5},
        {"-.5e1", 0, 0, -5.0},
        {"0x10", 0, 0, 16.0},
        {"inf", 0, 0, HUGE_VAL},
        {"-x", 0, 0, 0.0},
        {"Model::Cube", 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        KFbxFieldValues values;
        values.AddAsciiValue(c.m_token);
        EXPECT_EQ(c.m_int, values.GetI(0, false)) << c.m_token;
        EXPECT_EQ(c.m_long, values.GetLL(0, false)) << c.m_token;
        EXPECT_EQ(c.m_double, values.GetD(0, false)) << c.m_token;
    }
}

// A token that begins with no number at all is told apart from one that reads as 0: readers
// take such a word among numbers as damage. What a number's reader reads of a token, however
// little, makes it a number.
TEST(KFbxFieldValues, AsciiWordsAmongNumbersAreTold) {
    const struct {
        const char* token;
        bool integer;  // for GetAsciiI and GetAsciiLL
        bool number;   // for GetAsciiD
    } cases[] = {
        {"0", true, true},         {"-2.5", true, true},      {"1e-310", true, true},  {" 7", true, true},
        {"+3", true, true},        {"1.#INF", true, true},    {"-1.#IND", true, true}, {"12abc", true, true},
        {"0x10", true, true},      {".5", false, true},       {"inf", false, true},    {"-nan", false, true},
        {"zz", false, false},      {"", false, false},        {"*9", false, false},    {"-", false, false},
        {".", false, false},       {"+.", false, false},      {"Y", false, false},     {"i", false, false},
        {"Model::Cube", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        KFbxFieldValues values;
        values.AddAsciiValue(c.token);
        bool integer = true;
        bool longInteger = true;
        bool number = true;
        (void)values.GetAsciiI(0, &integer);
        (void)values.GetAsciiLL(0, &longInteger);
        (void)values.GetAsciiD(0, &number);
        EXPECT_EQ(c.integer, integer);
        EXPECT_EQ(c.integer, longInteger);
        EXPECT_EQ(c.number, number);
    }
    // Past the last token nothing is a word: the value is missing, not damaged.
    KFbxFieldValues values;
    values.AddAsciiValue("1");
    bool number = true;
    EXPECT_EQ(0.0, values.GetAsciiD(3, &number));
    EXPECT_TRUE(number);
}

TEST(KFbxFieldValues, AsciiInfinitiesAndNaNsInEverySpelling) {
    // The C library's words, and the forms old Windows writers printed ("1.#INF", with padding
    // digits); texts stay as written.
    struct Case {
        const char* m_token;
        double m_double;  // NaN: any NaN of this sign
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"inf", inf}, {"-Infinity", -inf}, {"+INF", inf}, {"nan", nan}, {"-nan", -nan}, {"nan(ind)", nan},
        {"1.#INF", inf}, {"-1.#INF", -inf}, {"+1.#INF00", inf}, {"2.#INF3456", inf}, {"1.#inf", inf},
        {"1.#IND", nan}, {"-1.#IND00", -nan}, {"2.#IND12345678", nan}, {"+1.#IND1234", nan}, {"1.#NAN", nan},
        {"-1.#NAN", -nan}, {"0.#NAN0000", nan}, {"1.#QNAN0", nan}, {"-1.#SNAN", -nan}, {" 1.#INF", inf},
        // Anything else after ".#" is no such spelling: the digits before it are the number.
        {"1.#IN", 1.0}, {"1.#J", 1.0}, {"-3.#X", -3.0}, {".#INF", 0.0}, {"1#INF", 1.0},
    };
    for (const Case& c : cases) {
        KFbxFieldValues values;
        values.AddAsciiValue(c.m_token);
        const double got = values.GetD(0, false);
        if (std::isnan(c.m_double)) {
            EXPECT_TRUE(std::isnan(got)) << c.m_token;
            EXPECT_EQ(std::signbit(c.m_double), std::signbit(got)) << c.m_token;
        } else {
            EXPECT_EQ(0, std::memcmp(&c.m_double, &got, sizeof got)) << c.m_token << ": " << got;
        }
        EXPECT_STREQ(c.m_token, values.GetS(0, false));
    }
}

TEST(KFbxFieldValues, AsciiDecimalsReadAsTheCLibraryReadsThem) {
    // Every digit count and point position around the short-number path's limits, and
    // digits that round: the value is the correctly rounded one, bit for bit.
    std::vector<std::string> tokens = {"0.1", "0.3", "-0.0", "-0", "1.", "99.9999923706055", "0.000000000000001",
                                       "123456789012345", "1234567890123456", "0.1234567890123456", "9007199254740993",
                                       "12345678901234.5", "1.5e3", "2.7E-2", "00000000000000000001"};
    for (int digits = 1; digits <= 17; ++digits) {
        std::string number;
        for (int k = 0; k < digits; ++k) {
            number += static_cast<char>('1' + (k * 7) % 9);
        }
        for (int point = 0; point <= digits; ++point) {
            tokens.push_back(number.substr(0, static_cast<size_t>(point)) + "." + number.substr(static_cast<size_t>(point)));
            tokens.push_back("-" + tokens.back() + ",");
        }
    }
    for (const std::string& token : tokens) {
        KFbxFieldValues values;
        values.AddAsciiValue(token.c_str());
        double expected = std::strtod(token.c_str(), nullptr);
        double got = values.GetD(0, false);
        EXPECT_EQ(0, std::memcmp(&expected, &got, sizeof got)) << token << ": " << got << " against " << expected;
    }
}

TEST(KFbxFieldValues, AsciiNumbersReadAsFromCharsReadsThem) {
    // Exponents, 16 to 19 digits (with and without the zeros exporters pad them with), the
    // powers of ten at the edge of the exact ones, signs, bare points, and what ends a number:
    // the value is from_chars's, bit for bit (below the normal range, 0, as ever).
    std::vector<std::string> tokens = {
        "0.000000000000000", "-0.000000000000000", "4000.000000000000000", "-287.500000000000000",
        "1.33333333333333", "-90.000009334538021", "71.299999999999997", "9007199254740992", "9007199254740993",
        "90071992547409930", "1234567890123456789", "12345678901234567890", "0.1234567890123456789",
        "1.36604283440533e-008", "-1.41185382744879e-005", "3.0517578125e-05", "1E+22", "1e22", "1e23", "3e-22",
        "3e-23", "9007199254740991e22", "9007199254740991e-22", "9007199254740993e-22", "123456789e-30", "1e308",
        "1.7976931348623157e308", "2.2250738585072014e-308", "4.9e-324", "1e-400", "0e999", "0e99999",
        "1.5e0000000000000003", "1e", "1e+", "1e-", "2E-x", "1.", "-1.", ".5", "-.5", ".", "-", "5.e2", ".5e-1",
        "12345678.87654321", "00000000000000000001", "1.5.5", "1.5e3.5", "7,", "-0", "0.1e1", "1.0e-0",
    };
    // Every digit count to 19, eight-digit runs split by the point anywhere, under exponents
    // around the exact powers.
    for (int digits = 1; digits <= 19; ++digits) {
        std::string number;
        for (int k = 0; k < digits; ++k) {
            number += static_cast<char>('0' + (k * 7 + 3) % 10);
        }
        for (int point = 0; point <= digits; point += 3) {
            std::string decimal = number.substr(0, static_cast<size_t>(point)) + "." + number.substr(static_cast<size_t>(point));
            for (const char* exponent : {"", "e-25", "e-8", "e+07", "E23", "e5"}) {
                tokens.push_back(decimal + exponent);
                tokens.push_back("-" + decimal + "0000" + exponent);
            }
        }
    }
    for (const std::string& token : tokens) {
        double expected = 0.0;
        const char* end = token.data() + token.size();
        (void)std::from_chars(token.data() + (token[0] == '+' ? 1 : 0), end, expected);
        if (expected != 0.0 && std::fabs(expected) < 0x1p-1021) {
            expected = 0.0;
        }
        KFbxFieldValues values;
        values.AddAsciiValue(token.c_str());
        double got = values.GetD(0, false);
        EXPECT_EQ(0, std::memcmp(&expected, &got, sizeof got)) << token << ": " << got << " against " << expected;
    }
}

TEST(KFbxFieldValues, AsciiNumbersInPlaceStopAtAZeroByte) {
    const char text[] = "7\0 8,-1.25\0" "5";
    detail::KFbxRecordRoom room;
    KFbxFieldValues values;
    ViewTokens(values, room, text, {{0, 4}, {5, 7}});
    EXPECT_EQ(7, values.GetI(0, false));
    EXPECT_EQ(7.0, values.GetD(0, false));
    EXPECT_EQ(-1.25, values.GetD(1, false));
    EXPECT_STREQ("-1.25", values.GetS(1, false));
}

TEST(KFbxFieldValues, TextsStayValidUntilTheSameInstanceReadsAgain) {
    // Records of one block share the room their texts are handed out in.
    const char text[] = "the first text, longer than a small string|the second, also long enough to spill|x";
    detail::KFbxRecordRoom shared;
    KFbxFieldValues first;
    KFbxFieldValues second;
    ViewTokens(first, shared, text, {{0, 42}, {81, 1}});
    ViewTokens(second, shared, text, {{43, 37}});
    const char* firstText = first.GetS(0, false);
    const char* secondText = second.GetS(0, false);
    EXPECT_STREQ("the first text, longer than a small string", firstText);
    EXPECT_STREQ("the second, also long enough to spill", secondText);
    EXPECT_STREQ("x", first.GetS(1, false));
    EXPECT_STREQ("the second, also long enough to spill", secondText);
    // Read over and over, a record reuses its room.
    const char* again = first.GetS(0, false);
    EXPECT_EQ(again, first.GetS(0, false));
}

TEST(KFbxTextArena, RoomHandedOutStaysUntilResetAndIsHandedOutAgainAfter) {
    // Texts of many sizes, some past any chunk, each written whole: every one must read back
    // as written until the reset, across the arena's own room, new chunks and kept ones.
    detail::KFbxTextArena arena;
    for (size_t keptBytes : {size_t{0}, size_t{1024}, size_t{8 * 1024}}) {
        for (int round = 0; round < 3; ++round) {
            std::vector<std::pair<char*, size_t>> taken;
            for (size_t size : {1, 7, 200, 255, 40, 600, 3000, 1, 70000, 16, 9000, 130000, 5}) {
                char* room = arena.Take(size);
                ASSERT_NE(nullptr, room);
                std::memset(room, static_cast<int>('a' + taken.size() % 26), size);
                taken.emplace_back(room, size);
            }
            EXPECT_EQ(nullptr, arena.TryTake(size_t{1} << 40)) << "no chunk holds that much";
            for (size_t k = 0; k < taken.size(); ++k) {
                const char expected = static_cast<char>('a' + k % 26);
                EXPECT_TRUE(std::all_of(taken[k].first, taken[k].first + taken[k].second,
                                        [expected](char c) { return c == expected; }))
                    << "text " << k << " of round " << round;
            }
            arena.Reset(keptBytes);
        }
    }
}

TEST(KFbxFieldValues, RecordsSharingATokenStoreKeepTheirOwnTokens) {
    // Records of one level keep their tokens in one store: tokens added to a record after
    // another record's stay that record's, in order.
    const char text[] = "alpha,beta,gamma,delta";
    detail::KFbxRecordRoom shared;
    KFbxFieldValues first;
    KFbxFieldValues second;
    KFbxFieldValues third;
    ViewTokens(first, shared, text, {{0, 5}, {11, 5}, {17, 5}});
    ViewTokens(second, shared, text, {{6, 4}});
    third.SetRoom(&shared);
    third.AddAsciiValue("x&quot;y");
    second.AddAsciiValue("copied");  // after another record's: the run moves, its views copied too
    third.AddAsciiValue(text, 1);    // after another record's: the run moves, whole
    ASSERT_EQ(3, first.GetCount());
    EXPECT_STREQ("alpha", first.GetS(0, false));
    EXPECT_STREQ("gamma", first.GetS(1, false));
    EXPECT_STREQ("delta", first.GetS(2, false));
    EXPECT_EQ(text, first.GetFirstBytes());
    ASSERT_EQ(2, second.GetCount());
    EXPECT_STREQ("beta", second.GetS(0, false));
    EXPECT_STREQ("copied", second.GetS(1, false));
    EXPECT_EQ(nullptr, second.GetFirstBytes());
    ASSERT_EQ(2, third.GetCount());
    EXPECT_STREQ("x\"y", third.GetS(0, false));
    EXPECT_EQ('a', third.GetC(1));
    // A text handed out stays while other records of the store read theirs.
    const char* copied = second.GetS(1, false);
    EXPECT_STREQ("x\"y", third.GetS(0, false));
    EXPECT_STREQ("copied", copied);
    // Emptied, a record starts a new run; the others keep theirs.
    first.Clear();
    ViewTokens(first, shared, text, {{6, 4}});
    ASSERT_EQ(1, first.GetCount());
    EXPECT_STREQ("beta", first.GetS(0, false));
    EXPECT_STREQ("beta", second.GetS(0, false));
    EXPECT_STREQ("x\"y", third.GetS(0, false));
}

TEST(KFbxFieldValues, BinaryTextsStayValidUntilTheSameInstanceReadsAgain) {
    // Short texts are copied into room of the block's arena, one room per record.
    ValueList list = ListOf(false, [](RecordBuilder& b) {
        b.S("Lcl Rotation");
        b.S("A+");
        b.S("a name well past thirty-two bytes long");
    });
    detail::KFbxRecordRoom shared;
    KFbxFieldValues first;
    KFbxFieldValues second;
    first.SetRoom(&shared);
    second.SetRoom(&shared);
    ASSERT_TRUE(Index(first, list, false));
    ASSERT_TRUE(Index(second, list, false));
    const char* firstText = first.GetShortS(0);
    const char* secondText = second.GetShortS(1);
    ASSERT_NE(nullptr, firstText);
    ASSERT_NE(nullptr, secondText);
    EXPECT_STREQ("Lcl Rotation", firstText);
    EXPECT_STREQ("A+", secondText);
    EXPECT_STREQ("a name well past thirty-two bytes long", second.GetS(2, false));
    EXPECT_STREQ("Lcl Rotation", firstText);
    // The shorter text fits the room the longer one took; the long one needs the general read.
    EXPECT_EQ(firstText, first.GetShortS(1));
    EXPECT_STREQ("A+", firstText);
    EXPECT_EQ(nullptr, first.GetShortS(2));
    EXPECT_STREQ("a name well past thirty-two bytes long", first.GetS(2, false));
}

TEST(KFbxFieldValues, LongerShortTextAfterTheFirstTakesRoomForEveryShortText) {
    // The first text takes the room it needs; a longer one after it room for any short text, so
    // a record takes arena room at most twice and never allocates for its short texts.
    ValueList list = ListOf(false, [](RecordBuilder& b) {
        b.S("ab");
        b.S("a text of twenty-two");
        b.S("x");
        b.S("thirty-one bytes of short text!");
    });
    detail::KFbxRecordRoom shared;
    (void)shared.m_texts.Take(1);
    KFbxFieldValues values;
    values.SetRoom(&shared);
    ASSERT_TRUE(Index(values, list, false));
    const char* first = values.GetShortS(0);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("ab", first);
    const char* second = values.GetShortS(1);
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("a text of twenty-two", second);
    EXPECT_NE(first, second);
    EXPECT_STREQ("ab", first) << "the first text's room is left as it was";
    EXPECT_EQ(second, values.GetShortS(2));
    EXPECT_STREQ("x", second);
    EXPECT_EQ(second, values.GetShortS(3));
    EXPECT_STREQ("thirty-one bytes of short text!", second);
}

TEST(KFbxFieldValues, AsciiDoublesIgnoreTheProcessLocale) {
    testsupport::CommaLocale locale;
    if (!locale.Active()) {
        GTEST_SKIP() << "de_DE locale not installed";
    }
    KFbxFieldValues values;
    values.AddAsciiValue("0.25");
    EXPECT_EQ(0.25, values.GetD(0, false));
}

TEST(KFbxFieldValues, BorrowedListIsNotFreed) {
    // The block's shared buffer outlives its instances; ASan reports a wrong delete.
    char buffer[5] = {'I', 1, 0, 0, 0};
    {
        KFbxFieldValues values;
        ASSERT_TRUE(values.ParseBinaryValues(1, 5, buffer, false, false));
        EXPECT_EQ(1, values.GetI(0, false));
    }
    EXPECT_EQ('I', buffer[0]);
}

TEST(KFbxFieldValues, SubBlockOffsetAndCursor) {
    KFbxFieldValues values;
    EXPECT_EQ(0, values.GetSubBlockOffset());
    values.SetSubBlockOffset(5000000000LL);
    EXPECT_EQ(5000000000LL, values.GetSubBlockOffset());
    values.SetReadCursor(3);
    EXPECT_EQ(3, values.GetReadCursor());
}

}  // namespace

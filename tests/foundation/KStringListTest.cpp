// Tests of KStringList: the "~" text form both ways, index clamping and checks, copies.
#include "foundation/KStringList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Items = std::vector<std::pair<std::string, int>>;

// Checks KStringList by building lists from pairs of text and reference number, changing them, and
// flattening them back into pairs for one whole comparison. ListOf() and ItemsOf() are the two
// directions, so a test sees order, texts and references at once. The text form joins items with
// "~" and carries no references, which is why items that come from SetText all have reference 0.
Items ItemsOf(const KStringList& list) {
    Items items;
    for (int i = 0; i < list.GetCount(); ++i) {
        items.emplace_back(list.GetStringAt(i), list.GetReferenceAt(i));
    }
    return items;
}

KStringList ListOf(const Items& items) {
    KStringList list;
    for (const auto& item : items) {
        list.Add(item.first.c_str(), item.second);
    }
    return list;
}

// GetText adds to what the string already holds and returns the item count. Three items give two
// tildes, so empty first and last items show up as "~x~".
TEST(KStringList, GetTextJoinsWithTildeAndAppends) {
    struct Case {
        Items items;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "pre:"},
        {{{"a", 1}}, "pre:a"},
        {{{"a", 1}, {"b", 2}, {"c", 3}}, "pre:a~b~c"},
        {{{"", 0}, {"x", 0}, {"", 0}}, "pre:~x~"},
    };
    for (const Case& c : cases) {
        const KStringList list = ListOf(c.items);
        KString text("pre:");
        EXPECT_EQ(static_cast<int>(c.items.size()), list.GetText(text));
        EXPECT_STREQ(c.expected, text.Buffer());
    }
}

// A tilde ends the item before it, so a final one opens no empty item: "x~" is one item, "a~~b"
// three. The result is the index of the last item, 2 for "a~~b", and also 0 when no item was made.
TEST(KStringList, SetTextSplitsAtEveryTilde) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
        int result;
    };
    const Case cases[] = {
        {"", {}, 0},
        {nullptr, {}, 0},
        {"x~", {"x"}, 0},
        {"a~b", {"a", "b"}, 1},
        {"a~~b", {"a", "", "b"}, 2},
        {"~a", {"", "a"}, 1},
        {"~", {""}, 0},
        {"a~b~c~", {"a", "b", "c"}, 2},
    };
    for (const Case& c : cases) {
        // Starts with items in place to show that SetText replaces the old ones and does not
        // append.
        KStringList list = ListOf({{"old", 7}, {"older", 8}});
        EXPECT_EQ(c.result, list.SetText(c.text)) << (c.text ? c.text : "null");
        Items expected;
        for (const std::string& text : c.expected) {
            expected.emplace_back(text, 0);
        }
        EXPECT_EQ(expected, ItemsOf(list)) << (c.text ? c.text : "null");
    }
}

TEST(KStringList, RoundTripHasNoEscapeForTilde) {
    const KStringList list = ListOf({{"Camera", 3}, {"a~b", 4}, {"", 5}, {"z", 6}});
    KString text;
    list.GetText(text);
    KStringList back;
    // The four items join to "Camera~a~b~~z", which splits into five, the last at index 4.
    EXPECT_EQ(4, back.SetText(text.Buffer()));
    EXPECT_EQ((Items{{"Camera", 0}, {"a", 0}, {"b", 0}, {"", 0}, {"z", 0}}), ItemsOf(back));
}

TEST(KStringList, SetTextFromItsOwnItem) {
    KStringList list = ListOf({{"p~q~r", 1}});
    // The argument points into an item that the call itself replaces, so the text must be read or
    // copied before the old items go.
    EXPECT_EQ(2, list.SetText(list.GetStringAt(0)));
    EXPECT_EQ((Items{{"p", 0}, {"q", 0}, {"r", 0}}), ItemsOf(list));
}

TEST(KStringList, InsertAtClampsAndRefusesNegative) {
    KStringList list = ListOf({{"a", 1}, {"b", 2}});
    // An index past the end is cut to the count, 2 here, and the place really used is returned.
    EXPECT_EQ(2, list.InsertAt(99, "c", 3));
    EXPECT_EQ(0, list.InsertAt(0, "z", 4));
    EXPECT_EQ(-1, list.InsertAt(-1, "never", 5));
    EXPECT_EQ((Items{{"z", 4}, {"a", 1}, {"b", 2}, {"c", 3}}), ItemsOf(list));
}

TEST(KStringList, RemoveAtAndSetStringAtOutOfRangeChangeNothing) {
    KStringList list = ListOf({{"a", 1}, {"b", 2}, {"c", 3}});
    for (int index : {-1, 3, 1000}) {
        // RemoveAt returns the count left, so an unchanged 3 means that nothing was removed.
        EXPECT_EQ(3, list.RemoveAt(index)) << index;
        EXPECT_FALSE(list.SetStringAt(index, "x")) << index;
    }
    EXPECT_EQ((Items{{"a", 1}, {"b", 2}, {"c", 3}}), ItemsOf(list));
    EXPECT_EQ(nullptr, list.GetItemAt(3));
    EXPECT_STREQ("", list.GetStringAt(-1));
    EXPECT_EQ(-1, list.GetReferenceAt(3));

    EXPECT_TRUE(list.SetStringAt(2, "C"));
    EXPECT_EQ(2, list.RemoveAt(0));
    EXPECT_EQ((Items{{"b", 2}, {"C", 3}}), ItemsOf(list));
}

TEST(KStringList, NullTextMakesAnInvalidItem) {
    KStringList list = ListOf({{"a", 1}, {"b", 2}});
    EXPECT_TRUE(list.SetStringAt(0, nullptr));
    EXPECT_STREQ("", list.GetStringAt(0));
    // GetStringAt hides the invalid string behind "", so only the item itself shows it.
    EXPECT_FALSE(list.GetItemAt(0)->m_string.IsOK());
    KString text("x");
    list.GetText(text);
    // One invalid item makes the whole joined text invalid, even though it began as "x".
    EXPECT_FALSE(text.IsOK());
}

TEST(KStringList, CopiesAreIndependent) {
    Items many;
    for (int i = 0; i < 40; ++i) {
        many.emplace_back("item" + std::to_string(i), i * 3);
    }
    const KStringList original = ListOf(many);
    KStringList copy(original);
    EXPECT_EQ(many, ItemsOf(copy));
    copy.SetStringAt(0, "changed");
    copy.RemoveAt(39);
    EXPECT_EQ(many, ItemsOf(original));

    KStringList assigned = ListOf({{"gone", 1}});
    assigned = original;
    EXPECT_EQ(many, ItemsOf(assigned));
    KStringList& self = assigned;
    // Assigning a list to itself must not clear the items before they are copied.
    assigned = self;
    EXPECT_EQ(many, ItemsOf(assigned));

    assigned.Clear();
    EXPECT_EQ(0, assigned.GetCount());
    EXPECT_EQ(0, assigned.Add("again", 9));
}

}  // namespace

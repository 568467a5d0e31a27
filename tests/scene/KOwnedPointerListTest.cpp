// Tests of detail::KPointerList and detail::KOwnedPointerList: order, hand-over, disposal,
// disposals that change the list while it is being emptied, and long lists' look-ups.
#include "scene/KOwnedPointerList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Item {
    explicit Item(int value) : m_value(value) {}
    int m_value;
};

std::string s_disposed;
detail::KOwnedPointerList<Item>* s_list = nullptr;

// Records the disposal; item 1's disposal also disposes of item 3 and adds item 9.
void Dispose(Item* item) {
    s_disposed += std::to_string(item->m_value);
    if (item->m_value == 1 && s_list) {
        for (int i = 0; i < s_list->GetCount(); ++i) {
            if (s_list->Get(i)->m_value == 3) {
                s_list->DisposeAt(i);
                break;
            }
        }
        s_list->Add(new Item(9));
    }
    delete item;
}

TEST(KOwnedPointerList, KeepsOrderAndHandsObjectsOver) {
    detail::KOwnedPointerList<Item> list;
    EXPECT_FALSE(list.Add(nullptr));
    Item* first = new Item(1);
    Item* second = new Item(2);
    ASSERT_TRUE(list.Add(first));
    ASSERT_TRUE(list.Add(second));
    EXPECT_EQ(2, list.GetCount());
    EXPECT_EQ(second, list.Get(1));
    EXPECT_EQ(nullptr, list.Get(2));
    EXPECT_EQ(nullptr, list.Get(-1));
    EXPECT_EQ(1, list.IndexOf(second));
    EXPECT_EQ(-1, list.IndexOf(nullptr));

    Item* taken = list.Take(0);
    EXPECT_EQ(first, taken);
    EXPECT_EQ(second, list.Get(0)) << "later objects move up";
    EXPECT_EQ(nullptr, list.Take(5));
    EXPECT_FALSE(list.Dispose(taken)) << "no longer held";
    delete taken;
    // The list deletes what is left.
}

TEST(KOwnedPointerList, EmptiedWhileDisposalsChangeIt) {
    s_disposed.clear();
    {
        detail::KOwnedPointerList<Item> list(&Dispose);
        s_list = &list;
        for (int value : {1, 2, 3, 4}) {
            list.Add(new Item(value));
        }
        EXPECT_TRUE(list.Dispose(list.Get(3)));
        EXPECT_EQ("4", s_disposed);
        list.DisposeAll();
        EXPECT_EQ(0, list.GetCount());
        // 1 first, whose disposal takes 3 and adds 9; then 2 and the newcomer.
        EXPECT_EQ("41329", s_disposed);

        list.Add(new Item(5));
        list.Add(new Item(6));
        list.DisposeAllLastFirst();
        EXPECT_EQ("4132965", s_disposed);
        list.Add(new Item(7));
        s_list = nullptr;
    }
    EXPECT_EQ("41329657", s_disposed) << "the list's end disposes of the rest";
}

}  // namespace

// Long lists emptied from the front keep their order, indices and look-ups right while the
// start moves and the room is taken back.
TEST(KOwnedPointerListLong, EmptiedFromTheFrontInOrder) {
    static std::vector<int> s_disposed;
    s_disposed.clear();
    int values[1000];
    detail::KOwnedPointerList<int> list([](int* value) { s_disposed.push_back(*value); });
    for (int i = 0; i < 1000; ++i) {
        values[i] = i;
        ASSERT_TRUE(list.Add(&values[i]));
    }
    for (int i = 0; i < 700; ++i) {
        list.DisposeAt(0);
        ASSERT_EQ(list.GetCount(), 999 - i);
        ASSERT_EQ(*list.Get(0), i + 1);
        ASSERT_EQ(list.IndexOf(&values[999]), 998 - i);
    }
    EXPECT_EQ(list.IndexOf(&values[5]), -1);
    EXPECT_EQ(list.Get(300), nullptr);
    EXPECT_TRUE(list.Add(&values[5]));
    EXPECT_EQ(list.IndexOf(&values[5]), 300);
    list.DisposeAll();
    ASSERT_EQ(s_disposed.size(), 1001u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(s_disposed[static_cast<size_t>(i)], i);
    }
    EXPECT_EQ(s_disposed.back(), 5);
}

// Long lists whose objects leave by address from anywhere (oldest first, from the middle) and
// by index, mixed with additions, answer every count, index and look-up as a plain ordered
// list would.
TEST(KOwnedPointerListLong, TakenByAddressAnywhereKeepsOrderAndIndices) {
    static std::vector<int> s_disposed;
    s_disposed.clear();
    std::vector<int> storage(3000);
    detail::KOwnedPointerList<int> list([](int* value) { s_disposed.push_back(*value); });
    std::vector<int*> model;
    for (int i = 0; i < 1000; ++i) {
        storage[static_cast<size_t>(i)] = i;
        ASSERT_TRUE(list.Add(&storage[static_cast<size_t>(i)]));
        model.push_back(&storage[static_cast<size_t>(i)]);
    }
    auto check = [&](const char* step) {
        ASSERT_EQ(list.GetCount(), static_cast<int>(model.size())) << step;
        for (size_t i = 0; i < model.size(); i += 37) {
            ASSERT_EQ(list.Get(static_cast<int>(i)), model[i]) << step;
            ASSERT_EQ(list.IndexOf(model[i]), static_cast<int>(i)) << step;
            ASSERT_TRUE(list.Contains(model[i])) << step;
        }
    };
    // The oldest first, as a manager's nodes destroyed in creation order.
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(list.Dispose(model.front()));
        model.erase(model.begin());
    }
    check("oldest first");
    // From the middle, with look-ups between some of them.
    int next = 1000;
    for (int round = 0; round < 400; ++round) {
        const size_t at = (static_cast<size_t>(round) * 7919) % model.size();
        int* object = model[at];
        ASSERT_EQ(list.TakeObject(object), object);
        EXPECT_FALSE(list.Contains(object));
        EXPECT_EQ(list.IndexOf(object), -1);
        model.erase(model.begin() + static_cast<long>(at));
        if (round % 3 == 0) {
            storage[static_cast<size_t>(next)] = next;
            ASSERT_TRUE(list.Add(&storage[static_cast<size_t>(next)]));
            model.push_back(&storage[static_cast<size_t>(next)]);
            ++next;
        }
        if (round % 50 == 0) {
            check("middle");
        }
    }
    check("after the middle");
    EXPECT_EQ(list.TakeObject(&storage[2999]), nullptr) << "never held";
    // By index, then the rest in order.
    ASSERT_EQ(list.Take(10), model[10]);
    model.erase(model.begin() + 10);
    check("by index");
    s_disposed.clear();
    list.DisposeAll();
    ASSERT_EQ(s_disposed.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(s_disposed[i], *model[i]);
    }
}

// A list that holds without owning: objects on the stack (a deletion would be caught) taken from
// the back of a long list, by address and by index, then the list emptied and filled again.
TEST(KPointerList, HoldsWithoutOwningAndEmptiesFromTheBack) {
    std::vector<int> storage(200);
    detail::KPointerList<int> list;
    EXPECT_FALSE(list.Add(nullptr));
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < storage.size(); ++i) {
            ASSERT_TRUE(list.Add(&storage[i]));
        }
        for (int count = 200; count > 50; --count) {
            int* last = &storage[static_cast<size_t>(count - 1)];
            ASSERT_EQ(last, count % 2 == 0 ? list.TakeObject(last) : list.Take(count - 1));
            ASSERT_EQ(count - 1, list.GetCount());
            ASSERT_FALSE(list.Contains(last));
            ASSERT_EQ(&storage[static_cast<size_t>(count - 2)], list.Get(count - 2));
            ASSERT_EQ(count / 2, list.IndexOf(&storage[static_cast<size_t>(count / 2)]));
        }
        list.Clear();
        EXPECT_EQ(0, list.GetCount());
        EXPECT_FALSE(list.Contains(&storage[0]));
    }
}

// A long owned list emptied from its last object disposes of each in turn, whatever was taken
// from its middle before.
TEST(KOwnedPointerListLong, EmptiedFromTheLastInOrder) {
    static std::vector<int> s_disposed;
    s_disposed.clear();
    std::vector<int> storage(500);
    detail::KOwnedPointerList<int> list([](int* value) { s_disposed.push_back(*value); });
    for (size_t i = 0; i < storage.size(); ++i) {
        storage[i] = static_cast<int>(i);
        ASSERT_TRUE(list.Add(&storage[i]));
    }
    for (const int middle : {250, 100, 400}) {
        ASSERT_TRUE(list.Dispose(&storage[static_cast<size_t>(middle)]));
    }
    s_disposed.clear();
    list.DisposeAllLastFirst();
    EXPECT_EQ(0, list.GetCount());
    std::vector<int> expected;
    for (int i = 499; i >= 0; --i) {
        if (i != 250 && i != 100 && i != 400) {
            expected.push_back(i);
        }
    }
    EXPECT_EQ(expected, s_disposed);
}

// Tests of the one dispatch helper: order, and callbacks that change or destroy the list they run from.
#include "foundation/KDispatchList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using List = detail::KDispatchList<int>;
using Order = List::Order;

// Runs a dispatch in which entry `n`'s call first appends n to the trace, then runs the action
// given for n (if any). Answers the dispatch's answer.
struct Script {
    std::string trace;
    std::function<bool(int)> action = [](int) { return true; };

    bool Run(List& list, Order order) {
        return list.Dispatch(order, [&](int entry) {
            trace += std::to_string(entry);
            return action(entry);
        });
    }
};

std::unique_ptr<List> Make(int count) {
    auto list = std::make_unique<List>();
    for (int i = 1; i <= count; ++i) {
        EXPECT_TRUE(list->Add(i));
    }
    return list;
}

TEST(KDispatchList, CallsOldestOrNewestFirstAndStopsWhenACallAnswersFalse) {
    auto list = Make(4);
    Script script;
    EXPECT_TRUE(script.Run(*list, Order::kOldestFirst));
    EXPECT_TRUE(script.Run(*list, Order::kNewestFirst));
    EXPECT_EQ("12344321", script.trace);

    script.trace.clear();
    script.action = [](int entry) { return entry != 2; };  // 2 handles the event
    EXPECT_TRUE(script.Run(*list, Order::kOldestFirst));
    EXPECT_TRUE(script.Run(*list, Order::kNewestFirst));
    EXPECT_EQ("12432", script.trace);
}

TEST(KDispatchList, RemovalsDuringADispatchSkipEntriesNotYetCalled) {
    struct Case {
        Order order;
        int caller;   // the entry whose call removes
        int removed;  // the entry it removes
        const char* trace;
    };
    const Case cases[] = {
        {Order::kOldestFirst, 2, 3, "124"},   // the next one
        {Order::kOldestFirst, 2, 2, "1234"},  // itself
        {Order::kOldestFirst, 3, 1, "1234"},  // one already called
        {Order::kOldestFirst, 1, 4, "123"},   // the last one
        {Order::kNewestFirst, 3, 2, "431"},
        {Order::kNewestFirst, 3, 3, "4321"},
        {Order::kNewestFirst, 2, 4, "4321"},
        {Order::kNewestFirst, 4, 1, "432"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.order == Order::kOldestFirst ? "oldest" : "newest") + " first, " +
                     std::to_string(test.caller) + " removes " + std::to_string(test.removed));
        auto list = Make(4);
        Script script;
        script.action = [&](int entry) {
            if (entry == test.caller) {
                EXPECT_TRUE(list->RemoveNewest([&](int e) { return e == test.removed; }));
            }
            return true;
        };
        EXPECT_TRUE(script.Run(*list, test.order));
        EXPECT_EQ(test.trace, script.trace);
        EXPECT_EQ(3, list->GetCount());
    }
}

TEST(KDispatchList, EntriesAddedDuringADispatchWaitForTheNext) {
    for (Order order : {Order::kOldestFirst, Order::kNewestFirst}) {
        auto list = Make(2);
        Script script;
        script.action = [&](int entry) {
            if (entry == 1) {
                list->Add(9);
            }
            return true;
        };
        script.Run(*list, order);
        EXPECT_EQ(order == Order::kOldestFirst ? "12" : "21", script.trace);
        script.trace.clear();
        script.action = [](int) { return true; };
        script.Run(*list, Order::kOldestFirst);
        EXPECT_EQ("129", script.trace);
    }
}

TEST(KDispatchList, ClearingEndsEveryRunningDispatch) {
    for (Order order : {Order::kOldestFirst, Order::kNewestFirst}) {
        auto list = Make(3);
        Script script;
        // Entry 2 dispatches again; the inner dispatch's entry 1 clears the list.
        bool nested = false;
        script.action = [&](int entry) {
            if (entry == 2 && !nested) {
                nested = true;
                script.trace += "(";
                EXPECT_TRUE(script.Run(*list, order));
                script.trace += ")";
            } else if (entry == 1 && nested) {
                list->Clear();
            }
            return true;
        };
        EXPECT_TRUE(script.Run(*list, order));
        EXPECT_EQ(order == Order::kOldestFirst ? "12(1)" : "32(321)", script.trace);
        EXPECT_EQ(0, list->GetCount());
    }
}

TEST(KDispatchList, EntriesInTheHoldersRoomBehaveAsAnyOther) {
    // Rooms smaller than, as large as and larger than what the list comes to hold.
    for (int roomEntries : {1, 3, 4}) {
        int room[4] = {};
        List list(2);
        list.UseRoom(room, roomEntries);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_TRUE(list.Add(i));
            EXPECT_EQ(i <= roomEntries, &list[0] == room) << roomEntries;
        }
        Script script;
        // Entry 1 adds an entry (which may move the entries out of the room) and removes 2.
        script.action = [&](int entry) {
            if (entry == 1) {
                EXPECT_TRUE(list.Add(4));
                EXPECT_TRUE(list.RemoveNewest([](int e) { return e == 2; }));
            }
            return true;
        };
        EXPECT_TRUE(script.Run(list, Order::kOldestFirst));
        script.action = [](int) { return true; };
        EXPECT_TRUE(script.Run(list, Order::kNewestFirst));
        EXPECT_EQ("13431", script.trace) << roomEntries;
        EXPECT_EQ(roomEntries == 4, &list[0] == room) << roomEntries;
        list.Clear();
        EXPECT_TRUE(list.Add(7));
        EXPECT_EQ(7, list[0]);
    }
}

TEST(KDispatchList, DestroyingTheListEndsEveryRunningDispatchWithoutTouchingIt) {
    for (Order order : {Order::kOldestFirst, Order::kNewestFirst}) {
        auto list = Make(3);
        Script script;
        bool nested = false;
        bool innerAnswer = true;
        script.action = [&](int entry) {
            if (entry == 2 && !nested) {
                nested = true;
                innerAnswer = script.Run(*list, order);
            } else if (entry == 2) {
                list.reset();  // ASan reports any later touch
            }
            return true;
        };
        EXPECT_FALSE(script.Run(*list, order));
        EXPECT_FALSE(innerAnswer);
        EXPECT_EQ(order == Order::kOldestFirst ? "1212" : "3232", script.trace);
    }
}

}  // namespace

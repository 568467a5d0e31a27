// Tests of KCallbackList: call order, the handled flag, and callbacks that change or destroy the list.
#include "foundation/KCallbackList.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr unsigned int kTestClass = 0x1234;

// Callbacks log "<name><depth>" (depth 0 for the outermost dispatch) and then run their action.
class KCallbackListTest : public testing::Test {
protected:
    struct Callee {
        KCallbackListTest* m_test;
        std::string m_name;
        std::function<void(Callee&)> m_action;
    };

    static void Call(void* target, void* sender, KCallbackEvent* event) {
        Callee& callee = *static_cast<Callee*>(target);
        KCallbackListTest& test = *callee.m_test;
        test.m_log.push_back(callee.m_name + std::to_string(test.m_depth));
        test.m_senders.push_back(sender);
        test.m_events.push_back(event);
        if (callee.m_action) {
            callee.m_action(callee);
        }
    }

    Callee& Make(const std::string& name) {
        m_callees.push_back(Callee{this, name, nullptr});
        return m_callees.back();
    }

    // Adds callees named by the letters of `names`, in that order.
    void AddAll(KCallbackList& list, const std::string& names) {
        for (char c : names) {
            ASSERT_EQ(0, list.Add(&Find(std::string(1, c)), &Call));
        }
    }

    Callee& Find(const std::string& name) {
        for (Callee& callee : m_callees) {
            if (callee.m_name == name) {
                return callee;
            }
        }
        return Make(name);
    }

    // Dispatches one level deeper, from inside a callback.
    void Nested(KCallbackList& list, KCallbackEvent* event = nullptr) {
        ++m_depth;
        list.Dispatch(nullptr, event);
        --m_depth;
    }

    std::vector<std::string> Run(KCallbackList& list, KCallbackEvent* event = nullptr) {
        m_log.clear();
        EXPECT_EQ(0, list.Dispatch(nullptr, event));
        return m_log;
    }

    using Log = std::vector<std::string>;

    // A deque keeps callee addresses stable as callees are made.
    std::deque<Callee> m_callees;
    std::vector<std::string> m_log;
    std::vector<void*> m_senders;
    std::vector<KCallbackEvent*> m_events;
    int m_depth = 0;
};

TEST_F(KCallbackListTest, CallsOldestFirstWithTheSenderAndStopsWhenHandled) {
    KCallbackList list;
    AddAll(list, "ABC");
    EXPECT_EQ(3, list.GetCount());

    int sender = 0;
    KCallbackEvent event(kTestClass);
    EXPECT_EQ(0, list.Dispatch(&sender, &event));
    EXPECT_EQ((Log{"A0", "B0", "C0"}), m_log);
    EXPECT_EQ((std::vector<void*>{&sender, &sender, &sender}), m_senders);
    EXPECT_EQ((std::vector<KCallbackEvent*>{&event, &event, &event}), m_events);

    KCallbackEvent handledByB(kTestClass);
    Find("B").m_action = [&handledByB](Callee&) { handledByB.m_handled = true; };
    EXPECT_EQ((Log{"A0", "B0"}), Run(list, &handledByB));

    // Without a record there is no flag to stop at.
    EXPECT_EQ((Log{"A0", "B0", "C0"}), Run(list, nullptr));

    KCallbackList empty;
    EXPECT_TRUE(Run(empty).empty());
}

TEST_F(KCallbackListTest, RemoveTakesOutOneMatchingPair) {
    KCallbackList list;
    AddAll(list, "AB");
    int otherTarget = 0;
    EXPECT_EQ(1, list.Remove(&otherTarget, &Call));
    EXPECT_EQ(1, list.Remove(&Find("A"), nullptr));
    EXPECT_EQ(0, list.Remove(&Find("A"), &Call));
    EXPECT_EQ(1, list.Remove(&Find("A"), &Call));
    EXPECT_EQ((Log{"B0"}), Run(list));

    // A pair added twice is called twice and needs two removals.
    AddAll(list, "B");
    EXPECT_EQ((Log{"B0", "B0"}), Run(list));
    EXPECT_EQ(0, list.Remove(&Find("B"), &Call));
    EXPECT_EQ((Log{"B0"}), Run(list));

    EXPECT_EQ(0, list.Clear());
    EXPECT_EQ(0, list.GetCount());
    EXPECT_TRUE(Run(list).empty());
}

TEST_F(KCallbackListTest, EntriesAddedDuringADispatchWaitForTheNextOne) {
    KCallbackList list;
    AddAll(list, "ABC");
    Find("A").m_action = [&](Callee& self) {
        list.Add(&Find("D"), &Call);
        self.m_action = nullptr;
    };
    // B adds itself a second time: the copy is not called now either.
    Find("B").m_action = [&](Callee& self) {
        list.Add(&self, &Call);
        self.m_action = nullptr;
    };
    EXPECT_EQ((Log{"A0", "B0", "C0"}), Run(list));
    EXPECT_EQ((Log{"A0", "B0", "C0", "D0", "B0"}), Run(list));
}

// An entry added and removed again while the dispatch runs leaves the planned ones in place.
TEST_F(KCallbackListTest, EntryAddedAndRemovedDuringADispatch) {
    KCallbackList list;
    AddAll(list, "ABC");
    Find("B").m_action = [&](Callee& self) {
        list.Add(&Find("D"), &Call);
        list.Add(&Find("E"), &Call);
        EXPECT_EQ(0, list.Remove(&Find("D"), &Call));
        self.m_action = nullptr;
    };
    EXPECT_EQ((Log{"A0", "B0", "C0"}), Run(list));
    EXPECT_EQ((Log{"A0", "B0", "C0", "E0"}), Run(list));
}

// Entries are A, B, C, D (added in that order); `who` removes `removed` (in that order) when it
// runs in the first dispatch. The second dispatch shows what is left.
TEST_F(KCallbackListTest, RemovalDuringADispatch) {
    struct Case {
        const char* who;
        std::string removed;
        Log first;
        Log second;
    };
    const Case cases[] = {
        {"A", "B", {"A0", "C0", "D0"}, {"A0", "C0", "D0"}},         // the next one
        {"B", "B", {"A0", "B0", "C0", "D0"}, {"A0", "C0", "D0"}},   // itself
        {"C", "A", {"A0", "B0", "C0", "D0"}, {"B0", "C0", "D0"}},   // one already called
        {"B", "BC", {"A0", "B0", "D0"}, {"A0", "D0"}},              // itself, then the next
        {"B", "CB", {"A0", "B0", "D0"}, {"A0", "D0"}},              // the next, then itself
        {"B", "AD", {"A0", "B0", "C0"}, {"B0", "C0"}},              // one behind, one ahead
        {"C", "ABCD", {"A0", "B0", "C0"}, {}},                      // everything
        {"D", "D", {"A0", "B0", "C0", "D0"}, {"A0", "B0", "C0"}},   // the last, itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.who) + " removes " + c.removed);
        m_callees.clear();
        KCallbackList list;
        AddAll(list, "ABCD");
        Find(c.who).m_action = [&](Callee& self) {
            for (char name : c.removed) {
                EXPECT_EQ(0, list.Remove(&Find(std::string(1, name)), &Call));
            }
            self.m_action = nullptr;
        };
        EXPECT_EQ(c.first, Run(list));
        EXPECT_EQ(c.second, Run(list));
    }
}

TEST_F(KCallbackListTest, ClearDuringADispatchEndsIt) {
    KCallbackList list;
    AddAll(list, "ABC");
    Find("B").m_action = [&](Callee& self) {
        list.Clear();
        // Entries added after the clear wait for the next dispatch as well.
        list.Add(&Find("D"), &Call);
        self.m_action = nullptr;
    };
    EXPECT_EQ((Log{"A0", "B0"}), Run(list));
    EXPECT_EQ((Log{"D0"}), Run(list));
}

TEST_F(KCallbackListTest, NestedDispatchesEachCallWhatIsPlanned) {
    KCallbackList list;
    AddAll(list, "ABC");
    Find("A").m_action = [&](Callee&) {
        if (m_depth == 0) {
            Nested(list);
        }
    };
    EXPECT_EQ((Log{"A0", "A1", "B1", "C1", "B0", "C0"}), Run(list));

    // Inside the inner dispatch B removes C, adds D, and removes A, which the outer one is
    // running: the inner one skips C and D, the outer one goes on with B only.
    Find("B").m_action = [&](Callee& self) {
        if (m_depth == 1) {
            list.Remove(&Find("C"), &Call);
            list.Add(&Find("D"), &Call);
            list.Remove(&Find("A"), &Call);
            self.m_action = nullptr;
        }
    };
    EXPECT_EQ((Log{"A0", "A1", "B1", "B0"}), Run(list));
    EXPECT_EQ((Log{"B0", "D0"}), Run(list));
}

TEST_F(KCallbackListTest, HandledInANestedDispatchOfTheSameEventStopsBoth) {
    KCallbackList list;
    AddAll(list, "ABC");
    KCallbackEvent event(kTestClass);
    Find("A").m_action = [&](Callee&) {
        if (m_depth == 0) {
            Nested(list, &event);
        }
    };
    Find("B").m_action = [&](Callee&) { event.m_handled = true; };
    EXPECT_EQ((Log{"A0", "A1", "B1"}), Run(list, &event));
}

TEST_F(KCallbackListTest, ClearInANestedDispatchEndsEveryDispatch) {
    KCallbackList list;
    AddAll(list, "ABC");
    Find("A").m_action = [&](Callee&) {
        if (m_depth == 0) {
            Nested(list);
        }
    };
    Find("B").m_action = [&](Callee&) { list.Clear(); };
    EXPECT_EQ((Log{"A0", "A1", "B1"}), Run(list));
    EXPECT_EQ(0, list.GetCount());
}

// The list lives on the heap and a callback deletes it: every dispatch returns right after that
// callback without touching the list (AddressSanitizer reports any access).
TEST_F(KCallbackListTest, ListDestroyedInsideACallback) {
    struct Case {
        const char* name;
        bool nested;  // A dispatches again before the deletion
        bool handled;
        Log expected;
    };
    const Case cases[] = {
        {"flat", false, false, {"A0", "B0"}},
        {"flat, deleting callback also handles", false, true, {"A0", "B0"}},
        {"nested", true, false, {"A0", "A1", "B1"}},
        {"nested, deleting callback also handles", true, true, {"A0", "A1", "B1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_callees.clear();
        auto* list = new KCallbackList;
        AddAll(*list, "ABC");
        KCallbackEvent event(kTestClass);
        Find("A").m_action = [&](Callee&) {
            if (c.nested && m_depth == 0) {
                Nested(*list, &event);
            }
        };
        Find("B").m_action = [&](Callee&) {
            delete list;
            list = nullptr;
            event.m_handled = c.handled;
        };
        m_log.clear();
        EXPECT_EQ(0, list->Dispatch(nullptr, &event));
        EXPECT_EQ(c.expected, m_log);
        EXPECT_EQ(nullptr, list);
    }
}

// A callback deletes the list and builds a new one, which may take the same address: the old
// dispatch must not mistake it for its own.
TEST_F(KCallbackListTest, ListReplacedInsideACallback) {
    auto* list = new KCallbackList;
    AddAll(*list, "ABC");
    Find("B").m_action = [&](Callee& self) {
        delete list;
        list = new KCallbackList;
        list->Add(&Find("D"), &Call);
        self.m_action = nullptr;
    };
    KCallbackList* first = list;
    m_log.clear();
    first->Dispatch(nullptr, nullptr);
    EXPECT_EQ((Log{"A0", "B0"}), m_log);
    EXPECT_EQ((Log{"D0"}), Run(*list));
    delete list;
}

}  // namespace

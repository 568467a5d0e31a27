// Tests of KPlug: connection events and their order, refusals, one-way connections, moves,
// typed children, filters, owners, locking, and handlers that connect, disconnect or destroy.
#include "foundation/KPlug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KClassIdFilter.h"
#include "foundation/KClassInfo.h"
#include "foundation/KLibrary.h"
#include "foundation/KPlugHandlePool.h"

namespace {

// What one plug received.
struct Received {
    std::string receiver;
    // Zero and above are connection events, -1 and -2 the change hooks, and -100 - n is state
    // event n, so state event 23 is stored as -123.
    int event;
    KPlug* plug;
    // Position in the receiver's own list. It is -1 for state events, for change hooks and for
    // connection events sent before the lists change.
    int index;
    KPlug* other;
    uint32_t flags;
    KPlug* extra;
    std::vector<KPlug*> chain;  // innermost first
};

// The events test plugs receive, one word each: "D:4" is connection event 4 on D, "D:s23"
// state event 23, "D:<" and "D:>" the change hooks (recorded only when asked).
class Journal {
public:
    // Entries are joined by single spaces in the order they arrived. An empty journal gives "",
    // which the tests use to show that nothing was announced.
    std::string Text() const {
        std::string text;
        for (const Received& r : received) {
            if (!text.empty()) {
                text += ' ';
            }
            text += r.receiver + ':';
            // The stored number is turned back into its word: -123 gives -(-123) - 100 = 23,
            // written "s23". The two hooks are tested first because they are negative as well.
            text += r.event >= 0 ? std::to_string(r.event)
                                 : r.event == kBegin ? "<"
                                 : r.event == kEnd   ? ">"
                                                     : "s" + std::to_string(-r.event - 100);
        }
        return text;
    }
    void Clear() { received.clear(); }
    // The first event of `receiver` with number `event`.
    const Received* Find(const std::string& receiver, int event) const {
        // The result points into `received`, so it is good only until the next event is recorded
        // or the journal is cleared. With several matches the first one wins; tests that need
        // another walk the list themselves.
        for (const Received& r : received) {
            if (r.receiver == receiver && r.event == event) {
                return &r;
            }
        }
        return nullptr;
    }

    static constexpr int kBegin = -1;
    static constexpr int kEnd = -2;
    // Starts at -100 so that state events stay apart from both the connection events and the two
    // hook values.
    static int StateEvent(int event) { return -100 - event; }

    std::vector<Received> received;
    bool changes = false;
};

// A plug of any registered class that writes what it receives into a journal. Its handler
// runs on each connection event after the entry is written; false refuses.
class TestPlug : public KPlug {
public:
    // The journal is kept by reference and must outlive the plug. `destroyed` may be null; if
    // given, it must outlive the plug too, because the destructor writes to it.
    TestPlug(Journal& journal, std::string name, KClassId classId = KClassIds::KPlug,
             bool* destroyed = nullptr)
        : m_journal(journal), m_name(std::move(name)), m_classId(classId),
          m_destroyed(destroyed) {}
    // A deleted plug cannot be asked anything, so its end is reported through a flag that lives
    // outside it.
    ~TestPlug() override {
        if (m_destroyed) {
            *m_destroyed = true;
        }
    }

    bool NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index,
                          KPlug* other, uint32_t flags, KPlug* extra) override {
        Received r{m_name, event, plug, index, other, flags, extra, {}};
        // Walks from the link handed in back through `m_previous`, so the nearest plug comes
        // first. A null chain leaves the vector empty.
        for (const KPlugChain* link = chain; link; link = link->m_previous) {
            r.chain.push_back(link->m_plug);
        }
        // Recorded before the handler runs: a refused event still shows, and events that the
        // handler itself causes come after the one it is answering.
        m_journal.received.push_back(r);
        // A refusal returns at once and skips the base class. A plug without a handler accepts
        // every event.
        if (handler && !handler(event, other)) {
            return false;
        }
        return KPlug::NotifyConnection(chain, event, plug, index, other, flags, extra);
    }

    bool NotifyState(const KPlugChain* chain, int event, KPlug* plug, const void* word1,
                     const void* word2, const void* word3) override {
        // The three words are not kept; only the event number and its plug are recorded, with -1
        // as the index.
        m_journal.received.push_back(
            {m_name, Journal::StateEvent(event), plug, -1, nullptr, 0, nullptr, {}});
        return KPlug::NotifyState(chain, event, plug, word1, word2, word3);
    }

    void BeginChange() override {
        if (m_journal.changes) {
            m_journal.received.push_back({m_name, Journal::kBegin, this, -1, nullptr, 0, nullptr, {}});
        }
    }
    void EndChange() override {
        if (m_journal.changes) {
            m_journal.received.push_back({m_name, Journal::kEnd, this, -1, nullptr, 0, nullptr, {}});
        }
    }

    // One C++ class can stand for any registered class this way, which is how a filter comes to
    // see a test plug as a property or an object.
    const KClassInfo* GetClassInfo() const override { return KClassId::GetClassInfo(m_classId); }

    // Typed children are test plugs too, named after their owner: "O.t0", "O.t1"...
    KPlug* CreatePlug(KPlugFilter*) override {
        // The number is the child count before the new plug has joined, so the first view of "O"
        // is "O.t0" and the second "O.t1". Sharing the journal puts the events of views in the
        // same sequence as those of their owner.
        return new TestPlug(m_journal, m_name + ".t" + std::to_string(GetChildCount()));
    }

    const std::string& Name() const { return m_name; }

    // Gets only the event number and the other end; whatever else a handler needs it has to
    // capture. It may connect, disconnect or destroy plugs.
    std::function<bool(int event, KPlug* other)> handler;

private:
    Journal& m_journal;
    std::string m_name;
    KClassId m_classId;
    bool* m_destroyed;
};

// The type objects serve as filters. An id of -1 gives the one that a newly made plug starts with.
KPlugFilter* TypeOf(KClassId id) { return KClassId::GetClassTypeObject(id); }

std::string Name(const KPlug* plug) {
    // The cast gives null both for a null pointer and for a plug that is not a test plug; the line
    // below tells them apart as "null" and "?".
    const TestPlug* test = dynamic_cast<const TestPlug*>(plug);
    return test ? test->Name() : plug ? "?" : "null";
}

// Shows the list in order with its duplicates. No sources give "", and an entry whose plug is gone
// reads "null".
std::string Sources(const KPlug& plug) {
    std::string text;
    for (int i = 0; i < plug.GetSrcCount(); ++i) {
        text += (i ? " " : "") + Name(plug.GetSrc(i));
    }
    return text;
}

std::string Destinations(const KPlug& plug) {
    std::string text;
    for (int i = 0; i < plug.GetDstCount(); ++i) {
        text += (i ? " " : "") + Name(plug.GetDst(i));
    }
    return text;
}

class KPlugTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(KFbxStartLibrary());
        // Taken after the library has started, so plugs that already exist at this point do not
        // count against the test.
        m_livePlugs = KPlugHandlePool::GetLivePlugCount();
    }
    void TearDown() override {
        // The locals of the test body are already gone here, so a higher count means a plug made
        // with new was never destroyed. It is compared before the library stops, so that both
        // counts belong to the same run.
        EXPECT_EQ(m_livePlugs, KPlugHandlePool::GetLivePlugCount()) << "a plug outlived its test";
        KFbxStopLibrary();
    }

    // A fixture member, so it outlives the plugs declared in a test body, which hold a reference
    // to it.
    Journal journal;

private:
    int m_livePlugs = 0;
};

TEST_F(KPlugTest, ConnectAnnouncesItselfToBothEndsInOrder) {
    TestPlug s(journal, "S");
    TestPlug d(journal, "D");
    TestPlug x(journal, "X");
    ASSERT_TRUE(s.ConnectDst(&d, 0x40));
    // Three rounds, each with the destination first: 0 and 1 ask, 2 and 3 announce the change, 4
    // and 5 report it done.
    EXPECT_EQ("D:0 S:1 D:2 S:3 D:4 S:5", journal.Text());
    for (const Received& r : journal.received) {
        SCOPED_TRACE(r.receiver + ":" + std::to_string(r.event));
        // Each end sees itself as `plug` and its partner as `other`, whichever of the two made the
        // call.
        EXPECT_EQ(r.receiver == "D" ? &d : &s, r.plug);
        EXPECT_EQ(r.receiver == "D" ? static_cast<KPlug*>(&s) : &d, r.other);
        // Only the last round knows a position. It is 0 at both ends here because each list was
        // empty before.
        EXPECT_EQ(r.event >= 4 ? 0 : -1, r.index);
        // The source's request carries no flags; the destination's carries the connection's,
        // so that it may refuse a link its source would not record.
        EXPECT_EQ(r.event == 1 ? 0u : 0x40u, r.flags);
    }
    EXPECT_EQ("S", Sources(d));
    EXPECT_EQ("D", Destinations(s));
    EXPECT_EQ(0x40u, d.GetSrcFlags(0));
    EXPECT_TRUE(d.IsConnectedSrc(&s));
    EXPECT_TRUE(s.IsConnectedDst(&d));
    EXPECT_FALSE(d.IsConnectedDst(&s));

    journal.Clear();
    ASSERT_TRUE(d.ConnectSrc(&x));
    // S already holds position 0 among the sources of D, so X is reported at 1.
    EXPECT_EQ(1, journal.Find("D", 4)->index);
    EXPECT_EQ("S X", Sources(d));
}

TEST_F(KPlugTest, RefusalsLeaveNothingConnected) {
    struct Case {
        const char* what;
        std::function<void(TestPlug& s, TestPlug& d)> setUp;
        const char* events;
    };
    // The events of each case show how far the attempt got. The destination's direction and filter
    // are checked before anything is sent, then the destination is asked, then the source's
    // direction and filter are checked, and last the source is asked. So "" means stopped at the
    // first check, and "D:0 S:1" means stopped by the source's own answer.
    const Case cases[] = {
        {"the destination refuses", [](TestPlug&, TestPlug& d) {
             d.handler = [](int event, KPlug*) { return event != 0; };
         }, "D:0"},
        {"the source refuses", [](TestPlug& s, TestPlug&) {
             s.handler = [](int event, KPlug*) { return event != 1; };
         }, "D:0 S:1"},
        {"the destination takes no sources",
         [](TestPlug&, TestPlug& d) { d.SetDirectionFlags(KPlug::kTakesDestinations); }, ""},
        {"the source takes no destinations",
         [](TestPlug& s, TestPlug&) { s.SetDirectionFlags(KPlug::kTakesSources); }, "D:0"},
        {"the destination's filter wants objects",
         [](TestPlug&, TestPlug& d) { d.SetTypeById(KClassIds::KObject, 0); }, ""},
        {"the source's filter wants objects",
         [](TestPlug& s, TestPlug&) { s.SetTypeById(KClassIds::KObject, 0); }, "D:0"},
        {"the destination has no filter",
         [](TestPlug&, TestPlug& d) { d.SetTypeById(999, 0); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        journal.Clear();
        // S is a property and D a plain plug, so a filter for objects refuses either of them,
        // whichever end carries it.
        TestPlug s(journal, "S", KClassIds::KProperty);
        TestPlug d(journal, "D");
        // Puts exactly one obstacle in the way; without it this pair would connect.
        c.setUp(s, d);
        EXPECT_FALSE(s.ConnectDst(&d));
        EXPECT_EQ(c.events, journal.Text());
        EXPECT_EQ(0, d.GetSrcCount());
        EXPECT_EQ(0, s.GetDstCount());
    }

    TestPlug s(journal, "S");
    // These three fail on their arguments alone, with no handler or filter involved.
    EXPECT_FALSE(s.ConnectDst(&s)) << "a plug never connects to itself";
    EXPECT_FALSE(s.ConnectDst(nullptr));
    EXPECT_FALSE(s.ConnectSrc(nullptr));

    // A filter of objects lets an object through.
    journal.Clear();
    TestPlug objectWanted(journal, "P");
    TestPlug object(journal, "O", KClassIds::KFbxNodeProperties);
    // The filter sits on the source here and judges the destination. Node properties count as
    // objects, so O passes.
    objectWanted.SetTypeById(KClassIds::KObject, 0);
    EXPECT_TRUE(objectWanted.ConnectDst(&object));
    EXPECT_EQ("O:0 P:1 O:2 P:3 O:4 P:5", journal.Text());
}

TEST_F(KPlugTest, OneWayConnectionsAreRecordedAtTheDestinationOnly) {
    TestPlug s(journal, "S");
    TestPlug d(journal, "D");
    // Setting the direction flags replaces all three direction bits, so both "takes" bits have to
    // be named again beside the one-way bit.
    d.SetDirectionFlags(KPlug::kTakesSources | KPlug::kTakesDestinations |
                        KPlug::kOneWayDestination);
    ASSERT_TRUE(s.ConnectDst(&d));
    // The source has nothing to record, so it is neither asked nor told, and only the even events
    // of the destination remain.
    EXPECT_EQ("D:0 D:2 D:4", journal.Text());
    EXPECT_EQ("S", Sources(d));
    EXPECT_EQ(0, s.GetDstCount());
    // ConnectDst was given no flags; the bit comes from the destination's own one-way setting and
    // is stored with the connection.
    EXPECT_EQ(KPlug::kOneWayConnection, d.GetSrcFlags(0) & KPlug::kOneWayConnection);

    journal.Clear();
    // Asked of the destination, which alone holds an entry. The source is again left out, so 7 and
    // 9 are missing.
    ASSERT_TRUE(d.DisconnectSrc(&s));
    EXPECT_EQ("D:6 D:8", journal.Text());
    EXPECT_EQ(0, d.GetSrcCount());

    // Asked for by the flags, a one-way connection needs nothing of the source; and it can be
    // cut again although the source still takes no destinations.
    TestPlug lone(journal, "L");
    TestPlug e(journal, "E");
    // This plug takes neither sources nor destinations, so an ordinary connection from it would be
    // refused.
    lone.SetDirectionFlags(0);
    journal.Clear();
    ASSERT_TRUE(e.ConnectSrc(&lone, KPlug::kOneWayConnection));
    EXPECT_EQ("E:0 E:2 E:4", journal.Text());
    EXPECT_TRUE(e.DisconnectSrc(&lone));
    EXPECT_EQ(0, e.GetSrcCount());

    // A one-way source that is destroyed stays behind as an entry that resolves to nothing.
    TestPlug* gone = new TestPlug(journal, "G");
    ASSERT_TRUE(gone->ConnectDst(&d));
    // G has no record that D refers to it, so its destruction cannot remove the entry there. The
    // count stays 1 while the entry resolves to null.
    gone->Destroy();
    ASSERT_EQ(1, d.GetSrcCount());
    EXPECT_EQ(nullptr, d.GetSrc(0));
    journal.Clear();
    // With no plug to disconnect, removal by index fails, while DisconnectAllSrc still reports
    // success. Neither sends an event.
    EXPECT_FALSE(d.DisconnectSrcAt(0));
    EXPECT_TRUE(d.DisconnectAllSrc()) << "entries of gone plugs are skipped";
    EXPECT_EQ("", journal.Text());
}

TEST_F(KPlugTest, InsertionPlacesAndDuplicates) {
    TestPlug d(journal, "D");
    TestPlug a(journal, "A");
    TestPlug b(journal, "B");
    TestPlug c(journal, "C");
    ASSERT_TRUE(d.ConnectSrc(&a));
    // The list grows as A, then B A, then B C A. Index 99 lies past the end, so the second A lands
    // at position 3.
    ASSERT_TRUE(d.ConnectSrcAt(0, &b));
    ASSERT_TRUE(d.ConnectSrcAt(1, &c));
    ASSERT_TRUE(d.ConnectSrcAt(99, &a)) << "an index out of range appends";
    EXPECT_EQ("B C A A", Sources(d)) << "connecting twice records it twice";
    EXPECT_EQ("D D", Destinations(a));

    journal.Clear();
    ASSERT_TRUE(d.DisconnectSrc(&a));
    // A stood at 2 and 3; the entry at 3 goes, and the one at 2 keeps its place.
    EXPECT_EQ(3, journal.Find("D", 8)->index) << "the last matching entry goes";
    EXPECT_EQ("B C A", Sources(d));

    // A still has one connection to D, so inserting at 0 puts B in front of it in the destination
    // list.
    ASSERT_TRUE(a.ConnectDstAt(0, &b));
    EXPECT_EQ("B D", Destinations(a));
}

// Long lists (a parent with thousands of children) keep their order and their duplicates, and
// answer membership right through insertions, removals, a duplicate's removal and a dead plug.
TEST_F(KPlugTest, LongListsKeepOrderAndMembership) {
    constexpr int kCount = 200;
    KPlug hub;
    std::vector<std::unique_ptr<KPlug>> plugs;
    for (int i = 0; i < kCount; ++i) {
        plugs.emplace_back(new KPlug);
        // Every plug is both a source and a destination of the hub, so the two lists can be
        // thinned out independently below.
        ASSERT_TRUE(hub.ConnectSrc(plugs.back().get()));
        ASSERT_TRUE(hub.ConnectDst(plugs.back().get()));
    }
    KPlug outsider;
    ASSERT_TRUE(hub.ConnectSrcAt(0, plugs[150].get())) << "a duplicate at the front";
    // With plug 150 in front, plug i stands at i + 1, so index 10 held plug 9. Inserting plug 7
    // there pushes plug 9 to 11.
    ASSERT_TRUE(hub.ConnectSrcAt(10, plugs[7].get()));
    ASSERT_EQ(kCount + 2, hub.GetSrcCount());
    EXPECT_EQ(plugs[150].get(), hub.GetSrc(0));
    EXPECT_EQ(plugs[7].get(), hub.GetSrc(10));
    EXPECT_EQ(plugs[9].get(), hub.GetSrc(11));
    EXPECT_FALSE(hub.IsConnectedSrc(&outsider));
    EXPECT_FALSE(hub.IsConnectedSrc(nullptr));

    // The last entry of a plug goes first; its earlier entry keeps it connected.
    ASSERT_TRUE(hub.DisconnectSrc(plugs[150].get()));
    EXPECT_EQ(plugs[150].get(), hub.GetSrc(0));
    EXPECT_TRUE(hub.IsConnectedSrc(plugs[150].get()));
    ASSERT_TRUE(hub.DisconnectSrc(plugs[150].get()));
    EXPECT_FALSE(hub.IsConnectedSrc(plugs[150].get()));
    // Both entries are used up by now, so a third attempt finds nothing.
    EXPECT_FALSE(hub.DisconnectSrc(plugs[150].get()));

    // Every other plug leaves the destinations; the rest stay in order.
    for (int i = 0; i < kCount; i += 2) {
        // The even plugs leave only the destinations; their entries among the sources are not
        // touched.
        ASSERT_TRUE(hub.DisconnectDst(plugs[static_cast<size_t>(i)].get()));
    }
    ASSERT_EQ(kCount / 2, hub.GetDstCount());
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i % 2 == 1, hub.IsConnectedDst(plugs[static_cast<size_t>(i)].get()));
        if (i % 2 == 1) {
            // With the even plugs gone, odd plug i stands at i / 2: plug 1 at 0, plug 3 at 1, plug
            // 199 at 99.
            EXPECT_EQ(plugs[static_cast<size_t>(i)].get(), hub.GetDst(i / 2));
        }
    }

    // A dying plug takes its entries with it; a new plug is never taken for it.
    plugs[3].reset();
    // 202 entries less the two of plug 150 leave 200, and plug 3 takes its single one along, which
    // makes 199.
    EXPECT_EQ(kCount - 1, hub.GetSrcCount());
    // A new plug can take over the handle entry of the dead one, so membership must not rest on
    // the entry number alone.
    KPlug late;
    EXPECT_FALSE(hub.IsConnectedSrc(&late));
    EXPECT_FALSE(hub.IsConnectedDst(&late));
    ASSERT_TRUE(hub.DisconnectAllSrc());
    ASSERT_TRUE(hub.DisconnectAllDst());
    // Plug 7 was held twice among the sources; clearing the list has to forget both entries.
    EXPECT_FALSE(hub.IsConnectedSrc(plugs[7].get()));
    EXPECT_FALSE(hub.IsConnectedDst(plugs[9].get()));
}

TEST_F(KPlugTest, ALongListLosesAndGainsEntriesAtEitherEndInOrder) {
    // Oldest first (as deformers die), newest first, from the middle and at both ends again,
    // with inserts at the front, the middle and the end between: after every step the list,
    // the reported positions and the membership agree with a plain model of it.
    TestPlug hub(journal, "H");
    // Owns every plug until the test ends. A plug removed from the hub stays alive here, so the
    // raw pointers in the model remain valid.
    std::vector<std::unique_ptr<KPlug>> plugs;
    std::vector<KPlug*> model;
    const auto add = [&](int position) {
        // A negative position appends through ConnectSrc and any other goes through ConnectSrcAt.
        // The model follows the same rule, including that a position at or past the end appends.
        plugs.emplace_back(new KPlug);
        KPlug* plug = plugs.back().get();
        ASSERT_TRUE(position < 0 ? hub.ConnectSrc(plug) : hub.ConnectSrcAt(position, plug));
        model.insert(position < 0 || position >= static_cast<int>(model.size()) ? model.end() : model.begin() + position, plug);
    };
    const auto check = [&](const std::string& step) {
        SCOPED_TRACE(step);
        // A failed assertion inside a lambda leaves only the lambda, so the test carries on to its
        // next step.
        ASSERT_EQ(static_cast<int>(model.size()), hub.GetSrcCount());
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(model[i], hub.GetSrc(static_cast<int>(i))) << i;
        }
    };
    // Removes the model's entry `i` by its plug; the event tells the position it had.
    const auto remove = [&](size_t i) {
        KPlug* plug = model[i];
        // The hub drops the last entry of a plug, so the model looks from the back. The distance
        // from `last` to rend is the index plus one: a match at index 3 gives 4, less 1 is 3.
        const auto last = std::find(model.rbegin(), model.rend(), plug);
        const int position = static_cast<int>(model.rend() - last) - 1;
        // Find returns the first match, so earlier removals have to be cleared out of the journal
        // first.
        journal.Clear();
        ASSERT_TRUE(hub.DisconnectSrc(plug));
        const Received* removed = journal.Find("H", KPlug::kEventSourceRemoved);
        ASSERT_TRUE(removed);
        EXPECT_EQ(position, removed->index);
        model.erase(model.begin() + position);
        // A plug that was held twice is still connected after one removal; the model tells which
        // answer is right.
        EXPECT_EQ(std::find(model.begin(), model.end(), plug) != model.end(), hub.IsConnectedSrc(plug));
    };
    for (int i = 0; i < 300; ++i) {
        add(-1);
    }
    check("filled");
    for (int i = 0; i < 100; ++i) {
        // Takes the front entry each time, which leaves 200 of the 300.
        remove(0);
    }
    check("oldest first");
    for (int i = 0; i < 20; ++i) {
        // Cycles through the front, a third of the current length, and the end. The position is
        // worked out afresh as the list grows to 220.
        add(i % 3 == 0 ? 0 : i % 3 == 1 ? static_cast<int>(model.size()) / 3 : -1);
    }
    check("inserted at the front, a third in and the end");
    ASSERT_TRUE(hub.ConnectSrcAt(5, model[150]));
    // The inserted value is an element of the same vector, which insert and push_back allow. The
    // list now holds 222 entries for 220 plugs.
    model.insert(model.begin() + 5, model[150]);
    ASSERT_TRUE(hub.ConnectSrc(model[0]));
    model.push_back(model[0]);
    check("two plugs held twice");
    for (int i = 0; i < 30; ++i) {
        // Even steps take the last entry, odd steps the middle one. The very first takes the
        // second entry of model[0], which was appended just above.
        remove(i % 2 == 0 ? model.size() - 1 : model.size() / 2);
    }
    check("newest first and from the middle");
    remove(0);
    remove(5);
    for (int i = 0; i < 150; ++i) {
        // Three removals are asked for at the front, then one at the back. Where the front plug is
        // held twice, its later entry goes and the front stays for the next call. 190 entries
        // become 40.
        remove(i % 4 == 3 ? model.size() - 1 : 0);
    }
    check("from both ends");
    while (!model.empty()) {
        remove(0);
    }
    check("emptied");
    // The hub has been emptied, and must take entries at the end and at the front as a new list
    // would.
    add(-1);
    add(0);
    check("filled again");
    ASSERT_TRUE(hub.DisconnectAllSrc());
}

TEST_F(KPlugTest, DisconnectAnnouncesItselfAroundTheChange) {
    TestPlug s(journal, "S");
    TestPlug d(journal, "D");
    TestPlug a(journal, "A");
    ASSERT_TRUE(d.ConnectSrc(&a));
    ASSERT_TRUE(d.ConnectSrc(&s));
    // Gives S a second destination, so that both lists keep one entry after the cut and their
    // contents can be checked.
    ASSERT_TRUE(s.ConnectDst(&a));
    journal.Clear();
    // Turned on only now, so the hooks around the connections above are not recorded.
    journal.changes = true;
    ASSERT_TRUE(s.DisconnectDst(&d));
    // The hooks enclose the whole removal, destination first both times. Events 6 and 7 come
    // before the entries go, 8 and 9 after.
    EXPECT_EQ("D:< S:< D:6 S:7 D:8 S:9 D:> S:>", journal.Text());
    // Positions are those held before the removal: S stood behind A at 1 in the list of D, and D
    // stood first in the list of S. Event 6 comes too early to carry one.
    EXPECT_EQ(1, journal.Find("D", 8)->index);
    EXPECT_EQ(0, journal.Find("S", 9)->index);
    EXPECT_EQ(-1, journal.Find("D", 6)->index);
    EXPECT_EQ("A", Sources(d));
    EXPECT_EQ("A", Destinations(s));

    journal.Clear();
    // Each of these fails before anything is announced, so neither end can mistake a failed call
    // for a removal.
    EXPECT_FALSE(s.DisconnectDst(&d)) << "no longer connected";
    EXPECT_FALSE(s.DisconnectDst(nullptr));
    EXPECT_FALSE(s.DisconnectDstAt(5));
    EXPECT_EQ("", journal.Text());
}

TEST_F(KPlugTest, MovesReplaceAConnectionInPlace) {
    TestPlug s(journal, "S");
    TestPlug a(journal, "A");
    TestPlug b(journal, "B");
    TestPlug oldPlug(journal, "Old");
    TestPlug newPlug(journal, "New");
    TestPlug x(journal, "X");
    TestPlug y(journal, "Y");
    for (KPlug* dst : std::vector<KPlug*>{&a, &oldPlug, &b}) {
        ASSERT_TRUE(s.ConnectDst(dst));
    }
    ASSERT_TRUE(newPlug.ConnectSrc(&x));
    ASSERT_TRUE(newPlug.ConnectSrc(&y));

    journal.Clear();
    // The last argument is the place in the new plug's source list, between X and Y. The place in
    // the list of S is not given: New takes over the one Old had.
    ASSERT_TRUE(s.MoveDst(&oldPlug, &newPlug, 1));
    // The move is announced by 12 and 10, then comes a full disconnect from Old and a full connect
    // to New, and 13 and 11 close it. Old hears the end of the move although it is no longer
    // connected.
    EXPECT_EQ("Old:12 S:10 Old:6 S:7 Old:8 S:9 New:0 S:1 New:2 S:3 New:4 S:5 Old:13 S:11",
              journal.Text());
    // In the move events `other` is the plug being left and `extra` the one being joined, so a
    // handler sees both from the start.
    EXPECT_EQ(&newPlug, journal.Find("Old", 12)->extra);
    EXPECT_EQ(&oldPlug, journal.Find("S", 10)->other);
    EXPECT_EQ(&newPlug, journal.Find("S", 11)->extra);
    EXPECT_EQ("A New B", Destinations(s));
    EXPECT_EQ("X S Y", Sources(newPlug));
    EXPECT_EQ(0, oldPlug.GetSrcCount());

    // The mirror image: a source replaced in its place.
    TestPlug d(journal, "D");
    TestPlug p(journal, "P");
    ASSERT_TRUE(d.ConnectSrc(&a));
    ASSERT_TRUE(d.ConnectSrc(&oldPlug));
    ASSERT_TRUE(d.ConnectSrc(&b));
    // Gives New a destination already, so that index 0 in the move below visibly puts D in front
    // of P.
    ASSERT_TRUE(p.ConnectSrc(&newPlug));
    journal.Clear();
    ASSERT_TRUE(d.MoveSrc(&oldPlug, &newPlug, 0));
    // The same sequence with the roles exchanged: D is the destination throughout and leads each
    // pair, while Old and then New answer as the source.
    EXPECT_EQ("D:12 Old:10 D:6 Old:7 D:8 Old:9 D:0 New:1 D:2 New:3 D:4 New:5 D:13 Old:11",
              journal.Text());
    EXPECT_EQ("A New B", Sources(d));
    EXPECT_EQ("D P", Destinations(newPlug));

    journal.Clear();
    EXPECT_FALSE(s.MoveDst(&oldPlug, &newPlug, -1)) << "not a destination any more";
    // A null replacement fails before the old connection is touched, so A is still there
    // afterwards.
    EXPECT_FALSE(s.MoveDst(&a, nullptr, -1));
    EXPECT_EQ("", journal.Text());
    EXPECT_EQ("A New B", Destinations(s));

    // SetDstAt moves the destination at an index, or connects past the end.
    ASSERT_TRUE(s.SetDstAt(0, &oldPlug));
    // The list has three entries, so index 3 is just past the end and appends. A negative index is
    // refused, not treated as an append.
    ASSERT_TRUE(s.SetDstAt(3, &y));
    EXPECT_FALSE(s.SetDstAt(-1, &x));
    EXPECT_EQ("Old New B Y", Destinations(s));
    ASSERT_TRUE(d.SetSrcAt(2, &y));
    EXPECT_EQ("A New Y", Sources(d));
}

// An owner with three object destinations and two property destinations, interleaved. The
// plugs go before the library stops.
class TypedChildTest : public KPlugTest {
protected:
    struct Plugs {
        explicit Plugs(Journal& journal)
            : owner(journal, "O"), ob1(journal, "ob1", KClassIds::KFbxNodeProperties),
              ob2(journal, "ob2", KClassIds::KFbxCameraProperties),
              ob3(journal, "ob3", KClassIds::KObject), ob4(journal, "ob4", KClassIds::KObject),
              ob5(journal, "ob5", KClassIds::KObject), p1(journal, "p1", KClassIds::KProperty),
              p2(journal, "p2", KClassIds::KPropertyObjectList),
              p3(journal, "p3", KClassIds::KProperty) {}
        // The tests unpack this struct with structured bindings, which follow the order of
        // declaration. A member added or moved here has to be added or moved in every one of those
        // lists.
        TestPlug owner, ob1, ob2, ob3, ob4, ob5, p1, p2, p3;
    };

    void SetUp() override {
        // Comes first because the plugs need a started library, and because the base counts the
        // live plugs before these are made.
        KPlugTest::SetUp();
        m_plugs.reset(new Plugs(journal));
        // The owner starts as ob1 p1 ob2 p2 ob3; ob4, ob5 and p3 are left unconnected for the
        // tests to add.
        for (KPlug* dst : std::vector<KPlug*>{&m_plugs->ob1, &m_plugs->p1, &m_plugs->ob2,
                                              &m_plugs->p2, &m_plugs->ob3}) {
            ASSERT_TRUE(m_plugs->owner.ConnectDst(dst));
        }
        journal.Clear();
    }
    void TearDown() override {
        // The base class compares the live plugs and then stops the library, so these have to be
        // gone before it runs.
        m_plugs.reset();
        KPlugTest::TearDown();
    }

    std::unique_ptr<Plugs> m_plugs;
};

TEST_F(TypedChildTest, TheTypedViewKeepsTheOwnersOrderAsConnectionsComeAndGo) {
    auto& [owner, ob1, ob2, ob3, ob4, ob5, p1, p2, p3] = *m_plugs;
    // The first request makes the view and fills it with the matching connections the owner
    // already has. Later requests for the same type return the same plug.
    KPlug* objects = owner.GetPlugOfType(TypeOf(KClassIds::KObject));
    ASSERT_NE(nullptr, objects);
    EXPECT_EQ("ob1 ob2 ob3", Destinations(*objects));
    EXPECT_TRUE(objects->IsSubPlug());
    EXPECT_EQ(&owner, objects->GetOwner());
    EXPECT_EQ(objects, owner.GetPlugOfType(TypeOf(KClassIds::KObject)));
    EXPECT_EQ(1, owner.GetChildCount());

    // Position 2 counts the owner's whole list. In the view, where p1 does not appear, the new
    // entry comes out at 1.
    ASSERT_TRUE(owner.ConnectDstAt(2, &ob4));  // before ob2
    EXPECT_EQ("ob1 p1 ob4 ob2 p2 ob3", Destinations(owner));
    EXPECT_EQ("ob1 ob4 ob2 ob3", Destinations(*objects));

    ASSERT_TRUE(owner.DisconnectDst(&ob2));
    EXPECT_EQ("ob1 ob4 ob3", Destinations(*objects));

    // Both plugs are objects, so the view replaces ob1 by ob5 in the same place.
    ASSERT_TRUE(owner.MoveDst(&ob1, &ob5, -1));
    EXPECT_EQ("ob5 p1 ob4 p2 ob3", Destinations(owner));
    EXPECT_EQ("ob5 ob4 ob3", Destinations(*objects));

    // The replacement is a property, so the object view loses ob4 and gains nothing, while the
    // owner keeps the place filled.
    ASSERT_TRUE(owner.MoveDst(&ob4, &p3, -1));
    EXPECT_EQ("ob5 ob3", Destinations(*objects));

    KPlug* properties = owner.GetPlugOfType(TypeOf(KClassIds::KProperty));
    // Made only now, this view still follows the owner's list, ob5 p1 p3 p2 ob3, and not the order
    // in which the properties were connected.
    EXPECT_EQ("p1 p3 p2", Destinations(*properties));
    EXPECT_EQ(objects, owner.GetPlugOfType(TypeOf(KClassIds::KObject)));

    // No filter, or a filter of any plug, means the plug itself.
    EXPECT_EQ(&owner, owner.FindPlugOfType(nullptr));
    EXPECT_EQ(&owner, owner.FindPlugOfType(TypeOf(-1)));
    EXPECT_EQ(&owner, owner.FindPlugOfType(TypeOf(KClassIds::KPlug)));
    // FindPlugOfType only looks: no view of this type was made before, so there is none to return.
    EXPECT_EQ(nullptr, owner.FindPlugOfType(TypeOf(KClassIds::KStream)));
}

TEST_F(TypedChildTest, ChildrenHearOfTheConnectionsTheyMirror) {
    auto& [owner, ob1, ob2, ob3, ob4, ob5, p1, p2, p3] = *m_plugs;
    KPlug* objects = owner.GetPlugOfType(TypeOf(KClassIds::KObject));
    ASSERT_EQ("O.t0", Name(objects));
    ASSERT_TRUE(owner.ConnectDst(&ob4));
    // The view is asked and told of the coming change only after both real ends have accepted, and
    // hears of the result after its owner.
    EXPECT_EQ("ob4:0 O:1 ob4:2 O:3 O.t0:1 O.t0:3 ob4:4 O:5 O.t0:5", journal.Text());
    // The owner had five destinations and the view three, so the same connection is 5 in one list
    // and 3 in the other.
    EXPECT_EQ(5, journal.Find("O", 5)->index);
    EXPECT_EQ(3, journal.Find("O.t0", 5)->index) << "its own position";
    EXPECT_EQ(objects, journal.Find("O.t0", 5)->plug);

    journal.Clear();
    ASSERT_TRUE(owner.ConnectDst(&p3));
    EXPECT_EQ("p3:0 O:1 p3:2 O:3 p3:4 O:5", journal.Text()) << "the object view is not asked";

    journal.Clear();
    // The view holds ob1 ob2 ob3 ob4 at this point, so it reports position 1, while the owner
    // removes its entry at 2.
    ASSERT_TRUE(owner.DisconnectDst(&ob2));
    EXPECT_EQ("ob2:6 O:7 O.t0:7 ob2:8 O:9 O.t0:9", journal.Text());
    EXPECT_EQ(1, journal.Find("O.t0", 9)->index);

    // A view may refuse: the owner's connection stands, the view does not show it.
    static_cast<TestPlug*>(objects)->handler = [](int event, KPlug*) { return event != 1; };
    ASSERT_TRUE(owner.ConnectDst(&ob5));
    EXPECT_EQ("ob1 ob3 ob4", Destinations(*objects));
    EXPECT_TRUE(owner.IsConnectedDst(&ob5));
}

TEST_F(TypedChildTest, ConnectingThroughATypedChildConnectsItsOwner) {
    auto& [owner, ob1, ob2, ob3, ob4, ob5, p1, p2, p3] = *m_plugs;
    KPlug* objects = owner.GetPlugOfType(TypeOf(KClassIds::KObject));
    KPlug* properties = owner.GetPlugOfType(TypeOf(KClassIds::KProperty));
    journal.Clear();
    ASSERT_TRUE(properties->ConnectDst(&p3));
    // The first two events ask on behalf of the view. Then the owner makes the real connection
    // with its own requests, and the view is asked once more when it mirrors the result. Handlers
    // must therefore expect the same request twice.
    EXPECT_EQ("p3:0 O.t1:1 p3:0 O:1 p3:2 O:3 O.t1:1 O.t1:3 p3:4 O:5 O.t1:5", journal.Text());
    EXPECT_EQ(&owner, p3.GetSrc(0)) << "the owner is the source";
    EXPECT_EQ("ob1 p1 ob2 p2 ob3 p3", Destinations(owner));
    EXPECT_EQ("p1 p2 p3", Destinations(*properties));
    EXPECT_EQ("ob1 ob2 ob3", Destinations(*objects));

    // The filter of the view is applied to the new destination, although the owner itself would
    // accept a property.
    EXPECT_FALSE(objects->ConnectDst(&p3)) << "the object view refuses a property";
    ASSERT_TRUE(objects->ConnectDst(&ob4));
    EXPECT_EQ("ob1 ob2 ob3 ob4", Destinations(*objects));

    // Disconnecting through a view disconnects the owner.
    ASSERT_TRUE(properties->DisconnectDst(&p1));
    EXPECT_FALSE(owner.IsConnectedDst(&p1));
    EXPECT_EQ("p2 p3", Destinations(*properties));
}

TEST_F(TypedChildTest, SubPlugsJoinAndLeaveTheirOwners) {
    auto& [owner, ob1, ob2, ob3, ob4, ob5, p1, p2, p3] = *m_plugs;
    TestPlug* manual = new TestPlug(journal, "M");
    // AddChild sets the owner only. The child count covers sub-plugs, and the plug becomes one
    // through the flag in the SetTypeById call below.
    ASSERT_TRUE(owner.AddChild(manual));
    EXPECT_EQ(0, owner.GetChildCount()) << "not a sub-plug yet";
    manual->SetTypeById(KClassIds::KProperty, KPlug::kSubPlug);
    EXPECT_EQ(1, owner.GetChildCount());
    EXPECT_EQ("p1 p2", Destinations(*manual)) << "copies of the owner's matching connections";

    TestPlug other(journal, "N");
    // N has no connections, so the list of the moved plug ends up empty. Going back to the first
    // owner fills it again.
    ASSERT_TRUE(manual->SetOwner(&other));
    EXPECT_EQ(0, owner.GetChildCount());
    EXPECT_EQ("", Destinations(*manual)) << "the old owner's connections went with it";
    ASSERT_TRUE(manual->SetOwner(&owner));
    EXPECT_EQ("p1 p2", Destinations(*manual));

    // Without the flag the plug leaves the children but keeps its owner, so the two relations end
    // separately.
    manual->SetTypeById(KClassIds::KProperty, 0);
    EXPECT_EQ(0, owner.GetChildCount());
    EXPECT_EQ(&owner, manual->GetOwner());
    manual->SetTypeById(KClassIds::KProperty, KPlug::kSubPlug);

    // A sub-plug deleted directly leaves its owner's children.
    delete manual;
    EXPECT_EQ(0, owner.GetChildCount());
}

TEST_F(KPlugTest, SubPlugsLeaveTheirOwnerInAnyOrder) {
    // The newest child leaves at once; any other is sought, and the rest keep their order.
    TestPlug owner(journal, "O");
    std::vector<TestPlug*> children;
    for (const char* name : {"A", "B", "C", "D"}) {
        children.push_back(new TestPlug(journal, name));
        ASSERT_TRUE(owner.AddChild(children.back()));
        // The plug joins the children at this call, since its owner is already set; that makes the
        // order A B C D.
        children.back()->SetTypeById(KClassIds::KProperty, KPlug::kSubPlug);
    }
    const auto names = [&] {
        std::string text;
        for (int i = 0; i < owner.GetChildCount(); ++i) {
            const auto at = std::find(children.begin(), children.end(), owner.GetChild(i));
            // The letter comes from the place in `children`, which never shrinks, so C is still
            // called C after A and B are gone.
            text += static_cast<char>('A' + (at - children.begin()));
        }
        return text;
    };
    ASSERT_EQ("ABCD", names());
    // Takes B from the middle, D as the newest, A from the front and C as the last one left. Each
    // pair gives the index to delete and the names expected after it.
    for (const auto& [leaving, left] : {std::pair{1, "ACD"}, {3, "AC"}, {0, "C"}, {2, ""}}) {
        delete children[static_cast<size_t>(leaving)];
        EXPECT_EQ(left, names());
    }
}

TEST_F(TypedChildTest, DestroyReleasesTheChildren) {
    auto& [owner, ob1, ob2, ob3, ob4, ob5, p1, p2, p3] = *m_plugs;
    bool ownerGone = false;
    TestPlug* dying = new TestPlug(journal, "Z", KClassIds::KPlug, &ownerGone);
    ASSERT_TRUE(dying->ConnectDst(&ob1));
    ASSERT_TRUE(dying->ConnectDst(&p1));
    // A handle rather than a pointer, because the view is destroyed along with its owner and is
    // asked about afterwards.
    const KPlugHandle view(dying->GetPlugOfType(TypeOf(KClassIds::KObject)));
    TestPlug* kept = new TestPlug(journal, "K");
    dying->AddChild(kept);
    // Unlike the view above, this sub-plug was made by the test and is not marked for automatic
    // destruction.
    kept->SetTypeById(KClassIds::KProperty, KPlug::kSubPlug);
    ASSERT_EQ("p1", Destinations(*kept));

    journal.Clear();
    dying->Destroy();
    EXPECT_TRUE(ownerGone);
    // A find result of 0 means that the text begins with the state event, ahead of every
    // disconnection the destroy causes.
    EXPECT_EQ(0, journal.Text().find("Z:s23")) << "the state event comes first";
    EXPECT_FALSE(view.IsValid()) << "the auto-destroy view went with its owner";
    // The plug survives its owner but loses both the owner and the connections copied from it, so
    // the test has to delete it.
    EXPECT_EQ(nullptr, kept->GetOwner());
    EXPECT_EQ(0, kept->GetDstCount());
    EXPECT_EQ("O", Sources(ob1)) << "the destroyed plug's connection is gone";
    delete kept;
}

TEST_F(KPlugTest, EventsTravelUpTheOwnersWithTheirChain) {
    TestPlug whole(journal, "W");
    TestPlug part(journal, "P");
    TestPlug q(journal, "Q");
    // Ownership alone is enough for events to travel up; the part does not have to be a sub-plug.
    ASSERT_TRUE(part.SetOwner(&whole));
    EXPECT_EQ(0, whole.GetChildCount()) << "an owned plug is not a sub-plug";
    ASSERT_TRUE(part.ConnectDst(&q));
    // W hears each event straight after P, while Q has no owner and appears once in each round.
    EXPECT_EQ("Q:0 P:1 W:1 Q:2 P:3 W:3 Q:4 P:5 W:5", journal.Text());
    const Received* up = journal.Find("W", 5);
    // On its way up the event still names the part as its plug; the chain tells W through which
    // plug it came.
    EXPECT_EQ(&part, up->plug);
    ASSERT_EQ(1u, up->chain.size());
    EXPECT_EQ(&part, up->chain[0]);

    journal.Clear();
    // From here on the part still gets its own events, but they no longer reach the owner.
    part.SetAutoDestroy(true);
    ASSERT_TRUE(part.DisconnectDst(&q));
    EXPECT_EQ("Q:6 P:7 Q:8 P:9", journal.Text());
    EXPECT_EQ(nullptr, journal.Find("W", 7)) << "auto-destroy plugs keep their events";
}

TEST_F(KPlugTest, DestroyInsideItsOwnEventWaitsForTheEventToReturn) {
    TestPlug s(journal, "S");
    bool gone = false;
    TestPlug* d = new TestPlug(journal, "D", KClassIds::KPlug, &gone);
    ASSERT_TRUE(s.ConnectDst(d));
    d->handler = [&](int event, KPlug*) {
        if (event == KPlug::kEventRemovingSource) {
            // Only marks the plug, since it is still in the middle of its own event and the
            // handler that is running belongs to it.
            d->Destroy();
            EXPECT_FALSE(gone) << "destroyed inside its own event";
            EXPECT_TRUE(d->GetPlugFlags() & KPlug::kDestroyPending);
        }
        return true;
    };
    // Once the disconnect returns, `d` points to a deleted plug, so its end is checked through the
    // handle and the flag.
    const KPlugHandle handle(d);
    journal.Clear();
    ASSERT_TRUE(s.DisconnectDst(d));
    EXPECT_TRUE(gone);
    EXPECT_FALSE(handle.IsValid());
    // The removal runs to its end for both sides, and the state event of the destroy comes after
    // it. By then no connection is left to cut.
    EXPECT_EQ("D:6 S:7 D:8 S:9 D:s23", journal.Text());
}

TEST_F(KPlugTest, DestroyFromAHandlerEndsThePlugAfterTheOperation) {
    // The source destroys itself when asked; the connection is made, then cut by the destroy.
    bool sourceGone = false;
    TestPlug* s = new TestPlug(journal, "S", KClassIds::KPlug, &sourceGone);
    TestPlug d(journal, "D");
    s->handler = [&](int event, KPlug*) {
        if (event == KPlug::kEventRequestDestination) {
            // The handler still returns true, so the request is granted even though the source is
            // already due to be destroyed.
            s->Destroy();
        }
        return true;
    };
    EXPECT_TRUE(s->ConnectDst(&d));
    EXPECT_TRUE(sourceGone);
    // The connection is completed first. Then the state event opens the destroy, and the new
    // connection is cut with the usual four events.
    EXPECT_EQ("D:0 S:1 D:2 S:3 D:4 S:5 S:s23 D:6 S:7 D:8 S:9", journal.Text());
    EXPECT_EQ(0, d.GetSrcCount());

    // The destination destroys the other end on hearing of it.
    journal.Clear();
    bool otherGone = false;
    TestPlug* other = new TestPlug(journal, "T", KClassIds::KPlug, &otherGone);
    d.handler = [&](int event, KPlug* plug) {
        if (event == KPlug::kEventSourceAdded) {
            // Here the handler destroys the other end, not its own plug, at a moment when the
            // connection already exists on both sides. The call still reports success.
            plug->Destroy();
        }
        return true;
    };
    EXPECT_TRUE(d.ConnectSrc(other));
    EXPECT_TRUE(otherGone);
    EXPECT_EQ(0, d.GetSrcCount());

    // A typed child destroyed by its own event: the owner's lists and children stay sound.
    d.handler = nullptr;
    TestPlug owner(journal, "O");
    TestPlug target(journal, "X", KClassIds::KObject);
    KPlug* view = owner.GetPlugOfType(TypeOf(KClassIds::KObject));
    static_cast<TestPlug*>(view)->handler = [view](int event, KPlug*) {
        if (event == KPlug::kEventAddingDestination) {
            // The view destroys itself while it is being told of a connection that its owner has
            // already accepted.
            view->Destroy();
        }
        return true;
    };
    const KPlugHandle viewHandle(view);
    ASSERT_TRUE(owner.ConnectDst(&target));
    EXPECT_FALSE(viewHandle.IsValid());
    EXPECT_EQ(0, owner.GetChildCount());
    // Losing the view costs the owner neither the connection nor its order; only the child count
    // drops to 0.
    EXPECT_EQ("X", Destinations(owner));
}

TEST_F(KPlugTest, HandlersMayDisconnectDuringTheEvents) {
    TestPlug s(journal, "S");
    TestPlug d(journal, "D");
    ASSERT_TRUE(s.ConnectDst(&d));

    // The same connection cut again from inside its own announcement: announced once.
    bool nested = false;
    d.handler = [&](int event, KPlug*) {
        // The nested call announces the same removal again, so without the flag the handler would
        // call itself without end.
        if (event == KPlug::kEventRemovingSource && !nested) {
            nested = true;
            EXPECT_TRUE(KPlug::Disconnect(&s, &d));
        }
        return true;
    };
    journal.Clear();
    EXPECT_TRUE(s.DisconnectDst(&d));
    // The inner call runs completely, as the second D:6 with S:7 D:8 S:9. The outer one then goes
    // on with its own S:7, finds the connection gone and sends no second 8 or 9.
    EXPECT_EQ("D:6 D:6 S:7 D:8 S:9 S:7", journal.Text());
    EXPECT_EQ(0, d.GetSrcCount());
    EXPECT_EQ(0, s.GetDstCount());

    // An earlier source cut meanwhile: the removal finds its position again.
    TestPlug a(journal, "A");
    TestPlug b(journal, "B");
    for (KPlug* src : std::vector<KPlug*>{&a, &s, &b}) {
        ASSERT_TRUE(d.ConnectSrc(src));
    }
    d.handler = [&](int event, KPlug* other) {
        if (event == KPlug::kEventRemovingSource && other == &s) {
            // Cuts A at position 0 while S at 1 is being removed. The check for `&s` keeps the
            // handler from acting on the removal of A.
            d.DisconnectSrc(&a);
        }
        return true;
    };
    journal.Clear();
    ASSERT_TRUE(d.DisconnectSrc(&s));
    EXPECT_EQ("B", Sources(d));
    const Received* removed = nullptr;
    // A was removed from D as well, with the same receiver and event number, so Find could return
    // the wrong entry; the other end has to match too.
    for (const Received& r : journal.received) {
        if (r.receiver == "D" && r.event == KPlug::kEventSourceRemoved && r.other == &s) {
            removed = &r;
        }
    }
    ASSERT_NE(nullptr, removed);
    // S stood at 1 when the call began, but the cut of A moved it to 0, and the reported position
    // is the current one.
    EXPECT_EQ(0, removed->index);

    // A handler that cuts several at once does not upset DisconnectAll.
    TestPlug c(journal, "C");
    TestPlug e(journal, "E");
    for (KPlug* src : std::vector<KPlug*>{&a, &c, &e}) {
        ASSERT_TRUE(d.ConnectSrc(src));
    }
    d.handler = [&](int event, KPlug* other) {
        if (event == KPlug::kEventRemovingSource && other == &e) {
            // The list is B A C E here. Two further entries disappear while E is being cut, so a
            // loop over positions counted beforehand would miss its mark.
            d.DisconnectSrc(&b);
            d.DisconnectSrc(&c);
        }
        return true;
    };
    EXPECT_TRUE(d.DisconnectAllSrc());
    EXPECT_EQ(0, d.GetSrcCount());
}

TEST_F(KPlugTest, HandlersMayConnectAndCreateViewsDuringTheEvents) {
    TestPlug d(journal, "D");
    TestPlug a(journal, "A", KClassIds::KObject);
    TestPlug s(journal, "S", KClassIds::KObject);
    TestPlug x(journal, "X", KClassIds::KObject);
    ASSERT_TRUE(d.ConnectSrc(&a));
    KPlug* view = d.GetPlugOfType(TypeOf(KClassIds::KObject));

    // A source put in front while the next one is being announced.
    d.handler = [&](int event, KPlug* other) {
        // The nested connect sends the same event for X; comparing with `&s` keeps it from
        // starting another one.
        if (event == KPlug::kEventAddingSource && other == &s) {
            EXPECT_TRUE(d.ConnectSrcAt(0, &x));
        }
        return true;
    };
    ASSERT_TRUE(d.ConnectSrc(&s));
    EXPECT_EQ("X A S", Sources(d));
    // The view was made before either connection and has to end in the same order as its owner,
    // although X was finished while S was still under way.
    EXPECT_EQ("X A S", Sources(*view));
    const Received* added = nullptr;
    for (const Received& r : journal.received) {
        if (r.receiver == "D" && r.event == KPlug::kEventSourceAdded && r.other == &s) {
            added = &r;
        }
    }
    ASSERT_NE(nullptr, added);
    // When S was first announced only A was there, which would have given 1. X came in front
    // meanwhile, so the position has to be worked out after the announcement.
    EXPECT_EQ(2, added->index);

    // Views made while a connection is announced, as objects make theirs: one made while a
    // source is added shows it once, one made while it is cut does not keep it.
    TestPlug e(journal, "E");
    TestPlug t(journal, "T", KClassIds::KFbxNodeProperties);
    KPlug* addedView = nullptr;
    KPlug* removedView = nullptr;
    e.handler = [&](int event, KPlug*) {
        if (event == KPlug::kEventAddingSource) {
            // The connection is announced but not yet listed at this moment. The view must take it
            // in when it is added, and only once.
            addedView = e.GetPlugOfType(TypeOf(KClassIds::KObject));
        } else if (event == KPlug::kEventRemovingSource) {
            removedView = e.GetPlugOfType(TypeOf(KClassIds::KFbxPropertyHandler));
            // The removal has been announced but not carried out, so a view made now still copies
            // the entry and has to lose it with the others.
            EXPECT_EQ("T", Sources(*removedView));
        }
        return true;
    };
    ASSERT_TRUE(e.ConnectSrc(&t));
    ASSERT_NE(nullptr, addedView);
    EXPECT_EQ("T", Sources(*addedView));
    ASSERT_TRUE(e.DisconnectSrc(&t));
    ASSERT_NE(nullptr, removedView);
    EXPECT_EQ(0, removedView->GetSrcCount());
    EXPECT_EQ(0, addedView->GetSrcCount());
}

TEST_F(KPlugTest, LockDefersDestroyAndSaturates) {
    bool gone = false;
    TestPlug* plug = new TestPlug(journal, "P", KClassIds::KPlug, &gone);
    plug->Lock();
    plug->Lock();
    // With two locks held the destroy is only noted in the flags; it takes as many unlocks to
    // carry it out.
    plug->Destroy();
    EXPECT_FALSE(gone);
    EXPECT_TRUE(plug->GetPlugFlags() & KPlug::kDestroyPending);
    plug->Unlock();
    EXPECT_FALSE(gone);
    plug->Unlock();
    EXPECT_TRUE(gone) << "the last unlock carries out the destroy";

    TestPlug held(journal, "H");
    // One below the limit: the first Lock reaches it and the second has no effect.
    held.SetLockCount(KPlug::kMaxLockCount - 1);
    held.Lock();
    held.Lock();
    EXPECT_EQ(KPlug::kMaxLockCount, held.GetLockCount());
    // Once the limit is reached the count no longer tells how many locks are held, so unlocking
    // does not lower it. Only SetLockCount brings it down.
    held.Unlock();
    EXPECT_EQ(KPlug::kMaxLockCount, held.GetLockCount()) << "a saturated count stays";
    held.SetLockCount(0);
    // Unlocking at zero stays at zero; an unsigned count that went below it would wrap to a huge
    // value.
    held.Unlock();
    EXPECT_EQ(0u, held.GetLockCount());
}

TEST_F(KPlugTest, PlainPlugAnswers) {
    KPlug plug;
    EXPECT_EQ(&plug, plug.QueryInterface(0));
    EXPECT_EQ(&plug, plug.QueryInterface(2));
    EXPECT_EQ(&plug, plug.QueryInterface(KPlug::kPlugInterfaceId));
    // An unknown id gives null, so callers have to check the answer before using it.
    EXPECT_EQ(nullptr, plug.QueryInterface(1));
    EXPECT_EQ(nullptr, plug.QueryInterface(0x98ABD146));
    EXPECT_EQ(KClassIds::KPlug, plug.GetClassId());
    EXPECT_STREQ("KPlug", plug.GetClassName());
    EXPECT_TRUE(plug.IsA(KClassIds::KPlug));
    EXPECT_FALSE(plug.IsA(KClassIds::KObject));
    EXPECT_EQ(2, plug.GetPlugKind());
    EXPECT_STREQ("", plug.GetNamePrefix());
    EXPECT_EQ(0, plug.GetPropertyCount());
    // A new plug starts with the filter for any plug, not with none; having none would refuse
    // every connection.
    EXPECT_EQ(TypeOf(-1), plug.GetFilter());

    EXPECT_EQ(0u, plug.GetTag());
    // The highest 32-bit value comes back unchanged, so no tag value is reserved.
    plug.SetTag(0xFFFFFFFFu);
    EXPECT_EQ(0xFFFFFFFFu, plug.GetTag());

    plug.SetAutoDestroy(true);
    // The sub-plug bit is not a direction bit and is ignored here; it is set through the type
    // calls. Both "takes" bits are cleared because they are not named.
    plug.SetDirectionFlags(KPlug::kOneWayDestination | KPlug::kSubPlug);
    EXPECT_EQ(KPlug::kOneWayDestination | KPlug::kAutoDestroy, plug.GetPlugFlags())
        << "only the three direction bits change";
    plug.SetTypeById(KClassIds::KProperty, 0);
    EXPECT_EQ(TypeOf(KClassIds::KProperty), plug.GetFilter());
}

TEST_F(KPlugTest, AFilterIsATypeObjectByClassOrAFilterOfItsOwnHeldWeakly) {
    KPlug plug;
    TestPlug object(journal, "O", KClassIds::KFbxNodeProperties);
    TestPlug property(journal, "P", KClassIds::KProperty);
    auto own = std::make_unique<KClassIdFilter>(KClassIds::KObject);  // not the registry's
    // The plug does not own this filter, so whoever made it has to keep it alive for as long as it
    // should apply.
    plug.SetType(own.get(), 0);
    EXPECT_EQ(own.get(), plug.GetFilter());
    EXPECT_FALSE(plug.ConnectSrc(&property));
    EXPECT_TRUE(plug.ConnectSrc(&object));
    own.reset();
    EXPECT_EQ(nullptr, plug.GetFilter()) << "a filter that is gone leaves none";
    // The same object was accepted a moment ago. A plug whose filter is gone refuses everything
    // rather than accepting everything.
    EXPECT_FALSE(plug.ConnectSrc(&object));

    for (const KClassId id : {KClassId(-1), KClassIds::KProperty, KClassIds::KStreamOptionsMotion}) {
        plug.SetTypeById(id, 0);
        // Looking up by id gives the shared type object itself, so comparing pointers is enough.
        EXPECT_EQ(TypeOf(id), plug.GetFilter()) << id;
    }
    plug.SetType(nullptr, 0);
    EXPECT_EQ(nullptr, plug.GetFilter());
    EXPECT_FALSE(plug.ConnectSrc(&property));
}

TEST_F(KPlugTest, OwnersNeverFormACycle) {
    TestPlug a(journal, "A");
    TestPlug b(journal, "B");
    TestPlug c(journal, "C");
    EXPECT_TRUE(a.AddChild(&b));
    EXPECT_FALSE(a.AddChild(&b)) << "already its owner";
    EXPECT_TRUE(b.AddChild(&c));
    // A owns B and B owns C, so making A a child of C would close a ring, and events travelling up
    // the owners would never stop.
    EXPECT_FALSE(c.AddChild(&a));
    EXPECT_FALSE(a.SetOwner(&a));
    // The refused calls leave the owner as it was, here none.
    EXPECT_EQ(nullptr, a.GetOwner());
    EXPECT_TRUE(c.HasOwner());

    // Only the direct owner can release a child; A is two levels above C.
    EXPECT_FALSE(a.RemoveChild(&c)) << "not its owner";
    EXPECT_TRUE(b.RemoveChild(&c));
    EXPECT_FALSE(c.HasOwner());
    // Clearing the owner of a plug that has none changes nothing and is reported as false.
    EXPECT_FALSE(c.SetOwner(nullptr));

    journal.Clear();
    // Raised on B, the event reaches B first and then its owner A, just as connection events do.
    EXPECT_TRUE(b.RaiseEvent16());
    EXPECT_TRUE(b.RaiseEvent17());
    EXPECT_EQ("B:16 A:16 B:17 A:17", journal.Text());
    // A receives the event with B still named as the plug it is about.
    EXPECT_EQ(&b, journal.Find("A", 16)->plug);
}

}  // namespace

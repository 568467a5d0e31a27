// Tests of KObject: names and name spaces, object and state events in order, connection
// events, properties (unique names, references, removal, cloning), destruction and merging.
#include "foundation/KObject.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/KCallbackList.h"
#include "foundation/KDataType.h"
#include "foundation/KLibrary.h"
#include "foundation/KObjectList.h"
#include "foundation/KPlugHandlePool.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyDef.h"
#include "foundation/KPropertyObjectList.h"
#include "foundation/KTypedProperty.h"

namespace {

// Everything the test plugs heard, one word each: "A:o8=Cube" is object event 8 raised by A
// with the text Cube (as its peer hears it), "A:s27" state event 27 of A, "B<o12" object
// event 12 received by B from a source.
using Journal = std::vector<std::string>;

std::string Join(const Journal& journal) {
    std::string text;
    for (const std::string& word : journal) {
        text += text.empty() ? word : " " + word;
    }
    return text;
}

// A peer that writes the object events and state events of the object it serves.
class TestPeer : public KPlug, public KObjectPeer {
public:
    TestPeer(Journal& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}

    void* QueryInterface(uint32_t id, void* extra) override {
        return id == KObjectPeer::kInterfaceId ? static_cast<KObjectPeer*>(this)
                                               : KPlug::QueryInterface(id, extra);
    }
    void OnPeerValueEvent(const KPlugChain*, int event, KPlug*, const void*, const void*,
                          const void*) override {
        m_journal.push_back(m_name + ":v" + std::to_string(event));
    }
    void OnPeerStateEvent(const KPlugChain*, int event, KPlug*, const void*, const void*,
                          const void*) override {
        m_journal.push_back(m_name + ":s" + std::to_string(event));
    }
    bool OnPeerConnectionEvent(const KPlugChain*, int event, KPlug*, int, KPlug*, uint32_t,
                               KPlug*) override {
        if (onConnection) {
            onConnection(event);
        }
        return refuse != event;
    }
    void OnPeerObjectEvent(const KPlugHandle&, int code, const KPlugHandle&, const char* text,
                           int index) override {
        std::string word = m_name + ":o" + std::to_string(code);
        if (text) {
            word += std::string("=") + text;
        }
        if (withIndex) {
            word += "@" + std::to_string(index);
        }
        m_journal.push_back(word);
    }

    std::function<void(int)> onConnection;
    int refuse = -1;
    bool withIndex = false;

private:
    Journal& m_journal;
    std::string m_name;
};

// An object that writes the object events it receives from its sources and the property
// events of its own properties.
class TestObject : public KObject {
public:
    TestObject(Journal* journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}

    bool OnObjectEvent(int code, const KPlugHandle& sender, const KPlugHandle& other,
                       const char* text) override {
        if (m_journal) {
            m_journal->push_back(m_name + "<o" + std::to_string(code));
        }
        lastSender = sender;
        if (onObjectEvent) {
            onObjectEvent(code);
        }
        return KObject::OnObjectEvent(code, sender, other, text);
    }
    bool OnPropertyEvent(int code, KProperty* property, bool dynamic, int reserved) override {
        if (m_journal && journalProperties) {
            m_journal->push_back(m_name + ":p" + std::to_string(code) + "=" +
                                 property->GetName());
        }
        if (onPropertyEvent) {
            onPropertyEvent(code, property);
        }
        return KObject::OnPropertyEvent(code, property, dynamic, reserved);
    }
    const char* GetNamePrefix() const override { return prefix; }

    std::function<void(int)> onObjectEvent;
    std::function<void(int, KProperty*)> onPropertyEvent;
    KPlugHandle lastSender;
    bool journalProperties = false;
    const char* prefix = "";

private:
    Journal* m_journal;
    std::string m_name;
};

// A set whose class rows keep their values in cells: "Flag", "Count" (an enumeration), "Gain"
// (left out of positional blocks), a member property of its own, then "Offset".
struct RowCells {
    KPropertyBoolValue m_flag;
    KPropertyIntValue m_count;
    KPropertyDoubleValue m_gain;
    KPropertyVector3DValue m_offset;
};
const KPropertyRow kTestRows[] = {
    {"Flag", KProperty::kTypeBool, 0, offsetof(RowCells, m_flag)},
    {"Count", KProperty::kTypeEnum, 0, offsetof(RowCells, m_count)},
    {"Gain", KProperty::kTypeDouble, KProperty::kFlagSkipPositional, offsetof(RowCells, m_gain)},
    {"Member", KProperty::kTypeInt, 0, 0},
    {"Offset", KProperty::kTypeVector3D, 0, offsetof(RowCells, m_offset)},
};

class RowSet : public TestObject, public RowCells {
public:
    explicit RowSet(Journal* journal = nullptr) : TestObject(journal, "R") {
        UseRows(kTestRows, static_cast<RowCells*>(this));
        AddRows(0, 3);
        AddBuiltInProperty(m_member, kTestRows[3].m_name, KProperty::kTypeInt);
        AddRows(4, 5);
    }
    ~RowSet() override { PrepareDestroy(); }

    KPropertyInt m_member;
};

class KObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(KFbxStartLibrary());
        m_livePlugs = KPlugHandlePool::GetLivePlugCount();
    }
    void TearDown() override {
        EXPECT_EQ(m_livePlugs, KPlugHandlePool::GetLivePlugCount()) << "a plug outlived its test";
        KFbxStopLibrary();
    }

    // A new object with a peer writing into the journal under `name`.
    TestObject* Observed(const std::string& name, TestPeer*& peer) {
        TestObject* object = new TestObject(&journal, name);
        peer = new TestPeer(journal, name);
        object->SetPeer(peer->GetHandle());
        return object;
    }

    Journal journal;

private:
    int m_livePlugs = 0;
};

// Names.

TEST_F(KObjectTest, FullNamesSplitIntoNameSpaceAndName) {
    struct Case {
        const char* fullName;
        const char* nameSpace;
        const char* name;
        const char* full;
    };
    const Case cases[] = {
        {"Model::Cube", "", "Cube", "Cube"},
        {"ns:sub:Cube", "ns:sub", "Cube", "ns:sub:Cube"},
        {"ns:Cube", "ns", "Cube", "ns:Cube"},
        {"Model::ns:sub:Cube", "ns:sub", "Cube", "ns:sub:Cube"},
        {"outer:::Model::ns:Cube", "ns", "Cube", "ns:Cube"},
        {"Cube", "", "Cube", "Cube"},
        // An empty name equals a new object's name: it stays empty.
        {"ns:", "ns", "", "ns:"},
        {"", "", "", ""},
        {nullptr, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullName ? c.fullName : "(null)");
        KObject* object = new KObject;
        object->SetNameSpace("old");
        object->SetFullName(c.fullName);
        EXPECT_STREQ(c.nameSpace, object->GetNameSpace());
        EXPECT_STREQ(c.name, object->GetName());
        EXPECT_STREQ(c.full, object->GetFullName());
        EXPECT_STREQ(c.full, object->GetNameWithNameSpace().Buffer());
        object->Destroy();
    }
}

TEST_F(KObjectTest, EmptyAndBlankNamesBecomeOne) {
    KObject* object = new KObject;
    EXPECT_STREQ("", object->GetName());
    EXPECT_STREQ("", object->GetFullName());
    for (const char* text : {"", "   ", "\t ", static_cast<const char*>(nullptr)}) {
        object->SetName("A");
        object->SetName(text);
        EXPECT_STREQ("1", object->GetName());
    }
    object->Destroy();
}

TEST_F(KObjectTest, NamesAreOwnedCopiesOfAnyLength) {
    KObject* object = new KObject;
    std::string text(3000, 'n');
    object->SetName(text.c_str());
    object->SetNameSpace("space");
    text.assign(3000, 'x');  // the caller's buffer changes; the object's name does not
    EXPECT_EQ(std::string(3000, 'n'), object->GetName());
    EXPECT_EQ("space:" + std::string(3000, 'n'), object->GetFullName());
    object->Destroy();
}

TEST_F(KObjectTest, FullNameFollowsEveryChangeAndCarriesThePrefix) {
    TestObject* object = new TestObject(nullptr, "A");
    object->prefix = "Model";
    object->SetName("Cube");
    EXPECT_STREQ("Model::Cube", object->GetFullName());
    object->SetNameSpace("ns");
    EXPECT_STREQ("Model::ns:Cube", object->GetFullName());
    EXPECT_STREQ("ns:Cube", object->GetNameWithNameSpace().Buffer());
    object->SetNameRaw("Sphere");
    object->SetNameSpaceRaw("");
    EXPECT_STREQ("Model::Sphere", object->GetFullName());
    object->Destroy();
}

// The full name is the name itself until a name space comes, then a text kept apart: each
// change of either must show, whichever of the two the object holds at the time.
TEST_F(KObjectTest, FullNameFollowsTheNameSpaceComingAndGoing) {
    KObject* object = new KObject;
    struct Step {
        const char* name;
        const char* nameSpace;
        const char* full;
    } steps[] = {{"a", "", "a"},   {"a", "ns", "ns:a"}, {"b", "ns", "ns:b"}, {"b", "", "b"},
                 {"c", "", "c"},   {"c", "x", "x:c"},   {"c", "yz", "yz:c"}, {"d", "yz", "yz:d"}};
    for (const Step& step : steps) {
        object->SetName(step.name);
        object->SetNameSpace(step.nameSpace);
        EXPECT_STREQ(step.full, object->GetFullName()) << step.full;
        EXPECT_STREQ(step.nameSpace, object->GetNameSpace()) << step.full;
    }
    object->SetNameSpaceRaw("");
    EXPECT_STREQ("d", object->GetFullName());
    object->Destroy();
}

TEST_F(KObjectTest, NameChangesRaiseTheirEventsInOrder) {
    TestPeer* peer = nullptr;
    TestObject* a = Observed("A", peer);

    a->SetName("Cube");
    EXPECT_EQ("A:o8=Cube A:s27 A:o12=Cube A:s28", Join(journal));
    journal.clear();
    a->SetName("Cube");  // unchanged: nothing
    a->SetNameSpace("");
    a->SetNameRaw("Cube");
    EXPECT_EQ("", Join(journal));

    a->SetNameSpace("ns");
    EXPECT_EQ("A:o9=ns A:s29 A:o13=ns A:s28", Join(journal));
    journal.clear();
    a->SetNameRaw("Raw");
    EXPECT_EQ("A:o10=Raw A:s27 A:o14=Raw A:s28", Join(journal));
    journal.clear();
    a->SetNameSpaceRaw("ns");  // raised even though unchanged
    EXPECT_EQ("A:o11=ns A:s29 A:o15=ns A:s29", Join(journal));
    journal.clear();
    a->SetFullName("Model::other:Cube");
    EXPECT_EQ("A:o9=other A:s29 A:o13=other A:s28 A:o8=Cube A:s27 A:o12=Cube A:s28",
              Join(journal));

    a->Destroy();
    peer->Destroy();
}

// Selection and state.

TEST_F(KObjectTest, StateChangesRaiseTheirEventsAndStampTheActiveBit) {
    TestPeer* peer = nullptr;
    TestObject* a = Observed("A", peer);
    EXPECT_EQ(0, a->GetStateStamp());

    EXPECT_TRUE(a->SetState(1));
    const int stamp = a->GetStateStamp();
    EXPECT_EQ(KObject::GetStateCounter(), stamp);
    EXPECT_EQ("A:o6 A:s24", Join(journal));
    journal.clear();

    EXPECT_FALSE(a->SetState(1));  // again: announced, not stored, not stamped
    EXPECT_EQ(stamp, a->GetStateStamp());
    EXPECT_EQ("A:o25 A:s26", Join(journal));
    journal.clear();

    EXPECT_TRUE(a->SetState(3));  // active stays on: stamped again; the second bit is set
    EXPECT_GT(a->GetStateStamp(), stamp);
    EXPECT_EQ("A:o25 A:s26 A:o16", Join(journal));
    journal.clear();

    EXPECT_TRUE(a->SetState(0));
    EXPECT_EQ("A:o7 A:s25 A:o17", Join(journal));
    journal.clear();
    EXPECT_FALSE(a->SetState(0));  // unchanged and inactive: silent
    EXPECT_EQ("", Join(journal));

    a->SetSelected(true);
    a->SetSelected(true);
    a->SetSelected(false);
    EXPECT_FALSE(a->GetSelected());
    EXPECT_EQ("A:o19 A:o20", Join(journal));

    a->Destroy();
    peer->Destroy();
}

// Object events.

TEST_F(KObjectTest, ObjectEventsReachEveryDestinationObjectInConnectionOrder) {
    TestObject* a = new TestObject(&journal, "A");
    TestObject* b = new TestObject(&journal, "B");
    TestObject* c = new TestObject(&journal, "C");
    TestObject* d = new TestObject(&journal, "D");
    ASSERT_TRUE(a->ConnectDst(c));
    ASSERT_TRUE(a->ConnectDst(b));
    ASSERT_TRUE(a->ConnectDst(d));
    journal.clear();

    a->RaiseEvent23();
    a->SetName("Cube");
    EXPECT_EQ("C<o23 B<o23 D<o23 C<o8 B<o8 D<o8 C<o12 B<o12 D<o12", Join(journal));
    EXPECT_TRUE(b->lastSender.IsSameHandle(a->GetHandle()));

    for (KObject* object : {a, b, c, d}) {
        object->Destroy();
    }
}

TEST_F(KObjectTest, ALoneReceiverHearsEachEventOnceEvenWhenItEndsTheSender) {
    // One destination takes a shorter way than the walk's list: the same answers, the same ends.
    TestObject* a = new TestObject(&journal, "A");
    TestObject* b = new TestObject(&journal, "B");
    ASSERT_TRUE(a->ConnectDst(b));
    const KPlugHandle aHandle = a->GetHandle();
    b->onObjectEvent = [&](int code) {
        if (code == KObject::kObjectEvent24) {
            a->Destroy();  // the sender is locked while it raises: it ends once the event is over
        }
    };
    journal.clear();
    a->RaiseEvent23();
    EXPECT_TRUE(b->lastSender.IsSameHandle(aHandle));
    a->RaiseEvent24();
    EXPECT_EQ("B<o23 B<o24 B<o1", Join(journal));  // the sender's end is an event of its own
    EXPECT_FALSE(aHandle.IsValid());
    EXPECT_EQ(b->GetSrcCount(), 0);
    b->Destroy();
}

TEST_F(KObjectTest, ObjectEventsReachMoreReceiversThanTheWalkKeepsOnTheStack) {
    // Past the first few receivers the walk's list moves to the heap; one connected during an
    // event hears the next one only.
    TestObject* a = new TestObject(&journal, "A");
    std::vector<TestObject*> receivers;
    for (const char* name : {"B", "C", "D", "E", "F", "G"}) {
        receivers.push_back(new TestObject(&journal, name));
        ASSERT_TRUE(a->ConnectDst(receivers.back()));
    }
    TestObject* late = new TestObject(&journal, "H");
    receivers[0]->onObjectEvent = [&](int) { a->ConnectDst(late); };
    journal.clear();
    a->RaiseEvent23();
    a->RaiseEvent24();
    EXPECT_EQ("B<o23 C<o23 D<o23 E<o23 F<o23 G<o23 B<o24 C<o24 D<o24 E<o24 F<o24 G<o24 H<o24", Join(journal));

    receivers.push_back(late);
    for (KObject* object : receivers) {
        object->Destroy();
    }
    a->Destroy();
}

TEST_F(KObjectTest, TheEventWalkSkipsAReceiverThatDiedAndGoesOn) {
    TestObject* a = new TestObject(&journal, "A");
    TestObject* b = new TestObject(&journal, "B");
    TestObject* c = new TestObject(&journal, "C");
    TestObject* d = new TestObject(&journal, "D");
    for (KObject* receiver : {b, c, d}) {
        ASSERT_TRUE(a->ConnectDst(receiver));
    }
    const KPlugHandle cHandle = c->GetHandle();
    b->onObjectEvent = [&](int code) {
        if (code == KObject::kObjectEvent24 && cHandle.IsValid()) {
            c->Destroy();
        }
    };
    journal.clear();
    a->RaiseEvent24();
    EXPECT_EQ("B<o24 D<o24", Join(journal));
    EXPECT_FALSE(cHandle.IsValid());

    for (KObject* object : {a, b, d}) {
        object->Destroy();
    }
}

TEST_F(KObjectTest, AnObjectDestroyedInsideItsOwnEventDiesAfterTheEvent) {
    TestPeer* peer = nullptr;
    TestObject* a = Observed("A", peer);
    TestObject* b = new TestObject(&journal, "B");
    TestObject* c = new TestObject(&journal, "C");
    ASSERT_TRUE(a->ConnectDst(b));
    ASSERT_TRUE(a->ConnectDst(c));
    const KPlugHandle aHandle = a->GetHandle();
    bool aliveAfterDestroy = false;
    b->onObjectEvent = [&](int code) {
        if (code == KObject::kObjectEventNameChanging) {
            a->Destroy();
            aliveAfterDestroy = aHandle.IsValid();
        }
    };
    journal.clear();
    a->SetName("Cube");
    EXPECT_TRUE(aliveAfterDestroy);
    EXPECT_FALSE(aHandle.IsValid());
    // The rename finished (C heard both events), then the destroy ran: event 1 reached B and
    // C while A was cutting its connections.
    EXPECT_EQ(0u, Join(journal).find("A:o8=Cube B<o8 C<o8 A:s27 A:o12=Cube B<o12 C<o12 A:s28 "
                                     "A:s23 A:o1 B<o1 C<o1"))
        << Join(journal);
    b->onObjectEvent = nullptr;

    b->Destroy();
    c->Destroy();
    peer->Destroy();
}

TEST_F(KObjectTest, SourceObjectsComingAndGoingBecomeObjectEventsAndCallbackRecords) {
    TestPeer* peer = nullptr;
    TestObject* t = Observed("T", peer);
    peer->withIndex = true;
    KObject* s0 = new KObject;
    KObject* s1 = new KObject;
    std::vector<int> kinds;
    KCallbackList* callbacks = t->GetCallbackList(true);
    ASSERT_NE(nullptr, callbacks);
    EXPECT_EQ(callbacks, t->GetCallbackList());
    callbacks->Add(&kinds, [](void* target, void*, KCallbackEvent* event) {
        ASSERT_EQ(KObjectConnectionEvent::kEventClass, event->m_eventClass);
        static_cast<std::vector<int>*>(target)->push_back(
            static_cast<KObjectConnectionEvent*>(event)->m_kind);
    });

    ASSERT_TRUE(t->ConnectSrc(s0));
    ASSERT_TRUE(t->ConnectSrc(s1));
    EXPECT_EQ("T:o28@-1 T:o4@0 T:o31@0 T:o28@-1 T:o4@1 T:o31@1", Join(journal));
    journal.clear();
    ASSERT_TRUE(t->DisconnectSrc(s0));
    EXPECT_EQ("T:o29@-1 T:o5@-1 T:o31@0", Join(journal));
    EXPECT_EQ((std::vector<int>{1, 4, 1, 4, 2, 5}), kinds);

    // A connection of a plain plug (not an object) is no object's business.
    KPlug* plain = new KPlug;
    journal.clear();
    ASSERT_TRUE(t->ConnectSrc(plain));
    EXPECT_EQ("", Join(journal));
    plain->Destroy();

    t->RaiseEvent16();
    EXPECT_EQ((std::vector<int>{1, 4, 1, 4, 2, 5, 6}), kinds);

    t->Destroy();
    s0->Destroy();
    s1->Destroy();
    peer->Destroy();
}

TEST_F(KObjectTest, ACallbackMayDestroyItsObject) {
    KObject* t = new KObject;
    KObject* s = new KObject;
    t->GetCallbackList(true)->Add(t, [](void* target, void*, KCallbackEvent* event) {
        if (static_cast<KObjectConnectionEvent*>(event)->m_kind == KObject::kKindAdded) {
            static_cast<KObject*>(target)->Destroy();
        }
    });
    const KPlugHandle handle = t->GetHandle();
    EXPECT_TRUE(t->ConnectSrc(s));
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(0, s->GetDstCount());
    s->Destroy();
}

TEST_F(KObjectTest, ThePeersAnswerDecidesAConnectionRequest) {
    TestPeer* peer = nullptr;
    TestObject* t = Observed("T", peer);
    KObject* s = new KObject;
    peer->refuse = KPlug::kEventRequestSource;
    EXPECT_FALSE(t->ConnectSrc(s));
    EXPECT_EQ(0, t->GetSrcCount());
    peer->refuse = -1;
    EXPECT_TRUE(t->ConnectSrc(s));
    t->Destroy();
    s->Destroy();
    peer->Destroy();
}

TEST_F(KObjectTest, AMoveIsRecordedOnlyBetweenItsBeginAndEnd) {
    TestPeer* peer = nullptr;
    TestObject* d1 = Observed("D1", peer);
    KObject* d2 = new KObject;
    KObject* s = new KObject;
    ASSERT_TRUE(s->ConnectDst(d1));
    std::string seen;
    peer->onConnection = [&](int event) {
        seen += std::to_string(event) + (d1->IsConnectionMoving(s, d1) ? "m " : "- ");
    };
    ASSERT_TRUE(s->MoveDst(d1, d2, -1));
    EXPECT_EQ("12m 6m 8m 13- ", seen);
    EXPECT_FALSE(d1->IsConnectionMoving(d1, s));
    EXPECT_TRUE(d2->IsConnectedSrc(s));
    peer->onConnection = nullptr;
    for (KPlug* plug : {static_cast<KPlug*>(d1), static_cast<KPlug*>(d2),
                        static_cast<KPlug*>(s), static_cast<KPlug*>(peer)}) {
        plug->Destroy();
    }
}

// Properties.

// A created property's block is a slab's or malloc's by the length of the name it was made
// with; a rename must not make its end give the block back to the other one (ASan would tell).
// Names from none to past the largest block a slab of created properties holds.
TEST_F(KObjectTest, CreatedPropertiesOfEveryNameLengthEndCleanly) {
    KObject* object = new KObject;
    const int codes[] = {KProperty::kTypeInt, KProperty::kTypeBool, KProperty::kTypeDouble, KProperty::kTypeTime,
                         KProperty::kTypeString, KProperty::kTypeVector3D, KProperty::kTypeColorRGBA};
    for (int length = 0; length <= 260; ++length) {
        for (int code : codes) {
            const std::string name = std::string(static_cast<size_t>(length), 'n') + std::to_string(code);
            KProperty* property = object->CreateProperty(name.c_str(), code, nullptr, false, false);
            ASSERT_NE(nullptr, property);
            EXPECT_EQ(name, property->GetName());
            if (length % 3 == 0) {
                EXPECT_TRUE(property->Rename(length % 2 ? "r" : std::string(30, 'r').c_str(), true));
            }
            if (length % 2 == 0) {
                property->Destroy();
            }
        }
    }
    object->Destroy();
}

TEST_F(KObjectTest, CreatedPropertiesGetUniqueNames) {
    KObject* object = new KObject;
    KProperty* first = object->CreateProperty("Weight", KProperty::kTypeDouble, nullptr, false,
                                              false);
    KProperty* second = object->CreateProperty("Weight", KProperty::kTypeDouble, nullptr,
                                               false, false);
    KProperty* third = object->CreateProperty("Weight", KProperty::kTypeInt, nullptr, false,
                                              false);
    ASSERT_TRUE(first && second && third);
    EXPECT_STREQ("Weight", first->GetName());
    EXPECT_STREQ("Weight 0", second->GetName());
    EXPECT_STREQ("Weight 1", third->GetName());
    EXPECT_EQ(third, object->FindPropertyByName("Weight 1"));
    EXPECT_EQ(nullptr, object->FindPropertyByName("weight"));
    EXPECT_EQ(nullptr, object->FindPropertyByName(nullptr));

    // Quotes are not part of a stored name, so "Weight" in quotes clashes too.
    KProperty* quoted = object->CreateProperty("\"Weight\"", KProperty::kTypeBool, nullptr,
                                               false, false);
    ASSERT_NE(nullptr, quoted);
    EXPECT_STREQ("Weight 2", quoted->GetName());

    // Empty names are names too.
    KProperty* empty = object->CreateProperty("", KProperty::kTypeInt, nullptr, false, false);
    KProperty* empty2 = object->CreateProperty(nullptr, KProperty::kTypeInt, nullptr, false,
                                               false);
    ASSERT_TRUE(empty && empty2);
    EXPECT_STREQ("", empty->GetName());
    EXPECT_STREQ(" 0", empty2->GetName());

    // Renaming follows the property's own rule, counting from 1.
    EXPECT_TRUE(second->Rename("Weight", true));
    EXPECT_STREQ("Weight 3", second->GetName());
    object->Destroy();
}

// A long property list answers look-ups by name and by place from an index it keeps as
// properties come, go, are renamed or die where they stand: every answer must be the one a pass
// over the slots gives, and names made unique must be the ones a pass would make.
// Finds, unique names and indices of `object` as a pass over its slots would give them, through
// `steps` random creations, additions, removals, renames and deaths among names that clash.
void AnswersAsAPassOverTheSlots(KObject* object, int created, int steps) {
    auto passFind = [object](const char* name) -> KProperty* {
        for (int i = 0; i < object->GetPropertyCount(); ++i) {
            KProperty* property = object->GetProperty(i);
            if (property && std::string(property->GetName()) == name) {
                return property;
            }
        }
        return nullptr;
    };
    auto passUnique = [&passFind](const std::string& base) {
        std::string unique = base;
        for (int counter = 0; passFind(unique.c_str()); ++counter) {
            unique = base + " " + std::to_string(counter);
        }
        return unique;
    };
    // Names that clash with one another, by case, by quotes and by the numbers made unique.
    const std::vector<std::string> pool = {"w", "w 0", "w 1", "W", "", " 0", "Gain", "gain",
                                           "Ga\"in", "p7", "p7 0", "Weight 0", "Weight"};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    auto check = [&](bool all) {
        for (size_t k = 0; k < (all ? pool.size() : 4); ++k) {
            const std::string& name = pool[all ? k : next(static_cast<uint32_t>(pool.size()))];
            ASSERT_EQ(passFind(name.c_str()), object->FindPropertyByName(name.c_str())) << name;
            // A reader's search, the name measured and hashed by the caller, answers alike.
            const int found = object->FindPropertyIndex(name.c_str(), KObject::HashName(name.c_str(), name.size()));
            ASSERT_EQ(passFind(name.c_str()), object->GetProperty(found)) << name;
        }
        const int count = object->GetPropertyCount();
        for (int k = 0; k < (all ? count : 4) && count > 0; ++k) {
            const int i = all ? k : static_cast<int>(next(static_cast<uint32_t>(count)));
            KProperty* property = object->GetProperty(i);
            if (property) {
                ASSERT_EQ(i, object->GetPropertyIndex(property));
                ASSERT_EQ(passFind(property->GetName()), object->FindPropertyByName(property->GetName()));
            }
        }
    };
    for (int i = 0; i < created; ++i) {
        ASSERT_NE(nullptr, object->CreateProperty(("p" + std::to_string(i)).c_str(), KProperty::kTypeInt, nullptr,
                                                  false, false));
    }
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE(step);
        const int count = object->GetPropertyCount();
        const std::string& name = pool[next(static_cast<uint32_t>(pool.size()))];
        switch (next(7)) {
        case 0:
        case 1: {
            const std::string expected = passUnique(KPropertyDef::WithoutQuotes(name.c_str()).Buffer());
            KProperty* made = object->CreateProperty(name.c_str(), KProperty::kTypeInt, nullptr, false, false);
            ASSERT_NE(nullptr, made);
            ASSERT_EQ(expected, made->GetName());
            break;
        }
        case 2: {
            // Added first, named after: a property set's order of work.
            KPropertyInt* added = new KPropertyInt;
            added->GetDef().SetFlag(KPropertyDef::kDynamic, true);
            ASSERT_LE(0, object->AddProperty(added));
            added->PropertyInit(name.c_str(), object);
            break;
        }
        case 3:
            // From the middle or from the end.
            object->DestroyPropertyAt(next(2) ? count - 1 : static_cast<int>(next(static_cast<uint32_t>(count))));
            break;
        case 4:
            if (KProperty* property = object->GetProperty(static_cast<int>(next(static_cast<uint32_t>(count))))) {
                property->Rename(name.c_str(), next(2) == 0);
            }
            break;
        case 5:
            if (KProperty* property = object->GetProperty(static_cast<int>(next(static_cast<uint32_t>(count))))) {
                property->GetDef().SetName(name.c_str());
            }
            break;
        default:
            // A property that dies where it stands leaves a slot that answers nothing.
            if (step % 50 == 0) {
                if (KProperty* property = object->GetProperty(static_cast<int>(next(static_cast<uint32_t>(count))))) {
                    property->Destroy();
                }
            }
            break;
        }
        check(step % 100 == 0);
        if (::testing::Test::HasFatalFailure()) {
            break;
        }
    }
    check(true);
    object->Destroy();
}

TEST_F(KObjectTest, ALongListAnswersAsAPassOverItsSlots) { AnswersAsAPassOverTheSlots(new KObject, 300, 1500); }

// Objects built with properties named by literals, as the property sets are, some named alike and
// one list parting from the others: renames, removals and deaths among the built-in ones keep
// every answer exact.
TEST_F(KObjectTest, ListsBuiltWithLiteralNamesAnswerAsAPassOverTheirSlots) {
    static const char* const kBuiltIns[] = {"Gain", "w", "p7", "w", "Weight", "Other"};
    for (const int parted : {6, 3, 6, 0}) {
        for (const int created : {10, 300}) {
            SCOPED_TRACE(std::to_string(parted) + " " + std::to_string(created));
            KObject* object = new KObject;
            for (int i = 0; i < 6; ++i) {
                KPropertyInt* member = new KPropertyInt;
                member->GetDef().SetFlag(KPropertyDef::kDynamic, true);
                ASSERT_LE(0, object->AddProperty(member));
                member->PropertyInitStatic(i == parted ? "Parted" : kBuiltIns[i], object);
            }
            EXPECT_EQ(object->GetProperty(1), object->FindPropertyByName("w"));
            EXPECT_EQ(object->GetProperty(parted), object->FindPropertyByName("Parted"));
            AnswersAsAPassOverTheSlots(object, created, 400);
        }
    }
}

// A class row answers as a built-in property: it is made when first asked for (a plug more),
// keeps its identity, and shares its value with the set's cell both ways.
TEST_F(KObjectTest, ARowIsMadeWhenAskedForAndSharesItsCell) {
    RowSet* set = new RowSet;
    const int plugs = KPlugHandlePool::GetLivePlugCount();
    ASSERT_EQ(5, set->GetPropertyCount());
    EXPECT_TRUE(set->HasOwner());
    EXPECT_EQ(0, set->GetUserPropertyCount());
    EXPECT_EQ(nullptr, set->FindPropertyByName("Missing"));
    set->DisconnectAll();
    EXPECT_EQ(plugs, KPlugHandlePool::GetLivePlugCount()) << "asked without making a row";

    KProperty* gain = set->FindPropertyByName("Gain");
    ASSERT_NE(nullptr, gain);
    EXPECT_EQ(plugs + 1, KPlugHandlePool::GetLivePlugCount());
    EXPECT_EQ(gain, set->GetProperty(2));
    EXPECT_EQ(2, set->GetPropertyIndex(gain));
    EXPECT_STREQ("Gain", gain->GetName());
    EXPECT_EQ(KProperty::kTypeDouble, gain->GetDataTypeCode());
    EXPECT_EQ(KProperty::kFlagSkipPositional, gain->GetFlags());
    EXPECT_EQ(0u, gain->GetDef().GetFlags());
    EXPECT_EQ(static_cast<KPlug*>(set), gain->GetOwner());
    set->m_gain.SetCachedValue(2.5);
    EXPECT_EQ(2.5, gain->GetAsDouble());
    EXPECT_TRUE(gain->Set(4.0));
    EXPECT_EQ(4.0, set->m_gain.GetCachedValue());

    // A vector row keeps its fourth component in the cell; an enumeration row holds an int.
    KProperty* offset = set->GetProperty(4);
    ASSERT_NE(nullptr, offset);
    EXPECT_TRUE(offset->Set(KFbxVector4(1.0, 2.0, 3.0, 9.0)));
    KFbxVector4 cell = set->m_offset.GetCachedValue();
    EXPECT_EQ(KFbxVector4(1.0, 2.0, 3.0, 1.0), cell);
    EXPECT_EQ(1.0, cell[3]);
    EXPECT_TRUE(set->FindPropertyByName("Count")->SetAsInt(3));
    EXPECT_EQ(3, set->m_count.GetCachedValue());
    EXPECT_EQ(KProperty::kTypeEnum, set->GetProperty(1)->GetDataTypeCode());
    EXPECT_EQ(&set->m_member, set->FindPropertyByName("Member"));
    // Sought by a name the caller measured and hashed: rows, a built-in, none.
    EXPECT_EQ(1, set->FindPropertyIndex("Count", KObject::HashName("Count", 5)));
    EXPECT_EQ(3, set->FindPropertyIndex("Member", KObject::HashName("Member", 6)));
    EXPECT_EQ(-1, set->FindPropertyIndex("Coun", KObject::HashName("Coun", 4)));
    set->Destroy();
}

// A reader's count of entries only takes room for slots: whatever it says, nonsense included, the
// set answers as without it, through creations and the making of every row (which takes room too).
TEST_F(KObjectTest, AReadersCountOfEntriesChangesNoAnswer) {
    const int hints[][2] = {{0, 0}, {9, 0}, {40, 3}, {3, 50}, {INT_MAX, 0}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}};
    for (const auto& hint : hints) {
        RowSet* set = new RowSet;
        set->ExpectEntries(hint[0], hint[1]);
        for (int i = 0; i < 20; ++i) {
            ASSERT_NE(nullptr, set->CreateProperty(("p" + std::to_string(i)).c_str(), KProperty::kTypeDouble, nullptr, false, false));
        }
        EXPECT_STREQ("Gain", set->GetProperty(2)->GetName());
        EXPECT_EQ(0, set->RemovePropertyAt(0));  // every row made first
        ASSERT_EQ(24, set->GetPropertyCount());
        const std::pair<int, const char*> expected[] = {{0, "Count"}, {1, "Gain"}, {2, "Member"}, {3, "Offset"}, {4, "p0"}, {23, "p19"}};
        for (const auto& [index, name] : expected) {
            EXPECT_STREQ(name, set->GetProperty(index)->GetName());
            EXPECT_EQ(index, set->FindPropertyIndex(name));
        }
        set->Destroy();
    }
}

// A slot a reader expects a name at is taken only where a search gives it: a row under its own
// name, not another slot of the name, one out of range, or any while a rename is not yet seen.
TEST_F(KObjectTest, TheExpectedSlotOfANameIsTakenOnlyWhereASearchGivesIt) {
    RowSet* set = new RowSet;
    const struct {
        const char* m_name;
        int m_slot;
        bool m_taken;             // as made
        bool m_takenAfterRename;  // once "Offset" is named "Flag"
    } asked[] = {
        {"Flag", 0, true, true},     {"Count", 1, true, true},     {"Gain", 2, true, true},
        {"Member", 3, true, true},   {"Offset", 4, true, false},   {"Flag", 4, false, false},
        {"Count", 0, false, false},  {"Coun", 1, false, false},    {"Countx", 1, false, false},
        {"Flag", -1, false, false},  {"Flag", 5, false, false},    {"", 0, false, false},
    };
    auto check = [&](const char* when, bool renamed) {
        for (const auto& entry : asked) {
            const bool taken = set->IsFirstSlotOf(entry.m_name, entry.m_slot);
            EXPECT_EQ(renamed ? entry.m_takenAfterRename : entry.m_taken, taken)
                << when << " " << entry.m_name << " " << entry.m_slot;
            if (taken) {
                EXPECT_EQ(entry.m_slot, set->FindPropertyIndex(entry.m_name)) << when << " " << entry.m_name;
            }
        }
    };
    EXPECT_EQ(0, set->FindPropertyIndex("Flag"));  // the first search indexes the rows
    check("as made", false);
    ASSERT_TRUE(set->GetProperty(4)->Rename("Flag", false));
    for (const auto& entry : asked) {
        EXPECT_FALSE(set->IsFirstSlotOf(entry.m_name, entry.m_slot)) << "before a search " << entry.m_name;
    }
    EXPECT_EQ(0, set->FindPropertyIndex("Flag"));
    EXPECT_EQ(-1, set->FindPropertyIndex("Offset"));
    check("renamed", true);
    set->Destroy();
}

// A row's name found through its class's rows goes to a later holder once the row's property dies
// where it stands, or is renamed, and comes back to the row when renamed back; before a search, the
// row's slot is no longer taken for it.
TEST_F(KObjectTest, ARowsNameGoesToTheNextHolderWhenTheRowDiesOrIsRenamed) {
    for (const bool dies : {true, false}) {
        SCOPED_TRACE(dies ? "dies" : "renamed");
        RowSet* set = new RowSet;
        KProperty* gain = set->GetProperty(2);
        ASSERT_NE(nullptr, gain);
        KPropertyInt* later = new KPropertyInt;
        later->GetDef().SetFlag(KPropertyDef::kDynamic, true);
        ASSERT_EQ(5, set->AddProperty(later));
        later->PropertyInit("Gain", set);
        EXPECT_EQ(2, set->FindPropertyIndex("Gain"));
        EXPECT_TRUE(set->IsFirstSlotOf("Gain", 2));
        if (dies) {
            gain->Destroy();
        } else {
            ASSERT_TRUE(gain->Rename("Lost", false));
        }
        EXPECT_FALSE(set->IsFirstSlotOf("Gain", 2));
        EXPECT_EQ(later, set->FindPropertyByName("Gain"));
        EXPECT_EQ(dies ? -1 : 2, set->FindPropertyIndex("Lost"));
        EXPECT_EQ(0, set->FindPropertyIndex("Flag"));
        EXPECT_EQ(4, set->FindPropertyIndex("Offset"));
        if (!dies) {
            ASSERT_TRUE(gain->Rename("Gain", false));
            EXPECT_EQ(2, set->FindPropertyIndex("Gain"));
        }
        set->Destroy();
    }
}

// A name two rows share belongs to the first of them: the second's slot is never taken for it,
// whether the rows around it are made or not.
TEST_F(KObjectTest, ANameTwoRowsShareIsTakenAtTheFirstOnly) {
    static const KPropertyRow rows[] = {
        {"Gain", KProperty::kTypeDouble, 0, offsetof(RowCells, m_gain)},
        {"Flag", KProperty::kTypeBool, 0, offsetof(RowCells, m_flag)},
        {"Gain", KProperty::kTypeInt, 0, offsetof(RowCells, m_count)},
        {"Count", KProperty::kTypeEnum, 0, offsetof(RowCells, m_count)},
    };
    struct SharedSet : TestObject, RowCells {
        SharedSet() : TestObject(nullptr, "S") {
            UseRows(rows, static_cast<RowCells*>(this));
            AddRows(0, 4);
        }
        ~SharedSet() override { PrepareDestroy(); }
    };
    SharedSet* set = new SharedSet;
    for (const bool flagMade : {false, true}) {
        ASSERT_TRUE(!flagMade || set->GetProperty(1));
        EXPECT_EQ(0, set->FindPropertyIndex("Gain")) << flagMade;
        EXPECT_EQ(3, set->FindPropertyIndex("Count")) << flagMade;
        const std::pair<int, bool> gain[] = {{0, true}, {2, false}};
        for (const auto& [slot, taken] : gain) {
            EXPECT_EQ(taken, set->IsFirstSlotOf("Gain", slot)) << slot << " " << flagMade;
        }
        EXPECT_TRUE(set->IsFirstSlotOf("Flag", 1)) << flagMade;
        EXPECT_TRUE(set->IsFirstSlotOf("Count", 3)) << flagMade;
    }
    set->Destroy();
}

// Before the slots move (a built-in removed) every row is made, so each keeps its cell; a set that
// ends with rows never made, or gets a peer (which makes them all, to hear their events), ends
// cleanly.
TEST_F(KObjectTest, RowsAreMadeBeforeSlotsMoveOrAPeerListens) {
    RowSet* set = new RowSet(&journal);
    set->journalProperties = true;
    ASSERT_EQ(0, set->RemoveProperty(&set->m_member));
    EXPECT_EQ("R:p9=Member R:p12=Member", Join(journal));
    ASSERT_EQ(4, set->GetPropertyCount());
    KProperty* offset = set->GetProperty(3);
    ASSERT_NE(nullptr, offset);
    EXPECT_STREQ("Offset", offset->GetName());
    set->m_offset.SetCachedValue(KFbxVector4(5.0, 6.0, 7.0, 1.0));
    KFbxVector4 value;
    ASSERT_TRUE(offset->Get(value));
    EXPECT_EQ(5.0, value[0]);
    EXPECT_EQ(offset, set->FindPropertyByName("Offset"));
    set->Destroy();

    (new RowSet)->Destroy();
    delete new RowSet;

    journal.clear();
    RowSet* observed = new RowSet;
    TestPeer* peer = new TestPeer(journal, "P");
    const int plugs = KPlugHandlePool::GetLivePlugCount();
    observed->SetPeer(peer->GetHandle());
    EXPECT_EQ(plugs + 4, KPlugHandlePool::GetLivePlugCount());
    EXPECT_TRUE(observed->GetProperty(0)->Set(true));
    EXPECT_EQ("P:v20 P:v21", Join(journal));
    EXPECT_TRUE(observed->m_flag.GetCachedValue());
    observed->Destroy();
    peer->Destroy();
}

// Rows mixed with created properties answer every search, unique name and index as a pass would,
// a row made and destroyed where it stands among them.
TEST_F(KObjectTest, ARowSetAnswersAsAPassOverItsSlots) {
    class Rows : public KObject, public RowCells {
    public:
        Rows() {
            UseRows(kTestRows, static_cast<RowCells*>(this));
            AddRows(0, 3);
        }
    };
    for (const int created : {10, 300}) {
        AnswersAsAPassOverTheSlots(new Rows, created, 400);
    }
}

// Seventy rows, past one word of row bits, with the set's own properties among them (5, 63, 64,
// 67) and a created one after them: made in any order, every row keeps its index, name and cell,
// and a quiet end stops at a connected property among the rows without losing one.
TEST_F(KObjectTest, RowsMadeInAnyOrderKeepTheirIndicesAndCells) {
    constexpr int kRowCount = 70;
    struct Cells {
        KPropertyDoubleValue m_cells[kRowCount];
    };
    static std::string names[kRowCount];
    static KPropertyRow rows[kRowCount];
    for (int i = 0; i < kRowCount; ++i) {
        names[i] = "r" + std::to_string(i);
        rows[i] = {names[i].c_str(), KProperty::kTypeDouble, 0, offsetof(Cells, m_cells) + i * sizeof(KPropertyDoubleValue)};
    }
    class Rows : public KObject, public Cells {
    public:
        explicit Rows(const std::set<int>& own) {
            UseRows(rows, static_cast<Cells*>(this));
            SetQuietEnd();
            int next = 0;
            int k = 0;
            for (int at : own) {
                AddRows(next, at);
                AddBuiltInProperty(m_own[k++], names[at].c_str(), KProperty::kTypeInt);
                next = at + 1;
            }
            AddRows(next, kRowCount);
        }
        ~Rows() override { PrepareDestroy(); }
        KPropertyInt m_own[4];
    };
    // The second leaves the whole first word of row bits (rows 0-63) not made.
    for (const std::set<int>& own : {std::set<int>{5, 63, 64, 67}, std::set<int>{64, 66, 67, 69}}) {
        SCOPED_TRACE(*own.begin());
        Rows* set = new Rows(own);
        ASSERT_EQ(kRowCount, set->GetPropertyCount());
        ASSERT_NE(nullptr, set->CreateProperty("after", KProperty::kTypeInt, nullptr, false, false));
        for (int i = 0; i < kRowCount; ++i) {
            const double value = i;
            EXPECT_TRUE(set->SetPropertyValues(i, &value, 1)) << i;
        }
        std::set<int> made = own;
        made.insert(kRowCount);
        auto check = [&]() {
            for (int i = 0; i <= kRowCount; ++i) {
                const char* name = set->GetPropertyName(i);
                ASSERT_STREQ(i < kRowCount ? names[i].c_str() : "after", name) << i;
                ASSERT_EQ(i, set->FindPropertyIndex(name)) << i;
                KProperty* property = set->GetPropertyIfMade(i);
                ASSERT_EQ(made.count(i) != 0, property != nullptr) << i;
                ASSERT_EQ(property ? i : -1, set->GetPropertyIndex(property)) << i;
            }
            // The walks answer as those lookups, the made properties alone without rows.
            std::vector<int> all;
            std::vector<int> slotted;
            EXPECT_TRUE(set->VisitProperties(0, INT32_MAX, [&](int i, const char* name, KProperty* property) {
                EXPECT_EQ(set->GetPropertyName(i), name) << i;
                EXPECT_EQ(set->GetPropertyIfMade(i), property) << i;
                all.push_back(i);
                return true;
            }));
            EXPECT_TRUE(set->VisitProperties<false>(0, INT32_MAX, [&](int i, const char* name, KProperty* property) {
                EXPECT_EQ(set->GetPropertyIfMade(i), property) << i;
                EXPECT_STREQ(set->GetPropertyName(i), name) << i;
                slotted.push_back(i);
                return true;
            }));
            EXPECT_EQ(kRowCount + 1, static_cast<int>(all.size()));
            EXPECT_EQ(std::vector<int>(made.begin(), made.end()), slotted);
        };
        check();
        for (int row : {66, 3, 0, 65, 69, 6, 62, 68, 40}) {
            SCOPED_TRACE(row);
            KProperty* property = set->GetProperty(row);
            ASSERT_NE(nullptr, property);
            EXPECT_STREQ(names[row].c_str(), property->GetName());
            double value = -1;
            EXPECT_EQ(1, property->GetValues(&value, 1));
            EXPECT_EQ(row, value);
            made.insert(row);
            check();
        }
        // A walk whose visits make the rows they meet goes on at the next index, to its end or to
        // the visit that stops it.
        std::vector<int> walked;
        auto makeEach = [&](int i, const char* name, KProperty* property) {
            KProperty* now = set->GetProperty(i);
            EXPECT_TRUE(now && (!property || property == now) && std::string(name) == now->GetName()) << i;
            walked.push_back(i);
            return i != 60;
        };
        EXPECT_TRUE(set->VisitProperties(20, 45, makeEach));
        EXPECT_FALSE(set->VisitProperties(45, INT32_MAX, makeEach));
        ASSERT_EQ(41u, walked.size());
        EXPECT_EQ(20, walked.front());
        EXPECT_EQ(60, walked.back());
        for (int i = 20; i <= 60; ++i) {
            made.insert(i);
        }
        check();
        KObject* other = new KObject;
        KProperty* input = other->CreateProperty("in", KProperty::kTypeInt, nullptr, false, false);
        ASSERT_TRUE(set->m_own[1].ConnectDst(input));
        set->Destroy();
        EXPECT_EQ(0, input->GetSrcCount());
        other->Destroy();
    }
}

// A class of 300 rows lends room for their bits: past 128 and 256, rows keep their order, names and
// cells, are found by name without being made, are made one by one when asked for, and a created
// property whose name a row holds is numbered as in any list. Duplicate row names are found first.
TEST_F(KObjectTest, RowsPastOneHundredAndTwentyEightAreFoundAndMadeOnDemand) {
    constexpr int kRowCount = 300;
    struct Cells {
        KPropertyDoubleValue m_cells[kRowCount];
    };
    static std::string names[kRowCount];
    static KPropertyRow rows[kRowCount];
    for (int i = 0; i < kRowCount; ++i) {
        names[i] = i == 290 ? "r130" : "r" + std::to_string(i);  // a second "r130", never found first
        rows[i] = {names[i].c_str(), KProperty::kTypeDouble, 0, offsetof(Cells, m_cells) + i * sizeof(KPropertyDoubleValue)};
    }
    class Rows : public KObject, public Cells {
    public:
        Rows() {
            UseRows(rows, static_cast<Cells*>(this), m_bits);
            AddRows(0, 200);
            AddBuiltInProperty(m_own, names[200].c_str(), KProperty::kTypeInt);
            AddRows(201, kRowCount);
        }
        ~Rows() override { PrepareDestroy(); }
        RowBits<kRowCount> m_bits;
        KPropertyInt m_own;
    };
    Rows* set = new Rows;
    ASSERT_EQ(kRowCount, set->GetPropertyCount());
    for (int i : {0, 127, 128, 129, 255, 256, 299}) {
        const double value = i;
        EXPECT_TRUE(set->SetPropertyValues(i, &value, 1)) << i;
    }
    for (int i = 0; i < kRowCount; ++i) {
        ASSERT_STREQ(names[i].c_str(), set->GetPropertyName(i)) << i;
        ASSERT_EQ(i == 290 ? 130 : i, set->FindPropertyIndex(names[i].c_str())) << i;
        ASSERT_EQ(i == 200, set->GetPropertyIfMade(i) != nullptr) << i;
    }
    for (int row : {299, 128, 256, 129, 0, 255, 127}) {
        KProperty* property = set->GetProperty(row);
        ASSERT_NE(nullptr, property) << row;
        double value = -1;
        EXPECT_EQ(1, property->GetValues(&value, 1));
        EXPECT_EQ(row, value);
        EXPECT_EQ(row, set->GetPropertyIndex(property));
    }
    EXPECT_EQ(set->GetProperty(131), set->FindPropertyByName("r131"));
    int made = 0;
    EXPECT_TRUE(set->VisitProperties<false>(0, INT32_MAX, [&](int i, const char* name, KProperty* property) {
        EXPECT_STREQ(names[i].c_str(), name);
        made += property ? 1 : 0;
        return true;
    }));
    EXPECT_EQ(9, made);
    KProperty* numbered = set->CreateProperty("r250", KProperty::kTypeInt, nullptr, false, false);
    ASSERT_NE(nullptr, numbered);
    EXPECT_STREQ("r250 0", numbered->GetName());
    EXPECT_EQ(kRowCount, set->FindPropertyIndex("r250 0"));
    EXPECT_EQ(nullptr, set->GetPropertyIfMade(250));
    set->Destroy();
}

// Object-list rows are made when first asked for, by index or by name, with the tag, filter,
// directions, sub-plug bit and flags their rows give; until then their name and code are read
// without making them, and a connection reaches the made list.
TEST_F(KObjectTest, ObjectListRowsAreMadeWhenAskedForAsTheirRowsSay) {
    static const KPropertyListRow kSources = {1, -1, 0, KPlug::kTakesSources | KPlug::kTakesDestinations};
    static const KPropertyListRow kTargets = {15, -1, KPlug::kSubPlug, KPlug::kTakesDestinations};
    static const KPropertyRow rows[] = {
        {"Gain", KProperty::kTypeDouble, 0, offsetof(RowCells, m_gain), nullptr, 0, KPropertyDef::kAnimatable},
        {"Sources", KProperty::kTypeObject, 0, 0, nullptr, 42, KPropertyDef::kDynamic, &kSources},
        {"Targets", KProperty::kTypeObject, 1, 0, nullptr, 7, 0, &kTargets},
    };
    class Lists : public KObject, public RowCells {
    public:
        Lists() {
            UseRows(rows, static_cast<RowCells*>(this));
            AddRows(0, 3);
        }
        ~Lists() override { PrepareDestroy(); }
    };
    const struct {
        const char* m_name;
        int m_index;
        uint32_t m_tag;
        int m_setting;
        uint32_t m_plugFlags;
        uint32_t m_defFlags;
        uint32_t m_flagWord;
    } cases[] = {
        {"Sources", 1, 42, 1, KPlug::kTakesSources | KPlug::kTakesDestinations,
         KPropertyDef::kObjectList4 | KPropertyDef::kObjectList8 | KPropertyDef::kDynamic, 0},
        {"Targets", 2, 7, 15, KPlug::kSubPlug | KPlug::kTakesDestinations,
         KPropertyDef::kObjectList4 | KPropertyDef::kObjectList8, 1},
    };
    Lists* set = new Lists;
    KObject* other = new KObject;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_name);
        int code = 0;
        EXPECT_STREQ(c.m_name, set->GetPropertyName(c.m_index, &code));
        EXPECT_EQ(KProperty::kTypeObject, code);
        EXPECT_EQ(c.m_index, set->FindPropertyIndex(c.m_name));
        EXPECT_EQ(nullptr, set->GetPropertyIfMade(c.m_index));
        EXPECT_EQ(c.m_defFlags, set->GetPropertyDefFlags(c.m_index));
        KProperty* made = set->FindPropertyByName(c.m_name);
        ASSERT_NE(nullptr, made);
        ASSERT_TRUE(made->IsA(KClassIds::KPropertyObjectList));
        auto* list = static_cast<KPropertyObjectList*>(made);
        EXPECT_EQ(made, set->GetPropertyIfMade(c.m_index));
        EXPECT_EQ(c.m_tag, list->GetTag());
        EXPECT_EQ(c.m_plugFlags, list->GetPlugFlags());
        EXPECT_EQ(c.m_defFlags, list->GetDef().GetFlags());
        EXPECT_EQ(c.m_defFlags, set->GetPropertyDefFlags(c.m_index));
        EXPECT_EQ(c.m_flagWord, list->GetFlag(1) ? 1u : 0u);
        EXPECT_EQ(KProperty::kTypeObject, list->GetDataTypeCode());
        int setting = 0;
        KClassId filter;
        list->GetFilter(setting, filter);
        EXPECT_EQ(c.m_setting, setting);
        EXPECT_EQ(-1, static_cast<int>(filter));
        EXPECT_EQ(set, list->GetOwner());
    }
    auto* sources = static_cast<KPropertyObjectList*>(set->GetProperty(1));
    ASSERT_TRUE(sources->Add(other));
    EXPECT_EQ(other, sources->GetAt(0));
    EXPECT_EQ(nullptr, set->GetPropertyIfMade(0));
    EXPECT_EQ(KPropertyDef::kAnimatable, set->GetPropertyDefFlags(0));
    EXPECT_TRUE(set->GetProperty(0)->IsAnimatable());
    set->Destroy();
    EXPECT_EQ(0, other->GetDstCount());
    other->Destroy();
}

// Names a long list has counted past are found free again once the property that held one goes,
// from the middle or from the end, or is renamed.
TEST_F(KObjectTest, ANumberFreedByARemovalOrARenameIsGivenAgain) {
    KObject* object = new KObject;
    auto create = [object](const char* name) {
        KProperty* property = object->CreateProperty(name, KProperty::kTypeInt, nullptr, false, false);
        return std::string(property ? property->GetName() : "(none)");
    };
    for (int i = 0; i < 200; ++i) {
        create("Same");
    }
    EXPECT_STREQ("Same 198", object->GetProperty(199)->GetName());
    ASSERT_EQ(0, object->RemoveProperty(object->FindPropertyByName("Same 40")));
    EXPECT_EQ("Same 40", create("Same"));
    EXPECT_EQ("Same 199", create("Same"));
    object->FindPropertyByName("Same 7")->Rename("Gone", false);
    EXPECT_EQ("Same 7", create("\"Same\""));
    EXPECT_EQ("Same 200", create("Same"));
    // The last two leave from the end, the lower number last.
    ASSERT_EQ(0, object->RemoveProperty(object->FindPropertyByName("Same 200")));
    ASSERT_EQ(0, object->RemoveProperty(object->FindPropertyByName("Same 7")));
    EXPECT_EQ("Same 7", create("Same"));
    EXPECT_EQ(nullptr, object->FindPropertyByName("same"));
    object->Destroy();
}

// However a numbered name is freed, the next property of its base name takes it again, as a pass
// over the slots gives it, in a short list and in a long one that has counted past it: freed by a
// removal, a rename, or a death in place (the slot stays, answering nothing), of a property created
// in the list or of one added first and named after (a property set's order of work).
TEST_F(KObjectTest, ANumberFreedInAnyWayIsGivenAgainInListsOfAnyLength) {
    enum How { kRemoved, kRenamed, kDiedInPlace, kAddedThenNamedDiedInPlace };
    const struct {
        How m_how;
        const char* m_label;
    } ways[] = {{kRemoved, "removed"},
                {kRenamed, "renamed"},
                {kDiedInPlace, "died in place"},
                {kAddedThenNamedDiedInPlace, "added, named, died in place"}};
    for (const int count : {10, 2 * KObject::kIndexedPropertyCount}) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::to_string(count) + " " + way.m_label);
            KObject* object = new KObject;
            auto create = [object](const char* name) {
                KProperty* property = object->CreateProperty(name, KProperty::kTypeInt, nullptr, false, false);
                return std::string(property ? property->GetName() : "(none)");
            };
            for (int i = 0; i < count; ++i) {
                if (way.m_how == kAddedThenNamedDiedInPlace && i == 5) {
                    KPropertyInt* added = new KPropertyInt;
                    added->GetDef().SetFlag(KPropertyDef::kDynamic, true);
                    ASSERT_LE(0, object->AddProperty(added));
                    added->PropertyInit("Same 4", object);
                    continue;
                }
                create("Same");
            }
            ASSERT_STREQ(("Same " + std::to_string(count - 2)).c_str(), object->GetProperty(count - 1)->GetName());
            // Counted past once, then "Same 4" freed.
            EXPECT_EQ("Same " + std::to_string(count - 1), create("Same"));
            KProperty* freed = object->FindPropertyByName("Same 4");
            ASSERT_NE(nullptr, freed);
            switch (way.m_how) {
            case kRemoved:
                ASSERT_EQ(0, object->RemoveProperty(freed));
                break;
            case kRenamed:
                ASSERT_TRUE(freed->Rename("Gone", false));
                break;
            case kDiedInPlace:
            case kAddedThenNamedDiedInPlace:
                freed->Destroy();
                EXPECT_EQ(count + 1, object->GetPropertyCount());
                break;
            }
            EXPECT_EQ(nullptr, object->FindPropertyByName("Same 4"));
            EXPECT_EQ("Same 4", create("Same"));
            EXPECT_EQ("Same " + std::to_string(count), create("Same"));
            object->Destroy();
        }
    }
}

// A name sought in vain is found as soon as a property takes it, however it comes: added in the
// place of one that left, created, renamed, or given by its definition; in a short list and in an
// indexed one. The created property that follows it counts on from the taken name.
TEST_F(KObjectTest, ANameSoughtInVainIsFoundOnceAPropertyTakesIt) {
    enum How { kAddedInThePlaceOfOneThatLeft, kCreated, kRenamed, kNamedByItsDefinition };
    for (int filled : {0, KObject::kIndexedPropertyCount}) {
        for (How how : {kAddedInThePlaceOfOneThatLeft, kCreated, kRenamed, kNamedByItsDefinition}) {
            SCOPED_TRACE(std::to_string(filled) + " " + std::to_string(how));
            KObject* object = new KObject;
            for (int i = 0; i < filled; ++i) {
                object->CreateProperty(("p" + std::to_string(i)).c_str(), KProperty::kTypeInt, nullptr, false, false);
            }
            KProperty* other = object->CreateProperty("Other", KProperty::kTypeInt, nullptr, false, false);
            ASSERT_NE(nullptr, other);
            // Twice: the second time from what the first learnt.
            ASSERT_EQ(nullptr, object->FindPropertyByName("Gain"));
            ASSERT_EQ(-1, object->FindPropertyIndex("Gain"));
            KProperty* gain = other;
            switch (how) {
            case kAddedInThePlaceOfOneThatLeft: {
                ASSERT_EQ(0, object->DestroyPropertyAt(object->GetPropertyCount() - 1));
                KPropertyInt* added = new KPropertyInt;
                added->GetDef().SetFlag(KPropertyDef::kDynamic, true);
                added->PropertyInit("Gain", object);
                ASSERT_LE(0, object->AddProperty(added));
                gain = added;
                break;
            }
            case kCreated:
                gain = object->CreateProperty("Gain", KProperty::kTypeDouble, nullptr, false, false);
                break;
            case kRenamed:
                ASSERT_TRUE(other->Rename("Gain", false));
                break;
            case kNamedByItsDefinition:
                other->GetDef().SetName("Gain");
                break;
            }
            EXPECT_EQ(gain, object->FindPropertyByName("Gain"));
            KProperty* next = object->CreateProperty("Gain", KProperty::kTypeInt, nullptr, false, false);
            ASSERT_NE(nullptr, next);
            EXPECT_STREQ("Gain 0", next->GetName());
            EXPECT_EQ(next, object->FindPropertyByName("Gain 0"));
            object->Destroy();
        }
    }
}

TEST_F(KObjectTest, CreatePropertyMakesFreeDynamicPropertiesByCode) {
    KObject* object = new KObject;
    struct Case {
        int code;
        bool created;
    };
    const Case cases[] = {{0, false},  {1, true},   {2, true},  {3, false}, {4, true},
                          {5, false},  {6, true},   {7, true},  {8, true},  {9, true},
                          {10, false}, {11, false}, {12, false}, {13, true}, {14, true},
                          {15, true},  {16, true},  {17, true}, {18, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const int before = object->GetPropertyCount();
        KProperty* property = object->CreateProperty("P", c.code, nullptr, true, false);
        EXPECT_EQ(c.created, property != nullptr);
        EXPECT_EQ(before + (c.created ? 1 : 0), object->GetPropertyCount());
        if (property) {
            EXPECT_EQ(c.code, property->GetDataTypeCode());
            EXPECT_TRUE(property->IsDynamic());
            EXPECT_TRUE(property->IsAnimatable());
            EXPECT_FALSE(property->IsUser());
            EXPECT_EQ(object, property->GetOwnerObject());
            EXPECT_EQ(0.0, property->GetMinimum());
            EXPECT_EQ(100.0, property->GetMaximum());
            EXPECT_EQ(property, object->GetProperty(object->GetPropertyCount() - 1));
        }
    }
    KFbxVector4 color;
    KProperty* rgb = object->CreateProperty("C", KProperty::kTypeColorRGB, nullptr, false, false);
    ASSERT_TRUE(rgb->Get(color));
    EXPECT_TRUE(color[0] == 0 && color[1] == 0 && color[2] == 0 && color[3] == 1);
    KProperty* rgba = object->CreateProperty("C", KProperty::kTypeColorRGBA, nullptr, false,
                                             false);
    ASSERT_TRUE(rgba->Get(color));
    EXPECT_TRUE(color[0] == 0 && color[1] == 0 && color[2] == 0 && color[3] == 0);

    // A user property is refused while the capability says so.
    object->SetCapability(KObject::kCapabilityNoUserProperties, true);
    EXPECT_EQ(nullptr, object->CreateProperty("U", KProperty::kTypeInt, nullptr, false, true));
    object->SetCapability(KObject::kCapabilityNoUserProperties, false);
    KProperty* user = object->CreateProperty("U", KProperty::kTypeInt, nullptr, false, true);
    ASSERT_NE(nullptr, user);
    EXPECT_TRUE(user->IsUser());
    object->Destroy();
}

// A created property holds its name, of any length, in its own block, and is announced alike:
// the rename's state events reach the peer, then the hooks hear it join. It renames (to a copy of
// its own), is removed and ends as any other.
TEST_F(KObjectTest, CreatedPropertiesOfEveryNameLengthAreNamedAnnouncedAndEnded) {
    TestPeer* peer = nullptr;
    TestObject* object = Observed("A", peer);
    object->journalProperties = true;
    const int codes[] = {KProperty::kTypeBool, KProperty::kTypeInt, KProperty::kTypeDouble, KProperty::kTypeTime,
                         KProperty::kTypeString, KProperty::kTypeVector3D, KProperty::kTypeColorRGBA};
    std::vector<KProperty*> made;
    for (const int length : {1, 23, 24, 30, 31, 32, 38, 39, 40, 200}) {
        for (const int code : codes) {
            const std::string name(static_cast<size_t>(length), static_cast<char>('a' + code));
            SCOPED_TRACE(std::to_string(code) + " " + name);
            journal.clear();
            KProperty* property = object->CreateProperty(name.c_str(), code, nullptr, false, false);
            ASSERT_NE(nullptr, property);
            EXPECT_EQ(name, property->GetName());
            EXPECT_EQ(code, property->GetDataTypeCode());
            EXPECT_EQ(property, object->FindPropertyByName(name.c_str()));
            EXPECT_EQ("A:s27 A:s28 A:p8=" + name + " A:p11=" + name, Join(journal));
            made.push_back(property);
        }
    }
    // Renamed to a longer and back to a shorter name; every other one removed, the rest ended
    // with their object.
    for (size_t i = 0; i < made.size(); ++i) {
        const std::string name = made[i]->GetName();
        ASSERT_TRUE(made[i]->Rename((name + std::string(40, 'z')).c_str(), false));
        EXPECT_EQ(name + std::string(40, 'z'), made[i]->GetName());
        // Halves of two names may clash: the second is then numbered.
        const std::string half = name.substr(0, name.size() / 2 + 1);
        ASSERT_TRUE(made[i]->Rename(half.c_str(), true));
        EXPECT_EQ(0u, std::string(made[i]->GetName()).rfind(half, 0));
        if (i % 2 == 0) {
            EXPECT_EQ(0, object->RemoveProperty(made[i]));
        }
    }
    EXPECT_EQ(static_cast<int>(made.size() / 2), object->GetPropertyCount());
    object->Destroy();
    peer->Destroy();
}

// Writes down the state events that reach it as the plug owning an object.
class StateOwner : public KObject {
public:
    bool NotifyState(const KPlugChain* chain, int event, KPlug* plug, const void* word1, const void* word2,
                     const void* word3) override {
        heard += "o" + std::to_string(event) + "=" + (word1 ? static_cast<const char*>(word1) : "") + " ";
        return KObject::NotifyState(chain, event, plug, word1, word2, word3);
    }
    std::string heard;
};

// A caller's tag names the property as the name does, whoever listens to its creation: the
// events reach the peer or the owner plug alike, and a name numbered or renamed by a listener
// is found under its own tag, the asked one no longer.
TEST_F(KObjectTest, APropertyCreatedWithItsTagIsAnnouncedAndFoundByItsName) {
    auto find = [](KObject* object, const char* name) {
        return object->FindPropertyIndex(name, KObject::HashName(name));
    };
    for (const char* listener : {"none", "peer", "owner"}) {
        SCOPED_TRACE(listener);
        journal.clear();
        TestPeer* peer = nullptr;
        TestObject* object = listener == std::string("peer") ? Observed("A", peer) : new TestObject(&journal, "A");
        object->journalProperties = true;
        StateOwner owner;
        if (listener == std::string("owner")) {
            ASSERT_TRUE(object->KPlug::SetOwner(&owner));
        }
        const uint32_t tag = KObject::HashName("Gain");
        KProperty* first = object->CreateProperty("Gain", KProperty::kTypeDouble, nullptr, true, false, nullptr, tag);
        KProperty* second = object->CreateProperty("Gain", KProperty::kTypeInt, nullptr, false, false, nullptr, tag);
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(first->IsAnimatable());
        EXPECT_STREQ("Gain 0", second->GetName());
        EXPECT_EQ(0, find(object, "Gain"));
        EXPECT_EQ(1, find(object, "Gain 0"));
        const std::string made = "A:p8=Gain A:p11=Gain A:p8=Gain 0 A:p11=Gain 0";
        EXPECT_EQ(listener == std::string("peer") ? "A:s27 A:s28 A:p8=Gain A:p11=Gain A:s27 A:s28 A:p8=Gain 0 A:p11=Gain 0"
                                                  : made,
                  Join(journal));
        EXPECT_EQ(listener == std::string("owner") ? "o27=Gain o28=Gain o27=Gain 0 o28=Gain 0 " : "", owner.heard);

        // A listener renames the property as it joins.
        object->onPropertyEvent = [](int code, KProperty* property) {
            if (code == 11) {
                property->Rename("Renamed", false);
                property->SetMinMax(5.0, 6.0);
            }
        };
        KProperty* renamed =
            object->CreateProperty("Asked", KProperty::kTypeInt, nullptr, false, false, nullptr, KObject::HashName("Asked"));
        ASSERT_NE(nullptr, renamed);
        EXPECT_STREQ("Renamed", renamed->GetName());
        // The range a listener gave it is set back, as for any created property.
        EXPECT_EQ(0.0, renamed->GetMinimum());
        EXPECT_EQ(100.0, renamed->GetMaximum());
        EXPECT_EQ(2, find(object, "Renamed"));
        EXPECT_EQ(-1, find(object, "Asked"));
        object->onPropertyEvent = nullptr;
        object->KPlug::SetOwner(nullptr);
        object->Destroy();
        if (peer) {
            peer->Destroy();
        }
    }
}

TEST_F(KObjectTest, IndexArgumentsOutsideTheListGiveTheEmptyAnswer) {
    KObject* object = new KObject;
    object->CreateProperty("A", KProperty::kTypeInt, nullptr, false, true);
    object->CreateProperty("B", KProperty::kTypeInt, nullptr, false, false);
    for (int index : {-1, 2, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(nullptr, object->GetProperty(index));
        EXPECT_EQ(1, object->RemovePropertyAt(index));
        EXPECT_EQ(1, object->DestroyPropertyAt(index));
    }
    EXPECT_EQ(1, object->GetUserPropertyCount());
    EXPECT_EQ(nullptr, object->GetUserProperty(-1));
    EXPECT_EQ(nullptr, object->GetUserProperty(1));
    EXPECT_STREQ("A", object->GetUserProperty(0)->GetName());
    EXPECT_EQ(2, object->GetPropertyCount());
    EXPECT_EQ(-1, object->GetPropertyIndex(nullptr));
    object->Destroy();
}

TEST_F(KObjectTest, AddingAndRemovingPropertiesRaisesTheirEvents) {
    TestObject* object = new TestObject(&journal, "A");
    object->journalProperties = true;
    KPropertyInt* memberProperty = new KPropertyInt;
    KPropertyInt& member = *memberProperty;
    member.PropertyInit("Member", object);
    EXPECT_EQ(0, object->AddProperty(&member));
    EXPECT_EQ(-1, object->AddProperty(&member));  // already held
    EXPECT_EQ(-1, object->AddProperty(nullptr));
    KProperty* dynamic = object->CreateProperty("Dyn", KProperty::kTypeInt, nullptr, false, false);
    EXPECT_EQ("A:p8=Member A:p11=Member A:p8=Dyn A:p11=Dyn", Join(journal));
    journal.clear();

    // A dynamic property is destroyed; any other is only disconnected.
    KObject* other = new KObject;
    ASSERT_TRUE(member.ConnectDst(other));
    const KPlugHandle dynamicHandle = dynamic->GetHandle();
    EXPECT_EQ(1, object->RemoveUserProperty(dynamic));  // not a user property
    EXPECT_EQ(0, object->RemoveProperty(dynamic));
    EXPECT_FALSE(dynamicHandle.IsValid());
    EXPECT_EQ(1, object->RemoveProperty(dynamic));
    EXPECT_EQ(0, object->DestroyPropertyAt(0));
    EXPECT_EQ(0, member.GetDstCount());
    EXPECT_EQ(0, object->GetPropertyCount());
    EXPECT_EQ("A:p9=Dyn A:p12=Dyn A:p9=Member A:p12=Member", Join(journal));

    memberProperty->Destroy();
    other->Destroy();
    object->Destroy();
}

// A created property's slot follows it however it ends or leaves, in a short list and in a
// long one searched through its index: dead, the slot holds nothing a search can find; alive
// under another owner, it is still the set's.
TEST_F(KObjectTest, ASlotFollowsItsCreatedPropertyHoweverItEndsOrLeaves) {
    enum class Way { Destroyed, Deleted, OwnedElsewhereThenDestroyed, ReleasedThenDestroyed, DestroyedWhileRemoved };
    for (const int count : {3, 200}) {
        for (const Way way : {Way::Destroyed, Way::Deleted, Way::OwnedElsewhereThenDestroyed, Way::ReleasedThenDestroyed,
                              Way::DestroyedWhileRemoved}) {
            SCOPED_TRACE(std::to_string(count) + " properties, way " + std::to_string(static_cast<int>(way)));
            TestObject* object = new TestObject(nullptr, "A");
            KObject* other = new KObject;
            for (int i = 0; i < count; ++i) {
                ASSERT_NE(nullptr, object->CreateProperty(("P" + std::to_string(i)).c_str(), KProperty::kTypeInt, nullptr,
                                                          false, false));
            }
            const int at = count / 2;
            KProperty* property = object->GetProperty(at);
            const std::string name = "P" + std::to_string(at);
            ASSERT_EQ(property, object->FindPropertyByName(name.c_str()));  // the long list's index made
            if (way == Way::OwnedElsewhereThenDestroyed || way == Way::ReleasedThenDestroyed) {
                ASSERT_TRUE(way == Way::ReleasedThenDestroyed ? object->RemoveChild(property) : property->SetOwner(other));
                EXPECT_EQ(property, object->GetProperty(at));  // alive, still in the set
                EXPECT_EQ(at, object->GetPropertyIndex(property));
            }
            if (way == Way::DestroyedWhileRemoved) {
                object->onPropertyEvent = [](int code, KProperty* removed) { code == 9 ? removed->Destroy() : void(); };
                EXPECT_EQ(0, object->RemoveProperty(property));
                EXPECT_EQ(count - 1, object->GetPropertyCount());
            } else {
                way == Way::Deleted ? delete property : property->Destroy();
                EXPECT_EQ(count, object->GetPropertyCount());
                EXPECT_EQ(nullptr, object->GetProperty(at));
            }
            EXPECT_EQ(nullptr, object->FindPropertyByName(name.c_str()));
            EXPECT_EQ(-1, object->GetPropertyIndex(property));  // compared by address only
            // The one made after it may take its address: it is found, and the dead slot is not it.
            KProperty* next = object->CreateProperty(name.c_str(), KProperty::kTypeInt, nullptr, false, false);
            ASSERT_NE(nullptr, next);
            EXPECT_EQ(next, object->FindPropertyByName(name.c_str()));
            EXPECT_EQ(object->GetPropertyCount() - 1, object->GetPropertyIndex(next));
            object->Destroy();
            other->Destroy();
        }
    }
}

TEST_F(KObjectTest, AReferencePropertyVanishesWithItsTarget) {
    TestObject* a = new TestObject(nullptr, "A");
    TestObject* b = new TestObject(nullptr, "B");
    b->SetName("B");
    KProperty* weight = b->CreateProperty("Weight", KProperty::kTypeDouble, nullptr, true, false);
    weight->SetMinMax(-5.0, 5.0);

    // Disconnected from its target.
    KProperty* reference = a->CreateReferenceProperty(weight);
    ASSERT_NE(nullptr, reference);
    EXPECT_STREQ("B.Weight", reference->GetName());
    EXPECT_TRUE(reference->IsReference());
    EXPECT_TRUE(reference->IsUser());
    EXPECT_TRUE(reference->IsAnimatable());
    EXPECT_FALSE(reference->GetDef().GetFlag(KPropertyDef::kNamedReference));
    EXPECT_EQ(-5.0, reference->GetMinimum());
    EXPECT_EQ(5.0, reference->GetMaximum());
    EXPECT_EQ(weight, reference->GetReferencedProperty());
    KPlugHandle handle = reference->GetHandle();
    ASSERT_TRUE(reference->DisconnectSrc(weight));
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(nullptr, a->FindPropertyByName("B.Weight"));

    // Removed from its object.
    reference = a->CreateReferenceProperty(weight, "Alias");
    ASSERT_NE(nullptr, reference);
    EXPECT_STREQ("Alias", reference->GetName());
    EXPECT_TRUE(reference->GetDef().GetFlag(KPropertyDef::kNamedReference));
    handle = reference->GetHandle();
    EXPECT_EQ(0, b->RemoveProperty(weight));
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(0, a->GetPropertyCount());

    // No target, or an object property as target: nothing.
    KProperty* objects = b->CreateProperty("Objects", KProperty::kTypeObject, nullptr, false,
                                           false);
    EXPECT_EQ(nullptr, a->CreateReferenceProperty(nullptr));
    EXPECT_EQ(nullptr, a->CreateReferenceProperty(objects));
    EXPECT_EQ(0, a->GetPropertyCount());

    a->Destroy();
    b->Destroy();
}

TEST_F(KObjectTest, CopyAndCloneCarryValuesAndUserProperties) {
    KObject* a = new KObject;
    KObject* b = new KObject;
    KProperty* weight = a->CreateProperty("Weight", KProperty::kTypeDouble, nullptr, false, true);
    KProperty* label = a->CreateProperty("Label", KProperty::kTypeString, nullptr, false, true);
    KProperty* speed = a->CreateProperty("Speed", KProperty::kTypeDouble,
                                         KDataType::DTNumber(), true, true);
    a->CreateProperty("Plain", KProperty::kTypeInt, nullptr, false, false);
    weight->SetMinMax(1.0, 3.0);
    ASSERT_TRUE(weight->Set(2.5));
    ASSERT_TRUE(label->Set("text"));

    b->CopyFrom(a, KObject::kCopyCloneUserProperties | KObject::kCopyUserValues);
    EXPECT_EQ(3, b->GetUserPropertyCount());
    EXPECT_EQ(nullptr, b->FindPropertyByName("Plain"));
    double value = 0;
    KProperty* copy = b->FindPropertyByName("Weight");
    ASSERT_TRUE(copy && copy->Get(value));
    EXPECT_EQ(2.5, value);
    EXPECT_EQ(1.0, copy->GetMinimum());
    EXPECT_EQ(3.0, copy->GetMaximum());
    KString text;
    ASSERT_TRUE(b->FindPropertyByName("Label")->Get(text));
    EXPECT_STREQ("text", text.Buffer());
    KProperty* speedClone = b->FindPropertyByName("Speed");
    ASSERT_NE(nullptr, speedClone);
    EXPECT_TRUE(speedClone->IsAnimatable());
    EXPECT_EQ(KDataType::DTNumber(), speedClone->GetDataType());
    EXPECT_EQ(speed->GetDataTypeCode(), speedClone->GetDataTypeCode());

    // CopyValues pairs properties by index and name, leaving animatable ones alone.
    ASSERT_TRUE(weight->Set(7.0));
    ASSERT_TRUE(speed->Set(9.0));
    b->CopyFrom(a, KObject::kCopyValues);
    ASSERT_TRUE(copy->Get(value));
    EXPECT_EQ(7.0, value);
    ASSERT_TRUE(speedClone->Get(value));
    EXPECT_EQ(0.0, value);

    a->Destroy();
    b->Destroy();
}

// Destruction.

TEST_F(KObjectTest, DestroyAnnouncesCutsAndRemovesInOrder) {
    TestPeer* peer = nullptr;
    TestObject* a = Observed("A", peer);
    TestObject* b = new TestObject(&journal, "B");
    KObject* source = new KObject;
    ASSERT_TRUE(peer->ConnectSrc(a));  // the peer listens through a connection of its own
    ASSERT_TRUE(a->ConnectDst(b));
    ASSERT_TRUE(a->ConnectSrc(source));
    KProperty* dynamic = a->CreateProperty("Dyn", KProperty::kTypeInt, nullptr, false, false);
    const KPlugHandle dynamicHandle = dynamic->GetHandle();
    KObject* target = new KObject;
    ASSERT_TRUE(dynamic->ConnectDst(target));
    a->SetState(1);
    EXPECT_FALSE(a->HasOwner());
    journal.clear();

    a->Destroy();
    const std::string text = Join(journal);
    // Deactivated first, then state event 23 and object event 1 (heard by B too).
    EXPECT_EQ(0u, text.find("A:o7 B<o7 A:s25 A:s23 A:o1 B<o1")) << text;
    EXPECT_FALSE(dynamicHandle.IsValid());
    EXPECT_EQ(0, b->GetSrcCount());
    EXPECT_EQ(0, source->GetDstCount());
    EXPECT_EQ(0, target->GetSrcCount());
    EXPECT_EQ(0, peer->GetSrcCount());

    b->Destroy();
    source->Destroy();
    target->Destroy();
    peer->Destroy();
}

TEST_F(KObjectTest, DisconnectAllCutsPropertiesConnectedBeforeOrAfterTheyJoined) {
    // A reference property is connected to its target before it joins its object; a plain one
    // after. Until then the object knows that none of its properties has a connection.
    for (const bool reference : {true, false}) {
        SCOPED_TRACE(reference ? "connected before joining" : "connected after joining");
        KObject* a = new KObject;
        KObject* b = new KObject;
        KProperty* target = b->CreateProperty("Target", KProperty::kTypeInt, nullptr, false, false);
        a->CreateProperty("Unconnected", KProperty::kTypeInt, nullptr, false, false);
        EXPECT_FALSE(a->OwnsConnected());
        const uint32_t flags = a->GetPlugFlags();
        KProperty* property = reference ? a->CreateReferenceProperty(target, "Ref")
                                        : a->CreateProperty("Plain", KProperty::kTypeInt, nullptr, false, false);
        ASSERT_NE(nullptr, property);
        if (!reference) {
            ASSERT_TRUE(property->ConnectSrc(target));
        }
        EXPECT_TRUE(a->OwnsConnected());
        EXPECT_TRUE(b->OwnsConnected());
        EXPECT_EQ(flags, a->GetPlugFlags()) << "the mark does not show";
        ASSERT_EQ(1, target->GetDstCount());
        a->DisconnectAll();
        EXPECT_EQ(0, target->GetDstCount());
        a->Destroy();
        b->Destroy();
    }
}

TEST_F(KObjectTest, DisconnectAllSparesThePeer) {
    TestPeer* peer = nullptr;
    TestObject* a = Observed("A", peer);
    KObject* b = new KObject;
    ASSERT_TRUE(a->ConnectDst(peer));
    ASSERT_TRUE(a->ConnectDst(b));
    EXPECT_FALSE(a->HasOwner());
    a->DisconnectAll();
    EXPECT_EQ(1, a->GetDstCount());
    EXPECT_EQ(peer, a->GetDst(0));
    EXPECT_TRUE(a->HasOwner());
    EXPECT_FALSE(a->HasOwner(1));
    a->Destroy();
    b->Destroy();
    peer->Destroy();
}

TEST_F(KObjectTest, AnObjectDeletedDirectlyReleasesItsDynamicProperties) {
    KObject* a = new KObject;
    KObject* b = new KObject;
    KProperty* dynamic = a->CreateProperty("Dyn", KProperty::kTypeInt, nullptr, false, false);
    const KPlugHandle handle = dynamic->GetHandle();
    ASSERT_TRUE(a->ConnectSrc(b));
    delete a;
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(0, b->GetDstCount());
    b->Destroy();
}

TEST_F(KObjectTest, AnObjectDeletedDirectlyEndsOnTheDestroyPath) {
    KObject* a = new KObject;
    TestObject* b = new TestObject(&journal, "B");
    ASSERT_TRUE(a->ConnectDst(b));
    a->SetState(1);
    journal.clear();
    delete a;
    // The same announcements as Destroy's: deactivated, then object event 1.
    EXPECT_EQ("B<o7 B<o1", Join(journal));
    EXPECT_EQ(0, b->GetSrcCount());
    b->Destroy();
}

// Objects that end together let go of one another unannounced, their properties' links with
// them: an entry left in the lists of one still to end names a plug gone, as does every handle
// to what ended.
TEST_F(KObjectTest, ObjectsThatEndTogetherLetGoOfOneAnotherUnannounced) {
    KObject* a = new KObject;
    KObject* b = new KObject;
    KProperty* ownA = a->CreateProperty("P", KProperty::kTypeInt, nullptr, false, false);
    KProperty* ownB = b->CreateProperty("P", KProperty::kTypeInt, nullptr, false, false);
    ASSERT_TRUE(b->ConnectSrc(a));
    ASSERT_TRUE(ownB->ConnectSrc(ownA));
    ASSERT_TRUE(ownA->ConnectSrc(b));
    const uint32_t flags = a->GetPlugFlags();
    KObject* both[] = {a, nullptr, b};
    ASSERT_TRUE(KObject::EndTogether(both, 3));
    EXPECT_EQ(flags, a->GetPlugFlags()) << "the mark does not show";
    const KPlugHandle gone[] = {a->GetHandle(), ownA->GetHandle()};
    const uint32_t changes = b->GetSrcChanges();

    a->Destroy();
    for (const KPlugHandle& handle : gone) {
        EXPECT_EQ(nullptr, handle.GetPlug());
    }
    ASSERT_EQ(1, b->GetSrcCount());
    EXPECT_EQ(nullptr, b->GetSrc(0));
    EXPECT_EQ(changes, b->GetSrcChanges());
    ASSERT_EQ(1, b->GetDstCount());
    EXPECT_EQ(nullptr, b->GetDst(0));
    ASSERT_EQ(1, ownB->GetSrcCount());
    EXPECT_EQ(nullptr, ownB->GetSrc(0));
    const KPlugHandle last[] = {b->GetHandle(), ownB->GetHandle()};
    b->Destroy();
    for (const KPlugHandle& handle : last) {
        EXPECT_EQ(nullptr, handle.GetPlug());
    }
}

// Anything outside that could hear keeps every object ending alone, with all its events: a
// peer, a callback list, an owner plug, or a connection of one of them, or of a property of
// theirs, to an object not among them.
TEST_F(KObjectTest, ObjectsEndTogetherOnlyWhenNothingOutsideCouldHear) {
    const char* const listeners[] = {"peer", "callbacks", "owner", "object", "property"};
    for (const std::string listener : listeners) {
        SCOPED_TRACE(listener);
        journal.clear();
        KObject* a = new KObject;
        KObject* b = new KObject;
        TestObject* outside = new TestObject(&journal, "O");
        TestPeer* peer = new TestPeer(journal, "A");
        ASSERT_TRUE(b->ConnectSrc(a));
        KProperty* own = a->CreateProperty("P", KProperty::kTypeInt, nullptr, false, false);
        if (listener == "peer") {
            a->SetPeer(peer->GetHandle());
        } else if (listener == "callbacks") {
            ASSERT_NE(nullptr, b->GetCallbackList(true));
        } else if (listener == "owner") {
            ASSERT_TRUE(b->KPlug::SetOwner(outside));
        } else if (listener == "object") {
            ASSERT_TRUE(a->ConnectDst(outside));
        } else {
            ASSERT_TRUE(own->ConnectDst(outside->CreateProperty("Q", KProperty::kTypeInt, nullptr, false, false)));
        }
        KObject* both[] = {a, b};
        EXPECT_FALSE(KObject::EndTogether(both, 2));
        a->Destroy();
        // Ended alone: B's list lost A's entry, and an outside receiver heard the end.
        EXPECT_EQ(0, b->GetSrcCount());
        if (listener == "object") {
            EXPECT_EQ("O<o1", Join(journal));
        }
        b->KPlug::SetOwner(nullptr);
        b->Destroy();
        outside->Destroy();
        peer->Destroy();
    }
}

// Merging.

TEST_F(KObjectTest, MergeMovesConnectionsAndAbsorbsTheOther) {
    KObject* a = new KObject;
    KObject* o = new KObject;
    o->SetFullName("ns:Other");
    KObject* d0 = new KObject;
    KObject* d1 = new KObject;
    KObject* d2 = new KObject;
    ASSERT_TRUE(o->ConnectDst(d0));
    ASSERT_TRUE(a->ConnectDst(d1));
    ASSERT_TRUE(a->ConnectDst(d2));
    ASSERT_TRUE(a->ConnectDst(d0));  // already a destination of o: only cut from a
    KProperty* mine = a->CreateProperty("P", KProperty::kTypeInt, nullptr, false, false);
    KProperty* theirs = o->CreateProperty("P", KProperty::kTypeInt, nullptr, false, false);
    KObject* listener = new KObject;
    ASSERT_TRUE(mine->ConnectDst(listener));

    EXPECT_FALSE(a->MergeFrom(o, KObject::kMergeMoveDestinations, 0, nullptr));
    EXPECT_EQ(0, a->GetDstCount());
    ASSERT_EQ(3, o->GetDstCount());
    EXPECT_EQ(d0, o->GetDst(0));
    EXPECT_EQ(d1, o->GetDst(1));
    EXPECT_EQ(d2, o->GetDst(2));
    EXPECT_EQ(0, mine->GetDstCount());
    EXPECT_EQ(listener, theirs->GetDst(0));

    const KPlugHandle oHandle = o->GetHandle();
    EXPECT_TRUE(a->MergeFrom(o, KObject::kMergeAbsorb, 0, nullptr));
    EXPECT_FALSE(oHandle.IsValid());
    EXPECT_STREQ("ns:Other", a->GetFullName());
    EXPECT_FALSE(a->MergeFrom(nullptr, KObject::kMergeAbsorb, 0, nullptr));

    for (KObject* object : {a, d0, d1, d2, listener}) {
        object->Destroy();
    }
}

TEST_F(KObjectTest, ExcludedSourcesAreCutRatherThanMoved) {
    KObject* a = new KObject;
    KObject* o = new KObject;
    KObject* s0 = new KObject;
    KObject* s1 = new KObject;
    KObject* s2 = new KObject;
    KObject* own = new KObject;
    s0->SetName("Skip");
    ASSERT_TRUE(o->ConnectSrc(own));
    for (KObject* source : {s0, s1, s2}) {
        ASSERT_TRUE(a->ConnectSrc(source));
    }
    KObjectList* excluded = new KObjectList;
    excluded->Add(s0);
    KObjectList* const lists[2] = {nullptr, excluded};

    EXPECT_FALSE(a->MergeFrom(o, KObject::kMergeMoveSources, 0, lists));
    EXPECT_EQ(0, a->GetSrcCount());
    EXPECT_EQ(0, s0->GetDstCount());
    ASSERT_EQ(3, o->GetSrcCount());
    EXPECT_EQ(own, o->GetSrc(0));
    EXPECT_EQ(s1, o->GetSrc(1));
    EXPECT_EQ(s2, o->GetSrc(2));

    for (KObject* object : {a, o, s0, s1, s2, own, static_cast<KObject*>(excluded)}) {
        object->Destroy();
    }
}

}  // namespace

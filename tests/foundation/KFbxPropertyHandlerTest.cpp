// Tests of KFbxPropertyHandler: a property set built by the members-then-animatables
// pattern, animatable creation, and user-property records with their flags.
#include "foundation/KFbxPropertyHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/KDataType.h"
#include "foundation/KLibrary.h"
#include "foundation/KPropertyObjectList.h"
#include "foundation/KTypedProperty.h"

namespace {

// A user-property record as the scene layer keeps one: a definition until it is linked.
class Record : public detail::UserPropertyRecord {
public:
    Record(const char* name, const char* typeName, const char* label, int flags)
        : m_name(name), m_typeName(typeName), m_label(label), m_flags(flags) {}

    KProperty* GetProperty() const override { return m_property; }
    KString GetName() const override { return KString(m_name.c_str()); }
    KString GetLabel(bool fallBackToName) const override {
        return KString(m_label.empty() && fallBackToName ? m_name.c_str() : m_label.c_str());
    }
    const char* GetDataTypeName() const override { return m_typeName; }
    bool GetFlag(int flag) const override { return (m_flags & flag) != 0; }
    void SetProperty(KProperty* property) override { m_property = property; }
    void SetOwner(KFbxPropertyHandler* owner) override { m_owner = owner; }

    KProperty* m_property = nullptr;
    KFbxPropertyHandler* m_owner = nullptr;

private:
    std::string m_name;
    const char* m_typeName;
    std::string m_label;
    int m_flags;
};

// A small property set: two bound members, an animatable property between them, an object
// list last, and a hook that counts the user properties it hears of.
class LampProperties : public KFbxPropertyHandler {
public:
    LampProperties() {
        AddProperty(&m_on);
        m_on.SetDataTypeCode(KProperty::kTypeBool);
        m_on.PropertyInit<&LampProperties::GetOn, &LampProperties::SetOn>("On", this);
        m_on.Set(true);

        m_translation = CreateProperty("Lcl Translation",
                                       KDataType::GetPropertyTypeCode(KDataType::DTLclTranslation()),
                                       KDataType::DTLclTranslation(), true, false);

        AddProperty(&m_color);
        m_color.SetDataTypeCode(KProperty::kTypeColorRGB);
        m_color.PropertyInit("Color", this);

        AddProperty(&m_targets);
        m_targets.InitFlags();
        m_targets.PropertyInit("Targets", this, nullptr, nullptr);
        m_targets.SetFilter(1, KClassIds::KFbxPropertyHandler);
        m_targets.SetDirectionFlags(KPlug::kTakesSources);
    }
    ~LampProperties() override { PrepareDestroy(); }

    void OnUserPropertyChanged(KFbxUserProperty*) override { ++m_changes; }

    bool GetOn() { return m_onValue; }
    void SetOn(bool on) { m_onValue = on; }

    KPropertyBool m_on;
    KPropertyColorRGB m_color;
    KPropertyObjectList m_targets;
    KProperty* m_translation = nullptr;
    bool m_onValue = false;
    int m_changes = 0;
};

class KFbxPropertyHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KFbxStartLibrary()); }
    void TearDown() override { KFbxStopLibrary(); }
};

TEST_F(KFbxPropertyHandlerTest, APropertySetListsItsPropertiesInConstructionOrder) {
    LampProperties set;
    ASSERT_EQ(set.GetPropertyCount(), 4);
    const char* names[] = {"On", "Lcl Translation", "Color", "Targets"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(set.GetProperty(i)->GetName(), names[i]);
    }
    EXPECT_TRUE(set.IsA(KClassIds::KFbxPropertyHandler));
    EXPECT_TRUE(set.IsA(KClassIds::KObject));
    EXPECT_STREQ(set.GetClassName(), "KFbxPropertyHandler");

    // The bound member went through the set's setter; the animatable one is free.
    EXPECT_TRUE(set.m_onValue);
    EXPECT_EQ(set.m_on.GetCachedValue(), false);
    ASSERT_NE(set.m_translation, nullptr);
    EXPECT_TRUE(set.m_translation->IsAnimatable());
    EXPECT_TRUE(set.m_translation->IsDynamic());
    EXPECT_EQ(set.m_translation->GetDataTypeCode(), KProperty::kTypeVector3D);
    EXPECT_TRUE(set.m_translation->Set(KFbxVector4(1, 2, 3, 0)));
    KFbxVector4 read;
    EXPECT_TRUE(set.m_translation->Get(read));
    EXPECT_EQ(read[1], 2.0);

    // The object list takes property sets only.
    LampProperties other;
    KObject plain;
    EXPECT_TRUE(set.m_targets.Add(&other));
    EXPECT_FALSE(set.m_targets.Add(&plain));
    EXPECT_EQ(set.m_targets.GetCount(), 1);
}

TEST_F(KFbxPropertyHandlerTest, CreatePropertyMarksTheAnimatableOnesOnly) {
    LampProperties set;
    KProperty* still = set.CreateProperty("Still", KProperty::kTypeDouble, nullptr, false, false);
    KProperty* moving = set.CreateProperty("Moving", KProperty::kTypeDouble, nullptr, true, true);
    ASSERT_NE(still, nullptr);
    ASSERT_NE(moving, nullptr);
    EXPECT_FALSE(still->IsAnimatable());
    EXPECT_TRUE(moving->IsAnimatable());
    EXPECT_TRUE(moving->IsUser());
    EXPECT_EQ(set.CreateProperty("Nothing", 5, nullptr, true, false), nullptr);
    EXPECT_EQ(set.GetOwner(), nullptr);
}

TEST_F(KFbxPropertyHandlerTest, AUserRecordGetsAPropertyAfterItsTypeAndFlags) {
    LampProperties set;
    struct Case {
        const char* type;
        int flags;
        int code;
        uint32_t defFlags;
        uint32_t flagWord;
    } cases[] = {
        {"Vector", 1 | 2, 13,
         KPropertyDef::kDynamic | KPropertyDef::kAnimatable | KPropertyDef::kUser, 8},
        {"Real", 0, 4, KPropertyDef::kDynamic, 0},
        {"Bool", 4, 2, KPropertyDef::kDynamic | KPropertyDef::kTemporary, 0},
        {"Integer", 2, 1, KPropertyDef::kDynamic | KPropertyDef::kUser, 0},
        {"Color", 1, 14, KPropertyDef::kDynamic | KPropertyDef::kAnimatable, 8},
    };
    for (const Case& c : cases) {
        Record record("Glow", c.type, "", c.flags);
        ASSERT_TRUE(set.CreateUserProperty(&record)) << c.type;
        KProperty* property = record.m_property;
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(record.m_owner, &set);
        EXPECT_EQ(property->GetDataTypeCode(), c.code) << c.type;
        EXPECT_EQ(property->GetDef().GetFlags() & ~KPropertyDef::kNameCopy, c.defFlags)
            << c.type;
        EXPECT_EQ(property->GetFlags(), c.flagWord) << c.type;
        EXPECT_EQ(property->GetOwnerObject(), &set);
        EXPECT_STREQ(property->GetLabel(), "Glow");  // the name stands in for no label

        // A record already linked makes nothing more.
        const int count = set.GetPropertyCount();
        EXPECT_FALSE(set.CreateUserProperty(&record));
        EXPECT_EQ(set.GetPropertyCount(), count);
        EXPECT_TRUE(set.RemoveUserProperty(&record));
        EXPECT_EQ(record.m_property, nullptr);
        EXPECT_EQ(set.GetPropertyCount(), count - 1);
    }
}

TEST_F(KFbxPropertyHandlerTest, UserRecordNamesAreMadeUniqueAndLabelsKept) {
    LampProperties set;
    Record first("On", "Bool", "Power", 2);
    ASSERT_TRUE(set.CreateUserProperty(&first));
    EXPECT_STREQ(first.m_property->GetName(), "On 0");
    EXPECT_STREQ(first.m_property->GetLabel(), "Power");
    EXPECT_EQ(set.GetUserPropertyCount(), 1);
    EXPECT_EQ(set.GetUserProperty(0), first.m_property);

    // A record with neither label nor name gets no label.
    Record nameless("", "Real", "", 0);
    ASSERT_TRUE(set.CreateUserProperty(&nameless));
    EXPECT_STREQ(nameless.m_property->GetLabel(), "");
}

TEST_F(KFbxPropertyHandlerTest, RecordsThatCannotBeMadeChangeNothing) {
    LampProperties set;
    const int count = set.GetPropertyCount();
    Record unidentified("X", "Unidentified", "", 0);
    Record unnamedType("X", nullptr, "", 0);
    // "Matrix" names a data type, but one of no property code.
    Record matrix("X", "Matrix", "", 0);
    EXPECT_FALSE(set.CreateUserProperty(nullptr));
    EXPECT_FALSE(set.CreateUserProperty(&unidentified));
    EXPECT_FALSE(set.CreateUserProperty(&unnamedType));
    EXPECT_FALSE(set.CreateUserProperty(&matrix));
    EXPECT_EQ(set.GetPropertyCount(), count);
    EXPECT_EQ(unidentified.m_property, nullptr);
    EXPECT_EQ(unidentified.m_owner, nullptr);

    EXPECT_FALSE(set.RemoveUserProperty(static_cast<detail::UserPropertyRecord*>(nullptr)));
    EXPECT_FALSE(set.RemoveUserProperty(&unidentified));

    // A record linked to another set's property is not this set's to remove.
    LampProperties other;
    Record foreign("F", "Real", "", 0);
    ASSERT_TRUE(other.CreateUserProperty(&foreign));
    EXPECT_FALSE(set.RemoveUserProperty(&foreign));
    EXPECT_NE(foreign.m_property, nullptr);
    EXPECT_TRUE(other.RemoveUserProperty(&foreign));
}

TEST_F(KFbxPropertyHandlerTest, ThePushHookIsTheChangedHook) {
    LampProperties set;
    set.PushUserPropertyToOwner(nullptr);
    set.OnUserPropertyChanged(nullptr);
    EXPECT_EQ(set.m_changes, 2);
}

// Hears the state events of the set it is the peer of.
class StatePeer : public KPlug, public KObjectPeer {
public:
    void* QueryInterface(uint32_t id, void* extra) override {
        return id == kInterfaceId ? static_cast<KObjectPeer*>(this) : KPlug::QueryInterface(id, extra);
    }
    void OnPeerValueEvent(const KPlugChain*, int, KPlug*, const void*, const void*, const void*) override {}
    void OnPeerStateEvent(const KPlugChain*, int event, KPlug* plug, const void*, const void*, const void*) override {
        m_destroyed += event == KPlug::kEventDestroying && plug->IsA(KClassIds::KProperty) ? 1 : 0;
    }
    bool OnPeerConnectionEvent(const KPlugChain*, int, KPlug*, int, KPlug*, uint32_t, KPlug*) override { return true; }
    void OnPeerObjectEvent(const KPlugHandle&, int, const KPlugHandle&, const char*, int) override {}
    int m_destroyed = 0;
};

// A set's end drops its properties at once when nobody can hear it; a peer, or a connection
// that outlives the set's own, still hears each property go.
TEST_F(KFbxPropertyHandlerTest, ASetsEndIsHeardWhereSomeoneListens) {
    StatePeer peer;
    auto* heard = new LampProperties;
    heard->SetPeer(peer.GetHandle());
    ASSERT_NE(heard->CreateProperty("Extra", KProperty::kTypeDouble, nullptr, false, true), nullptr);
    heard->Destroy();
    EXPECT_EQ(peer.m_destroyed, 2);  // "Lcl Translation" and "Extra"

    auto* quiet = new LampProperties;
    KProperty* extra = quiet->CreateProperty("Extra", KProperty::kTypeDouble, nullptr, false, true);
    ASSERT_NE(extra, nullptr);
    const KPlugHandle translation = quiet->m_translation->GetHandle();
    const KPlugHandle extraHandle = extra->GetHandle();
    KPlug target;
    ASSERT_TRUE(extra->ConnectDst(&target));
    quiet->Destroy();
    EXPECT_FALSE(translation.IsValid());
    EXPECT_FALSE(extraHandle.IsValid());
    EXPECT_EQ(target.GetSrcCount(), 0);
}

// Records the value events that reach it, as a set's peer or as its owner plug.
class ValueListener : public KPlug, public KObjectPeer {
public:
    void* QueryInterface(uint32_t id, void* extra) override {
        return id == kInterfaceId ? static_cast<KObjectPeer*>(this) : KPlug::QueryInterface(id, extra);
    }
    void OnPeerValueEvent(const KPlugChain*, int event, KPlug*, const void*, const void*, const void*) override {
        m_events.push_back(event);
    }
    bool NotifyValue(const KPlugChain*, int event, KPlug*, const void*, const void*, const void*) override {
        m_events.push_back(event);
        return true;
    }
    void OnPeerStateEvent(const KPlugChain*, int, KPlug*, const void*, const void*, const void*) override {}
    bool OnPeerConnectionEvent(const KPlugChain*, int, KPlug*, int, KPlug*, uint32_t, KPlug*) override { return true; }
    void OnPeerObjectEvent(const KPlugHandle&, int, const KPlugHandle&, const char*, int) override {}
    std::vector<int> m_events;
};

// A set's writes go straight to the store while nobody hears them; a peer or an owner plug
// given to the set later hears each write's two events again.
TEST_F(KFbxPropertyHandlerTest, ASetsWritesAreHeardOnceSomeoneListens) {
    enum Listening { kNobody, kPeer, kOwnerPlug };
    for (Listening listening : {kNobody, kPeer, kOwnerPlug}) {
        ValueListener listener;
        LampProperties set;
        if (listening == kPeer) {
            set.SetPeer(listener.GetHandle());
        } else if (listening == kOwnerPlug) {
            ASSERT_TRUE(set.SetOwner(&listener));
        }
        ASSERT_TRUE(set.m_color.Set(KFbxVector4(0.5, 0.25, 1.0, 1.0)));
        EXPECT_EQ(set.m_color.GetCachedValue()[1], 0.25) << listening;
        const std::vector<int> heard{KProperty::kEventValueChanging, KProperty::kEventValueChanged};
        EXPECT_EQ(listener.m_events, listening == kNobody ? std::vector<int>{} : heard) << listening;
    }
}

// Notes each way a set's own end reaches it: as the set's peer (object event 1, state event 23), as
// the plug that owns it (state event 23) or as an object it is a source of (object event 1).
class EndListener : public KObject, public KObjectPeer {
public:
    explicit EndListener(const KPlug* set) : m_set(set) {}
    void* QueryInterface(uint32_t id, void* extra) override {
        return id == kInterfaceId ? static_cast<KObjectPeer*>(this) : KObject::QueryInterface(id, extra);
    }
    bool NotifyState(const KPlugChain* chain, int event, KPlug* plug, const void* w1, const void* w2,
                     const void* w3) override {
        Note(event == KPlug::kEventDestroying && plug == m_set, "owner 23 ");
        return KObject::NotifyState(chain, event, plug, w1, w2, w3);
    }
    bool OnObjectEvent(int code, const KPlugHandle& sender, const KPlugHandle&, const char*) override {
        Note(code == kObjectEventDestroying && sender.GetPlug() == m_set, "object 1 ");
        return true;
    }
    void OnPeerStateEvent(const KPlugChain*, int event, KPlug* plug, const void*, const void*, const void*) override {
        Note(event == KPlug::kEventDestroying && plug == m_set, "peer 23 ");
    }
    void OnPeerObjectEvent(const KPlugHandle& object, int code, const KPlugHandle&, const char*, int) override {
        Note(code == kObjectEventDestroying && object.GetPlug() == m_set, "peer 1 ");
    }
    void OnPeerValueEvent(const KPlugChain*, int, KPlug*, const void*, const void*, const void*) override {}
    bool OnPeerConnectionEvent(const KPlugChain*, int, KPlug*, int, KPlug*, uint32_t, KPlug*) override { return true; }

    std::string m_heard;

private:
    // Each kind once, in the order first heard.
    void Note(bool heard, const char* what) { m_heard += heard && m_heard.find(what) == std::string::npos ? what : ""; }
    const KPlug* m_set;
};

// A set's end is announced to whoever can hear it, as before; a set that nobody hears and that
// is connected to nothing ends without announcements, and its handles resolve to null all the same.
TEST_F(KFbxPropertyHandlerTest, ASetsOwnEndIsAnnouncedToEachKindOfListener) {
    enum Listening { kNobody, kPeer, kOwnerPlug, kDestination };
    const struct {
        Listening m_listening;
        const char* m_heard;
    } cases[] = {{kNobody, ""}, {kPeer, "peer 23 peer 1 "}, {kOwnerPlug, "owner 23 "}, {kDestination, "object 1 "}};
    for (const auto& c : cases) {
        auto* set = new LampProperties;
        auto* listener = new EndListener(set);
        if (c.m_listening == kPeer) {
            set->SetPeer(listener->GetHandle());
        } else if (c.m_listening == kOwnerPlug) {
            ASSERT_TRUE(set->SetOwner(listener));
        } else if (c.m_listening == kDestination) {
            ASSERT_TRUE(set->ConnectDst(listener));
        }
        const KPlugHandle handle = set->GetHandle();
        const KPlugHandle translation = set->m_translation->GetHandle();
        set->Destroy();
        EXPECT_EQ(listener->m_heard, c.m_heard) << c.m_listening;
        EXPECT_FALSE(handle.IsValid()) << c.m_listening;
        EXPECT_FALSE(translation.IsValid()) << c.m_listening;
        EXPECT_EQ(listener->GetSrcCount(), 0) << c.m_listening;
        listener->Destroy();
    }
}

}  // namespace

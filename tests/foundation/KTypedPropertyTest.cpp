// Tests of the typed properties: free and bound reads and writes, their value events, the
// shapes of vector and colour values, type checks, and a destroy asked inside a write.
#include "foundation/KTypedProperty.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/KLibrary.h"
#include "foundation/KObject.h"
#include "foundation/KPlugHandlePool.h"

namespace {

// One value or state event as the owner received it.
struct Event {
    int event;
    KPlug* plug;
    const void* word1;
    const void* word2;
    double newDouble;  // what word1 pointed to during the event of a double property
};

// A plain plug that owns properties: it records their events and has accessors to bind.
class Owner : public KPlug {
public:
    bool NotifyValue(const KPlugChain*, int event, KPlug* plug, const void* word1,
                     const void* word2, const void*) override {
        // word1 points at the caller's value only while the event is delivered.
        const bool isDouble = event == KProperty::kEventValueChanging && word1 != nullptr &&
                              plug != nullptr &&
                              dynamic_cast<KPropertyDouble*>(plug) != nullptr;
        values.push_back({event, plug, word1, word2,
                          isDouble ? *static_cast<const double*>(word1) : 0.0});
        if (event == KProperty::kEventValueChanging && onChanging) {
            onChanging();
            onChanging = nullptr;
        }
        return event == KProperty::kEventValueChanged ? answerChanged : true;
    }

    double GetLevel() { return ++getterCalls, level; }
    bool SetLevel(double value) {
        setterValues.push_back(value);
        return true;
    }
    KFbxVector4 GetDirection() { return direction; }
    void SetDirection(KFbxVector4 value) { vectorsSeen.push_back(value); }

    std::vector<Event> values;
    bool answerChanged = true;
    std::function<void()> onChanging;
    double level = 7.0;
    int getterCalls = 0;
    std::vector<double> setterValues;
    KFbxVector4 direction{4.0, 5.0, 6.0, 9.0};
    std::vector<KFbxVector4> vectorsSeen;
};

class KTypedPropertyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KFbxStartLibrary()); }
    void TearDown() override { KFbxStopLibrary(); }
};

TEST_F(KTypedPropertyTest, FreeDoubleStoresTheValueAndRaisesEvents20Then21) {
    Owner owner;
    KPropertyDouble property;
    property.PropertyInit("Level", &owner);

    EXPECT_TRUE(property.Set(2.5));

    ASSERT_EQ(owner.values.size(), 2u);
    EXPECT_EQ(owner.values[0].event, KProperty::kEventValueChanging);
    EXPECT_EQ(owner.values[0].plug, &property);
    EXPECT_EQ(owner.values[0].newDouble, 2.5);
    EXPECT_EQ(owner.values[0].word2, &property.GetCachedValue());
    EXPECT_EQ(owner.values[1].event, KProperty::kEventValueChanged);
    EXPECT_EQ(owner.values[1].word2, nullptr);

    double value = 0.0;
    EXPECT_TRUE(property.Get(value));
    EXPECT_EQ(value, 2.5);
}

TEST_F(KTypedPropertyTest, BoundDoubleCallsTheSetterAndRefreshesItsStoreOnRead) {
    Owner owner;
    KPropertyDouble property;
    property.PropertyInit<&Owner::GetLevel, &Owner::SetLevel>("Level", &owner);

    EXPECT_TRUE(property.Set(2.5));
    EXPECT_EQ(owner.setterValues, std::vector<double>{2.5});
    // The store is not written by a bound write.
    EXPECT_EQ(property.GetCachedValue(), 0.0);
    EXPECT_EQ(owner.values.size(), 2u);

    double value = 0.0;
    EXPECT_TRUE(property.Get(value));
    EXPECT_EQ(value, 7.0);
    EXPECT_EQ(owner.getterCalls, 1);
    EXPECT_EQ(property.GetCachedValue(), 7.0);
}

// Binding, rebinding and unbinding keep the store's place, a shared cell included.
TEST_F(KTypedPropertyTest, AccessorsComeAndGoWithoutMovingTheStore) {
    Owner owner;
    KPropertyDoubleValue cell;
    KPropertyDouble property;
    property.ShareStore(const_cast<double*>(&cell.GetCachedValue()));
    property.PropertyInit<&Owner::GetLevel, nullptr>("Level", &owner);
    EXPECT_EQ(property.GetAsDouble(), 7.0);
    EXPECT_EQ(cell.GetCachedValue(), 7.0);
    property.PropertyInit<nullptr, &Owner::SetLevel>("Level", &owner);
    EXPECT_EQ(property.GetGetter(), nullptr);
    EXPECT_TRUE(property.Set(2.0));
    EXPECT_EQ(owner.setterValues, std::vector<double>{2.0});
    property.PropertyInit("Level", &owner, nullptr, nullptr);
    EXPECT_EQ(property.GetSetter(), nullptr);
    EXPECT_TRUE(property.Set(3.0));
    EXPECT_EQ(cell.GetCachedValue(), 3.0);
    property.PropertyInit<&Owner::GetLevel, &Owner::SetLevel>("Level", &owner);
    property.ShareStore(nullptr);  // a bound property's place changes under its accessors
    property.ShareStore(const_cast<double*>(&cell.GetCachedValue()));
    EXPECT_EQ(property.GetAsDouble(), 7.0);
}

TEST_F(KTypedPropertyTest, ReadOnlyBindingWritesTheStoreUntilTheNextRead) {
    Owner owner;
    KPropertyDouble property;
    property.PropertyInit<&Owner::GetLevel, nullptr>("Level", &owner);
    EXPECT_EQ(property.GetSetter(), nullptr);

    EXPECT_TRUE(property.Set(3.0));
    EXPECT_EQ(property.GetCachedValue(), 3.0);
    EXPECT_EQ(property.GetAsDouble(), 7.0);
}

TEST_F(KTypedPropertyTest, OwnersAnswerToEvent21IsTheAnswerOfTheWrite) {
    Owner owner;
    owner.answerChanged = false;
    KPropertyInt property;
    property.PropertyInit("Count", &owner);

    EXPECT_FALSE(property.Set(4));
    EXPECT_EQ(property.GetCachedValue(), 4);
    // The conversions answer for the kind of value, not for the owner.
    EXPECT_TRUE(property.SetAsInt(5));
}

TEST_F(KTypedPropertyTest, VectorAndColourSettersReceiveTheirFourthComponent) {
    Owner owner;
    KPropertyVector3D vector;
    KPropertyColorRGB rgb;
    KPropertyColorRGBA rgba;
    vector.PropertyInit<&Owner::GetDirection, &Owner::SetDirection>("V", &owner);
    rgb.PropertyInit<&Owner::GetDirection, &Owner::SetDirection>("C", &owner);
    rgba.PropertyInit<&Owner::GetDirection, &Owner::SetDirection>("A", &owner);

    EXPECT_TRUE(vector.Set(KFbxVector4(1.0, 2.0, 3.0, 8.0)));
    EXPECT_TRUE(rgb.Set(KFbxVector4(0.1, 0.2, 0.3, 8.0)));
    EXPECT_TRUE(rgba.Set(KFbxVector4(0.1, 0.2, 0.3, 0.4)));

    ASSERT_EQ(owner.vectorsSeen.size(), 3u);
    const double expected[3][4] = {{1, 2, 3, 1.0}, {0.1, 0.2, 0.3, 0.0}, {0.1, 0.2, 0.3, 0.4}};
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(owner.vectorsSeen[i][c], expected[i][c]) << i << "," << c;
        }
    }

    // Reads take x, y and z of the getter; the store's fourth component stays.
    KFbxVector4 read;
    EXPECT_TRUE(vector.Get(read));
    EXPECT_EQ(read[0], 4.0);
    EXPECT_EQ(read[2], 6.0);
    EXPECT_EQ(read[3], 1.0);
    EXPECT_TRUE(rgba.Get(read));
    EXPECT_EQ(read[3], 9.0);
}

TEST_F(KTypedPropertyTest, FreeVectorsKeepTheirFourthComponent) {
    KPropertyVector3D vector;
    KPropertyColorRGB rgb;
    KPropertyColorRGBA rgba;
    EXPECT_EQ(vector.GetCachedValue()[3], 1.0);
    EXPECT_EQ(rgb.GetCachedValue()[3], 1.0);
    EXPECT_EQ(rgba.GetCachedValue()[3], 0.0);

    vector.Set(KFbxVector4(1.0, 2.0, 3.0, 5.0));
    rgba.Set(KFbxVector4(1.0, 2.0, 3.0, 5.0));
    EXPECT_EQ(vector.GetCachedValue()[0], 1.0);
    EXPECT_EQ(vector.GetCachedValue()[3], 1.0);
    EXPECT_EQ(rgba.GetCachedValue()[3], 5.0);
}

TEST_F(KTypedPropertyTest, TimeAndTextRoundTripAsOwnedValues) {
    KPropertyTime time;
    EXPECT_TRUE(time.Set(KTime(123456789)));
    KTime readTime;
    EXPECT_TRUE(time.Get(readTime));
    EXPECT_EQ(readTime.Get(), 123456789);

    KPropertyString text;
    char buffer[] = "first";
    EXPECT_TRUE(text.Set(buffer));
    buffer[0] = 'F';
    KString readText;
    EXPECT_TRUE(text.Get(readText));
    EXPECT_STREQ(readText.Buffer(), "first");

    EXPECT_TRUE(text.Set(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(text.Get(readText));
    EXPECT_STREQ(readText.Buffer(), "");

    // "charptr" values are texts too, and owned.
    text.SetDataTypeCode(KProperty::kTypeCharPtr);
    EXPECT_TRUE(text.SetString(buffer));
    buffer[0] = 'x';
    EXPECT_TRUE(text.Get(readText));
    EXPECT_STREQ(readText.Buffer(), "First");
}

// Every class against every kind of access: only the matching kind goes through.
TEST_F(KTypedPropertyTest, MismatchedTypedCallsFailAndChangeNothing) {
    KPropertyInt integer;
    KPropertyBool flag;
    KPropertyDouble number;
    KPropertyTime time;
    KPropertyString text;
    KPropertyVector3D vector;
    KProperty plain;
    KProperty* all[] = {&integer, &flag, &number, &time, &text, &vector, &plain};

    for (int i = 0; i < 7; ++i) {
        KProperty* p = all[i];
        int integerValue = -5;
        bool boolValue = true;
        double doubleValue = -5.0;
        KTime timeValue(-5);
        KString textValue("keep");
        KFbxVector4 vectorValue(-5.0, -5.0, -5.0, -5.0);
        EXPECT_EQ(p->Get(integerValue), i == 0) << i;
        EXPECT_EQ(p->Get(boolValue), i == 1) << i;
        EXPECT_EQ(p->Get(doubleValue), i == 2) << i;
        EXPECT_EQ(p->Get(timeValue), i == 3) << i;
        EXPECT_EQ(p->Get(textValue), i == 4) << i;
        EXPECT_EQ(p->Get(vectorValue), i == 5) << i;
        // Failed reads leave the output alone.
        EXPECT_EQ(integerValue, i == 0 ? 0 : -5) << i;
        EXPECT_EQ(doubleValue, i == 2 ? 0.0 : -5.0) << i;
        EXPECT_STREQ(textValue.Buffer(), i == 4 ? "" : "keep") << i;
        EXPECT_EQ(vectorValue[0], i == 5 ? 0.0 : -5.0) << i;

        EXPECT_EQ(p->Set(1), i == 0) << i;
        EXPECT_EQ(p->Set(true), i == 1) << i;
        EXPECT_EQ(p->Set(1.5), i == 2) << i;
        EXPECT_EQ(p->Set(KTime(3)), i == 3) << i;
        EXPECT_EQ(p->Set(KString("t")), i == 4) << i;
        EXPECT_EQ(p->Set(KFbxVector4(1, 1, 1, 1)), i == 5) << i;
    }
    EXPECT_EQ(integer.GetCachedValue(), 1);
    EXPECT_EQ(number.GetCachedValue(), 1.5);
}

TEST_F(KTypedPropertyTest, CodeMustMatchTheClassAsWellAsTheKind) {
    KPropertyInt property;
    for (int code : {KProperty::kTypeInt, KProperty::kTypeEnum, KProperty::kTypeObject,
                     KProperty::kTypeReference}) {
        property.SetDataTypeCode(code);
        EXPECT_TRUE(property.Set(code)) << code;
    }
    // An int store under a code of another kind is not written.
    for (int code : {KProperty::kTypeUnknown, KProperty::kTypeBool, KProperty::kTypeCharPtr,
                     KProperty::kTypeVector3D, 99, -1}) {
        property.SetDataTypeCode(code);
        EXPECT_FALSE(property.Set(42)) << code;
        EXPECT_FALSE(property.SetAsInt(42)) << code;
    }
    EXPECT_EQ(property.GetCachedValue(), KProperty::kTypeReference);
}

TEST_F(KTypedPropertyTest, ClassesStartWithTheirOwnCodes) {
    EXPECT_EQ(KPropertyInt().GetDataTypeCode(), 1);
    EXPECT_EQ(KPropertyBool().GetDataTypeCode(), 2);
    EXPECT_EQ(KPropertyDouble().GetDataTypeCode(), 4);
    EXPECT_EQ(KPropertyTime().GetDataTypeCode(), 7);
    EXPECT_EQ(KPropertyString().GetDataTypeCode(), 8);
    EXPECT_EQ(KPropertyVector3D().GetDataTypeCode(), 13);
    EXPECT_EQ(KPropertyColorRGB().GetDataTypeCode(), 14);
    EXPECT_EQ(KPropertyColorRGBA().GetDataTypeCode(), 15);
    EXPECT_EQ(KProperty().GetDataTypeCode(), 0);
    EXPECT_EQ(KPropertyDouble::GetTypeCode(), 4);

    KPropertyInt enumeration;
    enumeration.SetDataTypeCode(KProperty::kTypeEnum);
    enumeration.InitTypeCode();
    EXPECT_EQ(enumeration.GetDataTypeCode(), 1);
}

// A property whose destruction the test can see.
class WatchedDouble : public KPropertyDouble {
public:
    explicit WatchedDouble(bool* destroyed) : m_destroyed(destroyed) {}
    ~WatchedDouble() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

TEST_F(KTypedPropertyTest, DestroyAskedInsideAWriteWaitsUntilTheWriteIsOver) {
    Owner owner;
    bool destroyed = false;
    WatchedDouble* property = new WatchedDouble(&destroyed);
    property->PropertyInit("Level", &owner);
    owner.onChanging = [&] {
        property->Destroy();
        EXPECT_FALSE(destroyed);
    };

    property->Set(2.0);

    EXPECT_TRUE(destroyed);
    // Both events were delivered before the property went.
    ASSERT_GE(owner.values.size(), 2u);
    EXPECT_EQ(owner.values[1].event, KProperty::kEventValueChanged);
}

// A property made in its holder's room ends as one made by new does: destroyed, or destroyed by
// its removal from a set, or by the room's end; the room may then hold another.
TEST_F(KTypedPropertyTest, PropertiesInARoomEndAsFreeOnesDo) {
    KPropertyRoom<KPropertyVector3D> room;
    KObject set;
    KProperty* made = set.CreateBuiltInProperty("Lcl Translation", KProperty::kTypeVector3D, nullptr, true, room.Make());
    ASSERT_NE(made, nullptr);
    const KPlugHandle handle = made->GetHandle();
    EXPECT_TRUE(made->IsDynamic());
    EXPECT_TRUE(made->Set(KFbxVector4(1.0, 2.0, 3.0, 1.0)));
    EXPECT_EQ(set.RemoveProperty(made), 0);
    EXPECT_EQ(KPlugHandlePool::Resolve(handle), nullptr);
    KPropertyVector3D* again = room.Make();
    again->Destroy();
    {
        KPropertyRoom<KPropertyDouble> kept;
        EXPECT_TRUE(kept.Make()->Set(2.0));
    }
    EXPECT_EQ(set.GetPropertyCount(), 0);
}

TEST_F(KTypedPropertyTest, LambdaAccessorsReceiveTheOwner) {
    Owner owner;
    KPropertyBool property;
    property.PropertyInit(
        "Flag", &owner, [](KPlug* o) { return static_cast<Owner*>(o)->level > 5.0; },
        [](KPlug* o, const bool& value) { static_cast<Owner*>(o)->level = value ? 10.0 : 0.0; });

    EXPECT_EQ(property.GetAsInt(), 1);
    EXPECT_TRUE(property.SetAsInt(0));
    EXPECT_EQ(owner.level, 0.0);
    EXPECT_EQ(property.GetAsInt(), 0);
}

// A set's peer and its owner plug both writing what they hear: "peer 20 Level 2.5 0" is value
// event 20 of the property Level, its new value 2.5 and what word2 shows, the store still at 0.
class ValueListener : public KPlug, public KObjectPeer {
public:
    ValueListener(std::vector<std::string>& journal, const char* name) : m_journal(journal), m_name(name) {}
    void* QueryInterface(uint32_t id, void* extra) override {
        return id == kInterfaceId ? static_cast<KObjectPeer*>(this) : KPlug::QueryInterface(id, extra);
    }
    void OnPeerValueEvent(const KPlugChain*, int event, KPlug* plug, const void* word1, const void* word2,
                          const void*) override {
        Write(event, plug, word1, word2);
    }
    bool NotifyValue(const KPlugChain*, int event, KPlug* plug, const void* word1, const void* word2,
                     const void*) override {
        Write(event, plug, word1, word2);
        return true;
    }
    void OnPeerStateEvent(const KPlugChain*, int, KPlug*, const void*, const void*, const void*) override {}
    bool OnPeerConnectionEvent(const KPlugChain*, int, KPlug*, int, KPlug*, uint32_t, KPlug*) override { return true; }
    void OnPeerObjectEvent(const KPlugHandle&, int, const KPlugHandle&, const char*, int) override {}

private:
    void Write(int event, KPlug* plug, const void* word1, const void* word2) {
        auto* property = static_cast<KProperty*>(plug);
        std::ostringstream word;
        const auto value = [&](const void* at) {
            if (!at) {
                word << " -";
            } else if (property->GetDataTypeCode() == KProperty::kTypeInt) {
                word << ' ' << *static_cast<const int*>(at);
            } else if (property->GetDataTypeCode() == KProperty::kTypeDouble) {
                word << ' ' << *static_cast<const double*>(at);
            } else {
                const KFbxVector4& vector = *static_cast<const KFbxVector4*>(at);
                word << ' ' << vector[0] << ',' << vector[1] << ',' << vector[2] << ',' << vector[3];
            }
        };
        word << m_name << ' ' << event << ' ' << property->GetName();
        value(word1);
        value(word2);
        m_journal.push_back(word.str());
    }

    std::vector<std::string>& m_journal;
    const char* m_name;
};

struct ValueWrite {
    int code;
    std::function<bool(KProperty*)> write;
    const char* value;  // as the listeners write the new value
    const char* before;  // and the store's first value
};

const ValueWrite kValueWrites[] = {
    {KProperty::kTypeDouble, [](KProperty* p) { return p->SetAsDouble(2.5); }, "2.5", "0"},
    {KProperty::kTypeInt, [](KProperty* p) { return p->SetAsInt(-7); }, "-7", "0"},
    {KProperty::kTypeVector3D,
     [](KProperty* p) {
         const double values[] = {1.0, 2.0, 3.0};
         return p->SetFromValues(values, 3);
     },
     "1,2,3,1", "0,0,0,1"},
};

// A write to a set's property is heard by the set's peer, then by the set's owner plug, event 20
// with the new value and the store, then event 21 with the value alone.
TEST_F(KTypedPropertyTest, ASetsPeerAndOwnerPlugHearEachWriteWithItsWords) {
    for (const ValueWrite& write : kValueWrites) {
        std::vector<std::string> journal;
        ValueListener peer(journal, "peer");
        ValueListener owner(journal, "owner");
        KObject* set = new KObject;
        KProperty* property = set->CreateProperty("Level", write.code, nullptr, false, true);
        ASSERT_NE(property, nullptr);
        set->SetPeer(peer.GetHandle());
        set->SetOwner(&owner);

        EXPECT_TRUE(write.write(property));

        const std::string changing = std::string("20 Level ") + write.value + " " + write.before;
        const std::string changed = std::string("21 Level ") + write.value + " -";
        const std::vector<std::string> expected = {"peer " + changing, "owner " + changing, "peer " + changed,
                                                   "owner " + changed};
        EXPECT_EQ(journal, expected) << write.value;
        set->SetOwner(nullptr);
        set->Destroy();
    }
}

// Where nobody listens the write is the store alone, and a listener that comes later hears the
// next write: a set with neither peer nor owner plug, then with a peer alone; an auto-destroy
// property passes nothing on; a property of no owner.
TEST_F(KTypedPropertyTest, AWriteNobodyHearsIsStillStoredAndTheNextListenerHears) {
    for (const ValueWrite& write : kValueWrites) {
        std::vector<std::string> journal;
        ValueListener peer(journal, "peer");
        KObject* set = new KObject;
        KProperty* property = set->CreateProperty("Level", write.code, nullptr, false, true);
        ASSERT_NE(property, nullptr);
        EXPECT_TRUE(write.write(property));
        double values[4] = {};
        ASSERT_GT(property->GetValues(values, 4), 0);
        EXPECT_EQ(values[0], write.code == KProperty::kTypeInt ? -7.0 : write.code == KProperty::kTypeDouble ? 2.5 : 1.0);

        set->SetPeer(peer.GetHandle());
        EXPECT_TRUE(write.write(property));
        const std::vector<std::string> expected = {std::string("peer 20 Level ") + write.value + " " + write.value,
                                                   std::string("peer 21 Level ") + write.value + " -"};
        EXPECT_EQ(journal, expected) << write.value;
        property->SetAutoDestroy(true);
        EXPECT_TRUE(write.write(property));
        EXPECT_EQ(journal.size(), 2u) << write.value;
        property->SetAutoDestroy(false);
        set->Destroy();
    }
    KPropertyVector3D free;
    EXPECT_TRUE(free.Set(KFbxVector4(4.0, 5.0, 6.0, 9.0)));
    KFbxVector4 value;
    ASSERT_TRUE(free.Get(value));
    EXPECT_EQ(value[2], 6.0);
    EXPECT_EQ(value[3], 1.0);
}

}  // namespace

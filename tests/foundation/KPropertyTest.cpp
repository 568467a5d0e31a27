// Tests of KProperty: conversions between kinds of value (NaN and out-of-range included),
// value copies, the type-name table, ranges, renaming, and reference properties.
#include "foundation/KProperty.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/KDataType.h"
#include "foundation/KLibrary.h"
#include "foundation/KObject.h"
#include "foundation/KTypedProperty.h"

namespace {

// An object that records the state events of its properties and may refuse a rename.
class RecordingObject : public KObject {
public:
    // Records events whose plug is not the object itself, so what the object announces about
    // itself stays out of the list. A refused rename is stored first and then answered with false
    // without reaching the base class; everything else goes on to KObject, whose answer is
    // returned.
    bool NotifyState(const KPlugChain* chain, int event, KPlug* plug, const void* word1,
                     const void* word2, const void* word3) override {
        if (plug != this) {
            // The two words are read as C strings and copied, so an entry keeps its text after the
            // property's name has changed. A null word is stored as "".
            State state{event, word1 ? static_cast<const char*>(word1) : "",
                        word2 ? static_cast<const char*>(word2) : ""};
            states.push_back(state);
            if (event == KProperty::kEventRenaming && refuseRename) {
                return false;
            }
        }
        return KObject::NotifyState(chain, event, plug, word1, word2, word3);
    }

    // One recorded event. For a rename, word1 is the new name and word2 the old one; the third
    // word passed to NotifyState is not kept.
    struct State {
        int event;
        std::string word1;
        std::string word2;
    };
    std::vector<State> states;
    // While true, event 27 is answered with false, which makes the rename fail. Other events are
    // still passed on.
    bool refuseRename = false;
};

// Starts the library before a test and stops it afterwards, so a derived fixture has to call these
// two around its own work: SetUp first, TearDown last.
class KPropertyTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, but TearDown still runs.
    void SetUp() override { ASSERT_TRUE(KFbxStartLibrary()); }
    void TearDown() override { KFbxStopLibrary(); }
};

TEST_F(KPropertyTest, DoubleToIntegerTruncatesTowardZeroAndClamps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Casting a NaN or an out-of-range double to int is undefined in C++, so the conversion has to
    // deal with these before it casts. 2147483647.5 passes INT_MAX and ends there, while
    // -2147483647.9 is still in range and loses its fraction, giving -2147483647 rather than
    // INT_MIN.
    struct Case {
        double in;
        int out;
    } cases[] = {{2.9, 2},          {-2.9, -2},         {0.99, 0},
                 {nan, 0},          {-nan, 0},          {1e300, INT_MAX},
                 {-1e300, INT_MIN}, {inf, INT_MAX},     {-inf, INT_MIN},
                 {2147483647.5, INT_MAX}, {-2147483648.0, INT_MIN}, {-2147483647.9, -2147483647}};
    KPropertyInt integer;
    KPropertyInt enumeration;
    // The same class serves ints and enumerations; the code picks the kind, and both have to give
    // the same results below.
    enumeration.SetDataTypeCode(KProperty::kTypeEnum);
    for (const Case& c : cases) {
        // Clamping or replacing a NaN still counts as success: SetAsDouble returns true for 1e300
        // although INT_MAX is what gets stored.
        EXPECT_TRUE(integer.SetAsDouble(c.in)) << c.in;
        EXPECT_EQ(integer.GetAsInt(), c.out) << c.in;
        EXPECT_EQ(integer.GetAsDouble(), static_cast<double>(c.out)) << c.in;
        EXPECT_TRUE(enumeration.SetAsDouble(c.in)) << c.in;
        EXPECT_EQ(enumeration.GetAsInt(), c.out) << c.in;
    }
}

TEST_F(KPropertyTest, BooleansConvertThroughTheirTruncatedValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    KPropertyBool flag;
    KPropertyBool action;
    action.SetDataTypeCode(KProperty::kTypeAction);
    // Both properties are driven through the base class, so these calls show what a caller holding
    // just a KProperty pointer gets.
    for (KProperty* p : {static_cast<KProperty*>(&flag), static_cast<KProperty*>(&action)}) {
        // The fraction is cut off before the test against zero: 0.5 becomes 0 and so false,
        // whereas -3.0 stays nonzero and reads back as 1.
        EXPECT_TRUE(p->SetAsDouble(0.5));
        EXPECT_EQ(p->GetAsInt(), 0);
        EXPECT_TRUE(p->SetAsDouble(-3.0));
        EXPECT_EQ(p->GetAsInt(), 1);
        EXPECT_EQ(p->GetAsDouble(), 1.0);
        EXPECT_TRUE(p->SetAsDouble(nan));
        EXPECT_EQ(p->GetAsInt(), 0);
        EXPECT_TRUE(p->SetAsInt(7));
        EXPECT_EQ(p->GetAsInt(), 1);
    }
}

TEST_F(KPropertyTest, ConversionsServeOnlyTheirCodes) {
    KPropertyDouble number;
    EXPECT_TRUE(number.SetAsDouble(-0.25));
    EXPECT_EQ(number.GetAsDouble(), -0.25);
    // Doubles are not ints: the int conversions do not serve codes 3 and 4.
    EXPECT_FALSE(number.SetAsInt(3));
    // A getter has no way to report failure, so an unserved code reads as 0.
    EXPECT_EQ(number.GetAsInt(), 0);
    number.SetDataTypeCode(KProperty::kTypeFloat);
    EXPECT_TRUE(number.SetAsDouble(1.5));
    EXPECT_EQ(number.GetAsDouble(), 1.5);

    KPropertyString text;
    EXPECT_FALSE(text.SetAsInt(1));
    EXPECT_FALSE(text.SetAsDouble(1.0));
    EXPECT_EQ(text.GetAsInt(), 0);
    EXPECT_EQ(text.GetAsDouble(), 0.0);

    KPropertyInt object;
    // The object still has an int inside, yet the conversions refuse it, because they look at the
    // code as well as the class.
    object.SetDataTypeCode(KProperty::kTypeObject);
    EXPECT_FALSE(object.SetAsInt(1));
    EXPECT_FALSE(object.SetAsDouble(1.0));

    // The reverse case: the code says int, but a plain KProperty has no int to hold. Setters
    // return false and getters give 0.
    KProperty plain;
    plain.SetDataTypeCode(KProperty::kTypeInt);
    EXPECT_FALSE(plain.SetAsInt(1));
    EXPECT_EQ(plain.GetAsDouble(), 0.0);
    EXPECT_FALSE(plain.SetString("x"));
}

TEST_F(KPropertyTest, ValuesAsDoublesFollowTheCode) {
    // The 9s mark slots that GetValues leaves alone: a three-component vector writes slots 0 to 2,
    // and slot 3 must still read 9.
    double values[4] = {9, 9, 9, 9};
    KPropertyVector3D vector;
    const double in[] = {1.0, 2.0, 3.0, 4.0};
    EXPECT_TRUE(vector.SetFromValues(in, 4));
    EXPECT_EQ(vector.GetValues(values, 4), 3);
    EXPECT_EQ(values[2], 3.0);
    EXPECT_EQ(values[3], 9.0);
    // The fourth input, 4.0, was not taken over; that component of the stored vector reads 1.0.
    EXPECT_EQ(vector.GetCachedValue()[3], 1.0);

    KPropertyColorRGBA rgba;
    EXPECT_TRUE(rgba.SetFromValues(in, 2));  // missing components count as 0
    EXPECT_EQ(rgba.GetValues(values, 4), 4);
    EXPECT_EQ(values[1], 2.0);
    EXPECT_EQ(values[2], 0.0);
    // The result is the number of doubles written, so a buffer of two gets two of the four
    // components. A null buffer gets none and the answer is 0.
    EXPECT_EQ(rgba.GetValues(values, 2), 2);
    EXPECT_EQ(rgba.GetValues(nullptr, 4), 0);

    KPropertyInt integer;
    // Passes the array from its third element on, so the single value read is 3.0.
    EXPECT_TRUE(integer.SetFromValues(in + 2, 1));
    EXPECT_EQ(integer.GetValues(values, 4), 1);
    EXPECT_EQ(values[0], 3.0);

    KPropertyTime time;
    // A time does not convert to or from plain doubles: setting fails, and reading reports 0
    // values.
    EXPECT_FALSE(time.SetFromValues(in, 1));
    EXPECT_EQ(time.GetValues(values, 4), 0);
}

TEST_F(KPropertyTest, CopyValueNeedsTheSameCode) {
    KPropertyDouble a;
    KPropertyDouble b;
    KPropertyInt c;
    a.Set(4.5);
    EXPECT_TRUE(b.CopyValue(&a));
    EXPECT_EQ(b.GetCachedValue(), 4.5);
    // No conversion takes place between kinds: the double 4.5 is not truncated to 4, and the int
    // keeps its 0.
    EXPECT_FALSE(c.CopyValue(&a));
    EXPECT_EQ(c.GetCachedValue(), 0);
    // Copying a property onto itself reports false, as a null source does, so false does not
    // necessarily mean that the values differ.
    EXPECT_FALSE(a.CopyValue(&a));
    EXPECT_FALSE(a.CopyValue(nullptr));

    KPropertyString s1;
    KPropertyString s2;
    s1.Set("copied");
    EXPECT_TRUE(s2.CopyFrom(&s1));
    EXPECT_STREQ(s2.GetCachedValue().Buffer(), "copied");

    KPropertyColorRGBA v1;
    KPropertyColorRGBA v2;
    v1.Set(KFbxVector4(0.1, 0.2, 0.3, 0.4));
    EXPECT_TRUE(v2.CopyValue(&v1));
    EXPECT_EQ(v2.GetCachedValue()[3], 0.4);

    // The same code on a class without the kind copies nothing.
    KProperty plain;
    plain.SetDataTypeCode(KProperty::kTypeDouble);
    // Both directions are refused: a plain KProperty can neither receive a double nor supply one,
    // even though the codes agree.
    EXPECT_FALSE(plain.CopyValue(&a));
    EXPECT_FALSE(a.CopyValue(&plain));
}

TEST_F(KPropertyTest, TypeNamesAreExact) {
    EXPECT_EQ(KProperty::GetTypeCodeByName("Vector3D"), 13);
    // The look-up is case-sensitive. Code 0 is the answer for a null or unmatched name, and it is
    // also the code of the name "unknown", so callers cannot tell these apart.
    EXPECT_EQ(KProperty::GetTypeCodeByName("vector3d"), 0);
    EXPECT_EQ(KProperty::GetTypeCodeByName("unknown"), 0);
    EXPECT_EQ(KProperty::GetTypeCodeByName("VectorElement"), 18);
    EXPECT_EQ(KProperty::GetTypeCodeByName("KString"), 8);
    EXPECT_EQ(KProperty::GetTypeCodeByName(nullptr), 0);
    // Going from code to name and back must return the same code, which also proves that no two
    // codes share a name. A new code therefore needs a distinct name in the table.
    for (int code = 0; code < KProperty::kTypeCodeCount; ++code) {
        EXPECT_EQ(KProperty::GetTypeCodeByName(KProperty::GetTypeName(code)), code);
    }
    EXPECT_STREQ(KProperty::GetTypeName(19), "unknown");
    EXPECT_STREQ(KProperty::GetTypeName(-1), "unknown");
}

TEST_F(KPropertyTest, DataTypeIsTheStoredOneElseTheCodesOwn) {
    KPropertyVector3D vector;
    // These checks compare pointers, so the data types must be shared objects that are handed out
    // again by later calls.
    EXPECT_EQ(vector.GetDataType(), KDataType::DTVector());
    vector.SetDataType(KDataType::DTLclTranslation());
    EXPECT_EQ(vector.GetDataType(), KDataType::DTLclTranslation());
    // The stored type has the same code, 13, as the vector's own type; it refines the kind without
    // changing it.
    EXPECT_EQ(KDataType::GetPropertyTypeCode(KDataType::DTLclTranslation()), 13);

    KPropertyInt integer;
    // A code without a data type of its own yields null, so callers have to check for it.
    EXPECT_EQ(integer.GetDataType(), nullptr);
    KPropertyDouble number;
    EXPECT_EQ(number.GetDataType(), KDataType::DTNumber());
}

TEST_F(KPropertyTest, RangeChangesRaiseEvent31OnlyWhenTheyChangeSomething) {
    RecordingObject object;
    KPropertyDouble property;
    // PropertyInit alone makes the object the receiver of the events; the property is not added to
    // its list.
    property.PropertyInit("Level", &object);

    // A new property already ranges from 0 to 100, so setting these same limits must stay silent.
    property.SetMinimum(0.0);
    property.SetMaximum(100.0);
    property.SetMinMax(0.0, 100.0);
    EXPECT_TRUE(object.states.empty());

    property.SetMinimum(-1.0);
    property.SetMaximum(5.0);
    // The minimum is already -1 and just the maximum moves, from 5 to 6. The pair raises one
    // event, which makes three with the two calls before it.
    property.SetMinMax(-1.0, 6.0);
    ASSERT_EQ(object.states.size(), 3u);
    for (const RecordingObject::State& state : object.states) {
        EXPECT_EQ(state.event, KProperty::kEventRangeChanged);
    }
    EXPECT_EQ(property.GetMinimum(), -1.0);
    EXPECT_EQ(property.GetMaximum(), 6.0);
}

// Renaming against the owner's other properties.
class RenameTest : public KPropertyTest {
protected:
    // Creates a property and puts it under the object, where its name counts as taken. The test
    // keeps ownership through the owned list.
    KPropertyDouble* Add(const char* name) {
        KPropertyDouble* property = new KPropertyDouble;
        property->PropertyInit(name, &object);
        object.AddProperty(property);
        owned.push_back(property);
        return property;
    }
    void TearDown() override {
        // The object has to let go of its properties before they are deleted, or it would be left
        // holding dangling pointers. The library is stopped last.
        object.RemoveAllProperties();
        for (KPropertyDouble* property : owned) {
            delete property;
        }
        KPropertyTest::TearDown();
    }

    RecordingObject object;
    std::vector<KPropertyDouble*> owned;
};

TEST_F(RenameTest, UniqueNamesCountOnFromTheTrailingNumber) {
    Add("Light");
    Add("Light3");
    KPropertyDouble* a = Add("a");
    KPropertyDouble* b = Add("b");
    // With "Light" taken, the first free name is "Light 1", set off by a space; a name that ends
    // in digits counts on without one, so "Light3" gives "Light4". Blanks around the text and
    // quotes go before the comparison, and an empty text leaves just the number.
    struct Case {
        const char* text;
        const char* first;
        const char* second;
    } cases[] = {{"Light", "Light 1", "Light 2"},
                 {"Light3", "Light4", "Light5"},
                 {"  Spot\t", "Spot", "Spot 1"},
                 {"", "1", "2"},
                 {"   ", "1", "2"},
                 {"Li\"ght", "Light 1", "Light 2"}};
    for (const Case& c : cases) {
        // Puts both back to neutral names so that those won in the previous case are free again.
        // Uniqueness is off here, so the names are taken as given.
        a->Rename("a", false);
        b->Rename("b", false);
        EXPECT_TRUE(a->Rename(c.text, true));
        EXPECT_TRUE(b->Rename(c.text, true));
        EXPECT_STREQ(a->GetName(), c.first) << c.text;
        EXPECT_STREQ(b->GetName(), c.second) << c.text;
    }
}

TEST_F(RenameTest, RenamingToItsOwnNameKeepsIt) {
    KPropertyDouble* a = Add("Weight");
    // A property does not compete with itself; if it did, the result would be "Weight 1".
    EXPECT_TRUE(a->Rename("Weight", true));
    EXPECT_STREQ(a->GetName(), "Weight");
}

TEST_F(RenameTest, LongNamesAndLongNumbersNeedNoFixedBuffer) {
    const std::string longName(3000, 'n');
    Add(longName.c_str());
    KPropertyDouble* a = Add("a");
    EXPECT_TRUE(a->Rename(longName.c_str(), true));
    EXPECT_EQ(std::string(a->GetName()), longName + " 1");

    // A run of digits beyond any integer still gives a free name.
    Add("X99999999999999999999999999");
    KPropertyDouble* b = Add("b");
    EXPECT_TRUE(b->Rename("X99999999999999999999999999", true));
    // The number cannot be counted on as an integer, so the test leaves the exact name open and
    // asks just for a different one that keeps the leading X.
    EXPECT_STRNE(b->GetName(), "X99999999999999999999999999");
    EXPECT_EQ(b->GetName()[0], 'X');
}

TEST_F(RenameTest, RenameWithoutUniquenessKeepsTheTextAndRemovesQuotes) {
    Add("Same");
    KPropertyDouble* a = Add("a");
    // Without uniqueness the leading blanks stay and a duplicate of "Same" would be accepted;
    // quotes are removed in either mode.
    EXPECT_TRUE(a->Rename("  \"Same\"", false));
    EXPECT_STREQ(a->GetName(), "  Same");
    EXPECT_TRUE(a->GetDef().GetFlag(KPropertyDef::kNameCopy));
}

TEST_F(RenameTest, TheOwnerSeesEvents27And28AndMayRefuse) {
    KPropertyDouble* a = Add("Old");
    // Drops whatever was recorded while the property was being added, so that the counts below
    // cover the rename alone.
    object.states.clear();
    EXPECT_TRUE(a->Rename("New", false));
    ASSERT_EQ(object.states.size(), 2u);
    EXPECT_EQ(object.states[0].event, KProperty::kEventRenaming);
    EXPECT_EQ(object.states[0].word1, "New");
    EXPECT_EQ(object.states[0].word2, "Old");
    EXPECT_EQ(object.states[1].event, KProperty::kEventRenamed);
    // By event 28 the change has happened, so word2, the current name, is already "New".
    EXPECT_EQ(object.states[1].word2, "New");

    object.refuseRename = true;
    EXPECT_FALSE(a->Rename("Newer", false));
    EXPECT_STREQ(a->GetName(), "New");
}

// CreateProperty names its property as a rename without uniqueness would: the owner hears events
// 27 and 28 with the name made unique and rid of quotes, and may refuse, which leaves the property
// a name of its own without the copy flag.
TEST_F(RenameTest, CreatedPropertiesAreNamedAsARenameNamesThem) {
    Add("Gain");
    // The cases build on one another. "Gain" is taken, so the second property becomes "Gain 0":
    // creation counts from 0, where Rename starts at 1. That property stays, so the third becomes
    // "Gain 1".
    struct Case {
        const char* name;
        bool refuse;
        const char* made;
    } cases[] = {{"Level", false, "Level"}, {"Ga\"in\"", false, "Gain 0"}, {"Gain", true, "Gain 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object.states.clear();
        object.refuseRename = c.refuse;
        KProperty* made = object.CreateProperty(c.name, KProperty::kTypeDouble, nullptr, false, false);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->GetName(), c.made);
        EXPECT_EQ(made->GetDef().GetFlag(KPropertyDef::kNameCopy), !c.refuse);
        // A refusal stops after event 27, so event 28 is missing, but the property is still
        // created and returned.
        ASSERT_EQ(object.states.size(), c.refuse ? 1u : 2u);
        for (size_t i = 0; i < object.states.size(); ++i) {
            EXPECT_EQ(object.states[i].event, i == 0 ? KProperty::kEventRenaming : KProperty::kEventRenamed);
            EXPECT_EQ(object.states[i].word1, c.made);
            // Both words hold the same text even at event 27, since the property already has its
            // final name when the owner is asked.
            EXPECT_EQ(object.states[i].word2, c.made);
        }
    }
}

TEST_F(KPropertyTest, FlagWordAndOwnerObject) {
    KObject object;
    KPropertyInt property;
    EXPECT_EQ(property.GetOwnerObject(), nullptr);
    property.PropertyInit("P", &object);
    EXPECT_EQ(property.GetOwnerObject(), &object);
    EXPECT_STREQ(property.GetName(), "P");

    property.SetReadOnly(true);
    property.SetFlag(KProperty::kFlagMarked, true);
    EXPECT_TRUE(property.GetFlag(KProperty::kFlagReadOnly));
    EXPECT_EQ(property.GetFlags(), KProperty::kFlagReadOnly | KProperty::kFlagMarked);
    // Clears its own bit alone; the marked flag set beside it must survive.
    property.SetReadOnly(false);
    EXPECT_EQ(property.GetFlags(), KProperty::kFlagMarked);

    KPlug plug;
    KPropertyInt onPlug;
    onPlug.PropertyInit("Q", &plug);
    // The owner is reported only if it is a KObject; a bare KPlug gives null.
    EXPECT_EQ(onPlug.GetOwnerObject(), nullptr);
}

// Reference properties on object A that refer to a property of object B.
class ReferenceTest : public KPropertyTest {
protected:
    void SetUp() override {
        KPropertyTest::SetUp();
        a = new KObject;
        b = new KObject;
        // The names have to be set before the reference is created, because the reference is named
        // after its target's owner: "B" and "Intensity" give "B.Intensity".
        a->SetName("A");
        b->SetName("B");
        target = b->CreateProperty("Intensity", KProperty::kTypeDouble, nullptr, false, false);
        ASSERT_NE(target, nullptr);
        reference = a->CreateReferenceProperty(target);
        ASSERT_NE(reference, nullptr);
    }
    void TearDown() override {
        // The referring object goes first, so the reference is gone before its target is. Both
        // must be destroyed while the library is still running.
        a->Destroy();
        b->Destroy();
        KPropertyTest::TearDown();
    }

    KObject* a = nullptr;
    KObject* b = nullptr;
    KProperty* target = nullptr;
    KProperty* reference = nullptr;
};

TEST_F(ReferenceTest, AReferenceResolvesToItsTarget) {
    EXPECT_TRUE(reference->IsReference());
    EXPECT_STREQ(reference->GetName(), "B.Intensity");
    EXPECT_EQ(reference->GetReferencedProperty(), target);
    // An ordinary property resolves to itself, so callers can resolve without first asking whether
    // they hold a reference.
    EXPECT_EQ(target->GetReferencedProperty(), target);
    EXPECT_EQ(target->GetReferencingCount(), 1);
    EXPECT_EQ(target->GetReferencingProperty(0), reference);
    // Indexes outside 0 to count - 1 give null.
    EXPECT_EQ(target->GetReferencingProperty(1), nullptr);
    EXPECT_EQ(target->GetReferencingProperty(-1), nullptr);
}

TEST_F(ReferenceTest, AReferenceVanishesWhenItsTargetIsDisconnected) {
    ASSERT_EQ(a->GetPropertyCount(), 1);
    // Cutting the connection also takes the reference out of A's list, so the reference pointer
    // must not be used after this call.
    EXPECT_TRUE(target->DisconnectDst(reference));
    EXPECT_EQ(a->GetPropertyCount(), 0);
    EXPECT_EQ(a->FindPropertyByName("B.Intensity"), nullptr);
    EXPECT_EQ(target->GetReferencingCount(), 0);
}

TEST_F(ReferenceTest, AReferenceVanishesWhenItsTargetIsRemoved) {
    EXPECT_EQ(b->RemoveProperty(target), 0);
    EXPECT_EQ(a->GetPropertyCount(), 0);
    EXPECT_EQ(b->GetPropertyCount(), 0);
}

TEST_F(ReferenceTest, AReferenceWithoutTargetResolvesToNothing) {
    KPropertyInt loose;
    // Having the reference code but no connection, it resolves to null and not to itself.
    loose.SetDataTypeCode(KProperty::kTypeReference);
    EXPECT_EQ(loose.GetReferencedProperty(), nullptr);
}

}  // namespace

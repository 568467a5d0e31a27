// Tests of the character property set: its layout, enumeration texts, limits and the mirroring of parameters.
#include "character/KFbxCharacterProperties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "character/KFbxCharacter.h"
#include "character/KFbxCharacterPropertyList.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxTakeNode.h"
#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"

namespace {

// A channel tree as text: each channel's name, its curve's default and its children, in order.
std::string TreeText(const KFCurveNode* node) {
    // The text nests by recursion, so two trees compare equal only if names, defaults and child
    // order agree. A channel without children whose curve is at 100 reads "Weight=100.000000{}".
    // std::to_string writes six decimals, and smaller differences do not show.
    std::string text = node->GetName();
    if (const KFCurve* curve = node->GetCurve()) {
        text += "=" + std::to_string(curve->GetValue());
    }
    text += "{";
    for (int i = 0; i < node->GetCount(); ++i) {
        text += TreeText(node->Get(i)) + ",";
    }
    return text + "}";
}

// Each named accessor of the list as a row: the getter read as a double, the setter written
// from one (null when the list gives none), and whether the class really declares a setter.
struct NamedAccessors {
    const char* name;
    int index;
    double (*get)(KFbxCharacterProperties&);
    void (*set)(KFbxCharacterProperties&, double);
    bool declaresSetter;
};

// The overloads let one macro read getters of different types. Bytes and enumeration values
// convert to double by themselves; a vector is represented by its x.
double AsDouble(double value) { return value; }
double AsDouble(const KFbxVector4& value) { return value[0]; }

// A trait per property asks the class itself whether Set<name> exists. Taking the address of a
// missing member fails the substitution and leaves the primary template, which is false. An
// overloaded setter would be ambiguous and also give false. The answer is independent of the
// access column in the list, so the two can be compared.
#define VELMORA_TEST_HAS_SETTER(name, ...)                                                          \
    template <typename Set, typename = void>                                                       \
    struct HasSet##name : std::false_type {};                                                      \
    template <typename Set>                                                                        \
    struct HasSet##name<Set, std::void_t<decltype(&Set::Set##name)>> : std::true_type {};
VELMORA_CHARACTER_PROPERTIES(VELMORA_TEST_HAS_SETTER)
#undef VELMORA_TEST_HAS_SETTER

#define VELMORA_TEST_SETTER_ReadOnly(name) nullptr
#define VELMORA_TEST_SETTER_Writable(name)                                                          \
    [](KFbxCharacterProperties& set, double value) {                                               \
        set.Set##name(static_cast<decltype(set.Get##name())>(value));                              \
    }
#define VELMORA_TEST_ACCESSORS(name, kind, access, ...)                                             \
    {#name, detail::kCharacterProperty##name,                                                      \
     [](KFbxCharacterProperties& set) { return AsDouble(set.Get##name()); },                       \
     VELMORA_TEST_SETTER_##access(name), HasSet##name<KFbxCharacterProperties>::value},
const NamedAccessors kNamedAccessors[] = {VELMORA_CHARACTER_PROPERTIES(VELMORA_TEST_ACCESSORS)};
#undef VELMORA_TEST_ACCESSORS
#undef VELMORA_TEST_SETTER_Writable
#undef VELMORA_TEST_SETTER_ReadOnly

// Each test gets its own manager, scene and character. The unique_ptr owns the manager, and
// through it the rest; the raw pointers below are borrowed and end with it.
class KFbxCharacterPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_manager.reset(KFbxManager::Create());
        m_scene = m_manager->CreateScene();
        m_character = static_cast<KFbxCharacter*>(m_scene->GetCharacter(m_scene->CreateCharacter("Hero")));
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // m_character and m_set without checking them.
        ASSERT_NE(m_character, nullptr);
        m_set = m_character->GetProperties();
    }

    // GetProperty makes the property if it is not made yet, so calling this changes what
    // GetPropertyIfMade answers afterwards. Index below just looks the name up and makes nothing;
    // tests about unmade rows have to use that one. EXPECT is used because ASSERT cannot appear in
    // a function that returns a value.
    KProperty* Property(const char* name) {
        const int index = KFbxCharacterProperties::FindTypedProperty(name);
        EXPECT_GE(index, 0) << name;
        return m_set->GetProperty(index);
    }
    static int Index(const char* name) { return KFbxCharacterProperties::FindTypedProperty(name); }
    KFbxCharacterParameters& Parameters() { return m_character->GetParameters(); }

    std::unique_ptr<KFbxManager> m_manager;
    KFbxScene* m_scene = nullptr;
    KFbxCharacter* m_character = nullptr;
    KFbxCharacterProperties* m_set = nullptr;
};

TEST_F(KFbxCharacterPropertiesTest, LayoutOfTheSet) {
    ASSERT_TRUE(m_set->IsComplete());
    // The set is laid out in three runs: 191 typed properties at 0 to 190, 187 link lists at 191
    // to 377, and five other object lists at 378 to 382, together 383. The cases below include the
    // first and last index of each run.
    ASSERT_EQ(m_set->GetPropertyCount(), 383);
    EXPECT_TRUE(m_set->IsA(KClassIds::KFbxCharacterProperties));
    EXPECT_TRUE(m_set->IsA(KClassIds::KFbxPropertyHandler));
    EXPECT_EQ(m_set->GetOwner(), m_character);
    struct Case {
        int index;
        const char* name;
        int code;
    };
    const Case cases[] = {
        {0, "Active", KProperty::kTypeBool},        {2, "Weight", KProperty::kTypeDouble},
        {4, "Posture", KProperty::kTypeEnum},       {45, "HipsTOffset", KProperty::kTypeVector3D},
        {190, "ContactBehaviour", KProperty::kTypeEnum}, {191, "HipsLink", KProperty::kTypeObject},
        {377, "RightFootExtraFinger4Link", KProperty::kTypeObject}, {378, "SourceObject", KProperty::kTypeObject},
        {382, "ControlSet", KProperty::kTypeObject},
    };
    for (const Case& c : cases) {
        KProperty* property = m_set->GetProperty(c.index);
        ASSERT_NE(property, nullptr) << c.index;
        EXPECT_STREQ(property->GetName(), c.name);
        EXPECT_EQ(property->GetDataTypeCode(), c.code) << c.name;
    }
    // Read-only properties are animatable; 100 animatable in all.
    int readOnly = 0;
    int animatable = 0;
    for (int i = 0; i < KFbxCharacterProperties::kTypedCount; ++i) {
        KProperty* property = m_set->GetProperty(i);
        EXPECT_STREQ(property->GetName(), KFbxCharacterProperties::GetTypedPropertyName(i));
        EXPECT_EQ(KFbxCharacterProperties::FindTypedProperty(property->GetName()), i);
        readOnly += property->GetFlag(KProperty::kFlagReadOnly) ? 1 : 0;
        animatable += property->IsAnimatable() ? 1 : 0;
        if (property->GetFlag(KProperty::kFlagReadOnly)) {
            EXPECT_TRUE(property->IsAnimatable()) << property->GetName();
        }
    }
    // Read-only properties are a subset of the animatable ones, as the loop checks, so 100 - 75 =
    // 25 animatable properties can also be written through the set.
    EXPECT_EQ(readOnly, 75);
    EXPECT_EQ(animatable, 100);
    EXPECT_TRUE(Property("SyncMode")->GetFlag(1));
}

// The names the set keeps are shared by every character: a rename copies, and leaves the other
// characters' names (and the set's end) alone.
TEST_F(KFbxCharacterPropertiesTest, RenamesLeaveOtherCharactersNames) {
    auto* other = static_cast<KFbxCharacter*>(m_scene->GetCharacter(m_scene->CreateCharacter("Other")));
    ASSERT_NE(other, nullptr);
    // The four cover a double, an enumeration, a bool and an object list. Each is renamed twice:
    // the first rename starts from the shared name, the second from a name the property already
    // has for itself.
    KProperty* renamed[] = {Property("Weight"), Property("Posture"), Property("Active"),
                            m_set->GetObjectList(KFbxCharacterProperties::kActor)};
    for (KProperty* property : renamed) {
        ASSERT_TRUE(property->Rename("Renamed", true));
        EXPECT_STREQ(property->GetName(), "Renamed");
        property->Rename("Again", true);
    }
    for (const char* name : {"Weight", "Posture", "Active"}) {
        EXPECT_STREQ(other->GetProperties()->GetProperty(Index(name))->GetName(), name);
    }
    EXPECT_STREQ(other->GetProperties()->GetObjectList(KFbxCharacterProperties::kActor)->GetName(), "Actor");
}

TEST_F(KFbxCharacterPropertiesTest, LinkPropertiesByLinkId) {
    KString name;
    int made = 0;
    for (int id = 0; id < KFbxCharacter::kLinkCount; ++id) {
        // Some link ids have no name and therefore no property, so positions in the set run
        // without gaps while ids do not. `made` counts the properties met so far and gives the
        // position, 191 + made; the id cannot be used for that. The tag keeps the id, which leads
        // from a property back to its link.
        KPropertyObjectList* property = m_character->GetLinkProperty(id);
        if (!GetCharacterLinkName(id, name)) {
            EXPECT_EQ(property, nullptr) << id;
            continue;
        }
        ASSERT_NE(property, nullptr) << id;
        EXPECT_EQ(m_set->GetProperty(191 + made), property);
        EXPECT_EQ(property->GetTag(), static_cast<uint32_t>(id));
        EXPECT_EQ(std::string(property->GetName()), std::string(name.Buffer()) + "Link");
        EXPECT_TRUE(property->GetDef().GetFlag(KPropertyDef::kNameCopy) && property->GetDef().GetFlag(KPropertyDef::kDynamic))
            << id;
        ++made;
    }
    EXPECT_EQ(made, 187);
    EXPECT_STREQ(m_character->GetLinkProperty(67)->GetName(), "ReferenceLink");
}

TEST_F(KFbxCharacterPropertiesTest, EnumerationTexts) {
    struct Case {
        const char* property;
        int value;
        const char* text;
    };
    // The mode properties do not share one list of names. "User" is value 2 of
    // ScaleCompensationMode but value 1 of DisplacementMemoryMode, which has no value 2. The null
    // cases try the first value past the end.
    const Case cases[] = {
        {"Posture", 1, "Quadruped"},          {"Posture", 2, nullptr},
        {"ContactBehaviour", 0, "Never Sync"}, {"FootFingerContactMode", 2, "Sticky & Spread"},
        {"ScaleCompensationMode", 2, "User"}, {"DisplacementMemoryMode", 1, "User"},
        {"DisplacementMemoryMode", 2, nullptr}, {"AnkleStabilizationDampingMode", 0, "Off"},
        {"RollExtractionMode", 1, "Absolute"}, {"HandContactType", 2, "FingerBase"},
    };
    for (const Case& c : cases) {
        const char* text = Property(c.property)->GetDef().GetEnumName(c.value);
        if (c.text) {
            EXPECT_STREQ(text, c.text) << c.property;
        } else {
            EXPECT_EQ(text, nullptr) << c.property << " " << c.value;
        }
    }
}

TEST_F(KFbxCharacterPropertiesTest, ValuesRightAfterConstruction) {
    struct Case {
        const char* property;
        double value;
    };
    // ScaleCompensation starts at 0 although its parameter row defaults to 100, because that
    // property is not tied to the row. MassCenterCompensation and FootBottomToAnkle do start at
    // their rows' defaults, 80 and 7.5. A value of -1 is a marker here: no property of that name
    // may exist.
    const Case cases[] = {
        {"Active", 1},          {"Lock", 0},           {"Weight", 100},          {"PullIterationCount", 10},
        {"ScaleCompensationMode", 1}, {"ScaleCompensation", 0}, {"MassCenterCompensation", 80},
        {"FootBottomToAnkle", 7.5},   {"LeftHandThumbTip", 0.5}, {"LeftUpLegRoll", 60}, {"LeftUpLegRollMode", 0},
        {"CtrlEnforceGravity", 60},   {"FingerSolving", 1},      {"SyncMode", 1},       {"HandFingerContactMode", 1},
        {"ReachActorLeftAnkleRotation", 100}, {"OrientationDampingMode", 1}, {"CtrlResistLeftKnee", 50},
        {"LeftShoulderFrontAngle", -1},
    };
    for (const Case& c : cases) {
        if (c.value < 0) {
            EXPECT_EQ(KFbxCharacterProperties::FindTypedProperty(c.property), -1) << "no property for " << c.property;
            continue;
        }
        KProperty* property = Property(c.property);
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->GetAsDouble(), c.value) << c.property;
    }
    for (const char* name : {"HipsTOffset", "ChestTOffset"}) {
        // The offsets are points with a fourth component of 1, not four zeros. Both the index
        // accessor and the property itself have to show it.
        EXPECT_TRUE(m_set->GetVector(Index(name)) == KFbxVector4(0, 0, 0, 1)) << name;
        KFbxVector4 value;
        ASSERT_TRUE(Property(name)->Get(value));
        EXPECT_EQ(value[3], 1.0);
    }
}

TEST_F(KFbxCharacterPropertiesTest, SettersLimitAndPassOnToTheirRow) {
    using Set = KFbxCharacterProperties;
    struct Case {
        const char* property;
        void (Set::*set)(double);
        double (Set::*get)() const;
        double sent;
        double read;
        int row;  // -1: no parameter changes
    };
    // The limits come from the property set and can be tighter than the table's. Row 45 allows 0
    // to 10000, but FootBottomToAnkle turns 0 into 0.01 and 5000 into 1000. Weight,
    // ScaleCompensation and LeftUpLegRoll are kept as sent, even -3000, and reach no row.
    const Case cases[] = {
        {"PullIterationCount", &Set::SetPullIterationCount, &Set::GetPullIterationCount, -5, 0, 0},
        {"PullIterationCount", &Set::SetPullIterationCount, &Set::GetPullIterationCount, 50, 30, 0},
        {"PullIterationCount", &Set::SetPullIterationCount, &Set::GetPullIterationCount, 12.5, 12.5, 0},
        {"FootBottomToAnkle", &Set::SetFootBottomToAnkle, &Set::GetFootBottomToAnkle, 0, 0.01, 45},
        {"FootBottomToAnkle", &Set::SetFootBottomToAnkle, &Set::GetFootBottomToAnkle, 5000, 1000, 45},
        {"FootBottomToAnkle", &Set::SetFootBottomToAnkle, &Set::GetFootBottomToAnkle, 1000, 1000, 45},
        {"HandContactSize", &Set::SetHandContactSize, &Set::GetHandContactSize, 0.01, 0.01, 62},
        {"LeftHandThumbTip", &Set::SetLeftHandThumbTip, &Set::GetLeftHandThumbTip, 0.001, 0.01, 141},
        {"RightFootExtraFingerTip", &Set::SetRightFootExtraFingerTip, &Set::GetRightFootExtraFingerTip, 2000, 1000,
         164},
        {"Weight", &Set::SetWeight, &Set::GetWeight, 250, 250, -1},
        {"ScaleCompensation", &Set::SetScaleCompensation, &Set::GetScaleCompensation, -3000, -3000, -1},
        {"LeftUpLegRoll", &Set::SetLeftUpLegRoll, &Set::GetLeftUpLegRoll, 30, 30, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        // The snapshot is taken per case because the character is shared by the whole loop and
        // earlier cases have already changed its rows.
        KFbxCharacterParameters before = Parameters();
        // Through the property system, the index accessor and the named accessor alike.
        ASSERT_TRUE(Property(c.property)->SetAsDouble(c.sent));
        EXPECT_EQ(m_set->GetDouble(Index(c.property)), c.read);
        EXPECT_EQ(Property(c.property)->GetAsDouble(), c.read);
        ASSERT_TRUE(m_set->SetDouble(Index(c.property), c.sent));
        EXPECT_EQ(m_set->GetDouble(Index(c.property)), c.read);
        // The value is moved away before the named setter runs; otherwise a setter that did
        // nothing would still read back the result of the call before. 1.0 lies inside the limits
        // of the limited properties, so it is taken as it is.
        ASSERT_TRUE(m_set->SetDouble(Index(c.property), 1.0));
        Set& set = *m_set;
        (set.*c.set)(c.sent);
        EXPECT_EQ((set.*c.get)(), c.read);
        for (int row = 0; row < KFbxCharacterParameterTable::kRowCount; ++row) {
            // The whole table is compared, not just the row expected to change. With c.row at -1
            // no index matches, so the rows must all equal the snapshot.
            EXPECT_EQ(Parameters().GetValue(row), row == c.row ? c.read : before.GetValue(row)) << row;
        }
    }
}

TEST_F(KFbxCharacterPropertiesTest, SwitchesModesAndEnumerationsPassOn) {
    const int forceActorSpace = Index("ForceActorSpace");
    // The property keeps the raw byte, 2, while the row receives a mode of 0 or 1. A row of this
    // kind would refuse mode 2, so the value is reduced to on or off before it is passed on.
    ASSERT_TRUE(m_set->SetByte(forceActorSpace, 2));
    EXPECT_EQ(m_set->GetByte(forceActorSpace), 2);
    EXPECT_EQ(Parameters().GetMode(2), 1);
    ASSERT_TRUE(m_set->SetByte(forceActorSpace, 0));
    EXPECT_EQ(Parameters().GetMode(2), 0);
    ASSERT_TRUE(Property("MirrorMode")->Set(true));
    EXPECT_EQ(Parameters().GetMode(125), 1);

    const int scaleMode = Index("ScaleCompensationMode");
    // The property accepts a value that the row does not. Row 3 takes modes 0 to 2, so it refuses
    // 5 and stays at its default, 1, and the two differ until a valid mode is set.
    ASSERT_TRUE(m_set->SetEnum(scaleMode, 5));
    EXPECT_EQ(m_set->GetEnum(scaleMode), 5);
    EXPECT_EQ(Parameters().GetMode(3), 1);
    ASSERT_TRUE(Property("ScaleCompensationMode")->SetAsInt(2));
    EXPECT_EQ(Parameters().GetMode(3), 2);

    // The row of Posture has no modes, so this enumeration is mirrored into the row's value as a
    // double. ContactBehaviour does the same with row 174, and there 7 is passed on unlimited
    // although no name exists for it.
    ASSERT_TRUE(Property("Posture")->SetAsInt(1));
    EXPECT_EQ(Parameters().GetValue(1), 1.0);
    ASSERT_TRUE(m_set->SetEnum(Index("ContactBehaviour"), 7));
    EXPECT_EQ(Parameters().GetValue(174), 7.0);
    EXPECT_EQ(Property("ContactBehaviour")->GetDef().GetEnumName(7), nullptr);

    // Kinds and read-only properties are checked.
    EXPECT_FALSE(m_set->SetDouble(Index("Posture"), 1.0));
    EXPECT_FALSE(m_set->SetDouble(Index("MassCenterCompensation"), 1.0));
    EXPECT_FALSE(m_set->SetByte(-1, 1));
    EXPECT_FALSE(m_set->SetEnum(191, 1));
}

TEST_F(KFbxCharacterPropertiesTest, EveryNamedAccessorReachesThePropertyOfItsName) {
    // A value through the property system, as a double (a vector: its x).
    const auto read = [](KProperty* property) {
        KFbxVector4 vector;
        return property->GetDataTypeCode() == KProperty::kTypeVector3D && property->Get(vector)
                   ? vector[0]
                   : property->GetAsDouble();
    };
    const auto write = [](KProperty* property, double value) {
        return property->GetDataTypeCode() == KProperty::kTypeVector3D ? property->Set(KFbxVector4(value, 0, 0, 1))
                                                                        : property->SetAsDouble(value);
    };
    for (const NamedAccessors& accessors : kNamedAccessors) {
        SCOPED_TRACE(accessors.name);
        ASSERT_EQ(KFbxCharacterProperties::FindTypedProperty(accessors.name), accessors.index);
        KProperty* property = m_set->GetProperty(accessors.index);
        // Three sources have to agree on whether a property can be written: the flag on the
        // property, the setter declared by the class, and the access column of the list, which
        // decides whether accessors.set is null.
        EXPECT_EQ(accessors.declaresSetter, !property->GetFlag(KProperty::kFlagReadOnly));
        EXPECT_EQ(accessors.declaresSetter, accessors.set != nullptr);
        // Only this property changes, so a getter of another index could not follow it.
        const double before = read(property);
        EXPECT_EQ(accessors.get(*m_set), before);
        // A bool is flipped, since adding 1 to a set one would not be a valid value. The others
        // move by 1, which has to stay inside the limits for the equality below:
        // PullIterationCount goes from 10 to 11, under its maximum of 30.
        const double changed = property->GetDataTypeCode() == KProperty::kTypeBool ? 1 - before : before + 1;
        ASSERT_TRUE(write(property, changed));
        EXPECT_EQ(accessors.get(*m_set), changed);
        if (accessors.set) {
            // The named setter puts the old value back, and the check reads it through the
            // property, so the getter and the setter are tested against the property system and
            // not merely against each other.
            accessors.set(*m_set, before);
            EXPECT_EQ(read(property), before);
        }
    }
}

TEST_F(KFbxCharacterPropertiesTest, NamedAccessorsOfBoolsEnumerationsAndVectors) {
    EXPECT_EQ(m_set->GetActive(), 1);
    EXPECT_EQ(m_set->GetLock(), 0);
    EXPECT_EQ(m_set->GetHandFingerContactMode(), 1);

    // A switch keeps the byte given and passes on mode 1.
    m_set->SetForceActorSpace(2);
    EXPECT_EQ(m_set->GetForceActorSpace(), 2);
    EXPECT_EQ(Parameters().GetMode(2), 1);
    // A mode the row does not allow stays in the property only.
    m_set->SetScaleCompensationMode(5);
    EXPECT_EQ(m_set->GetScaleCompensationMode(), 5);
    EXPECT_EQ(Parameters().GetMode(3), 1);
    m_set->SetPosture(1);
    EXPECT_EQ(m_set->GetPosture(), 1);
    EXPECT_EQ(Parameters().GetValue(1), 1.0);

    EXPECT_TRUE(m_set->GetHipsTOffset() == KFbxVector4(0, 0, 0, 1));
    // The fourth component sent is 9 and comes back as 1: the set keeps x, y and z and supplies
    // the last component itself.
    ASSERT_TRUE(Property("ChestTOffset")->Set(KFbxVector4(4, 5, 6, 9)));
    EXPECT_TRUE(m_set->GetChestTOffset() == KFbxVector4(4, 5, 6, 1));
}

TEST_F(KFbxCharacterPropertiesTest, ReadOnlyPropertiesTakeTypedValuesWithoutMirroring) {
    KProperty* property = Property("MassCenterCompensation");
    ASSERT_TRUE(property->GetFlag(KProperty::kFlagReadOnly));
    // The read-only flag stops SetDouble of the set and the mirroring, but not a typed write
    // through the property. The property therefore reads 42 while row 7 stays at its default of
    // 80.
    ASSERT_TRUE(property->SetAsDouble(42.0));
    EXPECT_EQ(m_set->GetDouble(Index("MassCenterCompensation")), 42.0);
    EXPECT_EQ(Parameters().GetValue(7), 80.0);
    ASSERT_TRUE(Property("HipsTOffset")->Set(KFbxVector4(1, 2, 3, 9)));
    EXPECT_TRUE(m_set->GetVector(Index("HipsTOffset")) == KFbxVector4(1, 2, 3, 1));
}

TEST_F(KFbxCharacterPropertiesTest, PullReadsTheCharactersParameters) {
    KFbxCharacterParameters& parameters = Parameters();
    parameters.SetValue(0, 7.0);
    // Enumerations are cut to a whole number when pulled: 2.9 gives 2, where rounding would give
    // 3.
    parameters.SetValue(53, 2.9);
    parameters.SetMode(44, 1);
    parameters.SetValue(7, 33.0);
    // Rows 38, 39 and 40 are the x, y and z of one vector property. The table stores them as three
    // separate values, and the pull puts them together with a fourth component of 1.
    parameters.SetValue(38, 1.0);
    parameters.SetValue(39, 2.0);
    parameters.SetValue(40, 3.0);
    parameters.SetMode(76, 2);
    // This write must not arrive. ScaleCompensation is not tied to row 3, so after the pull the
    // property still reads 0, whereas the read-only MassCenterCompensation does take its 33 from
    // row 7.
    parameters.SetValue(3, 55.0);
    m_set->UpdateFromCharacter();
    EXPECT_EQ(m_set->GetDouble(Index("PullIterationCount")), 7.0);
    EXPECT_EQ(m_set->GetEnum(Index("FootFloorPivot")), 2);
    EXPECT_EQ(m_set->GetByte(Index("FootFloorContact")), 1);
    EXPECT_EQ(m_set->GetDouble(Index("MassCenterCompensation")), 33.0);
    EXPECT_TRUE(m_set->GetVector(Index("HipsTOffset")) == KFbxVector4(1, 2, 3, 1));
    EXPECT_EQ(m_set->GetEnum(Index("OrientationDampingMode")), 2);
    // Reading back the mode shows that the pull went one way: setting the properties from the
    // parameters left this parameter as it was.
    EXPECT_EQ(parameters.GetMode(76), 2);
    EXPECT_EQ(m_set->GetDouble(Index("ScaleCompensation")), 0.0);
}

TEST_F(KFbxCharacterPropertiesTest, OtherObjectListsChangeNothingInTheCharacter) {
    KFbxNode* node = m_manager->CreateNode("Hips");
    for (int list : {KFbxCharacterProperties::kSourceObject, KFbxCharacterProperties::kActor,
                     KFbxCharacterProperties::kCharacter}) {
        // These lists accept the node like any other list, but connecting here is not a character
        // link. Neither the node's link count nor the character's links may react, unlike a
        // connection to a list such as HipsLink.
        ASSERT_TRUE(m_set->GetObjectList(list)->Add(node->GetPropertyHandler())) << list;
    }
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
    for (int id = 0; id < KFbxCharacter::kLinkCount; ++id) {
        EXPECT_EQ(m_character->GetCharacterLinkNode(id), nullptr);
    }
    EXPECT_EQ(m_set->GetObjectList(KFbxCharacterProperties::kActor)->GetObjectAt(0), node->GetPropertyHandler());
    // The set has five of these lists, numbered 0 to 4, so 5 is the first number past the end.
    EXPECT_EQ(m_set->GetObjectList(5), nullptr);
}

// The animatable properties have channels in the "Default" take, made with their properties when
// first asked for: a new character holds neither.
TEST_F(KFbxCharacterPropertiesTest, AnimatablePropertiesHaveChannels) {
    // This has to come before GetRootCurveNode below, because asking for the root is what makes
    // the channels. The loop uses GetPropertyIfMade for the same reason: GetProperty would make
    // the properties it is asking about.
    EXPECT_FALSE(m_character->GetDefaultTakeNode()->IsMade());
    for (int i = 0; i < KFbxCharacterProperties::kTypedCount; ++i) {
        EXPECT_EQ(nullptr, m_set->GetPropertyIfMade(i)) << m_set->GetPropertyName(i);
    }
    const KFCurveNode* root = m_character->GetDefaultTakeNode()->GetRootCurveNode();
    ASSERT_NE(root, nullptr);
    for (const char* name : {"Weight", "MassCenterCompensation", "HipsTOffset", "AnkleStabilizationTime"}) {
        EXPECT_GE(root->FindIndex(name), 0) << name;
    }
    for (const char* name : {"Active", "PullIterationCount", "ScaleCompensationMode", "HipsLink"}) {
        EXPECT_LT(root->FindIndex(name), 0) << name;
    }
}

}  // namespace

// The channels of a character's "Default" take, made late, are those the animatable properties
// get when the character is made, whatever a reader wrote since without a push; then bound, a
// curve's default reaching its property.
TEST_F(KFbxCharacterPropertiesTest, LateDefaultChannelsAreTheChannelsOfANewCharacter) {
    auto* fresh = static_cast<KFbxCharacter*>(m_scene->GetCharacter(m_scene->CreateCharacter("Fresh")));
    ASSERT_NE(fresh, nullptr);
    KFbxTakeNode made("Made");
    // A second, untouched character fills a loose take node directly. The result is the reference
    // tree, built from starting values.
    fresh->CreateAnimatableChannels(&made);
    const double written[3] = {42.0, 1.0, 2.0};
    // The values are written into rows whose properties are not made yet, without a push to the
    // character. The late channels must ignore them: the Weight curve has to show the same default
    // as in the fresh character, where Weight starts at 100, and not 42.
    ASSERT_TRUE(m_set->SetPropertyValues(Index("Weight"), written, 1));
    ASSERT_TRUE(m_set->SetPropertyValues(Index("HipsTOffset"), written, 3));
    // Adding another take must not make the channels of the "Default" take as a side effect, or
    // the loop below would no longer test late creation.
    ASSERT_NE(nullptr, m_character->AddTakeNode("Copy"));
    EXPECT_FALSE(m_character->GetDefaultTakeNode()->IsMade());

    for (KFbxTakeNode* take : {m_character->GetTakeNode(1), m_character->GetDefaultTakeNode()}) {
        EXPECT_EQ(TreeText(made.GetRootCurveNode()), TreeText(take->GetRootCurveNode())) << take->GetName();
    }
    // A vector binds three curves, so the count is 98 + 2 x 3 = 104. The character has two takes
    // with channels by now, yet the count is that of a single take.
    EXPECT_EQ(104, m_character->GetChannelBindingCount());  // 98 values and two vectors
    m_character->GetDefaultTakeNode()->FindCurve(nullptr, "Weight", nullptr)->SetValue(7.0f);
    EXPECT_EQ(7.0, m_set->GetWeight());
}

// A reader's value written into a row not made (SetPropertyValues) does what a typed write through
// the made property does: the same value kept (limited), the same parameter value or mode passed
// on, nothing passed from a read-only one; the row stays unmade.
TEST_F(KFbxCharacterPropertiesTest, AWriteIntoARowNotMadeMirrorsAsATypedWrite) {
    // The second character takes the same values through made properties and serves as the
    // reference, while the fixture's character receives them into unmade rows.
    auto* other = static_cast<KFbxCharacter*>(m_scene->GetCharacter(m_scene->CreateCharacter("Typed")));
    ASSERT_NE(other, nullptr);
    const struct {
        const char* m_name;
        double m_written;
        double m_read;  // through GetValues: a "bool" reads 0 or 1
        int m_row;      // the mirrored parameter row
        double m_value; // its value after the write (a switch or mode: its mode)
        bool m_mode;
    } cases[] = {
        {"PullIterationCount", 50, 30, 0, 30, false},  {"FootBottomToAnkle", 0, 0.01, 45, 0.01, false},
        {"Posture", 1, 1, 1, 1, false},                {"ForceActorSpace", 2, 1, 2, 1, true},
        {"ScaleCompensationMode", 2, 2, 3, 2, true},   {"Weight", 250, 250, -1, 0, false},
        {"MassCenterCompensation", 5, 5, 7, 0, false}, {"HipsTOffset", 0, 0, -1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_name);
        const int index = Index(c.m_name);
        ASSERT_GE(index, 0);
        // The animatable ones too: their channels are not made yet.
        ASSERT_EQ(nullptr, m_set->GetPropertyIfMade(index));
        // The row's value is kept for the read-only case. MassCenterCompensation must not pass its
        // 5 on, so its row has to equal this value, and the m_value of that case is not used.
        const double before = c.m_row < 0 ? 0 : Parameters().GetValue(c.m_row);
        // The last two numbers matter for HipsTOffset alone, where the count is 3. The other cases
        // pass a count of 1, so just the first number is taken.
        const double vector[3] = {c.m_written, 2, 3};
        const int count = std::strcmp(c.m_name, "HipsTOffset") == 0 ? 3 : 1;
        ASSERT_TRUE(m_set->SetPropertyValues(index, vector, count));
        EXPECT_EQ(nullptr, m_set->GetPropertyIfMade(index));
        // GetProperty makes the property in the other character, which is the point of the
        // comparison. Calling it on m_set would make the row under test and break the check just
        // above for later readers of that row.
        KProperty* typed = other->GetProperties()->GetProperty(index);
        ASSERT_NE(nullptr, typed);
        ASSERT_TRUE(count == 1 ? typed->SetAsDouble(c.m_written) : typed->SetFromValues(vector, count));
        double read[3] = {};
        double typedRead[3] = {};
        EXPECT_EQ(count, m_set->GetPropertyValues(index, read, 3));
        EXPECT_EQ(count, typed->GetValues(typedRead, 3));
        EXPECT_EQ(c.m_read, read[0]);
        EXPECT_EQ(std::vector<double>(typedRead, typedRead + count), std::vector<double>(read, read + count));
        if (c.m_row >= 0) {
            // Switches and mode properties are mirrored into the row's mode, the others into its
            // value. ForceActorSpace written as 2 reads 1 through the values and gives mode 1, and
            // both characters must agree on that.
            const double mine = c.m_mode ? Parameters().GetMode(c.m_row) : Parameters().GetValue(c.m_row);
            const double theirs = c.m_mode ? other->GetParameters().GetMode(c.m_row) : other->GetParameters().GetValue(c.m_row);
            EXPECT_EQ(theirs, mine);
            EXPECT_EQ(std::strcmp(c.m_name, "MassCenterCompensation") == 0 ? before : c.m_value, mine);
        }
    }
    // The accessors read the cells the rows and the made properties share; a byte stays a byte.
    EXPECT_EQ(30.0, m_set->GetPullIterationCount());
    EXPECT_TRUE(m_set->SetByte(Index("ForceActorSpace"), 2));
    EXPECT_EQ(2, m_set->GetForceActorSpace());
    // Property makes the property at this point. As a bool it reads 1, but the shared byte must
    // come through unchanged, which is why GetForceActorSpace is asked for 2 again afterwards.
    EXPECT_EQ(1, Property("ForceActorSpace")->GetAsInt());
    EXPECT_EQ(2, m_set->GetForceActorSpace());
    // After the property is made, a typed write is still limited, from -5 to 0, and the limited
    // value reaches both the accessor and parameter row 0.
    ASSERT_TRUE(Property("PullIterationCount")->SetAsDouble(-5));
    EXPECT_EQ(0.0, m_set->GetPullIterationCount());
    EXPECT_EQ(0.0, Parameters().GetValue(0));
}

// A connection to a link list is made by name, as a reader makes it: only that list is made, and
// it sets the link; the others stay rows, answered as not made.
TEST_F(KFbxCharacterPropertiesTest, OnlyTheLinkListsConnectedAreMade) {
    KFbxNode* hips = m_manager->CreateNode("Hips");
    KProperty* list = m_set->FindPropertyByName("HipsLink");
    ASSERT_NE(nullptr, list);
    // The tag is the link id the list stands for, here 0. It is how a connection made by name
    // finds the character link to set.
    EXPECT_EQ(0u, list->GetTag());
    ASSERT_TRUE(list->ConnectSrc(hips->GetPropertyHandler()));
    EXPECT_EQ(hips, m_character->GetCharacterLinkNode(0));
    EXPECT_EQ(list, m_set->GetMadeLinkList(0));
    int made = 0;
    for (int i = 0; i < KFbxCharacterProperties::kLinkPropertyCount; ++i) {
        // GetPropertyIfMade asks without making. Looping with GetProperty or GetLinkProperty would
        // risk making the lists being counted.
        made += m_set->GetPropertyIfMade(KFbxCharacterProperties::kTypedCount + i) ? 1 : 0;
    }
    EXPECT_EQ(1, made);
    EXPECT_EQ(nullptr, m_set->GetMadeLinkList(1));
    KFbxCharacterLink link;
    link.m_node = hips;
    // The other direction: setting a link that holds a node on the character must connect the node
    // to the link's list. An empty link has nothing to connect, so for id 2 the call succeeds and
    // the list stays unmade.
    ASSERT_TRUE(m_character->SetCharacterLink(1, link, true));
    EXPECT_TRUE(m_character->GetLinkProperty(1)->IsConnectedSrc(hips->GetPropertyHandler()));
    ASSERT_TRUE(m_character->SetCharacterLink(2, KFbxCharacterLink(), true));
    EXPECT_EQ(nullptr, m_set->GetMadeLinkList(2));
}

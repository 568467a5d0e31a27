// Tests of the character property set: its layout, enumeration texts, limits and the mirroring of parameters.
#include "character/KFbxCharacterProperties.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "character/KFbxCharacter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxTakeNode.h"
#include "animation/KFCurveNode.h"

namespace {

class KFbxCharacterPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_manager.reset(KFbxManager::Create());
        m_scene = m_manager->CreateScene();
        m_character = static_cast<KFbxCharacter*>(m_scene->GetCharacter(m_scene->CreateCharacter("Hero")));
        ASSERT_NE(m_character, nullptr);
        m_set = m_character->GetProperties();
    }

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
    EXPECT_EQ(readOnly, 75);
    EXPECT_EQ(animatable, 100);
    EXPECT_TRUE(Property("SyncMode")->GetFlag(1));
}

TEST_F(KFbxCharacterPropertiesTest, LinkPropertiesByLinkId) {
    KString name;
    int made = 0;
    for (int id = 0; id < KFbxCharacter::kLinkCount; ++id) {
        KPropertyObjectList* property = m_character->GetLinkProperty(id);
        if (!GetCharacterLinkName(id, name)) {
            EXPECT_EQ(property, nullptr) << id;
            continue;
        }
        ASSERT_NE(property, nullptr) << id;
        EXPECT_EQ(m_set->GetProperty(191 + made), property);
        EXPECT_EQ(property->GetTag(), static_cast<uint32_t>(id));
        EXPECT_EQ(std::string(property->GetName()), std::string(name.Buffer()) + "Link");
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
        EXPECT_TRUE(m_set->GetVector(Index(name)) == KFbxVector4(0, 0, 0, 1)) << name;
        KFbxVector4 value;
        ASSERT_TRUE(Property(name)->Get(value));
        EXPECT_EQ(value[3], 1.0);
    }
}

TEST_F(KFbxCharacterPropertiesTest, SettersLimitAndPassOnToTheirRow) {
    struct Case {
        const char* property;
        double sent;
        double read;
        int row;  // -1: no parameter changes
    };
    const Case cases[] = {
        {"PullIterationCount", -5, 0, 0},      {"PullIterationCount", 50, 30, 0},
        {"PullIterationCount", 12.5, 12.5, 0}, {"FootBottomToAnkle", 0, 0.01, 45},
        {"FootBottomToAnkle", 5000, 1000, 45}, {"FootBottomToAnkle", 1000, 1000, 45},
        {"HandContactSize", 0.01, 0.01, 62},   {"LeftHandThumbTip", 0.001, 0.01, 141},
        {"RightFootExtraFingerTip", 2000, 1000, 164}, {"Weight", 250, 250, -1},
        {"ScaleCompensation", -3000, -3000, -1}, {"LeftUpLegRoll", 30, 30, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        KFbxCharacterParameters before = Parameters();
        // Through the property system and through the accessor alike.
        ASSERT_TRUE(Property(c.property)->SetAsDouble(c.sent));
        EXPECT_EQ(m_set->GetDouble(Index(c.property)), c.read);
        EXPECT_EQ(Property(c.property)->GetAsDouble(), c.read);
        ASSERT_TRUE(m_set->SetDouble(Index(c.property), c.sent));
        EXPECT_EQ(m_set->GetDouble(Index(c.property)), c.read);
        for (int row = 0; row < KFbxCharacterParameterTable::kRowCount; ++row) {
            EXPECT_EQ(Parameters().GetValue(row), row == c.row ? c.read : before.GetValue(row)) << row;
        }
    }
}

TEST_F(KFbxCharacterPropertiesTest, SwitchesModesAndEnumerationsPassOn) {
    const int forceActorSpace = Index("ForceActorSpace");
    ASSERT_TRUE(m_set->SetByte(forceActorSpace, 2));
    EXPECT_EQ(m_set->GetByte(forceActorSpace), 2);
    EXPECT_EQ(Parameters().GetMode(2), 1);
    ASSERT_TRUE(m_set->SetByte(forceActorSpace, 0));
    EXPECT_EQ(Parameters().GetMode(2), 0);
    ASSERT_TRUE(Property("MirrorMode")->Set(true));
    EXPECT_EQ(Parameters().GetMode(125), 1);

    const int scaleMode = Index("ScaleCompensationMode");
    ASSERT_TRUE(m_set->SetEnum(scaleMode, 5));
    EXPECT_EQ(m_set->GetEnum(scaleMode), 5);
    EXPECT_EQ(Parameters().GetMode(3), 1);
    ASSERT_TRUE(Property("ScaleCompensationMode")->SetAsInt(2));
    EXPECT_EQ(Parameters().GetMode(3), 2);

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

TEST_F(KFbxCharacterPropertiesTest, ReadOnlyPropertiesTakeTypedValuesWithoutMirroring) {
    KProperty* property = Property("MassCenterCompensation");
    ASSERT_TRUE(property->GetFlag(KProperty::kFlagReadOnly));
    ASSERT_TRUE(property->SetAsDouble(42.0));
    EXPECT_EQ(m_set->GetDouble(Index("MassCenterCompensation")), 42.0);
    EXPECT_EQ(Parameters().GetValue(7), 80.0);
    ASSERT_TRUE(Property("HipsTOffset")->Set(KFbxVector4(1, 2, 3, 9)));
    EXPECT_TRUE(m_set->GetVector(Index("HipsTOffset")) == KFbxVector4(1, 2, 3, 1));
}

TEST_F(KFbxCharacterPropertiesTest, PullReadsTheCharactersParameters) {
    KFbxCharacterParameters& parameters = Parameters();
    parameters.SetValue(0, 7.0);
    parameters.SetValue(53, 2.9);
    parameters.SetMode(44, 1);
    parameters.SetValue(7, 33.0);
    parameters.SetValue(38, 1.0);
    parameters.SetValue(39, 2.0);
    parameters.SetValue(40, 3.0);
    parameters.SetMode(76, 2);
    parameters.SetValue(3, 55.0);
    m_set->UpdateFromCharacter();
    EXPECT_EQ(m_set->GetDouble(Index("PullIterationCount")), 7.0);
    EXPECT_EQ(m_set->GetEnum(Index("FootFloorPivot")), 2);
    EXPECT_EQ(m_set->GetByte(Index("FootFloorContact")), 1);
    EXPECT_EQ(m_set->GetDouble(Index("MassCenterCompensation")), 33.0);
    EXPECT_TRUE(m_set->GetVector(Index("HipsTOffset")) == KFbxVector4(1, 2, 3, 1));
    EXPECT_EQ(m_set->GetEnum(Index("OrientationDampingMode")), 2);
    EXPECT_EQ(parameters.GetMode(76), 2);
    EXPECT_EQ(m_set->GetDouble(Index("ScaleCompensation")), 0.0);
}

TEST_F(KFbxCharacterPropertiesTest, OtherObjectListsChangeNothingInTheCharacter) {
    KFbxNode* node = m_manager->CreateNode("Hips");
    for (int list : {KFbxCharacterProperties::kSourceObject, KFbxCharacterProperties::kActor,
                     KFbxCharacterProperties::kCharacter}) {
        ASSERT_TRUE(m_set->GetObjectList(list)->Add(node->GetPropertyHandler())) << list;
    }
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
    for (int id = 0; id < KFbxCharacter::kLinkCount; ++id) {
        EXPECT_EQ(m_character->GetCharacterLinkNode(id), nullptr);
    }
    EXPECT_EQ(m_set->GetObjectList(KFbxCharacterProperties::kActor)->GetObjectAt(0), node->GetPropertyHandler());
    EXPECT_EQ(m_set->GetObjectList(5), nullptr);
}

TEST_F(KFbxCharacterPropertiesTest, AnimatablePropertiesHaveChannels) {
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

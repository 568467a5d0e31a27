// Tests of KFbxNodeProperties and the node's pivot sets: order and defaults of the 54
// properties, names of the enumerations, the switch of pivot set 0, the index rule.
#include "scene/KFbxNodeProperties.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/KClassId.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

using KFbxNodePropertiesTest = scenetest::NodeFixture;

TEST_F(KFbxNodePropertiesTest, ANewNodeHasTheFiftyFourPropertiesInFileOrder) {
    const char* const names[] = {
        "QuaternionInterpolate", "RotationOffset", "RotationPivot", "RotationPivotUpdateOffset",
        "ScalingOffset", "ScalingPivot", "ScalingPivotUpdateOffset", "TranslationActive", "TranslationMin",
        "TranslationMax", "TranslationMinX", "TranslationMinY", "TranslationMinZ", "TranslationMaxX",
        "TranslationMaxY", "TranslationMaxZ", "RotationOrder", "RotationSpaceForLimitOnly",
        "RotationStiffnessX", "RotationStiffnessY", "RotationStiffnessZ", "AxisLen", "PreRotation",
        "PostRotation", "RotationActive", "RotationMin", "RotationMax", "RotationMinX", "RotationMinY",
        "RotationMinZ", "RotationMaxX", "RotationMaxY", "RotationMaxZ", "InheritType", "ScalingActive",
        "ScalingMin", "ScalingMax", "ScalingMinX", "ScalingMinY", "ScalingMinZ", "ScalingMaxX",
        "ScalingMaxY", "ScalingMaxZ", "GeometricTranslation", "GeometricRotation", "GeometricScaling",
        "LookAtProperty", "UpVectorProperty", "Show", "NegativePercentShapeSupport", "Lcl Translation",
        "Lcl Rotation", "Lcl Scaling", "Visibility"};
    KFbxNodeProperties* set = Node("N")->GetProperties();
    // Stops the test when the count differs, since the loop below indexes both the set and the 54
    // names.
    ASSERT_EQ(set->GetPropertyCount(), 54);
    for (int i = 0; i < 54; ++i) {
        EXPECT_STREQ(set->GetProperty(i)->GetName(), names[i]) << i;
        // Just the last four are animatable: indices 50 to 52 are the three "Lcl" properties and
        // 53 is "Visibility".
        EXPECT_EQ(set->GetProperty(i)->IsAnimatable(), i >= 50) << i;
    }
    // These indices follow the list above: 16 is "RotationOrder", 46 "LookAtProperty", 3
    // "RotationPivotUpdateOffset" and 53 "Visibility".
    EXPECT_EQ(set->GetProperty(16)->GetDataTypeCode(), KProperty::kTypeEnum);
    EXPECT_EQ(set->GetProperty(46)->GetDataTypeCode(), KProperty::kTypeObject);
    EXPECT_TRUE(set->GetProperty(3)->GetFlag(KProperty::kFlagSkipPositional));
    EXPECT_TRUE(set->GetProperty(53)->GetFlag(KProperty::kFlagMarked));
    EXPECT_TRUE(set->IsA(KClassIds::KFbxNodeProperties));
    EXPECT_TRUE(set->IsA(KClassIds::KFbxPropertyHandler));
    EXPECT_STREQ(set->GetClassName(), "KFbxNodeProperties");

    EXPECT_TRUE(set->m_show.GetCachedValue());
    EXPECT_TRUE(set->m_negativePercentShapeSupport.GetCachedValue());
    EXPECT_EQ(set->m_geometricScaling.GetCachedValue()[1], 1.0);
    KFbxVector4 scaling;
    // The animatable properties are held by pointer and read here through Get into a variable,
    // unlike the ones above with their cached values.
    set->m_lclScaling->Get(scaling);
    EXPECT_EQ(scaling[2], 1.0);
    double visibility = 0.0;
    set->m_visibility->Get(visibility);
    EXPECT_EQ(visibility, 1.0);
    EXPECT_EQ(set->GetOwner(), set->GetNode());
}

TEST_F(KFbxNodePropertiesTest, EnumerationNames) {
    EXPECT_STREQ(KFbxNodeProperties::RotationOrderName(0), "Euler XYZ");
    EXPECT_STREQ(KFbxNodeProperties::RotationOrderName(6), "Spheric XYZ");
    // Orders run from 0 to 6, so 7 is the first past the end. Both name functions return null for
    // a number out of range, and a caller must check for it before using the text.
    EXPECT_EQ(KFbxNodeProperties::RotationOrderName(7), nullptr);
    EXPECT_STREQ(KFbxNodeProperties::InheritTypeName(0), "RrSs");
    EXPECT_STREQ(KFbxNodeProperties::InheritTypeName(1), "RSrs");
    EXPECT_STREQ(KFbxNodeProperties::InheritTypeName(2), "Rrs");
    EXPECT_EQ(KFbxNodeProperties::InheritTypeName(-1), nullptr);
}

TEST_F(KFbxNodePropertiesTest, PivotSetsStartAsReferenceAndTakeOnlyIndexZeroAndOne) {
    KFbxNode* node = Node("N");
    for (int index : {0, 1}) {
        int state = -1;
        node->GetPivotState(index, state);
        EXPECT_EQ(state, KFbxPivotSet::kReference);
        EXPECT_EQ(node->GetGeometricScaling(index)[0], 1.0);
    }
    // Writes to a pivot set other than 0 and 1 are dropped without an error, on either side of the
    // range.
    node->SetRotationOrder(2, 5);
    node->SetPivotState(-1, 0);
    // 42 is neither a rotation order nor -1, so finding it afterwards shows that the getter with
    // an out parameter leaves it alone on a bad index. The form that returns its result gives -1
    // instead.
    int order = 42;
    node->GetRotationOrder(2, order);
    EXPECT_EQ(order, 42);
    EXPECT_EQ(node->GetRotationOrder(2), -1);
    EXPECT_EQ(node->GetPivotSet(2), nullptr);
    // A write through a bad index's reference reaches no pivot set.
    node->GetRotationPivot(5) = KFbxVector4(7.0, 7.0, 7.0, 1.0);
    EXPECT_EQ(node->GetRotationPivot(0)[0], 0.0);
    EXPECT_EQ(node->GetRotationPivot(1)[0], 0.0);

    node->GetRotationPivot(1) = KFbxVector4(3.0, 0.0, 0.0, 1.0);
    EXPECT_EQ(node->GetRotationPivot(1)[0], 3.0);
    node->SetPreRotation(0, KFbxVector4(1.0, 2.0, 3.0, 1.0));
    EXPECT_EQ(node->GetPreRotation(0)[1], 2.0);
}

TEST_F(KFbxNodePropertiesTest, EachPivotAccessorReachesItsOwnFieldOfTheSetNamed) {
    KFbxNode* node = Node("N");
    // A distinct value through each writer into set 1 (the geometric ones straight into the set).
    node->GetRotationOffset(1) = KFbxVector4(1.0, 0.0, 0.0, 1.0);
    // The nine vectors get different X values, from 1 to 9, so an accessor wired to a neighbour's
    // field would return another number.
    node->GetRotationPivot(1) = KFbxVector4(2.0, 0.0, 0.0, 1.0);
    node->SetPreRotation(1, KFbxVector4(3.0, 0.0, 0.0, 1.0));
    node->SetPostRotation(1, KFbxVector4(4.0, 0.0, 0.0, 1.0));
    node->GetScalingOffset(1) = KFbxVector4(5.0, 0.0, 0.0, 1.0);
    node->GetScalingPivot(1) = KFbxVector4(6.0, 0.0, 0.0, 1.0);
    // kActive is 0, as the table below expects, and a set starts as kReference, so this write
    // makes a visible difference.
    node->SetPivotState(1, KFbxPivotSet::kActive);
    node->SetRotationOrder(1, 4);
    node->SetUseRotationSpaceForLimitOnly(1, true);
    KFbxPivotSet& set = *node->GetPivotSet(1);
    set.m_geometricTranslation = KFbxVector4(7.0, 0.0, 0.0, 1.0);
    set.m_geometricRotation = KFbxVector4(8.0, 0.0, 0.0, 1.0);
    set.m_geometricScaling = KFbxVector4(9.0, 0.0, 0.0, 1.0);
    // m_field is read straight from the set and m_accessor through the node. Holding both against
    // one expected number tells a writer that hit the wrong field from a getter that reads the
    // wrong one.
    struct Read {
        const char* m_what;
        double m_field;
        double m_accessor;
        double m_expected;
    };
    // The values are copied while the array is built, so the writes to the set have to come before
    // it.
    const Read reads[] = {
        {"rotation offset", set.m_rotationOffset[0], node->GetRotationOffset(1)[0], 1.0},
        {"rotation pivot", set.m_rotationPivot[0], node->GetRotationPivot(1)[0], 2.0},
        {"pre-rotation", set.m_preRotation[0], node->GetPreRotation(1)[0], 3.0},
        {"post-rotation", set.m_postRotation[0], node->GetPostRotation(1)[0], 4.0},
        {"scaling offset", set.m_scalingOffset[0], node->GetScalingOffset(1)[0], 5.0},
        {"scaling pivot", set.m_scalingPivot[0], node->GetScalingPivot(1)[0], 6.0},
        {"geometric translation", set.m_geometricTranslation[0], node->GetGeometricTranslation(1)[0], 7.0},
        {"geometric rotation", set.m_geometricRotation[0], node->GetGeometricRotation(1)[0], 8.0},
        {"geometric scaling", set.m_geometricScaling[0], node->GetGeometricScaling(1)[0], 9.0},
        {"state", static_cast<double>(set.m_pivotState), static_cast<double>(node->GetPivotState(1)), 0.0},
        {"order", static_cast<double>(set.m_rotationOrder), static_cast<double>(node->GetRotationOrder(1)), 4.0},
        {"limits only", set.m_rotationSpaceForLimitOnly ? 1.0 : 0.0,
         node->GetUseRotationSpaceForLimitOnly(1) ? 1.0 : 0.0, 1.0},
    };
    for (const Read& read : reads) {
        EXPECT_EQ(read.m_field, read.m_expected) << read.m_what;
        EXPECT_EQ(read.m_accessor, read.m_expected) << read.m_what;
    }
    // Set 0 kept its defaults.
    const KFbxPivotSet& other = *node->GetPivotSet(0);
    const KFbxPivotSet defaults;
    // Pointers to members let one loop compare the nine vectors of set 0 with those of a freshly
    // made set; the other three fields are checked after it.
    for (KFbxVector4 KFbxPivotSet::*field :
         {&KFbxPivotSet::m_rotationOffset, &KFbxPivotSet::m_rotationPivot, &KFbxPivotSet::m_preRotation,
          &KFbxPivotSet::m_postRotation, &KFbxPivotSet::m_scalingOffset, &KFbxPivotSet::m_scalingPivot,
          &KFbxPivotSet::m_geometricTranslation, &KFbxPivotSet::m_geometricRotation,
          &KFbxPivotSet::m_geometricScaling}) {
        EXPECT_TRUE(other.*field == defaults.*field);
    }
    EXPECT_EQ(other.m_pivotState, KFbxPivotSet::kReference);
    EXPECT_EQ(other.m_rotationOrder, 0);
    EXPECT_FALSE(other.m_rotationSpaceForLimitOnly);
}

TEST_F(KFbxNodePropertiesTest, PivotSetZeroSwitchesOnOnlyAboveTheThreshold) {
    struct Case {
        const char* m_what;
        // Z of the rotation pivot. 5e-7 must not switch the set on and 2e-6 must, so the threshold
        // lies between them.
        double m_pivotZ;
        KFbxVector4 m_scaling;
        int m_order;
        bool m_switches;
    };
    const Case cases[] = {
        {"nothing", 0.0, KFbxVector4(1, 1, 1, 1), 0, false},
        {"pivot 5e-7", 5e-7, KFbxVector4(1, 1, 1, 1), 0, false},
        {"pivot 2e-6", 2e-6, KFbxVector4(1, 1, 1, 1), 0, true},
        {"rotation order 6", 0.0, KFbxVector4(1, 1, 1, 1), 6, true},
        {"geometric scaling", 0.0, KFbxVector4(1, 2, 1, 1), 0, true},
    };
    for (const Case& c : cases) {
        KFbxNode* node = Node("N");
        KFbxNodeProperties* set = node->GetProperties();
        // Marks set 1 with nines, to tell afterwards whether the update reset it or left it alone.
        node->GetRotationPivot(1) = KFbxVector4(9.0, 9.0, 9.0, 1.0);
        set->m_rotationPivot.SetCachedValue(KFbxVector4(0.0, 0.0, c.m_pivotZ, 1.0));
        set->m_geometricScaling.SetCachedValue(c.m_scaling);
        set->m_rotationOrder.SetCachedValue(c.m_order);
        node->UpdatePivotsAndLimitsFromProperties();
        EXPECT_EQ(node->GetPivotState(0), c.m_switches ? KFbxPivotSet::kActive : KFbxPivotSet::kReference)
            << c.m_what;
        // Set 1 goes back to its defaults when set 0 switches on.
        EXPECT_EQ(node->GetRotationPivot(1)[0], c.m_switches ? 0.0 : 9.0) << c.m_what;
        // Once on, set 0 holds the values of the properties: for "pivot 2e-6" its pivot Z reads
        // exactly 2e-6 and its order 0.
        if (c.m_switches) {
            EXPECT_EQ(node->GetRotationPivot(0)[2], c.m_pivotZ) << c.m_what;
            EXPECT_EQ(node->GetRotationOrder(0), c.m_order) << c.m_what;
            EXPECT_EQ(node->GetPivotState(1), KFbxPivotSet::kReference) << c.m_what;
        }
    }
}

// Writes down the state events that reach it, as the peer of a set or as the plug that owns it.
class StateJournal : public KObject, public KObjectPeer {
public:
    // With two base classes the KObjectPeer part can lie at another address than the object
    // itself. As the result is a void pointer, the cast has to come first, or the caller would use
    // the wrong address. Other ids go to KObject.
    void* QueryInterface(uint32_t id, void* extra) override {
        return id == kInterfaceId ? static_cast<KObjectPeer*>(this) : KObject::QueryInterface(id, extra);
    }
    // The way an event arrives when the journal owns the set as a plug. It is written down, then
    // passed on to KObject, whose answer is returned, so listening does not change the outcome.
    bool NotifyState(const KPlugChain* chain, int event, KPlug* plug, const void* word1, const void* word2,
                     const void* word3) override {
        Write(event, word1);
        return KObject::NotifyState(chain, event, plug, word1, word2, word3);
    }
    void OnPeerStateEvent(const KPlugChain*, int event, KPlug*, const void* word1, const void*, const void*) override {
        Write(event, word1);
    }
    // Value, connection and object events leave no entry, so the text holds state events alone.
    void OnPeerValueEvent(const KPlugChain*, int, KPlug*, const void*, const void*, const void*) override {}
    bool OnPeerConnectionEvent(const KPlugChain*, int, KPlug*, int, KPlug*, uint32_t, KPlug*) override { return true; }
    void OnPeerObjectEvent(const KPlugHandle&, int, const KPlugHandle&, const char*, int) override {}

    // Entries in order of arrival, each a number, "=", the text and a space, such as
    // "27=PreferedAngleX ".
    std::string m_heard;

private:
    // Reads word1 as a C string, which holds only for events that carry text there; null gives an
    // empty text.
    void Write(int event, const void* word1) {
        m_heard += std::to_string(event) + "=" + (word1 ? static_cast<const char*>(word1) : "") + " ";
    }
};

// A property created on a node's set is announced by the rename's state events to whoever
// listens, the set's peer or the plug that owns the set; with nobody listening it is made alike.
TEST_F(KFbxNodePropertiesTest, ACreatedPropertyIsAnnouncedToThePeerAndTheOwnerPlug) {
    for (const char* listener : {"none", "peer", "owner"}) {
        SCOPED_TRACE(listener);
        // Made anew for each listener, so nothing is heard at the start. It dies at the end of the
        // pass, while the set belongs to a node made by the fixture.
        StateJournal journal;
        KFbxNodeProperties* set = Node("N")->GetProperties();
        if (listener == std::string("peer")) {
            set->SetPeer(journal.GetHandle());
        } else if (listener == std::string("owner")) {
            ASSERT_TRUE(set->KPlug::SetOwner(&journal));
        }
        KProperty* created = set->CreateProperty("PreferedAngleX", KProperty::kTypeDouble, nullptr, true, false);
        ASSERT_NE(created, nullptr);
        EXPECT_STREQ(created->GetName(), "PreferedAngleX");
        EXPECT_TRUE(created->IsAnimatable());
        // A created property goes to the end, so the 54 made with the set keep their indices.
        EXPECT_EQ(set->GetProperty(set->GetPropertyCount() - 1), created);
        // Creation raises both events, 27 before 28, once each and already with the new name. The
        // peer and the owner hear the same text.
        EXPECT_EQ(journal.m_heard, listener == std::string("none") ? "" : "27=PreferedAngleX 28=PreferedAngleX ");
        // The set still forgets an animatable property that dies.
        set->m_visibility->Destroy();
        // The set clears its pointer when the property is destroyed; otherwise m_visibility would
        // point to a dead object.
        EXPECT_EQ(set->m_visibility, nullptr);
        // Both links are cut before the journal goes out of scope, or the set could call a
        // destroyed listener.
        set->SetPeer(KPlugHandle());
        set->KPlug::SetOwner(nullptr);
    }
}

TEST_F(KFbxNodePropertiesTest, ResetLeavesTheTargetsShowAndTransform) {
    KFbxNode* node = Node("N");
    KFbxNode* target = Node("T");
    node->SetTarget(target);
    KFbxNodeProperties* set = node->GetProperties();
    // The default is true, so finding false after the reset shows that "Show" was left alone.
    set->m_show.SetCachedValue(false);
    set->m_axisLen.SetCachedValue(3.0);
    set->m_inheritType.SetCachedValue(2);
    node->SetLclTranslation(KFbxVector4(1.0, 1.0, 1.0, 1.0));
    node->SetPivotState(0, KFbxPivotSet::kActive);
    // A pivot set once made is reset where it is: the set asked for before stays the node's.
    const KFbxPivotSet* made = node->GetPivotSet(0);
    node->ResetProperties();
    EXPECT_EQ(node->GetPivotSet(0), made);
    EXPECT_EQ(set->m_axisLen.GetCachedValue(), 0.0);
    EXPECT_EQ(node->GetTransformInheritType(), 0);
    EXPECT_FALSE(set->m_show.GetCachedValue());
    EXPECT_EQ(node->GetTarget(), target);
    EXPECT_EQ(node->GetLclTranslation()[0], 1.0);
    // The pivot set keeps its address but not its contents: the state set to kActive above is back
    // at its start.
    EXPECT_EQ(node->GetPivotState(0), KFbxPivotSet::kReference);
}

}  // namespace

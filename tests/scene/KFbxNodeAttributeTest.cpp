// Tests of the node attributes: types, names and flags, property sets, the marker's channels
// following its type, the skeleton's rules, and attributes deleted while attached.
#include "scene/KFbxNodeAttribute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxTakeNode.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

using KFbxNodeAttributeTest = scenetest::NodeFixture;

// Copies the flags into a vector of std::string, which gtest can compare and print whole.
std::vector<std::string> Flags(const KFbxNodeAttribute* attribute) {
    const KStringList list = attribute->GetTypeFlags();
    std::vector<std::string> flags;
    for (int i = 0; i < list.GetCount(); ++i) {
        flags.emplace_back(list.GetStringAt(i));
    }
    return flags;
}

using Strings = std::vector<std::string>;

TEST_F(KFbxNodeAttributeTest, TypesNamesAndFlags) {
    KFbxNull* null = m_manager->CreateNull();
    KFbxOpticalReference* optical = m_manager->CreateOpticalMarker();
    KFbxShape* shape = m_manager->CreateShape();
    KFbxMarker* marker = m_manager->CreateMarker();
    ASSERT_TRUE(null && optical && shape && marker);
    EXPECT_EQ(null->GetAttributeType(), KFbxNodeAttribute::kNull);
    EXPECT_STREQ(null->GetTypeName().Buffer(), "Null");
    EXPECT_EQ(Flags(null), Strings{"Null"});
    // The optical reference answers with a type and a name of its own but shares its flag with the
    // marker, so code that selects by flag meets both classes.
    EXPECT_EQ(optical->GetAttributeType(), 10);
    EXPECT_STREQ(optical->GetTypeName().Buffer(), "Optical");
    EXPECT_EQ(Flags(optical), Strings{"Marker"});
    // A shape reports type 0, an empty name and no flags, so none of these can be used to
    // recognise one.
    EXPECT_EQ(shape->GetAttributeType(), 0);
    EXPECT_STREQ(shape->GetTypeName().Buffer(), "");
    EXPECT_TRUE(Flags(shape).empty());
    EXPECT_EQ(marker->GetAttributeType(), 2);
    EXPECT_STREQ(marker->GetTypeName().Buffer(), "Marker");
    EXPECT_EQ(Flags(marker), Strings{"Marker"});
    // Four objects were made, but the manager counts shapes apart from the other attributes, which
    // gives 3 and 1.
    EXPECT_EQ(m_manager->GetNodeAttributeCount(), 3);
    EXPECT_EQ(m_manager->GetShapeCount(), 1);

    // Indexed by the marker type. Type 4 has no name of its own and falls back to "Marker", the
    // same as type 0.
    const char* names[] = {"Marker", "OpticalMarker", "IKEffector", "FKEffector", "Marker"};
    for (int type = 0; type < 5; ++type) {
        marker->SetType(type);
        EXPECT_STREQ(marker->GetTypeName().Buffer(), names[type]);
    }
}

TEST_F(KFbxNodeAttributeTest, PropertySetsAndDefaults) {
    KFbxNull* null = m_manager->CreateNull();
    EXPECT_EQ(null->GetSize(), 100.0);
    EXPECT_FALSE(null->GetSizeChanged());
    // The changed flag starts false at the default of 100 and turns true once a size is set.
    null->SetSize(5.0);
    EXPECT_TRUE(null->GetSizeChanged());
    EXPECT_STREQ(null->GetProperties()->GetClassName(), "KFbxNullProperties");

    KFbxMarker* marker = m_manager->CreateMarker();
    KArray<KProperty*> properties;
    marker->AppendProperties(properties);
    // The loop below compares by index, so the order in which the marker appends its properties is
    // part of what is tested, as well as their names.
    ASSERT_EQ(properties.GetCount(), 5);
    const char* names[] = {"Look", "Size", "Color", "ShowLabel", "IKPivot"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(properties[i]->GetName(), names[i]);
    }
    EXPECT_EQ(marker->GetColor(), KFbxColor(1.0, 0.0, 0.0, 1.0));
    marker->SetColor(KFbxColor(0.0, 0.5, 1.0, 0.2));
    // The alpha of 0.2 is not kept: the marker's colour reads back with alpha 1.0.
    EXPECT_EQ(marker->GetColor(), KFbxColor(0.0, 0.5, 1.0, 1.0));
    marker->SetIKPivot(KFbxVector4(1.0, 2.0, 3.0, 7.0));
    // The pivot likewise drops the 7.0 passed as its fourth component and reads back 1.0.
    EXPECT_EQ(marker->GetIKPivot()[3], 1.0);
    EXPECT_STREQ(KFbxMarkerProperties::LookName(3), "Sphere");
    // Look names end at index 3; the next index answers null, so a caller must check before using
    // the text.
    EXPECT_EQ(KFbxMarkerProperties::LookName(4), nullptr);

    // A node appends its attribute's properties after its own.
    KFbxNode* node = Node("N");
    node->SetNodeAttribute(marker);
    KArray<KProperty*> all;
    node->AppendProperties(all);
    // Of the 59, the marker supplies the 5 listed above and the node the other 54. A property
    // added to either set changes this total.
    EXPECT_EQ(all.GetCount(), 59);
}

TEST_F(KFbxNodeAttributeTest, MarkerChannelsFollowTheMarkerType) {
    KFbxNode* node = Node("N");
    ASSERT_NE(node->AddTakeNode("Take 001"), nullptr);
    KFbxMarker* marker = m_manager->CreateMarker();
    node->SetNodeAttribute(marker);
    // Looks a channel up by name in one take. Take 0 is the "Default" take and take 1 is "Take
    // 001"; going through the root curve node also makes the default channels if they are not made
    // yet.
    auto has = [node](int take, const char* channel) {
        return node->GetTakeNode(take)->GetRootCurveNode()->Find(channel) != nullptr;
    };
    EXPECT_FALSE(has(0, "Occlusion"));

    // The marker is already attached, so changing its type has to add the channel to every take of
    // the node, not just to the default one.
    marker->SetType(KFbxMarker::kOptical);
    for (int take : {0, 1}) {
        EXPECT_TRUE(has(take, "Occlusion"));
    }
    // Changing from one special type to another removes the old type's channel as well as adding
    // the two new ones.
    marker->SetType(KFbxMarker::kIKEffector);
    for (int take : {0, 1}) {
        EXPECT_FALSE(has(take, "Occlusion"));
        EXPECT_TRUE(has(take, "IK Reach Translation"));
        EXPECT_TRUE(has(take, "IK Reach Rotation"));
    }
    // Writes the "Default" take only: the reach there becomes 0.5 while the channel in "Take 001"
    // stays at 0.0.
    marker->SetDefaultIKReachRotation(0.5);
    EXPECT_EQ(node->GetDefaultTakeNode()->GetIKReachRotation()->GetValue(), 0.5);
    EXPECT_EQ(node->GetTakeNode(1)->GetIKReachRotation()->GetValue(), 0.0);

    marker->SetType(KFbxMarker::kStandard);
    EXPECT_FALSE(has(0, "IK Reach Rotation"));
    marker->SetDefaultIKReachRotation(0.7);  // nothing for a standard marker
}

TEST_F(KFbxNodeAttributeTest, SkeletonRules) {
    KFbxSkeleton* skeleton = m_manager->CreateSkeleton();
    EXPECT_EQ(skeleton->GetSkeletonType(), KFbxSkeleton::kRoot);
    // A new skeleton is a root, and a root refuses a limb length: the call returns false and the
    // length stays at 1.0.
    EXPECT_FALSE(skeleton->SetLimbLength(3.0));
    EXPECT_EQ(skeleton->GetLimbLength(), 1.0);
    // The flag on the colour property follows the skeleton type: set for a root here, and cleared
    // below once the type is kLimb.
    EXPECT_TRUE(skeleton->GetProperties()->m_color.GetFlag(KProperty::kFlagSkipPositional));
    EXPECT_EQ(Flags(skeleton), (Strings{"Null", "Skeleton", "Root"}));

    skeleton->SetSkeletonType(KFbxSkeleton::kLimb);
    EXPECT_TRUE(skeleton->GetTypeChanged());
    // The same call that failed on the root succeeds now, so the type has to be set before the
    // length.
    EXPECT_TRUE(skeleton->SetLimbLength(3.0));
    EXPECT_EQ(skeleton->GetLimbLength(), 3.0);
    EXPECT_FALSE(skeleton->GetProperties()->m_color.GetFlag(KProperty::kFlagSkipPositional));
    EXPECT_TRUE(skeleton->SetLimbNodeColor(KFbxColor(0.1, 0.2, 0.3)));
    // The colour was built from three components, and its alpha reads back as 1.0.
    EXPECT_EQ(skeleton->GetLimbNodeColor(), KFbxColor(0.1, 0.2, 0.3, 1.0));
    EXPECT_STREQ(skeleton->GetTypeName().Buffer(), "Limb");

    skeleton->SetSkeletonType(KFbxSkeleton::kEffector);
    // An effector refuses a colour but accepts a size, so the two setters do not share one rule
    // about types.
    EXPECT_FALSE(skeleton->SetLimbNodeColor(KFbxColor(0.5, 0.5, 0.5)));
    EXPECT_TRUE(skeleton->SetLimbNodeSize(7.0));
    EXPECT_EQ(skeleton->GetLimbNodeSize(), 7.0);
    // An effector has no name or flags of its own and reports those of a root; only
    // GetSkeletonType can tell them apart.
    EXPECT_STREQ(skeleton->GetTypeName().Buffer(), "Root");
    EXPECT_EQ(Flags(skeleton), (Strings{"Null", "Skeleton", "Root"}));
    skeleton->SetSkeletonType(7);
    // A type the skeleton has no name for gives an empty name and no flags, rather than the
    // root's.
    EXPECT_STREQ(skeleton->GetTypeName().Buffer(), "");
    EXPECT_TRUE(Flags(skeleton).empty());
}

TEST_F(KFbxNodeAttributeTest, DestroyingAttachedAttributesAndNodes) {
    KFbxNode* node = Node("N");
    KFbxMarker* marker = m_manager->CreateMarker();
    // Set before the attach, so it is attaching the marker that gives the node its "Occlusion"
    // channel, whose removal is checked below.
    marker->SetType(KFbxMarker::kOptical);
    node->SetNodeAttribute(marker);
    // Destroying an attached attribute must also clear the node's pointer to it and take its
    // channels out of the node's take.
    EXPECT_TRUE(m_manager->DestroyNodeAttribute(marker));
    EXPECT_EQ(node->GetNodeAttribute(), nullptr);
    EXPECT_EQ(node->GetDefaultTakeNode()->GetRootCurveNode()->Find("Occlusion"), nullptr);
    // The marker no longer exists, so the manager may only compare this pointer with those it
    // holds, never read through it. It finds no match and returns false.
    EXPECT_FALSE(m_manager->DestroyNodeAttribute(marker));

    // A node destroyed with its attribute takes it along; without the flag it is detached.
    KFbxNode* parent = Node("P");
    KFbxNode* child = Node("C");
    parent->AddChild(child);
    child->SetNodeAttribute(m_manager->CreateNull());
    KFbxSkeleton* kept = m_manager->CreateSkeleton();
    parent->SetNodeAttribute(kept);
    // Passing true also destroys the child and both attributes, the skeleton called kept included.
    // Of the three nodes made so far only "N" remains, and no attribute does.
    EXPECT_TRUE(m_manager->DestroyNode(parent, true));
    EXPECT_EQ(m_manager->GetNodeCount(), 1);
    EXPECT_EQ(m_manager->GetNodeAttributeCount(), 0);

    KFbxNode* other = Node("O");
    KFbxSkeleton* skeleton = m_manager->CreateSkeleton();
    other->SetNodeAttribute(skeleton);
    EXPECT_TRUE(m_manager->DestroyNode(other));
    // The surviving skeleton must not keep pointing at the destroyed node, so its node reads null
    // while the manager still counts it.
    EXPECT_EQ(skeleton->GetNode(), nullptr);
    EXPECT_EQ(m_manager->GetNodeAttributeCount(), 1);
}

}  // namespace

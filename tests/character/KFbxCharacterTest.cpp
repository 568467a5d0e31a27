// Tests of the character: its links and their back-references, input, reset, the link template and teardown.
#include "character/KFbxCharacter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "character/KFbxCharacterPose.h"
#include "character/KFbxCharacterProperties.h"
#include "character/KFbxControlSetPlug.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"

namespace {

// Every test gets a fresh fixture object, so it starts with its own manager, scene and character
// named "Hero", and nothing a test links or renames reaches the next one.
class KFbxCharacterTest : public ::testing::Test {
protected:
    // A fatal ASSERT here makes googletest skip the test body, which is why the bodies use m_scene
    // and m_character without checking them again.
    void SetUp() override {
        m_manager.reset(KFbxManager::Create());
        m_scene = m_manager->CreateScene();
        ASSERT_NE(m_scene, nullptr);
        // Creation hands back an index into the scene rather than a pointer; a negative index
        // means failure and must not reach GetCharacter.
        const int index = m_scene->CreateCharacter("Hero");
        ASSERT_GE(index, 0);
        // The downcast is unchecked. It holds because the index came from CreateCharacter just
        // above.
        m_character = static_cast<KFbxCharacter*>(m_scene->GetCharacter(index));
    }

    // Fills in the node alone and leaves the name and offsets at their defaults. Setting a link
    // with this result therefore also overwrites any name or offset the link held before.
    KFbxCharacterLink LinkTo(KFbxNode* node) {
        KFbxCharacterLink link;
        link.m_node = node;
        return link;
    }

    // The one owning pointer of the fixture. Scene, character and nodes are reached through raw
    // pointers and are not deleted by the tests, so those pointers must not be used once the
    // manager is gone.
    std::unique_ptr<KFbxManager> m_manager;
    KFbxScene* m_scene = nullptr;
    KFbxCharacter* m_character = nullptr;
};

TEST_F(KFbxCharacterTest, NewCharacterHasNoInputAndDefaultLinks) {
    // The name reads back with a "Constraint::" prefix although the character was created as plain
    // "Hero".
    EXPECT_STREQ(m_character->GetName(), "Constraint::Hero");
    EXPECT_EQ(m_character->GetType(), KFbxObject::kTypeCharacter);
    EXPECT_STREQ(m_character->GetTypeName().Buffer(), "Character");
    EXPECT_EQ(m_character->GetInputType(), KFbxCharacter::kInputNone);
    EXPECT_EQ(m_character->GetInputSource(), nullptr);
    EXPECT_EQ(m_character->GetTakeNodeCount(), 1);
    // Runs over ids that have no template name too, such as 68 and 88: they are still valid slots
    // that can be read.
    for (int id = 0; id < KFbxCharacter::kLinkCount; ++id) {
        KFbxCharacterLink link;
        ASSERT_TRUE(m_character->GetCharacterLink(id, &link)) << id;
        EXPECT_EQ(link.m_node, nullptr);
        EXPECT_TRUE(link.m_offsetT == KFbxVector4(0, 0, 0, 1));
        EXPECT_TRUE(link.m_offsetR == KFbxVector4(0, 0, 0, 1));
        // Scaling defaults to ones, unlike translation and rotation, so an untouched link scales
        // nothing.
        EXPECT_TRUE(link.m_offsetS == KFbxVector4(1, 1, 1, 1));
    }
    KFbxCharacterLink link;
    // Link ids run from 0 to 190, so 191 is the first one refused.
    EXPECT_FALSE(m_character->GetCharacterLink(191, &link));
}

TEST_F(KFbxCharacterTest, SettingALinkMovesTheBackReference) {
    KFbxNode* first = m_manager->CreateNode("First");
    KFbxNode* second = m_manager->CreateNode("Second");
    KFbxCharacterLink link = LinkTo(first);
    link.m_name = "RightUpLeg";
    link.m_offsetT = KFbxVector4(1, 2, 3, 1);
    EXPECT_TRUE(m_character->SetCharacterLink(5, link, false));
    // The result is the position of the matching record in the node's own list; 0 means it is the
    // first record there.
    EXPECT_EQ(first->FindCharacterLink(m_character, KFbxCharacter::kRecordLink, 5, 0), 0);
    // Giving slot 5 to another node has to remove the record from the old one as well as add the
    // new one. Otherwise the first node would still claim a link that no longer points to it.
    EXPECT_TRUE(m_character->SetCharacterLink(5, LinkTo(second), false));
    EXPECT_EQ(first->GetCharacterLinkCount(), 0);
    EXPECT_EQ(second->FindCharacterLink(m_character, KFbxCharacter::kRecordLink, 5, 0), 0);
    EXPECT_EQ(m_character->GetCharacterLinkNode(5), second);

    // Both ends of the range are refused, and a refused call must not leave a record behind on the
    // node.
    EXPECT_FALSE(m_character->SetCharacterLink(191, LinkTo(first), false));
    EXPECT_FALSE(m_character->SetCharacterLink(-1, LinkTo(first), false));
    EXPECT_EQ(first->GetCharacterLinkCount(), 0);
}

TEST_F(KFbxCharacterTest, ADestroyedNodeLeavesItsLinkEmpty) {
    KFbxNode* node = m_manager->CreateNode("Hips");
    KFbxCharacterLink link = LinkTo(node);
    link.m_name = "Hips";
    ASSERT_TRUE(m_character->SetCharacterLink(0, link, false));
    // Destroying the node has to reach back into the character and null the pointer, or the link
    // would dangle. The name stays, so the link still tells what it was meant for.
    ASSERT_TRUE(m_manager->DestroyNode(node));
    KFbxCharacterLink after;
    ASSERT_TRUE(m_character->GetCharacterLink(0, &after));
    EXPECT_EQ(after.m_node, nullptr);
    EXPECT_STREQ(after.m_name.Buffer(), "Hips");
}

TEST_F(KFbxCharacterTest, LinksReadBackWhateverOrderTheyAreSetInAndANewLinksValuesClearThem) {
    KFbxNode* node = m_manager->CreateNode("Spine");
    // Set out of id order; one offset is -0, which is kept apart from 0.
    const int ids[] = {120, 9, 67, 0, 190};
    for (const int id : ids) {
        KFbxCharacterLink link;
        // The id doubles as a marker: link 120 gets the translation (120, -0, 0, 1). For id 0 the
        // first component equals the default, so the sign of the second is what shows that the
        // link was stored.
        link.m_offsetT = KFbxVector4(id, -0.0, 0, 1);
        ASSERT_TRUE(m_character->SetCharacterLink(id, link, false)) << id;
    }
    // Replaces the whole link, so slot 9 loses its marker: its first component goes from 9 to 0
    // and its second from -0 to plain 0.
    ASSERT_TRUE(m_character->SetCharacterLink(9, LinkTo(node), false));
    for (const int id : ids) {
        KFbxCharacterLink link;
        ASSERT_TRUE(m_character->GetCharacterLink(id, &link));
        EXPECT_EQ(link.m_node, id == 9 ? node : nullptr) << id;
        EXPECT_EQ(link.m_offsetT[0], id == 9 ? 0.0 : id) << id;
        // Equality treats -0 and 0 as the same number, so signbit is needed to tell them apart.
        EXPECT_EQ(std::signbit(link.m_offsetT[1]), id != 9) << id;
    }
    // A link given a new link's values reads as one; its node's record goes.
    for (const int id : ids) {
        ASSERT_TRUE(m_character->SetCharacterLink(id, KFbxCharacterLink(), true));
    }
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
    EXPECT_EQ(m_character->GetLinkProperty(9)->GetCount(), 0);
    // Reads every slot rather than the five that were set, so that clearing one link cannot
    // disturb a neighbour unnoticed.
    for (int id = 0; id < KFbxCharacter::kLinkCount; ++id) {
        KFbxCharacterLink link;
        ASSERT_TRUE(m_character->GetCharacterLink(id, &link));
        EXPECT_TRUE(link.m_node == nullptr && link.m_name.IsEmpty() && !std::signbit(link.m_offsetT[1]) &&
                    link.m_offsetT == KFbxVector4(0, 0, 0, 1))
            << id;
    }
}

TEST_F(KFbxCharacterTest, SetInputKeepsOnlyAnotherCharacter) {
    const int other = m_scene->CreateCharacter("Other");
    KFbxObject* otherCharacter = m_scene->GetCharacter(other);
    KFbxNode* node = m_manager->CreateNode("Node");
    // The field kept is the source expected to read back after the call; the type is expected to
    // read back unchanged in every case, even the unlisted value 7.
    struct Case {
        int type;
        KFbxObject* source;
        KFbxObject* kept;
    };
    // A source survives when the type is kInputCharacter and the object is a character other than
    // this one. The character itself, a node, and anything passed with the actor type or with 7
    // read back as null.
    const Case cases[] = {
        {KFbxCharacter::kInputCharacter, otherCharacter, otherCharacter},
        {KFbxCharacter::kInputCharacter, m_character, nullptr},
        {KFbxCharacter::kInputCharacter, node, nullptr},
        {KFbxCharacter::kInputActor, otherCharacter, nullptr},
        {KFbxCharacter::kInputActor, node, nullptr},
        {7, otherCharacter, nullptr},
    };
    for (const Case& c : cases) {
        // The cases share one character, so their order matters: the first leaves a source in
        // place, and the second shows that a refused source clears it instead of leaving the old
        // one.
        m_character->SetInput(c.type, c.source);
        EXPECT_EQ(m_character->GetInputType(), c.type);
        EXPECT_EQ(m_character->GetInputSource(), c.kept) << c.type;
    }
}

TEST_F(KFbxCharacterTest, ResetClearsNamesInputAndLinks) {
    KFbxNode* node = m_manager->CreateNode("Head");
    ASSERT_TRUE(m_character->SetCharacterLink(20, LinkTo(node), false));
    KFbxControlSetEffector effector;
    effector.m_node = node;
    // The same node is now held by a link and by an effector of the control set, so the reset has
    // to clear both places.
    ASSERT_TRUE(m_character->GetControlSet().SetEffector(15, effector));
    m_character->SetInput(KFbxCharacter::kInputActor, nullptr);
    m_character->Reset();
    EXPECT_STREQ(m_character->GetName(), "");
    EXPECT_STREQ(m_character->GetInitialName(), "");
    EXPECT_EQ(m_character->GetInputType(), KFbxCharacter::kInputNone);
    EXPECT_EQ(m_character->GetCharacterLinkNode(20), nullptr);
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
    // With a null output the call serves as a plain question whether the effector is set.
    EXPECT_FALSE(m_character->GetControlSet().GetEffector(15, nullptr));
}

TEST_F(KFbxCharacterTest, ConnectingANodeToALinkPropertySetsTheLink) {
    KFbxNode* node = m_manager->CreateNode("LeftArm");
    KPropertyObjectList* property = m_character->GetLinkProperty(12);
    ASSERT_NE(property, nullptr);
    EXPECT_STREQ(property->GetName(), "LeftArmLink");
    // The link gets a name and a rotation but no node, so the steps below can show that connecting
    // and disconnecting change the node and leave the other values alone.
    KFbxCharacterLink link;
    link.m_name = "LeftArm";
    link.m_offsetR = KFbxVector4(0, 90, 0, 1);
    ASSERT_TRUE(m_character->SetCharacterLink(12, link, false));

    // The connection is made on the property, not through SetCharacterLink, yet the link and the
    // node's record must both follow it.
    ASSERT_TRUE(property->ConnectSrc(node->GetPropertyHandler()));
    EXPECT_EQ(m_character->GetCharacterLinkNode(12), node);
    EXPECT_EQ(node->FindCharacterLink(m_character, KFbxCharacter::kRecordLink, 12, 0), 0);

    // Disconnecting is the reverse path: node and record go, while the name and the 90 degree
    // rotation stay.
    ASSERT_TRUE(property->DisconnectSrc(node->GetPropertyHandler()));
    KFbxCharacterLink after;
    ASSERT_TRUE(m_character->GetCharacterLink(12, &after));
    EXPECT_EQ(after.m_node, nullptr);
    EXPECT_STREQ(after.m_name.Buffer(), "LeftArm");
    EXPECT_TRUE(after.m_offsetR == KFbxVector4(0, 90, 0, 1));
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
}

TEST_F(KFbxCharacterTest, LinkPropertiesTakeOnlyNodes) {
    const int plugIndex = m_scene->CreateControlSetPlug("Rig");
    KFbxTakeNodeContainer* plug = m_scene->GetControlSetPlug(plugIndex);
    KPropertyObjectList* property = m_character->GetLinkProperty(0);
    // A plug has a property handler just as a node does, so the refusal has to depend on what kind
    // of object owns the handler. The failed connection leaves the list empty.
    EXPECT_FALSE(property->ConnectSrc(plug->GetPropertyHandler()));
    EXPECT_EQ(property->GetCount(), 0);
    EXPECT_EQ(m_character->GetCharacterLinkNode(0), nullptr);
}

TEST_F(KFbxCharacterTest, SetCharacterLinkMirrorsIntoTheLinkProperty) {
    KFbxNode* first = m_manager->CreateNode("First");
    KFbxNode* second = m_manager->CreateNode("Second");
    KPropertyObjectList* property = m_character->GetLinkProperty(9);
    KFbxCharacterLink link = LinkTo(first);
    link.m_name = "Spine";
    // Passing true carries the node into the link property as well; the property then holds the
    // node's property handler, not the node itself.
    ASSERT_TRUE(m_character->SetCharacterLink(9, link, true));
    EXPECT_EQ(property->GetCount(), 1);
    EXPECT_EQ(property->GetAt(0), first->GetPropertyHandler());
    EXPECT_EQ(first->GetCharacterLinkCount(), 1);

    // Replaced in place, then emptied; the node records follow.
    link.m_node = second;
    ASSERT_TRUE(m_character->SetCharacterLink(9, link, true));
    EXPECT_EQ(property->GetCount(), 1);
    EXPECT_EQ(property->GetAt(0), second->GetPropertyHandler());
    EXPECT_EQ(m_character->GetCharacterLinkNode(9), second);
    EXPECT_EQ(first->GetCharacterLinkCount(), 0);
    EXPECT_EQ(second->GetCharacterLinkCount(), 1);

    // The same node again changes nothing.
    ASSERT_TRUE(m_character->SetCharacterLink(9, link, true));
    EXPECT_EQ(property->GetCount(), 1);
    EXPECT_EQ(m_character->GetCharacterLinkNode(9), second);
    EXPECT_EQ(second->GetCharacterLinkCount(), 1);

    link.m_node = nullptr;
    // A null node empties the property and drops the record, but the name is part of the value
    // passed in, so "Spine" remains.
    ASSERT_TRUE(m_character->SetCharacterLink(9, link, true));
    EXPECT_EQ(property->GetCount(), 0);
    EXPECT_EQ(second->GetCharacterLinkCount(), 0);
    KFbxCharacterLink after;
    m_character->GetCharacterLink(9, &after);
    EXPECT_STREQ(after.m_name.Buffer(), "Spine");
}

TEST_F(KFbxCharacterTest, TheManagerTearsDownCharactersPlugsPosesAndLinkedNodes) {
    // Nodes linked every way, some destroyed before and some after their characters.
    for (int round = 0; round < 2; ++round) {
        // Uses a manager of its own because the test deletes it; deleting the fixture's would
        // leave the unique_ptr to delete it a second time.
        KFbxManager* manager = KFbxManager::Create();
        KFbxScene* scene = manager->CreateScene();
        KFbxCharacter* character = static_cast<KFbxCharacter*>(scene->GetCharacter(scene->CreateCharacter("C")));
        ASSERT_GE(scene->CreateControlSetPlug("P"), 0);
        ASSERT_GE(scene->CreateCharacterPose("Pose"), 0);
        KFbxNode* node = manager->CreateNode("N");
        scene->GetRootNode()->AddChild(node);
        // From here the node is held in four ways besides the scene tree: by a link, a control set
        // link, an effector and an auxiliary effector. Teardown has to cope with all of them.
        character->SetCharacterLink(0, LinkTo(node), true);
        KFbxControlSetLink controlLink;
        controlLink.m_node = node;
        character->GetControlSet().SetControlSetLink(3, controlLink);
        KFbxControlSetEffector effector;
        effector.m_node = node;
        character->GetControlSet().SetEffector(1, effector);
        character->GetControlSet().SetEffectorAux(1, node, 14);
        // Round 0 leaves the node alive until the manager goes. Round 1 takes it out of the tree
        // and destroys it first, so the character must have let go of it before its own teardown.
        if (round == 1) {
            scene->GetRootNode()->RemoveChild(node);
            manager->DestroyNode(node);
            EXPECT_EQ(character->GetCharacterLinkNode(0), nullptr);
        }
        // There is nothing to assert after this; a stale pointer would show up as a crash or in a
        // memory checker.
        delete manager;
    }
}

TEST(KFbxCharacterTemplateTest, GroupsCountsAndNames) {
    // Sizing the array by the group count ties the two together: fewer groups would stop this
    // compiling, and an added group would be compared with 0.
    const int counts[kCharacterGroupCount] = {15, 7, 9, 8, 1, 30, 30, 5, 12, 9, 30, 30};
    int total = 0;
    for (int group = 0; group < kCharacterGroupCount; ++group) {
        EXPECT_EQ(GetCharacterGroupCount(group), counts[group]);
        total += counts[group];
    }
    // The 186 grouped ids, the ungrouped reference id 67 and the four unnamed ids 68, 69, 88 and
    // 89 make up the 191 slots from 0 to 190.
    EXPECT_EQ(total, 186);
    EXPECT_EQ(GetCharacterGroupCount(12), 0);
    struct Case {
        int group, entry, id;
        const char* name;
    };
    // Ids do not follow from group and entry by one formula: entry 14 of group 0 is id 20, and
    // group 6 starts at 52 but ends at 130. Each row is checked in both directions, from place to
    // id and back.
    const Case cases[] = {
        {0, 0, 0, "Hips"},
        {0, 14, 20, "Head"},
        {1, 6, 91, "RightFingerBase"},
        {2, 1, 29, "Spine2"},
        {4, 0, 70, "HipsTranslation"},
        {5, 15, 101, "LeftInHandThumb"},
        {5, 29, 115, "LeftHandExtraFinger4"},
        {6, 0, 52, "RightHandThumb1"},
        {6, 29, 130, "RightHandExtraFinger4"},
        {8, 11, 87, "GameModeParentRightElbowRoll"},
        {10, 0, 131, "LeftInFootThumb"},
        {11, 29, 190, "RightFootExtraFinger4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetCharacterGroupLinkId(c.group, c.entry), c.id);
        EXPECT_STREQ(GetCharacterGroupLinkName(c.group, c.entry), c.name);
        int group = -1;
        int entry = -1;
        ASSERT_TRUE(FindCharacterLinkById(c.id, group, entry)) << c.id;
        EXPECT_EQ(group, c.group);
        EXPECT_EQ(entry, c.entry);
    }
    // Group 0 has 15 entries, so entry 15 is one past its end. A bad place gives -1 for an id and
    // null for a name.
    EXPECT_EQ(GetCharacterGroupLinkId(0, 15), -1);
    EXPECT_EQ(GetCharacterGroupLinkName(-1, 0), nullptr);
}

TEST(KFbxCharacterTemplateTest, LinkNamesById) {
    KString name("untouched");
    EXPECT_TRUE(GetCharacterLinkName(67, name));
    EXPECT_STREQ(name.Buffer(), "Reference");
    int group = -1;
    int entry = -1;
    // Id 67 has a name but belongs to no group, so a lookup by place fails and leaves group
    // untouched. Code that wants names for every id cannot rely on the groups alone.
    EXPECT_FALSE(FindCharacterLinkById(67, group, entry));
    EXPECT_EQ(group, -1);
    // These ids have no name, and a failed lookup must leave the caller's string as it was.
    for (int id : {68, 69, 88, 89, 191, -1}) {
        KString unnamed("untouched");
        EXPECT_FALSE(GetCharacterLinkName(id, unnamed)) << id;
        EXPECT_STREQ(unnamed.Buffer(), "untouched");
    }
    EXPECT_TRUE(GetCharacterLinkName(12, name));
    EXPECT_STREQ(name.Buffer(), "LeftArm");
    // The names by id and the link-list names agree with the groups for every id.
    for (int id = -1; id <= KFbxCharacter::kLinkCount; ++id) {
        const bool found = FindCharacterLinkById(id, group, entry);
        const char* expected = id == 67 ? "Reference" : found ? GetCharacterGroupLinkName(group, entry) : nullptr;
        // EXPECT_STREQ accepts two null pointers as equal but not null against an empty string, so
        // unnamed ids must give null.
        EXPECT_STREQ(CharacterLinkName(id), expected) << id;
        EXPECT_EQ(GetCharacterLinkName(id, name), expected != nullptr) << id;
        // The joined string is a temporary that lives until the end of the comparison; keeping its
        // c_str() in a variable would leave a dangling pointer.
        EXPECT_STREQ(CharacterLinkListName(id), expected ? (std::string(expected) + "Link").c_str() : nullptr) << id;
    }
}

TEST(KFbxCharacterTemplateTest, SearchByNameNarrowsToTheGroupFound) {
    // The group is input as well as output: the search reads it when the flag is true and writes
    // the group found into it, so the value left by one call affects the next.
    int group = 5;
    int entry = -1;
    ASSERT_TRUE(FindCharacterLinkByName("Hips", true, group, entry));
    EXPECT_EQ(group, 0);
    EXPECT_EQ(entry, 0);
    EXPECT_FALSE(FindCharacterLinkByName("LeftHandThumb1", true, group, entry));
    EXPECT_EQ(group, 0);

    group = 2;
    // "Neck1" sits in group 9, so the narrowed search from group 2 misses it and leaves group at
    // 2. The same name with the flag false is found at group 9, entry 0.
    EXPECT_FALSE(FindCharacterLinkByName("Neck1", true, group, entry));
    EXPECT_EQ(group, 2);
    ASSERT_TRUE(FindCharacterLinkByName("Neck1", false, group, entry));
    EXPECT_EQ(group, 9);
    EXPECT_EQ(entry, 0);
    // Matching is case-sensitive: "Hips" is in the template, "hips" is not. A null name is simply
    // not found.
    EXPECT_FALSE(FindCharacterLinkByName("hips", false, group, entry));
    EXPECT_FALSE(FindCharacterLinkByName(nullptr, false, group, entry));
}

// Readers try the entry after the last found before searching: that holds only while every name
// is in the template once, so that the search finds each at its own place.
TEST(KFbxCharacterTemplateTest, EveryNameIsFoundAtItsOwnPlace) {
    for (int g = 0; g < kCharacterGroupCount; ++g) {
        for (int e = 0; e < GetCharacterGroupCount(g); ++e) {
            // Reset for every name so that no earlier result can steer the search.
            int group = -1;
            int entry = -1;
            ASSERT_TRUE(FindCharacterLinkByName(GetCharacterGroupLinkName(g, e), false, group, entry));
            // Packs the pair into one number so that a single check covers both; with at most 30
            // entries in a group no two places collide. Group 9, entry 0 becomes 9000.
            EXPECT_EQ(group * 1000 + entry, g * 1000 + e) << GetCharacterGroupLinkName(g, e);
        }
    }
}

}  // namespace

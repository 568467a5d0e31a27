// Tests of control sets: effector defaults, links, auxiliary nodes, back-references and filling from a plug.
#include "character/KFbxControlSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "character/KFbxCharacter.h"
#include "character/KFbxCharacterProperties.h"
#include "character/KFbxControlSetPlug.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"

namespace {

// Builds a manager, a scene and one character named Hero anew for each fixture test and drives
// that character's control set through its public calls. The set refers to nodes and each node
// keeps a record of the slots it fills, so the tests look at both sides: what the set gives back
// and how many character links the node still counts. Plugs come from the same scene and reach the
// set either through SetFromPlug or by being connected to the character's control set property.
// Effector flags are compared as one five-digit text. The test of effector names runs without the
// fixture.
class KFbxControlSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_manager.reset(KFbxManager::Create());
        m_scene = m_manager->CreateScene();
        m_character = static_cast<KFbxCharacter*>(m_scene->GetCharacter(m_scene->CreateCharacter("Hero")));
        // A fatal failure in SetUp keeps the test body from running, so the dereference below and
        // the tests can rely on a character that is not null.
        ASSERT_NE(m_character, nullptr);
        m_set = &m_character->GetControlSet();
    }

    // Each call creates another plug in the scene under the same name and looks it up by what the
    // creation returned. The cast is unchecked but passes null on, so a failed lookup comes back
    // as null.
    KFbxControlSetPlug* NewPlug() {
        return static_cast<KFbxControlSetPlug*>(m_scene->GetControlSetPlug(m_scene->CreateControlSetPlug("Rig")));
    }

    // The only owning member. The raw pointers below are reached through it, and no test deletes
    // them.
    std::unique_ptr<KFbxManager> m_manager;
    KFbxScene* m_scene = nullptr;
    KFbxCharacter* m_character = nullptr;
    KFbxControlSet* m_set = nullptr;
};

// The effector's node and flags as one text, to compare whole.
std::string Flags(const KFbxControlSetEffector& e) {
    // One digit per flag holds only while the fields are 0 or 1. An effector with show off and
    // only rotation and candidate rotation on gives "00101".
    return std::to_string(e.m_show) + std::to_string(e.m_translationActive) + std::to_string(e.m_rotationActive) +
           std::to_string(e.m_candidateTranslationActive) + std::to_string(e.m_candidateRotationActive);
}

TEST_F(KFbxControlSetTest, DefaultEffectorFlagsAfterConstructionAndReset) {
    EXPECT_EQ(m_set->GetOwner(), m_character);
    struct Case {
        int number;
        const char* flags;  // show, translation, rotation, candidate translation, candidate rotation
    };
    // Effector 0 starts without candidates, 1 and 2 with every flag, 3 and 4 with translation and
    // its candidate but no rotation, 5 and 43 with show alone. 43 is the last valid number, as the
    // check of 44 at the end confirms.
    const Case cases[] = {{0, "11100"}, {1, "11111"}, {2, "11111"}, {3, "11010"}, {4, "11010"}, {5, "10000"}, {43, "10000"}};
    KFbxNode* node = m_manager->CreateNode("Effector");
    // The first pass sees the flags as constructed and then overwrites them, so the second can
    // succeed only if Reset restored the defaults. Without the overwriting, a Reset that did
    // nothing would go unnoticed.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            EXPECT_EQ(Flags(*m_set->GetEffectorAt(c.number)), c.flags) << c.number << " pass " << pass;
            // Flags set, but no node: nothing to get.
            KFbxControlSetEffector out;
            // 7 is unlike any flag value used here; finding it again shows that a failed
            // GetEffector leaves its output untouched.
            out.m_show = 7;
            EXPECT_FALSE(m_set->GetEffector(c.number, &out));
            EXPECT_EQ(out.m_show, 7);
            KFbxControlSetEffector blank;
            blank.m_node = node;
            ASSERT_TRUE(m_set->SetEffector(c.number, blank));
            EXPECT_EQ(Flags(*m_set->GetEffectorAt(c.number)), "10000");
        }
        m_set->Reset();
        // The one node filled seven effectors in this pass, and Reset has to take back the record
        // of each.
        EXPECT_EQ(node->GetCharacterLinkCount(), 0);
    }
    EXPECT_EQ(m_set->GetEffectorAt(44), nullptr);
}

// An effector set without a node is reset (show on, flags off), whatever its defaults; one whose
// node is destroyed keeps the flags it was given; Reset brings back the defaults.
TEST_F(KFbxControlSetTest, AnEffectorLeftWithoutNodeKeepsItsFlags) {
    KFbxNode* node = m_manager->CreateNode("Effector");
    KFbxControlSetEffector given;
    given.m_node = node;
    given.m_show = 0;
    given.m_rotationActive = 1;
    given.m_candidateRotationActive = 1;
    // Effector 5 starts as "10000", so the "00101" given here cannot be mistaken for its default
    // later.
    ASSERT_TRUE(m_set->SetEffector(5, given));
    // Effector 0 starts as "11100", which lets the check tell a reset to "10000" from a return to
    // the defaults.
    ASSERT_TRUE(m_set->SetEffector(0, KFbxControlSetEffector()));
    ASSERT_TRUE(m_set->SetEffector(6, KFbxControlSetEffector()));
    ASSERT_TRUE(m_manager->DestroyNode(node));
    // With a null output the call only answers whether the effector has a node.
    EXPECT_FALSE(m_set->GetEffector(5, nullptr));
    const struct {
        int number;
        const char* flags;
    } cases[] = {{0, "10000"}, {1, "11111"}, {5, "00101"}, {6, "10000"}};
    // Effector 1 was never set and serves as the control: it must still show its default "11111".
    for (const auto& c : cases) {
        EXPECT_EQ(c.flags, Flags(*m_set->GetEffectorAt(c.number))) << c.number;
    }
    m_set->Reset();
    EXPECT_EQ("11100", Flags(*m_set->GetEffectorAt(0)));
    EXPECT_EQ("10000", Flags(*m_set->GetEffectorAt(5)));
}

// Two links separate the cases: link 10 holds only a name and keeps it through Reset, link 0 holds
// a node and a name and loses both. The type and the two locks are changed as well, to show that
// they go back while the axis setting stays.
TEST_F(KFbxControlSetTest, ResetKeepsUseAxisAndTheNamesOfLinksWithoutNode) {
    KFbxControlSetLink named;
    named.m_name = "Spine1";
    ASSERT_TRUE(m_set->SetControlSetLink(10, named));
    KFbxControlSetLink withNode;
    withNode.m_node = m_manager->CreateNode("Hips");
    withNode.m_name = "Hips";
    ASSERT_TRUE(m_set->SetControlSetLink(0, withNode));
    // The node's side of the link: a record with the link id and sub-index 0. The result is its
    // position among the node's records, 0 for the first.
    EXPECT_EQ(withNode.m_node->FindCharacterLink(m_character, KFbxCharacter::kRecordControlSetLink, 0, 0), 0);
    m_set->SetUseAxis(true);
    m_set->SetType(2);
    m_set->SetLockPick(true);
    m_set->SetLockTransform(true);
    m_set->Reset();

    KFbxControlSetLink out;
    ASSERT_TRUE(m_set->GetControlSetLink(10, &out));
    EXPECT_STREQ(out.m_name.Buffer(), "Spine1");
    // The same output still holds "Spine1" from the read before, so the empty name below proves
    // that the call overwrites it.
    ASSERT_TRUE(m_set->GetControlSetLink(0, &out));
    EXPECT_EQ(out.m_node, nullptr);
    EXPECT_STREQ(out.m_name.Buffer(), "");
    EXPECT_EQ(withNode.m_node->GetCharacterLinkCount(), 0);
    EXPECT_TRUE(m_set->GetUseAxis());
    EXPECT_EQ(m_set->GetType(), 0);
    EXPECT_FALSE(m_set->GetLockPick());
    EXPECT_FALSE(m_set->GetLockTransform());
}

TEST_F(KFbxControlSetTest, IndicesAreChecked) {
    KFbxNode* node = m_manager->CreateNode("Node");
    KFbxControlSetLink link;
    link.m_node = node;
    KFbxControlSetEffector effector;
    effector.m_node = node;
    // Every refused set call is handed a real node, so the link count of zero further down proves
    // that none of them left a record behind.
    EXPECT_FALSE(m_set->SetControlSetLink(191, link));
    EXPECT_FALSE(m_set->SetControlSetLink(-1, link));
    EXPECT_FALSE(m_set->SetEffector(44, effector));
    EXPECT_FALSE(m_set->GetEffector(-1, &effector));
    // Auxiliary slots count from 1, so 0 is refused as well as 15.
    EXPECT_FALSE(m_set->SetEffectorAux(0, node, 0));
    EXPECT_FALSE(m_set->SetEffectorAux(0, node, 15));
    EXPECT_FALSE(m_set->SetEffectorAux(44, node, 1));
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
    // The upper bound is inclusive, and effector 0 has no main node at this point, so an auxiliary
    // node does not depend on one.
    EXPECT_TRUE(m_set->SetEffectorAux(0, node, 14));
    EXPECT_EQ(m_set->GetEffectorAux(0, 14), node);
}

TEST_F(KFbxControlSetTest, ADestroyedNodeLeavesEverySlotItFilledEmpty) {
    // The auxiliary record's sub-index is the slot minus one, and the node clears by that rule.
    KFbxNode* node = m_manager->CreateNode("Everywhere");
    KFbxNode* other = m_manager->CreateNode("Other");
    KFbxControlSetLink link;
    link.m_node = node;
    ASSERT_TRUE(m_set->SetControlSetLink(4, link));
    KFbxControlSetEffector effector;
    effector.m_node = node;
    ASSERT_TRUE(m_set->SetEffector(7, effector));
    ASSERT_TRUE(m_set->SetEffectorAux(7, node, 1));
    ASSERT_TRUE(m_set->SetEffectorAux(7, node, 14));
    ASSERT_TRUE(m_set->SetEffectorAux(7, other, 2));
    // Records stand in the order they were set: the link at 0, the effector at 1, then slot 1 at 2
    // and slot 14 at 3.
    EXPECT_EQ(node->FindCharacterLink(m_character, KFbxCharacter::kRecordEffectorAux, 7, 0), 2);
    EXPECT_EQ(node->FindCharacterLink(m_character, KFbxCharacter::kRecordEffectorAux, 7, 13), 3);
    // The set has to lose the node in four places. Slot 2 holds a different node so that clearing
    // a neighbouring slot by mistake would show.
    ASSERT_TRUE(m_manager->DestroyNode(node));

    KFbxControlSetLink out;
    // Reading a link succeeds for an id in range even when it holds no node, whereas GetEffector
    // fails without one.
    ASSERT_TRUE(m_set->GetControlSetLink(4, &out));
    EXPECT_EQ(out.m_node, nullptr);
    EXPECT_FALSE(m_set->GetEffector(7, nullptr));
    EXPECT_EQ(m_set->GetEffectorAux(7, 1), nullptr);
    EXPECT_EQ(m_set->GetEffectorAux(7, 14), nullptr);
    EXPECT_EQ(m_set->GetEffectorAux(7, 2), other);
    // Replacing a slot moves the record.
    ASSERT_TRUE(m_set->SetEffectorAux(7, nullptr, 2));
    EXPECT_EQ(other->GetCharacterLinkCount(), 0);
}

TEST_F(KFbxControlSetTest, LinksAndAuxiliaryNodesReadBackWhateverOrderTheyAreSetIn) {
    KFbxNode* a = m_manager->CreateNode("A");
    KFbxNode* b = m_manager->CreateNode("B");
    // Links out of id order, a name alone, then one emptied again.
    const struct {
        int m_id;
        KFbxNode* m_node;
        const char* m_name;
    } links[] = {{150, a, ""}, {3, nullptr, "Foot"}, {77, b, "Knee"}, {0, a, ""}, {77, nullptr, ""}};
    // The last entry sets 77 again with neither node nor name, which empties it: 77 must be
    // missing from the text below and B must end without a record.
    for (const auto& l : links) {
        KFbxControlSetLink link;
        link.m_node = l.m_node;
        link.m_name = l.m_name;
        ASSERT_TRUE(m_set->SetControlSetLink(l.m_id, link));
    }
    std::string held;
    // Goes through every id and writes down only those that hold something, so a stray link shows
    // as well as a missing one. "3-Foot" reads as id 3, no node, name Foot.
    for (int id = 0; id < KFbxControlSet::kLinkCount; ++id) {
        KFbxControlSetLink link;
        ASSERT_TRUE(m_set->GetControlSetLink(id, &link));
        if (link.m_node || !link.m_name.IsEmpty()) {
            held += std::to_string(id) + (link.m_node ? link.m_node->GetName() : "-") + link.m_name.Buffer() + " ";
        }
    }
    EXPECT_EQ(held, "0Model::A 3-Foot 150Model::A ");
    EXPECT_EQ(b->GetCharacterLinkCount(), 0);
    // Auxiliary slots of several effectors, set backwards, and one cleared.
    for (int number = 43; number >= 0; number -= 7) {
        for (int slot = 14; slot >= 1; slot -= 5) {
            ASSERT_TRUE(m_set->SetEffectorAux(number, (number + slot) % 2 ? a : b, slot));
        }
    }
    // 36 + 9 = 45 is odd, so the slot held a, and setting null must also remove that node's
    // record.
    ASSERT_TRUE(m_set->SetEffectorAux(36, nullptr, 9));
    int count = 0;
    for (int number = 0; number < KFbxControlSet::kEffectorCount; ++number) {
        for (int slot = 1; slot <= KFbxControlSet::kAuxiliaryCount; ++slot) {
            KFbxNode* node = m_set->GetEffectorAux(number, slot);
            // Works out from the loops above whether a slot was filled. For number 8 and slot 4
            // the distances are 35 and 10, multiples of 7 and 5, so it is set, and the even sum 12
            // means b.
            const bool set = (43 - number) % 7 == 0 && (14 - slot) % 5 == 0 && !(number == 36 && slot == 9);
            EXPECT_EQ(node, set ? ((number + slot) % 2 ? a : b) : nullptr) << number << " " << slot;
            count += node ? 1 : 0;
        }
    }
    EXPECT_EQ(count, 7 * 3 - 1);
    // Each node carries a record per slot it fills; a reset gives them all back.
    EXPECT_EQ(a->GetCharacterLinkCount() + b->GetCharacterLinkCount(), count + 2);
    m_set->Reset();
    EXPECT_EQ(a->GetCharacterLinkCount() + b->GetCharacterLinkCount(), 0);
    EXPECT_EQ(m_set->GetEffectorAux(43, 14), nullptr);
}

TEST_F(KFbxControlSetTest, SetFromPlugCopiesTypeAxisLinksAndEffectors) {
    KFbxControlSetPlug* plug = NewPlug();
    ASSERT_NE(plug, nullptr);
    KFbxControlSetPlugProperties* properties = plug->GetProperties();
    ASSERT_TRUE(properties->IsComplete());
    // Index 0 is the axis setting and index 1 the type, as the two calls below use them; with 187
    // links and 44 effectors that makes 233.
    EXPECT_EQ(properties->GetPropertyCount(), 2 + 187 + 44);
    EXPECT_TRUE(properties->GetUseAxis());
    ASSERT_TRUE(properties->GetProperty(1)->SetAsInt(3));
    ASSERT_TRUE(properties->GetProperty(0)->Set(false));

    KFbxNode* nodes[16];
    // The lists are made when first asked for as properties: until then the plug answers none.
    EXPECT_EQ(properties->GetEffectorList(1), nullptr);
    auto* ankle = static_cast<KPropertyObjectList*>(properties->FindPropertyByName("LeftAnkleEffector"));
    ASSERT_NE(ankle, nullptr);
    EXPECT_EQ(properties->GetEffectorList(1), ankle);
    // One effector takes 15 nodes: the first becomes its main node and the next 14 fill slots 1 to
    // 14. The sixteenth is there to be left over.
    for (int i = 0; i < 16; ++i) {
        nodes[i] = m_manager->CreateNode(("N" + std::to_string(i)).c_str());
        ASSERT_TRUE(ankle->Add(nodes[i]->GetPropertyHandler()));
    }
    // A link's list stands at its id plus the two settings, here index 69, while its tag is the
    // bare id.
    auto* reference = static_cast<KPropertyObjectList*>(properties->GetProperty(2 + 67));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(properties->GetLinkList(67), reference);
    EXPECT_STREQ(reference->GetName(), "Reference");
    EXPECT_EQ(reference->GetTag(), 67u);
    ASSERT_TRUE(reference->Add(nodes[0]->GetPropertyHandler()));
    // A node held before the copy is released by it.
    KFbxControlSetLink stale;
    stale.m_node = nodes[15];
    ASSERT_TRUE(m_set->SetControlSetLink(0, stale));

    m_set->SetFromPlug(plug);
    EXPECT_EQ(m_set->GetType(), 3);
    EXPECT_FALSE(m_set->GetUseAxis());
    KFbxControlSetEffector effector;
    ASSERT_TRUE(m_set->GetEffector(1, &effector));
    EXPECT_EQ(effector.m_node, nodes[0]);
    // Filling from a plug replaces the flags too: effector 1 would otherwise show its default
    // "11111".
    EXPECT_EQ(Flags(effector), "10000");
    for (int slot = 1; slot <= 14; ++slot) {
        EXPECT_EQ(m_set->GetEffectorAux(1, slot), nodes[slot]) << slot;
    }
    // This node was both in link 0 and surplus in the ankle list. Zero records mean that the old
    // link was released and the surplus node was never taken in.
    EXPECT_EQ(nodes[15]->GetCharacterLinkCount(), 0);
    KFbxControlSetLink out;
    ASSERT_TRUE(m_set->GetControlSetLink(67, &out));
    EXPECT_EQ(out.m_node, nodes[0]);
    ASSERT_TRUE(m_set->GetControlSetLink(0, &out));
    // The plug has no node for link 0, so the copy empties the link instead of keeping what it
    // held.
    EXPECT_EQ(out.m_node, nullptr);
    EXPECT_FALSE(m_set->GetEffector(0, nullptr));
}

TEST_F(KFbxControlSetTest, APlugStaysCompleteWhenPropertiesAreAddedAndNotOnceDestroyed) {
    // Reading a plug from a file adds the entries its set does not know after its own.
    KFbxControlSetPlug* plug = NewPlug();
    KFbxControlSetPlugProperties* properties = plug->GetProperties();
    ASSERT_NE(nullptr, properties->CreateProperty("Character", KProperty::kTypeObject, nullptr, false, false));
    ASSERT_NE(nullptr, properties->CreateProperty("Extra", KProperty::kTypeInt, nullptr, false, true));
    // More properties than the fixed 233 do not make the plug incomplete.
    EXPECT_TRUE(properties->IsComplete());
    KFbxNode* hips = m_manager->CreateNode("Hips");
    // Hips is looked up after the additions and must still arrive in link 0, so the added
    // properties have not shifted the link lists.
    ASSERT_TRUE(static_cast<KPropertyObjectList*>(properties->FindPropertyByName("Hips"))->Add(hips->GetPropertyHandler()));
    m_set->SetFromPlug(plug);
    KFbxControlSetLink out;
    ASSERT_TRUE(m_set->GetControlSetLink(0, &out));
    EXPECT_EQ(hips, out.m_node);
    plug->Destroy();
    EXPECT_FALSE(properties->IsComplete());
    // The list that held Hips a moment ago is no longer given out once the plug is destroyed.
    EXPECT_EQ(nullptr, properties->GetLinkList(0));
}

TEST_F(KFbxControlSetTest, ConnectingAPlugToTheControlSetPropertyFillsIt) {
    KFbxControlSetPlug* plug = NewPlug();
    KFbxNode* hips = m_manager->CreateNode("Hips");
    auto* hipsList = static_cast<KPropertyObjectList*>(plug->GetProperties()->FindPropertyByName("Hips"));
    ASSERT_TRUE(hipsList->Add(hips->GetPropertyHandler()));
    plug->GetProperties()->SetControlSetType(2);
    KPropertyObjectList* controlSet =
        m_character->GetProperties()->GetObjectList(KFbxCharacterProperties::kControlSet);
    // Nothing here calls SetFromPlug: adding the plug's properties to the character's list sets
    // off the copy. The node and the type are put in beforehand so that the copy finds them.
    ASSERT_TRUE(controlSet->Add(plug->GetProperties()));
    KFbxControlSetLink out;
    ASSERT_TRUE(m_set->GetControlSetLink(0, &out));
    EXPECT_EQ(out.m_node, hips);
    EXPECT_EQ(m_set->GetType(), 2);
    // Disconnecting the plug leaves the copy as it is.
    ASSERT_TRUE(controlSet->RemoveAll());
    ASSERT_TRUE(m_set->GetControlSetLink(0, &out));
    EXPECT_EQ(out.m_node, hips);
}

TEST(KFbxControlSetNamesTest, EffectorNames) {
    EXPECT_STREQ(GetEffectorName(0), "HipsEffector");
    EXPECT_STREQ(GetEffectorName(43), "RightFootExtraFingerEffector");
    EXPECT_EQ(GetEffectorName(44), nullptr);
    EXPECT_EQ(GetEffectorName(-1), nullptr);
    for (int i = 0; i < KFbxControlSet::kEffectorCount; ++i) {
        // Finding each number again by its own name also rules out two effectors sharing a name,
        // since the lookup could return only one of them.
        EXPECT_EQ(FindEffectorByName(GetEffectorName(i)), i);
    }
    // The match is case-sensitive, and a name not found gives -1, as does null.
    EXPECT_EQ(FindEffectorByName("hipsEffector"), -1);
    EXPECT_EQ(FindEffectorByName(nullptr), -1);
}

}  // namespace

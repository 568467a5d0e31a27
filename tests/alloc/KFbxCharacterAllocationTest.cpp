// A character with a linked node and a control set filled from a plug, built and torn down while
// each allocation fails in turn: every run ends in a reported failure or in success, never a
// crash or a leak, and no link keeps a node that went away.
#include "character/KFbxCharacter.h"

#include <gtest/gtest.h>

#include <memory>

#include "character/KFbxCharacterPose.h"
#include "character/KFbxCharacterProperties.h"
#include "character/KFbxControlSetPlug.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "tests/support/FailingAllocation.h"

namespace {

TEST(KFbxCharacterAllocation, CharacterWithLinksAndAControlSetFromAPlug) {
    const std::size_t allocations = testsupport::ForEachAllocationFailure([] {
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        KFbxScene* scene = manager ? manager->CreateScene() : nullptr;
        KFbxNode* hips = manager ? manager->CreateNode("Hips") : nullptr;
        if (!scene || !hips) {
            return;
        }
        const int characterIndex = scene->CreateCharacter("Hero");
        const int plugIndex = scene->CreateControlSetPlug("Rig");
        if (characterIndex < 0 || plugIndex < 0) {
            return;
        }
        KFbxCharacter* character = static_cast<KFbxCharacter*>(scene->GetCharacter(characterIndex));
        KFbxControlSetPlug* plug = static_cast<KFbxControlSetPlug*>(scene->GetControlSetPlug(plugIndex));
        // The lists are made as they are asked for, which may fail.
        KPropertyObjectList* link = character->GetLinkProperty(0);
        auto* effector = static_cast<KPropertyObjectList*>(plug->GetProperties()->FindPropertyByName("HipsEffector"));
        KPropertyObjectList* controlSet = character->GetProperties()->GetObjectList(KFbxCharacterProperties::kControlSet);
        if (!link || !effector || !controlSet) {
            return;
        }
        link->ConnectSrc(hips->GetPropertyHandler());
        effector->Add(hips->GetPropertyHandler());
        controlSet->Add(plug->GetProperties());
        manager->DestroyNode(hips);
        EXPECT_EQ(character->GetCharacterLinkNode(0), nullptr);
        EXPECT_FALSE(character->GetControlSet().GetEffector(0, nullptr));
    });
    EXPECT_GT(allocations, 0u);
}

}  // namespace

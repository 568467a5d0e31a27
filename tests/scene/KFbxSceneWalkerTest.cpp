// Tests of KFbxSceneWalker: collected nodes, clashes within a walk and with reference lists,
// the node-name option, accumulation across walks, and the objects of geometry.
#include "scene/KFbxSceneWalker.h"

#include <gtest/gtest.h>

#include "scene/KFbxMaterial.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxVideo.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

using KFbxSceneWalkerTest = scenetest::NodeFixture;

TEST_F(KFbxSceneWalkerTest, DistinctNamesGiveNoClash) {
    KFbxNode* top = Node("Top");
    top->AddChild(Node("A"));
    top->AddChild(Node("B"));
    KFbxSceneWalker walker(nullptr);
    EXPECT_EQ(walker.Walk(top).GetCount(), 0);
    EXPECT_EQ(walker.GetRoot(), top);
    EXPECT_EQ(walker.GetNodes().GetCount(), 3);
    EXPECT_EQ(walker.GetClashingNodes().GetCount(), 0);
    EXPECT_EQ(walker.GetMaterials().GetCount(), 0);
}

TEST_F(KFbxSceneWalkerTest, TheSecondOfTwoEqualNamesClashes) {
    KFbxNode* top = Node("Top");
    KFbxNode* first = Node("Same");
    KFbxNode* second = Node("Same");
    top->AddChild(first);
    first->AddChild(second);
    KFbxSceneWalker walker(nullptr);
    const KArray<KFbxNode*>& accepted = walker.Walk(top);
    ASSERT_EQ(walker.GetClashingNodes().GetCount(), 1);
    EXPECT_EQ(walker.GetClashingNodes()[0], second);
    EXPECT_EQ(walker.GetNodes().GetCount(), 3);
    ASSERT_EQ(accepted.GetCount(), 1);
    EXPECT_EQ(accepted[0], second);

    // A second walk adds to the first; Reset empties.
    walker.Walk(first);
    EXPECT_EQ(walker.GetNodes().GetCount(), 3);
    EXPECT_EQ(walker.GetClashingNodes().GetCount(), 3);
    walker.Reset();
    EXPECT_EQ(walker.GetNodes().GetCount(), 0);

    // Reset emptied the accepted nodes too: a walk that accepts none gives none.
    walker.SetOption(KFbxSceneWalker::kCheckNodeNames, false);
    EXPECT_EQ(walker.Walk(top).GetCount(), 0);
    EXPECT_EQ(walker.GetClashingNodes().GetCount(), 0);
    EXPECT_EQ(walker.GetNodes().GetCount(), 3);
}

TEST_F(KFbxSceneWalkerTest, NamesInTheReferenceListsClash) {
    KFbxSceneLists lists(m_manager.get());
    lists.GetRootNode()->AddChild(Node("Taken"));
    KFbxNode* walked = Node("Taken");
    walked->AddChild(Node("Free"));
    KFbxSceneWalker walker(&lists);
    walker.Walk(walked);
    ASSERT_EQ(walker.GetClashingNodes().GetCount(), 1);
    EXPECT_EQ(walker.GetClashingNodes()[0], walked);
}

TEST_F(KFbxSceneWalkerTest, GeometryMaterialsTexturesAndVideos) {
    KFbxNode* top = Node("Top");
    KFbxMesh* mesh = m_manager->CreateMesh();
    KFbxMaterial* wood = m_manager->CreateMaterial("Wood");
    KFbxMaterial* otherWood = m_manager->CreateMaterial("Wood");
    KFbxTexture* grain = m_manager->CreateTexture("Grain");
    KFbxTexture* bare = m_manager->CreateTexture("Bare");
    KFbxVideo* clip = m_manager->CreateVideo("Clip");
    ASSERT_TRUE(mesh && wood && otherWood && grain && bare && clip);
    ASSERT_TRUE(grain->GetPropertyHandler()->ConnectSrc(clip->GetPropertyHandler()));
    mesh->AddMaterial(wood, 0);
    mesh->AddMaterial(wood, 1);
    mesh->AddMaterial(otherWood, 2);
    mesh->AddTexture(grain, 0);
    mesh->AddTexture(bare, 0);
    top->SetNodeAttribute(mesh);
    KFbxSceneLists reference(m_manager.get());
    reference.AddMaterial(m_manager->CreateMaterial("Wood"));

    struct Case {
        bool m_checkMaterials;
        bool m_withReference;
        int m_materials;
        int m_clashing;
    };
    // Unchecked, a material is listed per use; checked, once, and a second object of its full
    // name clashes, but a second use of the same one does not; with lists holding another
    // object of that name every use clashes.
    const Case cases[] = {{false, false, 3, 0}, {true, false, 2, 1}, {true, true, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_checkMaterials + 2 * c.m_withReference);
        KFbxSceneWalker walker(c.m_withReference ? &reference : nullptr);
        walker.SetOption(KFbxSceneWalker::kCheckMaterialNames, c.m_checkMaterials);
        const int accepted = walker.Walk(top).GetCount();
        EXPECT_EQ(walker.GetMaterials().GetCount(), c.m_materials);
        EXPECT_EQ(walker.GetClashingMaterials().GetCount(), c.m_clashing);
        EXPECT_EQ(walker.GetClashingMaterials().Find(otherWood) >= 0, c.m_checkMaterials);
        EXPECT_EQ(accepted, c.m_clashing > 0 ? 1 : 0);
        EXPECT_EQ(walker.GetTextures().GetCount(), 2);
        // The texture without a source brings no video.
        ASSERT_EQ(walker.GetVideos().GetCount(), 1);
        EXPECT_EQ(walker.GetVideos()[0], clip);
    }
}

}  // namespace

// Geometry in a scene, with materials, textures, a video, layers and shapes, built, moved and
// torn down while each allocation fails in turn: every run ends in a reported failure or in
// success, never a crash or a leak, and nothing refers to an object that went away.
#include "scene/KFbxGeometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>

#include "scene/KFbxManager.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNurb.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxVideo.h"
#include "tests/support/FailingAllocation.h"

namespace {

// One geometry kind: made and given its points by the manager; in a whole scene, whose
// completion fills its layers, or (cheaper to run many times) in scene lists alone.
struct Kind {
    const char* m_name;
    std::function<KFbxGeometry*(KFbxManager&)> m_make;
    bool m_inScene;
};

KFbxGeometry* MakeMesh(KFbxManager& manager) {
    KFbxMesh* mesh = manager.CreateMesh();
    if (mesh && mesh->InitControlPoints(4)) {
        const int quad[] = {0, 1, 2, -4};
        mesh->AddPolygonsFromVertexIndices(quad, 4);
        mesh->InitNormals();
        mesh->InitMaterialIndices(KFbxLayerElement::kByPolygon);
        mesh->InitTextureUV(4);
    }
    return mesh;
}

KFbxGeometry* MakeNurb(KFbxManager& manager) {
    KFbxNurb* nurb = manager.CreateNurb();
    if (nurb) {
        nurb->SetOrder(4, 4);
        nurb->InitControlPoints(4, KFbxNurb::kOpen, 5, KFbxNurb::kPeriodic);
    }
    return nurb;
}

KFbxGeometry* MakePatch(KFbxManager& manager) {
    KFbxPatch* patch = manager.CreatePatch();
    if (patch) {
        patch->InitControlPoints(3, 0, 3, 0);
    }
    return patch;
}

TEST(KFbxGeometryAllocation, GeometryWithSharedObjectsInAScene) {
    const Kind kinds[] = {{"mesh", MakeMesh, true}, {"nurb", MakeNurb, false}, {"patch", MakePatch, false}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.m_name);
        const std::size_t allocations = testsupport::ForEachAllocationFailure([&kind] {
            std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
            if (!manager) {
                return;
            }
            KFbxScene* scene = kind.m_inScene ? manager->CreateScene() : nullptr;
            std::unique_ptr<KFbxSceneLists> ownLists(
                kind.m_inScene ? nullptr : new (std::nothrow) KFbxSceneLists(manager.get()));
            KFbxSceneLists* lists = scene ? scene->GetSceneLists() : ownLists.get();
            KFbxNode* node = manager->CreateNode("Body");
            KFbxGeometry* geometry = kind.m_make(*manager);
            KFbxMaterial* material = manager->CreateMaterial("Skin");
            KFbxTexture* texture = manager->CreateTexture("Wood");
            KFbxVideo* video = manager->CreateVideo("Clip");
            KFbxShape* shape = manager->CreateShape();
            if (!lists || !lists->GetRootNode() || !node || !geometry || !material || !texture || !video ||
                !shape) {
                return;
            }
            video->SetFileName("wood.tif");
            texture->GetPropertyHandler()->ConnectSrc(video->GetPropertyHandler());
            geometry->AddMaterial(material, 0);
            geometry->AddTexture(texture, 1);
            shape->InitControlPoints(geometry->GetControlPointsCount());
            shape->AddMaterial(material, 0);
            if (geometry->AddShape(shape, "Bulge") < 0) {
                manager->DestroyShape(shape);
            }
            node->SetNodeAttribute(geometry);
            node->AddTakeNode("Walk");
            node->GetPropertyHandler()->ConnectSrc(material->GetPropertyHandler());
            node->GetPropertyHandler()->ConnectSrc(texture->GetPropertyHandler());
            if (lists->GetRootNode()->AddChild(node)) {
                EXPECT_EQ(geometry->GetSceneLists(), lists);
            }
            if (scene) {
                scene->FillMaterialLayers();
                scene->FillTextureLayers();
            }
            geometry->CleanShapeChannels(node->GetDefaultTakeNode());
            geometry->GetDefaultShape(0);

            // A shared object that goes while still used leaves nothing behind it.
            manager->DestroyMaterial(material);
            for (int i = 0; i < geometry->GetLayerCount(); ++i) {
                const KFbxLayerElementMaterial* element = geometry->GetLayer(i)->GetMaterials();
                for (int m = 0; element && m < element->GetDirectArray().GetCount(); ++m) {
                    EXPECT_EQ(element->GetDirectArray()[m], nullptr);
                }
            }
            EXPECT_EQ(lists->GetMaterialCount(), 0);
            lists->GetRootNode()->RemoveChild(node);
            manager->DestroyTexture(texture);
            // Deleted with whatever is still listed.
        });
        // Curves and channel nodes come by slab chunks; default take nodes live in their objects.
        EXPECT_GT(allocations, 35u);
    }
}

}  // namespace

// Geometry in a scene, with materials, textures, a video, layers and shapes, built, moved and
// torn down while each allocation fails in turn: every run ends in a reported failure or in
// success, never a crash or a leak, and nothing refers to an object that went away.
#include "scene/KFbxGeometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "scene/KFbxManager.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNurb.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxVideo.h"
#include "tests/reader/TestFileRead.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/TestPaths.h"
#include "viewer/ViewerDisplay.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes its heap holds.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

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

// The bytes the heap holds, where the build can tell (0 where it cannot): arrays grow through
// malloc, which AllocationCount does not see.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapBytesKnown = true;
std::size_t HeapBytes() { return __sanitizer_get_current_allocated_bytes(); }
#else
constexpr bool kHeapBytesKnown = false;
std::size_t HeapBytes() { return 0; }
#endif

// A mesh of four points with layer-0 normals and a shape composed from it as a reader makes one
// (point 1 and the normal of point 2 moved); null parts when memory ran out.
struct ReadShape {
    KFbxMesh* m_mesh = nullptr;
    KFbxShape* m_shape = nullptr;
};

ReadShape MakeReadShape(KFbxManager& manager) {
    ReadShape made{manager.CreateMesh(), manager.CreateShape()};
    if (!made.m_mesh || !made.m_shape || !made.m_mesh->InitControlPoints(4) || !made.m_mesh->InitNormals()) {
        return {};
    }
    for (int p = 0; p < 4; ++p) {
        made.m_mesh->GetControlPoints()[p] = KFbxVector4(static_cast<double>(p), 0.0, 0.0, 1.0);
        made.m_mesh->GetNormals()[p] = KFbxVector4(0.0, 0.0, 1.0, 0.0);
    }
    made.m_shape->SetBase(made.m_mesh, true, true);
    // Without room for what it is composed from, a shape answers nothing: no read shape then.
    if (made.m_shape->GetControlPointsCount() != 4 ||
        !made.m_shape->AddControlPointOffset(1, KFbxVector4(0.0, 1.0, 0.0, 0.0)) ||
        !made.m_shape->AddNormalOffset(2, KFbxVector4(1.0, 0.0, 0.0, 0.0))) {
        return {};
    }
    if (made.m_mesh->AddShape(made.m_shape, "Smile") < 0) {
        manager.DestroyShape(made.m_shape);
        return {};
    }
    return made;
}

// A read shape is counted and searched without composing anything; the first question for its
// points or its layer composes them.
TEST(KFbxGeometryAllocation, AReadShapeIsCountedWithoutComposingIt) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    const ReadShape made = MakeReadShape(*manager);
    ASSERT_NE(made.m_shape, nullptr);
    KFbxShape& shape = *made.m_shape;
    const std::size_t before = testsupport::AllocationCount();
    const std::size_t bytes = HeapBytes();
    EXPECT_EQ(shape.GetControlPointsCount(), 4);
    EXPECT_EQ(shape.GetShapeControlPointsCount(), 4);
    EXPECT_EQ(shape.GetLayerCount(), 1);
    EXPECT_EQ(shape.GetLayerCountOfType(KFbxLayer::kNormals), 1);
    EXPECT_EQ(shape.GetLayerIndexOfType(0, KFbxLayer::kNormals), 0);
    EXPECT_TRUE(shape.HasShapeNormals());
    EXPECT_EQ(shape.GetTextureCount(0), 0);
    EXPECT_EQ(shape.GetMaterialIndex("Skin", 0), -1);
    // Reading the mesh it is composed from changes nothing of it either.
    EXPECT_EQ(static_cast<const KFbxMesh&>(*made.m_mesh).GetControlPoints()[1][0], 1.0);
    EXPECT_NE(std::as_const(*made.m_mesh->GetLayer(0)).GetNormals(), nullptr);
    EXPECT_EQ(testsupport::AllocationCount(), before);
    EXPECT_EQ(HeapBytes(), bytes);
    ASSERT_NE(shape.GetControlPoints(), nullptr);
    EXPECT_GE(HeapBytes(), bytes + (kHeapBytesKnown ? 4 * sizeof(KFbxVector4) : 0));
    ASSERT_NE(shape.GetLayer(0), nullptr);
    EXPECT_GT(testsupport::AllocationCount(), before);
}

// Composing a read shape while each allocation fails in turn: a part composed answers the moved
// values; one that could not be answers none yet, and is composed when asked again.
TEST(KFbxGeometryAllocation, AReadShapeComposedWhileAllocationsFail) {
    const std::size_t allocations = testsupport::ForEachAllocationFailure([] {
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        const ReadShape made = manager ? MakeReadShape(*manager) : ReadShape();
        if (!made.m_shape) {
            return;
        }
        KFbxShape& shape = *made.m_shape;
        // The mesh's points change first: the shape's are composed before.
        made.m_mesh->GetControlPoints();
        for (int asked = 0; asked < 2; ++asked) {
            EXPECT_EQ(shape.GetControlPointsCount(), 4);
            if (const KFbxVector4* points = shape.GetControlPoints()) {
                EXPECT_EQ(points[1][1], 1.0);
                EXPECT_EQ(points[3][0], 3.0);
            }
            const KFbxLayer* layer = shape.GetLayer(0);
            const KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
            if (normals && normals->GetDirectArray().GetCount() > 0) {
                ASSERT_EQ(normals->GetDirectArray().GetCount(), 4);
                EXPECT_EQ(normals->GetDirectArray()[2][0], 1.0);
            }
        }
    });
    EXPECT_GT(allocations, 10u);
}

// The shapes of files read and listed whole are never asked for their own points or layers: they
// stay uncomposed, costing their offsets alone.
TEST(KFbxGeometryAllocation, ShapesOfAFileReadAndListedStayUncomposed) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    for (const char* name : {"maya_blend_shape_cube_6100_binary.fbx", "max7_blend_cube_5000_binary.fbx",
                             "zbrush_d20_6100_ascii.fbx"}) {
        SCOPED_TRACE(name);
        const std::string uncomposed = testsupport::ReadTestFile(
            *manager, testsupport::TestDataDir() / "ufbx" / name, [name](KFbxScene& scene) {
                viewer::TextLineSink sink;
                viewer::DisplayScene(sink, sink.AppendLine(viewer::LineId(), name), scene);
                std::string late;
                for (int i = 0; i < scene.GetSceneLists()->GetNodeCount(); ++i) {
                    KFbxGeometry* geometry = scene.GetSceneLists()->GetNode(i)->GetGeometry();
                    for (int s = 0; geometry && s < geometry->GetShapeCount(); ++s) {
                        late += geometry->GetShape(s)->IsLate() ? "late " : "composed ";
                    }
                }
                return late;
            });
        EXPECT_EQ("late late ", uncomposed);
    }
}

}  // namespace

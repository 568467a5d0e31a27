// Test helper: what a scene read from a file holds, counted the way the reference comparisons count it.
#pragma once

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxGlobalCameraSettings.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxGenericNode.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxTakeNodeContainer.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxUserProperty.h"

namespace testsupport {

/// Every curve node of a tree, with its layers, depth first.
inline void VisitCurveNodes(const KFCurveNode* node, const std::function<void(const KFCurveNode&)>& visit) {
    for (const KFCurveNode* layer = node; layer; layer = layer->GetNextLayer()) {
        visit(*layer);
        for (int c = 0; c < layer->GetCount(); ++c) {
            VisitCurveNodes(layer->Get(c), visit);
        }
    }
}

/// The curves with keys in every take node of every animated object of the scene: the camera
/// switcher, the listed nodes, materials, textures and generic nodes.
inline int CurvesWithKeys(KFbxScene* scene) {
    int curves = 0;
    auto count = [&curves](KFbxTakeNodeContainer* object) {
        for (int t = 0; object && t < object->GetTakeNodeCount(); ++t) {
            VisitCurveNodes(object->GetTakeNode(t)->GetRootCurveNode(), [&curves](const KFCurveNode& node) {
                curves += node.GetCurve() && node.GetCurve()->GetKeyCount() > 0 ? 1 : 0;
            });
        }
    };
    count(scene->GetCameraSwitcher());
    KFbxSceneLists& lists = *scene->GetSceneLists();
    for (int i = 0; i < lists.GetNodeCount(); ++i) {
        count(lists.GetNode(i));
    }
    for (int i = 0; i < lists.GetMaterialCount(); ++i) {
        count(lists.GetMaterial(i)->AsTakeNodeContainer());
    }
    for (int i = 0; i < lists.GetTextureCount(); ++i) {
        count(lists.GetTexture(i)->AsTakeNodeContainer());
    }
    for (int i = 0; i < lists.GetGenericNodeCount(); ++i) {
        count(lists.GetGenericNode(i)->AsTakeNodeContainer());
    }
    return curves;
}

/// Cameras and lights a read gave: the attributes of the hierarchy's nodes, and the cameras of
/// nodes outside it (the producer cameras a version-6 file lists as models) other than the
/// scene's own producer cameras.
inline std::pair<int, int> CamerasAndLights(KFbxManager& manager, KFbxScene& scene) {
    int cameras = 0;
    int lights = 0;
    std::vector<KFbxNode*> pending{scene.GetRootNode()};
    std::set<const KFbxNode*> seen;
    while (!pending.empty()) {
        KFbxNode* node = pending.back();
        pending.pop_back();
        seen.insert(node);
        for (int c = 0; c < node->GetChildCount(); ++c) {
            pending.push_back(node->GetChild(c));
        }
        const KFbxNodeAttribute* attribute = node->GetNodeAttribute();
        const int kind = attribute ? attribute->GetAttributeType() : -1;
        cameras += kind == KFbxNodeAttribute::kCamera ? 1 : 0;
        lights += kind == KFbxNodeAttribute::kLight ? 1 : 0;
    }
    for (int view = 0; view < 7; ++view) {
        seen.insert(scene.GetGlobalCameraSettings().GetProducerNode(view));
    }
    for (int i = 0; i < manager.GetNodeAttributeCount(); ++i) {
        const KFbxNodeAttribute* attribute = manager.GetNodeAttribute(i);
        const KFbxNode* node = attribute ? attribute->GetNode() : nullptr;
        if (node && attribute->GetAttributeType() == KFbxNodeAttribute::kCamera && !seen.count(node)) {
            ++cameras;
        }
    }
    return {cameras, lights};
}

/// The clusters and shapes of every geometry of the hierarchy, each geometry counted once
/// however many nodes share it.
inline std::pair<int, int> ClustersAndShapes(KFbxScene& scene) {
    std::set<KFbxGeometry*> geometries;
    std::vector<KFbxNode*> pending{scene.GetRootNode()};
    while (!pending.empty()) {
        KFbxNode* node = pending.back();
        pending.pop_back();
        if (KFbxGeometry* geometry = node->GetGeometry()) {
            geometries.insert(geometry);
        }
        for (int c = 0; c < node->GetChildCount(); ++c) {
            pending.push_back(node->GetChild(c));
        }
    }
    std::pair<int, int> counts{0, 0};
    for (KFbxGeometry* geometry : geometries) {
        counts.first += geometry->GetClusterCount();
        counts.second += geometry->GetShapeCount();
    }
    return counts;
}

/// Meshes, their vertices and faces, and NURBS surfaces of the listed nodes.
struct GeometryCounts {
    int meshes = 0;
    int vertices = 0;
    int faces = 0;
    int nurbs = 0;
};

inline GeometryCounts CountGeometry(KFbxScene& scene) {
    GeometryCounts counts;
    KFbxSceneLists& lists = *scene.GetSceneLists();
    for (int i = 0; i < lists.GetNodeCount(); ++i) {
        KFbxNode* node = lists.GetNode(i);
        if (KFbxMesh* mesh = node->GetMesh()) {
            ++counts.meshes;
            counts.vertices += mesh->GetControlPointsCount();
            counts.faces += mesh->GetPolygonCount();
        } else if (node->GetNurb()) {
            ++counts.nurbs;
        }
    }
    return counts;
}

/// The user properties of the listed nodes that carry the user flag: those the viewer lists.
inline int UserPropertiesOfNodes(KFbxScene& scene) {
    int count = 0;
    KFbxSceneLists& lists = *scene.GetSceneLists();
    for (int i = 0; i < lists.GetNodeCount(); ++i) {
        count += lists.GetNode(i)->GetUserPropertyCountWithFlag(KFbxUserProperty::kUser);
    }
    return count;
}

}  // namespace testsupport

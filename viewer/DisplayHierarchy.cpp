// The "Hierarchy" section: the scene's node tree, one line per node with its attribute kind.
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxScene.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerLineText.h"
#include "viewer/ViewerNodeWalk.h"

namespace viewer {

namespace {

const char* KindSuffix(const KFbxNode& node) {
    const KFbxNodeAttribute* attribute = node.GetNodeAttribute();
    switch (attribute ? attribute->GetAttributeType() : -1) {
        case KFbxNodeAttribute::kMarker:
            return " ( Marker )";
        case KFbxNodeAttribute::kSkeleton:
            return " ( Skeleton )";
        case KFbxNodeAttribute::kMesh:
            return " ( Mesh )";
        case KFbxNodeAttribute::kNurb:
            return " ( Nurb )";
        case KFbxNodeAttribute::kPatch:
            return " ( Patch )";
        case KFbxNodeAttribute::kCamera:
            return " ( Camera )";
        case KFbxNodeAttribute::kLight:
            return " ( Light )";
        default:
            return " ( NULL )";
    }
}

}  // namespace

void DisplayHierarchyNode(LineSink& sink, LineId parent, const KFbxNode& node) {
    detail::WalkListing(sink, node, parent, [&sink](const KFbxNode& visited, LineId above) {
        LineText text;
        return sink.AppendLine(above, text.Append(visited.GetName()).Append(KindSuffix(visited)));
    });
}

void DisplayHierarchy(LineSink& sink, LineId parent, KFbxScene& scene) {
    const KFbxNode* root = scene.GetRootNode();
    if (!root || root->GetChildCount() == 0) {
        sink.AppendLine(parent, "Hierarchy: N/A");
        return;
    }
    const LineId heading = sink.AppendLine(parent, "Hierarchy");
    for (int i = 0; i < root->GetChildCount(); ++i) {
        if (const KFbxNode* child = root->GetChild(i)) {
            DisplayHierarchyNode(sink, heading, *child);
        }
    }
}

}  // namespace viewer

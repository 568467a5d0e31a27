// The "Node Content" section: each node's line by its attribute, the attribute's section, the common sections.
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxScene.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerLineText.h"
#include "viewer/ViewerNodeWalk.h"

namespace viewer {

namespace {

using AttributeSection = void (*)(LineSink& sink, LineId nodeLine, KFbxNode& node);

// The attributes that have a section of their own: the node line's label and the section
// written under it (the camera's section repeats the node's name as its first line).
struct AttributeKind {
    int m_type;
    const char* m_label;
    AttributeSection m_section;
};
const AttributeKind kAttributeKinds[] = {
    {KFbxNodeAttribute::kMarker, "Marker: ", DisplayMarker},
    {KFbxNodeAttribute::kSkeleton, "Skeleton: ", DisplaySkeleton},
    {KFbxNodeAttribute::kMesh, "Mesh: ", DisplayMesh},
    {KFbxNodeAttribute::kNurb, "Nurb Name: ", DisplayNurb},
    {KFbxNodeAttribute::kPatch, "Patch Name: ", DisplayPatch},
    {KFbxNodeAttribute::kCamera, "Camera Name: ", DisplayCameraNode},
    {KFbxNodeAttribute::kLight, "Light Name: ", DisplayLight},
};

// The node's line and its attribute's section; attributes without a section of their own
// (none, null, camera switcher, shape, optical reference) are listed as NULL.
LineId DisplayNodeLineAndAttribute(LineSink& sink, LineId parent, KFbxNode& node) {
    const KFbxNodeAttribute* attribute = node.GetNodeAttribute();
    const int type = attribute ? attribute->GetAttributeType() : -1;
    for (const AttributeKind& kind : kAttributeKinds) {
        if (kind.m_type == type) {
            LineText text;
            const LineId line = sink.AppendLine(parent, text.Append(kind.m_label).Append(node.GetName()));
            if (kind.m_section) {
                kind.m_section(sink, line, node);
            }
            return line;
        }
    }
    LineText text;
    const LineId line = sink.AppendLine(parent, text.Append("NULL: ").Append(node.GetName()));
    sink.AppendLine(line, "Node Attribute: N/A");
    return line;
}

}  // namespace

void DisplayContentNode(LineSink& sink, LineId parent, KFbxNode& node) {
    detail::WalkListing(sink, node, parent, [&sink](KFbxNode& visited, LineId above) {
        const LineId line = DisplayNodeLineAndAttribute(sink, above, visited);
        DisplayUserProperties(sink, line, visited);
        DisplayTarget(sink, line, visited);
        DisplayPivotsAndLimits(sink, line, visited);
        DisplayTransformationPropagation(sink, line, visited);
        DisplayGeometricTransformations(sink, line, visited);
        DisplayDefaultAnimation(sink, line, visited);
        // Descendants are listed beside their ancestors, not under them.
        return above;
    });
}

void DisplayNodeContent(LineSink& sink, LineId parent, KFbxScene& scene) {
    KFbxNode* root = scene.GetRootNode();
    if (!root) {
        sink.AppendLine(parent, "Node Content: N/A");
        return;
    }
    const LineId heading = sink.AppendLine(parent, "Node Content");
    for (int i = 0; i < root->GetChildCount(); ++i) {
        if (KFbxNode* child = root->GetChild(i)) {
            DisplayContentNode(sink, heading, *child);
        }
    }
}

}  // namespace viewer

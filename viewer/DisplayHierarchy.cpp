// The "Hierarchy" section: the scene's node tree, one line per node with its attribute kind.
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxScene.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"
#include "viewer/ViewerLineText.h"
#include "viewer/ViewerNodeWalk.h"

namespace viewer {

namespace {

// By attribute type (kMarker 2 to kLight 9); the other types, and none, are NULL.
const char* const kKindSuffixes[] = {nullptr,      nullptr,      " ( Marker )", " ( Skeleton )", " ( Mesh )",
                                     " ( Nurb )", " ( Patch )", " ( Camera )", nullptr,          " ( Light )"};

// A node without an attribute is looked up as -1, which lies outside the table and gives "?", just
// like a null entry. Type 4 yields " ( Mesh )", while types 0 and 8 and a missing attribute all
// yield " ( NULL )".
const char* KindSuffix(const KFbxNode& node) {
    const KFbxNodeAttribute* attribute = node.GetNodeAttribute();
    const char* suffix = NameOrQuestionMark(kKindSuffixes, attribute ? attribute->GetAttributeType() : -1);
    // Looking at the first character is enough because the real suffixes all begin with a space.
    return suffix[0] == '?' ? " ( NULL )" : suffix;
}

}  // namespace

void DisplayHierarchyNode(LineSink& sink, LineId parent, const KFbxNode& node) {
    // The callback gets the line to append under and returns the id of the line it made, which
    // gives the walk what it needs to nest children below their node.
    detail::WalkListing(sink, node, parent, [&sink](const KFbxNode& visited, LineId above) {
        LineText text;
        return sink.AppendLine(above, text.Append(visited.GetName()).Append(KindSuffix(visited)));
    });
}

void DisplayHierarchy(LineSink& sink, LineId parent, KFbxScene& scene) {
    const KFbxNode* root = scene.GetRootNode();
    // The root itself is never listed; its children are the top level, so a root without children
    // counts as an empty scene.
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

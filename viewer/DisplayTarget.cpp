// A node's look-at target, when it has one.
#include "scene/KFbxNode.h"
#include "viewer/ViewerDisplay.h"

namespace viewer {

void DisplayTarget(LineSink& sink, LineId parent, const KFbxNode& node) {
    if (const KFbxNode* target = node.GetTarget()) {
        sink.AppendFormat(parent, "Target Name: %s", target->GetName());
    }
}

}  // namespace viewer

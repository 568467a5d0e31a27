// A node's "Default" take: every channel with its default value.
#include "scene/KFbxNode.h"
#include "scene/KFbxTakeNode.h"
#include "viewer/ViewerCurveWriter.h"
#include "viewer/ViewerDisplay.h"

namespace viewer {

void DisplayDefaultAnimation(LineSink& sink, LineId parent, KFbxNode& node) {
    const LineId heading = sink.AppendLine(parent, "Default Animation");
    if (KFbxTakeNode* takeNode = node.GetDefaultTakeNode()) {
        CurveDefaultWriter writer(sink);
        DisplayChannels(sink, heading, node, *takeNode, writer, false);
    }
}

}  // namespace viewer

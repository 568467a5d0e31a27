// A node's geometric translation, rotation and scaling (pivot set 0).
#include "scene/KFbxNode.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

// Lists a node's geometric offset as three vector lines below one heading. Translation, rotation
// and scaling are all read from the same pivot set, 0, so the three lines belong together.
void DisplayGeometricTransformations(LineSink& sink, LineId parent, const KFbxNode& node) {
    const LineId heading = sink.AppendLine(parent, "Geometric Transformations");
    detail::DisplayVectorLine(sink, heading, "Translation: ", node.GetGeometricTranslation(0));
    detail::DisplayVectorLine(sink, heading, "Rotation: ", node.GetGeometricRotation(0));
    detail::DisplayVectorLine(sink, heading, "Scaling: ", node.GetGeometricScaling(0));
}

}  // namespace viewer

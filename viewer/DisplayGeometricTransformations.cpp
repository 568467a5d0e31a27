// A node's geometric translation, rotation and scaling (pivot set 0).
#include <string>

#include "scene/KFbxNode.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

void DisplayGeometricTransformations(LineSink& sink, LineId parent, const KFbxNode& node) {
    const LineId heading = sink.AppendLine(parent, "Geometric Transformations");
    sink.AppendLine(heading, ("Translation: " + FormatVector(node.GetGeometricTranslation(0))).c_str());
    sink.AppendLine(heading, ("Rotation: " + FormatVector(node.GetGeometricRotation(0))).c_str());
    sink.AppendLine(heading, ("Scaling: " + FormatVector(node.GetGeometricScaling(0))).c_str());
}

}  // namespace viewer

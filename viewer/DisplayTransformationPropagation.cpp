// A node's rotation space, whether it applies to limits only, and its transform inheritance.
#include "scene/KFbxNode.h"
#include "viewer/ViewerDisplay.h"

namespace viewer {

namespace {

const char* const kRotationSpaces[] = {
    "Rotation Space: Euler XYZ", "Rotation Space: Euler XZY", "Rotation Space: Euler YZX",
    "Rotation Space: Euler YXZ", "Rotation Space: Euler ZXY", "Rotation Space: Euler ZYX",
    "Rotation Space: Spheric XYZ",
};
const char* const kInheritances[] = {
    "Transformation Inheritance: RrSs", "Transformation Inheritance: RSrs", "Transformation Inheritance: Rrs",
};

// Values without a line of their own give none.
template <int N>
void AppendFromTable(LineSink& sink, LineId parent, const char* const (&lines)[N], int value) {
    if (value >= 0 && value < N) {
        sink.AppendLine(parent, lines[value]);
    }
}

}  // namespace

void DisplayTransformationPropagation(LineSink& sink, LineId parent, const KFbxNode& node) {
    const LineId heading = sink.AppendLine(parent, "Transformation Propagation");
    AppendFromTable(sink, heading, kRotationSpaces, node.GetRotationOrder(0));
    sink.AppendFormat(heading, "Use the Rotation Space for Limit specification only: %s",
                      node.GetUseRotationSpaceForLimitOnly(0) ? "Yes" : "No");
    AppendFromTable(sink, heading, kInheritances, node.GetTransformInheritType());
}

}  // namespace viewer

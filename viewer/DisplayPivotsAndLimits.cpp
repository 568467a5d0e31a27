// A node's pivots (pivot set 0) and its translation, rotation and scaling limits.
#include <utility>

#include "scene/KFbxNode.h"
#include "scene/KFbxNodeLimits.h"
#include "scene/KFbxNodeProperties.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"
#include "viewer/ViewerLineText.h"

namespace viewer {

namespace {

using detail::DisplayNumberLine;

// Lists a node's pivot vectors and its movement limits under two sibling headings. The pivot part
// reads pivot set 0 and leaves its heading bare when the node has no such set. The limits part is
// always written: translation, rotation and scaling each get a line telling whether the limit as a
// whole is active, with the X, Y and Z axes nested below it and the minimum and maximum below each
// axis.
const char* ActiveText(bool active) {
    return active ? "Active" : "Inactive";
}

// Writes one kind of limit as a three-level branch. The heading and its state share a line, for
// example "Scaling limits: Inactive", and the axis lines follow even when the whole limit is
// inactive.
void DisplayLimits(LineSink& sink, LineId parent, const char* heading, bool active, const KFbxLimits& limits) {
    LineText title;
    const LineId kind = sink.AppendLine(parent, title.Append(heading).Append(ActiveText(active)));
    const char* const axes[] = {"X", "Y", "Z"};
    const KFbxVector4 min = limits.GetMin();
    const KFbxVector4 max = limits.GetMax();
    // Only components 0 to 2 are axes; the vector's fourth component is not listed.
    for (int axis = 0; axis < 3; ++axis) {
        const LineId line = sink.AppendLine(kind, axes[axis]);
        sink.AppendLine(line, limits.m_minActive[axis] ? "Min Limit: Active" : "Min Limit: Inactive");
        // The value is written whether or not this side is active, so a number here does not by
        // itself mean that the limit applies.
        DisplayNumberLine(sink, line, "Min Limit Value: ", min[axis]);
        sink.AppendLine(line, limits.m_maxActive[axis] ? "Max Limit: Active" : "Max Limit: Inactive");
        DisplayNumberLine(sink, line, "Max Limit Value: ", max[axis]);
    }
}

}  // namespace

void DisplayPivotsAndLimits(LineSink& sink, LineId parent, KFbxNode& node) {
    const LineId pivots = sink.AppendLine(parent, "Pivot Information");
    if (const KFbxPivotSet* set = node.GetPivotSet(0)) {
        // Every state other than kActive is listed as Reference.
        sink.AppendLine(pivots, set->m_pivotState == KFbxPivotSet::kActive ? "Pivot State: Active" : "Pivot State: Reference");
        // The table points into the pivot set instead of copying its vectors, and its order is the
        // order of the lines.
        const std::pair<const char*, const KFbxVector4*> vectors[] = {
            {"Pre-Rotation: ", &set->m_preRotation},       {"Post-Rotation: ", &set->m_postRotation},
            {"Rotation Pivot: ", &set->m_rotationPivot},   {"Rotation Offset: ", &set->m_rotationOffset},
            {"Scaling Pivot: ", &set->m_scalingPivot},     {"Scaling Offset: ", &set->m_scalingOffset},
        };
        for (const auto& [label, vector] : vectors) {
            detail::DisplayVectorLine(sink, pivots, label, *vector);
        }
    }

    const KFbxNodeLimits limits = node.GetLimits();
    const LineId heading = sink.AppendLine(parent, "Limits Information");
    DisplayLimits(sink, heading, "Translation limits: ", limits.GetTranslationLimitActive(), limits.m_translationLimits);
    DisplayLimits(sink, heading, "Rotationlimits: ", limits.GetRotationLimitActive(), limits.m_rotationLimits);
    DisplayLimits(sink, heading, "Scaling limits: ", limits.GetScalingLimitActive(), limits.m_scalingLimits);
}

}  // namespace viewer

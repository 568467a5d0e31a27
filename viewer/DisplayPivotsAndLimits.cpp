// A node's pivots (pivot set 0) and its translation, rotation and scaling limits.
#include <string>
#include <utility>

#include "scene/KFbxNode.h"
#include "scene/KFbxNodeLimits.h"
#include "scene/KFbxNodeProperties.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

namespace {

const char* ActiveText(bool active) {
    return active ? "Active" : "Inactive";
}

void DisplayLimits(LineSink& sink, LineId parent, const char* heading, bool active, const KFbxLimits& limits) {
    const LineId kind = sink.AppendFormat(parent, heading, ActiveText(active));
    const char* const axes[] = {"X", "Y", "Z"};
    const KFbxVector4 min = limits.GetMin();
    const KFbxVector4 max = limits.GetMax();
    for (int axis = 0; axis < 3; ++axis) {
        const LineId line = sink.AppendLine(kind, axes[axis]);
        sink.AppendFormat(line, "Min Limit: %s", ActiveText(limits.m_minActive[axis]));
        sink.AppendFormat(line, "Min Limit Value: %f", min[axis]);
        sink.AppendFormat(line, "Max Limit: %s", ActiveText(limits.m_maxActive[axis]));
        sink.AppendFormat(line, "Max Limit Value: %f", max[axis]);
    }
}

}  // namespace

void DisplayPivotsAndLimits(LineSink& sink, LineId parent, KFbxNode& node) {
    const LineId pivots = sink.AppendLine(parent, "Pivot Information");
    if (const KFbxPivotSet* set = node.GetPivotSet(0)) {
        sink.AppendFormat(pivots, "Pivot State: %s", set->m_pivotState == KFbxPivotSet::kActive ? "Active" : "Reference");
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
    DisplayLimits(sink, heading, "Translation limits: %s", limits.GetTranslationLimitActive(), limits.m_translationLimits);
    DisplayLimits(sink, heading, "Rotationlimits: %s", limits.GetRotationLimitActive(), limits.m_rotationLimits);
    DisplayLimits(sink, heading, "Scaling limits: %s", limits.GetScalingLimitActive(), limits.m_scalingLimits);
}

}  // namespace viewer

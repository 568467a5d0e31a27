// A marker node's section: its type, look, size, colour and IK pivot.
#include <cstddef>

#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "viewer/ViewerDisplay.h"

namespace viewer {

namespace {

const char* const kMarkerTypeNames[] = {"Standard", "Optical", "IK Effector", "FK Effector"};
const char* const kMarkerLookNames[] = {"Cube", "Hard Cross", "Light Cross", "Sphere"};

// "label: name", or "label: N/A" for a value outside the table.
template <size_t N>
void DisplayNameOrNotAvailable(LineSink& sink, LineId parent, const char* label, const char* const (&names)[N],
                               int value) {
    const bool known = value >= 0 && static_cast<size_t>(value) < N;
    sink.AppendFormat(parent, "%s: %s", label, known ? names[value] : "N/A");
}

}  // namespace

void DisplayMarker(LineSink& sink, LineId parent, KFbxNode& node) {
    const KFbxMarker* marker = dynamic_cast<const KFbxMarker*>(node.GetNodeAttribute());
    if (!marker) {
        return;
    }
    DisplayNameOrNotAvailable(sink, parent, "Marker Type", kMarkerTypeNames, marker->GetType());
    DisplayNameOrNotAvailable(sink, parent, "Marker Look", kMarkerLookNames, marker->GetLook());
    sink.AppendFormat(parent, "Size: %lf", marker->GetSize());
    detail::DisplayColourLine(sink, parent, "Color: ", marker->GetColor());
    detail::DisplayVectorLine(sink, parent, "IKPivot: ", marker->GetIKPivot());
}

}  // namespace viewer

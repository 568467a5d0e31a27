// A NURBS surface's section: its display mode and control-point count.
#include "scene/KFbxNode.h"
#include "scene/KFbxNurb.h"
#include "viewer/ViewerDisplay.h"

namespace viewer {

void DisplayNurb(LineSink& sink, LineId parent, KFbxNode& node) {
    const KFbxNurb* nurb = dynamic_cast<const KFbxNurb*>(node.GetNodeAttribute());
    if (!nurb) {
        return;
    }
    sink.AppendFormat(parent, "Surface Mode: %s", detail::SurfaceModeName(nurb->GetSurfaceMode()));
    sink.AppendFormat(parent, "Number of Control Points: %d", nurb->GetControlPointsCount());
}

}  // namespace viewer

// A patch's section: its grid parameters, then textures, materials, links and shapes.
#include "scene/KFbxNode.h"
#include "scene/KFbxNurb.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

namespace {

// Lists a patch surface as a flat run of lines under its node's line: surface mode, control-point
// count, the U and V grid parameters and the closing and capping flags. The sections shared with
// other geometry follow, and each of them receives the same patch object. The type names below are
// picked by the patch's U and V type values, so their order must match those values: 0 gives
// Bezier and 2 gives Cardinal.
const char* const kPatchTypeNames[] = {"Bezier", "Bezier Quadric", "Cardinal", "B-Spline", "Linear"};

// The value is written straight after the label, so each label must bring its own colon and space.
void DisplayFlag(LineSink& sink, LineId parent, const char* label, bool value) {
    detail::DisplayBoolLine(sink, parent, label, value);
}

}  // namespace

void DisplayPatch(LineSink& sink, LineId parent, KFbxNode& node) {
    // The cast gives null both for a node without an attribute and for an attribute of another
    // kind, and then nothing is written. The pointer is not const because the shared sections at
    // the end take a non-const geometry.
    KFbxPatch* patch = dynamic_cast<KFbxPatch*>(node.GetNodeAttribute());
    if (!patch) {
        return;
    }
    sink.AppendFormat(parent, "Surface Mode: %s", detail::SurfaceModeName(patch->GetSurfaceMode()));
    sink.AppendFormat(parent, "Number of Control Points: %d", patch->GetControlPointsCount());
    sink.AppendFormat(parent, "Patch U Type: %s", NameOrQuestionMark(kPatchTypeNames, patch->GetPatchUType()));
    sink.AppendFormat(parent, "U Count: %d", patch->GetUCount());
    sink.AppendFormat(parent, "Patch V Type: %s", NameOrQuestionMark(kPatchTypeNames, patch->GetPatchVType()));
    sink.AppendFormat(parent, "V Count: %d", patch->GetVCount());
    sink.AppendFormat(parent, "U Step: %d", patch->GetUStep());
    sink.AppendFormat(parent, "V Step: %d", patch->GetVStep());
    DisplayFlag(sink, parent, "U Closed: ", patch->GetUClosed());
    DisplayFlag(sink, parent, "V Closed: ", patch->GetVClosed());
    DisplayFlag(sink, parent, "U Capped Top: ", patch->GetUCappedTop());
    DisplayFlag(sink, parent, "U Capped Bottom: ", patch->GetUCappedBottom());
    DisplayFlag(sink, parent, "V Capped Top: ", patch->GetVCappedTop());
    DisplayFlag(sink, parent, "V Capped Bottom: ", patch->GetVCappedBottom());
    // Textures come before materials here, unlike the mesh's section.
    DisplayTextures(sink, parent, *patch);
    DisplayMaterials(sink, parent, *patch);
    DisplayLinks(sink, parent, *patch);
    DisplayShapes(sink, parent, *patch);
}

}  // namespace viewer

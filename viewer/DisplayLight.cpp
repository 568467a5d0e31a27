// A light node's section: its type, cast-light flag, gobo and default animation values.
#include "foundation/KFbxColor.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxNode.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

namespace {

// Lists a light's properties directly under the given parent, with nested blocks for the gobo and
// the default animation values. DisplayLight checks the node's attribute first and passes the
// light on to the helper by reference, so the helper needs no null test. The type names are
// indexed by the light type number.
const char* const kLightTypeNames[] = {"Point", "Directional", "Spot"};

void DisplayLightDefaultAnimationValues(LineSink& sink, LineId parent, const KFbxLight& light) {
    const LineId heading = sink.AppendLine(parent, "Default Animation Values");
    KFbxColor colour;
    // The colour is returned through the argument, so this call has to come before the line that
    // shows it.
    light.GetDefaultColor(colour);
    detail::DisplayColourLine(sink, heading, "Default Color: ", colour);
    detail::DisplayNumberLine(sink, heading, "Default Intensity: ", light.GetDefaultIntensity());
    detail::DisplayNumberLine(sink, heading, "Default Cone Angle: ", light.GetDefaultConeAngle());
    detail::DisplayNumberLine(sink, heading, "Default Fog: ", light.GetDefaultFog());
}

}  // namespace

void DisplayLight(LineSink& sink, LineId parent, KFbxNode& node) {
    const KFbxLight* light = dynamic_cast<const KFbxLight*>(node.GetNodeAttribute());
    // The cast gives null both for a node without an attribute and for one of another kind; in
    // either case nothing is appended.
    if (!light) {
        return;
    }
    detail::DisplayTextLine(sink, parent, "Type: ", NameOrQuestionMark(kLightTypeNames, light->GetLightType()));
    detail::DisplayBoolLine(sink, parent, "V Cast Light: ", light->GetCastLight());
    const char* gobo = light->GetGoboFileName();
    // The pointer is tested before its first character is read. A null or empty file name means
    // there is no gobo, and the heading and the projection flags are left out together.
    if (gobo && *gobo) {
        const LineId heading = sink.AppendLine(parent, "Gobo");
        detail::DisplayTextLine(sink, heading, "File Name: ", gobo);
        detail::DisplayBoolLine(sink, heading, "Ground Projection: ", light->GetGroundProjection());
        detail::DisplayBoolLine(sink, heading, "Volumetric Projection: ", light->GetVolumetricProjection());
        detail::DisplayBoolLine(sink, heading, "Front Volumetric Projection: ", light->GetFrontVolumetricProjection());
    }
    DisplayLightDefaultAnimationValues(sink, parent, *light);
}

}  // namespace viewer

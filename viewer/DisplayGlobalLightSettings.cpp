// The scene's ambient light, fog, shadows and shadow planes.
#include "scene/KFbxGlobalLightSettings.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

namespace {

// Lists the scene-wide light settings under one heading: the ambient colour, a nested fog block
// from DisplayFog, then the shadow planes. The plane count decides how the section ends, since a
// scene without planes gets a single N/A line and neither the shadow switch nor the intensity. The
// fog names are indexed by the fog mode number, so their order matters.
const char* const kFogModeNames[] = {"Linear", "Exponential", "Squareroot Exponential"};

void DisplayFog(LineSink& sink, LineId parent, const KFbxGlobalLightSettings& settings) {
    const LineId fog = sink.AppendLine(parent, "Fog Options");
    detail::DisplayBoolLine(sink, fog, "Fog Enable: ", settings.GetFogEnable());
    const int mode = settings.GetFogMode();
    detail::DisplayTextLine(sink, fog, "Fog Mode: ", NameOrQuestionMark(kFogModeNames, mode));
    // Linear fog is described by a start and an end distance, the other modes by a density. A mode
    // outside the table also takes the density branch, under the name "?".
    if (mode == KFbxGlobalLightSettings::kLinear) {
        detail::DisplayNumberLine(sink, fog, "Fog Start: ", settings.GetFogStart());
        detail::DisplayNumberLine(sink, fog, "Fog End: ", settings.GetFogEnd());
    } else {
        detail::DisplayNumberLine(sink, fog, "Fog Density: ", settings.GetFogDensity());
    }
    detail::DisplayColourLine(sink, fog, "Fog Color: ", settings.GetFogColor());
}

}  // namespace

void DisplayGlobalLightSettings(LineSink& sink, LineId parent, KFbxGlobalLightSettings& settings) {
    const LineId heading = sink.AppendLine(parent, "Global Light Settings");
    detail::DisplayColourLine(sink, heading, "Ambient Color: ", settings.GetAmbientColor());
    DisplayFog(sink, heading, settings);
    const int count = settings.GetShadowPlaneCount();
    if (count <= 0) {
        sink.AppendLine(heading, "Shadow Planes: N/A");
        return;
    }
    const LineId shadows = sink.AppendLine(heading, "Shadow Planes");
    detail::DisplayBoolLine(sink, shadows, "Enable: ", settings.GetShadowEnable());
    detail::DisplayNumberLine(sink, shadows, "Intensity: ", settings.GetShadowIntensity());
    for (int i = 0; i < count; ++i) {
        // The id of the numbered line becomes the parent of the plane's details. A null plane
        // leaves that line bare, and the numbering is unaffected.
        const LineId line = detail::DisplayIntegerLine(sink, shadows, "Shadow Plane ", i);
        if (const KFbxShadowPlane* plane = settings.GetShadowPlane(i)) {
            detail::DisplayBoolLine(sink, line, "Enable: ", plane->m_enable);
            detail::DisplayVectorLine(sink, line, "Origin: ", plane->m_origin);
            detail::DisplayVectorLine(sink, line, "Normal: ", plane->m_normal);
        }
    }
}

}  // namespace viewer

// The scene's ambient light, fog, shadows and shadow planes.
#include "scene/KFbxGlobalLightSettings.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

namespace {

const char* const kFogModeNames[] = {"Linear", "Exponential", "Squareroot Exponential"};

void DisplayFog(LineSink& sink, LineId parent, const KFbxGlobalLightSettings& settings) {
    const LineId fog = sink.AppendLine(parent, "Fog Options");
    detail::DisplayBoolLine(sink, fog, "Fog Enable: ", settings.GetFogEnable());
    const int mode = settings.GetFogMode();
    sink.AppendFormat(fog, "Fog Mode: %s", NameOrQuestionMark(kFogModeNames, mode));
    if (mode == KFbxGlobalLightSettings::kLinear) {
        sink.AppendFormat(fog, "Fog Start: %lf", settings.GetFogStart());
        sink.AppendFormat(fog, "Fog End: %lf", settings.GetFogEnd());
    } else {
        sink.AppendFormat(fog, "Fog Density: %lf", settings.GetFogDensity());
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
    sink.AppendFormat(shadows, "Intensity: %lf", settings.GetShadowIntensity());
    for (int i = 0; i < count; ++i) {
        const LineId line = sink.AppendFormat(shadows, "Shadow Plane %d", i);
        if (const KFbxShadowPlane* plane = settings.GetShadowPlane(i)) {
            detail::DisplayBoolLine(sink, line, "Enable: ", plane->m_enable);
            detail::DisplayVectorLine(sink, line, "Origin: ", plane->m_origin);
            detail::DisplayVectorLine(sink, line, "Normal: ", plane->m_normal);
        }
    }
}

}  // namespace viewer

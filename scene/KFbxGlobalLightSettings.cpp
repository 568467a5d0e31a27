// KFbxGlobalLightSettings: a scene's ambient light, fog, shadows and shadow planes.
#include "scene/KFbxGlobalLightSettings.h"

// Keeps the scene-wide light values in one record, m_data, which the constructor fills through
// RestoreDefaultSettings. Most setters store what they are given, but fog start, fog end and
// shadow intensity are clamped without an error. Start and end are each limited by the other's
// current value, so the order of the two calls matters. Shadow planes are handed out by pointer
// into the list, and a bad index is recorded in the error object.
const char* const KFbxGlobalLightSettings::kMessages[] = {"Index out of range."};

KFbxGlobalLightSettings::KFbxGlobalLightSettings() { RestoreDefaultSettings(); }

KFbxGlobalLightSettings::~KFbxGlobalLightSettings() = default;

void KFbxGlobalLightSettings::RestoreDefaultSettings() {
    Data& d = m_data;
    // Written straight to the fields: with an old fog end of 0.1, SetFogStart(0.3) would store
    // 0.1. The error object keeps its last code.
    d.m_ambientColor.Set(0.4, 0.4, 0.4, 0.0);
    d.m_fogEnable = false;
    d.m_fogColor.Set(1.0, 1.0, 1.0, 0.0);
    d.m_fogMode = kLinear;
    d.m_fogStart = 0.3;
    d.m_fogEnd = 1000.0;
    d.m_fogDensity = 0.002;
    d.m_shadowEnable = false;
    d.m_shadowIntensity = 0.0;
    RemoveAllShadowPlanes();
}

void KFbxGlobalLightSettings::SetAmbientColor(const KFbxColor& color) { m_data.m_ambientColor = color; }
KFbxColor KFbxGlobalLightSettings::GetAmbientColor() const { return m_data.m_ambientColor; }
void KFbxGlobalLightSettings::SetFogEnable(bool on) { m_data.m_fogEnable = on; }
bool KFbxGlobalLightSettings::GetFogEnable() const { return m_data.m_fogEnable; }
void KFbxGlobalLightSettings::SetFogColor(const KFbxColor& color) { m_data.m_fogColor = color; }
KFbxColor KFbxGlobalLightSettings::GetFogColor() const { return m_data.m_fogColor; }
void KFbxGlobalLightSettings::SetFogMode(int mode) { m_data.m_fogMode = mode; }
int KFbxGlobalLightSettings::GetFogMode() const { return m_data.m_fogMode; }
void KFbxGlobalLightSettings::SetFogDensity(double density) { m_data.m_fogDensity = density; }
double KFbxGlobalLightSettings::GetFogDensity() const { return m_data.m_fogDensity; }

// With the default end of 1000, a start of 1500 is stored as 1000; to move the range to
// 2000..3000, set the end first.
void KFbxGlobalLightSettings::SetFogStart(double start) {
    if (start > m_data.m_fogEnd) {
        m_data.m_fogStart = m_data.m_fogEnd;
    } else if (!(start >= 0.0)) {
        // The negated test also catches NaN, which fails every comparison.
        m_data.m_fogStart = 0.0;
    } else {
        m_data.m_fogStart = start;
    }
}

double KFbxGlobalLightSettings::GetFogStart() const { return m_data.m_fogStart; }

void KFbxGlobalLightSettings::SetFogEnd(double end) {
    // A NaN fails the comparison and takes the start. As the start is never below 0, neither is
    // the end.
    m_data.m_fogEnd = end >= m_data.m_fogStart ? end : m_data.m_fogStart;
}

double KFbxGlobalLightSettings::GetFogEnd() const { return m_data.m_fogEnd; }
void KFbxGlobalLightSettings::SetShadowEnable(bool on) { m_data.m_shadowEnable = on; }
bool KFbxGlobalLightSettings::GetShadowEnable() const { return m_data.m_shadowEnable; }

void KFbxGlobalLightSettings::SetShadowIntensity(double intensity) {
    // -5 and NaN become 0, and 450 becomes 300.
    if (!(intensity >= 0.0)) {
        m_data.m_shadowIntensity = 0.0;
    } else {
        m_data.m_shadowIntensity = intensity > 300.0 ? 300.0 : intensity;
    }
}

double KFbxGlobalLightSettings::GetShadowIntensity() const { return m_data.m_shadowIntensity; }
int KFbxGlobalLightSettings::GetShadowPlaneCount() const { return m_data.m_planes.GetCount(); }

KFbxShadowPlane* KFbxGlobalLightSettings::GetShadowPlane(int index) {
    if (index < 0 || index >= m_data.m_planes.GetCount()) {
        m_data.m_error.SetErrorCode(kIndexOutOfRange);
        return nullptr;
    }
    return &m_data.m_planes[index];
}

int KFbxGlobalLightSettings::AddShadowPlane(const KFbxShadowPlane& plane) { return m_data.m_planes.Add(plane); }
void KFbxGlobalLightSettings::RemoveAllShadowPlanes() { m_data.m_planes.Clear(); }
KError& KFbxGlobalLightSettings::GetError() { return m_data.m_error; }

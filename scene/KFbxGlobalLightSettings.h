// KFbxGlobalLightSettings: a scene's ambient light, fog, shadows and shadow planes.
#pragma once

#include "foundation/KArray.h"
#include "foundation/KError.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector4.h"

/// A plane that receives shadows: enabled, origin (0, 0, 0, 0), normal (0, 1, 0, 0) by default.
struct KFbxShadowPlane {
    bool m_enable = true;
    KFbxVector4 m_origin{0.0, 0.0, 0.0, 0.0};
    KFbxVector4 m_normal{0.0, 1.0, 0.0, 0.0};
};

/// The scene-wide light settings. Setters clamp silently: the fog start never passes the
/// current end nor falls below 0, the fog end never falls below the current start, the shadow
/// intensity stays in [0, 300] (a NaN takes the lower bound). The only error is code 0
/// "Index out of range." from GetShadowPlane.
class KFbxGlobalLightSettings {
public:
    static constexpr int kIndexOutOfRange = 0;
    /// Fog modes.
    static constexpr int kLinear = 0;
    static constexpr int kExponential = 1;
    static constexpr int kExponentialSquared = 2;

    KFbxGlobalLightSettings();
    ~KFbxGlobalLightSettings();
    KFbxGlobalLightSettings(const KFbxGlobalLightSettings&) = delete;
    KFbxGlobalLightSettings& operator=(const KFbxGlobalLightSettings&) = delete;

    /// Ambient (0.4, 0.4, 0.4, 0), fog off with colour (1, 1, 1, 0), mode 0, start 0.3, end
    /// 1000, density 0.002, shadows off with intensity 0, no planes.
    void RestoreDefaultSettings();

    void SetAmbientColor(const KFbxColor& color);
    KFbxColor GetAmbientColor() const;
    void SetFogEnable(bool on);
    bool GetFogEnable() const;
    void SetFogColor(const KFbxColor& color);
    KFbxColor GetFogColor() const;
    /// Stored unchanged.
    void SetFogMode(int mode);
    int GetFogMode() const;
    void SetFogDensity(double density);
    double GetFogDensity() const;
    void SetFogStart(double start);
    double GetFogStart() const;
    void SetFogEnd(double end);
    double GetFogEnd() const;
    void SetShadowEnable(bool on);
    bool GetShadowEnable() const;
    void SetShadowIntensity(double intensity);
    double GetShadowIntensity() const;

    int GetShadowPlaneCount() const;
    /// The plane in the list (valid until the list changes); out of range: code 0, null.
    KFbxShadowPlane* GetShadowPlane(int index);
    /// Appends a copy; its index, -1 when memory runs out.
    int AddShadowPlane(const KFbxShadowPlane& plane);
    void RemoveAllShadowPlanes();

    KError& GetError();

private:
    static const char* const kMessages[];
    // The fields, kept in one record.
    struct Data {
        KFbxColor m_ambientColor;
        bool m_fogEnable = false;
        KFbxColor m_fogColor;
        int m_fogMode = kLinear;
        double m_fogStart = 0.3;
        double m_fogEnd = 1000.0;
        double m_fogDensity = 0.002;
        bool m_shadowEnable = false;
        double m_shadowIntensity = 0.0;
        KArray<KFbxShadowPlane> m_planes{16};
        KError m_error{kMessages, 1};
    };
    Data m_data;
};

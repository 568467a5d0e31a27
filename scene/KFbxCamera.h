// KFbxCamera: the camera node attribute: viewing area, film gate, background and render options.
#pragma once

#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KString.h"
#include "scene/KFbxCameraProperties.h"
#include "scene/KFbxNodeAttribute.h"

class KFbxObject;
class KFbxTexture;

/// The attribute of a camera node (type 7). Nearly every setting lives in its property set
/// (KFbxCameraProperties); the accessors read and write those values directly, without
/// property events. Attached to a node, the camera keeps eight channels in each of the node's
/// take nodes ("FieldOfView", "FieldOfViewX", "FieldOfViewY", "OpticalCenterX",
/// "OpticalCenterY", "Roll", "TurnTable", and "BackgroundColor" with "X", "Y", "Z"); in the
/// "Default" take their curves are bound to the properties of the same names, so a changed
/// curve default reaches its property.
///
/// Nothing reports an error: bounded setters clamp silently (a NaN takes the lower bound),
/// preset numbers outside the tables select the custom preset, and what needs a node does
/// nothing of that part without one. Made and deleted by the manager only; a camera whose set
/// could not be made is never handed out.
class KFbxCamera : public detail::AttributeWithSet<KFbxCameraProperties> {
public:
    /// Projection types, aperture modes, resolution modes, render-option times.
    static constexpr int kPerspective = 0;
    static constexpr int kOrthographic = 1;
    static constexpr int kHorizontalAndVertical = 0;
    static constexpr int kHorizontal = 1;
    static constexpr int kVertical = 2;
    static constexpr int kWindowSize = 0;
    static constexpr int kFixedRatio = 1;
    static constexpr int kFixedResolution = 2;
    static constexpr int kFixedWidthResolution = 3;
    static constexpr int kFixedHeightResolution = 4;
    static constexpr int kInteractive = 0;
    static constexpr int kAtRender = 1;

    /// The property set, then SetDefaults.
    explicit KFbxCamera(KFbxManager* creator);
    /// Off its node (channels removed), then the set destroyed.
    ~KFbxCamera() override;

    int GetAttributeType() const override { return kCamera; }
    /// The channels above, bound to the properties of the same names.
    int GetChannels(Channel* channels) const override;
    KString GetTypeName() const override { return KString("Camera"); }
    KStringList GetTypeFlags() const override { return detail::FlagList({"Camera"}); }

    /// Every setting back to the camera defaults ("LockInterestNavigation" stays), the node
    /// placed at `position`.
    void SetDefaults(const KFbxVector4& position = KFbxVector4(0.0, 0.0, -50.0, 1.0));
    /// Takes `source`'s settings, as stored (no clamping); the field-of-view and optical
    /// centre values, the film aspect ratio, the motion blur and magnifier settings and a few
    /// display options are not copied. Nothing for null or this camera.
    void Copy(const KFbxCamera* source);

    // ---- position and orientation -------------------------------------------------------------

    /// The node's local translation; nothing without a node.
    void SetPosition(const KFbxVector4& position);
    /// (0, 0, 0, 0) without a node.
    KFbxVector4 GetPosition() const;
    void SetUpVector(const KFbxVector4& vector) { m_upVector = vector; }
    KFbxVector4 GetUpVector() const { return m_upVector; }
    void SetDefaultCameraInterestPosition(const KFbxVector4& position) { m_interestPosition = position; }
    KFbxVector4 GetDefaultCameraInterestPosition() const { return m_interestPosition; }
    /// SetDefaultRoll.
    void SetRoll(double roll) { SetDefaultRoll(roll); }
    /// The property (not the channel).
    double GetRoll() const;
    /// SetDefaultTurnTable.
    void SetTurnTable(double value) { SetDefaultTurnTable(value); }
    double GetTurnTable() const;

    // ---- viewing area -------------------------------------------------------------------------

    void SetProjectionType(int type) { Write(&KFbxCameraProperties::m_cameraProjectionType, type); }
    int GetProjectionType() const { return Read(&KFbxCameraProperties::m_cameraProjectionType); }
    /// Formats 1 to 8 and 10 apply their resolution and pixel ratio in the current resolution
    /// mode; any other value only sets the custom format (0).
    void SetFormat(int format);
    int GetFormat() const { return Read(&KFbxCameraProperties::m_cameraFormat); }
    /// Width and height bounded by mode (modes outside 0 to 4 change neither); then the
    /// format becomes custom and the resolution mode `mode`, whatever it is.
    void SetAspect(int mode, double width, double height);
    int GetAspectRatioMode() const { return Read(&KFbxCameraProperties::m_resolutionMode); }
    double GetAspectWidth() const { return Read(&KFbxCameraProperties::m_aspectW); }
    double GetAspectHeight() const { return Read(&KFbxCameraProperties::m_aspectH); }
    /// An unchanged (or incomparable) ratio changes nothing; otherwise clamped to [0.05, 20],
    /// stored, and the format becomes custom.
    void SetPixelRatio(double ratio);
    double GetPixelRatio() const { return Read(&KFbxCameraProperties::m_pixelAspectRatio); }
    /// screenRatio / (width / height), a 0 width or height counting as 1.
    static double ComputePixelRatio(unsigned int width, unsigned int height, double screenRatio);
    /// Clamped to [0.001, 600000]; the far plane is raised to a greater near plane.
    void SetNearPlane(double distance);
    double GetNearPlane() const { return Read(&KFbxCameraProperties::m_nearPlane); }
    /// Clamped to [0.001, 600000]; the near plane is lowered to a far plane not above it.
    void SetFarPlane(double distance);
    double GetFarPlane() const { return Read(&KFbxCameraProperties::m_farPlane); }
    void SetLockMode(bool on) { Write(&KFbxCameraProperties::m_lockMode, on); }
    bool GetLockMode() const { return Read(&KFbxCameraProperties::m_lockMode); }

    // ---- aperture and film --------------------------------------------------------------------

    /// Formats 1 to 11 set the film gate; any other value selects custom (0), sizes kept.
    /// Either way the film aspect ratio becomes width / height.
    void SetApertureFormat(int format);
    int GetApertureFormat() const { return Read(&KFbxCameraProperties::m_filmFormatIndex); }
    void SetApertureMode(int mode) { Write(&KFbxCameraProperties::m_apertureMode, mode); }
    int GetApertureMode() const { return Read(&KFbxCameraProperties::m_apertureMode); }
    /// Inches. An unchanged (or incomparable) value changes nothing; otherwise at least
    /// 0.0001, then the custom film format.
    void SetApertureWidth(double width);
    double GetApertureWidth() const { return Read(&KFbxCameraProperties::m_filmWidth); }
    void SetApertureHeight(double height);
    double GetApertureHeight() const { return Read(&KFbxCameraProperties::m_filmHeight); }
    void SetSqueezeRatio(double ratio);
    double GetSqueezeRatio() const { return Read(&KFbxCameraProperties::m_filmSqueezeRatio); }
    /// Millimetres, stored unchanged.
    void SetFocalLength(double length) { Write(&KFbxCameraProperties::m_focalLength, length); }
    double GetFocalLength() const { return Read(&KFbxCameraProperties::m_focalLength); }
    /// Degrees, clamped to [1, 179]; sets the focal length for the current film gate.
    void SetAngleOfView(double angle);
    /// From the focal length and the film gate, clamped to [1, 179].
    double GetAngleOfView() const;
    /// The angle of view (degrees) of `focalLength` on this camera's aperture: the film
    /// height in vertical mode, else the width times the squeeze ratio.
    double ComputeAngleOfView(double width, double height, double focalLength) const;
    /// The focal length giving `angle` (degrees) on this camera's aperture.
    double ComputeFocalLength(double width, double height, double angle) const;

    // ---- background ---------------------------------------------------------------------------

    /// Connects the texture's property set as a source of the node's set unless it already is
    /// one; nothing without a texture, a node or either set.
    void SetBackgroundTexture(KFbxTexture* texture);
    void SetBackgroundFileName(const char* name) { m_backgroundFileName = name; }
    /// Null when empty.
    const char* GetBackgroundFileName() const;
    void SetBackgroundMediaName(const char* name) { m_backgroundMediaName = name; }
    /// Null when empty.
    const char* GetBackgroundMediaName() const;
    void SetBackgroundDisplayMode(int mode) { Write(&KFbxCameraProperties::m_viewFrustumBackPlaneMode, mode); }
    int GetBackgroundDisplayMode() const { return Read(&KFbxCameraProperties::m_viewFrustumBackPlaneMode); }
    void SetBackgroundDrawingMode(int mode) { Write(&KFbxCameraProperties::m_backgroundMode, mode); }
    int GetBackgroundDrawingMode() const { return Read(&KFbxCameraProperties::m_backgroundMode); }
    void SetForegroundMatteThresholdEnable(bool on) { Write(&KFbxCameraProperties::m_foregroundTransparent, on); }
    bool GetForegroundMatteThresholdEnable() const { return Read(&KFbxCameraProperties::m_foregroundTransparent); }
    void SetForegroundMatteThreshold(double value) {
        Write(&KFbxCameraProperties::m_backgroundAlphaTreshold, value);
    }
    double GetForegroundMatteThreshold() const { return Read(&KFbxCameraProperties::m_backgroundAlphaTreshold); }
    /// Bit 0 fit, 1 center, 2 keep ratio, 3 crop; higher bits ignored.
    void SetBackgroundPlacementOptions(int options);
    int GetBackgroundPlacementOptions() const;
    void SetBackgroundDistance(double distance) { Write(&KFbxCameraProperties::m_backPlaneDistance, distance); }
    double GetBackgroundDistance() const { return Read(&KFbxCameraProperties::m_backPlaneDistance); }
    void SetBackgroundDistanceMode(int mode) { Write(&KFbxCameraProperties::m_backPlaneDistanceMode, mode); }
    int GetBackgroundDistanceMode() const { return Read(&KFbxCameraProperties::m_backPlaneDistanceMode); }

    // ---- view and display options -------------------------------------------------------------

    void SetViewCameraInterest(bool on) { Write(&KFbxCameraProperties::m_viewCameraToLookAt, on); }
    bool GetViewCameraInterest() const { return Read(&KFbxCameraProperties::m_viewCameraToLookAt); }
    void SetViewNearFarPlanes(bool on) { Write(&KFbxCameraProperties::m_viewFrustumNearFarPlane, on); }
    bool GetViewNearFarPlanes() const { return Read(&KFbxCameraProperties::m_viewFrustumNearFarPlane); }
    void SetShowGrid(bool on) { Write(&KFbxCameraProperties::m_showGrid, on); }
    bool GetShowGrid() const { return Read(&KFbxCameraProperties::m_showGrid); }
    void SetShowAxis(bool on) { Write(&KFbxCameraProperties::m_showAzimut, on); }
    bool GetShowAxis() const { return Read(&KFbxCameraProperties::m_showAzimut); }
    void SetShowName(bool on) { Write(&KFbxCameraProperties::m_showName, on); }
    bool GetShowName() const { return Read(&KFbxCameraProperties::m_showName); }
    void SetShowInfoOnMoving(bool on) { m_showInfoOnMoving = on; }
    bool GetShowInfoOnMoving() const { return m_showInfoOnMoving; }
    void SetShowTimeCode(bool on) { Write(&KFbxCameraProperties::m_showTimeCode, on); }
    bool GetShowTimeCode() const { return Read(&KFbxCameraProperties::m_showTimeCode); }
    void SetDisplaySafeArea(bool on) { Write(&KFbxCameraProperties::m_displaySafeArea, on); }
    bool GetDisplaySafeArea() const { return Read(&KFbxCameraProperties::m_displaySafeArea); }
    void SetDisplaySafeAreaOnRender(bool on) { m_displaySafeAreaOnRender = on; }
    bool GetDisplaySafeAreaOnRender() const { return m_displaySafeAreaOnRender; }
    void SetSafeAreaStyle(int style) { Write(&KFbxCameraProperties::m_safeAreaDisplayStyle, style); }
    int GetSafeAreaStyle() const { return Read(&KFbxCameraProperties::m_safeAreaDisplayStyle); }
    void SetShowAudio(bool on) { m_showAudio = on; }
    bool GetShowAudio() const { return m_showAudio; }
    /// Clamped by the colour.
    void SetAudioColor(const KFbxColor& color) { m_audioColor = color; }
    KFbxColor GetAudioColor() const { return m_audioColor; }
    /// SetDefaultBackgroundColor.
    void SetBackgroundColor(const KFbxColor& color) { SetDefaultBackgroundColor(color); }
    /// The property (not the channels), alpha 1.
    KFbxColor GetBackgroundColor() const;
    void SetUseFrameColor(bool on) { Write(&KFbxCameraProperties::m_useFrameColor, on); }
    bool GetUseFrameColor() const { return Read(&KFbxCameraProperties::m_useFrameColor); }
    /// All four components, the spare alpha included.
    void SetFrameColor(const KFbxColor& color);
    KFbxColor GetFrameColor() const;

    // ---- render options -----------------------------------------------------------------------

    /// 0 interactive, 1 at render; other values change nothing.
    void SetRenderOptionsUsageTime(int time);
    int GetRenderOptionsUsageTime() const;
    void SetUseAntialiasing(bool on) { Write(&KFbxCameraProperties::m_useAntialiasing, on); }
    bool GetUseAntialiasing() const { return Read(&KFbxCameraProperties::m_useAntialiasing); }
    void SetAntialiasingIntensity(double value) { Write(&KFbxCameraProperties::m_antialiasingIntensity, value); }
    double GetAntialiasingIntensity() const { return Read(&KFbxCameraProperties::m_antialiasingIntensity); }
    void SetAntialiasingMethod(int method) { m_antialiasingMethod = method; }
    int GetAntialiasingMethod() const { return m_antialiasingMethod; }
    void SetNumberOfSamples(int count) { Write(&KFbxCameraProperties::m_frameSamplingCount, count); }
    int GetNumberOfSamples() const { return Read(&KFbxCameraProperties::m_frameSamplingCount); }
    void SetSamplingType(int type) { m_samplingType = type; }
    int GetSamplingType() const { return m_samplingType; }
    void SetUseAccumulationBuffer(bool on) { Write(&KFbxCameraProperties::m_useAccumulationBuffer, on); }
    bool GetUseAccumulationBuffer() const { return Read(&KFbxCameraProperties::m_useAccumulationBuffer); }
    void SetUseDepthOfField(bool on) { Write(&KFbxCameraProperties::m_useDepthOfField, on); }
    bool GetUseDepthOfField() const { return Read(&KFbxCameraProperties::m_useDepthOfField); }
    void SetFocusSource(int source) { Write(&KFbxCameraProperties::m_focusSource, source); }
    int GetFocusSource() const { return Read(&KFbxCameraProperties::m_focusSource); }
    void SetFocusDistance(double distance) { Write(&KFbxCameraProperties::m_focusDistance, distance); }
    double GetFocusDistance() const { return Read(&KFbxCameraProperties::m_focusDistance); }
    void SetFocusAngle(double angle) { Write(&KFbxCameraProperties::m_focusAngle, angle); }
    double GetFocusAngle() const { return Read(&KFbxCameraProperties::m_focusAngle); }

    // ---- default animation values -------------------------------------------------------------

    /// The property of that name (through its value operation), then, with a node, the
    /// default of the same-named curve of the "Default" take in single precision.
    void SetDefaultFieldOfView(double value);
    void SetDefaultFieldOfViewX(double value);
    void SetDefaultFieldOfViewY(double value);
    void SetDefaultOpticalCenterX(double value);
    void SetDefaultOpticalCenterY(double value);
    void SetDefaultRoll(double value);
    void SetDefaultTurnTable(double value);
    void SetDefaultBackgroundColor(const KFbxColor& color);
    /// With a node, the default of the same-named curve of the "Default" take; without a node,
    /// or when that curve is missing, the property.
    double GetDefaultFieldOfView() const;
    double GetDefaultFieldOfViewX() const;
    double GetDefaultFieldOfViewY() const;
    double GetDefaultOpticalCenterX() const;
    double GetDefaultOpticalCenterY() const;
    double GetDefaultRoll() const;
    /// Alpha 1; a missing component curve reads the property's component.
    KFbxColor GetDefaultBackgroundColor() const;

private:
    friend class KFbxGlobalCameraSettings;
    // The seven scalar channels, then the background colour's three.
    static constexpr int kChannelCount = 10;

    // The field-of-view defaults: the only ones of the properties bound to channels that differ
    // from the values the channels of a new node give them.
    void SetFieldOfViewDefaults();

    // The property's value operation, then the curve default of scalar `channel` in the
    // "Default" take when attached.
    void SetDefaultScalar(int channel, double value);
    double GetDefaultScalar(int channel) const;
    KProperty* ChannelProperty(int channel) const;
    // The aperture, in millimetres, by the aperture mode.
    double ApertureOf(double width, double height) const;
    // The film size setters' common rule.
    void SetFilmValue(KPropertyDoubleValue KFbxCameraValues::*member, double value);

    KFbxVector4 m_upVector{0.0, 1.0, 0.0, 1.0};
    KFbxVector4 m_interestPosition{0.0, 0.0, 0.0, 1.0};
    KString m_backgroundMediaName;
    KString m_backgroundFileName;
    bool m_showInfoOnMoving = true;
    bool m_displaySafeAreaOnRender = false;
    bool m_showAudio = false;
    KFbxColor m_audioColor{0.0, 1.0, 0.0, 1.0};
    int m_antialiasingMethod = 0;
    int m_samplingType = 1;
};

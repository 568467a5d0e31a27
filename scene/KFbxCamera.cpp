// KFbxCamera: the camera node attribute: viewing area, film gate, background and render options.
#include "scene/KFbxCamera.h"

#include <cmath>

#include "foundation/KFbxPropertyHandler.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPropertyRows.h"
#include "scene/KFbxObject.h"
#include "scene/KFbxTexture.h"

namespace {

// pi / 360 and 360 / pi: angles are degrees, halved.
constexpr double kHalfDegreeToRadian = 0.008726646259971648;
// Turns the half angle in radians that atan returns into the whole angle in degrees: atan(1) is
// 0.7854, and times 114.59 that is 90.
constexpr double kRadianToDoubleDegree = 114.59155902616465;
constexpr double kInchToMillimetre = 25.4;
constexpr double kMinPlane = 0.001;
constexpr double kMaxPlane = 600000.0;
// Lower bound of film width, height and squeeze ratio. It keeps the height above zero, by which
// SetApertureFormat divides.
constexpr double kMinFilm = 0.0001;

// One preset of SetFormat: a size in pixels and the shape of the picture on screen. The pixel
// ratio follows from both: 720 x 486 is 1.4815 wide, so a screen ratio of 1.3333 needs pixels of
// ratio 0.9.
struct CameraFormat {
    int m_format;
    unsigned int m_width;
    unsigned int m_height;
    double m_screenRatio;
};
// The screen ratios are these ten-decimal numbers, not 4/3 and 16/9: files carry the pixel
// ratios they give.
const CameraFormat kCameraFormats[] = {
    {1, 720, 486, 1.3333333333}, {2, 640, 480, 1.3333333333}, {3, 570, 486, 1.3333333333},
    {4, 720, 576, 1.3333333333}, {5, 1920, 1080, 1.7777777777}, {6, 640, 480, 1.3333333333},
    {7, 320, 200, 1.3333333333}, {8, 320, 240, 1.3333333333}, {10, 1280, 1024, 1.3333333333},
};

// One film format, found by position: format n is row n - 1, so rows must not be reordered. Format
// 4 is 0.816 by 0.612.
struct FilmGate {
    double m_width;
    double m_height;
    double m_squeeze;
};
// Formats 1 to 11, in inches.
const FilmGate kFilmGates[] = {
    {0.404, 0.295, 1.0}, {0.493, 0.292, 1.0}, {0.864, 0.630, 1.0}, {0.816, 0.612, 1.0},
    {0.980, 0.735, 1.0}, {0.825, 0.446, 1.0}, {0.864, 0.732, 2.0}, {2.066, 0.906, 1.0},
    {1.485, 0.991, 1.0}, {2.080, 1.480, 1.0}, {2.772, 2.072, 1.0},
};

// The scalar channels, their values when made and their display colours.
struct ScalarChannel {
    const char* m_name;
    // A pointer to member, so that one constant table serves every camera; ChannelProperty applies
    // it to the camera's own property set.
    KProperty* KFbxCameraProperties::*m_property;
    float m_value;
    float m_color[3];
};
// Row positions are channel numbers. ChannelProperty, GetChannels and the default value accessors
// all count on them: 5 is Roll, 6 is TurnTable, and the background colour's components follow as 7
// to 9. A new row would shift those.
const ScalarChannel kScalarChannels[] = {
    {"FieldOfView", &KFbxCameraProperties::m_fieldOfView, 25.115f, {0.55f, 0.55f, 0.81f}},
    {"FieldOfViewX", &KFbxCameraProperties::m_fieldOfViewX, 40.0f, {0.06f, 0.06f, 0.94f}},
    {"FieldOfViewY", &KFbxCameraProperties::m_fieldOfViewY, 40.0f, {0.04f, 0.04f, 0.4f}},
    {"OpticalCenterX", &KFbxCameraProperties::m_opticalCenterX, 0.0f, {0.5f, 0.88f, 0.73f}},
    {"OpticalCenterY", &KFbxCameraProperties::m_opticalCenterY, 0.0f, {0.13f, 0.56f, 0.34f}},
    {"Roll", &KFbxCameraProperties::m_roll, 0.0f, {0.13f, 0.18f, 0.4f}},
    {"TurnTable", &KFbxCameraProperties::m_turnTable, 0.0f, {0.4f, 0.13f, 0.18f}},
};
const char* const kBackgroundChannel = "BackgroundColor";

// Limits a plane distance to the range 0.001 to 600000: 0 becomes 0.001 and 1000000 becomes
// 600000.
double ClampPlane(double value) {
    // A NaN fails every test and takes the lower bound, as below-range values do.
    if (!(value >= kMinPlane)) {
        return kMinPlane;
    }
    return value > kMaxPlane ? kMaxPlane : value;
}

// Written as a "greater than" test so that a NaN yields the bound.
double AtLeast(double value, double bound) { return value > bound ? value : bound; }

}  // namespace

KFbxCamera::KFbxCamera(KFbxManager* creator) : AttributeWithSet(creator) { SetDefaults(); }

KFbxCamera::~KFbxCamera() { DetachFromNode(); }

// ---- channels -------------------------------------------------------------------------------

int KFbxCamera::GetChannels(Channel* channels) const {
    // The colour's curves keep their value, a new one's 0.
    for (int i = 0; m_properties && i < kChannelCount; ++i) {
        // Channels 0 to 6 each have a property of their own. Channels 7 to 9 share the background
        // colour property and differ in the component, i - 7, so channel 8 is component 1. The
        // caller's array must have room for kChannelCount entries.
        channels[i] = i < 7 ? Channel{nullptr, kScalarChannels[i].m_name, ChannelProperty(i), 0, kScalarChannels[i].m_value,
                                      kScalarChannels[i].m_color}
                            : Channel{kBackgroundChannel, detail::kComponents[i - 7], ChannelProperty(i), i - 7,
                                      NAN, detail::kComponentColors[i - 7]};
    }
    return m_properties ? kChannelCount : 0;
}

KProperty* KFbxCamera::ChannelProperty(int channel) const {
    // The property set must exist here; the callers test m_properties first.
    return channel < 7 ? m_properties->*kScalarChannels[channel].m_property : m_properties->m_backgroundColor;
}

// ---- defaults and copy ----------------------------------------------------------------------

void KFbxCamera::SetDefaults(const KFbxVector4& position) {
    SetPosition(position);
    m_upVector = KFbxVector4(0.0, 1.0, 0.0, 1.0);
    m_interestPosition = KFbxVector4(0.0, 0.0, 0.0, 1.0);
    // The position and the two vectors above do not depend on the property set, so they get their
    // defaults even when there is none. Everything below is skipped then, the plain members
    // included.
    KFbxCameraProperties* p = m_properties;
    if (!p) {
        return;
    }
    p->m_cameraProjectionType.SetCachedValue(kPerspective);
    SetRoll(0.0);
    SetFieldOfViewDefaults();
    p->m_opticalCenterX->Set(0.0);
    p->m_opticalCenterY->Set(0.0);
    p->m_backgroundColor->Set(KFbxVector4(0.0, 0.0, 0.0, 1.0));
    SetTurnTable(0.0);
    p->m_displayTurnTableIcon.SetCachedValue(true);
    p->SetRowValue(KFbxCameraProperties::kMotionBlurIntensityIndex, 1.0);
    p->m_useMotionBlur.SetCachedValue(false);
    p->m_useRealTimeMotionBlur.SetCachedValue(true);
    p->m_cameraFormat.SetCachedValue(0);
    p->m_resolutionMode.SetCachedValue(kWindowSize);
    p->m_aspectW.SetCachedValue(320.0);
    p->m_aspectH.SetCachedValue(200.0);
    p->m_pixelAspectRatio.SetCachedValue(1.0);
    p->m_lockMode.SetCachedValue(false);
    // Fills in film width, height, squeeze and aspect ratio from the table, so these need no lines
    // of their own: 0.816 by 0.612, squeeze 1, ratio 1.3333.
    SetApertureFormat(4);
    p->m_apertureMode.SetCachedValue(kVertical);
    p->m_nearPlane.SetCachedValue(10.0);
    p->m_farPlane.SetCachedValue(4000.0);
    // In millimetres, like the aperture it is divided into. With the film height of 0.612 inches
    // (15.5448 mm) and the vertical mode set above, 35 gives an angle of view of about 25.04
    // degrees.
    p->m_focalLength.SetCachedValue(35.0);
    m_backgroundMediaName = "";
    m_backgroundFileName = "";
    p->m_viewFrustumBackPlaneMode.SetCachedValue(2);
    p->m_backgroundMode.SetCachedValue(0);
    p->m_foregroundTransparent.SetCachedValue(true);
    p->m_backgroundAlphaTreshold.SetCachedValue(0.5);
    p->m_fitImage.SetCachedValue(false);
    p->m_center.SetCachedValue(true);
    p->m_keepRatio.SetCachedValue(true);
    p->m_crop.SetCachedValue(false);
    p->m_backPlaneDistance.SetCachedValue(100.0);
    p->m_backPlaneDistanceMode.SetCachedValue(0);
    p->m_viewFrustum.SetCachedValue(true);
    p->m_viewFrustumNearFarPlane.SetCachedValue(false);
    p->m_viewCameraToLookAt.SetCachedValue(true);
    p->m_showGrid.SetCachedValue(true);
    p->m_showAzimut.SetCachedValue(true);
    p->m_showName.SetCachedValue(true);
    m_showInfoOnMoving = true;
    p->m_showTimeCode.SetCachedValue(false);
    p->m_showOpticalCenter.SetCachedValue(false);
    p->m_displaySafeArea.SetCachedValue(false);
    p->m_safeAreaDisplayStyle.SetCachedValue(1);
    p->SetRowValue(KFbxCameraProperties::kSafeAreaAspectRatioIndex, 1.33333333333333);
    m_displaySafeAreaOnRender = false;
    m_showAudio = false;
    m_audioColor = KFbxColor(0.0, 1.0, 0.0, 1.0);
    p->m_useFrameColor.SetCachedValue(false);
    const double frame[] = {0.3, 0.3, 0.3};
    p->SetRowValues(KFbxCameraProperties::kFrameColorIndex, frame, 3);
    p->m_useRealTimeDOFAndAA.SetCachedValue(false);
    p->m_useAntialiasing.SetCachedValue(false);
    p->m_antialiasingIntensity.SetCachedValue(0.77777);
    m_antialiasingMethod = 0;
    p->m_frameSamplingCount.SetCachedValue(7);
    m_samplingType = 1;
    p->m_useAccumulationBuffer.SetCachedValue(false);
    p->m_useDepthOfField.SetCachedValue(false);
    p->m_focusSource.SetCachedValue(0);
    p->m_focusDistance.SetCachedValue(200.0);
    p->m_focusAngle.SetCachedValue(3.5);
    p->m_use2DMagnifierZoom.SetCachedValue(false);
    p->SetRowValue(KFbxCameraProperties::kMagnifierZoomIndex, 100.0);
    p->SetRowValue(KFbxCameraProperties::kMagnifierXIndex, 50.0);
    p->SetRowValue(KFbxCameraProperties::kMagnifierYIndex, 50.0);
}

void KFbxCamera::SetFieldOfViewDefaults() {
    if (KFbxCameraProperties* p = m_properties) {
        // These go to the properties only. The values in kScalarChannels, such as 25.115 for this
        // one, are separate and are used when the channels are made.
        p->m_fieldOfView->Set(40.0);
        p->m_fieldOfViewX->Set(1.0);
        p->m_fieldOfViewY->Set(1.0);
    }
}

void KFbxCamera::Copy(const KFbxCamera* source) {
    // Both cameras need their property sets; otherwise nothing at all is copied, not even the
    // plain members.
    if (!source || source == this || !m_properties || !source->m_properties) {
        return;
    }
    m_upVector = source->m_upVector;
    m_interestPosition = source->m_interestPosition;
    // Positions live on the nodes, so this reads the source's node and writes this camera's. A
    // source without a node reads as zero.
    SetPosition(source->GetPosition());
    SetRoll(source->GetRoll());
    SetTurnTable(source->GetTurnTable());
    // Every value but the turn table icon, motion blur, optical centre, interest view, navigation
    // lock and magnifier settings, the film and safe area ratios and the frame colour's alpha.
    KFbxCameraValues& to = *m_properties;
    // The whole block of values is assigned at once and the exceptions are put back from this
    // snapshot, which therefore has to be taken before the assignment. A member added to
    // KFbxCameraValues gets copied unless it is listed in one of the loops below.
    const KFbxCameraValues kept = to;
    to = *source->m_properties;
    for (auto flag : {&KFbxCameraValues::m_displayTurnTableIcon, &KFbxCameraValues::m_useMotionBlur,
                      &KFbxCameraValues::m_useRealTimeMotionBlur, &KFbxCameraValues::m_showOpticalCenter,
                      &KFbxCameraValues::m_viewCameraToLookAt, &KFbxCameraValues::m_lockInterestNavigation,
                      &KFbxCameraValues::m_use2DMagnifierZoom}) {
        to.*flag = kept.*flag;
    }
    for (auto number : {&KFbxCameraValues::m_filmAspectRatio, &KFbxCameraValues::m_safeAreaAspectRatio,
                        &KFbxCameraValues::m_motionBlurIntensity, &KFbxCameraValues::m_magnifierZoom,
                        &KFbxCameraValues::m_magnifierX, &KFbxCameraValues::m_magnifierY}) {
        to.*number = kept.*number;
    }
    KFbxVector4 frame = to.m_frameColor.GetCachedValue();
    // Red, green and blue come from the source and alpha stays: a source of (0.1, 0.2, 0.3, 0.5)
    // over a target alpha of 1 gives (0.1, 0.2, 0.3, 1).
    frame[3] = kept.m_frameColor.GetCachedValue()[3];
    to.m_frameColor.SetCachedValue(frame);
    m_backgroundMediaName = source->m_backgroundMediaName;
    m_backgroundFileName = source->m_backgroundFileName;
    m_showInfoOnMoving = source->m_showInfoOnMoving;
    m_displaySafeAreaOnRender = source->m_displaySafeAreaOnRender;
    m_showAudio = source->m_showAudio;
    // Going through the default setter updates the colour's channels 7 to 9 as well as the
    // property.
    SetDefaultBackgroundColor(source->GetBackgroundColor());
    m_audioColor = source->m_audioColor;
    m_antialiasingMethod = source->m_antialiasingMethod;
    m_samplingType = source->m_samplingType;
}

// ---- position -------------------------------------------------------------------------------

void KFbxCamera::SetPosition(const KFbxVector4& position) {
    // The camera stores no position of its own, so without a node the value is dropped, and
    // GetPosition returns zeros.
    if (KFbxNode* node = GetNode()) {
        node->SetLclTranslation(position);
    }
}

KFbxVector4 KFbxCamera::GetPosition() const {
    if (KFbxNode* node = GetNode()) {
        return node->GetLclTranslation();
    }
    return KFbxVector4(0.0, 0.0, 0.0, 0.0);
}

double KFbxCamera::GetRoll() const { return m_properties ? m_properties->m_roll->GetAsDouble() : 0.0; }
double KFbxCamera::GetTurnTable() const { return m_properties ? m_properties->m_turnTable->GetAsDouble() : 0.0; }

// ---- viewing area ---------------------------------------------------------------------------

void KFbxCamera::SetFormat(int format) {
    if (!m_properties) {
        return;
    }
    KFbxCameraProperties& p = *m_properties;
    const CameraFormat* preset = nullptr;
    for (const CameraFormat& row : kCameraFormats) {
        if (row.m_format == format) {
            preset = &row;
        }
    }
    // A number without a row, such as 9, only clears the format; size, pixel ratio and resolution
    // mode stay as they are.
    if (!preset) {
        p.m_cameraFormat.SetCachedValue(0);
        return;
    }
    // Has to be read before SetAspect, which overwrites it with kFixedResolution.
    const int mode = p.m_resolutionMode.GetCachedValue();
    SetAspect(kFixedResolution, preset->m_width, preset->m_height);
    // For format 4, 720 / 576 is 1.25, and 1.3333333333 / 1.25 gives a pixel ratio of about
    // 1.0667.
    SetPixelRatio(ComputePixelRatio(preset->m_width, preset->m_height, preset->m_screenRatio));
    // Must follow SetAspect and SetPixelRatio, since both can set the format back to 0.
    p.m_cameraFormat.SetCachedValue(format);
    const double width = p.m_aspectW.GetCachedValue();
    const double height = p.m_aspectH.GetCachedValue();
    switch (mode) {
        case kFixedRatio:
            // The ratio is that of the picture, pixel shape included: format 1 gives 720 / 486 *
            // 0.9, about 1.3333, over a height of 1.
            p.m_aspectW.SetCachedValue(width / height * p.m_pixelAspectRatio.GetCachedValue());
            p.m_aspectH.SetCachedValue(1.0);
            p.m_resolutionMode.SetCachedValue(kFixedRatio);
            break;
        case kFixedWidthResolution:
            // The width stays in pixels and the height becomes a fraction of it: format 1 keeps
            // 720 and gets 486 / 720 = 0.675.
            p.m_aspectH.SetCachedValue(height / width);
            p.m_resolutionMode.SetCachedValue(kFixedWidthResolution);
            break;
        case kFixedHeightResolution:
            // The mirror case: format 1 keeps the height of 486 and the width becomes 720 / 486,
            // about 1.4815.
            p.m_aspectW.SetCachedValue(width / height);
            p.m_resolutionMode.SetCachedValue(kFixedHeightResolution);
            break;
        // The other modes keep what SetAspect stored, so a camera that was in kWindowSize ends up
        // in kFixedResolution.
        default:
            break;
    }
}

void KFbxCamera::SetAspect(int mode, double width, double height) {
    if (!m_properties) {
        return;
    }
    KFbxCameraProperties& p = *m_properties;
    // "Above" tests: a NaN takes the bound.
    auto above = [](double value, double bound) { return value > bound ? value : bound; };
    switch (mode) {
        // Only the width counts in this mode: it is the ratio itself, over a height that is held
        // at 1, and the height passed in is ignored.
        case kFixedRatio:
            p.m_aspectW.SetCachedValue(above(width, 0.001));
            p.m_aspectH.SetCachedValue(1.0);
            break;
        case kFixedResolution:
            p.m_aspectW.SetCachedValue(above(width, 1.0));
            p.m_aspectH.SetCachedValue(above(height, 1.0));
            break;
        case kFixedWidthResolution:
            p.m_aspectW.SetCachedValue(above(width, 1.0));
            // With a fixed width the height is a fraction of it, so its bound is 0.001 and not one
            // pixel. The next case does the same with the sides swapped.
            p.m_aspectH.SetCachedValue(above(height, 0.001));
            break;
        case kFixedHeightResolution:
            p.m_aspectW.SetCachedValue(above(width, 0.001));
            p.m_aspectH.SetCachedValue(above(height, 1.0));
            break;
        // Both sides are stored as given, without a lower bound.
        case kWindowSize:
            p.m_aspectW.SetCachedValue(width);
            p.m_aspectH.SetCachedValue(height);
            break;
        default:
            break;
    }
    // A size set by hand no longer stands for a preset. SetFormat stores its number again after
    // this call.
    p.m_cameraFormat.SetCachedValue(0);
    p.m_resolutionMode.SetCachedValue(mode);
}

void KFbxCamera::SetPixelRatio(double ratio) {
    if (!m_properties) {
        return;
    }
    const double current = m_properties->m_pixelAspectRatio.GetCachedValue();
    // False both ways means equal or NaN. Either one leaves the ratio alone, and with it the
    // camera format, so setting the present ratio again does not drop a preset.
    if (!(ratio < current || ratio > current)) {
        return;
    }
    // The range is 0.05 to 20, so 30 is stored as 20.
    double value = ratio < 0.05 ? 0.05 : ratio;
    value = value > 20.0 ? 20.0 : value;
    m_properties->m_pixelAspectRatio.SetCachedValue(value);
    m_properties->m_cameraFormat.SetCachedValue(0);
}

double KFbxCamera::ComputePixelRatio(unsigned int width, unsigned int height, double screenRatio) {
    // A zero side counts as 1, which keeps both divisions below defined.
    const double w = width == 0 ? 1.0 : static_cast<double>(width);
    const double h = height == 0 ? 1.0 : static_cast<double>(height);
    // 320 x 200 with a screen ratio of 1.3333333333 gives 1.3333 / 1.6, about 0.8333.
    return screenRatio / (w / h);
}

void KFbxCamera::SetNearPlane(double distance) {
    if (!m_properties) {
        return;
    }
    const double value = ClampPlane(distance);
    m_properties->m_nearPlane.SetCachedValue(value);
    // Near must not pass far, so far is pushed along: with the default far plane of 4000, a near
    // plane of 5000 sets both to 5000.
    if (value > m_properties->m_farPlane.GetCachedValue()) {
        m_properties->m_farPlane.SetCachedValue(value);
    }
}

void KFbxCamera::SetFarPlane(double distance) {
    if (!m_properties) {
        return;
    }
    const double value = ClampPlane(distance);
    m_properties->m_farPlane.SetCachedValue(value);
    // The same rule from the other side: with the default near plane of 10, a far plane of 5 pulls
    // near down to 5. The two may be equal.
    if (m_properties->m_nearPlane.GetCachedValue() >= value) {
        m_properties->m_nearPlane.SetCachedValue(value);
    }
}

// ---- aperture and film ----------------------------------------------------------------------

void KFbxCamera::SetApertureFormat(int format) {
    if (!m_properties) {
        return;
    }
    KFbxCameraProperties& p = *m_properties;
    if (format >= 1 && format <= 11) {
        const FilmGate& gate = kFilmGates[format - 1];
        p.m_filmFormatIndex.SetCachedValue(format);
        p.m_filmWidth.SetCachedValue(gate.m_width);
        p.m_filmHeight.SetCachedValue(gate.m_height);
        p.m_filmSqueezeRatio.SetCachedValue(gate.m_squeeze);
    } else {
        // Format 0 stands for a custom film. Width, height and squeeze keep their values, which
        // SetFilmValue relies on when it passes 0.
        p.m_filmFormatIndex.SetCachedValue(0);
    }
    // Worked out for every format, custom ones included, from the values just stored, so that the
    // ratio follows the film size. The division needs a height other than zero.
    p.SetRowValue(KFbxCameraProperties::kFilmAspectRatioIndex,
                  p.m_filmWidth.GetCachedValue() / p.m_filmHeight.GetCachedValue());
}

// Shared body of the three film setters; the member pointer says which value to change. A value
// equal to the present one, or a NaN, changes nothing and so keeps the film format.
void KFbxCamera::SetFilmValue(KPropertyDoubleValue KFbxCameraValues::*member, double value) {
    if (!m_properties) {
        return;
    }
    KPropertyDoubleValue& property = m_properties->*member;
    const double current = property.GetCachedValue();
    if (!(value < current || value > current)) {
        return;
    }
    property.SetCachedValue(AtLeast(value, kMinFilm));
    // Comes after the store, because it recomputes the aspect ratio from the stored size. Changing
    // the width of format 4 to 1.0 leaves format 0 with a ratio of 1 / 0.612, about 1.634.
    SetApertureFormat(0);
}

void KFbxCamera::SetApertureWidth(double width) { SetFilmValue(&KFbxCameraProperties::m_filmWidth, width); }
void KFbxCamera::SetApertureHeight(double height) { SetFilmValue(&KFbxCameraProperties::m_filmHeight, height); }
void KFbxCamera::SetSqueezeRatio(double ratio) { SetFilmValue(&KFbxCameraProperties::m_filmSqueezeRatio, ratio); }

// Gives the film's extent in millimetres along the side that the angle of view is measured on.
// Every mode but kVertical uses the width, widened by the squeeze ratio: format 7 gives 0.732 *
// 25.4 = 18.5928 when vertical and 0.864 * 25.4 * 2 = 43.8912 otherwise.
double KFbxCamera::ApertureOf(double width, double height) const {
    if (GetApertureMode() == kVertical) {
        return height * kInchToMillimetre;
    }
    return width * kInchToMillimetre * GetSqueezeRatio();
}

double KFbxCamera::ComputeFocalLength(double width, double height, double angle) const {
    // Half the aperture over the tangent of half the angle. An aperture of 15.5448 mm seen at 90
    // degrees gives 15.5448 / 1 * 0.5 = 7.7724 mm. An angle of 0 would divide by zero, which
    // SetAngleOfView rules out by its limits.
    return ApertureOf(width, height) / std::tan(angle * kHalfDegreeToRadian) * 0.5;
}

double KFbxCamera::ComputeAngleOfView(double width, double height, double focalLength) const {
    // The inverse of ComputeFocalLength, as long as film, squeeze and aperture mode are the same:
    // 15.5448 / 7.7724 * 0.5 is 1, whose arc tangent gives 90 degrees.
    return std::atan(ApertureOf(width, height) / focalLength * 0.5) * kRadianToDoubleDegree;
}

void KFbxCamera::SetAngleOfView(double angle) {
    // Limits the angle to 1 to 179 degrees: at 0 the tangent is zero, and towards 180 it grows
    // without bound.
    double value = angle < 1.0 ? 1.0 : angle;
    value = value > 179.0 ? 179.0 : value;
    // The angle itself is not stored, only the focal length that yields it. A later change of film
    // size or aperture mode therefore changes what GetAngleOfView returns.
    SetFocalLength(ComputeFocalLength(GetApertureWidth(), GetApertureHeight(), value));
}

double KFbxCamera::GetAngleOfView() const {
    const double angle = ComputeAngleOfView(GetApertureWidth(), GetApertureHeight(), GetFocalLength());
    if (angle < 1.0) {
        return 1.0;
    }
    return angle > 179.0 ? 179.0 : angle;
}

// ---- background and display -----------------------------------------------------------------

void KFbxCamera::SetBackgroundTexture(KFbxTexture* texture) {
    KFbxNode* node = GetNode();
    KFbxPropertyHandler* textureSet = texture ? texture->GetPropertyHandler() : nullptr;
    KFbxPropertyHandler* nodeSet = node ? node->GetPropertyHandler() : nullptr;
    // The connection is made between the property sets of the texture and the node, so a camera
    // without a node ignores the call. A texture already connected is not connected twice, and a
    // null one leaves existing connections in place.
    if (!textureSet || !nodeSet || nodeSet->IsConnectedSrc(textureSet)) {
        return;
    }
    nodeSet->ConnectSrc(textureSet);
}

const char* KFbxCamera::GetBackgroundFileName() const {
    // An empty name is reported as null, so callers must test the result before they use it as a
    // string.
    return m_backgroundFileName.IsEmpty() ? nullptr : m_backgroundFileName.Buffer();
}

const char* KFbxCamera::GetBackgroundMediaName() const {
    return m_backgroundMediaName.IsEmpty() ? nullptr : m_backgroundMediaName.Buffer();
}

// Unpacks a bit mask: 1 fit, 2 centre, 4 keep ratio, 8 crop. Each call writes all four flags, so a
// bit left out turns its flag off. The defaults correspond to 2 + 4 = 6.
void KFbxCamera::SetBackgroundPlacementOptions(int options) {
    Write(&KFbxCameraProperties::m_fitImage, (options & 1) != 0);
    Write(&KFbxCameraProperties::m_center, (options & 2) != 0);
    Write(&KFbxCameraProperties::m_keepRatio, (options & 4) != 0);
    Write(&KFbxCameraProperties::m_crop, (options & 8) != 0);
}

int KFbxCamera::GetBackgroundPlacementOptions() const {
    return (Read(&KFbxCameraProperties::m_fitImage) ? 1 : 0) | (Read(&KFbxCameraProperties::m_center) ? 2 : 0) |
           (Read(&KFbxCameraProperties::m_keepRatio) ? 4 : 0) | (Read(&KFbxCameraProperties::m_crop) ? 8 : 0);
}

KFbxColor KFbxCamera::GetBackgroundColor() const {
    KFbxVector4 value(0.0, 0.0, 0.0, 1.0);
    // Without a property the colour stays opaque black. The alpha returned is 1 whatever the
    // property holds.
    if (m_properties && m_properties->m_backgroundColor) {
        m_properties->m_backgroundColor->Get(value);
    }
    return KFbxColor(value[0], value[1], value[2], 1.0);
}

void KFbxCamera::SetFrameColor(const KFbxColor& color) {
    Write(&KFbxCameraProperties::m_frameColor, KFbxVector4(color.m_red, color.m_green, color.m_blue, color.m_alpha));
}

KFbxColor KFbxCamera::GetFrameColor() const {
    const KFbxVector4 value = Read(&KFbxCameraProperties::m_frameColor);
    return KFbxColor(value[0], value[1], value[2], value[3]);
}

void KFbxCamera::SetRenderOptionsUsageTime(int time) {
    // Any other value is ignored and the present choice stays.
    if (time == kInteractive || time == kAtRender) {
        Write(&KFbxCameraProperties::m_useRealTimeDOFAndAA, time == kInteractive);
    }
}

int KFbxCamera::GetRenderOptionsUsageTime() const {
    return Read(&KFbxCameraProperties::m_useRealTimeDOFAndAA) ? kInteractive : kAtRender;
}

// ---- default animation values ---------------------------------------------------------------

void KFbxCamera::SetDefaultScalar(int channel, double value) {
    if (KProperty* property = m_properties ? ChannelProperty(channel) : nullptr) {
        property->Set(value);
    }
    // The channel gets the value even when there is no property set. It holds a float, so it may
    // be less exact than the double given to the property.
    SetDefaultValue(channel, static_cast<float>(value));
}

double KFbxCamera::GetDefaultScalar(int channel) const {
    // Unattached, or the channel removed by other means: the property holds the value.
    return GetDefaultValue(channel, m_properties ? ChannelProperty(channel)->GetAsDouble() : 0.0);
}

// Channels by their place in kScalarChannels.
#define VELMORA_CAMERA_DEFAULT(Name, channel)                                                  \
    void KFbxCamera::SetDefault##Name(double value) { SetDefaultScalar(channel, value); }     \
    double KFbxCamera::GetDefault##Name() const { return GetDefaultScalar(channel); }
// The number must be the row of that name in kScalarChannels; the compiler does not check that the
// two agree.
VELMORA_CAMERA_DEFAULT(FieldOfView, 0)
VELMORA_CAMERA_DEFAULT(FieldOfViewX, 1)
VELMORA_CAMERA_DEFAULT(FieldOfViewY, 2)
VELMORA_CAMERA_DEFAULT(OpticalCenterX, 3)
VELMORA_CAMERA_DEFAULT(OpticalCenterY, 4)
VELMORA_CAMERA_DEFAULT(Roll, 5)
#undef VELMORA_CAMERA_DEFAULT
void KFbxCamera::SetDefaultTurnTable(double value) { SetDefaultScalar(6, value); }

void KFbxCamera::SetDefaultBackgroundColor(const KFbxColor& color) {
    if (m_properties && m_properties->m_backgroundColor) {
        m_properties->m_backgroundColor->Set(KFbxVector4(color.m_red, color.m_green, color.m_blue, 1.0));
    }
    // Channels 7, 8 and 9 take red, green and blue. Alpha has no channel, and the property gets a
    // fixed 1.
    const double values[] = {color.m_red, color.m_green, color.m_blue};
    for (int i = 0; i < 3; ++i) {
        SetDefaultValue(7 + i, static_cast<float>(values[i]));
    }
}

KFbxColor KFbxCamera::GetDefaultBackgroundColor() const {
    const KFbxColor property = GetBackgroundColor();
    double values[] = {property.m_red, property.m_green, property.m_blue};
    for (int i = 0; i < 3; ++i) {
        // The property's component is the fallback for its own channel, so the result can mix the
        // two sources: green, for instance, comes from channel 8 or else from the property.
        values[i] = GetDefaultValue(7 + i, values[i]);
    }
    return KFbxColor(values[0], values[1], values[2], 1.0);
}

// KFbxCameraProperties: the 65 named settings of one camera.
#include "scene/KFbxCameraProperties.h"

#include <cstddef>

#include "foundation/KClassId.h"
#include "foundation/KDataType.h"
#include "scene/KFbxPropertyRows.h"

namespace {

// Guards every table lookup below: a value outside 0 to count - 1, negative included, gives null
// instead of reading past the table. A null entry inside a table comes back as null too, so a
// caller cannot tell a gap from a number out of range. `count` must not exceed the table's real
// length.
const char* NameIn(const char* const* names, int count, int value) {
    return value >= 0 && value < count ? names[value] : nullptr;
}

// The position is the stored mode number, in step with KFbxCamera's kWindowSize (0) to
// kFixedHeightResolution (4); reordering the names would relabel values already stored.
const char* const kResolutionModes[] = {"Window Size", "Fixed Ratio", "Fixed Resolution", "Fixed Width Resolution",
                                        "Fixed Height Resolution"};
// Indexed by KFbxCamera's kHorizontalAndVertical (0), kHorizontal (1) and kVertical (2), so the
// order is fixed.
const char* const kApertureModes[] = {"Horizontal & Vertical", "Horizontal", "Vertical"};
// Format 9 has no name.
const char* const kCameraFormats[] = {"Custom", "D1 NTSC", "NTSC",    "PAL",     "D1 PAL",     "HD",
                                      "640x480", "320x200", "320x240", nullptr, "Full Screen"};
// Entry 0 is the custom gate; 1 to 11 are the presets that KFbxCamera::SetApertureFormat accepts,
// so a new name in the middle would shift every later format.
const char* const kFilmFormats[] = {"Custom",
                                    "16mm Theatrical",
                                    "Super 16mm",
                                    "35mm Academy",
                                    "35mm TV Projection",
                                    "35mm Full Aperture",
                                    "35mm 1.85 Projection",
                                    "35mm Anamorphic",
                                    "70mm Projection",
                                    "VistaVision",
                                    "Dynavision",
                                    "Imax"};
// Names the value that KFbxCamera::SetBackgroundDisplayMode writes.
const char* const kBackPlaneModes[] = {"Disabled", "Always", "When Media"};
const char* const kBackPlaneDistanceModes[] = {"Relative to Interest", "Relative to Camera"};
// Files carry the misspelt name.
const char* const kBackgroundModes[] = {"Background", "Foreground", "Background & Forground"};
// KFbxCamera::SetSafeAreaStyle stores its number unchecked, so a value beyond these two can be
// held and then simply has no name.
const char* const kSafeAreaStyles[] = {"Round Safe Area", "Square Safe Area"};
// In the order of KFbxCamera's kPerspective (0) and kOrthographic (1).
const char* const kProjectionTypes[] = {"Perspective", "Orthographic"};
const char* const kFocusSources[] = {"Camera Interest", "Specific Distance"};

// The offset is counted from the start of KFbxCameraValues, not of the property set, which is why
// the constructor hands UseRows a pointer cast to that base.
#define VELMORA_ROW(name, type, cell) {name, KProperty::kType##type, 0, offsetof(KFbxCameraValues, cell)}
// Like VELMORA_ROW, but the type is always the enum one and the row also carries the function that
// turns its number into a name.
#define VELMORA_ENUM_ROW(name, cell, names) \
    {name, KProperty::kTypeEnum, 0, offsetof(KFbxCameraValues, cell), &KFbxCameraProperties::names}
// A bound property is an object of the set from the start: its row (code 0) names it only.
#define VELMORA_BOUND(name) {name, 0, 0, 0}
// Another animatable one answers as the free property a set creates: marked, dynamic, named by
// its literal (NewRowProperty gives it its data type).
#define VELMORA_ANIMATABLE(name, cell)                                                       \
    {name, KProperty::kTypeDouble, KProperty::kFlagMarked, offsetof(KFbxCameraValues, cell), nullptr, 0, \
     KPropertyDef::kNameCopy | KPropertyDef::kDynamic | KPropertyDef::kAnimatable}
// The set's properties in their order.
const KPropertyRow kRows[KFbxCameraProperties::kPropertyCount] = {
    VELMORA_BOUND("Roll"),
    VELMORA_BOUND("FieldOfView"),
    VELMORA_BOUND("FieldOfViewX"),
    VELMORA_BOUND("FieldOfViewY"),
    VELMORA_BOUND("OpticalCenterX"),
    VELMORA_BOUND("OpticalCenterY"),
    VELMORA_BOUND("BackgroundColor"),
    VELMORA_BOUND("TurnTable"),
    VELMORA_ROW("DisplayTurnTableIcon", Bool, m_displayTurnTableIcon),
    VELMORA_ANIMATABLE("Motion Blur Intensity", m_motionBlurIntensity),
    VELMORA_ROW("UseMotionBlur", Bool, m_useMotionBlur),
    VELMORA_ROW("UseRealTimeMotionBlur", Bool, m_useRealTimeMotionBlur),
    VELMORA_ROW("FocalLength", Double, m_focalLength),
    VELMORA_ENUM_ROW("ResolutionMode", m_resolutionMode, ResolutionModeName),
    VELMORA_ENUM_ROW("ApertureMode", m_apertureMode, ApertureModeName),
    VELMORA_ENUM_ROW("CameraFormat", m_cameraFormat, CameraFormatName),
    VELMORA_ROW("AspectW", Double, m_aspectW),
    VELMORA_ROW("AspectH", Double, m_aspectH),
    VELMORA_ROW("PixelAspectRatio", Double, m_pixelAspectRatio),
    VELMORA_ROW("UseFrameColor", Bool, m_useFrameColor),
    VELMORA_ROW("FrameColor", ColorRGB, m_frameColor),
    VELMORA_ROW("ShowName", Bool, m_showName),
    VELMORA_ROW("ShowGrid", Bool, m_showGrid),
    VELMORA_ROW("ShowOpticalCenter", Bool, m_showOpticalCenter),
    VELMORA_ROW("ShowAzimut", Bool, m_showAzimut),
    VELMORA_ROW("ShowTimeCode", Bool, m_showTimeCode),
    VELMORA_ROW("NearPlane", Double, m_nearPlane),
    VELMORA_ROW("FarPlane", Double, m_farPlane),
    VELMORA_ROW("FilmWidth", Double, m_filmWidth),
    VELMORA_ROW("FilmHeight", Double, m_filmHeight),
    VELMORA_ROW("FilmAspectRatio", Double, m_filmAspectRatio),
    VELMORA_ROW("FilmSqueezeRatio", Double, m_filmSqueezeRatio),
    VELMORA_ENUM_ROW("FilmFormatIndex", m_filmFormatIndex, FilmFormatName),
    VELMORA_ROW("ViewFrustum", Bool, m_viewFrustum),
    VELMORA_ROW("ViewFrustumNearFarPlane", Bool, m_viewFrustumNearFarPlane),
    VELMORA_ENUM_ROW("ViewFrustumBackPlaneMode", m_viewFrustumBackPlaneMode, BackPlaneModeName),
    VELMORA_ROW("BackPlaneDistance", Double, m_backPlaneDistance),
    VELMORA_ENUM_ROW("BackPlaneDistanceMode", m_backPlaneDistanceMode, BackPlaneDistanceModeName),
    VELMORA_ROW("ViewCameraToLookAt", Bool, m_viewCameraToLookAt),
    VELMORA_ROW("LockMode", Bool, m_lockMode),
    VELMORA_ROW("LockInterestNavigation", Bool, m_lockInterestNavigation),
    VELMORA_ROW("FitImage", Bool, m_fitImage),
    VELMORA_ROW("Crop", Bool, m_crop),
    VELMORA_ROW("Center", Bool, m_center),
    VELMORA_ROW("KeepRatio", Bool, m_keepRatio),
    VELMORA_ENUM_ROW("BackgroundMode", m_backgroundMode, BackgroundModeName),
    VELMORA_ROW("BackgroundAlphaTreshold", Double, m_backgroundAlphaTreshold),
    VELMORA_ROW("ForegroundTransparent", Bool, m_foregroundTransparent),
    VELMORA_ROW("DisplaySafeArea", Bool, m_displaySafeArea),
    VELMORA_ENUM_ROW("SafeAreaDisplayStyle", m_safeAreaDisplayStyle, SafeAreaStyleName),
    VELMORA_ROW("SafeAreaAspectRatio", Double, m_safeAreaAspectRatio),
    VELMORA_ROW("Use2DMagnifierZoom", Bool, m_use2DMagnifierZoom),
    VELMORA_ANIMATABLE("2D Magnifier Zoom", m_magnifierZoom),
    VELMORA_ANIMATABLE("2D Magnifier X", m_magnifierX),
    VELMORA_ANIMATABLE("2D Magnifier Y", m_magnifierY),
    VELMORA_ENUM_ROW("CameraProjectionType", m_cameraProjectionType, ProjectionTypeName),
    VELMORA_ROW("UseRealTimeDOFAndAA", Bool, m_useRealTimeDOFAndAA),
    VELMORA_ROW("UseDepthOfField", Bool, m_useDepthOfField),
    VELMORA_ENUM_ROW("FocusSource", m_focusSource, FocusSourceName),
    VELMORA_ROW("FocusAngle", Double, m_focusAngle),
    VELMORA_ROW("FocusDistance", Double, m_focusDistance),
    VELMORA_ROW("UseAntialiasing", Bool, m_useAntialiasing),
    VELMORA_ROW("AntialiasingIntensity", Double, m_antialiasingIntensity),
    VELMORA_ROW("UseAccumulationBuffer", Bool, m_useAccumulationBuffer),
    VELMORA_ROW("FrameSamplingCount", Int, m_frameSamplingCount),
};
#undef VELMORA_ANIMATABLE
#undef VELMORA_BOUND
#undef VELMORA_ENUM_ROW
#undef VELMORA_ROW

}  // namespace

// In this and the following lookups the count is written by hand and has to change together with
// its table: too small hides the last names, too large reads beyond the array.
const char* KFbxCameraProperties::ResolutionModeName(int value) { return NameIn(kResolutionModes, 5, value); }
const char* KFbxCameraProperties::ApertureModeName(int value) { return NameIn(kApertureModes, 3, value); }
// The 11 counts the unnamed slot as well: 9 yields null from inside the table, 10 still reaches
// "Full Screen", and 11 is rejected by the range check.
const char* KFbxCameraProperties::CameraFormatName(int value) { return NameIn(kCameraFormats, 11, value); }
const char* KFbxCameraProperties::FilmFormatName(int value) { return NameIn(kFilmFormats, 12, value); }
const char* KFbxCameraProperties::BackPlaneModeName(int value) { return NameIn(kBackPlaneModes, 3, value); }
const char* KFbxCameraProperties::BackPlaneDistanceModeName(int value) {
    return NameIn(kBackPlaneDistanceModes, 2, value);
}
const char* KFbxCameraProperties::BackgroundModeName(int value) { return NameIn(kBackgroundModes, 3, value); }
const char* KFbxCameraProperties::SafeAreaStyleName(int value) { return NameIn(kSafeAreaStyles, 2, value); }
const char* KFbxCameraProperties::ProjectionTypeName(int value) { return NameIn(kProjectionTypes, 2, value); }
const char* KFbxCameraProperties::FocusSourceName(int value) { return NameIn(kFocusSources, 2, value); }

KProperty* KFbxCameraProperties::AddAnimatableProperty(const char* name, const char* dataTypeName) {
    return detail::AddAnimatableProperty(*this, name, dataTypeName, true);
}

// Builds the set in two stages: the eight bound properties are created as objects and kept in
// members, then AddRows takes the remaining rows of the table. The bound rows therefore have to
// stay at the front of kRows, in the order of the two arrays below.
KFbxCameraProperties::KFbxCameraProperties() : AttributeSet(KClassIds::KFbxCameraProperties) {
    // The cast may adjust the address to the KFbxCameraValues base, from which the row offsets are
    // measured.
    UseRows(kRows, static_cast<KFbxCameraValues*>(this));
    SetQuietEnd();  // it leaves the removal hooks as they are
    // The bound ones first, with their data types, in the set's own rooms: the colour is the only
    // one that is not a number.
    KProperty** const bound[kBoundCount] = {&m_roll,           &m_fieldOfView,    &m_fieldOfViewX,
                                            &m_fieldOfViewY,   &m_opticalCenterX, &m_opticalCenterY,
                                            &m_backgroundColor, &m_turnTable};
    // Parallel to `bound` and to the first rows of kRows: one index picks name, data type and
    // member. Index 4, for example, joins "OpticalCenterX", DTReal and m_opticalCenterX.
    KDataType* const dataTypes[kBoundCount] = {KDataType::DTRoll(), KDataType::DTFieldOfView(),
                                               KDataType::DTFieldOfView(), KDataType::DTFieldOfView(),
                                               KDataType::DTReal(), KDataType::DTReal(),
                                               KDataType::DTColor(), KDataType::DTReal()};
    // The place of "BackgroundColor" in kRows and in both arrays; moving that row means changing
    // this number too.
    constexpr int kColor = 6;
    bool complete = true;
    // Stops at the first property that cannot be made, leaving the later members for the cleanup
    // below to null.
    for (int i = 0; complete && i < kBoundCount; ++i) {
        // The colour has a room of its own, so scalars after it move down one: indices 0 to 5 use
        // scalar rooms 0 to 5, and "TurnTable" at 7 uses room 6. Without the shift room 6 would be
        // skipped and index 7 would ask for an eighth room.
        KProperty* property =
            i == kColor ? CreateBuiltInProperty(kRows[i].m_name, KProperty::kTypeColorRGB, dataTypes[i], true,
                                                m_colorRoom.Make())
                        : CreateBuiltInProperty(kRows[i].m_name, KProperty::kTypeDouble, dataTypes[i], true,
                                                m_scalarRooms[i < kColor ? i : i - 1].Make());
        // The same flag that VELMORA_ANIMATABLE puts in its rows; bound rows carry no flags, so it
        // is set on the object here.
        if (property) {
            property->SetFlag(KProperty::kFlagMarked, true);
        }
        // Stores the pointer even when null and tests it in the same step.
        complete = (*bound[i] = property) != nullptr;
    }
    // All or nothing: an incomplete set counts as none.
    if (!complete || !AddRows(kBoundCount, kPropertyCount)) {
        // Also reached when all bound properties exist but AddRows fails, so properties made
        // successfully are removed as well.
        RemoveAllProperties();
        // Clears all eight members, since those filled before the failure would otherwise still
        // point to removed properties.
        for (KProperty** property : bound) {
            *property = nullptr;
        }
    }
}

// The base class makes the property from its row; this override only adds the data type, which a
// row cannot hold because it stores just a type code. It affects the motion blur intensity and the
// three 2D magnifier rows.
KProperty* KFbxCameraProperties::NewRowProperty(int index) const {
    KProperty* property = KObject::NewRowProperty(index);
    // The null test comes first, so a failed creation skips the table and is returned as null.
    if (property && (kRows[index].m_defFlags & KPropertyDef::kAnimatable) != 0) {
        property->SetDataType(KDataType::DTReal());
    }
    return property;
}

// Writes the values of one row and returns what SetPropertyValues reports. Without an owner the
// row's property is not requested first.
bool KFbxCameraProperties::SetRowValues(int index, const double* values, int count) {
    // A row raises no event: one an owner plug would hear is made first.
    if (GetOwner()) {
        // Called for its effect alone: the result is dropped, and the values are written below
        // even if no property came back. It has to precede the write, or the owner's plug would
        // miss this change.
        GetProperty(index);
    }
    return SetPropertyValues(index, values, count);
}

// KFbxReaderFbx, settings: global light, camera and time settings, the camera switcher and the gobos of lights.
#include <cstring>
#include <string>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveKey.h"
#include "animation/KFCurveNode.h"
#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxSceneFile.h"
#include "foundation/KArray.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KString.h"
#include "foundation/KTime.h"
#include "scene/KFbxCameraSwitcher.h"
#include "scene/KFbxGlobalCameraSettings.h"
#include "scene/KFbxGlobalLightSettings.h"
#include "scene/KFbxGlobalTimeSettings.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTakeNode.h"

namespace detail {

// A gobo of the "GoboManager" block, kept only while the block is read.
struct GoboRecord {
    // ReadGobos matches a light's gobo name against this one letter for letter, and the first
    // record that fits wins, so a later record of the same name is not reached.
    std::string m_name;
    std::string m_path;
    // The three projection flags come from one "DrawComponent" field and stay false when the block
    // has none.
    bool m_groundProjection = false;
    bool m_volumetric = false;
    bool m_frontVolumetric = false;
    bool m_used = false;
};

}  // namespace detail

namespace {

// The channel looked for directly under a take's root curve node; its values are the 1-based
// camera numbers that RemapCameraSwitcherIndices rewrites.
const char* const kCameraIndex = "Camera Index";

// Names asked for in every file: made once, not hashed at each call.
constexpr KFbxFieldName kFrameRateField{"FrameRate"};
constexpr KFbxFieldName kTimeModeField{"TimeMode"};
constexpr KFbxFieldName kTimeFormatField{"TimeFormat"};
constexpr KFbxFieldName kSnapOnFramesField{"SnapOnFrames"};
constexpr KFbxFieldName kTimeMarkerField{"TimeMarker"};
constexpr KFbxFieldName kAmbientRenderSettingsField{"AmbientRenderSettings"};
constexpr KFbxFieldName kAmbientLightColorField{"AmbientLightColor"};
constexpr KFbxFieldName kFogOptionsField{"FogOptions"};
constexpr KFbxFieldName kFogEnableField{"FogEnable"};
constexpr KFbxFieldName kFlogEnableField{"FlogEnable"};
constexpr KFbxFieldName kFogModeField{"FogMode"};
constexpr KFbxFieldName kFogDensityField{"FogDensity"};
constexpr KFbxFieldName kFogStartField{"FogStart"};
constexpr KFbxFieldName kFogEndField{"FogEnd"};
constexpr KFbxFieldName kFogColorField{"FogColor"};
constexpr KFbxFieldName kShadowPlanesField{"ShadowPlanes"};
constexpr KFbxFieldName kCountField{"Count"};
constexpr KFbxFieldName kSettingsField{"Settings"};
constexpr KFbxFieldName kRendererSettingField{"RendererSetting"};
constexpr KFbxFieldName kDefaultCameraField{"DefaultCamera"};
constexpr KFbxFieldName kDefaultViewingModeField{"DefaultViewingMode"};
constexpr KFbxFieldName kReferenceTimeIndexField{"ReferenceTimeIndex"};
constexpr KFbxFieldName kLoopField{"Loop"};
constexpr KFbxFieldName kPlaneField{"Plane"};
constexpr KFbxFieldName kUseShadowField{"UseShadow"};
constexpr KFbxFieldName kShadowIntensityField{"ShadowIntensity"};
constexpr KFbxFieldName kCameraField{"Camera"};
constexpr KFbxFieldName kSwitcherField{"Switcher"};
constexpr KFbxFieldName kCameraIdField{"CameraId"};
constexpr KFbxFieldName kCameraIndexNameField{"CameraIndexName"};
constexpr KFbxFieldName kGoboManagerField{"GoboManager"};

// The producer camera `name` (without "Model::") stands for; null for any other name.
KFbxCamera* ProducerCamera(KFbxGlobalCameraSettings& settings, const KString& name) {
    // Names are compared whole and with case, so callers pass them through GetProducerCameraName
    // first to lose the prefix it knows.
    const char* text = name.Buffer();
    if (std::strcmp(text, "Producer Perspective") == 0) return settings.GetCameraProducerPerspective();
    if (std::strcmp(text, "Producer Top") == 0) return settings.GetCameraProducerTop();
    if (std::strcmp(text, "Producer Bottom") == 0) return settings.GetCameraProducerBottom();
    if (std::strcmp(text, "Producer Front") == 0) return settings.GetCameraProducerFront();
    if (std::strcmp(text, "Producer Back") == 0) return settings.GetCameraProducerBack();
    if (std::strcmp(text, "Producer Right") == 0) return settings.GetCameraProducerRight();
    if (std::strcmp(text, "Producer Left") == 0) return settings.GetCameraProducerLeft();
    return nullptr;
}

// Opens the next `name` field of the current block and runs `read` inside its block, if it has
// one; false when there is no such field.
template <typename Name, typename Read>
bool InBlock(KFbxFile& file, const Name& name, Read read) {
    if (!file.FieldReadBegin(name)) {
        return false;
    }
    // A field without a block still counts as found: `read` is not run, the field is closed and
    // the result is true. ReadAmbientRenderSettings tells an absent field from an empty one by
    // this.
    if (file.FieldReadBlockBegin()) {
        read();
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

// The next four values of the open field.
KFbxVector4 ReadVector4(KFbxFile& file) {
    // Each read moves on by one value, so the four stand in statements of their own: as arguments
    // of one constructor call their order would be left to the compiler.
    const double x = file.FieldReadD();
    const double y = file.FieldReadD();
    const double z = file.FieldReadD();
    const double w = file.FieldReadD();
    return KFbxVector4(x, y, z, w);
}

// A stored camera index `value` (1-based among the switcher's names) through `map`; -1 when it
// names no entry or the entry found no camera. Checked before truncating, so that no value of a
// file (NaN, huge) reaches an integer conversion out of range.
int RemappedIndex(float value, const std::vector<int>& map) {
    const double count = static_cast<double>(map.size());
    // With three names the range is 1.0 up to, but not including, 4.0: 3.9 truncates to 3 and
    // reads map[2], while 0.5 and 4.0 give -1. NaN fails both comparisons, and the negation turns
    // that into -1 too.
    if (!(value >= 1.0f && static_cast<double>(value) < count + 1.0)) {
        return -1;
    }
    return map[static_cast<size_t>(static_cast<int>(value) - 1)];
}

// The time fields of the current "Settings" block, shared by both layouts.
void ReadTimeFields(KFbxFile& file, KFbxGlobalTimeSettings& settings) {
    // "0.0" is both the default for an absent field and a text a file may hold; either way the
    // numeric "TimeMode" decides. Any other text is looked up as a mode name, and "TimeMode" is
    // then ignored.
    const std::string frameRate = file.FieldReadSByName(kFrameRateField, "0.0");
    if (frameRate == "0.0") {
        // Without a stored code the mode stays: the current mode is no file code.
        if (file.FieldReadBegin(kTimeModeField)) {
            settings.SetTimeMode(KTime::GetTimeModeFromFileCode(file.FieldReadI()));
            file.FieldReadEnd();
        }
    } else {
        settings.SetTimeMode(KTime::GetTimeModeFromName(frameRate.c_str()));
    }
    // The present value serves as the default here and below, so an absent field writes back what
    // RestoreDefaultSettings left; both callers run that first.
    settings.SetTimeProtocol(file.FieldReadIByName(kTimeFormatField, settings.GetTimeProtocol()));
    settings.SetSnapOnFrameMode(file.FieldReadIByName(kSnapOnFramesField, settings.GetSnapOnFrameMode()));
    bool added = false;
    // The number of markers is taken once, before the loop, and each FieldReadBegin moves to the
    // next one; the break covers a marker that can't be opened.
    for (int remain = file.FieldGetInstanceCount(kTimeMarkerField); remain > 0; --remain) {
        if (!file.FieldReadBegin(kTimeMarkerField)) {
            break;
        }
        KFbxTimeMarker marker;
        marker.m_name = file.FieldReadS();
        // A marker needs its block to be added: one that has only a name is dropped, which also
        // shifts the positions of the markers after it.
        if (file.FieldReadBlockBegin()) {
            marker.m_time = file.FieldReadTByName("Time");
            marker.m_loop = file.FieldReadIByName(kLoopField, 0) != 0;
            file.FieldReadBlockEnd();
            settings.AddTimeMarker(marker);
            added = true;
        }
        file.FieldReadEnd();
    }
    // The current marker is set after the markers are in the list, and only when this call added
    // one. Without markers the stored "ReferenceTimeIndex" is not read at all.
    if (added) {
        settings.SetCurrentTimeMarker(file.FieldReadIByName(kReferenceTimeIndexField, settings.GetCurrentTimeMarker()));
    }
}

}  // namespace

void KFbxReaderFbx::ReadCameraSwitcher(KFbxScene& scene) {
    KFbxSceneFile& file = *File();
    // Without a switcher node in the scene the "Switcher" field is left unread, so the node must
    // exist before this call.
    KFbxNode* node = scene.GetCameraSwitcher();
    KFbxCameraSwitcher* switcher = node ? node->GetCameraSwitcher() : nullptr;
    if (switcher) {
        InBlock(file, kSwitcherField, [&] { ReadCameraSwitcherContent(*switcher); });
    }
}

void KFbxReaderFbx::ReadCameraSwitcherContent(KFbxCameraSwitcher& switcher) {
    KFbxSceneFile& file = *File();
    switcher.SetDefaultCameraIndex(file.FieldReadIByName(kCameraIdField, 0));
    // The names replace those of an earlier read. Their order carries meaning: the stored camera
    // numbers count along this list, so leaving out an empty or repeated name would shift every
    // number after it.
    switcher.ClearCameraNames();
    if (file.FieldReadBegin(kCameraIndexNameField)) {
        for (int remain = file.FieldReadGetCount(); remain > 0; --remain) {
            switcher.AddCameraName(file.FieldReadS());
        }
        file.FieldReadEnd();
    }
}

// Turns the file's camera numbers, which count along the switcher's name list, into 1-based places
// among the scene's cameras. Names {B, A} with scene cameras {A, B} give the map {2, 1}, so a key
// of 1 becomes 2. Nodes, takes and switcher names must be in place beforehand. It must run once
// per read: a second run would map the new numbers again and turn that 2 back into 1.
void KFbxReaderFbx::RemapCameraSwitcherIndices(KFbxScene& scene) {
    KFbxNode* node = scene.GetCameraSwitcher();
    KFbxCameraSwitcher* switcher = node ? node->GetCameraSwitcher() : nullptr;
    KFbxSceneLists* lists = scene.GetSceneLists();
    if (!switcher || !lists || switcher->GetCameraNameCount() <= 0) {
        return;
    }
    KArray<KFbxNode*> cameras;
    lists->FillNodeArrayByAttributeType(cameras, KFbxNodeAttribute::kCamera, true);
    // One entry per stored name, starting at -1; an entry keeps that when its name is null or no
    // camera bears it.
    std::vector<int> map(static_cast<size_t>(switcher->GetCameraNameCount()), -1);
    for (size_t i = 0; i < map.size(); ++i) {
        const char* name = switcher->GetCameraName(static_cast<int>(i));
        for (int c = 0; name && c < cameras.GetCount(); ++c) {
            // The first camera with the name is taken, so of two cameras named alike the later one
            // can't be reached. The place is stored plus one because the curve values count from
            // 1.
            if (std::strcmp(cameras[c]->GetName(), name) == 0) {
                map[i] = c + 1;
                break;
            }
        }
    }
    for (int t = 0; t < node->GetTakeNodeCount(); ++t) {
        KFbxTakeNode* take = node->GetTakeNode(t);
        KFCurveNode* root = take ? take->GetRootCurveNode() : nullptr;
        // Any missing link from take to curve ends this take alone; the loop goes on with the
        // next.
        const int index = root ? root->FindIndex(kCameraIndex) : -1;
        KFCurveNode* channel = index >= 0 ? root->Get(index) : nullptr;
        KFCurve* curve = channel ? channel->GetCurve() : nullptr;
        if (!curve) {
            continue;
        }
        const int value = RemappedIndex(curve->GetValue(), map);
        // The curve's own value is mapped apart from its keys, which follow below. In both places
        // -1 means no match and the stored number is left as it was, so -1 is not written to the
        // curve.
        if (value != -1) {
            curve->SetValue(static_cast<float>(value));
        }
        for (int k = 0; k < curve->GetKeyCount(); ++k) {
            KFCurveKey& key = curve->GetKey(k);
            const int keyValue = RemappedIndex(key.GetValue(), map);
            if (keyValue != -1) {
                key.SetValue(static_cast<float>(keyValue));
            }
        }
    }
}

void KFbxReaderFbx::ReadGlobalLightSettings(KFbxScene& scene) {
    // Defaults come first so that a block the file lacks leaves default values, not those of an
    // earlier read. The three readers after it change just what their own blocks hold.
    scene.GetGlobalLightSettings().RestoreDefaultSettings();
    ReadAmbientRenderSettings(scene);
    ReadFogOptions(scene);
    ReadShadowPlanes(scene);
}

void KFbxReaderFbx::ReadAmbientRenderSettings(KFbxScene& scene) {
    KFbxSceneFile& file = *File();
    // A block without a colour, or without its field, gives white.
    KFbxColor color(1.0, 1.0, 1.0, 1.0);
    const bool present = InBlock(file, kAmbientRenderSettingsField, [&] {
        if (file.FieldReadBegin(kAmbientLightColorField)) {
            const KFbxVector4 rgba = ReadVector4(file);
            color = KFbxColor(rgba[0], rgba[1], rgba[2], rgba[3]);
            file.FieldReadEnd();
        }
    });
    // An absent block keeps the default ambient colour; a present one sets its colour, or the
    // white above when it stores none.
    if (present) {
        scene.GetGlobalLightSettings().SetAmbientColor(color);
    }
}

void KFbxReaderFbx::ReadFogOptions(KFbxScene& scene) {
    KFbxSceneFile& file = *File();
    // Without a "FogOptions" block the settings stay as they are. Inside one, an absent number
    // becomes 0 and not the present value: a block without "FogEnd" sets the end to 0.0.
    InBlock(file, kFogOptionsField, [&] {
        KFbxGlobalLightSettings& settings = scene.GetGlobalLightSettings();
        // Some exporters spell the switch "FogEnable"; the misspelt name wins when both are there.
        const int enable = file.FieldReadIByName(kFogEnableField, 0);
        // "FogEnable" is read first to serve as the default for the other name: 1 there and 0 in
        // "FlogEnable" turns the fog off, while 1 there alone turns it on.
        settings.SetFogEnable(file.FieldReadIByName(kFlogEnableField, enable) != 0);
        settings.SetFogMode(file.FieldReadIByName(kFogModeField, 0));
        settings.SetFogDensity(file.FieldReadDByName(kFogDensityField, 0.0));
        settings.SetFogStart(file.FieldReadDByName(kFogStartField, 0.0));
        settings.SetFogEnd(file.FieldReadDByName(kFogEndField, 0.0));
        KFbxColor color(1.0, 1.0, 1.0, 1.0);
        if (file.FieldReadBegin(kFogColorField)) {
            // The stored alpha is not used: fog is opaque.
            const KFbxVector4 rgba = ReadVector4(file);
            color = KFbxColor(rgba[0], rgba[1], rgba[2], 1.0);
            file.FieldReadEnd();
        }
        settings.SetFogColor(color);
    });
}

void KFbxReaderFbx::ReadShadowPlanes(KFbxScene& scene) {
    KFbxSceneFile& file = *File();
    KFbxGlobalLightSettings& settings = scene.GetGlobalLightSettings();
    // Planes are added one by one below, so the list is emptied first; this also holds when the
    // file has no "ShadowPlanes" block.
    settings.RemoveAllShadowPlanes();
    InBlock(file, kShadowPlanesField, [&] {
        const int count = file.FieldReadIByName(kCountField, 0);
        // A count of zero, or none, skips the whole block: the shadow switch and intensity then
        // keep their values, even if the block stores them.
        if (count > 0) {
            // The count comes from the file: only planes that are there are read.
            const int present = file.FieldGetInstanceCount(kPlaneField);
            // The smaller number wins: a count of 5 with 3 planes reads 3, and a count of 2 with 3
            // planes reads the first 2.
            for (int i = 0; i < count && i < present; ++i) {
                if (!file.FieldReadBegin(kPlaneField)) {
                    break;
                }
                KFbxShadowPlane plane;
                // One "Plane" field holds nine values in a row: four for the origin, four for the
                // normal, then the switch. The statements must keep that order.
                plane.m_origin = ReadVector4(file);
                plane.m_normal = ReadVector4(file);
                plane.m_enable = file.FieldReadI() != 0;
                file.FieldReadEnd();
                settings.AddShadowPlane(plane);
            }
            settings.SetShadowEnable(file.FieldReadIByName(kUseShadowField, 0) != 0);
            settings.SetShadowIntensity(file.FieldReadDByName(kShadowIntensityField, 0.0));
        }
    });
}

void KFbxReaderFbx::ReadTimeSettings(KFbxScene& scene) {
    KFbxSceneFile& file = *File();
    KFbxGlobalTimeSettings& settings = scene.GetGlobalTimeSettings();
    // The restore stands outside the block, so a file without "Settings" ends with default times.
    // ReadGlobalSettings5 reads the same fields from its own "Settings" block, after the cameras.
    settings.RestoreDefaultSettings();
    InBlock(file, kSettingsField, [&] { ReadTimeFields(file, settings); });
}

void KFbxReaderFbx::ReadRendererSettings(KFbxScene& scene) {
    KFbxSceneFile& file = *File();
    InBlock(file, kRendererSettingField, [&] {
        KFbxGlobalCameraSettings& settings = scene.GetGlobalCameraSettings();
        // The present camera is the default for the read, so an absent field hands it back to the
        // setter. The stored name may carry the "Model::" prefix, which is why it goes through
        // GetProducerCameraName.
        const KString current(settings.GetDefaultCamera());
        const KString camera = GetProducerCameraName(file.FieldReadSByName(kDefaultCameraField, current.Buffer()));
        settings.SetDefaultCamera(camera.Buffer());
        settings.SetDefaultViewingMode(file.FieldReadIByName(kDefaultViewingModeField, settings.GetDefaultViewingMode()));
    });
}

void KFbxReaderFbx::ReadGlobalSettings5(KFbxScene& scene) {
    KFbxSceneFile& file = *File();
    KFbxGlobalCameraSettings& cameras = scene.GetGlobalCameraSettings();
    // Both restores must come before ReadRendererSettings, or they would wipe the default camera
    // and viewing mode it sets.
    cameras.RestoreDefaultSettings();
    scene.GetGlobalTimeSettings().RestoreDefaultSettings();
    ReadRendererSettings(scene);
    InBlock(file, kSettingsField, [&] {
        for (int remain = file.FieldGetInstanceCount(kCameraField); remain > 0; --remain) {
            if (!file.FieldReadBegin(kCameraField)) {
                break;
            }
            KFbxCamera* producer = ProducerCamera(cameras, GetProducerCameraName(file.FieldReadS()));
            // For a name that is no producer camera the test stops before the block is opened, so
            // there is no block to close; the field itself is closed either way. ReadCamera finds
            // the camera's own block as the current one.
            if (producer && file.FieldReadBlockBegin()) {
                ReadCamera(*producer);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        // Still inside "Settings": the time fields lie beside the "Camera" fields, not in them.
        ReadTimeFields(file, scene.GetGlobalTimeSettings());
    });
}

// Drops "Model::" only when the rest is exactly one of the listed names. "Model::Producer Top"
// becomes "Producer Top"; "Model::Lamp" keeps its prefix, and a name without the prefix comes back
// unchanged.
KString KFbxReaderFbx::GetProducerCameraName(const char* name) {
    static const char* const kNames[] = {"Producer Perspective", "Producer Top",  "Producer Front",
                                         "Producer Back",        "Producer Right", "Producer Left",
                                         "Camera Switcher"};
    static const char kPrefix[] = "Model::";
    // sizeof counts the closing zero as well: 8 - 1 gives the 7 characters to compare and skip.
    const size_t prefixLength = sizeof(kPrefix) - 1;
    if (name && std::strncmp(name, kPrefix, prefixLength) == 0) {
        for (const char* known : kNames) {
            if (std::strcmp(name + prefixLength, known) == 0) {
                return KString(known);
            }
        }
    }
    return KString(name);
}

void KFbxReaderFbx::ReadGoboManager(KFbxScene& scene) {
    KFbxSceneFile& file = *File();
    InBlock(file, kGoboManagerField, [&] { ReadGobos(scene); });
}

// Works in two passes: first every gobo of the block is recorded, then the "LightGobo" fields tie
// them to lights. A link may therefore stand before its gobo in the file. The lights must already
// be in the scene, since they are found by name under the root node.
void KFbxReaderFbx::ReadGobos(KFbxScene& scene) {
    KFbxSceneFile& file = *File();
    std::vector<detail::GoboRecord> gobos;
    for (int remain = file.FieldGetInstanceCount("Gobo"); remain > 0; --remain) {
        if (!InBlock(file, "Gobo", [&] {
                // The record is made inside the block, so a "Gobo" field without one adds nothing.
                // The reference to the last record is used up before the vector grows again.
                gobos.emplace_back();
                ReadGobo(gobos.back());
            })) {
            break;
        }
    }
    KFbxNode* root = scene.GetRootNode();
    for (int remain = file.FieldGetInstanceCount("LightGobo"); remain > 0; --remain) {
        if (!file.FieldReadBegin("LightGobo")) {
            break;
        }
        // The light's name comes first, the gobo's second. Both are kept as strings so that the
        // field can be closed before the search, and a link whose light is missing needs no
        // further clean-up.
        const KString lightName(file.FieldReadS());
        const std::string goboName = file.FieldReadS();
        file.FieldReadEnd();
        KFbxNode* node = root ? root->FindChild(lightName.Buffer(), true) : nullptr;
        KFbxLight* light = node ? node->GetLight() : nullptr;
        if (!light) {
            continue;
        }
        // One gobo may serve several lights, and a light linked twice keeps the gobo of its last
        // matching link. A gobo name without a record leaves the light unchanged.
        for (detail::GoboRecord& gobo : gobos) {
            if (gobo.m_name == goboName) {
                // The path is only a name: the image is not opened here.
                light->SetGoboFileName(gobo.m_path.c_str());
                light->SetGroundProjection(gobo.m_groundProjection);
                light->SetVolumetricProjection(gobo.m_volumetric);
                light->SetFrontVolumetricProjection(gobo.m_frontVolumetric);
                gobo.m_used = true;
                break;
            }
        }
    }
}

void KFbxReaderFbx::ReadGobo(detail::GoboRecord& gobo) {
    KFbxSceneFile& file = *File();
    gobo.m_name = file.FieldReadSByName("GoboName", "");
    gobo.m_path = file.FieldReadSByName("GoboPath", "");
    if (file.FieldReadBegin("DrawComponent")) {
        // Three numbers of one field, told apart by their order alone: ground, volumetric, front
        // volumetric.
        gobo.m_groundProjection = file.FieldReadI() != 0;
        gobo.m_volumetric = file.FieldReadI() != 0;
        gobo.m_frontVolumetric = file.FieldReadI() != 0;
        file.FieldReadEnd();
    }
}

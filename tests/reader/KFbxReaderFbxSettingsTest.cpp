// KFbxReaderFbx settings: global light, camera and time settings, the camera switcher and gobos.
#include "reader/KFbxReaderFbx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveKey.h"
#include "animation/KFCurveNode.h"
#include "reader/KStreamOptions.h"
#include "foundation/KString.h"
#include "scene/KFbxCameraSwitcher.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxGlobalCameraSettings.h"
#include "scene/KFbxGlobalLightSettings.h"
#include "scene/KFbxGlobalTimeSettings.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxTakeNode.h"
#include "tests/support/TestPaths.h"

namespace {

using Options = std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer>;

// Each test text starts with one of these lines, which picks the layout the reader expects: the
// version 5 tests put the settings blocks at the top level, the version 6 tests wrap them in a
// "Version5" block.
const std::string kHeader5 = "; FBX 5.0.0 project file\n";
const std::string kHeader6 = "; FBX 6.1.0 project file\n";

// Relies on the stream's default six significant digits, so a component read as 0.1 prints as
// "0.1" and the expected strings can be written by hand without rounding noise.
std::string Rgba(const KFbxColor& c) {
    std::ostringstream out;
    out << c.m_red << ' ' << c.m_green << ' ' << c.m_blue << ' ' << c.m_alpha;
    return out.str();
}

// The light settings in one line.
std::string LightSummary(KFbxScene& scene) {
    KFbxGlobalLightSettings& s = scene.GetGlobalLightSettings();
    std::ostringstream out;
    out << "ambient " << Rgba(s.GetAmbientColor()) << "; fog " << (s.GetFogEnable() ? "on" : "off") << " mode "
        << s.GetFogMode() << " density " << s.GetFogDensity() << " " << s.GetFogStart() << ".." << s.GetFogEnd()
        << " colour " << Rgba(s.GetFogColor()) << "; shadows " << (s.GetShadowEnable() ? "on" : "off") << " "
        << s.GetShadowIntensity() << " planes";
    // With no planes the line ends right after the word "planes", which is why the expected
    // strings of plane-less cases stop there. Each plane adds one bracket: four origin numbers,
    // four normal numbers, then its own switch.
    for (int i = 0; i < s.GetShadowPlaneCount(); ++i) {
        const KFbxShadowPlane& p = *s.GetShadowPlane(i);
        out << " (" << p.m_origin[0] << ' ' << p.m_origin[1] << ' ' << p.m_origin[2] << ' ' << p.m_origin[3] << " / "
            << p.m_normal[0] << ' ' << p.m_normal[1] << ' ' << p.m_normal[2] << ' ' << p.m_normal[3] << ' '
            << (p.m_enable ? "on" : "off") << ")";
    }
    return out.str();
}

// The time settings in one line.
std::string TimeSummary(KFbxScene& scene) {
    KFbxGlobalTimeSettings& s = scene.GetGlobalTimeSettings();
    std::ostringstream out;
    out << "mode " << s.GetTimeMode() << " protocol " << s.GetTimeProtocol() << " snap " << s.GetSnapOnFrameMode()
        << " markers";
    // Marker times print in seconds: 46186158000 file units are one second, so a marker at
    // 92372316000 shows as "@2". The loop suffix appears only when set.
    for (int i = 0; i < s.GetTimeMarkerCount(); ++i) {
        const KFbxTimeMarker& m = *s.GetTimeMarker(i);
        out << " " << m.m_name.Buffer() << "@" << m.m_time.GetSecondDouble() << (m.m_loop ? " loop" : "");
    }
    // An index into the markers listed before it; -1 means that no marker is current.
    out << " current " << s.GetCurrentTimeMarker();
    return out.str();
}

// The fixture is rebuilt for each test, but inside a test the same reader handles file after file,
// each into its own scene. Looping over cases therefore also checks that nothing from one read
// leaks into the next.
class KFbxReaderFbxSettingsTest : public ::testing::Test {
protected:
    // Writes `text`, builds its options (then `adjust` changes them) and reads it into a fresh
    // scene, which the manager keeps.
    KFbxScene* Read(const std::string& text, const std::function<void(KStreamOptionsFbx&)>& adjust = nullptr) {
        const std::string path = m_folder.Path() + "/settings.fbx";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before ReadPath opens the same path. Each call overwrites the previous text.
        std::ofstream(path, std::ios::binary) << text;
        return ReadPath(path, adjust);
    }

    KFbxScene* ReadPath(const std::string& path, const std::function<void(KStreamOptionsFbx&)>& adjust = nullptr) {
        // EXPECT rather than ASSERT, because the ASSERT macros need a function returning void.
        // That is also why null options are checked by hand below.
        EXPECT_TRUE(m_reader.FileOpen(path.c_str())) << m_reader.GetLastErrorString();
        Options options(m_reader.GetReadOptionsFromFile(nullptr, true));
        EXPECT_NE(nullptr, options);
        if (!options) {
            return nullptr;
        }
        // An empty function converts to false, so callers that pass nothing read with the options
        // as built.
        if (adjust) {
            adjust(*options);
        }
        KFbxScene* scene = m_manager->CreateScene();
        // A failed read is recorded as a test failure, but the scene is still returned, so the
        // caller's own comparisons run too.
        EXPECT_TRUE(m_reader.Read(scene, options.get())) << m_reader.GetLastErrorString();
        // The one reader serves all reads of a test, so the file is closed before the next
        // FileOpen.
        m_reader.FileClose();
        return scene;
    }

    // Declared before the reader, which receives its raw pointer: members are built in this order
    // and destroyed in reverse, so the manager outlives the reader.
    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    testsupport::TempFolder m_folder;
    KFbxReaderFbx m_reader{m_manager.get(), nullptr};
};

TEST_F(KFbxReaderFbxSettingsTest, LightSettings) {
    // What a scene shows when no settings block touched it. The zero alphas are useful: a block
    // read without its colour gives alpha 1, so it can be told apart from one never read.
    const std::string defaults =
        "ambient 0.4 0.4 0.4 0; fog off mode 0 density 0.002 0.3..1000 colour 1 1 1 0; shadows off 0 planes";
    struct Case {
        const char* m_what;
        std::string m_fields;
        std::string m_expected;
    };
    // Fields are applied in order against current values: FogStart 2000 is held to the old end of
    // 1000 before FogEnd becomes 3000, giving 1000..3000. A field missing from a fog block that is
    // present reads as zero, not as the default, hence density 0. A plane line holds nine numbers:
    // origin, normal, switch. Intensity 500 is limited to 300.
    const std::vector<Case> cases = {
        {"nothing: the defaults", "Creator: \"test\"\n", defaults},
        {"ambient block without a colour: white",
         "AmbientRenderSettings: {\nVersion: 101\n}\n",
         "ambient 1 1 1 1; fog off mode 0 density 0.002 0.3..1000 colour 1 1 1 0; shadows off 0 planes"},
        {"ambient colour",
         "AmbientRenderSettings: {\nAmbientLightColor: 0.1,0.2,0.3,0.5\n}\n",
         "ambient 0.1 0.2 0.3 0.5; fog off mode 0 density 0.002 0.3..1000 colour 1 1 1 0; shadows off 0 planes"},
        {"fog start set against the old end, the alpha not used",
         "FogOptions: {\nFlogEnable: 1\nFogMode: 2\nFogDensity: 0.5\nFogStart: 2000\nFogEnd: 3000\n"
         "FogColor: 0.5,0.25,0,0\n}\n",
         "ambient 0.4 0.4 0.4 0; fog on mode 2 density 0.5 1000..3000 colour 0.5 0.25 0 1; shadows off 0 planes"},
        {"the switch under its other spelling, no colour: white",
         "FogOptions: {\nFogEnable: 1\nFogStart: 5\nFogEnd: 25\n}\n",
         "ambient 0.4 0.4 0.4 0; fog on mode 0 density 0 5..25 colour 1 1 1 1; shadows off 0 planes"},
        {"both spellings: \"FlogEnable\" wins",
         "FogOptions: {\nFogEnable: 1\nFlogEnable: 0\n}\n",
         "ambient 0.4 0.4 0.4 0; fog off mode 0 density 0 0..0 colour 1 1 1 1; shadows off 0 planes"},
        {"count 0: shadows stay off",
         "ShadowPlanes: {\nCount: 0\nPlane: 1,2,3,4,0,0,1,0,1\nUseShadow: 1\nShadowIntensity: 50\n}\n", defaults},
        {"planes, intensity clamped",
         "ShadowPlanes: {\nCount: 2\nPlane: 1,2,3,4,0,0,1,0,1\nPlane: 0,0,0,0,1,0,0,0,0\nUseShadow: 1\n"
         "ShadowIntensity: 500\n}\n",
         "ambient 0.4 0.4 0.4 0; fog off mode 0 density 0.002 0.3..1000 colour 1 1 1 0; shadows on 300 planes "
         "(1 2 3 4 / 0 0 1 0 on) (0 0 0 0 / 1 0 0 0 off)"},
        {"a count past the planes present reads only those",
         "ShadowPlanes: {\nCount: 2147483647\nPlane: 1,2,3,4,0,0,1,0,1\nUseShadow: 1\nShadowIntensity: 7\n}\n",
         "ambient 0.4 0.4 0.4 0; fog off mode 0 density 0.002 0.3..1000 colour 1 1 1 0; shadows on 7 planes "
         "(1 2 3 4 / 0 0 1 0 on)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        EXPECT_EQ(c.m_expected, LightSummary(*Read(kHeader5 + c.m_fields)));
        // The same fields must give the same result in both layouts; only the wrapping block
        // differs.
        EXPECT_EQ(c.m_expected, LightSummary(*Read(kHeader6 + "Version5: {\n" + c.m_fields + "}\n")));
    }
}

TEST_F(KFbxReaderFbxSettingsTest, TimeSettings) {
    struct Case {
        const char* m_what;
        std::string m_settings;
        std::string m_expected;
    };
    // A named frame rate beats TimeMode: "24" gives mode 11 even beside code 3. With "0.0" the
    // code decides, and 1 also maps to 11. Absent fields leave mode 6, protocol 1 and snap 0.
    // "skipped" has no block and takes no slot, so "b" is marker 1, the one ReferenceTimeIndex 1
    // selects. A marker without a Time sits at 0.
    const std::vector<Case> cases = {
        {"frame rate by name", "FrameRate: \"24\"\nTimeMode: 3\nTimeFormat: 0\nSnapOnFrames: 2\n",
         "mode 11 protocol 0 snap 2 markers current -1"},
        {"\"0.0\": the mode from its file code", "FrameRate: \"0.0\"\nTimeMode: 1\n",
         "mode 11 protocol 1 snap 0 markers current -1"},
        {"\"0.0\" without a code keeps the mode", "FrameRate: \"0.0\"\n", "mode 6 protocol 1 snap 0 markers current -1"},
        {"markers with blocks only, the reference index",
         "TimeMarker: \"a\" {\nTime: 46186158000\nLoop: 1\n}\nTimeMarker: \"skipped\"\n"
         "TimeMarker: \"b\" {\nTime: 92372316000\n}\nReferenceTimeIndex: 1\n",
         "mode 6 protocol 1 snap 0 markers a@1 loop b@2 current 1"},
        {"a reference index out of range leaves the current marker",
         "TimeMarker: \"a\" {\n}\nReferenceTimeIndex: 5\n", "mode 6 protocol 1 snap 0 markers a@0 current -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        const std::string settings = "Settings: {\n" + c.m_settings + "}\n";
        EXPECT_EQ(c.m_expected, TimeSummary(*Read(kHeader5 + settings)));
        EXPECT_EQ(c.m_expected, TimeSummary(*Read(kHeader6 + "Version5: {\n" + settings + "}\n")));
    }
}

TEST_F(KFbxReaderFbxSettingsTest, SettingsNeedTheirOptionAndVersion6ItsVersion5Block) {
    // One light field and one time field, both different from the defaults, so each scene below
    // shows for both kinds of settings whether they were read.
    const std::string fields = "AmbientRenderSettings: {\nAmbientLightColor: 0,0,0,1\n}\n"
                               "Settings: {\nFrameRate: \"24\"\n}\n";
    const std::string light = "ambient 0 0 0 1; fog off mode 0 density 0.002 0.3..1000 colour 1 1 1 0; shadows off 0 planes";
    const std::string defaults =
        "ambient 0.4 0.4 0.4 0; fog off mode 0 density 0.002 0.3..1000 colour 1 1 1 0; shadows off 0 planes";
    auto settingsOff = [](KStreamOptionsFbx& options) { options.SetFlag(KStreamOptionsFbx::eSettings, false); };

    KFbxScene* scene = Read(kHeader6 + "Version5: {\n" + fields + "}\n");
    EXPECT_EQ(light, LightSummary(*scene));
    EXPECT_EQ(11, scene->GetGlobalTimeSettings().GetTimeMode());

    // The same blocks at the top level of a version 6 file are ignored, without the read failing.
    scene = Read(kHeader6 + fields);
    EXPECT_EQ(defaults, LightSummary(*scene));
    EXPECT_EQ(6, scene->GetGlobalTimeSettings().GetTimeMode());

    // Version 5 text, where these blocks would otherwise be read, so only the cleared option can
    // explain the defaults.
    scene = Read(kHeader5 + fields, settingsOff);
    EXPECT_EQ(defaults, LightSummary(*scene));
    EXPECT_EQ(6, scene->GetGlobalTimeSettings().GetTimeMode());
}

TEST_F(KFbxReaderFbxSettingsTest, RendererSettingsAndProducerCameraNames) {
    struct Case {
        const char* m_name;
        const char* m_expected;
    };
    // The prefix is dropped only when what follows is a recognised producer camera or the
    // switcher. "Producer Bottom" is not among those names, so it keeps its prefix like the
    // ordinary "Camera01". Names without a prefix, and the empty one, come back unchanged.
    const std::vector<Case> cases = {
        {"Model::Producer Perspective", "Producer Perspective"},
        {"Model::Producer Left", "Producer Left"},
        {"Model::Camera Switcher", "Camera Switcher"},
        {"Model::Producer Bottom", "Model::Producer Bottom"},
        {"Model::Camera01", "Model::Camera01"},
        {"Producer Top", "Producer Top"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.m_expected, KFbxReaderFbx::GetProducerCameraName(c.m_name).Buffer()) << c.m_name;
    }

    const std::string renderer = "RendererSetting: {\nDefaultCamera: \"Model::Producer Front\"\nDefaultViewingMode: 2\n}\n";
    for (const std::string& text : {kHeader5 + renderer, kHeader6 + "Version5: {\n" + renderer + "}\n"}) {
        KFbxScene* scene = Read(text);
        // The stored default camera has lost its "Model::" prefix, as in the name cases above.
        EXPECT_STREQ("Producer Front", scene->GetGlobalCameraSettings().GetDefaultCamera());
        EXPECT_EQ(2, scene->GetGlobalCameraSettings().GetDefaultViewingMode());
    }

    // Version-5 producer camera blocks inside "Settings" are read into their producer camera
    // (a name that is none is stepped over); the time fields after them are still read.
    KFbxScene* scene = Read(kHeader5 + "Settings: {\nCamera: \"Producer Top\" {\nPosition: 0,1000,0\nNearPlane: 20\n}\n"
                                       "Camera: \"Other\" {\n}\nFrameRate: \"25\"\n}\n");
    EXPECT_EQ(20.0, scene->GetGlobalCameraSettings().GetCameraProducerTop()->GetNearPlane());
    // FrameRate stands after both camera blocks, so mode 10 shows that parsing resumed correctly
    // past the unknown "Other" block.
    EXPECT_EQ(10, scene->GetGlobalTimeSettings().GetTimeMode());
}

// A take of the camera switcher whose "Camera Index" has one key of each value.
std::string SwitcherTake(const std::vector<int>& values) {
    // Key i sits at i + 1 seconds, written as time, value and "L". For {1, 2} the list is
    // "46186158000,1,L,92372316000,2,L". The factor is unsigned long long because one second
    // already exceeds 32 bits.
    std::string keys;
    for (size_t i = 0; i < values.size(); ++i) {
        keys += (keys.empty() ? "" : ",") + std::to_string((i + 1) * 46186158000ull) + "," +
                std::to_string(values[i]) + ",L";
    }
    // The take spans seconds 1 to 5 whatever the number of keys, which fits the longest list used,
    // five values.
    return "Takes: {\nCurrent: \"Walk\"\nTake: \"Walk\" {\nLocalTime: 46186158000,230930790000\n"
           "Model: \"Camera Switcher\" {\nChannel: \"Camera Index\" {\nDefault: 1\nKeyVer: 4005\nKeyCount: " +
           std::to_string(values.size()) + "\nKey: " + keys + "\n}\n}\n}\n}\n";
}

// The "Camera Index" curve of the scene's switcher in take `take`.
KFCurve* CameraIndexCurve(KFbxScene& scene, const char* take) {
    // A scene without a switcher skips the loop and gives null, as does an unknown take or a take
    // without the channel. Callers assert on the result before using it.
    KFbxNode* node = scene.GetCameraSwitcher();
    for (int i = 0; node && i < node->GetTakeNodeCount(); ++i) {
        if (std::string(node->GetTakeNodeName(i)) == take) {
            KFCurveNode* root = node->GetTakeNode(i)->GetRootCurveNode();
            const int index = root->FindIndex("Camera Index");
            return index >= 0 ? root->Get(index)->GetCurve() : nullptr;
        }
    }
    return nullptr;
}

std::vector<float> KeyValues(const KFCurve& curve) {
    std::vector<float> values;
    for (int k = 0; k < curve.GetKeyCount(); ++k) {
        values.push_back(curve.GetKey(k).GetValue());
    }
    return values;
}

TEST_F(KFbxReaderFbxSettingsTest, CameraSwitcherIndicesBecomePositionsAmongTheScenesCameras) {
    // Cameras A and B in depth-first order; the switcher lists B, A and a name of no camera.
    const std::string models = "Model: \"Model::A\" {\nType: \"Camera\"\n}\nModel: \"Model::B\" {\nType: \"Camera\"\n}\n";
    // A file index counts from 1 in the switcher's name list; the reader turns it into a position,
    // also from 1, among the scene's cameras. Key 1 names "Model::B", the second camera, so it
    // becomes 2; key 2 names "Model::A" and becomes 1.
    KFbxScene* scene = Read(kHeader5 + models +
                            "Switcher: {\nCameraId: 1\nCameraIndexName: \"Model::B\",\"Model::A\",\"Model::None\"\n}\n" +
                            SwitcherTake({1, 2, 3, 4, 0}));
    KFbxCameraSwitcher* switcher = scene->GetCameraSwitcher()->GetCameraSwitcher();
    // The name without a camera stays in the list, so later names keep their file index.
    ASSERT_EQ(3, switcher->GetCameraNameCount());
    EXPECT_STREQ("Model::B", switcher->GetCameraName(0));
    // CameraId goes through the same mapping as the keys: 1 is "Model::B", camera 2.
    EXPECT_EQ(2, switcher->GetDefaultCameraIndex());
    KFCurve* walk = CameraIndexCurve(*scene, "Walk");
    ASSERT_NE(nullptr, walk);
    // 1 and 2 swap; 3 names no camera, 4 and 0 no name: they stay.
    EXPECT_EQ((std::vector<float>{2, 1, 3, 4, 0}), KeyValues(*walk));

    // Values no file index can be are left alone; fractions are truncated.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One value for each of the five keys. 2.9 truncates to 2, which is "Model::A", so it becomes
    // 1. 0.5 truncates to 0, which names nothing, and the key keeps 0.5 rather than the truncated
    // value.
    const std::vector<float> odd = {nan, 1e30f, -1e30f, 2.9f, 0.5f};
    for (size_t k = 0; k < odd.size(); ++k) {
        walk->GetKey(static_cast<int>(k)).SetValue(odd[k]);
    }
    // The read has already remapped this curve once, and a second pass over the same keys would
    // swap 1 and 2 back. All keys are overwritten first, so this call works on fresh file indices.
    m_reader.RemapCameraSwitcherIndices(*scene);
    const std::vector<float> values = KeyValues(*walk);
    // NaN compares unequal even to itself, so it is checked alone and left out of the vector
    // comparison.
    EXPECT_TRUE(std::isnan(values[0]));
    EXPECT_EQ((std::vector<float>{1e30f, -1e30f, 1, 0.5f}), std::vector<float>(values.begin() + 1, values.end()));

    // Version 6: the switcher model carries the same fields.
    scene = Read(kHeader6 + "Objects: {\nModel: \"Model::A\", \"Camera\" {\n}\nModel: \"Model::B\", \"Camera\" {\n}\n"
                            "Model: \"Model::Camera Switcher\", \"CameraSwitcher\" {\nCameraId: 2\n"
                            "CameraIndexName: \"Model::B\",\"Model::A\"\n}\n}\n"
                            "Connections: {\nConnect: \"OO\", \"Model::A\", \"Model::Scene\"\n"
                            "Connect: \"OO\", \"Model::B\", \"Model::Scene\"\n"
                            "Connect: \"OO\", \"Model::Camera Switcher\", \"Model::Scene\"\n}\n" +
                            SwitcherTake({1, 2}));
    switcher = scene->GetCameraSwitcher()->GetCameraSwitcher();
    ASSERT_NE(nullptr, switcher);
    EXPECT_EQ(2, switcher->GetCameraNameCount());
    EXPECT_EQ(1, switcher->GetDefaultCameraIndex());
    walk = CameraIndexCurve(*scene, "Walk");
    ASSERT_NE(nullptr, walk);
    EXPECT_EQ((std::vector<float>{2, 1}), KeyValues(*walk));
}

TEST_F(KFbxReaderFbxSettingsTest, GobosGiveTheirLightsPathAndProjections) {
    // Only the first link is complete. The second names a gobo that has no record, the third a
    // light that is not in the scene; neither may make the read fail.
    const std::string text =
        kHeader5 + "Model: \"Model::Spot\" {\nType: \"Light\"\n}\nModel: \"Model::Other\" {\nType: \"Light\"\n}\n"
                   "GoboManager: {\nGobo: {\nGoboName: \"g1\"\nGoboPath: \"missing/stars.tif\"\nDrawComponent: 0,0,1\n}\n"
                   "Gobo: {\nGoboName: \"g2\"\nGoboPath: \"bars.tif\"\n}\n"
                   "LightGobo: \"Model::Spot\", \"g1\"\nLightGobo: \"Model::Other\", \"none\"\n"
                   "LightGobo: \"Model::Nobody\", \"g2\"\n}\n";
    struct Case {
        const char* m_what;
        bool m_option;
        std::string m_spot;
    };
    // DrawComponent 0,0,1 sets ground, volumetric and front projection in that order, the reverse
    // of the defaults 1 1 0. The path is expected exactly as written, though no such image exists
    // in the test folder.
    const std::vector<Case> cases = {
        {"read", true, "missing/stars.tif 0 0 1"},
        {"option off", false, " 1 1 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        KFbxScene* scene =
            Read(text, [&c](KStreamOptionsFbx& options) { options.SetFlag(KStreamOptionsFbx::eGobos, c.m_option); });
        auto summary = [scene](const char* name) {
            const KFbxLight* light = scene->GetRootNode()->FindChild(name, true)->GetLight();
            // May be null when the light has no gobo, and building a std::string from null is
            // undefined, so null prints as empty text.
            const char* gobo = light->GetGoboFileName();
            return std::string(gobo ? gobo : "") + " " + std::to_string(light->GetGroundProjection()) + " " +
                   std::to_string(light->GetVolumetricProjection()) + " " +
                   std::to_string(light->GetFrontVolumetricProjection());
        };
        EXPECT_EQ(c.m_spot, summary("Spot"));
        // A gobo name no record has changes nothing: the light keeps its defaults.
        EXPECT_EQ(" 1 1 0", summary("Other"));
    }
}

TEST_F(KFbxReaderFbxSettingsTest, RealFilesOfEachLayout) {
    struct Case {
        const char* m_file;
        std::string m_light;
        int m_timeMode;
    };
    // Differs from an untouched scene in the black ambient colour and the fog colour's alpha of 1,
    // so matching it shows that the blocks were read, although density and range equal the
    // defaults.
    const std::string maxLight =
        "ambient 0 0 0 1; fog off mode 0 density 0.002 0.3..1000 colour 1 1 1 1; shadows off 0 planes";
    // The first two entries expect equal results from the ASCII and the binary encoding. The
    // others cover version 6 files from two more exporters, whose time mode is 11.
    const std::vector<Case> cases = {
        {"max2009_cube_anim_5800_ascii.fbx", maxLight, 6},
        {"max2009_cube_anim_5800_binary.fbx", maxLight, 6},
        {"maya_cube_6100_binary.fbx", maxLight, 11},
        {"blender_279_default_6100_ascii.fbx",
         "ambient 0 0 0 0; fog off mode 0 density 0 5..25 colour 0.1 0.1 0.1 1; shadows off 0 planes", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_file);
        KFbxScene* scene = ReadPath((testsupport::TestDataDir() / "ufbx" / c.m_file).string());
        // ASSERT is possible here because a test body returns void. It ends the whole test, so
        // files after a failing one are not tried.
        ASSERT_NE(nullptr, scene);
        EXPECT_EQ(c.m_light, LightSummary(*scene));
        EXPECT_EQ(c.m_timeMode, scene->GetGlobalTimeSettings().GetTimeMode());
        EXPECT_EQ(1, scene->GetGlobalTimeSettings().GetTimeProtocol());
    }
}

}  // namespace

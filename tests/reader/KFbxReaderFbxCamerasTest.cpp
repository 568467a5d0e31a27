// KFbxReaderFbx markers, cameras and lights: their settings in Model blocks of both layouts, and the counts of the test files.
#include "reader/KFbxReaderFbx.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "animation/KFCurve.h"
#include "reader/KFbxSceneFile.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxPropertyHandler.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxGlobalCameraSettings.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxTexture.h"
#include "tests/reader/TestFileRead.h"
#include "tests/support/ReferenceCounts.h"
#include "tests/support/SceneCounts.h"
#include "tests/support/TestPaths.h"

namespace {

// Both helpers turn a value into a vector so that one EXPECT_EQ compares all components and prints
// them on failure. The comparison is exact, with no tolerance, so it suits only values that come
// back unchanged.
std::vector<double> Rgba(const KFbxColor& c) { return {c.m_red, c.m_green, c.m_blue, c.m_alpha}; }
// The fourth component of the vector is left out, so a difference there does not show in these
// tests.
std::vector<double> Xyz(const KFbxVector4& v) { return {v[0], v[1], v[2]}; }

// Fixture that builds small files as text and reads them back with one reader. Write puts the text
// in the temporary folder, EnterModel opens it and steps into its Model block, and ReadModel also
// reads that block onto a new node. A test that wants ReadCamera or ReadMarker alone calls
// EnterModel and then the reader itself. Both helpers can be called again within a test, as each
// call starts by closing the file before it.
class KFbxReaderFbxCamerasTest : public ::testing::Test {
protected:
    // The body runs before any member is destroyed, so the file is closed while the temporary
    // folder and the manager still exist.
    ~KFbxReaderFbxCamerasTest() override { m_reader.FileClose(); }

    // The stream is a temporary that ends with its statement, which flushes and closes the file
    // before the path is returned, so the reader can open it at once. Binary mode keeps each "\n"
    // as written. An existing file of the same name is replaced.
    std::string Write(const char* name, const std::string& text) {
        const std::string path = m_folder.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Opens a file of one Model block holding `fields` in the given layout and leaves the
    // reader inside that block.
    void EnterModel(const std::string& fields, bool layout5 = true) {
        // Loops come here once for each case and rewrite the same "model.fbx", so the previous
        // file has to be closed before Write truncates it.
        m_reader.FileClose();
        // A failing ASSERT returns from EnterModel only; the caller goes on with the reader
        // wherever it stopped. The path string is a temporary that lives to the end of the whole
        // call, so its c_str() is valid while FileOpen runs.
        ASSERT_TRUE(m_reader.FileOpen(
            Write("model.fbx", std::string("; FBX ") + (layout5 ? "5.0.0" : "6.1.0") +
                                   " project file\nModel: \"Model::M\" {\n" + fields + "}\n")
                .c_str()));
        KFbxSceneFile& file = *m_reader.GetSceneFile();
        ASSERT_TRUE(file.SelectMainSection());
        // The layout is set on the file itself, besides the version in the header line, and before
        // the Model field is looked up.
        file.SetLayout5(layout5);
        // The field is found first and its block entered second. Neither step is ended here: the
        // next FileClose leaves the block open as it is.
        ASSERT_TRUE(file.FieldReadBegin("Model"));
        ASSERT_TRUE(file.FieldReadBlockBegin());
    }

    // A node named `name` whose entered Model block holding `fields` is read whole.
    KFbxNode* ReadModel(const std::string& fields, bool layout5 = true) {
        // The node is created before the file is entered, and each call gives a new one, so
        // nothing read for an earlier case can show up in a later one. ReadModel is checked with
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        KFbxNode* node = m_manager->CreateNode("M");
        EnterModel(fields, layout5);
        EXPECT_TRUE(m_reader.ReadModel(*node));
        return node;
    }

    // Declared before m_reader, whose initializer takes this pointer. Members are destroyed in
    // reverse order, so the reader also goes before the manager it points to.
    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    testsupport::TempFolder m_folder;
    KFbxReaderFbx m_reader{m_manager.get(), nullptr};
};

TEST_F(KFbxReaderFbxCamerasTest, TheCamerasOwnVersionChoosesTheFormsOfItsFields) {
    struct Case {
        const char* m_versions;
        // The file holds 320.5 in every case. A camera below version 117 gives 320, the whole part
        // only; from 117 on the fraction is kept.
        double m_aspectWidth;
        double m_focalLength;  // 0: the angle of view was read instead
    };
    // A Model block carries the model's version first and the camera's after it.
    const Case cases[] = {{"Version: 116\n", 320.0, 0.0},
                          {"Version: 117\n", 320.5, 0.0},
                          {"Version: 209\n", 320.5, 0.0},
                          {"Version: 210\n", 320.5, 50.0},
                          {"Version: 194\nVersion: 220\n", 320.5, 50.0},
                          {"Version: 232\nVersion: 116\n", 320.0, 0.0}};
    // The cases sit on both sides of the two limits, 117 and 210. The last two prove which
    // "Version" counts: 194 followed by 220 reads the focal length 50, while 232 followed by 116
    // gives the old forms, 320 and the angle, although the model's number is the higher one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_versions);
        EnterModel(std::string(c.m_versions) +
                   "AspectType: 0\nAspectW: 320.5\nAspectH: 240.5\nAperture: 60\nFocalLength: 50\n");
        KFbxCamera* camera = m_manager->CreateCamera();
        EXPECT_TRUE(m_reader.ReadCamera(*camera));
        EXPECT_DOUBLE_EQ(c.m_aspectWidth, camera->GetAspectWidth());
        if (c.m_focalLength > 0.0) {
            EXPECT_DOUBLE_EQ(c.m_focalLength, camera->GetFocalLength());
        } else {
            // In the older form the field "Aperture" holds the angle of view, so its 60 is
            // expected here even though "FocalLength: 50" is in the block too. The angle is
            // compared with a tolerance, unlike the focal length.
            EXPECT_NEAR(60.0, camera->GetAngleOfView(), 1e-6);
        }
    }
}

TEST_F(KFbxReaderFbxCamerasTest, FormatAndApertureNamesAreMatchedExactly) {
    struct Case {
        const char* m_fields;
        // The index expected for the name: "NTSC" gives 2 and "Full Screen" gives 10. A name that
        // differs only in case, such as "ntsc", matches nothing and gives 0, and so does "Custom".
        int m_format;
        int m_aperture;
    };
    const Case cases[] = {{"FormatName: \"NTSC\"\nApertureFormat: \"Imax\"\n", 2, 11},
                          {"FormatName: \"ntsc\"\nApertureFormat: \"imax\"\n", 0, 0},
                          {"FormatName: \"Full Screen\"\nApertureFormat: \"16mm Theatrical\"\n", 10, 1},
                          {"FormatName: \"Custom\"\nApertureFormat: \"Custom\"\n", 0, 0},
                          {"ApertureFormat: \"\"\n", 0, 4},
                          {"", 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_fields);
        EnterModel(c.m_fields);
        KFbxCamera* camera = m_manager->CreateCamera();
        m_reader.ReadCamera(*camera);
        EXPECT_EQ(c.m_format, camera->GetFormat());
        EXPECT_EQ(c.m_aperture, camera->GetApertureFormat());
    }
}

TEST_F(KFbxReaderFbxCamerasTest, AbsentColoursTakeTheirDefaultsAndVersion6ReadsOnlyItsFields) {
    struct Case {
        bool m_layout5;
        std::vector<double> m_background;
        std::vector<double> m_audio;
        std::vector<double> m_frame;
        // The block has no near plane: version 5 then sets 10, while version 6 leaves the 2 that
        // the test put there.
        double m_nearPlane;
    };
    // The camera starts with other colours; version 6 keeps what its properties block gives.
    const Case cases[] = {{true, {0, 0, 0, 1}, {0, 1, 0, 1}, {0.3, 0.3, 0.3, 1}, 10.0},
                          {false, {0.5, 0.5, 0.5, 1}, {0, 1, 0, 1}, {0.9, 0.9, 0.9, 1}, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_layout5);
        EnterModel("ShowAudio: 1\n", c.m_layout5);
        KFbxCamera* camera = m_manager->CreateCamera();
        // These starting values differ from the defaults expected for version 5, so a value that
        // was reset can be told from one that was left alone. The audio colour starts red and ends
        // green in both layouts, so it is the one colour here that version 6 resets as well.
        camera->SetBackgroundColor(KFbxColor(0.5, 0.5, 0.5, 1.0));
        camera->SetAudioColor(KFbxColor(1.0, 0.0, 0.0, 1.0));
        camera->SetFrameColor(KFbxColor(0.9, 0.9, 0.9, 1.0));
        camera->SetNearPlane(2.0);
        m_reader.ReadCamera(*camera);
        EXPECT_EQ(c.m_background, Rgba(camera->GetBackgroundColor()));
        EXPECT_EQ(c.m_audio, Rgba(camera->GetAudioColor()));
        EXPECT_EQ(c.m_frame, Rgba(camera->GetFrameColor()));
        EXPECT_DOUBLE_EQ(c.m_nearPlane, camera->GetNearPlane());
        EXPECT_TRUE(camera->GetShowAudio());
    }
}

TEST_F(KFbxReaderFbxCamerasTest, AVersion5CameraReadsItsSettingsOnItsNode) {
    // "Version" and "Type" each occur twice, and their order matters. The first pair belongs to
    // the model: 194 and the kind "Camera". The second belongs to the camera: its version 220 and
    // its projection, where 1 is orthographic.
    KFbxNode* node = ReadModel("Version: 194\nType: \"Camera\"\nVersion: 220\n"
                               "Position: 1,2,3\nUp: 0,0,1\nLookAt: 4,5,6\nRoll: 15\nType: 1\n"
                               "PixelRatio: 2\nCameraLock: 1\nCameraAperture: 0.5,0.25\nApertureFormat: \"Custom\"\n"
                               "NearPlane: 0\n"
                               "FarPlane: 700000\nFieldOfViewXProperty: 33\nTurnTable: 7\n"
                               "Media: \"Clip\"\nDisplayMode: 9\nSafeAreaStyle: 5\nShowGrid: 0\n"
                               "BackGroundColor: 0.25,0.5,0.75\nFrameColor: 1,0,0\n"
                               "CameraAndLens: {\n  DepthOfField: 1,2,3.5,200\n  Antialiasing: 1,3,0.5\n"
                               "  OverSampling: 9,2,1\n}\n");
    auto* camera = static_cast<KFbxCamera*>(node->GetNodeAttribute());
    ASSERT_NE(nullptr, camera);
    ASSERT_EQ(KFbxNodeAttribute::kCamera, camera->GetAttributeType());
    // The camera's "Position" ends up as the translation of its node, whereas "LookAt" stays on
    // the camera as its default interest position.
    EXPECT_EQ((std::vector<double>{1, 2, 3}), Xyz(node->GetLclTranslation()));
    EXPECT_EQ((std::vector<double>{0, 0, 1}), Xyz(camera->GetUpVector()));
    EXPECT_EQ((std::vector<double>{4, 5, 6}), Xyz(camera->GetDefaultCameraInterestPosition()));
    EXPECT_DOUBLE_EQ(15.0, camera->GetDefaultRoll());
    EXPECT_EQ(KFbxCamera::kOrthographic, camera->GetProjectionType());
    EXPECT_DOUBLE_EQ(2.0, camera->GetPixelRatio());
    EXPECT_TRUE(camera->GetLockMode());
    EXPECT_DOUBLE_EQ(0.5, camera->GetApertureWidth());
    EXPECT_DOUBLE_EQ(0.25, camera->GetApertureHeight());
    // The planes are bounded by their setters.
    EXPECT_DOUBLE_EQ(0.001, camera->GetNearPlane());
    // The file's 700000 comes back as the upper bound 600000, just as 0 came back as 0.001 for the
    // near plane.
    EXPECT_DOUBLE_EQ(600000.0, camera->GetFarPlane());
    EXPECT_DOUBLE_EQ(33.0, camera->GetDefaultFieldOfViewX());
    EXPECT_DOUBLE_EQ(7.0, camera->GetTurnTable());
    EXPECT_STREQ("Clip", camera->GetBackgroundMediaName());
    EXPECT_EQ(nullptr, camera->GetBackgroundFileName());
    EXPECT_EQ(9, camera->GetBackgroundPlacementOptions());
    EXPECT_EQ(5, camera->GetSafeAreaStyle());
    EXPECT_FALSE(camera->GetShowGrid());
    // The background colour is the default take's, which attaching would have reset.
    EXPECT_EQ((std::vector<double>{0.25, 0.5, 0.75, 1}), Rgba(camera->GetDefaultBackgroundColor()));
    EXPECT_EQ((std::vector<double>{1, 0, 0, 1}), Rgba(camera->GetFrameColor()));
    // The four values of "DepthOfField: 1,2,3.5,200" are, in order, the switch, the focus source,
    // the angle and the distance. "Antialiasing: 1,3,0.5" likewise gives switch, method and
    // intensity.
    EXPECT_TRUE(camera->GetUseDepthOfField());
    EXPECT_EQ(2, camera->GetFocusSource());
    EXPECT_DOUBLE_EQ(3.5, camera->GetFocusAngle());
    EXPECT_DOUBLE_EQ(200.0, camera->GetFocusDistance());
    EXPECT_TRUE(camera->GetUseAntialiasing());
    EXPECT_EQ(3, camera->GetAntialiasingMethod());
    EXPECT_DOUBLE_EQ(0.5, camera->GetAntialiasingIntensity());
    // "OverSampling: 9,2,1" has another order: the number of samples comes first, then the
    // sampling type, and the switch for the accumulation buffer last.
    EXPECT_EQ(9, camera->GetNumberOfSamples());
    EXPECT_EQ(2, camera->GetSamplingType());
    EXPECT_TRUE(camera->GetUseAccumulationBuffer());
    // No field of the text names a usage time. The test of missing blocks below covers the other
    // side: when "CameraAndLens" holds no block, the value of a newly created camera stays.
    EXPECT_EQ(KFbxCamera::kAtRender, camera->GetRenderOptionsUsageTime());
}

TEST_F(KFbxReaderFbxCamerasTest, AVersion6CameraIsReadBeforeItsNodeGivesItsPosition) {
    KFbxNode* camera = ReadModel("Type: \"Camera\"\nPosition: 1,2,3\nUp: 0,0,1\nRoll: 15\n"
                                 "ShowInfoOnMoving: 0\nAudioColor: 1,0,1\n",
                                 false);
    auto* attribute = static_cast<KFbxCamera*>(camera->GetNodeAttribute());
    ASSERT_EQ(KFbxNodeAttribute::kCamera, attribute->GetAttributeType());
    // The same "Position: 1,2,3" that moves the node in version 5 leaves it at the origin here,
    // and "Roll: 15" leaves the default roll at 0. "Up" and the display settings are still taken
    // from the block.
    EXPECT_EQ((std::vector<double>{0, 0, 0}), Xyz(camera->GetLclTranslation()));
    EXPECT_EQ((std::vector<double>{0, 0, 1}), Xyz(attribute->GetUpVector()));
    EXPECT_DOUBLE_EQ(0.0, attribute->GetDefaultRoll());
    EXPECT_FALSE(attribute->GetShowInfoOnMoving());
    EXPECT_EQ((std::vector<double>{1, 0, 1, 1}), Rgba(attribute->GetAudioColor()));
}

TEST_F(KFbxReaderFbxCamerasTest, AnOldCamerasBackgroundNameFindsItsTextures) {
    KFbxScene* scene = m_manager->CreateScene();
    KFbxTexture* clip = m_manager->CreateTexture("Clip");
    KFbxTexture* sky = m_manager->CreateTexture("Sky");
    // ConnectCameraBackgrounds receives nothing but the scene, so the textures have to be in its
    // lists, and the camera's node below its root, before the call.
    for (KFbxTexture* texture : {clip, sky}) {
        scene->GetSceneLists()->AddTexture(texture);
    }
    struct Case {
        const char* m_version;
        const char* m_name;
        bool m_clip;
    };
    // The clip's name wins over the texture's; from version 200 on "Media" names the clip.
    const Case cases[] = {{"199", "Texture::Clip", true}, {"200", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_version);
        KFbxNode* node = ReadModel(std::string("Type: \"Camera\"\nVersion: ") + c.m_version +
                                   "\nBackgroundTexture: \"Texture::Sky\"\nVideoClipTexture: \"Texture::Clip\"\n"
                                   "Media: \"Texture::Sky\"\n");
        // The node of the first case stays in the scene during the second, so the second call
        // meets both cameras. The checks look at the newest node only.
        scene->GetRootNode()->AddChild(node);
        EXPECT_TRUE(m_reader.ConnectCameraBackgrounds(*scene));
        const char* name = static_cast<KFbxCamera*>(node->GetNodeAttribute())->GetBackgroundFileName();
        // Null is turned into the same text on both sides, so two missing names compare equal. For
        // version 199 the stored name keeps its "Texture::" prefix, yet it finds the texture
        // created as "Clip".
        EXPECT_STREQ(c.m_name ? c.m_name : "(null)", name ? name : "(null)");
        KFbxPropertyHandler* set = node->GetPropertyHandler();
        // The connection is made on the node's property handler, with the texture's handler as its
        // source. Version 200 makes none, although the file names both textures.
        EXPECT_EQ(c.m_clip, set->IsConnectedSrc(clip->GetPropertyHandler()));
        EXPECT_FALSE(set->IsConnectedSrc(sky->GetPropertyHandler()));
    }
}

TEST_F(KFbxReaderFbxCamerasTest, ALightReadsItsDefaultsFromVersion202On) {
    struct Case {
        const char* m_fields;
        std::vector<double> m_color;
        double m_intensity;
        double m_coneAngle;
        double m_fog;
        int m_type;
        bool m_cast;
    };
    // These values differ from what a light starts with. Version 201 has them in its block and
    // must still give 1,1,1 and 100, 45, 50, which shows that they were passed over.
    const char* const kDefaults = "Color: 0.5,0.25,0\nIntensity: 80\nConeAngle: 30\nFog: 10\n";
    const Case cases[] = {
        {"LightTypeVersion: 201\nLightType: 2\nCastLight: 0\n", {1, 1, 1}, 100, 45, 50, 2, false},
        {"LightTypeVersion: 202\nLightType: 1\n", {0.5, 0.25, 0}, 80, 30, 10, 1, true},
        // Without "Color" the colour stays; the scalars fall to 0.
        {"LightTypeVersion: 202\n", {1, 1, 1}, 0, 0, 0, 0, true},
    };
    // The index is needed to leave kDefaults out of the third case, which tests version 202
    // without those fields. "CastLight" is missing from the last two cases and reads as true.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.m_fields);
        KFbxNode* node = ReadModel(std::string("Type: \"Light\"\n") + c.m_fields + (i < 2 ? kDefaults : ""));
        auto* light = static_cast<KFbxLight*>(node->GetNodeAttribute());
        ASSERT_EQ(KFbxNodeAttribute::kLight, light->GetAttributeType());
        KFbxColor color;
        light->GetDefaultColor(color);
        EXPECT_EQ(c.m_color, (std::vector<double>{color.m_red, color.m_green, color.m_blue}));
        EXPECT_DOUBLE_EQ(c.m_intensity, light->GetDefaultIntensity());
        EXPECT_DOUBLE_EQ(c.m_coneAngle, light->GetDefaultConeAngle());
        EXPECT_DOUBLE_EQ(c.m_fog, light->GetDefaultFog());
        EXPECT_EQ(c.m_type, light->GetLightType());
        EXPECT_EQ(c.m_cast, light->GetCastLight());
    }
}

TEST_F(KFbxReaderFbxCamerasTest, AMarkerReadsItsPropertiesBlockOrItsColourChannel) {
    // The block and a "Color" channel are both present and disagree on purpose: the channel has 0
    // for X, the block 0.5 for red. Red must come out as 0.5, so the block wins.
    KFbxNode* withBlock = ReadModel("Type: \"Marker\"\nProperties: {\n  Look: 3\n  Size: 25\n"
                                    "  Color: 0.5,0.25,1\n  IKPivot: 1,2,3\n  ShowLabel: 1\n}\n"
                                    "Channel: \"Color\" {\n  Channel: \"X\" {\n    Default: 0\n  }\n}\n");
    auto* marker = static_cast<KFbxMarker*>(withBlock->GetNodeAttribute());
    ASSERT_EQ(KFbxNodeAttribute::kMarker, marker->GetAttributeType());
    EXPECT_EQ(3, marker->GetLook());
    EXPECT_DOUBLE_EQ(25.0, marker->GetSize());
    EXPECT_EQ((std::vector<double>{0.5, 0.25, 1, 1}), Rgba(marker->GetColor()));
    EXPECT_EQ((std::vector<double>{1, 2, 3}), Xyz(marker->GetIKPivot()));
    EXPECT_TRUE(marker->GetShowLabel());

    // Version 5 without the block: the "Color" channel's defaults, a component it lacks kept;
    // the channels are all read as default channels afterwards.
    KFbxNode* withChannels = ReadModel("Type: \"OpticalMarker\"\n"
                                       "Channel: \"Transform\" {\n  Channel: \"T\" {\n"
                                       "    Channel: \"X\" {\n      Default: 4\n    }\n  }\n}\n"
                                       "Channel: \"Color\" {\n  Channel: \"Y\" {\n    Default: 0.25\n  }\n"
                                       "  Channel: \"W\" {\n    Default: 0.5\n  }\n"
                                       "  Channel: \"Z\" {\n    Default: 0.75\n  }\n}\n");
    marker = static_cast<KFbxMarker*>(withChannels->GetNodeAttribute());
    EXPECT_EQ(KFbxMarker::kOptical, marker->GetType());
    // The red that the channel lacks is taken from a newly created marker, so the test does not
    // depend on the number used as default. The "W" entry of 0.5 changes nothing, as alpha stays
    // 1, and it does not keep the "Z" after it from being read.
    const double red = m_manager->CreateMarker()->GetColor().m_red;
    EXPECT_EQ((std::vector<double>{red, 0.25, 0.75, 1}), Rgba(marker->GetColor()));
    EXPECT_DOUBLE_EQ(4.0, withChannels->GetLclTranslation()[0]);
}

TEST_F(KFbxReaderFbxCamerasTest, AnIKEffectorGetsItsReachPropertiesOnce) {
    KFbxNode* node = ReadModel("Type: \"IKEffector\"\nIKReachTranslation: 40\nIKReachRotation: 60\n");
    auto* marker = static_cast<KFbxMarker*>(node->GetNodeAttribute());
    ASSERT_EQ(KFbxMarker::kIKEffector, marker->GetType());
    KFbxTakeNode* take = node->GetDefaultTakeNode();
    ASSERT_NE(nullptr, take->GetIKReachTranslation());
    EXPECT_DOUBLE_EQ(40.0, take->GetIKReachTranslation()->GetValue());
    EXPECT_DOUBLE_EQ(60.0, take->GetIKReachRotation()->GetValue());
    KFbxMarkerProperties* properties = marker->GetProperties();
    // Counted after the first read, so that the second read below can show that it reuses the two
    // properties and adds no duplicates.
    const int count = properties->GetPropertyCount();
    for (const char* name : {"IK Reach Translation", "IK Reach Rotation"}) {
        KProperty* property = properties->FindPropertyByName(name);
        ASSERT_NE(nullptr, property) << name;
        EXPECT_TRUE(property->IsAnimatable());
        EXPECT_TRUE(property->GetFlag(KProperty::kFlagMarked));
    }
    // The same marker is read again, still attached to its node. That is why the new 10 replaces
    // the 40 in the take node fetched earlier.
    EnterModel("IKReachTranslation: 10\n");
    m_reader.ReadMarker(*marker);
    EXPECT_EQ(count, properties->GetPropertyCount());
    EXPECT_DOUBLE_EQ(10.0, take->GetIKReachTranslation()->GetValue());
}

TEST_F(KFbxReaderFbxCamerasTest, ShortValuesAndBlocksThatAreMissingReadAsNothing) {
    // Missing values read as 0; fields that should hold a block and do not are passed over.
    KFbxNode* cameraNode = ReadModel("Type: \"Camera\"\nVersion: 220\nPosition: 5\nCameraAperture: 2\n"
                                     "ApertureFormat: \"Custom\"\nBackGroundColor:\nCameraAndLens: 1\n");
    auto* camera = static_cast<KFbxCamera*>(cameraNode->GetNodeAttribute());
    EXPECT_EQ((std::vector<double>{5, 0, 0}), Xyz(cameraNode->GetLclTranslation()));
    EXPECT_DOUBLE_EQ(2.0, camera->GetApertureWidth());
    // "CameraAperture: 2" gives no height. The missing value counts as 0, and the camera reports
    // 0.0001 in its place.
    EXPECT_DOUBLE_EQ(0.0001, camera->GetApertureHeight());
    EXPECT_EQ((std::vector<double>{0, 0, 0, 1}), Rgba(camera->GetDefaultBackgroundColor()));
    // Newly created cameras serve as the reference, so these lines hold whatever the defaults are:
    // "CameraAndLens: 1" must leave both settings untouched.
    EXPECT_EQ(m_manager->CreateCamera()->GetRenderOptionsUsageTime(), camera->GetRenderOptionsUsageTime());
    EXPECT_EQ(m_manager->CreateCamera()->GetFocusSource(), camera->GetFocusSource());

    KFbxNode* markerNode = ReadModel("Type: \"Marker\"\nProperties: 1\nChannel: \"Color\"\n"
                                     "Channel: \"Color\" {\n  Channel: \"X\"\n  Channel: \"Y\" {\n  }\n}\n");
    // The first "Color" channel, without a block, ends the search: the colour stays.
    EXPECT_EQ(Rgba(m_manager->CreateMarker()->GetColor()),
              Rgba(static_cast<KFbxMarker*>(markerNode->GetNodeAttribute())->GetColor()));

    // A "Color" that is present but short still overwrites the colour: 0.5 becomes 0.5, 0, 0. This
    // differs from a light without the field, which keeps its white.
    KFbxNode* lightNode = ReadModel("Type: \"Light\"\nLightTypeVersion: 202\nColor: 0.5\nIntensity:\n");
    KFbxColor color;
    static_cast<KFbxLight*>(lightNode->GetNodeAttribute())->GetDefaultColor(color);
    EXPECT_EQ((std::vector<double>{0.5, 0, 0, 1}), Rgba(color));
}

TEST_F(KFbxReaderFbxCamerasTest, TheVersion5CameraOfTheBlobKeepsItsPositionAndBackgroundColour) {
    // The same scene is stored as text and as binary, and both must give the same numbers.
    for (const char* name : {"max2009_blob_5800_ascii.fbx", "max2009_blob_5800_binary.fbx"}) {
        SCOPED_TRACE(name);
        const std::string sum = testsupport::ReadTestFile(
            *m_manager, testsupport::TestDataDir() / "ufbx" / name, [](KFbxScene& scene) {
                KFbxNode* node = scene.GetRootNode()->FindChild("Model::Camera01", true);
                auto* camera = node ? static_cast<KFbxCamera*>(node->GetNodeAttribute()) : nullptr;
                // The type is checked before any camera method is called, because the cast itself
                // checks nothing. The callback returns a string, so it cannot use ASSERT; "no
                // camera" makes the comparison with "ok" fail instead.
                if (!camera || camera->GetAttributeType() != KFbxNodeAttribute::kCamera) {
                    return std::string("no camera");
                }
                EXPECT_NEAR(113.362701416016, node->GetLclTranslation()[0], 1e-9);
                EXPECT_NEAR(-2.43022918701172, node->GetLclTranslation()[1], 1e-9);
                EXPECT_NEAR(0.63, camera->GetDefaultBackgroundColor().m_red, 1e-6);
                EXPECT_NEAR(0.63, camera->GetBackgroundColor().m_blue, 1e-6);
                // The camera's own version 220 reads the focal length, not the old angle.
                EXPECT_NEAR(43.4558439883016, camera->GetFocalLength(), 1e-9);
                EXPECT_EQ((std::vector<double>{0, 0, 1}), Xyz(camera->GetUpVector()));
                return std::string("ok");
            });
        EXPECT_EQ("ok", sum);
    }
}

}  // namespace

TEST_F(KFbxReaderFbxCamerasTest, TheCamerasAndLightsOfEveryTestFileAgreeWithTheReference) {
    // Files that do not open are expected differences for both counts. The cameras get their own
    // copy, so the stereo entries added below do not affect the comparison of the lights.
    const testsupport::ReferenceDifferences unread = testsupport::FilesThatDoNotOpen();
    testsupport::ReferenceDifferences cameras = unread;
    // A stereo rig: the model's subtype "CameraStereo" names no kind of attribute, and its two
    // eye cameras are "NodeAttribute" objects, which files of this system's versions do not
    // hold and the object dispatch does not read. The plain camera is counted.
    const char* const kStereo = "a stereo rig's eye cameras are NodeAttribute objects, not models";
    for (const char* file : {"maya_node_attribute_zoo_6100_ascii.fbx", "maya_node_attribute_zoo_6100_binary.fbx"}) {
        cameras[file] = {"1", kStereo};
    }
    // Builds the function that counts one file; the flag chooses cameras or lights. The flag is
    // captured by value, because the outer call has ended by the time the inner function runs.
    auto count = [](bool countCameras) {
        return [countCameras](const std::filesystem::path& path) {
            // Each file gets a manager of its own instead of the fixture's, so one file's objects
            // are gone before the next is read and cannot add to its counts.
            std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
            return testsupport::ReadTestFile(*manager, path, [&](KFbxScene& scene) {
                const std::pair<int, int> counts = testsupport::CamerasAndLights(*manager, scene);
                return std::to_string(countCameras ? counts.first : counts.second);
            });
        };
    };
    // An empty result means that no file differs from the reference beyond the differences passed
    // in.
    EXPECT_EQ("", testsupport::CompareWithReference("cameras", cameras, count(true)));
    EXPECT_EQ("", testsupport::CompareWithReference("lights", unread, count(false)));
    // The version 6.0 files of the "others" folder (the sweep above reaches them too): their
    // seven producer cameras and no light, named here.
    for (const char* file : {"monogame_graphics3d_spaceship_6000_binary.fbx",
                             "unity_std_assets_palm_6000_binary_big_endian.fbx"}) {
        // GTEST_SKIP leaves the whole test, so if the first file is missing the second is not
        // tried either. The comparisons above have run by then.
        if (!testsupport::MissingOutsideFile(std::string("others/") + file).empty()) {
            GTEST_SKIP() << testsupport::MissingOutsideFile(std::string("others/") + file);
        }
        // Each file is read twice, once for each count, and the results are joined as "cameras
        // lights", so "7 0" checks both at once.
        EXPECT_EQ("7 0", count(true)(testsupport::TestDataDir() / "others" / file) + " " +
                             count(false)(testsupport::TestDataDir() / "others" / file))
            << file;
    }
}

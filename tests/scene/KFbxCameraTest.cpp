// Tests of KFbxCamera: defaults, formats and film gates, planes, angle of view, background and
// render options, channels in the take nodes of its node, copies.
#include "scene/KFbxCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxTexture.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

// Gives each test a new camera that is not yet attached to a node. The base SetUp has to run first
// because it provides the manager, and a failed assertion here keeps the test body from running.
class CameraTest : public scenetest::NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        m_camera = m_manager->CreateCamera();
        ASSERT_NE(m_camera, nullptr);
    }
    KFbxCamera* m_camera = nullptr;
};

TEST_F(CameraTest, NewCameraDefaults) {
    EXPECT_EQ(m_camera->GetAttributeType(), KFbxNodeAttribute::kCamera);
    EXPECT_EQ(m_camera->GetNode(), nullptr);
    EXPECT_STREQ(m_camera->GetTypeName().Buffer(), "Camera");
    EXPECT_DOUBLE_EQ(m_camera->GetFocalLength(), 35.0);
    // The angle follows from the other defaults: a vertical aperture of 0.612 inch is 15.5448 mm,
    // and 2 * atan(15.5448 / (2 * 35)) is about 25.04 degrees. Changing the default gate, mode or
    // focal length changes this number. The default field of view below is a separate value.
    EXPECT_DOUBLE_EQ(m_camera->GetAngleOfView(), 25.04083635713725);
    EXPECT_DOUBLE_EQ(m_camera->GetDefaultFieldOfView(), 40.0);
    EXPECT_EQ(m_camera->GetApertureFormat(), 4);
    EXPECT_EQ(m_camera->GetApertureMode(), KFbxCamera::kVertical);
    EXPECT_DOUBLE_EQ(m_camera->GetApertureWidth(), 0.816);
    EXPECT_DOUBLE_EQ(m_camera->GetApertureHeight(), 0.612);
    // A derived value: width over height of the default gate, 0.816 / 0.612, or about 1.333.
    EXPECT_DOUBLE_EQ(m_camera->GetProperties()->m_filmAspectRatio.GetCachedValue(), 0.816 / 0.612);
    EXPECT_DOUBLE_EQ(m_camera->GetNearPlane(), 10.0);
    EXPECT_DOUBLE_EQ(m_camera->GetFarPlane(), 4000.0);
    EXPECT_DOUBLE_EQ(m_camera->GetAspectWidth(), 320.0);
    EXPECT_DOUBLE_EQ(m_camera->GetAspectHeight(), 200.0);
    EXPECT_DOUBLE_EQ(m_camera->GetProperties()->m_safeAreaAspectRatio.GetCachedValue(), 1.33333333333333);
    EXPECT_DOUBLE_EQ(m_camera->GetAntialiasingIntensity(), 0.77777);
    EXPECT_EQ(m_camera->GetNumberOfSamples(), 7);
    EXPECT_EQ(m_camera->GetSamplingType(), 1);
    EXPECT_EQ(m_camera->GetBackgroundPlacementOptions(), 2 | 4);
    EXPECT_EQ(m_camera->GetBackgroundFileName(), nullptr);
    EXPECT_EQ(m_camera->GetBackgroundMediaName(), nullptr);
    const KFbxColor frame = m_camera->GetFrameColor();
    EXPECT_DOUBLE_EQ(frame.m_red, 0.3);
    EXPECT_DOUBLE_EQ(frame.m_alpha, 1.0);
    const KFbxColor audio = m_camera->GetAudioColor();
    EXPECT_DOUBLE_EQ(audio.m_red, 0.0);
    EXPECT_DOUBLE_EQ(audio.m_green, 1.0);
    const KFbxVector4 position = m_camera->GetPosition();
    // Without a node the position can still be asked for, and its fourth component is 0.
    EXPECT_DOUBLE_EQ(position[3], 0.0);
}

TEST_F(CameraTest, FormatPresetsGiveTheirPixelRatios) {
    struct Row {
        int m_format;
        double m_width;
        double m_height;
        double m_ratio;
    };
    // Each ratio is the picture's shape times height over width: for format 1, 4/3 * 486 / 720 is
    // about 0.9. Format 5 uses 16/9 instead, so 1920 by 1080 gives about 1. The digits fall
    // slightly short of the round numbers and have to be kept as they are.
    const Row rows[] = {
        {1, 720, 486, 0.8999999999775},  {2, 640, 480, 0.999999999975},    {3, 570, 486, 1.1368421052347366},
        {4, 720, 576, 1.06666666664},    {5, 1920, 1080, 0.99999999995625}, {6, 640, 480, 0.999999999975},
        {7, 320, 200, 0.8333333333125},  {8, 320, 240, 0.999999999975},    {10, 1280, 1024, 1.06666666664},
    };
    for (const Row& row : rows) {
        // Goes back to window size before each preset, so the switch to fixed resolution and the
        // new size must come from SetFormat and cannot be left over from the previous row.
        m_camera->SetAspect(KFbxCamera::kWindowSize, 320.0, 200.0);
        m_camera->SetFormat(row.m_format);
        EXPECT_EQ(m_camera->GetFormat(), row.m_format);
        EXPECT_EQ(m_camera->GetAspectRatioMode(), KFbxCamera::kFixedResolution);
        EXPECT_DOUBLE_EQ(m_camera->GetAspectWidth(), row.m_width);
        EXPECT_DOUBLE_EQ(m_camera->GetAspectHeight(), row.m_height);
        EXPECT_NEAR(m_camera->GetPixelRatio(), row.m_ratio, 1e-15) << row.m_format;
    }
    // In fixed-ratio mode the format keeps the mode and stores the ratio.
    m_camera->SetAspect(KFbxCamera::kFixedRatio, 1.5, 1.0);
    // The mode stays at fixed ratio, so the size is stored as a proportion: height 1 and width
    // 1920 / 1080 times the pixel ratio, about 1.778, in place of 1920 by 1080.
    m_camera->SetFormat(5);
    EXPECT_EQ(m_camera->GetAspectRatioMode(), KFbxCamera::kFixedRatio);
    EXPECT_DOUBLE_EQ(m_camera->GetAspectHeight(), 1.0);
    EXPECT_DOUBLE_EQ(m_camera->GetAspectWidth(), 1920.0 / 1080.0 * 0.99999999995625);
    // Other formats only say custom.
    const double ratio = m_camera->GetPixelRatio();
    // Format 9 is not a preset. It is stored as 0, and the pixel ratio of the preset before it
    // stays in force.
    m_camera->SetFormat(9);
    EXPECT_EQ(m_camera->GetFormat(), 0);
    EXPECT_DOUBLE_EQ(m_camera->GetPixelRatio(), ratio);
}

TEST_F(CameraTest, AspectAndPixelRatioBounds) {
    // An unknown mode is stored as given, but the sizes passed with it are ignored and the width
    // stays 320. The format still becomes custom.
    m_camera->SetAspect(7, 10.0, 20.0);
    EXPECT_EQ(m_camera->GetAspectRatioMode(), 7);
    EXPECT_DOUBLE_EQ(m_camera->GetAspectWidth(), 320.0);
    EXPECT_EQ(m_camera->GetFormat(), 0);
    // Both sizes are raised to the minimum of 1, the NaN as well as 0.5.
    m_camera->SetAspect(KFbxCamera::kFixedResolution, std::nan(""), 0.5);
    EXPECT_DOUBLE_EQ(m_camera->GetAspectWidth(), 1.0);
    EXPECT_DOUBLE_EQ(m_camera->GetAspectHeight(), 1.0);
    m_camera->SetFormat(2);
    // Writing the ratio that is already there must not turn preset 2 into a custom format; only a
    // real change does, as the next call shows.
    m_camera->SetPixelRatio(m_camera->GetPixelRatio());
    EXPECT_EQ(m_camera->GetFormat(), 2);
    // Pixel ratios are held between 0.05 and 20, so 100 becomes 20 and the 0 below becomes 0.05.
    m_camera->SetPixelRatio(100.0);
    EXPECT_DOUBLE_EQ(m_camera->GetPixelRatio(), 20.0);
    EXPECT_EQ(m_camera->GetFormat(), 0);
    m_camera->SetPixelRatio(0.0);
    EXPECT_DOUBLE_EQ(m_camera->GetPixelRatio(), 0.05);
    // A size of zero by zero cannot be divided, so the ratio passed in comes back unchanged.
    EXPECT_DOUBLE_EQ(KFbxCamera::ComputePixelRatio(0, 0, 2.0), 2.0);
}

TEST_F(CameraTest, PlanesClampAndPushEachOther) {
    // The near plane wins over the stored far plane of 4000 and pushes it out to 5000. Below, a
    // far plane of 5 pulls the near plane in the same way, so near never ends up beyond far here.
    m_camera->SetNearPlane(5000.0);
    EXPECT_DOUBLE_EQ(m_camera->GetNearPlane(), 5000.0);
    EXPECT_DOUBLE_EQ(m_camera->GetFarPlane(), 5000.0);
    m_camera->SetFarPlane(5.0);
    EXPECT_DOUBLE_EQ(m_camera->GetNearPlane(), 5.0);
    EXPECT_DOUBLE_EQ(m_camera->GetFarPlane(), 5.0);
    // The far plane has an upper limit of 600000; the near plane stays at 5.
    m_camera->SetFarPlane(1e9);
    EXPECT_DOUBLE_EQ(m_camera->GetFarPlane(), 600000.0);
    // A NaN is clamped like any value below the range.
    m_camera->SetNearPlane(std::nan(""));
    EXPECT_DOUBLE_EQ(m_camera->GetNearPlane(), 0.001);
    m_camera->SetFarPlane(std::nan(""));
    EXPECT_DOUBLE_EQ(m_camera->GetFarPlane(), 0.001);
    EXPECT_DOUBLE_EQ(m_camera->GetNearPlane(), 0.001);
}

TEST_F(CameraTest, FilmGatesAndApertureSizes) {
    // Each row is width, height and squeeze ratio. Formats count from 1, so format 7 is read from
    // row 6, the only one with a squeeze ratio of 2.
    const double gates[][3] = {{0.404, 0.295, 1}, {0.493, 0.292, 1}, {0.864, 0.630, 1}, {0.816, 0.612, 1},
                               {0.980, 0.735, 1}, {0.825, 0.446, 1}, {0.864, 0.732, 2}, {2.066, 0.906, 1},
                               {1.485, 0.991, 1}, {2.080, 1.480, 1}, {2.772, 2.072, 1}};
    for (int format = 1; format <= 11; ++format) {
        m_camera->SetApertureFormat(format);
        EXPECT_EQ(m_camera->GetApertureFormat(), format);
        EXPECT_DOUBLE_EQ(m_camera->GetApertureWidth(), gates[format - 1][0]);
        EXPECT_DOUBLE_EQ(m_camera->GetApertureHeight(), gates[format - 1][1]);
        EXPECT_DOUBLE_EQ(m_camera->GetSqueezeRatio(), gates[format - 1][2]);
    }
    // Format 12 is past the last gate: it is stored as 0 and the sizes of format 11 stay, hence
    // the width of 2.772.
    m_camera->SetApertureFormat(12);
    EXPECT_EQ(m_camera->GetApertureFormat(), 0);
    EXPECT_DOUBLE_EQ(m_camera->GetApertureWidth(), 2.772);
    m_camera->SetApertureFormat(4);
    // A width of 0 is raised to 0.0001. Setting a size by hand also turns the format to custom and
    // works out the film aspect ratio again from the height of format 4, which is kept.
    m_camera->SetApertureWidth(0.0);
    EXPECT_DOUBLE_EQ(m_camera->GetApertureWidth(), 0.0001);
    EXPECT_EQ(m_camera->GetApertureFormat(), 0);
    EXPECT_DOUBLE_EQ(m_camera->GetProperties()->m_filmAspectRatio.GetCachedValue(), 0.0001 / 0.612);
}

TEST_F(CameraTest, AngleOfViewAndFocalLength) {
    // The focal length is half the aperture in millimetres over the tangent of half the angle:
    // 7.7724 / tan(20 degrees) is about 21.35.
    m_camera->SetAngleOfView(40.0);
    EXPECT_DOUBLE_EQ(m_camera->GetFocalLength(), 21.354493494969105);
    // Angles are held between 1 and 179 degrees before the focal length is worked out. For 0.5 the
    // result is 7.7724 / tan(0.5 degrees), about 890.6, and 200 counts as 179, giving about 0.068.
    m_camera->SetAngleOfView(0.5);
    EXPECT_DOUBLE_EQ(m_camera->GetFocalLength(), 890.628824265046);
    m_camera->SetAngleOfView(200.0);
    EXPECT_DOUBLE_EQ(m_camera->GetFocalLength(), 0.06782870721689331);
    // A focal length of 0 has no usable angle, so the upper limit of 179 is returned.
    m_camera->SetFocalLength(0.0);
    EXPECT_DOUBLE_EQ(m_camera->GetAngleOfView(), 179.0);
    // The anamorphic gate doubles the horizontal aperture.
    m_camera->SetFocalLength(35.0);
    m_camera->SetApertureFormat(7);
    m_camera->SetApertureMode(KFbxCamera::kHorizontal);
    const double wide = m_camera->GetAngleOfView();
    // With a squeeze of 2 the width of 0.864 counts as 1.728 inches, which at 35 mm gives about 64
    // degrees. With a squeeze of 1 it is about 35, so the angle must shrink.
    m_camera->SetSqueezeRatio(1.0);
    EXPECT_GT(wide, m_camera->GetAngleOfView());
}

TEST_F(CameraTest, BackgroundAndRenderOptions) {
    // 31 has five bits set, but only the lowest four are options, so 15 remains.
    m_camera->SetBackgroundPlacementOptions(31);
    EXPECT_EQ(m_camera->GetBackgroundPlacementOptions(), 15);
    // A number passed in place of the named constants still reads back as one of them: 2 comes out
    // as kAtRender.
    m_camera->SetRenderOptionsUsageTime(2);
    EXPECT_EQ(m_camera->GetRenderOptionsUsageTime(), KFbxCamera::kAtRender);
    m_camera->SetRenderOptionsUsageTime(KFbxCamera::kInteractive);
    EXPECT_EQ(m_camera->GetRenderOptionsUsageTime(), KFbxCamera::kInteractive);
    m_camera->SetBackgroundFileName("back.tif");
    EXPECT_STREQ(m_camera->GetBackgroundFileName(), "back.tif");
    // The camera's own setter stores all four components, alpha included. That gives the write
    // through the property below an alpha of 0.4 to leave alone; its 0.9 is dropped.
    m_camera->SetFrameColor(KFbxColor(0.1, 0.2, 0.3, 0.4));
    EXPECT_DOUBLE_EQ(m_camera->GetFrameColor().m_alpha, 0.4);
    // Through the property interface only red, green and blue change.
    KProperty& frame = *m_camera->GetProperties()->FindPropertyByName("FrameColor");
    EXPECT_TRUE(frame.Set(KFbxVector4(0.5, 0.6, 0.7, 0.9)));
    EXPECT_DOUBLE_EQ(m_camera->GetFrameColor().m_red, 0.5);
    EXPECT_DOUBLE_EQ(m_camera->GetFrameColor().m_alpha, 0.4);
}

TEST_F(CameraTest, BackgroundTextureConnectsToTheNodeOnce) {
    KFbxTexture* texture = m_manager->CreateTexture("Sky");
    ASSERT_NE(texture, nullptr);
    m_camera->SetBackgroundTexture(texture);
    // The connection is made to the camera's node, so without a node the texture stays
    // unconnected.
    EXPECT_EQ(texture->GetPropertyHandler()->GetDstCount(), 0);
    KFbxNode* node = Node("Eye");
    node->SetNodeAttribute(m_camera);
    // A null texture is accepted and connects nothing.
    m_camera->SetBackgroundTexture(nullptr);
    EXPECT_EQ(node->GetPropertyHandler()->GetSrcCount(), 0);
    m_camera->SetBackgroundTexture(texture);
    // The repeated call must find the existing connection, so the source count stays at 1.
    m_camera->SetBackgroundTexture(texture);
    EXPECT_EQ(node->GetPropertyHandler()->GetSrcCount(), 1);
    EXPECT_TRUE(node->GetPropertyHandler()->IsConnectedSrc(texture->GetPropertyHandler()));
}

TEST_F(CameraTest, ChannelsInEveryTakeNodeBoundInDefault) {
    KFbxNode* node = Node("Cam");
    ASSERT_NE(node->AddTakeNode("Take 1"), nullptr);
    node->SetNodeAttribute(m_camera);
    EXPECT_EQ(node->GetCamera(), m_camera);
    EXPECT_EQ(node->GetLight(), nullptr);
    for (int i = 0; i < 2; ++i) {
        KFbxTakeNode* take = node->GetTakeNode(i);
        ASSERT_NE(take->GetFieldOfView(), nullptr);
        // The new curves do not start from the property's earlier value: the field of view starts
        // at 25.115 in both takes, while the horizontal one starts at 40.
        EXPECT_FLOAT_EQ(take->GetFieldOfView()->GetValue(), 25.115f);
        EXPECT_FLOAT_EQ(take->GetFieldOfViewX()->GetValue(), 40.0f);
        EXPECT_FLOAT_EQ(take->GetFieldOfView()->GetColor()[2], 0.81f);
        ASSERT_NE(take->GetBackgroundColorB(), nullptr);
        EXPECT_FLOAT_EQ(take->GetBackgroundColorB()->GetColor()[2], 1.0f);
        ASSERT_NE(take->GetTurnTable(), nullptr);
    }
    double fieldOfView = 0.0;
    m_camera->GetProperties()->m_fieldOfView->Get(fieldOfView);
    // Once attached, the property reads its value from the "Default" curve. Curve values are
    // floats, so 25.115 comes back as 25.114999771118164.
    EXPECT_DOUBLE_EQ(fieldOfView, 25.114999771118164);
    // Only the "Default" curves reach the properties.
    node->GetTakeNode(1)->GetFieldOfView()->SetValue(60.0f);
    m_camera->GetProperties()->m_fieldOfView->Get(fieldOfView);
    EXPECT_DOUBLE_EQ(fieldOfView, 25.114999771118164);
    // The value is stored in the curve as a float, so the expected number is 33.3f widened to
    // double. Comparing with 33.3 itself would fail.
    m_camera->SetDefaultFieldOfView(33.3);
    EXPECT_DOUBLE_EQ(m_camera->GetDefaultFieldOfView(), static_cast<double>(33.3f));
    m_camera->GetProperties()->m_fieldOfView->Get(fieldOfView);
    EXPECT_DOUBLE_EQ(fieldOfView, static_cast<double>(33.3f));
    m_camera->SetBackgroundColor(KFbxColor(0.25, 0.5, 0.75));
    EXPECT_DOUBLE_EQ(m_camera->GetDefaultBackgroundColor().m_green, 0.5);
    // The camera keeps no position of its own when it has a node: the value becomes the node's
    // local translation.
    m_camera->SetPosition(KFbxVector4(1.0, 2.0, 3.0, 1.0));
    EXPECT_DOUBLE_EQ(node->GetLclTranslation()[1], 2.0);

    // Detaching has to remove the channels from both takes, or the node would keep camera curves
    // without a camera.
    node->SetNodeAttribute(nullptr);
    for (int i = 0; i < 2; ++i) {
        KFCurveNode* root = node->GetTakeNode(i)->GetRootCurveNode();
        EXPECT_LT(root->FindIndex("FieldOfView"), 0);
        EXPECT_LT(root->FindIndex("BackgroundColor"), 0);
        EXPECT_LT(root->FindIndex("TurnTable"), 0);
    }
}

TEST_F(CameraTest, MissingDefaultChannelFallsBackToTheProperty) {
    KFbxNode* node = Node("Cam");
    node->SetNodeAttribute(m_camera);
    KFCurveNode* root = node->GetDefaultTakeNode()->GetRootCurveNode();
    // With the roll curve gone, the default roll has no curve to go to. It is stored in the
    // property, and both getters read 12.5 from there.
    root->Delete(root->FindIndex("Roll"));
    m_camera->SetDefaultRoll(12.5);
    EXPECT_DOUBLE_EQ(m_camera->GetDefaultRoll(), 12.5);
    EXPECT_DOUBLE_EQ(m_camera->GetRoll(), 12.5);
}

TEST_F(CameraTest, CopyTakesStoredSettings) {
    KFbxCamera* source = m_manager->CreateCamera();
    source->SetApertureFormat(7);
    source->SetFocalLength(50.0);
    source->SetShowAudio(true);
    source->SetBackgroundMediaName("clip");
    source->SetDefaultFieldOfViewX(3.0);
    KFbxCameraProperties& from = *source->GetProperties();
    // Written straight into the store, past the limits of SetNearPlane. The copy must show the
    // same -4, so Copy takes stored values as they are and does not clamp them.
    from.m_nearPlane.SetCachedValue(-4.0);
    from.m_frameSamplingCount.SetCachedValue(3);
    // Left as they are: the switches, the derived ratios, the frame colour's alpha.
    from.m_useMotionBlur.SetCachedValue(true);
    from.m_use2DMagnifierZoom.SetCachedValue(true);
    from.m_safeAreaAspectRatio.SetCachedValue(9.0);
    // All four components differ from the target's defaults, so the checks can tell which ones
    // were copied: blue arrives as 0.3, while alpha stays at the target's own 1.
    from.m_frameColor.SetCachedValue(KFbxVector4(0.1, 0.2, 0.3, 0.4));
    m_camera->Copy(source);
    const KFbxCameraProperties& to = *m_camera->GetProperties();
    EXPECT_EQ(to.m_frameSamplingCount.GetCachedValue(), 3);
    EXPECT_FALSE(to.m_useMotionBlur.GetCachedValue());
    EXPECT_FALSE(to.m_use2DMagnifierZoom.GetCachedValue());
    // The target keeps its default here; the 9 in the source is not taken over.
    EXPECT_DOUBLE_EQ(to.m_safeAreaAspectRatio.GetCachedValue(), 1.33333333333333);
    const KFbxVector4 frame = to.m_frameColor.GetCachedValue();
    EXPECT_DOUBLE_EQ(frame[2], 0.3);
    EXPECT_DOUBLE_EQ(frame[3], 1.0);
    EXPECT_EQ(m_camera->GetApertureFormat(), 7);
    EXPECT_DOUBLE_EQ(m_camera->GetFocalLength(), 50.0);
    EXPECT_TRUE(m_camera->GetShowAudio());
    EXPECT_STREQ(m_camera->GetBackgroundMediaName(), "clip");
    EXPECT_DOUBLE_EQ(m_camera->GetNearPlane(), -4.0);
    // The horizontal field of view is animatable and does not come along as a stored setting: the
    // target does not show the 3 given to the source.
    EXPECT_DOUBLE_EQ(m_camera->GetDefaultFieldOfViewX(), 1.0);
}

}  // namespace

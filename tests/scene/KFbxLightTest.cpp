// Tests of KFbxLight: defaults, the property set, channels, and default values with and
// without a node.
#include "scene/KFbxLight.h"

#include <gtest/gtest.h>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxTakeNode.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

// Makes one light per test through the fixture's manager. It starts without a node, so getters
// answer from the light's own properties until a test attaches it.
class LightTest : public scenetest::NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        m_light = m_manager->CreateLight();
        ASSERT_NE(m_light, nullptr);
    }
    KFbxLight* m_light = nullptr;
};

TEST_F(LightTest, NewLightReadsItsProperties) {
    EXPECT_EQ(m_light->GetAttributeType(), KFbxNodeAttribute::kLight);
    EXPECT_EQ(m_light->GetLightType(), KFbxLight::kPoint);
    EXPECT_TRUE(m_light->GetCastLight());
    EXPECT_TRUE(m_light->GetVolumetricProjection());
    EXPECT_TRUE(m_light->GetGroundProjection());
    EXPECT_FALSE(m_light->GetFrontVolumetricProjection());
    // A light without a gobo file answers null and not an empty string, so callers have to check
    // before using the name.
    EXPECT_EQ(m_light->GetGoboFileName(), nullptr);
    // The alpha of 0.5 is a marker: GetDefaultColor writes the colour channels and leaves the
    // caller's alpha as it was.
    KFbxColor color(0.0, 0.0, 0.0, 0.5);
    m_light->GetDefaultColor(color);
    EXPECT_DOUBLE_EQ(color.m_red, 1.0);
    EXPECT_DOUBLE_EQ(color.m_alpha, 0.5);
    EXPECT_DOUBLE_EQ(m_light->GetDefaultIntensity(), 100.0);
    EXPECT_DOUBLE_EQ(m_light->GetDefaultConeAngle(), 45.0);
    EXPECT_DOUBLE_EQ(m_light->GetDefaultFog(), 50.0);
    m_light->SetDefaultIntensity(250.0);
    EXPECT_DOUBLE_EQ(m_light->GetDefaultIntensity(), 250.0);
}

TEST_F(LightTest, PropertySetInFileOrder) {
    // The plain ones are rows: named without being made, made sharing their cells.
    KFbxLightProperties& set = *m_light->GetProperties();
    EXPECT_STREQ(set.GetPropertyName(4), "DrawFrontFacingVolumetricLight");
    // This has to come before AppendProperties, which makes the row properties; afterwards the
    // same call returns the object.
    EXPECT_EQ(set.GetPropertyIfMade(0), nullptr);
    KArray<KProperty*> properties;
    m_light->AppendProperties(properties);
    EXPECT_EQ(set.GetPropertyIfMade(0), properties[0]);
    // Entry 3 is "DrawGroundProjection". Setting it through the property changes what the light's
    // own getter returns, because both use one cell.
    EXPECT_TRUE(properties[3]->Set(false));
    EXPECT_FALSE(m_light->GetGroundProjection());
    const char* const names[] = {"LightType", "CastLightOnObject", "DrawVolumetricLight", "DrawGroundProjection",
                                 "DrawFrontFacingVolumetricLight", "GoboProperty", "Color", "Intensity",
                                 "Cone angle", "Fog"};
    ASSERT_EQ(properties.GetCount(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(properties[i]->GetName(), names[i]);
    }
    EXPECT_TRUE(properties[9]->IsAnimatable());
    EXPECT_EQ(properties[6]->GetDataTypeCode(), KProperty::kTypeColorRGB);
    EXPECT_EQ(properties[5]->GetDataTypeCode(), KProperty::kTypeObject);
    // The type is stored without a range check: 7 reads back as 7, and only the name lookup shows
    // that no such type exists, by answering null.
    m_light->SetLightType(7);
    EXPECT_EQ(m_light->GetLightType(), 7);
    EXPECT_EQ(KFbxLightProperties::LightTypeName(7), nullptr);
    EXPECT_STREQ(KFbxLightProperties::LightTypeName(2), "Spot Light");
    EXPECT_STREQ(properties[0]->GetDef().GetEnumName(1), "Infinite Light");
}

TEST_F(LightTest, ChannelsConeAndGobo) {
    KFbxNode* node = Node("Lamp");
    // The second take is added before the light is attached, so that attaching has to make
    // channels in both takes.
    ASSERT_NE(node->AddTakeNode("Take 1"), nullptr);
    // Set while detached, this 7 reaches only the property. Attaching makes channels with the
    // standard value 100 and writes that back, so the 7 is lost.
    m_light->SetDefaultIntensity(7.0);
    node->SetNodeAttribute(m_light);
    EXPECT_EQ(node->GetLight(), m_light);
    for (int i = 0; i < 2; ++i) {
        KFbxTakeNode* take = node->GetTakeNode(i);
        ASSERT_NE(take->GetIntensity(), nullptr);
        EXPECT_FLOAT_EQ(take->GetIntensity()->GetValue(), 100.0f);
        EXPECT_FLOAT_EQ(take->GetConeAngle()->GetValue(), 45.0f);
        EXPECT_FLOAT_EQ(take->GetFog()->GetValue(), 50.0f);
        EXPECT_FLOAT_EQ(take->GetColorG()->GetValue(), 1.0f);
        EXPECT_FLOAT_EQ(take->GetIntensity()->GetColor()[0], 0.97f);
        EXPECT_FLOAT_EQ(take->GetConeAngle()->GetColor()[2], 0.71f);
    }
    // Attaching wrote the channel values into the properties.
    EXPECT_DOUBLE_EQ(m_light->GetProperties()->m_intensity->GetAsDouble(), 100.0);
    // The channel holds a float, so 45.3 reads back as 45.29999923706055, while the property keeps
    // the full double. An attached light answers from the channel, hence the rounded value.
    m_light->SetDefaultConeAngle(45.3);
    EXPECT_DOUBLE_EQ(node->GetDefaultTakeNode()->GetConeAngle()->GetValue(), 45.29999923706055);
    EXPECT_DOUBLE_EQ(m_light->GetProperties()->m_coneAngle->GetAsDouble(), 45.3);
    EXPECT_DOUBLE_EQ(m_light->GetDefaultConeAngle(), 45.29999923706055);
    // Default values go to the default take only: its red becomes 0.5, while take 1 keeps 1.0.
    m_light->SetDefaultColor(KFbxColor(0.5, 0.25, 0.125));
    EXPECT_FLOAT_EQ(node->GetDefaultTakeNode()->GetColorR()->GetValue(), 0.5f);
    EXPECT_FLOAT_EQ(node->GetTakeNode(1)->GetColorR()->GetValue(), 1.0f);

    EXPECT_TRUE(m_light->SetGoboFileName("gobo.tif"));
    EXPECT_STREQ(m_light->GetGoboFileName(), "gobo.tif");
    // An empty name clears the gobo, so the getter goes back to null; passing null is accepted as
    // well.
    EXPECT_TRUE(m_light->SetGoboFileName(""));
    EXPECT_EQ(m_light->GetGoboFileName(), nullptr);
    EXPECT_TRUE(m_light->SetGoboFileName(nullptr));

    // Detaching removes the light's channels from the take, so the searches for "Color" and "Fog"
    // give a negative index.
    node->SetNodeAttribute(nullptr);
    KFCurveNode* root = node->GetDefaultTakeNode()->GetRootCurveNode();
    EXPECT_LT(root->FindIndex("Color"), 0);
    EXPECT_LT(root->FindIndex("Fog"), 0);
    // Detached, the getters read the properties again.
    EXPECT_DOUBLE_EQ(m_light->GetDefaultConeAngle(), 45.3);
}

}  // namespace

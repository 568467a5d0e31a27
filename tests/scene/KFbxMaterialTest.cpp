// Tests of KFbxMaterial: defaults, clamps, channel binding, equality and scene-list registration.
#include "scene/KFbxMaterial.h"

#include <gtest/gtest.h>

#include "foundation/KDataType.h"

#include <cmath>
#include <limits>

#include "animation/KFCurve.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTakeNode.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

using MaterialTest = scenetest::NodeFixture;

KFCurve* Shininess(KFbxMaterial* material) {
    return material->GetDefaultTakeNode()->FindCurve(nullptr, nullptr, "Shininess");
}

TEST_F(MaterialTest, NewMaterialDefaults) {
    KFbxMaterial* material = m_manager->CreateMaterial("Skin");
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Material::Skin");
    EXPECT_EQ(material->GetType(), KFbxObject::kTypeMaterial);
    EXPECT_EQ(m_manager->FindMaterial("Skin"), material);
    EXPECT_TRUE(material->GetPropertyHandler()->IsA(KClassIds::KFbxMaterialProperties));
    const KFbxColor ambient = material->GetAmbient();
    EXPECT_FLOAT_EQ(static_cast<float>(ambient.m_red), 0.2f);
    EXPECT_FLOAT_EQ(static_cast<float>(material->GetDiffuse().m_green), 0.8f);
    EXPECT_FLOAT_EQ(static_cast<float>(material->GetSpecular().m_blue), 0.2f);
    EXPECT_EQ(material->GetEmissive().m_red, 0.0);
    EXPECT_EQ(material->GetOpacity(), 1.0);
    EXPECT_FLOAT_EQ(static_cast<float>(material->GetReflectivity()), 0.3f);
    EXPECT_FLOAT_EQ(static_cast<float>(material->GetShininess()), 0.05f);
    EXPECT_STREQ(material->GetShadingModel(), "phong");
}

TEST_F(MaterialTest, ClampsScalarsAndLeavesColoursAlone) {
    KFbxMaterial* material = m_manager->CreateMaterial("M");
    ASSERT_NE(material, nullptr);
    struct Case {
        double given;
        float stored;
        double read;
    };
    const Case cases[] = {{0.5, 64.0f, 0.5}, {2.0, 128.0f, 1.0}, {-1.0, 0.0f, 0.0}};
    for (const Case& c : cases) {
        material->SetShininess(c.given);
        EXPECT_EQ(Shininess(material)->GetValue(), c.stored) << c.given;
        EXPECT_EQ(material->GetShininess(), c.read) << c.given;
    }
    // A file's value above the range reads back clamped.
    Shininess(material)->SetValue(300.0f);
    EXPECT_EQ(material->GetShininess(), 1.0);
    material->SetOpacity(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(material->GetOpacity(), 0.0);
    material->SetReflectivity(7.0);
    EXPECT_EQ(material->GetReflectivity(), 1.0);
    material->SetAmbient(KFbxColor(0.5, 0.25, 1.0, 0.3));
    const KFbxColor ambient = material->GetAmbient();
    EXPECT_EQ(ambient.m_red, 0.5);
    EXPECT_EQ(ambient.m_green, 0.25);
    EXPECT_EQ(ambient.m_alpha, 1.0);
    // The "Default" take carries the change into the property.
    EXPECT_EQ(material->GetProperties()->m_ambient.GetCachedValue()[1], 0.25);
}

TEST_F(MaterialTest, Equality) {
    KFbxMaterial* a = m_manager->CreateMaterial("Skin");
    KFbxMaterial* b = m_manager->CreateMaterial("skin");
    KFbxMaterial* c = m_manager->CreateMaterial("Skin");
    ASSERT_TRUE(a && b && c);
    EXPECT_FALSE(a->IsEqual(b));
    c->SetShadingModel("PHONG");
    EXPECT_TRUE(a->IsEqual(c));
    c->SetOpacity(0.5);
    EXPECT_FALSE(a->IsEqual(c));
    EXPECT_FALSE(a->IsEqual(nullptr));
}

TEST_F(MaterialTest, ConnectingListsOncePerName) {
    KFbxSceneLists lists(m_manager.get());
    KFbxNode* node = Node("Body");
    ASSERT_TRUE(node->SetSceneLists(&lists, false));
    KFbxMaterial* first = m_manager->CreateMaterial("Skin");
    KFbxMaterial* second = m_manager->CreateMaterial("Skin");
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(node->GetPropertyHandler()->ConnectSrc(first->GetPropertyHandler()));
    ASSERT_TRUE(node->GetPropertyHandler()->ConnectSrc(second->GetPropertyHandler()));
    ASSERT_EQ(lists.GetMaterialCount(), 1);
    EXPECT_EQ(lists.GetMaterial(0), first);
    node->SetSceneLists(nullptr, false);
}

// A file's property block adds its own entries after the set's: the object stays complete.
TEST_F(MaterialTest, CompleteAfterAFileAddsProperties) {
    auto* material = m_manager->CreateMaterial("M");
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->GetPropertyHandler()->CreateProperty("Extra", 4, KDataType::FindByName("Number"), false, false),
              nullptr);
    EXPECT_TRUE(material->IsComplete());
}

}  // namespace

// Tests of KFbxMaterial: defaults, clamps, channel binding, equality and scene-list registration.
#include "scene/KFbxMaterial.h"

#include <gtest/gtest.h>

#include "foundation/KDataType.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KFbxPropertyHandler.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTakeNode.h"
#include "tests/scene/SceneNodeFixture.h"

namespace {

using MaterialTest = scenetest::NodeFixture;

// Fetches the "Shininess" curve of the default take itself, so a test can see and change the
// stored number without going through GetShininess or SetShininess. The result is used unchecked,
// so the material must have that curve.
KFCurve* Shininess(KFbxMaterial* material) {
    return material->GetDefaultTakeNode()->FindCurve(nullptr, nullptr, "Shininess");
}

TEST_F(MaterialTest, NewMaterialDefaults) {
    KFbxMaterial* material = m_manager->CreateMaterial("Skin");
    ASSERT_NE(material, nullptr);
    // The stored name carries a "Material::" prefix, while CreateMaterial and FindMaterial both
    // take the bare "Skin".
    EXPECT_STREQ(material->GetName(), "Material::Skin");
    EXPECT_EQ(material->GetType(), KFbxObject::kTypeMaterial);
    EXPECT_EQ(m_manager->FindMaterial("Skin"), material);
    EXPECT_TRUE(material->GetPropertyHandler()->IsA(KClassIds::KFbxMaterialProperties));
    const KFbxColor ambient = material->GetAmbient();
    // A fraction such as 0.2 has no exact binary form, and a float widened to double differs from
    // the double 0.2. Both sides are therefore compared as floats with a small tolerance, while
    // 0.0 and 1.0 are exact and use plain equality.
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
    // One round trip: the value handed to the setter, the number the curve then holds, and what
    // the getter returns.
    struct Case {
        double given;
        float stored;
        double read;
    };
    // The property runs from 0 to 1 and the curve from 0 to 128. So 0.5 is stored as 64, 2.0 is
    // cut to 1.0 and stored as 128, and -1.0 becomes 0 on both sides.
    const Case cases[] = {{0.5, 64.0f, 0.5}, {2.0, 128.0f, 1.0}, {-1.0, 0.0f, 0.0}};
    for (const Case& c : cases) {
        material->SetShininess(c.given);
        EXPECT_EQ(Shininess(material)->GetValue(), c.stored) << c.given;
        EXPECT_EQ(material->GetShininess(), c.read) << c.given;
    }
    // A file's value above the range reads back clamped.
    Shininess(material)->SetValue(300.0f);
    // Writing the curve directly skips the setter's clamp, so the getter needs its own: 300 / 128
    // is about 2.34, which must read as 1.0.
    EXPECT_EQ(material->GetShininess(), 1.0);
    // NaN compares false with every number, so a clamp built only from "less than" and "greater
    // than" tests would let it through. Zero is the agreed result.
    material->SetOpacity(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(material->GetOpacity(), 0.0);
    material->SetReflectivity(7.0);
    EXPECT_EQ(material->GetReflectivity(), 1.0);
    material->SetAmbient(KFbxColor(0.5, 0.25, 1.0, 0.3));
    const KFbxColor ambient = material->GetAmbient();
    EXPECT_EQ(ambient.m_red, 0.5);
    EXPECT_EQ(ambient.m_green, 0.25);
    // The alpha passed in was 0.3, yet 1.0 comes back: an ambient colour keeps red, green and blue
    // only.
    EXPECT_EQ(ambient.m_alpha, 1.0);
    // The "Default" take carries the change into the property.
    EXPECT_EQ(material->GetProperties()->m_ambient.GetCachedValue()[1], 0.25);
}

TEST_F(MaterialTest, Equality) {
    KFbxMaterial* a = m_manager->CreateMaterial("Skin");
    // Differs from the first name only in case. Names compare case-sensitively, unlike the shading
    // model below, where "PHONG" equals the default "phong".
    KFbxMaterial* b = m_manager->CreateMaterial("skin");
    KFbxMaterial* c = m_manager->CreateMaterial("Skin");
    ASSERT_TRUE(a && b && c);
    EXPECT_FALSE(a->IsEqual(b));
    c->SetShadingModel("PHONG");
    EXPECT_TRUE(a->IsEqual(c));
    // Has to follow the successful comparison: with everything else known to be equal, opacity
    // alone accounts for the mismatch.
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
    // The lists are filled as a side effect of connecting property handlers. Both connections
    // succeed, but the second material shares the name "Skin", so only the first is listed.
    ASSERT_TRUE(node->GetPropertyHandler()->ConnectSrc(first->GetPropertyHandler()));
    ASSERT_TRUE(node->GetPropertyHandler()->ConnectSrc(second->GetPropertyHandler()));
    ASSERT_EQ(lists.GetMaterialCount(), 1);
    EXPECT_EQ(lists.GetMaterial(0), first);
    // The node was given the address of a local, so it must let go before the lists leave scope.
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

// Every take's tree (names, curve defaults and colours), the bindings (property, component, the
// curve's default) and the first properties' values: what a twin made at once must match.
std::string ChannelText(const KFCurveNode* node) {
    // Builds "name=value/red(child,child)" by recursion; a node without a curve gives its name
    // alone, and one without children has no brackets. std::to_string prints six decimals, so
    // smaller differences do not show.
    std::string text = node->GetName();
    if (const KFCurve* curve = node->GetCurve()) {
        text += "=" + std::to_string(curve->GetValue()) + "/" + std::to_string(curve->GetColor()[0]);
    }
    for (int i = 0; i < node->GetCount(); ++i) {
        text += (i ? "," : "(") + ChannelText(node->Get(i)) + (i + 1 == node->GetCount() ? ")" : "");
    }
    return text;
}

std::string Everything(KFbxTakeNodeContainer& object) {
    std::string text;
    KFbxPropertyHandler* set = object.GetPropertyHandler();
    // The set must hold at least seven properties, as each result is used unchecked. Values start
    // at zero, so a property that fills only one still prints a steady second number.
    for (int i = 0; i < 7; ++i) {
        double values[4] = {};
        const int count = set->GetProperty(i)->GetValues(values, 4);
        text += std::string(set->GetProperty(i)->GetName()) + ":" + std::to_string(count) + " " +
                std::to_string(values[0]) + " " + std::to_string(values[1]) + "\n";
    }
    for (int t = 0; t < object.GetTakeNodeCount(); ++t) {
        text += std::string(object.GetTakeNodeName(t)) + " " + ChannelText(object.GetTakeNode(t)->GetRootCurveNode()) + "\n";
    }
    for (int i = 0; i < object.GetChannelBindingCount(); ++i) {
        const KFbxChannelBinding* binding = object.GetChannelBinding(i);
        // A binding may have no property, which is printed as "-" so that both twins still line up
        // entry by entry.
        const auto* property = static_cast<const KProperty*>(binding->m_property.GetPlug());
        text += std::string(property ? property->GetName() : "-") + "." + std::to_string(binding->m_component) + "=" +
                std::to_string(binding->m_curve->GetValue()) + "\n";
    }
    return text;
}

// A material's and a texture's "Default" channels, made when first asked for, end as those of a
// twin that made them at once, whatever came between.
TEST_F(MaterialTest, DefaultChannelsMadeLateAsIfMadeAtOnce) {
    using Step = std::function<void(KFbxManager&, KFbxTakeNodeContainer&)>;
    // Adapts a typed step to the common signature. The parameter is a plain function pointer, so
    // the lambda passed in cannot capture anything. The downcast is unchecked: use the result only
    // in rows whose m_texture is false, and that of the texture adapter only where it is true.
    auto material = [](void (*step)(KFbxMaterial&)) {
        return Step([step](KFbxManager&, KFbxTakeNodeContainer& object) { step(static_cast<KFbxMaterial&>(object)); });
    };
    auto texture = [](void (*step)(KFbxTexture&)) {
        return Step([step](KFbxManager&, KFbxTakeNodeContainer& object) { step(static_cast<KFbxTexture&>(object)); });
    };
    // Written into a property alone (the curve keeps its default), or pushed.
    auto write = [](const char* name, bool push) {
        return Step([name, push](KFbxManager&, KFbxTakeNodeContainer& object) {
            // These fractions are exact in binary, so they survive a trip through float curves and
            // print without rounding. The property must already exist, which is why rows list
            // fileEntry or plain before a write to the same name.
            const double values[] = {0.125, 0.5, 0.75};
            object.GetPropertyHandler()->FindPropertyByName(name)->SetFromValues(values, 3);
            if (push) {
                object.PushPropertiesToDefaultChannels();
            }
        });
    };
    // A file's animatable entry, then the user properties a reader gives the set.
    auto fileEntry = [](const char* name) {
        return Step([name](KFbxManager& manager, KFbxTakeNodeContainer& object) {
            object.GetPropertyHandler()->CreateProperty(name, KProperty::kTypeDouble, KDataType::FindByName("Number"), true, false);
            object.AddReferenceUserProperties(&manager);
        });
    };
    // A property of the set that no file entry made a user channel of: only its name can make the channels.
    auto plain = [](const char* name) {
        return Step([name](KFbxManager&, KFbxTakeNodeContainer& object) {
            object.GetPropertyHandler()->CreateProperty(name, KProperty::kTypeDouble, KDataType::FindByName("Number"), true, false);
        });
    };
    const Step userProperties = [](KFbxManager& manager, KFbxTakeNodeContainer& object) {
        object.AddReferenceUserProperties(&manager);
    };
    const Step secondTake = [](KFbxManager&, KFbxTakeNodeContainer& object) { object.AddTakeNode("Walk"); };
    // Differs from "Default" only in case, to check that such a take is not confused with the real
    // one.
    const Step smallDefault = [](KFbxManager&, KFbxTakeNodeContainer& object) { object.AddTakeNode("default"); };
    const Step setters = material([](KFbxMaterial& m) {
        m.SetAmbient(KFbxColor(0.5, 0.25, 1.0, 1.0));
        m.SetShininess(0.5);
        m.SetOpacity(0.3);
    });
    const Step transform = texture([](KFbxTexture& t) {
        t.SetTranslation(0.5, 0.25);
        t.SetScale(2.0, 3.0);
        t.SetDefaultAlpha(0.5);
    });
    // In the rows below, channels stay unmade when a built-in property is pushed or an entry is
    // added without a push. They get made when a push follows a fileEntry, or when the pushed
    // plain property is named exactly like an axis: "z" does it, "Xylem" does not.
    const struct {
        const char* m_what;
        bool m_texture;
        bool m_unmade;  // nothing asked for the channels
        std::vector<Step> m_steps;
    } cases[] = {
        {"material, nothing", false, true, {}},
        {"material setters, unpushed writes", false, true, {setters, write("Diffuse", false), write("Opacity", false)}},
        {"material writes pushed", false, true, {write("Specular", false), setters, write("Reflectivity", true)}},
        {"material user properties", false, true, {setters, write("Emissive", false), userProperties, setters}},
        {"material file entry", false, true, {write("Ambient", false), fileEntry("EmissiveColor"), setters}},
        {"material file entry pushed", false, false, {fileEntry("EmissiveColor"), write("EmissiveColor", true)}},
        {"material entry named like an axis", false, false, {fileEntry("y"), write("y", true)}},
        {"material property named like an axis", false, false, {plain("z"), write("z", true)}},
        {"material property named like an axis and more", false, true, {plain("Xylem"), write("Xylem", true)}},
        {"material property named like a channel and more", false, true, {plain("DiffuseX"), write("DiffuseX", true)}},
        {"material second take", false, true, {setters, secondTake, write("Diffuse", true)}},
        {"material take after an owed entry", false, true, {write("Ambient", false), fileEntry("Gloss"), secondTake, setters}},
        {"material take named like the Default", false, true, {setters, fileEntry("Gloss"), smallDefault}},
        {"texture, nothing", true, true, {}},
        {"texture setters, unpushed writes", true, true, {transform, write("Rotation", false), write("Scaling", false)}},
        {"texture writes pushed", true, true, {write("Translation", true), transform, write("Scaling", true)}},
        {"texture user properties", true, true, {transform, write("Rotation", false), userProperties}},
        {"texture entry named like a channel", true, false, {fileEntry("ALPHA"), write("ALPHA", true), transform}},
        {"texture second take", true, true, {transform, secondTake}},
        {"texture take after an owed entry", true, false, {fileEntry("Gloss"), transform, secondTake, write("Rotation", true)}},
    };
    for (const auto& c : cases) {
        // Texture and material pointers share no common type for the conditional operator, so one
        // branch is cast to the base and the other converts to it.
        KFbxTakeNodeContainer* early = c.m_texture ? static_cast<KFbxTakeNodeContainer*>(m_manager->CreateTexture("E"))
                                                   : m_manager->CreateMaterial("E");
        KFbxTakeNodeContainer* late = c.m_texture ? static_cast<KFbxTakeNodeContainer*>(m_manager->CreateTexture("L"))
                                                  : m_manager->CreateMaterial("L");
        ASSERT_TRUE(early && late);
        // The only difference in treatment between the twins: this one has its channels before the
        // first step, the other gets them on demand.
        early->MakeDefaultChannels();
        for (const Step& step : c.m_steps) {
            step(*m_manager, *early);
            step(*m_manager, *late);
        }
        // Must come before the comparison, because Everything walks the take trees and so asks for
        // the channels itself.
        EXPECT_EQ(late->GetDefaultTakeNode()->IsMade(), !c.m_unmade) << c.m_what;
        EXPECT_EQ(Everything(*late), Everything(*early)) << c.m_what;
    }
}

}  // namespace

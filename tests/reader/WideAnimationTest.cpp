// Imports of wide animation: a version-5 model of many user properties with a channel each, and files of many takes: each property gets its own channel's value, each take its own model's keys.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "animation/KFCurve.h"
#include "animation/KFCurveKey.h"
#include "animation/KFCurveNode.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxTakeInfo.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxUserProperty.h"
#include "tests/support/GeneratedTakes.h"

namespace {

constexpr long long kFrame = 1539538600LL;

// A generated file imported as the viewer imports one, with its import options.
class Imported {
public:
    explicit Imported(const std::string& text) : m_file(text), m_manager(KFbxManager::Create()) {
        m_scene = m_manager->CreateScene();
        KFbxImporter* importer = m_manager->CreateImporter();
        m_ok = !m_file.Path().empty() && importer->Initialize(m_file.Path().c_str());
        for (const int flag : {1, 2, 3, 4, 5, 6, 8}) {
            importer->SetImportOption(flag, true);
        }
        m_ok = m_ok && importer->Import(m_scene);
    }
    bool IsOk() const { return m_ok; }
    KFbxScene& Scene() { return *m_scene; }
    KFbxNode* Model(const std::string& name) {
        KFbxNode* root = m_scene->GetRootNode();
        return root ? root->FindChild(name.c_str(), true) : nullptr;
    }

private:
    testsupport::GeneratedFbxFile m_file;
    std::unique_ptr<KFbxManager> m_manager;
    KFbxScene* m_scene = nullptr;
    bool m_ok = false;
};

// Sizes on both sides of the one from which a node of many children keeps an index of them.
TEST(WideAnimationTest, EachUserPropertyOfAVersion5ModelTakesItsOwnChannelsValue) {
    for (const int properties : {5, 300}) {
        SCOPED_TRACE(properties);
        Imported imported(testsupport::GeneratedUserPropertyModelText(properties));
        ASSERT_TRUE(imported.IsOk());
        KFbxNode* model = imported.Model("Model::m000000");
        ASSERT_NE(nullptr, model);
        KFbxTakeNode* take = model->GetDefaultTakeNode();
        ASSERT_NE(nullptr, take);
        // The model's user properties by name (the node's own come first).
        std::map<std::string, KFbxUserProperty*> byName;
        for (int i = 0; i < model->GetUserPropertyCount(); ++i) {
            byName.emplace(model->ViewUserProperty(i).GetName(), model->GetUserProperty(i));
        }
        for (int i = 0; i < properties; ++i) {
            // A version-5 property other than a vector is named with its type, as its channel is.
            const bool vector = testsupport::GeneratedUserPropertyIsVector(i);
            const std::string name = testsupport::GeneratedUserPropertyName(i) + (vector ? "" : " (Real)");
            SCOPED_TRACE(name);
            KFbxUserProperty* property = byName[name];
            ASSERT_NE(nullptr, property);
            const KFCurveNode* channel = model->FindChannel(take, name.c_str());
            ASSERT_NE(nullptr, channel);
            if (vector) {
                double x = -1, y = -1, z = -1;
                property->GetDefaultVector(x, y, z);
                EXPECT_DOUBLE_EQ(i, x);
                EXPECT_DOUBLE_EQ(i + 0.5, y);
                EXPECT_DOUBLE_EQ(i + 0.25, z);
                ASSERT_EQ(3, channel->GetCount());
                EXPECT_FLOAT_EQ(static_cast<float>(i) + 0.5f, channel->Get(channel->FindIndex("y"))->GetCurve()->GetValue());
            } else {
                double value = -1;
                property->GetDefaultReal(value);
                EXPECT_DOUBLE_EQ(i, value);
                ASSERT_NE(nullptr, channel->GetCurve());
                EXPECT_FLOAT_EQ(static_cast<float>(i), channel->GetCurve()->GetValue());
            }
        }
    }
}

// One model in every take, and takes spread over three models.
TEST(WideAnimationTest, EachTakeAnimatesItsOwnModelWithItsOwnKeys) {
    for (const int models : {1, 3}) {
        const int takes = 40;
        SCOPED_TRACE(models);
        Imported imported(testsupport::GeneratedTakesText(takes, models));
        ASSERT_TRUE(imported.IsOk());
        KFbxScene& scene = imported.Scene();
        for (int m = 0; m < models; ++m) {
            KFbxNode* model = imported.Model(testsupport::GeneratedTakeModelName(m, models));
            ASSERT_NE(nullptr, model);
            // "Default" and the model's own takes, in file order.
            EXPECT_EQ(1 + (takes - m + models - 1) / models, model->GetTakeNodeCount());
            // The file's current take, the last, is the scene's: its model has it current.
            EXPECT_EQ((takes - 1) % models == m ? 1 + (takes - 1) / models : 0, model->GetCurrentTakeNodeIndex());
            for (int t = 0; t < takes; ++t) {
                const std::string name = testsupport::GeneratedTakeName(t);
                SCOPED_TRACE(name);
                ASSERT_NE(nullptr, scene.GetTakeInfo(name.c_str()));
                const int index = model->FindTakeNode(name.c_str());
                if (t % models != m) {
                    EXPECT_EQ(-1, index);
                    continue;
                }
                ASSERT_EQ(1 + t / models, index);
                KFCurve* x = model->GetTakeNode(index)->GetTranslationX();
                ASSERT_NE(nullptr, x);
                EXPECT_FLOAT_EQ(static_cast<float>(t), x->GetValue());
                ASSERT_EQ(2, x->GetKeyCount());
                EXPECT_EQ(kFrame * (t + 1), x->GetKey(1).GetTime().Get());
                EXPECT_FLOAT_EQ(static_cast<float>(t + 1), x->GetKey(1).GetValue());
                // Selected by name, as the scene selects a take.
                EXPECT_TRUE(model->SetCurrentTakeNode(name.c_str()));
                EXPECT_EQ(index, model->GetCurrentTakeNodeIndex());
            }
        }
        EXPECT_STREQ(testsupport::GeneratedTakeName(takes - 1).c_str(), scene.GetCurrentTakeName());
    }
}

}  // namespace

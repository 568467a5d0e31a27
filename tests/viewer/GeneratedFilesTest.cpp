// Tests of generated files of many models: the generator's shapes read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "tests/support/GeneratedFbx.h"

namespace {

using testsupport::GeneratedFbxFile;
using testsupport::GeneratedFbxOptions;

// A generated file imported the viewer's way into a manager of its own.
struct Imported {
    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    KFbxScene* m_scene = nullptr;
    bool m_ok = false;
};

std::unique_ptr<Imported> Import(const std::string& path) {
    auto imported = std::make_unique<Imported>();
    imported->m_scene = imported->m_manager->CreateScene();
    KFbxImporter* importer = imported->m_manager->CreateImporter();
    imported->m_ok = importer->Initialize(path.c_str()) && importer->Import(imported->m_scene);
    imported->m_manager->DestroyImporter(importer);
    return imported;
}

// The number of nodes on the longest way down from `node` (`node` itself not counted).
int Depth(const KFbxNode* node) {
    int depth = 0;
    while (node && node->GetChildCount() > 0) {
        node = node->GetChild(node->GetChildCount() - 1);
        ++depth;
    }
    return depth;
}

TEST(GeneratedFiles, SiblingsChainsAndOneNameReadBackAsWritten) {
    struct Case {
        GeneratedFbxOptions::Shape m_shape;
        bool m_sameName;
        bool m_reverseLinks;
        int m_rootChildren;
        int m_depth;
        int m_firstChild;  // the model that is the root's first child
    };
    const Case cases[] = {
        {GeneratedFbxOptions::kSiblings, false, false, 7, 1, 0},
        {GeneratedFbxOptions::kSiblings, true, false, 7, 1, 0},
        {GeneratedFbxOptions::kSiblings, false, true, 7, 1, 6},
        {GeneratedFbxOptions::kChain, false, false, 1, 7, 0},
        {GeneratedFbxOptions::kChain, false, true, 1, 7, 0},
    };
    for (const Case& c : cases) {
        GeneratedFbxOptions options;
        options.m_models = 7;
        options.m_shape = c.m_shape;
        options.m_sameName = c.m_sameName;
        options.m_reverseLinks = c.m_reverseLinks;
        GeneratedFbxFile file(options);
        ASSERT_FALSE(file.Path().empty());
        // The same models and links through the field file's writer, in binary.
        const std::string binary = file.Path() + ".binary.fbx";
        ASSERT_TRUE(testsupport::WriteGeneratedFbx(options, binary, true));
        for (const std::string& path : {file.Path(), binary}) {
            const auto imported = Import(path);
            ASSERT_TRUE(imported->m_ok);
            const KFbxNode* root = imported->m_scene->GetRootNode();
            SCOPED_TRACE(testing::Message() << path << ": shape " << c.m_shape << ", same name " << c.m_sameName);
            EXPECT_EQ(c.m_rootChildren, root->GetChildCount());
            EXPECT_EQ(7, root->GetChildCount(true));
            EXPECT_EQ(c.m_depth, Depth(root));
            EXPECT_STREQ(testsupport::GeneratedModelName(options, c.m_firstChild).c_str(), root->GetChild(0)->GetName());
        }
    }
}

}  // namespace

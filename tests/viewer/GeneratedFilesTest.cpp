// Tests of generated files of many models: the generator's shapes read back, and scenes of any depth imported, listed and destroyed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "tests/support/GeneratedFbx.h"
#include "tests/support/SmallStack.h"
#include "viewer/ViewerFileListing.h"
#include "viewer/ViewerLineSink.h"

namespace {

using testsupport::GeneratedFbxFile;
using testsupport::GeneratedFbxOptions;

// Keeps each line's depth, the first deepest line of the hierarchy and the lines naming a node's
// content: a chain's indented text would grow with the square of its depth.
class DepthSink : public viewer::LineSink {
public:
    std::string m_deepest;
    size_t m_maxDepth = 0;
    std::set<std::string> m_seen;

protected:
    viewer::LineId DoAddRoot(std::string_view utf8) override { return Add(0, utf8); }
    viewer::LineId DoAppendLine(viewer::LineId parent, std::string_view utf8) override {
        return Add(m_depths[parent.m_value - 1] + 1, utf8);
    }

private:
    viewer::LineId Add(size_t depth, std::string_view utf8) {
        m_depths.push_back(depth);
        const std::string_view suffix = " ( NULL )";
        const bool hierarchyLine =
            utf8.size() > suffix.size() && utf8.substr(utf8.size() - suffix.size()) == suffix;
        if (hierarchyLine && depth > m_maxDepth) {
            m_maxDepth = depth;
            m_deepest = std::string(utf8);
        }
        if (utf8.substr(0, 6) == "NULL: ") {
            m_seen.emplace(utf8);
        }
        return viewer::LineId{m_depths.size()};
    }
    std::vector<size_t> m_depths;
};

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

// Models with the block exporters write, in the text and through the field writer in both forms:
// every model is imported with every entry as a property of the node or of its attribute, the
// entries the node's set lacks included, each with its value.
TEST(GeneratedFiles, ModelsWithTheExportersBlockImportWholeInEveryForm) {
    GeneratedFbxOptions options;
    options.m_models = 5;
    options.m_propertyBlock = GeneratedFbxOptions::kExporter;
    GeneratedFbxFile file(options);
    ASSERT_FALSE(file.Path().empty());
    std::vector<std::string> paths = {file.Path()};
    for (const bool binary : {false, true}) {
        paths.push_back(file.Path() + (binary ? ".binary.fbx" : ".ascii.fbx"));
        ASSERT_TRUE(testsupport::WriteGeneratedFbx(options, paths.back(), binary));
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const auto imported = Import(path);
        ASSERT_TRUE(imported->m_ok);
        const KFbxNode* root = imported->m_scene->GetRootNode();
        ASSERT_EQ(options.m_models, root->GetChildCount());
        for (int i = 0; i < options.m_models; ++i) {
            KFbxNode* node = root->GetChild(i);
            ASSERT_NE(nullptr, node->GetNodeAttribute());
            // The node's properties, then its attribute's.
            KArray<KProperty*> properties;
            node->AppendProperties(properties);
            for (const testsupport::GeneratedPropertyEntry& entry : testsupport::GeneratedExporterEntries()) {
                KProperty* property = nullptr;
                for (int k = 0; k < properties.GetCount() && !property; ++k) {
                    if (std::string(properties.GetAt(k)->GetName()) == entry.m_name) {
                        property = properties.GetAt(k);
                    }
                }
                ASSERT_NE(nullptr, property) << entry.m_name;
                double values[4] = {0, 0, 0, 0};
                ASSERT_EQ(entry.m_count, property->GetValues(values, 4)) << entry.m_name;
                for (int k = 0; k < entry.m_count; ++k) {
                    EXPECT_DOUBLE_EQ(entry.m_values[k], values[k]) << entry.m_name << " value " << k;
                }
            }
        }
    }
}

// A file whose links would close a cycle the root reaches, as the first file of a listing, in
// each form: the link that closes it is refused, and the listing ends.
TEST(GeneratedFiles, ACycleTheRootReachesListsAsATree) {
    GeneratedFbxOptions options;
    options.m_cycle = true;
    options.m_models = 2;
    testsupport::TempFolder folder;
    std::vector<std::string> paths;
    for (const bool binary : {false, true}) {
        paths.push_back(folder.Path() + (binary ? "/cycle_binary.fbx" : "/cycle_ascii.fbx"));
        ASSERT_TRUE(testsupport::WriteGeneratedFbx(options, paths.back(), binary));
    }
    GeneratedFbxFile text(options);
    paths.push_back(text.Path());
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        viewer::TextLineSink sink;
        viewer::LineId root;
        viewer::ListFile(sink, root, path.c_str());
        const std::string listing = sink.Text();
        EXPECT_NE(std::string::npos, listing.find("    Hierarchy\n"
                                                  "      Model::G ( NULL )\n"
                                                  "        Model::H ( NULL )\n"
                                                  "      Model::n000000 ( NULL )\n"
                                                  "      Model::n000001 ( NULL )\n"
                                                  "    Node Content\n"));
        EXPECT_EQ(std::string::npos, listing.find("Error: "));
        for (const char* name : {"G", "H"}) {
            const std::string line = std::string("NULL: Model::") + name + "\n";
            const size_t first = listing.find(line);
            EXPECT_NE(std::string::npos, first);
            EXPECT_EQ(std::string::npos, listing.find(line, first + 1));
        }
    }
}

// Import, listing and teardown hold no recursion over the depth: they run on a small stack,
// which a recursive walk over the chain would overflow. The size comes from
// VELMORA_GENERATED_MODELS when set (the benchmark takes 100,000).
TEST(GeneratedFiles, ADeepChainAndManySiblingsImportListAndGoOnASmallStack) {
    const char* given = std::getenv("VELMORA_GENERATED_MODELS");
    const int models = given && std::atoi(given) > 0 ? std::atoi(given) : 3000;
    for (const GeneratedFbxOptions::Shape shape : {GeneratedFbxOptions::kChain, GeneratedFbxOptions::kSiblings}) {
        GeneratedFbxOptions options;
        options.m_models = models;
        options.m_shape = shape;
        GeneratedFbxFile file(options);
        ASSERT_FALSE(file.Path().empty());
        const bool chain = shape == GeneratedFbxOptions::kChain;
        testsupport::RunOnSmallStack(std::size_t{256} << 10, [&] {
            {
                const auto imported = Import(file.Path());
                ASSERT_TRUE(imported->m_ok);
                const KFbxNode* root = imported->m_scene->GetRootNode();
                EXPECT_EQ(models, root->GetChildCount(true));
                EXPECT_EQ(chain ? models : 1, Depth(root));
            }
            DepthSink sink;
            viewer::LineId root;
            viewer::ListFile(sink, root, file.Path().c_str());
            const std::string last = testsupport::GeneratedModelName(options, models - 1);
            // Root, the file's branch and "Hierarchy" above the first model; a chain nests
            // each model one level deeper.
            EXPECT_EQ((chain ? last : testsupport::GeneratedModelName(options, 0)) + " ( NULL )", sink.m_deepest);
            EXPECT_EQ(chain ? static_cast<size_t>(models) + 2 : 3u, sink.m_maxDepth);
            EXPECT_EQ(1u, sink.m_seen.count("NULL: " + last));
        });
    }
}

}  // namespace

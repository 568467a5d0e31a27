// KFbxReaderFbx: array records whose bytes hold fewer values than their count claims (geometry,
// layer and curve key arrays, in binary files of both byte orders): the rest of the model and of
// the file is read, what the damaged record holds is kept, and the read fails naming the record
// and its byte offset.
#include "reader/KFbxReaderFbx.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "animation/KFCurve.h"
#include "reader/KStreamOptions.h"
#include "scene/KFbxLayer.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxTakeNode.h"
#include "tests/fbx/BinaryRecordBuilder.h"
#include "tests/reader/DamagedArrayFiles.h"
#include "tests/support/TestPaths.h"

namespace {

using testing_fbx::BinaryFileBuilder;
using testing_fbx::RecordBuilder;
using testsupport::DamageMessage;
using testsupport::Lie;
using testsupport::MeshFile;

class DamagedArrays : public ::testing::TestWithParam<const char*> {
protected:
    // Reads the file; the reader's result.
    bool Read(const std::string& bytes) {
        const std::string path = m_folder.Path() + "/damaged.fbx";
        std::ofstream(path, std::ios::binary) << bytes;
        m_reader.FileClose();
        EXPECT_TRUE(m_reader.FileOpen(path.c_str())) << m_reader.GetLastErrorString();
        std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer> options(m_reader.GetReadOptionsFromFile(nullptr, true));
        EXPECT_NE(nullptr, options);
        if (m_scene) {
            m_manager->DestroyScene(m_scene);
        }
        m_scene = m_manager->CreateScene();
        return options && m_reader.Read(m_scene, options.get());
    }

    void TearDown() override {
        if (m_scene) {
            m_manager->DestroyScene(m_scene);
        }
    }

    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    testsupport::TempFolder m_folder;
    KFbxReaderFbx m_reader{m_manager.get(), nullptr};
    KFbxScene* m_scene = nullptr;
};

TEST_P(DamagedArrays, TheRestIsReadAndTheReadFailsNamingTheRecord) {
    const std::string damaged = GetParam();
    for (const bool bigEndian : {false, true}) {
        for (const Lie lie : {Lie::kCount, Lie::kCountAndList}) {
            SCOPED_TRACE(std::string(bigEndian ? "big-endian" : "little-endian") +
                         (lie == Lie::kCount ? ", count" : ", count and list length"));
            uint32_t offset = 0;
            EXPECT_FALSE(Read(MeshFile(bigEndian, damaged, lie, &offset)));
            EXPECT_EQ(KFbxReader::eFileCorrupted, m_reader.GetLastErrorID());
            EXPECT_EQ(DamageMessage(damaged, offset), std::string(m_reader.GetLastErrorString()));
            EXPECT_GT(offset, 1000u);

            // Both models, all the mesh's data (the damaged record kept what it holds, all of it
            // here) and the take's curve.
            KFbxNode* root = m_scene->GetRootNode();
            KFbxNode* model = root->FindChild("Model::Damaged");
            ASSERT_NE(nullptr, model);
            KFbxNode* after = root->FindChild("Model::After");
            ASSERT_NE(nullptr, after);
            KFbxMesh* mesh = model->GetMesh();
            ASSERT_NE(nullptr, mesh);
            EXPECT_EQ(3, mesh->GetControlPointsCount());
            EXPECT_EQ(1.0, mesh->GetControlPoints()[2][1]);
            ASSERT_EQ(1, mesh->GetPolygonCount());
            EXPECT_EQ(2, mesh->GetPolygonVertex(0, 2));
            ASSERT_EQ(1, mesh->GetLayerCount());
            ASSERT_NE(nullptr, mesh->GetLayer(0)->GetNormals());
            EXPECT_EQ(3, mesh->GetLayer(0)->GetNormals()->GetDirectArray().GetCount());
            ASSERT_NE(nullptr, mesh->GetLayer(0)->GetUVs());
            EXPECT_EQ(3, mesh->GetLayer(0)->GetUVs()->GetIndexArray().GetCount());
            ASSERT_EQ(2, after->GetTakeNodeCount());
            KFCurve* curve = after->GetTakeNode(1)->GetTranslationX();
            ASSERT_NE(nullptr, curve);
            EXPECT_EQ(2, curve->GetKeyCount());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Records, DamagedArrays,
                         ::testing::Values("Vertices", "PolygonVertexIndex", "Normals", "UVIndex", "Key"));

// A count that lies about a record that holds fewer values than a whole item: the items its
// values make are kept (here none of the second point), and the read still fails.
TEST_F(DamagedArrays, AShortArrayKeepsItsWholeItems) {
    BinaryFileBuilder file;
    RecordBuilder& r = file.Records();
    r.Begin("Objects").Begin("Model").S("Model::Damaged").S("Mesh");
    const uint32_t at = r.Offset();
    r.Begin("Vertices").D(1).D(2).D(3).D(4).D(5).End();
    r.End().End();
    r.Begin("Connections").Begin("Connect").S("OO").S("Model::Damaged").S("Model::Scene").End().End();
    r.Patch32(at - (r.Offset() - static_cast<uint32_t>(r.Bytes().size())) + 4, 50000000);
    EXPECT_FALSE(Read(file.Finish()));
    KFbxNode* model = m_scene->GetRootNode()->FindChild("Model::Damaged");
    ASSERT_NE(nullptr, model);
    ASSERT_NE(nullptr, model->GetMesh());
    EXPECT_EQ(1, model->GetMesh()->GetControlPointsCount());
    EXPECT_EQ(DamageMessage("Vertices", at), std::string(m_reader.GetLastErrorString()));
}

// Damage in a record that no reader opens fails the read all the same, noted when its level is
// parsed: a record of an object whose kind no reader knows (its block entered, as its kind is
// listed in the definitions), and such an object's own record when its kind is not listed (its
// block never entered). The rest of the file is read.
TEST_F(DamagedArrays, ARecordNoReaderOpensStillFailsTheRead) {
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "a kind listed in the definitions" : "a kind not listed");
        BinaryFileBuilder file;
        RecordBuilder& r = file.Records();
        const uint32_t base = r.Offset() - static_cast<uint32_t>(r.Bytes().size());
        r.Begin("Definitions").Begin("ObjectType").S(listed ? "Gizmo" : "Model").Begin("Count").I(1).End().End().End();
        r.Begin("Objects");
        const uint32_t gizmo = r.Offset();
        r.Begin("Gizmo").S("Gizmo::G").S("");
        const uint32_t data = r.Offset();
        r.Begin("Data").I(1).I(2).End();
        r.End();
        r.Begin("Model").S("Model::A").S("Null").Begin("Version").I(232).End().End();
        r.End();
        r.Begin("Connections").Begin("Connect").S("OO").S("Model::A").S("Model::Scene").End().End();
        const uint32_t damaged = listed ? data : gizmo;
        r.Patch32(damaged - base + 4, 5);
        EXPECT_FALSE(Read(file.Finish()));
        EXPECT_EQ(DamageMessage(listed ? "Data" : "Gizmo", damaged), std::string(m_reader.GetLastErrorString()));
        EXPECT_NE(nullptr, m_scene->GetRootNode()->FindChild("Model::A"));
    }
}

// Damage two levels under an object whose kind is not listed in the definitions (so no reader
// enters its block) fails the read naming the damaged record, in both byte orders; the same
// object whole is no damage. The rest of the file is read either way.
TEST_F(DamagedArrays, DamageUnderAKindNoReaderEntersFailsTheRead) {
    for (const bool bigEndian : {false, true}) {
        for (const bool damaged : {false, true}) {
            SCOPED_TRACE(std::string(bigEndian ? "big-endian" : "little-endian") + (damaged ? ", damaged" : ", whole"));
            BinaryFileBuilder file(bigEndian);
            RecordBuilder& r = file.Records();
            const uint32_t base = r.Offset() - static_cast<uint32_t>(r.Bytes().size());
            r.Begin("Definitions").Begin("ObjectType").S("Model").Begin("Count").I(1).End().End().End();
            r.Begin("Objects");
            r.Begin("Gizmo").S("Gizmo::G").S("").Begin("Inner").S("i");
            const uint32_t data = r.Offset();
            r.Begin("Data").D(1).D(2).End().Begin("Tail").I(3).End();
            r.End().End();
            r.Begin("Model").S("Model::A").S("Null").Begin("Version").I(232).End().End();
            r.End();
            r.Begin("Connections").Begin("Connect").S("OO").S("Model::A").S("Model::Scene").End().End();
            if (damaged) {
                r.Patch32(data - base + 4, 3);
            }
            EXPECT_EQ(!damaged, Read(file.Finish())) << m_reader.GetLastErrorString();
            if (damaged) {
                EXPECT_EQ(KFbxReader::eFileCorrupted, m_reader.GetLastErrorID());
                EXPECT_EQ(DamageMessage("Data", data), std::string(m_reader.GetLastErrorString()));
            }
            EXPECT_NE(nullptr, m_scene->GetRootNode()->FindChild("Model::A"));
        }
    }
}

// The same file without a lie reads whole and succeeds: the failures above are the damage's.
TEST_F(DamagedArrays, TheFileWithoutALieReads) {
    uint32_t offset = 0;
    EXPECT_TRUE(Read(MeshFile(false, "Vertices", Lie::kNone, &offset))) << m_reader.GetLastErrorString();
    EXPECT_TRUE(Read(MeshFile(true, "Key", Lie::kNone, &offset))) << m_reader.GetLastErrorString();
}

}  // namespace

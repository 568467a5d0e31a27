// KFbxReaderFbx, layer elements: elements whose index is given and elements that name an index
// their file never wrote, of every kind, each file in the ASCII and the binary form.
#include "reader/KFbxReaderFbx.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "scene/KFbxGeometry.h"
#include "scene/KFbxLayer.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "tests/fbx/BinaryRecordBuilder.h"
#include "tests/reader/TestFileRead.h"
#include "tests/support/TestPaths.h"

namespace {

// One record of a generated file, written alike in both forms.
struct Record {
    std::string m_name;
    std::vector<std::variant<int, double, std::string>> m_values;
    std::vector<Record> m_children;
};

void WriteAscii(const Record& record, std::string& text) {
    text += record.m_name + ": ";
    for (size_t i = 0; i < record.m_values.size(); ++i) {
        text += i ? "," : "";
        const auto& value = record.m_values[i];
        if (const int* integer = std::get_if<int>(&value)) {
            text += std::to_string(*integer);
        } else if (const double* real = std::get_if<double>(&value)) {
            text += std::to_string(*real);
        } else {
            text += "\"" + std::get<std::string>(value) + "\"";
        }
    }
    if (!record.m_children.empty()) {
        text += " {\n";
        for (const Record& child : record.m_children) {
            WriteAscii(child, text);
        }
        text += "}";
    }
    text += "\n";
}

void WriteBinary(const Record& record, testing_fbx::RecordBuilder& out) {
    out.Begin(record.m_name);
    for (const auto& value : record.m_values) {
        if (const int* integer = std::get_if<int>(&value)) {
            out.I(*integer);
        } else if (const double* real = std::get_if<double>(&value)) {
            out.D(*real);
        } else {
            out.S(std::get<std::string>(value));
        }
    }
    for (const Record& child : record.m_children) {
        WriteBinary(child, out);
    }
    out.End();
}

// A 6.1 file of the model "Model::G" under the root, in the ASCII or the binary form.
std::string File(const Record& model, bool binary) {
    const std::vector<Record> records = {
        {"FBXHeaderExtension", {}, {{"FBXHeaderVersion", {1003}, {}}, {"FBXVersion", {6100}, {}}}},
        {"Objects", {}, {model}},
        {"Connections", {}, {{"Connect", {std::string("OO"), std::string("Model::G"), std::string("Model::Scene")}, {}}}},
    };
    if (binary) {
        testing_fbx::BinaryFileBuilder file;
        for (const Record& record : records) {
            WriteBinary(record, file.Records());
        }
        return file.Finish();
    }
    std::string text = "; FBX 6.1.0 project file\n";
    for (const Record& record : records) {
        WriteAscii(record, text);
    }
    return text;
}

// A kind of layer element: its block, the field of its direct values (each item `m_width`
// values; none for kinds whose block holds no direct values), its index field and its slot.
struct Kind {
    const char* m_block;
    const char* m_values;
    int m_width;
    const char* m_index;
    int m_slot;
};

const Kind kNormals{"LayerElementNormal", "Normals", 3, "NormalsIndex", KFbxLayer::kNormals};
const Kind kUVs{"LayerElementUV", "UV", 2, "UVIndex", KFbxLayer::kUVs};
const Kind kColors{"LayerElementColor", "Colors", 4, "ColorIndex", KFbxLayer::kVertexColors};
const Kind kMaterials{"LayerElementMaterial", nullptr, 0, "Materials", KFbxLayer::kMaterials};
const Kind kTextures{"LayerElementTexture", nullptr, 0, "TextureId", KFbxLayer::kTextures};
const Kind kGroups{"LayerElementPolygonGroup", nullptr, 0, "PolygonGroup", KFbxLayer::kPolygonGroups};

// The geometries the elements sit on.
enum class Geometry {
    kMesh,   // two triangles on four control points: 4 control points, 6 corners, 2 polygons
    kPatch,  // 2 by 2 control points, no polygons
};

struct Case {
    const char* m_title;
    Geometry m_geometry;
    const Kind* m_kind;
    const char* m_mapping;    // null: no "MappingInformationType"
    const char* m_reference;  // null: no "ReferenceInformationType"
    int m_items;              // direct items written (kinds with direct values)
    std::vector<int> m_index; // the index field's values
    bool m_writeIndex;        // whether the index field is written
    const char* m_expected;   // mapping/reference, direct count, index array; "none" for an empty slot
};

// Element `c` on its geometry, named by layer 0.
Record Model(const Case& c) {
    Record model{"Model", {std::string("Model::G"), std::string(c.m_geometry == Geometry::kMesh ? "Mesh" : "Patch")}, {}};
    std::vector<Record>& fields = model.m_children;
    fields.push_back({"Version", {232}, {}});
    if (c.m_geometry == Geometry::kMesh) {
        fields.push_back({"Vertices", {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0}, {}});
        fields.push_back({"PolygonVertexIndex", {0, 1, -3, 2, 1, -4}, {}});
        fields.push_back({"GeometryVersion", {124}, {}});
    } else {
        fields.push_back({"PatchType", {std::string("Bezier"), std::string("Bezier")}, {}});
        fields.push_back({"Dimensions", {2, 2}, {}});
        fields.push_back({"Points", {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0}, {}});
    }
    Record element{c.m_kind->m_block, {0}, {{"Version", {101}, {}}}};
    if (c.m_mapping) {
        element.m_children.push_back({"MappingInformationType", {std::string(c.m_mapping)}, {}});
    }
    if (c.m_reference) {
        element.m_children.push_back({"ReferenceInformationType", {std::string(c.m_reference)}, {}});
    }
    if (c.m_kind->m_values) {
        Record values{c.m_kind->m_values, {}, {}};
        for (int i = 0; i < c.m_items * c.m_kind->m_width; ++i) {
            values.m_values.emplace_back(i % 3 == 2 ? 1.0 : 0.0);
        }
        element.m_children.push_back(values);
    }
    if (c.m_writeIndex) {
        Record index{c.m_kind->m_index, {}, {}};
        index.m_values.assign(c.m_index.begin(), c.m_index.end());
        element.m_children.push_back(index);
    }
    fields.push_back(element);
    fields.push_back({"Layer",
                      {0},
                      {{"Version", {100}, {}},
                       {"LayerElement", {}, {{"Type", {std::string(c.m_kind->m_block)}, {}}, {"TypedIndex", {0}, {}}}}}});
    return model;
}

int DirectCount(const KFbxLayer& layer, int slot) {
    switch (slot) {
    case KFbxLayer::kNormals:
        return layer.GetNormals()->GetDirectArray().GetCount();
    case KFbxLayer::kUVs:
        return layer.GetUVs()->GetDirectArray().GetCount();
    case KFbxLayer::kVertexColors:
        return layer.GetVertexColors()->GetDirectArray().GetCount();
    case KFbxLayer::kMaterials:
        return layer.GetMaterials()->GetDirectArray().GetCount();
    case KFbxLayer::kTextures:
        return layer.GetTextures()->GetDirectArray().GetCount();
    default:
        return layer.GetPolygonGroups()->GetDirectArray().GetCount();
    }
}

// Layer 0's element of the case's kind as "mapping/reference dN [index]", "none" without one.
std::string Describe(const KFbxGeometry& geometry, int slot) {
    const KFbxLayer* layer = geometry.GetLayer(0);
    const KFbxLayerElement* element = layer ? layer->GetLayerElementOfType(slot) : nullptr;
    if (!element) {
        return "none";
    }
    std::string index;
    for (int i = 0; i < element->GetIndexArray().GetCount(); ++i) {
        index += (i ? "," : "") + std::to_string(element->GetIndexArray()[i]);
    }
    return std::to_string(element->GetMappingMode()) + "/" + std::to_string(element->GetReferenceMode()) + " d" +
           std::to_string(DirectCount(*layer, slot)) + " [" + index + "]";
}

const std::vector<Case>& Cases() {
    using G = Geometry;
    static const std::vector<Case> cases = {
        // Normals: the index is read as UVs' is; without one, a value per corner reads as Direct.
        {"normals with their index", G::kMesh, &kNormals, "ByPolygonVertex", "IndexToDirect", 2, {1, 1, 1, 0, 0, 0}, true,
         "2/2 d2 [1,1,1,0,0,0]"},
        {"normals, one per corner, no index", G::kMesh, &kNormals, "ByPolygonVertex", "IndexToDirect", 6, {}, false,
         "2/0 d6 []"},
        {"normals, an empty index", G::kMesh, &kNormals, "ByPolygonVertex", "IndexToDirect", 6, {}, true, "2/0 d6 []"},
        {"normals, one per control point", G::kMesh, &kNormals, "ByVertice", "IndexToDirect", 4, {}, false, "1/0 d4 []"},
        {"normals, one per polygon", G::kMesh, &kNormals, "ByPolygon", "IndexToDirect", 2, {}, false, "3/0 d2 []"},
        {"normals, one for all", G::kMesh, &kNormals, "AllSame", "IndexToDirect", 1, {}, false, "4/0 d1 []"},
        // Other counts stay as read: the count follows the mapping, not the corners alone.
        {"normals, one corner short", G::kMesh, &kNormals, "ByPolygonVertex", "IndexToDirect", 5, {}, false,
         "2/2 d5 []"},
        {"normals, a corner's count by control point", G::kMesh, &kNormals, "ByVertice", "IndexToDirect", 6, {}, false,
         "1/2 d6 []"},
        {"normals, no mapping", G::kMesh, &kNormals, nullptr, "IndexToDirect", 6, {}, false, "0/2 d6 []"},
        {"normals by reference Index", G::kMesh, &kNormals, "ByPolygonVertex", "Index", 6, {}, false, "2/1 d6 []"},
        {"normals Direct skip their index", G::kMesh, &kNormals, "ByPolygonVertex", "Direct", 6, {0, 1, 2, 3, 4, 5},
         true, "2/0 d6 []"},
        // A surface has control points but no corners or polygons.
        {"patch normals, one per control point", G::kPatch, &kNormals, "ByVertice", "IndexToDirect", 4, {}, false,
         "1/0 d4 []"},
        {"patch normals by corner", G::kPatch, &kNormals, "ByPolygonVertex", "IndexToDirect", 4, {}, false,
         "2/2 d4 []"},
        // UVs and colours: the same rule.
        {"UVs with their index", G::kMesh, &kUVs, "ByPolygonVertex", "IndexToDirect", 3, {0, 1, 2, 2, 1, 0}, true,
         "2/2 d3 [0,1,2,2,1,0]"},
        {"UVs, one per corner, no index", G::kMesh, &kUVs, "ByPolygonVertex", "IndexToDirect", 6, {}, false,
         "2/0 d6 []"},
        {"UVs, one per control point", G::kMesh, &kUVs, "ByVertice", "IndexToDirect", 4, {}, false, "1/0 d4 []"},
        {"UVs, one short", G::kMesh, &kUVs, "ByVertice", "IndexToDirect", 3, {}, false, "1/2 d3 []"},
        {"colours with their index", G::kMesh, &kColors, "ByPolygonVertex", "IndexToDirect", 2, {1, 0, 1, 0, 1, 0},
         true, "2/2 d2 [1,0,1,0,1,0]"},
        {"colours, one per corner, no index", G::kMesh, &kColors, "ByPolygonVertex", "IndexToDirect", 6, {}, false,
         "2/0 d6 []"},
        {"colours, one per polygon", G::kMesh, &kColors, "ByPolygon", "IndexToDirect", 2, {}, false, "3/0 d2 []"},
        {"colours, one for all", G::kMesh, &kColors, "AllSame", "IndexToDirect", 1, {}, false, "4/0 d1 []"},
        // Material, texture and group blocks hold their index alone: without it they stay as read
        // (a texture element without ids is dropped).
        {"materials with their index", G::kMesh, &kMaterials, "ByPolygon", "IndexToDirect", 0, {0, 0}, true,
         "3/2 d0 [0,0]"},
        {"materials, no index", G::kMesh, &kMaterials, "ByPolygon", "IndexToDirect", 0, {}, false, "3/2 d0 []"},
        {"materials for all, no index", G::kMesh, &kMaterials, "AllSame", "IndexToDirect", 0, {}, false, "4/2 d0 []"},
        {"textures with their index", G::kMesh, &kTextures, "AllSame", "IndexToDirect", 0, {0}, true, "4/2 d0 [0]"},
        {"textures, no index", G::kMesh, &kTextures, "AllSame", "IndexToDirect", 0, {}, false, "none"},
        {"groups with their index", G::kMesh, &kGroups, "ByPolygon", "IndexToDirect", 0, {0, 1}, true, "3/2 d0 [0,1]"},
        {"groups, no index", G::kMesh, &kGroups, "ByPolygon", "IndexToDirect", 0, {}, false, "3/2 d0 []"},
    };
    return cases;
}

class KFbxReaderFbxLayersTest : public ::testing::TestWithParam<bool> {};

TEST_P(KFbxReaderFbxLayersTest, AnIndexIsReadWhereGivenAndOneValuePerMappedItemStandsWithoutIt) {
    const bool binary = GetParam();
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxReaderFbx reader(manager.get(), nullptr);
    testsupport::TempFolder folder;
    const std::string path = folder.Path() + "/layers.fbx";
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.m_title);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << File(Model(c), binary);
        KFbxScene* scene = testsupport::ReadWithOptions(reader, *manager, path, {});
        ASSERT_NE(nullptr, scene);
        const KFbxNode* node = scene->GetRootNode()->FindChild("Model::G", true);
        const KFbxGeometry* geometry = node ? node->GetGeometry() : nullptr;
        ASSERT_NE(nullptr, geometry);
        EXPECT_EQ(c.m_expected, Describe(*geometry, c.m_kind->m_slot));
        reader.FileClose();
        manager->DestroyScene(scene);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, KFbxReaderFbxLayersTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Binary" : "Ascii"; });

}  // namespace

// KFbxReaderFbx deformers: version-5 links, version-6 skins and clusters, shapes and version-5 user properties.
#include "reader/KFbxReaderFbx.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "reader/KFbxSceneFile.h"
#include "reader/KStreamOptions.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxMatrix.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KProperty.h"
#include "foundation/KMath.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxDeformer.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNurb.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxUserProperty.h"
#include "tests/reader/TestFileRead.h"
#include "tests/support/ReferenceCounts.h"
#include "tests/support/SceneCounts.h"
#include "tests/support/TestPaths.h"

namespace {

using Options = std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer>;

// Drops the fourth component, so an exact EXPECT_EQ on the result leaves w out of the comparison.
// ExpectNear takes its expected side in the same form.
std::vector<double> Xyz(const KFbxVector4& v) { return {v[0], v[1], v[2]}; }

// Near-equality of two vectors' first three components.
void ExpectNear(const std::vector<double>& expected, const KFbxVector4& actual) {
    // The expected vector is indexed without a size check, so callers pass at least three values.
    // The fourth component of the actual vector is not compared.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(expected[static_cast<size_t>(i)], actual[i], 1e-9) << "component " << i;
    }
}

// Fixture for two kinds of test. Some call EnterModel and then InField to run a single read method
// on one field of a small version-5 file; others open a file and run the whole Read into a scene.
// Both work on the same m_reader, so a test that opens several files closes the current one first.
class KFbxReaderFbxDeformersTest : public ::testing::Test {
protected:
    // The destructor body runs before the members are destroyed, so the file is closed while its
    // temporary folder still exists, even when a failed ASSERT ended the test with the reader
    // inside a block.
    ~KFbxReaderFbxDeformersTest() override { m_reader.FileClose(); }

    // Returns the path to hand to FileOpen. Writing the same name again replaces the earlier
    // content, which the tests that reopen a file under one name rely on.
    std::string Write(const char* name, const std::string& text) {
        const std::string path = m_folder.Path() + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before any caller opens the path. Binary mode keeps the line ends exactly as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Opens a version-5 file of one Model block holding `fields` and leaves the reader inside
    // that block; the test then enters the fields it reads.
    void EnterModel(const std::string& fields) {
        // The helper returns void because the ASSERT macros can only be used in a function that
        // returns nothing.
        ASSERT_TRUE(m_reader.FileOpen(
            Write("model.fbx", "; FBX 5.0.0 project file\nModel: \"Model::M\" {\n" + fields + "}\n").c_str()));
        KFbxSceneFile& file = *m_reader.GetSceneFile();
        ASSERT_TRUE(file.SelectMainSection());
        // The test calls the read methods directly and not through Read, so it sets the version-5
        // layout itself. ReadUserProperties depends on it: with the layout set to false it reads
        // nothing, as the user property test checks.
        file.SetLayout5(true);
        ASSERT_TRUE(file.FieldReadBegin("Model"));
        ASSERT_TRUE(file.FieldReadBlockBegin());
    }

    // Instance `n` of the field `name` of the entered block read by `read`.
    template <typename Read>
    void InField(const char* name, int n, Read read) {
        // Instances count from 0 in file order. The field is current, but its block is not
        // entered, while the callback runs: ReadLink5 and ReadShape are called in that state,
        // whereas the callbacks that use ReadDeformer enter and leave the block themselves. Ending
        // the field afterwards puts the reader back at the enclosing level, so the next InField
        // can pick another instance or the same one again.
        KFbxSceneFile& file = *m_reader.GetSceneFile();
        ASSERT_TRUE(file.FieldReadBeginInstance(name, n));
        read();
        file.FieldReadEnd();
    }

    // Declared first and so destroyed last: the reader below is given this manager as a raw
    // pointer and must not outlive it.
    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    testsupport::TempFolder m_folder;
    KFbxReaderFbx m_reader{m_manager.get(), nullptr};
};

// The first twelve of a matrix's sixteen numbers, being three identity rows that each end in 0.
// Every use appends the fourth row, which holds the translation and a 1: with ",1,0,0,1" the
// matrix moves by (1, 0, 0).
const char* const kIdentity = "1,0,0,0,0,1,0,0,0,0,1,0";

// "Total" stands for a word that names no mode: it is not accepted as a short form of "Total1" and
// falls back to kNormalize, as a link with no Mode field does.
TEST_F(KFbxReaderFbxDeformersTest, ALinksModeIsReadWithoutRegardToCaseAndDefaultsToNormalize) {
    struct Case {
        const char* m_mode;
        int m_expected;
    };
    const Case cases[] = {{"Additive", KFbxCluster::kAdditive}, {"additive", KFbxCluster::kAdditive},
                          {"TOTAL1", KFbxCluster::kTotal1},     {"Total", KFbxCluster::kNormalize},
                          {nullptr, KFbxCluster::kNormalize}};
    // The links go into one Model block in the order of the table, so the index of a case is also
    // the instance number of its Link field. A null mode writes a link whose block is empty.
    std::string fields;
    for (const Case& c : cases) {
        fields += "Link: \"Model::Bone\" {\n" + (c.m_mode ? "Mode: \"" + std::string(c.m_mode) + "\"\n" : "") + "}\n";
    }
    EnterModel(fields);
    // The bound is the number of rows in the table above and has to change with it.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        KFbxCluster* cluster = m_manager->CreateCluster();
        InField("Link", i, [&] { EXPECT_TRUE(m_reader.ReadLink5(*cluster)); });
        EXPECT_EQ(cases[i].m_expected, cluster->GetLinkMode());
        m_manager->DestroyCluster(cluster);
    }
}

// Three links cover a full block, a block without TransformLink and a link without a block. The
// matrices are translations or plain scalings, so each expected value can be worked out by hand
// from the fourth rows.
TEST_F(KFbxReaderFbxDeformersTest, ALinkReadsItsPointsAndComposesItsTransformsWithTheLinksOne) {
    EnterModel(std::string("Link: \"Model::Bone\" {\n"
                           "  UserData: \"id\", \"data\"\n  Indexes: 4,7,9\n  Weights: 0.25,0.5\n"
                           "  Transform: ") + kIdentity + ",1,0,0,1\n"
               "  TransformLink: " + kIdentity + ",0,2,0,1\n"
               "  AssociateModel: \"Model::Root\" {\n    Transform: " + kIdentity + ",0,0,3,1\n  }\n"
               "  TransformParent: " + kIdentity + ",5,0,0,1\n"
               "}\n"
               // No TransformLink: the Transform stays what the file gives.
               "Link: \"Model::Other\" {\n  Transform: 2,0,0,0,0,2,0,0,0,0,2,0,1,1,1,1\n}\n"
               // No block: only the name.
               "Link: \"Model::Bare\"\n");
    KFbxCluster* cluster = m_manager->CreateCluster();
    KFbxNode* stale = m_manager->CreateNode("Stale");
    // A node is set beforehand so that the test can see ReadLink5 clear it. Afterwards the cluster
    // holds only the name of its link and the pointer is null, since the node of that name is not
    // looked up here.
    cluster->SetLink(stale);
    InField("Link", 0, [&] { EXPECT_TRUE(m_reader.ReadLink5(*cluster)); });
    EXPECT_EQ(nullptr, cluster->GetLink());
    EXPECT_STREQ("Model::Bone", cluster->GetLinkName().Buffer());
    EXPECT_STREQ("id", cluster->GetUserDataID().Buffer());
    EXPECT_STREQ("data", cluster->GetUserData().Buffer());
    ASSERT_EQ(3, cluster->GetControlPointIndicesCount());
    EXPECT_EQ((std::vector<int>{4, 7, 9}), std::vector<int>(cluster->GetControlPointIndices(),
                                                            cluster->GetControlPointIndices() + 3));
    // The missing weight is 0.
    EXPECT_EQ((std::vector<double>{0.25, 0.5, 0.0}),
              std::vector<double>(cluster->GetControlPointWeights(), cluster->GetControlPointWeights() + 3));
    // Transform is applied first and TransformLink second: (1, 0, 0) from the first plus (0, 2, 0)
    // from the second gives (1, 2, 0). The link's own matrix is stored as the file gives it.
    ExpectNear({1.0, 2.0, 0.0}, cluster->GetTransformTranslation());
    ExpectNear({0.0, 2.0, 0.0}, cluster->GetTransformLinkTranslation());
    EXPECT_STREQ("Model::Root", cluster->GetAssociateModelName().Buffer());
    EXPECT_EQ(nullptr, cluster->GetAssociateModel());
    // The associate model's matrix is composed with TransformLink in the same way: (0, 0, 3) plus
    // (0, 2, 0) gives (0, 2, 3).
    ExpectNear({0.0, 2.0, 3.0}, cluster->GetTransformAssociateModelTranslation());
    EXPECT_TRUE(cluster->IsTransformParentSet());
    // The parent's matrix is not composed with the link's, otherwise the result would be (5, 2,
    // 0).
    ExpectNear({5.0, 0.0, 0.0}, cluster->GetTransformParentTranslation());

    KFbxCluster* other = m_manager->CreateCluster();
    InField("Link", 1, [&] { EXPECT_TRUE(m_reader.ReadLink5(*other)); });
    // The file's matrix has 2 on its diagonal and (1, 1, 1) as its fourth row, and both come back
    // unchanged. The link's group answers as an identity: no translation and a scaling of 1.
    ExpectNear({1.0, 1.0, 1.0}, other->GetTransformTranslation());
    ExpectNear({2.0, 2.0, 2.0}, other->GetTransformScaling());
    EXPECT_EQ((std::vector<double>{0.0, 0.0, 0.0}), Xyz(other->GetTransformLinkTranslation()));
    EXPECT_EQ((std::vector<double>{1.0, 1.0, 1.0}), Xyz(other->GetTransformLinkScaling()));
    EXPECT_FALSE(other->IsTransformParentSet());
    EXPECT_STREQ("", other->GetAssociateModelName().Buffer());

    // A link without a block still counts as read: ReadLink5 returns true and leaves the cluster
    // with a name and no points.
    KFbxCluster* bare = m_manager->CreateCluster();
    InField("Link", 2, [&] { EXPECT_TRUE(m_reader.ReadLink5(*bare)); });
    EXPECT_STREQ("Model::Bare", bare->GetLinkName().Buffer());
    EXPECT_EQ(0, bare->GetControlPointIndicesCount());
    for (KFbxCluster* c : {cluster, other, bare}) {
        m_manager->DestroyCluster(c);
    }
}

// A mesh of four points and two triangles (0 1 2) and (0 2 3): point 0 has corners 0 and 3,
// point 2 corners 2 and 4. Its layer 0 normals are laid out by `mapping` and `reference`.
KFbxMesh* TwoTriangles(KFbxManager& manager, int mapping, int reference) {
    // The points lie at x = 0, 1, 2 and 3, so a point's x is its index and a moved point is easy
    // to tell in a failure.
    KFbxMesh* mesh = manager.CreateMesh();
    mesh->InitControlPoints(4);
    for (int p = 0; p < 4; ++p) {
        mesh->GetControlPoints()[p] = KFbxVector4(p, 0.0, 0.0, 1.0);
    }
    for (int polygon : {0, 1}) {
        mesh->BeginPolygon();
        // Builds a fan around point 0: polygon 0 takes points 0, 1, 2 and polygon 1 takes points
        // 0, 2, 3.
        for (int corner : {0, polygon + 1, polygon + 2}) {
            mesh->AddPolygonVertex(corner);
        }
    }
    if (mapping == KFbxLayerElement::kNone) {
        return mesh;  // no layer at all
    }
    mesh->CreateLayer();
    auto* normals = new KFbxLayerElementNormal;
    mesh->GetLayer(0)->SetNormals(normals);
    normals->SetMappingMode(mapping);
    normals->SetReferenceMode(reference);
    // Four normals serve a mesh mapped by control point, one for each point, and an indexed mesh,
    // where corners pick among the four. Only direct normals per corner need six, one for each
    // corner of the two triangles.
    const int entries = mapping == KFbxLayerElement::kByControlPoint || reference != KFbxLayerElement::kDirect ? 4 : 6;
    for (int i = 0; i < entries; ++i) {
        normals->AddDirect(KFbxVector4(0.0, 0.0, 1.0, 0.0));
    }
    if (reference != KFbxLayerElement::kDirect) {
        // The points of the six corners in polygon order, so each corner uses the normal with the
        // number of its point. Corners 0 and 3 both refer to entry 0, and corners 2 and 4 to entry
        // 2.
        for (int point : {0, 1, 2, 0, 2, 3}) {
            normals->AddIndex(point);
        }
    }
    return mesh;
}

// The shape's offsets: point 0 and point 2, an index naming no point, and an offset past the list.
const char* const kShape = "Shape: \"Smile\" {\n"
                           "  Indexes: 0,2,7\n"
                           "  Vertices: 0,1,0, 0,0,1, 5,5,5, 9,9,9\n"
                           "  Normals: 1,0,0, 0,1,0, 5,5,5, 9,9,9\n"
                           "}\n";

// Reads the same shape against four layouts of the mesh's normals. A shape stores offsets by
// point, so for corner normals the reader has to find the corners of each moved point; the cases
// check that each affected normal is moved exactly once and that the result has the mesh's
// mapping, reference and index count.
TEST_F(KFbxReaderFbxDeformersTest, AShapeMovesItsPointsAndTheirNormalsInTheMeshsLayout) {
    const KFbxVector4 up(0.0, 0.0, 1.0, 0.0);
    // The moved normals are plain sums of the mesh's normal and the file's offset, and are not
    // brought back to unit length: (0, 0, 1) plus (1, 0, 0) stays (1, 0, 1).
    const KFbxVector4 moved0(1.0, 0.0, 1.0, 0.0);
    const KFbxVector4 moved2(0.0, 1.0, 1.0, 0.0);
    struct Case {
        const char* m_name;
        int m_mapping;
        int m_reference;
        // Expected entries are in the order of the direct array. For direct normals per corner
        // that is the points 0, 1, 2, 0, 2, 3, so entries 0 and 3 carry the offset of point 0, and
        // entries 2 and 4 that of point 2. In the indexed case, adding an offset once for every
        // corner would wrongly give (2, 0, 1) for entry 0.
        std::vector<KFbxVector4> m_normals;  // the shape's direct array
    };
    const Case cases[] = {
        {"per point", KFbxLayerElement::kByControlPoint, KFbxLayerElement::kDirect, {moved0, up, moved2, up}},
        // Each corner of a moved point moves.
        {"per corner", KFbxLayerElement::kByPolygonVertex, KFbxLayerElement::kDirect,
         {moved0, up, moved2, moved0, moved2, up}},
        // Corners sharing one normal move it once.
        {"per corner, indexed", KFbxLayerElement::kByPolygonVertex, KFbxLayerElement::kIndexToDirect,
         {moved0, up, moved2, up}},
        // A mesh without layers gives the shape an empty element by control point.
        {"no normals", KFbxLayerElement::kNone, KFbxLayerElement::kDirect, {}},
    };
    // The reader stays in this one block for the whole test. Every case reads instance 0 of Shape
    // again, which works because InField ends the field each time.
    EnterModel(kShape);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        KFbxMesh* mesh = TwoTriangles(*m_manager, c.m_mapping, c.m_reference);
        KFbxShape* shape = m_manager->CreateShape();
        InField("Shape", 0, [&] { EXPECT_TRUE(m_reader.ReadShape(*shape, *mesh)); });
        // The shape holds the file's offsets; counted, it answers as a copy of its target does.
        EXPECT_EQ(2, shape->GetControlPointOffsetCount());
        // Two offsets remain of the three indexes and four vectors in the file: index 7 is beyond
        // the mesh's four points, and the fourth vector has no index to go with it.
        EXPECT_EQ(2, shape->GetNormalOffsetCount());
        EXPECT_EQ(4, shape->GetControlPointsCount());
        EXPECT_EQ(1, shape->GetLayerCount());
        EXPECT_EQ(1, shape->GetLayerCountOfType(KFbxLayer::kNormals));
        ASSERT_EQ(4, shape->GetShapeControlPointsCount());
        KArray<KFbxVector4> points;
        ASSERT_TRUE(shape->GetShapeControlPoints(points));
        ASSERT_EQ(4, points.GetCount());
        // Only points 0 and 2 differ from the mesh: (0, 0, 0) plus (0, 1, 0), and (2, 0, 0) plus
        // (0, 0, 1). Points 1 and 3 must come through unchanged, although the file does not name
        // them.
        ExpectNear({0.0, 1.0, 0.0}, points[0]);
        ExpectNear({1.0, 0.0, 0.0}, points[1]);
        ExpectNear({2.0, 0.0, 1.0}, points[2]);
        ExpectNear({3.0, 0.0, 0.0}, points[3]);
        ASSERT_TRUE(shape->HasShapeNormals());
        KFbxLayerElementNormal element;
        ASSERT_TRUE(shape->GetShapeNormals(element));
        const KFbxLayerElementNormal* normals = &element;
        // A mesh made with kNone has no layer to copy a mapping from, so kByControlPoint is
        // expected there; the other cases keep the mesh's mapping.
        EXPECT_EQ(c.m_mapping == KFbxLayerElement::kNone ? KFbxLayerElement::kByControlPoint : c.m_mapping,
                  normals->GetMappingMode());
        EXPECT_EQ(c.m_reference, normals->GetReferenceMode());
        ASSERT_EQ(static_cast<int>(c.m_normals.size()), normals->GetDirectArray().GetCount());
        for (int i = 0; i < normals->GetDirectArray().GetCount(); ++i) {
            SCOPED_TRACE(i);
            ExpectNear(Xyz(c.m_normals[static_cast<size_t>(i)]), normals->GetDirectArray()[i]);
        }
        // For the mesh without layers GetLayer(0) is null, so there is no source element and the
        // shape must hold no indexes either.
        const KFbxLayerElementNormal* source = mesh->GetLayer(0) ? std::as_const(*mesh->GetLayer(0)).GetNormals() : nullptr;
        EXPECT_EQ(source ? source->GetIndexArray().GetCount() : 0, normals->GetIndexArray().GetCount());
        if (source) {
            // The mesh's own normals are left as they were.
            ExpectNear({0.0, 0.0, 1.0}, source->GetDirectArray()[0]);
        }
        // The shape's own accessors answer the same.
        ASSERT_NE(nullptr, shape->GetControlPoints());
        // GetShapeControlPoints fills an array the caller owns, while GetControlPoints answers
        // from the shape itself. Both have to give the same moved points, and the normals are
        // compared in the same two ways below.
        for (int p = 0; p < 4; ++p) {
            SCOPED_TRACE(p);
            ExpectNear(Xyz(points[p]), shape->GetControlPoints()[p]);
        }
        ASSERT_NE(nullptr, shape->GetLayer(0));
        const KFbxLayerElementNormal* own = std::as_const(*shape->GetLayer(0)).GetNormals();
        ASSERT_NE(nullptr, own);
        EXPECT_EQ(normals->GetMappingMode(), own->GetMappingMode());
        EXPECT_EQ(normals->GetReferenceMode(), own->GetReferenceMode());
        EXPECT_EQ(normals->GetIndexArray().GetCount(), own->GetIndexArray().GetCount());
        ASSERT_EQ(normals->GetDirectArray().GetCount(), own->GetDirectArray().GetCount());
        for (int i = 0; i < own->GetDirectArray().GetCount(); ++i) {
            SCOPED_TRACE(i);
            ExpectNear(Xyz(normals->GetDirectArray()[i]), own->GetDirectArray()[i]);
        }
        m_manager->DestroyShape(shape);
        m_manager->DestroyNodeAttribute(mesh);
    }
}

// Two targets whose normals cannot take the offsets, with different answers: the NURBS has no
// normals at all, so the shape reports none, while the mesh has an element with no entries, so the
// shape reports an element that is empty.
TEST_F(KFbxReaderFbxDeformersTest, AShapeOnANurbsMovesPointsOnlyAndOneOnAMeshWithAnEmptyElementGetsNoNormals) {
    EnterModel(kShape);
    KFbxNurb* nurb = m_manager->CreateNurb();
    nurb->GetControlPointArray().SetCount(3);  // three zero points; the knots do not matter here
    for (int p = 0; p < 3; ++p) {
        // The expected points are the start value plus the offset, so the start values are set
        // here and not left to SetCount.
        nurb->GetControlPoints()[p] = KFbxVector4();
    }
    KFbxShape* shape = m_manager->CreateShape();
    InField("Shape", 0, [&] { EXPECT_TRUE(m_reader.ReadShape(*shape, *nurb)); });
    KArray<KFbxVector4> points;
    ASSERT_TRUE(shape->GetShapeControlPoints(points));
    ASSERT_EQ(3, points.GetCount());
    // Point 2 starts at the origin and ends at its offset (0, 0, 1). It is the last of the three
    // points, so index 7 is out of range here too.
    ExpectNear({0.0, 0.0, 1.0}, points[2]);
    // The Normals field is in the file, but on this target it leaves no trace: HasShapeNormals and
    // GetShapeNormals both answer false.
    EXPECT_FALSE(shape->HasShapeNormals());
    KFbxLayerElementNormal normals;
    EXPECT_FALSE(shape->GetShapeNormals(normals));

    KFbxMesh* mesh = TwoTriangles(*m_manager, KFbxLayerElement::kByControlPoint, KFbxLayerElement::kDirect);
    // Empties the array but keeps the element in the layer. The offsets for points 0 and 2 then
    // have no entry to move, and reading must still succeed.
    mesh->GetLayer(0)->GetNormals()->GetDirectArray().SetCount(0);
    KFbxShape* other = m_manager->CreateShape();
    InField("Shape", 0, [&] { EXPECT_TRUE(m_reader.ReadShape(*other, *mesh)); });
    ASSERT_TRUE(other->HasShapeNormals());
    EXPECT_TRUE(other->GetShapeNormals(normals));
    EXPECT_EQ(0, normals.GetDirectArray().GetCount());
    m_manager->DestroyShape(shape);
    m_manager->DestroyShape(other);
}

// A property's name in the node is built from its Name and its Type, as in "Weight (Real)", except
// that a vector keeps the bare name. The lookups below therefore check the naming rule as well as
// the values.
TEST_F(KFbxReaderFbxDeformersTest, UserPropertiesAreNamedByTypeTakeTheirValueAndLimits) {
    const std::string fields =
        "UserProperty: {\n  Name: \"Weight\"\n  Type: \"Real\"\n  Label: \"How heavy\"\n  Value: 2.5\n"
        "  Min: -1\n  Max: 10\n}\n"
        "UserProperty: {\n  Name: \"Aim\"\n  Type: \"Vector\"\n  Value: 1,2,3\n}\n"
        // The name rule ignores case; the type table does not, so this one holds no value.
        "UserProperty: {\n  Name: \"Look\"\n  Type: \"vector\"\n  Value: 1,2,3\n}\n"
        "UserProperty: {\n  Name: \"Tint\"\n  Type: \"Color\"\n  Value: 0.5,0.25,1\n}\n"
        "UserProperty: {\n  Name: \"On\"\n  Type: \"Bool\"\n  Value: 7\n}\n"
        "UserProperty: {\n  Name: \"Count\"\n  Type: \"Integer\"\n  Value: 12\n}\n"
        "UserProperty: {\n  Type: \"Bool\"\n}\n"
        "UserProperty: \"no block\"\n";
    EnterModel(fields);
    KFbxNode* node = m_manager->CreateNode("N");
    // Counted beforehand, so the check does not depend on how many user properties a new node
    // starts with.
    const int before = node->GetUserPropertyCount();
    EXPECT_TRUE(m_reader.ReadUserProperties(*node));
    // Eight fields are written and seven become properties: the one without a block is passed
    // over, while the one without a Name is still made. The return value is true all the same.
    ASSERT_EQ(before + 7, node->GetUserPropertyCount());
    // The type is spelled "vector" in lower case and the name still gets no suffix, which shows
    // that the naming rule ignores case.
    EXPECT_NE(nullptr, node->FindUserProperty("Look"));

    KFbxUserProperty* weight = node->FindUserProperty("Weight (Real)");
    ASSERT_NE(nullptr, weight);
    EXPECT_STREQ("How heavy", weight->GetLabel(false).Buffer());
    EXPECT_TRUE(weight->GetFlag(KFbxUserProperty::kUser));
    EXPECT_TRUE(weight->GetFlag(KFbxUserProperty::kAnimatable));
    double real = 0.0;
    // The getters return their value through a reference. The variables start at a value other
    // than the expected one, so a getter that wrote nothing would be noticed.
    weight->GetDefaultReal(real);
    EXPECT_DOUBLE_EQ(2.5, real);
    EXPECT_DOUBLE_EQ(-1.0, weight->GetMinLimit());
    EXPECT_DOUBLE_EQ(10.0, weight->GetMaxLimit());

    KFbxUserProperty* aim = node->FindUserProperty("Aim");  // a vector keeps its name
    ASSERT_NE(nullptr, aim);
    double x = 0.0, y = 0.0, z = 0.0;
    aim->GetDefaultVector(x, y, z);
    EXPECT_EQ((std::vector<double>{1.0, 2.0, 3.0}), (std::vector<double>{x, y, z}));
    // Aim has neither Min nor Max in the file, so its limits are open on both sides. A limit of 0
    // would be a real bound and could not stand for a missing one.
    EXPECT_EQ(-std::numeric_limits<double>::infinity(), aim->GetMinLimit());
    EXPECT_EQ(std::numeric_limits<double>::infinity(), aim->GetMaxLimit());

    KFbxUserProperty* tint = node->FindUserProperty("Tint (Color)");
    ASSERT_NE(nullptr, tint);
    KFbxColor color;
    tint->GetDefaultColor(color);
    // The file gives three numbers, and the alpha comes out as 1.
    EXPECT_EQ((std::vector<double>{0.5, 0.25, 1.0, 1.0}),
              (std::vector<double>{color.m_red, color.m_green, color.m_blue, color.m_alpha}));
    bool on = false;
    ASSERT_NE(nullptr, node->FindUserProperty("On (Bool)"));
    node->FindUserProperty("On (Bool)")->GetDefaultBool(on);
    // The file holds 7: a number other than 0 and 1 still reads as true.
    EXPECT_TRUE(on);
    int count = 0;
    ASSERT_NE(nullptr, node->FindUserProperty("Count (Integer)"));
    node->FindUserProperty("Count (Integer)")->GetDefaultInteger(count);
    EXPECT_EQ(12, count);
    // The field without a Name gets "UserProp" in its place, and the type is then added as for the
    // others.
    EXPECT_NE(nullptr, node->FindUserProperty("UserProp (Bool)"));

    // The version-6 layout keeps its user properties elsewhere: nothing is read here.
    m_reader.GetSceneFile()->SetLayout5(false);
    KFbxNode* six = m_manager->CreateNode("Six");
    const int sixBefore = six->GetUserPropertyCount();
    EXPECT_TRUE(m_reader.ReadUserProperties(*six));
    EXPECT_EQ(sixBefore, six->GetUserPropertyCount());
}

// A version-6 file: a mesh skinned to one bone through a skin and a cluster whose TransformLink
// mirrors X, and a deformer of a kind the reader does not know.
std::string SkinnedFile() {
    // The order of the Deformer blocks matters to the test that uses this text: it opens the skin
    // as instance 0 and the cluster as instance 1. Each connection names the child first and its
    // parent second, so the cluster hangs under the skin, the skin under the mesh's model, and the
    // bone under the cluster that it drives.
    return std::string("; FBX 6.1.0 project file\nObjects: {\n"
                       "  Model: \"Model::Body\", \"Mesh\" {\n  }\n"
                       "  Model: \"Model::Bone\", \"Limb\" {\n  }\n"
                       "  Model: \"Model::Root\", \"Null\" {\n  }\n"
                       "  Deformer: \"Deformer::Skin\", \"Skin\" {\n    Version: 100\n    MultiLayer: 1\n"
                       "    Link_DeformAcuracy: 25\n  }\n"
                       "  Deformer: \"SubDeformer::Arm\", \"Cluster\" {\n    Version: 100\n    MultiLayer: 0\n"
                       "    Properties60: {\n      Property: \"SrcModel\", \"object\", \"\"\n"
                       "      Property: \"SrcModelReference\", \"object\", \"\"\n"
                       "      Property: \"Tag\", \"KString\", \"U\", \"arm\"\n    }\n"
                       "    Mode: \"Total1\"\n    UserData: \"u\", \"d\"\n    Indexes: 0,1,2\n    Weights: 0.5,1\n"
                       "    Transform: ") + kIdentity + ",1,0,0,1\n"
           "    TransformLink: -1,0,0,0,0,1,0,0,0,0,1,0,0,2,0,1\n"
           "    AssociateModel: \"Model::Root\" {\n      Transform: " + kIdentity + ",0,0,3,1\n    }\n"
           "    TransformParent: " + kIdentity + ",5,0,0,1\n"
           "  }\n"
           "  Deformer: \"Deformer::Odd\", \"BlendShape\" {\n  }\n"
           "}\nConnections: {\n"
           "  Connect: \"OO\", \"Model::Body\", \"Model::Scene\"\n"
           "  Connect: \"OO\", \"Model::Bone\", \"Model::Scene\"\n"
           "  Connect: \"OO\", \"Model::Root\", \"Model::Scene\"\n"
           "  Connect: \"OO\", \"Deformer::Skin\", \"Model::Body\"\n"
           "  Connect: \"OO\", \"SubDeformer::Arm\", \"Deformer::Skin\"\n"
           "  Connect: \"OO\", \"Model::Bone\", \"SubDeformer::Arm\"\n"
           "}\n";
}

// Checks the result in two steps. A whole Read shows that the skin and cluster objects and their
// connections turn into a cluster on the mesh's geometry. The file is then opened again and
// ReadDeformer is run on single blocks, to look at fields the finished geometry is not asked for.
TEST_F(KFbxReaderFbxDeformersTest, Version6DeformersBecomeTheClustersOfTheGeometryTheySkin) {
    ASSERT_TRUE(m_reader.FileOpen(Write("skin.fbx", SkinnedFile()).c_str()));
    KFbxScene* scene = m_manager->CreateScene();
    Options options(KStreamOptionsFbx::Create());
    ASSERT_TRUE(m_reader.Read(scene, options.get())) << m_reader.GetLastErrorString();
    KFbxNode* body = scene->GetRootNode()->FindChild("Model::Body", true);
    KFbxNode* bone = scene->GetRootNode()->FindChild("Model::Bone", true);
    ASSERT_NE(nullptr, body);
    ASSERT_NE(nullptr, body->GetGeometry());
    ASSERT_EQ(1, body->GetGeometry()->GetClusterCount());
    KFbxCluster* cluster = body->GetGeometry()->GetCluster(0);
    // Unlike the version-5 link read on its own, the link is a node here: the connection from the
    // bone to the cluster has been resolved by the whole Read.
    EXPECT_EQ(bone, cluster->GetLink());
    EXPECT_EQ(KFbxCluster::kTotal1, cluster->GetLinkMode());
    EXPECT_STREQ("u", cluster->GetUserDataID().Buffer());
    ASSERT_EQ(3, cluster->GetControlPointIndicesCount());
    EXPECT_EQ((std::vector<double>{0.5, 1.0, 0.0}),
              std::vector<double>(cluster->GetControlPointWeights(), cluster->GetControlPointWeights() + 3));
    // Transform then the mirroring TransformLink: (1, 0, 0) mirrored, then moved by (0, 2, 0).
    ExpectNear({-1.0, 2.0, 0.0}, cluster->GetTransformTranslation());
    // The mirror changes only x, so (0, 0, 3) stays as it is and the link's translation then gives
    // (0, 2, 3).
    ExpectNear({0.0, 2.0, 3.0}, cluster->GetTransformAssociateModelTranslation());
    EXPECT_TRUE(cluster->IsTransformParentSet());
    ExpectNear({5.0, 0.0, 0.0}, cluster->GetTransformParentTranslation());
    // A mirror splits into negative scaling on every axis and a rotation that makes up for it.
    ExpectNear({-1.0, -1.0, -1.0}, cluster->GetTransformLinkScaling());
    // The rotation is checked by rebuilding the matrix, because different sets of Euler angles can
    // describe one rotation. Here a half turn about X, with the diagonal (1, -1, -1), scaled by -1
    // on each row gives back the file's diagonal (-1, 1, 1).
    KFbxMatrix rebuilt;
    const double angles[3] = {cluster->GetTransformLinkRotation()[0], cluster->GetTransformLinkRotation()[1],
                              cluster->GetTransformLinkRotation()[2]};
    const double scaling[3] = {-1.0, -1.0, -1.0};
    KEulerVectorToMatrix(rebuilt, angles);
    KMatrixScaleRows3x3(rebuilt, rebuilt, scaling);
    const double expected[3][3] = {{-1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(expected[r][c], rebuilt[r][c], 1e-9) << r << "," << c;
        }
    }
    // A deformer of an unknown kind is neither made nor registered.
    EXPECT_EQ(nullptr, m_reader.GetSceneFile()->FindObject("Deformer::Odd"));
    // The lookup above goes through the reader's scene file, so it is made before the file is
    // closed.
    m_reader.FileClose();

    // The skin's own fields, read in place.
    ASSERT_TRUE(m_reader.FileOpen(Write("skin.fbx", SkinnedFile()).c_str()));
    // The sections are entered by hand here, in the order the nesting needs: main section,
    // Objects, its block, and then a single Deformer.
    KFbxSceneFile& file = *m_reader.GetSceneFile();
    ASSERT_TRUE(file.SelectMainSection());
    ASSERT_TRUE(file.FieldReadBegin("Objects"));
    ASSERT_TRUE(file.FieldReadBlockBegin());
    KFbxDeformer* skin = m_manager->CreateDeformer("Deformer::Skin", "Skin");
    // ReadDeformer reads the fields of the block it stands in, so the block is entered before the
    // call and left after it, ahead of InField ending the field.
    InField("Deformer", 0, [&] {
        ASSERT_TRUE(file.FieldReadBlockBegin());
        EXPECT_TRUE(m_reader.ReadDeformer(*skin));
        file.FieldReadBlockEnd();
    });
    EXPECT_TRUE(skin->GetMultiLayer());
    // The accuracy comes from the field spelled Link_DeformAcuracy in the file text, so the
    // spelling there has to stay as it is.
    EXPECT_DOUBLE_EQ(25.0, skin->GetAccuracy());

    // An entry the cluster's set lacks becomes its own, with its user property.
    KFbxDeformer* arm = m_manager->CreateDeformer("Arm", "Cluster");
    InField("Deformer", 1, [&] {
        ASSERT_TRUE(file.FieldReadBlockBegin());
        EXPECT_TRUE(m_reader.ReadDeformer(*arm));
        file.FieldReadBlockEnd();
    });
    // The value is looked up twice over: first as a property of the deformer by its name, then as
    // the user property that wraps that same property.
    KProperty* tag = arm->GetPropertyHandler()->FindPropertyByName("Tag");
    ASSERT_NE(nullptr, tag);
    KString text;
    tag->Get(text);
    EXPECT_STREQ("arm", text.Buffer());
    KFbxUserProperty* user = arm->FindUserPropertyByProperty(tag);
    ASSERT_NE(nullptr, user);
    EXPECT_TRUE(user->GetFlag(KFbxUserProperty::kUser));
}

// Row-vector affine matrices for the sheared-link fixture, plainly multiplied.
using Matrix4 = std::array<std::array<double, 4>, 4>;

// With row vectors the left factor is applied first, so a product reads in the order of
// application. The result must start at zero because the inner loop adds to it.
Matrix4 Product(const Matrix4& a, const Matrix4& b) {
    Matrix4 result{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k) {
                result[r][c] += a[r][k] * b[k][c];
            }
        }
    }
    return result;
}

// The three rows fill the upper left part, the fourth column stays 0, and the translation goes
// into the fourth row, where row vectors expect it.
Matrix4 Affine(const double (&rows)[3][3], double tx = 0.0, double ty = 0.0, double tz = 0.0) {
    Matrix4 m{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[r][c] = rows[r][c];
        }
    }
    m[3] = {tx, ty, tz, 1.0};
    return m;
}

// A rotation about Z (`z` set) or X by `degrees`, for row vectors.
Matrix4 Rotation(bool z, double degrees) {
    // Row 0 is where the X axis ends up. About Z by 90 degrees it is (0, 1, 0), so a positive
    // angle turns X towards Y; about X a positive angle turns Y towards Z in the same way.
    const double c = std::cos(degrees * M_PI / 180.0);
    const double s = std::sin(degrees * M_PI / 180.0);
    const double aboutZ[3][3] = {{c, s, 0.0}, {-s, c, 0.0}, {0.0, 0.0, 1.0}};
    const double aboutX[3][3] = {{1.0, 0.0, 0.0}, {0.0, c, s}, {0.0, -s, c}};
    return Affine(z ? aboutZ : aboutX);
}

Matrix4 Scaling(double x, double y, double z) {
    const double rows[3][3] = {{x, 0.0, 0.0}, {0.0, y, 0.0}, {0.0, 0.0, z}};
    return Affine(rows);
}

Matrix4 Translation(double x, double y, double z) {
    const double rows[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    return Affine(rows, x, y, z);
}

// Writes the sixteen values row by row, the order the Transform fields of the test files use, so
// the translation comes thirteenth to fifteenth.
std::string MatrixText(const Matrix4& m) {
    std::string text;
    char number[40];
    for (const auto& row : m) {
        for (double value : row) {
            // Seventeen significant digits bring a double back exactly when it is parsed, so
            // rounding in the text adds nothing to the differences measured later. Such a number
            // needs at most 24 characters, well within the buffer.
            std::snprintf(number, sizeof number, "%.17g", value);
            text += (text.empty() ? "" : ",") + std::string(number);
        }
    }
    return text;
}

// A cluster's Transform group composed back into a matrix.
Matrix4 ComposedTransform(const KFbxCluster& cluster) {
    KFbxMatrix rebuilt;
    const KFbxVector4 r = cluster.GetTransformRotation();
    const KFbxVector4 s = cluster.GetTransformScaling();
    const double angles[3] = {r[0], r[1], r[2]};
    const double scaling[3] = {s[0], s[1], s[2]};
    // The rotation is built first and its rows are then scaled, which for row vectors means
    // scaling before rotating. The fourth column is not taken from the helper functions but
    // written out below.
    KEulerVectorToMatrix(rebuilt, angles);
    KMatrixScaleRows3x3(rebuilt, rebuilt, scaling);
    const KFbxVector4 t = cluster.GetTransformTranslation();
    Matrix4 m{};
    for (int row = 0; row < 3; ++row) {
        m[row] = {rebuilt[row][0], rebuilt[row][1], rebuilt[row][2], 0.0};
    }
    m[3] = {t[0], t[1], t[2], 1.0};
    return m;
}

// A rotation and a scaling along the axes cannot express shear. The test therefore fails if the
// reader splits a sheared matrix before composing it: only the product, which is free of shear,
// can be split without loss. The same matrices are written as a version-6 and as a version-5 file,
// so both paths are covered.
TEST_F(KFbxReaderFbxDeformersTest, ClustersWhoseLinksAreShearedAllGiveTheMeshsBindMatrix) {
    // The mesh at binding, and three links that scale unevenly (row lengths 1.22, 1.05, 1) between
    // two rotations, as bones under an unevenly scaled parent are: their 3x3 parts are sheared.
    // Each Transform is the mesh's matrix through the inverse of its link, so every product of
    // Transform then TransformLink is the mesh's matrix again.
    const Matrix4 mesh = Product(Product(Rotation(false, 30.0), Rotation(true, -20.0)), Translation(1.0, 2.0, 3.0));
    struct Link {
        Matrix4 m_link;
        Matrix4 m_transform;
    };
    std::vector<Link> links;
    // In each pair the first angle turns about Z, before the uneven scaling, and the second about
    // X, after it. Scaling between the two is what makes the rows of the link no longer
    // perpendicular.
    const double angles[3][2] = {{35.0, 50.0}, {-70.0, 15.0}, {120.0, -40.0}};
    for (int i = 0; i < 3; ++i) {
        const Matrix4 link = Product(Product(Product(Rotation(true, angles[i][0]), Scaling(1.22, 1.05, 1.0)),
                                             Rotation(false, angles[i][1])),
                                     Translation(i, 0.5 * i, -1.0));
        // The inverse is written as the inverted factors in reverse order, so no general matrix
        // inversion is needed. For i = 1 the link moves by (1, 0.5, -1) last, and the inverse
        // begins by moving (-1, -0.5, 1).
        const Matrix4 inverse =
            Product(Product(Product(Translation(-i, -0.5 * i, 1.0), Rotation(false, -angles[i][1])),
                            Scaling(1.0 / 1.22, 1.0 / 1.05, 1.0)),
                    Rotation(true, -angles[i][0]));
        links.push_back({link, Product(mesh, inverse)});
    }
    std::string models6;
    std::string deformers6;
    std::string connections6 = "  Connect: \"OO\", \"Model::Body\", \"Model::Scene\"\n"
                               "  Connect: \"OO\", \"Deformer::Skin\", \"Model::Body\"\n";
    std::string links5;
    std::string models5;
    for (size_t i = 0; i < links.size(); ++i) {
        const std::string bone = "Bone" + std::to_string(i);
        const std::string matrices = "    Transform: " + MatrixText(links[i].m_transform) +
                                     "\n    TransformLink: " + MatrixText(links[i].m_link) + "\n";
        models6 += "  Model: \"Model::" + bone + "\", \"Limb\" {\n  }\n";
        deformers6 += "  Deformer: \"SubDeformer::" + bone + "\", \"Cluster\" {\n    Indexes: 0\n    Weights: 1\n" +
                      matrices + "  }\n";
        // Each bone needs three connections in version 6: the bone to the scene, its cluster to
        // the shared skin, and the bone to its cluster.
        connections6 += "  Connect: \"OO\", \"Model::" + bone + "\", \"Model::Scene\"\n"
                        "  Connect: \"OO\", \"SubDeformer::" + bone + "\", \"Deformer::Skin\"\n"
                        "  Connect: \"OO\", \"Model::" + bone + "\", \"SubDeformer::" + bone + "\"\n";
        // In version 5 the link sits inside the mesh's own block and names its bone directly. The
        // bones' models are added after that block, so each link refers to a model that comes
        // later in the file.
        links5 += "  Link: \"Model::" + bone + "\" {\n    Indexes: 0\n    Weights: 1\n" + matrices + "  }\n";
        models5 += "Model: \"Model::" + bone + "\" {\n  Type: \"Limb\"\n}\n";
    }
    // The last index of a polygon is stored as its negative minus one, so -3 closes the triangle
    // with point 2.
    const std::string mesh6 = "  Model: \"Model::Body\", \"Mesh\" {\n    Vertices: 0,0,0,1,0,0,0,1,0\n"
                              "    PolygonVertexIndex: 0,1,-3\n  }\n";
    const std::string files[] = {
        "; FBX 6.1.0 project file\nObjects: {\n" + mesh6 + models6 +
            "  Deformer: \"Deformer::Skin\", \"Skin\" {\n  }\n" + deformers6 + "}\nConnections: {\n" + connections6 + "}\n",
        "; FBX 5.0.0 project file\nModel: \"Model::Body\" {\n  Vertices: 0,0,0,1,0,0,0,1,0\n"
        "  PolygonVertexIndex: 0,1,-3\n" + links5 + "}\n" + models5,
    };
    for (const std::string& text : files) {
        // The first 24 characters are the header comment of the file, which tells the two versions
        // apart in a failure.
        SCOPED_TRACE(text.substr(0, 24));
        ASSERT_TRUE(m_reader.FileOpen(Write("sheared.fbx", text).c_str()));
        KFbxScene* scene = m_manager->CreateScene();
        Options options(KStreamOptionsFbx::Create());
        ASSERT_TRUE(m_reader.Read(scene, options.get())) << m_reader.GetLastErrorString();
        // Closed before the scene is examined: what follows uses only the scene, and the next
        // round opens its own file.
        m_reader.FileClose();
        KFbxNode* body = scene->GetRootNode()->FindChild("Model::Body", true);
        ASSERT_TRUE(body && body->GetGeometry());
        ASSERT_EQ(3, body->GetGeometry()->GetClusterCount());
        for (int i = 0; i < 3; ++i) {
            const KFbxCluster& cluster = *body->GetGeometry()->GetCluster(i);
            ASSERT_NE(nullptr, cluster.GetLink());
            // The bone is identified by the digit in its name, so the test does not depend on the
            // order of the clusters. A character below '0' would become a huge value in the
            // unsigned type and be stopped by the range check.
            const size_t link = static_cast<size_t>(cluster.GetLink()->GetName()[11] - '0');  // "Model::Bone<n>"
            ASSERT_LT(link, links.size());
            // Comparing with this product checks the reader against the numbers in the file;
            // comparing with the mesh's matrix checks that the three clusters agree on one
            // binding. The fourth column is left out because ComposedTransform fills it with
            // constants.
            const Matrix4 raw = Product(links[link].m_transform, links[link].m_link);
            const Matrix4 composed = ComposedTransform(cluster);
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(raw[r][c], composed[r][c], 1e-9) << "link " << link << " (" << r << ", " << c << ")";
                    EXPECT_NEAR(mesh[r][c], composed[r][c], 1e-9) << "link " << link << " (" << r << ", " << c << ")";
                }
            }
        }
    }
}

TEST_F(KFbxReaderFbxDeformersTest, EveryTestFileReadsWithTheClusterAndShapeCountsOfAnIndependentReader) {
    struct Column {
        const char* m_name;
        testsupport::ReferenceDifferences m_differences;
        bool m_clusters;
    };
    const testsupport::ReferenceDifferences kUnread = testsupport::FilesThatDoNotOpen();
    // Starts from the files that do not open and adds those whose shape count is expected to
    // differ. The cluster column uses the first list alone.
    testsupport::ReferenceDifferences shapes = kUnread;
    const char* const kRepeated = "the geometry holds its shapes by name: the second Morph and Back are refused";
    // The count of 2 in this table fits what the last test expects of zbrush_d20_6100_ascii.fbx,
    // which lists two shapes there.
    for (const char* file : {"synthetic_face_group_id_6100_ascii.fbx", "zbrush_d20_6100_ascii.fbx",
                             "zbrush_d20_6100_binary.fbx", "zbrush_d20_selection_set_6100_ascii.fbx"}) {
        shapes[file] = {"2", kRepeated};
    }
    const Column columns[] = {{"clusters", kUnread, true}, {"blend_channels", shapes, false}};
    for (const Column& column : columns) {
        SCOPED_TRACE(column.m_name);
        // An empty string is the expected result, so whatever the comparison reports is shown in
        // the failure message.
        EXPECT_EQ("", testsupport::CompareWithReference(
                          column.m_name, column.m_differences, [&](const std::filesystem::path& path) {
                              return testsupport::ReadTestFile(*m_manager, path, [&](KFbxScene& scene) {
                                  // Both columns count clusters and shapes in one call and pick
                                  // one of the pair. The number is returned as text, which is the
                                  // form the comparison takes.
                                  const std::pair<int, int> counts = testsupport::ClustersAndShapes(scene);
                                  return std::to_string(column.m_clusters ? counts.first : counts.second);
                              });
                          }));
    }
}

// Calls `visit(geometry, shape)` for each shape of each geometry of the scene's nodes.
template <typename Visit>
void ForEachShape(KFbxScene& scene, Visit visit) {
    // Walks the tree with an explicit stack. The last child is taken first, so nodes are not
    // visited in file order, but the shapes of one geometry are. A node without a geometry is
    // skipped by the loop condition, and a geometry held by two nodes would be visited once for
    // each.
    std::vector<KFbxNode*> pending{scene.GetRootNode()};
    while (!pending.empty()) {
        KFbxNode* node = pending.back();
        pending.pop_back();
        for (int c = 0; c < node->GetChildCount(); ++c) {
            pending.push_back(node->GetChild(c));
        }
        KFbxGeometry* geometry = node->GetGeometry();
        for (int i = 0; geometry && i < geometry->GetShapeCount(); ++i) {
            visit(*geometry, *geometry->GetShape(i));
        }
    }
}

// Builds one text per file with the mapping mode and the normal count of each shape, so a single
// comparison covers the number of shapes, their layout and their size. A shape without normals
// would add "none".
TEST_F(KFbxReaderFbxDeformersTest, TheShapesOfAFileWithCornerNormalsKeepCornerNormals) {
    // 24 corner normals on 8 points: each shape keeps the mesh's layout and count.
    for (const char* name : {"maya_blend_shape_cube_6100_ascii.fbx", "blender_279_shape_weights_6100_ascii.fbx"}) {
        SCOPED_TRACE(name);
        const std::string sum = testsupport::ReadTestFile(
            *m_manager, testsupport::TestDataDir() / "ufbx" / name, [](KFbxScene& scene) {
                std::string text;
                ForEachShape(scene, [&text](KFbxGeometry&, KFbxShape& shape) {
                    KFbxLayerElementNormal normals;
                    text += shape.GetShapeNormals(normals) ? std::to_string(normals.GetMappingMode()) + ":" +
                                                                 std::to_string(normals.GetDirectArray().GetCount()) + " "
                                                           : "none ";
                });
                return text;
            });
        const std::string corner = std::to_string(KFbxLayerElement::kByPolygonVertex) + ":24 ";
        // rfind from position 0 tests whether the name starts with "maya". That file is expected
        // to hold two shapes, the other one.
        EXPECT_EQ(std::string(name).rfind("maya", 0) == 0 ? corner + corner : corner, sum);
    }
}

// The composed answers of a read shape against what its own accessors give, as the file gives
// it: the points of its geometry moved, layer 0's normals. Appends the shape's point and normal
// counts (-1: no normals) to `answered`.
void ExpectAccessorsAnswerTheTarget(const KFbxGeometry& geometry, KFbxShape& shape, std::string& answered) {
    // These two are filled by the shape's composing getters, and everything below compares them
    // with what the shape's own accessors return.
    KArray<KFbxVector4> points;
    KFbxLayerElementNormal normals;
    EXPECT_TRUE(shape.GetShapeControlPoints(points));
    const bool hasNormals = shape.HasShapeNormals();
    EXPECT_EQ(hasNormals, shape.GetShapeNormals(normals));
    // A shape that moves points has as many as its geometry.
    EXPECT_TRUE(points.GetCount() == 0 || points.GetCount() == geometry.GetControlPointsCount());
    // The counts are asserted before the loop, since the loop indexes both sides by the same
    // number. Points and normals are compared exactly, because both come from one composition and
    // no rounding should separate them.
    ASSERT_EQ(points.GetCount(), shape.GetControlPointsCount());
    for (int p = 0; p < points.GetCount(); ++p) {
        ASSERT_EQ(points[p], shape.GetControlPoints()[p]) << p;
    }
    // A shape has one layer when it has normals and none otherwise. An element with no entries
    // still counts as having normals.
    ASSERT_EQ(hasNormals ? 1 : 0, shape.GetLayerCount());
    const KFbxLayerElementNormal* own = hasNormals ? std::as_const(*shape.GetLayer(0)).GetNormals() : nullptr;
    if (hasNormals) {
        ASSERT_NE(nullptr, own);
        EXPECT_EQ(normals.GetMappingMode(), own->GetMappingMode());
        EXPECT_EQ(normals.GetReferenceMode(), own->GetReferenceMode());
        ASSERT_EQ(normals.GetIndexArray().GetCount(), own->GetIndexArray().GetCount());
        ASSERT_EQ(normals.GetDirectArray().GetCount(), own->GetDirectArray().GetCount());
        for (int n = 0; n < normals.GetDirectArray().GetCount(); ++n) {
            ASSERT_EQ(normals.GetDirectArray()[n], own->GetDirectArray()[n]) << n;
        }
    }
    // One entry per shape, such as "8:24 " for 8 points and 24 corner normals. A failed ASSERT
    // above leaves the function before this, so a shape that does not match is missing from the
    // text.
    answered += std::to_string(shape.GetControlPointsCount()) + ":" +
                std::to_string(own ? own->GetDirectArray().GetCount() : -1) + " ";
}

// Every shape of every test file answers through its own accessors (control points, layer 0 and
// its normals) what its composed answers give.
TEST_F(KFbxReaderFbxDeformersTest, EveryShapeReadAnswersItsTargetThroughItsOwnAccessors) {
    // Directory iteration has no fixed order, so results are kept by file name. Files of the same
    // name in different folders would share one entry.
    std::map<std::string, std::string> answered;  // file -> each shape's point and normal counts
    int shapes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::TestDataDir())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".fbx") {
            continue;
        }
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        testsupport::ReadTestFile(*m_manager, entry.path(), [&](KFbxScene& scene) {
            ForEachShape(scene, [&](KFbxGeometry& geometry, KFbxShape& shape) {
                SCOPED_TRACE(shapes++);
                // The entry for a file is created here, by the first shape it holds, so the size
                // of the map counts the files with shapes and not the files read.
                ExpectAccessorsAnswerTheTarget(geometry, shape, answered[name]);
            });
            // The callback has to return a string; the checks were made inside it, so the result
            // is empty and not used.
            return std::string();
        });
    }
    // The committed files hold 15 shapes in 8 files (more when the files kept outside are there).
    EXPECT_GE(shapes, 15);
    // The size is checked before the lookups below, because indexing the map with a missing name
    // would add an entry and raise the count.
    EXPECT_GE(answered.size(), 8u);
    EXPECT_EQ("8:24 8:24 ", answered["maya_blend_shape_cube_6100_ascii.fbx"]);
    EXPECT_EQ("32:32 32:32 ", answered["max7_blend_cube_5000_binary.fbx"]);
    EXPECT_EQ("14:14 14:14 ", answered["zbrush_d20_6100_ascii.fbx"]);
}

}  // namespace

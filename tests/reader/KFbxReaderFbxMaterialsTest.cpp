// KFbxReaderFbx, shading: materials, textures and videos of both layouts, media clips and embedded media, duplicate merges, the test data's counts.
#include "reader/KFbxReaderFbx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "fbx/KFbxFile.h"
#include "reader/KFbxImage.h"
#include "reader/KFbxSceneFile.h"
#include "reader/KStreamOptions.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KPath.h"
#include "foundation/KProperty.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxLayer.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxVideo.h"
#include "tests/reader/TestFileRead.h"
#include "tests/support/GeneratedFbx.h"
#include "tests/support/ReferenceCounts.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

using Options = std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer>;

// Binary mode keeps line ends as they are on every platform, so the result can be compared byte
// for byte. A file that cannot be opened gives an empty string, which fails a comparison with
// non-empty content instead of throwing.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A version-6 file: `objects` inside "Objects", then `connections` inside "Connections".
std::string File6(const std::string& objects, const std::string& connections = "") {
    // Both arguments are pasted in unchecked, so each must end with a newline and close the blocks
    // it opens. Top-level fields such as "Takes" are not inserted here; a test appends them to the
    // returned string.
    return "; FBX 6.1.0 project file\nObjects: {\n" + objects + "}\nConnections: {\n" + connections + "}\n";
}

// A version-5 file: a mesh model "G" of one triangle with `body`, then `rest` at the top level.
std::string File5(const std::string& body, const std::string& rest = "") {
    // `rest` comes first in the file, so "Media" clips stand before the textures that name them.
    // The index -3 ends the polygon: the last vertex of a polygon is stored as -(index) - 1, so
    // 0,1,-3 is the triangle 0, 1, 2.
    return "; FBX 5.0.0 project file\n" + rest + "Model: \"Model::G\" {\nVertices: 0,0,0,1,0,0,0,1,0\n"
           "PolygonVertexIndex: 0,1,-3\n" + body + "}\n";
}

// Opens the field `name` with its first value `value` (none when null) and enters its block.
void OpenBlock(KFbxFile& file, const char* name, const char* value = nullptr) {
    file.FieldWriteBegin(name);
    // Null and "" differ here: null writes a field with no value, while "" would write one empty
    // string value.
    if (value) {
        file.FieldWriteS(value);
    }
    file.FieldWriteBlockBegin();
}

// Leaves `count` blocks opened by OpenBlock.
void CloseBlocks(KFbxFile& file, int count) {
    // Each round undoes one level in the opposite order to its opening: first the block, then the
    // field that holds it. Fields begun by hand with several values, such as the "Video" object
    // below, are closed by the same call.
    for (int i = 0; i < count; ++i) {
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

// A clip's "Version" (101) and "OriginalFormat", then its "Content" after `middle`.
template <typename Middle>
void WriteClipFields(KFbxFile& file, int originalFormat, const std::string& content, Middle middle) {
    file.FieldWriteStringField("Type", "Clip");
    // The list holds std::pair<const char*, int>, so both entries must have an int as second value
    // for the element type to be deduced.
    for (const auto& field : {std::make_pair("Version", 101), std::make_pair("OriginalFormat", originalFormat)}) {
        file.FieldWriteBegin(field.first);
        file.FieldWriteI(field.second);
        file.FieldWriteEnd();
    }
    // `middle` runs here so that the file names stand before "Content" in the record. It must
    // leave the clip's block as the current one, because "Content" is written straight into
    // whatever block is open.
    middle();
    file.FieldWriteBegin("Content");
    // The length is passed explicitly because the content may hold zero bytes, as TIFF data does.
    file.FieldWriteR(content.data(), static_cast<int>(content.size()));
    file.FieldWriteEnd();
}

// A binary version-6 file with one "Video" object whose "Path" property is `fileName`,
// embedding `content`.
void WriteVideoFile(const std::string& path, const std::string& fileName, int originalFormat,
                    const std::string& content) {
    KFbxFile file;
    // An ASSERT in a helper returns from the helper only. If the file cannot be created, the
    // calling test goes on and fails again when it opens the path.
    ASSERT_TRUE(file.Create(path.c_str(), true));
    OpenBlock(file, "Objects");
    file.FieldWriteBegin("Video");
    file.FieldWriteS("Video::clip");
    file.FieldWriteS("Clip");
    // The block is opened by hand because this field carries two values, the name and "Clip", and
    // OpenBlock writes at most one.
    file.FieldWriteBlockBegin();
    WriteClipFields(file, originalFormat, content, [&] {
        file.FieldWriteStringField("OriginalFilename", fileName.c_str());
        OpenBlock(file, "Properties60");
        file.FieldWriteBegin("Property");
        // The same four values as in the text form used by the other tests: property name, type, a
        // third string left empty, then the value itself.
        for (const char* value : {"Path", "KString", "", fileName.c_str()}) {
            file.FieldWriteS(value);
        }
        file.FieldWriteEnd();
        // Closes "Properties60" before the next field, so that "RelativeFilename" belongs to the
        // video and not to its property block.
        CloseBlocks(file, 1);
        // The relative name is fixed, whatever `fileName` is. A test that passes "clip.TIFF" and
        // reads back "scene.fbm/clip.TIFF" therefore shows that the relative name comes from the
        // extraction and not from this field.
        file.FieldWriteStringField("RelativeFilename", "clip.png");
    });
    // Two levels remain: the video object and "Objects".
    CloseBlocks(file, 2);
    ASSERT_TRUE(file.Close());
}

// A binary version-5 file: a "Media" clip embedding `content`, and a one-triangle model whose
// texture names the clip.
void WriteClip5File(const std::string& path, int originalFormat, const std::string& content) {
    KFbxFile file;
    // The third argument selects the version-5 layout; WriteVideoFile leaves it out to get a
    // version-6 file.
    ASSERT_TRUE(file.Create(path.c_str(), true, 5000));
    OpenBlock(file, "Media");
    OpenBlock(file, "Video");
    // Clips sit two levels down, in a "Video" field inside the "Video" field of "Media". The three
    // levels are closed together once the clip's fields are written.
    OpenBlock(file, "Video", "Video::Clip");
    WriteClipFields(file, originalFormat, content,
                    [&] { file.FieldWriteStringField("Filename", "C:/maps/clip.png"); });
    CloseBlocks(file, 3);
    OpenBlock(file, "Model", "Model::G");
    file.FieldWriteBegin("Vertices");
    for (double value : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0}) {
        file.FieldWriteD(value);
    }
    file.FieldWriteEnd();
    file.FieldWriteBegin("PolygonVertexIndex");
    for (int value : {0, 1, -3}) {
        file.FieldWriteI(value);
    }
    file.FieldWriteEnd();
    OpenBlock(file, "Texture", "Texture::Pic");
    // The texture has no file name of its own. Its "Media" value must match the clip's name
    // exactly, since that is how it gets the path of the extracted file.
    file.FieldWriteStringField("Media", "Video::Clip");
    CloseBlocks(file, 2);
    ASSERT_TRUE(file.Close());
}

// The bytes of a 2 x 1 RGB TIFF image.
std::string TiffBytes(const std::string& folder) {
    // The checks are EXPECT and not ASSERT because ASSERT needs a function returning void.
    KFbxImage image;
    EXPECT_TRUE(image.SetFormat(2, 1, true, 0, 3));
    for (int i = 0; i < 6; ++i) {
        // Two pixels of three channels make six bytes: 0, 10, 20, 30, 40, 50. The distinct values
        // let a test recognise the image after a conversion, for example by 50 at offset 5.
        image.GetPixels()[i] = static_cast<unsigned char>(10 * i);
    }
    const std::string path = folder + "/made.tif";
    EXPECT_TRUE(KFbxWriteTiffImage(path.c_str(), image, false));
    const std::string bytes = Slurp(path);
    // Removed at once so that the folder holds no image besides those a test puts there or the
    // reader extracts.
    fs::remove(path);
    return bytes;
}

// Holds one manager, one reader and the scene of the latest read. Tests of whole files go through
// Read or ReadPath; others read an empty file first and then call single steps of the reader on
// objects they build by hand.
class KFbxReaderFbxMaterialsTest : public ::testing::Test {
protected:
    // Writes `text` as the file `name` of the private folder and reads it into m_scene; `whole`
    // says whether the read is to succeed.
    void Read(const std::string& text, const std::string& name = "m.fbx", bool whole = true) {
        const std::string path = m_folder.Path() + "/" + name;
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before ReadPath opens it; a named stream would still hold the text in
        // its buffer.
        std::ofstream(path, std::ios::binary) << text;
        ReadPath(path, whole);
    }

    // The order is fixed: the options are taken from the opened file, and the read needs both them
    // and a scene. If an ASSERT fails, only this function returns, and m_scene keeps its former
    // value, which is null before the first read.
    void ReadPath(const std::string& path, bool whole = true) {
        ASSERT_TRUE(m_reader.FileOpen(path.c_str())) << m_reader.GetLastErrorString();
        Options options(m_reader.GetReadOptionsFromFile(nullptr, true));
        ASSERT_TRUE(options);
        // Every call makes a new scene and moves m_scene to it, while the manager stays the same.
        // A test that reads twice can therefore still find objects of the first read through the
        // manager.
        m_scene = m_manager->CreateScene();
        // An EXPECT, so that a test of a damaged file can go on and look at what was read in spite
        // of the failure.
        EXPECT_EQ(whole, m_reader.Read(m_scene, options.get())) << m_reader.GetLastErrorString();
    }

    // Null when the model was not read or carries no mesh, so tests check it before they go into
    // layers. The name is the one File5 writes; version-6 texts must call their model the same.
    KFbxMesh* Mesh() {
        KFbxNode* node = m_scene->GetRootNode()->FindChild("Model::G", true);
        return node ? node->GetMesh() : nullptr;
    }

    // The order of the members matters: the reader is built on the manager, so the manager is
    // declared first. Destruction runs the other way, so the reader goes before the folder its
    // file lies in and before the manager.
    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    testsupport::TempFolder m_folder;
    KFbxReaderFbx m_reader{m_manager.get(), nullptr};
    KFbxScene* m_scene = nullptr;
};

// ---- materials ---------------------------------------------------------------------------

TEST_F(KFbxReaderFbxMaterialsTest, AVersion6MaterialKeepsItsPropertiesSoLinksToThemArrive) {
    // The links are listed in the order a reader meets them: model to scene, material to model,
    // texture to a property of the material. "DiffuseColor" is a property apart from "Diffuse",
    // and the last link can arrive only if the material has an entry of that name.
    Read(File6("Model: \"Model::G\", \"Mesh\" {\nVertices: 0,0,0,1,0,0,0,1,0\nPolygonVertexIndex: 0,1,-3\n"
               "LayerElementMaterial: 0 {\nMappingInformationType: \"AllSame\"\n"
               "ReferenceInformationType: \"IndexToDirect\"\nMaterials: 0\n}\n"
               "Layer: 0 {\nLayerElement: {\nType: \"LayerElementMaterial\"\nTypedIndex: 0\n}\n}\n}\n"
               "Material: \"Material::Red\", \"\" {\nShadingModel: \"LamBert\"\nMultiLayer: 1\nProperties60: {\n"
               "Property: \"Diffuse\", \"Vector3D\", \"\",1,0,0\n"
               "Property: \"Opacity\", \"double\", \"\",0.25\n"
               "Property: \"DiffuseColor\", \"Color\", \"A\",1,0,0\n}\n}\n"
               "Material: \"Material::Plain\", \"\" {\n}\n"
               "Texture: \"Texture::T\", \"\" {\nFileName: \"t.png\"\n}\n",
               "Connect: \"OO\", \"Model::G\", \"Model::Scene\"\n"
               "Connect: \"OO\", \"Material::Red\", \"Model::G\"\n"
               "Connect: \"OP\", \"Texture::T\", \"Material::Red\", \"DiffuseColor\"\n"));
    KFbxMaterial* red = m_manager->FindMaterial("Red");
    ASSERT_NE(nullptr, red);
    // The file says "LamBert"; the shading model is kept in lower case.
    EXPECT_STREQ("lambert", red->GetShadingModel());
    EXPECT_TRUE(red->GetMultiLayer());
    EXPECT_DOUBLE_EQ(1.0, red->GetDiffuse().m_red);
    EXPECT_DOUBLE_EQ(0.0, red->GetDiffuse().m_green);
    EXPECT_DOUBLE_EQ(0.25, red->GetOpacity());
    // A material without a "ShadingModel" field keeps the default. That differs from a field
    // present but empty, which sets an empty name, as the test of short fields checks.
    EXPECT_STREQ("phong", m_manager->FindMaterial("Plain")->GetShadingModel());
    // The entry the material's set lacked was made on it, and the texture's link reached it.
    KProperty* diffuseColor = red->GetPropertyHandler()->FindPropertyByName("DiffuseColor");
    ASSERT_NE(nullptr, diffuseColor);
    // The link runs between the property and the texture's property handler, not the texture
    // object itself, so the handler is what has to be asked for.
    EXPECT_TRUE(diffuseColor->IsConnectedSrc(m_manager->FindTexture("T")->GetPropertyHandler()));
    EXPECT_NE(nullptr, red->FindUserPropertyByProperty(diffuseColor));
    // The material joined the layer of its node, and is no child of it.
    ASSERT_NE(nullptr, Mesh());
    EXPECT_EQ(0, Mesh()->GetNode()->GetChildCount());
    // Counts nodes at all depths. A result of one shows that neither the materials nor the texture
    // was turned into a node of the scene.
    EXPECT_EQ(1, m_scene->GetRootNode()->GetChildCount(true));
    EXPECT_EQ(red, Mesh()->GetLayer(0)->GetMaterials()->GetDirectArray()[0]);
}

TEST_F(KFbxReaderFbxMaterialsTest, LaterExportersColoursAndFactorsStandInForTheOlderPropertiesTheyLack) {
    // A block with only the later properties, one whose colours have no factor, one in the older
    // form of a field per property, and ones holding both kinds: the older ones they hold win,
    // and an older one missing after all the others is still derived.
    const std::string later = "Property: \"AmbientColor\", \"ColorRGB\", \"\",1,0,0\n"
                              "Property: \"AmbientFactor\", \"double\", \"\",0.5\n"
                              "Property: \"DiffuseColor\", \"Color\", \"A\",0,0,1\n"
                              "Property: \"DiffuseFactor\", \"Number\", \"A\",0.25\n"
                              "Property: \"SpecularColor\", \"ColorRGB\", \"\",1,1,1\n"
                              "Property: \"SpecularFactor\", \"double\", \"\",0.75\n"
                              "Property: \"EmissiveColor\", \"ColorRGB\", \"\",0.5,0.5,0\n"
                              "Property: \"EmissiveFactor\", \"double\", \"\",2\n"
                              "Property: \"ShininessExponent\", \"double\", \"\",32\n"
                              "Property: \"TransparencyFactor\", \"double\", \"\",0.25\n";
    // Every older one but "Opacity", after the later ones.
    const std::string older = "Property: \"Ambient\", \"ColorRGB\", \"\",0,1,0\n"
                              "Property: \"Diffuse\", \"ColorRGB\", \"\",1,1,0\n"
                              "Property: \"Specular\", \"ColorRGB\", \"\",0,0,0\n"
                              "Property: \"Emissive\", \"ColorRGB\", \"\",0,0,1\n"
                              "Property: \"Shininess\", \"double\", \"\",64\n";
    // The names say which case each block is. "Both" and "Partial" hold the later properties first
    // and the older ones after them, so a reader that let the first or the later kind win would
    // give wrong colours. They differ in "Opacity" alone.
    Read(File6("Material: \"Material::Later\", \"\" {\nProperties60: {\n" + later + "}\n}\n"
               "Material: \"Material::NoFactor\", \"\" {\nProperties60: {\n"
               "Property: \"DiffuseColor\", \"ColorRGB\", \"\",1,0,0\n}\n}\n"
               "Material: \"Material::Fields\", \"\" {\nProperties60: {\n"
               "DiffuseColor: \"ColorRGB\", \"\",0,1,0\nDiffuseFactor: \"double\", \"\",0.5\n}\n}\n"
               "Material: \"Material::Both\", \"\" {\nProperties60: {\n" + later + older +
               "Property: \"Opacity\", \"double\", \"\",0.5\n}\n}\n"
               "Material: \"Material::Partial\", \"\" {\nProperties60: {\n" + later + older + "}\n}\n"));
    struct Expected {
        const char* m_name;
        KFbxColor m_ambient, m_diffuse, m_specular, m_emissive;
        double m_shininess, m_opacity;
    };
    // A fresh material supplies the defaults for settings a block does not mention, so the table
    // does not repeat their values. It is created after the read and has no part in it.
    const KFbxMaterial* plain = m_manager->CreateMaterial("Plain");
    // For "Later", colour times factor gives ambient 1 * 0.5 = 0.5, diffuse 1 * 0.25 = 0.25,
    // specular 0.75 and emissive 0.5 * 2 = 1. Shininess is the exponent over 128, 32 / 128 = 0.25,
    // and opacity is 1 - 0.25 = 0.75. "NoFactor" shows that a missing factor counts as 1. "Both"
    // takes shininess 64 / 128 = 0.5 and its own opacity 0.5, while "Partial" lacks "Opacity" and
    // still derives 0.75.
    const Expected expected[] = {
        {"Later", {0.5, 0, 0}, {0, 0, 0.25}, {0.75, 0.75, 0.75}, {1, 1, 0}, 32.0 / 128.0, 0.75},
        {"NoFactor", plain->GetAmbient(), {1, 0, 0}, plain->GetSpecular(), plain->GetEmissive(), plain->GetShininess(),
         plain->GetOpacity()},
        {"Fields", plain->GetAmbient(), {0, 0.5, 0}, plain->GetSpecular(), plain->GetEmissive(), plain->GetShininess(),
         plain->GetOpacity()},
        {"Both", {0, 1, 0}, {1, 1, 0}, {0, 0, 0}, {0, 0, 1}, 0.5, 0.5},
        {"Partial", {0, 1, 0}, {1, 1, 0}, {0, 0, 0}, {0, 0, 1}, 0.5, 0.75},
    };
    // Compares red, green and blue with an absolute tolerance, since products such as 0.5 * 0.5
    // pass through the reader's own arithmetic. A NaN in a channel makes the result false.
    auto near = [](const KFbxColor& a, const KFbxColor& b) {
        return std::abs(a.m_red - b.m_red) < 1e-6 && std::abs(a.m_green - b.m_green) < 1e-6 &&
               std::abs(a.m_blue - b.m_blue) < 1e-6;
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.m_name);
        const KFbxMaterial* material = m_manager->FindMaterial(e.m_name);
        // Stops the whole test when one material is missing, because the checks after it use the
        // pointer.
        ASSERT_NE(nullptr, material);
        EXPECT_TRUE(near(e.m_ambient, material->GetAmbient()));
        EXPECT_TRUE(near(e.m_diffuse, material->GetDiffuse()));
        EXPECT_TRUE(near(e.m_specular, material->GetSpecular()));
        EXPECT_TRUE(near(e.m_emissive, material->GetEmissive()));
        EXPECT_NEAR(e.m_shininess, material->GetShininess(), 1e-6);
        EXPECT_NEAR(e.m_opacity, material->GetOpacity(), 1e-6);
    }
}

TEST_F(KFbxReaderFbxMaterialsTest, AVersion5MaterialIsReadIntoLayerZero) {
    // The values are chosen so that each checked channel is unlike its neighbours, which would
    // expose a colour read in the wrong order. The second material has neither a "Material::"
    // prefix nor any field.
    Read(File5("Material: \"Material::Clouds\" {\nShadingModel: \"Phong\"\nAmbient: 0.5,0.25,0\n"
               "Diffuse: 1,0.5,0\nSpecular: 0,0,1\nEmissive: 0.125,0,0\nShininess: 64\nReflectivity: 2\n"
               "Alpha: 0.5\n}\nMaterial: \"Second\" {\n}\n"));
    ASSERT_NE(nullptr, Mesh());
    const KFbxLayerElementMaterial* element = Mesh()->GetLayer(0)->GetMaterials();
    ASSERT_NE(nullptr, element);
    // Both materials of the model land in the direct array of the one element, in file order.
    ASSERT_EQ(2, element->GetDirectArray().GetCount());
    const KFbxMaterial* material = element->GetDirectArray()[0];
    EXPECT_STREQ("Material::Clouds", material->GetName());
    // The file names it plain "Second"; the prefix is added when the material gets its name.
    EXPECT_STREQ("Material::Second", element->GetDirectArray()[1]->GetName());
    EXPECT_STREQ("phong", material->GetShadingModel());
    EXPECT_DOUBLE_EQ(0.25, material->GetAmbient().m_green);
    EXPECT_DOUBLE_EQ(0.5, material->GetDiffuse().m_green);
    EXPECT_DOUBLE_EQ(1.0, material->GetSpecular().m_blue);
    EXPECT_DOUBLE_EQ(0.125, material->GetEmissive().m_red);
    // A section of version 5000 keeps shininess as a percentage.
    EXPECT_NEAR(0.64, material->GetShininess(), 1e-6);
    // The file holds 2, and the getter gives the upper limit of 1.
    EXPECT_DOUBLE_EQ(1.0, material->GetReflectivity());
    // This layout stores opacity under the field "Alpha".
    EXPECT_DOUBLE_EQ(0.5, material->GetOpacity());
}

// ---- textures ----------------------------------------------------------------------------

TEST_F(KFbxReaderFbxMaterialsTest, AVersion6TextureReadsNamesPropertiesAndSwappedPairs) {
    // The object is declared as "Texture::T" but its "TextureName" field says "Texture::Renamed",
    // and the latter wins. The second texture differs from the first only in the letter case of
    // its alpha source, to show that such words must match exactly.
    Read(File6("Texture: \"Texture::T\", \"\" {\nTextureName: \"Texture::Renamed\"\nFileName: \"C:/a/t.png\"\n"
               "RelativeFilename: \"t.png\"\nMedia: \"Video::V\"\nProperties60: {\n"
               "Property: \"Texture alpha\", \"Number\", \"A\",0.5\nProperty: \"UVSet\", \"KString\", \"\", \"map1\"\n}\n"
               "ModelUVTranslation: 2,3\nModelUVScaling: 4,5\nTexture_Alpha_Source: \"Alpha_Black\"\n"
               "Cropping: 1,2,3,4\n}\n"
               "Texture: \"Texture::U\", \"\" {\nTexture_Alpha_Source: \"alpha_black\"\n}\n"));
    KFbxTexture* texture = m_manager->FindTexture("Renamed");
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("C:/a/t.png", texture->GetFileName());
    EXPECT_STREQ("t.png", texture->GetRelativeFileName());
    EXPECT_STREQ("Video::V", texture->GetMediaName().Buffer());
    EXPECT_DOUBLE_EQ(0.5, texture->GetDefaultAlpha());
    // This one is checked as an entry of the property handler, because it is the presence of the
    // property that matters here, not a setting behind a getter.
    EXPECT_NE(nullptr, texture->GetPropertyHandler()->FindPropertyByName("UVSet"));
    // The two numbers of a UV pair are stored in reverse: "2,3" gives 3 at index 0 and 2 at index
    // 1. The scaling "4,5" likewise becomes 5 and 4.
    EXPECT_DOUBLE_EQ(3.0, texture->GetUVTranslation()[0]);
    EXPECT_DOUBLE_EQ(2.0, texture->GetUVTranslation()[1]);
    EXPECT_DOUBLE_EQ(5.0, texture->GetUVScaling()[0]);
    EXPECT_DOUBLE_EQ(4.0, texture->GetUVScaling()[1]);
    EXPECT_EQ(2, texture->GetAlphaSource());
    // Cropping is reversed as well: the values 1,2,3,4 go to bottom, right, top and left.
    EXPECT_EQ(4, texture->GetCroppingLeft());
    EXPECT_EQ(3, texture->GetCroppingTop());
    EXPECT_EQ(2, texture->GetCroppingRight());
    EXPECT_EQ(1, texture->GetCroppingBottom());
    // "alpha_black" matches no entry of the table, so the setting stays 0 rather than becoming 2.
    EXPECT_EQ(0, m_manager->FindTexture("U")->GetAlphaSource());
    // Registered under the name it ends with.
    EXPECT_EQ(texture->GetPropertyHandler(), m_reader.GetSceneFile()->FindObject("Texture::Renamed"));
}

// One version-5 texture field per row: what it sets, read back through a getter.
TEST_F(KFbxReaderFbxMaterialsTest, Version5TextureFieldsFollowTheirTables) {
    // Rows in pairs show both sides of a rule. "UV" is found and "uv" is not; "Other" falls back
    // to 0; an alpha of 2 is limited to 1 and one of -1 to 0, while no field at all leaves 1. A
    // new row needs text for the texture's block, a getter and the text it should give.
    const struct {
        const char* fields;
        // A plain function pointer, so the lambdas in the table must capture nothing. Each turns
        // its setting into text, which lets numbers, pairs and names share one column;
        // std::to_string writes a double with six decimals, hence "1.000000".
        std::string (*get)(const KFbxTexture&);
        const char* expected;
    } cases[] = {
        {"Texture_Mapping_Type: \"UV\"", [](const KFbxTexture& t) { return std::to_string(t.GetMappingType()); }, "6"},
        {"Texture_Mapping_Type: \"uv\"", [](const KFbxTexture& t) { return std::to_string(t.GetMappingType()); }, "0"},
        {"Texture_Mapping_Type: \"Box\"", [](const KFbxTexture& t) { return std::to_string(t.GetMappingType()); }, "4"},
        {"Texture_Planar_Mapping_Normal: \"Z\"",
         [](const KFbxTexture& t) { return std::to_string(t.GetPlanarMappingNormal()); }, "2"},
        {"TextureUse: \"LightMap\"", [](const KFbxTexture& t) { return std::to_string(t.GetTextureUse()); }, "2"},
        {"TextureUse: \"Other\"", [](const KFbxTexture& t) { return std::to_string(t.GetTextureUse()); }, "0"},
        {"TextureAlpha: 2", [](const KFbxTexture& t) { return std::to_string(t.GetDefaultAlpha()); }, "1.000000"},
        {"TextureAlpha: -1", [](const KFbxTexture& t) { return std::to_string(t.GetDefaultAlpha()); }, "0.000000"},
        {"", [](const KFbxTexture& t) { return std::to_string(t.GetDefaultAlpha()); }, "1.000000"},
        {"Cropping: 1,2,3,4",
         [](const KFbxTexture& t) {
             // Joined as left, top, right, bottom, so a file order of 1,2,3,4 reads "4321" after
             // the reversal.
             return std::to_string(t.GetCroppingLeft()) + std::to_string(t.GetCroppingTop()) +
                    std::to_string(t.GetCroppingRight()) + std::to_string(t.GetCroppingBottom());
         },
         "4321"},
        {"ModelUVScaling: 2,3",
         [](const KFbxTexture& t) { return std::to_string(t.GetUVScaling()[0]) + " " + std::to_string(t.GetUVScaling()[1]); },
         "3.000000 2.000000"},
        {"Translation: 0.5,0.25\nRotation: 10,20,30\nScaling: 2,4",
         [](const KFbxTexture& t) {
             // Takes one component from each field: the second translation value 0.25, the third
             // rotation value 30 and the first scaling value 2. These are in file order, unlike
             // the pairs of "ModelUVScaling".
             return std::to_string(t.GetTranslationV()) + " " + std::to_string(t.GetRotationW()) + " " +
                    std::to_string(t.GetScaleU());
         },
         "0.250000 30.000000 2.000000"},
        {"SwapUV: 1\nMedia: \"Video::Clip\"",
         [](const KFbxTexture& t) { return std::to_string(t.GetSwapUV()) + std::string(t.GetMediaName().Buffer()); },
         "1Video::Clip"},
        {"MaterialMode: 1", [](const KFbxTexture& t) { return std::to_string(t.GetMaterialUse()); }, "1"},
        {"Texture_Alpha_Source: \"RGB_Intensity\"",
         [](const KFbxTexture& t) { return std::to_string(t.GetAlphaSource()); }, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        // Each row gets its own manager. With a shared one, FindTexture("Pic") could return the
        // texture of an earlier row, since all rows use the same name and the same file path.
        auto manager = std::unique_ptr<KFbxManager>(KFbxManager::Create());
        KFbxReaderFbx reader(manager.get(), nullptr);
        const std::string path = m_folder.Path() + "/t5.fbx";
        std::ofstream(path, std::ios::binary) << File5(std::string("Texture: \"Texture::Pic\" {\n") + c.fields + "\n}\n");
        ASSERT_TRUE(reader.FileOpen(path.c_str()));
        Options options(reader.GetReadOptionsFromFile(nullptr, true));
        KFbxScene* scene = manager->CreateScene();
        ASSERT_TRUE(reader.Read(scene, options.get()));
        const KFbxTexture* texture = manager->FindTexture("Pic");
        ASSERT_NE(nullptr, texture);
        // One side is a std::string, so this compares the characters and not the pointers.
        EXPECT_EQ(c.expected, c.get(*texture));
        // A mesh without texture layers gets its textures on layer 0.
        KFbxMesh* mesh = scene->GetRootNode()->FindChild("Model::G", true)->GetMesh();
        EXPECT_EQ(texture, mesh->GetLayer(0)->GetTextures()->GetDirectArray()[0]);
    }
}

// Fields cut short or of the wrong kind leave what they would set as it was; nothing is read
// past a field's values.
TEST_F(KFbxReaderFbxMaterialsTest, ShortOrOddFieldsLeaveTheirSettingsAlone) {
    // The read is expected to return false, because of the word in "MultiLayer". The objects are
    // nevertheless in the manager afterwards, which is what lets the rest of the test look at
    // them.
    Read(File6("Texture: \"Texture::T\", \"\" {\nCropping: 1,2,3\nModelUVScaling: 7\nModelUVTranslation:\n"
               "Texture_Alpha_Source: 5\nFileName: \"\"\n}\n"
               "Material: \"Material::M\", \"\" {\nShadingModel: \nMultiLayer: \"yes\"\n}\n"
               "Video: \"Video::V\", \"Clip\" {\nVersion: 101\nOriginalFormat: 0\nContent: \n}\n"),
         "m.fbx", false);
    // A word where a number is read is damage, told once the rest is read.
    EXPECT_NE(std::string::npos, std::string(m_reader.GetLastErrorString())
                                     .find("record \"MultiLayer\": a word (\"yes\") where a number is expected"))
        << m_reader.GetLastErrorString();
    const KFbxTexture* texture = m_manager->FindTexture("T");
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(0, texture->GetCroppingLeft());
    // The more telling of the two checks: the first value of the field belongs to the bottom, so a
    // reader that applied the three values it found would leave 1 here, while the left side would
    // still be 0.
    EXPECT_EQ(0, texture->GetCroppingBottom());
    // Index 0 takes the second number of the pair, the one missing here. A reader that went on
    // with 0 for a missing value would leave 0 instead of the default 1.
    EXPECT_DOUBLE_EQ(1.0, texture->GetUVScaling()[0]);
    EXPECT_DOUBLE_EQ(0.0, texture->GetUVTranslation()[1]);
    EXPECT_EQ(0, texture->GetAlphaSource());
    EXPECT_STREQ("", texture->GetFileName());
    // A "ShadingModel" field without a value sets an empty name, whereas a material without the
    // field keeps "phong".
    EXPECT_STREQ("", m_manager->FindMaterial("M")->GetShadingModel());
    const KFbxVideo* video = m_manager->FindVideo("V");
    ASSERT_NE(nullptr, video);
    // Null, not an empty string: this video was given no file name at all.
    EXPECT_EQ(nullptr, video->GetFileName());
    // A video naming no file extracts nothing: no media folder is made.
    EXPECT_FALSE(fs::exists(fs::path(m_folder.Path()) / "m.fbm"));

    // Version 5: a material or texture field without a block keeps its name only; a clip
    // without a block is no clip.
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    const std::string path = m_folder.Path() + "/five.fbx";
    // The first "Video" entry has a name but no block, and the second has a block but an empty
    // name, so the clip list is tested with both odd forms at once.
    std::ofstream(path, std::ios::binary)
        << File5("Material: \"Material::Bare\"\nTexture: \"Texture::Bare\"\n",
                 "Media: {\nVideo: {\nVideo: \"Video::Clip\"\nVideo: \"\" {\nType: \"Clip\"\nFilename: \"x.png\"\n}\n}\n}\n");
    // ReadTestFile hands back the text of the callback when the read gets that far, so any other
    // text appears as the difference in the message.
    EXPECT_EQ("read", testsupport::ReadTestFile(*manager, path, [](KFbxScene&) { return std::string("read"); }));
    EXPECT_NE(nullptr, manager->FindMaterial("Bare"));
    EXPECT_NE(nullptr, manager->FindTexture("Bare"));
}

// ---- version-5 texture layers now that textures are read -----------------------------------

class KFbxReaderFbxTextureLayersTest : public KFbxReaderFbxMaterialsTest {
protected:
    // Opens `rest` (top-level fields of a 5.x file) and reads its "Texture" fields as the
    // textures of a three-triangle mesh.
    KFbxMesh* OpenWithTextures(const std::string& rest) {
        // Runs the first steps of a read one at a time instead of calling Read: open, select the
        // main section, settle the layout, then read the textures. The order matters, since each
        // step relies on the one before it. The position is left in the main section, from where a
        // test can enter a field of `rest`.
        const std::string path = m_folder.Path() + "/layers.fbx";
        std::ofstream(path, std::ios::binary) << "; FBX 5.0.0 project file\nTexture: \"A\" {\n}\nTexture: \"B\" {\n}\n" + rest;
        // EXPECT, as the function returns a value and so cannot use ASSERT.
        EXPECT_TRUE(m_reader.FileOpen(path.c_str()));
        EXPECT_TRUE(m_reader.GetSceneFile()->SelectMainSection());
        m_reader.DetectLayout(false);
        KFbxMesh* mesh = m_manager->CreateMesh();
        // Three polygons, to match the three texture ids in the test below. They share the corner
        // indices 0, 1, 2; only the number of polygons counts here.
        for (int p = 0; p < 3; ++p) {
            mesh->BeginPolygon();
            for (int c = 0; c < 3; ++c) {
                mesh->AddPolygonVertex(c);
            }
            mesh->EndPolygon();
        }
        // Builds the list of textures that ids and indices refer to later: "A" is number 0 and "B"
        // number 1.
        m_reader.ReadTextures5(*mesh);
        return mesh;
    }
};

TEST_F(KFbxReaderFbxTextureLayersTest, APerPolygonTextureIdOutsideTheListGivesMinusOneAndFalse) {
    // Of the three ids, 1 names "B", 5 lies past the list of two, and -1 names nothing.
    KFbxMesh* mesh = OpenWithTextures("LayerTextureInfo: {\nTextureMode: 6\nTextureId: 1,5,-1\n}\n");
    KFbxSceneFile& file = *m_reader.GetSceneFile();
    ASSERT_TRUE(file.FieldReadBegin("LayerTextureInfo"));
    // ReadLayerTextureInfo reads from the current block, so the test has to enter the field and
    // its block first.
    ASSERT_TRUE(file.FieldReadBlockBegin());
    const int layer = mesh->CreateLayer();
    // False reports the bad id, yet the element is still built and set on the layer, as the next
    // checks show.
    EXPECT_FALSE(m_reader.ReadLayerTextureInfo(*mesh, layer));
    const KFbxLayerElementTexture* element = mesh->GetLayer(layer)->GetTextures();
    ASSERT_NE(nullptr, element);
    // The direct array holds just the textures in use. "B" is number 1 in the reader's list but
    // the first here, so the file's id 1 becomes index 0.
    ASSERT_EQ(1, element->GetDirectArray().GetCount());
    EXPECT_STREQ("Texture::B", element->GetDirectArray()[0]->GetName());
    ASSERT_EQ(3, element->GetIndexArray().GetCount());
    // The index array keeps one entry for each polygon even where the id was bad. Dropping those
    // entries would shift the textures of the polygons after them.
    EXPECT_EQ(0, element->GetIndexArray()[0]);
    EXPECT_EQ(-1, element->GetIndexArray()[1]);
    EXPECT_EQ(-1, element->GetIndexArray()[2]);
}

TEST_F(KFbxReaderFbxTextureLayersTest, FixingOldLayersSkipsIndicesPastTheList) {
    KFbxMesh* mesh = OpenWithTextures("");
    // Layer 0 gets the indices 1 and 1000000, layer 1 gets 0 and 1000000. Neither has a direct
    // array yet, which is the state the step under test has to repair. Growing the array to the
    // largest index would make a million entries, so the second index checks the limit.
    int layers[2];
    for (int l = 0; l < 2; ++l) {
        auto* element = new KFbxLayerElementTexture;
        element->SetReferenceMode(KFbxLayerElement::kIndexToDirect);
        element->GetIndexArray().Add(l == 0 ? 1 : 0);
        element->GetIndexArray().Add(1000000);
        layers[l] = mesh->CreateLayer();
        mesh->GetLayer(layers[l])->SetTextures(element);
    }
    m_reader.FixTextureLayerIndices(*mesh);
    // Index 1 fills the direct array up to the list's second texture; the huge one adds nothing.
    const KArray<KFbxTexture*>& first = mesh->GetLayer(layers[0])->GetTextures()->GetDirectArray();
    ASSERT_EQ(2, first.GetCount());
    EXPECT_STREQ("Texture::A", first[0]->GetName());
    EXPECT_STREQ("Texture::B", first[1]->GetName());
    // The highest usable index of this layer is 0, so one texture is enough.
    EXPECT_EQ(1, mesh->GetLayer(layers[1])->GetTextures()->GetDirectArray().GetCount());
}

// ---- version-5 media clips ---------------------------------------------------------------

TEST_F(KFbxReaderFbxMaterialsTest, Version5ClipsNameTheirTexturesFilesAndTheFirstClipOfANameWins) {
    // The file is created at the place the relative name points to, so that the search has
    // something to find. "C:/gone/found.png" is a path that should not exist.
    fs::create_directories(m_folder.Path() + "/maps");
    std::ofstream(m_folder.Path() + "/maps/found.png") << "png";
    const std::string media =
        "Media: {\nVideo: {\n"
        "Video: \"Video::Clip\" {\nType: \"Clip\"\nFilename: \"C:/gone/found.png\"\nRelativeFilename: \"maps/found.png\"\n}\n"
        "Video: \"Video::Clip\" {\nType: \"Clip\"\nFilename: \"second.png\"\n}\n"
        "Video: \"Video::Other\" {\nType: \"Clip\"\nFilename: \"other.png\"\n}\n"
        "Video: \"Video::NoClip\" {\nType: \"clip\"\nFilename: \"no.png\"\n}\n"
        "}\n}\n";
    // Each texture tests one outcome: "A" names a clip that occurs twice, "B" a clip whose file is
    // nowhere, and "C" an entry whose type is "clip" in lower case, which does not count as a
    // clip.
    Read(File5("Texture: \"Texture::A\" {\nMedia: \"Video::Clip\"\n}\nTexture: \"Texture::B\" {\nMedia: \"Video::Other\"\n}\n"
               "Texture: \"Texture::C\" {\nMedia: \"Video::NoClip\"\n}\n",
               media));
    // The named file is gone: the relative name joined with the file's folder exists.
    EXPECT_EQ(fs::path(m_folder.Path() + "/maps/found.png"), fs::path(m_manager->FindTexture("A")->GetFileName()));
    // The relative name is passed on as the file has it, with the folder joined to the full name
    // only.
    EXPECT_STREQ("maps/found.png", m_manager->FindTexture("A")->GetRelativeFileName());
    // Neither exists: the name joined with the folder.
    EXPECT_EQ(fs::path(m_folder.Path() + "/other.png"), fs::path(m_manager->FindTexture("B")->GetFileName()));
    // The entry it names was not taken as a clip, so the texture stays without a file, and this is
    // no error for the read.
    EXPECT_STREQ("", m_manager->FindTexture("C")->GetFileName());
}

// Hundreds of clips and textures naming them, with clips of one name twice (the first wins),
// a clip that names no file before one of its name that does (the second counts), and names
// that differ in letter case (no match): every texture takes the path a pass over the clips in
// order would give it.
TEST_F(KFbxReaderFbxMaterialsTest, ManyClipsGiveEachTextureThePathOfTheFirstClipOfItsName) {
    std::string media = "Media: {\nVideo: {\nVideo: \"Video::Empty\" {\nType: \"Clip\"\n}\n";
    std::string textures;
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        media += "Video: \"Video::V" + n + "\" {\nType: \"Clip\"\nFilename: \"v" + n + ".png\"\n}\n";
        // Every third name gets a second clip with another file, 100 in all. If the last clip won,
        // T0 would get "late0.png" instead of "v0.png".
        if (i % 3 == 0) {
            media += "Video: \"Video::V" + n + "\" {\nType: \"Clip\"\nFilename: \"late" + n + ".png\"\n}\n";
        }
        textures += "Texture: \"Texture::T" + n + "\" {\nMedia: \"Video::V" + n + "\"\n}\n";
    }
    // The second "Empty" clip comes after all the others, so a lookup that settled on the first
    // clip of the name would find no file.
    media += "Video: \"Video::Empty\" {\nType: \"Clip\"\nFilename: \"empty.png\"\n}\n}\n}\n";
    textures += "Texture: \"Texture::E\" {\nMedia: \"Video::Empty\"\n}\nTexture: \"Texture::Case\" {\nMedia: \"video::v1\"\n}\n";
    Read(File5(textures, media));
    // None of these files exists, so each path is the file's folder joined with the clip's file
    // name.
    for (int i = 0; i < 300; ++i) {
        const KFbxTexture* texture = m_manager->FindTexture(("T" + std::to_string(i)).c_str());
        ASSERT_NE(nullptr, texture) << i;
        EXPECT_EQ(fs::path(m_folder.Path() + "/v" + std::to_string(i) + ".png"), fs::path(texture->GetFileName())) << i;
    }
    EXPECT_EQ(fs::path(m_folder.Path() + "/empty.png"), fs::path(m_manager->FindTexture("E")->GetFileName()));
    EXPECT_STREQ("", m_manager->FindTexture("Case")->GetFileName());
    // The 300 numbered textures plus "E" and "Case". A texture whose clip is not found still takes
    // its place in the layer.
    EXPECT_EQ(302, Mesh()->GetLayer(0)->GetTextures()->GetDirectArray().GetCount());
}

TEST(KFbxReaderFbxMedia, FindMediaNameIsExactAndResolvingPrefersExistingFiles) {
    // With "b" at positions 1 and 2 the first position is returned. A name in other letter case
    // and a null name both give -1, so callers need no null check of their own.
    EXPECT_EQ(1, KFbxReaderFbx::FindMediaName("b", {"a", "b", "b"}));
    EXPECT_EQ(-1, KFbxReaderFbx::FindMediaName("B", {"a", "b"}));
    EXPECT_EQ(-1, KFbxReaderFbx::FindMediaName(nullptr, {"a"}));
}

// ---- embedded media ----------------------------------------------------------------------

TEST_F(KFbxReaderFbxMaterialsTest, EmbeddedContentOfTheOriginalFormatIsExtractedBesideTheFile) {
    const std::string path = m_folder.Path() + "/scene.fbx";
    // With 1 as the original format the bytes are stored as they are, so they need not be an image
    // at all.
    WriteVideoFile(path, "C:/maps/clip.png", 1, "png bytes");
    ReadPath(path);
    KFbxVideo* video = m_manager->FindVideo("clip");
    ASSERT_NE(nullptr, video);
    // The folder takes the name of the FBX file with ".fbm" in place of ".fbx". The file in it
    // takes the last part of the path in the video, so "C:/maps/" plays no part.
    const fs::path extracted = fs::path(m_folder.Path()) / "scene.fbm" / "clip.png";
    EXPECT_EQ(extracted, fs::path(video->GetFileName()));
    EXPECT_STREQ("scene.fbm/clip.png", video->GetRelativeFileName());
    EXPECT_EQ("png bytes", Slurp(extracted));
}

TEST_F(KFbxReaderFbxMaterialsTest, EmbeddedTiffContentBecomesATifFileWhoseRelativeNameIsCleared) {
    const std::string path = m_folder.Path() + "/scene.fbx";
    const std::string tiff = TiffBytes(m_folder.Path());
    // A format of 0 marks the content as a TIFF made from the picture, although the name ends in
    // ".png". The reader extracts it, reads it as a TIFF, writes it as "clip.tif" and removes
    // "clip.png".
    WriteVideoFile(path, "C:/maps/clip.png", 0, tiff);
    ReadPath(path);
    KFbxVideo* video = m_manager->FindVideo("clip");
    ASSERT_NE(nullptr, video);
    const fs::path media = fs::path(m_folder.Path()) / "scene.fbm";
    EXPECT_EQ(media / "clip.tif", fs::path(video->GetFileName()));
    // The relative name would still speak of the ".png", which no longer exists, so it is emptied.
    EXPECT_STREQ("", video->GetRelativeFileName());
    EXPECT_FALSE(fs::exists(media / "clip.png"));
    KFbxImage image;
    ASSERT_TRUE(KFbxReadTiffImage((media / "clip.tif").string().c_str(), image, false));
    EXPECT_EQ(2, image.GetWidth());
    // The last of the six bytes made by TiffBytes, 10 * 5 = 50, which shows that the pixels
    // survived and not just the size.
    EXPECT_EQ(50, image.GetPixels()[5]);
}

// A version-5 clip holding a TIFF made from its media is written as a ".tif" beside the
// extracted file too (read and removed, it would otherwise leave the path naming nothing), and
// only into this read's media folder.
TEST_F(KFbxReaderFbxMaterialsTest, AVersion5ClipsTiffContentIsWrittenAsATifInTheMediaFolder) {
    const fs::path media = fs::path(m_folder.Path()) / "old.fbm";
    // Both cases embed the same TIFF bytes and differ in the format number alone. This shows that
    // the number decides on the conversion, not a look at the content.
    const struct {
        int originalFormat;
        const char* fileName;
        bool tiff;
    } cases[] = {{0, "clip.tif", true}, {1, "clip.png", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        // The second case must not find the first one's files: a file already in the media folder
        // under the clip's name is used as it stands, and nothing would be extracted.
        fs::remove_all(media);
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        const std::string path = m_folder.Path() + "/old.fbx";
        const std::string tiff = TiffBytes(m_folder.Path());
        WriteClip5File(path, c.originalFormat, tiff);
        EXPECT_EQ("read", testsupport::ReadTestFile(*manager, path, [](KFbxScene&) { return std::string("read"); }));
        const KFbxTexture* texture = manager->FindTexture("Pic");
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(media / c.fileName, fs::path(texture->GetFileName()));
        // With a conversion the ".png" has to be gone; without one it has to be there.
        EXPECT_EQ(c.tiff, !fs::exists(media / "clip.png"));
        KFbxImage image;
        // Readable in both cases, because the bytes are a TIFF even under the name "clip.png".
        EXPECT_TRUE(KFbxReadTiffImage((media / c.fileName).string().c_str(), image, false));
    }
}

// Content already named as a TIFF stays the file extracted: not read, removed and written again.
TEST_F(KFbxReaderFbxMaterialsTest, EmbeddedContentNamedAsATiffStaysAsExtracted) {
    const std::string path = m_folder.Path() + "/scene.fbx";
    const std::string tiff = TiffBytes(m_folder.Path());
    // The extension is in capitals and has four letters, so the check for a TIFF name has to allow
    // for letter case as well as for both spellings.
    WriteVideoFile(path, "C:/maps/clip.TIFF", 0, tiff);
    ReadPath(path);
    const KFbxVideo* video = m_manager->FindVideo("clip");
    ASSERT_NE(nullptr, video);
    const fs::path extracted = fs::path(m_folder.Path()) / "scene.fbm" / "clip.TIFF";
    EXPECT_EQ(extracted, fs::path(video->GetFileName()));
    EXPECT_STREQ("scene.fbm/clip.TIFF", video->GetRelativeFileName());
    // Equal bytes show that the image was not decoded and encoded again, which could give a
    // different file for the same picture.
    EXPECT_EQ(tiff, Slurp(extracted));
}

// Files beside the FBX file that this read did not write are never removed nor renamed.
TEST_F(KFbxReaderFbxMaterialsTest, AUsersFilesInTheMediaFolderAreNeitherRemovedNorOverwritten) {
    const std::string path = m_folder.Path() + "/scene.fbx";
    const fs::path media = fs::path(m_folder.Path()) / "scene.fbm";
    // Created before the read, so the reader meets a folder that is not its own making.
    fs::create_directories(media);
    const std::string tiff = TiffBytes(m_folder.Path());
    {
        // Already there under the clip's name: used as it stands, not converted.
        std::ofstream(media / "clip.png", std::ios::binary) << tiff;
        // The embedded bytes differ from those on disk, so the later comparison can tell whose
        // content the file has.
        WriteVideoFile(path, "clip.png", 0, "other bytes");
        ReadPath(path);
        EXPECT_EQ(media / "clip.png", fs::path(m_manager->FindVideo("clip")->GetFileName()));
        EXPECT_EQ(tiff, Slurp(media / "clip.png"));
        // The format is 0 and the file present is a real TIFF, so a reader that converted whatever
        // lies at the path would have made this file and removed the user's one.
        EXPECT_FALSE(fs::exists(media / "clip.tif"));
        // The second part writes the same FBX path again and opens it with the same reader, so the
        // file has to be closed first.
        m_reader.FileClose();
    }
    {
        // The ".tif" name is taken: the extracted file keeps its own name.
        m_manager->DestroyVideo(m_manager->FindVideo("clip"));
        // Occupies the name the conversion would want to write. The reader then has to give up the
        // conversion, since overwriting this file would destroy the user's data.
        std::ofstream(media / "pic.tif", std::ios::binary) << "mine";
        WriteVideoFile(path, "pic.png", 0, tiff);
        ReadPath(path);
        // The first video was destroyed above, so this finds the one of the second read, although
        // both are called "clip".
        EXPECT_EQ(media / "pic.png", fs::path(m_manager->FindVideo("clip")->GetFileName()));
        EXPECT_EQ("mine", Slurp(media / "pic.tif"));
        EXPECT_EQ(tiff, Slurp(media / "pic.png"));
    }
}

// Every video of the test data that carries content: extracted into a private copy's ".fbm"
// folder, byte for byte.
TEST(KFbxReaderFbxTestData, EveryEmbeddedMediumIsExtractedIntoTheCopysMediaFolder) {
    // Works in two passes over each file: KFbxFile collects the embedded bytes straight from the
    // records, then the reader reads a copy and the extracted files are compared with those bytes.
    // The count at the end guards against passing because nothing was compared.
    int media = 0;
    std::set<std::string> withClip;
    for (const auto& entry : fs::recursive_directory_iterator(testsupport::TestDataDir())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".fbx") {
            continue;
        }
        // The contents by file name, read straight from the records: version-6 "Objects"
        // videos and version-5 "Media" clips.
        std::vector<std::pair<std::string, std::string>> contents;
        KFbxFile file;
        // Files that do not open are passed over here. Were a file with media to drop out this
        // way, the total of 41 would no longer be reached.
        if (!file.Open(entry.path().string().c_str()) || !file.SelectMainSection()) {
            continue;
        }
        auto videos = [&file, &contents] {
            // Instances are addressed by index because all these fields share the name "Video".
            const int count = file.FieldGetInstanceCount("Video");
            for (int i = 0; i < count; ++i) {
                if (!file.FieldReadBeginInstance("Video", i) || !file.FieldReadBlockBegin()) {
                    continue;
                }
                // Just the last part of the path is kept, as the reader puts the media under that
                // name into one folder.
                const std::string name = KPathGetFileName(file.FieldReadSByName("Filename", ""), true).Buffer();
                if (file.FieldReadBegin("Content")) {
                    int size = 0;
                    const char* bytes = file.FieldReadR(&size);
                    if (size > 0) {
                        // Copied with its length, both to keep zero bytes and because the file is
                        // closed before the comparison.
                        contents.emplace_back(name, std::string(bytes, static_cast<size_t>(size)));
                    }
                    file.FieldReadEnd();
                }
                file.FieldReadBlockEnd();
                file.FieldReadEnd();
            }
        };
        for (const char* outer : {"Objects", "Media"}) {
            // The blocks entered for the first name are not left again, so the position has to go
            // back to the start before the second name is looked for.
            file.FieldReadResetPosition();
            if (file.FieldReadBegin(outer) && file.FieldReadBlockBegin()) {
                // In "Objects" the videos are direct entries, while in "Media" they lie one
                // "Video" field deeper.
                if (std::string(outer) == "Objects") {
                    videos();
                } else if (file.FieldReadBegin("Video") && file.FieldReadBlockBegin()) {
                    const size_t before = contents.size();
                    videos();
                    // Notes the file only if its "Media" part added content, which keeps version-6
                    // media apart from version-5 clips.
                    if (contents.size() > before) {
                        withClip.insert(entry.path().filename().string());
                    }
                }
            }
        }
        file.Close();
        if (contents.empty()) {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        testsupport::TempFolder folder;
        // The reader makes its media folder beside the file it reads. Working on a copy keeps that
        // folder out of the test data and starts without files already extracted.
        const fs::path copy = fs::path(folder.Path()) / entry.path().filename();
        fs::copy_file(entry.path(), copy);
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        EXPECT_EQ("read", testsupport::ReadTestFile(*manager, copy, [](KFbxScene&) { return std::string("read"); }));
        fs::path fbm = copy;
        fbm.replace_extension(".fbm");
        for (const auto& content : contents) {
            // A missing file reads as an empty string, and since empty contents were not
            // collected, that counts as a difference.
            EXPECT_EQ(content.second, Slurp(fbm / content.first)) << content.first;
            ++media;
        }
    }
    // 40 in version-6 videos, one in a version-5 clip.
    EXPECT_EQ(41, media);
    EXPECT_EQ(1u, withClip.count("max2009_cube_texture_5800_binary.fbx"));
}

// ---- duplicates --------------------------------------------------------------------------

TEST_F(KFbxReaderFbxMaterialsTest, Version5DuplicatesAreMergedIntoTheFirstButNamelessTexturesStay) {
    // Both models carry this same text, so each file-level object exists twice until the merge.
    // "Map1" gets a file through its clip, while "Empty1" has neither a file nor a clip to be
    // compared by.
    const std::string model =
        "Material: \"Material::Same\" {\nDiffuse: 1,0,0\n}\n"
        "Texture: \"Texture::Map1\" {\nMedia: \"Video::Clip\"\n}\nTexture: \"Texture::Empty1\" {\n}\n";
    const std::string media = "Media: {\nVideo: {\nVideo: \"Video::Clip\" {\nType: \"Clip\"\nFilename: \"pic.png\"\n}\n}\n}\n";
    std::string text = "; FBX 5.0.0 project file\n" + media;
    for (const char* name : {"A", "B"}) {
        std::string body = model;
        if (std::string(name) == "B") {
            // The names become "Map1" against "Map22" and "Empty1" against "Empty2": numbers at
            // the end, even of different length, do not make two textures different. The lengths 4
            // and 6 are those of the words replaced.
            body.replace(body.find("Map1"), 4, "Map22");
            body.replace(body.find("Empty1"), 6, "Empty2");
        }
        text += std::string("Model: \"Model::") + name + "\" {\nVertices: 0,0,0,1,0,0,0,1,0\nPolygonVertexIndex: 0,1,-3\n" +
                body + "}\n";
    }
    Read(text);
    KFbxMesh* a = m_scene->GetRootNode()->FindChild("Model::A", true)->GetMesh();
    KFbxMesh* b = m_scene->GetRootNode()->FindChild("Model::B", true)->GetMesh();
    // One material, one named texture; the two nameless textures both stay.
    EXPECT_EQ(1, m_manager->GetMaterialCount());
    // Four textures are read. The two maps become one, and with the two empty ones that leaves
    // three.
    EXPECT_EQ(3, m_manager->GetTextureCount());
    EXPECT_EQ(a->GetLayer(0)->GetMaterials()->GetDirectArray()[0], b->GetLayer(0)->GetMaterials()->GetDirectArray()[0]);
    const KArray<KFbxTexture*>& first = a->GetLayer(0)->GetTextures()->GetDirectArray();
    const KArray<KFbxTexture*>& second = b->GetLayer(0)->GetTextures()->GetDirectArray();
    // The layer of the second model now holds the first model's texture, so its own name "Map22"
    // is gone.
    EXPECT_STREQ("Texture::Map1", second[0]->GetName());
    EXPECT_EQ(first[0], second[0]);
    EXPECT_NE(first[1], second[1]);
    ASSERT_NE(nullptr, second[1]);
    KFbxSceneLists* lists = m_scene->GetSceneLists();
    EXPECT_EQ(1, lists->GetMaterialCount());
    EXPECT_EQ(3, lists->GetTextureCount());
}

// A merge leads every use of the duplicate to the texture kept: layers, links made already,
// and the name that links read later find.
TEST_F(KFbxReaderFbxMaterialsTest, AMergedTexturesLinksAndRegisteredNameLeadToTheOneKept) {
    // Reads a file without objects, which gives an empty scene and a reader whose table of names
    // is ready. The objects are then made by hand, so that the merge can be called by itself.
    Read(File6(""));
    KFbxTexture* kept = m_manager->CreateTexture("Wood1");
    KFbxTexture* duplicate = m_manager->CreateTexture("Wood2");
    for (KFbxTexture* texture : {kept, duplicate}) {
        texture->SetFileName("wood.png");
        // Registers each texture the way a read would, so that the test can see what becomes of
        // the duplicate's name.
        m_reader.GetSceneFile()->AddObject(texture->GetName(), texture->GetPropertyHandler());
    }
    KFbxNode* node = m_manager->CreateNode("G");
    KFbxMesh* mesh = m_manager->CreateMesh();
    node->SetNodeAttribute(mesh);
    m_scene->GetRootNode()->AddChild(node);
    mesh->AddTexture(kept, 0);
    mesh->AddTexture(duplicate, 0);
    KFbxNode* user = m_manager->CreateNode("User");
    // A link that exists before the merge and runs through the property handlers, not through a
    // layer.
    user->GetPropertyHandler()->ConnectSrc(duplicate->GetPropertyHandler());

    m_reader.MergeDuplicateTextures(*m_scene);

    EXPECT_EQ(nullptr, m_manager->FindTexture("Wood2"));
    const KArray<KFbxTexture*>& direct = mesh->GetLayer(0)->GetTextures()->GetDirectArray();
    // Still two entries: the second use is redirected and not removed, so the indices that point
    // into the array stay valid.
    ASSERT_EQ(2, direct.GetCount());
    EXPECT_EQ(kept, direct[0]);
    EXPECT_EQ(kept, direct[1]);
    EXPECT_TRUE(user->GetPropertyHandler()->IsConnectedSrc(kept->GetPropertyHandler()));
    // The name of the destroyed texture still leads somewhere, so a link read after the merge that
    // names "Texture::Wood2" finds the one kept.
    EXPECT_EQ(kept->GetPropertyHandler(), m_reader.GetSceneFile()->FindObject("Texture::Wood2"));
    EXPECT_EQ(1, m_scene->GetSceneLists()->GetTextureCount());
    // The kept texture is counted for both uses: releasing them empties the lists.
    mesh->ReleaseSceneLists();
    EXPECT_EQ(0, m_scene->GetSceneLists()->GetTextureCount());
}

// Hundreds of textures and materials on one mesh, their settings drawn from small sets (names
// that differ only in trailing digits or letter case, -0 and 0, NaN among the exactly compared
// values and in the UV pairs, where a NaN equals anything), merged: the survivors, the merges
// and every use in the layer are those of the comparison of each pair in the passes' order.
TEST_F(KFbxReaderFbxMaterialsTest, MergesKeepAndMergeAsEveryPairCompared) {
    Read(File6(""));
    KFbxNode* node = m_manager->CreateNode("G");
    KFbxMesh* mesh = m_manager->CreateMesh();
    node->SetNodeAttribute(mesh);
    m_scene->GetRootNode()->AddChild(node);
    const double nan = std::nan("");
    // A fixed seed, so a failure can be repeated. The expected result is worked out from the
    // objects as they were made, so it holds for any draw.
    std::mt19937 random(44);
    auto pick = [&random](auto... values) {
        // The arguments come by value, so string literals of different length all become const
        // char* and have a common type. A value listed more than once is drawn more often: with
        // 1.0, 1.0, 1.0, 0.5 the last comes up about one time in four.
        const std::vector<std::common_type_t<decltype(values)...>> all{values...};
        return all[random() % all.size()];
    };
    std::vector<KFbxTexture*> textures;
    std::vector<KFbxMaterial*> materials;
    for (int i = 0; i < 240; ++i) {
        KFbxTexture* texture = m_manager->CreateTexture(pick("Wood", "Wood1", "Wood 22", "wood"));
        texture->SetFileName(pick("a.png", "b.png"));
        if (random() % 5 == 0) {
            texture->SetMediaName("Video::Clip");
        }
        texture->SetUVScaling(KFbxVector2(pick(1.0, 2.0, nan), pick(1.0, -0.0, 0.0)));
        texture->SetUVTranslation(KFbxVector2(pick(0.0, nan), pick(0.0, -0.0, nan, 3.0)));
        texture->SetRotation(pick(0.0, -0.0, 0.0), 0.0, pick(0.0, 0.0, 0.0, nan));
        texture->SetDefaultAlpha(pick(1.0, 1.0, 1.0, 0.5));
        texture->SetCropping(0, pick(0, 0, 1), 0, 0);
        textures.push_back(texture);
        KFbxMaterial* material = m_manager->CreateMaterial(pick("Skin", "Skin", "Skin1"));
        material->SetDiffuse(KFbxColor(pick(0.5, 0.0, -0.0, nan), 0.0, 0.0));
        material->SetShadingModel(pick("phong", "PHONG", "Lambert"));
        material->SetOpacity(pick(1.0, 1.0, 0.5));
        materials.push_back(material);
        // The position in the layer has to equal i, because the checks after the merge use one
        // index for the object as made and for its use in the layer.
        ASSERT_EQ(i, mesh->AddTexture(texture, 0));
        ASSERT_EQ(i, mesh->AddMaterial(material, 0));
    }
    // The passes of the comparison: each kept one takes every later equal one not taken yet.
    auto expected = [](const auto& objects, auto takesPart) {
        std::vector<size_t> into(objects.size());
        std::vector<bool> gone(objects.size(), false);
        // To begin with, each object stands for itself; whatever still has into[i] equal to i
        // after the passes is a survivor.
        for (size_t i = 0; i < objects.size(); ++i) {
            into[i] = i;
        }
        // The order matters because a NaN in a UV pair equals anything, so equality does not carry
        // over. With scalings 1, NaN, 2 and all else equal, the first takes the NaN one and 2
        // stays. In the order NaN, 1, 2 the first takes both.
        for (size_t i = 0; i < objects.size(); ++i) {
            // An object that takes no part or was merged already takes no others. As j stays above
            // i, a survivor is never merged later, so `into` always names a survivor directly and
            // there are no chains to follow.
            for (size_t j = objects.size() - 1; takesPart(objects[i]) && !gone[i] && j > i; --j) {
                if (!gone[j] && takesPart(objects[j]) && objects[j]->IsEqual(objects[i])) {
                    gone[j] = true;
                    into[j] = i;
                }
            }
        }
        return into;
    };
    // This has to be worked out before the merges, which destroy the duplicates that IsEqual would
    // look at. The condition leaves out textures with neither a file nor a clip name; here every
    // texture has a file.
    const std::vector<size_t> textureInto = expected(textures, [](const KFbxTexture* texture) {
        return *texture->GetFileName() != '\0' || !texture->GetMediaName().IsEmpty();
    });
    const std::vector<size_t> materialInto = expected(materials, [](const KFbxMaterial*) { return true; });

    m_reader.MergeDuplicateTextures(*m_scene);
    m_reader.MergeDuplicateMaterials(*m_scene);

    const KArray<KFbxTexture*>& textureUses = mesh->GetLayer(0)->GetTextures()->GetDirectArray();
    const KArray<KFbxMaterial*>& materialUses = mesh->GetLayer(0)->GetMaterials()->GetDirectArray();
    KFbxSceneLists* lists = m_scene->GetSceneLists();
    int keptTextures = 0;
    int keptMaterials = 0;
    // From here on the pointers of merged objects are compared by no check, since `into` leads to
    // survivors alone.
    for (size_t i = 0; i < textures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(textures[textureInto[i]], textureUses[static_cast<int>(i)]);
        EXPECT_EQ(materials[materialInto[i]], materialUses[static_cast<int>(i)]);
        if (textureInto[i] == i) {
            // The lists hold the survivors in the order they were made, which is why a running
            // index is enough.
            ASSERT_EQ(textures[i], lists->GetTexture(keptTextures++));
        }
        if (materialInto[i] == i) {
            ASSERT_EQ(materials[i], lists->GetMaterial(keptMaterials++));
        }
    }
    EXPECT_EQ(keptTextures, lists->GetTextureCount());
    EXPECT_EQ(keptTextures, m_manager->GetTextureCount());
    EXPECT_EQ(keptMaterials, lists->GetMaterialCount());
    EXPECT_EQ(keptMaterials, m_manager->GetMaterialCount());
    // Some of each were merged, and some kept besides the first.
    EXPECT_GT(keptTextures, 10);
    // The limits are wide and show only that the random settings produced both merges and
    // survivors; without them a draw with no duplicates would pass and test nothing.
    EXPECT_LT(keptTextures, 200);
    EXPECT_GT(keptMaterials, 3);
    EXPECT_LT(keptMaterials, 200);
}

// Materials, textures and videos sharing names in runs of three, linked to one mesh one per
// triangle: the first of each name joins the scene's lists (and a take block of that name
// animates it), every one of them fills the mesh's layer in link order.
TEST_F(KFbxReaderFbxMaterialsTest, ObjectsSharingANameJoinTheSceneAsTheFirstOfTheName) {
    testsupport::GeneratedSharedOptions options;
    options.m_materials = 30;
    options.m_textures = 30;
    options.m_videos = true;
    // Thirty objects in runs of three give ten names: objects 0 to 2 share the first, 3 to 5 the
    // second, and so on.
    options.m_nameRepeat = 3;
    options.m_byPolygon = true;
    options.m_take = true;
    Read(testsupport::GeneratedSharedText(options));
    KFbxNode* node = m_scene->GetRootNode()->FindChild("Model::mesh", true);
    ASSERT_NE(nullptr, node);
    KFbxMesh* mesh = node->GetMesh();
    ASSERT_NE(nullptr, mesh);
    // The manager keeps all thirty of each kind, while the scene's lists below hold ten, one for
    // each name.
    ASSERT_EQ(30, m_manager->GetMaterialCount());
    ASSERT_EQ(30, m_manager->GetTextureCount());
    ASSERT_EQ(30, m_manager->GetVideoCount());
    KFbxSceneLists* lists = m_scene->GetSceneLists();
    ASSERT_EQ(10, lists->GetMaterialCount());
    ASSERT_EQ(10, lists->GetTextureCount());
    ASSERT_EQ(10, lists->GetVideoCount());
    for (int k = 0; k < 10; ++k) {
        // Entry k of the list is the first object of the k-th run, number 3 * k; for k = 2 that is
        // object 6.
        EXPECT_EQ(m_manager->GetMaterial(3 * k), lists->GetMaterial(k)) << k;
        EXPECT_EQ(m_manager->GetTexture(3 * k), lists->GetTexture(k)) << k;
        EXPECT_EQ(m_manager->GetVideo(3 * k), lists->GetVideo(k)) << k;
    }
    const KFbxLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
    const KFbxLayerElementTexture* textures = mesh->GetLayer(0)->GetTextures();
    ASSERT_TRUE(materials && textures);
    ASSERT_EQ(30, materials->GetDirectArray().GetCount());
    ASSERT_EQ(30, textures->GetDirectArray().GetCount());
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(m_manager->GetMaterial(i), materials->GetDirectArray()[i]) << i;
        // Each triangle points to its own material, so materials of one name are not folded
        // together in the layer.
        EXPECT_EQ(i, materials->GetIndexArray()[i]);
        EXPECT_EQ(m_manager->GetTexture(i), textures->GetDirectArray()[i]) << i;
        EXPECT_EQ(m_manager->GetVideo(i), m_manager->GetTexture(i)->GetVideo()) << i;
    }
    // The take's blocks of a name all land on its first object: the last one's value stays.
    auto takeValue = [](KFbxTakeNodeContainer* object, const char* channel) {
        // The two fallbacks tell the failures apart: -1 means that the object has no take of this
        // name, -2 that the take is there but lacks the channel or its curve.
        for (int t = 0; t < object->GetTakeNodeCount(); ++t) {
            if (std::string(object->GetTakeNodeName(t)) == "Take 001") {
                const KFCurveNode* found = object->GetTakeNode(t)->GetRootCurveNode()->Find(channel);
                return found && found->GetCurve() ? found->GetCurve()->GetValue() : -2.0f;
            }
        }
        return -1.0f;
    };
    for (int i = 0; i < 30; ++i) {
        // The first object of a run receives the blocks of all three, and the last one's value
        // remains. Object 3 ends with 5, the value meant for object 5, while objects 4 and 5 have
        // no such take and give -1.
        const float expected = i % 3 == 0 ? static_cast<float>(i + 2) : -1.0f;
        EXPECT_FLOAT_EQ(expected, takeValue(m_manager->GetMaterial(i), "Opacity")) << i;
        EXPECT_FLOAT_EQ(expected, takeValue(m_manager->GetTexture(i), "Alpha")) << i;
    }
}

TEST_F(KFbxReaderFbxMaterialsTest, TexturesFeedingAMaterialsPropertiesStayInTheSceneWithTheirVideos) {
    // "Diffuse" feeds "DiffuseColor", "Base" an exporter's own property, "Source" a property of
    // "Base"; "Loose" feeds nothing. Each video is linked before its texture has a user, and a
    // take animates "Source".
    auto texture = [](const char* name, const char* extra = "") {
        // `extra` is placed inside the texture's block, so it has to be made of complete fields
        // ending in a newline.
        return "Texture: \"Texture::" + std::string(name) + "\", \"\" {\nFileName: \"" + name + ".png\"\n" + extra + "}\n";
    };
    auto video = [](const char* name) {
        return "Video: \"Video::" + std::string(name) + "\", \"Clip\" {\nProperties60: {\n"
               "Property: \"Path\", \"KString\", \"\", \"" + name + ".png\"\n}\n}\n";
    };
    // The order of the links is part of the test. The videos are linked first, and "Source" is
    // linked to "Base" before "Base" itself reaches the material, so joining the scene must carry
    // on through textures linked earlier. The "Takes" text is added behind the result of File6
    // because it belongs to the top level.
    Read(File6("Model: \"Model::G\", \"Mesh\" {\nVertices: 0,0,0,1,0,0,0,1,0\nPolygonVertexIndex: 0,1,-3\n}\n"
               "Material: \"Material::M\", \"\" {\nProperties60: {\n"
               "Property: \"DiffuseColor\", \"Color\", \"A\",1,1,1\n"
               "Property: \"3dsMax|main|baseColorMap\", \"Reference\", \"A\"\n}\n}\n" +
                   texture("Diffuse") +
                   texture("Base", "Properties60: {\nProperty: \"3dsMax|parameters|sourceMap\", \"Reference\", \"A\"\n}\n") +
                   texture("Source") + texture("Loose") + video("DiffuseClip") + video("SourceClip") + video("LooseClip"),
               "Connect: \"OO\", \"Video::DiffuseClip\", \"Texture::Diffuse\"\n"
               "Connect: \"OO\", \"Video::SourceClip\", \"Texture::Source\"\n"
               "Connect: \"OO\", \"Video::LooseClip\", \"Texture::Loose\"\n"
               "Connect: \"OO\", \"Model::G\", \"Model::Scene\"\n"
               "Connect: \"OP\", \"Texture::Source\", \"Texture::Base\", \"3dsMax|parameters|sourceMap\"\n"
               "Connect: \"OP\", \"Texture::Diffuse\", \"Material::M\", \"DiffuseColor\"\n"
               "Connect: \"OP\", \"Texture::Base\", \"Material::M\", \"3dsMax|main|baseColorMap\"\n"
               "Connect: \"OO\", \"Material::M\", \"Model::G\"\n") +
         "Takes: {\nCurrent: \"Spin\"\nTake: \"Spin\" {\nTexture: \"Texture::Source\" {\nChannel: \"Transform\" {\n"
         "Channel: \"T\" {\nChannel: \"X\" {\nDefault: 0\nKeyVer: 4005\nKeyCount: 2\n"
         "Key: 0,0,L,46186158000,1,L\n}\n}\n}\n}\n}\n}\n");
    KFbxSceneLists& lists = *m_scene->GetSceneLists();
    // Names are gathered into sets because the order in which objects join the lists is not what
    // is tested here.
    std::set<std::string> textures;
    for (int i = 0; i < lists.GetTextureCount(); ++i) {
        textures.insert(lists.GetTexture(i)->GetName());
    }
    std::set<std::string> videos;
    for (int i = 0; i < lists.GetVideoCount(); ++i) {
        videos.insert(lists.GetVideo(i)->GetName());
    }
    // "Source" is in the scene although it feeds no material directly, just a property of "Base".
    // "Loose" and its video were read but stay out, as nothing in the scene uses them.
    EXPECT_EQ((std::set<std::string>{"Texture::Base", "Texture::Diffuse", "Texture::Source"}), textures);
    EXPECT_EQ((std::set<std::string>{"Video::DiffuseClip", "Video::SourceClip"}), videos);
    // Each is reached from the property it feeds, and its take reached it.
    KFbxMaterial* material = m_manager->FindMaterial("M");
    ASSERT_NE(nullptr, material);
    const KProperty* diffuse = material->GetPropertyHandler()->FindPropertyByName("DiffuseColor");
    ASSERT_TRUE(diffuse && diffuse->GetSrcCount() == 1);
    EXPECT_EQ(m_manager->FindTexture("Diffuse")->GetPropertyHandler(), diffuse->GetSrc(0));
    KFbxTexture* source = m_manager->FindTexture("Source");
    EXPECT_EQ(m_manager->FindVideo("SourceClip"), source->GetVideo());
    // One more than the single take "Spin" written in the file.
    EXPECT_EQ(2, source->GetTakeNodeCount());
}

// ---- the test data -----------------------------------------------------------------------

// Materials, textures and videos of each test file, as the manager holds them after a read.
std::string CountObjects(const fs::path& path, int (KFbxManager::*count)() const) {
    // A fresh manager for each file, so the count covers that file alone.
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    std::string result = testsupport::ReadTestFile(*manager, path, [](KFbxScene&) { return std::string(); });
    // An empty result means that the read got through. Otherwise the error text is returned in
    // place of the number, so a failed read shows up as a difference from the reference with its
    // reason.
    return result.empty() ? std::to_string(((*manager).*count)()) : result;
}

TEST(KFbxReaderFbxTestData, MaterialTextureAndVideoCountsAgreeWithTheReference) {
    // The files known not to open are the starting point for all three kinds; materials need no
    // further exceptions.
    const testsupport::ReferenceDifferences materials = testsupport::FilesThatDoNotOpen();
    testsupport::ReferenceDifferences textures = testsupport::FilesThatDoNotOpen();
    const char* const layered = "a \"LayeredTexture\" object, which the reference counts as a texture, is a kind "
                                "no reader reads";
    // Each exception gives the count this reader arrives at and the reason it differs from the
    // reference. When the reader learns to read such an object, the number here has to change with
    // it.
    textures["maya_texture_blend_modes_6100_ascii.fbx"] = {"1", layered};
    textures["maya_texture_layers_6100_ascii.fbx"] = {"5", layered};
    textures["maya_texture_layers_6100_binary.fbx"] = {"5", layered};
    testsupport::ReferenceDifferences videos = testsupport::FilesThatDoNotOpen();
    const char* const clip = "a version-5 \"Media\" clip is read as the path it gives its textures, not as a video";
    // The count is 0 although the clip's content is extracted; that side is covered by the test of
    // the embedded media, which looks for the binary file by name.
    videos["max2009_cube_texture_5800_ascii.fbx"] = {"0", clip};
    videos["max2009_cube_texture_5800_binary.fbx"] = {"0", clip};
    // An empty string means no difference beyond those listed; otherwise the text goes into the
    // failure message.
    EXPECT_EQ("", testsupport::CompareWithReference("materials", materials, [](const fs::path& path) {
        return CountObjects(path, &KFbxManager::GetMaterialCount);
    }));
    EXPECT_EQ("", testsupport::CompareWithReference("textures", textures, [](const fs::path& path) {
        return CountObjects(path, &KFbxManager::GetTextureCount);
    }));
    EXPECT_EQ("", testsupport::CompareWithReference("videos", videos, [](const fs::path& path) {
        return CountObjects(path, &KFbxManager::GetVideoCount);
    }));
}

}  // namespace

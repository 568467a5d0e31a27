// Test helper: version-6.1 ASCII files of many models, shared objects or sibling channels, built in memory and written to a private temporary file.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "fbx/KFbxFile.h"

#include "tests/support/TestPaths.h"

namespace testsupport {

/// What a generated file holds. Every model is a null node with the three local transform
/// properties (or the block exporters write, `m_propertyBlock`), written as an exporter of the
/// 6.1 format writes one.
struct GeneratedFbxOptions {
    enum Shape {
        kSiblings,  ///< every model a child of the scene's root
        kChain,     ///< the first model under the root, each other one under the model before it
    };

    /// Models in the file, besides the two of `m_cycle`.
    int m_models = 0;
    Shape m_shape = kSiblings;
    /// Every model named "dup" ("Model::dup"), so that every link names the same objects and
    /// the reader pairs them; otherwise model i is named "n" and i in six digits ("n000000").
    bool m_sameName = false;
    /// Two more models, first in the file, "G" and "H", linked G -> Scene, G -> H and H -> G: a
    /// cycle that the root reaches.
    bool m_cycle = false;
    /// The "Connect" lines of the models in reverse order: a chain is then linked from its
    /// deepest model up, siblings from the last.
    bool m_reverseLinks = false;
    /// Without `m_sameName`, models share names in runs of this many: model i is named after
    /// i / m_nameRepeat, so that with 2 every name is held twice (siblings only).
    int m_nameRepeat = 1;

    /// What each model's "Properties60" block holds.
    enum PropertyBlock {
        kTransform,  ///< the three local transform properties
        kExporter,   ///< the sixty entries of `GeneratedExporterEntries`, as exporters write a null model's block
    };
    PropertyBlock m_propertyBlock = kTransform;
};

/// One entry of a model's property block: name, type name, flags and up to three values.
struct GeneratedPropertyEntry {
    const char* m_name;
    const char* m_type;
    const char* m_flags;
    int m_count;
    double m_values[3];
};

/// The property block of a null model as exporters of the 6.1 format write it (sixty entries):
/// the node's own properties but the two pivot update offsets, the four animatable ones among
/// them, and eight that a node's property set lacks (damping ranges, preferred angles, the
/// default attribute index and the colour). The local translation is (1, 0, 0), as in the
/// three-entry block.
inline const std::vector<GeneratedPropertyEntry>& GeneratedExporterEntries() {
    static const std::vector<GeneratedPropertyEntry> entries = {
        {"QuaternionInterpolate", "bool", "", 1, {0}},
        {"Visibility", "Visibility", "A+", 1, {1}},
        {"Lcl Translation", "Lcl Translation", "A+", 3, {1, 0, 0}},
        {"Lcl Rotation", "Lcl Rotation", "A+", 3, {0, 0, 0}},
        {"Lcl Scaling", "Lcl Scaling", "A+", 3, {1, 1, 1}},
        {"RotationOffset", "Vector3D", "", 3, {0, 0, 0}},
        {"RotationPivot", "Vector3D", "", 3, {0, 0, 0}},
        {"ScalingOffset", "Vector3D", "", 3, {0, 0, 0}},
        {"ScalingPivot", "Vector3D", "", 3, {0, 0, 0}},
        {"TranslationActive", "bool", "", 1, {0}},
        {"TranslationMin", "Vector3D", "", 3, {0, 0, 0}},
        {"TranslationMax", "Vector3D", "", 3, {0, 0, 0}},
        {"TranslationMinX", "bool", "", 1, {0}},
        {"TranslationMinY", "bool", "", 1, {0}},
        {"TranslationMinZ", "bool", "", 1, {0}},
        {"TranslationMaxX", "bool", "", 1, {0}},
        {"TranslationMaxY", "bool", "", 1, {0}},
        {"TranslationMaxZ", "bool", "", 1, {0}},
        {"RotationOrder", "enum", "", 1, {0}},
        {"RotationSpaceForLimitOnly", "bool", "", 1, {0}},
        {"AxisLen", "double", "", 1, {10}},
        {"PreRotation", "Vector3D", "", 3, {0, 0, 0}},
        {"PostRotation", "Vector3D", "", 3, {0, 0, 0}},
        {"RotationActive", "bool", "", 1, {0}},
        {"RotationMin", "Vector3D", "", 3, {0, 0, 0}},
        {"RotationMax", "Vector3D", "", 3, {0, 0, 0}},
        {"RotationMinX", "bool", "", 1, {0}},
        {"RotationMinY", "bool", "", 1, {0}},
        {"RotationMinZ", "bool", "", 1, {0}},
        {"RotationMaxX", "bool", "", 1, {0}},
        {"RotationMaxY", "bool", "", 1, {0}},
        {"RotationMaxZ", "bool", "", 1, {0}},
        {"RotationStiffnessX", "double", "", 1, {0}},
        {"RotationStiffnessY", "double", "", 1, {0}},
        {"RotationStiffnessZ", "double", "", 1, {0}},
        {"MinDampRangeX", "double", "", 1, {0}},
        {"MinDampRangeY", "double", "", 1, {0}},
        {"MinDampRangeZ", "double", "", 1, {0}},
        {"PreferedAngleX", "double", "", 1, {0}},
        {"PreferedAngleY", "double", "", 1, {0}},
        {"PreferedAngleZ", "double", "", 1, {0}},
        {"InheritType", "enum", "", 1, {1}},
        {"ScalingActive", "bool", "", 1, {0}},
        {"ScalingMin", "Vector3D", "", 3, {1, 1, 1}},
        {"ScalingMax", "Vector3D", "", 3, {1, 1, 1}},
        {"ScalingMinX", "bool", "", 1, {0}},
        {"ScalingMinY", "bool", "", 1, {0}},
        {"ScalingMinZ", "bool", "", 1, {0}},
        {"ScalingMaxX", "bool", "", 1, {0}},
        {"ScalingMaxY", "bool", "", 1, {0}},
        {"ScalingMaxZ", "bool", "", 1, {0}},
        {"GeometricTranslation", "Vector3D", "", 3, {0, 0, 0}},
        {"GeometricRotation", "Vector3D", "", 3, {0, 0, 0}},
        {"GeometricScaling", "Vector3D", "", 3, {1, 1, 1}},
        {"LookAtProperty", "object", "", 0, {0}},
        {"UpVectorProperty", "object", "", 0, {0}},
        {"Show", "bool", "", 1, {1}},
        {"NegativePercentShapeSupport", "bool", "", 1, {1}},
        {"DefaultAttributeIndex", "int", "", 1, {0}},
        {"Color", "ColorRGB", "N", 3, {0.8, 0.8, 0.8}},
    };
    return entries;
}

/// Whether an entry's values are written as integers (booleans, enumerations, integers).
inline bool GeneratedEntryIsInteger(const GeneratedPropertyEntry& entry) {
    const std::string type = entry.m_type;
    return type == "bool" || type == "enum" || type == "int";
}

/// The entries of the block `options` asks for: the three local transform properties or the
/// exporters' sixty.
inline std::vector<GeneratedPropertyEntry> GeneratedBlockEntries(const GeneratedFbxOptions& options) {
    if (options.m_propertyBlock == GeneratedFbxOptions::kExporter) {
        return GeneratedExporterEntries();
    }
    return {{"Lcl Translation", "Lcl Translation", "A+", 3, {1, 0, 0}},
            {"Lcl Rotation", "Lcl Rotation", "A+", 3, {0, 0, 0}},
            {"Lcl Scaling", "Lcl Scaling", "A+", 3, {1, 1, 1}}};
}

/// The "Properties60" block of a generated model in the ASCII form, at the model's indentation.
inline std::string GeneratedBlockText(const GeneratedFbxOptions& options) {
    std::string text = "\t\tProperties60:  {\n";
    for (const GeneratedPropertyEntry& entry : GeneratedBlockEntries(options)) {
        text += std::string("\t\t\tProperty: \"") + entry.m_name + "\", \"" + entry.m_type + "\", \"" + entry.m_flags +
                "\"";
        for (int i = 0; i < entry.m_count; ++i) {
            char value[32];
            std::snprintf(value, sizeof value, ",%g", entry.m_values[i]);
            text += value;
        }
        text += "\n";
    }
    return text + "\t\t}\n";
}

/// The name model `index` has in a file generated with `options`, prefix included.
inline std::string GeneratedModelName(const GeneratedFbxOptions& options, int index) {
    if (options.m_sameName) {
        return "Model::dup";
    }
    char name[32];
    std::snprintf(name, sizeof name, "Model::n%06d", options.m_nameRepeat > 1 ? index / options.m_nameRepeat : index);
    return name;
}

/// The models of a file generated with `options`, in file order, and its links (source,
/// destination) in "Connections" order.
inline std::vector<std::string> GeneratedModels(const GeneratedFbxOptions& options) {
    std::vector<std::string> names;
    if (options.m_cycle) {
        names = {"Model::G", "Model::H"};
    }
    for (int i = 0; i < options.m_models; ++i) {
        names.push_back(GeneratedModelName(options, i));
    }
    return names;
}

inline std::vector<std::pair<std::string, std::string>> GeneratedLinks(const GeneratedFbxOptions& options) {
    std::vector<std::pair<std::string, std::string>> links;
    if (options.m_cycle) {
        links = {{"Model::G", "Model::Scene"}, {"Model::G", "Model::H"}, {"Model::H", "Model::G"}};
    }
    for (int k = 0; k < options.m_models; ++k) {
        const int i = options.m_reverseLinks ? options.m_models - 1 - k : k;
        const bool underRoot = options.m_shape == GeneratedFbxOptions::kSiblings || i == 0;
        links.emplace_back(GeneratedModelName(options, i),
                           underRoot ? "Model::Scene" : GeneratedModelName(options, i - 1));
    }
    return links;
}

/// The whole text of a file generated with `options`.
inline std::string GeneratedFbxText(const GeneratedFbxOptions& options) {
    const std::vector<std::string> models = GeneratedModels(options);
    const std::string total = std::to_string(models.size());
    const std::string block = GeneratedBlockText(options);
    std::string text;
    text.reserve(models.size() * (block.size() + 250) + 1024);
    text += "; FBX 6.1.0 project file\n"
            "; ----------------------------------------------------\n\n"
            "FBXHeaderExtension:  {\n"
            "\tFBXHeaderVersion: 1003\n"
            "\tFBXVersion: 6100\n"
            "\tCreator: \"Velmora test generator\"\n"
            "}\n\n"
            "Definitions:  {\n"
            "\tVersion: 100\n"
            "\tCount: " + total + "\n"
            "\tObjectType: \"Model\" {\n"
            "\t\tCount: " + total + "\n"
            "\t}\n"
            "}\n\n"
            "Objects:  {\n";
    for (const std::string& name : models) {
        text += "\tModel: \"";
        text += name;
        text += "\", \"Null\" {\n"
                "\t\tVersion: 232\n";
        text += block;
        text += "\t\tMultiLayer: 0\n"
                "\t\tMultiTake: 1\n"
                "\t\tShading: Y\n"
                "\t\tCulling: \"CullingOff\"\n"
                "\t\tTypeFlags: \"Null\"\n"
                "\t}\n";
    }
    text += "}\n\nConnections:  {\n";
    for (const auto& [source, destination] : GeneratedLinks(options)) {
        text += "\tConnect: \"OO\", \"";
        text += source;
        text += "\", \"";
        text += destination;
        text += "\"\n";
    }
    text += "}\n";
    return text;
}

/// The same models and links written at `path` through the library's own field writer, in
/// the binary form or the ASCII one (a model holds its version, property block and type flags,
/// and with the exporters' block the text's other model fields; the file has no definitions).
/// False when the file cannot be written.
inline bool WriteGeneratedFbx(const GeneratedFbxOptions& options, const std::string& path, bool binary) {
    KFbxFile file;
    if (!file.Create(path.c_str(), binary)) {
        return false;
    }
    auto field = [&file](const char* name, std::initializer_list<const char*> texts) {
        file.FieldWriteBegin(name);
        for (const char* text : texts) {
            file.FieldWriteS(text);
        }
    };
    const std::vector<GeneratedPropertyEntry> entries = GeneratedBlockEntries(options);
    file.FieldWriteBegin("Objects");
    file.FieldWriteBlockBegin();
    for (const std::string& name : GeneratedModels(options)) {
        field("Model", {name.c_str(), "Null"});
        file.FieldWriteBlockBegin();
        field("Version", {});
        file.FieldWriteI(232);
        file.FieldWriteEnd();
        field("Properties60", {});
        file.FieldWriteBlockBegin();
        for (const GeneratedPropertyEntry& entry : entries) {
            field("Property", {entry.m_name, entry.m_type, entry.m_flags});
            for (int i = 0; i < entry.m_count; ++i) {
                if (GeneratedEntryIsInteger(entry)) {
                    file.FieldWriteI(static_cast<int>(entry.m_values[i]));
                } else {
                    file.FieldWriteD(entry.m_values[i]);
                }
            }
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        if (options.m_propertyBlock == GeneratedFbxOptions::kExporter) {
            // The model's other fields as the ASCII text writes them.
            field("MultiLayer", {});
            file.FieldWriteI(0);
            file.FieldWriteEnd();
            field("MultiTake", {});
            file.FieldWriteI(1);
            file.FieldWriteEnd();
            file.FieldWriteStringField("Shading", "Y");
            file.FieldWriteStringField("Culling", "CullingOff");
        }
        file.FieldWriteStringField("TypeFlags", "Null");
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBegin("Connections");
    file.FieldWriteBlockBegin();
    for (const auto& [source, destination] : GeneratedLinks(options)) {
        field("Connect", {"OO", source.c_str(), destination.c_str()});
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return file.Close();
}

/// `count` entries of a "Properties60" block, each a distinct user property named `prefix` and
/// its number in seven digits, of the kinds exporters write in turn (animatable numbers, booleans,
/// integers, vectors and enumerations, and texts), one line each after `indent`.
inline std::string GeneratedUserPropertyEntries(int count, const char* prefix, const char* indent) {
    static const char* const kinds[] = {
        "\"Number\", \"A+U\",%d.5,0,100", "\"Bool\", \"A+U\",%d",      "\"Integer\", \"A+U\",%d,0,1000",
        "\"Vector\", \"A+U\",%d,1,2",     "\"KString\", \"U\", \"t%d\"", "\"Enum\", \"A+U\",%d, \"A~B~C\""};
    std::string text;
    text.reserve(static_cast<size_t>(count) * 56);
    for (int i = 0; i < count; ++i) {
        char value[64];
        char entry[160];
        std::snprintf(value, sizeof value, kinds[i % 6], i % 1000);
        std::snprintf(entry, sizeof entry, "%sProperty: \"%s%07d\", %s\n", indent, prefix, i, value);
        text += entry;
    }
    return text;
}

/// The start of the files of shared objects and of channels below.
constexpr const char* kGeneratedHeader = "; FBX 6.1.0 project file\n"
                                         "FBXHeaderExtension:  {\n"
                                         "\tFBXHeaderVersion: 1003\n"
                                         "\tFBXVersion: 6100\n"
                                         "}\n\n";

/// What a generated file of shared objects holds: one mesh "Model::mesh" under the root with
/// `m_materials` materials and `m_textures` textures linked to it, in that order, each texture
/// fed by a video of its own when asked. Objects of a kind are named "m", "t" or "v" and a
/// number in six digits.
struct GeneratedSharedOptions {
    int m_materials = 0;
    int m_textures = 0;
    /// A video per texture ("Video::v..."), linked to it before the texture is linked to the mesh.
    bool m_videos = false;
    /// Objects of a kind share names in runs of this many: object i is named after i / m_nameRepeat.
    int m_nameRepeat = 1;
    /// The mesh has one triangle per material (at least one), triangle i using material i
    /// ("ByPolygon", "IndexToDirect"); otherwise its one triangle uses material 0 ("AllSame").
    /// Textures go the same way.
    bool m_byPolygon = false;
    /// A take "Take 001" animating the default diffuse colour of every material and the alpha of
    /// every texture, in object order, one "Material" or "Texture" block each.
    bool m_take = false;
};

/// The full name of object `index` of the kind `prefix` ("Material", "Texture", "Video") in a
/// file generated with `options`.
inline std::string GeneratedSharedName(const GeneratedSharedOptions& options, const char* prefix, int index) {
    char name[48];
    const int number = options.m_nameRepeat > 1 ? index / options.m_nameRepeat : index;
    std::snprintf(name, sizeof name, "%s::%c%06d", prefix, prefix[0] == 'M' ? 'm' : prefix[0] == 'T' ? 't' : 'v',
                  number);
    return name;
}

/// The whole text of a file generated with `options`.
inline std::string GeneratedSharedText(const GeneratedSharedOptions& options) {
    const int triangles = options.m_byPolygon ? std::max(1, std::max(options.m_materials, options.m_textures)) : 1;
    std::string text;
    text.reserve(static_cast<size_t>(options.m_materials + options.m_textures) * 400 + static_cast<size_t>(triangles) * 40 + 2048);
    text += kGeneratedHeader;
    text += "Objects:  {\n"
            "\tModel: \"Model::mesh\", \"Mesh\" {\n"
            "\t\tVersion: 232\n"
            "\t\tVertices: 0,0,0,1,0,0,0,1,0\n"
            "\t\tPolygonVertexIndex: ";
    for (int i = 0; i < triangles; ++i) {
        text += i == 0 ? "0,1,-3" : ",0,1,-3";
    }
    text += "\n";
    auto element = [&](const char* kind, const char* values) {
        text += std::string("\t\tLayerElement") + kind + ": 0 {\n\t\t\tVersion: 101\n";
        text += options.m_byPolygon ? "\t\t\tMappingInformationType: \"ByPolygon\"\n"
                                    : "\t\t\tMappingInformationType: \"AllSame\"\n";
        text += "\t\t\tReferenceInformationType: \"IndexToDirect\"\n\t\t\t";
        text += values;
        text += ": ";
        for (int i = 0; i < triangles; ++i) {
            text += (i == 0 ? "" : ",") + std::to_string(options.m_byPolygon ? i : 0);
        }
        text += "\n\t\t}\n";
    };
    element("Material", "Materials");
    element("Texture", "TextureId");
    text += "\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
            "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
            "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementTexture\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
            "\t\t}\n\t}\n";
    for (int i = 0; i < options.m_materials; ++i) {
        text += "\tMaterial: \"" + GeneratedSharedName(options, "Material", i) +
                "\", \"\" {\n"
                "\t\tVersion: 102\n"
                "\t\tShadingModel: \"phong\"\n"
                "\t\tMultiLayer: 0\n"
                "\t\tProperties60:  {\n"
                "\t\t\tProperty: \"Diffuse\", \"Vector3D\", \"\"," + std::to_string(i % 7) + ",0,0\n"
                "\t\t}\n"
                "\t}\n";
    }
    for (int i = 0; options.m_videos && i < options.m_textures; ++i) {
        const std::string name = GeneratedSharedName(options, "Video", i);
        text += "\tVideo: \"" + name + "\", \"Clip\" {\n"
                "\t\tType: \"Clip\"\n"
                "\t\tProperties60:  {\n"
                "\t\t\tProperty: \"Path\", \"KString\", \"\", \"" + name.substr(7) + ".png\"\n"
                "\t\t}\n"
                "\t\tUseMipMap: 0\n"
                "\t}\n";
    }
    for (int i = 0; i < options.m_textures; ++i) {
        const std::string name = GeneratedSharedName(options, "Texture", i);
        text += "\tTexture: \"" + name + "\", \"\" {\n"
                "\t\tType: \"TextureVideoClip\"\n"
                "\t\tVersion: 202\n"
                "\t\tTextureName: \"" + name + "\"\n"
                "\t\tProperties60:  {\n"
                "\t\t}\n"
                "\t\tFileName: \"" + name.substr(9) + "_" + std::to_string(i) + ".png\"\n"
                "\t}\n";
    }
    text += "}\n\nConnections:  {\n\tConnect: \"OO\", \"Model::mesh\", \"Model::Scene\"\n";
    for (int i = 0; i < options.m_materials; ++i) {
        text += "\tConnect: \"OO\", \"" + GeneratedSharedName(options, "Material", i) + "\", \"Model::mesh\"\n";
    }
    for (int i = 0; i < options.m_textures; ++i) {
        const std::string texture = GeneratedSharedName(options, "Texture", i);
        if (options.m_videos) {
            text += "\tConnect: \"OO\", \"" + GeneratedSharedName(options, "Video", i) + "\", \"" + texture + "\"\n";
        }
        text += "\tConnect: \"OO\", \"" + texture + "\", \"Model::mesh\"\n";
    }
    text += "}\n";
    if (options.m_take) {
        text += "\nTakes:  {\n\tCurrent: \"Take 001\"\n\tTake: \"Take 001\" {\n"
                "\t\tLocalTime: 0,46186158000\n\t\tReferenceTime: 0,46186158000\n";
        auto channel = [&](const char* kind, const std::string& name, const char* channelName, int value) {
            text += std::string("\t\t") + kind + ": \"" + name + "\" {\n\t\t\tVersion: 1.1\n\t\t\tChannel: \"" +
                    channelName + "\" {\n\t\t\t\tDefault: " + std::to_string(value) +
                    "\n\t\t\t\tKeyVer: 4005\n\t\t\t\tKeyCount: 1\n\t\t\t\tKey: 0," + std::to_string(value) +
                    ",L\n\t\t\t}\n\t\t}\n";
        };
        for (int i = 0; i < options.m_textures; ++i) {
            channel("Texture", GeneratedSharedName(options, "Texture", i), "Alpha", i);
        }
        for (int i = 0; i < options.m_materials; ++i) {
            channel("Material", GeneratedSharedName(options, "Material", i), "Opacity", i);
        }
        text += "\t}\n}\n";
    }
    return text;
}

/// What a generated file of sibling channels holds: one null model "Model::n" under the root
/// whose take "Take 001" holds `m_channels` channels with a one-key curve each, all under one
/// parent.
struct GeneratedChannelOptions {
    int m_channels = 0;
    /// The parent: a channel of this name directly under the model; empty: the model's own
    /// channel root.
    std::string m_parent;
    /// Channels share names in runs of this many (channel i named after i / m_nameRepeat, "c"
    /// and a number in six digits); every other one of a run is written in capitals ("C").
    int m_nameRepeat = 1;
};

/// The name channel `index` has in a file generated with `options`.
inline std::string GeneratedChannelName(const GeneratedChannelOptions& options, int index) {
    const int repeat = options.m_nameRepeat > 1 ? options.m_nameRepeat : 1;
    char name[32];
    std::snprintf(name, sizeof name, "%c%06d", (index % repeat) % 2 == 1 ? 'C' : 'c', index / repeat);
    return name;
}

/// The whole text of a file generated with `options`; channel i's curve holds the value i.
inline std::string GeneratedChannelText(const GeneratedChannelOptions& options) {
    std::string text;
    text.reserve(static_cast<size_t>(options.m_channels) * 110 + 1024);
    text += kGeneratedHeader;
    text += "Objects:  {\n"
            "\tModel: \"Model::n\", \"Null\" {\n"
            "\t\tVersion: 232\n"
            "\t\tTypeFlags: \"Null\"\n"
            "\t}\n"
            "}\n\n"
            "Connections:  {\n"
            "\tConnect: \"OO\", \"Model::n\", \"Model::Scene\"\n"
            "}\n\n"
            "Takes:  {\n"
            "\tCurrent: \"Take 001\"\n"
            "\tTake: \"Take 001\" {\n"
            "\t\tLocalTime: 0,46186158000\n"
            "\t\tReferenceTime: 0,46186158000\n"
            "\t\tModel: \"Model::n\" {\n"
            "\t\t\tVersion: 1.1\n";
    std::string indent = "\t\t\t";
    if (!options.m_parent.empty()) {
        text += indent + "Channel: \"" + options.m_parent + "\" {\n";
        indent += "\t";
    }
    for (int i = 0; i < options.m_channels; ++i) {
        const std::string value = std::to_string(i);
        text += indent + "Channel: \"" + GeneratedChannelName(options, i) + "\" {\n" + indent +
                "\tDefault: " + value + "\n" + indent + "\tKeyVer: 4005\n" + indent + "\tKeyCount: 1\n" + indent +
                "\tKey: 0," + value + ",L\n" + indent + "}\n";
    }
    if (!options.m_parent.empty()) {
        text += "\t\t\t}\n";
    }
    text += "\t\t}\n\t}\n}\n";
    return text;
}

/// A file generated with `options` (or given as text) in a private temporary folder, removed
/// with this object. `Path` is empty when it could not be written.
class GeneratedFbxFile {
public:
    explicit GeneratedFbxFile(const GeneratedFbxOptions& options) : GeneratedFbxFile(GeneratedFbxText(options)) {}
    explicit GeneratedFbxFile(const std::string& text, const std::string& name = "generated.fbx")
        : m_folder("velmora-generated-") {
        if (!m_folder.IsValid()) {
            return;
        }
        const std::string path = m_folder.Path() + "/" + name;
        std::ofstream file(path, std::ios::binary);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
        if (file) {
            m_path = path;
            m_size = text.size();
        }
    }

    /// Where the file lies; "" when it could not be written.
    const std::string& Path() const { return m_path; }
    /// Its size in bytes.
    size_t Size() const { return m_size; }

private:
    TempFolder m_folder;
    std::string m_path;
    size_t m_size = 0;
};

}  // namespace testsupport

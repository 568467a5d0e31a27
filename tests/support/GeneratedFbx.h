// Test helper: version-6.1 ASCII files of many models, built in memory and written to a private temporary file.
#pragma once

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
/// properties, written as an exporter of the 6.1 format writes one.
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
};

/// The name model `index` has in a file generated with `options`, prefix included.
inline std::string GeneratedModelName(const GeneratedFbxOptions& options, int index) {
    if (options.m_sameName) {
        return "Model::dup";
    }
    char name[32];
    std::snprintf(name, sizeof name, "Model::n%06d", index);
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
    std::string text;
    text.reserve(models.size() * 420 + 1024);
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
                "\t\tVersion: 232\n"
                "\t\tProperties60:  {\n"
                "\t\t\tProperty: \"Lcl Translation\", \"Lcl Translation\", \"A+\",1,0,0\n"
                "\t\t\tProperty: \"Lcl Rotation\", \"Lcl Rotation\", \"A+\",0,0,0\n"
                "\t\t\tProperty: \"Lcl Scaling\", \"Lcl Scaling\", \"A+\",1,1,1\n"
                "\t\t}\n"
                "\t\tMultiLayer: 0\n"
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
/// the binary form or the ASCII one (a model holds its version, transform and type flags;
/// the file has no definitions). False when the file cannot be written.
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
        const struct {
            const char* m_name;
            double m_values[3];
        } transforms[] = {{"Lcl Translation", {1, 0, 0}}, {"Lcl Rotation", {0, 0, 0}}, {"Lcl Scaling", {1, 1, 1}}};
        for (const auto& transform : transforms) {
            field("Property", {transform.m_name, transform.m_name, "A+"});
            for (const double value : transform.m_values) {
                file.FieldWriteD(value);
            }
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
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

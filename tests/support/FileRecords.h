// Test helper: what a file's own records hold, read through the field file alone (no reader): user properties, material colours, cluster matrices, curve key counts.
#pragma once

#include <filesystem>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fbx/KFbxFile.h"

namespace testsupport {

/// One value of a record: a number, or a text that reads as none.
struct RecordValue {
    bool m_isText = false;
    double m_number = 0.0;
    std::string m_text;
};

/// A user's property of a model: a version-6 "Properties60" entry flagged "U", or a version-5
/// "UserProperty" block.
struct RecordedUserProperty {
    std::string m_object;  // the model's name as the file gives it
    int m_occurrence = 0;  // how many models of that name come before it
    std::string m_name;
    std::string m_type;
    std::string m_flags;                // version 6
    std::vector<RecordValue> m_values;  // version 6: after the flags; version 5: of "Value"
    bool m_hasMinimum = false;          // version 5: "Min" and "Max"
    double m_minimum = 0.0;
    bool m_hasMaximum = false;
    double m_maximum = 0.0;
};

/// A material: the numbers of its property entries (version 6) or of its fields (version 5),
/// by name.
struct RecordedMaterial {
    std::string m_name;
    int m_occurrence = 0;  // version 6: how many materials of that name come before it
    std::string m_model;   // version 5: the model whose geometry holds it
    int m_modelOccurrence = 0;
    int m_index = 0;       // version 5: its place among that model's materials
    std::map<std::string, std::vector<double>> m_values;
};

/// A cluster: a version-6 "Cluster" deformer, with the model it skins and the model that moves
/// it found through the connections, or a version-5 "Link" of a model.
struct RecordedCluster {
    std::string m_name;      // the deformer's name (version 6) or the link's (version 5)
    std::string m_geometry;  // the skinned model's name; empty when the connections give none
    int m_geometryOccurrence = 0;
    std::string m_link;  // the model that moves it (version 5: the link's name)
    int m_index = 0;  // version 5: its place among the model's links
    std::vector<double> m_transform;  // 16 values, or none without the field
    std::vector<double> m_transformLink;
};

/// A curve of a take: the "KeyCount" of one "Channel" block.
struct RecordedCurve {
    std::string m_take;
    std::string m_kind;    // the object's field in the take: "Model", "Material", "Texture", ...
    std::string m_object;  // as the take names it
    std::string m_path;    // channel names from the object down, joined by "/"
    int m_keyCount = 0;
};

namespace detail {

inline bool ParseNumber(const std::string& text, double& number) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> number;
    return !in.fail() && in.eof();
}

// The open record's values from the cursor on.
inline std::vector<RecordValue> ReadValues(KFbxFile& file) {
    std::vector<RecordValue> values;
    while (file.FieldReadGetRemain() > 0) {
        RecordValue value;
        if (!file.IsBinary()) {
            value.m_text = file.FieldReadS();
            value.m_isText = !ParseNumber(value.m_text, value.m_number);
        } else {
            switch (file.FieldReadGetType()) {
            case 'D':
            case 'F':
                value.m_number = file.FieldReadD();
                break;
            case 'I':
                value.m_number = file.FieldReadI();
                break;
            case 'L':
                value.m_number = static_cast<double>(file.FieldReadLL());
                break;
            case 'C':
            case 'Y':
                value.m_number = file.FieldReadI();
                break;
            default:
                value.m_isText = true;
                value.m_text = file.FieldReadS();
                break;
            }
        }
        values.push_back(value);
    }
    return values;
}

inline std::vector<double> Numbers(const std::vector<RecordValue>& values) {
    std::vector<double> numbers;
    for (const RecordValue& value : values) {
        if (!value.m_isText) {
            numbers.push_back(value.m_number);
        }
    }
    return numbers;
}

// The numbers of the current block's field `name`; none when it is absent.
inline std::vector<double> NumbersOf(KFbxFile& file, const char* name) {
    std::vector<double> numbers;
    if (file.FieldReadBegin(name)) {
        numbers = Numbers(ReadValues(file));
        file.FieldReadEnd();
    }
    return numbers;
}

// Every entry of the current block's "Properties60" block: name, type name, flags and the
// values after them (the older form names each entry by its field).
template <typename Visit>
void ForEachPropertyEntry(KFbxFile& file, Visit visit) {
    if (!file.FieldReadBegin("Properties60")) {
        return;
    }
    if (file.FieldReadBlockBegin()) {
        const int entries = file.FieldGetInstanceCount("Property");
        const int fields = entries > 0 ? 1 : file.FieldGetCount();
        for (int f = 0; f < fields; ++f) {
            const std::string fieldName = entries > 0 ? "Property" : file.FieldGetName(f);
            const int count = entries > 0 ? entries : file.FieldGetInstanceCount(fieldName.c_str());
            for (int n = 0; n < count; ++n) {
                if (!file.FieldReadBeginInstance(fieldName.c_str(), n)) {
                    continue;
                }
                const std::string name = entries > 0 ? file.FieldReadS() : fieldName;
                const std::string type = file.FieldReadS();
                const std::string flags = file.FieldReadS();
                visit(name, type, flags, ReadValues(file));
                file.FieldReadEnd();
            }
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

// Runs `visit` (field name, first value) in the block of every record of the current block
// that has one, record by record in the block's order of names.
template <typename Visit>
void ForEachBlock(KFbxFile& file, Visit visit) {
    const int fields = file.FieldGetCount();
    for (int f = 0; f < fields; ++f) {
        const std::string type = file.FieldGetName(f);
        const int count = file.FieldGetInstanceCount(type.c_str());
        for (int n = 0; n < count; ++n) {
            if (!file.FieldReadBeginInstance(type.c_str(), n)) {
                continue;
            }
            const std::string name = file.FieldReadGetRemain() > 0 ? file.FieldReadS() : "";
            if (file.FieldReadBlockBegin()) {
                visit(type, name);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
    }
}

}  // namespace detail

/// A file's records of the kinds above, read once.
class FileRecords {
public:
    explicit FileRecords(const std::filesystem::path& path) {
        KFbxFile file;
        if (!file.Open(path.string().c_str(), false, true)) {
            return;
        }
        m_opened = true;
        m_layout5 = file.FieldGetInstanceCount("Objects") == 0;
        m_sectionVersion = file.GetSectionVersion(file.GetSelectedSection());
        if (m_layout5) {
            ReadModels5(file);
        } else {
            ReadObjects(file);
            ReadConnections(file);
        }
        ReadTakes(file);
        file.Close();
    }

    bool IsOpen() const { return m_opened; }
    bool IsLayout5() const { return m_layout5; }
    int GetSectionVersion() const { return m_sectionVersion; }
    const std::vector<RecordedUserProperty>& UserProperties() const { return m_userProperties; }
    const std::vector<RecordedMaterial>& Materials() const { return m_materials; }
    const std::vector<RecordedCluster>& Clusters() const { return m_clusters; }
    const std::vector<RecordedCurve>& Curves() const { return m_curves; }

private:
    int Occurrence(std::map<std::string, int>& seen, const std::string& name) { return seen[name]++; }

    void ReadModels5(KFbxFile& file) {
        std::map<std::string, int> models;
        const int count = file.FieldGetInstanceCount("Model");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginInstance("Model", i)) {
                continue;
            }
            const std::string model = file.FieldReadS();
            const int occurrence = Occurrence(models, model);
            if (file.FieldReadBlockBegin()) {
                ReadUserProperties5(file, model, occurrence);
                ReadMaterials5(file, model, occurrence);
                ReadLinks5(file, model, occurrence);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
    }

    void ReadUserProperties5(KFbxFile& file, const std::string& model, int occurrence) {
        const int count = file.FieldGetInstanceCount("UserProperty");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginInstance("UserProperty", i)) {
                continue;
            }
            if (file.FieldReadBlockBegin()) {
                RecordedUserProperty property;
                property.m_object = model;
                property.m_occurrence = occurrence;
                property.m_name = file.FieldReadSByName("Name", "UserProp");
                property.m_type = file.FieldReadSByName("Type", "");
                if (file.FieldReadBegin("Value")) {
                    property.m_values = detail::ReadValues(file);
                    file.FieldReadEnd();
                }
                const std::vector<double> minimum = detail::NumbersOf(file, "Min");
                const std::vector<double> maximum = detail::NumbersOf(file, "Max");
                property.m_hasMinimum = !minimum.empty();
                property.m_minimum = minimum.empty() ? 0.0 : minimum[0];
                property.m_hasMaximum = !maximum.empty();
                property.m_maximum = maximum.empty() ? 0.0 : maximum[0];
                m_userProperties.push_back(property);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
    }

    void ReadMaterials5(KFbxFile& file, const std::string& model, int occurrence) {
        const int count = file.FieldGetInstanceCount("Material");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginInstance("Material", i)) {
                continue;
            }
            RecordedMaterial material;
            material.m_name = file.FieldReadS();
            material.m_model = model;
            material.m_modelOccurrence = occurrence;
            material.m_index = i;
            if (file.FieldReadBlockBegin()) {
                for (const char* name : {"Ambient", "Diffuse", "Specular", "Emissive", "Shininess", "Reflectivity",
                                         "Alpha"}) {
                    const std::vector<double> numbers = detail::NumbersOf(file, name);
                    if (!numbers.empty()) {
                        material.m_values[name] = numbers;
                    }
                }
                file.FieldReadBlockEnd();
            }
            m_materials.push_back(material);
            file.FieldReadEnd();
        }
    }

    void ReadLinks5(KFbxFile& file, const std::string& model, int occurrence) {
        const int count = file.FieldGetInstanceCount("Link");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginInstance("Link", i)) {
                continue;
            }
            RecordedCluster cluster;
            cluster.m_name = file.FieldReadS();
            cluster.m_link = cluster.m_name;
            cluster.m_geometry = model;
            cluster.m_geometryOccurrence = occurrence;
            cluster.m_index = i;
            if (file.FieldReadBlockBegin()) {
                cluster.m_transform = detail::NumbersOf(file, "Transform");
                cluster.m_transformLink = detail::NumbersOf(file, "TransformLink");
                file.FieldReadBlockEnd();
            }
            m_clusters.push_back(cluster);
            file.FieldReadEnd();
        }
    }

    void ReadObjects(KFbxFile& file) {
        if (!file.FieldReadBegin("Objects")) {
            return;
        }
        std::map<std::string, int> models;
        std::map<std::string, int> materials;
        if (file.FieldReadBlockBegin()) {
            detail::ForEachBlock(file, [&](const std::string& type, const std::string& name) {
                if (type == "Model") {
                    const int occurrence = Occurrence(models, name);
                    detail::ForEachPropertyEntry(file, [&](const std::string& entry, const std::string& typeName,
                                                           const std::string& flags,
                                                           const std::vector<RecordValue>& values) {
                        if (flags.find('U') != std::string::npos) {
                            RecordedUserProperty property;
                            property.m_object = name;
                            property.m_occurrence = occurrence;
                            property.m_name = entry;
                            property.m_type = typeName;
                            property.m_flags = flags;
                            property.m_values = values;
                            m_userProperties.push_back(property);
                        }
                    });
                } else if (type == "Material") {
                    RecordedMaterial material;
                    material.m_name = name;
                    material.m_occurrence = Occurrence(materials, name);
                    detail::ForEachPropertyEntry(file, [&](const std::string& entry, const std::string&,
                                                           const std::string&, const std::vector<RecordValue>& values) {
                        material.m_values[entry] = detail::Numbers(values);
                    });
                    m_materials.push_back(material);
                } else if (type == "Deformer" && file.FieldGetInstanceCount("Transform") > 0) {
                    RecordedCluster cluster;
                    cluster.m_name = name;
                    cluster.m_transform = detail::NumbersOf(file, "Transform");
                    cluster.m_transformLink = detail::NumbersOf(file, "TransformLink");
                    m_clusters.push_back(cluster);
                }
            });
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }

    // The skinned model of each cluster (cluster -> skin -> model) and the model that moves it
    // (model -> cluster), through "OO" connections.
    void ReadConnections(KFbxFile& file) {
        std::multimap<std::string, std::string> destinations;
        std::multimap<std::string, std::string> sources;
        if (file.FieldReadBegin("Connections")) {
            if (file.FieldReadBlockBegin()) {
                const int count = file.FieldGetInstanceCount("Connect");
                for (int i = 0; i < count; ++i) {
                    if (file.FieldReadBeginInstance("Connect", i)) {
                        const std::string kind = file.FieldReadS();
                        const std::string source = file.FieldReadS();
                        const std::string destination = file.FieldReadS();
                        if (kind == "OO") {
                            destinations.emplace(source, destination);
                            sources.emplace(destination, source);
                        }
                        file.FieldReadEnd();
                    }
                }
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        for (RecordedCluster& cluster : m_clusters) {
            const auto skin = destinations.find(cluster.m_name);
            const auto model = skin == destinations.end() ? destinations.end() : destinations.find(skin->second);
            if (model != destinations.end()) {
                cluster.m_geometry = model->second;
            }
            const auto links = sources.equal_range(cluster.m_name);
            for (auto link = links.first; link != links.second && cluster.m_link.empty(); ++link) {
                if (link->second.rfind("Model::", 0) == 0) {
                    cluster.m_link = link->second;
                }
            }
        }
    }

    void ReadTakes(KFbxFile& file) {
        if (!file.FieldReadBegin("Takes")) {
            return;
        }
        if (file.FieldReadBlockBegin()) {
            const int count = file.FieldGetInstanceCount("Take");
            for (int i = 0; i < count; ++i) {
                if (!file.FieldReadBeginInstance("Take", i)) {
                    continue;
                }
                const std::string take = file.FieldReadS();
                if (file.FieldReadBlockBegin()) {
                    detail::ForEachBlock(file, [&](const std::string& kind, const std::string& object) {
                        ReadChannels(file, take, kind, object, "");
                    });
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }

    void ReadChannels(KFbxFile& file, const std::string& take, const std::string& kind, const std::string& object,
                      const std::string& path) {
        const int count = file.FieldGetInstanceCount("Channel");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginInstance("Channel", i)) {
                continue;
            }
            const std::string name = file.FieldReadS();
            const std::string channel = path.empty() ? name : path + "/" + name;
            if (file.FieldReadBlockBegin()) {
                if (file.FieldGetInstanceCount("KeyCount") > 0) {
                    m_curves.push_back({take, kind, object, channel, file.FieldReadIByName("KeyCount", 0)});
                }
                ReadChannels(file, take, kind, object, channel);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
    }

    bool m_opened = false;
    bool m_layout5 = false;
    int m_sectionVersion = 0;
    std::vector<RecordedUserProperty> m_userProperties;
    std::vector<RecordedMaterial> m_materials;
    std::vector<RecordedCluster> m_clusters;
    std::vector<RecordedCurve> m_curves;
};

}  // namespace testsupport

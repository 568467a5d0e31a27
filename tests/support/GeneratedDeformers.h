// Test helper: version-6.1 ASCII files of deformers and poses that share one end: a skin of many clusters on one bone, a mesh under many skins, many bind poses of one node.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

/// The shapes a generated file of deformers or poses takes; `m_count` says how many of the
/// repeated object it holds.
struct GeneratedDeformerOptions {
    enum Shape {
        kClustersOnOneBone,  ///< one mesh, one skin of `m_count` clusters, each linked to the one bone
        kSkinsOnOneMesh,     ///< one mesh under `m_count` skins, each with one cluster on the one bone
        kBindPoses,          ///< one model and `m_count` bind poses, each holding that model alone
    };
    Shape m_shape = kClustersOnOneBone;
    int m_count = 0;
};

/// "Prefix::" and a letter followed by `number` in six digits.
inline std::string GeneratedDeformerName(const char* prefix, char letter, int number) {
    char text[48];
    std::snprintf(text, sizeof text, "%s::%c%06d", prefix, letter, number);
    return text;
}

/// The whole text of a file generated with `options`. The mesh is "Model::Mesh" (one triangle),
/// the bone "Model::Bone"; skins are "Deformer::s...", clusters "SubDeformer::c...", poses
/// "Pose::p..." with the bone translated by the pose's number along x.
inline std::string GeneratedDeformerText(const GeneratedDeformerOptions& options) {
    const std::string identity = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1";
    const bool poses = options.m_shape == GeneratedDeformerOptions::kBindPoses;
    const int skins = options.m_shape == GeneratedDeformerOptions::kSkinsOnOneMesh ? options.m_count : poses ? 0 : 1;
    const int clusters = poses ? 0 : options.m_count;
    std::string text;
    text.reserve(static_cast<size_t>(options.m_count) * 400 + 1024);
    text += "; FBX 6.1.0 project file\nObjects:  {\n"
            "\tModel: \"Model::Mesh\", \"Mesh\" {\n\t\tVersion: 232\n\t\tVertices: 0,0,0,1,0,0,0,1,0\n"
            "\t\tPolygonVertexIndex: 0,1,-3\n\t}\n"
            "\tModel: \"Model::Bone\", \"Null\" {\n\t\tVersion: 232\n\t\tTypeFlags: \"Null\"\n\t}\n";
    for (int i = 0; i < skins; ++i) {
        text += "\tDeformer: \"" + GeneratedDeformerName("Deformer", 's', i) + "\", \"Skin\" {\n\t\tVersion: 100\n\t}\n";
    }
    for (int i = 0; i < clusters; ++i) {
        text += "\tDeformer: \"" + GeneratedDeformerName("SubDeformer", 'c', i) +
                "\", \"Cluster\" {\n\t\tVersion: 100\n\t\tIndexes: 0,1,2\n\t\tWeights: 1,1,1\n"
                "\t\tTransform: " + identity + "\n\t\tTransformLink: " + identity + "\n\t}\n";
    }
    for (int i = 0; poses && i < options.m_count; ++i) {
        text += "\tPose: \"" + GeneratedDeformerName("Pose", 'p', i) +
                "\", \"BindPose\" {\n\t\tType: \"BindPose\"\n\t\tVersion: 100\n\t\tNbPoseNodes: 1\n"
                "\t\tPoseNode:  {\n\t\t\tNode: \"Model::Bone\"\n\t\t\tMatrix: 1,0,0,0,0,1,0,0,0,0,1,0," +
                std::to_string(i) + ",0,0,1\n\t\t}\n\t}\n";
    }
    text += "}\n\nConnections:  {\n"
            "\tConnect: \"OO\", \"Model::Mesh\", \"Model::Scene\"\n"
            "\tConnect: \"OO\", \"Model::Bone\", \"Model::Scene\"\n";
    const auto connect = [&text](const std::string& source, const std::string& destination) {
        text += "\tConnect: \"OO\", \"" + source + "\", \"" + destination + "\"\n";
    };
    for (int i = 0; i < skins; ++i) {
        connect(GeneratedDeformerName("Deformer", 's', i), "Model::Mesh");
    }
    for (int i = 0; i < clusters; ++i) {
        const std::string cluster = GeneratedDeformerName("SubDeformer", 'c', i);
        connect(cluster, GeneratedDeformerName("Deformer", 's', skins == 1 ? 0 : i));
        connect("Model::Bone", cluster);
    }
    text += "}\n";
    return text;
}

}  // namespace testsupport

// Benchmark helper: 6.x files of many models, written through the field file's writer.
#pragma once

#include <string>

#include "fbx/KFbxFile.h"

namespace benchsupport {

/// A 6.x file of `count` models ("Model::M0", ... each a "Null" with "Version" and "Shading"),
/// each linked by one "OO" connection under the root (flat) or under the model before it
/// (chain). False when it cannot be written.
inline bool WriteModels(const std::string& path, bool binary, int count, bool chain) {
    KFbxFile file;
    if (!file.Create(path.c_str(), binary, 6100)) {
        return false;
    }
    file.FieldWriteBegin("Objects");
    file.FieldWriteBlockBegin();
    for (int i = 0; i < count; ++i) {
        file.FieldWriteBegin("Model");
        file.FieldWriteS(("Model::M" + std::to_string(i)).c_str());
        file.FieldWriteS("Null");
        file.FieldWriteBlockBegin();
        file.FieldWriteBegin("Version");
        file.FieldWriteI(232);
        file.FieldWriteEnd();
        file.FieldWriteStringField("Shading", "Y");
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBegin("Connections");
    file.FieldWriteBlockBegin();
    for (int i = 0; i < count; ++i) {
        file.FieldWriteBegin("Connect");
        file.FieldWriteS("OO");
        file.FieldWriteS(("Model::M" + std::to_string(i)).c_str());
        file.FieldWriteS(chain && i > 0 ? ("Model::M" + std::to_string(i - 1)).c_str() : "Model::Scene");
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return file.Close();
}

}  // namespace benchsupport

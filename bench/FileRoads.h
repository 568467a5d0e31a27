// Benchmark helper: the roads a file takes that several benchmarks time (the record walk, the
// viewer's import).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "fbx/KFbxFile.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"

namespace benchsupport {

/// The record walk: every record and value of the current block and the blocks under it through
/// the field read interface; a sum of what it read, for the optimiser to keep.
inline uint64_t Walk(KFbxFile& file) {
    uint64_t seen = 0;
    for (int i = 0; i < file.FieldGetCount(); ++i) {
        for (int n = 0; file.FieldReadBeginByIndex(i, n); ++n) {
            const int count = file.FieldReadGetCount();
            for (int v = 0; v < count; ++v) {
                switch (file.FieldReadGetType()) {
                case 'R': {
                    int length = 0;
                    (void)file.FieldReadR(&length);
                    seen += static_cast<uint64_t>(length);
                    break;
                }
                case 'S': seen += static_cast<unsigned char>(file.FieldReadS()[0]); break;
                default: seen += static_cast<uint64_t>(file.FieldReadD()); break;
                }
            }
            if (file.FieldReadBlockBegin()) {
                seen += Walk(file);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
            ++seen;
        }
    }
    return seen;
}

/// One open of `path` with its main section selected, the record walk of it, and the close;
/// false when the file does not open.
inline bool WalkFile(const std::string& path) {
    KFbxFile file;
    if (!file.Open(path.c_str(), false, true)) {
        return false;
    }
    benchmark::DoNotOptimize(Walk(file));
    file.Close();
    return true;
}

/// What the viewer does with a file: a manager, an importer, the version, the takes, the import,
/// then the manager's end (which destroys the scene). The empty text, or the importer's error.
inline std::string ImportOnce(const std::string& path) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxImporter* importer = manager->CreateImporter();
    KFbxScene* scene = manager->CreateScene();
    int major = 0, minor = 0, revision = 0;
    if (!importer->Initialize(path.c_str())) {
        return importer->GetLastErrorString();
    }
    importer->GetFileVersion(major, minor, revision);
    (void)importer->GetTakeCount();
    if (!importer->Import(scene)) {
        return importer->GetLastErrorString();
    }
    return std::string();
}

}  // namespace benchsupport

// Benchmark helper: a file read and listed the way the viewer does it, shared by the viewer and
// end-to-end benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/TimesReporter.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "viewer/viewer.h"

namespace benchsupport {

/// The import flags the viewer's listing switches on before it imports (`viewer::ListFile`).
constexpr int kListingImportFlags[] = {1, 2, 3, 4, 5, 6, 8};

/// A scene read from a file the way the viewer reads it: a manager of its own (deleting it ends
/// the scene, the importer and every object the import made), the version and the takes asked
/// before the import.
struct ImportedFile {
    std::unique_ptr<KFbxManager> m_manager;
    KFbxImporter* m_importer = nullptr;
    KFbxScene* m_scene = nullptr;
    const char* m_error = nullptr;  // set when the file did not import
};

inline ImportedFile ImportFile(const std::string& path) {
    ImportedFile imported;
    imported.m_manager.reset(KFbxManager::Create());
    imported.m_scene = imported.m_manager->CreateScene();
    imported.m_importer = imported.m_manager->CreateImporter();
    KFbxImporter& importer = *imported.m_importer;
    int major = 0, minor = 0, revision = 0;
    if (!importer.Initialize(path.c_str())) {
        imported.m_error = importer.GetLastErrorString();
        return imported;
    }
    importer.GetFileVersion(major, minor, revision);
    benchmark::DoNotOptimize(importer.GetTakeCount());
    for (const int flag : kListingImportFlags) {
        importer.SetImportOption(flag, true);
    }
    if (!importer.Import(imported.m_scene)) {
        imported.m_error = importer.GetLastErrorString();
    }
    return imported;
}

/// The listing of an imported scene through a new text sink: the root and branch lines, the
/// file information and the scene, then the sink's text into `text`. Returns the line count.
inline size_t ListScene(const ImportedFile& imported, const std::string& path, std::string& text) {
    viewer::TextLineSink sink;
    const viewer::LineId branch = sink.AppendLine(sink.AddRoot("Root"), path.c_str());
    viewer::DisplayFileInformation(sink, branch, *imported.m_importer);
    viewer::DisplayScene(sink, branch, *imported.m_scene);
    text = sink.Text();
    return sink.GetLineCount();
}

/// The baseline: the whole file read into a vector.
inline void BM_ReadIntoMemory(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        if (!ReadIntoMemoryOnce(path)) {
            state.SkipWithError("cannot read the file");
        }
    }
}

/// The whole road of an import: initialise, import into a scene, destroy everything.
inline void BM_Import(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        ImportedFile imported = ImportFile(path);
        if (imported.m_error) {
            state.SkipWithError(imported.m_error);
            break;
        }
    }
}

/// The listing of a scene imported once before the loop (`ListScene`), with its lines and bytes.
inline void BM_List(benchmark::State& state, const std::string& path) {
    const ImportedFile imported = ImportFile(path);
    if (imported.m_error) {
        state.SkipWithError(imported.m_error);
        return;
    }
    size_t lines = 0;
    std::string text;
    for (auto _ : state) {
        lines = ListScene(imported, path, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["bytes"] = static_cast<double>(text.size());
}

}  // namespace benchsupport

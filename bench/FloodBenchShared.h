// Hostile-shape benchmark: what FloodBench's sections in files of their own share with FloodBench.cpp.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "bench/FloodMemory.h"
#include "bench/TimesReporter.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "viewer/viewer.h"

namespace floodbench {

// A scene read from a file the way the viewer reads it, with a manager of its own.
struct ImportedFile {
    std::unique_ptr<KFbxManager> m_manager;
    KFbxImporter* m_importer = nullptr;
    KFbxScene* m_scene = nullptr;
    bool m_opened = false;
    bool m_ok = false;
};

inline std::unique_ptr<ImportedFile> ImportFile(const std::string& path) {
    auto imported = std::make_unique<ImportedFile>();
    imported->m_manager.reset(KFbxManager::Create());
    imported->m_scene = imported->m_manager->CreateScene();
    imported->m_importer = imported->m_manager->CreateImporter();
    KFbxImporter& importer = *imported->m_importer;
    imported->m_opened = importer.Initialize(path.c_str());
    if (imported->m_opened) {
        benchmark::DoNotOptimize(importer.GetTakeCount());
        for (const int flag : {1, 2, 3, 4, 5, 6, 8}) {
            importer.SetImportOption(flag, true);
        }
        imported->m_ok = importer.Import(imported->m_scene);
    }
    return imported;
}

// The listing of an imported file into `sink`, as the viewer lists it.
inline void ListInto(viewer::LineSink& sink, const ImportedFile& imported, const std::string& path) {
    const viewer::LineId branch = sink.AppendLine(sink.AddRoot("Root"), path.c_str());
    viewer::DisplayFileInformation(sink, branch, *imported.m_importer);
    viewer::DisplayScene(sink, branch, *imported.m_scene);
}

// The listing's line count through a sink that keeps nothing: the figures are the scene's and
// the display functions'. 0 when lines were lost.
inline size_t ListCounted(const ImportedFile& imported, const std::string& path) {
    floodmemory::DiscardLineSink sink;
    ListInto(sink, imported, path);
    return sink.HasLostLines() ? 0 : sink.GetLineCount();
}

using benchsupport::Timed;

}  // namespace floodbench

// The binary's count of live heap bytes (bench/HeapCount.h, taken over in FloodBench.cpp).
namespace floodheap {
void Start();
// The peak of live bytes added since Start.
int64_t Peak();
void Stop();
}  // namespace floodheap

// Wide animation: a version-5 model of many user properties with a channel each, and many
// takes (FloodBenchTakes.cpp): registered before the run, their tables printed after it.
namespace takeflood {
void Register();
void PrintTables();
}  // namespace takeflood

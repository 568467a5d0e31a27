// Hostile-shape benchmark: what FloodBench's sections in files of their own share with FloodBench.cpp.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

namespace floodbench {

// The peak of live bytes one import of a file adds, and the peak up to the end of a listing of
// the imported scene into a sink that keeps nothing; -1 each when the import fails or `holds`
// finds the scene short of what the file gives.
struct Peaks {
    int64_t m_import = -1;
    int64_t m_listing = -1;
};

template <typename Holds>
Peaks CountPeaks(const std::string& path, Holds holds) {
    Peaks peaks;
    floodheap::Start();
    {
        const auto imported = ImportFile(path);
        if (imported->m_ok && holds(*imported->m_scene)) {
            peaks.m_import = floodheap::Peak();
            benchmark::DoNotOptimize(ListCounted(*imported, path));
            peaks.m_listing = floodheap::Peak();
        }
    }
    floodheap::Stop();
    return peaks;
}

// A table of peaks against the file and the bound, 50 times the file plus 64 MB: its head, and
// a row per file.
inline void PrintPeakHead(const char* title) {
    std::printf("\n%s: peak heap added, against the file (bound: 50 x file + 64 MB)\n"
                "%-36s %9s %11s %11s %8s %11s %8s %10s\n",
                title, "figure", "file KB", "import MB", "import/item", "x file", "listing MB", "x file", "bound MB");
}

inline void PrintPeakRow(const std::string& label, size_t fileBytes, int items, const Peaks& peaks) {
    constexpr double kMegabyte = 1024.0 * 1024.0;
    const double file = static_cast<double>(fileBytes);
    const double import = static_cast<double>(peaks.m_import);
    const double listing = static_cast<double>(peaks.m_listing);
    std::printf("%-36s %9.1f %11.1f %9.0f B %8.1f %11.1f %8.1f %10.1f%s\n", label.c_str(), file / 1024,
                import / kMegabyte, import / items, import / file, listing / kMegabyte, listing / file,
                (50 * file) / kMegabyte + 64, std::max(import, listing) > 50 * file + 64 * kMegabyte ? "  over" : "");
}

}  // namespace floodbench

// Wide animation: a version-5 model of many user properties with a channel each, and many
// takes (FloodBenchTakes.cpp): registered before the run, their tables printed after it.
namespace takeflood {
void Register();
void PrintTables();
}  // namespace takeflood

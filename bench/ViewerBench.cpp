// Viewer benchmark: the listing's own cost with the text sink, beside reading the same file into
// memory, and beside the import of every test file whose listing is long; with the window built,
// the tree's expansion of a long listing beside the toolkit measuring the same texts alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/TimesReporter.h"
#include "bench/ViewerRoad.h"
#include "tests/support/TestPaths.h"

#ifdef VELMORA_BENCH_TREE
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/init.h>

#include "tests/support/GeneratedListing.h"
#include "viewer/gui/ViewerFrame.h"
#include "viewer/gui/ViewerTreeSink.h"
#endif

// ---------------------------------------------------------------------------------------------
// Allocations: every call of malloc, calloc and realloc (operator new comes through malloc) is
// counted, so that a listing's allocations per line can be given. The C library's own functions
// do the work; free is not taken over.

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

int64_t g_allocations = 0;

void* malloc(size_t size) noexcept {
    ++g_allocations;
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    ++g_allocations;
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) noexcept {
    ++g_allocations;
    return __libc_realloc(block, size);
}
}  // extern "C"

namespace {

// The test files whose names end in `suffix`, largest first.
std::vector<std::string> FilesBySize(const std::string& suffix) {
    std::vector<std::pair<uintmax_t, std::string>> found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(testsupport::TestDataDir(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string path = it->path().string();
        std::error_code sizeError;
        const uintmax_t size = std::filesystem::file_size(it->path(), sizeError);
        if (!sizeError && path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found.emplace_back(size, path);
        }
    }
    std::sort(found.rbegin(), found.rend());
    std::vector<std::string> paths;
    for (const auto& entry : found) {
        paths.push_back(entry.second);
    }
    return paths;
}

using benchsupport::BM_Import;
using benchsupport::BM_List;
using benchsupport::BM_ReadIntoMemory;
using benchsupport::ImportedFile;
using benchsupport::ImportFile;
using benchsupport::ListScene;

// The whole road of one chosen file: open, takes, import, display, everything deleted.
void BM_ListFile(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        viewer::TextLineSink sink;
        viewer::LineId root;
        if (!viewer::ListFile(sink, root, path.c_str()).IsOk()) {
            state.SkipWithError("the file does not open");
            break;
        }
        benchmark::DoNotOptimize(sink.Text());
    }
}

#ifdef VELMORA_BENCH_TREE
// ---------------------------------------------------------------------------------------------
// The window: a generated listing of about 90,000 lines, collapsed under its root, expanded as
// keypad `*` expands it (the toolkit measures every new row's text as it lays the rows out),
// beside the toolkit measuring the same texts alone, the cost nothing of ours can take away.

constexpr int kTreeNodes = 3000;

// A shown frame whose tree holds the generated listing; the root is highlighted and collapsed.
ViewerFrame* ListedFrame() {
    auto* frame = new ViewerFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxDEFAULT_FRAME_STYLE);
    frame->Show(true);
    wxTreeCtrl& tree = *frame->GetTreeCtrl();
    tree.Freeze();
    viewer::TreeLineSink sink(tree);
    const viewer::LineId root = sink.AddRoot("Root");
    testsupport::AppendGeneratedListing(sink, sink.AppendLine(root, "generated.fbx"), kTreeNodes);
    tree.Thaw();
    tree.SelectItem(tree.GetRootItem());
    tree.SetFocus();
    wxTheApp->ProcessIdle();
    return frame;
}

void CloseFrame(ViewerFrame* frame) {
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

// The text of every row of the tree, in tree order.
std::vector<wxString> RowTexts(const wxTreeCtrl& tree) {
    std::vector<wxString> texts;
    for (wxTreeItemId item = tree.GetRootItem(); item.IsOk();) {
        texts.push_back(tree.GetItemText(item));
        wxTreeItemIdValue cookie;
        wxTreeItemId next = tree.GetFirstChild(item, cookie);
        for (wxTreeItemId up = item; !next.IsOk() && up.IsOk(); up = tree.GetItemParent(up)) {
            next = tree.GetNextSibling(up);
        }
        item = next;
    }
    return texts;
}

// The baseline, measured in each run just before the expansion (a loaded machine moves both
// alike): the toolkit measuring every row's text through the tree's font, one after the other.
// Milliseconds a run, on the wall and of the process's CPU.
double g_measuringMs = 0;
double g_measuringCpuMs = 0;

// Keypad `*` on the root, up to the rows in view painted.
void BM_TreeExpand(benchmark::State& state) {
    size_t rows = 0;
    double measuringMs = 0;
    double measuringCpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ViewerFrame* frame = ListedFrame();
        wxTreeCtrl& tree = *frame->GetTreeCtrl();
        const std::vector<wxString> texts = RowTexts(tree);
        rows = texts.size();
        {
            wxClientDC dc(&tree);
            dc.SetFont(tree.GetFont());
            const auto start = std::chrono::steady_clock::now();
            const std::clock_t startCpu = std::clock();
            for (const wxString& text : texts) {
                wxCoord width = 0;
                wxCoord height = 0;
                dc.GetTextExtent(text, &width, &height);
                benchmark::DoNotOptimize(width);
            }
            measuringCpuMs += 1000.0 * static_cast<double>(std::clock() - startCpu) / CLOCKS_PER_SEC;
            measuringMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = '*';
        key.SetEventObject(&tree);
        state.ResumeTiming();
        tree.GetEventHandler()->ProcessEvent(key);
        tree.Update();
        state.PauseTiming();
        if (!tree.IsExpanded(tree.GetRootItem())) {
            state.SkipWithError("the root did not expand");
        }
        CloseFrame(frame);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
    g_measuringMs = measuringMs / static_cast<double>(state.iterations());
    g_measuringCpuMs = measuringCpuMs / static_cast<double>(state.iterations());
}

// Starts the toolkit on the display; false (with a message) where there is none.
bool StartToolkit() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "TreeExpand skipped: no display (DISPLAY is empty); run under xvfb-run for it\n");
        return false;
    }
    wxApp::SetInstance(new wxApp());
    static int argc = 1;
    static char name[] = "ViewerBench";
    static char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "TreeExpand skipped: the toolkit does not start on display %s\n", display);
        return false;
    }
    return true;
}
#endif

// A test file with a long listing: its lines and the allocations one listing makes.
struct LongListing {
    std::string m_name;
    std::string m_path;
    size_t m_lines = 0;
    int64_t m_allocations = 0;
};

// Listings of at least this many lines are measured against their import; the target (the
// listing within half the import) is for those of more than kTargetLines.
constexpr size_t kMeasuredLines = 2000;
constexpr size_t kTargetLines = 10000;
constexpr double kTargetRatio = 0.5;

std::vector<LongListing> FindLongListings() {
    std::vector<LongListing> found;
    for (const std::string& path : FilesBySize(".fbx")) {
        const ImportedFile imported = ImportFile(path);
        if (imported.m_error) {
            continue;
        }
        std::string text;
        LongListing listing;
        listing.m_path = path;
        listing.m_name = std::filesystem::path(path).filename().string();
        (void)ListScene(imported, path, text);  // the first listing's one-time costs are not counted
        const int64_t before = g_allocations;
        listing.m_lines = ListScene(imported, path, text);
        listing.m_allocations = g_allocations - before;
        if (listing.m_lines >= kMeasuredLines) {
            found.push_back(listing);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const LongListing& a, const LongListing& b) { return a.m_lines > b.m_lines; });
    return found;
}

// Prints, after the usual output, each figure as a multiple of its baseline: the largest files'
// as multiples of reading them, the long listings' as fractions of their import (wall-clock and
// CPU time, the latter less disturbed by a shared machine's load).
class RatioReporter : public benchsupport::TimesReporter {
public:
    explicit RatioReporter(std::vector<LongListing> listings) : m_listings(std::move(listings)) {}

    void Finalize() override {
        benchmark::ConsoleReporter::Finalize();
        std::printf("\n%-10s %14s %14s %10s %14s %10s\n", "file", "read", "display", "x read", "list file", "x read");
        for (const char* label : {"binary", "ascii"}) {
            const double read = m_seconds[std::string("ReadIntoMemory/") + label];
            const double display = m_seconds[std::string("Display/") + label];
            const double list = m_seconds[std::string("ListFile/") + label];
            if (read > 0) {
                std::printf("%-10s %11.4f ms %11.4f ms %10.2f %11.4f ms %10.2f\n", label, read, display, display / read,
                            list, list / read);
            }
        }
        std::printf("\nlistings of %zu lines or more against their import (target: at most %.1f x the import above "
                    "%zu lines)\n",
                    kMeasuredLines, kTargetRatio, kTargetLines);
        std::printf("%-44s %7s %11s %11s %8s %11s %11s %8s %7s %10s\n", "file", "lines", "import", "listing", "x import",
                    "import CPU", "listing CPU", "x import", "target", "alloc/line");
        for (const LongListing& listing : m_listings) {
            const double import = Seconds(m_seconds, "Import/" + listing.m_name);
            const double list = Seconds(m_seconds, "List/" + listing.m_name);
            const double importCpu = Seconds(m_cpuSeconds, "Import/" + listing.m_name);
            const double listCpu = Seconds(m_cpuSeconds, "List/" + listing.m_name);
            char target[16] = "-";
            if (listing.m_lines > kTargetLines) {
                std::snprintf(target, sizeof target, "%.1f", kTargetRatio);
            }
            std::printf("%-44s %7zu %8.3f ms %8.3f ms %8.2f %8.3f ms %8.3f ms %8.2f %7s %10.3f\n", listing.m_name.c_str(),
                        listing.m_lines, import, list, Ratio(list, import), importCpu, listCpu, Ratio(listCpu, importCpu),
                        target, static_cast<double>(listing.m_allocations) / static_cast<double>(listing.m_lines));
        }
#ifdef VELMORA_BENCH_TREE
        // Wall-clock time, and the process's CPU time (the X server's drawing is not in it).
        if (Seconds(m_seconds, "TreeExpand") > 0 && g_measuringMs > 0) {
            std::printf("\ntree expand of a generated listing of %d lines (keypad *), against the toolkit measuring its "
                        "texts alone\n%-10s %11s %11s %12s %10s\n",
                        kTreeNodes * static_cast<int>(testsupport::kGeneratedLinesPerNode) + 3, "time", "expand",
                        "measuring", "x measuring", "us/row");
            for (const bool cpu : {false, true}) {
                const double expand = Seconds(cpu ? m_cpuSeconds : m_seconds, "TreeExpand");
                const double measure = cpu ? g_measuringCpuMs : g_measuringMs;
                std::printf("%-10s %8.1f ms %8.1f ms %12.2f %10.1f\n", cpu ? "CPU" : "wall", expand, measure,
                            Ratio(expand, measure),
                            1000 * expand / (kTreeNodes * static_cast<double>(testsupport::kGeneratedLinesPerNode)));
            }
        }
#endif
    }

private:
    std::vector<LongListing> m_listings;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::vector<std::string> binary = FilesBySize("_6100_binary.fbx");
    const std::vector<std::string> ascii = FilesBySize("_6100_ascii.fbx");
    if (binary.empty() || ascii.empty()) {
        std::fprintf(stderr, "no 6100 test files found under %s\n", testsupport::TestDataDir().c_str());
        return 1;
    }
    std::fprintf(stderr, "binary: %s\nascii:  %s\n", binary[0].c_str(), ascii[0].c_str());
    for (const auto& [label, path] : {std::pair<std::string, std::string>{"binary", binary[0]}, {"ascii", ascii[0]}}) {
        benchmark::RegisterBenchmark(("ReadIntoMemory/" + label).c_str(), BM_ReadIntoMemory, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Display/" + label).c_str(), BM_List, path)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ListFile/" + label).c_str(), BM_ListFile, path)->Unit(benchmark::kMillisecond);
    }
    std::vector<LongListing> listings = FindLongListings();
    for (const LongListing& listing : listings) {
        benchmark::RegisterBenchmark(("Import/" + listing.m_name).c_str(), BM_Import, listing.m_path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("List/" + listing.m_name).c_str(), BM_List, listing.m_path)
            ->Unit(benchmark::kMillisecond);
    }
#ifdef VELMORA_BENCH_TREE
    const bool toolkit = StartToolkit();
    if (toolkit) {
        // Seconds per run: a few runs are enough.
        benchmark::RegisterBenchmark("TreeExpand", BM_TreeExpand)->Unit(benchmark::kMillisecond)->Iterations(3);
    }
#endif
    RatioReporter reporter(std::move(listings));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
#ifdef VELMORA_BENCH_TREE
    if (toolkit) {
        wxEntryCleanup();
    }
#endif
    return 0;
}

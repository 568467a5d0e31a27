// Read benchmarks: opening the largest binary and ASCII test files, and parsing their records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include <malloc.h>

#include "tests/support/TestPaths.h"
#include "fbx/KFbxAsciiParser.h"
#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxField.h"
#include "fbx/KFbxFieldBlock.h"
#include "fbx/KFbxFieldValues.h"
#include "fbx/KFbxFile.h"
#include "fbx/KStreamWrapper.h"

// ---------------------------------------------------------------------------------------------
// Memory: every allocation of the process is counted, so that the peak that one open + walk
// adds over what was live before it can be told beside the file's size.

namespace {
size_t g_liveBytes = 0;
size_t g_peakBytes = 0;
}  // namespace

void* operator new(size_t size) {
    void* block = std::malloc(size > 0 ? size : 1);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    g_liveBytes += malloc_usable_size(block);
    g_peakBytes = std::max(g_peakBytes, g_liveBytes);
    return block;
}

void operator delete(void* block) noexcept {
    if (block != nullptr) {
        g_liveBytes -= malloc_usable_size(block);
        std::free(block);
    }
}

void operator delete(void* block, size_t) noexcept { operator delete(block); }

namespace {

// What a walk saw; folded into one number so that no read can be optimised away.
struct WalkTotals {
    uint64_t m_records = 0;
    uint64_t m_values = 0;
    uint64_t m_sum = 0;
};

void Fold(WalkTotals* totals, uint64_t bits) { totals->m_sum = totals->m_sum * 31 + bits; }

void FoldDouble(WalkTotals* totals, double value) {
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value, "double is 64 bits");
    std::memcpy(&bits, &value, sizeof bits);
    Fold(totals, bits);
}

// ---------------------------------------------------------------------------------------------
// Test data: the largest file of each form, chosen by size when the benchmarks start.

std::string LargestFile(const std::string& suffix) {
    std::string best;
    uintmax_t bestSize = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(testsupport::TestDataDir(), error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!it->is_regular_file() || name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        std::error_code sizeError;
        uintmax_t size = std::filesystem::file_size(it->path(), sizeError);
        if (!sizeError && size > bestSize) {
            best = it->path().string();
            bestSize = size;
        }
    }
    return best;
}

std::vector<char> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------------------------
// (1) KFbxFile: open, select the main section, read every record and value through the field
// read interface, entering every sub-block.

enum class AsciiReads { eText, eNumbers };

void ReadOpenRecord(KFbxFile& file, AsciiReads asciiReads, WalkTotals* totals) {
    int count = file.FieldReadGetCount();
    totals->m_values += static_cast<uint64_t>(count);
    for (int v = 0; v < count; ++v) {
        switch (file.FieldReadGetType()) {
        case 'C': Fold(totals, static_cast<unsigned char>(file.FieldReadC())); break;
        case 'I': Fold(totals, static_cast<uint32_t>(file.FieldReadI())); break;
        case 'L': Fold(totals, static_cast<uint64_t>(file.FieldReadLL())); break;
        case 'F':
        case 'D': FoldDouble(totals, file.FieldReadD()); break;
        case 'R': {
            int length = 0;
            (void)file.FieldReadR(&length);
            Fold(totals, static_cast<uint32_t>(length));
            break;
        }
        default:
            // ASCII values are all texts; a scene reader asks most of them for numbers.
            if (!file.IsBinary() && asciiReads == AsciiReads::eNumbers) {
                FoldDouble(totals, file.FieldReadD());
            } else {
                Fold(totals, static_cast<unsigned char>(file.FieldReadS()[0]));
            }
            break;
        }
    }
}

// With `interfaceSeconds` set, every block entered has each record's values read once more
// through the read interface before the walk, and only that extra pass is timed into it: what
// the interface's calls cost alone, on records already parsed (and mostly in the cache).
bool WalkScope(KFbxFile& file, AsciiReads asciiReads, WalkTotals* totals, double* interfaceSeconds = nullptr) {
    if (interfaceSeconds != nullptr) {
        WalkTotals extra;
        (void)file.FieldGetName(0);  // the block's sorted name index is built here, untimed
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < file.FieldGetCount(); ++i) {
            for (int n = 0; file.FieldReadBeginByIndex(i, n); ++n) {
                ReadOpenRecord(file, asciiReads, &extra);
            }
        }
        *interfaceSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Fold(totals, extra.m_sum);
    }
    for (int i = 0; i < file.FieldGetCount(); ++i) {
        for (int n = 0; file.FieldReadBeginByIndex(i, n); ++n) {
            ++totals->m_records;
            ReadOpenRecord(file, asciiReads, totals);
            if (file.FieldReadBlockBegin()) {
                bool ok = WalkScope(file, asciiReads, totals, interfaceSeconds);
                file.FieldReadBlockEnd();
                if (!ok) {
                    return false;
                }
            }
            file.FieldReadEnd();
        }
    }
    return file.GetLastErrorID() == -1;
}

void BM_OpenAndReadAll(benchmark::State& state, const std::string& path, AsciiReads asciiReads) {
    std::error_code error;
    int64_t size = static_cast<int64_t>(std::filesystem::file_size(path, error));
    WalkTotals totals;
    for (auto _ : state) {
        totals = WalkTotals();
        KFbxFile file;
        if (!file.Open(path.c_str(), false, true) || !WalkScope(file, asciiReads, &totals)) {
            state.SkipWithError(file.GetLastErrorString());
            break;
        }
        file.Close();
        benchmark::DoNotOptimize(totals.m_sum);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["records"] = static_cast<double>(totals.m_records);
    state.counters["values"] = static_cast<double>(totals.m_values);
}

// The extra pass of `WalkScope` alone (manual time): the read interface's calls over every value.
void BM_ValueReadsAlone(benchmark::State& state, const std::string& path, AsciiReads asciiReads) {
    std::error_code error;
    int64_t size = static_cast<int64_t>(std::filesystem::file_size(path, error));
    WalkTotals totals;
    for (auto _ : state) {
        totals = WalkTotals();
        double seconds = 0.0;
        KFbxFile file;
        if (!file.Open(path.c_str(), false, true) || !WalkScope(file, asciiReads, &totals, &seconds)) {
            state.SkipWithError(file.GetLastErrorString());
            break;
        }
        file.Close();
        benchmark::DoNotOptimize(totals.m_sum);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// ---------------------------------------------------------------------------------------------
// (2) The record parse alone, from memory: every level parsed, every value read by its type.

void ReadValues(KFbxFieldValues* values, bool swap, WalkTotals* totals) {
    int count = values->GetCount();
    totals->m_values += static_cast<uint64_t>(count);
    for (int v = 0; v < count; ++v) {
        switch (values->GetType(v)) {
        case 'C': Fold(totals, static_cast<unsigned char>(values->GetC(v))); break;
        case 'I': Fold(totals, static_cast<uint32_t>(values->GetI(v, swap))); break;
        case 'L': Fold(totals, static_cast<uint64_t>(values->GetLL(v, swap))); break;
        case 'F':
        case 'D': FoldDouble(totals, values->GetD(v, swap)); break;
        case 'R': {
            int length = 0;
            (void)values->GetR(v, swap, &length);
            Fold(totals, static_cast<uint32_t>(length));
            break;
        }
        default: Fold(totals, static_cast<unsigned char>(values->GetS(v, swap)[0])); break;
        }
    }
}

// Walks a parsed block; false when a sub-block does not parse.
bool WalkBlock(KFbxFieldBlock& block, WalkTotals* totals) {
    bool swap = block.IsSwapped();
    for (int f = 0; f < block.GetFieldCount(); ++f) {
        KFbxField* field = block.GetField(f);
        for (int n = 0; field != nullptr && n < field->GetInstanceCount(); ++n) {
            KFbxFieldValues* values = field->GetInstance(n);
            ++totals->m_records;
            ReadValues(values, swap, totals);
            if (values->GetSubBlockOffset() == 0) {
                continue;
            }
            KFbxFieldBlock* child = block.CreateChild(values->GetSubBlockOffset());
            bool ok = child != nullptr && child->Parse() && WalkBlock(*child, totals);
            block.DestroyChild();
            if (!ok) {
                return false;
            }
        }
    }
    return true;
}

bool ParseBinary(std::vector<char>& bytes, WalkTotals* totals) {
    if (bytes.size() < KFbxBinaryFormat::kHeaderSize) {
        return false;
    }
    bool swap = KFbxBinaryFormat::IsBigEndianByte(
        static_cast<unsigned char>(bytes[KFbxBinaryFormat::kByteOrderOffset]));
    KStreamWrapper stream;
    if (!stream.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size()))) {
        return false;
    }
    int64_t mainSection = KFbxBinaryFormat::kHeaderSize;
    int64_t size = static_cast<int64_t>(bytes.size());
    KFbxFieldBlock extension(&stream, mainSection, true, swap);
    extension.SetMemory(bytes.data(), size);
    if (extension.FindFirstField("FBXHeaderExtension", &mainSection) &&
        !(extension.Parse() && WalkBlock(extension, totals))) {
        return false;
    }
    KFbxFieldBlock main(&stream, mainSection, true, swap);
    main.SetMemory(bytes.data(), size);
    return main.Parse() && WalkBlock(main, totals);
}

bool ParseAscii(std::vector<char>& bytes, WalkTotals* totals) {
    KStreamWrapper stream;
    if (!stream.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size()))) {
        return false;
    }
    int version = 0;
    if (!KFbxAsciiParser::ReadHeaderLine(&stream, &version)) {
        return false;
    }
    // The root scope holds the header extension as its first field.
    KFbxFieldBlock root(&stream, 0, false, false);
    root.SetMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
    return root.Parse() && WalkBlock(root, totals);
}

void BM_ParseRecords(benchmark::State& state, const std::string& path, bool binary) {
    std::vector<char> bytes = ReadWholeFile(path);
    WalkTotals totals;
    for (auto _ : state) {
        totals = WalkTotals();
        if (!(binary ? ParseBinary(bytes, &totals) : ParseAscii(bytes, &totals))) {
            state.SkipWithError("the records do not parse");
            break;
        }
        benchmark::DoNotOptimize(totals.m_sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.counters["records"] = static_cast<double>(totals.m_records);
    state.counters["values"] = static_cast<double>(totals.m_values);
}

// ---------------------------------------------------------------------------------------------
// (3) Baselines and passes over many files. Every figure is printed beside the time of reading
// the same bytes into memory, measured in the same run.

// Reads every file whole into memory: the floor that any open of the same bytes stands on.
void BM_ReadIntoMemory(benchmark::State& state, const std::vector<std::string>& paths) {
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::string& path : paths) {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            if (file == nullptr) {
                state.SkipWithError("a file does not open");
                return;
            }
            std::fseek(file, 0, SEEK_END);
            long size = std::ftell(file);
            std::fseek(file, 0, SEEK_SET);
            std::vector<char> data(static_cast<size_t>(size > 0 ? size : 0));
            size_t got = std::fread(data.data(), 1, data.size(), file);
            std::fclose(file);
            bytes += static_cast<int64_t>(got);
            benchmark::DoNotOptimize(data.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Opens and walks every file; files that the file object refuses (a version it does not read)
// still count their open attempt.
void BM_OpenAndReadEvery(benchmark::State& state, const std::vector<std::string>& paths, AsciiReads asciiReads) {
    int64_t bytes = 0;
    for (const std::string& path : paths) {
        std::error_code error;
        bytes += static_cast<int64_t>(std::filesystem::file_size(path, error));
    }
    WalkTotals totals;
    for (auto _ : state) {
        totals = WalkTotals();
        for (const std::string& path : paths) {
            KFbxFile file;
            if (file.Open(path.c_str(), false, true)) {
                (void)WalkScope(file, asciiReads, &totals);
            }
            file.Close();
        }
        benchmark::DoNotOptimize(totals.m_sum);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["files"] = static_cast<double>(paths.size());
    state.counters["records"] = static_cast<double>(totals.m_records);
}

// Every 5.x and 6.x file of the test data whose name says it is of `form` ("binary" or "ascii").
std::vector<std::string> FilesOfForm(const std::string& form) {
    std::vector<std::string> paths;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(testsupport::TestDataDir(), error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!it->is_regular_file() || it->path().extension() != ".fbx") {
            continue;
        }
        bool ofForm = false;
        // Names carry "_<version>_<form>": 4 digits, then the form.
        for (size_t at = name.find('_'); at != std::string::npos; at = name.find('_', at + 1)) {
            if (at + 6 + form.size() <= name.size() && (name[at + 1] == '5' || name[at + 1] == '6') &&
                std::isdigit(static_cast<unsigned char>(name[at + 2])) && std::isdigit(static_cast<unsigned char>(name[at + 3])) &&
                std::isdigit(static_cast<unsigned char>(name[at + 4])) && name[at + 5] == '_' &&
                name.compare(at + 6, form.size(), form) == 0) {
                ofForm = true;
                break;
            }
        }
        if (ofForm) {
            paths.push_back(it->path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Keeps each run's time per pass and prints, after the usual output, each figure as MB/s and as
// a ratio to the time of reading the same bytes into memory.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Which baseline each benchmark is compared with.
    void AddPair(const std::string& name, const std::string& baseline, int64_t bytes) {
        m_pairs.push_back(Pair{name, baseline, bytes});
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) {
                continue;
            }
            // Repetitions: the median aggregate wins when there is one.
            bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") {
                continue;
            }
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                name += "/" + run.run_name.args;
            }
            double seconds = run.GetAdjustedRealTime() * TimeUnitSeconds(run.time_unit);
            // Without aggregates the fastest repetition stands.
            auto found = m_seconds.find(name);
            if (aggregate || found == m_seconds.end()) {
                m_seconds[name] = seconds;
                m_fromAggregate[name] = aggregate;
            } else if (!m_fromAggregate[name]) {
                found->second = std::min(found->second, seconds);
            }
        }
    }

    void Finalize() override {
        benchmark::ConsoleReporter::Finalize();
        std::printf("\n%-52s %12s %10s %10s\n", "figure (time per pass)", "time", "MB/s", "x read");
        for (const Pair& pair : m_pairs) {
            if (m_seconds.count(pair.m_name) == 0 || m_seconds.count(pair.m_baseline) == 0) {
                continue;
            }
            double seconds = m_seconds[pair.m_name];
            double mbps = static_cast<double>(pair.m_bytes) / (1024.0 * 1024.0) / seconds;
            std::printf("%-52s %9.3f ms %10.1f %10.2f\n", pair.m_name.c_str(), seconds * 1e3, mbps,
                        seconds / m_seconds[pair.m_baseline]);
        }
    }

private:
    struct Pair {
        std::string m_name;
        std::string m_baseline;
        int64_t m_bytes;
    };

    static double TimeUnitSeconds(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kNanosecond: return 1e-9;
        case benchmark::kMicrosecond: return 1e-6;
        case benchmark::kMillisecond: return 1e-3;
        default: return 1.0;
        }
    }

    std::vector<Pair> m_pairs;
    std::map<std::string, double> m_seconds;
    std::map<std::string, bool> m_fromAggregate;
};

// The peak of live allocations that one open + walk of `path` adds, over the file's size.
void PrintMemory(const std::string& label, const std::string& path, AsciiReads asciiReads) {
    std::error_code error;
    double size = static_cast<double>(std::filesystem::file_size(path, error));
    size_t before = g_liveBytes;
    g_peakBytes = g_liveBytes;
    {
        KFbxFile file;
        WalkTotals totals;
        if (file.Open(path.c_str(), false, true)) {
            (void)WalkScope(file, asciiReads, &totals);
        }
        file.Close();
    }
    std::printf("%-52s %9.2f MB %10.2f x file\n", ("peak memory added: " + label).c_str(),
                static_cast<double>(g_peakBytes - before) / (1024.0 * 1024.0),
                static_cast<double>(g_peakBytes - before) / size);
}

int64_t TotalSize(const std::vector<std::string>& paths) {
    int64_t bytes = 0;
    for (const std::string& path : paths) {
        std::error_code error;
        bytes += static_cast<int64_t>(std::filesystem::file_size(path, error));
    }
    return bytes;
}

// Registers the read baseline and the open + walk of one file under `label`.
void RegisterFile(RatioReporter* reporter, const std::string& label, const std::string& path) {
    std::vector<std::string> one{path};
    int64_t bytes = TotalSize(one);
    std::string baseline = "ReadIntoMemory/" + label;
    benchmark::RegisterBenchmark(baseline.c_str(), BM_ReadIntoMemory, one)->Unit(benchmark::kMillisecond);
    std::string name = "OpenAndReadAll/" + label;
    benchmark::RegisterBenchmark(name.c_str(), BM_OpenAndReadAll, path, AsciiReads::eText)
        ->Unit(benchmark::kMillisecond);
    reporter->AddPair(name, baseline, bytes);
    bool ascii = path.find("ascii") != std::string::npos;
    if (ascii) {
        std::string numbers = name + "_as_numbers";
        benchmark::RegisterBenchmark(numbers.c_str(), BM_OpenAndReadAll, path, AsciiReads::eNumbers)
            ->Unit(benchmark::kMillisecond);
        reporter->AddPair(numbers, baseline, bytes);
    }
}

// The read interface's calls alone over every value of `path` (see `WalkScope`).
void RegisterInterfaceCost(RatioReporter* reporter, const std::string& label, const std::string& path,
                           AsciiReads asciiReads) {
    std::string name = "ValueReadsAlone/" + label;
    benchmark::RegisterBenchmark(name.c_str(), BM_ValueReadsAlone, path, asciiReads)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    reporter->AddPair(name, "ReadIntoMemory/" + label, TotalSize({path}));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // What the benchmark library left on the command line are files to measure as well.
    std::vector<std::string> named(argv + 1, argv + argc);
    std::string binary = LargestFile("_6100_binary.fbx");
    std::string ascii = LargestFile("_6100_ascii.fbx");
    if (binary.empty() || ascii.empty()) {
        std::fprintf(stderr, "no 6100 test files found under %s\n", testsupport::TestDataDir().c_str());
        return 1;
    }
    std::fprintf(stderr, "binary: %s\nascii:  %s\n", binary.c_str(), ascii.c_str());

    RatioReporter reporter;
    RegisterFile(&reporter, "binary", binary);
    RegisterFile(&reporter, "ascii", ascii);
    RegisterInterfaceCost(&reporter, "binary", binary, AsciiReads::eText);
    RegisterInterfaceCost(&reporter, "ascii", ascii, AsciiReads::eNumbers);
    for (const std::string& path : named) {
        RegisterFile(&reporter, std::filesystem::path(path).filename().string(), path);
    }
    for (const char* form : {"binary", "ascii"}) {
        std::vector<std::string> paths = FilesOfForm(form);
        std::fprintf(stderr, "every 5.x/6.x %s file: %zu files\n", form, paths.size());
        std::string baseline = std::string("ReadIntoMemory/every_") + form;
        std::string name = std::string("OpenAndReadEvery/") + form;
        benchmark::RegisterBenchmark(baseline.c_str(), BM_ReadIntoMemory, paths)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(name.c_str(), BM_OpenAndReadEvery, paths,
                                     std::string(form) == "ascii" ? AsciiReads::eNumbers : AsciiReads::eText)
            ->Unit(benchmark::kMillisecond);
        reporter.AddPair(name, baseline, TotalSize(paths));
    }
    benchmark::RegisterBenchmark("ParseRecords/binary", BM_ParseRecords, binary, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ParseRecords/ascii", BM_ParseRecords, ascii, false)
        ->Unit(benchmark::kMillisecond);
    reporter.AddPair("ParseRecords/binary", "ReadIntoMemory/binary", TotalSize({binary}));
    reporter.AddPair("ParseRecords/ascii", "ReadIntoMemory/ascii", TotalSize({ascii}));

    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    PrintMemory("binary", binary, AsciiReads::eText);
    PrintMemory("ascii (as numbers)", ascii, AsciiReads::eNumbers);
    benchmark::Shutdown();
    return 0;
}

// Read benchmarks: opening the largest binary and ASCII test files, and parsing their records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/TestPaths.h"
#include "fbx/KFbxAsciiParser.h"
#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxField.h"
#include "fbx/KFbxFieldBlock.h"
#include "fbx/KFbxFieldValues.h"
#include "fbx/KFbxFile.h"
#include "fbx/KStreamWrapper.h"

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

bool WalkScope(KFbxFile& file, AsciiReads asciiReads, WalkTotals* totals) {
    for (int i = 0; i < file.FieldGetCount(); ++i) {
        for (int n = 0; file.FieldReadBeginByIndex(i, n); ++n) {
            ++totals->m_records;
            ReadOpenRecord(file, asciiReads, totals);
            if (file.FieldReadBlockBegin()) {
                bool ok = WalkScope(file, asciiReads, totals);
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
    KFbxFieldBlock extension(&stream, mainSection, true, swap);
    if (extension.FindFirstField("FBXHeaderExtension", &mainSection) &&
        !(extension.Parse() && WalkBlock(extension, totals))) {
        return false;
    }
    KFbxFieldBlock main(&stream, mainSection, true, swap);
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

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::string binary = LargestFile("_6100_binary.fbx");
    std::string ascii = LargestFile("_6100_ascii.fbx");
    if (binary.empty() || ascii.empty()) {
        std::fprintf(stderr, "no 6100 test files found under %s\n", testsupport::TestDataDir().c_str());
        return 1;
    }
    std::fprintf(stderr, "binary: %s\nascii:  %s\n", binary.c_str(), ascii.c_str());

    benchmark::RegisterBenchmark("OpenAndReadAll/binary", BM_OpenAndReadAll, binary, AsciiReads::eText)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OpenAndReadAll/ascii", BM_OpenAndReadAll, ascii, AsciiReads::eText)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OpenAndReadAll/ascii_as_numbers", BM_OpenAndReadAll, ascii,
                                 AsciiReads::eNumbers)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ParseRecords/binary", BM_ParseRecords, binary, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ParseRecords/ascii", BM_ParseRecords, ascii, false)
        ->Unit(benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// libFuzzer target: one input opened read-only as an FBX file, every section selected and walked.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSeeds.h"
#include "fbx/KFbxFile.h"
#include "tests/support/TestPaths.h"
#include "fbx/KFbxHeaderInfo.h"
#include "foundation/KTime.h"

namespace {

// Drives the file reader over arbitrary bytes and leaves it to crashes or sanitizer reports to
// show a fault, since no result is checked. The input is written to disk, opened through KFbxFile,
// and each section that can be selected is walked recursively from its top scope. The reader keeps
// a current scope and an open record, so each successful begin needs its matching end before the
// walk moves on. Results are added to this volatile sink, which keeps the compiler from discarding
// the reads.
volatile uint64_t g_sink = 0;

// Reads the open record's values (one past the end too) by their types.
void ReadValuesByType(KFbxFile& file) {
    int count = file.FieldReadGetCount();
    for (int v = 0; v <= count; ++v) {
        // The type is asked for again before each read because the reads take no index: they
        // advance through the record by themselves.
        switch (file.FieldReadGetType()) {
        case 'C': g_sink = g_sink + static_cast<unsigned char>(file.FieldReadC()); break;
        case 'I': g_sink = g_sink + static_cast<uint32_t>(file.FieldReadI()); break;
        case 'L': g_sink = g_sink + static_cast<uint64_t>(file.FieldReadLL()); break;
        case 'F':
        case 'D': g_sink = g_sink + static_cast<uint64_t>(file.FieldReadD() != 0.0); break;
        case 'R': {
            int length = 0;
            const char* bytes = file.FieldReadR(&length);
            // Reading the first and last byte checks that the whole reported length is readable;
            // with length 0, `length - 1` would index before the block.
            if (bytes != nullptr && length > 0) {
                g_sink = g_sink + static_cast<unsigned char>(bytes[0]) + static_cast<unsigned char>(bytes[length - 1]);
            }
            break;
        }
        default: {
            const char* text = file.FieldReadS();
            g_sink = g_sink + static_cast<unsigned char>(text[0]);
            break;
        }
        }
    }
    g_sink = g_sink + static_cast<uint32_t>(file.FieldReadGetRemain());
}

// Reads the open record's values with every typed read in turn, whatever their types.
void ReadValuesMixed(KFbxFile& file) {
    int count = file.FieldReadGetCount();
    for (int v = 0; v <= count; ++v) {
        // The reader depends on position alone, so a record of two values gets C, S and I, the
        // last one past its end.
        switch (v % 7) {
        case 0: g_sink = g_sink + static_cast<unsigned char>(file.FieldReadC()); break;
        case 1: g_sink = g_sink + static_cast<unsigned char>(file.FieldReadS()[0]); break;
        case 2: g_sink = g_sink + static_cast<uint32_t>(file.FieldReadI()); break;
        case 3: g_sink = g_sink + static_cast<uint64_t>(file.FieldReadLL()); break;
        case 4: g_sink = g_sink + static_cast<uint64_t>(file.FieldReadD() != 0.0); break;
        case 5: {
            int length = 0;
            (void)file.FieldReadR(&length);
            g_sink = g_sink + static_cast<uint32_t>(length);
            break;
        }
        default: g_sink = g_sink + static_cast<uint64_t>(file.FieldReadT().Get()); break;
        }
    }
}

// Every field, every instance, every value and every sub-block of the current scope.
void WalkScope(KFbxFile& file) {
    int fieldCount = file.FieldGetCount();
    for (int i = 0; i < fieldCount; ++i) {
        std::string name = file.FieldGetName(i);
        int instances = file.FieldGetInstanceCount(name.c_str());
        for (int n = 0; n < instances; ++n) {
            if (!file.FieldReadBeginInstance(name.c_str(), n)) {
                continue;
            }
            ReadValuesByType(file);
            file.FieldReadEnd();
            // Opened a second time because the first pass has already read through the values.
            if (!file.FieldReadBeginByIndex(i, n)) {
                continue;
            }
            ReadValuesMixed(file);
            // Only this second pass descends. Descending in both would double the work per level,
            // 1024 walks of a block nested ten deep. The block is left before its record is ended,
            // so the outer loop finds its own scope again.
            if (file.FieldReadBlockBegin()) {
                WalkScope(file);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        // The sequential and by-name reads of the same field.
        (void)file.FieldReadResetPosition();
        // Ends once no further instance of the name is found, which relies on each successful
        // begin moving past the one before.
        while (file.FieldReadBegin(name.c_str())) {
            file.FieldReadEnd();
        }
        double values[3] = {};
        KTime start;
        KTime stop;
        // The operands of `+` may be evaluated in any order, so none of these reads may rely on
        // another having run first.
        g_sink = g_sink + static_cast<unsigned char>(file.FieldReadCByName(name.c_str(), 'x')) +
                 static_cast<unsigned char>(file.FieldReadSByName(name.c_str())[0]) +
                 static_cast<uint32_t>(file.FieldReadIByName(name.c_str())) +
                 static_cast<uint64_t>(file.FieldReadDByName(name.c_str()) != 0.0) +
                 static_cast<uint64_t>(file.FieldReadTByName(name.c_str()).Get()) +
                 static_cast<uint64_t>(file.FieldReadTimeSpanByName(name.c_str(), start, stop)) +
                 static_cast<uint64_t>(file.FieldReadDArrayByName(name.c_str(), values, nullptr, 3));
    }
    (void)file.FieldGetName(fieldCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzzseeds::WriteInput(data, size)) {
        return 0;
    }
    const char* path = fuzzseeds::InputPath().c_str();
    {
        KFbxFile file;
        KFbxHeaderInfo headerInfo;
        if (file.OpenDirect(path, false, false, &headerInfo)) {
            if (file.HasPassword()) {
                (void)file.CheckPassword("fuzz");
            }
            for (int s = 0; s < file.GetSectionCount(); ++s) {
                g_sink = g_sink + static_cast<uint32_t>(file.GetSectionVersion(s)) +
                         static_cast<uint64_t>(file.GetSectionStart(s));
                // Version and start are queried even for a section that cannot be selected.
                if (file.SelectSection(s)) {
                    WalkScope(file);
                    g_sink = g_sink + static_cast<uint32_t>(file.GetSectionIdState(s));
                    file.CloseSection();
                }
            }
            // The main section again, from its kept block.
            if (file.SelectMainSection()) {
                WalkScope(file);
            }
            (void)file.Close();
        }
    }
    {
        // With the CRC check and the main section selected while opening.
        KFbxFile file;
        // Only the opening is exercised here; the first reader has already been destroyed by its
        // enclosing block.
        if (file.OpenDirect(path, true, true)) {
            (void)file.Close();
        }
    }
    // Zero is also returned for files that fail to open, so libFuzzer may still keep such inputs
    // in its corpus.
    return 0;
}

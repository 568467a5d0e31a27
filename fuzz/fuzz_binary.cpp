// libFuzzer target: one input read as a binary FBX file, every level of records parsed and read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzSeeds.h"
#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxFieldBlock.h"
#include "fbx/KStreamWrapper.h"
#include "tests/fbx/FieldBlockDump.h"

namespace {

// Reads every value and enters every sub-block, as the readers would.
void Walk(KFbxFieldBlock& block, bool swap) {
    for (int f = 0; f < block.GetFieldCount(); ++f) {
        KFbxField* field = block.GetField(f);
        (void)block.GetFieldName(f);
        for (int i = 0; i < field->GetInstanceCount(); ++i) {
            KFbxFieldValues* values = field->GetInstance(i);
            for (int v = 0; v <= values->GetCount(); ++v) {
                int length = 0;
                (void)values->GetType(v);
                (void)values->GetC(v);
                (void)values->GetI(v, swap);
                (void)values->GetLL(v, swap);
                (void)values->GetD(v, swap);
                (void)values->GetS(v, swap);
                (void)values->GetR(v, swap, &length);
            }
            if (values->GetSubBlockOffset() == 0) {
                continue;
            }
            KFbxFieldBlock* child = block.CreateChild(values->GetSubBlockOffset());
            if (child != nullptr) {
                (void)child->Parse();
                Walk(*child, swap);
                block.DestroyChild();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < KFbxBinaryFormat::kHeaderSize) {
        return 0;
    }
    // The stream may be written through; the parser only reads, but it gets a copy of its own.
    std::vector<unsigned char> bytes(data, data + size);
    bool swap = KFbxBinaryFormat::IsBigEndianByte(bytes[KFbxBinaryFormat::kByteOrderOffset]);
    KStreamWrapper stream;
    if (!stream.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size()))) {
        return 0;
    }
    int64_t mainSection = KFbxBinaryFormat::kHeaderSize;
    KFbxFieldBlock extension(&stream, mainSection, true, swap);
    if (extension.FindFirstField("FBXHeaderExtension", &mainSection)) {
        (void)extension.Parse();
        Walk(extension, swap);
        extension.Rewind();
    }
    KFbxFieldBlock main(&stream, mainSection, true, swap);
    (void)main.Parse();
    (void)main.GetLevelEnd();
    Walk(main, swap);

    // Parsed from the bytes in place, the records are those the stream gives.
    std::string text(data, data + size);
    if (testing_fbx::DumpFile(text, true, false) != testing_fbx::DumpFile(text, true, true)) {
        std::fprintf(stderr, "parsing from memory differs from parsing through the stream\n");
        std::abort();
    }
    return 0;
}

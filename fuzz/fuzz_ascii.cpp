// libFuzzer target: one input read as an ASCII FBX file, its first line and every scope under it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzSeeds.h"
#include "fbx/KFbxAsciiParser.h"
#include "fbx/KFbxFieldBlock.h"
#include "fbx/KStreamWrapper.h"

namespace {

// Sub-blocks entered per input: each one rereads its text, so a cap keeps every run short.
constexpr int kBlockBudget = 2000;

void Walk(KFbxFieldBlock& block, int* budget, std::string* dump) {
    (void)block.Parse();
    for (int i = 0; i < block.GetFieldCount(); ++i) {
        KFbxField* field = block.GetField(i);
        for (int n = 0; field != nullptr && n < field->GetInstanceCount(); ++n) {
            KFbxFieldValues* values = field->GetInstance(n);
            *dump += std::string(block.GetFieldName(i)) + ":";
            for (int v = 0; v < values->GetCount(); ++v) {
                *dump += std::string(" '") + values->GetS(v, false) + "'";
                (void)values->GetI(v, false);
                (void)values->GetLL(v, false);
                (void)values->GetD(v, false);
            }
            *dump += "\n";
            if (values->GetSubBlockOffset() == 0 || --*budget < 0) {
                continue;
            }
            KFbxFieldBlock* child = block.CreateChild(values->GetSubBlockOffset());
            if (child != nullptr) {
                *dump += "{\n";
                Walk(*child, budget, dump);
                *dump += "}\n";
            }
            block.DestroyChild();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The stream reads from a block of exactly the input's size.
    std::vector<char> bytes(data, data + size);
    KStreamWrapper stream;
    if (!stream.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size()))) {
        return 0;
    }
    int version = 0;
    (void)KFbxAsciiParser::ReadHeaderLine(&stream, &version);
    int budget = kBlockBudget;
    std::string dump;
    KFbxFieldBlock header(&stream, 0, false, false);
    if (header.FindFirstField("FBXHeaderExtension", nullptr)) {
        Walk(header, &budget, &dump);
    }
    // The root scope through the stream, then from the bytes in place: the same tree.
    std::string fromStream;
    std::string fromMemory;
    for (std::string* out : {&fromStream, &fromMemory}) {
        int rootBudget = kBlockBudget;
        KFbxFieldBlock root(&stream, 0, false, false);
        if (out == &fromMemory) {
            root.SetMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
        }
        Walk(root, &rootBudget, out);
    }
    if (fromStream != fromMemory) {
        std::fprintf(stderr, "parsing from memory differs from parsing through the stream\n");
        std::abort();
    }
    return 0;
}

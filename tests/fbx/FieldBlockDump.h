// Test helper: a parsed record tree as text, one line per record, sub-blocks entered depth first.
#pragma once

#include <cstdio>
#include <string>

#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxFieldBlock.h"
#include "fbx/KStreamWrapper.h"

namespace testing_fbx {

/// Fields in sorted order, each instance's values typed ("I5", "D0.5", "S'text'", "R16" for 16
/// raw bytes) and the offset of a damaged record; a sub-block that cannot be entered or parsed adds "<child failed>" and ends the
/// dump.
inline std::string Dump(KFbxFieldBlock& block, bool swap) {
    std::string out;
    for (int f = 0; f < block.GetFieldCount(); ++f) {
        KFbxField* field = block.GetField(f);
        for (int i = 0; i < field->GetInstanceCount(); ++i) {
            KFbxFieldValues* values = field->GetInstance(i);
            out += std::string(static_cast<size_t>(block.GetDepth()), ' ') + block.GetFieldName(f) + ":";
            char text[96];
            for (int v = 0; v < values->GetCount(); ++v) {
                switch (values->GetType(v)) {
                case 'C': std::snprintf(text, sizeof text, " C%d", values->GetC(v)); break;
                case 'I': std::snprintf(text, sizeof text, " I%d", values->GetI(v, swap)); break;
                case 'L': std::snprintf(text, sizeof text, " L%lld", static_cast<long long>(values->GetLL(v, swap))); break;
                case 'F':
                case 'D': std::snprintf(text, sizeof text, " %c%.17g", values->GetType(v), values->GetD(v, swap)); break;
                case 'R': {
                    int length = 0;
                    values->GetR(v, swap, &length);
                    std::snprintf(text, sizeof text, " R%d", length);
                    break;
                }
                default: std::snprintf(text, sizeof text, " S'%.60s'", values->GetS(v, swap)); break;
                }
                out += text;
            }
            if (values->GetDamageOffset() != 0) {
                out += " <damaged at " + std::to_string(values->GetDamageOffset()) + ">";
            }
            out += "\n";
            if (values->GetSubBlockOffset() != 0) {
                KFbxFieldBlock* child = block.CreateChild(values->GetSubBlockOffset());
                if (child == nullptr || !child->Parse()) {
                    return out + "<child failed>\n";
                }
                out += Dump(*child, swap);
                block.DestroyChild();
            }
        }
    }
    return out;
}

/// The dump of a whole file's records (binary: header extension and the section after it;
/// ASCII: the root scope from the file's start), parsed through a stream over `bytes` or, with
/// `fromMemory`, from the bytes in place. A root that does not parse adds "<root failed>".
inline std::string DumpFile(std::string bytes, bool binary, bool fromMemory) {
    KStreamWrapper stream;
    if (!stream.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size()))) {
        return "<no stream>";
    }
    bool swap = binary && bytes.size() > KFbxBinaryFormat::kByteOrderOffset &&
                KFbxBinaryFormat::IsBigEndianByte(static_cast<unsigned char>(bytes[KFbxBinaryFormat::kByteOrderOffset]));
    int64_t start = binary ? static_cast<int64_t>(KFbxBinaryFormat::kHeaderSize) : 0;
    std::string out;
    auto parse = [&](KFbxFieldBlock& block) {
        if (fromMemory) {
            block.SetMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
        }
    };
    if (binary) {
        KFbxFieldBlock extension(&stream, start, true, swap);
        parse(extension);
        if (extension.FindFirstField("FBXHeaderExtension", &start)) {
            out += extension.Parse() ? Dump(extension, swap) : "<extension failed>\n";
        }
    }
    KFbxFieldBlock root(&stream, start, binary, swap);
    parse(root);
    bool parsed = root.Parse();
    out += Dump(root, swap);
    return parsed ? out : out + "<root failed>\n";
}

}  // namespace testing_fbx

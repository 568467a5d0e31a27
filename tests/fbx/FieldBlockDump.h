// Test helper: a parsed record tree as text, one line per record, sub-blocks entered depth first.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxFieldBlock.h"
#include "fbx/KStreamWrapper.h"

namespace testing_fbx {

/// Fields in sorted order, each instance's values typed ("I5", "D0.5", "S'text'", "R16" for 16
/// raw bytes) and the offset of a damaged record; a sub-block that cannot be entered or parsed adds "<child failed>" and ends the
/// dump. With `offsets`, each record also tells the file offset of its values ("@81"), and each
/// sub-block where it was cut short and its closing brace.
inline std::string Dump(KFbxFieldBlock& block, bool swap, bool offsets = false) {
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
            if (offsets) {
                out += " @" + std::to_string(block.FileOffsetOf(values->GetFirstBytes()));
            }
            out += "\n";
            if (values->GetSubBlockOffset() != 0) {
                KFbxFieldBlock* child = block.CreateChild(values->GetSubBlockOffset());
                if (child == nullptr || !child->Parse()) {
                    return out + "<child failed>\n";
                }
                if (offsets) {
                    out += "<cut " + std::to_string(child->GetCutOffset()) + ", brace " +
                           std::to_string(child->GetClosingBrace()) + ">\n";
                }
                out += Dump(*child, swap, offsets);
                block.DestroyChild();
            }
        }
    }
    return out;
}

/// The dump of a whole file's records (binary: header extension and the section after it;
/// ASCII: the root scope from the file's start), parsed through a stream over `bytes` or, with
/// `fromMemory`, from the bytes in place. A root that does not parse adds "<root failed>".
/// With `offsets` the dump tells where each record's values lie; with `letGo` (from
/// memory) the root lets go of the bytes once parsed, which are then overwritten, and the
/// blocks under it read windows of them through the stream (over a copy of its own).
inline std::string DumpFile(std::string bytes, bool binary, bool fromMemory, bool offsets = false, bool letGo = false) {
    KStreamWrapper stream;
    std::string streamBytes = bytes;
    if (!stream.OpenMemory(streamBytes.data(), static_cast<int64_t>(streamBytes.size()))) {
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
    if (letGo && root.LetGoOfMemory()) {
        std::fill(bytes.begin(), bytes.end(), '\xee');
    }
    out += Dump(root, swap, offsets);
    return parsed ? out : out + "<root failed>\n";
}

}  // namespace testing_fbx

// Byte layout of the binary FBX form: header, records, value codes, section tail and footer.
#include "fbx/KFbxBinaryFormat.h"

namespace {

unsigned char FoldCase(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

bool KFbxBinaryFormat::IsSignature(const void* header, size_t size) {
    if (header == nullptr || size <= kSignatureEndOffset) {
        return false;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(header);
    for (size_t k = 0; k < kSignatureSize; ++k) {
        if (FoldCase(bytes[k]) != FoldCase(kSignature[k])) {
            return false;
        }
    }
    return bytes[kSignatureEndOffset] == 0;
}

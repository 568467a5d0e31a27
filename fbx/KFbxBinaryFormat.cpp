// Byte layout of the binary FBX form: header, records, value codes, section tail and footer.
#include "fbx/KFbxBinaryFormat.h"

#include "foundation/KString.h"

bool KFbxBinaryFormat::IsSignature(const void* header, size_t size) {
    if (header == nullptr || size <= kSignatureEndOffset) {
        return false;
    }
    const char* bytes = static_cast<const char*>(header);
    for (size_t k = 0; k < kSignatureSize; ++k) {
        if (detail::FoldAscii(bytes[k]) != detail::FoldAscii(static_cast<char>(kSignature[k]))) {
            return false;
        }
    }
    return bytes[kSignatureEndOffset] == 0;
}

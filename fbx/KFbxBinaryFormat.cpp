// Byte layout of the binary FBX form: header, records, value codes, section tail and footer.
#include "fbx/KFbxBinaryFormat.h"

#include "foundation/KString.h"

bool KFbxBinaryFormat::IsSignature(const void* header, size_t size) {
    return size > kSignatureEndOffset && IsSignatureStart(header, kSignatureEndOffset + 1);
}

bool KFbxBinaryFormat::IsSignatureStart(const void* bytes, size_t size) {
    if (bytes == nullptr) {
        return false;
    }
    const char* text = static_cast<const char*>(bytes);
    for (size_t k = 0; k < size && k <= kSignatureEndOffset; ++k) {
        const char wanted = k < kSignatureSize ? static_cast<char>(kSignature[k]) : 0;
        if (detail::FoldAscii(text[k]) != detail::FoldAscii(wanted)) {
            return false;
        }
    }
    return true;
}

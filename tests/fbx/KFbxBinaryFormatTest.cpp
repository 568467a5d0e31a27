// Tests of KFbxBinaryFormat: the signature test and the section tail's padding.
#include "fbx/KFbxBinaryFormat.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// Signature checks work on copies of one buffer, the signature plus seven zero bytes, each copy
// changed in one way so that a failure points at one rule. The padding checks need no buffer and
// pass offsets straight in.
std::string Header() {
    std::string header(reinterpret_cast<const char*>(KFbxBinaryFormat::kSignature), KFbxBinaryFormat::kSignatureSize);
    header.append(7, '\0');
    return header;
}

TEST(KFbxBinaryFormat, SignatureIgnoresLetterCaseAndNeedsItsZeroByte) {
    std::string header = Header();
    EXPECT_TRUE(KFbxBinaryFormat::IsSignature(header.data(), header.size()));

    std::string lower = header;
    // Only the 20 characters before the zero byte are lowered. The cast to unsigned char matters
    // because std::tolower is undefined for negative char values.
    for (size_t k = 0; k < 20; ++k) {
        lower[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[k])));
    }
    EXPECT_TRUE(KFbxBinaryFormat::IsSignature(lower.data(), lower.size()));

    std::string noZero = header;
    noZero[KFbxBinaryFormat::kSignatureEndOffset] = '\n';
    EXPECT_FALSE(KFbxBinaryFormat::IsSignature(noZero.data(), noZero.size()));

    std::string oneBlank = header;
    // A zero one place early must not pass for the end of the signature.
    oneBlank[19] = '\0';
    EXPECT_FALSE(KFbxBinaryFormat::IsSignature(oneBlank.data(), oneBlank.size()));

    // Only the 21 bytes are needed; fewer, or none, fail without reading past them.
    EXPECT_TRUE(KFbxBinaryFormat::IsSignature(header.data(), 21));
    EXPECT_FALSE(KFbxBinaryFormat::IsSignature(header.data(), 20));
    EXPECT_FALSE(KFbxBinaryFormat::IsSignature(nullptr, 27));

    std::string ascii = "; FBX 6.1.0 project file\n";
    EXPECT_FALSE(KFbxBinaryFormat::IsSignature(ascii.data(), ascii.size()));
}

TEST(KFbxBinaryFormat, TailPaddingRunsToTheNextSixteenByteOffset) {
    // The result is 16 minus the offset modulo 16, so it runs from 1 to 16 and is never 0: 0x4431
    // leaves remainder 1 and gives 15, while an aligned offset gets a full 16.
    EXPECT_EQ(16u, KFbxBinaryFormat::TailPadding(0));
    EXPECT_EQ(16u, KFbxBinaryFormat::TailPadding(0x4430));
    EXPECT_EQ(15u, KFbxBinaryFormat::TailPadding(0x4431));
    EXPECT_EQ(1u, KFbxBinaryFormat::TailPadding(0x443F));
    EXPECT_EQ(16u, KFbxBinaryFormat::TailPadding(0xFFFFFFF0ull));
    static_assert(KFbxBinaryFormat::TailPadding(17) == 15, "usable in constant expressions");
}

}  // namespace

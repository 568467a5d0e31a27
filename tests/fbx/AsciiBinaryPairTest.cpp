// The ASCII and binary exports of the same scenes parse into the same records, value counts and numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"
#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxFieldBlock.h"
#include "fbx/KStreamWrapper.h"
#include "platform/KCFormat.h"
#include "tests/support/FbxFilePairs.h"

namespace {

using FilePair = testsupport::FbxFilePair;

// Every "<stem>_ascii.fbx" with a "<stem>_binary.fbx" beside it, wherever they lie.
std::vector<FilePair> FilePairs() {
    // Each pair's stem later selects its entries in kExportDifferences, so renaming a test file
    // detaches it from its exceptions.
    return testsupport::FindFbxFilePairs(testsupport::TestDataDir(), "_ascii.fbx", "_binary.fbx");
}

// Takes the buffer's size from the file system and fills it in one read. Binary mode matters
// because translated line ends would make the bytes differ from that size; file_size throws when
// the file is missing.
std::vector<char> ReadFile(const std::filesystem::path& path) {
    std::vector<char> bytes(std::filesystem::file_size(path));
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Records that only the binary form carries, by the name of the record that holds them ("" for
// the top level): its file id and the header fields an ASCII export may leave out, the
// encryption type, media embedded in videos, and the second version a binary binding table
// repeats. The binary form may hold more instances of these than the ASCII form.
struct BinaryOnly {
    // Only the name of the directly enclosing record, not its path, so an entry applies at
    // whatever depth that record occurs.
    const char* m_parent;
    const char* m_field;
};

const BinaryOnly kBinaryOnly[] = {
    {"", "FileId"},
    {"", "CreationTime"},
    {"", "Creator"},
    {"FBXHeaderExtension", "EncryptionType"},
    {"Video", "Content"},
    {"Video", "OriginalFilename"},
    {"Video", "OriginalFormat"},
    {"Video", "Version"},
    {"BindingTable", "Version"},
};

// Where the two exports of one scene differ in content rather than in form: the exporter
// wrote them at different moments, with different settings. Their records are not compared.
struct ExportDifference {
    const char* m_stem;  // null: every pair
    // Names from the top joined by slashes, without instance numbers, so one entry covers all
    // instances of the field and everything below them.
    const char* m_path;
};

const ExportDifference kExportDifferences[] = {
    {nullptr, "FBXHeaderExtension/CreationTimeStamp"},  // when each file was written
    {"maya_nurbs_surface_plane_6100", "Objects/SceneInfo/Properties60/Property"},
    {"maya_node_attribute_zoo_6100", "Objects/NodeAttribute/Properties60/Property"},
    {"maya_node_attribute_zoo_6100", "Objects/Model/Properties60/Property"},
    {"maya_node_attribute_zoo_6100", "Takes/Take/Model/Channel/Default"},
    {"maya_texture_layers_6100", "Objects/LayeredTexture/BlendModes"},
    {"maya_texture_layers_6100", "Objects/Texture/Properties60/Property"},
};

// Half a unit of the last digit that a number's text prints ("0.25" gives 0.005, "3e-05"
// gives 5e-06, "12" gives 0.5); false when the text is not a plain decimal number.
bool PrintedPrecision(const char* text, double* precision) {
    const char* p = text;
    if (*p == '-' || *p == '+') {
        ++p;
    }
    // Digits on both sides of the point are counted together, which accepts ".5" but rejects a
    // lone "." or "-".
    int digits = 0;
    int fraction = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        ++digits;
    }
    if (*p == '.') {
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            ++digits;
            ++fraction;
        }
    }
    int exponent = 0;
    if (digits > 0 && (*p == 'e' || *p == 'E')) {
        char* end = nullptr;
        long value = std::strtol(p + 1, &end, 10);
        // strtol leaves its end pointer at the start when no digits follow, as in "3e".
        if (end == p + 1) {
            return false;
        }
        // The clamp keeps the cast and the later subtraction within int; 10 to the power of 400 is
        // already beyond a double. For "1.5e3" the exponent 3 less one decimal gives 2, so the
        // precision is 50.
        exponent = static_cast<int>(std::clamp<long>(value, -400, 400));
        p = end;
    }
    // Anything left over, as in "12x", rejects the text, and the caller's precision stays
    // unwritten.
    if (digits == 0 || *p != '\0') {
        return false;
    }
    *precision = 0.5 * std::pow(10.0, exponent - fraction);
    return true;
}

// Walks two parsed trees side by side and collects mismatches as texts instead of stopping at the
// first. CompareBlocks matches fields by name and their instances by position; CompareInstances
// checks the values and calls CompareBlocks again for the sub-blocks, so the two recurse down to
// the leaves.
class PairComparer {
public:
    explicit PairComparer(const std::string& stem) : m_stem(stem) {}

    const std::vector<std::string>& Faults() const { return m_faults; }

    // The first loop starts from the ASCII fields, the second looks for names the ASCII block
    // lacks, so a field missing on either side is noticed. The parent is the enclosing record's
    // bare name, while the path is the whole route to it. A field to skip applies to this level
    // alone, as the recursion passes null.
    void CompareBlocks(KFbxFieldBlock& ascii, KFbxFieldBlock& binary, const std::string& path, const char* parent,
                       const char* skipInAscii) {
        for (int i = 0; i < ascii.GetFieldCount(); ++i) {
            std::string name = ascii.GetFieldName(i);
            if (skipInAscii != nullptr && name == skipInAscii) {
                continue;
            }
            std::string fieldPath = path.empty() ? name : path + "/" + name;
            if (IsExportDifference(fieldPath)) {
                continue;
            }
            KFbxField* asciiField = ascii.GetField(i);
            KFbxField* binaryField = binary.FindField(name.c_str());
            int asciiCount = asciiField->GetInstanceCount();
            int binaryCount = binaryField != nullptr ? binaryField->GetInstanceCount() : 0;
            // Unequal counts pass only where the binary form may hold more: one ASCII Version
            // under Video against two binary ones is accepted, and just the first is compared.
            // This check also guards the loop below, because a field missing from the binary block
            // counts 0 there, so any ASCII instance of it ends here before the null pointer is
            // used.
            if (asciiCount != binaryCount && !(IsBinaryOnly(parent, name) && binaryCount > asciiCount)) {
                Fault(fieldPath, "instances: ascii " + std::to_string(asciiCount) + ", binary " +
                                     std::to_string(binaryCount));
                continue;
            }
            for (int n = 0; n < asciiCount; ++n) {
                CompareInstances(ascii, binary, *asciiField->GetInstance(n), *binaryField->GetInstance(n),
                                 fieldPath + "[" + std::to_string(n) + "]", name);
            }
        }
        // Records that only the binary form has.
        for (int i = 0; i < binary.GetFieldCount(); ++i) {
            std::string name = binary.GetFieldName(i);
            std::string fieldPath = path.empty() ? name : path + "/" + name;
            if (ascii.FindField(name.c_str()) == nullptr && !IsBinaryOnly(parent, name) &&
                !IsExportDifference(fieldPath)) {
                Fault(fieldPath, "only in the binary form");
            }
        }
    }

private:
    void CompareInstances(KFbxFieldBlock& asciiBlock, KFbxFieldBlock& binaryBlock, KFbxFieldValues& ascii,
                          KFbxFieldValues& binary, const std::string& path, const std::string& name) {
        // Values are paired by index, so with unequal counts nothing further in this record is
        // compared, its sub-block included.
        if (ascii.GetCount() != binary.GetCount()) {
            Fault(path, "values: ascii " + std::to_string(ascii.GetCount()) + ", binary " +
                            std::to_string(binary.GetCount()));
            return;
        }
        // Byte order matters only for the binary values; the ASCII reads pass false.
        bool swap = binaryBlock.IsSwapped();
        for (int v = 0; v < ascii.GetCount(); ++v) {
            std::string token = ascii.GetS(v, false);
            // The type code of the binary value decides how both sides are read.
            switch (binary.GetType(v)) {
            case 'C':
                if (ascii.GetC(v) != binary.GetC(v)) {
                    Fault(path, "character " + std::to_string(v) + ": " + token);
                }
                break;
            case 'I':
            case 'L': {
                // Both widths are widened to 64 bits, so a single ASCII read serves for either.
                int64_t expected = binary.GetType(v) == 'I' ? binary.GetI(v, swap) : binary.GetLL(v, swap);
                if (ascii.GetLL(v, false) != expected) {
                    Fault(path, "integer " + std::to_string(v) + ": " + token + " vs " + std::to_string(expected));
                }
                break;
            }
            case 'F':
            case 'D': {
                double expected = binary.GetD(v, swap);
                double precision = 0;
                if (!PrintedPrecision(token.c_str(), &precision)) {
                    Fault(path, "number " + std::to_string(v) + " is no number: " + token);
                    // Leaves only the switch, so the record's remaining values are still checked.
                    break;
                }
                // Allows half a unit of the last printed digit, with a small margin for rounding
                // in double arithmetic. The text "0.25" matches 0.2549, which is 0.0049 away, but
                // not 0.256, which is 0.006 away.
                double allowed = precision * (1 + 1e-9) + 4 * DBL_EPSILON * std::fabs(expected);
                if (binary.GetType(v) == 'F') {
                    allowed += FLT_EPSILON * std::fabs(expected);  // the binary form kept a float
                }
                double actual = platform::ParseDoubleC(token.c_str(), nullptr);
                // Written as a negated comparison so that a NaN on either side counts as a
                // mismatch; a plain "greater than" would be false and let it through.
                if (!(std::fabs(actual - expected) <= allowed)) {
                    Fault(path, "number " + std::to_string(v) + ": " + token + " vs " + std::to_string(expected));
                }
                break;
            }
            default:
                // Texts differ between two exports (file names, dates, escapes); raw bytes are binary only.
                break;
            }
        }
        // An offset of 0 stands for a record without a sub-block.
        bool asciiBlockHere = ascii.GetSubBlockOffset() != 0;
        bool binaryBlockHere = binary.GetSubBlockOffset() != 0;
        if (asciiBlockHere != binaryBlockHere) {
            Fault(path, asciiBlockHere ? "sub-block only in the ascii form" : "sub-block only in the binary form");
            return;
        }
        if (!asciiBlockHere) {
            return;
        }
        // Each child belongs to the block that created it and is given back by DestroyChild at the
        // end, after a failed parse too. The recursion has to finish before that, since it works
        // on these pointers.
        KFbxFieldBlock* asciiChild = asciiBlock.CreateChild(ascii.GetSubBlockOffset());
        KFbxFieldBlock* binaryChild = binaryBlock.CreateChild(binary.GetSubBlockOffset());
        if (asciiChild == nullptr || binaryChild == nullptr || !asciiChild->Parse() || !binaryChild->Parse()) {
            Fault(path, "sub-block does not parse");
        } else {
            // Cuts off the instance number, turning "Objects/Model[2]" into "Objects/Model", the
            // form in which kExportDifferences lists its paths.
            std::string childPath = path.substr(0, path.rfind('['));
            CompareBlocks(*asciiChild, *binaryChild, childPath, name.c_str(), nullptr);
        }
        asciiBlock.DestroyChild();
        binaryBlock.DestroyChild();
    }

    bool IsBinaryOnly(const char* parent, const std::string& name) const {
        for (const BinaryOnly& only : kBinaryOnly) {
            if (std::strcmp(only.m_parent, parent) == 0 && name == only.m_field) {
                return true;
            }
        }
        return false;
    }

    // The path must match as a whole, not as a prefix. Records below a listed one are still left
    // out, because CompareBlocks does not descend into a field it skips.
    bool IsExportDifference(const std::string& path) const {
        for (const ExportDifference& difference : kExportDifferences) {
            if ((difference.m_stem == nullptr || m_stem == difference.m_stem) && path == difference.m_path) {
                return true;
            }
        }
        return false;
    }

    void Fault(const std::string& path, const std::string& what) { m_faults.push_back(path + ": " + what); }

    std::string m_stem;
    std::vector<std::string> m_faults;
};

TEST(AsciiBinaryPairTest, BothFormsOfAScenePairUpRecordByRecord) {
    std::vector<FilePair> pairs = FilePairs();
    // Keeps the test from passing with little or nothing compared when the data directory is
    // missing or incomplete.
    ASSERT_GE(pairs.size(), 40u) << "test data not found under " << testsupport::TestDataDir();
    for (const FilePair& pair : pairs) {
        SCOPED_TRACE(pair.m_stem);
        std::vector<char> asciiBytes = ReadFile(pair.m_ascii);
        std::vector<char> binaryBytes = ReadFile(pair.m_binary);
        // The blocks below are told outright which form they read, so each file must first prove
        // to be of the form its name claims.
        ASSERT_TRUE(KFbxBinaryFormat::IsSignature(binaryBytes.data(), binaryBytes.size()));
        ASSERT_FALSE(KFbxBinaryFormat::IsSignature(asciiBytes.data(), asciiBytes.size()));

        KStreamWrapper asciiStream;
        KStreamWrapper binaryStream;
        ASSERT_TRUE(asciiStream.OpenMemory(asciiBytes.data(), static_cast<int64_t>(asciiBytes.size())));
        ASSERT_TRUE(binaryStream.OpenMemory(binaryBytes.data(), static_cast<int64_t>(binaryBytes.size())));
        // One byte of the file header gives the byte order for both binary blocks.
        bool swap = KFbxBinaryFormat::IsBigEndianByte(
            static_cast<unsigned char>(binaryBytes[KFbxBinaryFormat::kByteOrderOffset]));

        // The ASCII main section holds the header extension as its first field; the binary
        // form keeps it before its main section.
        KFbxFieldBlock asciiRoot(&asciiStream, 0, false, false);
        ASSERT_TRUE(asciiRoot.Parse());
        KFbxFieldBlock binaryHeader(&binaryStream, KFbxBinaryFormat::kHeaderSize, true, swap);
        int64_t mainStart = KFbxBinaryFormat::kHeaderSize;
        // Also delivers the start of the main section through mainStart, so it has to run before
        // binaryMain is built.
        ASSERT_TRUE(binaryHeader.FindFirstField("FBXHeaderExtension", &mainStart));
        ASSERT_TRUE(binaryHeader.Parse()) << binaryHeader.GetErrorText();
        KFbxFieldBlock binaryMain(&binaryStream, mainStart, true, swap);
        ASSERT_TRUE(binaryMain.Parse()) << binaryMain.GetErrorText();

        PairComparer comparer(pair.m_stem);
        // The header extension is skipped here because binaryMain does not hold it and it would be
        // reported as a missing instance; it gets its own comparison below.
        comparer.CompareBlocks(asciiRoot, binaryMain, "", "", "FBXHeaderExtension");
        KFbxField* header = asciiRoot.FindField("FBXHeaderExtension");
        ASSERT_NE(header, nullptr);
        KFbxFieldBlock* asciiHeader = asciiRoot.CreateChild(header->GetInstance(0)->GetSubBlockOffset());
        ASSERT_NE(asciiHeader, nullptr);
        ASSERT_TRUE(asciiHeader->Parse());
        // The name is passed both as path and as parent, so that the entries for CreationTimeStamp
        // and EncryptionType match as they would in a descent from the top.
        comparer.CompareBlocks(*asciiHeader, binaryHeader, "FBXHeaderExtension", "FBXHeaderExtension", nullptr);

        const std::vector<std::string>& faults = comparer.Faults();
        // Reports at most five mismatches for a pair, and without ending the test, so one bad pair
        // neither floods the output nor hides the pairs after it.
        for (size_t k = 0; k < faults.size() && k < 5; ++k) {
            ADD_FAILURE() << faults[k];
        }
    }
}

}  // namespace

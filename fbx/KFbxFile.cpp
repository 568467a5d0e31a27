// KFbxFile: opening, header, versions, header extension, sections, ids, password and folders.
#include "fbx/KFbxFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "fbx/KCrcStream.h"
#include "fbx/KEncryptedStream.h"
#include "fbx/KFbxAsciiParser.h"
#include "fbx/KFbxAsciiTokenizer.h"
#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxByteCursor.h"
#include "fbx/KFbxField.h"
#include "fbx/KFbxFieldBlock.h"
#include "fbx/KFbxFieldValues.h"
#include "fbx/KStreamWrapper.h"
#include "foundation/KPath.h"
#include "platform/KCFormat.h"
#include "platform/KFileSystem.h"

namespace {

const char* const kErrorTable[KFbxFile::eErrorCount] = {
    "File is corrupted",
    "File version is not supported yet",
    "File version is not supported anymore",
    "File not opened",
    "File not created",
    "Directory not created",
    "CRC check failed",
    "Section does not exist",
    "Operation canceled",
    "Count error",
    "Invalid data",
    "No space left on device",
    "Read error",
};

// Id mixing: every id this system writes and checks is made from these three values.
constexpr unsigned char kMixStartByte = 0x3d;
constexpr unsigned char kIdConstant[KFbxFile::kIdSize] = {0x91, 0x2e, 0x57, 0xc4, 0x08, 0xb3, 0x6a, 0xf1,
                                                          0x1d, 0x84, 0xe9, 0x72, 0x35, 0xcb, 0x0f, 0x66};
constexpr char kIdText[KFbxFile::kIdSize + 1] = "q8Vz3nRw6Lc1Hx9T";

// Password scrambling.
constexpr char kPasswordFirst = 0x5b;
constexpr char kPasswordKey[6] = "eVm2r";

// The header extension that created files carry.
constexpr int kCreatedHeaderVersion = 1003;
// Where the cipher key sits in the key block.
constexpr int kKeyOffset = 38;
constexpr int kKeySize = 16;

// Results of the footer search.
enum EFooter { eNoFooter, eFooterFound, eFooterDamaged };

// How an open operation opens its file.
enum EOpenKind { eKindByName, eKindDirect, eKindUpdate };

// A file that ends before its binary header does.
constexpr const char* kHeaderCut = "the file ends inside the binary header";

// Enciphered content comes in whole blocks of this size.
constexpr int64_t kCipherBlockSize = 16;

// "81,234": an offset as the error texts give it.
std::string GroupedDigits(int64_t offset) {
    std::string digits = std::to_string(offset < 0 ? 0 : offset);
    for (size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

// "byte 81,234: <text>": where a parse fault lies and what it is.
// "byte 81,234" then, when `record` names one, ", record \"Name\"", then ": " and the text.
KString FormatFault(int64_t offset, const char* text, const char* record = nullptr) {
    KString detail("byte ");
    detail += GroupedDigits(offset).c_str();
    if (record != nullptr) {
        detail += ", record \"";
        detail += record;
        detail += "\"";
    }
    detail += ": ";
    detail += text != nullptr ? text : "the records do not parse";
    return detail;
}

void AppendU32(std::vector<unsigned char>& out, uint32_t value, bool swap) {
    unsigned char bytes[4];
    detail::KFbxByteCursor::EncodeU32(value, swap, bytes);
    out.insert(out.end(), bytes, bytes + sizeof bytes);
}

void PatchU32(std::vector<unsigned char>& out, size_t at, uint32_t value, bool swap) {
    for (int k = 0; k < 4; ++k) {
        out[at + static_cast<size_t>(k)] = static_cast<unsigned char>(value >> (8 * (swap ? 3 - k : k)));
    }
}

// One binary record with a single 'I' value, ending at its absolute offset.
void AppendIntRecord(std::vector<unsigned char>& out, int64_t base, const char* name, int value, bool swap) {
    size_t start = out.size();
    size_t nameLength = std::strlen(name);
    AppendU32(out, 0, swap);
    AppendU32(out, 1, swap);
    AppendU32(out, 5, swap);
    out.push_back(static_cast<unsigned char>(nameLength));
    out.insert(out.end(), name, name + nameLength);
    out.push_back(static_cast<unsigned char>(KFbxBinaryFormat::kCodeInt));
    AppendU32(out, static_cast<uint32_t>(value), swap);
    PatchU32(out, start, static_cast<uint32_t>(base + static_cast<int64_t>(out.size())), swap);
}

// The first instance's values of a top-level field of `block`, or null.
KFbxFieldValues* FirstInstance(KFbxFieldBlock* block, const KFbxFieldName& name) {
    const int slot = block ? block->FindSlot(name) : -1;
    return slot >= 0 ? block->GetSlotField(slot)->GetInstance(0) : nullptr;
}

KFbxFieldValues* FirstInstance(KFbxFieldBlock* block, const char* name) {
    return FirstInstance(block, KFbxFieldName::OfText(name));
}

int ReadInt(KFbxFieldBlock* block, const KFbxFieldName& name, int defaultValue) {
    KFbxFieldValues* values = FirstInstance(block, name);
    return values ? values->GetI(0, block->IsSwapped()) : defaultValue;
}

double ReadDouble(KFbxFieldBlock* block, const KFbxFieldName& name, double defaultValue) {
    KFbxFieldValues* values = FirstInstance(block, name);
    return values ? values->GetD(0, block->IsSwapped()) : defaultValue;
}

// True when the first value of `values` is an integer: binary, an 'I' value; ASCII, a token of
// decimal digits (a sign before them) that a 32-bit integer holds.
bool IsInteger(KFbxFieldValues& values, bool swap) {
    if (values.IsBinary()) {
        return values.GetCount() > 0 && values.GetType(0) == KFbxBinaryFormat::kCodeInt;
    }
    std::string_view token(values.GetS(0, swap));
    if (token.size() > 1 && token.front() == '+' && token[1] != '-') {
        token.remove_prefix(1);
    }
    int number = 0;
    const std::from_chars_result read = std::from_chars(token.data(), token.data() + token.size(), number);
    return read.ec == std::errc() && read.ptr == token.data() + token.size();
}

KString ReadText(KFbxFieldBlock* block, const KFbxFieldName& name) {
    KFbxFieldValues* values = FirstInstance(block, name);
    return KString(values ? values->GetS(0, block->IsSwapped()) : "");
}

// The header extension's names, read in every file: made once, not hashed at each open.
constexpr KFbxFieldName kHeaderVersion{"FBXHeaderVersion"}, kFbxVersion{"FBXVersion"},
    kEncryptionType{"EncryptionType"}, kCameraResolution{"CurrentCameraResolution"}, kCameraName{"CameraName"},
    kCameraResolutionMode{"CameraResolutionMode"}, kCameraResolutionW{"CameraResolutionW"},
    kCameraResolutionH{"CameraResolutionH"}, kCreationTimeStamp{"CreationTimeStamp"}, kStampVersion{"Version"},
    kCreator{"Creator"}, kOtherFlags{"OtherFlags"}, kFlagPLE{"FlagPLE"};
// The fields of the creation time stamp, in the order the header information keeps them.
const struct {
    KFbxFieldName m_name;
    int KFbxHeaderInfo::*m_member;
} kStampFields[] = {{KFbxFieldName{"Year"}, &KFbxHeaderInfo::m_year},
                    {KFbxFieldName{"Month"}, &KFbxHeaderInfo::m_month},
                    {KFbxFieldName{"Day"}, &KFbxHeaderInfo::m_day},
                    {KFbxFieldName{"Hour"}, &KFbxHeaderInfo::m_hour},
                    {KFbxFieldName{"Minute"}, &KFbxHeaderInfo::m_minute},
                    {KFbxFieldName{"Second"}, &KFbxHeaderInfo::m_second},
                    {KFbxFieldName{"Millisecond"}, &KFbxHeaderInfo::m_millisecond}};

// The parsed sub-block of a top-level field (owned by `block` as its child), or null.
KFbxFieldBlock* EnterGroup(KFbxFieldBlock* block, const KFbxFieldName& name) {
    KFbxFieldValues* values = FirstInstance(block, name);
    if (values == nullptr || values->GetSubBlockOffset() == 0) {
        return nullptr;
    }
    KFbxFieldBlock* child = block->CreateChild(values->GetSubBlockOffset());
    if (child == nullptr || !child->Parse()) {
        block->DestroyChild();
        return nullptr;
    }
    return child;
}

bool EndsWithSeparator(const KString& path) {
    int length = path.GetLen();
    return length > 0 && (path[length - 1] == '/' || path[length - 1] == '\\');
}

}  // namespace

// -------------------------------------------------------------------------------------------
// Construction, opening and closing

KFbxFile::KFbxFile() : m_error(kErrorTable, eErrorCount) {
    Reset();
}

KFbxFile::~KFbxFile() {
    Close();
}

bool KFbxFile::Fail(int code, const char* message) {
    if (message) {
        m_error.SetErrorCodeAndMessage(code, message);
    } else {
        m_error.SetErrorCode(code);
    }
    m_errorDetail.Clear();
    return false;
}

bool KFbxFile::FailParse(int code, const KFbxFieldBlock& block) {
    bool result = Fail(code);
    m_errorDetail = FormatFault(block.GetErrorOffset(), block.GetErrorText());
    return result;
}

void KFbxFile::NoteDamage(int64_t offset, const char* record, const char* text) {
    // The first is kept: what follows a damaged place is often its echo.
    if (m_damageDetail.IsEmpty()) {
        m_damageDetail = FormatFault(offset, text, record);
    }
}

void KFbxFile::NoteBlockDamage(const KFbxFieldBlock& block) {
    // What the parse read past is kept; the reader reports it once it is done. Damage inside a
    // level comes before the place where the end of the file cuts it.
    if (block.IsDamaged()) {
        const char* record = block.GetDamageRecord();
        NoteDamage(block.GetDamageOffset(), *record != 0 ? record : nullptr, block.GetDamageText());
    }
    if (block.IsCutShort()) {
        // Told where the file ends, with the record then open: where that record begins tells
        // nothing of how much of the file is missing.
        const char* record = block.GetCutRecord();
        NoteDamage(DataEnd(), *record != 0 ? record : nullptr, block.GetCutText());
    }
}

int64_t KFbxFile::DataEnd() {
    // A binary file's sections end with its last whole enciphered block, when it has them.
    return m_binary && m_fileEnd > 0 ? m_fileEnd : StreamSize();
}

void KFbxFile::NoteUnreadDamage(KFbxFieldBlock* root) {
    if (root == nullptr || !m_damageDetail.IsEmpty()) {
        return;  // only the first damage is told
    }
    root->CheckUnreadBlocks();
    if (root->HasUnreadDamage()) {
        const char* record = root->GetUnreadDamageRecord();
        NoteDamage(root->GetUnreadDamageOffset(), *record != 0 ? record : nullptr, root->GetUnreadDamageText());
    }
}

bool KFbxFile::HasDamage() {
    // Blocks no reader entered are looked at only when the answer is wanted: a reader that
    // enters a block has its parse look at it, so the usual read checks nothing twice.
    NoteUnreadDamage(m_mainBlock.get());
    NoteUnreadDamage(m_sectionBlock.get());
    return !m_damageDetail.IsEmpty();
}

const char* KFbxFile::GetDamageDetail() {
    (void)HasDamage();
    return m_damageDetail.Buffer();
}

void KFbxFile::NoteEmptyOrCutText(KFbxFieldBlock& root) {
    if (!m_binary && root.GetClosingBrace() >= 0) {
        NoteTextAfterClosingBrace(root.GetClosingBrace());
    }
    // A file of no record at all (a header, comments, a null record) reads as an empty scene
    // that nothing tells from a file cut short: it is damage. An ASCII text that begins with
    // values but no name holds no record either. A binary header extension is a record.
    const int fields = root.GetFieldCount();
    const bool holdsRecord =
        m_binary ? fields > 0 || m_hasHeaderExtension : fields > 1 || (fields == 1 && *root.GetFieldName(0) != 0);
    if (!holdsRecord) {
        NoteDamage(m_binary ? root.GetStartOffset() : StreamSize(), nullptr, "the file holds no record");
    } else if (!m_binary && !root.IsCutShort()) {
        NoteTextCut();
    }
}

void KFbxFile::NoteTextAfterClosingBrace(int64_t brace) {
    // A closing brace more than a nested block holds (one level damaged, read or not) closes
    // the blocks around it early and then the text itself: what follows is never read. Blanks
    // and comments lose nothing.
    const int64_t end = StreamSize();
    unsigned char chunk[4096];
    bool comment = false;
    for (int64_t at = brace + 1; at < end;) {
        const int count = static_cast<int>(std::min<int64_t>(end - at, static_cast<int64_t>(sizeof chunk)));
        if (PeekBytes(at, chunk, count) != count) {
            return;
        }
        for (int k = 0; k < count; ++k) {
            const char c = static_cast<char>(chunk[k]);
            if (comment) {
                comment = c != '\n';
            } else if (c == ';') {
                comment = true;
            } else if (!KFbxAsciiTokenizer::IsBlank(c) && !KFbxAsciiTokenizer::IsLineBreak(c)) {
                NoteDamage(brace, nullptr, "a closing brace that no block opened ends the text before its end");
                return;
            }
        }
        at += count;
    }
}

void KFbxFile::NoteTextCut() {
    // Only the last line tells: a text cut inside a name or a quote reads as values of the
    // field before, and nothing else would say that the rest of the file is missing.
    const int64_t end = StreamSize();
    unsigned char chunk[4096];
    if (end <= 0 || PeekBytes(end - 1, chunk, 1) != 1 || chunk[0] == '\n' || chunk[0] == '\r') {
        return;  // the text ends with its line
    }
    int64_t lineStart = end;
    while (lineStart > 0) {
        const int64_t from = std::max<int64_t>(0, lineStart - static_cast<int64_t>(sizeof chunk));
        const int count = static_cast<int>(lineStart - from);
        if (PeekBytes(from, chunk, count) != count) {
            return;
        }
        const void* lineFeed = nullptr;
        for (int k = count; k > 0 && lineFeed == nullptr; --k) {
            lineFeed = chunk[k - 1] == '\n' ? &chunk[k - 1] : nullptr;
        }
        if (lineFeed != nullptr) {
            lineStart = from + (static_cast<const unsigned char*>(lineFeed) - chunk) + 1;
            break;
        }
        lineStart = from;
    }
    KFbxAsciiParser::LastLine line(lineStart);
    for (int64_t at = lineStart; at < end;) {
        const int count = static_cast<int>(std::min<int64_t>(end - at, static_cast<int64_t>(sizeof chunk)));
        if (PeekBytes(at, chunk, count) != count) {
            return;
        }
        line.Feed(reinterpret_cast<const char*>(chunk), static_cast<size_t>(count));
        at += count;
    }
    if (line.GetOpenQuote() >= 0) {
        const std::string field = line.GetFieldName();
        NoteDamage(end, field.empty() ? nullptr : field.c_str(), "the file ends inside a quoted text");
    } else if (line.GetCutName() >= 0) {
        NoteDamage(end, nullptr, "the file ends inside a field name");
    }
}

bool KFbxFile::FailOutOfMemory() {
    // Nothing half-built may stay selected: the blocks go, the streams and the section list stay.
    m_rootBlock = nullptr;
    SetCurrentBlock(nullptr);
    m_selectedSection = -1;
    m_sectionBlock.reset();
    m_spareBlock.reset();
    m_mainBlock.reset();
    m_writing = false;
    m_error.SetErrorCode(eReadError);
    m_errorDetail = "out of memory";
    return false;
}

void KFbxFile::DeleteBlocks() {
    DropSection();
    m_spareBlock.reset();
    m_mainBlock.reset();
}

void KFbxFile::Reset() {
    // Blocks read through the stream: they go first.
    DeleteBlocks();
    m_version2000OrLater = false;
    m_binary = false;
    m_swap = false;
    m_encrypted = false;
    m_version = 6000;
    m_openMode = eOpenRead;
    // The encrypted stream first: it writes its last block out to the own stream.
    m_stream = nullptr;
    m_cipherStream.reset();
    m_ownStream.reset();
    m_data.reset();
    m_dataSize = 0;
    m_damageDetail.Clear();
    m_referenceFolder.Clear();
    m_fullFileName.Clear();
    m_dataFilePath.Clear();
    m_resultText.Clear();
    m_sections.clear();
    m_fileEnd = 0;
    m_mainFooterFound = false;
    m_hasHeaderExtension = false;
    m_contentStart = 0;
}

void KFbxFile::CreateStream() {
    DeleteBlocks();
    m_stream = nullptr;
    m_cipherStream.reset();
    m_ownStream.reset();
    m_data.reset();
    m_dataSize = 0;
    m_ownStream = std::make_unique<KStreamWrapper>();
    m_stream = m_ownStream.get();
}

bool KFbxFile::IsOpen() const { return m_stream != nullptr && m_stream->IsOpen(); }

bool KFbxFile::Close() {
    if (IsOpen() && m_openMode != eOpenRead) {
        FinishSection();
    }
    // A file opened for reading is never written: its section is only closed.
    DropSection();
    if (m_cipherStream && m_openMode == eOpenCreate && m_ownStream->IsOpen()) {
        AppendCrcTrailer();
    }
    if (m_stream) {
        m_stream->Close();
    }
    Reset();
    return true;
}

void KFbxFile::AppendCrcTrailer() {
    // The encrypted stream writes its last block out as it goes; the trailer then covers every
    // byte of the file, so that what this object writes opens again with the CRC check on.
    m_cipherStream.reset();
    m_stream = m_ownStream.get();
    KCrcStream crc(0, m_ownStream.get(), KStreamWrapper::eWrite, false);
    crc.Close();
}

bool KFbxFile::Open(const char* name, bool checkCrc, bool selectMainSection, KFbxHeaderInfo* headerInfo) {
    return OpenAny(eKindByName, name, nullptr, checkCrc, selectMainSection, headerInfo);
}

bool KFbxFile::OpenDirect(const char* path, bool checkCrc, bool selectMainSection, KFbxHeaderInfo* headerInfo) {
    return OpenAny(eKindDirect, path, nullptr, checkCrc, selectMainSection, headerInfo);
}

bool KFbxFile::OpenDirect(const platform::HeldFile& held, const char* path, bool checkCrc, bool selectMainSection,
                          KFbxHeaderInfo* headerInfo) {
    return OpenAny(eKindDirect, path, &held, checkCrc, selectMainSection, headerInfo);
}

bool KFbxFile::OpenForUpdate(const char* path, bool checkCrc, bool selectMainSection, KFbxHeaderInfo* headerInfo) {
    return OpenAny(eKindUpdate, path, nullptr, checkCrc, selectMainSection, headerInfo);
}

bool KFbxFile::OpenAny(int kind, const char* name, const platform::HeldFile* held, bool checkCrc,
                       bool selectMainSection, KFbxHeaderInfo* headerInfo) {
    try {
        return OpenBody(kind, name, held, checkCrc, selectMainSection, headerInfo);
    } catch (const std::bad_alloc&) {
        return FailOutOfMemory();
    }
}

bool KFbxFile::OpenBody(int kind, const char* name, const platform::HeldFile* held, bool checkCrc,
                        bool selectMainSection, KFbxHeaderInfo* headerInfo) {
    Reset();
    m_error.Clear();
    m_errorDetail.Clear();
    if (kind == eKindDirect || kind == eKindUpdate) {
        bool update = kind == eKindUpdate;
        if (!OpenPath(name, update ? "r+b" : "rb", update ? eOpenUpdate : eOpenRead, held)) {
            return false;
        }
        m_fullFileName = name;
        m_referenceFolder = KPathGetDirectory(name);
        return ReadHeader(update, checkCrc, selectMainSection, headerInfo);
    }
    if (name == nullptr || *name == 0) {
        return Fail(eFileNotOpened, "Unable to open file ");
    }
    KString fullName(name);
    if (KPathGetExtension(name).CompareNoCase("fbx") != 0) {
        fullName += ".fbx";
    }
    KString projectFolder = KPathChangeExtension(fullName.Buffer(), ".fbd");
    projectFolder += "/";
    if (platform::IsDirectory(projectFolder.Buffer())) {
        KString textFile = projectFolder + "Project.txt";
        KString dataFile = KFileExists(textFile.Buffer()) ? textFile : projectFolder + "Project.bin";
        if (!OpenPath(dataFile.Buffer(), "rb", eOpenRead)) {
            return false;
        }
        m_referenceFolder = KPathClean(projectFolder.Buffer());
    } else {
        if (!OpenPath(fullName.Buffer(), "rb", eOpenRead)) {
            return false;
        }
        m_referenceFolder = KPathGetDirectory(fullName.Buffer());
    }
    m_fullFileName = fullName;
    return ReadHeader(true, checkCrc, selectMainSection, headerInfo);
}

bool KFbxFile::OpenPath(const char* dataPath, const char* mode, int openMode, const platform::HeldFile* held) {
    CreateStream();
    KString message("Unable to open file ");
    message += dataPath ? dataPath : "";
    if (openMode != eOpenRead) {
        if (dataPath == nullptr || !m_ownStream->Open(dataPath, mode)) {
            Reset();
            return Fail(eFileNotOpened, message.Buffer());
        }
    } else {
        // Read whole at once from the descriptor that was checked, never opened again: every
        // parse after this works from memory, with no read call per record.
        const platform::WholeRead read = held != nullptr ? held->ReadWhole(m_data, m_dataSize)
                                                         : platform::ReadWholeFile(dataPath, m_data, m_dataSize);
        if (read == platform::WholeRead::eReadFailed) {
            Reset();
            bool result = Fail(eReadError);
            m_errorDetail = "the system failed a read of ";
            m_errorDetail += dataPath ? dataPath : "";
            return result;
        }
        if (dataPath == nullptr || read != platform::WholeRead::eRead ||
            !m_ownStream->OpenMemory(m_data.get(), m_dataSize)) {
            Reset();
            return Fail(eFileNotOpened, message.Buffer());
        }
    }
    m_openMode = openMode;
    m_dataFilePath = dataPath;
    return true;
}

bool KFbxFile::Create(const char* path, bool binary, int version, bool bigEndian, const unsigned char* key) {
    try {
        return CreateBody(path, binary, version, bigEndian, key);
    } catch (const std::bad_alloc&) {
        Reset();
        bool result = Fail(eFileNotCreated);
        m_errorDetail = "out of memory";
        return result;
    }
}

bool KFbxFile::CreateBody(const char* path, bool binary, int version, bool bigEndian, const unsigned char* key) {
    Reset();
    m_error.Clear();
    m_errorDetail.Clear();
    if (key != nullptr && !binary) {
        return Fail(eInvalidData);
    }
    CreateStream();
    // Read-write: the enciphered stream reads back blocks that it writes in part.
    if (path == nullptr || !m_ownStream->Open(path, "w+b")) {
        Reset();
        return Fail(eFileNotCreated);
    }
    m_openMode = eOpenCreate;
    m_dataFilePath = path;
    m_fullFileName = path;
    m_referenceFolder = KPathGetDirectory(path);
    m_binary = binary;
    m_swap = binary && bigEndian;
    m_version = version;
    m_version2000OrLater = version >= 2000;
    if (!WriteCreatedHeader(binary, version, m_swap, key)) {
        return Fail(eNoSpaceLeftOnDevice);
    }
    m_sections.push_back(Section{m_stream->Tell(), version, eIdNotChecked});
    m_selectedSection = 0;
    m_writing = true;
    ResetWriteState();
    return WriteSectionHeaderFields();
}

bool KFbxFile::WriteCreatedHeader(bool binary, int version, bool bigEndian, const unsigned char* key) {
    if (!binary) {
        int major = 0;
        int minor = 0;
        int revision = 0;
        SplitVersion(version, &major, &minor, &revision);
        m_stream->Printf("; FBX %d.%d.%d project file\n", major, minor, revision);
        m_stream->Printf("FBXHeaderExtension:  {\n    FBXHeaderVersion: %d\n    FBXVersion: %d\n}\n",
                         kCreatedHeaderVersion, version);
        return !m_stream->HasError();
    }
    std::vector<unsigned char> bytes(KFbxBinaryFormat::kSignature,
                                     KFbxBinaryFormat::kSignature + KFbxBinaryFormat::kSignatureSize);
    bytes.push_back(0x00);
    bytes.push_back(0x1a);
    bytes.push_back(bigEndian ? 1 : 0);
    AppendU32(bytes, static_cast<uint32_t>(version), bigEndian);

    const char* extensionName = "FBXHeaderExtension";
    size_t extensionStart = bytes.size();
    AppendU32(bytes, 0, bigEndian);
    AppendU32(bytes, 0, bigEndian);
    AppendU32(bytes, 0, bigEndian);
    bytes.push_back(static_cast<unsigned char>(std::strlen(extensionName)));
    bytes.insert(bytes.end(), extensionName, extensionName + std::strlen(extensionName));
    AppendIntRecord(bytes, 0, "FBXHeaderVersion", kCreatedHeaderVersion, bigEndian);
    AppendIntRecord(bytes, 0, "FBXVersion", version, bigEndian);
    if (key) {
        AppendIntRecord(bytes, 0, "EncryptionType", 1, bigEndian);
    }
    bytes.insert(bytes.end(), KFbxBinaryFormat::kNullRecordSize, 0);
    PatchU32(bytes, extensionStart, static_cast<uint32_t>(bytes.size()), bigEndian);
    // A reader steps over one null record after the extension: without it, a key block that
    // begins with zeros would lose its first bytes.
    bytes.insert(bytes.end(), KFbxBinaryFormat::kNullRecordSize, 0);

    int64_t keyBlockStart = static_cast<int64_t>(bytes.size());
    if (key) {
        bytes.insert(bytes.end(), KFbxBinaryFormat::kKeyBlockSize, 0);
        std::memcpy(bytes.data() + keyBlockStart + kKeyOffset, key, kKeySize);
    }
    int count = static_cast<int>(bytes.size());
    if (m_stream->Write(bytes.data(), count) != count || m_stream->HasError()) {
        return false;
    }
    if (key) {
        int64_t contentStart = keyBlockStart + static_cast<int64_t>(KFbxBinaryFormat::kKeyBlockSize);
        m_cipherStream = std::make_unique<KEncryptedStream>(key, contentStart, m_ownStream.get(),
                                                            m_ownStream->GetMode(), false);
        m_stream = m_cipherStream.get();
        m_encrypted = true;
        m_contentStart = contentStart;
        return m_stream->SeekTo(contentStart);
    }
    return true;
}

// -------------------------------------------------------------------------------------------
// Header

bool KFbxFile::ReadHeader(bool headerRequired, bool checkCrc, bool selectMain, KFbxHeaderInfo* headerInfo) {
    if (headerInfo) {
        headerInfo->m_hasCameraResolution = false;
        headerInfo->m_hasTimeStamp = false;
    }
    int magic = ReadBinaryMagic();
    if (magic < 0) {
        return FailHeader(StreamSize(), kHeaderCut);
    }
    if (magic == 0 && !ReadAsciiHeaderLine()) {
        if (headerRequired) {
            return FailWithoutHeader();
        }
        m_version = 1000;
    }
    m_version2000OrLater = m_version >= 2000;

    int64_t position = m_stream->Tell();
    bool extensionRead = ReadHeaderExtension(headerInfo, &position);
    m_stream->SeekTo(position);
    if (!extensionRead) {
        return false;
    }

    int major = 0;
    int minor = 0;
    int revision = 0;
    SplitVersion(m_version, &major, &minor, &revision);
    // A header word of 2^31 or more reads as a negative version: as new as it gets.
    if (m_version < 0 || major >= 7) {
        uint32_t version = static_cast<uint32_t>(m_version);
        char message[128];
        platform::FormatC(message, sizeof message, "FBX file version %u.%u.%u is not supported in this product",
                          version / 1000u, (version % 1000u) / 100u, version % 100u);
        m_sections.assign(1, Section{position, m_version, eIdNotChecked});
        return Fail(eFileVersionNotSupportedYet, message);
    }

    if (m_encrypted) {
        if (checkCrc && !CheckCrc()) {
            return false;
        }
        if (!ReadCipherKeyBlock()) {
            return FailHeader(StreamSize(), "the file ends inside the key block of its enciphered content");
        }
    }

    if (m_binary) {
        if (!ReadBinarySectionTable()) {
            return false;
        }
    } else {
        ReadAsciiSectionTable();
    }
    return selectMain ? SelectMainSection() : true;
}

bool KFbxFile::FailHeader(int64_t offset, const char* text, const char* record) {
    // The file's path, then what is wrong with it and where, as damage is told.
    KString message("File is corrupted: ");
    message += m_dataFilePath;
    const bool result = Fail(eFileCorrupted, message.Buffer());
    m_errorDetail = FormatFault(offset, text, record);
    return result;
}

bool KFbxFile::FailWithoutHeader() {
    // A header begins at the file's first byte.
    const int64_t size = StreamSize();
    unsigned char first[KFbxBinaryFormat::kSignatureEndOffset + 1];
    if (size <= 0) {
        return FailHeader(0, "the file is empty");
    }
    if (size <= static_cast<int64_t>(sizeof first) && PeekBytes(0, first, static_cast<int>(size)) == size &&
        KFbxBinaryFormat::IsSignatureStart(first, static_cast<size_t>(size))) {
        return FailHeader(size, kHeaderCut);
    }
    return FailHeader(0, "not an FBX file: its first bytes are neither the binary signature nor an ASCII header");
}

int KFbxFile::ReadBinaryMagic() {
    int64_t start = m_stream->Tell();
    unsigned char header[KFbxBinaryFormat::kHeaderSize];
    int got = m_stream->Read(header, static_cast<int>(sizeof header));
    if (got < static_cast<int>(KFbxBinaryFormat::kSignatureEndOffset) + 1 ||
        !KFbxBinaryFormat::IsSignature(header, static_cast<size_t>(got))) {
        m_stream->ClearError();
        m_stream->SeekTo(start);
        return 0;
    }
    // A signature without its byte order and version is a file cut short.
    if (got < static_cast<int>(sizeof header)) {
        return -1;
    }
    m_binary = true;
    m_swap = KFbxBinaryFormat::IsBigEndianByte(header[KFbxBinaryFormat::kByteOrderOffset]);
    m_version = static_cast<int>(detail::KFbxByteCursor::DecodeU32(header + KFbxBinaryFormat::kVersionOffset, m_swap));
    return 1;
}

bool KFbxFile::ReadAsciiHeaderLine() {
    int version = 0;
    if (!KFbxAsciiParser::ReadHeaderLine(m_stream, &version)) {
        return false;
    }
    m_version = version;
    return true;
}

bool KFbxFile::ReadHeaderExtension(KFbxHeaderInfo* headerInfo, int64_t* position) {
    KFbxFieldBlock extension(m_stream, *position, m_binary, m_swap);
    UseMemory(extension);
    int64_t after = *position;
    if (!extension.FindFirstField("FBXHeaderExtension", &after)) {
        return true;
    }
    // Its records are bound by its end: one that lies past the file's (its byte order misread,
    // say) would place them nowhere in the file.
    if (m_binary && after > StreamSize()) {
        return FailHeader(*position, "record end offset lies beyond the end of the file", "FBXHeaderExtension");
    }
    if (!extension.Parse()) {
        return FailParse(eFileCorrupted, extension);
    }
    m_hasHeaderExtension = true;
    NoteBlockDamage(extension);
    int headerVersion = ReadInt(&extension, kHeaderVersion, 0);
    m_version = ReadInt(&extension, kFbxVersion, 0);
    // Without the field the version is 0, as a file may have it; with it, a value that is no
    // integer is damage: the version read from it chooses what the body is read as.
    if (KFbxFieldValues* version = FirstInstance(&extension, kFbxVersion); version && !IsInteger(*version, m_swap)) {
        const char* bytes = version->GetFirstBytes();
        const bool inMemory = bytes != nullptr && m_data != nullptr && bytes >= m_data.get() &&
                              bytes - m_data.get() < m_dataSize;
        NoteDamage(inMemory ? bytes - m_data.get() : extension.GetStartOffset(), "FBXVersion",
                   "the file version is not an integer");
    }
    bool encryptionKnown = true;
    if (m_binary) {
        int encryption = ReadInt(&extension, kEncryptionType, 0);
        m_encrypted = encryption == 1;
        encryptionKnown = encryption == 0 || encryption == 1;
    }
    if (headerInfo && headerVersion > 1000) {
        if (KFbxFieldBlock* group = EnterGroup(&extension, kCameraResolution)) {
            headerInfo->m_cameraName = ReadText(group, kCameraName);
            headerInfo->m_cameraResolutionMode = ReadText(group, kCameraResolutionMode);
            headerInfo->m_cameraResolutionW = ReadDouble(group, kCameraResolutionW, 0.0);
            headerInfo->m_cameraResolutionH = ReadDouble(group, kCameraResolutionH, 0.0);
            headerInfo->m_hasCameraResolution = true;
            extension.DestroyChild();
        }
    }
    if (headerInfo && headerVersion > 1001) {
        if (KFbxFieldBlock* group = EnterGroup(&extension, kCreationTimeStamp)) {
            if (ReadInt(group, kStampVersion, 0) > 999) {
                headerInfo->m_hasTimeStamp = true;
                for (const auto& field : kStampFields) {
                    headerInfo->*field.m_member = ReadInt(group, field.m_name, 0);
                }
            }
            extension.DestroyChild();
        }
        headerInfo->m_creator = ReadText(&extension, kCreator);
    }
    if (headerInfo && headerVersion > 1002) {
        if (KFbxFieldBlock* group = EnterGroup(&extension, kOtherFlags)) {
            headerInfo->m_flagPLE = ReadInt(group, kFlagPLE, 0) == 1;
            extension.DestroyChild();
        }
    }
    NoteUnreadDamage(&extension);  // the block goes here
    if (!encryptionKnown) {
        m_encrypted = false;
        return Fail(eFileVersionNotSupportedYet, "Encryption type is not supported");
    }
    // Binary: the main section begins after the extension. ASCII: the extension is its first field.
    if (m_binary) {
        *position = after;
    }
    return true;
}

bool KFbxFile::CheckCrc() {
    if (!m_binary || !m_encrypted || m_openMode == eOpenCreate || !m_ownStream->IsOpen()) {
        return true;
    }
    int64_t position = m_ownStream->Tell();
    bool valid = false;
    {
        KCrcStream crc(0, m_ownStream.get(), m_ownStream->GetMode(), false);
        valid = crc.IsValid();
    }
    m_ownStream->ClearError();
    m_ownStream->SeekTo(position);
    return valid || Fail(eCrcCheckFailed);
}

bool KFbxFile::ReadCipherKeyBlock() {
    int64_t blockStart = m_ownStream->Tell();
    unsigned char block[KFbxBinaryFormat::kKeyBlockSize];
    if (m_ownStream->Read(block, static_cast<int>(sizeof block)) != static_cast<int>(sizeof block)) {
        return false;
    }
    int64_t contentStart = blockStart + static_cast<int64_t>(sizeof block);
    m_contentStart = contentStart;
    if (m_openMode == eOpenRead) {
        DecipherInMemory(block + kKeyOffset, contentStart);
        return m_stream->SeekTo(contentStart);
    }
    m_cipherStream = std::make_unique<KEncryptedStream>(block + kKeyOffset, contentStart, m_ownStream.get(),
                                                        m_ownStream->GetMode(), false);
    m_stream = m_cipherStream.get();
    return m_stream->SeekTo(contentStart);
}

void KFbxFile::DecipherInMemory(const unsigned char* key, int64_t contentStart) {
    // The encrypted stream deciphers block by block at the same offsets; here each whole block
    // is deciphered once, in place. Bytes after the last whole block (a checksum trailer) stay
    // as they are: they were never enciphered.
    int64_t size = m_ownStream->Seek(2, 0) ? m_ownStream->Tell() : 0;
    m_ownStream->ClearError();
    if (contentStart >= size) {
        return;
    }
    KEncryptedStream cipher(key, contentStart, nullptr, KStreamWrapper::eClosed, false);
    cipher.DecipherInPlace(reinterpret_cast<unsigned char*>(m_data.get() + contentStart),
                           static_cast<size_t>(size - contentStart));
}

// -------------------------------------------------------------------------------------------
// Sections

void KFbxFile::ReadAsciiSectionTable() {
    m_sections.assign(1, Section{m_stream->Tell(), m_version, eIdNotChecked});
    m_fileEnd = KFbxFieldBlock::kNoLimit;
}

int KFbxFile::ReadSectionFooter(int64_t end, int64_t* footerOffset, int64_t* start, int* version) {
    const int64_t tail = static_cast<int64_t>(KFbxBinaryFormat::kFooterSize + KFbxBinaryFormat::kFooterMarkerSize);
    const int64_t unit = static_cast<int64_t>(KFbxBinaryFormat::kTailAlignment);
    // The marker ends on a 16-byte boundary in most files, right at the end in others, and a
    // checksum of fewer than 16 bytes may follow it: look at every end in (end - 16, end].
    unsigned char window[2 * KFbxBinaryFormat::kFooterMarkerSize];
    int64_t windowStart = end - static_cast<int64_t>(sizeof window);
    if (windowStart < 0) {
        windowStart = 0;
    }
    if (end - windowStart < static_cast<int64_t>(KFbxBinaryFormat::kFooterMarkerSize)) {
        return eNoFooter;
    }
    int windowSize = static_cast<int>(end - windowStart);
    if (PeekBytes(windowStart, window, windowSize) != windowSize) {
        return eNoFooter;
    }
    int64_t markerEnd = -1;
    int64_t aligned = end - end % unit;
    for (int64_t candidate : {aligned, end, end - 1, end - 2, end - 3, end - 4, end - 5, end - 6, end - 7,
                              end - 8, end - 9, end - 10, end - 11, end - 12, end - 13, end - 14, end - 15}) {
        int64_t markerStart = candidate - static_cast<int64_t>(KFbxBinaryFormat::kFooterMarkerSize);
        if (markerStart < windowStart || candidate - tail < 0) {
            continue;
        }
        if (std::memcmp(window + (markerStart - windowStart), KFbxBinaryFormat::kFooterMarker,
                        KFbxBinaryFormat::kFooterMarkerSize) == 0) {
            markerEnd = candidate;
            break;
        }
    }
    if (markerEnd < 0) {
        return eNoFooter;
    }
    int64_t footer = markerEnd - tail;
    unsigned char words[8];
    if (PeekBytes(footer, words, static_cast<int>(sizeof words)) != static_cast<int>(sizeof words)) {
        return eNoFooter;
    }
    uint32_t distance = detail::KFbxByteCursor::DecodeU32(words + KFbxBinaryFormat::kFooterDistanceField, m_swap);
    *footerOffset = footer;
    *version = static_cast<int>(detail::KFbxByteCursor::DecodeU32(words + KFbxBinaryFormat::kFooterVersionField, m_swap));
    // A distance past the footer's own offset would put the section before the file.
    if (static_cast<int64_t>(distance) > footer) {
        return eFooterDamaged;
    }
    *start = distance != 0 ? footer - static_cast<int64_t>(distance) : 0;
    return eFooterFound;
}

bool KFbxFile::ReadBinarySectionTable() {
    int64_t mainStart = m_stream->Tell();
    m_sections.assign(1, Section{mainStart, m_version, eIdNotChecked});
    if (!m_stream->Seek(2, 0)) {
        return FailHeader(mainStart, "the file's end cannot be found");
    }
    int64_t end = m_stream->Tell();
    if (m_encrypted && end > m_contentStart) {
        // The content ends with its last whole block; bytes after it (a checksum trailer) were
        // never enciphered and are no part of any section.
        end = m_contentStart + (end - m_contentStart) / kCipherBlockSize * kCipherBlockSize;
    }
    m_fileEnd = end;
    if (end < mainStart) {
        return FailHeader(end, "the file ends before its main section begins");
    }
    for (;;) {
        int64_t footer = 0;
        int64_t start = 0;
        int version = 0;
        int found = ReadSectionFooter(end, &footer, &start, &version);
        if (found == eFooterDamaged) {
            return FailHeader(footer, "a footer places its section before the file's start");
        }
        if (found == eNoFooter || start >= end) {
            break;
        }
        if (start == 0) {
            if (version != 0) {
                m_sections[0].m_version = version;
            }
            m_mainFooterFound = true;
            break;
        }
        // An extension section can only begin after the main one does.
        if (start <= mainStart) {
            return FailHeader(footer, "a footer places its section before the main section's start");
        }
        m_sections.insert(m_sections.begin() + 1, Section{start, version != 0 ? version : 4000, eIdNotChecked});
        end = start;
    }
    m_stream->ClearError();
    return m_stream->SeekTo(mainStart) || FailHeader(mainStart, "the main section cannot be reached");
}

bool KFbxFile::SelectMainSection() { return SelectSection(0); }

bool KFbxFile::SelectExtensionSection(int n) { return SelectSection(n >= 0 && n < INT32_MAX ? n + 1 : -1); }

int KFbxFile::GetExtensionSectionCount() const {
    return m_sections.empty() ? 0 : GetSectionCount() - 1;
}

int KFbxFile::GetSectionVersion(int n) const {
    return n >= 0 && n < GetSectionCount() ? m_sections[static_cast<size_t>(n)].m_version : 0;
}

int64_t KFbxFile::GetSectionStart(int n) const {
    return n >= 0 && n < GetSectionCount() ? m_sections[static_cast<size_t>(n)].m_start : -1;
}

int KFbxFile::GetSectionIdState(int n) const {
    return n >= 0 && n < GetSectionCount() ? m_sections[static_cast<size_t>(n)].m_idState : eIdNotChecked;
}

bool KFbxFile::SelectSection(int n) {
    try {
        return SelectSectionBody(n);
    } catch (const std::bad_alloc&) {
        return FailOutOfMemory();
    }
}

void KFbxFile::UseMemory(KFbxFieldBlock& block) const {
    // Files opened to be read are parsed from their copy in memory; the others through the
    // stream, which their writes change.
    if (m_openMode == eOpenRead && m_data != nullptr && m_ownStream && m_stream == m_ownStream.get()) {
        int64_t size = m_stream->Seek(2, 0) ? m_stream->Tell() : 0;
        m_stream->ClearError();
        block.SetMemory(m_data.get(), size);
    }
}

bool KFbxFile::SelectSectionBody(int n) {
    if (m_selectedSection >= 0) {
        return false;
    }
    if (n < 0 || n >= GetSectionCount() || !IsOpen()) {
        return Fail(eSectionDoesNotExist);
    }
    size_t index = static_cast<size_t>(n);
    KFbxFieldBlock* block = nullptr;
    if (n == 0 && m_mainBlock) {
        block = m_mainBlock.get();
    } else {
        std::unique_ptr<KFbxFieldBlock> parsed = std::move(m_spareBlock);
        if (parsed == nullptr || !parsed->RecycleAsRoot(m_sections[index].m_start)) {
            parsed = std::make_unique<KFbxFieldBlock>(m_stream, m_sections[index].m_start, m_binary, m_swap);
        }
        UseMemory(*parsed);
        const bool last = n == GetSectionCount() - 1;
        if (m_binary) {
            // A section's records end before the next section begins; the last one's may be
            // cut short by the end of the file.
            parsed->SetEndLimit(last ? m_fileEnd : m_sections[index + 1].m_start);
            if (last && parsed->ReadsFromMemory()) {
                parsed->SetDataEnd(m_fileEnd);
            }
        }
        bool parsedOk = parsed->Parse();
        bool ok = parsedOk;
        int state = eIdNotChecked;
        if (ok && m_binary && !parsed->IsCutShort()) {
            m_rootBlock = parsed.get();
            ok = CheckFileId(parsed->GetLevelEnd(), last, &state);
            m_rootBlock = nullptr;
        }
        m_stream->ClearError();
        if (!ok) {
            CloseSection();
            if (!parsedOk) {
                return FailParse(eFileCorrupted, *parsed);
            }
            bool result = Fail(eFileCorrupted);
            m_errorDetail = FormatFault(parsed->GetLevelEnd(), "the section's file id, creation time and section id do not agree");
            return result;
        }
        m_sections[index].m_idState = state;
        NoteBlockDamage(*parsed);
        if (n == 0) {
            NoteEmptyOrCutText(*parsed);
        }
        if (n == 0 && m_binary && !parsed->IsCutShort() && (state == eIdVerified || state == eIdMismatch)) {
            CheckMainSectionTail(parsed->GetLevelEnd() + kIdSize);
        }
        block = parsed.get();
        if (n == 0) {
            m_mainBlock = std::move(parsed);
        } else {
            m_sectionBlock = std::move(parsed);
        }
    }
    m_rootBlock = block;
    SetCurrentBlock(block);
    m_selectedSection = n;
    if (m_binary) {
        ReadPasswordField();
    }
    m_writing = false;
    return true;
}

void KFbxFile::CloseSection() {
    // An extension section's blocks go: what no reader entered in them is looked at first, for
    // `HasDamage` to tell. The main section's stay for the next selection.
    NoteUnreadDamage(m_sectionBlock.get());
    DropSection();
}

void KFbxFile::DropSection() {
    if (m_rootBlock && m_rootBlock == m_mainBlock.get()) {
        m_mainBlock->Rewind();
    }
    if (m_sectionBlock != nullptr && m_sectionBlock->ReadsFromMemory()) {
        m_spareBlock = std::move(m_sectionBlock);
    }
    m_sectionBlock.reset();
    m_rootBlock = nullptr;
    SetCurrentBlock(nullptr);
    m_selectedSection = -1;
    m_writing = false;
    m_hasPassword = false;
    m_password.Clear();
    ResetWriteState();
}

int KFbxFile::PeekBytes(int64_t offset, unsigned char* bytes, int count) {
    int64_t position = m_stream->Tell();
    int got = 0;
    if (offset >= 0 && m_stream->SeekTo(offset)) {
        got = m_stream->Read(bytes, count);
    }
    m_stream->ClearError();
    m_stream->SeekTo(position);
    return got;
}

bool KFbxFile::CheckFileId(int64_t idOffset, bool lastSection, int* state) {
    KFbxFieldBlock* root = m_rootBlock;
    bool swap = root->IsSwapped();
    unsigned char fileId[kIdSize] = {};
    bool hasFileId = false;
    if (KFbxFieldValues* values = FirstInstance(root, "FileId")) {
        // A raw value shorter than an id leaves the rest zero: it cannot verify, and nothing
        // past the value is read.
        int length = 0;
        const char* raw = values->GetR(0, swap, &length);
        if (raw && length > 0) {
            std::memcpy(fileId, raw, static_cast<size_t>(length < kIdSize ? length : kIdSize));
        }
        hasFileId = true;
    } else if (KFbxFieldValues* source = FirstInstance(root, "Source")) {
        const char* text = source->GetS(0, swap);
        size_t length = strnlen(text, kIdSize);
        std::memcpy(fileId, text, length);
        hasFileId = true;
    }
    bool hasCreationTime = false;
    if (KFbxFieldValues* values = FirstInstance(root, "CreationTime")) {
        ParseCreationTime(values->GetS(0, swap), &m_timeStamp);
        hasCreationTime = true;
    }
    unsigned char sectionId[kIdSize];
    int got = idOffset >= 0 ? PeekBytes(idOffset, sectionId, kIdSize) : 0;
    if (hasFileId && hasCreationTime) {
        if (got != kIdSize) {
            if (!lastSection || idOffset < 0 || idOffset + kIdSize <= m_fileEnd) {
                return false;
            }
            // The file ends inside the id: the section is read, and the reader reports the cut.
            NoteDamage(m_fileEnd, nullptr, "the file ends inside the section id");
            return true;
        }
        // Other writers mix their ids with constants of their own: such a section is read all the
        // same, and the mismatch is kept for whoever asks.
        *state = VerifyFileId(m_timeStamp, fileId, sectionId) ? eIdVerified : eIdMismatch;
        return true;
    }
    if (hasFileId || hasCreationTime) {
        return false;
    }
    *state = eIdAbsent;
    return !(lastSection && got > 0);
}

namespace {

// How far past a section id its footer's marker may end: the most padding, the footer, the marker.
constexpr int64_t kFooterReach = static_cast<int64_t>(
    KFbxBinaryFormat::kTailAlignment + KFbxBinaryFormat::kFooterSize + KFbxBinaryFormat::kFooterMarkerSize);

}  // namespace

int64_t KFbxFile::FindFooterAfter(int64_t idEnd) {
    const int64_t footer = static_cast<int64_t>(KFbxBinaryFormat::kFooterSize);
    const int64_t marker = static_cast<int64_t>(KFbxBinaryFormat::kFooterMarkerSize);
    // Writers pad the id to the next 16-byte boundary, or by a few bytes otherwise.
    for (int64_t padding = 0; padding <= static_cast<int64_t>(KFbxBinaryFormat::kTailAlignment); ++padding) {
        int64_t markerStart = idEnd + padding + footer;
        unsigned char bytes[KFbxBinaryFormat::kFooterMarkerSize];
        if (markerStart + marker > m_fileEnd) {
            break;
        }
        if (PeekBytes(markerStart, bytes, static_cast<int>(marker)) == static_cast<int>(marker) &&
            std::memcmp(bytes, KFbxBinaryFormat::kFooterMarker, sizeof bytes) == 0) {
            return markerStart + marker;
        }
    }
    return -1;
}

int64_t KFbxFile::FindCutSection(int64_t start) {
    const int64_t header = static_cast<int64_t>(KFbxBinaryFormat::kRecordHeaderSize);
    // Fewer than 16 bytes after a marker are a checksum, not a section.
    while (m_fileEnd - start >= static_cast<int64_t>(KFbxBinaryFormat::kFooterMarkerSize)) {
        int64_t position = start;
        for (;;) {
            unsigned char words[4];
            if (m_fileEnd - position < header) {
                return start;
            }
            if (PeekBytes(position, words, static_cast<int>(sizeof words)) != static_cast<int>(sizeof words)) {
                return -1;
            }
            int64_t end = detail::KFbxByteCursor::DecodeU32(words, m_swap);
            if (end == 0) {
                break;
            }
            if (end <= position) {
                return -1;  // no records: bytes of another kind
            }
            if (end > m_fileEnd) {
                return start;
            }
            position = end;
        }
        if (position == start) {
            return -1;  // a section holds records: zero bytes after a footer are padding
        }
        int64_t idEnd = position + header + kIdSize;
        int64_t next = FindFooterAfter(idEnd);
        if (next < 0) {
            return m_fileEnd < idEnd + kFooterReach ? start : -1;
        }
        start = next;
    }
    return -1;
}

void KFbxFile::CheckMainSectionTail(int64_t idEnd) {
    if (m_mainFooterFound) {
        return;  // the footers were found from the file's end down to the main section's
    }
    int64_t afterFooter = FindFooterAfter(idEnd);
    if (afterFooter < 0) {
        // Where the footer could still have been, the file is cut short; past that, the bytes
        // after the id are of another layout, read as before.
        if (m_fileEnd < idEnd + kFooterReach) {
            NoteDamage(m_fileEnd, nullptr, "the file ends before the footer of its main section");
        }
        return;
    }
    int64_t cut = FindCutSection(afterFooter);
    if (cut >= 0) {
        const std::string text = "the file ends inside the section that starts at byte " + GroupedDigits(cut);
        NoteDamage(m_fileEnd, nullptr, text.c_str());
    }
}

void KFbxFile::ReadPasswordField() {
    for (const char* name : {"NodeId", "Param2a"}) {
        KFbxFieldValues* values = FirstInstance(m_rootBlock, name);
        if (values && values->GetType(0) == KFbxBinaryFormat::kCodeText) {
            m_password = values->GetS(0, m_swap);
            m_hasPassword = true;
            return;
        }
    }
}

// -------------------------------------------------------------------------------------------
// Versions, ids and password

void KFbxFile::SplitVersion(int version, int* major, int* minor, int* revision) {
    if (major) {
        *major = version / 1000;
    }
    if (minor) {
        *minor = (version % 1000) / 100;
    }
    if (revision) {
        *revision = version % 100;
    }
}

bool KFbxFile::ParseCreationTime(const char* text, TimeStamp* stamp) {
    if (text == nullptr || stamp == nullptr) {
        return false;
    }
    TimeStamp parsed;
    // The form writers use, plain digits between single separators, is read by hand (a section
    // selection reads one); any other form gets the full scan.
    int* const fields[] = {&parsed.m_year,   &parsed.m_month,  &parsed.m_day,        &parsed.m_hour,
                           &parsed.m_minute, &parsed.m_second, &parsed.m_millisecond};
    const char* p = text;
    for (int i = 0; i < 7; ++i) {
        int value = 0;
        const char* first = p;
        for (; *p >= '0' && *p <= '9' && p - first < 9; ++p) {
            value = value * 10 + (*p - '0');
        }
        if (p == first || (*p >= '0' && *p <= '9') || (i < 6 && *p++ != "-- :::"[i])) {
            break;
        }
        *fields[i] = value;
        if (i == 6) {
            *stamp = parsed;
            return true;
        }
    }
    if (std::sscanf(text, "%d-%d-%d %d:%d:%d:%d", &parsed.m_year, &parsed.m_month, &parsed.m_day, &parsed.m_hour,
                    &parsed.m_minute, &parsed.m_second, &parsed.m_millisecond) != 7) {
        return false;
    }
    *stamp = parsed;
    return true;
}

void KFbxFile::FormatTimeStampKey(const TimeStamp& stamp, char key[kIdSize + 1]) {
    // Numbers out of their range make a longer text; only its first 16 characters count.
    const int fields[] = {stamp.m_second, stamp.m_month, stamp.m_hour, stamp.m_day, stamp.m_millisecond / 10,
                          stamp.m_year / 100, stamp.m_year % 100, stamp.m_minute};
    bool plain = stamp.m_year >= 0 && stamp.m_year <= 9999;
    for (int i = 0; i < 8 && plain; ++i) {
        plain = fields[i] >= 0 && fields[i] <= 99;
        key[2 * i] = static_cast<char>('0' + fields[i] / 10);
        key[2 * i + 1] = static_cast<char>('0' + fields[i] % 10);
    }
    if (plain) {
        key[kIdSize] = 0;  // every number in its width: the text, digit for digit, without a format
        return;
    }
    char text[96];
    platform::FormatC(text, sizeof text, "%02d%02d%02d%02d%02d%04d%02d", stamp.m_second, stamp.m_month, stamp.m_hour,
                      stamp.m_day, stamp.m_millisecond / 10, stamp.m_year, stamp.m_minute);
    std::memcpy(key, text, kIdSize);
    key[kIdSize] = 0;
}

void KFbxFile::MixBytes(unsigned char bytes[kIdSize], const char* text) {
    unsigned char running = kMixStartByte;
    for (int i = 0; i < kIdSize; ++i) {
        running = static_cast<unsigned char>(running ^ static_cast<unsigned char>(text[i]) ^ bytes[i]);
        bytes[i] = running;
    }
}

void KFbxFile::UnmixBytes(unsigned char bytes[kIdSize], const char* text) {
    unsigned char running = kMixStartByte;
    for (int i = 0; i < kIdSize; ++i) {
        unsigned char mixed = bytes[i];
        bytes[i] = static_cast<unsigned char>(running ^ static_cast<unsigned char>(text[i]) ^ mixed);
        running = mixed;
    }
}

void KFbxFile::MakeFileId(const TimeStamp& stamp, unsigned char id[kIdSize]) {
    char key[kIdSize + 1];
    FormatTimeStampKey(stamp, key);
    std::memcpy(id, kIdConstant, kIdSize);
    MixBytes(id, key);
}

void KFbxFile::MakeSectionId(const TimeStamp& stamp, unsigned char id[kIdSize]) {
    char key[kIdSize + 1];
    FormatTimeStampKey(stamp, key);
    std::memcpy(id, kIdConstant, kIdSize);
    MixBytes(id, key);
    MixBytes(id, kIdText);
    MixBytes(id, key);
}

bool KFbxFile::VerifyFileId(const TimeStamp& stamp, const unsigned char fileId[kIdSize],
                            const unsigned char sectionId[kIdSize]) {
    char key[kIdSize + 1];
    FormatTimeStampKey(stamp, key);
    unsigned char section[kIdSize];
    unsigned char file[kIdSize];
    std::memcpy(section, sectionId, kIdSize);
    std::memcpy(file, fileId, kIdSize);
    UnmixBytes(section, key);
    UnmixBytes(section, kIdText);
    UnmixBytes(section, key);
    UnmixBytes(file, key);
    return std::memcmp(section, file, kIdSize) == 0;
}

KString KFbxFile::ScramblePassword(const char* text) {
    KString result;
    if (text == nullptr) {
        return result;
    }
    char previous = 0;
    for (size_t i = 0; text[i] != 0; ++i) {
        char plain = text[i];
        char scrambled = i == 0 ? static_cast<char>(plain ^ kPasswordFirst)
                                : static_cast<char>(plain ^ previous ^ kPasswordKey[i % 5]);
        if (scrambled != 0) {
            result += scrambled;
        }
        previous = plain;
    }
    return result;
}

bool KFbxFile::CheckPassword(const char* text) {
    if (!m_hasPassword) {
        return true;
    }
    if (ScramblePassword(text) != m_password) {
        return false;
    }
    m_hasPassword = false;
    return true;
}

// -------------------------------------------------------------------------------------------
// Folders and names

KString KFbxFile::GetMediaFolder(bool create, const char* suffix) {
    if (m_fullFileName.IsEmpty()) {
        return KString();
    }
    KString folder = KPathChangeExtension(m_fullFileName.Buffer(), suffix);
    if (!EndsWithSeparator(folder)) {
        folder += "/";
    }
    if (platform::IsDirectory(folder.Buffer())) {
        return folder;
    }
    if (!create) {
        return KString();
    }
    if (!platform::MakeDirectory(folder.Buffer())) {
        KString message("Unable to create directory ");
        message += folder;
        m_error.SetErrorCodeAndMessage(eDirectoryNotCreated, message.Buffer());
    }
    return folder;
}

KString KFbxFile::GetProjectFolder(bool create) { return GetMediaFolder(create, ".fbd"); }

KString KFbxFile::GetEmbeddedMediaFolder(bool create) { return GetMediaFolder(create, ".fbm"); }

const char* KFbxFile::GetRelativeFileName(const char* path) {
    KString base = m_referenceFolder.IsEmpty() ? KPathGetCurrentDirectory() : m_referenceFolder;
    if (!EndsWithSeparator(base)) {
        base += "/";
    }
    m_resultText = KPathGetRelativeFilePath(base.Buffer(), path);
    return m_resultText.Buffer();
}

const char* KFbxFile::GetFullFileName(const char* name) {
    m_resultText = KPathJoin(m_referenceFolder.Buffer(), name);
    return m_resultText.Buffer();
}

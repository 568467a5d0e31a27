// KFbxFile: the FBX field file: open, header, versions, sections, and the field read and write interfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fbx/KFbxField.h"
#include "fbx/KFbxFieldBlock.h"
#include "fbx/KFbxFieldValues.h"
#include "fbx/KFbxHeaderInfo.h"
#include "foundation/KError.h"
#include "foundation/KString.h"
#include "foundation/KTime.h"

class KStreamWrapper;

namespace platform {
class HeldFile;
}

/// One FBX file (binary, ASCII or encrypted) or project folder. Opening reads the header, the
/// version and the header extension, sets up deciphering and lists the sections; one section at
/// a time is then selected as the scope of the field read and write interfaces.
///
/// Files opened to be read are opened with "rb" and never written: only a file opened for
/// update (`OpenForUpdate`) or created (`Create`) by an explicit caller is ever changed. A file
/// opened to be read is read whole into memory at opening, from the one descriptor it was opened
/// through (an encrypted one deciphered there once); every later parse works from that memory,
/// which stays until the file is closed, and nothing opens the file again. Every failure returns false (or null,
/// -1, the empty text) and sets the error holder, with the parser's fault and its byte offset
/// in `GetLastErrorDetail`; nothing throws: running out of memory while a file is read or parsed
/// is the call's failure (error 12, detail "out of memory"), and the object stays usable.
class KFbxFile {
public:
    /// Codes of the error table.
    enum EError {
        eFileCorrupted = 0,
        eFileVersionNotSupportedYet,
        eFileVersionNotSupportedAnymore,
        eFileNotOpened,
        eFileNotCreated,
        eDirectoryNotCreated,
        eCrcCheckFailed,
        eSectionDoesNotExist,
        eOperationCanceled,
        eCountError,
        eInvalidData,
        eNoSpaceLeftOnDevice,
        eReadError,
        eErrorCount
    };

    /// How the file was opened.
    enum EOpenMode {
        eOpenRead = 0,    ///< "rb"
        eOpenCreate = 1,  ///< created for writing (`Create`)
        eOpenUpdate = 2,  ///< "r+b" (`OpenForUpdate`)
    };

    /// What the section id check found for a section.
    enum ESectionId {
        eIdNotChecked = 0,  ///< not selected yet, or not a binary section
        eIdAbsent,          ///< neither a file id nor a creation time
        eIdVerified,        ///< the ids verify against this system's constants
        eIdMismatch,        ///< both ids present but made by another writer; read all the same
    };

    /// The creation time stamp of the last section read (or written).
    struct TimeStamp {
        int m_year = 0;
        int m_month = 0;
        int m_day = 0;
        int m_hour = 0;
        int m_minute = 0;
        int m_second = 0;
        int m_millisecond = 0;
    };

    /// Size of a file id and of a section id.
    static constexpr int kIdSize = 16;

    KFbxFile();
    /// Closes the file (`Close`).
    virtual ~KFbxFile();

    KFbxFile(const KFbxFile&) = delete;
    KFbxFile& operator=(const KFbxFile&) = delete;

    // ---------------------------------------------------------------------------------------
    // Opening and closing

    /// Each open operation first clears the last error and resets the object (a section still
    /// selected is closed without being finished).
    ///
    /// Opens `name` for reading ("rb"): ".fbx" is appended unless the extension is fbx (any
    /// letter case); a project folder (the name with ".fbd") is read through its "Project.txt"
    /// or "Project.bin". The header is required. False with error 3 ("Unable to open file
    /// ...") when nothing opens or what opens is no regular file, 12 when the system fails a
    /// read of it (the detail names it) or its bytes find no room ("out of memory"), 0 for a
    /// missing header or a damaged section table ("File is corrupted: <path>", the detail saying
    /// what and where: "byte 0: the file is empty", "byte 24: the file ends inside the binary
    /// header", ...), 1 for
    /// versions 7 and later or an unknown encryption, 6 for a failed CRC check, and the
    /// selection's error when `selectMainSection` is set.
    bool Open(const char* name, bool checkCrc = false, bool selectMainSection = false,
              KFbxHeaderInfo* headerInfo = nullptr);
    /// Opens exactly `path` for reading ("rb"); a file without the binary signature or an
    /// ASCII first line reads as ASCII version 1000. Failures as `Open`.
    bool OpenDirect(const char* path, bool checkCrc = false, bool selectMainSection = false,
                    KFbxHeaderInfo* headerInfo = nullptr);
    /// `OpenDirect` of the file held by `held`, which `path` named when it was opened (the name
    /// the file goes by: its folder, its messages): the bytes are read from the held descriptor,
    /// whatever `path` names meanwhile.
    bool OpenDirect(const platform::HeldFile& held, const char* path, bool checkCrc = false,
                    bool selectMainSection = false, KFbxHeaderInfo* headerInfo = nullptr);
    /// Opens exactly `path` for update ("r+b", open mode 2), so that sections can be completed
    /// and appended (`CreateExtensionSection`, `FinishSection`). Failures as `Open`; false with
    /// error 3 when the file cannot be opened for update (nothing falls back to "rb").
    bool OpenForUpdate(const char* path, bool checkCrc = false, bool selectMainSection = false,
                       KFbxHeaderInfo* headerInfo = nullptr);
    /// Creates `path` (truncating any file there; open mode 1) and writes a header for `version`:
    /// binary (the signature, byte order `bigEndian`, the version, a header extension with
    /// "FBXHeaderVersion", "FBXVersion" and, when `key` is given, "EncryptionType" 1, the key
    /// block and the enciphered stream from there) or ASCII (the first line and the header
    /// extension). The main section is then selected for writing and its header fields are
    /// written (`WriteSectionHeaderFields`, with the time stamp set before the call); `Close`
    /// finishes it. `key` (16 bytes) is for binary files only. False with error 4 when the file
    /// cannot be created, 10 for an ASCII file with a key, or the writer's error.
    bool Create(const char* path, bool binary, int version = 6100, bool bigEndian = false,
                const unsigned char* key = nullptr);
    /// Finishes a selected section (`FinishSection`, which writes only to files opened for
    /// update or created), closes the stream and resets. True.
    bool Close();
    /// Back to the state after construction (flags cleared, version 6000, no stream, texts and
    /// lists empty, no section) without finishing anything. The error holder is kept.
    void Reset();

    // ---------------------------------------------------------------------------------------
    // Sections

    /// `SelectSection(0)`.
    bool SelectMainSection();
    /// `SelectSection(n + 1)`.
    bool SelectExtensionSection(int n);
    /// Number of sections after the main one; 0 when none (or nothing is open).
    int GetExtensionSectionCount() const;
    /// Number of sections, the main one included; 0 when nothing is open.
    int GetSectionCount() const { return static_cast<int>(m_sections.size()); }
    /// Parses section `n` as the root scope of the field interfaces. False without an error
    /// code while a section is selected; error 7 for `n` out of range; error 0 (section left
    /// closed) when the section does not parse, or when its ids break the rules (a creation time
    /// without a file id, and so on). Ids that are present but made by another writer do not
    /// refuse the section: that is recorded (`GetSectionIdState`).
    bool SelectSection(int n);
    /// Closes the selected section: its block is deleted (the main section's is kept and
    /// rewound), once damage under blocks no reader entered is looked for in it (as `HasDamage`
    /// does); selection, writing flag, password and write state cleared.
    void CloseSection();
    /// Index of the selected section, -1 when none.
    int GetSelectedSection() const { return m_selectedSection; }
    /// The version of section `n`; 0 out of range.
    int GetSectionVersion(int n) const;
    /// The file offset where section `n` starts; -1 out of range.
    int64_t GetSectionStart(int n) const;
    /// What the id check found for section `n` (`ESectionId`); `eIdNotChecked` out of range.
    int GetSectionIdState(int n) const;

    // ---------------------------------------------------------------------------------------
    // Versions, form and names

    /// The file version, major x 1000 + minor x 100 + revision.
    int GetVersion() const { return m_version; }
    /// Version / 1000, (version mod 1000) / 100, version mod 100. Null outputs are skipped.
    static void SplitVersion(int version, int* major, int* minor, int* revision);
    bool IsBinary() const { return m_binary; }
    bool IsEncrypted() const { return m_encrypted; }
    bool IsByteSwapped() const { return m_swap; }
    /// Set when the header's version (before the header extension) is 2000 or later.
    bool IsVersion2000OrLater() const { return m_version2000OrLater; }
    /// `EOpenMode`.
    int GetOpenMode() const { return m_openMode; }
    /// True while a stream is open.
    bool IsOpen() const;
    /// The full file name (the name given, with ".fbx" when it had no fbx extension).
    const KString& GetFileName() const { return m_fullFileName; }
    /// The path of the data file actually opened.
    const KString& GetDataFilePath() const { return m_dataFilePath; }
    /// The folder that relative file names refer to.
    const KString& GetReferenceFolder() const { return m_referenceFolder; }

    /// The creation time stamp (from the last section read with a "CreationTime", or set).
    const TimeStamp& GetTimeStamp() const { return m_timeStamp; }
    /// Sets the time stamp that the section header fields and ids of written sections use.
    void SetTimeStamp(const TimeStamp& stamp) { m_timeStamp = stamp; }

    // ---------------------------------------------------------------------------------------
    // Password

    /// True when the file holds no stored password, or when `text` scrambles to it (which
    /// clears the stored password's flag); false otherwise.
    bool CheckPassword(const char* text);
    /// True while a stored (scrambled) password waits to be checked.
    bool HasPassword() const { return m_hasPassword; }
    /// The scrambled form of `text` (characters that scramble to 0 are left out).
    static KString ScramblePassword(const char* text);

    // ---------------------------------------------------------------------------------------
    // Folders beside the file

    /// The project folder: the file name with ".fbd" and a separator. The empty text when it
    /// does not exist and `create` is clear; created when `create` is set (error 5, "Unable to
    /// create directory ...", when that fails; the path is still returned).
    KString GetProjectFolder(bool create);
    /// The embedded-media folder: the file name with ".fbm" and a separator; as above.
    KString GetEmbeddedMediaFolder(bool create);
    /// `path` relative to the reference folder; the text stays valid until the next call of a
    /// name operation.
    const char* GetRelativeFileName(const char* path);
    /// `name` joined to the reference folder (an absolute name unchanged); valid until the next
    /// call of a name operation.
    const char* GetFullFileName(const char* name);

    // ---------------------------------------------------------------------------------------
    // Errors

    KError& GetError() { return m_error; }
    /// The last error's code, -1 when none.
    int GetLastErrorID() const { return m_error.GetErrorCode(); }
    /// The last error's message; never null.
    const char* GetLastErrorString() const { return m_error.GetMessage(); }
    /// What the last failure found and where, as "byte 81,234: value list runs past the record's
    /// end"; the empty text when the last error carries no detail (or there is none). Never null.
    const char* GetLastErrorDetail() const { return m_errorDetail.Buffer(); }

    /// Damage: a fault met while the file is read that ends no read (a record or block cut short
    /// by the end of the file, told where the file ends with the record then open; a block that
    /// does not parse, a record whose values do not fit what they claim, a record whose end
    /// offset is 0 or a level that closes before its enclosing record ends, a main section of no
    /// record, an ASCII text that ends inside a name or a quoted text, a file version that is no
    /// integer). Readers skip what is damaged and read on; the first damage noted is
    /// kept, with its byte offset and the record it concerns (`record` may be null), until the
    /// file is closed, and the reader reports it once the read is done. Error holder untouched.
    void NoteDamage(int64_t offset, const char* record, const char* text);
    /// `NoteDamage` for the open record: its field's name and the offset of its values (its
    /// sub-block's when it holds none; -1 when not known). Nothing with no field.
    void FieldReadNoteDamage(const char* text);
    /// True once damage was noted since the file was opened. Damage in records under blocks that
    /// no reader entered counts too: the blocks of the sections parsed are looked through for it
    /// here (`KFbxFieldBlock::CheckUnreadBlocks`, each once), when no damage is known yet.
    bool HasDamage();
    /// The first damage as "byte 81,234, record \"Vertices\": <text>" (without the record part
    /// when none was named), after the look of `HasDamage`; the empty text when there is none.
    /// Never null.
    const char* GetDamageDetail();
    /// The file offset of the open record's values (binary: its value list; ASCII: its first
    /// value) when the file is read from memory, else of its sub-block; -1 with no field or
    /// when neither is known.
    int64_t FieldReadGetOffset();

    // ---------------------------------------------------------------------------------------
    // Ids of sections (one file id at a section's start, one section id after its end)

    /// The 16-character key text of a time stamp: second, month, hour, day, millisecond / 10,
    /// year, minute, formatted into `key` (17 bytes, terminated). Values out of their range make a
    /// longer text, of which the first 16 characters are kept.
    static void FormatTimeStampKey(const TimeStamp& stamp, char key[kIdSize + 1]);
    /// Mixes 16 bytes with a 16-character text (a running XOR from the built-in start byte).
    static void MixBytes(unsigned char bytes[kIdSize], const char* text);
    /// The inverse of `MixBytes`.
    static void UnmixBytes(unsigned char bytes[kIdSize], const char* text);
    /// The file id written at the start of a section for `stamp`.
    static void MakeFileId(const TimeStamp& stamp, unsigned char id[kIdSize]);
    /// The section id written after a section for `stamp`.
    static void MakeSectionId(const TimeStamp& stamp, unsigned char id[kIdSize]);
    /// True when `sectionId` and `fileId` were made for `stamp` with this system's constants.
    static bool VerifyFileId(const TimeStamp& stamp, const unsigned char fileId[kIdSize],
                             const unsigned char sectionId[kIdSize]);
    /// Parses "%d-%d-%d %d:%d:%d:%d" (year, month, day, hour, minute, second, millisecond).
    /// False, `stamp` unchanged, when not all seven numbers are there.
    static bool ParseCreationTime(const char* text, TimeStamp* stamp);

    // ---------------------------------------------------------------------------------------
    // Field read interface (defined in fbx/KFbxFileRead.cpp). Without a selected section every
    // operation gives its no-field default.

    /// Rewinds the current block; the number of its fields (0 without a block).
    int FieldReadResetPosition();
    /// Number of distinct field names in the current block (0 without a block).
    int FieldGetCount();
    /// Number of records named `name` in the current block (0 when absent).
    int FieldGetInstanceCount(const char* name);
    int FieldGetInstanceCount(const KFbxFieldName& name);
    /// The name of the field at sorted position `index`; the empty text without a block or out
    /// of range. Never null.
    const char* FieldGetName(int index);
    /// Opens the record of `name` at the field's instance counter; false when absent or when all
    /// its records have been read.
    bool FieldReadBegin(const char* name);
    /// The same for a name made once (`KFbxFieldName`): what a reader that asks for one name
    /// often uses, as it hashes nothing per call.
    bool FieldReadBegin(const KFbxFieldName& name);
    /// Opens record `n` of `name`; false when absent or out of range.
    bool FieldReadBeginInstance(const char* name, int n);
    bool FieldReadBeginInstance(const KFbxFieldName& name, int n);
    /// The field of `name` in the current block, for FieldReadBeginInstanceOf; -1 when absent.
    /// A reader of every record of a field looks its name up once, while the block is current.
    int FieldFind(const KFbxFieldName& name) {
        return m_currentBlock != nullptr ? m_currentBlock->FindSlot(name) : -1;
    }
    /// FieldReadBeginInstance for the field that FieldFind gave.
    bool FieldReadBeginInstanceOf(int field, int n) {
        return m_currentBlock != nullptr && field < m_currentBlock->GetFieldCount() && OpenRecord(field, n);
    }
    /// Opens record `n` of the field at sorted position `fieldIndex`; false when out of range.
    bool FieldReadBeginByIndex(int fieldIndex, int n) {
        // Inline: a walk over every record calls it once per record. Only the first question by
        // position of a block builds its sorted name index, which allocates.
        if (m_currentBlock == nullptr || (!m_currentBlock->HasSortedIndex() && !SortCurrentBlock())) {
            return false;
        }
        return OpenRecord(m_currentBlock->GetSortedSlot(fieldIndex), n);
    }
    /// Closes the open field: its instance counter moves on by one.
    void FieldReadEnd() {
        KFbxField* field = m_currentBlock != nullptr ? m_currentBlock->GetCurrentField() : nullptr;
        // Past the last record the counter has nothing left to move to.
        if (field != nullptr && field->GetCurrentIndex() < field->GetInstanceCount()) {
            field->SetCurrentInstance(field->GetCurrentIndex() + 1);
        }
        // The record at the new counter, if any, is the open one now.
        m_openValues = nullptr;
    }
    /// Enters the open record's sub-block. False with no field, without a sub-block, past the
    /// nesting limit, or (error 0) when the sub-block does not parse; the scope is then unchanged.
    bool FieldReadBlockBegin() {
        // Inline: a walk asks at every record, and most records have no sub-block.
        KFbxFieldValues* values = OpenValues();
        return values != nullptr && values->GetSubBlockOffset() != 0 && EnterSubBlock(values);
    }
    /// Leaves the current sub-block for its parent; nothing at the section's root. A file read
    /// from memory keeps the block parsed until another block of the parent is entered, so that
    /// entering it again parses nothing; otherwise it is deleted.
    void FieldReadBlockEnd();
    /// Opens the record of `name`, runs `read` inside its sub-block when it has one, and closes
    /// it again; false when there is no such record.
    template <typename Name, typename Read>
    bool FieldReadBlock(const Name& name, Read read) {
        if (!FieldReadBegin(name)) {
            return false;
        }
        if (FieldReadBlockBegin()) {
            read();
            FieldReadBlockEnd();
        }
        FieldReadEnd();
        return true;
    }
    // The value reads below are inline: a reader calls them for every value, and for an open
    // record of a binary file each is a few loads.

    /// Number of values of the open record (0 with no field).
    int FieldReadGetCount() {
        const KFbxFieldValues* values = OpenValues();
        return values != nullptr ? values->GetCount() : 0;
    }
    /// Values not yet read (0 with no field).
    int FieldReadGetRemain() {
        const KFbxFieldValues* values = OpenValues();
        int remain = values != nullptr ? values->GetCount() - values->GetReadCursor() : 0;
        return remain > 0 ? remain : 0;
    }
    /// Type code of the value at the cursor; always 'S' for ASCII files and with no field.
    char FieldReadGetType() {
        const KFbxFieldValues* values = OpenValues();
        return values != nullptr ? values->GetType(values->GetReadCursor()) : 'S';
    }
    /// What `FieldReadC` would give, the cursor staying where it is.
    char FieldReadPeekC() {
        const KFbxFieldValues* values = OpenValues();
        return values != nullptr ? values->GetC(values->GetReadCursor()) : 0;
    }
    /// Typed reads at the cursor; each moves the cursor on, also for a missing value or another
    /// type (which give 0, the empty text or null). ASCII texts (and characters) come with their
    /// escapes decoded; numbers are read from the token as it stands.
    char FieldReadC() {
        KFbxFieldValues* values = OpenValues();
        return values != nullptr ? values->GetC(values->TakeReadIndex()) : 0;
    }
    const char* FieldReadS() {
        KFbxFieldValues* values = OpenValues();
        if (values != nullptr) {
            // The usual short binary text, copied without allocating.
            int index = values->GetReadCursor();
            const char* text = values->GetShortS(index);
            if (text != nullptr) {
                values->SetReadCursor(index + 1);
                return text;
            }
        }
        return FieldReadText(values);
    }
    /// `FieldReadS` as a view, not terminated: of the record's own bytes where it holds the text
    /// as it is given (`KFbxFieldValues::GetSInPlace`), which saves the copy, else of
    /// `FieldReadS`'s text. Valid until the next text read. Always inlined: readers call it for
    /// every text of every entry, and a call would cost a third of it.
    __attribute__((always_inline)) std::string_view FieldReadSView() {
        KFbxFieldValues* values = OpenValues();
        std::string_view view;
        if (values != nullptr && values->TakeSInPlace(view)) {
            return view;
        }
        return FieldReadS();
    }
    int FieldReadI() {
        KFbxFieldValues* values = OpenValues();
        if (values == nullptr || !values->IsBinary()) {
            return static_cast<int>(FieldReadTextAsInteger(values, false));
        }
        return values->GetI(values->TakeReadIndex(), m_openSwap);
    }
    int64_t FieldReadLL() {
        KFbxFieldValues* values = OpenValues();
        if (values == nullptr || !values->IsBinary()) {
            return FieldReadTextAsInteger(values, true);
        }
        return values->GetLL(values->TakeReadIndex(), m_openSwap);
    }
    double FieldReadD() { return ReadValueD<false>(); }
    /// `FieldReadD`, but a binary 'I' or 'L' value reads as the integer it holds: a number
    /// whatever numeric type the file wrote it in, asked once.
    double FieldReadNumber() { return ReadValueD<true>(); }
    /// `count` FieldReadNumber calls into `out`, the record looked up once: for readers of a few
    /// numbers in a row, such as a property entry's.
    void FieldReadNumbers(double* out, int count) {
        KFbxFieldValues* values = OpenValues();
        const bool binary = values != nullptr && values->IsBinary();
        for (int i = 0; i < count; ++i) {
            out[i] = binary ? values->TakeD<true>(m_openSwap) : FieldReadTextAsDouble(values);
        }
    }
    /// The raw bytes of an 'R' value and their count through `count` (may be null); null and 0
    /// for an empty value, another type, an ASCII file or no field.
    const char* FieldReadR(int* count);
    /// `groups` groups of `width` values at the cursor, each read as FieldReadD reads it, value k
    /// of group g into out[g * stride + k]; the `stride - width` slots after each group become 0.
    /// The cursor moves as that many FieldReadD calls move it. For long arrays: the values are
    /// decoded in one pass straight where they go. Needs groups, width >= 0 and stride >= width.
    void FieldReadDoubles(double* out, int groups, int width = 1, int stride = 1);
    /// `count` values at the cursor, each read as FieldReadI reads it, into out; the cursor moves
    /// as that many FieldReadI calls move it.
    void FieldReadInts(int* out, int count);
    /// Binary records: `read(walk)` with a walk over the open record's values from the cursor
    /// on, which reads each value as the value reads above read it (`detail::KFbxValueWalk`, of
    /// the record's byte order), without the record's bookkeeping per value; the cursor then
    /// moves past what it read. For readers of long lists whose values decide what follows them.
    /// False, `read` not called, for an ASCII record or with no field.
    template <typename Read>
    bool FieldReadWalk(Read&& read) {
        KFbxFieldValues* values = OpenValues();
        if (values == nullptr || !values->IsBinary()) {
            return false;
        }
        if (m_openSwap) {
            auto walk = values->WalkFromReadCursor<true>();
            read(walk);
            values->SetReadCursorAfter(walk);
        } else {
            auto walk = values->WalkFromReadCursor<false>();
            read(walk);
            values->SetReadCursorAfter(walk);
        }
        return true;
    }
    /// A time: ticks for an 'L' value (or ASCII sections of version above 2000), else seconds.
    KTime FieldReadT();
    /// Whole-field reads by name: the first value, or the default when the field cannot be
    /// opened (nothing moves then).
    char FieldReadCByName(const char* name, char defaultValue);
    const char* FieldReadSByName(const char* name, const char* defaultValue = "");
    const char* FieldReadSByName(const KFbxFieldName& name, const char* defaultValue = "");
    int FieldReadIByName(const char* name, int defaultValue = 0);
    int FieldReadIByName(const KFbxFieldName& name, int defaultValue = 0);
    double FieldReadDByName(const char* name, double defaultValue = 0.0);
    double FieldReadDByName(const KFbxFieldName& name, double defaultValue = 0.0);
    /// 0 when absent.
    KTime FieldReadTByName(const char* name);
    /// The first two values as times; (0, 0) and false when absent.
    bool FieldReadTimeSpanByName(const char* name, KTime& start, KTime& stop);
    /// `count` values as doubles into `values`; when absent, the defaults (if given) are copied
    /// and the result is false.
    bool FieldReadDArrayByName(const char* name, double* values, const double* defaults, int count);

    // ---------------------------------------------------------------------------------------
    // Field write interface and section finishing (defined in fbx/KFbxFileWrite.cpp). Every
    // write does nothing once an error is set or while the stream is closed.

    /// Opens a record named `name` at the current depth (closing the previous one there).
    /// Error 10 when a field is still open.
    void FieldWriteBegin(const char* name);
    /// Value writes; error 10 when no field is open, or for a null text or block. An ASCII text
    /// is written in double quotes, a quote, line feed or carriage return in it as its escape
    /// ("&quot;", "&lf;", "&cr;"), which the reads decode.
    void FieldWriteS(const char* text);
    void FieldWriteS(const KString& text);
    void FieldWriteI(int value);
    void FieldWriteLL(int64_t value);
    void FieldWriteD(double value);
    /// Seconds in sections of version 2000 or less, else ticks.
    void FieldWriteT(KTime time);
    void FieldWriteTimeSpan(KTime start, KTime stop);
    /// A raw value ('R'): header then bytes. Nothing in ASCII files.
    void FieldWriteR(const void* bytes, int count);
    void FieldWriteRHeader(int count);
    void FieldWriteRBytes(const void* bytes, int count);
    /// Closes the open field.
    void FieldWriteEnd();
    /// Opens a sub-block of the open field.
    void FieldWriteBlockBegin();
    /// Closes the current sub-block (binary: with its null record).
    void FieldWriteBlockEnd();
    /// Begin, one text value, End.
    void FieldWriteStringField(const char* name, const char* text);

    /// Starts a new extension section at the end of a binary file opened for update or created
    /// (replacing the last extension section when `replaceLast` is set) and writes its header
    /// fields. False, nothing changed, when the file cannot take one.
    bool CreateExtensionSection(bool replaceLast);
    /// Finishes the selected section (writes its end when it is being written, or completes an
    /// old main section of a file opened for update) and closes it.
    void FinishSection();
    /// "FileId" (binary), "CreationTime" and "Creator"; true when no error is set.
    bool WriteSectionHeaderFields();
    /// The section id and the footer of the selected section.
    bool WriteSectionEnd();
    /// Zero padding, the 128-byte footer for a section starting at `start` and the marker.
    bool WriteSectionFooter(int64_t start, int version);
    /// Completes the open record of the current depth with `endOffset`.
    void PatchRecordHeader(int64_t endOffset);
    /// Completes the depth's open record and writes a 13-byte null record.
    void WriteNullRecord();
    /// Four blanks per ASCII depth.
    void WriteIndentation();
    /// `text` quoted as an ASCII name or value needs.
    KString QuoteAsciiText(const char* text);

private:
    // Replaces the stream by a new own wrapper (closing the old one).
    void CreateStream();
    // Opens the data file into a new own stream: to be read, its bytes read whole from `held`
    // when given, else from the one open of `dataPath`; error 3 when it cannot be opened, 12
    // when a read fails.
    [[nodiscard]] bool OpenPath(const char* dataPath, const char* mode, int openMode,
                                const platform::HeldFile* held = nullptr);
    bool ReadHeader(bool headerRequired, bool checkCrc, bool selectMain, KFbxHeaderInfo* headerInfo);
    // Error 0, "File is corrupted: <path>", with `text` at `offset` as the detail: what is wrong
    // with a file whose header or section table does not read.
    [[nodiscard]] bool FailHeader(int64_t offset, const char* text, const char* record = nullptr);
    // FailHeader for a file that has neither the binary signature nor an ASCII first line: an
    // empty file, a binary header cut short, or no FBX file at all.
    [[nodiscard]] bool FailWithoutHeader();
    // 1 binary header read, 0 no signature (position unchanged), -1 a signature cut short.
    int ReadBinaryMagic();
    [[nodiscard]] bool ReadAsciiHeaderLine();
    // Reads the extension at `position`; a binary file's main section then starts at `position`.
    // An "FBXVersion" that is there but no integer is damage; one that is not there gives 0.
    // Error 0 when it does not parse or, binary, ends past the file.
    [[nodiscard]] bool ReadHeaderExtension(KFbxHeaderInfo* headerInfo, int64_t* position);
    [[nodiscard]] bool CheckCrc();
    [[nodiscard]] bool ReadCipherKeyBlock();
    [[nodiscard]] bool ReadBinarySectionTable();
    void ReadAsciiSectionTable();
    // Looks for a footer whose marker ends just before `end` (at most 15 bytes before it): its
    // offset, the section start it gives (0 for a main section) and its version. Returns 0 when
    // there is none, 1 when found, 2 when its distance points before the file.
    int ReadSectionFooter(int64_t end, int64_t* footerOffset, int64_t* start, int* version);
    // The id check of the section parsed into the root block, whose tail starts at `idOffset`.
    [[nodiscard]] bool CheckFileId(int64_t idOffset, bool lastSection, int* state);
    // Notes damage when the file ends before the footer of a main section whose id ends at
    // `idEnd`, or inside a section after it, where its sections were not found from its end.
    void CheckMainSectionTail(int64_t idEnd);
    // The offset after the marker of a footer that follows a section id ending at `idEnd`
    // (after 0 to 16 bytes of padding), or -1.
    int64_t FindFooterAfter(int64_t idEnd);
    // The start of a section from `start` on that the end of the file cuts short (its records,
    // null record, id or footer), or -1 when the sections there are whole or are no sections.
    int64_t FindCutSection(int64_t start);
    // Reads up to `count` bytes at `offset` and goes back; the number read.
    int PeekBytes(int64_t offset, unsigned char* bytes, int count);
    void ReadPasswordField();
    KString GetMediaFolder(bool create, const char* suffix);
    [[nodiscard]] bool Fail(int code, const char* message = nullptr);
    // Notes what `block`'s parse read past as damage: the damage it met, then its cut when the
    // end of the file cut it short.
    void NoteBlockDamage(const KFbxFieldBlock& block);
    // Where the file's data end: the place a file cut short gives.
    int64_t DataEnd();
    // `CloseSection` without looking at the section's blocks first: the file is closed with them.
    void DropSection();
    // Notes what the root block `root` (may be null) finds in the blocks under it that no reader
    // entered, when no damage is known yet.
    void NoteUnreadDamage(KFbxFieldBlock* root);
    // Notes a main section just parsed (`root`) that holds no record, or, ASCII, whose text ends
    // inside a name or a quoted text, as damage.
    void NoteEmptyOrCutText(KFbxFieldBlock& root);
    // ASCII: notes a text whose last line, which no line break ends, stops inside a field name
    // or a quoted text.
    void NoteTextCut();
    // ASCII: notes a main section whose scope a closing brace at `brace` ended while text other
    // than blanks and comments follows it.
    void NoteTextAfterClosingBrace(int64_t brace);
    // Fails with `code` and keeps `block`'s parse fault (text and offset) as the error detail.
    [[nodiscard]] bool FailParse(int code, const KFbxFieldBlock& block);
    // Error 12 with the detail "out of memory": what every public entry point reports when an
    // allocation fails while it reads or parses.
    [[nodiscard]] bool FailOutOfMemory();
    // The open operations' shared body (`held`, when given, is the file `name` opened); `OpenAny`
    // turns a failed allocation into FailOutOfMemory.
    bool OpenAny(int kind, const char* name, const platform::HeldFile* held, bool checkCrc, bool selectMainSection,
                 KFbxHeaderInfo* headerInfo);
    bool OpenBody(int kind, const char* name, const platform::HeldFile* held, bool checkCrc, bool selectMainSection,
                  KFbxHeaderInfo* headerInfo);
    bool SelectSectionBody(int n);
    bool CreateBody(const char* path, bool binary, int version, bool bigEndian, const unsigned char* key);
    // Lets `block` parse from the memory copy of a file opened to be read.
    void UseMemory(KFbxFieldBlock& block) const;
    // Deciphers the content after the key block in the memory copy, whole blocks, once.
    void DecipherInMemory(const unsigned char* key, int64_t contentStart);
    // Appends the checksum trailer to a created encrypted file once its content is written.
    void AppendCrcTrailer();
    [[nodiscard]] bool WriteCreatedHeader(bool binary, int version, bool bigEndian, const unsigned char* key);
    void DeleteBlocks();

    int m_version = 6000;
    int m_openMode = eOpenRead;
    // The file's own stream, and the encrypted stream layered over it while an encrypted file is
    // written or updated (it never owns the own stream). `m_stream` is the current one of the
    // two and owns nothing. A file opened to be read has no encrypted stream: its bytes, already
    // deciphered, are in `m_data`, which the own stream reads.
    std::unique_ptr<KStreamWrapper> m_ownStream;
    std::unique_ptr<KStreamWrapper> m_cipherStream;
    KStreamWrapper* m_stream = nullptr;
    std::unique_ptr<char[]> m_data;
    int64_t m_dataSize = 0;

    bool m_version2000OrLater = false;
    bool m_binary = false;
    bool m_swap = false;
    bool m_encrypted = false;

    KString m_referenceFolder;
    KString m_fullFileName;
    KString m_dataFilePath;
    KString m_resultText;

    // A section: where it starts, its version and what its id check found (`ESectionId`).
    struct Section {
        int64_t m_start;
        int m_version;
        int m_idState;
    };
    // Sections in file order: main first.
    std::vector<Section> m_sections;
    // Where the last binary section ends (the file's end when the table was read).
    int64_t m_fileEnd = 0;
    // Set when the walk of the footers from the file's end reached the main section's.
    bool m_mainFooterFound = false;
    // Set when the file has a header extension (binary: a record before the main section).
    bool m_hasHeaderExtension = false;
    // Encrypted files: the offset of the first enciphered byte, after the key block.
    int64_t m_contentStart = 0;

    int m_selectedSection = -1;
    // The selected section's root block (`m_mainBlock` or `m_sectionBlock`) and the block the
    // read interface is in (the root or one of its descendants, which the blocks own).
    KFbxFieldBlock* m_rootBlock = nullptr;
    KFbxFieldBlock* m_currentBlock = nullptr;
    // The record the read interface has open, as last looked up (null: look it up), and its
    // block's byte order: value reads go straight to it. Whatever moves the current block, its
    // current field or that field's instance counter forgets it (a block at the same address
    // may be another).
    KFbxFieldValues* m_openValues = nullptr;
    bool m_openSwap = false;
    void SetCurrentBlock(KFbxFieldBlock* block) {
        m_currentBlock = block;
        m_openValues = nullptr;
    }
    KFbxFieldValues* OpenValues() { return m_openValues != nullptr ? m_openValues : FindOpenValues(); }
    KFbxFieldValues* FindOpenValues();
    // FieldReadD, with `kIntegers` FieldReadNumber.
    template <bool kIntegers>
    double ReadValueD() {
        KFbxFieldValues* values = OpenValues();
        if (values != nullptr && values->IsBinary()) {
            return values->TakeD<kIntegers>(m_openSwap);
        }
        return FieldReadTextAsDouble(values);
    }
    // `FieldReadD` of an ASCII token (or with no field: 0).
    double FieldReadTextAsDouble(KFbxFieldValues* values);
    // `FieldReadLL` (`wide`) or `FieldReadI` of an ASCII token (or with no field: 0).
    int64_t FieldReadTextAsInteger(KFbxFieldValues* values, bool wide);
    // A word where a number is read (ASCII token `index` of `values`): damage at the token.
    void NoteWordAmongNumbers(const KFbxFieldValues& values, int index);
    // `FieldReadS` of any text (or with no field: the empty text).
    const char* FieldReadText(KFbxFieldValues* values);
    // `FieldReadBlockBegin` for an open record `values` that has a sub-block.
    bool EnterSubBlock(KFbxFieldValues* values);
    // Builds the current block's sorted name index; false (error 12) when memory runs out.
    bool SortCurrentBlock();
    // Makes instance `n` of the current block's field at slot `slot` the open record; false, with
    // nothing changed, when there is no such instance (or `slot` is -1). Always inline: the
    // property reader opens every record through it, and a call there costs more than its body.
    __attribute__((always_inline)) bool OpenRecord(int slot, int n) {
        KFbxFieldBlock* block = m_currentBlock;
        if (slot < 0) {
            return false;
        }
        KFbxField* field = block->GetSlotField(slot);
        if (n < 0 || n >= field->GetInstanceCount()) {
            return false;
        }
        block->SetCurrentSlot(slot);
        field->SetCurrentInstance(n);
        KFbxFieldValues* values = field->GetInstance(n);
        values->SetReadCursor(0);
        // The value reads that follow find the record without looking it up again.
        m_openValues = values;
        m_openSwap = block->IsSwapped();
        return true;
    }
    // The main section's parsed block, kept for later selections.
    std::unique_ptr<KFbxFieldBlock> m_mainBlock;
    // The selected extension section's block.
    std::unique_ptr<KFbxFieldBlock> m_sectionBlock;
    // The last extension section's block once closed, when it parsed from memory: its room
    // serves the next section's root (`KFbxFieldBlock::RecycleAsRoot`).
    std::unique_ptr<KFbxFieldBlock> m_spareBlock;

    bool m_writing = false;

    TimeStamp m_timeStamp;

    bool m_hasPassword = false;
    KString m_password;

    KError m_error;
    KString m_errorDetail;
    KString m_damageDetail;

    // Field read/write state
    // (The field interfaces' own members; fbx/KFbxFileRead.cpp and fbx/KFbxFileWrite.cpp.)

    /// No open record, depth 0, value counter 0.
    void ResetWriteState();

    // The read side keeps its state in the blocks (current field, instance counters, cursors).
    // True when ASCII times of the selected section are ticks (section version above 2000).
    bool SectionTimesAreTicks() const;

    // One level of the write nesting: the record open there (binary) and the value counter of
    // its field (0: no field open; 1 after the name; one more per value).
    struct WriteLevel {
        bool m_recordOpen = false;
        int64_t m_recordStart = 0;
        uint32_t m_valueCount = 0;
        uint32_t m_listLength = 0;
        int m_valueCounter = 0;
    };
    std::vector<WriteLevel> m_writeLevels;  // one per depth; the top one added by the first write
    int m_asciiDepth = 0;
    int m_asciiWrapColumn = 0;
    int m_asciiColumn = 0;

    // How to put the file back as it was when the section being written fails part-way:
    // its length before the write began, bytes of a replaced section to write back, and the
    // offset of an old main section's closing null record that in-place completion overwrote.
    int64_t m_rollbackSize = -1;
    int64_t m_rollbackTailOffset = -1;
    std::vector<char> m_rollbackTail;
    int64_t m_rollbackNullOffset = -1;
    // The section list entry that the write added (removed again) or took over (restored).
    bool m_rollbackPopsEntry = false;
    bool m_rollbackRestoresEntry = false;
    Section m_rollbackEntry{0, 0, eIdNotChecked};

    WriteLevel& CurrentWriteLevel();
    // The open record's level, ready for one more value; error 10 when no field was begun.
    WriteLevel& BeginValue();
    // Gates of every field write: no error held, the stream open, a section being written.
    bool CanWriteField() const;
    // Error 10 with `message`.
    void SetWriteError(const char* message);
    // Error 11 when the stream reports a failed write.
    bool CheckStreamError();
    // Raw writes of this writer, no gate; numbers in the file's byte order.
    void WriteBytes(const void* bytes, size_t count);
    void WriteU32(uint32_t value);
    void WriteU64(uint64_t value);
    // Binary: the value counters of the open record after one value of `size` bytes (code
    // byte included).
    void CountBinaryValue(uint32_t size);
    // One text value of `length` bytes (binary: a kind::name text is stored name first).
    void WriteTextValue(const char* text, size_t length);
    // A number value: `code` and the low `size` bytes of `bits` in binary, else `text`, which
    // begins with the separator.
    void WriteNumberValue(char code, uint64_t bits, uint32_t size, const char* text, int length);
    // ASCII: writes one printed value (separator included) and wraps long lines.
    void WriteAsciiValue(const char* text, size_t length, size_t columns);
    // Closes blocks that the caller left open, so that the section ends at depth 0.
    void CloseOpenBlocks();
    // Pushes buffered bytes to the file so that a failed write shows now.
    void FlushByPosition();
    // Puts the file back as it was before the section write began; forgets the rollback.
    void RollBackSectionWrite();
    void ForgetRollback();
    // The file's length (the stream's end), -1 when unknown; the position is kept.
    int64_t StreamSize();
    // In-place completion of an old main section (finishing step of a file opened for update).
    void CompleteOldMainSection();
    // The bodies of CreateExtensionSection and FinishSection, which turn a failed allocation
    // into a rolled-back write and error 11.
    bool CreateExtensionSectionBody(bool replaceLast);
    void FinishSectionBody();

    // End of field read/write state
};

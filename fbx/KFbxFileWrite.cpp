// KFbxFile field write interface: records and values in both forms, section header, id and footer.
#include "fbx/KFbxFile.h"

#include <cstring>
#include <new>

#include "fbx/KFbxAsciiTokenizer.h"
#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxByteCursor.h"
#include "fbx/KFbxFieldBlock.h"
#include "fbx/KStreamWrapper.h"
#include "platform/KCFormat.h"

namespace {

// SetWriteError stores these texts under eInvalidData. Once an error code is set, CanWriteField
// refuses each later write call, so the first misuse ends the output until the error is cleared.
const char kMessageFieldNotOpened[] = "Write field error : Field not opened";
const char kMessageFieldNotClosed[] = "Begin Field error last field not closed";
const char kMessageNullValue[] = "Write field error : K_NULL value";
const char kMessageNameTooLong[] = "Write field error : name longer than 255 bytes";
const char kMessageOffsetTooLarge[] = "Write field error : offset beyond 4 GB";

const char kCreator[] = "Velmora scene library build 20050223";

// What the footer search answers.
constexpr int kFooterFound = 1;
// CreateExtensionSectionBody takes an answer that is neither of these two as "no footer" and
// writes one before it appends. A damaged footer makes it give up with the file unchanged.
constexpr int kFooterDamaged = 2;

// ASCII lines of values wrap once their column passes this.
constexpr int kAsciiWrapLimit = 120;

// Characters that make an ASCII name or value need its double quotes.
const char kAsciiSpecials[] = "@:;, \t\n\r";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Write state and raw writes

void KFbxFile::ResetWriteState() {
    // No allocation here: closing and resetting cannot fail. The top level comes back on the
    // first write (CurrentWriteLevel).
    m_writeLevels.clear();
    m_asciiDepth = 0;
    m_asciiWrapColumn = 0;
    m_asciiColumn = 0;
}

KFbxFile::WriteLevel& KFbxFile::CurrentWriteLevel() {
    if (m_writeLevels.empty()) {
        m_writeLevels.emplace_back();
    }
    return m_writeLevels.back();
}

// The value counter is 0 while no record is open, 1 once a record has begun and one more after
// each value. The level is returned even when the error is set, so callers go on with a valid
// reference and the error stops the calls after them.
KFbxFile::WriteLevel& KFbxFile::BeginValue() {
    WriteLevel& level = CurrentWriteLevel();
    if (level.m_valueCounter == 0) {
        SetWriteError(kMessageFieldNotOpened);
    }
    return level;
}

// An error code below zero means no error. The remaining tests need an open stream, write mode and
// a selected section, so callers can issue a whole run of writes and look at the error once at the
// end.
bool KFbxFile::CanWriteField() const {
    return m_error.GetErrorCode() < 0 && m_stream != nullptr && m_stream->IsOpen() && m_writing &&
           m_selectedSection >= 0;
}

void KFbxFile::SetWriteError(const char* message) { m_error.SetErrorCodeAndMessage(eInvalidData, message); }

// A stream error is recorded as a full device only when no earlier error stands, so the first
// cause is kept. The result is false whenever the stream has failed, and true when there is no
// stream.
bool KFbxFile::CheckStreamError() {
    if (m_stream == nullptr || !m_stream->HasError()) {
        return true;
    }
    if (m_error.GetErrorCode() < 0) {
        m_error.SetErrorCode(eNoSpaceLeftOnDevice);
    }
    return false;
}

void KFbxFile::WriteBytes(const void* bytes, size_t count) {
    // Large blocks go in pieces: the stream counts in int.
    const char* data = static_cast<const char*>(bytes);
    while (count > 0) {
        int piece = count > (1u << 30) ? (1 << 30) : static_cast<int>(count);
        m_stream->Write(data, piece);
        data += piece;
        count -= static_cast<size_t>(piece);
    }
}

void KFbxFile::WriteU32(uint32_t value) {
    unsigned char bytes[4];
    detail::KFbxByteCursor::EncodeU32(value, m_swap, bytes);
    WriteBytes(bytes, sizeof bytes);
}

void KFbxFile::WriteU64(uint64_t value) {
    unsigned char bytes[8];
    detail::KFbxByteCursor::EncodeU64(value, m_swap, bytes);
    WriteBytes(bytes, sizeof bytes);
}

// The size covers the type code as well as the payload: an int counts 1 + 4 = 5 bytes. Both sums
// stay in the level until PatchRecordHeader puts them into the record's header, so a value written
// without this call would leave the header wrong.
void KFbxFile::CountBinaryValue(uint32_t size) {
    WriteLevel& level = CurrentWriteLevel();
    ++level.m_valueCount;
    level.m_listLength += size;
}

// The columns are passed apart from the length because WriteTextValue hands over just its closing
// quote here, with the width of the whole value. The wrap comes after the value that passes the
// limit, so a value is never split, and the next one starts on the new line with its separator.
void KFbxFile::WriteAsciiValue(const char* text, size_t length, size_t columns) {
    WriteBytes(text, length);
    m_asciiColumn += static_cast<int>(columns);
    if (m_asciiColumn > kAsciiWrapLimit) {
        m_stream->Write("\n", 1);
        for (int i = 0; i < m_asciiWrapColumn; ++i) {
            m_stream->Write(" ", 1);
        }
        m_asciiColumn = m_asciiWrapColumn;
    }
}

void KFbxFile::WriteIndentation() {
    if (m_error.GetErrorCode() >= 0 || m_stream == nullptr || !m_stream->IsOpen()) {
        return;
    }
    for (int i = 0; i < m_asciiDepth; ++i) {
        m_stream->Write("    ", 4);
    }
}

// Text that already has both quotes is returned as it is, a lone quote at one end gets its
// partner, and plain text is quoted only when it holds a special character. So Model stays Model,
// while My Model becomes "My Model".
KString KFbxFile::QuoteAsciiText(const char* text) {
    if (text == nullptr || *text == '\0') {
        return KString("");
    }
    size_t length = std::strlen(text);
    bool opens = text[0] == '"';
    bool closes = text[length - 1] == '"';
    if (opens && !closes) {
        return KString(text) + "\"";
    }
    if (closes && !opens) {
        return KString("\"") + text;
    }
    if (!opens && std::strpbrk(text, kAsciiSpecials) != nullptr) {
        return KString("\"") + text + "\"";
    }
    return KString(text);
}

// ---------------------------------------------------------------------------------------------
// Records

void KFbxFile::PatchRecordHeader(int64_t endOffset) {
    if (m_error.GetErrorCode() >= 0 || m_stream == nullptr || !m_stream->IsOpen()) {
        return;
    }
    WriteLevel& level = CurrentWriteLevel();
    // No record is open before the first one of a level, nor after the last one has been
    // completed. There is no header to fill in then.
    if (!level.m_recordOpen) {
        return;
    }
    // Record headers hold 32-bit offsets: a larger one would point somewhere else.
    if (endOffset < 0 || static_cast<uint64_t>(endOffset) > UINT32_MAX) {
        SetWriteError(kMessageOffsetTooLarge);
        return;
    }
    // The write position is kept and restored because the header lies behind data already written.
    // Without the return, the next record would overwrite this one's values.
    int64_t position = m_stream->Tell();
    m_stream->SeekTo(level.m_recordStart);
    // The order is fixed: end offset, number of values, length of the value list. These words
    // replace the zeros FieldWriteBegin left at the record's start, and the name length after them
    // must stay untouched.
    WriteU32(static_cast<uint32_t>(endOffset));
    WriteU32(level.m_valueCount);
    WriteU32(level.m_listLength);
    m_stream->SeekTo(position);
    level.m_recordOpen = false;
    CheckStreamError();
}

void KFbxFile::WriteNullRecord() {
    if (m_error.GetErrorCode() >= 0 || m_stream == nullptr || !m_stream->IsOpen()) {
        return;
    }
    // The last record of this level ends where the null record starts, so its header has to be
    // completed before the zeros move the position.
    PatchRecordHeader(m_stream->Tell());
    static const unsigned char zeros[KFbxBinaryFormat::kNullRecordSize] = {};
    WriteBytes(zeros, sizeof zeros);
    // The null record needs no completion: the depth keeps no open record after it.
    CurrentWriteLevel().m_recordOpen = false;
    CheckStreamError();
}

void KFbxFile::FieldWriteBegin(const char* name) {
    if (!CanWriteField()) {
        return;
    }
    if (name == nullptr) {
        SetWriteError(kMessageNullValue);
        return;
    }
    WriteLevel& level = CurrentWriteLevel();
    if (level.m_valueCounter != 0) {
        // Reported, and the record is still begun: the error stops everything after it.
        SetWriteError(kMessageFieldNotClosed);
    }
    if (m_binary) {
        // A name given in quotes is stored in binary without them: a seven-character "Model" with
        // its quotes is stored as five bytes.
        const char* text = name;
        size_t length = std::strlen(name);
        if (length > 0 && name[0] == '"') {
            text = name + 1;
            length = length >= 2 ? length - 2 : 0;
        }
        // The header keeps the name length in a single byte, so a longer name could not be stated.
        // Nothing of the record has been written yet at this point.
        if (length > 255) {
            SetWriteError(kMessageNameTooLong);
            return;
        }
        int64_t start = m_stream->Tell();
        // The start of this record is the end of the previous one at the same depth, blocks nested
        // in it included. Patching must come before the level's fields are reset below, as they
        // still hold the previous record's start and sums.
        PatchRecordHeader(start);
        level.m_recordOpen = true;
        level.m_recordStart = start;
        level.m_valueCount = 0;
        level.m_listLength = 0;
        // The end offset and the sums are not known yet and go out as zeros. PatchRecordHeader
        // fills them in later, which is why the stream must allow seeking back.
        unsigned char header[KFbxBinaryFormat::kRecordHeaderSize] = {};
        header[KFbxBinaryFormat::kNameLengthField] = static_cast<unsigned char>(length);
        WriteBytes(header, sizeof header);
        WriteBytes(text, length);
    } else {
        WriteIndentation();
        KString quoted = QuoteAsciiText(name);
        WriteBytes(quoted.Buffer(), static_cast<size_t>(quoted.GetLen()));
        WriteBytes(": ", 2);
        m_asciiWrapColumn = m_asciiDepth * m_asciiDepth + 4;
        m_asciiColumn = m_asciiWrapColumn;
    }
    // One means open with no value yet. The value writers test for more than one to decide whether
    // a separator is due.
    level.m_valueCounter = 1;
    CheckStreamError();
}

void KFbxFile::FieldWriteEnd() {
    if (!CanWriteField()) {
        return;
    }
    // Called for its check alone: ending a record that was never begun sets the error.
    WriteLevel& level = BeginValue();
    // A binary record is completed when the next record of its depth begins or its depth ends.
    if (!m_binary) {
        m_stream->Write("\n", 1);
    }
    level.m_valueCounter = 0;
    CheckStreamError();
}

void KFbxFile::FieldWriteBlockBegin() {
    if (!CanWriteField()) {
        return;
    }
    // A block belongs to an open record. That record stays open while the block is written, so the
    // caller still owes a FieldWriteEnd after FieldWriteBlockEnd.
    if (CurrentWriteLevel().m_valueCounter == 0) {
        SetWriteError(kMessageFieldNotOpened);
    }
    if (!m_binary) {
        m_stream->Write(" {\n", 3);
        ++m_asciiDepth;
    }
    // Records inside the block get a level of their own. The parent's start, value count and list
    // length wait below it, and block bytes are not added to the parent's list length.
    m_writeLevels.emplace_back();
    CheckStreamError();
}

void KFbxFile::FieldWriteBlockEnd() {
    if (!CanWriteField()) {
        return;
    }
    // The lowest level is the top level of the section, which is not a block and must not be
    // popped here.
    if (m_writeLevels.size() < 2) {
        SetWriteError(kMessageFieldNotOpened);  // no block to end
        return;
    }
    if (m_binary) {
        WriteNullRecord();
    } else {
        if (CurrentWriteLevel().m_valueCounter != 0) {
            m_stream->Write("\n", 1);  // the closing brace must stand on a line of its own
        }
        // The depth drops before the indentation is written, so the brace lines up with the record
        // that opened the block.
        --m_asciiDepth;
        WriteIndentation();
        m_stream->Write("}", 1);
    }
    m_writeLevels.pop_back();
    CheckStreamError();
}

void KFbxFile::FieldWriteStringField(const char* name, const char* text) {
    FieldWriteBegin(name);
    FieldWriteS(text);
    FieldWriteEnd();
}

// ---------------------------------------------------------------------------------------------
// Values

void KFbxFile::WriteTextValue(const char* text, size_t length) {
    WriteLevel& level = BeginValue();
    if (m_binary) {
        // An object reference kind::name is stored name, 0x00, 0x01, kind.
        const char* separator = nullptr;
        // Only the first pair of colons splits the text. Model::Cube is 11 characters and is
        // stored as Cube, the two mark bytes and Model: 4 + 2 + 5 = 11, so the length written
        // ahead of it holds either way. The bound i + 1 < length also keeps an empty text from
        // being read.
        for (size_t i = 0; i + 1 < length; ++i) {
            if (text[i] == ':' && text[i + 1] == ':') {
                separator = text + i;
                break;
            }
        }
        // Name, 0x00, 0x01, kind: as long as kind, "::", name.
        uint32_t stored = static_cast<uint32_t>(length);
        m_stream->Write(&KFbxBinaryFormat::kCodeText, 1);
        WriteU32(stored);
        if (separator != nullptr) {
            size_t kindLength = static_cast<size_t>(separator - text);
            const char mark[2] = {0x00, KFbxBinaryFormat::kKindMark};
            WriteBytes(separator + 2, length - kindLength - 2);
            WriteBytes(mark, 2);
            WriteBytes(text, kindLength);
        } else {
            WriteBytes(text, length);
        }
        // Five bytes stand before the text: the type code and the 32-bit length.
        CountBinaryValue(5 + stored);
    } else {
        if (level.m_valueCounter > 1) {
            WriteBytes(", \"", 3);
        } else {
            WriteBytes("\"", 1);
        }
        // A quote or line break inside the text would end it or its line: each is written as
        // its escape, the runs between as they stand.
        size_t printed = length;
        // The start of the stretch not yet written. Each escape first flushes the stretch before
        // it and then moves this past the replaced character; the last stretch goes out after the
        // loop.
        size_t run = 0;
        for (size_t k = 0; k < length; ++k) {
            size_t escapeLength = 0;
            const char* escape = KFbxAsciiTokenizer::EscapeOf(text[k], &escapeLength);
            if (escape != nullptr) {
                WriteBytes(text + run, k - run);
                WriteBytes(escape, escapeLength);
                printed += escapeLength - 1;
                run = k + 1;
            }
        }
        WriteBytes(text + run, length - run);
        // The column counts the text as printed, its quotes and the separator, first value or not.
        WriteAsciiValue("\"", 1, printed + 4);
    }
    ++level.m_valueCounter;
    CheckStreamError();
}

void KFbxFile::FieldWriteS(const char* text) {
    if (!CanWriteField()) {
        return;
    }
    if (text == nullptr) {
        SetWriteError(kMessageNullValue);
        return;
    }
    WriteTextValue(text, std::strlen(text));
}

void KFbxFile::FieldWriteS(const KString& text) {
    if (!CanWriteField()) {
        return;
    }
    WriteTextValue(text.Buffer(), static_cast<size_t>(text.GetLen()));
}

// Both forms of the number are passed in and one is used: the low bits with their size of 4 or 8
// for binary, the text for ASCII. The text must begin with its comma, since the first value skips
// exactly one character.
void KFbxFile::WriteNumberValue(char code, uint64_t bits, uint32_t size, const char* text, int length) {
    if (!CanWriteField()) {
        return;
    }
    WriteLevel& level = BeginValue();
    if (m_binary) {
        m_stream->Write(&code, 1);
        if (size == 4) {
            WriteU32(static_cast<uint32_t>(bits));
        } else {
            WriteU64(bits);
        }
        CountBinaryValue(1 + size);
    } else {
        // The text's leading separator stands before every value but the first.
        const size_t skip = level.m_valueCounter > 1 ? 0 : 1;
        // For the text ",42" the first value of a record prints 42 and a later one prints ,42,
        // giving 2 or 3 columns.
        const size_t printed = static_cast<size_t>(length) - skip;
        WriteAsciiValue(text + skip, printed, printed);
    }
    ++level.m_valueCounter;
    CheckStreamError();
}

void KFbxFile::FieldWriteI(int value) {
    char text[32];
    const int length = platform::FormatC(text, sizeof text, ",%d", value);
    // The cast to 32 bits keeps the bit pattern and avoids sign extension into the upper half: -1
    // becomes 0xFFFFFFFF.
    WriteNumberValue(KFbxBinaryFormat::kCodeInt, static_cast<uint32_t>(value), 4, text, length);
}

void KFbxFile::FieldWriteLL(int64_t value) {
    char text[32] = {','};
    const int length = 1 + platform::FormatInt64(text + 1, sizeof text - 1, value);
    WriteNumberValue(KFbxBinaryFormat::kCodeLong, static_cast<uint64_t>(value), 8, text, length);
}

void KFbxFile::FieldWriteD(double value) {
    uint64_t bits = 0;
    // The bits are copied, not converted, so binary keeps the exact value. The ASCII form below
    // carries 15 significant digits: the sum of 0.1 and 0.2 prints as 0.3.
    std::memcpy(&bits, &value, sizeof bits);
    char text[40];
    const int length = platform::FormatC(text, sizeof text, ",%.15g", value);
    WriteNumberValue(KFbxBinaryFormat::kCodeDouble, bits, 8, text, length);
}

void KFbxFile::FieldWriteT(KTime time) {
    // The reader makes the same choice from the section's version.
    if (GetSectionVersion(m_selectedSection) > 2000) {
        // The threshold must stay equal to the one in SectionTimesAreTicks. An ASCII token does
        // not say whether it holds ticks or seconds, so with different limits a time would be read
        // in the wrong unit.
        FieldWriteLL(time.Get());
    } else {
        FieldWriteD(time.GetSecondDouble());
    }
}

void KFbxFile::FieldWriteTimeSpan(KTime start, KTime stop) {
    FieldWriteT(start);
    FieldWriteT(stop);
}

// Raw bytes exist only in the binary form. In an ASCII file the call writes nothing and sets no
// error.
void KFbxFile::FieldWriteR(const void* bytes, int count) {
    if (!CanWriteField() || !m_binary) {
        return;
    }
    if (bytes == nullptr || count < 0) {
        SetWriteError(kMessageNullValue);
        return;
    }
    FieldWriteRHeader(count);
    FieldWriteRBytes(bytes, count);
}

// Lets a caller announce a raw value and then supply its bytes in several pieces. The pieces given
// to FieldWriteRBytes must add up to this count, because a reader finds the next value by it.
void KFbxFile::FieldWriteRHeader(int count) {
    if (!CanWriteField() || !m_binary) {
        return;
    }
    WriteLevel& level = CurrentWriteLevel();
    if (level.m_valueCounter == 0) {
        SetWriteError(kMessageFieldNotOpened);
        return;
    }
    if (count < 0) {
        SetWriteError(kMessageNullValue);
        return;
    }
    m_stream->Write(&KFbxBinaryFormat::kCodeRaw, 1);
    WriteU32(static_cast<uint32_t>(count));
    // The header counts the bytes that `FieldWriteRBytes` writes next.
    CountBinaryValue(5 + static_cast<uint32_t>(count));
    ++level.m_valueCounter;
    CheckStreamError();
}

// Adds nothing to the value count or the list length, since the header call has already counted
// these bytes. It must therefore follow FieldWriteRHeader in the same record.
void KFbxFile::FieldWriteRBytes(const void* bytes, int count) {
    if (!CanWriteField() || !m_binary) {
        return;
    }
    if (bytes == nullptr || count < 0) {
        SetWriteError(kMessageNullValue);
        return;
    }
    WriteBytes(bytes, static_cast<size_t>(count));
    CheckStreamError();
}

// ---------------------------------------------------------------------------------------------
// Sections

bool KFbxFile::WriteSectionHeaderFields() {
    if (!CanWriteField()) {
        return false;
    }
    if (m_binary) {
        unsigned char fileId[kIdSize];
        // The file id, the creation time below and the section id in WriteSectionEnd all derive
        // from the same time stamp, so it must not change while a section is being written.
        MakeFileId(m_timeStamp, fileId);
        FieldWriteBegin("FileId");
        FieldWriteR(fileId, kIdSize);
        FieldWriteEnd();
    }
    // Sized for any seven numbers, whatever the time stamp holds.
    char creationTime[96];
    platform::FormatC(creationTime, sizeof creationTime, "%04d-%02d-%02d %02d:%02d:%02d:%03d", m_timeStamp.m_year,
                      m_timeStamp.m_month, m_timeStamp.m_day, m_timeStamp.m_hour, m_timeStamp.m_minute,
                      m_timeStamp.m_second, m_timeStamp.m_millisecond);
    FieldWriteStringField("CreationTime", creationTime);
    FieldWriteStringField("Creator", kCreator);
    return m_error.GetErrorCode() < 0;
}

bool KFbxFile::WriteSectionEnd() {
    if (m_error.GetErrorCode() >= 0 || m_stream == nullptr || !m_stream->IsOpen()) {
        return false;
    }
    unsigned char sectionId[kIdSize];
    MakeSectionId(m_timeStamp, sectionId);
    WriteBytes(sectionId, sizeof sectionId);
    if (!CheckStreamError()) {
        return false;
    }
    // The main section passes 0, which makes the footer state a distance of 0. An extension
    // section passes its own start.
    int64_t start = m_selectedSection > 0 ? GetSectionStart(m_selectedSection) : 0;
    return WriteSectionFooter(start, GetSectionVersion(m_selectedSection));
}

bool KFbxFile::WriteSectionFooter(int64_t start, int version) {
    if (m_error.GetErrorCode() >= 0 || m_stream == nullptr || !m_stream->IsOpen()) {
        return false;
    }
    int64_t position = m_stream->Tell();
    if (position < 0) {
        m_error.SetErrorCode(eNoSpaceLeftOnDevice);
        return false;
    }
    // 1 to 16 zero bytes: a tail already aligned still gets a whole unit.
    static const unsigned char zeros[KFbxBinaryFormat::kTailAlignment] = {};
    int padding = static_cast<int>(KFbxBinaryFormat::TailPadding(static_cast<uint64_t>(position)));
    if (m_stream->Write(zeros, padding) != padding) {
        CheckStreamError();
        return false;
    }
    int64_t footerOffset = position + padding;
    uint32_t distance = 0;
    // The distance runs from the section's start to the footer behind the padding. With a start of
    // 1000 and a tail at 5000, 8 zero bytes bring the footer to 5008 and the distance is 4008.
    if (start > 0 && start < position) {
        int64_t span = footerOffset - start;
        if (static_cast<uint64_t>(span) > UINT32_MAX) {
            SetWriteError(kMessageOffsetTooLarge);
            return false;
        }
        distance = static_cast<uint32_t>(span);
    }
    WriteU32(distance);
    WriteU32(static_cast<uint32_t>(version));
    unsigned char rest[KFbxBinaryFormat::kFooterZeroBytes] = {};
    WriteBytes(rest, sizeof rest);
    WriteBytes(KFbxBinaryFormat::kFooterMarker, KFbxBinaryFormat::kFooterMarkerSize);
    return CheckStreamError();
}

// Measures by moving to the end and puts the position back, so it can be called in the middle of a
// write. A negative result means the size could not be found.
int64_t KFbxFile::StreamSize() {
    if (m_stream == nullptr || !m_stream->IsOpen()) {
        return -1;
    }
    int64_t position = m_stream->Tell();
    if (!m_stream->Seek(2, 0)) {
        return -1;
    }
    int64_t size = m_stream->Tell();
    m_stream->SeekTo(position);
    return size;
}

void KFbxFile::FlushByPosition() {
    // Moving the position makes the file push out what it holds back, so that a failed write
    // shows in the error indicator before the section is taken as written.
    if (m_stream != nullptr && m_stream->IsOpen()) {
        int64_t position = m_stream->Tell();
        if (!m_stream->SeekTo(position) && m_error.GetErrorCode() < 0) {
            m_error.SetErrorCode(eNoSpaceLeftOnDevice);
        }
        CheckStreamError();
    }
}

// A negative size means there is nothing to undo. The saved section entry is left as it is,
// because it is read only while its restore flag is set.
void KFbxFile::ForgetRollback() {
    m_rollbackSize = -1;
    m_rollbackTailOffset = -1;
    m_rollbackTail.clear();
    m_rollbackNullOffset = -1;
    m_rollbackPopsEntry = false;
    m_rollbackRestoresEntry = false;
}

void KFbxFile::RollBackSectionWrite() {
    if (m_rollbackSize < 0 || m_stream == nullptr || !m_stream->IsOpen()) {
        ForgetRollback();
        return;
    }
    m_stream->ClearError();
    // Drop what the failed write held back: the bytes below go out in order, after it.
    m_stream->SeekTo(m_rollbackSize);
    m_stream->ClearError();
    // The old bytes go back before the file is cut to its old size, so the cut removes only what
    // the failed write added beyond them. WriteBytes does not look at m_error, so this works
    // although the failure is already recorded there.
    if (!m_rollbackTail.empty()) {
        m_stream->SeekTo(m_rollbackTailOffset);
        WriteBytes(m_rollbackTail.data(), m_rollbackTail.size());
    }
    if (m_rollbackNullOffset >= 0) {
        static const unsigned char zeros[KFbxBinaryFormat::kNullRecordSize] = {};
        m_stream->SeekTo(m_rollbackNullOffset);
        WriteBytes(zeros, sizeof zeros);
    }
    m_stream->Truncate(m_rollbackSize);
    m_stream->SeekTo(m_rollbackSize);
    m_stream->ClearError();

    // The section list follows the file: an appended entry is removed, while a replaced one gets
    // its former version and id state back.
    if (!m_sections.empty() && m_rollbackPopsEntry) {
        m_sections.pop_back();
    } else if (!m_sections.empty() && m_rollbackRestoresEntry) {
        m_sections.back() = m_rollbackEntry;
    }
    ForgetRollback();
}

bool KFbxFile::CreateExtensionSection(bool replaceLast) {
    try {
        return CreateExtensionSectionBody(replaceLast);
    } catch (const std::bad_alloc&) {
        // Copying a replaced section's bytes may not fit: nothing of the new section stays.
        RollBackSectionWrite();
        CloseSection();
        m_error.SetErrorCode(eNoSpaceLeftOnDevice);
        m_errorDetail = "out of memory";
        return false;
    }
}

bool KFbxFile::CreateExtensionSectionBody(bool replaceLast) {
    // A new section needs a binary file with a main section in the list, no section currently
    // selected and no pending error. Otherwise nothing is touched.
    if (m_stream == nullptr || !m_stream->IsOpen() || m_selectedSection >= 0 || !m_binary ||
        m_sections.empty() || m_error.GetErrorCode() >= 0) {
        return false;
    }
    ForgetRollback();
    bool reused = false;
    if (m_openMode == eOpenCreate) {
        m_rollbackSize = m_stream->Tell();
    } else if (m_openMode == eOpenUpdate && !m_encrypted) {
        int64_t size = StreamSize();
        if (size < 0) {
            return false;
        }
        m_rollbackSize = size;
        int64_t footerOffset = 0;
        int64_t footerStart = 0;
        int footerVersion = 0;
        int footer = ReadSectionFooter(size, &footerOffset, &footerStart, &footerVersion);
        if (footer == kFooterDamaged) {
            ForgetRollback();
            return false;
        }
        if (footer == kFooterFound) {
            // The last section is replaced only when the footer leads to the very start held by
            // the last list entry and that entry is not the main section. In the other cases the
            // new section is appended at the end.
            if (replaceLast && footerStart != 0 && m_sections.size() > 1 &&
                footerStart == m_sections.back().m_start && footerStart < size) {
                // Keep the section's bytes until the new one is written: a failed write puts
                // them back.
                m_rollbackTail.resize(static_cast<size_t>(size - footerStart));
                m_stream->SeekTo(footerStart);
                size_t got = 0;
                // A read may return less than was asked for, so reading goes on until the tail is
                // complete. Truncation is tried only with the whole tail in memory, as it is then
                // the sole copy of the old section.
                while (got < m_rollbackTail.size()) {
                    size_t want = m_rollbackTail.size() - got;
                    int piece = m_stream->Read(m_rollbackTail.data() + got, want > (1u << 30) ? (1 << 30)
                                                                                           : static_cast<int>(want));
                    if (piece <= 0) {
                        break;
                    }
                    got += static_cast<size_t>(piece);
                }
                if (got != m_rollbackTail.size() || !m_stream->Truncate(footerStart)) {
                    m_stream->ClearError();
                    ForgetRollback();
                    return false;
                }
                m_rollbackTailOffset = footerStart;
                m_rollbackRestoresEntry = true;
                // The copy must be taken before the version and id state are overwritten below.
                m_rollbackEntry = m_sections.back();
                m_stream->SeekTo(footerStart);
                m_sections.back().m_version = m_version;
                m_sections.back().m_idState = eIdNotChecked;
                reused = true;
            } else {
                m_stream->SeekTo(size);
            }
        } else {
            // An old main section without id and footer gets its footer first, so that the
            // footer walk still finds it behind the new section.
            m_stream->SeekTo(size);
            if (!WriteSectionFooter(0, m_version)) {
                RollBackSectionWrite();
                return false;
            }
        }
    } else {
        return false;
    }

    if (!reused) {
        m_sections.push_back(Section{m_stream->Tell(), m_version, eIdNotChecked});
        // Set only after the entry is in the list: if adding it runs out of memory, the rollback
        // must not remove an older section.
        m_rollbackPopsEntry = true;
    }
    m_selectedSection = GetSectionCount() - 1;
    m_writing = true;
    ResetWriteState();
    if (!WriteSectionHeaderFields()) {
        // Whatever is held back is pushed out first, then the rollback restores the file. After
        // that the selection and write mode are undone, leaving no section selected.
        FlushByPosition();
        RollBackSectionWrite();
        m_selectedSection = -1;
        m_writing = false;
        ResetWriteState();
        return false;
    }
    return true;
}

void KFbxFile::CloseOpenBlocks() {
    // Each pass removes one level, and an error ends the loop through CanWriteField, so it cannot
    // run forever.
    while (m_writeLevels.size() > 1 && CanWriteField()) {
        FieldWriteBlockEnd();
    }
    // Ending a block leaves the record that owned it open, so the ASCII top level may still lack
    // its line end. A binary record needs no such step: the null record that follows completes it.
    if (!m_binary && CanWriteField() && CurrentWriteLevel().m_valueCounter != 0) {
        FieldWriteEnd();
    }
}

void KFbxFile::CompleteOldMainSection() {
    if (m_rootBlock == nullptr || m_error.GetErrorCode() >= 0 || m_stream == nullptr || !m_stream->IsOpen()) {
        return;
    }
    m_rootBlock->Rewind();
    SetCurrentBlock(m_rootBlock);
    if (m_rootBlock->FindField("FileId") != nullptr || m_rootBlock->FindField("Source") != nullptr ||
        m_rootBlock->FindField("CreationTime") != nullptr) {
        return;
    }
    // Only a file that ends with the main section's closing null record is completed: anything
    // after it (a footer, a trailer) would be overwritten.
    int64_t levelEnd = m_rootBlock->GetLevelEnd();
    int64_t size = StreamSize();
    if (levelEnd < static_cast<int64_t>(KFbxBinaryFormat::kNullRecordSize) || levelEnd != size) {
        return;
    }
    ForgetRollback();
    m_rollbackSize = size;
    // The new header fields start on top of the old closing null record, and a fresh one is
    // written behind them. The old one's position is kept so that a rollback can put its zeros
    // back.
    m_rollbackNullOffset = levelEnd - static_cast<int64_t>(KFbxBinaryFormat::kNullRecordSize);
    m_stream->SeekTo(m_rollbackNullOffset);
    m_writing = true;
    ResetWriteState();
    // The fields come first, then the null record that completes the last of them, then the id and
    // footer. The results are not tested one by one, as each failure stays in m_error and is
    // examined after the flush.
    WriteSectionHeaderFields();
    WriteNullRecord();
    WriteSectionEnd();
    FlushByPosition();
    if (m_error.GetErrorCode() >= 0) {
        RollBackSectionWrite();
    }
    m_writing = false;
}

void KFbxFile::FinishSection() {
    try {
        FinishSectionBody();
    } catch (const std::bad_alloc&) {
        // A section that cannot be finished is taken back out of the file.
        RollBackSectionWrite();
        ForgetRollback();
        CloseSection();
        m_error.SetErrorCode(eNoSpaceLeftOnDevice);
        m_errorDetail = "out of memory";
    }
}

void KFbxFile::FinishSectionBody() {
    if (m_writing) {
        if (m_selectedSection >= 0 && m_stream != nullptr && m_stream->IsOpen()) {
            CloseOpenBlocks();
            if (m_binary) {
                // The null record closes the top level and must precede the section id and footer.
                // ASCII files have none of the three.
                WriteNullRecord();
                WriteSectionEnd();
            }
            // The flush must come before the error test: a write that fails only when buffered
            // data goes out would otherwise be missed, and the rollback with it.
            FlushByPosition();
            if (m_error.GetErrorCode() >= 0) {
                RollBackSectionWrite();
            }
        }
    } else if (m_binary && !m_encrypted && m_openMode == eOpenUpdate && m_selectedSection == 0 &&
               GetExtensionSectionCount() == 0) {
        CompleteOldMainSection();
    }
    // A section written at the end moves the end that later selections are bounded by.
    if (m_binary && m_openMode != eOpenRead) {
        int64_t size = StreamSize();
        // The end only moves forward. A failed measurement gives -1 and leaves it unchanged.
        if (size > m_fileEnd) {
            m_fileEnd = size;
        }
    }
    // From here on the section can no longer be undone, so this stands after the rollback above.
    ForgetRollback();
    CloseSection();
}

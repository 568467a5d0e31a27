// One parsed scope of an FBX file: its fields by name, read one level of records at a time.
#include "fbx/KFbxFieldBlock.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "fbx/KFbxAsciiParser.h"
#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxByteCursor.h"
#include "fbx/KStreamWrapper.h"

namespace {

// Above this extent a level's value lists get allocations of their own instead of one buffer.
constexpr int64_t kSharedBufferLimit = 0xFA00000;


// The fault of a value list whose values do not all parse.
constexpr const char* kBadValueList = "value list holds an unknown type code or a value cut short";
constexpr const char* kListPastRecord = "value list runs past the record's end";
constexpr const char* kListPastData = "value list cut short by the end of the data";

// Damage a level is read past.
constexpr const char* kFewerValues = "its bytes hold fewer values than it claims";
constexpr const char* kValuesEndEarly = "its values end before its value list does";
constexpr const char* kZeroEnd = "its end offset is 0";
constexpr const char* kEarlyLevelEnd = "its nested records close before its end";

// Records that a block kept for reuse holds at most when it is emptied, and when the top-level
// block it lies under is left (the next section's levels are mostly short: a block that meets a
// long one grows again).
constexpr size_t kKeptRecords = 256;
constexpr size_t kKeptPastTopLevel = 32;

// Above this many names a level's names are looked up by hash instead of one by one.
constexpr size_t kLinearLookupLimit = 16;

// The fields a block first makes room for: as many as most levels' names (an object's), so that
// most blocks make their fields and names in one array each; fewer on a level of fewer records.
constexpr size_t kFirstFields = 16;

// Record names are words: bytes of another kind (a wrong key's deciphering) are no record.
bool IsWordName(const char* name, size_t length) {
    for (size_t k = 0; k < length; ++k) {
        unsigned char c = static_cast<unsigned char>(name[k]);
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

// The first sizeof(Word) bytes at `left` and `right` are the same.
template <typename Word>
bool SameWord(const char* left, const char* right) {
    Word a = 0;
    Word b = 0;
    std::memcpy(&a, left, sizeof a);
    std::memcpy(&b, right, sizeof b);
    return a == b;
}

// Byte for byte, a word at a time, the rest in at most three smaller steps: names are short,
// shorter than a library call is worth.
inline bool SameBytes(const char* left, const char* right, size_t length) {
    size_t k = 0;
    for (; k + 8 <= length; k += 8) {
        if (!SameWord<uint64_t>(left + k, right + k)) {
            return false;
        }
    }
    if ((length & 4) != 0) {
        if (!SameWord<uint32_t>(left + k, right + k)) {
            return false;
        }
        k += 4;
    }
    if ((length & 2) != 0) {
        if (!SameWord<uint16_t>(left + k, right + k)) {
            return false;
        }
        k += 2;
    }
    return (length & 1) == 0 || left[k] == right[k];
}

bool SameFoldedName(const char* name, size_t length, const char* known, size_t knownLength) {
    if (knownLength != length) {
        return false;
    }
    if (SameBytes(name, known, length)) {
        return true;  // the usual case: the same name written the same way
    }
    for (size_t k = 0; k < length; ++k) {
        if (detail::FoldAscii(name[k]) != detail::FoldAscii(known[k])) {
            return false;
        }
    }
    return true;
}

// Where a name goes in a level's table of many names: a hash of the folded name under a seed of
// the block's own, not the name's id, which a file can make many names share (or share the low
// bits of); a run of entries would then make each look-up walk all of them.
uint64_t TableHash(const char* name, size_t length, uint64_t seed) {
    uint64_t hash = seed;
    for (size_t k = 0; k < length; ++k) {
        hash = (hash ^ detail::FoldAscii(name[k])) * 0x100000001b3u;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdu;
    hash ^= hash >> 29;
    return hash;
}

// Enters `slot` into a table of entries (a power of two in size, never full): at the entry the
// hash's low bits pick, or the next free one.
void EnterSlot(std::vector<uint32_t>* table, uint64_t hash, size_t slot) {
    size_t mask = table->size() - 1;
    size_t entry = static_cast<size_t>(hash) & mask;
    while ((*table)[entry] != 0) {
        entry = (entry + 1) & mask;
    }
    (*table)[entry] = static_cast<uint32_t>(slot + 1);
}

}  // namespace

KFbxFieldBlock::KFbxFieldBlock(KStreamWrapper* stream, int64_t startOffset, bool binary, bool swap)
    : m_stream(stream), m_startOffset(startOffset), m_binary(binary), m_swap(swap) {}

KFbxFieldBlock::~KFbxFieldBlock() {
    // Going with the file: nothing under it is checked now. The child may hold lists in the buffer.
    m_child.reset();
    RecordChunk::FreeFrom(m_firstChunk);
    if (m_ownsBuffer) {
        delete[] m_buffer;
    }
}

void KFbxFieldBlock::SetMemory(const char* data, int64_t size) {
    m_memory = data;
    m_memorySize = data != nullptr && size > 0 ? size : 0;
}

int64_t KFbxFieldBlock::ScopeEnd(int64_t offset) const {
    return m_blockEnds != nullptr ? KFbxAsciiParser::FindBlockEnd(*m_blockEnds, offset) : -1;
}

void KFbxFieldBlock::ExpectAsciiRecords(const char* at) {
    const size_t taken = m_recordsTaken;
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_memory);
    const uintptr_t name = reinterpret_cast<uintptr_t>(at);
    if (taken == 0 || m_binary || m_memory == nullptr || name < base) {
        return;  // the first array, and names that are not the text's (an empty one), are not sized so
    }
    const int64_t offset = static_cast<int64_t>(name - base);
    if (offset <= m_startOffset || AsciiScopeEnd() <= offset) {
        return;
    }
    // A few more than the estimate, as lengths vary; never more than doubling the arrays gives.
    const double left = static_cast<double>(m_scopeEnd - offset) * static_cast<double>(taken) /
                        static_cast<double>(offset - m_startOffset);
    const size_t doubled = std::max<size_t>(m_chunkSize * 2, 8);
    m_recordsCounted = taken + std::min(doubled, static_cast<size_t>(std::min(left * 1.125, 1e9)) + 4);
}

int64_t KFbxFieldBlock::AsciiScopeEnd() {
    if (m_scopeEnd == kNoLimit) {
        // The root's text ends with the file; a nested scope at the brace the root's pass found.
        m_scopeEnd = m_parent == nullptr ? m_memorySize : ScopeEnd(m_startOffset);
    }
    return m_scopeEnd;
}

void KFbxFieldBlock::ExpectAsciiTokens(const char* at) {
    detail::KFbxTokenStore& tokens = m_room.m_tokens;
    const size_t size = tokens.Size();
    const int64_t offset = at - m_memory;
    if (size == 0 || offset <= m_startOffset || AsciiScopeEnd() <= offset) {
        tokens.Reserve(size + 1);
        return;
    }
    // A few more than the estimate, as lengths vary; never more than doubling the room gives.
    const double left = static_cast<double>(m_scopeEnd - offset) * static_cast<double>(size) /
                        static_cast<double>(offset - m_startOffset);
    const size_t more = std::min(std::max<size_t>(size, 64), static_cast<size_t>(std::min(left * 1.125, 1e9)) + 16);
    tokens.ReserveExactly(std::max<size_t>(size + 1, std::min<size_t>(size + more, UINT32_MAX)));
}

void KFbxFieldBlock::ClearFaults() {
    m_errorText = nullptr;
    m_errorOffset = -1;
    m_cutText = nullptr;
    m_cutOffset = -1;
    m_closingBrace = -1;
    m_damageText = nullptr;
    m_damageOffset = -1;
    if (m_recordNames) {
        m_recordNames->m_cut.clear();
        m_recordNames->m_damage.clear();
    }
}

bool KFbxFieldBlock::Parse() {
    ClearFaults();
    if (!m_binary) {
        m_unreadChecked = true;  // an ASCII block's nested blocks are not kept here
        return ParseAscii();
    }
    const bool parsed = ParseBinary();
    // Records that end before their enclosing record does leave bytes that nothing reads.
    if (parsed && m_enclosingRecord >= 0 && m_levelEnd >= 0 && m_levelEnd != m_endLimit) {
        NoteRecordDamage(m_enclosingRecord, kEarlyLevelEnd);
    }
    if (!parsed) {
        m_unreadChecked = true;  // a level that fails is damage enough
    }
    return parsed;
}

void KFbxFieldBlock::NoteDamage(int64_t offset, const char* name, size_t nameLength, const char* text) {
    if (m_damageText == nullptr) {
        m_damageText = text;
        m_damageOffset = offset;
        SetRecordName(&RecordNames::m_damage, name, name != nullptr ? strnlen(name, nameLength) : 0);
    }
}

void KFbxFieldBlock::NoteRecordDamage(int64_t record, const char* text) {
    unsigned char nameLength = 0;
    char name[256];
    const int64_t nameOffset = record + static_cast<int64_t>(KFbxBinaryFormat::kRecordHeaderSize);
    const bool named = ReadBytes(record + static_cast<int64_t>(KFbxBinaryFormat::kNameLengthField), &nameLength, 1) &&
                       ReadBytes(nameOffset, name, nameLength);
    NoteDamage(record, named ? name : nullptr, nameLength, text);
}

void KFbxFieldBlock::TakeRecordWithoutEnd(int64_t offset, int64_t limit, RecordHeader* header) {
    // A null record is thirteen zero bytes; one with a name is a record whose end offset was
    // lost. Taken as ending where its values do (as records without nested records do), the
    // records after it are read, not dropped with it.
    char name[256];
    const int64_t nameOffset = offset + static_cast<int64_t>(KFbxBinaryFormat::kRecordHeaderSize);
    if (!ReadBytes(nameOffset, name, header->m_nameLength) || !IsWordName(name, header->m_nameLength)) {
        return;
    }
    NoteDamage(offset, name, header->m_nameLength, kZeroEnd);
    const int64_t listEnd = nameOffset + header->m_nameLength + int64_t{header->m_listLength};
    if (listEnd <= limit) {
        header->m_end = listEnd;
    }
}

void KFbxFieldBlock::SetRecordName(std::string RecordNames::*which, const char* name, size_t length) {
    if (length == 0 && !m_recordNames) {
        return;  // empty already
    }
    if (!m_recordNames) {
        m_recordNames = std::make_unique<RecordNames>();
    }
    ((*m_recordNames).*which).assign(name != nullptr ? name : "", length);
}

bool KFbxFieldBlock::NoteCut(int64_t offset, const char* name, size_t nameLength, const char* text) {
    if (m_cutText == nullptr) {
        m_cutText = text;
        m_cutOffset = offset;
        SetRecordName(&RecordNames::m_cut, name, name != nullptr ? strnlen(name, nameLength) : 0);
    }
    return true;
}

bool KFbxFieldBlock::Fail(int64_t offset, const char* text) {
    // Only the first fault is kept: later ones are usually its echoes.
    if (m_errorText == nullptr) {
        m_errorText = text;
        m_errorOffset = offset;
    }
    return false;
}

bool KFbxFieldBlock::ReadBytes(int64_t offset, void* buffer, uint32_t count) {
    if (m_memory != nullptr) {
        if (offset < 0 || offset > m_memorySize || static_cast<int64_t>(count) > m_memorySize - offset) {
            return false;
        }
        std::memcpy(buffer, m_memory + offset, count);
        return true;
    }
    if (!m_stream->SeekTo(offset)) {
        return false;
    }
    char* out = static_cast<char*>(buffer);
    while (count > 0) {
        int chunk = static_cast<int>(std::min<uint32_t>(count, 1u << 30));
        if (m_stream->Read(out, chunk) != chunk) {
            return false;
        }
        out += chunk;
        count -= static_cast<uint32_t>(chunk);
    }
    return true;
}

bool KFbxFieldBlock::ReadRecordHeader(int64_t offset, int64_t limit, RecordHeader* header) {
    // The caller keeps offset <= limit, so the room left is never negative.
    if (limit - offset < static_cast<int64_t>(KFbxBinaryFormat::kRecordHeaderSize)) {
        return Fail(offset, "record header runs past the end of its enclosing record (missing null record?)");
    }
    unsigned char copy[KFbxBinaryFormat::kRecordHeaderSize];
    const unsigned char* bytes = copy;
    if (m_memory != nullptr && offset >= 0 && offset <= m_memorySize &&
        m_memorySize - offset >= static_cast<int64_t>(sizeof copy)) {
        bytes = reinterpret_cast<const unsigned char*>(m_memory + offset);  // read where it lies
    } else if (!ReadBytes(offset, copy, sizeof copy)) {
        return Fail(offset, "record header cut short by the end of the data");
    }
    header->m_start = offset;
    header->m_listCut = false;
    static_assert(KFbxBinaryFormat::kEndOffsetField == 0 && KFbxBinaryFormat::kValueCountField == 4 &&
                      KFbxBinaryFormat::kValueListLengthField == 8 && KFbxBinaryFormat::kNameLengthField == 12,
                  "the header's words are read in order");
    detail::KFbxByteCursor cursor(bytes, sizeof copy, m_swap);
    uint32_t end = 0;
    uint8_t nameLength = 0;
    (void)(cursor.ReadU32(&end) && cursor.ReadU32(&header->m_valueCount) && cursor.ReadU32(&header->m_listLength) &&
           cursor.ReadU8(&nameLength));
    header->m_end = end;
    header->m_nameLength = nameLength;
    if (header->m_end == 0) {
        if (nameLength != 0) {
            TakeRecordWithoutEnd(offset, limit, header);
        }
        return true;  // the null record: only its end offset counts
    }
    // A backward or self-pointing end offset would walk in circles.
    if (header->m_end <= offset) {
        return Fail(offset, "record end offset does not lie after the record's start");
    }
    if (header->m_end > limit) {
        return Fail(offset, "record end offset lies beyond its enclosing record");
    }
    int64_t size = header->m_end - offset;
    int64_t afterHeader = size - static_cast<int64_t>(KFbxBinaryFormat::kRecordHeaderSize);
    if (afterHeader < static_cast<int64_t>(header->m_nameLength)) {
        return Fail(offset, "record name runs past the record's end");
    }
    const int64_t room = afterHeader - header->m_nameLength;
    if (static_cast<int64_t>(header->m_listLength) > room) {
        // The record's end stands: its list is what lies before it, and the record is damaged.
        header->m_listLength = static_cast<uint32_t>(room);
        header->m_listCut = true;
    }
    return true;
}

inline bool KFbxFieldBlock::ReadRecordHeaderInPlace(int64_t offset, RecordHeader* header) const {
    // Everything ReadRecordHeader checks, in one go, plus that the record lies in memory; any
    // other record, and the null record, is left to it.
    constexpr int64_t kHeaderSize = static_cast<int64_t>(KFbxBinaryFormat::kRecordHeaderSize);
    if (offset > m_memorySize - kHeaderSize || m_endLimit - offset < kHeaderSize) {
        return false;
    }
    const char* bytes = m_memory + offset;
    int64_t end = detail::KFbxByteCursor::DecodeU32(bytes + KFbxBinaryFormat::kEndOffsetField, m_swap);
    uint32_t listLength = detail::KFbxByteCursor::DecodeU32(bytes + KFbxBinaryFormat::kValueListLengthField, m_swap);
    uint32_t nameLength = static_cast<unsigned char>(bytes[KFbxBinaryFormat::kNameLengthField]);
    if (end <= offset || end > m_endLimit || end > m_memorySize ||
        kHeaderSize + nameLength + int64_t{listLength} > end - offset) {
        return false;
    }
    header->m_start = offset;
    header->m_end = end;
    header->m_valueCount = detail::KFbxByteCursor::DecodeU32(bytes + KFbxBinaryFormat::kValueCountField, m_swap);
    header->m_listLength = listLength;
    header->m_nameLength = nameLength;
    header->m_listCut = false;
    return true;
}

bool KFbxFieldBlock::WalkLevel(std::vector<RecordHeader>* records, int64_t* nullOffset) {
    // Each record ends strictly after its start and within the limit, so the walk ends.
    // Each header is decoded straight into the list: a copy of one decoded on the stack would
    // read back the words just written, which stalls.
    int64_t position = m_startOffset;
    for (;;) {
        records->emplace_back();
        RecordHeader& header = records->back();
        bool read = ReadRecordHeader(position, m_endLimit, &header);
        if (!read || header.m_end == 0) {
            records->pop_back();
            if (read) {
                *nullOffset = position;  // the null record closes the level
            }
            return read;
        }
        position = header.m_end;
    }
}

void KFbxFieldBlock::PrepareBuffer(int64_t extent) {
    if (m_memory != nullptr || m_sharesParentBuffer || m_buffer != nullptr) {
        return;  // the parent's remaining room was handed over in CreateChild
    }
    if (extent <= 0 || extent > kSharedBufferLimit) {
        return;  // one allocation per value list
    }
    m_buffer = new (std::nothrow) char[static_cast<size_t>(extent)];
    if (m_buffer != nullptr) {
        m_ownsBuffer = true;
        m_capacity = static_cast<uint64_t>(extent);
        m_used = 0;
    }
}

char* KFbxFieldBlock::TakeListSpace(uint32_t length, bool* owned) {
    if (m_buffer != nullptr) {
        *owned = false;
        if (length > m_capacity - m_used) {
            return nullptr;
        }
        char* space = m_buffer + m_used;
        m_used += length;
        return space;
    }
    *owned = true;
    return new (std::nothrow) char[length];
}

const char* KFbxFieldBlock::ValueCountFault(const RecordHeader& record) {
    if (record.m_listLength > static_cast<uint32_t>(INT_MAX)) {
        return "value list longer than 2 GB";
    }
    return nullptr;
}

inline void KFbxFieldBlock::TakeValues(const RecordHeader& record, const char* name, KFbxFieldValues* instance,
                                       const char* list, bool ownsList, uint32_t readableAfter, bool* damaged) {
    // Inline: every record takes its list here, and nearly every one holds what it claims. A
    // count the list cannot hold is cut to what it could before the list is looked at.
    const uint32_t fits = record.m_listLength / KFbxBinaryFormat::kSmallestValueSize;
    const uint32_t wanted = record.m_valueCount < fits ? record.m_valueCount : fits;
    uint32_t end = 0;
    const bool whole = instance->ParseBinaryValues(static_cast<int>(wanted), static_cast<int>(record.m_listLength), list,
                                                   m_swap, ownsList, readableAfter, &end);
    // Values that end before their list does are damage as much as values that run past it:
    // the bytes left over were meant for them (a length of a text made too short, say).
    if (!whole || wanted < record.m_valueCount || record.m_listCut ||
        (end < record.m_listLength && record.m_valueCount != 0)) {
        TakeShortValues(record, name, instance, list, damaged);
    }
}

void KFbxFieldBlock::MarkShortRecord(const RecordHeader& record, const char* name, KFbxFieldValues* instance,
                                     const char* text) {
    // Noted now, whether or not a reader ever opens the record.
    instance->SetDamageOffset(record.m_start);
    NoteDamage(record.m_start, name, record.m_nameLength, text);
}

void KFbxFieldBlock::TakeShortValues(const RecordHeader& record, const char* name, KFbxFieldValues* instance,
                                     const char* list, bool* damaged) {
    const uint32_t end = instance->GetWholeValuesEnd();
    const bool rest = end < record.m_listLength;
    if (rest && !record.m_listCut && static_cast<uint32_t>(instance->GetCount()) == record.m_valueCount) {
        // Every value it claims is whole, and bytes of its list are left over.
        MarkShortRecord(record, name, instance, kValuesEndEarly);
    } else if (record.m_listCut && rest) {
        // A list cut to its record that does not end with it would swallow what follows it.
        *damaged = !Fail(record.m_start, kListPastRecord);
    } else if (rest && detail::kValueCodes.m_bytes[static_cast<unsigned char>(list[end])] == detail::kUnknownCode) {
        // Bytes that are no values at all.
        int64_t listStart = record.m_start + static_cast<int64_t>(KFbxBinaryFormat::kRecordHeaderSize);
        *damaged = !Fail(listStart + record.m_nameLength, kBadValueList);
    } else {
        MarkShortRecord(record, name, instance, kFewerValues);
    }
}

void KFbxFieldBlock::ReadRecordInPlace(const RecordHeader& record, bool* damaged) {
    // The header's checks put the name and the list inside the record, and the record lies in
    // memory: nothing is copied or checked again. The record is emptied and filled here, in one
    // piece of code, so that what its list sets up is not also emptied.
    KFbxFieldValues* instance = NewRecord(0);
    const char* name = m_memory + record.m_start + static_cast<int64_t>(KFbxBinaryFormat::kRecordHeaderSize);
    FindOrAddField(name, record.m_nameLength)->AddInstance(instance);
    const char* list = name + record.m_nameLength;
    int64_t listStart = list - m_memory;
    int64_t listEnd = listStart + record.m_listLength;
    const char* fault = record.m_valueCount != 0 ? ValueCountFault(record) : nullptr;
    if (fault != nullptr) {
        *damaged = !Fail(record.m_start, fault);
        (void)instance->ParseBinaryValues(0, 0, nullptr, m_swap, false);
    } else {
        int64_t after = m_memorySize - listEnd;
        TakeValues(record, name, instance, list, false, after < 8 ? static_cast<uint32_t>(after) : 8, damaged);
    }
    if (listEnd < record.m_end) {
        instance->SetSubBlockOffset(listEnd);
        AddSubBlock(SubBlock{listEnd, record.m_end, record.m_start});
    }
}

void KFbxFieldBlock::AddSubBlock(const SubBlock& block) {
    if (m_subBlocks.size() == m_subBlocks.capacity()) {
        // A level whose records were counted makes room for those still to come at once, not
        // one doubling after another (up to as many as an array of records holds).
        const size_t taken = m_recordsTaken + m_chunkUsed;
        const size_t left = m_recordsCounted > taken ? std::min<size_t>(m_recordsCounted - taken, 1024) : 0;
        m_subBlocks.reserve(std::max({m_subBlocks.size() * 2, m_subBlocks.size() + 1 + left, size_t{4}}));
    }
    m_subBlocks.push_back(block);
}

bool KFbxFieldBlock::ReadRecord(const RecordHeader& record, KFbxFieldValues* instance, bool* damaged) {
    char nameCopy[256];
    const char* name = nameCopy;
    int64_t nameOffset = record.m_start + static_cast<int64_t>(KFbxBinaryFormat::kRecordHeaderSize);
    if (m_memory != nullptr && nameOffset <= m_memorySize &&
        static_cast<int64_t>(record.m_nameLength) <= m_memorySize - nameOffset) {
        name = m_memory + nameOffset;
    } else if (!ReadBytes(nameOffset, nameCopy, record.m_nameLength)) {
        return Fail(nameOffset, "record name cut short by the end of the data");
    }
    // A zero byte inside a name ends it, as it ends every text key.
    FindOrAddField(name, record.m_nameLength)->AddInstance(instance);
    int64_t listStart = nameOffset + record.m_nameLength;
    int64_t listEnd = listStart + record.m_listLength;
    bool indexed = false;
    if (record.m_valueCount != 0) {
        const char* fault = ValueCountFault(record);
        if (fault != nullptr) {
            *damaged = !Fail(record.m_start, fault);
        } else if (m_memory != nullptr) {
            // The list is read where it lies in the file's memory.
            if (listStart > m_memorySize || static_cast<int64_t>(record.m_listLength) > m_memorySize - listStart) {
                return Fail(listStart, kListPastData);
            }
            indexed = true;
            int64_t after = m_memorySize - listEnd;
            TakeValues(record, name, instance, m_memory + listStart, false,
                       after < 8 ? static_cast<uint32_t>(after) : 8, damaged);
        } else {
            bool owned = false;
            bool shared = m_buffer != nullptr;
            char* list = TakeListSpace(record.m_listLength, &owned);
            if (list == nullptr) {
                if (!shared) {
                    return Fail(listStart, "out of memory for a value list");
                }
                *damaged = !Fail(listStart, "value list does not fit the block's buffer");
            } else {
                if (!ReadBytes(listStart, list, record.m_listLength)) {
                    if (owned) {
                        delete[] list;
                    }
                    return Fail(listStart, kListPastData);
                }
                indexed = true;
                TakeValues(record, name, instance, list, owned, 0, damaged);
            }
        }
    }
    if (!indexed) {
        // Still a binary instance, with no value to read.
        (void)instance->ParseBinaryValues(0, 0, nullptr, m_swap, false);
        if (record.m_listCut && record.m_listLength > 0) {
            *damaged = !Fail(record.m_start, kListPastRecord);
        } else if (record.m_listCut) {
            MarkShortRecord(record, name, instance, kFewerValues);
        }
    }
    if (listEnd < record.m_end) {
        instance->SetSubBlockOffset(listEnd);
        AddSubBlock(SubBlock{listEnd, record.m_end, record.m_start});
    }
    return true;
}

bool KFbxFieldBlock::ParseBinary() {
    if (m_memory == nullptr && (m_stream == nullptr || !m_stream->IsOpen())) {
        return true;
    }
    if (m_parsed) {
        return Fail(m_startOffset, "block parsed twice");
    }
    m_parsed = true;
    if (m_startOffset < 0 || m_startOffset > m_endLimit) {
        return Fail(m_startOffset, "block starts outside its enclosing record");
    }
    if (m_memory != nullptr && m_fieldCount == 0) {
        return ParseLevelInPlace();
    }
    // The root's list serves every block under it: one level is parsed at a time.
    KFbxFieldBlock* root = this;
    while (root->m_parent != nullptr) {
        root = root->m_parent;
    }
    std::vector<RecordHeader>& records = root->m_levelRecords;
    records.clear();
    int64_t nullOffset = m_startOffset;
    if (!WalkLevel(&records, &nullOffset)) {
        return false;
    }
    m_levelEnd = nullOffset + static_cast<int64_t>(KFbxBinaryFormat::kNullRecordSize);
    PrepareBuffer(nullOffset - m_startOffset + 1);
    bool damaged = false;
    for (const RecordHeader& record : records) {
        if (!ReadRecord(record, NewRecord(records.size()), &damaged)) {
            return false;
        }
    }
    return !damaged;
}

bool KFbxFieldBlock::ParseLevelInPlace() {
    // Each record is read right after its header, while its bytes are at hand, instead of in a
    // second pass over a list of the level's headers. The outcome is the two passes': a fault in
    // the headers leaves the level empty and is the fault kept, even after a record's; after a
    // record that cannot be read, only the headers are walked on.
    const char* errorText = m_errorText;
    int64_t errorOffset = m_errorOffset;
    int64_t position = m_startOffset;
    bool damaged = false;
    bool stopped = false;
    RecordHeader header{};
    m_recordsCounted = CountRecordsInPlace();
    for (;;) {
        if (!stopped && ReadRecordHeaderInPlace(position, &header)) {
            // The usual record: well formed and in memory.
            ReadRecordInPlace(header, &damaged);
            position = header.m_end;
            continue;
        }
        const char* textBefore = m_errorText;
        int64_t offsetBefore = m_errorOffset;
        bool read = ReadRecordHeader(position, m_endLimit, &header);
        if (m_dataEnd >= 0 && !stopped && (!read || header.m_end > m_dataEnd) && ReadCutRecord(position, &damaged)) {
            // The file ends inside this level: what lies before is whole and kept, and the header
            // that could not be read is no fault of the records.
            m_errorText = textBefore;
            m_errorOffset = offsetBefore;
            return !damaged;
        }
        if (!read) {
            if (damaged || stopped) {
                // Reported again over the record's fault, as if no record had been read.
                m_errorText = errorText;
                m_errorOffset = errorOffset;
                (void)ReadRecordHeader(position, m_endLimit, &header);
            }
            EmptyRecords();
            return false;
        }
        if (header.m_end == 0) {
            m_levelEnd = position + static_cast<int64_t>(KFbxBinaryFormat::kNullRecordSize);
            return !damaged && !stopped;
        }
        if (!stopped) {
            if (header.m_end <= m_memorySize) {
                ReadRecordInPlace(header, &damaged);
            } else if (!ReadRecord(header, NewRecord(0), &damaged)) {
                stopped = true;
            }
        }
        position = header.m_end;
    }
}

namespace {

// The records from `position` on whose end offsets lead on within `limit` (one loop per byte
// order, so that the order is not asked per record).
template <bool kSwap>
size_t CountChainedRecords(const char* memory, int64_t position, int64_t limit) {
    constexpr int64_t kHeaderSize = static_cast<int64_t>(KFbxBinaryFormat::kRecordHeaderSize);
    size_t count = 0;
    while (position >= 0 && limit - position >= kHeaderSize) {
        const int64_t end = detail::KFbxByteCursor::DecodeU32(memory + position + KFbxBinaryFormat::kEndOffsetField, kSwap);
        if (end <= position || end > limit) {
            break;  // the null record, or one the parse looks at more closely
        }
        position = end;
        ++count;
    }
    return count;
}

}  // namespace

size_t KFbxFieldBlock::CountRecordsInPlace() const {
    const int64_t limit = std::min(m_endLimit, m_memorySize);
    return m_swap ? CountChainedRecords<true>(m_memory, m_startOffset, limit)
                  : CountChainedRecords<false>(m_memory, m_startOffset, limit);
}

bool KFbxFieldBlock::ReadCutRecord(int64_t position, bool* damaged) {
    constexpr int64_t kHeaderSize = static_cast<int64_t>(KFbxBinaryFormat::kRecordHeaderSize);
    const int64_t dataEnd = std::min(m_dataEnd, m_memorySize);
    if (position < 0 || position > dataEnd) {
        return false;
    }
    if (dataEnd - position < kHeaderSize) {
        return NoteCut(position, nullptr, 0,
                       position == dataEnd ? "the file ends before the null record that closes the level"
                                           : "record header cut short by the end of the file");
    }
    const char* bytes = m_memory + position;
    RecordHeader header{};
    header.m_start = position;
    header.m_end = detail::KFbxByteCursor::DecodeU32(bytes + KFbxBinaryFormat::kEndOffsetField, m_swap);
    header.m_valueCount = detail::KFbxByteCursor::DecodeU32(bytes + KFbxBinaryFormat::kValueCountField, m_swap);
    header.m_listLength = detail::KFbxByteCursor::DecodeU32(bytes + KFbxBinaryFormat::kValueListLengthField, m_swap);
    header.m_nameLength = static_cast<unsigned char>(bytes[KFbxBinaryFormat::kNameLengthField]);
    // Only a record that the file's end cuts: one that would still end inside its enclosing
    // record, had the file gone on (a level of a record that ends before the file does has
    // nothing cut), and whose own header holds together.
    if (header.m_end <= dataEnd || (header.m_end > m_endLimit && (m_endLimit > dataEnd || m_enclosingRecord >= 0)) ||
        kHeaderSize + header.m_nameLength + int64_t{header.m_listLength} > header.m_end - position) {
        return false;
    }
    const int64_t nameEnd = position + kHeaderSize + header.m_nameLength;
    const int64_t nameBytes = std::min(nameEnd, dataEnd) - position - kHeaderSize;
    if (header.m_nameLength == 0 || !IsWordName(bytes + kHeaderSize, static_cast<size_t>(nameBytes))) {
        return false;
    }
    if (nameEnd + header.m_listLength <= dataEnd) {
        // Its values are whole: the record is kept, its nested records read as far as they go.
        ReadRecordInPlace(header, damaged);
    }
    const bool named = nameEnd <= dataEnd;
    return NoteCut(position, named ? bytes + kHeaderSize : nullptr, named ? header.m_nameLength : 0,
                   "cut short by the end of the file");
}

bool KFbxFieldBlock::FindFirstField(const char* name, int64_t* position) {
    if (m_binary) {
        return FindFirstFieldBinary(name, position);
    }
    return FindFirstFieldAscii(name);
}

bool KFbxFieldBlock::FindFirstFieldBinary(const char* name, int64_t* position) {
    if (name == nullptr || m_stream == nullptr || (m_memory == nullptr && !m_stream->IsOpen())) {
        return false;
    }
    if (m_startOffset < 0 || m_startOffset > m_endLimit) {
        return false;
    }
    // Not finding the record is an answer, not a fault of the block: keep the error as it was.
    const char* errorText = m_errorText;
    int64_t errorOffset = m_errorOffset;
    RecordHeader header{};
    bool found = ReadRecordHeader(m_startOffset, m_endLimit, &header) && header.m_end != 0;
    m_errorText = errorText;
    m_errorOffset = errorOffset;
    if (!found) {
        return false;
    }
    char recordName[256];
    int64_t nameOffset = m_startOffset + static_cast<int64_t>(KFbxBinaryFormat::kRecordHeaderSize);
    if (!ReadBytes(nameOffset, recordName, header.m_nameLength)) {
        return false;
    }
    size_t nameLength = std::strlen(name);
    if (nameLength != header.m_nameLength || std::memcmp(recordName, name, nameLength) != 0) {
        return false;
    }
    int64_t nested = nameOffset + header.m_nameLength + header.m_listLength;
    if (nested >= header.m_end) {
        return false;
    }
    int64_t after = header.m_end;
    unsigned char next[KFbxBinaryFormat::kNullRecordSize];
    if (m_endLimit - after >= static_cast<int64_t>(sizeof next) && ReadBytes(after, next, sizeof next) &&
        detail::KFbxByteCursor::DecodeU32(next, m_swap) == 0) {
        after += static_cast<int64_t>(sizeof next);
    }
    m_enclosingRecord = m_startOffset;
    m_startOffset = nested;
    m_endLimit = header.m_end;
    if (position != nullptr) {
        *position = after;
    }
    return true;
}

KFbxFieldBlock* KFbxFieldBlock::CreateChild(int64_t offset) {
    if (m_depth >= KFbxBinaryFormat::kMaxDepth) {
        return nullptr;
    }
    KFbxFieldBlock* child = nullptr;
    if (m_memory != nullptr && m_child != nullptr) {
        // Blocks from memory are entered by the thousand: the last one's room is reused, once
        // what no reader entered under it is checked.
        m_childActive = false;
        child = m_child.get();
        child->CheckUnreadBlocks();
        child->Recycle(offset);
    } else {
        DestroyChild();
        m_child = std::make_unique<KFbxFieldBlock>(m_stream, offset, m_binary, m_swap);
        child = m_child.get();
    }
    // Records were met in file order, so their sub-block offsets are sorted.
    auto found = std::lower_bound(m_subBlocks.begin(), m_subBlocks.end(), offset,
                                  [](const SubBlock& block, int64_t at) { return block.m_offset < at; });
    const bool enclosed = found != m_subBlocks.end() && found->m_offset == offset;
    child->m_memory = m_memory;
    child->m_memorySize = m_memorySize;
    child->m_dataEnd = m_memory != nullptr ? m_dataEnd : -1;
    child->m_blockEnds = m_blockEnds;
    child->m_parent = this;
    child->m_depth = m_depth + 1;
    child->m_endLimit = enclosed ? found->m_end : m_endLimit;
    child->m_enclosingRecord = enclosed ? found->m_record : -1;
    if (enclosed) {
        found->m_entered = true;
    }
    // Under a checked level every block was checked whole.
    child->m_unreadChecked = m_unreadChecked;
    if (m_buffer != nullptr) {
        child->m_buffer = m_buffer + m_used;
        child->m_capacity = m_capacity - m_used;
        child->m_sharesParentBuffer = true;
    }
    m_childActive = true;
    return child;
}

void KFbxFieldBlock::DestroyChild() {
    m_childActive = false;
    if (m_memory == nullptr && m_child != nullptr) {
        m_child->CheckUnreadBlocks();  // its records go with it
        m_child.reset();
    }
}

void KFbxFieldBlock::ReleaseChild() {
    DestroyChild();
    if (m_child == nullptr) {
        return;
    }
    m_child->CheckUnreadBlocks();  // their records go
    for (KFbxFieldBlock* block = m_child.get(); block != nullptr; block = block->m_child.get()) {
        block->m_childActive = false;
        block->m_parsed = false;
        block->EmptyRecords();
        block->GiveBackLongLevel(kKeptPastTopLevel);
    }
}

KFbxFieldBlock* KFbxFieldBlock::Root() {
    KFbxFieldBlock* root = this;
    while (root->m_parent != nullptr) {
        root = root->m_parent;
    }
    return root;
}

void KFbxFieldBlock::CheckUnreadBlocks() {
    // The children kept are blocks of this level, each checked before its parent, whose records
    // it would go with. Under a checked block every block is checked: the chain stops there.
    KFbxFieldBlock* deepest = this;
    while (!deepest->m_unreadChecked && deepest->m_child != nullptr && !deepest->m_child->m_unreadChecked) {
        deepest = deepest->m_child.get();
    }
    for (KFbxFieldBlock* block = deepest;; block = block->m_parent) {
        block->CheckOwnUnreadBlocks();
        if (block == this) {
            break;
        }
    }
}

void KFbxFieldBlock::CheckOwnUnreadBlocks() {
    if (m_unreadChecked) {
        return;
    }
    m_unreadChecked = true;
    if (m_memory == nullptr && (m_stream == nullptr || !m_stream->IsOpen())) {
        return;
    }
    KFbxFieldBlock* root = Root();
    const int64_t position = m_memory == nullptr ? m_stream->Tell() : -1;
    // Blocks a reader entered need no check here: their parse looked at their level, and their
    // own child checks the rest. One scratch block serves the others (a check that finds nothing
    // leaves no fault, damage or name on it, and the first finding ends the walk).
    size_t k = 0;
    while (k < m_subBlocks.size() && m_subBlocks[k].m_entered) {
        ++k;
    }
    try {
        if (k < m_subBlocks.size() && root->m_unreadText == nullptr) {
            KFbxFieldBlock scratch(m_stream, m_subBlocks[k].m_offset, true, m_swap);
            for (; k < m_subBlocks.size() && root->m_unreadText == nullptr; ++k) {
                const SubBlock& block = m_subBlocks[k];
                if (!block.m_entered) {
                    CheckUnreadBlock(k, scratch);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // Only a record's name is copied; without room for it nothing is noted.
    }
    if (position >= 0) {
        m_stream->ClearError();
        (void)m_stream->SeekTo(position);
    }
}

void KFbxFieldBlock::CheckUnreadBlock(size_t k, KFbxFieldBlock& scratch) {
    const SubBlock& block = m_subBlocks[k];
    scratch.m_memory = m_memory;
    scratch.m_memorySize = m_memorySize;
    bool clean = m_depth < KFbxBinaryFormat::kMaxDepth;
    if (!clean) {
        scratch.NoteRecordDamage(block.m_record, kNestsTooDeep);
    } else {
        clean = scratch.CheckNestedRecords(block.m_offset, block.m_end, block.m_record, m_depth + 1);
    }
    if (!clean) {
        KFbxFieldBlock* root = Root();
        const bool fault = scratch.m_errorText != nullptr;
        root->m_unreadText = fault ? scratch.m_errorText : scratch.m_damageText;
        root->m_unreadOffset = fault ? scratch.m_errorOffset : scratch.m_damageOffset;
        const char* record = fault ? "" : scratch.GetDamageRecord();
        root->SetRecordName(&RecordNames::m_unread, record, std::strlen(record));
    }
}

bool KFbxFieldBlock::CheckNestedRecords(int64_t start, int64_t end, int64_t record, int depth) {
    // The levels open on the way down: where each goes on, where it ends, whose records it holds.
    struct Level {
        int64_t m_position;
        int64_t m_end;
        int64_t m_record;
    };
    Level levels[KFbxBinaryFormat::kMaxDepth + 1];
    int top = 0;
    levels[0] = Level{start, end, record};
    constexpr int64_t kHeaderSize = static_cast<int64_t>(KFbxBinaryFormat::kRecordHeaderSize);
    RecordHeader header{};
    while (top >= 0) {
        Level& level = levels[top];
        // The usual record, well formed and in memory, is read where it lies; any other (the null
        // record too) is left to the full read, which tells what is wrong with it.
        const bool usual =
            m_memory != nullptr && ReadRecordHeaderInPlace(level.m_position, &header) && header.m_end <= level.m_end;
        if (!usual && (!ReadRecordHeader(level.m_position, level.m_end, &header) || m_damageText != nullptr)) {
            return false;
        }
        if (header.m_end == 0) {
            // The null record closes the level where its enclosing record ends.
            if (level.m_position + static_cast<int64_t>(KFbxBinaryFormat::kNullRecordSize) != level.m_end) {
                NoteRecordDamage(level.m_record, kEarlyLevelEnd);
                return false;
            }
            --top;
            continue;
        }
        if (!CheckRecordValues(header)) {
            return false;
        }
        level.m_position = header.m_end;
        const int64_t nested = header.m_start + kHeaderSize + header.m_nameLength + int64_t{header.m_listLength};
        if (nested < header.m_end) {
            if (depth + top >= KFbxBinaryFormat::kMaxDepth) {
                NoteRecordDamage(header.m_start, kNestsTooDeep);
                return false;
            }
            levels[++top] = Level{nested, header.m_end, header.m_start};
        }
    }
    return true;
}

bool KFbxFieldBlock::CheckRecordValues(const RecordHeader& header) {
    const int64_t listStart = header.m_start + static_cast<int64_t>(KFbxBinaryFormat::kRecordHeaderSize) +
                              header.m_nameLength;
    uint32_t whole = 0;
    uint32_t end = 0;
    if (header.m_valueCount != 0) {
        if (const char* fault = ValueCountFault(header)) {
            return Fail(header.m_start, fault);
        }
        const uint32_t fits = header.m_listLength / KFbxBinaryFormat::kSmallestValueSize;
        const uint32_t wanted = header.m_valueCount < fits ? header.m_valueCount : fits;
        if (!CountListValues(listStart, header.m_listLength, wanted, &whole, &end)) {
            return Fail(listStart, kListPastData);
        }
        if (whole == header.m_valueCount && !header.m_listCut) {
            if (end == header.m_listLength) {
                return true;  // the usual record
            }
            NoteRecordDamage(header.m_start, kValuesEndEarly);
            return false;
        }
    } else if (!header.m_listCut) {
        return true;
    }
    // What the parse makes of a list that holds less than it claims (TakeShortValues).
    const bool rest = end < header.m_listLength;
    if (header.m_listCut && rest) {
        return Fail(header.m_start, kListPastRecord);
    }
    unsigned char code = 0;
    if (rest && ReadBytes(listStart + end, &code, 1) && detail::kValueCodes.m_bytes[code] == detail::kUnknownCode) {
        return Fail(listStart, kBadValueList);
    }
    NoteRecordDamage(header.m_start, kFewerValues);
    return false;
}

bool KFbxFieldBlock::CountListValues(int64_t listStart, uint32_t length, uint32_t count, uint32_t* whole,
                                     uint32_t* end) {
    *whole = 0;
    *end = 0;
    if (m_memory != nullptr) {
        if (listStart < 0 || listStart > m_memorySize || static_cast<int64_t>(length) > m_memorySize - listStart) {
            return false;
        }
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(m_memory + listStart);
        *whole = m_swap ? detail::CountWholeValues<true>(bytes, length, count, end)
                        : detail::CountWholeValues<false>(bytes, length, count, end);
        return true;
    }
    // Through the stream, a piece at a time: a value that runs past a piece is counted again from
    // the next one's start, and one longer than a piece (a long text) is stepped over whole.
    unsigned char piece[4096];
    uint32_t position = 0;
    while (*whole < count && position < length) {
        const uint32_t size = std::min<uint32_t>(sizeof piece, length - position);
        if (!ReadBytes(listStart + position, piece, size)) {
            return false;
        }
        uint32_t at = 0;
        uint32_t walked = m_swap ? detail::CountWholeValues<true>(piece, size, count - *whole, &at)
                                 : detail::CountWholeValues<false>(piece, size, count - *whole, &at);
        if (walked == 0) {
            uint64_t valueBytes = detail::kValueCodes.m_bytes[piece[0]];
            if (valueBytes == detail::kLengthPrefixed) {
                // A piece shorter than a length prefix is the list's last bytes: the value is cut.
                valueBytes = size >= 5 ? 5 + uint64_t{detail::KFbxByteCursor::DecodeU32(piece + 1, m_swap)}
                                       : uint64_t{detail::kUnknownCode};
            }
            if (valueBytes > length - position) {
                break;  // cut short, or no value at all
            }
            at = static_cast<uint32_t>(valueBytes);
            walked = 1;
        }
        *whole += walked;
        position += at;
    }
    *end = position;
    return true;
}

void KFbxFieldBlock::Recycle(int64_t startOffset) {
    // Nothing here allocates: fields and records are emptied where they are.
    m_childActive = false;
    m_startOffset = startOffset;
    m_endLimit = kNoLimit;
    m_parsed = false;
    EmptyRecords();
    GiveBackLongLevel(kKeptRecords);
    m_currentField = -1;
    m_levelRecords.clear();
    m_levelEnd = -1;
    m_enclosingRecord = -1;
    ClearFaults();
}

bool KFbxFieldBlock::RecycleAsRoot(int64_t startOffset) {
    if (!m_binary || m_memory == nullptr || m_parent != nullptr || m_buffer != nullptr) {
        return false;
    }
    for (KFbxFieldBlock* block = m_child.get(); block != nullptr; block = block->m_child.get()) {
        block->m_unreadChecked = true;
    }
    Recycle(startOffset);
    m_memory = nullptr;
    m_memorySize = 0;
    m_dataEnd = -1;
    m_unreadChecked = false;
    m_unreadText = nullptr;
    m_unreadOffset = -1;
    if (m_recordNames) {
        m_recordNames->m_unread.clear();
    }
    return true;
}

void KFbxFieldBlock::GiveBackLongLevel(size_t kept) {
    size_t keptRecords = 0;
    RecordChunk** link = &m_firstChunk;
    while (*link != nullptr && keptRecords + (*link)->m_size <= kept) {
        keptRecords += (*link)->m_size;
        link = &(*link)->m_next;
    }
    RecordChunk::FreeFrom(*link);
    *link = nullptr;
}

KFbxFieldBlock::RecordChunk* KFbxFieldBlock::RecordChunk::Make(size_t size) {
    static_assert(sizeof(RecordChunk) % alignof(KFbxFieldValues) == 0, "the records follow the header aligned");
    // Arrays hold at most a few thousand records: the byte count cannot overflow.
    auto* chunk = new (::operator new(sizeof(RecordChunk) + size * sizeof(KFbxFieldValues))) RecordChunk{nullptr, size};
    for (size_t k = 0; k < size; ++k) {
        new (chunk->Records() + k) KFbxFieldValues();
    }
    return chunk;
}

void KFbxFieldBlock::RecordChunk::FreeFrom(RecordChunk* chunk) {
    while (chunk != nullptr) {
        RecordChunk* next = chunk->m_next;
        for (size_t k = 0; k < chunk->m_size; ++k) {
            chunk->Records()[k].~KFbxFieldValues();
        }
        chunk->~RecordChunk();
        ::operator delete(chunk);
        chunk = next;
    }
}

void KFbxFieldBlock::EmptyRecords() {
    // The fields stay, emptied, with their names: the next level of a reused block usually has
    // the same names in the same order, which then cost no new field, name or sort.
    for (size_t k = 0; k < m_fieldCount; ++k) {
        m_slots[k].m_field.Clear();
    }
    if (!m_keptNamesMatch) {
        m_distinctNames = m_fieldCount;  // the names this parse met; those after them may repeat them
    }
    m_fieldCount = 0;
    m_keptNamesMatch = true;
    m_idTable.clear();
    m_lastField = SIZE_MAX;
    m_sortedStale = !m_sorted.empty();
    m_chunkInUse = nullptr;
    m_chunkSize = 0;
    m_chunkUsed = 0;
    m_recordsCounted = 0;
    m_recordsTaken = 0;
    m_room.m_texts.Reset();
    m_room.m_tokens.Reset();
    m_subBlocks.clear();
}

KFbxField* KFbxFieldBlock::AddFieldInstance(const char* name) {
    return name != nullptr ? AddFieldInstance(name, std::strlen(name)) : nullptr;
}

KFbxField* KFbxFieldBlock::AddFieldInstance(const char* name, size_t length) {
    KFbxField* field = FindOrAddField(name, length);
    if (field == nullptr) {
        return nullptr;
    }
    // A record taken but not linked (the field's list failed to grow) is only unused room.
    field->AddInstance(NewRecord(1, name));
    return field;
}

void KFbxFieldBlock::GiveBackUnusedRoom() {
    RecordChunk*& unused = m_chunkInUse != nullptr ? m_chunkInUse->m_next : m_firstChunk;
    RecordChunk::FreeFrom(unused);
    unused = nullptr;
    m_room.m_tokens.ShrinkToFit();
}

void KFbxFieldBlock::StartRecordChunk(size_t expected, const char* name) {
    // Records live in a few arrays per block, not one allocation each; a level whose size is
    // known gets one array of that size.
    m_recordsTaken += m_chunkUsed;
    RecordChunk*& next = m_chunkInUse != nullptr ? m_chunkInUse->m_next : m_firstChunk;
    if (next == nullptr) {
        if (name != nullptr) {
            ExpectAsciiRecords(name);
        }
        if (m_recordsCounted > m_recordsTaken) {
            expected = std::max(expected, m_recordsCounted - m_recordsTaken);
        }
        // A level whose records were counted gets room for them (in arrays of at most 1,024, so
        // that a count the parse does not bear out costs little), the others room that grows.
        constexpr size_t kLargestChunk = 1024;
        size_t size = expected >= 2 ? std::min(expected, kLargestChunk)
                                    : std::max<size_t>(std::min(m_chunkSize * 2, kLargestChunk), 8);
        if (m_recordsTaken < kKeptRecords) {
            // At least as many as the arrays before it, up to what a reused block keeps: a block
            // that meets longer and longer levels doubles its room a few times rather than adding
            // an array for each level's few records past the last one's.
            size = std::max(size, std::min(m_recordsTaken, kKeptRecords - m_recordsTaken));
        }
        next = RecordChunk::Make(size);
    }
    m_chunkInUse = next;
    m_chunkSize = next->m_size;
    m_chunkRecords = next->Records();
    m_chunkUsed = 0;
}

KFbxField* KFbxFieldBlock::FindOrAddField(const char* name, size_t length) {
    if (name == nullptr) {
        return nullptr;
    }
    // Records of one name often follow each other, written the same way. A kept name holds no
    // zero byte, so bytes equal to it up to `length` need no search for one.
    if (m_lastField < m_fieldCount && m_slots[m_lastField].m_nameLength == length &&
        SameBytes(name, SlotName(m_lastField), length)) {
        return &m_slots[m_lastField].m_field;
    }
    // A reused block's next new name is usually the one its last parse met next. While no kept
    // name was changed, that name is none of the fields' so far (the kept names that one parse
    // left differ even with letter case ignored), so bytes equal to it make a new field.
    size_t next = m_fieldCount;
    if (m_keptNamesMatch && next < m_distinctNames && next < kLinearLookupLimit &&
        m_slots[next].m_nameLength == length && SameBytes(name, SlotName(next), length)) {
        m_fieldCount = next + 1;
        m_sortedStale = true;
        m_lastField = next;
        return &m_slots[next].m_field;
    }
    return FindOrAddOtherField(name, length);
}

KFbxField* KFbxFieldBlock::FindOrAddOtherField(const char* name, size_t length) {
    const KFbxFieldName key(name, strnlen(name, length));
    length = key.GetLength();
    int found = FindSlot(key);
    if (found >= 0) {
        m_lastField = static_cast<size_t>(found);
        return &m_slots[m_lastField].m_field;
    }
    // A new field. Nothing is linked before everything that may fail to allocate has been made,
    // so a failed allocation leaves the block's fields as they were.
    size_t index = m_fieldCount;
    if (index >= kLinearLookupLimit && (m_idTable.empty() || (index + 1) * 2 > m_idTable.size())) {
        // Many names (a hostile level can hold thousands): looked up through the table from here on.
        BuildIdTable(index + 1);
    }
    if (index < m_slots.size()) {
        // The last parse's field at this place, emptied: taken again, with its name when that is
        // the same (the sorted index of those names then still holds).
        FieldSlot& kept = m_slots[index];
        if (kept.m_nameLength != length || !SameBytes(name, SlotName(index), length)) {
            m_sortedReusable = false;
            m_keptNamesMatch = false;
            if (length <= kept.m_nameLength) {
                // Written over the old name, whose room past it is left unused.
                char* place = m_names.data() + kept.m_nameAt;
                std::memcpy(place, name, length);
                place[length] = '\0';
                m_nameWaste += kept.m_nameLength - length;
            } else {
                kept.m_nameAt = AppendName(name, length, index);
            }
            kept.m_nameLength = static_cast<uint32_t>(length);
            kept.m_id = key.GetId();
        }
    } else {
        // A level holds no more names than records: one whose records were counted (binary, from
        // memory) makes room for no more fields than it can have.
        const size_t first = m_recordsCounted != 0 ? std::min(m_recordsCounted, kFirstFields) : kFirstFields;
        if (m_slots.size() == m_slots.capacity()) {
            m_slots.reserve(std::max<size_t>(m_slots.size() * 2, first));
        }
        const size_t at = AppendName(name, length, SIZE_MAX);
        // The names may move: a sorted index pointing at them is built again.
        m_sortedReusable = false;
        m_keptNamesMatch = false;
        FieldSlot& slot = m_slots.emplace_back();  // the room is there: nothing throws
        slot.m_nameAt = at;
        slot.m_id = key.GetId();
        slot.m_nameLength = static_cast<uint32_t>(length);
    }
    if (!m_idTable.empty()) {
        EnterSlot(&m_idTable, TableHash(name, length, m_tableSeed), index);
    }
    m_fieldCount = index + 1;
    m_sortedStale = true;
    m_lastField = index;
    return &m_slots[index].m_field;
}

size_t KFbxFieldBlock::AppendName(const char* name, size_t length, size_t skip) {
    const size_t dropped = skip < m_slots.size() ? size_t{m_slots[skip].m_nameLength} + 1 : 0;
    size_t waste = m_nameWaste + dropped;
    if (length + 1 > m_names.capacity() - m_names.size()) {
        const size_t live = m_names.size() - waste;
        std::vector<char> names;
        names.reserve(std::max<size_t>((live + length + 1) * 2, kFirstFields * 32));  // may throw, nothing changed yet
        if (waste > live) {
            // Mostly names replaced since: the live ones are moved into the new array alone.
            for (size_t k = 0; k < m_slots.size(); ++k) {
                if (k != skip) {
                    const char* old = SlotName(k);
                    m_slots[k].m_nameAt = names.size();
                    names.insert(names.end(), old, old + m_slots[k].m_nameLength + 1);
                }
            }
            waste = 0;
        } else {
            names.insert(names.end(), m_names.begin(), m_names.end());
        }
        m_names.swap(names);
    }
    const size_t at = m_names.size();
    m_names.insert(m_names.end(), name, name + length);
    m_names.push_back('\0');
    m_nameWaste = waste;
    return at;
}

void KFbxFieldBlock::BuildIdTable(size_t count) {
    size_t size = 64;
    while (size < count * 4) {
        size *= 2;
    }
    std::vector<uint32_t> table(size, 0);  // may throw, nothing changed yet
    // Seeded by where the block and the new table lie (mixed): nothing a file can know beforehand.
    m_tableSeed = TableHash(nullptr, 0,
                            (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)) << 16) ^
                                static_cast<uint64_t>(reinterpret_cast<uintptr_t>(table.data())));
    for (size_t k = 0; k < m_fieldCount; ++k) {
        EnterSlot(&table, TableHash(SlotName(k), m_slots[k].m_nameLength, m_tableSeed), k);
    }
    m_idTable.swap(table);
}

bool KFbxFieldBlock::SlotHasName(size_t slot, const KFbxFieldName& name) const {
    return SameFoldedName(name.GetText(), name.GetLength(), SlotName(slot), m_slots[slot].m_nameLength);
}

int KFbxFieldBlock::FindSlot(const KFbxFieldName& name) const {
    const uint32_t id = name.GetId();
    if (m_idTable.empty()) {
        for (size_t k = 0; k < m_fieldCount; ++k) {
            if (m_slots[k].m_id == id && SlotHasName(k, name)) {
                return static_cast<int>(k);
            }
        }
        return -1;
    }
    size_t mask = m_idTable.size() - 1;
    size_t first = static_cast<size_t>(TableHash(name.GetText(), name.GetLength(), m_tableSeed)) & mask;
    for (size_t entry = first; m_idTable[entry] != 0; entry = (entry + 1) & mask) {
        size_t slot = m_idTable[entry] - 1;
        if (m_slots[slot].m_id == id && SlotHasName(slot, name)) {
            return static_cast<int>(slot);
        }
    }
    return -1;
}

int KFbxFieldBlock::FirstSortedSlot() const {
    if (!m_sortedStale && !m_sorted.empty()) {
        return static_cast<int>(m_sorted[0].m_slot);
    }
    int first = -1;
    for (size_t k = 0; k < m_fieldCount; ++k) {
        if (first < 0 || detail::CompareNoCaseAscii(SlotName(k), SlotName(static_cast<size_t>(first))) < 0) {
            first = static_cast<int>(k);
        }
    }
    return first;
}

const char* KFbxFieldBlock::GetCurrentFieldName() {
    int slot = m_currentField >= 0 ? m_currentField : FirstSortedSlot();
    return slot >= 0 && static_cast<size_t>(slot) < m_fieldCount ? SlotName(static_cast<size_t>(slot))
                                                                   : nullptr;
}

int KFbxFieldBlock::Rewind() {
    DestroyChild();
    m_currentField = -1;
    for (size_t k = 0; k < m_fieldCount; ++k) {
        m_slots[k].m_field.Rewind();
    }
    return GetFieldCount();
}

void KFbxFieldBlock::BuildSortedIndex() {
    // Built on demand, once per block: names are pointed to, not copied. A reused block whose
    // fields came back with the same names in the same order keeps its last index; otherwise it
    // sorts in the room of its last index, or one allocation, the old index kept if it fails.
    if (m_sortedReusable && m_sorted.size() == m_fieldCount) {
        m_sortedStale = false;
        return;
    }
    std::vector<SortedField> sorted;
    std::vector<SortedField>& target = m_sorted.capacity() >= m_fieldCount ? m_sorted : sorted;
    target.resize(m_fieldCount);
    for (size_t k = 0; k < target.size(); ++k) {
        target[k] = SortedField{SlotName(k), k};
    }
    std::sort(target.begin(), target.end(), [](const SortedField& a, const SortedField& b) {
        return detail::CompareNoCaseAscii(a.m_name, b.m_name) < 0;  // the sorted name index's order
    });
    if (&target == &sorted) {
        m_sorted.swap(sorted);
    }
    m_sortedStale = false;
    m_sortedReusable = true;
}

const char* KFbxFieldBlock::GetFieldName(int index) {
    SortFields();
    if (index < 0 || static_cast<size_t>(index) >= m_sorted.size()) {
        return nullptr;
    }
    return m_sorted[static_cast<size_t>(index)].m_name;
}

KFbxField* KFbxFieldBlock::FindField(const char* name, int* index) {
    if (index != nullptr) {
        *index = -1;
    }
    if (name == nullptr) {
        return nullptr;
    }
    int slot = FindSlot(KFbxFieldName::OfText(name));
    if (slot < 0) {
        return nullptr;
    }
    if (index != nullptr) {
        SortFields();
        for (size_t k = 0; k < m_sorted.size(); ++k) {
            if (m_sorted[k].m_slot == static_cast<size_t>(slot)) {
                *index = static_cast<int>(k);
            }
        }
    }
    return &m_slots[static_cast<size_t>(slot)].m_field;
}

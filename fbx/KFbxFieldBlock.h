// One parsed scope of an FBX file: its fields by name, read one level of records at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fbx/KFbxField.h"
#include "fbx/KFbxFieldName.h"

class KStreamWrapper;

/// One level of a file's record tree: the fields of the records that start at the block's start
/// offset, looked up by name ignoring letter case and indexed in the sorted order of their names
/// (letters compared as lower case). Nested records stay in the file until a reader enters them
/// through a child block (`CreateChild`), which shares its parent's value buffer.
///
/// Binary blocks are parsed here; ASCII blocks by the ASCII scope reader (`ParseAscii`,
/// `FindFirstFieldAscii`, which fill the block through `AddFieldInstance`,
/// `KFbxFieldValues::AddAsciiValue` and `KFbxFieldValues::SetSubBlockOffset`).
///
/// A binary walk never leaves its bounds: every record ends after its start and within the end
/// limit (the enclosing record's end for a child block, the section's end or the end of the
/// data for a root block), and value lists are checked against their record before anything is
/// allocated or read. A malformed level fails `Parse`; `GetErrorText` and `GetErrorOffset` then
/// tell the first fault and its file offset.
class KFbxFieldBlock {
public:
    /// No end limit: a root block's records may run to the end of the data.
    static constexpr int64_t kNoLimit = INT64_MAX;

    /// A block over `stream` (not owned) whose first record (binary) or scope text (ASCII)
    /// begins at `startOffset`. `swap` is set when the file's numbers are big-endian.
    KFbxFieldBlock(KStreamWrapper* stream, int64_t startOffset, bool binary, bool swap);
    /// Deletes the child, an owned buffer, every field and the map.
    ~KFbxFieldBlock();

    /// Binary: parse from the `size` bytes at `data` (the whole file, offsets as in the file;
    /// the caller keeps them alive and unchanged while this block and its children live) rather
    /// than through the stream. Value lists are then read where they lie, never copied; children
    /// created later parse from the same bytes.
    void SetMemory(const char* data, int64_t size);

    /// Binary, a root block that parsed from memory and whose section is done with: back to a root
    /// block at `startOffset` with nothing parsed and no memory set, keeping its room and the
    /// blocks kept under it (no longer checked: their records are another section's), so that the
    /// next section's root costs no new room. False, nothing changed, for any other block.
    bool RecycleAsRoot(int64_t startOffset);

    KFbxFieldBlock(const KFbxFieldBlock&) = delete;
    KFbxFieldBlock& operator=(const KFbxFieldBlock&) = delete;

    /// Reads one level of records (binary) or one scope (ASCII) from the start offset and fills
    /// the fields. Succeeds with no fields when the stream is not open. False for a malformed
    /// binary level: a record that is cut short, ends before its start or beyond the end
    /// limit, a level without its closing null record, value lists longer than their record or
    /// than the buffer, counts the list could not hold, unknown type codes or values cut short.
    /// The fields read before the fault stay in the block. Damage that the parse reads past is
    /// told by `IsDamaged`. Called once per block.
    bool Parse();

    /// True when the block's first record is named exactly `name` (letter case included) and
    /// has nested records; the start offset then moves to the first nested record and the end
    /// limit to the record's end. `position` (binary only; may be null) receives the offset
    /// after the record, after a null record that directly follows it. False, with nothing
    /// changed, otherwise.
    bool FindFirstField(const char* name, int64_t* position);
    /// The binary form of `FindFirstField`.
    bool FindFirstFieldBinary(const char* name, int64_t* position);

    /// The ASCII forms, defined with the ASCII scope reader (fbx/KFbxFieldBlockAscii.cpp).
    /// `ParseAscii` fills the block from its scope text; `FindFirstFieldAscii` moves the start
    /// offset to the sub-block of the scope's first field when that field is `name`.
    bool ParseAscii();
    bool FindFirstFieldAscii(const char* name);

    /// A block over the same stream at `offset`, with the same flags, owned by this block
    /// (replacing a previous child). A binary child whose offset is the sub-block of one of this
    /// block's records is bounded by that record's end (else by this block's end limit) and
    /// keeps its value lists in this block's buffer after this block's own. Null past the
    /// nesting limit (`KFbxBinaryFormat::kMaxDepth`) or when memory runs out.
    KFbxFieldBlock* CreateChild(int64_t offset);
    /// Deletes the child and its children, first checking what no reader entered under them
    /// (`CheckUnreadBlocks`). A block that reads from memory keeps the child object, checked and
    /// emptied when it is next created, so that its arrays are filled again instead of
    /// allocated anew; it is no longer the child.
    void DestroyChild();
    /// DestroyChild that, for a block from memory, also empties the child and the blocks kept
    /// under it and gives back their records' and texts' room (the block objects, their fields'
    /// names and the room of a few dozen records each stay, for the blocks parsed next): for a
    /// reader done with a top-level block.
    void ReleaseChild();
    /// The child made by the last `CreateChild`; null when there is none or it was destroyed.
    KFbxFieldBlock* GetChild() const { return m_childActive ? m_child.get() : nullptr; }
    /// True when the block parses the file's bytes in memory (`SetMemory`).
    bool ReadsFromMemory() const { return m_memory != nullptr; }
    KFbxFieldBlock* GetParent() const { return m_parent; }
    /// 0 for a root block, the parent's depth + 1 for a child.
    int GetDepth() const { return m_depth; }

    /// Finds the field named `name` (ignoring letter case) or creates an empty one, then
    /// appends a new empty instance to it; returns the field. Null for a null name. Names are
    /// texts up to their first zero byte. A failed allocation throws `std::bad_alloc` and leaves
    /// the block as it was.
    KFbxField* AddFieldInstance(const char* name);
    /// The same for the `length` bytes at `name` (up to a zero byte among them).
    KFbxField* AddFieldInstance(const char* name, size_t length);

    /// Drops the child; current field index and every field's instance counters to 0. Returns
    /// the field count.
    int Rewind();

    /// Number of fields (distinct names).
    int GetFieldCount() const { return static_cast<int>(m_fieldCount); }
    /// The field at sorted position `index`; null out of range. Builds the sorted name index.
    KFbxField* GetField(int index) {
        SortFields();
        return index >= 0 && static_cast<size_t>(index) < m_sorted.size()
                   ? &m_slots[m_sorted[static_cast<size_t>(index)].m_slot].m_field
                   : nullptr;
    }
    /// True when the sorted name index is up to date: the questions by index then allocate nothing.
    bool HasSortedIndex() const { return !m_sortedStale; }
    /// Builds the sorted name index, which only the questions by sorted position use, when fields
    /// were added since it was last built. A failed allocation throws `std::bad_alloc` and leaves
    /// the old index.
    void SortFields() {
        if (!HasSortedIndex()) {
            BuildSortedIndex();
        }
    }
    /// The name of the field at sorted position `index` as first met; null out of range.
    const char* GetFieldName(int index);
    /// The field named `name` (ignoring letter case) and, when `index` is given, its sorted
    /// position through it (-1 when absent; asking for it builds the sorted name index); null
    /// when absent.
    KFbxField* FindField(const char* name, int* index = nullptr);

    /// Fields by slot: the order in which the level first met their names. The slot of the field
    /// named `name` (ignoring letter case); -1 when absent. Allocates nothing.
    int FindSlot(const KFbxFieldName& name) const;
    /// The field at slot `slot` (0 to the field count - 1).
    KFbxField* GetSlotField(int slot) { return &m_slots[static_cast<size_t>(slot)].m_field; }
    /// The slot of the field at sorted position `index`, -1 out of range; the sorted name index
    /// must be up to date (`SortFields`).
    int GetSortedSlot(int index) const {
        return index >= 0 && static_cast<size_t>(index) < m_sorted.size()
                   ? static_cast<int>(m_sorted[static_cast<size_t>(index)].m_slot)
                   : -1;
    }

    /// The current field: the one at the current slot, or, after a parse or `Rewind` until a
    /// field is opened, the first in sorted order. Null when there is none.
    KFbxField* GetCurrentField() {
        // Inline: the read interface asks for the open field at every record it closes.
        if (m_currentField >= 0) {
            return static_cast<size_t>(m_currentField) < m_fieldCount
                       ? &m_slots[static_cast<size_t>(m_currentField)].m_field
                       : nullptr;
        }
        m_currentField = FirstSortedSlot();  // stays the current field until another is opened
        return m_currentField >= 0 ? &m_slots[static_cast<size_t>(m_currentField)].m_field : nullptr;
    }
    /// The name of the current field as first met; null when there is none.
    const char* GetCurrentFieldName();
    void SetCurrentSlot(int slot) { m_currentField = slot; }

    int64_t GetStartOffset() const { return m_startOffset; }
    void SetEndLimit(int64_t limit) { m_endLimit = limit; }
    bool IsBinary() const { return m_binary; }
    bool IsSwapped() const { return m_swap; }

    /// Binary: the offset right after the null record that closes this level (where a section's
    /// tail begins after its top level), once `Parse` has walked the level; -1 before or when the
    /// walk failed.
    int64_t GetLevelEnd() const { return m_levelEnd; }

    /// The first fault of the last `Parse` or null when there was none, and its file offset.
    const char* GetErrorText() const { return m_errorText; }
    int64_t GetErrorOffset() const { return m_errorOffset; }

    /// Binary, from memory: where the file's bytes end (a root block of the file's last section;
    /// its children take it on), -1 when no level is to be taken as cut short (the default). A
    /// level that the end of the file cuts short (a record header cut, a record running past the
    /// end, no null record) keeps its records before that place, and the cut record itself when
    /// its values are whole (its nested records then read as far as they go), and parses without
    /// a fault; the cut is told by `IsCutShort`. A record that runs past its enclosing record
    /// is a fault as before.
    void SetDataEnd(int64_t end) { m_dataEnd = end; }
    /// True when the last `Parse` found the level cut short by the end of the file (binary) or
    /// a block still open at the end of the text (ASCII, read from memory); the offset of the
    /// cut record (or of the open block's brace), what was cut, and the record's name ("" when
    /// it is not known).
    bool IsCutShort() const { return m_cutText != nullptr; }
    int64_t GetCutOffset() const { return m_cutOffset; }
    const char* GetCutText() const { return m_cutText; }
    const char* GetCutRecord() const { return m_recordNames ? m_recordNames->m_cut.c_str() : ""; }

    /// ASCII: the offset of the closing brace that ended the scope the last `Parse` read; -1
    /// when the scope ran to the end of the text.
    int64_t GetClosingBrace() const { return m_closingBrace; }

    /// Binary: true when the last `Parse` met damage that failed nothing and that it read past
    /// (the first kept): a named record whose end offset is 0 (taken to end with its value list,
    /// so that the records after it are read), a record whose bytes hold fewer values than it
    /// claims (kept with the whole values they hold), or a level whose null record comes before
    /// the end of the record that encloses it. The offset of the record concerned, what is
    /// wrong, and the record's name.
    bool IsDamaged() const { return m_damageText != nullptr; }
    int64_t GetDamageOffset() const { return m_damageOffset; }
    const char* GetDamageText() const { return m_damageText; }
    const char* GetDamageRecord() const { return m_recordNames ? m_recordNames->m_damage.c_str() : ""; }

    /// Binary: checks, once, the nested records of each record of the last parsed level whose
    /// block was never entered (`CreateChild`), and every level under them, for what parsing them
    /// would find (a fault that would fail the level, or damage it would read past, as `Parse`
    /// tells them; records nesting deeper than `CreateChild` follows too); first the levels of
    /// the child it keeps, which are the same level's. A block made under a checked one needs no
    /// check of its own. The first finding is kept on the root block (`HasUnreadDamage`), and
    /// once it holds one nothing more is looked at. Nothing is stored per record; a walk through
    /// the stream leaves the stream where it was. Nothing throws.
    void CheckUnreadBlocks();
    /// On a root block: true once `CheckUnreadBlocks` found something in a block under it; where,
    /// what, and the record concerned ("" for a fault of a level, which no record owns).
    bool HasUnreadDamage() const { return m_unreadText != nullptr; }
    int64_t GetUnreadDamageOffset() const { return m_unreadOffset; }
    const char* GetUnreadDamageText() const { return m_unreadText; }
    const char* GetUnreadDamageRecord() const { return m_recordNames ? m_recordNames->m_unread.c_str() : ""; }

    /// What is noted on a record whose nested records lie deeper than blocks are made.
    static constexpr const char* kNestsTooDeep = "records nest deeper than the reader follows";

private:
    struct RecordHeader {
        int64_t m_start;
        int64_t m_end;
        uint32_t m_valueCount;
        uint32_t m_listLength;
        uint32_t m_nameLength;
        // The header's list length ran past the record's end and was cut to the record.
        bool m_listCut;
    };

    bool ParseBinary();
    [[nodiscard]] bool Fail(int64_t offset, const char* text);
    [[nodiscard]] bool ReadBytes(int64_t offset, void* buffer, uint32_t count);
    [[nodiscard]] bool ReadRecordHeader(int64_t offset, int64_t limit, RecordHeader* header);
    // True, `header` filled, for a well-formed record other than the null record that lies whole
    // in memory; false, nothing reported, otherwise.
    bool ReadRecordHeaderInPlace(int64_t offset, RecordHeader* header) const;
    [[nodiscard]] bool WalkLevel(std::vector<RecordHeader>* records, int64_t* nullOffset);
    // The binary parse of an empty block that reads from memory: headers and records in one pass.
    bool ParseLevelInPlace();
    // At `position`, where a record header did not read or a record runs past the data end: true,
    // the cut noted and the cut record read when its values are whole, when the end of the file
    // cut the level short there; false (nothing changed) for any other fault.
    bool ReadCutRecord(int64_t position, bool* damaged);
    // Forgets the error, cut and damage of the last parse.
    void ClearFaults();
    // Notes the cut (first one kept); true.
    bool NoteCut(int64_t offset, const char* name, size_t nameLength, const char* text);
    // Notes damage read past (first one kept).
    void NoteDamage(int64_t offset, const char* name, size_t nameLength, const char* text);
    // For the header of a record at `offset` whose end offset is 0 but that has a name: when the
    // name is a word, the damage is noted and, when its value list ends within `limit`, the
    // record is taken to end there (`header`'s end set). Otherwise it stays a null record.
    void TakeRecordWithoutEnd(int64_t offset, int64_t limit, RecordHeader* header);
    // Notes damage on the record that starts at `record` (its name read from there).
    void NoteRecordDamage(int64_t record, const char* text);
    // On a scratch block: the records from `start` to `end` (the nested records of the record
    // at `record`, a level at block depth `depth`) and every level under them, walked as their
    // parse would take them, stopping at the first fault (kept as the error) or damage (kept as
    // the damage). True when there is none. One level at a time on a stack of fixed size, as
    // nesting is capped.
    bool CheckNestedRecords(int64_t start, int64_t end, int64_t record, int depth);
    // The value list of a record whose header read, as the parse takes it; false, with the fault
    // or damage kept, when it is not whole.
    bool CheckRecordValues(const RecordHeader& header);
    // How many of the first `count` values of the `length` bytes at `listStart` are whole
    // (`whole`) and where they end in the list (`end`), nothing stored; false when the list does
    // not lie in the data.
    bool CountListValues(int64_t listStart, uint32_t length, uint32_t count, uint32_t* whole, uint32_t* end);
    // The root block, which keeps what `CheckUnreadBlocks` found.
    KFbxFieldBlock* Root();
    // CheckUnreadBlocks for this level's own records alone.
    void CheckOwnUnreadBlocks();
    [[nodiscard]] bool ReadRecord(const RecordHeader& record, KFbxFieldValues* instance, bool* damaged);
    // ReadRecord into a new record of one that lies whole in memory, which cannot fail.
    void ReadRecordInPlace(const RecordHeader& record, bool* damaged);
    // The fault of a list length that no list can have, or null.
    static const char* ValueCountFault(const RecordHeader& record);
    // Takes `record`'s value list at `list` into `instance`. A record whose bytes do not hold the
    // values its header claims keeps the whole values they hold and is marked damaged at its
    // start; only a list holding a byte that begins no value is a fault of the level (`damaged`).
    void TakeValues(const RecordHeader& record, const char* name, KFbxFieldValues* instance, const char* list,
                    bool ownsList, uint32_t readableAfter, bool* damaged);
    // After TakeValues, for a record whose list holds fewer values than it claims, whose values
    // end before its list does, or whose list was cut to the record: what that makes of it
    // (apart, so that the usual record pays for none of it).
    void TakeShortValues(const RecordHeader& record, const char* name, KFbxFieldValues* instance, const char* list,
                         bool* damaged);
    // Marks `instance` damaged at the record's start and notes it on the block with `text`.
    void MarkShortRecord(const RecordHeader& record, const char* name, KFbxFieldValues* instance, const char* text);
    void PrepareBuffer(int64_t extent);
    char* TakeListSpace(uint32_t length, bool* owned);
    // The field of that name (up to a zero byte among the bytes), created when new; throws
    // std::bad_alloc with nothing changed.
    KFbxField* FindOrAddField(const char* name, size_t length);
    // The same past the quick check against the last name met (apart, so that the quick check
    // pays for none of the rest).
    KFbxField* FindOrAddOtherField(const char* name, size_t length);
    void BuildSortedIndex();
    // The slot of the field first in sorted order, found without the sorted index; -1 with no field.
    int FirstSortedSlot() const;
    // The field at `slot` is named `name` (the ids are equal).
    bool SlotHasName(size_t slot, const KFbxFieldName& name) const;
    // The terminated name of the field at `slot`.
    const char* SlotName(size_t slot) const { return m_names.data() + m_slots[slot].m_nameAt; }
    // Appends `name` (`length` bytes, no zero byte among them) terminated to the names and returns
    // where it lies; the names of the slots but `skip` (whose old name is counted as waste) may
    // move first. May throw std::bad_alloc with the names unchanged.
    size_t AppendName(const char* name, size_t length, size_t skip);
    // Enters the first m_fieldCount fields into the id table, sized for at least `count` fields
    // (and seeded anew).
    void BuildIdTable(size_t count);
    // Room for one more record, emptied; a new array holds the records still expected (at least
    // `expected`, or those a count of the level leaves) when more than one is, else room that
    // grows.
    KFbxFieldValues* NewRecord(size_t expected, const char* name = nullptr) {
        // Inline: the record parse takes one per record, nearly always from the array in use.
        if (m_chunkUsed == m_chunkSize) {
            StartRecordChunk(expected, name);
        }
        KFbxFieldValues* record = &m_chunkRecords[m_chunkUsed++];
        record->Clear();
        record->SetRoom(&m_room);
        return record;
    }
    // The next array of records: the next one kept, or a new one (which may throw std::bad_alloc
    // with nothing changed); `name`, when given, is the ASCII record's name where it lies.
    void StartRecordChunk(size_t expected, const char* name);
    // How many well-formed records lie in memory from m_startOffset on, told by their end
    // offsets alone: the size of the level's array, so that it holds no room for records that
    // never come (the parse stays the judge of every record).
    size_t CountRecordsInPlace() const;
    // Back to a block at `startOffset` with nothing parsed, keeping its room (records, fields,
    // texts and its own child object); only for blocks that read from memory.
    void Recycle(int64_t startOffset);
    // Drops every field, record, text and sub-block span, keeping their room for reuse (texts'
    // room up to a few KB).
    void EmptyRecords();
    // After EmptyRecords: the record arrays past the first `kept` records go, as the next level
    // is usually short.
    void GiveBackLongLevel(size_t kept);
    // CheckOwnUnreadBlocks' check of the nested records of the level's `k`th sub-block on `scratch`.
    void CheckUnreadBlock(size_t k, KFbxFieldBlock& scratch);
    // Where the ASCII scope whose text begins at `offset` closes, as the root's pass found it;
    // -1 when it is not known.
    int64_t ScopeEnd(int64_t offset) const;
    // Before the next array of an ASCII level from memory is made, for the record whose name
    // lies at `at`: expects as many more records as the rest of the scope's text holds at the
    // length of those so far (the first array, of a few, is not sized so).
    void ExpectAsciiRecords(const char* at);
    // Before the token store of an ASCII level from memory grows, for the token at `at`: room
    // for as many more tokens as the rest of the scope's text holds at the density so far (the
    // first room, of a few, is not sized so). May throw std::bad_alloc with nothing changed.
    void ExpectAsciiTokens(const char* at);
    // After an ASCII parse: the record arrays that it left unused (kept from a longer level
    // before) and token room well beyond its tokens go, as the block is held while it is read.
    void GiveBackUnusedRoom();
    // Where the scope being parsed from memory ends (found once per parse).
    int64_t AsciiScopeEnd();

    KStreamWrapper* m_stream;
    int64_t m_startOffset;
    int64_t m_endLimit = kNoLimit;
    bool m_binary;
    bool m_swap;
    bool m_parsed = false;

    // Fields in the order first met (their slots; a field moves while its level is parsed, never
    // after), each with the id of its name and where that name, as first met and terminated, lies
    // in m_names: the first m_fieldCount are the block's, those after them emptied fields of an
    // earlier parse, kept with their names for the next one.
    // Look-ups compare ids, one by one on a level of few names, through an open-addressing table of
    // slots on a level of many. The sorted index (rebuilt when fields were added since) serves the
    // questions by sorted position.
    struct FieldSlot {
        KFbxField m_field;
        size_t m_nameAt = 0;
        uint32_t m_id = 0;
        uint32_t m_nameLength = 0;
    };
    std::vector<FieldSlot> m_slots;
    // The names of the slots, one after another, each with its terminator, in one array: a block's
    // names cost a few allocations, not one per long name. A kept name replaced by a longer one
    // leaves its bytes behind (counted in m_nameWaste) until the array is next rebuilt.
    std::vector<char> m_names;
    size_t m_nameWaste = 0;
    size_t m_fieldCount = 0;
    // Set while no name was changed or added since the fields were last emptied.
    bool m_keptNamesMatch = true;
    // How many names from the first on differ from each other even with letter case ignored.
    size_t m_distinctNames = 0;
    // Slot + 1 per entry (0: empty), at the entry a seeded hash of the name picks or the next
    // free one; empty while the level has few names.
    std::vector<uint32_t> m_idTable;
    uint64_t m_tableSeed = 0;
    size_t m_lastField = SIZE_MAX;
    struct SortedField {
        const char* m_name;
        size_t m_slot;
    };
    std::vector<SortedField> m_sorted;
    // Set while fields were added since the sorted index was built.
    bool m_sortedStale = false;
    // Set while m_sorted orders the first m_sorted.size() fields under their present names, so
    // that a reused block whose fields came back the same needs no new sort.
    bool m_sortedReusable = true;
    // The level's records in a few arrays (fields point into them), each in one allocation with
    // its header and chained in the order made; arrays of an earlier parse are filled again
    // before new ones are made.
    struct RecordChunk {
        RecordChunk* m_next;
        size_t m_size;
        KFbxFieldValues* Records() { return reinterpret_cast<KFbxFieldValues*>(this + 1); }
        // A chunk of `size` empty records (throws std::bad_alloc); frees `chunk` and those after it.
        static RecordChunk* Make(size_t size);
        static void FreeFrom(RecordChunk* chunk);
    };
    RecordChunk* m_firstChunk = nullptr;
    // The array in use; null while none was taken since the records were emptied.
    RecordChunk* m_chunkInUse = nullptr;
    size_t m_chunkSize = 0;
    size_t m_chunkUsed = 0;
    // The records CountRecordsInPlace found in the level being parsed from memory (0 for other
    // levels), and those taken from arrays before the one in use.
    size_t m_recordsCounted = 0;
    size_t m_recordsTaken = 0;
    // The records of the array in use.
    KFbxFieldValues* m_chunkRecords = nullptr;
    // The texts the records hand out (they stay valid while the block lives) and the ASCII
    // records' tokens.
    detail::KFbxRecordRoom m_room;
    // The current field's slot; -1: the first in sorted order.
    int m_currentField = -1;

    // Value buffer: one allocation serves a root block and every block opened under it.
    char* m_buffer = nullptr;
    bool m_ownsBuffer = false;
    bool m_sharesParentBuffer = false;
    uint64_t m_capacity = 0;
    uint64_t m_used = 0;

    // The record headers of the level being parsed (a root's list is used by every block under it).
    std::vector<RecordHeader> m_levelRecords;

    // Each record of the level that has nested records: where they begin, where the record
    // ends and where it starts.
    struct SubBlock {
        int64_t m_offset;
        int64_t m_end;
        int64_t m_record;
        // A child block was made over them.
        bool m_entered = false;
    };
    std::vector<SubBlock> m_subBlocks;
    void AddSubBlock(const SubBlock& block);

    // The whole file in memory when the block parses from there (SetMemory), else null, and
    // where its bytes end.
    const char* m_memory = nullptr;
    int64_t m_memorySize = 0;
    // ASCII from memory: where each nested block of the root's text ends, found by the root's
    // pass and shared with every block under it, so that no scope's text is read twice.
    std::shared_ptr<std::vector<std::pair<int32_t, int32_t>>> m_blockEnds;

    std::unique_ptr<KFbxFieldBlock> m_child;
    bool m_childActive = false;
    KFbxFieldBlock* m_parent = nullptr;
    int m_depth = 0;

    int64_t m_levelEnd = -1;
    // The start of the record whose nested records this level is (its end is the end limit), -1
    // when the level is no record's.
    int64_t m_enclosingRecord = -1;
    const char* m_errorText = nullptr;
    int64_t m_errorOffset = -1;

    int64_t m_dataEnd = -1;
    const char* m_cutText = nullptr;
    int64_t m_cutOffset = -1;

    const char* m_damageText = nullptr;
    int64_t m_damageOffset = -1;

    int64_t m_closingBrace = -1;
    // Where the ASCII scope being parsed from memory ends; kNoLimit until it is looked up.
    int64_t m_scopeEnd = kNoLimit;

    // Set once the level's blocks that no reader entered need no check (checked, or under a
    // checked block, or the level did not parse or is ASCII).
    bool m_unreadChecked = false;
    // On the root: the first finding of CheckUnreadBlocks.
    const char* m_unreadText = nullptr;
    int64_t m_unreadOffset = -1;
    // The names of the records of the cut, the damage and (on the root) the unread damage,
    // made when a name is first noted: most blocks never note one.
    struct RecordNames {
        std::string m_cut;
        std::string m_damage;
        std::string m_unread;
    };
    std::unique_ptr<RecordNames> m_recordNames;
    // Sets one of them (throws std::bad_alloc, the name then left empty).
    void SetRecordName(std::string RecordNames::*which, const char* name, size_t length);
};

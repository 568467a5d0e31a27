// KPropertyRowTable: the rows a file's property block gives a set beyond its class's, shared by the
// sets whose blocks list the same entries.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/KObject.h"

/// Rows that follow a set's class rows (`KObject::BeginFileRows`): each a name, a code, a data type
/// and definition flags, its value cell at an offset the layout alone decides, so every set of the
/// same rows lays its cells alike. A gap stands for a property the sets hold in a slot of their own
/// (its row has no name). A reader fills one table as it reads a block, the set's cells in the
/// table's room, then hands the set a shared copy (`KObject::SettleFileRows`). Held by count: the
/// sets that use it and whoever builds or shares it.
class KPropertyRowTable {
public:
    /// A new, empty table held once; null when memory runs out.
    static KPropertyRowTable* New();
    void Retain() { m_holds.fetch_add(1, std::memory_order_relaxed); }
    /// Deletes the table when nothing holds it any more.
    void Release();

    int GetCount() const { return static_cast<int>(m_rows.size()); }
    const KPropertyRow& GetRow(int index) const { return m_rows[static_cast<size_t>(index)]; }
    /// Bytes of the cells of a set using the rows.
    size_t GetCellBytes() const { return m_cellBytes; }
    /// A hash of the rows, equal for tables of the same rows.
    uint64_t GetHash() const { return m_hash; }
    bool SameRows(const KPropertyRowTable& other) const;

    /// Whether a row may be of `code`: the codes a created property has a class for.
    static bool HoldsCode(int code);
    /// Appends a row named by the `length` bytes at `name` (no zero byte among them; `tag` its
    /// KObject::HashName, which the table's hash takes), its cell
    /// after the others and made in the room with the initial value of its code (`KTypedProperty`).
    /// False, nothing added, for a code HoldsCode refuses or when memory runs out.
    bool AddRow(const char* name, size_t length, uint32_t tag, int code, KDataType* dataType, uint32_t defFlags);
    /// How many rows are animatable (definition flag kAnimatable).
    int GetAnimatableCount() const { return m_animatable; }
    /// Appends a gap; false when memory runs out.
    bool AddGap();
    /// Makes the room hold the cells of `rows` rows more without moving (a set reads its cells there
    /// while the table is built); false when memory runs out.
    bool ReserveRows(int rows);
    /// The cells of the rows added, while the table is built.
    char* GetRoom() const { return m_room.get(); }
    /// Empties the table (ending the cells of its room), keeping its room.
    void Clear();
    /// A table of the same rows, without room, held once; null when memory runs out.
    KPropertyRowTable* Copy() const;

    /// Copies the values of cells laid out for these rows from `from` into the raw bytes `to`
    /// (GetCellBytes); EndCells ends them in place.
    void CopyCells(const char* from, char* to) const;
    void EndCells(char* cells) const;

private:
    KPropertyRowTable() = default;
    ~KPropertyRowTable();
    // The names' bytes, in blocks that never move (a set keeps a made row's name).
    const char* KeepName(const char* name, size_t length);

    std::atomic<int> m_holds{1};
    std::vector<KPropertyRow> m_rows;
    std::vector<std::unique_ptr<char[]>> m_names;
    size_t m_nameUsed = 0;
    size_t m_nameRoom = 0;
    size_t m_firstRoom = 0;  // the first block's, which Clear keeps
    size_t m_cellBytes = 0;
    uint64_t m_hash = 0;
    bool m_hasStrings = false;
    int m_animatable = 0;
    std::unique_ptr<char[]> m_room;
    size_t m_roomBytes = 0;
};

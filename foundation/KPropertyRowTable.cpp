// KPropertyRowTable: the rows a file's property block gives a set beyond its class's.
#include "foundation/KPropertyRowTable.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "foundation/KFbxVector4.h"
#include "foundation/KPropertyDef.h"
#include "foundation/KString.h"
#include "foundation/KTime.h"
#include "foundation/KTypedProperty.h"

namespace {

// Calls `apply(static_cast<T*>(nullptr))` with the type of the value a property of `code` holds
// (as KObject makes it); false for a code without one.
template <typename Apply>
bool VisitCellType(int code, Apply&& apply) {
    // The pointer handed to `apply` is null and carries only a type, so callers may use it in
    // `sizeof`, `alignof` and `decltype` but never read through it. The comma drops whatever
    // `apply` returns.
    switch (code) {
    case KProperty::kTypeInt:
    case KProperty::kTypeEnum:
    case KProperty::kTypeObject:
    case KProperty::kTypeReference:
        return apply(static_cast<int*>(nullptr)), true;
    case KProperty::kTypeBool:
    case KProperty::kTypeAction:
        return apply(static_cast<bool*>(nullptr)), true;
    case KProperty::kTypeDouble:
        return apply(static_cast<double*>(nullptr)), true;
    case KProperty::kTypeTime:
        return apply(static_cast<KTime*>(nullptr)), true;
    case KProperty::kTypeString:
        return apply(static_cast<KString*>(nullptr)), true;
    case KProperty::kTypeVector3D:
    case KProperty::kTypeColorRGB:
    case KProperty::kTypeColorRGBA:
        return apply(static_cast<KFbxVector4*>(nullptr)), true;
    default:
        return false;
    }
}

// The largest cell, aligned: what a row may take of a room.
constexpr size_t kLargestCell = sizeof(KFbxVector4) > sizeof(KString) ? sizeof(KFbxVector4) : sizeof(KString);
static_assert(alignof(KFbxVector4) <= alignof(std::max_align_t) && alignof(KString) <= alignof(std::max_align_t),
              "a room of new[] aligns every cell");

uint64_t Mix(uint64_t hash, uint64_t value) { return (hash ^ value) * 0x100000001B3ull + (hash >> 29); }

}  // namespace

KPropertyRowTable* KPropertyRowTable::New() { return new (std::nothrow) KPropertyRowTable; }

KPropertyRowTable::~KPropertyRowTable() { Clear(); }

// `fetch_sub` gives the count before the subtraction, so 1 means this was the last hold. The
// acquire-release order lets the deleting thread see what the other holders wrote before letting
// go.
void KPropertyRowTable::Release() {
    if (m_holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

bool KPropertyRowTable::HoldsCode(int code) {
    return VisitCellType(code, [](auto*) {});
}

// Names are packed one after another into the last block, and a full block is left in place so
// earlier pointers stay valid. With 1020 of 1024 bytes used, a 5-character name needs 6 and opens
// a new block.
const char* KPropertyRowTable::KeepName(const char* name, size_t length) {
    if (m_names.empty() || m_nameUsed + length + 1 > m_nameRoom) {
        const size_t room = std::max<size_t>(length + 1, 1024);
        std::unique_ptr<char[]> block(new (std::nothrow) char[room]);
        if (!block) {
            return nullptr;
        }
        try {
            m_names.push_back(std::move(block));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        m_nameUsed = 0;
        m_nameRoom = room;
        m_firstRoom = m_names.size() == 1 ? room : m_firstRoom;
    }
    char* kept = m_names.back().get() + m_nameUsed;
    std::memcpy(kept, name, length);
    kept[length] = '\0';
    m_nameUsed += length + 1;
    return kept;
}

// Every step that can fail comes before the row is appended, so a false return leaves rows, cells
// and hash as they were. Room must have been set aside with ReserveRows first, because the cells
// cannot move here.
bool KPropertyRowTable::AddRow(const char* name, size_t length, uint32_t tag, int code, KDataType* dataType, uint32_t defFlags) {
    size_t size = 0;
    size_t align = 1;
    if (!VisitCellType(code, [&](auto* type) {
            size = sizeof(*type);
            align = alignof(decltype(*type));
        })) {
        return false;
    }
    // Rounds up to the type's alignment: after 12 bytes of cells, a type aligned to 8 starts at
    // (12 + 7) / 8 * 8 = 16.
    const size_t offset = (m_cellBytes + align - 1) / align * align;
    if (offset + size > m_roomBytes || m_rows.size() == m_rows.capacity()) {
        if (offset + size > m_roomBytes) {
            return false;
        }
        // Growing the vector here, 0 to 16 and then 16 to 48, means the later `push_back` has no
        // need to allocate.
        try {
            m_rows.reserve(m_rows.size() * 2 + 16);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    const char* kept = KeepName(name, length);
    if (!kept) {
        return false;
    }
    KPropertyRow row{kept, code, 0, offset};
    row.m_defFlags = defFlags;
    row.m_dataType = dataType;
    m_rows.push_back(row);
    char* cell = m_room.get() + offset;
    VisitCellType(code, [&](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        // Three codes share this cell type, so the code picks the initial value: kTypeColorRGBA
        // has its own, while kTypeVector3D and kTypeColorRGB take the vector's.
        if constexpr (std::is_same_v<T, KFbxVector4>) {
            new (cell) KFbxVector4(code == KProperty::kTypeColorRGBA ? KPropertyColorRGBA::InitialValue()
                                                                    : KPropertyVector3D::InitialValue());
        } else {
            new (cell) T();
        }
    });
    m_cellBytes = offset + size;
    m_hasStrings = m_hasStrings || code == KProperty::kTypeString;
    m_animatable += (defFlags & KPropertyDef::kAnimatable) != 0 ? 1 : 0;
    // Code 3 with flags 4 enters the hash as 0x0000000300000004. The data type enters by address,
    // so the hash means nothing outside the running process.
    m_hash = Mix(Mix(Mix(m_hash, tag), static_cast<uint64_t>(code) << 32 | defFlags), reinterpret_cast<uintptr_t>(dataType));
    return true;
}

bool KPropertyRowTable::AddGap() {
    try {
        m_rows.push_back(KPropertyRow{nullptr, 0, 0, 0});
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A gap takes no cell but still changes the hash, since its position among the rows is part of
    // the layout.
    m_hash = Mix(m_hash, 0x9E3779B97F4A7C15ull);
    return true;
}

// Counts each row at the size of the largest cell, because the codes are not known yet. A negative
// count is taken as 0.
bool KPropertyRowTable::ReserveRows(int rows) {
    const size_t bytes = static_cast<size_t>(std::max(rows, 0)) * kLargestCell + m_cellBytes;
    if (bytes <= m_roomBytes) {
        return true;
    }
    if (!m_rows.empty()) {
        return false;  // cells in use stay where they are
    }
    // The old room is given up even when the allocation fails, so the size drops to 0 with it and
    // AddRow then refuses.
    m_room.reset(new (std::nothrow) char[bytes]);
    m_roomBytes = m_room ? bytes : 0;
    return m_room != nullptr;
}

void KPropertyRowTable::Clear() {
    if (m_room) {
        // Must run before the rows are cleared, as the rows tell which cells hold strings. A table
        // without room, such as one from Copy, has no cells of its own to end.
        EndCells(m_room.get());
    }
    m_rows.clear();
    m_names.resize(std::min<size_t>(m_names.size(), 1));
    m_nameUsed = 0;
    // The kept block is the first, whose size may differ from the last one's. After blocks of 1024
    // and 3001 bytes, leaving 3001 here would let KeepName write past the end of the first.
    m_nameRoom = m_names.empty() ? 0 : m_firstRoom;
    m_cellBytes = 0;
    m_hash = 0;
    m_hasStrings = false;
    m_animatable = 0;
}

bool KPropertyRowTable::SameRows(const KPropertyRowTable& other) const {
    // A different hash settles the matter cheaply, but equal hashes may collide, so the rows are
    // still compared. Offsets are left out because the order of the codes determines them.
    if (m_hash != other.m_hash || m_rows.size() != other.m_rows.size()) {
        return false;
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const KPropertyRow& mine = m_rows[i];
        const KPropertyRow& theirs = other.m_rows[i];
        if (mine.m_code != theirs.m_code || mine.m_defFlags != theirs.m_defFlags || mine.m_dataType != theirs.m_dataType ||
            !mine.m_name != !theirs.m_name || (mine.m_name && std::strcmp(mine.m_name, theirs.m_name) != 0)) {
            return false;
        }
    }
    return true;
}

KPropertyRowTable* KPropertyRowTable::Copy() const {
    KPropertyRowTable* copy = New();
    if (!copy) {
        return nullptr;
    }
    try {
        copy->m_rows = m_rows;
    } catch (const std::bad_alloc&) {
        copy->Release();
        return nullptr;
    }
    // Sizes one block for all the names, so "ab" and "xyz" take 3 + 4 = 7 bytes. KeepName then
    // fills it exactly and never has to allocate in the loop below.
    size_t bytes = 0;
    for (const KPropertyRow& row : m_rows) {
        bytes += row.m_name ? std::strlen(row.m_name) + 1 : 0;
    }
    copy->m_nameRoom = bytes;
    std::unique_ptr<char[]> names(bytes ? new (std::nothrow) char[bytes] : nullptr);
    try {
        bytes && names ? copy->m_names.push_back(std::move(names)) : void();
    } catch (const std::bad_alloc&) {
    }
    // Catches both a failed allocation and a failed `push_back`. With no names, `bytes` is 0 and
    // no block is needed.
    if (bytes && copy->m_names.empty()) {
        copy->Release();
        return nullptr;
    }
    // Until this loop the copied rows point at this table's names, which would dangle once this
    // table is cleared or deleted.
    for (KPropertyRow& row : copy->m_rows) {
        row.m_name = row.m_name ? copy->KeepName(row.m_name, std::strlen(row.m_name)) : nullptr;
    }
    copy->m_cellBytes = m_cellBytes;
    copy->m_hash = m_hash;
    copy->m_hasStrings = m_hasStrings;
    copy->m_animatable = m_animatable;
    return copy;
}

void KPropertyRowTable::CopyCells(const char* from, char* to) const {
    std::memcpy(to, from, m_cellBytes);  // every cell but a text's copies as its bytes
    for (const KPropertyRow& row : m_rows) {
        if (m_hasStrings && row.m_name && row.m_code == KProperty::kTypeString) {
            // The copied bytes are no string in their own right, so an empty one is built over
            // them before assigning. Any string already living in `to` would be overwritten
            // without being destroyed, hence the need for raw bytes.
            KString* text = new (to + row.m_offset) KString();
            *text = *reinterpret_cast<const KString*>(from + row.m_offset);
        }
    }
}

// Only string cells have a destructor to run. Afterwards those cells are raw bytes and must not be
// ended a second time.
void KPropertyRowTable::EndCells(char* cells) const {
    for (const KPropertyRow& row : m_rows) {
        if (m_hasStrings && row.m_name && row.m_code == KProperty::kTypeString) {
            reinterpret_cast<KString*>(cells + row.m_offset)->~KString();
        }
    }
}

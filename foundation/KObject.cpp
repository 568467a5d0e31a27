// Objects: plugs with a name, typed properties, selection and state flags, and object events.
#include "foundation/KObject.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/KClassInfo.h"
#include "foundation/KDataType.h"
#include "foundation/KEntityList.h"
#include "foundation/KFlatMap.h"
#include "foundation/KObjectList.h"
#include "foundation/KPlugHandlePool.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyObjectList.h"
#include "foundation/KPropertyRowTable.h"
#include "foundation/KSlabAllocator.h"
#include "foundation/KTime.h"
#include "foundation/KTypedProperty.h"

namespace {

using ScopedLock = detail::ScopedPlugLock;

// Cuts every connection of a property. Most have none (a teardown disconnects first, then
// removes): the lock and the passes are spared them.
void DisconnectProperty(KProperty* property) {
    if (property->GetSrcCount() > 0 || property->GetDstCount() > 0) {
        ScopedLock lock(property);
        property->DisconnectAllSrc();
        property->DisconnectAllDst();
    }
}

// The process-wide state counter; it wraps to 1 rather than overflow.
int s_stateCounter = 1;

int NextStateStamp() {
    s_stateCounter = s_stateCounter == INT_MAX ? 1 : s_stateCounter + 1;
    return s_stateCounter;
}

// The plug as an object: it must both claim the class and answer the object interface.
KObject* AsObject(KPlug* plug) {
    if (!plug || !plug->IsA(KClassIds::KObject)) {
        return nullptr;
    }
    return static_cast<KObject*>(plug->QueryInterface(KObject::kObjectInterfaceId));
}

KProperty* AsProperty(KPlug* plug) {
    return plug && plug->IsA(KClassIds::KProperty) ? static_cast<KProperty*>(plug) : nullptr;
}

// The plug itself when it is an object, else the first object up its owner chain.
KObject* TopObject(KPlug* plug) {
    for (KPlug* up = plug; up; up = up->GetOwner()) {
        if (KObject* object = AsObject(up)) {
            return object;
        }
    }
    return nullptr;
}

bool IsBlank(const char* text) {
    for (; *text; ++text) {
        if (*text != ' ' && *text != '\t') {
            return false;
        }
    }
    return true;
}

// Splits `text` at the last `separator`: what follows it stays in `text`. Each search for a
// further one starts `step` characters after the previous hit.
void CutAtLast(KString& text, const char* separator, int step) {
    int last = -1;
    for (int at = text.Find(separator, 0); at >= 0; at = text.Find(separator, at + step)) {
        last = at;
    }
    if (last >= 0) {
        text = text.Mid(last + static_cast<int>(std::strlen(separator)));
    }
}

// The slabs of created properties, by block size in steps of 32 bytes: classes and names of one
// block size share one, so an import that makes a few of each holds one chunk for them, not one
// a class. Null past the largest step, where a block of malloc's is taken.
KSlabAllocator* CreatedPropertySlab(size_t bytes) {
    static KSlabAllocator slabs[] = {KSlabAllocator(32),  KSlabAllocator(64),  KSlabAllocator(96),
                                     KSlabAllocator(128), KSlabAllocator(160), KSlabAllocator(192),
                                     KSlabAllocator(224), KSlabAllocator(256)};
    const size_t step = (bytes + 31) / 32;
    return step <= std::size(slabs) ? &slabs[step - 1] : nullptr;
}

// The cells of a set's file rows: from the slab of their size, as created properties come, or a
// block of malloc's past the largest.
char* NewCells(size_t bytes) {
    KSlabAllocator* slab = CreatedPropertySlab(bytes);
    return static_cast<char*>(slab ? slab->AllocateNoThrow((bytes + 31) / 32 * 32) : std::malloc(bytes));
}

void FreeCells(char* cells, size_t bytes) {
    KSlabAllocator* slab = CreatedPropertySlab(bytes);
    slab ? slab->Free(cells, (bytes + 31) / 32 * 32) : std::free(cells);
}

// A property that CreateProperty makes: one block holds it and its name after it, from the slab
// of their size, which a teardown gives back by the hundred; a name too long for the largest
// takes a block of malloc's. The length of the name the block holds tells which (a rename keeps
// its new name elsewhere).
template <typename Property>
struct NamedProperty final : Property {
    struct NameBytes { size_t m_count; };  // the name's bytes, its end included

    static size_t BlockBytes(size_t nameBytes) { return (sizeof(NamedProperty) + nameBytes + 31) / 32 * 32; }
    static void* operator new(size_t size, NameBytes name) noexcept {
        KSlabAllocator* slab = CreatedPropertySlab(size + name.m_count);
        return slab ? slab->AllocateNoThrow(BlockBytes(name.m_count)) : std::malloc(size + name.m_count);
    }
    static void operator delete(void* block, NameBytes name) noexcept { Free(block, name.m_count); }
    static void operator delete(void* block) noexcept {
        Free(block, std::strlen(static_cast<char*>(block) + sizeof(NamedProperty)) + 1);  // no object here now
    }
    static void Free(void* block, size_t nameBytes) noexcept {
        KSlabAllocator* slab = CreatedPropertySlab(sizeof(NamedProperty) + nameBytes);
        slab ? slab->Free(block, BlockBytes(nameBytes)) : std::free(block);
    }
    char* NameRoom() { return reinterpret_cast<char*>(this + 1); }
};

// A new property of class `Property`: named `name` when one is given (NamedProperty), its value
// its own, taken from `cell` when one is given (a file's row made as CreateProperty makes one);
// else keeping its value in `cell` when one is given (a class's row).
template <typename Property>
KProperty* NewProperty(void* cell, const char* name) {
    using Value = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<Property&>().GetCachedValue())>>;
    if (name) {
        const size_t size = std::strlen(name) + 1;
        NamedProperty<Property>* named = new (typename NamedProperty<Property>::NameBytes{size}) NamedProperty<Property>;
        if (named) {
            named->GetDef().SetStaticName(static_cast<char*>(std::memcpy(named->NameRoom(), name, size)));
        }
        if (named && cell) {
            named->SetCachedValue(*static_cast<const Value*>(cell));
        }
        return named;
    }
    Property* property = new (std::nothrow) Property;
    if (property && cell) {
        property->ShareStore(static_cast<Value*>(cell));
    }
    return property;
}

// A new, unbound property of the class that holds `code` (NewProperty of `cell` and `name`); null
// for a code without one.
KProperty* NewPropertyOfCode(int code, void* cell = nullptr, const char* name = nullptr) {
    switch (code) {
    case KProperty::kTypeInt:
    case KProperty::kTypeEnum:
    case KProperty::kTypeObject:
    case KProperty::kTypeReference:
        return NewProperty<KPropertyInt>(cell, name);
    case KProperty::kTypeBool:
    case KProperty::kTypeAction:
        return NewProperty<KPropertyBool>(cell, name);
    case KProperty::kTypeDouble:
        return NewProperty<KPropertyDouble>(cell, name);
    case KProperty::kTypeTime:
        return NewProperty<KPropertyTime>(cell, name);
    case KProperty::kTypeString:
        return NewProperty<KPropertyString>(cell, name);
    case KProperty::kTypeVector3D:
        return NewProperty<KPropertyVector3D>(cell, name);
    case KProperty::kTypeColorRGB:
        return NewProperty<KPropertyColorRGB>(cell, name);
    case KProperty::kTypeColorRGBA:
        return NewProperty<KPropertyColorRGBA>(cell, name);
    default:
        return nullptr;
    }
}

// Calls `apply(cell, components)` with a row's cell as the value its code's property class holds
// (NewPropertyOfCode) and the count of values it travels as; false for a code without one.
template <typename Apply>
bool VisitCell(int code, char* cell, Apply&& apply) {
    switch (code) {
    case KProperty::kTypeInt:
    case KProperty::kTypeEnum:
        return apply(*reinterpret_cast<int*>(cell), 1);
    case KProperty::kTypeBool:
    case KProperty::kTypeAction:
        // As a byte: a set may keep any byte in a "bool" cell, read as true when not 0.
        return apply(*reinterpret_cast<unsigned char*>(cell), 1);
    case KProperty::kTypeDouble:
        return apply(*reinterpret_cast<double*>(cell), 1);
    case KProperty::kTypeVector3D:
    case KProperty::kTypeColorRGB:
    case KProperty::kTypeColorRGBA:
        return apply(*reinterpret_cast<KFbxVector4*>(cell), code == KProperty::kTypeColorRGBA ? 4 : 3);
    default:
        return false;
    }
}

double ComponentOf(const KFbxVector4& vector, int i) { return vector[i]; }
double ComponentOf(unsigned char flag, int) { return flag != 0 ? 1.0 : 0.0; }
template <typename T>
double ComponentOf(T value, int) { return static_cast<double>(value); }

}  // namespace

// The properties of a long list past its rows held: the first of each name's 64-bit hash (a hit is
// checked against the names from there, and a miss answers at once), and the property of each
// address. Both follow the list as properties join, until a change has the look-up made again.
struct KObject::PropertyIndex {
    KFlatMap<uint64_t, int> m_byHash;              // hash -> the first property that holds it
    KFlatMap<const KProperty*, int> m_byAddress;   // property -> the last index it took
    int m_addressed = 0;                           // properties whose addresses are in m_byAddress
    // The first property of a name that CreateProperty found taken -> the first number, counting
    // from 0, that the name followed by a blank and that number might not have taken. Only numbers
    // held by properties whose end or leaving this object hears are counted past (a change then).
    KFlatMap<int, int> m_nextNumber;
};

// The first row of each tag in a class's table (the names from there are compared), and the rows
// that are the first of their names.
struct KObject::RowMap {
    KFlatMap<uint32_t, int> m_byTag;
    std::vector<uint64_t> m_firstOfName;  // a bit per row
};

const KObject::RowMap* KObject::RowMapOf(const KPropertyRow* rows, int count) {
    // Made once for every table, by whichever thread first builds a set of its class. Never
    // destroyed: a set alive while the program ends may still search its rows.
    static std::mutex& guard = *new std::mutex;
    static auto& maps = *new std::unordered_map<const KPropertyRow*, RowMap>;
    std::lock_guard<std::mutex> lock(guard);
    try {
        auto [map, made] = maps.try_emplace(rows);
        made ? map->second.m_firstOfName.resize(static_cast<size_t>(count + 63) / 64) : void();
        for (int i = 0; made && i < count; ++i) {
            map->second.m_byTag.Insert(HashName(rows[i].m_name), i);
            int first = 0;
            while (std::strcmp(rows[first].m_name, rows[i].m_name) != 0) {
                ++first;
            }
            map->second.m_firstOfName[static_cast<size_t>(i >> 6)] |= uint64_t{first == i} << (i & 63);
        }
        return &map->second;
    } catch (const std::bad_alloc&) {
        maps.erase(rows);
        return nullptr;
    }
}

KObject::KObject()
    : m_entityList(nullptr), m_entityIndex(-2), m_peer(), m_selected(false), m_capabilities(kDefaultCapabilities),
      m_objectFlags(0), m_state(0), m_stateStamp(0), m_properties(4) {}

KObject::~KObject() {
    // Handlers of the teardown's events may ask for a destroy: the object is already going, so
    // it stays locked for good and such a request never runs.
    SetLockCount(kMaxLockCount);
    // Objects end on one path, PrepareDestroy. After Destroy it has run; an object deleted
    // directly (on the stack, as a member) runs this class's part of it now, its derived parts
    // being gone already.
    if (!GetFlag(kFlagDestroying)) {
        KObject::PrepareDestroy();
    }
    // What the teardown leaves to the very end: the callback list, and the peer, which hears
    // the object's events until then.
    if (m_rare) {
        m_rare->m_callbacks.reset();
    }
    if (KPlug* peer = m_peer.GetPlug()) {
        Disconnect(this, peer);
    }
    // The properties made of rows end with the object, as the cells they share.
    for (int i = 0; m_rare && i < m_rare->m_madeRows.GetCount(); ++i) {
        delete m_rare->m_madeRows[i].GetPlug();
    }
}

void* KObject::QueryInterface(uint32_t id, void* extra) {
    return id == kObjectInterfaceId ? this : KPlug::QueryInterface(id, extra);
}

void KObject::Destroy(int extra) {
    // As for plugs: asked from inside one of the object's events, the destroy runs once the
    // operation that raised the event has let go of the object.
    KPlug::Destroy(extra);
}

void KObject::AddToEntityList(KEntityList* list) {
    if (list) {
        list->AddEntity(this);
    }
}

void KObject::PrepareDestroy() {
    SetFlag(kFlagDestroying, true);
    // The announcements reach the peer, the owner chain, the callback list and the destinations,
    // and the cuts the connections: an object of a quiet end with none of them has no one to
    // tell, and nothing to cut, so its end is its properties' and its entity slot's. Nor has one
    // that ends together with all it reaches: its plugs let go of their connections as they end.
    const bool heard = !EndsUnheard() && (!m_quietEnd || m_peer.GetEntry() != KPlugHandle::kNoEntry || GetOwner() ||
                                          (m_rare && m_rare->m_callbacks) || GetSrcCount() != 0 || GetDstCount() != 0 ||
                                          OwnsConnected());
    if (heard) {
        SetState(m_state & ~kStateActive);
        RaiseEvent(kObjectEventDestroying, KPlugHandle::GetEmpty(), nullptr, -1);
        DisconnectAll();
    } else {
        m_state &= ~kStateActive;
    }
    RemoveAllProperties();
    LeaveEntityList();
    KPlug::PrepareDestroy();
}

bool KObject::EndTogether(KObject* const* objects, int count) {
    for (int i = 0; i < count; ++i) {
        objects[i] ? objects[i]->SetHiddenFlag(kEndsTogether, true) : void();
    }
    // A plug connected to one that is not marked: that one, or who hears it, would hear the cut.
    const auto reachesOut = [](const KPlug* plug) {
        for (int i = 0; plug && i < plug->GetSrcCount(); ++i) {
            const KPlug* other = plug->GetSrc(i);
            if (other && !other->EndsTogether()) {
                return true;
            }
        }
        for (int i = 0; plug && i < plug->GetDstCount(); ++i) {
            const KPlug* other = plug->GetDst(i);
            if (other && !other->EndsTogether()) {
                return true;
            }
        }
        return false;
    };
    bool heard = false;
    for (int i = 0; i < count && !heard; ++i) {
        const KObject* object = objects[i];
        heard = object &&
                (object->m_peer.GetEntry() != KPlugHandle::kNoEntry || object->GetOwner() ||
                 (object->m_rare && object->m_rare->m_callbacks) || object->GetLockCount() != 0 || reachesOut(object) ||
                 (object->OwnsConnected() &&
                  !object->VisitProperties<false>(0, INT32_MAX, [&](int, const char*, const KProperty* property) {
                      return !reachesOut(property);
                  })));
    }
    for (int i = 0; heard && i < count; ++i) {
        objects[i] ? objects[i]->SetHiddenFlag(kEndsTogether, false) : void();
    }
    return !heard;
}

const KClassInfo* KObject::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KObject);
}

int KObject::GetPlugKind() const { return 1; }

KObject::Rare* KObject::GetRare() const {
    if (!m_rare) {
        m_rare.reset(new (std::nothrow) Rare);
    }
    return m_rare.get();
}

bool KObject::IsConnectionMoving(KPlug* plug, KPlug* other) {
    for (int i = 0; m_rare && i < m_rare->m_moves.GetCount(); ++i) {
        const MoveRecord& record = m_rare->m_moves[i];
        if ((record.m_plug == plug && record.m_other == other) ||
            (record.m_plug == other && record.m_other == plug)) {
            return true;
        }
    }
    return false;
}

bool KObject::HasOwner(int flag) {
    if (flag != 0 || GetSrcCount() != 0) {
        return false;
    }
    if (GetDstCount() != 0 && !(GetDstCount() == 1 && m_peer.IsValid())) {
        return false;
    }
    return VisitProperties<false>(0, INT32_MAX, [](int, const char*, const KProperty* property) {
        return !property || (property->GetSrcCount() == 0 && property->GetDstCount() == 0);
    });
}

KObjectPeer* KObject::GetPeerReceiver() const {
    KPlug* peer = m_peer.GetEntry() == KPlugHandle::kNoEntry ? nullptr : m_peer.GetPlug();
    return peer ? static_cast<KObjectPeer*>(peer->QueryInterface(KObjectPeer::kInterfaceId))
                : nullptr;
}

bool KObject::NotifyValue(const KPlugChain* chain, int event, KPlug* plug, const void* word1,
                          const void* word2, const void* word3) {
    // As for state events: a set with neither peer nor owner plug has nobody to tell.
    if (m_peer.GetEntry() == KPlugHandle::kNoEntry && !KPlug::GetOwner()) {
        return true;
    }
    if (KObjectPeer* peer = GetPeerReceiver()) {
        ScopedLock lock(m_peer.GetPlug());
        peer->OnPeerValueEvent(chain, event, plug, word1, word2, word3);
    }
    return KPlug::NotifyValue(chain, event, plug, word1, word2, word3);
}

bool KObject::NotifyState(const KPlugChain* chain, int event, KPlug* plug, const void* word1,
                          const void* word2, const void* word3) {
    // Only the peer and the owner plug hear it: a set being built, or read, has neither.
    if (m_peer.GetEntry() == KPlugHandle::kNoEntry && !KPlug::GetOwner()) {
        return true;
    }
    if (KObjectPeer* peer = GetPeerReceiver()) {
        ScopedLock lock(m_peer.GetPlug());
        peer->OnPeerStateEvent(chain, event, plug, word1, word2, word3);
    }
    return KPlug::NotifyState(chain, event, plug, word1, word2, word3);
}

bool KObject::NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index,
                               KPlug* other, uint32_t flags, KPlug* extra) {
    switch (event) {
    case kEventSourceSideMoveBegin:
    case kEventDestinationSideMoveBegin: {
        if (Rare* rare = GetRare()) {
            rare->m_moves.Add(MoveRecord{plug, other, extra, event == kEventSourceSideMoveBegin});
        }
        break;
    }
    case kEventSourceSideMoveEnd:
    case kEventDestinationSideMoveEnd: {
        const bool sourceSide = event == kEventSourceSideMoveEnd;
        for (int i = 0; m_rare && i < m_rare->m_moves.GetCount(); ++i) {
            const MoveRecord& record = m_rare->m_moves[i];
            if (record.m_plug == plug && record.m_other == other &&
                record.m_sourceSide == sourceSide) {
                m_rare->m_moves.RemoveAt(i);
                break;
            }
        }
        break;
    }
    default:
        break;
    }

    bool answer = true;
    // Events 2 to 9: adding, added, removing and removed, each for a source, then a destination.
    static constexpr int kKinds[] = {kKindAdding, kKindAdded, kKindRemoving, kKindRemoved};
    const bool paired = event >= kEventAddingSource && event <= kEventDestinationRemoved;
    const int kind = paired ? kKinds[(event - kEventAddingSource) / 2] : 0;
    const bool sourceSide = paired && event % 2 == 0;
    KObject* otherObject = paired || event == kEvent16 || event == kEvent17 ? AsObject(other) : nullptr;  // only they use it
    const KPlugHandle handle = otherObject ? otherObject->GetHandle() : KPlugHandle();
    const bool valid = otherObject && handle.IsValid();
    if (valid && plug == this && paired) {
        answer = sourceSide ? OnConnectionEvent(plug, kind, handle, index) && OnSourceEvent(kind, handle, index)
                            : OnDestinationEvent(kind, handle, index);
    } else if (valid) {
        // Only another plug's sources; a removed one goes unheard once the object is being destroyed.
        if (plug != this && sourceSide && (event != kEventSourceRemoved || !GetFlag(kFlagDestroying))) {
            answer = OnConnectionEvent(plug, kind, handle, index);
        }
    } else if (event == kEventRemovingDestination) {
        // A reference property dies with its connection to its target, unless the connection
        // is only being moved.
        KProperty* source = AsProperty(plug);
        KProperty* reference = AsProperty(other);
        if (source && reference && reference->IsReference() &&
            !IsConnectionMoving(plug, other)) {
            if (KObject* owner = reference->GetOwnerObject()) {
                owner->RemoveProperty(reference);
            }
        }
    } else if (event == kEvent16) {
        answer = OnConnectionEvent(plug, kKindEvent16, handle, index);
    } else if (event == kEvent17) {
        answer = OnConnectionEvent(plug, kKindEvent17, handle, index);
    }
    if (!answer) {
        return false;
    }
    if (KObjectPeer* peer = GetPeerReceiver()) {
        ScopedLock lock(m_peer.GetPlug());
        if (!peer->OnPeerConnectionEvent(chain, event, plug, index, other, flags, extra)) {
            return false;
        }
    }
    return KPlug::NotifyConnection(chain, event, plug, index, other, flags, extra);
}

// Properties.

int KObject::BringLookUp() const {
    const int count = GetPropertyCount();
    const uint64_t stamp = m_changes + KPropertyDef::GetIndexedRenames();
    if (m_lookedAt != stamp) {
        m_lookedAt = stamp;
        m_rowsHeld = 0;
        m_looked = 0;
        m_named = 0;
        m_nameBits = 0;
        m_index.reset();
    }
    // The leading properties still named as their rows (a row not made is, and runs of them are passed
    // at once); a made one's rename is counted from here.
    if (m_rowMap && m_looked == m_rowsHeld) {
        int held = std::min<int>(count, m_rowCount);
        VisitProperties<false>(m_rowsHeld, held, [this, &held](int i, const char* name, KProperty* made) {
            const char* row = m_rows[i].m_name;
            if (name && (name == row || std::strcmp(name, row) == 0)) {
                made->GetDef().SetIndexed();
                return true;
            }
            held = i;
            return false;
        });
        m_rowsHeld = std::max(m_rowsHeld, held);
    }
    if (!m_index && (count - m_rowsHeld >= kIndexedPropertyCount || m_properties.GetCount() >= kIndexedPropertyCount)) {
        m_index.reset(new (std::nothrow) PropertyIndex);
        m_named = m_rowsHeld;  // the names taken in so far join it
    }
    PropertyIndex* index = m_index.get();
    try {
        // The names past the rows held: their bits, and a long list's first of each hash.
        for (int& i = m_named = std::max(m_named, m_rowsHeld); i < count; ++i) {
            KProperty* made = MadeProperty(i);
            if (const char* name = made ? made->GetName() : IsSlotless(i) ? RowAt(i).m_name : nullptr) {
                made ? made->GetDef().SetIndexed() : void();
                // The tag is the hash's low half (HashName).
                const uint64_t hash = KPropertyDef::HashName(name, std::strlen(name), false);
                m_nameBits |= uint64_t{1} << (hash & 63);
                // An entry from here on is one left by a property that left from the end.
                const int* first = index ? index->m_byHash.Find(hash) : nullptr;
                if (index && (!first || *first >= i)) {
                    index->m_byHash[hash] = i;
                }
            }
        }
        for (int i = index ? index->m_addressed : count; i < count; index->m_addressed = ++i) {
            if (KProperty* made = MadeProperty(i)) {
                index->m_byAddress[made] = i;
            }
        }
        m_looked = count;
    } catch (const std::bad_alloc&) {
        m_index.reset();  // the callers pass over the properties; the names are taken in again
    }
    return count;
}

int KObject::GetPropertyIndex(const KProperty* property) const {
    if (!property) {
        return -1;
    }
    // A short list of slots is passed over; the look-up is brought up to a long one.
    if (const PropertyIndex* index = m_properties.GetCount() >= kIndexedPropertyCount && LookUp() >= 0 ? m_index.get() : nullptr) {
        // A live property holds one slot, the last one its address took.
        const int* at = index->m_byAddress.Find(property);
        return at && *at < GetPropertyCount() && MadeProperty(*at) == property ? *at : -1;
    }
    const PropertySlot* slots = m_properties.GetArray();
    for (int at = 0; at < m_properties.GetCount(); ++at) {
        if (slots[at].m_property == property && IsLive(slots[at])) {
            return IndexOfSlot(at);
        }
    }
    return -1;
}

int KObject::IndexOfSlot(int at) const {
    // Past the rows added every row not made lies before it; among them, the slots are counted.
    int i = at >= m_slotlessEnd - m_unmadeRows ? at + m_unmadeRows : 0;
    for (; i < m_slotlessEnd && (IsSlotless(i) || at-- > 0); ++i) {
    }
    return i;
}

int KObject::SlotsBelow(int index) const {
    // The slots among the rows, where a row not made holds none, counted without a count
    // instruction (the library is built for processors without one).
    const auto ones = [](uint64_t x) {
        x -= x >> 1 & 0x5555555555555555u;
        x = (x & 0x3333333333333333u) + (x >> 2 & 0x3333333333333333u);
        return static_cast<int>(((x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu) * 0x0101010101010101u >> 56);
    };
    int unmade = 0;
    int word = 0;
    for (; word < index >> 6; ++word) {
        unmade += ones(m_rowBits[word]);
    }
    return index - unmade - ones(m_rowBits[word] & ((uint64_t{1} << (index & 63)) - 1));
}

void KObject::DisconnectAll() {
    ScopedLock lock(this);
    // Each count is read again after every step: a handler may take several entries away.
    for (int i = OwnsConnected() ? GetPropertyCount() - 1 : -1; i >= 0;) {
        if (KProperty* property = MadeProperty(i)) {
            DisconnectProperty(property);
        }
        i = i - 1 < GetPropertyCount() - 1 ? i - 1 : GetPropertyCount() - 1;
    }
    DisconnectAllSrc();
    for (int i = GetDstCount() - 1; i >= 0;) {
        KPlug* destination = GetDst(i);
        if (destination && !m_peer.IsSameHandle(GetDstHandle(i))) {
            Disconnect(this, destination);
        }
        i = i - 1 < GetDstCount() - 1 ? i - 1 : GetDstCount() - 1;
    }
}

void KObject::RemoveAllProperties() {
    ScopedLock lock(this);
    for (int i = EndQuietly() - 1; i >= 0;) {
        DestroyPropertyAt(i);
        i = std::min(i, EndQuietly()) - 1;
    }
}

int KObject::EndQuietly() {
    const int total = GetPropertyCount();
    if (!GetFlag(kFlagDestroying)) {
        return total;
    }
    // The removal's events reach the hooks, the peer and the owner chain; a property's end
    // reaches its connections and the plugs it owns. With none of them, there is no one to tell.
    // Nothing can hear a row not made: those after the last slot kept go with the slots.
    // Connections to objects that end together go unannounced with the property's end.
    const bool quiet = m_quietEnd && !GetOwner() && !m_peer.IsValid();
    const bool together = EndsUnheard();
    int at = m_properties.GetCount();
    for (; at > 0; --at) {
        const PropertySlot& slot = m_properties[at - 1];
        KProperty* property = IsLive(slot) ? slot.m_property : nullptr;
        if (!quiet || (property && ((!together && (property->GetSrcCount() != 0 || property->GetDstCount() != 0)) ||
                                    property->GetChildCount() != 0 || property->GetLockCount() != 0))) {
            break;
        }
        if (property) {
            property->SetHiddenFlag(kKeptSlot, false);  // its slot goes here: nothing to tell at its end
        }
        if (property && property->IsDynamic()) {
            delete property;
        }
    }
    const int count = at > 0 ? IndexOfSlot(at - 1) + 1 : 0;
    if (count < total) {
        m_unmadeRows = static_cast<uint16_t>(m_unmadeRows - (total - count - (m_properties.GetCount() - at)));
        for (int word = 0; word < (m_slotlessEnd + 63) / 64; ++word) {
            const int kept = count - 64 * word;
            m_rowBits[word] &= kept >= 64 ? ~uint64_t{0} : kept <= 0 ? 0 : (uint64_t{1} << kept) - 1;
        }
        m_properties.SetCount(at);
        ++m_changes;
    }
    return count;
}

KProperty* KObject::CreateProperty(const char* name, int code, KDataType* dataType, bool animatable, bool user,
                                   KProperty* target, uint32_t tag) {
    if (user && HasCapability(kCapabilityNoUserProperties)) {
        return nullptr;
    }
    // The name is stored without double quotes, so uniqueness is tested on that form; a name
    // without any, as good as every one, is used where it lies, and one not taken yet (as a
    // reader's, just sought in vain: free without a call) needs no text of its own.
    const char* text = name ? name : "";
    const bool quoted = std::strchr(text, '"') != nullptr;
    KString unique = quoted ? KPropertyDef::WithoutQuotes(text) : KString();
    text = quoted ? unique.Buffer() : text;
    const int taken = FindPropertyIndex(text, quoted ? 0 : tag);
    if (taken >= 0) {
        const KString base(text);
        // A long list remembers, per name, the first number not yet found taken: the names a
        // file repeats (a version-5 model's user properties without a name all take one) count
        // on from there rather than from 0 each time, which grew with their square. It
        // remembers only numbers held by properties it hears of as they end or leave
        // (OnKeptPlugLeaving): one that dies in place, its slot kept, frees its number.
        const int* known = m_index ? m_index->m_nextNumber.Find(taken) : nullptr;
        int counter = known ? *known : 0;
        int heard = counter;  // the numbers below are held by properties whose end is heard
        for (;; ++counter) {
            unique = base + " ";
            unique += counter;
            const int held = counter == INT_MAX - 1 ? -1 : FindPropertyIndex(unique.Buffer());
            if (held < 0) {
                break;
            }
            const KProperty* holder = MadeProperty(held);
            heard += heard == counter && holder && holder->GetOwner() == this && holder->GetHiddenFlag(kKeptSlot) ? 1 : 0;
        }
        text = unique.Buffer();
        try {
            m_index ? void(m_index->m_nextNumber[taken] = heard) : void();
        } catch (const std::bad_alloc&) {
            m_index.reset();
        }
    }
    return unique.IsOK() ? MakeProperty(text, code, dataType, animatable, user, target) : nullptr;
}

KProperty* KObject::MakeProperty(const char* text, int code, KDataType* dataType, bool animatable, bool user,
                                 KProperty* target) {
    KProperty* property = NewPropertyOfCode(code, nullptr, text);
    if (!property) {
        return nullptr;
    }
    property->SetDataTypeCode(code);
    if (code == KProperty::kTypeReference && target) {
        property->ConnectSrc(target, 0);
    }
    ScopedLock lock(this);
    ScopedLock lockProperty(property);
    // Named as a rename to `text` (no quotes left to drop) names it, its events raised here: a
    // property so new passes them to its owner alone. A refused rename leaves it its own copy.
    AddChild(property);
    KPropertyDef& def = property->GetDef();
    // The copy of `text` the block holds: a listener's rename would put another in its place.
    const char* const named = def.GetName();
    if (NotifyState(nullptr, KProperty::kEventRenaming, property, text, named, nullptr)) {
        def.SetFlag(KPropertyDef::kNameCopy, true);
        NotifyState(nullptr, KProperty::kEventRenamed, property, text, def.GetName(), nullptr);
    }
    def.SetFlag(KPropertyDef::kUser, user);
    def.SetFlag(KPropertyDef::kDynamic, true);
    property->SetDataType(dataType);
    const int index = AppendProperty(*property);
    if (index < 0) {
        property->Destroy();
        return nullptr;
    }
    // The range a new one holds already, unless a listener gave it another.
    if (def.GetMinimum() != KPropertyDef::kDefaultMinimum || def.GetMaximum() != KPropertyDef::kDefaultMaximum) {
        property->SetMinMax(KPropertyDef::kDefaultMinimum, KPropertyDef::kDefaultMaximum);
    }
    // Only set: a flag a listener gave the property while it was made stays.
    if (animatable) {
        def.SetFlag(KPropertyDef::kAnimatable, true);
    }
    return property;
}

bool KObject::IsNewProperty(KProperty* property) const {
    return property && KPlugHandlePool::Resolve(property->GetHandle()) && GetPropertyIndex(property) < 0;
}

int KObject::AppendProperty(KProperty& property) {
    ScopedLock lock(this);
    const bool dynamic = property.IsDynamic();
    OnPropertyEvent(8, &property, dynamic, 0);
    // A property this object owns tells it of its end (kKeptSlot), and takes no handle for that.
    const bool kept = property.GetOwner() == this;
    const PropertySlot slot = {&property, kept ? KPlugHandle() : property.GetHandle()};
    // A long list grows by half at once rather than 16 slots at a time; a set's list keeps the
    // room it asked for.
    const int index = (GetPropertyCount() >= kLongListCount ? detail::AppendGrowing(m_properties, slot)
                                                            : m_properties.Add(slot)) < 0 ? -1 : GetPropertyCount() - 1;
    if (index >= 0) {
        property.SetHiddenFlag(kKeptSlot, kept || property.GetHiddenFlag(kKeptSlot));
        OnPropertyEvent(11, &property, dynamic, 0);
    }
    return index;
}

int KObject::AddBuiltInProperty(KProperty& property, const char* name, int code) {
    if (m_properties.Add(PropertySlot{&property, KPlugHandle()}) < 0) {
        return -1;
    }
    const int index = GetPropertyCount() - 1;
    property.SetDataTypeCode(code);
    property.PropertyInitStatic(name, this);
    return index;
}

bool KObject::AddRows(int from, int end) {
    if (GetPropertyCount() != from || end > m_rowCount || end < from) {
        return false;
    }
    // The bits `lo` to `hi` (not included) of each word, a word at once.
    const auto span = [](int lo, int hi) { return lo < hi ? ~uint64_t{0} >> (64 - (hi - lo)) << lo : 0; };
    for (int word = from >> 6; word < (end + 63) >> 6; ++word) {
        m_rowBits[word] |= span(std::max(from - 64 * word, 0), std::min(end - 64 * word, 64));
    }
    m_unmadeRows = static_cast<uint16_t>(m_unmadeRows + end - from);
    m_slotlessEnd = static_cast<uint16_t>(end);
    return true;
}

void KObject::UseRows(const KPropertyRow* rows, int count, void* cells, uint64_t* bits) {
    m_rows = rows;
    m_rowCount = static_cast<uint16_t>(count);
    m_rowCells = static_cast<char*>(cells);
    m_rowBits = bits;
    m_rowWords = static_cast<uint16_t>(bits == m_heldRowBits ? kHeldRowWords : (count + 63) / 64);
    m_rowMap = RowMapOf(rows, count);
}

KProperty* KObject::MakeRow(int slot) const {
    const KPropertyRow& row = RowAt(slot);
    KObject& self = const_cast<KObject&>(*this);
    Rare* rare = GetRare();
    // A file row's property is the one CreateProperty makes: its name and value its own.
    const bool file = slot >= m_rowCount;
    KProperty* property = !rare ? nullptr : file ? NewPropertyOfCode(row.m_code, CellAt(slot), row.m_name) : NewRowProperty(slot);
    const int made = property ? rare->m_madeRows.Add(property->GetHandle()) : -1;
    // It takes its slot now, among the others in order.
    const PropertySlot taken = {property, property ? property->GetHandle() : KPlugHandle()};
    if (made < 0 || self.m_properties.InsertAt(SlotIndex(slot), taken) < 0) {
        if (made >= 0) {
            rare->m_madeRows.SetCount(made);
        }
        delete property;
        return nullptr;
    }
    self.m_rowBits[slot >> 6] &= ~(uint64_t{1} << (slot & 63));
    // As AddBuiltInProperty leaves a set's own property.
    property->SetDataTypeCode(row.m_code);
    property->PropertyInitStatic(file ? property->GetName() : row.m_name, &self);
    property->SetFlag(row.m_flagWord, true);
    if (file) {
        property->SetDataType(row.m_dataType);
    }
    if (row.m_enumNames) {
        property->GetDef().SetEnumNameFunction(row.m_enumNames);
    }
    property->SetTag(row.m_tag);
    property->GetDef().SetFlag(row.m_defFlags, true);
    if (const KPropertyListRow* list = row.m_list) {
        auto* objects = static_cast<KPropertyObjectList*>(property);
        objects->InitFlags();
        // Its directions first: a sub-plug takes its owner's connections as it attaches.
        objects->SetDirectionFlags(list->m_directions);
        objects->SetFilter(list->m_listSetting, KClassId(list->m_classId));
        objects->SetTypeById(KClassId(list->m_classId), list->m_subPlug);
    }
    property->GetDef().SetIndexed();  // the look-up may hold its name: a rename is counted
    // Made, it is a property like another: one destroyed where it stands leaves a dead slot.
    --self.m_unmadeRows;
    try {
        m_index && slot < m_index->m_addressed ? void(m_index->m_byAddress[property] = slot) : void();
    } catch (const std::bad_alloc&) {
        m_index.reset();
    }
    return property;
}

KProperty* KObject::NewRowProperty(int index) const {
    const KPropertyRow& row = m_rows[index];
    return row.m_list ? new (std::nothrow) KPropertyObjectList : NewPropertyOfCode(row.m_code, RowCell(index));
}

void KObject::OnRowWritten(int) {}

bool KObject::MakeRows() {
    m_properties.ReserveRoom(m_properties.GetCount() + m_unmadeRows);  // in one step, not a block a row
    return m_unmadeRows == 0 || VisitProperties(0, INT32_MAX, [this](int i, const char*, KProperty*) { return !IsSlotless(i) || MakeRow(i); });
}

KProperty* KObject::CreateBuiltInProperty(const char* name, int code, KDataType* dataType, bool animatable,
                                          KProperty* made) {
    KProperty* property = made ? made : NewPropertyOfCode(code);
    if (!property) {
        return nullptr;
    }
    property->SetDataTypeCode(code);
    property->PropertyInitStatic(name, this);
    KPropertyDef& def = property->GetDef();
    // As a rename to the literal leaves it.
    def.SetFlag(KPropertyDef::kNameCopy | KPropertyDef::kDynamic | (animatable ? KPropertyDef::kAnimatable : 0), true);
    def.SetDataType(dataType);
    if (AppendProperty(*property) < 0) {
        delete property;
        return nullptr;
    }
    return property;
}

int KObject::RemovePropertyAt(int index) {
    if (index < 0 || index >= GetPropertyCount()) {
        return 1;
    }
    // A row's cell is found by its slot: the rows are made before any slot moves (the last
    // one leaves the others in place, and is made here).
    if (m_unmadeRows > 0 && index < GetPropertyCount() - 1 && !MakeRows()) {
        return 1;
    }
    KProperty* property = GetProperty(index);
    if (IsSlotless(index)) {
        return 1;
    }
    OnPropertySlotLeaving(index);
    if (!property) {
        // A property that died without leaving: only its slot is left to drop.
        RemoveSlot(index);
        return 0;
    }
    ScopedLock lock(this);
    ScopedLock lockProperty(property);
    const bool dynamic = property->IsDynamic();
    OnPropertyEvent(9, property, dynamic, 0);
    OnPropertyRemoved(property);
    // The handlers may have moved it; where they did not, its slot is still `index` (a live
    // property has one valid slot), which spares a search from the front on every removal.
    const bool inPlace = index < GetPropertyCount() && MadeProperty(index) == property;
    const int at = inPlace ? index : GetPropertyIndex(property);
    if (at >= 0) {
        property->SetHiddenFlag(kKeptSlot, property->GetHiddenFlag(kKeptSlot) && SlotAt(at).m_handle.GetEntry() != KPlugHandle::kNoEntry);
        RemoveSlot(at);
    }
    OnPropertyEvent(12, property, dynamic, 0);
    return 0;
}

void KObject::RemoveSlot(int slot) {
    m_properties.RemoveAt(SlotIndex(slot));
    if (slot != GetPropertyCount() || !LookUpHolds()) {
        ++m_changes;  // the properties after it move up one place
        return;
    }
    // The last one leaves without moving any other: the look-up forgets it, and the numbers counted past.
    m_rowsHeld = std::min(m_rowsHeld, slot);
    m_looked = std::min(m_looked, slot);
    m_named = std::min(m_named, slot);
    if (m_index) {
        m_index->m_addressed = std::min(m_index->m_addressed, slot);
        m_index->m_nextNumber.clear();
    }
}

int KObject::DestroyPropertyAt(int index) {
    KProperty* property = GetProperty(index);
    // A kept property's handle, to tell whether the removal's handlers ended it.
    const PropertySlot slot = {property, !property ? KPlugHandle() : property->GetHiddenFlag(kKeptSlot) ? property->GetHandle() : SlotAt(index).m_handle};
    if (RemovePropertyAt(index) != 0) {
        return 1;
    }
    if (!property || !IsLive(slot)) {
        return 0;
    }
    if (property->IsDynamic()) {
        property->Destroy();
    } else if (!GetFlag(kFlagDestroying) || !EndsUnheard()) {
        DisconnectProperty(property);  // else its connections go unannounced with its end
    }
    return 0;
}

bool KObject::EndsUnheard() const {
    return GetHiddenFlag(kEndsTogether) && m_peer.GetEntry() == KPlugHandle::kNoEntry && !GetOwner() &&
           !(m_rare && m_rare->m_callbacks);
}

void KObject::OnKeptPlugLeaving(KPlug* plug, bool ending) {
    // Its name may be free now, or held by a property whose end is not heard.
    if (m_index) {
        m_index->m_nextNumber.clear();
    }
    // Sought by address alone, as an ending property is a property no more (nor made an index
    // for: that reads names). Without a handle to take, one leaving alive reads as dead here.
    const int* indexed = m_index ? m_index->m_byAddress.Find(reinterpret_cast<const KProperty*>(plug)) : nullptr;
    for (int at = indexed && *indexed < GetPropertyCount() && !IsSlotless(*indexed) ? SlotIndex(*indexed) : m_properties.GetCount() - 1; at >= 0; --at) {
        PropertySlot& slot = m_properties[at];
        if (static_cast<KPlug*>(slot.m_property) == plug && slot.m_handle.GetEntry() == KPlugHandle::kNoEntry) {
            slot.m_handle = ending ? KPlugHandle() : plug->GetHandle();
            slot.m_property = slot.m_handle.GetEntry() == KPlugHandle::kNoEntry ? nullptr : slot.m_property;
            return;
        }
    }
}

void KObject::OnPropertyRemoved(KProperty* property) {
    if (!property || property->IsReference()) {
        return;
    }
    for (int i = property->GetDstCount() - 1; i >= 0;) {
        KProperty* reference = AsProperty(property->GetDst(i));
        if (reference && reference->IsReference()) {
            if (KObject* owner = reference->GetOwnerObject()) {
                owner->RemoveProperty(reference);
            }
        }
        i = i - 1 < property->GetDstCount() - 1 ? i - 1 : property->GetDstCount() - 1;
    }
}

int KObject::RemoveProperty(KProperty* property) {
    const int index = GetPropertyIndex(property);
    return index < 0 ? 1 : DestroyPropertyAt(index);
}

int KObject::RemoveUserProperty(KProperty* property) {
    return property && property->IsUser() ? RemoveProperty(property) : 1;
}

const char* KObject::GetPropertyName(int index, int* code) const {
    const char* name = GetPropertyName(index);
    const KProperty* property = name ? MadeProperty(index) : nullptr;
    *code = !name ? 0 : property ? property->GetDataTypeCode() : RowAt(index).m_code;
    return name;
}

uint32_t KObject::GetPropertyDefFlags(int index) const {
    if (index < 0 || index >= GetPropertyCount()) {
        return 0;
    }
    // Asked of every property by walks over a set: the slot or row read once.
    if (IsSlotless(index)) {
        const KPropertyRow& row = RowAt(index);
        const uint32_t lists = KPropertyDef::kObjectList4 | KPropertyDef::kObjectList8;  // InitFlags, when made
        return row.m_name ? row.m_defFlags | (row.m_list ? lists : 0) : 0;
    }
    const KProperty* property = SlotProperty(index);
    return property && property->GetName() ? property->GetDef().GetFlags() : 0;
}

int KObject::GetPropertyValues(int index, double* values, int capacity) const {
    if (index < 0 || index >= GetPropertyCount() || !values || capacity <= 0) {
        return 0;
    }
    if (!IsSlotless(index)) {
        KProperty* property = SlotProperty(index);
        return property ? property->GetValues(values, capacity) : 0;
    }
    int count = 0;
    VisitCell(RowAt(index).m_code, CellAt(index), [&](auto& cell, int components) {
        count = std::min(components, capacity);
        for (int i = 0; i < count; ++i) {
            values[i] = ComponentOf(cell, i);
        }
        return true;
    });
    return count;
}

bool KObject::SetPropertyValues(int index, const double* values, int count) {
    if (index < 0 || index >= GetPropertyCount() || !values || count <= 0) {
        return false;
    }
    if (!IsSlotless(index)) {
        KProperty* property = SlotProperty(index);
        return property && (count == 1 ? property->SetAsDouble(values[0]) : property->SetFromValues(values, count));
    }
    const bool written = VisitCell(RowAt(index).m_code, CellAt(index), [&](auto& cell, int components) {
        using Value = std::remove_reference_t<decltype(cell)>;
        if constexpr (std::is_same_v<Value, KFbxVector4>) {
            for (int i = 0; i < components && count > 1; ++i) {
                cell[i] = i < count ? values[i] : 0.0;
            }
            return count > 1;  // SetAsDouble holds no vector
        } else if constexpr (std::is_same_v<Value, double>) {
            cell = values[0];
        } else if constexpr (std::is_same_v<Value, unsigned char>) {
            cell = KProperty::ClampToInt(values[0]) != 0;
        } else {
            cell = static_cast<Value>(KProperty::ClampToInt(values[0]));
        }
        return true;
    });
    if (written && index < m_rowCount) {
        OnRowWritten(index);
    }
    return written;
}

// Out of line, as SetPropertyTime: a reader of entries meets few texts and times, and inlined they
// would crowd its other steps out of line.
[[gnu::noinline]] bool KObject::SetPropertyText(int index, const char* text) {
    if (index < 0 || index >= GetPropertyCount() || !IsSlotless(index)) {
        KProperty* property = GetPropertyIfMade(index);
        return property && property->SetString(text);
    }
    if (RowAt(index).m_code != KProperty::kTypeString || RowAt(index).m_list) {
        return false;
    }
    KString& cell = *reinterpret_cast<KString*>(CellAt(index));
    cell = text;
    if (index < m_rowCount) {
        OnRowWritten(index);
    }
    return true;
}

[[gnu::noinline]] bool KObject::SetPropertyTime(int index, const KTime& time) {
    if (index < 0 || index >= GetPropertyCount() || !IsSlotless(index)) {
        KProperty* property = GetPropertyIfMade(index);
        return property && property->Set(time);
    }
    if (RowAt(index).m_code != KProperty::kTypeTime || RowAt(index).m_list) {
        return false;
    }
    *reinterpret_cast<KTime*>(CellAt(index)) = time;
    if (index < m_rowCount) {
        OnRowWritten(index);
    }
    return true;
}

const KPropertyRow& KObject::FileRowAt(int index) const { return m_rare->m_fileRows->GetRow(index - m_rare->m_fileFrom); }

char* KObject::CellAt(int index) const {
    return index < m_rowCount ? m_rowCells + m_rows[index].m_offset : m_rare->m_fileCells + FileRowAt(index).m_offset;
}

KObject::Rare::~Rare() {
    if (m_ownsCells) {
        m_fileRows->EndCells(m_fileCells);
        FreeCells(m_fileCells, m_fileRows->GetCellBytes());
    }
    if (m_holdsTable) {
        m_fileRows->Release();
    }
}

bool KObject::BeginFileRows(KPropertyRowTable* building, int entries) {
    const int count = GetPropertyCount();
    // A peer or an owner plug would hear each property made; the slots of rows not made past the
    // class's are not counted for a set whose class rows are not all there.
    const bool heard = m_peer.GetEntry() != KPlugHandle::kNoEntry || KPlug::GetOwner();
    Rare* rare = heard || count < m_rowCount || count < m_slotlessEnd || entries < 0 || entries >= UINT16_MAX - count ||
                         (m_rare && m_rare->m_fileRows) || !building || building->GetCount() != 0
                     ? nullptr
                     : GetRare();
    if (rare) {
        rare->m_fileRows = building;
        rare->m_fileFrom = count;
        rare->m_fileCells = building->GetRoom();
    }
    return rare != nullptr;
}

int KObject::AddFileRow(const char* name, size_t length, uint32_t tag, int code, KDataType* dataType, uint32_t defFlags) {
    Rare* rare = m_rare.get();
    KPropertyRowTable* table = rare && !rare->m_holdsTable ? rare->m_fileRows : nullptr;
    if (!table || rare->m_fileFrom + table->GetCount() != GetPropertyCount() || GetPropertyCount() >= UINT16_MAX - 1) {
        return -1;
    }
    // The set hears a row named as it heard the naming of the property made for the entry, before
    // it joins (nothing else can: no peer, no owner plug); what it does then may make rows.
    {
        ScopedLock lock(this);
        NotifyState(nullptr, KProperty::kEventRenaming, this, name, name, nullptr);
        NotifyState(nullptr, KProperty::kEventRenamed, this, name, name, nullptr);
    }
    const int index = GetPropertyCount();
    if (rare->m_fileFrom + table->GetCount() != index) {
        return -1;
    }
    if (index >> 6 >= m_rowWords) {  // more bits: the room the set had for them is left
        const int words = (index >> 6) * 2 + 2;
        std::unique_ptr<uint64_t[]> bits(new (std::nothrow) uint64_t[static_cast<size_t>(words)]());
        if (!bits) {
            return -1;
        }
        std::copy_n(m_rowBits, m_rowWords, bits.get());
        rare->m_moreRowBits = std::move(bits);
        m_rowBits = rare->m_moreRowBits.get();
        m_rowWords = static_cast<uint16_t>(words);
    }
    if (!table->AddRow(name, length, tag, code, dataType, defFlags)) {
        return -1;
    }
    m_rowBits[index >> 6] |= uint64_t{1} << (index & 63);
    ++m_unmadeRows;
    m_slotlessEnd = static_cast<uint16_t>(index + 1);
    return index;
}

bool KObject::AddFileGap() {
    Rare* rare = m_rare.get();
    KPropertyRowTable* table = rare && !rare->m_holdsTable ? rare->m_fileRows : nullptr;
    return table && rare->m_fileFrom + table->GetCount() == GetPropertyCount() - 1 && table->AddGap();
}

bool KObject::SettleFileRows(KPropertyRowTable* shared) {
    Rare* rare = m_rare.get();
    KPropertyRowTable* built = rare ? rare->m_fileRows : nullptr;
    if (!built || rare->m_holdsTable || rare->m_ownsCells) {
        return true;
    }
    const size_t bytes = shared ? shared->GetCellBytes() : 0;
    char* cells = bytes > 0 ? NewCells(bytes) : nullptr;
    if (!shared || (bytes > 0 && !cells)) {
        built->Retain();  // the set keeps the table built, and its cells in its room
        rare->m_holdsTable = true;
        return false;
    }
    if (cells) {
        built->CopyCells(rare->m_fileCells, cells);
    }
    shared->Retain();
    rare->m_fileRows = shared;
    rare->m_fileCells = cells;
    rare->m_ownsCells = cells != nullptr;
    rare->m_holdsTable = true;
    return true;
}

KProperty* KObject::FindPropertyByName(const char* name) const { return GetProperty(FindPropertyIndex(name)); }

int KObject::FindPropertyIndex(const char* name, uint32_t tag) const {
    const int count = LookUp();
    // The rows held name none before the first row of the tag, nor any at all when it is past them.
    // Past them, a clear bit answers at once, and a long list's index gives the first property of the
    // name's 64-bit hash (names of a list of millions share 32-bit tags, not these). The names from
    // there on are compared: another name may share the tag, or the property there may have died.
    tag = tag == 0 ? HashName(name) : tag;
    const int* row = m_rowsHeld > 0 ? m_rowMap->m_byTag.Find(tag) : nullptr;
    const int* own = row && *row < m_rowsHeld ? row
                     : (m_nameBits >> (tag & 63) & 1) == 0 ? nullptr
                     : m_index ? m_index->m_byHash.Find(KPropertyDef::HashName(name, std::strlen(name), false))
                     : &m_rowsHeld;
    int found = -1;
    VisitProperties(own ? *own : count, count, [&](int i, const char* held, const KProperty*) {
        found = held && *held == *name && std::strcmp(held, name) == 0 ? i : -1;
        return found < 0;
    });
    return found;
}

bool KObject::IsFirstRowOf(const char* name, int slot) const {
    // While the look-up holds, the rows held keep their names; a made one may have died since.
    return LookUpHolds() && (m_rowMap->m_firstOfName[static_cast<size_t>(slot >> 6)] >> (slot & 63) & 1) != 0 &&
           std::strcmp(m_rows[slot].m_name, name) == 0 && (IsSlotless(slot) || SlotProperty(slot));
}

int KObject::GetUserPropertyCount() const {
    int count = 0;
    for (int at = 0; at < m_properties.GetCount(); ++at) {  // a row is no user property
        const KProperty* property = IsLive(m_properties[at]) ? m_properties[at].m_property : nullptr;
        count += property && property->IsUser() ? 1 : 0;
    }
    return count;
}

KProperty* KObject::GetUserProperty(int index) const {
    if (index < 0) {
        return nullptr;
    }
    for (int at = 0; at < m_properties.GetCount(); ++at) {
        KProperty* property = IsLive(m_properties[at]) ? m_properties[at].m_property : nullptr;
        if (property && property->IsUser() && index-- == 0) {
            return property;
        }
    }
    return nullptr;
}

KProperty* KObject::CreateReferenceProperty(KProperty* target, const char* name) {
    if (!target || target->GetDataTypeCode() == KProperty::kTypeObject) {
        return nullptr;
    }
    const bool named = name && *name;
    KString referenceName;
    if (named) {
        referenceName = name;
    } else {
        const KObject* owner = target->GetOwnerObject();
        referenceName = owner ? owner->GetName() : "";
        referenceName += ".";
        referenceName += target->GetName();
    }
    const KPlugHandle targetHandle = target->GetHandle();
    ScopedLock lock(this);
    KProperty* property = CreateProperty(referenceName.Buffer(), KProperty::kTypeReference,
                                         nullptr, target->IsAnimatable(), true, target);
    if (!property) {
        return nullptr;
    }
    if (!targetHandle.IsValid() || !property->IsConnectedSrc(target)) {
        RemoveProperty(property);
        return nullptr;
    }
    if (named) {
        property->GetDef().SetFlag(KPropertyDef::kNamedReference, true);
    }
    property->SetMinMax(target->GetMinimum(), target->GetMaximum());
    return property;
}

KProperty* KObject::CloneProperty(KProperty* property) {
    if (!property) {
        return nullptr;
    }
    KProperty* target = property->IsReference() ? property->GetReferencedProperty() : nullptr;
    const KString name = property->GetName();
    KProperty* clone;
    if (property->IsAnimatable()) {
        KDataType* dataType = property->GetDataType();
        clone = CreateProperty(name.Buffer(), KDataType::GetPropertyTypeCode(dataType), dataType,
                               true, property->IsUser(), target);
    } else {
        clone = CreateProperty(name.Buffer(), property->GetDataTypeCode(), nullptr, false,
                               property->IsUser(), target);
    }
    if (clone) {
        clone->SetMinMax(property->GetMinimum(), property->GetMaximum());
    }
    return clone;
}

void KObject::CloneUserProperties(KObject* object) {
    if (!object || object == this) {
        return;
    }
    for (int i = 0; i < object->GetUserPropertyCount(); ++i) {
        CloneProperty(object->GetUserProperty(i));
    }
}

void KObject::CopyFrom(KObject* object, int flags) {
    if (flags & kCopyValues) {
        CopyValues(object);
    }
    if (flags & kCopyCloneUserProperties) {
        CloneUserProperties(object);
    }
    if (flags & kCopyUserValues) {
        CopyUserValues(object);
    }
}

void KObject::CopyValues(KObject* object) {
    if (!object || object == this || !IsA(object->GetClassId())) {
        return;
    }
    for (int i = 0; i < GetPropertyCount() && i < object->GetPropertyCount(); ++i) {
        KProperty* mine = GetProperty(i);
        KProperty* theirs = object->GetProperty(i);
        if (mine && theirs && !mine->IsAnimatable() && !theirs->IsAnimatable() &&
            std::strcmp(mine->GetName(), theirs->GetName()) == 0) {
            mine->CopyValue(theirs);
        }
    }
}

void KObject::CopyUserValues(KObject* object) {
    if (!object || object == this || !IsA(object->GetClassId())) {
        return;
    }
    for (int i = 0; i < object->GetUserPropertyCount(); ++i) {
        KProperty* theirs = object->GetUserProperty(i);
        KProperty* mine = theirs ? FindPropertyByName(theirs->GetName()) : nullptr;
        if (mine && mine->IsUser()) {
            mine->CopyValue(theirs);
        }
    }
}

bool KObject::OnPropertyEvent(int, KProperty*, bool, int) { return true; }

void KObject::OnPropertySlotLeaving(int) {}

// Names.

void KObject::SetName(const char* name) {
    const char* text = name ? name : "";
    if (m_name == text) {
        return;
    }
    ChangeName(false, IsBlank(text) ? "1" : text, kObjectEventNameChanging, kObjectEventNameChanged,
               kStateEventNameChanged, true);
}

const char* KObject::GetName() const { return m_name.Buffer(); }

void KObject::SetNameSpace(const char* nameSpace) {
    const KString newSpace = nameSpace ? nameSpace : "";
    if (newSpace == GetNameSpace()) {
        return;
    }
    ChangeName(true, newSpace, kObjectEventNameSpaceChanging, kObjectEventNameSpaceChanged, kStateEventNameChanged,
               false);
}

void KObject::SetNameRaw(const char* name) {
    const KString newName = name ? name : "";
    if (!m_name.IsEmpty() && m_name == newName) {
        return;
    }
    ChangeName(false, newName, kObjectEventRawNameChanging, kObjectEventRawNameChanged, kStateEventNameChanged, false);
}

void KObject::SetNameSpaceRaw(const char* nameSpace) {
    ChangeName(true, nameSpace ? nameSpace : "", kObjectEventRawNameSpaceChanging, kObjectEventRawNameSpaceChanged,
               kStateEventNameSpace, false);
}

void KObject::ChangeName(bool space, const KString& text, int changing, int changed, int stateChanged,
                         bool oldAfter) {
    // An empty name space needs no block to be held in.
    Rare* rare = space && !text.IsEmpty() ? GetRare() : m_rare.get();
    KString* field = !space ? &m_name : rare ? &rare->m_nameSpace : nullptr;
    const KString old = field ? *field : KString();
    ScopedLock lock(this);
    RaiseEvent(changing, KPlugHandle::GetEmpty(), text.Buffer(), -1);
    NotifyState(nullptr, space ? kStateEventNameSpace : kStateEventNameChanging, this, text.Buffer(), old.Buffer(),
                nullptr);
    if (field) {
        *field = text;
    }
    InvalidateFullName(space);
    RaiseEvent(changed, KPlugHandle::GetEmpty(), text.Buffer(), -1);
    NotifyState(nullptr, stateChanged, this, text.Buffer(), oldAfter ? old.Buffer() : nullptr, nullptr);
}

void KObject::SetFullName(const char* fullName) {
    // "a:::b::ns:sub:name": an outer part before ":::", a prefix before "::", the name space
    // before the last ":" and the name after it; the first two are dropped.
    KString rest = fullName ? fullName : "";
    CutAtLast(rest, ":::", 2);
    CutAtLast(rest, "::", 1);
    KString nameSpace;
    const int colon = rest.ReverseFind(':');
    if (colon >= 0) {
        nameSpace = rest.Left(colon);
        rest = rest.Mid(colon + 1);
    }
    ScopedLock lock(this);
    SetNameSpace(nameSpace.Buffer());
    SetName(rest.Buffer());
}

void KObject::InvalidateFullName(bool) {
    // Propagation would reach objects below a name-space parent; no class has one.
    if (m_rare) {
        m_rare->m_fullName.Clear();  // rebuilt when next asked for: a full name is never empty
    }
}

KClassId KObject::GetNameSpaceClassId() const { return KClassId(-1); }

const char* KObject::GetNameSpace() const { return m_rare ? m_rare->m_nameSpace.Buffer() : ""; }

const char* KObject::GetFullName() const {
    const char* prefix = GetNamePrefix();
    const bool prefixed = prefix && *prefix;
    // Most objects' full name is their name, which needs no copy.
    if (!prefixed && !*GetNameSpace()) {
        return m_name.Buffer();
    }
    Rare* rare = GetRare();
    if (rare && rare->m_fullName.IsEmpty()) {
        KString full;
        if (prefixed) {
            full = prefix;
            full += "::";
        }
        full += GetNameWithNameSpace();
        rare->m_fullName = full;
    }
    return rare ? rare->m_fullName.Buffer() : "";
}

KString KObject::GetNameWithNameSpace(bool) const {
    KString text;
    if (*GetNameSpace()) {
        text = GetNameSpace();
        text += ":";
    }
    text += m_name;
    return text;
}

// Object events.

void KObject::RaiseEvent(int code, const KPlugHandle& other, const char* text, int index) {
    if (m_peer.GetEntry() == KPlugHandle::kNoEntry && GetDstCount() == 0 && code != kObjectEventDestroying) {
        return;  // nobody to hear it
    }
    ScopedLock lock(this);
    if (code == kObjectEventDestroying) {
        NotifyState(nullptr, kEventDestroying, this, nullptr, nullptr, nullptr);
    }
    if (m_peer.GetEntry() == KPlugHandle::kNoEntry && GetDstCount() <= 1) {  // no peer, one receiver at most
        if (KObject* receiver = GetDstCount() == 1 ? AsObject(GetDst(0)) : nullptr) {
            ScopedLock lockReceiver(receiver);
            receiver->OnObjectEvent(code, GetHandle(), other, text);
        }
        return;
    }
    if (KObjectPeer* peer = GetPeerReceiver()) {
        ScopedLock lockPeer(m_peer.GetPlug());
        peer->OnPeerObjectEvent(GetHandle(), code, other, text, index);
    }
    // The receivers are taken first: a receiver may connect, disconnect or destroy. One that
    // has died or left since is skipped, and the walk goes on. This object stays locked, so a
    // destroy asked meanwhile waits until the walk is over. A few fit on the stack.
    KPlugHandle room[4];
    detail::KDispatchList<KPlugHandle> receivers(8);
    receivers.UseRoom(room, 4);
    for (int i = 0; i < GetDstCount(); ++i) {
        if (AsObject(GetDst(i))) {
            receivers.Add(GetDstHandle(i));
        }
    }
    using Order = detail::KDispatchList<KPlugHandle>::Order;
    receivers.Dispatch(Order::kOldestFirst, [&](const KPlugHandle& handle) {
        KObject* receiver = AsObject(handle.GetPlug());
        if (receiver && IsConnectedDst(receiver)) {
            ScopedLock lockReceiver(receiver);
            receiver->OnObjectEvent(code, GetHandle(), other, text);
        }
        return true;
    });
}

bool KObject::OnObjectEvent(int, const KPlugHandle&, const KPlugHandle&, const char*) {
    return false;
}

void KObject::RaiseEvent23() { RaiseEvent(kObjectEvent23, KPlugHandle::GetEmpty(), nullptr, -1); }

void KObject::RaiseEvent24() { RaiseEvent(kObjectEvent24, KPlugHandle::GetEmpty(), nullptr, -1); }

// Selection and state.

void KObject::SetSelected(bool selected) {
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    RaiseEvent(selected ? kObjectEventSelected : kObjectEventDeselected, KPlugHandle::GetEmpty(),
               nullptr, -1);
}

bool KObject::SetState(int state) {
    const KPlugHandle& none = KPlugHandle::GetEmpty();
    ScopedLock lock(this);
    const int old = m_state;
    m_state = state;
    // The active bit set, kept (a change elsewhere takes a new stamp, the same state none) or cleared.
    const bool active = (state & kStateActive) != 0;
    if (active || (old & kStateActive)) {
        const bool again = active && (old & kStateActive);
        m_stateStamp = active && state != old ? NextStateStamp() : m_stateStamp;
        RaiseEvent(again ? kObjectEventActivatedAgain : active ? kObjectEventActivated : kObjectEventDeactivated, none,
                   nullptr, -1);
        NotifyState(nullptr, again ? kStateEventActivatedAgain : active ? kStateEventActivated : kStateEventDeactivated,
                    this, nullptr, nullptr, nullptr);
    }
    if ((old ^ state) & kStateSecond) {
        RaiseEvent(state & kStateSecond ? kObjectEventSecondStateSet
                                        : kObjectEventSecondStateCleared,
                   none, nullptr, -1);
    }
    return state != old;
}

void KObject::ResetState() { SetState(m_state & ~kStateActive); }

// Connection hooks.

bool KObject::OnConnectionEvent(KPlug* plug, int kind, const KPlugHandle& other, int) {
    if (plug == this && m_rare && m_rare->m_callbacks) {
        KObjectConnectionEvent record(this, GetHandle(), other, kind);
        m_rare->m_callbacks->Dispatch(nullptr, &record);
    }
    return true;
}

bool KObject::OnSourceEvent(int kind, const KPlugHandle& other, int index) {
    if ((kind == kKindAdding || kind == kKindRemoving) && other.IsValid()) {
        RaiseEvent(kind == kKindAdding ? kObjectEventSourceAdding : kObjectEventSourceRemoving, other, nullptr, -1);
    } else if (kind == kKindAdded || kind == kKindRemoved) {
        const bool added = kind == kKindAdded;
        RaiseEvent(added ? kObjectEventSourceAdded : kObjectEventSourceRemoved, other, nullptr, added ? index : -1);
        RaiseEvent(kObjectEventSourcesChanged, other, nullptr, index);
    }
    return true;
}

bool KObject::OnDestinationEvent(int, const KPlugHandle&, int) { return true; }

// Merging.

bool KObject::MergeFrom(KObject* other, int flags, int word, KObjectList* const* exclusions) {
    if (!other || other == this) {
        return false;
    }
    ScopedLock lock(this);
    bool answer = false;
    if (flags & kMergeCopyValuesToOther) {
        other->CopyValues(this);
        answer = true;
    }
    if (flags & kMergeMoveDestinations) {
        MoveConnections(kMoveDestinations, this, other, exclusions);
    }
    if (flags & kMergeMoveSources) {
        MoveConnections(kMoveSources, this, other, exclusions);
    }
    if (flags & kMergeAbsorb) {
        const KString name = other->GetName();
        const KString nameSpace = other->GetNameSpace();
        other->OnAbsorbed(word);
        other->Destroy();
        SetNameSpace(nameSpace.Buffer());
        SetName(name.Buffer());
        answer = true;
    }
    return answer;
}

bool KObject::Excluded(KPlug* plug, KObjectList* const* exclusions) {
    const KObject* object = TopObject(plug);
    if (!object || !exclusions) {
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (exclusions[i] && exclusions[i]->FindByFullName(object->GetFullName()).IsValid()) {
            return true;
        }
    }
    return false;
}

void KObject::MovePair(int direction, KPlug* from, KPlug* to, KObjectList* const* exclusions) {
    KObject* fromObject = TopObject(from);
    const KPlugHandle toHandle = to->GetHandle();
    if (direction == kMoveSources) {
        // Moved sources go after the ones `to` had, in their order: walking backwards, each
        // is put before the one moved just before it.
        const int insertAt = to->GetSrcCount();
        for (int i = from->GetSrcCount() - 1; i >= 0 && toHandle.IsValid();) {
            KPlug* source = from->GetSrc(i);
            if (source && (!fromObject || fromObject->AcceptsConnectionFrom(TopObject(source)))) {
                if (Excluded(source, exclusions) || to->IsConnectedSrc(source)) {
                    Disconnect(source, from);
                } else {
                    source->MoveDst(from, to, insertAt < to->GetSrcCount() ? insertAt : -1);
                }
            }
            i = i - 1 < from->GetSrcCount() - 1 ? i - 1 : from->GetSrcCount() - 1;
        }
    } else {
        const int insertAt = to->GetDstCount();
        for (int i = from->GetDstCount() - 1; i >= 0 && toHandle.IsValid();) {
            KPlug* destination = from->GetDst(i);
            if (destination && !destination->IsA(KClassIds::KEntity) &&
                (!fromObject || fromObject->AcceptsConnectionFrom(TopObject(destination)))) {
                if (Excluded(destination, exclusions) ||
                    to->IsConnectedDst(destination)) {
                    Disconnect(from, destination);
                } else {
                    destination->MoveSrc(from, to, insertAt < to->GetDstCount() ? insertAt : -1);
                }
            }
            i = i - 1 < from->GetDstCount() - 1 ? i - 1 : from->GetDstCount() - 1;
        }
    }
}

void KObject::MoveConnections(int direction, KObject* from, KObject* to,
                              KObjectList* const* exclusions) {
    if (!from || !to || from == to ||
        (direction != kMoveSources && direction != kMoveDestinations)) {
        return;
    }
    ScopedLock lockFrom(from);
    ScopedLock lockTo(to);
    MovePair(direction, from, to, exclusions);
    from->VisitProperties<false>(0, INT32_MAX, [&](int, const char*, KProperty* property) {  // a row has no connection to move
        KProperty* counterpart = property && !property->IsSubPlug() ? to->FindPropertyByName(property->GetName()) : nullptr;
        if (counterpart) {
            MovePair(direction, property, counterpart, exclusions);
        }
        return true;
    });
}

void KObject::OnAbsorbed(int) {}

bool KObject::AcceptsConnectionFrom(KObject*) { return true; }

bool KObject::AllDestinationsAccept(KObject* object) {
    for (int i = 0; i < GetDstCount(); ++i) {
        KPlug* destination = GetDst(i);
        if (!destination) {
            continue;
        }
        KPlug* judge = destination->GetOwner() ? destination->GetOwner() : destination;
        KObject* judgeObject = AsObject(judge);
        if (judgeObject && !judgeObject->AcceptsConnectionFrom(object)) {
            return false;
        }
    }
    return true;
}

// Peer, flags, callback list, entity list.

void KObject::SetPeer(const KPlugHandle& peer) {
    m_peer = peer;
    // A peer hears every property's events: the rows become properties that raise them.
    if (peer.IsValid()) {
        SetHiddenFlag(kQuietValues, false);
        MakeRows();
    }
}

void KObject::SetFlag(uint32_t mask, bool on) {
    m_objectFlags = on ? (m_objectFlags | mask) : (m_objectFlags & ~mask);
}

void KObject::SetCapability(uint32_t mask, bool on) {
    m_capabilities = on ? (m_capabilities | mask) : (m_capabilities & ~mask);
}

KCallbackList* KObject::GetCallbackList(bool create) {
    Rare* rare = create ? GetRare() : m_rare.get();
    if (rare && !rare->m_callbacks && create) {
        rare->m_callbacks.reset(new (std::nothrow) KCallbackList);
    }
    return rare ? rare->m_callbacks.get() : nullptr;
}

void KObject::LeaveEntityList() {
    if (m_entityList) {
        m_entityList->RemoveEntity(this);
    }
}

int KObject::GetStateCounter() { return s_stateCounter; }

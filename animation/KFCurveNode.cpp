// KFCurveNode: the tree of animation channels: ownership, search by name, path and data type, clones.
#include "animation/KFCurveNode.h"

#include "animation/KFCurve.h"
#include "foundation/KDataType.h"
#include "foundation/KFlatMap.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyDef.h"
#include "foundation/KSlabAllocator.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Channel names compare like the platform's case-insensitive compare in the C locale.
using detail::CompareNoCaseAscii;
using detail::FoldAscii;

// True when `name` is exactly the `length` bytes at `segment`, ignoring ASCII case.
bool EqualsSegmentNoCase(const char* name, const char* segment, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == '\0' || FoldAscii(name[i]) != FoldAscii(segment[i])) {
            return false;
        }
    }
    return name[length] == '\0';
}

// The data type that a one-letter path segment also stands for: "T", "R" and "S" match the
// transform channels by data type. They are case-sensitive: "r" only matches by name. Null for
// any other segment.
const KDataType* TransformDataType(const char* segment, size_t length)
{
    if (length != 1) {
        return nullptr;
    }
    switch (segment[0]) {
    case 'T':
        return KDataType::DTLclTranslation();
    case 'R':
        return KDataType::DTLclRotation();
    case 'S':
        return KDataType::DTLclScaling();
    default:
        return nullptr;
    }
}

// How many name records answer a bound property's name: a property is renamed without any tree
// hearing of it, so while one is bound no name is ruled out and no index of names is trusted.
std::atomic<int> s_boundNames{0};

// A name's two bits among the 64 that sum up the names at or below a node: from its length and
// three of its bytes, folded, so that names equal by the search's rule have the same bits. A few
// bytes rather than all: bits are made for every node and every search. Two bits rather than one
// turn away about half the names that one let through (a light's channels let a fifth of other
// names through one bit, a ninth through two), each of which searched the tree.
uint64_t NameBits(const char* text, size_t length)
{
    uint64_t key = 0;
    if (length > 0) {
        key = uint64_t{FoldAscii(text[0])} | uint64_t{FoldAscii(text[length / 2])} << 8 |
              uint64_t{FoldAscii(text[length - 1])} << 16 | static_cast<uint64_t>(length) << 24;
    }
    const uint64_t mixed = key * 0x9E3779B97F4A7C15ull;
    return uint64_t{1} << (mixed >> 58) | uint64_t{1} << (mixed >> 52 & 63);
}

// The index slot of the transform data type `dataType` ("T", "R", "S"); -1 for any other.
int TransformSlot(const KDataType* dataType)
{
    for (int slot = 0; slot < 3; ++slot) {
        const char letter = "TRS"[slot];
        if (dataType != nullptr && dataType == TransformDataType(&letter, 1)) {
            return slot;
        }
    }
    return -1;
}

// The unbound name of a node: what its name record holds, whatever property it answers.
const char* RecordName(const KFCurveNodeNameRecord* record)
{
    return record != nullptr ? record->GetName() : "";
}

// Name records come by the dozen per animated object; constant-initialised, so the slab serves at
// any time.
KSlabAllocator s_nameRecordSlab(sizeof(KFCurveNodeNameRecord));

// A record named by copies of the texts, in the name-record slab; null when memory runs out.
KFCurveNodeNameRecord* NewNameRecord(const char* name, const char* userName, KDataType* dataType)
{
    void* block = s_nameRecordSlab.AllocateNoThrow(sizeof(KFCurveNodeNameRecord));
    if (block == nullptr) {
        return nullptr;
    }
    return new (block) KFCurveNodeNameRecord(name, userName, dataType);
}

void ReleaseNameRecord(KFCurveNodeNameRecord* record)
{
    if (record != nullptr && --record->m_referenceCount <= 0) {
        if (record->m_property != nullptr) {
            s_boundNames.fetch_sub(1, std::memory_order_relaxed);
        }
        record->~KFCurveNodeNameRecord();
        s_nameRecordSlab.Free(record, sizeof(KFCurveNodeNameRecord));
    }
}

void CollectKeyTimes(const KFCurve* curve, bool& found, KTime& earliest, KTime& latest)
{
    if (curve == nullptr || curve->GetKeyCount() == 0) {
        return;
    }
    KTime first = curve->GetKey(0).GetTime();
    KTime last = curve->GetKey(curve->GetKeyCount() - 1).GetTime();
    if (!found || first.Get() < earliest.Get()) {
        earliest = first;
    }
    if (!found || last.Get() > latest.Get()) {
        latest = last;
    }
    found = true;
}

}  // namespace

// ---- creation and destruction ------------------------------------------------------------------

KFCurveNode* KFCurveNode::Create(const char* name, KDataType* dataType, int layerType, int layerId)
{
    // Time-warp nodes carry no user name: the file gives them none.
    const char* userName = dataType != nullptr && dataType == KDataType::DTTimeWarp() ? nullptr
                                                                                       : (name != nullptr ? name : "");
    KFCurveNode* node = new (std::nothrow) KFCurveNode(name, userName, dataType, layerType, layerId);
    if (node != nullptr && node->m_nameRecord == nullptr) {
        delete node;
        return nullptr;
    }
    return node;
}

KFCurveNode::KFCurveNode(const char* name, const char* userName, KDataType* dataType, int layerType, int layerId)
    : m_nameRecord(NewNameRecord(name, userName, dataType)), m_names(OwnNameBits())
{
    SetLayerType(layerType, nullptr);
    m_layerId = layerId;
}

KFCurveNode::KFCurveNode(const KFCurveNode& source)
    : m_nameRecord(source.m_nameRecord),
      m_names(source.OwnNameBits()),
      m_rotationOrder(source.m_rotationOrder),
      m_quaternionInterpolation(source.m_quaternionInterpolation)
{
    if (m_nameRecord != nullptr) {
        ++m_nameRecord->m_referenceCount;
    }
    CopyCacheFrom(source);
    SetLayerType(source.m_layerType, nullptr);
}

KFCurveNode::~KFCurveNode()
{
    if (GetChangeRecord() != nullptr) {
        NotifyChange(kEventNodeDestroyed);
        // Its callback list tells a dispatch further up the stack (one whose callback deleted us)
        // to stop touching us.
        m_extras->m_change.reset();
    }
    KFCurveNode::Clear();
    if (m_parent != nullptr) {
        int index = m_parent->m_children.Find(this);
        if (index >= 0) {
            m_parent->IndexRemoving(index);
            m_parent->m_children.RemoveAt(index);
        }
    }
    ReleaseNameRecord(m_nameRecord);
}

uint64_t KFCurveNode::OwnNameBits() const
{
    const char* name = RecordName(m_nameRecord);
    uint64_t bits = NameBits(name, std::strlen(name));
    const int slot = TransformSlot(GetDataType());
    if (slot >= 0) {
        bits |= NameBits(&"TRS"[slot], 1);
    }
    return bits;
}

void KFCurveNode::NoteNames(uint64_t bits)
{
    // A holder's names hold its children's, so the walk up ends at the first that has them all.
    for (KFCurveNode* node = this; node != nullptr && (node->m_names & bits) != bits; node = node->m_parent) {
        node->m_names |= bits;
    }
}

// The first child answering each name, by its own name or by a channel below it, for a node of
// many children: a search goes straight to the child that answers instead of past every other.
// Names as their records hold them, by their seeded hash ignoring ASCII case (names chosen to
// crowd one place of the table in one run do not in another): a child it gives is checked, and
// one that does not answer (two names of one hash) sends the search one by one. Kept with the
// children (`IndexAdded`), forgotten on any other change. Made once searches one by one since
// the last change passed the children twice, about what making it costs: a child taken out
// after each search (a whole list emptied name by name) leaves it unmade.
struct KFCurveNode::ChildIndex {
    struct Firsts {
        int m_self = INT_MAX;   // the first child of the name
        int m_below = INT_MAX;  // the first child with a channel of the name below it
        int First() const { return std::min(m_self, m_below); }
        void Note(bool self, int at) {
            int& first = self ? m_self : m_below;
            first = std::min(first, at);
        }
        void Unnote(bool self, int at) {
            int& first = self ? m_self : m_below;
            first = first == at ? INT_MAX : first;
        }
    };
    bool m_made = false;
    int64_t m_passed = 0;  // children passed by searches one by one since the last change
    KFlatMap<uint64_t, Firsts> m_names;
    Firsts m_types[3];  // the local translation, rotation and scaling data types

    void Forget() {
        if (m_made) {
            m_names = KFlatMap<uint64_t, Firsts>();
            std::fill(std::begin(m_types), std::end(m_types), Firsts{});
            m_made = false;
        }
        m_passed = 0;
    }

    static uint64_t Key(const char* name, size_t length) { return KPropertyDef::HashName(name, length, true); }
    static uint64_t KeyOf(const KFCurveNode& node) {
        const char* name = RecordName(node.m_nameRecord);
        return Key(name, std::strlen(name));
    }

    void Note(const KFCurveNode& node, bool self, int at) {
        m_names[KeyOf(node)].Note(self, at);
        const int slot = TransformSlot(node.GetDataType());
        if (slot >= 0) {
            m_types[slot].Note(self, at);
        }
    }
    // `node` as the child at `at`, and every channel below it.
    void NoteTree(const KFCurveNode& node, bool self, int at) {
        Note(node, self, at);
        for (int i = 0; i < node.m_children.GetCount(); ++i) {
            NoteTree(*node.m_children[i], false, at);
        }
    }
    // `node`, the last child at `at`, and the channels below it taken out: no child after it
    // answered their names, and none before it did first.
    void UnnoteTree(const KFCurveNode& node, bool self, int at) {
        const uint64_t key = KeyOf(node);
        if (Firsts* found = m_names.Find(key)) {
            found->Unnote(self, at);
            if (found->First() == INT_MAX) {
                m_names.Erase(key);
            }
        }
        const int slot = TransformSlot(node.GetDataType());
        if (slot >= 0) {
            m_types[slot].Unnote(self, at);
        }
        for (int i = 0; i < node.m_children.GetCount(); ++i) {
            UnnoteTree(*node.m_children[i], false, at);
        }
    }
    // The first child that answers the segment or has a channel below it that does; -1 when none.
    int First(const char* segment, size_t length, const KDataType* transformType) const {
        const Firsts* found = m_names.Find(Key(segment, length));
        int first = found != nullptr ? found->First() : INT_MAX;
        const int slot = TransformSlot(transformType);
        if (slot >= 0) {
            first = std::min(first, m_types[slot].First());
        }
        return first == INT_MAX ? -1 : first;
    }
};

KFCurveNode::ChildIndex* KFCurveNode::Index() const
{
    // A reference-only holder does not hear of what changes below its children, nor a holder of a
    // child whose parent is another node.
    constexpr int kIndexedChildren = 32;
    const int count = m_children.GetCount();
    if (count < kIndexedChildren || IsReferenceOnly() || s_boundNames.load(std::memory_order_relaxed) > 0) {
        return nullptr;
    }
    Extras* extras = const_cast<KFCurveNode*>(this)->MakeExtras();
    if (extras != nullptr && extras->m_index == nullptr) {
        extras->m_index.reset(new (std::nothrow) ChildIndex);
    }
    ChildIndex* index = extras != nullptr ? extras->m_index.get() : nullptr;
    if (index == nullptr || index->m_made) {
        return index != nullptr && index->m_made ? index : nullptr;
    }
    index->m_passed += count;
    if (index->m_passed <= 2 * int64_t{count}) {
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        if (m_children[i]->m_parent != this) {
            return nullptr;
        }
    }
    try {
        index->m_made = true;
        for (int i = 0; i < count; ++i) {
            index->NoteTree(*m_children[i], true, i);
        }
    } catch (const std::bad_alloc&) {
        index->Forget();
        return nullptr;  // searched one by one
    }
    return index;
}

KFCurveNode::Extras::Extras() = default;
KFCurveNode::Extras::~Extras() = default;

KFCurveNode::ChildIndex* KFCurveNode::MadeIndex() const
{
    ChildIndex* index = IndexBlock();
    return index != nullptr && index->m_made ? index : nullptr;
}

void KFCurveNode::ForgetIndexes()
{
    for (KFCurveNode* node = this; node != nullptr; node = node->m_parent) {
        if (ChildIndex* index = node->IndexBlock()) {
            index->Forget();
        }
    }
}

void KFCurveNode::IndexRemoving(int at)
{
    if (m_parent != nullptr) {
        m_parent->ForgetIndexes();
    }
    ChildIndex* index = IndexBlock();
    // The last child leaves exact answers behind; any other leaves positions to shift.
    if (index != nullptr && at != m_children.GetCount() - 1) {
        index->Forget();
    } else if (index != nullptr && index->m_made) {
        index->UnnoteTree(*m_children[at], true, at);  // no allocation
    }
}

void KFCurveNode::IndexAdded(const KFCurveNode& child, int at)
{
    try {
        if (ChildIndex* index = MadeIndex()) {
            index->NoteTree(child, true, at);
        }
        const KFCurveNode* path = this;
        for (KFCurveNode* above = m_parent; above != nullptr; path = above, above = above->m_parent) {
            ChildIndex* index = above->MadeIndex();
            if (index == nullptr) {
                continue;
            }
            const int count = above->m_children.GetCount();
            const int place = count > 0 && above->m_children[count - 1] == path ? count - 1 : above->GetChildIndex(path);
            if (place < 0) {
                above->ForgetIndexes();
                return;
            }
            index->NoteTree(child, false, place);
        }
    } catch (const std::bad_alloc&) {
        ForgetIndexes();
    }
}

void KFCurveNode::ShareNameRecord(const KFCurveNode& other)
{
    if (other.m_nameRecord == m_nameRecord || other.m_nameRecord == nullptr) {
        return;
    }
    // The node is most often its parent's last child, just read: noted again under its new name.
    KFCurveNode* parent = m_parent;
    const int last = parent != nullptr ? parent->m_children.GetCount() - 1 : -1;
    const bool isLast = last >= 0 && parent->m_children[last] == this;
    if (isLast) {
        parent->IndexRemoving(last);
    } else if (parent != nullptr) {
        parent->ForgetIndexes();
    }
    ReleaseNameRecord(m_nameRecord);
    m_nameRecord = other.m_nameRecord;
    ++m_nameRecord->m_referenceCount;
    NoteNames(OwnNameBits());
    if (isLast) {
        parent->IndexAdded(*this, last);
    }
}

void KFCurveNode::Release(KFCurveNode* node)
{
    if (node != nullptr && --node->m_referenceCount <= 0) {
        delete node;
    }
}

// ---- tree ----------------------------------------------------------------------------------------

void KFCurveNode::Clear()
{
    // Last child first; re-read the count each time, since a deleted child's callbacks may touch us.
    // Remove's and Delete's steps for the last child, without their calls: whole trees end here.
    for (int last = m_children.GetCount() - 1; last >= 0; last = m_children.GetCount() - 1) {
        KFCurveNode* child = m_children[last];
        ForgetIndexes();  // before each child goes: its callbacks may search this node
        m_children.SetCount(last);
        if (!IsReferenceOnly()) {
            child->m_parent = nullptr;
            delete child;
        }
    }
    m_children.Clear();

    // Detach before deleting, so the curve's destroy callbacks never see it through the node.
    m_curve.reset();

    if (m_extras != nullptr) {
        m_extras->m_layerRoot = this;
    }
    if (m_nextLayer == nullptr && GetTimeWarp() == nullptr) {
        return;
    }
    // Held while letting go: a time warp that (through its own warps) holds this node would
    // otherwise delete it from inside this call.
    ++m_referenceCount;
    KFCurveNode* nextLayer = m_nextLayer;
    m_nextLayer = nullptr;
    Release(nextLayer);

    KFCurveNode* timeWarp = GetTimeWarp();
    if (timeWarp != nullptr) {
        m_extras->m_timeWarp = nullptr;
    }
    Release(timeWarp);
    --m_referenceCount;
}

int KFCurveNode::Add(KFCurveNode* child)
{
    if (child == nullptr) {
        return -1;
    }
    const int count = m_children.GetCount();
    if (count >= 3 && count < (1 << 28) && count >= m_children.GetCapacity() && m_children.SetCount(count * 2)) {
        m_children.SetCount(count);  // the room stays; the one block of Add is the fallback
    }
    int index = m_children.Add(child);
    if (index >= 0) {
        if (IsReferenceOnly()) {
            // Its children do not tell it of names made below them: it rules nothing out.
            NoteNames(~uint64_t{0});
            ForgetIndexes();
        } else {
            child->SetParent(this);
            NoteNames(child->m_names);
            IndexAdded(*child, index);
        }
    }
    return index;
}

int KFCurveNode::Remove(int index)
{
    if (index < 0 || index >= GetCount()) {
        return GetCount();
    }
    if (!IsReferenceOnly()) {
        m_children[index]->m_parent = nullptr;
    }
    IndexRemoving(index);
    return m_children.RemoveAt(index);
}

void KFCurveNode::Delete(int index)
{
    if (index < 0 || index >= GetCount()) {
        return;
    }
    KFCurveNode* child = m_children[index];
    if (!IsReferenceOnly()) {
        child->m_parent = nullptr;
    }
    IndexRemoving(index);
    m_children.RemoveAt(index);
    // A reference-only node does not own the child, but deleting it is what was asked; its
    // destructor takes it out of its real parent.
    delete child;
}

void KFCurveNode::DeleteChild(KFCurveNode* child)
{
    if (child == nullptr) {
        return;
    }
    int index = GetChildIndex(child);
    if (index >= 0) {
        Delete(index);
        return;
    }
    // Not ours: its parent link stays, so that its destructor leaves no dangling entry behind.
    delete child;
}

int KFCurveNode::GetCount() const
{
    return m_children.GetCount();
}

KFCurveNode* KFCurveNode::Get(int index) const
{
    return m_children.GetAt(index);
}

bool KFCurveNode::IsChild(const KFCurveNode* node, bool recursive) const
{
    const KFCurveNode* const* children = m_children.GetArray();
    const KFCurveNode* const* end = children + GetCount();
    return std::find(children, end, node) != end ||
           (recursive && std::any_of(children, end, [node](const KFCurveNode* child) { return child->IsChild(node, true); }));
}

KFCurveNode* KFCurveNode::FindByDataType(const KDataType* dataType) const
{
    const int slot = TransformSlot(dataType);
    if (const ChildIndex* index = slot >= 0 ? Index() : nullptr) {
        const int first = index->m_types[slot].m_self;
        return first != INT_MAX ? m_children[first] : nullptr;
    }
    for (int i = 0; i < GetCount(); ++i) {
        if (m_children[i]->GetDataType() == dataType) {
            return m_children[i];
        }
    }
    return nullptr;
}

int KFCurveNode::GetChildIndex(const KFCurveNode* node) const
{
    const KFCurveNode* const* children = m_children.GetArray();
    const KFCurveNode* const* found = std::find(children, children + GetCount(), node);
    return found != children + GetCount() ? static_cast<int>(found - children) : -1;
}

int KFCurveNode::FindIndex(const char* name) const
{
    if (name == nullptr) {
        return -1;
    }
    if (const ChildIndex* index = Index()) {
        const ChildIndex::Firsts* found = index->m_names.Find(ChildIndex::Key(name, std::strlen(name)));
        const int at = found != nullptr ? found->m_self : INT_MAX;
        if (at == INT_MAX || CompareNoCaseAscii(m_children[at]->GetName(), name) == 0) {
            return at == INT_MAX ? -1 : at;
        }
    }
    // The first letter, folded once, rules out most children without a compare.
    const unsigned char first = FoldAscii(name[0]);
    const int count = m_children.GetCount();
    for (int i = 0; i < count; ++i) {
        const char* childName = m_children[i]->GetName();
        if (FoldAscii(childName[0]) == first && CompareNoCaseAscii(childName, name) == 0) {
            return i;
        }
    }
    return -1;
}

void KFCurveNode::SetParent(KFCurveNode* parent)
{
    if (m_parent != nullptr && m_parent != parent) {
        // The old parent may still hold this node, but no longer hears of what changes below it.
        m_parent->NoteNames(~uint64_t{0});
        m_parent->ForgetIndexes();
    }
    m_parent = parent;
}

KFCurveNode* KFCurveNode::GetParent() const
{
    return m_parent;
}

int KFCurveNode::AddSorted(KFCurveNode* child)
{
    if (child == nullptr) {
        return -1;
    }
    const char* name = child->GetName();
    int index = 0;
    while (index < GetCount() && CompareNoCaseAscii(m_children[index]->GetName(), name) < 0) {
        ++index;
    }
    // The child's parent is not set, so names made below it later are not heard of here.
    NoteNames(~uint64_t{0});
    ForgetIndexes();
    return m_children.InsertAt(index, child);
}

// ---- search and creation -------------------------------------------------------------------------

KFCurveNode* KFCurveNode::FindSegment(const char* segment, size_t length, const KDataType* transformType,
                                      uint64_t bits) const
{
    const unsigned char first = length > 0 ? FoldAscii(segment[0]) : 0;
    auto answers = [&](const KFCurveNode* child) {
        const char* name = child->GetName();
        return (FoldAscii(name[0]) == first && EqualsSegmentNoCase(name, segment, length)) ||
               (transformType != nullptr && child->GetDataType() == transformType);
    };
    if (const ChildIndex* index = Index()) {
        const int at = index->First(segment, length, transformType);
        if (at < 0) {
            return nullptr;
        }
        KFCurveNode* child = m_children[at];
        if (answers(child)) {
            return child;
        }
        if (KFCurveNode* inside = child->FindSegment(segment, length, transformType, bits)) {
            return inside;
        }
    }
    const int count = m_children.GetCount();
    for (int i = 0; i < count; ++i) {
        KFCurveNode* child = m_children[i];
        if ((child->m_names & bits) != bits) {
            continue;  // neither the child nor a channel below it can answer
        }
        if (answers(child)) {
            return child;
        }
        if (KFCurveNode* inside = child->FindSegment(segment, length, transformType, bits)) {
            return inside;
        }
    }
    return nullptr;
}

KFCurveNode* KFCurveNode::Find(const char* path) const
{
    if (path == nullptr) {
        return nullptr;
    }
    // The path is read in place, segment by segment: callers pass literals.
    const KFCurveNode* current = this;
    const char* segment = path;
    for (;;) {
        const char* slash = std::strchr(segment, '/');
        size_t length = slash != nullptr ? static_cast<size_t>(slash - segment) : std::strlen(segment);
        if (length > 0x7fffffffu) {
            return nullptr;
        }
        // While a channel answers a property's name, which can change unheard, no name is ruled out.
        const uint64_t bits = s_boundNames.load(std::memory_order_relaxed) > 0 ? 0 : NameBits(segment, length);
        KFCurveNode* taken = (current->m_names & bits) != bits
                                 ? nullptr
                                 : current->FindSegment(segment, length, TransformDataType(segment, length), bits);
        if (taken == nullptr || slash == nullptr) {
            return taken;
        }
        current = taken;
        segment = slash + 1;
    }
}

KFCurveNode* KFCurveNode::FindRecursiveByDataType(const KDataType* dataType) const
{
    for (int i = 0; i < GetCount(); ++i) {
        KFCurveNode* child = m_children[i];
        if (child->GetDataType() == dataType) {
            return child;
        }
        if (KFCurveNode* inside = child->FindRecursiveByDataType(dataType)) {
            return inside;
        }
    }
    return nullptr;
}

KFCurveNode* KFCurveNode::FindOrCreate(const char* name, bool createCurve)
{
    if (name == nullptr) {
        return nullptr;
    }
    KFCurveNode* child = Get(FindIndex(name));
    if (child == nullptr) {
        child = Create(name, nullptr, 0, 0);
        if (child == nullptr) {
            return nullptr;
        }
        if (Add(child) < 0) {
            delete child;
            return nullptr;
        }
    }
    if (createCurve && child->m_curve == nullptr) {
        child->m_curve.reset(KFCurve::Create());
    }
    return child;
}

void KFCurveNode::CreateCurvesOnLeaves()
{
    if (GetCount() == 0) {
        if (m_curve == nullptr) {
            m_curve.reset(KFCurve::Create());
        }
        return;
    }
    for (int i = 0; i < GetCount(); ++i) {
        m_children[i]->CreateCurvesOnLeaves();
    }
}

// ---- curve -----------------------------------------------------------------------------------------

KFCurve* KFCurveNode::SetCurve(KFCurve* curve, bool deleteOld)
{
    if (curve == m_curve.get()) {
        return nullptr;
    }
    std::unique_ptr<KFCurve> previous(m_curve.release());
    m_curve.reset(curve);
    if (deleteOld) {
        // Stored first, so the old curve's destroy callbacks already see the new one.
        previous.reset();
    }
    NotifyChange(kEventCurveChanged);
    return previous.release();
}

void KFCurveNode::ReplaceCurve(KFCurve* curve)
{
    SetCurve(curve, true);
}

// ---- cloning and copying ----------------------------------------------------------------------------

KFCurveNode* KFCurveNode::Clone(bool useCopyConstructor) const
{
    return CloneTree(useCopyConstructor, true, false, -1);
}

void KFCurveNode::CloneCurveFrom(const KFCurveNode& source, bool copyCurves, bool newEmptyCurves)
{
    if (source.m_curve == nullptr) {
        return;
    }
    if (copyCurves) {
        m_curve.reset(source.m_curve->Copy());
    } else if (newEmptyCurves) {
        m_curve.reset(KFCurve::Create());
    }
}

KFCurveNode* KFCurveNode::CloneTree(bool useCopyConstructor, bool copyCurves, bool newEmptyCurves, int layerId) const
{
    KFCurveNode* copy = nullptr;
    int childLayerId = layerId;
    if (useCopyConstructor) {
        copy = new (std::nothrow) KFCurveNode(*this);
    } else {
        int id = layerId == -1 ? m_layerId : layerId;
        const bool userNameOK = m_nameRecord != nullptr && m_nameRecord->IsUserNameOK();
        copy = new (std::nothrow) KFCurveNode(GetName(), userNameOK ? m_nameRecord->GetUserName() : nullptr,
                                              GetDataType(), m_layerType, id);
        if (copy != nullptr && copy->m_nameRecord == nullptr) {
            delete copy;
            return nullptr;
        }
        if (copy != nullptr) {
            // The copy is alone in its chain, so storing the settings is all that setting them does.
            copy->m_quaternionInterpolation = m_quaternionInterpolation;
            copy->m_rotationOrder = m_rotationOrder;
            copy->m_flags |= m_flags & kFlagKeptByClone;
            if (id != 0) {
                copy->SetLayerRoot(GetLayerRoot());
            }
        }
        childLayerId = id;
    }
    if (copy == nullptr) {
        return nullptr;
    }
    copy->CloneCurveFrom(*this, copyCurves, newEmptyCurves);
    for (int i = 0; i < GetCount(); ++i) {
        KFCurveNode* child = m_children[i]->CloneTree(useCopyConstructor, copyCurves, newEmptyCurves, childLayerId);
        if (child != nullptr && copy->Add(child) < 0) {
            delete child;
        }
    }
    return copy;
}

void KFCurveNode::CopyFrom(KFCurveNode* source, bool moveCurves)
{
    if (source == nullptr || source == this) {
        return;
    }
    CopyCacheFrom(*source);

    if (source->m_curve != nullptr) {
        if (moveCurves) {
            m_curve = std::move(source->m_curve);  // the old curve goes once the new one is in place
        } else if (m_curve != nullptr) {
            m_curve->CopyFrom(*source->m_curve, true);
        } else {
            m_curve.reset(source->m_curve->Copy());
        }
    }

    SetLayerType(source->m_layerType, nullptr);

    // Paired by index; the counts are read each time since copying may run callbacks.
    for (int i = 0; i < GetCount(); ++i) {
        KFCurveNode* mine = Get(i);
        KFCurveNode* theirs = source->Get(i);
        if (mine != nullptr && theirs != nullptr) {
            mine->CopyFrom(theirs, moveCurves);
        }
    }

    CopyLayersFrom(source, moveCurves);
}

// ---- tree-wide key queries ----------------------------------------------------------------------------

int KFCurveNode::GetKeyCount(bool includeLayers) const
{
    int count = m_curve != nullptr ? m_curve->GetKeyCount() : 0;
    for (int i = 0; i < GetCount(); ++i) {
        count += m_children[i]->GetKeyCount(false);
    }
    if (includeLayers && m_nextLayer != nullptr) {
        count += m_nextLayer->GetKeyCount(true);
    }
    return count;
}

void KFCurveNode::CollectKeyTimeSpan(bool& found, KTime& earliest, KTime& latest) const
{
    for (const KFCurveNode* layer = this; layer != nullptr; layer = layer->m_nextLayer) {
        CollectKeyTimes(layer->m_curve.get(), found, earliest, latest);
    }
    for (int i = 0; i < GetCount(); ++i) {
        m_children[i]->CollectKeyTimeSpan(found, earliest, latest);
    }
}

bool KFCurveNode::GetKeyTimeSpan(KTime& start, KTime& stop) const
{
    bool found = false;
    KTime earliest;
    KTime latest;
    CollectKeyTimeSpan(found, earliest, latest);
    if (!found) {
        return false;
    }
    if (earliest.Get() < start.Get()) {
        start = earliest;
    }
    if (latest.Get() > stop.Get()) {
        stop = latest;
    }
    return true;
}

// ---- layer type ------------------------------------------------------------------------------------------

void KFCurveNode::SetLayerType(int layerType, KFCurveNode* layerRoot)
{
    if (layerType == m_layerType || layerType < 0 || layerType > 4) {
        return;
    }
    int count = GetCount();
    int expected = layerType == 2 ? 3 : (layerType == 4 ? 4 : count);
    if (expected != count) {
        if (count == 3 && layerType == 4) {
            // A rotation becoming a quaternion gains its fourth component.
            KFCurveNode* w = Create("W", KDataType::DTNumber(), 0, m_layerId);
            if (w != nullptr) {
                if (Add(w) < 0) {
                    delete w;
                } else {
                    w->m_curve.reset(KFCurve::Create());
                    if (layerRoot != nullptr) {
                        w->SetLayerRoot(layerRoot);
                    }
                }
            }
        } else if (count == 4 && m_layerType == 4 && layerType == 2) {
            Delete(3);
        }
    }
    m_layerType = static_cast<signed char>(layerType);
}

// ---- names -------------------------------------------------------------------------------------------------

const char* KFCurveNode::GetName() const
{
    if (m_nameRecord == nullptr) {
        return "";
    }
    if (m_nameRecord->m_property != nullptr) {
        const char* propertyName = m_nameRecord->m_property->GetName();
        return propertyName != nullptr ? propertyName : "";
    }
    return m_nameRecord->GetName();
}

const char* KFCurveNode::GetUserName() const
{
    return m_nameRecord != nullptr ? m_nameRecord->GetUserName() : "";
}

void KFCurveNode::SetUserName(const char* userName)
{
    if (m_nameRecord != nullptr) {
        m_nameRecord->SetUserName(userName);
    }
}

KFCurveNodeNameRecord::KFCurveNodeNameRecord(const char* name, const char* userName, KDataType* dataType)
    : m_dataType(dataType)
{
    const char* from = name != nullptr ? name : "";
    const size_t size = std::strlen(from) + 1;
    if (size <= kShortRoom) {
        std::memcpy(m_shortName, from, size);
    } else if (char* text = static_cast<char*>(std::malloc(size))) {
        std::memcpy(text, from, size);
        m_longName = text;
        m_nameIsLong = true;
    }
    // The same text as the name, stored whole: the user name is the name, as it starts.
    const bool stored = size <= kShortRoom || m_nameIsLong;
    if (userName != name || name == nullptr || !stored) {
        SetUserName(userName);
    }
}

KFCurveNodeNameRecord::~KFCurveNodeNameRecord()
{
    if (m_nameIsLong) {  // most names fit the record: no call for them
        std::free(m_longName);
    }
}

const char* KFCurveNodeNameRecord::GetUserName() const
{
    switch (m_userNameKind) {
        case UserName::kSameAsName:
            return GetName();
        case UserName::kOwn:
            return m_ownUserName->Buffer();
        case UserName::kInvalid:
            break;
    }
    return "";
}

bool KFCurveNodeNameRecord::IsUserNameOK() const { return m_userNameKind != UserName::kInvalid; }

void KFCurveNodeNameRecord::SetUserName(const char* userName)
{
    if (userName != nullptr && std::strcmp(userName, GetName()) == 0) {
        m_ownUserName.reset();
        m_userNameKind = UserName::kSameAsName;
        return;
    }
    // Made before the old one goes: `userName` may be its text.
    std::unique_ptr<KString> own(userName != nullptr ? new (std::nothrow) KString(userName) : nullptr);
    const bool ok = own != nullptr && own->IsOK();
    m_ownUserName = ok ? std::move(own) : nullptr;
    m_userNameKind = ok ? UserName::kOwn : UserName::kInvalid;
}

KDataType* KFCurveNode::GetDataType() const
{
    return m_nameRecord != nullptr ? m_nameRecord->m_dataType : nullptr;
}

void KFCurveNode::SetProperty(KProperty* property)
{
    if (m_nameRecord != nullptr) {
        if ((m_nameRecord->m_property != nullptr) != (property != nullptr)) {
            s_boundNames.fetch_add(property != nullptr ? 1 : -1, std::memory_order_relaxed);
        }
        m_nameRecord->m_property = property;
    }
}

KProperty* KFCurveNode::GetProperty() const
{
    return m_nameRecord != nullptr ? m_nameRecord->m_property : nullptr;
}

// ---- change notification -----------------------------------------------------------------------------------

bool KFCurveNode::AddCallback(KFCurveNodeCallback function, void* userValue)
{
    if (function == nullptr) {
        return false;
    }
    Extras* extras = MakeExtras();
    if (extras == nullptr) {
        return false;
    }
    if (extras->m_change == nullptr) {
        extras->m_change.reset(new (std::nothrow) KFCurveNodeChange());
        if (extras->m_change == nullptr) {
            return false;
        }
    }
    return extras->m_change->m_callbacks.Add(KFCurveNodeChange::Callback{function, userValue});
}

bool KFCurveNode::RemoveCallback(KFCurveNodeCallback function, void* userValue)
{
    KFCurveNodeChange* change = GetChangeRecord();
    return change != nullptr && change->m_callbacks.RemoveNewest([&](const KFCurveNodeChange::Callback& entry) {
        return entry.m_function == function && entry.m_userValue == userValue;
    });
}

void KFCurveNode::NotifyChange(unsigned int event)
{
    KFCurveNodeChange* change = GetChangeRecord();
    if (change == nullptr) {
        return;
    }
    change->m_eventMask |= event;
    ++change->m_changeCount;
    ++m_extras->m_changeCounter;
    if (!change->m_enabled) {
        return;
    }
    using Order = detail::KDispatchList<KFCurveNodeChange::Callback>::Order;
    const bool alive = change->m_callbacks.Dispatch(Order::kNewestFirst, [&](const KFCurveNodeChange::Callback& entry) {
        entry.m_function(this, change, entry.m_userValue);
        return true;
    });
    if (!alive) {
        return;  // a callback deleted the node, and the record with it
    }
    change->m_eventMask = 0;
    change->m_changeCount = 0;
    change->m_reserved = 0;
}

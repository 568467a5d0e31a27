// KFCurveNode: the tree of animation channels: ownership, search by name, path and data type, clones.
#include "animation/KFCurveNode.h"

#include "animation/KFCurve.h"
#include "foundation/KDataType.h"
#include "foundation/KProperty.h"
#include "foundation/KSlabAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Channel names compare like the platform's case-insensitive compare in the C locale: ASCII
// letters folded to lower case, other bytes as they are, whatever locale the process runs in.
unsigned char FoldAscii(char c)
{
    unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

int CompareNoCaseAscii(const char* left, const char* right)
{
    for (;; ++left, ++right) {
        unsigned char a = FoldAscii(*left);
        unsigned char b = FoldAscii(*right);
        if (a != b) {
            return a < b ? -1 : 1;
        }
        if (a == 0) {
            return 0;
        }
    }
}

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

bool MatchesTransformSegment(const KDataType* dataType, const char* segment, size_t length)
{
    return dataType != nullptr && dataType == TransformDataType(segment, length);
}

uint64_t s_treeChanges = 0;

// The names below the last node a search from it missed in, so that a search for a name none
// of them has answers without a walk (the listing asks every tree for dozens of names it lacks).
// Good while no tree changes. Made only at a miss while no tree changed since the miss before
// it: an import changes trees between most searches, and a filter made at each miss would double
// them.
// A channel that answers a bound property's name is compared as it is: a property can be
// renamed without any tree changing. One per thread, and trivial, so it needs no guard and no
// memory of its own.
struct SearchFilter {
    static constexpr int kWords = 16;     // 1024 bits, two set per name
    static constexpr int kLiveRoom = 8;   // bound channels compared by their present name
    const KFCurveNode* m_node;            // null: none
    uint64_t m_changes;
    uint64_t m_lastMissChanges;           // the changes at the last miss from any node
    int m_liveCount;                      // -1: more bound channels than room, the filter rules out nothing
    const KFCurveNode* m_live[kLiveRoom];
    uint64_t m_bits[kWords];
};
thread_local SearchFilter t_searchFilter;

// A name's key in the filter: its length and three of its bytes, folded, so that names equal by
// the search's rule have one key. A few bytes rather than all: a key is made for every search.
uint64_t FilterKey(const char* text, size_t length)
{
    if (length == 0) {
        return 0;
    }
    const uint64_t bytes = uint64_t{FoldAscii(text[0])} | uint64_t{FoldAscii(text[length / 2])} << 8 |
                           uint64_t{FoldAscii(text[length - 1])} << 16;
    return (bytes ^ static_cast<uint64_t>(length) << 24) * 0x9E3779B97F4A7C15ull;
}

// The filter's two bits of a key, as (word << 6 | bit) positions.
unsigned FilterBit(uint64_t key, int which)
{
    return static_cast<unsigned>(key >> (which == 0 ? 54 : 44)) % (SearchFilter::kWords * 64);
}

void AddToFilter(SearchFilter& filter, const KFCurveNode& node)
{
    for (int i = 0; i < node.GetCount(); ++i) {
        const KFCurveNode* child = node.Get(i);
        if (child->GetProperty() != nullptr) {
            if (filter.m_liveCount >= 0 && filter.m_liveCount < SearchFilter::kLiveRoom) {
                filter.m_live[filter.m_liveCount++] = child;
            } else {
                filter.m_liveCount = -1;
            }
        } else {
            const char* name = child->GetName();
            const uint64_t key = FilterKey(name, std::strlen(name));
            for (int which = 0; which < 2; ++which) {
                const unsigned bit = FilterBit(key, which);
                filter.m_bits[bit >> 6] |= uint64_t{1} << (bit & 63);
            }
        }
        AddToFilter(filter, *child);
    }
}

// A search from `node`, which the filter does not hold, missed, having walked its whole subtree:
// unless a tree changed since the miss before, a walk more makes the next misses cheap. Kept out
// of the searches, which are inlined where they are asked.
__attribute__((noinline)) void NoteMiss(SearchFilter& filter, const KFCurveNode& node)
{
    const bool quiet = filter.m_lastMissChanges == s_treeChanges;
    filter.m_lastMissChanges = s_treeChanges;
    if (!quiet) {
        return;
    }
    filter.m_node = &node;
    filter.m_changes = s_treeChanges;
    filter.m_liveCount = 0;
    std::memset(filter.m_bits, 0, sizeof(filter.m_bits));
    AddToFilter(filter, node);
}

// False when no channel the filter holds can match the segment by name. A one-letter "T", "R"
// or "S" may also match by data type, which the filter does not hold.
bool MayHoldSegment(const SearchFilter& filter, const char* segment, size_t length)
{
    if (TransformDataType(segment, length) != nullptr) {
        return true;
    }
    const uint64_t key = FilterKey(segment, length);
    bool marked = true;
    for (int which = 0; which < 2; ++which) {
        const unsigned bit = FilterBit(key, which);
        marked = marked && (filter.m_bits[bit >> 6] & (uint64_t{1} << (bit & 63))) != 0;
    }
    if (marked) {
        return true;
    }
    for (int i = 0; i < filter.m_liveCount; ++i) {
        if (EqualsSegmentNoCase(filter.m_live[i]->GetName(), segment, length)) {
            return true;
        }
    }
    return false;
}

// Curve nodes and their name records come by the dozen per animated object; constant-initialised,
// so they serve at any time.
KSlabAllocator s_nodeSlab(sizeof(KFCurveNode));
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

void* KFCurveNode::operator new(size_t size) { return s_nodeSlab.Allocate(size); }

void* KFCurveNode::operator new(size_t size, const std::nothrow_t&) noexcept { return s_nodeSlab.AllocateNoThrow(size); }

void KFCurveNode::operator delete(void* block, size_t size) noexcept { s_nodeSlab.Free(block, size); }

// Only when a constructor throws out of a nothrow new. No class derives from KFCurveNode, so the
// size is its own; a class that did would declare its own operators.
void KFCurveNode::operator delete(void* block, const std::nothrow_t&) noexcept
{
    s_nodeSlab.Free(block, sizeof(KFCurveNode));
}

KFCurveNode::KFCurveNode(const char* name, const char* userName, KDataType* dataType, int layerType, int layerId)
    : m_nameRecord(NewNameRecord(name, userName, dataType)),
      m_flags(kDefaultFlags),
      m_referenceCount(0),
      m_curve(),
      m_timeWarp(nullptr),
      m_nextLayer(nullptr),
      m_layerRoot(this),
      m_parent(nullptr),
      m_layerType(0),
      m_layerId(0),
      m_changeCounter(0),
      m_rotationOrder(0),
      m_cacheState(1),
      m_quaternionInterpolation(false),
      m_cacheValues{0.0, 0.0, 0.0, 0.0},
      m_cacheTime(KTime::PlusInfinity()),
      m_change()
{
    SetLayerType(layerType, nullptr);
    m_layerId = layerId;
}

KFCurveNode::KFCurveNode(const KFCurveNode& source)
    : m_nameRecord(source.m_nameRecord),
      m_flags(kDefaultFlags),
      m_referenceCount(0),
      m_curve(),
      m_timeWarp(nullptr),
      m_nextLayer(nullptr),
      m_layerRoot(this),
      m_parent(nullptr),
      m_layerType(0),
      m_layerId(0),
      m_changeCounter(0),
      m_rotationOrder(source.m_rotationOrder),
      m_cacheState(source.m_cacheState),
      m_quaternionInterpolation(source.m_quaternionInterpolation),
      m_cacheValues{source.m_cacheValues[0], source.m_cacheValues[1], source.m_cacheValues[2],
                    source.m_cacheValues[3]},
      m_cacheTime(source.m_cacheTime),
      m_change()
{
    if (m_nameRecord != nullptr) {
        ++m_nameRecord->m_referenceCount;
    }
    SetLayerType(source.m_layerType, nullptr);
}

KFCurveNode::~KFCurveNode()
{
    NotifyChange(kEventNodeDestroyed);
    // Its callback list tells a dispatch further up the stack (one whose callback deleted us)
    // to stop touching us.
    m_change.reset();
    KFCurveNode::Clear();
    if (m_parent != nullptr) {
        int index = m_parent->m_children.Find(this);
        if (index >= 0) {
            m_parent->m_children.RemoveAt(index);
            ++s_treeChanges;
        }
    }
    ReleaseNameRecord(m_nameRecord);
    if (t_searchFilter.m_node == this) {
        t_searchFilter.m_node = nullptr;  // a node made later at this address is another tree
    }
}

void KFCurveNode::ShareNameRecord(const KFCurveNode& other)
{
    if (other.m_nameRecord == m_nameRecord || other.m_nameRecord == nullptr) {
        return;
    }
    ReleaseNameRecord(m_nameRecord);
    m_nameRecord = other.m_nameRecord;
    ++m_nameRecord->m_referenceCount;
    ++s_treeChanges;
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
    while (GetCount() > 0) {
        if (IsReferenceOnly()) {
            Remove(GetCount() - 1);
        } else {
            Delete(GetCount() - 1);
        }
    }
    m_children.Clear();

    // Detach before deleting, so the curve's destroy callbacks never see it through the node.
    m_curve.reset();

    // Held while letting go: a time warp that (through its own warps) holds this node would
    // otherwise delete it from inside this call.
    ++m_referenceCount;
    KFCurveNode* nextLayer = m_nextLayer;
    m_nextLayer = nullptr;
    m_layerRoot = this;
    Release(nextLayer);

    KFCurveNode* timeWarp = m_timeWarp;
    m_timeWarp = nullptr;
    Release(timeWarp);
    --m_referenceCount;
}

int KFCurveNode::Add(KFCurveNode* child)
{
    if (child == nullptr) {
        return -1;
    }
    const int count = m_children.GetCount();
    if (count >= 4 && count < (1 << 28) && count >= m_children.GetCapacity() && m_children.SetCount(count * 2)) {
        m_children.SetCount(count);  // the room stays; the one block of Add is the fallback
    }
    int index = m_children.Add(child);
    if (index >= 0) {
        ++s_treeChanges;
        if (!IsReferenceOnly()) {
            child->SetParent(this);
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
        m_children[index]->SetParent(nullptr);
    }
    ++s_treeChanges;
    return m_children.RemoveAt(index);
}

void KFCurveNode::Delete(int index)
{
    if (index < 0 || index >= GetCount()) {
        return;
    }
    KFCurveNode* child = m_children[index];
    if (!IsReferenceOnly()) {
        child->SetParent(nullptr);
    }
    m_children.RemoveAt(index);
    ++s_treeChanges;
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
    for (int i = 0; i < GetCount(); ++i) {
        if (m_children[i] == node) {
            return true;
        }
    }
    if (recursive) {
        for (int i = 0; i < GetCount(); ++i) {
            if (m_children[i]->IsChild(node, true)) {
                return true;
            }
        }
    }
    return false;
}

KFCurveNode* KFCurveNode::FindByDataType(const KDataType* dataType) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (m_children[i]->GetDataType() == dataType) {
            return m_children[i];
        }
    }
    return nullptr;
}

int KFCurveNode::GetChildIndex(const KFCurveNode* node) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (m_children[i] == node) {
            return i;
        }
    }
    return -1;
}

int KFCurveNode::FindIndex(const char* name) const
{
    if (name == nullptr) {
        return -1;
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
    ++s_treeChanges;
    return m_children.InsertAt(index, child);
}

// ---- search and creation -------------------------------------------------------------------------

bool KFCurveNode::MatchesSegment(const char* name, const KDataType* dataType, const char* segment, size_t length)
{
    return EqualsSegmentNoCase(name, segment, length) || MatchesTransformSegment(dataType, segment, length);
}

KFCurveNode* KFCurveNode::SearchSegment(const char* segment, int length) const
{
    const size_t size = static_cast<size_t>(length);
    SearchFilter& filter = t_searchFilter;
    const bool current = filter.m_node == this && filter.m_changes == s_treeChanges;
    if (current && filter.m_liveCount >= 0 && !MayHoldSegment(filter, segment, size)) {
        return nullptr;
    }
    KFCurveNode* found =
        FindSegment(segment, size, size > 0 ? FoldAscii(segment[0]) : 0, TransformDataType(segment, size));
    if (found == nullptr && !current) {
        NoteMiss(filter, *this);
    }
    return found;
}

KFCurveNode* KFCurveNode::FindSegment(const char* segment, size_t length, unsigned char first,
                                      const KDataType* transformType) const
{
    const int count = m_children.GetCount();
    for (int i = 0; i < count; ++i) {
        KFCurveNode* child = m_children[i];
        const char* name = child->GetName();
        if ((FoldAscii(name[0]) == first && EqualsSegmentNoCase(name, segment, length)) ||
            (transformType != nullptr && child->GetDataType() == transformType)) {
            return child;
        }
        if (KFCurveNode* inside = child->FindSegment(segment, length, first, transformType)) {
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
        KFCurveNode* taken = current->SearchSegment(segment, static_cast<int>(length));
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
                copy->m_layerRoot = m_layerRoot;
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
    m_cacheTime = source->m_cacheTime;
    m_cacheState = source->m_cacheState;
    for (int i = 0; i < 4; ++i) {
        m_cacheValues[i] = source->m_cacheValues[i];
    }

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
                        w->m_layerRoot = layerRoot;
                    }
                }
            }
        } else if (count == 4 && m_layerType == 4 && layerType == 2) {
            Delete(3);
        }
    }
    m_layerType = layerType;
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
    : m_userNameKind(UserName::kSameAsName),
      m_ownUserName(),
      m_dataType(dataType),
      m_property(nullptr),
      m_referenceCount(1),
      m_shortName{},
      m_longName(nullptr)
{
    const char* from = name != nullptr ? name : "";
    const size_t size = std::strlen(from) + 1;
    if (size <= kShortRoom) {
        std::memcpy(m_shortName, from, size);
    } else if ((m_longName = static_cast<char*>(std::malloc(size))) != nullptr) {
        std::memcpy(m_longName, from, size);
    }
    SetUserName(userName);
}

KFCurveNodeNameRecord::~KFCurveNodeNameRecord() { std::free(m_longName); }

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
        m_nameRecord->m_property = property;
        ++s_treeChanges;
    }
}

uint64_t KFCurveNode::GetTreeChanges()
{
    return s_treeChanges;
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
    if (m_change == nullptr) {
        m_change.reset(new (std::nothrow) KFCurveNodeChange());
        if (m_change == nullptr) {
            return false;
        }
    }
    return m_change->m_callbacks.Add(KFCurveNodeChange::Callback{function, userValue});
}

bool KFCurveNode::RemoveCallback(KFCurveNodeCallback function, void* userValue)
{
    return m_change != nullptr && m_change->m_callbacks.RemoveNewest([&](const KFCurveNodeChange::Callback& entry) {
        return entry.m_function == function && entry.m_userValue == userValue;
    });
}

void KFCurveNode::NotifyChange(unsigned int event)
{
    KFCurveNodeChange* change = m_change.get();
    if (change == nullptr) {
        return;
    }
    change->m_eventMask |= event;
    ++change->m_changeCount;
    ++m_changeCounter;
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

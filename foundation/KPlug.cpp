// Plugs: the owned, connected and notified nodes of the library's object graph.
#include "foundation/KPlug.h"

#include <algorithm>
#include <new>

#include "foundation/KClassIdFilter.h"
#include "foundation/KClassInfo.h"
#include "foundation/KPlugFilter.h"
#include "foundation/KPlugHandlePool.h"

static_assert(sizeof(void*) != 8 || sizeof(KPlug) == 64, "a plug's members leave no padding");

namespace {

// The "None" type object while it lives (it clears this as it ends), so that a plug's
// construction need not ask the registry.
const KPlugFilter* s_none = nullptr;

const KPlugFilter* NoneTypeObject() { return s_none ? s_none : (s_none = KClassId::GetClassTypeObject(KClassId(-1))); }

using ScopedLock = detail::ScopedPlugLock;

// Raises a connection event on `target`, which stays locked while its handlers run.
bool Send(KPlug* target, int event, KPlug* plug, int index, KPlug* other, uint32_t flags,
          KPlug* extra) {
    ScopedLock lock(target);
    return target->NotifyConnection(nullptr, event, plug, index, other, flags, extra);
}

// The same for an end of the connection, which the caller already holds locked.
bool Notify(KPlug* end, int event, int index, KPlug* other, uint32_t flags) {
    return end->NotifyConnection(nullptr, event, end, index, other, flags, nullptr);
}

// A child of a connection's end, as chosen before the events: its handle (children may go
// away inside handlers), whether it takes part, and later its position.
struct ChildSlot {
    KPlugHandle handle;
    bool takesPart;
    int position;
};

int FindSlot(const KArray<ChildSlot>& slots, const KPlugHandle& handle) {
    for (int i = 0; i < slots.GetCount(); ++i) {
        if (slots[i].handle.IsSameHandle(handle)) {
            return i;
        }
    }
    return -1;
}

// The child of slot `i` while it is still a child of `owner`.
KPlug* ChildOf(const KArray<ChildSlot>& slots, int i, const KPlug* owner) {
    KPlug* child = slots[i].handle.GetPlug();
    return child && child->GetOwner() == owner ? child : nullptr;
}

}  // namespace

namespace detail {

// The connection algorithms, working on both ends' private lists.
struct KPlugInternals {
    using List = KPlug::Connections;

    static int FindLast(const List& list, const KPlug* plug) {
        if (!plug || plug->m_handle.GetSerial() == 0) {
            return -1;
        }
        return list.FindLast(plug->m_handle.GetSerial());
    }

    static bool TakesSource(const KPlug* dst, const KPlug* src) {
        const KPlugFilter* filter = dst->GetFilter();
        return (dst->m_flags & KPlug::kTakesSources) && filter && filter->Accepts(src);
    }

    static bool TakesDestination(const KPlug* src, const KPlug* dst) {
        const KPlugFilter* filter = src->GetFilter();
        return (src->m_flags & KPlug::kTakesDestinations) && filter && filter->Accepts(dst);
    }

    // Where a child's mirror of `owner` takes the entry that goes to `ownerPosition` of the
    // owner's list: after every child entry that mirrors an owner entry before it.
    static int MirrorPosition(const List& child, const List& owner, int ownerPosition) {
        int position = 0;
        for (int i = 0; i < ownerPosition && position < child.GetCount(); ++i) {
            if (child[position].m_handle.IsSameHandle(owner[i].m_handle)) {
                ++position;
            }
        }
        return position;
    }

    static bool InsertEntry(List& list, int position, const KPlugHandle& handle, uint32_t flags) {
        return list.Insert(position, KPlug::Connection{handle, flags});
    }

    // When `plug` has or owns a connection, tells its owners up the chain that they own one.
    static void MarkOwners(const KPlug* plug) {
        const bool connected = plug->GetSrcCount() > 0 || plug->GetDstCount() > 0 || plug->OwnsConnected();
        for (KPlug* up = connected ? plug->m_owner : nullptr; up && !up->OwnsConnected(); up = up->m_owner) {
            up->m_flags |= KPlug::kOwnsConnected;
        }
    }

    // Children of `end` that may mirror `other`: asked with the request event when `ask`
    // is set, else by flag and filter alone.
    [[gnu::always_inline]] static void SelectChildren(KPlug* end, KPlug* other, bool endIsDestination, bool ask,
                                                      KArray<ChildSlot>& slots) {
        // Handles first: the requests' handlers may change the children.
        for (int i = 0; i < end->m_children.GetCount(); ++i) {
            slots.Add(ChildSlot{end->m_children[i]->m_handle, false, -1});
        }
        for (int i = 0; i < slots.GetCount(); ++i) {
            KPlug* child = ChildOf(slots, i, end);
            if (!child) {
                continue;
            }
            const bool accepts = endIsDestination ? TakesSource(child, other)
                                                  : TakesDestination(child, other);
            if (accepts && ask) {
                const int event = endIsDestination ? KPlug::kEventRequestSource
                                                   : KPlug::kEventRequestDestination;
                slots[i].takesPart = Send(child, event, child, -1, other, 0, nullptr);
            } else {
                slots[i].takesPart = accepts;
            }
        }
    }

    // The entries the children of `end` take, placed after every event before the insertion.
    // Children that joined while the handlers ran were not asked; they mirror by their filter.
    static void PlaceChildren(KPlug* end, KPlug* other, bool endIsDestination, int endPosition,
                              KArray<ChildSlot>& slots) {
        for (int i = 0; i < slots.GetCount(); ++i) {
            slots[i].position = -1;
        }
        for (int c = 0; c < end->m_children.GetCount(); ++c) {
            KPlug* child = end->m_children[c];
            int i = FindSlot(slots, child->m_handle);
            if (i < 0) {
                const bool takesPart = endIsDestination ? TakesSource(child, other) : TakesDestination(child, other);
                i = slots.Add(ChildSlot{child->m_handle, takesPart, -1});
                if (i < 0) {
                    continue;
                }
            }
            if (slots[i].takesPart) {
                const List& childList = endIsDestination ? child->m_sources : child->m_destinations;
                const List& endList = endIsDestination ? end->m_sources : end->m_destinations;
                slots[i].position = MirrorPosition(childList, endList, endPosition);
            }
        }
    }

    static void InsertIntoChildren(KPlug* end, KPlug* other, bool endIsDestination,
                                   uint32_t flags, KArray<ChildSlot>& slots) {
        for (int i = 0; i < slots.GetCount(); ++i) {
            KPlug* child = ChildOf(slots, i, end);
            if (!child || slots[i].position < 0) {
                slots[i].position = -1;
                continue;
            }
            List& list = endIsDestination ? child->m_sources : child->m_destinations;
            if (!InsertEntry(list, slots[i].position, other->m_handle, flags)) {
                slots[i].position = -1;
            }
        }
    }

    [[gnu::always_inline]] static void SendToChildren(const KArray<ChildSlot>& slots, const KPlug* end, int event,
                               KPlug* other, uint32_t flags, bool withPosition) {
        for (int i = 0; i < slots.GetCount(); ++i) {
            if (!slots[i].takesPart || (withPosition && slots[i].position < 0)) {
                continue;
            }
            KPlug* child = ChildOf(slots, i, end);
            if (child) {
                Send(child, event, child, withPosition ? slots[i].position : -1, other, flags,
                     nullptr);
            }
        }
    }

    static bool Connect(KPlug* src, KPlug* srcBefore, KPlug* dst, KPlug* dstBefore,
                        uint32_t flags) {
        if (!src || !dst || src == dst) {
            return false;
        }
        // Both ends are referred to by handle from now on.
        if (!src->GetHandle().IsValid() || !dst->GetHandle().IsValid()) {
            return false;
        }
        if (dst->m_flags & KPlug::kOneWayDestination) {
            flags |= KPlug::kOneWayConnection;
        }
        const bool oneWay = (flags & KPlug::kOneWayConnection) != 0;

        ScopedLock lockSrc(src);
        ScopedLock lockDst(dst);
        // The destination's request carries the connection's flags: a one-way link is one its
        // source will not record, which a destination may refuse.
        if (!TakesSource(dst, src) ||
            !Notify(dst, KPlug::kEventRequestSource, -1, src, flags)) {
            return false;
        }
        if (!oneWay && (!TakesDestination(src, dst) ||
                        !Notify(src, KPlug::kEventRequestDestination, -1, dst, 0))) {
            return false;
        }
        if (src->IsSubPlug() || dst->IsSubPlug()) {
            // A connection made on a typed child is made on its owner, asked again there.
            KPlug* ownerSrc = src->IsSubPlug() ? src->m_owner : src;
            KPlug* ownerDst = dst->IsSubPlug() ? dst->m_owner : dst;
            return Connect(ownerSrc, srcBefore, ownerDst, dstBefore, flags);
        }
        return Insert(src, srcBefore, dst, dstBefore, flags);
    }

    // Records a granted connection between two plugs that are not sub-plugs (both locked by
    // the caller).
    static bool Insert(KPlug* src, KPlug* srcBefore, KPlug* dst, KPlug* dstBefore,
                       uint32_t flags) {
        const bool oneWay = (flags & KPlug::kOneWayConnection) != 0;

        Notify(dst, KPlug::kEventAddingSource, -1, src, flags);
        if (!oneWay) {
            Notify(src, KPlug::kEventAddingDestination, -1, dst, flags);
        }

        KArray<ChildSlot> dstChildren(4);
        KArray<ChildSlot> srcChildren(4);
        SelectChildren(dst, src, true, true, dstChildren);
        if (!oneWay) {
            SelectChildren(src, dst, false, true, srcChildren);
        }
        SendToChildren(dstChildren, dst, KPlug::kEventAddingSource, src, flags, false);
        SendToChildren(srcChildren, src, KPlug::kEventAddingDestination, dst, flags, false);

        // Positions are taken only now, after every handler of the events before.
        int dstPosition = FindLast(dst->m_sources, dstBefore);
        if (dstPosition < 0) {
            dstPosition = dst->m_sources.GetCount();
        }
        int srcPosition = -1;
        if (!oneWay) {
            srcPosition = FindLast(src->m_destinations, srcBefore);
            if (srcPosition < 0) {
                srcPosition = src->m_destinations.GetCount();
            }
        }
        PlaceChildren(dst, src, true, dstPosition, dstChildren);
        if (!oneWay) {
            PlaceChildren(src, dst, false, srcPosition, srcChildren);
        }

        if (!InsertEntry(dst->m_sources, dstPosition, src->m_handle, flags)) {
            return false;
        }
        if (!oneWay && !InsertEntry(src->m_destinations, srcPosition, dst->m_handle, flags)) {
            dst->m_sources.RemoveAt(dstPosition);
            return false;
        }
        MarkOwners(dst);
        MarkOwners(src);
        InsertIntoChildren(dst, src, true, flags, dstChildren);
        if (!oneWay) {
            InsertIntoChildren(src, dst, false, flags, srcChildren);
        }

        Notify(dst, KPlug::kEventSourceAdded, dstPosition, src, flags);
        if (!oneWay) {
            Notify(src, KPlug::kEventDestinationAdded, srcPosition, dst, flags);
        }
        SendToChildren(dstChildren, dst, KPlug::kEventSourceAdded, src, flags, true);
        SendToChildren(srcChildren, src, KPlug::kEventDestinationAdded, dst, flags, true);
        return true;
    }

    // Positions of the entries of `other` in the children of `end` that hold one.
    static void FindInChildren(KPlug* end, const KPlug* other, bool endIsDestination,
                               KArray<ChildSlot>& slots) {
        slots.Clear();
        for (int c = 0; c < end->m_children.GetCount(); ++c) {
            KPlug* child = end->m_children[c];
            const List& list = endIsDestination ? child->m_sources : child->m_destinations;
            const int position = FindLast(list, other);
            if (position >= 0) {
                slots.Add(ChildSlot{child->m_handle, true, position});
            }
        }
    }

    static void RemoveFromChildren(KPlug* end, bool endIsDestination, KArray<ChildSlot>& slots) {
        for (int i = 0; i < slots.GetCount(); ++i) {
            KPlug* child = ChildOf(slots, i, end);
            if (child) {
                List& list = endIsDestination ? child->m_sources : child->m_destinations;
                list.RemoveAt(slots[i].position);
            } else {
                slots[i].position = -1;
            }
        }
    }

    static bool Disconnect(KPlug* src, KPlug* dst) {
        while (src && src->IsSubPlug()) {
            src = src->m_owner;
        }
        while (dst && dst->IsSubPlug()) {
            dst = dst->m_owner;
        }
        if (!src || !dst) {
            return false;
        }
        const bool inDst = FindLast(dst->m_sources, src) >= 0;
        const bool inSrc = FindLast(src->m_destinations, dst) >= 0;
        if (!inDst && !inSrc) {
            return false;
        }
        // Each end that records the connection must still take the other. A one-way
        // connection is recorded at the destination only, so the source's side is not asked.
        if ((inDst && !TakesSource(dst, src)) || (inSrc && !TakesDestination(src, dst))) {
            return false;
        }

        KArray<ChildSlot> dstChildren(4);
        KArray<ChildSlot> srcChildren(4);
        if (inDst) {
            SelectChildren(dst, src, true, false, dstChildren);
        }
        if (inSrc) {
            SelectChildren(src, dst, false, false, srcChildren);
        }

        // Let go in reverse, the destination first; either may carry out a pending destroy.
        ScopedLock lockSrc(src);
        ScopedLock lockDst(dst);
        dst->BeginChange();
        src->BeginChange();
        if (inDst) {
            Notify(dst, KPlug::kEventRemovingSource, -1, src, 0);
        }
        if (inSrc) {
            Notify(src, KPlug::kEventRemovingDestination, -1, dst, 0);
        }
        SendToChildren(dstChildren, dst, KPlug::kEventRemovingSource, src, 0, false);
        SendToChildren(srcChildren, src, KPlug::kEventRemovingDestination, dst, 0, false);

        // The handlers may have changed the lists: every position is searched again.
        const int dstPosition = inDst ? FindLast(dst->m_sources, src) : -1;
        const int srcPosition = inSrc ? FindLast(src->m_destinations, dst) : -1;
        if (inDst) {
            FindInChildren(dst, src, true, dstChildren);
        }
        if (inSrc) {
            FindInChildren(src, dst, false, srcChildren);
        }
        if (dstPosition >= 0) {
            dst->m_sources.RemoveAt(dstPosition);
        }
        if (srcPosition >= 0) {
            src->m_destinations.RemoveAt(srcPosition);
        }
        RemoveFromChildren(dst, true, dstChildren);
        RemoveFromChildren(src, false, srcChildren);

        if (dstPosition >= 0) {
            Notify(dst, KPlug::kEventSourceRemoved, dstPosition, src, 0);
        }
        if (srcPosition >= 0) {
            Notify(src, KPlug::kEventDestinationRemoved, srcPosition, dst, 0);
        }
        SendToChildren(dstChildren, dst, KPlug::kEventSourceRemoved, src, 0, true);
        SendToChildren(srcChildren, src, KPlug::kEventDestinationRemoved, dst, 0, true);

        dst->EndChange();
        src->EndChange();
        return true;
    }

    // Move events to one side of a move: the plug itself, then each of its children with the
    // same arguments (the plug argument stays the owner).
    static void SendMoveEvent(KPlug* side, int event, KPlug* other, KPlug* newPlug) {
        KArray<KPlugHandle> children(4);
        for (int i = 0; i < side->m_children.GetCount(); ++i) {
            children.Add(side->m_children[i]->m_handle);
        }
        Send(side, event, side, -1, other, 0, newPlug);
        for (int i = 0; i < children.GetCount(); ++i) {
            KPlug* child = children[i].GetPlug();
            if (child && child->m_owner == side) {
                Send(child, event, side, -1, other, 0, newPlug);
            }
        }
    }

    // Detaches a sub-plug from its owner's children; its mirrored entries go with it.
    static void LeaveOwner(KPlug* plug) {
        KPlug* owner = plug->m_owner;
        if (!owner) {
            return;
        }
        // Children mostly leave newest first, as an ending object's properties do.
        const int last = owner->m_children.GetCount() - 1;
        const int index = last >= 0 && owner->m_children[last] == plug ? last : owner->m_children.Find(plug);
        if (index >= 0) {
            owner->m_children.RemoveAt(index);
            plug->m_sources.Clear();
            plug->m_destinations.Clear();
        }
    }

    // A sub-plug joins its owner's children with copies of the owner's connections that its
    // flags and filter take, in the owner's order, without events.
    static void Attach(KPlug* plug) {
        KPlug* owner = plug->m_owner;
        // Children are referred to by handle while connections are announced to them.
        if (!plug->GetHandle().IsValid() ||
            (owner->m_children.Find(plug) < 0 && owner->m_children.Add(plug) < 0)) {
            return;
        }
        for (int i = 0; i < owner->m_sources.GetCount(); ++i) {
            const KPlug::Connection connection = owner->m_sources[i];
            if (TakesSource(plug, connection.m_handle.GetPlug())) {
                plug->m_sources.Insert(plug->m_sources.GetCount(), connection);
            }
        }
        for (int i = 0; i < owner->m_destinations.GetCount(); ++i) {
            const KPlug::Connection connection = owner->m_destinations[i];
            if (TakesDestination(plug, connection.m_handle.GetPlug())) {
                plug->m_destinations.Insert(plug->m_destinations.GetCount(), connection);
            }
        }
    }

    // MoveSrc (`sources`) and MoveDst: the destination side hears 12 and 13, the source side 10 and 11.
    static bool Move(KPlug* plug, KPlug* oldEnd, KPlug* newEnd, int index, bool sources) {
        const List& list = sources ? plug->m_sources : plug->m_destinations;
        if (!oldEnd || !newEnd || FindLast(list, oldEnd) < 0) {
            return false;
        }
        ScopedLock lockThis(plug);
        ScopedLock lockOld(oldEnd);
        ScopedLock lockNew(newEnd);
        KPlug* dstSide = sources ? plug : oldEnd;
        KPlug* srcSide = sources ? oldEnd : plug;
        SendMoveEvent(dstSide, KPlug::kEventDestinationSideMoveBegin, srcSide, newEnd);
        SendMoveEvent(srcSide, KPlug::kEventSourceSideMoveBegin, dstSide, newEnd);
        bool moved = false;
        const int position = FindLast(list, oldEnd);
        if (position >= 0 && Disconnect(srcSide, dstSide)) {
            // The new end takes the old one's place: before the entry that now holds it.
            KPlug* before = list.At(position).m_handle.GetPlug();
            KPlug* newBefore = index < 0 ? nullptr : sources ? newEnd->GetDst(index) : newEnd->GetSrc(index);
            moved = sources ? Connect(newEnd, newBefore, plug, before, 0) : Connect(plug, before, newEnd, newBefore, 0);
        }
        SendMoveEvent(dstSide, KPlug::kEventDestinationSideMoveEnd, srcSide, newEnd);
        SendMoveEvent(srcSide, KPlug::kEventSourceSideMoveEnd, dstSide, newEnd);
        return moved;
    }

    // Disconnects the sources or the destinations, from the last to the first, skipping entries
    // whose plug is gone; the count is read again after each step (a handler may remove several).
    static bool DisconnectAll(KPlug* plug, bool sources) {
        const List& list = sources ? plug->m_sources : plug->m_destinations;
        bool all = true;
        for (int i = list.GetCount() - 1; i >= 0; i = std::min(i - 1, list.GetCount() - 1)) {
            KPlug* other = list[i].m_handle.GetPlug();
            if (other && !(sources ? Disconnect(other, plug) : Disconnect(plug, other))) {
                all = false;
            }
        }
        return all;
    }

    // Lets go, unannounced, of the entries of a plug that ends together whose plug has gone or
    // ends together too: the entry left at the other end resolves to nothing once this plug is
    // gone, and that end goes as well.
    static void DropTogether(List& list) {
        const auto together = [&list](int i) {
            const KPlug* other = list[i].m_handle.GetPlug();
            return !other || other->EndsTogether();
        };
        if (list.GetCount() == 0) {
            return;
        }
        int all = list.GetCount();
        while (all > 0 && together(all - 1)) {
            --all;
        }
        if (all == 0) {
            list.Clear();  // the common case: the whole list at once
            return;
        }
        for (int i = list.GetCount() - 1; i >= 0; --i) {
            if (together(i)) {
                list.RemoveAt(i);
            }
        }
    }

    // Cuts the connections (a sub-plug's are mirrors, left alone) and releases the children.
    static void CutAll(KPlug* plug) {
        if (!plug->IsSubPlug()) {
            if (plug->EndsTogether()) {
                DropTogether(plug->m_sources);
                DropTogether(plug->m_destinations);
            }
            // Most lists are empty by now (a set's let go together, or had nothing): no pass.
            if (plug->m_sources.GetCount() > 0) {
                DisconnectAll(plug, true);
            }
            if (plug->m_destinations.GetCount() > 0) {
                DisconnectAll(plug, false);
            }
        }
        ReleaseChildren(plug);
    }

    // Releases the children from the last to the first; the auto-destroy ones are destroyed.
    static void ReleaseChildren(KPlug* plug) {
        while (plug->m_children.GetCount() > 0) {
            const int last = plug->m_children.GetCount() - 1;
            KPlug* child = plug->m_children[last];
            plug->m_children.RemoveAt(last);
            if (child->m_owner == plug) {
                // A released child no longer mirrors anything, and must not reach its owner
                // once the owner is gone.
                child->m_sources.Clear();
                child->m_destinations.Clear();
                child->m_owner = nullptr;
            }
            if (child->m_flags & KPlug::kAutoDestroy) {
                child->Destroy();
            }
        }
    }
};

}  // namespace detail

using detail::KPlugInternals;

bool KPlug::Connections::Insert(int position, const Connection& connection) {
    if (!m_body) {
        m_body.reset(SlabBlock<Body>());
        if (!m_body) {
            return false;
        }
    }
    if (position < 0) {
        return false;
    }
    KArray<Connection>& entries = m_body->m_entries;
    const int count = GetCount();
    position = std::min(position, count);
    int& front = m_body->m_front;
    if (front > 0 && position < count / 2) {
        // Into the room at the front: the entries before the position move one slot forward.
        Connection* first = entries.GetArray() + front;
        std::copy(first, first + position, first - 1);
        --front;
        entries[front + position] = connection;
    } else if (detail::InsertGrowing(entries, front + position, connection) < 0) {
        return false;
    }
    ++m_body->m_changes;
    if (m_body->m_counts) {
        Count(connection.m_handle.GetSerial(), 1);
    } else if (GetCount() >= kCountFrom) {
        m_body->m_counts.reset(new (std::nothrow) KFlatMap<uint64_t, int>);
        for (int i = 0; m_body->m_counts && i < GetCount(); ++i) {
            Count((*this)[i].m_handle.GetSerial(), 1);
        }
    }
    return true;
}

void KPlug::Connections::RemoveAt(int position) {
    const int count = GetCount();
    if (position < 0 || position >= count) {
        return;
    }
    if (m_body->m_counts) {
        Count((*this)[position].m_handle.GetSerial(), -1);
    }
    KArray<Connection>& entries = m_body->m_entries;
    int& front = m_body->m_front;
    if (position < count / 2) {
        // The entries before the position move one slot back; the room at the front grows.
        Connection* first = entries.GetArray() + front;
        std::copy_backward(first, first + position, first + position + 1);
        ++front;
    } else {
        entries.RemoveAt(front + position);
    }
    CloseFront();
    ++m_body->m_changes;
}

void KPlug::Connections::CloseFront() {
    KArray<Connection>& entries = m_body->m_entries;
    const int front = m_body->m_front;
    const int count = GetCount();
    if (front < 16 || front < count) {
        return;
    }
    std::copy(entries.GetArray() + front, entries.GetArray() + front + count, entries.GetArray());
    entries.SetCount(count);
    m_body->m_front = 0;
}

void KPlug::Connections::Clear() {
    // A list that never had an entry stays as it is: empty, its change number unmoved.
    if (!m_body) {
        return;
    }
    ++m_body->m_changes;
    m_body->m_entries.Clear();
    m_body->m_front = 0;
    m_body->m_counts.reset();
}

int KPlug::Connections::FindLast(uint64_t serial) const {
    const int* held = m_body && m_body->m_counts ? m_body->m_counts->Find(serial) : nullptr;
    if (!m_body || (m_body->m_counts && !held)) {
        return -1;
    }
    const int count = GetCount();
    if (held && *held == 1) {
        // Held once: the first entry found from either end is the last.
        for (int low = 0, high = count - 1; low <= high; ++low, --high) {
            if ((*this)[high].m_handle.GetSerial() == serial) {
                return high;
            }
            if ((*this)[low].m_handle.GetSerial() == serial) {
                return low;
            }
        }
        return -1;
    }
    for (int i = count - 1; i >= 0; --i) {
        if ((*this)[i].m_handle.GetSerial() == serial) {
            return i;
        }
    }
    return -1;
}

// Without memory for a count the list goes back to being walked, which is always right.
void KPlug::Connections::Count(uint64_t serial, int delta) {
    try {
        int& count = (*m_body->m_counts)[serial];
        count += delta;
        if (count <= 0) {
            m_body->m_counts->Erase(serial);
        }
    } catch (const std::bad_alloc&) {
        m_body->m_counts.reset();
    }
}

KPlug::KPlug()
    : m_handle(),
      m_flags(kTakesSources | kTakesDestinations), m_owner(nullptr), m_sources(), m_destinations(), m_children(),
      m_lockCount(0), m_filterClass(NoneTypeObject() ? 1 : 0), m_tag(0) {
    KPlugHandlePool::Join();
}

KPlug::~KPlug() {
    // Handlers of the events below may ask for a destroy: it is already under way.
    m_flags |= kDestroying;
    // Most plugs (a set's properties) end unconnected, owning nothing, and not among the children.
    if (m_sources.GetCount() + m_destinations.GetCount() + m_children.GetCount() != 0) {
        KPlugInternals::CutAll(this);
    }
    if (m_owner && IsSubPlug()) {
        KPlugInternals::LeaveOwner(this);
    }
    if (m_owner && (m_flags & kKeptSlot)) {
        m_owner->OnKeptPlugLeaving(this, true);
    }
    m_owner = nullptr;
    KPlugHandlePool::Leave(this, m_handle);
    s_none = s_none == this ? nullptr : s_none;
}

void* KPlug::QueryInterface(uint32_t id, void*) {
    return id == 0 || id == 2 || id == kPlugInterfaceId ? this : nullptr;
}

void KPlug::Destroy(int) {
    if (m_flags & kDestroying) {
        return;
    }
    if (m_lockCount != 0) {
        m_flags |= kDestroyPending;
        return;
    }
    m_flags |= kDestroying;
    m_lockCount = 1;
    PrepareDestroy();
    delete this;
}

void KPlug::AddToEntityList(KEntityList*) {}

void KPlug::PrepareDestroy() {
    NotifyState(nullptr, kEventDestroying, this, nullptr, nullptr, nullptr);
    KPlugInternals::CutAll(this);
}

bool KPlug::IsA(KClassId id) const {
    const KClassInfo* info = GetClassInfo();
    return info && info->IsA(id);
}

KClassId KPlug::GetClassId() const {
    const KClassInfo* info = GetClassInfo();
    return info ? info->GetId() : KClassId(-1);
}

const char* KPlug::GetClassName() const {
    const KClassInfo* info = GetClassInfo();
    return info ? info->GetName() : "";
}

const KClassInfo* KPlug::GetClassInfo() const { return KClassId::GetClassInfo(KClassIds::KPlug); }

int KPlug::GetPlugKind() const { return 2; }

const char* KPlug::GetNamePrefix() const { return ""; }

KPlug* KPlug::CreatePlug(KPlugFilter*) {
    KPlug* plug = new (std::nothrow) KPlug;
    if (plug) {
        plug->AddToEntityList(nullptr);
    }
    return plug;
}

bool KPlug::IsConnectionMoving(KPlug* plug, KPlug* other) {
    return m_owner ? m_owner->IsConnectionMoving(plug, other) : false;
}

bool KPlug::HasOwner(int) { return m_owner != nullptr; }

bool KPlug::NotifyValue(const KPlugChain* chain, int event, KPlug* plug, const void* word1,
                        const void* word2, const void* word3) {
    if (!m_owner || (m_flags & kAutoDestroy)) {
        return true;
    }
    KPlug* owner = m_owner;
    ScopedLock lock(owner);
    return owner->NotifyValue(chain, event, plug, word1, word2, word3);
}

bool KPlug::NotifyState(const KPlugChain* chain, int event, KPlug* plug, const void* word1,
                        const void* word2, const void* word3) {
    if (!m_owner || (m_flags & kAutoDestroy)) {
        return true;
    }
    KPlug* owner = m_owner;
    ScopedLock lock(owner);
    return owner->NotifyState(chain, event, plug, word1, word2, word3);
}

bool KPlug::NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index,
                             KPlug* other, uint32_t flags, KPlug* extra) {
    if (!m_owner || (m_flags & kAutoDestroy)) {
        return true;
    }
    const KPlugChain link = {chain, this};
    KPlug* owner = m_owner;
    ScopedLock lock(owner);
    return owner->NotifyConnection(&link, event, plug, index, other, flags, extra);
}

bool KPlug::SetOwner(KPlug* owner) {
    if (owner == m_owner) {
        return false;
    }
    for (const KPlug* up = owner; up; up = up->m_owner) {
        if (up == this) {
            return false;
        }
    }
    if (m_owner && IsSubPlug()) {
        KPlugInternals::LeaveOwner(this);
    }
    if (m_flags & kKeptSlot) {
        m_flags &= ~kKeptSlot;
        m_owner->OnKeptPlugLeaving(this, false);
    }
    m_owner = owner;
    if (m_owner && IsSubPlug()) {
        KPlugInternals::Attach(this);
    }
    KPlugInternals::MarkOwners(this);
    return true;
}

int KPlug::GetPropertyCount() const { return 0; }

KProperty* KPlug::GetProperty(int) const { return nullptr; }

bool KPlug::AddChild(KPlug* plug) {
    if (!plug || plug->m_owner == this) {
        return false;
    }
    return plug->SetOwner(this);
}

bool KPlug::RemoveChild(KPlug* plug) {
    if (!plug || plug->m_owner != this) {
        return false;
    }
    return plug->SetOwner(nullptr);
}

bool KPlug::RaiseEvent16() { return Send(this, kEvent16, this, -1, nullptr, 0, nullptr); }

bool KPlug::RaiseEvent17() { return Send(this, kEvent17, this, -1, nullptr, 0, nullptr); }

void KPlug::BeginChange() {}

void KPlug::EndChange() {}

bool KPlug::Connect(KPlug* src, KPlug* srcBefore, KPlug* dst, KPlug* dstBefore, uint32_t flags) {
    return KPlugInternals::Connect(src, srcBefore, dst, dstBefore, flags);
}

bool KPlug::Disconnect(KPlug* src, KPlug* dst) { return KPlugInternals::Disconnect(src, dst); }

bool KPlug::ConnectSrc(KPlug* plug, uint32_t flags) { return Connect(plug, nullptr, this, nullptr, flags); }

bool KPlug::ConnectDst(KPlug* plug, uint32_t flags) { return Connect(this, nullptr, plug, nullptr, flags); }

bool KPlug::ConnectSrcAt(int index, KPlug* plug, uint32_t flags) {
    return Connect(plug, nullptr, this, GetSrc(index), flags);
}

bool KPlug::ConnectDstAt(int index, KPlug* plug, uint32_t flags) {
    return Connect(this, GetDst(index), plug, nullptr, flags);
}

bool KPlug::DisconnectSrc(KPlug* plug) { return Disconnect(plug, this); }

bool KPlug::DisconnectDst(KPlug* plug) { return Disconnect(this, plug); }

bool KPlug::DisconnectSrcAt(int index) {
    KPlug* plug = GetSrc(index);
    return plug && Disconnect(plug, this);
}

bool KPlug::DisconnectDstAt(int index) {
    KPlug* plug = GetDst(index);
    return plug && Disconnect(this, plug);
}

bool KPlug::DisconnectAllSrc() { return KPlugInternals::DisconnectAll(this, true); }

bool KPlug::DisconnectAllDst() { return KPlugInternals::DisconnectAll(this, false); }

bool KPlug::MoveSrc(KPlug* oldSrc, KPlug* newSrc, int index) {
    return KPlugInternals::Move(this, oldSrc, newSrc, index, true);
}

bool KPlug::MoveDst(KPlug* oldDst, KPlug* newDst, int index) {
    return KPlugInternals::Move(this, oldDst, newDst, index, false);
}

bool KPlug::SetSrcAt(int index, KPlug* plug) {
    return index >= 0 && (index >= GetSrcCount() ? ConnectSrc(plug, 0) : MoveSrc(GetSrc(index), plug, -1));
}

bool KPlug::SetDstAt(int index, KPlug* plug) {
    return index >= 0 && (index >= GetDstCount() ? ConnectDst(plug, 0) : MoveDst(GetDst(index), plug, -1));
}

bool KPlug::IsConnectedSrc(const KPlug* plug) const { return KPlugInternals::FindLast(m_sources, plug) >= 0; }

bool KPlug::IsConnectedDst(const KPlug* plug) const { return KPlugInternals::FindLast(m_destinations, plug) >= 0; }

void KPlug::SetType(KPlugFilter* filter, uint32_t subPlugBit) {
    const KClassId id = filter && filter->IsA(KClassIds::KClassIdFilter)
                            ? static_cast<KClassIdFilter*>(filter)->GetFilterClassId()
                            : KClassId(-2);
    const bool typeObject = id >= -1 && id < 0xFFFF - 1 && filter == KClassId::GetClassTypeObject(id);
    m_filterClass = static_cast<uint16_t>(typeObject ? id + 2 : 0);
    m_children.SetFilter(typeObject ? nullptr : filter);
    const uint32_t bit = subPlugBit & kSubPlug;
    if ((m_flags & kSubPlug) == bit) {
        return;
    }
    if (bit) {
        m_flags |= kSubPlug;
        if (m_owner) {
            KPlugInternals::Attach(this);
        }
    } else {
        KPlugInternals::LeaveOwner(this);
        m_flags &= ~kSubPlug;
    }
}

void KPlug::SetTypeById(KClassId id, uint32_t subPlugBit) { SetType(KClassId::GetClassTypeObject(id), subPlugBit); }

KPlugFilter* KPlug::GetFilter() const {
    return m_filterClass != 0 ? KClassId::GetClassTypeObject(KClassId(m_filterClass - 2))
                              : static_cast<KPlugFilter*>(m_children.GetFilter().GetPlug());
}

KPlug* KPlug::FindPlugOfType(KPlugFilter* filter) {
    if (!filter) {
        return this;
    }
    const KPlugFilter* any = KClassId::GetClassTypeObject(KClassId(-1));
    const KPlugFilter* anyPlug = KClassId::GetClassTypeObject(KClassIds::KPlug);
    if ((any && filter->IsSameFilter(any)) || (anyPlug && filter->IsSameFilter(anyPlug))) {
        return this;
    }
    for (int i = m_children.GetCount() - 1; i >= 0; --i) {
        const KPlugFilter* childFilter = m_children[i]->GetFilter();
        if (childFilter && childFilter->IsSameFilter(filter)) {
            return m_children[i];
        }
    }
    return nullptr;
}

KPlug* KPlug::GetPlugOfType(KPlugFilter* filter) {
    KPlug* found = FindPlugOfType(filter);
    if (found) {
        return found;
    }
    KPlug* child = CreatePlug(filter);
    if (!child) {
        return nullptr;
    }
    AddChild(child);
    child->SetType(filter, kSubPlug);
    child->m_flags |= kAutoDestroy;
    return child;
}

void KPlug::SetDirectionFlags(uint32_t bits) {
    m_flags = (m_flags & ~kDirectionFlags) | (bits & kDirectionFlags);
}

void KPlug::SetAutoDestroy(bool on) {
    m_flags = on ? (m_flags | kAutoDestroy) : (m_flags & ~kAutoDestroy);
}

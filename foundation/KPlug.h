// Plugs: the owned, connected and notified nodes of the library's object graph.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "foundation/KArray.h"
#include "foundation/KClassId.h"
#include "foundation/KFlatMap.h"
#include "foundation/KInterface.h"
#include "foundation/KPlugHandle.h"
#include "foundation/KPlugHandlePool.h"
#include "foundation/KSlabAllocator.h"

class KClassInfo;
class KEntityList;
class KPlugFilter;
class KProperty;
class KPlug;

namespace detail {
struct KPlugInternals;
}  // namespace detail

/// One link of the chain of plugs that a connection event passed through on its way up the
/// owners: the receiver sees the plug it came from first, then that plug's predecessors.
struct KPlugChain {
    const KPlugChain* m_previous;
    KPlug* m_plug;
};

/// A plug can be owned, connected and notified. It keeps two ordered lists of connections,
/// its sources and its destinations, each entry a weak handle of the plug at the other end
/// and the connection's flags; a connection is recorded at both ends unless it is one-way
/// (then only at the destination). Every change of a connection is announced with numbered
/// events to both ends, to their typed child plugs (sub-plugs) and, through the owner chain,
/// to the objects that own them; requests (events 0 and 1) may refuse a connection.
///
/// A sub-plug mirrors the part of its owner's connections that its filter accepts, in the
/// owner's order; connections made on a sub-plug are made on its owner.
///
/// Handlers may re-enter: an event handler may connect, disconnect or destroy. A plug is
/// locked while it receives an event, so `Destroy` asked from inside one of its events runs
/// once the operation that raised the event unlocks it. Objects belong to one thread.
class KPlug : public KInterface {
public:
    /// Plug flag bits.
    static constexpr uint32_t kTakesSources = 1;       ///< may be the destination of connections
    static constexpr uint32_t kTakesDestinations = 2;  ///< may be the source of connections
    static constexpr uint32_t kOneWayDestination = 4;  ///< connections to it are one-way
    static constexpr uint32_t kDirectionFlags = 7;
    static constexpr uint32_t kSubPlug = 8;            ///< typed child mirroring its owner
    static constexpr uint32_t kAutoDestroy = 16;       ///< destroyed by its owner; no forwarding
    static constexpr uint32_t kDestroyPending = 0x10000;

    /// Connection flag of a connection recorded at the destination only.
    static constexpr uint32_t kOneWayConnection = 2;

    /// Interface id under which `QueryInterface` gives the plug (as do ids 0 and 2).
    static constexpr uint32_t kPlugInterfaceId = 0xDE1947F3u;

    /// Connection events (the `event` of NotifyConnection).
    static constexpr int kEventRequestSource = 0;        ///< may `other` become a source?
    static constexpr int kEventRequestDestination = 1;   ///< may `other` become a destination?
    static constexpr int kEventAddingSource = 2;
    static constexpr int kEventAddingDestination = 3;
    static constexpr int kEventSourceAdded = 4;          ///< index = its position
    static constexpr int kEventDestinationAdded = 5;
    static constexpr int kEventRemovingSource = 6;
    static constexpr int kEventRemovingDestination = 7;
    static constexpr int kEventSourceRemoved = 8;        ///< index = its former position
    static constexpr int kEventDestinationRemoved = 9;
    static constexpr int kEventSourceSideMoveBegin = 10;  ///< extra = the new plug
    static constexpr int kEventSourceSideMoveEnd = 11;
    static constexpr int kEventDestinationSideMoveBegin = 12;
    static constexpr int kEventDestinationSideMoveEnd = 13;
    static constexpr int kEvent16 = 16;
    static constexpr int kEvent17 = 17;
    /// State event raised on a plug about to be destroyed.
    static constexpr int kEventDestroying = 23;

    /// Flags 3, no owner, connections or children, the "None" type object as filter (none while
    /// the registry is stopped: such a plug takes part in no connection), no pool entry yet.
    KPlug();
    /// Cuts its connections (unless it is a sub-plug), releases its children (destroying the
    /// auto-destroy ones), leaves its owner's children and gives back its pool entry, if any.
    ~KPlug() override;

    KPlug(const KPlug&) = delete;
    KPlug& operator=(const KPlug&) = delete;

    // Virtual operations.

    /// This plug for ids 0, 2 and kPlugInterfaceId; null for any other id.
    void* QueryInterface(uint32_t id, void* extra = nullptr) override;
    /// Destroys the plug (PrepareDestroy, then delete); while it is locked, only marks the
    /// destroy as pending, to be carried out by the unlock that ends the last lock.
    void Destroy(int extra = 0) override;
    /// Nothing for a plug (objects join the list).
    virtual void AddToEntityList(KEntityList* list);
    /// Last work before deletion: state event 23, then (unless a sub-plug) every source and
    /// destination cut, then the children released, the auto-destroy ones destroyed.
    virtual void PrepareDestroy();

    /// Whether `id` is this class's id or an ancestor's (from the registry's records).
    virtual bool IsA(KClassId id) const;
    virtual KClassId GetClassId() const;
    /// The registered class name; never null.
    virtual const char* GetClassName() const;
    /// The class's record; `KPlug`'s for a plain plug.
    virtual const KClassInfo* GetClassInfo() const;

    /// 2 for a plug (objects answer 1).
    virtual int GetPlugKind() const;
    /// The prefix of full names: the empty text.
    virtual const char* GetNamePrefix() const;
    /// A new plain plug (the filter is not used); null when memory runs out.
    virtual KPlug* CreatePlug(KPlugFilter* filter);
    /// Asks the owner; false without one.
    virtual bool IsConnectionMoving(KPlug* plug, KPlug* other);
    /// Whether the plug has an owner.
    virtual bool HasOwner(int flag = 0);

    /// Value and state events: a plug with an owner and without kAutoDestroy passes them to
    /// its owner and returns its answer; otherwise answers true.
    virtual bool NotifyValue(const KPlugChain* chain, int event, KPlug* plug, const void* word1,
                             const void* word2, const void* word3);
    virtual bool NotifyState(const KPlugChain* chain, int event, KPlug* plug, const void* word1,
                             const void* word2, const void* word3);
    /// Connection events: passed to the owner as value events are, with this plug added to
    /// the chain; false refuses a request.
    virtual bool NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index,
                                  KPlug* other, uint32_t flags, KPlug* extra);

    /// Changes the owner; a sub-plug leaves the old owner's children (dropping its mirrored
    /// connections) and joins the new one's, copying the new owner's connections that it
    /// accepts. False, nothing changed, when the owner is the same, or when the new owner is
    /// this plug or one of the plugs it owns (owners never form a cycle).
    virtual bool SetOwner(KPlug* owner);

    /// 0 and null for a plug (objects have properties).
    virtual int GetPropertyCount() const;
    virtual KProperty* GetProperty(int index) const;

    /// Makes this plug the owner of `plug`; false for null, when it already is, or when the
    /// owner would form a cycle.
    virtual bool AddChild(KPlug* plug);
    /// Takes away this plug's ownership of `plug`; false when it does not own it.
    virtual bool RemoveChild(KPlug* plug);

    /// Connection event 16, respectively 17, to the plug itself; its answer.
    virtual bool RaiseEvent16();
    virtual bool RaiseEvent17();

    /// Hooks called on both ends around a disconnection; empty.
    virtual void BeginChange();
    virtual void EndChange();

    // Connections.

    /// Connects `src` as a source of `dst`: inserted into dst's sources before `dstBefore` (at
    /// the end when it is null or not among them) and, unless one-way, into src's
    /// destinations before `srcBefore`. A destination with kOneWayDestination makes the
    /// connection one-way. An end that is a sub-plug stands for its owner, after its own
    /// request. False, nothing recorded, for a missing end, a plug connected to itself, a
    /// missing kTakesSources or kTakesDestinations, a missing or refusing filter, a refused
    /// request, or when memory runs out. Connecting twice records the connection twice.
    static bool Connect(KPlug* src, KPlug* srcBefore, KPlug* dst, KPlug* dstBefore,
                        uint32_t flags);
    /// Removes the last connection of `src` to `dst` (sub-plugs stand for their owners).
    /// False, nothing raised, for a missing end, an absent connection, or an end whose flags
    /// or filter no longer take the other.
    static bool Disconnect(KPlug* src, KPlug* dst);

    /// `plug` becomes the last source of this plug.
    bool ConnectSrc(KPlug* plug, uint32_t flags = 0);
    /// This plug becomes the last source of `plug`.
    bool ConnectDst(KPlug* plug, uint32_t flags = 0);
    /// As ConnectSrc, inserted before this plug's source at `index` (appended when out of
    /// range).
    bool ConnectSrcAt(int index, KPlug* plug, uint32_t flags = 0);
    /// As ConnectDst, inserted before this plug's destination at `index`.
    bool ConnectDstAt(int index, KPlug* plug, uint32_t flags = 0);

    bool DisconnectSrc(KPlug* plug);
    bool DisconnectDst(KPlug* plug);
    /// False for an index out of range or an entry whose plug is gone.
    bool DisconnectSrcAt(int index);
    bool DisconnectDstAt(int index);
    /// Disconnects the sources, respectively destinations, from the last to the first; entries
    /// whose plug is gone are skipped. True when every disconnection tried succeeded.
    bool DisconnectAllSrc();
    bool DisconnectAllDst();

    /// Replaces the source `oldSrc` by `newSrc` in its place (inserted into newSrc's
    /// destinations before its destination `index`, at the end for -1), announced with the
    /// move events 12 and 13 (this plug) and 10 and 11 (old source). False when oldSrc is not
    /// a source, for a missing plug, or when the new connection fails (the old one is gone).
    bool MoveSrc(KPlug* oldSrc, KPlug* newSrc, int index);
    /// The mirror image: replaces the destination `oldDst` by `newDst`, inserted into newDst's
    /// sources before its source `index`.
    bool MoveDst(KPlug* oldDst, KPlug* newDst, int index);
    /// ConnectSrc when `index` is past the last source, else MoveSrc of that source; false
    /// for a negative index.
    bool SetSrcAt(int index, KPlug* plug);
    bool SetDstAt(int index, KPlug* plug);

    bool IsConnectedSrc(const KPlug* plug) const;
    bool IsConnectedDst(const KPlug* plug) const;

    /// Entry `index` of the lists: its plug (null out of range or when gone), its handle (the
    /// empty handle out of range) and its connection flags (0 out of range).
    int GetSrcCount() const { return m_sources.GetCount(); }
    /// A number that moves on whenever a source entry is inserted or removed: positions found
    /// in the list stay good while it and the count are unchanged.
    uint32_t GetSrcChanges() const { return m_sources.GetChanges(); }
    KPlug* GetSrc(int index) const { return m_sources.At(index).m_handle.GetPlug(); }
    uint32_t GetSrcFlags(int index) const { return m_sources.At(index).m_flags; }
    int GetDstCount() const { return m_destinations.GetCount(); }
    KPlug* GetDst(int index) const { return m_destinations.At(index).m_handle.GetPlug(); }
    const KPlugHandle& GetDstHandle(int index) const { return m_destinations.At(index).m_handle; }
    uint32_t GetDstFlags(int index) const { return m_destinations.At(index).m_flags; }

    // Types and typed children.

    /// Sets the connection filter and the sub-plug bit (0 or kSubPlug). Becoming a sub-plug
    /// with an owner joins the owner's children with copies of its accepted connections;
    /// ceasing to be one leaves them and drops the mirrored connections.
    void SetType(KPlugFilter* filter, uint32_t subPlugBit);
    /// SetType with the type object of a class id (-1: any plug; none while the registry is
    /// stopped or for an unregistered id).
    void SetTypeById(KClassId id, uint32_t subPlugBit);
    /// The connection filter; null when none (or when it has been destroyed).
    KPlugFilter* GetFilter() const;
    /// This plug for no filter or a filter of any plug; else its last child whose filter is
    /// the same; else null.
    KPlug* FindPlugOfType(KPlugFilter* filter);
    /// FindPlugOfType, creating the typed child (auto-destroy sub-plug with copies of the
    /// matching connections) when there is none. Null when memory runs out.
    KPlug* GetPlugOfType(KPlugFilter* filter);

    // Owner and children.

    KPlug* GetOwner() const { return m_owner; }
    /// The sub-plugs this plug owns.
    int GetChildCount() const { return m_children.GetCount(); }
    KPlug* GetChild(int index) const { return m_children.GetAt(index); }

    // Flags, tag and locking.

    uint32_t GetPlugFlags() const {
        return m_flags & ~(kDestroying | kOwnsConnected | kQuietValues | kHeardWrites | kKeptSlot | kEndsTogether);
    }
    bool IsSubPlug() const { return (m_flags & kSubPlug) != 0; }
    /// Hidden bits for KProperty's writes: kQuietValues on a plug whose value events reach only
    /// its owner plug, but from its properties with kHeardWrites; kKeptSlot on one whose owner
    /// keeps its slot without a handle, and hears of its leaving instead (OnKeptPlugLeaving).
    static constexpr uint32_t kQuietValues = 0x20000000u, kHeardWrites = 0x10000000u, kKeptSlot = 0x08000000u;
    /// Hidden bit of an object that ends with others, none of them heard (KObject::EndTogether):
    /// a plug it owns, or it, lets go of a connection to another such one without the
    /// disconnection, and leaves the entry at the other end, which ends too.
    static constexpr uint32_t kEndsTogether = 0x04000000u;
    /// Whether the plug, or a plug up its owner chain, has kEndsTogether.
    bool EndsTogether() const {
        const KPlug* up = this;
        while (up && !(up->m_flags & kEndsTogether)) {
            up = up->m_owner;
        }
        return up != nullptr;
    }
    void SetHiddenFlag(uint32_t bit, bool on) { m_flags = on ? m_flags | bit : m_flags & ~bit; }
    bool GetHiddenFlag(uint32_t bit) const { return (m_flags & bit) != 0; }
    /// Whether a plug this one owns (its properties, at any depth) has ever had a connection.
    bool OwnsConnected() const { return (m_flags & kOwnsConnected) != 0; }
    /// Replaces the direction bits (kTakesSources, kTakesDestinations, kOneWayDestination)
    /// and keeps the others.
    void SetDirectionFlags(uint32_t bits);
    void SetAutoDestroy(bool on);
    /// A 32-bit word for the owner's use; 0 at construction.
    uint32_t GetTag() const { return m_tag; }
    void SetTag(uint32_t tag) { m_tag = tag; }

    /// Raises the lock count. The count saturates: once at its maximum, the plug stays locked
    /// for good (a pending destroy then never runs) rather than be freed under a holder.
    /// Inline, as the next: every connection, removal and value event takes a lock.
    void Lock() { m_lockCount = static_cast<uint16_t>(m_lockCount + (m_lockCount < kMaxLockCount ? 1 : 0)); }
    /// Lowers the lock count; the unlock that brings it to 0 carries out a pending destroy,
    /// so the caller must not touch the plug afterwards. Nothing at 0 or at the maximum.
    void Unlock() {
        if (m_lockCount != 0 && m_lockCount != kMaxLockCount && --m_lockCount == 0 &&
            (m_flags & (kDestroyPending | kDestroying)) == kDestroyPending) {
            Destroy();
        }
    }
    uint32_t GetLockCount() const { return m_lockCount; }
    /// A count above the maximum is the maximum.
    void SetLockCount(uint32_t count) { m_lockCount = static_cast<uint16_t>(std::min(count, kMaxLockCount)); }
    /// Far deeper than handlers ever nest.
    static constexpr uint32_t kMaxLockCount = 0xFFFF;

    /// The plug's own handle, its pool entry taken on the first call: most plugs (a set's
    /// properties) are never referred to, and take none. The empty handle when no entry can be
    /// had (out of memory); a later call tries again.
    const KPlugHandle& GetHandle() const {
        if (m_handle.GetEntry() == KPlugHandle::kNoEntry) {
            m_handle = KPlugHandlePool::Acquire(const_cast<KPlug*>(this));
        }
        return m_handle;
    }

private:
    friend struct detail::KPlugInternals;
    // Called on the owner of a plug with kKeptSlot as the plug ends (`ending`) or leaves it.
    virtual void OnKeptPlugLeaving(KPlug* plug, bool ending) { (void)plug, (void)ending; }

    static constexpr uint32_t kDestroying = 0x80000000u;  // a flag GetPlugFlags does not show
    static constexpr uint32_t kOwnsConnected = 0x40000000u;  // OwnsConnected; nor does it show

    struct Connection {
        KPlugHandle m_handle;
        uint32_t m_flags;
    };

    // The blocks of T that plugs make with their first connection or child: a scene makes them
    // by the thousand, so they come from a slab of their size.
    template <typename T>
    static inline KSlabAllocator s_blocks{sizeof(T)};
    // Ends an object made by SlabBlock.
    template <typename T>
    struct SlabBlockEnd {
        void operator()(T* object) const {
            object->~T();
            s_blocks<T>.Free(object, sizeof(T));
        }
    };
    // A new T in a slab block; null when none can be had.
    template <typename T>
    static T* SlabBlock() {
        void* block = s_blocks<T>.AllocateNoThrow(sizeof(T));
        return block ? new (block) T() : nullptr;
    }

    // One ordered connection list. A long one also counts its entries per plug serial, so that
    // asking whether a plug is in it, and adding to it, do not walk it: a node with 100,000
    // children must not make each new child cost a pass over the others. A plug held once is
    // looked for from both ends, and an entry leaves by moving the shorter side of the list,
    // the front side into free room at the array's front: the oldest of many connections to
    // one plug leaves as cheaply as the newest. Most plugs (a node's dozens of properties) are
    // never connected: the list is one pointer until its first entry.
    class Connections {
    public:
        int GetCount() const { return m_body ? m_body->m_entries.GetCount() - m_body->m_front : 0; }
        Connection& operator[](int index) { return m_body->m_entries[m_body->m_front + index]; }
        const Connection& operator[](int index) const { return m_body->m_entries[m_body->m_front + index]; }
        // Entry `index`; out of range, an entry of no plug and flags 0.
        const Connection& At(int index) const {
            static constexpr Connection kNone{};
            return index >= 0 && index < GetCount() ? (*this)[index] : kNone;
        }
        // Copies `connection` in before `position` (at the end beyond the count); false when
        // memory runs out, nothing changed.
        bool Insert(int position, const Connection& connection);
        void RemoveAt(int position);
        void Clear();
        // The last position of an entry of the plug with `serial`, or -1.
        int FindLast(uint64_t serial) const;
        // Moves on whenever an entry is inserted or removed.
        uint32_t GetChanges() const { return m_body ? m_body->m_changes : 0; }

    private:
        // Lists shorter than this are walked; the counts start when one reaches it.
        static constexpr int kCountFrom = 32;
        void Count(uint64_t serial, int delta);
        // Gives the free room at the front back to the end once it is as large as the entries.
        void CloseFront();

        struct Body {
            // The first two entries (most lists hold one) take no block of their own.
            Body() { m_entries.UseRoom(m_room, 2); }
            // The entries are m_entries from m_front on; the slots before are free room.
            KArray<Connection> m_entries{4};
            std::unique_ptr<KFlatMap<uint64_t, int>> m_counts;
            uint32_t m_changes = 0;
            int m_front = 0;
            alignas(Connection) unsigned char m_room[2 * sizeof(Connection)];
        };
        // Made with the first entry and kept until the plug ends, so that the change number
        // only moves on.
        std::unique_ptr<Body, SlabBlockEnd<Body>> m_body;
    };

    // The sub-plugs a plug owns and a filter that is no class's type object: one pointer until
    // either is needed.
    class Children {
    public:
        int GetCount() const { return m_block ? m_block->m_children.GetCount() : 0; }
        KPlug* operator[](int index) const { return m_block->m_children[index]; }
        KPlug* GetAt(int index) const { return m_block ? m_block->m_children.GetAt(index) : nullptr; }
        int Find(const KPlug* plug) const { return m_block ? m_block->m_children.Find(const_cast<KPlug*>(plug)) : -1; }
        // The index of the appended child; -1 when memory runs out.
        int Add(KPlug* plug) { return Make() ? m_block->m_children.Add(plug) : -1; }
        void RemoveAt(int index) { m_block->m_children.RemoveAt(index); }
        KPlugHandle GetFilter() const { return m_block ? m_block->m_filter : KPlugHandle(); }
        // Without memory for the block the plug has no filter.
        void SetFilter(const KPlug* filter) {
            if (m_block || (filter && Make())) {
                m_block->m_filter.Set(filter);
            }
        }

    private:
        struct Block {
            KArray<KPlug*> m_children;
            KPlugHandle m_filter;  // weak, so a plug outliving its type object has no filter
        };
        bool Make() {
            if (!m_block) {
                m_block.reset(SlabBlock<Block>());
            }
            return m_block != nullptr;
        }
        std::unique_ptr<Block, SlabBlockEnd<Block>> m_block;
    };

    // In this order, nothing padded: 64 bytes.
    mutable KPlugHandle m_handle;  // empty until GetHandle takes the entry
    uint32_t m_flags;
    KPlug* m_owner;
    Connections m_sources;
    Connections m_destinations;
    Children m_children;
    uint16_t m_lockCount;
    // The filter when it is the type object of a class, looked up when asked for: its class id
    // + 2, so most plugs ("None", -1) hold 1 and no block. 0: the filter is in m_children's
    // block, or there is none (as for a plug made while the registry is stopped).
    uint16_t m_filterClass;
    uint32_t m_tag;
};

namespace detail {

/// Locks a plug for a scope, so that a destroy asked meanwhile waits for the scope's end. The
/// unlock may carry out that destroy: the plug must not be touched once the scope has ended.
class ScopedPlugLock {
public:
    explicit ScopedPlugLock(KPlug* plug) : m_plug(plug) {
        if (m_plug) {
            m_plug->Lock();
        }
    }
    ~ScopedPlugLock() {
        if (m_plug) {
            m_plug->Unlock();
        }
    }
    ScopedPlugLock(const ScopedPlugLock&) = delete;
    ScopedPlugLock& operator=(const ScopedPlugLock&) = delete;

private:
    KPlug* m_plug;
};

}  // namespace detail

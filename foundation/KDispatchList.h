// The one way callbacks are called: over a list that the callbacks themselves may change or destroy.
#pragma once

#include "foundation/KArray.h"

// The frame's address is kept in the list only while Dispatch runs: every way out unlinks it
// or finds the list already destroyed. GCC 12's optimiser cannot follow the second case.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace detail {

/// A list of callback entries (kept oldest first) and the dispatches now running on it.
///
/// A dispatch calls the entries that were there when it began, in the order asked, skipping
/// those removed meanwhile; entries added meanwhile wait for the next dispatch. A callback may
/// add or remove entries, clear the list, dispatch again, or destroy the list together with the
/// object that holds it: every running dispatch then ends right after the callback that cleared
/// or destroyed it, and a destroyed list is not touched again. `Entry` is a plain record (it is
/// copied bytewise). One thread uses a list.
template <typename Entry>
class KDispatchList {
public:
    enum class Order { kOldestFirst, kNewestFirst };

    explicit KDispatchList(int entriesPerBlock = 16) : m_entries(entriesPerBlock) {}
    /// Running dispatches learn that the list is gone and stop after their current callback.
    ~KDispatchList() {
        for (Frame* frame = m_innermost; frame; frame = frame->m_outer) {
            frame->m_list = nullptr;
        }
    }

    // Running dispatches point at the list: it neither copies nor moves.
    KDispatchList(const KDispatchList&) = delete;
    KDispatchList& operator=(const KDispatchList&) = delete;

    int GetCount() const { return m_entries.GetCount(); }
    /// Entry `index`, 0 the oldest; the index is not checked.
    const Entry& operator[](int index) const { return m_entries[index]; }

    /// Lends an empty list room for its first `entries` entries in its holder's memory.
    void UseRoom(Entry* room, int entries) { m_entries.UseRoom(room, entries); }  // KBaseArray::UseRoom
    /// Appends an entry (the newest). False, nothing added, when memory runs out.
    bool Add(const Entry& entry) { return m_entries.Add(entry) >= 0; }

    /// Removes the newest entry that `match(entry)` accepts. False when there is none.
    template <typename Match>
    bool RemoveNewest(Match match) {
        for (int i = m_entries.GetCount() - 1; i >= 0; --i) {
            if (match(m_entries[i])) {
                RemoveAt(i);
                return true;
            }
        }
        return false;
    }

    /// Removes entry `index`; a running dispatch that had not reached it no longer calls it.
    void RemoveAt(int index) {
        if (index < 0 || index >= m_entries.GetCount()) {
            return;
        }
        m_entries.RemoveAt(index);
        // Entries above the index moved down by one.
        for (Frame* frame = m_innermost; frame; frame = frame->m_outer) {
            if (frame->m_order == Order::kOldestFirst) {
                if (index < frame->m_next) {
                    --frame->m_next;
                }
                if (index < frame->m_end) {
                    --frame->m_end;
                }
            } else if (index <= frame->m_next) {
                --frame->m_next;
            }
        }
    }

    /// Removes every entry; running dispatches end after their current callback.
    void Clear() {
        m_entries.Clear();
        for (Frame* frame = m_innermost; frame; frame = frame->m_outer) {
            frame->m_next = frame->m_end = -1;  // at the end in either order
        }
    }

    /// Calls `call(entry)` for the entries as described above; a call that answers false ends
    /// the dispatch (the event was handled). Answers false when a callback destroyed the list:
    /// the caller must then touch neither the list nor the object that held it.
    template <typename Call>
    bool Dispatch(Order order, Call call) {
        const int count = m_entries.GetCount();
        Frame frame = {m_innermost, this, order, order == Order::kOldestFirst ? 0 : count - 1, count};
        m_innermost = &frame;
        // From here on the list is reached only through the frame.
        for (;;) {
            int index;
            if (frame.m_order == Order::kOldestFirst) {
                if (frame.m_next >= frame.m_end) {
                    break;
                }
                index = frame.m_next++;
            } else {
                if (frame.m_next < 0) {
                    break;
                }
                index = frame.m_next--;
            }
            // Copied out: a callback that adds entries may move the array.
            const Entry entry = frame.m_list->m_entries[index];
            const bool goOn = call(entry);
            if (!frame.m_list) {
                return false;
            }
            if (!goOn) {
                break;
            }
        }
        frame.m_list->m_innermost = frame.m_outer;
        return true;
    }

private:
    // One per running dispatch, on the dispatcher's stack, chained innermost first. An
    // oldest-first dispatch calls m_next up to m_end (excluded); a newest-first one calls m_next
    // down to 0. A null m_list means the list has been destroyed.
    struct Frame {
        Frame* m_outer;
        KDispatchList* m_list;
        Order m_order;
        int m_next;
        int m_end;
    };

    KArray<Entry> m_entries;
    Frame* m_innermost = nullptr;
};

}  // namespace detail

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

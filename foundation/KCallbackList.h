// Ordered (target, function) callbacks, dispatched oldest first, safe against changes made by callbacks.
#pragma once

#include "foundation/KDispatchList.h"

class KStringMap;
class KCallbackRegistration;

/// The head of every event record that a callback list dispatches. Records of a given event
/// class derive from it and add their own fields; a callback checks the class before it casts.
struct KCallbackEvent {
    explicit KCallbackEvent(unsigned int eventClass) : m_eventClass(eventClass), m_handled(false) {}

    /// Tells the callbacks what kind of record follows.
    unsigned int m_eventClass;
    /// Set by a callback that has dealt with the event: the dispatch calls no further callback.
    bool m_handled;
};

/// A callback: the target it was added with, the sender of the dispatch (may be null) and the
/// event record (may be null).
using KCallbackFunction = void (*)(void* target, void* sender, KCallbackEvent* event);

/// A list of (target, function) pairs, called in the order they were added. A callback may add, remove, clear,
/// dispatch again, or destroy the list while it runs: every running dispatch then carries on over
/// the entries it had planned that are still there, and ends right after a callback that cleared
/// or destroyed the list, without touching the list again.
/// Not thread-safe: one thread uses a list.
class KCallbackList {
public:
    KCallbackList();
    /// Clears the list; every dispatch still running on it ends after its current callback.
    ~KCallbackList();

    // Running dispatches point at the list: it neither copies nor moves.
    KCallbackList(const KCallbackList&) = delete;
    KCallbackList& operator=(const KCallbackList&) = delete;

    /// Adds (target, function) in front of the entries (duplicates are allowed). Returns 0;
    /// -1, with nothing added, when memory runs out. Running dispatches do not call the new entry.
    int Add(void* target, KCallbackFunction function);

    /// Removes the newest entry with this target and function. Returns 0 when one was removed,
    /// 1 when there is none. A running dispatch that had not reached it no longer calls it.
    int Remove(void* target, KCallbackFunction function);

    /// Removes every entry; running dispatches end after their current callback. Returns 0.
    int Clear();

    /// Calls the entries, oldest first, with (target, sender, event), stopping after a callback
    /// that leaves the event's handled flag set. Returns 0.
    int Dispatch(void* sender, KCallbackEvent* event);

    int GetCount() const { return m_entries.GetCount(); }

    /// The process-wide map from a name (case ignored) to a `KCallbackList*`, made on the first
    /// call. Null when it cannot be made; the making is then not tried again.
    static KStringMap* GetNamedLists();

    /// Takes an active registration's (target, function) out of the named list of its name,
    /// destroys that list (and removes its name) when it is left empty, and makes the
    /// registration inactive. False, with nothing changed, when the named-list map was never
    /// made, the registration is inactive, or no list has its name.
    static bool ReleaseRegistration(KCallbackRegistration& registration);

private:
    struct Entry {
        void* m_target;
        KCallbackFunction m_function;
    };

    detail::KDispatchList<Entry> m_entries;
};

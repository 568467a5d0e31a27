// Ordered (target, function) callbacks, dispatched oldest first, safe against changes made by callbacks.
#include "foundation/KCallbackList.h"

#include <new>

#include "foundation/KCallbackRegistration.h"
#include "foundation/KStringMap.h"

namespace {

constexpr int kEntriesPerBlock = 16;
constexpr int kNamedListsPerBlock = 20;

KStringMap* s_namedLists = nullptr;
bool s_namedListsTried = false;

}  // namespace

KCallbackList::KCallbackList() : m_entries(kEntriesPerBlock), m_innermost(nullptr) {}

KCallbackList::~KCallbackList() {
    Clear();
    // The frames live on the stacks of the dispatches below us; each one checks its list
    // pointer after every callback and stops once it is gone.
    for (Frame* frame = m_innermost; frame; frame = frame->m_outer) {
        frame->m_list = nullptr;
    }
}

int KCallbackList::Add(void* target, KCallbackFunction function) {
    const Entry entry = {target, function};
    if (m_entries.InsertAt(0, entry) < 0) {
        return -1;
    }
    // Every planned index moved up by one; the new entry sits below every stop index.
    for (Frame* frame = m_innermost; frame; frame = frame->m_outer) {
        ++frame->m_current;
        ++frame->m_stop;
    }
    return 0;
}

int KCallbackList::Remove(void* target, KCallbackFunction function) {
    for (int i = 0; i < m_entries.GetCount(); ++i) {
        const Entry& entry = m_entries[i];
        if (entry.m_target != target || entry.m_function != function) {
            continue;
        }
        m_entries.RemoveAt(i);
        // Entries above i moved down by one. The entry now running (at m_current) stays where
        // it is when it removed itself, so the dispatch goes on with the one below it.
        for (Frame* frame = m_innermost; frame; frame = frame->m_outer) {
            if (i < frame->m_current) {
                --frame->m_current;
            }
            if (i < frame->m_stop) {
                --frame->m_stop;
            }
        }
        return 0;
    }
    return 1;
}

int KCallbackList::Clear() {
    m_entries.Clear();
    // With both at 0 the step after the running callback leaves every loop.
    for (Frame* frame = m_innermost; frame; frame = frame->m_outer) {
        frame->m_current = 0;
        frame->m_stop = 0;
    }
    return 0;
}

// The frame's address is kept in the list only while this call runs: every way out unlinks it,
// or finds the list already destroyed. GCC 12's optimiser cannot follow the second case.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
int KCallbackList::Dispatch(void* sender, KCallbackEvent* event) {
    Frame frame = {m_innermost, this, m_entries.GetCount() - 1, 0};
    m_innermost = &frame;

    // From here on the list is reached only through the frame: a callback may destroy it.
    while (frame.m_current >= frame.m_stop) {
        if (!frame.m_list) {
            return 0;
        }
        // Copied out: a callback that adds entries may move the array.
        const Entry entry = frame.m_list->m_entries[frame.m_current];
        entry.m_function(entry.m_target, sender, event);
        if (event && event->m_handled) {
            break;
        }
        --frame.m_current;
    }

    if (frame.m_list) {
        frame.m_list->m_innermost = frame.m_outer;
    }
    return 0;
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

KStringMap* KCallbackList::GetNamedLists() {
    if (!s_namedLists && !s_namedListsTried) {
        s_namedListsTried = true;
        s_namedLists = new (std::nothrow) KStringMap(kNamedListsPerBlock);
    }
    return s_namedLists;
}

bool KCallbackList::ReleaseRegistration(KCallbackRegistration& registration) {
    if (!s_namedLists || !registration.IsActive()) {
        return false;
    }
    int index = -1;
    KCallbackList* list =
        static_cast<KCallbackList*>(s_namedLists->Find(registration.GetName().Buffer(), &index));
    if (!list) {
        return false;
    }
    list->Remove(registration.GetTarget(), registration.GetFunction());
    if (list->GetCount() == 0) {
        s_namedLists->RemoveAt(index);
        delete list;
    }
    registration.Deactivate();
    return true;
}

// Ordered (target, function) callbacks, dispatched oldest first, safe against changes made by callbacks.
#include "foundation/KCallbackList.h"

#include <new>

#include "foundation/KCallbackRegistration.h"
#include "foundation/KStringMap.h"

namespace {

// Keeps (target, function) pairs in a dispatch list and passes adding, removal and dispatch on to
// it. A process-wide map files lists by name; releasing a registration looks its list up there,
// drops the pair and deletes the list once it is empty. Lists filed in that map must therefore
// come from new.
constexpr int kEntriesPerBlock = 16;
constexpr int kNamedListsPerBlock = 20;

KStringMap* s_namedLists = nullptr;
// Stays true after a failed allocation, so later calls return null without trying again.
bool s_namedListsTried = false;

}  // namespace

KCallbackList::KCallbackList() : m_entries(kEntriesPerBlock) {}

// The entries' own destructor tells every running dispatch that the list is gone.
KCallbackList::~KCallbackList() = default;

int KCallbackList::Add(void* target, KCallbackFunction function) {
    return m_entries.Add(Entry{target, function}) ? 0 : -1;
}

int KCallbackList::Remove(void* target, KCallbackFunction function) {
    const bool removed = m_entries.RemoveNewest([&](const Entry& entry) {
        return entry.m_target == target && entry.m_function == function;
    });
    return removed ? 0 : 1;
}

int KCallbackList::Clear() {
    m_entries.Clear();
    return 0;
}

int KCallbackList::Dispatch(void* sender, KCallbackEvent* event) {
    using Order = detail::KDispatchList<Entry>::Order;
    m_entries.Dispatch(Order::kOldestFirst, [&](const Entry& entry) {
        entry.m_function(entry.m_target, sender, event);
        // A null event has no handled flag to test, so the dispatch then goes on to the next
        // entry.
        return !(event && event->m_handled);
    });
    return 0;
}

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
    // The map entry goes first, while the index from Find still fits, so no name is left pointing
    // at a deleted list.
    if (list->GetCount() == 0) {
        s_namedLists->RemoveAt(index);
        delete list;
    }
    registration.Deactivate();
    return true;
}

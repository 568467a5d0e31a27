// KStringList: ordered list of texts, each with a 32-bit reference value, flattened with "~".
#include "foundation/KStringList.h"

#include <new>

namespace {

// Keeps heap-allocated items behind an array of pointers, so whatever drops a pointer must delete
// its item first. Additions, whether from copying, splitting or appending, all go through the
// virtual InsertAt, which a derived class can therefore intercept. Joining and splitting work on
// the same "~" separator, and references are lost on that path because split pieces get 0.
constexpr int kItemBlockSize = 16;

}  // namespace

KStringList::KStringList() : m_items(kItemBlockSize) {}

// While this constructor runs, the virtual calls inside CopyFrom reach this class's own Clear and
// InsertAt, not a derived override.
KStringList::KStringList(const KStringList& other) : m_items(kItemBlockSize) { CopyFrom(other); }

KStringList& KStringList::operator=(const KStringList& other) {
    CopyFrom(other);
    return *this;
}

KStringList::~KStringList() {
    // Not through the virtual Clear: a derived part is already gone here.
    for (int i = 0; i < m_items.GetCount(); ++i) {
        delete m_items[i];
    }
}

void KStringList::CopyFrom(const KStringList& other) {
    if (&other == this) {
        return;  // clearing first would lose the items to copy
    }
    Clear();
    for (int i = 0; i < other.GetCount(); ++i) {
        const KStringListItem* item = other.m_items[i];
        if (item) {
            // The text passes as a plain pointer, so an invalid string arrives as a valid empty
            // one.
            InsertAt(GetCount(), item->m_string.Buffer(), item->m_reference);
        }
    }
}

bool KStringList::SetStringAt(int index, const char* text) {
    KStringListItem* item = m_items.GetAt(index);
    if (!item) {
        return false;
    }
    item->m_string = text;
    return true;
}

int KStringList::InsertAt(int index, const char* text, int reference) {
    if (index < 0) {
        return -1;
    }
    KStringListItem* item = new (std::nothrow) KStringListItem(text, reference);
    if (!item) {
        return -1;
    }
    const int used = m_items.InsertAt(index, item);
    if (used < 0) {
        // The array did not take the pointer, so the item is still ours to free.
        delete item;
    }
    return used;
}

int KStringList::RemoveAt(int index) {
    if (index < 0 || index >= m_items.GetCount()) {
        return m_items.GetCount();
    }
    delete m_items[index];
    return m_items.RemoveAt(index);
}

void KStringList::Clear() {
    for (int i = 0; i < m_items.GetCount(); ++i) {
        delete m_items[i];
    }
    m_items.Clear();
}

int KStringList::GetText(KString& text) const {
    const int count = m_items.GetCount();
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            // The separator depends on position alone, so "a", "" and "b" append "a~~b".
            text += '~';
        }
        const KStringListItem* item = m_items[i];
        if (item) {
            text += item->m_string;
        }
    }
    return count;
}

int KStringList::SetText(const char* text) {
    // The text may belong to one of our own items, which Clear destroys.
    const KString copy(text);
    Clear();
    if (copy.IsEmpty()) {
        return 0;
    }
    int last = 0;
    const char* characters = copy.Buffer();
    const int length = copy.GetLen();
    int pieceStart = 0;
    // For "a~~b" the cuts at 1 and 2 insert "a" and "", leaving pieceStart at 3.
    for (int i = 0; i < length; ++i) {
        if (characters[i] == '~') {
            const KString piece(characters + pieceStart, i - pieceStart);
            last = InsertAt(GetCount(), piece.Buffer(), 0);
            pieceStart = i + 1;
        }
    }
    // The rest after the last "~" is "b" for "a~~b", giving 2; for "a~" pieceStart equals the
    // length and nothing is added.
    if (pieceStart < length) {
        const KString piece(characters + pieceStart, length - pieceStart);
        last = InsertAt(GetCount(), piece.Buffer(), 0);
    }
    return last;
}

int KStringList::Add(const char* text, int reference) { return InsertAt(GetCount(), text, reference); }

const char* KStringList::GetStringAt(int index) const {
    const KStringListItem* item = m_items.GetAt(index);
    // The pointer refers to the item's own buffer, so it must not be used after that item is
    // changed or removed.
    return item ? item->m_string.Buffer() : "";
}

int KStringList::GetReferenceAt(int index) const {
    const KStringListItem* item = m_items.GetAt(index);
    // A stored reference may itself be -1, so this result alone does not prove the index was out
    // of range.
    return item ? item->m_reference : -1;
}

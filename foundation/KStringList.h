// KStringList: ordered list of texts, each with a 32-bit reference value, flattened with "~".
#pragma once

#include "foundation/KArray.h"
#include "foundation/KString.h"

/// One item of a `KStringList`: a text and the value its caller pairs with it.
struct KStringListItem {
    KStringListItem() : m_reference(0) {}
    KStringListItem(const char* text, int reference) : m_string(text), m_reference(reference) {}

    KString m_string;
    int m_reference;
};

/// The list owns its items. `GetText` joins the texts with "~" and `SetText` splits a text at
/// each "~"; there is no escape, so an item containing "~" comes back as two.
class KStringList {
public:
    KStringList();
    /// Empty list, then `CopyFrom`.
    KStringList(const KStringList& other);
    /// `CopyFrom`; returns the list.
    KStringList& operator=(const KStringList& other);
    /// Destroys every item.
    virtual ~KStringList();

    /// Replaces the contents by copies of the other list's texts and references, in order.
    /// Copying a list onto itself changes nothing.
    void CopyFrom(const KStringList& other);

    /// Assigns `text` to item `index` (a null text makes it invalid, reading as "") and returns
    /// true; an index outside 0 to count - 1 changes nothing and returns false.
    virtual bool SetStringAt(int index, const char* text);
    /// Inserts an item with a copy of `text` and `reference` at `index` (beyond the count
    /// appends) and returns the index used. Returns -1 and changes nothing for a negative index
    /// or when memory runs out.
    virtual int InsertAt(int index, const char* text, int reference = 0);
    /// Destroys item `index` and closes the gap; returns the new count. An index outside 0 to
    /// count - 1 changes nothing and returns the count.
    virtual int RemoveAt(int index);
    /// Destroys every item and frees the storage.
    virtual void Clear();
    /// Appends the texts to `text` (not emptied first) with "~" between neighbours; returns the
    /// count. An invalid item text makes `text` invalid, as any invalid operand of `+=` does.
    virtual int GetText(KString& text) const;
    /// Replaces the contents by the pieces of `text` split at each "~" (reference 0): an empty
    /// piece between two "~" is an item, a trailing "~" adds none. Returns the index of the last
    /// piece inserted, 0 when none was.
    virtual int SetText(const char* text);

    /// `InsertAt` at the end; returns the new item's index, or -1 when memory runs out.
    int Add(const char* text, int reference = 0);

    int GetCount() const { return m_items.GetCount(); }
    /// Item `index`, or null outside 0 to count - 1.
    KStringListItem* GetItemAt(int index) const { return m_items.GetAt(index); }
    /// Text of item `index`; "" outside 0 to count - 1.
    const char* GetStringAt(int index) const;
    /// Reference of item `index`; -1 outside 0 to count - 1.
    int GetReferenceAt(int index) const;

private:
    KArray<KStringListItem*> m_items;
};

// KObjectList: an object holding an ordered list of weak handles of other objects.
#pragma once

#include "foundation/KArray.h"
#include "foundation/KObject.h"
#include "foundation/KPlugHandle.h"

/// The list holds handles, not objects: an object that dies stays in the list as a handle
/// that no longer resolves. Used to name the objects whose connections a move must cut.
class KObjectList : public KObject {
public:
    KObjectList();
    ~KObjectList() override;

    const KClassInfo* GetClassInfo() const override;

    /// Appends the handle of `object`; returns its index, -1 (nothing added) for null or when
    /// memory runs out.
    int Add(KObject* object);
    /// Appends a handle as it is; -1 when memory runs out.
    int Add(const KPlugHandle& handle);
    /// Removes the entry at `index`; false outside the list.
    bool RemoveAt(int index);
    void Clear();

    int GetCount() const { return m_handles.GetCount(); }
    /// The handle at `index`; the empty handle outside the list.
    const KPlugHandle& GetAt(int index) const;
    /// The live object at `index`; null outside the list or when it has died.
    KObject* GetObjectAt(int index) const;

    /// The first handle whose object is alive and whose full name equals `fullName` exactly;
    /// the library's empty handle when none does (and for null).
    const KPlugHandle& FindByFullName(const char* fullName) const;

private:
    KArray<KPlugHandle> m_handles;
};

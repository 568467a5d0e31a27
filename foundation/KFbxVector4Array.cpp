// KFbxVector4Array: a typed array of KFbxVector4 items (control points, normals).
#include "foundation/KFbxVector4Array.h"

int KFbxVector4Array::InsertAt(int index, const KFbxVector4& vector) {
    return KArray<KFbxVector4>::InsertAt(index, vector);
}

int KFbxVector4Array::Add(const KFbxVector4& vector) { return InsertAt(GetCount(), vector); }

int KFbxVector4Array::FindAfter(int index, const KFbxVector4& vector) const {
    if (index >= GetCount()) {
        return -1;  // also keeps index + 1 from overflowing
    }
    const KFbxVector4* items = GetArray();
    for (int i = index < -1 ? 0 : index + 1; i < GetCount(); ++i) {
        if (items[i].IsEqual3(vector)) {
            return i;
        }
    }
    return -1;
}

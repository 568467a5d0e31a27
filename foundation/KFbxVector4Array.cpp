// KFbxVector4Array: a typed array of KFbxVector4 items (control points, normals).
#include "foundation/KFbxVector4Array.h"

#include <algorithm>

// Stores vectors through KArray's own insertion, with Add inserting at the current count, and
// searches them linearly by x, y and z.
int KFbxVector4Array::InsertAt(int index, const KFbxVector4& vector) {
    return KArray<KFbxVector4>::InsertAt(index, vector);
}

int KFbxVector4Array::Add(const KFbxVector4& vector) { return InsertAt(GetCount(), vector); }

int KFbxVector4Array::FindAfter(int index, const KFbxVector4& vector) const {
    if (index >= GetCount()) {
        return -1;  // also keeps index + 1 from overflowing
    }
    const KFbxVector4* end = GetArray() + GetCount();
    // Index 2 starts at item 3, and the last index starts at the end and finds nothing. Anything
    // below -1 is raised to item 0, so the start never lies before the array.
    const KFbxVector4* found = std::find_if(GetArray() + (index < -1 ? 0 : index + 1), end,
                                            [&vector](const KFbxVector4& item) { return item.IsEqual3(vector); });
    return found == end ? -1 : static_cast<int>(found - GetArray());
}

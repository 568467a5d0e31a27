// Geometry reading helpers: a field's values read straight into an array's storage (internal to
// the reader layer).
#pragma once

#include <algorithm>
#include <climits>

#include "fbx/KFbxFile.h"
#include "foundation/KArray.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector2.h"
#include "foundation/KFbxVector4.h"

namespace detail {

/// Grows `array` by `items` in one step and has `read` make each new item, written once where
/// it stays; nothing when that count does not fit or memory ran out.
template <typename T, typename Read>
void AppendItems(KArray<T>& array, int items, Read read) {
    array.AppendFilled(items, [items, &read](T* out) {
        for (int i = 0; i < items; ++i) {
            out[i] = read();
        }
    });
}

/// Every value of the open field (at most `limit` groups of `width` values) as items made by
/// `read`, appended to `array`.
template <typename T, typename Read>
void AppendOpenField(KFbxFile& file, int width, int limit, KArray<T>& array, Read read) {
    AppendItems(array, std::min(limit, file.FieldReadGetRemain() / width), read);
}

/// Field `name`'s values made into items of `width` values each; false when absent.
template <typename T, typename Read>
bool AppendField(KFbxFile& file, const char* name, int width, KArray<T>& array, Read read) {
    if (!file.FieldReadBegin(name)) {
        return false;
    }
    AppendOpenField(file, width, INT_MAX, array, read);
    file.FieldReadEnd();
    return true;
}

inline bool AppendIntField(KFbxFile& file, const char* name, KArray<int>& array) {
    return AppendField(file, name, 1, array, [&file] { return file.FieldReadI(); });
}

/// (x, y, z, 0) from the next three values.
inline KFbxVector4 ReadVector(KFbxFile& file) {
    const double x = file.FieldReadD();
    const double y = file.FieldReadD();
    return KFbxVector4(x, y, file.FieldReadD(), 0.0);
}

/// (x, y, z, 0) from each three values.
inline bool AppendVectorField(KFbxFile& file, const char* name, KArray<KFbxVector4>& array) {
    return AppendField(file, name, 3, array, [&file] { return ReadVector(file); });
}

inline KFbxColor ReadColor(KFbxFile& file) {
    const double red = file.FieldReadD();
    const double green = file.FieldReadD();
    const double blue = file.FieldReadD();
    return KFbxColor(red, green, blue, file.FieldReadD());
}

inline bool AppendColorField(KFbxFile& file, const char* name, KArray<KFbxColor>& array) {
    return AppendField(file, name, 4, array, [&file] { return ReadColor(file); });
}

inline KFbxVector2 ReadUV(KFbxFile& file) {
    const double u = file.FieldReadD();
    return KFbxVector2(u, file.FieldReadD());
}

inline bool AppendUVField(KFbxFile& file, const char* name, KArray<KFbxVector2>& array) {
    return AppendField(file, name, 2, array, [&file] { return ReadUV(file); });
}

/// Up to `count` (u, v) pairs of the open field appended to `array`.
inline void ReadUVs(KFbxFile& file, KArray<KFbxVector2>& array, int count) {
    AppendOpenField(file, 2, count, array, [&file] { return ReadUV(file); });
}

}  // namespace detail

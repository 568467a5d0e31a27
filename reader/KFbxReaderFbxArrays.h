// Reading helpers: a field's values read as a vector or a matrix, or straight into an array's
// storage (internal to the reader layer).
#pragma once

#include <algorithm>
#include <climits>
#include <type_traits>

#include "fbx/KFbxFile.h"
#include "foundation/KArray.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxMatrix.h"
#include "foundation/KFbxVector2.h"
#include "foundation/KFbxVector4.h"

namespace detail {

/// Three doubles of the open field as a vector with the given fourth component.
inline KFbxVector4 ReadVector3(KFbxFile& file, double w = 0.0) {
    const double x = file.FieldReadD();
    const double y = file.FieldReadD();
    const double z = file.FieldReadD();
    return KFbxVector4(x, y, z, w);
}

/// Sixteen doubles of the open field, by rows (0 past its last value).
inline KFbxMatrix ReadMatrix(KFbxFile& file) {
    KFbxMatrix matrix;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            matrix[row][column] = file.FieldReadD();
        }
    }
    return matrix;
}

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

/// Vectors of doubles that the array reads of the field file fill in place: `kWidth` values
/// from the file, the slots after them 0.
template <typename T>
struct DoubleItems;
template <>
struct DoubleItems<KFbxVector4> {
    static constexpr int kWidth = 3;  // (x, y, z, 0)
};
template <>
struct DoubleItems<KFbxVector2> {
    static constexpr int kWidth = 2;  // (u, v)
};

/// Up to `limit` items (as many as the open field's values make) appended to `array`, the
/// values decoded straight into them.
template <typename T>
void AppendOpenField(KFbxFile& file, int limit, KArray<T>& array) {
    static_assert(std::is_standard_layout_v<T> && sizeof(T) % sizeof(double) == 0,
                  "the items are doubles one after another");
    constexpr int kWidth = DoubleItems<T>::kWidth;
    constexpr int kSlots = static_cast<int>(sizeof(T) / sizeof(double));
    const int items = std::min(limit, file.FieldReadGetRemain() / kWidth);
    array.AppendFilled(items, [&file, items](T* out) {
        file.FieldReadDoubles(&out[0][0], items, kWidth, kSlots);
    });
}

/// Every value of the open field appended to `array`.
inline void AppendOpenField(KFbxFile& file, int limit, KArray<int>& array) {
    const int items = std::min(limit, file.FieldReadGetRemain());
    array.AppendFilled(items, [&file, items](int* out) { file.FieldReadInts(out, items); });
}

/// Field `name`'s values appended to `array` as its items; false when absent.
template <typename T>
bool AppendField(KFbxFile& file, const char* name, KArray<T>& array) {
    if (!file.FieldReadBegin(name)) {
        return false;
    }
    AppendOpenField(file, INT_MAX, array);
    file.FieldReadEnd();
    return true;
}

/// Colours from each four values (red, green, blue, alpha, as the colour keeps them).
inline bool AppendColorField(KFbxFile& file, const char* name, KArray<KFbxColor>& array) {
    if (!file.FieldReadBegin(name)) {
        return false;
    }
    AppendItems(array, file.FieldReadGetRemain() / 4, [&file] {
        double rgba[4];
        file.FieldReadDoubles(rgba, 1, 4, 4);
        return KFbxColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    });
    file.FieldReadEnd();
    return true;
}

}  // namespace detail

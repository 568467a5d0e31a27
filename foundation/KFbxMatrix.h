// KFbxMatrix: a 4x4 matrix of doubles by rows, acting on row vectors (translation in row 3).
#pragma once

#include "foundation/KFbxVector4.h"

/// Sixteen doubles; element (r, c) is row r, column c. A point (x, y, z, 1) is transformed as
/// the row vector times the matrix, so applying A and then B is A x B. A new matrix is the
/// identity. The matrix converts to `double[4][4]` for the free functions of foundation/KMath.h.
class KFbxMatrix {
public:
    using Data = double[4][4];

    /// The identity.
    constexpr KFbxMatrix()
        : m_data{{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0},
                 {0.0, 0.0, 0.0, 1.0}} {}
    constexpr KFbxMatrix(const KFbxVector4& row0, const KFbxVector4& row1, const KFbxVector4& row2,
                         const KFbxVector4& row3)
        : m_data{{row0[0], row0[1], row0[2], row0[3]},
                 {row1[0], row1[1], row1[2], row1[3]},
                 {row2[0], row2[1], row2[2], row2[3]},
                 {row3[0], row3[1], row3[2], row3[3]}} {}
    KFbxMatrix(const KFbxMatrix&) = default;
    KFbxMatrix& operator=(const KFbxMatrix&) = default;

    /// True when every one of the sixteen elements differs from the other's by at most 1e-6.
    /// Equal infinities count as equal; a NaN element is never equal.
    bool operator==(const KFbxMatrix& other) const;
    bool operator!=(const KFbxMatrix& other) const { return !(*this == other); }

    /// Row `row` (0 to 3; no range check) as a new vector of its four elements.
    KFbxVector4 GetRow(int row) const;
    /// Sets row `row` (0 to 3; no range check) to the four components of `value`.
    void SetRow(int row, const KFbxVector4& value);
    void SetIdentity();

    /// Row `row` (0 to 3; no range check): `m[r][c]` is element (r, c).
    double* operator[](int row) { return m_data[row]; }
    const double* operator[](int row) const { return m_data[row]; }

    /// The sixteen doubles as four rows.
    operator Data&() { return m_data; }
    operator const Data&() const { return m_data; }

private:
    Data m_data;
};

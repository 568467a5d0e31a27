// KFbxAffineMatrix: a 4x4 row-vector matrix with column 3 fixed at (0, 0, 0, 1): translation,
// Euler XYZ rotation in degrees, scaling, and their split and inverse.
#pragma once

#include "foundation/KFbxMatrix.h"
#include "foundation/KFbxVector4.h"

/// Laid out like `KFbxMatrix`; copies and assignments move only the first three columns, so
/// column 3 stays (0, 0, 0, 1). A new matrix is the identity. The matrix converts to
/// `double[4][4]` for the free functions of foundation/KMath.h, which never write column 3.
class KFbxAffineMatrix {
public:
    using Data = double[4][4];

    /// The identity.
    constexpr KFbxAffineMatrix()
        : m_data{{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0},
                 {0.0, 0.0, 0.0, 1.0}} {}
    /// The identity, then the first three columns of `other`'s four rows.
    KFbxAffineMatrix(const KFbxAffineMatrix& other);
    /// The affine part of a general matrix: its first three columns; column 3 is (0, 0, 0, 1).
    explicit KFbxAffineMatrix(const KFbxMatrix& matrix);
    /// Copies the first three columns of the four rows; column 3 is not touched.
    KFbxAffineMatrix& operator=(const KFbxAffineMatrix& other);

    /// True when every one of the sixteen elements differs from the other's by at most 1e-6.
    bool operator==(const KFbxAffineMatrix& other) const;
    bool operator!=(const KFbxAffineMatrix& other) const { return !(*this == other); }

    /// (m30, m31, m32, 0).
    KFbxVector4 GetTranslation() const;
    /// The lengths of rows 0, 1 and 2, all negated when the 3x3 determinant is negative (a
    /// mirror), with w = 0.
    KFbxVector4 GetScaling() const;
    /// The Euler XYZ angles in degrees of the rows divided by GetScaling, with w = 0. In gimbal
    /// lock y is +-90 and z is 0; a zero row gives NaN angles.
    KFbxVector4 GetRotation() const;
    /// The inverse of a matrix whose rows 0 to 2 are orthogonal (a rotation with scaling): the
    /// transposed 3x3 part with column j divided by the squared length of row j, and the negated
    /// translation carried through it. No test is made for a zero row: it yields infinite or NaN
    /// elements, never a crash.
    KFbxAffineMatrix Inverse() const;

    /// Row `row` (0 to 3; no range check): `m[r][c]` is element (r, c).
    double* operator[](int row) { return m_data[row]; }
    const double* operator[](int row) const { return m_data[row]; }

    /// The sixteen doubles as four rows; writers keep column 3 at (0, 0, 0, 1).
    operator Data&() { return m_data; }
    operator const Data&() const { return m_data; }

private:
    Data m_data;
};

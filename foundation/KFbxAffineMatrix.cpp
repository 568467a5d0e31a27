// KFbxAffineMatrix: a 4x4 row-vector matrix with column 3 fixed at (0, 0, 0, 1): translation,
// Euler XYZ rotation in degrees, scaling, and their split and inverse.
#include "foundation/KFbxAffineMatrix.h"

#include "foundation/KMath.h"

// Stores an affine transform and splits it into translation, rotation and scaling, or inverts it.
// Both copying constructors start from the identity, because the copy helper leaves column 3
// alone. The arithmetic is left to the KMath functions, except for Inverse, which works directly
// on the rows.
KFbxAffineMatrix::KFbxAffineMatrix(const KFbxAffineMatrix& other) : KFbxAffineMatrix() {
    KMatrixCopyAffine(m_data, other.m_data);
}

KFbxAffineMatrix::KFbxAffineMatrix(const KFbxMatrix& matrix) : KFbxAffineMatrix() {
    KMatrixCopyAffine(m_data, matrix);
}

KFbxAffineMatrix& KFbxAffineMatrix::operator=(const KFbxAffineMatrix& other) {
    KMatrixCopyAffine(m_data, other.m_data);
    return *this;
}

bool KFbxAffineMatrix::operator==(const KFbxAffineMatrix& other) const { return KMatrixIsNear(m_data, other.m_data); }

KFbxVector4 KFbxAffineMatrix::GetTranslation() const {
    return KFbxVector4(m_data[3][0], m_data[3][1], m_data[3][2], 0.0);
}

KFbxVector4 KFbxAffineMatrix::GetScaling() const {
    double scaling[3];
    KMatrixGetScaling(scaling, m_data);
    return KFbxVector4(scaling[0], scaling[1], scaling[2], 0.0);
}

KFbxVector4 KFbxAffineMatrix::GetRotation() const {
    double angles[3];
    KMatrixGetRotation(angles, m_data);
    return KFbxVector4(angles[0], angles[1], angles[2], 0.0);
}

KFbxAffineMatrix KFbxAffineMatrix::Inverse() const {
    KFbxAffineMatrix inverse;
    double (*result)[4] = inverse.m_data;
    for (int j = 0; j < 3; ++j) {
        const double* row = m_data[j];
        // A row of length s must become a column of length 1/s, hence the division by s squared:
        // (2, 0, 0) gives 0.25, and 2 * 0.25 = 0.5.
        const double scale = 1.0 / (row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        for (int i = 0; i < 3; ++i) {
            result[i][j] = row[i] * scale;
        }
    }
    // Needs the finished 3x3 part of the result. With that row and translation (6, 0, 0) the new x
    // is -(6 * 0.5) = -3.
    const double* t = m_data[3];
    for (int c = 0; c < 3; ++c) {
        result[3][c] = -(t[0] * result[0][c] + t[1] * result[1][c] + t[2] * result[2][c]);
    }
    // Column 3 keeps the identity's (0, 0, 0, 1).
    return inverse;
}

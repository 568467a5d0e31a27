// KFbxMatrix: a 4x4 matrix of doubles by rows, acting on row vectors (translation in row 3).
#include "foundation/KFbxMatrix.h"

#include "foundation/KMath.h"

bool KFbxMatrix::operator==(const KFbxMatrix& other) const { return KMatrixIsNear(m_data, other.m_data); }

KFbxVector4 KFbxMatrix::GetRow(int row) const {
    const double* values = m_data[row];
    return KFbxVector4(values[0], values[1], values[2], values[3]);
}

void KFbxMatrix::SetRow(int row, const KFbxVector4& value) {
    for (int c = 0; c < 4; ++c) {
        m_data[row][c] = value[c];
    }
}

void KFbxMatrix::SetIdentity() { *this = KFbxMatrix(); }

// KFbxMatrix: a 4x4 matrix of doubles by rows, acting on row vectors (translation in row 3).
#include "foundation/KFbxMatrix.h"

#include <cmath>

namespace {

constexpr double kTolerance = 1e-6;

// The exact test first, so that an infinite element equals itself (inf - inf is NaN).
bool Near(double a, double b) { return a == b || std::fabs(a - b) <= kTolerance; }

}  // namespace

bool KFbxMatrix::operator==(const KFbxMatrix& other) const {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!Near(m_data[r][c], other.m_data[r][c])) {
                return false;
            }
        }
    }
    return true;
}

KFbxVector4 KFbxMatrix::GetRow(int row) const {
    const double* values = m_data[row];
    return KFbxVector4(values[0], values[1], values[2], values[3]);
}

void KFbxMatrix::SetRow(int row, const KFbxVector4& value) {
    for (int c = 0; c < 4; ++c) {
        m_data[row][c] = value[c];
    }
}

void KFbxMatrix::SetIdentity() {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m_data[r][c] = r == c ? 1.0 : 0.0;
        }
    }
}

// KFbxVector4: four doubles x, y, z, w; positions, control points, normals and angle sets.
#include "foundation/KFbxVector4.h"

#include <cmath>

namespace {

// An absolute bound, not scaled to the size of the values: 0 and 5e-7 are near, 1000000 and
// 1000000.5 are not.
constexpr double kTolerance = 1e-6;

// The exact test first, so that an infinite component equals itself (inf - inf is NaN).
bool Near(double a, double b) { return a == b || std::fabs(a - b) <= kTolerance; }

}  // namespace

void KFbxVector4::Set(double x, double y, double z, double w) {
    m_data[0] = x;
    m_data[1] = y;
    m_data[2] = z;
    m_data[3] = w;
}

int KFbxVector4::SetAt(int index, double value) {
    m_data[index] = value;
    return index;
}

KFbxVector4 KFbxVector4::operator-(const KFbxVector4& other) const {
    return KFbxVector4(m_data[0] - other.m_data[0], m_data[1] - other.m_data[1],
                       m_data[2] - other.m_data[2], m_data[3] - other.m_data[3]);
}

// w is summed as well, so adding two vectors with w = 1 leaves w = 2.
KFbxVector4& KFbxVector4::operator+=(const KFbxVector4& other) {
    for (int i = 0; i < 4; ++i) {
        m_data[i] += other.m_data[i];
    }
    return *this;
}

// Neither w is read. (1, 0, 0) with (0, 1, 0) gives (0, 0, 1) and w = 1; swapping the operands
// gives z = -1.
KFbxVector4 KFbxVector4::CrossProduct(const KFbxVector4& other) const {
    const double* a = m_data;
    const double* b = other.m_data;
    return KFbxVector4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0], 1.0);
}

void KFbxVector4::Normalize() {
    const double length =
        std::sqrt(m_data[0] * m_data[0] + m_data[1] * m_data[1] + m_data[2] * m_data[2]);
    // Avoids dividing by zero. The length can also be 0 for tiny components whose squares
    // underflow, such as 1e-200, which is why x, y and z are written here and not just left.
    // Otherwise (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0).
    if (length == 0.0) {
        m_data[0] = m_data[1] = m_data[2] = 0.0;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        m_data[i] /= length;
    }
}

bool KFbxVector4::IsEqual3(const KFbxVector4& other) const {
    return Near(m_data[0], other.m_data[0]) && Near(m_data[1], other.m_data[1]) &&
           Near(m_data[2], other.m_data[2]);
}

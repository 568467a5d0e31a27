// KFbxVector2: two doubles, such as the u and v of a texture's scaling and translation.
#include "foundation/KFbxVector2.h"

namespace {

// Ordered comparisons are false for NaN, so a NaN component never reads as changed.
bool Differs(double a, double b) { return a < b || a > b; }

}  // namespace

bool KFbxVector2::operator!=(const KFbxVector2& other) const {
    return Differs(m_data[0], other.m_data[0]) || Differs(m_data[1], other.m_data[1]);
}

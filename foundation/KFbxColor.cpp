// KFbxColor: red, green, blue and alpha as doubles, kept within 0 to 1.
#include "foundation/KFbxColor.h"

namespace {

// Written so that NaN, which fails every comparison, lands on 0.
double Clamp(double value) {
    if (!(value >= 0.0)) {
        return 0.0;
    }
    return value > 1.0 ? 1.0 : value;
}

}  // namespace

KFbxColor::KFbxColor(double red, double green, double blue, double alpha)
    : m_red(Clamp(red)), m_green(Clamp(green)), m_blue(Clamp(blue)), m_alpha(Clamp(alpha)) {}

KFbxColor& KFbxColor::operator=(const KFbxColor& other) {
    Set(other.m_red, other.m_green, other.m_blue, other.m_alpha);
    return *this;
}

void KFbxColor::Set(double red, double green, double blue, double alpha) {
    m_red = Clamp(red);
    m_green = Clamp(green);
    m_blue = Clamp(blue);
    m_alpha = Clamp(alpha);
}

bool KFbxColor::operator==(const KFbxColor& other) const {
    return m_red == other.m_red && m_green == other.m_green && m_blue == other.m_blue &&
           m_alpha == other.m_alpha;
}

// KFCurveKey: the flag word, the fixed-point tangent slots and the Tcb overlay of one key.
#include "animation/KFCurveKey.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace detail {

int16_t WrapToInt16(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // fmod is exact, so this keeps the true low 16 bits of the truncated number at any size.
    double low = std::fmod(std::trunc(value), 65536.0);
    if (low < 0.0) {
        low += 65536.0;
    }
    const auto bits = static_cast<uint16_t>(static_cast<uint32_t>(low));
    int16_t result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

float ToFloat(double value) {
    constexpr double kLargest = static_cast<double>(std::numeric_limits<float>::max());
    if (value > kLargest && value != std::numeric_limits<double>::infinity()) {
        return std::numeric_limits<float>::max();
    }
    if (value < -kLargest && value != -std::numeric_limits<double>::infinity()) {
        return -std::numeric_limits<float>::max();
    }
    return static_cast<float>(value);
}

}  // namespace detail

void KFCurveKey::SetInterpolation(unsigned int interpolation) {
    const unsigned int wanted = interpolation & 0xffu & kInterpolationMask;
    if (GetInterpolation() != kInterpolationCubic && wanted == kInterpolationCubic) {
        // A key becoming cubic starts from plain, unweighted tangents.
        SetTangentWeightMode(kWeightedNone, kWeightedMask);
        SetDataFloat(kRightWeight, kDefaultWeight);
        SetDataFloat(kNextLeftWeight, kDefaultWeight);
        SetTangentAuxMode(kAuxNone, kAuxMask);
        SetDataFloat(kRightAux, 0.0f);
        SetDataFloat(kNextLeftAux, 0.0f);
    }
    m_flags = (m_flags & ~kInterpolationMask) | wanted;
}

void KFCurveKey::SetTangentAuxMode(unsigned int mode, unsigned int mask) {
    mask &= kAuxMask;
    m_flags = (m_flags & ~mask) | (mode & mask);
}

void KFCurveKey::SetState(bool on) {
    if (on) {
        m_flags = (m_flags & ~0x000e0000u) | kStateSet;
    } else {
        m_flags &= ~kStateMask;
    }
}

float KFCurveKey::GetDataFloat(int index) const {
    if (index == 0 || index == 1) {
        return m_data[index];
    }
    if (index >= 2 && index <= 5) {
        return static_cast<float>(m_fixed[index - 2]) * kFixedToFloat;
    }
    return 0.0f;
}

void KFCurveKey::SetFixedSlot(int index, float value) {
    if (index < 2 || index > 5) {
        return;
    }
    if (index <= 3) {
        // A weight is never 0 and never 1. NaN passes both tests and stores 0.
        if (value > kMaxWeight) {
            value = kMaxWeight;
        } else if (value < kMinWeight) {
            value = kMinWeight;
        }
    }
    // Rounded to the nearest step: a slot read back (times 0.00010001) and written again lands a
    // hair under its integer, which truncation would drop by one step at every round trip.
    m_fixed[index - 2] = detail::WrapToInt16(std::round(static_cast<double>(value) * kFloatToFixed));
}

int16_t KFCurveKey::GetDataFixed(int index) const {
    return index >= 2 && index <= 5 ? m_fixed[index - 2] : static_cast<int16_t>(0);
}

float KFCurveKey::GetTCBValue(int index) const {
    if (index == kTcbTension || index == kTcbContinuity) {
        return m_data[index];
    }
    if (index == kTcbBias) {
        float bias;
        std::memcpy(&bias, &m_fixed[0], sizeof bias);
        return bias;
    }
    return 0.0f;
}

void KFCurveKey::SetTCBValue(int index, float value) {
    if (index == kTcbTension || index == kTcbContinuity) {
        m_data[index] = value;
    } else if (index == kTcbBias) {
        // The bias lives over both weight slots.
        std::memcpy(&m_fixed[0], &value, sizeof value);
    }
}

void KFCurveKey::Set(KTime time, float value, unsigned int interpolation, unsigned int tangentMode, float data0,
                     float data1, unsigned int weightMode, float weight2, float weight3, float aux4, float aux5) {
    SetTime(time);
    SetValue(value);
    SetInterpolation(interpolation);
    SetTangentMode(tangentMode);
    SetDataFloat(kRightSlope, data0);
    SetDataFloat(kNextLeftSlope, data1);
    SetTangentWeightMode(weightMode, kWeightedMask);
    SetDataFloat(kRightWeight, weight2);
    SetDataFloat(kNextLeftWeight, weight3);
    SetDataFloat(kRightAux, aux4);
    SetDataFloat(kNextLeftAux, aux5);
    SetState(false);
    m_flags &= ~kReservedMask;
}

void KFCurveKey::SetTCB(KTime time, float value, float tension, float continuity, float bias) {
    SetTime(time);
    SetValue(value);
    SetInterpolation(kInterpolationCubic);
    SetTangentMode(kTangentTcb);
    SetTCBValue(kTcbTension, tension);
    SetTCBValue(kTcbContinuity, continuity);
    SetTCBValue(kTcbBias, bias);
    // The bias overlays the weight slots, so no weight bit may claim them.
    SetTangentWeightMode(kWeightedNone, kWeightedMask);
    SetState(false);
    m_flags &= ~kReservedMask;
}

void KFCurveKey::Assign(const KFCurveKey& other) {
    m_value = other.m_value;
    m_time = other.m_time;
    m_flags = other.m_flags;
    m_data[0] = other.m_data[0];
    m_data[1] = other.m_data[1];
    std::memcpy(m_fixed, other.m_fixed, sizeof m_fixed);
}

// KFCurveKey: one 32-byte key of an animation curve: time, value, flag word and packed tangent data.
#pragma once

#include "foundation/KTime.h"

#include <cstdint>

/// One key. The right side of a key's tangent is stored in the key itself, the left side in the
/// previous key's "next left" slots. Slots 2 to 5 are 16-bit fixed point (value x 9999 rounded, read
/// back x 0.00010001); a Tcb key keeps its bias as a float over slots 2 and 3 (so it has no weights).
class KFCurveKey {
public:
    // Flag-word values. Interpolation lives in 0x0e; bit 0x100 is both the constant mode Next
    // (for constant keys) and the lowest tangent-mode bit (Auto, for cubic keys).
    static constexpr unsigned int kInterpolationConstant = 0x00000002;
    static constexpr unsigned int kInterpolationLinear = 0x00000004;
    static constexpr unsigned int kInterpolationCubic = 0x00000008;
    static constexpr unsigned int kInterpolationMask = 0x0000000e;

    static constexpr unsigned int kConstantStandard = 0x00000000;
    static constexpr unsigned int kConstantNext = 0x00000100;
    static constexpr unsigned int kConstantMask = 0x00000100;

    static constexpr unsigned int kTangentAuto = 0x00000100;
    static constexpr unsigned int kTangentTcb = 0x00000200;
    static constexpr unsigned int kTangentUser = 0x00000400;
    static constexpr unsigned int kTangentBreak = 0x00000800;
    static constexpr unsigned int kTangentUserBreak = 0x00000c00;
    static constexpr unsigned int kTangentAutoBreak = 0x00000900;
    static constexpr unsigned int kTangentMask = 0x00000f00;

    static constexpr unsigned int kStateSet = 0x00010000;
    static constexpr unsigned int kStateMask = 0x000f0000;
    static constexpr unsigned int kReservedMask = 0x00300000;

    static constexpr unsigned int kWeightedNone = 0x00000000;
    static constexpr unsigned int kWeightedRight = 0x01000000;
    static constexpr unsigned int kWeightedNextLeft = 0x02000000;
    static constexpr unsigned int kWeightedMask = 0x03000000;

    static constexpr unsigned int kAuxNone = 0x00000000;
    static constexpr unsigned int kAuxRight = 0x10000000;
    static constexpr unsigned int kAuxNextLeft = 0x20000000;
    static constexpr unsigned int kAuxMask = 0x30000000;

    // Data slots, and the Tcb parameters stored over them.
    static constexpr int kRightSlope = 0;
    static constexpr int kNextLeftSlope = 1;
    static constexpr int kRightWeight = 2;
    static constexpr int kNextLeftWeight = 3;
    static constexpr int kRightAux = 4;
    static constexpr int kNextLeftAux = 5;
    static constexpr int kTcbTension = 0;
    static constexpr int kTcbContinuity = 1;
    static constexpr int kTcbBias = 2;

    /// The single-precision factor that turns a fixed-point slot back into a number.
    static constexpr float kFixedToFloat = 0.00010001f;
    /// The factor that turns a number into a fixed-point slot (rounded to the nearest step).
    static constexpr double kFloatToFixed = 9999.0;
    /// Weights are clamped into [kMinWeight, kMaxWeight] when set.
    static constexpr float kMinWeight = 0.00010001f;
    static constexpr float kMaxWeight = 0.99f;
    /// The weight of an unweighted side.
    static constexpr float kDefaultWeight = 1.0f / 3.0f;

    /// Value 0, time 0, flags 0 (no interpolation), tangent data 0: all bytes zero, as key pages start.
    KFCurveKey() : m_time(0), m_value(0.0f), m_flags(0), m_data{0.0f, 0.0f}, m_fixed{0, 0, 0, 0} {}

    float GetValue() const { return m_value; }
    void SetValue(float value) { m_value = value; }
    KTime GetTime() const { return m_time; }
    void SetTime(KTime time) { m_time = time; }
    unsigned int GetFlags() const { return m_flags; }

    unsigned int GetInterpolation() const { return m_flags & kInterpolationMask; }
    /// Sets bits 0x0e from the argument's low byte; a key becoming cubic first gets fresh cubic
    /// tangent data (no weights, weights 1/3, no aux, aux 0).
    void SetInterpolation(unsigned int interpolation);

    unsigned int GetConstantMode() const { return m_flags & kConstantMask; }
    /// Replaces bit 0x100 with the same bit of `mode`.
    void SetConstantMode(unsigned int mode) { m_flags = (m_flags & ~kConstantMask) | (mode & kConstantMask); }

    unsigned int GetTangentMode() const { return m_flags & kTangentMask; }
    /// Replaces bits 0xf00 with those of `mode`; other bits of `mode` are ignored.
    void SetTangentMode(unsigned int mode) { m_flags = (m_flags & ~kTangentMask) | (mode & kTangentMask); }

    unsigned int GetTangentWeightMode() const { return m_flags & kWeightedMask; }
    /// The weight bits selected by `mask` (cut to 0x3000000) take the value of `mode`.
    void SetTangentWeightMode(unsigned int mode, unsigned int mask = kWeightedMask) {
        mask &= kWeightedMask;
        m_flags = (m_flags & ~mask) | (mode & mask);
    }

    unsigned int GetTangentAuxMode() const { return m_flags & kAuxMask; }
    /// The aux bits selected by `mask` (cut to 0x30000000) take the value of `mode`.
    void SetTangentAuxMode(unsigned int mode, unsigned int mask = kAuxMask);

    /// On: bits 0xe0000 cleared and 0x10000 set; off: bits 0xf0000 cleared.
    void SetState(bool on);

    /// Slots 0 and 1: the float; 2 to 5: the fixed-point slot as a number. 0 for another index.
    float GetDataFloat(int index) const;
    /// Slots 0 and 1 store the float; 2 and 3 clamp to [0.00010001, 0.99] and store fixed point;
    /// 4 and 5 store fixed point wrapped to 16 bits (NaN stores 0). Another index changes nothing.
    void SetDataFloat(int index, float value) {
        // Inline: readers set the two slopes of most keys.
        if (index == 0 || index == 1) {
            m_data[index] = value;
        } else {
            SetFixedSlot(index, value);
        }
    }
    /// The raw fixed-point integer of slot 2 to 5; 0 for another index.
    int16_t GetDataFixed(int index) const;

    /// Tension (0), continuity (1) or bias (2) as stored; 0 for another index.
    float GetTCBValue(int index) const;
    /// Stores tension (0), continuity (1) or bias (2) raw; another index changes nothing.
    void SetTCBValue(int index, float value);

    /// Sets a whole key: time, value, interpolation (with its cubic reset), tangent mode, data 0
    /// and 1, weight mode, slots 2 to 5 (clamped as in SetDataFloat), state off, reserved bits
    /// cleared. The aux mode is kept.
    void Set(KTime time, float value, unsigned int interpolation = kInterpolationCubic,
             unsigned int tangentMode = kTangentAuto, float data0 = 0.0f, float data1 = 0.0f,
             unsigned int weightMode = kWeightedNone, float weight2 = kDefaultWeight,
             float weight3 = kDefaultWeight, float aux4 = 0.0f, float aux5 = 0.0f);
    /// Sets a whole cubic Tcb key; the bias overlays (and so replaces) both weights.
    void SetTCB(KTime time, float value, float tension = 0.0f, float continuity = 0.0f,
                float bias = 0.0f);

    /// Copies value, time, flags and all six data slots.
    void Assign(const KFCurveKey& other);

private:
    // SetDataFloat of slots 2 to 5.
    void SetFixedSlot(int index, float value);

    // The time first: after the value it left four bytes of padding in each of a scene's keys.
    KTime m_time;
    float m_value;
    unsigned int m_flags;
    float m_data[2];
    int16_t m_fixed[4];
};

static_assert(sizeof(KFCurveKey) == 32, "a key has no padding");

namespace detail {
/// Truncates toward zero and keeps the low 16 bits as a signed number; NaN gives 0 and infinities
/// give 0 (their low bits are all zero), so no input is undefined behaviour.
int16_t WrapToInt16(double value);
/// Narrows to float without undefined behaviour: finite values beyond the float range saturate
/// to the largest float of that sign; NaN and infinities pass through.
float ToFloat(double value);
}  // namespace detail

// KFCurve evaluation: segments by interpolation, weighted Bezier segments, extrapolation folding
// and the curve's derivative at a time.
#include "animation/KFCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

float Lerp(float a, float b, float f) {
    return a + (b - a) * f;
}

// De Casteljau in single precision, as the segment values are computed.
float Bezier(float p0, float p1, float p2, float p3, float f) {
    // Three rounds of pairwise blending take four control values to one. At f = 0 each round
    // returns its first operand, so the result is exactly p0.
    const float a = Lerp(p0, p1, f);
    const float b = Lerp(p1, p2, f);
    const float c = Lerp(p2, p3, f);
    const float d = Lerp(a, b, f);
    const float e = Lerp(b, c, f);
    return Lerp(d, e, f);
}

// The time of a weighted segment at parameter s: the Bezier 0, wR, 1 - wL, 1.
double SegmentTime(double s, double rightWeight, double leftWeight) {
    // With both weights at one third the polynomial reduces to s itself: at s = 0.5 the terms are
    // 0.125 + 0.25 + 0.125 = 0.5. Other weights bend time against the parameter, which is why a
    // weighted segment needs the solver below.
    const double u = 1.0 - s;
    return 3.0 * u * u * s * rightWeight + 3.0 * u * s * s * (1.0 - leftWeight) + s * s * s;
}

// Secant solve of SegmentTime(1 - u) = fraction for u in [0, 1]; returns s = 1 - u. At most 15
// steps; it stops early on a tiny step, an exact hit or a step that would divide by zero.
double SolveSegmentParameter(double fraction, double rightWeight, double leftWeight) {
    // Both ends are known without searching: u = 0 gives 1 - fraction and u = 1 gives -fraction,
    // so the two starting points bracket the root for a fraction between 0 and 1.
    auto residual = [&](double u) { return SegmentTime(1.0 - u, rightWeight, leftWeight) - fraction; };
    double uPrevious = 0.0;
    double fPrevious = residual(0.0);
    double uCurrent = 1.0;
    double fCurrent = residual(1.0);
    // The end with the smaller residual becomes the current point, since each step starts from
    // there. For fraction 0.75 the residuals are 0.25 at u = 0 and -0.75 at u = 1, so they swap
    // and the search starts at u = 0.
    if (std::fabs(fPrevious) < std::fabs(fCurrent)) {
        std::swap(uPrevious, uCurrent);
        std::swap(fPrevious, fCurrent);
    }
    double uNew = uCurrent;
    for (int step = 0; step < 15; ++step) {
        const double denominator = fCurrent - fPrevious;
        if (denominator == 0.0 || !std::isfinite(denominator)) {
            break;
        }
        // For fraction 0.25 the first step is -0.25 * (0 - 1) / (-0.25 - 0.75) = -0.25, moving u
        // from 1 to 0.75. With both weights at one third that is already the answer, s = 0.25.
        const double delta = fCurrent * (uPrevious - uCurrent) / denominator;
        // A secant step can overshoot, so u is held inside the segment. The stop test below still
        // looks at the unclamped step.
        uNew = std::clamp(uCurrent + delta, 0.0, 1.0);
        const double fNew = residual(uNew);
        if (std::fabs(delta) < 1e-6 || fNew == 0.0) {
            break;
        }
        uPrevious = uCurrent;
        fPrevious = fCurrent;
        uCurrent = uNew;
        fCurrent = fNew;
    }
    return 1.0 - uNew;
}

// Repetition count as a number of spans: a negative count is unlimited (the largest unsigned
// 32-bit count).
double RepetitionCount(int count) {
    return count < 0 ? 4294967295.0 : static_cast<double>(count);
}

}  // namespace

// Slope extrapolation is computed right here, because it yields values no key index can express.
// Every other case becomes a fractional key index that EvaluateIndex turns into a value. The slope
// branches return without touching the hint.
float KFCurve::Evaluate(KTime time, int* hint) {
    if (m_keyCount >= 2) {
        const KFCurveKey& first = *KeyAt(0);
        const KFCurveKey& last = *KeyAt(m_keyCount - 1);
        const KTime span = last.GetTime() - first.GetTime();
        if (m_preExtrapolation == kExtrapolationKeepSlope && time < first.GetTime()) {
            const double slope = GetRightDerivative(0);
            const bool unlimited = m_preExtrapolationCount < 0;
            // A negative count makes this product meaningless, so the unlimited flag is tested
            // before it is used. With keys from 1 s to 3 s and a count of 2, reach is 4 s: the
            // line runs back to -3 s and the value stays level before that.
            const KTime reach = span * m_preExtrapolationCount;  // saturates
            double seconds;
            if (unlimited || time >= first.GetTime() - reach) {
                seconds = (time - first.GetTime()).GetSecondDouble();
            } else {
                // Negative because the time lies before the first key. A count of 0 gives zero
                // seconds and so the first key's own value.
                seconds = -reach.GetSecondDouble();
            }
            return detail::ToFloat(first.GetValue() + slope * seconds);
        }
        if (m_postExtrapolation == kExtrapolationKeepSlope && time > last.GetTime()) {
            // Past the end the line continues the slope arriving at the last key, whereas the
            // branch above uses the slope leaving the first one.
            const double slope = GetLeftDerivative(m_keyCount - 1);
            const bool unlimited = m_postExtrapolationCount < 0;
            const KTime reach = span * m_postExtrapolationCount;
            double seconds;
            if (!unlimited && time > last.GetTime() + reach) {
                seconds = reach.GetSecondDouble();
            } else {
                seconds = (time - last.GetTime()).GetSecondDouble();
            }
            return detail::ToFloat(last.GetValue() + slope * seconds);
        }
    }
    return EvaluateIndex(FindKeyIndexExtrapolated(time, hint));
}

// Returns a key index whose fraction is the position between two keys, or -1 for an empty curve.
// Times outside the keys are first folded back into the key range according to the extrapolation
// mode.
double KFCurve::FindKeyIndexExtrapolated(KTime time, int* hint) {
    if (m_keyCount == 0) {
        return -1.0;
    }
    // Without a caller's hint the search position is kept in the curve itself, so such calls
    // modify shared state even though they only read keys.
    int* where = hint ? hint : &m_lastSearchIndex;
    const KTime first = KeyAt(0)->GetTime();
    const KTime last = KeyAt(m_keyCount - 1)->GetTime();
    const int64_t span = (last - first).Get();
    auto atFirst = [&]() {
        *where = 0;
        return 0.0;
    };
    auto atLast = [&]() {
        *where = m_keyCount - 1;
        return static_cast<double>(m_keyCount - 1);
    };
    // FindKeyIndex can answer slightly outside the keys, so folded lookups are pinned to the first
    // and last index.
    auto clamped = [&](double index) { return std::clamp(index, 0.0, static_cast<double>(m_keyCount - 1)); };

    if (time < first) {
        const int mode = m_preExtrapolation;
        // Modes outside the known ones hold the end key's value.
        if (mode == kExtrapolationConstant || mode < kExtrapolationConstant || mode > kExtrapolationKeepSlope ||
            span <= 0) {
            return atFirst();
        }
        // Computed in double because count times span can exceed 64 bits. A count of 0 puts the
        // limit on the first key, so every earlier time holds its value.
        double limit = static_cast<double>(first.Get()) - RepetitionCount(m_preExtrapolationCount) * static_cast<double>(span);
        if (limit < -9223372036854775808.0) {
            // Whole spans between the smallest time and the first key.
            const uint64_t distance = static_cast<uint64_t>(first.Get()) - static_cast<uint64_t>(INT64_MIN);
            const uint64_t spans = distance / static_cast<uint64_t>(span);
            // One span fewer than fits is used, which keeps the limit above the smallest time.
            limit = spans >= 1 ? static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(first.Get()) -
                                                                          (spans - 1) * static_cast<uint64_t>(span)))
                               : static_cast<double>(first.Get());
        }
        if (static_cast<double>(time.Get()) <= limit) {
            return atFirst();
        }
        // Integer folding: -span < remainder <= 0.
        const int64_t offset = (time - first).Get();
        // Division truncates toward zero. With keys from 10 to 30 and time -15, offset is -25,
        // whole is -1 and remainder is -5.
        const int64_t whole = offset / span;
        const int64_t remainder = offset % span;
        if (mode == kExtrapolationRepetition) {
            // Continuing that example, 30 - 5 = 25, which is -15 moved forward by two spans. A
            // remainder of 0 lands on the last key.
            return clamped(FindKeyIndex(last + KTime(remainder), where));
        }
        if (mode == kExtrapolationMirror) {
            // Even passes run backwards from the first key: time 5 has remainder -5 and reads 15.
            // Odd passes run forwards, so time -15 reads 25.
            const bool even = (whole % 2) == 0;
            return clamped(FindKeyIndex(even ? first - KTime(remainder) : last + KTime(remainder), where));
        }
        return FindKeyIndex(time, where);
    }

    if (time > last) {
        const int mode = m_postExtrapolation;
        if (mode == kExtrapolationConstant || mode < kExtrapolationConstant || mode > kExtrapolationKeepSlope ||
            span <= 0) {
            return atLast();
        }
        double limit = static_cast<double>(last.Get()) + RepetitionCount(m_postExtrapolationCount) * static_cast<double>(span);
        // The cast rounds the largest time up to 2^63. Times close enough to round to the same
        // double therefore read the last key, even with an unlimited count.
        limit = std::min(limit, static_cast<double>(INT64_MAX));
        if (limit <= static_cast<double>(time.Get())) {
            return atLast();
        }
        const int64_t offset = (time - last).Get();
        const int64_t whole = offset / span;
        const int64_t remainder = offset % span;  // 0 <= remainder < span
        if (mode == kExtrapolationRepetition) {
            // A remainder of 0 lands on the first key here, the opposite of the side before the
            // keys.
            return clamped(FindKeyIndex(first + KTime(remainder), where));
        }
        if (mode == kExtrapolationMirror) {
            // For keys from 10 to 30, time 35 is on pass 0 and reads 30 - 5 = 25, while time 55 is
            // on pass 1 and reads 10 + 5 = 15.
            const bool even = (whole % 2) == 0;
            return clamped(FindKeyIndex(even ? last - KTime(remainder) : first + KTime(remainder), where));
        }
        return FindKeyIndex(time, where);
    }

    return FindKeyIndex(time, where);
}

float KFCurve::EvaluateIndex(double index) {
    if (m_keyCount == 0) {
        return m_value;
    }
    if (m_keyCount == 1) {
        return KeyAt(0)->GetValue();
    }
    // Indexes outside the keys (-0.5, count - 0.5, NaN) read the end key.
    if (!(index > 0.0)) {
        return KeyAt(0)->GetValue();
    }
    if (index >= m_keyCount - 1) {
        return KeyAt(m_keyCount - 1)->GetValue();
    }
    // The index is now strictly between 0 and the last key, so both neighbours exist. Index 2.25
    // gives keys 2 and 3 with fraction 0.25.
    const int lo = static_cast<int>(std::floor(index));
    const int hi = static_cast<int>(std::ceil(index));
    const KFCurveKey& a = *KeyAt(lo);
    if (lo == hi) {
        return a.GetValue();
    }
    const KFCurveKey& b = *KeyAt(hi);
    const float fraction = static_cast<float>(index - lo);
    // The left key alone decides how the segment is interpolated.
    switch (a.GetInterpolation()) {
    case KFCurveKey::kInterpolationConstant:
        return a.GetConstantMode() == KFCurveKey::kConstantNext ? b.GetValue() : a.GetValue();
    case KFCurveKey::kInterpolationLinear:
        return Lerp(a.GetValue(), b.GetValue(), fraction);
    case KFCurveKey::kInterpolationCubic: {
        const float dt = static_cast<float>((b.GetTime() - a.GetTime()).GetSecondDouble());
        const float right = GetRightDerivative(lo);
        const float left = GetLeftDerivative(hi);
        if (a.GetTangentWeightMode() == 0) {
            // Derivatives are per second, so multiplying by the length and dividing by three gives
            // the handle height. A slope of 1.5 over 2 s gives 1.
            const float r = right * dt / 3.0f;
            const float l = left * dt / 3.0f;
            return Bezier(a.GetValue(), a.GetValue() + r, b.GetValue() - l, b.GetValue(), fraction);
        }
        const float rightWeight = GetRightWeight(lo);
        const float leftWeight = GetLeftWeight(hi);
        // The fraction is a share of time, not the curve parameter, so the parameter is solved for
        // before the values are blended.
        const double s = SolveSegmentParameter(fraction, rightWeight, leftWeight);
        return Bezier(a.GetValue(), a.GetValue() + right * dt * rightWeight, b.GetValue() - left * dt * leftWeight,
                      b.GetValue(), static_cast<float>(s));
    }
    default:
        return 0.0f;
    }
}

// The unweighted segment's slope: three times the de Casteljau reduction of the control
// differences, per second.
float KFCurve::EvaluateSegmentDerivative(int lo, int hi, double fraction) {
    const KFCurveKey& a = *KeyAt(lo);
    const KFCurveKey& b = *KeyAt(hi);
    const double dt = (b.GetTime() - a.GetTime()).GetSecondDouble();
    // Keys that share a time have no slope; this also keeps zero out of the divisions below.
    if (!(dt > 0.0)) {
        return 0.0f;
    }
    switch (a.GetInterpolation()) {
    case KFCurveKey::kInterpolationLinear:
        return detail::ToFloat((b.GetValue() - a.GetValue()) / dt);
    case KFCurveKey::kInterpolationCubic: {
        const float f = static_cast<float>(fraction);
        const float fdt = static_cast<float>(dt);
        const float p0 = a.GetValue();
        const float p1 = p0 + GetRightDerivative(lo) * fdt / 3.0f;
        const float p3 = b.GetValue();
        const float p2 = p3 - GetLeftDerivative(hi) * fdt / 3.0f;
        const float d0 = p1 - p0;
        const float d1 = p2 - p1;
        const float d2 = p3 - p2;
        // Values 0 and 3 over 2 s with slopes of 1.5 give control values 0, 1, 2, 3 and
        // differences of 1, so the result is 3 * 1 / 2 = 1.5.
        const float reduced = Lerp(Lerp(d0, d1, f), Lerp(d1, d2, f), f);
        return detail::ToFloat(3.0 * reduced / dt);
    }
    default:
        return 0.0f;
    }
}

// On a key this is the key's own left derivative, between keys the segment's slope, and outside
// the keys 0. The lookup does no folding, so extrapolation modes have no effect here.
float KFCurve::GetLeftDerivativeAt(KTime time, int* hint) {
    if (m_keyCount < 2) {
        return 0.0f;
    }
    const double index = FindKeyIndex(time, hint);
    const int lo = static_cast<int>(std::floor(index));
    const int hi = static_cast<int>(std::ceil(index));
    if (lo < 0) {
        return 0.0f;
    }
    if (lo == hi) {
        return GetLeftDerivative(lo);
    }
    if (hi > m_keyCount - 1) {
        return 0.0f;
    }
    return EvaluateSegmentDerivative(lo, hi, index - lo);
}

// Differs from the left version only on a key, where the slope leaving it is returned, so the two
// can disagree at a corner.
float KFCurve::GetRightDerivativeAt(KTime time, int* hint) {
    if (m_keyCount < 2) {
        return 0.0f;
    }
    const double index = FindKeyIndex(time, hint);
    const int lo = static_cast<int>(std::floor(index));
    const int hi = static_cast<int>(std::ceil(index));
    if (hi > m_keyCount - 1) {
        return 0.0f;
    }
    if (lo == hi) {
        return GetRightDerivative(hi);
    }
    if (lo < 0) {
        return 0.0f;
    }
    return EvaluateSegmentDerivative(lo, hi, index - lo);
}

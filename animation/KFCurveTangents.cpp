// KFCurve tangents: derivatives per interpolation and tangent mode, Tcb and auto biases, weights,
// aux values, saved sides and Bezier control values.
#include "animation/KFCurve.h"

#include <cmath>

namespace {

constexpr unsigned int kCubic = KFCurveKey::kInterpolationCubic;
constexpr unsigned int kLinear = KFCurveKey::kInterpolationLinear;
constexpr unsigned int kConstant = KFCurveKey::kInterpolationConstant;

// A key's interpolation describes the segment from that key to the next one, so the segment
// entering a key is judged by the key before it.
bool IsCubic(const KFCurveKey& key) {
    return key.GetInterpolation() == kCubic;
}

// Auto and Auto break: the side holds a bias.
bool IsAutoMode(const KFCurveKey& key) {
    const unsigned int mode = key.GetTangentMode();
    return mode == KFCurveKey::kTangentAuto || mode == KFCurveKey::kTangentAutoBreak;
}

// User and User break: the side holds a derivative.
bool IsUserMode(const KFCurveKey& key) {
    const unsigned int mode = key.GetTangentMode();
    return mode == KFCurveKey::kTangentUser || mode == KFCurveKey::kTangentUserBreak;
}

// The tangent mode counts only on a cubic key, so a Tcb mode on a linear or constant key is not
// treated as Tcb.
bool IsTcb(const KFCurveKey& key) {
    return IsCubic(key) && key.GetTangentMode() == KFCurveKey::kTangentTcb;
}

bool HasBit(const KFCurveKey& key, unsigned int bit) {
    return (key.GetTangentMode() & bit) != 0;
}

double Seconds(KTime later, KTime earlier) {
    return (later - earlier).GetSecondDouble();
}

// Quadratic a x^2 + b x + c = 0; a rounding-negative discriminant counts as 0.
double QuadraticRoot(double a, double b, double c, bool larger) {
    // The coefficient a must not be zero; DerivativeToAuto, which calls this, passes 0.004 or
    // -0.004.
    double discriminant = b * b - 4.0 * a * c;
    // Written as a negated test so that a NaN discriminant becomes 0 as well.
    if (!(discriminant > 0.0)) {
        discriminant = 0.0;
    }
    const double root = std::sqrt(discriminant);
    const double first = (-b + root) / (2.0 * a);
    const double second = (-b - root) / (2.0 * a);
    if (larger) {
        return first > second ? first : second;
    }
    return first < second ? first : second;
}

// Limits such as 3 x 0.1 - 2 x 0.15 may miss zero by a rounding error. Snapping both the limit and
// the derivative to 0 keeps such noise from choosing the quadratic branch.
double ZeroIfTiny(double value) {
    return std::fabs(value) < 1e-5 ? 0.0 : value;
}

}  // namespace

// ---- slopes ------------------------------------------------------------------------------------

// The value difference is single precision, the division double; no time difference, no slope.
double KFCurve::Slope(int from, int to) const {
    const KFCurveKey& a = *KeyAt(from);
    const KFCurveKey& b = *KeyAt(to);
    const double dt = Seconds(b.GetTime(), a.GetTime());
    // Two keys at the same time, or in reverse order, would otherwise divide by zero or give a
    // reversed slope. Normally a rise from 2 to 5 over 1.5 seconds gives 2 per second.
    if (!(dt > 0.0)) {
        return 0.0;
    }
    const float dv = b.GetValue() - a.GetValue();
    return static_cast<double>(dv) / dt;
}

double KFCurve::PreviousSlope(int index) const {
    if (m_keyCount < 2 || !IsValidIndex(index)) {
        return 0.0;
    }
    // The first key has no segment before it and borrows the one after. Both neighbour slopes are
    // then equal there, and auto biases within +-500 yield that slope.
    return index == 0 ? Slope(0, 1) : Slope(index - 1, index);
}

double KFCurve::NextSlope(int index) const {
    if (m_keyCount < 2 || !IsValidIndex(index)) {
        return 0.0;
    }
    return index == m_keyCount - 1 ? Slope(index - 1, index) : Slope(index, index + 1);
}

// ---- Kochanek-Bartels --------------------------------------------------------------------------

// The left side of the last key and the right side of the first have one neighbour slope only.
float KFCurve::TcbSlope(int index, const KFCurveKey& tcbKey, bool left) const {
    // The parameters come from tcbKey, which need not be the key at index: a User break key that
    // follows a Tcb key is given its left slope from that previous key's parameters.
    const double t = tcbKey.GetTCBValue(KFCurveKey::kTcbTension);
    const double c = tcbKey.GetTCBValue(KFCurveKey::kTcbContinuity);
    const double b = tcbKey.GetTCBValue(KFCurveKey::kTcbBias);
    const double p = PreviousSlope(index);
    const double n = NextSlope(index);
    // At an end of the curve the weights of the single slope are multiplied out without the factor
    // 0.5; zero parameters give the neighbour slope itself.
    if (index == (left ? m_keyCount - 1 : 0)) {
        return detail::ToFloat(left ? (1 - t) * (1 - c) * (1 + b) * p : (1 - t) * (1 - c) * (1 - b) * n);
    }
    // Continuity is applied with opposite signs on the two sides, which is what lets them differ.
    // With slopes 2 before and 4 after, zero parameters give 3 on both sides, while continuity 1
    // gives 4 on the left and 2 on the right.
    const double nextContinuity = left ? 1 + c : 1 - c;
    const double previousContinuity = left ? 1 - c : 1 + c;
    return detail::ToFloat(0.5 * (1 - t) * (nextContinuity * (1 - b) * n + previousContinuity * (1 + b) * p));
}

// ---- derivatives -------------------------------------------------------------------------------

float KFCurve::GetLeftDerivative(int index) {
    if (!IsValidIndex(index)) {
        return 0.0f;
    }
    // Nothing enters the first key, so its right derivative stands in, and the last key does the
    // reverse. The two calls cannot loop, because with two or more keys the first is not the last.
    if (index == 0) {
        return m_keyCount >= 2 ? GetRightDerivative(0) : 0.0f;
    }
    const KFCurveKey& previous = *KeyAt(index - 1);
    const KFCurveKey& key = *KeyAt(index);
    // The entering segment belongs to the previous key, so its interpolation is settled before
    // this key's tangent mode is looked at.
    const unsigned int previousInterpolation = previous.GetInterpolation();
    if (previousInterpolation == kConstant) {
        return 0.0f;
    }
    if (previousInterpolation == kLinear) {
        return detail::ToFloat(PreviousSlope(index));
    }
    if (previousInterpolation != kCubic) {
        return 0.0f;
    }
    // The slot holds either a derivative or an auto bias. This key's mode tells which when the key
    // is cubic, otherwise the previous key's mode does, so the number must not be used before the
    // cases below have decided.
    const float stored = previous.GetDataFloat(KFCurveKey::kNextLeftSlope);
    const unsigned int interpolation = key.GetInterpolation();
    if (interpolation == kCubic) {
        switch (key.GetTangentMode()) {
        case KFCurveKey::kTangentAuto:
        case KFCurveKey::kTangentAutoBreak:
            return AutoToLeftDerivative(stored, index);
        case KFCurveKey::kTangentTcb:
            return TcbSlope(index, key, true);
        case KFCurveKey::kTangentUser:
            // After a Tcb key the stored slot is not used. A User tangent is continuous, so its
            // right slope serves for the left too; the last key, with no segment after it, gives
            // 0.
            if (IsTcb(previous)) {
                return index < m_keyCount - 1 ? key.GetDataFloat(KFCurveKey::kRightSlope) : 0.0f;
            }
            return stored;
        case KFCurveKey::kTangentUserBreak:
            return IsTcb(previous) ? TcbSlope(index, previous, true) : stored;
        default:
            return 0.0f;
        }
    }
    if (interpolation == kLinear || interpolation == kConstant) {
        if (IsAutoMode(previous)) {
            return AutoToLeftDerivative(stored, index);
        }
        // A linear key after a Tcb one is entered with the slope of its own outgoing line.
        if (interpolation == kLinear && IsTcb(previous)) {
            return index < m_keyCount - 1 ? GetRightDerivative(index) : 0.0f;
        }
        return IsUserMode(previous) ? stored : 0.0f;
    }
    return 0.0f;
}

float KFCurve::GetRightDerivative(int index) {
    if (!IsValidIndex(index)) {
        return 0.0f;
    }
    // Nothing leaves the last key, so the slope entering it stands in; a single key gives 0.
    if (index == m_keyCount - 1) {
        return m_keyCount >= 2 ? GetLeftDerivative(index) : 0.0f;
    }
    const KFCurveKey& key = *KeyAt(index);
    switch (key.GetInterpolation()) {
    case kConstant:
        return 0.0f;
    case kLinear:
        return detail::ToFloat(NextSlope(index));
    case kCubic:
        if (IsAutoMode(key)) {
            return AutoToRightDerivative(key.GetDataFloat(KFCurveKey::kRightSlope), index);
        }
        if (key.GetTangentMode() == KFCurveKey::kTangentTcb) {
            return TcbSlope(index, key, false);
        }
        return IsUserMode(key) ? key.GetDataFloat(KFCurveKey::kRightSlope) : 0.0f;
    default:
        return 0.0f;
    }
}

void KFCurve::SetLeftSide(int index, float value, bool bias) {
    // An index equal to the key count is accepted: the left slot of a key that does not exist yet
    // is on the current last key. No key is there to define a form, so the value is stored as
    // given.
    if (index <= 0 || index > m_keyCount) {
        return;
    }
    EmptyHeldTime();
    KFCurveKey& previous = *KeyAt(index - 1);
    const KFCurveKey* key = index < m_keyCount ? KeyAt(index) : nullptr;
    const unsigned int interpolation = previous.GetInterpolation();
    // A cubic Tcb key matches none of the cases, so its slot is left untouched; linear and
    // constant keys take the raw value.
    const bool cubic = interpolation == kCubic && (IsAutoMode(previous) || IsUserMode(previous));
    if (cubic || interpolation == kConstant || interpolation == kLinear) {
        // A cubic side keeps the value's form where the key's mode, or else the previous key's, holds it.
        const unsigned int form = bias ? KFCurveKey::kTangentAuto : KFCurveKey::kTangentUser;
        const bool asGiven = !cubic || !key ||
                             (IsCubic(*key) ? HasBit(*key, form) : bias ? IsAutoMode(previous) : IsUserMode(previous));
        // Setting a derivative on an auto key stores the matching bias, and setting a bias on a
        // User key stores the matching derivative, both worked out from the current neighbour
        // slopes.
        previous.SetDataFloat(KFCurveKey::kNextLeftSlope, asGiven ? value
                                                          : bias  ? AutoToLeftDerivative(value, index)
                                                                  : LeftDerivativeToAuto(value, index));
    }
    // A User tangent is continuous: its right side follows.
    if (key && IsCubic(*key) && key->GetTangentMode() == KFCurveKey::kTangentUser) {
        // The mode is compared with plain User, so a User break key keeps its right side.
        // SetRightAuto does its own conversion, as the User key stores a derivative.
        bias ? SetRightAuto(index, value) : SetRightDerivative(index, value);
    }
    NotifyChange(kEventKey, index);
}

void KFCurve::SetLeftDerivative(int index, float derivative) { SetLeftSide(index, derivative, false); }

void KFCurve::SetRightDerivative(int index, float derivative) {
    // The last key has no segment after it, so a right derivative is refused. Elsewhere this
    // writes the right side alone: the left side of a User key is not brought along, unlike in
    // SetLeftSide.
    if (index < 0 || index >= m_keyCount - 1) {
        return;
    }
    EmptyHeldTime();
    KFCurveKey& key = *KeyAt(index);
    if (IsCubic(key) && IsAutoMode(key)) {
        key.SetDataFloat(KFCurveKey::kRightSlope, RightDerivativeToAuto(derivative, index));
    } else if (IsCubic(key) && IsUserMode(key)) {
        key.SetDataFloat(KFCurveKey::kRightSlope, derivative);
    }
    NotifyChange(kEventKey, index);
}

// ---- auto biases -------------------------------------------------------------------------------

float KFCurve::GetLeftAuto(int index) {
    if (!IsValidIndex(index)) {
        return 0.0f;
    }
    // No earlier key exists to hold a left bias, so an auto first key answers with its right one.
    if (index == 0) {
        const KFCurveKey& first = *KeyAt(0);
        return IsCubic(first) && IsAutoMode(first) ? first.GetDataFloat(KFCurveKey::kRightSlope) : 0.0f;
    }
    const KFCurveKey& previous = *KeyAt(index - 1);
    const KFCurveKey& key = *KeyAt(index);
    if (previous.GetInterpolation() == kConstant) {
        return 0.0f;
    }
    // The left derivative on a linear segment equals the previous slope, and that is the meaning
    // of bias 100 on a left side.
    if (previous.GetInterpolation() == kLinear) {
        return 100.0f;
    }
    // A stored bias is returned directly. Deriving it again would lose precision, and where both
    // neighbour slopes are equal DerivativeToAuto gives 0 for any bias within +-500.
    if (IsCubic(key) && IsAutoMode(key)) {
        return previous.GetDataFloat(KFCurveKey::kNextLeftSlope);
    }
    return LeftDerivativeToAuto(GetLeftDerivative(index), index);
}

float KFCurve::GetRightAuto(int index) {
    if (!IsValidIndex(index)) {
        return 0.0f;
    }
    const KFCurveKey& key = *KeyAt(index);
    if (IsCubic(key) && IsAutoMode(key)) {
        return key.GetDataFloat(KFCurveKey::kRightSlope);
    }
    // The test for an auto key comes first, so an auto last key still reports its stored bias;
    // other last keys give 0.
    if (index == m_keyCount - 1) {
        return 0.0f;
    }
    return RightDerivativeToAuto(GetRightDerivative(index), index);
}

void KFCurve::SetLeftAuto(int index, float bias) { SetLeftSide(index, bias, true); }

void KFCurve::SetRightAuto(int index, float bias) {
    if (!IsValidIndex(index)) {
        return;
    }
    EmptyHeldTime();
    KFCurveKey& key = *KeyAt(index);
    // An auto key takes the bias even when it is the last one, where SetRightDerivative would
    // refuse. A User key needs a following key, since its slot gets a converted derivative.
    if (IsCubic(key) && IsAutoMode(key)) {
        key.SetDataFloat(KFCurveKey::kRightSlope, bias);
    } else if (IsCubic(key) && IsUserMode(key) && index < m_keyCount - 1) {
        key.SetDataFloat(KFCurveKey::kRightSlope, AutoToRightDerivative(bias, index));
    }
    NotifyChange(kEventKey, index);
}

float KFCurve::AutoToLeftDerivative(float bias, int index) {
    if (!IsValidIndex(index)) {
        return 0.0f;
    }
    // The result depends on the neighbours' present times and values, so the same bias gives
    // another derivative once a neighbouring key moves.
    return detail::ToFloat(detail::AutoBiasToLeftDerivative(bias, PreviousSlope(index), NextSlope(index)));
}

float KFCurve::AutoToRightDerivative(float bias, int index) {
    if (!IsValidIndex(index)) {
        return 0.0f;
    }
    return detail::ToFloat(detail::AutoBiasToRightDerivative(bias, PreviousSlope(index), NextSlope(index)));
}

namespace {

// Bias 0 is the mean of the neighbouring slopes, +100 `nearSlope`, -100 `farSlope`, +-500
// extrapolates linearly to 3 x one slope - 2 x the other, and beyond +-500 the derivative grows
// quadratically, upwards past +500 when `rising`.
double AutoBiasToDerivative(double b, double nearSlope, double farSlope, bool rising) {
    // The two common biases return a slope exactly, without the rounding of the blend.
    if (b == 100.0) {
        return nearSlope;
    }
    if (b == -100.0) {
        return farSlope;
    }
    // With nearSlope 2 and farSlope 4, bias 50 gives 0.5 x (0.5 x 4 + 1.5 x 2) = 2.5, and bias 500
    // gives -2, which is 3 x 2 - 2 x 4.
    const double blend = 0.5 * ((100.0 - b) * 0.01 * farSlope + (100.0 + b) * 0.01 * nearSlope);
    if (b > 500.0 || b < -500.0) {
        // The sign continues the direction of the linear part on both sides, so the derivative
        // keeps moving one way as the bias grows and DerivativeToAuto can invert it.
        const double h = (b > 500.0) == rising ? 1000.0 : -1000.0;
        // This factor is 0 at +-500, so the quadratic part joins the line without a jump; at bias
        // 1000 or -1000 it is 1, and the full 1000 is added or subtracted.
        const double s = b > 500.0 ? (b - 500.0) * 0.002 : (b + 500.0) * -0.002;
        return blend + h * s * s;
    }
    return blend;
}

}  // namespace

namespace detail {

double AutoBiasToLeftDerivative(double bias, double previous, double next) {
    // The last argument says whether the derivative grows with the bias. Equal slopes count as not
    // rising on the left but as rising on the right; DerivativeToAuto repeats the same choice and
    // must stay in step.
    return AutoBiasToDerivative(bias, previous, next, previous > next);
}

double AutoBiasToRightDerivative(double bias, double previous, double next) {
    return AutoBiasToDerivative(bias, next, previous, previous <= next);
}

}  // namespace detail

// The inverse of the conversions above: the linear middle, or the root of the quadratic
// continuation beyond +-500 on the side the derivative lies.
double KFCurve::DerivativeToAuto(double derivative, int index, bool left) const {
    if (!IsValidIndex(index)) {
        return 0.0;
    }
    const double p = PreviousSlope(index);
    const double n = NextSlope(index);
    // The left blend weighs p at +100 and rises with the bias when p > n; the right blend weighs
    // n there and rises when p <= n.
    const double nearSlope = left ? p : n;
    const double farSlope = left ? n : p;
    const bool rising = left ? p > n : p <= n;
    const double d = ZeroIfTiny(derivative);
    // The derivatives reached at bias +500 and -500; a derivative outside them needs the
    // quadratic, one between them the linear formula.
    const double atPlus500 = ZeroIfTiny(3.0 * nearSlope - 2.0 * farSlope);
    const double atMinus500 = ZeroIfTiny(3.0 * farSlope - 2.0 * nearSlope);
    const bool above = rising ? d > atPlus500 : d < atPlus500;
    const bool below = !above && (rising ? d < atMinus500 : d > atMinus500);
    // The blend rewritten as constant + linear x bias, so that it can be merged into the
    // quadratic's coefficients.
    const double linear = 0.005 * (nearSlope - farSlope);
    const double constant = 0.5 * (p + n);
    if (above) {
        const double h = rising ? 1000.0 : -1000.0;
        // Expanding h x ((b - 500) x 0.002)^2 gives 4e-6 h b^2 - 0.004 h b + h, and adding the
        // line gives these coefficients. The larger root is the one on the far side of +500.
        return QuadraticRoot(4e-6 * h, linear - 0.004 * h, constant + h - d, true);
    }
    if (below) {
        const double h = rising ? -1000.0 : 1000.0;
        // The same expansion around -500, where the smaller root counts. For a left side with both
        // slopes 0 and derivative 1000, h is 1000, the equation is 0.004 b^2 + 4 b = 0, and the
        // roots 0 and -1000 give bias -1000.
        return QuadraticRoot(4e-6 * h, linear + 0.004 * h, constant + h - d, false);
    }
    // With equal slopes each bias within +-500 gives the same derivative, so the neutral bias 0 is
    // chosen, and the division below is avoided.
    if (nearSlope == farSlope) {
        return 0.0;
    }
    // The blend solved for the bias: on a left side with slopes 2 before and 4 after, derivative
    // 2.5 gives (500 - 200 - 400) / -2 = 50.
    return (200.0 * d - 100.0 * p - 100.0 * n) / (nearSlope - farSlope);
}

float KFCurve::LeftDerivativeToAuto(float derivative, int index) {
    return detail::ToFloat(DerivativeToAuto(derivative, index, true));
}

float KFCurve::RightDerivativeToAuto(float derivative, int index) {
    return detail::ToFloat(DerivativeToAuto(derivative, index, false));
}

// ---- weights and aux values --------------------------------------------------------------------

// A side's weight and aux live on its holder: the previous key for a left side, the key itself
// for a right one. A right side counts only on a cubic key of a mode other than Tcb.
bool KFCurve::IsSideOn(int index, bool left, bool aux) const {
    // The first key has no left side and the last key no right side, as no segment lies there.
    if (left ? index <= 0 || index >= m_keyCount : index < 0 || index >= m_keyCount - 1) {
        return false;
    }
    const KFCurveKey& holder = *KeyAt(left ? index - 1 : index);
    const unsigned int nonTcb = KFCurveKey::kTangentAuto | KFCurveKey::kTangentUser | KFCurveKey::kTangentBreak;
    if (!left && !(IsCubic(holder) && (holder.GetTangentMode() & nonTcb))) {
        return false;
    }
    return aux ? holder.GetTangentAuxMode() & (left ? KFCurveKey::kAuxNextLeft : KFCurveKey::kAuxRight)
               : holder.GetTangentWeightMode() & (left ? KFCurveKey::kWeightedNextLeft : KFCurveKey::kWeightedRight);
}

// A Tcb key keeps its bias where the weights would be: weight writes leave such a key alone.
// A flag write the holder does not take changes nothing; a value write notifies all the same.
void KFCurve::SetSide(int index, bool left, bool aux, bool on, const float* value) {
    if (left ? index <= 0 || index >= m_keyCount : index < 0 || index >= m_keyCount - 1) {
        return;
    }
    KFCurveKey& holder = *KeyAt(left ? index - 1 : index);
    // Aux writes are accepted on any cubic key, weight writes only on one that is not Tcb.
    const bool takes = IsCubic(holder) && (aux || !IsTcb(holder));
    if (!takes && value == nullptr) {
        return;
    }
    if (takes && aux) {
        const unsigned int flag = left ? KFCurveKey::kAuxNextLeft : KFCurveKey::kAuxRight;
        holder.SetTangentAuxMode(on ? flag : 0u, flag);
    } else if (takes) {
        const unsigned int flag = left ? KFCurveKey::kWeightedNextLeft : KFCurveKey::kWeightedRight;
        holder.SetTangentWeightMode(on ? flag : 0u, flag);
    }
    // The value setters pass on as true, so writing a weight or aux value also switches that side
    // on.
    if (takes && value != nullptr) {
        const int slot = aux ? (left ? KFCurveKey::kNextLeftAux : KFCurveKey::kRightAux)
                             : (left ? KFCurveKey::kNextLeftWeight : KFCurveKey::kRightWeight);
        holder.SetDataFloat(slot, *value);
    }
    EmptyHeldTime();
    NotifyChange(kEventKey, index);
}

bool KFCurve::IsLeftWeighted(int index) const { return IsSideOn(index, true, false); }

bool KFCurve::IsRightWeighted(int index) const { return IsSideOn(index, false, false); }

float KFCurve::GetLeftWeight(int index) const {
    // A side that is off reports the default weight, even though its slot may still hold an
    // earlier number.
    return IsLeftWeighted(index) ? KeyAt(index - 1)->GetDataFloat(KFCurveKey::kNextLeftWeight) : KFCurveKey::kDefaultWeight;
}

float KFCurve::GetRightWeight(int index) const {
    return IsRightWeighted(index) ? KeyAt(index)->GetDataFloat(KFCurveKey::kRightWeight) : KFCurveKey::kDefaultWeight;
}

void KFCurve::SetLeftWeighted(int index, bool weighted) { SetSide(index, true, false, weighted, nullptr); }

void KFCurve::SetRightWeighted(int index, bool weighted) { SetSide(index, false, false, weighted, nullptr); }

void KFCurve::SetLeftWeight(int index, float weight) { SetSide(index, true, false, true, &weight); }

void KFCurve::SetRightWeight(int index, float weight) { SetSide(index, false, false, true, &weight); }

bool KFCurve::IsLeftAux(int index) const { return IsSideOn(index, true, true); }

bool KFCurve::IsRightAux(int index) const { return IsSideOn(index, false, true); }

float KFCurve::GetLeftAux(int index) const {
    return IsLeftAux(index) ? KeyAt(index - 1)->GetDataFloat(KFCurveKey::kNextLeftAux) : 0.0f;
}

float KFCurve::GetRightAux(int index) const {
    return IsRightAux(index) ? KeyAt(index)->GetDataFloat(KFCurveKey::kRightAux) : 0.0f;
}

void KFCurve::SetLeftAuxOn(int index, bool on) { SetSide(index, true, true, on, nullptr); }

void KFCurve::SetRightAuxOn(int index, bool on) { SetSide(index, false, true, on, nullptr); }

void KFCurve::SetLeftAux(int index, float aux) { SetSide(index, true, true, true, &aux); }

void KFCurve::SetRightAux(int index, float aux) { SetSide(index, false, true, true, &aux); }

// ---- saved sides -------------------------------------------------------------------------------

KFCurveSideTangent KFCurve::GetLeftTangentInfo(int index) {
    // Both the derivative and the bias are saved, because the side may have changed form by the
    // time it is restored and the neighbour slopes behind a conversion may differ by then.
    return {GetLeftDerivative(index), GetLeftWeight(index), IsLeftWeighted(index),
            GetLeftAux(index),        IsLeftAux(index),     GetLeftAuto(index)};
}

KFCurveSideTangent KFCurve::GetRightTangentInfo(int index) {
    return {GetRightDerivative(index), GetRightWeight(index), IsRightWeighted(index),
            GetRightAux(index),        IsRightAux(index),     GetRightAuto(index)};
}

// A side is restored as a bias where its slot now holds a bias, else as a derivative.
void KFCurve::SetLeftTangentInfo(int index, const KFCurveSideTangent& tangent) {
    if (index <= 0 || index >= m_keyCount) {
        return;
    }
    // The values go first and the flags after them: SetLeftWeight and SetLeftAux switch their side
    // on, so the saved off state would be lost in the reverse order.
    SetLeftWeight(index, tangent.m_weight);
    SetLeftWeighted(index, tangent.m_weighted);
    SetLeftAux(index, tangent.m_aux);
    SetLeftAuxOn(index, tangent.m_auxOn);
    const KFCurveKey& key = *KeyAt(index);
    const KFCurveKey& previous = *KeyAt(index - 1);
    const bool keyHoldsBias = IsCubic(key) && HasBit(key, KFCurveKey::kTangentAuto);
    // When this key is not cubic, the previous key's mode decides the slot's form, matching the
    // way GetLeftDerivative reads it.
    const bool previousHoldsBias = !IsCubic(key) && IsCubic(previous) && HasBit(previous, KFCurveKey::kTangentAuto);
    if (keyHoldsBias || previousHoldsBias) {
        SetLeftAuto(index, tangent.m_auto);
    } else {
        // On a plain User key this also overwrites the right side through SetLeftSide, so a caller
        // restoring both sides has to restore the left one first.
        SetLeftDerivative(index, tangent.m_derivative);
    }
}

void KFCurve::SetRightTangentInfo(int index, const KFCurveSideTangent& tangent) {
    if (!IsValidIndex(index)) {
        return;
    }
    KFCurveKey& key = *KeyAt(index);
    const bool holdsBias = IsCubic(key) && HasBit(key, KFCurveKey::kTangentAuto);
    // The setters below refuse the last key, but an auto last key does keep a right bias, so that
    // one is written directly.
    if (index == m_keyCount - 1) {
        if (holdsBias) {
            key.SetDataFloat(KFCurveKey::kRightSlope, tangent.m_auto);
        }
        return;
    }
    // As on the left side, each value is written before its flag, since writing the value switches
    // the side on.
    SetRightWeight(index, tangent.m_weight);
    SetRightWeighted(index, tangent.m_weighted);
    SetRightAux(index, tangent.m_aux);
    SetRightAuxOn(index, tangent.m_auxOn);
    if (holdsBias) {
        SetRightAuto(index, tangent.m_auto);
    } else {
        SetRightDerivative(index, tangent.m_derivative);
    }
}

// ---- control values ----------------------------------------------------------------------------

float KFCurve::GetRightControlValue(int index) {
    if (!IsValidIndex(index)) {
        return 0.0f;
    }
    const KFCurveKey& key = *KeyAt(index);
    // With no segment after the last key, its control value is its own value.
    if (index == m_keyCount - 1) {
        return key.GetValue();
    }
    switch (key.GetInterpolation()) {
    case kConstant:
        return key.GetValue();
    case kLinear:
    case kCubic: {
        // A cubic Bezier's control point lies a third of the segment away along the tangent: value
        // 1, slope 6 and half a second give 1 + 6 x 0.5 / 3 = 2.
        const double dt = Seconds(KeyAt(index + 1)->GetTime(), key.GetTime());
        return detail::ToFloat(key.GetValue() + GetRightDerivative(index) * dt / 3.0);
    }
    default:
        return 0.0f;
    }
}

float KFCurve::GetLeftControlValue(int index) {
    if (!IsValidIndex(index)) {
        return 0.0f;
    }
    if (index == 0 || m_keyCount == 1) {
        return KeyAt(0)->GetValue();
    }
    const KFCurveKey& key = *KeyAt(index);
    const KFCurveKey& previous = *KeyAt(index - 1);
    switch (previous.GetInterpolation()) {
    case kConstant:
        return key.GetValue();
    case kLinear:
    case kCubic: {
        // The mirror case, stepping back from the key: value 5, slope 6 and half a second give 4.
        const double dt = Seconds(key.GetTime(), previous.GetTime());
        return detail::ToFloat(key.GetValue() - GetLeftDerivative(index) * dt / 3.0);
    }
    default:
        return 0.0f;
    }
}

bool KFCurve::IsDefaultAutoKey(int index) {
    if (!IsValidIndex(index)) {
        return false;
    }
    const KFCurveKey& key = *KeyAt(index);
    // The zeros are compared exactly, so a bias that is merely close to 0 does not count. An auto
    // key after a linear segment fails as well, since GetLeftAuto reports 100 there.
    return IsCubic(key) && HasBit(key, KFCurveKey::kTangentAuto) && GetLeftAuto(index) == 0.0f &&
           GetRightAuto(index) == 0.0f && !IsLeftWeighted(index) && !IsRightWeighted(index);
}

// KFCurveFilterTimeShiftAndScale: key times moved by an offset and scaled, every key of the curve.
#include "animation/KFCurveFilterTimeShiftAndScale.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"

namespace {

// Moves key times in place: each key is shifted first and scaled second, so the scale also
// multiplies the shift. The array and node overloads hand over to the base class helpers.
const char* const kMessages[] = {"No key", "Left unchanged"};

}  // namespace

KFCurveFilterTimeShiftAndScale::KFCurveFilterTimeShiftAndScale()
    : KFCurveFilter("TimeShiftAndScaleFilter", kMessages, 2), m_shift(0), m_scale(1.0)
{
}

bool KFCurveFilterTimeShiftAndScale::Apply(KFCurve* curve)
{
    // A scale of 0, a negative one or NaN counts as no scaling, so a nonzero shift still applies
    // by itself.
    const bool scales = m_scale > 0.0 && m_scale != 1.0;
    if (m_shift.Get() == 0 && !scales) {
        return Fail(kErrorLeftUnchanged, "TimeShiftAndScaleFilter, No key were changed by filter.");
    }
    if (curve == nullptr || curve->GetKeyCount() == 0) {
        return Fail(kErrorNoKey, "TimeShiftAndScaleFilter, No key to be filtered.");
    }
    curve->BeginKeyEdit();
    for (int i = 0; i < curve->GetKeyCount(); ++i) {
        KFCurveKey& key = curve->GetKey(i);
        KTime time = key.GetTime() + m_shift;
        // With a shift of 1 s and a scale of 2, a key at 3 s goes to 8 s. A pure shift skips the
        // conversion to seconds and its rounding. As the scale is positive, keys are not reversed
        // and need no sorting.
        if (scales) {
            time.SetSecondDouble(time.GetSecondDouble() * m_scale);
        }
        key.SetTime(time);
    }
    curve->NotifyChange(KFCurve::kEventKey, -1);
    curve->EndKeyEdit();
    return true;
}

bool KFCurveFilterTimeShiftAndScale::Apply(KFCurve** curves, int count)
{
    return ApplyToCurves(curves, count);
}

bool KFCurveFilterTimeShiftAndScale::Apply(KFCurveNode* node, bool recursive)
{
    return ApplyToNode(node, recursive);
}

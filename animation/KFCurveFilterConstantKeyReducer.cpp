// KFCurveFilterConstantKeyReducer: runs of keys inside a value band removed, from the span's end down.
#include "animation/KFCurveFilterConstantKeyReducer.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const kMessages[] = {"No key", "Left unchanged"};

bool NameIs(const char* name, const char* a, const char* b)
{
    return std::strcmp(name, a) == 0 || std::strcmp(name, b) == 0;
}

}  // namespace

KFCurveFilterConstantKeyReducer::KFCurveFilterConstantKeyReducer()
    : KFCurveFilter("Constant Key Reducer", kMessages, 2)
{
    KFCurveFilterConstantKeyReducer::Reset();
}

void KFCurveFilterConstantKeyReducer::Reset()
{
    KFCurveFilter::Reset();
    m_tolerance = kDefaultTolerance;
    m_translationTolerance = kDefaultTolerance;
    m_rotationTolerance = kDefaultTolerance;
    m_scalingTolerance = kDefaultScalingTolerance;
    m_otherTolerance = kDefaultTolerance;
    m_keepFirstKey = false;
}

namespace {

// The keys of a curve as the reducer sees them while it walks down: removed runs are only
// recorded, so each step costs the same however many keys lie above. Keys at or below `m_top`
// are the curve's own, at their own indexes (nothing below the walk has moved); the keys kept
// above it follow, lowest last in `m_above`.
class ReducerView {
public:
    explicit ReducerView(KFCurve& curve) : m_curve(curve), m_top(curve.GetKeyCount() - 1) {}

    int GetCount() const { return m_top + 1 + m_above.GetCount(); }
    int Original(int index) const
    {
        return index <= m_top ? index : m_above[m_above.GetCount() - 1 - (index - m_top - 1)];
    }
    KTime Time(int index) const { return m_curve.GetKey(Original(index)).GetTime(); }
    float Value(int index) const { return m_curve.GetKey(Original(index)).GetValue(); }

    // KFCurve::FindKeyIndex over the keys in view.
    double FindKeyIndex(KTime time) const
    {
        const int count = GetCount();
        if (count == 0) {
            return -1.0;
        }
        if (time < Time(0)) {
            return -0.5;
        }
        if (time > Time(count - 1)) {
            return count - 0.5;
        }
        int low = 0;
        int high = count - 1;
        while (low < high) {
            const int middle = low + (high - low + 1) / 2;
            if (Time(middle) <= time) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        if (Time(low) == time || low == count - 1) {
            return low;
        }
        const double span = (Time(low + 1) - Time(low)).GetSecondDouble();
        return low + (time - Time(low)).GetSecondDouble() / span;
    }

    // Records the removal of keys first to last (all at or below the top) and moves the keys
    // between them and the top into the kept keys above.
    bool Remove(int first, int last)
    {
        if (m_runs.Add(first) < 0 || m_runs.Add(last) < 0) {
            return false;
        }
        for (int k = m_top; k > last; --k) {
            if (m_above.Add(k) < 0) {
                return false;
            }
        }
        m_top = first - 1;
        return true;
    }

    // Removes the recorded runs from the curve in one pass. Each run leaves the key after it with
    // the left tangent it had, as KFCurve::RemoveKeys does.
    void Commit()
    {
        if (m_runs.GetCount() == 0) {
            return;
        }
        const int count = m_curve.GetKeyCount();
        KArray<KFCurveSideTangent> saved;
        for (int r = 0; r < m_runs.GetCount(); r += 2) {
            const int after = m_runs[r + 1] + 1;
            saved.Add(after < count ? m_curve.GetLeftTangentInfo(after) : KFCurveSideTangent());
        }
        KArray<int> newIndex;
        if (!newIndex.SetCount(count) || saved.GetCount() * 2 != m_runs.GetCount()) {
            // Without room for the single pass, the runs go one by one (highest first).
            for (int r = 0; r < m_runs.GetCount(); r += 2) {
                m_curve.RemoveKeys(m_runs[r], m_runs[r + 1]);
            }
            return;
        }
        KArray<bool> removed;
        removed.SetCount(count);
        std::fill(removed.GetArray(), removed.GetArray() + count, false);
        for (int r = 0; r < m_runs.GetCount(); r += 2) {
            std::fill(removed.GetArray() + m_runs[r], removed.GetArray() + m_runs[r + 1] + 1, true);
        }
        m_curve.BeginKeySet(count);
        int written = 0;
        for (int k = 0; k < count; ++k) {
            newIndex[k] = written;
            if (!removed[k]) {
                if (written != k) {
                    m_curve.GetKey(written).Assign(m_curve.GetKey(k));
                }
                ++written;
            }
        }
        m_curve.EndKeySet(count);
        m_curve.BeginKeyEdit();
        if (written < count) {
            m_curve.RemoveKeys(written, count - 1);
        }
        for (int r = 0; r < m_runs.GetCount(); r += 2) {
            const int after = m_runs[r + 1] + 1;
            if (after < count) {
                m_curve.SetLeftTangentInfo(newIndex[after], saved[r / 2]);
            }
        }
        m_curve.NotifyChange(KFCurve::kEventKey, -1);
        m_curve.EndKeyEdit();
    }

private:
    KFCurve& m_curve;
    int m_top;
    KArray<int> m_above;
    KArray<int> m_runs;
};

}  // namespace

bool KFCurveFilterConstantKeyReducer::Apply(KFCurve* curve)
{
    if (curve == nullptr || curve->GetKeyCount() == 0) {
        return Fail(kErrorNoKey, "ConstantKeyReducer, No key to be filtered.");
    }
    ReducerView view(*curve);
    // The span's key indexes over the keys in view (see GetStartKeyIndex and GetStopKeyIndex).
    auto startIndex = [&]() {
        const KTime time = std::max(view.Time(0), GetStartTime());
        const double index = view.FindKeyIndex(time) - 1.0;
        return index < 0.0 ? 0 : static_cast<int>(index);
    };
    auto stopIndex = [&]() {
        const KTime time = std::min(view.Time(view.GetCount() - 1), GetStopTime());
        return static_cast<int>(view.FindKeyIndex(time)) + 1;
    };
    // A key passes when, cubic, it is a flat auto key, and its neighbours in range lie in the band.
    auto constant = [&](int index, int lowest, int highest, float low, float high) {
        if (curve->GetKey(index).GetInterpolation() == KFCurveKey::kInterpolationCubic &&
            !curve->IsDefaultAutoKey(index)) {
            return false;
        }
        for (int k = index + 2; k >= index - 2; --k) {
            if (k < lowest || k > highest) {
                continue;
            }
            const float value = view.Value(k);
            if (!(low <= value && value <= high)) {
                return false;
            }
        }
        return true;
    };

    int index = stopIndex() - 1;
    for (;;) {
        const int start = startIndex();
        const int stop = stopIndex();
        if (index < start) {
            break;
        }
        const double centre = view.Value(index);
        const float low = static_cast<float>(centre - m_tolerance);
        const float high = static_cast<float>(centre + m_tolerance);
        int run = 0;
        int lowestPassing = index;
        int at = index;
        bool ranThroughStart = false;
        while (constant(at, start, stop - 1, low, high)) {
            ++run;
            lowestPassing = at;
            if (at == start) {
                ranThroughStart = true;
                break;
            }
            --at;
        }
        if (run > 0) {
            if (run != view.GetCount()) {
                if (!view.Remove(lowestPassing, lowestPassing + run - 1)) {
                    break;  // out of memory: what was recorded still goes
                }
            } else if (m_keepFirstKey) {
                if (start + 1 <= stop - 1) {
                    view.Remove(start + 1, stop - 1);
                }
                break;
            } else {
                // The whole curve is flat: it keeps the value without keys.
                const float value = curve->GetKey(0).GetValue();
                curve->ClearKeys();
                curve->SetValue(value);
                return true;
            }
        }
        // The failing key is not tried again as a run's top.
        index = ranThroughStart ? start - 1 : at - 1;
        if (index < start) {
            break;
        }
    }
    view.Commit();
    return true;
}

bool KFCurveFilterConstantKeyReducer::Apply(KFCurve** curves, int count)
{
    return ApplyToCurves(curves, count);
}

bool KFCurveFilterConstantKeyReducer::Apply(KFCurveNode* node, bool recursive)
{
    return ApplyToNode(node, recursive);
}

double KFCurveFilterConstantKeyReducer::EnterNode(KFCurveNode& node)
{
    const double saved = m_tolerance;
    const KFCurveNode* parent = node.GetParent();
    const char* own = node.GetName();
    const char* above = parent != nullptr ? parent->GetName() : "";
    if (m_tolerance != kDefaultTolerance) {
        return saved;
    }
    if (NameIs(own, "R", "Lcl Rotation") || NameIs(above, "R", "Lcl Rotation")) {
        m_tolerance = m_rotationTolerance;
    } else if (NameIs(own, "S", "Lcl Scaling") || NameIs(above, "S", "Lcl Scaling")) {
        m_tolerance = m_scalingTolerance;
    } else if (NameIs(own, "T", "Lcl Translation") || NameIs(above, "T", "Lcl Translation")) {
        m_tolerance = m_translationTolerance;
    } else {
        m_tolerance = m_otherTolerance;
    }
    return saved;
}

void KFCurveFilterConstantKeyReducer::LeaveNode(KFCurveNode&, double state)
{
    m_tolerance = state;
}

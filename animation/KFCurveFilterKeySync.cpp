// KFCurveFilterKeySync: key times merged across curves, each new key on its curve's former shape.
#include "animation/KFCurveFilterKeySync.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KArray.h"

#include <algorithm>

namespace {

// Brings sibling curves to a common set of key times. The IsApplicable overloads only compare
// whole curves, while the Apply overloads lead to MergeKeyTimes, which does the inserting. Node
// calls first collect the children's curves into a fixed array and then go on as calls on that
// array. The merge reads key times and values from copies and writes only to the live curves, so
// keys already inserted cannot influence later values. SynchronizeWithin joins test and merge for
// callers that need matching keys before they walk several curves together.
const char* const kMessages[] = {"No key", "Left unchanged", "Multiple key count", "Unsynched keys",
                                 "Too many curves"};
const char* const kNothingChanged = "KeySyncFilter, No key were changed by filter.";

}  // namespace

KFCurveFilterKeySync::KFCurveFilterKeySync() : KFCurveFilter("FCurve Key Synchronizer", kMessages, 5)
{
    SetStartTime(KTime::MinusInfinity());
    SetStopTime(KTime::PlusInfinity());
}

bool KFCurveFilterKeySync::IsApplicable(KFCurve*)
{
    return Fail(kErrorLeftUnchanged, kNothingChanged);
}

bool KFCurveFilterKeySync::IsApplicable(KFCurve** curves, int count)
{
    if (curves == nullptr || count < 2 || curves[0] == nullptr) {
        return false;
    }
    const int keys = curves[0]->GetKeyCount();
    for (int c = 1; c < count; ++c) {
        if (curves[c] != nullptr && curves[c]->GetKeyCount() != keys) {
            // Here Fail only records the reason. The answer is still true, because curves that
            // differ are exactly what Apply can work on.
            Fail(kErrorKeyCount, "KeySyncFilter, Key count is different in the Curves to be filtered.");
            return true;
        }
    }
    // This loop indexes each curve up to the key count of curves[0], which is valid only because
    // the loop above has found the counts equal.
    for (int c = 1; c < count; ++c) {
        for (int k = 0; curves[c] != nullptr && k < keys; ++k) {
            if (curves[c]->GetKey(k).GetTime() != curves[0]->GetKey(k).GetTime()) {
                Fail(kErrorUnsynchronized, "KeySyncFilter, keys are not synchronized.");
                return true;
            }
        }
    }
    return false;
}

int KFCurveFilterKeySync::GatherChildCurves(KFCurveNode* node, KFCurve** curves)
{
    int count = 0;
    for (int i = 0; node != nullptr && i < node->GetCount() && count < kMaximumCurves; ++i) {
        // A child without a curve leaves no gap, so a position in the array can differ from the
        // child's position in the node.
        if (KFCurve* curve = node->Get(i)->GetCurve()) {
            curves[count++] = curve;
        }
    }
    return count;
}

bool KFCurveFilterKeySync::IsApplicable(KFCurveNode* node, bool)
{
    if (node != nullptr && node->GetCount() >= kMaximumCurves) {
        return Fail(kErrorTooManyCurves, "KeySyncFilter, Curve count is too mush. No support above 20 curves..");
    }
    KFCurve* curves[kMaximumCurves];
    const int count = GatherChildCurves(node, curves);
    return IsApplicable(curves, count);
}

bool KFCurveFilterKeySync::Apply(KFCurve*)
{
    return Fail(kErrorLeftUnchanged, kNothingChanged);
}

bool KFCurveFilterKeySync::Apply(KFCurveNode* node, bool)
{
    KFCurve* curves[kMaximumCurves];
    const int count = GatherChildCurves(node, curves);
    return Apply(curves, count);
}

bool KFCurveFilterKeySync::Apply(KFCurve** curves, int count)
{
    // One null curve refuses the whole set before anything is edited, since MergeKeyTimes
    // dereferences each entry.
    if (curves == nullptr || count < 2 || std::find(curves, curves + count, nullptr) != curves + count) {
        return Fail(kErrorLeftUnchanged, kNothingChanged);
    }
    if (!MergeKeyTimes(curves, count)) {
        return Fail(kErrorNoKey);
    }
    return true;
}

bool KFCurveFilterKeySync::SynchronizeWithin(KFCurve** curves, int count, KTime start, KTime stop)
{
    KFCurveFilterKeySync sync;
    sync.SetStartTime(start);
    sync.SetStopTime(stop);
    // The test ignores the span: a difference outside it still starts the merge, which then
    // inserts only from start to stop. Errors are recorded in the local filter and end with it.
    return !sync.IsApplicable(curves, count) || sync.Apply(curves, count);
}

// The copies' key times are merged in order, each copy read once, so the cost is the total key
// count times the number of curves. Every key time of the span is used, also one a single tick
// after the time before it.
bool KFCurveFilterKeySync::MergeKeyTimes(KFCurve** curves, int count)
{
    const KTime start = GetStartTime();
    const KTime stop = GetStopTime();
    // Copies keep each curve's former shape while keys are inserted into it.
    KArray<KFCurve*> copies;
    detail::KCurveArrayOwner owner(copies);
    int most = 0;
    for (int c = 0; c < count; ++c) {
        KFCurve* copy = curves[c]->Copy();
        if (copy == nullptr || copies.Add(copy) < 0) {
            // A copy that could not be added is not in the array, so it is deleted here; after a
            // failed Copy this deletes null, which does nothing.
            delete copy;
            return false;
        }
        most = std::max(most, curves[c]->GetKeyCount());
    }
    // next[c] is the first key of copy c not merged yet. It is filled before BeginKeyEdit, so that
    // returning early leaves no edit open.
    KArray<int> next;
    for (int c = 0; c < count; ++c) {
        if (next.Add(0) < 0) {
            return false;
        }
    }
    for (int c = 0; c < count; ++c) {
        curves[c]->BeginKeyEdit();
        // The largest count is only a lower bound: keys at 0, 10 and at 5, 10 merge into three,
        // although neither curve has more than two.
        curves[c]->ReserveKeys(most);
    }
    bool ok = true;
    // Each round handles the earliest pending time. With keys at 0, 10 and at 0, 5, 10, both
    // cursors advance at 0, the first curve gains a key at 5, and both advance at 10. At least one
    // cursor moves each round, so the loop ends.
    while (ok) {
        KTime earliest = KTime::PlusInfinity();
        bool found = false;
        for (int c = 0; c < count; ++c) {
            KFCurve& copy = *copies[c];
            while (next[c] < copy.GetKeyCount() && copy.GetKey(next[c]).GetTime() < start) {
                ++next[c];
            }
            if (next[c] < copy.GetKeyCount()) {
                const KTime time = copy.GetKey(next[c]).GetTime();
                if (!found || time < earliest) {
                    earliest = time;
                    found = true;
                }
            }
        }
        // A key exactly at stop is still merged; only later ones end the loop.
        if (!found || earliest > stop) {
            break;
        }
        for (int c = 0; c < count; ++c) {
            KFCurve& copy = *copies[c];
            if (next[c] < copy.GetKeyCount() && copy.GetKey(next[c]).GetTime() == earliest) {
                ++next[c];
                continue;  // the curve has this key already
            }
            const int index = curves[c]->InsertKey(earliest);
            if (index < 0) {
                // Leaves through the loop condition instead of returning, so that EndKeyEdit below
                // still runs for each curve.
                ok = false;
                break;
            }
            curves[c]->GetKey(index).SetValue(copy.Evaluate(earliest));
        }
    }
    for (int c = 0; c < count; ++c) {
        curves[c]->EndKeyEdit();
    }
    return ok;
}

// KFCurveFilter: the base of the filters that rewrite the keys of curves in place over a time span.
#pragma once

#include "foundation/KArray.h"
#include "foundation/KError.h"
#include "foundation/KTime.h"

#include <cstdint>

class KFCurve;
class KFCurveNode;

/// A filter works on one curve, an array of curves or a curve node, limited to the span from
/// the start time to the stop time. Failures return false and leave their code (an index into
/// the filter's message table) and message in the filter's error object until the next failure;
/// successes do not clear it. Nothing throws.
class KFCurveFilter {
public:
    virtual ~KFCurveFilter();
    KFCurveFilter(const KFCurveFilter&) = delete;
    KFCurveFilter& operator=(const KFCurveFilter&) = delete;

    /// The filter's display name; never null.
    const char* GetName() const { return m_name; }
    /// The last failure (code -1 and "" before any).
    KError& GetError() { return m_error; }

    /// True. Derived filters may refuse curves they cannot work on.
    virtual bool IsApplicable(KFCurve* curve);
    /// IsApplicable on each curve; true.
    virtual bool IsApplicable(KFCurve** curves, int count);
    /// With `recursive`, IsApplicable on each child's subtree, then on the node's own curve; true.
    virtual bool IsApplicable(KFCurveNode* node, bool recursive);

    virtual bool Apply(KFCurve* curve) = 0;
    virtual bool Apply(KFCurve** curves, int count) = 0;
    virtual bool Apply(KFCurveNode* node, bool recursive) = 0;

    /// The whole time line: start minus infinity, stop plus infinity.
    virtual void Reset();
    /// A hook of the fitting filters: the keys from `first` to `last` were settled. Does nothing.
    virtual void NotifyRange(int64_t first, int64_t last);

    KTime GetStartTime() const { return m_start; }
    void SetStartTime(KTime time) { m_start = time; }
    KTime GetStopTime() const { return m_stop; }
    void SetStopTime(KTime time) { m_stop = time; }

    /// The key before the span's first key (at least 0); -1 for a curve without keys.
    int GetStartKeyIndex(KFCurve& curve) const;
    /// One past the last key at or before the span's end; -1 for a curve without keys.
    int GetStopKeyIndex(KFCurve& curve) const;

protected:
    /// Start and stop 0; derived constructors run their Reset.
    KFCurveFilter(const char* name, const char* const* messages, int messageCount);

    /// Apply(curve) on each node's own curve, the children's subtrees before the node's curve
    /// (only the node's own without `recursive`), walked with an explicit stack; EnterNode and
    /// LeaveNode bracket each node. True; the curves' results are not used. False only when
    /// memory runs out for the walk.
    bool ApplyToNode(KFCurveNode* node, bool recursive);
    /// Apply(curve) on each curve in order; true.
    bool ApplyToCurves(KFCurve** curves, int count);
    /// Hooks around each node of ApplyToNode: what EnterNode returns is handed to the node's
    /// LeaveNode. Nothing by default.
    virtual double EnterNode(KFCurveNode& node);
    virtual void LeaveNode(KFCurveNode& node, double state);

    /// Records a failure: the code and, when given, a message of its own.
    bool Fail(int code, const char* message = nullptr);

private:
    const char* m_name;
    KError m_error;
    KTime m_start;
    KTime m_stop;
};

namespace detail {
/// Deletes the curves an array holds when it ends; entries set to null are not deleted.
class KCurveArrayOwner {
public:
    explicit KCurveArrayOwner(KArray<KFCurve*>& curves) : m_curves(curves) {}
    ~KCurveArrayOwner();
    KCurveArrayOwner(const KCurveArrayOwner&) = delete;
    KCurveArrayOwner& operator=(const KCurveArrayOwner&) = delete;

private:
    KArray<KFCurve*>& m_curves;
};

}  // namespace detail

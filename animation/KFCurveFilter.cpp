// KFCurveFilter: span, error object and the array and node walks every curve filter shares.
#include "animation/KFCurveFilter.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KArray.h"

#include <algorithm>

// A null name is stored as an empty string. The span starts as the single instant 0; Reset is what
// opens it to all times.
KFCurveFilter::KFCurveFilter(const char* name, const char* const* messages, int messageCount)
    : m_name(name != nullptr ? name : ""), m_error(messages, messageCount), m_start(0), m_stop(0)
{
}

KFCurveFilter::~KFCurveFilter() = default;

bool KFCurveFilter::IsApplicable(KFCurve*)
{
    return true;
}

bool KFCurveFilter::IsApplicable(KFCurve** curves, int count)
{
    for (int i = 0; curves != nullptr && i < count; ++i) {
        IsApplicable(curves[i]);
    }
    return true;
}

bool KFCurveFilter::IsApplicable(KFCurveNode* node, bool recursive)
{
    if (node == nullptr) {
        return true;
    }
    if (recursive) {
        // Children are visited before the node's own curve, the same order ApplyToNode uses.
        for (int i = 0; i < node->GetCount(); ++i) {
            IsApplicable(node->Get(i), recursive);
        }
    }
    KFCurve* curve = node->GetCurve();
    if (curve != nullptr) {
        IsApplicable(&curve, 1);
    }
    return true;
}

void KFCurveFilter::Reset()
{
    m_start = KTime::MinusInfinity();
    m_stop = KTime::PlusInfinity();
}

void KFCurveFilter::NotifyRange(int64_t, int64_t) {}

// The value returned here is kept by ApplyToNode and handed back to LeaveNode for the same node,
// so an override can save and restore one number per node.
double KFCurveFilter::EnterNode(KFCurveNode&)
{
    return 0.0;
}

void KFCurveFilter::LeaveNode(KFCurveNode&, double) {}

// Returns false in both cases, so a caller can record the error and return in one statement.
bool KFCurveFilter::Fail(int code, const char* message)
{
    if (message != nullptr) {
        m_error.SetErrorCodeAndMessage(code, message);
    } else {
        m_error.SetErrorCode(code);
    }
    return false;
}

int KFCurveFilter::GetStartKeyIndex(KFCurve& curve) const
{
    if (curve.GetKeyCount() == 0) {
        return -1;
    }
    // Starting no earlier than the first key keeps the lookup inside the curve when the span is
    // open. The result is then one key back: index 2.5 gives 1, and index 0 is raised from -1 to
    // 0.
    const KTime time = std::max(curve.GetKey(0).GetTime(), m_start);
    const double index = curve.FindKeyIndex(time) - 1.0;
    return index < 0.0 ? 0 : static_cast<int>(index);
}

int KFCurveFilter::GetStopKeyIndex(KFCurve& curve) const
{
    if (curve.GetKeyCount() == 0) {
        return -1;
    }
    const KTime time = std::min(curve.GetKey(curve.GetKeyCount() - 1).GetTime(), m_stop);
    // Index 2.5 gives 3. A stop at or past the last of five keys gives 5, which equals the key
    // count and is not a valid key index.
    return static_cast<int>(curve.FindKeyIndex(time)) + 1;
}

bool KFCurveFilter::ApplyToCurves(KFCurve** curves, int count)
{
    for (int i = 0; curves != nullptr && i < count; ++i) {
        // Null entries are skipped.
        if (curves[i] != nullptr) {
            Apply(curves[i]);
        }
    }
    return true;
}

bool KFCurveFilter::ApplyToNode(KFCurveNode* node, bool recursive)
{
    if (node == nullptr) {
        return true;
    }
    // An explicit stack replaces recursion. Each frame remembers which child comes next and what
    // EnterNode returned.
    struct Frame {
        KFCurveNode* m_node;
        int m_nextChild;
        double m_state;
    };
    KArray<Frame> stack;
    // The frame is pushed before EnterNode runs, so a failed push leaves no entered node behind.
    if (stack.Add(Frame{node, 0, 0.0}) < 0) {
        return false;
    }
    stack[0].m_state = EnterNode(*node);
    while (stack.GetCount() > 0) {
        Frame& top = stack[stack.GetCount() - 1];
        KFCurveNode* current = top.m_node;
        if (recursive && top.m_nextChild < current->GetCount()) {
            // The child counter advances before the push, because growing the stack may move the
            // frames and leave the reference stale. For the same reason the new frame is reached
            // by index.
            KFCurveNode* child = current->Get(top.m_nextChild++);
            if (stack.Add(Frame{child, 0, 0.0}) < 0) {
                // Leave what was entered so the hooks stay paired.
                for (int i = stack.GetCount() - 1; i >= 0; --i) {
                    LeaveNode(*stack[i].m_node, stack[i].m_state);
                }
                return false;
            }
            stack[stack.GetCount() - 1].m_state = EnterNode(*child);
            continue;
        }
        // Reached only once the children are done, or at once when not recursive.
        if (current->GetCurve() != nullptr) {
            Apply(current->GetCurve());
        }
        // Must come before the removal, since the saved state lives in the frame.
        LeaveNode(*current, top.m_state);
        stack.RemoveAt(stack.GetCount() - 1);
    }
    return true;
}

namespace detail {

// The array owns its curves, so a pointer still in it must not be deleted elsewhere.
KCurveArrayOwner::~KCurveArrayOwner()
{
    for (int i = 0; i < m_curves.GetCount(); ++i) {
        delete m_curves[i];
    }
}

}  // namespace detail

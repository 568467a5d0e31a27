// KFCurveFilterUnroll: rotation keys made continuous with their predecessors, key by key.
#include "animation/KFCurveFilterUnroll.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveFilterKeySync.h"
#include "animation/KFCurveNode.h"
#include "animation/KRotationOrder.h"
#include "foundation/KMath.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Rewrites rotation keys so that each triple of angles follows on from a reference triple,
// normally the key before it. Three loose curves are first wrapped in a temporary rotation node,
// so both routes end in Unroll. There the node is cloned, the clone's curves are given common key
// times, and the triples are walked in time order. The node's own keys are replaced only at the
// end, so an error return leaves them as they were.
const char* const kUnrollMessages[] = {"No key", "Left unchanged", "Need rotation curvenode", "Unexepected"};
const char* const kNeedRotation = "Unroll Filter, Works only on rotation CurveNodes.";
const char* const kNoKey = "Unroll Filter, No key to be filtered.";

}  // namespace

namespace detail {

KBorrowedRotationNode::KBorrowedRotationNode(KFCurve** curves)
    : m_node(KFCurveNode::Create("R", nullptr, KFCurveNode::kLayerTypeRotation, 0))
{
    if (m_node == nullptr) {
        return;
    }
    const char* const names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        KFCurveNode* child = KFCurveNode::Create(names[i], nullptr, 0, 0);
        if (child == nullptr || m_node->Add(child) < 0) {
            // The child is not in the node when Add fails, so it needs its own delete. The node is
            // then dropped too, and Get returns null instead of a node with fewer than three
            // children.
            delete child;
            delete m_node;
            m_node = nullptr;
            return;
        }
        child->SetCurve(curves[i], false);
    }
}

KBorrowedRotationNode::~KBorrowedRotationNode()
{
    if (m_node == nullptr) {
        return;
    }
    // The curves belong to the caller, so they are detached before the node that refers to them is
    // deleted.
    for (int i = 0; i < m_node->GetCount(); ++i) {
        m_node->Get(i)->SetCurve(nullptr, false);
    }
    delete m_node;
}

}  // namespace detail

KFCurveFilterUnroll::KFCurveFilterUnroll()
    : KFCurveFilter("Unroll Filter", kUnrollMessages, 4), m_qualityThreshold(0.0), m_qualityCheck(false)
{
    // The qualified name states which Reset runs, as a virtual call in a constructor does not
    // reach a derived class.
    KFCurveFilterUnroll::Reset();
}

void KFCurveFilterUnroll::Reset()
{
    KFCurveFilter::Reset();
    m_qualityThreshold = KFCurveNode::GetUnrollQuality();
    m_qualityCheck = KFCurveNode::GetUnrollFlag();
}

bool KFCurveFilterUnroll::Apply(KFCurve*)
{
    return Fail(kErrorNotRotation, kNeedRotation);
}

bool KFCurveFilterUnroll::Apply(KFCurve** curves, int count)
{
    if (curves == nullptr || count != 3 || curves[0] == nullptr || curves[1] == nullptr || curves[2] == nullptr) {
        return Fail(kErrorNotRotation, kNeedRotation);
    }
    detail::KBorrowedRotationNode node(curves);
    if (node.Get() == nullptr) {
        return Fail(kErrorUnexpected);
    }
    return Apply(node.Get(), true);
}

bool KFCurveFilterUnroll::Apply(KFCurveNode* node, bool)
{
    if (node == nullptr || node->GetLayerType() != KFCurveNode::kLayerTypeRotation) {
        return Fail(kErrorNotRotation, kNeedRotation);
    }
    for (const char* name : {"X", "Y", "Z"}) {
        const KFCurveNode* child = node->Find(name);
        if (child != nullptr && child->GetCurve() == nullptr) {
            return Fail(kErrorNotRotation, kNeedRotation);
        }
    }
    return Unroll(node);
}

// Compares how far the orientation really turns with how far the angles move. A turn from 0 to 90
// degrees about one axis gives 90 * 90 / 8100 = 1. Going from (0, 0, 0) to (180, 180, 180) ends in
// the same orientation, so the ratio is about 0.
double KFCurveFilterUnroll::RotationChangeRatio(const double a[3], const double b[3])
{
    double distance = 0.0;
    for (int i = 0; i < 3; ++i) {
        distance += (b[i] - a[i]) * (b[i] - a[i]);
    }
    double first[4][4];
    double second[4][4];
    double product[4][4];
    KEulerVectorToMatrix(first, a);
    KEulerVectorToMatrix(second, b);
    KMatrixMultiply3x3ByTranspose(product, first, second);
    // The trace of a rotation by t is 1 + 2 cos t, which makes f the squared cosine of t / 2.
    const double f = (product[0][0] + product[1][1] + product[2][2] + 1.0) / 4.0;
    // Rounding can push f slightly above 1 or below 0, where acos or sqrt would give NaN. The
    // upper end is capped, and values near 0 count as a half turn.
    const double half = f > 1e-10 ? std::acos(std::sqrt(std::min(f, 1.0))) : std::acos(0.0);
    if (distance > 2.220446e-16) {
        // The factor is 2 * 180 / pi: it doubles the half angle and converts it to degrees, the
        // unit of the distance.
        const double angle = half * 114.59155902616465;
        return angle * angle / distance;
    }
    return 100.0;
}

bool KFCurveFilterUnroll::Unroll(KFCurveNode* node)
{
    if (node->GetCount() != 3 || node->GetLayerType() != KFCurveNode::kLayerTypeRotation) {
        return Fail(kErrorNotRotation, kNeedRotation);
    }
    if (node->GetKeyCount(false) == 0) {
        return Fail(kErrorNoKey, kNoKey);
    }
    for (int i = 0; i < 3; ++i) {
        if (node->Get(i)->GetCurve() == nullptr) {
            return Fail(kErrorNotRotation, kNeedRotation);
        }
    }
    std::unique_ptr<KFCurveNode> clone(node->Clone(false));
    if (clone == nullptr || clone->GetCount() != 3) {
        return Fail(kErrorUnexpected);
    }
    KFCurve* curves[3];
    for (int i = 0; i < 3; ++i) {
        curves[i] = clone->Get(i)->GetCurve();
        if (curves[i] == nullptr) {
            return Fail(kErrorUnexpected);
        }
    }
    KTime first = KTime::PlusInfinity();
    KTime last = KTime::MinusInfinity();
    for (KFCurve* curve : curves) {
        if (curve->GetKeyCount() > 0) {
            first = std::min(first, curve->GetKey(0).GetTime());
            last = std::max(last, curve->GetKey(curve->GetKeyCount() - 1).GetTime());
        }
    }
    // The default span is infinite, so it is cut to the times where keys exist: keys from 10 to 50
    // give from = 10 and to = 50.
    const KTime from = std::max(GetStartTime(), first);
    const KTime to = std::min(GetStopTime(), last);
    // Keys added here go into the clone's curves and reach the node only through ReplaceKeys.
    if (!KFCurveFilterKeySync::SynchronizeWithin(curves, 3, GetStartTime(), GetStopTime())) {
        return Fail(kErrorUnexpected);
    }

    const int begin = static_cast<int>(curves[0]->FindKeyIndex(from));
    const int end = static_cast<int>(curves[0]->FindKeyIndex(to));
    if (begin == -1) {
        return Fail(kErrorNoKey, kNoKey);
    }
    // Keys past the shortest curve cannot be read as triples.
    const int readable = std::min({curves[0]->GetKeyCount(), curves[1]->GetKeyCount(), curves[2]->GetKeyCount()});
    // When the walk starts at the first key, that key is compared with zero angles. Otherwise the
    // reference is the starting key itself, so later keys follow its present form.
    double reference[3] = {0.0, 0.0, 0.0};
    if (begin > 0 && begin < readable) {
        for (int c = 0; c < 3; ++c) {
            reference[c] = curves[c]->GetKey(begin).GetValue();
        }
    }
    const int order = node->GetRotationOrder();
    int axes[3];
    const bool continuous = KRotationOrderAxes(order, axes);
    for (KFCurve* curve : curves) {
        curve->BeginKeyEdit();
    }
    for (int i = begin; i <= end && i < readable; ++i) {
        double value[3];
        for (int c = 0; c < 3; ++c) {
            value[c] = curves[c]->GetKey(i).GetValue();
        }
        // For an order without usable axes the angles are written back as they were read.
        if (continuous) {
            detail::MakeEulerContinuousInOrder(value, value, reference, axes, (order & 1) != 0);
        }
        for (int c = 0; c < 3; ++c) {
            curves[c]->GetKey(i).SetValue(static_cast<float>(value[c]));
        }
        // With the check on, a key whose ratio is below the threshold is still rewritten but does
        // not become the reference; the next key is compared with the last accepted one. Without
        // the check, a key at -175 after 170 becomes 185, and the next key follows 185.
        if (!m_qualityCheck || RotationChangeRatio(reference, value) >= m_qualityThreshold) {
            std::copy(value, value + 3, reference);
        }
    }
    for (KFCurve* curve : curves) {
        curve->EndKeyEdit();
    }
    // If the range is a single key, nothing is copied back and the call still succeeds.
    if (end < begin || begin != end) {
        node->ReplaceKeys(clone.get(), GetStartTime(), GetStopTime(), false, true);
    }
    return true;
}

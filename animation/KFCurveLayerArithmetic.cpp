// Layer values of a curve node's chain: combining, inverting, accumulating and solving by layer type.
#include "animation/KFCurveNode.h"
#include "animation/KFCurveNodeValues.h"
#include "animation/KRotationOrder.h"
#include "foundation/KMath.h"

#include <algorithm>
#include <functional>

namespace {

// The neutral value of the node's type over `capacity` doubles (extra slots 0).
void FillNeutral(const KFCurveNode* node, double* values, int capacity)
{
    std::fill(values, values + capacity, 0.0);
    node->GetNeutralValues(values);
}

// Evaluates one layer of a chain into `scratch` (prefilled with the neutral value) and combines it.
void CombineLayerAt(KFCurveNode* layer, const KFCurveNode* typeNode, double* accumulator, double* scratch,
                    int capacity, KTime time, int* hint = nullptr)
{
    // Scratch is refilled for each layer, so a slot this layer leaves unwritten combines as
    // neutral rather than as the value of the layer before it.
    FillNeutral(typeNode, scratch, capacity);
    layer->EvaluateLayer(scratch, time, layer->GetLayerId(), hint);
    KFCurveNode::CombineLayerValue(typeNode, accumulator, accumulator, scratch);
}

}  // namespace

// The result is at least 4, so a quaternion fits, and otherwise the largest count found from this
// node down its chain. A node of 3 channels followed by a layer of 5 gets 5, because every layer
// is evaluated into one shared scratch buffer.
int KFCurveNode::GetLayerValueCapacity() const
{
    int capacity = std::max(GetChannelCount(), 4);
    for (const KFCurveNode* layer = this; layer != nullptr; layer = layer->GetNextLayer()) {
        capacity = std::max(capacity, layer->LayerNodeValueCount());
        capacity = std::max(capacity, layer->GetChannelCount());
    }
    return capacity;
}

// The channel count and layer type come from `node` alone, whatever layer `b` came from. Callers
// combine in place: accumulation passes `out` as `a`, and SolveLayerValue also passes it as `b`.
// An unknown type leaves `out` untouched.
void KFCurveNode::CombineLayerValue(const KFCurveNode* node, double* out, const double* a, const double* b)
{
    const int count = node->GetChannelCount();
    switch (node->GetLayerType()) {
    case kLayerTypePlain:
    case kLayerTypeTranslation:
        std::transform(a, a + count, b, out, std::plus<>());
        return;
    case kLayerTypeScaling:
        std::transform(a, a + count, b, out, std::multiplies<>());
        return;
    case kLayerTypeRotation:
        if (count >= 3) {
            // Both inputs are turned into local matrices before `out` is written, so for rotations
            // `out` may be the array of either one.
            double first[4][4];
            double second[4][4];
            KEulerVectorToMatrix(first, a);
            KEulerVectorToMatrix(second, b);
            // As in evaluation, the layer b applies first, then the accumulated a: B x A.
            KMatrixMultiply3x3(first, first, second);
            KMatrixToEulerXYZ(out, first);
            return;
        }
        break;
    case kLayerTypeQuaternion:
        if (count >= 4) {
            KQuaternionMultiply(out, a, b);
            return;
        }
        break;
    default:
        return;
    }
    // Reached by a rotation of fewer than 3 channels or a quaternion of fewer than 4: `b` is
    // ignored and `a` is the result.
    if (out != a) {
        std::copy(a, a + count, out);
    }
}

// Gives the value that cancels `a` in CombineLayerValue: a translation of 5 becomes -5, a scaling
// of 4 becomes 0.25. With too few channels for the type, `out` is not written.
void KFCurveNode::InvertLayerValue(const KFCurveNode* node, double* out, const double* a)
{
    const int count = node->GetChannelCount();
    switch (node->GetLayerType()) {
    case kLayerTypePlain:
    case kLayerTypeTranslation:
        std::transform(a, a + count, out, std::negate<>());
        break;
    case kLayerTypeScaling:
        std::transform(a, a + count, out, [](double value) { return 1.0 / value; });
        break;
    case kLayerTypeRotation:
        if (count >= 3) {
            double matrix[4][4];
            KEulerVectorToMatrix(matrix, a);
            KMatrixToEulerXYZ(out, KMatrixTranspose3x3(matrix, matrix));  // the inverse rotation
        }
        break;
    case kLayerTypeQuaternion:
        if (count >= 4) {
            // The conjugate is the inverse only of a unit quaternion, and nothing here normalises
            // `a`.
            KQuaternionConjugate(out, a);
        }
        break;
    default:
        break;
    }
}

// Combines into what `accumulator` already holds, so the caller sets its starting value. Chain and
// id list are walked together like a merge, which needs both in ascending order. With ids 1, 3, 4
// and layers 0, 1, 2, 4, layers 0 and 2 are passed over, id 3 is dropped, and layers 1 and 4 are
// combined.
bool KFCurveNode::AccumulateLayers(KFCurveNode* node, double* accumulator, KTime time, const KArray<int>* layerIds,
                                   int position, int* hints)
{
    const int capacity = node->GetLayerValueCapacity();
    detail::KNodeValueBuffer buffer(capacity);
    double* scratch = buffer.Get();
    if (scratch == nullptr) {
        return false;
    }
    KFCurveNode* layer = node;
    int chainIndex = 0;
    while (layer != nullptr) {
        if (layerIds != nullptr && position >= layerIds->GetCount()) {
            break;
        }
        if (layerIds == nullptr || (*layerIds)[position] == layer->GetLayerId()) {
            // `chainIndex` also counts layers passed over, so a layer keeps its own hint whichever
            // ids are chosen; `hints` needs an entry for each layer of the chain walked.
            CombineLayerAt(layer, node, accumulator, scratch, capacity, time,
                           hints != nullptr ? hints + chainIndex : nullptr);
            ++position;
            layer = layer->GetNextLayer();
            ++chainIndex;
        } else if ((*layerIds)[position] < layer->GetLayerId()) {
            ++position;  // an id without a layer here: try the same layer with the next id
        } else {
            layer = layer->GetNextLayer();
            ++chainIndex;
        }
    }
    return true;
}

// The layer with `layerId` itself goes into neither array. False means an array could not grow,
// and the layers added until then stay in it.
bool KFCurveNode::CollectLayersAround(KFCurveNode* node, const KArray<int>* layerIds, int layerId,
                                      KArray<KFCurveNode*>& below, KArray<KFCurveNode*>& above)
{
    if (layerIds == nullptr) {
        KFCurveNode* layer = node;
        for (; layer != nullptr && layer->GetLayerId() < layerId; layer = layer->GetNextLayer()) {
            if (below.Add(layer) < 0) {
                return false;
            }
        }
        while (layer != nullptr && layer->GetLayerId() <= layerId) {
            layer = layer->GetNextLayer();
        }
        // Id 0 can come up here only for a negative `layerId`: with -1 and layers 0, 1, 2 the walk
        // stops at once and `above` gets nothing. The list branch below breaks off for the same
        // case.
        for (; layer != nullptr && layer->GetLayerId() != 0; layer = layer->GetNextLayer()) {
            if (above.Add(layer) < 0) {
                return false;
            }
        }
        return true;
    }
    for (int i = 0; i < layerIds->GetCount(); ++i) {
        KFCurveNode* layer = node->FindLayer((*layerIds)[i]);
        if (layer == nullptr) {
            continue;
        }
        if (layer->GetLayerId() < layerId) {
            if (below.Add(layer) < 0) {
                return false;
            }
        } else if (layer->GetLayerId() > layerId) {
            if (layer->GetLayerId() == 0) {
                break;
            }
            if (above.Add(layer) < 0) {
                return false;
            }
        }
    }
    return true;
}

// Finds what the layer between `below` and `above` must hold for the chain to give `target`. For
// translations with 10 wanted, 3 below and 2 above, that is 10 - 3 - 2 = 5.
bool KFCurveNode::SolveLayerValue(KFCurveNode* node, double* out, const double* target, KTime time,
                                  const KArray<KFCurveNode*>& below, const KArray<KFCurveNode*>& above,
                                  const double* previous)
{
    const int capacity = node->GetLayerValueCapacity();
    detail::KNodeValueBuffer belowBuffer(capacity);
    detail::KNodeValueBuffer aboveBuffer(capacity);
    detail::KNodeValueBuffer scratchBuffer(capacity);
    double* belowValue = belowBuffer.Get();
    double* aboveValue = aboveBuffer.Get();
    double* scratch = scratchBuffer.Get();
    if (belowValue == nullptr || aboveValue == nullptr || scratch == nullptr) {
        return false;
    }
    FillNeutral(node, belowValue, capacity);
    FillNeutral(node, aboveValue, capacity);
    for (int i = 0; i < below.GetCount(); ++i) {
        CombineLayerAt(below[i], node, belowValue, scratch, capacity, time);
    }
    for (int i = 0; i < above.GetCount(); ++i) {
        CombineLayerAt(above[i], node, aboveValue, scratch, capacity, time);
    }

    const int count = node->GetChannelCount();
    std::copy(target, target + count, out);
    // Rotations do not commute, so the inverse of the layers below goes in as the first operand
    // and that of the layers above as the second. An empty side is skipped: combining with neutral
    // would still send a rotation through a matrix, which loses full turns.
    if (below.GetCount() > 0) {
        InvertLayerValue(node, belowValue, belowValue);
        CombineLayerValue(node, out, belowValue, out);
    }
    if (above.GetCount() > 0) {
        InvertLayerValue(node, aboveValue, aboveValue);
        CombineLayerValue(node, out, out, aboveValue);
    }

    int axes[3];
    // A matrix cannot tell 370 degrees from 10, so the solved angles are fitted to `previous` when
    // one is given. The axes call stands last because `axes` is used only once it succeeds.
    if (node->GetLayerType() == kLayerTypeRotation && count >= 3 && previous != nullptr &&
        KRotationOrderAxes(node->GetRotationOrder(), axes)) {
        detail::MakeEulerContinuousInOrder(out, out, previous, axes, (node->GetRotationOrder() & 1) != 0);
    }
    return true;
}

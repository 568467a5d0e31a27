// KFCurveNode layers, rotation settings, time warps, evaluation with layers and cache, and the
// layer-chain step of copies.
#include "animation/KFCurveNode.h"

#include "animation/KFCurve.h"
#include "animation/KFCurveNodeValues.h"
#include "animation/KRotationOrder.h"
#include "foundation/KMath.h"

#include <algorithm>

namespace {


// Evaluating a node writes its own curve's value first, then its children's values in order, and
// returns the position just past the last one, so calls chain along one buffer. A next layer is
// then evaluated into a buffer of its own, with the layers after it already folded in, and
// combined by the node's type: added, multiplied, or composed as a rotation. Callers size the
// buffer from the matching count method beforehand. Lookup, creation and invalidation walk
// m_nextLayer and rely on ascending layer ids. Time warp, cache and layer root share an Extras
// block that is created on first need and may fail to be allocated.
constexpr double kIdentityQuaternion[4] = {0.0, 0.0, 0.0, 1.0};

// Time warps nested deeper than this are not applied: nodes read from a file may warp each
// other's time in a ring, which would otherwise evaluate without end. The library runs on one
// thread, so one counter serves.
constexpr int kMaxTimeWarpDepth = 16;
int g_timeWarpDepth = 0;

// Gives the value that leaves the other operand of a combine unchanged: 1 for scaling, which
// multiplies, 0 where values are added or are angles, and 0, 0, 0, 1 over the four quaternion
// channels.
double NeutralValue(int layerType, int channel)
{
    if (layerType == KFCurveNode::kLayerTypeScaling) {
        return 1.0;
    }
    return layerType == KFCurveNode::kLayerTypeQuaternion && channel == 3 ? 1.0 : 0.0;
}

}  // namespace

// ---- layer chain ------------------------------------------------------------------------------------

KFCurveNode* KFCurveNode::SetNextLayer(KFCurveNode* layer, bool deleteOld)
{
    // A layer linked to itself would make the chain walks endless, and relinking the present layer
    // with deleteOld would release a layer still in use.
    if (layer == m_nextLayer || layer == this) {
        return nullptr;
    }
    KFCurveNode* previous = m_nextLayer;
    m_nextLayer = layer;
    // The link takes over the caller's reference to the new layer without adding one. The old
    // link's reference is given up here, or passes to the caller through the return value.
    if (deleteOld) {
        Release(previous);
        previous = nullptr;
    }
    KFCurveNode* root = GetLayerRoot();
    (root != nullptr ? root : this)->NotifyChange(kEventLayersChanged);
    return previous;
}

KFCurveNode* KFCurveNode::FindLayer(int layerId) const
{
    // Ids must ascend for the early stop to be right: with layers 0, 2 and 5, a search for 3 ends
    // at 5 without looking further.
    for (const KFCurveNode* layer = this; layer != nullptr; layer = layer->m_nextLayer) {
        if (layer->m_layerId == layerId) {
            return const_cast<KFCurveNode*>(layer);
        }
        if (layer->m_layerId > layerId) {
            return nullptr;
        }
    }
    return nullptr;
}

KFCurveNode* KFCurveNode::CreateLayer(int layerId)
{
    // Null means that no layer was made, which includes the case where the id exists already;
    // FindLayer returns an existing one.
    if ((m_flags & kFlagLayersEnabled) == 0 || layerId == m_layerId) {
        return nullptr;
    }
    if (m_nextLayer == nullptr) {
        return layerId == 0 ? nullptr : InsertLayerAfter(layerId, false);
    }
    // Stops at the last layer with a smaller id. With layers 0, 2 and 5, id 3 stops at 2 and goes
    // in before 5, while id 2 stops at 0 and is refused below because 2 comes next.
    KFCurveNode* at = this;
    if (m_layerId < layerId) {
        while (at->m_nextLayer != nullptr && at->m_nextLayer->m_layerId < layerId) {
            at = at->m_nextLayer;
        }
    }
    if (at->m_nextLayer != nullptr && at->m_nextLayer->m_layerId <= layerId) {
        return nullptr;  // there already
    }
    return at->InsertLayerAfter(layerId, false);
}

KFCurveNode* KFCurveNode::InsertLayerAfter(int layerId, bool deleteOld)
{
    if ((m_flags & kFlagLayersEnabled) == 0) {
        return nullptr;
    }
    // The layer combines with this node by this node's type, so only the curves of this node and
    // of its channels take that type's neutral value; deeper curves start at 0, which adds nothing.
    KFCurveNode* layer = CloneTree(false, false, true, layerId);
    if (layer == nullptr) {
        return nullptr;
    }
    // Set before linking, so that the change notice from SetNextLayer finds a layer that already
    // has no effect.
    layer->SetNeutralCurves(*this);
    if (!deleteOld && m_nextLayer != nullptr) {
        // The new layer goes between this node and the rest of the chain.
        layer->m_nextLayer = m_nextLayer;
        // Cleared because the new layer now owns the rest of the chain; otherwise SetNextLayer
        // would treat that rest as the layer being replaced.
        m_nextLayer = nullptr;
    }
    // With deleteOld the former chain is still linked at this point, and SetNextLayer releases it.
    SetNextLayer(layer, deleteOld);
    return layer;
}

void KFCurveNode::SetNeutralCurves(const KFCurveNode& model)
{
    const int channels = GetChannelCount();
    detail::KNodeValueBuffer neutral(channels);
    double* values = neutral.Get();
    // If the buffer cannot be had, no channel counts as written: the curves keep their values and
    // only the colours are copied.
    const int written = values != nullptr ? GetNeutralValues(values) : 0;
    auto apply = [&](KFCurve* curve, const KFCurve* modelCurve, int channel) {
        if (curve == nullptr) {
            return;
        }
        if (channel < written) {
            curve->SetValue(static_cast<float>(values[channel]));
        }
        if (modelCurve != nullptr) {
            curve->SetColor(modelCurve->GetColor());
        }
    };
    // The node's own curve and the first child's curve both take the neutral value of channel 0.
    apply(m_curve.get(), model.m_curve.get(), 0);
    for (int i = 0; i < GetCount(); ++i) {
        KFCurveNode* child = m_children[i];
        const KFCurveNode* modelChild = model.Get(i);
        apply(child->m_curve.get(), modelChild != nullptr ? modelChild->m_curve.get() : nullptr, i);
    }
}

int KFCurveNode::GetChannelCount() const
{
    // A leaf with a curve is its own single channel. Once there are children only they count, and
    // the node's own curve is not added.
    return GetCount() == 0 && m_curve != nullptr ? 1 : GetCount();
}

int KFCurveNode::GetNeutralValues(double* values) const
{
    // The comparison relies on the layer types from plain to quaternion being consecutive; a type
    // outside them writes nothing.
    if (values == nullptr || m_layerType < kLayerTypePlain || m_layerType > kLayerTypeQuaternion) {
        return 0;
    }
    const int channels = GetChannelCount();
    for (int channel = 0; channel < channels; ++channel) {
        values[channel] = NeutralValue(m_layerType, channel);
    }
    return channels;
}

bool KFCurveNode::SetRotationOrder(int order)
{
    if (order < 0 || order > kRotationOrderHalfAngle) {
        return false;
    }
    // CombineWithLayer reads the angles of both sides with the order of the node it runs on, so
    // the following layers must share that order.
    for (KFCurveNode* layer = this; layer != nullptr; layer = layer->m_nextLayer) {
        layer->m_rotationOrder = static_cast<signed char>(order);
    }
    return true;
}

void KFCurveNode::SetQuaternionInterpolation(bool on)
{
    for (KFCurveNode* layer = this; layer != nullptr; layer = layer->m_nextLayer) {
        layer->m_quaternionInterpolation = on;
    }
    // Cached results were computed with the former interpolation, so the whole chain is
    // invalidated from its root before listeners are told.
    KFCurveNode* root = GetLayerRoot() != nullptr ? GetLayerRoot() : this;
    root->InvalidateCache(0, true);
    root->NotifyChange(kEventLayersChanged);
}

// ---- time warp --------------------------------------------------------------------------------------

void KFCurveNode::SetTimeWarp(KFCurveNode* timeWarp)
{
    // A node warping its own time would evaluate itself without end.
    KFCurveNode* previous = GetTimeWarp();
    if (timeWarp == previous || timeWarp == this) {
        return;
    }
    // The time warp is kept in the block, so when allocation fails the old one stays in place and
    // no reference count has changed.
    Extras* extras = MakeExtras();
    if (extras == nullptr) {
        return;
    }
    extras->m_timeWarp = timeWarp;
    if (timeWarp != nullptr) {
        ++timeWarp->m_referenceCount;
    }
    // Held while letting go, in case the old time warp holds this node in a ring.
    ++m_referenceCount;
    Release(previous);
    --m_referenceCount;
    NotifyChange(kEventTimeWarpChanged);
}

// ---- value counts -------------------------------------------------------------------------------------

int KFCurveNode::GetValueCount() const
{
    const int own = m_curve != nullptr ? 1 : 0;
    // These counts must match what EvaluateLayered writes, since buffers are sized by them.
    // Rotation gives three angles however many children there are.
    if (m_layerType == kLayerTypeRotation) {
        return own + 3;
    }
    if (m_layerType == kLayerTypeQuaternion) {
        // A base quaternion node is turned into three Euler angles at the end, while a layer keeps
        // four components for the multiplication. A base node with its own curve thus counts 4, a
        // layer with one 5.
        return own + (m_layerId == 0 ? 3 : 4);
    }
    int count = own;
    for (int i = 0; i < GetCount(); ++i) {
        count += m_children[i]->GetValueCount();
    }
    return count;
}

int KFCurveNode::GetCurveCount() const
{
    // Counts curves alone, which is exactly what EvaluateCurves writes; rotation and quaternion
    // types get no special treatment.
    int count = m_curve != nullptr ? 1 : 0;
    for (int i = 0; i < GetCount(); ++i) {
        count += m_children[i]->GetCurveCount();
    }
    return count;
}

int KFCurveNode::LayerNodeValueCount() const
{
    // Matches EvaluateLayerNode, where a quaternion node yields its raw channels: four
    // single-curve children count 4 here, although GetValueCount gives 3 for a base node.
    int count = m_curve != nullptr ? 1 : 0;
    if (m_layerType == kLayerTypeRotation) {
        return count + 3;
    }
    for (int i = 0; i < GetCount(); ++i) {
        count += m_children[i]->LayerNodeValueCount();
    }
    return count;
}

int KFCurveNode::GetLayerValueCount(int layerId) const
{
    // With layers disabled any id means layer 0. EvaluateLayer makes the same substitution, so
    // this count fits what it writes.
    const KFCurveNode* layer = FindLayer((m_flags & kFlagLayersEnabled) != 0 ? layerId : 0);
    return layer != nullptr ? layer->LayerNodeValueCount() : 0;
}

// ---- evaluation ---------------------------------------------------------------------------------------

double* KFCurveNode::Evaluate(double* values, KTime time, int* hint)
{
    return EvaluateLayered(values, time, hint, true);
}

double* KFCurveNode::EvaluateChildrenInto(double* values, int count, const double* fill, KTime time, int* hint,
                                          bool useCache)
{
    // Children may write straight into the caller's array only if there are exactly `count` of
    // them with one value each; anything else could run past its end.
    bool direct = GetCount() == count;
    for (int i = 0; direct && i < count; ++i) {
        direct = m_children[i]->GetValueCount() == 1;
    }
    if (direct) {
        double* position = values;
        for (int i = 0; i < count; ++i) {
            position = m_children[i]->EvaluateLayered(position, time, hint, useCache);
        }
        return position;
    }
    // Nodes read from files may hold fewer or more channels than their type calls for: the
    // children are evaluated aside and as many values as the type uses are taken.
    int written = 0;
    int total = 0;
    for (int i = 0; i < GetCount(); ++i) {
        total += m_children[i]->GetValueCount();
    }
    // Sized for the values of all children, including those dropped afterwards, because each child
    // writes its full set.
    detail::KNodeValueBuffer buffer(total);
    if (double* all = buffer.Get()) {
        double* position = all;
        for (int i = 0; i < GetCount(); ++i) {
            position = m_children[i]->EvaluateLayered(position, time, hint, useCache);
        }
        written = std::min(static_cast<int>(position - all), count);
        std::copy(all, all + written, values);
    }
    // Missing channels come from `fill`. A quaternion with three single-value children has
    // `written` 3, so its last component becomes 1. If the buffer failed, `written` is 0 and the
    // whole result is `fill`.
    std::copy(fill + written, fill + count, values + written);
    return values + count;
}

double* KFCurveNode::EvaluateLayered(double* values, KTime time, int* hint, bool useCache)
{
    // One hint is shared by the curves below this node even when the caller passes none.
    int localHint = 0;
    if (hint == nullptr) {
        hint = &localHint;
    }

    // The time warp's value, in seconds, is the time this node is evaluated at.
    KFCurveNode* const timeWarp = GetTimeWarp();
    // At the depth limit the node is still evaluated, but at the time it was given.
    if (timeWarp != nullptr && g_timeWarpDepth < kMaxTimeWarpDepth) {
        detail::KNodeValueBuffer warped(timeWarp->GetValueCount());
        int warpHint = 0;
        double* warpValues = warped.Get();
        ++g_timeWarpDepth;
        double* warpEnd = warpValues != nullptr ? timeWarp->EvaluateLayered(warpValues, time, &warpHint, useCache)
                                                : nullptr;
        --g_timeWarpDepth;
        // Only the warp's first value counts: 2.5 moves the evaluation to 2.5 seconds. The new
        // time also serves the cache check, the children and the next layer, so a child's own warp
        // starts from it. A warp that writes nothing leaves the time alone.
        if (warpValues != nullptr && warpEnd > warpValues) {
            time.SetSecondDouble(warpValues[0]);
        }
    }

    // Only layer 0 keeps a result here, since the following layers are already folded into it.
    const bool cached = useCache && m_layerId == 0;
    if (cached && IsCacheValid() && (m_extras->m_cache.m_time == time || (m_flags & kFlagCacheAnyTime) != 0)) {
        const int count = GetValueCount();
        // Storing below has the same limit of four values; larger results are evaluated afresh.
        if (count <= 4) {
            std::copy(m_extras->m_cache.m_values, m_extras->m_cache.m_values + count, values);
            return values + count;
        }
    }

    double* position = values;
    if (m_curve != nullptr) {
        *position++ = useCache ? m_curve->EvaluateAndHold(time, hint) : m_curve->Evaluate(time, hint);
    }
    const bool baseQuaternion = m_layerType == kLayerTypeQuaternion && m_layerId == 0;
    double quaternion[4] = {0.0, 0.0, 0.0, 1.0};
    // The base quaternion is gathered aside instead of being written to `values`, because layers
    // must multiply it before it becomes Euler angles.
    if (baseQuaternion) {
        EvaluateChildrenInto(quaternion, 4, kIdentityQuaternion, time, hint, useCache);
    } else if (m_layerType == kLayerTypeRotation) {
        position = EvaluateQuaternionRotation(position, time, hint, useCache);
    } else if (m_layerType == kLayerTypeQuaternion) {
        position = EvaluateChildrenInto(position, 4, kIdentityQuaternion, time, hint, useCache);
    } else {
        for (int i = 0; i < GetCount(); ++i) {
            position = m_children[i]->EvaluateLayered(position, time, hint, useCache);
        }
    }

    // This must come before the Euler conversion and before the cache is stored, so that the
    // cached values include the layers.
    if (m_nextLayer != nullptr) {
        CombineWithLayer(values, static_cast<int>(position - values), quaternion, time, useCache);
    }

    if (baseQuaternion) {
        double matrix[4][4];
        KQuaternionToMatrix(matrix, quaternion);
        KMatrixToEulerXYZ(position, matrix);
        position += 3;
    }

    const int count = static_cast<int>(position - values);
    // The time stored is the warped one, matching the comparison at the top.
    if (cached && count <= 4) {
        StoreCache(time, values, count);
    }
    return position;
}

void KFCurveNode::CombineWithLayer(double* values, int valueCount, double* quaternion, KTime time, bool useCache)
{
    // The next layer combines with its own successor first, so with layers 0, 1 and 2 the result
    // is 0 combined with the result of 1 and 2. If the buffer fails, the node's values stand
    // without the layers.
    detail::KNodeValueBuffer buffer(m_nextLayer->GetValueCount());
    double* layer = buffer.Get();
    if (layer == nullptr) {
        return;
    }
    const int layerCount = static_cast<int>(m_nextLayer->EvaluateLayered(layer, time, nullptr, useCache) - layer);

    // A node with its own curve combines only that first value with the layer's first; values
    // written after it are left as they are.
    if (m_curve != nullptr) {
        if (valueCount < 1 || layerCount < 1) {
            return;
        }
        if (m_layerType == kLayerTypePlain || m_layerType == kLayerTypeTranslation) {
            values[0] += layer[0];
        } else if (m_layerType == kLayerTypeScaling) {
            values[0] *= layer[0];
        }
        return;
    }
    // The two sides may differ in channel count; values without a partner keep what the node gave
    // them.
    const int common = std::min(valueCount, layerCount);
    switch (m_layerType) {
    case kLayerTypePlain:
    case kLayerTypeTranslation:
        for (int k = 0; k < common; ++k) {
            values[k] += layer[k];
        }
        break;
    case kLayerTypeScaling:
        for (int k = 0; k < common; ++k) {
            values[k] *= layer[k];
        }
        break;
    case kLayerTypeRotation:
        // Angles about several axes cannot simply be added, so both sides are composed as
        // matrices. If either conversion fails, the node's own angles remain.
        if (common >= 3) {
            // Row vectors: the layer's rotation applies first, then the node's own.
            double own[4][4];
            double added[4][4];
            if (detail::StoredAnglesToMatrix(own, values, m_rotationOrder) &&
                detail::StoredAnglesToMatrix(added, layer, m_rotationOrder)) {
                KMatrixMultiply3x3(own, own, added);
                detail::MatrixToStoredAngles(values, own, m_rotationOrder);
            }
        }
        break;
    case kLayerTypeQuaternion:
        if (layerCount >= 4) {
            // A base node combines its gathered quaternion; a layer its four written values.
            double* own = m_layerId == 0 ? quaternion : (valueCount >= 4 ? values : nullptr);
            if (own != nullptr) {
                KQuaternionMultiply(own, own, layer);
            }
        }
        break;
    default:
        break;
    }
}

double* KFCurveNode::EvaluateLayer(double* values, KTime time, int layerId, int* hint)
{
    // Evaluates one layer alone, without time warp, cache or the layers after it.
    KFCurveNode* layer = FindLayer((m_flags & kFlagLayersEnabled) != 0 ? layerId : 0);
    if (layer == nullptr) {
        // Returning the start of the buffer tells the caller that nothing was written.
        return values;
    }
    int localHint = 0;
    return layer->EvaluateLayerNode(values, time, hint != nullptr ? hint : &localHint);
}

double* KFCurveNode::EvaluateLayerNode(double* values, KTime time, int* hint)
{
    double* position = values;
    if (m_curve != nullptr) {
        *position++ = m_curve->Evaluate(time, hint);
    }
    // Only rotation is resolved here. A quaternion node falls through to its children and yields
    // raw components, in step with LayerNodeValueCount.
    if (m_layerType == kLayerTypeRotation) {
        return EvaluateQuaternionRotation(position, time, hint, false);
    }
    for (int i = 0; i < GetCount(); ++i) {
        position = m_children[i]->EvaluateLayerNode(position, time, hint);
    }
    return position;
}

double* KFCurveNode::EvaluateCurves(double* values, KTime time, int* hint)
{
    // Gives the curves' plain values in tree order, own curve before children, with no rotation
    // handling, layers, warp or cache.
    int localHint = 0;
    if (hint == nullptr) {
        hint = &localHint;
    }
    double* position = values;
    if (m_curve != nullptr) {
        *position++ = m_curve->Evaluate(time, hint);
    }
    for (int i = 0; i < GetCount(); ++i) {
        position = m_children[i]->EvaluateCurves(position, time, hint);
    }
    return position;
}

// ---- cache ----------------------------------------------------------------------------------------------

void KFCurveNode::InvalidateCache(int layerId, bool followingLayers)
{
    if ((m_flags & kFlagLayersEnabled) == 0) {
        layerId = 0;
    }
    // Not the wanted layer, so the request moves along the chain while ids do not exceed it. With
    // layers 0, 2 and 5, id 3 ends at 2 and clears nothing.
    if (m_layerId != layerId) {
        if (m_nextLayer != nullptr && m_nextLayer->m_layerId <= layerId) {
            m_nextLayer->InvalidateCache(layerId, followingLayers);
        }
        return;
    }
    // The curve may hold a value from EvaluateAndHold, which has to go together with the node's
    // cache.
    if (m_curve != nullptr) {
        m_curve->ClearHeldValue();
    }
    if (m_extras != nullptr) {
        m_extras->m_cache.m_time = KTime::PlusInfinity();
    }
    m_cacheState = kCacheInvalid;
    for (int i = 0; i < GetCount(); ++i) {
        m_children[i]->InvalidateCache(layerId, followingLayers);
    }
    if (followingLayers) {
        // Gathered first, so that a long chain costs no deep recursion; invalidated last first.
        KArray<KFCurveNode*> later;
        for (KFCurveNode* layer = m_nextLayer; layer != nullptr; layer = layer->m_nextLayer) {
            later.Add(layer);
        }
        // Each gets its own id, so it matches at once, and false, so it does not walk the rest of
        // the chain again.
        for (int i = later.GetCount() - 1; i >= 0; --i) {
            later[i]->InvalidateCache(later[i]->m_layerId, false);
        }
    }
}

void KFCurveNode::StoreChannelCache(KTime time, double value) { StoreCache(time, &value, 1); }

void KFCurveNode::StoreCache(KTime time, const double* values, int count)
{
    // Callers must pass no more values than the cache has room for, as the count is not checked
    // here. Without a block the state must become invalid, since a valid one makes EvaluateLayered
    // read the block.
    Extras* extras = MakeExtras();
    if (extras == nullptr) {
        m_cacheState = kCacheInvalid;
        return;
    }
    std::copy(values, values + count, extras->m_cache.m_values);
    extras->m_cache.m_time = time;
    m_cacheState = kCacheValid;
}

void KFCurveNode::CopyCacheFrom(const KFCurveNode& source)
{
    // The block itself is kept, because it also holds this node's time warp and layer root; only
    // the cache part is reset.
    if (source.m_extras == nullptr) {
        if (m_extras != nullptr) {
            m_extras->m_cache = Cache();
        }
        m_cacheState = source.m_cacheState;
        return;
    }
    Extras* extras = MakeExtras();
    if (extras == nullptr) {
        m_cacheState = kCacheInvalid;
        return;
    }
    // Only the cache is copied; the time warp and layer root remain this node's own.
    extras->m_cache = source.m_extras->m_cache;
    m_cacheState = source.m_cacheState;
}

KFCurveNode::Extras* KFCurveNode::MakeExtras()
{
    // Allocation does not throw, so callers must check for null. A new block names this node as
    // its root, which is also what having no block means.
    if (m_extras == nullptr) {
        m_extras.reset(new (std::nothrow) Extras());
        if (m_extras != nullptr) {
            m_extras->m_layerRoot = this;
        }
    }
    return m_extras.get();
}

void KFCurveNode::SetLayerRoot(KFCurveNode* root)
{
    // A node is its own root without a block.
    if (m_extras == nullptr && root == this) {
        return;
    }
    // If no block can be made, the root stays as it was.
    if (Extras* extras = MakeExtras()) {
        extras->m_layerRoot = root;
    }
}

// ---- copies ---------------------------------------------------------------------------------------------

void KFCurveNode::CopyLayersFrom(KFCurveNode* source, bool moveCurves)
{
    // Brings the next layer into line with the source's. If this node has layers 1 and 3 and the
    // source's next is 3, layer 1 is dropped and 3 is copied; if the source's next is 2, layer 1
    // is dropped and a new 2 goes in before 3.
    KFCurveNode* theirs = source->m_nextLayer;
    if (theirs == nullptr) {
        // Unlinked before it is released, so this node never points at a layer that has been let
        // go.
        KFCurveNode* rest = m_nextLayer;
        m_nextLayer = nullptr;
        Release(rest);
        return;
    }
    for (;;) {
        KFCurveNode* mine = m_nextLayer;
        if (mine == nullptr || mine->m_layerId > theirs->m_layerId) {
            // Missing here: a new layer goes in before `mine`.
            if (InsertLayerAfter(theirs->m_layerId, false) == nullptr) {
                // Without this exit a failed insertion would be tried again forever.
                return;
            }
            continue;
        }
        if (mine->m_layerId < theirs->m_layerId) {
            // Not in the source: unlinked and let go, its successor moves up.
            m_nextLayer = mine->m_nextLayer;
            // The successor now belongs to this node's link, so the dropped layer must not hold it
            // as well when it is released.
            mine->m_nextLayer = nullptr;
            Release(mine);
            continue;
        }
        mine->CopyFrom(theirs, moveCurves);
        return;
    }
}

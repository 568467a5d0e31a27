// Plotting a curve node's layers and time warp into plain keys at a regular period.
#include "animation/KFCurve.h"
#include "animation/KFCurveFilterUnroll.h"
#include "animation/KFCurveNode.h"
#include "animation/KFCurveNodeValues.h"
#include "animation/KRotationOrder.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Samples a stack of curve layers at increasing times, optionally through a time warp, and turns
// the results into ordinary keys. Each sample goes into a dense clone of the node; with options
// on, a second, sparse clone gets samples at source key times and is then refined against the
// dense one. Sampling must finish first, because the resulting curves are detached from their
// clone only afterwards and passed to a destination node or to a layer. Layers are reset or
// removed between sampling and that hand-over. A separate routine resamples one curve through a
// warp with the same fixed-step idea, and another runs the unroll filter.
constexpr int kMaxSourceSlots = 4;
// Refinement does not split a key interval shorter than this.
constexpr int64_t kRefineMinimumStep = KTime::kTicksPerSecond / 120;

using NodePtr = std::unique_ptr<KFCurveNode>;

// The curve of channel i: child i's, or the node's own for a node without children.
KFCurve* ChannelCurve(const KFCurveNode& node, int channel)
{
    if (node.GetCount() == 0) {
        // A childless node has channel 0 only; a higher channel gives null, which callers treat as
        // a channel with no curve.
        return channel == 0 ? node.GetCurve() : nullptr;
    }
    const KFCurveNode* child = node.Get(channel);
    return child != nullptr ? child->GetCurve() : nullptr;
}

// Takes over the curve in every case: the holder receives it, or it is deleted when the channel
// has no holder. Callers therefore null their own pointer straight after the call.
void ReplaceChannelCurve(KFCurveNode& node, int channel, KFCurve* curve)
{
    KFCurveNode* holder = node.GetCount() == 0 ? (channel == 0 ? &node : nullptr) : node.Get(channel);
    if (holder != nullptr) {
        holder->ReplaceCurve(curve);
    } else {
        delete curve;
    }
}

// A structural clone of the node with one new empty curve per leaf.
NodePtr CloneForPlot(const KFCurveNode& node)
{
    NodePtr clone(node.CloneTree(false, false, false, -1));
    if (clone != nullptr) {
        clone->CreateCurvesOnLeaves();
    }
    return clone;
}

// The next source key of every slot of every layer, for plots that sample at source keys too.
class SourceKeys {
public:
    // Layers with more than four children are left out whole, which keeps each stored slot number
    // within the `channels` array that Next fills. Curves without keys are left out too. False
    // means only that the list could not grow.
    bool Build(KFCurveNode& node)
    {
        for (KFCurveNode* layer = &node; layer != nullptr; layer = layer->GetNextLayer()) {
            if (layer->GetCount() > kMaxSourceSlots) {
                continue;
            }
            for (int slot = 0; slot < std::max(layer->GetCount(), 1); ++slot) {
                KFCurve* curve = ChannelCurve(*layer, slot);
                if (curve != nullptr && curve->GetKeyCount() > 0 && m_slots.Add(Slot{curve, slot, 0}) < 0) {
                    return false;
                }
            }
        }
        return true;
    }

    // Sums in 64 bits, since the caller multiplies the total by three before comparing it with the
    // sample limit.
    int64_t TotalKeys() const
    {
        int64_t total = 0;
        for (int i = 0; i < m_slots.GetCount(); ++i) {
            total += m_slots[i].m_curve->GetKeyCount();
        }
        return total;
    }

    // The earliest source key time after `current` (plus infinity when none); `channels` gets
    // the slots whose next key has that time.
    KTime Next(KTime current, bool channels[kMaxSourceSlots])
    {
        // The slot positions only move forward, so calls must pass times that never decrease. With
        // keys at 10 and 20 in slot 0 and at 20 and 30 in slot 1, Next(10) moves slot 0 past 10,
        // returns 20 and marks both channels. The marking needs a second pass because the earliest
        // time is known only after all slots were seen.
        std::fill(channels, channels + kMaxSourceSlots, false);
        KTime earliest = KTime::PlusInfinity();
        for (int i = 0; i < m_slots.GetCount(); ++i) {
            Slot& slot = m_slots[i];
            // Every key at or before the current time is behind us, so the slot catches up whole.
            while (slot.m_next < slot.m_curve->GetKeyCount() && slot.m_curve->GetKey(slot.m_next).GetTime() <= current) {
                ++slot.m_next;
            }
            if (slot.m_next < slot.m_curve->GetKeyCount()) {
                earliest = std::min(earliest, slot.m_curve->GetKey(slot.m_next).GetTime());
            }
        }
        for (int i = 0; i < m_slots.GetCount(); ++i) {
            const Slot& slot = m_slots[i];
            if (slot.m_next < slot.m_curve->GetKeyCount() && slot.m_curve->GetKey(slot.m_next).GetTime() == earliest) {
                channels[slot.m_channel] = true;
            }
        }
        return earliest;
    }

private:
    struct Slot {
        KFCurve* m_curve;
        int m_channel;
        int m_next;
    };
    KArray<Slot> m_slots;
};

// The leaf curves of a clone, depth-first, without recursion.
bool CollectCurves(KFCurveNode* root, KArray<KFCurve*>& curves)
{
    KArray<KFCurveNode*> stack;
    if (stack.Add(root) < 0) {
        return false;
    }
    while (stack.GetCount() > 0) {
        KFCurveNode* node = stack[stack.GetCount() - 1];
        stack.RemoveAt(stack.GetCount() - 1);
        if (node->GetCurve() != nullptr && curves.Add(node->GetCurve()) < 0) {
            return false;
        }
        // Children are pushed last to first so that they are popped first to last. Two clones of
        // the same node then list their curves in the same order, which lets PlotRefinements pair
        // them by index.
        for (int i = node->GetCount() - 1; i >= 0; --i) {
            if (stack.Add(node->Get(i)) < 0) {
                return false;
            }
        }
    }
    return true;
}

double Seconds(int64_t ticks)
{
    return static_cast<double>(ticks) / static_cast<double>(KTime::kTicksPerSecond);
}

// Gives the key the slopes of the reference around it when its own differ beyond the tolerance.
void PlotFitKeyTangents(int index, KFCurve& curve, KFCurve& reference, KTime offset, double tolerance)
{
    // The slopes below divide by the offset, so without a positive one there is nothing to
    // measure.
    if (offset.Get() <= 0 || index < 0 || index >= curve.GetKeyCount()) {
        return;
    }
    const KTime time = curve.GetKey(index).GetTime();
    const double value = curve.GetKey(index).GetValue();
    const double step = Seconds(offset.Get());
    const bool last = index == curve.GetKeyCount() - 1;
    // Each side is measured separately as a slope per second. With a key value of 5 and a
    // reference of 3 half a second earlier, the left slope is (5 - 3) / 0.5 = 4. An end key has no
    // outer neighbour, so that side counts as 0 and is not compared.
    const double left = index > 0 ? (value - reference.Evaluate(KTime(time.Get() - offset.Get()))) / step : 0.0;
    const double right = last ? 0.0 : (reference.Evaluate(KTime(time.Get() + offset.Get())) - value) / step;
    const bool leftOff = index > 0 && std::fabs(left - curve.GetLeftDerivative(index)) > tolerance;
    const bool rightOff = !last && std::fabs(right - curve.GetRightDerivative(index)) > tolerance;
    // One side beyond the tolerance rewrites both, and at an end key the outer side is then set to
    // 0. A key within tolerance on both sides keeps its tangent mode as well as its slopes.
    if (leftOff || rightOff) {
        curve.GetKey(index).SetTangentMode(KFCurveKey::kTangentUserBreak);
        curve.SetLeftDerivative(index, static_cast<float>(left));
        curve.SetRightDerivative(index, static_cast<float>(right));
    }
}

// Adds keys to `fit` where it strays from `dense` by more than the tolerance inside a key
// interval, splitting the interval again around each key added. An explicit stack of intervals
// keeps the order of a depth-first split; the number of keys added is bounded by the dense count.
bool PlotRefineSpan(KTime t0, KTime t1, KFCurve& fit, KFCurve& dense, const KFCurveNode::PlotOptions& options)
{
    struct Interval {
        int64_t m_start;
        int64_t m_step;
        int m_next;
    };
    const int subdivisions = options.m_subdivisions;
    // Fewer than two parts leave no interior point to test, and the early return also keeps zero
    // out of the division in `push`.
    if (subdivisions <= 1) {
        return true;
    }
    KArray<Interval> stack;
    auto push = [&](int64_t start, int64_t stop) {
        if (stop <= start) {
            return true;
        }
        const int64_t step = (stop - start) / subdivisions;
        // The limit applies to the step, not to the whole interval. With four parts, an interval
        // of 1/16 second has steps of 1/64 and is accepted; one of 1/64 second would have steps of
        // 1/256, below 1/120, and is dropped. A dropped interval counts as success; false means
        // the stack could not grow.
        if (step <= kRefineMinimumStep) {
            return true;
        }
        return stack.Add(Interval{start, step, 0}) >= 0;
    };
    if (!push(t0.Get(), t1.Get())) {
        return false;
    }
    const int maximumKeys = std::max(dense.GetKeyCount(), 2);
    while (stack.GetCount() > 0) {
        Interval& top = stack[stack.GetCount() - 1];
        // Only interior points are tested, since both ends are keys already. For an interval from
        // 0 to 400 in four parts, m_next runs from 0 to 2 and the tested times are 100, 200 and
        // 300.
        if (top.m_next > subdivisions - 2) {
            stack.RemoveAt(stack.GetCount() - 1);
            continue;
        }
        const bool lastPart = top.m_next == subdivisions - 2;
        // The bounds are copied and m_next is advanced before any push or removal, because
        // changing the stack may move or drop the interval that `top` refers to.
        const int64_t ta = top.m_start + top.m_next * top.m_step;
        const int64_t tb = ta + top.m_step;
        const int64_t step = top.m_step;
        ++top.m_next;
        const double wanted = dense.Evaluate(KTime(tb));
        if (std::fabs(fit.Evaluate(KTime(tb)) - wanted) <= options.m_refineTolerance) {
            continue;
        }
        // Reaching the limit ends the refinement of this span as a success, with the keys added so
        // far kept.
        if (fit.GetKeyCount() >= maximumKeys) {
            return true;
        }
        const int index = fit.InsertKey(KTime(tb));
        if (index < 0) {
            return false;
        }
        fit.GetKey(index).SetValue(static_cast<float>(wanted));
        if (options.m_fitRefinedKeys) {
            PlotFitKeyTangents(index, fit, dense, options.m_keyOffset, options.m_tangentTolerance);
        }
        // The part after the last interior point has no test of its own, so it is queued here once
        // that point has strayed. The finished interval is removed first, and the later part is
        // pushed before the earlier one, so the earlier one is split first.
        if (lastPart) {
            stack.RemoveAt(stack.GetCount() - 1);
            if (!push(tb, tb + step)) {
                return false;
            }
        }
        if (!push(ta, tb)) {
            return false;
        }
    }
    return true;
}

// Tangents are fitted on the existing keys before refinement, since refinement measures how far
// the fitted curve strays and would otherwise add keys against the old slopes.
bool PlotRefinements(KFCurveNode& fitNode, KFCurveNode& denseNode, const KFCurveNode::PlotOptions& options)
{
    KArray<KFCurve*> fits;
    KArray<KFCurve*> denses;
    if (!CollectCurves(&fitNode, fits) || !CollectCurves(&denseNode, denses)) {
        return false;
    }
    // Curves are paired by index alone, so unequal counts leave the fit as it is, without
    // reporting a failure.
    if (fits.GetCount() != denses.GetCount()) {
        return true;
    }
    for (int c = 0; c < fits.GetCount(); ++c) {
        KFCurve& fit = *fits[c];
        KFCurve& dense = *denses[c];
        if (options.m_fitTangents && options.m_keyOffset.Get() > 0) {
            for (int k = 0; k < fit.GetKeyCount(); ++k) {
                PlotFitKeyTangents(k, fit, dense, options.m_keyOffset, options.m_tangentTolerance);
            }
        }
        if (options.m_refine && fit.GetKeyCount() > 1) {
            // Keys added in an interval come after its start key, so the end key moves with them.
            for (int k = 0; k + 1 < fit.GetKeyCount();) {
                const KTime from = fit.GetKey(k).GetTime();
                const KTime to = fit.GetKey(k + 1).GetTime();
                const int before = fit.GetKeyCount();
                if (!PlotRefineSpan(from, to, fit, dense, options)) {
                    return false;
                }
                // Steps to the old end key of the interval. If three keys were added between keys
                // 0 and 1, the count grows from 5 to 8 and k becomes 0 + 1 + 8 - 5 = 4, where the
                // old key 1 now sits.
                k += 1 + fit.GetKeyCount() - before;
            }
        }
    }
    return true;
}

// The layers that flags 2 and 4 act on: the listed ones (found walking forward), or every layer.
bool CollectFlagLayers(KFCurveNode& node, const KArray<int>* layerIds, int skipId, KArray<KFCurveNode*>& layers)
{
    if (layerIds == nullptr) {
        for (KFCurveNode* layer = &node; layer != nullptr; layer = layer->GetNextLayer()) {
            if (layer->GetLayerId() != skipId && layers.Add(layer) < 0) {
                return false;
            }
        }
        return true;
    }
    KFCurveNode* from = &node;
    for (int i = 0; i < layerIds->GetCount() && from != nullptr; ++i) {
        KFCurveNode* layer = from->FindLayer((*layerIds)[i]);
        if (layer == nullptr) {
            continue;
        }
        // The search for the next id starts from the layer just found, even if that layer is the
        // one to skip, so the ids are expected in chain order. An id that is not found leaves the
        // starting point unchanged.
        from = layer;
        if (layer->GetLayerId() != skipId && layers.Add(layer) < 0) {
            return false;
        }
    }
    return true;
}

// Flattens every channel of the layer at its neutral value over the span.
bool ResetLayer(KFCurveNode& layer, KTime start, KTime stop)
{
    // A layer without children is left as it is and counts as done.
    if (layer.GetCount() == 0) {
        return true;
    }
    detail::KNodeValueBuffer buffer(std::max(layer.GetChannelCount(), 4));
    double* neutral = buffer.Get();
    std::unique_ptr<KFCurve> flat(KFCurve::Create());
    if (neutral == nullptr || flat == nullptr) {
        return false;
    }
    layer.GetNeutralValues(neutral);
    for (int i = 0; i < layer.GetCount(); ++i) {
        KFCurve* curve = ChannelCurve(layer, i);
        if (curve != nullptr) {
            // One curve serves all channels in turn: it has no keys, only a value, and the last
            // argument of Replace asks for keys even so.
            flat->SetValue(static_cast<float>(neutral[i]));
            curve->Replace(flat.get(), start, stop, false, true);
        }
    }
    return true;
}

// The first layer, and one with id 0, stay in the chain and only lose their keys, because `node`
// is the head through which the rest is reached. Other layers are unlinked.
void RemoveLayer(KFCurveNode& node, KFCurveNode* layer)
{
    if (layer == &node || layer->GetLayerId() == 0) {
        for (int i = 0; i < std::max(layer->GetCount(), 1); ++i) {
            KFCurve* curve = ChannelCurve(*layer, i);
            if (curve != nullptr) {
                curve->ClearKeys();
            }
        }
        return;
    }
    KFCurveNode* previous = &node;
    // The chain is walked from the head to find the predecessor; a layer that is not in this chain
    // is left alone.
    while (previous != nullptr && previous->GetNextLayer() != layer) {
        previous = previous->GetNextLayer();
    }
    if (previous == nullptr) {
        return;
    }
    // The tail is taken off the layer before the predecessor is joined to it, so that it no longer
    // hangs from the layer being dropped.
    KFCurveNode* rest = layer->SetNextLayer(nullptr, false);
    previous->SetNextLayer(rest, true);
}

// Sample times: the regular grid, and with options the times around source keys between grid
// points. Counts are checked before, so the grid stays within the time range.
struct SampleClock {
    // The next grid time still to be sampled, while m_previous is the last time taken. m_next is
    // the coming source key time, with m_before and m_after one offset to either side of a source
    // key.
    KTime m_grid;
    KTime m_previous;
    KTime m_next;    // J
    KTime m_before;  // B
    KTime m_after;   // A
    int64_t m_offset;
    bool m_options;

    // A candidate must lie strictly between the last sample and the next grid time, so no time is
    // taken twice and a source key on the grid is sampled once. With m_previous at 0, m_grid at
    // 100, one source key left at 40 and an offset of 5, the loop takes 35, 40, 45 and then 100.
    KTime Take() const
    {
        if (m_options) {
            for (KTime candidate : {m_before, m_next, m_after}) {
                if (candidate > m_previous && candidate < m_grid) {
                    return candidate;
                }
            }
        }
        return m_grid;
    }
};

// Adds with saturation: a result beyond either infinity becomes that infinity, and plus infinity
// stays put, so an exhausted source never yields a finite candidate. The comparisons move `by` to
// the other side so that they cannot overflow themselves.
KTime Shifted(KTime time, int64_t by)
{
    if (time.IsPlusInfinity()) {
        return time;
    }
    const int64_t value = time.Get();
    if (by > 0 && value > KTime::kPlusInfinityTicks - by) {
        return KTime::PlusInfinity();
    }
    if (by < 0 && value < KTime::kMinusInfinityTicks - by) {
        return KTime::MinusInfinity();
    }
    return KTime(value + by);
}

}  // namespace

// Works in stages: check the counts, sample into clones, refine, detach the curves, apply the
// layer flags, then hand the curves over. Without a reference the samples are the accumulated
// layers; with one they are the values solved for layer `layerId`. Writing to layers or to the
// destination starts only after sampling and refinement have succeeded.
bool KFCurveNode::SampleToKeys(const KArray<int>* layerIds, int layerId, int flags, KTime start, KTime stop,
                               KTime period, KFCurveNode* destination, KFCurveNode* reference, bool useTimeWarp,
                               const PlotOptions* options)
{
    const int64_t step = period.Get();
    if (step <= 0) {
        return false;
    }
    const bool withOptions = options != nullptr && options->m_enabled;
    const int channels = GetChannelCount();
    if (channels == 0) {
        return false;
    }

    // The samples run past stop by one grid step; both the count and the last time must fit.
    int64_t gridSamples = 0;
    if (start <= stop) {
        // The subtraction is unsigned because the distance between two signed times can exceed the
        // signed range; start <= stop makes the result exact.
        const uint64_t span = static_cast<uint64_t>(stop.Get()) - static_cast<uint64_t>(start.Get());
        const uint64_t steps = span / static_cast<uint64_t>(step);
        if (steps >= static_cast<uint64_t>(kMaxPlotSamples)) {
            return false;
        }
        // From 0 to 100 in steps of 30 the division gives 3, and the 5 samples are 0, 30, 60, 90
        // and 120. When start is after stop the count stays 0, the loop does not run, and curves
        // without keys go through the later stages.
        gridSamples = static_cast<int64_t>(steps) + 2;
        if (start.Get() > KTime::kPlusInfinityTicks - (gridSamples - 1) * step) {
            return false;
        }
    }
    const int64_t offset = withOptions ? std::max<int64_t>(options->m_keyOffset.Get(), 0) : 0;

    NodePtr dense = CloneForPlot(*this);
    NodePtr sparse = withOptions ? CloneForPlot(*this) : nullptr;
    SourceKeys sources;
    if (dense == nullptr || (withOptions && (sparse == nullptr || !sources.Build(*this)))) {
        return false;
    }
    // A source key can add at most three times between grid points: one offset before it, the key
    // itself, and one offset after it.
    const int64_t samples = gridSamples + (withOptions ? 3 * sources.TotalKeys() : 0);
    if (samples > kMaxPlotSamples) {
        return false;
    }
    KArray<KFCurve*> denseChannel;
    for (int c = 0; c < channels; ++c) {
        KFCurve* curve = ChannelCurve(*dense, c);
        // Null curves are stored too, so that the index in this list remains the channel number.
        if (denseChannel.Add(curve) < 0) {
            return false;
        }
        if (curve != nullptr) {
            curve->ReserveKeys(static_cast<int>(samples));
        }
    }

    KFCurveNode* warp = useTimeWarp ? GetTimeWarp() : nullptr;
    KArray<KFCurveNode*> below;
    KArray<KFCurveNode*> above;
    if (reference != nullptr && !CollectLayersAround(this, layerIds, layerId, below, above)) {
        return false;
    }

    // Both this node and the reference write whole layer values into these buffers, so the larger
    // capacity is used for all of them.
    const int capacity = std::max(GetLayerValueCapacity(), reference != nullptr ? reference->GetLayerValueCapacity() : 0);
    detail::KNodeValueBuffer valueBuffer(capacity);
    detail::KNodeValueBuffer targetBuffer(capacity);
    detail::KNodeValueBuffer previousBuffer(capacity);
    detail::KNodeValueBuffer warpBuffer(warp != nullptr ? std::max(warp->GetCurveCount(), 1) : 1);
    double* values = valueBuffer.Get();
    double* target = targetBuffer.Get();
    double* previous = previousBuffer.Get();
    double* warpValues = warpBuffer.Get();
    if (values == nullptr || target == nullptr || previous == nullptr || warpValues == nullptr) {
        return false;
    }
    std::fill(previous, previous + capacity, 0.0);
    // The solver's first previous value is 0, 0, 0, 1, the identity when read as an x, y, z, w
    // quaternion. Index 3 exists even for a smaller capacity, since the buffer keeps 16 doubles in
    // place.
    previous[3] = 1.0;
    // Samples come at increasing times: a key search hint per layer keeps each search short.
    KArray<int> hints;
    for (const KFCurveNode* layer = this; layer != nullptr; layer = layer->GetNextLayer()) {
        if (hints.Add(0) < 0) {
            return false;
        }
    }
    int warpHint = 0;

    int axes[3];
    const bool continuity = reference == nullptr && GetCount() > 0 && dense->GetLayerType() == kLayerTypeRotation &&
                            channels == 3 && KRotationOrderAxes(dense->GetRotationOrder(), axes);
    // An odd order stands for a sequence with a repeated axis, where the flipped triple would be
    // another rotation and only whole turns may be added.
    const bool repeatedAxis = (dense->GetRotationOrder() & 1) != 0;

    // With these values no candidate lies strictly between m_previous and m_grid, so the first
    // time taken is start itself. As m_next equals start, that first pass also loads the first
    // source key after it.
    SampleClock clock{start, Shifted(start, -offset), start, Shifted(start, -offset), Shifted(start, offset),
                      offset, withOptions};
    bool listed[kMaxSourceSlots] = {};
    bool first = true;
    int64_t taken = 0;
    // The test looks at the last time taken, so exactly one sample past stop is recorded, which
    // gives the curve a key beyond the end of the span. With options on, that sample may belong to
    // a source key instead of the grid.
    while (first ? start <= stop : clock.m_previous <= stop) {
        if (++taken > samples) {
            return false;  // cannot happen with the counts above; a guard against an endless loop
        }
        const KTime time = clock.Take();
        KTime evaluationTime = time;
        if (warp != nullptr && warp->GetCurveCount() > 0) {
            warp->EvaluateCurves(warpValues, time, &warpHint);
            // The warp's value is a time in seconds. It changes only where the layers are read;
            // the keys are still written at the unwarped `time`.
            evaluationTime.SetSecondDouble(warpValues[0]);
        }

        if (reference == nullptr) {
            std::fill(values, values + capacity, 0.0);
            GetNeutralValues(values);
            if (!AccumulateLayers(this, values, evaluationTime, layerIds, 0, hints.GetArray())) {
                return false;
            }
        } else {
            std::fill(target, target + capacity, 0.0);
            reference->EvaluateLayer(target, evaluationTime, reference->GetLayerId());
            if (!SolveLayerValue(this, values, target, evaluationTime, below, above, previous)) {
                return false;
            }
            // Each solved value is passed to the solver again at the next sample, so samples must
            // be solved in time order.
            std::copy(values, values + channels, previous);
        }

        if (continuity) {
            double last[3];
            for (int c = 0; c < 3; ++c) {
                KFCurve* curve = denseChannel[c];
                // Nearness is measured from the last key written, or from the curve's plain value
                // before there is one. After a key at 179 degrees, a sample of -179 becomes 181,
                // so the interpolated curve moves by 2 degrees instead of 358.
                last[c] = curve == nullptr ? 0.0 : curve->GetKeyCount() > 0
                                                       ? curve->GetKey(curve->GetKeyCount() - 1).GetValue()
                                                       : curve->GetValue();
            }
            // Input and output may be the same array here, because the function works in local
            // triples and stores the result last.
            detail::MakeEulerContinuousInOrder(values, values, last, axes, repeatedAxis);
        }

        if (withOptions) {
            // The first sample gives every sparse channel a key; later ones reach only the
            // channels whose source key lies at this time. This must run before the clock is
            // advanced below, since sources.Next overwrites both `listed` and m_next.
            const bool atSource = first || time == clock.m_next;
            for (int c = 0; c < channels && atSource; ++c) {
                KFCurve* curve = ChannelCurve(*sparse, c);
                if (curve != nullptr && (first || (c < kMaxSourceSlots && listed[c])) &&
                    curve->AppendKeyFast(time, static_cast<float>(values[c])) < 0) {
                    return false;
                }
            }
        }
        for (int c = 0; c < channels; ++c) {
            KFCurve* curve = denseChannel[c];
            if (curve != nullptr && curve->AppendKeyFast(time, static_cast<float>(values[c])) < 0) {
                return false;
            }
        }

        if (withOptions) {
            if (time >= clock.m_next) {
                clock.m_next = sources.Next(time, listed);
                clock.m_before = Shifted(clock.m_next, -offset);
            }
            // m_after moves on only once its time has passed. After the key at 40 is sampled,
            // m_next already points to a later key while m_after still holds 45, so the sample
            // behind the old key is not lost.
            if (time >= clock.m_after) {
                clock.m_after = Shifted(clock.m_next, offset);
            }
        }
        // The grid advances only when it has been reached, so extra samples in between do not
        // shift the later grid times.
        if (time >= clock.m_grid) {
            clock.m_grid = Shifted(clock.m_grid, step);
        }
        clock.m_previous = time;
        first = false;
    }

    KFCurveNode* result = dense.get();
    if (withOptions) {
        if (!PlotRefinements(*sparse, *dense, *options)) {
            return false;
        }
        if (!options->m_keepDenseSamples) {
            result = sparse.get();
        }
    }

    // The plotted curves, owned here until they are handed over.
    KArray<KFCurve*> plotted;
    // The list is completed before any curve is detached: if it cannot grow, the clone still owns
    // every curve and frees them on return.
    for (int c = 0; c < channels; ++c) {
        KFCurve* curve = ChannelCurve(*result, c);
        if (plotted.Add(curve) < 0) {
            return false;
        }
    }
    for (int c = 0; c < channels; ++c) {
        if (plotted[c] != nullptr) {
            (result->GetCount() == 0 ? result : result->Get(c))->SetCurve(nullptr, false);
        }
    }
    detail::KCurveArrayOwner owner(plotted);

    // The layer that will receive the plotted curves is spared when all layers are reset. An
    // explicit list overrides this, and a listed receiving layer is reset as well.
    const int skipId = (flags & (kPlotMergeIntoLayer | kPlotReplaceLayerCurves)) != 0 ? layerId : -1;
    if ((flags & kPlotResetLayers) != 0) {
        KArray<KFCurveNode*> layers;
        if (!CollectFlagLayers(*this, layerIds, layerIds != nullptr ? -1 : skipId, layers)) {
            return false;
        }
        for (int i = 0; i < layers.GetCount(); ++i) {
            ResetLayer(*layers[i], start, stop);
        }
    } else if ((flags & kPlotRemoveLayers) != 0 && layerIds != nullptr) {
        KArray<KFCurveNode*> layers;
        // A merge needs the receiving layer's keys outside the span, so that layer is kept. When
        // its curves are to be replaced it may be removed here, and is looked up or created again
        // further down.
        if (!CollectFlagLayers(*this, layerIds, (flags & kPlotMergeIntoLayer) != 0 ? layerId : -1, layers)) {
            return false;
        }
        for (int i = layers.GetCount() - 1; i >= 0; --i) {
            RemoveLayer(*this, layers[i]);
        }
    }

    if (destination != nullptr) {
        for (int c = 0; c < channels; ++c) {
            // Each entry is nulled once handed over, so the owner does not free it and the layer
            // stage below does not hand it over again.
            if (plotted[c] != nullptr) {
                ReplaceChannelCurve(*destination, c, plotted[c]);
                plotted[c] = nullptr;
            }
        }
    }

    if ((flags & (kPlotMergeIntoLayer | kPlotReplaceLayerCurves)) != 0) {
        KFCurveNode* layer = FindLayer(layerId);
        if (layer == nullptr) {
            bool laterLayer = false;
            // A missing layer is created only when some layer in the chain has a higher id.
            // Otherwise nothing is written to a layer, and the call still succeeds.
            for (const KFCurveNode* at = this; at != nullptr; at = at->GetNextLayer()) {
                laterLayer = laterLayer || at->GetLayerId() > layerId;
            }
            layer = laterLayer ? CreateLayer(layerId) : nullptr;
        }
        if (layer != nullptr && (flags & kPlotMergeIntoLayer) != 0) {
            // ReplaceKeys reads from a node, so the plotted curves are put on a temporary clone of
            // the layer. Going through it limits the change to the span and aligns rotations at
            // both edges. With both flags set, merging takes precedence over swapping whole
            // curves.
            NodePtr merged(layer->Clone(false));
            if (merged == nullptr) {
                return false;
            }
            for (int c = 0; c < channels; ++c) {
                if (plotted[c] != nullptr) {
                    ReplaceChannelCurve(*merged, c, plotted[c]);
                    plotted[c] = nullptr;
                }
            }
            layer->ReplaceKeys(merged.get(), start, stop, false, true);
        } else if (layer != nullptr) {
            for (int c = 0; c < channels; ++c) {
                if (plotted[c] == nullptr) {
                    continue;
                }
                const KFCurve* present = ChannelCurve(*layer, c);
                if (present != nullptr) {
                    // The colour is copied while the present curve is still in place, since the
                    // replacement that follows may destroy it.
                    plotted[c]->SetColor(present->GetColor());
                }
                ReplaceChannelCurve(*layer, c, plotted[c]);
                plotted[c] = nullptr;
            }
        }
    }
    return true;
}

// The filter setting is read from this node, but the filter runs on the node passed in, which may
// be a different one. False covers both a filter that was not run and one whose Apply returned
// false.
bool KFCurveNode::ApplyRotationFilter(KFCurveNode* node, KTime start, KTime stop)
{
    if (node == nullptr || GetRotationFilter() != 2) {
        return false;
    }
    std::unique_ptr<KFCurveFilterUnroll> filter(new (std::nothrow) KFCurveFilterUnroll());
    if (filter == nullptr) {
        return false;
    }
    filter->SetStartTime(start);
    filter->SetStopTime(stop);
    return filter->Apply(node, true);
}

// Rewrites this node's curve with keys at fixed steps over the warp's key span, each holding the
// old curve's value at the warped time. True is also returned when there is nothing to do.
bool KFCurveNode::ResampleThroughTimeWarp(KFCurveNode* timeWarp, KTime period)
{
    KFCurve* curve = GetCurve();
    KFCurve* warpCurve = timeWarp != nullptr ? timeWarp->GetCurve() : nullptr;
    // Curves of fewer than two keys are passed over as they are.
    if (curve == nullptr || warpCurve == nullptr || curve->GetKeyCount() < 2 || warpCurve->GetKeyCount() < 2) {
        return true;
    }
    // The span starts inside out, with start at plus infinity and stop at minus infinity, so it
    // can be widened by the keys found.
    KTime start = KTime::PlusInfinity();
    KTime stop = KTime::MinusInfinity();
    const int64_t step = period.Get();
    if (step <= 0 || !timeWarp->GetKeyTimeSpan(start, stop) || !(start < stop)) {
        return false;
    }
    // The span comes from the file: a warp spanning ages must not turn into billions of keys.
    const uint64_t span = static_cast<uint64_t>(stop.Get()) - static_cast<uint64_t>(start.Get());
    // Division rounding up: a span of 100 in steps of 30 gives (100 + 29) / 30 = 4 keys, at 0, 30,
    // 60 and 90. The stop time gets no key, even when the span is a whole number of steps.
    const uint64_t samples = (span + static_cast<uint64_t>(step) - 1) / static_cast<uint64_t>(step);
    if (samples > static_cast<uint64_t>(kMaxTimeWarpSamples)) {
        return false;
    }
    // Narrowing to int comes after the limit check, which is made on the full unsigned count.
    const int count = static_cast<int>(samples);
    std::unique_ptr<KFCurve> resampled(KFCurve::Create());
    detail::KNodeValueBuffer warpValues(timeWarp->GetValueCount());
    if (resampled == nullptr || warpValues.Get() == nullptr) {
        return false;
    }
    resampled->SetColor(curve->GetColor());
    // This first pair sets up the keys, and the count check then confirms that they exist before
    // the loop writes to them by index. The second pair encloses that filling.
    resampled->BeginKeySet(count);
    resampled->EndKeySet(count);
    if (resampled->GetKeyCount() != count) {
        return false;
    }
    resampled->BeginKeySet(count);
    int warpHint = 0;
    int hint = 0;
    for (int i = 0; i < count; ++i) {
        const KTime t(start.Get() + static_cast<int64_t>(i) * step);
        timeWarp->EvaluateLayered(warpValues.Get(), t, &warpHint, false);
        KTime warped;
        warped.SetSecondDouble(warpValues.Get()[0]);
        // The node's own curve: a warp of its own would otherwise apply twice.
        resampled->GetKey(i).Set(t, curve->Evaluate(warped, &hint));
    }
    resampled->EndKeySet(count);
    // The old curve is read throughout the loop, so the new keys are built apart and copied over
    // only when complete. An earlier failure leaves the curve unchanged.
    curve->CopyFrom(*resampled, true);
    return true;
}

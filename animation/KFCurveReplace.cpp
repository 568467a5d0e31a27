// KFCurve span replacement: the keys of one time span replaced by another curve's, keeping the
// tangents that enter and leave the span; plain, with value offsets or mirrors, or scaled.
#include "animation/KFCurve.h"

#include <algorithm>
#include <cmath>

// What a replacement does to the copied keys, and to the keys after the span.
struct KFCurve::SpanTransform {
    // kPlain copies values as they are, kOffset reads the offsets and mirror flags, and kScale
    // reads the two factors; the fields of another kind are ignored.
    enum class Kind { kPlain, kOffset, kScale };
    Kind m_kind = Kind::kPlain;
    // With its mirror flag set, an offset is what the value is subtracted from: offset 10 turns 3
    // into 7, where the plain offset gives 13. A mirror is applied only together with an offset
    // above kOffsetThreshold.
    float m_offsetInSpan = 0.0f;
    float m_offsetAfterSpan = 0.0f;
    bool m_mirrorInSpan = false;
    bool m_mirrorAfterSpan = false;
    // The factor runs linearly from the first to the second across the span; keys outside it are
    // not scaled.
    float m_scaleAtStart = 1.0f;
    float m_scaleAtStop = 1.0f;
};

namespace {

// Offsets below this (single precision) change nothing.
constexpr float kOffsetThreshold = 1e-7f;
// One step of KTime, used to reach just outside a span's ends.
const KTime kTick(1);

bool IsUnboundedStart(KTime time) {
    return time.IsMinusInfinity();
}

bool IsUnboundedStop(KTime time) {
    return time.IsPlusInfinity();
}

// These two modes store the slope itself, so a mirror has to negate it. An auto side stores a bias
// relative to the neighbouring slopes, and those turn over with the mirrored values by themselves.
bool HasUserTangent(const KFCurveKey& key) {
    const unsigned int mode = key.GetTangentMode();
    return mode == KFCurveKey::kTangentUser || mode == KFCurveKey::kTangentUserBreak;
}

// User, user break, auto and auto break keys take a tangent given to them.
bool TakesTangent(const KFCurveKey& key) {
    return (key.GetTangentMode() & (KFCurveKey::kTangentUser | KFCurveKey::kTangentAuto)) != 0;
}

// A key stores both slopes of the segment that follows it: its own right slope and the left slope
// of the next key. Turning a key's left side therefore means editing the key before it.
void NegateSlopes(KFCurveKey& key, bool right, bool nextLeft) {
    if (right) {
        key.SetDataFloat(KFCurveKey::kRightSlope, -key.GetDataFloat(KFCurveKey::kRightSlope));
    }
    if (nextLeft) {
        key.SetDataFloat(KFCurveKey::kNextLeftSlope, -key.GetDataFloat(KFCurveKey::kNextLeftSlope));
    }
}

// value + offset, or offset - value for a mirror.
float Moved(float value, float offset, bool mirror) {
    return mirror ? offset - value : value + offset;
}

}  // namespace

// Removes the keys strictly between start and stop; a key exactly on either bound stays. The
// result is false only for a curve without keys, and true even when nothing lay inside.
bool KFCurve::RemoveKeysInSpan(KTime start, KTime stop) {
    if (m_keyCount == 0) {
        return false;
    }
    int hint = 0;
    const double from = FindKeyIndex(start, &hint);
    // FindKeyIndex gives a fractional position between keys, so rounding up finds the first key at
    // or after start, and rounding down below finds the last one at or before stop.
    int first = static_cast<int>(std::ceil(from));
    if (IsValidIndex(first) && KeyAt(first)->GetTime() == start) {
        ++first;
    }
    hint = 0;
    const double to = FindKeyIndex(stop, &hint);
    int last = static_cast<int>(std::floor(to));
    if (IsValidIndex(last) && KeyAt(last)->GetTime() == stop) {
        --last;
    }
    // With no key inside, the bounds cross: keys at 0 and 10 and a span from 2 to 8 give first 1
    // and last 0, and nothing is removed.
    if (first <= last && IsValidIndex(first) && IsValidIndex(last)) {
        RemoveKeys(first, last);
    }
    return true;
}

void KFCurve::Replace(KFCurve* source, KTime start, KTime stop, bool exactSpan, bool keyWhenEmpty) {
    // A default SpanTransform is kPlain, so neither the copied values nor the later keys are
    // altered.
    ReplaceSpan(source, start, stop, SpanTransform(), exactSpan, keyWhenEmpty);
}

void KFCurve::ReplaceWithOffset(KFCurve* source, KTime start, KTime stop, float offsetInSpan, float offsetAfterSpan,
                                bool mirrorInSpan, bool mirrorAfterSpan, bool exactSpan, bool keyWhenEmpty) {
    SpanTransform transform;
    transform.m_kind = SpanTransform::Kind::kOffset;
    transform.m_offsetInSpan = offsetInSpan;
    transform.m_offsetAfterSpan = offsetAfterSpan;
    transform.m_mirrorInSpan = mirrorInSpan;
    transform.m_mirrorAfterSpan = mirrorAfterSpan;
    ReplaceSpan(source, start, stop, transform, exactSpan, keyWhenEmpty);
}

void KFCurve::ReplaceWithScale(KFCurve* source, KTime start, KTime stop, float scaleAtStart, float scaleAtStop,
                               bool exactSpan, bool keyWhenEmpty) {
    SpanTransform transform;
    transform.m_kind = SpanTransform::Kind::kScale;
    transform.m_scaleAtStart = scaleAtStart;
    transform.m_scaleAtStop = scaleAtStop;
    ReplaceSpan(source, start, stop, transform, exactSpan, keyWhenEmpty);
}

void KFCurve::ReplaceSpan(KFCurve* source, KTime start, KTime stop, const SpanTransform& transform, bool exactSpan,
                          bool keyWhenEmpty) {
    // Copying a curve's span onto itself would read keys the replacement has just removed.
    if (source == nullptr || source == this) {
        return;
    }
    const bool scaled = transform.m_kind == SpanTransform::Kind::kScale;
    const bool offset = transform.m_kind == SpanTransform::Kind::kOffset;
    const int sourceCount = source->GetKeyCount();
    {
        // The gathering is confined to this inner block, so it has ended by the time
        // DeliverGathered runs.
        EventGathering gathering(*this);

        if (sourceCount > 0) {
            // An open end takes the time of the source's first or last key. Without source keys it
            // stays infinite, and the flags below keep HoldSpanFlat from placing keys around it.
            if (IsUnboundedStart(start)) {
                start = source->KeyAt(0)->GetTime();
            }
            if (IsUnboundedStop(stop)) {
                stop = source->KeyAt(sourceCount - 1)->GetTime();
            }
        }
        // Read after the substitution above, so an end taken from a source key counts as bounded.
        const bool boundedStart = !IsUnboundedStart(start);
        const bool boundedStop = !IsUnboundedStop(stop);

        // The source keys that bound the span.
        int first = -1;
        int last = -1;
        if (sourceCount > 0) {
            if (scaled) {
                int hint = 0;
                source->FindKeyIndex(start - kTick, &hint);
                first = hint;
                hint = 0;
                source->FindKeyIndex(stop, &hint);
                last = std::min(hint, sourceCount - 1);
            } else {
                int hint = 0;
                first = static_cast<int>(std::ceil(source->FindKeyIndex(start, &hint)));
                hint = 0;
                last = std::min(static_cast<int>(std::floor(source->FindKeyIndex(stop, &hint))), sourceCount - 1);
            }
            // Without exactSpan the span shrinks to source keys: with keys at 0, 10, 20 and 30, a
            // plain request for 5 to 25 becomes 10 to 20, and this curve's own keys between 5 and
            // 10 survive.
            if (!exactSpan && first >= 0 && first < sourceCount && last >= 0) {
                start = source->KeyAt(first)->GetTime();
                stop = source->KeyAt(last)->GetTime();
            }
        }

        // This curve's own tangents at the span's ends, measured before anything changes.
        int hint = 0;
        // The removal below takes no key earlier than start, so this index still marks the place
        // where the replaced span begins once the new keys are in.
        const int entering = m_keyCount > 0 ? static_cast<int>(std::ceil(FindKeyIndex(start, &hint))) : 0;
        const float left = GetLeftDerivativeAt(start);
        const float right = GetRightDerivativeAt(stop);

        // RemoveKeysInSpan spares keys on its bounds, so the bounds are moved out by one tick to
        // take the keys at start and stop too.
        RemoveKeysInSpan(start - kTick, stop + kTick);

        if (sourceCount == 0) {
            if (keyWhenEmpty) {
                HoldSpanFlat(*source, start, stop, boundedStart, boundedStop);
            }
        } else {
            EmptyHeldTime();
            // The first source key at or after the start; a span after the source's keys copies none.
            int copyHint = 0;
            int from = static_cast<int>(std::ceil(source->FindKeyIndex(start, &copyHint)));
            from = std::max(from, 0);
            // Tick counts can exceed what a float holds exactly, so the differences are taken in
            // double and only the final ratio is narrowed.
            const double spanTicks = static_cast<double>(stop.Get()) - static_cast<double>(start.Get());
            int lastCopied = -1;
            int firstCopied = -1;
            int insertHint = 0;
            for (int index = from; index < sourceCount && source->KeyAt(index)->GetTime() <= stop; ++index) {
                KFCurveKey key;
                // The transform works on a copy, which leaves the source curve's key unchanged.
                key.Assign(*source->KeyAt(index));
                if (offset && std::fabs(transform.m_offsetInSpan) > kOffsetThreshold) {
                    key.SetValue(Moved(key.GetValue(), transform.m_offsetInSpan, transform.m_mirrorInSpan));
                    if (transform.m_mirrorInSpan && HasUserTangent(key)) {
                        NegateSlopes(key, true, true);
                    }
                } else if (scaled) {
                    // A span that does not move forward has no ramp: the start factor holds.
                    const float ratio = spanTicks > 0.0 ? static_cast<float>(
                                                              (static_cast<double>(key.GetTime().Get()) -
                                                               static_cast<double>(start.Get())) /
                                                              spanTicks)
                                                        : 0.0f;
                    // With factors 2 and 4, a key halfway through the span has ratio 0.5 and
                    // factor 3, so its value 10 becomes 30.
                    const float factor = (1.0f - ratio) * transform.m_scaleAtStart + ratio * transform.m_scaleAtStop;
                    key.SetValue(key.GetValue() * factor);
                }
                // A negative index means the key was not added; copying stops there, and the keys
                // added so far stay.
                const int added = AddKey(key.GetTime(), key, &insertHint);
                if (added < 0) {
                    break;
                }
                if (firstCopied < 0) {
                    firstCopied = added;
                }
                lastCopied = added;
            }
            // The slope into the first copied key is stored on the key before it, which the loop
            // did not touch, so that one side is turned here.
            if (offset && transform.m_mirrorInSpan && std::fabs(transform.m_offsetInSpan) > kOffsetThreshold &&
                firstCopied > 0 && HasUserTangent(*KeyAt(firstCopied - 1))) {
                NegateSlopes(*KeyAt(firstCopied - 1), false, true);
            }

            // Entering tangent, on the first key at or after the start.
            if (boundedStart && m_keyCount > 0 && IsValidIndex(entering) && KeyAt(entering)->GetTime() <= stop) {
                // If the key at the old index lies before start, the next one receives the
                // tangent. SetLeftDerivative converts the slope to a bias where the receiver is an
                // auto key.
                const int receiver = KeyAt(entering)->GetTime() >= start ? entering : entering + 1;
                if (IsValidIndex(receiver) && (scaled || TakesTangent(*KeyAt(receiver)))) {
                    SetLeftDerivative(receiver, left);
                }
            }
            // Leaving tangent, on the last copied key (none when nothing was copied).
            if (boundedStop && lastCopied >= 0 && IsValidIndex(lastCopied) && TakesTangent(*KeyAt(lastCopied))) {
                // This slope was measured at stop before the removal, so the curve leaves the span
                // in the direction it had before.
                SetRightDerivative(lastCopied, right);
            }

            if (offset && std::fabs(transform.m_offsetAfterSpan) > kOffsetThreshold) {
                int after = lastCopied + 1;
                // With nothing copied there is no index to continue from, so the first key later
                // than stop is searched by time.
                if (lastCopied < 0) {
                    after = 0;
                    while (after < m_keyCount && KeyAt(after)->GetTime() <= stop) {
                        ++after;
                    }
                }
                const bool mirror = transform.m_mirrorAfterSpan;
                for (int index = after; index < m_keyCount; ++index) {
                    KFCurveKey& key = *KeyAt(index);
                    key.SetValue(Moved(key.GetValue(), transform.m_offsetAfterSpan, mirror));
                    if (mirror && HasUserTangent(key)) {
                        NegateSlopes(key, true, true);
                    }
                }
                // The left slope of the first mirrored key sits on the last key of the span. Only
                // that side is turned, since the span key's own right slope belongs to the span.
                if (mirror && after > 0 && after < m_keyCount && HasUserTangent(*KeyAt(after - 1))) {
                    NegateSlopes(*KeyAt(after - 1), false, true);
                }
            }
        }
        // The index -1 stands in place of a single key's index, as the replacement can touch many
        // keys.
        NotifyChange(kEventKey, -1);
        EmptyHeldTime();
        ++m_updateCounter;
    }
    DeliverGathered();
}

// The span emptied of keys holds the source's default value exactly from start to stop, this
// curve keeping its own values one tick outside.
void KFCurve::HoldSpanFlat(const KFCurve& source, KTime start, KTime stop, bool boundedStart, bool boundedStop) {
    const unsigned int cubic = KFCurveKey::kInterpolationCubic;
    const unsigned int user = KFCurveKey::kTangentUser;
    // The value is first held at the time and then turned into a key; the returned index is what
    // the tangent calls below need.
    auto keyAt = [&](KTime time, double value) {
        int index = 0;
        SetHeldValue(time, value);
        KeyHeldValue(&index, cubic, user, false, true, time, 0.0);
        return index;
    };
    // The outside values are read before any key of the span is made.
    const float before = boundedStart ? Evaluate(start - kTick) : 0.0f;
    const float after = boundedStop ? Evaluate(stop + kTick) : 0.0f;
    // The outside keys go in before the ones at start and stop. Start's index then already counts
    // the key in front of it, and SetRightDerivative, which ignores a curve's last key, finds a
    // key after stop.
    if (boundedStart) {
        keyAt(start - kTick, before);
    }
    if (boundedStop) {
        keyAt(stop + kTick, after);
    }
    const int startKey = keyAt(start, source.GetValue());
    // Equal values with zero slopes at both ends keep the cubic between start and stop flat. For
    // ticks 100 to 200 the keys stand at 99, 100, 200 and 201.
    if (boundedStart) {
        SetLeftDerivative(startKey, 0.0f);
        SetRightDerivative(startKey, 0.0f);
    }
    if (boundedStop) {
        const int stopKey = keyAt(stop, source.GetValue());
        SetLeftDerivative(stopKey, 0.0f);
        SetRightDerivative(stopKey, 0.0f);
    }
}

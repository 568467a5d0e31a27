// KFCurve: an animated scalar channel: default value, paged sorted keys, tangents, evaluation,
// extrapolation and change callbacks.
#pragma once

#include "animation/KFCurveKey.h"
#include "foundation/KSlabAllocator.h"
#include "foundation/KDispatchList.h"
#include "foundation/KTime.h"

#include <cstddef>
#include <cstdint>

class KFCurve;
class KFbxFile;

/// Events gathered since the callbacks were last called. The event mask comes first, so a
/// callback may read the record as a pointer to the mask.
struct KFCurveChange {
    /// OR of the event codes.
    unsigned int m_eventMask = 0;
    /// Lowest key index touched; -1 for none or for the whole curve (which sticks once given).
    int m_firstIndex = -1;
    /// Highest key index touched; -1 for none.
    int m_lastIndex = -1;
    int m_eventCount = 0;

    /// Mask 0, indexes -1, count 0.
    void Clear();
    /// Adds one event concerning key `index` (-1: many keys or the whole curve).
    void Add(unsigned int mask, int index);
};

/// A change callback: the curve, the gathered events and the user object it was registered with.
using KFCurveCallback = void (*)(KFCurve* curve, KFCurveChange* change, void* object);

/// One side of a key's tangent, as saved before keys move and applied afterwards.
struct KFCurveSideTangent {
    float m_derivative = 0.0f;
    float m_weight = 1.0f / 3.0f;
    bool m_weighted = false;
    float m_aux = 0.0f;
    bool m_auxOn = false;
    float m_auto = 0.0f;
};

/// An animated scalar channel. Keys are kept in strictly increasing time order (except under the
/// bulk protocol and AppendKeyFast, which trust their caller) in pages of 25 keys; while the keys
/// fit one page, that page holds only the keys room was made for.
///
/// Index arguments are checked: an index outside the keys changes nothing and gives the
/// operation's failure answer (1, false, 0, or a cleared scratch key for GetKey).
/// Derivatives are in value units per second; auto biases in percent.
class KFCurve final : public KSlabAllocated<KFCurve> {
public:
    // Change event codes.
    static constexpr unsigned int kEventValue = 1;
    static constexpr unsigned int kEventKey = 16;
    static constexpr unsigned int kEventDestroy = 512;

    // Extrapolation modes.
    static constexpr int kExtrapolationConstant = 1;
    static constexpr int kExtrapolationRepetition = 2;
    static constexpr int kExtrapolationMirror = 3;
    static constexpr int kExtrapolationKeepSlope = 4;

    static constexpr int kKeysPerPage = 25;
    static constexpr int kPageBytes = kKeysPerPage * static_cast<int>(sizeof(KFCurveKey));
    static constexpr int kPagePointersPerBlock = 64;
    static constexpr int kKeysPerTableBlock = kKeysPerPage * kPagePointersPerBlock;  // 1600

    /// The empty held time: the largest time value.
    static constexpr int64_t kEmptyHeldTime = KTime::kPlusInfinityTicks;

    /// A new curve: no keys, default value 0, colour (1, 1, 1), constant extrapolation both ways,
    /// callbacks on. Null only when memory runs out.
    static KFCurve* Create();
    KFCurve();
    /// Calls the callbacks (forced on) with the destroy event 512, together with any events still
    /// pending, while the keys are still there; then frees the keys without further events. The
    /// destroy event is the first thing callbacks hear of the curve's end; they must not delete
    /// the curve from it.
    ~KFCurve();
    KFCurve(const KFCurve&) = delete;
    KFCurve& operator=(const KFCurve&) = delete;

    // ---- default value, colour, extrapolation --------------------------------------------------

    /// The default value: the curve's value when it has no keys.
    float GetValue() const { return m_value; }
    /// Stores the default value, notifies event 1 and returns the change counter; 0 when a
    /// callback deleted the curve.
    int SetValue(float value);
    /// The display colour: three floats red, green, blue.
    float* GetColor() { return m_color; }
    const float* GetColor() const { return m_color; }
    /// Copies three floats; a null pointer changes nothing. No notification.
    void SetColor(const float* color);

    /// 1 constant, 2 repetition, 3 mirror, 4 keep slope (other values act as constant).
    int GetPreExtrapolation() const { return m_preExtrapolation; }
    /// Stores the mode and notifies event 16 (index -1).
    void SetPreExtrapolation(int mode);
    /// Repetitions before the first key; -1 (or any negative count) unlimited.
    int GetPreExtrapolationCount() const { return m_preExtrapolationCount; }
    void SetPreExtrapolationCount(int count);
    int GetPostExtrapolation() const { return m_postExtrapolation; }
    void SetPostExtrapolation(int mode);
    int GetPostExtrapolationCount() const { return m_postExtrapolationCount; }
    void SetPostExtrapolationCount(int count);

    /// The change counter: raised by every notification and by bulk edits.
    int GetUpdateCounter() const { return m_updateCounter; }

    // ---- key storage ----------------------------------------------------------------------------

    int GetKeyCount() const { return m_keyCount; }
    /// The key in place. Any key of the allocated pages may be reached (the bulk protocol writes
    /// keys before EndKeySet counts them); outside them a cleared scratch key is returned, whose
    /// changes are lost.
    KFCurveKey& GetKey(int index);
    const KFCurveKey& GetKey(int index) const;
    /// Copies key `index` into `key`; false (and `key` untouched) outside 0 .. count - 1.
    bool GetKeyCopy(KFCurveKey& key, int index) const;
    /// Makes room for `count` keys; empties the held time.
    void ReserveKeys(int count);
    /// Frees all keys; notifies event 16 (index -1).
    void ClearKeys();
    /// Number of keys the page table can address (a multiple of 1600).
    int GetCapacity() const { return m_pages == &m_onlyPage ? kKeysPerTableBlock : m_pages ? m_tableCapacity : 0; }

    /// Callbacks off for an edit of many keys.
    void BeginKeyEdit();
    /// Empties the held time, raises the counter, callbacks on (pending events delivered).
    void EndKeyEdit();
    /// Callbacks off, then room for `count` keys, which the caller writes through GetKey.
    void BeginKeySet(int count);
    /// Empties the held time, sets the key count to `count` (clamped to the allocated keys), raises
    /// the counter, callbacks on.
    void EndKeySet(int count);

    // ---- callbacks --------------------------------------------------------------------------------

    /// Turning on with events pending calls every callback once with them, then clears them.
    /// False when a callback deleted the curve.
    bool EnableCallbacks(bool enable);
    bool GetCallbacksEnabled() const { return m_callbacksEnabled; }
    /// Appends a callback. False, nothing added, for a null function or when memory runs out.
    bool AddCallback(KFCurveCallback callback, void* object);
    /// Removes the last registration with this function and object; nothing when none.
    void RemoveCallback(KFCurveCallback callback, void* object);
    int GetCallbackCount() const { return m_callbacks.GetCount(); }
    /// Adds the event, raises the counter and, with callbacks on, calls the callbacks registered
    /// now, in registration order, and clears the record. A callback may add or remove callbacks
    /// (one removed before its turn is not called) or delete the curve (no further callback runs).
    /// False when a callback deleted the curve: the caller must not touch it again.
    bool NotifyChange(unsigned int event, int keyIndex);
    /// Forgets pending events.
    void ClearChange();
    /// The events gathered so far.
    const KFCurveChange& GetChange() const { return m_change; }

    // ---- key editing ---------------------------------------------------------------------------

    /// Inserts `key` at `time` (the key takes that time), or replaces the key that has exactly
    /// that time. `index` (may be null) is the search hint and receives the key's index. Returns
    /// the index, -1 when memory runs out.
    int AddKey(KTime time, const KFCurveKey& key, int* index = nullptr);
    /// Appends a standard cubic Auto key after the last key, unchecked; no event. Returns its
    /// index, -1 when memory runs out.
    int AppendKeyFast(KTime time, float value);
    /// AddKey of a standard key holding the curve's present value at `time`.
    int AddKeyAtCurrentValue(KTime time, int* index = nullptr);
    /// Inserts a key at `time` without changing the curve's shape; returns its index (that of the
    /// existing key when one has this time).
    int InsertKey(KTime time, int* hint = nullptr);
    /// Replaces key `index` whole. 1 (nothing changed) for an index outside the keys or a time not
    /// strictly between the neighbours' times; 0 on success.
    int SetKey(int index, const KFCurveKey& key);
    /// Removes one key, keeping the following key's left tangent; the only key's value becomes the
    /// default value. 1 for an index outside the keys, 0 on success.
    int RemoveKey(int index);
    /// Removes keys first .. last inclusive, keeping the left tangent of the key after them; when
    /// no key is left, the former first key's value becomes the default value. False without keys
    /// or when first or last lies outside the keys (nothing removed); first > last removes nothing.
    bool RemoveKeys(int first, int last);

    /// Fractional index of `time`: k + f lies f of the way from key k to key k + 1; -0.5 before
    /// the first key, count - 0.5 after the last, -1 without keys. `hint` (null: the remembered
    /// index) is where the search starts and receives where it ended.
    double FindKeyIndex(KTime time, int* hint = nullptr);

    // ---- held value ------------------------------------------------------------------------------

    /// The held value when `time` is the held time; else Evaluate(time), which becomes held.
    float EvaluateAndHold(KTime time, int* hint = nullptr);
    void SetHeldValue(KTime time, double value);
    /// Empties the held time; held value 0.
    void ClearHeldValue();
    bool HasHeldValue() const { return m_heldTime.Get() != kEmptyHeldTime; }
    float GetHeldValue() const { return m_heldValue; }
    /// Turns the held value into a key (at `time` unless that is the empty time), or changes the
    /// key within `tolerance` key indexes of it (the tolerance is kept within [0, 0.5] so that a
    /// changed key cannot pass a neighbour). 1 when nothing is held, 0 otherwise.
    int KeyHeldValue(int* index, unsigned int interpolation, unsigned int tangentMode, bool corner,
                     bool replace, KTime time = KTime(kEmptyHeldTime), double tolerance = 0.0);

    // ---- copies ----------------------------------------------------------------------------------

    /// Copies the default value, colour, held value, extrapolation and, with `withKeys`, the keys
    /// (without them this curve's keys are cleared). Notifies event 16 (index -1).
    void CopyFrom(const KFCurve& other, bool withKeys = true);
    /// A new curve: a full copy for the whole time line; for any narrower span only the default
    /// value, the held value and the change counter are copied. Null when memory runs out.
    KFCurve* Copy(KTime start = KTime(INT64_MIN + 1), KTime stop = KTime(INT64_MAX)) const;

    // ---- span replacement (KFCurveReplace.cpp) -----------------------------------------------------

    /// Removes the keys strictly between start and stop (keys at start or stop stay). True when
    /// the curve has keys.
    bool RemoveKeysInSpan(KTime start, KTime stop);
    /// Replaces this curve's keys from start to stop by the source's keys in that span, keeping
    /// the tangents that enter and leave the span. An unbounded start (minus infinity) or stop
    /// (plus infinity) reaches the source's first or last key. Unless `exactSpan`, the span
    /// shrinks to the source keys inside it. A source without keys empties the span and, with
    /// `keyWhenEmpty`, holds it flat at the source's default value. A null source, or the curve
    /// itself, changes nothing.
    void Replace(KFCurve* source, KTime start, KTime stop, bool exactSpan, bool keyWhenEmpty);
    /// Replace with the copied values moved by `offsetInSpan` (or mirrored: offset - value, with
    /// user tangents negated) and the keys after the span by `offsetAfterSpan` likewise.
    void ReplaceWithOffset(KFCurve* source, KTime start, KTime stop, float offsetInSpan, float offsetAfterSpan,
                           bool mirrorInSpan, bool mirrorAfterSpan, bool exactSpan, bool keyWhenEmpty);
    /// Replace with each copied value scaled by a ramp from `scaleAtStart` to `scaleAtStop` over
    /// the span (the start factor alone when stop is not after start).
    void ReplaceWithScale(KFCurve* source, KTime start, KTime stop, float scaleAtStart, float scaleAtStop,
                          bool exactSpan, bool keyWhenEmpty);

    // ---- tangents and derivatives ---------------------------------------------------------------

    float GetLeftDerivative(int index);
    float GetRightDerivative(int index);
    /// Stores a derivative, converted to an auto bias where the slot holds a bias.
    void SetLeftDerivative(int index, float derivative);
    void SetRightDerivative(int index, float derivative);
    /// The side as an auto bias (percent).
    float GetLeftAuto(int index);
    float GetRightAuto(int index);
    /// Stores an auto bias, converted to a derivative where the slot holds a derivative.
    void SetLeftAuto(int index, float bias);
    void SetRightAuto(int index, float bias);

    bool IsLeftWeighted(int index) const;
    bool IsRightWeighted(int index) const;
    void SetLeftWeighted(int index, bool weighted);
    void SetRightWeighted(int index, bool weighted);
    /// The stored weight when the side is weighted, else 1/3.
    float GetLeftWeight(int index) const;
    float GetRightWeight(int index) const;
    /// Turns the side's weight on and stores the weight (clamped to [0.00010001, 0.99]).
    void SetLeftWeight(int index, float weight);
    void SetRightWeight(int index, float weight);

    bool IsLeftAux(int index) const;
    bool IsRightAux(int index) const;
    void SetLeftAuxOn(int index, bool on);
    void SetRightAuxOn(int index, bool on);
    /// The stored aux value when the side's aux is on, else 0.
    float GetLeftAux(int index) const;
    float GetRightAux(int index) const;
    void SetLeftAux(int index, float aux);
    void SetRightAux(int index, float aux);

    KFCurveSideTangent GetLeftTangentInfo(int index);
    KFCurveSideTangent GetRightTangentInfo(int index);
    /// Applies a saved side, as a bias or a derivative depending on what the slot now holds.
    void SetLeftTangentInfo(int index, const KFCurveSideTangent& tangent);
    void SetRightTangentInfo(int index, const KFCurveSideTangent& tangent);

    /// Bezier control value before / after key `index`; 0 without keys.
    float GetLeftControlValue(int index);
    float GetRightControlValue(int index);
    /// Key is cubic Auto (or Auto break) with both biases 0 and no weighted side.
    bool IsDefaultAutoKey(int index);

    /// Derivative for an auto bias, and back; 0 without keys.
    float AutoToLeftDerivative(float bias, int index);
    float AutoToRightDerivative(float bias, int index);
    float LeftDerivativeToAuto(float derivative, int index);
    float RightDerivativeToAuto(float derivative, int index);

    // ---- reading from FBX fields (KFCurveRead.cpp) -------------------------------------------------

    /// Reads a curve from the current block of `file`: when the block's next "Default" field
    /// opens, `curve` (or, when null, a new curve) has its keys cleared and is read by ReadFbx,
    /// and is returned. Null, with `curve` untouched, when there is no further "Default" (or
    /// when memory runs out for a new curve).
    static KFCurve* ReadFbxDefault(KFbxFile& file, KFCurve* curve, bool defaultOnly, bool readColor);
    /// ReadFbxDefault into a new curve, which the caller owns.
    static KFCurve* CreateFromFbx(KFbxFile& file, bool defaultOnly, bool readColor);
    /// With the "Default" field open: its value becomes the default value and the field is
    /// closed; unless `defaultOnly`, the keys ("KeyVer", "KeyCount", "Key") and extrapolation
    /// follow, and with `readColor` the "Color". Never fails as a whole: absent fields keep their
    /// defaults, a key count is cut to the keys the list can hold (a negative one reads no
    /// keys), and unusable keys (bad types, unknown letters, a time not after the last good
    /// key's) are dropped. Returns 0.
    int ReadFbx(KFbxFile& file, bool defaultOnly, bool readColor);

    // ---- evaluation ------------------------------------------------------------------------------

    /// The value at `time`, with extrapolation beyond the keys; the default value without keys.
    float Evaluate(KTime time, int* hint = nullptr);
    /// The fractional key index of `time` after folding it into the key span by the
    /// extrapolation settings; -1 without keys.
    double FindKeyIndexExtrapolated(KTime time, int* hint = nullptr);
    /// The value at a fractional key index (clamped to the keys).
    float EvaluateIndex(double index);
    /// The curve's derivative at `time` from the left / from the right; 0 with fewer than two
    /// keys or outside the keys.
    float GetLeftDerivativeAt(KTime time, int* hint = nullptr);
    float GetRightDerivativeAt(KTime time, int* hint = nullptr);

private:
    struct CallbackEntry {
        KFCurveCallback m_function;
        void* m_object;
    };
    using CallbackList = detail::KDispatchList<CallbackEntry>;

    KFCurveKey* KeyAt(int index) const { return m_pages[index / kKeysPerPage] + index % kKeysPerPage; }
    bool IsValidIndex(int index) const { return index >= 0 && index < m_keyCount; }
    int AllocatedKeys() const { return m_pages == &m_onlyPage ? m_room : (m_room + 1) * kKeysPerPage; }
    // The one page's bytes for `keys` keys, and its growth to `keys` (false: no room, nothing changed).
    static std::size_t OnlyPageBytes(int keys);
    [[nodiscard]] bool GrowOnlyPage(int keys);
    void EmptyHeldTime() { m_heldTime = KTime(kEmptyHeldTime); }
    // The weight (or with `aux` the aux) flag of side `left` of key `index`.
    bool IsSideOn(int index, bool left, bool aux) const;
    // Sets or clears that flag and, with `value`, stores the side's weight or aux.
    void SetSide(int index, bool left, bool aux, bool on, const float* value);
    // SetLeftAuto (`bias`) or SetLeftDerivative: the value converted where the slot holds the other form.
    void SetLeftSide(int index, float value, bool bias);
    void FreeStorage();
    int FindInsertPosition(KTime time, int* hint, bool& exact);
    // Key searches by halving; see FindKeyIndex.
    static constexpr int kNearSteps = 4;
    int LastKeyAtOrBefore(KTime time, int lo, int hi) const;
    int FirstKeyAtOrAfter(KTime time, int lo, int hi) const;
    void MoveKeysUp(int position);
    void MoveKeysDown(int position, int distance);
    void ReleasePagesAfter(int keyCount);
    [[nodiscard]] bool Dispatch();
    // Delivers what an operation gathered, as its last step: the callbacks may delete the curve.
    void DeliverGathered();
    int KeyHeldValueSteps(int* index, unsigned int interpolation, unsigned int tangentMode, bool corner, bool replace,
                          KTime time, double tolerance);

    // While alive, notifications only gather, so that callbacks hear a compound operation once,
    // at its end, and never halfway through it.
    class EventGathering {
    public:
        explicit EventGathering(KFCurve& curve) : m_curve(curve), m_wasEnabled(curve.m_callbacksEnabled) {
            curve.m_callbacksEnabled = false;
        }
        ~EventGathering() { m_curve.m_callbacksEnabled = m_wasEnabled; }
        EventGathering(const EventGathering&) = delete;
        EventGathering& operator=(const EventGathering&) = delete;

    private:
        KFCurve& m_curve;
        bool m_wasEnabled;
    };

    // Tangent helpers (KFCurveTangents.cpp).
    double Slope(int from, int to) const;
    double PreviousSlope(int index) const;
    double NextSlope(int index) const;
    float TcbSlope(int index, const KFCurveKey& tcbKey, bool left) const;
    double DerivativeToAuto(double derivative, int index, bool left) const;

    // Span replacement (KFCurveReplace.cpp): how the copied keys and those after the span change.
    struct SpanTransform;
    void ReplaceSpan(KFCurve* source, KTime start, KTime stop, const SpanTransform& transform, bool exactSpan,
                     bool keyWhenEmpty);
    void HoldSpanFlat(const KFCurve& source, KTime start, KTime stop, bool boundedStart, bool boundedStop);

    // Reading helpers (KFCurveRead.cpp).
    void ReadFbxKeys(KFbxFile& file, int version, int fileCount);
    // Removes the keys whose flag is set in one pass, each following key keeping its left side.
    void RemoveFlaggedKeys(const unsigned char* flags);
    // The oldest files' tangents turned into the present forms.
    void ConvertLegacyTangents();

    // Evaluation helper (KFCurveEvaluation.cpp).
    float EvaluateSegmentDerivative(int lo, int hi, double fraction);

    // The 8-byte members first, the flag last of the 4-byte ones: no padding between them, and
    // the curve fits 144 bytes.
    KFCurveKey** m_pages = nullptr;  // &m_onlyPage while the keys fit one page, else the page table or null
    union {
        KFCurveKey* m_onlyPage = nullptr;  // while m_pages is &m_onlyPage
        int m_tableCapacity;     // while m_pages is a table: the keys it can address
    };
    KTime m_heldTime{kEmptyHeldTime};
    float m_color[3] = {1.0f, 1.0f, 1.0f};
    float m_value = 0.0f;
    int m_updateCounter = 0;
    // While m_pages is &m_onlyPage, the keys m_onlyPage holds (1 to a page, 0 without it);
    // otherwise the last page allocated (-1 for none).
    int m_room = -1;
    int m_keyCount = 0;
    int m_preExtrapolation = kExtrapolationConstant;
    int m_preExtrapolationCount = 0;
    int m_postExtrapolation = kExtrapolationConstant;
    int m_postExtrapolationCount = 0;
    int m_lastSearchIndex = 0;
    float m_heldValue = 0.0f;
    KFCurveChange m_change;
    bool m_callbacksEnabled = true;
    // A curve has one or two callbacks (its channel binding, its node): room for sixteen made
    // every curve of a scene hold 256 bytes it never used. The first one, which nearly every
    // curve of an import gets, lives in the curve itself rather than in a block of its own.
    CallbackEntry m_firstCallback[1];
    CallbackList m_callbacks{2};
};

namespace detail {
/// The derivative on a key's left / right side for an auto bias (percent), given the slopes
/// before and after the key: 0 their mean, +100 the slope on that side, -100 the other.
double AutoBiasToLeftDerivative(double bias, double previous, double next);
double AutoBiasToRightDerivative(double bias, double previous, double next);
/// Bytes of key storage (pages and page tables) currently held by all curves.
std::size_t KFCurveKeyMemoryInUse();
}  // namespace detail

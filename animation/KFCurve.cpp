// KFCurve: paged key storage, key editing, the held value, copies and change callbacks.
#include "animation/KFCurve.h"

#include "foundation/KSlabAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

std::size_t g_keyMemoryInUse = 0;

// Every page and page table goes through this pair so that the bytes held can be watched.
// A page's zeros are already cleared keys: they are not constructed again.
static_assert(std::is_trivially_copyable_v<KFCurveKey> && std::is_trivially_destructible_v<KFCurveKey>,
              "keys are plain bytes");
void* AllocateKeyMemory(std::size_t size) {
    void* block = std::calloc(1, size);
    if (block) {
        g_keyMemoryInUse += size;
    }
    return block;
}

void ReleaseKeyMemory(void* block, std::size_t size) {
    if (block) {
        std::free(block);
        g_keyMemoryInUse -= size;
    }
}

constexpr std::size_t kTableBlockBytes = KFCurve::kPagePointersPerBlock * sizeof(KFCurveKey*);

KFCurveKey MakeStandardKey(KTime time, float value) {
    KFCurveKey key;
    key.Set(time, value, KFCurveKey::kInterpolationCubic, KFCurveKey::kTangentAuto, 0.0f, 0.0f,
            KFCurveKey::kWeightedNone, KFCurveKey::kDefaultWeight, KFCurveKey::kDefaultWeight, 0.0f, 0.0f);
    return key;
}

bool IsWholeTimeLine(KTime start, KTime stop) {
    return start.IsMinusInfinity() && stop.IsPlusInfinity();
}

}  // namespace

std::size_t detail::KFCurveKeyMemoryInUse() {
    return g_keyMemoryInUse;
}

void KFCurveChange::Clear() {
    m_eventMask = 0;
    m_firstIndex = -1;
    m_lastIndex = -1;
    m_eventCount = 0;
}

void KFCurveChange::Add(unsigned int mask, int index) {
    m_eventMask |= mask;
    ++m_eventCount;
    if (index < m_firstIndex || m_firstIndex == -1) {
        m_firstIndex = index;
    }
    if (index > m_lastIndex) {
        m_lastIndex = index;
    }
}

// ---- life cycle --------------------------------------------------------------------------------

KFCurve* KFCurve::Create() {
    return new (std::nothrow) KFCurve();
}

KFCurve::KFCurve() { m_callbacks.UseRoom(m_firstCallback, 1); }

KFCurve::~KFCurve() {
    // Forced on without delivering first: pending events and the destroy event reach the
    // callbacks together in one call, before anything of the curve has gone. Without a
    // callback nobody hears them.
    if (m_callbacks.GetCount() != 0) {
        m_callbacksEnabled = true;
        (void)NotifyChange(kEventDestroy, -1);
    }
    FreeStorage();
}

// ---- default value, colour, extrapolation ------------------------------------------------------

int KFCurve::SetValue(float value) {
    m_value = value;
    if (!NotifyChange(kEventValue, -1)) {
        return 0;
    }
    return ++m_updateCounter;
}

void KFCurve::SetColor(const float* color) {
    if (color) {
        m_color[0] = color[0];
        m_color[1] = color[1];
        m_color[2] = color[2];
    }
}

void KFCurve::SetPreExtrapolation(int mode) {
    m_preExtrapolation = mode;
    NotifyChange(kEventKey, -1);
}

void KFCurve::SetPreExtrapolationCount(int count) {
    m_preExtrapolationCount = count;
    NotifyChange(kEventKey, -1);
}

void KFCurve::SetPostExtrapolation(int mode) {
    m_postExtrapolation = mode;
    NotifyChange(kEventKey, -1);
}

void KFCurve::SetPostExtrapolationCount(int count) {
    m_postExtrapolationCount = count;
    NotifyChange(kEventKey, -1);
}

// ---- key storage -------------------------------------------------------------------------------

namespace {

// The scratch key of every curve of a thread: a curve holding one of its own made each of a
// scene's thousands of curves a key larger. It is cleared whenever it is handed out.
KFCurveKey& ClearedScratchKey() {
    thread_local KFCurveKey scratch;
    scratch = KFCurveKey();
    return scratch;
}

}  // namespace

KFCurveKey& KFCurve::GetKey(int index) {
    if (index >= 0 && index < AllocatedKeys()) {
        return *KeyAt(index);
    }
    return ClearedScratchKey();
}

const KFCurveKey& KFCurve::GetKey(int index) const {
    if (index >= 0 && index < AllocatedKeys()) {
        return *KeyAt(index);
    }
    return ClearedScratchKey();
}

bool KFCurve::GetKeyCopy(KFCurveKey& key, int index) const {
    if (!IsValidIndex(index)) {
        return false;
    }
    key.Assign(*KeyAt(index));
    return true;
}

void KFCurve::ReserveKeys(int count) {
    const int wantedLastPage = count > 0 ? (count - 1) / kKeysPerPage : -1;
    const int capacity = GetCapacity();
    if (count > capacity || (m_pages == &m_onlyPage && wantedLastPage > 0)) {
        const int64_t blocks =
            (static_cast<int64_t>(std::max(count, capacity)) + kKeysPerTableBlock - 1) / kKeysPerTableBlock;
        const int64_t newCapacity = blocks * kKeysPerTableBlock;
        if (newCapacity > INT32_MAX) {
            return;  // beyond what an int key index can address
        }
        if (!m_pages && wantedLastPage == 0) {
            // Most curves of a file have a few keys or none: while they fit one page, that page
            // holds just the keys asked for and its pointer lives in the curve; the table, and
            // whole pages, come with the second page.
            m_pages = &m_onlyPage;
            m_onlyPage = nullptr;
            m_room = 0;
        } else {
            if (m_pages == &m_onlyPage && !GrowOnlyPage(kKeysPerPage)) {
                return;
            }
            auto* table =
                static_cast<KFCurveKey**>(AllocateKeyMemory(static_cast<std::size_t>(blocks) * kTableBlockBytes));
            if (!table) {
                return;
            }
            if (m_pages == &m_onlyPage) {
                table[0] = m_onlyPage;
                m_room = 0;  // the grown page is the table's first
            } else if (m_pages) {
                const int oldPointers = m_tableCapacity / kKeysPerPage;
                std::memcpy(table, m_pages, static_cast<std::size_t>(oldPointers) * sizeof(KFCurveKey*));
                ReleaseKeyMemory(m_pages,
                                 static_cast<std::size_t>(oldPointers / kPagePointersPerBlock) * kTableBlockBytes);
            }
            m_pages = table;
            m_tableCapacity = static_cast<int>(newCapacity);
        }
    }
    if (m_pages == &m_onlyPage) {
        // Doubled, so that keys added one by one are not copied at every step.
        if (count > m_room) {
            (void)GrowOnlyPage(std::min(kKeysPerPage, std::max(count, 2 * m_room)));
        }
    } else if (m_pages && count > 0) {
        while (m_room < wantedLastPage) {
            void* block = AllocateKeyMemory(kPageBytes);
            if (!block) {
                break;
            }
            m_pages[++m_room] = static_cast<KFCurveKey*>(block);
        }
    }
    EmptyHeldTime();
}

std::size_t KFCurve::OnlyPageBytes(int keys) {
    return static_cast<std::size_t>(keys) * sizeof(KFCurveKey);
}

bool KFCurve::GrowOnlyPage(int keys) {
    if (keys <= m_room) {
        return true;
    }
    auto* page = static_cast<KFCurveKey*>(AllocateKeyMemory(OnlyPageBytes(keys)));
    if (!page) {
        return false;
    }
    if (m_onlyPage) {
        std::memcpy(static_cast<void*>(page), m_onlyPage, static_cast<std::size_t>(m_room) * sizeof(KFCurveKey));
        ReleaseKeyMemory(m_onlyPage, OnlyPageBytes(m_room));
    }
    m_onlyPage = page;
    m_room = keys;
    return true;
}

void KFCurve::FreeStorage() {
    ReleasePagesAfter(0);
    if (m_pages && m_pages != &m_onlyPage) {
        ReleaseKeyMemory(m_pages, static_cast<std::size_t>(m_tableCapacity / kKeysPerTableBlock) * kTableBlockBytes);
    }
    m_pages = nullptr;
    m_onlyPage = nullptr;
    m_room = -1;
    m_keyCount = 0;
}

void KFCurve::ReleasePagesAfter(int keyCount) {
    if (m_pages == &m_onlyPage) {
        if (keyCount <= 0 && m_onlyPage) {
            ReleaseKeyMemory(m_onlyPage, OnlyPageBytes(m_room));
            m_onlyPage = nullptr;
            m_room = 0;
        }
        return;
    }
    const int keepLastPage = keyCount > 0 ? (keyCount - 1) / kKeysPerPage : -1;
    while (m_room > keepLastPage) {
        ReleaseKeyMemory(m_pages[m_room], kPageBytes);
        m_pages[m_room--] = nullptr;
    }
}

void KFCurve::ClearKeys() {
    FreeStorage();
    EmptyHeldTime();
    NotifyChange(kEventKey, -1);
}

// Keys position .. count-1 move up one slot, page by page from the top; the last key of each
// page carries over into slot 0 of the page above. Room for count + 1 keys is reserved.
void KFCurve::MoveKeysUp(int position) {
    const int top = m_keyCount;  // the slot that receives the current last key
    const int firstPage = position / kKeysPerPage;
    for (int page = top / kKeysPerPage; page >= firstPage; --page) {
        KFCurveKey* keys = m_pages[page];
        const int fromSlot = page == firstPage ? position % kKeysPerPage : 0;
        const int toSlot = page == top / kKeysPerPage ? top % kKeysPerPage : kKeysPerPage - 1;
        if (toSlot > fromSlot) {
            std::memmove(static_cast<void*>(keys + fromSlot + 1), keys + fromSlot,
                         static_cast<std::size_t>(toSlot - fromSlot) * sizeof(KFCurveKey));
        }
        if (page > firstPage) {
            keys[0] = m_pages[page - 1][kKeysPerPage - 1];
        }
    }
}

void KFCurve::MoveKeysDown(int position, int distance) {
    for (int index = position; index + distance < m_keyCount; ++index) {
        *KeyAt(index) = *KeyAt(index + distance);
    }
}

void KFCurve::BeginKeyEdit() {
    EnableCallbacks(false);
}

void KFCurve::EndKeyEdit() {
    EmptyHeldTime();
    ++m_updateCounter;
    EnableCallbacks(true);
}

void KFCurve::BeginKeySet(int count) {
    EnableCallbacks(false);
    ReserveKeys(count);
}

void KFCurve::EndKeySet(int count) {
    EmptyHeldTime();
    m_keyCount = std::clamp(count, 0, AllocatedKeys());
    ++m_updateCounter;
    EnableCallbacks(true);
}

// ---- callbacks ---------------------------------------------------------------------------------

bool KFCurve::EnableCallbacks(bool enable) {
    if (enable == m_callbacksEnabled) {
        return true;
    }
    // Stored first: the callbacks may delete the curve.
    m_callbacksEnabled = enable;
    if (enable && m_change.m_eventCount > 0) {
        return Dispatch();
    }
    return true;
}

bool KFCurve::AddCallback(KFCurveCallback callback, void* object) {
    return callback && m_callbacks.Add(CallbackEntry{callback, object});
}

void KFCurve::RemoveCallback(KFCurveCallback callback, void* object) {
    m_callbacks.RemoveNewest([&](const CallbackEntry& entry) {
        return entry.m_function == callback && entry.m_object == object;
    });
}

bool KFCurve::NotifyChange(unsigned int event, int keyIndex) {
    m_change.Add(event, keyIndex);
    ++m_updateCounter;
    return m_callbacksEnabled ? Dispatch() : true;
}

void KFCurve::ClearChange() {
    m_change.Clear();
}

void KFCurve::DeliverGathered() {
    if (m_callbacksEnabled && m_change.m_eventCount > 0) {
        (void)Dispatch();
    }
}

// The record is handed over and cleared first, so events raised inside a callback form a
// record of their own, and the record outlives a callback that deletes the curve.
bool KFCurve::Dispatch() {
    if (m_callbacks.GetCount() == 0) {
        m_change.Clear();  // nobody to tell
        return true;
    }
    KFCurveChange change = m_change;
    m_change.Clear();
    return m_callbacks.Dispatch(CallbackList::Order::kOldestFirst, [&](const CallbackEntry& entry) {
        entry.m_function(this, &change, entry.m_object);
        return true;
    });
}

// ---- key editing -------------------------------------------------------------------------------

// Where a key at `time` goes: the index of the key holding exactly that time (exact), else the
// insertion position. Decided on the keys' times, not on the rounded fractional index.
int KFCurve::FindInsertPosition(KTime time, int* hint, bool& exact) {
    exact = false;
    if (m_keyCount == 0) {
        return 0;
    }
    const double where = FindKeyIndex(time, hint);
    int position = static_cast<int>(std::ceil(std::clamp(where, -1.0, static_cast<double>(m_keyCount))));
    position = std::clamp(position, 0, m_keyCount);
    if (position < m_keyCount && KeyAt(position)->GetTime() == time) {
        exact = true;
    } else if (position > 0 && KeyAt(position - 1)->GetTime() == time) {
        exact = true;
        --position;
    } else if (position < m_keyCount && KeyAt(position)->GetTime() < time) {
        ++position;  // the fraction rounded up to a whole index
    }
    return position;
}

int KFCurve::AddKey(KTime time, const KFCurveKey& key, int* index) {
    ReserveKeys(m_keyCount + 1);
    if (AllocatedKeys() < m_keyCount + 1) {
        return -1;
    }
    EmptyHeldTime();
    KFCurveKey stamped;
    stamped.Assign(key);
    stamped.SetTime(time);

    bool exact = false;
    const int position = FindInsertPosition(time, index, exact);
    if (exact) {
        SetKey(position, stamped);
        if (index) {
            *index = position;
        }
        return position;
    }
    MoveKeysUp(position);
    ++m_keyCount;
    KeyAt(position)->Assign(stamped);
    if (index) {
        *index = position;
    }
    ++m_updateCounter;
    NotifyChange(kEventKey, position);
    return position;
}

int KFCurve::AppendKeyFast(KTime time, float value) {
    ReserveKeys(m_keyCount + 1);
    if (AllocatedKeys() < m_keyCount + 1) {
        return -1;
    }
    const int position = m_keyCount++;
    // The slot may hold a removed key; the new key starts from a cleared one.
    KeyAt(position)->Assign(MakeStandardKey(time, value));
    EmptyHeldTime();
    ++m_updateCounter;
    return position;
}

int KFCurve::AddKeyAtCurrentValue(KTime time, int* index) {
    const KFCurveKey key = MakeStandardKey(time, Evaluate(time, index));
    return AddKey(time, key, index);
}

int KFCurve::InsertKey(KTime time, int* hint) {
    if (m_keyCount == 0) {
        AddKeyAtCurrentValue(time, hint);
        return 0;
    }
    bool exact = false;
    const int position = FindInsertPosition(time, hint, exact);
    if (exact) {
        return position;
    }
    const KFCurveKey& model = *KeyAt(position == 0 ? 0 : position - 1);
    const unsigned int interpolation = model.GetInterpolation();
    const unsigned int tangentMode = model.GetTangentMode();
    EvaluateAndHold(time, hint);
    int newIndex = position;
    KeyHeldValue(&newIndex, interpolation, tangentMode, false, true, m_heldTime, 0.0);
    return newIndex;
}

int KFCurve::SetKey(int index, const KFCurveKey& key) {
    if (!IsValidIndex(index)) {
        return 1;
    }
    EmptyHeldTime();
    const KTime time = key.GetTime();
    if ((index > 0 && KeyAt(index - 1)->GetTime() >= time) ||
        (index < m_keyCount - 1 && time >= KeyAt(index + 1)->GetTime())) {
        return 1;
    }
    KeyAt(index)->Assign(key);
    NotifyChange(kEventKey, index);
    return 0;
}

int KFCurve::RemoveKey(int index) {
    if (!IsValidIndex(index)) {
        return 1;
    }
    EmptyHeldTime();
    if (m_keyCount == 1) {
        m_value = KeyAt(0)->GetValue();
    }
    // The left side of the following key lives in the key being removed.
    const bool keyFollows = index < m_keyCount - 1;
    KFCurveSideTangent saved;
    if (keyFollows) {
        saved = GetLeftTangentInfo(index + 1);
    }
    MoveKeysDown(index, 1);
    --m_keyCount;
    if (keyFollows) {
        EventGathering gathering(*this);
        SetLeftTangentInfo(index, saved);
    }
    NotifyChange(kEventKey, index - 1);
    return 0;
}

bool KFCurve::RemoveKeys(int first, int last) {
    if (m_keyCount == 0 || !IsValidIndex(first) || !IsValidIndex(last)) {
        return false;
    }
    {
        EventGathering gathering(*this);
        EmptyHeldTime();
        const float firstValue = KeyAt(0)->GetValue();
        if (first == last) {
            RemoveKey(first);
        } else if (first == 0 && last == m_keyCount - 1) {
            ClearKeys();
        } else if (first < last) {
            const bool keyFollows = last < m_keyCount - 1;
            KFCurveSideTangent saved;
            if (keyFollows) {
                saved = GetLeftTangentInfo(last + 1);
            }
            const int removed = last - first + 1;
            MoveKeysDown(first, removed);
            m_keyCount -= removed;
            ReleasePagesAfter(m_keyCount);
            if (keyFollows) {
                SetLeftTangentInfo(first, saved);
            }
            NotifyChange(kEventKey, -1);
        }
        if (m_keyCount == 0) {
            SetValue(firstValue);
        }
    }
    DeliverGathered();
    return true;
}

double KFCurve::FindKeyIndex(KTime time, int* hint) {
    if (m_keyCount == 0) {
        return -1.0;
    }
    int* where = hint ? hint : &m_lastSearchIndex;
    const int start = std::clamp(*where, 0, m_keyCount - 1);
    const KTime startTime = KeyAt(start)->GetTime();

    auto fraction = [&](int lower) {
        const double span = (KeyAt(lower + 1)->GetTime() - KeyAt(lower)->GetTime()).GetSecondDouble();
        const double offset = (time - KeyAt(lower)->GetTime()).GetSecondDouble();
        return span > 0.0 ? offset / span : 0.0;
    };

    // The answer is the one a walk from the hint would give, found by a few steps near the hint
    // (constant time for times that advance slowly) and by halving beyond them, so that a search
    // never costs more than the logarithm of the key count.
    if (time < startTime) {
        // The last key at or before the time, below the start.
        int below = std::max(start - kNearSteps, 0);
        if (KeyAt(below)->GetTime() > time) {
            if (KeyAt(0)->GetTime() > time) {
                *where = 0;
                return -0.5;
            }
            below = LastKeyAtOrBefore(time, 0, below);
        } else {
            below = LastKeyAtOrBefore(time, below, start);
        }
        *where = below;
        return below + fraction(below);
    }
    if (time == startTime) {
        *where = start;
        return start;
    }
    // The first key at or after the time, above the start.
    if (KeyAt(m_keyCount - 1)->GetTime() < time) {
        *where = m_keyCount;
        return m_keyCount - 0.5;
    }
    int above = std::min(start + kNearSteps, m_keyCount - 1);
    above = KeyAt(above)->GetTime() >= time ? FirstKeyAtOrAfter(time, start, above)
                                            : FirstKeyAtOrAfter(time, above, m_keyCount - 1);
    *where = above;
    if (KeyAt(above)->GetTime() == time) {
        return above;
    }
    return (above - 1) + fraction(above - 1);
}

// Keys lo .. hi with key lo at or before the time and key hi after it: the last key at or before it.
int KFCurve::LastKeyAtOrBefore(KTime time, int lo, int hi) const {
    while (hi - lo > 1) {
        const int middle = lo + (hi - lo) / 2;
        if (KeyAt(middle)->GetTime() <= time) {
            lo = middle;
        } else {
            hi = middle;
        }
    }
    return lo;
}

// Keys lo .. hi with key lo before the time and key hi at or after it: the first key at or after it.
int KFCurve::FirstKeyAtOrAfter(KTime time, int lo, int hi) const {
    while (hi - lo > 1) {
        const int middle = lo + (hi - lo) / 2;
        if (KeyAt(middle)->GetTime() >= time) {
            hi = middle;
        } else {
            lo = middle;
        }
    }
    return hi;
}

// ---- held value --------------------------------------------------------------------------------

float KFCurve::EvaluateAndHold(KTime time, int* hint) {
    // The empty held time is the largest time itself: a time equal to it is only held when
    // something is held.
    if (HasHeldValue() && time == m_heldTime) {
        return m_heldValue;
    }
    const float value = Evaluate(time, hint);
    m_heldTime = time;
    m_heldValue = value;
    return value;
}

void KFCurve::SetHeldValue(KTime time, double value) {
    m_heldTime = time;
    m_heldValue = detail::ToFloat(value);
}

void KFCurve::ClearHeldValue() {
    EmptyHeldTime();
    m_heldValue = 0.0f;
}

int KFCurve::KeyHeldValue(int* index, unsigned int interpolation, unsigned int tangentMode, bool corner, bool replace,
                          KTime time, double tolerance) {
    // The steps notify as they go; the callbacks hear them together once the key is done.
    int result;
    {
        EventGathering gathering(*this);
        result = KeyHeldValueSteps(index, interpolation, tangentMode, corner, replace, time, tolerance);
    }
    DeliverGathered();
    return result;
}

int KFCurve::KeyHeldValueSteps(int* index, unsigned int interpolation, unsigned int tangentMode, bool corner,
                               bool replace, KTime time, double tolerance) {
    if (time.Get() != kEmptyHeldTime) {
        m_heldTime = time;
    }
    if (!HasHeldValue()) {
        return 1;
    }
    const KTime heldTime = m_heldTime;
    const float heldValue = m_heldValue;
    const bool cubic = (interpolation & KFCurveKey::kInterpolationMask) == KFCurveKey::kInterpolationCubic;
    const bool tcbRequest = cubic && tangentMode == KFCurveKey::kTangentTcb;
    const bool autoRequest = cubic && tangentMode == KFCurveKey::kTangentAuto;

    auto build = [&](KFCurveKey& key, bool withCorner) {
        if (tcbRequest) {
            key.SetTCB(heldTime, heldValue, 0.0f, corner ? -1.0f : 0.0f, 0.0f);
            return;
        }
        unsigned int mode = tangentMode;
        float rightBias = 0.0f;
        if (autoRequest && withCorner && corner) {
            mode = KFCurveKey::kTangentAutoBreak;
            rightBias = 100.0f;
        }
        key.Set(heldTime, heldValue, interpolation, mode, rightBias, 0.0f, KFCurveKey::kWeightedNone,
                KFCurveKey::kDefaultWeight, KFCurveKey::kDefaultWeight, 0.0f, 0.0f);
    };

    if (m_keyCount == 0) {
        KFCurveKey key;
        build(key, true);
        AddKey(heldTime, key, index);
        return 0;
    }

    // A key within the tolerance (in key-index units) is changed rather than a new one added.
    // Beyond half a key the tolerance could reach a key across a neighbour and break the time
    // order, so it is kept within [0, 0.5].
    if (!(tolerance >= 0.0)) {
        tolerance = 0.0;
    }
    tolerance = std::min(tolerance, 0.5);
    const double where = FindKeyIndex(heldTime);
    const int lo = static_cast<int>(std::floor(where + tolerance));
    const int hi = static_cast<int>(std::ceil(where - tolerance));
    int changed = -1;
    if (lo >= hi && lo >= 0 && lo < m_keyCount) {
        changed = lo;
    } else if (lo > hi && hi >= 0 && hi < m_keyCount) {
        changed = hi;
    }
    int lower = changed >= 0 ? changed - 1 : std::min(lo, hi);
    int upper = changed >= 0 ? changed + 1 : std::max(lo, hi);

    const bool hasLower = IsValidIndex(lower);
    const bool hasUpper = IsValidIndex(upper);
    KFCurveSideTangent lowerRight;
    KFCurveSideTangent upperLeft;
    if (hasLower) {
        lowerRight = GetRightTangentInfo(lower);
    }
    if (hasUpper) {
        upperLeft = GetLeftTangentInfo(upper);
    }

    KFCurveSideTangent newLeft;
    KFCurveSideTangent newRight;
    int keyIndex;
    if (changed < 0) {
        newLeft.m_derivative = GetLeftDerivativeAt(heldTime);
        newRight.m_derivative = GetRightDerivativeAt(heldTime);
        KFCurveKey key;
        build(key, true);
        keyIndex = AddKey(heldTime, key, nullptr);
        if (keyIndex < 0) {
            return 0;
        }
        if (hasUpper && upper >= keyIndex) {
            ++upper;  // the new key pushed it up
        }
    } else {
        keyIndex = changed;
        newLeft = GetLeftTangentInfo(keyIndex);
        newRight = GetRightTangentInfo(keyIndex);
        KFCurveKey& key = *KeyAt(keyIndex);
        if (replace) {
            build(key, false);
        } else {
            key.SetValue(heldValue);
            key.SetTime(heldTime);
        }
        NotifyChange(kEventKey, keyIndex);
    }
    if (index) {
        *index = keyIndex;
    }

    if (corner) {
        newLeft.m_derivative = 0.0f;
        newLeft.m_auto = 100.0f;
        newRight.m_derivative = 0.0f;
        newRight.m_auto = 100.0f;
        KFCurveKey& key = *KeyAt(keyIndex);
        if (key.GetInterpolation() == KFCurveKey::kInterpolationCubic) {
            if (tangentMode == KFCurveKey::kTangentAuto) {
                key.SetTangentMode(KFCurveKey::kTangentAutoBreak);
            } else if (tangentMode == KFCurveKey::kTangentUser) {
                key.SetTangentMode(KFCurveKey::kTangentUser);
            } else if (tangentMode == KFCurveKey::kTangentTcb) {
                key.SetTCB(key.GetTime(), key.GetValue(), 0.0f, -1.0f, 0.0f);
            }
        }
    }

    SetLeftTangentInfo(keyIndex, newLeft);
    SetRightTangentInfo(keyIndex, newRight);
    if (hasLower) {
        SetRightTangentInfo(lower, lowerRight);
    }
    if (hasUpper) {
        SetLeftTangentInfo(upper, upperLeft);
    }
    return 0;
}

// ---- copies ------------------------------------------------------------------------------------

void KFCurve::CopyFrom(const KFCurve& other, bool withKeys) {
    {
        EventGathering gathering(*this);
        if (!withKeys) {
            ClearKeys();
        }
        m_value = other.m_value;
        if (withKeys && &other != this) {
            const int count = other.m_keyCount;
            // Whole pages, as though every page were whole: slots the other's one page lacks
            // were never written, so they copy as cleared keys.
            ReserveKeys(std::max(count, std::min(other.AllocatedKeys(), kKeysPerPage)));
            const int copied = std::min(count, AllocatedKeys());
            for (int page = 0; copied > 0 && page <= (copied - 1) / kKeysPerPage; ++page) {
                const int theirs = std::min(kKeysPerPage, other.AllocatedKeys() - page * kKeysPerPage);
                const int mine = std::min(kKeysPerPage, AllocatedKeys() - page * kKeysPerPage);
                std::memcpy(static_cast<void*>(m_pages[page]), other.m_pages[page],
                            static_cast<std::size_t>(std::min(theirs, mine)) * sizeof(KFCurveKey));
                std::fill(m_pages[page] + std::min(theirs, mine), m_pages[page] + mine, KFCurveKey());
            }
            m_keyCount = copied;
            ++m_updateCounter;
        }
        std::memcpy(m_color, other.m_color, sizeof m_color);
        m_heldTime = other.m_heldTime;
        m_heldValue = other.m_heldValue;
        m_preExtrapolation = other.m_preExtrapolation;
        m_preExtrapolationCount = other.m_preExtrapolationCount;
        m_postExtrapolation = other.m_postExtrapolation;
        m_postExtrapolationCount = other.m_postExtrapolationCount;
        ++m_updateCounter;
        NotifyChange(kEventKey, -1);
    }
    DeliverGathered();
}

KFCurve* KFCurve::Copy(KTime start, KTime stop) const {
    KFCurve* copy = Create();
    if (!copy) {
        return nullptr;
    }
    if (IsWholeTimeLine(start, stop)) {
        copy->CopyFrom(*this, true);
    } else {
        copy->m_value = m_value;
        copy->m_heldTime = m_heldTime;
        copy->m_heldValue = m_heldValue;
        copy->m_updateCounter = m_updateCounter;
    }
    return copy;
}

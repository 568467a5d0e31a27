// Read options: the base option set with its callbacks, and the FBX reader's option set.
#include "reader/KStreamOptions.h"

#include <new>

#include "foundation/KClassId.h"
#include "scene/KFbxTakeInfo.h"

namespace {

// Holds the settings of a read: a base set of four callbacks, the FBX set with its flags, counts
// and owned take infos, and a set of numbered slots. The constructors of the first two run Reset,
// so a new set and a reset one start from the same values. Indexed access is range-checked
// throughout: a bad index makes a setter do nothing and a getter return 0, false, null or an empty
// string.
void NoStatus(int, const char*, float) {}

void* PassSixth(void*, void*, void*, void*, void*, void* sixth) { return sixth; }

}  // namespace

// While this constructor runs, the derived part does not exist yet, so no override could be
// reached. That is why KStreamOptionsFbx runs its own Reset once more.
KStreamOptions::KStreamOptions() { KStreamOptions::Reset(); }

KStreamOptions::~KStreamOptions() = default;

const KClassInfo* KStreamOptions::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KStreamOptions);
}

void KStreamOptions::Reset() {
    m_statusCallback = &NoStatus;
    for (ExtraCallback& callback : m_extraCallbacks) {
        callback = &PassSixth;
    }
}

KStreamOptionsFbx* KStreamOptionsFbx::Create() { return new (std::nothrow) KStreamOptionsFbx(); }

KStreamOptionsFbx::KStreamOptionsFbx()
    : m_sceneInfo(nullptr), m_passwordProtected(false), m_template(false), m_flags(), m_counts() {
    KStreamOptionsFbx::Reset();
}

KStreamOptionsFbx::~KStreamOptionsFbx() { ClearTakes(); }

const KClassInfo* KStreamOptionsFbx::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KStreamOptionsFbx);
}

void KStreamOptionsFbx::Reset() {
    KStreamOptions::Reset();
    ClearTakes();
    m_currentTakeName.Clear();
    m_sceneInfo = nullptr;
    m_passwordProtected = false;
    m_password.Clear();
    m_template = false;
    for (int i = 0; i < kFlagCount; ++i) {
        m_flags[i] = i <= ePivots;
    }
    for (int& count : m_counts) {
        count = 0;
    }
}

void KStreamOptionsFbx::SetFlag(int index, bool value) {
    if (index >= 0 && index < kFlagCount) {
        m_flags[index] = value;
    }
}

bool KStreamOptionsFbx::GetFlag(int index) const {
    return index >= 0 && index < kFlagCount && m_flags[index];
}

void KStreamOptionsFbx::SetInt(int index, int value) {
    if (index >= 0 && index < kCountCount) {
        m_counts[index] = value;
    }
}

int KStreamOptionsFbx::GetInt(int index) const {
    return index >= 0 && index < kCountCount ? m_counts[index] : 0;
}

KFbxTakeInfo* KStreamOptionsFbx::GetTakeInfo(int index) const {
    return index >= 0 && index < GetTakeCount() ? m_takes[static_cast<size_t>(index)].get() : nullptr;
}

bool KStreamOptionsFbx::AddTakeInfo(std::unique_ptr<KFbxTakeInfo> takeInfo) {
    if (!takeInfo) {
        return false;
    }
    try {
        // If the vector cannot grow, it stays as it was and takeInfo still owns the object, which
        // is then deleted on return.
        m_takes.push_back(std::move(takeInfo));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void KStreamOptionsFbx::ClearTakes() {
    while (!m_takes.empty()) {
        // Popping fixes the order of deletion, which vector::clear does not promise.
        m_takes.pop_back();
    }
}

// Slot 0 cannot be reached through At or the getters. Its m_int2 is 0, while slots 1 to 17 start
// with 1.
KStreamOptionsBase::KStreamOptionsBase() { m_slots[0].m_int2 = 0; }

KStreamOptionsBase::~KStreamOptionsBase() = default;

const KClassInfo* KStreamOptionsBase::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KStreamOptionsBase);
}

KStreamOptionsBase::Slot* KStreamOptionsBase::At(int index) {
    // Slot numbers are array indices as they stand, so 17 is the last of 18 elements. The setters
    // rely on the null to skip a bad index.
    return index >= 1 && index < kSlotCount ? &m_slots[index] : nullptr;
}

void KStreamOptionsBase::SetValue(int index, int value) {
    if (Slot* slot = At(index)) {
        slot->m_value = value;
    }
}

int KStreamOptionsBase::GetValue(int index) const {
    // The range test is repeated here because At is not const.
    return index >= 1 && index < kSlotCount ? m_slots[index].m_value : 0;
}

void KStreamOptionsBase::SetByte(int index, unsigned char value) {
    if (Slot* slot = At(index)) {
        slot->m_byte = value;
    }
}

void KStreamOptionsBase::SetInt1(int index, int value) {
    if (Slot* slot = At(index)) {
        slot->m_int1 = value;
    }
}

void KStreamOptionsBase::SetInt2(int index, int value) {
    if (Slot* slot = At(index)) {
        slot->m_int2 = value;
    }
}

void KStreamOptionsBase::SetLabel(int index, const char* text) {
    if (Slot* slot = At(index)) {
        slot->m_label = text;
    }
}

const char* KStreamOptionsBase::GetLabel(int index) const {
    return index >= 1 && index < kSlotCount ? m_slots[index].m_label.Buffer() : "";
}

void KStreamOptionsBase::SetLastInt(int index, int value) {
    if (Slot* slot = At(index)) {
        slot->m_last = value;
    }
}

void KStreamOptionsBase::SetTakeName(const char* text) {
    // The call is virtual, so a derived set that returns true gets its name stored by this same
    // code.
    if (AcceptsTakeName()) {
        m_takeName = text;
    }
}

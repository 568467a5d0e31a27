// KFbxControlSet: control links, effectors and auxiliary nodes, kept in step with the nodes' back-references.
#include "character/KFbxControlSet.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "character/KFbxCharacter.h"
#include "character/KFbxControlSetPlug.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPropertyRows.h"

namespace {

// Keeps one character's control links, effectors and auxiliary nodes in three sparse stores, and
// pairs each node held there with a record on the node, so that both sides know of the connection.
// Setters follow one pattern: check the number, get an entry, release the old node's record, store
// the value, then add the new node's record. An effector equal to its default is not held, and
// getters answer for an absent entry. SetFromPlug clears the set and refills it through these same
// setters, while ClearSlot empties a slot on this side only. An effector's number is its position
// in this table.
const char* const kEffectorNames[KFbxControlSet::kEffectorCount] = {
    "HipsEffector",           "LeftAnkleEffector",           "RightAnkleEffector",
    "LeftWristEffector",      "RightWristEffector",          "LeftKneeEffector",
    "RightKneeEffector",      "LeftElbowEffector",           "RightElbowEffector",
    "ChestOriginEffector",    "ChestEndEffector",            "LeftFootEffector",
    "RightFootEffector",      "LeftShoulderEffector",        "RightShoulderEffector",
    "HeadEffector",           "LeftHipEffector",             "RightHipEffector",
    "LeftHandEffector",       "RightHandEffector",           "LeftHandThumbEffector",
    "LeftHandIndexEffector",  "LeftHandMiddleEffector",      "LeftHandRingEffector",
    "LeftHandPinkyEffector",  "LeftHandExtraFingerEffector", "RightHandThumbEffector",
    "RightHandIndexEffector", "RightHandMiddleEffector",     "RightHandRingEffector",
    "RightHandPinkyEffector", "RightHandExtraFingerEffector", "LeftFootThumbEffector",
    "LeftFootIndexEffector",  "LeftFootMiddleEffector",      "LeftFootRingEffector",
    "LeftFootPinkyEffector",  "LeftFootExtraFingerEffector", "RightFootThumbEffector",
    "RightFootIndexEffector", "RightFootMiddleEffector",     "RightFootRingEffector",
    "RightFootPinkyEffector", "RightFootExtraFingerEffector",
};

bool IsLinkId(int id) { return id >= 0 && id < KFbxControlSet::kLinkCount; }
bool IsEffector(int number) { return number >= 0 && number < KFbxControlSet::kEffectorCount; }
// Auxiliary slots count from 1 for callers, while store keys and node records count from 0, hence
// the slot - 1 in the methods below.
bool IsAuxiliarySlot(int slot) { return slot >= 1 && slot <= KFbxControlSet::kAuxiliaryCount; }

// The node whose property set is `object`; null for anything else.
KFbxNode* NodeOf(KObject* object) {
    // The type check is what makes the downcast valid: a plug owned by some other kind of object
    // gives null.
    KFbxObject* owner = detail::OwnerOfPlug(object);
    return owner && owner->GetType() == KFbxObject::kTypeNode ? static_cast<KFbxNode*>(owner) : nullptr;
}

}  // namespace

// Overwrites the node pointer too, without removing the record the node has of this effector; that
// is left to the caller.
void KFbxControlSetEffector::Reset() { *this = KFbxControlSetEffector(); }

namespace {

// The effectors of a new control set: show on; the hips active in translation and rotation, the
// ankles also as candidates, the wrists in translation and as candidates; nothing else active.
constexpr std::array<KFbxControlSetEffector, KFbxControlSet::kEffectorCount> DefaultEffectors() {
    std::array<KFbxControlSetEffector, KFbxControlSet::kEffectorCount> effectors{};
    effectors[0].m_translationActive = effectors[0].m_rotationActive = 1;
    // The numbers here are positions in kEffectorNames: 1 and 2 are the ankles, 3 and 4 the
    // wrists. Reordering that table would give these flags to other effectors.
    for (std::size_t ankle = 1; ankle <= 2; ++ankle) {
        effectors[ankle].m_translationActive = effectors[ankle].m_rotationActive = 1;
        effectors[ankle].m_candidateTranslationActive = effectors[ankle].m_candidateRotationActive = 1;
    }
    for (std::size_t wrist = 3; wrist <= 4; ++wrist) {
        effectors[wrist].m_translationActive = effectors[wrist].m_candidateTranslationActive = 1;
    }
    return effectors;
}
// Built at compile time and shared by all control sets, which is why an unchanged effector needs
// no entry of its own.
constexpr std::array<KFbxControlSetEffector, KFbxControlSet::kEffectorCount> kDefaultEffectors = DefaultEffectors();

}  // namespace

KFbxControlSet::KFbxControlSet() = default;

// Does not check the range: callers test IsEffector first.
const KFbxControlSetEffector& KFbxControlSet::DefaultEffector(int number) {
    return kDefaultEffectors[static_cast<std::size_t>(number)];
}

// Nodes can outlive the set, so their records of it are removed before the stores go.
KFbxControlSet::~KFbxControlSet() { Reset(); }

// The four values must match those given to Hold, since they tell apart the records of a node used
// in several places.
void KFbxControlSet::Release(KFbxNode* node, int kind, int index, int subIndex) {
    if (node) {
        node->RemoveCharacterLink(m_owner, kind, index, subIndex);
    }
}

void KFbxControlSet::Hold(KFbxNode* node, int kind, int index, int subIndex) {
    if (node) {
        node->AddCharacterLink(m_owner, kind, index, subIndex);
    }
}

void KFbxControlSet::Reset() {
    m_type = 0;
    m_lockTransform = false;
    // A link with a node goes whole, its name included, after its record is removed from the node.
    m_lockPick = false;
    // A link without node keeps its name.
    m_links.DropIf([this](int id, const KFbxControlSetLink& link) {
        Release(link.m_node, KFbxCharacter::kRecordControlSetLink, id, 0);
        return link.m_node != nullptr;
    });
    for (const auto& held : m_effectors) {
        Release(held.m_value.m_node, KFbxCharacter::kRecordEffector, held.m_index, 0);
    }
    m_effectors.Clear();
    for (const auto& held : m_auxiliary) {
        // Undoes the key made in SetEffectorAux: with fourteen slots to an effector, key 30 is
        // effector 2 (30 / 14), zero-based slot 2 (30 % 14).
        Release(held.m_value, KFbxCharacter::kRecordEffectorAux, held.m_index / kAuxiliaryCount,
                held.m_index % kAuxiliaryCount);
    }
    m_auxiliary.Clear();
}

bool KFbxControlSet::SetControlSetLink(int id, const KFbxControlSetLink& link) {
    if (!IsLinkId(id)) {
        return false;
    }
    // A link is worth an entry when it has a node or a name; setting one with neither removes the
    // entry.
    const bool hold = link.m_node || !link.m_name.IsEmpty();
    KFbxControlSetLink* slot = m_links.Find(id);
    if (slot) {
        // Only an existing entry can have a node to release. When a new entry can't be had, the
        // method returns before anything has changed.
        Release(slot->m_node, KFbxCharacter::kRecordControlSetLink, id, 0);
    } else if (hold && !(slot = m_links.Hold(id))) {
        return false;
    }
    if (!hold) {
        m_links.Drop(id);
        return true;
    }
    *slot = link;
    Hold(link.m_node, KFbxCharacter::kRecordControlSetLink, id, 0);
    return true;
}

bool KFbxControlSet::GetControlSetLink(int id, KFbxControlSetLink* link) const {
    if (!IsLinkId(id) || !link) {
        return false;
    }
    // A link not held still succeeds and gives an empty link; false means a bad id or a null
    // output.
    const KFbxControlSetLink* held = m_links.Find(id);
    *link = held ? *held : KFbxControlSetLink();
    return true;
}

bool KFbxControlSet::SetEffector(int number, const KFbxControlSetEffector& effector) {
    if (!IsEffector(number)) {
        return false;
    }
    // Without a node the effector is reset: show on, flags off.
    const KFbxControlSetEffector value = effector.m_node ? effector : KFbxControlSetEffector();
    // True only for a value without node whose flags equal the default's. Clearing effector 5
    // qualifies and needs no entry; clearing effector 0 does not, as its default is active in
    // translation and rotation, so an entry must hold the flags that are off.
    const bool fresh = IsDefaultEffector(number, value);
    KFbxControlSetEffector* held = fresh ? m_effectors.Find(number) : m_effectors.Hold(number);
    if (!held && !fresh) {
        return false;  // no memory to hold it: nothing changed
    }
    if (held) {
        // Must come before the assignment, which overwrites the only pointer to the old node.
        Release(held->m_node, KFbxCharacter::kRecordEffector, number, 0);
        *held = value;
    }
    Hold(value.m_node, KFbxCharacter::kRecordEffector, number, 0);
    // Drops an existing entry that the new value has made equal to the default.
    DropEffectorIfDefault(number);
    return true;
}

bool KFbxControlSet::GetEffector(int number, KFbxControlSetEffector* effector) const {
    const KFbxControlSetEffector* held = IsEffector(number) ? m_effectors.Find(number) : nullptr;
    // An entry may exist just for its flags; without a node it counts as not set here, and the
    // output is left untouched. GetEffectorAt does return such an entry.
    if (!held || !held->m_node) {
        return false;
    }
    if (effector) {
        *effector = *held;
    }
    return true;
}

const KFbxControlSetEffector* KFbxControlSet::GetEffectorAt(int number) const {
    const KFbxControlSetEffector* held = IsEffector(number) ? m_effectors.Find(number) : nullptr;
    // Falls back to the shared default, so null means only that the number is out of range.
    return held ? held : IsEffector(number) ? &DefaultEffector(number) : nullptr;
}

bool KFbxControlSet::IsDefaultEffector(int number, const KFbxControlSetEffector& effector) {
    const KFbxControlSetEffector& fresh = DefaultEffector(number);
    return !effector.m_node && effector.m_show == fresh.m_show && effector.m_translationActive == fresh.m_translationActive &&
           effector.m_rotationActive == fresh.m_rotationActive &&
           effector.m_candidateTranslationActive == fresh.m_candidateTranslationActive &&
           effector.m_candidateRotationActive == fresh.m_candidateRotationActive;
}

// Dropping is invisible to GetEffectorAt, which answers with the same values from the default
// table.
void KFbxControlSet::DropEffectorIfDefault(int number) {
    const KFbxControlSetEffector* held = m_effectors.Find(number);
    if (held && IsDefaultEffector(number, *held)) {
        m_effectors.Drop(number);
    }
}

bool KFbxControlSet::SetEffectorAux(int number, KFbxNode* node, int slot) {
    if (!IsEffector(number) || !IsAuxiliarySlot(slot)) {
        return false;
    }
    // One integer key for effector and slot: effector 2, slot 3 gives 2 * 14 + 2 = 30. Reset
    // divides it back, so both must change together.
    const int key = number * kAuxiliaryCount + slot - 1;
    KFbxNode** stored = m_auxiliary.Find(key);
    if (stored) {
        Release(*stored, KFbxCharacter::kRecordEffectorAux, number, slot - 1);
    } else if (node && !(stored = m_auxiliary.Hold(key))) {
        return false;
    }
    // A null node empties the slot; for a slot already empty this succeeds too.
    if (!node) {
        m_auxiliary.Drop(key);
        return true;
    }
    *stored = node;
    Hold(node, KFbxCharacter::kRecordEffectorAux, number, slot - 1);
    return true;
}

KFbxNode* KFbxControlSet::GetEffectorAux(int number, int slot) const {
    if (!IsEffector(number) || !IsAuxiliarySlot(slot)) {
        return nullptr;
    }
    KFbxNode* const* stored = m_auxiliary.Find(number * kAuxiliaryCount + slot - 1);
    return stored ? *stored : nullptr;
}

void KFbxControlSet::SetFromPlug(KFbxControlSetPlug* plug) {
    // Runs before the plug is checked, so a null or incomplete plug leaves the set cleared.
    Reset();
    KFbxControlSetPlugProperties* properties = plug ? plug->GetProperties() : nullptr;
    if (!properties || !properties->IsComplete()) {
        return;
    }
    m_type = properties->GetControlSetType();
    m_useAxis = properties->GetUseAxis();
    // A list not made has no connection: its link or effector stays empty.
    for (int i = 0; i < KFbxControlSetPlugProperties::kLinkListCount; ++i) {
        KPropertyObjectList* list = properties->GetLinkList(i);
        KFbxControlSetLink link;
        if (list && list->GetCount() > 0) {
            link.m_node = NodeOf(list->GetAt(0));
        }
        // Called for an empty list as well: the link then has neither node nor name, which also
        // removes an entry that Reset kept for its name.
        SetControlSetLink(KFbxControlSetPlugProperties::GetLinkListId(i), link);
    }
    for (int number = 0; number < KFbxControlSetPlugProperties::kEffectorListCount; ++number) {
        KPropertyObjectList* list = properties->GetEffectorList(number);
        // The first node is the effector's, the next fourteen its auxiliary nodes.
        for (int k = 0; list && k < list->GetCount() && k <= kAuxiliaryCount; ++k) {
            KFbxNode* node = NodeOf(list->GetAt(k));
            if (k == 0) {
                // A new effector brings only the node, with its active flags off even for the
                // hips, ankles and wrists. Effectors whose list is absent or empty are not visited
                // and keep their defaults.
                KFbxControlSetEffector effector;
                effector.m_node = node;
                SetEffector(number, effector);
            } else {
                // The position in the list serves directly as the one-based slot: in a list of
                // three nodes, the second goes to slot 1 and the third to slot 2.
                SetEffectorAux(number, node, k);
            }
        }
    }
}

// Does not call Release, so the node's own record is left as it is. The arguments are those of the
// record, which makes subIndex zero-based, unlike the slot of SetEffectorAux.
void KFbxControlSet::ClearSlot(int kind, int index, int subIndex) {
    switch (kind) {
        case KFbxCharacter::kRecordControlSetLink:
            if (IsLinkId(index)) {
                // The link keeps its name; one without name is held no more.
                if (KFbxControlSetLink* held = m_links.Find(index)) {
                    held->m_node = nullptr;
                    if (held->m_name.IsEmpty()) {
                        m_links.Drop(index);
                    }
                }
            }
            break;
        case KFbxCharacter::kRecordEffector:
            if (KFbxControlSetEffector* held = IsEffector(index) ? m_effectors.Find(index) : nullptr) {
                held->m_node = nullptr;
                // The flags outlive the node: the entry stays if they differ from the default's.
                DropEffectorIfDefault(index);
            }
            break;
        case KFbxCharacter::kRecordEffectorAux:
            if (IsEffector(index) && subIndex >= 0 && subIndex < kAuxiliaryCount) {
                m_auxiliary.Drop(index * kAuxiliaryCount + subIndex);
            }
            break;
        default:
            break;
    }
}

const char* GetEffectorName(int number) { return IsEffector(number) ? kEffectorNames[number] : nullptr; }

// The match is exact and case-sensitive: "LeftAnkleEffector" gives 1, while a null or unknown name
// gives -1, which GetEffectorName answers with null.
int FindEffectorByName(const char* name) {
    if (!name) {
        return -1;
    }
    const auto* found = std::find_if(std::begin(kEffectorNames), std::end(kEffectorNames),
                                     [name](const char* effector) { return std::strcmp(effector, name) == 0; });
    return found == std::end(kEffectorNames) ? -1 : static_cast<int>(found - kEffectorNames);
}

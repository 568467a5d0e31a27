// KFbxControlSet: control links, effectors and auxiliary nodes, kept in step with the nodes' back-references.
#include "character/KFbxControlSet.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "character/KFbxCharacter.h"
#include "character/KFbxControlSetPlug.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPropertyRows.h"

namespace {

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
bool IsAuxiliarySlot(int slot) { return slot >= 1 && slot <= KFbxControlSet::kAuxiliaryCount; }

// The node whose property set is `object`; null for anything else.
KFbxNode* NodeOf(KObject* object) {
    KFbxObject* owner = detail::OwnerOfPlug(object);
    return owner && owner->GetType() == KFbxObject::kTypeNode ? static_cast<KFbxNode*>(owner) : nullptr;
}

}  // namespace

void KFbxControlSetLink::Reset() {
    m_node = nullptr;
    m_name = "";
}

void KFbxControlSetEffector::Reset() { *this = KFbxControlSetEffector(); }

KFbxControlSet::KFbxControlSet() { SetDefaultEffectorFlags(); }

KFbxControlSet::~KFbxControlSet() { Reset(); }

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

void KFbxControlSet::SetDefaultEffectorFlags() {
    m_effectors[0].m_translationActive = 1;
    m_effectors[0].m_rotationActive = 1;
    for (int ankle = 1; ankle <= 2; ++ankle) {
        m_effectors[ankle].m_translationActive = 1;
        m_effectors[ankle].m_rotationActive = 1;
        m_effectors[ankle].m_candidateTranslationActive = 1;
        m_effectors[ankle].m_candidateRotationActive = 1;
    }
    for (int wrist = 3; wrist <= 4; ++wrist) {
        m_effectors[wrist].m_translationActive = 1;
        m_effectors[wrist].m_candidateTranslationActive = 1;
    }
}

void KFbxControlSet::Reset() {
    m_type = 0;
    m_lockTransform = false;
    m_lockPick = false;
    // A link without node keeps its name.
    m_links.erase(std::remove_if(m_links.begin(), m_links.end(),
                                 [this](const HeldLink& held) {
                                     Release(held.m_link.m_node, KFbxCharacter::kRecordControlSetLink, held.m_id, 0);
                                     return held.m_link.m_node != nullptr;
                                 }),
                  m_links.end());
    for (int number = 0; number < kEffectorCount; ++number) {
        Release(m_effectors[number].m_node, KFbxCharacter::kRecordEffector, number, 0);
        m_effectors[number].Reset();
    }
    for (const HeldAuxiliary& held : m_auxiliary) {
        Release(held.m_node, KFbxCharacter::kRecordEffectorAux, held.m_key / kAuxiliaryCount, held.m_key % kAuxiliaryCount);
    }
    m_auxiliary.clear();
    SetDefaultEffectorFlags();
}

size_t KFbxControlSet::LinkPlace(int id) const {
    const auto at = std::lower_bound(m_links.begin(), m_links.end(), id,
                                     [](const HeldLink& held, int key) { return held.m_id < key; });
    return static_cast<size_t>(at - m_links.begin());
}

const KFbxControlSetLink* KFbxControlSet::FindLink(int id) const {
    const size_t at = LinkPlace(id);
    return at < m_links.size() && m_links[at].m_id == id ? &m_links[at].m_link : nullptr;
}

size_t KFbxControlSet::AuxiliaryPlace(int key) const {
    const auto at = std::lower_bound(m_auxiliary.begin(), m_auxiliary.end(), key,
                                     [](const HeldAuxiliary& held, int wanted) { return held.m_key < wanted; });
    return static_cast<size_t>(at - m_auxiliary.begin());
}

bool KFbxControlSet::SetControlSetLink(int id, const KFbxControlSetLink& link) {
    if (!IsLinkId(id)) {
        return false;
    }
    const size_t at = LinkPlace(id);
    const bool held = at < m_links.size() && m_links[at].m_id == id;
    const bool hold = link.m_node || !link.m_name.IsEmpty();
    if (hold && !held) {
        try {
            m_links.insert(m_links.begin() + static_cast<std::ptrdiff_t>(at), HeldLink{id, KFbxControlSetLink()});
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (held) {
        Release(m_links[at].m_link.m_node, KFbxCharacter::kRecordControlSetLink, id, 0);
    }
    if (!hold) {
        if (held) {
            m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return true;
    }
    m_links[at].m_link = link;
    Hold(link.m_node, KFbxCharacter::kRecordControlSetLink, id, 0);
    return true;
}

bool KFbxControlSet::GetControlSetLink(int id, KFbxControlSetLink* link) const {
    if (!IsLinkId(id) || !link) {
        return false;
    }
    const KFbxControlSetLink* held = FindLink(id);
    *link = held ? *held : KFbxControlSetLink();
    return true;
}

bool KFbxControlSet::SetEffector(int number, const KFbxControlSetEffector& effector) {
    if (!IsEffector(number)) {
        return false;
    }
    Release(m_effectors[number].m_node, KFbxCharacter::kRecordEffector, number, 0);
    if (!effector.m_node) {
        m_effectors[number].Reset();
        return true;
    }
    m_effectors[number] = effector;
    Hold(effector.m_node, KFbxCharacter::kRecordEffector, number, 0);
    return true;
}

bool KFbxControlSet::GetEffector(int number, KFbxControlSetEffector* effector) const {
    if (!IsEffector(number) || !m_effectors[number].m_node) {
        return false;
    }
    if (effector) {
        *effector = m_effectors[number];
    }
    return true;
}

const KFbxControlSetEffector* KFbxControlSet::GetEffectorAt(int number) const {
    return IsEffector(number) ? &m_effectors[number] : nullptr;
}

bool KFbxControlSet::SetEffectorAux(int number, KFbxNode* node, int slot) {
    if (!IsEffector(number) || !IsAuxiliarySlot(slot)) {
        return false;
    }
    const int key = number * kAuxiliaryCount + slot - 1;
    const size_t at = AuxiliaryPlace(key);
    const bool held = at < m_auxiliary.size() && m_auxiliary[at].m_key == key;
    if (node && !held) {
        try {
            m_auxiliary.insert(m_auxiliary.begin() + static_cast<std::ptrdiff_t>(at), HeldAuxiliary{key, nullptr});
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (held) {
        Release(m_auxiliary[at].m_node, KFbxCharacter::kRecordEffectorAux, number, slot - 1);
    }
    if (!node) {
        if (held) {
            m_auxiliary.erase(m_auxiliary.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return true;
    }
    m_auxiliary[at].m_node = node;
    Hold(node, KFbxCharacter::kRecordEffectorAux, number, slot - 1);
    return true;
}

KFbxNode* KFbxControlSet::GetEffectorAux(int number, int slot) const {
    if (!IsEffector(number) || !IsAuxiliarySlot(slot)) {
        return nullptr;
    }
    const int key = number * kAuxiliaryCount + slot - 1;
    const size_t at = AuxiliaryPlace(key);
    return at < m_auxiliary.size() && m_auxiliary[at].m_key == key ? m_auxiliary[at].m_node : nullptr;
}

void KFbxControlSet::SetFromPlug(KFbxControlSetPlug* plug) {
    Reset();
    KFbxControlSetPlugProperties* properties = plug ? plug->GetProperties() : nullptr;
    if (!properties || !properties->IsComplete()) {
        return;
    }
    m_type = properties->GetControlSetType();
    m_useAxis = properties->GetUseAxis();
    for (int i = 0; i < KFbxControlSetPlugProperties::kLinkListCount; ++i) {
        KPropertyObjectList* list = properties->GetLinkList(i);
        KFbxControlSetLink link;
        if (list->GetCount() > 0) {
            link.m_node = NodeOf(list->GetAt(0));
        }
        SetControlSetLink(static_cast<int>(list->GetTag()), link);
    }
    for (int i = 0; i < KFbxControlSetPlugProperties::kEffectorListCount; ++i) {
        KPropertyObjectList* list = properties->GetEffectorList(i);
        const int number = static_cast<int>(list->GetTag());
        // The first node is the effector's, the next fourteen its auxiliary nodes.
        for (int k = 0; k < list->GetCount() && k <= kAuxiliaryCount; ++k) {
            KFbxNode* node = NodeOf(list->GetAt(k));
            if (k == 0) {
                KFbxControlSetEffector effector;
                effector.m_node = node;
                SetEffector(number, effector);
            } else {
                SetEffectorAux(number, node, k);
            }
        }
    }
}

void KFbxControlSet::ClearSlot(int kind, int index, int subIndex) {
    switch (kind) {
        case KFbxCharacter::kRecordControlSetLink:
            if (IsLinkId(index)) {
                // The link keeps its name; one without name is held no more.
                const size_t at = LinkPlace(index);
                if (at < m_links.size() && m_links[at].m_id == index) {
                    m_links[at].m_link.m_node = nullptr;
                    if (m_links[at].m_link.m_name.IsEmpty()) {
                        m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(at));
                    }
                }
            }
            break;
        case KFbxCharacter::kRecordEffector:
            if (IsEffector(index)) {
                m_effectors[index].m_node = nullptr;
            }
            break;
        case KFbxCharacter::kRecordEffectorAux:
            if (IsEffector(index) && subIndex >= 0 && subIndex < kAuxiliaryCount) {
                const int key = index * kAuxiliaryCount + subIndex;
                const size_t at = AuxiliaryPlace(key);
                if (at < m_auxiliary.size() && m_auxiliary[at].m_key == key) {
                    m_auxiliary.erase(m_auxiliary.begin() + static_cast<std::ptrdiff_t>(at));
                }
            }
            break;
        default:
            break;
    }
}

const char* GetEffectorName(int number) { return IsEffector(number) ? kEffectorNames[number] : nullptr; }

int FindEffectorByName(const char* name) {
    if (!name) {
        return -1;
    }
    for (int i = 0; i < KFbxControlSet::kEffectorCount; ++i) {
        if (std::strcmp(kEffectorNames[i], name) == 0) {
            return i;
        }
    }
    return -1;
}

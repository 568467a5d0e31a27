// KFbxControlSet: the rig that drives a character: control nodes per link, effectors and auxiliary effector nodes.
#pragma once

#include "foundation/KSparseSlots.h"
#include "foundation/KString.h"

class KFbxCharacter;
class KFbxControlSetPlug;
class KFbxNode;

/// The control node of one link id: not owned.
struct KFbxControlSetLink {
    KFbxNode* m_node = nullptr;
    KString m_name;
};

/// One effector: its node (not owned), shown by default, every activity flag off. The flags
/// are bytes: files may carry any value.
struct KFbxControlSetEffector {
    KFbxNode* m_node = nullptr;
    unsigned char m_show = 1;
    unsigned char m_translationActive = 0;
    unsigned char m_rotationActive = 0;
    unsigned char m_candidateTranslationActive = 0;
    unsigned char m_candidateRotationActive = 0;

    /// Node null, show on, flags off.
    void Reset();
};

/// The control set of one character (which owns it): a control link per link id (0 to 190), 44
/// effectors and 14 auxiliary effector nodes per effector (slots 1 to 14). Nodes are not owned:
/// every node stored carries a back-reference record whose owner is the character (kind 1 link,
/// 2 effector, 3 auxiliary with sub-index slot - 1), by which a node destroyed first clears its
/// slot. Indices are checked: outside their range the operations answer false and change
/// nothing. Only the links and auxiliary nodes that are set are held: a rig names a few dozen of
/// the 191 links and 616 auxiliary slots.
class KFbxControlSet {
public:
    static constexpr int kLinkCount = 191;
    static constexpr int kEffectorCount = 44;
    static constexpr int kAuxiliaryCount = 14;

    /// Owner null, type 0, flags off, nothing stored, the default effector flags.
    KFbxControlSet();
    /// Reset: every node gets its record back.
    ~KFbxControlSet();

    KFbxControlSet(const KFbxControlSet&) = delete;
    KFbxControlSet& operator=(const KFbxControlSet&) = delete;

    /// Type 0, locks off; every stored node released (a link without node keeps its name);
    /// effectors reset and the defaults of effectors 0 to 4 restored. The use-axis flag stays.
    void Reset();

    void SetOwner(KFbxCharacter* owner) { m_owner = owner; }
    KFbxCharacter* GetOwner() const { return m_owner; }
    void SetType(int type) { m_type = type; }
    int GetType() const { return m_type; }
    void SetUseAxis(bool useAxis) { m_useAxis = useAxis; }
    bool GetUseAxis() const { return m_useAxis; }
    void SetLockTransform(bool lock) { m_lockTransform = lock; }
    bool GetLockTransform() const { return m_lockTransform; }
    void SetLockPick(bool lock) { m_lockPick = lock; }
    bool GetLockPick() const { return m_lockPick; }

    /// Stores `link` at `id`; a link without node and name resets the slot. False outside 0 to
    /// 190, and when memory for the link runs out (nothing changed).
    bool SetControlSetLink(int id, const KFbxControlSetLink& link);
    /// Copies the link out. False outside 0 to 190.
    bool GetControlSetLink(int id, KFbxControlSetLink* link) const;
    /// Stores `effector`; one without node resets it. False outside 0 to 43.
    bool SetEffector(int number, const KFbxControlSetEffector& effector);
    /// Copies the effector out (when `effector` is not null). False outside 0 to 43 and for an
    /// effector without node, whatever its flags.
    bool GetEffector(int number, KFbxControlSetEffector* effector) const;
    /// The effector as stored, node or not; null outside 0 to 43.
    const KFbxControlSetEffector* GetEffectorAt(int number) const;
    /// Stores `node` (null clears) in auxiliary `slot` of effector `number`. False for a number
    /// outside 0 to 43 or a slot outside 1 to 14, and when memory for the node runs out.
    bool SetEffectorAux(int number, KFbxNode* node, int slot);
    /// The node of auxiliary `slot`; null when empty or out of range.
    KFbxNode* GetEffectorAux(int number, int slot) const;

    /// Reset, then the plug's type, use axis, links and effectors: a link's node is the owner of
    /// the first set connected to its property; an effector's the owner of the first set
    /// connected to its property, its auxiliary nodes those of the 2nd to 15th (more are
    /// ignored). Connected objects that are not nodes' property sets count as no node. Null:
    /// only the reset.
    void SetFromPlug(KFbxControlSetPlug* plug);

    /// Nulls the slot a node's back-reference names, leaving the node's records alone: used
    /// while the node is destroyed. Records that name no slot are ignored.
    void ClearSlot(int kind, int index, int subIndex);

private:
    void Release(KFbxNode* node, int kind, int index, int subIndex);
    void Hold(KFbxNode* node, int kind, int index, int subIndex);
    // The effector `number` (0 to 43) of a new control set.
    static const KFbxControlSetEffector& DefaultEffector(int number);
    // Whether `effector` is effector `number` of a new control set.
    static bool IsDefaultEffector(int number, const KFbxControlSetEffector& effector);
    // Lets effector `number` go when it is a new control set's again.
    void DropEffectorIfDefault(int number);

    KFbxCharacter* m_owner = nullptr;
    int m_type = 0;
    bool m_useAxis = false;
    bool m_lockTransform = false;
    bool m_lockPick = false;
    // The links with a node or a name.
    KSparseSlots<KFbxControlSetLink> m_links;
    // The effectors unlike a new control set's: with a node, or flags of their own.
    KSparseSlots<KFbxControlSetEffector> m_effectors;
    // The auxiliary nodes set, at effector number times the slot count, plus slot - 1.
    KSparseSlots<KFbxNode*> m_auxiliary;
};

/// The effector's name ("HipsEffector" for 0); null outside 0 to 43.
const char* GetEffectorName(int number);
/// The number of the effector named exactly `name` (letter case counts); -1 when none.
int FindEffectorByName(const char* name);

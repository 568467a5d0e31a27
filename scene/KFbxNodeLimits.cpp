// KFbxNodeLimits: a node's translation, rotation and scaling limits, and their file accessor.
#include "scene/KFbxNodeLimits.h"

#include "scene/KFbxNode.h"

// Stores a node's per-axis limit switches and applies limit data read from a file to them. The
// accessor holds no limits of its own: each setter picks a block by kind through the shared limits
// object, or goes through that object to the node, and does nothing when either is null. Rotation
// is the special case, since parts of its state live on the node and must be written there as
// well.
void KFbxLimits::SetMinActive(bool x, bool y, bool z) {
    m_minActive[0] = x;
    m_minActive[1] = y;
    m_minActive[2] = z;
}

void KFbxLimits::GetMinActive(bool& x, bool& y, bool& z) const {
    x = m_minActive[0];
    y = m_minActive[1];
    z = m_minActive[2];
}

void KFbxLimits::SetMaxActive(bool x, bool y, bool z) {
    m_maxActive[0] = x;
    m_maxActive[1] = y;
    m_maxActive[2] = z;
}

void KFbxLimits::GetMaxActive(bool& x, bool& y, bool& z) const {
    x = m_maxActive[0];
    y = m_maxActive[1];
    z = m_maxActive[2];
}

// One set switch on one axis is enough: minimum X alone makes this true, which SetEnable relies
// on.
bool KFbxLimits::GetAnyActive() const {
    for (int i = 0; i < 3; ++i) {
        if (m_minActive[i] || m_maxActive[i]) {
            return true;
        }
    }
    return false;
}

KFbxNodeLimits::KFbxNodeLimits(KFbxNode* node)
    : m_node(node), m_translationActive(false), m_rotationActive(false), m_scalingActive(false) {
    // Brings the node's property into line with the fresh false flag, so a value of true set on
    // the node earlier is overwritten.
    if (m_node) {
        m_node->SetRotationActive(false);
    }
}

void KFbxNodeLimits::SetRotationLimitActive(bool active) {
    m_rotationActive = active;
    if (m_node) {
        m_node->SetRotationActive(active);
    }
}

// The array order must match the accessor's kind constants 0, 1 and 2. The range test comes before
// the indexing, so -1 or 3 gives null.
KFbxLimits* KFbxNodeLimits::GetBlock(int kind) {
    KFbxLimits* const blocks[] = {&m_translationLimits, &m_rotationLimits, &m_scalingLimits};
    return kind >= 0 && kind < 3 ? blocks[kind] : nullptr;
}

void KFbxLimitsAccessor::SetAuto(int kind, bool automatic) {
    if (!m_limits) {
        return;
    }
    if (kind == kTranslation) {
        m_limits->SetTranslationLimitActive(!automatic);
    } else if (kind == kScaling) {
        m_limits->SetScalingLimitActive(!automatic);
    } else if (kind == kRotation) {
        m_limits->SetRotationLimitActive(!automatic);
        // Going back to automatic leaves this node flag as it was; it is set here but not cleared.
        if (!automatic && Node()) {
            Node()->SetUseRotationSpaceForLimitOnly(0, true);
        }
    }
}

void KFbxLimitsAccessor::SetEnable(int kind, bool enable) {
    KFbxLimits* block = Block(kind);
    // A partly set block counts as enabled. With minimum X alone set, enabling changes nothing and
    // keeps that pattern, while disabling clears all six switches.
    if (block && block->GetAnyActive() != enable) {
        block->SetMinActive(enable, enable, enable);
        block->SetMaxActive(enable, enable, enable);
    }
}

void KFbxLimitsAccessor::SetDefault(int kind, const KFbxVector4& value) {
    if (kind == kRotation && Node()) {
        // The rotation block's minimum and maximum stay untouched. Without a node the branch below
        // gets null for rotation, so nothing is written at all.
        Node()->SetPreRotation(0, value);
    } else if (KFbxLimits* block = kind == kRotation ? nullptr : Block(kind)) {
        block->SetMin(value);
        block->SetMax(value);
    }
}

void KFbxLimitsAccessor::SetMin(int kind, const KFbxVector4& value) {
    if (KFbxLimits* block = Block(kind)) {
        block->SetMin(value);
    }
}

void KFbxLimitsAccessor::SetMax(int kind, const KFbxVector4& value) {
    if (KFbxLimits* block = Block(kind)) {
        block->SetMax(value);
    }
}

void KFbxLimitsAccessor::SetRotationType(int type) {
    if (Node()) {
        Node()->SetRotationOrder(0, type != 0 ? 0 : 6);
    }
}

void KFbxLimitsAccessor::SetRotationAxis(const KFbxVector4& axis) {
    if (Node()) {
        Node()->SetPostRotation(0, axis);
    }
}

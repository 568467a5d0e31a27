// KFbxNodeLimits: a node's translation, rotation and scaling limits, and their file accessor.
#pragma once

#include "foundation/KFbxVector4.h"

class KFbxNode;

/// One limit block: per-axis minimum and maximum switches and the minimum and maximum vectors.
/// A value: copies member by member and owns nothing.
class KFbxLimits {
public:
    void SetMinActive(bool x, bool y, bool z);
    void GetMinActive(bool& x, bool& y, bool& z) const;
    void SetMaxActive(bool x, bool y, bool z);
    void GetMaxActive(bool& x, bool& y, bool& z) const;
    /// Whether any of the six switches is set.
    bool GetAnyActive() const;
    void SetMin(const KFbxVector4& min) { m_min = min; }
    KFbxVector4 GetMin() const { return m_min; }
    void SetMax(const KFbxVector4& max) { m_max = max; }
    KFbxVector4 GetMax() const { return m_max; }

    bool m_minActive[3] = {false, false, false};
    bool m_maxActive[3] = {false, false, false};
    KFbxVector4 m_min{0.0, 0.0, 0.0, 0.0};
    KFbxVector4 m_max{0.0, 0.0, 0.0, 0.0};
};

/// A node's three limit blocks and their on/off flags. The rotation flag has a twin, the node's
/// "RotationActive" property, which every change of the flag writes. A value: a copy keeps the
/// limited node pointer and owns nothing.
class KFbxNodeLimits {
public:
    /// Blocks and flags at their defaults; a node given gets "RotationActive" false.
    explicit KFbxNodeLimits(KFbxNode* node);

    void SetTranslationLimitActive(bool active) { m_translationActive = active; }
    bool GetTranslationLimitActive() const { return m_translationActive; }
    /// Stores the flag and writes it into the limited node's "RotationActive", when there is
    /// a node.
    void SetRotationLimitActive(bool active);
    bool GetRotationLimitActive() const { return m_rotationActive; }
    void SetScalingLimitActive(bool active) { m_scalingActive = active; }
    bool GetScalingLimitActive() const { return m_scalingActive; }
    KFbxNode* GetLimitedNode() const { return m_node; }

    /// The block of a kind (0 translation, 1 rotation, 2 scaling); null for any other kind.
    KFbxLimits* GetBlock(int kind);

    KFbxLimits m_translationLimits;
    KFbxLimits m_rotationLimits;
    KFbxLimits m_scalingLimits;

private:
    // Which makes its limits when first asked for, bound to it without the constructor's write.
    friend class KFbxNode;

    KFbxNode* m_node;
    bool m_translationActive;
    bool m_rotationActive;
    bool m_scalingActive;
};

/// Applies an old file's "Limits" block to a node's limits. Every operation takes a kind (0
/// translation, 1 rotation, 2 scaling); any other kind does nothing. Operations that reach the
/// node's pivot set 0 do nothing for limits without a node.
class KFbxLimitsAccessor {
public:
    static constexpr int kTranslation = 0;
    static constexpr int kRotation = 1;
    static constexpr int kScaling = 2;

    /// Bound to `limits` (not owned); axis length 1.0.
    explicit KFbxLimitsAccessor(KFbxNodeLimits* limits) : m_limits(limits) {}

    /// The kind's on/off flag becomes `!automatic`; rotation not automatic also sets pivot set
    /// 0's rotation-space-for-limits-only flag.
    void SetAuto(int kind, bool automatic);
    /// All six switches take `enable` when it differs from whether any is set.
    void SetEnable(int kind, bool enable);
    /// Translation and scaling: min and max become `value`; rotation: pivot set 0's
    /// pre-rotation.
    void SetDefault(int kind, const KFbxVector4& value);
    void SetMin(int kind, const KFbxVector4& value);
    void SetMax(int kind, const KFbxVector4& value);
    /// Pivot set 0's rotation order: 0 ("Euler XYZ") for a non-zero type, 6 ("Spheric XYZ")
    /// for 0.
    void SetRotationType(int type);
    /// Files carry a rotation clamp type that nothing uses: taken and dropped.
    void SetRotationClampType(int) {}
    /// Pivot set 0's post-rotation.
    void SetRotationAxis(const KFbxVector4& axis);
    /// Kept in the accessor only.
    void SetAxisLength(double length) { m_axisLength = length; }
    double GetAxisLength() const { return m_axisLength; }

private:
    KFbxLimits* Block(int kind) const { return m_limits ? m_limits->GetBlock(kind) : nullptr; }
    KFbxNode* Node() const { return m_limits ? m_limits->GetLimitedNode() : nullptr; }

    KFbxNodeLimits* m_limits;
    double m_axisLength = 1.0;
};

// KFbxTakeNode: one object's tree of animation channels in one take.
#include "scene/KFbxTakeNode.h"

#include <cstring>
#include <initializer_list>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KDataType.h"

namespace {

const char* const kTakeNodeMessages[] = {"Curve not found"};

}  // namespace

void KFbxTakeNode::RootDeleter::operator()(KFCurveNode* node) const {
    if (node && node->IsReferenceOnly()) {
        // A reference-only node deletes none of its children: the structure nodes that belong
        // to the take node go here, the channels they point at stay with their owners.
        DeleteReferenceOnlyChildren(node);
    }
    delete node;
}

KFbxTakeNode::KFbxTakeNode(const char* name)
    : m_name(name),
      m_root(KFCurveNode::Create("Defaults", nullptr, 0, 0)),
      m_error(kTakeNodeMessages, 1) {}

KFbxTakeNode::KFbxTakeNode(const KFbxTakeNode& other)
    : m_name(other.m_name),
      m_root(other.GetRootCurveNode() ? other.GetRootCurveNode()->Clone(false) : nullptr),
      m_error(kTakeNodeMessages, 1) {}

KFbxTakeNode::KFbxTakeNode(const char* name, const KFbxPendingChannel* channels, int count, const float* values,
                           KFbxPendingChannelsOwner* owner)
    : m_name(name),
      m_error(kTakeNodeMessages, 1),
      m_pending(channels),
      m_pendingCount(count < kMaxPendingChannels ? count : kMaxPendingChannels),
      m_owner(owner) {
    int curves = 0;
    for (int i = 0; i < m_pendingCount; ++i) {
        curves = channels[i].m_value + 1 > curves ? channels[i].m_value + 1 : curves;
    }
    for (int i = 0; values && i < curves && i < kMaxPendingValues; ++i) {
        m_values[i] = values[i];
    }
}

void KFbxTakeNode::MakeChannels(KFCurveNode* root, const KFbxPendingChannel* channels, int count,
                                const float* values, KFCurveNode** made) {
    for (int i = 0; i < count; ++i) {
        const KFbxPendingChannel& entry = channels[i];
        made[i] = nullptr;
        KFCurveNode* parent = entry.m_parent < 0 ? root : made[entry.m_parent];
        if (!parent) {
            continue;
        }
        KFCurveNode* channel =
            KFCurveNode::Create(entry.m_name, entry.m_dataType ? entry.m_dataType() : nullptr, entry.m_layerType, 0);
        if (!channel) {
            continue;
        }
        if (entry.m_value >= 0) {
            KFCurve* curve = KFCurve::Create();
            if (!curve) {
                delete channel;
                continue;
            }
            curve->SetValue(values[entry.m_value]);
            curve->SetColor(entry.m_color);
            curve->ClearChange();
            channel->SetCurve(curve, false);
        }
        if (parent->Add(channel) < 0) {
            delete channel;
            continue;
        }
        made[i] = channel;
    }
}

void KFbxTakeNode::MakePendingChannels() const {
    KFCurveNode* root = KFCurveNode::Create("Defaults", nullptr, 0, 0);
    if (!root) {
        return;  // still pending: asked again, it tries again
    }
    m_root.reset(root);
    const KFbxPendingChannel* table = m_pending;
    m_pending = nullptr;
    KFCurveNode* made[kMaxPendingChannels];
    MakeChannels(root, table, m_pendingCount, m_values, made);
    if (m_owner) {
        m_owner->OnPendingChannelsMade(const_cast<KFbxTakeNode*>(this), made, m_pendingCount);
    }
}

int KFbxTakeNode::GetPendingChild(int entry, int index) const {
    for (int i = entry + 1; m_pending && i < m_pendingCount; ++i) {
        if (m_pending[i].m_parent == entry && index-- == 0) {
            return i;
        }
    }
    return -1;
}

int KFbxTakeNode::FindPending(const char* path) const {
    if (!m_pending || !path) {
        return -1;
    }
    // KFCurveNode::Find over the table: each segment is looked for depth-first below the last
    // channel found, children in order, the first that matches taken. In a depth-first table
    // the channels below one are the entries after it up to the first that is not.
    int current = -1;
    const char* segment = path;
    for (;;) {
        const char* slash = std::strchr(segment, '/');
        const size_t length = slash ? static_cast<size_t>(slash - segment) : std::strlen(segment);
        int end = m_pendingCount;
        for (int i = current + 1; current >= 0 && i < m_pendingCount; ++i) {
            int up = m_pending[i].m_parent;
            while (up > current) {
                up = m_pending[up].m_parent;
            }
            if (up != current) {
                end = i;
                break;
            }
        }
        // Names differ in their first letter (ASCII case ignored) but for the one-letter
        // segments that match transform channels by data type.
        const unsigned char first = static_cast<unsigned char>(length > 0 ? segment[0] : 0);
        const unsigned char folded = first >= 'A' && first <= 'Z' ? static_cast<unsigned char>(first - 'A' + 'a') : first;
        int found = -1;
        for (int i = current + 1; i < end; ++i) {
            const KFbxPendingChannel& entry = m_pending[i];
            const unsigned char own = static_cast<unsigned char>(entry.m_name[0]);
            const unsigned char ownFolded = own >= 'A' && own <= 'Z' ? static_cast<unsigned char>(own - 'A' + 'a') : own;
            const bool byType = length == 1 && entry.m_dataType;
            if ((ownFolded == folded || byType) &&
                KFCurveNode::MatchesSegment(entry.m_name, byType ? entry.m_dataType() : nullptr, segment, length)) {
                found = i;
                break;
            }
        }
        if (found < 0 || !slash) {
            return found;
        }
        current = found;
        segment = slash + 1;
    }
}

KFbxTakeNode::~KFbxTakeNode() = default;

void KFbxTakeNode::DeleteReferenceOnlyChildren(KFCurveNode* node) {
    for (int i = node->GetCount() - 1; i >= 0; --i) {
        KFCurveNode* child = node->Get(i);
        if (child && child->IsReferenceOnly()) {
            DeleteReferenceOnlyChildren(child);
            node->Delete(i);
        }
    }
}

KFCurveNode* KFbxTakeNode::FindChannel(const char* level1, const char* level2) {
    KFCurveNode* channel = GetRootCurveNode();
    for (const char* level : {level1, level2}) {
        if (channel && level) {
            channel = channel->Find(level);
        }
    }
    if (!channel) {
        m_error.SetErrorCode(kCurveNotFound);
    }
    return channel;
}

KFCurve* KFbxTakeNode::CurveOf(const KFCurveNode* channel) {
    KFCurve* curve = channel ? channel->GetCurve() : nullptr;
    if (!curve) {
        m_error.SetErrorCode(kCurveNotFound);
    }
    return curve;
}

KFCurve* KFbxTakeNode::FindCurve(const char* level1, const char* level2, const char* level3) {
    KFCurveNode* channel = FindChannel(level1, level2);
    if (channel && level3) {
        channel = channel->Find(level3);
    }
    return CurveOf(channel);
}

KFCurve* KFbxTakeNode::FindCurveByDataType(const char* level1, const char* level2,
                                           const KDataType* dataType) {
    KFCurveNode* channel = FindChannel(level1, level2);
    if (channel && dataType) {
        channel = channel->FindRecursiveByDataType(dataType);
    }
    return CurveOf(channel);
}

KFCurve* KFbxTakeNode::GetIKReachTranslation() {
    return FindCurveByDataType(nullptr, nullptr, KDataType::FindByName("IK Reach Translation"));
}

KFCurve* KFbxTakeNode::GetIKReachRotation() {
    return FindCurveByDataType(nullptr, nullptr, KDataType::FindByName("IK Reach Rotation"));
}

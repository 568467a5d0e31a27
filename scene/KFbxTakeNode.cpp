// KFbxTakeNode: one object's tree of animation channels in one take.
#include "scene/KFbxTakeNode.h"

#include <initializer_list>
#include <utility>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KDataType.h"
#include "scene/KFbxTakeNodeContainer.h"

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
    : m_root(other.m_root ? other.m_root->Clone(false) : nullptr), m_error(kTakeNodeMessages, 1), m_maker(other.m_maker) {
    // An unmade tree is not made for a copy: its maker makes the copy, unnamed so that nothing binds.
    if (m_maker) {
        MakeChannels(other.m_owner);
        m_maker = nullptr;
    }
    m_name = other.m_name;
}

KFbxTakeNode::KFbxTakeNode(const char* name, KFbxLateChannels* maker)
    : m_name(name), m_error(kTakeNodeMessages, 1), m_maker(maker) {}

void KFbxTakeNode::SetName(const char* name) {
    m_name = name;
    if (m_owner) {
        m_owner->IndexTakeNodes();
    }
}

void KFbxTakeNode::MakeChannels(KFbxTakeNodeContainer* owner) const {
    m_root.reset(KFCurveNode::Create("Defaults", nullptr, 0, 0));
    if (KFbxLateChannels* maker = m_root ? std::exchange(m_maker, nullptr) : nullptr) {
        auto* self = const_cast<KFbxTakeNode*>(this);
        maker->CreateFirstChannels(self);
        if (owner) {
            owner->MakeOwedChannels(self);  // after the first channels, as they would have been made
        }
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

bool KFbxTakeNode::FollowsUnmade(const KProperty* property, const char* channel) const {
    return m_maker && property &&
           (m_maker->FollowFirstChannel(property, channel) || (m_owner && m_owner->FollowOwedChannel(property, channel)));
}

bool KFbxTakeNode::ReadUnmadeValue(const char* level1, const char* level2, const char* level3, float& value) const {
    // A channel named alone that none of the first channels answers: the container's owed one.
    return m_maker && (m_maker->FirstChannelValue(level1, level2, level3, value) ||
                       (!level1 && !level2 && level3 && m_owner && m_owner->OwesChannels() &&
                        !m_maker->MayFindFirstChannel(level3) && m_owner->ReadOwedValue(level3, value)));
}

KFCurveNode* KFbxTakeNode::FindChannel(const char* level1, const char* level2, const char* next) {
    // The first level given is searched below the root.
    const char* first = level1 ? level1 : level2 ? level2 : next;
    KFCurveNode* channel = first && MissesUnmade(first) ? nullptr : GetRootCurveNode();
    for (const char* level : {level1, level2}) {
        if (channel && level) {
            channel = channel->Find(level);
        }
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
    KFCurveNode* channel = FindChannel(level1, level2, level3);
    if (channel && level3) {
        channel = channel->Find(level3);
    }
    return CurveOf(channel);
}

KFCurve* KFbxTakeNode::FindCurveByDataType(const char* level1, const char* level2,
                                           const KDataType* dataType) {
    KFCurveNode* channel = FindChannel(level1, level2, nullptr);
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

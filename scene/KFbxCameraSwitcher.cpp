// KFbxCameraSwitcher: the attribute of a scene's "Camera Switcher" node: which camera is active.
#include "scene/KFbxCameraSwitcher.h"

#include <new>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPropertyRows.h"
#include "scene/KFbxTakeNode.h"

namespace {

const char* const kChannel = "Camera Index";

}  // namespace

KFbxCameraSwitcher::~KFbxCameraSwitcher() {
    DetachFromNode();
    m_names.DisposeAllLastFirst();
}

void KFbxCameraSwitcher::AddChannels(KFbxTakeNode* takeNode) {
    KFCurveNode* root = takeNode ? takeNode->GetRootCurveNode() : nullptr;
    KFCurveNode* channel = root ? root->FindOrCreate(kChannel, true) : nullptr;
    if (KFCurve* curve = channel ? channel->GetCurve() : nullptr) {
        curve->SetValue(1.0f);
    }
}

void KFbxCameraSwitcher::RemoveChannels(KFbxTakeNode* takeNode) {
    detail::DeleteChannel(takeNode ? takeNode->GetRootCurveNode() : nullptr, kChannel);
}

void KFbxCameraSwitcher::SetDefaultCameraIndex(int index) {
    if (KFCurve* curve = GetDefaultTakeCurve(kChannel)) {
        curve->SetValue(static_cast<float>(index));
    }
}

int KFbxCameraSwitcher::GetDefaultCameraIndex() const {
    KFCurve* curve = GetDefaultTakeCurve(kChannel);
    return curve ? static_cast<int>(curve->GetValue()) : 0;
}

int KFbxCameraSwitcher::AddCameraName(const char* name) {
    KString* copy = new (std::nothrow) KString(name ? name : "");
    if (!copy || !m_names.Add(copy)) {
        delete copy;
        return -1;
    }
    return m_names.GetCount() - 1;
}

const char* KFbxCameraSwitcher::GetCameraName(int index) const {
    const KString* name = m_names.Get(index);
    return name ? name->Buffer() : nullptr;
}

// KFbxGlobalCameraSettings: a scene's seven producer cameras, default camera and viewing mode.
#include "scene/KFbxGlobalCameraSettings.h"

#include <cstring>

#include "scene/KFbxCamera.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"

namespace {

const char* const kCameraSettingsMessages[] = {"Null parameter.", "Unknown camera name."};

struct ProducerView {
    const char* m_name;
    int m_projection;
    double m_near;
    double m_far;
    KFbxVector4 m_position;
    KFbxVector4 m_up;
};
const ProducerView kViews[KFbxGlobalCameraSettings::kViewCount] = {
    {"Producer Perspective", KFbxCamera::kPerspective, 10.0, 4000.0, {0.0, 71.3, 287.5, 1.0}, {0.0, 1.0, 0.0, 1.0}},
    {"Producer Top", KFbxCamera::kOrthographic, 1.0, 30000.0, {0.0, 4000.0, 0.0, 1.0}, {0.0, 0.0, -1.0, 1.0}},
    {"Producer Bottom", KFbxCamera::kOrthographic, 1.0, 30000.0, {0.0, -4000.0, 0.0, 1.0}, {0.0, 0.0, -1.0, 1.0}},
    {"Producer Front", KFbxCamera::kOrthographic, 1.0, 30000.0, {0.0, 0.0, 4000.0, 1.0}, {0.0, 1.0, 0.0, 1.0}},
    {"Producer Back", KFbxCamera::kOrthographic, 1.0, 30000.0, {0.0, 0.0, -4000.0, 1.0}, {0.0, 1.0, 0.0, 1.0}},
    {"Producer Right", KFbxCamera::kOrthographic, 1.0, 30000.0, {4000.0, 0.0, 0.0, 1.0}, {0.0, 1.0, 0.0, 1.0}},
    {"Producer Left", KFbxCamera::kOrthographic, 1.0, 30000.0, {-4000.0, 0.0, 0.0, 1.0}, {0.0, 1.0, 0.0, 1.0}},
};

}  // namespace

KFbxGlobalCameraSettings::KFbxGlobalCameraSettings(KFbxManager* manager, KFbxScene* scene)
    : m_manager(manager), m_scene(scene), m_defaultCamera(""), m_error(kCameraSettingsMessages, 2) {
    if (manager) {
        for (int i = 0; i < kViewCount; ++i) {
            m_cameras[i] = manager->CreateCamera();
        }
        for (int i = 0; i < kViewCount; ++i) {
            m_nodes[i] = manager->CreateNode(kViews[i].m_name);
            if (m_nodes[i] && m_cameras[i]) {
                m_nodes[i]->SetNodeAttribute(m_cameras[i]);
            }
        }
    }
    RestoreDefaultSettings();
}

KFbxGlobalCameraSettings::~KFbxGlobalCameraSettings() {
    for (int i = 0; i < kViewCount; ++i) {
        if (m_manager && m_nodes[i]) {
            m_manager->DestroyNode(m_nodes[i], true);
        }
        m_nodes[i] = nullptr;
        m_cameras[i] = nullptr;
    }
}

KFbxNode* KFbxGlobalCameraSettings::GetProducerNode(int view) const {
    return view >= 0 && view < kViewCount ? m_nodes[view] : nullptr;
}

void KFbxGlobalCameraSettings::RestoreDefaultSettings() {
    m_defaultCamera = kViews[kPerspective].m_name;
    m_viewingMode = 0;
    for (int i = 0; i < kViewCount; ++i) {
        KFbxCamera* camera = m_cameras[i];
        if (!camera) {
            continue;
        }
        // The view's position at once: placing a node is dear.
        camera->SetDefaults(kViews[i].m_position);
        // On the gate SetDefaults leaves, before the planes.
        camera->SetAngleOfView(40.0);
        camera->SetProjectionType(kViews[i].m_projection);
        camera->SetNearPlane(kViews[i].m_near);
        camera->SetFarPlane(kViews[i].m_far);
        camera->SetUpVector(kViews[i].m_up);
    }
}

bool KFbxGlobalCameraSettings::SetDefaultCamera(const char* name) {
    if (!name) {
        m_error.SetErrorCode(kNullParameter);
        return false;
    }
    bool known = std::strcmp(name, "Camera Switcher") == 0;
    for (int i = 0; i < kViewCount && !known; ++i) {
        known = std::strcmp(name, kViews[i].m_name) == 0;
    }
    if (!known) {
        KFbxNode* root = m_scene ? m_scene->GetRootNode() : nullptr;
        known = root && root->FindChild(name, true, false);
    }
    if (!known) {
        m_error.SetErrorCode(kUnknownCameraName);
        return false;
    }
    m_defaultCamera = name;
    return true;
}

void KFbxGlobalCameraSettings::CopyProducerCamera(const KString& name, const KFbxCamera* camera) {
    if (name.IsEmpty() || !camera) {
        return;
    }
    const View order[] = {kPerspective, kTop, kFront, kBack, kRight, kLeft, kBottom};
    for (View view : order) {
        if (name == kViews[view].m_name) {
            if (m_cameras[view]) {
                m_cameras[view]->Copy(camera);
            }
            return;
        }
    }
}

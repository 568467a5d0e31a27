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
    // The seven cameras, then the node of each, carrying it: outside the scene's hierarchy. A new
    // camera holds its defaults already: only what tells the views apart is set; once a node
    // carries it, its position and the field of view its channels took.
    m_defaultCamera = kViews[kPerspective].m_name;
    for (int view = 0; manager && view < kViewCount; ++view) {
        KFbxCamera* camera = manager->CreateCamera();
        m_producers[view].m_camera = camera;
        if (camera) {
            SetViewValues(view, camera);
        }
    }
    for (int view = 0; manager && view < kViewCount; ++view) {
        Producer& producer = m_producers[view];
        producer.m_node = manager->CreateNode(kViews[view].m_name);
        if (producer.m_node && producer.m_camera) {
            // Placed first, the node's search for the channels of its push meets no attribute yet.
            producer.m_node->SetLclTranslation(kViews[view].m_position);
            producer.m_node->SetNodeAttribute(producer.m_camera);
            producer.m_camera->SetFieldOfViewDefaults();
        }
    }
}

KFbxGlobalCameraSettings::~KFbxGlobalCameraSettings() {
    for (const Producer& producer : m_producers) {
        if (m_manager && producer.m_node) {
            m_manager->DestroyNode(producer.m_node, true);
        }
    }
}

KFbxNode* KFbxGlobalCameraSettings::GetProducerNode(int view) const {
    return view >= 0 && view < kViewCount ? m_producers[view].m_node : nullptr;
}

const KFbxCamera* KFbxGlobalCameraSettings::GetProducerToRead(int view) const {
    return view >= 0 && view < kViewCount ? m_producers[view].m_camera : nullptr;
}

void KFbxGlobalCameraSettings::RestoreDefaultSettings() {
    m_defaultCamera = kViews[kPerspective].m_name;
    m_viewingMode = 0;
    for (int i = 0; i < kViewCount; ++i) {
        RestoreView(i, m_producers[i].m_camera);
    }
}

void KFbxGlobalCameraSettings::RestoreView(int view, KFbxCamera* camera) const {
    if (!camera) {
        return;
    }
    // The view's position at once: placing a node is dear.
    camera->SetDefaults(kViews[view].m_position);
    SetViewValues(view, camera);
}

void KFbxGlobalCameraSettings::SetViewValues(int view, KFbxCamera* camera) {
    // On the gate the defaults leave, before the planes.
    camera->SetAngleOfView(40.0);
    // The near plane first: the far plane then ends as given, whatever the planes were.
    camera->SetProjectionType(kViews[view].m_projection);
    camera->SetNearPlane(kViews[view].m_near);
    camera->SetFarPlane(kViews[view].m_far);
    camera->SetUpVector(kViews[view].m_up);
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
    for (int view = 0; view < kViewCount; ++view) {
        if (name == kViews[view].m_name) {
            if (KFbxCamera* producer = m_producers[view].m_camera) {
                producer->Copy(camera);
            }
            return;
        }
    }
}

// KFbxCharacterPose: the private scene's making, resetting and one-time release.
#include "character/KFbxCharacterPose.h"

#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"

KFbxCharacterPose::KFbxCharacterPose(KFbxManager* manager, const char* name) : KFbxObject(manager, name) {
    m_scene = manager ? manager->CreateScene() : nullptr;
    m_initialised = Init();
}

KFbxCharacterPose::~KFbxCharacterPose() {
    KFbxManager* manager = GetManager();
    // Only a scene the manager still lists is ours to end: a manager that went through its
    // scene list first has ended it already.
    if (m_scene && manager) {
        for (int i = 0; i < manager->GetSceneCount(); ++i) {
            if (manager->GetScene(i) == m_scene) {
                manager->DestroyScene(m_scene, true);
                break;
            }
        }
    }
    m_scene = nullptr;
}

bool KFbxCharacterPose::IsComplete() const { return m_scene && m_initialised; }

bool KFbxCharacterPose::Init() {
    if (!m_scene) {
        return false;
    }
    m_scene->Clear();
    return m_scene->CreateCharacter("PoseCharacter") >= 0;
}

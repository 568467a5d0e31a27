// KFbxCharacterPose: a posed character kept as a private scene of its own.
#pragma once

#include "scene/KFbxObject.h"

class KFbxScene;

/// A character pose, made by the scene ("Pose::" names). It has the manager make a private
/// scene holding one character "PoseCharacter", into which a reader may import a whole posed
/// character, and has the manager destroy that scene, with its node tree, when it goes. The
/// scene stays in the manager's scene list meanwhile; a private scene the manager already let
/// go is not destroyed twice.
class KFbxCharacterPose : public KFbxObject {
public:
    /// Makes the private scene and runs Init; IsComplete tells whether both worked.
    KFbxCharacterPose(KFbxManager* manager, const char* name);
    ~KFbxCharacterPose() override;

    bool IsComplete() const;

    int GetType() const override { return kTypeCharacterPose; }

    /// Clears the private scene and makes in it the one character "PoseCharacter". False
    /// without a scene or when the character cannot be made.
    bool Init();

    /// The private scene; null when it could not be made.
    KFbxScene* GetCharacterPoseScene() const { return m_scene; }

private:
    KFbxScene* m_scene = nullptr;
    bool m_initialised = false;
};

// The factory by which the character layer above the scene gives scenes their characters.
#pragma once

class KFbxManager;
class KFbxObject;
class KFbxTakeNodeContainer;

namespace detail {

/// The objects of the character layer that a scene makes and owns: characters and control-set
/// plugs (take-node containers) and character poses (scene objects). That layer sits above the
/// scene and installs this table; the scene never includes it. Without a table (or with a null
/// entry) the scene's matching Create operations answer -1.
///
/// Each function gets the scene's manager and the full name, prefix included, and answers a
/// new object or null when memory runs out. The scene ends what it made with
/// KFbxObject::Destroy and delete. Install the table from a static initialiser of the file
/// that defines the character; it must outlive every scene.
struct CharacterFactory {
    KFbxTakeNodeContainer* (*m_newCharacter)(KFbxManager* manager, const char* fullName);
    KFbxTakeNodeContainer* (*m_newControlSetPlug)(KFbxManager* manager, const char* fullName);
    KFbxObject* (*m_newCharacterPose)(KFbxManager* manager, const char* fullName);
};

/// Installs `factory` (null removes it); returns the one it replaces.
const CharacterFactory* SetCharacterFactory(const CharacterFactory* factory);

}  // namespace detail

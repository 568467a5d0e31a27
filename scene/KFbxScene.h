// KFbxScene: what a file is read into: hierarchy, content lists, takes, settings, meta-data.
#pragma once

#include <memory>

#include "foundation/KArray.h"
#include "foundation/KError.h"
#include "foundation/KString.h"
#include "scene/KFbxGlobalCameraSettings.h"
#include "scene/KFbxGlobalLightSettings.h"
#include "scene/KFbxGlobalTimeSettings.h"
#include "scene/KFbxTakeInfo.h"
#include "scene/KOwnedPointerList.h"

class KFbxDeformer;
class KFbxGenericNode;
class KFbxManager;
class KFbxNode;
class KFbxObject;
class KFbxPose;
class KFbxSceneInfo;
class KFbxSceneLists;
class KFbxTakeNodeContainer;

/// A scene: its lists (root node "RootNode" and everything attached), a hidden "Camera
/// Switcher" node outside the hierarchy, the characters, control-set plugs and character poses
/// it owns, the poses it uses, the light, camera and time settings, the takes of its file and
/// the current take, and the scene information. Made and deleted by the manager only; the
/// nodes, scene information and poses stay the manager's.
///
/// Characters, control-set plugs and character poses come from the character layer through
/// its factory (KFbxCharacterFactory.h); without it their Create operations answer -1. A read
/// scene is completed by FillMaterialLayers, FillTextureLayers, ConvertDeformersToClusters
/// and DestroyAllDeformers, in that order.
///
/// The only error: code 0 from SetCurrentTake, with the message "Not all nodes have a take
/// node called " and the name.
class KFbxScene {
public:
    static constexpr int kTakeError = 0;

    /// The lists with their root, the camera switcher node (invisible, shading mode 1, with a
    /// camera switcher), the three settings with their defaults. Incomplete (IsComplete
    /// false) when memory did not allow the root or the switcher node.
    explicit KFbxScene(KFbxManager* manager);
    /// The lists go (no node is destroyed), the camera switcher node is destroyed with its
    /// subtree, the scene information through the manager, the characters, plugs and character
    /// poses, the settings (and the producer cameras), the take information.
    ~KFbxScene();
    KFbxScene(const KFbxScene&) = delete;
    KFbxScene& operator=(const KFbxScene&) = delete;

    bool IsComplete() const;
    /// Empties the scene for a new reading: the root's children destroyed, extra take nodes
    /// of the root and the switcher removed, the switcher reset, the scene information
    /// destroyed, characters, plugs, character poses and generic nodes destroyed, poses
    /// forgotten, settings restored, current take and take information emptied. Materials,
    /// textures, videos and deformers stay.
    void Clear();

    KFbxManager* GetManager() const { return m_manager; }
    KFbxSceneLists* GetSceneLists() const { return m_lists.get(); }
    KFbxNode* GetRootNode() const;
    KFbxNode* GetCameraSwitcher() const { return m_cameraSwitcher; }
    /// Destroys the current switcher node with its subtree and keeps `node`. The node already
    /// held changes nothing (true); null is refused (false), since every scene has one.
    bool SetCameraSwitcher(KFbxNode* node);

    int GetGenericNodeCount() const;
    /// Null (the lists' code 3) out of range.
    KFbxGenericNode* GetGenericNode(int index);
    /// Joins this scene's lists; false for null.
    bool AddGenericNode(KFbxGenericNode* genericNode);
    /// Leaves its lists; false for null.
    bool RemoveGenericNode(KFbxGenericNode* genericNode);
    /// Lists a deformer (reference-counted); false for null.
    bool AddDeformer(KFbxDeformer* deformer);

    int GetCharacterCount() const { return m_characters.GetCount(); }
    /// Null out of range.
    KFbxTakeNodeContainer* GetCharacter(int index) const { return m_characters.Get(index); }
    /// A character named "Constraint::" and the name, appended; its index. -1 without the
    /// character layer or when memory runs out.
    int CreateCharacter(const char* name);
    int GetControlSetPlugCount() const { return m_controlSetPlugs.GetCount(); }
    KFbxTakeNodeContainer* GetControlSetPlug(int index) const { return m_controlSetPlugs.Get(index); }
    /// A plug named "ControlSetPlug::" and the name; as CreateCharacter.
    int CreateControlSetPlug(const char* name);
    int GetCharacterPoseCount() const { return m_characterPoses.GetCount(); }
    KFbxObject* GetCharacterPose(int index) const { return m_characterPoses.Get(index); }
    /// A character pose named "Pose::" and the name; as CreateCharacter.
    int CreateCharacterPose(const char* name);
    /// Removes and destroys it; nothing out of range.
    void DestroyCharacterPose(int index) { m_characterPoses.DisposeAt(index); }

    int GetPoseCount() const { return m_poses.GetCount(); }
    /// Null out of range.
    KFbxPose* GetPose(int index) const;
    /// False for null or a pose already held (or when memory runs out).
    bool AddPose(KFbxPose* pose);
    /// Forgets the pose, which stays with the manager; false when not held.
    bool RemovePose(const KFbxPose* pose);

    KFbxSceneInfo* GetSceneInfo() const { return m_sceneInfo; }
    /// Keeps the pointer; the previous one stays with the manager.
    void SetSceneInfo(KFbxSceneInfo* sceneInfo) { m_sceneInfo = sceneInfo; }
    KFbxGlobalLightSettings& GetGlobalLightSettings() { return m_lightSettings; }
    KFbxGlobalCameraSettings& GetGlobalCameraSettings() { return *m_cameraSettings; }
    KFbxGlobalTimeSettings& GetGlobalTimeSettings() { return m_timeSettings; }

    /// Stores the name, then asks the switcher node, every listed node, texture, material and
    /// generic node to make its take node of that name current (those without one fall back to
    /// "Default"). False, with code 0, when one lacked it.
    bool SetCurrentTake(const char* name);
    const char* GetCurrentTakeName() const { return m_currentTake.Buffer(); }
    /// Completes the material (texture) elements of every listed geometry node's layers from
    /// the materials (textures) connected to the node, in connection order (see
    /// detail::FillFromConnections). False when memory ran out on some element.
    bool FillMaterialLayers();
    bool FillTextureLayers();
    /// For every listed skin, every geometry node its set is connected to and every cluster
    /// deformer connected to the skin's set: a cluster made through the manager with the
    /// deformer's data, linked to the first node connected to the deformer's set, with the
    /// first node of its "SrcModelReference" as associate model, added to the geometry. A skin
    /// on two geometries gives each its own clusters. The number of listed skins; -1 when
    /// memory did not allow every cluster.
    int ConvertDeformersToClusters();
    /// Every listed deformer, cluster deformers first, leaves the lists whatever its count and
    /// is destroyed through the manager.
    void DestroyAllDeformers();

    /// Empties `names` (deleting its texts) and fills it with the distinct take-node names of
    /// the same objects, "Default" first; the caller owns the new texts.
    void FillTakeNameArray(KArray<KString*>& names);
    /// Whether some object has a take node named as the take information.
    bool HasTakeNodeNamed(const KFbxTakeInfo& takeInfo);
    /// False when no object has a take node of that name; otherwise the take information of
    /// that name is overwritten or a copy appended (false when memory runs out).
    bool SetTakeInfo(const KFbxTakeInfo& takeInfo);
    /// Appends a copy without checking the name, as a reader records a file's takes. False
    /// when memory runs out.
    bool AddTakeInfo(const KFbxTakeInfo& takeInfo);
    /// The first take information of that name; null when none or for null.
    KFbxTakeInfo* GetTakeInfo(const char* name) const;
    int GetTakeInfoCount() const { return m_takeInfos.GetCount(); }
    KFbxTakeInfo* GetTakeInfoByIndex(int index) const { return m_takeInfos.Get(index); }

    KError& GetError() { return m_error; }

private:
    static void DestroyObject(KFbxObject* object);
    static void DestroyContainer(KFbxTakeNodeContainer* container);
    // The scene information destroyed, characters, plugs and character poses destroyed,
    // poses forgotten: the part that Clear and the destructor share.
    void DestroyInfoAndCharacters();
    // The switcher node to its initial state; nothing without one.
    void ResetCameraSwitcher();
    // Calls `visit` with every object that holds take nodes, in the order takes are asked.
    template <typename Visit>
    void ForEachAnimatedObject(Visit visit);
    // Makes an object named `prefix` and `name` through the factory function `make` and keeps
    // it; its index, -1 without `make` or when memory runs out.
    template <typename T, typename New>
    int CreateOwned(detail::KOwnedPointerList<T>& list, New make, const char* prefix, const char* name);

    KFbxManager* m_manager;
    detail::KOwnedPointerList<KFbxTakeNodeContainer> m_characters;
    detail::KOwnedPointerList<KFbxTakeNodeContainer> m_controlSetPlugs;
    detail::KOwnedPointerList<KFbxObject> m_characterPoses;
    // Held, not owned: a pose stays with the manager when the scene forgets it.
    detail::KPointerList<KFbxPose> m_poses;
    KString m_currentTake;
    detail::KOwnedPointerList<KFbxTakeInfo> m_takeInfos;
    KError m_error;
    std::unique_ptr<KFbxSceneLists> m_lists;
    KFbxNode* m_cameraSwitcher = nullptr;
    KFbxGlobalLightSettings m_lightSettings;
    std::unique_ptr<KFbxGlobalCameraSettings> m_cameraSettings;
    KFbxGlobalTimeSettings m_timeSettings;
    KFbxSceneInfo* m_sceneInfo = nullptr;
};

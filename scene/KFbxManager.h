// KFbxManager: the factory and owner of every scene object, and a user of the library services.
#pragma once

#include "foundation/KError.h"
#include "foundation/KFlatMap.h"
#include "foundation/KString.h"
#include "scene/KFbxUserProperty.h"
#include "scene/KOwnedPointerList.h"

class KFbxCamera;
class KFbxCameraSwitcher;
class KFbxCluster;
class KFbxDeformer;
class KFbxExporter;
class KFbxGenericNode;
class KFbxMaterial;
class KFbxMesh;
class KFbxNurb;
class KFbxPatch;
class KFbxTexture;
class KFbxVideo;
class KFbxLight;
class KFbxScene;
class KFbxSceneInfo;
class KFbxThumbnail;
class KFbxImageHandlerRegistry;
class KFbxImporter;
class KFbxMarker;
class KFbxNode;
class KFbxNodeAttribute;
class KFbxNull;
class KFbxObject;
class KFbxOpticalReference;
class KFbxPose;
class KFbxShape;
class KFbxSkeleton;
class KFbxUserProperty;
class KProperty;

/// A record holding one address: a manager's NewPointerHolder gives one holding the manager.
struct KPointerHolder {
    void* m_pointer;
};

/// Every user of the scene library starts here. The manager creates scene objects, keeps each
/// in the list of its kind (creation order), destroys one on request, finds them by name, and
/// destroys everything still listed when it is deleted. Nothing else deletes a listed object.
///
/// New operations (virtual) only construct: null when memory runs out or a required argument
/// is missing. Create operations call them and list the result; an object that cannot be
/// listed for lack of memory is destroyed and null returned. Destroy and Find operations
/// record code 0 "Object not found" in the manager's error when the object is not listed or
/// nothing matches, and answer false or null. Importers, exporters and image handler registries
/// come from the reading layer above the scene (KFbxIOFactory.h): without it they are null.
///
/// The library's services run from program start to exit; every manager counts itself as one
/// more user, so creating and deleting managers neither starts nor stops them.
class KFbxManager {
public:
    /// Error codes.
    static constexpr int kObjectNotFound = 0;

    /// A new manager; null when memory runs out or the library's services cannot be started.
    static KFbxManager* Create();

    /// Empty lists, no error; counts the manager as a user of the library's services.
    KFbxManager();
    /// Destroys every listed object (DestroyAllObjects), then stops counting as a user.
    virtual ~KFbxManager();

    KFbxManager(const KFbxManager&) = delete;
    KFbxManager& operator=(const KFbxManager&) = delete;

    // ---- New operations: construct only; the caller of a New owns what it gets --------------

    /// A scene bound to this manager (with its root, switcher and producer camera nodes made and
    /// listed here); null when memory runs out.
    virtual KFbxScene* NewScene();
    /// A node of that full name (no prefix added); null when memory runs out.
    virtual KFbxNode* NewNode(const char* fullName);
    /// Attributes made with this manager as creator; null when memory runs out.
    virtual KFbxNull* NewNull();
    virtual KFbxMarker* NewMarker();
    virtual KFbxCamera* NewCamera();
    virtual KFbxLight* NewLight();
    virtual KFbxSkeleton* NewSkeleton();
    virtual KFbxOpticalReference* NewOpticalMarker();
    virtual KFbxMesh* NewMesh();
    virtual KFbxNurb* NewNurb();
    virtual KFbxPatch* NewPatch();
    /// A geometry shape; null when memory runs out.
    virtual KFbxShape* NewShape();

    /// A user property wrapping `property`; null for null.
    virtual KFbxUserProperty* NewUserPropertyFromProperty(KProperty* property);
    /// A user property from a definition (type by TypeOfName of `typeName`); null for a null
    /// name or label.
    virtual KFbxUserProperty* NewUserProperty(const char* name, const char* typeName, const char* label);
    /// A generic node of that full name (no prefix added); null for a null name.
    virtual KFbxGenericNode* NewGenericNode(const char* name);
    virtual KFbxThumbnail* NewThumbnail();
    /// A material, texture or video named with its prefix ("Material::", "Texture::",
    /// "Video::") before the part of `name` after its first "::"; null for a null name or
    /// when memory runs out.
    virtual KFbxMaterial* NewMaterial(const char* name);
    virtual KFbxTexture* NewTexture(const char* name);
    virtual KFbxVideo* NewVideo(const char* name);
    virtual KFbxSceneInfo* NewSceneInfo();
    /// A cluster with its defaults; null when memory runs out.
    virtual KFbxCluster* NewCluster();
    /// A pose of that full name (no prefix added), a bind pose when `bindPose` is set, else a
    /// rest pose; null for a null name or when memory runs out.
    virtual KFbxPose* NewPose(const char* fullName, bool bindPose);
    /// A deformer of that full name (no prefix added), a cluster deformer for the type name
    /// "Cluster" in any letter case, else a skin; null for a null name or type name or when
    /// memory runs out.
    virtual KFbxDeformer* NewDeformer(const char* fullName, const char* typeName);
    /// A record holding this manager's address; the caller owns it.
    virtual KPointerHolder* NewPointerHolder();
    /// A new image handler registry; the caller owns it. Null without the reading layer.
    virtual KFbxImageHandlerRegistry* NewImageHandlerRegistry();
    /// A new exporter; the caller owns it. Null without the reading layer.
    virtual KFbxExporter* NewExporter();
    /// A new importer bound to this manager. Null without the reading layer.
    virtual KFbxImporter* NewImporter();

    // ---- Destroy and Find --------------------------------------------------------------------

    /// Unlists and deletes the scene (its lists go, its nodes stay); with `destroyRoot` its
    /// root node's subtree is destroyed afterwards and its result returned. Not listed:
    /// "Object not found", false.
    virtual bool DestroyScene(KFbxScene* scene, bool destroyRoot = false);
    /// Unlists the node; with `recursive` its whole subtree and the attributes there go too
    /// (one node at a time, no recursion); then the node is cut from every connection and
    /// deleted. Not listed: "Object not found", false. False also when a part failed.
    virtual bool DestroyNode(KFbxNode* node, bool recursive = false);
    /// Detaches the attribute from its node (its channels leave the node's take nodes), then
    /// deletes it. Not listed: "Object not found", false.
    virtual bool DestroyNodeAttribute(KFbxNodeAttribute* attribute);
    /// As DestroyNodeAttribute, for shapes.
    virtual bool DestroyShape(KFbxShape* shape);
    /// The `matchIndex`-th node (0 the first) whose full name is MakeObjectName("Model::",
    /// name); none: "Object not found", null.
    virtual KFbxNode* FindNode(const char* name, int matchIndex = 0);

    /// Unlist and delete. Not listed: "Object not found", false.
    virtual bool DestroyGenericNode(KFbxGenericNode* genericNode);
    virtual bool DestroyThumbnail(KFbxThumbnail* thumbnail);
    /// Its property set is cut from every connection first.
    virtual bool DestroyMaterial(KFbxMaterial* material);
    virtual bool DestroyTexture(KFbxTexture* texture);
    virtual bool DestroyVideo(KFbxVideo* video);
    /// The `matchIndex`-th listed object (0 the first) whose full name is the prefixed
    /// `name`; none: "Object not found", null.
    virtual KFbxMaterial* FindMaterial(const char* name, int matchIndex = 0);
    virtual KFbxTexture* FindTexture(const char* name, int matchIndex = 0);
    virtual KFbxVideo* FindVideo(const char* name, int matchIndex = 0);
    virtual bool DestroySceneInfo(KFbxSceneInfo* sceneInfo);
    /// The first generic node whose full name is `name` exactly; none: "Object not found",
    /// null.
    virtual KFbxGenericNode* FindGenericNode(const char* name);

    /// Unlist and delete; a cluster leaves the geometry that holds it, a pose every scene's
    /// poses, a deformer every scene's lists, the last two after their sets' connections are
    /// cut. Not listed: "Object not found", false.
    virtual bool DestroyCluster(KFbxCluster* cluster);
    virtual bool DestroyPose(KFbxPose* pose);
    virtual bool DestroyDeformer(KFbxDeformer* deformer);
    /// The first pose whose full name is `name` exactly; none: "Object not found", null.
    virtual KFbxPose* FindPose(const char* name);

    /// Unlists and deletes a user property. Not listed: "Object not found", false.
    virtual bool DestroyUserProperty(KFbxUserProperty* userProperty);
    /// The first listed user property named `name`; null (no error recorded) when none or for
    /// null.
    virtual KFbxUserProperty* FindUserProperty(const char* name);
    /// Destroys every listed object, list by list in a fixed order, until every list is empty.
    virtual void DestroyAllObjects();

    // ---- Create operations: New, then listed --------------------------------------------------

    KFbxScene* CreateScene();
    /// A node named "Model::" and the part of `name` after its first "::".
    KFbxNode* CreateNode(const char* name);
    KFbxNull* CreateNull();
    KFbxMarker* CreateMarker();
    KFbxCamera* CreateCamera();
    KFbxLight* CreateLight();
    KFbxCameraSwitcher* CreateCameraSwitcher();
    KFbxSkeleton* CreateSkeleton();
    KFbxOpticalReference* CreateOpticalMarker();
    KFbxShape* CreateShape();
    /// A mesh, NURBS surface or patch, listed with the node attributes.
    KFbxMesh* CreateMesh();
    KFbxNurb* CreateNurb();
    KFbxPatch* CreatePatch();
    /// A generic node named `name` as given; null for null.
    KFbxGenericNode* CreateGenericNode(const char* name);
    KFbxThumbnail* CreateThumbnail();
    KFbxMaterial* CreateMaterial(const char* name);
    KFbxTexture* CreateTexture(const char* name);
    KFbxVideo* CreateVideo(const char* name);
    KFbxSceneInfo* CreateSceneInfo();
    KFbxCluster* CreateCluster();
    /// A pose named "Pose::" and the part of `name` after its first "::".
    KFbxPose* CreatePose(const char* name, bool bindPose);
    /// A deformer named DeformerPrefix(`typeName`) and the part of `name` after its first
    /// "::"; null for a null type name.
    KFbxDeformer* CreateDeformer(const char* name, const char* typeName);

    /// Takes every reference to `object` out of the scene layer without destroying it: its
    /// entries in every scene's lists (and in the lists its nodes reach), a pose's place in
    /// every scene's poses, and a material's or texture's uses in the layers of every listed
    /// geometry and shape, which become null. Every destruction of such an object goes
    /// through it; a caller that drops an object from the scene for good uses it too.
    void PurgeObject(const KFbxObject* object);
    /// Destroys each of `objects` (each given once) in turn, the materials as DestroyMaterial and
    /// the textures as DestroyTexture do (objects of other kinds are passed over), with one walk
    /// over the layers of the geometries and shapes for all of them: one destruction after
    /// another would walk them for each. For a caller that destroys many at once, as the merge
    /// of duplicates does.
    void DestroyMaterialsAndTextures(KFbxObject* const* objects, int count);

    KFbxUserProperty* CreateUserProperty(const char* name, const char* typeName, const char* label);
    KFbxUserProperty* CreateUserPropertyFromProperty(KProperty* property);
    KFbxImporter* CreateImporter();
    /// Unlists and deletes an importer. Not listed: "Object not found", false.
    bool DestroyImporter(KFbxImporter* importer);
    /// A new registry kept (and deleted) by the manager; the media reader asks the kept ones,
    /// in order, to convert images. Null without the reading layer.
    KFbxImageHandlerRegistry* CreateImageHandlerRegistry();
    /// Unlists and deletes a registry. Not listed: "Object not found", false.
    bool DestroyImageHandlerRegistry(KFbxImageHandlerRegistry* registry);

    // ---- Lists --------------------------------------------------------------------------------

    int GetSceneCount() const { return m_scenes.GetCount(); }
    KFbxScene* GetScene(int index) const { return m_scenes.Get(index); }
    int GetNodeCount() const { return m_nodes.GetCount(); }
    /// Node and attribute lists hold a scene's producer cameras and their nodes, made with the
    /// scene (KFbxGlobalCameraSettings). Null out of range.
    KFbxNode* GetNode(int index) const;
    int GetNodeAttributeCount() const { return m_nodeAttributes.GetCount(); }
    KFbxNodeAttribute* GetNodeAttribute(int index) const;
    int GetShapeCount() const { return m_shapes.GetCount(); }
    KFbxShape* GetShape(int index) const { return m_shapes.Get(index); }

    int GetGenericNodeCount() const { return m_genericNodes.GetCount(); }
    KFbxGenericNode* GetGenericNode(int index) const { return m_genericNodes.Get(index); }
    int GetMaterialCount() const { return m_materials.GetCount(); }
    KFbxMaterial* GetMaterial(int index) const { return m_materials.Get(index); }
    int GetTextureCount() const { return m_textures.GetCount(); }
    KFbxTexture* GetTexture(int index) const { return m_textures.Get(index); }
    int GetVideoCount() const { return m_videos.GetCount(); }
    KFbxVideo* GetVideo(int index) const { return m_videos.Get(index); }
    int GetThumbnailCount() const { return m_thumbnails.GetCount(); }
    KFbxThumbnail* GetThumbnail(int index) const { return m_thumbnails.Get(index); }
    int GetSceneInfoCount() const { return m_sceneInfos.GetCount(); }
    KFbxSceneInfo* GetSceneInfo(int index) const { return m_sceneInfos.Get(index); }
    int GetUserPropertyCount() const { return m_userProperties.GetCount(); }
    KFbxUserProperty* GetUserProperty(int index) const { return m_userProperties.Get(index); }
    int GetClusterCount() const { return m_clusters.GetCount(); }
    KFbxCluster* GetCluster(int index) const { return m_clusters.Get(index); }
    int GetPoseCount() const { return m_poses.GetCount(); }
    KFbxPose* GetPose(int index) const { return m_poses.Get(index); }
    int GetDeformerCount() const { return m_deformers.GetCount(); }
    KFbxDeformer* GetDeformer(int index) const { return m_deformers.Get(index); }
    int GetImporterCount() const { return m_importers.GetCount(); }
    /// The kept image handler registries (none unless one was created), in creation order.
    int GetImageHandlerRegistryCount() const { return m_imageHandlerRegistries.GetCount(); }
    KFbxImageHandlerRegistry* GetImageHandlerRegistry(int index) const {
        return m_imageHandlerRegistries.Get(index);
    }

    KError& GetError() { return m_error; }

    // ---- Names --------------------------------------------------------------------------------

    /// `prefix` followed by the part of `name` after its first "::" (all of it when it has none),
    /// "Name" when that part is empty; a null or empty prefix adds nothing.
    static KString MakeObjectName(const char* prefix, const char* name);
    /// "SubDeformer::" for the type name "Cluster" in any letter case, else "Deformer::".
    static const char* DeformerPrefix(const char* typeName);

private:

    // Lists a new object (under its own type for the caller): null stays null; an object the
    // list cannot take is disposed of.
    template <typename List, typename T>
    static T* Keep(List& list, T* object) {
        return list.Add(object) ? object : nullptr;
    }
    // Unlists and disposes of `object`; not listed: "Object not found", false.
    template <typename List, typename T>
    bool DestroyListed(List& list, T* object) {
        if (!list.Dispose(object)) {
            m_error.SetErrorCode(kObjectNotFound);
            return false;
        }
        return true;
    }

    // The `matchIndex`-th listed object (0 the first) that `match` accepts; null when the list
    // ends first. Finds by name record "Object not found" themselves where theirs do.
    template <typename T, typename Match>
    static T* FindListed(const detail::KOwnedPointerList<T>& list, Match match, int matchIndex) {
        for (int i = 0; i < list.GetCount(); ++i) {
            T* object = list.Get(i);
            if (match(object) && matchIndex-- == 0) {
                return object;
            }
        }
        return nullptr;
    }

    // Every use of the objects `forget` names in the layers of the listed geometries and
    // shapes becomes null.
    template <typename Forget>
    void ForgetInLayers(Forget forget);

    // The disposal of each kind that is not a plain delete.
    template <typename T>
    static void DestroyThenDelete(T* object);  // nodes and generic nodes
    // Materials, textures, videos, poses and deformers: purged, Destroy (connections cut),
    // then delete.
    template <typename T>
    static void DestroyAndDelete(T* object);
    // The first listed object whose full name is `name` exactly, or "Object not found".
    template <typename T>
    T* FindByExactName(const detail::KOwnedPointerList<T>& list, const char* name);
    // The `matchIndex`-th listed object of that prefixed full name, or "Object not found".
    template <typename T>
    T* FindByFullName(const detail::KOwnedPointerList<T>& list, const char* prefix, const char* name,
                      int matchIndex);
    template <typename T>
    static void DeleteAttribute(T* attribute);  // attributes and shapes
    // A new attribute or node kept only when fully built.
    template <typename T>
    static T* Complete(T* object);
    // Marks the property sets of every listed object as ending together (KObject::EndTogether),
    // when nothing outside them can hear their ends.
    void EndTogether();
    static void DeleteImporter(KFbxImporter* importer);
    static void DeleteImageHandlerRegistry(KFbxImageHandlerRegistry* registry);

    // One list per kind. DestroyAllObjects empties them in the order of its table; a kind added
    // later is a list here, its disposal above (none for a plain delete) and its row in that
    // table; its Create, Destroy and Find are one-line uses of Keep, DestroyListed and FindListed.
    detail::KOwnedPointerList<KFbxScene> m_scenes;
    detail::KOwnedPointerList<KFbxNodeAttribute> m_nodeAttributes;
    detail::KOwnedPointerList<KFbxNode> m_nodes;
    detail::KOwnedPointerList<KFbxShape> m_shapes;
    // Listing a run's user property makes it: the list changes under const look-ups as they
    // come, with the same answers. Objects list their first user properties here as runs.
    friend class KFbxObject;
    mutable detail::KUserPropertyList m_userProperties;
    detail::KOwnedPointerList<KFbxGenericNode> m_genericNodes;
    detail::KOwnedPointerList<KFbxThumbnail> m_thumbnails;
    detail::KOwnedPointerList<KFbxMaterial> m_materials;
    detail::KOwnedPointerList<KFbxTexture> m_textures;
    detail::KOwnedPointerList<KFbxVideo> m_videos;
    detail::KOwnedPointerList<KFbxSceneInfo> m_sceneInfos;
    detail::KOwnedPointerList<KFbxCluster> m_clusters;
    detail::KOwnedPointerList<KFbxPose> m_poses;
    detail::KOwnedPointerList<KFbxDeformer> m_deformers;
    detail::KOwnedPointerList<KFbxImporter> m_importers;
    detail::KOwnedPointerList<KFbxImageHandlerRegistry> m_imageHandlerRegistries;
    // While DestroyMaterialsAndTextures runs: the objects whose uses in layers are gone already.
    const KFlatMap<const KFbxObject*, bool>* m_forgotten = nullptr;
    KError m_error;
    // Whether this manager counted itself as a user of the library's services.
    bool m_counted;
};

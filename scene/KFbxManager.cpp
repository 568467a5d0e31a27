// KFbxManager: the factory and owner of every scene object, and a user of the library services.
#include "scene/KFbxManager.h"

#include <cstring>
#include <new>

#include "foundation/KArray.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KLibrary.h"
#include "foundation/KObject.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxCameraSwitcher.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxDeformer.h"
#include "scene/KFbxGenericNode.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNurb.h"
#include "scene/KFbxIOFactory.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxPose.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxThumbnail.h"
#include "scene/KFbxVideo.h"
#include "scene/KFbxUserProperty.h"

namespace {

// Makes, lists, finds and ends scene objects, and keeps the library services running while they
// have users. A New function makes an object without listing it; the matching Create function
// passes it through Keep into a list, and the Destroy functions accept only what they find there.
// Each list ends its objects with its own disposal function, which first clears the references
// other objects hold where that is needed. The destructor empties the lists before it gives up its
// count on the services. Importers, exporters and image handler registries come from an installed
// factory, shared by all managers.
const char* const kManagerMessages[] = {"Object not found"};

// Borrowed, not owned: the factory must stay alive for as long as it is installed. Null until
// SetIOFactory is called.
const detail::IOFactory* s_ioFactory = nullptr;

// Users of the library's services: this module, from program start to exit, and every live
// manager. The module holds one start of the services while the count is above zero.
int s_userCount = 0;

// The services start only as the count goes from 0 to 1. A failed start leaves the count at 0, so
// the next user tries again.
bool AddUser() {
    if (s_userCount == 0 && !KFbxStartLibrary()) {
        return false;
    }
    ++s_userCount;
    return true;
}

// Must be paired with an AddUser that returned true; with two users, the first call leaves 1 and
// the second stops the services.
void RemoveUser() {
    if (s_userCount > 0 && --s_userCount == 0) {
        KFbxStopLibrary();
    }
}

// The services start before the program's entry point and stop after it returns.
struct ModuleLifetime {
    // The result is kept so that a failed start is not matched by a removal at exit.
    ModuleLifetime() : m_counted(AddUser()) {}
    ~ModuleLifetime() {
        if (m_counted) {
            RemoveUser();
        }
    }
    // A copy would give back the same count a second time.
    ModuleLifetime(const ModuleLifetime&) = delete;
    ModuleLifetime& operator=(const ModuleLifetime&) = delete;
    bool m_counted;
};

// The count is a constant-initialized int, so it is already 0 when this constructor runs, and a
// manager made even earlier during start-up is counted correctly.
ModuleLifetime s_module;

}  // namespace

namespace detail {

// The old factory is handed back so that a caller can put it back later.
const IOFactory* SetIOFactory(const IOFactory* factory) {
    const IOFactory* previous = s_ioFactory;
    s_ioFactory = factory;
    return previous;
}

const IOFactory* GetIOFactory() { return s_ioFactory; }

}  // namespace detail

KFbxManager* KFbxManager::Create() {
    KFbxManager* manager = new (std::nothrow) KFbxManager;
    // A manager whose services did not start is no use. Deleting it is balanced, since its
    // destructor skips RemoveUser when m_counted is false.
    if (manager && !manager->m_counted) {
        delete manager;
        return nullptr;
    }
    return manager;
}

// Most lists are told here how to end their objects; the ones not named, such as the scenes and
// clusters, use their default constructor.
KFbxManager::KFbxManager()
    : m_nodeAttributes(&DeleteAttribute<KFbxNodeAttribute>),
      m_nodes(&DestroyThenDelete<KFbxNode>),
      m_shapes(&DeleteAttribute<KFbxShape>),
      m_userProperties(this),
      m_genericNodes(&DestroyThenDelete<KFbxGenericNode>),
      m_materials(&DestroyAndDelete<KFbxMaterial>),
      m_textures(&DestroyAndDelete<KFbxTexture>),
      m_videos(&DestroyAndDelete<KFbxVideo>),
      m_poses(&DestroyAndDelete<KFbxPose>),
      m_deformers(&DestroyAndDelete<KFbxDeformer>),
      m_importers(&DeleteImporter),
      m_imageHandlerRegistries(&DeleteImageHandlerRegistry),
      m_error(kManagerMessages, 1),
      m_counted(AddUser()) {}

KFbxManager::~KFbxManager() {
    // Objects go first, while this manager's count still keeps the services running.
    DestroyAllObjects();
    if (m_counted) {
        RemoveUser();
    }
}

// ---- disposal of each kind ------------------------------------------------------------------

template <typename T>
void KFbxManager::DestroyThenDelete(T* object) {
    // Nodes and generic nodes end this way, with no purge of references beforehand.
    object->Destroy();
    delete object;
}

template <typename T>
void KFbxManager::DestroyAndDelete(T* object) {
    // The purge has to come before Destroy: it reads the object's type and looks for its address
    // in other objects, so the object must still be whole.
    if (KFbxManager* manager = object->GetManager()) {
        manager->PurgeObject(object);
    }
    object->Destroy();
    delete object;
}

// Removes the references others hold to an object about to end. Poses are taken out of this
// manager's scenes; materials and textures leave the geometry layers and then the scene lists;
// other kinds leave the scene lists only.
void KFbxManager::PurgeObject(const KFbxObject* object) {
    if (!object) {
        return;
    }
    const int type = object->GetType();
    if (type == KFbxObject::kTypePose) {
        // Poses are held by scenes only, never by lists or layers.
        for (int i = 0; i < m_scenes.GetCount(); ++i) {
            m_scenes.Get(i)->RemovePose(static_cast<const KFbxPose*>(object));
        }
        return;
    }
    const bool inLayers = type == KFbxObject::kTypeMaterial || type == KFbxObject::kTypeTexture;
    // An object in m_forgotten has already left the layers in a batch, so the costly walk over the
    // geometries is skipped for it.
    if (inLayers && !(m_forgotten && m_forgotten->Find(object))) {
        ForgetInLayers([object](KFbxLayerContainer& container) { container.ForgetObject(object); });
    }
    // Every lists there are: those of this manager's scenes, and those of any scene its nodes
    // joined, are among them; a walk over the nodes to find them would cost as much per object.
    KFbxSceneLists::DropFromEveryLists(object);
}

// Calls the given function on each geometry in the attribute list and the shape list. Shapes have
// a list of their own, so both must be walked.
template <typename Forget>
void KFbxManager::ForgetInLayers(Forget forget) {
    auto each = [&forget](KFbxNodeAttribute* attribute) {
        // The cast is unchecked and relies on this switch: only these four types are taken as
        // layer containers. A new type with layers must be added here, or its references to ended
        // objects will stay.
        switch (attribute->GetAttributeType()) {
            case KFbxNodeAttribute::kShape:
            case KFbxNodeAttribute::kMesh:
            case KFbxNodeAttribute::kNurb:
            case KFbxNodeAttribute::kPatch: forget(*static_cast<KFbxLayerContainer*>(attribute)); break;
            default: break;
        }
    };
    for (int i = 0; i < m_nodeAttributes.GetCount(); ++i) {
        each(m_nodeAttributes.Get(i));
    }
    for (int i = 0; i < m_shapes.GetCount(); ++i) {
        each(m_shapes.Get(i));
    }
}

// Ending 100 textures one by one would walk the geometries 100 times; here one walk serves them
// all.
void KFbxManager::DestroyMaterialsAndTextures(KFbxObject* const* objects, int count) {
    // The uses of all of them go in one walk; each destruction then skips its own.
    KFlatMap<const KFbxObject*, bool> going;
    try {
        for (int i = 0; i < count; ++i) {
            KFbxObject* object = objects[i];
            // Only objects in this manager's lists qualify. Another manager's material fails in
            // DestroyMaterial below, so its uses must not be removed.
            const bool listed =
                object && ((object->GetType() == KFbxObject::kTypeMaterial &&
                            m_materials.Contains(static_cast<KFbxMaterial*>(object))) ||
                           (object->GetType() == KFbxObject::kTypeTexture &&
                            m_textures.Contains(static_cast<KFbxTexture*>(object))));
            if (listed) {
                going.Insert(object, true);
            }
        }
    } catch (const std::bad_alloc&) {
        // A half-filled map is dropped whole. With the map empty, m_forgotten stays null and the
        // slower path gives the same result.
        going = KFlatMap<const KFbxObject*, bool>();  // each destruction walks on its own
    }
    if (!going.empty()) {
        ForgetInLayers([&going](KFbxLayerContainer& container) { container.ForgetObjects(going); });
        // Points at a local map, so it is valid only until the end of this call.
        m_forgotten = &going;
    }
    for (int i = 0; i < count; ++i) {
        KFbxObject* object = objects[i];
        // Null entries get -1 and, like objects of other kinds, are passed over.
        const int type = object ? object->GetType() : -1;
        if (type == KFbxObject::kTypeMaterial) {
            DestroyMaterial(static_cast<KFbxMaterial*>(object));
        } else if (type == KFbxObject::kTypeTexture) {
            DestroyTexture(static_cast<KFbxTexture*>(object));
        }
    }
    // Must be cleared before the map goes out of scope, as later purges read this pointer.
    m_forgotten = nullptr;
}

// Ends the objects of both the attribute list and the shape list.
template <typename T>
void KFbxManager::DeleteAttribute(T* attribute) {
    // Off its node first, while the attribute can still take its channels with it.
    if (KFbxNode* node = attribute->GetNode()) {
        node->SetNodeAttribute(nullptr);
    }
    delete attribute;
}
// The camera settings end their stand-in producer with these.
template void KFbxManager::DeleteAttribute(KFbxNodeAttribute*);
// The template bodies are in this source file, so other source files can link only to the versions
// instantiated here.
template void KFbxManager::DestroyThenDelete(KFbxNode*);

// Turns an object that could not be built whole into null, so callers have one failure to check.
// It runs before Keep, while the object is in no list, so a plain delete is enough.
template <typename T>
T* KFbxManager::Complete(T* object) {
    if (object && !object->IsComplete()) {
        delete object;
        return nullptr;
    }
    return object;
}

void KFbxManager::DeleteImporter(KFbxImporter* importer) {
    // Only the reading layer's factory makes importers, so it is there to delete them.
    if (s_ioFactory && s_ioFactory->m_deleteImporter) {
        s_ioFactory->m_deleteImporter(importer);
    }
}

void KFbxManager::DeleteImageHandlerRegistry(KFbxImageHandlerRegistry* registry) {
    if (s_ioFactory && s_ioFactory->m_deleteImageHandlerRegistry) {
        s_ioFactory->m_deleteImageHandlerRegistry(registry);
    }
}

void KFbxManager::DestroyAllObjects() {
    // The order in which kinds go: user properties (first, so that an object's first ones go
    // with them rather than take places of their own as the object ends; deleting one is heard
    // by nobody), scenes (whose switcher nodes, producer cameras and scene infos leave their
    // lists as the scenes go), node attributes (taken off their nodes first; geometries take
    // their clusters with them), nodes, clusters, shapes, generic nodes, materials, textures, videos, poses, deformers (which no
    // reading has turned into clusters), thumbnails, scene infos, then importers and image
    // handler registries. A disposal may destroy objects of
    // other kinds through this manager, which leave their lists themselves, or even make new
    // ones: the passes repeat until every list is empty.
    detail::KOwnedPointerListBase* const lists[] = {
        &m_userProperties,
        &m_scenes,
        &m_nodeAttributes,
        &m_nodes,
        &m_clusters,
        &m_shapes,
        &m_genericNodes,
        &m_materials,
        &m_textures,
        &m_videos,
        &m_poses,
        &m_deformers,
        &m_thumbnails,
        &m_sceneInfos,
        &m_importers,
        &m_imageHandlerRegistries,
    };
    // Must run before the first disposal, while the lists can still lead to the objects and their
    // property sets.
    EndTogether();
    bool anything = true;
    while (anything) {
        anything = false;
        for (detail::KOwnedPointerListBase* list : lists) {
            if (list->GetCount() > 0) {
                // A pass that found work is followed by another, since its disposals may have
                // filled a list already visited. With a single node, pass 1 ends it and pass 2
                // finds nothing and stops the loop.
                anything = true;
                list->DisposeAll();
            }
        }
    }
}

// Gathers borrowed pointers to the property sets and hands them over in one call. It is all or
// nothing: one foreign node or one failed addition, and no set is handed over.
void KFbxManager::EndTogether() {
    // The property sets of every listed object. A node listed in a scene of another manager's
    // would hear its parent's end, its lists outliving this manager: then each ends alone.
    KArray<KObject*> sets(64);
    bool whole = true;
    // A null set is passed over and does no harm. Once whole is false the addition is not even
    // tried, so a failure sticks.
    const auto add = [&sets, &whole](KObject* set) { whole = whole && (!set || sets.Add(set) >= 0); };
    for (int i = 0; i < m_nodes.GetCount(); ++i) {
        KFbxNode* node = m_nodes.Get(i);
        const KFbxSceneLists* lists = node->GetSceneLists();
        // A node in no scene counts as ours; otherwise its lists must be those of one of this
        // manager's scenes.
        bool ours = !lists;
        for (int s = 0; !ours && s < m_scenes.GetCount(); ++s) {
            ours = m_scenes.Get(s)->GetSceneLists() == lists;
        }
        whole = whole && ours;
        add(node->GetPropertyHandler());
    }
    for (int i = 0; i < m_nodeAttributes.GetCount(); ++i) {
        add(m_nodeAttributes.Get(i)->GetPropertySet());
    }
    for (int i = 0; i < m_shapes.GetCount(); ++i) {
        add(m_shapes.Get(i)->GetPropertySet());
    }
    // Generic, because the lists differ in element type but their objects all offer
    // GetPropertyHandler.
    const auto addObjects = [&add](const auto& list) {
        for (int i = 0; i < list.GetCount(); ++i) {
            add(list.Get(i)->GetPropertyHandler());
        }
    };
    // The characters' and their plugs' sets end with the scenes that own them; a character lets
    // go of its nodes' link records itself as it ends, and a node of the character's records.
    for (int s = 0; s < m_scenes.GetCount(); ++s) {
        // Characters, control set plugs and character poses are in no list of the manager, so they
        // are reached through their scenes.
        const KFbxScene* scene = m_scenes.Get(s);
        for (int i = 0; i < scene->GetCharacterCount(); ++i) {
            add(scene->GetCharacter(i)->GetPropertyHandler());
        }
        for (int i = 0; i < scene->GetControlSetPlugCount(); ++i) {
            add(scene->GetControlSetPlug(i)->GetPropertyHandler());
        }
        for (int i = 0; i < scene->GetCharacterPoseCount(); ++i) {
            add(scene->GetCharacterPose(i)->GetPropertyHandler());
        }
    }
    addObjects(m_genericNodes);
    addObjects(m_materials);
    addObjects(m_textures);
    addObjects(m_videos);
    addObjects(m_poses);
    addObjects(m_deformers);
    // Otherwise the gathered pointers are just dropped; the array does not own them.
    if (whole) {
        KObject::EndTogether(sets.GetArray(), sets.GetCount());
    }
}

// ---- New ------------------------------------------------------------------------------------

KFbxNode* KFbxManager::NewNode(const char* fullName) {
    // The name is used as given; CreateNode is the one that adds the "Model::" prefix.
    return Complete(new (std::nothrow) KFbxNode(this, fullName));
}

KFbxScene* KFbxManager::NewScene() { return Complete(new (std::nothrow) KFbxScene(this)); }
KFbxCamera* KFbxManager::NewCamera() { return Complete(new (std::nothrow) KFbxCamera(this)); }
KFbxLight* KFbxManager::NewLight() { return Complete(new (std::nothrow) KFbxLight(this)); }

KFbxGenericNode* KFbxManager::NewGenericNode(const char* name) {
    // A null name makes nothing, while an empty one is passed on.
    return name ? Complete(new (std::nothrow) KFbxGenericNode(this, name)) : nullptr;
}

KFbxMaterial* KFbxManager::NewMaterial(const char* name) {
    // The temporary string lives until the whole expression ends, so the buffer stays valid
    // throughout the constructor.
    return name ? Complete(new (std::nothrow) KFbxMaterial(this, MakeObjectName("Material::", name).Buffer()))
                : nullptr;
}

KFbxTexture* KFbxManager::NewTexture(const char* name) {
    return name ? Complete(new (std::nothrow) KFbxTexture(this, MakeObjectName("Texture::", name).Buffer()))
                : nullptr;
}

KFbxVideo* KFbxManager::NewVideo(const char* name) {
    return name ? Complete(new (std::nothrow) KFbxVideo(this, MakeObjectName("Video::", name).Buffer())) : nullptr;
}

// Thumbnails and scene infos are made without a manager pointer and have no completeness check
// here.
KFbxThumbnail* KFbxManager::NewThumbnail() { return new (std::nothrow) KFbxThumbnail; }
KFbxSceneInfo* KFbxManager::NewSceneInfo() { return new (std::nothrow) KFbxSceneInfo; }

KFbxNull* KFbxManager::NewNull() { return Complete(new (std::nothrow) KFbxNull(this)); }
KFbxMarker* KFbxManager::NewMarker() { return Complete(new (std::nothrow) KFbxMarker(this)); }
KFbxSkeleton* KFbxManager::NewSkeleton() { return Complete(new (std::nothrow) KFbxSkeleton(this)); }
KFbxOpticalReference* KFbxManager::NewOpticalMarker() { return new (std::nothrow) KFbxOpticalReference(this); }

KFbxUserProperty* KFbxManager::NewUserPropertyFromProperty(KProperty* property) {
    if (!property) {
        return nullptr;
    }
    return new (std::nothrow) KFbxUserProperty(this, property);
}

KFbxUserProperty* KFbxManager::NewUserProperty(const char* name, const char* typeName, const char* label) {
    if (!name || !label) {
        return nullptr;
    }
    KFbxUserProperty* userProperty = new (std::nothrow) KFbxUserProperty(this, name, typeName, label);
    // Completeness is judged by the definition: without one the new object is deleted and the
    // caller gets null. A null type name is not stopped above but passed to the constructor.
    if (userProperty && !userProperty->m_definition) {
        delete userProperty;
        return nullptr;
    }
    return userProperty;
}

KPointerHolder* KFbxManager::NewPointerHolder() { return new (std::nothrow) KPointerHolder{this}; }

KFbxImageHandlerRegistry* KFbxManager::NewImageHandlerRegistry() {
    // Null both when no factory is installed and when the factory lacks this function.
    return s_ioFactory && s_ioFactory->m_newImageHandlerRegistry
               ? s_ioFactory->m_newImageHandlerRegistry(this)
               : nullptr;
}

KFbxExporter* KFbxManager::NewExporter() {
    return s_ioFactory && s_ioFactory->m_newExporter ? s_ioFactory->m_newExporter(this) : nullptr;
}

KFbxImporter* KFbxManager::NewImporter() {
    return s_ioFactory && s_ioFactory->m_newImporter ? s_ioFactory->m_newImporter(this) : nullptr;
}

// ---- Create, Destroy, Find ------------------------------------------------------------------

KFbxScene* KFbxManager::CreateScene() { return Keep(m_scenes, NewScene()); }

bool KFbxManager::DestroyScene(KFbxScene* scene, bool destroyRoot) {
    // Looked up before the scene is used, so a null or unlisted pointer ends here with an error
    // code.
    const int index = m_scenes.IndexOf(scene);
    if (index < 0) {
        m_error.SetErrorCode(kObjectNotFound);
        return false;
    }
    // The root has to be read now, because the scene is gone after the next line.
    KFbxNode* root = destroyRoot ? scene->GetRootNode() : nullptr;
    m_scenes.DisposeAt(index);
    // The root goes with its whole subtree, and the result is that of the node walk; without a
    // root to end, success is reported.
    return root ? DestroyNode(root, true) : true;
}

KFbxGenericNode* KFbxManager::CreateGenericNode(const char* name) {
    return Keep(m_genericNodes, NewGenericNode(name));
}

bool KFbxManager::DestroyGenericNode(KFbxGenericNode* genericNode) {
    return DestroyListed(m_genericNodes, genericNode);
}

template <typename T>
T* KFbxManager::FindByExactName(const detail::KOwnedPointerList<T>& list, const char* name) {
    // The name is compared whole and with case, with no prefix added. The first match wins, and a
    // null name counts as not found.
    T* found = name ? FindListed(
                          list, [name](const T* candidate) { return std::strcmp(candidate->GetName(), name) == 0; }, 0)
                    : nullptr;
    if (!found) {
        m_error.SetErrorCode(kObjectNotFound);
    }
    return found;
}

KFbxGenericNode* KFbxManager::FindGenericNode(const char* name) { return FindByExactName(m_genericNodes, name); }

// Puts the kind's prefix on the name before comparing, so both short and full names work: "Red"
// and "Texture::Red" both become "Material::Red" when a material is sought.
template <typename T>
T* KFbxManager::FindByFullName(const detail::KOwnedPointerList<T>& list, const char* prefix, const char* name,
                               int matchIndex) {
    T* found = nullptr;
    if (name) {
        const KString wanted = MakeObjectName(prefix, name);
        // Names need not be unique; matchIndex chooses among the objects with the same full name.
        found = FindListed(
            list, [&wanted](const T* candidate) { return wanted == candidate->GetName(); }, matchIndex);
    }
    if (!found) {
        m_error.SetErrorCode(kObjectNotFound);
    }
    return found;
}

// When NewMaterial fails, Keep is given the null; the same holds for the other Create functions.
KFbxMaterial* KFbxManager::CreateMaterial(const char* name) { return Keep(m_materials, NewMaterial(name)); }
KFbxTexture* KFbxManager::CreateTexture(const char* name) { return Keep(m_textures, NewTexture(name)); }
KFbxVideo* KFbxManager::CreateVideo(const char* name) { return Keep(m_videos, NewVideo(name)); }
bool KFbxManager::DestroyMaterial(KFbxMaterial* material) { return DestroyListed(m_materials, material); }
bool KFbxManager::DestroyTexture(KFbxTexture* texture) { return DestroyListed(m_textures, texture); }
bool KFbxManager::DestroyVideo(KFbxVideo* video) { return DestroyListed(m_videos, video); }
KFbxMaterial* KFbxManager::FindMaterial(const char* name, int matchIndex) {
    return FindByFullName(m_materials, "Material::", name, matchIndex);
}
KFbxTexture* KFbxManager::FindTexture(const char* name, int matchIndex) {
    return FindByFullName(m_textures, "Texture::", name, matchIndex);
}
KFbxVideo* KFbxManager::FindVideo(const char* name, int matchIndex) {
    return FindByFullName(m_videos, "Video::", name, matchIndex);
}

KFbxCluster* KFbxManager::NewCluster() { return new (std::nothrow) KFbxCluster; }

KFbxPose* KFbxManager::NewPose(const char* fullName, bool bindPose) {
    return fullName ? Complete(new (std::nothrow) KFbxPose(this, fullName, bindPose)) : nullptr;
}

KFbxDeformer* KFbxManager::NewDeformer(const char* fullName, const char* typeName) {
    return fullName && typeName ? Complete(new (std::nothrow) KFbxDeformer(this, fullName, typeName)) : nullptr;
}

KFbxCluster* KFbxManager::CreateCluster() { return Keep(m_clusters, NewCluster()); }
KFbxPose* KFbxManager::CreatePose(const char* name, bool bindPose) {
    // A null name becomes "Pose::Name" here, so the null check in NewPose does not stop it.
    return Keep(m_poses, NewPose(MakeObjectName("Pose::", name).Buffer(), bindPose));
}
KFbxDeformer* KFbxManager::CreateDeformer(const char* name, const char* typeName) {
    // The type is checked first because DeformerPrefix would accept a null and answer
    // "Deformer::".
    return typeName ? Keep(m_deformers, NewDeformer(MakeObjectName(DeformerPrefix(typeName), name).Buffer(), typeName))
                    : nullptr;
}
bool KFbxManager::DestroyCluster(KFbxCluster* cluster) { return DestroyListed(m_clusters, cluster); }
bool KFbxManager::DestroyPose(KFbxPose* pose) { return DestroyListed(m_poses, pose); }
bool KFbxManager::DestroyDeformer(KFbxDeformer* deformer) { return DestroyListed(m_deformers, deformer); }

// Unlike FindMaterial, this adds no prefix, so a pose made by CreatePose with "Bind" is to be
// sought under "Pose::Bind".
KFbxPose* KFbxManager::FindPose(const char* name) { return FindByExactName(m_poses, name); }

KFbxThumbnail* KFbxManager::CreateThumbnail() { return Keep(m_thumbnails, NewThumbnail()); }
bool KFbxManager::DestroyThumbnail(KFbxThumbnail* thumbnail) { return DestroyListed(m_thumbnails, thumbnail); }
KFbxSceneInfo* KFbxManager::CreateSceneInfo() { return Keep(m_sceneInfos, NewSceneInfo()); }
bool KFbxManager::DestroySceneInfo(KFbxSceneInfo* sceneInfo) { return DestroyListed(m_sceneInfos, sceneInfo); }

KFbxNode* KFbxManager::CreateNode(const char* name) {
    return Keep(m_nodes, NewNode(MakeObjectName("Model::", name).Buffer()));
}

KFbxNull* KFbxManager::CreateNull() { return Keep(m_nodeAttributes, NewNull()); }
KFbxMarker* KFbxManager::CreateMarker() { return Keep(m_nodeAttributes, NewMarker()); }
KFbxSkeleton* KFbxManager::CreateSkeleton() { return Keep(m_nodeAttributes, NewSkeleton()); }
KFbxOpticalReference* KFbxManager::CreateOpticalMarker() {
    return Keep(m_nodeAttributes, NewOpticalMarker());
}
KFbxMesh* KFbxManager::NewMesh() { return new (std::nothrow) KFbxMesh(this); }
KFbxMesh* KFbxManager::CreateMesh() { return Keep(m_nodeAttributes, NewMesh()); }
KFbxNurb* KFbxManager::NewNurb() { return new (std::nothrow) KFbxNurb(this); }
KFbxNurb* KFbxManager::CreateNurb() { return Keep(m_nodeAttributes, NewNurb()); }
KFbxPatch* KFbxManager::NewPatch() { return new (std::nothrow) KFbxPatch(this); }
KFbxPatch* KFbxManager::CreatePatch() { return Keep(m_nodeAttributes, NewPatch()); }
KFbxCamera* KFbxManager::CreateCamera() { return Keep(m_nodeAttributes, NewCamera()); }
KFbxLight* KFbxManager::CreateLight() { return Keep(m_nodeAttributes, NewLight()); }
KFbxCameraSwitcher* KFbxManager::CreateCameraSwitcher() {
    return Keep(m_nodeAttributes, new (std::nothrow) KFbxCameraSwitcher(this));
}
KFbxShape* KFbxManager::NewShape() { return new (std::nothrow) KFbxShape(this); }
KFbxShape* KFbxManager::CreateShape() { return Keep(m_shapes, new (std::nothrow) KFbxShape(this)); }

bool KFbxManager::DestroyNodeAttribute(KFbxNodeAttribute* attribute) {
    return DestroyListed(m_nodeAttributes, attribute);
}

bool KFbxManager::DestroyShape(KFbxShape* shape) { return DestroyListed(m_shapes, shape); }

bool KFbxManager::DestroyNode(KFbxNode* node, bool recursive) {
    // Takes the node off the list without ending it, so this function must end it itself on the
    // last lines. A node that was not listed gives null and an error.
    KFbxNode* top = m_nodes.TakeObject(node);
    if (!top) {
        m_error.SetErrorCode(kObjectNotFound);
        return false;
    }
    // Failures are gathered here and do not stop the walk.
    bool result = true;
    if (recursive) {
        // Leaves first, the last child of each node first, until the top has no children: no
        // recursion, so any depth fits.
        // The last child still alive; entries whose node has gone are passed over.
        auto lastChild = [](const KFbxNode* parent) -> KFbxNode* {
            for (int i = parent->GetChildCount() - 1; i >= 0; --i) {
                // An entry can be null, so a child count above zero does not prove that a child is
                // left.
                if (KFbxNode* child = parent->GetChild(i)) {
                    return child;
                }
            }
            return nullptr;
        };
        KFbxNode* current = top;
        for (;;) {
            // Goes down to a leaf. With children A and B under the top and C under B, the order of
            // ending is C, B, A, then the top.
            while (KFbxNode* child = lastChild(current)) {
                current = child;
            }
            // A node's attribute goes before the node; the top's, once it has no children.
            if (KFbxNodeAttribute* attribute = current->GetNodeAttribute()) {
                // Taken off the node first, so that the node keeps no pointer to an attribute
                // about to be deleted.
                current->SetNodeAttribute(nullptr);
                // The call stands before the && so that it runs even after an earlier failure. It
                // returns false when the attribute is not in this manager's list.
                result = DestroyNodeAttribute(attribute) && result;
            }
            // The top is already off the list, so DestroyListed would not find it; it is ended
            // after the loop.
            if (current == top) {
                break;
            }
            // Read before the node ends, since the walk goes on from the parent.
            KFbxNode* parent = current->GetParent();
            if (m_nodes.Contains(current)) {
                result = DestroyListed(m_nodes, current) && result;
            } else {
                // Not this manager's: cut it loose so that the walk ends.
                result = false;
                // The foreign node is not deleted; left in place, it would be found as the last
                // child again and again.
                parent->RemoveChild(current);
            }
            current = parent;
        }
    }
    // Without the recursive flag this is the only step: children and attribute are not destroyed
    // by the walk above.
    DestroyThenDelete(top);
    return result;
}

KFbxNode* KFbxManager::GetNode(int index) const { return m_nodes.Get(index); }
KFbxNodeAttribute* KFbxManager::GetNodeAttribute(int index) const { return m_nodeAttributes.Get(index); }

KFbxNode* KFbxManager::FindNode(const char* name, int matchIndex) {
    // A null name becomes "Model::Name" and can match a node that got the default name, whereas
    // FindByFullName treats null as not found.
    const KString key = MakeObjectName("Model::", name);
    KFbxNode* node = FindListed(
        m_nodes, [&key](const KFbxNode* candidate) { return key == candidate->GetName(); }, matchIndex);
    if (!node) {
        m_error.SetErrorCode(kObjectNotFound);
    }
    return node;
}

KFbxUserProperty* KFbxManager::CreateUserProperty(const char* name, const char* typeName, const char* label) {
    return Keep(m_userProperties, NewUserProperty(name, typeName, label));
}

KFbxUserProperty* KFbxManager::CreateUserPropertyFromProperty(KProperty* property) {
    return Keep(m_userProperties, NewUserPropertyFromProperty(property));
}

bool KFbxManager::DestroyUserProperty(KFbxUserProperty* userProperty) {
    return DestroyListed(m_userProperties, userProperty);
}

// A miss sets no error code here, unlike in the other Find functions.
KFbxUserProperty* KFbxManager::FindUserProperty(const char* name) { return m_userProperties.FindByName(name); }

KFbxImporter* KFbxManager::CreateImporter() { return Keep(m_importers, NewImporter()); }

bool KFbxManager::DestroyImporter(KFbxImporter* importer) { return DestroyListed(m_importers, importer); }

KFbxImageHandlerRegistry* KFbxManager::CreateImageHandlerRegistry() {
    return Keep(m_imageHandlerRegistries, NewImageHandlerRegistry());
}

bool KFbxManager::DestroyImageHandlerRegistry(KFbxImageHandlerRegistry* registry) {
    return DestroyListed(m_imageHandlerRegistries, registry);
}

// ---- names ----------------------------------------------------------------------------------

KString KFbxManager::MakeObjectName(const char* prefix, const char* name) {
    // Every made object's name passes here: the text is pointed at, and copied once.
    const char* bare = name ? name : "";
    // Everything up to the first "::" is dropped, whatever it says: "Model::Arm" leaves "Arm", and
    // "A::B::C" leaves "B::C".
    if (const char* separator = std::strstr(bare, "::")) {
        bare = separator + 2;
    }
    KString made(prefix ? prefix : "");
    // An empty remainder gets a default, so "Model::" with the prefix "Texture::" gives
    // "Texture::Name".
    made += *bare ? bare : "Name";
    return made;
}

const char* KFbxManager::DeformerPrefix(const char* typeName) {
    // Case is ignored, so "cluster" also gets "SubDeformer::"; a null or any other type name gets
    // "Deformer::".
    return KString(typeName ? typeName : "").CompareNoCase("Cluster") == 0 ? "SubDeformer::" : "Deformer::";
}

// KFbxManager: the factory and owner of every scene object, and a user of the library services.
#include "scene/KFbxManager.h"

#include <new>

#include "foundation/KLibrary.h"
#include "scene/KFbxIOFactory.h"
#include "scene/KFbxUserProperty.h"

namespace {

const char* const kManagerMessages[] = {"Object not found"};

const detail::IOFactory* s_ioFactory = nullptr;

// Users of the library's services: this module, from program start to exit, and every live
// manager. The module holds one start of the services while the count is above zero.
int s_userCount = 0;

bool AddUser() {
    if (s_userCount == 0 && !KFbxStartLibrary()) {
        return false;
    }
    ++s_userCount;
    return true;
}

void RemoveUser() {
    if (s_userCount > 0 && --s_userCount == 0) {
        KFbxStopLibrary();
    }
}

// The services start before the program's entry point and stop after it returns.
struct ModuleLifetime {
    ModuleLifetime() : m_counted(AddUser()) {}
    ~ModuleLifetime() {
        if (m_counted) {
            RemoveUser();
        }
    }
    ModuleLifetime(const ModuleLifetime&) = delete;
    ModuleLifetime& operator=(const ModuleLifetime&) = delete;
    bool m_counted;
};

ModuleLifetime s_module;

}  // namespace

namespace detail {

const IOFactory* SetIOFactory(const IOFactory* factory) {
    const IOFactory* previous = s_ioFactory;
    s_ioFactory = factory;
    return previous;
}

const IOFactory* GetIOFactory() { return s_ioFactory; }

}  // namespace detail

KFbxManager* KFbxManager::Create() {
    KFbxManager* manager = new (std::nothrow) KFbxManager;
    if (manager && !manager->m_counted) {
        delete manager;
        return nullptr;
    }
    return manager;
}

KFbxManager::KFbxManager()
    : m_userProperties(&DeleteUserProperty),
      m_importers(&DeleteImporter),
      m_imageHandlerRegistries(&DeleteImageHandlerRegistry),
      m_error(kManagerMessages, 1),
      m_counted(AddUser()) {}

KFbxManager::~KFbxManager() {
    DestroyAllObjects();
    if (m_counted) {
        RemoveUser();
    }
}

// ---- disposal of each kind ------------------------------------------------------------------

void KFbxManager::DeleteUserProperty(KFbxUserProperty* userProperty) { delete userProperty; }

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
    // The order in which kinds go; the kinds still to come take their places in it: scenes,
    // node attributes (taken off their nodes first), nodes, clusters, materials, shapes,
    // textures, videos, poses, user properties, generic nodes, deformers, thumbnails, scene
    // infos, then importers and image handler registries. A disposal may destroy objects of
    // other kinds through this manager, which leave their lists themselves, or even make new
    // ones: the passes repeat until every list is empty.
    detail::KOwnedPointerListBase* const lists[] = {
        &m_userProperties,
        &m_importers,
        &m_imageHandlerRegistries,
    };
    bool anything = true;
    while (anything) {
        anything = false;
        for (detail::KOwnedPointerListBase* list : lists) {
            if (list->GetCount() > 0) {
                anything = true;
                list->DisposeAll();
            }
        }
    }
}

// ---- New ------------------------------------------------------------------------------------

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
    if (userProperty && !userProperty->HasDefinition()) {
        delete userProperty;
        return nullptr;
    }
    return userProperty;
}

KPointerHolder* KFbxManager::NewPointerHolder() { return new (std::nothrow) KPointerHolder{this}; }

KFbxImageHandlerRegistry* KFbxManager::NewImageHandlerRegistry() {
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

KFbxUserProperty* KFbxManager::CreateUserProperty(const char* name, const char* typeName, const char* label) {
    return Keep(m_userProperties, NewUserProperty(name, typeName, label));
}

KFbxUserProperty* KFbxManager::CreateUserPropertyFromProperty(KProperty* property) {
    return Keep(m_userProperties, NewUserPropertyFromProperty(property));
}

bool KFbxManager::DestroyUserProperty(KFbxUserProperty* userProperty) {
    return DestroyListed(m_userProperties, userProperty);
}

KFbxUserProperty* KFbxManager::FindUserProperty(const char* name) {
    if (!name) {
        return nullptr;
    }
    return FindListed(
        m_userProperties, [name](const KFbxUserProperty* userProperty) { return userProperty->GetName() == name; },
        0);
}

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
    KString bare(name ? name : "");
    const int separator = bare.Find("::");
    if (separator >= 0) {
        bare = bare.Mid(separator + 2);
    }
    if (bare.IsEmpty()) {
        bare = "Name";
    }
    if (!prefix || !*prefix) {
        return bare;
    }
    return KString(prefix) + bare;
}

const char* KFbxManager::DeformerPrefix(const char* typeName) {
    return KString(typeName ? typeName : "").CompareNoCase("Cluster") == 0 ? "SubDeformer::" : "Deformer::";
}

// KFbxSceneFile: the FBX reader's file: the field file with the registry of objects read, the layout and property blocks.
#include "reader/KFbxSceneFile.h"

#include <cstring>
#include <new>

#include "foundation/KObject.h"
#include "foundation/KPlug.h"

namespace {

// "Model::Cube&001&": a name with "::", longer than 4 characters, whose last and fifth-from-last
// characters are '&', carries a five-character tag.
bool IsTagged(const char* name, size_t length) {
    return length > 4 && std::strstr(name, "::") != nullptr && name[length - 1] == '&' && name[length - 5] == '&';
}

std::string RegistryKey(const char* name) {
    const size_t length = std::strlen(name);
    return IsTagged(name, length) ? std::string(name, length - 5) : std::string(name, length);
}

}  // namespace

KFbxSceneFile* KFbxSceneFile::Create() { return new (std::nothrow) KFbxSceneFile(); }

KFbxSceneFile::KFbxSceneFile() = default;

KFbxSceneFile::~KFbxSceneFile() = default;

bool KFbxSceneFile::RegisterObject(const char* name, KPlug* plug) { return Register(name, plug, false); }

bool KFbxSceneFile::AddObject(const char* name, KPlug* plug) { return Register(name, plug, true); }

bool KFbxSceneFile::Register(const char* name, KPlug* plug, bool keep) {
    if (!name) {
        return false;
    }
    try {
        const std::string key = RegistryKey(name);
        const KPlugHandle handle(plug);
        if (key.find("::") != std::string::npos && plug) {
            auto* object = static_cast<KObject*>(plug->QueryInterface(KObject::kObjectInterfaceId));
            const char* own = object ? object->GetFullName() : "";
            if (*own && std::strlen(own) < std::strlen(name) && m_registry.count(own) == 0) {
                m_registry[own].push_back(handle);
            }
        }
        std::vector<KPlugHandle>& entries = m_registry[key];
        if (!keep) {
            entries.clear();
        }
        for (const KPlugHandle& entry : entries) {
            if (entry.GetPlug() == plug) {
                return true;
            }
        }
        entries.push_back(handle);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

KPlug* KFbxSceneFile::FindObject(const char* name) const {
    const std::vector<KPlug*> plugs = FindObjects(name);
    return plugs.empty() ? nullptr : plugs.front();
}

std::vector<KPlug*> KFbxSceneFile::FindObjects(const char* name) const {
    std::vector<KPlug*> plugs;
    if (!name) {
        return plugs;
    }
    try {
        auto found = m_registry.find(RegistryKey(name));
        if (found != m_registry.end()) {
            for (const KPlugHandle& entry : found->second) {
                if (KPlug* plug = entry.GetPlug()) {
                    plugs.push_back(plug);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        plugs.clear();
    }
    return plugs;
}

bool KFbxSceneFile::UnregisterObject(const char* name) {
    try {
        return name && m_registry.erase(name) > 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// KFbxSceneFile: the FBX reader's file: the field file with the registry of objects read, the layout and property blocks.
#include "reader/KFbxSceneFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/KObject.h"
#include "foundation/KPlug.h"

namespace {

// The key a name is registered under: "Model::Cube&001&", a name with "::", longer than 4
// characters, whose last and fifth-from-last characters are '&', carries a five-character tag,
// and its key is the stem without it.
std::string_view RegistryKey(std::string_view name) {
    const size_t length = name.size();
    const bool tagged = length > 4 && name.find("::") != std::string_view::npos && name[length - 1] == '&' &&
                        name[length - 5] == '&';
    return tagged ? name.substr(0, length - 5) : name;
}

// Past this many objects under one name, their serials are kept in a set.
constexpr size_t kScanLimit = 8;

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
        if (!m_registry) {
            m_registry = std::make_unique<RegistryStore>();
        }
        auto& registry = m_registry->m_entries;
        // A key new to the registry is a view of its copy in the arena.
        auto entryOf = [&](std::string_view key) {
            auto found = registry.find(key);
            if (found != registry.end()) {
                return std::make_pair(&found->second, false);
            }
            char* kept = static_cast<char*>(m_registry->m_arena.allocate(key.size(), 1));
            std::memcpy(kept, key.data(), key.size());
            return std::make_pair(&registry[std::string_view(kept, key.size())], true);
        };
        const std::string_view given(name);
        const std::string_view key = RegistryKey(given);
        const KPlugHandle handle(plug);
        if (key.find("::") != std::string_view::npos && plug) {
            auto* object = static_cast<KObject*>(plug->QueryInterface(KObject::kObjectInterfaceId));
            const std::string_view own(object ? object->GetFullName() : "");
            if (!own.empty() && own.size() < given.size()) {
                auto [ownEntry, made] = entryOf(own);
                if (made) {
                    NoteSerial(handle);
                    ownEntry->m_plugs.push_back(handle);
                }
            }
        }
        RegistryEntry& entry = *entryOf(key).first;
        if (!keep) {
            entry.m_plugs.clear();
            entry.m_serials.reset();
        }
        // Files give thousands of objects one name: the check for one already there is a
        // look-up, not a pass over them.
        const bool known = !entry.m_serials
                               ? std::any_of(entry.m_plugs.begin(), entry.m_plugs.end(),
                                             [&](const KPlugHandle& kept) { return kept.IsSameHandle(handle); })
                               : entry.m_serials->count(handle.GetSerial()) > 0;
        if (known) {
            return true;
        }
        NoteSerial(handle);
        entry.m_plugs.push_back(handle);
        if (entry.m_serials) {
            entry.m_serials->insert(handle.GetSerial());
        } else if (entry.m_plugs.size() > kScanLimit) {
            auto serials = std::make_unique<std::unordered_set<uint64_t>>();
            for (const KPlugHandle& kept : entry.m_plugs) {
                serials->insert(kept.GetSerial());
            }
            entry.m_serials = std::move(serials);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

const KFbxSceneFile::HandleList* KFbxSceneFile::FindEntries(std::string_view name) const {
    if (!m_registry) {
        return nullptr;
    }
    auto found = m_registry->m_entries.find(RegistryKey(name));
    return found == m_registry->m_entries.end() ? nullptr : &found->second.m_plugs;
}

KPlug* KFbxSceneFile::FindObject(const char* name) const {
    if (const HandleList* entries = name ? FindEntries(name) : nullptr) {
        for (const KPlugHandle& entry : *entries) {
            if (KPlug* plug = entry.GetPlug()) {
                return plug;
            }
        }
    }
    return nullptr;
}

void KFbxSceneFile::ReplaceObject(const KPlug* from, KPlug* to) {
    if (!from || !to || from == to || !m_registry) {
        return;  // no name holds it
    }
    const KPlugHandle old(from);
    const KPlugHandle kept(to);
    try {
        if (!m_serialsKnown) {
            if (!m_registeredSerials) {
                m_registeredSerials = std::make_unique<std::unordered_set<uint64_t>>();
            }
            for (const auto& [key, entry] : m_registry->m_entries) {
                for (const KPlugHandle& handle : entry.m_plugs) {
                    m_registeredSerials->insert(handle.GetSerial());
                }
            }
            m_serialsKnown = true;
        }
    } catch (const std::bad_alloc&) {
        m_registeredSerials.reset();  // every name is looked at
    }
    if (m_serialsKnown && m_registeredSerials->count(old.GetSerial()) == 0) {
        return;  // no name holds it
    }
    NoteSerial(kept);
    try {
        for (auto& [key, entry] : m_registry->m_entries) {
            auto at = std::find_if(entry.m_plugs.begin(), entry.m_plugs.end(),
                                   [&](const KPlugHandle& handle) { return handle.IsSameHandle(old); });
            if (at == entry.m_plugs.end()) {
                continue;
            }
            const bool keptThere =
                std::any_of(entry.m_plugs.begin(), entry.m_plugs.end(),
                            [&](const KPlugHandle& handle) { return handle.IsSameHandle(kept); });
            if (keptThere) {
                entry.m_plugs.erase(at);
            } else {
                *at = kept;
            }
            if (entry.m_serials) {
                entry.m_serials->erase(old.GetSerial());
                entry.m_serials->insert(kept.GetSerial());
            }
        }
    } catch (const std::bad_alloc&) {
    }
}

void KFbxSceneFile::NoteSerial(const KPlugHandle& handle) {
    if (!m_serialsKnown) {
        return;
    }
    try {
        m_registeredSerials->insert(handle.GetSerial());
    } catch (const std::bad_alloc&) {
        // Not known any more: replacements look at every name until the set is made again.
        m_registeredSerials.reset();
        m_serialsKnown = false;
    }
}

bool KFbxSceneFile::UnregisterObject(const char* name) {
    try {
        return name && m_registry && m_registry->m_entries.erase(std::string_view(name)) > 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

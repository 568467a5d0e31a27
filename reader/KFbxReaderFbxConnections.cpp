// KFbxReaderFbx, connections: the version-6 links between objects and to properties, and user properties of references.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxSceneFile.h"
#include "reader/KStreamOptions.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KPlug.h"
#include "foundation/KPlugHandle.h"
#include "foundation/KProperty.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxObject.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxUserProperty.h"

namespace {

// Whether `from` is a source of `to`, asked of the shorter of the two lists that record the
// link (a one-way destination alone records its sources).
bool Linked(const KPlug* to, const KPlug* from) {
    if (from->GetDstCount() < to->GetSrcCount() && (to->GetPlugFlags() & KPlug::kOneWayDestination) == 0) {
        return from->IsConnectedDst(to);
    }
    return to->IsConnectedSrc(from);
}

// Up to this many objects on a side are tested one by one; past it, through a set.
constexpr size_t kFew = 8;

// The objects one side of a link names: sources, or the plugs links go to (objects, or a
// property of each). Objects only gain links while connections are read, so the first one
// without a link to the other side only ever moves on: a cursor finds it.
struct Side {
    std::vector<KPlugHandle> m_plugs;
    std::unordered_set<const KPlug*> m_set;  // filled past kFew plugs
    bool m_anyOneWay = false;                // a plug that records its sources alone
    size_t m_nextFree = 0;
    size_t m_firstLive = 0;

    void Add(KPlug* plug) {
        m_plugs.emplace_back(plug);
        m_anyOneWay = m_anyOneWay || (plug->GetPlugFlags() & KPlug::kOneWayDestination) != 0;
    }
    void Index() {
        if (m_plugs.size() > kFew) {
            for (const KPlugHandle& handle : m_plugs) {
                m_set.insert(handle.GetPlug());
            }
        }
    }
    bool Contains(const KPlug* plug) const { return plug && m_set.count(plug) > 0; }

    // The first live plug; null when none is.
    KPlug* First() {
        for (; m_firstLive < m_plugs.size(); ++m_firstLive) {
            if (KPlug* plug = m_plugs[m_firstLive].GetPlug()) {
                return plug;
            }
        }
        return nullptr;
    }
    // The first live plug for which `taken` is false, else the first live one.
    template <typename Taken>
    KPlug* FirstFree(Taken taken) {
        for (; m_nextFree < m_plugs.size(); ++m_nextFree) {
            KPlug* plug = m_plugs[m_nextFree].GetPlug();
            if (plug && !taken(plug)) {
                return plug;
            }
        }
        return First();
    }
};

// Whether `plug` is linked with any plug of `others`, `plug` as the source of the link when
// `isSource` is set, else as its destination: each other plug asked, or each of `plug`'s own
// links on that side looked up, whichever is fewer. A destination that records its sources
// alone (one way) is not found among its sources' destinations, so it is always asked.
bool LinkedWithAny(const KPlug* plug, const Side& others, bool isSource) {
    const int own = isSource ? plug->GetDstCount() : plug->GetSrcCount();
    if (others.m_set.empty() || (isSource && others.m_anyOneWay) || others.m_plugs.size() <= static_cast<size_t>(own)) {
        return std::any_of(others.m_plugs.begin(), others.m_plugs.end(), [&](const KPlugHandle& handle) {
            const KPlug* other = handle.GetPlug();
            return other && (isSource ? Linked(other, plug) : Linked(plug, other));
        });
    }
    for (int i = 0; i < own; ++i) {
        if (others.Contains(isSource ? plug->GetDst(i) : plug->GetSrc(i))) {
            return true;
        }
    }
    return false;
}

// The plug a link goes to in `object`: the object itself ("OO"), or its property of that name
// ("OP").
KPlug* LinkTarget(KPlug* object, const std::string* property) {
    if (!property) {
        return object;
    }
    KObject* owner = dynamic_cast<KObject*>(object);
    return owner ? owner->FindPropertyByName(property->c_str()) : nullptr;
}

// Resolves the links of a "Connections" block by name. Names are shared when a file gives
// several objects one name, and a file then repeats the link once per object: each repetition
// takes the first source not yet linked to any of the destinations and the first destination
// no source is linked to yet (the first of each when all are taken). With one object on each
// side this connects the pair once, however often it is given. Shared names keep their two
// sides and where the search for a free one stands, so that a flood of one name costs no more
// per link than a single one.
class LinkResolver {
public:
    explicit LinkResolver(const KFbxSceneFile& file) : m_file(file) {}

    void Link(std::string_view kind, const std::string& source, const std::string& destination,
              const std::string* property) {
        const KFbxSceneFile::HandleList* sources = m_file.FindEntries(source);
        const KFbxSceneFile::HandleList* destinations = m_file.FindEntries(destination);
        if (!sources || !destinations || sources->empty() || destinations->empty()) {
            return;
        }
        if (sources->size() == 1 && destinations->size() == 1) {
            KPlug* from = (*sources)[0].GetPlug();
            KPlug* object = (*destinations)[0].GetPlug();
            KPlug* to = object ? LinkTarget(object, property) : nullptr;
            Connect(from, to);
            return;
        }
        std::string key(kind);
        for (const std::string* part : {&source, &destination, property}) {
            key += '\0';
            key += part ? *part : std::string();
        }
        auto [at, made] = m_pairings.try_emplace(std::move(key));
        Pairing& pairing = at->second;
        if (made) {
            for (const KPlugHandle& handle : *sources) {
                if (KPlug* plug = handle.GetPlug()) {
                    pairing.m_sources.Add(plug);
                }
            }
            for (const KPlugHandle& handle : *destinations) {
                KPlug* object = handle.GetPlug();
                if (KPlug* target = object ? LinkTarget(object, property) : nullptr) {
                    pairing.m_targets.Add(target);
                }
            }
            pairing.m_sources.Index();
            pairing.m_targets.Index();
        }
        Side& from = pairing.m_sources;
        Side& to = pairing.m_targets;
        Connect(from.FirstFree([&to](const KPlug* plug) { return LinkedWithAny(plug, to, true); }),
                to.FirstFree([&from](const KPlug* plug) { return LinkedWithAny(plug, from, false); }));
    }

private:
    struct Pairing {
        Side m_sources;
        Side m_targets;
    };

    static void Connect(KPlug* from, KPlug* to) {
        if (from && to && from != to && !Linked(to, from)) {
            to->ConnectSrc(from);
        }
    }

    const KFbxSceneFile& m_file;
    std::unordered_map<std::string, Pairing> m_pairings;
};

}  // namespace

bool KFbxReaderFbx::ReadConnections() {
    KFbxSceneFile& file = *File();
    if (!file.FieldReadBegin("Connections")) {
        return true;
    }
    if (file.FieldReadBlockBegin()) {
        LinkResolver resolver(file);
        constexpr KFbxFieldName kConnect{"Connect"};  // hashed once for all the links
        const int count = file.FieldGetInstanceCount(kConnect);
        // One set of texts for every link: names of the usual length then cost no allocation.
        std::string source;
        std::string destination;
        std::string property;
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginInstance(kConnect, i)) {
                continue;
            }
            const std::string_view kind = file.FieldReadS();
            const bool objects = kind == "OO";
            if (objects || kind == "OP") {
                source = file.FieldReadS();
                destination = file.FieldReadS();
                if (!objects) {
                    property = file.FieldReadS();
                }
                resolver.Link(objects ? "OO" : "OP", source, destination, objects ? nullptr : &property);
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

void KFbxReaderFbx::ReadSceneGenericPersistence(KFbxScene& scene) {
    KFbxSceneFile& file = *File();
    file.FieldReadBlock("SceneGenericPersistence", [&] {
        // Character poses only with read option 8; bind and rest poses always.
        if (OptionOn(KStreamOptionsFbx::eCharacters)) {
            ReadPoses(scene);
        } else {
            ReadBindAndRestPoses(scene);
        }
        scene.SetSceneInfo(ReadSceneInfo());
    });
}

void KFbxReaderFbx::ConnectObjectReferences(KFbxObject& object) {
    object.AddReferenceUserProperties(m_manager);
}

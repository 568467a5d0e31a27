// KFbxReaderFbx, connections: the version-6 links between objects and to properties, and user properties of references.
#include <algorithm>
#include <string>
#include <vector>

#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxSceneFile.h"
#include "reader/KStreamOptions.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KProperty.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxObject.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxUserProperty.h"

namespace {

// Connects one of `sources` to the plug `target` gives for one of `destinations`. Names are
// shared when a file gives several objects one name, and a file then repeats the link once per
// object: each repetition takes the first source not yet linked to any of the destinations and
// the first destination no source is linked to yet (the first of each when all are taken). With
// one object on each side this connects the pair once, however often it is given.
template <typename Target>
void ConnectFirstFree(const std::vector<KPlug*>& sources, const std::vector<KPlug*>& destinations, Target target) {
    std::vector<KPlug*> targets;
    for (KPlug* destination : destinations) {
        if (KPlug* plug = target(destination)) {
            targets.push_back(plug);
        }
    }
    if (sources.empty() || targets.empty()) {
        return;
    }
    auto linked = [](KPlug* to, KPlug* from) { return to->IsConnectedSrc(from); };
    KPlug* from = sources.front();
    for (KPlug* source : sources) {
        if (std::none_of(targets.begin(), targets.end(), [&](KPlug* to) { return linked(to, source); })) {
            from = source;
            break;
        }
    }
    KPlug* to = targets.front();
    for (KPlug* candidate : targets) {
        if (std::none_of(sources.begin(), sources.end(), [&](KPlug* s) { return linked(candidate, s); })) {
            to = candidate;
            break;
        }
    }
    if (from != to && !to->IsConnectedSrc(from)) {
        to->ConnectSrc(from);
    }
}

}  // namespace

bool KFbxReaderFbx::ReadConnections() {
    KFbxSceneFile& file = *File();
    if (!file.FieldReadBegin("Connections")) {
        return true;
    }
    if (file.FieldReadBlockBegin()) {
        const int count = file.FieldGetInstanceCount("Connect");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginInstance("Connect", i)) {
                continue;
            }
            const std::string kind = file.FieldReadS();
            const std::string source = file.FieldReadS();
            const std::string destination = file.FieldReadS();
            if (kind == "OO") {
                ConnectFirstFree(file.FindObjects(source.c_str()), file.FindObjects(destination.c_str()),
                                 [](KPlug* to) { return to; });
            } else if (kind == "OP") {
                const std::string propertyName = file.FieldReadS();
                ConnectFirstFree(file.FindObjects(source.c_str()), file.FindObjects(destination.c_str()),
                                 [&propertyName](KPlug* to) -> KPlug* {
                                     KObject* owner = dynamic_cast<KObject*>(to);
                                     return owner ? owner->FindPropertyByName(propertyName.c_str()) : nullptr;
                                 });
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
    if (!file.FieldReadBegin("SceneGenericPersistence")) {
        return;
    }
    if (file.FieldReadBlockBegin()) {
        // Character poses only with read option 8; bind and rest poses always.
        if (OptionOn(KStreamOptionsFbx::eCharacters)) {
            ReadPoses(scene);
        } else {
            ReadBindAndRestPoses(scene);
        }
        scene.SetSceneInfo(ReadSceneInfo());
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

void KFbxReaderFbx::ConnectObjectReferences(KFbxObject& object) {
    KFbxPropertyHandler* handler = object.GetPropertyHandler();
    if (!handler || !m_manager) {
        return;
    }
    detail::UserPropertyIndex wrapped(object);
    for (int i = 0; i < handler->GetPropertyCount(); ++i) {
        KProperty* property = handler->GetProperty(i);
        if (property && !wrapped.Find(property)) {
            if (KFbxUserProperty* user = m_manager->CreateUserPropertyFromProperty(property)) {
                object.AddUserProperty(user);
            }
        }
    }
}

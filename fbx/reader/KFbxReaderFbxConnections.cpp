// KFbxReaderFbx, connections: the version-6 links between objects and to properties, and user properties of references.
#include <string>

#include "fbx/reader/KFbxReaderFbx.h"
#include "fbx/reader/KFbxSceneFile.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KProperty.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxObject.h"

// Turns the file's stored links into connections between plugs, and gives an object user
// properties for the properties of its handler. Each link names its source and destination, which
// the scene file looks up at that moment, so the objects must be known to it before the links are
// read. A link with an end that is not found is dropped and the read still succeeds.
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
            KPlug* from = file.FindObject(source.c_str());
            KPlug* to = file.FindObject(destination.c_str());
            // The destination takes the source in, so the order of the two names matters. A link
            // to itself or one already made is passed over.
            if (kind == "OO" && from && to && from != to && !to->IsConnectedSrc(from)) {
                to->ConnectSrc(from);
            } else if (kind == "OP" && from && to) {
                KObject* owner = dynamic_cast<KObject*>(to);
                // The property name is the fourth value, after the kind and both object names, and
                // is read only when the destination is an object that can own properties.
                KProperty* property = owner ? owner->FindPropertyByName(file.FieldReadS()) : nullptr;
                if (property && static_cast<KPlug*>(property) != from && !property->IsConnectedSrc(from)) {
                    property->ConnectSrc(from);
                }
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

// A property that already has its user property is skipped, so a repeated call adds no second one
// for it.
void KFbxReaderFbx::ConnectObjectReferences(KFbxObject& object) {
    KFbxPropertyHandler* handler = object.GetPropertyHandler();
    if (!handler || !m_manager) {
        return;
    }
    for (int i = 0; i < handler->GetPropertyCount(); ++i) {
        KProperty* property = handler->GetProperty(i);
        if (property && !object.FindUserPropertyByProperty(property)) {
            if (KFbxUserProperty* user = m_manager->CreateUserPropertyFromProperty(property)) {
                object.AddUserProperty(user);
            }
        }
    }
}

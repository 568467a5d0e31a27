// Test helpers of the scene tests: a take-node container with a property set of its own.
#pragma once

#include <memory>
#include <new>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KError.h"
#include "foundation/KProperty.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxTakeNodeContainer.h"

namespace scenetest {

/// A scene object of any type number, with no property set.
class TestObject : public KFbxObject {
public:
    TestObject(KFbxManager* manager, const char* name, int type = KFbxObject::kTypeNode)
        : KFbxObject(manager, name), m_type(type) {}
    int GetType() const override { return m_type; }
    void OnUserPropertyAdded(KFbxUserProperty*) override { ++m_added; }

    int m_type;
    int m_added = 0;
};

/// An animatable object whose channels are those of its set's animatable properties. Add the
/// properties with AddAnimatable / AddPlain, then call Finish to make the "Default" take.
class TestContainer : public KFbxTakeNodeContainer {
public:
    explicit TestContainer(KFbxManager* manager, const char* name = "Thing",
                           int type = KFbxObject::kTypeMaterial)
        : KFbxTakeNodeContainer(manager, name, &m_error),
          m_error(nullptr, 0),
          m_handler(new (std::nothrow) detail::ContainerPropertyHandler(this)),
          m_type(type) {}
    ~TestContainer() override { Destroy(); }

    int GetType() const override { return m_type; }
    KFbxPropertyHandler* GetPropertyHandler() override { return m_handler.get(); }
    void Destroy() override { m_handler.reset(); }
    void CreateTakeNodeChannels(KFbxTakeNode* takeNode) override {
        for (int i = 0; m_handler && i < m_handler->GetPropertyCount(); ++i) {
            KProperty* property = m_handler->GetProperty(i);
            if (property->IsAnimatable()) {
                CreatePropertyChannels(property, takeNode);
            }
        }
    }

    /// Null when the set or the property could not be made.
    KProperty* AddAnimatable(const char* name, int code) {
        return m_handler ? m_handler->CreateProperty(name, code, nullptr, true, false) : nullptr;
    }
    KProperty* AddPlain(const char* name, int code) {
        return m_handler ? m_handler->CreateProperty(name, code, nullptr, false, false) : nullptr;
    }
    void Finish() { CreateDefaultTakeNode(); }
    /// Finish with the "Default" take's first channels made when first asked for.
    void FinishLate() { CreateLateAnimatableTakeNode(); }

    /// The "Default" take's channel at `path`, or null.
    KFCurveNode* Channel(const char* path, int take = 0) {
        KFbxTakeNode* takeNode = GetTakeNode(take);
        return takeNode ? takeNode->GetRootCurveNode()->Find(path) : nullptr;
    }
    KFCurve* Curve(const char* path, int take = 0) {
        KFCurveNode* channel = Channel(path, take);
        return channel ? channel->GetCurve() : nullptr;
    }

    KError m_error;

private:
    struct HandlerEnd {
        void operator()(KFbxPropertyHandler* handler) const {
            if (handler) {
                handler->Destroy();
            }
        }
    };

    std::unique_ptr<KFbxPropertyHandler, HandlerEnd> m_handler;
    int m_type;
};

}  // namespace scenetest

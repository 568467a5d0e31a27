// A manager with objects of every kind it knows, an animatable object with takes, channels,
// bindings and user properties, built while each allocation fails in turn: every run ends in a
// reported failure or in success, never a crash or a leak, and no take node is kept without
// its channel tree.
#include "scene/KFbxManager.h"

#include <gtest/gtest.h>

#include <memory>

#include "animation/KFCurve.h"
#include "foundation/KProperty.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxUserProperty.h"
#include "tests/scene/SceneTestObjects.h"
#include "tests/support/FailingAllocation.h"

namespace {

using scenetest::TestContainer;

// Every take node the container keeps has its root channel.
void ExpectWholeTakes(TestContainer& container) {
    for (int i = 0; i < container.GetTakeNodeCount(); ++i) {
        ASSERT_NE(nullptr, container.GetTakeNode(i)->GetRootCurveNode()) << i;
    }
}

// Whether a binding of the container ties a curve to `property`.
bool IsBound(TestContainer& container, KProperty* property) {
    for (int i = 0; i < container.GetChannelBindingCount(); ++i) {
        if (container.GetChannelBinding(i)->m_property.GetPlug() == property) {
            return true;
        }
    }
    return false;
}

TEST(KFbxManagerAllocation, ManagerWithObjectsAndAnAnimatableObject) {
    const std::size_t allocations = testsupport::ForEachAllocationFailure([] {
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        if (!manager) {
            return;
        }
        KFbxUserProperty* defined = manager->CreateUserProperty("Speed", "Real", "How fast");
        if (defined) {
            EXPECT_EQ(defined, manager->GetUserProperty(manager->GetUserPropertyCount() - 1));
            defined->SetFlag(KFbxUserProperty::kAnimatable, true);
        }
        {
            TestContainer container(manager.get());
            KProperty* weight = container.AddAnimatable("Weight", KProperty::kTypeDouble);
            container.AddAnimatable("Tint", KProperty::kTypeColorRGB);
            container.Finish();
            container.AddTakeNode("Walk");
            container.AddTakeNode("Run");
            ExpectWholeTakes(container);
            container.CreateUserProperties();
            container.AddUserProperty(defined);
            if (defined) {
                defined->SetDefaultReal(2.0);
            }
            if (KFCurve* curve = container.Curve("Weight")) {
                curve->SetValue(0.5f);
                if (weight && IsBound(container, weight)) {
                    EXPECT_EQ(0.5, weight->GetAsDouble());
                }
            }
            container.SetCurrentTakeNode("Run");
            container.RemoveTakeNode(1);
            container.OnUserPropertyRemoved(defined);
            ExpectWholeTakes(container);
        }
        manager->CreateUserPropertyFromProperty(nullptr);
        // Deleted with everything still listed.
    });
    // Curves and channel nodes come by slab chunks; default take nodes live in their objects.
    EXPECT_GT(allocations, 13u);
}

}  // namespace

// Tests of KFbxNodeLimits and KFbxLimitsAccessor: defaults, the "RotationActive" twin, the
// accessor's operations, and limits kept in step with the node's properties.
#include "scene/KFbxNodeLimits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/scene/SceneNodeFixture.h"

namespace {

using KFbxNodeLimitsTest = scenetest::NodeFixture;

// Reads the cached value of the node's "RotationActive" property, not the limits' own flag, so a
// test can see whether the two agree.
bool RotationActive(KFbxNode* node) { return node->GetProperties()->m_rotationActive.GetCachedValue(); }

// Flags, switches and the vectors' exact bits of the limits, and "RotationActive".
std::string Dump(KFbxNode* node, const KFbxNodeLimits& limits) {
    // Four digits come first: the translation, rotation and scaling flags, then the property. With
    // rotation alone on, in the flag and the property, they read "0101".
    std::string out = std::to_string(limits.GetTranslationLimitActive()) + std::to_string(limits.GetRotationLimitActive()) +
                      std::to_string(limits.GetScalingLimitActive()) + std::to_string(RotationActive(node));
    for (int kind = 0; kind < 3; ++kind) {
        const KFbxLimits& block = *const_cast<KFbxNodeLimits&>(limits).GetBlock(kind);
        for (int i = 0; i < 3; ++i) {
            out += std::to_string(block.m_minActive[i]) + std::to_string(block.m_maxActive[i]);
        }
        for (int i = 0; i < 4; ++i) {
            char text[64];
            // The %a form is exact hexadecimal, so -0.0 prints differently from 0.0 although ==
            // calls them equal. A finite double takes at most 24 characters in its usual form, so
            // two with their spaces need 50 and fit the buffer.
            std::snprintf(text, sizeof text, " %a %a", block.m_min[i], block.m_max[i]);
            out += text;
        }
        out += "\n";
    }
    return out;
}

TEST_F(KFbxNodeLimitsTest, ANewNodesLimitsAreOffAndZero) {
    KFbxNode* node = Node("N");
    KFbxNodeLimits limits = node->GetLimits();
    EXPECT_EQ(limits.GetLimitedNode(), node);
    EXPECT_FALSE(limits.GetTranslationLimitActive());
    EXPECT_FALSE(limits.GetRotationLimitActive());
    EXPECT_FALSE(limits.GetScalingLimitActive());
    for (int kind = 0; kind < 3; ++kind) {
        const KFbxLimits* block = limits.GetBlock(kind);
        EXPECT_FALSE(block->GetAnyActive());
        EXPECT_EQ(block->GetMin()[0], 0.0);
        EXPECT_EQ(block->GetMax()[3], 0.0);
    }
    // Kinds run from 0 to 2, and the first number past them yields null rather than a block.
    EXPECT_EQ(limits.GetBlock(3), nullptr);
    EXPECT_FALSE(RotationActive(node));
}

TEST_F(KFbxNodeLimitsTest, TheRotationFlagWritesItsProperty) {
    KFbxNode* node = Node("N");
    node->GetLimitsRef().SetRotationLimitActive(true);
    EXPECT_TRUE(RotationActive(node));
    // Limits made for no node have no property to write, so the setter must do without one and
    // still keep its flag.
    KFbxNodeLimits detached(nullptr);
    detached.SetRotationLimitActive(true);
    EXPECT_TRUE(detached.GetRotationLimitActive());
}

TEST_F(KFbxNodeLimitsTest, LimitsFirstAskedForLaterStartAtTheirDefaultsAndLeaveTheRotationPropertyAlone) {
    KFbxNode* node = Node("N");
    // The property is switched on before the limits are first asked for, and no update from the
    // properties runs in between. The flag therefore starts off, and making the limits must not
    // write that off back into the property.
    node->GetProperties()->m_rotationActive.SetCachedValue(true);
    KFbxNodeLimits& limits = node->GetLimitsRef();
    EXPECT_EQ(limits.GetLimitedNode(), node);
    EXPECT_FALSE(limits.GetRotationLimitActive());
    EXPECT_FALSE(limits.m_scalingLimits.GetAnyActive());
    EXPECT_TRUE(RotationActive(node));
    // A second request returns the same object, so a reference taken earlier still reaches the
    // node's limits.
    EXPECT_EQ(&node->GetLimitsRef(), &limits);
    limits.m_translationLimits.SetMin(KFbxVector4(-4.0, 0.0, 0.0, 0.0));
    limits.SetScalingLimitActive(true);
    const KFbxNodeLimits copy = node->GetLimits();
    EXPECT_EQ(copy.m_translationLimits.GetMin()[0], -4.0);
    EXPECT_TRUE(copy.GetScalingLimitActive());
    EXPECT_EQ(copy.GetLimitedNode(), node);
}

TEST_F(KFbxNodeLimitsTest, TheAccessorAppliesAnOldLimitsBlock) {
    KFbxNode* node = Node("N");
    KFbxNodeLimits& limits = node->GetLimitsRef();
    KFbxLimitsAccessor accessor(&limits);
    EXPECT_EQ(accessor.GetAxisLength(), 1.0);

    accessor.SetEnable(0, true);
    bool x = false, y = false, z = false;
    limits.m_translationLimits.GetMaxActive(x, y, z);
    EXPECT_TRUE(x && y && z);
    // Leaves a mixed state: of the minimum switches only Y is on, so a second enabling that
    // rewrote them would turn X on and show.
    limits.m_translationLimits.SetMinActive(false, true, false);
    accessor.SetEnable(0, true);  // some switch is on already: nothing changes
    limits.m_translationLimits.GetMinActive(x, y, z);
    EXPECT_FALSE(x);
    accessor.SetEnable(0, false);
    EXPECT_FALSE(limits.m_translationLimits.GetAnyActive());

    const KFbxVector4 v(1.0, 2.0, 3.0, 1.0);
    // For kind 1 the default goes to the pre-rotation of pivot set 0 and the rotation block stays
    // as it was. For scaling, below, the same call fills both minimum and maximum.
    accessor.SetDefault(1, v);
    EXPECT_FALSE(limits.m_rotationLimits.GetAnyActive());
    EXPECT_EQ(limits.m_rotationLimits.GetMin()[0], 0.0);
    EXPECT_EQ(node->GetPreRotation(0)[1], 2.0);
    accessor.SetDefault(2, v);
    EXPECT_EQ(limits.m_scalingLimits.GetMin()[2], 3.0);
    EXPECT_EQ(limits.m_scalingLimits.GetMax()[2], 3.0);

    // Rotation types are not rotation orders: type 0 becomes order 6 and type 2 becomes order 0,
    // both in pivot set 0.
    accessor.SetRotationType(0);
    EXPECT_EQ(node->GetRotationOrder(0), 6);
    accessor.SetRotationType(2);
    EXPECT_EQ(node->GetRotationOrder(0), 0);
    accessor.SetRotationAxis(v);
    EXPECT_EQ(node->GetPostRotation(0)[2], 3.0);
    accessor.SetRotationClampType(3);
    accessor.SetAxisLength(5.0);
    EXPECT_EQ(accessor.GetAxisLength(), 5.0);

    // Auto is the reverse of a limit flag: false switches the rotation limit on, and its property
    // with it, while true leaves a limit off.
    accessor.SetAuto(1, false);
    EXPECT_TRUE(limits.GetRotationLimitActive());
    EXPECT_TRUE(RotationActive(node));
    EXPECT_TRUE(node->GetUseRotationSpaceForLimitOnly(0));
    accessor.SetAuto(0, true);
    EXPECT_FALSE(limits.GetTranslationLimitActive());

    // Kind 3 does nothing.
    const KFbxNodeLimits before = limits;
    accessor.SetMin(3, v);
    accessor.SetMax(3, v);
    accessor.SetEnable(3, true);
    accessor.SetAuto(3, false);
    accessor.SetDefault(3, v);
    EXPECT_EQ(limits.m_scalingLimits.GetMin()[0], before.m_scalingLimits.GetMin()[0]);
    EXPECT_FALSE(limits.GetScalingLimitActive());
}

TEST_F(KFbxNodeLimitsTest, LimitsFollowTheirProperties) {
    KFbxNode* node = Node("N");
    KFbxNodeProperties* set = node->GetProperties();
    set->m_rotationActive.SetCachedValue(true);
    // The three minimum switches come before the maximum ones, so index 4 is Y of the maximum: 3 +
    // 1.
    set->m_rotationMinMax[4].SetCachedValue(true);
    set->m_scalingMax.SetCachedValue(KFbxVector4(2.0, 2.0, 2.0, 1.0));
    node->UpdatePivotsAndLimitsFromProperties();
    KFbxNodeLimits limits = node->GetLimits();
    EXPECT_TRUE(limits.GetRotationLimitActive());
    bool x = false, y = false, z = false;
    limits.m_rotationLimits.GetMaxActive(x, y, z);
    EXPECT_FALSE(x);
    EXPECT_TRUE(y);
    EXPECT_EQ(limits.m_scalingLimits.GetMax()[1], 2.0);
    EXPECT_TRUE(RotationActive(node));

    // Within the tolerance nothing is copied.
    node->GetLimitsRef().m_scalingLimits.SetMax(KFbxVector4(2.0000005, 2.0, 2.0, 1.0));
    // The property still holds 2.0 and the limit differs from it by 0.0000005. The update compares
    // before it copies, so the limit keeps its own value.
    node->UpdatePivotsAndLimitsFromProperties();
    EXPECT_EQ(node->GetLimits().m_scalingLimits.GetMax()[0], 2.0000005);
}

// Limits made only when their blocks leave their defaults answer, through updates back and
// forth, as a twin's made at once.
TEST_F(KFbxNodeLimitsTest, LimitsMadeOnlyForTheirBlocksAnswerAsMadeFirst) {
    using Step = std::function<void(KFbxNodeProperties&)>;
    const Step rotationOn = [](KFbxNodeProperties& set) { set.m_rotationActive.SetCachedValue(true); };
    const Step rotationOff = [](KFbxNodeProperties& set) { set.m_rotationActive.SetCachedValue(false); };
    const Step flagsOn = [](KFbxNodeProperties& set) {
        set.m_translationActive.SetCachedValue(true);
        set.m_scalingActive.SetCachedValue(true);
    };
    const Step scalingOnes = [](KFbxNodeProperties& set) { set.m_scalingMin.SetCachedValue(KFbxVector4(1.0, 1.0, 1.0, 0.0)); };
    // Since -0.0 == 0.0, a test for "still at its default" made with == would miss this step; the
    // exact text from Dump shows it.
    const Step negativeZero = [](KFbxNodeProperties& set) { set.m_translationMax.SetCachedValue(KFbxVector4(-0.0, 0.0, 0.0, 0.0)); };
    const Step switchOn = [](KFbxNodeProperties& set) { set.m_scalingMinMax[2].SetCachedValue(true); };
    const struct {
        const char* m_what;
        std::vector<Step> m_updates;  // each written, then the limits updated
    } cases[] = {
        {"rotation on", {rotationOn}},
        {"rotation on, then off", {rotationOn, rotationOff}},
        {"every flag", {flagsOn, rotationOn}},
        {"flags, then a block", {rotationOn, scalingOnes}},
        {"a block, then flags", {scalingOnes, flagsOn}},
        {"a negative zero", {negativeZero}},
        {"a switch", {rotationOn, switchOn}},
    };
    for (const auto& c : cases) {
        KFbxNode* late = Node("Late");
        KFbxNode* early = Node("Early");
        // Asking by reference gives this twin its limits before the first step; the other goes
        // through the steps without such a request.
        early->GetLimitsRef();
        for (const Step& step : c.m_updates) {
            for (KFbxNode* node : {late, early}) {
                step(*node->GetProperties());
                node->UpdatePivotsAndLimitsFromProperties();
            }
            // Compared after each step and through GetLimits, so that late is not yet asked for a
            // reference.
            EXPECT_EQ(Dump(late, late->GetLimits()), Dump(early, early->GetLimits())) << c.m_what;
        }
        // The first request by reference on late comes after the updates, so the object it gets
        // must already hold what they brought, the rotation flag included.
        EXPECT_EQ(Dump(late, late->GetLimitsRef()), Dump(early, early->GetLimitsRef())) << c.m_what;
        // Dump leaves out the node pointer, so it is checked apart.
        EXPECT_EQ(late->GetLimitsRef().GetLimitedNode(), late) << c.m_what;
    }
}

}  // namespace

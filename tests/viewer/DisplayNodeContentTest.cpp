// The node content section: node lines by attribute, the common sections and their edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animation/KFCurve.h"
#include "foundation/KFbxColor.h"
#include "foundation/KProperty.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxCameraSwitcher.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxNurb.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxUserProperty.h"
#include "tests/viewer/SceneListing.h"
#include "viewer/ViewerDisplay.h"

namespace {

// Checks what the listing says about each node: its heading by attribute kind, the common
// sections, user properties, target and default animation, with the hierarchy beside it. A test
// changes a node, renders the whole scene with Content() or a single section directly, and
// compares or searches the text. The default animation reads a take node whose channels may not be
// made yet. The closing tests pin when a listing makes those channels, and that the text is the
// same whether or not they exist.
class DisplayNodeContentTest : public testsupport::SceneListingTest {
protected:
    // The node content of the scene under a "File" line.
    std::string Content() { return Listing(viewer::DisplayNodeContent); }
    // The node's "Default Animation" section alone.
    static std::string DefaultAnimation(KFbxNode& node) {
        // The section hangs directly under the root line here, so its lines have four spaces fewer
        // than in Content(). Expected strings cannot be moved between the two without changing the
        // indentation.
        viewer::TextLineSink sink;
        viewer::DisplayDefaultAnimation(sink, sink.AddRoot("N"), node);
        return sink.Text();
    }
};

TEST_F(DisplayNodeContentTest, NodesAreListedSideBySideEachWithTheSixSections) {
    EXPECT_EQ("File\n  Node Content\n", Content()) << "a root without children keeps the heading";

    // B is a child of A, while A and C hang under the root. The content must still list all three
    // at one level in depth-first order, A, B, C; only the hierarchy checked further down indents
    // B.
    KFbxNode* a = AddNode("A");
    AddNode("B", a);
    AddNode("C");
    const std::string sections =
        "      Node Attribute: N/A\n      Pivot Information\n      Limits Information\n"
        "      Transformation Propagation\n      Geometric Transformations\n      Default Animation\n";
    // Depth 3 keeps the six section headings and drops the values under them, so this test does
    // not break when a default value changes.
    EXPECT_EQ("File\n  Node Content\n    NULL: Model::A\n" + sections + "    NULL: Model::B\n" + sections +
                  "    NULL: Model::C\n" + sections,
              testsupport::Outline(Content(), 3));

    viewer::TextLineSink sink;
    viewer::DisplayHierarchy(sink, sink.AddRoot("File"), *m_scene);
    EXPECT_EQ("File\n  Hierarchy\n    Model::A ( NULL )\n      Model::B ( NULL )\n    Model::C ( NULL )\n", sink.Text());
}

TEST_F(DisplayNodeContentTest, TheNodeLineNamesTheAttributeKind) {
    struct Case {
        // A function and not a ready attribute, because each round has its own manager that must
        // create it. std::function converts what the lambdas return, nullptr or a pointer to a
        // particular class, to KFbxNodeAttribute*.
        std::function<KFbxNodeAttribute*(KFbxManager&)> attribute;
        const char* hierarchy;
        const char* content;  // the node's line and what stands under it before the common sections
    };
    // The first four rows, no attribute, a null, a camera switcher and an optical marker, share
    // the NULL heading and the Node Attribute: N/A line. In the camera row the name is expected
    // twice, once as the node's line and once as the first line of the camera section.
    const Case cases[] = {
        {[](KFbxManager&) { return nullptr; }, "Model::N ( NULL )", "    NULL: Model::N\n      Node Attribute: N/A\n"},
        {[](KFbxManager& m) { return m.CreateNull(); }, "Model::N ( NULL )",
         "    NULL: Model::N\n      Node Attribute: N/A\n"},
        {[](KFbxManager& m) { return m.CreateCameraSwitcher(); }, "Model::N ( NULL )",
         "    NULL: Model::N\n      Node Attribute: N/A\n"},
        {[](KFbxManager& m) { return m.CreateOpticalMarker(); }, "Model::N ( NULL )",
         "    NULL: Model::N\n      Node Attribute: N/A\n"},
        {[](KFbxManager& m) { return m.CreateMarker(); }, "Model::N ( Marker )",
         "    Marker: Model::N\n      Marker Type: Standard\n      Marker Look: Cube\n      Size: 100.000000\n"
         "      Color: R:1.000000 G:0.000000 B:0.000000\n      IKPivot: X:0.000000 Y:0.000000 Z:0.000000\n"},
        {[](KFbxManager& m) { return m.CreateSkeleton(); }, "Model::N ( Skeleton )",
         "    Skeleton: Model::N\n      Type: Root\n      Limb Root Size: 100.000000\n"
         "      Color: R:0.800000 G:0.800000 B:0.800000\n"},
        {[](KFbxManager& m) { return m.CreateMesh(); }, "Model::N ( Mesh )",
         "    Mesh: Model::N\n      Control Points\n      Number of Polygons: 0\n      Material Mapping\n"
         "      Material\n      Texture Mapping\n      Texture\n      Link\n      Shape\n"},
        {[](KFbxManager& m) { return m.CreateNurb(); }, "Model::N ( Nurb )",
         "    Nurb Name: Model::N\n      Surface Mode: High\n      Number of Control Points: 0\n"},
        {[](KFbxManager& m) { return m.CreatePatch(); }, "Model::N ( Patch )",
         "    Patch Name: Model::N\n      Surface Mode: High\n      Number of Control Points: 0\n"
         "      Patch U Type: Linear\n      U Count: 0\n      Patch V Type: Linear\n      V Count: 0\n"
         "      U Step: 0\n      V Step: 0\n      U Closed: false\n      V Closed: false\n"
         "      U Capped Top: false\n      U Capped Bottom: false\n      V Capped Top: false\n"
         "      V Capped Bottom: false\n      Texture\n      Material\n      Link\n      Shape\n"},
        {[](KFbxManager& m) { return m.CreateCamera(); }, "Model::N ( Camera )",
         "    Camera Name: Model::N\n      Camera Name: Model::N\n"},
        {[](KFbxManager& m) { return m.CreateLight(); }, "Model::N ( Light )",
         "    Light Name: Model::N\n      Type: Point\n      V Cast Light: true\n      Default Animation Values\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hierarchy);
        // A new manager and scene for each case keep the listing down to a single node. The
        // unique_ptr releases the manager at the end of the round, so nothing from it may be kept
        // for the next one.
        std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
        KFbxScene* scene = manager->CreateScene();
        KFbxNode* node = manager->CreateNode("N");
        node->SetNodeAttribute(c.attribute(*manager));
        scene->GetRootNode()->AddChild(node);

        viewer::TextLineSink sink;
        const viewer::LineId file = sink.AddRoot("File");
        viewer::DisplayHierarchy(sink, file, *scene);
        // Both sections are written under the same File line and appear in the order of the calls,
        // so the hierarchy must be listed first to match the expected text.
        viewer::DisplayNodeContent(sink, file, *scene);
        EXPECT_EQ(std::string("File\n  Hierarchy\n    ") + c.hierarchy + "\n  Node Content\n" + c.content +
                      "      Pivot Information\n      Limits Information\n      Transformation Propagation\n"
                      "      Geometric Transformations\n      Default Animation\n",
                  testsupport::Outline(sink.Text(), 3));
    }
}

TEST_F(DisplayNodeContentTest, OnlyUserFlaggedPropertiesGetDetails) {
    KFbxNode* node = AddNode("N");
    // Checked before any property is added: the node may have user properties of its own, and
    // without a user flag they must produce neither a count nor numbered lines.
    EXPECT_EQ(std::string::npos, Content().find("Property Count")) << "no flagged property, no property lines";
    EXPECT_EQ(std::string::npos, Content().find("      Property 0\n"));

    // Behind the node's own user properties: an unflagged one, then flagged ones of each type.
    const int first = node->GetUserPropertyCount();
    // Five of the six rows carry the user flag, hence the expected Property Count of 5. Row i is
    // listed as Property first + i, since the node's own properties come before it.
    const struct {
        const char* name;
        const char* type;
        const char* label;
        bool user;
    } added[] = {
        {"Plain", "Real", "", false}, {"Speed", "Real", "How fast", true}, {"Tint", "Color", "", true},
        {"On", "Bool", "", true},     {"Steps", "Integer", "", true},      {"Aim", "Vector", "", true},
    };
    for (const auto& p : added) {
        KFbxUserProperty* property = m_manager->CreateUserProperty(p.name, p.type, p.label);
        // Ends the test on a null result, which the lines below would dereference.
        ASSERT_NE(nullptr, property);
        property->SetFlag(KFbxUserProperty::kUser, p.user);
        // Speed alone is made animatable, which is why its block expects Is Animatable: true.
        property->SetFlag(KFbxUserProperty::kAnimatable, std::string(p.name) == "Speed");
        node->AddUserProperty(property);
    }
    node->FindUserProperty("Speed")->SetDefaultReal(2.5);
    node->FindUserProperty("Speed")->SetMinLimit(-1.0);
    node->FindUserProperty("Speed")->SetMaxLimit(10.0);
    // No alpha is given, and the expected default value reads A=1.000000, the colour's own
    // default.
    node->FindUserProperty("Tint")->SetDefaultColor(KFbxColor(0.25, 0.5, 1.0));
    node->FindUserProperty("On")->SetDefaultBool(true);
    node->FindUserProperty("Steps")->SetDefaultInteger(7);
    node->FindUserProperty("Aim")->SetDefaultVector(1.0, -2.0, 0.5);

    const std::string text = Content();
    // The count covers flagged properties, while the numbering runs over all of them. Property 0
    // directly followed by Property 1 shows that the node's own properties get a line but no
    // details.
    EXPECT_NE(std::string::npos, text.find("      Property Count: 5\n      Property 0\n      Property 1\n"));
    // Every index has its line, the unflagged ones with nothing under them.
    EXPECT_EQ("      Property " + std::to_string(first) + "\n", testsupport::Section(text, "      Property " + std::to_string(first)));
    // The offset counts from the first added property: 0 is Plain, 1 is Speed, and so on up to 5,
    // Aim.
    auto details = [&](int offset) { return testsupport::Section(text, "      Property " + std::to_string(first + offset)); };
    EXPECT_EQ("      Property " + std::to_string(first + 1) +
                  "\n        Display Name: How fast\n        Internal Name: Speed\n        Type: Real\n"
                  "        Min Limit: -1.000000\n        Max Limit: 10.000000\n        Is Animatable: true\n"
                  "        Is Temporary: false\n        Default Value: 2.500000\n",
              details(1));
    EXPECT_NE(std::string::npos, details(2).find("        Display Name: Tint\n        Internal Name: Tint\n"
                                                  "        Type: Color\n"))
        << "an empty label shows the name";
    EXPECT_NE(std::string::npos,
              details(2).find("        Default Value: R=0.250000, G=0.500000, B=1.000000, A=1.000000\n"));
    EXPECT_NE(std::string::npos, details(3).find("        Default Value: true\n"));
    EXPECT_NE(std::string::npos, details(4).find("        Type: Integer\n"));
    EXPECT_NE(std::string::npos, details(4).find("        Default Value: 7\n"));
    EXPECT_NE(std::string::npos, details(5).find("        Default Value: X=1.000000, Y=-2.000000, Z=0.500000\n"));
    // Six properties were added, so the last index is first + 5 and the next number must not
    // occur.
    EXPECT_EQ(std::string::npos, text.find("Property " + std::to_string(first + 6)));
}

TEST_F(DisplayNodeContentTest, TargetLineOnlyWithATarget) {
    KFbxNode* node = AddNode("N");
    EXPECT_EQ(std::string::npos, Content().find("Target Name"));
    // The target is created in the same scene and gets a node line of its own. The expected text
    // therefore ties the Target Name line to N, between its attribute line and its pivot section.
    node->SetTarget(AddNode("Aim"));
    EXPECT_NE(std::string::npos, Content().find("    NULL: Model::N\n      Node Attribute: N/A\n"
                                                "      Target Name: Model::Aim\n      Pivot Information\n"));
}

TEST_F(DisplayNodeContentTest, TransformationPropagationByRotationOrderAndInheritance) {
    struct Case {
        int order;
        bool limitsOnly;
        int inheritance;
        const char* lines;
    };
    // Orders 0, 5 and 6 and inheritance values 0 to 2 must come out with their names. In the last
    // row both lookups fail and lose their lines, while the limit line stays because it reports a
    // flag and needs no table.
    const Case cases[] = {
        {0, false, 0,
         "    Rotation Space: Euler XYZ\n    Use the Rotation Space for Limit specification only: No\n"
         "    Transformation Inheritance: RrSs\n"},
        {5, true, 1,
         "    Rotation Space: Euler ZYX\n    Use the Rotation Space for Limit specification only: Yes\n"
         "    Transformation Inheritance: RSrs\n"},
        {6, false, 2,
         "    Rotation Space: Spheric XYZ\n    Use the Rotation Space for Limit specification only: No\n"
         "    Transformation Inheritance: Rrs\n"},
        // Values beyond the tables give no line.
        {7, false, 3, "    Use the Rotation Space for Limit specification only: No\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        // The node is not added to the scene. The section is rendered from the node directly, so
        // the expected text holds this section and nothing else.
        KFbxNode* node = m_manager->CreateNode("N");
        node->SetRotationOrder(0, c.order);
        node->SetUseRotationSpaceForLimitOnly(0, c.limitsOnly);
        node->SetTransformInheritType(c.inheritance);
        viewer::TextLineSink sink;
        viewer::DisplayTransformationPropagation(sink, sink.AddRoot("N"), *node);
        EXPECT_EQ(std::string("N\n  Transformation Propagation\n") + c.lines, sink.Text());
    }
}

TEST_F(DisplayNodeContentTest, PivotsLimitsAndGeometricTransformations) {
    KFbxNode* node = AddNode("N");
    node->SetPivotState(0, KFbxPivotSet::kActive);
    node->SetPostRotation(0, KFbxVector4(0.0, -90.0, 0.0, 1.0));
    // The assignment goes through the returned reference into the node's own pivot. HUGE_VAL is
    // infinity in IEEE arithmetic, and the listing must spell it INFINITY or -INFINITY, whatever
    // text the C library would print for it.
    node->GetScalingPivot(0) = KFbxVector4(HUGE_VAL, 1.0, -HUGE_VAL, 1.0);
    node->GetPivotSet(0)->m_geometricTranslation = KFbxVector4(1.0, 2.0, 3.0, 1.0);
    KFbxNodeLimits& limits = node->GetLimitsRef();
    // Only the translation limits are switched on as a group. The rotation limits get an active
    // maximum below while their group stays inactive, and the axis lines must be listed all the
    // same.
    limits.SetTranslationLimitActive(true);
    // The flags stand for X, Y and Z, so Y alone gets an active minimum, and the -5.0 in the next
    // line sits in the Y place.
    limits.m_translationLimits.SetMinActive(false, true, false);
    limits.m_translationLimits.SetMin(KFbxVector4(0.0, -5.0, 0.0, 0.0));
    limits.m_rotationLimits.SetMaxActive(false, false, true);
    limits.m_rotationLimits.SetMax(KFbxVector4(0.0, 0.0, 45.0, 0.0));

    const std::string text = Content();
    EXPECT_NE(std::string::npos,
              text.find("      Pivot Information\n        Pivot State: Active\n"
                        "        Pre-Rotation: X:0.000000 Y:0.000000 Z:0.000000\n"
                        "        Post-Rotation: X:0.000000 Y:-90.000000 Z:0.000000\n"
                        "        Rotation Pivot: X:0.000000 Y:0.000000 Z:0.000000\n"
                        "        Rotation Offset: X:0.000000 Y:0.000000 Z:0.000000\n"
                        "        Scaling Pivot: X:INFINITY Y:1.000000 Z:-INFINITY\n"
                        "        Scaling Offset: X:0.000000 Y:0.000000 Z:0.000000\n"
                        "      Limits Information\n        Translation limits: Active\n"));
    EXPECT_NE(std::string::npos, text.find("          Y\n            Min Limit: Active\n            Min Limit Value: "
                                           "-5.000000\n            Max Limit: Inactive\n"));
    EXPECT_NE(std::string::npos, text.find("        Rotationlimits: Inactive\n"));
    // A value line is printed even when its limit is inactive: the minimum of Z is off and still
    // reads 0.000000. The text also runs on into the scaling heading, which shows that Z is the
    // last axis listed.
    EXPECT_NE(std::string::npos, text.find("          Z\n            Min Limit: Inactive\n            Min Limit Value: "
                                           "0.000000\n            Max Limit: Active\n            Max Limit Value: "
                                           "45.000000\n        Scaling limits: Inactive\n"));
    EXPECT_NE(std::string::npos, text.find("      Geometric Transformations\n"
                                           "        Translation: X:1.000000 Y:2.000000 Z:3.000000\n"
                                           "        Rotation: X:0.000000 Y:0.000000 Z:0.000000\n"
                                           "        Scaling: X:1.000000 Y:1.000000 Z:1.000000\n"));
}

TEST_F(DisplayNodeContentTest, DefaultAnimationHoldsOneDefaultValuePerChannel) {
    KFbxNode* node = AddNode("N");
    // The light brings channels of its own, such as the Intensity looked for below, in addition to
    // the node's transform channels.
    node->SetNodeAttribute(m_manager->CreateLight());
    node->SetLclTranslation(KFbxVector4(1.5, 0.0, -2.0, 1.0));
    const std::string animation = testsupport::Section(Content(), "      Default Animation");
    ASSERT_FALSE(animation.empty());
    EXPECT_EQ(0u, animation.find("      Default Animation\n        Translation X\n          Default Value: 1.500000\n"
                                 "        Translation Y\n          Default Value: 0.000000\n"
                                 "        Translation Z\n          Default Value: -2.000000\n"));
    EXPECT_NE(std::string::npos, animation.find("        Intensity\n          Default Value: "));
    // Goes through the section line by line and sorts the lines into channel names, indented by
    // eight spaces, and values, indented by ten. Equal totals at the end mean that no channel
    // lacks a value and none has two, as long as names and values alternate as in the block
    // checked above.
    std::istringstream lines(animation);
    std::string line;
    // Drops the heading, which has six spaces and would otherwise be counted as a channel and fail
    // the indentation check.
    std::getline(lines, line);
    int channels = 0;
    int values = 0;
    while (std::getline(lines, line)) {
        // A value line also begins with eight spaces, so indentation alone cannot tell the two
        // kinds apart; the full prefix at position 0 can.
        const bool value = line.find("          Default Value: ") == 0;
        values += value ? 1 : 0;
        channels += value ? 0 : 1;
        EXPECT_TRUE(value || line.find("        ") == 0) << line;
    }
    EXPECT_EQ(channels, values) << animation;
}

// A "Default" take whose channels are not made lists what they will hold, and a listing makes
// them only when a name it searches may find one of them.
TEST_F(DisplayNodeContentTest, AnUnmadeDefaultTakeListsAsItsMadeTwin) {
    using Step = std::function<void(KFbxManager&, KFbxNode&)>;
    // Mixes the ways a value can reach a channel. Translation goes to 1, 2, 3 by the setter and
    // then to 7, 8, 9 by the property and a push; rotation is pushed as 4, 5, 6.
    const Step written = [](KFbxManager&, KFbxNode& node) {
        node.SetVisibility(false);
        node.SetLclTranslation(KFbxVector4(1.0, 2.0, 3.0, 1.0));
        // Written into the property alone: the channel keeps its value until a push.
        node.GetPropertyHandler()->FindPropertyByName("Lcl Rotation")->Set(KFbxVector4(4.0, 5.0, 6.0, 1.0));
        node.GetPropertyHandler()->FindPropertyByName("Lcl Scaling")->Set(KFbxVector4(0.5, 0.25, 2.0, 1.0));
        node.GetPropertyHandler()->FindPropertyByName("Lcl Translation")->Set(KFbxVector4(7.0, 8.0, 9.0, 1.0));
        node.PushPropertiesToDefaultChannels();
        // Written after the push, so the property holds 1, 1, 1 while the channel still stands for
        // 4, 5, 6. A listing of an unmade take that read the current property would differ from
        // its made twin here.
        node.GetPropertyHandler()->FindPropertyByName("Lcl Rotation")->Set(KFbxVector4(1.0, 1.0, 1.0, 1.0));
    };
    const Step curveWritten = [](KFbxManager&, KFbxNode& node) {
        // The getter must return a real curve to write to, so this step already makes the channels
        // and the case expects a made take.
        node.GetDefaultTakeNode()->GetTranslationY()->SetValue(4.5f);
    };
    const Step keyed = [](KFbxManager&, KFbxNode& node) {
        KFCurve* curve = node.GetDefaultTakeNode()->GetScaleX();
        // The curve gets its key first and its new value afterwards, so the twins are compared
        // with a curve that holds a key as well as a written value.
        curve->AddKeyAtCurrentValue(KTime(0));
        curve->SetValue(3.0f);
    };
    auto userProperty = [](const char* name, const char* type, int flags) {
        // Captures by value because the step is stored in the table and runs after this call has
        // returned. The two pointers stay valid because the callers pass string literals.
        return [name, type, flags](KFbxManager& manager, KFbxNode& node) {
            KFbxUserProperty* user = manager.CreateUserProperty(name, type, "");
            // On failure ASSERT_NE returns from this lambda only, not from the test, and it
            // compiles here because the lambda returns nothing.
            ASSERT_NE(user, nullptr);
            user->SetFlag(flags, true);
            node.AddUserProperty(user);
            // Both defaults are written whatever the type is, so the same step serves the Real and
            // the Vector cases.
            user->SetDefaultReal(0.75);
            user->SetDefaultVector(0.1, 0.2, 0.3);
        };
    };
    const int animatable = KFbxUserProperty::kAnimatable | KFbxUserProperty::kUser;
    // The flag m_made tells whether the take's channels exist once the node has been listed. Using
    // a curve or adding an animatable property makes them. A still property does so only if its
    // name could match one the listing searches for: y matches an axis and VISIBILITY matches
    // despite its capitals, while Weight matches nothing and leaves the take unmade.
    const struct {
        const char* m_what;
        std::vector<Step> m_steps;
        bool m_made;  // after the listing
    } cases[] = {
        {"nothing", {}, false},
        {"properties written, pushed or not", {written}, false},
        {"a curve written", {curveWritten}, true},
        {"a curve keyed", {written, keyed}, true},
        {"an animatable real user property", {written, userProperty("Weight", "Real", animatable)}, true},
        {"an animatable vector user property", {userProperty("Aim", "Vector", animatable)}, true},
        {"a still user property named like an axis", {written, userProperty("y", "Real", KFbxUserProperty::kUser)}, true},
        {"a still user property named like the visibility",
         {written, userProperty("VISIBILITY", "Real", KFbxUserProperty::kUser)}, true},
        {"a still user property of another name", {written, userProperty("Weight", "Real", KFbxUserProperty::kUser)},
         false},
    };
    for (const auto& c : cases) {
        // The twins go through the same steps and differ only in when their channels are made.
        // Their names repeat from case to case, which does no harm because DefaultAnimation()
        // takes the node itself and not a name.
        KFbxNode* made = AddNode("Made");
        KFbxNode* late = AddNode("Late");
        // Asking for the root curve node makes the channels of this twin. It has to happen before
        // the steps, or both nodes would be written while unmade and the comparison would prove
        // nothing.
        ASSERT_NE(made->GetDefaultTakeNode()->GetRootCurveNode(), nullptr);
        for (const Step& step : c.m_steps) {
            step(*m_manager, *made);
            step(*m_manager, *late);
        }
        // Late must be listed before anything else asks for its curves. The root curve node
        // requested further down makes the channels, so IsMade() has to be read before that to
        // tell what the listing did.
        const std::string listed = DefaultAnimation(*late);
        EXPECT_EQ(late->GetDefaultTakeNode()->IsMade(), c.m_made) << c.m_what;
        EXPECT_EQ(listed, DefaultAnimation(*made)) << c.m_what;
        ASSERT_NE(late->GetDefaultTakeNode()->GetRootCurveNode(), nullptr);
        // The channels of Late exist by now in every case, and a second listing must repeat the
        // first, so making them late may not change a value.
        EXPECT_EQ(DefaultAnimation(*late), listed) << c.m_what << ": made after the listing";
    }
}

TEST_F(DisplayNodeContentTest, AfterTheListingTheChannelsAreMadeAndBoundWhenAskedFor) {
    KFbxNode* node = AddNode("N");
    node->SetLclTranslation(KFbxVector4(1.0, 2.0, 3.0, 1.0));
    EXPECT_NE(std::string::npos, Content().find("Translation X\n          Default Value: 1.000000\n"));
    KFbxTakeNode* take = node->GetDefaultTakeNode();
    // The listing above printed 1.000000 and still left the channels unmade, so it must have taken
    // the value from somewhere other than a curve.
    ASSERT_FALSE(take->IsMade());
    // The node has no attribute and thus no colour channel to find. The search has to fail with
    // kCurveNotFound and must not make the channels on the way, which the check after the error
    // code confirms.
    EXPECT_EQ(take->GetColorR(), nullptr) << "a miss makes nothing";
    EXPECT_EQ(take->GetError().GetErrorCode(), KFbxTakeNode::kCurveNotFound);
    EXPECT_FALSE(take->IsMade());
    // The first request for a channel that does exist makes the channels. The curve must start
    // with the value set on the node before it was made, 1.0.
    KFCurve* x = take->GetTranslationX();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetValue(), 1.0f);
    EXPECT_EQ(node->GetChannelBindingCount(), 10);
    // Both ways through the bindings.
    x->SetValue(9.0f);
    EXPECT_EQ(node->GetLclTranslation()[0], 9.0);
    node->SetLclTranslation(KFbxVector4(5.0, 2.0, 3.0, 1.0));
    EXPECT_EQ(x->GetValue(), 5.0f);
    // With the channels made, the listing must follow the latest write and show 5, not the 1 it
    // printed at the start.
    EXPECT_NE(std::string::npos, DefaultAnimation(*node).find("Translation X\n      Default Value: 5.000000\n"));
}

}  // namespace

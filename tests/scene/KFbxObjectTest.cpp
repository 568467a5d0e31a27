// Tests of KFbxObject: type prefixes, names with and without them, and the user-property list.
#include "scene/KFbxObject.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KProperty.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxUserProperty.h"
#include "tests/scene/SceneTestObjects.h"

namespace {

using scenetest::TestObject;

TEST(KFbxObject, TypePrefixes) {
    struct Case {
        int type;
        const char* prefix;
    };
    // Several types share a prefix (4 and 5, 6 and 8, 9 and 11), so a type cannot be told from its
    // prefix. Type 10 and numbers outside 1 to 12 give an empty string.
    const Case cases[] = {{1, "Model::"},       {2, "Texture::"},     {3, "Material::"},
                          {4, "Video::"},       {5, "Video::"},       {6, "Constraint::"},
                          {7, "MarkerSet::"},   {8, "Constraint::"},  {9, "Pose::"},
                          {10, ""},             {11, "Pose::"},       {12, "ControlSetPlug::"},
                          {0, ""},              {13, ""},             {-1, ""}};
    for (const Case& c : cases) {
        EXPECT_STREQ(c.prefix, KFbxObject::TypePrefixOf(c.type).Buffer()) << c.type;
    }
}

TEST(KFbxObject, NamesKeepTheirOwnPrefix) {
    TestObject texture(nullptr, "Texture::Wood", KFbxObject::kTypeTexture);
    EXPECT_STREQ("Texture::Wood", texture.GetName());
    // SetName drops the foreign prefix and puts the object's own in front, leaving the initial
    // name alone. An empty name becomes "Name" behind the prefix.
    texture.SetName("Model::Cube");
    EXPECT_STREQ("Texture::Cube", texture.GetName());
    EXPECT_STREQ("Texture::Wood", texture.GetInitialName());
    texture.SetName("");
    EXPECT_STREQ("Texture::Name", texture.GetName());
    // SetNames stores the text as given in both names, without adding a prefix. GetTypePrefix
    // still answers "Texture::", since it does not depend on the stored name.
    texture.SetNames("Plain");
    EXPECT_STREQ("Plain", texture.GetName());
    EXPECT_STREQ("Plain", texture.GetInitialName());
    EXPECT_STREQ("Texture::", texture.GetTypePrefix().Buffer());
}

TEST(KFbxObject, NamesRenamedBackAndForthStayTheirOwn) {
    // Names long enough to live outside the string objects.
    TestObject texture(nullptr, "Texture::A rather long texture name", KFbxObject::kTypeTexture);
    // Each row holds the name passed in, the current name expected and the initial name expected.
    // The third row returns to the initial text after a different one, and the last column never
    // changes.
    const char* steps[][3] = {
        {"A rather long texture name", "Texture::A rather long texture name", "Texture::A rather long texture name"},
        {"Another long texture name here", "Texture::Another long texture name here", "Texture::A rather long texture name"},
        {"A rather long texture name", "Texture::A rather long texture name", "Texture::A rather long texture name"},
        {"", "Texture::Name", "Texture::A rather long texture name"},
    };
    for (const auto& step : steps) {
        texture.SetName(step[0]);
        EXPECT_STREQ(step[1], texture.GetName()) << step[0];
        EXPECT_STREQ(step[2], texture.GetInitialName()) << step[0];
    }
    // The argument points into the object's own name, which this call replaces, so the text must
    // survive until both names are set. The next call does the same with the initial name.
    texture.SetNames(texture.GetName());
    EXPECT_STREQ("Texture::Name", texture.GetInitialName());
    texture.SetNames(texture.GetInitialName());
    EXPECT_STREQ("Texture::Name", texture.GetName());
    // Unlike SetName, SetNames accepts an empty text and leaves both names empty.
    texture.SetNames("");
    EXPECT_STREQ("", texture.GetName());
    // Nothing remains once the prefix is dropped, so this counts as an empty name and gives
    // "Texture::Name". The initial name stays empty from the call before.
    texture.SetName("Texture::");
    EXPECT_STREQ("Texture::Name", texture.GetName());
    EXPECT_STREQ("", texture.GetInitialName());
}

TEST(KFbxObject, NameWithoutPrefix) {
    struct Case {
        int type;
        const char* name;
        const char* expected;
    };
    // For a node, everything up to the first "::" is cut, whichever prefix it is: "Model::A::B"
    // leaves "A::B". The generic type keeps its whole name, "::" included.
    const Case cases[] = {
        {KFbxObject::kTypeNode, "Model::Cube", "Cube"},
        {KFbxObject::kTypeNode, "Cube", "Cube"},
        {KFbxObject::kTypeNode, "Other::Cube", "Cube"},
        {KFbxObject::kTypeNode, "::Cube", "Cube"},
        {KFbxObject::kTypeNode, "Model::A::B", "A::B"},
        {KFbxObject::kTypeGeneric, "A::B", "A::B"},
    };
    for (const Case& c : cases) {
        TestObject object(nullptr, c.name, c.type);
        EXPECT_STREQ(c.expected, object.GetNameWithoutPrefix().Buffer()) << c.name;
    }
}

TEST(KFbxObject, BaseAnswers) {
    TestObject object(nullptr, "x");
    EXPECT_EQ(nullptr, object.GetPropertyHandler());
    EXPECT_STREQ("", object.GetTypeName().Buffer());
    EXPECT_EQ(0, object.GetTypeFlags().GetCount());
    KArray<KProperty*> properties;
    // The caller owns the array and the object only appends to it; the base has nothing to append.
    object.AppendProperties(properties);
    EXPECT_EQ(0, properties.GetCount());
    // The object lives on the stack and is still read afterwards, so Destroy must not free its
    // memory.
    object.Destroy();
    EXPECT_EQ(nullptr, object.GetManager());
}

TEST(KFbxObject, UserPropertyList) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxPropertyHandler* handler = new KFbxPropertyHandler;
    // The property belongs to the handler, and the manager's user property only wraps it.
    KProperty* property = handler->CreateProperty("Wrapped", KProperty::kTypeDouble, nullptr, false, false);
    KFbxUserProperty* wrapped = manager->CreateUserPropertyFromProperty(property);
    KFbxUserProperty* speed = manager->CreateUserProperty("Speed", "Real", "");
    // This one shares its name with the one before, to show which of the two a search returns.
    KFbxUserProperty* speedToo = manager->CreateUserProperty("Speed", "Integer", "");
    speed->SetFlag(KFbxUserProperty::kAnimatable, true);

    TestObject object(manager.get(), "Model::Thing");
    EXPECT_EQ(manager.get(), object.GetManager());
    // Null and the repeated speed are ignored, so five calls list three: speed at 0, wrapped at 1
    // and speedToo at 2.
    object.AddUserProperty(nullptr);
    object.AddUserProperty(speed);
    object.AddUserProperty(speed);
    object.AddUserProperty(wrapped);
    object.AddUserProperty(speedToo);
    EXPECT_EQ(3, object.GetUserPropertyCount());
    EXPECT_EQ(3, object.m_added) << "once per property added";
    EXPECT_EQ(speed, object.GetUserProperty(0));
    EXPECT_EQ(nullptr, object.GetUserProperty(3));
    EXPECT_EQ(nullptr, object.GetUserProperty(-1));
    // The first one listed wins over speedToo, which has the same name. The search is
    // case-sensitive, and a null name finds nothing.
    EXPECT_EQ(speed, object.FindUserProperty("Speed"));
    EXPECT_EQ(nullptr, object.FindUserProperty("speed"));
    EXPECT_EQ(nullptr, object.FindUserProperty(nullptr));
    EXPECT_EQ(wrapped, object.FindUserPropertyByProperty(property));
    EXPECT_EQ(nullptr, object.FindUserPropertyByProperty(nullptr));
    // Only speed was given the flag, so the other two are not counted.
    EXPECT_EQ(1, object.GetUserPropertyCountWithFlag(KFbxUserProperty::kAnimatable));
    // The handler was made with new and is ended by hand, after the last use of property. The
    // object then goes before the manager, as locals are destroyed in reverse order.
    handler->Destroy();
}

}  // namespace

// Tests of KFbxUserProperty: definitions, wrapped properties of every type with labels, limits
// and flags, value reads and writes, and the owner told of changes.
#include "scene/KFbxUserProperty.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KFbxColor.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyDef.h"
#include "scene/KFbxManager.h"
#include "tests/scene/SceneTestObjects.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A property set that counts the changes it is told of.
class CountingHandler : public KFbxPropertyHandler {
public:
    void OnUserPropertyChanged(KFbxUserProperty* userProperty) override {
        ++m_changes;
        m_last = userProperty;
    }
    int m_changes = 0;
    KFbxUserProperty* m_last = nullptr;
};

class KFbxUserPropertyTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_manager.reset(KFbxManager::Create());
        ASSERT_NE(nullptr, m_manager);
        m_handler = new CountingHandler;
    }
    void TearDown() override {
        m_handler->Destroy();
        m_manager.reset();
    }
    // A user property from a definition, linked to the property the set makes for it.
    KFbxUserProperty* Linked(const char* name, const char* type, const char* label = "") {
        KFbxUserProperty* user = m_manager->CreateUserProperty(name, type, label);
        EXPECT_TRUE(m_handler->CreateUserProperty(user)) << type;
        return user;
    }
    KFbxUserProperty* Wrapping(int code) {
        KProperty* property = m_handler->CreateProperty("Value", code, nullptr, false, false);
        return m_manager->CreateUserPropertyFromProperty(property);
    }

    std::unique_ptr<KFbxManager> m_manager;
    CountingHandler* m_handler = nullptr;
};

TEST(KFbxUserPropertyTypes, NamesAndTypes) {
    const char* names[] = {"Unidentified", "Bool", "Real", "Color", "Integer", "Vector"};
    for (int type = 0; type < 6; ++type) {
        EXPECT_STREQ(names[type], KFbxUserProperty::TypeName(type));
        EXPECT_EQ(type, KFbxUserProperty::TypeOfName(names[type]));
    }
    EXPECT_EQ(nullptr, KFbxUserProperty::TypeName(6));
    EXPECT_EQ(nullptr, KFbxUserProperty::TypeName(-1));
    EXPECT_EQ(0, KFbxUserProperty::TypeOfName("bool"));
    EXPECT_EQ(0, KFbxUserProperty::TypeOfName(nullptr));
    EXPECT_EQ(5, KFbxUserProperty::TypeOfName("Vector"));
}

TEST_F(KFbxUserPropertyTest, ADefinitionAnswersUntilItHasAProperty) {
    KFbxUserProperty* user = m_manager->CreateUserProperty("Speed", "Real", "");
    ASSERT_NE(nullptr, user);
    EXPECT_STREQ("Speed", user->GetName().Buffer());
    EXPECT_STREQ("Speed", user->GetLabel(true).Buffer());
    EXPECT_STREQ("", user->GetLabel(false).Buffer());
    EXPECT_EQ(KFbxUserProperty::kReal, user->GetType());
    EXPECT_EQ(-kInfinity, user->GetMinLimit());
    EXPECT_EQ(kInfinity, user->GetMaxLimit());
    EXPECT_EQ(nullptr, user->GetProperty());
    EXPECT_FALSE(user->IsProperty(nullptr));

    // Values need a property: nothing is written, outputs stay.
    user->SetDefaultReal(4.0);
    double value = -1.0;
    user->GetDefaultReal(value);
    EXPECT_EQ(-1.0, value);

    user->SetFlag(3, true);
    EXPECT_TRUE(user->GetFlag(3));
    EXPECT_TRUE(user->GetFlag(1));
    EXPECT_FALSE(user->GetFlag(4));

    ASSERT_TRUE(m_handler->CreateUserProperty(user));
    KProperty* property = user->GetProperty();
    ASSERT_NE(nullptr, property);
    EXPECT_TRUE(user->IsProperty(property));
    EXPECT_EQ(m_handler, user->GetOwner());
    EXPECT_FALSE(user->GetFlag(3)) << "a property knows only single flags";
    EXPECT_TRUE(user->GetFlag(1));
    EXPECT_TRUE(user->GetFlag(2));
    EXPECT_FALSE(user->GetFlag(4));
    EXPECT_TRUE(property->GetDef().GetFlag(KPropertyDef::kAnimatable));
    EXPECT_TRUE(property->GetDef().GetFlag(KPropertyDef::kUser));

    user->SetFlag(KFbxUserProperty::kTemporary, true);
    EXPECT_TRUE(property->GetDef().GetFlag(KPropertyDef::kTemporary));
    user->SetFlag(KFbxUserProperty::kAnimatable | KFbxUserProperty::kUser, false);
    EXPECT_FALSE(property->GetDef().GetFlag(KPropertyDef::kAnimatable | KPropertyDef::kUser));
}

TEST_F(KFbxUserPropertyTest, EveryTypeWithLabelsLimitsAndFlags) {
    struct Case {
        const char* type;
        int expectedType;
        int code;
    };
    const Case cases[] = {
        {"Bool", KFbxUserProperty::kBool, KProperty::kTypeBool},
        {"Real", KFbxUserProperty::kReal, KProperty::kTypeDouble},
        {"Color", KFbxUserProperty::kColor, KProperty::kTypeColorRGB},
        {"Integer", KFbxUserProperty::kInteger, KProperty::kTypeInt},
        {"Vector", KFbxUserProperty::kVector, KProperty::kTypeVector3D},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("My") + c.type;
        KFbxUserProperty* user = m_manager->CreateUserProperty(name.c_str(), c.type, "The label");
        ASSERT_NE(nullptr, user) << c.type;
        user->SetMinLimit(-2.0);
        user->SetFlag(KFbxUserProperty::kUser, true);
        ASSERT_TRUE(m_handler->CreateUserProperty(user)) << c.type;
        KProperty* property = user->GetProperty();
        EXPECT_EQ(c.code, property->GetDataTypeCode()) << c.type;
        EXPECT_EQ(c.expectedType, user->GetType()) << c.type;
        EXPECT_STREQ(name.c_str(), user->GetName().Buffer());
        EXPECT_STREQ("The label", user->GetLabel(false).Buffer());
        EXPECT_TRUE(user->GetFlag(KFbxUserProperty::kUser)) << c.type;
        EXPECT_FALSE(user->GetFlag(KFbxUserProperty::kAnimatable)) << c.type;
        // The property has its own limits; setting them reaches both.
        user->SetMinLimit(-3.0);
        user->SetMaxLimit(3.0);
        EXPECT_EQ(-3.0, user->GetMinLimit());
        EXPECT_EQ(3.0, property->GetMaximum());
    }
    // Types by data-type code of a wrapped property.
    EXPECT_EQ(KFbxUserProperty::kUnidentified, Wrapping(KProperty::kTypeEnum)->GetType());
    EXPECT_EQ(KFbxUserProperty::kUnidentified, Wrapping(KProperty::kTypeString)->GetType());
    EXPECT_EQ(KFbxUserProperty::kColor, Wrapping(KProperty::kTypeColorRGBA)->GetType());
    EXPECT_EQ(KFbxUserProperty::kBool, Wrapping(KProperty::kTypeBool)->GetType());
}

TEST_F(KFbxUserPropertyTest, VectorsAndColours) {
    KFbxUserProperty* colour = Wrapping(KProperty::kTypeColorRGB);
    KFbxUserProperty* vector = Wrapping(KProperty::kTypeVector3D);
    KFbxUserProperty* alpha = Wrapping(KProperty::kTypeColorRGBA);
    KFbxUserProperty* real = Wrapping(KProperty::kTypeDouble);
    ASSERT_TRUE(colour && vector && alpha && real);

    double x = 9.0, y = 9.0, z = 9.0;
    colour->SetDefaultVector(2.0, -1.0, 0.5);
    colour->GetDefaultVector(x, y, z);
    EXPECT_EQ(1.0, x);
    EXPECT_EQ(0.0, y);
    EXPECT_EQ(0.5, z);
    vector->SetDefaultVector(2.0, -1.0, 0.5);
    vector->GetDefaultVector(x, y, z);
    EXPECT_EQ(2.0, x);
    EXPECT_EQ(-1.0, y);
    EXPECT_EQ(0.5, z);

    alpha->SetDefaultColor(KFbxColor(0.1, 0.2, 0.3, 0.4));
    KFbxVector4 stored;
    ASSERT_TRUE(alpha->GetProperty()->Get(stored));
    EXPECT_EQ(1.0, stored[3]) << "the colour's alpha is not carried over";
    KFbxColor out(0.0, 0.0, 0.0, 0.25);
    alpha->GetDefaultColor(out);
    EXPECT_DOUBLE_EQ(0.2, out.m_green);
    EXPECT_EQ(0.25, out.m_alpha) << "left as it was";

    // Other kinds change nothing.
    real->SetDefaultReal(7.0);
    real->SetDefaultVector(1.0, 2.0, 3.0);
    real->SetDefaultColor(KFbxColor(0.5, 0.5, 0.5));
    x = 9.0;
    real->GetDefaultVector(x, y, z);
    EXPECT_EQ(9.0, x);
    double value = 0.0;
    real->GetDefaultReal(value);
    EXPECT_EQ(7.0, value);
}

TEST_F(KFbxUserPropertyTest, ScalarValuesAndTheOwnerToldOfChanges) {
    KFbxUserProperty* flag = Linked("Flag", "Bool");
    KFbxUserProperty* count = Linked("Count", "Integer");
    KFbxUserProperty* real = Linked("Real", "Real");
    EXPECT_EQ(0, m_handler->m_changes);

    flag->SetDefaultBool(true);
    count->SetDefaultInteger(-4);
    real->SetDefaultReal(2.5);
    EXPECT_EQ(3, m_handler->m_changes);
    EXPECT_EQ(real, m_handler->m_last);
    bool on = false;
    int number = 0;
    double value = 0.0;
    flag->GetDefaultBool(on);
    count->GetDefaultInteger(number);
    real->GetDefaultReal(value);
    EXPECT_TRUE(on);
    EXPECT_EQ(-4, number);
    EXPECT_EQ(2.5, value);

    // Without an owner the value changes and nobody hears of it.
    real->SetOwner(nullptr);
    real->SetDefaultReal(3.5);
    real->GetDefaultReal(value);
    EXPECT_EQ(3.5, value);
    EXPECT_EQ(3, m_handler->m_changes);
}

// The property dies before its user property: the user property answers as one without it.
TEST_F(KFbxUserPropertyTest, APropertyThatDiesIsDropped) {
    KFbxUserProperty* defined = Linked("Defined", "Real", "label");
    KFbxUserProperty* wrapped = Wrapping(KProperty::kTypeDouble);
    ASSERT_NE(nullptr, defined->GetProperty());
    EXPECT_EQ(0, m_handler->RemoveProperty(defined->GetProperty()));
    EXPECT_EQ(0, m_handler->RemoveProperty(wrapped->GetProperty()));
    EXPECT_EQ(nullptr, defined->GetProperty());
    EXPECT_EQ(nullptr, wrapped->GetProperty());
    EXPECT_STREQ("Defined", defined->GetName().Buffer());
    EXPECT_EQ(KFbxUserProperty::kReal, defined->GetType());
    EXPECT_STREQ("", wrapped->GetName().Buffer());
    EXPECT_EQ(KFbxUserProperty::kUnidentified, wrapped->GetType());
    EXPECT_EQ(kInfinity, wrapped->GetMaxLimit());
    wrapped->SetDefaultReal(1.0);  // nothing to write into
    EXPECT_EQ(0, m_handler->m_changes);

    // The owner's end is heard the same way.
    m_handler->Destroy();
    m_handler = new CountingHandler;
    EXPECT_EQ(nullptr, defined->GetOwner());
}

// The reference pass over an object that lists no user property yet lists its whole set as one
// group, which answers as the user properties made one by one (through another manager) do:
// properties, names, types and flags, no set told of changes, the animatable ones marked, the
// manager's list in creation order, and the search by property.
TEST_F(KFbxUserPropertyTest, TheReferencePassListsAnObjectsFirstUserPropertiesAsAGroup) {
    std::unique_ptr<KFbxManager> other(KFbxManager::Create());
    ASSERT_NE(nullptr, other);
    scenetest::TestContainer grouped(m_manager.get());
    scenetest::TestContainer made(m_manager.get());
    for (scenetest::TestContainer* object : {&grouped, &made}) {
        ASSERT_NE(nullptr, object->AddPlain("Plain", KProperty::kTypeInt));
        ASSERT_NE(nullptr, object->AddAnimatable("Spin", KProperty::kTypeDouble));
        ASSERT_NE(nullptr, object->AddAnimatable("Offset", KProperty::kTypeVector3D));
        object->Finish();
    }
    KFbxUserProperty* before = m_manager->CreateUserProperty("Before", "Real", "");
    ASSERT_NE(nullptr, before);
    grouped.AddReferenceUserProperties(m_manager.get());
    made.AddReferenceUserProperties(other.get());
    grouped.AddReferenceUserProperties(m_manager.get());  // nothing left to add

    ASSERT_EQ(4, m_manager->GetUserPropertyCount());
    EXPECT_EQ(before, m_manager->GetUserProperty(0));
    EXPECT_EQ(3, other->GetUserPropertyCount());
    for (int flag : {KFbxUserProperty::kAnimatable, KFbxUserProperty::kUser, KFbxUserProperty::kTemporary}) {
        EXPECT_EQ(made.GetUserPropertyCountWithFlag(flag), grouped.GetUserPropertyCountWithFlag(flag)) << flag;
    }
    EXPECT_EQ(2, grouped.GetUserPropertyCountWithFlag(KFbxUserProperty::kAnimatable));
    ASSERT_EQ(3, grouped.GetUserPropertyCount());
    ASSERT_EQ(3, made.GetUserPropertyCount());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        KFbxUserProperty* user = grouped.GetUserProperty(i);
        KFbxUserProperty* reference = made.GetUserProperty(i);
        ASSERT_NE(nullptr, user);
        ASSERT_NE(nullptr, reference);
        KProperty* property = grouped.GetPropertyHandler()->GetProperty(i);
        EXPECT_EQ(property, user->GetProperty());
        EXPECT_EQ(user, m_manager->GetUserProperty(i + 1));
        EXPECT_EQ(user, grouped.FindUserPropertyByProperty(property));
        EXPECT_EQ(nullptr, user->GetOwner());
        EXPECT_EQ(nullptr, reference->GetOwner());
        EXPECT_EQ(reference->GetName(), user->GetName());
        EXPECT_EQ(reference->GetType(), user->GetType());
        EXPECT_EQ(reference->GetFlag(KFbxUserProperty::kAnimatable), user->GetFlag(KFbxUserProperty::kAnimatable));
        EXPECT_EQ(made.GetPropertyHandler()->GetProperty(i)->GetFlag(KProperty::kFlagMarked),
                  property->GetFlag(KProperty::kFlagMarked));
    }
    EXPECT_EQ(grouped.GetUserProperty(1), m_manager->FindUserProperty("Spin"));
}

// The marks of wrapped properties answer what the object's own search answers, for every
// property of the set: a group made when first asked for (positions made, destroyed, linked to
// another property), user properties of its own after it, and a property that leaves the set.
TEST_F(KFbxUserPropertyTest, TheMarksOfWrappedPropertiesAnswerAsTheSearch) {
    scenetest::TestContainer object(m_manager.get());
    for (int i = 0; i < 150; ++i) {
        ASSERT_NE(nullptr, object.AddPlain(("P" + std::to_string(i)).c_str(), KProperty::kTypeDouble));
    }
    KFbxPropertyHandler* set = object.GetPropertyHandler();
    auto expectAsSearch = [&](const char* when) {
        std::vector<char> wrapped;
        ASSERT_TRUE(object.MarkWrappedProperties(wrapped)) << when;
        ASSERT_EQ(static_cast<size_t>(set->GetPropertyCount()), wrapped.size()) << when;
        for (int i = 0; i < set->GetPropertyCount(); ++i) {
            EXPECT_EQ(object.FindUserPropertyByProperty(set->GetProperty(i)) != nullptr, wrapped[i] != 0)
                << when << ": " << set->GetProperty(i)->GetName();
        }
    };
    expectAsSearch("no user properties");
    object.CreateUserProperties();
    ASSERT_EQ(150, object.GetUserPropertyCount());
    expectAsSearch("a group");

    // Properties after the group: every other one gets a user property of its own.
    std::vector<KProperty*> late;
    for (int i = 0; i < 10; ++i) {
        late.push_back(object.AddPlain(("Late" + std::to_string(i)).c_str(), KProperty::kTypeDouble));
        if (i % 2 == 0) {
            object.AddUserProperty(m_manager->CreateUserPropertyFromProperty(late.back()));
        }
    }
    expectAsSearch("own ones after the group");

    // Position 3 destroyed, position 5 linked to a late property, a late one linked to 7.
    EXPECT_TRUE(m_manager->DestroyUserProperty(object.GetUserProperty(3)));
    object.GetUserProperty(5)->SetProperty(late[1]);
    object.GetUserProperty(151)->SetProperty(set->GetProperty(7));
    expectAsSearch("after destroying and linking anew");

    // A property that leaves the set: the group's positions are made before the slots move.
    EXPECT_EQ(0, set->RemoveProperty(set->GetProperty(9)));
    expectAsSearch("after a property left");
}

}  // namespace

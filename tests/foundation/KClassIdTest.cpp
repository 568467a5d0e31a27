// Tests of the class-id registry: the library's ids, names and parents, type objects, is-a,
// registration beyond the library's classes, and the counted start and stop.
#include "foundation/KClassId.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/KClassIdFilter.h"
#include "foundation/KClassInfo.h"
#include "foundation/KLibrary.h"
#include "foundation/KPlug.h"
#include "foundation/KPlugHandlePool.h"

namespace {

// The parent is held as a name, not an id, so a row can name a class whose own row comes later: id
// 3 names KFbxPropertyHandler, which is id 11.
struct ClassRow {
    int id;
    const char* name;
    const char* parent;  // null for the root
};

// The registered classes in registration order, with their registered parents.
const ClassRow kClasses[] = {
    {3, "KFbxPoseProperties", "KFbxPropertyHandler"},
    {4, "KFbxCameraProperties", "KObject"},
    {5, "KFbxNodeProperties", "KFbxPropertyHandler"},
    {6, "KFbxMarkerProperties", "KObject"},
    {7, "KFbxSkeletonProperties", "KObject"},
    {8, "KFbxLightProperties", "KObject"},
    {9, "KFbxMaterialProperties", "KFbxPropertyHandler"},
    {10, "KFbxTextureProperties", "KFbxPropertyHandler"},
    {11, "KFbxPropertyHandler", "KObject"},
    {2, "KPlug", nullptr},
    {12, "KPlugList", "KPlug"},
    {13, "KDataPlug", "KPlug"},
    {1, "KObject", "KPlug"},
    {14, "KGenericObjectList", "KObject"},
    {15, "KObjectList", "KGenericObjectList"},
    {16, "KProperty", "KPlug"},
    {17, "KPropertyObjectList", "KProperty"},
    {18, "KFbxGenericNodeProperties", "KFbxPropertyHandler"},
    {19, "KFbxCharacterProperties", "KFbxPropertyHandler"},
    {20, "KFbxControlSetPlugProperties", "KFbxPropertyHandler"},
    {21, "KFbxVideoProperties", "KFbxPropertyHandler"},
    {22, "KFbxDeformerProperties", "KFbxPropertyHandler"},
    {23, "KFbxNullProperties", "KObject"},
    {24, "KStreamOptionsFbx", "KStreamOptions"},
    {25, "KPlugFilter", "KPlug"},
    {26, "KClassIdFilter", "KPlugFilter"},
    {27, "KEntity", "KObjectSet"},
    {28, "KEntityList", "KGenericObjectList"},
    {29, "KStream", "KObject"},
    {30, "KStreamOptions", "KObject"},
    {31, "KStreamOptions3ds", "KStreamOptionsBase"},
    {32, "KStreamOptionsBase", "KStreamOptions"},
    {33, "KStreamOptionsObj", "KStreamOptionsBase"},
    {34, "KStreamOptionsDxf", "KStreamOptionsBase"},
    {35, "KObjectSet", "KFBObject"},
    {36, "KFBObject", "KObject"},
    {37, "KStreamOptionsMotion", "KStreamOptions"},
};

// A plug that reports itself as an instance of any registered class.
class PlugOfClass : public KPlug {
public:
    explicit PlugOfClass(KClassId id) : m_id(id) {}
    // The record is looked up by id at every call rather than kept, so the plug answers with
    // whatever record holds its id at that moment. Ids without a record give null here, so tests
    // use registered ids only.
    const KClassInfo* GetClassInfo() const override { return KClassId::GetClassInfo(m_id); }

private:
    KClassId m_id;
};

// Holds exactly one start and one stop around each test. Tests that count starts and stops
// themselves belong to the separate KClassIdRegistry suite, which begins with the registry
// stopped.
class KClassIdTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KFbxStartLibrary()); }
    // Plugs local to a test body are already destroyed when this runs, so the single stop must
    // bring both services down. A pool that is still started means some plug was left alive.
    void TearDown() override {
        KFbxStopLibrary();
        EXPECT_FALSE(KClassId::IsRegistryStarted());
        EXPECT_FALSE(KPlugHandlePool::IsStarted()) << "a plug outlived its test";
    }
};

// Follows the links in both directions: id to record, record to parent and type object, and type
// object back to the id. The registry must be running, since a stopped one gives no type objects.
// A failed ASSERT leaves only this helper, and the calling test goes on.
void ExpectTableMatches() {
    for (const ClassRow& row : kClasses) {
        SCOPED_TRACE(row.name);
        const KClassInfo* info = KClassId::GetClassInfo(row.id);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(row.id, info->GetId());
        EXPECT_STREQ(row.name, info->GetName());
        if (row.parent) {
            ASSERT_NE(nullptr, info->GetParent());
            EXPECT_STREQ(row.parent, info->GetParent()->GetName());
        } else {
            EXPECT_EQ(nullptr, info->GetParent());
        }
        KClassIdFilter* typeObject = KClassId::GetClassTypeObject(row.id);
        ASSERT_NE(nullptr, typeObject);
        EXPECT_EQ(typeObject, info->GetTypeObject());
        EXPECT_EQ(row.id, typeObject->GetFilterClassId());
    }
}

TEST_F(KClassIdTest, EveryLibraryClassHasItsIdNameParentAndTypeObject) {
    ExpectTableMatches();
    // The named ids agree with the table.
    EXPECT_EQ(1, KClassIds::KObject);
    EXPECT_EQ(2, KClassIds::KPlug);
    EXPECT_EQ(26, KClassIds::KClassIdFilter);
    EXPECT_EQ(37, KClassIds::KStreamOptionsMotion);

    // Id -1 is a real entry, unlike the other negative ids: it has a type object and a record
    // named "None".
    const KClassIdFilter* none = KClassId::GetClassTypeObject(-1);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(-1, none->GetFilterClassId());
    EXPECT_EQ(nullptr, none->GetFilter()) << "the None type object exists before any filter";
    // Type objects are plugs themselves, and the one for KObject has the None type object as its
    // filter. That is why None has to exist first and has no filter of its own.
    EXPECT_EQ(none, KClassId::GetClassTypeObject(KClassIds::KObject)->GetFilter());
    EXPECT_STREQ("None", KClassId::GetClassInfo(-1)->GetName());
}

TEST_F(KClassIdTest, IdsOutsideTheTableGiveNull) {
    // The values sit on the edges: -2 is just below None, 0 lies between None and the first class,
    // 38 is one past the last library id 37, and 0x7FFFFFFF is the largest int.
    for (int id : {-2, -100, 0, 38, 1000, 0x7FFFFFFF}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(nullptr, KClassId::GetClassTypeObject(id));
        EXPECT_EQ(nullptr, KClassId::GetClassInfo(id));
    }
}

TEST_F(KClassIdTest, IsAFollowsTheRegisteredParents) {
    struct Case {
        KClassId plugClass;
        KClassId asked;
        bool isA;
    };
    // Each row is answered by walking up the parents. KStreamOptions3ds reaches KStreamOptions by
    // way of KStreamOptionsBase, while KStreamOptionsFbx has KStreamOptions as its direct parent
    // and so is no KStreamOptionsBase.
    const Case cases[] = {
        // The camera property set is an object but not a property handler.
        {KClassIds::KFbxCameraProperties, KClassIds::KObject, true},
        {KClassIds::KFbxCameraProperties, KClassIds::KPlug, true},
        {KClassIds::KFbxCameraProperties, KClassIds::KFbxPropertyHandler, false},
        {KClassIds::KFbxNullProperties, KClassIds::KFbxPropertyHandler, false},
        {KClassIds::KFbxNodeProperties, KClassIds::KFbxPropertyHandler, true},
        {KClassIds::KFbxNodeProperties, KClassIds::KObject, true},
        {KClassIds::KFbxNodeProperties, KClassIds::KFbxCameraProperties, false},
        {KClassIds::KPropertyObjectList, KClassIds::KProperty, true},
        {KClassIds::KPropertyObjectList, KClassIds::KObject, false},
        {KClassIds::KProperty, KClassIds::KPropertyObjectList, false},
        {KClassIds::KEntity, KClassIds::KObjectSet, true},
        {KClassIds::KEntity, KClassIds::KFBObject, true},
        {KClassIds::KEntity, KClassIds::KObject, true},
        {KClassIds::KEntity, KClassIds::KGenericObjectList, false},
        {KClassIds::KEntityList, KClassIds::KGenericObjectList, true},
        {KClassIds::KObjectList, KClassIds::KEntityList, false},
        {KClassIds::KStreamOptions3ds, KClassIds::KStreamOptionsBase, true},
        {KClassIds::KStreamOptions3ds, KClassIds::KStreamOptions, true},
        {KClassIds::KStreamOptionsFbx, KClassIds::KStreamOptionsBase, false},
        {KClassIds::KClassIdFilter, KClassIds::KPlugFilter, true},
        {KClassIds::KPlug, KClassIds::KObject, false},
        {KClassIds::KObject, KClassIds::KPlug, true},
        {KClassIds::KPlug, KClassId(-1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.plugClass) << " is-a " << int(c.asked));
        // Made anew for each row and destroyed at the end of the pass, so no plug is left when
        // TearDown checks the pool.
        PlugOfClass plug(c.plugClass);
        EXPECT_EQ(c.isA, plug.IsA(c.asked));
        // The type object of the asked class agrees with the plug's is-a.
        if (c.asked != -1) {
            EXPECT_EQ(c.isA, KClassId::GetClassTypeObject(c.asked)->Accepts(&plug));
        }
    }
    PlugOfClass node(KClassIds::KFbxNodeProperties);
    EXPECT_EQ(KClassIds::KFbxNodeProperties, node.GetClassId());
    EXPECT_STREQ("KFbxNodeProperties", node.GetClassName());
}

// The order of the registrations matters, because the expected ids depend on it: the counter
// stands at 38 after the library's 37 classes, and -1 asks for the next id.
TEST_F(KClassIdTest, FurtherClassesTakeTheNextIdsAndGapsStayEmpty) {
    // Records live as long as the registry may point at them.
    static KClassInfo first("First", KClassId::GetClassInfo(KClassIds::KObject));
    static KClassInfo fixed("Fixed", nullptr);
    static KClassInfo replacement("Replacement", nullptr);
    static KClassInfo second("Second", nullptr);

    EXPECT_EQ(38, KClassId::RegisterClass(&first, -1));
    // Registering writes the id into the caller's record, so the record must be modifiable.
    EXPECT_EQ(38, first.GetId());
    EXPECT_EQ(42, KClassId::RegisterClass(&fixed, 42));
    // Asking for 42 outright leaves 39 to 41 without a class, and 43 lies past the highest id in
    // use.
    for (int id : {39, 40, 41, 43}) {
        EXPECT_EQ(nullptr, KClassId::GetClassTypeObject(id)) << id;
    }
    KClassIdFilter* fixedType = KClassId::GetClassTypeObject(42);
    ASSERT_NE(nullptr, fixedType);
    // Taken before the replacement, because the raw pointer may not be used once the type object
    // is destroyed, while the handle can still be asked whether its plug lives.
    const KPlugHandle fixedTypeHandle(fixedType);

    // A later registration of the same id replaces the record; the old type object goes.
    EXPECT_EQ(42, KClassId::RegisterClass(&replacement, 42));
    EXPECT_EQ(&replacement, KClassId::GetClassInfo(42));
    // The replaced record must drop its link as well, or it would point at a destroyed type
    // object.
    EXPECT_EQ(nullptr, fixed.GetTypeObject());
    EXPECT_FALSE(fixedTypeHandle.IsValid());

    // A fixed id does not move the counter.
    EXPECT_EQ(39, KClassId::RegisterClass(&second, -1));

    // The run-time class joins the library's parents: First leads to KObject, so is-a works for it
    // without further set-up.
    PlugOfClass plug(38);
    EXPECT_TRUE(plug.IsA(KClassIds::KObject));
    EXPECT_STREQ("First", plug.GetClassName());

    // Refused registrations return -1: a null record, a negative id other than the -1 that asks
    // for the next one, and the largest int.
    EXPECT_EQ(-1, KClassId::RegisterClass(nullptr, -1));
    EXPECT_EQ(-1, KClassId::RegisterClass(&second, -5));
    EXPECT_EQ(-1, KClassId::RegisterClass(&second, 0x7FFFFFFF));
}

// Starts are counted, so only the stop that matches the first start ends the services.
TEST(KClassIdRegistry, TwoStartsAndOneStopKeepTheServicesAlive) {
    ASSERT_FALSE(KClassId::IsRegistryStarted());
    ASSERT_TRUE(KFbxStartLibrary());
    KClassIdFilter* objectType = KClassId::GetClassTypeObject(KClassIds::KObject);
    ASSERT_NE(nullptr, objectType);
    const KPlugHandle objectTypeHandle(objectType);
    ASSERT_TRUE(KFbxStartLibrary());

    KFbxStopLibrary();
    EXPECT_TRUE(KClassId::IsRegistryStarted());
    EXPECT_TRUE(KPlugHandlePool::IsStarted());
    // The same pointer as before shows that neither the second start nor the first stop rebuilt
    // the type objects.
    EXPECT_EQ(objectType, KClassId::GetClassTypeObject(KClassIds::KObject));
    EXPECT_TRUE(objectTypeHandle.IsValid());

    KFbxStopLibrary();
    EXPECT_FALSE(KClassId::IsRegistryStarted());
    EXPECT_FALSE(KPlugHandlePool::IsStarted());
    EXPECT_EQ(0, KPlugHandlePool::GetLivePlugCount()) << "every type object was destroyed";
    // The handle is asked after the pool itself has stopped, so it must answer without a running
    // pool.
    EXPECT_FALSE(objectTypeHandle.IsValid());
    for (const ClassRow& row : kClasses) {
        EXPECT_EQ(nullptr, KClassId::GetClassTypeObject(row.id)) << row.name;
    }
    EXPECT_EQ(nullptr, KClassId::GetClassTypeObject(-1));
}

TEST(KClassIdRegistry, StoppedRegistryKeepsTheRecordsButNoTypes) {
    ASSERT_FALSE(KClassId::IsRegistryStarted());
    // The records and their ids do not depend on the registry running.
    const KClassInfo* camera = KClassId::GetClassInfo(KClassIds::KFbxCameraProperties);
    ASSERT_NE(nullptr, camera);
    EXPECT_STREQ("KFbxCameraProperties", camera->GetName());
    // Is-a between records needs only the ids and parent links, so it works with no type object
    // present.
    EXPECT_TRUE(camera->IsA(KClassIds::KObject));
    EXPECT_EQ(nullptr, camera->GetTypeObject());
    for (const ClassRow& row : kClasses) {
        const KClassInfo* info = KClassId::GetClassInfo(row.id);
        ASSERT_NE(nullptr, info) << row.name;
        EXPECT_STREQ(row.name, info->GetName());
    }
    EXPECT_EQ(nullptr, KClassId::GetClassInfo(0));
    // 38 is the id that the further class "First" receives in an earlier test. When that test ran
    // before in the same process, this also shows that a stop forgets such records.
    EXPECT_EQ(nullptr, KClassId::GetClassInfo(38));

    KClassInfo late("Late", nullptr);
    // The record is a local variable, so a registry that accepted it would be left pointing at a
    // dead object after the test.
    EXPECT_EQ(-1, KClassId::RegisterClass(&late, -1)) << "nothing registers while stopped";

    // A plug made now has no filter and takes part in no connection.
    KPlug a;
    KPlug b;
    EXPECT_EQ(nullptr, a.GetFilter());
    EXPECT_FALSE(a.ConnectDst(&b));
    EXPECT_EQ(0, b.GetSrcCount());
}

// Calls the registry's own start and stop instead of the library's. The second round is the real
// restart, and the pool check shows that stopping the registry ends the pool too.
TEST(KClassIdRegistry, ARestartHandsOutTheSameIds) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(KClassId::StartRegistry());
        ExpectTableMatches();
        KClassId::StopRegistry();
        EXPECT_FALSE(KPlugHandlePool::IsStarted());
    }
    // A stop without a start is ignored.
    KClassId::StopRegistry();
    // The ignored stop must not push the count below zero. From -1, this start would only reach 0
    // and the registry would not count as running.
    ASSERT_TRUE(KClassId::StartRegistry());
    EXPECT_TRUE(KClassId::IsRegistryStarted());
    KClassId::StopRegistry();
    EXPECT_FALSE(KClassId::IsRegistryStarted());
}

}  // namespace

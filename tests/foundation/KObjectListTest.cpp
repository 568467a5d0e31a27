// Tests of KObjectList: weak handles in order, checked indices, and find by full name.
#include "foundation/KObjectList.h"

#include <gtest/gtest.h>

#include "foundation/KLibrary.h"

namespace {

// Checks a list that stores handles to objects, so an entry can outlive its object. The fixture
// starts the library before each test and stops it afterwards, and the objects are gone before the
// stop. Lookups by index or full name give an invalid handle or null when they find nothing.
class KObjectListTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KFbxStartLibrary()); }
    void TearDown() override { KFbxStopLibrary(); }
};

TEST_F(KObjectListTest, FindsTheFirstLiveObjectOfAFullName) {
    KObjectList list;
    KObject* first = new KObject;
    KObject* second = new KObject;
    KObject* third = new KObject;
    first->SetFullName("ns:Cube");
    second->SetName("Sphere");
    third->SetFullName("ns:Cube");
    EXPECT_EQ(list.Add(first), 0);
    EXPECT_EQ(list.Add(second), 1);
    EXPECT_EQ(list.Add(third), 2);

    EXPECT_TRUE(list.FindByFullName("ns:Cube").IsSameHandle(first->GetHandle()));
    EXPECT_TRUE(list.FindByFullName("Sphere").IsSameHandle(second->GetHandle()));
    // The whole name must match, including the namespace and the case of the letters.
    EXPECT_FALSE(list.FindByFullName("Cube").IsValid());
    EXPECT_FALSE(list.FindByFullName("ns:cube").IsValid());
    EXPECT_FALSE(list.FindByFullName(nullptr).IsValid());

    // A dead object keeps its entry but is never found.
    first->Destroy();
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetObjectAt(0), nullptr);
    EXPECT_TRUE(list.FindByFullName("ns:Cube").IsSameHandle(third->GetHandle()));

    // The objects were made with new and are released through Destroy while the library is still
    // running.
    second->Destroy();
    third->Destroy();
}

TEST_F(KObjectListTest, IndicesAreChecked) {
    KObjectList list;
    KObject object;
    // A null object is refused and takes no entry, so the next one gets index 0.
    EXPECT_EQ(list.Add(static_cast<KObject*>(nullptr)), -1);
    EXPECT_EQ(list.Add(&object), 0);
    EXPECT_EQ(list.GetObjectAt(0), &object);
    // One index below the range, the first past the end, and one far beyond it.
    for (int index : {-1, 1, 100}) {
        EXPECT_FALSE(list.GetAt(index).IsValid()) << index;
        EXPECT_EQ(list.GetObjectAt(index), nullptr) << index;
        EXPECT_FALSE(list.RemoveAt(index)) << index;
    }
    EXPECT_TRUE(list.IsA(KClassIds::KObjectList));
    EXPECT_TRUE(list.IsA(KClassIds::KGenericObjectList));
    EXPECT_TRUE(list.IsA(KClassIds::KObject));

    // A plain plug's handle is kept but gives no object.
    KPlug plug;
    EXPECT_EQ(list.Add(plug.GetHandle()), 1);
    EXPECT_EQ(list.GetObjectAt(1), nullptr);
    // Removes the object's entry; the plug's handle is the one left.
    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_EQ(list.GetCount(), 1);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace

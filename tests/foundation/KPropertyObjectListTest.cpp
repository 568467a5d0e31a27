// Tests of KPropertyObjectList: creation, filtering by class, the change count, positions and
// checked indices, destination lists and cutting every connection.
#include "foundation/KPropertyObjectList.h"

#include <gtest/gtest.h>

#include "foundation/KClassInfo.h"
#include "foundation/KLibrary.h"
#include "foundation/KObject.h"

namespace {

// An object that answers as a registered class, standing for a property set of that class.
class ClassedObject : public KObject {
public:
    explicit ClassedObject(KClassId classId) : m_classId(classId) {}
    // KPropertyObjectList filters by class, so a test object has to answer with a chosen class.
    // Overriding this one method is enough to make two otherwise equal objects pass or fail the
    // same filter.
    const KClassInfo* GetClassInfo() const override { return KClassId::GetClassInfo(m_classId); }

private:
    KClassId m_classId;
};

// The library is started before the first object exists and stopped after the last one is
// destroyed. Lists from MakeList are properties of owner, so no test destroys one itself.
class KPropertyObjectListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(KFbxStartLibrary());
        owner = new KObject;
        // The loop variable is a reference to the pointer, because a plain copy would leave the
        // array slots null.
        for (KObject*& object : objects) {
            object = new KObject;
        }
    }
    void TearDown() override {
        for (KObject* object : objects) {
            object->Destroy();
        }
        owner->Destroy();
        KFbxStopLibrary();
    }

    // A source list of any object class.
    KPropertyObjectList* MakeList(KClassId classId = KClassId(-1), uint32_t plugFlags = 3) {
        // A class id of -1 sets no class filter, so plain objects are accepted. With the default
        // plug flags of 3 a list takes sources through Add and also accepts ConnectDst, which the
        // DisconnectAll test relies on.
        return KPropertyObjectList::Create(owner, "Targets", 0, classId, 1, plugFlags, 0);
    }

    KObject* owner = nullptr;
    KObject* objects[3] = {};
};

TEST_F(KPropertyObjectListTest, CreateMakesADynamicObjectListOfItsOwner) {
    // The quotes inside the name are dropped, so "Look"At is stored as LookAt; this goes with the
    // kNameCopy flag expected below.
    KPropertyObjectList* list = KPropertyObjectList::Create(
        owner, "\"Look\"At", 0, KClassIds::KFbxNodeProperties, 15, 1, KProperty::kFlagMarked);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(owner->GetPropertyCount(), 1);
    EXPECT_EQ(owner->GetProperty(0), list);
    EXPECT_EQ(list->GetOwnerObject(), owner);
    EXPECT_STREQ(list->GetName(), "LookAt");
    EXPECT_EQ(list->GetDataTypeCode(), KProperty::kTypeObject);
    // The whole flag word is compared, so a missing flag and an extra one both fail.
    EXPECT_EQ(list->GetDef().GetFlags(), KPropertyDef::kDynamic | KPropertyDef::kObjectList4 |
                                             KPropertyDef::kObjectList8 | KPropertyDef::kNameCopy);
    EXPECT_EQ(list->GetFlags(), KProperty::kFlagMarked);
    EXPECT_EQ(list->GetPlugFlags() & KPlug::kDirectionFlags, 1u);
    EXPECT_FALSE(list->IsSubPlug());
    EXPECT_TRUE(list->IsA(KClassIds::KPropertyObjectList));
    EXPECT_TRUE(list->IsA(KClassIds::KProperty));

    // Both variables start with values other than the expected ones, so a GetFilter that wrote
    // nothing would be noticed.
    int setting = 0;
    KClassId classId;
    list->GetFilter(setting, classId);
    EXPECT_EQ(setting, 15);
    EXPECT_EQ(classId, KClassIds::KFbxNodeProperties);

    EXPECT_EQ(KPropertyObjectList::Create(nullptr, "x", 0, -1, 1, 3, 0), nullptr);
}

TEST_F(KPropertyObjectListTest, ANewListFiltersNothingAndIsEmpty) {
    KPropertyObjectList list;
    int setting = 0;
    // Starting from 0 and 5 shows that both -1 results are written by GetFilter and are not left
    // over.
    KClassId classId(5);
    list.GetFilter(setting, classId);
    EXPECT_EQ(setting, -1);
    EXPECT_EQ(classId, -1);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetChangeCount(), 0);
    EXPECT_EQ(list.GetDataTypeCode(), KProperty::kTypeObject);
}

TEST_F(KPropertyObjectListTest, AListOfOneClassTakesOnlyObjectsOfThatClass) {
    KPropertyObjectList* list = MakeList(KClassIds::KFbxTextureProperties);
    ClassedObject* texture = new ClassedObject(KClassIds::KFbxTextureProperties);
    ClassedObject* node = new ClassedObject(KClassIds::KFbxNodeProperties);

    EXPECT_TRUE(list->Add(texture));
    EXPECT_FALSE(list->Add(node));
    EXPECT_FALSE(list->Add(objects[0]));  // a plain object is no texture set
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetAt(0), texture);
    EXPECT_EQ(list->IndexOf(texture), 0);
    EXPECT_EQ(list->IndexOf(node), -1);

    // Changing the filter keeps what is connected but decides what comes next.
    list->SetFilter(1, KClassIds::KFbxPropertyHandler);
    // The node answers KFbxNodeProperties and not the handler class itself, yet it is accepted, so
    // the filter matches more than equal class ids.
    EXPECT_TRUE(list->Add(node));
    EXPECT_EQ(list->GetCount(), 2);

    // Destroying a connected object takes its entry out of the list, and later entries close up:
    // the node moves from index 1 to 0.
    texture->Destroy();
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetAt(0), node);
    node->Destroy();
    EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(KPropertyObjectListTest, EveryChangeCountsAndAnAddCountsTwice) {
    KPropertyObjectList* list = MakeList();
    EXPECT_TRUE(list->Add(objects[0]));
    EXPECT_EQ(list->GetChangeCount(), 2);  // the operation and the source-added event
    // A successful removal also counts twice, from 2 to 4.
    EXPECT_TRUE(list->Remove(objects[0]));
    EXPECT_EQ(list->GetChangeCount(), 4);
    // A removal that finds nothing still counts as an operation, but no connection event follows,
    // so the count rises by one, from 4 to 5.
    EXPECT_FALSE(list->Remove(objects[0]));
    EXPECT_EQ(list->GetChangeCount(), 5);

    // Connections made on the plug directly count too.
    EXPECT_TRUE(list->ConnectSrc(objects[1]));
    EXPECT_EQ(list->GetChangeCount(), 6);
    list->IncrementChangeCount();
    EXPECT_EQ(list->GetChangeCount(), 7);
}

TEST_F(KPropertyObjectListTest, PositionsAndIndicesAreChecked) {
    KPropertyObjectList* list = MakeList();
    KObject* a = objects[0];
    KObject* b = objects[1];
    KObject* c = objects[2];

    EXPECT_TRUE(list->SetObjectAt(5, a));  // past the end appends
    EXPECT_TRUE(list->InsertAt(0, b));     // before the entry at 0
    EXPECT_TRUE(list->InsertAt(9, c));     // out of range appends
    // The order grows as a, then b a, then b a c, which the next three checks read back.
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetObjectAt(0), b);
    EXPECT_EQ(list->GetObjectAt(1), a);
    EXPECT_EQ(list->GetObjectAt(2), c);

    // The three indices are one below the start, one equal to the count of 3, and one far beyond
    // the end.
    for (int index : {-1, 3, 1000}) {
        EXPECT_EQ(list->GetAt(index), nullptr) << index;
        EXPECT_FALSE(list->RemoveAt(index)) << index;
    }
    EXPECT_FALSE(list->SetAt(-1, a));
    EXPECT_FALSE(list->SetAt(0, nullptr));
    EXPECT_FALSE(list->Add(nullptr));
    EXPECT_EQ(list->IndexOf(nullptr), -1);
    EXPECT_EQ(list->GetCount(), 3);

    // In range, the entry there moves over to the new object, in place.
    KObject* d = new KObject;
    // The list was b a c and becomes b d c. The count stays 3 and a loses its connection, so
    // IndexOf(a) gives -1.
    EXPECT_TRUE(list->SetObjectAt(1, d));
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetAt(0), b);
    EXPECT_EQ(list->GetAt(1), d);
    EXPECT_EQ(list->GetAt(2), c);
    EXPECT_EQ(list->IndexOf(a), -1);

    EXPECT_TRUE(list->RemoveAt(0));
    EXPECT_EQ(list->GetAt(0), d);
    EXPECT_TRUE(list->RemoveAll());
    EXPECT_EQ(list->GetCount(), 0);
    // This object is not in the fixture's array, so TearDown would not destroy it.
    d->Destroy();
}

TEST_F(KPropertyObjectListTest, EntriesThatAreNotObjectsCountButGiveNoObject) {
    KPropertyObjectList* list = MakeList();
    KPlug plug;
    EXPECT_TRUE(list->ConnectSrc(&plug));
    EXPECT_TRUE(list->Add(objects[0]));
    EXPECT_EQ(list->GetCount(), 2);
    // Null here comes from a valid index, so a caller cannot take a null from GetAt as the end of
    // the list; GetCount gives that.
    EXPECT_EQ(list->GetAt(0), nullptr);
    EXPECT_EQ(list->GetAt(1), objects[0]);
    // Positions count the plug as well, so the first object sits at index 1.
    EXPECT_EQ(list->IndexOf(objects[0]), 1);
    // The plug is a local that goes away before TearDown destroys the owner, so the connection is
    // cut while both ends still exist.
    list->DisconnectAll();
}

TEST_F(KPropertyObjectListTest, AListThatTakesNoSourcesListsItsDestinations) {
    KPropertyObjectList* list = MakeList(KClassId(-1), KPlug::kTakesDestinations);
    EXPECT_TRUE(list->Add(objects[0]));
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetAt(0), objects[0]);
    // The connection runs the other way round: the list is a source of the object, while Add,
    // GetAt and RemoveAt are used as for a source list.
    EXPECT_TRUE(objects[0]->IsConnectedSrc(list));
    // No source event reached the list: only the operation counted.
    EXPECT_EQ(list->GetChangeCount(), 1);
    EXPECT_TRUE(list->SetObjectAt(0, objects[1]));
    EXPECT_EQ(list->GetAt(0), objects[1]);
    EXPECT_TRUE(list->RemoveAt(0));
    EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(KPropertyObjectListTest, DisconnectAllCutsBothDirections) {
    KPropertyObjectList* list = MakeList();
    EXPECT_TRUE(list->Add(objects[0]));
    // The list now has one source and one destination, so cutting a single direction would leave
    // one of the counts at 1.
    EXPECT_TRUE(list->ConnectDst(objects[1]));
    EXPECT_TRUE(list->DisconnectAll());
    EXPECT_EQ(list->GetSrcCount(), 0);
    EXPECT_EQ(list->GetDstCount(), 0);
}

TEST_F(KPropertyObjectListTest, BoundAccessorsAreKept) {
    KPropertyObjectList list;
    auto getter = [](KPlug*, int) -> KObject* { return nullptr; };
    auto setter = [](KPlug*, int, KObject*) {};
    // A list declared directly gets its name, owner and accessors here, where Create would have
    // been given the owner. The object list flags are checked after InitFlags has run.
    list.PropertyInit("LookAtProperty", owner, getter, setter);
    list.InitFlags();
    EXPECT_NE(list.GetObjectGetter(), nullptr);
    EXPECT_NE(list.GetObjectSetter(), nullptr);
    EXPECT_EQ(list.GetOwner(), owner);
    EXPECT_TRUE(list.GetDef().GetFlag(KPropertyDef::kObjectList4));
    EXPECT_TRUE(list.GetDef().GetFlag(KPropertyDef::kObjectList8));
}

}  // namespace

// Tests of KEntityList: indices handed out lowest free first, objects leaving and dying,
// property indices and their 16-bit limit.
#include "foundation/KEntityList.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/KLibrary.h"
#include "foundation/KPlugHandlePool.h"
#include "foundation/KProperty.h"
#include "foundation/KTypedProperty.h"

namespace {

// Checks how a KEntityList numbers objects and their flagged properties in two separate ranges,
// each filling its lowest gap before it grows. A test creates objects, enters them into the
// fixture's list, and compares the index stored on the object or property with what the list finds
// at that index. Objects leave by removal, by dying, by entering another list or when the list
// itself dies, and both sides have to agree afterwards. The list does not own its objects, so each
// test destroys its own before TearDown compares the plug count with the one taken in SetUp.
class KEntityListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(KFbxStartLibrary());
        // Counted after the library has started and before the list exists, so TearDown has to
        // destroy the list before it compares, and stop the library last.
        m_livePlugs = KPlugHandlePool::GetLivePlugCount();
        list = new KEntityList;
    }
    void TearDown() override {
        list->Destroy();
        EXPECT_EQ(m_livePlugs, KPlugHandlePool::GetLivePlugCount()) << "a plug outlived its test";
        KFbxStopLibrary();
    }

    // A new object with `count` properties that take entity indices.
    static KObject* WithEntityProperties(int count) {
        // The flags are set before the object enters a list, because indices are handed out on
        // entry. All the properties share one name, so the tests reach them by position.
        KObject* object = new KObject;
        for (int i = 0; i < count; ++i) {
            KPropertyInt* property = new KPropertyInt;
            property->PropertyInit("P", object);
            property->GetDef().SetFlag(KPropertyDef::kDynamic | KPropertyDef::kEntity, true);
            object->AddProperty(property);
        }
        return object;
    }

    KEntityList* list = nullptr;

private:
    int m_livePlugs = 0;
};

TEST_F(KEntityListTest, IndicesAreReusedLowestFirst) {
    std::vector<KObject*> objects;
    for (int i = 0; i < 3; ++i) {
        objects.push_back(new KObject);
        // -2 marks an object that has never been in a list; one that has left reads -1, as checked
        // below.
        EXPECT_EQ(-2, objects.back()->GetEntityIndex());
        objects.back()->AddToEntityList(list);
        EXPECT_EQ(i, objects.back()->GetEntityIndex());
        EXPECT_EQ(list, objects.back()->GetEntityList());
    }
    list->RemoveEntity(objects[1]);
    EXPECT_EQ(-1, objects[1]->GetEntityIndex());
    EXPECT_EQ(nullptr, objects[1]->GetEntityList());
    EXPECT_EQ(nullptr, list->GetObjectAt(1));
    EXPECT_FALSE(list->IsObjectIndexUsed(1));

    KObject* fourth = new KObject;
    KObject* fifth = new KObject;
    // Index 1 is the only gap among 0 to 2, so the fourth object fills it and the fifth extends
    // the range to 3.
    EXPECT_EQ(1, list->AddEntity(fourth));
    EXPECT_EQ(3, list->AddEntity(fifth));
    EXPECT_EQ(fourth, list->GetObjectAt(1));
    EXPECT_EQ(fifth, list->GetObjectAt(3));
    // Entering again keeps the index.
    EXPECT_EQ(3, list->AddEntity(fifth));
    EXPECT_EQ(4, list->GetObjectSlotCount());

    // Many gaps: filled from the bottom before the range grows.
    list->RemoveEntity(objects[2]);
    list->RemoveEntity(objects[0]);
    // Indices 0 and 2 are free now. They go by order of entry, not by what an object held before:
    // objects[2] gets 0 and objects[0] gets 2. With no gap left, objects[1] gets 4.
    EXPECT_EQ(0, list->AddEntity(objects[2]));
    EXPECT_EQ(2, list->AddEntity(objects[0]));
    EXPECT_EQ(4, list->AddEntity(objects[1]));

    for (KObject* object : {objects[0], objects[1], objects[2], fourth, fifth}) {
        object->Destroy();
    }
}

TEST_F(KEntityListTest, OutOfRangeAndNullArgumentsGiveTheEmptyAnswer) {
    KObject* object = new KObject;
    EXPECT_EQ(-1, list->AddEntity(nullptr));
    list->RemoveEntity(nullptr);
    list->RemoveEntity(object);  // not in the list: nothing
    object->AddToEntityList(nullptr);
    // Still -2 and not -1: neither removing an object that was not in the list nor a null list
    // counts as having been in one.
    EXPECT_EQ(-2, object->GetEntityIndex());
    for (int index : {-1, 0, 5}) {
        EXPECT_EQ(nullptr, list->GetObjectAt(index));
        EXPECT_EQ(nullptr, list->GetPropertyAt(index));
    }
    object->Destroy();
}

TEST_F(KEntityListTest, ADyingObjectGivesItsIndexBack) {
    KObject* a = new KObject;
    KObject* b = new KObject;
    a->AddToEntityList(list);
    b->AddToEntityList(list);
    a->Destroy();
    EXPECT_EQ(nullptr, list->GetObjectAt(0));
    delete b;  // deleted without Destroy: it still leaves
    EXPECT_EQ(nullptr, list->GetObjectAt(1));
    KObject* c = new KObject;
    EXPECT_EQ(0, list->AddEntity(c));
    c->Destroy();
}

TEST_F(KEntityListTest, AnObjectIsInOneListAtATime) {
    KEntityList* other = new KEntityList;
    KObject* object = new KObject;
    KObject* filler = new KObject;
    // The filler takes index 0 of the other list, so the object must change from 0 to 1 when it
    // moves, and a stale index would show.
    other->AddEntity(filler);
    EXPECT_EQ(0, list->AddEntity(object));
    EXPECT_EQ(1, other->AddEntity(object));
    EXPECT_EQ(other, object->GetEntityList());
    EXPECT_EQ(nullptr, list->GetObjectAt(0));
    EXPECT_FALSE(list->IsObjectIndexUsed(0));

    // The list dies first: its objects are told they have left.
    other->Destroy();
    EXPECT_EQ(nullptr, object->GetEntityList());
    EXPECT_EQ(-1, object->GetEntityIndex());
    EXPECT_EQ(nullptr, filler->GetEntityList());
    // Both objects outlive the list that held them and still have to be destroyed here.
    object->Destroy();
    filler->Destroy();
}

TEST_F(KEntityListTest, FlaggedPropertiesTakeIndicesOfTheirOwn) {
    KObject* a = WithEntityProperties(2);
    KPropertyInt* plain = new KPropertyInt;
    plain->PropertyInit("Plain", a);
    plain->GetDef().SetFlag(KPropertyDef::kDynamic, true);
    a->AddProperty(plain);
    KObject* b = WithEntityProperties(1);

    list->AddEntity(a);
    list->AddEntity(b);
    // Property numbers run on across objects: a takes 0 and 1, its unflagged property is passed
    // over, and b starts at 2 although b itself is object 1.
    EXPECT_EQ(0, a->GetProperty(0)->GetDef().GetEntityIndex());
    EXPECT_EQ(1, a->GetProperty(1)->GetDef().GetEntityIndex());
    EXPECT_EQ(-1, plain->GetDef().GetEntityIndex());
    EXPECT_EQ(2, b->GetProperty(0)->GetDef().GetEntityIndex());
    EXPECT_EQ(b->GetProperty(0), list->GetPropertyAt(2));

    KProperty* a0 = a->GetProperty(0);
    list->RemoveEntity(a);
    EXPECT_EQ(-1, a0->GetDef().GetEntityIndex());
    EXPECT_EQ(nullptr, list->GetPropertyAt(0));
    EXPECT_FALSE(list->IsPropertyIndexUsed(1));

    // Removing a freed 0 and 1 while b keeps 2, so the three properties get 0, 1 and 3; one
    // object's indices need not be consecutive.
    KObject* c = WithEntityProperties(3);
    list->AddEntity(c);
    EXPECT_EQ(0, c->GetProperty(0)->GetDef().GetEntityIndex());
    EXPECT_EQ(1, c->GetProperty(1)->GetDef().GetEntityIndex());
    EXPECT_EQ(3, c->GetProperty(2)->GetDef().GetEntityIndex());

    for (KObject* object : {a, b, c}) {
        object->Destroy();
    }
}

TEST_F(KEntityListTest, PropertyIndicesStopAtWhatSixteenBitsHold) {
    // 32768 indices (0 to 32767) fit; the properties beyond them get none.
    std::vector<KObject*> objects;
    // 513 objects with 64 properties each ask for 32832 indices. The first 512 use up all 32768,
    // the last being 511 * 64 + 63 = 32767. The object after them still enters and gets its own
    // index 512; only its properties go without.
    for (int i = 0; i < 513; ++i) {
        objects.push_back(WithEntityProperties(64));
        ASSERT_EQ(i, list->AddEntity(objects.back()));
    }
    EXPECT_EQ(KEntityList::kMaxPropertyIndex,
              objects[511]->GetProperty(63)->GetDef().GetEntityIndex());
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(-1, objects[512]->GetProperty(i)->GetDef().GetEntityIndex());
    }
    EXPECT_EQ(KEntityList::kMaxPropertyIndex + 1, list->GetPropertySlotCount());
    EXPECT_EQ(nullptr, list->GetPropertyAt(KEntityList::kMaxPropertyIndex + 1));

    // A freed index is handed out again, to the next object that needs one.
    list->RemoveEntity(objects[0]);
    KObject* extra = WithEntityProperties(1);
    list->AddEntity(extra);
    // Index 0 was still free, so the properties of objects[512] that had gone without were not
    // served when objects[0] left.
    EXPECT_EQ(0, extra->GetProperty(0)->GetDef().GetEntityIndex());

    extra->Destroy();
    for (KObject* object : objects) {
        object->Destroy();
    }
}

}  // namespace

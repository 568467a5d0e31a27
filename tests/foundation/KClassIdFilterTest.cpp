// Tests of the type objects: which plugs a class's filter accepts, and filter sameness.
#include "foundation/KClassIdFilter.h"

#include <gtest/gtest.h>

#include "foundation/KClassInfo.h"
#include "foundation/KLibrary.h"
#include "foundation/KPlugFilter.h"

namespace {

// Poses as a plug of whichever class the id names by returning that class's info, so filters can
// be tried without building real objects. The info is looked up on each call and not stored.
class PlugOfClass : public KPlug {
public:
    explicit PlugOfClass(KClassId id) : m_id(id) {}
    const KClassInfo* GetClassInfo() const override { return KClassId::GetClassInfo(m_id); }

private:
    KClassId m_id;
};

class KClassIdFilterTest : public ::testing::Test {
protected:
    // The library is started and stopped around each test. A failed start is fatal here, so the
    // test body is skipped.
    void SetUp() override { ASSERT_TRUE(KFbxStartLibrary()); }
    void TearDown() override { KFbxStopLibrary(); }
};

TEST_F(KClassIdFilterTest, FiltersAcceptPlugsOfTheirClass) {
    PlugOfClass node(KClassIds::KFbxNodeProperties);
    PlugOfClass property(KClassIds::KProperty);
    PlugOfClass objectList(KClassIds::KPropertyObjectList);
    KPlug plain;

    // The id -1 yields a filter that accepts everything, unlike the class filters below, which
    // refuse a null plug.
    const KClassIdFilter* none = KClassId::GetClassTypeObject(-1);
    EXPECT_TRUE(none->Accepts(&plain));
    EXPECT_TRUE(none->Accepts(nullptr)) << "None lets even no plug through";

    const KClassIdFilter* objectType = KClassId::GetClassTypeObject(KClassIds::KObject);
    EXPECT_TRUE(objectType->Accepts(&node));
    EXPECT_FALSE(objectType->Accepts(&property));
    EXPECT_FALSE(objectType->Accepts(&plain));
    EXPECT_FALSE(objectType->Accepts(nullptr));

    // Acceptance follows inheritance one way only: an object list passes as a property, but a
    // plain property does not pass as an object list.
    EXPECT_TRUE(KClassId::GetClassTypeObject(KClassIds::KProperty)->Accepts(&objectList));
    EXPECT_FALSE(KClassId::GetClassTypeObject(KClassIds::KPropertyObjectList)->Accepts(&property));
    EXPECT_TRUE(KClassId::GetClassTypeObject(KClassIds::KPlug)->Accepts(&plain));
}

TEST_F(KClassIdFilterTest, SameFilterMeansAClassIdFilterOfTheSameId) {
    // A second filter object with the same id shows that sameness depends on the id and not on the
    // address; it is checked from both sides.
    KClassIdFilter objectAgain(KClassIds::KObject);
    const KClassIdFilter* objectType = KClassId::GetClassTypeObject(KClassIds::KObject);
    KPlug plain;
    KPlugFilter bare;

    EXPECT_TRUE(objectType->IsSameFilter(&objectAgain));
    EXPECT_TRUE(objectAgain.IsSameFilter(objectType));
    EXPECT_FALSE(objectType->IsSameFilter(KClassId::GetClassTypeObject(KClassIds::KPlug)));
    EXPECT_FALSE(objectType->IsSameFilter(&plain));
    EXPECT_FALSE(objectType->IsSameFilter(&bare));
    EXPECT_FALSE(objectType->IsSameFilter(nullptr));

    // The bare filter lets nothing through and is like no other filter.
    EXPECT_FALSE(bare.Accepts(&plain));
    // Sameness is not reflexive for the bare filter, so IsSameFilter cannot serve as a general
    // identity test.
    EXPECT_FALSE(bare.IsSameFilter(&bare));
}

TEST_F(KClassIdFilterTest, TypeObjectsKnowTheirOwnClass) {
    const KClassIdFilter* type = KClassId::GetClassTypeObject(KClassIds::KFbxLightProperties);
    // A type object reports the class of the filter itself, not the class it filters for, so the
    // light properties id must not appear here.
    EXPECT_EQ(KClassIds::KClassIdFilter, type->GetClassId());
    EXPECT_STREQ("KClassIdFilter", type->GetClassName());
    EXPECT_TRUE(type->IsA(KClassIds::KPlugFilter));
    EXPECT_TRUE(type->IsA(KClassIds::KPlug));
    EXPECT_FALSE(type->IsA(KClassIds::KObject));

    KPlugFilter bare;
    EXPECT_STREQ("KPlugFilter", bare.GetClassName());
    EXPECT_FALSE(bare.IsA(KClassIds::KClassIdFilter));
}

}  // namespace

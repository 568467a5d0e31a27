// Objects, properties, connections, callback lists and string lists built while each allocation
// fails in turn: every run ends in a reported failure or in success, never a crash or a leak.
#include "foundation/KCallbackList.h"
#include "foundation/KLibrary.h"
#include "foundation/KObject.h"
#include "foundation/KProperty.h"
#include "foundation/KStringList.h"
#include "foundation/KTypedProperty.h"
#include "tests/support/FailingAllocation.h"

#include <gtest/gtest.h>

#include <new>

namespace {

class KObjectAllocationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KFbxStartLibrary()); }
    void TearDown() override { KFbxStopLibrary(); }
};

void CountCall(void* target, void*, KCallbackEvent*) {
    ++*static_cast<int*>(target);
}

TEST_F(KObjectAllocationTest, ObjectsWithPropertiesAndConnections) {
    const std::size_t allocations = testsupport::ForEachAllocationFailure([] {
        int calls = 0;  // heard until the destination is destroyed
        KObject* source = new (std::nothrow) KObject;
        KObject* destination = new (std::nothrow) KObject;
        if (source && destination) {
            source->SetName("Source");
            destination->SetName("Destination");
            KProperty* weight = source->CreateProperty("Weight", KProperty::kTypeDouble, nullptr, false, true);
            KProperty* weight0 = source->CreateProperty("Weight", KProperty::kTypeDouble, nullptr, false, true);
            KProperty* colour = destination->CreateProperty("Colour", KProperty::kTypeColorRGB, nullptr, true, false);
            KProperty* label = destination->CreateProperty("Label", KProperty::kTypeString, nullptr, false, true);
            // What was made is whole; what was not is null and left nothing behind.
            if (weight) {
                EXPECT_EQ(weight, source->FindPropertyByName("Weight"));
                KProperty* reference = destination->CreateReferenceProperty(weight);
                if (reference) {
                    EXPECT_EQ(1, reference->GetSrcCount());
                }
            }
            if (weight0) {
                EXPECT_EQ(weight0, source->FindPropertyByName(weight ? "Weight 0" : "Weight"));
            }
            if (colour) {
                EXPECT_EQ(colour, destination->FindPropertyByName("Colour"));
            }
            if (label) {
                EXPECT_EQ(label, destination->FindPropertyByName("Label"));
            }
            KCallbackList* callbacks = destination->GetCallbackList(true);
            if (callbacks && callbacks->Add(&calls, CountCall) == 0 && destination->ConnectSrc(source)) {
                EXPECT_EQ(2, calls) << "about to be added, added";
            }
            source->RaiseEvent(KObject::kObjectEvent23, KPlugHandle::GetEmpty(), nullptr, -1);
        }
        if (destination) {
            destination->Destroy();
        }
        if (source) {
            source->Destroy();
        }
    });
    EXPECT_GT(allocations, 3u);  // a created property and its name take one block
}

// The library's services (class registry, handle pool with its entry blocks) made inside each
// run too, so that their allocations fail in turn as well.
TEST(KObjectAllocationStartUp, StartObjectsAndStop) {
    testsupport::ForEachAllocationFailure([] {
        if (!KFbxStartLibrary()) {
            return;
        }
        KObject* object = new (std::nothrow) KObject;
        if (object) {
            KProperty* weight = object->CreateProperty("Weight", KProperty::kTypeDouble, nullptr, false, true);
            if (weight) {
                EXPECT_EQ(weight, object->GetProperty(0));
            }
            object->Destroy();
        }
        KFbxStopLibrary();
    });
}

// Built-in properties named by literals, then a created one whose name one of them holds: every
// name is still found, and the unique name still made, whatever allocation fails.
TEST_F(KObjectAllocationTest, BuiltInNamesAndAUniqueName) {
    const std::size_t allocations = testsupport::ForEachAllocationFailure([] {
        KPropertyInt members[3];  // outlive the object, as a set's members do its list
        KObject object;
        const char* const names[] = {"Gain", "Weight", "Show"};
        for (int i = 0; i < 3; ++i) {
            if (object.AddProperty(&members[i]) >= 0) {
                members[i].PropertyInitStatic(names[i], &object);
            }
        }
        for (int i = 0; i < 3; ++i) {
            if (object.GetProperty(i) == &members[i]) {
                EXPECT_EQ(&members[i], object.FindPropertyByName(names[i]));
            }
        }
        if (KProperty* made = object.CreateProperty("Weight", KProperty::kTypeInt, nullptr, false, false)) {
            EXPECT_STREQ(object.GetProperty(1) == &members[1] ? "Weight 0" : "Weight", made->GetName());
            EXPECT_EQ(made, object.FindPropertyByName(made->GetName()));
        }
    });
    EXPECT_GE(allocations, 1u) << "the made property, its name in its block";
}

TEST_F(KObjectAllocationTest, StringLists) {
    testsupport::ForEachAllocationFailure([] {
        KStringList list;
        int added = 0;
        for (const char* text : {"one", "two", "three", "four"}) {
            added += list.Add(text, added) >= 0 ? 1 : 0;
        }
        EXPECT_EQ(added, list.GetCount());
    });
}

}  // namespace

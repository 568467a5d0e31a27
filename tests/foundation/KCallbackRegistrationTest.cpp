// Tests of the named callback lists and KCallbackRegistration: release, emptied lists, release in a dispatch.
#include "foundation/KCallbackRegistration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/KStringMap.h"

namespace {

std::vector<std::string> s_log;

void Log(void* target, void* /*sender*/, KCallbackEvent* /*event*/) {
    s_log.push_back(static_cast<const char*>(target));
}

char s_first[] = "first";
char s_second[] = "second";

// The named-list map is process-wide: this test owns it for the whole binary and runs its steps
// in order, the first of them before anything has made the map.
TEST(KCallbackRegistration, ReleaseTakesThePairOutAndDropsEmptiedLists) {
    {
        KCallbackRegistration early("Lights", s_first, &Log);
        EXPECT_FALSE(KCallbackList::ReleaseRegistration(early));  // no map yet
        EXPECT_TRUE(early.IsActive());
    }

    KStringMap* map = KCallbackList::GetNamedLists();
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(map, KCallbackList::GetNamedLists());

    auto* lights = new KCallbackList;
    lights->Add(s_first, &Log);
    lights->Add(s_second, &Log);
    ASSERT_EQ(1, map->Add("Lights", lights));

    KCallbackRegistration inactive("Lights", s_first, nullptr);
    EXPECT_FALSE(inactive.IsActive());
    EXPECT_FALSE(KCallbackList::ReleaseRegistration(inactive));
    KCallbackRegistration elsewhere("Cameras", s_first, &Log);
    EXPECT_FALSE(KCallbackList::ReleaseRegistration(elsewhere));
    EXPECT_TRUE(elsewhere.IsActive());
    EXPECT_EQ(2, lights->GetCount());

    // Names compare ignoring case, as in every map of names.
    KCallbackRegistration first("LIGHTS", s_first, &Log);
    EXPECT_TRUE(KCallbackList::ReleaseRegistration(first));
    EXPECT_FALSE(first.IsActive());
    EXPECT_FALSE(KCallbackList::ReleaseRegistration(first));  // once only
    s_log.clear();
    lights->Dispatch(nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"second"}), s_log);

    {
        // Going out of scope releases it: the list is left empty, so it goes with its name.
        KCallbackRegistration second("Lights", s_second, &Log);
    }
    EXPECT_EQ(nullptr, map->Find("Lights"));
    EXPECT_EQ(0, map->GetCount());
    EXPECT_FALSE(KCallbackList::ReleaseRegistration(elsewhere));
}

// A callback of a named list releases the registration of the list's only entry: the list is
// destroyed inside its own dispatch, which must end cleanly.
TEST(KCallbackRegistration, ReleaseInsideTheNamedListsDispatch) {
    KStringMap* map = KCallbackList::GetNamedLists();
    ASSERT_NE(nullptr, map);
    static KCallbackRegistration* s_registration = nullptr;
    static int s_calls = 0;
    auto releasing = [](void*, void*, KCallbackEvent*) {
        ++s_calls;
        EXPECT_TRUE(KCallbackList::ReleaseRegistration(*s_registration));
    };

    auto* list = new KCallbackList;
    list->Add(nullptr, releasing);
    ASSERT_EQ(1, map->Add("Takes", list));
    KCallbackRegistration registration("Takes", nullptr, releasing);
    s_registration = &registration;

    KCallbackEvent event(1);
    list->Dispatch(nullptr, &event);
    EXPECT_EQ(1, s_calls);
    EXPECT_EQ(nullptr, map->Find("Takes"));
    EXPECT_FALSE(registration.IsActive());
}

}  // namespace

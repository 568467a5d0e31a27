// Tests of KClassInfo: is-a along the parent records, names.
#include "foundation/KClassInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(KClassInfo, IsAWalksTheOwnIdAndEveryAncestor) {
    // Static storage gives each record a constant address, which the next constexpr record needs
    // for its parent pointer. The chain runs leaf 102, middle 101, root 100, with sibling 103
    // beside middle.
    static constexpr KClassInfo root("Root", nullptr, KClassId(100));
    static constexpr KClassInfo middle("Middle", &root, KClassId(101));
    static constexpr KClassInfo leaf("Leaf", &middle, KClassId(102));
    static constexpr KClassInfo sibling("Sibling", &root, KClassId(103));

    EXPECT_TRUE(leaf.IsA(102));
    EXPECT_TRUE(leaf.IsA(101));
    EXPECT_TRUE(leaf.IsA(100));
    EXPECT_FALSE(leaf.IsA(103));
    EXPECT_FALSE(middle.IsA(102)) << "a parent is not its child";
    EXPECT_TRUE(sibling.IsA(100));
    // -1 is what an unregistered record reports as its id, so it must not match a record that has
    // one.
    EXPECT_FALSE(root.IsA(-1));
    EXPECT_EQ(&middle, leaf.GetParent());
    EXPECT_EQ(nullptr, leaf.GetTypeObject());
}

TEST(KClassInfo, UnregisteredRecordHasNoIdAndANamelessOneAnEmptyName) {
    const KClassInfo record(nullptr, nullptr);
    EXPECT_EQ(-1, record.GetId());
    EXPECT_STREQ("", record.GetName());
}

}  // namespace

// Tests of KFbxField: instances in file order, last-added and current instance, rewinding.
#include "fbx/KFbxField.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(KFbxField, InstancesKeepTheirOrder) {
    KFbxField field;
    EXPECT_EQ(0, field.GetInstanceCount());
    EXPECT_EQ(nullptr, field.GetLastInstance());
    EXPECT_EQ(nullptr, field.GetCurrentInstance());

    KFbxFieldValues* first = field.AddInstance();
    KFbxFieldValues* second = field.AddInstance();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2, field.GetInstanceCount());
    EXPECT_EQ(first, field.GetInstance(0));
    EXPECT_EQ(second, field.GetInstance(1));
    EXPECT_EQ(second, field.GetLastInstance());
    EXPECT_EQ(first, field.GetCurrentInstance());
    for (int outside : {-1, 2, 1 << 30}) {
        EXPECT_EQ(nullptr, field.GetInstance(outside));
    }
}

TEST(KFbxField, CurrentIndexAndRewind) {
    KFbxField field;
    field.AddInstance();
    field.AddInstance();
    field.SetCurrentInstance(1);
    EXPECT_EQ(field.GetInstance(1), field.GetCurrentInstance());
    field.SetCurrentInstance(2);  // past the end reads as no instance
    EXPECT_EQ(nullptr, field.GetCurrentInstance());
    field.Rewind();
    EXPECT_EQ(0, field.GetCurrentIndex());
    EXPECT_EQ(field.GetInstance(0), field.GetCurrentInstance());
    EXPECT_EQ(field.GetInstance(0), field.GetLastInstance());
}

// A field holds its first instance apart and its later ones in room that grows and that a
// cleared field keeps: every refill, larger or smaller than the last, reads back in order.
TEST(KFbxField, RefillsAfterClearKeepOrder) {
    KFbxFieldValues records[40];
    KFbxField field;
    for (int count : {1, 2, 0, 5, 1, 40, 3, 1}) {
        field.Clear();
        for (int k = 0; k < count; ++k) {
            EXPECT_EQ(&records[k], field.AddInstance(&records[k]));
        }
        ASSERT_EQ(count, field.GetInstanceCount());
        for (int k = 0; k < count; ++k) {
            EXPECT_EQ(&records[k], field.GetInstance(k)) << count << " instances, at " << k;
        }
        EXPECT_EQ(nullptr, field.GetInstance(count));
        EXPECT_EQ(count > 0 ? &records[count - 1] : nullptr, field.GetLastInstance());
    }
}

// A block's fields move while its level is parsed: a moved field answers as it did, whether its
// instances were one (held apart) or many, and the field it left is empty.
TEST(KFbxField, MovedFieldKeepsItsInstances) {
    KFbxFieldValues records[12];
    for (int count : {0, 1, 2, 12}) {
        SCOPED_TRACE(count);
        KFbxField field;
        for (int k = 0; k < count; ++k) {
            field.AddInstance(&records[k]);
        }
        field.SetCurrentInstance(count > 1 ? 1 : 0);
        KFbxField moved(std::move(field));
        ASSERT_EQ(count, moved.GetInstanceCount());
        for (int k = 0; k < count; ++k) {
            EXPECT_EQ(&records[k], moved.GetInstance(k));
        }
        EXPECT_EQ(count > 1 ? &records[1] : (count == 1 ? &records[0] : nullptr), moved.GetCurrentInstance());
        EXPECT_EQ(count > 0 ? &records[count - 1] : nullptr, moved.GetLastInstance());
        moved.AddInstance(&records[0]);  // grows on from where it was
        EXPECT_EQ(&records[0], moved.GetInstance(count));
        EXPECT_EQ(0, field.GetInstanceCount());
        EXPECT_EQ(nullptr, field.GetLastInstance());
        field.AddInstance(&records[3]);
        EXPECT_EQ(&records[3], field.GetInstance(0));
    }
}

}  // namespace

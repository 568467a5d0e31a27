// Tests of KFbxVector2: the default and the NaN-tolerant inequality.
#include "foundation/KFbxVector2.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Checks the zero default and that assignment carries both components, then runs a table of pairs
// through both comparison operators. Each pair must give opposite answers from != and ==.
TEST(KFbxVector2, DefaultSetAndCopy) {
    KFbxVector2 v;
    EXPECT_EQ(0.0, v[0]);
    EXPECT_EQ(0.0, v[1]);
    v.Set(0.5, -2);
    KFbxVector2 copy;
    copy = v;
    EXPECT_EQ(0.5, copy[0]);
    EXPECT_EQ(-2.0, copy[1]);
}

TEST(KFbxVector2, NanNeverCountsAsDifferent) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        KFbxVector2 a;
        KFbxVector2 b;
        bool different;
    };
    // A NaN hides only its own component: {nan, 2} and {1, 3} still differ by y. Zeros of either
    // sign match.
    const Case cases[] = {
        {{1, 2}, {1, 2}, false},   {{1, 2}, {1.5, 2}, true}, {{1, 2}, {1, -2}, true},
        {{nan, 2}, {1, 2}, false}, {{1, 2}, {1, nan}, false}, {{nan, 2}, {1, 3}, true},
        {{0.0, 0}, {-0.0, 0}, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.different, test.a != test.b) << test.a[0] << "," << test.a[1];
        EXPECT_EQ(!test.different, test.a == test.b);
    }
}

}  // namespace

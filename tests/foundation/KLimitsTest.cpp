// Tests of the limit constants: infinities of both signs in every shape, fixed at compile time.
#include "foundation/KLimits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Usable in constant expressions, hence set before any static initialiser could read them.
static_assert(KDoublePlusInfinity > 1e308 && KDoubleMinusInfinity < -1e308);
static_assert(KVector4MinusInfinity[3] == KDoubleMinusInfinity);
static_assert(KVector3PlusInfinity[2] == KDoublePlusInfinity);

TEST(KLimits, EveryComponentIsInfiniteWithItsSign) {
    EXPECT_TRUE(std::isinf(KDoublePlusInfinity));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(KDoublePlusInfinity, KVector3PlusInfinity[i]);
        EXPECT_EQ(KDoubleMinusInfinity, KVector3MinusInfinity[i]);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(KDoublePlusInfinity, KVector4PlusInfinity[i]);
        EXPECT_EQ(KDoubleMinusInfinity, KVector4MinusInfinity[i]);
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(KDoublePlusInfinity, KMatrixPlusInfinity[i][j]);
            EXPECT_EQ(KDoubleMinusInfinity, KMatrixMinusInfinity[i][j]);
        }
    }
    // The library's comparisons treat equal infinities as equal.
    EXPECT_TRUE(KMatrixPlusInfinity == KMatrixPlusInfinity);
    EXPECT_FALSE(KMatrixPlusInfinity == KMatrixMinusInfinity);
    EXPECT_TRUE(KVector4MinusInfinity.IsEqual3(KVector4MinusInfinity));
}

}  // namespace

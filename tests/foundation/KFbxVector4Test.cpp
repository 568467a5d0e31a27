// Tests of KFbxVector4: defaults, arithmetic, normalisation and comparison of x, y, z.
#include "foundation/KFbxVector4.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Covers component access, arithmetic and comparison, with attention to how each operation treats
// w: addition and subtraction include it, while the cross product, normalisation and equality do
// not read it. Computed components are compared with EXPECT_DOUBLE_EQ, which allows a few units of
// rounding.
void ExpectVector(double x, double y, double z, double w, const KFbxVector4& v) {
    EXPECT_DOUBLE_EQ(x, v[0]);
    EXPECT_DOUBLE_EQ(y, v[1]);
    EXPECT_DOUBLE_EQ(z, v[2]);
    EXPECT_DOUBLE_EQ(w, v[3]);
}

TEST(KFbxVector4, NewVectorIsAllZeroWithWZero) { ExpectVector(0, 0, 0, 0, KFbxVector4()); }

TEST(KFbxVector4, ComponentsAndArithmetic) {
    KFbxVector4 v(1, 2, 3, 4);
    // SetAt returns the index it was given, not the value stored.
    EXPECT_EQ(3, v.SetAt(3, -4));
    v.SetAt(0, 10);
    ExpectVector(10, 2, 3, -4, v);
    const double* raw = v;
    EXPECT_EQ(2.0, raw[1]);

    ExpectVector(9, 1, 2, -6, v - KFbxVector4(1, 1, 1, 2));
    v += KFbxVector4(1, 1, 1, 1);
    ExpectVector(11, 3, 4, -3, v);
    v.Set(5, 6, 7, 8);
    ExpectVector(5, 6, 7, 8, v);
}

TEST(KFbxVector4, CrossProductSetsWToOne) {
    ExpectVector(0, 0, 1, 1, KFbxVector4(1, 0, 0, 5).CrossProduct(KFbxVector4(0, 1, 0, 7)));
    // x = 2*6 - 3*5 = -3, y = 3*4 - 1*6 = 6, z = 1*5 - 2*4 = -3.
    ExpectVector(-3, 6, -3, 1, KFbxVector4(1, 2, 3, 0).CrossProduct(KFbxVector4(4, 5, 6, 0)));
}

TEST(KFbxVector4, NormalizeLeavesWAndHandlesZero) {
    KFbxVector4 v(3, 0, 4, 9);
    v.Normalize();
    // The length is 5, from 3, 0 and 4 alone; including the 9 in w would change the result.
    ExpectVector(0.6, 0, 0.8, 9, v);
    KFbxVector4 zero(0, 0, 0, 9);
    // A zero length must leave the vector as it is, since dividing by it would give NaN.
    zero.Normalize();
    ExpectVector(0, 0, 0, 9, zero);
}

TEST(KFbxVector4, IsEqual3ComparesXYZWithinOneMillionth) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        KFbxVector4 a;
        KFbxVector4 b;
        bool equal;
    };
    const Case cases[] = {
        {{1, 2, 3, 0}, {1.0000009, 2, 3, 100}, true},  // w ignored
        {{1, 2, 3, 0}, {1.000002, 2, 3, 0}, false},
        {{1, 2, 3, 0}, {1, 2, 2.999998, 0}, false},
        {{1, 2, 3, 0}, {1, 2.0000005, 2.9999995, 0}, true},
        {{inf, 2, -inf, 0}, {inf, 2, -inf, 0}, true},
        {{inf, 2, 3, 0}, {-inf, 2, 3, 0}, false},
        {{nan, 2, 3, 0}, {nan, 2, 3, 0}, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.equal, test.a.IsEqual3(test.b)) << test.a[0] << " " << test.b[0];
        EXPECT_EQ(test.equal, test.a == test.b);
        EXPECT_EQ(!test.equal, test.a != test.b);
    }
}

}  // namespace

// Tests of KFbxMatrix: identity, rows, and comparison within 1e-6.
#include "foundation/KFbxMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks that element, row and raw-array access all reach the same sixteen values, then probes the
// comparison operators from both sides of their tolerance. Each element is disturbed on its own,
// so a comparison that skipped one would be caught.
TEST(KFbxMatrix, NewMatrixIsTheIdentityAndRowsReadBack) {
    KFbxMatrix m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(r == c ? 1.0 : 0.0, m[r][c]);
        }
    }
    m.SetRow(3, KFbxVector4(1, 2, 3, 1));
    const KFbxVector4 row = m.GetRow(3);
    EXPECT_EQ(1.0, row[0]);
    EXPECT_EQ(2.0, row[1]);
    EXPECT_EQ(3.0, row[2]);
    EXPECT_EQ(1.0, row[3]);
    EXPECT_EQ(0.0, m.GetRow(2)[3]);

    const KFbxMatrix copy(m);
    EXPECT_EQ(3.0, copy[3][2]);
    m.SetIdentity();
    EXPECT_EQ(0.0, m[3][2]);

    // The array view is the same storage.
    double (*rows)[4] = m;
    rows[1][2] = 6;
    EXPECT_EQ(6.0, m[1][2]);
}

TEST(KFbxMatrix, EqualityWithinOneMillionth) {
    KFbxMatrix base;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            base[r][c] = r * 4 + c - 7.5;
        }
    }
    KFbxMatrix near = base;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Elements with odd r + c go up and the others down, so both signs of a difference
            // within the tolerance are covered.
            near[r][c] += (r + c) % 2 ? 5e-7 : -5e-7;
        }
    }
    EXPECT_TRUE(base == near);
    EXPECT_FALSE(base != near);

    for (int element = 0; element < 16; ++element) {
        KFbxMatrix off = base;
        // 2e-6 exceeds the tolerance; element 6, for example, is row 1, column 2.
        off[element / 4][element % 4] += 2e-6;
        EXPECT_FALSE(base == off) << "element " << element;
        off[element / 4][element % 4] = std::numeric_limits<double>::quiet_NaN();
        EXPECT_FALSE(off == off) << "element " << element;
    }

    KFbxMatrix infinite = base;
    infinite[2][1] = std::numeric_limits<double>::infinity();
    // Subtracting equal infinities gives NaN, so a difference test alone would not find these
    // equal.
    EXPECT_TRUE(infinite == infinite);
    EXPECT_FALSE(infinite == base);
}

}  // namespace

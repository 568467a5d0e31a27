// Tests of KFbxAffineMatrix: the fixed column 3, the split into parts, and the inverse.
#include "foundation/KFbxAffineMatrix.h"

#include "foundation/KMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// S x R with the translation t: scaling applied first, then the rotation, then the translation.
KFbxAffineMatrix Compose(const KFbxVector4& t, const KFbxVector4& r, const KFbxVector4& s) {
    KFbxAffineMatrix m;
    KEulerToMatrix(m, r[0], r[1], r[2]);
    KMatrixScaleRows3x3(m, m, s);
    m[3][0] = t[0];
    m[3][1] = t[1];
    m[3][2] = t[2];
    return m;
}

void ExpectVectorNear(const KFbxVector4& expected, const KFbxVector4& actual, double tolerance) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "component " << i;
    }
}

void ExpectIdentity(const KFbxAffineMatrix& m, double tolerance) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(r == c ? 1.0 : 0.0, m[r][c], tolerance) << "element " << r << "," << c;
        }
    }
}

TEST(KFbxAffineMatrix, CopiesMoveOnlyTheFirstThreeColumns) {
    KFbxAffineMatrix source = Compose({1, 2, 3, 0}, {10, 20, 30, 0}, {2, 3, 4, 0});
    source[0][3] = 7;  // a stray column 3 in the source
    source[3][3] = 9;

    const KFbxAffineMatrix copy(source);
    KFbxAffineMatrix assigned;
    assigned[1][3] = 5;  // column 3 of the target stays as it is
    assigned = source;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(source[r][c], copy[r][c]);
            EXPECT_EQ(source[r][c], assigned[r][c]);
        }
        EXPECT_EQ(r == 3 ? 1.0 : 0.0, copy[r][3]);
        EXPECT_EQ(r == 3 ? 1.0 : r == 1 ? 5.0 : 0.0, assigned[r][3]);
    }

    KFbxMatrix general;
    general[2][3] = 4;
    general[3][0] = 8;
    const KFbxAffineMatrix fromGeneral(general);
    EXPECT_EQ(0.0, fromGeneral[2][3]);
    EXPECT_EQ(8.0, fromGeneral[3][0]);
}

TEST(KFbxAffineMatrix, SplitsIntoTranslationRotationAndScaling) {
    struct Case {
        KFbxVector4 scaling;
        KFbxVector4 rotation;
        KFbxVector4 expectedScaling;
        KFbxVector4 expectedRotation;
    };
    const Case cases[] = {
        {{2, 3, 4, 0}, {10, 20, 30, 0}, {2, 3, 4, 0}, {10, 20, 30, 0}},
        // A mirror on one axis reports all three axes negative and turns x by 180 degrees.
        {{-2, 3, 4, 0}, {10, 20, 30, 0}, {-2, -3, -4, 0}, {-170, 20, 30, 0}},
        {{-2, -3, -4, 0}, {10, 20, 30, 0}, {-2, -3, -4, 0}, {10, 20, 30, 0}},
        // Gimbal lock: x - z goes to x, z becomes 0.
        {{2, 3, 4, 0}, {10, 90, 30, 0}, {2, 3, 4, 0}, {-20, 90, 0, 0}},
        {{-1, 1, 1, 0}, {10, -90, 30, 0}, {-1, -1, -1, 0}, {-140, -90, 0, 0}},
    };
    for (const Case& test : cases) {
        const KFbxAffineMatrix m = Compose({5, -6, 7, 0}, test.rotation, test.scaling);
        ExpectVectorNear({5, -6, 7, 0}, m.GetTranslation(), 0.0);
        ExpectVectorNear(test.expectedScaling, m.GetScaling(), 1e-12);
        ExpectVectorNear(test.expectedRotation, m.GetRotation(), 1e-9);
        // Composed again from its parts it is the same matrix.
        const KFbxAffineMatrix again = Compose(m.GetTranslation(), m.GetRotation(), m.GetScaling());
        EXPECT_TRUE(again == m);
    }
}

TEST(KFbxAffineMatrix, InverseUndoesTheMatrix) {
    const KFbxVector4 scalings[] = {{2, 2, 2, 0}, {2, 3, 4, 0}, {-1, 0.5, 3, 0}};
    for (const KFbxVector4& scaling : scalings) {
        const KFbxAffineMatrix m = Compose({1, -2, 3, 0}, {15, -35, 70, 0}, scaling);
        const KFbxAffineMatrix inverse = m.Inverse();
        KFbxAffineMatrix product;
        KMatrixMultiplyAffine(product, inverse, m);  // m, then its inverse
        ExpectIdentity(product, 1e-12);
        KMatrixMultiplyAffine(product, m, inverse);
        ExpectIdentity(product, 1e-12);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(0.0, inverse[r][3]);
        }
        EXPECT_EQ(1.0, inverse[3][3]);
    }
}

TEST(KFbxAffineMatrix, SingularInverseIsNanWithoutCrash) {
    KFbxAffineMatrix flat = Compose({1, 2, 3, 0}, {0, 0, 0, 0}, {2, 0, 4, 0});
    const KFbxAffineMatrix inverse = flat.Inverse();
    // Column 1 comes from the zero row 1: 0 times an infinite factor.
    for (int r = 0; r < 4; ++r) {
        EXPECT_TRUE(std::isnan(inverse[r][1])) << "row " << r;
    }
    EXPECT_DOUBLE_EQ(0.5, inverse[0][0]);
    EXPECT_DOUBLE_EQ(0.25, inverse[2][2]);
    EXPECT_EQ(1.0, inverse[3][3]);

    KFbxAffineMatrix zero;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            zero[r][c] = 0.0;
        }
    }
    const KFbxAffineMatrix zeroInverse = zero.Inverse();
    EXPECT_TRUE(std::isnan(zeroInverse[0][0]));
    EXPECT_TRUE(std::isnan(zero.GetRotation()[0]));
    ExpectVectorNear({0, 0, 0, 0}, zero.GetScaling(), 0.0);
}

}  // namespace

// Tests of the free matrix and vector functions: Euler angles, quaternions, products, scaling.
#include "foundation/KMath.h"

#include "foundation/KFbxMatrix.h"
#include "foundation/KFbxQuaternion.h"
#include "foundation/KFbxVector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// p x M for the row vector (p, 1): how the library transforms a point.
KFbxVector3 TransformPoint(const KFbxVector3& p, const KFbxMatrix& m) {
    KFbxVector3 out;
    for (int c = 0; c < 3; ++c) {
        out[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
    }
    return out;
}

void ExpectVector3Near(const KFbxVector3& expected, const KFbxVector3& actual, double tolerance) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "component " << i;
    }
}

void Expect3x3Near(const KFbxMatrix& expected, const KFbxMatrix& actual, double tolerance) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(expected[r][c], actual[r][c], tolerance) << "element " << r << "," << c;
        }
    }
}

// Every element set to a distinct value, so that a write to the wrong place shows.
KFbxMatrix Sentinels() {
    KFbxMatrix m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] = 100.0 + 10 * r + c;
        }
    }
    return m;
}

void ExpectRow3AndColumn3Untouched(const KFbxMatrix& m) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(100.0 + 30 + i, m[3][i]) << "row 3, column " << i;
        EXPECT_EQ(100.0 + 10 * i + 3, m[i][3]) << "column 3, row " << i;
    }
}

KFbxMatrix Euler(double x, double y, double z) {
    KFbxMatrix m;
    KEulerToMatrix(m, x, y, z);
    return m;
}

TEST(KMath, EulerToMatrixRotatesRowVectors) {
    ExpectVector3Near(KFbxVector3(0, 1, 0), TransformPoint(KFbxVector3(1, 0, 0), Euler(0, 0, 90)),
                      1e-15);
    ExpectVector3Near(KFbxVector3(0, 0, 1), TransformPoint(KFbxVector3(0, 1, 0), Euler(90, 0, 0)),
                      1e-15);
    ExpectVector3Near(KFbxVector3(1, 0, 0), TransformPoint(KFbxVector3(0, 0, 1), Euler(0, 90, 0)),
                      1e-15);
    // X is applied first: (1, 0, 0) stays under Rx(90), then Rz(90) carries it to Y.
    ExpectVector3Near(KFbxVector3(0, 1, 0),
                      TransformPoint(KFbxVector3(1, 0, 0), Euler(90, 0, 90)), 1e-15);
}

TEST(KMath, EulerToMatrixWritesOnly3x3AndVectorFormAgrees) {
    KFbxMatrix m = Sentinels();
    KEulerToMatrix(m, 10, 20, 30);
    ExpectRow3AndColumn3Untouched(m);
    EXPECT_DOUBLE_EQ(-std::sin(20 * 0.017453292519943295), m[0][2]);

    KFbxMatrix fromVector = Sentinels();
    KEulerVectorToMatrix(fromVector, KFbxVector3(10, 20, 30));
    EXPECT_TRUE(fromVector == m);
}

TEST(KMath, EulerRoundTripsOutsideGimbalLock) {
    const KFbxVector3 cases[] = {{10, 20, 30},     {0, 0, 0},        {-170, 45, 120},
                                 {179.5, -89, -179.5}, {90, 89.9, 0}, {-45, -60, 180}};
    for (const KFbxVector3& angles : cases) {
        KFbxVector3 back;
        KMatrixToEulerXYZ(back, Euler(angles[0], angles[1], angles[2]));
        ExpectVector3Near(angles, back, 1e-9);
    }
}

TEST(KMath, EulerInGimbalLockGivesXAndZToX) {
    struct Case {
        KFbxVector3 angles;
        KFbxVector3 expected;
    };
    const Case cases[] = {
        {{10, 90, 30}, {-20, 90, 0}},   // y = 90: x - z goes to x
        {{10, -90, 30}, {40, -90, 0}},  // y = -90: x + z goes to x
        {{-100, 90, 50}, {-150, 90, 0}},
        {{0, -90, 0}, {0, -90, 0}},
    };
    for (const Case& test : cases) {
        const KFbxMatrix m = Euler(test.angles[0], test.angles[1], test.angles[2]);
        KFbxVector3 back;
        KMatrixToEulerXYZ(back, m);
        ExpectVector3Near(test.expected, back, 1e-9);
        // The angles found describe the same rotation.
        Expect3x3Near(m, Euler(back[0], back[1], back[2]), 1e-12);
    }
}

TEST(KMath, GimbalThresholdIsBelowOne) {
    // sin(89.95 degrees) = 0.99999962 passes the 0.999999 threshold: y snaps to 90 and z is 0,
    // and the rotation found stays within the threshold's error of the original.
    const KFbxMatrix m = Euler(10, 89.95, 30);
    KFbxVector3 back;
    KMatrixToEulerXYZ(back, m);
    EXPECT_EQ(90.0, back[1]);
    EXPECT_EQ(0.0, back[2]);
    EXPECT_NEAR(-20.0, back[0], 1e-4);
    Expect3x3Near(m, Euler(back[0], back[1], back[2]), 1e-3);

    // sin(89.9 degrees) = 0.99999848 also passes; sin(89.8) = 0.99999391 does not.
    KMatrixToEulerXYZ(back, Euler(10, 89.8, 30));
    ExpectVector3Near(KFbxVector3(10, 89.8, 30), back, 1e-6);
}

TEST(KMath, NanInM02TakesThePlus90Case) {
    KFbxMatrix m;
    m[0][2] = std::numeric_limits<double>::quiet_NaN();
    KFbxVector3 back;
    KMatrixToEulerXYZ(back, m);
    EXPECT_EQ(90.0, back[1]);
    EXPECT_EQ(0.0, back[2]);
    EXPECT_DOUBLE_EQ(0.0, back[0]);  // atan2(m10, m11) = atan2(0, 1)
}

TEST(KMath, ScalingAndRotationOfScaledMatrices) {
    struct Case {
        KFbxVector3 scaling;
        KFbxVector3 expectedScaling;
        KFbxVector3 expectedRotation;  // NaN: checked by recomposition only
    };
    const double any = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{2, 3, 4}, {2, 3, 4}, {10, 20, 30}},
        {{-2, 3, 4}, {-2, -3, -4}, {-170, 20, 30}},  // a mirror: every axis negative
        {{2, 3, -4}, {-2, -3, -4}, {any, any, any}},
        {{-2, -3, 4}, {2, 3, 4}, {any, any, any}},   // two mirrors make a rotation
        {{-2, -3, -4}, {-2, -3, -4}, {10, 20, 30}},  // a full mirror divides out exactly
    };
    for (const Case& test : cases) {
        KFbxMatrix m = Euler(10, 20, 30);
        KMatrixScaleRows3x3(m, m, test.scaling);  // S x R: scaling applied first
        KFbxVector3 scaling;
        KFbxVector3 rotation;
        KMatrixGetScaling(scaling, m);
        KMatrixGetRotation(rotation, m);
        ExpectVector3Near(test.expectedScaling, scaling, 1e-12);
        if (!std::isnan(test.expectedRotation[0])) {
            ExpectVector3Near(test.expectedRotation, rotation, 1e-9);
        }
        // The parts put back together give the matrix again.
        KFbxMatrix rebuilt = Euler(rotation[0], rotation[1], rotation[2]);
        KMatrixScaleRows3x3(rebuilt, rebuilt, scaling);
        Expect3x3Near(m, rebuilt, 1e-12);
    }
}

TEST(KMath, RotationOfAZeroRowIsNanWithoutCrash) {
    KFbxMatrix m;
    m[1][0] = m[1][1] = m[1][2] = 0.0;
    KFbxVector3 scaling;
    KMatrixGetScaling(scaling, m);
    ExpectVector3Near(KFbxVector3(1, 0, 1), scaling, 0.0);
    KFbxVector3 rotation;
    KMatrixGetRotation(rotation, m);
    EXPECT_TRUE(std::isnan(rotation[0]));
}

TEST(KMath, QuaternionToMatrix) {
    const double half = 0.7071068;
    struct Case {
        KFbxQuaternion quaternion;
        KFbxMatrix expected;
    };
    const double sin15 = std::sin(15 * 0.017453292519943295);
    const double cos15 = std::cos(15 * 0.017453292519943295);
    const Case cases[] = {
        {{0, 0, 0, 0}, KFbxMatrix()},          // zero: the identity
        {{0, 0, 0, 1}, KFbxMatrix()},
        {{0, 0, half, half}, Euler(0, 0, 90)},
        {{0, 0, 2, 2}, Euler(0, 0, 90)},       // not unit length: normalised
        {{sin15, 0, 0, cos15}, Euler(30, 0, 0)},
        {{0, -sin15, 0, cos15}, Euler(0, -30, 0)},
    };
    for (const Case& test : cases) {
        KFbxMatrix m = Sentinels();
        KQuaternionToMatrix(m, test.quaternion);
        Expect3x3Near(test.expected, m, 1e-6);
        ExpectRow3AndColumn3Untouched(m);
    }
}

TEST(KMath, ProductsApplyTheThirdOperandFirst) {
    // (1, 0, 0): Rx(90) leaves it, Rz(90) then carries it to Y. The other order gives Z.
    const KFbxMatrix rx = Euler(90, 0, 0);
    const KFbxMatrix rz = Euler(0, 0, 90);
    KFbxMatrix product = Sentinels();
    KMatrixMultiply3x3(product, rz, rx);
    ExpectRow3AndColumn3Untouched(product);
    product[3][0] = product[3][1] = product[3][2] = 0.0;
    ExpectVector3Near(KFbxVector3(0, 1, 0), TransformPoint(KFbxVector3(1, 0, 0), product), 1e-15);

    // Affine: translate by (1, 2, 3) first, then rotate by Rz(90).
    KFbxMatrix translate;
    translate[3][0] = 1;
    translate[3][1] = 2;
    translate[3][2] = 3;
    KFbxMatrix affine = Sentinels();
    KMatrixMultiplyAffine(affine, rz, translate);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(100.0 + 10 * r + 3, affine[r][3]) << "column 3 is not written";
    }
    for (int r = 0; r < 3; ++r) {
        affine[r][3] = 0.0;
    }
    affine[3][3] = 1.0;
    // (0, 0, 0) -> (1, 2, 3) -> (-2, 1, 3).
    ExpectVector3Near(KFbxVector3(-2, 1, 3), TransformPoint(KFbxVector3(0, 0, 0), affine), 1e-15);
    ExpectVector3Near(KFbxVector3(-2, 2, 3), TransformPoint(KFbxVector3(1, 0, 0), affine), 1e-15);
}

TEST(KMath, ProductsMayWriteOverEitherOperand) {
    using Product = double (*(*)(double[4][4], const double[4][4], const double[4][4]))[4];
    const Product products[] = {KMatrixMultiply3x3, KMatrixMultiply3x3ByTranspose,
                                KMatrixMultiplyAffine};
    KFbxMatrix a = Euler(10, 20, 30);
    a[3][0] = 4;
    a[3][1] = 5;
    a[3][2] = 6;
    KFbxMatrix b = Euler(-40, 50, 60);
    KMatrixScaleRows3x3(b, b, KFbxVector3(2, 3, 4));
    b[3][0] = -1;
    b[3][1] = 7;
    for (Product product : products) {
        KFbxMatrix separate;
        product(separate, a, b);
        KFbxMatrix intoA = a;
        product(intoA, intoA, b);
        KFbxMatrix intoB = b;
        product(intoB, a, intoB);
        // Compared over the first three columns, which every product writes (the affine one
        // also row 3; for the others row 3 is the operand's and equal anyway where it matters).
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(separate[r][c], intoA[r][c]);
                EXPECT_EQ(separate[r][c], intoB[r][c]);
            }
        }
        if (product == Product(KMatrixMultiplyAffine)) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(separate[3][c], intoA[3][c]);
                EXPECT_EQ(separate[3][c], intoB[3][c]);
            }
        }
    }

    KFbxMatrix transposed = b;
    KMatrixTranspose3x3(transposed, transposed);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(b[c][r], transposed[r][c]);
        }
    }
    EXPECT_EQ(b[3][0], transposed[3][0]);
}

TEST(KMath, ProductByTransposeOfARotationIsTheRelativeRotation) {
    // For rotations B x transpose(A) is the rotation that, followed by A, gives B.
    const KFbxMatrix a = Euler(10, 20, 30);
    const KFbxMatrix b = Euler(-40, 50, 60);
    KFbxMatrix relative;
    KMatrixMultiply3x3ByTranspose(relative, a, b);
    KFbxMatrix back;
    KMatrixMultiply3x3(back, a, relative);
    Expect3x3Near(b, back, 1e-12);

    KFbxMatrix transposed;
    KMatrixTranspose3x3(transposed, a);
    KFbxMatrix viaTranspose;
    KMatrixMultiply3x3(viaTranspose, transposed, b);
    Expect3x3Near(relative, viaTranspose, 1e-15);
}

TEST(KMath, IdentityAndCopyAffine) {
    KFbxMatrix m = Sentinels();
    KMatrixSetIdentity(m);
    EXPECT_TRUE(m == KFbxMatrix());

    KFbxMatrix target = Sentinels();
    KFbxMatrix source;
    KMatrixCopyAffine(target, source);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(r == c ? 1.0 : 0.0, target[r][c]);
        }
        EXPECT_EQ(100.0 + 10 * r + 3, target[r][3]);
    }
}

TEST(KMath, DeterminantSign) {
    KFbxMatrix mirror;
    mirror[1][1] = -1;
    KFbxMatrix flat;
    flat[2][2] = 0;
    KFbxMatrix nan;
    nan[0][0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(KMatrixDeterminantNonNegative(KFbxMatrix()));
    EXPECT_FALSE(KMatrixDeterminantNonNegative(mirror));
    EXPECT_TRUE(KMatrixDeterminantNonNegative(flat));
    EXPECT_FALSE(KMatrixDeterminantNonNegative(nan));
}

TEST(KMath, VectorFunctions) {
    KFbxVector3 a(1, 2, 3);
    const KFbxVector3 b(4, 5, 6);
    EXPECT_EQ(32.0, KDotProduct3(a, b));
    KFbxVector3 cross;
    KCrossProduct3(cross, a, b);
    ExpectVector3Near(KFbxVector3(-3, 6, -3), cross, 0.0);
    KCrossProduct3(a, a, b);  // into an operand
    ExpectVector3Near(KFbxVector3(-3, 6, -3), a, 0.0);
    KVector3Scale(a, a, -2);
    ExpectVector3Near(KFbxVector3(6, -12, 6), a, 0.0);
}

}  // namespace

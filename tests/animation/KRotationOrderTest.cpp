// Tests of the rotation orders: Euler matrices of every order against products of elementary
// rotations, extraction back to angles, quaternions, and the half-angle order.
#include "animation/KRotationOrder.h"

#include "foundation/KMath.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>

namespace {

using Matrix3 = std::array<std::array<double, 3>, 3>;

constexpr double kPi = 3.14159265358979323846;

// Row-vector elementary rotation about `axis` by `degrees`: a point p turns as p x R.
Matrix3 Elementary(int axis, double degrees)
{
    const double t = degrees * kPi / 180.0;
    const double c = std::cos(t);
    const double s = std::sin(t);
    switch (axis) {
    case 0:
        return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
    case 1:
        return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
    default:
        return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
    }
}

// With the row-vector convention of Elementary, a point meets `a` first and `b` second, so the
// factor written on the left is the rotation applied first.
Matrix3 Product(const Matrix3& a, const Matrix3& b)
{
    // The braces zero the nine cells. The loops only add to them, so without this the sums would
    // start from indeterminate values.
    Matrix3 result{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            for (int n = 0; n < 3; ++n) {
                result[r][c] += a[r][n] * b[n][c];
            }
        }
    }
    return result;
}

// The axis sequence of each order, written out here rather than read from the library.
struct OrderAxes {
    int first, second, third;
};
// The row number carries the layout: order / 4 is the first axis, bit 1 reverses the cyclic order
// of the other two, and bit 0 repeats the first axis as the third. Order 6 is binary 110: first
// axis 1, reversed, not repeated, so {1, 0, 2}. Order 9 is 1001: first axis 2, repeated, so {2, 0,
// 2}.
constexpr OrderAxes kSequences[12] = {{0, 1, 2}, {0, 1, 0}, {0, 2, 1}, {0, 2, 0}, {1, 2, 0}, {1, 2, 1},
                                      {1, 0, 2}, {1, 0, 1}, {2, 0, 1}, {2, 0, 2}, {2, 1, 0}, {2, 1, 2}};

// `a`, `b` and `c` go with the first, second and third axis of the order, not with x, y and z. For
// order 8, {2, 0, 1}, `a` turns about axis 2 and is applied first. `order` must be 0 to 11, as it
// indexes kSequences unchecked.
Matrix3 Expected(int order, double a, double b, double c)
{
    const OrderAxes& axes = kSequences[order];
    return Product(Product(Elementary(axes.first, a), Elementary(axes.second, b)), Elementary(axes.third, c));
}

// The result is the largest absolute difference of the nine rotation cells, so one bound holds for
// each cell. The fourth row and column are not compared.
double Distance(const double m[4][4], const Matrix3& expected)
{
    double worst = 0.0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            worst = std::max(worst, std::fabs(m[r][c] - expected[r][c]));
        }
    }
    return worst;
}

double Distance(const double a[4][4], const double b[4][4])
{
    double worst = 0.0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            worst = std::max(worst, std::fabs(a[r][c] - b[r][c]));
        }
    }
    return worst;
}

struct Angles {
    double a, b, c;
};
// The sets include the poles of both families. A middle angle of 90 or -90 lines up the outer axes
// of a three-axis order, and 0 or 180 does so for a repeated-axis order. 179 and 1e-5 lie close to
// such a pole, and {200, 300, 400} lies beyond the ranges an extraction returns.
const Angles kAngleSets[] = {{10, 20, 30},   {-45, 60, 120},  {170, -80, -170}, {0, 90, 0},    {25, -90, 40},
                             {0, 0, 0},      {90, 180, -90},  {-120, 0, 75},    {33, 179, 12},  {5, 1e-5, 7},
                             {200, 300, 400}};

TEST(KRotationOrderTest, EveryOrderIsTheProductOfItsElementaryRotations)
{
    for (int order = 0; order < 12; ++order) {
        for (const Angles& angles : kAngleSets) {
            double m[4][4];
            // The identity supplies the fourth row and column. The conversion writes the rotation
            // cells alone, and the last two checks read cells that only this call has set.
            KMatrixSetIdentity(m);
            ASSERT_TRUE(KEulerToMatrixByOrder(m, angles.a, angles.b, angles.c, order));
            EXPECT_LT(Distance(m, Expected(order, angles.a, angles.b, angles.c)), 1e-12)
                << "order " << order << " angles " << angles.a << " " << angles.b << " " << angles.c;
            // The fourth row and column are left alone.
            EXPECT_EQ(1.0, m[3][3]);
            EXPECT_EQ(0.0, m[3][0]);
        }
    }
}

TEST(KRotationOrderTest, OrderZeroAgreesWithTheXyzFunctions)
{
    for (const Angles& angles : kAngleSets) {
        double general[4][4];
        double xyz[4][4];
        KMatrixSetIdentity(general);
        KMatrixSetIdentity(xyz);
        KEulerToMatrixByOrder(general, angles.a, angles.b, angles.c, 0);
        KEulerToMatrix(xyz, angles.a, angles.b, angles.c);
        EXPECT_LT(Distance(general, xyz), 1e-12);
    }
    // Inside the ranges the extraction gives the angles back.
    double m[4][4];
    KMatrixSetIdentity(m);
    // These angles are within half a turn, with the middle one under 90, so the triple is unique
    // and can be compared directly. Angles such as {200, 300, 400} would come back as the equal
    // rotation {-160, -60, 40}.
    KEulerToMatrix(m, -170.0, 60.0, 179.0);
    double angles[3];
    KMatrixToEulerByOrder(angles, m, 0);
    EXPECT_NEAR(-170.0, angles[0], 1e-9);
    EXPECT_NEAR(60.0, angles[1], 1e-9);
    EXPECT_NEAR(179.0, angles[2], 1e-9);
}

// The angles themselves are not compared, because several triples give one rotation and at a pole
// only a combination of the outer two is fixed. Rebuilding the matrix from the extracted angles
// tests the rotation, and the range checks then pin which middle angle was picked.
TEST(KRotationOrderTest, ExtractionRebuildsTheMatrixWithTheMiddleAngleInRange)
{
    for (int order = 0; order < 12; ++order) {
        for (const Angles& angles : kAngleSets) {
            double m[4][4];
            KMatrixSetIdentity(m);
            KEulerToMatrixByOrder(m, angles.a, angles.b, angles.c, order);
            double back[3];
            ASSERT_TRUE(KMatrixToEulerByOrder(back, m, order));
            double rebuilt[4][4];
            KMatrixSetIdentity(rebuilt);
            KEulerVectorToMatrixByOrder(rebuilt, back, order);
            EXPECT_LT(Distance(m, rebuilt), 1e-9) << "order " << order << " b " << angles.b;
            // These are the same two bits that lay out kSequences. Order 3 has both set: its axes
            // {0, 2, 0} repeat the first one and run against the cyclic order.
            const bool repeated = (order & 1) != 0;
            const bool odd = (order & 2) != 0;
            // For three different axes, {a, b, c} and {a + 180, 180 - b, c + 180} are the same
            // rotation, so a middle angle within 90 can be had. {90, 180, -90} comes back with a
            // middle angle of 0.
            if (!repeated) {
                EXPECT_LE(std::fabs(back[1]), 90.0 + 1e-9);
            } else if (!odd) {
                // For a repeated axis, {a, b, c} equals {a + 180, -b, c + 180}, so the sign of the
                // middle angle is a free choice: positive for the cyclic orders, negative for the
                // reversed ones. In order 1, {170, -80, -170} becomes {-10, 80, 10}. The margin of
                // 1e-9 lets rounding cross the ends.
                EXPECT_GE(back[1], -1e-9);
                EXPECT_LE(back[1], 180.0 + 1e-9);
            } else {
                EXPECT_LE(back[1], 1e-9);
                EXPECT_GE(back[1], -180.0 - 1e-9);
            }
        }
    }
}

TEST(KRotationOrderTest, OrdersOutsideTheTableAreRefused)
{
    double m[4][4];
    KMatrixSetIdentity(m);
    // The starting values are markers that no refused call may overwrite. The checks after the
    // loop read them back, so a refusal has to leave its output as it was, not just return false.
    double angles[3] = {7.0, 8.0, 9.0};
    int axes[3] = {-1, -1, -1};
    for (int order : {-1, 12, 13, 1000}) {
        EXPECT_FALSE(KEulerToMatrixByOrder(m, 10, 20, 30, order));
        EXPECT_FALSE(KMatrixToEulerByOrder(angles, m, order));
        EXPECT_FALSE(KRotationOrderAxes(order, axes));
    }
    EXPECT_EQ(1.0, m[0][0]);
    EXPECT_EQ(7.0, angles[0]);
    EXPECT_EQ(-1, axes[0]);
    EXPECT_FALSE(detail::StoredAnglesToMatrix(m, angles, 13));
    // Order 10 is the row {2, 1, 0} of kSequences. Its success also shows that the -1 markers
    // survived because of the refusals and not because the function never writes.
    EXPECT_TRUE(KRotationOrderAxes(10, axes));
    EXPECT_EQ(2, axes[0]);
    EXPECT_EQ(1, axes[1]);
    EXPECT_EQ(0, axes[2]);
}

TEST(KRotationOrderTest, MatrixToQuaternionOfTheIdentityAndOfHalfTurns)
{
    double m[4][4];
    KMatrixSetIdentity(m);
    double q[4];
    KMatrixToQuaternion(q, m);
    EXPECT_DOUBLE_EQ(0.0, q[0]);
    EXPECT_DOUBLE_EQ(0.0, q[1]);
    EXPECT_DOUBLE_EQ(0.0, q[2]);
    EXPECT_DOUBLE_EQ(1.0, q[3]);

    // A half turn has a scalar part, q[3], of cos(90) = 0 and a matrix trace of 1 - 1 - 1 = -1.
    // The conversion cannot divide by the scalar part here and has to start from the largest
    // diagonal cell. The check also pins the sign, +1 rather than the equivalent -1.
    KEulerToMatrix(m, 180.0, 0.0, 0.0);
    KMatrixToQuaternion(q, m);
    EXPECT_NEAR(1.0, q[0], 1e-12);
    EXPECT_NEAR(0.0, q[1], 1e-12);
    EXPECT_NEAR(0.0, q[2], 1e-12);
    EXPECT_NEAR(0.0, q[3], 1e-12);
}

TEST(KRotationOrderTest, QuaternionRoundTripsGiveTheMatrixBack)
{
    // Half turns about the three axes make each of the vector components the largest in turn.
    // {180, 180, 0} is a half turn about the third axis again, reached through two rotations, and
    // {179.9, -0.1, 90} lies just beside such a case.
    const Angles rotations[] = {{10, 20, 30}, {180, 0, 0}, {0, 180, 0}, {0, 0, 180}, {180, 180, 0},
                                {90, 0, 180}, {-170, 85, 33}, {0, 0, 0}, {179.9, -0.1, 90}};
    for (const Angles& r : rotations) {
        double m[4][4];
        KMatrixSetIdentity(m);
        KEulerToMatrix(m, r.a, r.b, r.c);
        double q[4];
        KMatrixToQuaternion(q, m);
        EXPECT_NEAR(1.0, KQuaternionNorm(q), 1e-9);
        double back[4][4];
        KMatrixSetIdentity(back);
        KQuaternionToMatrix(back, q);
        EXPECT_LT(Distance(m, back), 1e-9) << r.a << " " << r.b << " " << r.c;

        // And a quaternion to a matrix and back is the same rotation (q or -q).
        double again[4];
        KMatrixToQuaternion(again, back);
        const double dot = q[0] * again[0] + q[1] * again[1] + q[2] * again[2] + q[3] * again[3];
        EXPECT_NEAR(1.0, std::fabs(dot), 1e-9);
    }
}

TEST(KRotationOrderTest, ProductOfQuaternionsIsTheReversedProductOfMatrices)
{
    double ma[4][4];
    double mb[4][4];
    KMatrixSetIdentity(ma);
    KMatrixSetIdentity(mb);
    KEulerToMatrix(ma, 30.0, -20.0, 75.0);
    KEulerToMatrix(mb, -60.0, 45.0, 10.0);
    double a[4];
    double b[4];
    KMatrixToQuaternion(a, ma);
    KMatrixToQuaternion(b, mb);
    double ab[4];
    // With row vectors, M(b) x M(a) turns a point by `b` first. The quaternion product a b
    // therefore applies its right operand first, the opposite of reading the matrix product from
    // the left.
    KQuaternionMultiply(ab, a, b);
    double product[4][4];
    KMatrixSetIdentity(product);
    KQuaternionToMatrix(product, ab);
    double expected[4][4];
    KMatrixSetIdentity(expected);
    KMatrixMultiply3x3(expected, ma, mb);  // M(b) x M(a)
    EXPECT_LT(Distance(product, expected), 1e-12);

    // The result may be an operand.
    KQuaternionMultiply(a, a, b);
    // `ab` was computed into separate storage and serves as the reference. A multiply that wrote a
    // component before its last use would differ here. From this point `a` holds the product, so
    // the conjugate check works with `b`.
    for (int n = 0; n < 4; ++n) {
        EXPECT_DOUBLE_EQ(ab[n], a[n]);
    }

    double conjugate[4];
    KQuaternionConjugate(conjugate, b);
    double identity[4];
    KQuaternionMultiply(identity, b, conjugate);
    EXPECT_NEAR(1.0, identity[3], 1e-12);
    EXPECT_NEAR(0.0, identity[0], 1e-12);
}

// Under p x R the unit y vector picks out row 1 of the matrix, so the axis can be checked cell by
// cell without a second conversion.
TEST(KRotationOrderTest, YAxisOfAQuaternionIsTheSecondRowOfItsMatrix)
{
    double m[4][4];
    KMatrixSetIdentity(m);
    KEulerToMatrix(m, 40.0, 25.0, -70.0);
    double q[4];
    KMatrixToQuaternion(q, m);
    double axis[3];
    KQuaternionToYAxis(axis, q);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(m[1][c], axis[c], 1e-12);
    }
}

TEST(KRotationOrderTest, HalfAngleOrderRoundTripsAndItsPole)
{
    const double angles[3] = {-28.1868, -41.8981, 18.1121};
    double m[4][4];
    KMatrixSetIdentity(m);
    ASSERT_TRUE(detail::StoredAnglesToMatrix(m, angles, kRotationOrderHalfAngle));
    double back[3];
    ASSERT_TRUE(detail::MatrixToStoredAngles(back, m, kRotationOrderHalfAngle));
    for (int n = 0; n < 3; ++n) {
        EXPECT_NEAR(angles[n], back[n], 1e-9);
    }

    // Any angles of the stated ranges come back.
    for (double x : {-80.0, 0.0, 45.0}) {
        for (double y : {-55.0, 0.0, 30.0}) {
            for (double z : {-50.0, 5.0, 59.0}) {
                const double in[3] = {x, y, z};
                detail::HalfAngleToMatrix(m, in);
                detail::MatrixToHalfAngle(back, m);
                EXPECT_NEAR(x, back[0], 1e-9);
                EXPECT_NEAR(y, back[1], 1e-9);
                EXPECT_NEAR(z, back[2], 1e-9);
            }
        }
    }

    // Changing this one cell does not make a rotation; it puts the extraction at its pole. The
    // three checks use exact equality, so the pole has to answer with 180 itself and not with a
    // value computed close to it.
    KMatrixSetIdentity(m);
    m[0][0] = -1.0;
    detail::MatrixToHalfAngle(back, m);
    EXPECT_EQ(180.0, back[0]);
    EXPECT_EQ(180.0, back[1]);
    EXPECT_EQ(180.0, back[2]);
}

TEST(KRotationOrderTest, SlightlyDenormalisedMatricesGiveFiniteAngles)
{
    // Rounding may leave a rotation a hair off unit length; no angle may turn NaN.
    double m[4][4];
    KMatrixSetIdentity(m);
    // A turn of 0.0001 degrees has a cosine about 1.5e-12 below 1. Scaling by 1.0000001 lifts that
    // cell above 1, where an arc cosine, or the square root of one minus its square, is NaN unless
    // the argument is limited first.
    KEulerToMatrix(m, 0.0, 0.0, 0.0001);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[r][c] *= 1.0000001;
        }
    }
    double angles[3];
    detail::MatrixToHalfAngle(angles, m);
    for (double angle : angles) {
        EXPECT_TRUE(std::isfinite(angle));
    }
    for (int order = 0; order < 12; ++order) {
        KMatrixToEulerByOrder(angles, m, order);
        for (double angle : angles) {
            EXPECT_TRUE(std::isfinite(angle));
        }
    }
}

}  // namespace

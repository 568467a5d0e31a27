// Rotation orders: Euler matrices of every axis sequence and back, the half-angle order, matrix to
// quaternion and quaternion arithmetic.
#include "animation/KRotationOrder.h"

#include "foundation/KMath.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns angles in degrees into rotation matrices and back for twelve axis sequences plus a
// quaternion-based form. Matrix building and reading share one table of axes: one pair of formulas
// covers unrepeated and repeated sequences, and odd parity is handled by a sign change. The
// functions in `detail` sit on top, take angles stored by axis, and pick the route by order: 0
// goes to the fixed XYZ routines, the half-angle order to its quaternion pair, the rest through
// the table. Nothing keeps state between calls; results go to the caller's arrays.
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kHalfDegreesToRadians = 0.008726646259971648;
constexpr double kTwiceRadiansToDegrees = 114.59155902616465;
constexpr double kOneOver360 = 0.002777777777777778;
// Below this the middle angle is at the gimbal pole and the first angle takes the whole turn.
constexpr double kPoleThreshold = 1.6e-9;
// Compared with squared components, so a component counts as zero below about 1e-5.
constexpr double kQuaternionThreshold = 1e-10;

// Indexed by order; the two orders of a pair share a row. In the repeated order of a pair the
// third entry is not a turning axis: XYX still needs k = 2 to address the remaining row and
// column.
constexpr int kAxes[12][3] = {{0, 1, 2}, {0, 1, 2}, {0, 2, 1}, {0, 2, 1}, {1, 2, 0}, {1, 2, 0},
                              {1, 0, 2}, {1, 0, 2}, {2, 0, 1}, {2, 0, 1}, {2, 1, 0}, {2, 1, 0}};

bool IsAxisOrder(int order) {
    return order >= 0 && order < 12;
}

bool HasRepeatedAxis(int order) {
    return (order & 1) != 0;
}

bool HasOddParity(int order) {
    return (order & 2) != 0;
}

// Rounding can carry a sine or cosine a hair outside [-1, 1]; the inverse functions get it back.
double ClampUnit(double value) {
    return std::clamp(value, -1.0, 1.0);
}

// Takes a small negative left by rounding as 0 instead of giving NaN.
double SafeSqrt(double value) {
    return value > 0.0 ? std::sqrt(value) : 0.0;
}

// Works in place and leaves a zero quaternion as it is, which avoids dividing by zero.
void Normalize(double quaternion[4]) {
    const double norm = KQuaternionNorm(quaternion);
    if (norm > 0.0) {
        KQuaternionScale(quaternion, quaternion, 1.0 / norm);
    }
}

}  // namespace

bool KRotationOrderAxes(int order, int axes[3]) {
    if (!IsAxisOrder(order)) {
        return false;
    }
    for (int n = 0; n < 3; ++n) {
        axes[n] = kAxes[order][n];
    }
    return true;
}

// The nine entries are written through i, j and k, so the XYZ and XYX formulas serve the other
// sequences by permutation. For order 0 with a = b = 0 and c = 90, m[0][1] is 1 and m[1][0] is -1:
// a row vector along X goes to Y.
bool KEulerToMatrixByOrder(double matrix[4][4], double a, double b, double c, int order) {
    if (!IsAxisOrder(order)) {
        return false;
    }
    const int i = kAxes[order][0];
    const int j = kAxes[order][1];
    const int k = kAxes[order][2];
    // An odd sequence is the even formula of the mirrored frame: the angles change sign.
    if (HasOddParity(order)) {
        // The angles are by-value copies, so the caller's are not changed. KMatrixToEulerByOrder
        // applies the same sign on its way out; the two must stay in step.
        a = -a;
        b = -b;
        c = -c;
    }
    const double ca = std::cos(a * kDegreesToRadians);
    const double sa = std::sin(a * kDegreesToRadians);
    const double cb = std::cos(b * kDegreesToRadians);
    const double sb = std::sin(b * kDegreesToRadians);
    const double cc = std::cos(c * kDegreesToRadians);
    const double sc = std::sin(c * kDegreesToRadians);
    if (!HasRepeatedAxis(order)) {
        matrix[i][i] = cc * cb;
        matrix[j][i] = sb * cc * sa - sc * ca;
        matrix[k][i] = sc * sa + sb * cc * ca;
        matrix[i][j] = sc * cb;
        matrix[j][j] = cc * ca + sb * sc * sa;
        matrix[k][j] = sb * sc * ca - cc * sa;
        matrix[i][k] = -sb;
        matrix[j][k] = cb * sa;
        matrix[k][k] = cb * ca;
    } else {
        matrix[i][i] = cb;
        matrix[j][i] = sb * sa;
        matrix[k][i] = sb * ca;
        matrix[i][j] = sc * sb;
        matrix[j][j] = cc * ca - cb * sc * sa;
        matrix[k][j] = -cc * sa - cb * sc * ca;
        matrix[i][k] = -cc * sb;
        matrix[j][k] = sc * ca + cb * cc * sa;
        matrix[k][k] = cb * cc * ca - sc * sa;
    }
    return true;
}

bool KEulerVectorToMatrixByOrder(double matrix[4][4], const double angles[3], int order) {
    return KEulerToMatrixByOrder(matrix, angles[0], angles[1], angles[2], order);
}

bool KMatrixToEulerByOrder(double angles[3], const double matrix[4][4], int order) {
    if (!IsAxisOrder(order)) {
        return false;
    }
    const int i = kAxes[order][0];
    const int j = kAxes[order][1];
    const int k = kAxes[order][2];
    const double (*m)[4] = matrix;
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    if (!HasRepeatedAxis(order)) {
        // This is |cos b|, taken as non-negative, which is what keeps b within a quarter turn of
        // zero.
        const double cy = std::sqrt(m[i][i] * m[i][i] + m[i][j] * m[i][j]);
        b = std::atan2(-m[i][k], cy);
        if (cy > kPoleThreshold) {
            a = std::atan2(m[j][k], m[k][k]);
            c = std::atan2(m[i][j], m[i][i]);
        } else {
            // At the pole only the sum or difference of a and c can be recovered, so c stays 0.
            // Under order 0, (30, 90, 10) comes back as (20, 90, 0), and (30, -90, 10) as (40,
            // -90, 0): other angles, same matrix.
            a = std::atan2(-m[k][j], m[j][j]);
        }
    } else {
        // The size of sin b, never negative, so b comes out between 0 and 180 before the parity
        // sign. Here the poles are b = 0 and b = 180, where a and c turn about the same line.
        const double sy = std::sqrt(m[j][i] * m[j][i] + m[k][i] * m[k][i]);
        b = std::atan2(sy, m[i][i]);
        if (sy > kPoleThreshold) {
            a = std::atan2(m[j][i], m[k][i]);
            c = std::atan2(m[i][j], -m[i][k]);
        } else {
            a = std::atan2(-m[k][j], m[j][j]);
        }
    }
    const double sign = HasOddParity(order) ? -kRadiansToDegrees : kRadiansToDegrees;
    angles[0] = a * sign;
    angles[1] = b * sign;
    angles[2] = c * sign;
    return true;
}

// The trace gives w squared, and the differences across the diagonal are 4w times x, y and z.
// Dividing by w fails near a half turn, so the later branches look for a usable x, then y, and
// otherwise settle on z = 1. A half turn about Y, diagonal (-1, 1, -1), gives 0 for w and x, then
// y = 1 and z = 0.
double* KMatrixToQuaternion(double quaternion[4], const double matrix[4][4]) {
    const double (*m)[4] = matrix;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
    double s = (m[0][0] + m[1][1] + m[2][2] + 1.0) / 4.0;
    if (s > kQuaternionThreshold) {
        w = std::sqrt(s);
        const double f = 0.25 / w;
        x = f * (m[1][2] - m[2][1]);
        y = f * (m[2][0] - m[0][2]);
        z = f * (m[0][1] - m[1][0]);
    } else {
        // A half turn: w is 0 and the axis is read from the symmetric part.
        s = -(m[1][1] + m[2][2]) / 2.0;
        // With w at 0 this value is x squared, and m[0][1] and m[0][2] are 2xy and 2xz. The signs
        // of y and z follow from choosing x positive.
        if (s > kQuaternionThreshold) {
            x = std::sqrt(s);
            const double f = 0.5 / x;
            y = f * m[0][1];
            z = f * m[0][2];
        } else {
            s = (1.0 - m[2][2]) / 2.0;
            if (s > kQuaternionThreshold) {
                y = std::sqrt(s);
                z = (0.5 / y) * m[1][2];
            } else {
                z = 1.0;
            }
        }
    }
    return KQuaternionSet(quaternion, x, y, z, w);
}

double* KQuaternionSet(double quaternion[4], double x, double y, double z, double w) {
    quaternion[0] = x;
    quaternion[1] = y;
    quaternion[2] = z;
    quaternion[3] = w;
    return quaternion;
}

double KQuaternionNorm(const double quaternion[4]) {
    const double* q = quaternion;
    return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
}

double* KQuaternionScale(double result[4], const double quaternion[4], double factor) {
    for (int n = 0; n < 4; ++n) {
        result[n] = quaternion[n] * factor;
    }
    return result;
}

// The components are passed by value, so all four are read before the first is written; that is
// what allows conjugating in place.
double* KQuaternionConjugate(double result[4], const double quaternion[4]) {
    return KQuaternionSet(result, -quaternion[0], -quaternion[1], -quaternion[2], quaternion[3]);
}

double* KQuaternionMultiply(double result[4], const double a[4], const double b[4]) {
    // w_b v_a + w_a v_b + v_a x v_b, and w_a w_b - v_a . v_b; computed aside, since the result
    // may be an operand.
    const double x = b[3] * a[0] + a[3] * b[0] + (a[1] * b[2] - a[2] * b[1]);
    const double y = b[3] * a[1] + a[3] * b[1] + (a[2] * b[0] - a[0] * b[2]);
    const double z = b[3] * a[2] + a[3] * b[2] + (a[0] * b[1] - a[1] * b[0]);
    const double w = a[3] * b[3] - (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    return KQuaternionSet(result, x, y, z, w);
}

// This equals the second row of the rotation's matrix, worked out without building the rest.
double* KQuaternionToYAxis(double axis[3], const double quaternion[4]) {
    const double x = quaternion[0];
    const double y = quaternion[1];
    const double z = quaternion[2];
    const double w = quaternion[3];
    axis[0] = 2.0 * (x * y - z * w);
    axis[1] = 1.0 - 2.0 * (x * x + z * z);
    axis[2] = 2.0 * (y * z + w * x);
    return axis;
}

namespace detail {

// The squares of the four components add up to 1 + (sy * sz)^2, so the length is 1 only when sy or
// sz is 0. MatrixToHalfAngle allows for that length in its factor f.
void HalfAngleToMatrix(double matrix[4][4], const double angles[3]) {
    const double cx = std::cos(angles[0] * kHalfDegreesToRadians);
    const double sx = std::sin(angles[0] * kHalfDegreesToRadians);
    const double cy = std::cos(angles[1] * kHalfDegreesToRadians);
    const double sy = std::sin(angles[1] * kHalfDegreesToRadians);
    const double cz = std::cos(angles[2] * kHalfDegreesToRadians);
    const double sz = std::sin(angles[2] * kHalfDegreesToRadians);
    const double quaternion[4] = {sx * cy * cz, sy * cx + sz * sx, sz * cx - sy * sx, cx * cy * cz};
    KQuaternionToMatrix(matrix, quaternion);
}

void MatrixToHalfAngle(double angles[3], const double matrix[4][4]) {
    // With X turned right round, the arc's scalar part 1 + m[0][0] vanishes and the shortest arc
    // has no definite axis, so this case is settled before the arc is built.
    if (matrix[0][0] <= -0.9999999999) {
        angles[0] = angles[1] = angles[2] = 180.0;
        return;
    }
    // The shortest arc that carries X onto the first row, read as y and z ...
    double arc[4] = {0.0, -matrix[0][2], matrix[0][1], 1.0 + matrix[0][0]};
    Normalize(arc);
    // The unit arc holds sy / N and sz / N, where N^2 = 1 + (sy * sz)^2; f solves for N from their
    // product alone. For y = z = 90 both are 0.6325, m is 0.16, f is 1.118, and f * 0.6325 =
    // 0.7071, whose arcsine doubled is 90 again. When m is near 0, N is practically 1 and the
    // division by m must be avoided.
    const double m = (arc[1] * arc[2]) * (arc[1] * arc[2]);
    const double f = m > 1e-10 ? SafeSqrt((0.5 / m) * (1.0 - SafeSqrt(1.0 - 4.0 * m))) : 1.0;
    angles[1] = std::asin(ClampUnit(f * arc[1])) * kTwiceRadiansToDegrees;
    angles[2] = std::asin(ClampUnit(f * arc[2])) * kTwiceRadiansToDegrees;
    // ... and the twist about X that remains, read as x.
    double whole[4];
    KMatrixToQuaternion(whole, matrix);
    double twist[4];
    // The conjugate overwrites `arc`, so y and z have to be read before this step. The whole
    // rotation takes X to the first row and the conjugate arc takes it back, leaving a turn that
    // keeps X fixed.
    KQuaternionMultiply(twist, KQuaternionConjugate(arc, arc), whole);
    Normalize(twist);
    double yAxis[3];
    KQuaternionToYAxis(yAxis, twist);
    // Under a turn about X the image of Y is (0, cos x, sin x), so its last two components give
    // the angle.
    angles[0] = std::atan2(yAxis[2], yAxis[1]) * kRadiansToDegrees;
}

// Stored angles are picked in axis sequence: order 4 (YZX) with stored (10, 20, 30) passes a = 20,
// b = 30, c = 10. For a repeated order the third angle comes from the slot of the unused axis, so
// XYX keeps its second X turn in the Z slot.
bool StoredAnglesToMatrix(double matrix[4][4], const double angles[3], int order) {
    if (order == 0) {
        KEulerVectorToMatrix(matrix, angles);
        return true;
    }
    // Tested before the axis lookup, which would reject this order.
    if (order == kRotationOrderHalfAngle) {
        HalfAngleToMatrix(matrix, angles);
        return true;
    }
    int axes[3];
    if (!KRotationOrderAxes(order, axes)) {
        return false;
    }
    return KEulerToMatrixByOrder(matrix, angles[axes[0]], angles[axes[1]], angles[axes[2]], order);
}

bool MatrixToStoredAngles(double angles[3], const double matrix[4][4], int order) {
    if (order == 0) {
        KMatrixToEulerXYZ(angles, matrix);
        return true;
    }
    if (order == kRotationOrderHalfAngle) {
        MatrixToHalfAngle(angles, matrix);
        return true;
    }
    int axes[3];
    double sequence[3];
    if (!KRotationOrderAxes(order, axes) || !KMatrixToEulerByOrder(sequence, matrix, order)) {
        return false;
    }
    for (int n = 0; n < 3; ++n) {
        // The inverse of the picking in StoredAnglesToMatrix; both use the same axes, so a triple
        // returns to the slots it came from.
        angles[axes[n]] = sequence[n];
    }
    return true;
}

// The fraction keeps the sign of `turns`, so one correction at most is needed. From 10 towards 700
// there are 1.92 turns, giving 2 and a shift of 720; from 350 towards 10 the shift is -360. A
// fraction exactly at the threshold adds no turn, so 0 towards 180 stays put.
double NearestTurnShift(double value, double reference, double threshold) {
    const double turns = (reference - value) * kOneOver360;
    double whole = std::trunc(turns);
    const double fraction = turns - whole;
    if (fraction > threshold) {
        whole += 1.0;
    } else if (fraction < -threshold) {
        whole -= 1.0;
    }
    return whole * 360.0;
}

}  // namespace detail

// Rotation orders: Euler angles of every axis sequence to and from rotation matrices, the
// half-angle order, matrix to quaternion and the quaternion arithmetic of the curve code.
#pragma once

// Matrices are double[4][4] in row-vector form (foundation/KMath.h); only the 3x3 rotation part is
// read or written. Angles are degrees. Orders 0 to 11 are the axis sequences below, 12 the
// half-angle form; no other order is accepted.
//
//   0 XYZ  1 XYX  2 XZY  3 XZX  4 YZX  5 YZY  6 YXZ  7 YXY  8 ZXY  9 ZXZ  10 ZYX  11 ZYZ
//
// Bit 0 of an order marks a repeated first axis, bit 1 odd parity. A node stores its angles by
// axis (X, Y, Z); in axis sequence they are the values at positions i, j, k of the order.

/// The half-angle order, which has no axis sequence.
constexpr int kRotationOrderHalfAngle = 12;

/// The axes (i, j, k) of an order 0 to 11 (0 X, 1 Y, 2 Z). False, `axes` untouched, for any
/// other order.
bool KRotationOrderAxes(int order, int axes[3]);

/// Writes the 3x3 part of Ri(a) x Rj(b) x Rk(c) (Ri(c) for a repeated axis), the angles in axis
/// sequence. False, the matrix untouched, for an order outside 0 to 11.
bool KEulerToMatrixByOrder(double matrix[4][4], double a, double b, double c, int order);
/// KEulerToMatrixByOrder with the angles from `angles` (a, b, c).
bool KEulerVectorToMatrixByOrder(double matrix[4][4], const double angles[3], int order);
/// The angles (a, b, c), in axis sequence, whose matrix by the order is the rotation part: b
/// within [-90, 90] without a repeated axis, [0, 180] with one and even parity, [-180, 0] with one
/// and odd parity. False, `angles` untouched, for an order outside 0 to 11.
bool KMatrixToEulerByOrder(double angles[3], const double matrix[4][4], int order);

/// The unit quaternion (x, y, z, w) of a rotation matrix; with KQuaternionToMatrix it gives the
/// matrix back. The identity gives (0, 0, 0, 1).
double* KMatrixToQuaternion(double quaternion[4], const double matrix[4][4]);

/// (x, y, z, w).
double* KQuaternionSet(double quaternion[4], double x, double y, double z, double w);
/// The square root of the sum of the four squares.
double KQuaternionNorm(const double quaternion[4]);
/// Each component times `factor`; the result may be the quaternion.
double* KQuaternionScale(double result[4], const double quaternion[4], double factor);
/// (-x, -y, -z, w); the result may be the quaternion.
double* KQuaternionConjugate(double result[4], const double quaternion[4]);
/// The Hamilton product a (x) b, a on the left; the result may be a or b. The matrix of the
/// product is M(b) x M(a).
double* KQuaternionMultiply(double result[4], const double a[4], const double b[4]);
/// The image of the Y axis under the rotation of a unit quaternion (three doubles).
double* KQuaternionToYAxis(double axis[3], const double quaternion[4]);

namespace detail {
/// The half-angle order's matrix of the angles (x, y, z) as stored.
void HalfAngleToMatrix(double matrix[4][4], const double angles[3]);
/// The half-angle order's angles (x, y, z) of a rotation matrix.
void MatrixToHalfAngle(double angles[3], const double matrix[4][4]);
/// The rotation matrix of angles stored by axis (X, Y, Z) under any order 0 to 12. False, the
/// matrix untouched, for another order.
bool StoredAnglesToMatrix(double matrix[4][4], const double angles[3], int order);
/// The angles stored by axis (X, Y, Z) of a rotation matrix under any order 0 to 12. False,
/// `angles` untouched, for another order.
bool MatrixToStoredAngles(double angles[3], const double matrix[4][4], int order);
/// The whole number of turns, in degrees, that brings `value` within half a turn of `reference`:
/// the turns of (reference - value) truncated toward zero, one more when the fraction left lies
/// beyond `threshold` (0.5 or a hair above it) either way.
double NearestTurnShift(double value, double reference, double threshold = 0.5);
/// KFCurveNode::MakeEulerContinuous knowing whether the order repeats its first axis: then only
/// whole turns are taken (its flipped triple is another rotation) and there is no pole split.
bool MakeEulerContinuousInOrder(double result[3], const double candidate[3], const double reference[3],
                                const int axes[3], bool repeatedAxis);
}  // namespace detail

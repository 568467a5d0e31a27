// Free functions on 4x4 row-vector matrices and three-double vectors: Euler angles, quaternions,
// scaling, 3x3 and affine products.
#pragma once

// Conventions shared by every function here:
// - A matrix is double[4][4] by rows (KFbxMatrix and KFbxAffineMatrix convert to it); it acts on
//   row vectors, so the translation lives in row 3 and column 3 of an affine matrix is (0, 0, 0, 1).
// - Angles are degrees. Euler angles (x, y, z) rotate about the fixed X axis first, then Y, then
//   Z: the rotation matrix is Rx x Ry x Rz.
// - In every product (result, A, B) the third operand B is applied first and A after it, and the
//   result may be the same matrix as either operand.
// - The result is written through the first argument and returned. Nothing reports an error;
//   division by a zero length gives infinite or NaN elements.

/// Writes the 3x3 part of Rx x Ry x Rz for angles in degrees; row 3 and column 3 stay as they
/// were.
auto KEulerToMatrix(double matrix[4][4], double x, double y, double z) -> double (*)[4];
/// KEulerToMatrix with the angles taken from `angles` (x, y, z).
auto KEulerVectorToMatrix(double matrix[4][4], const double angles[3]) -> double (*)[4];

/// The Euler angles in degrees of the 3x3 part, which must be a pure rotation. When
/// |m02| >= 0.999999 the rotation is in gimbal lock: y is -90 or 90, z is 0 and x gets the whole
/// remaining rotation about X and Z. A NaN m02 reads as the y = 90 case.
double* KMatrixToEulerXYZ(double angles[3], const double matrix[4][4]);
/// The Euler angles in degrees of the matrix after rows 0 to 2 are divided by the scaling of
/// KMatrixGetScaling (negative lengths for a mirror). A zero row gives NaN angles.
double* KMatrixGetRotation(double angles[3], const double matrix[4][4]);
/// The lengths of rows 0, 1 and 2 (their first three elements), all three negated when the
/// determinant of the 3x3 part is negative: a mirror reports a negative scaling on every axis.
double* KMatrixGetScaling(double scaling[3], const double matrix[4][4]);

/// Writes the 3x3 rotation part of the quaternion (x, y, z, w), row-vector form, normalised
/// by 2 / (x^2 + y^2 + z^2 + w^2); the zero quaternion gives the identity. Row 3 and column 3 stay
/// as they were.
auto KQuaternionToMatrix(double matrix[4][4], const double quaternion[4]) -> double (*)[4];

/// a x b; the result may be a or b.
double* KCrossProduct3(double result[3], const double a[3], const double b[3]);
/// a . b.
double KDotProduct3(const double a[3], const double b[3]);
/// Each component of `vector` times `factor`; the result may be the vector.
double* KVector3Scale(double result[3], const double vector[3], double factor);

/// The 4x4 identity.
auto KMatrixSetIdentity(double matrix[4][4]) -> double (*)[4];
/// Copies the first three columns of the four rows; column 3 of the target stays.
auto KMatrixCopyAffine(double target[4][4], const double source[4][4]) -> double (*)[4];
/// The affine product that applies B, then A: the 3x3 part is B x A and the translation row is
/// B's translation through A's 3x3 part plus A's translation. Column 3 is not written.
auto KMatrixMultiplyAffine(double result[4][4], const double a[4][4], const double b[4][4])
    -> double (*)[4];
/// 3x3 parts only: B x A (B applied first).
auto KMatrixMultiply3x3(double result[4][4], const double a[4][4], const double b[4][4])
    -> double (*)[4];
/// 3x3 parts only: B x transpose(A); element (r, c) is row r of B . row c of A.
auto KMatrixMultiply3x3ByTranspose(double result[4][4], const double a[4][4],
                                   const double b[4][4]) -> double (*)[4];
/// The transposed 3x3 part; row 3 and column 3 of the result are not written.
auto KMatrixTranspose3x3(double result[4][4], const double source[4][4]) -> double (*)[4];
/// 3x3 parts only: row i of the source times component i of `scaling`.
auto KMatrixScaleRows3x3(double result[4][4], const double source[4][4], const double scaling[3])
    -> double (*)[4];
/// True when the determinant of the 3x3 part is 0 or more (false for NaN).
bool KMatrixDeterminantNonNegative(const double matrix[4][4]);
/// True when every one of the sixteen elements differs by at most 1e-6. Equal infinities count
/// as equal; a NaN element is never equal.
bool KMatrixIsNear(const double a[4][4], const double b[4][4]);

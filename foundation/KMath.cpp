// Free functions on 4x4 row-vector matrices and three-double vectors: Euler angles, quaternions,
// scaling, 3x3 and affine products.
#include "foundation/KMath.h"

#include <cmath>

namespace {

// Turns Euler angles and quaternions into rotation matrices, reads angles and scaling back out,
// and multiplies, transposes and compares matrices. The functions share no state; each works on
// its arguments. Both angle readers end in EulerFromRows: KMatrixToEulerXYZ hands it the rows as
// they are, while KMatrixGetRotation first divides them by the result of KMatrixGetScaling, whose
// sign comes from the determinant. The products and the transpose build a local array and copy it
// out last, which is what lets a result share storage with an operand.
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
// Not 1: rotation matrices built from angles near +-90 degrees land a little short of it.
constexpr double kGimbalThreshold = 0.999999;

using Rows3 = double[3][3];

// The 3x3 part between a 4x4 matrix and a Rows3, either way.
template <typename Target, typename Source>
void Copy3x3(Target target, Source source) {
    // Both arguments arrive as row pointers, so writes reach the caller's storage although the
    // parameters are passed by value. The deduced types carry the row length, 3 or 4 doubles.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            target[r][c] = source[r][c];
        }
    }
}

// The three cases of the XYZ extraction; the comparisons are arranged so that a NaN m02 falls
// through to the last one.
void EulerFromRows(double angles[3], const Rows3& m) {
    // KEulerToMatrix puts -sin(y) in m02, so a value near 1 means y near -90. The threshold snaps
    // y to the pole within about 0.08 degrees of it.
    if (m[0][2] >= kGimbalThreshold) {
        // With y = -90, m20 is -cos(x + z) and m21 is -sin(x + z), so only the sum can be
        // recovered: x = 30, z = 20 comes back as x = 50, z = 0.
        angles[0] = std::atan2(-m[2][1], -m[2][0]) * kRadiansToDegrees;
        angles[1] = -90.0;
        angles[2] = 0.0;
    } else if (m[0][2] > -kGimbalThreshold) {
        // m12 and m22 share the factor cos(y), positive in this branch, so it cancels in atan2. A
        // matrix built with y = 120 therefore reads back as y = 60 with x and z turned by 180
        // degrees: the same rotation in other angles.
        angles[0] = std::atan2(m[1][2], m[2][2]) * kRadiansToDegrees;
        angles[1] = -std::asin(m[0][2]) * kRadiansToDegrees;
        angles[2] = std::atan2(m[0][1], m[0][0]) * kRadiansToDegrees;
    } else {
        // With y = 90, m10 is sin(x - z) and m11 is cos(x - z), so x receives the difference: x =
        // 30, z = 20 comes back as x = 10, z = 0.
        angles[0] = std::atan2(m[1][0], m[1][1]) * kRadiansToDegrees;
        angles[1] = 90.0;
        angles[2] = 0.0;
    }
}

// (row 0 x row 1) . row 2 of the 3x3 part.
double Determinant3x3(const double m[4][4]) {
    const double cross[3] = {m[0][1] * m[1][2] - m[0][2] * m[1][1],
                             m[0][2] * m[1][0] - m[0][0] * m[1][2],
                             m[0][0] * m[1][1] - m[0][1] * m[1][0]};
    // Negative when the rows form a mirrored set: (1,0,0), (0,1,0), (0,0,-1) have the cross
    // product (0,0,1) and give -1.
    return cross[0] * m[2][0] + cross[1] * m[2][1] + cross[2] * m[2][2];
}

}  // namespace

auto KEulerToMatrix(double matrix[4][4], double x, double y, double z) -> double (*)[4] {
    const double rx = x * kDegreesToRadians;
    const double ry = y * kDegreesToRadians;
    const double rz = z * kDegreesToRadians;
    const double cx = std::cos(rx);
    const double sx = std::sin(rx);
    const double cy = std::cos(ry);
    const double sy = std::sin(ry);
    const double cz = std::cos(rz);
    const double sz = std::sin(rz);

    // Row r is where axis r ends up. For z = 90 alone, row 0 is (0, 1, 0) up to rounding, so X
    // turns onto Y.
    matrix[0][0] = cy * cz;
    matrix[0][1] = cy * sz;
    matrix[0][2] = -sy;
    matrix[1][0] = sx * sy * cz - cx * sz;
    matrix[1][1] = sx * sy * sz + cx * cz;
    matrix[1][2] = sx * cy;
    matrix[2][0] = cx * sy * cz + sx * sz;
    matrix[2][1] = cx * sy * sz - sx * cz;
    matrix[2][2] = cx * cy;
    return matrix;
}

auto KEulerVectorToMatrix(double matrix[4][4], const double angles[3]) -> double (*)[4] {
    return KEulerToMatrix(matrix, angles[0], angles[1], angles[2]);
}

double* KMatrixToEulerXYZ(double angles[3], const double matrix[4][4]) {
    Rows3 rows;
    // No scaling is removed here. A rotation of y = -30 scaled by 2 has m02 = 1 and would be read
    // as gimbal lock at y = -90; KMatrixGetRotation handles such a matrix.
    Copy3x3(rows, matrix);
    EulerFromRows(angles, rows);
    return angles;
}

double* KMatrixGetScaling(double scaling[3], const double matrix[4][4]) {
    // The sign shows that the matrix mirrors but not along which axis, so all three lengths take
    // it. A zero or NaN determinant keeps them positive.
    const double sign = Determinant3x3(matrix) < 0.0 ? -1.0 : 1.0;
    for (int r = 0; r < 3; ++r) {
        const double* row = matrix[r];
        scaling[r] = sign * std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
    }
    return scaling;
}

double* KMatrixGetRotation(double angles[3], const double matrix[4][4]) {
    double scaling[3];
    KMatrixGetScaling(scaling, matrix);
    Rows3 rows;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Dividing by three negative lengths flips the determinant back to positive, leaving a
            // rotation. The diagonal (1, 1, -1) has scaling (-1, -1, -1) and becomes (-1, -1, 1),
            // a half turn about Z.
            rows[r][c] = matrix[r][c] / scaling[r];
        }
    }
    EulerFromRows(angles, rows);
    return angles;
}

auto KQuaternionToMatrix(double matrix[4][4], const double quaternion[4]) -> double (*)[4] {
    const double x = quaternion[0];
    const double y = quaternion[1];
    const double z = quaternion[2];
    const double w = quaternion[3];
    const double norm = x * x + y * y + z * z + w * w;
    // Dividing by the squared length spares a square root and accepts unnormalised input: (0, 0,
    // 1, 1) has norm 2 and s = 1, which gives m00 = 0 and m01 = 1, a quarter turn about Z.
    const double s = norm != 0.0 ? 2.0 / norm : 0.0;

    matrix[0][0] = 1.0 - s * (y * y + z * z);
    matrix[0][1] = s * (x * y + w * z);
    matrix[0][2] = s * (x * z - w * y);
    matrix[1][0] = s * (x * y - w * z);
    matrix[1][1] = 1.0 - s * (x * x + z * z);
    matrix[1][2] = s * (y * z + w * x);
    matrix[2][0] = s * (x * z + w * y);
    matrix[2][1] = s * (y * z - w * x);
    matrix[2][2] = 1.0 - s * (x * x + y * y);
    return matrix;
}

double* KCrossProduct3(double result[3], const double a[3], const double b[3]) {
    // All three components are computed before the first write, because y and z still read a[0]
    // and the result may be a.
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    result[0] = x;
    result[1] = y;
    result[2] = z;
    return result;
}

double KDotProduct3(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double* KVector3Scale(double result[3], const double vector[3], double factor) {
    for (int i = 0; i < 3; ++i) {
        result[i] = vector[i] * factor;
    }
    return result;
}

auto KMatrixSetIdentity(double matrix[4][4]) -> double (*)[4] {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            matrix[r][c] = r == c ? 1.0 : 0.0;
        }
    }
    return matrix;
}

auto KMatrixCopyAffine(double target[4][4], const double source[4][4]) -> double (*)[4] {
    for (int r = 0; r < 4; ++r) {
        // Stopping at column 2 also keeps the unset fourth column of KMatrixMultiplyAffine's local
        // product from being read.
        for (int c = 0; c < 3; ++c) {
            target[r][c] = source[r][c];
        }
    }
    return target;
}

auto KMatrixMultiplyAffine(double result[4][4], const double a[4][4], const double b[4][4])
    -> double (*)[4] {
    // Computed aside first: the result may be either operand. Column 3 is neither written nor read.
    double product[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            product[r][c] = b[r][0] * a[0][c] + b[r][1] * a[1][c] + b[r][2] * a[2][c];
        }
    }
    for (int c = 0; c < 3; ++c) {
        // The loop above only rotated b's translation. If a is a quarter turn about Z with
        // translation (5, 0, 0), b's (1, 0, 0) becomes (0, 1, 0) and then (5, 1, 0).
        product[3][c] += a[3][c];
    }
    return KMatrixCopyAffine(result, product);
}

auto KMatrixMultiply3x3(double result[4][4], const double a[4][4], const double b[4][4])
    -> double (*)[4] {
    Rows3 product;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            product[r][c] = b[r][0] * a[0][c] + b[r][1] * a[1][c] + b[r][2] * a[2][c];
        }
    }
    Copy3x3(result, product);
    return result;
}

auto KMatrixMultiply3x3ByTranspose(double result[4][4], const double a[4][4],
                                   const double b[4][4]) -> double (*)[4] {
    Rows3 product;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The indices of a are swapped compared with KMatrixMultiply3x3. For a pure rotation
            // the transpose is the inverse, so this undoes a after b.
            product[r][c] = b[r][0] * a[c][0] + b[r][1] * a[c][1] + b[r][2] * a[c][2];
        }
    }
    Copy3x3(result, product);
    return result;
}

auto KMatrixTranspose3x3(double result[4][4], const double source[4][4]) -> double (*)[4] {
    Rows3 transposed;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Transposing directly in the source would overwrite element (0, 1) before (1, 0) had
            // read it.
            transposed[r][c] = source[c][r];
        }
    }
    Copy3x3(result, transposed);
    return result;
}

auto KMatrixScaleRows3x3(double result[4][4], const double source[4][4], const double scaling[3])
    -> double (*)[4] {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Scaling rows acts on a row vector before the matrix does. With the factors from
            // KMatrixGetScaling it reverses the division in KMatrixGetRotation.
            result[r][c] = source[r][c] * scaling[r];
        }
    }
    return result;
}

bool KMatrixDeterminantNonNegative(const double matrix[4][4]) {
    return Determinant3x3(matrix) >= 0.0;
}

bool KMatrixIsNear(const double a[4][4], const double b[4][4]) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The exact test first, so that an infinite element equals itself (inf - inf is NaN).
            if (!(a[r][c] == b[r][c] || std::fabs(a[r][c] - b[r][c]) <= 1e-6)) {
                // A NaN also ends here: both comparisons are false and the negation makes that a
                // mismatch. The tolerance is absolute, so it does not grow with large
                // translations.
                return false;
            }
        }
    }
    return true;
}

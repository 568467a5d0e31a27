// KFbxVector4: four doubles x, y, z, w; positions, control points, normals and angle sets.
#pragma once

/// A plain value of four doubles; copies copy them. A new vector is (0, 0, 0, 0): w is 0, not 1.
/// Equality looks at x, y and z only, each within 1e-6.
class KFbxVector4 {
public:
    constexpr KFbxVector4() : m_data{0.0, 0.0, 0.0, 0.0} {}
    constexpr KFbxVector4(double x, double y, double z, double w) : m_data{x, y, z, w} {}
    KFbxVector4(const KFbxVector4&) = default;
    KFbxVector4& operator=(const KFbxVector4&) = default;

    void Set(double x, double y, double z, double w);
    /// Sets component `index` (0 x, 1 y, 2 z, 3 w) and returns the index; other indices are the
    /// caller's to avoid.
    int SetAt(int index, double value);

    /// Component `index` (0 x, 1 y, 2 z, 3 w); no range check.
    double& operator[](int index) { return m_data[index]; }
    constexpr const double& operator[](int index) const { return m_data[index]; }

    operator double*() { return m_data; }
    operator const double*() const { return m_data; }

    /// Component-wise difference of all four components.
    KFbxVector4 operator-(const KFbxVector4& other) const;
    /// Adds all four components of `other`.
    KFbxVector4& operator+=(const KFbxVector4& other);

    /// Cross product of the x, y, z parts of this vector and `other`, with w = 1.
    KFbxVector4 CrossProduct(const KFbxVector4& other) const;
    /// Scales x, y and z to unit length, leaving w; a zero length sets x, y and z to 0.
    void Normalize();

    /// True when x, y and z each differ from the other's by at most 1e-6 (w is ignored).
    /// Equal infinities count as equal; a NaN is never equal.
    bool IsEqual3(const KFbxVector4& other) const;
    bool operator==(const KFbxVector4& other) const { return IsEqual3(other); }
    bool operator!=(const KFbxVector4& other) const { return !IsEqual3(other); }

private:
    double m_data[4];
};

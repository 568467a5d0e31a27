// KFbxVector3: three doubles x, y, z; the library's Euler angles in degrees.
#pragma once

/// A plain value of three doubles; copies copy them. It converts to `double*` so that the free
/// functions of foundation/KMath.h take it as their three-double argument.
class KFbxVector3 {
public:
    constexpr KFbxVector3() : m_data{0.0, 0.0, 0.0} {}
    constexpr KFbxVector3(double x, double y, double z) : m_data{x, y, z} {}
    KFbxVector3(const KFbxVector3&) = default;
    KFbxVector3& operator=(const KFbxVector3&) = default;

    void Set(double x, double y, double z) {
        m_data[0] = x;
        m_data[1] = y;
        m_data[2] = z;
    }

    /// Component 0 (x), 1 (y) or 2 (z); other indices are the caller's to avoid.
    double& operator[](int index) { return m_data[index]; }
    constexpr const double& operator[](int index) const { return m_data[index]; }

    operator double*() { return m_data; }
    operator const double*() const { return m_data; }

    // Through the pointer conversion `a == b` would compare addresses; compare components.
    bool operator==(const KFbxVector3&) const = delete;
    bool operator!=(const KFbxVector3&) const = delete;

private:
    double m_data[3];
};

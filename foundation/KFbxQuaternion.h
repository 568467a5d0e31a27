// KFbxQuaternion: four doubles x, y, z and the scalar part w.
#pragma once

/// A plain value of four doubles; copies copy them. It converts to `double*` so that
/// `KQuaternionToMatrix` (foundation/KMath.h) takes it directly.
class KFbxQuaternion {
public:
    /// The identity rotation (0, 0, 0, 1).
    constexpr KFbxQuaternion() : m_data{0.0, 0.0, 0.0, 1.0} {}
    /// (x, y, z, w), w the scalar part.
    constexpr KFbxQuaternion(double x, double y, double z, double w) : m_data{x, y, z, w} {}
    KFbxQuaternion(const KFbxQuaternion&) = default;
    KFbxQuaternion& operator=(const KFbxQuaternion&) = default;

    void Set(double x, double y, double z, double w) {
        m_data[0] = x;
        m_data[1] = y;
        m_data[2] = z;
        m_data[3] = w;
    }

    /// Component `index` (0 x, 1 y, 2 z, 3 w); no range check.
    double& operator[](int index) { return m_data[index]; }
    constexpr const double& operator[](int index) const { return m_data[index]; }

    operator double*() { return m_data; }
    operator const double*() const { return m_data; }

    // Through the pointer conversion `a == b` would compare addresses; compare components.
    bool operator==(const KFbxQuaternion&) const = delete;
    bool operator!=(const KFbxQuaternion&) const = delete;

private:
    double m_data[4];
};

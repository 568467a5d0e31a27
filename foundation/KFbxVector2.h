// KFbxVector2: two doubles, such as the u and v of a texture's scaling and translation.
#pragma once

/// A plain value of two doubles; copies copy both.
class KFbxVector2 {
public:
    constexpr KFbxVector2() : m_data{0.0, 0.0} {}
    constexpr KFbxVector2(double first, double second) : m_data{first, second} {}
    KFbxVector2(const KFbxVector2&) = default;
    KFbxVector2& operator=(const KFbxVector2&) = default;

    void Set(double first, double second) {
        m_data[0] = first;
        m_data[1] = second;
    }

    /// Component 0 or 1; other indices are the caller's to avoid (no range check).
    double& operator[](int index) { return m_data[index]; }
    constexpr const double& operator[](int index) const { return m_data[index]; }

    /// True when either component is smaller or larger than the other's; a NaN on either side
    /// never counts as a difference.
    bool operator!=(const KFbxVector2& other) const;
    bool operator==(const KFbxVector2& other) const { return !(*this != other); }

private:
    double m_data[2];
};

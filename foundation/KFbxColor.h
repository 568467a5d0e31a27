// KFbxColor: red, green, blue and alpha as doubles, kept within 0 to 1.
#pragma once

/// A colour whose constructor, Set and assignment clamp every component to [0, 1]: below 0 and
/// NaN give 0, above 1 gives 1. The copy constructor copies the doubles as they are. The
/// components are public because some owners store values they read back unclamped.
class KFbxColor {
public:
    /// (1, 1, 1, 1).
    constexpr KFbxColor() : m_red(1.0), m_green(1.0), m_blue(1.0), m_alpha(1.0) {}
    /// The four components, each clamped.
    KFbxColor(double red, double green, double blue, double alpha = 1.0);
    KFbxColor(const KFbxColor&) = default;
    /// Set with the other colour's components, so a copy made by assignment is clamped too.
    KFbxColor& operator=(const KFbxColor& other);

    /// Sets the four components, each clamped.
    void Set(double red, double green, double blue, double alpha = 1.0);

    /// True when all four components are the same doubles.
    bool operator==(const KFbxColor& other) const;
    bool operator!=(const KFbxColor& other) const { return !(*this == other); }

    double m_red;
    double m_green;
    double m_blue;
    double m_alpha;
};

// Value texts of the listing: colours, booleans, vectors, times and names from positional tables.
#include "viewer/ViewerFormat.h"

#include <cmath>

#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KTime.h"
#include "platform/KCFormat.h"

namespace viewer {

namespace {

std::string VectorComponent(double value) {
    if (value <= -HUGE_VAL) {
        return "-INFINITY";
    }
    if (value >= HUGE_VAL) {
        return "INFINITY";
    }
    char text[400];  // "%f" of the largest double is 316 characters
    platform::FormatC(text, sizeof text, "%f", value);
    return text;
}

}  // namespace

std::string FormatColour(const KFbxColor& colour) {
    char text[1024];
    platform::FormatC(text, sizeof text, "R:%lf G:%lf B:%lf", colour.m_red, colour.m_green, colour.m_blue);
    return text;
}

std::string FormatBool(int value) {
    return (value & 0xFF) != 0 ? "true" : "false";
}

std::string FormatVector(const KFbxVector4& vector) {
    return "X:" + VectorComponent(vector[0]) + " Y:" + VectorComponent(vector[1]) + " Z:" + VectorComponent(vector[2]);
}

std::string FormatTime(const KTime& time) {
    char text[KTime::kTimeStringSize];
    time.GetTimeString(text, sizeof text, 5, 0, 2);
    return text;
}

std::string NameFromTable(const char* const* names, size_t count, int value) {
    if (value >= 0 && static_cast<size_t>(value) < count) {
        return names[value];
    }
    char text[32];
    platform::FormatC(text, sizeof text, "Unknown (%d)", value);
    return text;
}

}  // namespace viewer

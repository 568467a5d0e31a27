// Value texts of the listing: colours, booleans, vectors, times and names from positional tables.
#include "viewer/ViewerFormat.h"

#include <cmath>

#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KTime.h"

namespace viewer {

namespace {

void AppendVectorComponent(LineText& text, double value) {
    // HUGE_VAL is infinity in IEEE doubles, so even the largest finite value goes on to
    // AppendFixed. A NaN fails both comparisons and ends there too.
    if (value <= -HUGE_VAL) {
        text.Append("-INFINITY");
    } else if (value >= HUGE_VAL) {
        text.Append("INFINITY");
    } else {
        text.AppendFixed(value);
    }
}

}  // namespace

void AppendColour(LineText& text, const KFbxColor& colour) {
    text.Append("R:").AppendFixed(colour.m_red).Append(" G:").AppendFixed(colour.m_green).Append(" B:").AppendFixed(
        colour.m_blue);
}

void AppendVector(LineText& text, const KFbxVector4& vector) {
    text.Append("X:");
    AppendVectorComponent(text, vector[0]);
    text.Append(" Y:");
    AppendVectorComponent(text, vector[1]);
    text.Append(" Z:");
    AppendVectorComponent(text, vector[2]);
}

void AppendTime(LineText& text, const KTime& time) {
    char buffer[KTime::kTimeStringSize];
    // The text passes through a stack buffer of the size KTime declares, with no allocation here
    // for the intermediate string.
    time.GetTimeString(buffer, sizeof buffer, 5, 0, 2);
    text.Append(buffer);
}

void AppendNameFromTable(LineText& text, const char* const* names, size_t count, int value) {
    if (value >= 0 && static_cast<size_t>(value) < count) {
        // A null entry inside the table adds nothing, whereas NameOrQuestionMark gives "?" for it.
        text.Append(names[value] ? names[value] : "");
    } else {
        // With three names, 2 is the last index looked up; 3 gives "Unknown (3)" and -1 gives
        // "Unknown (-1)".
        text.Append("Unknown (").AppendInteger(value).Append(')');
    }
}

}  // namespace viewer

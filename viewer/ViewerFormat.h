// Value texts of the listing: colours, booleans, vectors, times and names from positional tables.
#pragma once

#include <cstddef>

#include "viewer/ViewerLineText.h"

class KFbxColor;
class KFbxVector4;
class KTime;

namespace viewer {

/// "R:%lf G:%lf B:%lf"; the alpha is not shown.
void AppendColour(LineText& text, const KFbxColor& colour);
/// "true" when the low byte of `value` is not zero, else "false".
inline const char* BoolText(int value) { return (value & 0xFF) != 0 ? "true" : "false"; }
/// "X:%f Y:%f Z:%f", each component that is minus or plus infinity as "-INFINITY" or
/// "INFINITY"; the w component is not shown.
void AppendVector(LineText& text, const KFbxVector4& vector);
/// The time as a frame number in the library's default mode and protocol (display level 5).
void AppendTime(LineText& text, const KTime& time);

/// The name of `value` in a positional table of `count` names; a value outside the table
/// gives "Unknown (value)".
void AppendNameFromTable(LineText& text, const char* const* names, size_t count, int value);
template <size_t N>
void AppendNameFromTable(LineText& text, const char* const (&names)[N], int value) {
    AppendNameFromTable(text, names, N, value);
}

/// The name of `value` in a positional table; "?" for a value outside it or for a null entry
/// (the text for a value a newer file may hold, such as a bump-map texture use, or for a number
/// the table leaves unnamed).
template <size_t N>
const char* NameOrQuestionMark(const char* const (&names)[N], int value) {
    return value >= 0 && static_cast<size_t>(value) < N && names[value] ? names[value] : "?";
}

}  // namespace viewer

// Lines made of a label and a formatted value, shared by the sections.
#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector4.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"

namespace viewer {
namespace detail {

// Builds a labelled line in a local LineText, label first and formatted value behind it, then
// appends it to the sink under the given parent. Labels bring their own colon and spacing, as
// nothing is inserted between label and value. The text and integer variants also return the new
// line's id, so that callers can nest details below it, as is done for "Shadow Plane 0".
void DisplayVectorLine(LineSink& sink, LineId parent, const char* label, const KFbxVector4& vector) {
    LineText text;
    AppendVector(text.Append(label), vector);
    sink.AppendLine(parent, text);
}

void DisplayColourLine(LineSink& sink, LineId parent, const char* label, const KFbxColor& colour) {
    LineText text;
    AppendColour(text.Append(label), colour);
    sink.AppendLine(parent, text);
}

void DisplayBoolLine(LineSink& sink, LineId parent, const char* label, bool value) {
    LineText text;
    sink.AppendLine(parent, text.Append(label).Append(BoolText(value)));
}

LineId DisplayTextLine(LineSink& sink, LineId parent, const char* label, const char* text) {
    LineText line;
    return sink.AppendLine(parent, line.Append(label).Append(text));
}

// The unit follows the number directly, so any space between them has to be part of `unit`.
void DisplayNumberLine(LineSink& sink, LineId parent, const char* label, double value, const char* unit) {
    LineText line;
    sink.AppendLine(parent, line.Append(label).AppendFixed(value).Append(unit));
}

LineId DisplayIntegerLine(LineSink& sink, LineId parent, const char* label, int value) {
    LineText line;
    return sink.AppendLine(parent, line.Append(label).AppendInteger(value));
}

}  // namespace detail
}  // namespace viewer

// Lines made of a label and a formatted value, shared by the sections.
#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector4.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"

namespace viewer {
namespace detail {

void DisplayVectorLine(LineSink& sink, LineId parent, const char* label, const KFbxVector4& vector) {
    sink.AppendLine(parent, (label + FormatVector(vector)).c_str());
}

void DisplayColourLine(LineSink& sink, LineId parent, const char* label, const KFbxColor& colour) {
    sink.AppendLine(parent, (label + FormatColour(colour)).c_str());
}

void DisplayBoolLine(LineSink& sink, LineId parent, const char* label, bool value) {
    sink.AppendLine(parent, (label + FormatBool(value)).c_str());
}

}  // namespace detail
}  // namespace viewer

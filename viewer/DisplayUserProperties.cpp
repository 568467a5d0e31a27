// A node's user properties: the count of those the user made, then each property with its details.
#include "foundation/KFbxColor.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxUserProperty.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

namespace {

// Lists a node's user properties, giving details only for those that carry the user flag. A first
// count decides whether anything is written at all; then every property gets a numbered line, and
// the flagged ones get their names, type, limits, flags and default value below it. The names here
// are indexed by the property's type value, so their order must follow the type enumeration. The
// default value is read through the getter that matches that same type.
const char* const kTypeNames[] = {"Unidentified", "Bool", "Real", "Color", "Integer", "Vector"};

// Writes at most one line, in the form that suits the property's type.
void DisplayDefaultValue(LineSink& sink, LineId parent, const KFbxUserPropertyView& property) {
    switch (property.GetType()) {
        case KFbxUserProperty::kUnidentified:
            sink.AppendLine(parent, "Default Value: UNIDENTIFIED");
            break;
        case KFbxUserProperty::kBool: {
            // The variable is set beforehand, here and in the number cases below, so a getter that
            // writes nothing leaves false or zero to be listed instead of an indeterminate value.
            bool value = false;
            property.GetDefaultBool(value);
            detail::DisplayBoolLine(sink, parent, "Default Value: ", value);
            break;
        }
        case KFbxUserProperty::kReal: {
            double value = 0.0;
            property.GetDefaultReal(value);
            sink.AppendFormat(parent, "Default Value: %lf", value);
            break;
        }
        case KFbxUserProperty::kColor: {
            KFbxColor colour;
            property.GetDefaultColor(colour);
            sink.AppendFormat(parent, "Default Value: R=%f, G=%f, B=%f, A=%f", colour.m_red, colour.m_green,
                              colour.m_blue, colour.m_alpha);
            break;
        }
        case KFbxUserProperty::kInteger: {
            int value = 0;
            property.GetDefaultInteger(value);
            sink.AppendFormat(parent, "Default Value: %d", value);
            break;
        }
        case KFbxUserProperty::kVector: {
            double x = 0.0;
            double y = 0.0;
            double z = 0.0;
            property.GetDefaultVector(x, y, z);
            sink.AppendFormat(parent, "Default Value: X=%f, Y=%f, Z=%f", x, y, z);
            break;
        }
        // A type value outside the cases above gets no default value line.
        default:
            break;
    }
}

}  // namespace

void DisplayUserProperties(LineSink& sink, LineId parent, const KFbxNode& node) {
    const int flagged = node.GetUserPropertyCountWithFlag(KFbxUserProperty::kUser);
    if (flagged == 0) {
        return;
    }
    // This is the number of flagged properties, while the loop below runs over all of them. With
    // three properties and only the second flagged, the listing shows "Property Count: 1", then
    // Property 0, 1 and 2, with details under Property 1 alone.
    sink.AppendFormat(parent, "Property Count: %d", flagged);
    for (int i = 0; i < node.GetUserPropertyCount(); ++i) {
        // The line is appended before the checks below, so a skipped property still shows its
        // index and the numbering has no gaps.
        const LineId line = sink.AppendFormat(parent, "Property %d", i);
        // Read in place: the listing makes no user property.
        const KFbxUserPropertyView property = node.ViewUserProperty(i);
        if (!property.IsListed() || !property.GetFlag(KFbxUserProperty::kUser)) {
            continue;
        }
        sink.AppendFormat(line, "Display Name: %s", property.GetLabel(true));
        sink.AppendFormat(line, "Internal Name: %s", property.GetName());
        LineText type;
        // Append returns the text it extends, so the label and the type name end up in the same
        // line.
        AppendNameFromTable(type.Append("Type: "), kTypeNames, property.GetType());
        sink.AppendLine(line, type);
        sink.AppendFormat(line, "Min Limit: %lf", property.GetMinLimit());
        sink.AppendFormat(line, "Max Limit: %lf", property.GetMaxLimit());
        detail::DisplayBoolLine(sink, line, "Is Animatable: ", property.GetFlag(KFbxUserProperty::kAnimatable));
        detail::DisplayBoolLine(sink, line, "Is Temporary: ", property.GetFlag(KFbxUserProperty::kTemporary));
        DisplayDefaultValue(sink, line, property);
    }
}

}  // namespace viewer

// A node's user properties: the count of those the user made, then each property with its details.
#include "foundation/KFbxColor.h"
#include "platform/KCFormat.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxUserProperty.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

namespace {

const char* const kTypeNames[] = {"Unidentified", "Bool", "Real", "Color", "Integer", "Vector"};

void DisplayDefaultValue(LineSink& sink, LineId parent, const KFbxUserProperty& property) {
    char text[1400];  // four "%f" of the largest doubles
    switch (property.GetType()) {
        case KFbxUserProperty::kUnidentified:
            sink.AppendLine(parent, "Default Value: UNIDENTIFIED");
            break;
        case KFbxUserProperty::kBool: {
            bool value = false;
            property.GetDefaultBool(value);
            sink.AppendLine(parent, ("Default Value: " + FormatBool(value)).c_str());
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
            platform::FormatC(text, sizeof text, "R=%f, G=%f, B=%f, A=%f", colour.m_red, colour.m_green,
                              colour.m_blue, colour.m_alpha);
            sink.AppendFormat(parent, "Default Value: %s", text);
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
            platform::FormatC(text, sizeof text, "X=%f, Y=%f, Z=%f", x, y, z);
            sink.AppendFormat(parent, "Default Value: %s", text);
            break;
        }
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
    sink.AppendFormat(parent, "Property Count: %d", flagged);
    for (int i = 0; i < node.GetUserPropertyCount(); ++i) {
        const LineId line = sink.AppendFormat(parent, "Property %d", i);
        const KFbxUserProperty* property = node.GetUserProperty(i);
        if (!property || !property->GetFlag(KFbxUserProperty::kUser)) {
            continue;
        }
        sink.AppendFormat(line, "Display Name: %s", property->GetLabel(true).Buffer());
        sink.AppendFormat(line, "Internal Name: %s", property->GetName().Buffer());
        sink.AppendFormat(line, "Type: %s", NameFromTable(kTypeNames, property->GetType()).c_str());
        sink.AppendFormat(line, "Min Limit: %lf", property->GetMinLimit());
        sink.AppendFormat(line, "Max Limit: %lf", property->GetMaxLimit());
        sink.AppendLine(line, ("Is Animatable: " + FormatBool(property->GetFlag(KFbxUserProperty::kAnimatable))).c_str());
        sink.AppendLine(line, ("Is Temporary: " + FormatBool(property->GetFlag(KFbxUserProperty::kTemporary))).c_str());
        DisplayDefaultValue(sink, line, *property);
    }
}

}  // namespace viewer

// The channel walk of one take node: transform, light and camera channels, shapes, user properties.

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxUserProperty.h"
#include "viewer/ViewerCurveWriter.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerLineText.h"

namespace viewer {

namespace {

using CurveGetter = KFCurve* (KFbxTakeNode::*)();

struct Channel {
    const char* m_title;
    CurveGetter m_curve;
};

// Listed whether or not the take node has the curve: the levels of the take node's transform
// getters (GetTranslationX ...), which an unmade take reads as values.
struct TransformChannel {
    const char* m_title;
    const char* m_channel;
    const char* m_axis;
};
const TransformChannel kTransformChannels[] = {
    {"Translation X", "T", "X"},    {"Translation Y", "T", "Y"},    {"Translation Z", "T", "Z"},
    {"Euler Rotation X", "R", "X"}, {"Euler Rotation Y", "R", "Y"}, {"Euler Rotation Z", "R", "Z"},
    {"Scale X", "S", "X"},          {"Scale Y", "S", "Y"},          {"Scale Z", "S", "Z"},
};

// Listed only when the take node has the curve.
const Channel kAttributeChannels[] = {
    {"Red", &KFbxTakeNode::GetColorR},
    {"Green", &KFbxTakeNode::GetColorG},
    {"Blue", &KFbxTakeNode::GetColorB},
    {"Intensity", &KFbxTakeNode::GetIntensity},
    {"Cone Angle", &KFbxTakeNode::GetConeAngle},
    {"Fog", &KFbxTakeNode::GetFog},
    {"Field of View", &KFbxTakeNode::GetFieldOfView},
    {"Field of View X", &KFbxTakeNode::GetFieldOfViewX},
    {"Field of View Y", &KFbxTakeNode::GetFieldOfViewY},
    {"Optical Center X", &KFbxTakeNode::GetOpticalCenterX},
    {"Optical Center Y", &KFbxTakeNode::GetOpticalCenterY},
    {"Roll", &KFbxTakeNode::GetRoll},
};

// The channel's line, and the writer's lines under it when there is a curve. `title` is a text
// or a LineText.
template <typename Title>
void WriteChannel(LineSink& sink, LineId parent, const Title& title, const KFCurve* curve, CurveWriter& writer) {
    const LineId line = sink.AppendLine(parent, title);
    if (curve) {
        writer.Write(*curve, line);
    }
}

bool HasShapes(const KFbxNode& node) {
    const KFbxNodeAttribute* attribute = node.GetNodeAttribute();
    const int type = attribute ? attribute->GetAttributeType() : -1;
    return type == KFbxNodeAttribute::kMesh || type == KFbxNodeAttribute::kNurb || type == KFbxNodeAttribute::kPatch;
}

void DisplayShapeChannels(LineSink& sink, LineId parent, KFbxGeometry& geometry, KFbxTakeNode& takeNode,
                          CurveWriter& writer) {
    for (int i = 0; i < geometry.GetShapeCount(); ++i) {
        if (const KFCurve* curve = geometry.GetShapeChannel(&takeNode, i)) {
            const char* name = geometry.GetShapeName(i);
            LineText title;
            WriteChannel(sink, parent, title.Append("Shape ").Append(name), curve, writer);
        }
    }
}

void DisplayPropertyChannels(LineSink& sink, LineId parent, KFbxNode& node, KFbxTakeNode& takeNode,
                             CurveWriter& writer) {
    for (int i = 0; i < node.GetUserPropertyCount(); ++i) {
        const KFbxUserPropertyView property = node.ViewUserProperty(i);
        if (!property.IsListed()) {
            continue;
        }
        const char* name = property.GetName();
        // While the take's channels are not made, most names are known to find none of them.
        if (takeNode.MissesUnmade(name)) {
            continue;
        }
        const int type = property.GetType();
        // A property of another type lists no channel, found or not.
        if (type < KFbxUserProperty::kBool || type > KFbxUserProperty::kVector) {
            continue;
        }
        const bool oneValue =
            type == KFbxUserProperty::kBool || type == KFbxUserProperty::kReal || type == KFbxUserProperty::kInteger;
        float value = 0.0f;
        const bool unmade = oneValue && takeNode.ReadUnmadeValue(nullptr, nullptr, name, value);
        // The node's own search: a wide tree answers from its index of names.
        const KFCurveNode* channel = unmade ? nullptr : node.FindChannel(&takeNode, name);
        if (!unmade && !channel) {
            continue;
        }
        LineText title;
        title.Append("Property ").Append(name);
        const char* label = property.GetLabel(true);
        if (label[0] != '\0') {
            title.Append(" (Label: ").Append(label).Append(')');
        }
        if (unmade) {
            writer.WriteValue(value, sink.AppendLine(parent, title));
            continue;
        }
        switch (type) {
            case KFbxUserProperty::kBool:
            case KFbxUserProperty::kReal:
            case KFbxUserProperty::kInteger:
                WriteChannel(sink, parent, title, channel->GetCurve(), writer);
                break;
            case KFbxUserProperty::kColor:
            case KFbxUserProperty::kVector: {
                const LineId line = sink.AppendLine(parent, title);
                const char* const components[][2] = {{"X", "Component X"}, {"Y", "Component Y"}, {"Z", "Component Z"}};
                for (const auto& component : components) {
                    if (const KFCurveNode* child = channel->Get(channel->FindIndex(component[0]))) {
                        WriteChannel(sink, line, component[1], child->GetCurve(), writer);
                    }
                }
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

void DisplayChannels(LineSink& sink, LineId parent, KFbxNode& node, KFbxTakeNode& takeNode, CurveWriter& writer,
                     bool cameraSwitcher) {
    if (!cameraSwitcher) {
        for (const TransformChannel& channel : kTransformChannels) {
            // Read as a value while the take's channels are not made: asking for the curve
            // would make them.
            float value = 0.0f;
            if (takeNode.ReadUnmadeValue("Transform", channel.m_channel, channel.m_axis, value)) {
                writer.WriteValue(value, sink.AppendLine(parent, channel.m_title));
                continue;
            }
            KFCurve* curve = takeNode.FindCurve("Transform", channel.m_channel, channel.m_axis);
            WriteChannel(sink, parent, channel.m_title, curve, writer);
        }
    }
    for (const Channel& channel : kAttributeChannels) {
        if (const KFCurve* curve = (takeNode.*channel.m_curve)()) {
            WriteChannel(sink, parent, channel.m_title, curve, writer);
        }
    }
    if (HasShapes(node)) {
        if (KFbxGeometry* geometry = node.GetGeometry()) {
            DisplayShapeChannels(sink, parent, *geometry, takeNode, writer);
        }
    }
    DisplayPropertyChannels(sink, parent, node, takeNode, writer);
}

}  // namespace viewer

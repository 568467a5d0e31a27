// A skeleton node's section: its type, the size or length that type has, and its colour.
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

namespace {

const char* const kSkeletonTypeNames[] = {"Root", "Limb", "Limb Node", "Effector"};

}  // namespace

void DisplaySkeleton(LineSink& sink, LineId parent, KFbxNode& node) {
    const KFbxSkeleton* skeleton = dynamic_cast<const KFbxSkeleton*>(node.GetNodeAttribute());
    if (!skeleton) {
        return;
    }
    const int type = skeleton->GetSkeletonType();
    sink.AppendFormat(parent, "Type: %s", NameOrQuestionMark(kSkeletonTypeNames, type));
    switch (type) {
    case KFbxSkeleton::kLimb:
        sink.AppendFormat(parent, "Limb Length: %lf", skeleton->GetLimbLength());
        break;
    case KFbxSkeleton::kLimbNode:
        sink.AppendFormat(parent, "Limb Node Size: %lf", skeleton->GetLimbNodeSize());
        break;
    case KFbxSkeleton::kRoot:
        // A root's size is kept as the limb node size.
        sink.AppendFormat(parent, "Limb Root Size: %lf", skeleton->GetLimbNodeSize());
        break;
    default:
        break;
    }
    detail::DisplayColourLine(sink, parent, "Color: ", skeleton->GetLimbNodeColor());
}

}  // namespace viewer

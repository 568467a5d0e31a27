// The "Animation" section: every take but "Default", with the channels and keys of the nodes it animates.
#include <cstring>

#include "foundation/KArray.h"
#include "foundation/KString.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxTakeNode.h"
#include "viewer/ViewerCurveWriter.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerNodeWalk.h"

namespace viewer {

void DisplayAnimationNode(LineSink& sink, LineId parent, KFbxNode& node, bool cameraSwitcher) {
    detail::WalkListing(sink, node, parent, [&sink, cameraSwitcher](KFbxNode& visited, LineId take) {
        KFbxTakeNode* takeNode = visited.GetCurrentTakeNode();
        // A node without this take has fallen back to its default take node: nothing to list.
        if (takeNode && takeNode != visited.GetDefaultTakeNode()) {
            const LineId line = sink.AppendFormat(take, "Node Name: %s", visited.GetName());
            CurveKeyWriter writer(sink);
            DisplayChannels(sink, line, visited, *takeNode, writer, cameraSwitcher);
        }
        // The nodes of a take form one flat list under its line.
        return take;
    });
}

void DisplayAnimation(LineSink& sink, LineId parent, KFbxScene& scene) {
    const LineId heading = sink.AppendLine(parent, "Animation");
    KArray<KString*> names;
    scene.FillTakeNameArray(names);
    for (int i = 0; i < names.GetCount(); ++i) {
        if (std::strcmp(names[i]->Buffer(), "Default") == 0) {
            continue;
        }
        // Objects without this take answer their default take node, and are left out below.
        scene.SetCurrentTake(names[i]->Buffer());
        const LineId take = sink.AppendFormat(heading, "Take Name: %s", scene.GetCurrentTakeName());
        if (KFbxNode* switcher = scene.GetCameraSwitcher()) {
            DisplayAnimationNode(sink, take, *switcher, true);
        }
        if (KFbxNode* root = scene.GetRootNode()) {
            DisplayAnimationNode(sink, take, *root, false);
        }
    }
    for (int i = 0; i < names.GetCount(); ++i) {
        delete names[i];
    }
}

}  // namespace viewer

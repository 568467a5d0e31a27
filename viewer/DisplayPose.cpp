// The scene's bind and rest poses: each pose's name and kind, and each entry's node and matrix.
#include "foundation/KFbxMatrix.h"
#include "foundation/KFbxVector4.h"
#include "scene/KFbxPose.h"
#include "scene/KFbxScene.h"
#include "viewer/ViewerDisplay.h"

namespace viewer {

void DisplayPose(LineSink& sink, LineId parent, const KFbxScene& scene) {
    const LineId heading = sink.AppendLine(parent, "Pose");
    for (int i = 0; i < scene.GetPoseCount(); ++i) {
        const KFbxPose* pose = scene.GetPose(i);
        if (!pose) {
            continue;
        }
        const LineId line = sink.AppendFormat(heading, "Pose Name: %s", pose->GetName());
        detail::DisplayBoolLine(sink, line, "Is a bind pose: ", pose->IsBindPose());
        sink.AppendFormat(line, "Number of items in the pose: %d", pose->GetCount());
        for (int e = 0; e < pose->GetCount(); ++e) {
            const LineId item = sink.AppendFormat(line, "Item name: %s", pose->GetItemName(e));
            if (!pose->IsBindPose()) {
                detail::DisplayBoolLine(sink, item, "Is local space matrix: ", pose->IsLocalMatrix(e));
            }
            const LineId matrixLine = sink.AppendLine(item, "Matrix value:");
            const KFbxMatrix matrix = pose->GetItemMatrix(e);
            for (int row = 0; row < 4; ++row) {
                // The row's text ends with its line feed, as the listing always wrote it.
                const KFbxVector4 values = matrix.GetRow(row);
                sink.AppendFormat(matrixLine, "%9.4f %9.4f %9.4f %9.4f\n", values[0], values[1], values[2],
                                  values[3]);
            }
        }
    }
}

}  // namespace viewer

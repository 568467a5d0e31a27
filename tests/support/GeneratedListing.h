// Test helper: a long listing made up in memory, shaped like a file's (a heading per node, its
// details, a nested group), for the viewer's window tests and its benchmark.
#pragma once

#include <cstddef>
#include <string>

#include "viewer/ViewerLineSink.h"
#include "viewer/ViewerLineText.h"

namespace testsupport {

/// Lines `AppendGeneratedListing` appends per node.
inline constexpr size_t kGeneratedLinesPerNode = 30;

/// Appends under `parent` the heading "Node Content" and, for each of `nodes` nodes, a heading
/// "Node Name: n" and the node's number in six digits with 29 lines below it, as a listing shows
/// a null node: transforms, limits and a "Pivot Information" group. Every text differs from the
/// node before's. Returns the heading line.
inline viewer::LineId AppendGeneratedListing(viewer::LineSink& sink, viewer::LineId parent, int nodes) {
    static const char* const kLimits[] = {"Translation", "Rotation", "Scaling"};
    const viewer::LineId content = sink.AppendLine(parent, "Node Content");
    viewer::LineText text;
    for (int node = 0; node < nodes; ++node) {
        text.Clear();
        text.Append("Node Name: n").AppendInteger(node, 6, true);
        const viewer::LineId heading = sink.AppendLine(content, text);
        const double value = node * 0.25;
        for (const char* label : {"Translation: ", "Rotation: ", "Scaling: "}) {
            text.Clear();
            text.Append(label).AppendFormat("X:%f Y:%f Z:%f", value, -value, value + 1);
            sink.AppendLine(heading, text);
        }
        sink.AppendFormat(heading, "Visibility: %s", node % 2 == 0 ? "true" : "false");
        sink.AppendFormat(heading, "Default Attribute Index: %d", node % 7);
        for (const char* limit : kLimits) {
            for (const char* bound : {"Min", "Max"}) {
                sink.AppendFormat(heading, "%s %s Limit: Inactive (%f, %f, %f)", limit, bound, value, value, value);
            }
        }
        const viewer::LineId pivots = sink.AppendLine(heading, "Pivot Information");
        for (const char* pivot : {"Rotation Pivot", "Scaling Pivot", "Rotation Offset", "Scaling Offset",
                                  "Pre-Rotation", "Post-Rotation", "Geometric Translation", "Geometric Rotation",
                                  "Geometric Scaling", "Translation Pivot", "Pivot State", "Quaternion Interpolation",
                                  "Rotation Order", "Inherit Type", "Look At Property"}) {
            sink.AppendFormat(pivots, "%s: X:%f Y:%f Z:%f", pivot, value, value * 2, value * 3);
        }
        sink.AppendFormat(heading, "Node %06d: %d children", node, node % 3);
        sink.AppendFormat(heading, "Shading Mode: %d", node % 4);
    }
    return content;
}

}  // namespace testsupport

// The node walk of the listing: depth-first, children in index order, without recursion.
#pragma once

#include <new>
#include <utility>
#include <vector>

#include "scene/KFbxNode.h"
#include "viewer/ViewerLineSink.h"

namespace viewer {
namespace detail {

/// Visits `start` and its descendants depth-first (a node before its children, children in
/// index order). `Node` is KFbxNode, const KFbxNode or any type with GetChildCount and
/// GetChild. `visit(node, context)` returns the context its children are visited with, so a
/// nested listing passes the node's line down. Iterative: a hierarchy of any depth fits. False
/// when memory for the nodes still to visit ran out (or `visit` threw std::bad_alloc): the walk
/// then stopped there.
template <typename Node, typename Context, typename Visit>
[[nodiscard]] bool WalkDepthFirst(Node& start, Context context, Visit visit) {
    try {
        std::vector<std::pair<Node*, Context>> pending{{&start, context}};
        while (!pending.empty()) {
            auto [node, nodeContext] = pending.back();
            pending.pop_back();
            const Context childContext = visit(*node, nodeContext);
            for (int i = node->GetChildCount(); i-- > 0;) {
                if (Node* child = node->GetChild(i)) {
                    pending.emplace_back(child, childContext);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

/// WalkDepthFirst for a listing written to `sink`: a walk stopped for want of memory leaves the
/// sink marked as lacking lines.
template <typename Node, typename Visit>
void WalkListing(LineSink& sink, Node& start, LineId parent, Visit visit) {
    if (!WalkDepthFirst(start, parent, visit)) {
        sink.MarkLinesLost();
    }
}

}  // namespace detail
}  // namespace viewer

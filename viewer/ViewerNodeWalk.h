// The node walk of the listing: depth-first, children in index order, without recursion.
#pragma once

#include <utility>
#include <vector>

#include "scene/KFbxNode.h"

namespace viewer {
namespace detail {

/// Visits `start` and its descendants depth-first (a node before its children, children in
/// index order). `Node` is KFbxNode, const KFbxNode or any type with GetChildCount and
/// GetChild. `visit(node, context)` returns the context its children are visited with, so a
/// nested listing passes the node's line down. Iterative: a hierarchy of any depth fits.
template <typename Node, typename Context, typename Visit>
void WalkDepthFirst(Node& start, Context context, Visit visit) {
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
}

}  // namespace detail
}  // namespace viewer

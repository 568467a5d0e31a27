// The layer walk of the geometry sections: each layer that holds an element of one kind
// (internal to the viewer layer).
#pragma once

#include "scene/KFbxLayer.h"

namespace viewer {
namespace detail {

/// Calls `visit(layerIndex, element)` for each layer of `container`, in order, whose element
/// `get` returns is not null.
template <typename Element, typename Visit>
void ForEachLayerElement(const KFbxLayerContainer& container, Element* (KFbxLayer::*get)() const, Visit visit) {
    for (int l = 0; l < container.GetLayerCount(); ++l) {
        const KFbxLayer* layer = container.GetLayer(l);
        if (const Element* element = layer ? (layer->*get)() : nullptr) {
            visit(l, *element);
        }
    }
}

}  // namespace detail
}  // namespace viewer

#pragma once

#include <string_view>

#include "core/Geometry.h"
#include "engine/Node.h"

namespace keelwright {

// Hand-authored slot rectangles a scene may carry: children named by slot, placed like builder
// boxes. Only their rectangles are read.
class SceneLayout : public Component {
public:
    Vec2 referenceSize{960, 1440};

    // x = position x, y = minus position y, w and h = size; false and an empty rectangle when absent.
    bool TryGet(std::string_view slot, Rect& rect) const {
        rect = {};
        for (const auto& c : GetNode().Children())
            if (c->Name() == slot) {
                rect = {c->anchoredPosition.x, -c->anchoredPosition.y, c->sizeDelta.x, c->sizeDelta.y};
                return true;
            }
        return false;
    }
};

}  // namespace keelwright

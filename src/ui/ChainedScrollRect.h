#pragma once

#include <optional>

#include "engine/ScrollView.h"

namespace keelwright {

// A vertical scroll view that hands a drag over to the scroll view around it once it cannot move
// further that way, within the same gesture; the wheel is handed over the same way.
class ChainedScrollRect : public ScrollView {
public:
    // The nearest ChainedScrollRect above this node.
    ChainedScrollRect* ParentScroll() const;
    // True when the content is taller than the viewport and can still move the way of `delta`
    // (> 0: the finger moves up).
    bool CanDrag(float delta) const;

    void OnBeginDrag(PointerEvent& ev) override;
    void OnDrag(PointerEvent& ev) override;
    void OnEndDrag(PointerEvent& ev) override;
    void OnScroll(PointerEvent& ev) override;
    void OnDisable() override;

private:
    // The enclosing view that took over the drag; held weakly, a page rebuild may destroy it.
    ChainedScrollRect* ParentDrag() const;
    std::weak_ptr<Node> _parentDrag;
    std::optional<int> _dragEvent;  // pointer id of the drag in progress
};

}  // namespace keelwright

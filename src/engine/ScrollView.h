#pragma once

#include "engine/Input.h"
#include "engine/Node.h"

namespace keelwright {

// A vertical scroll view: drags and the wheel move `content` inside `viewport`, clamped at both
// ends, with inertia after a flick.
class ScrollView : public Component {
public:
    Node* content = nullptr;
    Node* viewport = nullptr;  // nullptr: the node itself
    bool vertical = true;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 40.0f;

    // 1 shows the top of the content, 0 its bottom.
    float VerticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float v);
    // How much taller the content is than the viewport, in viewport units (0 or more).
    float Overflow() const;
    float Velocity() const { return _velocity; }
    void StopMovement() { _velocity = 0; }
    bool Dragging() const { return _dragging; }

    void Update(float dt) override;
    void OnDisable() override;
    unsigned HandledPointerEvents() const override {
        return PointerPotentialDrag | PointerBeginDrag | PointerDrag | PointerEndDrag | PointerScroll;
    }
    void OnInitializePotentialDrag(PointerEvent& ev) override;
    void OnBeginDrag(PointerEvent& ev) override;
    void OnDrag(PointerEvent& ev) override;
    void OnEndDrag(PointerEvent& ev) override;
    void OnScroll(PointerEvent& ev) override;

protected:
    Node& View() const { return viewport ? *viewport : GetNode(); }
    // Content bounds (bottom, top) in the viewport's local space, and the viewport's (bottom, top).
    void Bounds(float& contentBottom, float& contentTop, float& viewBottom, float& viewTop) const;
    void Clamp();
    float LocalY(Vec2 screen) const;

    bool _dragging = false;
    float _velocity = 0;
    float _dragStartLocal = 0;
    float _contentStart = 0;
    float _previousContentY = 0;
};

}  // namespace keelwright

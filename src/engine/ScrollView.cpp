/*
 * Moves a content node vertically inside a view rectangle by rewriting
 * content->anchoredPosition.y. Bounds measures both in the view's local space, and the position,
 * overflow and clamping code work from those four numbers. Drag events place the content directly,
 * while Update measures its speed and lets it coast after release. Clamp follows each of these
 * movements and cancels the velocity whenever it has to correct the position.
 */
#include "engine/ScrollView.h"

#include <cmath>


namespace keelwright {

void ScrollView::Bounds(float& contentBottom, float& contentTop, float& viewBottom, float& viewTop) const {
    const Node& view = View();
    const Rect vr = view.LocalRect();
    viewBottom = vr.y;
    viewTop = vr.YMax();
    if (!content) {
        contentBottom = viewBottom;
        contentTop = viewTop;
        return;
    }
    // Content can have its own parents and scale, so its edges go through root space into the
    // view's; the min and max below keep bottom under top if the mapping flips y.
    const Affine toView = view.LocalToRoot().Inverse() * content->LocalToRoot();
    const Rect cr = content->LocalRect();
    const float y0 = toView.Apply({cr.x, cr.y}).y, y1 = toView.Apply({cr.x, cr.YMax()}).y;
    contentBottom = std::min(y0, y1);
    contentTop = std::max(y0, y1);
}

float ScrollView::Overflow() const {
    float cb, ct, vb, vt;
    Bounds(cb, ct, vb, vt);
    return std::max(0.0f, (ct - cb) - (vt - vb));
}

float ScrollView::VerticalNormalizedPosition() const {
    float cb, ct, vb, vt;
    Bounds(cb, ct, vb, vt);
    const float range = (ct - cb) - (vt - vb);
    if (range <= 0) return cb > vb ? 1.0f : 0.0f;
    // With content 300 tall, a view of 100 starting at 0 and the content's bottom at -150, range
    // is 200 and the result is 150 / 200 = 0.75.
    return (vb - cb) / range;
}

void ScrollView::SetVerticalNormalizedPosition(float v) {
    if (!content) return;
    float cb, ct, vb, vt;
    Bounds(cb, ct, vb, vt);
    const float range = (ct - cb) - (vt - vb);
    if (range <= 0) return;
    const float wantBottom = vb - std::clamp(v, 0.0f, 1.0f) * range;
    content->anchoredPosition.y += wantBottom - cb;
}

void ScrollView::Clamp() {
    if (!content) return;
    float cb, ct, vb, vt;
    Bounds(cb, ct, vb, vt);
    float shift = 0;
    if (ct - cb <= vt - vb)
        shift = vt - ct;  // short content sits at the top
    else if (ct < vt)
        shift = vt - ct;
    else if (cb > vb)
        shift = vb - cb;
    if (shift != 0) {
        content->anchoredPosition.y += shift;
        _velocity = 0;
    }
}

float ScrollView::LocalY(Vec2 screen) const { return View().ScreenToLocal(screen).y; }

void ScrollView::OnInitializePotentialDrag(PointerEvent& ev) {
    if (!ev.IsPrimary()) return;
    _velocity = 0;
}

void ScrollView::OnBeginDrag(PointerEvent& ev) {
    if (!ev.IsPrimary() || !content) return;
    _dragging = true;
    _dragStartLocal = LocalY(ev.position);
    _contentStart = content->anchoredPosition.y;
    _previousContentY = _contentStart;
}

void ScrollView::OnDrag(PointerEvent& ev) {
    if (!_dragging || !ev.IsPrimary() || !content || !vertical) return;
    // Computed from the drag's start instead of summed per event, so clamped or rounded steps do
    // not accumulate.
    content->anchoredPosition.y = _contentStart + (LocalY(ev.position) - _dragStartLocal);
    Clamp();
}

void ScrollView::OnEndDrag(PointerEvent& ev) {
    if (!ev.IsPrimary()) return;
    _dragging = false;
}

void ScrollView::OnScroll(PointerEvent& ev) {
    if (!content || !vertical) return;
    _velocity = 0;
    content->anchoredPosition.y -= ev.scrollDelta.y * scrollSensitivity;
    Clamp();
}

void ScrollView::OnDisable() {
    _dragging = false;
    _velocity = 0;
}

void ScrollView::Update(float dt) {
    if (!content) return;
    if (_dragging) {
        if (dt > 0) {
            const float v = (content->anchoredPosition.y - _previousContentY) / dt;
            _velocity = _velocity * 0.5f + v * 0.5f;  // smoothed like a finger feels
        }
    } else if (inertia && _velocity != 0 && dt > 0) {
        content->anchoredPosition.y += _velocity * dt;
        // Raising to dt keeps the decay independent of frame rate: at 0.135, a speed of 1000 is
        // 135 after one second.
        _velocity *= std::pow(decelerationRate, dt);
        if (std::fabs(_velocity) < 1.0f) _velocity = 0;
    }
    // Runs on idle frames too, so a resized content or viewport is corrected without any input.
    Clamp();
    _previousContentY = content->anchoredPosition.y;
}

}  // namespace keelwright

/*
 * Scrolls its own content and passes the gesture to the nearest enclosing view of the same type
 * once it is at its end. One pointer holds the drag from OnBeginDrag until OnEndDrag or OnDisable,
 * and other pointers are ignored meanwhile. The parent runs the same code, so it can hand the drag
 * on in turn.
 */
#include "ui/ChainedScrollRect.h"

namespace keelwright {

ChainedScrollRect* ChainedScrollRect::ParentScroll() const {
    for (Node* n = GetNode().Parent(); n; n = n->Parent())
        if (auto* s = n->GetComponent<ChainedScrollRect>()) return s;
    return nullptr;
}

ChainedScrollRect* ChainedScrollRect::ParentDrag() const {
    auto n = _parentDrag.lock();
    return n && !n->Destroyed() ? n->GetComponent<ChainedScrollRect>() : nullptr;
}

bool ChainedScrollRect::CanDrag(float delta) const {
    if (Overflow() <= 0.5f || delta == 0) return false;
    const float v = VerticalNormalizedPosition();
    // The margins treat a view almost at its end as being there: at 0.001 it refuses an upward
    // drag but still accepts a downward one.
    return delta > 0 ? v > 0.002f : v < 0.998f;
}

void ChainedScrollRect::OnBeginDrag(PointerEvent& ev) {
    if (!ev.IsPrimary() || _dragEvent) return;
    _dragEvent = ev.pointerId;
    ScrollView::OnBeginDrag(ev);
}

void ChainedScrollRect::OnDrag(PointerEvent& ev) {
    if (!_dragEvent || *_dragEvent != ev.pointerId) return;
    if (!_parentDrag.expired()) {
        if (auto* p = ParentDrag()) p->OnDrag(ev);
        return;
    }
    const float up = -ev.delta.y;  // screen y runs down
    ChainedScrollRect* parent = ParentScroll();
    // A purely sideways move must not trigger a handover, and CanDrag returns false for 0, hence
    // the separate test.
    if (up == 0 || CanDrag(up) || !parent || !parent->ActiveAndEnabled()) {
        ScrollView::OnDrag(ev);
        return;
    }
    // This view's drag ends before the parent's begins, so the two never follow the finger
    // together. The parent needs its own OnBeginDrag because its OnDrag ignores a pointer it has
    // not recorded.
    ScrollView::OnEndDrag(ev);
    StopMovement();
    _parentDrag = parent->GetNode().weak_from_this();
    parent->OnInitializePotentialDrag(ev);
    parent->OnBeginDrag(ev);
}

void ChainedScrollRect::OnEndDrag(PointerEvent& ev) {
    if (!_dragEvent || *_dragEvent != ev.pointerId) return;
    if (!_parentDrag.expired()) {
        if (auto* p = ParentDrag()) p->OnEndDrag(ev);
    } else {
        ScrollView::OnEndDrag(ev);
    }
    _parentDrag.reset();
    _dragEvent.reset();
}

void ChainedScrollRect::OnScroll(PointerEvent& ev) {
    ChainedScrollRect* parent = ParentScroll();
    if (!CanDrag(-ev.scrollDelta.y) && parent && parent->ActiveAndEnabled()) {
        parent->OnScroll(ev);
        return;
    }
    ScrollView::OnScroll(ev);
}

// Ends the parent's borrowed drag too; otherwise its recorded pointer would stay set and block its
// next drag. The made-up event needs the pointer id because the parent's OnEndDrag compares it.
void ChainedScrollRect::OnDisable() {
    if (auto* p = ParentDrag(); p && p->ActiveAndEnabled()) {
        PointerEvent ev;
        ev.pointerId = _dragEvent.value_or(-1);
        p->OnEndDrag(ev);
    }
    _parentDrag.reset();
    _dragEvent.reset();
    ScrollView::OnDisable();
}

}  // namespace keelwright

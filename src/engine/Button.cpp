/*
 * Turns pointer events into pressed and hovered flags, and those into a tint on the target
 * graphic. The handlers tint at once; Update tints again, which picks up changes to interactable
 * or to a parent group that no pointer event reports. Clicks run the listeners only while the
 * button is interactable.
 */
#include "engine/Button.h"

namespace keelwright {

void Button::Awake() {
    if (!targetGraphic) targetGraphic = GetNode().GetComponent<Graphic>();
}

bool Button::IsInteractable() const {
    if (!interactable) return false;
    // Starts at the button's own node and climbs to the root; one enabled group that forbids
    // interaction is enough to block it.
    for (const Node* n = &GetNode(); n; n = n->Parent())
        if (auto* g = n->GetComponent<CanvasGroup>(); g && g->Enabled() && !g->interactable) return false;
    return true;
}

Button::State Button::CurrentState() const {
    if (!IsInteractable()) return State::Disabled;
    if (_pressed) return State::Pressed;
    if (_hovered) return State::Highlighted;
    return State::Normal;
}

void Button::ApplyTint() {
    if (!targetGraphic) return;
    switch (CurrentState()) {
        case State::Normal: targetGraphic->stateTint = colors.normal; break;
        case State::Highlighted: targetGraphic->stateTint = colors.highlighted; break;
        case State::Pressed: targetGraphic->stateTint = colors.pressed; break;
        case State::Selected: targetGraphic->stateTint = colors.selected; break;
        case State::Disabled: targetGraphic->stateTint = colors.disabled; break;
    }
}

void Button::OnDisable() {
    // Cleared so that a button disabled while held does not come back looking pressed.
    _hovered = _pressed = false;
    ApplyTint();
}

void Button::OnPointerDown(PointerEvent& ev) {
    if (!ev.IsPrimary()) return;
    _pressed = true;
    ApplyTint();
}

void Button::OnPointerUp(PointerEvent& ev) {
    if (!ev.IsPrimary()) return;
    _pressed = false;
    ApplyTint();
}

void Button::OnPointerEnter(PointerEvent& ev) {
    if (!ev.IsMouse()) return;
    _hovered = true;
    ApplyTint();
}

void Button::OnPointerExit(PointerEvent&) {
    _hovered = false;
    ApplyTint();
}

void Button::OnPointerClick(PointerEvent& ev) {
    if (!ev.IsPrimary() || !IsInteractable()) return;
    // Listeners may destroy this button (a dialog closing itself): work on a copy.
    auto listeners = onClick;
    for (auto& f : listeners)
        if (f) f();
}

}  // namespace keelwright

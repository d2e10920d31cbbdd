#pragma once

#include <functional>

#include "engine/Input.h"

namespace keelwright {

// Forwards the pointer events of one board to its screen. Down, click and begin-drag come only for
// the primary button; drag and drop for any pointer; enter and exit only for the mouse, so touches
// never hover.
class GridInput : public Component {
public:
    std::function<void()> Click;
    std::function<void(PointerEvent&)> ClickWithPointer;
    std::function<void(PointerEvent&)> Down;
    std::function<void(PointerEvent&)> Begin;
    std::function<void(PointerEvent&)> Move;
    std::function<void(PointerEvent&)> Drop;
    std::function<void()> Enter;
    std::function<void()> Exit;

    unsigned HandledPointerEvents() const override {
        return PointerDown | PointerClick | PointerBeginDrag | PointerDrag | PointerEndDrag | PointerEnter | PointerExit;
    }
    void OnPointerDown(PointerEvent& ev) override {
        if (ev.IsPrimary() && Down) Down(ev);
    }
    void OnPointerClick(PointerEvent& ev) override {
        if (!ev.IsPrimary()) return;
        auto click = Click;
        auto withPointer = ClickWithPointer;
        if (click) click();
        if (withPointer) withPointer(ev);
    }
    void OnBeginDrag(PointerEvent& ev) override {
        if (ev.IsPrimary() && Begin) Begin(ev);
    }
    void OnDrag(PointerEvent& ev) override {
        if (Move) Move(ev);
    }
    void OnEndDrag(PointerEvent& ev) override {
        if (Drop) Drop(ev);
    }
    void OnPointerEnter(PointerEvent& ev) override {
        if (ev.IsMouse() && Enter) Enter();
    }
    void OnPointerExit(PointerEvent& ev) override {
        if (ev.IsMouse() && Exit) Exit();
    }
};

}  // namespace keelwright

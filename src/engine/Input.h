#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Geometry.h"
#include "engine/Node.h"

namespace keelwright {

// One pointer's state, passed to every handler. Mouse pointers have negative ids (-1 left,
// -2 right, -3 middle); touches count from 0.
struct PointerEvent {
    int pointerId = -1;
    int button = 0;  // 0 primary, 1 secondary, 2 middle
    Vec2 position;
    Vec2 delta;
    Vec2 pressPosition;
    Vec2 scrollDelta;
    bool dragging = false;
    bool eligibleForClick = false;
    bool useDragThreshold = true;
    int clickCount = 0;

    bool IsMouse() const { return pointerId < 0; }
    bool IsPrimary() const { return button == 0; }
    Node* PointerPress() const { return Live(pointerPress); }
    Node* PointerDrag() const { return Live(pointerDrag); }
    Node* PointerEnter() const { return Live(pointerEnter); }

    std::weak_ptr<Node> pointerPress;
    std::weak_ptr<Node> pointerDrag;
    std::weak_ptr<Node> pointerEnter;

private:
    static Node* Live(const std::weak_ptr<Node>& w) {
        auto p = w.lock();
        return p && !p->Destroyed() ? p.get() : nullptr;
    }
};

// Receives typed text and editing keys while selected (text fields).
class ITextInputTarget {
public:
    virtual ~ITextInputTarget() = default;
    virtual void OnTextInput(const std::string& utf8) = 0;
    enum class Key { Backspace, Enter, Left, Right, Home, End, Delete };
    virtual void OnKey(Key key) = 0;
    virtual void OnSelect() {}
    virtual void OnDeselect() {}
};

// Finds what is under a pointer and sends it down, click, drag and hover events. The topmost
// raycast target wins; clipping, inactive nodes and groups that do not block raycasts are honoured.
class EventSystem {
public:
    static constexpr float DragThreshold = 10.0f;  // screen pixels

    // The trees to hit, back to front.
    std::function<std::vector<Node*>()> roots;

    void PointerDown(int pointerId, int button, Vec2 position);
    void PointerMove(int pointerId, Vec2 position);
    void PointerUp(int pointerId, int button, Vec2 position);
    void Wheel(Vec2 position, Vec2 delta);
    void Text(const std::string& utf8);
    void Key(ITextInputTarget::Key key);
    // Escape (or a phone's back button): the screen showing takes it once in the frame it came.
    void Back() { _back = true; }
    bool TakeBack() { return std::exchange(_back, false); }
    // Forgets a back press no screen took (the engine calls it once the frame's updates ran).
    void ForgetBack() { _back = false; }
    // Ends drags and hovers whose targets are gone.
    void Clear();

    Node* Raycast(Vec2 screen) const;
    // The nearest node from `start` upward with an active component answering `kind`.
    static Node* FindHandler(Node* start, unsigned kind);
    // Sends `kind` to every answering component of `target`; false when none answered.
    static bool Execute(Node* target, unsigned kind, PointerEvent& ev);

    Node* Selected() const;
    void Select(Node* node);

    // The process's event system (the engine feeds it).
    static EventSystem& Current();

private:
    PointerEvent& State(int pointerId);
    void UpdateHover(PointerEvent& ev, Node* hit);
    std::map<int, PointerEvent> _pointers;
    std::weak_ptr<Node> _selected;
    bool _back = false;
};

}  // namespace keelwright

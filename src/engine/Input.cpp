/*
 * Turns raw pointer, wheel and key input into events on the node tree. A raycast finds the topmost
 * node under the point, FindHandler climbs from there to the nearest ancestor that answers the
 * event, and Execute delivers it to that node's components. Each pointer id keeps a state that
 * links press, drag, hover and release across calls. Handlers may destroy nodes, so that state
 * holds weak references which are read again after events are sent. Typed text and keys skip the
 * raycast and go to the selected node.
 */
#include "engine/Input.h"

#include "engine/Graphics.h"

namespace keelwright {

namespace {

// Walks in drawing order and lets each later hit overwrite `best`, so the last drawn wins. With
// overlapping children A then B on a panel, `best` goes from panel to A to B.
void RaycastNode(Node& n, Vec2 p, Node*& best) {
    if (!n.ActiveSelf() || n.Destroyed()) return;
    // Needs its own pass before the hit tests: a blocking group may come after a graphic in the
    // component list and must still rule out the node and its subtree.
    for (const auto& c : n.Components()) {
        if (!c->Enabled()) continue;
        if (auto* g = dynamic_cast<CanvasGroup*>(c.get()))
            if (!g->blocksRaycasts) return;
    }
    bool clipsChildren = false;
    for (const auto& c : n.Components()) {
        if (!c->Enabled()) continue;
        if (auto* g = dynamic_cast<Graphic*>(c.get())) {
            if (g->raycastTarget && g->HitTest(p)) best = &n;
        } else if (dynamic_cast<RectMask*>(c.get())) {
            clipsChildren = true;
        }
    }
    // The mask cuts off only the children; the node's own graphic has been tested by now.
    if (clipsChildren && !n.ScreenRect().Contains(p)) return;
    for (const auto& k : n.Children()) RaycastNode(*k, p, best);
}

}  // namespace

EventSystem& EventSystem::Current() {
    static EventSystem system;
    return system;
}

Node* EventSystem::Raycast(Vec2 screen) const {
    Node* best = nullptr;
    if (roots)
        for (Node* r : roots()) RaycastNode(*r, screen, best);
    return best;
}

// `kind` is tested as a bit mask. A destroyed node on the way up ends the search, even if a live
// ancestor could answer.
Node* EventSystem::FindHandler(Node* start, unsigned kind) {
    for (Node* n = start; n; n = n->Parent()) {
        if (n->Destroyed()) return nullptr;
        for (const auto& c : n->Components())
            if ((c->HandledPointerEvents() & kind) && c->ActiveAndEnabled()) return n;
    }
    return nullptr;
}

bool EventSystem::Execute(Node* target, unsigned kind, PointerEvent& ev) {
    if (!target || target->Destroyed()) return false;
    // Keeps the node's memory alive while its handlers run, as one of them may release the last
    // other reference.
    Node::Ptr keep = target->shared_from_this();
    bool any = false;
    // Indexes: a handler may add components; a destroyed node stops the walk.
    for (size_t i = 0; i < target->Components().size() && !target->Destroyed(); ++i) {
        Component* c = target->Components()[i].get();
        if (!(c->HandledPointerEvents() & kind) || !c->ActiveAndEnabled()) continue;
        any = true;
        switch (kind) {
            // The qualified names are needed because the class has methods called PointerDown and
            // PointerUp that hide the event constants.
            case ::keelwright::PointerDown: c->OnPointerDown(ev); break;
            case ::keelwright::PointerUp: c->OnPointerUp(ev); break;
            case PointerClick: c->OnPointerClick(ev); break;
            case PointerPotentialDrag: c->OnInitializePotentialDrag(ev); break;
            case PointerBeginDrag: c->OnBeginDrag(ev); break;
            case PointerDrag: c->OnDrag(ev); break;
            case PointerEndDrag: c->OnEndDrag(ev); break;
            case PointerEnter: c->OnPointerEnter(ev); break;
            case PointerExit: c->OnPointerExit(ev); break;
            case PointerScroll: c->OnScroll(ev); break;
            default: break;
        }
    }
    return any;
}

// Creates the state on first use. References to map entries survive later insertions, so callers
// can hold one while handlers run.
PointerEvent& EventSystem::State(int pointerId) {
    auto it = _pointers.find(pointerId);
    if (it == _pointers.end()) {
        it = _pointers.emplace(pointerId, PointerEvent{}).first;
        it->second.pointerId = pointerId;
    }
    return it->second;
}

// Moving from an icon to a label in the same row exits the icon and enters the label; the row, a
// common ancestor, gets neither event. With nothing hit, the whole old chain is exited.
void EventSystem::UpdateHover(PointerEvent& ev, Node* hit) {
    if (!ev.IsMouse()) return;  // touches never hover
    Node* old = ev.PointerEnter();
    if (old == hit) return;
    // Exit the old chain up to the common ancestor, enter the new one below it.
    auto isAncestor = [](Node* a, Node* of) {
        for (Node* n = of; n; n = n->Parent())
            if (n == a) return true;
        return false;
    };
    for (Node* n = old; n && !isAncestor(n, hit); n = n->Parent()) Execute(n, PointerExit, ev);
    std::vector<Node*> chain;
    for (Node* n = hit; n && !isAncestor(n, old); n = n->Parent()) chain.push_back(n);
    // Set between the two walks: exit handlers still see the old node in the event, enter handlers
    // see the new one. The chain was gathered from the inside out, so it is entered in reverse,
    // outermost first.
    ev.pointerEnter = hit ? hit->weak_from_this() : std::weak_ptr<Node>{};
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) Execute(*it, PointerEnter, ev);
}

void EventSystem::PointerDown(int pointerId, int button, Vec2 position) {
    PointerEvent& ev = State(pointerId);
    ev.button = button;
    ev.delta = position - ev.position;
    ev.position = position;
    ev.pressPosition = position;
    ev.dragging = false;
    ev.eligibleForClick = true;
    ev.useDragThreshold = true;
    Node* hit = Raycast(position);
    UpdateHover(ev, hit);

    // A press on anything but the selected text field takes the keyboard focus away.
    Node* sel = Selected();
    if (sel) {
        bool inside = false;
        // Climbs from the hit so that a press on a child of the selected node keeps the selection.
        for (Node* n = hit; n; n = n->Parent())
            if (n == sel) inside = true;
        if (!inside) Select(nullptr);
    }

    // When no node answers the press, the nearest click handler is remembered instead, so a node
    // that handles only clicks can still be clicked on release.
    Node* press = FindHandler(hit, ::keelwright::PointerDown);
    if (press)
        Execute(press, ::keelwright::PointerDown, ev);
    else
        press = FindHandler(hit, PointerClick);
    ev.pointerPress = press ? press->weak_from_this() : std::weak_ptr<Node>{};
    // Looked up apart from the press, so a button inside a list can take the press while the list
    // takes the drag.
    Node* drag = FindHandler(hit, PointerDrag);
    ev.pointerDrag = drag ? drag->weak_from_this() : std::weak_ptr<Node>{};
    if (drag) Execute(drag, PointerPotentialDrag, ev);
}

void EventSystem::PointerMove(int pointerId, Vec2 position) {
    PointerEvent& ev = State(pointerId);
    ev.delta = position - ev.position;
    ev.position = position;
    if (ev.IsMouse()) UpdateHover(ev, Raycast(position));
    Node* drag = ev.PointerDrag();
    if (!drag) return;
    if (!ev.dragging) {
        // Measured from the press position, not the last move, so a slow drag adds up. A press at
        // (100, 100) moved to (106, 108) is exactly 10 away and starts the drag.
        const bool past = !ev.useDragThreshold || (position - ev.pressPosition).Length() >= DragThreshold;
        if (!past) return;
        Execute(drag, PointerBeginDrag, ev);
        ev.dragging = true;
        // A gesture that became a drag is no click, even on a target that takes both.
        ev.eligibleForClick = false;
        // A drag that starts cancels the press of another target (a button inside a list).
        Node* press = ev.PointerPress();
        if (press && press != ev.PointerDrag()) {
            Execute(press, ::keelwright::PointerUp, ev);
            ev.eligibleForClick = false;
            ev.pointerPress.reset();
        }
        // Read again because the begin and release handlers may have destroyed the target. If it
        // lives, this same move also delivers its first drag event.
        drag = ev.PointerDrag();
        if (!drag) return;
    }
    Execute(drag, PointerDrag, ev);
}

// Order matters: the release comes first, then the click, the end of the drag, and last the hover.
void EventSystem::PointerUp(int pointerId, int button, Vec2 position) {
    PointerEvent& ev = State(pointerId);
    ev.button = button;
    ev.delta = position - ev.position;
    ev.position = position;
    Node* hit = Raycast(position);
    Node* press = ev.PointerPress();
    if (press) Execute(press, ::keelwright::PointerUp, ev);
    Node* clickTarget = FindHandler(hit, PointerClick);
    // Read again since the release handler may have destroyed the node. Both sides are handlers
    // rather than raw hits, so pressing a button's icon and releasing on its label still clicks
    // the button.
    press = ev.PointerPress();
    if (press && ev.eligibleForClick && press == clickTarget) {
        ++ev.clickCount;
        Execute(press, PointerClick, ev);
    }
    if (ev.dragging) {
        if (Node* drag = ev.PointerDrag()) Execute(drag, PointerEndDrag, ev);
    }
    ev.dragging = false;
    ev.eligibleForClick = false;
    ev.pointerPress.reset();
    ev.pointerDrag.reset();
    if (!ev.IsMouse()) {
        // A lifted finger leaves nothing behind.
        _pointers.erase(pointerId);
    } else {
        // Casts again, because the handlers above may have changed what lies under the mouse.
        UpdateHover(ev, Raycast(position));
    }
}

void EventSystem::Wheel(Vec2 position, Vec2 delta) {
    PointerEvent& ev = State(-1);
    ev.position = position;
    ev.scrollDelta = delta;
    Node* target = FindHandler(Raycast(position), PointerScroll);
    if (target) Execute(target, PointerScroll, ev);
    // The state outlives this call, so the scroll amount is cleared to keep it out of later
    // events.
    ev.scrollDelta = {};
}

Node* EventSystem::Selected() const {
    auto p = _selected.lock();
    return p && !p->Destroyed() ? p.get() : nullptr;
}

// The old node is told before the reference changes and the new one after, so Selected() already
// returns the new node inside OnSelect. Selecting the current node again sends nothing.
void EventSystem::Select(Node* node) {
    Node* old = Selected();
    if (old == node) return;
    if (old)
        for (const auto& c : old->Components())
            if (auto* t = dynamic_cast<ITextInputTarget*>(c.get())) t->OnDeselect();
    _selected = node ? node->weak_from_this() : std::weak_ptr<Node>{};
    if (node)
        for (const auto& c : node->Components())
            if (auto* t = dynamic_cast<ITextInputTarget*>(c.get())) t->OnSelect();
}

// Without a live selected node the text is dropped.
void EventSystem::Text(const std::string& utf8) {
    if (Node* n = Selected())
        for (const auto& c : n->Components())
            if (auto* t = dynamic_cast<ITextInputTarget*>(c.get())) t->OnTextInput(utf8);
}

void EventSystem::Key(ITextInputTarget::Key key) {
    if (Node* n = Selected())
        for (const auto& c : n->Components())
            if (auto* t = dynamic_cast<ITextInputTarget*>(c.get())) t->OnKey(key);
}

// Running drags get their end event before all pointer states are dropped; the selection stays.
// The next event of any pointer starts from a fresh state.
void EventSystem::Clear() {
    for (auto& [id, ev] : _pointers) {
        if (ev.dragging)
            if (Node* d = ev.PointerDrag()) Execute(d, PointerEndDrag, ev);
        ev.dragging = false;
        ev.pointerPress.reset();
        ev.pointerDrag.reset();
    }
    _pointers.clear();
}

}  // namespace keelwright

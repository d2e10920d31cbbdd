/*
 * Implements the interface tree: ownership, activation, layout and the per-frame update. A parent
 * owns its children through shared pointers while _parent is a plain back pointer, so SetParent
 * and SetSiblingIndex hold a shared pointer to the node while it is out of the list. Layout is
 * computed on demand through the parents with nothing cached, so a changed anchor or size shows in
 * the next query. Destruction has two steps: Destroy detaches and marks the subtree, and
 * CollectDestroyed later frees its components.
 */
#include "engine/Node.h"

#include <algorithm>

namespace keelwright {

void Component::SetEnabled(bool on) {
    if (_enabled == on) return;
    _enabled = on;
    // Before Attach there is no node, so the flag is only stored, and Attach calls OnEnable later
    // if it applies.
    if (_node && _node->ActiveInHierarchy() && !_node->Destroyed()) {
        if (on)
            OnEnable();
        else
            OnDisable();
    }
}

bool Component::ActiveAndEnabled() const {
    return _enabled && _node && !_node->Destroyed() && _node->ActiveInHierarchy();
}

Node::Ptr Node::Create(std::string name, Node* parent) {
    Ptr n(new Node(std::move(name)));
    if (parent) n->SetParent(parent);
    return n;
}

Node::~Node() {
    // Components go first (they may look at their node), children after.
    _components.clear();
    for (auto& c : _children) c->_parent = nullptr;
}

void Node::SetParent(Node* parent, int index) {
    Ptr self = shared_from_this();
    if (_parent) {
        auto& sib = _parent->_children;
        sib.erase(std::find(sib.begin(), sib.end(), self));
    }
    _parent = parent;
    if (parent) {
        auto& sib = parent->_children;
        // The index counts after the removal: in A, B, C, moving A to index 1 under the same
        // parent gives B, A, C. Out-of-range values append.
        if (index < 0 || index > static_cast<int>(sib.size())) index = static_cast<int>(sib.size());
        sib.insert(sib.begin() + index, self);
    }
}

int Node::SiblingIndex() const {
    if (!_parent) return 0;
    const auto& sib = _parent->_children;
    for (size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == this) return static_cast<int>(i);
    return 0;
}

void Node::SetSiblingIndex(int index) {
    if (!_parent) return;
    Node* p = _parent;
    auto& sib = p->_children;
    index = std::clamp(index, 0, static_cast<int>(sib.size()) - 1);
    Ptr self = shared_from_this();
    sib.erase(sib.begin() + SiblingIndex());
    sib.insert(sib.begin() + index, self);
}

Node* Node::Find(std::string_view name) const {
    for (const auto& c : _children) {
        if (c->_name == name) return c.get();
        // A whole branch is searched before the next sibling, so a deep match under the first
        // child beats a direct second child.
        if (Node* n = c->Find(name)) return n;
    }
    return nullptr;
}

Node* Node::FindPath(std::string_view path) const {
    const Node* at = this;
    while (!path.empty() && at) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Node* next = nullptr;
        // Follows only the first child with a matching name; a later sibling of the same name is
        // not tried if the rest of the path fails.
        for (const auto& c : at->_children)
            if (c->_name == part) {
                next = c.get();
                break;
            }
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Node*>(at);
}

void Node::MarkDestroyed() {
    if (_destroyed) return;
    // Children are marked first, so a component's OnDestroy sees its descendants already destroyed
    // but its own node not yet.
    for (auto& c : _children) c->MarkDestroyed();
    for (auto& c : _components) c->OnDestroy();
    _destroyed = true;
}

void Node::Destroy() {
    if (_destroyed) return;
    // Detaching drops the parent's pointer, which may be the last one.
    Ptr keep = shared_from_this();
    MarkDestroyed();
    if (_parent) SetParent(nullptr);
    // The components are released at the end of the frame: one of them may be running right now
    // (a button whose click closes its own dialog).
    Graveyard().push_back(keep);
}

std::vector<Node::Ptr>& Node::Graveyard() {
    static std::vector<Ptr> dead;
    return dead;
}

void Node::CollectDestroyed() {
    auto& dead = Graveyard();
    while (!dead.empty()) {
        std::vector<Ptr> batch;
        // Component destructors may destroy further nodes; swapping the list out keeps the vector
        // being walked stable, and the outer loop picks those up.
        batch.swap(dead);
        for (auto& n : batch) {
            n->ForEachDescendant([](Node& d) { d._components.clear(); });
            n->_components.clear();
        }
    }
}

bool Node::ActiveInHierarchy() const {
    for (const Node* n = this; n; n = n->_parent)
        if (!n->_active) return false;
    return true;
}

void Node::NotifyActive(bool on) {
    for (auto& c : _components)
        if (c->Enabled()) {
            if (on)
                c->OnEnable();
            else
                c->OnDisable();
        }
    // A child switched off itself was inactive before and stays so, hence it gets no call.
    for (auto& c : _children)
        if (c->_active) c->NotifyActive(on);
}

void Node::SetActive(bool on) {
    if (_active == on) return;
    const bool parentActive = !_parent || _parent->ActiveInHierarchy();
    _active = on;
    // Under an inactive ancestor the effective state does not change, so only the flag is stored.
    if (parentActive && !_destroyed) NotifyActive(on);
}

Vec2 Node::Size() const {
    const Rect r = LocalRect();
    return {r.w, r.h};
}

Rect Node::LocalRect() const {
    if (!_parent) return {0, 0, _rootSize.x, _rootSize.y};
    const Vec2 ps = _parent->Size();
    // With a parent 800 wide, anchors 0 to 1 and sizeDelta.x -20 give a width of 780; equal
    // anchors give sizeDelta.x itself.
    const Vec2 size{(anchorMax.x - anchorMin.x) * ps.x + sizeDelta.x, (anchorMax.y - anchorMin.y) * ps.y + sizeDelta.y};
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Affine Node::LocalToRoot() const {
    if (!_parent) return {};
    const Rect pr = _parent->LocalRect();
    const Vec2 aMin{pr.x + anchorMin.x * pr.w, pr.y + anchorMin.y * pr.h};
    const Vec2 aMax{pr.x + anchorMax.x * pr.w, pr.y + anchorMax.y * pr.h};
    // Centre anchors in an 800 by 600 root with anchoredPosition (10, 0) put the pivot at (410,
    // 300).
    const Vec2 pivotPos{aMin.x + (aMax.x - aMin.x) * pivot.x + anchoredPosition.x,
                        aMin.y + (aMax.y - aMin.y) * pivot.y + anchoredPosition.y};
    return _parent->LocalToRoot() * Affine::Trs(pivotPos, rotation, {localScale.x, localScale.y});
}

Affine Node::LocalToScreen() const {
    const Node* root = this;
    while (root->_parent) root = root->_parent;
    const Affine flip{1, 0, 0, -1, 0, root->_rootSize.y};
    return flip * LocalToRoot();
}

Vec2 Node::ScreenToLocal(Vec2 screen) const { return LocalToScreen().Inverse().Apply(screen); }

Rect Node::ScreenRect() const {
    const Affine m = LocalToScreen();
    const Rect r = LocalRect();
    const Vec2 p[4] = {m.Apply({r.x, r.y}), m.Apply({r.XMax(), r.y}), m.Apply({r.x, r.YMax()}), m.Apply({r.XMax(), r.YMax()})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const auto& q : p) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

void Node::StretchToParent() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    anchoredPosition = {0, 0};
}

void Node::Attach(std::unique_ptr<Component> c) {
    c->_node = this;
    Component* raw = c.get();
    // Stored before Awake, so Awake can find it through GetComponent; raw stays valid even if
    // Awake adds components and the vector grows.
    _components.push_back(std::move(c));
    raw->Awake();
    if (raw->ActiveAndEnabled()) raw->OnEnable();
}

void Node::UpdateTree(float dt) {
    if (!_active || _destroyed) return;
    Ptr keep = shared_from_this();
    // Indexes, not iterators: components may be added during an update.
    for (size_t i = 0; i < _components.size() && !_destroyed; ++i) {
        Component* c = _components[i].get();
        if (!c->Enabled()) continue;
        if (!c->_started) {
            c->_started = true;
            c->Start();
            if (_destroyed || i >= _components.size()) break;
        }
        c->Update(dt);
    }
    if (_destroyed) return;
    std::vector<Ptr> kids = _children;  // children may be destroyed or added while updating
    // A child moved away or destroyed by an earlier sibling no longer has this parent and is
    // skipped.
    for (auto& k : kids)
        if (k->_parent == this) k->UpdateTree(dt);
}

}  // namespace keelwright

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/Geometry.h"

namespace keelwright {

class Node;
struct PointerEvent;

// What a component answers among the pointer events (a bit per kind).
enum PointerMask : unsigned {
    PointerNone = 0,
    PointerDown = 1u << 0,
    PointerUp = 1u << 1,
    PointerClick = 1u << 2,
    PointerPotentialDrag = 1u << 3,
    PointerBeginDrag = 1u << 4,
    PointerDrag = 1u << 5,
    PointerEndDrag = 1u << 6,
    PointerEnter = 1u << 7,
    PointerExit = 1u << 8,
    PointerScroll = 1u << 9,
};

// Behaviour attached to a node. The node owns its components; they live and die with it.
class Component {
public:
    virtual ~Component() = default;
    Node& GetNode() const { return *_node; }
    bool Enabled() const { return _enabled; }
    void SetEnabled(bool on);
    // True while the component is enabled and its node is active in the tree.
    bool ActiveAndEnabled() const;

    virtual void Awake() {}
    virtual void Start() {}
    // Once a frame; `dt` is the frame's unscaled time step in seconds.
    virtual void Update(float dt) { (void)dt; }
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    virtual unsigned HandledPointerEvents() const { return PointerNone; }
    virtual void OnPointerDown(PointerEvent&) {}
    virtual void OnPointerUp(PointerEvent&) {}
    virtual void OnPointerClick(PointerEvent&) {}
    virtual void OnInitializePotentialDrag(PointerEvent&) {}
    virtual void OnBeginDrag(PointerEvent&) {}
    virtual void OnDrag(PointerEvent&) {}
    virtual void OnEndDrag(PointerEvent&) {}
    virtual void OnPointerEnter(PointerEvent&) {}
    virtual void OnPointerExit(PointerEvent&) {}
    virtual void OnScroll(PointerEvent&) {}

private:
    friend class Node;
    Node* _node = nullptr;
    bool _enabled = true;
    bool _started = false;
};

// A node of the interface tree: a named rectangle with anchors, pivot, position, size, scale and
// rotation in a y-up local space, children in draw order, and components.
class Node : public std::enable_shared_from_this<Node> {
public:
    using Ptr = std::shared_ptr<Node>;

    static Ptr Create(std::string name, Node* parent = nullptr);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    // Tree.
    Node* Parent() const { return _parent; }
    const std::vector<Ptr>& Children() const { return _children; }
    void SetParent(Node* parent, int index = -1);
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    // Depth-first search for a descendant (not itself) with this name; inactive ones included.
    Node* Find(std::string_view name) const;
    // Direct path like "Dialog/Title".
    Node* FindPath(std::string_view path) const;
    template <class F>
    void ForEachDescendant(F&& f) const {
        for (const auto& c : _children) {
            f(*c);
            c->ForEachDescendant(f);
        }
    }

    // Lifetime: Destroy detaches the node from the tree, tells its components, and marks it and its
    // subtree destroyed. The memory lives on while anyone holds a pointer, so callers that kept a
    // shared pointer (or a weak one, through Alive) can still ask; a raw pointer is good only
    // until the end of the frame.
    void Destroy();
    bool Destroyed() const { return _destroyed; }
    static bool Alive(const std::weak_ptr<Node>& n) {
        auto p = n.lock();
        return p && !p->_destroyed;
    }

    // Releases the components of nodes destroyed since the last call (the engine calls it once a frame).
    static void CollectDestroyed();

    bool ActiveSelf() const { return _active; }
    bool ActiveInHierarchy() const;
    void SetActive(bool on);

    // Rectangle transform.
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 sizeDelta{100.0f, 100.0f};
    Vec3 localScale{};
    float rotation = 0.0f;  // degrees, counter-clockwise

    // The rectangle in its own local space (pivot at the origin).
    Rect LocalRect() const;
    Vec2 Size() const;
    // Maps local points to the space of the root of its tree (y up).
    Affine LocalToRoot() const;
    // Maps local points to screen pixels (y down), through the canvas at the root.
    Affine LocalToScreen() const;
    Vec2 ScreenToLocal(Vec2 screen) const;
    Vec2 LocalToScreenPoint(Vec2 local) const { return LocalToScreen().Apply(local); }
    // Axis-aligned screen bounds of the rectangle.
    Rect ScreenRect() const;
    // Stretches over the parent with zero margins.
    void StretchToParent();

    // Components.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }
    template <class T>
    T* GetComponent() const {
        for (const auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Node* n = this; n; n = n->_parent)
            if (auto* t = n->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

    // Runs Start (once) and Update of the active components of this subtree, with the frame's step.
    void UpdateTree(float dt);

    // The root canvas uses this as its screen size; other nodes take their parent's rectangle.
    void SetRootSize(Vec2 size) { _rootSize = size; }
    bool IsRoot() const { return _parent == nullptr; }

private:
    explicit Node(std::string name) : _name(std::move(name)) {}
    void Attach(std::unique_ptr<Component> c);
    void MarkDestroyed();
    static std::vector<Ptr>& Graveyard();
    void NotifyActive(bool wasActive);

    std::string _name;
    Node* _parent = nullptr;
    std::vector<Ptr> _children;
    std::vector<std::unique_ptr<Component>> _components;
    bool _active = true;
    bool _destroyed = false;
    Vec2 _rootSize{};
};

}  // namespace keelwright

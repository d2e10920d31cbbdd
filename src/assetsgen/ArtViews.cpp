/*
 * Puts the animation models on screen as scene nodes. Each view first lets its model (particle
 * layer, vessel motion, cell fire or water) advance or take its shape for the current time, then
 * copies the result into image nodes. Vessels and fires round angles, strengths and positions to
 * coarse steps before drawing, so that cached renderings can be reused. Views keep plain pointers
 * to child nodes, which stay alive through their parent.
 */
#include "assetsgen/ArtViews.h"

#include <algorithm>
#include <cmath>

#include "assetsgen/SpriteFactory.h"
#include "core/Clock.h"

namespace keelwright {

namespace {

// Pointer hits are switched off, so these decorations do not block what lies under them.
Node::Ptr ChildImage(Node& parent, const std::string& name, const SpritePtr& sprite, Color color) {
    Node::Ptr n = Node::Create(name, &parent);
    auto& img = n->AddComponent<Image>();
    img.sprite = sprite;
    img.color = color;
    img.raycastTarget = false;
    return n;
}

// A vessel's tilt moves in steps of this many degrees and its centre in whole screen pixels, so
// its poses recur and each is rendered once (a tenth of a degree moves the bow of a hull 800
// pixels long by less than a pixel).
constexpr float PoseStep = 0.1f;
constexpr float FlickerSteps = 100.0f;
constexpr float PuffSteps = 32.0f;

// Moves the node's pivot onto a whole pixel of the screen.
void SnapToPixels(Node& n) {
    // Call this after setting the position. The shift is a difference of two points in the
    // parent's space, so anchors cancel out: at a parent scale of 2, a pivot on 10.4 moves by -0.2
    // local units to reach 10. A transform that cannot be inverted may yield infinities or NaN,
    // and the position is then left alone.
    const Node* parent = n.Parent();
    if (!parent) return;
    const Vec2 pivot = n.LocalToScreenPoint({0.0f, 0.0f});
    const Vec2 snapped{std::round(pivot.x), std::round(pivot.y)};
    const Vec2 shift = parent->ScreenToLocal(snapped) - parent->ScreenToLocal(pivot);
    if (std::isfinite(shift.x) && std::isfinite(shift.y)) n.anchoredPosition = n.anchoredPosition + shift;
}

// Anchored to the parent's top-left corner with the pivot at its centre; y grows upward, so a
// position below the corner is negative.
void AnchorTopLeft(Node& n) {
    n.anchorMin = {0.0f, 1.0f};
    n.anchorMax = {0.0f, 1.0f};
    n.pivot = {0.5f, 0.5f};
}

}  // namespace

// ---- FxLayerView ----

FxLayerView& FxLayerView::Create(Node& parent) {
    Node::Ptr node = Node::Create("Particles", &parent);
    node->StretchToParent();
    auto& view = node->AddComponent<FxLayerView>();
    Node* raw = node.get();
    // The callback holds the node by plain pointer; the layer belongs to a component of that same
    // node.
    view.layer.SetTransformSource([raw] { return raw->LocalToRoot(); });
    return view;
}

FxLayer& FxLayer::Create(Node& parent) { return FxLayerView::Create(parent).layer; }

void FxLayerView::Prime(int count) {
    layer.Prime(count);
    for (const Particle& p : layer.All()) {
        // Nodes are found by the particle's address, so a particle must keep its address while the
        // layer lives. Making them hidden here spares Step from creating them in the middle of an
        // effect.
        Node::Ptr& n = _images[&p];
        if (n) continue;
        n = ChildImage(GetNode(), "Particle", nullptr, Color::White());
        n->SetActive(false);
    }
}

void FxLayerView::Update(float dt) { Step(dt); }

Node* FxLayerView::ImageNode(const Particle* p) const {
    const auto it = _images.find(p);
    return it == _images.end() ? nullptr : it->second.get();
}

void FxLayerView::Step(float dt) {
    Node& root = GetNode();
    // The model advances first, because both loops below read its new state.
    layer.Update(dt);
    // Hide the retired ones.
    for (auto& [p, n] : _images)
        if (!p->image.visible && n->ActiveSelf()) n->SetActive(false);
    const auto& active = layer.Active();
    for (size_t i = 0; i < active.size(); ++i) {
        const Particle* p = active[i];
        Node::Ptr& n = _images[p];
        if (!n) n = ChildImage(root, "Particle", nullptr, Color::White());
        auto* img = n->GetComponent<Image>();
        img->sprite = p->image.sprite;
        img->color = p->image.color;
        n->anchoredPosition = p->image.position;
        n->sizeDelta = {p->image.width, p->image.height};
        n->rotation = p->image.rotation;
        if (!n->ActiveSelf()) n->SetActive(true);
        // Keeps the drawing order equal to the order of the active list. Going upward through i
        // works because moving a node to place i leaves the places before it untouched.
        if (n->SiblingIndex() != int(i)) n->SetSiblingIndex(int(i));
    }
}

// ---- VesselView ----

VesselView& VesselView::Create(Node& parent, const std::string& name) {
    Node::Ptr node = Node::Create(name, &parent);
    AnchorTopLeft(*node);
    auto& view = node->AddComponent<VesselView>();
    // The children are created from back to front: wake, shadow, hull.
    Node::Ptr wake = ChildImage(*node, "Water wake", SpriteFactory::SoftCircle(), Color::Clear());
    wake->StretchToParent();
    wake->localScale = {1.14f, 0.8f, 1.0f};
    Node::Ptr shadow = ChildImage(*node, "Hull shadow", SpriteFactory::SoftCircle(), Color::Clear());
    shadow->StretchToParent();
    shadow->localScale = {1.03f, 0.67f, 1.0f};
    shadow->anchoredPosition = {0.0f, -10.0f};
    Node::Ptr hull = ChildImage(*node, "Hull", nullptr, Color::White());
    hull->StretchToParent();
    for (Node* n : {wake.get(), shadow.get(), hull.get()}) n->GetComponent<Image>()->cachePoses = true;
    // The shadow keeps one colour until the ship sinks; the wake's brightness follows the bob,
    // as the tilt does, in hundredths.
    for (Node* n : {wake.get(), shadow.get()}) n->GetComponent<Image>()->cacheColors = true;
    view._wake = wake.get();
    view._shadow = shadow.get();
    view._hull = hull.get();
    return view;
}

void VesselView::Pose(const SpritePtr& sprite, ShipStyle style, int id, bool sunk, bool waitForImpact, Vec2 position,
                      Vec2 size, float heading, Color accent) {
    motion.Pose(sprite, style, id, sunk, waitForImpact, position, size, heading, accent);
    GetNode().SetActive(true);
    // Applied at once, so the vessel does not appear in its previous pose until the next update.
    Apply();
}

void VesselView::Update(float dt) {
    motion.Render(dt);
    Apply();
}

void VesselView::Apply() {
    Node& n = GetNode();
    // The position is set afresh from the motion each time, so the pixel snapping does not add up
    // over frames. Snapping comes after size and rotation are in place.
    n.anchoredPosition = motion.HullPosition();
    n.sizeDelta = motion.Size();
    n.rotation = std::round(motion.Rotation() / PoseStep) * PoseStep;
    SnapToPixels(n);
    if (auto* img = _hull->GetComponent<Image>()) {
        img->sprite = motion.HullSprite();
        img->color = motion.HullColor();
    }
    _hull->localScale = {motion.HullScale().x, motion.HullScale().y, 1.0f};
    if (auto* img = _wake->GetComponent<Image>()) {
        img->color = motion.WakeColor();
        // Rounded to hundredths, for example 0.437 to 0.44, to limit the number of colours the
        // cache has to hold.
        img->color.a = std::round(img->color.a * 100.0f) / 100.0f;
    }
    if (auto* img = _shadow->GetComponent<Image>()) img->color = motion.ShadowColor();
}

// ---- CellFireView ----

CellFireView& CellFireView::Create(Node& parent, Vec2 position, float step, int index) {
    Node::Ptr node = Node::Create("Damage fire", &parent);
    AnchorTopLeft(*node);
    node->anchoredPosition = position;
    node->sizeDelta = {step, step};
    auto& view = node->AddComponent<CellFireView>();
    view.fire = std::make_unique<CellFire>(position, step, index);
    auto layer = [&](const char* name, const SpritePtr& sprite, Color color) {
        Node::Ptr l = ChildImage(*node, name, sprite, color);
        l->sizeDelta = {step, step};
        return l.get();
    };
    view._glow = layer("Embers", SpriteFactory::SoftCircle(), {1.0f, 0.29f, 0.03f, 0.66f});
    view._smoke = layer("Smoke", SpriteFactory::SoftCircle(), {0.16f, 0.18f, 0.21f, 0.74f});
    view._flame = layer("Flame", SpriteFactory::Flame(), Color::White());
    for (Node* n : {view._glow, view._smoke, view._flame}) n->GetComponent<Image>()->cacheColors = true;
    // Hidden until SetBurning turns it on.
    node->SetActive(false);
    return view;
}

void CellFireView::SetBurning(bool burning) {
    fire->SetBurning(burning);
    GetNode().SetActive(burning);
    // Shapes the fire right away, so its first visible frame does not show old values.
    if (burning) Apply(Clock::RealtimeSinceStartup());
}

// Uses the absolute clock instead of summing frame times, so a fire that was hidden resumes at the
// current moment.
void CellFireView::Update(float) { Apply(Clock::RealtimeSinceStartup()); }

void CellFireView::Apply(double t) {
    if (!fire->Burning()) return;
    // The flicker in hundredths and the puff in 32 steps, on whole pixels: the fire's few dozen
    // looks recur and are each rendered once.
    fire->Shape(std::round(fire->Flicker(t) * FlickerSteps) / FlickerSteps, std::round(fire->Puff(t) * PuffSteps) / PuffSteps);
    // Snapping must follow the new offset, since it corrects the position just written.
    auto set = [](Node* n, const CellFire::Layer& l) {
        n->anchoredPosition = l.offset;
        n->sizeDelta = l.size;
        n->rotation = l.rotation;
        if (auto* img = n->GetComponent<Image>()) img->color = l.color;
        SnapToPixels(*n);
    };
    set(_glow, fire->Embers());
    set(_smoke, fire->SmokeLayer());
    set(_flame, fire->FlameLayer());
}

// ---- ArenaWaterView ----

Rect ArenaWaterView::WorldRect() const {
    const Node& n = GetNode();
    const Rect local = n.LocalRect();
    const Affine m = n.LocalToRoot();
    // Two opposite corners describe the area as long as the node is not rotated; min and abs also
    // cover a mirrored axis.
    const Vec2 a = m.Apply({local.x, local.y}), b = m.Apply({local.XMax(), local.YMax()});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

void ArenaWaterView::SetArena(const ArenaArt& arena, bool chart) {
    water.SetArena(arena, chart, false, WorldRect());
    auto* raw = GetNode().GetComponent<RawImage>();
    // The image component is created once and reused when the arena changes.
    if (!raw) raw = &GetNode().AddComponent<RawImage>();
    raw->raycastTarget = false;
    raw->color = water.Tint();
    const SpritePtr& backdrop = water.Backdrop();
    raw->texture = backdrop ? backdrop->texture : nullptr;
    if (backdrop && backdrop->texture) {
        const float tw = float(std::max(backdrop->texture->Width(), 1));
        const float th = float(std::max(backdrop->texture->Height(), 1));
        const Rect f = backdrop->rect;
        // The sprite's rect counts y from the top. In a texture 1024 high, a rect from 0 to 256
        // gives v = 0.75 and a height of 0.25.
        raw->uvRect = {f.x / tw, (th - f.YMax()) / th, f.w / tw, f.h / th};  // v from the bottom
    }
}

void ArenaWaterView::Ripple(Vec2 worldPosition, float strength) {
    // The node may have moved or been resized since SetArena, so the area is measured again before
    // the ripple is placed.
    water.rect = WorldRect();
    water.Ripple(worldPosition, strength);
}

void ArenaWaterView::Update(float dt) { water.Update(Clock::RealtimeSinceStartup(), dt); }

}  // namespace keelwright

#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "assetsgen/BattleMotion.h"
#include "assetsgen/FxLayer.h"
#include "engine/Graphics.h"
#include "engine/Node.h"

namespace keelwright {

// The effects layer on the node tree: a full-size node named "Particles" whose children are the
// particles' images (hidden, not destroyed, when retired; later particles drawn in front).
class FxLayerView : public Component {
public:
    // Creates the "Particles" node stretched over `parent` with a new layer.
    static FxLayerView& Create(Node& parent);

    FxLayer layer;

    // Pre-creates idle particles and their hidden images until `count` exist (no allocation per
    // effect afterwards).
    void Prime(int count);
    void Update(float dt) override;
    // Syncs the images with the particles after advancing them by `dt` (Update uses the frame time).
    void Step(float dt);
    Node* ImageNode(const Particle* p) const;

private:
    std::unordered_map<const Particle*, Node::Ptr> _images;
};

// One ship's node: three images "Water wake", "Hull shadow" and "Hull", driven by VesselMotion. It tilts
// in steps of a tenth of a degree and stands on whole screen pixels, so its poses recur and are
// rendered once each.
class VesselView : public Component {
public:
    static VesselView& Create(Node& parent, const std::string& name);

    VesselMotion motion;

    // Poses the ship (see VesselMotion::Pose) and shows the node.
    void Pose(const SpritePtr& sprite, ShipStyle style, int id, bool sunk, bool waitForImpact, Vec2 position,
              Vec2 size, float heading, Color accent);
    void Strike(bool sunk) { motion.Strike(sunk); }
    void Update(float dt) override;
    void Apply();

private:
    Node* _wake = nullptr;
    Node* _shadow = nullptr;
    Node* _hull = nullptr;
};

// The fire on one hit cell: a "Damage fire" node with "Embers", "Smoke" and "Flame" images.
class CellFireView : public Component {
public:
    static CellFireView& Create(Node& parent, Vec2 position, float step, int index);

    std::unique_ptr<CellFire> fire;

    void SetBurning(bool burning);
    void Update(float dt) override;
    void Apply(double t);

private:
    Node* _glow = nullptr;
    Node* _smoke = nullptr;
    Node* _flame = nullptr;
};

// The arena water on a raw-image node: the still, tinted backdrop (this renderer has no water
// shader); the parameters and ripples are kept for a renderer that has one.
class ArenaWaterView : public Component {
public:
    ArenaWater water;

    void SetArena(const ArenaArt& arena, bool chart);
    void SetEnemyView(bool enemy) { water.SetEnemyView(enemy); }
    void Ripple(Vec2 worldPosition, float strength);
    void Update(float dt) override;

private:
    Rect WorldRect() const;
};

}  // namespace keelwright

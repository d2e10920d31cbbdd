#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Coord.h"
#include "core/GameTypes.h"
#include "core/Geometry.h"
#include "engine/Graphics.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "gameplay/MatchSnapshot.h"
#include "gameplay/ShipDef.h"

namespace keelwright {

class ArenaWaterView;
class Board;
class CellFireView;
class GridInput;
class PlacementEditor;
class VesselView;
struct ArenaDef;
struct ShipSkinDef;

// One of the battle's two charts on the node tree (the own fleet or the enemy waters) and its
// painting: water, frame, caption, grid, cell tiles and marks, fires, defences, vessels, recon
// areas, the placement preview and the aim.
class ChartView {
public:
    bool Own = false;
    Node* Shell = nullptr;
    Vec2 RestPosition;
    double shakeStart = -1, shakeUntil = -1;
    float shakeMagnitude = 0;
    Node* Grid = nullptr;
    float Extent = 0;
    Node* Ships = nullptr;
    Node* Markers = nullptr;
    Node* Guards = nullptr;  // the defence icons, kept together so they draw in one batch
    Node* Scans = nullptr;
    Node* Damage = nullptr;
    std::vector<Image*> Tiles, Marks, Defenses;
    std::vector<CellFireView*> Fires;
    std::vector<Image*> PlacementCells, AimCells;
    Image* Frame = nullptr;
    Text* Caption = nullptr;
    Text* AimLabel = nullptr;
    Image* Ghost = nullptr;
    Image* Reticle = nullptr;
    ArenaWaterView* Water = nullptr;
    float Step(int size) const { return size > 0 ? Extent / float(size) : 0.0f; }

    // Builds the chart in `r` of `page` for a board of `size`; `wire` connects each cell tile's input.
    void Build(Node* page, bool own, Rect r, int size, const ArenaDef* arena, bool wide,
               const std::function<void(GridInput&, Coord)>& wire);

    // What one painting of the chart shows.
    struct Picture {
        const MatchSnapshot& state;
        int size = 0;
        bool preview = false;  // the own chart shows the placement draft
        bool active = false;   // the chart the player acts on now
        const Board* draft = nullptr;
        const ShipSkinDef* skin = nullptr;  // of this chart's fleet
        const ArenaDef* arena = nullptr;
        std::function<const ShipDef*(const std::string& defId)> shipDef;
        std::function<Mark(Coord)> mark;     // the mark shown at a cell
        std::function<bool(Coord)> pending;  // a shot at the cell has not landed yet
    };
    // Frame, vessels, cells (tiles, marks, fires, defences) and the latest recon areas.
    void Paint(const Picture& p);
    // The reticle, its cell label and a cinematic card's cells on this chart.
    void PaintAim(bool show, Coord cell, bool locked, std::optional<CardId> card, const MatchSnapshot& s, int size);
    // The ship being placed at the editor's hovered cell (`show`), tinted by whether it fits.
    void PaintPlacement(const PlacementEditor& editor, bool show, const ShipSkinDef* skin, int size);
    // The training lesson's target cell, or its whole column.
    void MarkTarget(Coord target, bool column, int size);
    // Poses a ship image centred at `position` of its grid (the placement ghost and the dragged ship).
    static void PoseShipGhost(Image* image, Vec2 position, float step, const ShipDef& ship, bool horizontal,
                              const ShipSkinDef* skin, Color tint);

    bool VesselShown(int id) const { return _shown.count(id) > 0; }
    // Starts the hit animation of a vessel shown on this chart.
    void StrikeVessel(int id, bool sunk);

    void Shake(float magnitude, float seconds);
    void UpdateShake();

    // A cell's centre in grid space, and the cell under a screen position.
    Vec2 Center(Coord c, int size) const;
    Coord CellAt(Vec2 screenPosition, int size) const;

private:
    void DrawShip(const Picture& p, const VisibleShip& ship, float step);

    std::map<int, VesselView*> _vessels;
    std::set<int> _shown;
};

}  // namespace keelwright

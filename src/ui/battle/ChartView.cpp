/*
 * Builds one chart as a tree of nodes and then repaints those nodes from match snapshots. Build
 * comes first, since it creates the per-cell images and the layers that the painting methods
 * reuse; before it, a null Grid or Shell turns painting and shaking into no-ops. Tiles, Marks,
 * Defenses and Fires share the index y * N + x, so later calls must pass the board size that Build
 * was given. Paint draws the board state, while PaintAim and PaintPlacement handle the aim and the
 * ship preview separately. Paint also empties the Scans layer, so a MarkTarget outline has to be
 * added after it.
 */
#include "ui/battle/ChartView.h"

#include <algorithm>
#include <cmath>

#include "assetsgen/ArtInputs.h"
#include "assetsgen/ArtViews.h"
#include "assetsgen/SpriteFactory.h"
#include "cards/StrikePattern.h"
#include "content/ArenaDef.h"
#include "content/ContentDatabase.h"
#include "content/ShipSkinDef.h"
#include "core/Clock.h"
#include "gameplay/Board.h"
#include "gameplay/FleetRules.h"
#include "profile/ShopService.h"
#include "ui/GridInput.h"
#include "ui/ScreenUI.h"
#include "ui/battle/BattleKit.h"
#include "ui/battle/PlacementEditor.h"

namespace keelwright {

using namespace battle;

// Starts from a blank ChartView, which also forgets the vessels and fires of an earlier build.
// Their pointers are dropped here, but the nodes behind them are not destroyed.
void ChartView::Build(Node* page, bool own, Rect r, int N, const ArenaDef* arena, bool wide,
                      const std::function<void(GridInput&, Coord)>& wire) {
    const float x = r.x, y = r.y, width = r.w, height = r.h;
    *this = ChartView{};
    Own = own;
    Image* shell = Plate(page, own ? "Friendly chart" : "Enemy chart", x, y, width, height, Ink);
    Shell = &shell->GetNode();
    // Shake offsets are measured from this position, and the shell returns to it afterwards.
    RestPosition = Shell->anchoredPosition;
    // The largest square that leaves room for the row numbers beside the grid and the caption and
    // letters above it. A 574 by 582 chart gives min(522, 519) = 519, so a 10-cell board has a
    // step of 51.9.
    Extent = std::min(width - 52, height - 63);
    Node* water = ScreenUI::Box(Shell, "Animated water", 7, 7, width - 14, height - 14);
    Water = &water->AddComponent<ArenaWaterView>();
    if (arena) Water->SetArena(ArtOf(*arena), true);
    Water->SetEnemyView(!own);
    const Color F = own ? Aqua : Coral;
    Frame = ScreenUI::PutImage(Shell, "Chart frame", 1, 1, width - 2, height - 2, SpriteFactory::RoundRectOutline(), F,
                               true);
    Plate(Shell, "Chart plate", 12, 9, width - 24, 32, Ink);
    Caption =
        ScreenUI::Label(Shell, "", 13, 9, width - 26, 32,
                        {.size = wide ? 20.0f : 17.0f, .color = F, .anchor = TextAnchor::MiddleCenter, .bold = true});
    const float gx = (width - Extent) / 2;
    Grid = ScreenUI::Box(Shell, "Grid", gx, 57, Extent, Extent);
    const float s = Extent / float(N);
    // The coordinates sit on dark strips, so they read over a pale sky as well as deep water.
    const Color backing{Ink.r, Ink.g, Ink.b, 0.82f};
    ScreenUI::PutImage(Shell, "Column strip", gx, 39, Extent, 17, SpriteFactory::White(), backing);
    ScreenUI::PutImage(Shell, "Row strip", gx - 23, 57, 21, Extent, SpriteFactory::White(), backing);
    for (int i = 0; i < N; ++i) {
        ScreenUI::Label(Shell, std::string(1, char('A' + i)), gx + s * float(i), 39, s, 17,
                        {.size = 15, .color = Snow, .anchor = TextAnchor::MiddleCenter, .bold = true});
        ScreenUI::Label(Shell, std::to_string(i + 1), gx - 23, 57 + s * float(i), 21, s,
                        {.size = 14, .color = Snow, .anchor = TextAnchor::MiddleCenter, .bold = true});
    }
    const auto white = SpriteFactory::White();
    const Color lineTint{0.64f, 0.89f, 0.89f, 0.4f};
    // Runs to N inclusive because N cells need N + 1 lines. The offset of 0.6 is half the line's
    // thickness, which centres it on the cell border.
    for (int i = 0; i <= N; ++i) {
        ScreenUI::PutImage(Grid, "Latitude", 0, s * float(i) - 0.6f, Extent, 1.2f, white, lineTint);
        ScreenUI::PutImage(Grid, "Longitude", s * float(i) - 0.6f, 0, 1.2f, Extent, white, lineTint);
    }
    // Row by row, so a tile's index is y * N + x: cell C2 on a 10-cell board is (2, 1), index 12.
    // Paint relies on this order.
    for (int cy = 0; cy < N; ++cy)
        for (int cx = 0; cx < N; ++cx) {
            const Coord c{cx, cy};
            Image* t = ScreenUI::PutImage(Grid, CellLabel(c), s * float(cx), s * float(cy), s, s, white, Line);
            t->raycastTarget = true;
            wire(t->GetNode().AddComponent<GridInput>(), c);
            Tiles.push_back(t);
        }
    // Hidden pools, shown and moved later instead of being created on each repaint. N cells cover
    // a straight run across the board. The enemy chart gets no placement cells, so
    // PaintPlacement's loop does nothing there.
    for (int i = 0; i < N; ++i) {
        if (own) {
            Image* p = ScreenUI::PutImage(Grid, "Placement cell", 0, 0, s, s, white, {1, 1, 1, 0});
            p->GetNode().SetActive(false);
            PlacementCells.push_back(p);
        }
        Image* a = ScreenUI::PutImage(Grid, "Card target", 0, 0, s, s, white, {1, 1, 1, 0});
        a->GetNode().SetActive(false);
        AimCells.push_back(a);
    }
    Ships = ScreenUI::Box(Grid, "Vessels", 0, 0, Extent, Extent);
    Markers = ScreenUI::Box(Grid, "Shot markers", 0, 0, Extent, Extent);
    Guards = ScreenUI::Box(Grid, "Defenses", 0, 0, Extent, Extent);
    Damage = ScreenUI::Box(Grid, "Persistent fires", 0, 0, Extent, Extent);
    const auto shield = SpriteFactory::Icon(IconId::Shield);
    // The same row-by-row order as the tiles. Fires gets a null slot for each cell to keep the
    // indexes aligned; Paint fills a slot when its cell first shows a hit.
    for (int cy = 0; cy < N; ++cy)
        for (int cx = 0; cx < N; ++cx) {
            Image* m = ScreenUI::PutImage(Markers, "Target result", s * float(cx), s * float(cy), s, s,
                                          SpriteFactory::Circle(), Color::White());
            m->preserveAspect = true;
            m->GetNode().SetActive(false);
            Marks.push_back(m);
            Image* d = ScreenUI::PutImage(Guards, "Defense", s * float(cx) + 0.62f * s, s * float(cy) + 3, 0.3f * s,
                                          0.3f * s, shield, Gold);
            d->preserveAspect = true;
            d->GetNode().SetActive(false);
            Defenses.push_back(d);
            Fires.push_back(nullptr);
        }
    Scans = ScreenUI::Box(Grid, "Recon areas", 0, 0, Extent, Extent);
    Ghost = ScreenUI::PutImage(Grid, "Placement preview", 0, 0, s, s, nullptr, Color::White());
    Ghost->preserveAspect = true;
    Ghost->GetNode().SetActive(false);
    Reticle = ScreenUI::PutImage(Grid, "Aim reticle", 0, 0, s, s, SpriteFactory::Icon(IconId::Crosshair), Gold);
    Reticle->GetNode().SetActive(false);
    AimLabel = ScreenUI::Label(
        Shell, "", width - 99, 9, 76, 31,
        {.size = 19, .color = Gold, .anchor = TextAnchor::MiddleRight, .bold = true, .localize = false});
}

// With preview set, draft must not be null and supplies both ships and rocks. Otherwise the
// snapshot supplies the ships, and mark is called for the cells if the snapshot's size matches.
void ChartView::Paint(const Picture& p) {
    if (!Grid) return;
    // DrawShip refills this set, and the last line of Paint hides the vessels that are not in it.
    _shown.clear();
    const MatchSnapshot& s = p.state;
    const int N = p.size;
    const float step = Step(N);
    // Walks a copy of the child list, so destroying a child cannot disturb the iteration. This
    // removes the old recon areas and any training target.
    for (auto& c : std::vector<Node::Ptr>(Scans->Children())) c->Destroy();
    const bool preview = p.preview;
    Frame->color = WithAlpha(Own ? Aqua : Coral, p.active ? 0.92f : 0.34f);

    // Ships.
    if (preview) {
        for (const auto& ship : p.draft->Ships()) DrawShip(p, MatchSnapshot::Visible(*ship), step);
    } else {
        // The enemy chart draws from the revealed list, so ships that are not in it leave no
        // vessel here.
        for (const VisibleShip& v : Own ? s.ships : s.revealed) DrawShip(p, v, step);
    }

    // Cells. The snapshot's grids are used only when they match the board.
    const bool gridOk = s.size == N;
    const auto ring = SpriteFactory::Ring();
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const Coord c{x, y};
            const size_t i = size_t(y * N + x);
            Mark m = Mark::Unknown;
            if (preview)
                m = p.draft->IsRock(c) ? Mark::Rock : Mark::Unknown;
            else if (gridOk)
                m = p.mark(c);
            Color t;
            switch (m) {
                case Mark::Miss: t = {0.025f, 0.11f, 0.16f, 0.63f}; break;
                case Mark::Hit: t = {0.55f, 0.12f, 0.03f, 0.56f}; break;
                case Mark::Sunk: t = {0.29f, 0.035f, 0.045f, 0.63f}; break;
                case Mark::Blocked: t = {0.05f, 0.26f, 0.36f, 0.6f}; break;
                case Mark::Rock: t = {0.034f, 0.07f, 0.09f, 0.72f}; break;
                default: {
                    // Alternating alpha gives a checkerboard. During placement the enemy chart is
                    // darkened, from 0.24 and 0.14 to 0.48 and 0.38.
                    float a = (x + y) % 2 == 0 ? 0.24f : 0.14f;
                    if (!Own && s.phase == MatchPhase::Placement) a += 0.24f;
                    t = {0.025f, 0.1f, 0.155f, a};
                }
            }
            // Smoke covers 4 by 4 cells from its corner: corner (3, 2) covers x 3 to 6 and y 2 to
            // 5. It is blended over the mark's colour rather than replacing it, so a hit still
            // tints the cell.
            if (!Own && s.smoke && Valid(s.smokeCorner, N) && x >= s.smokeCorner.x && x < s.smokeCorner.x + 4 &&
                y >= s.smokeCorner.y && y < s.smokeCorner.y + 4)
                t = Color::Lerp(t, {0.38f, 0.54f, 0.59f, 0.72f}, 0.72f);
            Tiles[i]->color = t;

            Image* g = Marks[i];
            // Margin taken from each side of the cell. At a step of 50 a miss has 15.5 per side,
            // leaving a ring 19 wide.
            float inset = 0;
            bool show = true;
            switch (m) {
                case Mark::Miss:
                    g->sprite = ring;
                    g->color = Hex("#A7ECF5");
                    inset = 0.31f * step;
                    break;
                case Mark::Sunk:
                    g->sprite = SpriteFactory::Icon(IconId::Cross);
                    g->color = Hex("#FFD7A7");
                    inset = 0.25f * step;
                    break;
                case Mark::Blocked:
                    g->sprite = SpriteFactory::Icon(IconId::Shield);
                    g->color = Aqua;
                    inset = 0.25f * step;
                    break;
                case Mark::Rock:
                    // The variant depends on the cell alone, so a rock keeps its look from one
                    // repaint to the next.
                    g->sprite = SpriteFactory::Rock(p.arena ? p.arena->theme : ArenaTheme::Lagoon, (x + y) % 3);
                    g->color = Color::White();
                    inset = 0.09f * step;
                    break;
                // Hit lands here too: its sign is the fire created below, not an icon.
                default: show = false;
            }
            g->GetNode().SetActive(show);
            if (show)
                ScreenUI::Place(&g->GetNode(), step * float(x) + inset, step * float(y) + inset, step - 2 * inset,
                                step - 2 * inset);

            // Fires burn exactly while their cell shows a hit.
            if (m == Mark::Hit && !Fires[i])
                Fires[i] = &CellFireView::Create(*Damage, {step * (float(x) + 0.5f), -step * (float(y) + 0.51f)}, step,
                                                 x + y * N);
            // A fire stays in its slot once created and is switched off when the cell changes, for
            // example from Hit to Sunk.
            if (Fires[i]) Fires[i]->SetBurning(m == Mark::Hit);

            // The length check comes before the indexing, so a missing or short defence list shows
            // no icons.
            const bool defense = Own && !preview && gridOk && s.defenses.size() == size_t(N * N) && s.defenses[i] != 0;
            Defenses[i]->GetNode().SetActive(defense);
            // Zero means no defence; odd values show a shield and other even values a mine.
            if (defense)
                Defenses[i]->sprite = SpriteFactory::Icon(s.defenses[i] % 2 == 1 ? IconId::Shield : IconId::Mine);
        }

    // Reads up to four records from the back of the list. Records skipped as invalid or repeated
    // still count towards the four. For a repeated corner, the record nearest the end wins.
    if (!Own && !preview) {
        std::vector<Coord> drawn;
        int shown = 0;
        for (auto it = s.scans.rbegin(); it != s.scans.rend() && shown < 4; ++it, ++shown) {
            const ScanRecord& r = *it;
            if (!Valid(r.topLeft, N) || r.size <= 0 || r.size > N) continue;
            if (std::find(drawn.begin(), drawn.end(), r.topLeft) != drawn.end()) continue;
            drawn.push_back(r.topLeft);
            const Color col = r.scrambled ? Coral : Gold;
            const float n = float(std::min(r.size, N - std::min(r.topLeft.x, r.topLeft.y)));
            ScreenUI::PutImage(Scans, "Scanned area", step * float(r.topLeft.x) + 2, step * float(r.topLeft.y) + 2,
                               step * n - 5, step * n - 5, SpriteFactory::RoundRectOutline(), col, true);
            Image* cnt = Plate(Scans, "Recon count", step * (float(r.topLeft.x) + n) - 31,
                               step * float(r.topLeft.y) + 4, 27, 25, Ink);
            ScreenUI::Label(&cnt->GetNode(), std::to_string(r.count) + (r.scrambled ? "?" : ""), 0, 0, 27, 25,
                            {.size = 15, .color = col, .anchor = TextAnchor::MiddleCenter, .bold = true});
        }
    }
    // Vessels left out this time are hidden but kept in the map, so they can be shown again
    // without being recreated.
    for (auto& [id, v] : _vessels) v->GetNode().SetActive(_shown.count(id) > 0);
}

// Creates or reuses the vessel for this id and poses it. A ship with an unknown definition or an
// invalid origin returns before it is recorded in _shown, so Paint hides any vessel it already
// had.
void ChartView::DrawShip(const Picture& p, const VisibleShip& v, float step) {
    const int N = p.size;
    const ShipDef* def = p.shipDef(v.defId);
    if (!def || !Valid(v.origin, N)) return;
    const ShipSkinDef* skin = p.skin;
    // The pirate ship has its own skin, whatever skin the fleet uses.
    if (def->id == FleetRules::Pirate.id) skin = ContentDatabase::Skin("blackwake");
    const int n = def->size;
    // True as soon as one of the ship's cells has a shot that has not landed.
    bool pending = false;
    for (int i = 0; i < n && !pending; ++i) {
        const Coord c = v.horizontal ? v.origin + Coord{i, 0} : v.origin + Coord{0, i};
        if (Valid(c, N) && p.pending(c)) pending = true;
    }
    // A sunk enemy ship is held back until the shots at its cells have landed, so the chart does
    // not give away the result early. An own ship is still drawn, with the wait flag passed to
    // Pose.
    if (v.sunk && pending && !Own) return;
    // A reference into the map, so the assignment below also stores the new vessel. A vessel whose
    // node was destroyed is replaced.
    VesselView*& view = _vessels[v.id];
    if (!view || view->GetNode().Destroyed()) view = &VesselView::Create(*Ships, def->name);
    // Centre of the ship in cells: a horizontal ship of 3 with origin x 2 is centred at 3.5.
    // Across its length it sits half a cell in.
    const float cx = v.horizontal ? float(v.origin.x) + float(n) / 2 : float(v.origin.x) + 0.5f;
    const float cy = v.horizontal ? float(v.origin.y) + 0.5f : float(v.origin.y) + float(n) / 2;
    const float k = n >= 4 ? 1.14f : 0.95f;
    const bool wait = v.sunk && pending && Own;
    const bool mastery = Own && skin && FleetMastery::IsEquipped(skin->id);
    // The size is given for a horizontal ship, and a vertical one is turned by -90 degrees. Grid y
    // is negative going down, hence the minus on cy.
    view->Pose(SpriteFactory::Ship(skin, def->kind, n), skin ? skin->style : ShipStyle::Navy, v.id, v.sunk, wait,
               {cx * step, -cy * step}, {float(n) * step - 9, k * step}, v.horizontal ? 0.0f : -90.0f,
               mastery ? Gold
               : skin  ? skin->glow
                       : Color::White());
    _shown.insert(v.id);
}

// Safe to call with valid false to clear the aim: the reticle hides, the label empties and the
// card cells are switched off.
void ChartView::PaintAim(bool valid, Coord cell, bool locked, std::optional<CardId> card, const MatchSnapshot& s,
                         int N) {
    if (!Grid) return;
    const float step = Step(N);
    Reticle->GetNode().SetActive(valid);
    if (valid) {
        Reticle->color = locked ? Aqua : Gold;
        ScreenUI::Place(&Reticle->GetNode(), step * (float(cell.x) + 0.1f), step * (float(cell.y) + 0.1f), 0.8f * step,
                        0.8f * step);
    }
    AimLabel->SetText(valid ? CellLabel(cell) : "");
    size_t used = 0;
    // Card cells are drawn on the enemy chart alone, and just for cards that StrikePattern calls
    // cinematic.
    if (valid && !Own && card && StrikePattern::IsCinematic(*card)) {
        const Color accent = CardAccent(*card);
        for (Coord c : StrikePattern::Cells(*card, cell, N)) {
            if (used >= AimCells.size() || !Valid(c, N)) break;
            const Mark m = s.TargetAt(c);
            Image* a = AimCells[used++];
            // Cells already resolved, such as a miss or a hit, are drawn fainter than those still
            // unknown or blocked.
            a->color = WithAlpha(accent, m == Mark::Unknown || m == Mark::Blocked ? 0.45f : 0.21f);
            ScreenUI::Place(&a->GetNode(), step * float(c.x), step * float(c.y), step, step);
            a->GetNode().SetActive(true);
        }
    }
    // Hides the rest of the pool, including cells left over from a larger card pattern or an
    // earlier aim.
    for (size_t i = used; i < AimCells.size(); ++i) AimCells[i]->GetNode().SetActive(false);
}

// When valid is true the editor must have a selected ship, because it is dereferenced for the
// ghost. The hovered cell is taken as the ship's first cell, from which it extends right or down.
void ChartView::PaintPlacement(const PlacementEditor& editor, bool valid, const ShipSkinDef* skin, int N) {
    if (!Grid) return;
    const float s = Step(N);
    Ghost->GetNode().SetActive(valid);
    const Coord hover = editor.Hover();
    const bool horizontal = editor.Horizontal();
    const Color tint = valid && editor.PreviewFits() ? Aqua : Coral;
    const int n = editor.Selected() ? editor.Selected()->size : 0;
    const int dx = horizontal ? 1 : 0, dy = horizontal ? 0 : 1;
    for (int i = 0; i < int(PlacementCells.size()); ++i) {
        Image* im = PlacementCells[size_t(i)];
        const Coord c{hover.x + i * dx, hover.y + i * dy};
        // Cells past the board's edge are left out, so a ship that overhangs shows a shorter
        // strip.
        const bool show = valid && i < n && Valid(c, N);
        im->GetNode().SetActive(show);
        if (!show) continue;
        ScreenUI::Place(&im->GetNode(), s * float(c.x) + 1, s * float(c.y) + 1, s - 2, s - 2);
        im->color = WithAlpha(tint, 0.54f);
    }
    if (valid) {
        // Middle of the ship: hover x 2 with a horizontal ship of 3 gives 2 + 0.5 + 1 = 3.5 cells,
        // the same centre DrawShip would use.
        const Vec2 p{s * (float(hover.x) + 0.5f + float(dx) * float(n - 1) / 2),
                     -s * (float(hover.y) + 0.5f + float(dy) * float(n - 1) / 2)};
        PoseShipGhost(Ghost, p, s, *editor.Selected(), horizontal, skin, WithAlpha(tint, 0.84f));
    }
}

void ChartView::PoseShipGhost(Image* image, Vec2 position, float step, const ShipDef& ship, bool horizontal,
                              const ShipSkinDef* skin, Color tint) {
    Node& g = image->GetNode();
    // Anchored to the parent's top-left corner with a centred pivot, so position uses the same
    // space as Center, with y negative going down.
    g.anchorMin = g.anchorMax = {0, 1};
    g.pivot = {0.5f, 0.5f};
    g.anchoredPosition = position;
    // Length runs along x before the rotation, so both orientations share one size: a ship of 3 at
    // step 50 is 144 by 47.5.
    g.sizeDelta = {float(ship.size) * step - 6, 0.95f * step};
    g.rotation = horizontal ? 0.0f : -90.0f;
    image->sprite = SpriteFactory::Ship(skin, ship.kind, ship.size);
    image->color = tint;
}

// Adds a new outline on each call, which remains until the next Paint. For a column, the row of t
// is ignored and the outline spans the full grid height.
void ChartView::MarkTarget(Coord t, bool column, int N) {
    const float s = Step(N);
    const float h = column ? Extent : s;
    const float top = column ? 0.0f : s * float(t.y);
    ScreenUI::PutImage(Scans, "Training target", s * float(t.x) + 3, top + 3, s - 6, h - 6,
                       SpriteFactory::RoundRectOutline(), Gold, true);
}

// Ids that were never drawn, or whose node is gone, are ignored.
void ChartView::StrikeVessel(int id, bool sunk) {
    if (auto it = _vessels.find(id); it != _vessels.end() && !it->second->GetNode().Destroyed())
        it->second->Strike(sunk);
}

// A new shake replaces a running one, taking over its strength and its duration.
void ChartView::Shake(float magnitude, float seconds) {
    if (!Shell) return;
    Shell->anchoredPosition = RestPosition;
    shakeStart = Clock::RealtimeSinceStartup();
    shakeUntil = shakeStart + seconds;
    shakeMagnitude = magnitude;
}

void ChartView::UpdateShake() {
    if (!Shell || Shell->Destroyed()) return;
    const double now = Clock::RealtimeSinceStartup();
    if (now < shakeUntil) {
        // Progress from 0 to 1, so the strength fades linearly: a magnitude of 8 is down to 4 at
        // half time. The lower bound on the divisor avoids dividing by zero.
        const float p = float((now - shakeStart) / std::max(1e-3, shakeUntil - shakeStart));
        const float m = shakeMagnitude * (1.0f - p);
        const float ph = float(now * 61.0);
        // Offsets from the rest position, not the current one, so the shell cannot drift. The
        // factor 1.3 keeps the two axes out of step.
        Shell->anchoredPosition = RestPosition + Vec2{m * std::sin(ph), m * std::cos(ph * 1.3f)};
    } else if (shakeUntil >= 0) {
        // Runs once after a shake ends; -1 then marks the chart as idle and later calls leave the
        // position alone.
        Shell->anchoredPosition = RestPosition;
        shakeUntil = -1;
    }
}

// At a step of 50, cell (2, 4) has its centre at (125, -225).
Vec2 ChartView::Center(Coord c, int size) const {
    const float s = Step(size);
    return {(float(c.x) + 0.5f) * s, -(float(c.y) + 0.5f) * s};
}

Coord ChartView::CellAt(Vec2 position, int size) const {
    if (!Grid || Grid->Destroyed()) return Coord::Invalid;
    const Vec2 l = Grid->ScreenToLocal(position);
    const float s = Step(size);
    // Written as a negation so that a NaN step is rejected as well as zero. Non-finite coordinates
    // must be caught before the cast to int, which is undefined for them.
    if (!(s > 0) || !std::isfinite(l.x) || !std::isfinite(l.y)) return Coord::Invalid;
    // Floor rather than truncation: a point just left of the grid, at -0.3 cells, becomes -1 and
    // is rejected instead of counting as column 0.
    const Coord c{static_cast<int>(std::floor(l.x / s)), static_cast<int>(std::floor(-l.y / s))};
    return Valid(c, size) ? c : Coord::Invalid;
}

}  // namespace keelwright

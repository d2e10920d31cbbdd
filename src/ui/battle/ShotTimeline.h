#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/Coord.h"
#include "core/GameTypes.h"
#include "core/Geometry.h"
#include "engine/Graphics.h"
#include "gameplay/MatchSnapshot.h"

namespace keelwright {

class BattleHud;
class ChartView;
class FxLayer;
struct ArenaDef;
struct ShipSkinDef;

// The battle's presentation in time. Each snapshot's events become scheduled steps: missiles that
// launch and land, card strikes (overflights, ignitions, typhoons), banners and notices. Until a
// shot lands its cell keeps the mark it had before, and a hit that sank its ship stays a hit until
// the sinking itself lands.
class ShotTimeline {
public:
    // What the timeline draws on: the battle screen.
    class Stage {
    public:
        virtual ~Stage() = default;
        virtual const MatchSnapshot& State() const = 0;
        virtual PlayerSlot LocalSlot() const = 0;
        virtual int BoardSize() const = 0;
        // The length of a visible ship, 0 when its definition is unknown.
        virtual int ShipLength(const VisibleShip& ship) const = 0;
        virtual bool Finished() const = 0;
        virtual ChartView& Chart(bool own) = 0;
        // A grid point of a chart in the effects layer's world space.
        virtual Vec2 World(bool own, Vec2 gridPoint) const = 0;
        virtual FxLayer& Effects() = 0;
        virtual BattleHud& Hud() = 0;
        virtual const ShipSkinDef* Skin(bool local) const = 0;
        virtual const ArenaDef* Arena() const = 0;
        virtual void Banner(const std::string& text, Color color) = 0;
        virtual void Notice(const std::string& text) = 0;
        virtual const std::string& OpponentName() const = 0;
        virtual void Emote(int index, bool mine) = 0;
        virtual void Repaint() = 0;
    };

    explicit ShotTimeline(Stage& stage) : _stage(stage) {}

    // Steps: `action` runs `delay` seconds from now (at once when not positive).
    void After(double delay, std::string what, std::function<void()> action);
    // Runs the due steps in time order (steps may schedule more).
    void RunScheduled();
    // The scheduled steps as (seconds from now, what).
    std::vector<std::pair<double, std::string>> Schedule() const;
    void Clear() { _scheduled.clear(); }

    // Marks: the grids of the snapshot just painted, the shots still in flight, the mark shown.
    void RememberMarks(const MatchSnapshot& s);
    void QueueShotPresentation();
    Mark ShownMark(bool own, Coord c) const;
    bool Pending(bool own, Coord c) const;

    // Schedules the presentation of `events`; returns the seconds until the last impact.
    float PresentTimeline(const std::vector<VisibleEvent>& events);
    double ImpactUntil() const { return _impactUntil; }

    // Seconds from the start of an overflight until it strikes `row` (or column) of the board.
    static float AirstrikeArrival(int row, int boardSize);

private:
    struct Scheduled {
        double at;
        std::string what;
        std::function<void()> action;
    };

    float StartStrike(CardId card, bool defenderIsLocal, Coord target);
    float LaunchShot(const VisibleEvent& shot, bool own, float delay);
    void Impact(const VisibleEvent& shot, bool own);
    void RevealImpact(const VisibleEvent& shot, bool defenderIsLocal);
    static bool OnHull(const VisibleShip& ship, int length, Coord cell);
    Vec2 Center(bool own, Coord c);

    Stage& _stage;
    std::vector<Scheduled> _scheduled;
    std::map<std::pair<bool, int>, Mark> _pendingMarks;  // (own chart, cell index)
    std::map<std::pair<bool, int>, int> _heldHits;       // cells kept at Hit until their ship's sinking lands
    std::vector<int32_t> _lastHomeMarks, _lastTargetMarks;
    bool _hasPrevious = false;
    double _impactUntil = 0;
};

}  // namespace keelwright

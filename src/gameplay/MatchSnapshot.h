#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Coord.h"
#include "core/GameTypes.h"
#include "gameplay/ScanRecord.h"

namespace keelwright {

class BattleEngine;
struct BattleEvent;
struct Ship;

inline bool operator==(const ScanRecord& a, const ScanRecord& b) {
    return a.topLeft == b.topLeft && a.size == b.size && a.count == b.count && a.scrambled == b.scrambled;
}

// A ship as the viewing player may see it: all own ships, and the opponent's once sunk.
struct VisibleShip {
    int32_t id = 0;
    std::string defId;
    Coord origin = Coord::Invalid;
    bool horizontal = true;
    bool sunk = false;
    int32_t hits = 0;

    friend bool operator==(const VisibleShip&, const VisibleShip&) = default;
};

// A battle event filtered for one viewer: the opponent's scans, shields, shifts, mines and energy
// never reach it, nor the targets of their non-cinematic cards.
struct VisibleEvent {
    BattleEventType type = BattleEventType::BattleStarted;
    PlayerSlot slot = PlayerSlot::One;
    Coord coord = Coord::Invalid;
    Coord coord2 = Coord::Invalid;
    ShotKind kind = ShotKind::Miss;
    CardId card = CardId::Radar;
    int32_t value = 0;
    int32_t value2 = 0;
    bool flag = false;
    bool flag2 = false;
    bool mineTriggered = false;

    // Nothing when the viewer may not see the event at all.
    static std::optional<VisibleEvent> For(const BattleEvent& e, PlayerSlot viewer);

    friend bool operator==(const VisibleEvent&, const VisibleEvent&) = default;
};

// Everything one player may know at one moment, plus the events since the previous snapshot.
// Also the match server's "snapshot" message. Grids are indexed y * size + x.
struct MatchSnapshot {
    MatchPhase phase = MatchPhase::Placement;
    PlayerSlot current = PlayerSlot::One;
    int32_t winner = -1;
    bool forfeit = false;
    bool fleetReady = false;
    bool otherReady = false;
    bool jammed = false;
    bool smoke = false;
    Coord smokeCorner = Coord::Invalid;
    int32_t turn = 0;
    int32_t size = 0;
    int32_t energy = 0;
    int32_t cardsPlayed = 0;
    int32_t ownAlive = 0;
    int32_t enemyAlive = 0;
    int32_t shots = 0;
    int32_t hits = 0;
    int32_t lost = 0;
    int32_t sunk = 0;
    int32_t rating = -1;
    int32_t ratingDelta = 0;
    float seconds = 0.0f;
    // The player's turns in a row that ran out: the client's own count (from the clock where it keeps
    // one, else MissedTurnCount), never sent nor read from the wire.
    int32_t missedTurns = 0;
    std::vector<int32_t> home;      // own marks, rocks included
    std::vector<int32_t> target;    // opponent marks, rocks included
    std::vector<int32_t> defenses;  // own grid: 1 shielded segment, 2 mine
    std::vector<VisibleShip> ships;
    std::vector<VisibleShip> revealed;
    std::vector<CardId> hand;
    std::vector<ScanRecord> scans;
    std::vector<VisibleEvent> events;

    static constexpr int32_t DefenseShield = 1;
    static constexpr int32_t DefenseMine = 2;

    // The snapshot of slot, with the events of History from previousEvent on.
    static MatchSnapshot Capture(const BattleEngine& engine, PlayerSlot slot, float remaining, size_t previousEvent);
    // The same into `out`, whose lists keep their storage: a server capturing after every action
    // reuses one snapshot and allocates nothing.
    static void CaptureInto(MatchSnapshot& out, const BattleEngine& engine, PlayerSlot slot, float remaining,
                            size_t previousEvent);
    static VisibleShip Visible(const Ship& ship);

    Mark HomeAt(Coord c) const { return MarkIn(home, c); }
    Mark TargetAt(Coord c) const { return MarkIn(target, c); }
    bool InBounds(Coord c) const { return c.x >= 0 && c.y >= 0 && c.x < size && c.y < size; }

    friend bool operator==(const MatchSnapshot&, const MatchSnapshot&) = default;

private:
    Mark MarkIn(const std::vector<int32_t>& grid, Coord c) const {
        if (!InBounds(c) || grid.size() != static_cast<size_t>(size) * static_cast<size_t>(size)) return Mark::Unknown;
        return static_cast<Mark>(grid[static_cast<size_t>(c.y * size + c.x)]);
    }
};

}  // namespace keelwright

#pragma once

#include "core/Coord.h"
#include "core/GameTypes.h"
#include "gameplay/BattleEngine.h"
#include "gameplay/BattleEvent.h"
#include "gameplay/PlayerState.h"

// Small helpers shared by the card effects.
namespace keelwright::effects {

inline BattleEvent MakeEvent(BattleEventType type, PlayerSlot slot, Coord coord = Coord::Invalid) {
    BattleEvent event;
    event.type = type;
    event.slot = slot;
    event.coord = coord;
    return event;
}

inline bool Running(const BattleEngine& engine) { return engine.Phase() == MatchPhase::Battle; }

inline Board& EnemyBoard(BattleEngine& engine, const PlayerState& me) { return engine.Opp(me.Slot).Board; }
inline const Board& EnemyBoard(const BattleEngine& engine, const PlayerState& me) {
    return engine.Opp(me.Slot).Board;
}

// A card-driven shot: never drifts, leaves a pending jam alone, still triggers mines.
inline ShotOutcome CardShot(BattleEngine& engine, const PlayerState& me, Coord cell, bool pierce = false) {
    return engine.ResolveShot(me.Slot, cell, {.isBarrage = true, .pierceArmor = pierce});
}

inline bool Refuse(std::string& reason, const char* message) {
    reason = message;
    return false;
}

}  // namespace keelwright::effects

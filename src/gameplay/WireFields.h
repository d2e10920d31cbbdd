#pragma once

#include <concepts>
#include <type_traits>

#include "cards/CardRules.h"
#include "core/GameConstants.h"
#include "gameplay/WireJson.h"

// The wire fields of the battle records the match server writes, each record's listed once, in the
// order they are written: the key, the member, and what a reader accepts. The JSON tree, the
// one-pass text and the strict reader all walk these lists (WireJson.cpp), so a new field is one
// line here.
//
// A visitor offers, each templated on the key (`v.template Int<"turn">(s.turn, 0, 100)`):
//   Int(value, lo, hi)   Bool(value)   Enum(value)   Float(value, lo, hi)   Str(value, maxLength)
//   Cell(coord, boardSize, allowInvalid)   Grid(cells, boardSize, lo, hi)   List(records, maxLength)
//   Cards(cardIds)
// Bounds that depend on a snapshot's board take its `size`, which a reader reads first. Visitors are
// small handles passed by value, so the writer they hold stays in a register.
namespace keelwright::wire {

template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

constexpr int32_t MaxBoard = WireJson::MaxBoardSize;

template <class V, RecordOf<Coord> R>
void Fields(V v, R& c) {
    v.template Int<"x">(c.x, -1, MaxBoard - 1);
    v.template Int<"y">(c.y, -1, MaxBoard - 1);
}

template <class V, RecordOf<ScanRecord> R>
void Fields(V v, R& s) {
    v.template Cell<"topLeft">(s.topLeft, MaxBoard, false);
    v.template Int<"size">(s.size, 1, MaxBoard);
    v.template Int<"count">(s.count, 0, MaxBoard * MaxBoard + 1);
    v.template Bool<"scrambled">(s.scrambled);
}

template <class V, RecordOf<VisibleShip> R>
void Fields(V v, R& s) {
    v.template Int<"id">(s.id, 0, static_cast<int32_t>(WireJson::MaxFleetShips) - 1);
    v.template Str<"defId">(s.defId, 32);
    v.template Cell<"origin">(s.origin, MaxBoard, false);
    v.template Bool<"horizontal">(s.horizontal);
    v.template Bool<"sunk">(s.sunk);
    v.template Int<"hits">(s.hits, 0, MaxBoard);
}

template <class V, RecordOf<VisibleEvent> R>
void Fields(V v, R& e) {
    v.template Enum<"type">(e.type);
    v.template Enum<"slot">(e.slot);
    v.template Cell<"coord">(e.coord, MaxBoard, true);
    v.template Cell<"coord2">(e.coord2, MaxBoard, true);
    v.template Enum<"kind">(e.kind);
    v.template Enum<"card">(e.card);
    v.template Int<"value">(e.value, INT32_MIN, INT32_MAX);
    v.template Int<"value2">(e.value2, INT32_MIN, INT32_MAX);
    v.template Bool<"flag">(e.flag);
    v.template Bool<"flag2">(e.flag2);
    v.template Bool<"mineTriggered">(e.mineTriggered);
}

template <class V, RecordOf<MatchSnapshot> R>
void Fields(V v, R& s) {
    constexpr int32_t maxShips = static_cast<int32_t>(WireJson::MaxFleetShips);
    constexpr int32_t maxCount = 1 << 20;
    constexpr int32_t rock = static_cast<int32_t>(Mark::Rock);
    v.template Enum<"phase">(s.phase);
    v.template Enum<"current">(s.current);
    v.template Int<"winner">(s.winner, -1, 1);
    v.template Bool<"forfeit">(s.forfeit);
    v.template Bool<"fleetReady">(s.fleetReady);
    v.template Bool<"otherReady">(s.otherReady);
    v.template Bool<"jammed">(s.jammed);
    v.template Bool<"smoke">(s.smoke);
    v.template Cell<"smokeCorner">(s.smokeCorner, s.size, true);
    v.template Int<"turn">(s.turn, 0, maxCount);
    v.template Int<"size">(s.size, 1, MaxBoard);
    v.template Int<"energy">(s.energy, 0, GameConstants::ExpandedMaxEnergy);
    v.template Int<"cardsPlayed">(s.cardsPlayed, 0, GameConstants::MaxCardsPerTurn);
    v.template Int<"ownAlive">(s.ownAlive, 0, maxShips);
    v.template Int<"enemyAlive">(s.enemyAlive, 0, maxShips);
    v.template Int<"shots">(s.shots, 0, maxCount);
    v.template Int<"hits">(s.hits, 0, maxCount);
    v.template Int<"lost">(s.lost, 0, maxShips);
    v.template Int<"sunk">(s.sunk, 0, maxShips);
    v.template Int<"rating">(s.rating, -1, maxCount);
    v.template Int<"ratingDelta">(s.ratingDelta, -maxCount, maxCount);
    v.template Float<"seconds">(s.seconds, 0.0, 86400.0);
    v.template Grid<"home">(s.home, s.size, 0, rock);
    v.template Grid<"target">(s.target, s.size, 0, rock);
    v.template Grid<"defenses">(s.defenses, s.size, 0, MatchSnapshot::DefenseShield | MatchSnapshot::DefenseMine);
    v.template List<"ships">(s.ships, WireJson::MaxFleetShips);
    v.template List<"revealed">(s.revealed, WireJson::MaxFleetShips);
    v.template Cards<"hand">(s.hand);
    v.template List<"scans">(s.scans, WireJson::MaxListLength);
    v.template List<"events">(s.events, WireJson::MaxListLength);
}

}  // namespace keelwright::wire

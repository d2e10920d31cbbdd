/*
 * Builds the fleet, action and queue-join messages a test sends to a match server, and decodes the
 * snapshots that come back. RandomLayout supplies a layout for FleetOf, while SnapshotIn turns a
 * received message into a MatchSnapshot from which NextShot picks a target. The functions share no
 * state.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gameplay/WireJson.h"
#include "core/Rng.h"
#include "gameplay/Board.h"
#include "gameplay/FleetRules.h"
#include "network/FleetMessage.h"
#include "network/MatchMessages.h"
#include "network/NetMessage.h"

namespace keelwright::testing {

// A random legal layout of the standard fleet.
inline FleetLayout RandomLayout(int32_t seed) {
    Board board(10);
    Rng rng(seed);
    board.RandomizeFleet(FleetRules::Standard(), rng, true);
    return board.ExportLayout();
}

inline NetMessage FleetOf(const FleetLayout& layout, std::vector<std::string> deck = {}) {
    FleetMessage f;
    f.layout = layout;
    f.deck = std::move(deck);
    return NetMessage::Make(NetMessage::Fleet, f);
}

inline NetMessage ActionOf(const BattleAction& a) {
    return NetMessage::Make(NetMessage::Action, a);
}

// The enums travel as int32_t, and `protocol` can differ from the current version so that a test
// can join with another one.
inline NetMessage JoinOf(std::string name, GameMode mode, MatchType type, std::string token = {}, int32_t trophies = 0,
                         int32_t protocol = MatchProtocol::Version) {
    MatchRequest r;
    r.playerName = std::move(name);
    r.profileKey = "profile-key";
    r.idToken = std::move(token);
    r.trophies = trophies;
    r.mode = static_cast<int32_t>(mode);
    r.type = static_cast<int32_t>(type);
    r.protocol = protocol;
    return NetMessage::Make(NetMessage::QueueJoin, r);
}

// Empty both for a message of another type and for a snapshot whose JSON fails to parse; the
// parser's reason is dropped.
inline std::optional<MatchSnapshot> SnapshotIn(const NetMessage& m) {
    if (m.type != NetMessage::Snapshot) return std::nullopt;
    MatchSnapshot s;
    std::string reason;
    if (!WireJson::Parse(m.json, s, reason)) return std::nullopt;
    return s;
}

// The next cell in row order that the snapshot still shows as unknown on the enemy grid.
inline Coord NextShot(const MatchSnapshot& s) {
    // x runs fastest: with size 10 and only (0,0) and (1,0) marked, the result is (2,0).
    for (int32_t y = 0; y < s.size; ++y)
        for (int32_t x = 0; x < s.size; ++x)
            if (s.TargetAt({x, y}) == Mark::Unknown) return {x, y};
    return Coord::Invalid;
}

}  // namespace keelwright::testing

#pragma once

#include <cstdint>
#include <string>

#include "core/Coord.h"
#include "core/GameTypes.h"

namespace keelwright {

// An action sent by a player, runtime or bot.
struct BattleAction {
    ActionType type = ActionType::Fire;
    PlayerSlot slot = PlayerSlot::One;
    Coord target = Coord::Invalid;
    CardId card = CardId::Radar;
    int32_t arg = 0;  // shift direction index for Tactical Shift, emote index for emotes

    static BattleAction Fire(PlayerSlot slot, Coord cell) { return {ActionType::Fire, slot, cell, CardId::Radar, 0}; }
    static BattleAction Play(PlayerSlot slot, CardId card, Coord target, int32_t arg = 0) {
        return {ActionType::PlayCard, slot, target, card, arg};
    }
    static BattleAction Emote(PlayerSlot slot, int32_t index) {
        return {ActionType::Emote, slot, Coord::Invalid, CardId::Radar, index};
    }
};

// The answer to an action: ok, or refused with a message for the player.
struct ActionResult {
    bool ok = false;
    std::string error;  // empty when ok

    static ActionResult Ok() { return {true, {}}; }
    static ActionResult Fail(std::string message) { return {false, std::move(message)}; }
};

}  // namespace keelwright

#pragma once

#include <cstdint>
#include <vector>

#include "core/Coord.h"
#include "core/GameTypes.h"
#include "gameplay/BattleAction.h"
#include "gameplay/MatchSnapshot.h"

namespace keelwright {

// A player's own count of its turns in a row that ran out, kept by a client that only sees the
// snapshots of a clock running elsewhere (the match server, a room's host). It counts as the
// clock does: a turn of the player's that ends with a plain shot it never sent (the clock fired
// for it) or with nothing it sent at all is missed; any action it sends but an emote starts the
// count over. A shot it sent that the clock beat to the turn's end was refused there, so the
// count that shot cleared comes back. A snapshot without the events since the previous one (the
// first after taking a seat back) still shows whose turn it is, and a turn that ended there without
// the player's shot or a card of its that ends the turn is counted as run out.
class MissedTurnCount {
public:
    explicit MissedTurnCount(PlayerSlot slot) : _slot(slot) {}

    int32_t Count() const { return _count; }
    // An action the player sent while the adopted snapshot shows its turn.
    void Sent(const BattleAction& action);
    // A snapshot adopted; its events are the ones since the previous. Returns the count.
    int32_t Observe(const MatchSnapshot& snapshot);

private:
    void Open(int32_t turn);
    void Close();

    PlayerSlot _slot;
    int32_t _count = 0;
    bool _open = false;          // the player's turn `_turn` is running
    int32_t _turn = 0;           // the player's latest turn seen
    int32_t _countAtOpen = 0;    // the count when that turn began
    bool _sentCard = false;      // a card was sent during it
    bool _sentEnder = false;     // one of them a card that ends the turn
    std::vector<Coord> _fired;   // the cells the player's shots aimed at during it
    std::vector<Coord> _plain;   // the cells its plain shots (not counter-shots, not a card's) aimed at
};

}  // namespace keelwright

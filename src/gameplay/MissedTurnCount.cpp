#include "gameplay/MissedTurnCount.h"

#include <algorithm>

#include "cards/CardRules.h"

namespace keelwright {

void MissedTurnCount::Sent(const BattleAction& action) {
    if (action.slot != _slot || action.type == ActionType::Emote || !_open) return;
    if (action.type == ActionType::Fire) {
        _fired.push_back(action.target);
    } else {
        _sentCard = true;
        const CardRule* rule = CardRules::Find(action.card);
        _sentEnder = _sentEnder || (rule && rule->endsTurn);
    }
    _count = 0;
}

void MissedTurnCount::Open(int32_t turn) {
    _open = true;
    _turn = turn;
    _countAtOpen = _count;
    _sentCard = false;
    _sentEnder = false;
    _fired.clear();
    _plain.clear();
}

void MissedTurnCount::Close() {
    if (!_open) return;
    _open = false;
    const bool ownShot = std::any_of(_plain.begin(), _plain.end(), [this](Coord aimed) {
        return std::find(_fired.begin(), _fired.end(), aimed) != _fired.end();
    });
    if (ownShot) return;  // the turn ended with the player's own shot: already counted afresh
    if (!_plain.empty()) {
        // The clock fired for the player; a shot of its own arrived too late and was refused.
        _count = (_sentCard ? 0 : _countAtOpen) + 1;
        return;
    }
    // No plain shot seen: the player's shot or a card of its that ends the turn ended it, or the turn ran
    // out (a snapshot that skipped the events does not show the clock's shot).
    if (_fired.empty() && !_sentEnder) ++_count;
}

int32_t MissedTurnCount::Observe(const MatchSnapshot& s) {
    for (const VisibleEvent& e : s.events) {
        if (e.type == BattleEventType::TurnStarted) {
            Close();
            if (e.slot == _slot && e.value > _turn) Open(e.value);
        } else if (e.type == BattleEventType::ShotFired && e.slot == _slot && _open && !e.flag && !e.flag2) {
            _plain.push_back(e.coord2);
        } else if (e.type == BattleEventType::GameOver) {
            Close();
        }
    }
    // A snapshot without the events between (the first after taking a seat back) still shows whose
    // turn it is.
    if (_open && (s.phase != MatchPhase::Battle || s.current != _slot || s.turn != _turn)) Close();
    if (!_open && s.phase == MatchPhase::Battle && s.current == _slot && s.turn > _turn) Open(s.turn);
    return _count;
}

}  // namespace keelwright

/*
 * Turns a battle's last snapshot into a result, applies it to the player's progression and leaves
 * result and rewards in the match context. Finish handles a battle that ran to its end and Abandon
 * one that was broken off. They share _recorded, so one object applies progression at most once,
 * whichever comes first.
 */
#include "match/MatchOutcome.h"

#include <memory>

#include "gameplay/MatchSnapshot.h"
#include "match/MatchContext.h"
#include "profile/ProgressionService.h"
#include "profile/SaveService.h"

namespace keelwright {

MatchOutcome::MatchOutcome(MatchContext& match, MatchTicket ticket) : _match(match), _ticket(std::move(ticket)) {}

MatchResult MatchOutcome::ResultOf(const MatchSnapshot& s) const {
    MatchResult r;
    // The winner is a slot number, so any value other than the local slot's counts as not won.
    r.won = s.winner == static_cast<int32_t>(_ticket.localSlot);
    r.forfeit = s.forfeit;
    r.mode = _ticket.mode;
    r.type = _ticket.type;
    r.vsBot = _ticket.kind == OpponentKind::Bot;
    r.rating = s.rating;
    r.ratingDelta = s.ratingDelta;
    r.shotsFired = s.shots;
    r.hitsLanded = s.hits;
    r.shipsLost = s.lost;
    r.shipsSunk = s.sunk;
    r.turns = s.turn;
    r.campaignNodeId = _match.node ? _match.node->id : std::string{};
    r.opponentName = _ticket.opponentName;
    r.opponentTrophies = _ticket.opponentTrophies;
    return r;
}

MatchRewards MatchOutcome::Finish(const MatchSnapshot& state) {
    const MatchResult r = ResultOf(state);
    MatchRewards rewards;
    if (!_recorded) rewards = ProgressionService::ApplyMatch(r);
    _recorded = true;
    _match.lastRewards = std::make_shared<MatchRewards>(rewards);
    _match.lastResult = r;
    return rewards;
}

bool MatchOutcome::Abandon(const MatchSnapshot& state, bool leaving, bool connectionLost) {
    // Leaving counts in any phase, but a lost connection counts only during battle: one that drops
    // during placement records nothing.
    const bool abandoned = leaving || (connectionLost && state.phase == MatchPhase::Battle);
    if (_recorded || _ticket.tutorial || !abandoned) return false;
    _recorded = true;
    MatchResult r = ResultOf(state);
    // Whatever the snapshot says, an abandoned match is stored as a forfeited loss with no rating
    // change.
    r.won = false;
    r.forfeit = true;
    r.rating = MatchResult{}.rating;  // no rating arrives without a result
    r.ratingDelta = 0;
    _match.lastRewards = std::make_shared<MatchRewards>(ProgressionService::ApplyMatch(r));
    _match.lastResult = r;
    return true;
}

void MatchOutcome::CompleteTutorial() {
    SaveData& data = SaveService::Data();
    // Any mode other than Classic marks the Extreme tutorial as complete.
    if (_ticket.mode == GameMode::Classic)
        data.classicTutorialComplete = true;
    else
        data.extremeTutorialComplete = true;
    SaveService::Save();
}

}  // namespace keelwright

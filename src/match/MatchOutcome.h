#pragma once

#include "core/GameTypes.h"
#include "gameplay/MatchResult.h"
#include "match/MatchTicket.h"
#include "profile/MatchRewards.h"

namespace keelwright {

struct MatchContext;
struct MatchSnapshot;

// What a match leaves behind for the local player, without a screen: the result as the last
// snapshot tells it, the rewards applied to the profile once (ProgressionService::ApplyMatch, which
// saves), a forfeited loss when a started match is left without a result, the tutorial completion
// flags (saved). Result and rewards are handed to the match context for the screen that follows.
class MatchOutcome {
public:
    // `match` is read for the campaign node and receives the last result and rewards.
    MatchOutcome(MatchContext& match, MatchTicket ticket);

    // The match as the snapshot tells it: outcome, rating change and statistics.
    MatchResult ResultOf(const MatchSnapshot& state) const;

    // The match ended: records its result. The profile gains the rewards unless a forfeit was
    // already recorded for this match, in which case the rewards shown are empty.
    MatchRewards Finish(const MatchSnapshot& state);

    // The player left (`leaving`) or lost the connection: a started match still counts as the
    // forfeited loss it is. Nothing happens for a lesson, a match already recorded, or a lost
    // connection outside the battle phase. Returns whether a loss was recorded.
    bool Abandon(const MatchSnapshot& state, bool leaving, bool connectionLost);

    // The training lesson of the ticket's mode was completed: its flag is set and the profile saved.
    void CompleteTutorial();

    bool Recorded() const { return _recorded; }
    const MatchTicket& Ticket() const { return _ticket; }

private:
    MatchContext& _match;
    MatchTicket _ticket;
    bool _recorded = false;
};

}  // namespace keelwright

// The match server's ratings: a ranked player's rating read at the queue, a ranked battle's result
// stored, and the store's health.
#include "MatchServer.h"

#include "core/Log.h"
#include "profile/TrophyRules.h"

namespace keelwright {

namespace {

// A ranked request waits this long for its rating; then the player is told ratings are unavailable.
constexpr auto RatingReadTime = std::chrono::seconds(2);

}  // namespace

void MatchServer::EnqueueRanked(uint64_t conn, uint64_t ticket, const std::string& accountId) {
    _ratings.Read(accountId, RatingReadTime, [this, conn, ticket, accountId](std::optional<int32_t> rating) {
        std::lock_guard lobby(_lobby);
        const auto it = _players.find(conn);
        // The answer still concerns the connection's current request (it may have been cancelled).
        if (it == _players.end() || it->second.stage != Stage::Verifying || it->second.verification != ticket ||
            _stopping)
            return;
        Player& player = it->second;
        player.stage = Stage::Idle;
        if (!rating) {
            Refuse(player, RatingsUnavailableMessage, "ratings");
            return;
        }
        if (AccountBusy(accountId, conn)) {
            Refuse(player, AlreadyPlayingMessage, "duplicate");
            return;
        }
        player.accountId = accountId;
        player.trophies = std::max(0, *rating);
        Enqueue(player, _now);
    });
}

std::optional<std::array<RatingChange, 2>> MatchServer::Rate(Match& m, PlayerSlot winner) {
    ++_battlesFinished;
    if (m.battle->Type() != MatchType::Ranked) return std::nullopt;
    if (!m.played[0] && !m.played[1]) {
        Log::Info("[Server] battle " + m.battle->Id() + " ended before either player played in it: not rated");
        return std::nullopt;
    }
    // The changes follow from the ratings the players were paired with; the store adds them to the
    // ratings it holds then. Until it answers, players see the rating they were paired with and
    // the change.
    BattleResult result;
    result.battleId = m.battle->Id();
    result.epoch = m.epoch;
    result.accounts = m.accounts;
    std::array<RatingChange, 2> changes;
    for (int s = 0; s < 2; ++s) {
        const int32_t mine = m.ratings[s];
        const int32_t theirs = m.ratings[1 - s];
        changes[s].delta = result.deltas[s] = TrophyRules::Delta(mine, theirs, s == SlotIndex(winner));
        changes[s].rating = mine + changes[s].delta;
    }
    const std::string id = result.battleId;
    const auto stored = _ratings.Submit(std::move(result), [this, id, changes](std::array<int32_t, 2> ratings) {
        ReportStored(id, changes, ratings);
    });
    if (stored)
        for (int s = 0; s < 2; ++s) changes[s].rating = (*stored)[s];
    m.ratings = {changes[0].rating, changes[1].rating};
    return changes;
}

void MatchServer::ReportStored(const std::string& id, std::array<RatingChange, 2> shown,
                               std::array<int32_t, 2> stored) {
    if (shown[0].rating == stored[0] && shown[1].rating == stored[1]) return;
    std::shared_ptr<Match> match;
    {
        std::lock_guard lobby(_lobby);
        const auto it = _matches.find(id);
        if (it == _matches.end()) return;  // both players have gone
        match = it->second;
    }
    std::lock_guard battle(match->lock);
    for (int s = 0; s < 2; ++s) shown[s].rating = stored[s];
    match->ratings = stored;
    match->battle->ReportRatings(shown);
}

std::pair<bool, std::string> MatchServer::ServicesHealth() {
    const RatingService::Health health = _ratings.Check();
    if (health.backend.empty()) return {true, {}};
    std::string lines = health.backend + ": " + (health.reachable ? "connected" : "unreachable") + "\n";
    if (health.waiting > 0) lines += "ratings waiting: " + std::to_string(health.waiting) + "\n";
    return {health.reachable, lines};
}

}  // namespace keelwright

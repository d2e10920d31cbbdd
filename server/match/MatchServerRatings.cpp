// The match server's ratings: a ranked battle's result stored, and the stores' health.
#include "MatchServer.h"

#include <cstdio>

#include "profile/TrophyRules.h"

namespace keelwright {

std::optional<std::array<RatingChange, 2>> MatchServer::Rate(Match& m, PlayerSlot winner) {
    ++_battlesFinished;
    if (m.battle->Type() != MatchType::Ranked) return std::nullopt;
    if (!m.played[0] && !m.played[1]) {
        std::fprintf(stderr, "[Server] battle %s ended before either player played in it: not rated\n",
                     m.battle->Id().c_str());
        return std::nullopt;
    }
    std::array<RatingChange, 2> changes;
    for (int s = 0; s < 2; ++s) {
        const int32_t mine = m.ratings[s];
        const int32_t theirs = m.ratings[1 - s];
        changes[s].delta = TrophyRules::Delta(mine, theirs, s == SlotIndex(winner));
        changes[s].rating = mine + changes[s].delta;
    }
    bool stored = false;
    {
        std::lock_guard ratings(_ratingsLock);
        stored = _ratings.SaveBattleResult(m.battle->Id(), m.accounts[0], changes[0].rating, m.accounts[1],
                                           changes[1].rating);
    }
    if (!stored) {
        std::fprintf(stderr, "[Server] battle %s: ratings not stored\n", m.battle->Id().c_str());
        CountRefusal("ratings");
        return std::nullopt;
    }
    m.ratings = {changes[0].rating, changes[1].rating};
    return changes;
}

std::pair<bool, std::string> MatchServer::ServicesHealth() {
    std::lock_guard ratings(_ratingsLock);
    const std::string backend = _ratings.Backend();
    if (backend.empty()) return {true, {}};
    const bool up = _ratings.Reachable();
    return {up, backend + ": " + (up ? "connected" : "unreachable") + "\n"};
}

}  // namespace keelwright

#include "network/OfflineMatchmaker.h"

#include "ai/BotRoster.h"
#include "core/Clock.h"
#include "core/NetworkSettings.h"
#include "core/Rng.h"

namespace keelwright {

namespace {

// The search delay's source: seeded once from the tick count (it only paces a pretend search).
Rng& DelaySource() {
    static Rng rng(Clock::TickCount());
    return rng;
}

}  // namespace

void OfflineMatchmaker::Find(MatchRequest request, TicketCallback onFound, StatusCallback onStatus) {
    _req = std::move(request);
    _onFound = std::move(onFound);
    _onStatus = std::move(onStatus);
    _searching = true;
    const float lo = NetworkSettings::Current().MinOfflineSearch, hi = NetworkSettings::Current().MaxOfflineSearch;
    _timer = _fallback ? FallbackSeconds : lo + (hi - lo) * static_cast<float>(DelaySource().Sample());
    if (_onStatus) _onStatus(MatchmakingText::Searching);
}

void OfflineMatchmaker::Tick(float dt) {
    if (!_searching) return;
    _timer -= dt;
    if (_timer > 0) return;
    _searching = false;
    // The same tick and trophies give the same captain and seed.
    Rng rng(Clock::TickCount());
    const GameMode mode = static_cast<GameMode>(_req.mode);
    const BotProfile bot = BotRoster::ForTrophies(_req.trophies, rng, mode);
    const int32_t seed = rng.Next(2147483647);
    MatchTicket ticket = MatchTicket::ForBot(mode, static_cast<MatchType>(_req.type), bot, seed);
    auto keep = shared_from_this();  // a callback may replace the service's active search
    if (_onStatus) _onStatus(MatchmakingText::Found);
    if (_onFound) _onFound(std::move(ticket));
}

}  // namespace keelwright

#pragma once

#include "network/IMatchmaker.h"

namespace keelwright {

// A short pretend search that always ends with a computer opponent chosen for the player's
// trophies. As the stand-in for a failed search it takes 0.15 seconds.
class OfflineMatchmaker final : public IMatchmaker {
public:
    static constexpr float FallbackSeconds = 0.15f;

    explicit OfflineMatchmaker(bool isFallback = false) : _fallback(isFallback) {}

    void Find(MatchRequest request, TicketCallback onFound, StatusCallback onStatus) override;
    void Cancel() override { _searching = false; }
    void Tick(float dt) override;
    bool IsSearching() const override { return _searching; }
    bool IsFallback() const { return _fallback; }

private:
    float _timer = 0;
    MatchRequest _req;
    TicketCallback _onFound;
    StatusCallback _onStatus;
    bool _fallback = false;
    bool _searching = false;
};

}  // namespace keelwright

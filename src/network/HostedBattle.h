#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gameplay/BattleConfig.h"
#include "gameplay/IBattleRuntime.h"
#include "gameplay/MissedTurnCount.h"
#include "match/MatchTicket.h"
#include "network/INetTransport.h"
#include "network/MatchMessages.h"
#include "network/StepRoutine.h"

namespace keelwright {

class FirebaseConnection;

// The battle of a match found through the match server. The rules run on the server; this runtime
// forwards the fleet, actions and forfeit and shows the views the server's snapshots carry,
// adopting each only when its seq is above the last adopted one. The server's clock never says how
// many of the player's turns ran out: the runtime counts them itself (MissedTurnCount).
//
// A ranked player whose connection drops takes the seat back: within `Rejoin::windowSeconds` (inside
// the server's grace period) the runtime signs in again, opens a new connection and repeats its
// queue request with the same account; the server answers with the same match's "match_found", and
// a "ready" brings the current snapshot. Only when that fails does the player see ConnectionLost.
class HostedBattle final : public IBattleRuntime {
public:
    static constexpr const char* ConnectionLost = "Connection lost. Return to fleet command to match again.";
    static constexpr const char* RequestRejected = "Request rejected";

    // What reconnecting needs; without it (or for a match that is not ranked) a lost connection is final.
    struct Rejoin {
        std::function<std::shared_ptr<INetTransport>()> newTransport;
        FirebaseConnection* cloud = nullptr;
        std::string serverUrl;
        MatchRequest request;         // name, profile key and trophies; mode and type come from the ticket
        double windowSeconds = 8.0;   // the server keeps a dropped seat for 10 seconds by default
        double attemptSeconds = 3.0;  // one attempt's limit, from sign-in to "match_found"
        double retryPause = 0.5;      // after a refused or failed attempt
    };

    HostedBattle(const MatchTicket& ticket, const BattleConfig& config, std::optional<Rejoin> rejoin = std::nullopt);
    ~HostedBattle() override;
    HostedBattle(const HostedBattle&) = delete;
    HostedBattle& operator=(const HostedBattle&) = delete;

    const MatchSnapshot& State() const override { return _state; }
    float Remaining() const override { return _remaining; }
    void Tick(float dt) override;
    void Place(const FleetLayout& fleet, const std::vector<CardId>& deck) override;
    void Act(const BattleAction& action) override;
    void Leave() override;
    void Dispose() override;

    bool Reconnecting() const override { return _rejoining; }
    bool IsClosed() const { return _closed; }
    INetTransport* Transport() const { return _transport.get(); }
    int32_t Revision() const { return _revision; }

private:
    enum class Attempt { Waiting, SigningIn, Connecting, Joined };

    void Attach();
    void Detach();
    void Receive(const NetMessage& message);
    void Closed(const std::string& reason);
    void Lost();
    void Send(const NetMessage& message);

    void StartRejoin();
    void NextAttempt();
    void SignedIn();
    void RejoinTick(float dt);
    void RejoinReceive(const NetMessage& message);
    void FailAttempt();
    void DropAttempt();
    static StepRoutine SignIn(std::weak_ptr<bool> alive, HostedBattle* self, FirebaseConnection* cloud);

    std::shared_ptr<INetTransport> _transport;
    PlayerSlot _slot = PlayerSlot::One;
    bool _closed = false;
    int32_t _revision = 0;
    float _remaining = 0;
    MatchSnapshot _state;
    MissedTurnCount _missed{PlayerSlot::One};
    Event<const NetMessage&>::Token _receivedToken = 0;
    Event<const std::string&>::Token _closedToken = 0;

    // Reconnection.
    std::optional<Rejoin> _rejoin;
    std::string _sessionId;
    bool _rejoining = false;
    Attempt _attempt = Attempt::Waiting;
    double _rejoinElapsed = 0;
    double _attemptElapsed = 0;
    std::shared_ptr<INetTransport> _candidate;  // the connection being opened
    MatchRequest _request;
    std::optional<NetMessage> _pendingFleet;  // placed while reconnecting: sent once seated again
    bool _pendingLeave = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace keelwright

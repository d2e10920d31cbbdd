#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "gameplay/BattleClock.h"
#include "gameplay/BattleConfig.h"
#include "gameplay/BattleEngine.h"
#include "gameplay/IBattleRuntime.h"
#include "gameplay/MissedTurnCount.h"
#include "match/MatchTicket.h"
#include "network/FirebaseConnection.h"
#include "network/NetMessage.h"

namespace keelwright {

// A room battle between two devices with the cloud database as the only channel. The host (slot
// One) runs the engine and its clock, checks the guest's fleet and actions and sends the guest a
// snapshot of its view after every change; the guest sends requests and shows the host's
// snapshots, counting itself its turns that ran out (the snapshots never say). Each side writes
// numbered messages into its own mailbox (mail/<code>/host or /guest) and polls the other's.
class FirebaseBattle final : public IBattleRuntime {
public:
    static constexpr const char* Heartbeat = "heartbeat";
    // Mailbox records asked for per poll; a longer reply is cut to them.
    static constexpr size_t PolledMessages = 24;
    static constexpr const char* ConnectionLost = "Connection lost. Return to fleet command to match again.";
    static constexpr const char* Rejected = "Request rejected";
    static constexpr const char* FleetRefused = "Invalid fleet for this battle.";
    static constexpr const char* FleetMalformed = "Invalid fleet submission.";
    static constexpr double PollSeconds = 0.53;
    static constexpr double RetrySeconds = 0.65;
    static constexpr double HeartbeatSeconds = 5;
    static constexpr double PeerTimeoutSeconds = 32;
    static constexpr double RetireSeconds = 35;

    FirebaseBattle(const MatchTicket& ticket, const BattleConfig& config, FirebaseConnection& connection);
    ~FirebaseBattle() override;
    FirebaseBattle(const FirebaseBattle&) = delete;
    FirebaseBattle& operator=(const FirebaseBattle&) = delete;

    const MatchSnapshot& State() const override { return _state; }
    float Remaining() const override { return _remaining; }
    void Tick(float dt) override;
    void Place(const FleetLayout& fleet, const std::vector<CardId>& deck) override;
    void Act(const BattleAction& action) override;
    void Leave() override;
    void Dispose() override;

    bool Closed() const { return _closed; }
    bool IsHost() const { return _host; }
    // The authoritative engine (host only; null on the guest).
    const BattleEngine* Engine() const { return _host ? _engine.get() : nullptr; }

    // "00000007": at least eight digits, so keys sort in sending order as text and as numbers.
    static std::string Key(int64_t sequence);
    // At quit, rooms of ended battles are retired at once instead of after the usual delay.
    static void RetireAtOnce();

private:
    // What the upload routine needs; shared so that a last message still goes out after disposal.
    struct Outbox {
        FirebaseConnection* connection = nullptr;
        std::string sendPath;
        std::deque<NetMessage> queue;
        StepHandle upload;
        std::function<void()> fail;
    };

    void Publish();
    void Receive(const NetMessage& message);
    void Apply(const std::optional<BattleAction>& action, PlayerSlot slot);
    void Reject(PlayerSlot slot, const std::string& error);
    void Send(NetMessage packet);
    void Fail();
    void Say(const std::string& message);
    void ReceiveFleet(const NetMessage& message);
    void ReceiveSnapshot(const NetMessage& message);
    StepRoutine Poll();
    static StepRoutine Upload(std::shared_ptr<Outbox> outbox);
    static StepRoutine RetireRoom(FirebaseConnection* connection, std::string code);

    FirebaseConnection* _connection;
    bool _host = false;
    std::string _room;
    std::string _sendPath;
    std::string _readPath;
    std::unique_ptr<BattleEngine> _engine;
    std::unique_ptr<BattleClock> _clock;
    std::shared_ptr<Outbox> _outgoing;
    std::array<size_t, 2> _history{0, 0};
    StepHandle _poll;
    int32_t _nextPacket = 0;
    int64_t _lastPacket = 0;
    double _nextHeartbeat = 0;
    double _lastPeer = 0;
    float _remaining = 60;
    bool _closed = false;
    bool _disposed = false;
    MatchSnapshot _state;
    MissedTurnCount _missed{PlayerSlot::Two};  // the guest's own count
    static bool RetiringAtOnce();
};

// Whether the game is quitting (rooms of ended battles go at once), owned by the installed services.
struct FirebaseBattleState {
    bool retireAtOnce = false;
};

}  // namespace keelwright

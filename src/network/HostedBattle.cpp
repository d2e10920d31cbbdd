/*
 * Keeps the player's view of a match whose rules run on the server: snapshots replace the view,
 * and input goes out as messages. When a ranked connection drops, Closed gives up the old
 * transport and Tick drives attempts through SigningIn, Connecting and Joined until the seat comes
 * back or the window ends. _transport is the seated connection and _candidate the one being
 * opened; a candidate takes over only when the server names the same session and slot. _closed is
 * final: once set, no input is sent and no attempt starts.
 */
#include "network/HostedBattle.h"

#include <algorithm>

#include "core/EnumNames.h"
#include "core/GameConstants.h"
#include "core/Log.h"
#include "gameplay/BattleEngine.h"
#include "gameplay/WireJson.h"
#include "network/FirebaseConnection.h"
#include "network/FleetMessage.h"
#include "network/NetworkRunner.h"

namespace keelwright {

HostedBattle::HostedBattle(const MatchTicket& ticket, const BattleConfig& config, std::optional<Rejoin> rejoin)
    : _transport(ticket.transport), _slot(ticket.localSlot), _missed(ticket.localSlot), _sessionId(ticket.sessionId) {
    {
        // Only the empty starting view: the rules run on the server.
        const BattleEngine engine(config);
        _state = MatchSnapshot::Capture(engine, _slot, GameConstants::PlacementSeconds, 0);
        _remaining = _state.seconds;
    }
    // Only a ranked seat belongs to an account the server can give it back to.
    if (rejoin && ticket.type == MatchType::Ranked && rejoin->cloud && rejoin->newTransport && !_sessionId.empty()) {
        _rejoin = std::move(rejoin);
        _request = _rejoin->request;
        _request.mode = static_cast<int32_t>(ticket.mode);
        _request.type = static_cast<int32_t>(ticket.type);
        _request.protocol = MatchProtocol::Version;
        // SignedIn fills the token in for each attempt; between attempts the stored request
        // carries none.
        _request.idToken.clear();
    }
    if (!_transport) {
        _closed = true;
        return;
    }
    // Handlers go on before Ready is sent, so an answer that comes at once is not missed.
    Attach();
    NetworkRunner::Register(_transport.get());  // normally already registered by the matchmaker
    _transport->Send(NetMessage::Make(NetMessage::Ready));
}

HostedBattle::~HostedBattle() { Dispose(); }

void HostedBattle::Attach() {
    _receivedToken = _transport->Received.Subscribe([this](const NetMessage& m) { Receive(m); });
    _closedToken = _transport->Closed.Subscribe([this](const std::string& r) { Closed(r); });
}

// Unsubscribes before Dispose so that closing the transport here cannot call Closed again. The
// reference goes to NetworkRunner because this can run while the transport is still raising its
// own Closed event.
void HostedBattle::Detach() {
    if (!_transport) return;
    _transport->Received.Unsubscribe(_receivedToken);
    _transport->Closed.Unsubscribe(_closedToken);
    NetworkRunner::Unregister(_transport.get());
    _transport->Dispose();
    NetworkRunner::Retire(std::move(_transport));
}

void HostedBattle::Send(const NetMessage& message) {
    if (_transport) _transport->Send(message);
}

void HostedBattle::Receive(const NetMessage& message) {
    if (message.type == NetMessage::Error) {
        const auto error = message.Read<ErrorPayload>();
        Error.Raise(error && !error->message.empty() ? error->message : std::string(RequestRejected));
    } else if (message.type == NetMessage::Snapshot) {
        // With revision 5 adopted, seq 4 or 5 is ignored and 7 is taken even if 6 never came. A
        // refused snapshot leaves the view and the revision unchanged.
        if (message.seq <= _revision) return;  // repeated or out of order
        // The strict reader refuses grids that do not match the board side and values out of range,
        // so nothing from outside is ever used as an index unchecked.
        MatchSnapshot snapshot;
        std::string reason;
        if (!WireJson::Parse(message.json, snapshot, reason) || snapshot.home.empty() || snapshot.target.empty() ||
            snapshot.defenses.empty()) {
            Log::Warning("[Net] snapshot refused: " + reason);
            return;
        }
        _state = std::move(snapshot);
        _state.missedTurns = _missed.Observe(_state);
        _revision = message.seq;
        _remaining = std::max(0.0f, _state.seconds);
        Changed.Raise();
    }
}

void HostedBattle::Closed(const std::string&) {
    // A close after the match is over is no loss, so it raises no error.
    if (_closed || _rejoining || _state.phase == MatchPhase::Over) return;
    if (_rejoin) {
        StartRejoin();
        return;
    }
    Lost();
}

void HostedBattle::Lost() {
    if (_closed) return;
    // Set before Error is raised, so a handler already sees the battle closed, and a second call
    // does nothing.
    _closed = true;
    _rejoining = false;
    DropAttempt();
    Error.Raise(ConnectionLost);
}

void HostedBattle::Tick(float dt) {
    if (_rejoining) RejoinTick(dt);
    else if (!_closed && _transport && !_transport->IsConnected()) Closed("not connected");
    _remaining = std::max(0.0f, _remaining - dt);
}

void HostedBattle::Place(const FleetLayout& fleet, const std::vector<CardId>& deck) {
    if (_closed) return;
    FleetMessage message;
    message.layout = fleet;
    for (CardId card : deck) message.deck.emplace_back(EnumName(card));
    NetMessage m = NetMessage::Make(NetMessage::Fleet, message);
    // Only the latest fleet is kept; placing again while reconnecting replaces it. Actions, in
    // contrast, are dropped during that time.
    if (_rejoining) _pendingFleet = std::move(m);
    else Send(m);
}

void HostedBattle::Act(const BattleAction& action) {
    if (_closed || _rejoining) return;
    _missed.Sent(action);
    _state.missedTurns = _missed.Count();
    Send(NetMessage::Make(NetMessage::Action, action));
}

void HostedBattle::Leave() {
    if (_closed) return;
    if (_rejoining) _pendingLeave = true;
    else Send(NetMessage::Make(NetMessage::Leave));
}

// Clearing the flag first keeps a sign-in still under way from calling back into this battle. The
// destructor calls this again.
void HostedBattle::Dispose() {
    *_alive = false;
    DropAttempt();
    Detach();
}

// ---- Taking the seat back ----

void HostedBattle::StartRejoin() {
    Log::Info("[Net] connection to the match server lost; rejoining the match");
    Detach();
    _rejoining = true;
    _rejoinElapsed = 0;
    NextAttempt();
}

void HostedBattle::NextAttempt() {
    DropAttempt();
    _attemptElapsed = 0;
    _attempt = Attempt::SigningIn;
    // A fresh ID token for every attempt (the sign-in keeps a valid one without asking again).
    _rejoin->cloud->Routines().Start(SignIn(_alive, this, _rejoin->cloud));
}

// Static, because the battle may be gone when the sign-in finishes: self is used only after the
// shared flag proves it alive.
StepRoutine HostedBattle::SignIn(std::weak_ptr<bool> alive, HostedBattle* self, FirebaseConnection* cloud) {
    co_await cloud->EnsureUser();
    const auto live = alive.lock();
    if (live && *live) self->SignedIn();
}

void HostedBattle::SignedIn() {
    // A sign-in that outlasts its attempt can arrive late. Whichever finishes first during
    // SigningIn moves the attempt on, and later ones stop here.
    if (!_rejoining || _attempt != Attempt::SigningIn) return;
    if (_rejoin->cloud->IdToken().empty()) {
        FailAttempt();
        return;
    }
    _request.idToken = _rejoin->cloud->IdToken();
    _candidate = _rejoin->newTransport();
    if (!_candidate) {
        _request.idToken.clear();
        FailAttempt();
        return;
    }
    _attempt = Attempt::Connecting;
    _candidate->Received.Subscribe(this, [this](const NetMessage& m) { RejoinReceive(m); });
    _candidate->Closed.Subscribe(this, [this](const std::string&) { FailAttempt(); });
    NetworkRunner::Register(_candidate.get());
    _candidate->Connect(_rejoin->serverUrl);
}

void HostedBattle::RejoinTick(float dt) {
    _rejoinElapsed += dt;
    _attemptElapsed += dt;
    if (_attempt == Attempt::Connecting && _candidate && _candidate->IsConnected()) {
        _attempt = Attempt::Joined;
        _candidate->Send(NetMessage::Make(NetMessage::QueueJoin, _request));
        _request.idToken.clear();  // each token goes out once
    }
    // Checked before the attempt limit, so no attempt starts once the window is over. With the
    // defaults, attempts that time out begin at about 0, 3 and 6 seconds, and the last is cut off
    // at 8.
    if (_rejoinElapsed >= _rejoin->windowSeconds) {
        Lost();
        return;
    }
    if (_attemptElapsed >= _rejoin->attemptSeconds) NextAttempt();
}

void HostedBattle::RejoinReceive(const NetMessage& message) {
    if (!_rejoining || _attempt != Attempt::Joined) return;
    if (message.type == NetMessage::Error) {
        // Typically the server has not yet seen the old connection go: try again shortly.
        FailAttempt();
        return;
    }
    if (message.type != NetMessage::MatchFound) return;
    const auto found = message.Read<MatchFoundPayload>();
    if (!found) return;
    if (found->sessionId != _sessionId || found->slot != SlotIndex(_slot)) {
        // The seat is gone and the server paired us anew: not the match on this screen.
        _candidate->Send(NetMessage::Make(NetMessage::Leave));
        Lost();
        return;
    }
    // The attempt's handlers must go before Attach adds the battle's own, or each message would be
    // handled twice. _revision is kept, so the next snapshot still needs a higher seq.
    _candidate->Received.Unsubscribe(this);
    _candidate->Closed.Unsubscribe(this);
    _transport = std::move(_candidate);
    _rejoining = false;
    _attempt = Attempt::Waiting;
    Attach();
    Log::Info("[Net] back in the match");
    _transport->Send(NetMessage::Make(NetMessage::Ready));
    if (_pendingFleet) _transport->Send(*_pendingFleet);
    if (_pendingLeave) _transport->Send(NetMessage::Make(NetMessage::Leave));
    _pendingFleet.reset();
    _pendingLeave = false;
}

void HostedBattle::FailAttempt() {
    if (!_rejoining) return;
    DropAttempt();
    _attempt = Attempt::Waiting;
    // Moves the attempt's clock forward so that RejoinTick starts the next one after the pause.
    // With limit 3.0 and pause 0.5, a failure at 1.0 sets 2.5, leaving 0.5 seconds; one at 2.8
    // stays, leaving 0.2.
    _attemptElapsed = std::max(_attemptElapsed, _rejoin->attemptSeconds - _rejoin->retryPause);
}

// Clears the token even when no connection was opened. Unsubscribing comes before Dispose, since
// the candidate's closing would otherwise count as another failed attempt.
void HostedBattle::DropAttempt() {
    _request.idToken.clear();
    if (!_candidate) return;
    _candidate->Received.Unsubscribe(this);
    _candidate->Closed.Unsubscribe(this);
    if (_candidate->IsConnected()) _candidate->Send(NetMessage::Make(NetMessage::QueueCancel));
    NetworkRunner::Unregister(_candidate.get());
    _candidate->Dispose();
    NetworkRunner::Retire(std::move(_candidate));
}

}  // namespace keelwright

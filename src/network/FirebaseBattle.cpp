/*
 * Plays a room battle through two database mailboxes, one written by each side. Outgoing messages
 * are numbered by Send and uploaded one at a time; Poll fetches the peer's messages in number
 * order and gives them to Receive. On the host, requests reach the clock and engine, and Publish
 * then captures a view for each player and mails the guest's. The guest holds no engine after
 * construction and replaces its state with each accepted snapshot. Upload and room retirement are
 * static routines that can outlive the battle, so the connection must outlive them too.
 */
#include "network/FirebaseBattle.h"

#include <algorithm>
#include <cstdio>

#include "core/Clock.h"
#include "core/EnumNames.h"
#include "core/ServiceRegistry.h"
#include "gameplay/WireJson.h"
#include "network/FleetMessage.h"
#include "network/MatchMessages.h"

namespace keelwright {

// The flag lives in the service registry rather than in a battle, because the routines that wait
// on it may run after their battle is gone.
void FirebaseBattle::RetireAtOnce() { ServiceRegistry::Ensure(ServiceRegistry::Current().roomBattles).retireAtOnce = true; }

bool FirebaseBattle::RetiringAtOnce() { return ServiceRegistry::Ensure(ServiceRegistry::Current().roomBattles).retireAtOnce; }

namespace {
using Reply = FirebaseConnection::Reply;
double Now() { return Clock::RealtimeSinceStartup(); }
}  // namespace

std::string FirebaseBattle::Key(int64_t sequence) {
    char text[24];
    // Pads with zeros: 7 gives "00000007", while 100000000 keeps its nine digits. The buffer holds
    // the longest 64-bit value with its sign and terminator.
    std::snprintf(text, sizeof text, "%08lld", static_cast<long long>(sequence));
    return text;
}

FirebaseBattle::FirebaseBattle(const MatchTicket& ticket, const BattleConfig& config, FirebaseConnection& connection)
    : _connection(&connection) {
    _room = ticket.sessionId;
    _host = ticket.localSlot == PlayerSlot::One;
    _sendPath = "mail/" + _room + (_host ? "/host" : "/guest");
    _readPath = "mail/" + _room + (_host ? "/guest" : "/host");
    _engine = std::make_unique<BattleEngine>(config);
    if (_host) _clock = std::make_unique<BattleClock>(*_engine);
    _remaining = GameConstants::PlacementSeconds;
    // Starts the peer timeout from now; left at zero, it could expire before the first message.
    _lastPeer = Now();
    // The guest needs this capture as well: its board sizes are what ReceiveSnapshot compares
    // incoming snapshots with. The engine can go only afterwards.
    _state = MatchSnapshot::Capture(*_engine, ticket.localSlot, GameConstants::PlacementSeconds, 0);
    if (!_host) _engine.reset();  // the guest only shows what the host sends

    _outgoing = std::make_shared<Outbox>();
    _outgoing->connection = _connection;
    _outgoing->sendPath = _sendPath;
    _outgoing->fail = [this] { Fail(); };
    _poll = _connection->Routines().Start(Poll());
    Send(NetMessage::Make(NetMessage::Ready));
}

FirebaseBattle::~FirebaseBattle() {
    Dispose();
    // The callback holds a raw pointer to this battle, so it must be cleared before the outbox
    // outlives it.
    _outgoing->fail = nullptr;  // a last upload outlives the battle and reports to no one
}

void FirebaseBattle::Dispose() {
    if (_disposed) return;
    _disposed = true;
    // Poll works on this object's members and has to stop here. The upload is left running, so a
    // queued Leave or final snapshot can still go out.
    _connection->Routines().Stop(_poll);
    if (_host) _connection->Routines().Start(RetireRoom(_connection, _room));
}

void FirebaseBattle::Say(const std::string& message) {
    // A finished match shows no more errors, so a connection lost after the end does not cover the
    // result.
    if (_disposed || _state.phase == MatchPhase::Over) return;
    Error(message);
}

// ---------------------------------------------------------------------------------------------
// Sending

void FirebaseBattle::Send(NetMessage packet) {
    packet.seq = ++_nextPacket;
    if (packet.json.empty()) packet.json = "{}";
    _outgoing->queue.push_back(std::move(packet));
    // Starts an upload only when none is running; a running one picks up the new message from the
    // queue. Two at once could write messages out of order.
    if (!_outgoing->upload || _outgoing->upload->Done())
        _outgoing->upload = _connection->Routines().Start(Upload(_outgoing));
}

StepRoutine FirebaseBattle::Upload(std::shared_ptr<Outbox> outbox) {
    int failures = 0;
    while (!outbox->queue.empty()) {
        // A copy kept by the routine, since the queue can change while the request is awaited.
        const NetMessage message = outbox->queue.front();
        Reply reply;
        co_await outbox->connection->Database("PUT", outbox->sendPath + "/" + Key(message.seq), message.Encode(),
                                              [&reply](const Reply& r) { reply = r; });
        if (reply.Ok()) {
            // Removed only after the write succeeded, so a failed message stays in front and later
            // ones wait behind it.
            if (!outbox->queue.empty()) outbox->queue.pop_front();
            failures = 0;
            continue;
        }
        // Counts failures in a row, as a success resets it. The third gives up without another
        // wait, drops the queue and closes the battle if it still exists.
        if (++failures >= 3) {
            outbox->queue.clear();
            if (outbox->fail) outbox->fail();
            co_return;
        }
        co_await StepSeconds{RetrySeconds};  // the same message again, under the same key
    }
}

StepRoutine FirebaseBattle::RetireRoom(FirebaseConnection* connection, std::string code) {
    // The 35 seconds outlast the 32-second peer timeout, leaving the guest time to poll the final
    // snapshot before the mailbox is deleted.
    const double until = Now() + RetireSeconds;
    StepUntil wait{[until] { return RetiringAtOnce() || Now() >= until; }};
    co_await wait;
    co_await connection->Database("DELETE", "mail/" + code, std::nullopt, nullptr);
    co_await connection->Database("DELETE", "rooms/" + code, std::nullopt, nullptr);
}

void FirebaseBattle::Fail() {
    // Both the upload and the timeout can end here; the flag makes the message appear once and
    // stops polling and later player requests.
    if (_closed) return;
    _closed = true;
    Say(ConnectionLost);
}

// ---------------------------------------------------------------------------------------------
// Receiving

StepRoutine FirebaseBattle::Poll() {
    for (;;) {
        if (_closed || _disposed) co_return;
        Reply reply;
        // Asks for keys after the last handled one: with _lastPacket at 7 the range starts at
        // "00000008". Handled records stay in the mailbox and are just not fetched again.
        co_await _connection->Database("GET", _readPath, std::nullopt, [&reply](const Reply& r) { reply = r; },
                                       "&orderBy=%22%24key%22&startAt=%22" + Key(_lastPacket + 1) +
                                           "%22&limitToFirst=" + std::to_string(PolledMessages),
                                       FirebaseConnection::MailboxBodyBytes);
        if (reply.Ok()) {
            auto messages = FirebaseConnection::Records<NetMessage>(reply.Body, PolledMessages);
            std::stable_sort(messages.begin(), messages.end(),
                             [](const NetMessage& a, const NetMessage& b) { return a.seq < b.seq; });
            for (const NetMessage& m : messages) {
                // Handling a message can notify listeners that dispose of the battle, so this is
                // checked before each one.
                if (_disposed) break;
                // Skips repeated numbers, so no request is carried out twice.
                if (m.seq <= _lastPacket) continue;
                // Only a new message proves the peer is there; a successful but empty poll does
                // not extend the timeout.
                _lastPeer = Now();
                _lastPacket = m.seq;
                Receive(m);
            }
        }
        if (_disposed || _state.phase == MatchPhase::Over) co_return;
        co_await StepSeconds{PollSeconds};
    }
}

void FirebaseBattle::Receive(const NetMessage& message) {
    if (message.type == Heartbeat) return;
    if (_host) {
        if (message.type == NetMessage::Ready) {
            Publish();
        } else if (message.type == NetMessage::Fleet) {
            ReceiveFleet(message);
        } else if (message.type == NetMessage::Action) {
            std::optional<BattleAction> action;
            if (auto j = CloudJson::Parse(message.json)) {
                BattleAction a;
                std::string reason;
                // Unreadable actions stay empty and are rejected by Apply, so the guest gets an
                // answer instead of silence.
                if (WireJson::Read(*j, a, reason)) action = a;
            }
            Apply(action, PlayerSlot::Two);
        } else if (message.type == NetMessage::Leave) {
            if (_state.phase != MatchPhase::Over) {
                // The engine may already be over while _state still lags behind; the forfeit is
                // then skipped but the result is published.
                if (_engine->Phase() != MatchPhase::Over) _engine->Forfeit(PlayerSlot::Two);
                Publish();
            }
        }
        return;
    }
    if (message.type == NetMessage::Error) {
        auto payload = message.Read<ErrorPayload>();
        Say(payload && !payload->message.empty() ? payload->message : std::string(Rejected));
    } else if (message.type == NetMessage::Snapshot) {
        ReceiveSnapshot(message);
    }
}

void FirebaseBattle::ReceiveFleet(const NetMessage& message) {
    std::optional<FleetMessage> fleet;
    if (auto j = CloudJson::Parse(message.json)) {
        FleetMessage m;
        if (ReadPayload(*j, m)) fleet = std::move(m);
    }
    if (!fleet || fleet->deck.size() > static_cast<size_t>(GameConstants::DeckSize)) {
        Reject(PlayerSlot::Two, FleetMalformed);
        return;
    }
    std::vector<CardId> deck;
    // Unknown card names are dropped, so a shorter deck may reach the clock, which decides whether
    // to accept it.
    for (const std::string& name : fleet->deck)
        if (auto card = EnumParse<CardId>(name)) deck.push_back(*card);
    if (_clock->Place(PlayerSlot::Two, fleet->layout, deck)) Publish();
    else Reject(PlayerSlot::Two, FleetRefused);
}

void FirebaseBattle::ReceiveSnapshot(const NetMessage& message) {
    MatchSnapshot snapshot;
    std::string reason;
    const auto j = CloudJson::Parse(message.json);
    if (!j || !WireJson::Read(*j, snapshot, reason)) return;
    const size_t cells = _state.home.size();
    // A snapshot for another board size is ignored whole and the previous state stays, so the
    // screen never sees arrays of unexpected length.
    if (snapshot.size != _state.size || snapshot.home.size() != cells ||
        snapshot.target.size() != _state.target.size() || snapshot.defenses.size() != _state.defenses.size())
        return;
    _state = std::move(snapshot);
    // Observe runs on the new state and fills in the count, which the host does not send.
    _state.missedTurns = _missed.Observe(_state);
    _remaining = std::max(0.0f, _state.seconds);
    Changed();
}

// ---------------------------------------------------------------------------------------------
// The host's rules

void FirebaseBattle::Publish() {
    if (!_host) return;
    _remaining = _clock->Remaining();
    // Each view starts at the history position of its own last publish. If that was 5 and the
    // history now holds 8 events, the capture starts at 5 and the next one at 8.
    const size_t events = _engine->History().size();
    _state = MatchSnapshot::Capture(*_engine, PlayerSlot::One, _remaining, _history[0]);
    _state.missedTurns = _clock->TimeoutsOf(PlayerSlot::One);
    _history[0] = events;
    const MatchSnapshot guest = MatchSnapshot::Capture(*_engine, PlayerSlot::Two, _remaining, _history[1]);
    _history[1] = events;
    Send(NetMessage{std::string(NetMessage::Snapshot), WireJson::Text(guest), 0});
    Changed();
}

void FirebaseBattle::Apply(const std::optional<BattleAction>& action, PlayerSlot slot) {
    // The slot comes from the mailbox the request arrived in, so a guest action claiming slot One
    // is rejected.
    if (!action || action->slot != slot || !EnumIsDefined<ActionType>(static_cast<int>(action->type))) {
        Reject(slot, Rejected);
        return;
    }
    const ActionResult result = _clock->Apply(*action, false);
    if (result.ok) Publish();
    else Reject(slot, result.error);
}

void FirebaseBattle::Reject(PlayerSlot slot, const std::string& error) {
    if (slot == PlayerSlot::Two) Send(NetMessage::Make(NetMessage::Error, ErrorPayload{error}));
    else Say(error);
}

// ---------------------------------------------------------------------------------------------
// The battle screen's calls

void FirebaseBattle::Tick(float dt) {
    if (_closed || _disposed || _state.phase == MatchPhase::Over) return;
    const double now = Now();
    // The next heartbeat time starts at zero, so the first tick sends one; later ones follow every
    // 5 seconds, well within the peer's 32-second limit.
    if (now >= _nextHeartbeat) {
        _nextHeartbeat = now + HeartbeatSeconds;
        Send(NetMessage::Make(Heartbeat));
    }
    if (now - _lastPeer > PeerTimeoutSeconds) {
        Fail();
        return;
    }
    if (_host) {
        // One long frame costs at most a second of turn time: a 4-second stall counts as 1.
        const bool acted = _clock->Tick(std::min(dt, 1.0f));
        _remaining = _clock->Remaining();
        if (acted) Publish();
    } else {
        // Only an estimate between snapshots; it stops at zero and the next snapshot corrects it.
        _remaining = std::max(0.0f, _remaining - dt);
    }
}

void FirebaseBattle::Place(const FleetLayout& fleet, const std::vector<CardId>& deck) {
    if (_closed || _disposed) return;
    if (_host) {
        if (_clock->Place(PlayerSlot::One, fleet, deck)) Publish();
        else Say(FleetRefused);
        return;
    }
    FleetMessage message;
    message.layout = fleet;
    for (CardId card : deck) message.deck.emplace_back(EnumName(card));
    Send(NetMessage::Make(NetMessage::Fleet, message));
}

void FirebaseBattle::Act(const BattleAction& action) {
    if (_closed || _disposed) return;
    if (_host) {
        Apply(action, PlayerSlot::One);
        return;
    }
    // Counted at once, but the board waits for the host's snapshot, because the host may still
    // reject the action.
    _missed.Sent(action);
    _state.missedTurns = _missed.Count();
    Send(NetMessage::Make(NetMessage::Action, action));
}

void FirebaseBattle::Leave() {
    if (_closed || _disposed) return;
    if (_host) {
        if (_engine->Phase() != MatchPhase::Over) _engine->Forfeit(PlayerSlot::One);
        Publish();
    } else {
        // The guest's own state does not change here; the host records the forfeit when it reads
        // the message.
        Send(NetMessage::Make(NetMessage::Leave));
    }
}

}  // namespace keelwright

/*
 * Takes a search from Find to one ending: a ticket, a bot search, a final status or Cancel. A
 * ranked search first signs in through a coroutine and then connects; the others connect at once.
 * Tick joins the queue once the transport is connected and enforces the time limits, while
 * messages and closings arrive through two subscriptions. _searching turns false before the
 * closing callbacks run, so late events do nothing. The object must be owned by a shared_ptr,
 * since it calls shared_from_this.
 */
#include "network/WebSocketMatchmaker.h"

#include "core/NetworkSettings.h"
#include "network/FirebaseConnection.h"
#include "network/NetworkRunner.h"
#include "network/OfflineMatchmaker.h"
#include "profile/CaptainName.h"

namespace keelwright {

WebSocketMatchmaker::~WebSocketMatchmaker() {
    // A search dropped without Cancel (a new one replaced it) leaves no connection behind.
    if (_searching) CleanUp(true);
}

void WebSocketMatchmaker::Find(MatchRequest request, TicketCallback onFound, StatusCallback onStatus) {
    _req = std::move(request);
    _onFound = std::move(onFound);
    _onStatus = std::move(onStatus);
    _elapsed = 0;
    _joined = false;
    _searching = true;
    if (!Ranked()) {
        Connect();
        return;
    }
    if (!_links.cloud) {
        StopRanked(MatchmakingText::SignInFailed);
        return;
    }
    if (_onStatus) _onStatus(MatchmakingText::SigningIn);
    // Start runs SignIn up to its first wait, so SignedIn may be called before Find returns. The
    // weak pointer lets the search be dropped while the sign-in goes on.
    _links.cloud->Routines().Start(SignIn(weak_from_this(), _links.cloud));
}

StepRoutine WebSocketMatchmaker::SignIn(std::weak_ptr<IMatchmaker> self, FirebaseConnection* cloud) {
    co_await cloud->EnsureUser();
    // The search may have ended (time limit, cancel) or been replaced while signing in.
    if (auto me = std::static_pointer_cast<WebSocketMatchmaker>(self.lock())) me->SignedIn();
}

void WebSocketMatchmaker::SignedIn() {
    // A sign-in left over from an earlier Find on the same object can also end here; once a
    // transport exists, a second one is not opened.
    if (!_searching || _transport) return;
    if (_links.cloud->User().empty() || _links.cloud->IdToken().empty()) {
        StopRanked(MatchmakingText::SignInFailed);
        return;
    }
    _req.idToken = _links.cloud->IdToken();
    Connect();
}

void WebSocketMatchmaker::Connect() {
    // Restarts the clock, so sign-in and connecting each get their own 12 seconds. Joining does
    // not restart it: a ranked search that joins after 5 seconds has 105 left.
    _elapsed = 0;
    if (_onStatus) _onStatus(MatchmakingText::Connecting);
    _transport = _links.newTransport ? _links.newTransport() : nullptr;
    if (!_transport) {
        OnClosed("no transport");
        return;
    }
    _receivedToken = _transport->Received.Subscribe([this](const NetMessage& m) { OnMessage(m); });
    _closedToken = _transport->Closed.Subscribe([this](const std::string& r) { OnClosed(r); });
    NetworkRunner::Register(_transport.get());
    _transport->Connect(_links.serverUrl);
}

void WebSocketMatchmaker::Tick(float dt) {
    if (!_searching) return;
    _elapsed += dt;
    if (!_joined && _transport && _transport->IsConnected()) {
        _joined = true;
        _transport->Send(NetMessage::Make(NetMessage::QueueJoin, _req));
        _req.idToken.clear();  // the token goes out once
        if (_onStatus) _onStatus(Ranked() ? MatchmakingText::SearchingRanked : MatchmakingText::Searching);
    }
    if (Ranked()) {
        if (_joined && _elapsed >= QueueSeconds) StopRanked(MatchmakingText::NoRankedPlayers);
        else if (!_joined && _elapsed >= ReachQueueSeconds) StopRanked(MatchmakingText::RankedUnavailable);
    } else if (_elapsed >= NetworkSettings::Current().HumanWaitSeconds) {
        Fallback(MatchmakingText::NoPlayersNearby);
    }
}

void WebSocketMatchmaker::OnMessage(const NetMessage& m) {
    if (!_searching) return;
    if (m.type == NetMessage::Error) {
        // In the other match types an error leaves the search running until a match, a close or
        // the time limit.
        if (!Ranked()) return;
        const auto error = m.Read<ErrorPayload>();
        StopRanked(error && !error->message.empty() ? error->message : std::string(MatchmakingText::QueueRejected));
    } else if (m.type == NetMessage::MatchFound) {
        const auto found = m.Read<MatchFoundPayload>();
        // An unreadable or incomplete message is ignored and the search goes on; the slot must be
        // 0 or 1 before the cast below.
        if (!found || found->sessionId.empty() || (found->slot != 0 && found->slot != 1)) return;
        _searching = false;
        Unsubscribe();
        MatchTicket ticket;
        ticket.kind = OpponentKind::Human;
        ticket.mode = static_cast<GameMode>(_req.mode);
        ticket.type = static_cast<MatchType>(_req.type);
        ticket.opponentName = CaptainName::Clean(found->opponentName);  // a peer's name, as sent
        ticket.opponentTrophies = found->opponentTrophies;
        ticket.sessionId = found->sessionId;
        ticket.seed = found->seed;
        ticket.opponentColorHex = found->opponentColorHex;
        ticket.localSlot = static_cast<PlayerSlot>(found->slot);
        ticket.transport = std::move(_transport);  // still connected and registered: the battle's now
        // The callbacks may release the last outside reference to this search, so it is held until
        // they return.
        auto keep = shared_from_this();
        if (_onStatus) _onStatus(MatchmakingText::Found);
        if (_onFound) _onFound(std::move(ticket));
    }
}

void WebSocketMatchmaker::OnClosed(const std::string&) {
    if (Ranked()) StopRanked(MatchmakingText::RankedUnavailable);
    else Fallback(MatchmakingText::ServerUnavailable);
}

void WebSocketMatchmaker::StopRanked(const std::string& status) {
    if (!_searching) return;
    _searching = false;
    auto keep = shared_from_this();
    CleanUp(true);
    if (_onStatus) _onStatus(status);
}

void WebSocketMatchmaker::Fallback(const std::string& status) {
    if (!_searching) return;
    _searching = false;
    auto keep = shared_from_this();  // adopting the fallback lets go of this search
    CleanUp(true);
    if (_onStatus) _onStatus(status);
    auto offline = std::make_shared<OfflineMatchmaker>(true);
    if (_links.adopt) _links.adopt(offline);
    offline->Find(_req, _onFound, _onStatus);
}

void WebSocketMatchmaker::Unsubscribe() {
    if (!_transport) return;
    _transport->Received.Unsubscribe(_receivedToken);
    _transport->Closed.Unsubscribe(_closedToken);
}

void WebSocketMatchmaker::CleanUp(bool closeTransport) {
    if (!_transport) return;
    // Subscriptions go before Close, so a Closed event raised by it does not come back into
    // OnClosed; during destruction shared_from_this would throw there.
    Unsubscribe();
    NetworkRunner::Unregister(_transport.get());
    if (closeTransport) _transport->Close();
    // CleanUp can run inside one of the transport's own events, so the object is handed on, not
    // simply released here.
    NetworkRunner::Retire(std::move(_transport));
}

// After a match is found _transport is empty, so Cancel leaves the battle's connection alone.
void WebSocketMatchmaker::Cancel() {
    if (_transport && _transport->IsConnected()) _transport->Send(NetMessage::Make(NetMessage::QueueCancel));
    _searching = false;
    CleanUp(true);
}

}  // namespace keelwright

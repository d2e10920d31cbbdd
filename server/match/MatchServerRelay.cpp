// The match server's relay: players connected here whose battle runs on another instance, and
// players of battles hosted here who are connected to another. The messages are RelayMessage's.
#include "MatchServer.h"

#include <algorithm>
#include <utility>

#include "core/Log.h"

namespace keelwright {

void MatchServer::PostTo(const std::string& instance, RelayMessage message) {
    if (!_relay) return;
    message.from = _relay->Instance();
    _relay->Post(instance, message.Encode());
}

void MatchServer::Deliver(uint64_t conn, std::string envelope) {
    if (!IsRemote(conn)) {
        _links.SendEncoded(conn, std::move(envelope));
        return;
    }
    PostToRemote(conn, RelayMessage{.kind = RelayMessage::Kind::Send, .handle = conn, .body = std::move(envelope)}, false);
}

void MatchServer::CloseLink(uint64_t conn) {
    if (!IsRemote(conn)) {
        _links.Close(conn);
        return;
    }
    PostToRemote(conn, RelayMessage{.kind = RelayMessage::Kind::Close, .handle = conn}, true);
}

void MatchServer::PostToRemote(uint64_t conn, RelayMessage message, bool forget) {
    std::string instance;
    {
        std::lock_guard remotes(_remotesLock);
        const auto it = _remotes.find(conn);
        if (it == _remotes.end() || !_relay) return;
        instance = it->second.instance;
        message.conn = it->second.conn;
        message.epoch = it->second.epoch;
        message.seq = ++it->second.sentSeq;
        if (forget) _remotes.erase(it);
    }
    PostTo(instance, std::move(message));
}

size_t MatchServer::RelayedPlayers() const {
    std::lock_guard remotes(_remotesLock);
    return _remotes.size();
}

void MatchServer::LeaveRelay(Player& p) {
    if (p.stage != Stage::Relayed) return;
    PostTo(p.host, {.kind = RelayMessage::Kind::Gone, .handle = p.hostHandle, .conn = p.conn, .epoch = p.hostEpoch});
    p.stage = Stage::Idle;
    p.host.clear();
    p.hostHandle = 0;
}

void MatchServer::Follow(Player& p, const std::string& host, bool byAccount) {
    p.stage = Stage::Relayed;
    p.host = host;
    p.hostHandle = 0;
    p.hostEpoch = 0;
    p.hostSeq = 0;
    p.sentSeq = 0;
    p.following = !byAccount;
    if (!_relay) return;
    _relay->Watch(host);
    PostTo(host, {.kind = RelayMessage::Kind::Seat,
                  .conn = p.conn,
                  .battle = p.sessionId,
                  .slot = SlotIndex(p.slot),
                  .body = byAccount ? p.accountId : std::string()});
}

void MatchServer::OnRelayed(std::string_view payload, double now) {
    const auto message = RelayMessage::Decode(payload);
    if (!message) {
        if (!payload.empty()) Log::Warning("[Relay] a message from another instance could not be read");
        return;
    }
    const RelayMessage& r = *message;
    using Kind = RelayMessage::Kind;
    switch (r.kind) {
        case Kind::Send:
        case Kind::Close: {
            std::lock_guard lobby(_lobby);
            _now = std::max(_now, now);
            const auto it = _players.find(r.conn);
            // A player who left the queue before the host paired it (the shared queue learns it late)
            // is not taken into the battle either, nor is a relayed player by an instance other than
            // its battle's host, or by its host at an older epoch (a copy of the battle thought dead,
            // still sending).
            const bool mine = it != _players.end() && !IsRemote(r.conn) &&
                              (it->second.stage == Stage::Queued ||
                               (it->second.stage == Stage::Relayed && it->second.host == r.from &&
                                r.epoch >= it->second.hostEpoch));
            if (!mine) {
                // The connection is gone: the host learns it, so the seat counts as dropped there.
                if (r.kind == Kind::Send)
                    PostTo(r.from, {.kind = Kind::Gone, .handle = r.handle, .conn = r.conn, .epoch = r.epoch});
                return;
            }
            Player& p = it->second;
            if (r.kind == Kind::Close) {
                // Only the host of the player's battle closes the connection, after the last words
                // it sent along, if any.
                if (p.stage != Stage::Relayed || p.host != r.from) return;
                p.stage = Stage::Idle;
                if (!r.body.empty()) {
                    ++_messagesOut;
                    _links.SendEncoded(r.conn, r.body);
                }
                _links.Close(r.conn);
                return;
            }
            if (p.stage != Stage::Relayed || p.hostHandle != r.handle || p.host != r.from) {
                // The battle's first message: the player waited here and was paired by the host, or
                // followed its battle there.
                if (p.stage == Stage::Relayed && p.hostHandle != 0) LeaveRelay(p);
                QueueRemove(r.conn);
                p.stage = Stage::Relayed;
                p.host = r.from;
                p.hostHandle = r.handle;
                p.hostSeq = r.seq - 1;
                p.sentSeq = 0;
                p.following = false;
                if (_relay) _relay->Watch(p.host);
                // Which battle and seat: followed to another instance should this one die.
                if (const auto found = NetMessage::Decode(r.body); found && found->type == NetMessage::MatchFound)
                    if (const auto payload = found->Read<MatchFoundPayload>()) {
                        p.sessionId = payload->sessionId;
                        p.slot = payload->slot == 1 ? PlayerSlot::Two : PlayerSlot::One;
                    }
            }
            p.hostEpoch = r.epoch;
            if (r.seq <= p.hostSeq) return;  // repeated, or overtaken
            const bool gap = r.seq > p.hostSeq + 1;
            p.hostSeq = r.seq;
            ++_messagesOut;
            _links.SendEncoded(r.conn, r.body);
            if (gap) {
                // Something the host sent was lost: the battle as it stands makes up for it.
                ++_relayGaps;
                PostTo(p.host, {.kind = Kind::Resend, .handle = p.hostHandle, .conn = p.conn, .epoch = p.hostEpoch});
            }
            return;
        }
        case Kind::Text:
        case Kind::Gone:
        case Kind::Resend: {
            bool known = false, gap = false, suspended = false;
            {
                std::lock_guard remotes(_remotesLock);
                const auto it = _remotes.find(r.handle);
                if (it != _remotes.end() && it->second.instance == r.from && it->second.conn == r.conn &&
                    r.epoch >= it->second.epoch) {
                    known = true;
                    suspended = !it->second.suspendedIn.empty() && r.kind != Kind::Gone;
                    if (r.kind == Kind::Text) {
                        if (r.seq <= it->second.receivedSeq) return;  // repeated, or overtaken
                        gap = r.seq > it->second.receivedSeq + 1;
                        it->second.receivedSeq = r.seq;
                    }
                }
            }
            if (!known) {
                // A player the host no longer seats under that handle (dropped while its instance was
                // thought dead): told to match again rather than left playing into the void.
                if (r.kind == Kind::Text && r.handle != 0)
                    PostTo(r.from, {.kind = Kind::Close,
                                    .handle = r.handle,
                                    .conn = r.conn,
                                    .epoch = r.epoch,
                                    .body = NetMessage::Make(NetMessage::Error,
                                                             ErrorPayload{std::string(ShutdownMessage)})
                                                .Encode()});
                return;
            }
            if (r.kind == Kind::Gone) {
                OnClosed(r.handle, now);
                return;
            }
            if (suspended) {
                // Its instance was thought lost and speaks again: the seat is taken back, and the
                // battle sent as it stands, or the player is told to match again.
                std::lock_guard lobby(_lobby);
                if (!ResumeRemote(r.handle)) {
                    Disconnect(r.handle, ShutdownMessage);
                    _players.erase(r.handle);
                    return;
                }
                gap = true;
            }
            if (r.kind == Kind::Text) OnText(r.handle, r.body, now);
            if (r.kind == Kind::Resend || gap) {
                // A message was lost on the way: the player is sent the battle as it stands.
                if (gap) ++_relayGaps;
                std::shared_ptr<Match> match;
                PlayerSlot slot = PlayerSlot::One;
                {
                    std::lock_guard lobby(_lobby);
                    const auto p = _players.find(r.handle);
                    if (p == _players.end() || p->second.stage != Stage::Playing) return;
                    const auto m = _matches.find(p->second.sessionId);
                    if (m == _matches.end()) return;
                    match = m->second;
                    slot = p->second.slot;
                }
                std::lock_guard battle(match->lock);
                if (match->conns[SlotIndex(slot)] == r.handle && !match->moved) match->battle->Resend(slot);
            }
            return;
        }
        case Kind::Seat:
            OnSeatRequest(r);
            return;
        case Kind::NoSeat: {
            // The host refused the seat asked for, or the shared queue found the account seated in
            // another battle while it waited here.
            std::lock_guard lobby(_lobby);
            const auto it = _players.find(r.conn);
            if (it == _players.end() || IsRemote(it->first)) return;
            Player& p = it->second;
            const bool asked = p.stage == Stage::Relayed && p.host == r.from && p.hostHandle == 0;
            const bool waiting = p.stage == Stage::Queued && !p.accountId.empty() && r.body == p.accountId;
            if (!asked && !waiting) return;
            if (waiting) QueueRemove(p.conn);
            p.stage = Stage::Idle;
            p.host.clear();
            // A ranked player signing in again is told its account plays elsewhere; one following its
            // battle to a new host whose seat is taken there is told to match again.
            if (p.accountId.empty() || (asked && p.following)) Disconnect(p.conn, ShutdownMessage);
            else Refuse(p, AlreadyPlayingMessage, "duplicate");
            return;
        }
        case Kind::Moved: {
            // The battle's old host learnt another instance holds it now: its players follow it there.
            std::lock_guard lobby(_lobby);
            const auto it = _players.find(r.conn);
            if (it == _players.end() || IsRemote(it->first)) return;
            Player& p = it->second;
            if (p.stage != Stage::Relayed || p.host != r.from || p.sessionId != r.battle) return;
            if (r.body.empty() || (_relay && r.body == _relay->Instance())) {
                p.stage = Stage::Idle;
                if (!p.accountId.empty() && Resume(p, p.accountId)) return;
                Disconnect(p.conn, ShutdownMessage);
                return;
            }
            Follow(p, r.body, false);
            return;
        }
    }
}

// The player at connection `conn` of instance `from` takes a seat of battle `battle` hosted here.
// With an account, a ranked player signing in again takes its seat back (from a relayed connection
// too); without, a player following a battle to its new host takes seat `slot` if it is empty.
void MatchServer::OnSeatRequest(const RelayMessage& request) {
    if (!_relay) return;
    const std::string& account = request.body;
    std::lock_guard lobby(_lobby);
    const auto it = _matches.find(request.battle);
    if (it == _matches.end())
        if (const auto claiming = _claiming.find(request.battle); claiming != _claiming.end()) {
            claiming->second.push_back(request);
            return;
        }
    int seat = -1;
    // A player following its battle here is seated even if the battle ended meanwhile (its turn
    // clock ran on): it is shown how it ended.
    const bool following = account.empty();
    if (it != _matches.end() && (following || !it->second->over) && !it->second->moved) {
        Match& m = *it->second;
        std::lock_guard battle(m.lock);
        for (int s = 0; s < 2 && seat < 0 && (following || !m.battle->IsOver()) && !m.battle->Halted(); ++s) {
            const bool named = account.empty() ? request.slot == s : m.accounts[s] == account;
            const bool free = m.conns[s] == 0 || (!account.empty() && IsRemote(m.conns[s]));
            if (named && free) seat = s;
        }
        if (seat >= 0) {
            if (const uint64_t old = m.conns[seat]; old != 0) {
                CloseLink(old);
                _players.erase(old);
            }
            Player& p = AddRemote(request.from, request.conn, m.epoch);
            p.name = m.names[seat];
            p.trophies = m.ratings[seat];
            p.mode = m.battle->Mode();
            p.type = m.battle->Type();
            p.accountId = m.accounts[seat];
            p.stage = Stage::Playing;
            p.sessionId = request.battle;
            p.slot = static_cast<PlayerSlot>(seat);
            m.conns[seat] = p.conn;
            m.droppedAt[seat] = -1.0;
            if (!following) SendTo(p.conn, NetMessage::Make(NetMessage::MatchFound, FoundFor(m, request.battle, seat)));
            else if (m.battle->IsOver()) m.battle->Resend(p.slot);
            else m.battle->Receive(p.slot, NetMessage::Make(NetMessage::Ready));
        }
    }
    if (seat < 0) PostTo(request.from, {.kind = RelayMessage::Kind::NoSeat, .conn = request.conn});
}

bool MatchServer::ResumeRemote(uint64_t handle) {
    std::string battle;
    {
        std::lock_guard remotes(_remotesLock);
        const auto it = _remotes.find(handle);
        if (it == _remotes.end()) return false;
        battle = std::exchange(it->second.suspendedIn, std::string());
    }
    const auto p = _players.find(handle);
    const auto m = _matches.find(battle);
    if (p == _players.end() || m == _matches.end() || m->second->over || m->second->moved) return false;
    Match& match = *m->second;
    std::lock_guard lock(match.lock);
    const int s = SlotIndex(p->second.slot);
    if (match.conns[s] != 0 || match.battle->IsOver() || match.battle->Halted()) return false;
    match.conns[s] = handle;
    match.droppedAt[s] = -1.0;
    p->second.stage = Stage::Playing;
    p->second.sessionId = battle;
    return true;
}

MatchServer::Player& MatchServer::AddRemote(const std::string& instance, uint64_t conn, uint64_t epoch) {
    const uint64_t handle = ++_nextRemote;
    {
        std::lock_guard remotes(_remotesLock);
        _remotes[handle] = Remote{.instance = instance, .conn = conn, .epoch = epoch};
    }
    _relay->Watch(instance);
    Player p;
    p.conn = handle;
    p.lastActivity = _now;
    p.limiter = RateLimiter(_settings.messagesPerSecond, _settings.messageBurst);
    return _players.emplace(handle, std::move(p)).first->second;
}

void MatchServer::RefuseSeated(const std::vector<QueueEntry>& seated) {
    for (const QueueEntry& e : seated) {
        if (!e.instance.empty()) {
            PostTo(e.instance, {.kind = RelayMessage::Kind::NoSeat, .conn = e.player, .body = e.accountId});
            continue;
        }
        const auto it = _players.find(e.player);
        if (it == _players.end() || it->second.stage != Stage::Queued || it->second.accountId != e.accountId) continue;
        it->second.stage = Stage::Idle;
        Refuse(it->second, AlreadyPlayingMessage, "duplicate");
    }
}

}  // namespace keelwright

// The match server's relay: players connected here whose battle runs on another instance, and
// players of battles hosted here who are connected to another.
#include "MatchServer.h"

#include <algorithm>
#include <charconv>

namespace keelwright {

namespace {

uint64_t NumberIn(std::string_view text) {
    uint64_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

}  // namespace

// Relay messages, one text each: a header line, then the body.
//   "S HOST HANDLE CONN\n" + envelope   the host sends the envelope to the player's connection CONN
//   "C HOST HANDLE CONN\n"              the host closes that connection
//   "T FROM HANDLE\n" + text            the player's instance passes on what the player sent
//   "X FROM HANDLE\n"                   the player's connection is gone
//   "J FROM CONN ID SLOT\n" + account   the player at CONN asks for its seat in battle ID (OnSeatRequest)
//   "N HOST CONN\n"                     the host refused that seat
void MatchServer::Deliver(uint64_t conn, std::string envelope) {
    if (!IsRemote(conn)) {
        _links.SendEncoded(conn, std::move(envelope));
        return;
    }
    Remote remote;
    {
        std::lock_guard remotes(_remotesLock);
        const auto it = _remotes.find(conn);
        if (it == _remotes.end() || !_relay) return;
        remote = it->second;
    }
    _relay->Post(remote.instance, "S " + _relay->Instance() + " " + std::to_string(conn) + " " +
                                      std::to_string(remote.conn) + "\n" + envelope);
}

void MatchServer::CloseLink(uint64_t conn) {
    if (!IsRemote(conn)) {
        _links.Close(conn);
        return;
    }
    Remote remote;
    {
        std::lock_guard remotes(_remotesLock);
        const auto it = _remotes.find(conn);
        if (it == _remotes.end() || !_relay) return;
        remote = it->second;
        _remotes.erase(it);
    }
    _relay->Post(remote.instance, "C " + _relay->Instance() + " " + std::to_string(conn) + " " +
                                      std::to_string(remote.conn) + "\n");
}

size_t MatchServer::RelayedPlayers() const {
    std::lock_guard remotes(_remotesLock);
    return _remotes.size();
}

void MatchServer::LeaveRelay(Player& p) {
    if (p.stage != Stage::Relayed) return;
    if (_relay) _relay->Post(p.host, "X " + _relay->Instance() + " " + std::to_string(p.hostHandle) + "\n");
    p.stage = Stage::Idle;
    p.host.clear();
    p.hostHandle = 0;
}

void MatchServer::OnRelayed(std::string_view payload, double now) {
    const auto newline = payload.find('\n');
    if (newline == std::string_view::npos || payload.size() < 2) return;
    const std::string_view header = payload.substr(0, newline);
    const std::string_view body = payload.substr(newline + 1);
    std::vector<std::string> words;
    for (size_t at = 0; at < header.size();) {
        const size_t space = std::min(header.find(' ', at), header.size());
        words.emplace_back(header.substr(at, space - at));
        at = space + 1;
    }
    auto number = [](const std::string& text) {
        uint64_t n = 0;
        std::from_chars(text.data(), text.data() + text.size(), n);
        return n;
    };
    const std::string& kind = words[0];
    if ((kind == "S" || kind == "C") && words.size() == 4) {
        const uint64_t handle = number(words[2]);
        const uint64_t conn = number(words[3]);
        std::lock_guard lobby(_lobby);
        _now = std::max(_now, now);
        const auto it = _players.find(conn);
        // A player who left the queue before the host paired it (the shared queue learns it late)
        // is not taken into the battle either, nor is a relayed player by an instance other than its
        // battle's host (one thought dead whose battle was taken over, still sending its stale copy's
        // messages).
        const bool mine = it != _players.end() && !IsRemote(conn) &&
                          (it->second.stage == Stage::Queued ||
                           (it->second.stage == Stage::Relayed && it->second.host == words[1]));
        if (!mine) {
            // The connection is gone: the host learns it, so the seat counts as dropped there.
            if (kind == "S" && _relay) _relay->Post(words[1], "X " + _relay->Instance() + " " + words[2] + "\n");
            return;
        }
        Player& p = it->second;
        if (kind == "C") {
            // Only the host of the player's battle closes the connection.
            if (p.stage != Stage::Relayed || p.host != words[1]) return;
            p.stage = Stage::Idle;
            _links.Close(conn);
            return;
        }
        if (p.stage != Stage::Relayed || p.hostHandle != handle || p.host != words[1]) {
            // The battle's first message: the player waited here and was paired by the host.
            if (p.stage == Stage::Relayed) LeaveRelay(p);
            QueueRemove(conn);
            p.stage = Stage::Relayed;
            p.host = words[1];
            p.hostHandle = handle;
            if (_relay) _relay->Watch(p.host);
            // Which battle and seat: followed to another instance should this one die.
            if (const auto found = NetMessage::Decode(body); found && found->type == NetMessage::MatchFound)
                if (const auto payload = found->Read<MatchFoundPayload>()) {
                    p.sessionId = payload->sessionId;
                    p.slot = payload->slot == 1 ? PlayerSlot::Two : PlayerSlot::One;
                }
        }
        ++_messagesOut;
        _links.SendEncoded(conn, std::string(body));
        return;
    }
    if ((kind == "T" || kind == "X") && words.size() == 3) {
        const uint64_t handle = number(words[2]);
        {
            std::lock_guard remotes(_remotesLock);
            const auto it = _remotes.find(handle);
            if (it == _remotes.end() || it->second.instance != words[1]) return;
        }
        if (kind == "T") OnText(handle, body, now);
        else OnClosed(handle, now);
        return;
    }
    if (kind == "J" && words.size() == 5) {
        OnSeatRequest(words, body);
        return;
    }
    if (kind == "N" && words.size() == 3) {
        // The host refused the seat asked for.
        std::lock_guard lobby(_lobby);
        const auto it = _players.find(NumberIn(words[2]));
        if (it == _players.end() || IsRemote(it->first)) return;
        Player& p = it->second;
        if (p.stage != Stage::Relayed || p.host != words[1] || p.hostHandle != 0) return;
        p.stage = Stage::Idle;
        p.host.clear();
        if (p.accountId.empty()) Disconnect(p.conn, ShutdownMessage);
        else Refuse(p, AlreadyPlayingMessage, "duplicate");
    }
}

// "J FROM CONN ID SLOT\n" + account: the player at connection CONN of instance FROM takes a seat of
// battle ID hosted here. With an account, a ranked player signing in again takes its seat back (from
// a relayed connection too); without, a player following a battle taken over here takes seat SLOT
// if it is empty.
void MatchServer::OnSeatRequest(const std::vector<std::string>& words, std::string_view account) {
    if (!_relay) return;
    const std::string& from = words[1];
    const std::string& id = words[3];
    std::lock_guard lobby(_lobby);
    const auto it = _matches.find(id);
    if (it == _matches.end())
        if (const auto claiming = _claiming.find(id); claiming != _claiming.end()) {
            claiming->second.emplace_back(words, std::string(account));
            return;
        }
    int seat = -1;
    if (it != _matches.end() && !it->second->over) {
        Match& m = *it->second;
        std::lock_guard battle(m.lock);
        for (int s = 0; s < 2 && seat < 0 && !m.battle->IsOver(); ++s) {
            const bool named = account.empty() ? words[4] == std::to_string(s) : m.accounts[s] == account;
            const bool free = m.conns[s] == 0 || (!account.empty() && IsRemote(m.conns[s]));
            if (named && free) seat = s;
        }
        if (seat >= 0) {
            if (const uint64_t old = m.conns[seat]; old != 0) {
                CloseLink(old);
                _players.erase(old);
            }
            Player& p = AddRemote(from, NumberIn(words[2]));
            p.name = m.names[seat];
            p.trophies = m.ratings[seat];
            p.mode = m.battle->Mode();
            p.type = m.battle->Type();
            p.accountId = m.accounts[seat];
            p.stage = Stage::Playing;
            p.sessionId = id;
            p.slot = static_cast<PlayerSlot>(seat);
            m.conns[seat] = p.conn;
            m.droppedAt[seat] = -1.0;
            if (!account.empty()) SendTo(p.conn, NetMessage::Make(NetMessage::MatchFound, FoundFor(m, id, seat)));
            else m.battle->Receive(p.slot, NetMessage::Make(NetMessage::Ready));
        }
    }
    if (seat < 0) _relay->Post(from, "N " + _relay->Instance() + " " + words[2] + "\n");
}

MatchServer::Player& MatchServer::AddRemote(const std::string& instance, uint64_t conn) {
    const uint64_t handle = ++_nextRemote;
    {
        std::lock_guard remotes(_remotesLock);
        _remotes[handle] = Remote{instance, conn};
    }
    _relay->Watch(instance);
    Player p;
    p.conn = handle;
    p.lastActivity = _now;
    p.limiter = RateLimiter(_settings.messagesPerSecond, _settings.messageBurst);
    return _players.emplace(handle, std::move(p)).first->second;
}

}  // namespace keelwright

// The match server's connections: they open, send texts, close; the clock ticks.
#include "MatchServer.h"

#include <algorithm>

#include "core/Log.h"

namespace keelwright {

MatchServer::MatchServer(ServerSettings settings, IServerLinks& links, IRatingStore& ratings, IMatchQueue& queue,
                         ITokenVerifier* verifier)
    : _settings(std::move(settings)),
      _links(links),
      _queue(queue),
      _verifier(verifier),
      _random(std::random_device{}()),
      _ratings(ratings) {}

MatchServer::~MatchServer() = default;

size_t MatchServer::Connections() const {
    std::lock_guard lobby(_lobby);
    return _players.size();
}

void MatchServer::SendTo(uint64_t conn, const NetMessage& message) {
    ++_messagesOut;
    if (IsRemote(conn)) Deliver(conn, message.Encode());
    else _links.Send(conn, message);
}

void MatchServer::Refuse(uint64_t conn, std::string_view message, std::string_view reason) {
    CountRefusal(reason);
    SendTo(conn, NetMessage::Make(NetMessage::Error, ErrorPayload{std::string(message)}));
}

void MatchServer::Disconnect(uint64_t conn, std::string_view message) {
    if (!message.empty()) SendTo(conn, NetMessage::Make(NetMessage::Error, ErrorPayload{std::string(message)}));
    CloseLink(conn);
}

bool MatchServer::OnOpen(uint64_t conn, double now) {
    std::lock_guard lobby(_lobby);
    _now = std::max(_now, now);
    if (_stopping || static_cast<int>(_players.size()) >= _settings.maxConnections) {
        CountRefusal("capacity");
        Disconnect(conn, _stopping ? ShutdownMessage : FullMessage);
        return false;
    }
    Player p;
    p.conn = conn;
    p.lastActivity = now;
    p.limiter = RateLimiter(_settings.messagesPerSecond, _settings.messageBurst);
    _players.emplace(conn, std::move(p));
    return true;
}

void MatchServer::OnText(uint64_t conn, std::string_view text, double now) {
    // Read before taking any lock: reading is most of the cost of a small message.
    const auto message = NetMessage::Decode(text);
    std::shared_ptr<Match> match;
    PlayerSlot slot = PlayerSlot::One;
    {
        std::lock_guard lobby(_lobby);
        _now = std::max(_now, now);
        const auto it = _players.find(conn);
        if (it == _players.end()) return;
        Player& p = it->second;
        ++_messagesIn;
        p.lastActivity = now;
        if (!p.limiter.Allow(now)) {
            CountRefusal("rate");
            Log::Warning("[Server] connection " + std::to_string(conn) + " exceeded the message rate; closing");
            LeaveMatch(p, now, false);
            LeaveRelay(p);
            QueueRemove(conn);
            Disconnect(conn, FloodMessage);
            _players.erase(conn);
            return;
        }
        if (!message) {
            Refuse(p, RejectedMessage, "malformed");
            return;
        }
        const std::string& type = message->type;
        if (type == NetMessage::QueueJoin) {
            Join(p, *message, now);
            return;
        }
        if (type == NetMessage::QueueCancel) {
            Cancel(p);
            return;
        }
        if (type != NetMessage::Ready && type != NetMessage::Fleet && type != NetMessage::Action &&
            type != NetMessage::Leave) {
            Refuse(p, RejectedMessage, "unknown_type");
            return;
        }
        if (p.stage == Stage::Relayed) {
            // The battle runs on another instance; the relay keeps each player's messages in order.
            // While the seat there is asked for, what the player sends waits for nothing: the seat
            // comes with the battle as it stands.
            if (p.hostHandle == 0) return;
            PostTo(p.host, {.kind = RelayMessage::Kind::Text,
                            .handle = p.hostHandle,
                            .conn = p.conn,
                            .epoch = p.hostEpoch,
                            .seq = ++p.sentSeq,
                            .body = std::string(text)});
            return;
        }
        const auto m = p.stage == Stage::Playing ? _matches.find(p.sessionId) : _matches.end();
        if (m == _matches.end()) {
            Refuse(p, RejectedMessage, "no_match");
            return;
        }
        match = m->second;
        slot = p.slot;
    }
    // The battle's own work, outside the table's lock.
    std::lock_guard battle(match->lock);
    if (match->conns[SlotIndex(slot)] != conn) {
        Refuse(conn, RejectedMessage, "no_match");  // left the battle in the meantime
        return;
    }
    if (message->type != NetMessage::Leave) match->played[SlotIndex(slot)] = true;
    // Refusals inside the battle are counted from the error messages it sends.
    match->battle->Receive(slot, *message);
}

void MatchServer::LeaveMatch(Player& p, double now, bool dropped) {
    if (p.stage != Stage::Playing) return;
    const auto it = _matches.find(p.sessionId);
    p.stage = Stage::Idle;
    p.sessionId.clear();
    if (it == _matches.end()) return;
    Match& m = *it->second;
    bool finished = false;
    {
        std::lock_guard battle(m.lock);
        const int s = SlotIndex(p.slot);
        m.conns[s] = 0;
        if (!m.battle->IsOver()) {
            if (dropped) m.droppedAt[s] = now;  // forfeits when the grace period ends
            else m.battle->Forfeit(p.slot);
        }
        finished = m.conns[0] == 0 && m.conns[1] == 0 && m.battle->IsOver();
    }
    if (finished) _matches.erase(it);
}

void MatchServer::OnClosed(uint64_t conn, double now) {
    std::lock_guard lobby(_lobby);
    _now = std::max(_now, now);
    const auto it = _players.find(conn);
    if (it == _players.end()) return;
    if (IsRemote(conn)) {
        std::lock_guard remotes(_remotesLock);
        _remotes.erase(conn);
    } else {
        QueueRemove(conn);
        LeaveRelay(it->second);
    }
    LeaveMatch(it->second, now, true);
    _players.erase(it);
}

void MatchServer::Tick(double now) {
    std::vector<std::pair<QueueEntry, QueueEntry>> pairs;
    std::vector<QueueEntry> seated;
    if (SharedQueue()) {
        // The shared queue's round trips, outside the players' lock: StartMatch finds out who left since.
        FlushQueue();
        std::lock_guard queue(_queueLock);
        bool stopping = false;
        {
            std::lock_guard lobby(_lobby);
            stopping = _stopping;
        }
        if (!stopping) {
            pairs = _queue.Pair(now);
            seated = _queue.TakeSeated();
        }
    }
    // The store of the journals was reached again after it was lost: it may have lost them, so each
    // battle hosted here writes its journal again.
    bool rewrite = false;
    if (_journal) {
        const uint64_t generation = _journal->Generation();
        rewrite = _journalGeneration.exchange(generation) != generation;
    }
    std::vector<std::shared_ptr<Match>> battles;
    double elapsed = 0.0;
    {
        std::lock_guard lobby(_lobby);
        _now = std::max(_now, now);
        elapsed = _lastTick < 0.0 ? 0.0 : std::max(0.0, now - _lastTick);
        _lastTick = now;
        if (_stopping) return;
        if (!SharedQueue()) {
            pairs = _queue.Pair(now);
            PairAtHome(pairs);
        }
        for (const auto& [a, b] : pairs) StartMatch(a, b);
        RefuseSeated(seated);
        battles.reserve(_matches.size());
        for (const auto& [id, m] : _matches) battles.push_back(m);
    }

    // The clocks, each under its battle's lock only.
    std::vector<std::string> moved;
    const bool journalUp = _journal && _journal->Connected();
    for (const auto& match : battles) {
        Match& m = *match;
        std::lock_guard battle(m.lock);
        if (m.moved) {
            moved.push_back(m.battle->Id());
            continue;
        }
        if (m.battle->IsOver()) continue;
        if (_journal && (rewrite || m.behind) && (rewrite || journalUp) && !m.entries.empty() &&
            RestoreJournal(m, m.battle->Id()) == JournalWrite::Moved) {
            moved.push_back(m.battle->Id());
            continue;
        }
        for (int s = 0; s < 2; ++s)
            if (m.conns[s] == 0 && m.droppedAt[s] >= 0.0 && now - m.droppedAt[s] >= _settings.graceSeconds &&
                !m.battle->IsOver())
                m.battle->Forfeit(static_cast<PlayerSlot>(s));
        if (!m.battle->IsOver()) m.battle->Tick(elapsed);
        if (m.moved) moved.push_back(m.battle->Id());  // learnt just now
    }

    // Where the battles another instance holds now are hosted, asked outside the players' lock.
    std::unordered_map<std::string, std::string> hosts;
    for (const auto& id : moved) hosts[id] = _journal->HostOf(id);

    std::lock_guard lobby(_lobby);
    if (_stopping) return;
    if (_journal) DropMovedBattles(hosts);
    // Seats change only under the table's lock, so they are read here without the battles' locks.
    for (auto it = _matches.begin(); it != _matches.end();) {
        const Match& m = *it->second;
        if (m.conns[0] == 0 && m.conns[1] == 0 && m.over) it = _matches.erase(it);
        else ++it;
    }

    std::vector<uint64_t> idle;
    for (auto& [conn, p] : _players) {
        bool busy = p.stage == Stage::Queued || p.stage == Stage::Verifying || p.stage == Stage::Relayed;
        if (p.stage == Stage::Playing) {
            const auto m = _matches.find(p.sessionId);
            busy = m != _matches.end() && !m->second->over;
        }
        if (busy) p.lastActivity = std::max(p.lastActivity, now - _settings.idleSeconds / 2);
        else if (now - p.lastActivity >= _settings.idleSeconds) idle.push_back(conn);
    }
    for (uint64_t conn : idle) {
        LeaveMatch(_players.at(conn), now, false);
        Disconnect(conn, IdleMessage);
        _players.erase(conn);
    }
}

void MatchServer::Shutdown() {
    std::unique_lock lobby(_lobby);
    if (_stopping) return;
    _stopping = true;
    for (auto& [conn, p] : _players) {
        // A journaled battle's player connected to another instance stays connected there: that
        // instance takes the battle over once this one is gone.
        if (_journal && IsRemote(conn)) continue;
        if (!IsRemote(conn)) QueueRemove(conn);
        LeaveRelay(p);
        Disconnect(conn, ShutdownMessage);
    }
    _players.clear();
    _matches.clear();
    lobby.unlock();
    if (SharedQueue()) FlushQueue();
}

}  // namespace keelwright

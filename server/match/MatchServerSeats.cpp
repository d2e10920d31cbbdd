// The match server's seats: the battles it runs and journals, players taking their seats back, and
// battles taken over from an instance that stopped answering.
#include "MatchServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/Log.h"

namespace keelwright {

void MatchServer::OpenBattle(Match& m, const std::string& id, GameMode mode, MatchType type) {
    // Runs with the battle's lock held.
    auto send = [this, &m](PlayerSlot slot, std::string_view kind, std::string envelope) {
        const uint64_t conn = m.conns[SlotIndex(slot)];
        if (kind == NetMessage::Error) CountRefusal("battle");
        if (conn == 0) return;
        ++_messagesOut;
        Deliver(conn, std::move(envelope));
    };
    auto over = [this, &m, id](PlayerSlot winner, bool) {
        m.over = true;
        if (m.moved) return std::optional<std::array<RatingChange, 2>>();  // the new host rates it
        auto ratings = Rate(m, winner);
        if (_journal) _journal->End(id, m.epoch);
        return ratings;
    };
    m.battle = std::make_unique<BattleSession>(id, mode, type, m.seed,
                                               std::array<BattleSession::Seat, 2>{{{m.names[0]}, {m.names[1]}}},
                                               std::move(send), std::move(over));
}

void MatchServer::JournalBattle(Match& m, const std::string& id) {
    m.behind = true;  // written whole with its first input
    m.battle->SetJournal(JournalTo(m, id));
}

JournalWrite MatchServer::RestoreJournal(Match& m, const std::string& id) {
    BattleRecord record;
    record.id = id;
    record.mode = m.battle->Mode();
    record.type = m.battle->Type();
    record.seed = m.seed;
    record.names = m.names;
    record.accounts = m.accounts;
    record.ratings = m.ratings;
    record.epoch = m.epoch;
    record.entries = m.entries;
    const JournalWrite written = _journal->Restore(record);
    if (written == JournalWrite::Written && m.behind && m.entries.size() > 1)
        Log::Info("[Journal] battle " + id + " journaled again whole (" + std::to_string(m.entries.size()) +
                  " inputs)");
    if (written == JournalWrite::Moved) m.moved = true;
    else m.behind = written != JournalWrite::Written;
    return written;
}

BattleSession::JournalFn MatchServer::JournalTo(Match& m, const std::string& id) {
    // Runs under the battle's lock. While the store cannot be reached the battle runs on here, its
    // inputs kept, and its journal is written whole once the store answers; a store that lost the
    // record (it restarted) gets it whole again. Any other answer means another instance holds the
    // battle at a later epoch (or it ended there): this copy stops at once.
    return [this, &m, id](std::string_view entry) {
        m.entries.emplace_back(entry);
        JournalWrite written = JournalWrite::Failed;
        if (!m.behind) written = _journal->Append(id, m.epoch, entry);
        if (m.behind || written == JournalWrite::Missing) {
            written = RestoreJournal(m, id);
        } else if (written == JournalWrite::Failed) {
            Log::Warning("[Journal] battle " + id + " could not be journaled; it is written again once Redis answers");
            m.behind = true;
        }
        if (written != JournalWrite::Moved) return true;
        Log::Warning("[Journal] battle " + id + " is hosted by another instance now at a later epoch; ending it here");
        m.moved = true;
        return false;
    };
}

bool MatchServer::Resume(Player& p, const std::string& accountId) {
    for (auto& [id, match] : _matches) {
        Match& m = *match;
        std::lock_guard battle(m.lock);
        if (m.battle->IsOver()) continue;
        for (int s = 0; s < 2; ++s) {
            // A ranked player who dropped comes back to the seat within the grace period; one relayed
            // from another instance takes the seat back at once (that instance may be gone).
            if (m.accounts[s] != accountId || (m.conns[s] != 0 && !IsRemote(m.conns[s]))) continue;
            if (m.conns[s] != 0) {
                const uint64_t relayed = m.conns[s];
                CloseLink(relayed);
                _players.erase(relayed);
            }
            m.conns[s] = p.conn;
            m.droppedAt[s] = -1.0;
            p.accountId = accountId;
            p.stage = Stage::Playing;
            p.sessionId = id;
            p.slot = static_cast<PlayerSlot>(s);
            SendTo(p.conn, NetMessage::Make(NetMessage::MatchFound, FoundFor(m, id, s)));
            return true;
        }
    }
    return false;
}

MatchFoundPayload MatchServer::FoundFor(const Match& m, const std::string& id, int slot) const {
    MatchFoundPayload found;
    found.sessionId = id;
    found.opponentName = m.names[1 - slot];
    found.opponentTrophies = m.ratings[1 - slot];
    found.seed = m.seed;
    found.slot = slot;
    found.opponentColorHex = std::string(slot == 0 ? SlotTwoColor : SlotOneColor);
    return found;
}

std::optional<SeatRecord> MatchServer::FindSeat(const std::string& accountId, double now) {
    if (!_journal || !_relay) return std::nullopt;
    auto seat = _journal->SeatOf(accountId);
    if (!seat || seat->hostAlive || seat->host == _relay->Instance()) return seat;
    std::string host;
    TakeOver(seat->battleId, now, host);
    if (host.empty()) return std::nullopt;
    seat->host = host;
    seat->hostAlive = true;
    return seat;
}

bool MatchServer::TakeSeat(Player& p, const std::string& accountId, const SeatRecord& seat) {
    if (!_relay) return false;
    if (seat.host == _relay->Instance()) return Resume(p, accountId);
    // Relayed to the host, which seats the player and answers with the match.
    p.accountId = accountId;
    p.sessionId = seat.battleId;
    Follow(p, seat.host, true);
    return true;
}

void MatchServer::OnInstanceLost(const std::string& instance, double now) {
    std::vector<uint64_t> dropped;
    {
        std::lock_guard remotes(_remotesLock);
        for (const auto& [handle, remote] : _remotes)
            if (remote.instance == instance) dropped.push_back(handle);
    }
    {
        // Its players seated here count as dropped: they have the grace period to come back, through
        // that instance (it was only stalled) or any other. A player of no live battle here is told
        // to match again, should its instance still answer after all.
        std::lock_guard lobby(_lobby);
        _now = std::max(_now, now);
        for (uint64_t handle : dropped) {
            const auto it = _players.find(handle);
            if (it == _players.end()) continue;
            Player& p = it->second;
            const auto m = p.stage == Stage::Playing ? _matches.find(p.sessionId) : _matches.end();
            if (m != _matches.end() && !m->second->over && !m->second->moved) {
                {
                    std::lock_guard remotes(_remotesLock);
                    if (const auto r = _remotes.find(handle); r != _remotes.end()) r->second.suspendedIn = p.sessionId;
                }
                LeaveMatch(p, now, true);
                continue;
            }
            Disconnect(handle, ShutdownMessage);
            LeaveMatch(p, now, true);
            _players.erase(it);
        }
    }
    // The battles it hosted: taken over here from their journals, or followed to the instance that
    // took each first. One already taken is no longer listed as the lost instance's, so the battles
    // of the players relayed to it are looked up too.
    std::unordered_map<std::string, std::string> hosts;
    if (_journal && _relay) {
        std::vector<std::string> ids = _journal->HostedBy(instance);
        {
            std::lock_guard lobby(_lobby);
            for (const auto& [conn, p] : _players)
                if (p.stage == Stage::Relayed && p.host == instance && !p.sessionId.empty() &&
                    std::find(ids.begin(), ids.end(), p.sessionId) == ids.end())
                    ids.push_back(p.sessionId);
        }
        for (const auto& id : ids) {
            std::string host;
            TakeOver(id, now, host);
            if (!host.empty()) hosts[id] = host;
        }
    }
    std::lock_guard lobby(_lobby);
    std::vector<uint64_t> stranded;
    for (const auto& [conn, p] : _players)
        if (p.stage == Stage::Relayed && p.host == instance) stranded.push_back(conn);
    for (uint64_t conn : stranded) {
        const auto it = _players.find(conn);
        if (it == _players.end()) continue;
        Player& p = it->second;
        const auto moved = hosts.find(p.sessionId);
        if (moved != hosts.end() && moved->second == instance) {
            // Its host answers after all (the journal holds its claim): the player plays on there.
            _relay->Watch(instance);
            continue;
        }
        const bool here = moved != hosts.end() && _relay && moved->second == _relay->Instance();
        // Signing in again on this instance just as the host died: the seat is here now.
        if (here && !p.accountId.empty() && Resume(p, p.accountId)) continue;
        if (moved != hosts.end() && !here) {
            Follow(p, moved->second, p.hostHandle == 0);
            continue;
        }
        p.stage = Stage::Idle;
        Disconnect(conn, ShutdownMessage);
    }
}

bool MatchServer::TakeOver(const std::string& id, double now, std::string& host) {
    host.clear();
    if (!_journal || !_relay) return false;
    const auto started = std::chrono::steady_clock::now();
    {
        // Another thread taking it over finishes first (its callers hold no lock).
        std::unique_lock lobby(_lobby);
        _claimed.wait(lobby, [this, &id] { return !_claiming.contains(id); });
        if (_matches.contains(id)) {
            host = _relay->Instance();
            return false;
        }
        _claiming.try_emplace(id);
    }
    // Seat requests that came while the battle was rebuilt are answered once it is in the table.
    auto answerWaiting = [this, &id] {
        std::lock_guard lobby(_lobby);
        auto waiting = _claiming.extract(id);
        _claimed.notify_all();
        if (waiting)
            for (const RelayMessage& request : waiting.mapped()) OnSeatRequest(request);
    };
    auto record = _journal->Claim(id, host);
    if (!record) {
        answerWaiting();
        return false;
    }
    auto match = std::make_shared<Match>();
    Match& m = *match;
    m.accounts = record->accounts;
    m.ratings = record->ratings;
    m.names = record->names;
    m.seed = record->seed;
    m.epoch = record->epoch;
    OpenBattle(m, id, record->mode, record->type);
    size_t unreadable = 0, diverged = 0;
    {
        // No seat is taken yet, so the replay's snapshots go nowhere.
        std::lock_guard battle(m.lock);
        for (const auto& entry : record->entries) {
            const auto replayed = m.battle->Replay(entry);
            unreadable += replayed == BattleSession::ReplayResult::Unreadable ? 1 : 0;
            diverged += replayed == BattleSession::ReplayResult::Diverged ? 1 : 0;
        }
        m.entries = std::move(record->entries);
        m.behind = false;
        m.battle->SetJournal(JournalTo(m, id));
    }
    if (diverged) {
        // The rules here do not rebuild the battle its host played (another build of the server?):
        // it is hosted as rebuilt, and the operator is told.
        _replaysDiverged += diverged;
        Log::Error("[Server] battle " + id + ": " + std::to_string(diverged) +
                   " inputs replayed to another state than their host recorded");
    }
    ++_battlesTakenOver;
    std::vector<PlayerSlot> seated;
    {
        std::lock_guard lobby(_lobby);
        _now = std::max(_now, now);
        std::lock_guard battle(m.lock);
        // A player who was connected to the dead host has the grace period to come back.
        m.droppedAt = {now, now};
        // The players here who followed the battle on the dead host play on here.
        for (auto& [conn, p] : _players) {
            const int s = SlotIndex(p.slot);
            if (p.stage != Stage::Relayed || p.host != record->host || p.hostHandle == 0 || p.sessionId != id ||
                m.conns[s] != 0)
                continue;
            p.stage = Stage::Playing;
            p.host.clear();
            p.hostHandle = 0;
            m.conns[s] = conn;
            m.droppedAt[s] = -1.0;
            seated.push_back(p.slot);
        }
        _matches[id] = match;
    }
    answerWaiting();
    {
        // The players still here get the battle as it stands; the turn clock starts afresh.
        std::lock_guard battle(m.lock);
        for (PlayerSlot slot : seated)
            if (m.conns[SlotIndex(slot)] != 0) m.battle->Receive(slot, NetMessage::Make(NetMessage::Ready));
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", ms);
    Log::Info("[Server] took over battle " + id + " from instance " + record->host + " at epoch " +
              std::to_string(m.epoch) + ": " + std::to_string(m.entries.size()) + " inputs replayed in " + took + " ms" +
              (unreadable ? " (some unreadable)" : ""));
    return true;
}

void MatchServer::DropMovedBattles(const std::unordered_map<std::string, std::string>& hosts) {
    for (auto it = _matches.begin(); it != _matches.end();) {
        if (!it->second->moved) {
            ++it;
            continue;
        }
        Match& m = *it->second;
        std::array<uint64_t, 2> conns;
        {
            std::lock_guard battle(m.lock);
            conns = m.conns;
            m.conns = {0, 0};
        }
        const auto known = hosts.find(it->first);
        const std::string host = known == hosts.end() || !_relay || known->second == _relay->Instance()
                                     ? std::string()
                                     : known->second;
        for (uint64_t conn : conns) {
            const auto player = _players.find(conn);
            if (conn == 0 || player == _players.end()) continue;
            Player& p = player->second;
            if (host.empty()) {
                p.stage = Stage::Idle;
                p.sessionId.clear();
                Disconnect(conn, ShutdownMessage);
            } else if (IsRemote(conn)) {
                // Its own instance follows the battle to its host.
                Remote remote;
                {
                    std::lock_guard remotes(_remotesLock);
                    const auto r = _remotes.find(conn);
                    if (r != _remotes.end()) remote = r->second;
                    _remotes.erase(conn);
                }
                if (!remote.instance.empty())
                    PostTo(remote.instance, {.kind = RelayMessage::Kind::Moved,
                                             .conn = remote.conn,
                                             .epoch = remote.epoch,
                                             .battle = it->first,
                                             .body = host});
            } else {
                // The seat is taken on the current host: the battle goes on there as it stands.
                Follow(p, host, false);
            }
            if (IsRemote(conn)) _players.erase(player);
        }
        it = _matches.erase(it);
    }
}

}  // namespace keelwright

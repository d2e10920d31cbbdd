// The match server's queue: match requests, waiting, pairing and the start of a battle.
#include "MatchServer.h"

#include <algorithm>

#include "core/Log.h"
#include "profile/CaptainName.h"

namespace keelwright {

namespace {

constexpr int32_t MaxClaimedTrophies = 100000;

}  // namespace

void MatchServer::Join(Player& p, const NetMessage& message, double now) {
    if (_stopping) return;
    LeaveRelay(p);  // a new request from a relayed player leaves the battle on the other instance
    if (p.stage == Stage::Playing) {
        const auto m = _matches.find(p.sessionId);
        if (m != _matches.end() && !m->second->over) {
            Refuse(p, InMatchMessage, "in_match");
            return;
        }
        LeaveMatch(p, now, false);
    }
    const auto request = message.Read<MatchRequest>();
    if (!request) {
        Refuse(p, UnreadableMessage, "malformed");
        return;
    }
    if (request->protocol != MatchProtocol::Version) {
        Refuse(p, OutdatedMessage, "protocol");
        return;
    }
    if (!EnumIsDefined<GameMode>(request->mode) ||
        (request->type != static_cast<int32_t>(MatchType::Casual) &&
         request->type != static_cast<int32_t>(MatchType::Ranked))) {
        Refuse(p, UnknownTypeMessage, "match_type");
        return;
    }
    // A new request replaces whatever the connection was waiting for.
    QueueRemove(p.conn);
    p.stage = Stage::Idle;
    p.verification = 0;
    p.name = CaptainName::Clean(request->playerName);
    p.mode = static_cast<GameMode>(request->mode);
    p.type = static_cast<MatchType>(request->type);
    p.trophies = std::clamp(request->trophies, 0, MaxClaimedTrophies);
    p.accountId.clear();
    if (p.type != MatchType::Ranked) {
        Enqueue(p, now);
        return;
    }
    if (request->idToken.empty()) {
        Refuse(p, SignInMessage, "auth");
        return;
    }
    if (!_verifier) {
        Refuse(p, SignInUnavailableMessage, "auth_unavailable");
        return;
    }
    p.stage = Stage::Verifying;
    p.verification = ++_verifications;
    const uint64_t conn = p.conn;
    const uint64_t ticket = p.verification;
    // The callback may run at once, or later on another thread; `p` is not touched after this call.
    _verifier->Verify(request->idToken, [this, conn, ticket](TokenCheck check) {
        // The answer still concerns the connection's current request.
        auto current = [this, conn, ticket]() -> Player* {
            const auto it = _players.find(conn);
            const bool fresh = it != _players.end() && it->second.stage == Stage::Verifying &&
                               it->second.verification == ticket && !_stopping;
            return fresh ? &it->second : nullptr;
        };
        double now = 0.0;
        {
            std::lock_guard lobby(_lobby);
            Player* player = current();
            if (!player) return;
            if (check.status == TokenCheck::Status::Unavailable) {
                player->stage = Stage::Idle;
                Refuse(*player, SignInUnavailableMessage, "auth_unavailable");
                return;
            }
            if (check.status != TokenCheck::Status::Valid || check.accountId.empty()) {
                player->stage = Stage::Idle;
                Refuse(*player, TokenRejectedMessage, "auth");
                return;
            }
            if (Resume(*player, check.accountId)) return;
            if (AccountBusy(check.accountId, conn)) {
                player->stage = Stage::Idle;
                Refuse(*player, AlreadyPlayingMessage, "duplicate");
                return;
            }
            now = _now;
        }
        // The shared services are asked outside the players' lock; the request is checked again after.
        const std::optional<SeatRecord> seat = FindSeat(check.accountId, now);
        {
            std::lock_guard lobby(_lobby);
            Player* player = current();
            if (!player) return;
            if (seat && TakeSeat(*player, check.accountId, *seat)) return;
        }
        EnqueueRanked(conn, ticket, check.accountId);
    });
}

bool MatchServer::AccountBusy(const std::string& accountId, uint64_t except) const {
    for (const auto& [conn, p] : _players) {
        if (conn == except || p.accountId != accountId) continue;
        if (p.stage == Stage::Queued) return true;
        if (p.stage == Stage::Playing) {
            const auto m = _matches.find(p.sessionId);
            if (m != _matches.end() && !m->second->over) return true;
        }
    }
    // A player who dropped out of a live battle still holds it until the grace period ends.
    for (const auto& [id, m] : _matches)
        if (!m->over)
            for (int s = 0; s < 2; ++s)
                if (m->accounts[s] == accountId && m->conns[s] == 0) return true;
    return false;
}

void MatchServer::Enqueue(Player& p, double now) {
    p.stage = Stage::Queued;
    QueueAdd(QueueEntry{.player = p.conn,
                        .mode = p.mode,
                        .type = p.type,
                        .rating = p.trophies,
                        .joinedAt = now,
                        .name = p.name,
                        .accountId = p.accountId});
}

void MatchServer::QueueAdd(const QueueEntry& entry) {
    if (SharedQueue()) _queueChanges.push_back(QueueChange{true, entry});
    else _queue.Add(entry);
}

void MatchServer::QueueRemove(uint64_t conn) {
    if (SharedQueue()) _queueChanges.push_back(QueueChange{false, QueueEntry{.player = conn}});
    else _queue.Remove(conn);
}

void MatchServer::FlushQueue() {
    std::lock_guard queue(_queueLock);
    std::vector<QueueChange> changes;
    {
        std::lock_guard lobby(_lobby);
        changes.swap(_queueChanges);
    }
    for (const QueueChange& change : changes) {
        if (change.add) _queue.Add(change.entry);
        else _queue.Remove(change.entry.player);
    }
}

void MatchServer::Cancel(Player& p) {
    if (p.stage == Stage::Queued) QueueRemove(p.conn);
    if (p.stage == Stage::Queued || p.stage == Stage::Verifying) {
        p.stage = Stage::Idle;
        p.verification = 0;
    }
}

std::string MatchServer::NewSessionId() {
    static constexpr char Hex[] = "0123456789abcdef";
    for (;;) {
        std::string id;
        for (int part = 0; part < 2; ++part) {
            uint64_t bits = _random();
            for (int i = 0; i < 16; ++i, bits >>= 4) id.push_back(Hex[bits & 0xF]);
        }
        if (!_matches.contains(id)) return id;
    }
}

void MatchServer::StartMatch(const QueueEntry& a, const QueueEntry& b) {
    // A player waiting on another instance takes a seat here under a handle of its own.
    auto seat = [this](const QueueEntry& e) -> Player* {
        if (e.instance.empty()) {
            // Still waiting for this very request (a shared queue pairs outside the players' lock).
            const auto it = _players.find(e.player);
            const bool waiting = it != _players.end() && it->second.stage == Stage::Queued &&
                                 it->second.mode == e.mode && it->second.type == e.type;
            return waiting ? &it->second : nullptr;
        }
        if (!_relay) return nullptr;
        Player& p = AddRemote(e.instance, e.player, 1);
        p.name = e.name;
        p.trophies = e.rating;
        p.mode = e.mode;
        p.type = e.type;
        p.accountId = e.accountId;
        return &p;
    };
    Player* first = seat(a);
    Player* second = seat(b);
    if (!first || !second) {
        // Only when the queue could not be told that a player left: the one still here waits again.
        Log::Info("[Server] a paired player had already left; the other waits again");
        // The seats the shared queue gave them point at a battle that never was.
        if (_journal && !a.battleId.empty()) _journal->End(a.battleId, 1);
        for (auto [entry, player] : {std::pair{&a, first}, std::pair{&b, second}}) {
            if (!player) continue;
            if (IsRemote(player->conn)) {
                std::lock_guard remotes(_remotesLock);
                _remotes.erase(player->conn);
                _players.erase(player->conn);
            } else {
                QueueAdd(*entry);
            }
        }
        return;
    }
    Player& one = *first;
    Player& two = *second;
    // The shared queue names the battle as it seats its ranked players; otherwise it is named here.
    const std::string id = a.battleId.empty() || _matches.contains(a.battleId) ? NewSessionId() : a.battleId;
    const auto seed = static_cast<int32_t>(std::uniform_int_distribution<int32_t>(0, 2147483646)(_random));

    auto match = std::make_shared<Match>();
    Match& m = *match;
    m.conns = {one.conn, two.conn};
    m.accounts = {one.accountId, two.accountId};
    m.ratings = {one.trophies, two.trophies};
    m.names = {one.name, two.name};
    m.seed = seed;
    m.played = {false, false};
    OpenBattle(m, id, a.mode, a.type);
    if (_journal) JournalBattle(m, id);
    _matches.emplace(id, std::move(match));
    ++_battlesStarted;

    for (int s = 0; s < 2; ++s) {
        Player& me = s == 0 ? one : two;
        me.stage = Stage::Playing;
        me.sessionId = id;
        me.slot = static_cast<PlayerSlot>(s);
        SendTo(me.conn, NetMessage::Make(NetMessage::MatchFound, FoundFor(m, id, s)));
    }
}

// The casual players paired in one tick are paired again among themselves so that, where it can be,
// both players of a battle share an event thread; who plays and who waits stays the same. Ranked
// pairs keep their ratings' order, and players on other instances their pairs.
void MatchServer::PairAtHome(std::vector<std::pair<QueueEntry, QueueEntry>>& pairs) const {
    for (const GameMode mode : {GameMode::Classic, GameMode::Extreme}) {
        std::vector<size_t> places;  // the pairs dealt again, in their order
        std::vector<QueueEntry> players;  // their players, older first
        for (size_t i = 0; i < pairs.size(); ++i) {
            const auto& [a, b] = pairs[i];
            if (a.type != MatchType::Casual || a.mode != mode || !a.instance.empty() || !b.instance.empty()) continue;
            places.push_back(i);
            players.push_back(a);
            players.push_back(b);
        }
        if (places.size() < 2) continue;
        std::stable_sort(players.begin(), players.end(),
                         [](const QueueEntry& x, const QueueEntry& y) { return x.joinedAt < y.joinedAt; });
        // Players of one thread meet in order of arrival; one left over on a thread meets the next
        // one left over elsewhere.
        std::unordered_map<size_t, size_t> waitingAt;  // thread -> the player there still alone
        std::vector<std::pair<size_t, size_t>> dealt;
        std::vector<size_t> alone;
        for (size_t k = 0; k < players.size(); ++k) {
            const auto [it, first] = waitingAt.try_emplace(_links.Home(players[k].player), k);
            if (first) continue;
            dealt.emplace_back(it->second, k);
            waitingAt.erase(it);
        }
        for (const auto& [home, k] : waitingAt) alone.push_back(k);
        std::sort(alone.begin(), alone.end());
        for (size_t k = 0; k + 1 < alone.size(); k += 2) dealt.emplace_back(alone[k], alone[k + 1]);
        std::sort(dealt.begin(), dealt.end());
        for (size_t i = 0; i < places.size(); ++i)
            pairs[places[i]] = {players[dealt[i].first], players[dealt[i].second]};
    }
}

}  // namespace keelwright

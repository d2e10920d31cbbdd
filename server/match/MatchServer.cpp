#include "MatchServer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

#include "profile/TrophyRules.h"

namespace keelwright {

namespace {

constexpr size_t MaxNameCodePoints = 24;
constexpr int32_t MaxClaimedTrophies = 100000;

// Trimmed, control characters dropped, at most MaxNameCodePoints code points (never split inside one).
std::string CleanName(const std::string& raw) {
    std::string out;
    size_t points = 0;
    for (size_t i = 0; i < raw.size() && points < MaxNameCodePoints;) {
        const auto c = static_cast<unsigned char>(raw[i]);
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (len == 1 && (c < 0x20 || c == 0x7F || c >= 0x80)) {
            ++i;
            continue;
        }
        out.append(raw, i, len);
        i += len;
        ++points;
    }
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return "Captain";
    out.erase(0, first);
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

const char* ModeLabel(GameMode mode) { return mode == GameMode::Extreme ? "extreme" : "classic"; }
const char* TypeLabel(MatchType type) { return type == MatchType::Ranked ? "ranked" : "casual"; }

}  // namespace

MatchServer::MatchServer(ServerSettings settings, IServerLinks& links, IRatingStore& ratings, IMatchQueue& queue,
                         ITokenVerifier* verifier)
    : _settings(std::move(settings)),
      _links(links),
      _ratings(ratings),
      _queue(queue),
      _verifier(verifier),
      _random(std::random_device{}()) {}

MatchServer::~MatchServer() = default;

size_t MatchServer::Connections() const {
    std::lock_guard lobby(_lobby);
    return _players.size();
}

size_t MatchServer::LiveBattles() const {
    std::lock_guard lobby(_lobby);
    size_t live = 0;
    for (const auto& [id, m] : _matches)
        if (!m->over) ++live;
    return live;
}

ServerCounters MatchServer::Counters() const {
    ServerCounters c;
    c.messagesIn = _messagesIn;
    c.messagesOut = _messagesOut;
    c.battlesStarted = _battlesStarted;
    c.battlesFinished = _battlesFinished;
    std::lock_guard refusals(_refusalsLock);
    c.refusals = _refusals;
    return c;
}

void MatchServer::SendTo(uint64_t conn, const NetMessage& message) {
    ++_messagesOut;
    if (IsRemote(conn)) Deliver(conn, message.Encode());
    else _links.Send(conn, message);
}

// Relay messages, one text each: a header line, then the body.
//   "S HOST HANDLE CONN\n" + envelope   the host sends the envelope to the player's connection CONN
//   "C HOST HANDLE CONN\n"              the host closes that connection
//   "T FROM HANDLE\n" + text            the player's instance passes on what the player sent
//   "X FROM HANDLE\n"                   the player's connection is gone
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
        const bool mine = it != _players.end() && !IsRemote(conn);
        if (!mine) {
            // The connection is gone: the host learns it, so the seat counts as dropped there.
            if (kind == "S" && _relay) _relay->Post(words[1], "X " + _relay->Instance() + " " + words[2] + "\n");
            return;
        }
        Player& p = it->second;
        if (kind == "C") {
            p.stage = Stage::Idle;
            _links.Close(conn);
            return;
        }
        if (p.stage != Stage::Relayed || p.hostHandle != handle || p.host != words[1]) {
            // The battle's first message: the player waited here and was paired by the host.
            if (p.stage == Stage::Relayed) LeaveRelay(p);
            _queue.Remove(conn);
            p.stage = Stage::Relayed;
            p.host = words[1];
            p.hostHandle = handle;
            if (_relay) _relay->Watch(p.host);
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
    }
}

void MatchServer::OnInstanceLost(const std::string& instance, double now) {
    std::vector<uint64_t> dropped;
    {
        std::lock_guard remotes(_remotesLock);
        for (const auto& [handle, remote] : _remotes)
            if (remote.instance == instance) dropped.push_back(handle);
    }
    for (uint64_t handle : dropped) OnClosed(handle, now);
    // Players here whose battle ran there: the battle is gone with it.
    std::lock_guard lobby(_lobby);
    for (auto& [conn, p] : _players)
        if (p.stage == Stage::Relayed && p.host == instance) {
            p.stage = Stage::Idle;
            Disconnect(conn, ShutdownMessage);
        }
}

void MatchServer::CountRefusal(std::string_view reason) {
    std::lock_guard refusals(_refusalsLock);
    ++_refusals[std::string(reason)];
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
            std::fprintf(stderr, "[Server] connection %llu exceeded the message rate; closing\n",
                         static_cast<unsigned long long>(conn));
            LeaveMatch(p, now, false);
            LeaveRelay(p);
            _queue.Remove(conn);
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
            _relay->Post(p.host, "T " + _relay->Instance() + " " + std::to_string(p.hostHandle) + "\n" +
                                     std::string(text));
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
    // Refusals inside the battle are counted from the error messages it sends.
    match->battle->Receive(slot, *message);
}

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
    _queue.Remove(p.conn);
    p.stage = Stage::Idle;
    p.verification = 0;
    p.name = CleanName(request->playerName);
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
        std::lock_guard lobby(_lobby);
        const auto it = _players.find(conn);
        if (it == _players.end() || it->second.stage != Stage::Verifying || it->second.verification != ticket) return;
        Player& player = it->second;
        player.stage = Stage::Idle;
        if (_stopping) return;
        if (check.status == TokenCheck::Status::Unavailable) {
            Refuse(player, SignInUnavailableMessage, "auth_unavailable");
            return;
        }
        if (check.status != TokenCheck::Status::Valid || check.accountId.empty()) {
            Refuse(player, TokenRejectedMessage, "auth");
            return;
        }
        if (Resume(player, check.accountId)) return;
        if (AccountBusy(check.accountId, conn)) {
            Refuse(player, AlreadyPlayingMessage, "duplicate");
            return;
        }
        std::optional<int32_t> rating;
        {
            std::lock_guard ratings(_ratingsLock);
            rating = _ratings.Load(check.accountId);
        }
        if (!rating) {
            Refuse(player, RatingsUnavailableMessage, "ratings");
            return;
        }
        player.accountId = check.accountId;
        player.trophies = std::max(0, *rating);
        Enqueue(player, _now);
    });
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
    _queue.Add(QueueEntry{.player = p.conn,
                          .mode = p.mode,
                          .type = p.type,
                          .rating = p.trophies,
                          .joinedAt = now,
                          .name = p.name,
                          .accountId = p.accountId});
}

void MatchServer::Cancel(Player& p) {
    if (p.stage == Stage::Queued) _queue.Remove(p.conn);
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
            const auto it = _players.find(e.player);
            return it == _players.end() ? nullptr : &it->second;
        }
        if (!_relay) return nullptr;
        const uint64_t handle = ++_nextRemote;
        {
            std::lock_guard remotes(_remotesLock);
            _remotes[handle] = Remote{e.instance, e.player};
        }
        _relay->Watch(e.instance);
        Player p;
        p.conn = handle;
        p.name = e.name;
        p.trophies = e.rating;
        p.mode = e.mode;
        p.type = e.type;
        p.accountId = e.accountId;
        p.lastActivity = _now;
        p.limiter = RateLimiter(_settings.messagesPerSecond, _settings.messageBurst);
        return &_players.emplace(handle, std::move(p)).first->second;
    };
    Player* first = seat(a);
    Player* second = seat(b);
    if (!first || !second) {
        // Only when the queue could not be told that a player left: the one still here waits again.
        std::fprintf(stderr, "[Server] a paired player had already left; the other waits again\n");
        for (auto [entry, player] : {std::pair{&a, first}, std::pair{&b, second}}) {
            if (!player) continue;
            if (IsRemote(player->conn)) {
                std::lock_guard remotes(_remotesLock);
                _remotes.erase(player->conn);
                _players.erase(player->conn);
            } else {
                _queue.Add(*entry);
            }
        }
        return;
    }
    Player& one = *first;
    Player& two = *second;
    const std::string id = NewSessionId();
    const auto seed = static_cast<int32_t>(std::uniform_int_distribution<int32_t>(0, 2147483646)(_random));

    auto match = std::make_shared<Match>();
    Match& m = *match;
    m.conns = {one.conn, two.conn};
    m.accounts = {one.accountId, two.accountId};
    m.ratings = {one.trophies, two.trophies};
    m.names = {one.name, two.name};
    m.seed = seed;
    // Runs with the battle's lock held.
    auto send = [this, &m](PlayerSlot slot, std::string_view type, std::string envelope) {
        const uint64_t conn = m.conns[SlotIndex(slot)];
        if (type == NetMessage::Error) CountRefusal("battle");
        if (conn == 0) return;
        ++_messagesOut;
        Deliver(conn, std::move(envelope));
    };
    auto over = [this, &m](PlayerSlot winner, bool) {
        m.over = true;
        return Rate(m, winner);
    };
    m.battle = std::make_unique<BattleSession>(id, a.mode, a.type, seed,
                                               std::array<BattleSession::Seat, 2>{{{one.name}, {two.name}}},
                                               std::move(send), std::move(over));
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

std::optional<std::array<RatingChange, 2>> MatchServer::Rate(Match& m, PlayerSlot winner) {
    ++_battlesFinished;
    if (m.battle->Type() != MatchType::Ranked) return std::nullopt;
    std::array<RatingChange, 2> changes;
    for (int s = 0; s < 2; ++s) {
        const int32_t mine = m.ratings[s];
        const int32_t theirs = m.ratings[1 - s];
        changes[s].delta = TrophyRules::Delta(mine, theirs, s == SlotIndex(winner));
        changes[s].rating = mine + changes[s].delta;
    }
    bool stored = false;
    {
        std::lock_guard ratings(_ratingsLock);
        stored = _ratings.SaveResult(m.accounts[0], changes[0].rating, m.accounts[1], changes[1].rating);
    }
    if (!stored) {
        std::fprintf(stderr, "[Server] battle %s: ratings not stored\n", m.battle->Id().c_str());
        CountRefusal("ratings");
        return std::nullopt;
    }
    m.ratings = {changes[0].rating, changes[1].rating};
    return changes;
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
        _queue.Remove(conn);
        LeaveRelay(it->second);
    }
    LeaveMatch(it->second, now, true);
    _players.erase(it);
}

void MatchServer::Tick(double now) {
    std::vector<std::shared_ptr<Match>> battles;
    double elapsed = 0.0;
    {
        std::lock_guard lobby(_lobby);
        _now = std::max(_now, now);
        elapsed = _lastTick < 0.0 ? 0.0 : std::max(0.0, now - _lastTick);
        _lastTick = now;
        if (_stopping) return;
        auto pairs = _queue.Pair(now);
        PairAtHome(pairs);
        for (const auto& [a, b] : pairs) StartMatch(a, b);
        battles.reserve(_matches.size());
        for (const auto& [id, m] : _matches) battles.push_back(m);
    }

    // The clocks, each under its battle's lock only.
    for (const auto& match : battles) {
        Match& m = *match;
        std::lock_guard battle(m.lock);
        if (m.battle->IsOver()) continue;
        for (int s = 0; s < 2; ++s)
            if (m.conns[s] == 0 && m.droppedAt[s] >= 0.0 && now - m.droppedAt[s] >= _settings.graceSeconds &&
                !m.battle->IsOver())
                m.battle->Forfeit(static_cast<PlayerSlot>(s));
        if (!m.battle->IsOver()) m.battle->Tick(elapsed);
    }

    std::lock_guard lobby(_lobby);
    if (_stopping) return;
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
    std::lock_guard lobby(_lobby);
    if (_stopping) return;
    _stopping = true;
    for (auto& [conn, p] : _players) {
        if (!IsRemote(conn)) _queue.Remove(conn);
        LeaveRelay(p);
        Disconnect(conn, ShutdownMessage);
    }
    _players.clear();
    _matches.clear();
}

std::pair<bool, std::string> MatchServer::ServicesHealth() {
    std::lock_guard ratings(_ratingsLock);
    const std::string backend = _ratings.Backend();
    if (backend.empty()) return {true, {}};
    const bool up = _ratings.Reachable();
    return {up, backend + ": " + (up ? "connected" : "unreachable") + "\n"};
}

std::string MatchServer::MetricsText() const {
    const ServerCounters counters = Counters();
    const size_t live = LiveBattles();
    std::lock_guard lobby(_lobby);
    std::ostringstream out;
    out << "# HELP keelwright_connections Open player connections.\n# TYPE keelwright_connections gauge\n"
        << "keelwright_connections " << _players.size() << "\n";
    out << "# HELP keelwright_queued_players Players waiting for a match.\n# TYPE keelwright_queued_players gauge\n";
    for (GameMode mode : {GameMode::Classic, GameMode::Extreme})
        for (MatchType type : {MatchType::Casual, MatchType::Ranked})
            out << "keelwright_queued_players{mode=\"" << ModeLabel(mode) << "\",type=\"" << TypeLabel(type) << "\"} "
                << _queue.Count(mode, type) << "\n";
    out << "# HELP keelwright_live_battles Battles in progress.\n# TYPE keelwright_live_battles gauge\n"
        << "keelwright_live_battles " << live << "\n";
    out << "# HELP keelwright_battles_started_total Battles started.\n# TYPE keelwright_battles_started_total counter\n"
        << "keelwright_battles_started_total " << counters.battlesStarted << "\n";
    out << "# HELP keelwright_battles_finished_total Battles finished.\n# TYPE keelwright_battles_finished_total counter\n"
        << "keelwright_battles_finished_total " << counters.battlesFinished << "\n";
    out << "# HELP keelwright_messages_in_total Messages received from players.\n"
           "# TYPE keelwright_messages_in_total counter\n"
        << "keelwright_messages_in_total " << counters.messagesIn << "\n";
    out << "# HELP keelwright_messages_out_total Messages sent to players.\n"
           "# TYPE keelwright_messages_out_total counter\n"
        << "keelwright_messages_out_total " << counters.messagesOut << "\n";
    out << "# HELP keelwright_refusals_total Requests refused, by reason.\n# TYPE keelwright_refusals_total counter\n";
    std::vector<std::pair<std::string, uint64_t>> refusals(counters.refusals.begin(), counters.refusals.end());
    std::sort(refusals.begin(), refusals.end());
    for (const auto& [reason, count] : refusals)
        out << "keelwright_refusals_total{reason=\"" << reason << "\"} " << count << "\n";
    return out.str();
}

}  // namespace keelwright

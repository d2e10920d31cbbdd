#include "MatchServer.h"

#include <algorithm>
#include <chrono>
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

uint64_t NumberIn(std::string_view text) {
    uint64_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

// The queue's four kinds of match, as the figures on /metrics list them.
size_t KindIndex(GameMode mode, MatchType type) {
    return (mode == GameMode::Extreme ? 2 : 0) + (type == MatchType::Ranked ? 1 : 0);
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

void MatchServer::OnInstanceLost(const std::string& instance, double now) {
    std::vector<uint64_t> dropped;
    {
        std::lock_guard remotes(_remotesLock);
        for (const auto& [handle, remote] : _remotes)
            if (remote.instance == instance) dropped.push_back(handle);
    }
    for (uint64_t handle : dropped) OnClosed(handle, now);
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
        const bool here = moved != hosts.end() && _relay && moved->second == _relay->Instance();
        // Signing in again on this instance just as the host died: the seat is here now.
        if (here && !p.accountId.empty() && Resume(p, p.accountId)) continue;
        if (moved != hosts.end() && !here) {
            const bool seated = p.hostHandle != 0;
            p.host = moved->second;
            p.hostHandle = 0;
            _relay->Watch(p.host);
            _relay->Post(p.host, "J " + _relay->Instance() + " " + std::to_string(conn) + " " + p.sessionId + " " +
                                     std::to_string(SlotIndex(p.slot)) + "\n" + (seated ? std::string() : p.accountId));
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
            for (const auto& [words, account] : waiting.mapped()) OnSeatRequest(words, account);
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
    OpenBattle(m, id, record->mode, record->type);
    size_t unreadable = 0;
    {
        // No seat is taken yet, so the replay's snapshots go nowhere.
        std::lock_guard battle(m.lock);
        for (const auto& entry : record->entries) unreadable += m.battle->Replay(entry) ? 0 : 1;
        m.battle->SetJournal(JournalTo(m, id));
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
    std::fprintf(stderr, "[Server] took over battle %s from instance %s: %zu inputs replayed in %.1f ms%s\n",
                 id.c_str(), record->host.c_str(), record->entries.size(), ms,
                 unreadable ? " (some unreadable)" : "");
    return true;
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
    p.stage = Stage::Relayed;
    p.host = seat.host;
    p.hostHandle = 0;
    p.sessionId = seat.battleId;
    _relay->Watch(seat.host);
    _relay->Post(seat.host, "J " + _relay->Instance() + " " + std::to_string(p.conn) + " " + seat.battleId + " -\n" +
                                accountId);
    return true;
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
    if (message->type != NetMessage::Leave) match->played[SlotIndex(slot)] = true;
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
    QueueRemove(p.conn);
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
        std::optional<int32_t> rating;
        {
            std::lock_guard ratings(_ratingsLock);
            rating = _ratings.Load(check.accountId);
        }
        std::lock_guard lobby(_lobby);
        Player* player = current();
        if (!player) return;
        if (seat && TakeSeat(*player, check.accountId, *seat)) return;
        player->stage = Stage::Idle;
        if (!rating) {
            Refuse(*player, RatingsUnavailableMessage, "ratings");
            return;
        }
        if (AccountBusy(check.accountId, conn)) {
            Refuse(*player, AlreadyPlayingMessage, "duplicate");
            return;
        }
        player->accountId = check.accountId;
        player->trophies = std::max(0, *rating);
        Enqueue(*player, _now);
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
        Player& p = AddRemote(e.instance, e.player);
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
        std::fprintf(stderr, "[Server] a paired player had already left; the other waits again\n");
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
    const std::string id = NewSessionId();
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
        if (_journal) _journal->End(id);
        return ratings;
    };
    m.battle = std::make_unique<BattleSession>(id, mode, type, m.seed,
                                               std::array<BattleSession::Seat, 2>{{{m.names[0]}, {m.names[1]}}},
                                               std::move(send), std::move(over));
}

void MatchServer::JournalBattle(Match& m, const std::string& id) {
    BattleRecord record;
    record.id = id;
    record.mode = m.battle->Mode();
    record.type = m.battle->Type();
    record.seed = m.seed;
    record.names = m.names;
    record.accounts = m.accounts;
    record.ratings = m.ratings;
    m.battle->SetJournal(JournalTo(m, id, std::move(record)));
}

BattleSession::JournalFn MatchServer::JournalTo(Match& m, const std::string& id, std::optional<BattleRecord> begin) {
    // A journal with a gap would rebuild another battle: once an input is missed, the battle's record
    // is withdrawn (as soon as Redis answers) and the battle lives on here alone.
    return [this, &m, id, begin = std::move(begin), broken = false, withdrawn = false](std::string_view entry) mutable {
        if (!broken) {
            const bool begun = !begin || _journal->Begin(*begin);
            begin.reset();
            const JournalWrite written = begun ? _journal->Append(id, entry) : JournalWrite::Failed;
            if (written == JournalWrite::Written) return;
            if (written == JournalWrite::Moved) {
                if (!m.moved)
                    std::fprintf(stderr, "[Journal] battle %s is hosted by another instance now; ending it here\n",
                                 id.c_str());
                m.moved = true;
                return;
            }
            broken = true;
            std::fprintf(stderr, "[Journal] battle %s could not be journaled; it ends if this instance dies\n",
                         id.c_str());
        }
        if (!withdrawn) withdrawn = _journal->End(id);
    };
}

std::optional<std::array<RatingChange, 2>> MatchServer::Rate(Match& m, PlayerSlot winner) {
    ++_battlesFinished;
    if (m.battle->Type() != MatchType::Ranked) return std::nullopt;
    if (!m.played[0] && !m.played[1]) {
        std::fprintf(stderr, "[Server] battle %s ended before either player played in it: not rated\n",
                     m.battle->Id().c_str());
        return std::nullopt;
    }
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
        stored = _ratings.SaveBattleResult(m.battle->Id(), m.accounts[0], changes[0].rating, m.accounts[1],
                                           changes[1].rating);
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
        QueueRemove(conn);
        LeaveRelay(it->second);
    }
    LeaveMatch(it->second, now, true);
    _players.erase(it);
}

void MatchServer::Tick(double now) {
    std::vector<std::pair<QueueEntry, QueueEntry>> pairs;
    if (SharedQueue()) {
        // The shared queue's round trips, outside the players' lock: StartMatch finds out who left since.
        FlushQueue();
        std::lock_guard queue(_queueLock);
        bool stopping = false;
        {
            std::lock_guard lobby(_lobby);
            stopping = _stopping;
        }
        if (!stopping) pairs = _queue.Pair(now);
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
    if (_journal) DropMovedBattles();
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

void MatchServer::DropMovedBattles() {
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
        for (uint64_t conn : conns) {
            const auto player = _players.find(conn);
            if (conn == 0 || player == _players.end()) continue;
            player->second.stage = Stage::Idle;
            player->second.sessionId.clear();
            Disconnect(conn, ShutdownMessage);
            if (IsRemote(conn)) _players.erase(player);
        }
        it = _matches.erase(it);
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
    // A shared queue is asked outside the players' lock, the in-process one inside it.
    std::array<size_t, 4> queued{};
    auto count = [this, &queued] {
        for (GameMode mode : {GameMode::Classic, GameMode::Extreme})
            for (MatchType type : {MatchType::Casual, MatchType::Ranked})
                queued[KindIndex(mode, type)] = _queue.Count(mode, type);
    };
    if (SharedQueue()) {
        std::lock_guard queue(_queueLock);
        count();
    }
    std::lock_guard lobby(_lobby);
    if (!SharedQueue()) count();
    std::ostringstream out;
    out << "# HELP keelwright_connections Open player connections.\n# TYPE keelwright_connections gauge\n"
        << "keelwright_connections " << _players.size() << "\n";
    out << "# HELP keelwright_queued_players Players waiting for a match.\n# TYPE keelwright_queued_players gauge\n";
    for (GameMode mode : {GameMode::Classic, GameMode::Extreme})
        for (MatchType type : {MatchType::Casual, MatchType::Ranked})
            out << "keelwright_queued_players{mode=\"" << ModeLabel(mode) << "\",type=\"" << TypeLabel(type) << "\"} "
                << queued[KindIndex(mode, type)] << "\n";
    out << "# HELP keelwright_live_battles Battles in progress.\n# TYPE keelwright_live_battles gauge\n"
        << "keelwright_live_battles " << live << "\n";
    out << "# HELP keelwright_battles_started_total Battles started.\n# TYPE keelwright_battles_started_total counter\n"
        << "keelwright_battles_started_total " << counters.battlesStarted << "\n";
    out << "# HELP keelwright_battles_finished_total Battles finished.\n# TYPE keelwright_battles_finished_total counter\n"
        << "keelwright_battles_finished_total " << counters.battlesFinished << "\n";
    if (_journal)
        out << "# HELP keelwright_battles_taken_over_total Battles rebuilt here after their host died.\n"
               "# TYPE keelwright_battles_taken_over_total counter\n"
            << "keelwright_battles_taken_over_total " << _battlesTakenOver << "\n";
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

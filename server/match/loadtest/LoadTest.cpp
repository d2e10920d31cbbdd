// keelwright-loadtest: simulated players against a running match server (one file: a translation unit
// with Beast and its coroutines costs about a minute to build). Each player connects,
// queues, places a random fleet and plays its battles with the automatic shot (and the bot's card
// play in Extreme) until the time is up, then the run reports battles, messages, refusals, failed
// connections and handshakes, the time from an action to the snapshot that answers it, and the
// server's CPU time per battle (from its /metrics).
//
// With --relay the players only send actions and wait for any answer: a baseline against a plain
// WebSocket relay that answers every message. With --relay-pairs the relay pairs its connections and
// answers each message to both of a pair, and the two players take turns, as in a battle.

#include <utility>  // before asio (g++ 12)

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/SmartBot.h"
#include "cards/CardRules.h"
#include "core/JsonParse.h"
#include "core/Rng.h"
#include "gameplay/Board.h"
#include "gameplay/FleetRules.h"
#include "gameplay/PlayerView.h"
#include "gameplay/WireJson.h"
#include "network/FleetMessage.h"
#include "network/MatchMessages.h"
#include "network/NetMessage.h"

namespace {

using namespace keelwright;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using net::use_awaitable;
using Clock = std::chrono::steady_clock;
// PlayOne uses this twice: to cap the read while queued and, once that read fails, to tell the
// ordinary end of the run from a lost queue.
constexpr auto QueueGrace = std::chrono::seconds(5);  // how long a player still waits for an opponent after the time is up

// The port stays text because the resolver takes it that way. After ParseUrl the host and port are
// not empty and the target starts with '/'.
struct Url {
    std::string host;
    std::string port;
    std::string target;
};

std::optional<Url> ParseUrl(const std::string& text, const char* scheme, const char* defaultPort) {
    const std::string prefix = std::string(scheme) + "://";
    if (text.rfind(prefix, 0) != 0) return std::nullopt;
    const std::string rest = text.substr(prefix.size());
    const auto slash = rest.find_first_of("/?");
    const std::string authority = rest.substr(0, slash);
    Url u;
    u.target = slash == std::string::npos ? "/" : rest.substr(slash);
    if (u.target[0] == '?') u.target = "/" + u.target;
    const auto colon = authority.rfind(':');
    u.host = authority.substr(0, colon);
    u.port = colon == std::string::npos ? defaultPort : authority.substr(colon + 1);
    if (u.host.empty() || u.port.empty()) return std::nullopt;
    return u;
}

// Players keep a reference to this, so main's copy has to outlive them and stay unchanged while
// the client threads run.
struct Options {
    Url server;
    std::optional<Url> auth;  // sign-up endpoint base for ranked players
    int players = 100;
    double seconds = 30;
    MatchType type = MatchType::Casual;
    // Cast straight to GameMode in Player::Run when it is not negative; ParseArgs maps classic to
    // 0 and extreme to 1.
    int modeChoice = -1;  // -1 mixed, else a GameMode
    double thinkMs = 50;
    int threads = 2;
    double connectPerSecond = 500;
    double silenceSeconds = 60;
    bool relay = false;
    bool pairs = false;  // the relay answers both players of a pair, who take turns
};

const char* Usage =
    "Usage: keelwright-loadtest --url ws://HOST:PORT/keel-ranked/keelwright --players N --seconds S [options]\n"
    "  --type casual|ranked   queue type (default casual); ranked needs --auth\n"
    "  --auth URL             sign-in service for ranked players: anonymous accounts are made through\n"
    "                         URL + \"/v1/accounts:signUp\" (the URL may carry ?key=...)\n"
    "  --mode classic|extreme|mixed   battle mode (default mixed: every other player plays Extreme)\n"
    "  --think MS             pause before each action, on average (default 50; each pause is drawn\n"
    "                         between half and one and a half times it)\n"
    "  --threads N            client threads (default 2)\n"
    "  --connect-rate N       new connections per second while starting (default 500)\n"
    "  --relay                each player sends actions and waits for any answer (for comparing with a\n"
    "                         plain relay; no queue, no battles)\n"
    "  --relay-pairs          as --relay, against a relay that pairs its connections and answers each\n"
    "                         message to both of a pair: the two take turns, each reading every answer\n"
    "Players keep starting battles for S seconds; battles under way then finish (at most 120 s more).\n";

// The whole text must be one finite number: "50" passes, "50ms" stops short of the end, and "inf"
// fails the isfinite test. A refused text may still have changed `out`, so callers must look at
// the result first. It reads both option values and metric values.
bool Number(const std::string& s, double& out) {
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// Returns nothing after printing the reason, and main then exits with 2. A repeated option
// overrides the earlier one.
std::optional<Options> ParseArgs(int argc, char** argv) {
    Options o;
    bool haveUrl = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(Usage, stdout);
            std::exit(0);
        }
        // These flags take no value, so they are handled before the check for a following
        // argument; otherwise a final --relay would be reported as lacking its value.
        if (a == "--relay" || a == "--relay-pairs") {
            o.relay = true;
            o.pairs = a == "--relay-pairs";
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "keelwright-loadtest: %s needs a value\n%s", a.c_str(), Usage);
            return std::nullopt;
        }
        // Steps over the value here, so that the loop's own increment lands on the next option.
        const std::string v = argv[++i];
        double n = 0;
        bool ok = true;
        if (a == "--url") {
            auto u = ParseUrl(v, "ws", "80");
            ok = haveUrl = u.has_value();
            if (u) o.server = *u;
        } else if (a == "--auth") {
            o.auth = ParseUrl(v, "http", "80");
            ok = o.auth.has_value();
        } else if (a == "--players") {
            // A battle takes two players, hence the minimum. A fraction within the range is cut
            // off: 2.9 gives 2 players.
            ok = Number(v, n) && n >= 2 && n <= 100000;
            o.players = static_cast<int>(n);
        } else if (a == "--seconds") {
            ok = Number(v, n) && n > 0 && n <= 3600;
            o.seconds = n;
        } else if (a == "--type") {
            ok = v == "casual" || v == "ranked";
            o.type = v == "ranked" ? MatchType::Ranked : MatchType::Casual;
        } else if (a == "--mode") {
            ok = v == "classic" || v == "extreme" || v == "mixed";
            o.modeChoice = v == "classic" ? 0 : v == "extreme" ? 1 : -1;
        } else if (a == "--think") {
            // Zero is allowed and skips the pause before an action altogether.
            ok = Number(v, n) && n >= 0 && n <= 60000;
            o.thinkMs = n;
        } else if (a == "--threads") {
            ok = Number(v, n) && n >= 1 && n <= 64;
            o.threads = static_cast<int>(n);
        } else if (a == "--connect-rate") {
            // Zero must be refused because Run divides by this rate.
            ok = Number(v, n) && n > 0;
            o.connectPerSecond = n;
        } else {
            std::fprintf(stderr, "keelwright-loadtest: unknown option %s\n%s", a.c_str(), Usage);
            return std::nullopt;
        }
        if (!ok) {
            std::fprintf(stderr, "keelwright-loadtest: bad value for %s\n%s", a.c_str(), Usage);
            return std::nullopt;
        }
    }
    if (!haveUrl) {
        std::fprintf(stderr, "keelwright-loadtest: --url ws://HOST:PORT/PATH is required (wss is not supported)\n%s", Usage);
        return std::nullopt;
    }
    // Checked after the loop because --type and --auth may come in either order.
    if (o.type == MatchType::Ranked && !o.auth) {
        std::fprintf(stderr, "keelwright-loadtest: ranked players need --auth to sign in\n");
        return std::nullopt;
    }
    return o;
}

// What one client thread counted; merged at the end.
struct Stats {
    // Counted by each player that sees the end of a battle, so one battle normally adds two.
    uint64_t battles = 0;
    // One winner per battle makes the sum of this over all threads the number of battles main
    // reports.
    uint64_t wins = 0;
    // Raised before the write, so a message whose write fails is counted too.
    uint64_t sent = 0;
    uint64_t received = 0;
    // Every Error message counts. One that arrives before a battle also adds to queueFailures, so
    // the two figures overlap.
    uint64_t refusals = 0;
    // A failed sign-in of a ranked player is counted here as well.
    uint64_t connectFailures = 0;     // TCP connections that failed or timed out
    uint64_t handshakeFailures = 0;   // WebSocket upgrades that failed or timed out
    uint64_t queueFailures = 0;       // lost or refused before a battle began
    uint64_t dropped = 0;  // connections lost or silent mid-battle
    // One sample for each answered action. Percentile reorders the merged list but keeps its
    // values.
    std::vector<double> latencyMs;
};

// One simulated player, run as a coroutine on a single io_context that a single thread drives.
// That is why neither its members nor the Stats it shares with the thread's other players need a
// lock. Moving a player to another context, or running a context on two threads, would break this.
class Player {
public:
    // The options, context and stats are held by reference and must outlive the player. The random
    // seed depends on the index alone (player 3 gets 3 * 7919 + 17 = 23774), so players differ
    // from each other but keep their seed from run to run.
    Player(net::io_context& io, const Options& o, int index, Stats& stats, Clock::time_point start,
           Clock::time_point deadline)
        : _io(io), _o(o), _index(index), _stats(stats), _start(start), _deadline(deadline), _rng(index * 7919 + 17) {}

    net::awaitable<void> Run() {
        net::steady_timer wait(_io);
        // Spreads the first connections over time: at 500 per second, player 250 starts 250 * 1e6
        // / 500 = 500000 microseconds, or half a second, after the start.
        wait.expires_at(_start + std::chrono::microseconds(static_cast<int64_t>(_index * 1e6 / _o.connectPerSecond)));
        // The outcome goes to _ec instead of being thrown, as an exception here would end the
        // player for good.
        co_await wait.async_wait(net::redirect_error(use_awaitable, _ec));
        // In the mixed case the index is halved first, so neighbours share a mode: players 0 and 1
        // get mode 0, 2 and 3 get mode 1, 4 and 5 mode 0 again. Even a run of two players
        // therefore asks for the same mode twice.
        const GameMode mode = _o.modeChoice >= 0 ? static_cast<GameMode>(_o.modeChoice)
                                                 : static_cast<GameMode>((_index / 2) % 2);
        // The time is tested only between connections. A battle under way is not cut off here; it
        // ends by itself or at main's hard stop.
        while (Clock::now() < _deadline) {
            if (!co_await PlayOne(mode)) {
                // Back off a little after a failure so that a struggling server is not hammered.
                wait.expires_after(std::chrono::milliseconds(500));
                co_await wait.async_wait(net::redirect_error(use_awaitable, _ec));
            }
        }
    }

private:
    // Creates an anonymous account and returns its token, or nothing for any failure, which
    // PlayOne then counts. PlayOne calls it for each connection, so a ranked player uses a new
    // account for every battle.
    net::awaitable<std::optional<std::string>> SignIn() {
        try {
            tcp::resolver resolver(_io);
            beast::tcp_stream stream(_io);
            // Set once and not renewed, so connecting, sending and reading share these ten
            // seconds.
            stream.expires_after(std::chrono::seconds(10));
            co_await stream.async_connect(co_await resolver.async_resolve(_o.auth->host, _o.auth->port, use_awaitable),
                                          use_awaitable);
            // Inserts the endpoint path before the query: "/emulator/?key=abc" becomes
            // "/emulator/v1/accounts:signUp?key=abc". Trailing slashes go first, so a bare "/"
            // does not produce a double slash.
            const auto q = _o.auth->target.find('?');
            std::string path = _o.auth->target.substr(0, q);
            while (!path.empty() && path.back() == '/') path.pop_back();
            const std::string target =
                path + "/v1/accounts:signUp" + (q == std::string::npos ? "" : _o.auth->target.substr(q));
            http::request<http::string_body> req{http::verb::post, target, 11};
            req.set(http::field::host, _o.auth->host);
            req.set(http::field::content_type, "application/json");
            req.body() = R"({"returnSecureToken":true})";
            // Derives Content-Length from the body, so it has to follow the assignment of the
            // body.
            req.prepare_payload();
            co_await http::async_write(stream, req, use_awaitable);
            beast::flat_buffer buffer;
            http::response<http::string_body> res;
            co_await http::async_read(stream, buffer, res, use_awaitable);
            const ParsedJson parsed = ParseJson(res.body());
            const Json& j = parsed.value;
            // The type checks come before the read, so an answer of another shape falls through to
            // the empty result.
            if (res.result_int() == 200 && j.is_object() && j.contains("idToken") && j["idToken"].is_string())
                co_return j["idToken"].get<std::string>();
        } catch (const std::exception&) {
        }
        co_return std::nullopt;
    }

    // The encoded text lives in this coroutine's frame because the write only borrows its bytes
    // until it completes. `m` may be a temporary as long as the caller awaits in the same
    // expression, as all callers here do. Awaiting each write also keeps two writes from
    // overlapping, which a Beast WebSocket stream does not allow.
    net::awaitable<void> Send(websocket::stream<beast::tcp_stream>& ws, const NetMessage& m) {
        const std::string text = m.Encode();
        ++_stats.sent;
        co_await ws.async_write(net::buffer(text), use_awaitable);
    }

    // The bot's choice for the snapshot: a card worth playing in Extreme, otherwise the automatic shot.
    BattleAction Decide(const MatchSnapshot& s, GameMode mode, bool allowCards) {
        // The view borrows _board and _scans by pointer, so both are members and must not change
        // while the bot is choosing.
        PlayerView v;
        v.Slot = _slot;
        v.Mode = mode;
        v.BoardSize = s.size;
        v.Turn = s.turn;
        v.Own = &_board;
        v.Enemy = MarkGrid(s.size);
        // Bounded by both sizes: a snapshot with too few cells leaves the rest of the grid as it
        // was created, and extra cells are ignored.
        for (size_t i = 0; i < v.Enemy.Cells.size() && i < s.target.size(); ++i)
            v.Enemy.Cells[i] = static_cast<Mark>(s.target[i]);
        _scans = s.scans;
        v.Scans = &_scans;
        // Starts from the full standard fleet and takes out one entry per revealed ship. Only the
        // first match is erased, so two ships with the same id need two reveals, and an unknown id
        // removes nothing. The number of enemy ships alive is the length of what is left.
        v.EnemyRemaining = FleetRules::Standard();
        for (const auto& sunk : s.revealed) {
            const auto it = std::find_if(v.EnemyRemaining.begin(), v.EnemyRemaining.end(),
                                         [&](const ShipDef& d) { return d.id == sunk.defId; });
            if (it != v.EnemyRemaining.end()) v.EnemyRemaining.erase(it);
        }
        v.Energy = s.energy;
        v.CardsPlayedThisTurn = s.cardsPlayed;
        v.Hand = s.hand;
        v.IsJammed = s.jammed;
        v.SmokeActive = s.smoke;
        v.SmokeCorner = s.smokeCorner;
        v.OwnShipsAlive = s.ownAlive;
        v.EnemyShipsAlive = static_cast<int32_t>(v.EnemyRemaining.size());
        // allowCards is false after a refusal in the same turn. Without it the bot could pick the
        // refused card again and again.
        if (mode == GameMode::Extreme && allowCards) {
            SmartBot bot(BotDifficulty::Skipper, _rng);
            BattleAction a = bot.Decide(v);
            a.slot = _slot;
            return a;
        }
        return BattleAction::Fire(_slot, AutoShot::Pick(v, _rng));
    }

    // Players take between half and one and a half times --think: thousands of players never act in
    // step, as a run with one fixed pause would have them.
    std::chrono::microseconds ThinkTime() {
        // Computed in microseconds to keep fractions of a millisecond: with the default 50 and a
        // draw of 0.2 the pause is 50 * 1000 * 0.7 = 35000 microseconds, or 35 ms.
        return std::chrono::microseconds(static_cast<int64_t>(_o.thinkMs * 1000 * (0.5 + _rng.Float())));
    }

    // Connects and upgrades to WebSocket, counting which step failed.
    net::awaitable<bool> Open(websocket::stream<beast::tcp_stream>& ws) {
        // Two try blocks, so that a failure lands in the right counter. Callers only need the
        // result and must not count the failure again.
        try {
            tcp::resolver resolver(_io);
            beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(10));
            co_await beast::get_lowest_layer(ws).async_connect(
                co_await resolver.async_resolve(_o.server.host, _o.server.port, use_awaitable), use_awaitable);
        } catch (const std::exception& e) {
            // Only the first three failures are printed, but the counter belongs to a thread: two
            // client threads can print up to six such lines.
            if (++_stats.connectFailures <= 3) std::fprintf(stderr, "[Load] connecting failed: %s\n", e.what());
            co_return false;
        }
        try {
            // The connect limit is lifted before the WebSocket layer gets its own timeouts.
            // Otherwise the ten seconds set for connecting would still be running and could cut
            // off the handshake.
            beast::get_lowest_layer(ws).expires_never();
            websocket::stream_base::timeout t = websocket::stream_base::timeout::suggested(beast::role_type::client);
            t.handshake_timeout = std::chrono::seconds(10);
            ws.set_option(t);
            // A larger message makes the read fail, which ends the connection like any other
            // error.
            ws.read_message_max(65536);
            co_await ws.async_handshake(_o.server.host + ":" + _o.server.port, _o.server.target, use_awaitable);
        } catch (const std::exception& e) {
            if (++_stats.handshakeFailures <= 3) std::fprintf(stderr, "[Load] handshake failed: %s\n", e.what());
            co_return false;
        }
        co_return true;
    }

    // Relay mode: an action, then wait for the answer, until the time is up. In pairs the relay first
    // says who moves first ("0" or "1"); the players then take turns, and both read every answer.
    net::awaitable<bool> Relay(websocket::stream<beast::tcp_stream>& ws) {
        // Without pairs this stays true throughout, as each answer sets it to !_o.pairs. With
        // pairs the relay's first message decides it, and then it alternates.
        bool myTurn = true;
        bool paired = !_o.pairs;
        try {
            net::steady_timer think(_io);
            beast::flat_buffer buffer;
            // Encoded once and reused, so the client spends next to nothing per message and the
            // figures show mostly the relay.
            const std::string action = NetMessage::Make(NetMessage::Action, BattleAction::Fire(PlayerSlot::One, {3, 4})).Encode();
            if (_o.pairs) {
                // An odd player out waits until the time is up.
                beast::get_lowest_layer(ws).expires_at(_deadline);
                // With no partner this read fails at the deadline, and the catch below takes that
                // as a normal end because `paired` is still false. The message itself is not
                // counted as received.
                co_await ws.async_read(buffer, use_awaitable);
                myTurn = beast::buffers_to_string(buffer.data()) == "0";
                paired = true;
            }
            while (Clock::now() < _deadline) {
                if (!myTurn) {
                    // The partner's answer; it ends the battle by closing when its time is up.
                    buffer.clear();
                    beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(30));
                    co_await ws.async_read(buffer, use_awaitable);
                    ++_stats.received;
                    myTurn = true;
                    // Goes back through the loop condition, so the deadline is tested again before
                    // this player makes its own move.
                    continue;
                }
                if (_o.thinkMs > 0) {
                    think.expires_after(ThinkTime());
                    co_await think.async_wait(use_awaitable);
                }
                // Taken after the pause and before the write, so the sample covers the sending and
                // the wait but not the thinking.
                const auto sent = Clock::now();
                ++_stats.sent;
                co_await ws.async_write(net::buffer(action), use_awaitable);
                buffer.clear();
                beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(30));
                co_await ws.async_read(buffer, use_awaitable);
                ++_stats.received;
                _stats.latencyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                // The answer to one's own message passes the turn to the partner; without pairs
                // the player simply goes on.
                myTurn = !_o.pairs;
            }
            beast::error_code ec;
            // An error while closing is ignored, since the work is done and the partner may
            // already have gone.
            co_await ws.async_close(websocket::close_code::normal, net::redirect_error(use_awaitable, ec));
            co_return true;
        } catch (const std::exception& e) {
            // The partner finished first, or nobody came to pair with.
            if (_o.pairs && Clock::now() >= _deadline && (!myTurn || !paired)) co_return true;
            // Reached for a loss during the run, or at its end when this player was the one to
            // move.
            if (++_stats.dropped <= 3) std::fprintf(stderr, "[Load] relay lost: %s\n", e.what());
        }
        co_return false;
    }

    // One connection: queue, play one battle to its end. False when it failed on the way.
    net::awaitable<bool> PlayOne(GameMode mode) {
        std::string token;
        // Signing in comes before the WebSocket is opened, so a slow sign-in does not use up the
        // connection's own time limits.
        if (_o.type == MatchType::Ranked) {
            auto t = co_await SignIn();
            if (!t) {
                ++_stats.connectFailures;
                co_return false;
            }
            token = *t;
        }
        // A stream serves one connection only, so each battle builds a new one; leaving the
        // coroutine destroys it and closes the socket.
        websocket::stream<beast::tcp_stream> ws(_io);
        bool inBattle = false;
        if (!co_await Open(ws)) co_return false;
        // Relay mode shares the connecting code but leaves before anything is queued.
        if (_o.relay) co_return co_await Relay(ws);
        try {
            MatchRequest req;
            req.playerName = "Load " + std::to_string(_index);
            req.profileKey = "load-" + std::to_string(_index);
            req.idToken = token;
            req.mode = static_cast<int32_t>(mode);
            req.type = static_cast<int32_t>(_o.type);
            co_await Send(ws, NetMessage::Make(NetMessage::QueueJoin, req));

            net::steady_timer think(_io);
            beast::flat_buffer buffer;
            // Time of the action still waiting for its answer. It is both the start of the latency
            // sample and the lock that keeps a player from acting twice on one snapshot.
            std::optional<Clock::time_point> pending;
            bool cardRefused = false;
            int32_t lastTurn = -1;
            for (;;) {
                buffer.clear();
                // Silence guard: a server that stops talking ends this player's battle. Waiting for
                // an opponent ends a few seconds after the time is up: the last player to queue may
                // have nobody left to meet.
                auto& socket = beast::get_lowest_layer(ws);
                // Set again before each read, so in battle the limit is the silence between two
                // messages and not the length of the battle. While queued, a player with 10 s left
                // stops waiting after 10 + 5 = 15 s instead of 130.
                if (inBattle) socket.expires_after(std::chrono::seconds(static_cast<int64_t>(_o.silenceSeconds)));
                else socket.expires_at(std::min(Clock::now() + std::chrono::seconds(130), _deadline + QueueGrace));
                co_await ws.async_read(buffer, use_awaitable);
                const auto arrived = Clock::now();  // the latency excludes this player's own reading
                ++_stats.received;
                // A message that cannot be decoded still counts as received but is otherwise
                // ignored.
                const auto m = NetMessage::Decode(beast::buffers_to_string(buffer.cdata()));
                if (!m) continue;
                if (m->type == NetMessage::MatchFound) {
                    const auto found = m->Read<MatchFoundPayload>();
                    // The slot is checked before the cast, because later comparisons with the
                    // snapshot's current player and winner rely on it being one of the two.
                    if (!found || (found->slot != 0 && found->slot != 1)) co_return false;
                    _slot = static_cast<PlayerSlot>(found->slot);
                    inBattle = true;
                    // Each battle starts from an empty board with a newly drawn fleet. The layout
                    // is exported afterwards, and the same board later serves Decide as the
                    // player's own side.
                    _board = Board(10);
                    _board.RandomizeFleet(FleetRules::Standard(), _rng, true);
                    FleetMessage fleet;
                    fleet.layout = _board.ExportLayout();
                    for (CardId c : CardRules::DefaultDeck()) fleet.deck.emplace_back(EnumName(c));
                    co_await Send(ws, NetMessage::Make(NetMessage::Ready));
                    co_await Send(ws, NetMessage::Make(NetMessage::Fleet, fleet));
                    continue;
                }
                if (m->type == NetMessage::Error) {
                    ++_stats.refusals;
                    // Before a battle a refusal ends the attempt, and Run then waits before it
                    // connects again. During a battle it only releases the pending action.
                    if (!inBattle) {
                        ++_stats.queueFailures;  // the queue refused us
                        co_return false;
                    }
                    if (pending) {
                        pending.reset();
                        cardRefused = true;  // fall back to a plain shot this turn
                    }
                } else if (m->type != NetMessage::Snapshot) {
                    continue;
                }
                // An Error in battle skips this block and goes on to the checks below with the
                // previous snapshot, so the player can act again at once without waiting for a new
                // one.
                if (m->type == NetMessage::Snapshot) {
                    MatchSnapshot s;
                    std::string reason;
                    // An unreadable snapshot leaves _last and `pending` as they were, so the
                    // latency keeps running until one can be read.
                    if (!WireJson::Parse(m->json, s, reason)) continue;
                    _last = std::move(s);
                    // The first snapshot after an action is taken as its answer, whatever caused
                    // it.
                    if (pending) {
                        _stats.latencyMs.push_back(std::chrono::duration<double, std::milli>(arrived - *pending).count());
                        pending.reset();
                    }
                    if (_last.phase == MatchPhase::Over) {
                        ++_stats.battles;
                        if (_last.winner == static_cast<int32_t>(_slot)) ++_stats.wins;
                        // Limits the closing handshake, so a server that does not answer it cannot
                        // hold the player back from its next battle.
                        beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(5));
                        beast::error_code ec;
                        co_await ws.async_close(websocket::close_code::normal, net::redirect_error(use_awaitable, ec));
                        co_return true;
                    }
                }
                // Acts only in the battle phase, on its own turn and with no action outstanding;
                // every other message just leads to the next read.
                if (_last.phase != MatchPhase::Battle || _last.current != _slot || pending) continue;
                // A refusal bars cards only for the turn in which it came. Several actions in one
                // turn keep the same number and leave the bar in place.
                if (_last.turn != lastTurn) {
                    lastTurn = _last.turn;
                    cardRefused = false;
                }
                if (_o.thinkMs > 0) {
                    think.expires_after(ThinkTime());
                    co_await think.async_wait(use_awaitable);
                }
                const BattleAction action = Decide(_last, mode, !cardRefused);
                // Set before the send, so the sample includes the write, and after the pause, so
                // it leaves the thinking out.
                pending = Clock::now();
                co_await Send(ws, NetMessage::Make(NetMessage::Action, action));
            }
        } catch (const std::exception& e) {
            // While queued, the read limit falls at this moment at the latest, so an exception
            // from then on is taken as the normal end and not as a failure.
            if (!inBattle && Clock::now() >= _deadline + QueueGrace) co_return true;  // nobody left to meet
            // A reference, so the increment below raises the chosen counter itself.
            uint64_t& count = inBattle ? _stats.dropped : _stats.queueFailures;
            if (++count <= 3) std::fprintf(stderr, "[Load] %s: %s\n", inBattle ? "battle lost" : "queue lost", e.what());
        }
        co_return false;
    }

    net::io_context& _io;
    const Options& _o;
    int _index;
    // Shared with the other players on the same thread.
    Stats& _stats;
    Clock::time_point _start;
    Clock::time_point _deadline;
    Rng _rng;
    // Only receives the result of the timer waits in Run; nothing reads it.
    beast::error_code _ec;
    PlayerSlot _slot = PlayerSlot::One;
    Board _board{10};
    std::vector<ScanRecord> _scans;
    // The newest readable snapshot. It outlives the message that brought it because a refused
    // action is decided again from it.
    MatchSnapshot _last;
};

// The server's counters from GET /metrics on its WebSocket port; nothing when it does not answer
// (a plain relay).
std::optional<std::map<std::string, double>> ServerMetrics(const Url& server) {
    // Uses its own io_context and blocking calls, as main runs it before the client threads start
    // and after they have ended. Any exception means there are no metrics, and the report then
    // leaves out the server's part.
    try {
        net::io_context io;
        tcp::resolver resolver(io);
        beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(5));
        stream.connect(resolver.resolve(server.host, server.port));
        http::request<http::string_body> req{http::verb::get, "/metrics", 11};
        req.set(http::field::host, server.host);
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        if (res.result_int() != 200) return std::nullopt;
        std::map<std::string, double> values;
        size_t start = 0;
        const std::string& body = res.body();
        while (start < body.size()) {
            size_t end = body.find('\n', start);
            // The last line may lack its newline; it then runs to the end of the body, and the
            // next start lies past the end and stops the loop.
            if (end == std::string::npos) end = body.size();
            const std::string line = body.substr(start, end - start);
            start = end + 1;
            // The value follows the last space, so "process_cpu_seconds_total 12.5" is stored
            // under its name as 12.5, and labels containing spaces stay part of the key.
            const auto space = line.rfind(' ');
            double v = 0;
            if (line.empty() || line[0] == '#' || space == std::string::npos || !Number(line.substr(space + 1), v)) continue;
            values[line.substr(0, space)] = v;
        }
        return values;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Nearest-rank percentile: of 4 samples, p50 gives ceil(2) - 1 = index 1, the second smallest; of
// 10, p95 gives ceil(9.5) - 1 = index 9, the largest. An empty list gives 0. The vector is
// reordered but keeps its values, so several calls on it do not disturb each other.
double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0.0;
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p / 100.0 * v.size())) - (p > 0 ? 1 : 0));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

}  // namespace

// Exits with 2 for bad arguments, 1 when the run achieved nothing and 0 otherwise, so a script can
// tell the cases apart.
int main(int argc, char** argv) {
    const auto options = ParseArgs(argc, argv);
    if (!options) return 2;
    const Options& o = *options;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::microseconds(static_cast<int64_t>(o.seconds * 1e6));
    const auto hardStop = deadline + std::chrono::seconds(120);

    // Read before any player starts, because the server's counters run on between load tests and
    // only the difference belongs to this one.
    const auto metricsBefore = ServerMetrics(o.server);
    // Contexts and players are held through pointers: an io_context cannot be moved, and the
    // running coroutines need their player's address to stay the same while the vector grows.
    std::vector<std::unique_ptr<net::io_context>> ios;
    // Sized once and not resized afterwards, because each player holds a reference to its element.
    std::vector<Stats> stats(static_cast<size_t>(o.threads));
    std::vector<std::unique_ptr<Player>> players;
    for (int t = 0; t < o.threads; ++t) ios.push_back(std::make_unique<net::io_context>(1));
    for (int i = 0; i < o.players; ++i) {
        // Deals the players out in turn: with two threads, 0, 2 and 4 go to the first and 1, 3 and
        // 5 to the second.
        const size_t t = static_cast<size_t>(i % o.threads);
        players.push_back(std::make_unique<Player>(*ios[t], o, i, stats[t], start, deadline));
        // Spawned before the threads start, since a context without work would return from
        // run_until at once.
        net::co_spawn(*ios[t], players.back()->Run(), net::detached);
    }
    std::vector<std::thread> threads;
    for (auto& io : ios)
        threads.emplace_back([&io, hardStop] {
            // Returns as soon as all players of this context are done, or at the hard stop with
            // battles still open.
            io->run_until(hardStop);
            io->stop();
        });
    // The counters may be read only after this join, as the threads write them without locks.
    for (auto& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const auto metricsAfter = ServerMetrics(o.server);

    Stats total;
    for (auto& s : stats) {
        total.battles += s.battles;
        total.wins += s.wins;
        total.sent += s.sent;
        total.received += s.received;
        total.refusals += s.refusals;
        total.connectFailures += s.connectFailures;
        total.handshakeFailures += s.handshakeFailures;
        total.queueFailures += s.queueFailures;
        total.dropped += s.dropped;
        total.latencyMs.insert(total.latencyMs.end(), s.latencyMs.begin(), s.latencyMs.end());
    }
    // Both players of a battle count it; a battle is one.
    const uint64_t battles = total.wins;
    std::printf("players %d, %.1f s\n", o.players, elapsed);
    // The rate divides by the whole elapsed time, including the battles that finished after the
    // deadline.
    std::printf("battles completed %llu (%.2f per second)\n", static_cast<unsigned long long>(battles),
                battles / std::max(elapsed, 1e-9));
    std::printf("player results %llu\n", static_cast<unsigned long long>(total.battles));
    std::printf("messages sent %llu, received %llu\n", static_cast<unsigned long long>(total.sent),
                static_cast<unsigned long long>(total.received));
    std::printf("refusals %llu, connection failures %llu, handshake failures %llu, lost before a battle %llu, "
                "dropped mid-battle %llu\n",
                static_cast<unsigned long long>(total.refusals), static_cast<unsigned long long>(total.connectFailures),
                static_cast<unsigned long long>(total.handshakeFailures),
                static_cast<unsigned long long>(total.queueFailures), static_cast<unsigned long long>(total.dropped));
    std::printf("action to %s: %zu samples, p50 %.2f ms, p95 %.2f ms, p99 %.2f ms\n", o.relay ? "answer" : "snapshot",
                total.latencyMs.size(), Percentile(total.latencyMs, 50), Percentile(total.latencyMs, 95),
                Percentile(total.latencyMs, 99));
    // Both readings are needed for a difference, so a server that failed to answer either one gets
    // no CPU line.
    if (metricsBefore && metricsAfter) {
        const auto delta = [&](const char* key) {
            const auto a = metricsBefore->find(key), b = metricsAfter->find(key);
            // A counter missing from either reading counts as no change, and the divisions below
            // test for that zero.
            return a == metricsBefore->end() || b == metricsAfter->end() ? 0.0 : b->second - a->second;
        };
        // For example, 3 s of CPU over 600 finished battles gives 3 * 1000 / 600 = 5 ms per
        // battle. The divisor is the server's own count, which takes in battles of other clients
        // during the run.
        const double cpu = delta("process_cpu_seconds_total");
        const double finished = delta("keelwright_battles_finished_total");
        const double in = delta("keelwright_messages_in_total");
        std::printf("server CPU %.2f s: %.2f ms per battle (%.0f battles), %.0f messages in per CPU-second\n", cpu,
                    finished > 0 ? cpu * 1000.0 / finished : 0.0, finished, cpu > 0 ? in / cpu : 0.0);
    }
    // There are no battles in relay mode, so a single answer is enough for success.
    if (o.relay) return total.received > 0 ? 0 : 1;
    return battles > 0 ? 0 : 1;
}

/*
 * Simulates many players who queue, battle and reconnect against a set of match servers over
 * WebSocket, and records what each of them saw. Fleet::Start spreads the players over threads,
 * each thread with its own io_context and Book, and runs Player::Run as a coroutine per player.
 * Run repeats PlayOne, which connects, queues, answers snapshots with actions and calls
 * TakeSeatBack when a ranked connection drops. Players share a Book only within their thread, so
 * nothing is locked; Fleet::Join may merge the books only after the threads have ended.
 * HttpExchange stands apart as a blocking HTTP call with its own io_context.
 */
#include "FleetClient.h"

#include <utility>  // before asio (g++ 12)

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <algorithm>
#include <optional>

#include "ai/SmartBot.h"
#include "cards/CardRules.h"
#include "core/EnumNames.h"
#include "core/Rng.h"
#include "gameplay/Board.h"
#include "gameplay/FleetRules.h"
#include "gameplay/PlayerView.h"
#include "gameplay/WireJson.h"
#include "network/FleetMessage.h"
#include "network/MatchMessages.h"
#include "network/NetMessage.h"

namespace keelwright::cluster {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using net::use_awaitable;
using Clock = std::chrono::steady_clock;
using Ws = websocket::stream<beast::tcp_stream>;
using namespace std::chrono_literals;

constexpr const char* Path = "/keel-ranked/keelwright";

// What one client thread saw; merged at the end.
struct Book {
    FleetResult result;
    int nextConnection = 0;
    int thread = 0;
    // Numbers are unique over the threads without sharing a counter: the first connection of
    // thread 2 is 2000001. This holds up to a million connections per thread.
    int NewConnection() { return thread * 1'000'000 + ++nextConnection; }
};

// A twin account's two connections, on one thread: each starts round r once both finished r - 1.
struct TwinPair {
    // Rounds finished by each side, indexed by the player's twinSide.
    int done[2] = {0, 0};
};

// One simulated player. It runs as a single coroutine on one io_context, so its members are
// touched by one thread at a time. It keeps references to the io_context, the plan and the book,
// which must outlive its run.
class Player {
public:
    // The seed depends on index and side alone, so a player draws from the same random sequence in
    // each run: index 2 gives 15855, and 15856 for the second twin. The side also shifts the first
    // instance: with 3 ports and index 4, the twins begin at ports 1 and 2 of the list. The plan
    // needs at least one port.
    Player(net::io_context& io, const FleetPlan& plan, Book& book, int index, PlayerAccount account, bool ranked,
           GameMode mode, bool leaver, TwinPair* twins = nullptr, int twinSide = 0)
        : _io(io), _plan(plan), _book(book), _index(index), _account(std::move(account)), _ranked(ranked),
          _mode(mode), _leaver(leaver), _twins(twins), _twinSide(twinSide), _rng(index * 7919 + 17 + twinSide),
          _home(static_cast<size_t>(index + twinSide) % plan.ports.size()) {}
    // The player who queues and is gone with its instance.
    void Vanishes() { _gone = true; }
    // The battle a player was still in when the run was stopped (its thread no longer runs).
    std::optional<SeatLog> Unfinished(double now) const {
        // Call it only after the threads were joined, since it reads the battle state without a
        // lock. A reason already noted in the seat is kept.
        if (!_inBattle) return std::nullopt;
        SeatLog seat = _seat;
        seat.endAt = now;
        if (seat.lost.empty()) seat.lost = "still running when the run was stopped, " + Where();
        return seat;
    }
    // A latecomer: one battle from `at` seconds on, away from the first instance.
    void ArrivesAt(double at) {
        // Needs at least two ports, because it divides by their number less one. With 3 ports,
        // index 4 goes to entry 1 and index 5 to entry 2, never to entry 0. `at` must be above 0,
        // as Run takes 0 for an ordinary player.
        _startAt = at;
        _home = 1 + static_cast<size_t>(_index) % (_plan.ports.size() - 1);
    }

    // Queues on the first instance and waits there until the connection ends, playing nothing.
    net::awaitable<void> QueueAndVanish() {
        // Opens the first instance directly, without moving on to another as Connect does.
        auto ws = co_await Open(_plan.ports.front());
        if (!ws) co_return;
        co_await Send(*ws, NetMessage::Make(NetMessage::QueueJoin, Request()));
        // Ends when the connection closes or the hard stop comes. A match found meanwhile is
        // recorded as a seat marked `gone`, with equal start and end, so the report can account
        // for the battle whose player did not show up.
        while (const auto m = co_await Read(*ws, _plan.hardStop))
            if (m->type == NetMessage::MatchFound)
                if (const auto found = m->Read<MatchFoundPayload>()) {
                    SeatLog seat = NewSeat(*found, _book.NewConnection());
                    seat.gone = true;
                    seat.endAt = seat.foundAt;
                    _book.result.seats.push_back(seat);
                }
    }

    // Picks one of four courses: vanish, one late battle, a fixed number of twin rounds, or battle
    // after battle until no new ones may start. Vanishes and ArrivesAt must have been called
    // before this is spawned.
    net::awaitable<void> Run() {
        net::steady_timer wait(_io);
        if (_gone) {
            co_await QueueAndVanish();
            co_return;
        }
        // Players arrive over the first second or so, not all in one instant; latecomers when told.
        wait.expires_at(_plan.epoch + (_startAt > 0 ? std::chrono::milliseconds(static_cast<int64_t>(_startAt * 1000))
                                                    : std::chrono::milliseconds(3 * (_index % 400))));
        // The wait's error goes into _ec rather than being thrown out of the coroutine. The delay
        // is 3 ms per index and wraps at 400: index 399 waits 1197 ms, index 400 none.
        co_await wait.async_wait(net::redirect_error(use_awaitable, _ec));
        if (_startAt > 0) {
            co_await PlayOne();
            co_return;
        }
        if (_twins) {
            for (int round = 0; round < _plan.twinRounds && Clock::now() < _plan.stopStarting; ++round) {
                // Round 0 starts at once, as 0 is not below 0; round 1 waits until the other side
                // has finished one. The timer wait gives the thread back, which lets the other
                // twin get on.
                while (_twins->done[1 - _twinSide] < round && Clock::now() < _plan.hardStop) {
                    wait.expires_after(50ms);
                    co_await wait.async_wait(net::redirect_error(use_awaitable, _ec));
                }
                co_await PlayOne();
                // Counted whether or not a battle was played, so one side's failed round does not
                // hold the other back until the hard stop.
                _twins->done[_twinSide] = round + 1;
            }
            co_return;
        }
        while (Clock::now() < _plan.stopStarting) {
            if (!co_await PlayOne()) {
                // A random part on top of 300 ms keeps players that failed together from coming
                // back in step. With a draw of 0.5 the pause is 450 ms.
                wait.expires_after(std::chrono::milliseconds(300 + static_cast<int>(_rng.Float() * 300)));
                co_await wait.async_wait(net::redirect_error(use_awaitable, _ec));
            }
        }
    }

private:
    // Seconds since the plan's epoch, the same time base as Fleet::Now, so seats and samples from
    // different threads can be compared.
    double Now() const { return std::chrono::duration<double>(Clock::now() - _plan.epoch).count(); }

    // Connects to the player's instance, moving on to the next one when it does not answer.
    net::awaitable<std::unique_ptr<Ws>> Connect() {
        // Tries each instance at most once, beginning with _home, which then stays on the one that
        // answered for the next battle too. When none answers, the whole round counts as one
        // connect failure.
        for (size_t tries = 0; tries < _plan.ports.size() && Clock::now() < _plan.hardStop; ++tries) {
            auto ws = co_await Open(_plan.ports[_home]);
            if (ws) co_return ws;
            _home = (_home + 1) % _plan.ports.size();
        }
        ++_book.result.connectFailures;
        co_return nullptr;
    }

    net::awaitable<std::unique_ptr<Ws>> Open(int port) {
        auto ws = std::make_unique<Ws>(_io);
        beast::error_code ec;
        auto& socket = beast::get_lowest_layer(*ws);
        // The connect and the handshake get 2 seconds each, so one instance can take up to 4
        // before it is given up.
        socket.expires_after(2s);
        co_await socket.async_connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
                                      net::redirect_error(use_awaitable, ec));
        if (ec) co_return nullptr;
        socket.expires_after(2s);
        co_await ws->async_handshake("127.0.0.1:" + std::to_string(port), Path, net::redirect_error(use_awaitable, ec));
        if (ec) co_return nullptr;
        // A message above 1 MiB makes the read fail, which the callers see as a lost connection.
        ws->read_message_max(1 << 20);
        co_return ws;
    }

    net::awaitable<bool> Send(Ws& ws, const NetMessage& m) {
        // Has to live until the write is complete, because net::buffer only refers to it. The
        // coroutine frame keeps it.
        const std::string text = m.Encode();
        beast::error_code ec;
        beast::get_lowest_layer(ws).expires_after(5s);
        co_await ws.async_write(net::buffer(text), net::redirect_error(use_awaitable, ec));
        co_return !ec;
    }

    // The next message before `until`; nothing when the connection ended (`_timedOut` false) or the
    // time ran out (true).
    net::awaitable<std::optional<NetMessage>> Read(Ws& ws, Clock::time_point until) {
        // Valid until the next Read; callers look at it right after an empty result.
        _timedOut = false;
        for (;;) {
            // async_read appends to the buffer, so what is left of the previous message must go
            // first.
            _buffer.clear();
            beast::error_code ec;
            // An absolute time: messages that do not decode are skipped without prolonging the
            // wait.
            beast::get_lowest_layer(ws).expires_at(until);
            co_await ws.async_read(_buffer, net::redirect_error(use_awaitable, ec));
            if (ec) {
                _timedOut = ec == beast::error::timeout;
                co_return std::nullopt;
            }
            if (auto m = NetMessage::Decode(beast::buffers_to_string(_buffer.cdata()))) co_return m;
        }
    }

    // Takes over the connection and accepts null, which PlayOne passes when the seat could not be
    // taken back. The goodbye is bounded to a second, so a paused server does not hold the player.
    net::awaitable<void> Close(std::unique_ptr<Ws> ws) {
        if (!ws) co_return;
        beast::error_code ec;
        beast::get_lowest_layer(*ws).expires_after(1s);
        co_await ws->async_close(websocket::close_code::normal, net::redirect_error(use_awaitable, ec));
    }

    // Builds the same name, key and account on each call. TakeSeatBack relies on that: the server
    // has to recognise the player who left.
    MatchRequest Request() const {
        MatchRequest r;
        r.playerName = "Captain " + std::to_string(_index);
        r.profileKey = "fleet-" + std::to_string(_index);
        r.idToken = _ranked ? _account.token : "";
        r.mode = static_cast<int32_t>(_mode);
        r.type = static_cast<int32_t>(_ranked ? MatchType::Ranked : MatchType::Casual);
        return r;
    }

    // Lays out a new random fleet in _board, which Decide later shows to the bot as the player's
    // own. Called once per battle; a second call would leave _board different from the fleet
    // already sent.
    NetMessage FleetMessageFor() {
        _board = Board(10);
        _board.RandomizeFleet(FleetRules::Standard(), _rng, true);
        FleetMessage fleet;
        fleet.layout = _board.ExportLayout();
        if (_mode == GameMode::Extreme)
            for (CardId c : CardRules::DefaultDeck()) fleet.deck.emplace_back(EnumName(c));
        return NetMessage::Make(NetMessage::Fleet, fleet);
    }

    // The bot's choice: a card worth playing in Extreme, otherwise the automatic shot.
    BattleAction Decide(const MatchSnapshot& s, bool allowCards) {
        // Turns the snapshot into the view the bot expects. The view holds pointers to _board and
        // _scans, which are members and so outlive the call.
        PlayerView v;
        v.Slot = _slot;
        v.Mode = _mode;
        v.BoardSize = s.size;
        v.Turn = s.turn;
        v.Own = &_board;
        v.Enemy = MarkGrid(s.size);
        // Bounded by both sizes, so a snapshot with a shorter target list leaves the remaining
        // cells at their initial mark.
        for (size_t i = 0; i < v.Enemy.Cells.size() && i < s.target.size(); ++i)
            v.Enemy.Cells[i] = static_cast<Mark>(s.target[i]);
        _scans = s.scans;
        v.Scans = &_scans;
        v.EnemyRemaining = FleetRules::Standard();
        for (const auto& sunk : s.revealed) {
            const auto it = std::find_if(v.EnemyRemaining.begin(), v.EnemyRemaining.end(),
                                         [&](const ShipDef& d) { return d.id == sunk.defId; });
            // Takes out one entry per sunk ship, so if two ships share an id and one is sunk, the
            // other stays. EnemyShipsAlive below is counted from what remains.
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
        if (_mode == GameMode::Extreme && allowCards) {
            SmartBot bot(BotDifficulty::Skipper, _rng);
            BattleAction a = bot.Decide(v);
            a.slot = _slot;
            return a;
        }
        return BattleAction::Fire(_slot, AutoShot::Pick(v, _rng));
    }

    // Where the battle stood for this player, for a report.
    std::string Where() const {
        // The names follow the numeric order of MatchPhase and must change along with it; a value
        // outside gives "?". A result reads like "last snapshot 12 (battle, turn 5, its move)".
        const char* phases[] = {"placement", "battle", "over"};
        const int phase = static_cast<int>(_last.phase);
        return std::string("last snapshot ") + std::to_string(_revision) + " (" +
               (phase >= 0 && phase < 3 ? phases[phase] : "?") + ", turn " + std::to_string(_last.turn) + ", " +
               (_last.current == _slot ? "its" : "the opponent's") + " move)";
    }

    std::chrono::microseconds ThinkTime() {
        // Spreads the think time around the plan's value: with 200 ms and a draw of 0.25, it is
        // 200 * 0.75 = 150 ms.
        return std::chrono::microseconds(static_cast<int64_t>(_plan.thinkMs * 1000 * (0.5 + _rng.Float())));
    }

    // Fills in what is known when the match is found. The end time and the outcome are left to the
    // caller.
    SeatLog NewSeat(const MatchFoundPayload& found, int connection) const {
        SeatLog seat;
        seat.player = _index;
        seat.connection = connection;
        seat.ranked = _ranked;
        seat.twin = _twins != nullptr;
        seat.account = _ranked ? _account.id : "";
        seat.session = found.sessionId;
        seat.slot = found.slot;
        seat.opponentName = found.opponentName;
        seat.foundAt = Now();
        return seat;
    }

    // One battle from the queue to its end. False when none was played.
    net::awaitable<bool> PlayOne() {
        auto ws = co_await Connect();
        if (!ws) co_return false;
        int connection = _book.NewConnection();
        if (!co_await Send(*ws, NetMessage::Make(NetMessage::QueueJoin, Request()))) co_return false;
        // The wait ends after queueSeconds, or 2 seconds after the time for new battles is over,
        // whichever comes first. With 30 seconds allowed and 10 left to start battles, it ends
        // after 12; once that time has passed, after 2.
        const auto queueEnd = std::min(Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(_plan.queueSeconds * 1000)),
                                       std::max(_plan.stopStarting, Clock::now()) + 2s);
        std::optional<MatchFoundPayload> found;
        while (!found) {
            const auto m = co_await Read(*ws, std::min(queueEnd, _plan.hardStop));
            if (!m) {
                if (_timedOut) {
                    co_await Send(*ws, NetMessage::Make(NetMessage::QueueCancel));
                    co_await Close(std::move(ws));
                } else {
                    _home = (_home + 1) % _plan.ports.size();  // that instance went away: try another
                }
                co_return false;
            }
            if (m->type == NetMessage::Error) {
                const auto e = m->Read<ErrorPayload>();
                // Counted by the server's own text, so the report shows which refusals came and
                // how often.
                ++_book.result.refusals[e ? e->message : "?"];
                co_await Close(std::move(ws));
                co_return false;
            }
            if (m->type == NetMessage::MatchFound) {
                found = m->Read<MatchFoundPayload>();
                // The slot becomes a PlayerSlot below, and the session is what TakeSeatBack
                // compares, so an answer without usable values ends the attempt here.
                if (!found || found->sessionId.empty() || (found->slot != 0 && found->slot != 1)) {
                    ++_book.result.refusals["unreadable match_found"];
                    co_await Close(std::move(ws));
                    co_return false;
                }
            }
        }
        // Kept in a member and not in a local, so that Unfinished can still report the battle if
        // the run is stopped in the middle of it.
        _seat = NewSeat(*found, connection);
        _inBattle = true;
        SeatLog& seat = _seat;
        _slot = static_cast<PlayerSlot>(found->slot);
        // Without this reset, snapshots numbered at or below the last one of the previous battle
        // would be skipped as old.
        _revision = 0;
        _last = MatchSnapshot{};
        const NetMessage fleet = FleetMessageFor();
        co_await Send(*ws, NetMessage::Make(NetMessage::Ready));
        co_await Send(*ws, fleet);
        int fleetOn = connection;  // the connection the fleet was last sent on

        net::steady_timer think(_io);
        // When the action still waiting for an answer was sent. While it is set, no further action
        // goes out.
        std::optional<Clock::time_point> pending;
        bool cardRefused = false;
        int32_t lastTurn = -1;
        int turnsPlayed = 0;
        double lastHeard = Now();
        std::string stoodAt;  // where the battle stood when the player last heard from it
        for (;;) {
            // Noted before the read, so that a long silence is reported with the state it began
            // in, not with the one the next message brings.
            stoodAt = Where();
            // After a leave the opponent has won: whatever the server still says is not waited for long. A
            // twin's seat may have gone to its other connection, which then plays it on: no fault is
            // applied in that case, so a short silence is enough to tell.
            const auto silence = seat.left ? 3s
                                 : _twins  ? 6s
                                           : std::chrono::milliseconds(static_cast<int64_t>(_plan.silenceSeconds * 1000));
            // The silence limit starts anew with each read, so it bounds the gap between messages,
            // not the length of the battle.
            const auto m = co_await Read(*ws, std::min(Clock::now() + silence, _plan.hardStop));
            const double heard = Now();
            // The gap runs from one message to the next and so contains the player's own think
            // time and, after a drop, the time needed to take the seat back.
            if (heard - lastHeard > seat.longestSilence) {
                seat.longestSilence = heard - lastHeard;
                seat.stillAt = stoodAt;
            }
            lastHeard = heard;
            if (!m) {
                if (seat.left) break;  // the server closed after the leave
                if (_timedOut) {
                    seat.lost = Clock::now() >= _plan.hardStop ? "still running when the run ended"
                                                               : "no word from the server for " +
                                                                     std::to_string(static_cast<int>(_plan.silenceSeconds)) + " s";
                    seat.lost += " on port " + std::to_string(_plan.ports[_home]) + ", " + Where();
                    break;
                }
                // Taking a seat back rests on the account, which a casual player does not have. A
                // twin's seat may by now belong to its other connection, and asking for it would
                // take it away again.
                if (!_ranked || _twins) {
                    seat.lost = "connection lost";
                    break;
                }
                // The answer to an action sent on the old connection is not waited for. Left set,
                // `pending` would block further actions and turn the outage into a latency sample.
                pending.reset();
                const double droppedAt = Now();
                ws = co_await TakeSeatBack(seat);
                // TakeSeatBack has already written the reason into seat.lost. `ws` is null now,
                // which Close accepts.
                if (!ws) break;
                _book.result.rejoinSeconds.push_back(Now() - droppedAt);
                ++_book.result.rejoined;
                // The new number also differs from fleetOn, which is what triggers sending the
                // fleet again further down.
                connection = _book.NewConnection();
                continue;
            }
            if (m->type == NetMessage::Error) {
                // An error while an action is out is taken as its refusal. The code then goes on
                // to the turn check below, so the player tries again in the same turn, this time
                // without cards.
                if (pending) {
                    pending.reset();
                    cardRefused = true;  // a plain shot this turn
                }
            } else if (m->type == NetMessage::Snapshot) {
                // As the game: only a snapshot above the last adopted one counts.
                if (m->seq <= _revision) continue;
                MatchSnapshot s;
                std::string reason;
                // An unreadable snapshot does not raise _revision, so a readable one with the same
                // number would still be adopted.
                if (!WireJson::Parse(m->json, s, reason)) continue;
                _revision = m->seq;
                _last = std::move(s);
                if (pending) {
                    // Pairs the time of sending with the milliseconds until the next newer
                    // snapshot: sent at 12.0 s and seen 35 ms later gives 12.0 and 35.
                    _book.result.samples.push_back(
                        {std::chrono::duration<double>(*pending - _plan.epoch).count(),
                         std::chrono::duration<double, std::milli>(Clock::now() - *pending).count()});
                    pending.reset();
                }
                if (_last.phase == MatchPhase::Over) {
                    seat.over = true;
                    seat.winner = _last.winner;
                    seat.forfeit = _last.forfeit;
                    seat.rating = _last.rating;
                    seat.ratingDelta = _last.ratingDelta;
                    break;
                }
                // A fleet sent on a dropped connection may not have arrived. It is repeated only
                // if the server reports none, and once per connection, since several placement
                // snapshots can follow each other.
                if (_last.phase == MatchPhase::Placement && !_last.fleetReady && fleetOn != connection) {
                    co_await Send(*ws, fleet);
                    fleetOn = connection;
                }
            } else {
                continue;
            }
            // Acts only in battle, on its own move, with no action out and before leaving;
            // otherwise it goes back to reading.
            if (seat.left || _last.phase != MatchPhase::Battle || _last.current != _slot || pending) continue;
            // Several actions under one turn number, such as a refused card and then a shot, count
            // as one turn.
            if (_last.turn != lastTurn) {
                lastTurn = _last.turn;
                cardRefused = false;
                ++turnsPlayed;
            }
            think.expires_after(ThinkTime());
            co_await think.async_wait(net::redirect_error(use_awaitable, _ec));
            // Leaves from its sixth own turn on, when the battle is well under way. The sign is a
            // member, so later battles are played to the end.
            if (_leaver && !_leftOnce && turnsPlayed >= 6) {
                _leftOnce = true;
                seat.left = true;
                co_await Send(*ws, NetMessage::Make(NetMessage::Leave));
                continue;  // the opponent wins; the server may close or stay silent
            }
            // Taken after the think time, which is therefore not in the sample; choosing and
            // sending the action are. If the send fails it is cleared, and the next read finds out
            // that the connection has ended.
            pending = Clock::now();
            if (!co_await Send(*ws, NetMessage::Make(NetMessage::Action, Decide(_last, !cardRefused)))) pending.reset();
        }
        seat.endAt = Now();
        // There is no co_await between storing the seat and clearing _inBattle, so a run stopped
        // at this point cannot report the battle both here and through Unfinished.
        _book.result.seats.push_back(seat);
        _inBattle = false;
        co_await Close(std::move(ws));
        co_return true;
    }

    // As the game: a new connection to another instance, the same queue request with the same account,
    // within the window; the same battle's "match_found", then "ready" brings the battle as it stands.
    net::awaitable<std::unique_ptr<Ws>> TakeSeatBack(SeatLog& seat) {
        const auto windowEnd = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(_plan.rejoinSeconds * 1000));
        net::steady_timer pause(_io);
        std::map<std::string, int> answers;  // what each attempt met, for the report
        while (Clock::now() < windowEnd) {
            // Moves on before each attempt, so the first one already goes to the instance after
            // the one that was lost. With a single port it is the same one again.
            _home = (_home + 1) % _plan.ports.size();
            auto ws = co_await Open(_plan.ports[_home]);
            if (!ws) {
                ++answers["no connection (port " + std::to_string(_plan.ports[_home]) + ")"];
                continue;
            }
            co_await Send(*ws, NetMessage::Make(NetMessage::QueueJoin, Request()));
            std::optional<MatchFoundPayload> found;
            bool refused = false;
            // One attempt may take 3 seconds but not outlast the window, so a silent instance
            // leaves time for the others.
            const auto attemptEnd = std::min(Clock::now() + 3s, windowEnd);
            while (!found && !refused) {
                const auto m = co_await Read(*ws, attemptEnd);
                if (!m) break;
                if (m->type == NetMessage::Error) {
                    refused = true;
                    const auto e = m->Read<ErrorPayload>();
                    ++answers[(e ? e->message : "?") + " (port " + std::to_string(_plan.ports[_home]) + ")"];
                }
                else if (m->type == NetMessage::MatchFound) found = m->Read<MatchFoundPayload>();
            }
            // Both must match: the same session with the other slot would not be this player's
            // seat. The caller keeps its board and last snapshot and goes on from there.
            if (found && found->sessionId == seat.session && found->slot == seat.slot) {
                ++seat.rejoins;
                co_await Send(*ws, NetMessage::Make(NetMessage::Ready));
                co_return ws;
            }
            if (!found && !refused) ++answers["no answer in 3 s (port " + std::to_string(_plan.ports[_home]) + ")"];
            if (found) {
                // The seat is gone and the server paired the account anew: the game leaves that battle.
                SeatLog other = NewSeat(*found, _book.NewConnection());
                // Recorded as a seat of its own, so the battle the server opened is not missing
                // from the result. The original seat is given up with the reason below.
                other.declined = true;
                other.left = true;
                co_await Send(*ws, NetMessage::Make(NetMessage::Leave));
                other.endAt = Now();
                _book.result.seats.push_back(other);
                seat.lost = "another battle (" + found->sessionId + ") offered on taking the seat back";
                co_await Close(std::move(ws));
                co_return nullptr;
            }
            co_await Close(std::move(ws));
            // Typically the server has not yet seen the old connection go: again shortly.
            pause.expires_after(500ms);
            co_await pause.async_wait(net::redirect_error(use_awaitable, _ec));
        }
        seat.lost = "the seat could not be taken back within " + std::to_string(static_cast<int>(_plan.rejoinSeconds)) +
                    " s, " + Where() + "; attempts met:";
        // Adds the count of each kind of answer, for example " 2x no connection (port 40001)",
        // which shows whether the instances were down or refused.
        for (const auto& [what, n] : answers) seat.lost += " " + std::to_string(n) + "x " + what;
        co_return nullptr;
    }

    net::io_context& _io;
    const FleetPlan& _plan;
    Book& _book;
    int _index;
    PlayerAccount _account;
    bool _ranked;
    GameMode _mode;
    bool _leaver;
    bool _leftOnce = false;  // a leaver leaves its first battle only
    bool _gone = false;
    // Seconds after the epoch for a latecomer; 0 stands for the ordinary staggered arrival.
    double _startAt = 0;
    SeatLog _seat;           // the battle under way
    bool _inBattle = false;
    TwinPair* _twins;
    int _twinSide;
    Rng _rng;
    // Position in plan.ports of the instance used now or tried next. It carries over from one
    // battle to the next.
    size_t _home;
    beast::error_code _ec;
    beast::flat_buffer _buffer;
    bool _timedOut = false;
    PlayerSlot _slot = PlayerSlot::One;
    // Number of the last adopted snapshot; those at or below it are ignored.
    int32_t _revision = 0;
    Board _board{10};
    // A copy of the snapshot's scans, held here because PlayerView only points to them.
    std::vector<ScanRecord> _scans;
    MatchSnapshot _last;
};

}  // namespace

// Entry t of `ios` and `books` belongs to thread t. Contexts, books, players and pairs are held by
// pointer, so the references between them stay valid while the vectors grow. The plan lives here
// because the players refer to it.
struct Fleet::Impl {
    FleetPlan plan;
    std::vector<std::unique_ptr<net::io_context>> ios;
    std::vector<std::unique_ptr<Book>> books;
    std::vector<std::unique_ptr<Player>> players;
    std::vector<std::unique_ptr<TwinPair>> twins;
    std::vector<std::thread> threads;
};

Fleet::Fleet(FleetPlan plan) : _impl(std::make_unique<Impl>()) { _impl->plan = std::move(plan); }

Fleet::~Fleet() {
    // Stopping the contexts ends the threads early instead of at the hard stop. They have to be
    // joined, since destroying a joinable std::thread terminates the program.
    for (auto& io : _impl->ios) io->stop();
    for (auto& t : _impl->threads)
        if (t.joinable()) t.join();
}

double Fleet::Now() const { return std::chrono::duration<double>(Clock::now() - _impl->plan.epoch).count(); }

void Fleet::Start() {
    Impl& m = *_impl;
    const FleetPlan& plan = m.plan;
    // At least one, as the index is taken modulo this number.
    const int threads = std::max(1, plan.threads);
    for (int t = 0; t < threads; ++t) {
        // The 1 tells asio that a single thread will run this context.
        m.ios.push_back(std::make_unique<net::io_context>(1));
        m.books.push_back(std::make_unique<Book>());
        m.books.back()->thread = t;
    }
    int index = 0;
    std::vector<size_t> homes;  // each player's thread
    auto add = [&](PlayerAccount account, bool ranked, GameMode mode, bool leaver, TwinPair* pair, int side) {
        // Players go round the threads: with 4 threads, index 6 runs on thread 2. `add` does not
        // advance the index; the loops do.
        const size_t t = static_cast<size_t>(index % threads);
        m.players.push_back(std::make_unique<Player>(*m.ios[t], plan, *m.books[t], index, std::move(account), ranked,
                                                     mode, leaver, pair, side));
        homes.push_back(t);
    };
    // One ranked player in each group of leaverEvery leaves: with 10 these are 3, 13, 23. With 3
    // or less nobody does, as the remainder cannot reach 3.
    for (size_t i = 0; i < plan.ranked.size(); ++i, ++index)
        add(plan.ranked[i], true, GameMode::Classic, plan.leaverEvery > 0 && i % static_cast<size_t>(plan.leaverEvery) == 3,
            nullptr, 0);
    for (int i = 0; i < plan.casual; ++i, ++index) add({}, false, i % 2 ? GameMode::Extreme : GameMode::Classic, false, nullptr, 0);
    for (const auto& account : plan.gone) {
        add(account, true, GameMode::Extreme, false, nullptr, 0);
        m.players.back()->Vanishes();
        ++index;
    }
    for (size_t i = 0; i < plan.latecomers.size(); ++i, ++index) {
        add(plan.latecomers[i], true, GameMode::Extreme, false, nullptr, 0);
        // Latecomers arrive half a second apart: from 20 on, at 20, 20.5 and 21 seconds.
        // latecomersAt has to be above 0, or the first of them would play as an ordinary player.
        m.players.back()->ArrivesAt(plan.latecomersAt + 0.5 * static_cast<double>(i));
    }
    for (const auto& account : plan.twins) {
        m.twins.push_back(std::make_unique<TwinPair>());
        // Both connections of the account on one thread: their rounds are kept without a lock.
        add(account, true, GameMode::Classic, false, m.twins.back().get(), 0);
        add(account, true, GameMode::Classic, false, m.twins.back().get(), 1);
        // Advanced once for the pair. The shared index puts both on the same thread and gives them
        // the same name and key.
        ++index;
    }
    // Spawning only queues the coroutines; they run once the threads below do. Nobody waits for a
    // detached one, which is why results go through the books.
    for (size_t i = 0; i < m.players.size(); ++i) net::co_spawn(*m.ios[homes[i]], m.players[i]->Run(), net::detached);
    for (auto& io : m.ios)
        m.threads.emplace_back([io = io.get(), stop = plan.hardStop] {
            // Returns when the players are done or at the hard stop, whichever is first. Battles
            // cut off there are picked up by Unfinished.
            io->run_until(stop);
            io->stop();
        });
}

FleetResult Fleet::Join() {
    // Books and players are read without locks below, so the threads must have ended first. This
    // blocks until the last of them has, at the latest shortly after the hard stop.
    for (auto& t : _impl->threads)
        if (t.joinable()) t.join();
    FleetResult all;
    for (const auto& player : _impl->players)
        if (auto seat = player->Unfinished(Now())) all.seats.push_back(std::move(*seat));
    for (auto& book : _impl->books) {
        FleetResult& r = book->result;
        // Lists are appended thread by thread, so seats and samples are not in order of time.
        // Refusals with the same text are added up.
        all.seats.insert(all.seats.end(), r.seats.begin(), r.seats.end());
        all.samples.insert(all.samples.end(), r.samples.begin(), r.samples.end());
        for (const auto& [text, n] : r.refusals) all.refusals[text] += n;
        all.connectFailures += r.connectFailures;
        all.rejoined += r.rejoined;
        all.rejoinSeconds.insert(all.rejoinSeconds.end(), r.rejoinSeconds.begin(), r.rejoinSeconds.end());
    }
    return all;
}

std::pair<int, std::string> HttpExchange(int port, std::string_view method, const std::string& target,
                                         const std::string& body, std::chrono::milliseconds limit) {
    net::io_context io;
    beast::tcp_stream stream(io);
    // One limit for the whole exchange: connecting, writing and reading share it.
    stream.expires_after(limit);
    http::request<http::string_body> req{http::string_to_verb(beast::string_view(method.data(), method.size())), target, 11};
    req.set(http::field::host, "127.0.0.1");
    if (!body.empty()) req.set(http::field::content_type, "application/json");
    req.body() = body;
    // Sets the length header from the body, so it has to come after the body is filled in.
    req.prepare_payload();
    http::response<http::string_body> res;
    beast::flat_buffer buffer;
    int status = 0;
    stream.async_connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
                         [&](beast::error_code ec) {
                             if (ec) return;
                             http::async_write(stream, req, [&](beast::error_code ec2, size_t) {
                                 if (ec2) return;
                                 http::async_read(stream, buffer, res, [&](beast::error_code ec3, size_t) {
                                     // Set only after a complete answer was read. A status of 0
                                     // thus stands for a failed connection, write or read, or for
                                     // a timeout, and callers should check it before using the
                                     // body.
                                     if (!ec3) status = res.result_int();
                                 });
                             });
                         });
    // Runs the handlers on the calling thread and returns as soon as they are done. The extra 100
    // ms let the stream's own timeout fire and be handled first, as the handlers refer to locals
    // of this function.
    io.run_for(limit + 100ms);
    return {status, res.body()};
}

}  // namespace keelwright::cluster

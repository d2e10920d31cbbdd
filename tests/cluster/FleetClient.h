#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// Players from outside the cluster, speaking the game's protocol over WebSocket to the match
// server instances as the game does: queue, "ready", fleet, shots, sometimes "leave", and a ranked
// player whose connection drops signs in again on another instance within the grace period and
// takes its seat back. Everything each one saw is written down for the reconciliation. The
// networking code lives in FleetClient.cpp, compiled once.
namespace keelwright::cluster {

struct PlayerAccount {
    std::string id;
    std::string token;
};

struct FleetPlan {
    std::vector<int> ports;               // the instances; a player starts on its own and moves on when one fails
    std::vector<PlayerAccount> ranked;    // one ranked player per account
    std::vector<PlayerAccount> twins;     // accounts queued on two instances at once, `twinRounds` times
    int twinRounds = 0;
    int casual = 0;                       // casual players, half of them in Extreme
    // A ranked Extreme player who queues on the first instance and is gone with it, never to come
    // back; then latecomers queue for ranked Extreme elsewhere: none of them may meet it.
    std::vector<PlayerAccount> gone;
    std::vector<PlayerAccount> latecomers;
    double latecomersAt = 0;              // seconds after the epoch
    double thinkMs = 80;                  // pause before each action, drawn between half and one and a half times it
    int leaverEvery = 0;                  // every Nth ranked player leaves its first battle at its sixth turn (0: none)
    double silenceSeconds = 30;           // a battle that says nothing this long is given up
    double rejoinSeconds = 8;             // the game's window for taking a dropped seat back
    double queueSeconds = 20;             // the longest wait for an opponent
    std::chrono::steady_clock::time_point epoch;         // time zero of every record
    std::chrono::steady_clock::time_point stopStarting;  // no battle is started after this
    std::chrono::steady_clock::time_point hardStop;      // every player has stopped by then
    int threads = 2;
};

// One connection's view of one battle.
struct SeatLog {
    int player = 0;       // index of the player (twins: both connections share it)
    int connection = 0;   // unique per connection that saw the match
    bool ranked = false;
    bool twin = false;
    bool gone = false;      // the player who queued and went away
    std::string account;  // ranked only
    std::string session;
    int slot = -1;
    std::string opponentName;
    double foundAt = -1;  // seconds since the epoch
    double endAt = -1;    // over, given up, or the end of the run
    bool over = false;
    int winner = -1;
    bool forfeit = false;
    int rating = -1;
    int ratingDelta = 0;
    bool left = false;      // this player sent "leave"
    bool declined = false;  // a different battle offered on taking a seat back: left at once, as the game does
    int rejoins = 0;        // seats taken back
    double longestSilence = 0;  // seconds between two messages of the battle, at most
    std::string stillAt;        // where the battle stood for the player when that silence began
    std::string lost;       // why the player gave up on the battle, empty when it saw the end
};

struct ActionSample {
    double sentAt = 0;  // seconds since the epoch
    double ms = 0;      // until the snapshot that answered it
};

struct FleetResult {
    std::vector<SeatLog> seats;
    std::vector<ActionSample> samples;
    std::map<std::string, int> refusals;  // error texts seen outside battles
    int connectFailures = 0;
    int rejoined = 0;
    std::vector<double> rejoinSeconds;  // from a drop to the seat taken back
};

// Runs the players on threads of its own from Start() until Join().
class Fleet {
public:
    explicit Fleet(FleetPlan plan);
    ~Fleet();
    Fleet(const Fleet&) = delete;
    Fleet& operator=(const Fleet&) = delete;
    void Start();
    // Waits for every player to finish (at most until the plan's hard stop) and merges what they saw.
    FleetResult Join();
    // Seconds since the epoch.
    double Now() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// One HTTP exchange on loopback; the status and body, or status 0 without an answer in time.
std::pair<int, std::string> HttpExchange(int port, std::string_view method, const std::string& target,
                                         const std::string& body, std::chrono::milliseconds limit);

}  // namespace keelwright::cluster

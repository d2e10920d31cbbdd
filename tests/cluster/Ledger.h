#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FleetClient.h"

// The reconciliation after a run: what the players saw against what the servers stored.
namespace keelwright::cluster {

// What the match servers wrote to PostgreSQL.
struct StoredRatings {
    bool read = false;
    std::string error;
    std::map<std::string, int> rating;        // by account
    std::map<std::string, int> results;       // rows per battle
    bool haveDeltas = false;                  // the results carry each account's change
    std::map<std::string, long> deltaSums;    // by account, of the stored changes
    std::map<std::string, std::map<std::string, int>> deltas;  // by battle, then account
};

// Reads the ratings and the battle results; nothing is changed.
StoredRatings ReadStored(const std::string& url);

struct Window {
    double from = 0, to = 0;  // seconds since the fleet's epoch
};

struct Reconciliation {
    int battles = 0, ranked = 0, casual = 0, ended = 0;
    int lost = 0;            // ranked battles a player who came back never saw end
    int casualLost = 0;      // casual players cannot take a seat back: counted, not a fault
    int doubleStored = 0, unstored = 0, winnerMismatches = 0, ratingMismatches = 0;
    int selfPairings = 0, doubleSeats = 0, ghosts = 0, leaveWinners = 0;
    int accountsChecked = 0;
    int leaves = 0;          // battles a player left on purpose
    double p50 = 0, p99 = 0;
    size_t windowSamples = 0;
    double windowP99 = -1;   // in the checked window, when there is one
    int rejoined = 0;
    double slowestRejoin = 0;
    std::map<std::string, std::vector<std::string>> problems;  // by kind, with particulars

    bool Clean() const { return problems.empty(); }
    // One paragraph: the figures, then at most `perKind` particulars of each problem.
    std::string Report(const std::string& title, size_t perKind = 6) const;
};

double Percentile(std::vector<double> values, double p);

// `latencyWindow`: where action p99 must stay below `latencyLimitMs` (not checked when absent).
Reconciliation Reconcile(const FleetResult& fleet, const StoredRatings& stored, std::optional<Window> latencyWindow,
                         double latencyLimitMs = 500);

// Ranked battles some player saw end, not yet in the stored results.
int Unstored(const FleetResult& fleet, const StoredRatings& stored);

}  // namespace keelwright::cluster

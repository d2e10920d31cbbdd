/*
 * Compares what the fleet's players saw with what the database kept, and turns the differences
 * into counters and lists of problems. ReadStored copies ratings and battle results out of
 * PostgreSQL; Reconcile groups the seat logs first by battle, then by account, and holds both
 * groupings against that copy; Report prints the outcome. Reconcile and Unstored work on the copy
 * alone, so a result written after ReadStored ran counts as missing. When the read failed,
 * Reconcile reports that and skips the checks against stored values, while those on the players'
 * logs still run.
 */
#include "Ledger.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

namespace keelwright::cluster {

namespace {

// A result freed on every path.
struct Rows {
    explicit Rows(PGresult* r) : r(r) {}
    ~Rows() { PQclear(r); }
    // A copy would clear the same PGresult a second time.
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    // A query that matches no rows still passes; a null result, which libpq reports as a fatal
    // error, does not.
    bool Ok() const { return PQresultStatus(r) == PGRES_TUPLES_OK; }
    int Count() const { return PQntuples(r); }
    std::string Text(int row, int column) const { return PQgetvalue(r, row, column); }
    // libpq hands out SQL NULL as empty text, so a null column reads as 0 here.
    long Number(int row, int column) const { return std::strtol(PQgetvalue(r, row, column), nullptr, 10); }
    PGresult* r;
};

std::string Fixed(double v, int digits = 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

}  // namespace

// The url must be in URI form without a query part of its own, because the timeout is appended
// with "?". Failures land in the error text, and read becomes true only if that text stays empty;
// maps filled before a later query failed keep their contents.
StoredRatings ReadStored(const std::string& url) {
    StoredRatings s;
    PGconn* db = PQconnectdb((url + "?connect_timeout=5").c_str());
    if (!db || PQstatus(db) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish releases it.
        s.error = db ? PQerrorMessage(db) : "out of memory";
        PQfinish(db);
        return s;
    }
    // In milliseconds: a locked or overloaded database costs at most 10 seconds per query instead
    // of hanging the run.
    PQclear(PQexec(db, "SET statement_timeout = 10000"));
    {
        Rows r(PQexec(db, "SELECT account, rating FROM ratings"));
        if (!r.Ok()) s.error = std::string("ratings: ") + PQerrorMessage(db);
        else
            for (int i = 0; i < r.Count(); ++i) s.rating[r.Text(i, 0)] = static_cast<int>(r.Number(i, 1));
    }
    {
        Rows r(PQexec(db, "SELECT battle, count(*) FROM battle_results GROUP BY battle"));
        if (!r.Ok()) s.error += std::string("battle_results: ") + PQerrorMessage(db);
        else
            for (int i = 0; i < r.Count(); ++i) s.results[r.Text(i, 0)] = static_cast<int>(r.Number(i, 1));
    }
    {
        // Results that carry each account's change: their sum is the rating.
        Rows columns(PQexec(db, "SELECT 1 FROM information_schema.columns WHERE table_name = 'battle_results' "
                                "AND column_name = 'delta_a'"));
        // A table without the column is a valid layout, not an error: the checks on stored changes
        // are then left out.
        s.haveDeltas = columns.Ok() && columns.Count() == 1;
    }
    if (s.haveDeltas) {
        Rows r(PQexec(db, "SELECT battle, account_a, delta_a, account_b, delta_b FROM battle_results "
                          "WHERE account_a IS NOT NULL"));
        if (!r.Ok()) s.error += std::string("battle_results changes: ") + PQerrorMessage(db);
        else
            for (int i = 0; i < r.Count(); ++i)
                for (int side : {1, 3}) {
                    // Columns 1 and 3 hold the accounts, and the change sits one column to the
                    // right of its account.
                    const std::string account = r.Text(i, side);
                    const int delta = static_cast<int>(r.Number(i, side + 1));
                    // A battle stored twice overwrites its entry here but is added twice to the
                    // sum below: two rows of +12 leave 12 for the battle and 24 for the account.
                    s.deltas[r.Text(i, 0)][account] = delta;
                    s.deltaSums[account] += delta;
                }
    }
    PQfinish(db);
    s.read = s.error.empty();
    return s;
}

// Nearest-rank percentile: the smallest sample with at least p percent of all samples at or below
// it. For 4 samples and p = 50, ceil(2) - 1 = 1 picks the second smallest. p must be above 0,
// since a rank of 0 would wrap around to the largest sample. The vector is taken by value because
// nth_element reorders it.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size()))) - 1);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

namespace {

// The seats of one battle, as its players saw it.
struct Battle {
    // These point into the FleetResult passed to Reconcile and keep the order of its seats.
    std::vector<const SeatLog*> seats;
    bool ranked = false;
};

// Longer than a takeover plus the grace period: a player waiting this long for a word in a battle is
// waiting on a message that was lost (until the turn clock runs out).
constexpr double StallSeconds = 15.0;

std::string Who(const SeatLog& s) {
    return "player " + std::to_string(s.player) + " (slot " + std::to_string(s.slot) + ")";
}

}  // namespace

int Unstored(const FleetResult& fleet, const StoredRatings& stored) {
    // A set, because both players of a battle usually report the same session and it must count
    // once.
    std::set<std::string> missing;
    for (const auto& s : fleet.seats)
        if (s.ranked && s.over && !stored.results.contains(s.session)) missing.insert(s.session);
    return static_cast<int>(missing.size());
}

Reconciliation Reconcile(const FleetResult& fleet, const StoredRatings& stored, std::optional<Window> latencyWindow,
                         double latencyLimitMs) {
    Reconciliation r;
    // A kind enters the map with its first problem, so the map holds just the kinds that occurred.
    auto problem = [&r](const std::string& kind, std::string what) { r.problems[kind].push_back(std::move(what)); };
    std::map<std::string, Battle> battles;
    for (const auto& s : fleet.seats) {
        Battle& b = battles[s.session];
        b.seats.push_back(&s);
        // One ranked seat makes the whole battle ranked.
        b.ranked = b.ranked || s.ranked;
    }
    if (!stored.read) problem("ratings unreadable", stored.error);

    for (const auto& [id, b] : battles) {
        ++r.battles;
        ++(b.ranked ? r.ranked : r.casual);
        std::set<int> slots;
        std::map<int, std::set<std::string>> accounts;  // by slot
        const SeatLog* over = nullptr;
        bool lost = false, ended = false;
        std::string lostWhy;
        for (const SeatLog* s : b.seats) {
            slots.insert(s->slot);
            if (!s->account.empty()) accounts[s->slot].insert(s->account);
            if (s->over) {
                ended = true;
                // The first seat that saw the end becomes the reference for later seats, and for
                // the forfeit, leaver and storage checks further down.
                if (!over) over = s;
                else if (over->winner != s->winner || over->forfeit != s->forfeit) {
                    ++r.winnerMismatches;
                    problem("players told different winners",
                            id + ": " + Who(*over) + " saw winner " + std::to_string(over->winner) + ", " + Who(*s) +
                                " saw " + std::to_string(s->winner));
                }
            }
            // A seat is lost if its player gave up without seeing the end and had not left by
            // choice. Twins are exempt here, since the account's other connection may be the one
            // that played on.
            if (!s->over && !s->left && !s->lost.empty() && !s->twin) {
                lost = true;
                lostWhy += (lostWhy.empty() ? "" : "; ") + Who(*s) + ": " + s->lost;
            }
        }
        if (ended) ++r.ended;
        if (b.ranked) {
            if (lost) {
                ++r.lost;
                for (const SeatLog* s : b.seats)
                    if (s->over)
                        lostWhy += "; " + Who(*s) + " saw it end (winner " + std::to_string(s->winner) +
                                   (s->forfeit ? ", by forfeit)" : ")");
                // With a single slot seen, the opponent was no player of the fleet, which points
                // to a bad pairing rather than a dropped connection.
                if (slots.size() == 1) lostWhy += "; no player of the fleet held the other seat";
                problem("battles lost", id + ": " + lostWhy);
            }
            // Everyone here is a player of the fleet: a seat none of them took is a player that was not there.
            const bool metTheGone = std::any_of(b.seats.begin(), b.seats.end(), [](const SeatLog* s) { return s->gone; });
            // Two signs of a ghost: the gone player's seat shares a battle with another seat, or
            // the one slot seen won by forfeit. The branches exclude each other, so a battle adds
            // at most one ghost.
            if (metTheGone && b.seats.size() > 1) {
                ++r.ghosts;
                problem("paired with a player who was gone",
                        id + ": paired with the player queued on the instance that was killed, after it was gone");
            } else if (slots.size() == 1 && over && over->forfeit && over->winner == over->slot) {
                ++r.ghosts;
                problem("paired with a player who was gone",
                        id + ": " + Who(*over) + " won by forfeit against a seat no player held");
            }
            // Needs accounts seen in both slots. Several connections of one account in the same
            // slot are normal for twins and rejoins; the same account in slots 0 and 1 means it
            // played itself.
            if (accounts.size() == 2) {
                for (const auto& account : accounts[0])
                    if (accounts[1].contains(account)) {
                        ++r.selfPairings;
                        problem("accounts paired with themselves", id + ": account " + account + " holds both seats");
                    }
            }
        } else if (lost) {
            // Lost casual battles are counted but not listed as problems.
            ++r.casualLost;
        }
        // A player who left lost.
        for (const SeatLog* s : b.seats) {
            // A declined battle was also left, but as part of taking a seat back, so it is no
            // leaver's defeat.
            if (s->left && !s->declined) ++r.leaves;
            if (s->left && !s->declined && over && over->winner == s->slot) {
                ++r.leaveWinners;
                problem("a player who left was declared the winner", id + ": " + Who(*s));
            }
        }
        // An ended battle has a reference seat, so the pointer to it is valid in this block.
        if (b.ranked && ended && stored.read) {
            const auto row = stored.results.find(id);
            const int rows = row == stored.results.end() ? 0 : row->second;
            if (rows == 0) {
                ++r.unstored;
                problem("ranked results not stored", id + " (" + Who(*over) + " saw rating " +
                                                         std::to_string(over->rating) + ", change " +
                                                         std::to_string(over->ratingDelta) + ")");
            } else if (stored.haveDeltas) {
                const auto changes = stored.deltas.find(id);
                for (const SeatLog* s : b.seats) {
                    // A seat that missed the end was never shown a change, so its 0 would be
                    // compared for nothing.
                    if (!s->over || s->account.empty() || changes == stored.deltas.end()) continue;
                    const auto change = changes->second.find(s->account);
                    if (change == changes->second.end() || change->second != s->ratingDelta)
                        problem("changes shown that differ from the changes stored",
                                id + ": " + Who(*s) + " was shown " + std::to_string(s->ratingDelta) + ", stored " +
                                    (change == changes->second.end() ? std::string("nothing")
                                                                     : std::to_string(change->second)));
                }
            }
            if (rows > 1) {
                ++r.doubleStored;
                problem("ranked results stored more than once", id + ": " + std::to_string(rows) + " rows");
            }
        }
    }

    // Per account: no two battles at once, and the stored rating is the sum of the changes shown.
    std::map<std::string, std::vector<const SeatLog*>> byAccount;
    for (const auto& s : fleet.seats)
        if (s.ranked && !s.account.empty()) byAccount[s.account].push_back(&s);
    for (const auto& [account, seats] : byAccount) {
        for (size_t i = 0; i < seats.size(); ++i)
            for (size_t j = i + 1; j < seats.size(); ++j) {
                const SeatLog& a = *seats[i];
                const SeatLog& b = *seats[j];
                // Two logs of one session are two connections to the same battle, not two battles.
                if (a.session == b.session || a.declined || b.declined) continue;
                // An end that was never recorded counts as still open. Intervals that merely touch
                // do not overlap: 10-20 s and 20-30 s pass, 10-20 s and 15-30 s are reported.
                const double endA = a.endAt < 0 ? 1e9 : a.endAt, endB = b.endAt < 0 ? 1e9 : b.endAt;
                if (a.foundAt < endB && b.foundAt < endA) {
                    ++r.doubleSeats;
                    problem("accounts seated in two battles at once",
                            account + ": " + a.session + " (" + Fixed(a.foundAt, 1) + "-" + Fixed(endA, 1) + " s) and " +
                                b.session + " (" + Fixed(b.foundAt, 1) + "-" + Fixed(endB, 1) + " s)");
                }
            }
        // Only an account whose every battle was seen to its end has a known sum.
        std::map<std::string, int> change;  // by battle
        bool known = true;
        for (const SeatLog* s : seats) {
            // Keyed by battle, so a twin whose two connections both saw the end adds the change
            // once.
            if (s->over) change[s->session] = s->ratingDelta;
            else if (!s->twin || s->left || s->declined) known = false;
        }
        // A twin's unfinished seat is harmless if another connection of the account saw that
        // battle end. This needs the finished map, because that other seat may come later in the
        // list.
        for (const SeatLog* s : seats)
            if (!s->over && s->twin && !change.contains(s->session)) known = false;
        if (!known || !stored.read) continue;
        ++r.accountsChecked;
        long sum = 0;
        for (const auto& [battle, delta] : change) sum += delta;
        const auto it = stored.rating.find(account);
        // An account without a row counts as rating 0, the value the sum starts from: shown
        // changes of +12 and -8 call for a stored 4.
        const long rating = it == stored.rating.end() ? 0 : it->second;
        if (rating != sum) {
            ++r.ratingMismatches;
            std::ostringstream what;
            what << account << ": stored " << rating << ", the changes its player was shown add up to " << sum
                 << " (in the order played:";
            std::vector<const SeatLog*> played;
            for (const SeatLog* s : seats)
                if (s->over && std::none_of(played.begin(), played.end(),
                                            [s](const SeatLog* p) { return p->session == s->session; }))
                    played.push_back(s);
            // In playing order, the rating shown beside each change reveals at which battle the
            // sum went astray.
            std::sort(played.begin(), played.end(), [](const SeatLog* a, const SeatLog* b) { return a->foundAt < b->foundAt; });
            for (const SeatLog* s : played)
                what << " " << s->session << " " << (s->ratingDelta >= 0 ? "+" : "") << s->ratingDelta << " shown with rating "
                     << s->rating << " at " << Fixed(s->endAt, 1) << " s;";
            what << ")";
            problem("ratings that are not the sum of their changes", what.str());
        }
        // Independent of what players were shown: a result row stored twice but applied once to
        // the rating shows up here.
        if (stored.haveDeltas) {
            const auto d = stored.deltaSums.find(account);
            const long storedSum = d == stored.deltaSums.end() ? 0 : d->second;
            if (storedSum != rating)
                problem("ratings that are not the sum of their stored changes",
                        account + ": rating " + std::to_string(rating) + ", stored changes " + std::to_string(storedSum));
        }
    }

    std::vector<double> all, inWindow;
    for (const auto& s : fleet.samples) {
        all.push_back(s.ms);
        // Samples are placed by when the action was sent, so one sent inside the window and
        // answered after it still counts.
        if (latencyWindow && s.sentAt >= latencyWindow->from && s.sentAt <= latencyWindow->to) inWindow.push_back(s.ms);
    }
    r.p50 = Percentile(all, 50);
    r.p99 = Percentile(all, 99);
    if (latencyWindow) {
        r.windowSamples = inWindow.size();
        r.windowP99 = Percentile(inWindow, 99);
        // Below 100 samples the p99 is simply the slowest one, and with none it is 0 and would
        // pass the limit. Too few answers are therefore reported as a stall themselves.
        if (inWindow.size() < 100)
            problem("actions stalled",
                    "only " + std::to_string(inWindow.size()) + " actions answered between " +
                        Fixed(latencyWindow->from, 1) + " s and " + Fixed(latencyWindow->to, 1) + " s");
        else if (r.windowP99 >= latencyLimitMs)
            problem("actions stalled", "action p99 " + Fixed(r.windowP99) + " ms between " + Fixed(latencyWindow->from, 1) +
                                           " s and " + Fixed(latencyWindow->to, 1) + " s (limit " +
                                           Fixed(latencyLimitMs) + " ms)");
    }
    r.rejoined = fleet.rejoined;
    for (double s : fleet.rejoinSeconds) r.slowestRejoin = std::max(r.slowestRejoin, s);
    // Joined per battle, so two players waiting in the same battle give one problem, not two.
    std::map<std::string, std::string> still;  // by battle
    for (const auto& s : fleet.seats)
        if (s.ranked && s.longestSilence > StallSeconds)
            still[s.session] += (still[s.session].empty() ? "" : "; ") + Who(s) + " heard nothing for " +
                                Fixed(s.longestSilence, 1) + " s after " + s.stillAt;
    for (const auto& [id, what] : still) problem("battles that stood still", id + ": " + what);
    // Without this, a run in which nobody was paired could end with no problem at all.
    if (r.ranked == 0) problem("no ranked battle played", "the fleet played nothing: see the servers' logs");
    return r;
}

// Each kind is printed with its full count but at most perKind examples: 12 problems with perKind
// 5 give the number 12 and five lines.
std::string Reconciliation::Report(const std::string& title, size_t perKind) const {
    std::ostringstream out;
    out << "[Faults] " << title << ": battles " << battles << " (ranked " << ranked << ", casual " << casual << "), ended "
        << ended << ", lost " << lost << ", double-stored " << doubleStored << ", unstored " << unstored
        << ", winner mismatches " << winnerMismatches
        << ", rating mismatches " << ratingMismatches << " of " << accountsChecked << " accounts, self-pairings "
        << selfPairings << ", double seats " << doubleSeats << ", ghosts " << ghosts << "; left on purpose " << leaves << "; seats taken back " << rejoined
        << " (slowest " << Fixed(slowestRejoin, 2) << " s); casual lost " << casualLost << "; actions p50 " << Fixed(p50, 1)
        << " ms, p99 " << Fixed(p99, 1) << " ms";
    // Reconcile sets this value only when it was given a window; a negative one keeps the window
    // out of the line.
    if (windowP99 >= 0) out << ", in the window p99 " << Fixed(windowP99, 1) << " ms over " << windowSamples;
    out << "\n";
    for (const auto& [kind, list] : problems) {
        out << "  " << kind << ": " << list.size() << "\n";
        for (size_t i = 0; i < list.size() && i < perKind; ++i) out << "    " << list[i] << "\n";
    }
    return out.str();
}

}  // namespace keelwright::cluster

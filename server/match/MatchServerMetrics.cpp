// The match server's figures on /metrics.
#include "MatchServer.h"

#include <algorithm>
#include <sstream>

namespace keelwright {

namespace {

// The queue's four kinds of match, as the figures on /metrics list them.
size_t KindIndex(GameMode mode, MatchType type) {
    // The mode picks the pair of slots and the type the place within it: Classic casual is 0,
    // Classic ranked 1, Extreme casual 2 and Extreme ranked 2 + 1 = 3. The array in MetricsText
    // has four places to match.
    return (mode == GameMode::Extreme ? 2 : 0) + (type == MatchType::Ranked ? 1 : 0);
}

const char* ModeLabel(GameMode mode) { return mode == GameMode::Extreme ? "extreme" : "classic"; }
const char* TypeLabel(MatchType type) { return type == MatchType::Ranked ? "ranked" : "casual"; }

}  // namespace

size_t MatchServer::LiveBattles() const {
    std::lock_guard lobby(_lobby);
    size_t live = 0;
    // A match can stay in the map after its battle is over, so the map's size alone could count
    // too many.
    for (const auto& [id, m] : _matches)
        if (!m->over) ++live;
    return live;
}

ServerCounters MatchServer::Counters() const {
    ServerCounters c;
    // These four are read one after another, with no lock taken here, so together they need not
    // show a single instant.
    c.messagesIn = _messagesIn;
    c.messagesOut = _messagesOut;
    c.battlesStarted = _battlesStarted;
    c.battlesFinished = _battlesFinished;
    // The map is copied under its lock, so the caller can sort and print it without holding up
    // CountRefusal.
    std::lock_guard refusals(_refusalsLock);
    c.refusals = _refusals;
    return c;
}

void MatchServer::CountRefusal(std::string_view reason) {
    std::lock_guard refusals(_refusalsLock);
    // The first refusal for a reason creates its entry at zero and raises it to 1, so a reason
    // appears on the page only once it has occurred.
    ++_refusals[std::string(reason)];
}

std::string MatchServer::MetricsText() const {
    const ServerCounters counters = Counters();
    // LiveBattles locks _lobby itself, so it has to run before this method takes that lock below.
    const size_t live = LiveBattles();
    // A shared queue is asked outside the players' lock, the in-process one inside it.
    std::array<size_t, 4> queued{};
    auto count = [this, &queued] {
        for (GameMode mode : {GameMode::Classic, GameMode::Extreme})
            for (MatchType type : {MatchType::Casual, MatchType::Ranked})
                queued[KindIndex(mode, type)] = _queue.Count(mode, type);
    };
    if (SharedQueue()) {
        // FlushQueue takes _queueLock first and _lobby inside it. Here _queueLock is released
        // before _lobby is taken, so the two are never nested the other way round. Changes still
        // waiting for FlushQueue are not in these counts.
        std::lock_guard queue(_queueLock);
        count();
    }
    std::lock_guard lobby(_lobby);
    // Without a shared queue, QueueAdd and QueueRemove change _queue directly and take no lock of
    // their own. Either this call or the one above runs, never both.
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
    // The whole block is one statement, so without a journal the headings are left out along with
    // their figures.
    if (_journal)
        out << "# HELP keelwright_battles_taken_over_total Battles rebuilt here after their host died.\n"
               "# TYPE keelwright_battles_taken_over_total counter\n"
            << "keelwright_battles_taken_over_total " << _battlesTakenOver << "\n"
            << "# HELP keelwright_replays_diverged_total Inputs of battles taken over that replayed to another state.\n"
               "# TYPE keelwright_replays_diverged_total counter\n"
            << "keelwright_replays_diverged_total " << _replaysDiverged << "\n";
    if (_relay)
        out << "# HELP keelwright_relay_gaps_total Messages between instances found missing (repaired by a snapshot).\n"
               "# TYPE keelwright_relay_gaps_total counter\n"
            << "keelwright_relay_gaps_total " << _relayGaps << "\n";
    out << "# HELP keelwright_messages_in_total Messages received from players.\n"
           "# TYPE keelwright_messages_in_total counter\n"
        << "keelwright_messages_in_total " << counters.messagesIn << "\n";
    out << "# HELP keelwright_messages_out_total Messages sent to players.\n"
           "# TYPE keelwright_messages_out_total counter\n"
        << "keelwright_messages_out_total " << counters.messagesOut << "\n";
    out << "# HELP keelwright_refusals_total Requests refused, by reason.\n# TYPE keelwright_refusals_total counter\n";
    std::vector<std::pair<std::string, uint64_t>> refusals(counters.refusals.begin(), counters.refusals.end());
    // Pairs compare by reason first, which keeps the lines in the same order from one request to
    // the next: "auth" comes before "in_match", and that before "protocol".
    std::sort(refusals.begin(), refusals.end());
    for (const auto& [reason, count] : refusals)
        out << "keelwright_refusals_total{reason=\"" << reason << "\"} " << count << "\n";
    return out.str();
}

}  // namespace keelwright

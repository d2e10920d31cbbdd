/*
 * Each input follows one path: it is applied to the engine, directly or through the clock, then
 * Record digests the new state and writes a journal entry, and only then do snapshots go out. A
 * journal that refuses an entry sets halted, which closes that path for good. Replay drives the
 * same handlers with replaying set, so the digests are computed again while nothing is written.
 * All state sits in Impl; the one thing shared between battles is a scratch buffer per thread.
 */
#include "BattleSession.h"

#include <charconv>
#include <limits>

#include "core/EnumNames.h"
#include "core/JsonParse.h"
#include "gameplay/BattleClock.h"
#include "gameplay/BattleEngine.h"
#include "match/BattleFactory.h"
#include "gameplay/MatchSnapshot.h"
#include "match/MatchTicket.h"
#include "gameplay/WireJson.h"
#include "network/FleetMessage.h"
#include "network/MatchMessages.h"

namespace keelwright {

namespace {

// Checked before any name is parsed, so an overlong list is refused whole rather than cut down.
constexpr size_t MaxDeckNames = 8;
constexpr const char* InvalidSubmission = "Invalid fleet submission.";
constexpr const char* InvalidFleet = "Invalid fleet for this battle.";
constexpr const char* Rejected = "Request rejected";

// The configuration a ranked ticket gets in the game, with both players' names.
BattleConfig ServerConfig(GameMode mode, MatchType type, int32_t seed, const std::array<BattleSession::Seat, 2>& seats) {
    MatchTicket ticket;
    ticket.kind = OpponentKind::Human;
    ticket.mode = mode;
    ticket.type = type;
    ticket.seed = seed;
    ticket.localSlot = PlayerSlot::One;
    ticket.opponentName = seats[1].name;
    BattleFactory::LocalPlayer one;
    one.name = seats[0].name;
    return BattleFactory::Build(ticket, nullptr, one, 0);
}

// What every snapshot is captured and encoded in, one per thread, so that neither allocates: only
// the envelope sent is a new string, of its own size.
struct SnapshotScratch {
    MatchSnapshot snapshot;
    std::string text;
};

// The reference is to one object per thread, so its contents last only until the next SendSnapshot
// on that thread, whichever battle makes it.
SnapshotScratch& Scratch() {
    static thread_local SnapshotScratch scratch;
    return scratch;
}

// FNV-1a, folded over the battle's state one value at a time.
constexpr uint64_t HashSeed = 14695981039346656037ull;
// Takes the low byte first and always eight bytes, so the result does not depend on the machine's
// byte order. A value of -1 folds as eight bytes of 0xFF.
void Fold(uint64_t& hash, int64_t value) {
    auto bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i, bits >>= 8) {
        hash ^= bits & 0xFF;
        hash *= 1099511628211ull;
    }
}

constexpr char Hex[] = "0123456789abcdef";

}  // namespace

struct BattleSession::Impl {
    // Members are built in the order they are declared, not the order listed here: engine must
    // stay declared before clock, which is constructed from it.
    Impl(std::string id_, GameMode mode, MatchType type, int32_t seed, const std::array<Seat, 2>& seats, SendFn send_,
         OverFn onOver_)
        : id(std::move(id_)),
          type(type),
          engine(ServerConfig(mode, type, seed, seats)),
          clock(engine),
          send(std::move(send_)),
          onOver(std::move(onOver_)) {}

    void SendSnapshot(PlayerSlot slot) {
        const int s = SlotIndex(slot);
        SnapshotScratch& scratch = Scratch();
        MatchSnapshot& snap = scratch.snapshot;
        MatchSnapshot::CaptureInto(snap, engine, slot, clock.Remaining(), cursor[s]);
        snap.missedTurns = clock.TimeoutsOf(slot);
        // The cursor moves to the end of the history, so each capture is given the point where
        // this player's last one stopped: with 5 events at the first snapshot and 8 at the second,
        // the captures get 0 and then 5.
        cursor[s] = engine.History().size();
        if (ratings) {
            snap.rating = (*ratings)[s].rating;
            snap.ratingDelta = (*ratings)[s].delta;
        }
        scratch.text.clear();
        // The number is raised before use, so each player's first snapshot is 1, and the two
        // players' numbers run separately.
        NetMessage::EncodeInto(scratch.text, NetMessage::Snapshot, ++seq[s],
                               [&snap](JsonWriter& w) { WireJson::Write(w, snap); });
        // The text is copied before send runs, so the scratch can be reused even if send leads to
        // another snapshot on this thread.
        send(slot, NetMessage::Snapshot, std::string(scratch.text));
    }

    void Publish() {
        if (halted) return;
        if (engine.Phase() == MatchPhase::Over && !overHandled) {
            // Set before the callback so that onOver runs at most once. The ratings it returns are
            // stored before the two sends below, which is how the final snapshots carry them.
            // Replay comes through here too, so onOver also runs when a replayed entry ends the
            // battle.
            overHandled = true;
            if (onOver && engine.Winner()) ratings = onOver(*engine.Winner(), engine.EndedByForfeit());
        }
        SendSnapshot(PlayerSlot::One);
        SendSnapshot(PlayerSlot::Two);
    }

    // Goes to the sender alone, and neither takes a snapshot number nor leaves a journal entry.
    void Reject(PlayerSlot slot, std::string message) {
        send(slot, NetMessage::Error, NetMessage::Make(NetMessage::Error, ErrorPayload{std::move(message)}).Encode());
    }

    void Fleet(PlayerSlot from, const NetMessage& message) {
        const auto fleet = message.Read<FleetMessage>();
        if (!fleet || fleet->deck.size() > MaxDeckNames) {
            Reject(from, InvalidSubmission);
            return;
        }
        std::vector<CardId> deck;
        // Names that match no card are dropped without an error: three names with one unknown
        // reach Place as two cards.
        for (const auto& name : fleet->deck)
            if (const auto card = EnumParse<CardId>(name)) deck.push_back(*card);
        if (!clock.Place(from, fleet->layout, deck)) {
            Reject(from, InvalidFleet);
            return;
        }
        // The message's own JSON is recorded, not the parsed fleet, so a replay passes through the
        // same parsing and checks.
        if (Record('F', from, message.json)) Publish();
    }

    void Action(PlayerSlot from, const NetMessage& message) {
        BattleAction action;
        std::string reason;
        // The slot named inside the action must be the sender's, or one player could act for the
        // other. The parser's reason is not passed on; the player gets the general text.
        if (!WireJson::ParseAction(message.json, action, reason) || action.slot != from) {
            Reject(from, Rejected);
            return;
        }
        const ActionResult result = clock.Apply(action, false);
        if (!result.ok) {
            Reject(from, result.error.empty() ? Rejected : result.error);
            return;
        }
        if (Record('A', from, message.json)) Publish();
    }

    // The digest of the events so far, carried on from the last input, and of where the battle
    // stands: the turn, each side's figures, ships and hand.
    uint64_t Digest() {
        // Only events added since the last call are folded, so the cost does not grow with the
        // length of the battle. This relies on the history only ever being appended to.
        const auto& history = engine.History();
        for (; hashed < history.size(); ++hashed) {
            const BattleEvent& e = history[hashed];
            // The choice and order of these values, and of those below, are part of the journal's
            // format: changing them makes entries already recorded replay as Diverged.
            for (int64_t v : {int64_t(e.type), int64_t(e.slot), int64_t(e.coord.x), int64_t(e.coord.y),
                              int64_t(e.coord2.x), int64_t(e.coord2.y), int64_t(e.kind), int64_t(e.card),
                              int64_t(e.value), int64_t(e.value2), int64_t(e.flag), int64_t(e.flag2)})
                Fold(historyHash, v);
        }
        // The standing state is folded into a copy, because historyHash must hold events alone to
        // be carried on next time.
        uint64_t hash = historyHash;
        for (int64_t v : {int64_t(engine.Phase()), int64_t(engine.Current()), int64_t(engine.Turn()),
                          int64_t(engine.Winner() ? SlotIndex(*engine.Winner()) : -1)})
            Fold(hash, v);
        for (PlayerSlot slot : {PlayerSlot::One, PlayerSlot::Two}) {
            const PlayerState& p = engine.Get(slot);
            for (int64_t v : {int64_t(p.Energy), int64_t(p.FleetReady), int64_t(p.SkipNextTurn), int64_t(p.SmokeTurns),
                              int64_t(p.ShotsFired), int64_t(p.HitsLanded), int64_t(p.CardsPlayed)})
                Fold(hash, v);
            for (const auto& ship : p.Board.Ships())
                for (int64_t v : {int64_t(ship->Origin.x), int64_t(ship->Origin.y), int64_t(ship->Horizontal),
                                  int64_t(ship->HitCount())})
                    Fold(hash, v);
            if (p.Cycle)
                for (CardId card : p.Cycle->Hand()) Fold(hash, int64_t(card));
        }
        // Kept for StateHash and for Replay, which compares it with the recorded digest.
        return state = hash;
    }

    // "<kind><slot>:<digest> <payload>": R ready, F fleet, A action, L leave or forfeit, T a time-out
    // acted on, with the state's digest after it in 16 hexadecimal digits. False when the battle must
    // stop here (the journal refused the input).
    bool Record(char kind, PlayerSlot slot, std::string_view payload = {}) {
        if (halted) return false;
        // Without a journal, state therefore stays at HashSeed, and StateHash says nothing about
        // the battle.
        if (!journal && !replaying) return true;  // nothing kept: no digest either
        const uint64_t digest = Digest();
        if (replaying) return true;
        std::string entry{kind, static_cast<char>('0' + SlotIndex(slot)), ':'};
        // Highest digit first with leading zeros kept, so a digest of 0x2a ends in 2a after
        // fourteen zeros. The fixed width puts the space at index 19, where Replay expects it.
        for (int shift = 60; shift >= 0; shift -= 4) entry.push_back(Hex[(digest >> shift) & 0xF]);
        entry.push_back(' ');
        entry.append(payload);
        // The engine has already taken the input by now; halting only keeps its result from being
        // sent.
        if (!journal(entry)) halted = true;
        return !halted;
    }

    std::string id;
    MatchType type;
    BattleEngine engine;
    BattleClock clock;
    SendFn send;
    OverFn onOver;
    // For each player, how much of the engine's history earlier snapshots have covered.
    std::array<size_t, 2> cursor{0, 0};
    std::array<int32_t, 2> seq{0, 0};
    bool overHandled = false;
    std::optional<std::array<RatingChange, 2>> ratings;
    JournalFn journal;
    bool replaying = false;
    bool halted = false;
    size_t hashed = 0;  // the events folded into historyHash
    uint64_t historyHash = HashSeed;
    uint64_t state = HashSeed;
};

BattleSession::BattleSession(std::string id, GameMode mode, MatchType type, int32_t seed, std::array<Seat, 2> seats,
                             SendFn send, OverFn onOver)
    : _impl(std::make_unique<Impl>(std::move(id), mode, type, seed, seats, std::move(send), std::move(onOver))) {}

BattleSession::~BattleSession() = default;

const std::string& BattleSession::Id() const { return _impl->id; }
GameMode BattleSession::Mode() const { return _impl->engine.Config().mode; }
MatchType BattleSession::Type() const { return _impl->type; }
bool BattleSession::IsOver() const { return _impl->engine.Phase() == MatchPhase::Over; }
bool BattleSession::Halted() const { return _impl->halted; }
uint64_t BattleSession::StateHash() const { return _impl->state; }

void BattleSession::Receive(PlayerSlot from, const NetMessage& message) {
    Impl& s = *_impl;
    if (s.halted) return;
    if (message.type == NetMessage::Ready) {
        // A ready changes nothing in the engine, but its snapshot uses up a number, so it is
        // recorded for a replay to count the same way.
        if (s.Record('R', from)) s.SendSnapshot(from);
    } else if (message.type == NetMessage::Fleet) {
        s.Fleet(from, message);
    } else if (message.type == NetMessage::Action) {
        s.Action(from, message);
    } else if (message.type == NetMessage::Leave) {
        if (!IsOver()) {
            s.engine.Forfeit(from);
            if (s.Record('L', from)) s.Publish();
        }
    }
}

void BattleSession::Forfeit(PlayerSlot loser) {
    if (IsOver() || _impl->halted) return;
    _impl->engine.Forfeit(loser);
    if (_impl->Record('L', loser)) _impl->Publish();
}

void BattleSession::Tick(double elapsed) {
    if (IsOver() || _impl->halted) return;
    // The slot is only a filler here: Replay does not look at it for a time-out.
    if (_impl->clock.Tick(static_cast<float>(elapsed)) && _impl->Record('T', PlayerSlot::One)) _impl->Publish();
}

void BattleSession::Resend(PlayerSlot slot) {
    if (!_impl->halted) _impl->SendSnapshot(slot);
}

// Inputs taken before this call are not in the journal. Replay never writes to it, so it may be
// set before or after replaying.
void BattleSession::SetJournal(JournalFn journal) { _impl->journal = std::move(journal); }

void BattleSession::ReportRatings(const std::array<RatingChange, 2>& ratings) {
    // Only replaces ratings that onOver returned; a battle that ended without any ignores the
    // call.
    if (!IsOver() || !_impl->ratings) return;
    _impl->ratings = ratings;
    _impl->SendSnapshot(PlayerSlot::One);
    _impl->SendSnapshot(PlayerSlot::Two);
}

BattleSession::ReplayResult BattleSession::Replay(std::string_view entry) {
    // "<kind><slot> <payload>", or with the state's digest: "<kind><slot>:<16 hex digits> <payload>".
    std::optional<uint64_t> recorded;
    size_t head = 2;
    if (entry.size() >= 19 && entry[2] == ':') {
        uint64_t digest = 0;
        // from_chars stops at the first character that is not a hexadecimal digit, so the check on
        // end is what demands all sixteen.
        const auto [end, ec] = std::from_chars(entry.data() + 3, entry.data() + 19, digest, 16);
        if (ec != std::errc() || end != entry.data() + 19) return ReplayResult::Unreadable;
        recorded = digest;
        head = 19;
    }
    // The length is tested first, which keeps the indexing after it in range. The space is
    // required even with an empty payload: "R0 " can be read, "R0" cannot.
    if (entry.size() <= head || (entry[1] != '0' && entry[1] != '1') || entry[head] != ' ')
        return ReplayResult::Unreadable;
    Impl& s = *_impl;
    if (s.halted) return ReplayResult::Unreadable;
    const auto slot = static_cast<PlayerSlot>(entry[1] - '0');
    const std::string_view payload = entry.substr(head + 1);
    // Must be set before the handlers run, or Record would write the entry to the journal a second
    // time.
    s.replaying = true;
    bool known = true;
    switch (entry[0]) {
        case 'R': Receive(slot, NetMessage::Make(NetMessage::Ready)); break;
        case 'F': Receive(slot, NetMessage{std::string(NetMessage::Fleet), std::string(payload), 0}); break;
        case 'A': Receive(slot, NetMessage{std::string(NetMessage::Action), std::string(payload), 0}); break;
        // Serves a player's leave and a server forfeit alike, since both are recorded as L.
        case 'L': Forfeit(slot); break;
        // The clock ran out then: whatever is left of it runs out now, acted on the same way.
        case 'T':
            if (!IsOver() && s.clock.Tick(std::numeric_limits<float>::max())) {
                // This case does not pass through Record, so the digest is brought up to date here
                // for the comparison below.
                s.Digest();
                s.Publish();
            }
            break;
        default: known = false;
    }
    s.replaying = false;
    if (!known) return ReplayResult::Unreadable;
    // An input refused on replay (its state is then the one before it) shows as a divergence too.
    return recorded && *recorded != s.state ? ReplayResult::Diverged : ReplayResult::Replayed;
}

}  // namespace keelwright

#include "BattleSession.h"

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

SnapshotScratch& Scratch() {
    static thread_local SnapshotScratch scratch;
    return scratch;
}

}  // namespace

struct BattleSession::Impl {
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
        cursor[s] = engine.History().size();
        if (ratings) {
            snap.rating = (*ratings)[s].rating;
            snap.ratingDelta = (*ratings)[s].delta;
        }
        scratch.text.clear();
        NetMessage::EncodeInto(scratch.text, NetMessage::Snapshot, ++seq[s],
                               [&snap](JsonWriter& w) { WireJson::Write(w, snap); });
        send(slot, NetMessage::Snapshot, std::string(scratch.text));
    }

    void Publish() {
        if (engine.Phase() == MatchPhase::Over && !overHandled) {
            overHandled = true;
            if (onOver && engine.Winner()) ratings = onOver(*engine.Winner(), engine.EndedByForfeit());
        }
        SendSnapshot(PlayerSlot::One);
        SendSnapshot(PlayerSlot::Two);
    }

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
        for (const auto& name : fleet->deck)
            if (const auto card = EnumParse<CardId>(name)) deck.push_back(*card);
        if (!clock.Place(from, fleet->layout, deck)) {
            Reject(from, InvalidFleet);
            return;
        }
        Record('F', from, message.json);
        Publish();
    }

    void Action(PlayerSlot from, const NetMessage& message) {
        BattleAction action;
        std::string reason;
        if (!WireJson::ParseAction(message.json, action, reason) || action.slot != from) {
            Reject(from, Rejected);
            return;
        }
        const ActionResult result = clock.Apply(action, false);
        if (!result.ok) {
            Reject(from, result.error.empty() ? Rejected : result.error);
            return;
        }
        Record('A', from, message.json);
        Publish();
    }

    // "<kind><slot> <payload>": R ready, F fleet, A action, L leave or forfeit, T a time-out acted on.
    void Record(char kind, PlayerSlot slot, std::string_view payload = {}) {
        if (!journal || replaying) return;
        std::string entry{kind, static_cast<char>('0' + SlotIndex(slot)), ' '};
        entry.append(payload);
        journal(entry);
    }

    std::string id;
    MatchType type;
    BattleEngine engine;
    BattleClock clock;
    SendFn send;
    OverFn onOver;
    std::array<size_t, 2> cursor{0, 0};
    std::array<int32_t, 2> seq{0, 0};
    bool overHandled = false;
    std::optional<std::array<RatingChange, 2>> ratings;
    JournalFn journal;
    bool replaying = false;
};

BattleSession::BattleSession(std::string id, GameMode mode, MatchType type, int32_t seed, std::array<Seat, 2> seats,
                             SendFn send, OverFn onOver)
    : _impl(std::make_unique<Impl>(std::move(id), mode, type, seed, seats, std::move(send), std::move(onOver))) {}

BattleSession::~BattleSession() = default;

const std::string& BattleSession::Id() const { return _impl->id; }
GameMode BattleSession::Mode() const { return _impl->engine.Config().mode; }
MatchType BattleSession::Type() const { return _impl->type; }
bool BattleSession::IsOver() const { return _impl->engine.Phase() == MatchPhase::Over; }

void BattleSession::Receive(PlayerSlot from, const NetMessage& message) {
    Impl& s = *_impl;
    if (message.type == NetMessage::Ready) {
        s.Record('R', from);
        s.SendSnapshot(from);
    } else if (message.type == NetMessage::Fleet) {
        s.Fleet(from, message);
    } else if (message.type == NetMessage::Action) {
        s.Action(from, message);
    } else if (message.type == NetMessage::Leave) {
        if (!IsOver()) {
            s.Record('L', from);
            s.engine.Forfeit(from);
            s.Publish();
        }
    }
}

void BattleSession::Forfeit(PlayerSlot loser) {
    if (IsOver()) return;
    _impl->Record('L', loser);
    _impl->engine.Forfeit(loser);
    _impl->Publish();
}

void BattleSession::Tick(double elapsed) {
    if (IsOver()) return;
    if (_impl->clock.Tick(static_cast<float>(elapsed))) {
        _impl->Record('T', PlayerSlot::One);
        _impl->Publish();
    }
}

void BattleSession::SetJournal(JournalFn journal) { _impl->journal = std::move(journal); }

void BattleSession::ReportRatings(const std::array<RatingChange, 2>& ratings) {
    if (!IsOver() || !_impl->ratings) return;
    _impl->ratings = ratings;
    _impl->SendSnapshot(PlayerSlot::One);
    _impl->SendSnapshot(PlayerSlot::Two);
}

bool BattleSession::Replay(std::string_view entry) {
    if (entry.size() < 3 || (entry[1] != '0' && entry[1] != '1') || entry[2] != ' ') return false;
    Impl& s = *_impl;
    const auto slot = static_cast<PlayerSlot>(entry[1] - '0');
    const std::string_view payload = entry.substr(3);
    s.replaying = true;
    bool known = true;
    switch (entry[0]) {
        case 'R': Receive(slot, NetMessage::Make(NetMessage::Ready)); break;
        case 'F': Receive(slot, NetMessage{std::string(NetMessage::Fleet), std::string(payload), 0}); break;
        case 'A': Receive(slot, NetMessage{std::string(NetMessage::Action), std::string(payload), 0}); break;
        case 'L': Forfeit(slot); break;
        // The clock ran out then: whatever is left of it runs out now, acted on the same way.
        case 'T':
            if (!IsOver() && s.clock.Tick(std::numeric_limits<float>::max())) s.Publish();
            break;
        default: known = false;
    }
    s.replaying = false;
    return known;
}

}  // namespace keelwright

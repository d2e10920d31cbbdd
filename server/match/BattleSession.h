#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/GameTypes.h"
#include "network/NetMessage.h"

namespace keelwright {

// A ranked rating after a battle, as the final snapshots report it.
struct RatingChange {
    int32_t rating = -1;
    int32_t delta = 0;
};

// One battle the server runs: the rules engine inside its clock, the two players' requests, and a
// snapshot for each player after every change. Headless: it sends through `send`.
class BattleSession {
public:
    struct Seat {
        std::string name;
    };
    // A message for one player, already encoded as its envelope's text, with its type.
    using SendFn = std::function<void(PlayerSlot, std::string_view type, std::string envelope)>;
    // Called once when the battle ends, before the final snapshots go out; ranked battles return the
    // ratings to report.
    using OverFn = std::function<std::optional<std::array<RatingChange, 2>>(PlayerSlot winner, bool forfeit)>;
    // Each input the battle accepted, as one line of text, before the snapshots it causes go out;
    // false when this copy of the battle must stop at once (another instance hosts it now): the
    // battle then sends nothing more, not even the snapshots of the input just applied.
    using JournalFn = std::function<bool(std::string_view entry)>;
    enum class ReplayResult { Replayed, Unreadable, Diverged };

    BattleSession(std::string id, GameMode mode, MatchType type, int32_t seed, std::array<Seat, 2> seats,
                  SendFn send, OverFn onOver);
    ~BattleSession();
    BattleSession(const BattleSession&) = delete;
    BattleSession& operator=(const BattleSession&) = delete;

    const std::string& Id() const;
    GameMode Mode() const;
    MatchType Type() const;
    bool IsOver() const;
    // The journal refused an input: this copy sends nothing, rates nothing and takes no input.
    bool Halted() const;
    // A digest of the battle's state after the last input, as the journal records it.
    uint64_t StateHash() const;

    // A player's request ("ready", "fleet", "action", "leave"); refusals go back as "error".
    void Receive(PlayerSlot from, const NetMessage& message);
    // The player is gone for good: forfeit unless the battle is over.
    void Forfeit(PlayerSlot loser);
    // Runs the placement and turn clock; publishes when a time-out was acted on.
    void Tick(double elapsed);
    // Sends the player a snapshot of the battle as it stands (it missed one), recording nothing.
    void Resend(PlayerSlot slot);

    // Records every accepted input ("ready", fleet, action, leave, forfeit, a time-out acted on), each
    // with the digest of the state it led to. The battle is deterministic from its seed: replaying
    // the entries into a new session of the same id, mode, type, seed and seats rebuilds it exactly,
    // snapshot numbers included, with the turn clock starting afresh. Nothing is recorded without a
    // journal.
    void SetJournal(JournalFn journal);
    // The ratings as stored, when they differ from those the end of a ranked battle reported (the
    // store was reached later): both players' last snapshot goes out again with them.
    void ReportRatings(const std::array<RatingChange, 2>& ratings);
    // Plays one entry of a journal (its snapshots go out through `send` as they did the first time):
    // Unreadable when the entry cannot be read, Diverged when the state it leads to here is not the
    // one recorded.
    ReplayResult Replay(std::string_view entry);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace keelwright

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Coord.h"
#include "core/Event.h"
#include "core/GameTypes.h"
#include "core/Rng.h"
#include "gameplay/BattleAction.h"
#include "gameplay/BattleConfig.h"
#include "gameplay/BattleEvent.h"
#include "gameplay/FleetLayout.h"
#include "gameplay/PlayerState.h"
#include "gameplay/PlayerView.h"
#include "gameplay/ShotOptions.h"
#include "gameplay/ShotOutcome.h"

namespace keelwright {

// The authoritative rules of one battle between slot One and slot Two: fleets, turns, energy,
// cards, shots with jamming, shields, mines and counter-shots, victory and forfeit.
//
// Everything that happens is appended to History and raised through EventRaised, synchronously and
// in order. All randomness comes from the engine's own generator seeded with Config().seed, so the
// same configuration, fleets and actions replay the same battle. Refused actions change nothing.
// Single-threaded; an EventRaised handler must not apply actions to the same engine.
//
// Phases only move forward: Placement -> Battle (Begin) -> Over (a winning shot or a forfeit).
class BattleEngine {
public:
    explicit BattleEngine(BattleConfig config);
    BattleEngine(const BattleEngine&) = delete;
    BattleEngine& operator=(const BattleEngine&) = delete;

    const BattleConfig& Config() const { return _config; }
    keelwright::Rng& Rng() { return _rng; }
    MatchPhase Phase() const { return _phase; }
    PlayerSlot Current() const { return _current; }
    std::optional<PlayerSlot> Winner() const { return _winner; }
    bool EndedByForfeit() const { return _endedByForfeit; }
    int32_t Turn() const { return _turn; }
    bool IsExtreme() const { return _config.mode == GameMode::Extreme; }
    int32_t MaxEnergy() const { return _config.MaxEnergy(); }
    const std::vector<BattleEvent>& History() const { return _history; }

    // Raised for every event, after it is appended to History.
    Event<const BattleEvent&> EventRaised;

    PlayerState& Get(PlayerSlot slot) { return _players[Index(slot)]; }
    const PlayerState& Get(PlayerSlot slot) const { return _players[Index(slot)]; }
    PlayerState& Opp(PlayerSlot slot) { return Get(keelwright::Other(slot)); }
    const PlayerState& Opp(PlayerSlot slot) const { return Get(keelwright::Other(slot)); }
    static PlayerSlot Other(PlayerSlot slot) { return keelwright::Other(slot); }

    // Placement phase only: imports the layout against the slot's fleet; a refused layout leaves
    // the slot's board empty.
    bool SubmitFleet(PlayerSlot slot, const FleetLayout& layout);
    // Placement phase only: random fleet (spread preferred) from rng, or the engine's generator.
    bool SubmitRandomFleet(PlayerSlot slot, keelwright::Rng* rng = nullptr);
    // Placement phase only: the deck the slot's hand is dealt from when the battle begins.
    void SetDeck(PlayerSlot slot, std::vector<CardId> deck);
    bool BothReady() const { return _players[0].FleetReady && _players[1].FleetReady; }
    // Starts the battle when in Placement with both fleets ready; otherwise does nothing.
    void Begin(PlayerSlot first = PlayerSlot::One);

    // Validates and applies one action.
    ActionResult Apply(const BattleAction& action);
    // The card-play preconditions, for screens and bots; reason gets the refusal message.
    bool CanPlayCard(PlayerSlot slot, CardId card, std::string& reason) const;
    // One shot by attacker at the opponent's board; card effects fire through this.
    ShotOutcome ResolveShot(PlayerSlot attacker, Coord intended, const ShotOptions& options = {});
    // Appends to History and raises EventRaised.
    void Raise(const BattleEvent& event);
    // Ends the match for the other player (reason 1), unless it is already over.
    void Forfeit(PlayerSlot loser);

    PlayerView BuildView(PlayerSlot slot) const;
    // Every cell of the configured board, row by row.
    const std::vector<Coord>& AllCells() const { return _allCells; }

private:
    static size_t Index(PlayerSlot slot) { return static_cast<size_t>(slot); }
    void StartTurn(PlayerSlot slot);
    void EndTurn();
    ActionResult ApplyFire(const BattleAction& action);
    ActionResult ApplyCard(const BattleAction& action);
    void Finish(PlayerSlot winner, int32_t reason);

    BattleConfig _config;
    keelwright::Rng _rng;
    std::array<PlayerState, 2> _players;
    MatchPhase _phase = MatchPhase::Placement;
    PlayerSlot _current = PlayerSlot::One;
    std::optional<PlayerSlot> _winner;
    bool _endedByForfeit = false;
    int32_t _turn = 0;
    std::vector<BattleEvent> _history;
    std::vector<Coord> _allCells;
};

}  // namespace keelwright

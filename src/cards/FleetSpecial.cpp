// The five fleet specials: Armageddon, Poseidon's Heal, Poseidon's Wrath, Pirate Ship, Ironclad.
#include <algorithm>

#include "cards/CardRules.h"
#include "cards/EffectKinds.h"
#include "cards/EffectSupport.h"
#include "gameplay/FleetRules.h"

namespace keelwright {

using namespace effects;

namespace {

// Stops at the first open cell, so validating does not build the whole list that Armageddon later
// shuffles.
bool HasFireableCell(const BattleEngine& engine, const Board& board) {
    return std::any_of(engine.AllCells().begin(), engine.AllCells().end(),
                       [&](Coord c) { return board.CanFire(c); });
}

// Accepts null, so a target with no ship under it is refused without a separate check. One
// shieldable segment is enough: a damaged ship still qualifies as long as some part of it can take
// armor.
bool CanArmor(const Board& board, const Ship* ship) {
    if (!ship || ship->IsSunk()) return false;
    for (int32_t i = 0; i < ship->Size(); ++i)
        if (board.CanShield(ship->CellAt(i))) return true;
    return false;
}

// Takes the open cells once and shuffles them, so the shots land on distinct random cells.
void Armageddon(BattleEngine& engine, const PlayerState& me) {
    std::vector<Coord> cells = EnemyBoard(engine, me).FireableCells();
    engine.Rng().Shuffle(cells);
    // Caps the salvo at the cells left: with 3 open cells and a magnitude of 5, shots is 3 and the
    // indexing below stays inside the vector.
    const size_t shots = std::min(cells.size(), static_cast<size_t>(CardRules::Get(CardId::Armageddon).magnitude));
    // The list predates the first shot, so each cell is tested again before firing. A cell that
    // has closed meanwhile is skipped and still uses up one of the shots. The loop ends early once
    // a shot finishes the battle.
    for (size_t i = 0; i < shots && Running(engine); ++i)
        if (EnemyBoard(engine, me).CanFire(cells[i])) CardShot(engine, me, cells[i]);
}

// Offers every segment of every own ship to Repair and lets its result decide, raising one event
// per segment actually mended.
void PoseidonHeal(BattleEngine& engine, PlayerState& me) {
    for (const auto& ship : me.Board.Ships())
        for (int32_t i = 0; i < ship->Size(); ++i) {
            const Coord cell = ship->CellAt(i);
            if (!me.Board.Repair(cell)) continue;
            BattleEvent event = MakeEvent(BattleEventType::ShipRepaired, me.Slot, cell);
            event.ship = ship.get();
            engine.Raise(event);
        }
}

// Shots pierce shields (using them up), so the chosen ship goes down unless the battle ends first.
void PoseidonWrath(BattleEngine& engine, const PlayerState& me) {
    // Borrowed pointers: the board keeps ownership of its ships, and the list lives only for this
    // call.
    std::vector<const Ship*> afloat;
    for (const auto& ship : EnemyBoard(engine, me).Ships())
        if (!ship->IsSunk()) afloat.push_back(ship.get());
    // Pick needs at least one entry to choose from.
    if (afloat.empty()) return;
    const Ship* target = engine.Rng().Pick(afloat);
    // One pass over the hull, one shot per segment. Segments already hit fail CanFire and are
    // passed over, so a damaged ship costs fewer shots.
    for (int32_t i = 0; i < target->Size() && Running(engine); ++i) {
        const Coord cell = target->CellAt(i);
        if (EnemyBoard(engine, me).CanFire(cell)) CardShot(engine, me, cell, true);
    }
}

// The reinforcement arrives fully shielded, so every segment must be hit twice.
void PirateReinforcement(BattleEngine& engine, PlayerState& me) {
    // Asks the same question as Validate, then lets chance choose among the answers.
    const std::vector<ShipPlacement> sites = me.Board.ReinforcementSites(FleetRules::Pirate);
    if (sites.empty()) return;
    const ShipPlacement site = engine.Rng().Pick(sites);
    Ship* ship = me.Board.PlaceShip(FleetRules::Pirate, {site.x, site.y}, site.horizontal);
    if (!ship) return;
    // Set only once the ship is really on the board, because Validate refuses the card for the
    // rest of the time this flag is up.
    me.PirateDeployed = true;
    // Shields go on before the event is raised, so whoever handles it sees the ship already
    // armored.
    std::fill(ship->Shield.begin(), ship->Shield.end(), true);
    BattleEvent event = MakeEvent(BattleEventType::Reinforcement, me.Slot, ship->Origin);
    event.ship = ship;
    engine.Raise(event);
}

// Shields whatever ApplyShield accepts and stays silent about the rest, so the number of events
// equals the number of new shields.
void Ironclad(BattleEngine& engine, PlayerState& me, Coord target) {
    const Ship* ship = me.Board.ShipAt(target);
    if (!ship) return;
    for (int32_t i = 0; i < ship->Size(); ++i) {
        const Coord cell = ship->CellAt(i);
        if (me.Board.ApplyShield(cell)) engine.Raise(MakeEvent(BattleEventType::ShieldApplied, me.Slot, cell));
    }
}

}  // namespace

// Refuse returns false, so in "test || Refuse(...)" the reason is written only when the test
// fails; on success it is left untouched.
bool FleetSpecial::Validate(const BattleEngine& engine, const PlayerState& me, const BattleAction& action,
                            std::string& reason) const {
    switch (_id) {
        case CardId::Armageddon:
            return HasFireableCell(engine, EnemyBoard(engine, me)) || Refuse(reason, "No targets left");
        case CardId::PoseidonHeal:
            // One damaged ship still afloat is enough; damage on sunk ships alone does not make
            // the card playable.
            for (const auto& ship : me.Board.Ships())
                if (!ship->IsSunk() && ship->HasDamage()) return true;
            return Refuse(reason, "No damaged surviving ships to repair.");
        case CardId::PoseidonWrath:
            return !EnemyBoard(engine, me).AllSunk() || Refuse(reason, "No targets left");
        case CardId::PirateShip:
            // Tested before the site search, so a player who has used the ship gets this message
            // even when the board is also full.
            if (me.PirateDeployed) return Refuse(reason, "Your pirate ship has already sailed.");
            if (me.Board.ReinforcementSites(FleetRules::Pirate).empty())
                return Refuse(reason, "No room for a pirate ship.");
            return true;
        case CardId::Ironclad:
            return CanArmor(me.Board, me.Board.ShipAt(action.target)) ||
                   Refuse(reason, "Select a ship with space for armor.");
        default:
            return Refuse(reason, "Card not in hand");
    }
}

// Reports no failure: the helpers return quietly when there is nothing to act on, so a refusal has
// to come from Validate beforehand.
void FleetSpecial::Execute(BattleEngine& engine, PlayerState& me, const BattleAction& action) const {
    switch (_id) {
        case CardId::Armageddon: Armageddon(engine, me); break;
        case CardId::PoseidonHeal: PoseidonHeal(engine, me); break;
        case CardId::PoseidonWrath: PoseidonWrath(engine, me); break;
        case CardId::PirateShip: PirateReinforcement(engine, me); break;
        case CardId::Ironclad: Ironclad(engine, me, action.target); break;
        default: break;
    }
}

}  // namespace keelwright

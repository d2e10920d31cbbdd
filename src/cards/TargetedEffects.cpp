// Scans, barrages, torpedoes, area strikes and the cards that act on one cell.
#include <algorithm>

#include "cards/CardRules.h"
#include "cards/EffectKinds.h"
#include "cards/EffectSupport.h"
#include "cards/StrikePattern.h"

namespace keelwright {

using namespace effects;

// Only the target must be on the grid; where the square ends up is settled by Scan, which hands
// back its corner.
bool ScanEffect::Validate(const BattleEngine& engine, const PlayerState& me, const BattleAction& action,
                          std::string& reason) const {
    if (!EnemyBoard(engine, me).InBounds(action.target)) return Refuse(reason, "Pick a zone on the enemy waters");
    return true;
}

// The result goes out twice, as a record in the player's Scans and as an event, and both carry the
// same possibly blurred count.
void ScanEffect::Execute(BattleEngine& engine, PlayerState& me, const BattleAction& action) const {
    const int32_t size = CardRules::Get(_id).magnitude;
    Coord corner;
    // Scan fills in corner, and from here on the corner, not the target, stands for the scanned
    // square.
    int32_t count = EnemyBoard(engine, me).Scan(action.target, size, corner);
    const bool scrambled = me.SmokeActive;
    // The upper bound is exclusive, so the count moves by -1, 0 or 1: a true 3 reads as 2, 3 or 4.
    // The floor keeps a true 0 from reading as -1. A random number is drawn only under smoke, so
    // the flag also affects later draws.
    if (scrambled) count = std::max(0, count + engine.Rng().Range(-1, 2));
    me.Scans.push_back({corner, size, count, scrambled});
    BattleEvent event = MakeEvent(BattleEventType::ScanResult, me.Slot, corner);
    event.card = _id;
    event.value = size;
    event.value2 = count;
    event.flag = scrambled;
    engine.Raise(event);
}

// One open cell is enough, even if the card could fire more shots than that.
bool BarrageEffect::Validate(const BattleEngine& engine, const PlayerState& me, const BattleAction&,
                             std::string& reason) const {
    const Board& enemy = EnemyBoard(engine, me);
    for (Coord c : engine.AllCells())
        if (enemy.CanFire(c)) return true;
    return Refuse(reason, "No targets left");
}

// Unlike Armageddon, it lists the open cells anew before every shot, so each pick reflects what
// the previous shot did to the board.
void BarrageEffect::Execute(BattleEngine& engine, PlayerState& me, const BattleAction&) const {
    const int32_t shots = CardRules::Get(CardId::Barrage).magnitude;
    for (int32_t i = 0; i < shots && Running(engine); ++i) {
        const std::vector<Coord> open = EnemyBoard(engine, me).FireableCells();
        // The board can run out before the shots do; the remaining ones are dropped.
        if (open.empty()) break;
        CardShot(engine, me, engine.Rng().Pick(open));
    }
}

// Any open cell of the three will do, so the target itself may already have been shot. A target at
// x = 0 also yields x = -1, and it is left to CanFire to turn that cell away.
bool TorpedoEffect::Validate(const BattleEngine& engine, const PlayerState& me, const BattleAction& action,
                             std::string& reason) const {
    const Board& enemy = EnemyBoard(engine, me);
    for (int32_t dx = -1; dx <= 1; ++dx)
        if (enemy.CanFire(action.target + Coord{dx, 0})) return true;
    return Refuse(reason, "Pick a lane with open water");
}

// Blocked cells are skipped, not replaced, so a lane with one open cell gets one shot.
void TorpedoEffect::Execute(BattleEngine& engine, PlayerState& me, const BattleAction& action) const {
    for (int32_t dx = -1; dx <= 1 && Running(engine); ++dx) {
        const Coord cell = action.target + Coord{dx, 0};
        if (EnemyBoard(engine, me).CanFire(cell)) CardShot(engine, me, cell);
    }
}

// Cells returns an empty list for a target off the grid or a card without a shape; the loop then
// finds nothing and the card is refused.
bool PatternStrike::Validate(const BattleEngine& engine, const PlayerState& me, const BattleAction& action,
                             std::string& reason) const {
    const Board& enemy = EnemyBoard(engine, me);
    for (Coord c : StrikePattern::Cells(_id, action.target, enemy.Size()))
        if (enemy.CanFire(c)) return true;
    return Refuse(reason, "Choose an area with unmarked targets.");
}

// Follows the order of the pattern, which matters when the battle ends partway: the cells after
// the deciding shot are never fired at.
void PatternStrike::Execute(BattleEngine& engine, PlayerState& me, const BattleAction& action) const {
    for (Coord c : StrikePattern::Cells(_id, action.target, EnemyBoard(engine, me).Size())) {
        if (!Running(engine)) break;
        if (EnemyBoard(engine, me).CanFire(c)) CardShot(engine, me, c);
    }
}

// CanShift alone decides. The missing ship is handled first because both it and the message below
// need a real ship.
bool ShiftEffect::Validate(const BattleEngine&, const PlayerState& me, const BattleAction& action,
                           std::string& reason) const {
    const Ship* ship = me.Board.ShipAt(action.target);
    if (!ship) return Refuse(reason, "Select one of your ships");
    if (me.Board.CanShift(ship, action.arg)) return true;
    // Damage is only looked at here to pick the wording; any other failed shift is reported as a
    // blocked path.
    return Refuse(reason, ship->HasDamage() ? "Damaged ships cannot shift" : "Path is blocked");
}

// Raises an event with the old origin in coord, the new one in coord2 and the direction in value.
void ShiftEffect::Execute(BattleEngine& engine, PlayerState& me, const BattleAction& action) const {
    Ship* ship = me.Board.ShipAt(action.target);
    if (!ship) return;
    // Must be read before Shift, which changes the ship's Origin.
    const Coord from = ship->Origin;
    if (!me.Board.Shift(*ship, action.arg)) return;
    BattleEvent event = MakeEvent(BattleEventType::ShipShifted, me.Slot, from);
    event.ship = ship;
    event.coord2 = ship->Origin;
    event.value = action.arg;
    engine.Raise(event);
}

// The jam is a flag, not a counter, so a second Jammer would add nothing; it is refused while one
// is pending.
bool JammerEffect::Validate(const BattleEngine& engine, const PlayerState& me, const BattleAction&,
                            std::string& reason) const {
    if (engine.Opp(me.Slot).JamNextShot) return Refuse(reason, "Enemy is already jammed");
    return true;
}

// The flag goes on the opponent, while the event's slot names the player who used the card. Smoke
// follows the same convention.
void JammerEffect::Execute(BattleEngine& engine, PlayerState& me, const BattleAction&) const {
    engine.Opp(me.Slot).JamNextShot = true;
    engine.Raise(MakeEvent(BattleEventType::JammerApplied, me.Slot));
}

bool SmokeEffect::Validate(const BattleEngine& engine, const PlayerState& me, const BattleAction&,
                           std::string& reason) const {
    if (engine.Opp(me.Slot).SmokeTurns != 0) return Refuse(reason, "Smoke already deployed");
    return true;
}

// Assigns 1 instead of adding, which fits Validate's demand that no smoke is pending: turns never
// pile up.
void SmokeEffect::Execute(BattleEngine& engine, PlayerState& me, const BattleAction&) const {
    engine.Opp(me.Slot).SmokeTurns = 1;
    engine.Raise(MakeEvent(BattleEventType::SmokeApplied, me.Slot));
}

bool ShieldEffect::Validate(const BattleEngine&, const PlayerState& me, const BattleAction& action,
                            std::string& reason) const {
    if (!me.Board.CanShield(action.target)) return Refuse(reason, "Pick an undamaged, unshielded ship tile");
    return true;
}

// The event depends on ApplyShield succeeding, so no shield is announced that was not placed.
void ShieldEffect::Execute(BattleEngine& engine, PlayerState& me, const BattleAction& action) const {
    if (me.Board.ApplyShield(action.target))
        engine.Raise(MakeEvent(BattleEventType::ShieldApplied, me.Slot, action.target));
}

bool RepairEffect::Validate(const BattleEngine&, const PlayerState& me, const BattleAction& action,
                            std::string& reason) const {
    if (!me.Board.CanRepair(action.target))
        return Refuse(reason, "Pick a damaged tile on a ship that is still afloat");
    return true;
}

// Raises nothing when Repair declines, and attaches the ship so that the event's handler need not
// look it up.
void RepairEffect::Execute(BattleEngine& engine, PlayerState& me, const BattleAction& action) const {
    if (!me.Board.Repair(action.target)) return;
    BattleEvent event = MakeEvent(BattleEventType::ShipRepaired, me.Slot, action.target);
    event.ship = me.Board.ShipAt(action.target);
    engine.Raise(event);
}

bool MineEffect::Validate(const BattleEngine&, const PlayerState& me, const BattleAction& action,
                          std::string& reason) const {
    if (!me.Board.CanPlantMine(action.target)) return Refuse(reason, "Pick an empty, un-shot tile of your own waters");
    return true;
}

void MineEffect::Execute(BattleEngine& engine, PlayerState& me, const BattleAction& action) const {
    if (!me.Board.PlantMine(action.target, _kind)) return;
    BattleEvent event = MakeEvent(BattleEventType::MinePlanted, me.Slot, action.target);
    // Both mine cards share one event type; the kind travels as an integer in value and has to be
    // cast back to MineKind.
    event.value = static_cast<int32_t>(_kind);
    engine.Raise(event);
}

// Only the chosen tile has to be repairable; a second damaged segment is a bonus, not a condition.
bool PatchCrew::Validate(const BattleEngine&, const PlayerState& me, const BattleAction& action,
                         std::string& reason) const {
    if (!me.Board.CanRepair(action.target)) return Refuse(reason, "Select a burning tile on one of your ships.");
    return true;
}

// The target is mended first, so the search below cannot choose it again. With hits on segments 1
// and 3 and the target on 3, it repairs 3, finds nothing to do at 0, repairs 1 and stops.
void PatchCrew::Execute(BattleEngine& engine, PlayerState& me, const BattleAction& action) const {
    const Ship* ship = me.Board.ShipAt(action.target);
    // The null test comes first, so Repair is not even tried on a cell without a ship.
    if (!ship || !me.Board.Repair(action.target)) return;
    engine.Raise(MakeEvent(BattleEventType::ShipRepaired, me.Slot, action.target));
    // Searches from segment 0, not onward from the target; if nothing else is damaged the loop
    // ends without a second event.
    for (int32_t i = 0; i < ship->Size(); ++i) {
        const Coord cell = ship->CellAt(i);
        if (me.Board.Repair(cell)) {
            engine.Raise(MakeEvent(BattleEventType::ShipRepaired, me.Slot, cell));
            break;
        }
    }
}

}  // namespace keelwright

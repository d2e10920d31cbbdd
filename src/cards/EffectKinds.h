#pragma once

#include "cards/CardEffect.h"

namespace keelwright {

// The effect classes behind the registry (see CardEffects). Each Validate has its own refusal
// message; every card-driven shot goes through BattleEngine::ResolveShot without jamming.

// Radar and Sonar: count intact segments in a square of the card's magnitude; smoke blurs by +-1.
class ScanEffect final : public CardEffect {
public:
    explicit ScanEffect(CardId id) : _id(id) {}
    CardId Id() const override { return _id; }
    bool Validate(const BattleEngine&, const PlayerState&, const BattleAction&, std::string&) const override;
    void Execute(BattleEngine&, PlayerState&, const BattleAction&) const override;

private:
    CardId _id;
};

// Three shots at random fireable enemy cells.
class BarrageEffect final : public CardEffect {
public:
    CardId Id() const override { return CardId::Barrage; }
    bool Validate(const BattleEngine&, const PlayerState&, const BattleAction&, std::string&) const override;
    void Execute(BattleEngine&, PlayerState&, const BattleAction&) const override;
};

// Three cells of a row, left to right, centred on the target.
class TorpedoEffect final : public CardEffect {
public:
    CardId Id() const override { return CardId::Torpedo; }
    bool Validate(const BattleEngine&, const PlayerState&, const BattleAction&, std::string&) const override;
    void Execute(BattleEngine&, PlayerState&, const BattleAction&) const override;
};

// Tactical Shift: an undamaged own ship moves one cell (direction in the action's arg).
class ShiftEffect final : public CardEffect {
public:
    CardId Id() const override { return CardId::TacticalShift; }
    bool Validate(const BattleEngine&, const PlayerState&, const BattleAction&, std::string&) const override;
    void Execute(BattleEngine&, PlayerState&, const BattleAction&) const override;
};

// The enemy's next normal shot drifts.
class JammerEffect final : public CardEffect {
public:
    CardId Id() const override { return CardId::Jammer; }
    bool Validate(const BattleEngine&, const PlayerState&, const BattleAction&, std::string&) const override;
    void Execute(BattleEngine&, PlayerState&, const BattleAction&) const override;
};

// The enemy's next turn is smoked: blurred scans and a hidden square.
class SmokeEffect final : public CardEffect {
public:
    CardId Id() const override { return CardId::Smoke; }
    bool Validate(const BattleEngine&, const PlayerState&, const BattleAction&, std::string&) const override;
    void Execute(BattleEngine&, PlayerState&, const BattleAction&) const override;
};

// A shield on one undamaged own segment.
class ShieldEffect final : public CardEffect {
public:
    CardId Id() const override { return CardId::Shield; }
    bool Validate(const BattleEngine&, const PlayerState&, const BattleAction&, std::string&) const override;
    void Execute(BattleEngine&, PlayerState&, const BattleAction&) const override;
};

// Emergency Repair: one hit segment of a ship still afloat.
class RepairEffect final : public CardEffect {
public:
    CardId Id() const override { return CardId::Repair; }
    bool Validate(const BattleEngine&, const PlayerState&, const BattleAction&, std::string&) const override;
    void Execute(BattleEngine&, PlayerState&, const BattleAction&) const override;
};

// Sea Mine (stun) and Depth Mine (counter) on an empty own cell.
class MineEffect final : public CardEffect {
public:
    MineEffect(CardId id, MineKind kind) : _id(id), _kind(kind) {}
    CardId Id() const override { return _id; }
    bool Validate(const BattleEngine&, const PlayerState&, const BattleAction&, std::string&) const override;
    void Execute(BattleEngine&, PlayerState&, const BattleAction&) const override;

private:
    CardId _id;
    MineKind _kind;
};

// Airstrike, Burn the Ocean, Typhoon, Broadside and Chain Lightning: every fireable pattern cell.
class PatternStrike final : public CardEffect {
public:
    explicit PatternStrike(CardId id) : _id(id) {}
    CardId Id() const override { return _id; }
    bool Validate(const BattleEngine&, const PlayerState&, const BattleAction&, std::string&) const override;
    void Execute(BattleEngine&, PlayerState&, const BattleAction&) const override;

private:
    CardId _id;
};

// Repairs the target segment and the next hit segment of the same ship.
class PatchCrew final : public CardEffect {
public:
    CardId Id() const override { return CardId::PatchCrew; }
    bool Validate(const BattleEngine&, const PlayerState&, const BattleAction&, std::string&) const override;
    void Execute(BattleEngine&, PlayerState&, const BattleAction&) const override;
};

// Armageddon, Poseidon's Heal, Poseidon's Wrath, Pirate Ship and Ironclad.
class FleetSpecial final : public CardEffect {
public:
    explicit FleetSpecial(CardId id) : _id(id) {}
    CardId Id() const override { return _id; }
    bool Validate(const BattleEngine&, const PlayerState&, const BattleAction&, std::string&) const override;
    void Execute(BattleEngine&, PlayerState&, const BattleAction&) const override;

private:
    CardId _id;
};

}  // namespace keelwright

#include "ui/battle/BattleKit.h"

#include <cstdio>

#include "content/CardDef.h"
#include "content/ContentDatabase.h"
#include "core/EnumNames.h"
#include "gameplay/FleetRules.h"

namespace keelwright::battle {

Image* Plate(Node* p, const std::string& name, float x, float y, float w, float h, Color color) {
    return ScreenUI::Surface(p, name, x, y, w, h, color)->GetComponent<Image>();
}

const ShipDef* FindDef(const std::vector<ShipDef>& fleet, const std::string& id) {
    for (const ShipDef& d : fleet)
        if (d.id == id) return &d;
    if (id == FleetRules::Pirate.id) return &FleetRules::Pirate;
    return nullptr;
}

std::string Upper(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

std::string CellLabel(Coord c) {
    if (c.x < 0 || c.y < 0 || c.x > 25) return {};
    return std::string(1, static_cast<char>('A' + c.x)) + std::to_string(c.y + 1);
}

std::string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string CardName(CardId id) {
    const CardDef* def = ContentDatabase::Card(id);
    return def && !def->displayName.empty() ? def->displayName : std::string(EnumText(id));
}

Color CardAccent(CardId id) {
    const CardDef* def = ContentDatabase::Card(id);
    return def ? def->accent : Gold;
}

std::string ShortName(CardId id) {
    switch (id) {
        case CardId::TacticalShift: return "SHIFT";
        case CardId::Repair: return "REPAIR";
        case CardId::SeaMine: return "SEA MINE";
        case CardId::DepthMine: return "DEPTH MINE";
        case CardId::BurnOcean: return "BURN OCEAN";
        case CardId::PatchCrew: return "PATCH CREW";
        case CardId::PoseidonHeal: return "POSEIDON HEAL";
        case CardId::PoseidonWrath: return "POSEIDON WRATH";
        case CardId::PirateShip: return "PIRATE SHIP";
        case CardId::ChainLightning: return "CHAIN LIGHTNING";
        default: return Upper(std::string(EnumText(id)));
    }
}

std::string MatchTypeName(MatchType t) {
    switch (t) {
        case MatchType::Casual: return "CASUAL";
        case MatchType::Ranked: return "RANKED";
        case MatchType::Campaign: return "CAMPAIGN";
        case MatchType::Practice: return "PRACTICE";
    }
    return "PRACTICE";
}

std::string Replace(std::string s, const std::string& key, const std::string& value) {
    for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size()))
        s.replace(at, key.size(), value);
    return s;
}

}  // namespace keelwright::battle

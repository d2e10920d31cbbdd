#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "cards/CardRules.h"
#include "core/GameTypes.h"
#include "core/IconId.h"

namespace keelwright {

// The picture on a card: its glyph in a disc, or a picture of its own.
enum class CardPicture : uint8_t { Glyph, StrikePlane, Flame };

// The cells a strike card hits around its target (none: not a strike, no cinematic fly-over).
enum class StrikeShape : uint8_t {
    None,
    Column,     // the target's whole column
    Row,        // the target's whole row
    Square,     // the 2 × 2 square at the target, moved inside the board
    Cross,      // the target and its four neighbours
    Diagonals,  // the target and its four diagonal neighbours
};

// What the card's little preview board shows (CardPreview), drawn with the preview's icon where the
// shape takes one.
enum class PreviewShape : uint8_t {
    Strike,   // the strike pattern around the centre, crosshairs
    Scan,     // a magnitude × magnitude square at the centre, radar
    Scatter,  // magnitude scattered cells, flames
    Line,     // three cells across the centre
    Shift,    // a ship and the row it slides to
    Jam,      // the jammer and the shot it moves
    Smoke,    // the 4 × 4 smoke cloud
    Point,    // the centre cell
    Pair,     // two cells of one ship
    Heal,     // damaged cells over the fleet
};

// How the computer plays the card, and the scores it gives that play (Candidate scores). What each
// score means depends on the play:
//   Scan      first: when enemy ships are hit, second: otherwise, third: the Rookie's random scan
//   Barrage   first: at full energy, second: with two or more shots left, third: otherwise
//   Torpedo   first: with two or more shots left, second: otherwise
//   Shift     first
//   Jam, Smoke, Shield   first: with own ships damaged, second: two or more shots left, third: otherwise
//   Repair    first: a ship one hit from sinking, second: otherwise; the ship needs `need` hits
//   Mine      first: with two or more shots left, second: otherwise
//   Strike    first: when enemy ships are hit, second: otherwise
//   Doom, Reinforce, Armor   first
//   Heal      first, when the fleet has at least `need` hits
enum class BotPlay : uint8_t { Scan, Barrage, Torpedo, Shift, Jam, Smoke, Shield, Repair, Mine, Strike, Doom, Heal, Reinforce, Armor };

struct BotWeights {
    BotPlay play = BotPlay::Doom;
    float first = 0.0f, second = 0.0f, third = 0.0f;
    int32_t need = 0;
};

// Everything the game knows of one card, in one place: its rules, when a player gets it, how it is
// named, described, drawn and previewed, and how the computer plays it. A new card is one entry in
// this table plus its effect (CardEffects, and its animation in the battle's shot timeline).
// Names, texts, rarity, accent and prices are the defaults of the content catalogue, which packed
// content may override.
struct CardDescription {
    CardRule rule;
    std::string_view name;    // "Burn the Ocean"
    std::string_view label;   // the battle's short upper-case label, "BURN OCEAN"
    std::string_view text;    // the shop's description
    std::string_view effect;  // the card guide's sentence of what it does
    Rarity rarity = Rarity::Common;
    std::string_view accent;  // "#RRGGBB"
    int32_t coinPrice = 0;    // 0: no coin price of its own
    bool startsUnlocked = false;
    int32_t unlockLevel = 1;      // the player level that grants it
    std::string_view unlockHint;  // shown while not owned
    IconId glyph = IconId::Mine;
    CardPicture picture = CardPicture::Glyph;
    StrikeShape strike = StrikeShape::None;
    PreviewShape preview = PreviewShape::Point;
    IconId previewIcon = IconId::Crosshair;
    BotWeights bot;
};

class CardDescriptions {
public:
    // One per card, in CardId order.
    static const std::array<CardDescription, CardRules::CardCount>& All();
    // The description of a card; nullptr for a value that names no card.
    static const CardDescription* Find(CardId id);
};

}  // namespace keelwright

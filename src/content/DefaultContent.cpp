/*
 * Builds the built-in content catalogue and adds the later cards, skins, arenas and islands to any
 * catalogue that lacks them. Build fills the lists through small record makers that append one
 * record each, then hands the catalogue to the same Add functions that ContentDatabase applies to
 * loaded catalogues. Those functions look for known ids first, so a second run over a finished
 * catalogue adds nothing. Records refer to one another by id text, so an id has to be spelled the
 * same wherever it is used.
 */
#include "content/DefaultContent.h"

#include <algorithm>

#include "cards/CardDescriptions.h"

namespace keelwright {

namespace {

using R = Rarity;
using CT = CurrencyType;

// Null entries are skipped before the predicate runs, so predicates can take a plain reference. An
// empty list gives false.
template <class T, class Pred>
bool Any(const std::vector<std::shared_ptr<T>>& list, Pred pred) {
    return std::any_of(list.begin(), list.end(), [&](const std::shared_ptr<T>& r) { return r && pred(*r); });
}

bool HasCard(const ContentCatalog& c, CardId id) {
    return Any(c.cards, [id](const CardDef& card) { return card.id == id; });
}

// The cards from `first` to `last` the catalogue lacks, with their described defaults.
void AddCards(ContentCatalog& c, CardId first, CardId last) {
    // New cards are appended in the order of the descriptions, not in the order of their ids.
    for (const CardDescription& d : CardDescriptions::All()) {
        const CardId id = d.rule.id;
        // The range includes both ends and compares the enumerators' integer values, so an
        // enumerator inserted between two bounds joins that batch. A card already in the catalogue
        // keeps its own values, and since the list is searched again for each description, a
        // repeated id is added once.
        if (id < first || id > last || HasCard(c, id)) continue;
        DefaultContent::Card(c, id, std::string(d.name), std::string(d.text), d.rarity, d.accent, d.coinPrice,
                             d.startsUnlocked);
    }
}

// A layout is ten rows of ten characters, '.' or '#'. It is built on the first call and shared
// from then on; Node copies it into its record, so changing a record's layout does not touch this
// one.
const std::vector<std::string>& LayoutBlackwake() {
    static const std::vector<std::string> layout{
        "..........", "..#.......", "....##....", "..........", ".......#..",
        "..........", ".#......#.", ".......#..", "..........", "..........",
    };
    return layout;
}

// Seven '#' cells, as in the Blackwake layout, with a short vertical pair in column 5 of rows 3
// and 4, counting from 0.
const std::vector<std::string>& LayoutTrident() {
    static const std::vector<std::string> layout{
        "..........", "..........", ".#.....#..", ".....#....", ".....#....",
        "..........", "..#.......", "..#....#..", "..........", "..........",
    };
    return layout;
}

}  // namespace

// The sparsest of the layouts, with five '#' cells. Both Palm Cove nodes use it, so an edit here
// changes both battles.
const std::vector<std::string>& DefaultContent::LayoutLagoon() {
    static const std::vector<std::string> layout{
        "..........", "..........", "...#......", "..........", "......##..",
        "..........", "..#.......", "..........", "......#...", "..........",
    };
    return layout;
}

const std::vector<std::string>& DefaultContent::LayoutFrozen() {
    static const std::vector<std::string> layout{
        "..........", ".##.......", ".#.....#..", "..........", "....##....",
        "....##....", "..........", "..#.....#.", ".......##.", "..........",
    };
    return layout;
}

const std::vector<std::string>& DefaultContent::LayoutVolcano() {
    static const std::vector<std::string> layout{
        "..........", "..........", "...####...", "...####...", "....##....",
        "..........", "..........", ".#......#.", "..........", "..........",
    };
    return layout;
}

// Rows 1, 3, 5 and 7 hold three '#' cells each, alternating between columns 1, 4, 7 and columns 2,
// 5, 8; the rows between them stay empty.
const std::vector<std::string>& DefaultContent::LayoutRuins() {
    static const std::vector<std::string> layout{
        "..........", ".#..#..#..", "..........", "..#..#..#.", "..........",
        ".#..#..#..", "..........", "..#..#..#.", "..........", "..........",
    };
    return layout;
}

// Mirrored both left to right and top to bottom, so an edit in one corner needs the same edit in
// the other three to keep the symmetry.
const std::vector<std::string>& DefaultContent::LayoutStorm() {
    static const std::vector<std::string> layout{
        "#........#", "#........#", "..........", "....##....", "..........",
        "..........", "....##....", "..........", "#........#", "#........#",
    };
    return layout;
}

// Turned by half a turn, this layout maps onto itself: the '#' at row 0, column 0 pairs with the
// one at row 9, column 9, and row 3 read backwards is row 6.
const std::vector<std::string>& DefaultContent::LayoutNeon() {
    static const std::vector<std::string> layout{
        "#.........", ".#........", "..........", "....#..#..", "..........",
        "..........", "..#..#....", "..........", "........#.", ".........#",
    };
    return layout;
}

// ---- record makers ----

void DefaultContent::Card(ContentCatalog& c, CardId id, std::string name, std::string description, Rarity rarity,
                          std::string_view color, int32_t coinPrice, bool startsUnlocked) {
    // No check for an existing id is made here. AddCards does that beforehand; a second record
    // with the same id would stay in the list and replace the first in ContentDatabase's index.
    auto card = std::make_shared<CardDef>();
    card->id = id;
    card->displayName = std::move(name);
    card->description = std::move(description);
    card->rarity = rarity;
    card->accent = Color::FromHex(color);
    card->coinPrice = coinPrice;
    card->startsUnlocked = startsUnlocked;
    c.cards.push_back(std::move(card));
}

// The price is counted in the given currency, so the two belong together: 900 with Coins for
// pirate_fleet, but 150 with Gems for cyberpunk. The four colours come as "#RRGGBB" text in the
// order hull, deck, accent, glow; swapping two of them still compiles.
void DefaultContent::Skin(ContentCatalog& c, std::string id, std::string name, std::string description,
                          Rarity rarity, CurrencyType currency, int32_t price, bool owned, ShipStyle style, FxStyle fx,
                          std::string_view hull, std::string_view deck, std::string_view accent,
                          std::string_view glow) {
    auto skin = std::make_shared<ShipSkinDef>();
    skin->id = std::move(id);
    skin->displayName = std::move(name);
    skin->description = std::move(description);
    skin->rarity = rarity;
    skin->currency = currency;
    skin->price = price;
    skin->defaultOwned = owned;
    skin->style = style;
    skin->fx = fx;
    skin->hull = Color::FromHex(hull);
    skin->deck = Color::FromHex(deck);
    skin->accent = Color::FromHex(accent);
    skin->glow = Color::FromHex(glow);
    c.skins.push_back(std::move(skin));
}

void DefaultContent::Arena(ContentCatalog& c, std::string id, std::string name, std::string description,
                           Rarity rarity, CurrencyType currency, int32_t price, bool owned, ArenaTheme theme,
                           std::string_view skyTop, std::string_view waterTop, std::string_view waterBottom,
                           std::string_view accent) {
    auto arena = std::make_shared<ArenaDef>();
    arena->id = std::move(id);
    arena->displayName = std::move(name);
    arena->description = std::move(description);
    arena->rarity = rarity;
    arena->currency = currency;
    arena->price = price;
    arena->defaultOwned = owned;
    arena->theme = theme;
    arena->skyTop = Color::FromHex(skyTop);
    arena->waterTop = Color::FromHex(waterTop);
    arena->waterBottom = Color::FromHex(waterBottom);
    arena->accent = Color::FromHex(accent);
    // The board colours are derived from the theme instead of being passed in. A theme not named
    // here gets the brighter set, so a new dark theme has to be added to this test.
    const bool dark = theme == ArenaTheme::Volcanic || theme == ArenaTheme::Storm || theme == ArenaTheme::Neon;
    if (dark) {
        // Dark water gets fainter white and stronger black. For example, storm_cove has grid lines
        // at alpha 0.16, while lagoon has them at 0.28.
        arena->cellLight = {1.0f, 1.0f, 1.0f, 0.07f};
        arena->cellDark = {0.0f, 0.0f, 0.0f, 0.25f};
        arena->gridLine = {1.0f, 1.0f, 1.0f, 0.16f};
    } else {
        arena->cellLight = {1.0f, 1.0f, 1.0f, 0.16f};
        arena->cellDark = {0.0f, 0.1f, 0.3f, 0.12f};
        arena->gridLine = {1.0f, 1.0f, 1.0f, 0.28f};
    }
    c.arenas.push_back(std::move(arena));
}

void DefaultContent::Emote(ContentCatalog& c, std::string id, std::string name, std::string bubble, EmoteFace face,
                           Rarity rarity, int32_t price, bool owned) {
    auto emote = std::make_shared<EmoteDef>();
    emote->id = std::move(id);
    emote->displayName = std::move(name);
    emote->bubbleText = std::move(bubble);
    emote->face = face;
    emote->rarity = rarity;
    // There is no currency parameter, so an emote's price is a number of coins.
    emote->currency = CurrencyType::Coins;
    emote->price = price;
    emote->defaultOwned = owned;
    c.emotes.push_back(std::move(emote));
}

// The numbers run in the order seconds, coin range, gem range, cosmetic chance, card chance. They
// are stored as given, so the caller passes each minimum before its maximum and each chance as a
// fraction, such as 0.15f for 15 percent.
void DefaultContent::Chest(ContentCatalog& c, std::string id, std::string name, Rarity rarity, int32_t unlockSeconds,
                           int32_t coinMin, int32_t coinMax, int32_t gemMin, int32_t gemMax, float cosmeticChance,
                           float cardChance, std::string_view tint) {
    auto chest = std::make_shared<ChestDef>();
    chest->id = std::move(id);
    chest->displayName = std::move(name);
    chest->rarity = rarity;
    chest->unlockSeconds = unlockSeconds;
    chest->coinMin = coinMin;
    chest->coinMax = coinMax;
    chest->gemMin = gemMin;
    chest->gemMax = gemMax;
    chest->cosmeticChance = cosmeticChance;
    chest->cardChance = cardChance;
    chest->tint = Color::FromHex(tint);
    c.chests.push_back(std::move(chest));
}

// A bundle trades gems for coins: priceGems is what it costs and grantCoins what it gives. An
// empty badge means that there is no badge text.
void DefaultContent::Bundle(ContentCatalog& c, std::string id, std::string name, int32_t grantCoins,
                            int32_t priceGems, std::string badge, std::string_view tint) {
    auto bundle = std::make_shared<GemBundleDef>();
    bundle->id = std::move(id);
    bundle->displayName = std::move(name);
    bundle->grantCoins = grantCoins;
    bundle->priceGems = priceGems;
    bundle->badge = std::move(badge);
    bundle->tint = Color::FromHex(tint);
    c.bundles.push_back(std::move(bundle));
}

// The nodes are taken by value, so they must be complete before this call; later changes to the
// caller's copies do not reach the island. The arenaId is stored without a lookup and has to match
// the id of an arena in the catalogue.
void DefaultContent::Island(ContentCatalog& c, std::string id, std::string name, std::string description,
                            ArenaTheme theme, std::string arenaId, float mapX, float mapY, std::string_view tint,
                            std::vector<CampaignNodeDef> nodes) {
    auto island = std::make_shared<IslandDef>();
    island->id = std::move(id);
    island->displayName = std::move(name);
    island->description = std::move(description);
    island->theme = theme;
    island->arenaId = std::move(arenaId);
    island->mapPos = {mapX, mapY};
    island->tint = Color::FromHex(tint);
    island->nodes = std::move(nodes);
    c.islands.push_back(std::move(island));
}

// Sets what the battles have in common and derives the fleet size flag and the rewards from the
// boss flag. Mines, energy, turn time, special card and unlock are not set here and keep the
// record's own initial values until the caller changes them.
CampaignNodeDef DefaultContent::Node(std::string id, std::string captain, std::string title, std::string briefing,
                                     std::string taunt, std::string defeatLine, bool boss, BotDifficulty difficulty,
                                     GameMode mode, const std::vector<std::string>& layout, std::string colorHex,
                                     std::string botSkinId) {
    CampaignNodeDef node;
    node.id = std::move(id);
    node.captainName = std::move(captain);
    node.title = std::move(title);
    node.briefing = std::move(briefing);
    node.taunt = std::move(taunt);
    node.defeatLine = std::move(defeatLine);
    node.isBoss = boss;
    node.extendedFleet = boss;
    node.difficulty = difficulty;
    node.mode = mode;
    node.layout = layout;
    // Kept as text, unlike the colours of the other records, which are parsed into Color values.
    node.colorHex = std::move(colorHex);
    node.botSkinId = std::move(botSkinId);
    // Starting values only: a boss gives 220 coins, 10 gems and 120 XP, other nodes 90, 0 and 60.
    // Reward or a direct assignment can replace them afterwards.
    node.rewardCoins = boss ? 220 : 90;
    node.rewardGems = boss ? 10 : 0;
    node.rewardXp = boss ? 120 : 60;
    return node;
}

// Sets the unlock and replaces all three reward amounts from Node, so it has to run after it. For
// a card the id is the enumerator's name, such as "PirateShip"; for a skin or arena it is the
// record's id.
void DefaultContent::Reward(CampaignNodeDef& node, CosmeticKind kind, std::string id, int32_t coins, int32_t gems) {
    node.hasUnlock = true;
    node.unlockKind = kind;
    node.unlockId = std::move(id);
    node.rewardCoins = coins;
    node.rewardGems = gems;
    // Integer division drops the half: 425 coins give 212 XP.
    node.rewardXp = coins / 2;
}

namespace {

// Sets the unlock alone and leaves the amounts from Node in place, so palm_2 still gives 220
// coins, 10 gems and 120 XP. Use Reward where the amounts should change too.
void SetUnlock(CampaignNodeDef& node, CosmeticKind kind, std::string id) {
    node.hasUnlock = true;
    node.unlockKind = kind;
    node.unlockId = std::move(id);
}

}  // namespace

// ---- the catalogue ----

ContentCatalog DefaultContent::Build() {
    using D = DefaultContent;
    ContentCatalog c;

    // Cards enter in three batches: this range, the new tactics below, and the expansion's range
    // at the end of Build. The order of the calls is the order of the batches in the list.
    AddCards(c, CardId::Radar, CardId::DepthMine);
    AddNewTactics(c);

    // Must stay the first skin, because ContentDatabase::Skin answers with the first record when
    // an id is unknown. It is also the one skin here that is owned from the start, at price 0.
    Skin(c, "classic_navy", "Classic Navy", "Battle-proven grey steel.", R::Common, CT::Coins, 0, true,
         ShipStyle::Navy, FxStyle::Standard, "#7C8A9C", "#C7D2DF", "#2F6DB5", "#FFFFFF");
    Skin(c, "pirate_fleet", "Pirate Fleet", "Black sails, golden cannons, coin-splash hits.", R::Rare, CT::Coins, 900,
         false, ShipStyle::Pirate, FxStyle::Gold, "#6B3F22", "#B07A45", "#F2C23A", "#FFE08A");
    Skin(c, "cyberpunk", "Cyberpunk", "Neon hulls. Hits glitch the sea.", R::Epic, CT::Gems, 150, false,
         ShipStyle::Cyber, FxStyle::Glitch, "#1B1F3B", "#2D3670", "#19F0FF", "#FF3DCB");
    Skin(c, "magma", "Magma Volcano", "Forged in lava. Sinks erupt in fire.", R::Epic, CT::Coins, 2500, false,
         ShipStyle::Magma, FxStyle::Lava, "#2B1A1A", "#4F2B22", "#FF6A1A", "#FFC23A");
    Skin(c, "ghost_fleet", "Ghost Fleet", "Spectral ships that dissolve into wisps.", R::Legendary, CT::Gems, 300,
         false, ShipStyle::Ghost, FxStyle::Wisp, "#9CC9C6", "#E8F7F4", "#7DF0D8", "#B8FFF0");

    // First for the same reason: an unknown arena id resolves to this one, which every player owns
    // by default.
    Arena(c, "lagoon", "Tropical Lagoon", "Turquoise shallows and palm-fringed islets.", R::Common, CT::Coins, 0, true,
          ArenaTheme::Lagoon, "#7FE8FF", "#35D0E0", "#0F7FB8", "#FFD34D");
    Arena(c, "frozen_sea", "Frozen Sea", "Drifting ice floes under the aurora.", R::Rare, CT::Coins, 700, false,
          ArenaTheme::Frozen, "#D8F4FF", "#9BDDF5", "#3E86C4", "#FFFFFF");
    Arena(c, "volcanic", "Volcanic Island", "A smouldering caldera in black water.", R::Rare, CT::Coins, 900, false,
          ArenaTheme::Volcanic, "#7A2A2A", "#4A2A3A", "#150A18", "#FF6A1A");
    Arena(c, "sunken_ruins", "Sunken Ruins", "Ancient pillars glowing beneath the waves.", R::Epic, CT::Gems, 90,
          false, ArenaTheme::Ruins, "#5FE0C8", "#27B5A0", "#0A3A55", "#9AF0C8");
    Arena(c, "storm_cove", "Storm Cove", "Pirate reefs in a roaring gale.", R::Rare, CT::Coins, 1200, false,
          ArenaTheme::Storm, "#6A8099", "#4D6A86", "#16222F", "#E8C26A");
    Arena(c, "neon_harbor", "Neon Harbor", "A synthwave harbor at midnight.", R::Legendary, CT::Gems, 220, false,
          ArenaTheme::Neon, "#4B2B9B", "#2B1B6B", "#07071F", "#FF3DCB");

    // The first four emotes are free and owned from the start; the other four cost 150 to 250
    // coins. Order carries less weight here, since an unknown emote id gives nullptr and not the
    // first record.
    Emote(c, "gg", "Good Game", "GG!", EmoteFace::Gg, R::Common, 0, true);
    Emote(c, "nice", "Nice Shot", "Nice shot!", EmoteFace::Nice, R::Common, 0, true);
    Emote(c, "oops", "Oops", "Oops!", EmoteFace::Oops, R::Common, 0, true);
    Emote(c, "wow", "Wow", "Wow!", EmoteFace::Wow, R::Common, 0, true);
    Emote(c, "laugh", "Laugh", "Haha!", EmoteFace::Laugh, R::Rare, 200, false);
    Emote(c, "cool", "Cool", "Too easy.", EmoteFace::Cool, R::Rare, 250, false);
    Emote(c, "angry", "Angry", "Grrr!", EmoteFace::Angry, R::Rare, 150, false);
    Emote(c, "cry", "Cry", "Nooo!", EmoteFace::Cry, R::Rare, 150, false);

    // Opens after 180 seconds, or 3 minutes, with 40 to 100 coins and no gems; silver takes 30
    // minutes and golden 2 hours. As the first chest it is also the answer to an unknown chest id.
    Chest(c, "wooden", "Wooden Chest", R::Common, 180, 40, 100, 0, 0, 0.15f, 0.10f, "#B07A45");
    Chest(c, "silver", "Silver Chest", R::Rare, 1800, 100, 240, 0, 5, 0.30f, 0.20f, "#BFC9D6");
    Chest(c, "golden", "Golden Chest", R::Epic, 7200, 220, 520, 3, 15, 0.55f, 0.35f, "#F2C23A");

    // Larger bundles give more per gem: 1000 / 40 is 25 coins, 3000 / 100 is 30 and 8500 / 250 is
    // 34. Keep that rising when prices change.
    Bundle(c, "coins_s", "Handful of Coins", 1000, 40, "", "#F2C23A");
    Bundle(c, "coins_m", "Bag of Coins", 3000, 100, "POPULAR", "#F2A33A");
    Bundle(c, "coins_l", "Crate of Coins", 8500, 250, "+20%", "#FF8A3A");

    using BD = BotDifficulty;
    using GM = GameMode;
    using CK = CosmeticKind;

    // Palm Cove
    auto palm1 = D::Node("palm_1", "Captain Pip", "The Cabin Boy",
                         "A cheerful rookie guarding the cove. Learn the ropes of shot-calling.",
                         "Arr, I just learned to sail yesterday!", "Beginner's luck... mine!", false, BD::Rookie,
                         GM::Classic, LayoutLagoon(), "#5FD068", "classic_navy");
    auto palm2 = D::Node("palm_2", "Commodore Coco", "Boss: Coconut Commodore",
                         "The cove's big boss brings an extra gunboat to the party.", "Nobody sinks my coconut fleet!",
                         "My coconuts... cracked!", true, BD::Skipper, GM::Classic, LayoutLagoon(), "#F2A33A",
                         "pirate_fleet");
    // The unlock is set on the local node before Island copies it; the other way round, the
    // island's node would have none.
    SetUnlock(palm2, CK::Card, "Smoke");
    Island(c, "palm_cove", "Palm Cove", "A sunny starter archipelago.", ArenaTheme::Lagoon, "lagoon", 0.28f, 0.10f,
           "#6CE0A0", {palm1, palm2});

    // Frostbite Fjord
    auto fjord1 = D::Node("fjord_1", "Frostbeard", "The Ice Captain",
                          "Cards come online here. Radar the floes and strike first.",
                          "My beard is frozen, my aim is not.", "Thawed out...", false, BD::Skipper, GM::Extreme,
                          LayoutFrozen(), "#8AD8FF", "classic_navy");
    auto fjord2 = D::Node("fjord_2", "Ice Queen Nyra", "Boss: The Ice Queen",
                          "Hidden mines lurk under the ice. Mind your step.", "Winter has come for your fleet.",
                          "Impossible... I melt!", true, BD::Skipper, GM::Extreme, LayoutFrozen(), "#B8F0FF",
                          "ghost_fleet");
    // These numbers go beyond what Node sets and back up the briefing, which speaks of hidden
    // mines. Change text and values together.
    fjord2.enemyMines = 2;
    fjord2.enemyBonusEnergy = 1;
    // The unlocked arena is the one this island is fought in, and the id matches the Arena record
    // made above.
    SetUnlock(fjord2, CK::Arena, "frozen_sea");
    Island(c, "frostbite_fjord", "Frostbite Fjord", "Glacial waters, razor-sharp wits.", ArenaTheme::Frozen,
           "frozen_sea", 0.72f, 0.24f, "#BFEFFF", {fjord1, fjord2});

    // Ember Atoll
    auto ember1 = D::Node("ember_1", "Magma Mara", "The Lava Duelist",
                          "She plants mines like candy. Scout before you shoot.", "Feel the heat!", "I'm burnt out...",
                          false, BD::Skipper, GM::Extreme, LayoutVolcano(), "#FF8A3A", "magma");
    ember1.enemyMines = 2;
    auto ember2 = D::Node("ember_2", "Lord Cinder", "Boss: Lord Cinder",
                          "A veteran who needs no cards. Pure precision under a volcano's shadow.",
                          "Calculated. Inevitable.", "Extinguished.", true, BD::Admiral, GM::Classic, LayoutVolcano(),
                          "#FF5A1F", "magma");
    // The boss sails with the skin it unlocks: "magma" is both its botSkinId and the unlock id, so
    // renaming the skin means changing both, and ember_1's botSkinId as well.
    SetUnlock(ember2, CK::Skin, "magma");
    Island(c, "ember_atoll", "Ember Atoll", "Rumbling volcano, rumbling guns.", ArenaTheme::Volcanic, "volcanic",
           0.30f, 0.38f, "#FF9A5A", {ember1, ember2});

    // Sunken Ruins
    auto ruins1 = D::Node("ruins_1", "Dr. Abyss", "The Deep Scholar",
                          "Ancient pillars break up the board. He starts with less energy but better aim.",
                          "Knowledge is power. Power is torpedoes.", "A fascinating defeat.", false, BD::Admiral,
                          GM::Extreme, LayoutRuins(), "#4AE0C8", "ghost_fleet");
    auto ruins2 = D::Node("ruins_2", "Abyssal Oracle", "Boss: The Oracle",
                          "The Oracle foresees your moves. Three mines guard her fleet.", "I have seen your defeat.",
                          "The prophecy... was wrong?", true, BD::Admiral, GM::Extreme, LayoutRuins(), "#9AF0C8",
                          "ghost_fleet");
    // The briefing names three mines, so this count has to stay in step with it.
    ruins2.enemyMines = 3;
    ruins2.enemyBonusEnergy = 1;
    SetUnlock(ruins2, CK::Arena, "sunken_ruins");
    Island(c, "sunken_ruins", "Sunken Ruins", "Temples beneath the tide.", ArenaTheme::Ruins, "sunken_ruins", 0.68f,
           0.52f, "#7AF0D0", {ruins1, ruins2});

    // Storm Cove
    auto storm1 = D::Node("storm_1", "Salty Jack", "The Gale Gunner",
                          "Fast turns, faster gunfire. You only get 12 seconds.", "No time to blink, matey!",
                          "Shiver me timbers!", false, BD::Admiral, GM::Classic, LayoutStorm(), "#E8C26A",
                          "pirate_fleet");
    // The briefing promises 12 seconds, so the two must agree. Apart from this node and neon_2,
    // nodes keep the record's own turn time.
    storm1.turnSeconds = 12.0f;
    auto storm2 = D::Node("storm_2", "Black Barnacle", "Boss: Black Barnacle",
                          "The terror of the cove. Cards, mines and a bonus gunboat.", "Davy Jones sends his regards!",
                          "Yarr... the sea claims me.", true, BD::Admiral, GM::Extreme, LayoutStorm(), "#FFB43A",
                          "pirate_fleet");
    storm2.enemyMines = 2;
    storm2.enemyBonusEnergy = 1;
    SetUnlock(storm2, CK::Skin, "pirate_fleet");
    Island(c, "storm_cove", "Storm Cove", "Reefs, rain and ruthless pirates.", ArenaTheme::Storm, "storm_cove", 0.30f,
           0.66f, "#C8D4E0", {storm1, storm2});

    // Neon Harbor
    auto neon1 = D::Node("neon_1", "Cipher", "The Glitch Hacker",
                         "Everything is turn-based... until it isn't. Cipher starts with extra energy.",
                         "Your fleet is already compromised.", "Connection lost...", false, BD::Admiral, GM::Extreme,
                         LayoutNeon(), "#29F0FF", "cyberpunk");
    neon1.enemyBonusEnergy = 1;
    auto neon2 = D::Node("neon_2", "Admiral Vex", "Final Boss: Admiral Vex",
                         "The final showdown. Fast turns, hidden mines, bonus energy, bonus gunboat. Good luck, "
                         "Captain.",
                         "Welcome to the grid, Captain.", "System shutdown... You are the new Admiral.", true,
                         BD::Admiral, GM::Extreme, LayoutNeon(), "#FF3DCB", "cyberpunk");
    neon2.enemyMines = 3;
    neon2.enemyBonusEnergy = 2;
    neon2.turnSeconds = 15.0f;
    // Set by hand because SetUnlock leaves amounts alone; these replace the boss values of 220, 10
    // and 120.
    neon2.rewardCoins = 500;
    neon2.rewardGems = 50;
    neon2.rewardXp = 250;
    SetUnlock(neon2, CK::Skin, "ghost_fleet");
    Island(c, "neon_harbor", "Neon Harbor", "The final frontier of the fleet.", ArenaTheme::Neon, "neon_harbor", 0.70f,
           0.82f, "#FF7AE0", {neon1, neon2});

    // Runs last so that the base records keep the front of each list, where the fallback records
    // are taken from.
    AddExpansion(c);
    return c;
}

// Called by Build and again by ContentDatabase for whichever catalogue it puts to use, so a loaded
// catalogue that lacks these cards gains them. After Build the second call finds them all and adds
// nothing.
void DefaultContent::AddNewTactics(ContentCatalog& c) { AddCards(c, CardId::Airstrike, CardId::PatchCrew); }

// Cards, skins, arenas and campaign are each tested separately, so a catalogue that has some of
// these parts receives only the others.
void DefaultContent::AddExpansion(ContentCatalog& c) {
    AddCards(c, CardId::Broadside, CardId::Ironclad);

    // One id stands for the pair: if "blackwake" is present, neither skin is added.
    if (!Any(c.skins, [](const ShipSkinDef& s) { return s.id == "blackwake"; })) {
        Skin(c, "blackwake", "Blackwake Corsairs", "Obsidian hulls and brass fittings.", R::Legendary, CT::Coins, 1850,
             false, ShipStyle::Pirate, FxStyle::Gold, "#181925", "#373043", "#FFC369", "#FCE0A1");
        Skin(c, "trident_guard", "Trident Guard", "Jade plating under a sea-green glow.", R::Epic, CT::Gems, 120, false,
             ShipStyle::Ghost, FxStyle::Wisp, "#145451", "#63A99F", "#BAF6C4", "#B8FFED");
    }

    if (!Any(c.arenas, [](const ArenaDef& a) { return a.id == "sapphire_pass"; })) {
        // Remembers where the new arenas begin. After Build's six, first is 6 and the loop below
        // marks entries 6 to 9, leaving the earlier arenas as they were.
        const size_t first = c.arenas.size();
        Arena(c, "sapphire_pass", "Sapphire Passage", "Blue ridges shelter the outside lanes.", R::Rare, CT::Coins, 760,
              false, ArenaTheme::Frozen, "#233B7A", "#298CDD", "#142366", "#B1E7FF");
        Arena(c, "cinder_rift", "Cinder Rift", "An ember-lit fleet chart with a narrow middle.", R::Epic, CT::Gems, 95,
              false, ArenaTheme::Volcanic, "#66403D", "#702F42", "#211629", "#FF9878");
        Arena(c, "blackwake_bay", "Blackwake Bay", "Amber currents surround the hidden corsair harbor.", R::Epic,
              CT::Coins, 1350, false, ArenaTheme::Storm, "#744924", "#574739", "#201D38", "#FFD489");
        Arena(c, "trident_deep", "Trident Deep", "Green light moves over submerged stone.", R::Legendary, CT::Gems, 150,
              false, ArenaTheme::Ruins, "#165E57", "#2D956F", "#10383E", "#A2FFC3");
        // No null check is needed, since these entries were just created by Arena.
        for (size_t i = first; i < c.arenas.size(); ++i) c.arenas[i]->tintArtwork = true;
    }

    // Comes after the skins and arenas because the campaign's nodes and islands name them by id.
    AddCampaign(c);
}

void DefaultContent::AddCampaign(ContentCatalog& c) {
    // The first island stands for both: when it is present, the whole campaign addition is
    // skipped.
    if (Any(c.islands, [](const IslandDef& i) { return i.id == "blackwake_reach"; })) return;
    using D = DefaultContent;
    using BD = BotDifficulty;
    using GM = GameMode;
    using CK = CosmeticKind;

    auto blackwake1 = D::Node("blackwake_1", "Captain Sable", "The Stolen Flagship",
                              "A corsair flotilla has your relief supplies. Catch its armored reinforcement while your "
                              "ships can still fight.",
                              "Raise the black sail!", "The supplies are yours.", false, BD::Skipper, GM::Extreme,
                              LayoutBlackwake(), "#FFD37A", "blackwake");
    // The special card of this battle is also its prize: specialCard holds the enumerator, while
    // Reward takes the same name as text.
    blackwake1.enemyBonusEnergy = 7;
    blackwake1.specialCard = CardId::PirateShip;
    // Although this is not a boss node, it gives 350 coins, 12 gems and 350 / 2 = 175 XP instead
    // of 90, 0 and 60.
    D::Reward(blackwake1, CK::Card, "PirateShip", 350, 12);
    auto blackwake2 = D::Node("blackwake_2", "Commodore Flint", "Crossing Blackwake",
                              "Mines guard the sheltered lanes. Flint can clear a full row once his strike plane "
                              "arrives.",
                              "You won't leave the bay.", "Blackwake answers to you.", true, BD::Admiral, GM::Extreme,
                              LayoutBlackwake(), "#FBBE63", "blackwake");
    blackwake2.enemyMines = 3;
    blackwake2.specialCard = CardId::Broadside;
    // Replaces the boss amounts with 600 coins, 25 gems and 300 XP, and unlocks the skin both
    // Blackwake captains use.
    D::Reward(blackwake2, CK::Skin, "blackwake", 600, 25);
    // The map position is a pair of fractions, and y grows from island to island, from 0.10 for
    // the first to 0.92 for the last; a new island at the end has little room left below 1.
    Island(c, "blackwake_reach", "Blackwake Reach", "Corsair ships in a sheltered amber channel.", ArenaTheme::Storm,
           "blackwake_bay", 0.27f, 0.88f, "#FDC06A", {blackwake1, blackwake2});

    auto trident1 = D::Node("trident_1", "Oracle Maris", "Beneath the Temple",
                            "Maris repairs her whole fleet. Sink vulnerable ships before the next tide restores them.",
                            "The deep remembers.", "You broke the spell.", false, BD::Admiral, GM::Extreme,
                            LayoutTrident(), "#94FFD6", "trident_guard");
    // The extra energy and the healing card belong to the briefing's promise that Maris repairs
    // her fleet, so keep the three together.
    trident1.enemyBonusEnergy = 8;
    trident1.specialCard = CardId::PoseidonHeal;
    D::Reward(trident1, CK::Card, "PoseidonHeal", 425, 20);
    auto trident2 = D::Node("trident_2", "The Drowned Admiral", "The Last Tide",
                            "You begin with extra energy. The Admiral has one more ship and can call down a meteor "
                            "shower.",
                            "The sky falls tonight.", "The sea is yours, Captain.", true, BD::Admiral, GM::Extreme,
                            LayoutTrident(), "#BB99FF", "trident_guard");
    trident2.enemyMines = 2;
    trident2.enemyBonusEnergy = 4;
    // The one node that sets the player's own starting energy, as its briefing announces;
    // enemyBonusEnergy above applies to the other side.
    trident2.playerStartEnergy = 9;
    trident2.specialCard = CardId::Armageddon;
    // Gives 850 coins, 45 gems and 425 XP, the largest coin and XP reward of the campaign, and
    // unlocks the arena this island uses.
    D::Reward(trident2, CK::Arena, "trident_deep", 850, 45);
    Island(c, "trident_trench", "Trident Trench", "The last trial of the island campaign.", ArenaTheme::Ruins,
           "trident_deep", 0.76f, 0.92f, "#93FFD6", {trident1, trident2});
}

}  // namespace keelwright

/*
 * Builds the profiles of computer opponents, either matched to a trophy count or for a given name
 * and strength. Both ways settle the strength first, then derive think times and emote chance from
 * it and draw a deck. All randomness comes from the caller's generator, so adding, removing or
 * moving a draw changes the opponents a given seed yields.
 */
#include "ai/BotRoster.h"

#include <algorithm>

#include "core/GameConstants.h"

namespace keelwright {

const std::array<std::string_view, 18> BotRoster::Names{
    "Captain Barnacle", "Salty Sam",     "Admiral Nelly",  "Mister Mariner", "Kraken Kate",    "Old Man Brine",
    "Skipper Skye",     "Davy Jones Jr", "Lady Tidewater", "Commodore Cod",  "Anchor Andy",    "Wave Rider Rex",
    "Bosun Bea",        "Pearl Hunter",  "Iron Ingrid",    "Cannonball Carl", "Storm Chaser Sol", "Reef Runner"};

const std::array<std::string_view, 6> BotRoster::Colors{"#E85D5D", "#F2A33A", "#5DD0E8",
                                                        "#9B6BFF", "#5FD068", "#FF6FB5"};

namespace {

template <class T, size_t N>
T PickFrom(const std::array<T, N>& table, Rng& rng) {
    // The views copied here point at string literals, so the picked one stays valid after the
    // temporary vector is gone.
    return rng.Pick(std::vector<T>(table.begin(), table.end()));
}

}  // namespace

BotProfile BotRoster::ForTrophies(int32_t trophies, Rng& rng, GameMode /*mode*/) {
    BotProfile profile;
    profile.name = std::string(PickFrom(Names, rng));
    // The shown trophies are shifted but kept at 0 or above: 20 with a shift of -45 gives 0. The
    // strength below still goes by the unshifted argument.
    profile.trophies = std::max(0, trophies + rng.Range(-60, 61));
    if (trophies >= 1400)
        profile.difficulty = BotDifficulty::Admiral;
    else if (trophies >= 450)
        profile.difficulty = BotDifficulty::Skipper;
    else
        profile.difficulty = BotDifficulty::Rookie;
    // Chance is asked only from 300 to 449 trophies, so the number of draws depends on the
    // argument.
    if (trophies >= 300 && trophies < 450 && rng.Chance(0.4f)) profile.difficulty = BotDifficulty::Skipper;
    ApplyDifficultyTuning(profile, rng);
    profile.deck = RandomDeck(rng, profile.difficulty);
    profile.colorHex = std::string(PickFrom(Colors, rng));
    return profile;
}

BotProfile BotRoster::Make(std::string name, BotDifficulty difficulty, Rng& rng, std::string skinId,
                           std::string colorHex) {
    BotProfile profile;
    profile.name = std::move(name);
    profile.difficulty = difficulty;
    profile.skinId = std::move(skinId);
    profile.colorHex = std::move(colorHex);
    ApplyDifficultyTuning(profile, rng);
    profile.deck = RandomDeck(rng, difficulty);
    return profile;
}

void BotRoster::ApplyDifficultyTuning(BotProfile& profile, Rng& /*rng*/) {
    switch (profile.difficulty) {
        case BotDifficulty::Rookie:
            profile.thinkMin = 0.8f, profile.thinkMax = 2.0f, profile.emoteChance = 0.25f;
            break;
        case BotDifficulty::Admiral:
            profile.thinkMin = 0.6f, profile.thinkMax = 1.4f, profile.emoteChance = 0.15f;
            break;
        case BotDifficulty::Skipper:
        default:
            profile.thinkMin = 0.7f, profile.thinkMax = 1.7f, profile.emoteChance = 0.20f;
            break;
    }
}

std::vector<CardId> BotRoster::RandomDeck(Rng& rng, BotDifficulty /*difficulty*/) {
    std::vector<CardId> pool;
    for (const CardRule& rule : CardRules::All())
        if (!CardRules::IsExpansion(rule.id)) pool.push_back(rule.id);
    rng.Shuffle(pool);
    std::vector<CardId> deck;
    deck.push_back(rng.Chance(0.5f) ? CardId::Radar : CardId::Sonar);
    deck.push_back(rng.Chance(0.5f) ? CardId::Shield : CardId::Repair);
    // The pool still holds the two cards chosen above, so they are skipped here. With Radar and
    // Shield in place and a deck size of 8, the first six other cards follow; a small pool gives a
    // shorter deck.
    for (CardId card : pool) {
        if (deck.size() >= static_cast<size_t>(GameConstants::DeckSize)) break;
        if (std::find(deck.begin(), deck.end(), card) == deck.end()) deck.push_back(card);
    }
    return deck;
}

}  // namespace keelwright

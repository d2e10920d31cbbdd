#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Json.h"

namespace keelwright {

// Wins with one ship skin.
struct SkinMastery {
    std::string id;
    int32_t wins = 0;
    bool gilded = false;
};

// Best stars on one campaign node.
struct CampaignNodeSave {
    std::string nodeId;
    int32_t stars = 0;
};

// One chest slot; unlockStartUtcTicks 0 = not started.
struct ChestSlotSave {
    std::string chestId;
    int64_t unlockStartUtcTicks = 0;
};

// The whole player profile, stored as one JSON object whose keys are the field names, in order.
struct SaveData {
    // Balances, trophies and counters never exceed this on load or through the profile services.
    static constexpr int32_t MaxAmount = 999'999'999;
    static constexpr int32_t MaxLevel = 1000;
    static constexpr int32_t MaxEquippedEmotes = 6;
    // DateTime's largest tick count (9999-12-31T23:59:59.9999999).
    static constexpr int64_t MaxTicks = 3'155'378'975'999'999'999LL;

    int32_t version = 1;
    std::string playerName = "Captain";
    int32_t coins = 400;
    int32_t gems = 60;
    int32_t trophies = 0;
    int32_t bestTrophies = 0;
    int32_t onlineTrophies = 0;
    std::string onlineKey;
    int32_t xp = 0;
    int32_t level = 1;
    int32_t wins = 0;
    int32_t losses = 0;
    int32_t winStreak = 0;
    int32_t shipsSunk = 0;
    std::vector<std::string> ownedSkins{"classic_navy"};
    std::vector<std::string> ownedArenas{"lagoon"};
    std::vector<std::string> ownedEmotes{"gg", "nice", "oops", "wow"};
    std::vector<std::string> ownedCards;
    std::vector<SkinMastery> skinMastery;
    std::string equippedSkin = "classic_navy";
    std::string equippedArena = "lagoon";
    std::vector<std::string> equippedEmotes{"gg", "nice", "oops", "wow"};
    std::vector<std::string> deck;
    std::vector<CampaignNodeSave> campaign;
    std::vector<ChestSlotSave> chests;
    int64_t lastDailyClaimUtcTicks = 0;
    int32_t dailyStreak = 0;
    float musicVolume = 0.6f;
    float sfxVolume = 1.0f;
    bool haptics = true;
    bool screenShake = true;
    int32_t lastMode = 0;
    bool tutorialWelcomeSeen = false;
    bool classicTutorialComplete = false;
    bool extremeTutorialComplete = false;
    int32_t lastMatchType = 0;
    bool tutorialSeen = false;

    // A new profile with a fresh onlineKey.
    static SaveData NewProfile();
    // 32 lowercase hexadecimal digits of a random (version 4) UUID.
    static std::string NewOnlineKey();

    Json ToJson() const;
    // The stored text: no whitespace between tokens.
    std::string ToJsonText() const { return ToJson().dump(); }

    // Reads a stored profile. Missing keys, nulls and values of the wrong kind keep a new profile's
    // values (a wrong element of a list is dropped); text that is not JSON, nests too deep or does
    // not hold a profile (see HoldsProfile) fails.
    static bool TryParse(std::string_view text, SaveData& out, std::string& error);
    static SaveData FromJson(const Json& json);
    // A document holds a profile when it is an object, at least one of the profile's keys holds a
    // value of its kind, and no list key holds something other than a list. `{}`, an object of
    // unknown keys, or lists of the wrong elements alone are not a profile.
    static bool HoldsProfile(const Json& json, std::string& why);

    // True when this profile owns something `other` lacks (a skin, arena, emote or card) or is of a
    // higher level: replacing it with `other` would take from the player.
    bool OwnsMoreThan(const SaveData& other) const;

    // Brings every value into the range the profile rules expect (see SaveData.cpp); `nowTicks` is
    // the current UTC time. Returns whether anything changed.
    bool Sanitize(int64_t nowTicks);
};

}  // namespace keelwright

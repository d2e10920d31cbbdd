/*
 * Converts the profile to and from JSON, judges whether a JSON value is a profile at all, and
 * brings loaded values back into range. TryParse takes text through ParseJson, HoldsProfile and
 * FromJson; Sanitize is a separate step that needs the current time and the chest catalogue.
 * ToJson, FromJson and the ProfileKeys table share the same key names, so a new field has to be
 * added to all three.
 */
#include "profile/SaveData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string_view>
#include <unordered_set>

#include "content/ContentDatabase.h"
#include "core/GameConstants.h"
#include "core/GameTypes.h"
#include "core/JsonParse.h"
#include "core/JsonReader.h"
#include "profile/ProgressionService.h"

namespace keelwright {

namespace {

// A saved profile is read leniently: see JsonReader::Mode::Lenient.
constexpr auto Lenient = JsonReader::Mode::Lenient;

const Json* Find(const Json& json, const char* key) { return JsonReader(json, Lenient).Find(key); }

// The float's shortest decimal form as a double, so 0.6f is written as 0.6.
double Tidy(float value) {
    // JSON has no form for NaN or infinity, so these are written as 0.
    if (!std::isfinite(value)) return 0.0;
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc{}) return value;
    *end = '\0';
    // to_chars writes no terminator, so one is added before strtod reads the text. Widening 0.6f
    // directly would give about 0.60000002 in the file.
    return std::strtod(buffer, nullptr);
}

// Builds a list from an array of objects. A missing key or a value that is not an array gives an
// empty list, and elements that are not objects are skipped, so one bad entry does not cost the
// others.
template <class T, class F>
std::vector<T> ReadRecords(const Json& json, const char* key, F read) {
    std::vector<T> list;
    const Json* value = Find(json, key);
    if (!value || !value->is_array()) return list;
    for (const Json& element : *value)
        if (element.is_object()) list.push_back(read(element));
    return list;
}

// Returns whether the value had to move, which lets Sanitize collect the results into one flag.
template <class T>
bool Clamp(T& value, T low, T high) {
    const T clamped = std::clamp(value, low, high);
    if (clamped == value) return false;
    value = clamped;
    return true;
}

// Drops empty and repeated entries, keeping the first of each, in one pass.
bool Dedupe(std::vector<std::string>& list) {
    // The set holds views into the strings of the list, so the list must stay untouched until the
    // loop is done; that is why the kept entries are copied to a second vector.
    std::unordered_set<std::string_view> seen;
    seen.reserve(list.size());
    std::vector<std::string> kept;
    kept.reserve(list.size());
    for (const auto& s : list)
        if (!s.empty() && seen.insert(s).second) kept.push_back(s);
    // Entries are only ever dropped, so an equal size means the list was already in order and can
    // stay as it is.
    if (kept.size() == list.size()) return false;
    list = std::move(kept);
    return true;
}

enum class Kind { Integer, Number, Boolean, Text, TextList, RecordList };

// The profile's keys and the kind of value each holds.
struct KeyKind {
    const char* key;
    Kind kind;
};
// HoldsProfile walks this table. A key left out of it neither helps a file to be recognised nor
// has its list shape checked.
constexpr KeyKind ProfileKeys[] = {
    {"version", Kind::Integer},         {"playerName", Kind::Text},        {"coins", Kind::Integer},
    {"gems", Kind::Integer},            {"trophies", Kind::Integer},       {"bestTrophies", Kind::Integer},
    {"onlineTrophies", Kind::Integer},  {"onlineKey", Kind::Text},         {"xp", Kind::Integer},
    {"level", Kind::Integer},           {"wins", Kind::Integer},           {"losses", Kind::Integer},
    {"winStreak", Kind::Integer},       {"shipsSunk", Kind::Integer},      {"ownedSkins", Kind::TextList},
    {"ownedArenas", Kind::TextList},    {"ownedEmotes", Kind::TextList},   {"ownedCards", Kind::TextList},
    {"skinMastery", Kind::RecordList},  {"equippedSkin", Kind::Text},      {"equippedArena", Kind::Text},
    {"equippedEmotes", Kind::TextList}, {"deck", Kind::TextList},          {"campaign", Kind::RecordList},
    {"chests", Kind::RecordList},       {"lastDailyClaimUtcTicks", Kind::Integer},
    {"dailyStreak", Kind::Integer},     {"musicVolume", Kind::Number},     {"sfxVolume", Kind::Number},
    {"haptics", Kind::Boolean},         {"screenShake", Kind::Boolean},    {"lastMode", Kind::Integer},
    {"tutorialWelcomeSeen", Kind::Boolean}, {"classicTutorialComplete", Kind::Boolean},
    {"extremeTutorialComplete", Kind::Boolean}, {"lastMatchType", Kind::Integer}, {"tutorialSeen", Kind::Boolean},
};

// Lists are checked down to their elements, and an empty array passes as either kind of list. A
// Number also accepts a whole number, so a volume saved as 1 counts.
bool IsKind(const Json& v, Kind kind) {
    switch (kind) {
        case Kind::Integer: return v.is_number_integer();
        case Kind::Number: return v.is_number();
        case Kind::Boolean: return v.is_boolean();
        case Kind::Text: return v.is_string();
        case Kind::TextList:
            return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); });
        case Kind::RecordList:
            return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_object(); });
    }
    return false;
}

// Whether `mine` holds an entry `theirs` lacks.
bool HasMissingFrom(const std::vector<std::string>& mine, const std::vector<std::string>& theirs) {
    // The views borrow from `theirs`, which outlives the set. Empty ids in `mine` are ignored, so
    // they never count as something extra.
    const std::unordered_set<std::string_view> have(theirs.begin(), theirs.end());
    return std::any_of(mine.begin(), mine.end(), [&](const std::string& id) { return !id.empty() && !have.contains(id); });
}

}  // namespace

// Draws 16 random bytes and writes them as 32 lowercase hex digits without dashes.
std::string SaveData::NewOnlineKey() {
    std::random_device device;
    std::uniform_int_distribution<int> byte(0, 255);
    unsigned char bytes[16];
    for (auto& b : bytes) b = static_cast<unsigned char>(byte(device));
    // The masks keep the random low bits and fix only the high ones: here 0xA7 becomes 0x47, and
    // in the line below 0xE5 becomes 0xA5.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        // The high half goes first, so byte 0x4F is written as "4f".
        key += digits[b >> 4];
        key += digits[b & 0x0F];
    }
    return key;
}

// This adds a fresh online key to the defaults; FromJson starts from a plain SaveData and does not
// generate one.
SaveData SaveData::NewProfile() {
    SaveData data;
    data.onlineKey = NewOnlineKey();
    return data;
}

// The three record lists are turned into arrays first, then placed in the object beside the plain
// fields. Their inner key names must match the ones read by the lambdas in FromJson.
Json SaveData::ToJson() const {
    Json mastery = Json::array();
    for (const auto& m : skinMastery) mastery.push_back(Json{{"id", m.id}, {"wins", m.wins}, {"gilded", m.gilded}});
    Json nodes = Json::array();
    for (const auto& n : campaign) nodes.push_back(Json{{"nodeId", n.nodeId}, {"stars", n.stars}});
    Json slots = Json::array();
    for (const auto& c : chests)
        slots.push_back(Json{{"chestId", c.chestId}, {"unlockStartUtcTicks", c.unlockStartUtcTicks}});
    return Json{{"version", version},
                {"playerName", playerName},
                {"coins", coins},
                {"gems", gems},
                {"trophies", trophies},
                {"bestTrophies", bestTrophies},
                {"onlineTrophies", onlineTrophies},
                {"onlineKey", onlineKey},
                {"xp", xp},
                {"level", level},
                {"wins", wins},
                {"losses", losses},
                {"winStreak", winStreak},
                {"shipsSunk", shipsSunk},
                {"ownedSkins", ownedSkins},
                {"ownedArenas", ownedArenas},
                {"ownedEmotes", ownedEmotes},
                {"ownedCards", ownedCards},
                {"skinMastery", mastery},
                {"equippedSkin", equippedSkin},
                {"equippedArena", equippedArena},
                {"equippedEmotes", equippedEmotes},
                {"deck", deck},
                {"campaign", nodes},
                {"chests", slots},
                {"lastDailyClaimUtcTicks", lastDailyClaimUtcTicks},
                {"dailyStreak", dailyStreak},
                {"musicVolume", Tidy(musicVolume)},
                {"sfxVolume", Tidy(sfxVolume)},
                {"haptics", haptics},
                {"screenShake", screenShake},
                {"lastMode", lastMode},
                {"tutorialWelcomeSeen", tutorialWelcomeSeen},
                {"classicTutorialComplete", classicTutorialComplete},
                {"extremeTutorialComplete", extremeTutorialComplete},
                {"lastMatchType", lastMatchType},
                {"tutorialSeen", tutorialSeen}};
}

// Reading starts from a default SaveData, so a field the reader leaves alone keeps its default.
// Ranges are not checked here; that is the work of Sanitize.
SaveData SaveData::FromJson(const Json& j) {
    SaveData d;
    JsonReader r(j, Lenient);
    r.Int("version", d.version)
        .Str("playerName", d.playerName)
        .Int("coins", d.coins)
        .Int("gems", d.gems)
        .Int("trophies", d.trophies)
        .Int("bestTrophies", d.bestTrophies)
        .Int("onlineTrophies", d.onlineTrophies)
        .Str("onlineKey", d.onlineKey)
        .Int("xp", d.xp)
        .Int("level", d.level)
        .Int("wins", d.wins)
        .Int("losses", d.losses)
        .Int("winStreak", d.winStreak)
        .Int("shipsSunk", d.shipsSunk)
        .StrList("ownedSkins", d.ownedSkins)
        .StrList("ownedArenas", d.ownedArenas)
        .StrList("ownedEmotes", d.ownedEmotes)
        .StrList("ownedCards", d.ownedCards);
    // Without this test a missing key would replace the default mastery list with an empty one.
    // The campaign and chest lists below have no such test and do become empty when their key is
    // absent.
    if (r.Has("skinMastery"))
        d.skinMastery = ReadRecords<SkinMastery>(j, "skinMastery", [](const Json& e) {
            SkinMastery m;
            JsonReader(e, Lenient).Str("id", m.id).Int("wins", m.wins).Bool("gilded", m.gilded);
            return m;
        });
    r.Str("equippedSkin", d.equippedSkin)
        .Str("equippedArena", d.equippedArena)
        .StrList("equippedEmotes", d.equippedEmotes)
        .StrList("deck", d.deck);
    d.campaign = ReadRecords<CampaignNodeSave>(j, "campaign", [](const Json& e) {
        CampaignNodeSave n;
        JsonReader(e, Lenient).Str("nodeId", n.nodeId).Int("stars", n.stars);
        return n;
    });
    d.chests = ReadRecords<ChestSlotSave>(j, "chests", [](const Json& e) {
        ChestSlotSave c;
        // Tick counts do not fit in 32 bits, hence Int64 here and for the daily claim.
        JsonReader(e, Lenient).Str("chestId", c.chestId).Int64("unlockStartUtcTicks", c.unlockStartUtcTicks);
        return c;
    });
    r.Int64("lastDailyClaimUtcTicks", d.lastDailyClaimUtcTicks)
        .Int("dailyStreak", d.dailyStreak)
        .Float("musicVolume", d.musicVolume)
        .Float("sfxVolume", d.sfxVolume)
        .Bool("haptics", d.haptics)
        .Bool("screenShake", d.screenShake)
        .Int("lastMode", d.lastMode)
        .Bool("tutorialWelcomeSeen", d.tutorialWelcomeSeen)
        .Bool("classicTutorialComplete", d.classicTutorialComplete)
        .Bool("extremeTutorialComplete", d.extremeTutorialComplete)
        .Int("lastMatchType", d.lastMatchType)
        .Bool("tutorialSeen", d.tutorialSeen);
    return d;
}

// One known key with a value of the right kind is enough, as in {"coins": 5}. An empty object
// fails, and so does {"deck": 3}, because a list key with another kind of value rejects the whole
// file whatever else it holds. `why` is set on each path that returns false.
bool SaveData::HoldsProfile(const Json& json, std::string& why) {
    if (!json.is_object()) {
        why = "not a JSON object";
        return false;
    }
    bool recognised = false;
    for (const auto& [key, kind] : ProfileKeys) {
        const Json* value = Find(json, key);
        // Absent keys are no objection, so a profile that lacks some of the fields still loads.
        if (!value) continue;
        // A list in place of a number is repaired on load, but a list key holding anything other
        // than a list is not a file this game wrote.
        if ((kind == Kind::TextList || kind == Kind::RecordList) && !value->is_array()) {
            why = std::string("\"") + key + "\" is not a list";
            return false;
        }
        // A wrong kind does not reject the file here; the key just does not count towards
        // recognition.
        recognised |= IsKind(*value, kind);
    }
    if (!recognised) why = "holds no profile";
    return recognised;
}

// Compares level and owned items only; balances, trophies and statistics play no part. The
// relation is not an ordering: if each profile has a skin the other lacks, both calls return true.
bool SaveData::OwnsMoreThan(const SaveData& other) const {
    return level > other.level || HasMissingFrom(ownedSkins, other.ownedSkins) ||
           HasMissingFrom(ownedArenas, other.ownedArenas) || HasMissingFrom(ownedEmotes, other.ownedEmotes) ||
           HasMissingFrom(ownedCards, other.ownedCards);
}

// `out` is assigned only after the text has parsed and been recognised, so on failure it keeps its
// former value and `error` holds the reason.
bool SaveData::TryParse(std::string_view text, SaveData& out, std::string& error) {
    const ParsedJson parsed = ParseJson(text);
    if (!parsed) {
        error = parsed.tooDeep ? parsed.error : "not valid JSON";
        return false;
    }
    const Json& json = parsed.value;
    if (!HoldsProfile(json, error)) return false;
    out = FromJson(json);
    return true;
}

// Repairs the profile in place and returns whether anything was altered. The results are joined
// with |=, which still runs the right-hand side once the flag is set; a short-circuiting || would
// skip the later repairs.
bool SaveData::Sanitize(int64_t nowTicks) {
    bool changed = false;
    for (int32_t* amount : {&coins, &gems, &trophies, &bestTrophies, &onlineTrophies, &xp, &wins, &losses,
                            &winStreak, &shipsSunk})
        changed |= Clamp(*amount, 0, MaxAmount);
    // The level is fixed before the experience because the cap below is computed from it: at level
    // 1 experience may be at most 99. At the top level only the general MaxAmount limit applies.
    changed |= Clamp(level, 1, MaxLevel);
    // Below the top level, experience is what fills the current level; more than that is not
    // progress this game granted.
    if (level < MaxLevel) changed |= Clamp(xp, 0, ProgressionService::XpForNextLevel(level) - 1);
    // Claim stores 1 to 7, and 0 stands for no streak, so any other number resets to 0.
    if (dailyStreak < 0 || dailyStreak > 7) {
        dailyStreak = 0;
        changed = true;
    }
    // A claim stamped in the future would block the daily reward until then: count it as made now.
    if (lastDailyClaimUtcTicks < 0 || lastDailyClaimUtcTicks > MaxTicks) {
        lastDailyClaimUtcTicks = 0;
        changed = true;
    } else if (lastDailyClaimUtcTicks > nowTicks) {
        lastDailyClaimUtcTicks = nowTicks;
        changed = true;
    }

    // Chest slots: known chests only, at most four; a start in the future restarts the unlock now.
    std::vector<ChestSlotSave> slots;
    // The chest catalogue has to be loaded before this runs, since a slot whose id is not found in
    // it is dropped.
    const auto& known = ContentDatabase::Chests();
    // Each slot is a copy, so the repairs leave `chests` as it was and the comparison after the
    // loop can detect them.
    for (auto slot : chests) {
        const bool exists = std::any_of(known.begin(), known.end(),
                                        [&](const auto& c) { return c && c->id == slot.chestId; });
        if (!exists || static_cast<int>(slots.size()) >= GameConstants::MaxChestSlots) continue;
        if (slot.unlockStartUtcTicks < 0 || slot.unlockStartUtcTicks > MaxTicks) slot.unlockStartUtcTicks = 0;
        else if (slot.unlockStartUtcTicks > nowTicks) slot.unlockStartUtcTicks = nowTicks;
        slots.push_back(slot);
    }
    // The sizes are compared first: std::equal walks `chests` for as many entries as `slots` has,
    // and a dropped slot alone already counts as a change.
    if (slots.size() != chests.size() ||
        !std::equal(slots.begin(), slots.end(), chests.begin(), [](const ChestSlotSave& a, const ChestSlotSave& b) {
            return a.chestId == b.chestId && a.unlockStartUtcTicks == b.unlockStartUtcTicks;
        })) {
        chests = std::move(slots);
        changed = true;
    }

    // Repeats go before the emote limit is applied, so a duplicate cannot push out a valid emote.
    // The deck is not in this list and keeps its entries as they are.
    for (auto* list : {&ownedSkins, &ownedArenas, &ownedEmotes, &ownedCards, &equippedEmotes}) changed |= Dedupe(*list);
    if (equippedEmotes.size() > static_cast<size_t>(MaxEquippedEmotes)) {
        // The resize keeps the first entries and cuts the rest.
        equippedEmotes.resize(MaxEquippedEmotes);
        changed = true;
    }
    for (auto& m : skinMastery) changed |= Clamp(m.wins, 0, MaxAmount);
    for (auto& n : campaign) changed |= Clamp(n.stars, 0, 3);

    for (float* volume : {&musicVolume, &sfxVolume}) {
        // The finite test has to come first, because std::clamp hands NaN back unchanged. Values
        // that are not finite become full volume; 1.7 becomes 1 and -0.2 becomes 0.
        const float fixed = std::isfinite(*volume) ? std::clamp(*volume, 0.0f, 1.0f) : 1.0f;
        if (fixed != *volume) {
            *volume = fixed;
            changed = true;
        }
    }
    // The mode and match type are stored as plain integers, so a number that names no enum value
    // falls back to 0.
    if (!EnumIsDefined<GameMode>(lastMode)) {
        lastMode = 0;
        changed = true;
    }
    if (!EnumIsDefined<MatchType>(lastMatchType)) {
        lastMatchType = 0;
        changed = true;
    }
    return changed;
}

}  // namespace keelwright

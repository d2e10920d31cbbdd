/*
 * Small stateless helpers for the battle screens: a coloured panel, lookups of ships and cards
 * with fallbacks, and the wording of labels, notices and the result. The lookups read the content
 * tables and fall back to a default when an entry is absent, so most callers need no check of
 * their own; FindDef is the exception and can return null. The text functions build on one
 * another, with CellLabel naming the cells in the notices and Replace filling the result's
 * template.
 */
#include "ui/battle/BattleKit.h"

#include <cstdio>

#include "cards/CardDescriptions.h"
#include "content/CardDef.h"
#include "content/ContentDatabase.h"
#include "core/EnumNames.h"
#include "gameplay/FleetRules.h"

namespace keelwright::battle {

// Returns the panel's Image so that callers can recolour it later; its node serves as the parent
// for whatever goes on the panel.
Image* Plate(Node* p, const std::string& name, float x, float y, float w, float h, Color color) {
    return ScreenUI::Surface(p, name, x, y, w, h, color)->GetComponent<Image>();
}

// The result points into `fleet` or at the shared Pirate definition, so a pointer into `fleet`
// lasts only as long as that vector stays unchanged. The pirate is tried last, and an unknown id
// gives null.
const ShipDef* FindDef(const std::vector<ShipDef>& fleet, const std::string& id) {
    for (const ShipDef& d : fleet)
        if (d.id == id) return &d;
    if (id == FleetRules::Pirate.id) return &FleetRules::Pirate;
    return nullptr;
}

// Changes ASCII letters alone; the bytes of accented UTF-8 characters pass through untouched.
std::string Upper(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

// Coordinates count from zero and labels from one: {2, 6} becomes C7. Columns end at Z, so a
// larger x or a negative coordinate gives an empty string; y has no upper limit here.
std::string CellLabel(Coord c) {
    if (c.x < 0 || c.y < 0 || c.x > 25) return {};
    return std::string(1, static_cast<char>('A' + c.x)) + std::to_string(c.y + 1);
}

// Two digits are a minimum: 5 gives 05 and 123 stays 123. The buffer has room for the longest
// 32-bit int.
std::string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Falls back to the enum's text both when the card has no definition and when its display name is
// empty.
std::string CardName(CardId id) {
    const CardDef* def = ContentDatabase::Card(id);
    return def && !def->displayName.empty() ? def->displayName : std::string(EnumText(id));
}

Color CardAccent(CardId id) {
    const CardDef* def = ContentDatabase::Card(id);
    return def ? def->accent : Gold;
}

std::string ShortName(CardId id) {
    const CardDescription* d = CardDescriptions::Find(id);
    return d ? std::string(d->label) : Upper(std::string(EnumText(id)));
}

std::string MatchTypeName(MatchType t) {
    switch (t) {
        case MatchType::Casual: return "CASUAL";
        case MatchType::Ranked: return "RANKED";
        case MatchType::Campaign: return "CAMPAIGN";
        case MatchType::Practice: return "PRACTICE";
    }
    // Reached by a value outside the listed types. With no default case in the switch, compilers
    // can warn when a new type is added and not handled.
    return "PRACTICE";
}

// Replaces each occurrence and resumes behind the inserted value, so a value that contains the key
// is not expanded again. `key` must not be empty: an empty one matches at every position and the
// loop would not end.
std::string Replace(std::string s, const std::string& key, const std::string& value) {
    for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size()))
        s.replace(at, key.size(), value);
    return s;
}

std::string ChartAfloat(bool own, int afloat) {
    return std::string(own ? "YOUR FLEET" : "ENEMY WATERS") + "  /  " + std::to_string(afloat) + " AFLOAT";
}

std::string EnemyShipsLeft(int ships) { return "ENEMY SHIPS LEFT " + std::to_string(ships); }

std::string EnergyOf(int energy, int maxEnergy) {
    return "ENERGY " + std::to_string(energy) + " / " + std::to_string(maxEnergy);
}

std::string ShipsPlaced(int placed, int count) {
    return std::to_string(placed) + " / " + std::to_string(count) + " SHIPS PLACED";
}

std::string PageOf(int page, int pages) { return std::to_string(page) + " / " + std::to_string(pages); }

// A kind other than Blocked, Miss and Hit reads as sunk, so a new ShotKind needs its own branch
// here. A hit on {2, 6} by "You" gives "You: C7 hit".
std::string ShotNotice(const std::string& shooter, Coord cell, ShotKind kind) {
    const char* what = kind == ShotKind::Blocked ? "shield absorbed"
                       : kind == ShotKind::Miss  ? "miss"
                       : kind == ShotKind::Hit   ? "hit"
                                                 : "sunk";
    return shooter + ": " + CellLabel(cell) + " " + what;
}

std::string JammerDrift(Coord aimed, Coord landed) {
    return "Jammer drift  /  " + CellLabel(aimed) + " to " + CellLabel(landed);
}

std::string ReconNotice(bool scrambled, int segments) {
    return std::string(scrambled ? "Scrambled reading" : "Recon") + "  /  " + std::to_string(segments) +
           " unhit segments";
}

std::string ResultSummary(const MatchResult& r, const MatchRewards& rewards, bool rankedMatch) {
    std::string line = "+" + std::to_string(rewards.coins) + " coins     +" + std::to_string(rewards.xp) + " XP";
    if (rewards.gems > 0) line += "     +" + std::to_string(rewards.gems) + " gems";
    std::string ranked;
    if (rankedMatch) {
        const int c = rewards.trophyDelta;
        // The plus sign is added for gains; a loss brings its own minus and zero stays bare. A
        // gain of 12 that leads to 1012 reads "+12  /  1012".
        ranked = "\nTrophies  " + (c > 0 ? "+" + std::to_string(c) : std::to_string(c)) + "  /  " +
                 std::to_string(rewards.newTrophies);
    }
    // The last four slots have no line breaks between them: each optional text starts with its own
    // break and is empty when it does not apply, so a missing reward leaves no blank line.
    std::string body = "Against {0}     /     {1} turns\n{2} hits   /   {3} shots\n\n{4}{5}{6}{7}{8}";
    body = Replace(body, "{0}", r.opponentName);
    body = Replace(body, "{1}", std::to_string(r.turns));
    body = Replace(body, "{2}", std::to_string(r.hitsLanded));
    body = Replace(body, "{3}", std::to_string(r.shotsFired));
    body = Replace(body, "{4}", line);
    body = Replace(body, "{5}", ranked);
    body = Replace(body, "{6}", rewards.stars > 0 ? "\nCampaign stars  " + std::to_string(rewards.stars) + " / 3" : "");
    body = Replace(body, "{7}", !rewards.unlockId.empty() ? "\nNew unlock earned" : "");
    body = Replace(body, "{8}", !rewards.chestId.empty() ? "\nChest added to the locker" : "");
    return body;
}

}  // namespace keelwright::battle

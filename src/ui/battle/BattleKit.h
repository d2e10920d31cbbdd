#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Coord.h"
#include "core/GameTypes.h"
#include "gameplay/MatchResult.h"
#include "gameplay/ShipDef.h"
#include "profile/MatchRewards.h"
#include "ui/ScreenUI.h"

namespace keelwright::battle {

// What the battle screen's pieces share: the palette, a recolourable plate, cell and card names.

inline constexpr float NoticeSeconds = 2.4f;

inline const Color& Ink = ScreenUI::Ink;
inline const Color& Panel = ScreenUI::Panel;
inline const Color& Line = ScreenUI::Line;
inline const Color& Snow = ScreenUI::Snow;
inline const Color& Muted = ScreenUI::Muted;
inline const Color& Aqua = ScreenUI::Aqua;
inline const Color& Gold = ScreenUI::Gold;
inline const Color& Coral = ScreenUI::Coral;

inline Color Hex(std::string_view hex) { return ScreenUI::Hex(hex); }
inline Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

// A rounded surface, handed back as its image so it can be recoloured.
Image* Plate(Node* p, const std::string& name, float x, float y, float w, float h, Color color);

inline bool Valid(Coord c, int size) { return c.x >= 0 && c.y >= 0 && c.x < size && c.y < size; }
// The ship definition of `id` in `fleet`, or the pirate ship's; nullptr when neither.
const ShipDef* FindDef(const std::vector<ShipDef>& fleet, const std::string& id);

std::string Upper(std::string s);
// "A1" for the top-left cell; empty outside the alphabet.
std::string CellLabel(Coord c);
std::string TwoDigits(int v);
std::string CardName(CardId id);
Color CardAccent(CardId id);
// The name on a card button ("SHIFT", "SEA MINE").
std::string ShortName(CardId id);
std::string MatchTypeName(MatchType t);
std::string Replace(std::string s, const std::string& key, const std::string& value);

// Sentences with numbers spliced in. Each is built here and nowhere else, so one translation
// pattern of the locale table matches every place that shows it.
// "YOUR FLEET  /  5 AFLOAT", "ENEMY WATERS  /  5 AFLOAT"
std::string ChartAfloat(bool own, int afloat);
// "ENEMY SHIPS LEFT 5"
std::string EnemyShipsLeft(int ships);
// "ENERGY 3 / 10"
std::string EnergyOf(int energy, int maxEnergy);
// "3 / 6 SHIPS PLACED"
std::string ShipsPlaced(int placed, int count);
// "1 / 2" (a page of the hand)
std::string PageOf(int page, int pages);
// "You: B4 hit", "Salty Sam: B7 miss" (who fired, where, and what the shot did)
std::string ShotNotice(const std::string& shooter, Coord cell, ShotKind kind);
// "Jammer drift  /  B4 to C4"
std::string JammerDrift(Coord aimed, Coord landed);
// "Recon  /  3 unhit segments", "Scrambled reading  /  3 unhit segments"
std::string ReconNotice(bool scrambled, int segments);
// The result dialog's body: the opponent, turns, hits and shots, then the rewards ("+40 coins
// +25 XP"), the trophies of a ranked match, campaign stars, unlocks and chests.
std::string ResultSummary(const MatchResult& result, const MatchRewards& rewards, bool ranked);

}  // namespace keelwright::battle

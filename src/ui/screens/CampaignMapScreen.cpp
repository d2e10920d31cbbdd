/*
 * Draws the campaign page and leads the player from an island to a battle. Start picks the first
 * selection, then Draw rebuilds the page from _selected and the progress that CampaignService
 * reports. An island button only changes _selected and calls Draw again, while a mission button
 * opens Brief, whose DEPLOY button ends in Deploy. The button handlers keep raw pointers to island
 * and node definitions, so these must stay in place for as long as the page is up.
 */
#include "ui/screens/CampaignMapScreen.h"

#include <cctype>
#include <cmath>

#include "assetsgen/AudioService.h"
#include "assetsgen/SpriteFactory.h"
#include "content/ContentDatabase.h"
#include "core/Clock.h"
#include "core/EnumNames.h"
#include "core/GameConstants.h"
#include "match/BattleFactory.h"
#include "match/GameSession.h"
#include "match/MatchTicket.h"
#include "profile/CampaignService.h"
#include "ui/battle/BattleKit.h"
#include "ui/KeelWrightApp.h"
#include "ui/screens/MenuServices.h"
#include "ui/screens/ScreenArt.h"

namespace keelwright {

namespace {

// The display name of what a node's first clear unlocks.
std::string UnlockName(const CampaignNodeDef& node) {
    // A lookup that finds nothing falls back to the raw id, so the reward line still names
    // something. Cards need one step more, since the text id must first parse to a CardId. Kinds
    // without a case, such as Emote, show their id.
    switch (node.unlockKind) {
        case CosmeticKind::Card: {
            const auto card = ContentDatabase::ParseCard(node.unlockId);
            const CardDef* def = card ? ContentDatabase::Card(*card) : nullptr;
            return def ? def->displayName : node.unlockId;
        }
        case CosmeticKind::Arena: {
            const ArenaDef* arena = ContentDatabase::Arena(node.unlockId);
            return arena ? arena->displayName : node.unlockId;
        }
        case CosmeticKind::Skin: {
            const ShipSkinDef* skin = ContentDatabase::Skin(node.unlockId);
            return skin ? skin->displayName : node.unlockId;
        }
        default: return node.unlockId;
    }
}

}  // namespace

// Two islands share a row, and bit 1 of the index shifts every second row right by 74. With 6
// islands there are 3 rows and a step of about 181.7, so index 3 lands at x = 500 + 74 = 574 and y
// = 181.7 + 30 = 211.7. An odd count rounds up to a full row, and the minimum of one row keeps the
// division valid for an empty list.
Vec2 CampaignMapScreen::IslandPosition(int index, int islandCount) {
    const int rows = std::max(1, (islandCount + 1) / 2);
    const float step = 545.0f / static_cast<float>(rows);
    const float x = (index % 2 == 0 ? 156.0f : 500.0f) + ((index & 2) != 0 ? 74.0f : 0.0f);
    return {x, step * static_cast<float>(index / 2) + 30.0f};
}

void CampaignMapScreen::Start() {
    Audio::Music(MusicTrack::Campaign);
    // The next playable node decides the island. Without one, or without an island for it, the
    // first island is taken, and _selected stays null only if that list is empty or its first
    // entry is null.
    const CampaignNodeDef* next = CampaignService::NextPlayable();
    _selected = next ? ContentDatabase::IslandOfNode(next->id) : nullptr;
    if (!_selected && !ContentDatabase::Islands().empty()) _selected = ContentDatabase::Islands().front().get();
    Draw();
}

void CampaignMapScreen::Draw() {
    ResetPage();
    if (_selected) Backdrop(SpriteFactory::ArenaBackdrop(*ContentDatabase::Arena(_selected->arenaId)), 0.57f);
    Header("ISLAND CAMPAIGN", "The Archipelago", [] { KeelWrightApp::Open(SceneNames::MainMenu); });
    Label(Page,
          "CAMPAIGN STARS  " + std::to_string(CampaignService::TotalStars()) + " / " +
              std::to_string(CampaignService::MaxStars()),
          49, 197, 800, 44, {.size = 24, .color = Gold, .bold = true});

    Node* chart = Surface(Page, "Navigation chart", 48, 261, 864, 623, Hex("#133E48"));
    UseAuthoredSlot(chart, "Navigation chart");
    const Color grid = Hex("#2D5962");
    for (int y = 42; y <= 564; y += 58)
        PutImage(chart, "Latitude", 18, static_cast<float>(y), 828, 1, SpriteFactory::White(), grid);
    for (int x = 27; x <= 833; x += 62)
        PutImage(chart, "Longitude", static_cast<float>(x), 18, 1, 587, SpriteFactory::White(), grid);

    const auto& islands = ContentDatabase::Islands();
    for (int i = 0; i < static_cast<int>(islands.size()); ++i) {
        const IslandDef* island = islands[static_cast<size_t>(i)].get();
        // A null entry is skipped but keeps its index, so the islands after it do not move up.
        if (!island) continue;
        const Vec2 at = IslandPosition(i, static_cast<int>(islands.size()));
        const bool unlocked = CampaignService::IsIslandUnlocked(*island);
        PutImage(chart, island->id, at.x, at.y, 205, 98, SpriteFactory::Island(island->theme),
                 unlocked ? island->tint : Color{0.56f, 0.66f, 0.68f, 1})
            ->preserveAspect = true;
        // At 251 wide and starting 23 to the left, the button is centred under the 205 wide
        // picture. Locked islands keep a working button: their missions can be looked at, and each
        // mission checks its own lock below.
        Button* button = ActionButton(chart, battle::Upper(island->displayName), at.x - 23, at.y + 86, 251, 42,
                                      [this, island] {
                                          _selected = island;
                                          Draw();
                                      },
                                      island == _selected ? Aqua : Line, 17);
        if (!unlocked) {
            Node* face = &button->GetNode();
            PutImage(face, "Locked", 9, 13, 20, 20, SpriteFactory::Icon(IconId::Lock), Muted);
            // The name is centred in the room right of the lock, so long names clear the icon.
            if (Node* name = face->Find("Text")) Place(name, 32, 0, 251 - 36, 42);
        }
    }
    // With nothing selected the page ends at the chart, because everything below reads _selected.
    if (!_selected) return;

    Label(Page, _selected->displayName, 48, 905, 864, 61, {.size = 49, .color = Snow, .bold = true});
    Label(Page, _selected->description, 51, 971, 858, 36, {.size = 24, .color = Muted});

    Node* missions = Box(Page, "Mission list", 48, 1022, 864, 376);
    UseAuthoredSlot(missions, "Mission list");
    float y = 0;
    for (const CampaignNodeDef& node : _selected->nodes) {
        // Rows are 170 high and 186 apart, so two of them end at 356 inside the 376 high list.
        Node* row = Surface(missions, node.id, 0, y, 864, 170, Panel);
        y += 186;
        Label(row, node.isBoss ? "BOSS ENCOUNTER" : "CAPTAIN DUEL", 20, 14, 600, 32,
              {.size = 18, .color = node.isBoss ? Gold : Aqua, .bold = true});
        Label(row, MenuServices::ShownName(node.captainName), 20, 48, 606, 52,
              {.size = 35, .color = Snow, .bold = true, .localize = false});
        // Bosses carry many modifiers: the line shrinks to the row, so none is cut off (in Hebrew the
        // first one would run out on the left).
        FitWidth(Label(row, node.ModifierSummary(), 20, 109, 815, 39, {.size = 21, .color = Muted}), 815);
        const bool open = CampaignService::IsUnlocked(node.id);
        // The handler captures this pointer because capturing node itself would copy the whole
        // definition.
        const CampaignNodeDef* def = &node;
        Button* brief = ActionButton(row, open ? "BRIEFING" : "LOCKED", 631, 22, 210, 57, [this, def] { Brief(*def); },
                                     open ? Aqua : Line, 21);
        // The LOCKED label and the dull colour do not stop a press; this does.
        brief->interactable = open;
        const int stars = CampaignService::Stars(node.id);
        // Three stars are drawn whatever the score: a result of 2 gives gold at x 680 and 718 and
        // a dull one at 756.
        for (int j = 0; j < 3; ++j)
            PutImage(row, "Star", 680.0f + 38.0f * static_cast<float>(j), 89, 25, 25, SpriteFactory::Star(),
                     j < stars ? Gold : Line);
    }
}

void CampaignMapScreen::Brief(const CampaignNodeDef& node) {
    const std::string body = node.title + "\n\n" + node.briefing + "\n\n" + node.ModifierSummary();
    // The loop below recognises the body text by its exact position, 145 below the dialog's top.
    // If Overlay places it elsewhere, nothing matches and the text is not fitted. The height of
    // 215 ends it at 360, just above the reward line at 365.
    Node* dialog = Overlay(node.captainName, body, 655);
    // The body must end above the reward line, however long the briefing.
    for (const auto& child : dialog->Children())
        if (auto* text = child->GetComponent<Text>(); text && child->anchoredPosition.y == -145.0f)
            ScreenArt::FitHeight(*text, body, 215, 18);
    std::string reward =
        "FIRST CLEAR  +" + std::to_string(node.rewardCoins) + " COINS    +" + std::to_string(node.rewardXp) + " XP";
    // Coins and XP are listed even when zero, gems only when there are some.
    if (node.rewardGems > 0) reward += "    +" + std::to_string(node.rewardGems) + " GEMS";
    Label(dialog, reward, 48, 365, 720, 45, {.size = 24, .color = Gold, .bold = true});
    if (node.hasUnlock) Label(dialog, UnlockName(node), 48, 413, 720, 38, {.size = 27, .color = Aqua, .bold = true});
    // Both buttons destroy the dialog's parent, so whatever Overlay put around the dialog goes
    // with it.
    Node* holder = dialog->Parent();
    ActionButton(dialog, "CANCEL", 48, 472, 285, 74, [holder] { holder->Destroy(); }, Line, 24);
    const CampaignNodeDef* def = &node;
    ActionButton(dialog, "DEPLOY", 355, 472, 413, 74,
                 [this, holder, def] {
                     holder->Destroy();
                     Deploy(*def);
                 },
                 Aqua, 24);
}

// The context must be complete before the scene opens, since the battle plays from it. returnScene
// is set after Prepare so that nothing Prepare writes can replace it. A context given through Use
// takes precedence over the session's.
void CampaignMapScreen::Deploy(const CampaignNodeDef& node) {
    MatchContext& match = _match ? *_match : GameSession::Current();
    BattleFactory::Prepare(match, MatchTicket::ForCampaign(node, Clock::TickCount()), &node);
    match.returnScene = SceneNames::CampaignMap;
    KeelWrightApp::Open(SceneNames::Battle);
}

}  // namespace keelwright

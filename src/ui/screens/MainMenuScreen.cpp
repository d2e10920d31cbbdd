#include "ui/screens/MainMenuScreen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "assetsgen/ArtInputs.h"
#include "assetsgen/ArtViews.h"
#include "assetsgen/AudioService.h"
#include "assetsgen/SpriteFactory.h"
#include "content/ArenaDef.h"
#include "content/ContentDatabase.h"
#include "content/IslandDef.h"
#include "content/ShipSkinDef.h"
#include "core/GameConstants.h"
#include "match/BattleFactory.h"
#include "match/GameSession.h"
#include "match/TrainingBattle.h"
#include "profile/CampaignService.h"
#include "profile/ProgressionService.h"
#include "profile/SaveService.h"
#include "profile/ShopService.h"
#include "ui/KeelWrightApp.h"
#include "ui/Locale.h"
#include "ui/screens/MenuServices.h"

namespace keelwright {

namespace {
const char* Ellipsis = "\xE2\x80\xA6";

void DropLastCodePoint(std::string& s) {
    while (!s.empty()) {
        const unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
}
}  // namespace

void FitText(Text* label, const std::string& text) {
    if (!label) return;
    label->SetText(text);
    const float width = label->GetNode().Size().x;
    if (width <= 0 || label->PreferredWidth() <= width) return;
    std::string cut = text;
    while (!cut.empty()) {
        DropLastCodePoint(cut);
        label->SetText(cut + Ellipsis);
        if (label->PreferredWidth() <= width) return;
    }
    label->SetText(Ellipsis);
}

void ShrinkToWidth(Text* t, float width) { ScreenUI::FitWidth(t, width); }

void ShrinkOverflowing(Node* root) {
    if (!root) return;
    root->ForEachDescendant([](Node& n) {
        auto* t = n.GetComponent<Text>();
        if (t && t->horizontalOverflow == Text::Overflow::Overflow) ShrinkToWidth(t, n.Size().x);
    });
}

Vec2 MainMenuScreen::DesignSizeFor(bool landscape, float safeAspect) {
    if (landscape) return {1800, 900};
    return {Width, std::clamp(Width / std::max(safeAspect, 1e-3f), 1440.0f, 2200.0f)};
}

std::string MainMenuScreen::RoomMode(int32_t mode, int32_t version) {
    if (version == 3) return "EXTREME: ALL CARDS";
    return mode == 1 ? "MODERN" : "CLASSIC";
}

void MainMenuScreen::Start() {
    _self = GetNode().weak_from_this();
    _routines = &GetNode().AddComponent<Runner>();
    const SaveData& save = SaveService::Data();
    _mode = save.lastMode == 1 ? 1 : 0;
    _queue = save.lastMatchType == static_cast<int32_t>(MatchType::Ranked) ? 1 : 0;
    Audio::Music(MusicTrack::Menu);
    Draw();
    const std::optional<std::string> invite = MenuServices::Rooms().Invitation();
    if (auto again = std::exchange(GameSession::Current().searchAgain, std::nullopt)) {
        // PLAY AGAIN after a matchmade battle: the same search, at once.
        _queue = *again == MatchType::Ranked ? 1 : 0;
        Draw();
        Queue(*again);
    } else if (invite && *invite != MenuServices::VisitedInvite()) {
        MenuServices::VisitedInvite() = *invite;
        ShowRooms(*invite, false);
    } else if (!save.tutorialWelcomeSeen) {
        ShowTraining(true);
    }
}

void MainMenuScreen::OnDestroy() {
    MenuServices::Search().Cancel();
    CancelRooms();
}

void MainMenuScreen::OnBack() {
    if (!DialogOpen()) return;
    // Escape closes the lessons dialog as its own SKIP FOR NOW does: the welcome is not shown again.
    if (Node::Alive(_training)) AcknowledgeTraining();
    Close();
}

void MainMenuScreen::OnUpdate(float) {
    if (!(SafeBounds() == _layoutBounds)) Draw();
    if (_fitPending) {
        // Long translations and wide fonts shrink to their boxes rather than spill over.
        _fitPending = false;
        ShrinkOverflowing(Page);
        ShrinkOverflowing(Dialog());
    }
}

void MainMenuScreen::Draw() {
    _landscape = Landscape();
    _layoutBounds = SafeBounds();
    const Vec2 size = DesignSizeFor(_landscape, SafeAspect());
    if (!(size == _designSize)) SetDesignSize(size.x, size.y);
    const float W = size.x, H = size.y;
    const float e = _landscape ? 0.0f : H - Height;
    ResetPage();
    _fitPending = true;
    const SaveData& save = SaveService::Data();
    const ArenaDef* arena = ContentDatabase::Arena(save.equippedArena);
    if (arena) Backdrop(SpriteFactory::ArenaBackdrop(*arena), 0.16f);
    const bool rtl = Locale::Hebrew();

    Node* water = Box(Page, "Moving water", 0, 0, W, H);
    if (arena) water->AddComponent<ArenaWaterView>().SetArena(ArtOf(*arena), false);
    PutImage(Page, "Horizon shading", 0, 0, W, H,
             SpriteFactory::Gradient({0.01f, 0.05f, 0.07f, 0.28f}, {0.01f, 0.04f, 0.07f, 0.89f}), Color::White());
    PutImage(Page, "Insignia", 48, 55, 42, 42, SpriteFactory::Icon(IconId::Anchor), Gold);
    Label(Page, "FLEET COMMAND", 104, 55, 560, 42, {.size = 24, .color = Snow, .bold = true});
    ActionButton(
        Page, "PROFILE", W - 222, 48, 174, 62, [] { KeelWrightApp::Open(SceneNames::Profile); }, Aqua, 24);
    Wallet(134);

    DrawShowcase(_landscape ? 453 : 373 + 0.29f * e);
    // The title keeps clear of the match panel beside it in landscape.
    ShrinkToWidth(Label(Page, "KEELWRIGHT", 48, _landscape ? 249 : 219 + 0.22f * e, 864, 126,
                        {.size = 118, .color = Snow, .bold = true, .localize = false}),
                  820);
    Label(Page, "C A R D S   \xC2\xB7   C A N N O N S   \xC2\xB7   C O U R A G E", 54,
          _landscape ? 374 : 344 + 0.22f * e, 825, 42, {.size = 29, .color = Gold, .bold = true});
    DrawCaptain(_landscape ? 679 : 565 + 0.48f * e);
    const float x0 = _landscape ? 910.0f : 48.0f;
    DrawMatchControls(x0, _landscape ? 134 : 697 + 0.5f * e, e);
    DrawCards(x0, _landscape ? 584 : 1150 + 0.77f * e, _landscape ? 791 : 1345 + 0.91f * e, e, rtl);
}

void MainMenuScreen::DrawShowcase(float y) {
    Node* box = Box(Page, "Dreadnought showcase", 80, y, 812, 286);
    const SaveData& save = SaveService::Data();
    const ShipSkinDef* skin = ContentDatabase::Skin(save.equippedSkin);
    const bool gilded = skin && FleetMastery::IsEquipped(skin->id);
    VesselView& flagship = VesselView::Create(*box, "Flagship");
    const Color accent = gilded ? Gold : skin ? skin->glow : Color::White();
    flagship.Pose(SpriteFactory::Ship(skin, ShipKind::Dreadnought, 6), skin ? skin->style : ShipStyle::Navy, 0, false,
                  false, {470, -76}, {688, 207}, 8, accent);
}

void MainMenuScreen::DrawCaptain(float y) {
    const SaveData& save = SaveService::Data();
    Node* card = Surface(Page, "Captain profile", 48, y, 864, 102, Ink);
    UseAuthoredSlot(card, "Captain profile");
    Text* name = Label(card, "", 24, 12, 475, 36, {.size = 31, .color = Snow, .bold = true, .localize = false});
    FitText(name, MenuServices::ShownName(MenuServices::Clean(save.playerName, 20, "Captain")));
    Label(card, "LEVEL " + std::to_string(save.level) + "   /   " + std::to_string(save.xp) + " XP", 24, 54, 450, 28,
          {.size = 19, .color = Muted, .bold = true});
    const int32_t trophies = KeelWrightApp::RankedServerConfigured() ? save.onlineTrophies : save.trophies;
    const RankTier& tier = ProgressionService::Tier(trophies);
    std::string tierName = tier.name;
    for (char& c : tierName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Label(card, tierName, 555, 17, 279, 32,
          {.size = 26, .color = Hex(tier.colorHex), .anchor = TextAnchor::MiddleRight, .bold = true});
    PutImage(card, "XP rail", 558, 64, 276, 8, SpriteFactory::White(), Line);
    PutImage(card, "XP fill", 558, 64, 276 * std::clamp(ProgressionService::LevelProgress01(), 0.0f, 1.0f), 8,
             SpriteFactory::White(), Aqua);
}

void MainMenuScreen::DrawMatchControls(float x0, float y, float e) {
    const bool rtl = Locale::Hebrew();
    const float s = (425 + 0.18f * e) / 425, d = 0.05f * e;
    Node* panel = Surface(Page, "Match controls", x0, y, 864, 425 + 0.18f * e, ScreenUI::Panel);
    UseAuthoredSlot(panel, "Match controls");
    const TextAnchor side = rtl ? TextAnchor::MiddleRight : TextAnchor::MiddleLeft;
    Label(panel, "1V1 DUEL", 24, 20, 816, 42, {.size = 31, .color = Snow, .anchor = side, .bold = true});
    auto pick = [this](int32_t* field, int32_t value) {
        return [this, field, value] {
            *field = value;
            Draw();
        };
    };
    ActionButton(panel, "CLASSIC", rtl ? 578.67f : 24, 75 * s, 261.33f, 64 + d, pick(&_mode, 0),
                 _mode == 0 ? Aqua : Line, 25);
    ActionButton(panel, "MODERN", 301.33f, 75 * s, 261.33f, 64 + d, pick(&_mode, 1), _mode == 1 ? Aqua : Line, 25);
    ActionButton(
        panel, "EXTREME", rtl ? 24 : 578.67f, 75 * s, 261.33f, 64 + d, [this] { ShowExtremeRooms(); }, Gold, 25);
    Label(
        panel,
        _mode == 1 ? "Spend energy on tactical cards, then fire." : "Find and sink the enemy fleet one shot at a time.",
        24, 144 * s, 816, 55,
        {.size = 24,
         .color = Hex("#C4DBDC"),
         .anchor = rtl ? TextAnchor::MiddleRight : TextAnchor::MiddleLeft,
         .wrap = true});
    ActionButton(panel, "CASUAL", rtl ? 440 : 24, 209 * s, 400, 58 + d, pick(&_queue, 0), _queue == 0 ? Gold : Line,
                 23);
    ActionButton(panel, "RANKED", rtl ? 24 : 440, 209 * s, 400, 58 + d, pick(&_queue, 1), _queue == 1 ? Gold : Line,
                 23);
    ActionButton(
        panel, "FIND MATCH", rtl ? 440 : 24, 283 * s, 400, 84 + d, [this] { Queue(QueueType()); }, Aqua, 31);
    ActionButton(
        panel, "ONLINE ROOMS", rtl ? 24 : 440, 283 * s, 400, 84 + d, [this] { ShowRooms(); }, Hex("#29515D"), 28);
    Label(panel, _queue == 1 ? "RANKED  /  HUMAN PLAYERS ONLY" : "ONLINE QUEUE  /  SMART BOT FALLBACK", 24, 379 * s,
          816, 36, {.size = 22, .color = Hex("#BCD5D9"), .anchor = TextAnchor::MiddleCenter});
}

void MainMenuScreen::DrawCards(float x0, float y, float buttonY, float e, bool rtl) {
    const float c1 = rtl ? x0 + 440 : x0, c2 = rtl ? x0 : x0 + 440;
    const float pictureX = rtl ? 18 : 324, textX = rtl ? 106 : 18;
    const TextAnchor side = rtl ? TextAnchor::MiddleRight : TextAnchor::MiddleLeft;
    const TextAnchor sideTop = rtl ? TextAnchor::UpperRight : TextAnchor::UpperLeft;

    Node* campaign = Surface(Page, "Campaign card", c1, y, 424, 178, Hex("#164649"));
    PutImage(campaign, "Outline", 1, 1, 422, 176, SpriteFactory::RoundRectOutline(), Hex("#56ACA4"), true);
    PutImage(campaign, "Island", pictureX, 15, 78, 64, SpriteFactory::Island(ArenaTheme::Lagoon), Color::White())
        ->preserveAspect = true;
    Label(campaign, "ISLAND CAMPAIGN", textX, 16, 300, 40, {.size = 27, .color = Snow, .anchor = side, .bold = true});
    Label(campaign,
          std::to_string(ContentDatabase::Islands().size()) + " islands \xE2\x80\xA2 " +
              std::to_string(CampaignService::TotalStars()) + (CampaignService::TotalStars() == 1 ? " star" : " stars"),
          textX, 60, 300, 40, {.size = 22, .color = Muted, .anchor = side});
    ActionButton(
        campaign, "OPEN MAP", 18, 112, 388, 50, [] { KeelWrightApp::Open(SceneNames::CampaignMap); }, Line, 22);

    Node* depot = Surface(Page, "Depot card", c2, y, 424, 178, Hex("#3E343C"));
    PutImage(depot, "Outline", 1, 1, 422, 176, SpriteFactory::RoundRectOutline(), Hex("#A77E53"), true);
    PutImage(depot, "Chest", pictureX + 3, 17, 72, 60, SpriteFactory::Chest(Gold, false), Color::White())
        ->preserveAspect = true;
    Label(depot, "DECK & SHOP", textX, 16, 300, 40, {.size = 27, .color = Snow, .anchor = side, .bold = true});
    // One line, shrunk to the card (ShrinkOverflowing): a second line would run into OPEN DEPOT.
    Label(depot, "Loadout, cosmetics and rewards", textX, 60, 300, 40, {.size = 22, .color = Muted, .anchor = sideTop});
    ActionButton(
        depot, "OPEN DEPOT", 18, 112, 388, 50, [] { KeelWrightApp::Open(SceneNames::DeckAndShop); }, Line, 22);

    ActionButton(
        Page, "LEARN TO PLAY", c1, buttonY, 424, 73 + 0.05f * e, [this] { ShowTraining(false); }, Gold, 27);
    ActionButton(
        Page, "PRACTICE AGAINST AI", c2, buttonY, 424, 73 + 0.05f * e, [this] { ShowPractice(); }, Hex("#254A56"), 25);
}

Node* MainMenuScreen::OpenDialog(const std::string& title, const std::string& body, float height) {
    Node* dialog = Overlay(title, body, height);
    _modal = dialog->Parent()->weak_from_this();
    _fitPending = true;
    return dialog;
}

void MainMenuScreen::Close() {
    MenuServices::Search().Cancel();
    CancelRooms();
    if (auto modal = _modal.lock(); modal && !modal->Destroyed()) modal->Destroy();
    _modal.reset();
    _search.reset();
}

void MainMenuScreen::BattleFactoryEntry(const MatchTicket& ticket) {
    MatchContext& match = GameSession::Current();
    BattleFactory::Prepare(match, ticket, nullptr);
    if (ticket.tutorial && match.config) TrainingBattle::Configure(*match.config);
    match.returnScene = SceneNames::MainMenu;
    KeelWrightApp::Open(SceneNames::Battle);
}

}  // namespace keelwright

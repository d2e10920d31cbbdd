#include "ui/screens/MainMenuScreen.h"

#include "core/GameConstants.h"
#include "assetsgen/AudioService.h"
#include "engine/Engine.h"
#include "ui/KeelWrightApp.h"
#include "assetsgen/SpriteFactory.h"
#include "ui/Tween.h"

namespace keelwright {

void MainMenuScreen::Start() {
    Audio::Music(MusicTrack::Menu, ArenaTheme::Lagoon);
    Draw();
}

void MainMenuScreen::ShowNotice(const std::string& title, const std::string& body) {
    Node* dialog = Overlay(title, body, 470);
    std::weak_ptr<Node> holder = dialog->Parent()->weak_from_this();
    ActionButton(dialog, "GOT IT", 48, 370, 720, 66,
                 [holder] {
                     if (auto h = holder.lock(); h && !h->Destroyed()) h->Destroy();
                 },
                 Aqua, 30);
    Tween::Scale(dialog, 0.92f * dialog->localScale.x, dialog->localScale.x, 0.22f);
}

void MainMenuScreen::Draw() {
    ResetPage();
    Label(Page, "CAPTAIN'S HARBOUR", 48, 48, 864, 30, {.size = 20, .color = Aqua, .bold = true});
    Label(Page, "KeelWright", 48, 80, 864, 72, {.size = 60, .color = Snow, .bold = true});
    PutImage(Page, "Rule", 48, 172, 864, 2, SpriteFactory::White(), Line);
    Wallet(200);

    Node* hero = Surface(Page, "Next battle", 48, 285, 864, 300, Panel);
    Label(hero, "NEXT BATTLE", 40, 34, 500, 30, {.size = 20, .color = Aqua, .bold = true});
    Label(hero, "Practice against a bot captain", 40, 72, 784, 60, {.size = 38, .color = Snow, .bold = true});
    Label(hero, "Hide your fleet, read the sea and sink every hull before they find yours.", 40, 134, 784, 80,
          {.size = 26, .color = Muted, .anchor = TextAnchor::UpperLeft, .wrap = true});
    auto open = [this](std::string_view scene, const char* title) {
        const std::string name(scene);
        if (Engine::HasScene(name))
            KeelWrightApp::Open(name);
        else
            ShowNotice(title, "This part of the harbour is still under construction.");
    };
    ActionButton(hero, "PLAY", 40, 212, 784, 66, [open] { open(SceneNames::Battle, "BATTLE"); }, Gold, 32);

    const struct {
        const char* label;
        std::string_view scene;
        float x, y;
    } buttons[] = {
        {"CAMPAIGN", SceneNames::CampaignMap, 48, 615},
        {"DECK & SHOP", SceneNames::DeckAndShop, 492, 615},
        {"PROFILE", SceneNames::Profile, 48, 711},
        {"ROOMS", "", 492, 711},
    };
    for (const auto& b : buttons) {
        const std::string label = b.label;
        const std::string_view scene = b.scene;
        ActionButton(Page, label, b.x, b.y, 420, 70, [open, scene, label] { open(scene, label.c_str()); }, Line, 28);
    }

    Label(Page, "HARBOUR LOG", 48, 820, 864, 30, {.size = 20, .color = Aqua, .bold = true});
    Node* list = Scroll(Page, 48, 860, 864, 520);
    static const char* entries[] = {
        "Daily reward ready", "Chest unlocked: Silver", "New arena: Coral Reef", "Deck saved",
        "Victory against Skipper Rho", "Card unlocked: Sonar", "Level 3 reached", "Shop refreshed",
        "Defeat against Admiral Vey", "Mastery: Frigate skin", "Campaign star earned", "Welcome aboard, captain",
    };
    const float row = 96;
    float y = 0;
    for (const char* e : entries) {
        Node* item = Surface(list, "Entry", 0, y, 864, row - 12, Panel);
        PutImage(item, "Marker", 24, 30, 24, 24, SpriteFactory::Circle(), Gold);
        Label(item, e, 70, 0, 760, row - 12, {.size = 27, .color = Snow});
        y += row;
    }
    list->sizeDelta.y = y;
}

}  // namespace keelwright

/*
 * Shows a notice page with two ways back to the main menu and registers it for the scenes that
 * have no screen. The page reads the save only for its backdrop, and its title is fixed when the
 * scene's factory creates it.
 */
#include "ui/screens/PendingScreens.h"

#include "assetsgen/SpriteFactory.h"
#include "content/ArenaDef.h"
#include "content/ContentDatabase.h"
#include "core/GameConstants.h"
#include "engine/Engine.h"
#include "profile/SaveService.h"
#include "ui/KeelWrightApp.h"

namespace keelwright {

void PendingScreen::Start() {
    // An equipped arena that the content doesn't know leaves the page without a backdrop; the
    // notice and its buttons are still drawn.
    if (const ArenaDef* arena = ContentDatabase::Arena(SaveService::Data().equippedArena))
        Backdrop(SpriteFactory::ArenaBackdrop(*arena), 0.34f);
    Header("FLEET COMMAND", _title, [] { KeelWrightApp::Open(SceneNames::MainMenu); });
    Node* card = Surface(Page, "Notice", 48, 230, 864, 300, Panel);
    Label(card, "This part of the harbour is still under construction.", 40, 40, 784, 120,
          {.size = 34, .color = Snow, .anchor = TextAnchor::UpperLeft, .bold = true, .wrap = true});
    Label(card, "Return to the main menu to keep playing.", 40, 170, 784, 80,
          {.size = 27, .color = Muted, .anchor = TextAnchor::UpperLeft, .wrap = true});
    ActionButton(
        Page, "MAIN MENU", 48, 570, 864, 80, [] { KeelWrightApp::Open(SceneNames::MainMenu); }, Aqua, 30);
}

void PendingScreen::RegisterMissing() {
    const struct {
        std::string_view scene;
        const char* title;
    } pending[] = {
        {SceneNames::Profile, "Profile"},
        {SceneNames::CampaignMap, "Island Campaign"},
        {SceneNames::DeckAndShop, "Deck & Shop"},
    };
    for (const auto& p : pending) {
        // The factory below captures these strings by value, because it can run long after the
        // local table is gone.
        const std::string scene(p.scene), title = p.title;
        // Checked once, at this call, so real screens have to be registered beforehand to be left
        // alone.
        if (Engine::HasScene(scene)) continue;
        Engine::RegisterScene(scene,
                              [scene, title] { Engine::CreateObject(scene)->AddComponent<PendingScreen>(title); });
    }
}

}  // namespace keelwright

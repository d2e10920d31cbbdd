#include "ui/app/GameScenes.h"

#include <string>

#include "core/GameConstants.h"
#include "engine/Engine.h"
#include "network/FirebaseBattle.h"
#include "network/FirebaseRooms.h"
#include "ui/GameServices.h"
#include "ui/KeelWrightApp.h"
#include "ui/screens/BattleScreen.h"
#include "ui/screens/CampaignMapScreen.h"
#include "ui/screens/DeckShopScreen.h"
#include "ui/screens/MainMenuScreen.h"
#include "ui/screens/ProfileScreen.h"

namespace keelwright {

void RegisterGameScenes() {
    KeelWrightApp::Game();  // from here on GameSession is the app's match
    Engine::RegisterScene(std::string(SceneNames::Boot),
                          [] { Engine::CreateObject("Boot")->AddComponent<BootScreen>(); });
    Engine::RegisterScene(std::string(SceneNames::MainMenu),
                          [] { Engine::CreateObject("MainMenu")->AddComponent<MainMenuScreen>(); });
    Engine::RegisterScene(std::string(SceneNames::Battle), [] {
        Engine::CreateObject("Battle")->AddComponent<BattleScreen>().Use(KeelWrightApp::Game().match);
    });
    // A human opponent met in a cloud room: the battle runs through the room's mailboxes.
    BattleScreen::OnlineRuntime = [](const MatchTicket& ticket,
                                     const BattleConfig& config) -> std::unique_ptr<IBattleRuntime> {
        FirebaseConnection* connection = FirebaseRooms::Connection();
        if (ticket.cloudRoom && connection) return std::make_unique<FirebaseBattle>(ticket, config, *connection);
        return nullptr;
    };
    Engine::RegisterScene(std::string(SceneNames::DeckAndShop),
                          [] { Engine::CreateObject("DeckAndShop")->AddComponent<DeckShopScreen>(); });
    Engine::RegisterScene(std::string(SceneNames::Profile),
                          [] { Engine::CreateObject("Profile")->AddComponent<ProfileScreen>(); });
    Engine::RegisterScene(std::string(SceneNames::CampaignMap), [] {
        Engine::CreateObject("CampaignMap")->AddComponent<CampaignMapScreen>().Use(KeelWrightApp::Game().match);
    });
}

}  // namespace keelwright

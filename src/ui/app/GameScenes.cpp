/*
 * Ties scene names to functions that create one root node carrying the matching screen, and
 * installs the factory that turns a match ticket into an online battle. Battle and campaign map
 * also receive the app's match through Use, looked up when the scene is built and not at
 * registration. Registration has to come before a scene is looked up or opened by name.
 */
#include "ui/app/GameScenes.h"

#include <string>

#include "core/GameConstants.h"
#include "core/NetworkSettings.h"
#include "engine/Engine.h"
#include "network/FirebaseBattle.h"
#include "network/FirebaseRooms.h"
#include "network/HostedBattle.h"
#include "network/MatchmakingService.h"
#include "profile/SaveService.h"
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
    // A human opponent met in a cloud room: the battle runs through the room's mailboxes. One met
    // through the match server: the battle runs there, on the connection the matchmaker found.
    BattleScreen::OnlineRuntime() = [](const MatchTicket& ticket,
                                     const BattleConfig& config) -> std::unique_ptr<IBattleRuntime> {
        FirebaseConnection* connection = FirebaseRooms::Connection();
        // The ticket decides the route and the connection decides whether it can be taken. A cloud
        // ticket without a connection yields null on the next line even if it carries a transport,
        // so it does not fall through to the match server; a ticket with neither room nor
        // transport yields null too.
        if (ticket.cloudRoom && connection) return std::make_unique<FirebaseBattle>(ticket, config, *connection);
        if (ticket.cloudRoom || !ticket.transport) return nullptr;
        // Gathers what HostedBattle gets for joining again: a fresh transport separate from the
        // ticket's, the server's address and the player's identity, all read from the settings and
        // the save when the battle is created.
        HostedBattle::Rejoin rejoin;
        rejoin.newTransport = MatchmakingService::NewTransport();
        // The cloud is optional on this route: null is passed when rooms are not configured, and
        // the battle is still created.
        rejoin.cloud = FirebaseRooms::Configured() ? connection : nullptr;
        rejoin.serverUrl = NetworkSettings::Current().ServerUrl;
        rejoin.request.playerName = SaveService::Data().playerName;
        rejoin.request.profileKey = SaveService::Data().onlineKey;
        rejoin.request.trophies = SaveService::Data().trophies;
        return std::make_unique<HostedBattle>(ticket, config, std::move(rejoin));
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

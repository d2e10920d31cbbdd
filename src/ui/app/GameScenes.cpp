#include "ui/app/GameScenes.h"

#include <string>

#include "core/GameConstants.h"
#include "engine/Engine.h"
#include "ui/GameServices.h"
#include "ui/KeelWrightApp.h"
#include "ui/screens/BattleScreen.h"
#include "ui/screens/MainMenuScreen.h"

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
}

}  // namespace keelwright

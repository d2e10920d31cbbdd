/*
 * Registers the game's scenes and prepares the matches they play. A button on the command page
 * calls OpenPracticeBattle or OpenTraining, which pass a ticket to BattleFactory, set the scene to
 * return to and then open the battle. RegisterGameScenes has to run before a scene is opened by
 * name, and it also gives BattleScreen its way to start card training.
 */
#include "ui/GameScenes.h"

#include "ai/BotRoster.h"
#include "assetsgen/AudioService.h"
#include "core/Clock.h"
#include "core/GameConstants.h"
#include "engine/Engine.h"
#include "gameplay/BattleFactory.h"
#include "gameplay/GameSession.h"
#include "profile/SaveService.h"
#include "ui/Kit.h"
#include "ui/screens/BattleScreen.h"

namespace keelwright {

namespace {

// The simple fleet command page: the way into a battle until the full main menu takes the scene.
class FleetCommandPlaceholder : public Component {
public:
    void Start() override {
        Node* canvas = Node::Create("KeelWright Canvas", &GetNode()).get();
        canvas->StretchToParent();
        Image* wash = kit::PutImage(canvas, "Ocean wash", 0, 0, 0, 0, kit::Art(ArtSource::Gradient(kit::Hex("#153C49"), kit::Ink)),
                                    Color::White());
        wash->GetNode().StretchToParent();
        _root = Node::Create("960 x 1440 layout", canvas).get();
        // Anchors and pivot sit at the centre, so the scaling in Update keeps the page in the
        // middle of the window.
        _root->anchorMin = _root->anchorMax = _root->pivot = {0.5f, 0.5f};
        _root->sizeDelta = {960, 1440};
        Node* page = kit::Box(_root, "Screen", 0, 0, 960, 1440);
        kit::Label(page, "FLEET COMMAND", 48, 160, 864, 80, 56, kit::Snow, TextAnchor::MiddleCenter, true);
        kit::Label(page, "Choose a battle", 48, 240, 864, 40, 26, kit::Aqua, TextAnchor::MiddleCenter, true);
        kit::ActionButton(page, "CLASSIC BATTLE", 120, 360, 720, 96, [] { OpenPracticeBattle(GameMode::Classic); }, kit::Aqua, 32);
        kit::ActionButton(page, "EXTREME BATTLE", 120, 490, 720, 96, [] { OpenPracticeBattle(GameMode::Extreme); }, kit::Gold, 32);
        kit::ActionButton(page, "TRAINING", 120, 620, 720, 96, [] { OpenTraining(GameMode::Classic); }, kit::Panel, 30);
        kit::ActionButton(page, "CARD TRAINING", 120, 750, 720, 96, [] { OpenTraining(GameMode::Extreme); }, kit::Panel, 30);
    }
    void Update() override {
        const float w = float(Screen::Width()), h = float(Screen::Height());
        // The smaller ratio keeps the whole page visible: a 1920 x 1080 window gives min(2, 0.75),
        // so the page is drawn at 720 x 1080. Doing this each frame follows window resizes.
        const float s = std::min(w / 960.0f, h / 1440.0f);
        _root->localScale = {s, s, 1};
    }

private:
    // Set by Start and used unchecked by Update, so Start must run first.
    Node* _root = nullptr;
};

}  // namespace

void OpenPracticeBattle(GameMode mode) {
    // The tick count seeds the choice of bot and is read again for the ticket, so the two values
    // can differ.
    Rng rng(Clock::TickCount());
    const BotProfile bot = BotRoster::ForTrophies(SaveService::Data().trophies, rng, mode);
    // The match and the return scene are set before Open, so they are in place whenever the battle
    // screen is built.
    BattleFactory::Prepare(MatchTicket::ForBot(mode, MatchType::Practice, bot, Clock::TickCount()), nullptr);
    GameSession::ReturnScene = SceneNames::MainMenu;
    Engine::Open(std::string(SceneNames::Battle));
}

void OpenTraining(GameMode mode) {
    BattleFactory::Prepare(MatchTicket::ForTraining(mode, Clock::TickCount()), nullptr);
    GameSession::ReturnScene = SceneNames::MainMenu;
    Engine::Open(std::string(SceneNames::Battle));
}

void RegisterGameScenes() {
    AudioService::EnsureExists();
    BattleScreen::StartCardTraining = [] { OpenTraining(GameMode::Extreme); };
    Engine::RegisterScene(std::string(SceneNames::Battle), [] {
        Engine::CreateObject("Battle")->AddComponent<BattleScreen>();
    });
    // A name that is already registered keeps its screen, so a fuller menu has to be registered
    // before this runs.
    for (std::string_view name : {SceneNames::MainMenu, std::string_view("Boot")})
        if (!Engine::HasScene(std::string(name)))
            Engine::RegisterScene(std::string(name), [] {
                Engine::CreateObject("Fleet command")->AddComponent<FleetCommandPlaceholder>();
            });
}

}  // namespace keelwright

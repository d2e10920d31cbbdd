// The main menu's dialogs: the matchmaking wait, the lessons and practice against the computer.
#include <memory>

#include "core/Clock.h"
#include "core/EnumNames.h"
#include "profile/ProfileChoices.h"
#include "profile/SaveService.h"
#include "ui/screens/MainMenuScreen.h"
#include "ui/screens/MenuServices.h"

namespace keelwright {

namespace {
void SetLine(const std::weak_ptr<Node>& line, const std::string& text) {
    if (auto n = line.lock(); n && !n->Destroyed())
        if (auto* t = n->GetComponent<Text>()) t->SetText(text);
}
}  // namespace

void MainMenuScreen::Queue(MatchType queue) {
    if (DialogOpen()) return;
    ProfileChoices::RememberMatch(_mode, _queue);
    Node* dialog = OpenDialog("Finding a rival",
                              _mode == 1 ? "Modern Cards \xE2\x80\xA2 1v1" : "Classic Tactical \xE2\x80\xA2 1v1", 616);
    // Wrapped: the longer statuses (and the match server's refusals) take a second line rather than
    // running past the dialog's edge.
    Text* status = Label(dialog, "Looking for a captain\xE2\x80\xA6", 48, 279, 720, 58,
                         {.size = 33, .color = Aqua, .bold = true, .wrap = true});
    _search = status->GetNode().weak_from_this();
    ActionButton(
        dialog, "CANCEL", 48, 450, 720, 78, [this] { Close(); }, Line, 24);
    const std::weak_ptr<Node> self = _self, line = _search;
    MenuServices::Search().Find(
        Mode(), queue,
        [self](MatchTicket ticket) {
            if (!Node::Alive(self)) return;
            BattleFactoryEntry(ticket);
        },
        [line](const std::string& text) { SetLine(line, text); });
}

void MainMenuScreen::ShowTraining(bool welcome) {
    if (DialogOpen()) Close();
    const SaveData& save = SaveService::Data();
    Node* dialog = OpenDialog(welcome ? "Welcome, Captain" : "Learn to Play",
                              "Two short lessons. Practice on the battle grid at your own pace.", 616);
    ActionButton(
        dialog, save.classicTutorialComplete ? "REPLAY CLASSIC TUTORIAL" : "START CLASSIC TUTORIAL", 48, 253, 720, 77,
        [this] { LaunchTraining(GameMode::Classic); }, Aqua, 30);
    ActionButton(
        dialog, save.extremeTutorialComplete ? "REPLAY CARD TUTORIAL" : "START CARD TUTORIAL", 48, 353, 720, 77,
        [this] { LaunchTraining(GameMode::Extreme); }, Gold, 30);
    ActionButton(
        dialog, welcome ? "SKIP FOR NOW" : "BACK", 48, 489, 720, 66,
        [this] {
            AcknowledgeTraining();
            Close();
        },
        Line, 26);
}

void MainMenuScreen::AcknowledgeTraining() { ProfileChoices::AcknowledgeTrainingWelcome(); }

void MainMenuScreen::LaunchTraining(GameMode mode) {
    AcknowledgeTraining();
    BattleFactoryEntry(MatchTicket::ForTraining(mode, 0));
}

void MainMenuScreen::ShowPractice() {
    if (DialogOpen()) return;
    struct Choice {
        BotDifficulty difficulty = BotDifficulty::Skipper;
        bool allCards = false;
    };
    auto choice = std::make_shared<Choice>();
    Node* dialog = OpenDialog("Practice against AI", "", 675);
    Text* heading = Label(dialog, "Choose a difficulty", 48, 142, 720, 49, {.size = 30, .color = Snow, .bold = true});
    Text* hint = Label(dialog, "Medium follows hits and searches likely lanes.", 48, 261, 720, 45,
                       {.size = 24, .color = Muted, .anchor = TextAnchor::UpperLeft, .wrap = true});
    Text* rules = Label(dialog, _mode == 1 ? "Extreme Cards" : "Classic", 48, 319, 720, 48,
                        {.size = 28, .color = Gold, .bold = true});
    struct Level {
        const char* name;
        const char* hint;
        float x;
    };
    static const Level levels[] = {
        {"EASY", "Easy explores the board at a relaxed pace.", 48},
        {"MEDIUM", "Medium follows hits and searches likely lanes.", 291},
        {"HEAVY THINKER", "Heavy Thinker weighs likely ship placements.", 534},
    };
    for (int i = 0; i < 3; ++i)
        ActionButton(
            dialog, levels[i].name, levels[i].x, 194, 232, 58,
            [choice, heading, hint, i] {
                choice->difficulty = static_cast<BotDifficulty>(i);
                heading->SetText(levels[i].name);
                hint->SetText(levels[i].hint);
            },
            Line, 21);
    auto rulesChoice = [this, choice, rules](int32_t mode, bool allCards, const char* line) {
        return [this, choice, rules, mode, allCards, line] {
            _mode = mode;
            choice->allCards = allCards;
            rules->SetText(line);
        };
    };
    ActionButton(dialog, "OWNED DECK", 48, 378, 350, 70, rulesChoice(1, false, "Extreme Cards \xE2\x80\xA2 Owned deck"),
                 Aqua, 23);
    ActionButton(dialog, "TRY ALL CARDS", 417, 378, 351, 70,
                 rulesChoice(1, true, "Extreme Cards \xE2\x80\xA2 Full collection"), Gold, 23);
    ActionButton(dialog, "CLASSIC", 48, 463, 720, 61, rulesChoice(0, false, "Classic"), Line, 23);
    ActionButton(
        dialog, "BACK", 48, 554, 222, 69,
        [this] {
            Close();
            Draw();  // the rules chosen here show on the page
        },
        Line, 25);
    ActionButton(
        dialog, "START PRACTICE", 283, 554, 485, 69,
        [this, choice] {
            const int32_t seed = Clock::TickCount();
            BattleFactoryEntry(MatchTicket::ForPractice(Mode(), choice->difficulty, seed, choice->allCards));
        },
        Aqua, 25);
}

}  // namespace keelwright

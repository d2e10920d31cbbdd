// The main menu's dialogs: the matchmaking wait, the lessons and practice against the computer.
#include <array>
#include <cctype>
#include <memory>

#include "core/Clock.h"
#include "core/EnumNames.h"
#include "match/GameSession.h"
#include "profile/ProfileChoices.h"
#include "profile/SaveService.h"
#include "ui/Locale.h"
#include "ui/screens/MainMenuScreen.h"
#include "ui/screens/MenuServices.h"

namespace keelwright {

namespace {
void SetLine(const std::weak_ptr<Node>& line, const std::string& text) {
    if (auto n = line.lock(); n && !n->Destroyed())
        if (auto* t = n->GetComponent<Text>()) t->SetText(text);
}
}  // namespace

bool MenuServices::SearchFailed(const std::string& status) {
    for (const char* failure : {MatchmakingText::RankedUnavailable, MatchmakingText::SignInFailed,
                                MatchmakingText::NoRankedPlayers, MatchmakingText::QueueRejected})
        if (status == failure) return true;
    // The match server's refusals ask the player to try again or to sign in again.
    std::string lower = status;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* ask : {"try again", "sign in again", "already searching"})
        if (lower.find(ask) != std::string::npos) return true;
    return false;
}

void MainMenuScreen::Queue(MatchType queue) {
    if (DialogOpen()) return;
    ProfileChoices::RememberMatch(_mode, _queue);
    Node* dialog = OpenDialog("Finding a rival",
                              _mode == 1 ? "Modern Cards \xE2\x80\xA2 1v1" : "Classic Tactical \xE2\x80\xA2 1v1", 616);
    // Wrapped: the longer statuses (and the match server's refusals) take a second line rather than
    // running past the dialog's edge.
    // Two lines tall: the longer statuses (and the match server's refusals) wrap inside it.
    Text* status = Label(dialog, "Looking for a captain\xE2\x80\xA6", 48, 258, 720, 110,
                         {.size = 33, .color = Aqua, .anchor = Leading(TextAnchor::MiddleLeft), .bold = true, .wrap = true});
    _search = status->GetNode().weak_from_this();
    Button* cancel = ActionButton(
        dialog, "CANCEL", 48, 450, 720, 78, [this] { Close(); }, Line, 24);
    // A search that failed offers to search again beside CANCEL.
    Button* retry = ActionButton(
        dialog, "TRY AGAIN", Locale::Hebrew() ? 48 : 414, 450, 354, 78,
        [this, queue] {
            Close();
            Queue(queue);
        },
        Aqua, 24);
    Node* retryPlate = retry->GetNode().Parent();
    retryPlate->SetActive(false);
    const std::weak_ptr<Node> self = _self, line = _search, cancelPlate = cancel->GetNode().Parent()->weak_from_this(),
                              retryButton = retryPlate->weak_from_this();
    MenuServices::Search().Find(
        Mode(), queue,
        [self, queue](MatchTicket ticket) {
            if (!Node::Alive(self)) return;
            BattleFactoryEntry(ticket);
            GameSession::Current().foundBy = queue;
        },
        [line, cancelPlate, retryButton](const std::string& text) {
            SetLine(line, text);
            auto shown = line.lock();
            auto plate = cancelPlate.lock();
            auto again = retryButton.lock();
            if (!shown || shown->Destroyed() || !plate || plate->Destroyed() || !again || again->Destroyed()) return;
            const bool failed = MenuServices::SearchFailed(text);
            if (auto* t = shown->GetComponent<Text>()) t->color = failed ? Coral : Aqua;
            again->SetActive(failed);
            const bool rtl = Locale::Hebrew();
            plate->anchoredPosition.x = failed && rtl ? 414 : 48;
            plate->sizeDelta.x = failed ? 354 : 720;
            if (Node* face = plate->Children().empty() ? nullptr : plate->Children().front().get())
                face->sizeDelta.x = plate->sizeDelta.x;
        });
}

void MainMenuScreen::ShowTraining(bool welcome) {
    if (DialogOpen()) Close();
    const SaveData& save = SaveService::Data();
    Node* dialog = OpenDialog(welcome ? "Welcome, Captain" : "Learn to Play",
                              "Two short lessons. Practice on the battle grid at your own pace.", 616);
    _training = _modal;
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
    Text* heading = Label(dialog, "Choose a difficulty", 48, 142, 720, 49,
                          {.size = 30, .color = Snow, .anchor = Leading(TextAnchor::MiddleLeft), .bold = true});
    Text* hint = Label(dialog, "Medium follows hits and searches likely lanes.", 48, 261, 720, 45,
                       {.size = 24, .color = Muted, .anchor = Leading(TextAnchor::UpperLeft), .wrap = true});
    Text* rules = Label(dialog, _mode == 1 ? "Extreme Cards" : "Classic", 48, 319, 720, 48,
                        {.size = 28, .color = Gold, .anchor = Leading(TextAnchor::MiddleLeft), .bold = true});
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
    // The chosen strength is lit; in Hebrew the row reads from the right, EASY first.
    auto buttons = std::make_shared<std::array<Button*, 3>>();
    auto light = [buttons](int chosen) {
        for (int i = 0; i < 3; ++i) {
            Button* b = (*buttons)[static_cast<size_t>(i)];
            if (auto* face = dynamic_cast<Image*>(b->targetGraphic)) face->color = i == chosen ? Aqua : Line;
            if (Node* text = b->GetNode().Find("Text"))
                if (auto* label = text->GetComponent<Text>()) label->color = i == chosen ? Ink : Snow;
        }
    };
    const bool mirrored = Locale::Hebrew();
    for (int i = 0; i < 3; ++i)
        (*buttons)[static_cast<size_t>(i)] = ActionButton(
            dialog, levels[i].name, levels[mirrored ? 2 - i : i].x, 194, 232, 58,
            [choice, heading, hint, light, i] {
                choice->difficulty = static_cast<BotDifficulty>(i);
                heading->SetText(levels[i].name);
                hint->SetText(levels[i].hint);
                light(i);
            },
            Line, 21);
    light(static_cast<int>(choice->difficulty));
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

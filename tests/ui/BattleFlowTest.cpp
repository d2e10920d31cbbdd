/*
 * Drives the battle screen as a player would, by taps, buttons and Escape, and reads what it
 * shows, saves and opens next. Some tests play real battles against a bot or in training; others
 * use a scripted runtime whose state and snapshots the test sets itself. Time moves only when a
 * test runs frames, so loops have a limit and a stuck battle fails instead of hanging. Where one
 * test plays several battles, it destroys the screen and clears the opened scene between them.
 */
#include <gtest/gtest.h>

#include "BattleScreenFixture.h"

// A battle on the screen from its start to its result: lessons, whole battles, the connection,
// forfeits and what comes after the result.
namespace keelwright {
namespace {

using namespace keelwright::test;

TEST_F(BattleScreenTest, ReconnectingIsShownUntilTheSeatIsBack) {
    BattleScreen& s = OpenScripted(BattleSnapshot());
    // The usual text is read before the fault, so the test can ask for its return without knowing
    // its wording.
    const std::string usual = s.Notice();
    scripted->reconnecting = true;
    Frames(1);
    EXPECT_EQ(s.Notice(), "Reconnecting...");
    // A refusal or shot message meanwhile does not hide it.
    s.ShowError("Request rejected");
    EXPECT_EQ(s.Notice(), "Reconnecting...");
    Run(0.5);
    EXPECT_EQ(s.Notice(), "Reconnecting...");
    scripted->reconnecting = false;
    // Long enough for the refused request's message to run out too, so only the usual notice can
    // be left.
    Run(3.5);
    EXPECT_EQ(s.Notice(), usual);
    EXPECT_FALSE(s.ConnectionLost());
}

TEST_F(BattleScreenTest, ALostConnectionStaysLost) {
    BattleScreen& s = OpenScripted(BattleSnapshot());
    s.ShowError("Connection lost. Return to fleet command to match again.");
    // The lost state follows from the message shown. A later message may replace the text, but it
    // must not clear the state.
    EXPECT_TRUE(s.ConnectionLost());
    s.ShowError("The other captain is thinking.");
    EXPECT_TRUE(s.ConnectionLost());
    EXPECT_EQ(s.Notice(), "The other captain is thinking.");
    Run(3.5);
    // When the later message has run out, the line falls back to the lost connection and not to
    // the usual notice.
    EXPECT_EQ(s.Notice(), "Connection lost.");
    // Input stays blocked; LEAVE exits at once.
    Click(Cell(s, false, {4, 4}));
    // The tap on the enemy grid needs a frame to be handled; without it the list would be empty
    // even if input were open.
    Frames(1);
    EXPECT_TRUE(scripted->acted.empty());
    // No dialog comes up here, unlike in a running match, where leaving has to be confirmed as a
    // forfeit.
    s.ConfirmLeave();
    EXPECT_EQ(opened, "MainMenu");
}

TEST_F(BattleScreenTest, ForfeitAgainstAHumanIsRecordedWhenNoResultComes) {
    BattleScreen& s = OpenScripted(BattleSnapshot());
    const int losses = SaveService::Data().losses;
    s.ConfirmLeave();
    ASSERT_NE(s.Dialog(), nullptr);
    ASSERT_TRUE(Press(s, "FORFEIT"));
    EXPECT_TRUE(scripted->left);
    EXPECT_TRUE(s.Locked());
    // The scripted battle never sends a result. The screen waits a while for one, then records the
    // loss itself and leaves.
    Run(3.2);
    EXPECT_EQ(opened, "MainMenu");
    EXPECT_EQ(SaveService::Data().losses, losses + 1);
}

TEST_F(BattleScreenTest, ClassicTrainingByTaps) {
    BattleFactory::Prepare(MatchTicket::ForTraining(GameMode::Classic, 5), nullptr);
    BattleScreen& s = Open();
    EXPECT_EQ(s.Notice(), "Drag the patrol boat onto your grid, or tap Auto-place.");
    ASSERT_TRUE(Press(s, "AUTO-PLACE"));
    EXPECT_EQ(s.Notice(), "Tap Deploy Fleet to begin.");
    ASSERT_TRUE(Press(s, "DEPLOY FLEET"));
    Run(0.5);
    // Forty rounds of half a second allow 20 seconds of play; a lesson that gets stuck then fails
    // at the Finished check.
    for (int guard = 0; guard < 40 && !s.Finished(); ++guard) {
        if (s.MyTurn() && !s.Locked()) {
            const auto* lesson = dynamic_cast<const TrainingBattle*>(s.Runtime());
            ASSERT_NE(lesson, nullptr);
            // The target is asked for again on every turn, because the lesson decides where the
            // next shot belongs.
            Click(Cell(s, false, lesson->Target()));
        }
        Run(0.5);
    }
    ASSERT_TRUE(s.Finished());
    ASSERT_NE(Find(s, "Tutorial Complete"), nullptr);
    EXPECT_TRUE(SaveService::Data().classicTutorialComplete);
}

TEST_F(BattleScreenTest, CardTrainingByTaps) {
    BattleFactory::Prepare(MatchTicket::ForTraining(GameMode::Extreme, 5), nullptr);
    BattleScreen& s = Open();
    ASSERT_TRUE(Press(s, "AUTO-PLACE"));
    ASSERT_TRUE(Press(s, "DEPLOY FLEET"));
    Run(0.5);
    for (int guard = 0; guard < 60 && !s.Finished(); ++guard) {
        const auto* lesson = dynamic_cast<const TrainingBattle*>(s.Runtime());
        ASSERT_NE(lesson, nullptr);
        if (s.MyTurn() && !s.Locked()) {
            const auto required = lesson->RequiredCard();
            // A lesson that wants a card first takes two rounds: this one taps the card, and a
            // later one, when the chosen card matches, taps the target. While the wrong card or
            // none is chosen, the grid is left alone.
            if (required && s.ChosenCard() != required) {
                Node* card = Find(s, std::string(ContentDatabase::Card(*required)->displayName));
                ASSERT_NE(card, nullptr);
                Click(CenterOf(card));
            } else {
                Click(Cell(s, false, lesson->Target()));
            }
        }
        Run(0.5);
    }
    ASSERT_TRUE(s.Finished());
    EXPECT_TRUE(SaveService::Data().extremeTutorialComplete);
}

TEST_F(BattleScreenTest, WholeClassicAndExtremeBattlesReachTheResult) {
    for (GameMode mode : {GameMode::Classic, GameMode::Extreme}) {
        SCOPED_TRACE(int(mode));
        // This is a copy, since Data returns the live save and the battle changes it.
        const SaveData before = SaveService::Data();
        BattleScreen& s = OpenBot(mode);
        bool playedCard = false;
        PlayToTheEnd(s, [&](BattleScreen& screen) {
            // The callback can run many times in a battle; once a card has been played it has
            // nothing more to do.
            if (mode != GameMode::Extreme || playedCard) return;
            // Play one card that needs no target from the hand, by tapping it.
            for (CardId c : screen.State().hand)
                if (CardRules::Get(c).target == CardTarget::None && CardRules::Get(c).cost <= screen.State().energy) {
                    Node* button = Find(screen, std::string(ContentDatabase::Card(c)->displayName));
                    if (button && button->GetComponent<Button>()->interactable) {
                        Click(CenterOf(button));
                        Frames(1);
                        // Set only after a real tap, so a button that cannot be used yet is tried
                        // again later.
                        playedCard = true;
                    }
                    // Playing the card can change the hand this loop walks through, so it stops
                    // after the first card that fits.
                    break;
                }
        });
        ASSERT_TRUE(s.Finished());
        Node* dialog = Find(s, s.State().winner == 0 ? "Victory" : "Defeat");
        ASSERT_NE(dialog, nullptr);
        const SaveData& after = SaveService::Data();
        EXPECT_EQ(after.wins + after.losses, before.wins + before.losses + 1);
        // Level and points are weighed together because a rise in level can lower the points.
        // Going from level 1 with 950 to level 2 with 50 compares 1950 with 2050, still a gain.
        EXPECT_GT(after.xp + after.level * 1000, before.xp + before.level * 1000);
        ASSERT_TRUE(Press(s, "FLEET COMMAND"));
        Run(0.5);
        EXPECT_EQ(opened, "MainMenu");
        opened.clear();
        // The old screen is removed and a frame run, so the second mode does not find buttons of
        // the first battle.
        s.GetNode().Destroy();
        Frames(1);
    }
}

// Escape asks before forfeiting; the result then offers the same practice again at once, with the
// same strength, mode and rules.
TEST_F(BattleScreenTest, EscapeAsksToForfeitAndPlayAgainRepeatsThePractice) {
    BattleFactory::Prepare(MatchTicket::ForPractice(GameMode::Extreme, BotDifficulty::Admiral, 99, true), nullptr);
    BattleScreen& s = Open();
    EventSystem::Current().Back();
    Frames(1);
    ASSERT_NE(Find(s, "Forfeit match?"), nullptr);
    EventSystem::Current().Back();  // a second press closes the question and play goes on
    Frames(1);
    EXPECT_EQ(s.Dialog(), nullptr);
    EventSystem::Current().Back();
    Frames(1);
    ASSERT_TRUE(Press(s, "FORFEIT"));
    // The forfeit still has to reach the result, so up to 20 seconds are run in small steps.
    for (int i = 0; i < 200 && !s.Finished(); ++i) Run(0.1);
    ASSERT_TRUE(s.Finished());
    ASSERT_NE(Find(s, "FLEET COMMAND"), nullptr);
    // The result stays up under Escape: the player picks the way on.
    EventSystem::Current().Back();
    Frames(1);
    EXPECT_NE(s.Dialog(), nullptr);
    ASSERT_TRUE(Press(s, "PLAY AGAIN"));
    EXPECT_EQ(opened, "Battle");
    ASSERT_TRUE(services.match.HasMatch());
    // PLAY AGAIN has put a new ticket in place. Its fields are compared with the practice prepared
    // at the start, as reaching the battle scene alone would not show that the choices were kept.
    const MatchTicket& again = *services.match.ticket;
    EXPECT_EQ(again.type, MatchType::Practice);
    EXPECT_EQ(again.mode, GameMode::Extreme);
    EXPECT_TRUE(again.trialCollection);
    ASSERT_NE(again.bot, nullptr);
    EXPECT_EQ(again.bot->difficulty, BotDifficulty::Admiral);
    EXPECT_EQ(services.match.ReturnTo(), "MainMenu");
}

// Two turns in a row ran out: before the third (which forfeits) the notice line warns the player.
TEST_F(BattleScreenTest, TheTurnBeforeAForfeitByTimeOutIsWarned) {
    BattleScreen& s = OpenBot(GameMode::Classic);
    ASSERT_TRUE(Press(s, "AUTO-PLACE"));
    ASSERT_TRUE(Press(s, "DEPLOY FLEET"));
    const std::string warning = "Last warning: if this turn runs out too, you forfeit the match.";
    // Lets turns run out until it is the player's turn with two missed. Until then each look at
    // the notice must not find the warning, so it cannot come a turn early.
    for (int i = 0; i < 4000 && !(s.MyTurn() && s.State().missedTurns == 2) && !s.Finished(); ++i) {
        if (s.MyTurn()) {
            EXPECT_NE(s.Notice(), warning) << s.State().missedTurns;
        }
        Run(0.25, 0.25);
    }
    ASSERT_TRUE(s.MyTurn());
    ASSERT_EQ(s.State().missedTurns, 2);
    Frames(2);
    EXPECT_EQ(s.Notice(), warning);
    // Firing resets the count, and the warning goes.
    int x = 0;
    while (s.State().TargetAt({x, 0}) != Mark::Unknown) ++x;
    // The shot goes to the first cell of the row that has no mark yet.
    Click(Cell(s, false, {x, 0}));
    for (int i = 0; i < 400 && !s.MyTurn(); ++i) Run(0.1);
    for (int i = 0; i < 400 && (!s.MyTurn() || s.Locked()); ++i) Run(0.1);
    EXPECT_EQ(s.State().missedTurns, 0);
    EXPECT_NE(s.Notice(), warning);
}

// After a battle FIND MATCH found, PLAY AGAIN goes back to search with the same choices; after a
// room's battle the result keeps only the way out.
TEST_F(BattleScreenTest, PlayAgainAfterAMatchmadeBattleSearchesAgainAndRoomsKeepTheirFlow) {
    for (const bool matchmade : {true, false}) {
        SCOPED_TRACE(matchmade ? "matchmade" : "room");
        BattleScreen& s = OpenScripted(BattleSnapshot());
        // This is the only difference between the two passes; the same result without it must not
        // offer PLAY AGAIN.
        if (matchmade) services.match.foundBy = MatchType::Ranked;
        MatchSnapshot over = BattleSnapshot();
        over.phase = MatchPhase::Over;
        over.winner = 0;
        over.enemyAlive = 0;
        // The battle ends by a published snapshot and not by play, so both passes get exactly the
        // same win.
        scripted->Publish(over);
        for (int i = 0; i < 100 && !s.Finished(); ++i) Run(0.1);
        ASSERT_TRUE(s.Finished());
        ASSERT_NE(Find(s, "FLEET COMMAND"), nullptr);
        EXPECT_EQ(Find(s, "PLAY AGAIN") != nullptr, matchmade);
        if (matchmade) {
            ASSERT_TRUE(Press(s, "PLAY AGAIN"));
            Run(0.5);
            EXPECT_EQ(opened, "MainMenu");
            EXPECT_EQ(services.match.searchAgain, MatchType::Ranked);
        }
        // The session outlives the screen, so the request is cleared or the room's pass would
        // start with it still set.
        services.match.searchAgain.reset();
        opened.clear();
        s.GetNode().Destroy();
        Frames(1);
    }
}

}  // namespace
}  // namespace keelwright

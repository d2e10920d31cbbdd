/*
 * Works the profile screen through taps, slider clicks, typed text and Escape, and compares the
 * labels drawn with what `Stored` returns. A name goes from `Type` into the field and reaches the
 * save only with SAVE CAPTAIN SETTINGS, while volumes, emotes and the finish are stored by the tap
 * itself. Some tests write to `SaveService::Data()` behind an open screen, which then has to be
 * redrawn before it shows the change. The language and the server address belong to the whole
 * process, so tests that change them put them back.
 */
#include <algorithm>

#include "assetsgen/ArtViews.h"
#include "core/NetworkSettings.h"
#include "engine/InputField.h"
#include "profile/ShopService.h"
#include "ui/ProfileScreensFixture.h"
#include "ui/screens/ProfileScreen.h"

namespace keelwright {
namespace {

class ProfileScreenTest : public test::ProfileScreensTest {
protected:
    ProfileScreen& Open() { return Show<ProfileScreen>("Profile"); }
    // Taps the field for focus, empties it unless `clear` is false, and sends the text as an input
    // event, so the field's own length limit applies. Nothing is saved here. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    void Type(ProfileScreen& s, const std::string& text, bool clear = true) {
        InputField* field = s.NameField();
        ASSERT_NE(field, nullptr);
        Tap(&field->GetNode());
        ASSERT_TRUE(field->Focused());
        if (clear) field->SetValue("");
        EventSystem::Current().Text(text);
        Frames();
    }
};

// The finish needs three wins with the equipped skin: at 0 of 3 the bar has no width and the
// button cannot be pressed.
TEST_F(ProfileScreenTest, ANewCaptainsLoadoutAndTheGildedFinish) {
    ProfileScreen& s = Open();
    EXPECT_TRUE(Shows(&s.GetNode(), "LEVEL 1    /    0 WINS    /    0 SUNK"));
    EXPECT_TRUE(Shows(&s.GetNode(), "0 / 3 WINS"));
    EXPECT_TRUE(Shows(&s.GetNode(), "4 EQUIPPED"));
    EXPECT_FALSE(ButtonIn(&s.GetNode(), "Fleet mastery", "EQUIP FINISH")->IsInteractable());
    EXPECT_FLOAT_EQ(One(&s.GetNode(), "Mastery progress")->sizeDelta.x, 0);

    // Three wins with the equipped skin: the finish can be put on and taken off.
    SaveService::Data().skinMastery.push_back({"classic_navy", 3, false});
    // The win record was added while the screen was open; tapping the tab draws it again. Three of
    // three wins fill the bar's full 520.
    Tap(ButtonIn(&s.GetNode(), "Profile navigation", "LOADOUT"));
    EXPECT_FLOAT_EQ(One(&s.GetNode(), "Mastery progress")->sizeDelta.x, 520);
    Tap(ButtonIn(&s.GetNode(), "Fleet mastery", "EQUIP FINISH"));
    EXPECT_TRUE(Stored().skinMastery.at(0).gilded);
    EXPECT_NE(ButtonIn(&s.GetNode(), "Fleet mastery", "REMOVE FINISH"), nullptr);
    // The finish must also be visible on the ship and not just set in the save.
    EXPECT_EQ(One(&s.GetNode(), "Equipped flagship")->GetComponent<VesselView>()->motion.accent, ScreenUI::Gold);

    Tap(ButtonIn(&s.GetNode(), "", "CHANGE EQUIPPED COSMETICS"));
    EXPECT_EQ(s.CurrentTab(), ProfileScreen::Tab::Collection);
}

TEST_F(ProfileScreenTest, TheCollectionEquipsAndKeepsOneToSixEmotes) {
    SaveData& d = SaveService::Data();
    // Seven owned and one equipped: enough to fill all six places and still have one left to be
    // refused.
    d.ownedEmotes = {"gg", "nice", "oops", "wow", "laugh", "cool", "angry"};
    d.equippedEmotes = {"gg"};
    SaveService::Save();
    ProfileScreen& s = Open();
    Tap(ButtonIn(&s.GetNode(), "Profile navigation", "COLLECTION"));
    Tap(ButtonIn(&s.GetNode(), "", "EMOTES"));
    EXPECT_EQ(s.Category(), CosmeticKind::Emote);
    // The only equipped emote cannot be removed, which keeps the count from falling to zero.
    EXPECT_FALSE(ButtonIn(&s.GetNode(), "Good Game", "REMOVE")->IsInteractable());
    // 1 + 5 = 6 fills the limit, and Good Game becomes removable because it is no longer the last
    // one.
    for (const char* name : {"Nice Shot", "Oops", "Wow", "Laugh", "Cool"}) Tap(ButtonIn(&s.GetNode(), name, "EQUIP"));
    EXPECT_EQ(Stored().equippedEmotes.size(), 6u);
    EXPECT_TRUE(ButtonIn(&s.GetNode(), "Good Game", "REMOVE")->IsInteractable());
    // The seventh is refused with a message, and the stored list stays at six.
    Tap(ButtonIn(&s.GetNode(), "Angry", "EQUIP"));
    EXPECT_TRUE(Shows(&s.GetNode(), "You can equip up to six radio emotes."));
    EXPECT_EQ(Stored().equippedEmotes.size(), 6u);

    // Skins: the equipped one is ACTIVE and cannot be pressed.
    Tap(ButtonIn(&s.GetNode(), "", "SHIP SKINS"));
    EXPECT_FALSE(ButtonIn(&s.GetNode(), "Classic Navy", "ACTIVE")->IsInteractable());
}

TEST_F(ProfileScreenTest, RenamingCleansTheNameAndSurvivesTheLanguageSwitch) {
    ProfileScreen& s = Open();
    Tap(ButtonIn(&s.GetNode(), "Profile navigation", "SETTINGS"));
    // The two control characters and the outer blanks go, while the single spaces between the
    // words stay.
    Type(s, "  Ahab\x07 the\x1b Bold  ");
    Tap(ButtonIn(&s.GetNode(), "", "SAVE CAPTAIN SETTINGS"));
    EXPECT_EQ(Stored().playerName, "Ahab the Bold");
    EXPECT_TRUE(Shows(&s.GetNode(), "Ahab the Bold"));

    // The field holds at most 20 characters; a blank name stores "Captain".
    Type(s, "Captain Horatio Hornblower of the Fleet");
    // The cut happens while typing, before any saving: 7 + 1 + 7 + 1 + 4 = 20 characters.
    EXPECT_EQ(s.NameField()->Value(), "Captain Horatio Horn");
    Type(s, "   ");
    Tap(ButtonIn(&s.GetNode(), "", "SAVE CAPTAIN SETTINGS"));
    EXPECT_EQ(Stored().playerName, "Captain");

    // A half-typed name survives switching the language.
    Type(s, "Nemo");
    // The language buttons redraw the screen, so the unsaved text must be carried over to the
    // field, which is looked up again. The save still has the old name, as SAVE was not pressed.
    Tap(ButtonIn(&s.GetNode(), "", "HEBREW"));
    EXPECT_TRUE(Locale::Hebrew());
    ASSERT_NE(s.NameField(), nullptr);
    EXPECT_EQ(s.NameField()->Value(), "Nemo");
    EXPECT_EQ(Stored().playerName, "Captain");
    Tap(ButtonIn(&s.GetNode(), "", "ENGLISH"));
    EXPECT_FALSE(Locale::Hebrew());
    EXPECT_EQ(s.NameField()->Value(), "Nemo");
}

TEST_F(ProfileScreenTest, ALongCaptainNameStaysInsideTheIdentityCard) {
    ProfileScreen& s = Open();
    Tap(ButtonIn(&s.GetNode(), "Profile navigation", "SETTINGS"));
    // The limit of 20 filled with a very wide letter is close to the widest name a player can
    // enter.
    Type(s, std::string(20, 'W'));
    Tap(ButtonIn(&s.GetNode(), "", "SAVE CAPTAIN SETTINGS"));
    EXPECT_EQ(Stored().playerName, std::string(20, 'W'));
    Node* card = One(&s.GetNode(), "Captain identity");
    ASSERT_NE(card, nullptr);
    const Text* name = nullptr;
    card->ForEachDescendant([&](Node& n) {
        // `rfind` at position 0 tests the beginning only, so the label is found even if the card
        // shortens the name.
        if (auto* t = n.GetComponent<Text>(); t && t->GetText().rfind("WWW", 0) == 0) name = t;
    });
    ASSERT_NE(name, nullptr);
    EXPECT_LE(name->PreferredWidth(), name->GetNode().Size().x) << name->GetText();
}

TEST_F(ProfileScreenTest, VolumesAndImpactMotionAreStored) {
    // 12.5 is shown as 12, not 13.
    EXPECT_EQ(ProfileScreen::Percent(0.125f), "12%");
    EXPECT_EQ(ProfileScreen::Percent(1.0f), "100%");
    EXPECT_EQ(ProfileScreen::Percent(0.6f), "60%");
    // Three wins fill 520, so one is 173.33 and two are 346.67; both come out as whole numbers
    // without rounding up. More than three wins stay at 520.
    EXPECT_FLOAT_EQ(ProfileScreen::MasteryWidth(1), 173);
    EXPECT_FLOAT_EQ(ProfileScreen::MasteryWidth(2), 346);
    EXPECT_FLOAT_EQ(ProfileScreen::MasteryWidth(9), 520);

    ProfileScreen& s = Open();
    Tap(ButtonIn(&s.GetNode(), "Profile navigation", "SETTINGS"));
    EXPECT_TRUE(Shows(&s.GetNode(), "60%"));
    EXPECT_TRUE(Shows(&s.GetNode(), "100%"));
    // A tap at the left end of the music slider turns the music off.
    const Rect music = One(&s.GetNode(), "MUSIC volume")->ScreenRect();
    // One pixel inside the left edge is close enough to zero for the tolerance. There is no SAVE
    // here: the click alone must store the volume.
    Click({music.x + 1, music.y + music.h / 2});
    Frames();
    EXPECT_NEAR(Stored().musicVolume, 0.0f, 0.01f);
    EXPECT_TRUE(Shows(&s.GetNode(), "0%"));
    const Rect sfx = One(&s.GetNode(), "SOUND EFFECTS volume")->ScreenRect();
    Click({sfx.x + sfx.w / 2, sfx.y + sfx.h / 2});
    Frames();
    EXPECT_NEAR(Stored().sfxVolume, 0.5f, 0.01f);

    // The label names the present state, so tapping ON turns the motion off and changes the label.
    Tap(ButtonIn(&s.GetNode(), "", "IMPACT MOTION ON"));
    EXPECT_FALSE(Stored().screenShake);
    EXPECT_TRUE(Shows(&s.GetNode(), "IMPACT MOTION OFF"));
}

}  // namespace
}  // namespace keelwright

namespace keelwright {
namespace {

// A name typed in Hebrew is drawn in visual order wherever it shows, never looked up in the table;
// the game's own default name is shown in the player's language.
TEST_F(ProfileScreenTest, NamesReadRightToLeftAndStayAsTyped) {
    const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // typed order
    const std::string drawn = Locale::VisualLine(shalom + " 7");
    // If both orders were equal, the checks below could not tell drawn text from typed text.
    ASSERT_NE(drawn, shalom + " 7");
    ProfileScreen& s = Open();
    Tap(ButtonIn(&s.GetNode(), "Profile navigation", "SETTINGS"));
    Type(s, shalom + " 7");
    Tap(ButtonIn(&s.GetNode(), "", "SAVE CAPTAIN SETTINGS"));
    // The field's value keeps the typed order, which is what gets saved; only its text component
    // holds the visual order.
    EXPECT_EQ(s.NameField()->Value(), shalom + " 7");
    EXPECT_EQ(s.NameField()->textComponent->GetText(), drawn);
    EXPECT_TRUE(Shows(One(&s.GetNode(), "Captain identity"), drawn));

    // A typed name that happens to be a table entry stays as typed; the untouched default is translated.
    Resources::SetRoot(std::filesystem::path(KW_SOURCE_DIR) / "resources");
    // Drops the table loaded so far, so that choosing Hebrew reads the one in the source folder
    // set just above.
    Locale::Unload();
    Locale::SetLanguage(true);
    // The name is changed directly in the data, so `Draw` has to be called for the card to show
    // it.
    SaveService::Data().playerName = "Fleet Command";
    s.Draw();
    Frames();
    EXPECT_TRUE(Shows(One(&s.GetNode(), "Captain identity"), "Fleet Command"));
    SaveService::Data().playerName = "Captain";
    s.Draw();
    Frames();
    EXPECT_TRUE(Shows(One(&s.GetNode(), "Captain identity"), Locale::VisualLine(Locale::Translate("Captain"))));
    // Proves that the table was really loaded; without it an untranslated "Captain" could satisfy
    // the check above.
    EXPECT_NE(Locale::Translate("Captain"), "Captain");
    Locale::SetLanguage(false);
}

TEST_F(ProfileScreenTest, EscapeGoesBackAndTheSettingsSayWhatOnlinePlayCanDo) {
    // This test build has no room settings: nothing promises that rooms connect.
    const std::string server = NetworkSettings::Current().ServerUrl;
    // One round with the build's own server address and one with none. The first note promises
    // Ranked only, the second neither Ranked nor rooms.
    for (const auto& [url, note] :
         {std::pair{server, "Ranked connects automatically. Rooms need online settings; casual matches are against the computer."},
          std::pair{std::string(), "No online settings: casual matches are against the computer; rooms and Ranked are unavailable."}}) {
        NetworkSettings::Current().ServerUrl = url;
        ProfileScreen& s = Open();
        Tap(ButtonIn(&s.GetNode(), "Profile navigation", "SETTINGS"));
        EXPECT_FALSE(Shows(&s.GetNode(), "Matchmaking and rooms connect automatically."));
        EXPECT_TRUE(Shows(&s.GetNode(), note)) << ::testing::PrintToString(Texts(&s.GetNode()));
        // The old screen is removed and a frame is run, so the next round reads the labels of its
        // own screen.
        s.GetNode().Destroy();
        Frames();
    }
    NetworkSettings::Current().ServerUrl = server;
    Open();
    // With no dialog open, Back leaves the profile for the menu.
    EventSystem::Current().Back();
    Frames(2);
    EXPECT_EQ(Engine::CurrentScene(), "MainMenu");
}

}  // namespace
}  // namespace keelwright

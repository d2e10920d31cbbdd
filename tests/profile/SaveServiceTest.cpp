/*
 * Exercises loading, repairing, saving and resetting the profile against real files, and at the
 * end against the preference store. Most tests put chosen text in the main file, the backup or the
 * temporary file, load, and then compare both the profile in memory and the files left behind.
 * Loading does nothing while a profile is already loaded, so a test that wants a second read first
 * calls Unload or sets a new storage. Together the tests fix which copy wins, what is kept aside,
 * and when nothing may be written.
 */
#include <algorithm>

#include "ProfileFixture.h"
#include "profile/SaveStorage.h"

using namespace keelwright;
using SaveServiceTest = keelwright::testing::ProfileFixture;

namespace {

// The 17 cards a level 1 profile owns, in the order they are stored. The text is compared as it
// stands, so the order counts.
const char* kLevelOneCards =
    R"(["Radar","Sonar","Barrage","TacticalShift","Jammer","Shield","Repair","SeaMine","Airstrike","BurnOcean",)"
    R"("Broadside","Armageddon","PoseidonHeal","PoseidonWrath","PirateShip","ChainLightning","Ironclad"])";

// The full text of a new profile, including key order, spacing and number format. The online key
// is the one part that differs between profiles, so the caller passes it in.
std::string NewProfileText(const std::string& key) {
    return std::string(R"({"version":1,"playerName":"Captain","coins":400,"gems":60,"trophies":0,"bestTrophies":0,)") +
           R"("onlineTrophies":0,"onlineKey":")" + key +
           R"(","xp":0,"level":1,"wins":0,"losses":0,"winStreak":0,"shipsSunk":0,"ownedSkins":["classic_navy"],)"
           R"("ownedArenas":["lagoon"],"ownedEmotes":["gg","nice","oops","wow"],"ownedCards":)" +
           kLevelOneCards +
           R"(,"skinMastery":[],"equippedSkin":"classic_navy","equippedArena":"lagoon",)"
           R"("equippedEmotes":["gg","nice","oops","wow"],"deck":[],"campaign":[],"chests":[],)"
           R"("lastDailyClaimUtcTicks":0,"dailyStreak":0,"musicVolume":0.6,"sfxVolume":1.0,"haptics":true,)"
           R"("screenShake":true,"lastMode":0,"tutorialWelcomeSeen":false,"classicTutorialComplete":false,)"
           R"("extremeTutorialComplete":false,"lastMatchType":0,"tutorialSeen":false})";
}

// A valid stored profile with the given coins.
std::string ProfileWithCoins(int coins) {
    SaveData d = SaveData::NewProfile();
    d.coins = coins;
    // Adds the cards of the profile's level, so loading finds no missing unlocks to repair.
    SaveService::GrantLevelCards(d);
    return d.ToJsonText();
}

}  // namespace

TEST_F(SaveServiceTest, FirstStartWritesTheExactNewProfile) {
    const SaveData& d = Fresh();
    // The key is checked by its form, 32 lowercase hex digits, and then used to build the expected
    // file text.
    EXPECT_EQ(d.onlineKey.size(), 32u);
    EXPECT_TRUE(std::all_of(d.onlineKey.begin(), d.onlineKey.end(),
                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
    EXPECT_EQ(ReadFile(SaveFile()), NewProfileText(d.onlineKey));
    // Only the owner may read or write the file.
    EXPECT_EQ(Mode(SaveFile()), 0600u);
    EXPECT_FALSE(std::filesystem::exists(SaveFile(".tmp")));
}

TEST_F(SaveServiceTest, TicksAndUnknownKeysRoundTrip) {
    SaveData d = SaveData::NewProfile();
    d.lastDailyClaimUtcTicks = 638'712'345'678'901'234LL;  // beyond a double's exact range
    // Near 6.4e17 neighbouring doubles are 128 apart and neither of these tick values is a
    // multiple of 128, so passing through a double would change both.
    d.chests.push_back({"golden", 638'712'345'678'901'235LL});
    Json json = d.ToJson();
    json["futureKey"] = {1, 2, 3};
    SaveData back;
    std::string error;
    ASSERT_TRUE(SaveData::TryParse(json.dump(), back, error));
    EXPECT_EQ(back.lastDailyClaimUtcTicks, 638'712'345'678'901'234LL);
    EXPECT_EQ(back.chests[0].unlockStartUtcTicks, 638'712'345'678'901'235LL);
    EXPECT_EQ(back.ToJsonText(), d.ToJsonText());  // the unknown key is gone
}

TEST_F(SaveServiceTest, LoadRepairsUnlocksAndKey) {
    struct Case {
        const char* name;
        std::string stored;
        size_t ownedCards;
    };
    // Level 1 owns 17 cards and each of levels 2 to 6 adds one, which makes 22 at level 6. The
    // last case already lists Smoke, the level 2 card, so the repair adds the 17 others and no
    // second Smoke.
    const std::vector<Case> cases{
        {"no ownedCards key", R"({"coins":5,"level":1})", 17},
        {"level 6, empty list", R"({"level":6,"ownedCards":[],"onlineKey":"abc"})", 22},
        {"level 2", R"({"level":2,"ownedCards":["Smoke"]})", 18},
    };
    for (const auto& c : cases) {
        SaveService::Unload();
        WriteFile(SaveFile(), c.stored);
        SaveService::Load();
        const SaveData& d = SaveService::Data();
        EXPECT_EQ(d.ownedCards.size(), c.ownedCards) << c.name;
        EXPECT_FALSE(d.onlineKey.empty()) << c.name;
        // Repairs are written back at once.
        SaveData written;
        std::string error;
        ASSERT_TRUE(SaveData::TryParse(ReadFile(SaveFile()), written, error)) << c.name;
        EXPECT_EQ(written.ownedCards, d.ownedCards) << c.name;
        EXPECT_EQ(written.onlineKey, d.onlineKey) << c.name;
    }
    SaveService::Unload();
    WriteFile(SaveFile(), R"({"level":6,"ownedCards":[],"onlineKey":"abc"})");
    // Data loads the profile by itself when none is loaded. A key that is already there is kept,
    // even a short one; only a missing key is made up.
    EXPECT_EQ(SaveService::Data().onlineKey, "abc");
}

TEST_F(SaveServiceTest, LoadSanitisesOutOfRangeValues) {
    // The fixture's clock is manual, so times in the future can be compared with this exact value
    // after loading.
    const int64_t now = clock.clock.utcTicks;
    Json stored = Json::parse(ProfileWithCoins(100));
    stored["coins"] = -50;
    stored["gems"] = 99'999'999'999LL;
    stored["level"] = 0;
    stored["xp"] = nullptr;
    stored["dailyStreak"] = 12;
    stored["lastDailyClaimUtcTicks"] = now + 10 * Clock::TicksPerDay;
    stored["musicVolume"] = 7.5;
    stored["lastMode"] = 9;
    stored["playerName"] = 42;
    // Entries that aren't strings are dropped, and so is the second magma.
    stored["ownedSkins"] = {"classic_navy", 3, nullptr, "magma", "magma"};
    // Of the seven entries, the unknown diamond and the bare number are dropped. That leaves five,
    // and the list is cut to the four chest slots in stored order.
    stored["chests"] = Json::array({Json{{"chestId", "wooden"}, {"unlockStartUtcTicks", now + Clock::TicksPerDay}},
                                    Json{{"chestId", "diamond"}}, Json{{"chestId", "silver"}}, 17,
                                    Json{{"chestId", "golden"}, {"unlockStartUtcTicks", -4}},
                                    Json{{"chestId", "wooden"}}, Json{{"chestId", "wooden"}}});
    stored["campaign"] = Json::array({Json{{"nodeId", "palm_1"}, {"stars", 9}}, Json{{"nodeId", "palm_2"}, {"stars", -2}},
                                      Json{{"nodeId", "palm_3"}, {"stars", 2}}});
    WriteFile(SaveFile(), stored.dump());
    const SaveData& d = Fresh();
    EXPECT_EQ(d.coins, 0);
    EXPECT_EQ(d.gems, SaveData::MaxAmount);
    EXPECT_EQ(d.level, 1);
    EXPECT_EQ(d.xp, 0);
    // A streak of 12 is reset to 0, not lowered to the nearest allowed value; the out-of-range
    // lastMode is treated the same way.
    EXPECT_EQ(d.dailyStreak, 0);
    EXPECT_EQ(d.lastDailyClaimUtcTicks, now);
    EXPECT_EQ(d.musicVolume, 1.0f);
    EXPECT_EQ(d.lastMode, 0);
    EXPECT_EQ(d.playerName, "Captain");
    EXPECT_EQ(d.ownedSkins, (std::vector<std::string>{"classic_navy", "magma"}));
    ASSERT_EQ(d.chests.size(), 4u);
    EXPECT_EQ(d.chests[0].chestId, "wooden");
    // A start time in the future is pulled back to now, and the negative one of the golden chest
    // becomes 0.
    EXPECT_EQ(d.chests[0].unlockStartUtcTicks, now);
    EXPECT_EQ(d.chests[1].chestId, "silver");
    EXPECT_EQ(d.chests[2].chestId, "golden");
    EXPECT_EQ(d.chests[2].unlockStartUtcTicks, 0);
    ASSERT_EQ(d.campaign.size(), 3u);
    // Stars are held between 0 and 3, so 9 becomes 3 and -2 becomes 0, and the node itself is
    // kept.
    EXPECT_EQ(d.campaign[0].stars, 3);
    EXPECT_EQ(d.campaign[1].stars, 0);
    EXPECT_EQ(d.campaign[2].stars, 2);
}

TEST_F(SaveServiceTest, LoadCleansAHandEditedCaptainName) {
    Json stored = Json::parse(ProfileWithCoins(100));
    stored["playerName"] = "  Iron\x1b[31m\u202eJack of the Seven Seas and More  ";
    WriteFile(SaveFile(), stored.dump());
    // The escape character and the text-direction mark are removed, but the printable "[31m" after
    // the escape stays. Leading spaces go before the cut: the first 20 characters end in the space
    // after "the", and the final trim removes it, leaving 19.
    EXPECT_EQ(Fresh().playerName, "Iron[31mJack of the");  // cut to 20, then trimmed
}

TEST_F(SaveServiceTest, LoadingTwiceReadsOnce) {
    // The 777 exists only in memory, so a second read of the file would replace it with 5.
    Fresh().coins = 777;
    WriteFile(SaveFile(), ProfileWithCoins(5));
    SaveService::Load();
    EXPECT_EQ(SaveService::Data().coins, 777);
}

TEST_F(SaveServiceTest, BrokenMainFileFallsBackToBackupAndIsKeptAside) {
    WriteFile(SaveFile(".bak"), ProfileWithCoins(1234));
    WriteFile(SaveFile(), "{\"coins\":99, trunc");
    EXPECT_EQ(Fresh().coins, 1234);
    EXPECT_EQ(ReadFile(SaveFile(".corrupt")), "{\"coins\":99, trunc");
    EXPECT_TRUE(Logged("[Save] corrupt save"));
    // Writing keeps the good backup: the broken text never replaces it.
    SaveService::Data().coins = 1300;
    ASSERT_TRUE(SaveService::Save());
    EXPECT_EQ(Json::parse(ReadFile(SaveFile()))["coins"], 1300);
    EXPECT_EQ(Json::parse(ReadFile(SaveFile(".bak")))["coins"], 1234);
    // The next write rotates the good main file into the backup.
    SaveService::Data().coins = 1400;
    SaveService::Save();
    // The backup stays one write behind the main file: 1300 here while the main file holds 1400.
    EXPECT_EQ(Json::parse(ReadFile(SaveFile(".bak")))["coins"], 1300);
}

TEST_F(SaveServiceTest, EmptyOrNonObjectMainFileLoadsBackup) {
    // The first text doesn't parse at all. The other three are valid JSON but not objects, so
    // parsing alone isn't enough to accept a file.
    for (const char* main : {"", "[1,2]", "null", "\"text\""}) {
        SaveService::Unload();
        // Clears what the previous case left, including its backup and the copy kept aside.
        std::filesystem::remove_all(DataDir());
        WriteFile(SaveFile(".bak"), ProfileWithCoins(321));
        WriteFile(SaveFile(), main);
        EXPECT_EQ(Fresh().coins, 321) << main;
        SaveService::Save();
        EXPECT_EQ(Json::parse(ReadFile(SaveFile(".bak")))["coins"], 321) << main;
    }
}

TEST_F(SaveServiceTest, BothCopiesBrokenStartsFreshKeepingBothAside) {
    WriteFile(SaveFile(), "{broken main");
    WriteFile(SaveFile(".bak"), "{broken bak");
    EXPECT_EQ(Fresh().coins, 400);
    EXPECT_EQ(ReadFile(SaveFile(".corrupt")), "{broken main");
    EXPECT_EQ(ReadFile(SaveFile(".bak.corrupt")), "{broken bak");
    EXPECT_TRUE(Logged("[Save] corrupt save, starting fresh"));
    // A second corruption later does not overwrite the first one kept aside.
    SaveService::Unload();
    WriteFile(SaveFile(), "{broken again");
    WriteFile(SaveFile(".bak"), "{broken again");
    Fresh();
    EXPECT_EQ(ReadFile(SaveFile(".corrupt")), "{broken main");
    // The name .corrupt is already taken, so the next broken file gets a number after it.
    EXPECT_EQ(ReadFile(SaveFile(".corrupt2")), "{broken again");
}

TEST_F(SaveServiceTest, InterruptedWritesLoseNothing) {
    // Killed while writing ".tmp": the partial text is ignored and overwritten.
    WriteFile(SaveFile(), ProfileWithCoins(500));
    // The first 40 characters end in the middle of a key, so this text can't be parsed.
    WriteFile(SaveFile(".tmp"), ProfileWithCoins(600).substr(0, 40));
    EXPECT_EQ(Fresh().coins, 500);
    SaveService::Save();
    EXPECT_FALSE(std::filesystem::exists(SaveFile(".tmp")));

    // Killed between writing ".tmp" and replacing the main file: the complete ".tmp" is the newest
    // profile, and its write is finished.
    SaveService::Unload();
    WriteFile(SaveFile(), ProfileWithCoins(500));
    WriteFile(SaveFile(".tmp"), ProfileWithCoins(700));
    // Three amounts tell the copies apart: 700 from the temporary file wins over 500 in the main
    // file. Finishing that write also moves the old main file into the backup, just as an ordinary
    // save does.
    EXPECT_EQ(Fresh().coins, 700);
    EXPECT_FALSE(std::filesystem::exists(SaveFile(".tmp")));
    EXPECT_EQ(Json::parse(ReadFile(SaveFile()))["coins"], 700);
    EXPECT_EQ(Json::parse(ReadFile(SaveFile(".bak")))["coins"], 500);

    // Killed after the old main file was moved away and before the new one arrived.
    SaveService::Unload();
    std::filesystem::remove(SaveFile());
    WriteFile(SaveFile(".bak"), ProfileWithCoins(800));
    // Neither a main nor a temporary file is left at this point, so the backup is the only source.
    EXPECT_EQ(Fresh().coins, 800);
}

TEST_F(SaveServiceTest, UnreadableStorageRunsInMemoryWithoutWriting) {
    // A directory where the main file should be: reading it fails with an I/O error, not absence.
    std::filesystem::create_directories(SaveFile());
    WriteFile(SaveFile() / "inside", "x");
    // The backup has to be unreadable too, since a good one would be loaded and the profile would
    // stay writable.
    std::filesystem::create_directories(SaveFile(".bak"));
    const SaveData& d = Fresh();
    EXPECT_EQ(d.coins, 400);
    EXPECT_TRUE(SaveService::IsReadOnly());
    // Save reports failure and leaves the folder and its contents alone, because a profile that
    // couldn't be read may still be there.
    EXPECT_FALSE(SaveService::Save());
    EXPECT_TRUE(std::filesystem::is_directory(SaveFile()));
    EXPECT_TRUE(std::filesystem::exists(SaveFile() / "inside"));
    EXPECT_TRUE(Logged("[Save] read failed"));
    EXPECT_TRUE(Logged("in-memory profile"));
}

TEST_F(SaveServiceTest, UnreadableMainWithGoodBackupLoadsTheBackup) {
    std::filesystem::create_directories(SaveFile());
    WriteFile(SaveFile(".bak"), ProfileWithCoins(900));
    EXPECT_EQ(Fresh().coins, 900);
    // An unreadable main file alone doesn't stop saving; a usable backup is enough.
    EXPECT_FALSE(SaveService::IsReadOnly());
}

TEST_F(SaveServiceTest, ResetAllStartsOverWithLevelOneCards) {
    Fresh().coins = 5;
    SaveService::Save();
    SaveService::Save();  // now there is a backup too
    ASSERT_TRUE(std::filesystem::exists(SaveFile(".bak")));
    SaveService::ResetAll();
    EXPECT_EQ(SaveService::Data().coins, 400);
    EXPECT_EQ(SaveService::Data().ownedCards.size(), 17u);
    // If the backup survived the reset, a later load could fall back to the old profile with its 5
    // coins.
    EXPECT_FALSE(std::filesystem::exists(SaveFile(".bak")));
    // The new profile is already on disk, without a separate call to Save.
    EXPECT_EQ(Json::parse(ReadFile(SaveFile()))["coins"], 400);
}

TEST_F(SaveServiceTest, NamedProfilesStayInsideTheDataFolder) {
    FileSaveStorage named("keelwright_alt.json");
    EXPECT_EQ(named.Path(), DataDir() / "keelwright_alt.json");
    // Names that are empty, contain a separator or are ".." fall back to the default file. The
    // absolute path matters because joining one to a folder with std::filesystem discards the
    // folder.
    for (const char* bad : {"../escape.json", "/etc/passwd", "", "..", "a/b"}) {
        FileSaveStorage refused(bad);
        EXPECT_EQ(refused.Path(), DataDir() / "keelwright_save.json") << bad;
    }
}

TEST_F(SaveServiceTest, PrefsStorageKeepsTheProfileUnderItsKey) {
    SaveService::SetStorage(std::make_unique<PrefsSaveStorage>());
    Fresh().coins = 42;
    SaveService::Save();
    PreferenceStore::Reload();
    EXPECT_EQ(Json::parse(PreferenceStore::GetString("keelwright.save.v1"))["coins"], 42);

    // Setting a storage drops the loaded profile, so the next Data call reads again from the store
    // and not from memory.
    SaveService::SetStorage(std::make_unique<PrefsSaveStorage>());
    EXPECT_EQ(SaveService::Data().coins, 42);

    PreferenceStore::SetString("keelwright.save.v1", "{oops");
    SaveService::SetStorage(std::make_unique<PrefsSaveStorage>());
    // The stored text is broken and the profile starts over with 400 coins, while the broken text
    // is kept under the same key with .corrupt added, as it is with files.
    EXPECT_EQ(SaveService::Data().coins, 400);
    EXPECT_EQ(PreferenceStore::GetString("keelwright.save.v1.corrupt"), "{oops");
}

// Hostile and broken save folders: what a start-up must survive without losing the player's profile.
#include <sys/stat.h>
#include <unistd.h>

#include "ProfileFixture.h"
#include "profile/ProgressionService.h"
#include "profile/SaveStorage.h"

using namespace keelwright;
using SaveFaultTest = keelwright::testing::ProfileFixture;

namespace {

// A valid stored profile that owns a bought skin and has reached level 9.
std::string RichProfile(int coins) {
    SaveData d = SaveData::NewProfile();
    d.coins = coins;
    d.level = 9;
    d.ownedSkins.push_back("magma");
    SaveService::GrantLevelCards(d);
    return d.ToJsonText();
}

int CoinsIn(const std::string& text) { return Json::parse(text)["coins"].get<int>(); }

std::string Deep(int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

}  // namespace

TEST_F(SaveFaultTest, MainFilesThatHoldNoProfileAreKeptAsideAndTheBackupLoads) {
    struct Case {
        const char* name;
        std::string main;
    };
    const std::vector<Case> cases{
        {"empty object", "{}"},
        {"unknown keys only", R"({"hello":"world","n":3})"},
        {"deep objects", Deep(60, R"({"a":)", "1", "}")},
        {"lists of the wrong elements", R"({"ownedSkins":[1,2],"ownedCards":[{}]})"},
        {"a list key holding a number", R"({"coins":5,"ownedSkins":7})"},
        {"nesting past the limit under an early key",
         R"({"coins":)" + Deep(50'000, "[", "", "]") + R"(,"gems":1})"},
        {"nulls only", R"({"coins":null,"level":null})"},
    };
    for (const auto& c : cases) {
        SaveService::Unload();
        std::filesystem::remove_all(DataDir());
        WriteFile(SaveFile(".bak"), RichProfile(4321));
        WriteFile(SaveFile(), c.main);
        EXPECT_EQ(Fresh().coins, 4321) << c.name;
        EXPECT_EQ(ReadFile(SaveFile(".corrupt")), c.main) << c.name;
        // Two writes later the backup still holds the real profile, never the empty one.
        SaveService::Data().coins = 4000;
        EXPECT_TRUE(SaveService::Save()) << c.name;
        SaveService::Save();
        EXPECT_EQ(CoinsIn(ReadFile(SaveFile(".bak"))), 4000) << c.name;
    }
}

TEST_F(SaveFaultTest, OldAndPartialProfilesStillLoad) {
    std::string why;
    for (const char* text : {R"({"coins":5,"level":1})", R"({"level":2,"ownedCards":["Smoke"]})",
                             R"({"version":1,"playerName":42,"xp":null,"ownedSkins":["a",3]})",
                             R"({"tutorialSeen":true})"})
        EXPECT_TRUE(SaveData::HoldsProfile(Json::parse(text), why)) << text << ": " << why;
    EXPECT_TRUE(SaveData::HoldsProfile(SaveData::NewProfile().ToJson(), why));
}

TEST_F(SaveFaultTest, APoorerProfileNeverReplacesARicherBackup) {
    // The main file is a valid profile, but one that lost the bought skin and seven levels.
    WriteFile(SaveFile(".bak"), RichProfile(100));
    WriteFile(SaveFile(), R"({"coins":5,"level":2})");
    EXPECT_EQ(Fresh().coins, 5);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(SaveService::Save());
    SaveData bak;
    std::string error;
    ASSERT_TRUE(SaveData::TryParse(ReadFile(SaveFile(".bak")), bak, error));
    EXPECT_EQ(bak.level, 9);
    EXPECT_EQ(bak.ownedSkins, (std::vector<std::string>{"classic_navy", "magma"}));
    EXPECT_TRUE(Logged("[Save] kept keelwright_save.json.bak"));

    // Spending is the player's own doing: the backup follows the main file as always.
    SaveService::Unload();
    std::filesystem::remove_all(DataDir());
    WriteFile(SaveFile(), RichProfile(100));
    Fresh().coins = 10;
    ASSERT_TRUE(SaveService::Save());
    SaveService::Data().coins = 1;
    ASSERT_TRUE(SaveService::Save());
    EXPECT_EQ(CoinsIn(ReadFile(SaveFile(".bak"))), 10);
}

TEST_F(SaveFaultTest, AFifoInPlaceOfTheSaveNeverBlocks) {
    std::filesystem::create_directories(DataDir());
    ASSERT_EQ(::mkfifo(SaveFile().c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(SaveFile(".tmp").c_str(), 0600), 0);
    WriteFile(SaveFile(".bak"), RichProfile(2468));
    EXPECT_EQ(Fresh().coins, 2468);
    EXPECT_TRUE(Logged("not a regular file"));
    // Writing moves the FIFOs out of the way instead of opening them.
    EXPECT_TRUE(SaveService::Save());
    EXPECT_EQ(CoinsIn(ReadFile(SaveFile())), 2468);
    EXPECT_TRUE(std::filesystem::is_fifo(SaveFile(".corrupt")));

    // With nothing else stored, the game plays on in memory rather than hanging.
    SaveService::Unload();
    std::filesystem::remove_all(DataDir());
    std::filesystem::create_directories(DataDir());
    ASSERT_EQ(::mkfifo(SaveFile().c_str(), 0600), 0);
    EXPECT_EQ(Fresh().coins, 400);
    EXPECT_TRUE(SaveService::IsReadOnly());
    EXPECT_EQ(SaveService::Status().health, SaveHealth::ReadOnly);
    EXPECT_EQ(SaveService::TakeNotice(), "Progress can't be saved: the saved profile could not be read");
}

TEST_F(SaveFaultTest, AStaleTmpFolderIsClearedAndTheWriteRetried) {
    Fresh().coins = 1111;
    std::filesystem::create_directories(SaveFile(".tmp") / "junk");
    EXPECT_TRUE(SaveService::Save());
    EXPECT_EQ(CoinsIn(ReadFile(SaveFile())), 1111);
    EXPECT_TRUE(std::filesystem::exists(SaveFile(".tmp.stale") / "junk"));  // kept, out of the way
    EXPECT_EQ(SaveService::Status().health, SaveHealth::Ok);
    EXPECT_FALSE(SaveService::TakeNotice());
}

TEST_F(SaveFaultTest, WritesThatKeepFailingTellThePlayerOnce) {
    Fresh().coins = 50;
    // The data folder turns into a file: no write can succeed.
    std::filesystem::remove_all(DataDir());
    WriteFile(DataDir(), "not a folder");
    EXPECT_FALSE(SaveService::Save());
    EXPECT_FALSE(SaveService::IsReadOnly());
    EXPECT_EQ(SaveService::Status().health, SaveHealth::WriteFailing);
    EXPECT_FALSE(SaveService::Status().error.empty());
    const auto notice = SaveService::TakeNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->rfind("Progress can't be saved: ", 0), 0u) << *notice;
    EXPECT_FALSE(SaveService::Save());
    EXPECT_FALSE(SaveService::TakeNotice());  // once

    // Once writing works again the status clears, and a later failure is told again.
    std::filesystem::remove(DataDir());
    EXPECT_TRUE(SaveService::Save());
    EXPECT_EQ(SaveService::Status().health, SaveHealth::Ok);
    std::filesystem::remove_all(DataDir());
    WriteFile(DataDir(), "x");
    EXPECT_FALSE(SaveService::Save());
    EXPECT_TRUE(SaveService::TakeNotice());
}

TEST_F(SaveFaultTest, ExperienceIsClampedToWhatTheLevelHolds) {
    Json stored = Json::parse(RichProfile(0));
    stored["level"] = 7;
    stored["xp"] = 2147483647;
    WriteFile(SaveFile(), stored.dump());
    SaveData& d = Fresh();
    EXPECT_EQ(d.level, 7);
    EXPECT_EQ(d.xp, ProgressionService::XpForNextLevel(7) - 1);
    int32_t level = 0;
    ProgressionService::AddXp(40, level);
    EXPECT_EQ(level, 8);
    EXPECT_EQ(SaveService::Data().coins, 100);  // one level's reward, not hundreds

    // At the top level experience has nowhere to go and is only bounded.
    SaveData top;
    top.level = SaveData::MaxLevel;
    top.xp = 5'000'000;
    top.Sanitize(0);
    EXPECT_EQ(top.xp, 5'000'000);
}
